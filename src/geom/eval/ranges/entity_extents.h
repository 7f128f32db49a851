// Entity extents: the axis-aligned box of entities and of a whole block, from defining points
// (control points, facet vertices, extreme points of conics), not exact curve and surface
// bounds. Boxes and the box operations are those of extent_boxes.h.
#pragma once

#include "geom/eval/ranges/extent_boxes.h"

struct gco_data;
struct text;
struct dimension;
struct dimension2;
struct xhatch;
struct cst;

// Key of the integer attribute that excludes an entity (and everything below it) from extents.
const int EXTENTS_EXCLUDE_KEY = 30318;

// Every edge use with a positive edge id adds the edge's curve (conic, string or pcurve).
void add_face_extent(gco_data* items, int face_id, double* box);
// add_face_extent for every face of every shell.
void add_brep_extent(gco_data* items, int brep_id, double* box);
// Facet vertices: all of them, the first half for the "CGR" layout, the first third for the
// texture layout.
void add_fsol_extent(gco_data* items, int fsol_id, double* box);
void add_fsol2_extent(gco_data* items, int fsol_id, double* box);
// Each member curve's own box merged into the box.
void add_comp_crv_extent(gco_data* items, int gco_id, double* box);
// Members of a detail or group added directly by type (groups recursively with the same flag,
// dittos through their transforms); with exclude set, members carrying the exclusion attribute
// are left out.
void add_detail_group_extent(gco_data* items, int gco_id, int exclude, double* box);
// Members of a detail or group through the accumulated 12-double matrix (rotation-and-scale
// rows, then translation; points as row vectors): each member's own box has its eight corners
// mapped; members without geometry add nothing; dittos compose their own placement.
void add_detail_extent_via_dittos(gco_data* items, int gco_id, const double* matrix, int exclude,
                                  double* box);
// A ditto's detail through the ditto's placement composed with the parent matrix.
void add_ditto_extent_with_matrix(gco_data* items, int gco_id, const double* parent, int exclude,
                                  double* box);
void add_ditto_extent(gco_data* items, int gco_id, const double* parent, double* box);

// Annotations in their drawing plane (z 0 for lines and arcs): a text's origin; a dimension's
// text block origins, visible lines and visible arcs (21 samples each); a cross-hatch's visible
// boundary lines and arcs and its hatch lines; the points of a constraint set.
void add_text_extent(const text* t, double* box);
void add_dimension_extent(const dimension* d, double* box);
void add_xhatch_extent(const xhatch* x, double* box);
void add_cst_extent(const cst* c, double* box);
// A PMI annotation: unless it is rendered (sub_type 99), the box of every string whose origin
// is in use (by its character count, size, the block's base angle and justification, at the
// block's origin z) and every visible terminating symbol's position; always the visible lines
// and arcs (21 samples) of its graphics, taken through the first text block's orient rows at
// that block's origin z (the model's xy plane when there is no text block).
void add_dimension2_extent(const dimension2* d, double* box);
// The model extent walk's box of a dimension2, in its drawing plane at z = 0: each text
// block's origin and the two corners of each of its strings with an origin in use (placed by
// the block's justification letters and base angle), its visible line and arc graphics (arcs
// at 21 points) and the positions of its visible terminator symbols.
void add_dimension2_graphics_extent(const dimension2* d, double* box);

// The box of entries first .. end - 1: dead entries, entries without header, subordinate
// entries (state "g") and entries of another space flag are skipped; with exclude set also
// entries carrying the exclusion attribute; with a space flag other than "m" also entries of
// another header extra. Every entity widens the box by its type's routine (types without one
// add nothing). A box still empty afterwards becomes -1 .. 1 on every axis. A detail or group
// that contains itself (through dittos or groups) is measured once on each path: the box holds
// what is reachable, and the first such repeat of the walk is reported (WARN printer).
void get_entity_extents(gco_data* items, int first, int end, char space_flag, int header_extra,
                        int exclude, double* box);
// get_entity_extents over entries 0 .. count - 1 with the exclusion off.
void get_block_extents(gco_data* items, int count, char space_flag, int header_extra,
                       double* box);

// Widens the box by one entity of the block by its type (the walk's per-type step), with the
// exclusion flag for groups. Used by the detail and group adders as well.
void add_entity_extent_by_type(gco_data* items, int gco_id, int exclude, double* box);
