// Sliver widths of faces of known shape: two nearly coincident long edges joined by short ones,
// a circle around an inner vertex loop, and a wide face that proves wider than the tolerance.
#include "brep/repair/face_sliver_width.h"

#include "brep/repair/repair_solid_fixture.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/geom_test_support.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Distance of point p from the line through a and b (xy plane).
double line_distance(const double* p, const double* a, const double* b)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    return std::fabs(dx * (p[1] - a[1]) - dy * (p[0] - a[0])) / std::sqrt(dx * dx + dy * dy);
}

} // namespace

TEST(FaceSliverWidth, TwoLongEdgesJoinedByShortOnes)
{
    // A = (0, 0), B = (10, 0), C = (10, .004), D = (0, .002): the long sides AB and CD, short
    // sides BC and DA. Walking from A, samples along AB end .1 % short of B, at x = 9.99, where
    // CD is farthest.
    const double A[3] = {0, 0, 0}, B[3] = {10, 0, 0}, C[3] = {10, .004, 0}, D[3] = {0, .002, 0};
    const double last[3] = {9.99, 0, 0};
    const double widest = line_distance(last, C, D);
    struct Case {
        const char* name;
        double tol, want;
    };
    const Case cases[] = {
        {"below the tolerance", .01, widest},
        {"wider than the tolerance", .003, .006},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RepairModel m;
        const int a = m.add_vertex(A[0], A[1], A[2]), b = m.add_vertex(B[0], B[1], B[2]);
        const int c = m.add_vertex(C[0], C[1], C[2]), d = m.add_vertex(D[0], D[1], D[2]);
        const int ab = m.add_line_edge(a, b), bc = m.add_line_edge(b, c);
        const int dc = m.add_line_edge(d, c), ad = m.add_line_edge(a, d);
        const int f = m.add_face(0, {{{ab, 1}, {bc, 1}, {dc, -1}, {ad, -1}}});
        double width = -1;
        ASSERT_EQ(measure_face_sliver_width(&m.block, f, 0, k.tol, &width), 0);
        EXPECT_NEAR(width, k.want, 1e-9);
        // Left to choose, the walk finds the corner at C nearly square and opening: 2 tol.
        ASSERT_EQ(measure_face_sliver_width(&m.block, f, -1, k.tol, &width), 0);
        EXPECT_EQ(width, 2 * k.tol);
    }
}

TEST(FaceSliverWidth, CircleAroundAnInnerVertexLoop)
{
    RepairModel m;
    const double o[3] = {0, 0, 0};
    const int s = m.add_vertex(1, 0, 0);
    const int circle = m.add_edge(GCO_CONIC, make_arc(o, 1, 0, TWO_PI), s, s);
    const int inner = m.add_vertex(.3, .1, 0);
    const int f = m.add_face(0, {{{circle, 1}}, {{-inner, 1}}});
    double width = -1;
    ASSERT_EQ(measure_face_sliver_width(&m.block, f, -1, 1.0, &width), 0);
    EXPECT_NEAR(width, 1 - std::sqrt(.1), 1e-6);
    // Without the inner loop a single-edge face is no sliver.
    const int g = m.add_face(0, {{{circle, 1}}});
    ASSERT_EQ(measure_face_sliver_width(&m.block, g, -1, .5, &width), 0);
    EXPECT_EQ(width, 1.0);
}

TEST(FaceSliverWidth, WideTriangleAndBadCorners)
{
    RepairModel m;
    const int a = m.add_vertex(0, 0, 0), b = m.add_vertex(1, 0, 0), c = m.add_vertex(0, 1, 0);
    const int ab = m.add_line_edge(a, b), bc = m.add_line_edge(b, c), ca = m.add_line_edge(c, a);
    const int f = m.add_face(0, {{{ab, 1}, {bc, 1}, {0, 1}, {ca, 1}}});
    double width = -1;
    ASSERT_EQ(measure_face_sliver_width(&m.block, f, -1, .01, &width), 0);
    EXPECT_EQ(width, .02);
    // A corner given by the caller that holds no edge; a face id that is no face.
    EXPECT_EQ(measure_face_sliver_width(&m.block, f, 2, .01, &width), -1);
    EXPECT_EQ(measure_face_sliver_width(&m.block, a, -1, .01, &width), -1);
}
