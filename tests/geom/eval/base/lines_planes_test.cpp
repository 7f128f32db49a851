/*
 * Checks projection, intersection, directrix and arc-building helpers on inputs whose answers can
 * be worked out by hand, together with degenerate input. Return codes differ in meaning: the
 * line-line functions give 1 for a result and 0 for parallel lines, whereas the plane and arc
 * functions give 0 for success and -1 for failure.
 */
#include "geom/eval/base/lines_planes.h"

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/geom_test_support.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>

TEST(LinesPlanes, ProjectionsOntoLinesAndSegments)
{
    const double o[3] = {0, 0, 0}, x1[3] = {1, 0, 0}, p[3] = {2, 1, 0};
    double foot[3], t, d;
    project_point_to_line(o, o, x1, 3, foot, &t, &d);   // degenerate: the tie goes to b
    EXPECT_EQ(t, 1);
    EXPECT_EQ(d, 1);
    // The foot on the endless line would be at t = 2, so the segment version clamps it to the end
    // (1, 0, 0).
    project_point_to_segment(o, x1, p, 3, foot, &t, &d);
    EXPECT_VEC3_NEAR(foot, 1, 0, 0);
    EXPECT_EQ(t, 1);
    EXPECT_NEAR(d, std::sqrt(2.0), TIGHT);   // the distance to the clamped foot
    project_point_to_line(o, x1, p, 3, foot, &t, &d);
    EXPECT_EQ(t, 2);
    EXPECT_EQ(d, 1);
    // The parameter is a fraction of the way from a to b, not a length: (0 * 2 + 2 * 2) / 8 = 0.5,
    // with the foot at (1, 1).
    const double a2[2] = {0, 0}, b2[2] = {2, 2}, p2[2] = {0, 2};
    project_point_to_line(a2, b2, p2, 2, foot, &t, &d);
    EXPECT_NEAR(t, 0.5, TIGHT);
    EXPECT_NEAR(d, std::sqrt(2.0), TIGHT);
}

TEST(LinesPlanes, LineIntersections)
{
    // These lines are skew, passing 1 apart in z, yet the call still returns 1. The reported point
    // lies on the first line; the second line's nearest point is (1, 0, 1).
    const double p1[3] = {0, 0, 0}, d1[3] = {1, 0, 0}, p2[3] = {1, -1, 1}, d2[3] = {0, 1, 0};
    double t1, t2, x[3];
    ASSERT_EQ(intersect_3d_lines_point_dir(p1, d1, p2, d2, &t1, &t2, x), 1);
    EXPECT_NEAR(t1, 1, TIGHT);
    EXPECT_NEAR(t2, 1, TIGHT);
    EXPECT_VEC3_NEAR(x, 1, 0, 0);
    // A sine between 1e-8 and 1e-6: the coordinate-plane way.
    const double d3[3] = {1, 1e-7, 0}, p3[3] = {0, 1e-7, 0};
    // The second line starts 1e-7 above the x axis and climbs 1e-7 per unit, so it meets the axis
    // one unit back, at x = -1.
    ASSERT_EQ(intersect_3d_lines_point_dir(p1, d1, p3, d3, &t1, &t2, x), 1);
    EXPECT_NEAR(t1, -1.0, 1e-6);
    EXPECT_EQ(intersect_3d_lines_point_dir(p1, d1, p2, d1, &t1, &t2, x), 0);

    const double q1[2] = {0, 0}, e1[2] = {1, 1}, q2[2] = {2, 0}, e2[2] = {-1, 1};
    ASSERT_EQ(intersect_2d_lines_point_dir(q1, e1, q2, e2, &t1, &t2, x), 1);
    EXPECT_NEAR(x[0], 1, TIGHT);
    EXPECT_NEAR(x[1], 1, TIGHT);
    EXPECT_EQ(intersect_2d_lines_point_dir(q1, e1, q2, e1, &t1, &t2, x), 0);

    // The plane is z = 5 and its normal has length 2, so unit length is not required. The line
    // climbs 1 in z per unit and arrives after 5 units, at y = 1 + 5 = 6.
    const double q[3] = {0, 0, 5}, m[3] = {0, 0, 2}, lp[3] = {1, 1, 0}, ld[3] = {0, 1, 1};
    ASSERT_EQ(intersect_line_with_plane(lp, ld, q, m, x), 0);
    EXPECT_VEC3_NEAR(x, 1, 6, 5);
    const double flat[3] = {1, 0, 0};
    EXPECT_EQ(intersect_line_with_plane(lp, flat, q, m, x), -1);
}

