// Closing the seams between the faces of a facetted solid: every face is facetted on its
// own, with boundary points of its own, so two faces that share an edge rarely share its
// points. The pass here welds coincident corners and puts each side's boundary points into
// the facets of the other side, so that the facets of a closed solid meet edge to edge.
#pragma once

#include <cstdint>

struct ogl_fsurf;

// Closes the seams of the facets of one solid, the facets of `record` from first_facet on,
// whose faces were appended one after another: the points of face k are those from
// face_first_point[k] up to the next face's first point (or the end); what the record held
// before is left alone. Steps:
//  - coincident points are made one, then every end of a facet edge that no other facet uses
//    joins the nearest such end within weld_tol (taking its position; points inside a face
//    stay), and facets left with two equal corners are removed;
//  - every boundary point (the end of a facet edge that no other facet uses) that lies within
//    gap_tol of the inside of another boundary facet edge, running along it, is inserted into
//    that edge: the facet is split there, the new point taking the face's uv and vertex
//    normal interpolated along the edge.
// 0; -1 when storage runs out before the splits (reported; the record stays consistent,
// welded, and keeps its facets).
int close_ogl_solid_seams(ogl_fsurf* record, int first_facet, const int32_t* face_first_point, int nfaces, double weld_tol,
                          double gap_tol);
