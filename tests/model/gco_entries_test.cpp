/*
 * Exercises the life cycle of the entries in a gco_block: creating and copying headers, growing
 * the array, deep-copying one entry, deleting entries and releasing the whole block, then
 * spreading colour and material attributes over a B-rep fixture. A test gets its block from
 * make_block or build_brep_fixture, works on the items array by index, and hands the block to
 * free_gco_block at the end, which releases the records with it. Out-of-memory paths are driven by
 * gco_fail_alloc_after, armed just before the call under test because it fails a single
 * allocation. Library errors arrive on stdout and progress text through ProgressCapture, so each
 * kind is captured around the call that produces it.
 */
#include "model/gco_entries.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/materials.h"
#include "model/relations.h"
#include "model_test_support.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Gives the exact text of one library error. It starts and ends with a newline, so the output of
// several failing calls can be checked by joining these strings in call order.
std::string error_line(int code, const char* routine, const char* text)
{
    return "\n%GCO_ERR% " + std::to_string(code) + " in Function [" + routine + "]\n [" + text + "]\n";
}

// A block of `n` spare entries.
gco_block make_block(int n)
{
    gco_block block{nullptr, 0, 0, 119};
    // Growing an empty block doubles the request, so half of n is asked for, rounded up: n = 8
    // asks for 4 and gets 8, while n = 19 asks for 10 and gets 20. An odd n therefore yields one
    // entry more than asked.
    increase_gco_block_size(&block, (n + 1) / 2);
    return block;
}

// Fills entry id with a live material entity carrying a TAG and a relation.
void fill_material_entry(gco_block* block, int id)
{
    // The reference stays valid through the function because nothing here grows the block; growth
    // may move the items array.
    gco_data& e = block->items[id];
    e.he_id = 100 + id;
    e.mark = 7;
    e.header = create_entity_header(HEADER_CREATE_TYPE, GCO_MATERIAL, 0, 0, 0, 0, 0);
    e.data = create_material(MATERIAL_CREATE_COPY, "Steel", "Metal", 1, 0, nullptr, 0, nullptr);
    add_tag_attribute(block->items, id, "steel");
    e.relations = create_relations(RELATIONS_CREATE_VARARGS, 1, 1, 'r', 2);
    // Raises count just far enough to cover id and never lowers it, so entries can be filled in
    // any order.
    if (block->count <= id) block->count = id + 1;
}

}  // namespace

TEST(EntityHeader, CreateModes)
{
    struct Case { int mode; entity_header expected; };
    // Mode 600 stores the arguments as passed. Mode 601 keeps only the type and fills in layer 0,
    // 'm', 'y', 'y', 'n'. Mode -1 gives the same defaults but ignores the type argument and uses
    // 1, and mode 0 leaves every field zero.
    const Case cases[] = {
        {600, {25, 4, 'x', 0, 'n', 'n', 'g'}},
        {601, {25, 0, 'm', 0, 'y', 'y', 'n'}},
        {-1, {1, 0, 'm', 0, 'y', 'y', 'n'}},
        {0, {0, 0, 0, 0, 0, 0, 0}},
        {600 + 65536, {25, 4, 'x', 0, 'n', 'n', 'g'}},   // the mode is read as 16 bits
    };
    for (const Case& c : cases) {
        entity_header* h = create_entity_header(c.mode, 25, 4, 'x', 'n', 'n', 'g');
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->type, c.expected.type) << c.mode;
        EXPECT_EQ(h->layer, c.expected.layer) << c.mode;
        EXPECT_EQ(h->space_flag, c.expected.space_flag) << c.mode;
        EXPECT_EQ(h->header_extra, 0);
        EXPECT_EQ(h->flag_a, c.expected.flag_a) << c.mode;
        EXPECT_EQ(h->visible, c.expected.visible) << c.mode;
        EXPECT_EQ(h->state, c.expected.state) << c.mode;
        free_entity_header(&h);
        EXPECT_EQ(h, nullptr);
    }
    testing::internal::CaptureStdout();
    // An unknown mode is reported as error 2 but still yields a header, of type 17, so the caller
    // owns it and has to free it.
    entity_header* odd = create_entity_header(1234, 25, 0, 0, 0, 0, 0);
    entity_header* none = nullptr;
    free_entity_header(&none);
    EXPECT_EQ(copy_entity_header(&none), nullptr);
    // A countdown of 0 makes the very next allocation fail.
    gco_fail_alloc_after(0);
    EXPECT_EQ(create_entity_header(601, 1, 0, 0, 0, 0, 0), nullptr);
    // The four messages must appear in call order: unknown mode, free of a null header, copy of a
    // null header, failed allocation.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              error_line(2, "create_entity_header", "BAD ARGUMENT SENT TO CREATELIB") +
                  error_line(1, "free_entity_header", "BAD OBJECT TYPE") +
                  error_line(1, "copy_entity_header", "BAD OBJECT TYPE") +
                  error_line(6, "create_entity_header", "MALLOC / REALLOC RETURNED A NULL POINTER"));
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->type, 17);
    free_entity_header(&odd);
}

