// Tangent continuity of psurfaces at full-multiplicity joints and the patch derivative report.
#include "geom/nurbs/base/surface_diagnostics.h"

#include "geom/eval/base/psurface_net.h"
#include "geom/eval/base/spline_record_checks.h"
#include "geom/nurbs/base/curve_measures.h"
#include "geom/nurbs/base/knot_runs.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A joint bends when a row's leg after it passes the scaled leg before it by this fraction of
// the largest leg component.
const double BEND_FRACTION = 0.001;
// Knot checks of the report: the first tolerance (fraction of the range), the tightening
// factor and the smallest tolerance tried.
const double KNOT_CHECK_FRACTION = 1e-7;
const double KNOT_CHECK_TIGHTEN = 0.1;
const double KNOT_CHECK_FLOOR = 1e-11;
// Radii: a zero curvature stands for this radius; above the limit a radius prints Infinite.
const double FLAT_RADIUS = 1e12;
const double INFINITE_RADIUS = 1e11;
// Doubles per patch corner in the report: point, du, d2u, dv, d2v, dudv.
const int CORNER_DOUBLES = 18;
// Knots per line of the knot lists: the first line holds 7, the others 8.
const int FIRST_KNOT_LINE = 7;
const int KNOT_LINE = 8;

// Stored knots of a direction (the uniform vector for forms 's' and 'z').
std::vector<double> stored_knots(const psurface* s, bool u)
{
    const int p = u ? s->degree_u : s->degree_v;
    // The stored vector leaves out the outermost knot at each end, so its length is poles + degree
    // - 1: 5 poles of degree 3 have 7 stored knots, for example 0 0 0 1 2 2 2.
    const int nk = (u ? s->ncols : s->nrows) + p - 1;
    const double* k = u ? s->uknots : s->vknots;
    std::vector<double> out((size_t)nk);
    if (s->form == 'n' && k)
        out.assign(k, k + nk);
    else
        make_uniform_knot_vector(p, nk, out.data());
    return out;
}

// One joint test: a, b the legs before and after in the reference line; check(a, b) of every
// line. Returns false when the surface bends there.
template <class Leg>
bool joint_is_smooth(int nlines, Leg legs)
{
    double a[3], b[3];
    legs(0, a, b);
    int c = 0;
    for (int k = 1; k < 3; k++)
        if (std::fabs(a[k]) > std::fabs(a[c]))
            c = k;
    // A zero leg on the reference line gives no ratio; it counts as a bend, which also keeps the
    // division below from a zero divisor.
    if (std::fabs(a[c]) == 0.0)
        return false;
    const double r = b[c] / a[c], t = BEND_FRACTION * std::fabs(b[c]);
    for (int line = 0; line < nlines; line++) {
        legs(line, a, b);
        for (int k = 0; k < 3; k++)
            if (a[k] * r - b[k] > t)
                return false;
    }
    return true;
}

// Two flat sides both give 1e12 and so differ by 0, while a flat side against a radius of 5
// differs by almost 1e12 and exceeds any ordinary tolerance.
double radius_of(const double* d1, const double* d2)
{
    double cur = 0.0;
    get_curve_curvature(d1, d2, &cur);
    return cur > 0.0 ? 1.0 / cur : FLAT_RADIUS;
}

// The raw value, 0 where flat; inverting radius_of there would give 1e-12 instead.
double curvature_of(const double* d1, const double* d2)
{
    double cur = 0.0;
    get_curve_curvature(d1, d2, &cur);
    return cur;
}

void print_vector_lines(const char* label, const double* v)
{
    // The vector is normalised in a copy, because v points into the corner data that
    // compare_borders reads again later.
    double unit[3] = {v[0], v[1], v[2]};
    normalise_vector_len(unit);
    print_info_msg("    %s%f %f %f\n", label, v[0], v[1], v[2]);
    print_info_msg("            Magnitude = %f, Unit dirn = %f %f %f\n", vector_length(v), unit[0], unit[1], unit[2]);
}

