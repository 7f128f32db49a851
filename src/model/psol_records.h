// The primitive solid record (type 29): a primitive kind (1 to 31) and one sub-record of
// that kind. Every sub-record is described by a table of its fields in declared order
// (psol_sub_record_fields); the create, copy and free routines and the GCO file bodies
// all walk that table, so the field order is stated once.
#pragma once

#include "model/feature_records.h"
#include "model/gco_block.h"
#include "model/surface_records.h"

#include <cstddef>
#include <cstdint>

enum {
    PSOL_CREATE = 2600,
    PSOL_SPHERE = 1,
    PSOL_PPIPED = 2,
    PSOL_CYLINDER = 3,
    PSOL_CONE = 4,
    PSOL_TORUS = 5,
    PSOL_VASE = 6,
    PSOL_PIPE = 7,
    PSOL_PRISM = 8,
    PSOL_PYRAMID = 9,
    PSOL_PLANE = 10,
    PSOL_CLOSE = 11,
    PSOL_OFFSET = 12,
    PSOL_PROJECT = 13,
    PSOL_VOLUME = 14,
    PSOL_ISOL = 15,
    PSOL_HOLE = 16,
    PSOL_SLOT = 17,
    PSOL_GROOVE = 18,
    PSOL_POCKET = 19,
    PSOL_BOSS = 20,
    PSOL_PAD = 21,
    PSOL_USER = 22,
    PSOL_FILLET = 23,
    PSOL_DRAFT = 24,
    PSOL_CHAMFER = 25,
    PSOL_SHELL = 26,
    PSOL_SWEEP = 27,
    PSOL_INSTANCE = 28,
    PSOL_TRANSFORM = 29,
    PSOL_VFILLET = 30,
    PSOL_THICKEN = 31,
    PSOL_MAX_KIND = 31
};

// Sphere, cylinder, cone, torus.
struct prot {
    struct feature_info* feature_info;
    double origin[3];
    double axis[3];      // centre of the second end (a point)
    double param1;
    char* param1_text;
    double param2;
    char* param2_text;
    double param3;
    char* param3_text;
};

struct ppipd {
    struct feature_info* feature_info;
    double origin[3];
    double axis1[3];
    double axis2[3];
    double axis3[3];
    double length[3];
    char* length_text[3];
    double param1;
    char* param1_text;
};

struct prswp {
    struct feature_info* feature_info;
    cont_def* contour;
    double point1[3];
    double point2[3];    // axis direction, unit length
    double param1;
    char* param1_text;
    double param2;
    char* param2_text;
    double param3;
    char* param3_text;
    double param4;
    char* param4_text;
};

struct ppipe {
    struct feature_info* feature_info;
    int32_t ncurves;
    int32_t* curves;
    double param1;
    char* param1_text;
    double param2;
    char* param2_text;
    double param3;
};

struct plswp {
    struct feature_info* feature_info;
    cont_def* contour;
    double vector[3];    // unit length
    int32_t option1;
    double param1;
    char* param1_text;
    double param2;
    char* param2_text;
    double matrix1[9];
    double matrix2[9];
    double param3;
    char* param3_text;
    double param4;
    char* param4_text;
    double param5;
    char* param5_text;
    int32_t option2;
};

struct prmd {
    struct feature_info* feature_info;
    int32_t ncurves;
    int32_t* curves;
    double matrix[9];
    double apex[3];
};

// Close surface (kind 11) and user-defined feature (kind 22).
struct pclos {
    struct feature_info* feature_info;
    int32_t option1;
};
typedef pclos puser;

struct pofst {
    struct feature_info* feature_info;
    int32_t option1;
    double param1;
    char* param1_text;
    double param2;
    char* param2_text;
};

struct pproj {
    struct feature_info* feature_info;
    int32_t option1;
    double vector[3];
    double matrix[9];
};

// Hole (16) and slot (17).
struct phole {
    struct feature_info* feature_info;
    int32_t option1;
    double param1;
    char* param1_text;
    double param2;
    char* param2_text;
    double param3;
    char* param3_text;
    int32_t option2;
    double param4;
    char* param4_text;
    double param5;
    char* param5_text;
    double param6;
    char* param6_text;
    double param7;
    char* param7_text;
};
typedef phole pslot;

