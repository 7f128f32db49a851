// Face edge angles from the edge curves' tangents at the loop's vertices.
#include "brep/validate/face_edge_angles.h"

#include "brep/validate/edge_samples.h"
#include "brep/validate/loop_walk.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>

namespace {

double angle_dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The edge's interval on its curve, ordered; -1 when it cannot be found.
int ordered_edge_interval(gco_data* items, int edge_id, double* lo, double* hi)
{
    // The ends are sorted because the clamps and interval tests in corner_opens_along need lo <=
    // hi.
    double range[2];
    if (compute_edge_curve_length(items, edge_id, range) != 0) return -1;
    *lo = std::min(range[0], range[1]);
    *hi = std::max(range[0], range[1]);
    return 0;
}

// Point and derivative of the curve at t; 0 or -1.
int angle_eval(gco_data* items, int curve_id, double t, double* pd)
{
    // One parameter with derivative order 1 fills pd with six numbers: the point in pd[0..2] and
    // the tangent in pd[3..5].
    return eval_gco_curve_derivs(items, curve_id, 1, &t, 0, pd);
}

// One side of the opening test: from parameter t_step on curve `step_curve` (edge `step_edge`)
// moved by `move`, the point is projected onto `other_curve` (edge `other_edge`). 1 when the
// corner opens, else 0.
int corner_opens_along(gco_data* items, int step_edge, int step_curve, double t_step, double move, int other_edge,
                       int other_curve, double tol)
{
    double lo = 0, hi = 0;
    double t = t_step + move;
    // Keeps the step on the edge when the edge is shorter than the move; if no interval can be
    // had, the unclamped parameter is used.
    if (ordered_edge_interval(items, step_edge, &lo, &hi) == 0) t = std::min(std::max(t, lo), hi);
    double q[6], foot[3], u = 0, g = 0;
    if (angle_eval(items, step_curve, t, q) != 0) return 0;
    if (invert_point_on_gco_curve(items, other_curve, q, foot, &u, &g) != 0) return 0;
    // The other curve is still within tol at this distance, so the corner does not count as open.
    if (g <= tol) return 0;
    double olo = 0, ohi = 0;
    if (ordered_edge_interval(items, other_edge, &olo, &ohi) != 0) return 0;
    if (u >= olo && u <= ohi) return 1;
    // The foot fell beyond the other edge, so the test is turned round: the nearer end of that
    // edge is projected back onto the stepped curve and must be more than tol away, with its foot
    // inside the stepped edge.
    u = std::min(std::max(u, olo), ohi);
    double r[6], back = 0, g2 = 0;
    if (angle_eval(items, other_curve, u, r) != 0) return 0;
    if (invert_point_on_gco_curve(items, step_curve, r, foot, &back, &g2) != 0) return 0;
    return (g2 > tol && ordered_edge_interval(items, step_edge, &lo, &hi) == 0 && back >= lo && back <= hi) ? 1 : 0;
}

} // namespace