TEST(EntityHeader, CopyKeepsEveryFieldAndTheExtraWord)
{
    entity_header* h = create_entity_header(600, 24, 9, 'm', 'y', 'n', 'g');
    // Set by hand because the create modes tested above leave this field at 0; a copy that only
    // passed the create arguments on would lose it.
    h->header_extra = 42;
    entity_header* copy = copy_entity_header(&h);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->type, 24);
    EXPECT_EQ(copy->layer, 9);
    EXPECT_EQ(copy->visible, 'n');
    EXPECT_EQ(copy->state, 'g');
    EXPECT_EQ(copy->header_extra, 42);
    // A source of type 0 copies as a blank header: layer 9 and 'm' become 0, yet header_extra
    // still comes across as 42.
    h->type = 0;
    entity_header* zero = copy_entity_header(&h);
    EXPECT_EQ(zero->layer, 0);
    EXPECT_EQ(zero->space_flag, 0);
    EXPECT_EQ(zero->header_extra, 42);
    testing::internal::CaptureStdout();
    gco_fail_alloc_after(0);
    EXPECT_EQ(copy_entity_header(&h), nullptr);
    // A failed allocation inside the copy also ends in error 1 from copy_entity_header. The text
    // is searched, not compared whole, so other messages may surround it.
    EXPECT_NE(testing::internal::GetCapturedStdout().find(error_line(1, "copy_entity_header", "BAD OBJECT TYPE")),
              std::string::npos);
    for (entity_header** p : {&h, &copy, &zero}) free_entity_header(p);
    void* block = std::malloc(4);
    free_and_null(&block);
    EXPECT_EQ(block, nullptr);
    // The pointer is already null here, so this second call has to be harmless.
    free_and_null(&block);
}

TEST(BlockGrowth, IncrementRule)
{
    struct Case { int capacity, request, grown; };
    // Small requests are doubled: 50 on 10000 adds 100. A large request adds a fifth of the
    // capacity when that covers it: 1500 on 10000 adds 2000, and 1001 adds 2000 where doubling
    // would add 2002. If a fifth is too little, the request is doubled again: 3000 adds 6000. A
    // request of 0 changes nothing.
    const Case cases[] = {
        {0, 5, 10}, {10000, 50, 10100}, {10000, 1500, 12000}, {10000, 3000, 16000},
        {10000, 1000, 12000}, {10000, 1001, 12000}, {40, 0, 40}, {6000, 1001, 7200},
    };
    for (const Case& c : cases) {
        gco_block block{nullptr, 0, 0, 119};
        if (c.capacity) {
            // Starting from nothing, half the wanted capacity is doubled to exactly that capacity:
            // 5000 gives 10000 and 3000 gives 6000.
            ASSERT_EQ(increase_gco_block_size(&block, c.capacity / 2), 0);
        }
        ASSERT_EQ(block.capacity, c.capacity);
        // Count is set to a value other than 0 and the capacity, so the check below can tell that
        // growth leaves it alone.
        block.count = c.capacity / 2;
        EXPECT_EQ(increase_gco_block_size(&block, c.request), 0);
        EXPECT_EQ(block.capacity, c.grown) << c.capacity << " + " << c.request;
        EXPECT_EQ(block.count, c.capacity / 2);
        // Only the entries added by the second growth are examined. Each must be in the spare
        // state: both ids -1 and all four pointers null.
        for (int i = c.capacity; i < block.capacity; ++i) {
            const gco_data& e = block.items[i];
            ASSERT_TRUE(e.he_id == -1 && e.mark == -1 && !e.header && !e.relations && !e.attributes && !e.data) << i;
        }
        free_gco_block(&block);
    }
}

