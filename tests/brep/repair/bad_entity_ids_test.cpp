// Ids from outside data given to the measuring and mending routines of solid repair: an id that
// names no entry (negative, or beyond the block's count where the routine has the block), the
// placeholder entry 0, a dead entry and an entry of the wrong type each give the routine's
// failure and leave the block exactly as it was (deep compare).
#include "brep/fitting/fix_tables.h"
#include "brep/repair/bow_tie_surfaces.h"
#include "brep/repair/degenerate_vertices.h"
#include "brep/repair/edge_curve_trim.h"
#include "brep/repair/repair_solid_fixture.h"
#include "brep/validate/face_curvelist_simple.h"
#include "brep/validate/face_loop_boxes.h"
#include "brep/validate/iso_face_split.h"
#include "brep/validate/short_edges.h"
#include "brep/validate/small_feature_edges.h"
#include "brep/validate/vertex_position_fix.h"
#include "brep/validate/closed_face_trims.h"
#include "brep/validate/solid_entity_index.h"
#include "model/gco_entries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Which entity the routine expects, for the wrong-type case.
enum bei_expects { BEI_VERTEX, BEI_EDGE, BEI_FACE, BEI_SOLID };

// One row per routine. The call member adapts each signature to (model, id) and returns the
// routine's int result, so the same loop can drive them all while the other arguments stay fixed.
struct bei_case {
    const char* name;
    bei_expects expects;
    bool has_block;   // the routine has the block's count and must refuse ids beyond it
    int failure;      // the routine's failure result
    std::function<int(RepairModel&, int)> call;
};

std::vector<bei_case> bei_cases()
{
    // A row's has_block must agree with its lambda: true where it passes &m.block, false where it
    // passes only m.entries(). The bare array carries no length, so an id past its end could not
    // be recognised there. The 1e6 tolerances dwarf the cube's side of 10, so a refusal cannot be
    // put down to size or distance.
    return {
        {"fix_vertex_position_from_edges", BEI_VERTEX, false, -1,
         [](RepairModel& m, int id) { return fix_vertex_position_from_edges(m.entries(), id, .01); }},
        {"merge_coincident_vertices (keep)", BEI_VERTEX, false, -1,
         [](RepairModel& m, int id) { return merge_coincident_vertices(m.entries(), id, 2, 1e6); }},
        {"merge_coincident_vertices (merge)", BEI_VERTEX, false, -1,
         [](RepairModel& m, int id) { return merge_coincident_vertices(m.entries(), 2, id, 1e6); }},
        {"is_short_edge", BEI_EDGE, false, -1,
         [](RepairModel& m, int id) { return is_short_edge(m.entries(), id, 1e6); }},
        {"delete_short_edge", BEI_EDGE, true, -1,
         [](RepairModel& m, int id) { return delete_short_edge(&m.block, id, 1); }},
        {"delete_short_edge_checked", BEI_EDGE, true, -1,
         [](RepairModel& m, int id) { return delete_short_edge_checked(&m.block, id, 1e6); }},
        {"retrim_edge_curve_to_vertices", BEI_EDGE, true, -1,
         [](RepairModel& m, int id) { return retrim_edge_curve_to_vertices(&m.block, id); }},
        {"trim_edge_curve_to_vertices", BEI_EDGE, true, -1,
         [](RepairModel& m, int id) { return trim_edge_curve_to_vertices(&m.block, id); }},
        {"remove_small_face", BEI_FACE, true, -1,
         [](RepairModel& m, int id) { return remove_small_face(&m.block, id, 1e6); }},
        {"fill_face_curvelist_simple", BEI_FACE, true, -1,
         [](RepairModel& m, int id) { return fill_face_curvelist_simple(&m.block, id); }},
        {"align_face_loops_by_period", BEI_FACE, false, -1,
         [](RepairModel& m, int id) { return align_face_loops_by_period(m.entries(), id); }},
        {"trim_closed_face_surface", BEI_FACE, false, -1,
         [](RepairModel& m, int id) { return trim_closed_face_surface(m.entries(), id); }},
        {"split_face_at_iso", BEI_FACE, true, -1,
         [](RepairModel& m, int id) {
             int n_new = 0;
             int* faces = nullptr;
             // The result is kept in r because the array has to be freed before returning.
             const int r = split_face_at_iso(&m.block, id, 1, .5, &n_new, &faces);
             // faces starts as null, so this free does nothing when the routine fails without
             // allocating a list.
             std::free(faces);
             return r;
         }},
        {"get_solid_max_entity_index", BEI_SOLID, false, -1,
         [](RepairModel& m, int id) { return get_solid_max_entity_index(m.entries(), id); }},
        {"check_vertex_edge_extents", BEI_SOLID, true, -1,
         [](RepairModel& m, int id) {
             // The signature needs somewhere to put the measure; its value is dropped, as the test
             // compares the result alone.
             double largest = 0;
             return check_vertex_edge_extents(&m.block, id, &largest);
         }},
        {"fix_degenerate_surface_vertices", BEI_SOLID, true, -1,
         [](RepairModel& m, int id) { return fix_degenerate_surface_vertices(&m.block, id, .05); }},
    };
}

} // namespace

