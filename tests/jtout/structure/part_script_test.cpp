// Assembly script writer: set-up states and their messages, the configuration files it
// reads and derives, the script's text, and the script run by /bin/sh on names that hold
// blanks, quotes, ";" and "$()": only the intended commands run, with the intended words.
#include "jtout/structure/part_script.h"

#include "jtout/structure/name_sanitize.h"
#include "jtout/structure/structure_test_support.h"

#include "model/attributes.h"
#include "model/progress_fixture.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A valid assembly configuration: assembly only, with FULL_SHATTER as the structure. The derived
// part configuration is compared with this text character by character, so the tabs and the line
// order matter.
const char* const ASSEMBLY_CONFIG_TEXT =
    "ZIRTranslator {\n"
    "\twriteWhichFiles = \"ASSEMBLY_ONLY\"\n"
    "\tstructureOption = \"FULL_SHATTER\"\n"
    "\twriteAssemblyScript = \"yes\"\n"
    "}\n";

// Count of the occurrences of `part` in `text`.
int occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    // The search moves on by one character, so overlapping matches count too: "aa" is found twice
    // in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class PartScriptTest : public ProgressFixture {
protected:
    void SetUp() override
    {
        ProgressFixture::SetUp();
        debug_on = 1;
        folder = make_test_folder("qn_part_script");
        fs::create_directories(folder / "out");
        saved_error_count = error_count;
        saved_assembly_only = assembly_only;
        saved_units_factor = units_factor;
        saved_expand_node_names = expand_node_names;
        error_count = 0;
        assembly_only = 0;
        const char* temp = std::getenv("QN_TEMP_DIR");
        // Kept apart from the saved text, since a variable that was set but empty must not be
        // mistaken for one that was not set.
        had_temp = temp != nullptr;
        if (temp) saved_temp = temp;
        // The derived part configuration is written to this folder, so it lands inside the test's
        // own directory.
        setenv("QN_TEMP_DIR", folder.c_str(), 1);
        // A value left in the user's environment would switch the derived configuration to
        // PER_PART.
        unsetenv("QN_JT_LARGE_ASSY_PP");

        // The program stands in for the translator: it writes its words, one a line, and a
        // closing "--" line into calls.log beside itself, and fails for a source named "fail".
        program = folder / "bin dir" / "velmoor";
        // The folder name "bin dir" holds a blank, so each script in which this program runs also
        // tests the quoting of the program path.
        fs::create_directories(program.parent_path());
        // The log is found from $0, so it does not depend on the current folder. Lines are
        // appended, so several runs build up in one file. The exit status 3 differs from 1 on
        // purpose: the script must turn any failure into its own status.
        write_text(program,
                   "#!/bin/sh\n"
                   "log=\"$(dirname \"$0\")/calls.log\"\n"
                   "for word in \"$@\"; do printf '%s\\n' \"$word\" >> \"$log\"; done\n"
                   "printf -- '--\\n' >> \"$log\"\n"
                   "case \"$1\" in *fail) exit 3;; esac\n"
                   "exit 0\n");
        // The script starts this file directly, which needs the execute permission.
        chmod(program.c_str(), 0755);
        assembly_config = folder / "assembly.config";
        write_text(assembly_config, ASSEMBLY_CONFIG_TEXT);
    }

    void TearDown() override
    {
        error_count = saved_error_count;
        assembly_only = saved_assembly_only;
        units_factor = saved_units_factor;
        expand_node_names = saved_expand_node_names;
        if (had_temp) setenv("QN_TEMP_DIR", saved_temp.c_str(), 1);
        else unsetenv("QN_TEMP_DIR");
        unsetenv("QN_JT_LARGE_ASSY_PP");
        fs::remove_all(folder);
        ProgressFixture::TearDown();
    }

    // Initialises `writer` from the program path, an input name and `options`.
    int initialise(PutPartScript& writer, const std::vector<std::string>& options)
    {
        // The words are a member so that the text behind the argument pointers outlives this call.
        words = {program.string(), "top.iam"};
        words.insert(words.end(), options.begin(), options.end());
        pointers.clear();
        // Pointers are taken only after the last word is in, because adding words can move the
        // strings.
        for (std::string& word : words) pointers.push_back(&word[0]);
        return writer.initialise(static_cast<int>(pointers.size()), pointers.data(), assembly_config.c_str(), 'w');
    }

    std::vector<std::string> standard_options()
    {
        // The script is asked for as assy.sh, but the tests read assy.bat, as the writer replaces
        // the extension.
        return {"-writeAssemblyScript", (folder / "assy.sh").string(), "-o", (folder / "out" / "top.jt").string()};
    }

    // Creates a real file, since the writer refuses a missing source unless its node name marks a
    // mirrored or scaled copy.
    fs::path make_source(const std::string& name)
    {
        fs::path path = folder / "cad" / name;
        fs::create_directories(path.parent_path());
        write_text(path, "part\n");
        return path;
    }

    // The words of each recorded program run.
    std::vector<std::vector<std::string>> recorded_calls()
    {
        // Starts with one open group, and each "--" closes it and opens another. Two runs thus
        // give three groups, and the last, empty one is dropped below. A test must not pass a word
        // that is "--" or holds a line break, or the groups would split wrongly.
        std::vector<std::vector<std::string>> calls(1);
        std::istringstream lines(read_text(program.parent_path() / "calls.log"));
        std::string line;
        while (std::getline(lines, line)) {
            if (line == "--") calls.emplace_back();
            else calls.back().push_back(line);
        }
        calls.pop_back();
        return calls;
    }

    fs::path folder;
    fs::path program;
    fs::path assembly_config;
    // Text of the last command line; pointers refers into it, so the two must change together.
    std::vector<std::string> words;
    std::vector<char*> pointers;
    int saved_error_count = 0;
    int saved_assembly_only = 0;
    double saved_units_factor = 1.0;
    int saved_expand_node_names = 0;
    bool had_temp = false;
    std::string saved_temp;
};

