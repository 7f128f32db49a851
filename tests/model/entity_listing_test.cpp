// The listing's breakdowns and BOM lines on small blocks made in the test: B-rep sums per
// solid and over solids, primitive kinds, CSG operation groups, dittos per detail, the
// listing level from LIST_ENTITIES and the BOM_PROPERTY attributes of the occurrence walk.
#include "model/entity_listing.h"

#include "model/assembly_records.h"
#include "model/brep_fixture.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/listing_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The frame line around each breakdown; the expected texts are compared in full, so its width and
// indent matter.
const std::string RULE = "      +----------------------------------+\n";

// The triangular sheet solid of brep_fixture.h in a block of its own.
class BrepListing : public ProgressFixture {
protected:
    // The base class goes first, and the block is built by value in storage. The ids keep the
    // positions of the solid and its curves, so tests can reach them without knowing the build
    // order.
    void SetUp() override
    {
        ProgressFixture::SetUp();
        ids = build_brep_fixture(&storage, 0);
        block = &storage;
    }
    void TearDown() override
    {
        // The block owns the records built into it, so it is released here and not by the tests,
        // even when a test has replaced a curve.
        free_gco_block(&storage);
        ProgressFixture::TearDown();
    }
    gco_block storage{nullptr, 0, 0, 0};
    gco_block* block = nullptr;
    brep_fixture_ids ids = {};
};

}  // namespace

