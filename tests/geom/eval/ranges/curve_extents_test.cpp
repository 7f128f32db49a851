/*
 * Checks the parameter ranges of curve records: reading and setting them, telling closed curves
 * from open ones, and reversing direction. Curves are reached either through a block of entries,
 * by index or entry pointer, or directly as records. Where a call changes a curve, most checks
 * evaluate points and compare them with known coordinates or with an untouched twin. Curves handed
 * to the block are not freed by the tests, while those kept outside it are freed one by one.
 */
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/curve_extents.h"

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/geom_test_support.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>
#include <cstring>

TEST(CurveExtents, ExtentsByTypeAndErrors)
{
    TestBlock block;
    const double v[3] = {0, 0, 0};
    int arc = block.add(GCO_CONIC, make_conic('a', v, 0, 1, 0, 0.5, 2.0));
    int str = block.add(GCO_STRING, make_string({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}));
    // The knot list has degree + poles - 1 values, here 1 + 3 - 1 = 3, and at degree 1 the curve
    // runs from the first knot to the last, so its range is 1 to 3.
    pcurve* c = make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1}, {1, 2, 3}, 0);
    int pc = block.add(GCO_PCURVE, c);
    int text = block.add(GCO_TEXT, nullptr);
    double s, e;
    ASSERT_EQ(get_gco_curve_extents(block.entries(), arc, &s, &e), 0);
    EXPECT_EQ(s, 0.5);
    EXPECT_EQ(e, 2.0);
    ASSERT_EQ(get_gco_curve_extents(block.entries(), str, &s, &e), 0);
    // Four points make three segments, yet the range ends at 1: a string's parameter is normalised
    // over its whole length, not counted in segments.
    EXPECT_EQ(e, 1.0);
    ASSERT_EQ(get_gco_curve_extents(block.entries(), pc, &s, &e), 0);
    EXPECT_EQ(s, 1.0);
    EXPECT_EQ(e, 3.0);
    // Setting a range on an unsupported type fails silently while reading one reports, so the
    // empty text has to be checked before the read.
    ProgressCapture capture;
    EXPECT_EQ(set_gco_curve_extents(block.entries(), text, 0, 1), -1);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(get_gco_curve_extents(block.entries(), text, &s, &e), -1);
    EXPECT_EQ(capture.text(), "Error in definition of curve extents- unsupported curve type 4\n");
}

TEST(CurveExtents, SettingRangesKeepsThePointSet)
{
    TestBlock block;
    int str = block.add(GCO_STRING, make_string({0, 0, 0, 4, 0, 0}));
    // On a segment 4 long, 0.25 and 0.75 land at x = 1 and x = 3.
    ASSERT_EQ(set_gco_curve_extents(block.entries(), str, 0.25, 0.75), 0);
    double ends[6];
    ASSERT_EQ(get_gco_curve_end_points(block.entries(), str, ends), 0);
    EXPECT_VEC3_NEAR(ends, 1, 0, 0);
    EXPECT_VEC3_NEAR(ends + 3, 3, 0, 0);

    const std::vector<double> poles = {0, 0, 0, 1, 1, 2, 0, 2, 2, -1, 1, 0.5, 3, 3, 0, 1, 4, 0, 2, 1};
    // This twin keeps the full range and supplies the expected points, since the copy in the block
    // gets trimmed.
    pcurve* whole = make_nurbs(3, poles, {0, 0, 0, 1, 2, 2, 2}, 1);
    int pc = block.add(GCO_PCURVE, make_nurbs(3, poles, {0, 0, 0, 1, 2, 2, 2}, 1));
    ASSERT_EQ(set_gco_curve_extents(block.entries(), pc, 0.5, 1.5), 0);
    ASSERT_EQ(get_gco_curve_end_points(block.entries(), pc, ends), 0);
    const double range[2] = {0.5, 1.5};
    double expect[6];
    eval_pcurve(whole, 2, range, 0, expect);
    for (int k = 0; k < 6; k++)
        EXPECT_NEAR(ends[k], expect[k], 1e-12);
    free_pcurve(&whole);
}

TEST(CurveExtents, ClosedTests)
{
    const double v[3] = {0, 0, 0};
    struct Case { char form; double end; int closed; };
    // The two arcs bracket the angular tolerance: 5e-6 past a full turn still closes, 2e-5 short
    // of one does not.
    const Case cases[] = {{'a', 2 * PI + 5e-6, 1}, {'a', 2 * PI - 2e-5, 0}, {'e', 2 * PI, 1}, {'h', 1.0, 0}};
    for (const Case& k : cases) {
        conic* c = make_conic(k.form, v, 0, 2, 1, k.form == 'h' ? -1.0 : 0.0, k.end);
        int closed;
        double range[2];
        get_conic_closed_condition(c, &closed, range);
        EXPECT_EQ(closed, k.closed) << k.form << " " << k.end;
        free_conic(&c);
    }
    // Untrimmed pcurves: coinciding ends close; a collapsed curve is open.
    pcurve* loop = make_nurbs(2, {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 1}, {0, 0, 1, 2, 2}, 0);
    // The ends coincide exactly as in the loop, but the other poles lie only 1e-7 away, so
    // matching ends alone must not count as closed.
    pcurve* dot = make_nurbs(2, {0, 0, 0, 1, 1e-7, 0, 0, 1, 0, 1e-7, 0, 1, 0, 0, 0, 1}, {0, 0, 1, 2, 2}, 0);
    int closed;
    double range[2];
    get_pcurve_closed_condition(loop, &closed, range);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(range[1], 2.0);
    get_pcurve_closed_condition(dot, &closed, range);
    EXPECT_EQ(closed, 0);
    // Trimmed: ends 0.0005 apart close at .001 when the middle is farther.
    pcurve* arc = make_nurbs(2, {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0.0005, 0, 0, 1}, {0, 0, 1, 2, 2}, 0);
    arc->trim = 1;
    get_pcurve_closed_condition(arc, &closed, range);
    EXPECT_EQ(closed, 1);
    free_pcurve(&loop);
    free_pcurve(&dot);
    free_pcurve(&arc);
    TestBlock block;
    int text = block.add(GCO_TEXT, nullptr);
    ProgressCapture capture;
    EXPECT_EQ(get_curve_closed_condition(&block.entries()[text], &closed, range), -1);
    EXPECT_EQ(capture.text(), "Error in checking of curve for closed condition\n");
}

