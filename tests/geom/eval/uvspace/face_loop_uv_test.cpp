#include "geom/eval/uvspace/face_loop_uv.h"

#include "geom/eval/face_fixtures.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

namespace {

const double ORIGIN[3] = {0, 0, 0}, XAXIS[3] = {1, 0, 0}, ZAXIS[3] = {0, 0, 1};
// Parameter box of a cylinder (u along the axis, v the angle) and of a sphere.
const double CYL_BOX[4] = {-10000, 0, 10000, TWO_PI};
const double SPHERE_BOX[4] = {-PI / 2, 0, PI / 2, TWO_PI};

void shift(pcurve* c, int d, double amount) { c->origin[d] += amount; }

// Expects every curve of the loop to start where the one before it ends, within tol.
void expect_chained(const face* f, int first, int n, double tol, const char* what)
{
    for (int i = first + 1; i < first + n; i++)
        for (int d = 0; d < 2; d++)
            EXPECT_NEAR(uv_start(f->curvelist[i], d), uv_end(f->curvelist[i - 1], d), tol)
                << what << " use " << i << " dir " << d;
}

// The loop of a quarter cylinder is the rectangle u 0..1, v 0..pi/2; its second and third
// curves stored whole periods away are moved back into one chain.
TEST(AlignFaceLoopUvCurves, CurvesStoredWholePeriodsAwayRejoinTheChain)
{
    struct Case {
        const char* what;
        double periods_second, periods_third;
        double gap_left;   // the part of a period that stays (within the tolerance 0.2)
    } cases[] = {
        {"in place", 0, 0, 0},
        {"one period up", 1, 1, 0},
        {"one period down", -1, 0, 0},
        {"second up, third down", 1, -2, 0},
        {"three periods and a twentieth", 3.05, 3.05, 0.05 * TWO_PI},
    };
    for (const Case& c : cases) {
        face* f = make_uv_face(0, {uv_polygon({0, 0, 1, 0, 1, PI / 2, 0, PI / 2}, 1)});
        shift(f->curvelist[1], 1, c.periods_second * TWO_PI);
        shift(f->curvelist[2], 1, c.periods_third * TWO_PI);
        EXPECT_EQ(align_face_loop_uv_curves(f, 0, 0, 1, 0, 0, CYL_BOX), 0) << c.what;
        EXPECT_NEAR(uv_start(f->curvelist[1], 1), 0.0, c.gap_left + 1e-12) << c.what;
        EXPECT_NEAR(uv_start(f->curvelist[2], 1), PI / 2, c.gap_left + 1e-12) << c.what;
        if (c.gap_left == 0)
            expect_chained(f, 0, 4, 1e-12, c.what);
        // The reference curve never moves.
        EXPECT_EQ(uv_start(f->curvelist[0], 1), 0.0) << c.what;
        free_face(&f);
    }
}

// A band around a cylinder ends one period above its start: result 2, also when its second
// half was stored a period low.
TEST(AlignFaceLoopUvCurves, BandAroundTheSeamSpansOnePeriod)
{
    for (double stored : {0.0, -TWO_PI, TWO_PI}) {
        face* f = make_uv_face(0, {{{uv_line(0, 0, 0, PI), 1, 1}, {uv_line(0, PI, 0, TWO_PI), 2, 1}}});
        shift(f->curvelist[1], 1, stored);
        EXPECT_EQ(align_face_loop_uv_curves(f, 0, 0, 1, 0, 0, CYL_BOX), 2) << stored;
        EXPECT_NEAR(uv_start(f->curvelist[1], 1), PI, 1e-12) << stored;
        free_face(&f);
    }
    // The same band on a surface closed in u (u and v exchanged) gives 1.
    face* f = make_uv_face(0, {{{uv_line(0, 0, PI, 0), 1, 1}, {uv_line(PI, 0, TWO_PI, 0), 2, 1}}});
    const double box[4] = {0, -1, TWO_PI, 1};
    EXPECT_EQ(align_face_loop_uv_curves(f, 0, 1, 0, 0, 0, box), 1);
    free_face(&f);
}

TEST(AlignFaceLoopUvCurves, VertexLoopAnswersByDegenerateSides)
{
    struct Case {
        int u_code, v_code, expected;
    } cases[] = {{3, 0, 2}, {1, 2, 2}, {0, 3, 1}, {0, 1, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        face* f = make_uv_face(0, {{{nullptr, -5, 1}}});
        EXPECT_EQ(align_face_loop_uv_curves(f, 0, 0, 1, c.u_code, c.v_code, SPHERE_BOX), c.expected)
            << c.u_code << " " << c.v_code;
        free_face(&f);
    }
}

TEST(AlignFaceLoopUvCurves, RefusesBadLoopsOnClosedSurfacesOnly)
{
    face* f = make_uv_face(0, {uv_polygon({0, 0, 1, 0, 1, 1}, 1)});
    EXPECT_EQ(align_face_loop_uv_curves(f, 1, 0, 1, 0, 0, CYL_BOX), -1);
    EXPECT_EQ(align_face_loop_uv_curves(f, -1, 0, 1, 0, 0, CYL_BOX), -1);
    // A surface closed in neither direction has nothing to align, whatever the loop.
    EXPECT_EQ(align_face_loop_uv_curves(f, 1, 0, 0, 0, 0, CYL_BOX), 0);
    free_pcurve(&f->curvelist[0]);
    EXPECT_EQ(align_face_loop_uv_curves(f, 0, 0, 1, 0, 0, CYL_BOX), -1);
    free_face(&f);
}

// A cap of a sphere between two meridians that meet at the north pole (u = umax, degenerate)
// without a degenerate edge: the loop runs +v along the collapsed side, so the meridian after
// the pole stored a period low is lifted, while one stored in place stays.
TEST(AlignFaceLoopUvCurves, LoopThroughAPoleRunsPlusVAtUmax)
{
    for (double stored : {0.0, -TWO_PI}) {
        face* f = make_uv_face(0, {{{uv_line(0, 0, PI / 2, 0), 1, 1},
                                    {uv_line(PI / 2, PI / 2, 0, PI / 2), 2, 1},
                                    {uv_line(0, PI / 2, 0, 0), 3, 1}}});
        shift(f->curvelist[1], 1, stored);
        EXPECT_EQ(align_face_loop_uv_curves(f, 0, 0, 1, 3, 0, SPHERE_BOX), 0) << stored;
        EXPECT_NEAR(uv_start(f->curvelist[1], 1), PI / 2, 1e-12) << stored;
        EXPECT_NEAR(uv_end(f->curvelist[2], 1), 0.0, 1e-12) << stored;
        free_face(&f);
    }
}

TEST(IntegrateFaceLoopUvArea, PolygonLoopsGiveTwiceTheirSignedArea)
{
    struct Case {
        const char* what;
        std::vector<double> corners;
        double area;   // signed, counter-clockwise positive
    } cases[] = {
        {"unit square", {0, 0, 1, 0, 1, 1, 0, 1}, 1.0},
        {"square clockwise", {0, 0, 0, 1, 1, 1, 1, 0}, -1.0},
        {"quarter cylinder", {0, 0, 1, 0, 1, PI / 2, 0, PI / 2}, PI / 2},
        {"triangle", {1, 1, 4, 1, 1, 5}, 6.0},
    };
    for (const Case& c : cases) {
        face* f = make_uv_face(0, {uv_polygon({0, 0, 1, 0, 1, 1}), uv_polygon(c.corners)});
        double area = 0;
        ASSERT_EQ(integrate_face_loop_uv_area(f, 1, 1, 2, &area), 0) << c.what;
        EXPECT_NEAR(area, 2 * c.area, 1e-12) << c.what;
        ASSERT_EQ(integrate_face_loop_uv_area(f, 1, 0, 1, &area), 0) << c.what;
        EXPECT_NEAR(area, -2 * c.area, 1e-12) << c.what;
        free_face(&f);
    }
}

// Gaps between curves are bridged by chords; `close` adds the chord back to the start.
TEST(IntegrateFaceLoopUvArea, ChordsBridgeGapsAndCloseTheLoop)
{
    // The unit square without its left side, and with a gap at (1, 0): the chords give the
    // polygon (0,0) (1,0) (1,.1) (1,1) (0,1), of area 1.
    face* f = make_uv_face(0, {{{uv_line(0, 0, 1, 0), 0, 1}, {uv_line(1, .1, 1, 1), 0, 1},
                                {uv_line(1, 1, 0, 1), 0, 1}}});
    double area = 0;
    ASSERT_EQ(integrate_face_loop_uv_area(f, 0, 1, 2, &area), 0);
    EXPECT_NEAR(area, 2.0, 1e-12);
    // Without the closing chord from (0, 1) to (0, 0) (whose mode-2 term is 0 * -1 = 0) the
    // same; in mode 1 that chord adds (0 - 0)(1 + 0) = 0 as well, so use a shifted square.
    ASSERT_EQ(integrate_face_loop_uv_area(f, 0, 0, 2, &area), 0);
    EXPECT_NEAR(area, 2.0, 1e-12);
    free_face(&f);

    f = make_uv_face(0, {{{uv_line(1, 1, 2, 1), 0, 1}, {uv_line(2, 1, 2, 2), 0, 1},
                          {uv_line(2, 2, 1, 2), 0, 1}}});
    ASSERT_EQ(integrate_face_loop_uv_area(f, 0, 1, 2, &area), 0);
    EXPECT_NEAR(area, 2.0, 1e-12);
    ASSERT_EQ(integrate_face_loop_uv_area(f, 0, 0, 2, &area), 0);
    EXPECT_NEAR(area, 2.0 - (1 + 1) * (1 - 2), 1e-12);   // less the chord (1,2) -> (1,1)
    EXPECT_EQ(integrate_face_loop_uv_area(f, 1, 1, 2, &area), -1);
    free_face(&f);
}

// Plane faces (box -10000..10000 both ways) for the gap closing.
class CloseFaceLoopUvGaps : public ::testing::Test {
protected:
    int add_face(int surf, const std::vector<std::vector<uv_use>>& loops)
    {
        return block.add(GCO_FACE, make_uv_face(surf, loops));
    }
    face* face_at(int id) { return (face*)block.entries()[id].data; }
    TestBlock block;
    int plane_id = block.add(GCO_PLANE, create_plane(-1));
    int cyl_id = block.add(GCO_CYLINDER, create_cylinder(CYLINDER_FULL, 2.0, ORIGIN, XAXIS, ZAXIS));
};

TEST_F(CloseFaceLoopUvGaps, TinyGapsAreSnappedExactly)
{
    // A square of side 10: on the plane's box (20000 wide) a line is an iso line when it runs
    // more than 2 (1e-4 of the range) and drifts less than .02 (1e-6 of it).
    const int id = add_face(plane_id, {{{uv_line(0, 0, 10, 0), 0, 1}, {uv_line(10 + 4e-5, 3e-5, 10, 10), 0, 1},
                                        {uv_line(10, 10, -2e-5, 10 + 1e-5), 0, 1}, {uv_line(0, 10, 0, 5e-5), 0, 1}},
                                       {{nullptr, -3, 1}}});
    ASSERT_EQ(close_face_loop_uv_gaps(block.entries(), id), 0);
    const face* f = face_at(id);
    for (int i = 0; i < 4; i++)
        for (int d = 0; d < 2; d++)
            EXPECT_EQ(uv_start(f->curvelist[i], d), uv_end(f->curvelist[(i + 3) % 4], d)) << i << " " << d;
    // The second curve is an iso-u line, so the first curve's end takes its u; the first is
    // an iso-v line, so the second's start takes its v.
    EXPECT_EQ(uv_end(f->curvelist[0], 0), 10 + 4e-5);
    EXPECT_EQ(uv_start(f->curvelist[1], 1), 0.0);
    // The closing pair: the fourth curve (iso in u at 0) keeps its u, the first (iso in v at
    // 0) its v, so the fourth's end drops from 5e-5 to 0.
    EXPECT_EQ(uv_end(f->curvelist[3], 1), 0.0);
    EXPECT_EQ(uv_start(f->curvelist[0], 0), 0.0);
}

// Two straight uv edges whose facing end segments cross end exactly at the crossing.
TEST_F(CloseFaceLoopUvGaps, CrossingEndSegmentsMeetAtTheCrossing)
{
    const int id = add_face(plane_id, {{{uv_line(0, 0, 1.01, 0), 0, 1}, {uv_line(1, -.01, 1, 1), 0, 1},
                                        {uv_line(1, 1, 0, 1), 0, 1}, {uv_line(0, 1, 0, 0), 0, 1}}});
    close_face_loop_uv_gaps(block.entries(), id);
    const face* f = face_at(id);
    EXPECT_EQ(uv_end(f->curvelist[0], 0), 1.0);
    EXPECT_EQ(uv_end(f->curvelist[0], 1), 0.0);
    EXPECT_EQ(uv_start(f->curvelist[1], 0), 1.0);
    EXPECT_EQ(uv_start(f->curvelist[1], 1), 0.0);
}

// A curve whose first segment is short, so that the crossing with the previous curve lies
// beyond it: both curves are cut at their true crossing, which lies within the first tenth
// of this curve and the last tenth of the previous one.
TEST_F(CloseFaceLoopUvGaps, CurvesOverlappingPastTheCornerAreCutAtTheirCrossing)
{
    pcurve* cur = make_nurbs(1, {9.95, -.015, 0, 1, 9.95, -.0075, 0, 1, 9.95, 10, 0, 1}, {0, .01, 2}, 0);
    const int id = add_face(plane_id, {{{uv_line(0, 0, 10, 0), 0, 1}, {cur, 0, 1}, {uv_line(9.95, 10, 0, 0), 0, 1}}});
    close_face_loop_uv_gaps(block.entries(), id);
    const face* f = face_at(id);
    const pcurve* first = f->curvelist[0];
    const pcurve* second = f->curvelist[1];
    EXPECT_NEAR(uv_end(first, 0), 9.95, 1e-9);
    EXPECT_EQ(uv_end(first, 1), 0.0);
    EXPECT_EQ(uv_start(second, 0), uv_end(first, 0));
    EXPECT_EQ(uv_start(second, 1), uv_end(first, 1));
    // Both keep their shape: the first still runs along v = 0 from the origin, the second
    // along u = 9.95 to its old end.
    EXPECT_EQ(uv_start(first, 0), 0.0);
    EXPECT_NEAR(uv_end(second, 0), 9.95, 1e-12);
    EXPECT_NEAR(uv_end(second, 1), 10.0, 1e-12);
    for (int i = 0; i < second->npoints; i++)
        EXPECT_NEAR(uv_pole(second, i, 0), 9.95, 1e-9) << i;
}

// Ends short of a crossing (and no edges to measure an angle) are snapped instead: an iso
// line keeps its value and the other curve follows it in that direction.
TEST_F(CloseFaceLoopUvGaps, IsoLinesKeepTheirValueWhenSnapped)
{
    const int id = add_face(plane_id, {{{uv_line(0, 0, 10, 0), 0, 1}, {uv_line(10.005, .003, 10.005, 10), 0, 1},
                                        {uv_line(10.005, 10, 0, 10), 0, 1}, {uv_line(0, 10, 0, 0), 0, 1}}});
    close_face_loop_uv_gaps(block.entries(), id);
    const face* f = face_at(id);
    EXPECT_EQ(uv_end(f->curvelist[0], 0), 10.005);   // the second curve runs at u = 10.005
    EXPECT_EQ(uv_start(f->curvelist[1], 1), 0.0);    // the first curve runs at v = 0
    EXPECT_EQ(uv_start(f->curvelist[1], 0), 10.005);
    EXPECT_EQ(uv_end(f->curvelist[0], 1), 0.0);
}

TEST_F(CloseFaceLoopUvGaps, AveragedValueNextToTheBoxTakesTheBoxValue)
{
    // Ends averaging 1e-4 below umax = 10000, within 1e-8 x 20000 of it.
    const int id = add_face(plane_id, {{{uv_line(0, 0, 10000 - 1.3e-4, 0), 0, 1},
                                        {uv_line(10000 - .7e-4, 0, 10000, 1), 0, 1},
                                        {uv_line(10000, 1, 0, 0), 0, 1}}});
    close_face_loop_uv_gaps(block.entries(), id);
    const face* f = face_at(id);
    EXPECT_EQ(uv_end(f->curvelist[0], 0), 10000.0);
    EXPECT_EQ(uv_start(f->curvelist[1], 0), 10000.0);
}

TEST_F(CloseFaceLoopUvGaps, LoopOfOneCurveClosesOnItself)
{
    pcurve* c = make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 5e-5, 0, 1},
                           {0, 1, 2, 3, 4}, 0);
    const int id = add_face(plane_id, {{{c, 0, 1}}});
    close_face_loop_uv_gaps(block.entries(), id);
    EXPECT_EQ(uv_start(c, 0), uv_end(c, 0));
    EXPECT_EQ(uv_start(c, 1), uv_end(c, 1));
    EXPECT_NEAR(uv_start(c, 1), 2.5e-5, 1e-15);
}

