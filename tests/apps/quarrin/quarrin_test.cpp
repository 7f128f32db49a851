// The reader program run as a process: exit codes, console and progress-file texts, confirm
// lines and the GCO file it leaves, for every path of its frame and command line. Each case
// runs in a temporary folder of its own (also TEMP, so the default progress file and the
// confirm file land there), which the case removes.
#include "gcofile/gco_file.h"
#include "model/attributes.h"
#include "model/topology_records.h"
#include "platform/apprentice/step_assembly_writer.h"
#include "model/gco_entries.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Compared as a substring of the console text, so the spelling has to match the program's output
// letter for letter. Both the empty command line and a lone input file are expected to print it.
const char* const USAGE = "Insufficient number of agruments\n  quarrin inventor_file gco_file <options>\n";
const char* const NO_ENTITIES = "No entities read - No Rzf file created\n";
// The leading newline and the blank before the last one are part of the expected text.
const char* const EXCEPTION_LINE = "\nError: Exception error trapped in Inventor API \n";

// Variables that would steer the run from outside the test.
const char* const CLEARED_VARIABLES[] = {
    "QNC_PROG_FILE", "QNC_TEMP_DIR", "TMP", "QN_CFILE", "QN_PROGRESS", "QN_PROGRESS_XML", "QN_PROGRESS_OPTIONS",
    "QN_SCREEN_PRINT", "QN_PROGRESS_CLASSIFY", "QN_PROGRESS_MESSAGE_INFO", "QN_PROGRESS_MESSAGE_ERRORS",
    "QN_PROGRESS_MESSAGE_HEADER", "LIST_ENTITIES", "QNC_DEBUG", "QN_NO_INV_PROPS", "QN_DONT_FREE_BLOCK",
};

// Holds properties but no geometry, so a GCO file made from it is expected to read back as one
// entry, the design. The `read_back(...) == 1` checks below rest on that; adding anything to this
// document that becomes an entity would break them.
const char* const PART_DOCUMENT =
    R"({"type": "part", "property_sets": [{"name": "Summary Information",
        "properties": [{"name": "Title", "type": 8, "value": "bracket"}]}]})";
// Two placements of one part: one detail, two dittos.
const char* const ASSEMBLY_DOCUMENT =
    R"({"type": "assembly", "property_sets": [{"name": "Design Tracking Properties",
        "properties": [{"name": "Part Number", "type": 8, "value": "A-100"}]}],
        "occurrences": [
          {"name": "part:1", "document": "part.ipt", "transform": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]},
          {"name": "part:2", "document": "part.ipt", "transform": [1,0,0,5, 0,1,0,0, 0,0,1,0, 0,0,0,1]}]})";

// An exit status from the system lies in 0..255, so the initial -1 can't be mistaken for one. It
// stays when the child could not be started or waited for, or was ended by a signal.
struct Run_Result {
    int exit_code = -1;
    std::string console;
};

// SetUp makes the folder with the two input documents, run() starts the program in it, and read(),
// exists(), progress() and read_back() look at what the run left there. The folder lives for a
// whole test, not for one run, so tests that call run() in a loop remove the confirm, progress or
// GCO file whose text or absence they check next.
class Quarrin : public testing::Test {
protected:
    // Leaves part.ipt and top.iam in the folder. ASSEMBLY_DOCUMENT refers to part.ipt by its bare
    // name, so the two have to stay side by side.
    void SetUp() override
    {
        // The test's name keeps the folders of one process apart, and the process id those of test
        // processes running at the same time.
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() / ("quarrin_" + std::to_string(getpid()) + "_" + info->name());
        // A process that ended before TearDown may have left a folder under the same name, since
        // process ids are reused. Its files would satisfy exists() and read() wrongly.
        fs::remove_all(folder);
        fs::create_directories(folder);
        write("part.ipt", PART_DOCUMENT);
        write("top.iam", ASSEMBLY_DOCUMENT);
    }

    void TearDown() override { fs::remove_all(folder); }

    // `name` is relative to the case's folder and may contain subfolders, but these are not
    // created here: a test that writes "args/qn_cfile.wa" has to make "args" first.
    void write(const std::string& name, const std::string& text)
    {
        std::ofstream file(folder / name);
        file << text;
    }

