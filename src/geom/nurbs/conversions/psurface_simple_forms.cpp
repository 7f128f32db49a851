// Tabulated cylinders and planes recognised from psurface control nets.
#include "geom/nurbs/conversions/psurface_simple_forms.h"

#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/spline_record_checks.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/iso_curves.h"
#include "geom/nurbs/base/curve_recognition.h"
#include "geom/nurbs/base/psurface_plane_fit.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Fractions of the tolerance: control points, and the profile curve tests.
const double POLE_TOL_FRACTION = 0.9;
// Together with POLE_TOL_FRACTION this adds up to the whole tolerance: with tol 0.01 the net may
// deviate by 0.009 and the line or arc replacing the profile by another 0.001.
const double CURVE_TOL_FRACTION = 0.1;
// Squared edge lengths below this fraction of tol^2 count as collapsed edges of a patch.
const double SHORT_EDGE_FRACTION = 0.1;
// Cross products of the three-point plane fail below this fraction of the tolerance.
const double PLANE_CROSS_FRACTION = 1e-6;

// Poles are stored relative to s->origin. Differences of poles need no correction, but a position
// in model space needs the origin added.
const double* pole(const psurface* s, int r, int c)
{
    return s->rows[r][c];
}

void sub(const double* a, const double* b, double* out)
{
    for (int k = 0; k < 3; k++)
        out[k] = a[k] - b[k];
}

// The net lines along one direction are offsets of the first line along d: lines are
// indexed by `line` (0 .. nlines - 1), points on them by `at` (0 .. npts - 1); point(l, a).
// Fills offsets (npts) from line 0 and returns the largest deviation, or -1 when one exceeds
// limit.
template <class Point>
double ruling_deviation(Point point, int nlines, int npts, const double* d, double limit,
                        std::vector<double>& offsets)
{
    // Entry 0 stays 0, since offsets are measured from each line's own first point; that is why
    // the inner loop starts at 1.
    offsets.assign((size_t)npts, 0.0);
    double worst = 0.0;
    for (int l = 0; l < nlines; l++)
        for (int a = 1; a < npts; a++) {
            double w[3];
            sub(point(l, a), point(l, 0), w);
            // Signed distance along d, which has to be a unit vector for this to be a length.
            const double s = dot3(w, d);
            for (int k = 0; k < 3; k++) {
                // What is left after taking out the part along d, tested per component. With d =
                // (0,0,1) and w = (0.001,0,5), s is 5 and the largest remainder 0.001.
                const double e = std::fabs(w[k] - s * d[k]);
                if (e > limit)
                    return -1.0;
                worst = std::max(worst, e);
            }
            if (l == 0) {
                offsets[a] = s;
            } else {
                const double e = std::fabs(s - offsets[a]);
                if (e > limit)
                    return -1.0;
                worst = std::max(worst, e);
            }
        }
    // An exact net gives 0, so callers must test the sign and not compare with zero for failure.
    return worst;
}

