/*
 * Checks that copying or moving entities between blocks renumbers the references among them, and
 * that a refused or failed call leaves the target as it was. Most tests build the same 16-entry
 * fixture in the source of a Block_Pair, damage or extend it, call one copy function and compare
 * records at the ids they should have received. Three copies are covered: whole blocks, appended
 * to the target by copy or by move; one solid with what it reaches; and the geometry of one face.
 * Block_Pair frees both blocks at the end, so a record must belong to just one of them by then.
 */
#include "blockops/block_copy.h"
#include "blockops/block_pair.h"
#include "model/brep_fixture.h"
#include "model/attributes.h"
#include "model/colours.h"
#include "model/drawing_records.h"
#include "model/gco_alloc.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Replaces a vertex's edge list.
void set_vertex_edges(vertex* v, const std::vector<int32_t>& edges)
{
    // The old list is released first, as the new one may differ in length; ncurves must change
    // with it, since readers of the list rely on that count.
    std::free(v->edgelist);
    v->edgelist = static_cast<int32_t*>(std::malloc(edges.size() * sizeof(int32_t)));
    std::memcpy(v->edgelist, edges.data(), edges.size() * sizeof(int32_t));
    v->ncurves = static_cast<int32_t>(edges.size());
}

// The target's entry count, he_ids and every reference, for comparing whole blocks.
std::vector<int> reference_digest(gco_block& b)
{
    std::vector<int> out{b.count};
    for (int i = 0; i < b.count; ++i) {
        const gco_data& e = b.items[i];
        out.push_back(e.he_id);
        // The value -7 stands for an entry without a header, so that an emptied entry also shows
        // up in the comparison.
        out.push_back(e.header ? e.header->type : -7);
        if (!e.data || !e.header) continue;
        switch (e.header->type) {
            case GCO_VERTEX: {
                vertex* v = record<vertex>(b, i);
                out.push_back(v->solid);
                for (int k = 0; k < v->ncurves; ++k) out.push_back(v->edgelist[k]);
                break;
            }
            case GCO_EDGE: {
                edge* d = record<edge>(b, i);
                out.insert(out.end(), {d->curvid, d->faceid[0], d->vertid[0], d->vertid[1]});
                break;
            }
            case GCO_FACE: {
                face* f = record<face>(b, i);
                out.insert(out.end(), {f->solid, f->surfid, f->edgeptr[0], f->edgeptr[1], f->edgeptr[2], f->edgeptr[3]});
                break;
            }
            case GCO_BREP_OPEN: out.push_back(record<brep>(b, i)->faceid[0]); break;
            case GCO_DETAIL:
            // Details and groups share the detail record, so one case reads the members of both.
            case GCO_GROUP: {
                detail* d = record<detail>(b, i);
                for (int k = 0; k < d->num_ents; ++k) out.push_back(d->items[k]);
                break;
            }
            case GCO_DITTO: out.push_back(record<ditto>(b, i)->detail_id); break;
            default: break;
        }
    }
    return out;
}

}  // namespace