TEST(BlockGrowth, FailureKeepsTheBlock)
{
    gco_block block = make_block(8);
    fill_material_entry(&block, 0);
    // Remembers the array address; after a failed growth the block must still point to this same
    // array with its contents intact.
    gco_data* before = block.items;
    gco_fail_alloc_after(0);
    EXPECT_EQ(increase_gco_block_size(&block, 10), -1);
    EXPECT_EQ(block.capacity, 8);
    EXPECT_EQ(block.items, before);
    EXPECT_EQ(block.items[0].he_id, 100);
    free_gco_block(&block);
}

TEST(FreeGcoBlock, ReleasesEveryEntryAndTheArray)
{
    gco_block block = make_block(6);
    for (int i = 0; i < 3; ++i) fill_material_entry(&block, i);
    EXPECT_EQ(free_gco_block(&block), 0);
    EXPECT_EQ(block.items, nullptr);
    EXPECT_EQ(block.count, 0);
    EXPECT_EQ(block.capacity, 0);

    // Spare entries own no records, but the array itself must still be released even though count
    // is 0.
    gco_block unused = make_block(4);   // count 0, array allocated
    EXPECT_EQ(free_gco_block(&unused), 0);
    EXPECT_EQ(unused.items, nullptr);
    EXPECT_EQ(unused.capacity, 0);
}

// The return value is 0 whether the block was released or left alone, so only the fields show
// which happened.
TEST(FreeGcoBlock, LeftAloneWhileDontFreeIsSet)
{
    gco_block block = make_block(2);
    fill_material_entry(&block, 0);
    setenv("QN_DONT_FREE_BLOCK", "", 1);
    EXPECT_EQ(free_gco_block(&block), 0);
    // Must be cleared before the final free_gco_block, or that call would leave the block
    // allocated too, as would later tests in the same process.
    unsetenv("QN_DONT_FREE_BLOCK");
    EXPECT_NE(block.items, nullptr);
    EXPECT_EQ(block.count, 1);
    EXPECT_NE(block.items[0].data, nullptr);
    free_gco_block(&block);
}

// The two delete routines leave different marks: delete_entity sets he_id to -1 and mark to -999,
// while delete_gco_entry sets both to -999. Both release data, attributes and relations, and both
// refuse a negative index with -1.
TEST(DeleteEntry, DeadMarkers)
{
    gco_block block = make_block(4);
    fill_material_entry(&block, 0);
    fill_material_entry(&block, 1);
    EXPECT_EQ(delete_entity(block.items, 0), 0);
    EXPECT_EQ(delete_gco_entry(block.items, 1), 0);
    EXPECT_EQ(delete_entity(block.items, -1), -1);
    EXPECT_EQ(delete_gco_entry(block.items, -1), -1);
    struct Case { int id, he_id, mark; };
    for (const Case& c : {Case{0, -1, -999}, Case{1, -999, -999}}) {
        const gco_data& e = block.items[c.id];
        EXPECT_EQ(e.he_id, c.he_id);
        EXPECT_EQ(e.mark, c.mark);
        // The header survives deletion with its type set to 0. Code that reuses the entry
        // therefore still has a header to free.
        ASSERT_NE(e.header, nullptr);
        EXPECT_EQ(e.header->type, 0);
        EXPECT_EQ(e.data, nullptr);
        EXPECT_EQ(e.attributes, nullptr);
        EXPECT_EQ(e.relations, nullptr);
    }
    free_gco_block(&block);
}

TEST(CopyGcoDataEntity, DeepCopyIntoAnotherBlock)
{
    gco_block src = make_block(2);
    gco_block dst = make_block(4);
    fill_material_entry(&src, 0);
    ASSERT_EQ(copy_gco_data_entity(src.items, 0, dst.items, 3), 0);
    // The copy is given the items array and not the block, so it cannot update count; the test
    // raises it to cover entry 3.
    dst.count = 4;
    const gco_data& copy = dst.items[3];
    EXPECT_EQ(copy.he_id, 100);
    EXPECT_EQ(copy.mark, 7);
    // Different addresses with equal contents show a deep copy, which lets both blocks be freed
    // independently below.
    EXPECT_NE(copy.header, src.items[0].header);
    EXPECT_EQ(copy.header->type, GCO_MATERIAL);
    EXPECT_NE(copy.data, src.items[0].data);
    EXPECT_STREQ(static_cast<material*>(copy.data)->name, "Steel");
    char tag[16];
    EXPECT_EQ(get_tag_attribute(dst.items, 3, tag, sizeof tag), 0);
    EXPECT_STREQ(tag, "steel");
    EXPECT_EQ(copy.relations->items[0].kind, 'r');
    free_gco_block(&src);
    free_gco_block(&dst);
}

