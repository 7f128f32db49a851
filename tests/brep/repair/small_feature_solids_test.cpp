// The small-feature loop on closed solids of plane faces with one feature each, at tolerances
// just above and just below its size: a unit cube with one edge cut short by an extra vertex,
// and a unit cube with one edge chamfered into a thin face. Removed features leave a closed
// solid whose volume moves by no more than the feature's width times its area; kept ones
// leave the solid as it was.
#include "brep/repair/small_feature_removal.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/repair/solid_analysis.h"
#include "brep/repair/sew_exploded_fixture.h"
#include "brep/repair/small_feature_counts.h"
#include "brep/repair/solid_measure.h"
#include "brep/validate/topology_check.h"
#include "model/attributes.h"
#include "model/message_printers.h"
#include "geom/eval/geom_test_support.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Counts of the solid's edges shorter than tol and faces narrower than tol by a fresh analysis.
void fresh_features(RepairModel& m, int solid, double tol, int* short_edges, int* slivers)
{
    *short_edges = *slivers = 0;
    std::vector<small_feature> found;
    ASSERT_EQ(find_small_features(m, solid, tol, &found), 0);
    const std::vector<long> counts = count_small_features(found);
    *short_edges = (int)counts[SHORT_EDGE_FEATURE];
    *slivers = (int)counts[SLIVER_FEATURE];
}

TEST(SmallFeatureSolids, FeatureBelowTheToleranceGoesAndOneAboveStays)
{
    const double tol = .01;
    struct Case {
        const char* name;
        int kind;          // 0 short edge of length size, 1 chamfer strip of width size
        double size;
        bool removed;
        int faces_after, edges_after;
        const char* line;  // a progress line of the removal
    };
    const Case cases[] = {
        {"short edge of .9 tol", 0, .9 * tol, true, 6, 12, "Small Edge REMOVED\n"},
        {"short edge of 1.1 tol", 0, 1.1 * tol, false, 6, 13, ""},
        {"chamfer strip .9 tol wide", 1, .9 * tol, true, 6, 12, "Sliver Face 0 REMOVED\n"},
        {"chamfer strip 1.1 tol wide", 1, 1.1 * tol, false, 7, 15, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RepairModel m;
        std::vector<int> faces;
        const double a = k.size / std::sqrt(2.0);   // chamfer legs
        const int solid = k.kind == 0 ? cube_with_short_edge(m, k.size, &faces) : chamfered_cube(m, a, &faces);
        const double volume = k.kind == 0 ? 1.0 : 1 - a * a / 2;
        double area0 = 0, volume0 = 0;
        ASSERT_EQ(measure_solid_area_volume(m.entries(), solid, &area0, &volume0), 0);
        ASSERT_NEAR(volume0, volume, 1e-9);
        ASSERT_EQ(check_viewer_tols(&m.block, solid, tol, tol, tol), 0);
        const std::string before = block_state(m);
        std::string text = capture_progress_lines([&] { EXPECT_EQ(fix_solid_small_features(&m.block, tol, solid), 0); });
        const std::vector<int> after = body_faces(m, solid);
        EXPECT_EQ((int)after.size(), k.faces_after);
        // Vertices stay within the tolerance in use of their edges' curve ends.
        EXPECT_TRUE(faces_form_closed_shell(m, after, tol));
        EXPECT_EQ(check_brep_topology(m.entries(), solid), 0);
        int edges = 0;
        for (int f : after) edges += m.face_of(f)->nedges[0];
        EXPECT_EQ(edges / 2, k.edges_after);
        if (!k.removed) {
            EXPECT_EQ(block_state(m), before);
            EXPECT_EQ(text, "");
            continue;
        }
        if (k.kind == 1) {
            const std::string line = "#AMSG00 Solid " + std::to_string(solid) + " Sliver Face " +
                                     std::to_string(faces[6]) + " REMOVED\n";
            EXPECT_NE(text.find(line), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find("#AMSG00 Solid " + std::to_string(solid) + " Face "), std::string::npos) << text;
            EXPECT_NE(text.find(k.line), std::string::npos) << text;
        }
        double area1 = 0, volume1 = 0;
        ASSERT_EQ(measure_solid_area_volume(m.entries(), solid, &area1, &volume1), 0);
        // The removed feature's width times its area (the strip of length 1, or the edge's
        // neighbourhood along its length) bounds the volume change.
        EXPECT_LE(std::fabs(volume1 - volume), k.size * 1.0 + 1e-9);
        EXPECT_NEAR(area1, 6.0, 2 * k.size);
        int short_edges = 0, slivers = 0;
        fresh_features(m, solid, tol, &short_edges, &slivers);
        EXPECT_EQ(short_edges, 0);
        EXPECT_EQ(slivers, 0);
    }
}

}  // namespace
