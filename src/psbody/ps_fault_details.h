// The detail lines of body check faults that name an edge (vertex not on curve, vertices that
// touch) or two faces (face-face inconsistency, face-face checking problem).
#pragma once

#include "model/gco_block.h"

// 13818 and 13821: the gco edge of kernel edge `edge_tag`, its vertices against the gco curve
// and the kernel edge, its fins (13818) or the vertex and edge gap attributes (13821).
void report_edge_fault_details_ps(int code, int edge_tag, gco_data* entries, const int* tags, int edge_start,
                                  int nedges, const int* edge_ids);
// 13816 and 13829: the two faces of the fault entity (`where` the fault position, kernel units)
// by their places in the solid's face list, or (13829) their surfaces and the middle points of
// the edges they share.
void report_face_face_fault_details_ps(int code, int entity, const double* where, gco_data* entries, int solid_id,
                                       const int* tags, int face_start, int nfaces);
