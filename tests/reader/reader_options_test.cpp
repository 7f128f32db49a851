// The reader's command line: usage, environment switches, the table walk with its value
// rules, the reader and output words, and the argument file.
#include "reader/reader_options.h"

#include "gcofile/gco_file.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/option_words.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "reader/reader_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Cleared before each test so that values from the calling shell cannot change the results, and
// again afterwards because setenv acts on the whole process.
const char* const PROGRESS_VARIABLES[] = {
    "QN_PROGRESS", "QN_PROGRESS_MESSAGE_HEADER", "QN_PROGRESS_MESSAGE_INFO", "QN_PROGRESS_XML", "QN_SCREEN_PRINT",
    "QN_CFILE",
};

// Each test hands words to run() or run_raw(), which build an argv, call read_reader_command_line
// and keep its console text; the test then reads the global settings. SetUp clears the environment
// switches and fixes the two leg letters, and TearDown puts the settings, the two run paths and
// the environment back. Several runs may follow each other in one test, since each starts again
// from the defaults.
class ReaderOptions : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : PROGRESS_VARIABLES) unsetenv(name);
        // These two letters form the ending of the argument file's name, so the file test writes
        // "qn_cfile.wa".
        leg_letters[0] = 'w';
        leg_letters[1] = 'a';
    }

    void TearDown() override
    {
        for (const char* name : PROGRESS_VARIABLES) unsetenv(name);
        reset_reader_settings();
        set_run_name(&reader_document_path, nullptr);
        set_run_name(&reader_gco_path, nullptr);
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    // Runs the command line "quarrin part.ipt part.rzf <words>"; keeps the console text.
    int run(const std::vector<std::string>& words)
    {
        std::vector<std::string> arguments = {"quarrin", "part.ipt", "part.rzf"};
        arguments.insert(arguments.end(), words.begin(), words.end());
        return run_raw(arguments);
    }

    // The vector is taken by value so that argv can point at writable characters that stay alive
    // throughout the call. The closing null pointer follows the convention of main and is not
    // counted in the size passed on.
    int run_raw(std::vector<std::string> arguments)
    {
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        int result = read_reader_command_line((int)arguments.size(), argv.data(), mask);
        console = testing::internal::GetCapturedStdout();
        return result;
    }

    // The process id and the test name together keep folders of different tests and of parallel
    // runs apart. The name is stored in folder, which is how TearDown knows to delete it.
    std::string make_folder()
    {
        folder = (std::filesystem::temp_directory_path() /
                  ("reader_options_" + std::to_string(getpid()) + "_" +
                   testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
        std::filesystem::create_directories(folder);
        return folder;
    }

    // Receives the file name given with the mask word; the reading function writes into this
    // buffer.
    char mask[MASK_FILE_NAME_SIZE];
    // Holds the text of the latest run; the next run replaces it.
    std::string console;
    std::string folder;
};

TEST_F(ReaderOptions, MissingArgumentsPrintTheUsage)
{
    const std::vector<std::vector<std::string>> cases = {{"quarrin"}, {"quarrin", "part.ipt"}};
    for (const auto& arguments : cases) {
        EXPECT_EQ(run_raw(arguments), 1);
        // The message is compared letter for letter, spelling included. One argument short is
        // treated the same as two short.
        EXPECT_EQ(console, "Insufficient number of agruments\n  quarrin inventor_file gco_file <options>\n");
    }
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(std::string(reader_document_path), "part.ipt");
    EXPECT_EQ(std::string(reader_gco_path), "part.rzf");
}

// Besides the values, the test checks that a run without option words prints nothing. A facet_tol
// of -1.0 means that no tolerance was given.
TEST_F(ReaderOptions, ReaderDefaults)
{
    run({});
    EXPECT_EQ(quiet, 0);
    EXPECT_EQ(confirm, 0);
    EXPECT_EQ(units_factor, 1.0);
    EXPECT_EQ(scale_factor, 1000.0);
    EXPECT_EQ(gco_text_mode, 0);
    EXPECT_EQ(gco_facet_output, 0);
    EXPECT_EQ(facet_tol, -1.0);
    EXPECT_EQ(gco_units_code, 0);
    EXPECT_EQ(read_properties, 1);
    EXPECT_EQ(omit_ent_list, 0);
    EXPECT_EQ(debug_on, 0);
    EXPECT_EQ(info_on, 1);
    EXPECT_EQ(progress_append_mode, 0);
    EXPECT_EQ(reader_status, 0);
    EXPECT_EQ(console, "");
}

// The setting is held by address, so the value compared is the one left by the run just made, not
// the one at the time the table was built.
struct Word_Case {
    std::vector<std::string> words;
    int* setting;
    int expected;
};

TEST_F(ReaderOptions, IntegerSettingsOfTheWords)
{
    // Nothing is reset between cases, so they also show that each run starts from the defaults:
    // "no_such_word ascii" leaves gco_text_mode at 1, and the next case, "ascii!", expects 0.
    // After confirm, 5 is taken as the value, while -3 is not and confirm stays 1. Spellings are
    // matched as listed: "ascii" and "ASCII" work, "Ascii" does not.
    const std::vector<Word_Case> cases = {
        {{"confirm", "quiet"}, &confirm, 1},          // quiet is taken as the confirm value
        {{"confirm", "quiet"}, &quiet, 0},
        {{"confirm", "5"}, &confirm, 5},
        {{"confirm", "-3"}, &confirm, 1},
        {{"confirm"}, &confirm, 1},
        {{"quiet"}, &quiet, 1},
        {{"quiet", "verbose"}, &quiet, 0},
        {{"confirm", "noinfo"}, &info_on, 0},          // a value that is a level word acts as one
        {{"ascii"}, &gco_text_mode, 1},
        {{"ASCII", "binary"}, &gco_text_mode, 0},
        {{"rzf_prep", "ascii"}, &gco_text_mode, 1},
        {{"RZF_prep"}, &gco_facet_output, 1},
        {{"PLK_PREP", "0"}, &gco_facet_output, 1},
        {{"force_units_mm"}, &gco_units_code, 1},
        {{"FORCE_UNITS_INCH"}, &gco_units_code, 2},
        {{"force_units_m"}, &gco_units_code, 3},
        {{"attr_off"}, &read_properties, 0},
        {{"attr_off", "ATTR"}, &read_properties, 1},
        {{"omit_ent_list"}, &omit_ent_list, 1},
        {{"ignore_migration"}, &ignore_migration, 1},
        {{"disable_face_colours"}, &disable_face_colours, 1},
        {{"pre-save"}, &pre_save, 1},
        {{"drw_path", "ascii"}, &gco_text_mode, 1},    // the path is looked at again as a word
        {{"append_progress", "quiet"}, &quiet, 1},
        {{"noprogress"}, &errors_on, 0},
        {{"summary"}, &warnings_on, 0},
        {{"progress_xml"}, &progress_xml_mode, 1},
        {{"no_such_word", "ascii"}, &gco_text_mode, 1},
        {{"ascii!"}, &gco_text_mode, 0},
        {{"Ascii"}, &gco_text_mode, 0},
    };
    for (const Word_Case& c : cases) {
        // Unknown words do not fail the run: it returns 0 and goes on to the next word.
        EXPECT_EQ(run(c.words), 0);
        std::string words;
        for (const std::string& w : c.words) words += w + " ";
        EXPECT_EQ(*c.setting, c.expected) << words;
    }
}

TEST_F(ReaderOptions, ValuesTakenOrLeft)
{
    // Each case needs at least two words, because the failure message prints the first two. A word
    // takes one value at most. A negative tolerance is not taken, so "rzf_prep -2" leaves
    // facet_tol at -1.0.
    struct Case { std::vector<std::string> words; double* setting; double expected; };
    const std::vector<Case> cases = {
        {{"units", "mm"}, &units_factor, 1.0},
        {{"units", "inches", "mm"}, &units_factor, 25.4},   // mm is then looked at as an option: nothing
        {{"UNITS", "METRES"}, &units_factor, 1000.0},
        {{"unit", "2.5"}, &units_factor, 2.5},
        {{"rzf_prep", "0.5", "ascii"}, &facet_tol, 0.5},
        {{"rzf_prep", "ascii"}, &facet_tol, -1.0},
        {{"rzf_prep", "-2"}, &facet_tol, -1.0},
        {{"scale", "20"}, &scale_factor, 20.0},
    };
    for (const Case& c : cases) {
        run(c.words);
        EXPECT_EQ(*c.setting, c.expected) << c.words[0] << " " << c.words[1];
    }
    // The number is used up as the tolerance, and the word after it still acts as an option.
    run({"rzf_prep", "0.5", "ascii"});
    EXPECT_EQ(gco_text_mode, 1);
    run({"drw_path", "/tmp/sheets/base"});
    // The assertion stops the test before a null pointer could be made into a std::string.
    ASSERT_NE(drawing_base_path, nullptr);
    EXPECT_EQ(std::string(drawing_base_path), "/tmp/sheets/base");
    run({"append_progress", "old.log"});
    ASSERT_NE(append_progress_value, nullptr);
    EXPECT_EQ(std::string(append_progress_value), "old.log");
    // append_progress stores its value without switching to append mode; append_progress_file,
    // tested further down, does switch it on.
    EXPECT_EQ(progress_append_mode, 0);
}

TEST_F(ReaderOptions, MissingValuesPrintAndSomeRecordAnError)
{
    // The return value is 0 in all these cases, so a recorded error shows in reader_status and not
    // in the result. Cases expecting 0 come after cases that set 1, which also shows that each run
    // clears the status.
    struct Case { std::vector<std::string> words; const char* message; int status; };
    const std::vector<Case> cases = {
        {{"scale"}, "Error - Scale option specified but no value supplied\n", 1},
        {{"append_progress_file"}, "Error - 'append_progress_file' option specified but no filename supplied\n", 1},
        {{"progress_file"}, "Error - 'progress_file' option specified but no filename supplied\n", 1},
        {{"units"}, "Error - Units option specified but no value supplied\n", 1},
        {{"project"}, "'project' option specified with no file name\n", 0},
        {{"mask"}, "MASK option specified with no file defined\n", 0},
        {{"entity_colour", "1", "2"}, "ENTITY_COLOUR command line argument specified requires 3 integer args [0-255] - ignored", 0},
        {{"units", "fathoms"}, "Error - Units value invalid - fathoms\n", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.words), 0);
        EXPECT_EQ(console, c.message) << c.words[0];
        EXPECT_EQ(reader_status, c.status) << c.words[0];
    }
    run({"project"});
    EXPECT_EQ(project_file, nullptr);
}

TEST_F(ReaderOptions, ProgressFileWords)
{
    // The file word takes the path as its value, and quiet behind it is still read as an option.
    run({"append_progress_file", "/tmp/run.log", "quiet"});
    EXPECT_EQ(std::string(progress_file_path), "/tmp/run.log");
    EXPECT_EQ(progress_append_mode, 1);
    EXPECT_EQ(quiet, 1);
    run({"mask", "masks.txt"});
    EXPECT_EQ(std::string(mask), "masks.txt");
}

TEST_F(ReaderOptions, EnvironmentSwitchesActBeforeTheWords)
{
    // SUMMARY turns the info messages off but leaves the options report on. The word info in the
    // second run turns them on again, because the words are read after the environment.
    setenv("QN_PROGRESS", "SUMMARY", 1);
    run({});
    EXPECT_EQ(info_on, 0);
    EXPECT_EQ(options_on, 1);
    run({"info"});
    EXPECT_EQ(info_on, 1);

    setenv("QN_PROGRESS", "N", 1);   // one character: ignored
    run({});
    EXPECT_EQ(info_on, 1);
    EXPECT_EQ(warnings_on, 1);

    // NONE switches the message kinds off first and the variable for info then switches that one
    // back on, so header_on ends at 0 and info_on at 1.
    setenv("QN_PROGRESS", "NONE", 1);
    setenv("QN_PROGRESS_MESSAGE_INFO", "ON", 1);
    run({});
    EXPECT_EQ(header_on, 0);
    EXPECT_EQ(info_on, 1);

    // Lower-case "on" is not the "ON" that the switch expects, so the XML form stays off.
    setenv("QN_PROGRESS_XML", "on", 1);   // values are compared exactly
    setenv("QN_SCREEN_PRINT", "OFF", 1);
    run({});
    EXPECT_EQ(progress_xml_mode, 0);
    EXPECT_EQ(screenprint_on, 0);
}

TEST_F(ReaderOptions, ArgumentFileWordsComeFirst)
{
    std::string dir = make_folder();
    {
        std::ofstream file(dir + "/qn_cfile.wa");
        // The line starting with a star is skipped, and so are the blanks before words. The value
        // of confirm may stand on a line of its own: the 7 is joined to the word above it just as
        // on the command line.
        file << "ascii\n* a comment\n  confirm\n 7\n";
    }
    EXPECT_EQ(run({"qn_cfile", dir, "binary"}), 0);
    EXPECT_EQ(gco_text_mode, 0);   // the command line wins
    EXPECT_EQ(confirm, 7);
    // With no binary word on the command line, the ascii from the file stands.
    EXPECT_EQ(run({"QN_CFILE", dir}), 0);
    EXPECT_EQ(gco_text_mode, 1);
    // Without words from a file, the argument-file word and its location stay in the list
    // and are read like any other words.
    std::filesystem::remove(dir + "/qn_cfile.wa");
    EXPECT_EQ(run({"qn_cfile", dir, "confirm"}), 0);
    EXPECT_EQ(confirm, 1);
    // The location matches no file, so "ascii" stays in the list and acts as an option.
    EXPECT_EQ(run({"qn_cfile", "ascii"}), 0);
    EXPECT_EQ(gco_text_mode, 1);
}

}  // namespace
