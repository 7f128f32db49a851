/*
 * Checks the exact text that the progress printers send to progress_stream, stdout and stderr in
 * plain, classified and XML form. A test sets global switches and mode flags, calls printers with
 * printf-style formats, and compares written() with the expected bytes. written() returns what has
 * gathered since the last SetUp, not just the newest message, so later checks in a test repeat the
 * earlier lines. Loops that need an empty stream for each case therefore call TearDown and SetUp
 * themselves.
 */
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "progress_fixture.h"

#include <gtest/gtest.h>
#include <string>

// TEST_F takes the suite name from the fixture class, so this empty class gives the shared fixture
// a suite of its own.
class MessagePrinters : public ProgressFixture {};

// One printer call under each of the three forms.
enum Form { PLAIN, CLASSIFIED, XML };

// Assigns both flags on each call, so a form chosen for an earlier case cannot linger; PLAIN
// clears both.
static void set_form(Form form)
{
    progress_classify_mode = form == CLASSIFIED;
    progress_xml_mode = form == XML;
}

TEST_F(MessagePrinters, PrefixedLevelsInEveryForm)
{
    // One variadic pointer type lets printers of different levels share the table. Each format is
    // called with the single int 7, so a row may hold one %d or no conversion at all; printf
    // ignores a surplus argument.
    typedef int (*Printer)(const char*, ...);
    struct Case {
        Printer printer;
        const char* format;
        Form form;
        const char* expected;
    };
    // Plain form passes the text through unchanged. The other forms strip a known prefix and add
    // the printer's own tag, so "INFO : part %d" from print_write_msg becomes "WRITE: part 7".
    // Prefixes are matched as text, not as words: "WARNING FAILED on %d" loses "WARNING FAIL" and
    // keeps "ED on 7". In XML the message's final newline moves behind the closing tag.
    const Case cases[] = {
        {print_error_msg, "ERROR : solid %d failed\n", PLAIN, "ERROR : solid 7 failed\n"},
        {print_error_msg, "ERROR : solid %d failed\n", CLASSIFIED, "ERROR: solid 7 failed\n"},
        {print_error_msg, "ERROR : solid %d failed\n", XML, "<qn_error> solid 7 failed </qn_error>\n"},
        {print_error_msg, "error - solid %d failed\n", CLASSIFIED, "ERROR: solid 7 failed\n"},
        {print_error_msg, "solid %d failed\n", CLASSIFIED, "ERROR: solid 7 failed\n"},
        {print_warn_msg, "WARNING: face %d open\n", CLASSIFIED, "WARN : face 7 open\n"},
        {print_warn_msg, "WARNING FAILED on %d\n", CLASSIFIED, "WARN : ED on 7\n"},
        {print_warn_msg, "<WARNING> - face %d\n", XML, "<qn_warn> face 7 </qn_warn>\n"},
        {print_info_msg, "INFO : read %d\n", CLASSIFIED, "INFO : read 7\n"},
        {print_debug_msg, "<CHCK>gap %d\n", CLASSIFIED, "DEBUG: gap 7\n"},
        {print_debug_msg, "<CHCK>gap %d\n", XML, "<qn_debug> gap 7 </qn_debug>\n"},
        {print_read_msg, "<FEAT> - body %d\n", CLASSIFIED, "READ : body 7\n"},
        {print_read_msg, "INFO : body %d\n", XML, "<qn_read> body 7 </qn_read>\n"},
        {print_write_msg, "INFO : part %d\n", CLASSIFIED, "WRITE: part 7\n"},
        {print_write_msg, "INFO : part %d\n", XML, "<qn_write> part 7 </qn_write>\n"},
        {print_write_msg, "INFO : part %d\n", PLAIN, "INFO : part 7\n"},
        // A message that is nothing but its prefix is dropped by all but INFO.
        {print_error_msg, "ERROR : ", CLASSIFIED, ""},
        {print_warn_msg, "WARN : ", XML, ""},
        {print_info_msg, "INFO : ", CLASSIFIED, "INFO : "},
        // No prefix is found after the prefix is stripped a second time: only one goes.
        {print_error_msg, "ERROR: ERROR: %d\n", CLASSIFIED, "ERROR: ERROR: 7\n"},
    };
    for (const Case& c : cases) {
        // The framework has already run SetUp once and will run TearDown at the end, so this order
        // keeps the calls paired.
        TearDown();
        SetUp();
        set_form(c.form);
        // Debug output is off by default, so the print_debug_msg rows would write nothing without
        // this.
        debug_on = 1;
        // The result tells that the level is switched on, not that text was written: rows
        // expecting an empty string must return 1 too.
        EXPECT_EQ(c.printer(c.format, 7), 1);
        EXPECT_EQ(written(), c.expected) << c.format << " form " << c.form;
    }
}