TEST(CopyGcoBlock, AppendsWithEveryReferenceShifted)
{
    Block_Pair b;
    brep_fixture_ids s = build_brep_fixture(&b.source, 0);
    brep_fixture_ids t = build_brep_fixture(&b.target, 0);   // 16 entries already there
    std::vector<int> source_before = reference_digest(b.source);
    ASSERT_EQ(copy_gco_block(&b.source, &b.target), 0);
    EXPECT_EQ(reference_digest(b.source), source_before);
    ASSERT_EQ(b.target.count, 32);
    // The target's old entries keep ids 0 to 15, so a source id i is expected at 16 + i.
    int shift = t.end;
    vertex* v = record<vertex>(b.target, shift + s.vertex0 + 1);
    EXPECT_EQ(v->solid, shift + s.solid);
    EXPECT_EQ(v->edgelist[0], shift + s.edge0);
    EXPECT_EQ(v->edgelist[1], shift + s.edge0 + 1);
    edge* e = record<edge>(b.target, shift + s.edge0 + 2);
    EXPECT_EQ(e->curvid, shift + s.curve0 + 2);
    EXPECT_EQ(e->faceid[0], shift + s.face);
    // An unused face slot holds -1 and must stay -1; adding the shift blindly would make it 15, a
    // valid id of another entity.
    EXPECT_EQ(e->faceid[1], -1);
    EXPECT_EQ(e->vertid[1], shift + s.vertex0);
    face* f = record<face>(b.target, shift + s.face);
    EXPECT_EQ(f->surfid, shift + s.plane);
    EXPECT_EQ(f->solid, shift + s.solid);
    EXPECT_EQ(f->edgeptr[0], shift + s.edge0);
    EXPECT_EQ(f->edgeptr[1], shift + s.edge0 + 1);
    // A negative entry in edgeptr refers to a vertex, not an edge. The shift applies to the id
    // before the sign: the result is -(16 + id), not -id + 16.
    EXPECT_EQ(f->edgeptr[3], -(shift + s.vertex0));
    EXPECT_EQ(record<brep>(b.target, shift + s.solid)->faceid[0], shift + s.face);
    EXPECT_EQ(record<detail>(b.target, shift + s.detail)->items[1], shift + s.solid);
    EXPECT_EQ(record<ditto>(b.target, shift + s.ditto)->detail_id, shift + s.detail);
    EXPECT_EQ(record<ditto>(b.target, shift + s.ditto)->transform[9], 5);
    EXPECT_EQ(record<detail>(b.target, shift + s.group)->type, GCO_GROUP);
    EXPECT_EQ(b.target.items[shift + s.face].he_id, 100 + s.face);   // ids kept
    char tag[16];
    EXPECT_EQ(get_tag_attribute(b.target.items, shift + s.detail, tag, sizeof tag), 0);
    EXPECT_STREQ(tag, "detail");
    // The copy has a record of its own; a shared pointer would be freed twice when the pair is
    // destroyed.
    EXPECT_NE(b.target.items[shift + s.face].data, b.source.items[s.face].data);
}

TEST(CopyGcoBlock, DeadEntitiesAreDroppedAndSolidMembersCarried)
{
    Block_Pair b;
    brep_fixture_ids s = build_brep_fixture(&b.source, 2);   // entries 0 and 1: placeholders (no record)
    delete_gco_entity(b.source.items, s.point);
    b.source.items[s.vertex0].he_id = -23;                    // reached by the solid: carried anyway
    ASSERT_EQ(copy_gco_block(&b.source, &b.target), 0);
    // Carried: plane .. group except the point: 15 entries, numbered from 0 in source order.
    ASSERT_EQ(b.target.count, 15);
    // The fixture starts at entry 2 with the point, so the plane at 3 is the first entry carried
    // and becomes 0. Later ids drop by the same 3, because nothing after the plane is left out.
    auto now = [&](int old_id) { return old_id - s.plane; };
    EXPECT_EQ(b.target.items[now(s.vertex0)].he_id, -23);
    detail* d = record<detail>(b.target, now(s.detail));
    // A member that was not carried leaves -1 in its place, so the list keeps its length and the
    // solid stays at index 1.
    EXPECT_EQ(d->items[0], -1);   // the deleted point
    EXPECT_EQ(d->items[1], now(s.solid));
    EXPECT_EQ(record<detail>(b.target, now(s.group))->items[0], -1);
}

TEST(CopyGcoBlock, ForeignVertexEdgesLeaveTheSourceFirst)
{
    Block_Pair b;
    brep_fixture_ids s = build_brep_fixture(&b.source, 0);
    vertex* v = record<vertex>(b.source, s.vertex0);
    // 500 lies outside the block and -4 is negative, so both are foreign. The two real edges
    // remain in their given order, and the source's own list is shortened before the copy is made.
    set_vertex_edges(v, {500, s.edge0 + 2, -4, s.edge0});
    ASSERT_EQ(copy_gco_block(&b.source, &b.target), 0);
    EXPECT_EQ(v->ncurves, 2);
    EXPECT_EQ(v->edgelist[0], s.edge0 + 2);
    // The target was empty, so ids are the same in both blocks.
    vertex* copy = record<vertex>(b.target, s.vertex0);
    ASSERT_EQ(copy->ncurves, 2);
    EXPECT_EQ(copy->edgelist[1], s.edge0);
}

