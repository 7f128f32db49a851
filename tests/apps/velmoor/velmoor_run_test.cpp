// Runs of the real translator program. A stand-in reader script takes the place of
// quarrin.cmd in a temporary installation folder (QN_INST): it copies a prepared GCO file
// to where the translator asks, writes nothing, or writes a damaged file.
#include "launch_test_support.h"
#include "jt_structure_fixture.h"

#include "gcofile/gco_file.h"
#include "platform/os/os_system.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

// Goes with the INVENTOR_VERSION of 2023 that run() sets; a test that changes that variable needs
// another title.
const char* const TITLE_2023 = "Inventor 2023 - JT Transfyle Version 27.1.001";

// What one run left behind, read back after the process ended. The exit code starts at -1 so that
// a run that never reported cannot pass for a success.
struct Run_Result {
    int exit_code = -1;
    std::string console;
    std::string progress;
    std::string confirm;   // the confirm file's lines
};

// Each test gets its own temporary folder: inst holds the configuration and the reader script,
// work the output, tmp the confirm file. A test prepares the reader, changes launcher, program,
// input or output where the defaults do not suit, and then calls run(), which may be repeated
// within one test.
class VelmoorRun : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder.at("tmp"));
        std::filesystem::create_directories(folder.at("work"));
        folder.write("inst/tess.config", read_text(std::string(QN_SOURCE_DIR) + "/config/tess.config"));
    }

    // The reader stand-in: the shell lines run with the GCO file to write as "$2".
    void reader(const std::string& lines)
    {
        // The new script takes the place of the one before, so a test can change the reader
        // between runs.
        folder.write_script("inst/bin/quarrin.cmd", "#!/bin/sh\n" + lines + "\n");
    }
    // A reader that copies `gco` to the file asked for.
    void reader_writing(const std::string& gco) { reader("cp '" + gco + "' \"$2\""); }

    // A small model: the design and one point, in the text form.
    std::string model_file()
    {
        BlockBuilder builder;
        builder.design("bracket");
        builder.point(1, 2, 3);
        std::string path = folder.at("model.rzf");
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot stand in a function that returns one.
        EXPECT_EQ(put_gco_file(path.c_str(), 1, builder.items(), builder.block()->count), 0);
        return path;
    }

    // Runs velmoor on /models/bracket.ipt with the output folder/work/bracket and `words`.
    Run_Result run(std::vector<std::string> words, std::vector<std::pair<const char*, const char*>> env = {},
                   std::string config = "")
    {
        // An empty config means the copy that SetUp put into the installation folder.
        if (config.empty()) config = folder.at("inst/tess.config");
        Env_Var inst("QN_INST", folder.at("inst").c_str());
        Env_Var temp("TEMP", folder.at("tmp").c_str());
        Env_Var progress("QNC_PROG_FILE", folder.at("progress.log").c_str());
        Env_Var version("INVENTOR_VERSION", "2023");
        Env_Var debug("QNC_DEBUG", nullptr);
        std::vector<std::unique_ptr<Env_Var>> extra;
        // Made after the fixed settings above, so an entry for the same variable has the last
        // word; the pointers keep each setting alive until run() returns.
        for (auto& pair : env) extra.emplace_back(new Env_Var(pair.first, pair.second));

        // The order is launcher, program, input, output, configuration, then the test's own words.
        // The launcher is empty unless the program is a script to be run by a shell.
        std::vector<std::string> all = launcher;
        all.insert(all.end(), {program, input, "-o", output,
                                        "-config", config});
        all.insert(all.end(), words.begin(), words.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of all, so nothing may be added to it from here on.
        for (std::string& word : all) argv.push_back(&word[0]);
        argv.push_back(nullptr);

        Run_Result result;
        std::string console_path = folder.at("console.txt");
        // Both output streams of the child go into one file, so the console checks see error
        // messages too.
        os_child_output output = {console_path.c_str(), OS_STDERR_TO_STDOUT};
        int pid = 0;
        EXPECT_EQ(os_spawn_process(argv.data(), &output, 0, &pid), 0);
        EXPECT_EQ(os_wait_process(pid, &result.exit_code), 0);
        result.console = read_text(console_path);
        result.progress = read_text(folder.at("progress.log"));
        // The 7 comes from the words "confirm", "7" that a test passes; the file appears in the
        // folder TEMP names.
        result.confirm = read_text(folder.at("tmp/qn_confirm7"));
        // Without this a later run in the same test that writes no confirm file would be judged by
        // the code of the earlier one.
        std::filesystem::remove(folder.at("tmp/qn_confirm7"));
        return result;
    }

    // Must stay declared before output, whose initial value is built from it: members are
    // initialised in the order of declaration.
    Temp_Folder folder;
    std::vector<std::string> launcher;   // words before the program ("/bin/sh" for a script)
    std::string program = VELMOOR_PROGRAM;
    std::string input = "/models/bracket.ipt";
    std::string output = folder.at("work/bracket");
};