int compute_face_edge_angle(gco_data* items, int face_id, int position, double tol, double* angle, int* opens)
{
    if (!items || face_id < 0 || !items[face_id].data || !items[face_id].header ||
        items[face_id].header->type != GCO_FACE || angle == nullptr)
        return -1;
    const face* f = static_cast<const face*>(items[face_id].data);
    if (!f->edgeptr || !f->nedges || f->ndom < 1 || position < 0 || position >= face_use_count(f) ||
        f->edgeptr[position] <= 0)
        return -1;
    if (opens) *opens = 0;
    // Uses of all domains lie end to end, so the counts are subtracted until the domain holding
    // the position is found: with nedges {4, 3}, position 5 gives domain 1 and first 4.
    int domain = 0, first = 0;
    while (domain < f->ndom && position >= first + f->nedges[domain]) first += f->nedges[domain++];
    int previous = -1;
    // A use that is its own predecessor has no second edge to measure against.
    if (find_previous_loop_edge(f, position, domain, first, first + f->nedges[domain] - 1, &previous) != 0 ||
        previous == position)
        return -1;
    const int e1 = f->edgeptr[position], e0 = f->edgeptr[previous];
    const edge* ed1 = static_cast<const edge*>(items[e1].data);
    const edge* ed0 = static_cast<const edge*>(items[e0].data);
    if (!ed1 || !ed0) return -1;
    // A negative direction means the edge is travelled against its curve; a missing direction
    // array counts as forward. The sign also selects which vertid is the start.
    const double d1 = (f->direction && f->direction[position] < 0) ? -1.0 : 1.0;
    const double d0 = (f->direction && f->direction[previous] < 0) ? -1.0 : 1.0;
    const int vid = d1 > 0 ? ed1->vertid[0] : ed1->vertid[1];
    if (vid <= 0 || !items[vid].data || !items[vid].header || items[vid].header->type != GCO_VERTEX) return -1;
    const double* v = static_cast<const vertex*>(items[vid].data)->org;
    // The vertex is projected onto both curves to get the parameters where the tangents are taken;
    // foot and dist are not used further.
    double foot[3], t1 = 0, t0 = 0, dist = 0, p1[6], p0[6];
    if (invert_point_on_gco_curve(items, ed1->curvid, v, foot, &t1, &dist) != 0) return -1;
    if (invert_point_on_gco_curve(items, ed0->curvid, v, foot, &t0, &dist) != 0) return -1;
    if (angle_eval(items, ed1->curvid, t1, p1) != 0 || angle_eval(items, ed0->curvid, t0, p0) != 0) return -1;
    const double* T1 = p1 + 3;
    const double* T0 = p0 + 3;
    const double n1 = angle_dot(T1, T1), n0 = angle_dot(T0, T0);
    // n1 and n0 are squared lengths, so this rejects tangents shorter than 1e-6, whose direction
    // would be meaningless.
    if (n1 < 1e-12 || n0 < 1e-12) return -1;
    // Cosine between the two directions of travel: 1 when the path goes straight on, 0 at a right
    // angle, -1 when it doubles back. The corner angle is pi minus its arc cosine, so these give
    // pi, pi / 2 and 0.
    const double c = d0 * d1 * angle_dot(T0, T1) / std::sqrt(n0 * n1);
    double a;
    // Rounding can push c just past -1 or 1, where acos has no value. Near -1 acos loses
    // precision, so the series c = -1 + a * a / 2 is solved instead: c + 1 = 5e-9 gives a = 1e-4.
    if (c < -1) a = 0;
    else if (c > 1) a = PI;
    else if (std::fabs(c + 1) < 1e-6) a = std::sqrt(2 * (c + 1));
    else a = PI - std::acos(c);
    *angle = a;
    if (opens && tol > 0 && a > 1e-5 && a < PI / 2 && std::sin(a) > 1e-6) {
        // At distance s along one straight edge the other is s * sin(a) = 1.5 tol away, so a
        // straight corner passes the tol test with a margin; tol 0.01 and a = 0.1 give s of about
        // 0.15.
        const double s = 1.5 * tol / std::sin(a);
        // Dividing by the tangent length turns the distance s into a parameter step. The use
        // leaves the vertex, hence d1, while the previous one arrives there, hence -d0 to move
        // away from it.
        if (n1 > 1e-5)
            *opens = corner_opens_along(items, e1, ed1->curvid, t1, d1 * s / std::sqrt(n1), e0, ed0->curvid, tol);
        else if (n0 > 1e-5)
            *opens = corner_opens_along(items, e0, ed0->curvid, t0, -d0 * s / std::sqrt(n0), e1, ed1->curvid, tol);
    }
    return 0;
}

int get_face_edge_angles(gco_data* items, int face_id, double tol, double* angles)
{
    if (!items || face_id < 0 || !items[face_id].data) return 0;
    const face* f = static_cast<const face*>(items[face_id].data);
    int uses = face_use_count(f);
    // Uses with edgeptr 0 or negative hold no edge. Their 2 pi lies outside the measurable range 0
    // to pi, so it cannot be mistaken for an angle.
    for (int u = 0; u < uses; u++)
        if (f->edgeptr[u] < 1 || compute_face_edge_angle(items, face_id, u, tol, &angles[u], nullptr) != 0)
            angles[u] = TWO_PI;
    return 0;
}

int invert_point_on_curve_in_arc(gco_data* items, int curve_id, const double* p, double* foot, double* param,
                                 double* dist)
{
    if (invert_point_on_gco_curve(items, curve_id, p, foot, param, dist) != 0) return -1;
    if (curve_id <= 0 || !items[curve_id].header || items[curve_id].header->type != GCO_CONIC) return 0;
    const conic* c = static_cast<const conic*>(items[curve_id].data);
    if (!c || c->form != 'a') return 0;
    // Tried on a copy, so the first projection stands if the opposite parameter is outside the arc
    // too or cannot be evaluated. With an arc from 0 to 1, a parameter of 3.5 becomes about 0.358
    // and is taken.
    double t = *param;
    if (t < c->start_angle) t += PI;
    else if (t > c->end_angle) t -= PI;
    else return 0;
    if (t < c->start_angle || t > c->end_angle) return 0;
    double q[3];
    if (eval_conic_points(c, 1, &t, 0, q) != 0) return 0;
    *param = t;
    foot[0] = q[0];
    foot[1] = q[1];
    foot[2] = q[2];
    const double dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
    *dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    return 0;
}
