// The model analysis report: a quality check of every B-rep solid of the block against one
// tolerance, read from the analysis attributes on its edges, vertices and faces and printed
// as "#AMSG" lines with per-solid and whole-part summaries, plus face orientation, loop
// connectivity, doubled edges, void-shell orientation and hooked pcurve ends. The report
// reads the model and never changes it.
#pragma once

#include "model/gco_block.h"

// The solid analysis that the report reads: stores the analysis attributes of one solid at
// the report tolerance; 0, or non-zero when the analysis failed.
typedef int (*model_analysis_measure)(gco_block* block, int solid_id, double tol);

// Reports every entry of the block (gco_id negative) or only entry `gco_id`, against the
// tolerance `tol`. For each solid that passes the topology check, `measure` (when not null)
// first stores its analysis attributes ("Error in analysis for solid id %d\n" when it fails;
// the report goes on with the attributes there are). Returns 0. The full report of the
// listing, which measures a copy of the block, is print_model_analysis_report.
int report_model_analysis_attributes(gco_block* block, double tol, int gco_id, model_analysis_measure measure);

// Vertex connectivity along the loops of a face: the end vertex of each use's predecessor must
// be the use's start vertex; each mismatch is counted and reported with a repair hint.
// -1 when the entry is not a face, else 0.
int check_face_vertex_connectivity(gco_block* block, int face_id, int* count);

// Uses whose predecessor in the loop is another use of the same edge. -1 when the entry is
// not a face, else 0.
int check_face_edge_adjacency(gco_block* block, int face_id, int* count);

// Vote on the orientation of shell `shell` (0-based) of a closed solid at the vertices of
// largest x, y and z: 0 with *vote 1 (outward) or -1 (inward); -1 with *vote 0 when
// undecided, for a solid that is not a closed B-rep or a shell out of range.
int check_shell_orientation_at_extremes(gco_data* items, int solid_id, int shell, int* vote);
