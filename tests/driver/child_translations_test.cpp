/*
 * Starts child translations with a shell script in the converter's place and judges them by the
 * files the script leaves and by the captured console text. The script sits below the folder
 * QN_INST names, finds its GCO and placeholder JT files in a temporary folder, and logs its start
 * and end in times.txt, from which overlap is counted. Settings and the child pool are global, so
 * the fixture resets both around each of its tests. A test sets its limit before the first
 * submission and waits for the children before it reads their files. The later tests submit whole
 * assemblies built in a block.
 */
#include "driver/child_translations.h"

#include "driver_test_support.h"
#include "jt_structure_fixture.h"
#include "jtout/structure/jt_exporter.h"
#include "launch_test_support.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

// A converter that records when it starts and ends (seconds since the epoch, with
// nanoseconds), what it was given, and ends with the exit code the test chose; with
// `remove_jt` it removes the JT file it was to write.
void write_converter(const Temp_Folder& folder, double seconds, int exit_code, bool remove_jt = false)
{
    // The third argument is the JT path, after the GCO file and "-o". The arguments are written
    // one to a line into "<jt>.args", so an argument that was split on its way would show up as
    // extra lines.
    std::ostringstream script;
    script << "echo \"$(date +%s.%N) start $3\" >> '" << folder.at("times.txt") << "'\n"
           << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$3.args\"\n"
           << "echo 'converter output'\n"
           << "echo 'converter error' >&2\n"
           << "sleep " << seconds << "\n"
           << (remove_jt ? "rm -f \"$3\"\n" : "")
           << "echo \"$(date +%s.%N) end $3\" >> '" << folder.at("times.txt") << "'\n"
           << "exit " << exit_code << "\n";
    // Replaces the script of an earlier call, which lets a test change the exit code or the delay
    // between submissions.
    folder.write_script("inst/bin/rzf_jt.cmd", script.str());
}

// The largest number of children that ran at one time, from the recorded times.
int most_at_once(const std::string& times_path)
{
    std::vector<std::pair<double, int>> events;
    for (const std::string& line : read_lines(times_path)) {
        std::istringstream in(line);
        double when = 0;
        std::string what;
        in >> when >> what;
        // A start counts +1 and an end -1. The rest of the line, the JT path, is not needed here.
        events.push_back({when, what == "start" ? 1 : -1});
    }
    // At equal times the pair with -1 sorts first, so a child that ends just as another starts is
    // not counted as overlapping it.
    std::sort(events.begin(), events.end());
    int running = 0, most = 0;
    // The sum is updated inside the comparison: +1, +1, -1, +1, -1, -1 gives the running counts 1,
    // 2, 1, 2, 1, 0 and the result 2.
    for (auto& event : events) most = std::max(most, running += event.second);
    return most;
}

class ChildTranslations : public testing::Test {
protected:
    void SetUp() override
    {
        reset_all_settings();
        // Drops a pool left from before, so that the next submission makes one with the limit then
        // in force.
        free_child_pool();
        jt_structure_mode = 1;
        // The folder of this name is where a referenced GCO file is looked for, so the tests put
        // their files into "in".
        set_run_name(&source_file_name, folder.at("in/assy.ipt").c_str());
        output = folder.at("out/assy");
        std::filesystem::create_directories(folder.at("out"));
    }
    void TearDown() override
    {
        // Waiting comes first, so that no child is still running when the pool is freed.
        wait_for_child_translations(0);
        free_child_pool();
        set_run_name(&source_file_name, nullptr);
        reset_all_settings();
    }
    // A part with its referenced GCO file beside the input and its placeholder JT file.
    void add_part(const std::string& part)
    {
        // Both files are needed: submit_child_translation returns -1 when the GCO file or the
        // placeholder JT file does not exist.
        folder.write("in/" + part + ".rzf", "gco");
        folder.write("out/" + part + ".jt", "placeholder");
    }
    // Submits the parts (each referencing "<part>.rzf", or `reference` when given) and
    // waits for them; returns what was printed on the console.
    std::string submit_all(const std::vector<std::string>& parts, int mode = 1, const std::string& reference = "")
    {
        testing::internal::CaptureStdout();
        for (const std::string& part : parts) {
            // The reference names a different folder, so the child can start only if the file is
            // found by its name beside the input.
            std::string gco = "/elsewhere/" + (reference.empty() ? part + ".rzf" : reference);
            jt_structure_mode = mode;
            EXPECT_EQ(submit_child_translation(gco.c_str(), output.c_str(), part.c_str()), 0);
        }
        // The children must end before the capture does, or the lines that report their results
        // would be absent from the returned text.
        wait_for_child_translations(0);
        return testing::internal::GetCapturedStdout();
    }
    // Must be declared before inst, whose initializer calls folder.at; members are constructed in
    // order of declaration.
    Temp_Folder folder;
    Env_Var inst{"QN_INST", folder.at("inst").c_str()};
    std::string output;
};

}  // namespace

