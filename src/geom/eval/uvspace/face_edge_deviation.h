// Face edge deviation analyses for the face diagnosis: how far the surface image of an edge
// use's uv curve strays from the edge's 3-D curve, and how far the 3-D curve strays from the
// face's surface. Both sample at parameters derived from the edge curve's knots and measure
// with the point inversions at one hundredth of the caller's tolerance. Nothing is printed
// and the model is not changed (the edge curve may get its sample cache).
#pragma once

struct gco_data;

// Edge use k of face face_id (its edgeptr entry must name an edge): the largest distance
// *maxdev of the surface points along the use's uv curve from the edge curve, with the foot
// edge_point (3 doubles) on the edge curve, its native parameter *edge_param, the normalised
// uv-curve sample parameter *uv_param where it occurs, and the inversion of edge_point on the
// surface: uv (2 doubles), surf_point (3 doubles) and *surf_dist = |edge_point - surf_point|.
// 0; -2 when the use has no uv curve; -1 when the edge curve is not a conic, string or
// pcurve (or cannot be converted) or an evaluation, projection or inversion fails.
int measure_edge_deviation_from_surface_curve(gco_data* entries, int face_id, int k, double tol,
                                              double* maxdev, double* edge_point,
                                              double* uv_param, double* edge_param,
                                              double* surf_dist, double* uv, double* surf_point);

// Edge use k: the largest distance *maxdev of the edge curve's sample points from the face's
// surface, the sample edge_point (3 doubles) and its normalised parameter *edge_param where
// it occurs, with the surface point surf_point (3 doubles) and its uv (2 doubles). 0; -2 when
// the use's edgeptr entry is below 1 (a vertex loop or a degenerate edge); -1 as above.
int measure_edge_deviation_from_surface(gco_data* entries, int face_id, int k, double tol,
                                        double* edge_point, double* edge_param, double* maxdev,
                                        double* uv, double* surf_point);
