// Subdivision of failed fit spans: quartering, halving, and new samples on surface break lines.

#include "brep/validate/uv_sample_refine.h"

#include "brep/validate/brep_face_fixture.h"
#include "brep/validate/point_list_inversion.h"
#include "geom/eval/base/curve_eval.h"

#include <cmath>
#include <vector>

namespace {

// A flat B-spline sheet of degree 1 in u with a break at u = 0.5 (x = 0.3), x = 0 .. 2,
// y = 0 .. 1, and the straight edge from (0.1, 0.5) to (1.9, 0.5) across it.
struct break_sheet {
    FaceModel m;
    int curve = -1;
    break_sheet()
    {
        // The poles are x, y, z and weight, three along u for each of two rows in v. The middle
        // pole at x = 0.3 belongs to the knot 0.5, so u = 0 .. 0.5 covers x = 0 .. 0.3 and the
        // rest covers x = 0.3 .. 2.
        m.add_surface(GCO_PSURFACE, make_psurface('n', 1, 1, 3, 2,
                                                  {0, 0, 0, 1, 0.3, 0, 0, 1, 2, 0, 0, 1, 0, 1, 0, 1, 0.3, 1, 0, 1, 2, 1, 0, 1},
                                                  {0, 0.5, 1}, {0, 1}, 0));
        curve = m.block.add(GCO_STRING, make_string({0.1, 0.5, 0, 1.9, 0.5, 0}));
    }
};

// Room for cap samples, in two sets of equal size: the samples themselves and the w arrays, which
// refine_uv_samples takes as its trailing arguments.
struct sample_set {
    std::vector<double> breaks, t, cdata, sdata, uv;
    std::vector<double> wbreaks, wt, wcdata, wsdata, wuv;
    explicit sample_set(size_t cap)
        : breaks(cap), t(cap), cdata(6 * cap), sdata(9 * cap), uv(2 * cap), wbreaks(cap), wt(cap), wcdata(6 * cap),
          wsdata(9 * cap), wuv(2 * cap)
    {
    }
};

sample_set one_span(break_sheet& s)
{
    // One span of four intervals has 5 samples. Quartering raises that to 17, well within the 64
    // allowed for.
    sample_set set(64);
    set.breaks[0] = 0;
    set.breaks[1] = 1;
    for (int i = 0; i < 5; i++) set.t[i] = i / 4.0;
    eval_gco_curve_derivs(s.m.entries(), s.curve, 5, set.t.data(), 0, set.cdata.data());
    std::vector<double> pts(15);
    // cdata holds six values per sample, point and derivative, while the inversion takes bare
    // points, so the coordinates are packed first. The inversion then fills sdata and uv to match.
    for (int i = 0; i < 5; i++)
        for (int k = 0; k < 3; k++) pts[3 * i + k] = set.cdata[6 * i + k];
    invert_point_list_on_surface(pts.data(), 5, s.m.entries(), s.m.surface, 1e-9, set.sdata.data(), set.uv.data());
    return set;
}

TEST(UvSampleRefineTest, QuarteringAndHalving)
{
    struct {
        const char* name;
        // Quartering makes each of the four intervals a span of its own: 5 breaks and 17 samples.
        // Halving makes two spans: 3 breaks and 9 samples.
        int pass, mode, breaks;
    } cases[] = {{"quartered", 0, 4, 5}, {"halved_by_mode", 0, 1, 3}, {"halved_after_pass_2", 3, 4, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        break_sheet s;
        sample_set set = one_span(s);
        surface_knot_breaks info{};   // no break lines: new samples at the middles
        int nb = 2;
        const int flags[1] = {-1};
        ASSERT_EQ(refine_uv_samples(s.m.entries(), s.m.surface, s.curve, c.pass, c.mode, &nb, 4, flags, set.breaks.data(),
                                    set.t.data(), set.cdata.data(), set.sdata.data(), set.uv.data(), &info, set.wbreaks.data(),
                                    set.wt.data(), set.wcdata.data(), set.wsdata.data(), set.wuv.data()),
                  0);
        EXPECT_EQ(nb, c.breaks);
        const int n = 4 * (nb - 1) + 1;
        // With no break lines the new samples stay evenly spaced, and x = 0.1 + 1.8 t shows that
        // the curve data was moved along with its parameter.
        for (int i = 0; i < n; i++) {
            EXPECT_NEAR(set.t[i], (double)i / (n - 1), 1e-12);
            EXPECT_NEAR(set.cdata[6 * i], 0.1 + 1.8 * set.t[i], 1e-12);
        }
        for (int k = 0; k < nb; k++) EXPECT_NEAR(set.breaks[k], (double)k / (nb - 1), 1e-12);
    }
}

TEST(UvSampleRefineTest, HalvingPutsANewSampleOnTheBreakLine)
{
    break_sheet s;
    sample_set set = one_span(s);
    surface_knot_breaks info{};
    get_surface_c0_knots(s.m.entries(), s.m.surface, &info);
    ASSERT_EQ(info.nu, 2);
    int nb = 2;
    // Pass 3 with mode 1 halves the span, so the order is old, new, old: samples 1 and 3 are the
    // new ones in the first two intervals.
    const int flags[1] = {-1};
    ASSERT_EQ(refine_uv_samples(s.m.entries(), s.m.surface, s.curve, 3, 1, &nb, 4, flags, set.breaks.data(), set.t.data(),
                                set.cdata.data(), set.sdata.data(), set.uv.data(), &info, set.wbreaks.data(), set.wt.data(),
                                set.wcdata.data(), set.wsdata.data(), set.wuv.data()),
              0);
    free_surface_break_info(&info);
    // The edge crosses x = 0.3 at t = 0.2 / 1.8 inside the first interval (0 .. 0.25).
    EXPECT_NEAR(set.t[1], 0.2 / 1.8, 1e-6);
    // uv[2] is the u of sample 1, which lies on the break knot.
    EXPECT_NEAR(set.uv[2], 0.5, 1e-6);
    // The interval 0.25 .. 0.5 holds no break, so its new sample is the middle.
    EXPECT_NEAR(set.t[3], 0.375, 1e-12);
}

// The refinement's inversion budget: quartering one span of four intervals makes 12 new
// samples, so a budget of 12 is spent exactly and one of 11 stops the pass with the caller's
// samples unchanged.
TEST(UvSampleRefineTest, InversionBudgetStopsThePass)
{
    struct {
        int budget, result, left, breaks;
    } cases[] = {{12, 0, 0, 5}, {13, 0, 1, 5}, {11, -1, 0, 2}, {0, -1, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        break_sheet s;
        sample_set set = one_span(s);
        // Copies of the whole arrays, unused capacity included, for comparison after a pass that
        // stops early.
        const std::vector<double> t0(set.t), uv0(set.uv);
        surface_knot_breaks info{};
        // The budget is passed by address and counted down. A budget of 13 leaves 1, while 11 is
        // used up completely and still stops the pass.
        int nb = 2, left = c.budget;
        const int flags[1] = {-1};
        EXPECT_EQ(refine_uv_samples(s.m.entries(), s.m.surface, s.curve, 0, 4, &nb, 4, flags, set.breaks.data(),
                                    set.t.data(), set.cdata.data(), set.sdata.data(), set.uv.data(), &info,
                                    set.wbreaks.data(), set.wt.data(), set.wcdata.data(), set.wsdata.data(),
                                    set.wuv.data(), &left),
                  c.result);
        EXPECT_EQ(left, c.left);
        // A stopped pass must also leave the number of breaks at 2, or it would no longer agree
        // with the unchanged samples.
        EXPECT_EQ(nb, c.breaks);
        if (c.result != 0) {
            EXPECT_EQ(set.t, t0);
            EXPECT_EQ(set.uv, uv0);
        }
    }
}

}   // namespace