// The boxed title as the console and the plain progress file show it.
std::string box(const std::string& title)
{
    // Four more stars than the title has characters, for the "* " before it and the " *" after it:
    // a title of 10 gives 14 stars.
    std::string stars(title.size() + 4, '*');
    return "\n  " + stars + "\n  * " + title + " *\n  " + stars + "\n\n";
}

// The rows for the default input only: the part path is fixed in the text, while output and
// progress file vary.
std::string input_rows(const std::string& output, const std::string& progress)
{
    return "  Input \n    Inventor Part : /models/bracket.ipt\n    JT File       : " + output +
           "\n    Progress File : " + progress + "\n \n";
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The result footer: the sentence and the file name in a box of asterisks.
std::string footer(const std::string& sentence, const std::string& file)
{
    // The longer text sets the width and the shorter is padded to it. The sentence "JT file
    // successfully created" has 28 characters, so over a file name of 40 it gets 12 spaces and the
    // box is 44 stars wide.
    size_t width = std::max(sentence.size(), file.size());
    std::string stars(width + 4, '*');
    return "  " + stars + "\n  * " + sentence + std::string(width - sentence.size(), ' ') + " *\n  * " + file +
           std::string(width - file.size(), ' ') + " *\n  " + stars + "\n";
}

}  // namespace

