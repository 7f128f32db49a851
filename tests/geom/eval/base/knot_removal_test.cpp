/*
 * Tests knot removal on curves and surface rows by building a shape, adding knots that do not
 * change it, removing knots and comparing the result with the starting shape. Curves travel as
 * FullCurve values: helpers build or convert them, refine them by knot insertion, run the
 * tolerance-checked removal on a copy and sample points to measure the deviation. Two routes are
 * covered: removal that tests each knot against a tolerance, and a count step followed by a forced
 * pass that removes the number of knots it is given. The forced route is checked against the
 * tested one, and then on a whole surface, whose rows must lose the same knots.
 */
#include "geom/eval/base/knot_removal.h"

#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/psurface_net.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"
#include "model/gco_alloc.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

// A curve in the form knot removal works on: homogeneous poles and the full knot vector.
struct FullCurve {
    int p = 0;
    int rational = 0;
    std::vector<double> hpoles;   // x w, y w, z w, w
    // Its length is npoles + p + 1, one knot more at each end than the pcurve and surface knot
    // arrays hold. Code that passes these knots to the evaluator or to insertion therefore skips
    // the first and last entry.
    std::vector<double> knots;    // full vector
    // Each pole takes four doubles even when the curve is not rational; its weight is then 1.
    int npoles() const { return (int)hpoles.size() / 4; }
};

// Multiplies each Cartesian point by its weight and repeats the first and last stored knot. With 9
// points of degree 2, the 10 stored knots become 12, which is 9 + 2 + 1.
FullCurve from_pcurve(const pcurve* c)
{
    FullCurve f;
    f.p = c->degree;
    f.rational = c->rational > 0;
    for (int i = 0; i < c->npoints; i++) {
        double w = f.rational ? c->points[i][3] : 1.0;
        for (int k = 0; k < 3; k++)
            f.hpoles.push_back(c->points[i][k] * w);
        f.hpoles.push_back(w);
    }
    const int nk = c->npoints + c->degree - 1;
    f.knots.push_back(c->knots[0]);
    f.knots.insert(f.knots.end(), c->knots, c->knots + nk);
    f.knots.push_back(c->knots[nk - 1]);
    return f;
}

// Inserts t `times` times (Boehm insertion on the stored knots), keeping the shape.
FullCurve with_inserted(const FullCurve& f, double t, int times)
{
    const int n = f.npoles();
    // Unit weights throughout: the insertion writes weights only for rational curves.
    std::vector<double> xyz((size_t)(n + times) * 3), w((size_t)(n + times), 1.0);
    // Insertion works on Cartesian points with separate weights, so the weight is divided out here
    // and multiplied back in afterwards. A zero weight is not allowed.
    for (int i = 0; i < n; i++) {
        w[i] = f.hpoles[4 * i + 3];
        for (int k = 0; k < 3; k++)
            xyz[3 * i + k] = f.hpoles[4 * i + k] / w[i];
    }
    // Drops the extra end knots, then makes room for the new ones, since the insertion grows the
    // array in place.
    std::vector<double> stored(f.knots.begin() + 1, f.knots.end() - 1);
    stored.resize(stored.size() + times);
    int count = n;
    // count goes in as the old number of poles and comes back as the new one; the copies below
    // rely on it rather than on n + times, so poles and knots stay consistent.
    insert_bspline_knot(xyz.data(), &count, f.p, stored.data(), f.rational, w.data(), 3, t, times);
    FullCurve g;
    g.p = f.p;
    g.rational = f.rational;
    for (int i = 0; i < count; i++) {
        for (int k = 0; k < 3; k++)
            g.hpoles.push_back(xyz[3 * i + k] * w[i]);
        g.hpoles.push_back(w[i]);
    }
    g.knots.push_back(stored[0]);
    g.knots.insert(g.knots.end(), stored.begin(), stored.begin() + count + f.p - 1);
    g.knots.push_back(stored[count + f.p - 2]);
    return g;
}