// Groove (18) and chamfer (25).
struct pgrve {
    struct feature_info* feature_info;
    int32_t option1;
    double param1;
    char* param1_text;
    double param2;
    char* param2_text;
    double param3;
    char* param3_text;
};
typedef pgrve pchmf;

struct ppock {
    struct feature_info* feature_info;
    int32_t option1;
    double param1;
    char* param1_text;
    double param2;
    char* param2_text;
    double param3;
    char* param3_text;
    double param4;
    char* param4_text;
    double param5;
    char* param5_text;
    double param6;
    char* param6_text;
    double param7;
    char* param7_text;
};

struct pboss {
    struct feature_info* feature_info;
    double param1;
    char* param1_text;
    double param2;
    char* param2_text;
    double param3;
    char* param3_text;
};

struct ppad {
    struct feature_info* feature_info;
    int32_t option1;
    double param1;
    char* param1_text;
    double param2;
    char* param2_text;
    double param3;
    char* param3_text;
    double param4;
    char* param4_text;
    double param5;
    char* param5_text;
};

// Fillet (23) and draft (24).
struct pfill {
    struct feature_info* feature_info;
    double param1;
    char* param1_text;
};
typedef pfill pdrft;

// Thicken (31), also each entry of a shell's thicken array: n = feature_info->nlist2 values.
struct pthck {
    struct feature_info* feature_info;
    double* values;
    char** value_texts;
};

struct pshll {
    struct feature_info* feature_info;
    double param1;
    char* param1_text;
    double param2;
    char* param2_text;
    int32_t nthicken;
    pthck** thicken;
};

struct pswgd {
    struct feature_info* feature_info;
    cont_def* contour;
    double param1;
    char* param1_text;
    double param2;
    char* param2_text;
    double param3;
    char* param3_text;
    int32_t nlist;
    int32_t* list;
    int32_t option1;
    int32_t option2;
};

struct pinst {
    struct feature_info* feature_info;
    int32_t option1;
    int32_t count1;
    char* count1_text;
    int32_t count2;
    char* count2_text;
    int32_t count3;
    char* count3_text;
    double param1;
    char* param1_text;
    double param2;
    char* param2_text;
    double param3;
    char* param3_text;
    double param4;
    char* param4_text;
};

struct ptransf {
    struct feature_info* feature_info;
    int32_t option1;
    int32_t count1;
    char* count1_text;
    double param1;
    char* param1_text;
    double transform[12];   // three rotation-and-scale rows, then the translation row
};

struct pvfll {
    struct feature_info* feature_info;
    int32_t option1;
    int32_t option2;
    int32_t option3;
    int32_t option4;
    int32_t option5;
    double param1;
    int32_t nedges;
    fillet_edge** edges;
};

// The primitive solid record. For kinds 14 and 15 the first 32 bits of `sub` hold a gco_id.
struct psol {
    int32_t type;       // 29
    int32_t prim_type;  // 1 to 31; 0 not set
    union {
        void* sub;      // the sub-record of prim_type (a plane record for kind 10)
        int32_t gco_id; // kinds 14 and 15
    };
};

// ---- field tables ----

enum psol_field_kind {
    PSOL_FIELD_FEATURE_INFO,   // feature_info*
    PSOL_FIELD_CONTOUR,        // cont_def*
    PSOL_FIELD_INT,            // int32_t
    PSOL_FIELD_DOUBLE,         // double
    PSOL_FIELD_TEXT,           // char*
    PSOL_FIELD_REALS,          // double[count]; a unit vector when `unit` is set
    PSOL_FIELD_TEXTS,          // char*[count]
    PSOL_FIELD_INT_LIST,       // int32_t count at offset, int32_t* at offset2
    PSOL_FIELD_THICKEN,        // int32_t count at offset, pthck** at offset2
    PSOL_FIELD_EDGES,          // int32_t count at offset, fillet_edge** at offset2
    PSOL_FIELD_THICKEN_VALUES  // double* at offset, char** at offset2; n from feature_info->nlist2
};

// Body version from which a field is present in the GCO file, and how an older file fills it.
enum psol_field_since {
    PSOL_SINCE_ALWAYS = 0,
    PSOL_TEXT_FROM_VALUE_BEFORE_8,   // text made from the preceding double with "%.16g"
    PSOL_COPY_PREVIOUS_PAIR_BEFORE_8 // double and text copied from the preceding pair
};