void print_second_line(const char* label, const double* d1, const double* d2)
{
    print_info_msg("    %s%f %f %f", label, d2[0], d2[1], d2[2]);
    const double radius = radius_of(d1, d2);
    if (radius > INFINITE_RADIUS)
        print_info_msg("  (Cur = %f, Rad = Infinite)\n", curvature_of(d1, d2));
    else
        print_info_msg("  (Cur = %f, Rad = %f)\n", curvature_of(d1, d2), radius);
}

// The knot check of one direction; true when the list passed.
bool check_knot_list(const std::vector<double>& knots, int degree, bool u)
{
    print_info_msg(u ? "Checking Uknotslist:\n" : "Checking Vknotslist:\n");
    const double range = knots.back() - knots.front();
    // From here t is an absolute distance, while knot_runs_of takes a fraction, hence t / range
    // below. A range of 1 is tried at 1e-7, 1e-8 and so on towards the floor. A zero range gives t
    // = 0, so the loop is skipped and that division is not reached.
    double t = KNOT_CHECK_FRACTION * range;
    bool passed = false;
    int index = 0, mult = 0;
    double value = 0.0;
    while (t > KNOT_CHECK_FLOOR && !passed) {
        const knot_runs r = knot_runs_of(knots.data(), (int)knots.size(), t / range);
        passed = true;
        // A clamped end has exactly `degree` copies in the stored vector, so the end runs need no
        // exception here.
        for (size_t k = 0; k < r.mults.size(); k++)
            if (r.mults[k] > degree) {
                passed = false;
                index = (int)k;
                mult = r.mults[k];
                value = r.values[k];
                if (u)
                    print_warn_msg("  Warning: Having to tighten tol to resolve multiplicity > degree\n");
                else
                    print_info_msg("  Warning: Having to tighten tol to resolve multiplicity > degree\n");
                // Distinct knots lying close together may have been merged into one run; a smaller
                // tolerance can separate them, truly equal knots stay together. Only the first
                // offending run of a pass is kept for the report.
                t *= KNOT_CHECK_TIGHTEN;
                break;
            }
    }
    if (passed) {
        print_info_msg(u ? "  Uknotslist OK\n" : "  Vknotslist OK\n");
        return true;
    }
    print_info_msg(u ? "  Possible invalid Uknotslist:\n" : "  Possible invalid Vknotslist:\n");
    print_info_msg(u ? "    Breakpoint [%d] has multiplicity %d but degu = %d\n"
                     : "    Breakpoint [%d] has multiplicity %d but degv = %d\n",
                   index, mult, degree);
    // t was already tightened after the last failed pass, so the division restores the tolerance
    // that was really tried.
    print_info_msg("    Tolerance checked to = %.15f\n", t / KNOT_CHECK_TIGHTEN);
    print_info_msg("    Multiple knot value = %.15f\n", value);
    return false;
}

void print_knot_line(const char* head, const std::vector<double>& knots)
{
    print_info_msg("%s", head);
    const int n = (int)knots.size();
    for (int i = 0; i < n; i++) {
        print_info_msg(" %f", knots[i]);
        const int written = i + 1;
        // With 16 knots the lines end after knots 7, 15 and 16; the last one is closed by the test
        // for the final knot.
        const bool line_end = written == FIRST_KNOT_LINE || (written > FIRST_KNOT_LINE && (written - FIRST_KNOT_LINE) % KNOT_LINE == 0);
        if (line_end || i == n - 1)
            print_info_msg(" \n");
    }
}

// Corner data access: patch p, corner c, quantity q (0 point, 1 du, 2 d2u, 3 dv, 4 d2v, 5 dudv).
struct corner_data {
    std::vector<double> data;
    // Patches per row, the stride of at(); it must be set before the first access. u runs fastest:
    // with nu = 2, patch (1,0), corner 1, dv (q = 3) starts at ((1 * 2 + 0) * 4 + 1) * 18 + 9 =
    // 171.
    int nu = 0;
    const double* at(int v, int u, int corner, int q) const
    {
        return &data[((size_t)(v * nu + u) * 4 + corner) * CORNER_DOUBLES + 3 * q];
    }
};

double difference(const double* a, const double* b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return vector_length(d);
}

