// Name sanitising through the toolkit's sanitiser and the ".jt" extension rule.
#include "jt_structure_fixture.h"

#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/name_sanitize.h"
#include "model/model_test_support.h"
#include "model/settings.h"

#include <sys/stat.h>
#include <utime.h>

#include <fstream>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks how output names are made and when a part needs translating again. The extension rule and
// the sanitiser both edit the caller's buffer in place, so the tests copy each literal into a
// writable array first. The sanitiser and the update check depend on a shared manager object,
// which a test switches on with setup(1) before relying on it. The update check compares the
// source file with the JT file in the output folder and returns 1 when the part has to be
// translated.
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

class NameSanitizing : public JtStructureTest {};

TEST_F(NameSanitizing, ChangedNamesAreReportedAndUnchangedOnesAreNot)
{
    NameSanitizeManager::instance(1)->setup(1);
    debug_on = 1;
    // Opened after setup(1), so the exact comparison at the end sees only the sanitiser's
    // messages.
    ProgressCapture capture;
    // Forbidden characters become underscores and a trailing blank is dropped, so "nut? " ends as
    // "nut_". The return value is 1 only for a changed name, and an empty name counts as
    // unchanged.
    const struct {
        const char* name;
        const char* expected;
        int changed;
    } cases[] = {{"bolt", "bolt", 0}, {"a/b:c", "a_b_c", 1}, {"nut? ", "nut_", 1}, {"", "", 0}};
    for (const auto& c : cases) {
        char buffer[64];
        std::strcpy(buffer, c.name);
        EXPECT_EQ(c.changed, sanitize_node_name(buffer)) << c.name;
        EXPECT_STREQ(c.expected, buffer) << c.name;
    }
    EXPECT_EQ("Name sanitized from [a/b:c] to [a_b_c]\nName sanitized from [nut? ] to [nut_]\n", capture.text());
}

TEST_F(NameSanitizing, NothingIsSanitisedWhenOffOrWithoutTheObject)
{
    char buffer[32] = "a:b";
    // These two calls come before the manager is set up, so both the name and the null pointer
    // give 0.
    EXPECT_EQ(0, sanitize_node_name(buffer));
    EXPECT_EQ(0, sanitize_node_name(nullptr));
    ProgressCapture capture;
    // This time setup runs inside the capture, because its message is part of what is checked.
    NameSanitizeManager::instance(1)->setup(0);
    EXPECT_EQ(0, sanitize_node_name(buffer));
    EXPECT_STREQ("a:b", buffer);
    EXPECT_EQ("File Sanitize Disabled\n", capture.text());
}

// Sets a file's modification time (seconds since the epoch).
void set_file_time(const std::filesystem::path& path, time_t when)
{
    // The first field is the access time and the second the modification time; both get the same
    // value.
    struct utimbuf times = {when, when};
    ASSERT_EQ(0, utime(path.c_str(), &times));
}

TEST_F(NameSanitizing, PartsAreTranslatedUnlessTheirJtFileIsNewer)
{
    std::filesystem::path dir = temp_dir();
    std::filesystem::path input = dir / "bolt.ipt";
    std::ofstream(input) << "source";
    NameSanitizeManager::instance(1)->setup(1);
    // A fixed base time keeps the comparison independent of the clock and of how fast the test
    // runs.
    const time_t base = 1700000000;
    // Only a strictly newer JT file saves the translation: one second newer gives 0, while an
    // equal time still gives 1.
    const struct {
        const char* label;
        long jt_offset;  // -1000: no JT file
        int expected;
    } cases[] = {{"one second newer", 1, 0}, {"same time", 0, 1}, {"older", -5, 1}, {"missing", -1000, 1}};
    for (const auto& c : cases) {
        // Removes the file of the previous round, otherwise the "missing" case would find the one
        // left by "older".
        std::filesystem::remove(dir / "bolt.jt");
        set_file_time(input, base);
        if (c.jt_offset != -1000) {
            // The temporary stream closes at the end of this statement, so no later write can
            // overwrite the time set next.
            std::ofstream(dir / "bolt.jt") << "jt";
            set_file_time(dir / "bolt.jt", base + c.jt_offset);
        }
        EXPECT_EQ(c.expected, jtPartUpdateRequired(input.c_str(), dir.c_str(), "bolt")) << c.label;
        // The checked path is recorded even when no JT file exists there.
        EXPECT_EQ((dir / "bolt.jt").string(), last_update_check_path());
    }
    // With the update check off every part is translated.
    std::ofstream(dir / "bolt.jt") << "jt";
    // Ten seconds newer would normally give 0, so the 1 below can only come from the disabled
    // check.
    set_file_time(dir / "bolt.jt", base + 10);
    NameSanitizeManager::instance(0)->disable_update_check();
    EXPECT_EQ(1, jtPartUpdateRequired(input.c_str(), dir.c_str(), "bolt"));
}

TEST_F(NameSanitizing, BadUpdateCheckInputMeansTranslateWithAWarning)
{
    std::filesystem::path dir = temp_dir();
    std::ofstream(dir / "in.ipt") << "x";
    NameSanitizeManager::instance(1)->setup(1);
    ProgressCapture capture;
    EXPECT_EQ(1, jtPartUpdateRequired(nullptr, dir.c_str(), "bolt"));
    EXPECT_EQ(1, jtPartUpdateRequired((dir / "none.ipt").c_str(), dir.c_str(), "bolt"));
    // An existing regular file is passed as the output folder, which reaches the directory test
    // because the input itself exists.
    EXPECT_EQ(1, jtPartUpdateRequired((dir / "in.ipt").c_str(), (dir / "in.ipt").c_str(), "bolt"));
    // Each of the three calls adds exactly one warning, and each still answers 1, so a failed
    // check leads to a translation and not to a skipped part.
    EXPECT_EQ(3, jt_warning_count);
    std::string text = capture.text();
    EXPECT_NE(std::string::npos, text.find("jtPartUpdateRequired, passed NULL args\n"));
    EXPECT_NE(std::string::npos, text.find("jtPartUpdateRequired, input file [" + (dir / "none.ipt").string() +
                                           "] doesnt exist\n"));
    EXPECT_NE(std::string::npos, text.find("jtPartUpdateRequired, [" + (dir / "in.ipt").string() +
                                           "] not a directory\n"));
}

}  // namespace
