// uv curves of single edge uses: the projector by curve type, the sampled method, string
// edges, the pole method and its cutting test, and the loop and topology utilities.

#include "brep/validate/edge_uv_dispatch.h"

#include "brep/validate/brep_face_fixture.h"
#include "brep/validate/edge_uv_projection.h"
#include "brep/validate/face_loop_boxes.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/string_edge_uv.h"
#include "brep/validate/topology_utils.h"
#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/face_fixtures.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/inversion/curve_projection.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "model/progress_fixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class EdgeUvTest : public ProgressFixture {};

int cylinder2(FaceModel& m)
{
    const double o[3] = {0, 0, 0};
    return m.add_surface(GCO_CYLINDER, create_cylinder(3002, 2.0, o));
}

TEST_F(EdgeUvTest, UseAgainstItsEdgeIsReversedWithItsEnds)
{
    FaceModel m;
    cylinder2(m);
    const int curve = m.block.add(GCO_CONIC, slanted_cylinder_ellipse(0, PI));
    double ends_f[6], ends_b[6];
    pcurve *fwd = nullptr, *bwd = nullptr;
    ASSERT_EQ(project_curve_edge_to_uv(m.entries(), m.surface, curve, 1, ends_f, &fwd), 0);
    ASSERT_EQ(project_curve_edge_to_uv(m.entries(), m.surface, curve, -1, ends_b, &bwd), 0);
    // The ellipse runs from (2, 0, 2) at angle 0 to (-2, 0, 0) at angle pi.
    EXPECT_NEAR(ends_f[0], 2, 1e-9);
    EXPECT_NEAR(ends_f[2], 2, 1e-9);
    EXPECT_NEAR(ends_f[3], -2, 1e-9);
    EXPECT_NEAR(ends_f[5], 0, 1e-9);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(ends_b[k], ends_f[3 + k]);
        EXPECT_EQ(ends_b[3 + k], ends_f[k]);
    }
    EXPECT_NEAR(uv_start(bwd, 0), uv_end(fwd, 0), 1e-9);
    EXPECT_NEAR(uv_start(bwd, 1), uv_end(fwd, 1), 1e-9);
    EXPECT_NEAR(uv_end(fwd, 0), 0, 1e-9);    // height 0 at angle pi
    EXPECT_NEAR(uv_end(fwd, 1), PI, 1e-9);
    EXPECT_LE(uv_curve_deviation(m.entries(), m.surface, curve, fwd), 1e-4);
    free_pcurve(&fwd);
    free_pcurve(&bwd);
}

// Most of a turn of the slanted ellipse: four samples on its one span cannot be fitted, so the
// samples are refined (the work arrays grow with them) until the fit holds everywhere.
TEST_F(EdgeUvTest, RefinedSamplesFitALongCurve)
{
    FaceModel m;
    cylinder2(m);
    const int curve = m.block.add(GCO_CONIC, slanted_cylinder_ellipse(0.1, 2 * PI - 0.1));
    double ends[6];
    pcurve* uv = nullptr;
    ASSERT_EQ(project_curve_edge_to_uv(m.entries(), m.surface, curve, 1, ends, &uv), 0);
    // Four cubic pieces over the first samples would have at most 13 poles.
    EXPECT_GT(uv->npoints, 13);
    EXPECT_NEAR(uv_start(uv, 1), 0.1, 1e-6);
    EXPECT_NEAR(uv_end(uv, 1), 2 * PI - 0.1, 1e-6);
    EXPECT_LE(uv_curve_deviation(m.entries(), m.surface, curve, uv), 1e-4);
    free_pcurve(&uv);
}

