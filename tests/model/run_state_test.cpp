/*
 * Checks the globals that describe a run: the CAD system names, the identity with its progress
 * file path, and the input file name. Each test sets the environment or the globals first and then
 * reads back what the call left there.
 */
#include "model/run_state.h"
#include "model/progress_file.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

TEST(RunState, CadSystemNames)
{
    struct Case { char code; const char* appended; };
    const Case cases[] = {
        {'w', "Inventor"}, {'i', "DirectModel"}, {'a', "GCO"}, {'6', "Parasolid"},
        {'j', "ProductView"}, {'+', ""}, {'Q', "Undefined"}, {'\0', "Undefined"},
    };
    for (const Case& c : cases) {
        // The buffer starts with text because the name is appended, not written over it. Unknown
        // codes add "Undefined", whereas '+' adds nothing.
        char text[64] = "source: ";
        cad_system_name(c.code, text);
        EXPECT_EQ(std::string(text), std::string("source: ") + c.appended) << c.code;
    }
}

TEST(RunState, IdentityAndProgressPath)
{
    // Cleared so that the path does not depend on the environment the tests are started from.
    unsetenv("QNC_PROG_FILE");
    setenv("QNC_TEMP_DIR", "/var/qn", 1);
    leg_letters[0] = '?';
    system_label[0] = '\0';
    set_program_identity();
    EXPECT_STREQ(system_label, "Inventor id");
    EXPECT_EQ(leg_letters[0], 'w');
    EXPECT_EQ(leg_letters[1], 'i');
    // The two leg letters, 'w' and 'i', become part of the file name.
    EXPECT_STREQ(progress_file_path, "/var/qn/qncprogresswi.log");
    EXPECT_STREQ(program_version, "27.1.001");
    EXPECT_STREQ(data_source, "INVENTOR");
    unsetenv("QNC_TEMP_DIR");
}

TEST(RunState, RunNamesAreOwnedCopies)
{
    char name[] = "C:/parts/bracket.ipt";
    ASSERT_EQ(set_run_name(&input_file_name, name), 0);
    // Changing the caller's buffer after the call shows that the global holds its own copy.
    name[0] = 'D';
    EXPECT_STREQ(input_file_name, "C:/parts/bracket.ipt");
    // A null name is valid and clears the global; a null target is refused with -1.
    ASSERT_EQ(set_run_name(&input_file_name, nullptr), 0);
    EXPECT_EQ(input_file_name, nullptr);
    EXPECT_EQ(set_run_name(nullptr, "x"), -1);
}