// The tcylinder from the profile pcurve (taken over), the direction and its length.
int build_tcylinder(pcurve* profile, const double* d, double length, double tol, double worst,
                    tcylinder** out)
{
    // The directrix starts at the origin and not on the surface; the profile alone carries the
    // position.
    string* directrix = create_string(STRING_OP_POINTS, 2, 0.0, 0.0, 0.0, length * d[0], length * d[1],
                                      length * d[2], STRING_OP_END);
    string* line = nullptr;
    conic* arc = nullptr;
    // The profile itself is the generator unless one of the simpler forms below fits.
    int type = GCO_PCURVE;
    void* generator_curve = profile;
    if (convert_pcurve_to_line(profile, CURVE_TOL_FRACTION * tol, &line) == 0) {
        type = GCO_STRING;
        generator_curve = line;
    } else if (convert_pcurve_to_arc(profile, CURVE_TOL_FRACTION * tol, &arc) == 0) {
        type = GCO_CONIC;
        generator_curve = arc;
    } else {
        // The joints may use what the net test left over: with tol 0.01 and worst 0.004 that is
        // 0.006, and never less than the curve share.
        reparameterise_pcurve_at_joints(profile, std::max(CURVE_TOL_FRACTION * tol, tol - worst));
    }
    tcylinder* t = directrix ? create_tcylinder(TCYLINDER_CURVES, 0.0, length, GCO_STRING, (void*)&directrix, type,
                                                (void*)&generator_curve)
                             : nullptr;
    // The local curves are released on success and failure alike, profile included, so a caller
    // must not use the profile after this call.
    if (directrix)
        free_string(&directrix);
    if (line)
        free_string(&line);
    if (arc)
        free_conic(&arc);
    free_pcurve(&profile);
    // A tcylinder lacking either curve counts as a failure; *out is written only on success.
    if (!t || !t->generator || !t->directrix) {
        if (t)
            free_tcylinder(&t);
        return -1;
    }
    *out = t;
    return 0;
}

} // namespace

int convert_psurface_to_tcylinder(const psurface* s, tcylinder** out, double tol)
{
    if (!out || check_psurface_record(s) != 0)
        return -1;
    const int nr = s->nrows, nc = s->ncols;
    const double limit = POLE_TOL_FRACTION * tol;
    std::vector<double> offsets;
    // Rulings along v: every column the same offsets along d.
    double d[3];
    sub(pole(s, nr - 1, 0), pole(s, 0, 0), d);
    if (normalise_vector(d) != 0)
        return -1;
    double worst = ruling_deviation([s](int l, int a) { return pole(s, a, l); }, nc, nr, d, limit, offsets);
    if (worst >= 0.0) {
        pcurve* profile = nullptr;
        if (get_psurface_iso_curve(s, 2, 0.0, 1, &profile) != 0 || !profile)
            return -1;
        return build_tcylinder(profile, d, offsets[(size_t)nr - 1], tol, worst, out);
    }
    // Rulings along u: every row the same offsets.
    sub(pole(s, 0, nc - 1), pole(s, 0, 0), d);
    if (normalise_vector(d) != 0)
        return -1;
    worst = ruling_deviation([s](int l, int a) { return pole(s, l, a); }, nr, nc, d, limit, offsets);
    if (worst < 0.0)
        return -1;
    pcurve* profile = nullptr;
    if (get_psurface_iso_curve(s, 1, 0.0, 1, &profile) != 0 || !profile)
        return -1;
    // Profile and ruling trade surface directions compared with the v case, which flips the sign
    // of their cross product; reversing the profile flips it back.
    reverse_pcurve(&profile);
    return build_tcylinder(profile, d, offsets[(size_t)nc - 1], tol, worst, out);
}