// A degree-12 free-form patch (x = 4u, y = 3v, z wavy) and a degree-5 edge curve whose ends lie
// on it while its middle bows off it by up to `bow` along z. An edge farther from its surface
// than the fit tolerance cannot be fitted through its sample tangents at that tolerance
// however finely it is sampled; once the refinement has spent its inversions, the remaining
// passes fit what was sampled with the tolerance widened to the curve's distance, so the uv
// curve follows the feet of the edge on the surface instead of failing.
TEST_F(EdgeUvTest, EdgeOffItsHighDegreeSurfaceFollowsItsFootPoints)
{
    auto distance3 = [](const double* a, const double* b) {
        return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    };
    const int du = 12, dv = 3;
    std::vector<double> poles;
    for (int j = 0; j <= dv; j++)
        for (int i = 0; i <= du; i++)
            poles.insert(poles.end(), {4.0 * i / du, 3.0 * j / dv, 0.4 * std::sin(1.3 * i) * std::cos(0.9 * j), 1.0});
    std::vector<double> uknots(2 * du, 0.0), vknots(2 * dv, 0.0);
    std::fill(uknots.begin() + du, uknots.end(), 1.0);
    std::fill(vknots.begin() + dv, vknots.end(), 1.0);
    const struct {
        const char* name;
        double bow;
        double fit_tol;
    } cases[] = {{"off by its control polygon, coarse tolerance", 0.0, 1e-3},
                 {"bowed farther off, fine tolerance", 0.08, 1e-5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaceModel m;
        m.add_surface(GCO_PSURFACE, make_psurface('n', du, dv, du + 1, dv + 1, poles, uknots, vknots, 0));
        // Edge poles over the surface points of a diagonal in (u, v), the interior ones raised.
        const int np = 6;
        std::vector<double> cpoles;
        for (int k = 0; k < np; k++) {
            const double diagonal[2] = {0.1 + 0.8 * k / (np - 1), 0.15 + 0.7 * k * k / ((np - 1.0) * (np - 1))};
            double sp[3];
            ASSERT_EQ(eval_gco_surface_points(m.entries(), m.surface, 1, diagonal, sp), 0);
            const double raise = (k == 0 || k == np - 1) ? 0 : c.bow;
            cpoles.insert(cpoles.end(), {sp[0], sp[1], sp[2] + raise, 1.0});
        }
        std::vector<double> cknots(2 * (np - 1), 0.0);
        std::fill(cknots.begin() + np - 1, cknots.end(), 1.0);
        const int curve = m.block.add(GCO_PCURVE, make_nurbs(np - 1, cpoles, cknots, 0));
        double ends[6];
        pcurve* uv = nullptr;
        ASSERT_EQ(project_curve_edge_to_uv_tol(m.entries(), m.surface, curve, 1, c.fit_tol, ends, &uv), 0);
        // The edge's largest distance from the surface.
        double off = 0;
        for (int i = 0; i <= 40; i++) {
            const double t = i / 40.0;
            double p[3], sd[9], uvp[2] = {0, 0};
            ASSERT_EQ(eval_pcurve((const pcurve*)m.entries()[curve].data, 1, &t, 1, p), 0);
            ASSERT_EQ(invert_point_on_gco_surface(p, m.entries(), m.surface, 1e-10, 0, 0, sd, uvp), 0);
            off = std::max(off, distance3(sd, p));
        }
        // Every point of the uv curve lies on the surface where the edge's foot point is: the
        // edge point nearest to it is no farther than the edge's largest distance from the
        // surface, and the foot of that edge point is close to it.
        double worst_gap = 0;
        for (int i = 0; i <= 40; i++) {
            const double s = i / 40.0;
            double p[3], sp[3], foot[3], t = 0, dist = 0, uvp[2] = {0, 0}, sd[9];
            ASSERT_EQ(eval_pcurve(uv, 1, &s, 1, p), 0);
            ASSERT_EQ(eval_gco_surface_points(m.entries(), m.surface, 1, p, sp), 0);
            ASSERT_EQ(project_point_to_gco_curve(m.entries(), curve, sp, 1e-10, foot, &t, &dist), 0);
            ASSERT_EQ(invert_point_on_gco_surface(foot, m.entries(), m.surface, 1e-10, 0, 0, sd, uvp), 0);
            worst_gap = std::max(worst_gap, distance3(sd, sp));
            EXPECT_LE(dist, off + 10 * c.fit_tol) << "at " << s;
        }
        EXPECT_LE(worst_gap, 0.2 * off + 10 * c.fit_tol);
        free_pcurve(&uv);
    }
}

// A strip folded back over itself, as an offset surface made a B-spline loops where the offset
// exceeds a radius of curvature: across v the lower sheet z = 0 (v in [0, 1], x = 3 v), the
// turn x = 3 (v in [1, 2]) and the upper sheet z = FOLD_GAP (v in [2, 3]); degree 12 along u,
// y = u. The edge runs over the lower sheet towards the turn, rising off it; inversions of its
// samples land on the turn, whose spans fitted a uv curve that left the edge there. The feet
// are kept on the track of the samples before them: every point of the uv curve lies on the
// lower sheet below the edge, as far as the edge stays nearer that sheet than the turn.
TEST_F(EdgeUvTest, EdgeOverAFoldedSurfaceKeepsItsFeetOnOneSheet)
{
    const double FOLD_GAP = 0.004;
    const int du = 12;
    const double profile[4][2] = {{0, 0}, {3, 0}, {3, FOLD_GAP}, {0, FOLD_GAP}};   // (x, z) across v
    std::vector<double> poles;
    for (const auto& xz : profile)
        for (int i = 0; i <= du; i++) poles.insert(poles.end(), {xz[0], (double)i / du, xz[1], 1.0});
    std::vector<double> uknots(2 * du, 0.0);
    std::fill(uknots.begin() + du, uknots.end(), 1.0);
    const struct {
        const char* name;
        double rise;   // the edge runs from (1, 0, 0) to (3, 1, rise FOLD_GAP)
        double fit_tol;
    } cases[] = {{"a third of the gap, facet tolerance", 0.3, 1e-5},
                 {"a third of the gap, coarse tolerance", 0.3, 1e-3},
                 {"most of the gap, facet tolerance", 0.8, 1e-5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaceModel m;
        m.add_surface(GCO_PSURFACE, make_psurface('n', du, 1, du + 1, 4, poles, uknots, {0, 1, 2, 3}, 0));
        const int curve = m.block.add(GCO_PCURVE, make_nurbs(1, {1, 0, 0, 1, 3, 1, c.rise * FOLD_GAP, 1}, {0, 1}, 0));
        double ends[6];
        pcurve* uv = nullptr;
        ASSERT_EQ(project_curve_edge_to_uv_tol(m.entries(), m.surface, curve, 1, c.fit_tol, ends, &uv), 0);
        // Up to x = 2.8 the lower sheet is the nearer by far: the foot of an edge point
        // (x, y, z) is (x, y, 0).
        for (int i = 0; i <= 36; i++) {
            const double s = i / 40.0;
            double p[3], sp[3], foot[3], t = 0, dist = 0;
            ASSERT_EQ(eval_pcurve(uv, 1, &s, 1, p), 0);
            EXPECT_LE(p[1], 1.0) << "at " << s;
            ASSERT_EQ(eval_gco_surface_points(m.entries(), m.surface, 1, p, sp), 0);
            ASSERT_EQ(project_point_to_gco_curve(m.entries(), curve, sp, 1e-10, foot, &t, &dist), 0);
            EXPECT_NEAR(sp[2], 0.0, 1e-12) << "at " << s;
            EXPECT_LE(std::hypot(sp[0] - foot[0], sp[1] - foot[1]), 10 * c.fit_tol + 0.2 * foot[2]) << "at " << s;
        }
        free_pcurve(&uv);
    }
}

// A vertical string of two segments on the cylinder, from height 0 through 1.5 to 3: every
// method covers the whole string, not only its first segment.
TEST_F(EdgeUvTest, StringsOfSeveralSegmentsAreCoveredWhole)
{
    FaceModel m;
    cylinder2(m);
    const int curve = m.block.add(GCO_STRING, make_string({0, 2, 0, 0, 2, 1.5, 0, 2, 3}));
    using method = int (*)(gco_data*, int, int, int, double*, pcurve**);
    const struct {
        const char* name;
        method run;
    } methods[] = {
        {"fitted projection", project_curve_edge_to_uv},
        {"string fit", project_string_edge_to_uv},
        {"sampled polyline", make_edge_uv_curve_sampled},
        {"dispatch", make_edge_uv_curve},
    };
    for (const auto& mth : methods) {
        SCOPED_TRACE(mth.name);
        double ends[6];
        pcurve* uv = nullptr;
        ASSERT_EQ(mth.run(m.entries(), m.surface, curve, 1, ends, &uv), 0);
        EXPECT_NEAR(uv_start(uv, 0), 0, 1e-6);
        EXPECT_NEAR(uv_end(uv, 0), 3, 1e-6);
        EXPECT_NEAR(uv_end(uv, 1), PI / 2, 1e-6);
        EXPECT_NEAR(ends[5], 3, 1e-12);
        free_pcurve(&uv);
    }
}

TEST_F(EdgeUvTest, SampledMethodTakesOneSpanPerRadian)
{
    FaceModel m;
    cylinder2(m);
    const double o[3] = {0, 0, 1};
    const int curve = m.block.add(GCO_CONIC, make_arc(o, 2, 0.2, 2.7));   // 2.5 radians: 3 spans
    double ends[6];
    pcurve* uv = nullptr;
    ASSERT_EQ(make_edge_uv_curve_sampled(m.entries(), m.surface, curve, -1, ends, &uv), 0);
    EXPECT_EQ(uv->degree, 1);
    EXPECT_EQ(uv->npoints, 13);
    EXPECT_EQ(uv->knots[0], 0);
    EXPECT_EQ(uv->knots[12], 12);
    EXPECT_NEAR(uv_start(uv, 1), 2.7, 1e-6);   // reversed: from the arc's end
    EXPECT_NEAR(uv_end(uv, 1), 0.2, 1e-6);
    EXPECT_NEAR(ends[0], 2 * std::cos(2.7), 1e-12);
    free_pcurve(&uv);
}

// A damaged arc whose range is huge or not a number fails the sampled method cleanly instead of
// cutting an unbounded number of spans.
TEST_F(EdgeUvTest, SampledMethodRefusesConicRangesNoSoundConicHas)
{
    const double huge_ranges[][2] = {
        {0.0, 2.83e14}, {-1e300, 1e300}, {0.0, NAN}, {NAN, 1.0}, {0.0, INFINITY}, {-INFINITY, 0.0}};
    for (const auto& r : huge_ranges) {
        SCOPED_TRACE(r[1]);
        FaceModel m;
        cylinder2(m);
        const double o[3] = {0, 0, 1};
        conic* arc = make_arc(o, 2, 0.0, 1.0);
        arc->start_angle = r[0];
        arc->end_angle = r[1];
        const int curve = m.block.add(GCO_CONIC, arc);
        double ends[6];
        pcurve* uv = nullptr;
        EXPECT_EQ(make_edge_uv_curve_sampled(m.entries(), m.surface, curve, 1, ends, &uv), -1);
        EXPECT_EQ(uv, nullptr);
    }
}

TEST_F(EdgeUvTest, UnsupportedCurveTypeIsReported)
{
    FaceModel m;
    cylinder2(m);
    const int curve = m.block.add(GCO_POINT, create_point(-1));
    double ends[6];
    pcurve* uv = nullptr;
    EXPECT_EQ(make_edge_uv_curve(m.entries(), m.surface, curve, 1, ends, &uv), -1);
    EXPECT_EQ(make_edge_uv_curve_tol(m.entries(), m.surface, curve, 1, 1e-3, ends, &uv), -1);
    EXPECT_EQ(uv, nullptr);
    const std::string both = "Error in creation of edge curve - unsupported curve type 1\n";
    EXPECT_EQ(written(), both + both);
}

TEST_F(EdgeUvTest, PcurveEndPointMovesOntoThePoint)
{
    pcurve* c = make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1}, {0, 1}, 0);
    c->origin[0] = 10;
    const double p[3] = {10.5, 2, 3};
    EXPECT_EQ(set_pcurve_end_point(c, p, 2), -1);
    EXPECT_EQ(c->points[1][0], 1);
    EXPECT_EQ(set_pcurve_end_point(c, p, 1), 0);
    EXPECT_EQ(c->points[1][0], 0.5);
    EXPECT_EQ(c->points[1][1], 2);
    EXPECT_EQ(c->points[1][3], 1);
    free_pcurve(&c);
}

