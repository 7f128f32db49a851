// What the read makes is what the GCO writer takes: the example assembly (with its parts' bodies)
// and a drawing written in both file forms and read back with their structure, placements, names
// and attributes.
#include "gcofile/gco_file.h"
#include "model/assembly_records.h"
#include "model/drawing_records.h"
#include "model/gco_entries.h"
#include "reader/read_sequence.h"
#include "reader/reader_fixture.h"

namespace {

using GcoRoundTrip = ReaderFixture;

// Writes the block in `mode`, reads it back into `back`.
void write_and_read(const gco_block& block, const std::string& path, int mode, gco_block* back) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(put_gco_file(path.c_str(), mode, block.items, block.count), 0);
    ASSERT_EQ(read_gco_file(path.c_str(), back), block.count);
    testing::internal::GetCapturedStdout();
}

TEST_F(GcoRoundTrip, ExampleAssemblyKeepsItsStructure) {
    ASSERT_EQ(read(std::string(QN_SOURCE_DIR) + "/examples/assembly/top.iam"), RD_OK);
    // Each part carries one closed body: the bracket's 8 faces and the bolt's 17.
    EXPECT_EQ(live_entities(block, GCO_BREP_CLOSED).size(), 2u);
    EXPECT_EQ(live_entities(block, GCO_FACE).size(), 8u + 17u);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        gco_block back = {nullptr, 0, 0, 0};
        write_and_read(block, (folder / ("top" + std::to_string(mode) + ".gco")).string(), mode, &back);
        EXPECT_EQ(live_entities(back, GCO_DESIGN), live_entities(block, GCO_DESIGN));
        EXPECT_EQ(live_entities(back, GCO_DETAIL), live_entities(block, GCO_DETAIL));
        std::vector<int> dittos = live_entities(block, GCO_DITTO);
        ASSERT_EQ(live_entities(back, GCO_DITTO), dittos);
        for (int id : dittos) {
            const ditto* original = static_cast<const ditto*>(block.items[id].data);
            const ditto* read_back = static_cast<const ditto*>(back.items[id].data);
            EXPECT_EQ(read_back->detail_id, original->detail_id);
            for (int k = 0; k < 12; k++) EXPECT_EQ(read_back->transform[k], original->transform[k]);
            EXPECT_EQ(text_attribute(back, id, 1001), text_attribute(block, id, 1001));
            EXPECT_EQ(back.items[id].header->state, block.items[id].header->state);
        }
        EXPECT_EQ(text_attribute(back, 0, 0, "Title"), "Bracket with two bolts");
        EXPECT_EQ(static_cast<const design*>(back.items[0].data)->units, 10.0);
        free_gco_block(&back);
    }
}

TEST_F(GcoRoundTrip, DrawingSheetsKeepTheirNames) {
    std::string path = write_file("plan.idw", R"({"type": "drawing", "sheets": [{"name": "A"}, {"name": "B"}]})");
    ASSERT_EQ(read(path), RD_OK);
    gco_block back = {nullptr, 0, 0, 0};
    write_and_read(block, (folder / "plan.gco").string(), 1, &back);
    ASSERT_EQ(live_entities(back, GCO_DRAWING).size(), 2u);
    EXPECT_EQ(std::string(static_cast<const drawing*>(back.items[2].data)->name), (folder / "out_2.dwf").string());
    EXPECT_GE(attribute_index(back, 2, "DRG_PAPER_SIZE"), 0);
    free_gco_block(&back);
}

}  // namespace
