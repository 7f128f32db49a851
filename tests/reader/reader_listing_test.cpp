// The reader's entity listing: which row counts an entry, the three row forms, the LIST
// and screen differences, an empty or DESIGN-only block, and the XML form.
#include "reader/reader_listing.h"

#include "model/curve_records.h"
#include "model/dimension2_records.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/settings.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "reader/reader_state.h"
#include "model/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

// A block of hand-made entries; the records live in the fixture, so the block is never
// freed through the library.
class ReaderListing : public ProgressFixture {
protected:
    void SetUp() override
    {
        // The base class sets up the progress stream that written() reads; the two reader globals
        // are cleared as well because the listing prints notices from them.
        ProgressFixture::SetUp();
        reader_status = 0;
        read_warning_count = 0;
    }

    void TearDown() override
    {
        ProgressFixture::TearDown();
        reader_status = 0;
        read_warning_count = 0;
    }

    // Adds an entry of `type` with header state `state`; returns its gco_id.
    int add(int type, char state, void* data = nullptr, int he_id = 0)
    {
        // A deque doesn't move its elements when it grows at the end, so the header pointers kept
        // in earlier entries stay valid.
        headers.push_back(entity_header{});
        entity_header& h = headers.back();
        h.type = (int8_t)type;
        h.space_flag = 'm';
        h.flag_a = 'y';
        h.visible = 'y';
        h.state = state;
        gco_data entry = {};
        // Zero or more means live, and the entry gets its own slot number whatever was passed. A
        // negative value is kept as it is and makes a dead entry: add(GCO_POINT, 'n', nullptr,
        // -999) stores -999.
        entry.he_id = he_id >= 0 ? (int)items.size() : he_id;
        entry.header = &h;
        entry.data = data;
        items.push_back(entry);
        return (int)items.size() - 1;
    }

    // Lists the entries; returns the count to write, keeps the console text.
    int list()
    {
        // Built anew for each call, since adding entries may have moved the vector's storage. The
        // block only borrows that storage, and with count equal to capacity it is full.
        gco_block block = {items.data(), (int32_t)items.size(), (int32_t)items.size(), 0};
        testing::internal::CaptureStdout();
        int count = list_reader_entities(&block);
        console = testing::internal::GetCapturedStdout();
        return count;
    }

    std::deque<entity_header> headers;
    std::vector<gco_data> items;
    std::string console;
};

TEST_F(ReaderListing, ClosedSolidCountsItsTopologyAsSubordinate)
{
    add(GCO_DESIGN, 'n');
    add(GCO_BREP_CLOSED, 'n');
    for (int k = 0; k < 6; k++) add(GCO_FACE, 'g');
    for (int k = 0; k < 12; k++) add(GCO_EDGE, 'g');
    for (int k = 0; k < 8; k++) add(GCO_VERTEX, 'g');
    // 1 design, 1 solid, 6 faces, 12 edges and 8 vertices make 28. The design entry is part of the
    // count to write though it has no row in the table.
    EXPECT_EQ(list(), 28);
    // State 'g' puts the topology in the Subordinate column and leaves Standalone blank; the solid
    // has state 'n' and is counted as standalone.
    std::string expected_rows = "  Faces         6                    6       \n"
                                "  Edges         12                   12      \n"
                                "  Vertices      8                    8       \n"
                                "  Bsolids       1        1       \n";
    EXPECT_NE(console.find(expected_rows), std::string::npos) << console;
    EXPECT_NE(written().find(expected_rows), std::string::npos);
}

TEST_F(ReaderListing, HeadAndTailOnBothPrinters)
{
    add(GCO_POINT, 'n');
    list();
    std::string head = "  List of gco entities :-\n"
                       "  -----------------------\n"
                       "  Type         Total    Standalone  Subordinate\n"
                       "  -----------  -------  ----------  -----------\n";
    std::string body = "  Points        1        1       \n"
                       "  -----------  -------  ----------  -----------\n"
                       "  \n";
    // The whole text is compared, so a stray blank or an additional line on either printer fails
    // the test.
    EXPECT_EQ(console, " \n" + head + body);
    EXPECT_EQ(written(), " \n" + head + body);
}

TEST_F(ReaderListing, ErrorAndWarningNoticesOnTheScreenOnly)
{
    add(GCO_POINT, 'n');
    struct Case { int status; int warnings; const char* notice; };
    // In the last case both globals are set and only the error notice appears: errors take
    // precedence over warnings.
    const Case cases[] = {
        {1, 0, "  Read errors found - see progress file\n \n"},
        {0, 2, "  Read Warnings found - see progress file\n \n"},
        {1, 2, "  Read errors found - see progress file\n \n"},
    };
    for (const Case& c : cases) {
        reader_status = c.status;
        read_warning_count = c.warnings;
        list();
        // Searching backwards from position 0 can match only at the start, so the notice must
        // stand between the blank first line and the heading.
        EXPECT_EQ(console.rfind(std::string(" \n") + c.notice + "  List of gco entities :-\n", 0), 0u) << console;
    }
    // The progress file has received all three listings by now, and none of them may contain the
    // notice.
    EXPECT_EQ(written().find("see progress file"), std::string::npos);
}