// Each routine gets a fresh cube, but its bad ids run one after another on that same model. That
// works because each call must leave the block unchanged; once one call alters it, later ids of
// that routine start from a changed block.
TEST(BadEntityIds, EveryKindOfBadIdGivesTheFailureAndChangesNothing)
{
    for (const bei_case& c : bei_cases()) {
        RepairModel m;
        const cube_ids cube = build_cube(m, 10.0, CUBE_BILINEAR);
        // A dead vertex entry: made and deleted again.
        const int dead = m.add_vertex(1, 2, 3);
        ASSERT_EQ(delete_entity(m.entries(), dead), 0);
        // An entry of another type than the routine expects.
        int wrong = cube.surfaces[0];
        // Routines expecting an edge or a face keep the surface id chosen above. Vertex routines
        // get a live edge and solid routines a live face, so the entry exists and its type alone
        // is wrong.
        if (c.expects == BEI_VERTEX) wrong = cube.edges[0];
        if (c.expects == BEI_SOLID) wrong = cube.faces[0];
        std::vector<std::pair<std::string, int>> ids = {
            {"negative", -1}, {"far negative", -1000}, {"placeholder 0", 0}, {"dead", dead}, {"wrong type", wrong}};
        if (c.has_block) {
            // Entries are numbered from 0, so the count itself is the first id past the end: with
            // 40 entries, 39 is the last one and 40 must be refused. This catches a bound check
            // that is off by one.
            ids.push_back({"the count", m.block.count});
            ids.push_back({"beyond the count", m.block.count + 1000});
        }
        for (const auto& [kind, id] : ids) {
            SCOPED_TRACE(std::string(c.name) + ": " + kind);
            // The state is taken anew for each id, so a difference is reported under the id that
            // caused it.
            const std::string before = block_state(m);
            EXPECT_EQ(c.call(m, id), c.failure);
            EXPECT_EQ(block_state(m), before);
        }
    }
}

// Here the face id is good and the fault lies one step further, in the surface the face refers to.
// Both forms are tried: a reference to a deleted entry and a negative reference.
TEST(BadEntityIds, FaceWhoseSurfaceIsGoneIsNotTrimmed)
{
    RepairModel m;
    const cube_ids cube = build_cube(m, 10.0, CUBE_BILINEAR);
    ASSERT_EQ(delete_entity(m.entries(), cube.surfaces[2]), 0);
    const std::string before = block_state(m);
    EXPECT_EQ(trim_closed_face_surface(m.entries(), cube.faces[2]), -1);
    EXPECT_EQ(block_state(m), before);
    // This edit comes after the state was compared, and on another face than the first case, so
    // here the result alone is checked.
    m.face_of(cube.faces[3])->surfid = -1;
    EXPECT_EQ(trim_closed_face_surface(m.entries(), cube.faces[3]), -1);
}