// Evaluates the curve at t into out, which needs room for three doubles. It returns void because
// ASSERT_EQ leaves the function with a plain return; a failure here ends this helper, not the
// calling test.
void point_at(const FullCurve& f, double t, double* out)
{
    const int n = f.npoles();
    std::vector<double> xyz((size_t)3 * n), w((size_t)n);
    for (int i = 0; i < n; i++) {
        w[i] = f.hpoles[4 * i + 3];
        for (int k = 0; k < 3; k++)
            xyz[3 * i + k] = f.hpoles[4 * i + k] / w[i];
    }
    // The data pointer plus one skips the extra first knot, giving the evaluator the stored form.
    // The 0 before t asks for the position without derivatives.
    ASSERT_EQ(eval_nurbs_curve_derivs(xyz.data(), n, f.p, f.knots.data() + 1, 1, w.data(), 3, 0, t, out), 0);
}

// Largest distance between two curves over the same knot range.
double max_gap(const FullCurve& a, const FullCurve& b)
{
    // Both curves are sampled at the same 201 parameters, so this measures the parametrisation as
    // well as the shape: the same path run at a different speed would show a gap.
    double worst = 0.0, t0 = a.knots.front(), t1 = a.knots.back();
    for (int i = 0; i <= 200; i++) {
        double t = t0 + (t1 - t0) * i / 200.0, pa[3], pb[3];
        point_at(a, t, pa);
        point_at(b, t, pb);
        worst = std::max(worst, std::sqrt((pa[0] - pb[0]) * (pa[0] - pb[0]) + (pa[1] - pb[1]) * (pa[1] - pb[1])
                                          + (pa[2] - pb[2]) * (pa[2] - pb[2])));
    }
    return worst;
}

// Removes knots from a copy of f with remove_curve_knot_tol.
FullCurve removed(const FullCurve& f, double tol, int* count)
{
    // The removal overwrites its arrays and lowers both sizes, so it works on a copy and the
    // vectors are cut to the new sizes afterwards. Each removed knot must cost exactly one pole
    // and one knot.
    FullCurve g = f;
    int npoles = g.npoles(), nknots = (int)g.knots.size();
    *count = remove_curve_knot_tol(g.hpoles.data(), &npoles, g.p, g.rational, g.knots.data(), &nknots, tol);
    EXPECT_EQ(npoles, f.npoles() - *count);
    EXPECT_EQ(nknots, (int)f.knots.size() - *count);
    g.hpoles.resize((size_t)npoles * 4);
    g.knots.resize((size_t)nknots);
    return g;
}

// A cubic B-spline with a genuine interior knot at 0.25 (a C2 join that no single cubic has).
FullCurve cubic_with_essential_knot()
{
    FullCurve f;
    f.p = 3;
    const double pts[5][3] = {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3, 3, 0}, {4, 0, 2}};
    for (auto& q : pts) {
        f.hpoles.insert(f.hpoles.end(), q, q + 3);
        f.hpoles.push_back(1.0);
    }
    // Five poles of degree 3 need 5 + 3 + 1 = 9 knots: four at each end and the single one at
    // 0.25.
    f.knots = {0, 0, 0, 0, 0.25, 1, 1, 1, 1};
    return f;
}

// Largest deviation from radius r at 361 samples, measured from the z axis. z is ignored, so this
// suits curves around the origin in the xy plane.
double radius_error(const FullCurve& f, double r)
{
    double worst = 0.0;
    for (int i = 0; i <= 360; i++) {
        double t = f.knots.front() + (f.knots.back() - f.knots.front()) * i / 360.0, q[3];
        point_at(f, t, q);
        worst = std::max(worst, std::fabs(std::hypot(q[0], q[1]) - r));
    }
    return worst;
}

} // namespace

TEST(KnotRemoval, InsertedKnotsGoAndTheShapeStays)
{
    FullCurve bezier;
    bezier.p = 3;
    const double pts[4][3] = {{0, 0, 0}, {1, 3, 1}, {3, -2, 0}, {4, 1, 2}};
    for (auto& q : pts) {
        bezier.hpoles.insert(bezier.hpoles.end(), q, q + 3);
        bezier.hpoles.push_back(1.0);
    }
    bezier.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    struct Case {
        const char* name;
        FullCurve curve;
        int removable;
    };
    const Case cases[] = {
        {"one copy", with_inserted(bezier, 0.3, 1), 1},
        {"two copies", with_inserted(bezier, 0.3, 2), 2},
        {"full multiplicity", with_inserted(bezier, 0.3, 3), 3},
        {"two knots", with_inserted(with_inserted(bezier, 0.3, 2), 0.7, 1), 3},
        {"beside an essential knot", with_inserted(cubic_with_essential_knot(), 0.6, 2), 2},
    };
    // The count must match exactly: too few means a redundant knot was kept, too many means the
    // shape was changed. In the last case both copies of 0.6 go while the knot at 0.25 has to
    // survive, so 2 is expected and not 3.
    for (const Case& c : cases) {
        int count = 0;
        FullCurve g = removed(c.curve, 1e-9, &count);
        EXPECT_EQ(count, c.removable) << c.name;
        EXPECT_LT(max_gap(c.curve, g), 1e-10) << c.name;
    }
    // Back to the Bezier segment: the original poles exactly.
    int count = 0;
    // Three insertions raise 4 poles to 7, and removing all three must bring back 4.
    FullCurve g = removed(with_inserted(bezier, 0.3, 3), 1e-9, &count);
    ASSERT_EQ(g.npoles(), 4);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(g.hpoles[i], bezier.hpoles[i], 1e-12) << i;
}

