/*
 * Checks what a run reports at its end. main_status and error_count are combined into one confirm
 * code, the code is appended to a numbered file in the TEMP folder, and a closing sentence is
 * printed as a box or an XML element. These inputs are globals, so both fixtures set main_status
 * to 0 before and after each test. Console text is read through a capture and progress file text
 * through written().
 */
#include "model/run_results.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "progress_fixture.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(ConfirmCode, EveryCombination)
{
    struct Case { int status; int errors; int code; };
    // For ordinary values a non-zero status adds 1 and a non-zero error count adds 2, so 2 and 5
    // give 3. A status of -997 gives 14 in place of the 1, and 16 with errors. Error counts of
    // -999 and -998 give 11 and 12 whatever the status is, even next to -997.
    const Case cases[] = {
        {0, 0, 0},       {0, 5, 2},       {2, 0, 1},       {2, 5, 3},      {1, 1, 3},
        {-997, 0, 14},   {-997, 3, 16},   {0, -999, 11},   {0, -998, 12},  {4, -999, 11},
        {-997, -998, 12}, {-1, 0, 1},     {0, -1, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(confirm_code(c.status, c.errors), c.code) << c.status << " " << c.errors;
}

TEST(ExporterFailureMarker, OnlyTheTwoMarkersAreTakenAndPutBack)
{
    // error_count before the later step, what the step counts on top, and the result.
    struct Case { int errors, marker, after; } cases[] = {
        {-999, -999, -999}, {-998, -998, -998}, {0, 0, 1}, {4, 0, 5}, {-997, 0, -996}, {-1, 0, 0},
    };
    // There is no fixture here to reset the global, so its value is kept and put back by hand.
    int saved = error_count;
    for (const Case& c : cases) {
        int marker = exporter_failure_marker(c.errors);
        EXPECT_EQ(marker, c.marker) << c.errors;
        // Plays a later step that counts one error. From -999 this makes -998, which would read as
        // the other marker, so the marker taken before the step has to be put back after it. With
        // marker 0 the new count stands, as in 4 to 5.
        error_count = c.errors + 1;
        restore_exporter_failure_marker(marker);
        EXPECT_EQ(error_count, c.after) << c.errors;
    }
    error_count = saved;
}

// Gives each test an empty folder as TEMP and clears both run values, so the codes written depend
// only on what the test sets.
class ConfirmFile : public ProgressFixture {
protected:
    void SetUp() override
    {
        ProgressFixture::SetUp();
        // The process id keeps test programs that run at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("qn_confirm_test_" + std::to_string(getpid()));
        fs::create_directories(folder);
        setenv("TEMP", folder.c_str(), 1);
        main_status = 0;
        error_count = 0;
    }
    void TearDown() override
    {
        unsetenv("TEMP");
        fs::remove_all(folder);
        main_status = 0;
        error_count = 0;
        ProgressFixture::TearDown();
    }
    // Returns the whole text of one confirm file, or an empty string when the file does not exist.
    std::string confirm_text(int number)
    {
        std::ifstream in(folder / ("qn_confirm" + std::to_string(number)));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path folder;
};

TEST_F(ConfirmFile, LinesAreAppended)
{
    // Both run values are 0 at this point, which gives the line "0"; status 2 with 5 errors then
    // gives "3" on a line of its own.
    EXPECT_EQ(write_confirm_file(3), 0);
    main_status = 2;
    error_count = 5;
    EXPECT_EQ(write_confirm_file(3), 0);
    EXPECT_EQ(confirm_text(3), "0\n3\n");
    // A number of zero or below counts as success, but no file is made for it.
    EXPECT_EQ(write_confirm_file(0), 0);
    EXPECT_EQ(write_confirm_file(-2), 0);
    EXPECT_FALSE(fs::exists(folder / "qn_confirm0"));
}

TEST_F(ConfirmFile, MissingTempIsReported)
{
    unsetenv("TEMP");
    EXPECT_EQ(write_confirm_file(1), -1);
    EXPECT_EQ(written(), "WARN : TEMP is not set - no confirm file written\n");
    setenv("TEMP", (folder / "missing").c_str(), 1);
    EXPECT_EQ(write_confirm_file(1), -1);   // cannot be opened: no message
    // written() returns the whole progress text, so the same single line shows that the second
    // failure added nothing.
    EXPECT_EQ(written(), "WARN : TEMP is not set - no confirm file written\n");
}

class ResultFooter : public ProgressFixture {
protected:
    void SetUp() override
    {
        ProgressFixture::SetUp();
        main_status = 0;
        viewer_mode = 0;
    }
    void TearDown() override
    {
        main_status = 0;
        viewer_mode = 0;
        ProgressFixture::TearDown();
    }
    // Prints one footer and returns its console text. The version is passed as an empty string,
    // which is why the XML elements below carry Version="".
    std::string footer(const char* type, const char* name, int n_files, int code)
    {
        testing::internal::CaptureStdout();
        print_result_footer(type, "", name, n_files, code);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(ResultFooter, Sentences)
{
    struct Case { const char* type; int status; int viewer; int code; const char* sentence; };
    // The code selects the sentence. For 1 and -1 a non-zero status switches it to the read-errors
    // form, but RZF and GCO keep the success sentence unless viewer mode is on, as the last three
    // rows show.
    const Case cases[] = {
        {"JT", 0, 0, 0, "Incomplete JT file created"},
        {"JT", 0, 0, 2, "No data written to JT file"},
        {"JT", 0, 0, 3, "Failure to write file data to JT"},
        {"JT", 0, 0, 4, "Complete JT file created but some solids may be open"},
        {"JT", 0, 0, -1, "JT file successfully updated"},
        {"JT", 1, 0, -1, "JT file updated - read errors in translation"},
        {"JT", 0, 0, -2, "Incomplete JT file updated"},
        {"JT", 0, 0, -3, "JT file output with errors found"},
        {"JT", 0, 0, 1, "JT file successfully created"},
        {"JT", 1, 0, 1, "JT file created - read errors in translation"},
        {"PLMXML", 3, 0, 7, "PLMXML file created - read errors in translation"},
        {"RZF", 1, 0, 1, "RZF file successfully created"},
        {"GCO", 1, 0, 1, "GCO file successfully created"},
        {"RZF", 1, 1, 1, "RZF file created - read errors in translation"},
    };
    for (const Case& c : cases) {
        main_status = c.status;
        viewer_mode = c.viewer;
        std::string sentence = c.sentence;
        std::string border = "  " + std::string(sentence.size() + 4, '*') + "\n";
        // Without a name and with a count of 1 the box holds just the sentence, so its border is
        // the sentence length plus 4.
        EXPECT_EQ(footer(c.type, nullptr, 1, c.code), border + "  * " + sentence + " *\n" + border) << c.sentence;
    }
}

TEST_F(ResultFooter, BoxesInTextForms)
{
    // The widest row sets the width: the name has 32 characters, so the border has 36 and the
    // 28-character sentence is padded by 4.
    std::string box = footer("JT", "/out/bracket_with_a_long_name.jt", 1, 1);
    const char* expected =
        "  ************************************\n"
        "  * JT file successfully created     *\n"
        "  * /out/bracket_with_a_long_name.jt *\n"
        "  ************************************\n";
    EXPECT_EQ(box, expected);
    EXPECT_EQ(written(), expected);

    // No data: no file-name row, the box as wide as the sentence.
    EXPECT_EQ(footer("JT", "/out/bracket_with_a_long_name.jt", 3, 2),
              "  ******************************\n"
              "  * No data written to JT file *\n"
              "  * 3 Files created            *\n"
              "  ******************************\n");

    // Starts again with a fresh progress file, so that the comparison below sees only the box
    // written in classify mode, where each line has its own prefix.
    TearDown();
    SetUp();
    progress_classify_mode = 1;
    footer("JT", "a.jt", 1, 1);
    EXPECT_EQ(written(),
              "FTR  :   ********************************\n"
              "FTR  :   * JT file successfully created *\n"
              "FTR  :   * a.jt                         *\n"
              "FTR  :   ********************************\n");
}

TEST_F(ResultFooter, XmlElementIsEscaped)
{
    // XML mode changes the progress file alone.
    progress_xml_mode = 1;
    std::string console = footer("JT", "/out/a&b <\"x\">.jt", 1, 1);
    EXPECT_EQ(console.substr(0, 4), "  **");   // the console always gets the box
    // The single byte \xe9 is not valid UTF-8 and comes out as the pair \xc3\xa9, while the next
    // name, already UTF-8, must pass unchanged. The count of 4 adds No_of_parts, which is left out
    // for a count of 1.
    footer("JT", "/out/caf\xe9.jt", 4, 1);
    footer("JT", "/out/caf\xc3\xa9.jt", 1, 1);
    // With the footer switched off, hidden.jt must leave no element in the file.
    footer_on = 0;
    footer("JT", "hidden.jt", 1, 1);
    EXPECT_EQ(written(),
              "<qn_foot Output_type=\"JT\" Version=\"\" \n"
              "  Name=\"/out/a&amp;b &lt;&quot;x&quot;&gt;.jt\"\n"
              "  Message=\"JT file successfully created\"/>\n"
              "<qn_foot Output_type=\"JT\" Version=\"\" No_of_parts=\"4\" \n"
              "  Name=\"/out/caf\xc3\xa9.jt\"\n"
              "  Message=\"JT file successfully created\"/>\n"
              "<qn_foot Output_type=\"JT\" Version=\"\" \n"
              "  Name=\"/out/caf\xc3\xa9.jt\"\n"
              "  Message=\"JT file successfully created\"/>\n");
}
