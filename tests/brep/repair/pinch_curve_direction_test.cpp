// The minimum width of a pinched face does not depend on the directions of its edges' curves:
// a unit-square prism with a notch from its side y = 0 whose tip (.5, 1 - w) comes w short of
// the far side y = 1, its points numbered so that the two edges at the tip both end there, both
// start there, or one each (build_polyhedron runs every edge from the lower-numbered point to
// the higher). A near contact at the end of an edge's curve has no later piece to take it up
// and counts as the closest approach, as one at its start does.
#include "brep/repair/repair_solid_fixture.h"
#include "brep/repair/small_feature_counts.h"
#include "brep/repair/solid_analysis.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The prism of height 1 over (0, 0), (.5, 1 - w), (1, 0), (1, 1), (0, 1): corner c at height z
// is point 2 rank[c] + z. Faces: top, bottom, then the walls.
int numbered_notch_prism(RepairModel& m, double w, const int* rank, std::vector<int>* faces)
{
    const double xy[10] = {0, 0, .5, 1 - w, 1, 0, 1, 1, 0, 1};
    std::vector<double> points(30);
    auto at = [&](int c, int z) { return 2 * rank[c] + z; };
    for (int c = 0; c < 5; c++)
        for (int z = 0; z < 2; z++) {
            const int i = at(c, z);
            points[3 * i] = xy[2 * c], points[3 * i + 1] = xy[2 * c + 1], points[3 * i + 2] = z;
        }
    std::vector<std::vector<int>> corners(2);
    for (int c = 0; c < 5; c++) {
        corners[0].push_back(at(c, 1));
        corners[1].push_back(at(4 - c, 0));
    }
    for (int c = 0; c < 5; c++) corners.push_back({at(c, 0), at((c + 1) % 5, 0), at((c + 1) % 5, 1), at(c, 1)});
    return build_polyhedron(m, points, corners, faces);
}

bool pcd_same_point(const double* p, double x, double y, double z)
{
    return std::fabs(p[0] - x) < 1e-9 && std::fabs(p[1] - y) < 1e-9 && std::fabs(p[2] - z) < 1e-9;
}

TEST(PinchCurveDirection, MinimumWidthWhicheverWayTheEdgesAtTheTipRun)
{
    const double tol = .01;
    struct Case {
        const char* name;
        int rank[5];      // numbering of the corners; corner 1 is the tip
        double width;     // in tolerances
        bool marked;
    };
    const Case cases[] = {
        {"both tip edges end at the tip", {0, 4, 1, 2, 3}, .9, true},
        {"both tip edges start at the tip", {1, 0, 2, 3, 4}, .9, true},
        {"one tip edge ends and one starts at the tip", {0, 1, 2, 3, 4}, .9, true},
        {"both end at the tip, tip 1.1 tol from the side", {0, 4, 1, 2, 3}, 1.1, false},
        {"both start at the tip, tip 1.1 tol from the side", {1, 0, 2, 3, 4}, 1.1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        UnitsScope mm(1.0);
        RepairModel m;
        std::vector<int> faces;
        const double w = k.width * tol;
        const int solid = numbered_notch_prism(m, w, k.rank, &faces);
        ASSERT_EQ(check_viewer_tols(&m.block, solid, tol, tol, tol), 0);
        for (int side = 0; side < 2; side++) {
            SCOPED_TRACE(side == 0 ? "top" : "bottom");
            const std::vector<double> v = double_attribute_values(m, faces[(size_t)side], FACE_MIN_WIDTH_ATTR);
            if (!k.marked) {
                EXPECT_TRUE(v.empty());
                continue;
            }
            ASSERT_EQ(v.size(), 9u);
            EXPECT_NEAR(v[2], w, 1e-9);
            const double z = side == 0 ? 1 : 0;
            const bool tip_first = pcd_same_point(&v[3], .5, 1 - w, z) && pcd_same_point(&v[6], .5, 1, z);
            const bool tip_second = pcd_same_point(&v[6], .5, 1 - w, z) && pcd_same_point(&v[3], .5, 1, z);
            EXPECT_TRUE(tip_first || tip_second) << v[3] << " " << v[4] << " " << v[6] << " " << v[7];
        }
    }
}

} // namespace
