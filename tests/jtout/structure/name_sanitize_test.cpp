// Name sanitising through the toolkit's sanitiser and the ".jt" extension rule.
#include "jtout/structure/name_sanitize.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(EnsureJtExtension, AppendsOnlyWhenTheNameDoesNotEndInJt)
{
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"part.JT", "part.JT"}, {"part.jt", "part.jt"}, {"part.jT", "part.jT"}, {"part", "part.jt"},
        {"x.jt.bak", "x.jt.bak.jt"}, {".jt", ".jt.jt"}, {"", ".jt"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        std::strcpy(buffer, c.name);
        ensure_jt_extension(buffer);
        EXPECT_STREQ(buffer, c.expected) << c.name;
    }
}

}  // namespace
