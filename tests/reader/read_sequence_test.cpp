// The read sequence against documents described for the server stand-in.
#include "reader/read_sequence.h"

#include <gtest/gtest.h>

TEST(ReadSequence, ResultCodesAreDistinct) {
    EXPECT_NE(RD_ABORTED, RD_FAILED);
}