TEST(CopyGcoBlock, GroupCountAndEntityReferenceAttribute)
{
    Block_Pair b;
    brep_fixture_ids s = build_brep_fixture(&b.source, 0);
    set_num_alloc_attribute(b.source.items, s.group, 9);
    // The integer under key 60010 is treated as an entity id, and has to follow the renumbering as
    // record fields do.
    add_int_attribute(b.source.items, s.face, 60010, "REF", s.edge0 + 1);
    add_int_attribute(b.source.items, s.edge0, 60010, "REF", 4000);   // outside the block: kept
    b.target.count = 0;
    increase_gco_block_size(&b.target, 2);
    b.target.count = 3;   // three spare-but-counted entries shift the copy
    ASSERT_EQ(copy_gco_block(&b.source, &b.target), 0);
    int n = 0;
    EXPECT_EQ(get_num_alloc_attribute(b.target.items, 3 + s.group, &n), 0);
    // The stored count of 9 is not carried over as it stands: the copy gets 1.
    EXPECT_EQ(n, 1);
    int position;
    ASSERT_EQ(find_attribute(b.target.items, 3 + s.face, 60010, &position), 0);
    EXPECT_EQ(b.target.items[3 + s.face].attributes->items[position].values[0].i, 3 + s.edge0 + 1);
    ASSERT_EQ(find_attribute(b.target.items, 3 + s.edge0, 60010, &position), 0);
    EXPECT_EQ(b.target.items[3 + s.edge0].attributes->items[position].values[0].i, 4000);

    // A stored count of 0 is the exception and remains 0 in the copy.
    set_num_alloc_attribute(b.source.items, s.group, 0);
    // This block is outside the pair, so the test has to free it itself.
    gco_block again{nullptr, 0, 0, 0};
    ASSERT_EQ(copy_gco_block(&b.source, &again), 0);
    EXPECT_EQ(get_num_alloc_attribute(again.items, s.group, &n), 0);
    EXPECT_EQ(n, 0);
    free_gco_block(&again);
}

TEST(CopyGcoBlock, VisiblePmiOfA3dView)
{
    Block_Pair b;
    brep_fixture_ids s = build_brep_fixture(&b.source, 0);
    // Room is made first, since the view is written straight into the entry at the old count.
    increase_gco_block_size(&b.source, 4);
    int view_id = b.source.count++;
    put_fixture_entry(&b.source, view_id, GCO_VIEW_3D, create_view_3d(-1, "top", nullptr, nullptr, nullptr), 'n');
    // With entry 0 gone, the ids of the entries behind it drop by one, which is why face - 1 and
    // view_id - 1 are expected below.
    delete_gco_entity(b.source.items, s.point);
    const int visible[3] = {s.face, s.point, 9000};   // carried, not carried, outside the block
    add_int_arr_attribute_k_u(b.source.items, view_id, 30301, "view_visible_pmi", 3, visible, 'u');
    gco_block moved{nullptr, 0, 0, 0};
    ASSERT_EQ(copy_gco_block(&b.source, &b.target), 0);
    const attribute& copied = b.target.items[view_id - 1].attributes->items[0];
    EXPECT_EQ(copied.values[0].i, s.face - 1);
    // Unlike the 60010 reference, which keeps an id outside the block, this list replaces it with
    // -1.
    EXPECT_EQ(copied.values[1].i, -1);   // not carried, or outside the block: no entity of the target
    EXPECT_EQ(copied.values[2].i, -1);
    // The move has to come after the copy, because it takes the records out of the source.
    ASSERT_EQ(copy_move_block_gco_block(&b.source, &moved), 0);
    const attribute& kept = moved.items[view_id - 1].attributes->items[0];
    EXPECT_EQ(kept.values[0].i, s.face - 1);
    EXPECT_EQ(kept.values[1].i, -1);   // a move maps them alike
    EXPECT_EQ(kept.values[2].i, -1);
    free_gco_block(&moved);
}