TEST(CurveExtents, ReversalKeepsThePointSet)
{
    // Form 'n': knots 0 0 0 1 2 2 2 stay, extents (0.5, 2) become (0, 1.5).
    const std::vector<double> poles = {0, 0, 0, 1, 1, 2, 0, 2, 2, -1, 1, 0.5, 3, 3, 0, 1, 4, 0, 2, 1};
    pcurve* orig = make_nurbs(3, poles, {0, 0, 0, 1, 2, 2, 2}, 1);
    pcurve* c = make_nurbs(3, poles, {0, 0, 0, 1, 2, 2, 2}, 1);
    c->extents[0] = 0.5;
    reverse_pcurve(&c);
    // Reversal maps u to 2 - u, and these knots are symmetric about 1, so the mirrored list is the
    // same.
    EXPECT_EQ(std::vector<double>(c->knots, c->knots + 7), (std::vector<double>{0, 0, 0, 1, 2, 2, 2}));
    EXPECT_EQ(c->extents[0], 0.0);
    EXPECT_EQ(c->extents[1], 1.5);
    // The samples cover the whole knot range, including 0 and 0.3 below the trimmed start, so the
    // poles are checked beyond the extents.
    for (double u : {0.0, 0.3, 1.0, 1.7, 2.0}) {
        double a[3], b[3], r = 2.0 - u;
        eval_pcurve(orig, 1, &u, 0, a);
        eval_pcurve(c, 1, &r, 0, b);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(a[k], b[k], 1e-12);
    }
    free_pcurve(&c);
    free_pcurve(&orig);

    // A trimmed form 's' curve keeps its trimmed piece: its extents follow the reversal.
    const std::vector<double> sp = {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1, 3, 1, 0, 1};
    pcurve* s = create_pcurve(PCURVE_UNIFORM, 2, 4, sp.data());
    pcurve* s0 = create_pcurve(PCURVE_UNIFORM, 2, 4, sp.data());
    s->trim = s0->trim = 1;
    s->extents[0] = s0->extents[0] = 0.25;
    s->extents[1] = s0->extents[1] = 1.5;
    reverse_pcurve(&s);
    // With the flag at 1 these are fractions of the extents, giving the two ends of the trimmed
    // piece.
    const double t01[2] = {0.0, 1.0};
    double a[6], b[6];
    eval_pcurve(s0, 2, t01, 1, a);
    eval_pcurve(s, 2, t01, 1, b);
    for (int k = 0; k < 3; k++) {
        // The old start has to match the new end, which is the second point in b.
        EXPECT_NEAR(a[k], b[3 + k], 1e-12);
        EXPECT_NEAR(a[3 + k], b[k], 1e-12);
    }
    free_pcurve(&s);
    free_pcurve(&s0);

    // Conics: the point at -phi is the old point at phi; twice restores the record exactly.
    const double centre[3] = {1, 2, 3}, x_axis[3] = {0, 1, 0}, normal[3] = {1, 0, 0};
    conic* arc = make_arc(centre, 2.0, 0.3, 2.0, x_axis, normal);
    conic* ref = copy_conic(&arc);
    reverse_conic(&arc);
    for (double phi : {0.3, 1.0, 2.0}) {
        double p[3], q[3], m = -phi;
        eval_conic_points(ref, 1, &phi, 0, p);
        eval_conic_points(arc, 1, &m, 0, q);
        EXPECT_VEC3_NEAR(q, p[0], p[1], p[2]);
    }
    reverse_conic(&arc);
    // Comparing bytes is stricter than comparing values: a zero that came back as -0.0 would fail
    // here.
    EXPECT_EQ(std::memcmp(arc, ref, sizeof(conic)), 0);
    free_conic(&arc);
    free_conic(&ref);

    TestBlock block;
    int str = block.add(GCO_STRING, make_string({0, 0, 0, 1, 0, 0, 1, 1, 0}));
    reverse_gco_curve(&block.entries()[str]);
    double ends[6];
    get_gco_curve_end_points(block.entries(), str, ends);
    EXPECT_VEC3_NEAR(ends, 1, 1, 0);
    EXPECT_VEC3_NEAR(ends + 3, 0, 0, 0);
}