TEST_F(MessagePrinters, XmlWinsOverClassifiedExceptForOptionHeaderAndListRows)
{
    progress_xml_mode = 1;
    progress_classify_mode = 1;
    // In XML form print_info_msg writes nothing outside a section, so without this the qn_info
    // line would be missing.
    progress_section = PROGRESS_SECTION_WRITE_LEG;
    print_error_msg("ERROR : e\n");
    print_warn_msg("WARN : w\n");
    print_info_msg("INFO : i\n");
    debug_on = 1;
    print_debug_msg("DEBUG: d\n");
    print_read_msg("r\n");
    print_write_msg("w\n");
    print_footer_msg("f\n");
    print_opts_msg("| units | %s | Units |\n", "mm");
    print_header_msg("h\n");
    print_list_msg("  Face          3\n");
    EXPECT_EQ(written(),
              "<qn_error> e </qn_error>\n"
              "<qn_warn> w </qn_warn>\n"
              "<qn_info> i </qn_info>\n"
              "<qn_debug> d </qn_debug>\n"
              "<qn_read> r </qn_read>\n"
              "<qn_write> w </qn_write>\n"
              "<qn_footer> f </qn_footer>\n"
              "OPTS : | units | mm | Units |\n"
              "HDR : h\n"
              "LIST :   Face          3\n");
}

TEST_F(MessagePrinters, InfoInXmlOnlyInsideASection)
{
    progress_xml_mode = 1;
    print_info_msg("INFO : dropped\n");
    EXPECT_EQ(written(), "");
    progress_section = PROGRESS_SECTION_OPTIONS;
    print_info_msg("\nINFO : kept\n");   // one leading newline is skipped before the prefix
    // A lone newline still yields an element: the newline is skipped, the body is empty, and the
    // two padding blanks meet.
    print_info_msg("\n");
    print_info_msg("<INFO> - ");   // nothing but a prefix: kept whole, escaped
    EXPECT_EQ(written(), "<qn_info> kept </qn_info>\n<qn_info>  </qn_info>\n<qn_info> &lt;INFO&gt; -  </qn_info>\n");
}

// The predicate callers use to skip costly INFO-only work agrees with what the INFO printer
// writes, in every state that decides it.
TEST_F(MessagePrinters, InfoWrittenPredicateMatchesThePrinter)
{
    struct state {
        int info, open, xml, section;
    };
    // The rows hold no expected result, because the printer itself is the reference. For {1, 1, 1,
    // 0} the level is on and the stream open, but XML outside a section writes nothing, so the
    // predicate must give 0.
    const state states[] = {{1, 1, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 1, 1, 0}, {1, 1, 1, 1}, {0, 1, 1, 1}};
    for (const state& s : states) {
        TearDown();
        SetUp();
        info_on = s.info;
        progress_xml_mode = s.xml;
        progress_section = s.section ? PROGRESS_SECTION_OPTIONS : PROGRESS_SECTION_NONE;
        if (!s.open) progress_stream = nullptr;
        const int predicted = info_msg_written();
        print_info_msg("INFO : Volume (input) : %-12.8g \n", 1.5);
        // The stream goes back before written() and the next TearDown, so neither runs while the
        // pointer is null.
        progress_stream = stream;
        EXPECT_EQ(predicted, written().empty() ? 0 : 1) << s.info << s.open << s.xml << s.section;
    }
}

// print_continue_msg has no level of its own: its text is written or dropped along with the
// message before it, whose state is left in last_print_enabled.
TEST_F(MessagePrinters, SwitchedOffLevelDropsItsContinuation)
{
    // The order matters: the pass with errors on comes last, and the XML check after the loop
    // builds on its switches and its two written lines.
    for (int on : {0, 1}) {
        TearDown();
        SetUp();
        errors_on = on;
        progress_classify_mode = 1;
        EXPECT_EQ(print_error_msg("ERROR : solid %d failed\n", 3), on);
        print_continue_msg("   face %d\n", 4);
        EXPECT_EQ(last_print_enabled, on);
        EXPECT_EQ(written(), on ? "ERROR: solid 3 failed\n   face 4\n" : "");
    }
    // Classified mode is still set here and XML wins. The continuation gets its own qn_blank
    // element and keeps its three leading blanks after the padding one.
    progress_xml_mode = 1;
    print_error_msg("ERROR : x\n");
    print_continue_msg("   more\n");
    EXPECT_EQ(written(), "ERROR: solid 3 failed\n   face 4\n<qn_error> x </qn_error>\n<qn_blank>    more </qn_blank>\n");
}