// A single quote cannot stand inside single quotes, so the text is closed, an escaped quote is
// added and the text is opened again: it's becomes 'it'\''s'. Other characters stay as they are,
// because the shell gives them no meaning there. An empty value and a null both become '', which
// keeps the word in its place on the command line.
TEST(PartScriptQuote, SingleQuotesEveryValue)
{
    struct Case {
        const char* value;
        const char* quoted;
    } cases[] = {
        {"plain", "'plain'"},
        {"", "''"},
        {"a b", "'a b'"},
        {"it's", "'it'\\''s'"},
        {"$(touch x); `id` \"q\" %P%", "'$(touch x); `id` \"q\" %P%'"},
        {"''", "''\\'''\\'''"},
    };
    for (const Case& c : cases) {
        char* text = shell_quote(c.value);
        EXPECT_STREQ(text, c.quoted) << c.value;
        // The quoted text belongs to the caller and is released with free.
        std::free(text);
    }
    char* text = shell_quote(nullptr);
    EXPECT_STREQ(text, "''");
    std::free(text);
}

// An argument of 1 creates the writer if there is none, while 0 only returns the present one.
// After release, 0 therefore gives null.
TEST(PartScriptInstance, OneWriterPerRun)
{
    PutPartScript* first = PutPartScript::instance(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PutPartScript::instance(1), first);
    EXPECT_EQ(PutPartScript::instance(0), first);
    EXPECT_EQ(first->getStatus(), PART_SCRIPT_UNINITIALISED);
    PutPartScript::release();
    EXPECT_EQ(PutPartScript::instance(0), nullptr);
}

TEST_F(PartScriptTest, StatesAndTheirMessages)
{
    // An option that needs a value must not be the last word. The script option is found whatever
    // its case, as the spellings in the rows show. Without it the writer stays silent and is not
    // an error.
    struct Case {
        const char* what;
        std::vector<std::string> options;
        int status;
        std::string message;   // expected in the progress file
    } cases[] = {
        {"no script word", {"-o", "x.jt"}, PART_SCRIPT_NOT_REQUESTED, ""},
        {"script word last", {"-o", "x.jt", "-writeAssemblyScript"}, PART_SCRIPT_ABORT,
         "no value provided with option : -writeAssemblyScript\n"},
        {"-o last", {"-writeAssemblyScript", (folder / "a.sh").string(), "-o"}, PART_SCRIPT_ABORT,
         "no value provided with option : -o\n"},
        {"-config last", {"-WRITEASSEMBLYSCRIPT", (folder / "a.sh").string(), "-config"}, PART_SCRIPT_ABORT,
         "no value provided with option : -z or -config\n"},
        {"log dir missing",
         {"-writeAssemblyScript", (folder / "a.sh").string(), "-useLogDirInAssemblyScript",
          (folder / "nowhere").string()},
         PART_SCRIPT_ABORT,
         "option -useLogDirInAssemblyScript requires a directory, [" + (folder / "nowhere").string() +
             "] is not a directory\n"},
        {"active", {"-writeAssemblyScript", (folder / "a.sh").string()}, PART_SCRIPT_INITIALISED_OK,
         "status   : initialisedOK\nAuto Run : Disabled\n"},
        {"active auto-run", {"-writeassemblyscript", (folder / "a.sh").string(), "-autoRunAssemblyScript"},
         PART_SCRIPT_INITIALISED_OK, "Auto Run : Enabled\n"},
    };
    for (const Case& c : cases) {
        // Moving to the start and cutting the file to nothing leaves only this case's messages to
        // read. Cutting alone could keep the old write position and leave a gap of zero bytes.
        std::fseek(stream, 0, SEEK_SET);
        ASSERT_EQ(ftruncate(fileno(stream), 0), 0);
        error_count = 0;
        assembly_only = 0;
        PutPartScript writer;
        EXPECT_EQ(initialise(writer, c.options), c.status) << c.what;
        EXPECT_EQ(writer.getStatus(), c.status) << c.what;
        EXPECT_EQ(writer.isInitialised(), c.status == PART_SCRIPT_INITIALISED_OK ? 1 : 0) << c.what;
        // Only a writer that is ready turns on assembly_only. An abort leaves it at 0 and counts
        // one error.
        EXPECT_EQ(assembly_only, c.status == PART_SCRIPT_INITIALISED_OK ? 1 : 0) << c.what;
        EXPECT_EQ(error_count, c.status == PART_SCRIPT_ABORT ? 1 : 0) << c.what;
        if (c.status == PART_SCRIPT_NOT_REQUESTED) {
            EXPECT_EQ(written(), "") << c.what;
        } else {
            EXPECT_NE(written().find(c.message), std::string::npos) << c.what << "\n" << written();
        }
        if (c.status == PART_SCRIPT_ABORT) {
            EXPECT_NE(written().find("status   : abort\n"), std::string::npos) << c.what;
        }
    }
}

