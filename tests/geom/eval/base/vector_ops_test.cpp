/*
 * Checks the small vector helpers, the local frame and the linear solver against hand-worked
 * values. The products, distances and swaps are tried on plain numbers first. The two matrix
 * helpers are then told apart by a matrix that is not symmetric, and the last two tests also fix
 * when the frame and the solver must refuse their input with -1.
 */
#include "geom/eval/base/vector_ops.h"

#include <gtest/gtest.h>

namespace {
const double TIGHT = 1e-12;
}

TEST(VectorOps, ProductsDifferencesDistances)
{
    double a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, out[3], d;
    cross_product(a, b, out);
    EXPECT_DOUBLE_EQ(out[2], 1.0);
    EXPECT_DOUBLE_EQ(out[0], 0.0);
    double p[3] = {1, 2, 3}, q[3] = {4, 6, 3};
    dot_product(p, q, &d);
    EXPECT_DOUBLE_EQ(d, 4 + 12 + 9);
    // The result is the first argument less the second: (4 - 1, 6 - 2, 0) = (3, 4, 0), of length
    // 5.
    subtract_points(q, p, out);
    EXPECT_DOUBLE_EQ(out[0], 3);
    EXPECT_DOUBLE_EQ(out[1], 4);
    distance_between_points(p, q, &d);
    EXPECT_DOUBLE_EQ(d, 5.0);
    distance_to_point(q, p, &d);
    EXPECT_DOUBLE_EQ(d, 5.0);
    int i = 1, j = 2;
    swap_int_values(&i, &j);
    EXPECT_EQ(i, 2);
    double x = 1.5, y = -2.5;
    swap_double_values(&x, &y);
    EXPECT_EQ(x, -2.5);
}

TEST(VectorOps, RowAndColumnConventions)
{
    const double m[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    double v[3] = {1, 0, 0};
    // The vector is taken as a row, v times m, so (1, 0, 0) picks the first row of m, (0, 1, 0).
    rotate_vector_in_place(v, m);
    EXPECT_DOUBLE_EQ(v[0], 0);
    EXPECT_DOUBLE_EQ(v[1], 1);
    double w[3] = {1, 0, 0}, out[3], c0[3], c1[3], c2[3];
    // Here the vector is a column, m times w, so the same input picks the first column, (0, -1,
    // 0). The columns of m are also returned separately.
    apply_matrix_to_vector(w, m, out, c0, c1, c2);
    EXPECT_DOUBLE_EQ(out[0], 0);
    EXPECT_DOUBLE_EQ(out[1], -1);
    EXPECT_DOUBLE_EQ(c0[1], -1);
    EXPECT_DOUBLE_EQ(c1[0], 1);
    EXPECT_DOUBLE_EQ(c2[2], 1);
}

TEST(VectorOps, LocalFrame)
{
    double x[3] = {2, 0, 0}, d[3] = {1, 1, 0}, v[3] = {1, 2, 3}, local[3], m[9];
    // Both directions are changed in place: x is scaled to unit length, and d loses its part along
    // x before scaling, so (1, 1, 0) becomes (0, 1, 0).
    ASSERT_EQ(to_local_frame(v, x, d, local, m), 0);
    EXPECT_DOUBLE_EQ(x[0], 1);
    EXPECT_NEAR(d[1], 1, TIGHT);
    EXPECT_NEAR(d[0], 0, TIGHT);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int k = 0; k < 9; k++)
        EXPECT_NEAR(m[k], identity[k], TIGHT);
    EXPECT_NEAR(local[0], 1, TIGHT);
    EXPECT_NEAR(local[1], 2, TIGHT);
    EXPECT_NEAR(local[2], 3, TIGHT);

    // Without its part along x this direction keeps only 1e-12, too little to fix a second axis.
    double px[3] = {1, 0, 0}, pd[3] = {2, 1e-12, 0};
    EXPECT_EQ(to_local_frame(v, px, pd, local, m), -1);
}

TEST(VectorOps, LinearSystem)
{
    // 3x3 regular system with solution (1, -2, 3).
    double a[12] = {2, 1, 1, 3, 1, 3, 2, 1, 1, 0, 4, 13};
    double x[3];
    ASSERT_EQ(solve_linear_system(a, 3, x), 0);
    EXPECT_NEAR(x[0], 1, TIGHT);
    EXPECT_NEAR(x[1], -2, TIGHT);
    EXPECT_NEAR(x[2], 3, TIGHT);

    double one[2] = {4, 2};
    ASSERT_EQ(solve_linear_system(one, 1, x), 0);
    EXPECT_DOUBLE_EQ(x[0], 0.5);
    double tiny[2] = {5e-8, 2};
    EXPECT_EQ(solve_linear_system(tiny, 1, x), -1);

    // No row exchange: a zero first coefficient fails although the system is regular.
    double swapped[12] = {0, 1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3};
    EXPECT_EQ(solve_linear_system(swapped, 3, x), -1);

    struct Case { double pivot; double next; int result; };
    // The pivot is judged together with the coefficient beside it: 5e-8 passes next to 0.5 but
    // fails next to 2.
    const Case cases[] = {{5e-8, 0.5, 0}, {5e-8, 2.0, -1}, {5e-12, 0.5, -1}};
    for (const Case& c : cases) {
        // Rows (1, 1, 0 | 2), (1, 1 + pivot, next | ...), (0, 0, 1 | 1): the second pivot is
        // the given value after eliminating x.
        double b[12] = {1, 1, 0, 2, 1, 1 + c.pivot, c.next, 2 + c.pivot + c.next, 0, 0, 1, 1};
        int r = solve_linear_system(b, 3, x);
        EXPECT_EQ(r, c.result) << c.pivot << " " << c.next;
        if (r == 0) {
            // Dividing by a pivot of 5e-8 magnifies rounding, hence the wider bound for x and y; z
            // comes straight from the last row.
            EXPECT_NEAR(x[0], 1, 1e-6);
            EXPECT_NEAR(x[1], 1, 1e-6);
            EXPECT_NEAR(x[2], 1, 1e-12);
        }
    }
}