TEST_F(BrepListing, OpenSolidBreakdownCountsItsFacesEdgesCurvesAndVerticesOnce)
{
    // The face's outer loop uses its three edges once each (the vertex loop adds no edge);
    // the edge curves are single-section strings, so each adds one line.
    const listed_entity list[1] = {{GCO_BREP_OPEN, ids.solid}};
    // Level 2 heads the breakdown with the number of the solid, while level 1 gives one unnumbered
    // sum. With a single solid the counts are the same in both, and just the heading differs.
    const std::string per_solid = RULE + "    Open solid (1)   \n" + sub_row("Faces", 1) + sub_row("Planes", 1) +
                                  sub_row("Edges", 3) + sub_row("Lines", 3) + sub_row("Vertices", 3) + RULE + "\n";
    struct Case { int level; std::string expected; };
    const Case cases[] = {
        {2, per_solid},
        {1, RULE + "    Open solid   \n" + sub_row("Faces", 1) + sub_row("Planes", 1) + sub_row("Edges", 3) +
                sub_row("Lines", 3) + sub_row("Vertices", 3) + RULE + "\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        // The progress text keeps growing over the cases, so its length is noted first and only
        // the part added by this call is compared. The same text must reach both stdout and the
        // progress stream.
        long before = (long)written().size();
        list_brep_entities(block->items, block->count, list, 1, GCO_BREP_OPEN, c.level);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.level;
        EXPECT_EQ(written().substr(before), c.expected) << c.level;
    }
}

TEST_F(BrepListing, SumsOverSeveralSolidsAndTwoSectionStringEdges)
{
    // A second section on one edge curve adds two lines for that edge.
    string* curve = static_cast<string*>(block->items[ids.curve0].data);
    const double more[6] = {1, 0, 0, 2, 0, 0};
    // The function takes the address of the pointer and may hand back another record, so the
    // pointer is stored in the block again on the next line; otherwise the block could keep a
    // stale one.
    modify_string(&curve, 1, 2, more);
    block->items[ids.curve0].data = curve;
    // Listing the same solid twice is enough to test the sums. Each pass gives 3 edges but 2 + 1 +
    // 1 = 4 lines, so the totals are 6 edges and 8 lines.
    const listed_entity list[2] = {{GCO_BREP_OPEN, ids.solid}, {GCO_BREP_OPEN, ids.solid}};
    testing::internal::CaptureStdout();
    list_brep_entities(block->items, block->count, list, 2, GCO_BREP_OPEN, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              RULE + "    Open solids  \n" + sub_row("Faces", 2) + sub_row("Planes", 2) + sub_row("Edges", 6) +
                  sub_row("Lines", 8) + sub_row("Vertices", 6) + RULE + "\n");
}

class Breakdowns : public ListingFixture {};

TEST_F(Breakdowns, PrimitivesAreCountedByKindWithUnknownKindsLast)
{
    // The second field is the kind that is counted: 1 is printed as Sphere and 8 as Prism, while
    // 20 has no name and falls into the unknown row.
    psol spheres[2] = {{29, 1, {nullptr}}, {29, 1, {nullptr}}};
    psol odd = {29, 20, {nullptr}};
    psol prism = {29, 8, {nullptr}};
    std::vector<listed_entity> list;
    // The unknown kind stands between known ones and the spheres are apart, so the result shows
    // that rows are grouped by kind and not printed in list order.
    for (psol* p : {&spheres[0], &odd, &prism, &spheres[1]}) list.push_back({GCO_PSOL, add(GCO_PSOL, 'n', p)});
    testing::internal::CaptureStdout();
    list_primitive_solids(items.data(), list.data(), (int)list.size(), GCO_PSOL, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              RULE + "        2       Primitives  -  Type 'Sphere'\n" +
                  "        1       Primitives  -  Type 'Prism'\n" +
                  "        1       Primitives  -  Type '<unknown primitive type>'\n" + RULE + "\n");
}

TEST_F(Breakdowns, CsgSolidsInTotalBelowLevelTwoAndByOperationCountAbove)
{
    csol two_a = {}, three = {}, two_b = {};
    two_a.noperations = 2;
    three.noperations = 3;
    two_b.noperations = 2;
    std::vector<listed_entity> list;
    // The list runs from the last entity of the block to the first.
    int a = add(GCO_CSOL, 'n', &two_a), b = add(GCO_CSOL, 'n', &three), c = add(GCO_CSOL, 'n', &two_b);
    list = {{GCO_CSOL, c}, {GCO_CSOL, b}, {GCO_CSOL, a}};
    testing::internal::CaptureStdout();
    // Level 1 gives one row over all three solids: 2 + 3 + 2 = 7 operations.
    list_csg_solids(items.data(), list.data(), 3, GCO_CSOL, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "        3       CSGsols  -  7   operations in total\n" + RULE + "\n");
    // Groups follow the block position of their last csol: three (1) before two (2).
    testing::internal::CaptureStdout();
    list_csg_solids(items.data(), list.data(), 3, GCO_CSOL, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              RULE + "        1       CSGsols  -  3   operations each\n" + "        2       CSGsols  -  2   operations each\n" +
                  RULE + "\n");
}

TEST_F(Breakdowns, DittosGroupedByDetailWithSubordinateCountsAndUnnamedDetails)
{
    int32_t members[1] = {0};
    // Both details have one member, entry 0, which is the wheel detail itself; the dump checked at
    // the end reports this count and id.
    detail wheel = {GCO_DETAIL, 1, members}, unnamed = {GCO_DETAIL, 1, members};
    int wheel_id = add(GCO_DETAIL, 'n', &wheel);
    int unnamed_id = add(GCO_DETAIL, 'n', &unnamed);
    // Only the wheel gets a name. The other detail has none, so looking it up prints an error
    // between the rows and the row falls back to 'BLANK'.
    add_tag_attribute(items.data(), wheel_id, "wheel");
    ditto top = {}, below = {}, other = {};
    top.detail_id = wheel_id;
    below.detail_id = wheel_id;
    other.detail_id = unnamed_id;
    // State 'g' marks the second ditto as subordinate. Both wheel dittos are in the total of 2,
    // and that one is counted again in the sub column.
    int d1 = add(GCO_DITTO, 'n', &top), d2 = add(GCO_DITTO, 'g', &below), d3 = add(GCO_DITTO, 'n', &other);
    const listed_entity list[3] = {{GCO_DITTO, d3}, {GCO_DITTO, d2}, {GCO_DITTO, d1}};
    testing::internal::CaptureStdout();
    list_dittos_by_detail(items.data(), list, 3, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              RULE + "        2       (1   sub) Dittos  -  Detail 'wheel'\n" +
                  "Error getting gco detail name for gco id 1\n" +
                  "        1                 Dittos  -  Detail 'BLANK'\n" + RULE);

    // Without subordinate dittos the short form; above level 1 the detail dump follows.
    headers[d2].state = 'n';
    const listed_entity two[2] = {{GCO_DITTO, d2}, {GCO_DITTO, d1}};
    testing::internal::CaptureStdout();
    long before = (long)written().size();
    list_dittos_by_detail(items.data(), two, 2, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              RULE + "        2       Dittos  -  Detail 'wheel'\n" + "\n          Detail 'wheel' -\n" + RULE);
    // The structure dump goes to the progress stream alone: the stdout text compared above has
    // just its heading.
    std::string progress = written().substr(before);
    EXPECT_NE(progress.find("----------- GCO DETAIL OBJECT STRUCTURE -----------\nInfo: num_ents 1\n\nInfo: 0 \n"),
              std::string::npos)
        << progress;
}

TEST(ListingLevel, ReadFromTheEnvironment)
{
    struct Case { const char* value; int level; };
    // Unset gives 0 but set and empty gives 2, so the two must not be treated alike. Text that is
    // not purely digits, such as "3a" or "-1", gives 0 and not a partly read number.
    const Case cases[] = {{nullptr, 0}, {"", 2}, {"1", 1}, {"3", 3}, {"3a", 0}, {"-1", 0}};
    for (const Case& c : cases) {
        if (c.value) setenv("LIST_ENTITIES", c.value, 1);
        else unsetenv("LIST_ENTITIES");
        EXPECT_EQ(get_listing_level(), c.level) << (c.value ? c.value : "unset");
    }
    // The environment belongs to the whole process, so the variable is removed for the tests that
    // follow.
    unsetenv("LIST_ENTITIES");
}

class BomListing : public ListingFixture {};

TEST_F(BomListing, OccurrencesCountedPerDetailAsAttributesOfTheFirstEntry)
{
    // design; part "wheel"; assembly "axle" placing the wheel twice; one top-level axle ditto.
    design top_design = {};
    char design_name[] = "car";
    top_design.name = design_name;
    // The order of the add calls fixes the ids used in the expected text: design 0, wheel 1, its
    // dittos 2 and 3, axle 4, top-level ditto 5.
    int design_id = add(GCO_DESIGN, 'n', &top_design);
    int32_t no_members[1] = {0};
    detail wheel = {GCO_DETAIL, 0, no_members};
    int wheel_id = add(GCO_DETAIL, 'n', &wheel);
    ditto left = {}, right = {}, axle_instance = {};
    left.detail_id = right.detail_id = wheel_id;
    // The wheel dittos are members of the axle and so have state 'g'; only the axle's own ditto is
    // added as top level with 'n'.
    int left_id = add(GCO_DITTO, 'g', &left), right_id = add(GCO_DITTO, 'g', &right);
    int32_t axle_members[2] = {left_id, right_id};
    detail axle = {GCO_DETAIL, 2, axle_members};
    int axle_id = add(GCO_DETAIL, 'n', &axle);
    axle_instance.detail_id = axle_id;
    int top_id = add(GCO_DITTO, 'n', &axle_instance);
    add_tag_attribute(items.data(), wheel_id, "wheel");
    add_tag_attribute(items.data(), axle_id, "axle");
    debug_on = 1;
    // The block refers to the fixture's own entries, which is why the attributes added through it
    // can be read back from items below.
    gco_block b = block();
    // Counts the dittos beneath the given one and leaves that one out: the two wheels under the
    // axle.
    EXPECT_EQ(count_nested_dittos(&b, top_id), 2);
    EXPECT_EQ(detail_has_dittos(&b, axle_id), 1);
    EXPECT_EQ(detail_has_dittos(&b, wheel_id), 0);
    EXPECT_EQ(list_occurrences_and_bom(&b), 0);

    std::vector<std::string> lines;
    // The test on attributes keeps a missing list from being dereferenced; lines then stays empty
    // and the comparison below fails in the normal way.
    for (int k = 0; items[design_id].attributes && k < items[design_id].attributes->count; k++) {
        const attribute& a = items[design_id].attributes->items[k];
        EXPECT_EQ(a.key, 20200114);
        EXPECT_STREQ(a.name, "BOM_PROPERTY");
        lines.push_back(a.values[0].t);
    }
    // A detail without dittos is listed as a Part and one with dittos as an Assy. The wheel is
    // placed twice within one axle, hence quantities 2 and 1, and the design name closes the list.
    const std::vector<std::string> expected = {"BOM: Part: wheel: Quantity 2", "BOM: Assy: axle: Quantity 1",
                                               "BOM: Input: car: Quantity 1"};
    EXPECT_EQ(lines, expected);
    std::string progress = written();
    // The total takes in nested occurrences: one axle and two wheels make 3.
    EXPECT_NE(progress.find("DITTO : Top Level Total : 3\n"), std::string::npos) << progress;
    // Each item gives the detail name, the detail id in brackets, the ditto id and its HEID, which
    // is 100 above the ditto id here. For the axle that is 4, 5 and 105.
    EXPECT_NE(progress.find("OCCURRENCE Ditto List :: axle(4) 5 HEID 105 : wheel(1) 2 HEID 102 \n"), std::string::npos)
        << progress;
}