TEST_F(ChildTranslations, ThePoolNeverRunsMoreThanMaxProcesses)
{
    // With a limit of 2 the third part has to wait for a free place. A limit of 0 is raised to 1
    // and reported with a warning.
    struct Case { int max; int expected; } cases[] = {{2, 2}, {0, 1}};
    for (const Case& c : cases) {
        // The script appends to times.txt, so the previous case's lines have to go before the
        // overlap is counted.
        std::filesystem::remove(folder.at("times.txt"));
        free_child_pool();
        max_processes = c.max;
        // The half second keeps the children alive long enough to overlap. Without it one could
        // end before the next starts, and the limit would not be reached.
        write_converter(folder, 0.5, 0);
        std::vector<std::string> parts = {"p1", "p2", "p3"};
        for (const std::string& part : parts) add_part(part);
        std::string console = submit_all(parts);
        EXPECT_EQ(child_pool_capacity(), c.expected);
        EXPECT_EQ(child_pool_running(), 0);
        EXPECT_EQ(most_at_once(folder.at("times.txt")), c.expected) << "max_processes " << c.max;
        // Three parts with a start and an end each.
        EXPECT_EQ(read_lines(folder.at("times.txt")).size(), 6u);
        if (c.max < 1) {
            EXPECT_NE(console.find("WARNING : max_processes " + std::to_string(c.max) +
                                   " is below 1 - 1 child translation at a time is used\n"),
                      std::string::npos);
        }
    }
}

TEST_F(ChildTranslations, EachChildGetsItsPathsAsSingleArgumentsAndItsOutputInItsLog)
{
    max_processes = 2;
    set_text_setting(&config_file_path, "/etc/qn/tess.config");
    use_parts = 1;
    flush_colours = 1;
    write_converter(folder, 0, 0);
    // A shell would split this name at the space and the semicolon and run the command in $( ).
    // The name also contains one backslash, written here as two.
    std::string part = "a b;$(touch pwned)\\x";
    folder.write("in/ref.rzf", "gco");
    folder.write("out/" + part + ".jt", "placeholder");
    std::string console = submit_all({part}, 1, "ref.rzf");

    std::string jt = folder.at("out/" + part + ".jt");
    std::string logs = folder.at("out/assy_logs/");
    // In the names of the log and progress files the backslash becomes an underscore; the JT path
    // keeps it.
    std::string log_name = "a b;$(touch pwned)_x";
    std::vector<std::string> expected = {folder.at("in/ref.rzf"), "-o", jt, "-z", "/etc/qn/tess.config",
                                         "progress_file", logs + log_name + ".progai", "use_part", "flush_colours"};
    // Comparing the complete list checks the order too, and that the name with its space arrived
    // as a single argument.
    EXPECT_EQ(read_lines(jt + ".args"), expected);
    // Standard output and standard error go to the same log.
    EXPECT_EQ(read_text(logs + log_name + ".log"), "converter output\nconverter error\n");
    // The file would appear here, in the current folder, or in the output folder if the name were
    // ever run as a command.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(folder.at("out/pwned")));
    EXPECT_NE(console.find("  Translating File :- \"" + folder.at("in/ref.rzf") + "\" ....\n"),
              std::string::npos);
    EXPECT_NE(console.find("  Translation has completed with Exit Code 0 - JT File \"" + jt + "\"\n"),
              std::string::npos);
}

TEST_F(ChildTranslations, StructureModesPlaceTheJtFiles)
{
    max_processes = 1;
    write_converter(folder, 0, 0);
    folder.write("in/p.rzf", "gco");
    // Mode 2 puts the JT file into a folder named after the assembly, where mode 1 uses "out"
    // itself. The placeholder exists only there, so a child looking in the mode 1 place would not
    // start. The logs stay in "out/assy_logs".
    folder.write("out/assy/p.jt", "placeholder");
    std::string console = submit_all({"p"}, 2);
    SCOPED_TRACE(console);
    EXPECT_TRUE(std::filesystem::exists(folder.at("out/assy/p.jt.args")));
    EXPECT_TRUE(std::filesystem::exists(folder.at("out/assy_logs/p.log")));
}

TEST_F(ChildTranslations, EachChildsResultIsReported)
{
    max_processes = 3;
    // The JT file decides the wording, not the exit code: code 5 with the file present is reported
    // as completed, while a file that is gone makes it an error.
    struct Case { int exit_code; bool remove_jt; std::string expected; } cases[] = {
        {0, false, "  Translation has completed with Exit Code 0 - JT File \"%s\"\n"},
        {5, false, "  Translation has completed with Exit Code 5 - JT File \"%s\"\n"},
        {1, true, "  ERROR Translation has completed with Exit Code 1 - JT File \"%s\" not created\n"},
    };
    for (const Case& c : cases) {
        write_converter(folder, 0, c.exit_code, c.remove_jt);
        // Written anew in every round, since the converter of the last case deletes the JT file.
        add_part("p");
        std::string console = submit_all({"p"});
        std::string jt = folder.at("out/p.jt");
        std::string line = c.expected;
        line.replace(line.find("%s"), 2, jt);
        EXPECT_NE(console.find(line), std::string::npos) << console;
    }
}