TEST(CopyGcoBlock, UnsupportedTypeWritesNothing)
{
    Block_Pair b;
    build_brep_fixture(&b.source, 0);
    // The last entry is the one made unsupported, so a call that checked types only while writing
    // would already have handled the 15 entries before it.
    gco_data& odd = b.source.items[b.source.count - 1];
    odd.header->type = GCO_DIMENSION;
    void* group = odd.data;
    odd.data = std::malloc(8);
    ProgressCapture capture;
    EXPECT_EQ(copy_gco_block(&b.source, &b.target), -1);
    EXPECT_EQ(copy_move_block_gco_block(&b.source, &b.target), -1);
    EXPECT_EQ(capture.text(), "Error in copy block - unsupported type 11\nError in move block - unsupported type 11\n");
    EXPECT_EQ(b.target.count, 0);
    // The refused move must not have taken records from the source either.
    EXPECT_NE(b.source.items[0].data, nullptr);
    // The group's record and type are put back before the pair is destroyed, so that its cleanup
    // meets a matching type and record.
    std::free(odd.data);
    odd.data = group;
    odd.header->type = GCO_GROUP;
}

TEST(CopyGcoBlock, AllocationFailuresLeaveTheTargetAsItWas)
{
    Block_Pair b;
    build_brep_fixture(&b.source, 0);
    build_brep_fixture(&b.target, 0);
    b.target.capacity = b.target.capacity;   // room for the copy is made up front
    // Growing by 20 leaves space for the 16 entries to come, so the entry array need not grow
    // during the copy.
    increase_gco_block_size(&b.target, 20);
    std::vector<int> before = reference_digest(b.target);
    testing::internal::CaptureStdout();
    // The callback reports false for a failed copy and true once one succeeds; after a failure it
    // compares the whole target with its earlier digest.
    int failures = sweep_allocation_failures([&] {
        if (copy_gco_block(&b.source, &b.target) != 0) {
            EXPECT_EQ(reference_digest(b.target), before);
            // Entries past the count must be empty again too, as the digest covers just the
            // counted ones and would miss a half-built copy there.
            for (int i = b.target.count; i < b.target.capacity; ++i) EXPECT_EQ(b.target.items[i].header, nullptr);
            return false;
        }
        return true;
    });
    testing::internal::GetCapturedStdout();
    EXPECT_GT(failures, 40);
    // 16 old entries plus one complete copy: the failed attempts have added nothing.
    EXPECT_EQ(b.target.count, 32);
}

TEST(CopyMoveBlock, MovesRecordsAndDropsInvalidDetailMembers)
{
    Block_Pair b;
    brep_fixture_ids s = build_brep_fixture(&b.source, 0);
    // A plain copy taken beforehand must leave the source whole, or the move below could not carry
    // its 15 remaining entries.
    gco_block copied{nullptr, 0, 0, 0};
    ASSERT_EQ(copy_gco_block(&b.source, &copied), 0);
    void* face_record = b.source.items[s.face].data;
    delete_gco_entity(b.source.items, s.point);
    ProgressCapture capture;
    ASSERT_EQ(copy_move_block_gco_block(&b.source, &b.target), 0);
    // The message gives the detail's new number: it was entry 13 in the source and becomes 12 once
    // the point is gone.
    EXPECT_EQ(capture.text(), "copy_move_block_gco_block : Removed Invalid Detail Entities for Detail 12\n");
    EXPECT_EQ(b.target.count, 15);
    EXPECT_EQ(b.target.items[s.face - 1].data, face_record);   // the record itself moved
    // The source has to let go of the record, because both blocks free what they hold.
    EXPECT_EQ(b.source.items[s.face].data, nullptr);
    EXPECT_EQ(b.source.items[s.face].header, nullptr);
    detail* d = record<detail>(b.target, s.detail - 1);
    // In a move, a detail closes the gap left by the missing point, so its two members become one
    // and the solid slides to index 0. A copy would leave -1 there.
    ASSERT_EQ(d->num_ents, 1);
    EXPECT_EQ(d->items[0], s.solid - 1);
    EXPECT_EQ(record<detail>(b.target, s.group - 1)->items[0], -1);   // groups keep their members
    edge* e = record<edge>(b.target, s.edge0 - 1);
    EXPECT_EQ(e->faceid[0], s.face - 1);
    free_gco_block(&copied);
}

