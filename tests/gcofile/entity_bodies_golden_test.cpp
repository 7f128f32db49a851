// Golden files of the annotation, dimension, primitive and material bodies: the writer
// reproduces the committed files in both forms, and what is read from them writes back
// unchanged. QN_UPDATE_GOLDEN rewrites the files from the writer.
#include "gcofile/entity_fixtures.h"
#include "gcofile/gco_file.h"
#include "gcofile/gco_test_support.h"

#include "model/gco_entries.h"
#include "model/psol_records.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A smaller choice of the sample entries: one of each annotation type and a few primitives.
std::vector<gco_data> golden_entries(std::vector<gco_data>& all)
{
    std::vector<gco_data> chosen;
    std::vector<bool> seen(64, false);
    for (const gco_data& e : all) {
        const int type = e.header->type;
        bool wanted = !seen[static_cast<size_t>(type)];
        if (type == GCO_PSOL) {
            const int kind = static_cast<const psol*>(e.data)->prim_type;
            wanted = kind == PSOL_PRISM || kind == PSOL_HOLE || kind == PSOL_SHELL || kind == PSOL_PLANE ||
                     kind == PSOL_VOLUME || kind == PSOL_VFILLET;
        }
        if (!wanted) continue;
        seen[static_cast<size_t>(type)] = true;
        chosen.push_back(e);
    }
    return chosen;
}

}  // namespace

TEST(EntityBodiesGolden, AnnotationBlockMatchesTheCommittedFilesInBothForms)
{
    scratch_dir dir;
    progress_capture capture;
    const double saved_units = units_factor;
    units_factor = 1.0;
    for (int mode : {1, 0}) {
        const std::string golden = std::string(QN_TEST_DATA_DIR) +
                                   (mode == 1 ? "/gcofile/annotations_text.rzf" : "/gcofile/annotations_binary.rzf");
        std::vector<gco_data> all = make_sample_annotation_entries();
        std::vector<gco_data> items = golden_entries(all);
        std::string path = dir.file("golden.rzf");
        ASSERT_EQ(0, put_gco_file(path.c_str(), mode, items.data(), static_cast<int>(items.size())));
        if (std::getenv("QN_UPDATE_GOLDEN")) write_whole_file(golden, read_whole_file(path));
        const std::string expected = read_whole_file(golden);
        EXPECT_TRUE(expected == read_whole_file(path)) << golden;
        if (mode == 1) {
            // Forms fixed by the file layout: a line graphic from (1, 2) to (3, 4) with its end
            // written y first, an absent material parameter, the float 0.1 of a material
            // parameter widened to a double.
            EXPECT_NE(expected.find("\n1,38,1,2,1,2,3,1,0,1,2,4,3,121,"), std::string::npos);
            EXPECT_NE(expected.find("0.1000000014901161"), std::string::npos);
            EXPECT_NE(expected.find(",0.001,42,-1,5,"), std::string::npos);
        }
        gco_block block{};
        ASSERT_EQ(static_cast<int>(items.size()), read_gco_file(golden.c_str(), &block));
        std::string again = dir.file("again.rzf");
        ASSERT_EQ(0, put_gco_file(again.c_str(), mode, block.items, block.count));
        EXPECT_TRUE(expected == read_whole_file(again));
        free_gco_block(&block);
        free_sample_entries(all);
    }
    units_factor = saved_units;
}
