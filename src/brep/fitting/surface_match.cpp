// Match tests of surface pairs and the curve comparisons under them.
#include "brep/fitting/surface_match.h"

#include "brep/fitting/psurface_rows.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/curve_projection.h"
#include "geom/eval/inversion/srevolution_inversion.h"
#include "geom/eval/inversion/tcylinder_inversion.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "brep/fitting/repair_trace.h"
#include "model/topology_records.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <algorithm>
#include <cstring>

namespace {

// Model centre and frame columns (x, y, normal) of a conic.
void conic_model_frame(const conic* c, double* centre, double* x, double* y, double* n)
{
    const double* m = &c->orient[0][0];
    const double v[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    apply_matrix_to_vector(v, m, centre, x, y, n);
}

// Each component is tested by itself, so for points the accepted distance can exceed tol: with tol
// .001 an offset of .0009 in x, y and z passes although the points are .00156 apart.
bool all_within(const double* a, const double* b, int n, double tol)
{
    for (int i = 0; i < n; i++)
        if (std::fabs(a[i] - b[i]) > tol) return false;
    return true;
}

// Gates the code that reads points[0] and points[1] of the first section as the two ends of one
// straight line.
bool is_line_string(const string* s)
{
    return s && s->nsections == 1 && s->sections && s->sections[0].npoints == 2;
}

// Foot of p on a line string (extended beyond its ends): parameter and distance.
int foot_on_line_string(const string* s, const double* p, double* foot, double* param, double* dist)
{
    double copy[3] = {p[0], p[1], p[2]};
    return invert_point_on_string(s, copy, foot, param, dist);
}

// Knot spacings k_i - k_0 of two knot vectors agree within tol.
bool knot_spacings_agree(const double* ka, const double* kb, int n, double tol)
{
    // Measuring from the first knot ignores a shift of the whole vector: 0, 1, 2 and 5, 6, 7
    // agree. compare_pcurves looks for such a shift separately.
    for (int i = 1; i < n; i++)
        if (std::fabs((ka[i] - ka[0]) - (kb[i] - kb[0])) > tol) return false;
    return true;
}

// 0 stands for a missing surface or generator. The kinds handled here are 2 for a conic, 3 for a
// string and 6 for a pcurve.
int generator_kind(const srevolution* s)
{
    return s && s->generator ? s->generator->curve_type : 0;
}

// 0 means different, and 1 means equal whatever the kind. Higher values depend on the kind: 2 from
// two strings is a shared carrier line, while 2 from two conics is a shared centre with another
// frame or other angles. Callers that test for 2 or more therefore mix these cases.
int compare_generator_curves(const generator* a, const generator* b, double tol)
{
    if (!a || !b || a->curve_type != b->curve_type || !a->curve || !b->curve) return 0;
    switch (a->curve_type) {
    case 2: return compare_conics((const conic*)a->curve, (const conic*)b->curve, tol);
    case 3: return compare_string_curves((const string*)a->curve, (const string*)b->curve, tol);
    case 6: return compare_pcurves((const pcurve*)a->curve, (const pcurve*)b->curve, tol);
    default: return 0;
    }
}

bool plane_normal(const plane* pl, double* n) { return unit_cross_product(pl->uvec, pl->vvec, n, 1e-12) == 0; }

// The boundary row of a side: pole pointers in order, count, degree and stored knots.
struct boundary_row {
    // The knot pointer is borrowed from the psurface, so a row must not outlive it. nknots is
    // count + degree - 1, the length of the stored vector.
    int count = 0, degree = 0, nknots = 0;
    const double* knots = nullptr;
    int stride_row = 0, stride_col = 0, first_row = 0, first_col = 0;
};

// Sides 1 and 2 are the first and last column and run along v; 3 and 4 are the first and last row
// and run along u. Any other number is treated as side 4, so callers must have ruled it out. With
// 4 rows, 5 columns and degree_v 3, side 2 gives count 4, first_col 4 and 6 knots.
boundary_row side_row(const psurface* s, int side)
{
    boundary_row r;
    if (side == 1 || side == 2) {
        r.count = s->nrows;
        r.degree = s->degree_v;
        r.knots = s->vknots;
        r.nknots = s->nrows + s->degree_v - 1;
        r.first_col = side == 1 ? 0 : s->ncols - 1;
        r.stride_row = 1;
    } else {
        r.count = s->ncols;
        r.degree = s->degree_u;
        r.knots = s->uknots;
        r.nknots = s->ncols + s->degree_u - 1;
        r.first_row = side == 3 ? 0 : s->nrows - 1;
        r.stride_col = 1;
    }
    return r;
}

// Poles are stored relative to the surface's origin. Adding it gives model coordinates, without
// which rows of two surfaces could not be compared.
void row_pole(const psurface* s, const boundary_row& r, int i, double* out)
{
    const double* p = s->rows[r.first_row + i * r.stride_row][r.first_col + i * r.stride_col];
    for (int k = 0; k < 3; k++) out[k] = p[k] + s->origin[k];
}

} // namespace

// 0 means different. With coinciding centres the result is 1 for the same conic and 2 when the
// frame or the angles differ; displaced centres add 2 to that, giving 3 and 4.
int compare_conics(const conic* a, const conic* b, double tol)
{
    if (!a || !b || a->form != b->form || std::fabs(a->hmajor - b->hmajor) > tol) return 0;
    // Form 'a' is described by hmajor alone, so hminor is left out of its comparison.
    if (a->form != 'a' && std::fabs(a->hminor - b->hminor) > tol) return 0;
    double ca[3], xa[3], ya[3], na[3], cb[3], xb[3], yb[3], nb[3];
    conic_model_frame(a, ca, xa, ya, na);
    conic_model_frame(b, cb, xb, yb, nb);
    const double dn = dot3(na, nb);
    if (1.0 - std::fabs(dn) > tol) return 0;
    int k = 0;
    if (!all_within(ca, cb, 3, tol)) {
        double d[3], xy[3];
        subtract_points(ca, cb, d);
        for (int i = 0; i < 3; i++) xy[i] = xa[i] + ya[i];
        if (std::fabs(dot3(d, xy)) > tol) return 0;
        k = 2;
    }
    // The normals were accepted in either sense above; 1 - dn picks out the reversed ones here.
    // Angle differences are multiplied by hmajor so that tol stays a length: 1e-5 radians at
    // hmajor 100 count as .001.
    const bool other = 1.0 - dn > tol || !all_within(xa, xb, 3, tol) || !all_within(ya, yb, 3, tol) ||
                       std::fabs(a->start_angle - b->start_angle) * a->hmajor > tol ||
                       std::fabs(a->end_angle - b->end_angle) * a->hmajor > tol;
    return k + (other ? 2 : 1);
}

// 0 means different and 1 the same points in the same order. Two-point lines can also give 2,
// lying on one carrier line, or 3, parallel. A line from (0,0,0) to (1,0,0) against the same line
// reversed gives 2, because the ends differ while the directions and the carrier agree.
int compare_string_curves(const string* a, const string* b, double tol)
{
    if (!a || !b || a->nsections != b->nsections) return 0;
    for (int s = 0; s < a->nsections; s++)
        if (a->sections[s].npoints != b->sections[s].npoints) return 0;
    // Section and point counts were matched above, so b has two points as well.
    if (is_line_string(a)) {
        const double* a0 = a->sections[0].points[0];
        const double* a1 = a->sections[0].points[1];
        const double* b0 = b->sections[0].points[0];
        const double* b1 = b->sections[0].points[1];
        if (all_within(a0, b0, 3, tol) && all_within(a1, b1, 3, tol)) return 1;
        double da[3], db[3];
        subtract_points(a1, a0, da);
        subtract_points(b1, b0, db);
        if (normalise_vector(da) != 0 || normalise_vector(db) != 0) return 0;
        if (1.0 - std::fabs(dot3(da, db)) > tol) return 0;
        double foot[3], t, d;
        // One point is enough, since the directions are already known to be parallel. b counts as
        // unbounded here, so segments that do not overlap still give 2.
        if (foot_on_line_string(b, a0, foot, &t, &d) == 0 && d < tol) return 2;
        return 3;
    }
    // Longer strings must agree point by point, so a reversed one counts as different.
    for (int s = 0; s < a->nsections; s++)
        for (int i = 0; i < a->sections[s].npoints; i++)
            if (!all_within(a->sections[s].points[i], b->sections[s].points[i], 3, tol)) return 0;
    return 1;
}

// 0 means different, 1 equal in its stored data too, and 2 the same poles, weights and knot
// spacing with other extents, a shifted knot vector or another origin. Knots starting at 0 against
// the same spacing starting at 3 give 2.
int compare_pcurves(const pcurve* a, const pcurve* b, double tol)
{
    if (!a || !b || a->degree != b->degree || a->npoints != b->npoints) return 0;
    for (int i = 0; i < a->npoints; i++) {
        // Compared in model coordinates, so curves stored about different origins can still match;
        // the origin test at the end then lowers the result to 2.
        for (int k = 0; k < 3; k++)
            if (std::fabs(a->points[i][k] + a->origin[k] - b->points[i][k] - b->origin[k]) > tol) return 0;
        if (std::fabs(a->points[i][3] - b->points[i][3]) > tol) return 0;
    }
    const int nk = a->npoints + a->degree - 1;
    const bool knotted = a->knots && b->knots;
    if (a->degree + a->npoints > 2 && knotted && !knot_spacings_agree(a->knots, b->knots, nk, tol)) return 0;
    if (std::fabs(a->extents[1] - b->extents[1]) > tol || std::fabs(a->extents[0] - b->extents[0]) > tol) return 2;
    if (knotted && std::fabs(a->knots[0] - b->knots[0]) > tol) return 2;
    if (!all_within(a->origin, b->origin, 3, tol)) return 2;
    return 1;
}

// The result is 10 for equal surfaces and 0 otherwise. Poles are compared as stored and the
// origins separately, so the same shape stored about another origin gives 0, unlike in
// compare_pcurves.
int compare_psurfaces(const psurface* a, const psurface* b, double tol)
{
    if (!a || !b || a->ncols != b->ncols || a->nrows != b->nrows || a->degree_u != b->degree_u ||
        a->degree_v != b->degree_v)
        return 0;
    const int nu = a->ncols + a->degree_u - 1, nv = a->nrows + a->degree_v - 1;
    if (a->uknots && b->uknots) {
        // Knots have to agree in value, not just in spacing, within a millionth of a's range: a
        // range of 0 to 10 allows 1e-5.
        const double ru = 1e-6 * std::fabs(a->uknots[nu - 1] - a->uknots[0]);
        for (int i = 0; i < nu; i++)
            if (std::fabs(a->uknots[i] - b->uknots[i]) > ru) return 0;
    }
    if (a->vknots && b->vknots) {
        const double rv = 1e-6 * std::fabs(a->vknots[nv - 1] - a->vknots[0]);
        for (int i = 0; i < nv; i++)
            if (std::fabs(a->vknots[i] - b->vknots[i]) > rv) return 0;
    }
    for (int r = 0; r < a->nrows; r++)
        for (int c = 0; c < a->ncols; c++)
            if (!all_within(a->rows[r][c], b->rows[r][c], 3, tol)) return 0;
    return all_within(a->origin, b->origin, 3, tol) ? 10 : 0;
}

int get_srev_cylinder_radius(const srevolution* s, double tol, double* radius)
{
    if (!s || generator_kind(s) != 3) return -1;
    double ap[6], ad[3], gp[6], gd[3];
    if (get_string_line(s->axis, ap, ad) != 0 || get_string_line((const string*)s->generator->curve, gp, gd) != 0)
        return -1;
    // The inner fabs accepts a generator running against the axis. Once the two are parallel the
    // distance is the same all along the line, so its first point is enough to measure the radius.
    // On failure radius is not written.
    if (std::fabs(std::fabs(dot3(ad, gd)) - 1.0) > tol) return -1;
    double foot[3], t, d;
    if (foot_on_line_string(s->axis, gp, foot, &t, &d) != 0) return -1;
    *radius = d;
    return 0;
}

// Returns 0 for a match and -1 otherwise, the reverse of the compare functions above, where 0
// means different.
int compare_srev_pcurve_generators(const pcurve* a, const pcurve* b, const string* axis, double tol)
{
    if (!a || !b || a->degree != b->degree || a->npoints != b->npoints) return -1;
    for (int i = 0; i < a->npoints; i++) {
        double pa[3], pb[3], fa[3], fb[3], ta, tb, da, db;
        for (int k = 0; k < 3; k++) {
            pa[k] = a->points[i][k] + a->origin[k];
            pb[k] = b->points[i][k] + b->origin[k];
        }
        // Each pole is reduced to its parameter along the axis and its distance from it, so
        // generators drawn at different angles about the axis still match. Poles (5,0,2) and
        // (0,5,2) about the z axis have the same foot and both lie at distance 5.
        if (foot_on_line_string(axis, pa, fa, &ta, &da) != 0 || foot_on_line_string(axis, pb, fb, &tb, &db) != 0)
            return -1;
        if (std::fabs(ta - tb) > tol || std::fabs(da - db) > tol) return -1;
        if (std::fabs(a->points[i][3] - b->points[i][3]) > tol) return -1;
    }
    if (a->degree + a->npoints > 2 && a->knots && b->knots &&
        !knot_spacings_agree(a->knots, b->knots, a->npoints + a->degree - 1, tol))
        return -1;
    return 0;
}

// Tells whether two generators sweep the same shape when they are not the same curve. 0 is a match
// and -1 is not, which match_srev_pair relies on. Axes that are merely parallel get past the first
// test.
int compare_srev_generators(const srevolution* a, const srevolution* b, double tol)
{
    if (!a || !b || compare_string_curves(a->axis, b->axis, tol) == 0) return -1;
    const int kind = generator_kind(a);
    if (kind != generator_kind(b)) return -1;
    if (kind == 2) {
        const conic* ca = (const conic*)a->generator->curve;
        const conic* cb = (const conic*)b->generator->curve;
        if (ca->form != 'a' || cb->form != 'a' || std::fabs(ca->hmajor - cb->hmajor) > tol) return -1;
        double cta[3], ctb[3], x[3], y[3], n[3], fa[3], fb[3], ta, tb, da, db;
        conic_model_frame(ca, cta, x, y, n);
        conic_model_frame(cb, ctb, x, y, n);
        if (foot_on_line_string(a->axis, cta, fa, &ta, &da) != 0 || foot_on_line_string(b->axis, ctb, fb, &tb, &db) != 0)
            return -1;
        const double fd = dist3(fa, fb);
        // The arc centres must have their feet on the axes at the same place and lie equally far
        // out. The angle about the axis plays no part.
        if (fd > tol || std::fabs(da - db) > tol || std::fabs(ca->hmajor + da - cb->hmajor - db) > tol) return -1;
        // Stricter than the single tests: with tol .001, a radius difference of .0006 and feet
        // .0006 apart each pass above but fail together.
        return std::fabs(ca->hmajor - cb->hmajor) + fd <= tol ? 0 : -1;
    }
    if (kind == 3) {
        const string* ga = (const string*)a->generator->curve;
        const string* gb = (const string*)b->generator->curve;
        if (!is_line_string(ga) || !is_line_string(gb)) return -1;
        double f0[3], f1[3], t0, t1, r0, r1;
        if (foot_on_line_string(a->axis, ga->sections[0].points[0], f0, &t0, &r0) != 0 ||
            foot_on_line_string(a->axis, ga->sections[0].points[1], f1, &t1, &r1) != 0)
            return -1;
        // A generator square to the axis has both feet at one station, so its radius is not a
        // function of the station and the test below could not divide by the span.
        if (std::fabs(t1 - t0) < tol) return -1;
        for (int e = 0; e < 2; e++) {
            double fb[3], tb, rb;
            if (foot_on_line_string(b->axis, gb->sections[0].points[e], fb, &tb, &rb) != 0) return -1;
            // Signed station of b's foot along a's axis from a's first foot.
            double d[3], ad[3];
            subtract_points(fb, f0, d);
            subtract_points(f1, f0, ad);
            const double len = std::sqrt(dot3(ad, ad));
            const double station = len > 0 ? dot3(d, ad) / len : 0.0;
            const double span = (t1 - t0) * (len / std::fabs(t1 - t0));
            const double r = r0 + (r1 - r0) * station / span;
            if (std::fabs(rb - r) > tol) return -1;
        }
        return 0;
    }
    // Both pole sets are measured along a's axis so that their parameters share one scale.
    if (kind == 6)
        return compare_srev_pcurve_generators((const pcurve*)a->generator->curve, (const pcurve*)b->generator->curve,
                                              a->axis, tol);
    return -1;
}

// 1 is the same surface and 2 the same one with other angles. 3 is a weaker agreement of the
// curves, 14 a generator that differs as a curve but sweeps the same shape, and 4 related axes
// without such a generator. p and q are written only when the axes are unrelated and the offset
// test finds a contact.
int match_srev_pair(const srevolution* a, const srevolution* b, double tol, double* p, double* q)
{
    if (!a || !b) return 0;
    const int g = compare_generator_curves(a->generator, b->generator, tol);
    const int x = compare_string_curves(a->axis, b->axis, tol);
    if (x == 0) return match_srev_pair_offset_axes(a, b, tol, p, q);
    if (x == 1) {
        if (g == 1)
            return std::fabs(a->start_angle - b->start_angle) < tol && std::fabs(a->end_angle - b->end_angle) < tol ? 1
                                                                                                                  : 2;
        if (g == 2) return 3;
    } else if (x == 2) {
        if (g > 0) return 3;
    } else if (x == 3) {
        // Parallel axes that do not coincide end here, whatever the generators are.
        return 4;
    }
    // Reached with equal axes when the generators compare as 0, 3 or 4, and with axes on one
    // carrier line when they compare as 0.
    return compare_srev_generators(a, b, tol) == 0 ? 14 : 4;
}

// Looks for a tangent contact between an arc swept about its axis and a swept line. The value for
// the arc surface is its angle and the one for the line surface its generator parameter; swapped
// puts each back with its own argument. Both stay unwritten when the result is 0.
int match_srev_pair_offset_axes(const srevolution* a, const srevolution* b, double tol, double* p, double* q)
{
    // One arc-generator surface A and one line-generator surface L; p always belongs to a.
    const srevolution *arc_s = nullptr, *line_s = nullptr;
    bool swapped = false;
    if (generator_kind(a) == 2 && generator_kind(b) == 3) {
        arc_s = a;
        line_s = b;
    } else if (generator_kind(a) == 3 && generator_kind(b) == 2) {
        arc_s = b;
        line_s = a;
        swapped = true;
    } else {
        return 0;
    }
    const conic* arc = (const conic*)arc_s->generator->curve;
    const string* lg = (const string*)line_s->generator->curve;
    if (arc->form != 'a' || !is_line_string(lg)) return 0;
    double apts[6], da[3], lpts[6], dl[3];
    if (get_string_line(arc_s->axis, apts, da) != 0 || get_string_line(line_s->axis, lpts, dl) != 0) return 0;
    const double c = std::fabs(dot3(da, dl));
    double centre[3], x[3], y[3], n[3], cf[3], tc, e;
    conic_model_frame(arc, centre, x, y, n);
    // e is the distance of the arc's centre from its axis: the radius of the centre circle of a
    // torus, or about 0 for a sphere.
    if (foot_on_line_string(arc_s->axis, centre, cf, &tc, &e) != 0) return 0;
    // Contact is looked for when the axes are perpendicular or the arc surface is a sphere; a
    // torus with an oblique axis goes no further.
    if (!(c <= tol || e <= tol)) return 0;
    double out_arc = 0.0, out_line = 0.0;
    int result = 0;
    if (e > tol || c < tol) {
        double f[3], tl, dd;
        if (foot_on_line_string(arc_s->axis, lpts, f, &tl, &dd) != 0) return 0;
        // With perpendicular axes, equal parameters put the line surface's axis in the plane of
        // the torus's centre circle. The next test wants that axis at distance e from the torus
        // centre, which makes it a tangent of the centre circle.
        if (std::fabs(tl - tc) > tol) return 0;
        double fl[3], sf, df;
        if (foot_on_line_string(line_s->axis, f, fl, &sf, &df) != 0) return 0;
        if (std::fabs(df - e) > tol) return 0;
        double g0[3], g1[3], s0, s1, r0, r1;
        if (foot_on_line_string(line_s->axis, lg->sections[0].points[0], g0, &s0, &r0) != 0 ||
            foot_on_line_string(line_s->axis, lg->sections[0].points[1], g1, &s1, &r1) != 0)
            return 0;
        if (std::fabs(s1 - s0) < tol) return 0;
        // w is the place along the generator level with the contact, and the radius there must
        // equal the arc's. Stations 0 and 4 with the contact at 1 give w = .25, and end radii of 2
        // and 6 then give 3. w is not held to the range 0 to 1.
        const double w = (sf - s0) / (s1 - s0);
        if (std::fabs(r0 + (r1 - r0) * w - arc->hmajor) > tol) return 0;
        // The point of L at (w, its mid angle) inverted onto A gives A's angle there.
        const double uv[2] = {w, 0.5 * (line_s->start_angle + line_s->end_angle)};
        double pt[3], ev[9], auv[2] = {0, 0};
        if (eval_srevolution_points(line_s, 1, uv, pt) != 0) return 0;
        if (invert_point_on_srevolution(pt, const_cast<srevolution*>(arc_s), tol, 0, 1, ev, auv) != 0) return 0;
        out_line = w;
        out_arc = auv[1];
        result = e > tol ? 5 : 6;
    } else {
        double f[3], tf, df;
        if (foot_on_line_string(line_s->axis, centre, f, &tf, &df) != 0) return 0;
        double fg[3], sg, dg;
        if (foot_on_line_string(lg, f, fg, &sg, &dg) != 0) return 0;
        // For a sphere the generator line must pass at exactly the sphere's radius from the
        // centre's foot on the line surface's axis, which makes it a tangent.
        if (std::fabs(dg - arc->hmajor) > tol) return 0;
        out_line = sg;
        out_arc = 0.0;
        // Oblique axes give 7 and leave the arc's angle at 0. Parallel axes give 6 with the angle
        // found by inversion, as in the perpendicular case.
        if (std::fabs(c - 1.0) > tol) {
            result = 7;
        } else {
            const double uv[2] = {sg, 0.5 * (line_s->start_angle + line_s->end_angle)};
            double pt[3], ev[9], auv[2] = {0, 0};
            if (eval_srevolution_points(line_s, 1, uv, pt) != 0) return 0;
            if (invert_point_on_srevolution(pt, const_cast<srevolution*>(arc_s), tol, 0, 1, ev, auv) != 0) return 0;
            out_arc = auv[1];
            result = 6;
        }
    }
    *p = swapped ? out_line : out_arc;
    *q = swapped ? out_arc : out_line;
    return result;
}

// 1 is the same surface and 2 the same one with another length: directrices from 0 to 5 and from 0
// to 8 give 2. 3 stands for parallel directions with related generators, 4 for parallel directions
// with unrelated ones, and 0 for directions that are not parallel or generators of different
// kinds.
int match_tcyl_pair(const tcylinder* a, const tcylinder* b, double tol)
{
    if (!a || !b || !a->generator || !b->generator || a->generator->curve_type != b->generator->curve_type) return 0;
    const int g = compare_generator_curves(a->generator, b->generator, tol);
    double da[3], db[3], a0, a1, b0, b1;
    if (get_tcylinder_direction(a, da, &a0, &a1) != 0 || get_tcylinder_direction(b, db, &b0, &b1) != 0) return 0;
    const double c = dot3(da, db);
    if (1.0 - c < tol) {
        // Equal generators: the same surface when the directrices start and end at the same
        // positions along the common direction.
        if (g == 1) return std::fabs(a0 - b0) < tol && std::fabs(a1 - b1) < tol ? 1 : 2;
        if (g >= 2 && g <= 4) return 3;
        return 4;
    }
    // Opposite directions do not reach 1 or 2 even with equal generators, because the positions
    // along the two directions run against each other.
    if (c + 1.0 < tol) return g > 0 ? 3 : 4;
    return 0;
}

// 1 is the same origin and vectors, 2 the same plane described differently, 3 a parallel plane at
// a distance, and 0 anything else.
int match_plane_pair(const plane* a, const plane* b, double tol)
{
    if (!a || !b) return 0;
    if (all_within(a->org, b->org, 3, tol) && all_within(a->uvec, b->uvec, 3, tol) && all_within(a->vvec, b->vvec, 3, tol))
        return 1;
    double na[3], nb[3];
    if (!plane_normal(a, na) || !plane_normal(b, nb)) return 0;
    // This limit does not follow tol: 1 - cos = 1e-5 allows the normals to be about a quarter of a
    // degree apart, in either sense.
    if (1.0 - std::fabs(dot3(na, nb)) > 1e-5) return 0;
    double d[3];
    subtract_points(b->org, a->org, d);
    return std::fabs(dot3(d, na)) > tol ? 3 : 2;
}

// 10 means the surfaces are equal, 1 that the boundary rows match in poles and knots, 2 that the
// ends and possibly the poles match but the structure or the knots do not, 3 that a single end is
// shared and 4 that none is. 0 covers an interior pole that is off and sides that cannot be
// compared.
int compare_psurface_boundaries(const psurface* a, const psurface* b, int side_a, int side_b, double tol)
{
    if (!a || !b) return 0;
    if (compare_psurfaces(a, b, tol) == 10) return 10;
    if (side_a == 0) return (side_b == 0 || side_b > 4) ? 0 : 4;
    if (side_b == 0) return side_a <= 4 ? 4 : 0;
    if (side_a > 4 && side_b > 4) return 0;   // two interior isos: no boundary row to compare
    if (side_a > 4 || side_b > 4) return 4;
    double ca[12], cb[12];
    get_psurface_corner_points(a, ca);
    get_psurface_corner_points(b, cb);
    // Indexed directly by side number, with an unused pair for side 0. The corners are first row
    // first column, first row last column, last row first column and last row last column, so side
    // 2, the last column, runs from corner 1 to corner 3.
    static const int ends[5][2] = {{0, 0}, {0, 2}, {1, 3}, {0, 1}, {2, 3}};
    const double* sa = ca + 3 * ends[side_a][0];
    const double* ea = ca + 3 * ends[side_a][1];
    const double* sb = cb + 3 * ends[side_b][0];
    const double* eb = cb + 3 * ends[side_b][1];
    const double t2 = tol * tol;
    // i and k pair the ends in the same sense, e and j crosswise. Squared distances go with t2, so
    // no roots are needed.
    const double i = sq_dist3(sa, sb), k = sq_dist3(ea, eb), e = sq_dist3(sa, eb), j = sq_dist3(ea, sb);
    const bool same = i < t2 && k < t2, opposite = e < t2 && j < t2;
    if (!same && !opposite) return (i < t2 || j < t2 || e < t2 || k < t2) ? 3 : 4;
    const boundary_row ra = side_row(a, side_a), rb = side_row(b, side_b);
    if (ra.count != rb.count || ra.degree != rb.degree) return 2;
    // The end poles are left out because the corners already matched. For opposite sides the index
    // runs backwards: with 5 poles, n = 1 is paired with 3. A closed side satisfies both senses
    // and is walked in the same one.
    for (int n = 1; n + 1 < ra.count; n++) {
        double pa[3], pb[3];
        row_pole(a, ra, n, pa);
        row_pole(b, rb, same ? n : ra.count - 1 - n, pb);
        if (dist3(pa, pb) > tol) return 0;
    }
    // Without knots on both sides the poles decide alone.
    if (!ra.knots || !rb.knots) return 1;
    const double a0 = ra.knots[0], a1 = ra.knots[ra.nknots - 1];
    const double b0 = rb.knots[0], b1 = rb.knots[rb.nknots - 1];
    if (a1 - a0 <= 0) return 2;
    for (int n = 1; n + 1 < ra.nknots; n++) {
        // The knots are compared after mapping a's range onto b's, so differently scaled
        // parameters can match. With a from 0 to 2 and b from 10 to 14, a's knot .5 gives f = .25
        // and should meet 11 in the same sense, or 13 in the opposite one.
        const double f = (ra.knots[n] - a0) / (a1 - a0);
        const double mapped = same ? b0 + f * (b1 - b0) : b1 - f * (b1 - b0);
        const int m = same ? n : rb.nknots - 1 - n;
        if (std::fabs(mapped - rb.knots[m]) > 0.001 * (a1 - a0)) return 2;
    }
    return 1;
}

// 1 is a line generator and value an angle about the axis; 2 is an arc generator and value a
// parameter along the arc. The caller has to look at the result before it knows which direction
// value belongs to.
int match_srev_plane(srevolution* s, const plane* pl, double tol, double* value)
{
    double n[3];
    if (!s || !pl || !plane_normal(pl, n)) return 0;
    const int kind = generator_kind(s);
    double apts[6], ad[3];
    if (get_string_line(s->axis, apts, ad) != 0) return 0;
    if (kind == 3 && is_line_string((const string*)s->generator->curve)) {
        const string* g = (const string*)s->generator->curve;
        double foot[3] = {0, 0, 0};
        for (int e = 0; e < 2; e++) {
            double d[3], f[3], t, dg;
            subtract_points(apts + 3 * e, pl->org, d);
            const double dp = std::fabs(dot3(d, n));
            if (foot_on_line_string(g, apts + 3 * e, f, &t, &dg) != 0) return 0;
            // A plane touching a cylinder or cone is as far from an axis point as the ruling is.
            // Testing both axis ends covers the cone, whose distances differ: a cylinder of radius
            // 2 needs 2 at both.
            if (std::fabs(dp - dg) > tol) return 0;
            if (e == 0) copy3(f, foot);
        }
        double ev[9], uv[2] = {0, 0};
        if (invert_point_on_srevolution(foot, s, tol, 0, 1, ev, uv) != 0) return 0;
        *value = uv[1];
        return 1;
    }
    if (kind == 2) {
        const conic* arc = (const conic*)s->generator->curve;
        if (arc->form != 'a') return 0;
        // An arc surface is matched where the plane is square to the axis and rests on it along a
        // whole circle.
        if (std::fabs(std::fabs(dot3(n, ad)) - 1.0) > tol) return 0;
        double centre[3], x[3], y[3], cn[3], d[3];
        conic_model_frame(arc, centre, x, y, cn);
        subtract_points(centre, pl->org, d);
        const double h = dot3(d, n);
        if (std::fabs(std::fabs(h) - arc->hmajor) > tol) return 0;
        double touch[3];
        // h carries the side of the plane on which the centre lies, so subtracting it moves the
        // centre onto the plane from either side: h = -3 moves it by +3 n.
        for (int k = 0; k < 3; k++) touch[k] = centre[k] - h * n[k];
        double ev[9], uv[2] = {0, 0};
        if (invert_point_on_srevolution(touch, s, tol, 0, 1, ev, uv) != 0) return 0;
        *value = uv[0];
        return 2;
    }
    return 0;
}

namespace {

bool tcyl_flat(const tcylinder* t) { return t->generator && t->generator->curve_type == 3 && is_line_string((const string*)t->generator->curve); }
bool tcyl_conic(const tcylinder* t) { return t->generator && t->generator->curve_type == 2 && t->generator->curve; }

// Unit normal of a flat tabulated cylinder's plane: its direction crossed with its generator.
bool flat_tcyl_normal(const tcylinder* t, double* n)
{
    double d[3], s0, s1, pts[6], g[3];
    if (get_tcylinder_direction(t, d, &s0, &s1) != 0) return false;
    if (get_string_line((const string*)t->generator->curve, pts, g) != 0) return false;
    // Fails when the generator runs along the direction, since the two then span no plane.
    return unit_cross_product(d, g, n, 1e-12) == 0;
}

// Point of the flat tcyl's plane: its generator's first point moved to the directrix start.
void flat_tcyl_point(const tcylinder* t, double* p)
{
    const string* g = (const string*)t->generator->curve;
    const string* d = (const string*)t->directrix->curve;
    // A point of the surface is a generator point plus a directrix point, so generator coordinates
    // have to be moved by the directrix start before they are compared with anything else in the
    // model.
    for (int k = 0; k < 3; k++) p[k] = g->sections[0].points[0][k] + d->sections[0].points[0][k];
}

double distance_to_line(const double* p, const double* base, const double* dir)
{
    double d[3];
    subtract_points(p, base, d);
    // dir must be a unit vector, because the projection is not divided by its length.
    const double a = dot3(d, dir);
    double r[3];
    for (int k = 0; k < 3; k++) r[k] = d[k] - a * dir[k];
    return std::sqrt(dot3(r, r));
}

// A curved generator ending on the flat tcyl's plane: 1 with the curved extent at that end
// and the end point, else 0.
int curved_end_on_plane(const tcylinder* flat, const tcylinder* curved, double tol, double* extent, double* point)
{
    double n[3], d[3], s0, s1, base[3];
    if (!flat_tcyl_normal(flat, n) || get_tcylinder_direction(curved, d, &s0, &s1) != 0) return 0;
    // The rulings must run parallel to the plane, or a ruling through the end point would leave
    // it. This limit is fixed and does not follow tol.
    if (std::fabs(dot3(n, d)) >= 1e-4) return 0;
    flat_tcyl_point(flat, base);
    double start = 0, end = 1;
    if (get_generator_extents(curved->generator, &start, &end) != 0) return 0;
    const double ends[2] = {0.0, 1.0};
    double pts[6];
    if (eval_generator_curve(curved->generator, 2, ends, 1, pts) != 0) return 0;
    const string* dir = (const string*)curved->directrix->curve;
    // Evaluation takes the ends as 0 and 1, while the extent handed back is the generator's own
    // start or end value. If both ends lie on the plane, the start is the one reported.
    for (int e = 0; e < 2; e++) {
        double p[3], off[3];
        for (int k = 0; k < 3; k++) p[k] = pts[3 * e + k] + dir->sections[0].points[0][k];
        subtract_points(p, base, off);
        if (std::fabs(dot3(off, n)) < tol) {
            *extent = e == 0 ? start : end;
            copy3(p, point);
            return 1;
        }
    }
    return 0;
}

} // namespace

// Tries the contacts from the most specific to the most general. 5 is a conic cylinder touching a
// flat one, 4 two end rulings on one line, 6 and 7 a generator end resting on the flat one's
// plane, 0 no contact and -1 a touching ruling whose direction could not be found. p belongs to a
// and q to b.
int match_tcyl_pair_offset(const tcylinder* a, const tcylinder* b, double tol, double* p, double* q)
{
    if (!a || !b || !a->generator || !b->generator) return 0;
    double da[3], db[3], a0, a1, b0, b1;
    if (get_tcylinder_direction(a, da, &a0, &a1) != 0 || get_tcylinder_direction(b, db, &b0, &b1) != 0) return 0;
    const double c = dot3(da, db);
    const bool parallel = std::fabs(std::fabs(c) - 1.0) < tol;
    if (parallel) {
        if (tcyl_conic(a) && tcyl_conic(b)) return 0;
        // Picks the conic and flat pair in either order. When its tangency test fails, control
        // still goes on to the end-on-plane test below.
        const tcylinder* conic_t = tcyl_conic(a) && tcyl_flat(b) ? a : (tcyl_conic(b) && tcyl_flat(a) ? b : nullptr);
        if (conic_t) {
            const tcylinder* flat = conic_t == a ? b : a;
            const conic* k = (const conic*)conic_t->generator->curve;
            double n[3];
            if (!flat_tcyl_normal(flat, n)) return 0;
            double centre[3], x[3], y[3], kn[3], fd[3], s0, s1, base[3];
            conic_model_frame(k, centre, x, y, kn);
            const string* cdir = (const string*)conic_t->directrix->curve;
            for (int m = 0; m < 3; m++) centre[m] += cdir->sections[0].points[0][m];
            get_tcylinder_direction(flat, fd, &s0, &s1);
            flat_tcyl_point(flat, base);
            double off[3];
            subtract_points(centre, base, off);
            const double h = dot3(off, n);
            const double cosang = std::fabs(dot3(kn, fd));
            // With the conic's plane square to the direction cosang is 1, so the centre has to lie
            // one hmajor from the plane: hmajor 3 needs h = 3 or -3.
            if (std::fabs(std::fabs(h) - cosang * k->hmajor) < tol) {
                // The touching ruling: from the centre towards the plane, in the conic's plane.
                double toward[3];
                for (int m = 0; m < 3; m++) toward[m] = -h * n[m];
                double inplane[3];
                const double along = dot3(toward, kn);
                // Taking out the part along the conic's normal leaves a direction in the conic's
                // plane, whose angle from the frame's x axis is the parameter: a direction equal
                // to y gives pi / 2.
                for (int m = 0; m < 3; m++) inplane[m] = toward[m] - along * kn[m];
                if (normalise_vector(inplane) != 0) return -1;
                *p = std::atan2(dot3(inplane, y), dot3(inplane, x));
                double touch[3];
                for (int m = 0; m < 3; m++) touch[m] = centre[m] + k->hmajor * inplane[m];
                const string* fg = (const string*)flat->generator->curve;
                const string* fdir = (const string*)flat->directrix->curve;
                double lp[6], ld[3];
                get_string_line(fg, lp, ld);
                double rel[3];
                for (int m = 0; m < 3; m++) rel[m] = touch[m] - fdir->sections[0].points[0][m] - lp[m];
                // Turns the projected length into a fraction of the flat generator: 1 along a
                // generator of length 4 gives .25. A contact beyond the generator gives a value
                // below 0 or above 1.
                const double len = dist3(lp, lp + 3);
                *q = len > 0 ? dot3(rel, ld) / len : 0.0;
                return 5;
            }
        } else {
            const double ends[2] = {0.0, 1.0};
            double pa[6], pb[6], ea[2], eb[2];
            if (eval_generator_curve(a->generator, 2, ends, 1, pa) == 0 && eval_generator_curve(b->generator, 2, ends, 1, pb) == 0 &&
                get_generator_extents(a->generator, &ea[0], &ea[1]) == 0 && get_generator_extents(b->generator, &eb[0], &eb[1]) == 0) {
                const string* ad = (const string*)a->directrix->curve;
                const string* bd = (const string*)b->directrix->curve;
                // All four pairings of ends are tried and the first hit wins. The distance goes to
                // b's ruling as an unbounded line, so the two rulings need not overlap.
                for (int i = 0; i < 2; i++)
                    for (int j = 0; j < 2; j++) {
                        double xa[3], xb[3];
                        for (int m = 0; m < 3; m++) {
                            xa[m] = pa[3 * i + m] + ad->sections[0].points[0][m];
                            xb[m] = pb[3 * j + m] + bd->sections[0].points[0][m];
                        }
                        if (distance_to_line(xa, xb, db) < tol) {
                            *p = ea[i];
                            *q = eb[j];
                            return 4;
                        }
                    }
            }
        }
    }
    // When both are flat, a takes the part of the plane and b's ends are tested against it.
    const tcylinder* flat = tcyl_flat(a) ? a : (tcyl_flat(b) ? b : nullptr);
    if (!flat) return 0;
    const tcylinder* curved = flat == a ? b : a;
    double extent = 0, point[3];
    if (!curved_end_on_plane(flat, curved, tol, &extent, point)) return 0;
    double flat_out = 0.0;
    if (parallel) {
        double ev[9], uv[2] = {0, 0};
        // The flat one's parameter is meaningful for parallel directions, where the contact is one
        // of its rulings. Otherwise, and when the inversion fails, it is reported as 0.
        if (invert_point_on_tcylinder(point, const_cast<tcylinder*>(flat), 0.01 * tol, 0, 0, ev, uv) == 0) flat_out = uv[0];
    }
    // The result names the flat surface: 7 when it is a, 6 when it is b.
    if (flat == a) {
        *p = flat_out;
        *q = extent;
        return 7;
    }
    *p = extent;
    *q = flat_out;
    return 6;
}

// Checks a contact whose generator parameters the caller already has: 5 when the rulings at ua and
// ub lie on one line, otherwise 0.
int match_tcyl_common_ruling(const tcylinder* a, const tcylinder* b, double tol, double ua, double ub)
{
    if (!a || !b) return 0;
    double da[3], db[3], s0, s1;
    if (get_tcylinder_direction(a, da, &s0, &s1) != 0 || get_tcylinder_direction(b, db, &s0, &s1) != 0) return 0;
    if (!(std::fabs(std::fabs(dot3(da, db)) - 1.0) < tol)) return 0;
    double pa[3], pb[3];
    if (eval_generator_curve(a->generator, 1, &ua, 0, pa) != 0 || eval_generator_curve(b->generator, 1, &ub, 0, pb) != 0) return 0;
    const string* ad = (const string*)a->directrix->curve;
    const string* bd = (const string*)b->directrix->curve;
    for (int k = 0; k < 3; k++) {
        pa[k] += ad->sections[0].points[0][k];
        pb[k] += bd->sections[0].points[0][k];
    }
    return distance_to_line(pa, pb, db) < tol ? 5 : 0;
}

// 1 with the ruling's generator parameter in u, 0 for no match, and -1 when an argument is missing
// or the normal or the direction cannot be found. The two vertices locate the ruling, so both have
// to be vertex records and invertible onto t.
int match_tcyl_plane(tcylinder* t, const plane* pl, double tol, gco_data* gco, int vertex1, int vertex2, double* u)
{
    double n[3], d[3], s0, s1;
    if (!t || !pl || !plane_normal(pl, n) || get_tcylinder_direction(t, d, &s0, &s1) != 0) return -1;
    // k is the sine of the angle between the rulings and the plane. .005 is about .29 degrees, and
    // below .001, about .06 degrees, the mean parameter is taken without the distance test that
    // follows.
    const double k = std::fabs(dot3(d, n));
    if (k >= 0.005) return 0;
    const int ids[2] = {vertex1, vertex2};
    double uv[2][2];
    for (int i = 0; i < 2; i++) {
        const int id = ids[i];
        if (!gco || id < 0 || !gco[id].header || gco[id].header->type != 23 || !gco[id].data) return 0;
        const double* org = ((const struct vertex*)gco[id].data)->org;
        double ev[9];
        uv[i][0] = uv[i][1] = 0;
        if (invert_point_on_tcylinder(org, t, tol, 0, 0, ev, uv[i]) != 0) return 0;
    }
    const double mean = 0.5 * (uv[0][0] + uv[1][0]);
    if (k < 0.001) {
        *u = mean;
        return 1;
    }
    // Between the two limits the ruling drifts noticeably: k = .003 over a length of 10 moves it
    // by .03. It therefore has to be within tol of the plane at the height of each vertex.
    for (int i = 0; i < 2; i++) {
        const double at[2] = {mean, uv[i][1]};
        double pt[3], off[3];
        if (eval_tcylinder_points(t, 1, at, pt) != 0) return 0;
        subtract_points(pt, pl->org, off);
        if (!(std::fabs(dot3(off, n)) < tol)) return 0;
    }
    *u = mean;
    return 1;
}

namespace {

void match_trace(const char* text)
{
    if (fix_solid_trace) print_debug_msg("%s\n", text);
}

// Model centre and frame of a tabulated cylinder's conic generator (directrix start added).
void tcyl_conic_frame(const tcylinder* t, double* centre, double* x, double* y, double* n)
{
    conic_model_frame((const conic*)t->generator->curve, centre, x, y, n);
    const string* d = (const string*)t->directrix->curve;
    for (int k = 0; k < 3; k++) centre[k] += d->sections[0].points[0][k];
}

bool in_plane_offset(const double* p, const double* centre, const double* x, const double* y, double tol)
{
    double d[3], xy[3];
    subtract_points(p, centre, d);
    for (int k = 0; k < 3; k++) xy[k] = x[k] + y[k];
    return std::fabs(dot3(d, xy)) <= tol;
}

// Works on unit vectors and accepts either sense. tol is applied to the cosine, so .001 still
// admits about 2.6 degrees.
bool parallel_within(const double* a, const double* b, double tol) { return std::fabs(std::fabs(dot3(a, b)) - 1.0) <= tol; }

int match_flat_tcyl_arc_srev(tcylinder* t, srevolution* s, double tol, double* q)
{
    const conic* arc = (const conic*)s->generator->curve;
    double centre[3], x[3], y[3], n[3], ev[9], uv[2] = {0, 0};
    conic_model_frame(arc, centre, x, y, n);
    if (invert_point_on_tcylinder(centre, t, 1e-8, 0, 0, ev, uv) != 0) return 0;
    const double r = arc->hmajor;
    // ev is the foot of the arc's centre on the flat surface, so a distance of one radius means
    // that the arc's circle reaches the plane there.
    if (std::fabs(dist3(ev, centre) - r) > tol) return 0;
    double foot[3], param, dist;
    if (invert_point_on_conic_tol(arc, ev, 1e-8, foot, &param, &dist) != 0) return 0;
    *q = param;
    double pts[6], da[3], off[3];
    if (get_string_line(s->axis, pts, da) != 0) return 0;
    subtract_points(centre, ev, off);
    const double c = std::fabs(dot3(off, da));
    // The centre must lie over the contact in the direction of the axis, so that the plane rests
    // on a whole circle. For r = 2 and c = 1.9999999 the measure is about .00045, which passes
    // with tol .001. q is already written when this returns 0, and p is not touched at all.
    return (c > r || r * std::sqrt(std::max(0.0, 1.0 - c / r)) < tol) ? 5 : 0;
}

int match_flat_tcyl_cyl_srev(tcylinder* t, srevolution* s, double tol, double* p, double* q)
{
    double radius = 0;
    if (get_srev_cylinder_radius(s, tol, &radius) != 0) {
        match_trace("tcyl srev type 4 cone check required");
        return 0;
    }
    double n[3], base[3], apts[6], da[3];
    if (!flat_tcyl_normal(t, n) || get_string_line(s->axis, apts, da) != 0) return 0;
    flat_tcyl_point(t, base);
    double h[2];
    // Both axis ends must be one radius away, so the plane runs parallel to the axis and touches
    // the cylinder.
    for (int e = 0; e < 2; e++) {
        double off[3];
        subtract_points(apts + 3 * e, base, off);
        h[e] = dot3(off, n);
        if (std::fabs(std::fabs(h[e]) - radius) > tol) return 0;
    }
    double touch[3], ev[9], uv[2] = {0, 0};
    // The axis start dropped onto the plane lies on the touching ruling, so its angle on s is the
    // angle of the contact.
    for (int k = 0; k < 3; k++) touch[k] = apts[k] - h[0] * n[k];
    if (invert_point_on_srevolution(touch, s, tol, 0, 1, ev, uv) != 0) return 0;
    *q = uv[1];
    double gp[6], gt[3], gs[3];
    if (get_string_line((const string*)t->generator->curve, gp, gt) != 0) return 0;
    if (get_string_line((const string*)s->generator->curve, gp, gs) != 0) return 0;
    // s's generator runs along the axis, so this asks whether the flat generator does too. If so
    // the contact keeps a constant directrix parameter, which goes to p with result 4; if not, p
    // has no single value and is set to 0 with result 6.
    if (std::fabs(std::fabs(dot3(gt, da)) - std::fabs(dot3(gs, da))) > tol) {
        *p = 0.0;
        return 6;
    }
    double tv[2] = {0, 0};
    if (invert_point_on_tcylinder(touch, t, tol, 0, 0, ev, tv) != 0) return 0;
    *p = tv[1];
    return 4;
}

int match_tcyl_srev_line(tcylinder* t, srevolution* s, double tol, double* p, double* q)
{
    const int sg = generator_kind(s);
    if (sg == 2) return tcyl_flat(t) ? match_flat_tcyl_arc_srev(t, s, tol, q) : 0;
    if (sg != 3 || !is_line_string((const string*)s->generator->curve)) return 0;
    double apts[6], da[3], gpts[6], dg[3], d[3], s0, s1;
    if (get_string_line(s->axis, apts, da) != 0 || get_string_line((const string*)s->generator->curve, gpts, dg) != 0 ||
        get_tcylinder_direction(t, d, &s0, &s1) != 0)
        return 0;
    const double e = std::fabs(dot3(dg, da));
    // A tcylinder whose direction is inclined to the axis differently from s's generator cannot
    // share a ruling with it. Contact along the flat surface's other direction is then still
    // possible.
    if (std::fabs(std::fabs(dot3(d, da)) - e) > tol) return tcyl_flat(t) ? match_flat_tcyl_cyl_srev(t, s, tol, p, q) : 0;
    // Past this point s is a cylinder and t's rulings run along its axis.
    if (!(std::fabs(e - 1.0) < tol)) {
        match_trace("tcyl srev type 3 cone check required");
        return 0;
    }
    double radius = 0, foot[3], tp, dist;
    if (foot_on_line_string(s->axis, gpts, foot, &tp, &dist) != 0) return 0;
    radius = dist;
    if (tcyl_conic(t)) {
        const conic* arc = (const conic*)t->generator->curve;
        double centre[3], x[3], y[3], n[3];
        tcyl_conic_frame(t, centre, x, y, n);
        if (foot_on_line_string(s->axis, centre, foot, &tp, &dist) != 0) return 0;
        // Radius 5, a centre 8 from the axis and hmajor 3 pass as 3 < 3 + tol, while a centre at 9
        // fails.
        if (!(std::fabs(dist - radius) < arc->hmajor + tol)) return 0;
        double ev[9], uv[2] = {0, 0}, tv[2] = {0, 0};
        // The centre is projected onto s first and that foot then onto t, so q has to be found
        // before p. Both inversions use a tenth of tol to keep their own error out of the match.
        if (invert_point_on_srevolution(centre, s, 0.1 * tol, 0, 1, ev, uv) != 0) return 0;
        *q = uv[1];
        double ev2[9];
        if (invert_point_on_tcylinder(ev, t, 0.1 * tol, 0, 0, ev2, tv) != 0) return 0;
        *p = tv[0];
        return 3;
    }
    if (tcyl_flat(t)) {
        double lp[6], ld[3];
        get_string_line((const string*)t->generator->curve, lp, ld);
        const string* dir = (const string*)t->directrix->curve;
        for (int k = 0; k < 3; k++) lp[k] += dir->sections[0].points[0][k];
        double t1, t2, x[3];
        if (!intersect_3d_lines_point_dir(lp, ld, apts, da, &t1, &t2, x)) return 0;
        double on_axis[3];
        for (int k = 0; k < 3; k++) on_axis[k] = apts[k] + t2 * da[k];
        // The generator line and the axis must pass each other at one radius, which makes the line
        // a tangent of the cylinder.
        if (!(std::fabs(dist3(x, on_axis) - radius) < tol)) return 0;
        // t1 is a length along the line and is turned into a fraction of the generator: 3 on a
        // generator of length 12 gives .25.
        const double len = dist3(lp, lp + 3);
        *p = len > 0 ? t1 / len : 0.0;
        double ev[9], uv[2] = {0, 0};
        if (invert_point_on_srevolution(x, s, 0.1 * tol, 0, 1, ev, uv) != 0) return 0;
        *q = uv[1];
        return 3;
    }
    if (t->generator && t->generator->curve_type == 6) match_trace("tcyl srev type 3 pcurve check required");
    return 0;
}

int match_tcyl_arc_srev(tcylinder* t, srevolution* s, double tol, double* p, double* q)
{
    const conic* tarc = (const conic*)t->generator->curve;
    double tc[3], tx[3], ty[3], tn[3], d[3], s0, s1, apts[6], da[3];
    tcyl_conic_frame(t, tc, tx, ty, tn);
    if (get_tcylinder_direction(t, d, &s0, &s1) != 0 || get_string_line(s->axis, apts, da) != 0) return 0;
    // First case: the cylinder and the surface of revolution have parallel axes, and an arc
    // generator may touch the cylinder along a circle.
    if (parallel_within(da, tn, tol) && parallel_within(da, d, tol)) {
        if (!in_plane_offset(apts, tc, tx, ty, tol)) return 0;
        if (generator_kind(s) == 6) {
            match_trace("tcyl srev type 2 pcurve check required");
            return 0;
        }
        if (generator_kind(s) != 2) return 0;
        const conic* sarc = (const conic*)s->generator->curve;
        double sc[3], x[3], y[3], n[3], foot[3], tp, k;
        conic_model_frame(sarc, sc, x, y, n);
        if (foot_on_line_string(s->axis, sc, foot, &tp, &k) != 0) return 0;
        // k is the distance of s's arc centre from the axis. The arc touches the cylinder from
        // inside or outside when the two differ by its own radius: k = 10 with radius 2 fits
        // cylinders of radius 8 and 12.
        if (!(std::fabs(std::fabs(k - tarc->hmajor) - sarc->hmajor) < tol)) return 0;
        double ev[9], tv[2] = {0, 0}, ev2[9], sv[2] = {0, 0};
        // The contact is a circle, constant along t's directrix and along s's generator, hence
        // tv[1] for p and sv[0] for q. The foot on t is inverted onto s so that both values belong
        // to one point.
        if (invert_point_on_tcylinder(sc, t, 0.1 * tol, 0, 0, ev, tv) != 0) return 0;
        *p = tv[1];
        if (invert_point_on_srevolution(ev, s, 0.1 * tol, 0, 1, ev2, sv) != 0) return 0;
        *q = sv[0];
        return 2;
    }
    if (!parallel_within(d, tn, tol) || generator_kind(s) != 2) return 0;
    const conic* sarc = (const conic*)s->generator->curve;
    // Second case: s's arc must have the same radius as t, as where a pipe runs on into a bend or
    // ends in a sphere.
    if (std::fabs(sarc->hmajor - tarc->hmajor) > tol) return 0;
    double sc[3], x[3], y[3], n[3], foot[3], tp, k;
    conic_model_frame(sarc, sc, x, y, n);
    if (foot_on_line_string(s->axis, sc, foot, &tp, &k) != 0) return 0;
    double diff[3];
    subtract_points(sc, tc, diff);
    const double along = dot3(diff, tn);
    // Removing the part along t's axis leaves the sideways offset of the two arc centres.
    for (int m = 0; m < 3; m++) diff[m] -= along * tn[m];
    const double dd = std::sqrt(dot3(diff, diff));
    // k about 0 makes s a sphere. Centred on the cylinder's axis with the same radius it touches
    // along a circle, which gives 5. Neither 5 nor 7 writes p or q here.
    if (k < tol && dd < tol) return 5;
    if (std::fabs(dot3(d, da)) <= tol && k > tol) {
        // Foot of s's axis start on t's axis, and of t's arc centre on s's axis.
        double f1[3], f2[3], off[3], tf, fd;
        subtract_points(apts, tc, off);
        const double a1 = dot3(off, d);
        for (int m = 0; m < 3; m++) f1[m] = tc[m] + a1 * d[m];
        if (foot_on_line_string(s->axis, tc, f2, &tf, &fd) != 0) return 0;
        // The feet give the distance between the cylinder's axis and the axis of revolution, which
        // has to equal the radius k of the bend's centre circle.
        return std::fabs(dist3(f1, f2) - k) < tol ? 7 : 0;
    }
    return 0;
}

} // namespace

// Sorts the pair by generator and passes it on. 1, the same cylinder, is decided here and writes
// neither p nor q; the other codes come from the helpers, some of which also leave one or both
// unwritten, so callers should initialise them.
int match_tcyl_srev(tcylinder* t, srevolution* s, double tol, double* p, double* q)
{
    if (!t || !s || !t->generator || !s->generator || !t->generator->curve || !s->generator->curve) return 0;
    const bool t_arc = tcyl_conic(t) && ((const conic*)t->generator->curve)->form == 'a';
    if (t_arc && generator_kind(s) == 3) {
        const string* sg = (const string*)s->generator->curve;
        if (!is_line_string(sg)) return 0;
        double gp[6], dg[3], d[3], s0, s1, apts[6], da[3];
        if (get_string_line(sg, gp, dg) != 0 || get_tcylinder_direction(t, d, &s0, &s1) != 0 ||
            get_string_line(s->axis, apts, da) != 0)
            return 0;
        if (std::fabs(std::fabs(dot3(dg, d)) - 1.0) > tol) return 0;
        double tc[3], tx[3], ty[3], tn[3];
        tcyl_conic_frame(t, tc, tx, ty, tn);
        if (parallel_within(da, tn, tol) && parallel_within(dg, tn, tol) && in_plane_offset(apts, tc, tx, ty, tol)) {
            double foot[3], tp, dist;
            if (foot_on_line_string(s->axis, gp, foot, &tp, &dist) != 0) return 0;
            // Once the axes are taken as common, unequal radii end the match with 0 and the line
            // test is not tried.
            return std::fabs(dist - ((const conic*)t->generator->curve)->hmajor) < tol ? 1 : 0;
        }
        return match_tcyl_srev_line(t, s, tol, p, q);
    }
    if (t_arc) return match_tcyl_arc_srev(t, s, tol, p, q);
    // Takes flat cylinders, conics of a form other than 'a' and pcurve generators.
    return match_tcyl_srev_line(t, s, tol, p, q);
}