TEST_F(MessagePrinters, ClosedFileOrNullFormatWritesNothing)
{
    progress_stream = nullptr;
    // With no stream the message is lost, yet the result stays 1 because the level is on; only the
    // switched-off warning below returns 0.
    EXPECT_EQ(print_error_msg("ERROR : lost\n"), 1);
    EXPECT_EQ(print_opts_msg("| a | b | c |\n"), 1);
    print_continue_msg("lost too\n");
    // With the stream back, the null format alone accounts for the next call writing nothing.
    progress_stream = stream;
    EXPECT_EQ(print_warn_msg(nullptr), 1);
    warnings_on = 0;
    EXPECT_EQ(print_warn_msg("WARN : off\n"), 0);
    EXPECT_EQ(written(), "");
}

TEST_F(MessagePrinters, UnprefixedPrintersInClassifiedForm)
{
    progress_classify_mode = 1;
    const char* empty = "";
    // Of these four calls, the option and header ones leave nothing and the footer and list ones
    // just their tags. No newline follows a bare tag, so the next option row continues on the same
    // line.
    print_opts_msg(empty);
    print_header_msg(empty);
    print_footer_msg(empty);
    print_list_msg(empty);
    print_opts_msg("| from | %-7d |\n", 5);
    print_header_msg("  Translator %s\n", "velmoor");
    print_footer_msg("  * done *\n");
    EXPECT_EQ(written(), "FTR  : LIST : OPTS : | from | 5       |\nHDR :   Translator velmoor\nFTR  :   * done *\n");
}

TEST_F(MessagePrinters, HeaderElementDependsOnSection)
{
    progress_xml_mode = 1;
    progress_section = PROGRESS_SECTION_HEADER;
    print_header_msg("  Translator : %s\n", "velmoor");
    // Outside the header section the element changes to qn_info, but the text is still written,
    // unlike that of print_info_msg.
    progress_section = PROGRESS_SECTION_NONE;
    print_header_msg("  After\n");
    EXPECT_EQ(written(), "<qn_head>   Translator : velmoor </qn_head>\n<qn_info>   After </qn_info>\n");
}

TEST_F(MessagePrinters, OptionRowsAsXml)
{
    progress_xml_mode = 1;
    print_opts_msg("| units         | %-7g            | Units Factor (1.0 = mm.)         |\n", 25.4);
    EXPECT_EQ(written(), "");   // outside a section nothing is written
    progress_section = PROGRESS_SECTION_OPTIONS;
    // A row is cut at its bars: the first cell becomes Name, the second the body, the third
    // Description. A row of two cells has no Description, and a ruler line without bars becomes
    // plain qn_info.
    print_opts_msg("| units         | %-7g            | Units Factor (1.0 = mm.)         |\n", 25.4);
    // Escaping follows formatting: %-53s pads the 13 raw characters to 53, and the entities then
    // lengthen the row.
    print_opts_msg("| mask          | %-53s |\n", "a&b<c>\"d\".msk");
    print_opts_msg("+---------------+--------------------+----------------------------------+\n");
    // The bytes 1 and 233 are reported on stdout by their unsigned value, and each becomes a blank
    // in the row. Description also loses the last blank before the bar, so four blanks remain
    // after "Tom's".
    testing::internal::CaptureStdout();
    print_opts_msg("| a<b | x | Tom's \x01 \xe9 |\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Invalid character code \"1\" found\nInvalid character code \"233\" found\n");
    EXPECT_EQ(written(),
              "<qn_opt Name=\" units         \"  Description=\" Units Factor (1.0 = mm.)        \">"
              " 25.4               </qn_opt>\n"
              "<qn_opt Name=\" mask          \" > a&amp;b&lt;c&gt;&quot;d&quot;.msk"
              "                                         </qn_opt>\n"
              "<qn_info> +---------------+--------------------+----------------------------------+ </qn_info>\n"
              "<qn_opt Name=\" a&lt;b \"  Description=\" Tom&apos;s    \"> x </qn_opt>\n");
}

