/*
 * Checks three helpers used when records are made and handled: the printed form of each error
 * code, the hook that makes a chosen allocation fail, and the test of an object code together with
 * its structure.
 */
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
    // Lets one allocation pass and fails the next. The hook is then spent, so the third succeeds
    // without being reset.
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

// The check takes the address of a pointer, so a null address and a null pointer behind it are
// both refused. An unlisted code is refused even with a structure present.
TEST(CheckGcoObject, KnownCodesNeedAStructure)
{
    int value = 1;
    void* present = &value;
    void* absent = nullptr;
    const int accepted[] = {1, 7, 10, 12, 17, 19, 21, 46, 48};
    const int refused[] = {0, 11, 22, 26, 45, 47, 49};
    for (int code : accepted) {
        EXPECT_EQ(check_gco_object(code, &present), 0) << code;
        EXPECT_EQ(check_gco_object(code, &absent), -1) << code;
        EXPECT_EQ(check_gco_object(code, nullptr), -1) << code;
    }
    for (int code : refused) EXPECT_EQ(check_gco_object(code, &present), -1) << code;
}