TEST_F(PartScriptTest, NotRequestedWriterTakesNoEntry)
{
    // Callers may go through the add and complete steps without asking first: the add returns -1
    // with a message, and completion leaves the state as it was.
    PutPartScript writer;
    ASSERT_EQ(initialise(writer, {"-o", "x.jt"}), PART_SCRIPT_NOT_REQUESTED);
    EXPECT_EQ(writer.addPartToScript(make_source("a.ipt").c_str(), "a"), -1);
    EXPECT_NE(written().find("PutPartScript, no script requested, check command line\n"), std::string::npos);
    complete_part_script(&writer);
    EXPECT_EQ(writer.getStatus(), PART_SCRIPT_NOT_REQUESTED);
    EXPECT_FALSE(fs::exists(folder / "a.bat"));
    EXPECT_FALSE(fs::exists(folder / "a.tmp"));
}

TEST_F(PartScriptTest, MissingProgramAborts)
{
    PutPartScript writer;
    // The words are set here by hand because the fixture's own helper puts the existing program
    // first.
    words = {(folder / "no_such_program").string(), "top.iam", "-writeAssemblyScript", (folder / "a.sh").string()};
    for (std::string& word : words) pointers.push_back(&word[0]);
    EXPECT_EQ(writer.initialise(4, pointers.data(), assembly_config.c_str(), 'w'), PART_SCRIPT_ABORT);
    std::string text = written();
    // The message shows the path with ".exe" added, though the word given has no extension.
    EXPECT_NE(text.find("exe : " + (folder / "no_such_program").string() + ".exe dosnt exist\n"), std::string::npos);
    EXPECT_NE(text.find("      : Either 1) provide full or relative path to exe\n"), std::string::npos);
}

TEST_F(PartScriptTest, RelativeProgramPathIsResolvedFromTheCurrentFolder)
{
    fs::path saved = fs::current_path();
    fs::create_directories(folder / "work");
    // The relative path "../bin dir/./velmoor" leads to the program only from this folder.
    fs::current_path(folder / "work");
    PutPartScript writer;
    words = {"../bin dir/./velmoor", "top.iam", "-writeAssemblyScript", (folder / "a.sh").string(), "-o",
             (folder / "out" / "top.jt").string()};
    for (std::string& word : words) pointers.push_back(&word[0]);
    int status = writer.initialise(6, pointers.data(), assembly_config.c_str(), 'w');
    // Put back before the first assertion, since a failed one leaves the test at once and the
    // process would stay in a folder about to be removed.
    fs::current_path(saved);
    ASSERT_EQ(status, PART_SCRIPT_INITIALISED_OK) << written();
    ASSERT_EQ(writer.addPartToScript(make_source("p.ipt").c_str(), "p"), 0);
    complete_part_script(&writer);
    // The script must hold the full path so that it can run from another folder. The expected path
    // is made canonical because the temporary folder may itself be reached through a link.
    EXPECT_NE(read_text(folder / "a.bat").find("'" + fs::weakly_canonical(program).string() + "' "),
              std::string::npos);
}

