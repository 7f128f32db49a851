/*
 * Compares, character for character, what print_solid_processing_summary writes to the progress
 * stream as plain text, as classified text and as XML. A test fills the global solid results
 * through append_b_solid_record and the open solid counters, prints, and then reads the whole
 * temporary file with written(). The fixture clears the results and the print modes before each
 * test, because the summary depends on nothing but this global state.
 */
#include "driver/solid_summary.h"
#include "jtout/geometry/solid_results.h"
#include "model/message_printers.h"
#include "model/progress_file.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <string>

class SolidSummary : public testing::Test {
protected:
    void SetUp() override
    {
        reset_printer_switches();
        progress_xml_mode = 0;
        progress_classify_mode = 0;
        progress_section = PROGRESS_SECTION_WRITE_LEG;
        stream = std::tmpfile();
        progress_stream = stream;
        // Tests set only the counters they need and rely on the rest being zero:
        // TextWithOpenSolidsOnly expects 0 failed faces without setting them.
        clear_solid_results();
    }
    void TearDown() override
    {
        // Cleared before fclose, so that the global does not point at a closed file.
        progress_stream = nullptr;
        std::fclose(stream);
        progress_xml_mode = 0;
        progress_section = PROGRESS_SECTION_NONE;
        clear_solid_results();
    }
    std::string written()
    {
        // The flush brings the file up to date, and ftell then gives its length because the
        // position is still at the end of the output. Call this after the last print of a test.
        std::fflush(stream);
        std::string text(static_cast<size_t>(std::ftell(stream)), '\0');
        std::rewind(stream);
        // Cuts the string to what was really read, so a short read shows up as a difference and
        // not as trailing null characters.
        text.resize(std::fread(&text[0], 1, text.size(), stream));
        return text;
    }
    // Three solids: the second and third failed.
    void add_solids()
    {
        // The second argument is the number that the summary prints as the solid's GCO id, here 4,
        // 17 and 23; the first does not appear in the expected output.
        b_solid_record* ok = append_b_solid_record(100, 4);
        ok->success = 1;
        ok->faces_written = 6;
        // The success flag stays unset here, and that is what makes the summary count the solid as
        // failed.
        b_solid_record* failed = append_b_solid_record(101, 17);
        failed->faces_written = 10;
        failed->faces_failed = 2;
        // faces_written is not set for this solid, so its row shows 0 successful faces.
        failed = append_b_solid_record(102, 23);
        failed->faces_failed = 9;
    }
    FILE* stream = nullptr;
};

TEST_F(SolidSummary, NothingWithoutSolids)
{
    print_solid_processing_summary();
    // The second print repeats the check in XML mode, where not even empty elements may appear.
    progress_xml_mode = 1;
    print_solid_processing_summary();
    EXPECT_EQ(written(), "");
}

TEST_F(SolidSummary, TextListsOnlyFailedSolids)
{
    // The totals read 3 solids, 1 successful and 2 failed. Solid 4 succeeded and so has no row of
    // its own, though its 6 faces were recorded. The open solids follow in a table of their own.
    add_solids();
    open_solids_processed = 2;
    open_solid_faces_written = 5;
    open_solid_faces_failed = 1;
    print_solid_processing_summary();
    EXPECT_EQ(written(),
              "\n"
              "|------------------------------------------------|\n"
              "|     Solid Processing Summary                   |\n"
              "|------------------------------------------------|\n"
              "| B solids    | Successful       | Failed        |\n"
              "|------------------------------------------------|\n"
              "|      3      |      1           |      2        |\n"
              "|------------------------------------------------|\n"
              "| Bsol gco id | Successful Faces | Failed Faces  |\n"
              "|------------------------------------------------|\n"
              "|     17      |     10           |      2        |\n"
              "|     23      |      0           |      9        |\n"
              "|------------------------------------------------|\n"
              "| Open Solids | Successful Faces | Failed Faces  |\n"
              "|------------------------------------------------|\n"
              "|      2      |      5           |      1        |\n"
              "--------------------------------------------------\n");
}

