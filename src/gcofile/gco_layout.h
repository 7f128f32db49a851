// Layout of a GCO file above the value kinds: the file header, the entity frame of one
// entry (marker, ids, header block, relations block, attributes block, body), the entity
// type names of the reader's messages and the table of body readers and writers by type.
#pragma once

#include "gcofile/gco_file_stream.h"
#include "model/gco_block.h"

#include <vector>

enum {
    GCO_FILE_VERSION = 9,
    GCO_HEADER_VERSION = 2,
    GCO_RELATIONS_VERSION = 10,
    GCO_ATTRIBUTES_VERSION = 1
};

// A body reader makes the typed record from the file into *data (null on failure) and
// returns 0 or non-zero. A body writer writes the record while *status is 0 and leaves
// its first failure in *status.
typedef int (*gco_body_reader)(gco_file_stream* stream, void** data);
typedef void (*gco_body_writer)(gco_file_stream* stream, void* record, int* status);

// The body reader / writer of an entity type; null for a type without a body.
gco_body_reader find_gco_body_reader(int type);
gco_body_writer find_gco_body_writer(int type);

// The name of an entity type in the reader's messages ("point", "brep" ...): for type 0
// "redundant", with " edge" or " vertex" for he_id -24 or -23; "unknown" for other types.
const char* gco_entity_type_name(int type, int he_id);

// Header, relations and attributes blocks of one entry. The writers write while *status
// is 0; an absent or empty list is written as its version and a count of 0.
void put_gco_header_block(gco_file_stream* stream, const entity_header* header, int* status);
void put_gco_relations_block(gco_file_stream* stream, const relations* list, int* status);
void put_gco_attributes_block(gco_file_stream* stream, const attributes* list, int* status);

// The readers store what they made in the entry (a list is made only for a count above
// 0) and return 0, or -1 when a value is missing or malformed, a count is negative or
// larger than the file can hold, or an allocation fails.
int get_gco_header_block(gco_file_stream* stream, gco_data* entry);
int get_gco_relations_block(gco_file_stream* stream, gco_data* entry);
int get_gco_attributes_block(gco_file_stream* stream, gco_data* entry);

// The walks over every entry of a block (the reference check, the searches for the design
// entity and for polygon facets) meet each entry's header and record cold, one entry after the
// other: while they work on entry i, they ask for those of the entry this many places ahead.
enum { GCO_ENTRY_PREFETCH_AHEAD = 8 };

inline void prefetch_gco_entry(const gco_data* items, int count, int i)
{
    if (i + GCO_ENTRY_PREFETCH_AHEAD >= count) return;
    __builtin_prefetch(items[i + GCO_ENTRY_PREFETCH_AHEAD].header);
    __builtin_prefetch(items[i + GCO_ENTRY_PREFETCH_AHEAD].data);
}

// Type-specific steps after a body was read into entry i: a closed brep flagged incomplete
// becomes open (27), a detail read for a group takes the group's code and fixes its
// NUM_ALLOC attribute, a material is printed.
void after_gco_body_read(gco_data* items, int i);

// The reference check of check_gco_block_references in two steps, so that the reader meets
// each record while it is at hand: the reference fields of entry `id` (of type `type`; none
// when it has no record or is dead) appended to `list` in the order they are checked, the
// entries taken in increasing id order; then the check of all gathered fields against the
// entries' types (types[i] the type of entry i, 0 without header), with the same reports and
// result (the containment walk follows the gathered fields of details, groups and dittos).
struct gco_reference {
    int32_t owner;       // the entry whose record holds the id
    int32_t id;          // the id as the record holds it
    int8_t kind;         // what the field may name
    int8_t none_allowed; // 1 when a negative id means "no entity"
};
void gather_gco_entry_references(const gco_data* items, int id, int type, std::vector<gco_reference>* list);
int check_gathered_gco_references(gco_data* items, int count, const int8_t* types,
                                  const std::vector<gco_reference>& references);