int convert_bilinear_psurface_to_plane(const psurface* s, plane** out, double tol)
{
    if (!out || check_psurface_record(s) != 0)
        return -1;
    // Only a single bilinear patch has the four-corner layout used below; larger nets go to the
    // general test.
    if (s->degree_u > 1 || s->degree_v > 1 || s->ncols > 2 || s->nrows > 2)
        return convert_flat_psurface_to_plane(s, out, tol);
    // A and B are the edges along a row, C and D those from row 0 to row 1.
    double A[3], B[3], C[3], D[3];
    sub(pole(s, 0, 1), pole(s, 0, 0), A);
    sub(pole(s, 1, 1), pole(s, 1, 0), B);
    sub(pole(s, 1, 0), pole(s, 0, 0), C);
    sub(pole(s, 1, 1), pole(s, 0, 1), D);
    int short_edges = 0;
    for (const double* e : {A, B, C, D})
        if (dot3(e, e) < SHORT_EDGE_FRACTION * tol * tol)
            short_edges++;
    // One collapsed edge still leaves a triangle, which defines a plane; two do not. With tol 0.01
    // an edge counts as collapsed below a length of about 0.0032.
    if (short_edges >= 2)
        return -1;
    double o[3];
    for (int k = 0; k < 3; k++)
        o[k] = s->origin[k] + pole(s, 0, 0)[k];
    auto zero = [](const double* e) { return e[0] == 0.0 && e[1] == 0.0 && e[2] == 0.0; };
    double n[3], u[3], v[3];
    if (zero(A)) {
        // Poles (0,0) and (0,1) coincide, so B stands in for A. With B = (1,0,0) and C = (0,1,0),
        // n is (0,0,1) and u = C x n is (1,0,0), keeping u x v along n.
        if (unit_cross_product(B, C, n, tol) != 0 || unit_cross_product(C, n, u, tol) != 0)
            return -1;
        for (int k = 0; k < 3; k++)
            v[k] = C[k];
    } else {
        const double* second = zero(C) ? D : C;
        if (unit_cross_product(A, second, n, tol) != 0 || unit_cross_product(n, A, v, tol) != 0)
            return -1;
        // The plane passes through three corners by construction, so only a true quadrilateral has
        // a fourth one to test; with an edge of zero length that corner coincides with another.
        if (!zero(C) && !zero(B) && !zero(D)) {
            double w[3];
            for (int k = 0; k < 3; k++)
                w[k] = s->origin[k] + pole(s, 1, 1)[k] - o[k];
            if (std::fabs(dot3(w, n)) > tol)
                return -1;
        }
        for (int k = 0; k < 3; k++)
            u[k] = A[k];
    }
    // The fourth number is the constant of n.x + d = 0: for n = (0,0,1) through (1,2,3) it is -3.
    plane* p = create_plane(PLANE_FRAME, n[0], n[1], n[2], -dot3(n, o), o, u, v);
    if (!p)
        return -1;
    *out = p;
    return 0;
}

int convert_flat_psurface_to_plane(const psurface* s, plane** out, double tol)
{
    if (!out || check_psurface_record(s) != 0)
        return -1;
    if (convert_psurface_to_plane(s, out, tol) == 0)
        return 0;
    const int nr = s->nrows, nc = s->ncols;
    double q[3], p[3], n[3], v[3];
    // Row 1 and the middle column give a usable direction even when row 0 or column 0 is collapsed
    // to a point.
    sub(pole(s, 1, nc / 2), pole(s, 0, 0), q);
    if (normalise_vector(q) != 0)
        return -1;
    sub(pole(s, nr / 2, 1), pole(s, 0, 0), p);
    const double cross_tol = PLANE_CROSS_FRACTION * tol;
    if (unit_cross_product(q, p, n, cross_tol) != 0) {
        // The first two picks can be the same pole: in a 3 x 3 net both are (1,1), the cross
        // product vanishes, and pole (2,1) takes over.
        sub(pole(s, nr - 1, nc / 2), pole(s, 0, 0), p);
        if (unit_cross_product(q, p, n, cross_tol) != 0)
            return -1;
    }
    if (unit_cross_product(n, q, v, cross_tol) != 0)
        return -1;
    double o[3];
    for (int k = 0; k < 3; k++)
        o[k] = s->origin[k] + pole(s, 0, 0)[k];
    // Three poles fixed the plane, so each pole is measured against it. With positive weights the
    // surface lies in the convex hull of its poles and so keeps within tol as well.
    for (int r = 0; r < nr; r++)
        for (int c = 0; c < nc; c++) {
            double w[3];
            for (int k = 0; k < 3; k++)
                w[k] = s->origin[k] + pole(s, r, c)[k] - o[k];
            if (std::fabs(dot3(w, n)) > tol)
                return -1;
        }
    plane* pl = create_plane(PLANE_FRAME, n[0], n[1], n[2], -dot3(n, o), o, q, v);
    if (!pl)
        return -1;
    *out = pl;
    return 0;
}
