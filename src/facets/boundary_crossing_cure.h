// The single crossing that the sampled edges of a one-face boundary can form next to a
// shared vertex, cut away by trimming the two edges' points at that vertex.
#pragma once

struct gco_data;
struct ogl_edge_record;

// Crossings of the closed polygon P (n points of (u, v), the last equal to the first),
// segments never tested against their neighbours; touching end to end does not count. Each
// crossing is reported at ERROR level with the whole polygon. For the first crossing, its
// segments (*first < *second) and point. Returns the crossing count (also in *count). On a
// hostile polygon the search stops after 100 crossings or max_swept_segment_pairs pairs
// of segments with overlapping boxes; stopped before a second crossing it returns -1 (count
// unknown, *count holds those found).
int find_polygon_self_intersections(const double* P, int n, int* first, int* second, int* count,
                                    double* point);

// Looks for exactly one crossing on the first loop of the solid's face (edge record i matched
// with the loop's i-th use) within 0.01 mm of the vertex two neighbouring uses share, and
// trims both uses' points at that vertex. 0, or -1 after "Memory allocation error\n".
int cure_face_boundary_crossing(gco_data* entries, int solid_id, ogl_edge_record* edges);
