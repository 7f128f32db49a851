#include "model/gco_block.h"
#include "model/gco_alloc.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

TEST(GcoError, LineCarriesCodeRoutineAndText)
{
    struct Case { int code; const char* text; };
    const Case cases[] = {
        {1, "BAD OBJECT TYPE"},
        {2, "BAD ARGUMENT SENT TO CREATELIB"},
        {6, "MALLOC / REALLOC RETURNED A NULL POINTER"},
        {7, "NULL POINTER"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        print_gco_error(c.code, "create_point");
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "\n%GCO_ERR% " + std::to_string(c.code) + " in Function [create_point]\n [" + c.text + "]\n");
    }
}

TEST(GcoAlloc, HookFailsTheChosenAllocationOnce)
{
    gco_fail_alloc_after(1);
    void* first = gco_malloc(8);
    void* second = gco_malloc(8);
    void* third = gco_malloc(8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    std::free(first);
    std::free(third);
}
