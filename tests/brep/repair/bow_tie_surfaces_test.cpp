// Bow-tie pinches found from degree-1 control nets whose interior columns or rows collapse.
#include "brep/repair/bow_tie_surfaces.h"

#include "brep/repair/repair_solid_fixture.h"
#include "geom/eval/geom_test_support.h"

#include <gtest/gtest.h>

namespace {

// A degree-1 net of ncols x nrows poles on the grid (i, j, 0); the listed columns (or rows)
// collapse to their first point.
psurface* pinched_net(int ncols, int nrows, const std::vector<int>& columns, const std::vector<int>& rows)
{
    // Poles are stored row by row with i running fastest, each as x, y, z and a weight of 1.
    std::vector<double> poles;
    for (int j = 0; j < nrows; j++)
        for (int i = 0; i < ncols; i++) {
            // Zeroing y for a whole column puts its poles on (c, 0, 0): with 2 rows, column 1 has
            // (1, 0) twice instead of (1, 0) and (1, 1). A listed row likewise shrinks to (0, r,
            // 0).
            double x = i, y = j;
            for (int c : columns)
                if (c == i) y = 0;
            for (int r : rows)
                if (r == j) x = 0;
            poles.insert(poles.end(), {x, y, 0, 1});
        }
    // One knot per pole, numbered from 0, puts column i at u = i and row j at v = j, so the
    // expected parameter is simply the index of the pinched column or row.
    std::vector<double> uk, vk;
    for (int i = 0; i < ncols; i++) uk.push_back(i);
    for (int j = 0; j < nrows; j++) vk.push_back(j);
    return make_psurface('n', 1, 1, ncols, nrows, poles, uk, vk, 0);
}

} // namespace

TEST(FindPsurfaceBowTie, InteriorPinchesInUAndV)
{
    struct Case {
        const char* name;
        int ncols, nrows;
        std::vector<int> columns, rows;
        int want_u, want_v;
        double param;
    };
    // The two directions have different rules. In u, column 1 of 4 counts because interior column
    // 2 after it is open, while column 2, the last interior one, does not. In v, row 2 of 4 counts
    // with no open interior row after it, while row 1 does not.
    const Case cases[] = {
        {"u pinch with an open column after it", 4, 2, {1}, {}, 1, 0, 1},
        {"u pinch at the last interior column", 4, 2, {2}, {}, 0, 0, 0},
        {"v pinch with every later row pinched", 2, 4, {}, {2}, 0, 1, 2},
        {"v pinch followed by an open row", 2, 4, {}, {1}, 0, 0, 0},
        {"no pinch", 3, 3, {}, {}, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PsurfacePtr s(pinched_net(k.ncols, k.nrows, k.columns, k.rows));
        // Starting from -1, which no case expects, shows that the flags are written even when
        // nothing is found.
        int bu = -1, bv = -1;
        double p = -1;
        find_psurface_bow_tie(s.get(), 1e-6, &bu, &bv, &p);
        EXPECT_EQ(bu, k.want_u);
        EXPECT_EQ(bv, k.want_v);
        if (k.want_u || k.want_v) {
            EXPECT_EQ(p, k.param);
        }
    }
}

TEST(TrimBowTieSurfaces, SolidsWithoutBowTiesStayIdentical)
{
    RepairModel m;
    const cube_ids c = build_cube(m, 10.0, CUBE_BILINEAR);
    const std::string before = block_state(m);
    EXPECT_EQ(trim_bow_tie_degenerate_surfaces(&m.block, c.solid), 0);
    EXPECT_EQ(block_state(m), before);
    // An id of -1 or 12345 gives 0 here, the same result as a solid with nothing to trim.
    EXPECT_EQ(trim_bow_tie_degenerate_surfaces(&m.block, -1), 0);
    EXPECT_EQ(trim_bow_tie_degenerate_surfaces(&m.block, 12345), 0);
}
