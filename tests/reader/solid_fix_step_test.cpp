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

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

class SolidFixStep : public ReaderFixture {
protected:
    void SetUp() override
    {
        ReaderFixture::SetUp();
        apprentice_set_step_loader(step_document_loader);
    }
    void TearDown() override
    {
        apprentice_set_step_loader(nullptr);
        ReaderFixture::TearDown();
    }
};

TEST_F(SolidFixStep, SharedModelsAreHealedWithoutLoss)
{
    const std::string folder_path = std::string(QN_SHARED_DATA_DIR) + "/step";
    int healed = 0;
    for (const char* name : {"cube-mm.step", "cube-in.step", "nist_ctc_01_asme1_ap242-e1.stp"}) {
        SCOPED_TRACE(name);
        const std::string path = folder_path + "/" + name;
        if (!std::filesystem::exists(path)) continue;
        free_gco_block(&block);
        apprentice_clear_documents();
        ASSERT_EQ(read(path), RD_OK);
        for (int id : live_entities(block, GCO_BREP_CLOSED)) {
            double before[5] = {0, 0, 0, 0, 0}, after[5] = {0, 0, 0, 0, 0};
            ASSERT_EQ(solid_mass_properties(block.items, id, before), 0);
            const int faces_before = ((const brep*)block.items[id].data)->nfaces[0];
            fix_solid(&block, id, 1e-3, 2.5e-7);
            ASSERT_EQ(block.items[id].header->type, GCO_BREP_CLOSED);
            EXPECT_EQ(((const brep*)block.items[id].data)->nfaces[0], faces_before);
            EXPECT_EQ(check_brep_topology(block.items, id), 0) << id;
            ASSERT_EQ(solid_mass_properties(block.items, id, after), 0);
            EXPECT_NEAR(after[0], before[0], 1e-6 * std::fabs(before[0])) << id;
            healed++;
        }
    }
    if (healed == 0) GTEST_SKIP() << "no shared STEP models in " << folder_path;
}

}  // namespace
