// Direction clustering, perpendicular squaring and plane offset unification over the surface
// definitions of a solid, and the axis / generator squaring of single swept surfaces.
#include "brep/repair/direction_regularisation.h"

#include "brep/constraints/solver_records.h"
#include "brep/fitting/constraint_records.h"
#include "brep/validate/repair_entities.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// A component below this magnitude counts as zero.
const double REG_ZERO = 1e-10;

// Only REG_PLANE_NORMAL is tested below: a plane entry carries an offset that has to follow its
// normal, while the other two kinds take part as bare directions.
enum { REG_PLANE_NORMAL = 1, REG_AXIS_DIRECTION = 2, REG_DIRECTION_ENTRY = 3 };

// One direction taking part in the clustering. The pointers lead into the caller's definitions, so
// those arrays must stay in place while the list lives. The work happens on dir, and stored is
// overwritten only in the write-back pass.
struct reg_direction {
    double* stored;    // the direction in its definition
    double* offset;    // plane entries: their offset d
    const double* point;  // plane entries: their point
    int kind;
    double dir[3];
    int cluster;       // -1 unassigned, representative: member count, member: -(100 + rep)
    // +1 or -1: the entry's final direction is sign times its representative's, so opposite
    // normals can share a cluster and still keep their own sense.
    int sign;
    // Set once a representative has had its turn in the perpendicular pass; it is then not picked
    // as the partner of a later one.
    int processed;
    // Set when a plane's offset has been unified, so that no second group takes it in.
    int settled;
};

// For a unit vector 2 means that it lies along a coordinate axis; 3 means a null vector.
int reg_zero_components(const double* v)
{
    int n = 0;
    for (int k = 0; k < 3; k++)
        if (std::fabs(v[k]) < REG_ZERO) n++;
    return n;
}

// Exactly two, so that a null vector does not pass for an axis.
bool reg_on_axis(const double* v)
{
    return reg_zero_components(v) == 2;
}

// Needs a vector that passed reg_on_axis: (1e-12, -0.9999999, 0) becomes (0, -1, 0), but a vector
// with two large components would come out longer than a unit vector.
void reg_snap_to_axis(double* v)
{
    for (int k = 0; k < 3; k++) v[k] = std::fabs(v[k]) < REG_ZERO ? 0.0 : (v[k] > 0 ? 1.0 : -1.0);
}

// A null vector is left as it is instead of being divided by zero.
void reg_normalise(double* v)
{
    double l = std::sqrt(dot3(v, v));
    if (l > 0)
        for (int k = 0; k < 3; k++) v[k] /= l;
}

// Undoes the -(100 + rep) coding: -103 gives entry 3. The 100 keeps a member of representative 0
// or 1 clear of the -1 that means unassigned.
int reg_representative(const reg_direction& d, int self)
{
    return d.cluster < -1 ? -(d.cluster + 100) : self;
}

// r = (a x b) x c with each product a unit cross product; r is left as the calls leave it.
void reg_double_cross(const double* a, const double* b, const double* c, double* r, double t)
{
    double first[3] = {0, 0, 0};
    unit_cross_product(a, b, first, t);
    // The result is built in a copy, so r may be the same array as a, b or c; the perpendicular
    // pass passes one direction both as b and as r.
    double out[3] = {r[0], r[1], r[2]};
    unit_cross_product(first, c, out, t);
    copy3(out, r);
}

