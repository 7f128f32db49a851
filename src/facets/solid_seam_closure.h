// Closing the seams between the faces of a facetted solid: every face is facetted on its
// own, with boundary points of its own, so two faces that share an edge rarely share its
// points. The pass here welds coincident corners and puts each side's boundary points into
// the facets of the other side, so that the facets of a closed solid meet edge to edge.
#pragma once

#include <cstdint>

struct gco_data;
struct ogl_fsurf;

// The surface a face of the solid was facetted on: the entries holding it (the face's work
// block) and its entity index; the facets' uv are in its parameter space.
struct ogl_seam_surface {
    gco_data* entries;
    int32_t surface_id;
};

// Closes the seams of the facets of one solid, the facets of `record` from first_facet on,
// whose faces were appended one after another: the points of face k are those from
// face_first_point[k] up to the next face's first point (or the end); what the record held
// before is left alone. point_edges and point_vertices (each null, or one entry per point
// of the record) say where in the model a point lies: point_edges[p] the index of the edge
// it lies on, -2 - that index at the vertex where a use of the edge starts, -1 inside a
// face or not known; point_vertices[p] the index of the vertex it lies at, else -1. Points
// known to lie on two different edges, or at two different vertices, are never welded, nor a
// point at a vertex (or one welded to it) with a point of an edge that does not end there
// (the edges of a vertex are learnt from the faces' boundaries). Points of one edge (a vertex
// point counting for the edge it is tagged with) are welded, and kept from being inserted
// near an open edge's end along it, only within a tenth of that edge's extent when that is
// below weld_tol, so that an edge shorter than the weld tolerance keeps its ends and
// points; an edge shorter than a tenth of weld_tol (a sliver no facet shows) is welded as
// any other. A point is inserted only into an open edge that runs along its own edge of the
// model. A boundary point on no known edge lies on a line the face was cut at to be
// facetted in pieces: an open edge along such a line takes only such points. Only the facets with a corner on an open edge of their face
// take part; they are moved after the others (the record's facets from first_facet on keep
// their order within each group). Steps:
//  - coincident points (closer than a thousandth of weld_tol) are made one;
//  - in rounds, every end of a facet edge that no other facet uses (an open edge) joins the
//    nearest such end within weld_tol, taking its position (points inside a face never
//    move), facets left with two equal corners are removed, and every open-edge end that
//    lies on the inside of another open edge, within the offset a curve of sagitta gap_tol
//    allows there, and runs along it, is inserted into that edge: the facet is split there,
//    the new point taking the face's uv and vertex normal interpolated along the edge. A
//    facet split on more than one side is fanned around a centre at the mean uv of its
//    corners, placed on the face's surface from `surfaces` (one per face; null, or a surface
//    that cannot be evaluated there, leaves it at the mean of the corners). An
//    edge counts as open also where it is used by one facet of its face and otherwise only
//    by inner facets of one other face (that face's facet with all corners on the seam),
//    and where more facets use it one way than the other (a facet folded onto the seam):
//    the uses of the way of the most are open;
//  - pairs of facets on the same three points turned against each other (both faces' facets
//    on the seam, made one triangle by the insertions) are removed, and so are the facets
//    on the seam of both faces over one stretch of it that share a chord (four uses) and
//    together form a closed surface of their own: it encloses next to nothing;
//  - a short loop of open edges left whose mean width is within gap_tol (two chains of one
//    model edge that lie apart) is filled with a fan of facets; where two such loops touch
//    at a point (the chains cross there), each is followed on along the other face's chain.
// Larger holes (a face that lost facets of its own) stay open.
// 0 (also for tolerances that are not positive: nothing done); -1 when storage runs out
// before a step's splits (reported; the record stays consistent and keeps its facets).
int close_ogl_solid_seams(ogl_fsurf* record, int first_facet, const int32_t* face_first_point, int nfaces,
                          const ogl_seam_surface* surfaces, const int32_t* point_edges, const int32_t* point_vertices,
                          double weld_tol, double gap_tol);
