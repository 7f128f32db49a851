// The solid fix on the solids the reader makes of the shared STEP models: healed without loss,
// every closed solid still closed and valid, its volume unchanged within 1e-6 relative.
#include "brep/repair/solid_fix.h"
#include "brep/validate/topology_check.h"
#include "model/gco_entries.h"
#include "model/topology_records.h"
#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/step_document.h"
#include "reader/mass_properties.h"
#include "reader/read_sequence.h"
#include "reader/reader_fixture.h"
#include "reader/step_reader_fixture.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using SolidFixStep = StepReaderFixture;

TEST_F(SolidFixStep, SharedModelsAreHealedWithoutLoss)
{
    // Each model read twice: the first reading measured as read, the second healed and then
    // measured (each solid is facetted once per reading). The NIST model is not measured here:
    // the facetter does not come to an end on its solid read a second time.
    const std::string folder_path = std::string(QN_SHARED_DATA_DIR) + "/step";
    int healed = 0;
    for (const char* name : {"cube-mm.step", "cube-m.step", "cube-in.step"}) {
        SCOPED_TRACE(name);
        const std::string path = folder_path + "/" + name;
        if (!std::filesystem::exists(path)) continue;
        std::vector<double> volumes;
        std::vector<int> solids, face_counts;
        for (int reading = 0; reading < 2; reading++) {
            free_gco_block(&block);
            apprentice_clear_documents();
            ASSERT_EQ(read(path), RD_OK);
            const std::vector<int> found = live_entities(block, GCO_BREP_CLOSED);
            if (reading == 0) {
                solids = found;
                for (int id : solids) {
                    double props[5] = {0, 0, 0, 0, 0};
                    ASSERT_EQ(solid_mass_properties(block.items, id, props), 0) << id;
                    volumes.push_back(props[0]);
                    face_counts.push_back(((const brep*)block.items[id].data)->nfaces[0]);
                }
                continue;
            }
            ASSERT_EQ(found, solids);
            for (int id : solids) fix_solid(&block, id, 1e-3, 2.5e-7);
            for (size_t k = 0; k < solids.size(); k++) {
                const int id = solids[k];
                ASSERT_EQ(block.items[id].header->type, GCO_BREP_CLOSED);
                EXPECT_EQ(((const brep*)block.items[id].data)->nfaces[0], face_counts[k]);
                EXPECT_EQ(check_brep_topology(block.items, id), 0) << id;
                double props[5] = {0, 0, 0, 0, 0};
                ASSERT_EQ(solid_mass_properties(block.items, id, props), 0) << id;
                EXPECT_NEAR(props[0], volumes[k], 1e-6 * std::fabs(volumes[k])) << id;
                healed++;
            }
        }
    }
    if (healed == 0) GTEST_SKIP() << "no shared STEP models in " << folder_path;
}

}  // namespace
