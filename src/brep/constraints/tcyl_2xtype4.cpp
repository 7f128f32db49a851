// Arc cylinder blending two tabulated-cylinder neighbours of parallel direction (each an arc
// cylinder or a flat strip): in the plane of T's circle, the centre of a circle of T's radius
// touching both neighbours' cross-sections; T's direction becomes theirs and the edges are laid
// onto the two lines of contact.
#include "brep/constraints/tcyl_solver.h"

#include "brep/constraints/solver_records.h"
#include "brep/fitting/repair_trace.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <vector>

namespace {

// A neighbour's cross-section in T's circle plane: a circle (centre c, radius r) or a line
// (point p, unit direction l, unit in-plane normal w), with the side s of T's centre.
struct cross_section {
    bool arc = false;
    double c[3] = {0, 0, 0}, r = 0;
    double p[3] = {0, 0, 0}, l[3] = {0, 0, 0}, w[3] = {0, 0, 0};
    // For an arc, s is 1 when the two circles touch from outside and -1 when one is inside the
    // other; for a line it tells on which side of the line, along w or against it, T's centre
    // lies. t24_contact sets it together with touches and contact.
    double s = 1;
    bool touches = false;
    double contact[3] = {0, 0, 0};
};

void t24_into_plane(const double* o, const double* d, const double* p, double* out)
{
    const double h = diff_dot3(p, o, d);
    for (int k = 0; k < 3; k++) out[k] = p[k] - h * d[k];
}

// Side, touch test and contact point of the section seen from centre c of radius r.
void t24_contact(cross_section& x, const double* c, double r, double fine_tol)
{
    if (x.arc) {
        const double d = dist3(c, x.c);
        // A distance above both radii means contact from outside, at r + x.r; otherwise the
        // circles touch from inside, at the difference of the radii. With x.r = 10, r = 2 and d =
        // 8, s is -1 and |-2 + 10| = 8, so they touch.
        x.s = d > x.r && d > r ? 1 : -1;
        x.touches = std::fabs(d - std::fabs(x.s * r + x.r)) <= fine_tol;
        double n[3];
        subtract_points(x.c, c, n);
        if (normalise_vector(n) != 0) n[0] = n[1] = n[2] = 0;
        // n points to the neighbour's centre. A smaller circle touching from inside meets the
        // larger one on the far side, hence the minus sign: in the case of radii 10 and 2 the
        // contact is 2 from c and 10 from the neighbour's centre.
        const double sign = x.s > 0 || r > x.r ? 1 : -1;
        for (int k = 0; k < 3; k++) x.contact[k] = c[k] + sign * r * n[k];
    } else {
        const double a = diff_dot3(c, x.p, x.w);
        x.s = a > 0 ? 1 : -1;
        x.touches = std::fabs(a * x.s - r) <= fine_tol;
        // This is the foot of the perpendicular from c, so it lies on the line even when the
        // circle does not touch it.
        for (int k = 0; k < 3; k++) x.contact[k] = c[k] - a * x.w[k];
    }
}

// Points of the plane (origin o, unit axes ex, ey) as 2-D coordinates and back.
void t24_to2(const double* o, const double* ex, const double* ey, const double* p, double* q)
{
    // The origin o maps to (0, 0), so with o at T's centre a candidate's length in these
    // coordinates is the distance the centre would move.
    q[0] = diff_dot3(p, o, ex);
    q[1] = diff_dot3(p, o, ey);
}

void t24_to3(const double* o, const double* ex, const double* ey, const double* q, double* p)
{
    for (int k = 0; k < 3; k++) p[k] = o[k] + q[0] * ex[k] + q[1] * ey[k];
}

// Crossings of the 2-D circle (c, r) with the circle (e, s) or the line (e + t dir): up to two
// into out; the count.
int t24_circle_circle(const double* c, double r, const double* e, double s, double out[2][2])
{
    const double dx = e[0] - c[0], dy = e[1] - c[1], d = std::hypot(dx, dy);
    if (d < 1e-14 || d > r + s || d < std::fabs(r - s)) return 0;
    // a is the distance from c to the common chord and h is half the chord. For radii 5 and 5 with
    // centres (0, 0) and (6, 0), a = 3 and h = 4, giving (3, 4) and (3, -4). Tangent circles give
    // the same point twice.
    const double a = (r * r - s * s + d * d) / (2 * d), h2 = r * r - a * a, h = h2 > 0 ? std::sqrt(h2) : 0;
    const double mx = c[0] + a * dx / d, my = c[1] + a * dy / d;
    out[0][0] = mx - h * dy / d;
    out[0][1] = my + h * dx / d;
    out[1][0] = mx + h * dy / d;
    out[1][1] = my - h * dx / d;
    return 2;
}

int t24_circle_line(const double* c, double r, const double* e, const double* dir, double out[2][2])
{
    const double fx = e[0] - c[0], fy = e[1] - c[1];
    // These are the terms of t² + 2bt + cc = 0, which needs dir to be a unit vector. For c = (0,
    // 0), r = 5 and the line through (0, 3) along x, b = 0 and cc = -16, so t is -4 and 4 and the
    // points are (-4, 3) and (4, 3).
    const double b = fx * dir[0] + fy * dir[1], cc = fx * fx + fy * fy - r * r, disc = b * b - cc;
    if (disc < 0) return 0;
    const double root = std::sqrt(disc);
    for (int k = 0; k < 2; k++) {
        const double t = -b + (k == 0 ? -root : root);
        out[k][0] = e[0] + t * dir[0];
        out[k][1] = e[1] + t * dir[1];
    }
    return 2;
}

} // namespace

