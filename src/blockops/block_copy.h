// Copies and moves of whole gco blocks with their cross references renumbered, entry
// deletion and the detail clean-up after a move, and the compact copy of one B-rep solid.
// The id map of a copy gives, per source gco_id, the new gco_id or -1 for an entity that is
// not carried; every reference field of every carried record is rewritten through it.
#pragma once

#include "model/gco_block.h"

// Appends a copy of every live source entity (and everything a B-rep solid reaches) to the
// target, in source order, ids renumbered. 0; -1 when the target cannot grow, a type cannot
// be carried ("Error in copy block - unsupported type %d\n") or an allocation fails: the
// target's count is then unchanged and every entry beyond it is left dead (he_id -1, nothing
// attached). Source vertices lose edge ids outside the source block first; nothing else of
// the source changes. References to entities not carried become -1 (face loop uses 0);
// SEMANTIC_PMI and view_visible_pmi values are mapped on every entity, and the datums of the
// dimensions that sketches list are mapped once each after every record is in place.
int copy_gco_block(gco_block* source, gco_block* target);

// As copy_gco_block, by the same rewrite rules, but the records themselves move into the
// target; the source keeps null in their place. Unsupported types: "Error in move block -
// unsupported type %d\n", nothing moved. Ends with remove_invalid_detail_members on the target.
int copy_move_block_gco_block(gco_block* source, gco_block* target);

// Frees the entry's record, header, attributes and relations; he_id and mark -999.
// 0, or -1 for a negative id.
int delete_gco_entity(gco_data* items, int gco_id);

// Drops the negative member ids of every live detail (type 35), reporting each detail changed.
void remove_invalid_detail_members(gco_block* block);

// Types a solid's reach may hold: topology, curves and surfaces.
bool is_brep_member_type(int type);

// Copies a B-rep solid (type 26 or 27) and exactly the entities it reaches into `out`: the
// solid at entry 0, the others at 1..N in ascending old id; count N + 1, capacity 2(N + 1),
// source_system -1. 0, or -1 with `out` left empty ("Error in copy brep block - unsupported
// type %d\n" for a member that cannot be carried). `out`'s previous content is ignored.
int copy_brep_block(gco_data* items, int solid_id, gco_block* out);

// Appends the face's surface (green) and the curves of its forward edge uses (red) to the
// target, each a standalone copy on its own layer: *layer, then *layer + 1, ... (*layer is
// advanced past them). An entity whose copy fails is skipped. 0; -1 when the entry is not a
// face or the target cannot grow.
int copy_face_geometry_coloured(gco_block* target, int* layer, gco_data* items, int face_id);
