// The run header box: title forms, the asterisk frame, aligned input rows, the XML element.
#include "model/run_header.h"
#include "progress_fixture.h"

#include "model/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Prints one fixed header through print_header_box and keeps both outputs apart: the progress file
// text is the result of print(), the console text stays in `console`.
class RunHeader : public ProgressFixture {
protected:
    void TearDown() override
    {
        // viewer_mode is a global that outlives the test, so it goes back to 0 for the tests that
        // follow.
        viewer_mode = 0;
        ProgressFixture::TearDown();
    }

    std::string print(int viewer, const char* source = "Inventor")
    {
        // The mode has to be set before the call, since it decides the title form and which rows
        // are printed.
        viewer_mode = viewer;
        // Gives the Progress File row a known value to compare with.
        std::strcpy(progress_file_path, "/tmp/qncprogresswa.log");
        const char* labels[] = {"Inventor File", "GCO File"};
        const char* values[] = {"/data/part.ipt", "/out/part.rzf"};
        testing::internal::CaptureStdout();
        print_header_box(source, " 2019", "GCO", "", "27.1.001", 2, labels, values);
        console = testing::internal::GetCapturedStdout();
        return written();
    }

    std::string console;
};

// The lines of a text, each with its line end.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line end runs to the final character. For "a\nbc" the second pass
        // starts at 2, sets end to 3, takes "bc" and moves start to 4, which ends the loop.
        if (end == std::string::npos) end = text.size() - 1;
        lines.push_back(text.substr(start, end - start + 1));
        start = end + 1;
    }
    return lines;
}

TEST_F(RunHeader, BoxFramesTheTitleAndTheColonsLineUp)
{
    std::string file = print(0);
    std::vector<std::string> lines = lines_of(file);
    // Stops the test here when lines are missing, as the checks below index up to lines[10].
    ASSERT_GE(lines.size(), 11u);
    std::string title = "Inventor 2019 - GCO Transfyle Version 27.1.001";
    // The frame is four wider than the title, for "* " before it and " *" after it: 46 characters
    // of title need 50 asterisks.
    std::string stars = "  " + std::string(title.size() + 4, '*') + "\n";
    EXPECT_EQ(lines[0], "\n");
    EXPECT_EQ(lines[1], stars);
    EXPECT_EQ(lines[2], "  * " + title + " *\n");
    EXPECT_EQ(lines[3], stars);
    EXPECT_EQ(lines[4], "\n");
    // lines[5] is the time; then the input rows.
    EXPECT_EQ(lines[6], " \n");
    EXPECT_EQ(lines[7], "  Input \n");
    // Labels are padded to the longest one, 13 characters here, so "GCO File" gets five extra
    // spaces before its colon.
    EXPECT_EQ(lines[8], "    Inventor File : /data/part.ipt\n");
    EXPECT_EQ(lines[9], "    GCO File      : /out/part.rzf\n");
    EXPECT_EQ(lines[10], "    Progress File : /tmp/qncprogresswa.log\n");
    // The console shows the same header.
    EXPECT_NE(console.find("  * " + title + " *\n"), std::string::npos);
    EXPECT_NE(console.find("    GCO File      : /out/part.rzf\n"), std::string::npos);
}

TEST_F(RunHeader, ViewerFormDropsGcoRowsAndTheProgressFile)
{
    std::string file = print(1);
    EXPECT_NE(file.find("  * Inventor 2019 Read Version 27.1.001 *\n"), std::string::npos);
    EXPECT_NE(file.find("    Inventor File : /data/part.ipt\n"), std::string::npos);
    // The GCO row is still passed in by print(), so its absence shows that the viewer form filters
    // the rows.
    EXPECT_EQ(file.find("GCO File"), std::string::npos);
    EXPECT_EQ(file.find("Progress File"), std::string::npos);
}

TEST_F(RunHeader, XmlFormWrapsTheRowsInAHeaderElement)
{
    progress_xml_mode = 1;
    std::string file = print(0);
    // rfind from position 0 can match only at the very start, so nothing may come before the
    // element. The match stops at the opening quote of Time, whose value changes with each run.
    EXPECT_EQ(file.rfind("<qn_header Translator=\"Inventor 2019 - GCO Transfyle Version 27.1.001\" Time=\"", 0), 0u);
    EXPECT_NE(file.find("</qn_header>\n"), std::string::npos);
    EXPECT_EQ(file.find("****"), std::string::npos);
    EXPECT_EQ(progress_section, PROGRESS_SECTION_NONE);
}

}  // namespace