void print_named_vector(const char* name, int v, int u, int corner, const double* d)
{
    double unit[3] = {d[0], d[1], d[2]};
    normalise_vector_len(unit);
    print_info_msg("    %s for (%d,%d) corner %d  =  %f %f %f\n", name, v, u, corner, d[0], d[1], d[2]);
    print_info_msg("       Magnitude = %f\n", vector_length(d));
    print_info_msg("       Unit dirn = %f %f %f\n", unit[0], unit[1], unit[2]);
}

void print_radius(int v, int u, int corner, double r)
{
    if (r > INFINITE_RADIUS)
        print_info_msg("    (%d,%d) corner %d Radius = Infinite\n", v, u, corner);
    else
        print_info_msg("    (%d,%d) corner %d Radius = %f\n", v, u, corner, r);
}

// Border comparison in one direction (u: neighbour (v, u + 1); v: neighbour (v + 1, u)).
void compare_borders(const corner_data& cd, int nup, int nvp, bool u, double tol)
{
    print_info_msg(u ? "Comparing derivatives across adjacent patches in u-direction\n"
                     : "Comparing derivatives across adjacent patches in v-direction\n");
    // Corners compared: current (a) against neighbour (b), first and second pair.
    const int a1 = u ? 1 : 2, b1 = 0, a2 = 3, b2 = u ? 2 : 1;
    const int dq = u ? 1 : 3, d2q = u ? 2 : 4;
    const char* dname = u ? "du" : "dv";
    double max_d = 0, max_r = 0, max_x = 0;
    bool reported = false;
    // The inner loop steps in the compared direction and stops one patch early, as the last patch
    // has no neighbour there: 3 x 2 patches (u x v) have 2 * 2 = 4 borders in u and 3 * 1 = 3 in
    // v.
    const int outer = u ? nvp : nup, inner = u ? nup - 1 : nvp - 1;
    for (int o = 0; o < outer; o++)
        for (int i = 0; i < inner; i++) {
            const int v = u ? o : i, uu = u ? i : o;
            const int nv = u ? v : v + 1, nu = u ? uu + 1 : uu;
            // Each pair is one shared point seen from both patches. In u, corners 1 and 3 of the
            // current patch meet 0 and 2 of the next; in v, corners 2 and 3 meet 0 and 1.
            const int ca[2] = {a1, a2}, cb[2] = {b1, b2};
            double D[2], R[2], X[2], ra[2], rb[2];
            for (int k = 0; k < 2; k++) {
                D[k] = difference(cd.at(v, uu, ca[k], dq), cd.at(nv, nu, cb[k], dq));
                // The radii belong to the curves that cross the border, built from the first and
                // second derivatives in the compared direction. They are compared as lengths, not
                // relative to their size.
                ra[k] = radius_of(cd.at(v, uu, ca[k], dq), cd.at(v, uu, ca[k], d2q));
                rb[k] = radius_of(cd.at(nv, nu, cb[k], dq), cd.at(nv, nu, cb[k], d2q));
                R[k] = std::fabs(ra[k] - rb[k]);
                X[k] = difference(cd.at(v, uu, ca[k], 5), cd.at(nv, nu, cb[k], 5));
                // The maxima cover all borders, including those that stay within tol and print
                // nothing.
                max_d = std::max(max_d, D[k]);
                max_r = std::max(max_r, R[k]);
                max_x = std::max(max_x, X[k]);
            }
            // One tolerance serves derivative lengths, radii and cross derivatives alike; a single
            // value above it at either corner gets the border reported.
            if (std::max({D[0], D[1], R[0], R[1], X[0], X[1]}) <= tol)
                continue;
            reported = true;
            print_info_msg("Differences between patches (%d,%d) & (%d,%d):\n", v, uu, nv, nu);
            for (int k = 0; k < 2; k++) {
                if (D[k] > tol) {
                    print_named_vector(dname, v, uu, ca[k], cd.at(v, uu, ca[k], dq));
                    print_named_vector(dname, nv, nu, cb[k], cd.at(nv, nu, cb[k], dq));
                    print_info_msg("\n");
                }
                if (R[k] > tol) {
                    print_radius(v, uu, ca[k], ra[k]);
                    print_radius(nv, nu, cb[k], rb[k]);
                    print_info_msg("       Difference = %f\n", R[k]);
                    print_info_msg("\n");
                }
            }
            for (int k = 0; k < 2; k++)
                if (X[k] > tol) {
                    print_named_vector("dudv", v, uu, ca[k], cd.at(v, uu, ca[k], 5));
                    print_named_vector("dudv", nv, nu, cb[k], cd.at(nv, nu, cb[k], 5));
                    print_info_msg("\n");
                }
        }
    if (reported) {
        if (max_d > tol)
            print_info_msg("   Max first derivative difference found    = %f\n", max_d);
        if (max_r > tol)
            print_info_msg("   Max radius of curvature difference found = %f\n", max_r);
        if (max_x > tol)
            print_info_msg("   Max cross derivative difference found    = %f\n", max_x);
    } else {
        print_info_msg("   No differences beyond tol found\n");
    }
    print_info_msg("\n");
}

} // namespace