// The confirm code tells the ends apart: 0 for a complete file, 1 when no readable GCO file came,
// 2 for refused arguments, 3 when the reader returned an error, with or without a file, and 14 for
// a model without entities.
TEST_F(VelmoorRun, EveryEndOfARunHasItsMessagesAndConfirmCode)
{
    std::string model = model_file();
    // Cutting the last 40 characters leaves a file that begins properly and breaks off before its
    // end.
    std::string damaged = folder.write("damaged.rzf", read_text(model).substr(0, read_text(model).size() - 40));
    // A first line with no entity after it: the file is there and can be read, but gives nothing
    // to translate.
    std::string empty = folder.write("empty.rzf", "QNC GCO ,9,0,1\n");
    // Every one of progress_lines must occur in the progress text and none of missing_lines may.
    // The refused case has a reader that would work, so the absence of "Start sub-process" shows
    // that the refusal comes before the reader is started.
    struct Case {
        const char* name;
        std::string reader_lines;
        std::vector<std::string> words;
        std::vector<std::string> progress_lines;
        std::vector<std::string> missing_lines;
        const char* confirm;
    } cases[] = {
        {"translated", "cp '" + model + "' \"$2\"", {},
         {footer("JT file successfully created", folder.at("work/bracket.jt"))}, {"Inventor read failed"}, "0\n"},
        {"no GCO file", "exit 0", {}, {"Inventor read failed \n"}, {"JT file"}, "1\n"},
        {"reader failed", "exit 3", {}, {"End sub-process - with errors... \n", "Inventor read failed \n"}, {}, "3\n"},
        // A model read with errors (a component lost) is written but never called complete.
        {"read with errors", "cp '" + model + "' \"$2\"; exit 1", {},
         {"End sub-process - with errors... \n", footer("Incomplete JT file created", folder.at("work/bracket.jt"))},
         {"successfully created", "Complete JT file"}, "3\n"},
        {"damaged GCO file", "cp '" + damaged + "' \"$2\"", {}, {"Inventor read failed \n"}, {"JT file successfully"}, "1\n"},
        {"empty model", "cp '" + empty + "' \"$2\"", {},
         {"ERROR : No entities in GCO file (" + folder.at("work/bracket.rzf") + ") - No JT file created\n"},
         {"Inventor read failed", "JT file successfully", "Incomplete JT file"}, "14\n"},
        {"assembly script refused", "cp '" + model + "' \"$2\"", {"-writeAssemblyScript"},
         {"ERROR : VELMOOR process aborted, check args ...\n"}, {"Start sub-process"}, "2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reader(c.reader_lines);
        std::vector<std::string> words = c.words;
        // Asks for the confirm file; its number must agree with the file name that run() reads.
        words.insert(words.end(), {"confirm", "7"});
        Run_Result result = run(words);
        // The exit code is 0 for failed translations as well, so only the confirm code and the
        // messages tell how a run ended.
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_TRUE(has(result.console, box(TITLE_2023))) << result.console;
        // The output row shows the name as given after -o, without the .jt that the footer adds.
        std::string rows = input_rows(folder.at("work/bracket"), folder.at("progress.log"));
        EXPECT_TRUE(has(result.console, rows)) << result.console;
        EXPECT_TRUE(has(result.progress, box(TITLE_2023)));
        EXPECT_TRUE(has(result.progress, rows));
        for (const std::string& line : c.progress_lines) EXPECT_TRUE(has(result.progress, line)) << result.progress;
        for (const std::string& line : c.missing_lines) EXPECT_FALSE(has(result.progress, line)) << line;
        EXPECT_EQ(result.confirm, c.confirm);
        // The GCO file between reader and converter is gone after every end, failures included,
        // since none of these cases passes output_rzf.
        EXPECT_FALSE(std::filesystem::exists(folder.at("work/bracket.rzf")));
    }
}

// The converter of GCO files has no reader whose errors reach the console: a GCO file it cannot
// read, or one that holds nothing, is named there, and no JT file is written.
TEST_F(VelmoorRun, TheConverterNamesAGcoFileItCannotTranslateOnTheConsole)
{
    std::string model = model_file();
    struct Case {
        const char* name;
        std::string gco;
        const char* console_line;
    } cases[] = {
        {"damaged", folder.write("damaged.rzf", read_text(model).substr(0, read_text(model).size() - 40)),
         "ERROR : Failed to read GCO file ("},
        {"empty", folder.write("empty.rzf", "QNC GCO ,9,0,1\n"), "ERROR : No entities in GCO file ("},
    };
    // Both programs are expected in one build folder. The converter takes the same -o and -config
    // words, so run() serves it unchanged.
    program = std::filesystem::path(VELMOOR_PROGRAM).parent_path().string() + "/rzf_jt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The GCO file is the input itself here; no reader script is written for this test.
        input = c.gco;
        Run_Result result = run({});
        EXPECT_EQ(result.exit_code, 0);
        // The message must carry the full path of the file, closed by the bracket that
        // console_line opens.
        EXPECT_TRUE(has(result.console, c.console_line + c.gco + ") - No JT file created\n")) << result.console;
        EXPECT_FALSE(std::filesystem::exists(folder.at("work/bracket.jt")));
    }
}