// On a cylinder (closed in v, 0..2 pi) a gap of one period is closed across the seam.
TEST_F(CloseFaceLoopUvGaps, GapOfOnePeriodClosesAcrossTheVSeam)
{
    struct Case {
        const char* what;
        double prev[4], cur[4];
        double prev_end_v, cur_start_v;
    } cases[] = {
        {"neither iso-v, meeting on the seam", {0, 6.0, 1, TWO_PI - 2e-4}, {1, 2e-4, 2, .5}, TWO_PI, 0.0},
        // An iso-v line must run more than 2 in u (1e-4 of the cylinder's u range of 20000).
        {"previous iso-v at vmax", {-2, TWO_PI, 1, TWO_PI}, {1, 2e-4, 1.5, 1}, TWO_PI, 0.0},
        {"previous iso-v at vmin", {-2, 0, 1, 0}, {1, TWO_PI - 2e-4, 1.5, 5}, 0.0, TWO_PI},
        {"this iso-v at vmax", {0, 1, 1, 2e-4}, {1, TWO_PI, 4, TWO_PI}, 0.0, TWO_PI},
    };
    for (const Case& c : cases) {
        const int id = add_face(cyl_id, {{{uv_line(c.prev[0], c.prev[1], c.prev[2], c.prev[3]), 0, 1},
                                           {uv_line(c.cur[0], c.cur[1], c.cur[2], c.cur[3]), 0, 1}}});
        close_face_loop_uv_gaps(block.entries(), id);
        const face* f = face_at(id);
        EXPECT_NEAR(uv_end(f->curvelist[0], 1), c.prev_end_v, 1e-12) << c.what;
        EXPECT_NEAR(uv_start(f->curvelist[1], 1), c.cur_start_v, 1e-12) << c.what;
        EXPECT_EQ(uv_end(f->curvelist[0], 0), 1.0) << c.what;
        EXPECT_EQ(uv_start(f->curvelist[1], 0), 1.0) << c.what;
    }
}

}  // namespace