TEST_F(ChildTranslations, MissingFilesStartNothing)
{
    max_processes = 2;
    // The last row shows that a missing converter does not end the checks: the missing GCO file is
    // reported in the same call. For a missing JT file alone, just the result -1 is checked and no
    // text is expected.
    struct Case { bool converter, gco, jt; std::vector<std::string> console; } cases[] = {
        {false, true, true, {"ERROR : rzf_jt executable (" + folder.at("inst/bin/rzf_jt.cmd") + ") not found \n"}},
        {true, false, true, {"ERROR : GCO File (" + folder.at("in/p.rzf") + ") not found \n"}},
        {true, true, false, {}},
        {false, false, false,
         {"ERROR : rzf_jt executable (" + folder.at("inst/bin/rzf_jt.cmd") + ") not found \n",
          "ERROR : GCO File (" + folder.at("in/p.rzf") + ") not found \n"}},
    };
    for (const Case& c : cases) {
        // Each case starts from empty folders, so that a file from the case before cannot stand in
        // for one that should be missing.
        std::filesystem::remove_all(folder.at("inst"));
        std::filesystem::remove_all(folder.at("in"));
        std::filesystem::remove_all(folder.at("out"));
        std::filesystem::create_directories(folder.at("out"));
        if (c.converter) write_converter(folder, 0, 0);
        if (c.gco) folder.write("in/p.rzf", "gco");
        if (c.jt) folder.write("out/p.jt", "placeholder");
        testing::internal::CaptureStdout();
        EXPECT_EQ(submit_child_translation("p.rzf", output.c_str(), "p"), -1);
        std::string console = testing::internal::GetCapturedStdout();
        for (const std::string& line : c.console) EXPECT_NE(console.find(line), std::string::npos) << console;
        EXPECT_EQ(child_pool_running(), 0);
        // The script's first command writes times.txt, so its absence shows that no child ran.
        EXPECT_FALSE(std::filesystem::exists(folder.at("times.txt")));
    }
}

// A part file name that climbs out of the output folder starts nothing, and nothing is written
// outside it (neither the JT file nor the log), even where such a file is waiting there.
TEST_F(ChildTranslations, PartNamesClimbingOutOfTheOutputFolderStartNothing)
{
    max_processes = 1;
    write_converter(folder, 0, 0);
    for (const std::string part : {"../p", "sub/../../p", "..\\p", ".."}) {
        SCOPED_TRACE(part);
        folder.write("in/p.rzf", "gco");
        // This is where "../p" leads from "out". With the file present, a missing placeholder
        // cannot be the reason for the refusal, and the message below confirms which check it was.
        folder.write("p.jt", "placeholder");
        testing::internal::CaptureStdout();
        EXPECT_EQ(submit_child_translation("p.rzf", output.c_str(), part.c_str()), -1);
        std::string console = testing::internal::GetCapturedStdout();
        EXPECT_NE(console.find("ERROR : Part file name (" + part + ") leads out of the output folder - skipping part translation\n"),
                  std::string::npos) << console;
        EXPECT_FALSE(std::filesystem::exists(folder.at("times.txt")));
        EXPECT_FALSE(std::filesystem::exists(folder.at("p.jt.args")));
    }
}

TEST(ChildTranslationNames, DuplicatesAreSeenOnlyWhileTheUniquePartCheckIsOn)
{
    Generic_Str_Block_List used;
    used.add("bolt");
    used.add("nut");
    // Names are compared with regard to case, so "Bolt" is new beside "bolt". With the check off
    // even a name in the list is not a duplicate.
    struct Case { int check; const char* name; int expected; } cases[] = {
        {1, "bolt", 1}, {1, "nut", 1}, {1, "Bolt", 0}, {1, "washer", 0}, {0, "bolt", 0},
    };
    for (const Case& c : cases) {
        unique_parts_check = c.check;
        EXPECT_EQ(is_duplicate_part_file(&used, c.name), c.expected) << c.name;
    }
    // This test has no fixture to reset the settings, so it puts the value back itself.
    unique_parts_check = 1;
}