// Solves for the centre in local copies and starts writing T at place_conic_frame, so a -1 from
// the checks before it leaves T unchanged. list holds two indices into this row's constraints. A
// later -1 can mean that T was changed but an edge was not refitted.
int fix_tcyl_2xtype4(gco_data* gco, int row, face_constraint_set* sets, int tc, const int* list, face_data* faces,
                     edge_data* edges, vertex_data* vertices, double fine_tol, double fix_tol)
{
    tcylinder* t = gco[tc].header && gco[tc].header->type == GCO_TCYLINDER ? (tcylinder*)gco[tc].data : nullptr;
    if (!t || !t->generator || t->generator->curve_type != GCO_CONIC || !t->generator->curve) {
        if (fix_solid_trace) print_debug_msg("2xtype4 other than tcyl conic required\n");
        return -1;
    }
    conic* arc = (conic*)t->generator->curve;
    if (arc->form != 'a') {
        if (fix_solid_trace) print_debug_msg("2xtype4 other than tcyl conic arc required\n");
        return -1;
    }
    int ids[2];
    const tcylinder* nb[2];
    for (int k = 0; k < 2; k++) {
        ids[k] = sets[row].constraints[list[k]].surf_gco_id;
        const int id = ids[k];
        if (id < 0 || !gco[id].header || !gco[id].data || gco[id].header->type != GCO_TCYLINDER) return -1;
        nb[k] = (const tcylinder*)gco[id].data;
        if (!nb[k]->generator || !nb[k]->generator->curve) return -1;
    }
    double dt[3], s0 = 0, s1 = 0;
    if (get_tcylinder_direction(t, dt, &s0, &s1) != 0) return -1;
    if (fix_solid_trace)
        print_debug_msg("tcyl 2xtype4 original vec %-.8f %-.8f %-.8f, %-.8f %-.8f\n", dt[0], dt[1], dt[2], t->low_bound,
                        t->high_bound);
    for (int k = 0; k < 2; k++) {
        const int gt = nb[k]->generator->curve_type;
        if (gt == GCO_CONIC && ((const conic*)nb[k]->generator->curve)->form != 'a') {
            if (fix_solid_trace) print_debug_msg("2xtype4 adjacent tcyl %d generator conic not supported\n", ids[k]);
            return -1;
        }
        if (gt != GCO_CONIC && gt != GCO_STRING) {
            if (fix_solid_trace) print_debug_msg("2xtype4 adjacent tcyl %d generator not supported\n", ids[k]);
            return -1;
        }
    }
    double dn[2][3];
    for (int k = 0; k < 2; k++) {
        double a = 0, b = 0;
        if (get_tcylinder_direction(nb[k], dn[k], &a, &b) != 0) return -1;
    }
    // A mismatch is traced but does not stop the step; the first neighbour's direction is used
    // from here on.
    if (std::fabs(std::fabs(dot3(dn[0], dn[1])) - 1) > 1e-6 && fix_solid_trace) {
        print_debug_msg("2xtype4 adjacent tcyl %d %d vectors don't match\n", ids[0], ids[1]);
        print_debug_msg("%.8f %.8f %.8f  vs %.8f %.8f %.8f\n", dn[0][0], dn[0][1], dn[0][2], dn[1][0], dn[1][1], dn[1][2]);
    }
    double c[3], x[3], y[3], z[3], d[3];
    conic_model_frame(arc, c, x, y, z);
    if (fix_solid_trace)
        print_debug_msg("tcyl 2xtype4 orig conic %-.8f %-.8f %-.8f, %-.8f %-.8f %-8.f\n", c[0], c[1], c[2], z[0], z[1], z[2]);
    const double cd = dot3(dt, dn[0]);
    // The limit of 1e-4 on the cosine allows about 0.8 degrees between the directions, in either
    // sense.
    if (std::fabs(std::fabs(cd) - 1) > 1e-4) {
        if (fix_solid_trace) print_debug_msg("2xtype4 tcyl vector mismatch required\n");
        return -1;
    }
    for (int k = 0; k < 3; k++) d[k] = cd > 0 ? dn[0][k] : -dn[0][k];
    const double e = dot3(d, z);
    if (std::fabs(std::fabs(e) - 1) > 1e-4) {
        if (fix_solid_trace) print_debug_msg("2xtype4 conic orient mismatch required\n");
        return -1;
    }
    // d and z take the neighbour's direction but keep the senses that T and its conic had.
    // Rebuilding y and then x from the new z makes the circle's plane perpendicular to d.
    for (int k = 0; k < 3; k++) z[k] = e > 0 ? d[k] : -d[k];
    if (unit_cross_product(z, x, y, 1e-4) != 0 || unit_cross_product(y, z, x, 1e-4) != 0) {
        if (fix_solid_trace) print_debug_msg("2xtype4 conic vector processing error\n");
        return -1;
    }
    double r = arc->hmajor;
    cross_section xs[2];
    for (int k = 0; k < 2; k++) {
        if (nb[k]->generator->curve_type == GCO_CONIC) {
            const conic* nc = (const conic*)nb[k]->generator->curve;
            double cc[3], cx[3], cy[3], cz[3];
            conic_model_frame(nc, cc, cx, cy, cz);
            xs[k].arc = true;
            xs[k].r = nc->hmajor;
            t24_into_plane(c, d, cc, xs[k].c);
        } else {
            double pts[6], l[3];
            if (get_string_line((const string*)nb[k]->generator->curve, pts, l) != 0) return -1;
            t24_into_plane(c, d, pts, xs[k].p);
            // w is d × l, and the second product replaces l by its part perpendicular to d: with d
            // = (0, 0, 1), a string along (1, 0, 0.1) gives w = (0, 1, 0) and l = (1, 0, 0). A
            // string parallel to d has no section line and fails.
            if (unit_cross_product(d, l, xs[k].w, 1e-4) != 0 || unit_cross_product(xs[k].w, d, xs[k].l, 1e-4) != 0) {
                if (fix_solid_trace) print_debug_msg("2xtype4 string vector processing error\n");
                return -1;
            }
        }
        t24_contact(xs[k], c, r, fine_tol);
    }
    // When both neighbours already touch, T's conic and direction stay as they are and the contact
    // points computed above go straight to the edges.
    if (!(xs[0].touches && xs[1].touches)) {
        double nc[3];
        copy3(c, nc);
        double nr = r;
        bool found = false;
        if (!xs[0].arc && !xs[1].arc) {
            if (std::fabs(std::fabs(dot3(xs[0].w, xs[1].w)) - 1) >= .001) {
                double p0[3], p1[3], t1 = 0, t2 = 0;
                for (int k = 0; k < 3; k++) {
                    // Shifted by r towards T's centre, the two lines cross at a point r from both.
                    // For the lines x = 0 and y = 0, r = 2 and a centre at (2.01, 1.98), the
                    // crossing is (2, 2).
                    p0[k] = xs[0].p[k] + xs[0].s * r * xs[0].w[k];
                    p1[k] = xs[1].p[k] + xs[1].s * r * xs[1].w[k];
                }
                found = intersect_3d_lines_point_dir(p0, xs[0].l, p1, xs[1].l, &t1, &t2, nc) == 1;
            } else {
                // Facing parallel lines: the centre on their middle line, the radius half their
                // distance (left open by the steps; the arc then touches both).
                const double a0 = diff_dot3(c, xs[0].p, xs[0].w) * xs[0].s;
                const double a1 = diff_dot3(c, xs[1].p, xs[1].w) * xs[1].s;
                const bool facing = dot3(xs[0].w, xs[1].w) * xs[0].s * xs[1].s < 0;
                if (facing) {
                    // Distances of 3.02 and 2.98 give j = 0.02 and a radius of 3: the centre moves
                    // 0.02 towards the first line, which evens them out.
                    const double j = (a0 - a1) / 2;
                    for (int k = 0; k < 3; k++) nc[k] = c[k] - xs[0].s * j * xs[0].w[k];
                    nr = (a0 + a1) / 2;
                    found = std::fabs(nr - r) <= fix_tol || std::fabs(j) <= fix_tol;
                }
            }
        } else {
            // Offsets: an arc neighbour's circle grown or shrunk by r, a flat neighbour's line
            // moved by r towards the centre; the crossing nearest the centre.
            double ex[3], ey[3];
            copy3(x, ex);
            copy3(y, ey);
            double cand[2][2];
            int count = 0;
            const cross_section* a = xs[0].arc ? &xs[0] : &xs[1];
            const cross_section* b = xs[0].arc ? &xs[1] : &xs[0];
            double ac[2];
            t24_to2(c, ex, ey, a->c, ac);
            // T's centre must be the sum of the radii from the neighbour's centre when touching
            // from outside, their difference when inside: for 10 and 2 that is 12 or 8.
            const double ar = a->s > 0 ? a->r + r : std::fabs(r - a->r);
            if (b->arc) {
                double bc[2];
                t24_to2(c, ex, ey, b->c, bc);
                const double br = b->s > 0 ? b->r + r : std::fabs(r - b->r);
                count = t24_circle_circle(ac, ar, bc, br, cand);
            } else {
                double bp[3], b2[2], bl[2];
                for (int k = 0; k < 3; k++) bp[k] = b->p[k] + b->s * r * b->w[k];
                t24_to2(c, ex, ey, bp, b2);
                bl[0] = dot3(b->l, ex);
                bl[1] = dot3(b->l, ey);
                count = t24_circle_line(ac, ar, b2, bl, cand);
            }
            double best = 1e300;
            for (int k = 0; k < count; k++) {
                const double dd = std::hypot(cand[k][0], cand[k][1]);
                if (dd < best) {
                    best = dd;
                    t24_to3(c, ex, ey, cand[k], nc);
                    found = true;
                }
            }
        }
        // A centre farther away than fix_tol is rejected, and c and r keep their values. After a
        // move the contacts must be computed again, because the edges are laid through them.
        if (found && dist3(nc, c) <= fix_tol) {
            copy3(nc, c);
            r = nr;
            for (int k = 0; k < 2; k++) t24_contact(xs[k], c, r, fine_tol);
        } else if (fix_solid_trace) {
            print_debug_msg("tcyl %d 2xtype4 centre fix too large\n", tc);
        }
        // This runs even when the centre fix was rejected, so T still takes the direction d and
        // the rebuilt axes. s0 and s1 go back as they were read from T.
        if (place_conic_frame(arc, c, x, y) != 0) return -1;
        arc->hmajor = r;
        if (set_tcylinder_direction(t, d, s0, s1) != 0) return -1;
        if (fix_solid_trace) {
            print_debug_msg("tcyl 2xtype4 reset vec %-.8f %-.8f %-.8f, %-.8f %-.8f\n", d[0], d[1], d[2], t->low_bound,
                            t->high_bound);
            print_debug_msg("tcyl 2xtype4 reset conic %-.8f %-.8f %-.8f, %-.8f %-.8f %-8.f\n", c[0], c[1], c[2], z[0], z[1],
                            z[2]);
        }
    }
    int result = 0;
    // An edge shared with neighbour k is laid on the line through that contact point along d. A
    // failed edge is reported and the remaining ones are still tried.
    for (int k = 0; k < 2; k++) {
        const std::vector<int> edges_k = shared_constraint_edges(faces[row], edges, tc, ids[k]);
        for (int ei : edges_k)
            if (fix_tcyl_2x_curve(gco, ei, xs[k].contact, d, edges, vertices, "type4") != 0) {
                print_error_msg("Error in refix of tcyl 2xtype4 edge %d\n", edges[ei].edge_id);
                result = -1;
            }
        // Finding no shared edge is an error too. With no such edge to name, the message gives the
        // last edge of the face, or -1 when there is none.
        if (edges_k.empty()) {
            const face_data& fd = faces[row];
            const int last = fd.nedges > 0 && fd.edge_index && fd.edge_index[fd.nedges - 1] >= 0
                                 ? edges[fd.edge_index[fd.nedges - 1]].edge_id
                                 : -1;
            print_error_msg("Error in location of tcyl 2xtype4 constraint edge %d\n", last);
            result = -1;
        }
    }
    return result;
}
