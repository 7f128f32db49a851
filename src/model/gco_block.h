// The gco block: the in-memory neutral model that both programs fill and read.
// A block is an array of entries addressed by their index (the gco_id); each entry
// carries its ids, an entity header, attribute and relation lists and one typed
// data record whose layout the header's type code selects.
#pragma once

#include <cstdint>

// Entity type codes (the entity header's `type`).
enum gco_entity_type {
    GCO_NONE = 0,          // placeholder entry without data
    GCO_POINT = 1,
    GCO_CONIC = 2,
    GCO_STRING = 3,
    GCO_TEXT = 4,
    GCO_DESIGN_INSTANCE = 5,  // never made
    GCO_PCURVE = 6,
    GCO_PSURFACE = 7,
    GCO_TCYLINDER = 8,
    GCO_SREVOLUTION = 9,
    GCO_RSURFACE = 10,
    GCO_DIMENSION = 11,
    GCO_COMPLEX = 12,      // never made
    GCO_DESIGN = 13,
    GCO_DRAWING = 14,
    GCO_VIEW = 15,
    GCO_ESPACE = 16,
    GCO_HEADER_CODE = 17,      // structure code of an entity_header, never an entity type
    GCO_RELATIONS_CODE = 18,   // structure code of a relation list
    GCO_ATTRIBUTES_CODE = 19,  // structure code of an attribute list
    GCO_GENERATOR_CODE = 20,   // structure code of a generator
    GCO_PLANE = 22,
    GCO_VERTEX = 23,
    GCO_EDGE = 24,
    GCO_FACE = 25,
    GCO_BREP_CLOSED = 26,
    GCO_BREP_OPEN = 27,
    GCO_FSOL = 28,
    GCO_PSOL = 29,
    GCO_CSOL = 30,
    GCO_CYLINDER = 31,
    GCO_CONE = 32,
    GCO_SPHERE = 33,
    GCO_TORUS = 34,
    GCO_DETAIL = 35,
    GCO_DITTO = 36,
    GCO_DIMENSION2 = 37,
    GCO_XHATCH = 38,
    GCO_CST = 39,
    GCO_CONSTRAINT = 40,
    GCO_SKETCH = 41,
    GCO_EXPRESSION = 42,
    GCO_COMP_CRV = 44,
    GCO_GROUP = 45,
    GCO_VIEW_3D = 46,
    GCO_FSOL2 = 47,
    GCO_MATERIAL = 48
};

// Markers of dead entries (he_id below zero).
enum {
    GCO_DEAD_UNFILLED = -1,
    GCO_DEAD_REDUNDANT_VERTEX = -23,
    GCO_DEAD_REDUNDANT_EDGE = -24,
    GCO_DEAD_DELETED = -999
};

struct entity_header {
    int8_t type;          // entity type code; 0 for a placeholder
    int32_t layer;
    char space_flag;      // 'm' on every entity this system makes
    int32_t header_extra; // header version 2 of the GCO file only, else 0
    char flag_a;          // 'y' by default
    char visible;         // 'y' or 'n'
    char state;           // 'n' standalone, 'g' subordinate
};

// One attribute; each value sits in an 8-byte slot in its own width (see attributes.h).
#define ATTR_KNOWN 'k'
#define ATTR_UNKNOWN 'u'
#define GCO_ATTR_NAME_LEN 80

union attribute_value {
    char c;
    int16_t s;
    int32_t i;
    float f;
    double d;
    char* t;
    unsigned char* bits;   // key-1 bit string, slot 1
};

struct attribute {
    char unknown_flag;             // ATTR_KNOWN or ATTR_UNKNOWN
    int32_t key;
    char name[GCO_ATTR_NAME_LEN];  // at most 79 characters
    char value_type;               // 'c', 's', 'i', 'f', 'd' or 't'
    int16_t nvalues;
    attribute_value* values;       // owned, null when nvalues is 0
};

struct attributes {
    int16_t count;
    attribute* items;   // owned, null when empty
};

struct relation {
    char kind;
    int32_t id_a;
    int32_t id_b;
};

struct relations {
    int16_t count;
    relation* items;    // owned, null when empty
};

struct gco_data {
    int32_t he_id;              // entity id; negative marks a dead entry
    int32_t mark;               // working value kept in the GCO file; -1 new, -999 deleted
    entity_header* header;      // owned; null only in a never-filled entry
    struct relations* relations;    // owned or null
    struct attributes* attributes;  // owned or null
    void* data;                 // owned typed record chosen by header->type
};

struct gco_block {
    gco_data* items;        // owned array of `capacity` entries
    int32_t count;          // entries in use
    int32_t capacity;       // entries allocated
    int32_t source_system;  // CAD system code of the data (119 'w' before filling)
};

// Library error line "\n%GCO_ERR% <code> in Function [<routine>]\n [<text>]\n" on standard output.
enum gco_error_code {
    GCO_ERR_NONE = 0,
    GCO_ERR_BAD_OBJECT = 1,
    GCO_ERR_BAD_CREATE_ARG = 2,
    GCO_ERR_BAD_MODIFY_ARG = 3,
    GCO_ERR_BAD_COPY_ARG = 4,
    GCO_ERR_BAD_POINTER = 5,
    GCO_ERR_NO_MEMORY = 6,
    GCO_ERR_NULL_POINTER = 7
};
void print_gco_error(int code, const char* routine_name);

// Structure checks used by every create, copy and free routine of the library.
// check_gco_object: 0 when `code` is one of 1-10, 12-21, 46 or 48 and both `address` and the
// pointer stored there are non-null; -1 otherwise (codes 11, 22-45 and 47 always give -1).
int check_gco_object(int code, void* address);

// check_null_structure: whether the structure at *address holds content: -1 when it
// does, 0 when it is empty (copy routines copy an empty structure as a new empty one).
// Codes: 1 point (always content), 2 conic (form set), 3 string (sections counted),
// 4 text (the pointer itself), 6 pcurve (points), 7 psurface (rows), 8 tcylinder (both
// generators), 9 srevolution (generator and axis), 10 rsurface (both generators),
// 13/14/15/16/46/48 named records (name present), 17 header (type non-zero), 18/19
// relation and attribute lists (count non-zero and array present), 20 generator (curve
// type and curve). Any other code prints error 1 and gives 0; so does a null structure.
int check_null_structure(int code, void* address);