TEST_F(SolidSummary, TextWithOpenSolidsOnly)
{
    open_solids_processed = 1;
    open_solid_faces_written = 3;
    // Classified output puts "INFO : " before every line, the blank first one included. As there
    // are no B solids, their two tables are left out altogether and not shown with zeros.
    progress_classify_mode = 1;
    print_solid_processing_summary();
    EXPECT_EQ(written(),
              "INFO : \n"
              "INFO : |------------------------------------------------|\n"
              "INFO : |     Solid Processing Summary                   |\n"
              "INFO : |------------------------------------------------|\n"
              "INFO : | Open Solids | Successful Faces | Failed Faces  |\n"
              "INFO : |------------------------------------------------|\n"
              "INFO : |      1      |      3           |      0        |\n"
              "INFO : --------------------------------------------------\n");
}

TEST_F(SolidSummary, XmlListsOnlyFailedSolids)
{
    progress_xml_mode = 1;
    // Each failed solid gives three B_Solid_Failure elements, told apart only by their
    // Description, and all of them share one Solid_Processing_Failure element. The open solids
    // come after the summary element has closed, in an element of their own.
    add_solids();
    open_solids_processed = 2;
    open_solid_faces_written = 5;
    open_solid_faces_failed = 1;
    print_solid_processing_summary();
    EXPECT_EQ(written(),
              "<Solid_Processing_Summary>\n"
              "<B_Solid Description=\"Number of B Solids processed\"> 3 </B_Solid>\n"
              "<B_Solid Description=\"Number of B Solids successful\"> 1 </B_Solid>\n"
              "<B_Solid Description=\"Number of B Solids failed\"> 2 </B_Solid>\n"
              "<Solid_Processing_Failure>\n"
              "  <B_Solid_Failure Description=\"B Solid GCO ID\"> 17 </B_Solid_Failure>\n"
              "  <B_Solid_Failure Description=\"Successful Faces\"> 10 </B_Solid_Failure>\n"
              "  <B_Solid_Failure Description=\"Failed Faces\"> 2 </B_Solid_Failure>\n"
              "  <B_Solid_Failure Description=\"B Solid GCO ID\"> 23 </B_Solid_Failure>\n"
              "  <B_Solid_Failure Description=\"Successful Faces\"> 0 </B_Solid_Failure>\n"
              "  <B_Solid_Failure Description=\"Failed Faces\"> 9 </B_Solid_Failure>\n"
              "</Solid_Processing_Failure>\n"
              "</Solid_Processing_Summary>\n"
              "<Open_Solid_Process_Status>\n"
              "<Open_Solid Description=\"Number of Open Solids processed\"> 2 </Open_Solid>\n"
              "<Open_Solid Description=\"Number of Successful Faces\"> 5 </Open_Solid>\n"
              "<Open_Solid Description=\"Number of Failed Faces\"> 1 </Open_Solid>\n"
              "</Open_Solid_Process_Status>\n");
}

TEST_F(SolidSummary, XmlAllSuccessfulHasNoFailureElement)
{
    progress_xml_mode = 1;
    // With no failed solid the count of 0 is still written, but the failure element is missing,
    // and without open solids so is their status element.
    append_b_solid_record(1, 2)->success = 1;
    print_solid_processing_summary();
    progress_stream = nullptr;   // closed: nothing is written
    // The expected text holds one summary, so anything written by this second call would make the
    // comparison fail.
    print_solid_processing_summary();
    progress_stream = stream;
    EXPECT_EQ(written(),
              "<Solid_Processing_Summary>\n"
              "<B_Solid Description=\"Number of B Solids processed\"> 1 </B_Solid>\n"
              "<B_Solid Description=\"Number of B Solids successful\"> 1 </B_Solid>\n"
              "<B_Solid Description=\"Number of B Solids failed\"> 0 </B_Solid>\n"
              "</Solid_Processing_Summary>\n");
}
