// The reader's entity listing: the table of live entities by kind, standalone and
// subordinate, on the console and at the LIST level of the progress file, printed after
// the read and before the GCO file is written.
#pragma once

#include "model/gco_block.h"

// Lists `block`, first adding the capture view entity when a visibility-state view is
// asked for (the block grows by one entry when it is full). Returns the number of entries
// to write: the block's count, or 0 when it holds no live entity at all. A block whose
// live entities are only of kinds the table does not count (the DESIGN entity) prints
// "No entities found" and keeps its count, so that its file still holds them.
int list_reader_entities(gco_block* block);

// Rows of the table, in the order printed.
enum Listing_Row {
    LIST_POINTS, LIST_ARCS, LIST_CONICS, LIST_LINES, LIST_STRINGS, LIST_CURVES, LIST_SURFACES, LIST_CONES,
    LIST_CYLINDERS, LIST_SPHERES, LIST_TORUS, LIST_SREVS, LIST_TCYLS, LIST_RSURFS, LIST_PLANES, LIST_CST,
    LIST_FACES, LIST_EDGES, LIST_VERTICES, LIST_BSOLIDS, LIST_FSOLIDS, LIST_FSOLIDS2, LIST_PRIMITIVES,
    LIST_CSG_SOLIDS, LIST_OPEN_SOLIDS, LIST_AXIS_SYSTEMS, LIST_DETAILS, LIST_DITTOS, LIST_DRAWINGS, LIST_VIEWS,
    LIST_DIMENSIONS, LIST_TEXTS, LIST_SYMBOLS, LIST_GDT, LIST_ROUGHNESS, LIST_DATUM, LIST_CROSS_HATCH,
    LIST_ANALYSES, LIST_SKETCHES, LIST_CONSTRAINTS, LIST_EXPRESSIONS, LIST_COMP_CRVS, LIST_GROUPS,
    LIST_3D_VIEWS, LIST_MATERIALS,
    LIST_ROW_COUNT
};

// The row that counts entry `gco_id`, or -1 when it is dead, has no header or is of a
// kind the table does not count. `*may_be_subordinate` (may be null) is set to 0 for the
// kinds that are never counted as subordinate.
int listing_row_of(const gco_data* items, int gco_id, int* may_be_subordinate);