TEST_F(ReaderListing, RowOfEachShape)
{
    double two[2][3] = {{0, 0, 0}, {1, 0, 0}};
    double three[3][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    // A string is listed as a line only when it has a single section of two points. A third point,
    // or a second section even of two points, makes it a string.
    string_section line_section = {2, two};
    string_section polyline_section = {3, three};
    string_section two_sections[2] = {{2, two}, {2, two}};
    string line = {GCO_STRING, 1, &line_section};
    string polyline = {GCO_STRING, 1, &polyline_section};
    string two_pieces = {GCO_STRING, 2, two_sections};
    conic arc = {};
    arc.type = GCO_CONIC;
    arc.form = 'a';
    // Same record type as the arc; the form letter alone moves it from the arcs row to the conics
    // row.
    conic ellipse = arc;
    ellipse.form = 'e';

    // A row of -1 means that the entry appears in no row, as for the design entry.
    struct Case { int type; void* data; int row; };
    std::vector<Case> cases = {
        {GCO_STRING, &line, LIST_LINES},        {GCO_STRING, &polyline, LIST_STRINGS},
        {GCO_STRING, &two_pieces, LIST_STRINGS}, {GCO_CONIC, &arc, LIST_ARCS},
        {GCO_CONIC, &ellipse, LIST_CONICS},     {GCO_CYLINDER, nullptr, LIST_CYLINDERS},
        {GCO_PLANE, nullptr, LIST_PLANES},      {GCO_DITTO, nullptr, LIST_DITTOS},
        {GCO_DESIGN, nullptr, -1},              {GCO_NONE, nullptr, -1},
    };
    for (const Case& c : cases) {
        int id = add(c.type, 'n', c.data);
        // The third argument may be null when the caller has no interest in whether the entry can
        // be subordinate.
        EXPECT_EQ(listing_row_of(items.data(), id, nullptr), c.row) << "type " << c.type;
    }
}

TEST_F(ReaderListing, DimensionSubTypesAndStandaloneOnlyKinds)
{
    struct Case { int sub_type; int row; };
    // The row depends on the exact sub-type, not on a range: 8 is a dimension, 9 a text, 10
    // belongs to GDT, and 16 is a dimension again.
    const Case cases[] = {
        {0, LIST_DIMENSIONS}, {8, LIST_DIMENSIONS}, {16, LIST_DIMENSIONS}, {24, LIST_DIMENSIONS},
        {9, LIST_TEXTS},      {23, LIST_TEXTS},     {10, LIST_GDT},        {14, LIST_ROUGHNESS},
        {11, LIST_DATUM},     {12, LIST_DATUM},     {13, LIST_SYMBOLS},    {30, LIST_SYMBOLS},
    };
    // The entries keep pointers to these records, so they must not move while more are added; a
    // vector could move them.
    std::deque<dimension2> records;
    for (const Case& c : cases) {
        records.push_back(dimension2{});
        records.back().type = GCO_DIMENSION2;
        records.back().dim_type = c.sub_type;
        int id = add(GCO_DIMENSION2, 'g', &records.back());
        // Starts at the opposite of the expected value, so the check passes only if the function
        // writes its answer.
        int may_be_subordinate = 0;
        EXPECT_EQ(listing_row_of(items.data(), id, &may_be_subordinate), c.row) << "sub-type " << c.sub_type;
        EXPECT_EQ(may_be_subordinate, 1);
    }
    int dimension = add(GCO_DIMENSION, 'g');
    int text = add(GCO_TEXT, 'g');
    // Starts at 1 for the same reason. The older dimension and text kinds count as standalone even
    // though their header state is 'g'.
    int may_be_subordinate = 1;
    EXPECT_EQ(listing_row_of(items.data(), dimension, &may_be_subordinate), LIST_DIMENSIONS);
    EXPECT_EQ(may_be_subordinate, 0);
    EXPECT_EQ(listing_row_of(items.data(), text, &may_be_subordinate), LIST_TEXTS);
    EXPECT_EQ(may_be_subordinate, 0);
}

TEST_F(ReaderListing, ListAndScreenFormsDifferForDittosAndRoughness)
{
    add(GCO_DITTO, 'n');
    dimension2 roughness = {};
    roughness.type = GCO_DIMENSION2;
    roughness.dim_type = 14;
    add(GCO_DIMENSION2, 'g', &roughness);
    list();
    // The two printers are matched separately down to blanks and spelling: the ditto row ends in
    // one more blank in the file, and the roughness label is spelt differently there.
    std::string file = written();
    EXPECT_NE(file.find("  Dittos        1        1        \n"), std::string::npos);
    EXPECT_NE(console.find("  Dittos        1        1       \n"), std::string::npos);
    EXPECT_NE(file.find("  Rougnness     1                    1       \n"), std::string::npos);
    EXPECT_NE(console.find("  Roughness     1                    1       \n"), std::string::npos);
}

TEST_F(ReaderListing, MixedTotalOnlyAndUnsplitRows)
{
    // Three points with state 'n' and one with 'g' give total 4, standalone 3 and subordinate 1.
    for (int k = 0; k < 3; k++) add(GCO_POINT, 'n');
    add(GCO_POINT, 'g');
    // The two details differ in state, yet their row shows just the total of 2.
    add(GCO_DETAIL, 'g');
    add(GCO_DETAIL, 'n');
    // A view isn't split by state: even with 'g' it is shown in the Standalone column.
    add(GCO_VIEW, 'g');
    list();
    EXPECT_NE(console.find("  Points        4        3           1       \n"), std::string::npos) << console;
    EXPECT_NE(console.find("  Details       2       \n"), std::string::npos);
    EXPECT_NE(console.find("  Views         1        1       \n"), std::string::npos);
}

TEST_F(ReaderListing, DeadEntriesAndMarkedFacetSolidsAreNotCounted)
{
    add(GCO_POINT, 'n', nullptr, -1);
    attribute marker = {};
    marker.unknown_flag = 'u';
    // It is this attribute that keeps a facet solid out of the listing. The second facet solid has
    // none, so the row shows 1 and not 2.
    marker.key = 40003;
    marker.value_type = 'i';
    attributes marked = {1, &marker};
    int fsol = add(GCO_FSOL, 'n');
    // The entry points at locals of this test, which is fine because the block is listed before
    // they go out of scope and is never freed through the library.
    items[fsol].attributes = &marked;
    add(GCO_FSOL, 'n');
    list();
    EXPECT_NE(console.find("  Fsolids       1        1       \n"), std::string::npos) << console;
    EXPECT_EQ(console.find("Points"), std::string::npos);
}

TEST_F(ReaderListing, DesignOnlyBlockIsListedEmptyButKeepsItsEntry)
{
    add(GCO_DESIGN, 'n');
    // The table is empty but one entry remains to be written, so a caller can't take "No entities
    // found" to mean a count of 0.
    EXPECT_EQ(list(), 1);
    EXPECT_NE(console.find("  No entities found\n"), std::string::npos);
    // The file wording has a line break in front and no indent, unlike the screen line.
    EXPECT_NE(written().find("\nNo entities found\n"), std::string::npos);
}

TEST_F(ReaderListing, BlockWithoutLiveEntriesListsNothingToWrite)
{
    add(GCO_POINT, 'n', nullptr, -999);
    // The only entry is dead, so here the count really is 0, in contrast to the block with just a
    // design entry.
    EXPECT_EQ(list(), 0);
    EXPECT_NE(console.find("  No entities found\n"), std::string::npos);
}

TEST_F(ReaderListing, XmlFormWithListOutputOffKeepsTheScreenTable)
{
    progress_xml_mode = 1;
    add(GCO_POINT, 'n');
    // Switching list output off silences the progress file only; the screen still gets its table.
    listents_on = 0;
    list();
    EXPECT_EQ(written(), "");
    EXPECT_NE(console.find("  Points        1        1       \n"), std::string::npos);

    listents_on = 1;
    // A new stream makes written() return just the second listing. progress_stream has to follow,
    // or it would still point at the closed one.
    std::fclose(stream);
    stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    progress_stream = stream;
    list();
    std::string file = written();
    EXPECT_EQ(file.rfind("<qn_entities Description=\"List of gco entities\">\n", 0), 0u) << file;
    EXPECT_NE(file.find("</qn_entities>\n"), std::string::npos);
    EXPECT_NE(file.find("qn_list"), std::string::npos);
}

TEST_F(ReaderListing, VisibilityStateViewIsAddedToAFullBlockAndCounted)
{
    // A block owned by the library, full, so the capture view makes it grow.
    gco_block block = {nullptr, 0, 0, 0};
    // Allocated on the heap and not taken from the fixture's vector, because the listing makes the
    // block grow and free_gco_block releases it at the end.
    block.items = static_cast<gco_data*>(std::calloc(1, sizeof(gco_data)));
    ASSERT_NE(block.items, nullptr);
    block.capacity = 1;
    block.count = 1;
    block.items[0].header = create_entity_header(600, GCO_POINT, 0, 'm', 'y', 'y', 'n');
    ASSERT_NE(block.items[0].header, nullptr);
    // With this option the listing isn't read-only: it adds a view entry to the block before it
    // counts.
    create_visibility_state_view = 1;
    testing::internal::CaptureStdout();
    int count = list_reader_entities(&block);
    std::string screen = testing::internal::GetCapturedStdout();
    create_visibility_state_view = 0;
    // The point and the added view; the returned count and the block's own count must agree after
    // the block has grown.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(block.count, 2);
    EXPECT_NE(screen.find("  3D Views      1        1       \n"), std::string::npos) << screen;
    free_gco_block(&block);
}

}  // namespace