TEST_F(MessagePrinters, ListingRowsAsXml)
{
    // Rows as the entity listing lays them out: type from column 2, numbers from 16, 25, 37.
    progress_xml_mode = 1;
    print_list_msg("  %-13s %-8d %-8d    %-8d\n", "Face", 120, 20, 100);
    // Fields are found by column, not by counting words: the blank at column 25 gives Standalone
    // 0, and the 30 at column 37 stays Subordinate.
    print_list_msg("  %-13s %-8d %-8s    %-8d\n", "Edge", 30, "", 30);
    // A row that ends early gets 0 for the numbers it lacks.
    print_list_msg("  %-13s %-8d\n", "Point", 4);
    print_list_msg("  %-13s %-8d %-8d\n", "A<B", 12, 12);
    EXPECT_EQ(written(),
              "<qn_list Type=\"Face\" Total=\"120\" Standalone=\"20\" Subordinate=\"100\" />\n"
              "<qn_list Type=\"Edge\" Total=\"30\" Standalone=\"0\" Subordinate=\"30\" />\n"
              "<qn_list Type=\"Point\" Total=\"4\" Standalone=\"0\" Subordinate=\"0\" />\n"
              "<qn_list Type=\"A&lt;B\" Total=\"12\" Standalone=\"12\" Subordinate=\"0\" />\n");
}

TEST_F(MessagePrinters, LongXmlMessageIsWrittenWhole)
{
    // The text is 10,003 characters long, so formatting through a shorter fixed buffer would lose
    // the END mark.
    progress_xml_mode = 1;
    std::string long_text(10000, 'x');
    long_text += "END";
    print_error_msg("ERROR : %s\n", long_text.c_str());
    EXPECT_EQ(written(), "<qn_error> " + long_text + " </qn_error>\n");
}

TEST_F(MessagePrinters, StageMarkersOncePerStage)
{
    struct Case { int state; const char* expected; };
    const Case cases[] = {
        {1, "QN_Translation_Read\nQN_Translation_Write\n"},
        {11, "QN_Translation_Read\n"},
        {21, "QN_Translation_Write\n"},
        {0, ""},
    };
    for (const Case& c : cases) {
        // This assignment alone starts a new sequence; the fixture is not reset between cases, yet
        // markers must appear again.
        progress_bar_state = c.state;
        // Markers go to stderr even with both entity levels off, while the progress stream stays
        // empty.
        readents_on = 0;
        writeents_on = 0;
        testing::internal::CaptureStderr();
        print_write_msg("w\n");   // a write before any read gives no marker under progress_bar
        print_read_msg("r\n");
        print_read_msg("r\n");
        print_write_msg("w\n");
        print_write_msg("w\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.state;
    }
    EXPECT_EQ(written(), "");
}

TEST_F(MessagePrinters, ScreenPrinter)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(print_screen_msg("  %s\n", "****"), 1);
    screenprint_on = 0;
    EXPECT_EQ(print_screen_msg("hidden\n"), 0);
    // A switched-off screen message clears last_print_enabled just as print_error_msg does.
    EXPECT_EQ(last_print_enabled, 0);
    screenprint_on = 1;
    const char* empty = "";
    // A vprintf result of 0 is itself reported on stdout.
    print_screen_msg(empty);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  ****\nERROR: using vprintf, return val 0\n");
    EXPECT_EQ(written(), "");
}

TEST_F(MessagePrinters, ResetRestoresDefaults)
{
    // Each value is first moved away from its default, so a switch that the reset forgets fails
    // the checks below.
    errors_on = warnings_on = info_on = readents_on = writeents_on = 0;
    options_on = header_on = footer_on = listents_on = screenprint_on = 0;
    debug_on = 1;
    last_print_enabled = 1;
    progress_bar_state = 12;
    reset_printer_switches();
    for (int on : {errors_on, warnings_on, info_on, readents_on, writeents_on, options_on, header_on, footer_on,
                   listents_on, screenprint_on})
        EXPECT_EQ(on, 1);
    EXPECT_EQ(debug_on, 0);
    EXPECT_EQ(last_print_enabled, 0);
    EXPECT_EQ(progress_bar_state, 0);
}