TEST(CopyGcoDataEntity, FailureLeavesTheDestinationDead)
{
    gco_block src = make_block(4);
    gco_block dst = make_block(4);
    fill_material_entry(&src, 0);
    fill_material_entry(&src, 1);
    src.items[1].header->type = GCO_BREP_CLOSED;   // a type the entry copy does not carry
    // The material record is set aside while the entry claims another type, then restored together
    // with GCO_MATERIAL so that the final release treats it as a material.
    void* data = src.items[1].data;
    src.items[1].data = nullptr;
    {
        // Scoped so that this capture has ended before the stdout captures further down begin.
        ProgressCapture capture;
        EXPECT_EQ(copy_gco_data_entity(src.items, 1, dst.items, 0), -1);
        EXPECT_EQ(capture.text(), "Error in copy gco_data entity - unsupported type 26\n");
    }
    src.items[1].data = data;
    src.items[1].header->type = GCO_MATERIAL;
    dst.count = 1;
    // State of the destination after a failed copy. Unlike a deleted entry it has no header
    // either, so nothing remains to be freed.
    auto expect_dead = [&](int id) {
        const gco_data& e = dst.items[id];
        EXPECT_EQ(e.he_id, -1);
        EXPECT_EQ(e.header, nullptr);
        EXPECT_EQ(e.attributes, nullptr);
        EXPECT_EQ(e.relations, nullptr);
        EXPECT_EQ(e.data, nullptr);
    };
    expect_dead(0);

    // Every allocation of a copy can fail; each failure leaves the entry dead and nothing leaked.
    testing::internal::CaptureStdout();
    // The callback returns false for an attempt that failed and true for one that went through.
    // Each attempt must leave entry 1 owning nothing, since the next one writes to the same entry.
    int failures = sweep_allocation_failures([&] {
        int rc = copy_gco_data_entity(src.items, 0, dst.items, 1);
        if (rc != 0) {
            expect_dead(1);
            return false;
        }
        delete_entity(dst.items, 1);
        // delete_entity keeps the header allocated, so it has to be freed separately.
        free_entity_header(&dst.items[1].header);
        return true;
    });
    testing::internal::GetCapturedStdout();
    // More than six failing attempts show that the failures reached well into the copy and not
    // just its first allocation.
    EXPECT_GT(failures, 6);

    src.items[2].he_id = 5;   // no header
    testing::internal::CaptureStdout();
    EXPECT_EQ(copy_gco_data_entity(src.items, 2, dst.items, 2), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), error_line(1, "copy_gco_data_entity", "BAD OBJECT TYPE"));
    free_gco_block(&src);
    free_gco_block(&dst);
}

