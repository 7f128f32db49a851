// Face edge angles from the edge curves' tangents at the loop's vertices.
#include "brep/validate/face_edge_angles.h"

#include "brep/validate/edge_samples.h"
#include "brep/validate/loop_walk.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/geom_constants.h"
#include "model/gco_block.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>

// Unit tangent of the use of `edge_id` in `direction`, at its start (`at_start` 1) or end.
static int use_tangent(gco_data* items, int edge_id, int direction, int at_start, double* tangent)
{
    double range[2];
    if (compute_edge_curve_length(items, edge_id, range) != 0) return -1;
    // The use starts at the curve's start vertex when it runs along the edge.
    int at_curve_start = (direction > 0) == (at_start != 0);
    double param = at_curve_start ? range[0] : range[1];
    double point_and_derivative[6];
    int curve_id = static_cast<const edge*>(items[edge_id].data)->curvid;
    if (eval_gco_curve_derivs(items, curve_id, 1, &param, 0, point_and_derivative) != 0) return -1;
    // The curve runs from range[0] to range[1]; a reversed range runs against its parameter.
    double sense = (range[1] >= range[0] ? 1.0 : -1.0) * (direction > 0 ? 1.0 : -1.0);
    for (int k = 0; k < 3; k++) tangent[k] = sense * point_and_derivative[3 + k];
    return normalise_vector(tangent);
}

int compute_face_edge_angle(gco_data* items, int face_id, int position, double tol, double* angle)
{
    (void)tol;
    if (!items || face_id < 0 || !items[face_id].data || !items[face_id].header ||
        items[face_id].header->type != GCO_FACE)
        return -1;
    const face* f = static_cast<const face*>(items[face_id].data);
    if (!f->edgeptr || !f->nedges || position < 0 || position >= face_use_count(f) || f->edgeptr[position] <= 0)
        return -1;
    int domain = 0, first = 0;
    while (domain < f->ndom && position >= first + f->nedges[domain]) first += f->nedges[domain++];
    int previous = -1;
    if (find_previous_loop_edge(f, position, domain, first, first + f->nedges[domain] - 1, &previous) != 0 ||
        previous == position)
        return -1;
    int direction = f->direction ? f->direction[position] : 1;
    int previous_direction = f->direction ? f->direction[previous] : 1;
    double outgoing[3], incoming[3];
    if (use_tangent(items, f->edgeptr[position], direction, 1, outgoing) != 0) return -1;
    if (use_tangent(items, f->edgeptr[previous], previous_direction, 0, incoming) != 0) return -1;
    double back = -(outgoing[0] * incoming[0] + outgoing[1] * incoming[1] + outgoing[2] * incoming[2]);
    if (back > 1.0) back = 1.0;
    if (back < -1.0) back = -1.0;
    *angle = std::acos(back);
    return 0;
}

int get_face_edge_angles(gco_data* items, int face_id, double tol, double* angles)
{
    if (!items || face_id < 0 || !items[face_id].data) return 0;
    const face* f = static_cast<const face*>(items[face_id].data);
    int uses = face_use_count(f);
    for (int u = 0; u < uses; u++)
        if (f->edgeptr[u] < 1 || compute_face_edge_angle(items, face_id, u, tol, &angles[u]) != 0) angles[u] = TWO_PI;
    return 0;
}
