/*
 * Checks the title box and the input rows that print_header_box and print_run_header put both on
 * stdout and in the progress stream. The fixture resets the settings around each test and points
 * progress_stream at a temporary file. Its print helper captures the console and reads back just
 * the text its own call added, so several cases can share one stream. The last test goes through
 * print_run_header, which takes the file names and the version from globals and the environment
 * instead of arguments.
 */
#include "driver/run_sequence.h"

#include "driver_test_support.h"
#include "launch_test_support.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>

namespace {

class RunHeader : public testing::Test {
protected:
    void SetUp() override
    {
        reset_all_settings();
        // Set after the reset, so that the reset cannot undo it. The "Progress File" row prints
        // this path, which the expected rows spell out.
        std::strcpy(progress_file_path, "/logs/progress.log");
        stream = std::tmpfile();
        progress_stream = stream;
    }
    void TearDown() override
    {
        // Cleared before the file is closed, so that no later print goes to a closed stream.
        progress_stream = nullptr;
        std::fclose(stream);
        reset_all_settings();
    }
    // Prints a header and returns the console and the progress file text.
    std::pair<std::string, std::string> print(const char* source, const char* source_version,
                                              std::vector<const char*> labels, std::vector<const char*> values)
    {
        std::fflush(stream);
        // The start of this call's text: earlier cases have already written to the same file, and
        // their headers must not be returned again.
        long start = std::ftell(stream);
        testing::internal::CaptureStdout();
        print_header_box(source, source_version, "JT", "", "27.1.001", (int)labels.size(), labels.data(), values.data());
        std::string console = testing::internal::GetCapturedStdout();
        std::fflush(stream);
        std::string progress;
        std::fseek(stream, start, SEEK_SET);
        // An int holds the character so that EOF stays distinct from every byte. Reading up to end
        // of file leaves the position at the end, from where the next call may write again.
        for (int c; (c = std::fgetc(stream)) != EOF;) progress += (char)c;
        return {console, progress};
    }
    FILE* stream = nullptr;
};

std::string box(const std::string& title)
{
    // The title's line adds "* " and " *", four characters, so a title of 10 characters stands
    // between rows of 14 stars.
    std::string stars(title.size() + 4, '*');
    return "\n  " + stars + "\n  * " + title + " *\n  " + stars + "\n\n";
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST_F(RunHeader, TitlesOfTheTranslatorAndTheViewer)
{
    // The translator's title names the source and its version whatever the source is. The viewer
    // says "Read" for Inventor, but for GCO it says "JT Write" and drops both.
    struct Case { int viewer; const char* source; const char* title; } cases[] = {
        {0, "Inventor", "Inventor 2023 - JT Transfyle Version 27.1.001"},
        {1, "Inventor", "Inventor 2023 Read Version 27.1.001"},
        {1, "GCO", "JT Write Version 27.1.001"},
        {0, "GCO", "GCO 2023 - JT Transfyle Version 27.1.001"},
    };
    for (const Case& c : cases) {
        viewer_mode = c.viewer;
        auto [console, progress] = print(c.source, " 2023", {"Inventor Part"}, {"a.ipt"});
        // rfind from position 0 can match only there, so this tests that the text starts with the
        // box.
        EXPECT_EQ(console.rfind(box(c.title), 0), 0u) << console;
        EXPECT_EQ(progress.rfind(box(c.title), 0), 0u) << progress;
    }
}

TEST_F(RunHeader, InputRowsLineUpTheirColons)
{
    // The colons stand after the longest label, "Progress File" included: "JT File" is padded from
    // 7 to 13 characters, and with a label of 19 "Progress File" is padded instead. A null value
    // prints as an empty one. The viewer shows the first row alone, without the progress file.
    struct Case {
        int viewer;
        std::vector<const char*> labels;
        std::vector<const char*> values;
        std::string rows;
    } cases[] = {
        {0, {"Inventor Part", "JT File"}, {"/m/a.ipt", nullptr},
         "  Input \n    Inventor Part : /m/a.ipt\n    JT File       : \n    Progress File : /logs/progress.log\n \n"},
        {0, {"A much longer label"}, {"v"},
         "  Input \n    A much longer label : v\n    Progress File       : /logs/progress.log\n \n"},
        {1, {"Inventor Part", "GCO File"}, {"/m/a.ipt", "/m/a.rzf"}, "  Input \n    Inventor Part : /m/a.ipt\n \n"},
    };
    for (const Case& c : cases) {
        viewer_mode = c.viewer;
        auto [console, progress] = print("Inventor", " 2023", c.labels, c.values);
        EXPECT_TRUE(has(console, c.rows)) << console;
        EXPECT_TRUE(has(progress, c.rows)) << progress;
    }
}

TEST_F(RunHeader, XmlFormIsOneHeaderElementWithEscapedAttributes)
{
    // XML mode changes the progress file alone: the console still gets the plain box, with "&" and
    // "<" unescaped.
    progress_xml_mode = 1;
    auto [console, progress] = print("Inventor", " R&D <1>", {"Inventor Part"}, {"a.ipt"});
    EXPECT_EQ(progress.rfind("<qn_header Translator=\"Inventor R&amp;D &lt;1&gt; - JT Transfyle Version 27.1.001\" "
                             "Time=\"",
                             0),
              0u)
        << progress;
    EXPECT_TRUE(has(progress, "<qn_head>     Inventor Part : a.ipt </qn_head>\n")) << progress;
    // 13 is the length of "</qn_header>" and its newline, so the element must be the last thing
    // written.
    EXPECT_EQ(progress.substr(progress.size() - 13), "</qn_header>\n");
    EXPECT_EQ(progress_section, PROGRESS_SECTION_NONE);
    EXPECT_TRUE(has(console, box("Inventor R&D <1> - JT Transfyle Version 27.1.001")));
}

TEST_F(RunHeader, TheVersionComesFromTheEnvironment)
{
    set_run_name(&input_file_name, "/m/bracket.ipt");
    set_run_name(&output_name, "bracket.ipt");
    // Without a release the title gets "R?" joined to "Inventor" with no space, and the console
    // also carries the warning.
    struct Case { const char* release; std::string title; bool warned; } cases[] = {
        {"2024", "Inventor 2024 - JT Transfyle Version 27.1.001", false},
        {nullptr, "InventorR? - JT Transfyle Version 27.1.001", true},
    };
    for (const Case& c : cases) {
        Env_Var release("INVENTOR_VERSION", c.release);
        testing::internal::CaptureStdout();
        print_run_header(program_version);
        std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(has(console, "Environment 'INVENTOR_VERSION' : should be set to 2015 or 2016\n"), c.warned);
        EXPECT_TRUE(has(console, box(c.title)));
        EXPECT_TRUE(has(console, "    Inventor Part : /m/bracket.ipt\n    JT File       : bracket.ipt\n"));
    }
    set_run_name(&input_file_name, nullptr);
}