TEST_F(PartScriptTest, AssemblyConfigurationMustAskForTheAssemblyOnly)
{
    // The structure is acceptable here, so the abort comes from writeWhichFiles alone. ALL would
    // make the assembly run write the parts that the script is meant to write.
    write_text(assembly_config, "\twriteWhichFiles = \"ALL\"\n\tstructureOption = \"FULL_SHATTER\"\n");
    PutPartScript writer;
    EXPECT_EQ(initialise(writer, standard_options()), PART_SCRIPT_ABORT);
    std::string text = written();
    EXPECT_NE(text.find("Invalid entry in config file [" + assembly_config.string() + "]\n"), std::string::npos);
    EXPECT_NE(text.find("      : Expected : writeWhichFiles = \"ASSEMBLY_ONLY\"\n"), std::string::npos);
    EXPECT_NE(text.find("      : This is not valid with command line option : -writeAssemblyScript\n"),
              std::string::npos);
}

TEST_F(PartScriptTest, DerivedPartConfiguration)
{
    // The part configuration is the assembly one with three lines treated: the files become ALL,
    // the structure is kept or turned into PER_PART for large assemblies, and the script line is
    // commented out so that a part run does not ask for a script again.
    struct Case {
        bool large_assembly;
        const char* structure_line;
    } cases[] = {{false, "\tstructureOption = \"FULL_SHATTER\"\n"}, {true, "\tstructureOption = \"PER_PART\"\n"}};
    for (const Case& c : cases) {
        if (c.large_assembly) setenv("QN_JT_LARGE_ASSY_PP", "1", 1);
        PutPartScript writer;
        ASSERT_EQ(initialise(writer, standard_options()), PART_SCRIPT_INITIALISED_OK) << written();
        fs::path derived = folder / "TMP_zir_corvane_tess_file_FS_PART";
        EXPECT_STREQ(writer.partConfigPath(), derived.c_str());
        EXPECT_EQ(read_text(derived), std::string("ZIRTranslator {\n\twriteWhichFiles = \"ALL\"\n") +
                                          c.structure_line + "# writeAssemblyScript = \n}\n");
        // This follows the assembly configuration, which says FULL_SHATTER in both cases, and not
        // the derived file.
        EXPECT_EQ(writer.isPerPart(), 0);
        complete_part_script(&writer);
    }
}

TEST_F(PartScriptTest, PartConfigurationOption)
{
    // A configuration given with -zPart is used under its own path in place of a derived one. It
    // must say ALL and name one of the two structures, so a missing structure line aborts just as
    // ASSEMBLY_ONLY does.
    struct Case {
        const char* text;
        int status;
    } cases[] = {
        {"writeWhichFiles = \"ALL\"\nstructureOption = \"FULL_SHATTER\"\n", PART_SCRIPT_INITIALISED_OK},
        {"writeWhichFiles = \"ALL\"\nstructureOption = \"PER_PART\"\n", PART_SCRIPT_INITIALISED_OK},
        {"writeWhichFiles = \"ASSEMBLY_ONLY\"\nstructureOption = \"PER_PART\"\n", PART_SCRIPT_ABORT},
        {"writeWhichFiles = \"ALL\"\n", PART_SCRIPT_ABORT},
    };
    for (const Case& c : cases) {
        error_count = 0;
        fs::path part_config = folder / "part.config";
        write_text(part_config, c.text);
        std::vector<std::string> options = standard_options();
        options.push_back("-zPart");
        options.push_back(part_config.string());
        PutPartScript writer;
        EXPECT_EQ(initialise(writer, options), c.status) << c.text;
        if (c.status == PART_SCRIPT_INITIALISED_OK) {
            EXPECT_STREQ(writer.partConfigPath(), part_config.c_str());
            EXPECT_EQ(error_count, 0) << c.text;
        } else {
            EXPECT_NE(written().find("Expected ALL and FULL_SHATTER/PER_PART options in specified zPart config file\n"),
                      std::string::npos);
        }
        complete_part_script(&writer);
    }
}

TEST_F(PartScriptTest, PerPartConfigurationPutsPartsInTheOutputsFolder)
{
    write_text(assembly_config, "writeWhichFiles = \"ASSEMBLY_ONLY\"\nstructureOption = \"PER_PART\"\n");
    PutPartScript writer;
    ASSERT_EQ(initialise(writer, standard_options()), PART_SCRIPT_INITIALISED_OK) << written();
    EXPECT_EQ(writer.isPerPart(), 1);
    // The folder is the output path without its extension: out/top.jt gives out/top. It exists as
    // soon as initialise returns.
    EXPECT_EQ(std::string(writer.outputDirectory()), (folder / "out" / "top").string());
    EXPECT_TRUE(fs::is_directory(folder / "out" / "top"));
    complete_part_script(&writer);
}

