// The listing's model analysis report measures a copy of the block: its findings come from
// the solid analysis, and the model itself (entries, topology, attributes) is left as it was.
#include "brep/repair/model_analysis_run.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/validate/brep_face_fixture.h"
#include "geom/eval/geom_test_support.h"
#include "model/progress_fixture.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class ModelAnalysisRun : public ProgressFixture {};

TEST_F(ModelAnalysisRun, FindingsComeFromTheAnalysisOfACopy)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 1.0, CUBE_PLANES);
    const std::string before = block_state(m);
    print_model_analysis_report(&m.block, 2.0, -1);
    // Every edge of the unit cube is short against a tolerance of 2.
    const std::string text = written();
    for (int e : ids.edges) {
        const std::string line = "#AMSG08 Small edge " + std::to_string(e) + " curve " +
                                 std::to_string(m.edge_of(e)->curvid) + " - length 1.000000\n";
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    }
    EXPECT_EQ(block_state(m), before);
    for (int id = 0; id < m.block.count; id++) EXPECT_EQ(m.block.items[id].attributes, nullptr) << id;
}

TEST_F(ModelAnalysisRun, DegenerateEdgesAreSplitOnlyInTheCopy)
{
    // A sphere face bounded by a meridian over the north pole and a chord back.
    RepairModel m;
    add_pole_sphere_solid(m, nullptr, nullptr);
    EXPECT_EQ(split_degenerate_edges_all_solids(&m.block), 1);   // the split itself, on the block
    const int count = m.block.count;
    const std::string before = block_state(m);
    print_model_analysis_report(&m.block, 1e-3, -1);
    EXPECT_EQ(m.block.count, count);
    EXPECT_EQ(block_state(m), before);
    EXPECT_EQ(written().find("Error in preparation of data for analysis"), std::string::npos);
}

}  // namespace