    // A file that is not there gives an empty string, not a failure, so a test that needs to know
    // that a file is absent asks exists(). Binary mode and the stream buffer keep NUL bytes, on
    // which the checks for the binary GCO form depend.
    std::string read(const std::string& name) const
    {
        std::ifstream file(folder / name, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    bool exists(const std::string& name) const { return fs::exists(folder / name); }

    // The default progress file in TEMP, which run() points at the case's folder. Runs given
    // another progress file are checked with read() on that name instead.
    std::string progress() const { return read("qncprogresswa.log"); }

    // Runs "quarrin <arguments>" in the case's folder with TEMP set to it.
    Run_Result run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
    {
        std::string console_path = (folder / "console.txt").string();
        // Working folder, environment and standard output are changed in the child alone, so the
        // test process and later cases keep their own.
        pid_t child = fork();
        if (child == 0) {
            // _exit leaves at once, without flushing the output buffers copied from the test
            // process or running its exit handlers. The codes 120, 121 and 122 tell a failed
            // set-up from a result of the program: folder, console redirection and start, in that
            // order.
            if (chdir(folder.c_str()) != 0) _exit(120);
            // Done before the case's own assignments, so that a case can still set one of these
            // names, as the QNC_PROG_FILE case does.
            for (const char* name : CLEARED_VARIABLES) unsetenv(name);
            setenv("TEMP", folder.c_str(), 1);
            setenv("INVENTOR_VERSION", "2019", 1);
            // "NAME=value" sets a variable and a bare "NAME" removes it, which is how a case takes
            // away the TEMP or INVENTOR_VERSION set just above. The split is at the first '=', so
            // a value may itself contain that character.
            for (const std::string& assignment : environment) {
                size_t equals = assignment.find('=');
                if (equals == std::string::npos) unsetenv(assignment.c_str());
                else setenv(assignment.substr(0, equals).c_str(), assignment.substr(equals + 1).c_str(), 1);
            }
            // Standard output goes to the file that becomes Run_Result::console; standard error is
            // left as it is and is not part of the checked text.
            int out = open(console_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(121);
            close(out);
            // execv takes pointers to modifiable characters, so the words are copied first. argv
            // points into `words` and `program`; neither may change or go out of scope once the
            // pointers are taken.
            std::vector<std::string> words = arguments;
            std::vector<char*> argv;
            std::string program = QUARRIN_BINARY;
            argv.push_back(&program[0]);
            for (std::string& w : words) argv.push_back(&w[0]);
            // execv finds the end of the list by this null pointer.
            argv.push_back(nullptr);
            execv(QUARRIN_BINARY, argv.data());
            _exit(122);
        }
        Run_Result result;
        int status = 0;
        // Waiting for the child also guarantees that the console text and the output files are
        // complete before they are read.
        if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
            result.exit_code = WEXITSTATUS(status);
        result.console = read("console.txt");
        // Removed once read, so a later run that never gets as far as opening its console file
        // can't show this run's text.
        fs::remove(console_path);
        return result;
    }

    // Reads the GCO file back; the entity count, or -1. `types` (may be null) receives the
    // entity type of every entry.
    int read_back(const std::string& name, int* first_type = nullptr, double* units = nullptr,
                  std::vector<int>* types = nullptr)
    {
        // Starts as an empty block, so that the checks on `count` and the release below also work
        // on a block the reader has put nothing into.
        gco_block block = {nullptr, 0, 0, 0};
        int count = read_gco_file((folder / name).string().c_str(), &block);
        // -1 stands for "no type": either the block is empty or its first slot has no header.
        if (first_type) *first_type = block.count > 0 && block.items[0].header ? block.items[0].header->type : -1;
        // With `types` null the condition fails at once and nothing is collected. A slot without a
        // header is recorded as -1, so positions in `types` match entity numbers in the block.
        for (int i = 0; types && i < block.count; i++)
            types->push_back(block.items[i].header ? block.items[i].header->type : -1);
        // units_factor is not a field of the block, so it is picked up here, after the read and
        // before anything else can run.
        if (units) *units = units_factor;
        // The types and the factor have been copied out by now, so nothing the caller receives
        // points into the released block.
        free_gco_block(&block);
        return count;
    }

    fs::path folder;
};

bool holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// ---- command line and progress file failures: exit code 3 ---------------------------------

TEST_F(Quarrin, CommandLineFailuresEndWithThree)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* console;   // text the console holds
        const char* confirm;   // the confirm file's text; null for none
    };
    // None of the parent folders exist, so the file can neither be appended to nor created. The
    // same path therefore serves both progress file options.
    const std::string missing_folder = (folder / "no" / "such" / "run.log").string();
    const std::vector<Case> cases = {
        {{}, USAGE, nullptr},
        {{"part.ipt"}, USAGE, nullptr},
        {{"part.ipt", "out.rzf", "append_progress_file", missing_folder, "confirm", "4"},
         "Failed To Append Progress File [", "13,out.rzf\n"},
        {{"part.ipt", "out.rzf", "progress_file", missing_folder, "confirm", "4"},
         "Failed To Open New Progress File\n", "13,out.rzf\n"},
    };
    // The cases share one folder, so the progress file of the usage cases and the confirm file of
    // the failures are removed before each run.
    for (const Case& c : cases) {
        fs::remove(folder / "qncprogresswa.log");
        fs::remove(folder / "qn_confirm4");
        Run_Result r = run(c.arguments);
        EXPECT_EQ(r.exit_code, 3) << r.console;
        EXPECT_TRUE(holds(r.console, c.console)) << r.console;
        EXPECT_FALSE(holds(r.console, "Transfyle")) << "no header after a failure";
        EXPECT_FALSE(exists("out.rzf"));
        // A confirm text belongs to the cases that name their own progress file. When that file
        // can't be opened, the run must not fall back to the default one, and the confirm line
        // carries 13 although the process exits with 3.
        if (c.confirm) {
            EXPECT_EQ(read("qn_confirm4"), c.confirm);
            EXPECT_FALSE(exists("qncprogresswa.log"));
        } else {
            // The default progress file still gets the completion line.
            EXPECT_EQ(progress(), "Inventor->RZF returning completion code 3\n");
        }
    }
}

// ---- successful reads and their GCO file ----------------------------------------------------

TEST_F(Quarrin, AssemblyReadGivesAGcoFileTheGcoReaderReadsBack)
{
    // The number after `confirm` becomes the ending of the confirm file's name, here qn_confirm5.
    Run_Result r = run({"top.iam", "top.rzf", "confirm", "5"});
    EXPECT_EQ(r.exit_code, 0) << r.console;
    std::vector<int> types;
    // At least four entries: the design, one detail and two dittos. The exact counts are checked
    // below, and further entries are allowed.
    EXPECT_GE(read_back("top.rzf", nullptr, nullptr, &types), 4);
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types[0], GCO_DESIGN);
    // Both occurrences name part.ipt, so the part is stored once as a detail and placed twice as a
    // ditto.
    EXPECT_EQ(std::count(types.begin(), types.end(), (int)GCO_DETAIL), 1);
    EXPECT_EQ(std::count(types.begin(), types.end(), (int)GCO_DITTO), 2);
    EXPECT_TRUE(holds(r.console, "  Details       1       \n"));
    EXPECT_TRUE(holds(r.console, "  Dittos        2        2       \n"));
    // The progress file pads the last column one blank wider than the console does, so the two
    // rows can't share one expected string.
    EXPECT_TRUE(holds(progress(), "  Dittos        2        2        \n"));
    // The code-only line from the driver, then the final line with the file name.
    EXPECT_EQ(read("qn_confirm5"), "0\n0,top.rzf\n");
    std::string log = progress();
    EXPECT_TRUE(holds(log, "  * Inventor 2019 - GCO Transfyle Version 27.1.001 *\n"));
    EXPECT_TRUE(holds(log, "    Inventor File : top.iam\n"));
    EXPECT_TRUE(holds(log, "\nInventor read version: 27.1.001\n"));
    EXPECT_TRUE(holds(log, "Windows Popup Mode now set to 2\n"));
    EXPECT_TRUE(holds(log, "Inventor->RZF returning completion code 0\n"));
    EXPECT_FALSE(holds(log, NO_ENTITIES));
    EXPECT_TRUE(holds(r.console, "  * Inventor 2019 - GCO Transfyle Version 27.1.001 *\n"));
}