TEST(DeleteGcoEntity, EmptiesTheEntry)
{
    Block_Pair b;
    brep_fixture_ids s = build_brep_fixture(&b.source, 0);
    EXPECT_EQ(delete_gco_entity(b.source.items, -1), -1);
    EXPECT_EQ(delete_gco_entity(b.source.items, s.detail), 0);
    const gco_data& e = b.source.items[s.detail];
    // An emptied entry is marked by -999 in both number fields, besides its null pointers.
    EXPECT_EQ(e.he_id, -999);
    EXPECT_EQ(e.mark, -999);
    EXPECT_TRUE(!e.header && !e.data && !e.attributes && !e.relations);
}

TEST(CopyBrepBlock, CompactCopyInOldIdOrder)
{
    Block_Pair b;
    brep_fixture_ids s = build_brep_fixture(&b.source, 100);
    b.source.items[s.vertex0 + 2].he_id = -23;
    ASSERT_EQ(copy_brep_block(b.source.items, s.solid, &b.target), 0);
    ASSERT_EQ(b.target.count, 12);
    // The capacity is twice the 12 entries written, which leaves spare entries to look at below.
    EXPECT_EQ(b.target.capacity, 24);
    EXPECT_EQ(b.target.source_system, -1);
    EXPECT_EQ(b.target.items[0].header->type, GCO_BREP_OPEN);
    EXPECT_EQ(b.target.items[0].he_id, 100 + s.solid);
    for (int k = 1; k <= 11; ++k) {
        int old_id = s.plane + k - 1;
        // The negative he_id -23 becomes 0 here, whereas copy_gco_block keeps it; the others still
        // show their old id plus 100.
        EXPECT_EQ(b.target.items[k].he_id, old_id == s.vertex0 + 2 ? 0 : 100 + old_id);
    }
    // The solid takes entry 0 and the rest follow from 1 in old id order, so the plane, old id
    // 101, becomes 1. The formula does not hold for the solid itself, which is why solid
    // references are compared with 0.
    auto now = [&](int old_id) { return old_id - s.plane + 1; };
    EXPECT_EQ(record<brep>(b.target, 0)->faceid[0], now(s.face));
    face* f = record<face>(b.target, now(s.face));
    EXPECT_EQ(f->solid, 0);
    EXPECT_EQ(f->surfid, now(s.plane));
    EXPECT_EQ(f->edgeptr[1], now(s.edge0 + 1));
    EXPECT_EQ(f->edgeptr[3], -now(s.vertex0));
    // Directions are signs, not ids, so the -1 passes through unchanged.
    EXPECT_EQ(f->direction[1], -1);
    vertex* v = record<vertex>(b.target, now(s.vertex0));
    EXPECT_EQ(v->solid, 0);
    EXPECT_EQ(v->edgelist[0], now(s.edge0 + 2));
    edge* e = record<edge>(b.target, now(s.edge0 + 1));
    EXPECT_EQ(e->curvid, now(s.curve0 + 1));
    EXPECT_EQ(e->vertid[1], now(s.vertex0 + 2));
    EXPECT_EQ(b.target.items[12].he_id, 0);   // spare entries start zeroed
}

