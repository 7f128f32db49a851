#include "brep/validate/psurface_rows.h"

#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

psurface* net(int degree, int n, const std::vector<double>& poles, const std::vector<double>& knots)
{
    const double origin[3] = {0, 0, 0};
    return create_psurface(PSURFACE_NURBS, degree, degree, n, n, poles.data(), 0.0, knots.data(), knots.data(), origin,
                           0, 0, 0, 0, 0, 0, 0);
}

void expect_pole(const psurface* s, int row, int col, double x, double y, double z)
{
    EXPECT_NEAR(s->rows[row][col][0], x, 1e-12);
    EXPECT_NEAR(s->rows[row][col][1], y, 1e-12);
    EXPECT_NEAR(s->rows[row][col][2], z, 1e-12);
}

TEST(CollapseDegenerateRows, SidesTakeTheMeanOfTheirPoints)
{
    // A 3 x 3 net over (i, j) with pole (i, j) = (i, j, i * j).
    std::vector<double> poles;
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++) poles.insert(poles.end(), {(double)i, (double)j, (double)(i * j), 1.0});
    struct Case {
        int du, dv;
    };
    for (const Case& k : {Case{1, 0}, Case{0, 2}, Case{1, 2}, Case{3, 3}}) {
        SCOPED_TRACE(testing::Message() << k.du << " " << k.dv);
        psurface* s = net(2, 3, poles, {0, 0, 1, 1});
        collapse_psurface_degenerate_rows(s, k.du, k.dv);
        if (k.du == 1 && k.dv == 0)
            for (int j = 0; j < 3; j++) expect_pole(s, j, 0, 0, 1, 0);
        if (k.du == 0 && k.dv == 2)
            for (int i = 0; i < 3; i++) expect_pole(s, 2, i, 1, 2, 2);
        if (k.du == 1 && k.dv == 2) {
            // Column 0 (0, j, 0) and row 2 (i, 2, 2 i) together, the corner twice: mean (.5, 1.5, 1).
            for (int j = 0; j < 3; j++) expect_pole(s, j, 0, .5, 1.5, 1);
            for (int i = 0; i < 3; i++) expect_pole(s, 2, i, .5, 1.5, 1);
        }
        if (k.du == 3 && k.dv == 3) expect_pole(s, 1, 1, 1, 1, 1);  // both flags, one of them 3: unchanged
        free_psurface(&s);
    }
    // A bilinear patch degenerate at both u ends is left alone.
    psurface* bilinear = net(1, 2, {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1}, {0, 1});
    collapse_psurface_degenerate_rows(bilinear, 3, 0);
    expect_pole(bilinear, 1, 1, 1, 1, 0);
    free_psurface(&bilinear);
}

}  // namespace