TEST_F(VelmoorRun, WithoutAValidConfigurationNothingIsTranslated)
{
    // This reader only leaves a mark, so a missing mark afterwards proves that it was not started.
    reader("touch '" + folder.at("reader-ran") + "'");
    // The empty form stands for the plain progress file, the other for the XML one; the error text
    // must appear in both.
    for (const char* form : {"", "progress_xml"}) {
        SCOPED_TRACE(form);
        std::vector<std::string> words = {"confirm", "7"};
        if (*form) words.push_back(form);
        // A path in a folder that does not exist, given in place of the default that an empty
        // argument would select.
        Run_Result result = run(words, {}, folder.at("no/such/tess.config"));
        const char* text = "ERROR : Translator Terminated. No Valid Config File Found\n";
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_TRUE(has(result.console, text));
        EXPECT_TRUE(has(result.progress, text));
        EXPECT_EQ(result.confirm, "1\n");
        EXPECT_FALSE(std::filesystem::exists(folder.at("reader-ran")));
        if (*form) {
            // The closing tag and its line break are 15 characters, so this compares the very end
            // of the file.
            EXPECT_EQ(result.progress.substr(result.progress.size() - 15), "</qn_progress>\n");
        }
    }
}

// Covers a success, a reader that delivers nothing and a refusal before the reader starts: on each
// of them the closing tag must be the last thing in the file.
TEST_F(VelmoorRun, TheXmlProgressFileIsClosedOnEveryPath)
{
    std::string model = model_file();
    struct Case { const char* name; std::string reader_lines; std::vector<std::string> words; } cases[] = {
        {"translated", "cp '" + model + "' \"$2\"", {}},
        {"no GCO file", "exit 0", {}},
        {"assembly script refused", "exit 0", {"-writeAssemblyScript"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reader(c.reader_lines);
        std::vector<std::string> words = c.words;
        words.insert(words.end(), {"progress_xml", "confirm", "7"});
        Run_Result result = run(words);
        EXPECT_EQ(result.exit_code, 0);
        // The comparison stops at the opening quote of Time, whose value differs from run to run.
        EXPECT_TRUE(has(result.progress, "<qn_header Translator=\"" + std::string(TITLE_2023) + "\" Time=\""));
        EXPECT_TRUE(has(result.progress, "</qn_header>\n"));
        // An ASSERT, because on a shorter text the subtraction below would wrap round and substr
        // would throw instead of reporting a failed check.
        ASSERT_GE(result.progress.size(), 15u);
        EXPECT_EQ(result.progress.substr(result.progress.size() - 15), "</qn_progress>\n") << result.progress;
        // Only the presence of a code matters here; the codes themselves are compared in the test
        // of the plain messages.
        EXPECT_FALSE(result.confirm.empty());
    }
}

TEST_F(VelmoorRun, TheHeaderWithoutAnInventorRelease)
{
    reader("exit 0");
    // The null value comes after the 2023 that run() sets and so takes it away for this run.
    Run_Result result = run({}, {{"INVENTOR_VERSION", nullptr}});
    EXPECT_TRUE(has(result.console, "Environment 'INVENTOR_VERSION' : should be set to 2015 or 2016\n"));
    EXPECT_TRUE(has(result.console, box("InventorR? - JT Transfyle Version 27.1.001")));
    EXPECT_TRUE(has(result.progress, box("InventorR? - JT Transfyle Version 27.1.001")));
}

TEST_F(VelmoorRun, OutputRzfKeepsTheGcoFile)
{
    std::string model = model_file();
    reader_writing(model);
    run({"output_rzf"});
    // The kept file must equal the reader's output character for character, so the translator may
    // not rewrite it.
    EXPECT_EQ(read_text(folder.at("work/bracket.rzf")), read_text(model));
    // Clears the first run's file, so that the check after the second run speaks for that run
    // alone.
    std::filesystem::remove(folder.at("work/bracket.rzf"));
    run({});
    EXPECT_FALSE(std::filesystem::exists(folder.at("work/bracket.rzf")));
}

// The presence of QNC_DEBUG counts, not its value: "0" and the empty string both bring the verbose
// row back despite quiet. The first run shows that quiet alone suppresses it.
TEST_F(VelmoorRun, QncDebugOverridesQuiet)
{
    reader("exit 0");
    const char* verbose_row = "Verbose reporting";
    EXPECT_FALSE(has(run({"quiet"}).progress, verbose_row));
    EXPECT_TRUE(has(run({"quiet"}, {{"QNC_DEBUG", "0"}}).progress, verbose_row));
    EXPECT_TRUE(has(run({"quiet"}, {{"QNC_DEBUG", ""}}).progress, verbose_row));
}

TEST_F(VelmoorRun, CommandLineWordsReachTheReaderUnchangedAndNoShellSeesThem)
{
    std::string marker = folder.at("pwned");
    // Writes one line for each argument, so "a b" arriving as two words would give two lines and
    // fail the comparison.
    reader("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + folder.at("args.txt") + "'");
    // Spaces, quotes, command separators, a substitution and a wildcard: each would be split,
    // expanded or executed if a shell parsed the words again. Two of them would then create the
    // marker file.
    std::vector<std::string> user = {"a b", "\"q\"", "x;touch " + marker, "$(touch " + marker + ")", "|", "&&",
                                     "'single'", "*"};
    // The program itself, and through its launch script.
    std::string script = std::filesystem::path(VELMOOR_PROGRAM).parent_path().string() + "/velmoor.cmd";
    // The script is started through /bin/sh, which adds a shell between test and program that must
    // also pass the words on untouched.
    struct Case { std::vector<std::string> launcher; std::string program; } cases[] = {
        {{}, VELMOOR_PROGRAM},
        {{"/bin/sh"}, script},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        launcher = c.launcher;
        program = c.program;
        // Otherwise a run whose reader never started would be compared with the arguments of the
        // case before.
        std::filesystem::remove(folder.at("args.txt"));
        Run_Result result = run(user);
        EXPECT_EQ(result.exit_code, 0);
        // The reader gets the input, the GCO file to write and the configuration, then the user's
        // words in their order, then the translator's own words, which end in quiet although the
        // user did not ask for it.
        std::vector<std::string> expected = {"/models/bracket.ipt", folder.at("work/bracket.rzf"), "-config",
                                             folder.at("inst/tess.config")};
        expected.insert(expected.end(), user.begin(), user.end());
        expected.insert(expected.end(), {"append_progress_file", folder.at("progress.log"), "quiet"});
        EXPECT_EQ(read_lines(folder.at("args.txt")), expected);
        EXPECT_FALSE(std::filesystem::exists(marker));
        EXPECT_FALSE(std::filesystem::exists(folder.at("work/pwned")));
    }
}

TEST_F(VelmoorRun, ReferencedPartFilesAreTranslatedByTheConverter)
{
    // The converter of the build beside the stand-in reader.
    std::string bin = std::filesystem::path(VELMOOR_PROGRAM).parent_path().string();
    // QN_INST leads the translator to the temporary installation, so the converter has to be found
    // there; the script is copied and the program it goes with is linked from the build.
    folder.write_script("inst/bin/rzf_jt.cmd", read_text(bin + "/rzf_jt.cmd"));
    std::filesystem::create_symlink(bin + "/rzf_jt", folder.at("inst/bin/rzf_jt"));

    BlockBuilder part;
    part.design("bolt");
    // A single point makes the part a model with something in it, which the converter does not
    // turn away as empty.
    part.point(0, 0, 1);
    std::string part_gco = folder.at("work/bolt.rzf");
    ASSERT_EQ(put_gco_file(part_gco.c_str(), 1, part.items(), part.block()->count), 0);

    // The part file that the child must find is the one the structure writer wrote: named after
    // the part node in a full run, after the REFASSYNAME's base name in a structure-only run.
    // A part name that would climb out of the output folder ("..", separators) stays one file
    // name in it, for the structure writer and the child alike.
    struct Case {
        // The tag names the detail in the assembly and part_file is the file expected from it. In
        // "../../escape" both separators become underscores while the dots stay, which gives
        // ".._.._escape.jt"; backslashes are treated alike.
        const char* name;
        int source_system;
        bool cad_names;   // MPARTNAME and REFASSYNAME of an Inventor part, as the reader stores them
        const char* tag;
        std::vector<std::string> words;
        const char* part_file;
    };
    const Case cases[] = {
        {"tag only", 32, false, "bolt", {}, "bolt.jt"},
        {"inventor names, full run", 119, true, "bolt", {}, "bolt.jt"},
        {"inventor names, structure only", 119, true, "bolt", {"assy_only"}, "bolt.jt"},
        {"a part name climbing out", 32, false, "../../escape", {}, ".._.._escape.jt"},
        {"a part name climbing out by backslashes", 32, false, "..\\..\\escape", {}, ".._.._escape.jt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases expect the same bolt.jt, so a file left by an earlier one could hide that
        // the current case wrote none.
        std::filesystem::remove_all(folder.at("out"));
        std::filesystem::create_directories(folder.at("out"));
        BlockBuilder assembly(c.source_system);
        assembly.design("assy");
        // The point belongs to the detail, which the ditto below places; the detail stands for the
        // part in the assembly.
        int member = assembly.point(1, 2, 3, 'g');
        int detail = assembly.detail(c.tag, {member});
        if (c.cad_names) {
            assembly.add_text(detail, "MPARTNAME", "/models/parts/bolt.ipt", 21001);
            assembly.add_text(detail, "REFASSYNAME", "/models/parts/bolt.ipt", 21002);
        }
        // This text sends the translator to the part's own GCO file; the "Found reference to GCO
        // file" line checked below reports it.
        assembly.add_text(detail, "GCO_FILE", part_gco.c_str(), 21003);
        assembly.ditto_at(detail, 10, 0, 0, 'n');
        std::string assembly_gco = folder.at("assy.rzf");
        ASSERT_EQ(put_gco_file(assembly_gco.c_str(), 1, assembly.items(), assembly.block()->count), 0);
        reader_writing(assembly_gco);

        // An input other than the default, so input_rows() does not fit the output of this test.
        input = folder.at("work/assy.ipt");
        output = folder.at("out/assy");
        std::vector<std::string> words = {"confirm", "7"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        Run_Result result = run(words);
        EXPECT_EQ(result.exit_code, 0);
        // Part files go into a folder named after the output, beside the assembly's file:
        // out/assy.jt has its parts in out/assy/.
        std::string jt = folder.at(std::string("out/assy/") + c.part_file);
        EXPECT_FALSE(has(result.progress, "not found - skipping part translation"))
            << ::testing::PrintToString(files_below(folder.at("out")));
        EXPECT_TRUE(has(result.console, "  Translating File :- \"" + part_gco + "\" ....\n")) << result.console;
        EXPECT_TRUE(has(result.console, "  Translation has completed with Exit Code 0 - JT File \"" + jt + "\"\n"))
            << result.console;
        EXPECT_TRUE(has(result.progress, "Found reference to GCO file - invoking translator\n"));
        // The code covers the parent run together with the part it had translated.
        EXPECT_EQ(result.confirm, "0\n");
        // The child's own progress file and log, and the part's GCO file left as it was.
        std::string log_name = std::filesystem::path(c.part_file).stem().string();
        std::string child_progress = read_text(folder.at("out/assy_logs/" + log_name + ".progai"));
        EXPECT_TRUE(has(child_progress, "  * " + std::string(TITLE_2023) + " *\n")) << child_progress;
        EXPECT_TRUE(has(child_progress, footer("JT file successfully created", jt))) << child_progress;
        EXPECT_TRUE(std::filesystem::exists(folder.at("out/assy_logs/" + log_name + ".log")));
        EXPECT_TRUE(std::filesystem::exists(part_gco));
        // What arrives: the assembly places the part file once, at (10, 0, 0); the file there is
        // the child's own translation of the part, whose root node is named after the file.
        JtReadFile top = read_jt(folder.at("out/assy.jt"));
        // Collects the x shift of each node that refers to the part file. Comparing the whole list
        // with one value of 10 checks the place and also that the part is placed just once.
        std::vector<double> placements;
        for (const JtReadElement& e : top.elements) {
            const JtReadElement* node = placed_node(top, &e);
            const JtReadElement* transform = top.attribute(e, "Transform");
            // The reference is relative to the assembly's own file, hence "./assy/" and not the
            // full path in jt.
            if (node && transform && node->file_name == std::string("./assy/") + c.part_file)
                placements.push_back(transform->matrix[12]);
        }
        EXPECT_EQ(placements, std::vector<double>{10.0});
        JtReadFile child = read_jt(jt);
        std::vector<std::string> roots;
        for (const JtReadElement* e : child.children(child.root())) roots.push_back(e->name());
        EXPECT_EQ(roots, std::vector<std::string>{log_name});
        // Nothing of the part's lies outside the output folder.
        for (const std::string& file : files_below(folder.path)) {
            if (file.find("escape") != std::string::npos) {
                // rfind with position 0 can match only at the start, so this asks whether the
                // relative path begins with "out/".
                EXPECT_EQ(file.rfind("out/", 0), 0u) << file;
            }
        }
    }
}

TEST(VelmoorWithReader, TranslatesTheAssemblySampleThroughTheRealReader)
{
#ifndef QUARRIN_PROGRAM
    // Reported as skipped rather than passed, so a build without the reader does not look tested.
    GTEST_SKIP() << "the reader program quarrin is not part of this build yet";
#else
    // The shipped assembly sample, read by quarrin.cmd beside the translator.
    std::string sample = std::string(QN_SOURCE_DIR) + "/examples/assembly/top.iam";
    // The sample is optional and its absence skips the test, whereas a missing quarrin.cmd below
    // is a failure.
    if (!std::filesystem::exists(sample)) GTEST_SKIP() << "no assembly sample examples/assembly/top.iam";
    std::string bin = std::filesystem::path(VELMOOR_PROGRAM).parent_path().string();
    ASSERT_TRUE(std::filesystem::exists(bin + "/quarrin.cmd")) << "quarrin.cmd is not beside velmoor";

    Temp_Folder folder;
    std::filesystem::create_directories(folder.at("tmp"));
    Env_Var inst("QN_INST", nullptr);
    Env_Var load_lib("QNC_LOAD_LIB", nullptr);
    Env_Var temp("TEMP", folder.at("tmp").c_str());
    Env_Var progress("QNC_PROG_FILE", folder.at("progress.log").c_str());
    std::vector<std::string> words = {VELMOOR_PROGRAM, sample, "-o", folder.at("assembly"), "-config",
                                      bin + "/tess.config", "confirm", "7"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    std::string console_path = folder.at("console.txt");
    os_child_output output = {console_path.c_str(), OS_STDERR_TO_STDOUT};
    // Starts at -1 so that the check for 0 below holds only if the wait stored a real result.
    int pid = 0, exit_code = -1;
    ASSERT_EQ(os_spawn_process(argv.data(), &output, 0, &pid), 0);
    ASSERT_EQ(os_wait_process(pid, &exit_code), 0);
    std::string progress_text = read_text(folder.at("progress.log"));
    EXPECT_EQ(exit_code, 0);
    EXPECT_NE(progress_text.find("quarrin process return [0]\n"), std::string::npos) << progress_text;
    EXPECT_NE(read_text(console_path).find("JT file successfully created"), std::string::npos);
    // The reader, given the same confirm word, writes its own lines first; the run's is last.
    std::vector<std::string> confirm_lines = read_lines(folder.at("tmp/qn_confirm7"));
    // An ASSERT, since back() on an empty list is undefined.
    ASSERT_FALSE(confirm_lines.empty());
    EXPECT_EQ(confirm_lines.back(), "0");
#endif
}