// The referenced part files of an assembly: details carrying the path of their own GCO file.
class ReferencedGcoFiles : public ChildTranslations {
protected:
    // A detail with the tag `tag` referencing "refs/<file>" (which exists) and `dittos`
    // instances of it; returns the ditto ids.
    std::vector<int> referenced_detail(const char* tag, const std::string& file, int dittos)
    {
        int point = builder.point(0, 0, 0, 'g');
        int detail = builder.detail(tag, {point});
        builder.add_text(detail, "GCO_FILE", folder.write("refs/" + file, "gco").c_str(), 21003);
        // The text on the detail gives the path below "refs", but the child is started with the
        // file of that name beside the input, so it is needed here too.
        folder.write("in/" + file, "gco");
        std::vector<int> ids;
        for (int i = 0; i < dittos; i++) {
            ids.push_back(builder.ditto_at(detail, i, 0, 0, 'n'));
            builder.add_text(ids.back(), "TAG", tag, 1001);   // the instance's own name
        }
        return ids;
    }
    // The JT files the children were started for, in start order.
    std::vector<std::string> translate()
    {
        for (const char* name : {"bolt", "nut"}) folder.write(std::string("out/") + name + ".jt", "placeholder");
        // A repeated name gets a block id appended, as in "bolt_7.jt". A placeholder for every id
        // in the block saves the helper from working out which one will be chosen.
        for (int id = 0; id < builder.block()->count; id++)
            for (const char* name : {"bolt", "nut"})
                folder.write("out/" + std::string(name) + "_" + std::to_string(id) + ".jt", "placeholder");
        testing::internal::CaptureStdout();
        EXPECT_EQ(translate_referenced_gco_files(builder.block(), output.c_str()), 0);
        testing::internal::GetCapturedStdout();
        std::vector<std::string> started;
        for (const std::string& line : read_lines(folder.at("times.txt"))) {
            std::istringstream in(line);
            std::string when, what, jt;
            in >> when >> what;
            // Reads the remainder of the line, so a path with spaces stays whole. It begins with
            // the separating space, which substr(1) drops.
            std::getline(in, jt);
            if (what == "start") started.push_back(std::filesystem::path(jt.substr(1)).filename().string());
        }
        // Children running side by side may log their starts in varying order, so the names are
        // sorted and the expected lists must be sorted as well.
        std::sort(started.begin(), started.end());
        return started;
    }
    BlockBuilder builder;
};

TEST_F(ReferencedGcoFiles, OneChildPerReferencedDetailWithUniquePartNames)
{
    max_processes = 4;
    write_converter(folder, 0, 0);
    builder.design("assy");
    referenced_detail("bolt", "b1.rzf", 1);
    // The name "bolt" is already taken by the first detail, so this one's JT file gets the id of
    // its instance appended.
    std::vector<int> second = referenced_detail("bolt", "b2.rzf", 1);
    referenced_detail("nut", "n1.rzf", 1);
    builder.detail("washer", {0});   // no reference: no child
    std::vector<std::string> expected = {"bolt.jt", "bolt_" + std::to_string(second[0]) + ".jt", "nut.jt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(translate(), expected);
}

TEST_F(ReferencedGcoFiles, WithoutTheUniquePartCheckNamesMayRepeat)
{
    max_processes = 4;
    unique_parts_check = 0;
    write_converter(folder, 0, 0);
    referenced_detail("bolt", "b1.rzf", 1);
    referenced_detail("bolt", "b2.rzf", 1);
    // Both details start a child for the same JT file, so the name is listed twice.
    EXPECT_EQ(translate(), (std::vector<std::string>{"bolt.jt", "bolt.jt"}));
}

TEST_F(ReferencedGcoFiles, InstanceNamesTranslateEveryInstance)
{
    max_processes = 4;
    write_converter(folder, 0, 0);
    std::vector<int> dittos = referenced_detail("bolt", "b1.rzf", 3);
    // Three instances of one detail still need a single translation while instance names are off.
    EXPECT_EQ(translate(), std::vector<std::string>{"bolt.jt"});
    // Clears the record of the first run, whose child would otherwise be counted with the second
    // run's.
    std::filesystem::remove(folder.at("times.txt"));
    use_instance_names = 1;
    // The three instances all carry the name "bolt": the first keeps it, and the other two are
    // told apart by their ids.
    std::vector<std::string> expected = {"bolt.jt", "bolt_" + std::to_string(dittos[1]) + ".jt",
                                         "bolt_" + std::to_string(dittos[2]) + ".jt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(translate(), expected);
}

TEST_F(ReferencedGcoFiles, TheSingleFileModeStartsNothing)
{
    write_converter(folder, 0, 0);
    // Converter, GCO file and placeholders are all in place, so the empty result comes from the
    // mode alone.
    referenced_detail("bolt", "b1.rzf", 1);
    jt_structure_mode = 3;
    EXPECT_TRUE(translate().empty());
    // A capacity of 0 shows that no pool was made, since even a limit of 0 would have given a pool
    // of 1.
    EXPECT_EQ(child_pool_capacity(), 0);
}
