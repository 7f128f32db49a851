#include "geom/eval/psurface_inversion_start.h"

#include "geom/eval/geom_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct PsurfaceDeleter {
    void operator()(psurface* s) const { free_psurface(&s); }
};
using PsurfacePtr = std::unique_ptr<psurface, PsurfaceDeleter>;

// Degree 1 x 1 net of 3 x 3 poles on z = 0 over [0, 2] x [0, 4] (the rows 2 apart in y),
// knots 0, 1, 3 in u (pole spacing 1) and 0, 2, 4 in v.
psurface* make_bilinear_net()
{
    std::vector<double> poles;
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++)
            poles.insert(poles.end(), {double(i), 2.0 * j, 0.0, 1.0});
    return make_psurface('n', 1, 1, 3, 3, poles, {0, 1, 3}, {0, 2, 4}, 0);
}

TEST(GuessPsurfaceParamsFromNet, CellsSegmentsAndFarPoints)
{
    PsurfacePtr patch(make_psurface('n', 1, 1, 2, 2, {0, 0, 0, 1, 2, 0, 0, 1, 0, 2, 0, 1, 2, 2, 0, 1},
                                    {0, 1}, {0, 1}, 0));
    PsurfacePtr net(make_bilinear_net());
    struct Case {
        const char* what;
        psurface* s;
        double p[3];
        int expected;
        double u, v;
    };
    const Case cases[] = {
        // Above the middle of a 2 x 2 patch: the middle of both knot ranges.
        {"above the middle", patch.get(), {1, 1, 5}, 0, 0.5, 0.5},
        // Inside a cell of the 3 x 3 net: the fractions of the cell mapped on its knots.
        {"in the second cell", net.get(), {1.5, 3.0, -1}, 0, 2.0, 3.0},
        // Beyond the bottom row (y < 0) over its second segment: on that row.
        {"below the bottom row", net.get(), {1.25, -3.0, 0}, 0, 1.5, 0.0},
        // Farther than 1000 units from every cell, segment and pole.
        {"far away", patch.get(), {1, 1, 5000}, -1, 0, 0},
    };
    for (const Case& c : cases) {
        double u = -9, v = -9;
        EXPECT_EQ(guess_psurface_params_from_net(c.p, c.s, &u, &v), c.expected) << c.what;
        if (c.expected != 0)
            continue;
        EXPECT_NEAR(u, c.u, 1e-12) << c.what;
        EXPECT_NEAR(v, c.v, 1e-12) << c.what;
    }
}

}   // namespace