TEST(KnotRemoval, KnotsThatShapeTheCurveStay)
{
    FullCurve f = cubic_with_essential_knot();
    int count = 0;
    FullCurve g = removed(f, 1e-6, &count);
    EXPECT_EQ(count, 0);
    // Exact comparison is intended: a refused removal must leave poles and knots untouched,
    // without even rounding differences.
    EXPECT_EQ(g.hpoles, f.hpoles);
    EXPECT_EQ(g.knots, f.knots);
    // A tolerance wide enough lets it go: the curve then is one cubic segment.
    g = removed(f, 100.0, &count);
    // The same knot is now accepted, so 5 poles become 4, the number a single cubic has.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(g.npoles(), 4);
}

TEST(KnotRemoval, ExactCircleKeepsItsJointsAndLosesAnInsertedKnot)
{
    const double centre[3] = {0, 0, 0};
    conic* arc = make_arc(centre, 3.0, 0.0, 2 * PI);
    pcurve* c = nullptr;
    ASSERT_EQ(convert_conic_to_pcurve(arc, &c), 0);
    free_conic(&arc);
    FullCurve circle = from_pcurve(c);
    free_pcurve(&c);
    // Checks the starting curve first, so that a later radius error can be blamed on the removal.
    ASSERT_LT(radius_error(circle, 3.0), 1e-12);

    // The double knots between the quadratic arcs cannot go: no rational quadratic traces
    // the longer arc that a removal would make.
    int count = 0;
    FullCurve g = removed(circle, 1e-6, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(g.hpoles, circle.hpoles);

    // A knot inserted inside the first arc goes again (in rational, homogeneous form), and the
    // curve is still the circle of radius 3.
    double mid = 0.5 * (circle.knots[2] + circle.knots[3]);
    // In a quadratic's full vector the start knot fills entries 0 to 2, so entries 2 and 3 bound
    // the first arc and mid lies strictly inside it.
    FullCurve more = with_inserted(circle, mid, 1);
    g = removed(more, 1e-9, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(g.npoles(), circle.npoles());
    EXPECT_LT(radius_error(g, 3.0), 1e-10);
    // Stronger than the radius check: the curve must also pass each point at the same parameter as
    // before.
    EXPECT_LT(max_gap(circle, g), 1e-10);
}

TEST(KnotRemoval, CurvesWithoutInteriorKnotsAreLeftAlone)
{
    FullCurve line;
    line.p = 1;
    line.hpoles = {0, 0, 0, 1, 1, 1, 1, 1};
    line.knots = {0, 0, 1, 1};
    // Starts at -1 so that the 0 expected below must have been written by the removal. The wide
    // tolerance of 1.0 shows that the lack of interior knots, not the tolerance, stops it.
    int count = -1;
    FullCurve g = removed(line, 1.0, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(g.hpoles, line.hpoles);
}

TEST(KnotRemoval, RowCountsAndTheForcedPass)
{
    // Distinct knots 0, 0.25 (essential), 0.5 (inserted twice), 1.
    FullCurve row = with_inserted(cubic_with_essential_knot(), 0.5, 2);
    // There are four distinct knots but five slots, prefilled with 9. The zeros expected below
    // show that the end knots and the spare slot are written too.
    int counts[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(count_removable_psurface_knots_tol(row.hpoles.data(), row.npoles(), 3, 0, 5, row.knots.data(),
                                                 (int)row.knots.size(), 1e-9, counts), 2);
    const int expected[5] = {0, 0, 2, 0, 0};
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(counts[k], expected[k]) << k;

    // The pass removes what it is told, as the tested removal would.
    const double distinct[4] = {0, 0.25, 0.5, 1};
    // Runs parallel to distinct, as removals does. The multiplicities add up to the full knot
    // count: 4 + 1 + 2 + 4 = 11.
    const int mults[4] = {4, 1, 2, 4};
    const int removals[4] = {0, 0, 2, 0};
    FullCurve forced = row;
    int npoles = forced.npoles(), new_mults[4], new_count = 0;
    std::vector<double> new_knots(forced.knots.size());
    ASSERT_EQ(remove_psurface_knots_pass(forced.hpoles.data(), &npoles, 3, mults, distinct, 4,
                                         forced.knots.data(), (int)forced.knots.size(), removals, new_mults,
                                         new_knots.data(), &new_count), 0);
    EXPECT_EQ(npoles, row.npoles() - 2);
    EXPECT_EQ(new_count, (int)row.knots.size() - 2);
    // A knot removed completely keeps its slot with multiplicity 0, so the array stays aligned
    // with distinct.
    const int expected_mults[4] = {4, 1, 0, 4};
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(new_mults[k], expected_mults[k]);
    forced.hpoles.resize((size_t)npoles * 4);
    forced.knots.assign(new_knots.begin(), new_knots.begin() + new_count);
    int count = 0;
    // Runs the tolerance-checked removal on the same row as a reference; both routes must give
    // equal knots and, up to rounding, equal poles.
    FullCurve tested = removed(row, 1e-9, &count);
    EXPECT_EQ(forced.knots, tested.knots);
    for (size_t i = 0; i < tested.hpoles.size(); i++)
        EXPECT_NEAR(forced.hpoles[i], tested.hpoles[i], 1e-12);
    EXPECT_LT(max_gap(row, forced), 1e-10);
}

TEST(KnotRemoval, ForcedPassMovesTheCurveWhereToldTo)
{
    // Removing the essential knot without a test gives one cubic, which misses the original.
    FullCurve f = cubic_with_essential_knot();
    // The pass takes no tolerance, so the 1 in removals is carried out although the tested removal
    // refuses this knot at 1e-6.
    const double distinct[3] = {0, 0.25, 1};
    const int mults[3] = {4, 1, 4}, removals[3] = {0, 1, 0};
    int npoles = f.npoles(), new_mults[3], new_count = 0;
    std::vector<double> new_knots(f.knots.size());
    FullCurve g = f;
    ASSERT_EQ(remove_psurface_knots_pass(g.hpoles.data(), &npoles, 3, mults, distinct, 3, f.knots.data(),
                                         (int)f.knots.size(), removals, new_mults, new_knots.data(),
                                         &new_count), 0);
    EXPECT_EQ(npoles, 4);
    EXPECT_EQ(new_count, 8);
    g.hpoles.resize(16);
    g.knots.assign(new_knots.begin(), new_knots.begin() + 8);
    // A lower bound on the error: it proves the pass really dropped a knot that matters, instead
    // of quietly keeping it.
    EXPECT_GT(max_gap(f, g), 1e-3);
}

TEST(KnotRemoval, CountFailsWhenWorkArraysCannotBeHad)
{
    FullCurve row = with_inserted(cubic_with_essential_knot(), 0.5, 1);
    int counts[4];
    ProgressCapture capture;
    // Set only after the row is built, so that the failure hits the count call. It is switched off
    // again before the checks, so later code can allocate normally.
    gco_fail_alloc_after(0);
    int result = count_removable_psurface_knots_tol(row.hpoles.data(), row.npoles(), 3, 0, 4, row.knots.data(),
                                                    (int)row.knots.size(), 1e-9, counts);
    gco_fail_alloc_after(-1);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(capture.text(), "Memory allocation error\n");
}

TEST(KnotRemoval, SurfaceRowsLoseAnInsertedKnotTogether)
{
    // A cubic-by-quadratic surface with the u knot 0.6 inserted twice: every row allows both
    // removals (and none of the knot at 1), the pass takes them from every row, and the surface
    // is the one it was.
    std::vector<double> xyz;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 5; c++)
            xyz.insert(xyz.end(), {(double)c, (double)r, std::sin(1.3 * c + r) + 0.2 * c * r});
    // Stored form, without the extra end knots: 5 + 3 - 1 = 7 in u and 3 + 2 - 1 = 4 in v.
    const std::vector<double> uknots = {0, 0, 0, 1, 2, 2, 2}, vknots = {0, 0, 1, 1};
    auto surface_from = [&](const std::vector<double>& net, int nu, const std::vector<double>& uk) {
        std::vector<double> poles;
        for (int i = 0; i < nu * 3; i++)
            poles.insert(poles.end(), {net[3 * i], net[3 * i + 1], net[3 * i + 2], 1.0});
        return make_psurface('n', 3, 2, nu, 3, poles, uk, vknots, 0);
    };
    psurface* original = surface_from(xyz, 5, uknots);

    std::vector<double> refined = xyz, stored = uknots, w(7 * 3, 1.0);
    // Room for 7 by 3 poles of three coordinates, since two insertions raise the 5 poles of each
    // row to 7. The u index runs fastest, so pole c of row r starts at 3 * (r * 7 + c).
    refined.resize(3 * 7 * 3);
    stored.resize(stored.size() + 2);
    int nu = 5, nv = 3;
    ASSERT_EQ(split_psurface_net_at_u(refined.data(), &nu, &nv, 3, stored.data(), 0, w.data(), 0.6, 2), 0);
    ASSERT_EQ(nu, 7);
    // Adds the end knots that the removal functions expect: 9 stored knots become 11, which is 7 +
    // 3 + 1.
    std::vector<double> full = {0};
    full.insert(full.end(), stored.begin(), stored.end());
    full.push_back(2);
    ASSERT_EQ(full.size(), 11u);

    // Rows as homogeneous poles; the removal count of each knot is the smallest over the rows.
    std::vector<std::vector<double>> rows(3);
    // The interior entries start high so that the minimum over the rows replaces them; the end
    // knots stay at 0 and are never removed. The minimum is needed because the rows share one u
    // knot vector: taking more from one row than another would leave rows of different lengths.
    int allowed[4] = {0, 99, 99, 0};
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 7; c++) {
            rows[r].insert(rows[r].end(), refined.begin() + 3 * (r * 7 + c), refined.begin() + 3 * (r * 7 + c) + 3);
            rows[r].push_back(1.0);
        }
        int counts[4];
        ASSERT_EQ(count_removable_psurface_knots_tol(rows[r].data(), 7, 3, 0, 4, full.data(), 11, 1e-9, counts), 2);
        for (int k = 1; k <= 2; k++)
            allowed[k] = std::min(allowed[k], counts[k]);
    }
    EXPECT_EQ(allowed[1], 2);
    EXPECT_EQ(allowed[2], 0);

    const double distinct[4] = {0, 0.6, 1, 2};
    const int mults[4] = {4, 2, 1, 4};
    std::vector<double> net, knots(11);
    int new_count = 0, new_mults[4];
    // Each row starts from the same unreduced knot vector and the same removals, so each call
    // writes the same new knots and those of the last row serve for the surface.
    for (int r = 0; r < 3; r++) {
        int npoles = 7;
        ASSERT_EQ(remove_psurface_knots_pass(rows[r].data(), &npoles, 3, mults, distinct, 4, full.data(), 11, allowed,
                                             new_mults, knots.data(), &new_count), 0);
        ASSERT_EQ(npoles, 5);
        // Keeps x, y, z and drops the weight, which is 1 throughout this surface.
        for (int c = 0; c < 5; c++)
            net.insert(net.end(), rows[r].begin() + 4 * c, rows[r].begin() + 4 * c + 3);
    }
    ASSERT_EQ(new_count, 9);
    // Without its first and last entry, the reduced vector of 9 must equal the 7 stored knots the
    // surface began with.
    EXPECT_EQ(std::vector<double>(knots.begin() + 1, knots.begin() + 8), uknots);
    psurface* reduced = surface_from(net, 5, uknots);
    // The samples include both ends, the removed knot 0.6 and the remaining knot 1, where a wrong
    // removal could show.
    for (double u : {0.0, 0.3, 0.6, 1.0, 1.5, 2.0})
        for (double v : {0.0, 0.4, 1.0}) {
            const double uv[2] = {u, v};
            double a[3], b[3];
            ASSERT_EQ(eval_psurface_points(original, 1, uv, a), 0);
            ASSERT_EQ(eval_psurface_points(reduced, 1, uv, b), 0);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(a[k], b[k], 1e-10) << u << " " << v;
        }
    free_psurface(&original);
    free_psurface(&reduced);
}
