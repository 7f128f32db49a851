/*
 * Checks the shared matrix, vector and curve helpers on small inputs whose results can be worked
 * out by hand. Each test builds its input, calls the helpers and compares the output numbers, with
 * exact equality wherever the arithmetic gives round values. Curves and strings that a test
 * creates, or gets back through an output pointer, are freed by that test before it ends.
 */
#include "geom/eval/base/shared_geometry.h"

#include "model/curve_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(SharedGeometry, InverseOfSquareMatrices)
{
    struct Row {
        const char* name;
        int n;
        std::vector<double> a;
        int rc;
    } rows[] = {
        {"1 x 1", 1, {2}, 0},
        {"tiny pivot", 1, {1e-8}, -1},
        {"no row exchange", 2, {0, 1, 1, 0}, -1},
        {"tridiagonal", 4, {4, 1, 0, 0, 1, 4, 1, 0, 0, 1, 4, 1, 0, 0, 1, 4}, 0},
        {"banded interpolation", 3, {1, 0, 0, 0.25, 0.5, 0.25, 0, 0, 1}, 0},
    };
    // The matrix (0 1; 1 0) is regular, yet it is refused: elimination runs without row exchange
    // and its first pivot is zero.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The -7 fill is a marker: a refused matrix must leave the output untouched.
        std::vector<double> inv((size_t)r.n * r.n, -7.0);
        ASSERT_EQ(invert_square_matrix(r.a.data(), r.n, inv.data()), r.rc);
        if (r.rc != 0) {
            for (double x : inv) EXPECT_EQ(x, -7.0);
            continue;
        }
        for (int i = 0; i < r.n; ++i)
            for (int j = 0; j < r.n; ++j) {
                double s = 0;
                for (int k = 0; k < r.n; ++k) s += r.a[i * r.n + k] * inv[k * r.n + j];
                EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14);
            }
    }
}

TEST(SharedGeometry, MatrixTimesPointsAndVectorSum)
{
    const double a[4] = {1, 2, 3, 4}, b[6] = {1, 0, 0, 0, 1, 2};
    double c[6];
    // Row-major product; the second row is 3 * (1, 0, 0) + 4 * (0, 1, 2) = (3, 4, 8).
    multiply_matrix_n_by_3(2, a, b, c);
    const double want[6] = {1, 2, 4, 3, 4, 8};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c[i], want[i]);
    double v[3] = {1, 2, 3};
    // The output may be the same array as both inputs.
    add_vector3(v, v, v);
    EXPECT_EQ(v[2], 6.0);
}

TEST(SharedGeometry, RebaseKeepsAbsolutePoles)
{
    const double pts[8] = {2, 3, 4, 1, 5, 5, 5, 0.5}, knots[2] = {0, 1}, origin[3] = {1, 0, 0}, ext[2] = {0, 1};
    pcurve* c = create_pcurve(PCURVE_NURBS, 1, 2, pts, knots, origin, 0, ext, 0, 1, 0, 0, 0);
    // Poles are offsets from the origin, so the first offset (2, 3, 4) moves into it: 1 + 2 = 3 in
    // x. The second pole stays at x = 6, now 3 + 3, and weights do not change.
    rebase_points_on_first(c);
    EXPECT_EQ(c->origin[0], 3.0);
    EXPECT_EQ(c->origin[1], 3.0);
    EXPECT_EQ(c->origin[2], 4.0);
    EXPECT_EQ(c->points[0][0], 0.0);
    EXPECT_EQ(c->points[1][0], 3.0);
    EXPECT_EQ(c->points[1][3], 0.5);
    free_pcurve(&c);
}

TEST(SharedGeometry, StringsAndPcurvesIntoPlaneCoordinates)
{
    const double o[3] = {1, 1, 1}, u[3] = {0, 1, 0}, v[3] = {0, 0, 1};
    const double first[6] = {1, 2, 3, 1, 4, 1}, second[3] = {9, 9, 9};
    string* s = create_string(STRING_OP_ARRAY, 2, first, STRING_OP_ARRAY, 1, second, STRING_OP_END);
    pcurve* uv = nullptr;
    ASSERT_EQ(string_to_plane_uv_curve(s, o, u, v, &uv), 0);
    ASSERT_EQ(uv->npoints, 2);  // the first section only
    EXPECT_EQ(uv->knots[0], 0.0);
    EXPECT_EQ(uv->knots[1], 1.0);
    EXPECT_EQ(uv->extents[1], 1.0);
    EXPECT_EQ(uv->points[0][0], 1.0);
    EXPECT_EQ(uv->points[0][1], 2.0);
    EXPECT_EQ(uv->points[1][0], 3.0);
    EXPECT_EQ(uv->points[1][1], 0.0);
    EXPECT_EQ(uv->iges_type, 1);
    EXPECT_EQ(uv->planar, 1);
    const double pts[12] = {0, 0, 0, 1, 0, 1, 1, 0.5, 0, 2, 0, 1}, knots[4] = {0, 0, 1, 1}, origin[3] = {5, 1, 1},
                 ext[2] = {0.2, 0.8};
    pcurve* c = create_pcurve(PCURVE_NURBS, 2, 3, pts, knots, origin, 1, ext, 0, 1, 0, 3, 0);
    pcurve* cuv = nullptr;
    // The middle pole lies at (5, 2, 2); less o that is (4, 1, 1), which gives (1, 1) along u and
    // v. The distance of 4 off the plane is dropped, while weight, trim and extents carry over.
    ASSERT_EQ(pcurve_to_plane_uv_curve(c, o, u, v, &cuv), 0);
    EXPECT_EQ(cuv->points[1][0], 1.0);
    EXPECT_EQ(cuv->points[1][1], 1.0);
    EXPECT_EQ(cuv->points[1][3], 0.5);
    EXPECT_EQ(cuv->trim, 1);
    EXPECT_EQ(cuv->extents[0], 0.2);
    EXPECT_EQ(cuv->iges_type, 3);
    free_pcurve(&uv);
    free_pcurve(&cuv);
    free_pcurve(&c);
    free_string(&s);
}

TEST(SharedGeometry, PointsInThePlaneOfALine)
{
    // Line along x; point 2 off it along y; point 1 lifted by exactly tol or more in z.
    const double o[3] = {0, 0, 0}, d[3] = {1, 0, 0}, t[4] = {0, 1, 2, 3};
    struct Row {
        double lift;
        int rc;
    } rows[] = {{0.0, 1}, {0.25, 1}, {0.2500001, 0}};
    for (const Row& r : rows) {
        const double pts[12] = {0, 0, 0, 1, 0, r.lift, 2, 1, 0, 3, 0, 0};
        double b[3], coords[4];
        // The tolerance is inclusive: a lift of 0.25 passes. The in-plane direction b and the
        // offsets are filled in even when the answer is 0.
        EXPECT_EQ(points_coplanar_with_line(pts, 4, 0.25, o, d, t, 2, b, coords), r.rc);
        EXPECT_EQ(b[1], 1.0);
        EXPECT_EQ(coords[2], 1.0);
    }
    const double on_line[12] = {0, 0, 0, 1, 0, 0, 2, 0.1, 0, 3, 0, 0};
    double b[3], coords[4];
    // Point 2 is only 0.1 off the line, within the tolerance, so it cannot fix a plane and the
    // result is -1 instead of 0.
    EXPECT_EQ(points_coplanar_with_line(on_line, 4, 0.25, o, d, t, 2, b, coords), -1);
}

}  // namespace