// Lets entries after i join its cluster. c is the running direction of the cluster and moves as
// members join, so later entries are compared with the moved direction.
void reg_cluster_sweep(std::vector<reg_direction>& w, int i, double* c, double p)
{
    const int n = (int)w.size();
    for (int j = i + 1; j < n; j++) {
        // For unit vectors 1 - D is about half the squared angle, so p = 10 t^2 admits angles up
        // to about 4.5 t: t = 1e-3 gives p = 1e-5 and an angle near 4.5e-3.
        double D = dot3(c, w[j].dir);
        int sign;
        if (std::fabs(D - 1) < p) sign = 1;
        else if (std::fabs(D + 1) < p) sign = -1;
        else continue;
        int count = w[i].cluster;
        if (reg_zero_components(c) >= 2) {
            // c already lies on an axis: the member joins as it is.
        } else if (reg_on_axis(w[j].dir)) {
            // A member on an axis outranks the average: c takes the exact axis, and from then on
            // the branch above keeps it there.
            reg_snap_to_axis(w[j].dir);
            // The sign keeps c in its own sense: a member (0, 0, -1) joining with sign -1 gives c
            // = (0, 0, 1).
            for (int k = 0; k < 3; k++) c[k] = sign * w[j].dir[k];
        } else {
            // Mean weighted by the count so far, with opposite members flipped first: at count 2
            // the old c weighs 2/3 and the new member 1/3. The mean of unit vectors is shorter
            // than 1, hence the normalising.
            for (int k = 0; k < 3; k++) c[k] = (count * c[k] + sign * w[j].dir[k]) / (count + 1);
            reg_normalise(c);
        }
        w[i].cluster = count + 1;
        w[j].cluster = -(100 + i);
        w[j].sign = sign;
    }
}

}  // namespace

// Four passes over one list: cluster the parallel directions, square the representatives, write
// the directions back, then unify the plane offsets. The order matters, because the offsets are
// only comparable once the normals of a cluster are exactly parallel.
int regularise_surface_definitions(surface_definition* defs, int count, double t, double e)
{
    if (!defs || count <= 0) return 0;
    // The list order decides who leads: a representative is an earlier entry than its members, so
    // the first records and, within a record, the planes steer the rest.
    std::vector<reg_direction> w;
    for (int r = 0; r < count; r++) {
        surface_definition& d = defs[r];
        // Seven doubles per plane: normal, offset d, point.
        for (int k = 0; k < d.nplanes && d.planes; k++)
            w.push_back({d.planes + 7 * k, d.planes + 7 * k + 3, d.planes + 7 * k + 4, REG_PLANE_NORMAL,
                         {0, 0, 0}, -1, 1, 0, 0});
        for (int k = 0; k < d.nlines && d.lines; k++)
            w.push_back({d.lines + 6 * k + 3, nullptr, nullptr, REG_AXIS_DIRECTION, {0, 0, 0}, -1, 1, 0, 0});
        for (int k = 0; k < d.ndirections && d.directions; k++)
            w.push_back({d.directions + 3 * k, nullptr, nullptr, REG_DIRECTION_ENTRY, {0, 0, 0}, -1, 1, 0, 0});
    }
    const int n = (int)w.size();
    for (auto& x : w) copy3(x.stored, x.dir);

    // Parallel clusters: two sweeps per representative.
    const double p = 10 * t * t;
    for (int i = 0; i < n; i++) {
        // Entries that joined an earlier cluster do not start one of their own.
        if (w[i].cluster != -1) continue;
        w[i].cluster = 1;
        w[i].sign = 1;
        double c[3];
        copy3(w[i].dir, c);
        // Snapped before the sweeps, so that a cluster starting on an axis is not averaged away
        // from it.
        if (reg_on_axis(c)) reg_snap_to_axis(c);
        reg_cluster_sweep(w, i, c, p);
        // The first sweep may have moved c, so the second can take in entries that were just
        // outside the limit before.
        reg_cluster_sweep(w, i, c, p);
        for (int k = 0; k < 3; k++)
            if (std::fabs(c[k]) < e) c[k] = 0;
        // Zeroing components changes the length, so the direction is made a unit vector again.
        reg_normalise(c);
        copy3(c, w[i].dir);
    }

    // Perpendicular pairs of representatives: the one off an axis loses its component along
    // the other.
    for (int i = 0; i < n; i++) {
        // Members have a negative cluster value; they follow their representative in the
        // write-back and need no squaring.
        if (w[i].cluster <= 0) continue;
        w[i].processed = 1;
        // The partners are collected before anything turns, because the loop below may change
        // w[i].dir itself.
        std::vector<int> list;
        for (int j = i + 1; j < n; j++)
            if (w[j].cluster > 0 && !w[j].processed && std::fabs(dot3(w[i].dir, w[j].dir)) < t) list.push_back(j);
        for (int j : list) {
            if (w[j].processed) continue;
            w[j].processed = 1;
            // A direction on an axis stays fixed and the other one turns. When both lie on axes
            // neither is touched.
            if (reg_on_axis(w[j].dir)) {
                if (!reg_on_axis(w[i].dir)) reg_double_cross(w[j].dir, w[i].dir, w[j].dir, w[i].dir, t);
            } else {
                // (a x b) x a is b without its part along a: with a = (0, 0, 1) and b = (0.6, 0.8,
                // 1e-5) the first product is (-0.8, 0.6, 0) and the result (0.6, 0.8, 0).
                reg_double_cross(w[i].dir, w[j].dir, w[i].dir, w[j].dir, t);
            }
        }
    }

    // Write back: every entry takes its representative's direction times its sign.
    for (int i = 0; i < n; i++) {
        const reg_direction& rep = w[reg_representative(w[i], i)];
        for (int k = 0; k < 3; k++) w[i].stored[k] = w[i].sign * rep.dir[k];
        // From n . x + d = 0: the turned plane still passes through its stored point. It must
        // follow the line above, as it reads the new normal.
        if (w[i].kind == REG_PLANE_NORMAL) *w[i].offset = -dot3(w[i].stored, w[i].point);
    }

    // Plane offsets: planes of one cluster within t of each other share one offset.
    const double F = t * .1;
    for (int i = 0; i < n; i++) {
        if (w[i].kind != REG_PLANE_NORMAL || w[i].settled) continue;
        const int rep = reg_representative(w[i], i);
        // The sign expresses the offset along the representative: the plane z = 5 has d = -5 with
        // normal +z and d = 5 with normal -z, and both give E = -5.
        double E = w[i].sign * *w[i].offset;
        // Truncates to .01 after a push of F away from zero, so that a value just short of a
        // multiple reaches it: with t = 1e-3, 2.4999999 becomes 2.5, while 2.497 becomes 2.49.
        const double G = std::trunc((E < 0 ? E - F : E + F) * 100.0) / 100.0;
        // H records that at least one plane of the group already sits on the round value G.
        int H = std::fabs(E - G) < e ? 1 : 0;
        std::vector<int> collected;
        for (int j = i + 1; j < n; j++) {
            if (w[j].kind != REG_PLANE_NORMAL || w[j].settled || reg_representative(w[j], j) != rep) continue;
            const double dj = w[j].sign * *w[j].offset;
            if (std::fabs(dj - E) >= t) continue;
            collected.push_back(j);
            const int k = (int)collected.size();
            // E already stands for k planes here, the starting one included: the first partner
            // gives (E + dj) / 2, the second (2 E + dj) / 3.
            E = (E * k + dj) / (k + 1);
            if (std::fabs(dj - G) < e) H = 1;
        }
        // A plane without a partner keeps its offset and is not rounded.
        if (collected.empty()) continue;
        // Rounding needs both a plane on the round value and a mean within F of it; otherwise the
        // mean stands.
        if (H && std::fabs(E - G) < F) E = G;
        *w[i].offset = E / w[i].sign;
        w[i].settled = 1;
        for (int j : collected) {
            *w[j].offset = E / w[j].sign;
            w[j].settled = 1;
        }
    }
    return 0;
}

