// The reader's options report: the rows of a plain run, the rows the translator's call adds,
// the reader's own and output rows, `nooptions`, and the mask file.
#include "reader/reader_options_report.h"

#include "gcofile/gco_file.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/progress_file.h"
#include "model/settings.h"
#include "reader/reader_options.h"
#include "model/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The text starts with a blank line and ends with the rule under the column heads. report()
// searches for it as one piece, so a change to a single character here makes the search fail and
// report() then returns the text uncut.
const char* const FRAME =
    "\n"
    "+-----------------------------------------------------------------------+\n"
    "|     Print of Selected and Default Options                             |\n"
    "+-----------------------------------------------------------------------+\n"
    "| Option        | Value              | Description                      |\n"
    "+---------------+--------------------+----------------------------------+\n";
const char* const RULE = "+---------------+--------------------+----------------------------------+\n";

// Rows expected when the settings stand at their defaults. A name or description too long for its
// column goes on in a second row whose value column is blank, as with create_materials. The binary
// row is left out here because the plain-run test appends it, after these rows and before the
// closing rule.
const char* const DEFAULT_ROWS =
    "| concat_assy   | OFF                | Prefix assembly top level name   |\n"
    "| delete_parts  | OFF                | Delete existing assembly parts   |\n"
    "| Polys to tris | ON                 | Polygons to triangle strips      |\n"
    "| create_       | OFF                | Dont create material entities -  |\n"
    "| materials     |                    | store colours on solids          |\n"
    "| remove_axis_  | OFF                | Remove groups holding axis       |\n"
    "| system_groups |                    | systems                          |\n";

// The settings are globals, so a test sets them directly, calls report() and compares the text
// that comes back. They are reset before and after each test, so that no value reaches the next
// one. report() may be called several times in a test: it swaps the stream for a fresh temporary
// file and leaves the settings as they are.
class ReaderOptionsReport : public ProgressFixture {
protected:
    void SetUp() override
    {
        // The reset comes before the base SetUp, so it cannot undo anything the base class puts in
        // place.
        reset_reader_settings();
        ProgressFixture::SetUp();
    }

