// Small routines on uv curves and edges: 2-D line crossings, edge angles at a vertex, the
// iso-line test of a uv curve and the cubic pcurve through points with tangents.
#include "geom/eval/uvspace/curve_on_surface_utils.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_projection.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <vector>

namespace {
// Shortest line (two points) that has a direction, in parameter units.
const double MIN_2D_LINE = 1e-5;
// Smallest |sine| of two lines that still cross.
const double MIN_2D_LINE_SINE = .001;
// Vertex projection tolerance in millimetres.
const double JOINT_PROJECTION_MM = .001;
// Poles sharing a parameter value within this count as an iso line.
const double ISO_POLE_TOL = 1e-5;
// Ratio of end displacements that decides the direction of a curve collapsed in both.
const double ISO_DOMINANCE = 100.0;

// Unit tangent of an edge's curve at the point nearest p.
int edge_tangent_near(gco_data* entries, int edge_id, const double* p, double tol, double* t)
{
    if (edge_id < 1 || !entries[edge_id].header || entries[edge_id].header->type != GCO_EDGE ||
        !entries[edge_id].data)
        return -1;
    const int curve_id = ((const edge*)entries[edge_id].data)->curvid;
    double foot[3], param, dist, cd[6];
    if (project_point_to_gco_curve(entries, curve_id, p, tol, foot, &param, &dist) != 0)
        return -1;
    if (eval_gco_curve_derivs(entries, curve_id, 1, &param, 0, cd) != 0)
        return -1;
    for (int k = 0; k < 3; k++)
        t[k] = cd[3 + k];
    return normalise_vector(t);
}
}  // namespace

int intersect_2d_lines(const double* a, const double* b, const double* c, const double* d,
                       double* r, double* s, double* x, double* y)
{
    const double d1[2] = {b[0] - a[0], b[1] - a[1]};
    const double d2[2] = {d[0] - c[0], d[1] - c[1]};
    const double l1 = std::hypot(d1[0], d1[1]), l2 = std::hypot(d2[0], d2[1]);
    if (l1 < MIN_2D_LINE || l2 < MIN_2D_LINE)
        return 0;
    const double det = d1[0] * d2[1] - d1[1] * d2[0];
    if (std::fabs(det / (l1 * l2)) < MIN_2D_LINE_SINE)
        return 0;
    // a + r d1 = c + s d2, solved by Cramer's rule.
    const double e[2] = {c[0] - a[0], c[1] - a[1]};
    *r = (e[0] * d2[1] - e[1] * d2[0]) / det;
    *s = (e[0] * d1[1] - e[1] * d1[0]) / det;
    *x = a[0] + *r * d1[0];
    *y = a[1] + *r * d1[1];
    return 1;
}

int edge_joint_angle(gco_data* entries, int vertex_id, int edge_a, int edge_b, double* angle)
{
    if (vertex_id < 1 || !entries[vertex_id].header ||
        entries[vertex_id].header->type != GCO_VERTEX || !entries[vertex_id].data)
        return -1;
    const double* p = ((const vertex*)entries[vertex_id].data)->org;
    const double tol = units_factor > 0 ? JOINT_PROJECTION_MM / units_factor : JOINT_PROJECTION_MM;
    double ta[3], tb[3];
    if (edge_tangent_near(entries, edge_a, p, tol, ta) != 0 ||
        edge_tangent_near(entries, edge_b, p, tol, tb) != 0)
        return -1;
    double c = ta[0] * tb[0] + ta[1] * tb[1] + ta[2] * tb[2];
    c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
    *angle = std::acos(c);
    return 0;
}

