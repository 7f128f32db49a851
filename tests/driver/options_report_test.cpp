// The options report against golden texts, in text and XML form, and the mask table.
#include "model/options_report.h"
#include "driver_test_support.h"

#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Settings and the progress stream are globals, so the reset before and after each test keeps one
// test's values out of the next. Tests assign settings first and then call report(), which sends
// the output through a file in the scratch folder and hands it back as text.
class OptionsReport : public testing::Test {
protected:
    void SetUp() override { reset_all_settings(); }
    void TearDown() override
    {
        reset_all_settings();
        progress_stream = nullptr;
    }

    // The report as it lands in the progress file, the system line made neutral.
    std::string report(const char* mask_file_name = nullptr)
    {
        std::string path = folder.path + "/progress.log";
        // print_options_report takes no stream argument and writes to the global progress_stream,
        // so that has to be open before the call. Mode "w" empties the file, which lets one test
        // call report() several times without seeing earlier rows.
        progress_stream = std::fopen(path.c_str(), "w");
        EXPECT_NE(progress_stream, nullptr);
        print_options_report(mask_file_name);
        // Closing flushes the buffered rows; read_file below would otherwise miss some of them.
        std::fclose(progress_stream);
        progress_stream = nullptr;
        std::istringstream in(read_file(path));
        std::string line, out;
        while (std::getline(in, line)) {
            // This line depends on the machine and would break the golden comparison. The
            // replacement starts with '<', which the width check in DefaultSettingsInTextForm uses
            // to skip it.
            if (line.find("System Information") != std::string::npos) line = "<system information>";
            out += line + "\n";
        }
        return out;
    }

    // Compares with tests/driver/data/<name>; QN_UPDATE_GOLDEN=1 rewrites the file.
    void expect_golden(const std::string& text, const std::string& name)
    {
        std::string path = std::string(QN_SOURCE_DIR) + "/tests/driver/data/" + name;
        // Any value of the variable counts, even 0. The temporary stream closes at the end of this
        // statement, so the comparison below already reads the new file and passes. Binary mode
        // keeps line ends as they are.
        if (std::getenv("QN_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
        EXPECT_EQ(text, read_file(path)) << name;
    }

    Scratch_Folder folder;
};

TEST_F(OptionsReport, DefaultSettingsInTextForm)
{
    std::string text = report();
    expect_golden(text, "options_report_default.txt");
    // Every row is one box line of the fixed width or a widened one.
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '<') {
            // A box line is 1+15+1+20+1+34+1 = 73 characters, as getline has removed the newline.
            EXPECT_GE(line.size(), 73u) << line;
        }
}

TEST_F(OptionsReport, ChosenSettingsInTextForm)
{
    units_factor = 25.4;
    mprops = MPROPS_ON;
    confirm = 3;
    max_nerr = 7;
    search_path = strdup("/parts:/more/parts");
    analyse = 1;
    analyse_tol = 0.01;
    entity_colour[0] = 255;
    entity_colour[1] = 0;
    entity_colour[2] = 16;
    fix_degen = 0;
    fix_pdegen = 1;
    pstolmodel = 1;
    pstolmin = 1e-5;
    brep_mode = 0;
    jt_version = 95;
    pmi_attr_split = 1;
    pmi_attr_width = 80;
    pmi_glyphs = 2;
    extended_pmi = 0;
    semantic_pmi = 1;
    check_tol = 1;
    pssew = 0;
    sew_increm = 4;
    write_plmxml = 1;
    fixup = 1;
    create_quads = 1;
    print_mask = 1;
    entity_mask[MASK_CURVE] = MASK_BIT_KIND | MASK_BIT_NURBS;
    expect_golden(report("masks.txt"), "options_report_chosen.txt");
}

TEST_F(OptionsReport, XmlFormWritesTheOptionsSection)
{
    progress_xml_mode = 1;
    mprops = MPROPS_ON;
    std::string text = report();
    expect_golden(text, "options_report_default.xml");
    // rfind with position 0 is a starts-with test: the opening element must come first, with no
    // blank line before it.
    EXPECT_EQ(text.rfind("<qn_options Description=\"Print of Selected and Default Options\">\n", 0), 0u);
    // The report must close the section it opened.
    EXPECT_EQ(progress_section, PROGRESS_SECTION_NONE);
}

TEST_F(OptionsReport, NooptionsSuppressesEveryRow)
{
    options_on = 0;
    // With options off, the text form still writes an empty line and the system line, while the
    // XML form writes nothing at all.
    EXPECT_EQ(report(), "\n<system information>\n");
    progress_xml_mode = 1;
    EXPECT_EQ(report(), "");
}

TEST_F(OptionsReport, LayerTableHas41Rows)
{
    print_mask = 2;
    layer_mask[3] = 1;
    std::string text = report("m.txt");
    int layer_rows = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("| Layer ", 0) == 0) layer_rows++;
    EXPECT_EQ(layer_rows, 41);
    // A row holds 25 digits with a dot between groups of five, so layer 3 is the fourth digit. The
    // second number of the label is exclusive: the row ends at layer 24, and 41 rows in steps of
    // 25 reach the last label, 1000-1025.
    EXPECT_NE(text.find("| Layer   0- 25 | 0 0 0 1 0.0 0 0 0 0.0 0 0 0 0.0 0 0 0 0.0 0 0 0 0     |\n"), std::string::npos);
    EXPECT_NE(text.find("| Layer 1000-1025 |"), std::string::npos);
}

// Rows written by hand from the report's box layout (not by the writer): the head, fixed-text
// rows with a filled value cell, the long-value row, and the capture-zoom row whose 15-character
// name narrows the value cell so that the line keeps its 74 characters.
TEST_F(OptionsReport, RowsHoldTheBoxLayoutByteForByte)
{
    from_gco_id = 12;
    units_factor = 25.4;
    search_path = strdup("/parts");
    const std::string text = report();
    // An entry with several lines also checks that those rows follow each other directly; the
    // entries themselves may stand anywhere. In the search_path row the value takes over the
    // description cell, 20+1+34 = 55 characters.
    const char* expected[] = {
        "+-----------------------------------------------------------------------+\n"
        "|     Print of Selected and Default Options                             |\n"
        "+-----------------------------------------------------------------------+\n"
        "| Option        | Value              | Description                      |\n"
        "+---------------+--------------------+----------------------------------+\n",
        "| from          | 12                 | GCO id to start output from      |\n",
        "| units         | 25.4               | Units Factor (1.0 = mm.)         |\n",
        "| search_path   | /parts                                                |\n",
        "| ModelViews    | ON                 | Hidden geometry in model views   |\n"
        "| dsbl_cptre_zoom| ON                | Capture zoom disabled            |\n",
    };
    for (const char* rows : expected) EXPECT_NE(text.find(rows), std::string::npos) << rows;
}

TEST_F(OptionsReport, CaptureZoomRowOnlyWhileZoomIsDisabled)
{
    EXPECT_NE(report().find("| dsbl_cptre_zoom| ON "), std::string::npos);
    // The row's sense is inverted: it shows ON while capture_zoom is 0, the state after the reset.
    capture_zoom = 1;
    EXPECT_EQ(report().find("dsbl_cptre_zoom"), std::string::npos);
}

}  // namespace