TEST(CopyBrepBlock, ForeignEdgesOfAVertex)
{
    Block_Pair b;
    brep_fixture_ids s = build_brep_fixture(&b.source, 0);
    vertex* v = record<vertex>(b.source, s.vertex0);
    // An id within the range of the solid's entities is not enough: 14 is the ditto, which the
    // solid does not reach, so it is dropped like 0.
    set_vertex_edges(v, {s.edge0, 0, 14});   // 0: outside the range; 14: inside, not reached
    ASSERT_EQ(copy_brep_block(b.source.items, s.solid, &b.target), 0);
    // With the fixture at 0 the plane is entry 1 on both sides, so the old vertex id is also the
    // new one.
    vertex* copy = record<vertex>(b.target, s.vertex0);
    ASSERT_EQ(copy->ncurves, 1);
    EXPECT_EQ(copy->edgelist[0], s.edge0);
}

TEST(CopyBrepBlock, FailuresMakeNothing)
{
    Block_Pair b;
    brep_fixture_ids s = build_brep_fixture(&b.source, 0);
    // The starting entity must be a solid; a face is refused.
    EXPECT_EQ(copy_brep_block(b.source.items, s.face, &b.target), -1);
    record<face>(b.source, s.face)->surfid = s.point;   // a point is no surface
    {
        // The inner scope ends the capture before the later calls.
        ProgressCapture capture;
        EXPECT_EQ(copy_brep_block(b.source.items, s.solid, &b.target), -1);
        EXPECT_EQ(capture.text(), "Error in copy brep block - unsupported type 1\n");
    }
    EXPECT_EQ(b.target.items, nullptr);
    EXPECT_EQ(b.target.count, 0);
    // The surface is repaired first, so that the next failure comes from the bad curve id alone.
    record<face>(b.source, s.face)->surfid = s.plane;
    record<edge>(b.source, s.edge0 + 2)->curvid = -3;   // reaches a negative id: refused
    EXPECT_EQ(copy_brep_block(b.source.items, s.solid, &b.target), -1);
    record<edge>(b.source, s.edge0 + 2)->curvid = s.curve0 + 2;

    testing::internal::CaptureStdout();
    int failures = sweep_allocation_failures([&] {
        // A fresh block per attempt, so that a null items pointer proves this attempt kept
        // nothing.
        gco_block out{nullptr, 0, 0, 0};
        if (copy_brep_block(b.source.items, s.solid, &out) != 0) {
            EXPECT_EQ(out.items, nullptr);
            return false;
        }
        free_gco_block(&out);
        return true;
    });
    testing::internal::GetCapturedStdout();
    EXPECT_GT(failures, 30);
}

// The face's plane and the curves of its three edge uses (the vertex loop adds nothing) land
// on consecutive layers, coloured.
TEST(CopyFaceGeometryColoured, SurfaceGreenCurvesRedOnConsecutiveLayers)
{
    Block_Pair b;
    brep_fixture_ids id = build_brep_fixture(&b.source, 0);
    b.target.source_system = -1;
    int layer = 7;
    ASSERT_EQ(copy_face_geometry_coloured(&b.target, &layer, b.source.items, id.face), 0);
    ASSERT_EQ(b.target.count, 4);
    // The layer is advanced past the last one used: four entities on layers 7 to 10 leave 11 for
    // the next call.
    EXPECT_EQ(layer, 11);
    const int want_types[4] = {GCO_PLANE, GCO_STRING, GCO_STRING, GCO_STRING};
    const int want_colours[4] = {0x00FF00, 0xFF0000, 0xFF0000, 0xFF0000};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(b.target.items[k].header->type, want_types[k]);
        EXPECT_EQ(b.target.items[k].header->layer, 7 + k);
        EXPECT_EQ(b.target.items[k].header->state, 'n');
        int system = 0, colour = 0;
        ASSERT_EQ(get_colour_attribute(b.target.items, k, &system, &colour), 0);
        EXPECT_EQ(system, 100);
        EXPECT_EQ(colour, want_colours[k]);
    }
    // Only a face is accepted as the starting entity; the solid is refused.
    EXPECT_EQ(copy_face_geometry_coloured(&b.target, &layer, b.source.items, id.solid), -1);
}