TEST_F(EdgeUvTest, PoleCutOnlyNearAnEnd)
{
    struct {
        const char* name;
        double x0;   // the string runs from (x0, 0, 1) to (x0 + 1, 0, 1) through the north pole
        int cut;
        double start;
    } cases[] = {{"ten_percent", -0.1, 1, 0.1}, {"thirty_percent", -0.3, 0, 0}, {"beyond_the_start", 0.05, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaceModel m;
        const double o[3] = {0, 0, 0};
        m.add_surface(GCO_SPHERE, create_sphere(3202, 1.0, o));
        const int curve = m.block.add(GCO_STRING, make_string({c.x0, 0, 1, c.x0 + 1, 0, 1}));
        int cut = -1;
        double range[2] = {-7, -7};
        ASSERT_EQ(clip_edge_range_at_surface_poles(m.entries(), m.surface, curve, 3, 0, 1e-6, &cut, range), 0);
        EXPECT_EQ(cut, c.cut);
        if (c.cut) {
            EXPECT_NEAR(range[0], c.start, 1e-9);
            EXPECT_NEAR(range[1], 1, 1e-12);
        }
    }
}

TEST_F(EdgeUvTest, PoleMethodNeedsACollapsedSide)
{
    FaceModel m;
    cylinder2(m);
    const int curve = m.block.add(GCO_PCURVE, make_nurbs(1, {2, 0, 0, 1, 2, 0, 3, 1}, {0, 1}, 0));
    double ends[6];
    pcurve* uv = nullptr;
    EXPECT_EQ(make_edge_uv_curve_at_poles(m.entries(), m.surface, curve, 1, 0.01, 5e-5, ends, &uv), -1);
    EXPECT_EQ(uv, nullptr);
}

// A meridian of the unit sphere as a rational pcurve whose end misses the north pole by
// 0.004 (within the match distance .01): the pole method puts the end onto the pole and the
// uv curve reaches the collapsed side u = pi / 2. The block keeps its own record.
TEST_F(EdgeUvTest, PoleMethodSnapsTheEndOntoThePole)
{
    FaceModel m;
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_SPHERE, create_sphere(3202, 1.0, o));
    conic* arc = sphere_meridian(1, 0.7, 0.3, PI / 2);
    pcurve* meridian = nullptr;
    ASSERT_EQ(convert_conic_to_pcurve(arc, &meridian), 0);
    free_conic(&arc);
    meridian->points[meridian->npoints - 1][0] += 0.004;
    const int curve = m.block.add(GCO_PCURVE, meridian);
    double ends[6];
    pcurve* uv = nullptr;
    ASSERT_EQ(make_edge_uv_curve_at_poles(m.entries(), m.surface, curve, 1, 0.01, 1e-4, ends, &uv), 0);
    EXPECT_EQ(m.entries()[curve].data, meridian);
    EXPECT_NEAR(uv_end(uv, 0), PI / 2, 1e-6);
    EXPECT_NEAR(uv_start(uv, 0), 0.3, 1e-4);
    EXPECT_NEAR(ends[5], 1, 1e-9);
    free_pcurve(&uv);
}

