// The small-feature loop's bound of three cycles and the end of a closed solid whose last face
// goes. Cycles are read from the progress lines: every pass writes its DEBUG line "INFO :
// Processing fix_opt=N loop", and a cycle starts with the line of pass 1.
#include "brep/repair/small_feature_removal.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/repair/sew_exploded_fixture.h"
#include "brep/repair/solid_analysis.h"
#include "brep/validate/topology_check.h"
#include "geom/eval/geom_test_support.h"
#include "model/attributes.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

const double SFL_TOL = .01;

// The pass lines are DEBUG lines: the printer is switched on for the test's scope.
class DebugLinesOn {
public:
    DebugLinesOn() : saved_(debug_on) { debug_on = 1; }
    ~DebugLinesOn() { debug_on = saved_; }

private:
    int saved_;
};

// The loop's run read from its progress text: per cycle, the passes (digits in order) whose
// pass line was written, and the passes in which a "#AMSG00" line (an attempt) was written.
struct loop_run {
    std::vector<std::string> passes;
    std::vector<std::string> attempts;
};

loop_run sfl_read_cycles(const std::string& text)
{
    const std::string pass_line = "INFO : Processing fix_opt=";
    loop_run run;
    std::istringstream in(text);
    std::string line;
    char pass = '0';
    while (std::getline(in, line)) {
        if (line.compare(0, pass_line.size(), pass_line) == 0) {
            pass = line[pass_line.size()];
            EXPECT_EQ(line, pass_line + pass + " loop");
            if (pass == '1') {
                run.passes.emplace_back();
                run.attempts.emplace_back();
            }
            if (!run.passes.empty()) run.passes.back() += pass;
        } else if (line.compare(0, 8, "#AMSG00 ") == 0 && !run.attempts.empty() &&
                   (run.attempts.back().empty() || run.attempts.back().back() != pass)) {
            run.attempts.back() += pass;
        }
    }
    return run;
}

// A prism of height 1 over two lobes joined by a neck: a notch from below with a flat tip 1.5
// tol across (not a short edge) whose side lies w below the straight top side y = .5.
int flat_notch_prism(RepairModel& m, double w, std::vector<int>* faces)
{
    const double half = .75 * SFL_TOL;
    return build_prism(m, {0, 0, 1 - half, .5 - w, 1 + half, .5 - w, 2, 0, 2, .5, 0, .5}, faces);
}

// True when a face of the solid carries an attribute that one of the passes treats (a short
// edge, a sliver width, an edge-edge width, a crossing or a minimum width below tol).
bool sfl_has_treated_feature(RepairModel& m, int solid, double tol)
{
    auto first = [&](int id, int key, int n, double* v) {
        int at = -1;
        return find_attribute(m.entries(), id, key, &at) == 0 &&
               get_double_attribute_values(m.entries(), id, at, &n, v) == 0;
    };
    for (int f : body_faces(m, solid)) {
        double v[9] = {0};
        if ((first(f, FACE_SLIVER_WIDTH_ATTR, 1, v) && v[0] >= 0 && v[0] < 1.001 * tol) ||
            first(f, FACE_SELF_INTERSECT_ATTR, 5, v) || (first(f, FACE_MIN_WIDTH_ATTR, 9, v) && v[2] < tol))
            return true;
        const face* fr = m.face_of(f);
        int entries = 0;
        for (int d = 0; d < fr->ndom; d++) entries += fr->nedges[d];
        std::vector<double> widths((size_t)entries + 1);
        if (entries > 0 && first(f, FACE_EDGE_EDGE_WIDTH_ATTR, entries, widths.data()))
            for (int k = 0; k < entries; k++)
                if (fr->edgeptr[k] > 0 && widths[(size_t)k] >= 0 && widths[(size_t)k] < 1.01 * tol) return true;
        for (int k = 0; k < entries; k++) {
            const int e = fr->edgeptr[k];
            if (e > 0 && m.edge_of(e)->faceid[0] == f && first(e, EDGE_CURVE_LENGTH_ATTR, 1, v) && tol > v[0])
                return true;
        }
    }
    return false;
}