// Follows the entity references of the written file: solids are found by type, their faces through
// `faceid`, and each face has to point back to its solid. Read directly with read_gco_file instead
// of read_back(), because the entity data are needed and not only the types.
TEST_F(Quarrin, StepAssemblyGivesBrepSolidsThatReadBack)
{
    // A red box and a cylinder placed in an assembly, in millimetres.
    const step_part_spec parts[] = {
        {"BOX", STEP_PART_BOX, {10.0, 20.0, 30.0}, 1, {255, 0, 0}},
        {"CYL", STEP_PART_CYLINDER, {5.0, 40.0, 0.0}, 0, {0, 0, 0}},
    };
    const step_occurrence_spec occurrences[] = {
        {"BOX:1", -1, 0, {100.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
        {"CYL:1", -1, 1, {0.0, 0.0, -40.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}},
    };
    ASSERT_EQ(step_write_assembly((folder / "pair.step").string().c_str(), "PAIR", "MM", parts, 2, occurrences, 2), 0);
    Run_Result r = run({"pair.step", "pair.gco"});
    ASSERT_EQ(r.exit_code, 0) << r.console;
    gco_block block = {nullptr, 0, 0, 0};
    ASSERT_GT(read_gco_file((folder / "pair.gco").string().c_str(), &block), 0);
    // The STEP file is written in millimetres, yet the factor is 10.0, the same as for part.ipt:
    // the GCO data are in centimetres, and one centimetre is ten millimetres.
    EXPECT_EQ(units_factor, 10.0);
    std::vector<int> solids;
    int planes = 0, cylinders = 0;
    for (int i = 0; i < block.count; i++) {
        // Slots may lack a header; they count as type -1 and match none of the types below.
        const int type = block.items[i].header ? block.items[i].header->type : -1;
        if (type == GCO_BREP_CLOSED) solids.push_back(i);
        planes += type == GCO_PLANE;
        cylinders += type == GCO_CYLINDER;
    }
    ASSERT_EQ(solids.size(), 2u);
    // Six sides of the box and the two flat ends of the cylinder make 8 planes; the cylinder's
    // side is the single cylindrical surface.
    EXPECT_EQ(planes, 8);
    EXPECT_EQ(cylinders, 1);
    std::vector<int> face_counts;
    // The values in `solids` are positions in the block, which is also what `faceid` and
    // `f->solid` hold. That is why one number can serve both as an index and in the comparison.
    for (int id : solids) {
        const brep* b = static_cast<const brep*>(block.items[id].data);
        face_counts.push_back(b->nfaces[0]);
        for (int k = 0; k < b->nfaces[0]; k++) {
            const face* f = static_cast<const face*>(block.items[b->faceid[k]].data);
            // Stops the test before the next line would go through a null pointer.
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->solid, id);
        }
    }
    // The order of the two solids in the file is not part of the check, so the counts are sorted:
    // 3 faces for the cylinder (side and two ends), 6 for the box.
    std::sort(face_counts.begin(), face_counts.end());
    EXPECT_EQ(face_counts, (std::vector<int>{3, 6}));
    // The box's faces carry its colour.
    int red_faces = 0;
    for (int i = 0; i < block.count; i++) {
        // The header is tested first because the type is read through it, and the attribute list
        // because it is used right after; either can be null.
        if (!block.items[i].header || block.items[i].header->type != GCO_FACE || !block.items[i].attributes) continue;
        const attributes* list = block.items[i].attributes;
        // The colour looked for is 16711680 = 255 * 65536, the box's {255, 0, 0} with red in the
        // highest of three bytes. A face counts once for each matching attribute, so the total of
        // 6 also shows that no face carries the colour twice.
        for (int k = 0; k < list->count; k++)
            if (list->items[k].key == 99991002 && list->items[k].values[1].i == 16711680) red_faces++;
    }
    EXPECT_EQ(red_faces, 6);
    free_gco_block(&block);
}

// "No entities found" on the console does not mean an empty file: the design entry is still
// written and the run succeeds. The separate NO_ENTITIES line, which goes with runs that write no
// file, must not appear.
TEST_F(Quarrin, DesignOnlyBlockIsWrittenWithItsDesignEntity)
{
    Run_Result r = run({"part.ipt", "part.rzf"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(holds(r.console, "  No entities found\n"));
    int first_type = 0;
    EXPECT_EQ(read_back("part.rzf", &first_type), 1);
    EXPECT_EQ(first_type, GCO_DESIGN);
    EXPECT_FALSE(holds(progress(), NO_ENTITIES));
}

// The words are expected to work in either letter case, the later of `ascii` and `binary` to win,
// and an unknown word to be passed over without stopping the words after it or being echoed on the
// console.
TEST_F(Quarrin, OutputFormAndForcedUnits)
{
    struct Case {
        std::vector<std::string> words;
        bool text_form;
        const char* report_row;
        const char* warning;   // console line of a forced unit, or null
    };
    const std::vector<Case> cases = {
        {{}, false, "| binary        | ON                 | Produce BINARY GCO file          |\n", nullptr},
        {{"ascii"}, true, "| ascii         | ON                 | Produce ASCII GCO file           |\n", nullptr},
        {{"ASCII", "binary"}, false, "| binary        | ON                 | Produce BINARY GCO file          |\n", nullptr},
        {{"frobnicate", "ascii"}, true, "| ascii         | ON                 | Produce ASCII GCO file           |\n", nullptr},
        // The data are in centimetres and nothing scales them, so a forced unit is reported
        // and the file keeps the true units.
        {{"force_units_mm"}, false, "| force_units   | MM                 | Set model units as MM            |\n",
         "force_units_mm ignored"},
        {{"FORCE_UNITS_INCH", "ascii"}, true, "| force_units   | INCH               | Set model units as INCHES        |\n",
         "force_units_inch ignored"},
        {{"force_units_m"}, false, "| force_units   | M                  | Set model units as METERS        |\n",
         "force_units_m ignored"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"part.ipt", "out.rzf"};
        arguments.insert(arguments.end(), c.words.begin(), c.words.end());
        // Without this, a run that writes nothing would be judged by the file of the case before
        // it.
        fs::remove(folder / "out.rzf");
        Run_Result r = run(arguments);
        std::string words = c.words.empty() ? "(none)" : c.words[0];
        EXPECT_EQ(r.exit_code, 0) << words;
        EXPECT_TRUE(holds(progress(), c.report_row)) << words;
        EXPECT_FALSE(holds(r.console, "frobnicate"));
        if (c.warning) {
            EXPECT_TRUE(holds(r.console, c.warning)) << r.console;
        }
        std::string file = read("out.rzf");
        // The text form needs both the "QNC GCO" start and the absence of any NUL byte; a binary
        // file has to miss at least one of them. rfind with position 0 matches only at the very
        // beginning, so it acts as a "starts with" test.
        EXPECT_EQ(file.rfind("QNC GCO", 0) == 0 && file.find('\0') == std::string::npos, c.text_form) << words;
        double units = 0.0;
        EXPECT_EQ(read_back("out.rzf", nullptr, &units), 1) << words;
        // The factor is the same in all cases, the forced units included, because such a word
        // changes the report row but not the data.
        EXPECT_EQ(units, 10.0) << words;
    }
}

// Accepts either outcome of the facet preparation, but ties the exit code, the confirm file and
// the progress file together. `plk_prep` is expected to be reported in the `rzf_prep` row, and a
// tolerance of -1 as the default one.
TEST_F(Quarrin, FacetPreparationResultAgreesWithItsReport)
{
    struct Case { std::vector<std::string> words; const char* report_row; };
    const std::vector<Case> cases = {
        {{"rzf_prep", "0.5", "ascii"}, "| rzf_prep tol  | 0.5                | Prepare rendering data           |\n"},
        {{"RZF_prep", "ascii"}, "| rzf_prep      | ON (default tol)   | Prepare rendering data           |\n"},
        {{"plk_prep", "-1"}, "| rzf_prep      | ON (default tol)   | Prepare rendering data           |\n"},
    };
    for (const Case& c : cases) {
        fs::remove(folder / "qn_confirm8");
        std::vector<std::string> arguments = {"part.ipt", "out.rzf", "confirm", "8"};
        arguments.insert(arguments.end(), c.words.begin(), c.words.end());
        Run_Result r = run(arguments);
        EXPECT_TRUE(holds(progress(), c.report_row)) << c.words[0];
        // The row for `ascii` is demanded only where that word was given; the case ending in "-1"
        // is the one without it.
        EXPECT_TRUE(holds(progress(), "| ascii ") || c.words.back() == "-1");
        // Whether the facet section can be made or not, exit code and confirm lines agree.
        if (r.exit_code == 0) {
            EXPECT_EQ(read("qn_confirm8"), "0\n0,out.rzf\n");
            EXPECT_EQ(read_back("out.rzf"), 1);
        } else {
            EXPECT_EQ(r.exit_code, 1);
            // The confirm file carries 2 where the process exits with 1. A GCO file that can't be
            // written gives the same pair, so the two numbers are not interchangeable.
            EXPECT_EQ(read("qn_confirm8"), "2\n2,out.rzf\n");
            EXPECT_TRUE(holds(progress(), "Inventor->RZF returning completion code 1\n"));
        }
    }
}

// ---- options that change what the run prints -------------------------------------------------

TEST_F(Quarrin, QuietAndAppendLeaveOutTheHeader)
{
    // `quiet` is expected to drop the header and the write leg from the tagged progress file,
    // while the read leg and the option rows stay.
    Run_Result r = run({"part.ipt", "out.rzf", "quiet", "progress_xml"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(holds(r.console, "Transfyle"));
    std::string log = progress();
    EXPECT_FALSE(holds(log, "qn_header"));
    EXPECT_FALSE(holds(log, "qn_write_leg"));
    EXPECT_TRUE(holds(log, "<qn_read_leg Name=\"Inventor\" Version=\"27.1.001\">\n"));
    EXPECT_TRUE(holds(log, "</qn_read_leg>\n"));
    EXPECT_TRUE(holds(log, "<qn_opt Name=\" quiet         \""));   // the option element of the row
    EXPECT_EQ(read_back("out.rzf"), 1);

    // Without quiet the write leg is tagged and the file ends with the root end tag.
    fs::remove(folder / "qncprogresswa.log");
    r = run({"part.ipt", "out.rzf", "progress_xml"});
    log = progress();
    EXPECT_TRUE(holds(log, "qn_write_leg"));
    EXPECT_TRUE(holds(log, "qn_header"));
    // The last end tag of the log. If it is not that of the read leg, another element was closed
    // after it, which is the root.
    size_t root_end = log.rfind("</");
    ASSERT_NE(root_end, std::string::npos);
    EXPECT_FALSE(holds(log.substr(root_end), "qn_read_leg"));

    // Appending to the translator's file: no header, no root end tag, the rows of the call.
    std::string shared = (folder / "shared.log").string();
    write("shared.log", "translator line\n");
    r = run({"part.ipt", "out.rzf", "append_progress_file", shared, "quiet"});
    EXPECT_EQ(r.exit_code, 0) << r.console;
    std::string appended = read("shared.log");
    // The old line has to be still at the very start, which shows that the file was appended to
    // and not written anew.
    EXPECT_EQ(appended.rfind("translator line\n", 0), 0u);
    EXPECT_FALSE(holds(appended, "Transfyle"));
    EXPECT_TRUE(holds(appended, "| quiet         | ON                 | Reduced console output           |\n"));
    EXPECT_TRUE(holds(appended, "| append_       | ON                 | Append to an existing progress   |\n"));
    EXPECT_TRUE(holds(appended, "Inventor->RZF returning completion code 0\n"));
}

TEST_F(Quarrin, MissingOptionValuesRecordAnErrorAndEndWithOne)
{
    // The `words` of each case go to the end of the command line, after "confirm 7", so that
    // nothing follows the option that could be taken as its value.
    struct Case { std::vector<std::string> words; const char* message; };
    const std::vector<Case> cases = {
        {{"append_progress_file"}, "Error - 'append_progress_file' option specified but no filename supplied\n"},
        {{"scale"}, "Error - Scale option specified but no value supplied\n"},
        {{"units"}, "Error - Units option specified but no value supplied\n"},
    };
    for (const Case& c : cases) {
        fs::remove(folder / "qn_confirm7");
        fs::remove(folder / "out.rzf");
        std::vector<std::string> arguments = {"part.ipt", "out.rzf", "confirm", "7"};
        arguments.insert(arguments.end(), c.words.begin(), c.words.end());
        Run_Result r = run(arguments);
        EXPECT_EQ(r.exit_code, 1) << c.words[0];
        EXPECT_TRUE(holds(r.console, c.message)) << r.console;
        EXPECT_TRUE(holds(r.console, "  Read errors found - see progress file\n"));
        // A missing value makes the exit code 1 but does not stop the run: the GCO file is written
        // as usual, and the confirm lines carry 1, not the 2 of a failed write.
        EXPECT_EQ(read_back("out.rzf"), 1) << "the run completes";
        EXPECT_EQ(read("qn_confirm7"), "1\n1,out.rzf\n");
        EXPECT_TRUE(holds(progress(), "Inventor->RZF returning completion code 1\n"));
    }
    // Messages without a recorded error.
    Run_Result r = run({"part.ipt", "out.rzf", "project"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(holds(r.console, "'project' option specified with no file name\n"));
}

// `qn_cfile` is given a folder, and the words come from the file qn_cfile.wa in it, one to a line.
// The file asks for `ascii` and the command line for `binary`; the later word wins, so binary
// output proves the order. The confirm file with number 3 proves that the file was read at all.
TEST_F(Quarrin, ArgumentFileWordsComeBeforeTheCommandLine)
{
    fs::create_directories(folder / "args");
    write("args/qn_cfile.wa", "ascii\nconfirm\n3\n");
    Run_Result r = run({"part.ipt", "out.rzf", "qn_cfile", (folder / "args").string(), "binary"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(read("out.rzf").find('\0'), std::string::npos) << "binary wins";
    EXPECT_EQ(read("qn_confirm3"), "0\n0,out.rzf\n");
}

// ---- read failures -----------------------------------------------------------------------------

TEST_F(Quarrin, ReadFailuresKeepTheirCodesAndWriteNothing)
{
    // Two documents that can be opened but not read as a part: one whose type is a number instead
    // of a name, and one marked as needing migration. The missing file of the first case needs no
    // preparation.
    write("odd.ipt", R"({"type": 5})");
    write("old.ipt", R"({"type": "part", "needs_migration": true})");
    struct Case {
        std::vector<std::string> arguments;
        // The system keeps the low eight bits of an exit status, so -3 arrives as 256 - 3 = 253.
        // Subtracting 256 again gives the code as the progress file prints it.
        int exit_code;   // the negative read result as the system reports it
    };
    const std::vector<Case> cases = {
        {{"missing.ipt", "out.rzf"}, 256 - 1},
        {{"odd.ipt", "out.rzf"}, 256 - 3},
        {{"old.ipt", "out.rzf"}, 256 - 4},
    };
    for (const Case& c : cases) {
        fs::remove(folder / "qn_confirm2");
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("confirm");
        arguments.push_back("2");
        Run_Result r = run(arguments);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.arguments[0];
        EXPECT_TRUE(holds(r.console, EXCEPTION_LINE)) << r.console;
        EXPECT_FALSE(exists("out.rzf")) << c.arguments[0];
        EXPECT_TRUE(holds(progress(), NO_ENTITIES)) << c.arguments[0];
        EXPECT_TRUE(holds(progress(), "Inventor->RZF returning completion code " + std::to_string(c.exit_code - 256)));
        // The failed run without another status carries code 14 in the final line.
        EXPECT_EQ(read("qn_confirm2"), "0\n14,out.rzf\n") << c.arguments[0];
    }
    // The same file that failed with -4 is read once migration is ignored. The loop has checked
    // that no out.rzf exists, so the one read back comes from this run.
    Run_Result r = run({"old.ipt", "out.rzf", "ignore_migration"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_back("out.rzf"), 1);
}

// Differs from the read failures above in the confirm file: there the driver's "0" line comes
// before the final "14," line, here the raised failure passes over the driver's line and the final
// one stands alone. The entity listing is left out as well.
TEST_F(Quarrin, RaisedServerFailureWritesNothingAndSkipsTheDriverConfirmLine)
{
    write("raise.ipt", R"({"type": "part", "faults": {"NeedsMigrating": "raise"}})");
    Run_Result r = run({"raise.ipt", "out.rzf", "confirm", "9"});
    EXPECT_EQ(r.exit_code, 256 - 1);
    EXPECT_TRUE(holds(r.console, "Exception caught ...\n")) << r.console;
    EXPECT_FALSE(exists("out.rzf"));
    EXPECT_EQ(read("qn_confirm9"), "14,out.rzf\n");
    EXPECT_TRUE(holds(progress(), "Inventor->RZF returning completion code -1\n"));
    EXPECT_FALSE(holds(progress(), "List of gco entities"));
}

// With no word after `confirm` the run falls back to number 1, so the file is qn_confirm1.
TEST_F(Quarrin, ConfirmAsTheLastWordUsesNumberOne)
{
    Run_Result r = run({"part.ipt", "out.rzf", "confirm"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read("qn_confirm1"), "0\n0,out.rzf\n");
    // An option list that leaves out the entity listing still writes the file.
    r = run({"part.ipt", "quiet.rzf", "omit_ent_list", "quiet"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(holds(r.console, "List of gco entities"));
    EXPECT_EQ(read_back("quiet.rzf"), 1);
}

TEST_F(Quarrin, GcoFileThatCannotBeWrittenFailsTheRun)
{
    // SetUp makes no "missing" folder, so the GCO file can't be created. The name appears in the
    // confirm file as it was given, folder included.
    std::string name = "missing/out.rzf";
    Run_Result r = run({"part.ipt", name, "confirm", "6"});
    EXPECT_EQ(r.exit_code, 1) << r.console;
    EXPECT_EQ(read("qn_confirm6"), "2\n2," + name + "\n");
    EXPECT_TRUE(holds(progress(), "Inventor->RZF returning completion code 1\n"));

    // A name of more than 1000 characters: the final line holds the code alone.
    std::string long_name;
    while (long_name.size() <= 1000) long_name += "deep_folder_name/";
    // The loop stops at 59 copies of 17 characters, 1003 in all, and this brings the name to 1010.
    // The folders in it don't exist, so the write fails as before and the code is again 2.
    long_name += "out.rzf";
    // The first run's confirm file has the same number and would otherwise be there to be read if
    // the second run wrote none.
    fs::remove(folder / "qn_confirm6");
    r = run({"part.ipt", long_name, "confirm", "6"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(holds(r.console, "QN Confirm file name too long !\n"));
    EXPECT_EQ(read("qn_confirm6"), "2\n2\n");
}

TEST_F(Quarrin, DrawingSheetsAreNamedAfterTheGcoFileOrTheDrawingPath)
{
    write("sheets.idw", R"({"type": "drawing", "sheets": [{"name": "Sheet:1"}, {"name": "Sheet:2"}]})");
    // Has to exist before the runs, since the first and last cases put their sheets there.
    fs::create_directories(folder / "out");
    struct Case { std::vector<std::string> words; const char* first_sheet; const char* second_sheet; };
    // The sheet files take the GCO file's path without its ending, plus "_1.dwf", "_2.dwf"; a
    // `drw_path` replaces that whole base, folder and name. Each case leads to different file
    // names, so sheets left by one can't satisfy the next.
    const std::vector<Case> cases = {
        {{"sheets.idw", "out/model.rzf"}, "out/model_1.dwf", "out/model_2.dwf"},
        {{"sheets.idw", "model.rzf"}, "model_1.dwf", "model_2.dwf"},   // no folder: the current one
        {{"sheets.idw", "model.rzf", "drw_path", "out/other"}, "out/other_1.dwf", "out/other_2.dwf"},
    };
    for (const Case& c : cases) {
        Run_Result r = run(c.words);
        EXPECT_EQ(r.exit_code, 0) << c.first_sheet;
        EXPECT_TRUE(exists(c.first_sheet)) << c.first_sheet;
        EXPECT_TRUE(exists(c.second_sheet)) << c.second_sheet;
    }
}

TEST_F(Quarrin, HeaderWithoutTheVersionVariable)
{
    // The bare name removes the "2019" that run() sets for the other tests.
    Run_Result r = run({"part.ipt", "out.rzf"}, {"INVENTOR_VERSION"});
    EXPECT_EQ(r.exit_code, 0);
    // rfind limited to position 0 demands that this message is the first thing on the console,
    // ahead of the header.
    EXPECT_EQ(r.console.rfind(
                  "Environment 'INVENTOR_VERSION' : should be set to one of 2015, 2016, 2017, 2018 or 2019\n", 0),
              0u);
    EXPECT_TRUE(holds(r.console, "  * InventorR? - GCO Transfyle Version 27.1.001 *\n"));
    EXPECT_TRUE(holds(progress(), "    GCO File      : out.rzf\n"));
}

TEST_F(Quarrin, ConfirmWithoutTempIsReportedAndTheRunGoesOn)
{
    // The default progress file lives in TEMP, which this case takes away, so the log gets a path
    // of its own through QNC_PROG_FILE and is read by that name instead of through progress().
    std::string log = (folder / "run.log").string();
    Run_Result r = run({"part.ipt", "out.rzf", "confirm", "3"}, {"TEMP", "QNC_PROG_FILE=" + log});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_back("out.rzf"), 1);
    EXPECT_TRUE(holds(read("run.log"), "TEMP is not set - no confirm file written"));
    EXPECT_FALSE(exists("qn_confirm3"));
}

TEST_F(Quarrin, StartScriptRunsTheProgramBesideIt)
{
    fs::path script = fs::path(QUARRIN_BINARY).parent_path() / "quarrin.cmd";
    // Stops here if the script is missing, because its permissions are looked up next.
    ASSERT_TRUE(fs::exists(script));
    EXPECT_NE(fs::status(script).permissions() & fs::perms::owner_exec, fs::perms::none);
    // Started through the shell and not by run(): TEMP is set for this one command, and the other
    // variables are those of the test process. The single quotes keep paths with blanks in one
    // piece.
    std::string command = "cd '" + folder.string() + "' && TEMP='" + folder.string() + "' '" + script.string() +
                          "' part.ipt out.rzf quiet > /dev/null";
    // std::system returns the wait status, not the bare exit code; 0 means that the shell ended
    // normally with code 0.
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_back("out.rzf"), 1);
}

}  // namespace
