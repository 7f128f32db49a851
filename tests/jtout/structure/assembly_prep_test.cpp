// Assembly preparation: export-part marking, open-solid grouping, hidden child groups,
// reference-set visibility and dummy sub-groups, open solids made closed, view extents.
#include "jt_structure_fixture.h"

#include "jtout/structure/assembly_prep.h"
#include "jtout/structure/jt_export_state.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <array>
#include <fstream>

namespace {

// Builds small blocks in memory with BlockBuilder, runs a preparation pass over them and reads the
// result back from entry headers, member lists and attributes. Entries are addressed by their
// index, so ids taken before a pass still hold after it has appended entries. The passes are
// steered by global settings such as export_part, view_calcs and collapse_hierarchy, which a test
// sets before the call that reads them. In a header, state 'n' marks a standalone entry and 'g' a
// subordinate one, while visible holds 'y' or 'n'.
class AssemblyPrep : public JtStructureTest {};

// Goes through items() on every call, so no header pointer is kept across a pass that may grow the
// block.
char state_of(BlockBuilder& b, int id) { return b.items()[id].header->state; }
char visible_of(BlockBuilder& b, int id) { return b.items()[id].header->visible; }
// The cast is unchecked: id must name a B-rep entry.
const brep* solid_of(BlockBuilder& b, int id) { return static_cast<const brep*>(b.items()[id].data); }
// Groups are read through the detail record as well, so this serves both kinds of entry. The ids
// are copied out, which lets a test compare the whole list, order included, with one expected
// vector.
std::vector<int> members_of(BlockBuilder& b, int id)
{
    const detail* d = static_cast<const detail*>(b.items()[id].data);
    return std::vector<int>(d->items, d->items + d->num_ents);
}

// Follows the states through two runs on one block: first with a name that matches a detail, then
// with one that matches none.
TEST_F(AssemblyPrep, ExportPartMakesOnlyTheNamedPartsContentStandalone)
{
    set_text_setting(&export_part, "nut");
    BlockBuilder b;
    b.design("asm");
    int loose = b.point(0, 0, 0, 'n');
    int solid = b.open_solid('g');
    // A dimension member of a member group (only its header type is read).
    int dim = b.point(1, 1, 1, 'g');
    // Only the header changes; the data is still a point record, so the type has to be put back
    // before the block is released.
    b.items()[dim].header->type = GCO_DIMENSION;
    int grouped_solid = b.open_solid('g');
    int group = b.group("g1", {dim, grouped_solid});
    int nut = b.detail("nut", {solid, group});
    int ditto = b.ditto_at(nut, 0, 0, 0, 'n');
    EXPECT_EQ(1, mark_export_part(b.block()));
    EXPECT_EQ('g', state_of(b, loose));
    EXPECT_EQ('g', state_of(b, ditto));
    EXPECT_EQ('n', state_of(b, solid));
    EXPECT_EQ('n', state_of(b, dim));
    EXPECT_EQ('n', state_of(b, grouped_solid));
    // The group inside the part is passed through rather than exported: its members become
    // standalone while the group itself stays subordinate.
    EXPECT_EQ('g', state_of(b, group));

    // No detail is called "washer", so the result is 0 and the entries that the first run set to
    // 'n' must be back at 'g'.
    set_text_setting(&export_part, "washer");
    EXPECT_EQ(0, mark_export_part(b.block()));
    for (int k = 0; k < b.block()->count; ++k) EXPECT_EQ('g', state_of(b, k)) << k;
    b.items()[dim].header->type = GCO_POINT;  // the record is a point's: freed as one
}

// Two standalone solids of one face each are merged into the first. Both settings of group_and_sew
// give the same merged solid and differ only in the attribute left on it.
TEST_F(AssemblyPrep, StandaloneSingleFaceOpenSolidsBecomeOne)
{
    const struct {
        int sew;
        int grouped_attribute;
    } cases[] = {{0, 1}, {1, 0}};
    for (const auto& c : cases) {
        SetUp();
        group_and_sew = c.sew;
        BlockBuilder b;
        int a = b.open_solid('n');
        // Face ids are noted before the call, because grouping empties the second solid's face
        // list.
        int a_face = solid_of(b, a)->faceid[0];
        int other = b.open_solid('n');
        int other_face = solid_of(b, other)->faceid[0];
        group_standalone_open_solids(b.block());
        ASSERT_EQ(2, solid_of(b, a)->nfaces[0]);
        EXPECT_EQ(a_face, solid_of(b, a)->faceid[0]);
        EXPECT_EQ(other_face, solid_of(b, a)->faceid[1]);
        // The absorbed solid is deleted (he_id -1) and must no longer refer to its face, which now
        // belongs to the first solid.
        EXPECT_EQ(-1, b.items()[other].he_id);
        EXPECT_EQ(0, solid_of(b, other)->nfaces[0]);
        EXPECT_EQ(nullptr, solid_of(b, other)->faceid);
        int position = -1;
        // find_attribute gives 0 when the attribute is present and -1 when it is not. Attribute
        // 21117 is expected with group_and_sew 0 and must be missing with 1.
        EXPECT_EQ(c.grouped_attribute ? 0 : -1, find_attribute(b.items(), a, 21117, &position)) << c.sew;
        TearDown();
    }
}

TEST_F(AssemblyPrep, OneOpenSolidInADetailStaysAsItIs)
{
    BlockBuilder b;
    int a = b.open_solid('g');
    b.detail("d", {a});
    group_open_solids_in_details(b.block());
    EXPECT_EQ(1, solid_of(b, a)->nfaces[0]);
    EXPECT_GE(b.items()[a].he_id, 0);
}

// Hiding runs from outer through middle to inner. The point p is a member of both lower groups and
// stays visible, because only groups are changed.
TEST_F(AssemblyPrep, HiddenGroupsHideTheirChildGroupsRecursively)
{
    BlockBuilder b;
    int p = b.point(0, 0, 0, 'g');
    int inner = b.group("inner", {p});
    int middle = b.group("middle", {inner, p});
    int outer = b.group("outer", {middle}, 'n');
    b.items()[outer].header->visible = 'n';
    hide_child_groups(b.block(), outer);
    EXPECT_EQ('n', visible_of(b, middle));
    EXPECT_EQ('n', visible_of(b, inner));
    EXPECT_EQ('y', visible_of(b, p));
}

// The root ditto places top, which holds in_hidden and in_visible. The ditto deep is reached only
// through in_hidden and so inherits its 'n', while in_visible, a sibling that places the same leaf
// detail, keeps its 'y'.
TEST_F(AssemblyPrep, DittosBelowAHiddenDittoBecomeHidden)
{
    ref_set_hidden = 1;
    BlockBuilder b;
    int p = b.point(0, 0, 0, 'g');
    int leaf = b.detail("leaf", {p});
    int deep = b.ditto_at(leaf, 0, 0, 0);
    int sub = b.detail("sub", {deep});
    int in_hidden = b.ditto_at(sub, 0, 0, 0);
    int in_visible = b.ditto_at(leaf, 0, 0, 0);
    int top = b.detail("top", {in_hidden, in_visible});
    int root = b.ditto_at(top, 0, 0, 0, 'n');
    b.items()[in_hidden].header->visible = 'n';
    mark_reference_set_visibility(b.block(), -1, 0);
    EXPECT_EQ('y', visible_of(b, root));
    EXPECT_EQ('n', visible_of(b, in_hidden));
    EXPECT_EQ('n', visible_of(b, deep));
    EXPECT_EQ('y', visible_of(b, in_visible));
}

// One solid is standalone and one subordinate: the type changes whatever the state is.
TEST_F(AssemblyPrep, OpenSolidsBecomeClosed)
{
    BlockBuilder b;
    int a = b.open_solid('n');
    int c = b.open_solid('g');
    open_solids_to_closed(b.block());
    EXPECT_EQ(GCO_BREP_CLOSED, b.items()[a].header->type);
    EXPECT_EQ(GCO_BREP_CLOSED, b.items()[c].header->type);
}

TEST_F(AssemblyPrep, ViewExtentsStartFromAnEmptyBox)
{
    // A model entirely beyond x = 100000 keeps its own box.
    const struct {
        std::vector<std::array<double, 3>> points;
        std::array<double, 6> expected;
    } cases[] = {
        {{{200000, 5, 5}, {300000, 7, 9}}, {200000, 5, 5, 300000, 7, 9}},
        {{{-3, -4, -5}, {1, 2, 3}}, {-3, -4, -5, 1, 2, 3}},
        {{}, {-1, -1, -1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SetUp();
        view_calcs = 2;
        BlockBuilder b;
        for (const auto& p : c.points) b.point(p[0], p[1], p[2], 'n');
        // The point lies far outside each expected box, so counting it would show at once. In the
        // third case it is the only entry, and the result falls back to the box from -1 to 1.
        b.point(1e6, 1e6, 1e6, 'g');  // subordinate: not counted
        double extents[6];
        view_calc_on(b.block(), extents);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(c.expected[k], extents[k]) << k;
        TearDown();
    }
}

// Outside mode 2 the stored model_extents are returned, although the point would give a different
// box.
TEST_F(AssemblyPrep, ViewExtentsAreTheModelExtentsOutsideViewMode2AndCachedInIt)
{
    BlockBuilder b;
    b.point(1, 2, 3, 'n');
    const double model[6] = {-9, -9, -9, 9, 9, 9};
    for (int k = 0; k < 6; ++k) model_extents[k] = model[k];
    double extents[6];
    view_calc_on(b.block(), extents);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(model[k], extents[k]);
    view_calcs = 2;
    view_calc_on(b.block(), extents);
    EXPECT_EQ(1.0, extents[0]);
    b.point(50, 50, 50, 'n');
    view_calc_on(b.block(), extents);
    // The point at 50 arrived after the first calculation in mode 2. The upper z is still 3, from
    // the point (1, 2, 3), so the second call used the kept box.
    EXPECT_EQ(3.0, extents[5]);
}

TEST_F(AssemblyPrep, ListedGroupOfGeometryGetsOneDummySubGroup)
{
    use_reference_set_list(temp_dir());
    BlockBuilder b;
    int p = b.point(0, 0, 0, 'g');
    int q = b.point(1, 0, 0, 'g');
    int listed = b.group("bracket", {p, q});
    b.group("other", {b.point(2, 0, 0, 'g')});
    // The block is full: the dummy group needs it to grow.
    b.block()->capacity = b.block()->count;
    int count = b.block()->count;
    add_reference_set_dummy_nodes(b.block());
    // Exactly one entry is added: "bracket" gets a sub-group, "other" does not. Being appended,
    // the new group has the old count as its id.
    ASSERT_EQ(count + 1, b.block()->count);
    int dummy = count;
    EXPECT_EQ(std::vector<int>{dummy}, members_of(b, listed));
    // The geometry moves down one level in its old order, and the listed group keeps the dummy as
    // its sole member.
    EXPECT_EQ((std::vector<int>{p, q}), members_of(b, dummy));
    EXPECT_EQ(GCO_GROUP, b.items()[dummy].header->type);
    EXPECT_EQ('g', b.items()[dummy].header->state);
    EXPECT_EQ(dummy, b.items()[dummy].he_id);
    char tag[32];
    ASSERT_EQ(0, get_tag_attribute(b.items(), dummy, tag, sizeof tag));
    EXPECT_STREQ("bracket", tag);
    // A second run leaves the listed group as it is: it now holds a group.
    add_reference_set_dummy_nodes(b.block());
    EXPECT_EQ(std::vector<int>{dummy}, members_of(b, listed));
}

// Gives an entry a SET attribute with one text value. The attribute set built here is released
// here too, once it has been added.
void set_of(BlockBuilder& b, int id, const char* name)
{
    attributes* set = create_attributes(ATTR_CREATE_VARARGS, 1, 11001, ATTR_UNKNOWN, "SET", 't', 1, name);
    add_attributes_to_entity(b.items(), id, set);
    free_attributes(&set);
}

// Sets are numbered by first appearance, so "A" comes before "B", and a2 joins a1 although bb lies
// between them.
TEST_F(AssemblyPrep, SetCollapseGathersEachSetUnderOneDittoAndDetail)
{
    collapse_hierarchy = 2;
    BlockBuilder b;
    int a1 = b.open_solid('n');
    int bb = b.open_solid('n');
    int a2 = b.open_solid('n');
    int loose = b.open_solid('n');
    set_of(b, a1, "A");
    set_of(b, bb, "B");
    set_of(b, a2, "A");
    int count = b.block()->count;
    collapse_hierarchy_sets(b.block());
    // The pass resets the global setting to -1 when it has run.
    EXPECT_EQ(-1, collapse_hierarchy);
    ASSERT_EQ(count + 4, b.block()->count);
    const struct {
        const char* name;
        std::vector<int> members;
    } sets[] = {{"A", {a1, a2}}, {"B", {bb}}};
    for (int s = 0; s < 2; ++s) {
        // Each set appends its detail and then its ditto: "A" takes count and count + 1, "B" takes
        // count + 2 and count + 3.
        int detail_id = count + 2 * s, ditto_id = detail_id + 1;
        EXPECT_EQ(GCO_DETAIL, b.items()[detail_id].header->type);
        EXPECT_EQ(GCO_DITTO, b.items()[ditto_id].header->type);
        EXPECT_EQ('n', state_of(b, detail_id));
        EXPECT_EQ('n', state_of(b, ditto_id));
        EXPECT_EQ(detail_id, static_cast<const ditto*>(b.items()[ditto_id].data)->detail_id);
        EXPECT_EQ(sets[s].members, members_of(b, detail_id));
        EXPECT_STREQ(sets[s].name, get_set_attribute_value(b.items(), detail_id));
        char tag[16];
        ASSERT_EQ(0, get_tag_attribute(b.items(), ditto_id, tag, sizeof tag));
        EXPECT_STREQ(sets[s].name, tag);
        for (int member : sets[s].members) EXPECT_EQ('g', state_of(b, member));
    }
    // Without a "detailSet" SET the entry without a SET attribute stays standalone.
    EXPECT_EQ('n', state_of(b, loose));
}

// With a set named "detailSet" present, a solid without a SET attribute is gathered into it, so
// one detail and one ditto are added for both solids.
TEST_F(AssemblyPrep, EntriesWithoutSetJoinTheDetailSet)
{
    collapse_hierarchy = 2;
    BlockBuilder b;
    int named = b.open_solid('n');
    int loose = b.open_solid('n');
    set_of(b, named, "detailSet");
    int count = b.block()->count;
    collapse_hierarchy_sets(b.block());
    ASSERT_EQ(count + 2, b.block()->count);
    EXPECT_EQ((std::vector<int>{named, loose}), members_of(b, count));
}

// Walks over groups and details must end even when an entry contains itself, directly or through
// another.
TEST_F(AssemblyPrep, CyclicGroupsAndDetailsEndTheWalks)
{
    ref_set_hidden = 1;
    BlockBuilder b;
    int a = b.group("a", {});
    int c = b.group("c", {a});
    // The loop is closed afterwards, since a group can only be built from ids that already exist:
    // c holds a, and now a holds c.
    b.set_members(a, {c});
    b.items()[a].header->visible = 'n';
    hide_child_groups(b.block(), a);
    EXPECT_EQ('n', visible_of(b, c));
    int depth = 0;
    group_depth(b.block(), a, &depth);
    // Only c counts as a level below a; coming back to a adds nothing.
    EXPECT_EQ(1, depth);

    int d = b.detail("self", {});
    int inner = b.ditto_at(d, 0, 0, 0);
    // The detail now contains a ditto of itself. Hiding the outer ditto must still reach the inner
    // one, and the walk must then stop.
    b.set_members(d, {inner});
    int top = b.ditto_at(d, 0, 0, 0, 'n');
    b.items()[top].header->visible = 'n';
    mark_reference_set_visibility(b.block(), -1, 0);
    EXPECT_EQ('n', visible_of(b, inner));
}

}  // namespace
