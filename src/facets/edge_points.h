// Samples of the edges of a face set-up: points along each edge's 3-D curve at the chord
// tolerance, the vertex at each end, and the (u, v) of every point on each face the edge
// bounds, with the uv-curve parameters corrected until the surface points line up with the
// curve points.
#pragma once

struct gco_data;
struct ogl_edge_record;
struct ogl_vertex_record;
struct ogl_point_store;

// Moves vertices onto their planes, gives each vertex record a store point (its `id`
// becomes the index), then makes the points of every edge with at most s segments. The
// store grows when a reduced allocation cannot hold the points. 0, or -1.
int make_ogl_edge_points(gco_data* entries, int s, int nedges, ogl_edge_record* edges,
                         int nvertices, ogl_vertex_record* vertices, ogl_point_store* store);

// Segment count of a pcurve edge at tolerance x, raised where the surface of side 1 bulges
// between two samples. -1 when the curve's distribution fails.
int calc_pcurve_edge_nsegs(gco_data* entries, const ogl_edge_record* edge, double x);

// From the edge's params and point_ids, the uv of both sides (parameter buffer K and point
// buffer Q hold at least npoints values); interior points of a plane side are pulled onto
// the plane. 0, or -1.
int calc_edge_curve_block_points(gco_data* entries, ogl_edge_record* edge, double* K, double* Q,
                                 ogl_point_store* store);