TEST(LinesPlanes, ThreePlanes)
{
    const double q1[3] = {1, 0, 0}, m1[3] = {1, 0, 0}, q2[3] = {0, 2, 0}, m2[3] = {0, 1, 0};
    const double q3[3] = {0, 0, 3}, m3[3] = {0, 0, 1};
    double out[3];
    // Given in an order whose first row has no x component: the rows are reordered.
    ASSERT_EQ(intersect_three_planes(q2, m2, q3, m3, q1, m1, out), 0);
    EXPECT_VEC3_NEAR(out, 1, 2, 3);
    // The two normals are about half a degree apart. The determinant is s, about 0.0089 and not
    // zero, but the planes must still be refused as nearly parallel.
    const double c = 0.99996, s = std::sqrt(1 - c * c);
    const double near_parallel[3] = {c, s, 0};
    EXPECT_EQ(intersect_three_planes(q1, m1, q2, near_parallel, q3, m3, out), -1);
}

TEST(LinesPlanes, StringLinesAndDirectrix)
{
    ProgressCapture capture;
    // Both points are (1, 1, 1), so the string has no length and no direction; this refusal prints
    // a message.
    string* s = make_string({1, 1, 1, 1, 1, 1});
    double pts[6], dir[3];
    EXPECT_EQ(get_string_line(s, pts, dir), -1);
    EXPECT_NE(capture.text().find("ERROR: string length too small (< 0. 0000000001) - not processed\n"), std::string::npos);
    free_string(&s);
    string* two = create_string(STRING_OP_SEGMENT, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, STRING_OP_SEGMENT, 0.0, 0.0,
                                0.0, 0.0, 1.0, 0.0, STRING_OP_END);
    // Keeping the text so far shows that a string of two segments is refused without printing
    // anything.
    std::string before = capture.text();
    EXPECT_EQ(get_string_line(two, pts, dir), -1);
    EXPECT_EQ(capture.text(), before);
    free_string(&two);

    const double zero[3] = {0, 0, 0};
    conic* circle = make_arc(zero, 1.0, 0.0, 2 * PI);
    string* d = make_string({0, 0, 2, 0, 0, 6});
    tcylinder* t = create_tcylinder(TCYLINDER_CURVES, 0.0, 1.0, GCO_STRING, &d, GCO_CONIC, &circle);
    double s0, s1;
    ASSERT_EQ(get_tcylinder_direction(t, dir, &s0, &s1), 0);
    EXPECT_VEC3_NEAR(dir, 0, 0, 1);
    // The limits equal the z values of the directrix ends, 2 and 6, rather than lengths from its
    // start, which would be 0 and 4.
    EXPECT_EQ(s0, 2);
    EXPECT_EQ(s1, 6);
    free_tcylinder(&t);
    free_string(&d);
    free_conic(&circle);
}

TEST(LinesPlanes, ArcThroughThreePoints)
{
    const double half[9] = {1, 0, 0, 0, 1, 0, -1, 0, 0};
    conic* c = nullptr;
    ASSERT_EQ(create_arc_through_3_points(half, &c), 0);
    EXPECT_NEAR(c->hmajor, 1, TIGHT);
    EXPECT_NEAR(c->end_angle, PI, TIGHT);
    const double t[3] = {0.0, 0.5, 1.0};
    double p[9];
    // The parameters are fractions of the arc, so 0.5 is a quarter turn along this half circle and
    // must return the middle input point.
    eval_conic_points(c, 3, t, 1, p);
    EXPECT_VEC3_NEAR(p, 1, 0, 0);
    EXPECT_VEC3_NEAR(p + 3, 0, 1, 0);
    EXPECT_VEC3_NEAR(p + 6, -1, 0, 0);
    free_conic(&c);

    // Three points in space on a circle of radius 5 about (1, 2, 3) in a tilted plane.
    const double e1[3] = {0.6, 0.8, 0}, e2[3] = {0, 0, 1}, centre[3] = {1, 2, 3};
    double pts[9];
    // Angles count from the first point, so the end angle is 4.0 - 0.2 = 3.8. That is more than
    // half a turn: the arc must pass through the middle point instead of taking the shorter way
    // round, about 2.48.
    const double angles[3] = {0.2, 1.9, 4.0};
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++)
            pts[3 * i + k] = centre[k] + 5 * (std::cos(angles[i]) * e1[k] + std::sin(angles[i]) * e2[k]);
    ASSERT_EQ(create_arc_through_3_points(pts, &c), 0);
    EXPECT_NEAR(c->hmajor, 5, 1e-12);
    EXPECT_NEAR(c->end_angle, 3.8, 1e-12);
    eval_conic_points(c, 3, t, 1, p);
    EXPECT_NEAR(p[6], pts[6], 1e-12);
    EXPECT_NEAR(p[8], pts[8], 1e-12);
    free_conic(&c);

    const double collinear[9] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
    EXPECT_EQ(create_arc_through_3_points(collinear, &c), -1);
}