int psurface_is_tangent_continuous(const psurface* s, int* smooth)
{
    *smooth = 1;
    // A null or rejected surface also leaves *smooth at 1, so the result 1 does not prove that the
    // net was examined.
    if (!s || s->form != 'n' || check_psurface_record(s) != 0)
        return 0;
    const psurface_aux* aux = s->aux;
    for (int direction = 0; direction < 2 && *smooth; direction++) {
        const bool u = direction == 0;
        const int p = u ? s->degree_u : s->degree_v;
        const int count = u ? s->ncols : s->nrows;
        knot_runs r;
        // Distinct knots and multiplicities cached in aux are used as they stand, so they have to
        // match the current knot vector; without them the runs are formed from the stored knots
        // with tolerance 0.
        if (aux && (u ? aux->uvalues : aux->vvalues)) {
            const int n = u ? aux->nu : aux->nv;
            r.values.assign(u ? aux->uvalues : aux->vvalues, (u ? aux->uvalues : aux->vvalues) + n);
            r.mults.assign(u ? aux->umults : aux->vmults, (u ? aux->umults : aux->vmults) + n);
        } else {
            r = knot_runs_of(u ? s->uknots : s->vknots, count + p - 1, 0.0);
        }
        const int nd = (int)r.values.size();
        // k is the sum of the multiplicities before run j, which at a full joint is the index of
        // the pole lying on it. Cubic runs 3, 3, 3 belong to 7 poles: at j = 1, k = 3, the pole
        // shared by poles 0..3 and 3..6.
        int k = nd > 0 ? r.mults[0] : 0;
        for (int j = 1; j < nd - 1; j++) {
            // A knot with fewer than p copies leaves the first derivative continuous, so only full
            // joints are tested. The bounds on k keep the legs to poles k - 1 and k + 1 inside the
            // net.
            if (r.mults[j] == p && k >= 1 && k + 1 < count) {
                const bool ok = u ? joint_is_smooth(s->nrows,
                                                    [s, k](int line, double* a, double* b) {
                                                        for (int x = 0; x < 3; x++) {
                                                            a[x] = s->rows[line][k][x] - s->rows[line][k - 1][x];
                                                            b[x] = s->rows[line][k + 1][x] - s->rows[line][k][x];
                                                        }
                                                    })
                                  : joint_is_smooth(s->ncols, [s, k](int line, double* a, double* b) {
                                        for (int x = 0; x < 3; x++) {
                                            a[x] = s->rows[k][line][x] - s->rows[k - 1][line][x];
                                            b[x] = s->rows[k + 1][line][x] - s->rows[k][line][x];
                                        }
                                    });
                if (!ok) {
                    *smooth = 0;
                    // One bend decides the result: this ends the joints of the direction, and the
                    // outer condition then skips the other direction.
                    break;
                }
            }
            // Runs that were not tested count too, otherwise k would point at the wrong pole for
            // later joints.
            k += r.mults[j];
        }
    }
    return 0;
}

