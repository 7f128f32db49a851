/*
 * Checks how ExportPart derives a part's output paths and runs the translator as a child process.
 * A test fills the fields of the one shared ExportPart, calls setPaths with a part name to derive
 * the JT and log paths, then calls runTranslation. The child is a small shell script that records
 * its arguments, and error_count shows whether its exit code was noticed. Since the object
 * outlives each test, the fixture empties it before and after, and loops do so between cases.
 */
#include "model/part_export.h"

#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The fields own malloc'ed strings that clear() releases with std::free, so a literal or memory
// from new must not be stored there.
char* copy(const std::string& text) { return strdup(text.c_str()); }

// A file that cannot be opened gives an empty vector, so a missing record shows up as a failed
// comparison.
std::vector<std::string> lines_of(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class PartExport : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("qn_part_export_" + std::to_string(getpid()));
        fs::create_directories(folder / "out" / "assy");
        reset_printer_switches();
        error_count = 0;
        clear();
    }
    void TearDown() override
    {
        clear();
        error_count = 0;
        reset_printer_switches();
        fs::remove_all(folder);
    }
    // Runs repeatedly on the same object, so each pointer is nulled once freed; otherwise the next
    // call would free it twice.
    void clear()
    {
        ExportPart* part = ExportPart::instance();
        char** fields[] = {&part->gco_file_path, &part->log_file_path, &part->output_directory, &part->output_base_name,
                           &part->part_name, &part->jt_file_path, &part->executable_path};
        for (char** field : fields) {
            std::free(*field);
            *field = nullptr;
        }
        part->subfolder_flag = 1;
        part->extra_arguments.clear();
    }
    fs::path folder;
};

}  // namespace

TEST_F(PartExport, WithoutItsPathsNothingStartsAndNothingIsPrinted)
{
    ExportPart* part = ExportPart::instance();
    // With no output directory or base name set, setPaths has nothing to build from and
    // jt_file_path stays null.
    part->setPaths("bolt");
    EXPECT_EQ(part->jt_file_path, nullptr);
    testing::internal::CaptureStdout();
    part->runTranslation();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(error_count, 0);
}

TEST_F(PartExport, PathsOfThePartFiles)
{
    // With subfolder 1 the base name becomes a folder, giving /out/assy/bolt.jt; with 0 it is left
    // out, giving /out/bolt.jt. The log sits beside the JT file while debug is on.
    struct Case { int subfolder; int debug; std::string jt; std::string log; } cases[] = {
        {1, 1, "/out/assy/bolt.jt", "/out/assy/bolt.log"},
        {0, 1, "/out/bolt.jt", "/out/bolt.log"},
    };
    ExportPart* part = ExportPart::instance();
    for (const Case& c : cases) {
        clear();
        part->output_directory = copy("/out");
        part->output_base_name = copy("assy");
        part->subfolder_flag = c.subfolder;
        debug_on = c.debug;
        part->setPaths("bolt");
        EXPECT_STREQ(part->jt_file_path, c.jt.c_str());
        EXPECT_STREQ(part->log_file_path, c.log.c_str());
    }
    // Without the DEBUG printer one numbered log serves every part.
    clear();
    debug_on = 0;
    part->output_directory = copy("/out");
    part->output_base_name = copy("assy");
    part->setPaths("bolt");
    ASSERT_NE(part->log_file_path, nullptr);
    // Copies the text, since the second setPaths call may replace the string behind the pointer.
    std::string log = part->log_file_path;
    // The suffix is 22 characters long; the part before it is left unchecked.
    EXPECT_EQ(log.substr(log.size() - 22), "_QN_JT_EXPORT_PART.log");
    part->setPaths("nut");
    EXPECT_EQ(std::string(part->log_file_path), log);
    EXPECT_STREQ(part->jt_file_path, "/out/assy/nut.jt");
}

TEST_F(PartExport, TheChildGetsItsWordsAndItsExitCodeCounts)
{
    ExportPart* part = ExportPart::instance();
    std::string args = (folder / "args.txt").string();
    for (int exit_code : {0, 2}) {
        clear();
        fs::path exe = folder / "velmoor.cmd";
        // Writes one argument per line, so "bolt nut" or "a b" split at its blank would take two
        // lines. The temporary stream closes at the end of the statement, which puts the whole
        // script on disk before the run.
        std::ofstream(exe) << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << args << "'\nexit " << exit_code
                           << "\n";
        // The input must exist, or runTranslation stops with a "not found" message before starting
        // the child.
        std::ofstream(folder / "bolt.rzf") << "gco";
        part->executable_path = copy(exe.string());
        part->gco_file_path = copy((folder / "bolt.rzf").string());
        part->output_directory = copy((folder / "out").string());
        part->output_base_name = copy("assy");
        part->extra_arguments.append("a b");
        debug_on = 1;
        part->setPaths("bolt nut");
        error_count = 0;
        part->runTranslation();
        std::vector<std::string> expected = {(folder / "bolt.rzf").string(), "-o",
                                             (folder / "out/assy/bolt nut.jt").string(), "progress_file",
                                             (folder / "out/assy/bolt nut.log").string(), "export_part", "bolt nut",
                                             "part_root", "noscreenprint", "a b"};
        // Reading the record straight after the call relies on runTranslation waiting for the
        // child to end.
        EXPECT_EQ(lines_of(args), expected);
        // A failed run counts once: exit code 2 adds 1, not 2.
        EXPECT_EQ(error_count, exit_code == 0 ? 0 : 1);
    }
}

TEST_F(PartExport, MissingFilesAreReportedAndNothingStarts)
{
    ExportPart* part = ExportPart::instance();
    std::string gco = (folder / "bolt.rzf").string();
    std::string exe = (folder / "velmoor.cmd").string();
    // The GCO file is checked first: in the first case both files are missing and only it is
    // named. The second case creates it, so the check reaches the executable.
    struct Case { bool gco_there; std::string console; } cases[] = {
        {false, "GCO file [" + gco + "] not found !\n"},
        {true, "Exe file [" + exe + "] not found !\n"},
    };
    for (const Case& c : cases) {
        clear();
        if (c.gco_there) std::ofstream(gco) << "gco";
        part->executable_path = copy(exe);
        part->gco_file_path = copy(gco);
        part->output_directory = copy("/out");
        part->output_base_name = copy("assy");
        part->setPaths("bolt");
        testing::internal::CaptureStdout();
        part->runTranslation();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
        // A missing file is reported on the console only and does not raise error_count.
        EXPECT_EQ(error_count, 0);
    }
}