TEST_F(PartScriptTest, ScriptTextWithPartTotalAndUnits)
{
    // At 25.4 the .MODEL and .cgr sources get an INCHES option, while the .ipt source is left
    // without one.
    units_factor = 25.4;
    PutPartScript writer;
    std::vector<std::string> options = standard_options();
    // Of these words only verbose is handed on to the part runs. The progress_file word goes
    // together with its value, because each part gets a log of its own, and struct_read is
    // dropped.
    options.push_back("verbose");
    options.push_back("progress_file");
    options.push_back("p.log");
    options.push_back("struct_read");
    ASSERT_EQ(initialise(writer, options), PART_SCRIPT_INITIALISED_OK) << written();
    EXPECT_TRUE(fs::exists(folder / "assy.tmp"));
    fs::path a = make_source("a.ipt");
    fs::path b = make_source("b.MODEL");
    fs::path c = make_source("c.cgr");
    EXPECT_EQ(writer.addPartToScript(a.c_str(), "a"), 0);
    EXPECT_EQ(writer.addPartToScript(b.c_str(), "b"), 0);
    EXPECT_EQ(writer.addPartToScript(c.c_str(), "c"), 0);
    complete_part_script(&writer);
    EXPECT_EQ(writer.getStatus(), PART_SCRIPT_COMPLETED);
    EXPECT_FALSE(fs::exists(folder / "assy.tmp"));
    EXPECT_STREQ(writer.scriptPath(), (folder / "assy.bat").c_str());
    std::string script = read_text(folder / "assy.bat");

    // A position of 0 means that the script begins with this heading.
    EXPECT_EQ(script.find("# ===================================================================\n# \n"
                          "# Automatically Generated Assembly Writer Script\n# \n# Created On : "),
              0u);
    // The total stands above the part commands although it is known only after the last part has
    // been added, so it has to be filled in at completion.
    EXPECT_NE(script.find("echo Started Running Corvane Assembly Writer Script ...\n"
                          "CORVANE_SUM_PARTS=3\nPART_COUNT=1\n"),
              std::string::npos);
    EXPECT_EQ(occurrences(script, "CORVANE_SUM_PARTS="), 1);
    EXPECT_EQ(occurrences(script, "echo \"Translation $PART_COUNT of $CORVANE_SUM_PARTS\"\n"), 3);
    std::string out = (folder / "out").string();
    std::string cfg = (folder / "TMP_zir_corvane_tess_file_FS_PART").string();
    // The words after || note a failed part and let the script go on to the next one.
    EXPECT_NE(script.find("'" + program.string() + "' '" + a.string() + "' -o '" + out + "/a.jt' 'verbose'   -z '" +
                          cfg + "' progress_file '" + out + "/a.jt.log' || CORVANE_STATUS=1\n\n"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find("-z '" + cfg + "' -outputunits INCHES  progress_file '" + out + "/b.jt.log'"),
              std::string::npos);
    EXPECT_NE(script.find("-z '" + cfg + "' -outputunits INCHES  progress_file '" + out + "/c.jt.log'"),
              std::string::npos);
    EXPECT_NE(written().find("Part " + b.string() + " will be scaled in script into INCHES\n"), std::string::npos);
    EXPECT_EQ(script.find("struct_read"), std::string::npos);
    EXPECT_EQ(script.find("p.log"), std::string::npos);
    size_t footer = script.find("echo Finished Running Corvane Assembly Writer Script ...\n");
    ASSERT_NE(footer, std::string::npos);
    // The tail is 22 characters: a line break, "exit " with 5, the variable with its dollar sign
    // with 15, and a line break. It must come last, so that the noted status is what the caller
    // sees.
    EXPECT_EQ(script.substr(script.size() - 22), "\nexit $CORVANE_STATUS\n");
}

TEST_F(PartScriptTest, ScriptRunsOnlyTheIntendedCommands)
{
    // Names that a shell would split or run if they were not quoted.
    const char* names[] = {"two words", "it's \"quoted\"", "semi; touch INJECTED_A", "$(touch INJECTED_B)",
                           "`touch INJECTED_C`"};
    PutPartScript writer;
    std::vector<std::string> options = standard_options();
    options.push_back("-autoRunAssemblyScript");
    // A word the writer does not know is handed on to the program, so it needs quoting as much as
    // a path does.
    options.push_back("odd word; touch INJECTED_D");
    fs::create_directories(folder / "logs $(x)");
    options.push_back("-useLogDirInAssemblyScript");
    options.push_back((folder / "logs $(x)").string());
    ASSERT_EQ(initialise(writer, options), PART_SCRIPT_INITIALISED_OK) << written();
    std::vector<fs::path> sources;
    for (const char* name : names) {
        sources.push_back(make_source(std::string(name) + ".ipt"));
        ASSERT_EQ(writer.addPartToScript(sources.back().c_str(), name), 0);
    }
    fs::path saved = fs::current_path();
    // A touch run by mistake would write to the current folder, so the script runs where the
    // checks below look.
    fs::current_path(folder);
    complete_part_script(&writer);
    fs::current_path(saved);
    EXPECT_EQ(writer.getStatus(), PART_SCRIPT_EXECUTED);
    EXPECT_EQ(error_count, 0) << written();
    EXPECT_NE(written().find("Running [" + (folder / "assy.bat").string() + "] ...\n"), std::string::npos);

    std::vector<std::vector<std::string>> calls = recorded_calls();
    ASSERT_EQ(calls.size(), 5u);
    for (size_t i = 0; i < calls.size(); ++i) {
        // With a log folder the log is called <name>.log, while beside the output it is
        // <name>.jt.log. The options meant for the writer itself are not among the words.
        std::vector<std::string> expected = {sources[i].string(),
                                             "-o",
                                             (folder / "out").string() + "/" + names[i] + ".jt",
                                             "odd word; touch INJECTED_D",
                                             "-z",
                                             (folder / "TMP_zir_corvane_tess_file_FS_PART").string(),
                                             "progress_file",
                                             (folder / "logs $(x)").string() + "/" + names[i] + ".log"};
        EXPECT_EQ(calls[i], expected) << i;
    }
    for (const char* canary : {"INJECTED_A", "INJECTED_B", "INJECTED_C", "INJECTED_D"}) {
        EXPECT_FALSE(fs::exists(folder / canary)) << canary;
        EXPECT_FALSE(fs::exists(folder / "cad" / canary)) << canary;
    }
}

TEST_F(PartScriptTest, ScriptExitStatusIsTheRunsStatus)
{
    struct Case {
        std::vector<std::string> parts;
        // The program exits with 3 for "fail", yet the script's status is 1. "other" comes after
        // the failing part to show that the script does not stop there.
        int exit_status;
    } cases[] = {{{"good"}, 0}, {{"good", "fail", "other"}, 1}};
    for (const Case& c : cases) {
        // The program appends to its log, so calls from the case before would be counted again.
        // Removing a file that is not there is no error.
        fs::remove(program.parent_path() / "calls.log");
        error_count = 0;
        PutPartScript writer;
        ASSERT_EQ(initialise(writer, standard_options()), PART_SCRIPT_INITIALISED_OK);
        for (const std::string& part : c.parts) {
            ASSERT_EQ(writer.addPartToScript(make_source(part).c_str(), part.c_str()), 0);
        }
        // These are the separate steps, called in order: complete the text, post-process it, then
        // run it. Calling them singly gives access to the run's status.
        ASSERT_EQ(writer.completeScript(), 1);
        ASSERT_EQ(writer.postProcessScript(), 0);
        EXPECT_EQ(writer.runScript(), c.exit_status);
        // A failed run counts as one error.
        EXPECT_EQ(error_count, c.exit_status ? 1 : 0);
        EXPECT_EQ(recorded_calls().size(), c.parts.size()) << "every part is tried";
    }
}

TEST_F(PartScriptTest, MirroredAndScaledAliasesComeLast)
{
    PutPartScript writer;
    ASSERT_EQ(initialise(writer, standard_options()), PART_SCRIPT_INITIALISED_OK);
    fs::path bolt = make_source("bolt.ipt");
    // The plain part goes in first, since the aliases below refer to it by the name before their
    // suffix.
    EXPECT_EQ(writer.addPartToScript(bolt.c_str(), "bolt"), 0);
    // The source is missing, but "bolt-mirrored" is "bolt" with a known suffix, so it is taken as
    // an alias of a part already added.
    EXPECT_EQ(writer.addPartToScript((folder / "missing.ipt").c_str(), "bolt-mirrored"), 0);
    EXPECT_EQ(writer.addPartToScript((folder / "missing.ipt").c_str(), "bolt-scale2"), 0);
    // With nothing before the suffix there is no part to refer to, and "nut" has no suffix at all.
    // Both are refused as missing files.
    EXPECT_EQ(writer.addPartToScript((folder / "missing.ipt").c_str(), "-mirrored"), -1);
    EXPECT_EQ(writer.addPartToScript((folder / "missing.ipt").c_str(), "nut"), -1);
    EXPECT_NE(written().find("addPartToScript, passed non existing part [" + (folder / "missing.ipt").string() + "]\n"),
              std::string::npos);
    EXPECT_NE(written().find("Alias Map adding [bolt] - [bolt-mirrored]\n"), std::string::npos);
    complete_part_script(&writer);
    // The total counts bolt and bolt-mirrored.
    EXPECT_EQ(writer.partCount(), 2);
    std::string script = read_text(folder / "assy.bat");
    size_t section = script.find("# Adding Scale and Mirrored Items.\n");
    ASSERT_NE(section, std::string::npos);
    std::string out = (folder / "out").string();
    EXPECT_GT(script.find("-o '" + out + "/bolt-mirrored.jt'"), section);
    // A failed search returns the largest possible position, which would pass the comparison
    // above, so the text must also be shown to exist.
    EXPECT_NE(script.find("-o '" + out + "/bolt-mirrored.jt'"), std::string::npos);
    EXPECT_EQ(script.find("bolt-scale2.jt"), std::string::npos);
    EXPECT_NE(script.find("CORVANE_SUM_PARTS=2\n"), std::string::npos);
}

TEST_F(PartScriptTest, CommandScriptProgramAndMissingOutput)
{
    PutPartScript writer;
    fs::path launcher = folder / "velmoor.cmd";
    // The launcher gets no execute permission. Its .cmd extension makes the writer put /bin/sh in
    // front of it.
    write_text(launcher, "exit 0\n");
    ASSERT_EQ(initialise(writer, {"-writeAssemblyScript", (folder / "assy.sh").string(), "-useExeInAssemblyScript",
                                  launcher.string()}),
              PART_SCRIPT_INITIALISED_OK);
    fs::path a = make_source("a.ipt");
    EXPECT_EQ(writer.addPartToScript(a.c_str(), "a"), 0);
    // Without -o no output name can be formed. The part is still taken, with its source path as
    // the output and without a log.
    EXPECT_NE(written().find("no output path !\n"), std::string::npos);
    EXPECT_NE(written().find("Failed to generate output file name from [" + a.string() + "]\n"), std::string::npos);
    complete_part_script(&writer);
    std::string script = read_text(folder / "assy.bat");
    EXPECT_NE(script.find("/bin/sh '" + launcher.string() + "' '" + a.string() + "' -o '" + a.string() + "' "),
              std::string::npos)
        << script;
    EXPECT_EQ(script.find("progress_file"), std::string::npos);
}

TEST_F(PartScriptTest, NodeSourceLookup)
{
    fs::path source = make_source("s.ipt");
    gco_data entries[3] = {};
    // Entry 0 has its usable path in MPARTNAME and a tag that is no file, entry 1 has the path in
    // TAG, and entry 2 has neither, so each way of finding the source is tried by itself.
    add_text_attribute(entries, 0, ATTR_KEY_TAG, "TAG", "tag-only");
    add_text_attribute(entries, 0, ATTR_KEY_MPARTNAME, "MPARTNAME", source.c_str());
    add_text_attribute(entries, 1, ATTR_KEY_TAG, "TAG", source.c_str());
    PutPartScript writer;
    ASSERT_EQ(initialise(writer, standard_options()), PART_SCRIPT_INITIALISED_OK);
    EXPECT_EQ(writer.addNodeToScript(entries, 0, "from_mpartname"), 0);
    EXPECT_EQ(writer.addNodeToScript(entries, 1, "from_tag"), 0);
    EXPECT_EQ(writer.addNodeToScript(entries, 2, "nothing"), -1);
    EXPECT_NE(written().find("Failed to find source file for node [nothing]\n"), std::string::npos);
    // A null name is allowed and shows as NULL in the message.
    EXPECT_EQ(writer.addNodeToScript(entries, 2, nullptr), -1);
    EXPECT_NE(written().find("Failed to find source file for node [NULL]\n"), std::string::npos);
    complete_part_script(&writer);
    std::string script = read_text(folder / "assy.bat");
    EXPECT_NE(script.find("/from_mpartname.jt"), std::string::npos);
    EXPECT_NE(script.find("/from_tag.jt"), std::string::npos);
    for (gco_data& entry : entries) {
        // The attributes were allocated for the test's own entries, which no block cleans up.
        // Entry 2 never got any.
        if (entry.attributes) free_attributes(&entry.attributes);
    }
}

TEST_F(PartScriptTest, MirrorAndScaleFix)
{
    fs::path existing = make_source("exists.ipt");
    gco_data entries[2] = {};
    add_text_attribute(entries, 1, ATTR_KEY_MPARTNAME, "MPARTNAME", existing.c_str());
    struct Case {
        const char* name;
        int gco_id;
        float diagonal;
    } cases[] = {
        {"a-mirrored", 0, -1.0f},   {"a-scale2", 0, 2.0f},       {"a-mirrored-scale2", 0, -2.0f},
        {"a-scale", 0, 1.0f},       {"a-mirrored-scale", 0, -1.0f}, {"a-scale0", 0, 1.0f},
        {"a", 0, 1.0f},             {"a-mirrored", 1, 1.0f},
    };
    PutPartScript writer;
    ASSERT_EQ(initialise(writer, standard_options()), PART_SCRIPT_INITIALISED_OK);
    for (const Case& c : cases) {
        // A fresh matrix for each case, since the fix changes it in place. Only the three diagonal
        // terms may change; the shift and the last element must stay.
        float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
        writer.applyMirrorScaleFix(entries, c.gco_id, matrix, c.name);
        EXPECT_EQ(matrix[0], c.diagonal) << c.name;
        EXPECT_EQ(matrix[5], c.diagonal) << c.name;
        EXPECT_EQ(matrix[10], c.diagonal) << c.name;
        EXPECT_EQ(matrix[12], 5.0f) << c.name;
        EXPECT_EQ(matrix[15], 1.0f) << c.name;
    }
    complete_part_script(&writer);

    PutPartScript disabled;
    std::vector<std::string> options = standard_options();
    options.push_back("-disableScaleMirror");
    ASSERT_EQ(initialise(disabled, options), PART_SCRIPT_INITIALISED_OK);
    EXPECT_EQ(disabled.scaleMirrorDisabled(), 1);
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The same name that gave -1 above must now leave the matrix alone.
    disabled.applyMirrorScaleFix(entries, 0, matrix, "a-mirrored");
    EXPECT_EQ(matrix[0], 1.0f);
    complete_part_script(&disabled);
    for (gco_data& entry : entries) {
        if (entry.attributes) free_attributes(&entry.attributes);
    }
}

TEST_F(PartScriptTest, CompletionOutsideTheActiveState)
{
    PutPartScript writer;
    // A writer that was never initialised returns 0 here and reports it, where a successful
    // completion returns 1.
    EXPECT_EQ(writer.completeScript(), 0);
    EXPECT_NE(written().find("completeScript, PutPartScript, not initailised\n"), std::string::npos);
    EXPECT_EQ(writer.addPartToScript("x", "x"), -1);
    EXPECT_NE(written().find("PutPartScript, uninitialised, application needs to call initialise\n"),
              std::string::npos);
    ASSERT_EQ(initialise(writer, standard_options()), PART_SCRIPT_INITIALISED_OK);
    complete_part_script(&writer);
    // The source exists, so the refusal can come only from the finished state. The .bat file
    // already holds its total and its exit line.
    EXPECT_EQ(writer.addPartToScript(make_source("late.ipt").c_str(), "late"), -1);
    EXPECT_NE(written().find("PutPartScript, script, is complete, cannot add to it\n"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(PartScriptTest, UpToDatePartIsListedButNotTranslated)
{
    NameSanitizeManager* sanitiser = NameSanitizeManager::instance(1);
    ASSERT_NE(sanitiser, nullptr);
    // The sanitiser is shared by the whole process, so it is set up before the writer is used and
    // released once the script is done.
    sanitiser->setup(1);
    PutPartScript writer;
    std::vector<std::string> options = standard_options();
    options.push_back("-autoRunAssemblyScript");
    ASSERT_EQ(initialise(writer, options), PART_SCRIPT_INITIALISED_OK);
    fs::path a = make_source("a.ipt");
    fs::path b = make_source("b $(touch INJECTED).ipt");
    fs::path c = make_source("c.ipt");
    fs::path b_jt = folder / "out" / "b.jt";
    write_text(b_jt, "jt");
    // The source is set one hour older than its JT file. Files written one after the other could
    // carry the same time, which would leave the comparison open.
    fs::last_write_time(b, fs::last_write_time(b_jt) - std::chrono::hours(1));
    ASSERT_EQ(writer.addPartToScript(a.c_str(), "a"), 0);
    ASSERT_EQ(writer.addPartToScript(b.c_str(), "b"), 0);
    ASSERT_EQ(writer.addPartToScript(c.c_str(), "c"), 0);
    fs::path saved = fs::current_path();
    fs::current_path(folder);
    complete_part_script(&writer);
    fs::current_path(saved);
    NameSanitizeManager::release();

    std::string script = read_text(folder / "assy.bat");
    // The part that is left out still counts, so the total agrees with the number of parts added.
    EXPECT_NE(script.find("CORVANE_SUM_PARTS=3\n"), std::string::npos);
    EXPECT_NE(script.find("# \n# Up To Date Output JT File Exists [" + b_jt.string() + "]\n# \n"), std::string::npos);
    // The command stays in the script as a comment, and the echo text is in single quotes, so the
    // $() in the source name is not run by either line.
    EXPECT_NE(script.find("echo 'No Translation Required - Existing JT File : [" + b_jt.string() + "]'\n\n"
                          "# OMIT : '" + program.string() + "' '" + b.string() + "' -o"),
              std::string::npos)
        << script;
    EXPECT_EQ(occurrences(script, "# OMIT : "), 1);
    std::vector<std::vector<std::string>> calls = recorded_calls();
    // Parts a and c have no JT file yet, so both run, in the order they were added.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][0], a.string());
    EXPECT_EQ(calls[1][0], c.string());
    EXPECT_FALSE(fs::exists(folder / "INJECTED"));
}

}  // namespace
