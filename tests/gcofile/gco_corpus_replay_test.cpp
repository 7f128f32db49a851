// Replays the fuzzer's committed seed corpus through read_gco_file under the sanitizers:
// every input reads or fails cleanly, and a failed read leaves no live entry without data.
#include "gcofile/gco_file.h"
#include "gcofile/gco_test_support.h"

#include "model/gco_entries.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(GcoCorpusReplay, EverySeedReadsOrFailsCleanly)
{
    const std::filesystem::path corpus = std::filesystem::path(QN_SOURCE_DIR) / "fuzz/corpus/gco_read";
    ASSERT_TRUE(std::filesystem::is_directory(corpus));
    const double saved_units = units_factor;
    int inputs = 0;
    for (const auto& file : std::filesystem::directory_iterator(corpus)) {
        progress_capture capture;
        gco_block block{};
        int result = read_gco_file(file.path().c_str(), &block);
        if (result >= 0) {
            EXPECT_EQ(result, block.count) << file.path();
        }
        for (int i = 0; i < block.count; ++i) {
            const gco_data& e = block.items[i];
            if (e.he_id >= 0 && e.header && e.header->type != 0) {
                EXPECT_NE(nullptr, e.data) << file.path() << " " << i;
            }
        }
        free_gco_block(&block);
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
    units_factor = saved_units;
}