namespace {

void reg_zero_small(double* v, double limit)
{
    for (int k = 0; k < 3; k++)
        if (std::fabs(v[k]) < limit) v[k] = 0;
}

// The points of a string or pcurve generator as model points, and their write-back.
struct reg_generator_points {
    std::vector<double> xyz;
    std::vector<int> section_start;  // per point: 1 where a string section starts
};

// Squares a string or pcurve generator with the axis A-B. 0, or -1 when the in-plane
// direction cannot be formed.
int reg_square_point_generator(generator* g, double* A, double* B, double T, double s)
{
    // The points are changed in this model space copy and written back at the very end, so each
    // early return leaves the generator as it was.
    reg_generator_points pts;
    string* str = g->curve_type == GCO_STRING ? (string*)g->curve : nullptr;
    pcurve* pc = g->curve_type == GCO_PCURVE ? (pcurve*)g->curve : nullptr;
    if (str) {
        for (int q = 0; q < str->nsections; q++)
            for (int k = 0; k < str->sections[q].npoints; k++) {
                for (int a = 0; a < 3; a++) pts.xyz.push_back(str->sections[q].points[k][a]);
                pts.section_start.push_back(k == 0 ? 1 : 0);
            }
    } else if (pc) {
        for (int k = 0; k < pc->npoints; k++) {
            // Pcurve points are stored relative to the origin, which the write-back subtracts
            // again.
            for (int a = 0; a < 3; a++) pts.xyz.push_back(pc->points[k][a] + pc->origin[a]);
            pts.section_start.push_back(k == 0 ? 1 : 0);
        }
    } else {
        return 0;
    }
    const int np = (int)pts.section_start.size();
    if (np == 0) return 0;
    double m[3];
    subtract_points(B, A, m);
    int far = -1;
    double largest = -1;
    for (int k = 0; k < np; k++) {
        double* P = &pts.xyz[3 * k];
        double d[3];
        subtract_points(P, A, d);
        const double dm = dot3(d, m);
        double r[3] = {d[0] - m[0] * dm, d[1] - m[1] * dm, d[2] - m[2] * dm};
        const double r2 = dot3(r, r);
        if (r2 > largest) {
            largest = r2;
            far = k;
        }
    }
    if (far < 0 || !(largest > T)) return 0;
    // Done before the plane is formed, so that its normal can get exact zeros: with A = (0, 0, 0),
    // B = (0, 0, 10) and a far point (5, 1e-6, 3), y becomes 0 and the normal lies exactly along
    // y.
    double* Fp = &pts.xyz[3 * far];
    for (int a = 0; a < 3; a++) {
        if (std::fabs(Fp[a] - A[a]) < s) Fp[a] = A[a];
        else if (std::fabs(Fp[a] - B[a]) < s) Fp[a] = B[a];
    }
    // n is the normal of the plane through the axis and the far point; q lies in that plane,
    // perpendicular to the axis and towards the far point.
    double fa[3], n[3], q[3];
    subtract_points(Fp, A, fa);
    if (unit_cross_product(m, fa, n, T) != 0) return 0;
    if (unit_cross_product(n, m, q, T) != 0) return -1;
    // One point further than s from the plane means the generator is not planar with the axis, and
    // nothing is changed.
    for (int k = 0; k < np; k++) {
        double d[3];
        subtract_points(&pts.xyz[3 * k], A, d);
        if (std::fabs(dot3(d, n)) > s) return 0;
    }
    double h_prev = 0;
    for (int k = 0; k < np; k++) {
        double* P = &pts.xyz[3 * k];
        double d[3];
        subtract_points(P, A, d);
        const double hn = dot3(d, n);
        for (int a = 0; a < 3; a++) P[a] -= n[a] * hn;
        // Measured again because P has just moved onto the plane; h is its in-plane distance from
        // the axis.
        subtract_points(P, A, d);
        const double h = dot3(d, q);
        // A point within s of the axis is put onto it.
        if (std::fabs(h) < s)
            for (int a = 0; a < 3; a++) P[a] -= q[a] * h;
        // The first point of a string section has no predecessor in its section, so it is not
        // levelled; for a pcurve levelling starts at the third point.
        const bool later = str ? !pts.section_start[k] : k >= 2;
        // Takes over the distance measured for the previous point, 5.000002 after 5 becoming 5, so
        // that the leg runs parallel to the axis.
        if (later && std::fabs(h - h_prev) < s)
            for (int a = 0; a < 3; a++) P[a] -= (h - h_prev) * q[a];
        h_prev = h;
    }
    // k runs on across the sections, in the order in which the points were gathered.
    int k = 0;
    if (str) {
        for (int sct = 0; sct < str->nsections; sct++)
            for (int i = 0; i < str->sections[sct].npoints; i++, k++)
                for (int a = 0; a < 3; a++) str->sections[sct].points[i][a] = pts.xyz[3 * k + a];
    } else {
        for (; k < np; k++)
            for (int a = 0; a < 3; a++) pc->points[k][a] = pts.xyz[3 * k + a] - pc->origin[a];
    }
    return 0;
}

}  // namespace

