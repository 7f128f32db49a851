// The failure line of the body readers: its text reaches the progress file as it is, in
// the plain and the classified form, whatever characters it holds.
#include "gcofile/gco_body_helpers.h"

#include "gco_test_support.h"
#include "model/progress_file.h"

#include <gtest/gtest.h>

namespace {

TEST(GcoBodyHelpers, ReadFailurePrintsItsTextAsItIs)
{
    struct failure_case {
        int classify;
        const char* message;
        const char* printed;
    };
    const failure_case cases[] = {
        {0, "Error in creation of detail object\n", "Error in creation of detail object\n"},
        {1, "Error in creation of detail object\n", "ERROR: Error in creation of detail object\n"},
        // Neither read as a format nor stripped of what looks like a level prefix.
        {0, "Error - 100% of %s\n", "Error - 100% of %s\n"},
        {1, "Error - 100% of %s\n", "ERROR: Error - 100% of %s\n"},
    };
    const int saved_classify = progress_classify_mode;
    for (const failure_case& c : cases) {
        progress_classify_mode = c.classify;
        progress_capture capture;
        EXPECT_EQ(-1, body_read_failed(c.message));
        EXPECT_EQ(c.printed, capture.text()) << c.message;
    }
    progress_classify_mode = saved_classify;
}

// While a place is set, the failure names it at the end of its line; a text without a line end
// gets the place at its end.
TEST(GcoBodyHelpers, ReadFailureNamesThePlaceSet)
{
    const struct {
        const char* message;
        const char* printed;
    } cases[] = {
        {"Error in creation of brep object\n", "Error in creation of brep object - gco file /m/a.rzf, gco id 7\n"},
        {"Error in creation of brep object", "Error in creation of brep object - gco file /m/a.rzf, gco id 7"},
    };
    const int saved_classify = progress_classify_mode;
    progress_classify_mode = 0;
    for (const auto& c : cases) {
        progress_capture capture;
        set_body_read_place("/m/a.rzf", 7);
        EXPECT_EQ(-1, body_read_failed(c.message));
        set_body_read_place(nullptr, -1);
        EXPECT_EQ(c.printed, capture.text()) << c.message;
    }
    progress_classify_mode = saved_classify;
}

TEST(GcoBodyHelpers, ReadFailureWithoutTextPrintsNothing)
{
    progress_capture capture;
    EXPECT_EQ(-1, body_read_failed(nullptr));
    EXPECT_EQ("", capture.text());
}

}  // namespace