TEST(LoopWalkTest, NextAndPreviousPassOverOneNonEdge)
{
    // Loop of entries 0..4: edge, degenerate, edge, edge, vertex loop.
    face* f = create_face(FACE_ARRAYS, -1, 0, 1, 5, 1);
    f->nedges[0] = 5;
    const int ids[5] = {3, 0, 4, 5, -6};
    for (int i = 0; i < 5; i++) f->edgeptr[i] = ids[i];
    struct {
        int from, next, prev;
    } cases[] = {{0, 2, 3}, {2, 3, 0}, {3, 0, 2}};
    for (const auto& c : cases) {
        int next = -1, prev = -1;
        EXPECT_EQ(find_next_loop_edge(f, c.from, 0, 0, 4, &next), 0);
        EXPECT_EQ(next, c.next) << c.from;
        EXPECT_EQ(find_previous_loop_edge(f, c.from, 0, 0, 4, &prev), 0);
        EXPECT_EQ(prev, c.prev) << c.from;
    }
    f->edgeptr[0] = 0;   // two non-edges in a row after entry 3
    int next = -1;
    EXPECT_EQ(find_next_loop_edge(f, 3, 0, 0, 4, &next), -1);
    free_face(&f);
}

TEST(TopologyUtilsTest, FindRescaleAndGrow)
{
    FaceModel m;
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
    face* f = make_uv_face(m.surface, {{{uv_line(0, 0, 1, 0), 5, 1}, {uv_line(1, 0, 1, 1), 6, 1}},
                                       {{uv_line(1, 1, 0, 1), 5, -1}}});
    m.block.add(GCO_FACE, f);
    int loop = 0, pos = 0, index = 0;
    EXPECT_EQ(find_edge_in_face_loops(f, 5, &loop, &pos, &index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(find_edge_in_face_loops(f, 9, &loop, &pos, &index), -1);
    EXPECT_EQ(loop, -1);
    const double tiny[4] = {0, 0, 1e-7, 1}, old_box[4] = {0, 0, 1, 1}, new_box[4] = {2, 0, 6, 1};
    EXPECT_EQ(rescale_face_pcurves_uv(f, 1, tiny, new_box), -1);
    EXPECT_EQ(uv_end(f->curvelist[0], 0), 1);
    EXPECT_EQ(rescale_face_pcurves_uv(f, 1, old_box, new_box), 0);
    EXPECT_DOUBLE_EQ(uv_start(f->curvelist[0], 0), 2);
    EXPECT_DOUBLE_EQ(uv_end(f->curvelist[0], 0), 6);
    EXPECT_DOUBLE_EQ(uv_end(f->curvelist[1], 1), 1);
    double box[4];
    EXPECT_EQ(get_face_loop_uv_box(f, 0, box), 0);
    EXPECT_DOUBLE_EQ(box[0], 2);
    EXPECT_DOUBLE_EQ(box[2], 6);
    EXPECT_DOUBLE_EQ(box[3], 1);
    EXPECT_EQ(get_face_loop_uv_box(f, 2, box), -1);
    const int v = m.add_vertex(0, 0, 0);
    EXPECT_EQ(add_edge_to_vertex(m.entries(), v, 42), 0);
    const vertex* rec = (const vertex*)m.entries()[v].data;
    ASSERT_EQ(rec->ncurves, 1);
    EXPECT_EQ(rec->edgelist[0], 42);
    EXPECT_EQ(add_edge_to_vertex(m.entries(), m.surface, 42), -1);
}

// A band on the cylinder (v closed, period 2 pi): the forward loop at u = 0 runs +v, the
// backward loop at u = 3 runs -v but lies one period below; it moves up by one period.
TEST(FaceLoopBoxesTest, BandLoopsAreBroughtIntoOneWindow)
{
    FaceModel m;
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
    face* f = make_uv_face(m.surface, {{{uv_line(0, 0, 3, 0), 1, 1}}, {{uv_line(3, 0, 0, 0), 2, 1}}});
    // Loops around v: the curves run in v. Rebuild them as lines along v.
    free_pcurve(&f->curvelist[0]);
    free_pcurve(&f->curvelist[1]);
    f->curvelist[0] = uv_line(0, 0, 0, TWO_PI);
    f->curvelist[1] = uv_line(3, -TWO_PI, 3, -2 * TWO_PI);
    const int face_id = m.block.add(GCO_FACE, f);
    EXPECT_EQ(align_face_loops_by_period(m.entries(), face_id), 0);
    EXPECT_EQ(uv_start(f->curvelist[0], 1), 0);
}

}   // namespace
