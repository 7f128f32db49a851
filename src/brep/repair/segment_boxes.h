// Curve proximity by segment boxes: each edge curve (conic, string or pcurve) is cut into
// pieces enclosed by axis-aligned boxes; pieces of two curves whose boxes come within the
// tolerance are subdivided once into five children, and pairs of children get a closest-approach
// search. A piece keeps at most one result and is never compared again once it has one.
#pragma once

struct segment_box_list;

// The closest approach found for a piece of the first curve of a comparison.
struct segment_result {
    int kind;            // 1 touch or cross, 2 closest approach below the tolerance, 3 near contact not reported
    double point_a[3];   // on the first curve
    double point_b[3];   // on the second curve
    double width;        // distance between the two points
    int reported;        // -1 until reported, then the second curve's gco_id
    double t_a, t_b;     // parameters on the first and second curve
};

// One piece of a curve over [t0, t1] (native parameters).
struct segment_box {
    int level;           // 1 first cut, 2 child of a subdivided piece
    double t0, t1;
    int knot_span;       // span of a NURBS pcurve piece, -1 until found
    double start[6];     // point and first derivative at t0
    double end[6];       // point and first derivative at t1
    double box[6];       // min x, y, z, max x, y, z
    segment_box_list* children;   // five children once subdivided
    segment_result* result;
};

struct segment_box_list {
    void* curve;         // conic, string or pcurve record (not owned)
    int curve_type;      // 2, 3 or 6
    int count;
    segment_box* pieces;
};

// The first cut of a curve: conics in trunc(1 + sweep) equal pieces, strings one piece per
// segment, pcurves one piece per pair of sample breaks (above 200 breaks about eight pieces
// per millimetre of polyline, at least two breaks each). 0 with *out, -1 (nothing allocated)
// for another curve type or a failed evaluation.
int build_edge_segment_boxes(void* curve, int curve_type, segment_box_list** out);
// Frees the pieces with their children and results, and the list; clears *list.
void free_edge_segment_boxes(segment_box_list** list);

// Compares every piece of a without a result with list b on the intervals ia and ib ({lo, hi}
// on each curve) at tolerance tol; results go to pieces of a and their children. 0, or -1 when
// a subdivision failed.
int intersect_segment_box_lists(segment_box_list* a, segment_box_list* b, const double* ia, const double* ib,
                                double tol);
int intersect_segment_box_with_list(segment_box_list* a, int index, segment_box_list* b, const double* ia,
                                    const double* ib, double tol);
// True (1) when the boxes grown by tol overlap and each piece meets its curve's interval.
int segment_boxes_overlap(const segment_box* s, const segment_box* t, const double* ia, const double* ib, double tol);
// Splits a piece into five children over six equal parameters and replaces its box by their
// union. 0 when the piece has children, -1 on failure (nothing changed).
int subdivide_segment_box(segment_box_list* list, int index);
// 0 when the two pieces cannot hold a closest approach (all end offsets lie on one side of each
// other's end tangents), else 1.
int segment_boxes_may_approach(const segment_box_list* a, int ia, const segment_box_list* b, int ib);
// Closest-approach search between piece pa of a and piece pb of b. 0 with *kind (0 nothing
// found, else as segment_result), -1 when an evaluation or projection fails.
int intersect_segment_boxes(segment_box_list* a, int pa, segment_box_list* b, int pb, const double* ia,
                            const double* ib, double tol, double* t_a, double* t_b, double* point_a,
                            double* point_b, double* width, int* kind);

// Point and first derivative (6 doubles) of the list's curve at native parameter t. 0 or -1.
int eval_segment_curve(const segment_box_list* list, double t, double* out);
// Projection of p onto the list's curve (invert_point_on_curve_tol with tol). 0 or -1.
int project_to_segment_curve(const segment_box_list* list, const double* p, double tol, double* foot, double* param,
                             double* dist);