int regularise_srevolution(gco_block* block, int surf_id, double T, double t)
{
    srevolution* sr = (srevolution*)repair_record(block, surf_id, GCO_SREVOLUTION);
    if (!sr || !sr->axis || sr->axis->nsections < 1 || sr->axis->sections[0].npoints < 2) return 0;
    const double s = t * .1;
    // A and B point into the axis record, so the axis is tidied in place, even when there turns
    // out to be no generator.
    double* A = sr->axis->sections[0].points[0];
    double* B = sr->axis->sections[0].points[sr->axis->sections[0].npoints - 1];
    reg_zero_small(A, s);
    reg_zero_small(B, s);
    // B takes over A's coordinate, so an axis from x = 5 to x = 5.000001 gets the same x at both
    // ends.
    for (int a = 0; a < 3; a++)
        if (std::fabs(B[a] - A[a]) < s) B[a] = A[a];
    generator* g = sr->generator;
    if (!g || !g->curve) return 0;
    if (g->curve_type == GCO_CONIC) {
        conic* cn = (conic*)g->curve;
        double C[3], x[3], y[3], n[3];
        conic_model_frame(cn, C, x, y, n);
        if (cn->hmajor > 0) {
            // A frame component error of lim shifts a point at the major radius by about s: s =
            // 1e-5 and hmajor = 100 give 1e-7.
            const double lim = s / cn->hmajor;
            reg_zero_small(x, lim);
            reg_zero_small(y, lim);
            reg_zero_small(n, lim);
        }
        double ac[3], bc[3];
        subtract_points(A, C, ac);
        subtract_points(B, C, bc);
        // Signed distances of the two axis ends from the plane of the conic.
        const double a = dot3(ac, n), b = dot3(bc, n);
        if (std::fabs(a) < s && std::fabs(b) < s) {
            // Both ends lie in the plane. n2 is n without its part along the axis, and x2 is x
            // without its part along n2. A failed product leaves the conic unchanged.
            double m[3], z[3], n2[3], y2[3], x2[3];
            subtract_points(B, A, m);
            if (unit_cross_product(m, n, z, T) != 0 || unit_cross_product(z, m, n2, T) != 0 ||
                unit_cross_product(n2, x, y2, T) != 0 || unit_cross_product(y2, n2, x2, T) != 0)
                return 0;
            double ca[3];
            subtract_points(C, A, ca);
            // Shifts the centre along n2 until the plane through it contains A, and with it the
            // whole axis.
            const double off = dot3(ca, n2);
            double C2[3] = {C[0] - n2[0] * off, C[1] - n2[1] * off, C[2] - n2[2] * off};
            place_conic_frame(cn, C2, x2, y2);
        } else if (std::fabs(a) < s) {
            // Only this end is near the plane, so the end moves onto it and the conic stays.
            for (int k = 0; k < 3; k++) A[k] -= n[k] * a;
        } else if (std::fabs(b) < s) {
            for (int k = 0; k < 3; k++) B[k] -= n[k] * b;
        }
        return 0;
    }
    if (g->curve_type == GCO_STRING || g->curve_type == GCO_PCURVE) return reg_square_point_generator(g, A, B, T, s);
    return 0;
}