// The loop on solids that need one, two and three cycles, and on one that is still changing
// when its third cycle ends. The chamfer strip's short end edges go in pass 1 and the strip in
// pass 2 of the first cycle; the second cycle finds nothing. The flat notch's neck is repaired by the pinch pass (pass 4) of
// the first cycle; that leaves a sliver face which only the sliver pass (pass 2) of the second
// cycle removes. With the tip .8 tol or more below the top side, the repair also leaves a narrow
// spike on the bottom face that the spike pass tries (and so counts as a change, pass 3) in
// every later cycle: the loop ends there only because of its bound, the analysis still marks
// the spike, and a second call runs three cycles again. Every solid stays consistent.
TEST(SmallFeatureLoopCycles, StopsAfterThreeCyclesEvenWhileEachCycleChangesTheSolid)
{
    enum { CUBE, CHAMFER, NOTCH };
    struct Case {
        const char* name;
        int kind;
        double size;                        // the feature's width, in tolerances
        std::vector<std::string> attempts;  // per cycle, the passes that tried something
        bool left_over;                     // the analysis still marks a feature afterwards
    };
    const Case cases[] = {
        {"cube without features", CUBE, 0, {""}, false},
        {"chamfer strip .9 tol wide: one cycle of work", CHAMFER, .9, {"12", ""}, false},
        {"flat notch .5 tol below the side: two cycles of work", NOTCH, .5, {"4", "2", ""}, false},
        {"flat notch .9 tol below the side: work in every cycle", NOTCH, .9, {"4", "23", "3"}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        UnitsScope mm(1.0);
        DebugLinesOn debug;
        RepairModel m;
        const double w = k.size * SFL_TOL;
        const int solid = k.kind == CUBE      ? build_cube(m, 1.0, CUBE_PLANES).solid
                          : k.kind == CHAMFER ? chamfered_cube(m, w / std::sqrt(2.0))
                                              : flat_notch_prism(m, w, nullptr);
        ASSERT_EQ(check_brep_topology(m.entries(), solid), 0);
        ASSERT_EQ(check_viewer_tols(&m.block, solid, SFL_TOL, SFL_TOL, SFL_TOL), 0);
        int rc = -2;
        const std::string text =
            capture_progress_lines([&] { rc = fix_solid_small_features(&m.block, SFL_TOL, solid); });
        EXPECT_EQ(rc, 0);
        const loop_run run = sfl_read_cycles(text);
        EXPECT_EQ(run.attempts, k.attempts) << text;
        EXPECT_EQ(run.passes, std::vector<std::string>(k.attempts.size(), "1234")) << text;
        // No attempt failed: by the loop's rules every attempt above counted as a change.
        EXPECT_EQ(text.find("FAILED"), std::string::npos) << text;
        EXPECT_EQ(text.find(" NOT "), std::string::npos) << text;
        // The solid stays consistent.
        ASSERT_TRUE(m.live(solid));
        EXPECT_EQ(m.type_of(solid), GCO_BREP_CLOSED);
        EXPECT_EQ(check_brep_topology(m.entries(), solid), 0);
        EXPECT_TRUE(faces_form_closed_shell(m, body_faces(m, solid), SFL_TOL));
        ASSERT_EQ(check_viewer_tols(&m.block, solid, SFL_TOL, SFL_TOL, SFL_TOL), 0);
        EXPECT_EQ(sfl_has_treated_feature(m, solid, SFL_TOL), k.left_over);
        if (!k.left_over) continue;
        // A fourth cycle would have found work: called again, the loop again stops at three.
        const std::string again =
            capture_progress_lines([&] { rc = fix_solid_small_features(&m.block, SFL_TOL, solid); });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(sfl_read_cycles(again).attempts, std::vector<std::string>({"3", "3", "3"})) << again;
        EXPECT_EQ(check_brep_topology(m.entries(), solid), 0);
        EXPECT_TRUE(faces_form_closed_shell(m, body_faces(m, solid), SFL_TOL));
    }
}

// A closed solid whose every edge is shorter than the tolerance loses its faces to the small
// edge pass one by one; with the last face the solid's record goes. The loop writes "#AMSG00
// Removal of small features has led to deletion of solid" and returns at once with 0 (no
// further pass); the slot keeps the ids of a deleted entry and holds an empty open B-rep (type
// 27, complet 1, one shell without faces); no face, edge, vertex, curve or surface of the solid
// is left in the block. The tetrahedron's removal also meets a short edge whose deletion fails
// after its face has gone. At a tolerance below the cube's side nothing changes.
TEST(SmallFeatureLoopDeletedSolid, SolidWhoseLastFaceGoesEndsAsAnEmptyOpenBrep)
{
    enum { CUBE, TETRAHEDRON };
    struct Case {
        const char* name;
        int kind;
        double size;  // side of the cube, legs of the tetrahedron's right-angled corner
        double tol;
        bool deleted;
    };
    const Case cases[] = {
        {"cube of side .5 tol", CUBE, .005, SFL_TOL, true},
        {"tetrahedron of legs .4 tol", TETRAHEDRON, .004, SFL_TOL, true},
        {"cube of side 1.25 tol", CUBE, .005, .004, false},
    };
    const std::string deleted_line = "#AMSG00 Removal of small features has led to deletion of solid\n";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        UnitsScope mm(1.0);
        DebugLinesOn debug;
        RepairModel m;
        const double s = k.size;
        const int solid = k.kind == CUBE ? build_cube(m, s, CUBE_PLANES).solid
                                         : build_polyhedron(m, {0, 0, 0, s, 0, 0, 0, s, 0, 0, 0, s},
                                                            {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
        ASSERT_EQ(check_brep_topology(m.entries(), solid), 0);
        ASSERT_EQ(check_viewer_tols(&m.block, solid, k.tol, k.tol, k.tol), 0);
        const std::string before = block_state(m);
        int rc = -2;
        const std::string text = capture_progress_lines([&] { rc = fix_solid_small_features(&m.block, k.tol, solid); });
        EXPECT_EQ(rc, 0);
        if (!k.deleted) {
            EXPECT_EQ(text.find("#AMSG00"), std::string::npos) << text;
            EXPECT_EQ(block_state(m), before);
            continue;
        }
        // The message once, as the last line, in the first pass.
        ASSERT_GE(text.size(), deleted_line.size());
        EXPECT_EQ(text.substr(text.size() - deleted_line.size()), deleted_line) << text;
        EXPECT_EQ(text.find(deleted_line), text.size() - deleted_line.size()) << text;
        EXPECT_EQ(sfl_read_cycles(text).passes, std::vector<std::string>({"1"})) << text;
        // The slot: a deleted entry's ids, an empty open B-rep record.
        const gco_data& slot = m.block.items[solid];
        EXPECT_LT(slot.he_id, 0);
        EXPECT_EQ(slot.mark, GCO_DEAD_DELETED);
        EXPECT_EQ(m.type_of(solid), GCO_BREP_OPEN);
        const brep* b = m.solid_of(solid);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->complet, 1);
        ASSERT_EQ(b->nshells, 1);
        EXPECT_EQ(b->nfaces[0], 0);
        EXPECT_TRUE(body_faces(m, solid).empty());
        // Nothing of the solid is left: every other entry is dead and empty, so no entity can
        // name one that went.
        for (int id = 1; id < m.block.count; id++) {
            if (id == solid) continue;
            EXPECT_EQ(m.block.items[id].data, nullptr) << id << " type " << m.type_of(id);
            EXPECT_LT(m.block.items[id].he_id, 0) << id;
        }
        // The caller's clean-up and a second run on the empty record change nothing.
        EXPECT_EQ(check_brep_topology(m.entries(), solid), 0);
        EXPECT_EQ(remove_solid_tolerance_attributes(&m.block, solid), 0);
        const std::string emptied = block_state(m);
        const std::string second = capture_progress_lines([&] { rc = fix_solid_small_features(&m.block, k.tol, solid); });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(second.find("#AMSG00"), std::string::npos) << second;
        EXPECT_EQ(block_state(m), emptied);
    }
}

// The spike pass's way for a face without edge uses: the face and its surface go from the
// solid's list; the solid record goes with the last face of its only shell.
TEST(SmallFeatureLoopDeletedSolid, EmptyFaceDeletionTakesTheSolidWithItsLastFace)
{
    RepairModel m;
    const int plane_a = add_polygon_plane(m, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    const int plane_b = add_polygon_plane(m, {0, 0, 1, 0, 1, 1, 1, 0, 1});
    const int a = m.add_face(plane_a, {}), b = m.add_face(plane_b, {});
    const int solid = m.add_solid({a, b});
    struct Step {
        int face, surface;
        bool solid_left;
    };
    for (const Step& step : {Step{a, plane_a, true}, Step{b, plane_b, false}}) {
        SCOPED_TRACE(step.face);
        int rc = -2;
        const std::string text =
            capture_progress_lines([&] { rc = delete_empty_solid_face(m.entries(), step.face); });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(text, "INFO  : deleting face " + std::to_string(step.face) + " from solid " + std::to_string(solid) +
                            "\n");
        EXPECT_FALSE(m.live(step.face));
        EXPECT_FALSE(m.live(step.surface));
        EXPECT_EQ(m.live(solid), step.solid_left);
        if (step.solid_left) {
            EXPECT_EQ(body_faces(m, solid), std::vector<int>({b}));
        }
    }
}

} // namespace