struct psol_field {
    psol_field_kind kind;
    size_t offset;
    size_t offset2;
    int count;                  // reals or texts of REALS / TEXTS
    const double* defaults;     // default reals (null: zero)
    int int_default;
    bool unit;                  // REALS: stored scaled to unit length by the create routine
    psol_field_since since;
};

// The field table of prim_type's sub-record in declared (and file) order; null for kinds
// without a sub-record of their own (10, 14, 15 and values outside 1 to 31).
const psol_field* psol_sub_record_fields(int prim_type, int* nfields);
size_t psol_sub_record_size(int prim_type);
// The record name of a kind ("prot", "ppipd" ...; "plane", "" outside the table).
const char* psol_sub_record_name(int prim_type);

// The field of a sub-record at a table offset (offset or offset2), as a T.
template <class T>
T& psol_field_at(void* record, size_t offset)
{
    return *reinterpret_cast<T*>(static_cast<char*>(record) + offset);
}

template <class T>
const T& psol_field_at(const void* record, size_t offset)
{
    return *reinterpret_cast<const T*>(static_cast<const char*>(record) + offset);
}

// Number of thicken values of a pthck-like sub-record: the nlist2 of its feature info (0
// without one).
int psol_thicken_count(const void* record);

// Generic forms of the sub-record routines by kind (kinds with a field table).
// create: mode 0 / -1 the default sub-record; 2600 a deep copy of `fields` (error 7 for a null
// template, a null text or list that is needed); another mode error 2 and the default.
void* create_psol_sub_record(int prim_type, int mode, const void* fields);
// copy: null with error 1 for a null source or a failed create; an empty source (no
// feature_info; for vase and prism no contour, for pipe and pyramid no curves, for thicken
// no values) gives the default sub-record.
void* copy_psol_sub_record(int prim_type, void** address);
void free_psol_sub_record(int prim_type, void** address);

// create_psol(mode, prim_type): 0 / -1 prim_type 0; 2600 that kind, no sub-record yet.
psol* create_psol(int mode, int prim_type = 0);
// Deep copy; kinds 14 and 15 copy their gco_id, 10 its plane. Another prim_type prints
// "ERROR: Primitive not set\n" and gives a copy without sub-record.
psol* copy_psol(psol** address);
void free_psol(psol** address);

// Named routines of each sub-record (create_X(mode, const X* fields), copy_X, free_X).
#define PSOL_SUB_RECORD_ROUTINES(X) \
    X* create_##X(int mode, const X* fields = nullptr); \
    X* copy_##X(X** address); \
    void free_##X(X** address);
PSOL_SUB_RECORD_ROUTINES(prot)
PSOL_SUB_RECORD_ROUTINES(ppipd)
PSOL_SUB_RECORD_ROUTINES(prswp)
PSOL_SUB_RECORD_ROUTINES(ppipe)
PSOL_SUB_RECORD_ROUTINES(plswp)
PSOL_SUB_RECORD_ROUTINES(prmd)
PSOL_SUB_RECORD_ROUTINES(pclos)
PSOL_SUB_RECORD_ROUTINES(pofst)
PSOL_SUB_RECORD_ROUTINES(pproj)
PSOL_SUB_RECORD_ROUTINES(phole)
PSOL_SUB_RECORD_ROUTINES(pgrve)
PSOL_SUB_RECORD_ROUTINES(ppock)
PSOL_SUB_RECORD_ROUTINES(pboss)
PSOL_SUB_RECORD_ROUTINES(ppad)
PSOL_SUB_RECORD_ROUTINES(pfill)
PSOL_SUB_RECORD_ROUTINES(pshll)
PSOL_SUB_RECORD_ROUTINES(pswgd)
PSOL_SUB_RECORD_ROUTINES(pinst)
PSOL_SUB_RECORD_ROUTINES(ptransf)
PSOL_SUB_RECORD_ROUTINES(pvfll)
PSOL_SUB_RECORD_ROUTINES(pthck)
// The kinds that share a record layout keep routines of their own names.
PSOL_SUB_RECORD_ROUTINES(puser)
PSOL_SUB_RECORD_ROUTINES(pslot)
PSOL_SUB_RECORD_ROUTINES(pchmf)
PSOL_SUB_RECORD_ROUTINES(pdrft)
#undef PSOL_SUB_RECORD_ROUTINES
