// Operations on whole entries of a gco block, whatever their type: free the typed record,
// free the block, delete an entry, copy an entry into another block; and the
// case-insensitive name comparison the library uses.
#pragma once

#include "model/gco_block.h"
#include "model/topology_records.h"

// Frees the typed record of entry gco_id through the free routine of its type and leaves
// `data` null. Nothing happens without a header or data, or for a type without a record.
void free_entity_data(gco_data* items, int gco_id);

// Frees the entry's record (by type; a record of a type without a free routine as a plain
// block), header, attribute and relation lists and clears the four pointers; the ids stay.
void release_entry_contents(gco_data* items, int gco_id);

// New deep copy of the record at *address by the entity type, for every type with a copy
// routine (B-rep solids through create_bsolid, groups as groups); null on failure or for a
// type without one. References inside the record are copied as they are.
void* copy_entity_record(int type, void** address);

// Frees every entry's record, header, attribute and relation lists, then the entry array;
// items null, count and capacity 0. Does nothing while QN_DONT_FREE_BLOCK is set. Returns 0.
// The block structure itself belongs to the caller.
int free_gco_block(gco_block* block);

// Frees the record and both lists of an entry and sets its header type to 0 (the header
// stays). delete_gco_entry: he_id and mark -999. delete_entity: he_id -1, mark -999.
// 0, or -1 for a negative gco_id.
int delete_gco_entry(gco_data* items, int gco_id);
int delete_entity(gco_data* items, int gco_id);

// Copies entry src_id of src_items into entry dst_id of dst_items: ids, header, relations,
// attributes and the typed record (deep). The destination should be a spare entry: its
// previous pointers are overwritten, not freed. 0 on success. On any failure (unsupported
// type, missing source header, failed copy) -1, and the destination is left dead: he_id and
// mark -1, nothing attached.
int copy_gco_data_entity(gco_data* src_items, int src_id, gco_data* dst_items, int dst_id);

// Removes every occurrence of edge_id from the vertex's edge list, keeping the order of the
// others. Returns 0.
int remove_vertex_edge(vertex* v, int edge_id);

// 0 when the texts are equal ignoring the case of ASCII letters; -1 when they differ, when
// either is null or when the working copies cannot be allocated.
int compare_names_nocase(const char* a, const char* b);