void pcurve_iso_direction(const pcurve* c, int* kind, double* value, double* start, double* end)
{
    *kind = 0;
    if (!c || c->npoints < 1 || !c->points)
        return;
    const int n = c->npoints;
    const double u0 = c->points[0][0], v0 = c->points[0][1];
    bool same_u = true, same_v = true;
    for (int i = 1; i < n; i++) {
        if (std::fabs(c->points[i][0] - u0) > ISO_POLE_TOL) same_u = false;
        if (std::fabs(c->points[i][1] - v0) > ISO_POLE_TOL) same_v = false;
    }
    if (same_u && same_v) {
        const double du = std::fabs(c->points[n - 1][0] - u0);
        const double dv = std::fabs(c->points[n - 1][1] - v0);
        same_u = dv > ISO_DOMINANCE * du;
        same_v = du > ISO_DOMINANCE * dv;
    }
    if (same_u) {
        *kind = 1;
        *value = c->origin[0] + u0;
        *start = c->origin[1] + v0;
        *end = c->origin[1] + c->points[n - 1][1];
    } else if (same_v) {
        *kind = 2;
        *value = c->origin[1] + v0;
        *start = c->origin[0] + u0;
        *end = c->origin[0] + c->points[n - 1][0];
    }
}

int fit_cubic_pcurve_hermite(const double* points, const double* tangents, const double* params,
                             int n, pcurve** out)
{
    if (n < 2)
        return -1;
    const double* p0 = points;
    const int npoles = n + 2;
    std::vector<double> poles(4 * npoles, 1.0);
    auto set_pole = [&](int i, const double* q) {
        for (int k = 0; k < 3; k++)
            poles[4 * i + k] = q[k] - p0[k];
    };
    const double* pn = points + 3 * (n - 1);
    const double* tn = tangents + 3 * (n - 1);
    const double h_first = params[1] - params[0], h_last = params[n - 1] - params[n - 2];
    double q[3];
    set_pole(0, p0);
    for (int k = 0; k < 3; k++) q[k] = p0[k] + tangents[k] * h_first / 3.0;
    set_pole(1, q);
    for (int j = 0; j + 2 < n; j++) {
        // The pole of interior point j + 1 continues both neighbouring Hermite segments
        // through the point, each extension scaled by how far the point lies from its
        // inner Bezier pole.
        const double *pa = points + 3 * j, *pb = pa + 3, *pc = pb + 3;
        const double *ta = tangents + 3 * j, *tb = ta + 3, *tc = tb + 3;
        const double h1 = params[j + 1] - params[j], h2 = params[j + 2] - params[j + 1];
        double A[3], B[3], C[3], D[3];
        for (int k = 0; k < 3; k++) {
            A[k] = pa[k] + ta[k] * h1 / 3.0;
            B[k] = pb[k] - tb[k] * h1 / 3.0;
            C[k] = pb[k] + tb[k] * h2 / 3.0;
            D[k] = pc[k] - tc[k] * h2 / 3.0;
        }
        const double pb_b = sq_dist3(pb, B), b_a = sq_dist3(B, A);
        const double pb_c = sq_dist3(pb, C), d_c = sq_dist3(D, C);
        const double s1 = b_a > .1 * pb_b ? std::sqrt(pb_b / b_a) : 3.0;
        const double s2 = d_c > .1 * pb_c ? std::sqrt(pb_c / d_c) : 3.0;
        for (int k = 0; k < 3; k++)
            q[k] = (B[k] + s1 * (B[k] - A[k]) + C[k] + s2 * (C[k] - D[k])) / 2.0;
        set_pole(j + 2, q);
    }
    for (int k = 0; k < 3; k++) q[k] = pn[k] - tn[k] * h_last / 3.0;
    set_pole(n, q);
    set_pole(n + 1, pn);

    const double span = params[n - 1] - params[0];
    std::vector<double> knots;
    knots.reserve(n + 4);
    knots.insert(knots.end(), 3, 0.0);
    for (int i = 1; i < n - 1; i++)
        knots.push_back(params[i] - params[0]);
    knots.insert(knots.end(), 3, span);
    const double extents[2] = {0.0, span};
    pcurve* c = create_pcurve(PCURVE_NURBS, 3, npoles, poles.data(), knots.data(), p0, 0, extents,
                              0, 0, 0, 0, 0);
    if (!c)
        return -1;
    *out = c;
    return 0;
}