int print_psurface_derivatives(const psurface* s, double tol)
{
    print_info_msg("----------- GCO PSURFACE DERIVATIVES -----------\n");
    if (check_psurface_record(s) != 0) {
        print_error_msg("Unable to continue due to knotlist error\n");
        return 0;
    }
    const std::vector<double> uk = stored_knots(s, true), vk = stored_knots(s, false);
    // Both lists are checked before either result is tested, so a fault in u does not hide the
    // report on v.
    const bool u_ok = check_knot_list(uk, s->degree_u, true);
    const bool v_ok = check_knot_list(vk, s->degree_v, false);
    if (!u_ok || !v_ok) {
        print_error_msg("Unable to continue due to knotlist error\n");
        return 0;
    }
    // Patches are the spans between distinct knots: 0 0 0 1 2 2 2 has three distinct values and so
    // 2 patches.
    const int nup = (int)knot_runs_of(uk.data(), (int)uk.size(), 0.0).values.size() - 1;
    const int nvp = (int)knot_runs_of(vk.data(), (int)vk.size(), 0.0).values.size() - 1;
    corner_data cd;
    cd.nu = nup;
    cd.data.assign((size_t)nup * nvp * 4 * CORNER_DOUBLES, 0.0);
    int npatches = 0;
    // The patch count must agree with the one that sized the buffer, since corner_data::at
    // computes its offsets from nup.
    if (eval_psurface_patch_corner_derivs(s, 2, cd.data.data(), &npatches) != 0 || npatches != nup * nvp) {
        print_error_msg("Unable to continue due to knotlist error\n");
        return 0;
    }
    print_info_msg("Derivative equality tolerance being used = %f\n", tol);
    print_info_msg("Degree in u-direction:  %d\n", s->degree_u);
    print_info_msg("Degree in v-direction:  %d\n", s->degree_v);
    print_info_msg("# of rows in control polygon:  %d\n", s->nrows);
    print_info_msg("# of cols in control polygon:  %d\n", s->ncols);
    print_info_msg("# of patches in u-direction:  %d\n", nup);
    print_info_msg("# of patches in v-direction:  %d\n", nvp);
    print_info_msg("\n");
    print_info_msg("Patch corners numbered as follows:\n");
    print_info_msg("     +--------+\n");
    print_info_msg("  ^  |2      3|\n");
    print_info_msg("  |  |        |\n");
    print_info_msg("  v  |        |\n");
    print_info_msg("     |0      1|\n");
    print_info_msg("     +--------+\n");
    print_info_msg("         u->\n");
    print_info_msg("\n");
    for (int v = 0; v < nvp; v++)
        for (int u = 0; u < nup; u++) {
            print_info_msg("Patch (%d,%d):\n", v, u);
            double corners[4][3];
            for (int c = 0; c < 4; c++) {
                // Evaluated points are relative to the surface origin, which is added back for
                // printing; derivatives are unaffected by a shift and are printed as they are.
                const double* pt = cd.at(v, u, c, 0);
                for (int k = 0; k < 3; k++)
                    corners[c][k] = pt[k] + s->origin[k];
                print_info_msg("  Corner %d:\n", c);
                print_info_msg("    Pnt  =  X%f Y%f Z%f\n", corners[c][0], corners[c][1], corners[c][2]);
                print_vector_lines("du   =  ", cd.at(v, u, c, 1));
                print_second_line("d2u  =  ", cd.at(v, u, c, 1), cd.at(v, u, c, 2));
                print_vector_lines("dv   =  ", cd.at(v, u, c, 3));
                print_second_line("d2v  =  ", cd.at(v, u, c, 3), cd.at(v, u, c, 4));
                print_vector_lines("dudv =  ", cd.at(v, u, c, 5));
            }
            print_info_msg("      Chordal width corners  0 -> 1 =  %f\n", difference(corners[0], corners[1]));
            print_info_msg("      Chordal width corners  2 -> 3 =  %f\n", difference(corners[2], corners[3]));
            print_info_msg("      Chordal height corners 0 -> 2 =  %f\n", difference(corners[0], corners[2]));
            print_info_msg("      Chordal height corners 1 -> 3 =  %f\n", difference(corners[1], corners[3]));
        }
    print_info_msg("\n");
    // The other forms have no knot list of their own here; uk and vk then hold the generated
    // uniform vector.
    if (s->form == 'n') {
        print_knot_line("U knots ", uk);
        print_knot_line(" \nV knots ", vk);
        print_info_msg(" \n");
    }
    if (nup > 1)
        compare_borders(cd, nup, nvp, true, tol);
    if (nvp > 1)
        compare_borders(cd, nup, nvp, false, tol);
    return 0;
}