int regularise_tcylinder(gco_block* block, int surf_id, double T, double t)
{
    tcylinder* tc = (tcylinder*)repair_record(block, surf_id, GCO_TCYLINDER);
    if (!tc || !tc->generator || tc->generator->curve_type != GCO_CONIC || !tc->generator->curve) return 0;
    double q[3], s0, s1;
    if (get_tcylinder_direction(tc, q, &s0, &s1) != 0) return 0;
    conic* cn = (conic*)tc->generator->curve;
    double C[3], x[3], y[3], n[3];
    conic_model_frame(cn, C, x, y, n);
    double c = dot3(q, n);
    // Rounding can push the cosine just past 1, which would put a negative number under the square
    // root below.
    if (c > 1) c = 1;
    if (c < -1) c = -1;
    // The sine of the tilt times the major radius is the shift of the rim: a tilt of 1e-4 at
    // radius 50 gives 5e-3. From T upwards the tilt is taken as intended and kept.
    if (!(std::sqrt(1 - c * c) * cn->hmajor < T)) return 0;
    // Turned to the side of n, so that the conic keeps its sense of rotation.
    if (c < 0)
        for (int k = 0; k < 3; k++) q[k] = -q[k];
    double y2[3], x2[3];
    // x2 is x without its part along q, so the start of the angles moves as little as possible;
    // the centre stays.
    if (unit_cross_product(q, x, y2, t) != 0 || unit_cross_product(y2, q, x2, t) != 0) return 0;
    place_conic_frame(cn, C, x2, y2);
    return 0;
}