    void TearDown() override
    {
        ProgressFixture::TearDown();
        reset_reader_settings();
        // The folder name is empty unless the test made one, so tests without files remove
        // nothing.
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    // The report of the settings as they stand, from the frame on.
    std::string report(const char* mask_file_name = "")
    {
        // A new temporary file for each call keeps the text of an earlier report out of this one.
        // progress_stream is pointed at the new file before printing, so that it does not keep the
        // one just closed.
        std::fclose(stream);
        stream = std::tmpfile();
        progress_stream = stream;
        if (!stream) return "";
        print_reader_options(mask_file_name);
        std::string text = written();
        size_t frame = text.find(FRAME);
        // Text ahead of the frame is cut off. Without a frame the whole text is returned, which
        // the `nooptions` and XML tests need because they search output that has no frame.
        return frame == std::string::npos ? text : text.substr(frame);
    }

    std::string folder;
};

TEST_F(ReaderOptionsReport, PlainRunShowsTheDefaultRows)
{
    // The whole text is compared, so an extra row, a changed order or anything after the final
    // empty line fails the test.
    std::string expected = std::string(FRAME) + DEFAULT_ROWS +
                           "| binary        | ON                 | Produce BINARY GCO file          |\n" + RULE + "\n";
    EXPECT_EQ(report(), expected);
}

TEST_F(ReaderOptionsReport, RowsOfTheWords)
{
    // The lambdas capture nothing and so convert to plain function pointers; they can still change
    // the settings because those are globals. A row of two lines checks the wrapped name or
    // description as well.
    struct Case { void (*set)(); const char* row; };
    const Case cases[] = {
        {[] { quiet = 1; }, "| quiet         | ON                 | Reduced console output           |\n"},
        {[] { progress_append_mode = 1; },
         "| append_       | ON                 | Append to an existing progress   |\n"
         "| progress_file |                    | file                             |\n"},
        {[] { confirm = 3; }, "| confirm       | ON                 | Create file containing exit code |\n"},
        {[] { drawing_mode = 2; }, "| draft         | ON                 | Process ALL drafts               |\n"},
        {[] { units_factor = 25.4; }, "| units         | 25.4               | Units Factor (1.0 = mm.)         |\n"},
        {[] { set_text_setting(&project_file, "/p/a.ipj"); },
         "| Project File  | /p/a.ipj                                              |\n"},
        {[] { ignore_migration = 1; }, "| Ignore Migrate| ON                 | Ignore any request for Migration |\n"},
        {[] { output_rzf = 1; }, "| output rzf    | ON                 | Retain RZF file (debug option)   |\n"},
        {[] { disable_face_colours = 1; },
         "| disable_face_ | ON                 | Do not write face colours        |\n"
         "| colours       |                    |                                  |\n"},
        {[] { read_excluded = 1; }, "| read_excluded | ON                 | Read excluded assembly nodes     |\n"},
        {[] { reverse_cone = 1; }, "| reverse cone  | ON                 | Advanced option - face/surf dirs |\n"},
        {[] { reverse_torus = 1; }, "| reverse torus | ON                 | Advanced option - face/surf dirs |\n"},
        {[] { pre_save = 1; }, "| pre save      | ON                 | For source data to be saved      |\n"},
        {[] { read_properties = 0; }, "| Properties    | OFF                | Suppress read of properties      |\n"},
        {[] { gco_text_mode = 1; }, "| ascii         | ON                 | Produce ASCII GCO file           |\n"},
        {[] { gco_facet_output = 1; facet_tol = 0.5; },
         "| rzf_prep tol  | 0.5                | Prepare rendering data           |\n"},
        {[] { gco_facet_output = 1; }, "| rzf_prep      | ON (default tol)   | Prepare rendering data           |\n"},
        {[] { gco_units_code = 1; }, "| force_units   | MM                 | Set model units as MM            |\n"},
        {[] { gco_units_code = 2; }, "| force_units   | INCH               | Set model units as INCHES        |\n"},
        {[] { gco_units_code = 3; }, "| force_units   | M                  | Set model units as METERS        |\n"},
    };
    for (const Case& c : cases) {
        // Without this reset a case would inherit the values of those before it. The rzf_prep case
        // that expects "ON (default tol)" follows one that sets facet_tol to 0.5, and would show
        // 0.5 instead.
        reset_reader_settings();
        c.set();
        EXPECT_NE(report().find(c.row), std::string::npos) << c.row;
    }
}

TEST_F(ReaderOptionsReport, ReaderRowsFollowTheSharedRowsInOrder)
{
    quiet = 1;
    progress_append_mode = 1;
    read_properties = 0;
    gco_text_mode = 1;
    gco_units_code = 3;
    std::string text = report();
    // Positions in the text stand for the order of the rows. Each search text has the leading bar
    // and a blank after the name, so it matches the name column and not a word in a description.
    size_t quiet_row = text.find("| quiet ");
    size_t append_row = text.find("| append_ ");
    size_t axis_row = text.find("| remove_axis_ ");
    size_t properties_row = text.find("| Properties ");
    size_t ascii_row = text.find("| ascii ");
    size_t units_row = text.find("| force_units ");
    EXPECT_LT(quiet_row, append_row);
    EXPECT_LT(append_row, axis_row);
    EXPECT_LT(axis_row, properties_row);
    EXPECT_LT(properties_row, ascii_row);
    EXPECT_LT(ascii_row, units_row);
    // The ascii row takes the place of the binary row; the two are not shown together.
    EXPECT_EQ(text.find("| binary "), std::string::npos);
}

TEST_F(ReaderOptionsReport, NoOptionsPrintsNoFrame)
{
    options_on = 0;
    std::string text = report();
    EXPECT_EQ(text.find("Print of Selected"), std::string::npos);
    EXPECT_EQ(text.find("| binary "), std::string::npos);
    // The system information is still printed, which shows that the missing frame is not just an
    // empty stream.
    EXPECT_NE(text.find("System Information"), std::string::npos);

    // options_on is still 0 here, since report() does not reset settings, so the XML form is
    // checked under the same switch.
    progress_xml_mode = 1;
    text = report();
    EXPECT_EQ(text.find("qn_options"), std::string::npos);
}

TEST_F(ReaderOptionsReport, XmlFormIsOneOptionsElement)
{
    progress_xml_mode = 1;
    std::string text = report();
    // rfind with position 0 can match nowhere but at the start, so the result is 0 when the text
    // begins with the element and npos otherwise.
    EXPECT_EQ(text.rfind("<qn_options Description=\"Print of Selected and Default Options\">\n", 0), 0u) << text;
    EXPECT_NE(text.find("</qn_options>\n"), std::string::npos);
    EXPECT_EQ(progress_section, PROGRESS_SECTION_NONE);
}

TEST_F(ReaderOptionsReport, MaskFileLines)
{
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    folder = (std::filesystem::temp_directory_path() / ("reader_mask_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    std::string path = folder + "/mask.txt";
    {
        // The inner block closes the file, and so flushes it, before apply_mask_file reads it.
        std::ofstream file(path);
        // Lines act in order: all entities go off, then solids come back on. "1-5,7" includes both
        // ends of the range and the single layer, so 1 to 5 and 7 become 0 while 6 and 8 stay 1.
        file << "OFF ALL ENT\nOFF LAY 1-5,7\nON SOL\n";
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(apply_mask_file(path.c_str()), 0);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console, "DEPRECATED OPTION : mask [" + path + "] - will use\n");
    EXPECT_EQ(entity_mask[MASK_POINT], 0);
    EXPECT_EQ(entity_mask[MASK_SOLID], 1);
    for (int layer : {1, 2, 5, 7}) EXPECT_EQ(layer_mask[layer], 0) << layer;
    for (int layer : {0, 6, 8, 1024}) EXPECT_EQ(layer_mask[layer], 1) << layer;

    std::string missing = folder + "/none.txt";
    testing::internal::CaptureStdout();
    EXPECT_EQ(apply_mask_file(missing.c_str()), -1);
    console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("    Mask file defined - cannot be opened => " + missing + "\n"), std::string::npos);
    // The first call had set this entry and layer 3 to 0. Both read 1 after the failed open, so a
    // mask file that cannot be opened leaves no part of the earlier mask behind.
    EXPECT_EQ(entity_mask[MASK_POINT], 1);
    EXPECT_EQ(layer_mask[3], 1);

    // The mask row is asked for through print_mask, and it shows the name handed to report().
    print_mask = 1;
    EXPECT_NE(report(path.c_str()).find("| mask          | " + path), std::string::npos);
    print_mask = 0;
}

}  // namespace
