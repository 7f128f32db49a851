// GCO files that arrive through a pipe: their counts are checked against what the pipe
// delivered, as for a regular file, and a sound file reads as it does from disk.
#include "gcofile/gco_file.h"
#include "gcofile/gco_test_support.h"

#include "model/gco_entries.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

std::string big_endian(int32_t v)
{
    std::string b(4, '\0');
    for (int k = 0; k < 4; ++k) b[k] = static_cast<char>((static_cast<uint32_t>(v) >> (24 - 8 * k)) & 0xff);
    return b;
}

// Reads `bytes` through a FIFO in the scratch folder: the read's result and the block's count.
int read_through_pipe(const scratch_dir& dir, const std::string& bytes, int* count, std::string* messages)
{
    const std::string fifo = dir.file("pipe.rzf");
    if (mkfifo(fifo.c_str(), 0600) != 0) return -100;
    std::thread writer([&] { write_whole_file(fifo, bytes); });
    gco_block block{};
    progress_capture capture;
    const double saved_units = units_factor;
    const int result = read_gco_file(fifo.c_str(), &block);
    units_factor = saved_units;
    writer.join();
    *count = block.count;
    *messages = capture.text();
    free_gco_block(&block);
    std::remove(fifo.c_str());
    return result;
}

TEST(GcoPipe, CountsAreCheckedAgainstWhatThePipeDelivered)
{
    scratch_dir dir;
    const std::string file = read_whole_file(std::string(QN_TEST_DATA_DIR) + "/gcofile/small_binary.rzf");
    ASSERT_GT(file.size(), 24u);
    const struct {
        const char* name;
        std::string bytes;
        int result;
        const char* message;
    } cases[] = {
        // A header alone announcing four million entities: refused before any allocation.
        {"huge count", std::string("qnc gco ") + big_endian(9) + big_endian(4000000) + std::string(8, '\0'), -1,
         "Error - invalid gco file entity count 4000000 - gco file "},
        {"whole file", file, 8, ""},
    };
    for (const auto& c : cases) {
        int count = 0;
        std::string messages;
        EXPECT_EQ(c.result, read_through_pipe(dir, c.bytes, &count, &messages)) << c.name << "\n" << messages;
        if (c.message[0]) {
            EXPECT_NE(std::string::npos, messages.find(c.message)) << c.name << "\n" << messages;
            EXPECT_EQ(0, count) << c.name;
        } else {
            EXPECT_EQ(c.result, count) << c.name;
        }
    }
}

}  // namespace