// The result is 0 for equal names and -1 otherwise, with a shorter name or a null on either side
// also giving -1. Only ASCII letters lose their case: T matches t between two \xc9 bytes, but \xc9
// and \xe9 stay different.
TEST(CompareNamesNocase, Cases)
{
    struct Case { const char* a; const char* b; int result; };
    const Case cases[] = {
        {"Bracket.IPT", "bracket.ipt", 0}, {"", "", 0}, {"abc", "abd", -1}, {"abc", "abcd", -1},
        {nullptr, "a", -1}, {"a", nullptr, -1}, {"\xc9T\xc9", "\xc9t\xc9", 0}, {"\xc9", "\xe9", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(compare_names_nocase(c.a, c.b), c.result);
    // The first allocation succeeds and the second fails. Even equal names then give -1, so -1
    // means either different or could not be compared.
    gco_fail_alloc_after(1);
    EXPECT_EQ(compare_names_nocase("a", "a"), -1);
}

#include "model/curve_records.h"
#include "model/drawing_records.h"
#include "model/fsol_records.h"
#include "model/surface_records.h"

namespace {

// One default record of each type that the entry copy carries.
struct TypedRecord { int type; void* (*make)(); };

// The create routines take different arguments and return different pointer types. Captureless
// lambdas bring them to one plain function pointer type, so a type is added to the test below by
// adding a row here.
const TypedRecord typed_records[] = {
    {GCO_POINT, [] { return static_cast<void*>(create_point(-1)); }},
    {GCO_CONIC, [] { return static_cast<void*>(create_conic(-1)); }},
    {GCO_STRING, [] { return static_cast<void*>(create_string(-1)); }},
    {GCO_PCURVE, [] { return static_cast<void*>(create_pcurve(-1)); }},
    {GCO_PSURFACE, [] { return static_cast<void*>(create_psurface(-1)); }},
    {GCO_TCYLINDER, [] { return static_cast<void*>(create_tcylinder(-1)); }},
    {GCO_SREVOLUTION, [] { return static_cast<void*>(create_srevolution(-1)); }},
    {GCO_RSURFACE, [] { return static_cast<void*>(create_rsurface(-1)); }},
    {GCO_PLANE, [] { return static_cast<void*>(create_plane(-1)); }},
    {GCO_CYLINDER, [] { return static_cast<void*>(create_cylinder(-1)); }},
    {GCO_CONE, [] { return static_cast<void*>(create_cone(-1)); }},
    {GCO_SPHERE, [] { return static_cast<void*>(create_sphere(-1)); }},
    {GCO_TORUS, [] { return static_cast<void*>(create_torus(-1)); }},
    {GCO_MATERIAL, [] { return static_cast<void*>(create_material(-1, nullptr, nullptr, 0, 0, nullptr, 0, nullptr)); }},
    {GCO_ESPACE, [] { return static_cast<void*>(create_espace(-1)); }},
    {GCO_VIEW_3D, [] { return static_cast<void*>(create_view_3d(-1, "front", nullptr, nullptr, nullptr)); }},
    {GCO_DESIGN, [] { return static_cast<void*>(create_design(-1)); }},
    {GCO_FSOL, [] { return static_cast<void*>(create_fsol(-1, 0, 0)); }},
    {GCO_FSOL2, [] { return static_cast<void*>(create_fsol2(-1, 0, 0)); }},
};

}  // namespace

// Runs every row of typed_records through the copy with failing allocations. Row i sits in source
// entry i, so the same index finds the record, its expected type and its attribute.
TEST(CopyGcoDataEntity, EveryCarriedTypeCopiesAndFreesUnderAllocationFailures)
{
    const int n = static_cast<int>(sizeof typed_records / sizeof typed_records[0]);
    gco_block src = make_block(n);
    for (int i = 0; i < n; ++i) {
        gco_data& e = src.items[i];
        e.he_id = i;
        e.header = create_entity_header(HEADER_CREATE_TYPE, typed_records[i].type, 0, 0, 0, 0, 0);
        e.data = typed_records[i].make();
        ASSERT_NE(e.data, nullptr) << typed_records[i].type;
        // Gives each source entry an attribute list, so the copy has more to allocate, and to undo
        // on failure, than the header and the typed record.
        add_int_attribute(src.items, i, 5, "N", i);
    }
    src.count = n;
    testing::internal::CaptureStdout();
    for (int i = 0; i < n; ++i) {
        gco_block dst = make_block(2);
        // Entry 0 is the only destination used; each type gets a fresh block.
        dst.count = 1;
        int failures = sweep_allocation_failures([&] {
            if (copy_gco_data_entity(src.items, i, dst.items, 0) != 0) {
                const gco_data& e = dst.items[0];
                EXPECT_TRUE(e.he_id == -1 && !e.header && !e.data && !e.attributes && !e.relations);
                return false;
            }
            // The record must be a new one, and its first 32-bit word must equal that of the
            // source. Comparing that word needs no knowledge of the record's type.
            bool ok = dst.items[0].header->type == typed_records[i].type && dst.items[0].data != src.items[i].data &&
                      *static_cast<int32_t*>(dst.items[0].data) == *static_cast<int32_t*>(src.items[i].data);
            delete_entity(dst.items, 0);
            free_entity_header(&dst.items[0].header);
            return ok;
        });
        EXPECT_GT(failures, 3) << typed_records[i].type;
        free_gco_block(&dst);
    }
    testing::internal::GetCapturedStdout();
    free_gco_block(&src);
}

#include "model/brep_fixture.h"
#include "model/colours.h"

TEST(CopyGcoDataEntity, AssemblyAndTopologyEntries)
{
    gco_block src{nullptr, 0, 0, 119};
    brep_fixture_ids s = build_brep_fixture(&src, 0);
    gco_block dst = make_block(8);
    dst.count = 8;
    struct Case { int id; int result; };
    const Case cases[] = {
        {s.vertex0, 0}, {s.edge0, 0}, {s.face, 0}, {s.detail, 0}, {s.ditto, 0}, {s.group, 0}, {s.solid, -1},
    };
    testing::internal::CaptureStdout();
    // Case k is copied to entry k, which is why the checks below find the face at 2, the group at
    // 5 and the solid at 6. Reordering the table would break them.
    for (int k = 0; k < 7; ++k) EXPECT_EQ(copy_gco_data_entity(src.items, cases[k].id, dst.items, k), cases[k].result);
    testing::internal::GetCapturedStdout();
    // A group comes back as a group record with its NUM_ALLOC set to the member count.
    detail* group = static_cast<detail*>(dst.items[5].data);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->type, GCO_GROUP);
    // The member id is the one used in the source block: a single-entry copy does not renumber
    // references to other entries.
    EXPECT_EQ(group->items[0], s.point);
    int n = 0;
    EXPECT_EQ(get_num_alloc_attribute(dst.items, 5, &n), 0);
    EXPECT_EQ(n, 1);
    // References keep their sign as well as their number.
    EXPECT_EQ(static_cast<face*>(dst.items[2].data)->edgeptr[3], -s.vertex0);
    EXPECT_EQ(dst.items[6].he_id, -1);   // the B-rep solid is left to the block copies
    EXPECT_EQ(dst.items[6].header, nullptr);

    testing::internal::CaptureStdout();
    int failures = sweep_allocation_failures([&] {
        if (copy_gco_data_entity(src.items, s.group, dst.items, 7) != 0) {
            // A group copy produces both a record and a NUM_ALLOC attribute. When any step fails,
            // neither may remain in the entry.
            EXPECT_EQ(dst.items[7].data, nullptr);
            EXPECT_EQ(dst.items[7].attributes, nullptr);
            return false;
        }
        delete_entity(dst.items, 7);
        free_entity_header(&dst.items[7].header);
        return true;
    });
    testing::internal::GetCapturedStdout();
    EXPECT_GT(failures, 3);
    free_gco_block(&src);
    free_gco_block(&dst);
}

TEST(CopyGcoDataEntity, DrawingsAndViewsAreNotCopiedAlone)
{
    gco_block src = make_block(2);
    gco_block dst = make_block(2);
    src.count = 2;
    const int types[2] = {GCO_DRAWING, GCO_VIEW};
    // Real records are supplied, so the refusal below is due to the type and not to missing data.
    src.items[0].data = create_drawing(-1);
    src.items[1].data = create_view(-1);
    for (int i = 0; i < 2; ++i) {
        src.items[i].he_id = i;
        src.items[i].header = create_entity_header(HEADER_CREATE_TYPE, types[i], 0, 0, 0, 0, 0);
        // A new capture for each pass, so the text holds just the message for that type.
        ProgressCapture capture;
        EXPECT_EQ(copy_gco_data_entity(src.items, i, dst.items, i), -1);
        EXPECT_EQ(capture.text(), "Error in copy gco_data entity - unsupported type " + std::to_string(types[i]) + "\n");
        EXPECT_EQ(dst.items[i].header, nullptr);
    }
    free_gco_block(&src);   // drawings and views are freed by their own routines
    free_gco_block(&dst);
}

TEST(RemoveVertexEdge, KeepsTheOrderOfTheOthers)
{
    const double origin[3] = {0, 0, 0};
    // Value 4 stands at the start, middle and end. All three go in one call, and the rest close up
    // in their old order as 7, 9.
    const int32_t edges[5] = {4, 7, 4, 9, 4};
    vertex* v = create_vertex(VERTEX_EDGES, origin, 1, 5, edges);
    EXPECT_EQ(remove_vertex_edge(v, 4), 0);
    ASSERT_EQ(v->ncurves, 2);
    EXPECT_EQ(v->edgelist[0], 7);
    EXPECT_EQ(v->edgelist[1], 9);
    // Removing an edge that is not in the list counts as success and changes nothing.
    EXPECT_EQ(remove_vertex_edge(v, 5), 0);
    EXPECT_EQ(v->ncurves, 2);
    free_vertex(&v);
}

TEST(FreeGcoBlock, EveryRecordTypeOfTheFixture)
{
    gco_block block{nullptr, 0, 0, 119};
    build_brep_fixture(&block, 3);
    // Puts an attribute on one entry, so the release has an attribute list to free along with the
    // typed records.
    add_colour_attribute(block.items, 5, 100, 0);
    EXPECT_EQ(free_gco_block(&block), 0);   // the leak checker verifies every record went
    EXPECT_EQ(block.items, nullptr);
}

// Colouring a solid reaches its face, the face's plane, and the three edges with their curves,
// while the solid entry itself and its vertices get no colour.
TEST(BrepColour, FacesSurfacesEdgesAndCurves)
{
    gco_block block{nullptr, 0, 0, 119};
    brep_fixture_ids s = build_brep_fixture(&block, 0);
    add_colour_attribute(block.items, s.face, 0, 5);   // an existing colour is overwritten
    EXPECT_EQ(set_brep_colour(block.items, s.solid, 100, 0x123456), 0);
    std::vector<int> coloured = {s.face, s.plane};
    for (int k = 0; k < 3; ++k) {
        coloured.push_back(s.edge0 + k);
        coloured.push_back(s.curve0 + k);
    }
    for (int id : coloured) {
        int system = 0, value = 0;
        ASSERT_EQ(get_colour_attribute(block.items, id, &system, &value), 0) << id;
        EXPECT_EQ(system, 100);
        EXPECT_EQ(value, 0x123456);
        // One attribute each, also on the face that had a colour before: the old colour was
        // replaced, not joined by a second one.
        EXPECT_EQ(block.items[id].attributes->count, 1);
    }
    int system, value;
    EXPECT_EQ(get_colour_attribute(block.items, s.vertex0, &system, &value), -1);   // vertices stay as they were
    EXPECT_EQ(get_colour_attribute(block.items, s.solid, &system, &value), -1);
    EXPECT_EQ(set_brep_colour(block.items, s.face, 100, 1), 0);   // not a solid: left alone
    // The call on the face returned 0 as well, so success does not prove that anything was
    // coloured; the old value still being there, and not 1, shows it was skipped.
    EXPECT_EQ(get_colour_attribute(block.items, s.face, &system, &value), 0);
    EXPECT_EQ(value, 0x123456);
    free_gco_block(&block);
}

TEST(CopyColourMaterial, ColourPropertiesAndMaterialName)
{
    gco_block block{nullptr, 0, 0, 119};
    brep_fixture_ids s = build_brep_fixture(&block, 0);
    gco_data* items = block.items;
    add_colour_attribute(items, s.point, 100, 0xFF0000);
    set_material_attribute(items, s.point, 100, 0.5, MATERIAL_CODE_SHININESS);
    set_material_attribute(items, s.point, 100, 0x00FF00, MATERIAL_CODE_DIFFUSE_COLOUR);
    set_material_attribute(items, s.point, 100, 0.3, 11);   // codes 10 to 15 are not copied
    add_text_attribute(items, s.point, 777, "MATERIAL_NAME", "Steel");
    // Source and destination may lie in the same items array, as here. The destination is a solid,
    // so the colour has to travel further than the entry named in the call.
    EXPECT_EQ(copy_colour_material_attributes(items, s.point, items, s.solid), 0);
    int system, value;
    ASSERT_EQ(get_colour_attribute(items, s.solid, &system, &value), 0);
    EXPECT_EQ(value, 0xFF0000);
    ASSERT_EQ(get_colour_attribute(items, s.face, &system, &value), 0);   // through the solid's faces
    EXPECT_EQ(value, 0xFF0000);
    double v;
    EXPECT_EQ(get_material_attribute(items, s.solid, &v, MATERIAL_CODE_SHININESS), 0);
    EXPECT_EQ(v, 0.5);
    EXPECT_EQ(get_material_attribute(items, s.solid, &v, MATERIAL_CODE_DIFFUSE_COLOUR), 0);
    // Colours pass through this interface as doubles; a 24-bit value such as 0x00FF00 is held
    // exactly, so comparing for equality is sound.
    EXPECT_EQ(v, 0x00FF00);
    EXPECT_EQ(get_material_attribute(items, s.solid, &v, 11), -1);
    // The returned string belongs to the caller and is released with std::free.
    char* name = get_text_attribute_copy(items, s.solid, 777);
    EXPECT_STREQ(name, "Steel");
    std::free(name);
    EXPECT_EQ(copy_colour_material_attributes(items, s.plane, items, s.point), 0);   // nothing to copy
    free_gco_block(&block);
}
