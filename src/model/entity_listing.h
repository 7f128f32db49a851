// The entity listing's table and breakdowns: which row of the table counts an entry, the
// heading, rows and closing of the table on the screen and LIST printers, the listing
// level from LIST_ENTITIES, and the per-solid, per-primitive, per-operation and per-detail
// breakdowns printed under their rows. Both programs' listings print through these.
#pragma once

#include "model/gco_block.h"

struct detail;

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
// kind the table does not count (a facetted solid carrying the integer attribute 40003
// among them). `*may_be_subordinate` (may be null) is set to 0 for the kinds that are never
// counted as subordinate.
int listing_row_of(const gco_data* items, int gco_id, int* may_be_subordinate);

// Listing level from LIST_ENTITIES: unset 0, set but empty 2, only decimal digits their
// number, anything else 0.
int get_listing_level();

// The heading of the table: on the screen the read-errors notice when `read_errors` is
// non-zero (else the read-warnings notice when `read_warnings` is), then the four heading
// lines; on the LIST printer " " and the four lines, or in XML progress form with the LIST
// level on the opening qn_entities element written straight to the progress stream.
void print_listing_head(int read_errors, int read_warnings);

// One row on the LIST printer and then on the screen, in the no-subordinate, all-subordinate
// or mixed form. `misspelt_roughness` keeps the LIST spelling "Rougnness" of the
// all-subordinate Roughness row that readers of the reader's progress file expect.
void print_listing_row(int row, int total, int subordinate, int misspelt_roughness);

// The closing ruler and blank line on the screen and the LIST printer (in XML form the
// closing qn_entities element); standard output is flushed.
void print_listing_tail();

// An entity remembered for a breakdown: its type and gco_id.
struct listed_entity {
    int type;
    int gco_id;
};

// Per-solid counter record of the B-rep breakdown.
struct brep_listing_counts {
    int faces, planes, surfaces, other_surfaces;
    int edges, curves, lines, arcs, conics, vertices;
};

// Counts edge `edge_id` of one solid into `counts` unless `seen_edges` already holds it; its
// curve is sorted into arcs, conics, lines (a string adds its section count) or curves, and
// each end vertex not yet in `seen_vertices` counts once. The two tables hold one flag per
// entry of the block (`block_count` of them), owned by the caller; ids outside the block are
// not counted. Returns 1 when the edge had been counted before, else 0.
int count_edge_for_entity_list(const gco_data* items, int edge_id, brep_listing_counts* counts, char* seen_edges,
                               char* seen_vertices, int block_count);

// The B-rep breakdown of the listed solids of `type` (26 closed, 27 open), in list order:
// per solid at level 2 and above, their sums at level 1. Lines go to the screen and LIST
// printers. `block_count` sizes the seen-edge and seen-vertex tables.
void list_brep_entities(const gco_data* items, int block_count, const listed_entity* list, int n, int type, int level);

// The facet breakdowns of fsols (type 28) and fsol2s (type 47).
void list_fsol_facets(const gco_data* items, const listed_entity* list, int n, int type, int level, int counted);
void list_fsol2_facets(const gco_data* items, const listed_entity* list, int n, int type, int level, int counted);

// Psols (type 29) counted by primitive type.
void list_primitive_solids(const gco_data* items, const listed_entity* list, int n, int type, int level);

// Csols (type 30) grouped by their operation count.
void list_csg_solids(const gco_data* items, const listed_entity* list, int n, int type, int level);

// Dittos grouped by their detail, with the detail's TAG name ("BLANK" when it has none).
void list_dittos_by_detail(gco_data* items, const listed_entity* list, int n, int level);

// The breakdown printed under table row `row` (B-rep solids, facetted solids, primitives, CSG
// solids, dittos), from the remembered solids and dittos; other rows have none.
void print_listing_breakdown(gco_block* block, int row, const listed_entity* solids, int n_solids,
                             const listed_entity* dittos, int n_dittos, int level, int total);

// A dump of a detail record through the INFO printer.
void print_gco_detail_object(const detail* record);

// The occurrence and bill-of-materials listing: DEBUG lines for every ditto occurrence and
// one BOM_PROPERTY text attribute (key 20200114) per detail on the block's first entry,
// then the input line. Returns the result of the last attribute addition (0 or -1).
int list_occurrences_and_bom(gco_block* block);
int count_nested_dittos(gco_block* block, int ditto_id);
int detail_has_dittos(gco_block* block, int detail_id);
