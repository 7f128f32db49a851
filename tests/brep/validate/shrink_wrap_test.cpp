// Shrink wrap, hole points and the bounding-box orientation test on the plate of
// plate_fixture.h: closed results keep the plate's full volume (10 x 10 x 4) and pass the
// topology checker; the tagging modes leave the solid as it was and add one point per hole.
#include "brep/validate/face_curvelist.h"
#include "brep/validate/hole_points.h"
#include "brep/validate/plate_fixture.h"
#include "brep/validate/shrink_wrap.h"
#include "brep/validate/solid_block_passes.h"
#include "brep/validate/topology_check.h"

#include "blockops/solid_removal.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/colours.h"
#include "model/curve_records.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "model/progress_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace {

// 10 x 10 x 4 = 400. Filling a hole and cutting off a boss both lead back to this number, so one
// constant serves the wrapped plates of all the cases.
const double PLATE_VOLUME = PLATE_WIDTH * PLATE_DEPTH * PLATE_HEIGHT;

// Holds one model and the result of the latest wrap. A test builds a plate in `m`, sets the global
// options, calls wrap() and then reads `count`, `list` and the entries of the block; written()
// gives the text the run printed. The options are globals and an environment variable, which
// outlive a test, so TearDown puts them back.
class ShrinkWrap : public ProgressFixture {
protected:
    void TearDown() override
    {
        tag_holes = 0;
        strip_val = -1;
        current_feature_detail = -1;
        unsetenv("QN_LIMIT_HOLE_SIZE_OFF");
        // The list of the last wrap belongs to the fixture and is released here, before the base
        // class does its own teardown.
        std::free(list);
        ProgressFixture::TearDown();
    }
    // Runs the wrap and may be called repeatedly in one test: the list of the call before is freed
    // first. Ids read from `list` therefore have to be used or copied before the next call.
    int wrap(int solid)
    {
        std::free(list);
        list = nullptr;
        // A value no test expects, so that a count of 0 afterwards shows that the call wrote it.
        count = 99;
        return shrink_wrap_solid(&m.block, solid, &count, &list);
    }
    // Sums over the shells, so faces of a solid with several shells are counted together; a plain
    // plate gives 6.
    int face_count(int solid)
    {
        const brep* b = m.solid_of(solid);
        int total = 0;
        for (int s = 0; s < b->nshells; s++) total += b->nfaces[s];
        return total;
    }
    // The entries below `end`, as a text, for comparing before and after.
    std::string state(int end)
    {
        // Records he_id for each entry, the loop sizes of faces, the face count and first two
        // faces of edges, and whether a solid is open or closed. Coordinates and vertex data are
        // not part of the text, so equal texts mean unchanged topology in these terms, not
        // identical geometry. Passing the old block count as `end` leaves out entries appended
        // later.
        std::ostringstream out;
        for (int i = 0; i < end; i++) {
            const gco_data& e = m.block.items[i];
            out << i << ":" << e.he_id;
            if (m.type_of(i) == GCO_FACE) {
                const face* f = m.face_of(i);
                out << " f" << f->ndom;
                for (int k = 0; k < f->ndom; k++) out << "," << f->nedges[k];
            } else if (m.type_of(i) == GCO_EDGE) {
                const edge* d = m.edge_of(i);
                out << " e" << d->nface << "," << d->faceid[0] << "," << d->faceid[1];
            } else if (m.type_of(i) == GCO_BREP_CLOSED || m.type_of(i) == GCO_BREP_OPEN) {
                // The type is written out because a solid turning from closed to open would
                // otherwise leave its line the same.
                out << " b" << m.type_of(i);
            }
            out << "\n";
        }
        return out.str();
    }
    // The number in a point's "Hole-Location-<n>" name, -1 without one.
    int hole_number(int point)
    {
        char name[80] = "";
        // A failed lookup gives -1. Tests that compare two numbers as "one more than" then fail
        // when both names are missing, as -1 is not -1 + 1.
        if (get_tag_attribute(m.entries(), point, name, sizeof name) != 0) return -1;
        int n = -1;
        // sscanf returns the number of fields it converted, so a name with another prefix, or with
        // no number after it, also ends as -1.
        return std::sscanf(name, "Hole-Location-%d", &n) == 1 ? n : -1;
    }

    PlateModel m;
    int count = 0;
    int* list = nullptr;
};

// Checks the measuring tools before the other tests lean on them. With A the area of the square
// feature, the expected volumes are 400, 400 - 2A, 400 - 4A and 400 + 2A: the blind hole and the
// boss are 2 deep or high, the through hole runs the full 4.
TEST_F(ShrinkWrap, FixtureVolumesFollowTheirClosedForms)
{
    struct Case { plate_feature feature; double volume; };
    const Case cases[] = {
        {PLATE_PLAIN, PLATE_VOLUME},
        {PLATE_BLIND_HOLE, PLATE_VOLUME - PLATE_FEATURE_DEPTH * plate_feature_area(4)},
        {PLATE_THROUGH_HOLE, PLATE_VOLUME - PLATE_HEIGHT * plate_feature_area(4)},
        {PLATE_BOSS, PLATE_VOLUME + PLATE_FEATURE_DEPTH * plate_feature_area(4)},
    };
    for (const Case& c : cases) {
        PlateModel model;
        plate_ids ids = model.build_plate(c.feature, 4);
        EXPECT_NEAR(polygon_solid_volume(model.entries(), ids.solid), c.volume, 1e-9) << c.feature;
        EXPECT_EQ(check_brep_topology(model.entries(), ids.solid), 0) << c.feature;
    }
}

// Every row must yield the closed six-sided plate of volume 400 as its first solid. What differs
// is whether the feature's faces are dropped or come back as a second, open solid.
TEST_F(ShrinkWrap, HolesCloseToTheFullPlateAndBossesComeBackApart)
{
    struct Case {
        plate_feature feature;
        int sides;
        bool size_limit_off;
        double strip;
        int count;             // solids that replace the plate
        int second_faces;      // faces of the second solid (open), when there is one
        const char* line;      // a line the run must print, or null
    };
    // Faces of a feature are its n walls plus a floor or cap. The square boss returns 4 + 1 = 5
    // faces; the blind hole with 8 sides has 9 and is closed without a remainder, the one with 9
    // sides has 10 and reaches the limit, so its faces are handed back. The last row repeats that
    // hole with the limit switched off.
    const Case cases[] = {
        {PLATE_BLIND_HOLE, 4, false, -1, 1, 0, " with inner domain\nProcess inner domain index 1\n"},
        {PLATE_THROUGH_HOLE, 4, false, -1, 1, 0, nullptr},
        {PLATE_BOSS, 4, false, -1, 2, 5, nullptr},
        {PLATE_BOSS, 4, false, 8.0, 1, 0, nullptr},    // the boss's box diagonal is below 8
        {PLATE_BLIND_HOLE, 8, false, -1, 1, 0, nullptr},   // 9 faces: below the limit of 10
        {PLATE_BLIND_HOLE, 9, false, -1, 2, 10, "Leaving hole with 10 faces : maximum faces in a hole is 10\n"},
        {PLATE_BLIND_HOLE, 9, true, -1, 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        // The model is reused between rows, so ids from an earlier row mean nothing after this;
        // they are taken afresh from build_plate.
        m.clear();
        plate_ids ids = m.build_plate(c.feature, c.sides);
        strip_val = c.strip;
        if (c.size_limit_off) {
            setenv("QN_LIMIT_HOLE_SIZE_OFF", "", 1);
        } else {
            // Needed in each row without the switch, as a variable set by an earlier row or by the
            // surrounding shell would lift the limit here too.
            unsetenv("QN_LIMIT_HOLE_SIZE_OFF");
        }
        const std::string label = std::to_string(c.feature) + "/" + std::to_string(c.sides);
        ASSERT_EQ(wrap(ids.solid), 0) << label;
        // Asserted rather than expected: the lines below index `list` by this count.
        ASSERT_EQ(count, c.count) << label;
        // A negative he_id marks an entry as dropped: the source plate is replaced by the solids
        // in the list.
        EXPECT_LT(m.block.items[ids.solid].he_id, 0) << label;
        const int plate = list[0];
        EXPECT_EQ(m.type_of(plate), GCO_BREP_CLOSED) << label;
        EXPECT_NEAR(polygon_solid_volume(m.entries(), plate), PLATE_VOLUME, 1e-9) << label;
        EXPECT_EQ(check_brep_topology(m.entries(), plate), 0) << label;
        EXPECT_EQ(face_count(plate), 6) << label;
        if (c.count == 2) {
            EXPECT_EQ(m.type_of(list[1]), GCO_BREP_OPEN) << label;
            EXPECT_EQ(face_count(list[1]), c.second_faces) << label;
        }
        if (c.line) {
            EXPECT_NE(written().find(c.line), std::string::npos) << label << written();
        }
    }
}

// Mode 0 wraps and modes 1 to 3 tag; without an inner loop none of them may change or append
// anything. One plate serves all four modes, since each must leave it as it found it.
TEST_F(ShrinkWrap, SolidsWithoutInnerDomainsAreLeftInEveryMode)
{
    const plate_ids ids = m.build_plate(PLATE_PLAIN, 0);
    const std::string before = state(m.block.count);
    for (int mode : {0, 1, 2, 3}) {
        tag_holes = mode;
        ASSERT_EQ(wrap(ids.solid), 0);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(state(m.block.count), before);
    }
}

// In the tagging modes the call succeeds with a count of 0, and its result is the points appended
// to the block. A through hole has a rim on the top and one on the bottom, which is why the same
// plate gives one point in mode 2 and two in mode 3; a boss gives none.
TEST_F(ShrinkWrap, TaggingLeavesTheSolidAndMarksEachHoleOnce)
{
    struct Case { plate_feature feature; int mode; int points; };
    const Case cases[] = {
        {PLATE_BLIND_HOLE, 1, 1},
        {PLATE_THROUGH_HOLE, 2, 1},    // both ends reach one hole
        {PLATE_THROUGH_HOLE, 3, 2},    // tag_all_holes tests each end
        {PLATE_BOSS, 1, 0},
    };
    for (const Case& c : cases) {
        m.clear();
        const plate_ids ids = m.build_plate(c.feature, 4);
        // The plate is the one member of a detail: the points join it.
        const int32_t members[1] = {ids.solid};
        const int holder = m.add(GCO_DETAIL, create_detail(DETAIL_MEMBERS, 1, members));
        // The points are expected to carry this same 'g' state once they have joined the detail
        // that holds the solid.
        m.block.items[ids.solid].header->state = 'g';
        current_feature_detail = holder;
        tag_holes = c.mode;
        // Taken after the detail is added, so that the new points have the ids end, end + 1 and so
        // on, and the state text covers everything that existed before the call.
        const int end = m.block.count;
        const std::string before = state(end);
        ASSERT_EQ(wrap(ids.solid), 0);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(state(end), before);
        ASSERT_EQ(m.block.count, end + c.points);
        const detail* d = static_cast<const detail*>(m.block.items[holder].data);
        ASSERT_EQ(d->num_ents, 1 + c.points);
        for (int p = 0; p < c.points; p++) {
            const int pid = end + p;
            // Slot 0 still holds the solid; points are appended behind it in the order they were
            // made.
            EXPECT_EQ(d->items[1 + p], pid);
            EXPECT_EQ(m.block.items[pid].header->state, 'g');
            EXPECT_EQ(m.block.items[pid].he_id, 1);
            int system = 0, colour = 0;
            EXPECT_EQ(get_colour_attribute(m.entries(), pid, &system, &colour), 0);
            EXPECT_EQ(system, 100);
            EXPECT_EQ(colour, 65280);
            if (p > 0) {
                // Compared with the point before instead of a fixed number, because the numbering
                // carries on from holes tagged earlier in the run.
                EXPECT_EQ(hole_number(pid), hole_number(pid - 1) + 1);
            }
            // At a vertex of the hole's rim.
            const struct point* at = static_cast<const struct point*>(m.block.items[pid].data);
            // top_ring lists the upper rim alone. The hole goes straight down, so a vertex of the
            // lower rim has the same x and y, and z may be either 4 or 0.
            bool on_rim = false;
            for (const int v : ids.top_ring) {
                const double* o = m.vertex_of(v)->org;
                on_rim = on_rim || (std::fabs(o[0] - at->x) + std::fabs(o[1] - at->y) < 1e-12 &&
                                    (std::fabs(at->z - PLATE_HEIGHT) < 1e-12 || std::fabs(at->z) < 1e-12));
            }
            EXPECT_TRUE(on_rim) << at->x << " " << at->y << " " << at->z;
        }
        if (c.points == 2) {
            // Each end of the through hole is marked at its own rim: one on top, one below.
            const double z0 = static_cast<const struct point*>(m.block.items[end].data)->z;
            const double z1 = static_cast<const struct point*>(m.block.items[end + 1].data)->z;
            // The absolute difference leaves open which end is marked first; two points on the
            // same rim would give 0.
            EXPECT_DOUBLE_EQ(std::fabs(z0 - z1), PLATE_HEIGHT);
        }
        if (c.points > 0) {
            EXPECT_GT(hole_number(end), 0);
            EXPECT_NE(written().find("*** Tag Hole at "), std::string::npos);
        }
    }
}

// With no current detail the point keeps the state 'n'. Tagging the same solid again appends a
// second point with the next number, so a hole already marked is not recognised from its point.
TEST_F(ShrinkWrap, HolePointsOfAStandaloneSolidStayStandaloneAndNumberOnTheirOwn)
{
    const plate_ids ids = m.build_plate(PLATE_BLIND_HOLE, 4);
    tag_holes = 1;
    current_feature_detail = -1;
    const int end = m.block.count;
    ASSERT_EQ(wrap(ids.solid), 0);
    ASSERT_EQ(m.block.count, end + 1);
    EXPECT_EQ(m.block.items[end].header->state, 'n');
    ASSERT_EQ(wrap(ids.solid), 0);
    ASSERT_EQ(m.block.count, end + 2);
    EXPECT_EQ(hole_number(end + 1), hole_number(end) + 1);
    // Possible-hole points count on their own and carry their own colour.
    const int first = create_possible_hole_point(&m.block, 1, 2, 3);
    const int second = create_possible_hole_point(&m.block, 1, 2, 3);
    // hole_number() reads these names as well, so both kinds of point share the name pattern and
    // differ in their counters and colours.
    EXPECT_EQ(hole_number(second), hole_number(first) + 1);
    int system = 0, colour = 0;
    get_colour_attribute(m.entries(), first, &system, &colour);
    EXPECT_EQ(colour, 16776960);
}

TEST_F(ShrinkWrap, HolePointsGrowAFullBlockAndJoinOnlyDetailsWithMembers)
{
    // Fill the block to its last entry: the point must make room, not write past it.
    while (m.block.count < m.block.capacity) m.add_vertex(0, 0, 0);
    // The block is full here, count equal to capacity, so the new point must land at exactly this
    // index and the capacity must rise.
    const int capacity = m.block.capacity;
    const int point = create_hole_location_point(&m.block, 1, 2, 3);
    ASSERT_EQ(point, capacity);
    EXPECT_GT(m.block.capacity, capacity);
    EXPECT_EQ(m.block.count, capacity + 1);
    // Looked up through the block after the growth, not through a pointer kept from before, since
    // growing may move the entries.
    const struct point* p = static_cast<const struct point*>(m.block.items[point].data);
    EXPECT_EQ(p->x, 1);
    EXPECT_EQ(p->z, 3);
    // A detail without members does not take the point; a group with members does.
    const int empty = m.add(GCO_DETAIL, create_detail(0));
    // The same point is offered to both holders in turn. It must still be 'n' after the empty
    // detail, so the 'g' checked at the end can come from the group alone.
    current_feature_detail = empty;
    add_hole_point_to_group(&m.block, point);
    EXPECT_EQ(static_cast<const detail*>(m.block.items[empty].data)->num_ents, 0);
    EXPECT_EQ(m.block.items[point].header->state, 'n');
    // The placeholder entry 0 is member enough to make the group non-empty; with the point it then
    // has two.
    const int32_t members[1] = {0};
    const int group = m.add(GCO_GROUP, create_detail(2701, 1, members));
    current_feature_detail = group;
    add_hole_point_to_group(&m.block, point);
    EXPECT_EQ(static_cast<const detail*>(m.block.items[group].data)->num_ents, 2);
    EXPECT_EQ(m.block.items[point].header->state, 'g');
}

TEST_F(ShrinkWrap, AFaceKeepsTheInnerDomainsWithoutAHoleVertex)
{
    // The top face gets two more inner domains: a square scribed round an island face of the
    // same plane (its vertices have two edges each: no hole vertex) and a vertex loop. Only
    // the hole's domain goes; the island stays in the closed plate.
    plate_ids ids = m.build_plate(PLATE_BLIND_HOLE, 4);
    // A unit square at the corner of the top face, well clear of the hole, whose rim starts no
    // nearer than x = 3 and y = 3.
    int square[4];
    const double at[4][2] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
    for (int k = 0; k < 4; k++) square[k] = m.add_vertex(at[k][0], at[k][1], PLATE_HEIGHT);
    const double up[3] = {0, 0, 1};
    const int island = m.polygon_face({{square[0], square[1], square[2], square[3]}}, up);
    // A helper face made to get the square as an inner loop: polygon_face turns loops after the
    // first clockwise, as the top face needs it. The hole's ring merely fills the place of the
    // first loop. The edges are the ones the island uses, since edge_between makes each once.
    const int scribe = m.polygon_face({{ids.top_ring[0], ids.top_ring[1], ids.top_ring[2], ids.top_ring[3]},
                                       {square[0], square[1], square[2], square[3]}},
                                      up);
    // Move the scribe's second loop onto the top face and drop the helper face.
    face* top = m.face_of(ids.top);
    face* helper = m.face_of(scribe);
    const int lone = m.add_vertex(8, 8, PLATE_HEIGHT);
    // Three loops of four edges each: the outer loop, the hole's and the scribed square.
    face* grown = create_face(FACE_ARRAYS, top->solid, top->surfid, 3, 12, top->dirn);
    int k = 0;
    // `k` runs on through both loops: entries 0 to 7 come from the old top face, 8 to 11 from
    // entries 4 to 7 of the helper, its second loop.
    for (int u = 0; u < 8; u++, k++) {
        grown->edgeptr[k] = top->edgeptr[u];
        grown->direction[k] = top->direction[u];
    }
    for (int u = 4; u < 8; u++, k++) {
        grown->edgeptr[k] = helper->edgeptr[u];
        grown->direction[k] = helper->direction[u];
    }
    grown->nedges[0] = 4;
    grown->nedges[1] = 4;
    grown->nedges[2] = 4;
    // Released only now that its loops, solid, surface and direction have been copied; the block
    // entry is pointed at the replacement next.
    free_face(&top);
    m.block.items[ids.top].data = grown;
    m.block.items[scribe].he_id = -1;
    // The solid: the plate's faces and the island.
    brep* solid = m.solid_of(ids.solid);
    // A copy of the face ids, because the old solid record is freed once the new one with seven
    // faces is in place.
    std::vector<int32_t> faces(solid->faceid, solid->faceid + solid->nfaces[0]);
    faces.push_back(island);
    const int32_t n = (int32_t)faces.size();
    m.block.items[ids.solid].data = create_bsolid(BREP_SHELLS, 0, 1, &n, faces.data());
    free_brep(&solid);
    for (int u = 0; u < 4; u++) {
        edge* e = m.edge_of(grown->edgeptr[8 + u]);
        // The square's edges lie between the island and the top face. Setting both faces by hand
        // takes the dropped helper out of the edges' face lists.
        e->nface = 2;
        e->faceid[0] = island;
        e->faceid[1] = ids.top;
    }
    m.face_of(island)->solid = ids.solid;
    // The uv curves are built once the loops and edges are final, and before the vertex loop is
    // added, which has no edge to make a curve from.
    ASSERT_EQ(make_face_curvelist(m.entries(), ids.top), 0);
    ASSERT_EQ(make_face_curvelist(m.entries(), island), 0);
    // The vertex loop comes last, without a uv curve.
    face* with_loop = create_face(FACE_ARRAYS, grown->solid, grown->surfid, 4, 13, grown->dirn);
    for (int d = 0; d < 3; d++) with_loop->nedges[d] = 4;
    with_loop->nedges[3] = 1;
    for (int u = 0; u < 12; u++) {
        with_loop->edgeptr[u] = grown->edgeptr[u];
        with_loop->direction[u] = grown->direction[u];
        with_loop->curvelist[u] = grown->curvelist[u];
        // The curves move to the new face. Clearing the old pointers keeps free_face from
        // releasing curves that `with_loop` now owns.
        grown->curvelist[u] = nullptr;
    }
    // A negative entry names a vertex instead of an edge; this is how a loop of a single vertex is
    // stored.
    with_loop->edgeptr[12] = -lone;
    free_face(&grown);
    m.block.items[ids.top].data = with_loop;

    ASSERT_EQ(wrap(ids.solid), 0);
    ASSERT_EQ(count, 1);
    const int plate = list[0];
    EXPECT_EQ(m.type_of(plate), GCO_BREP_CLOSED);
    // The six sides of the plate and the island; the hole's four walls and floor are gone.
    EXPECT_EQ(face_count(plate), 7);
    // The island adds area 1 to the plane z = 4 and the clockwise square takes 1 away, so the
    // volume stays at 400.
    EXPECT_NEAR(polygon_solid_volume(m.entries(), plate), PLATE_VOLUME, 1e-9);
    const brep* result = m.solid_of(plate);
    const face* kept_top = nullptr;
    for (int f = 0; f < 7; f++)
        if (m.face_of(result->faceid[f])->ndom > 1) kept_top = m.face_of(result->faceid[f]);
    ASSERT_NE(kept_top, nullptr);
    EXPECT_EQ(kept_top->ndom, 3);   // the outer loop, the scribed square and the vertex loop
    EXPECT_EQ(kept_top->nedges[1], 4);
    EXPECT_EQ(kept_top->nedges[2], 1);
    // With the hole's loop gone the later loops move up: entries 0 to 3 are the outer loop, 4 to 7
    // the square, and 8 is the vertex loop, still with its negative id.
    EXPECT_LT(kept_top->edgeptr[8], 0);
}

// A failure on the hole's edges does not fail the whole wrap: the plate is replaced as usual, but
// the hole's faces come back as a second solid instead of being dropped.
TEST_F(ShrinkWrap, AHoleWhoseLeavingEdgeCannotBeEvaluatedIsLeft)
{
    plate_ids ids = m.build_plate(PLATE_BLIND_HOLE, 4);
    // Every edge down the hole's wall runs on a plane: no parameter range.
    for (int v : ids.top_ring) {
        const vertex* rim = m.vertex_of(v);
        for (int k = 0; k < rim->ncurves; k++) {
            edge* e = m.edge_of(rim->edgelist[k]);
            const double* a = m.vertex_of(e->vertid[0])->org;
            const double* b = m.vertex_of(e->vertid[1])->org;
            // Edges down the wall span 2 in z and edges of the rim 0, so a limit of 1 tells them
            // apart. The curve id of the former is pointed at the floor's plane, a surface where a
            // curve is expected.
            if (std::fabs(a[2] - b[2]) > 1.0) e->curvid = m.face_of(ids.floor)->surfid;
        }
    }
    ASSERT_EQ(wrap(ids.solid), 0);
    ASSERT_EQ(count, 2);
    EXPECT_NE(written().find("Error: Unable to evaluate derivs for curve "), std::string::npos);
    EXPECT_EQ(face_count(list[1]), 5);   // the hole's walls and floor, apart
}

TEST_F(ShrinkWrap, EachShellOfASolidIsWrappedOnItsOwn)
{
    // Two shells: the plate with a blind hole and a plain plate beside it (moved by 20 in x).
    const plate_ids holed = m.build_plate(PLATE_BLIND_HOLE, 4);
    PlateModel other;
    // Entries from this id on belong to the second plate, which lets the loops below move it
    // without touching the first.
    const int first_other = m.block.count;
    const plate_ids plain = m.build_plate(PLATE_PLAIN, 0);
    (void)other;
    for (int id = first_other; id < m.block.count; id++)
        if (m.type_of(id) == GCO_VERTEX) m.vertex_of(id)->org[0] += 20.0;
    for (int id = first_other; id < m.block.count; id++) {
        if (m.type_of(id) == GCO_STRING) {
            string* s = static_cast<string*>(m.block.items[id].data);
            // The end points of the straight edges move with the vertices; otherwise edges and
            // vertices would disagree by 20.
            for (int p = 0; p < 2; p++) s->sections[0].points[p][0] += 20.0;
        } else if (m.type_of(id) == GCO_PLANE) {
            free_gco_block(&other.block);
        }
    }
    const brep* a = m.solid_of(holed.solid);
    const brep* b = m.solid_of(plain.solid);
    std::vector<int32_t> faces(a->faceid, a->faceid + a->nfaces[0]);
    faces.insert(faces.end(), b->faceid, b->faceid + b->nfaces[0]);
    // The face ids stand in one list, first shell first, and these counts tell where it is
    // divided: 11 faces for the plate with the hole and 6 for the plain one.
    const int32_t shells[2] = {a->nfaces[0], b->nfaces[0]};
    brep* old = m.solid_of(holed.solid);
    m.block.items[holed.solid].data = create_bsolid(BREP_SHELLS, 0, 2, shells, faces.data());
    free_brep(&old);
    // Its faces now form the second shell of the other solid, so the solid that held them is
    // retired.
    m.block.items[plain.solid].he_id = -1;

    ASSERT_EQ(wrap(holed.solid), 0);
    ASSERT_EQ(count, 2);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(m.type_of(list[k]), GCO_BREP_CLOSED);
        // The first shell loses its four walls and floor, 11 - 5 = 6; the plain shell has nothing
        // to lose but still becomes a solid of its own.
        EXPECT_EQ(face_count(list[k]), 6);
        EXPECT_EQ(m.solid_of(list[k])->nshells, 1);
    }
    EXPECT_EQ(m.block.items[holed.solid].he_id, -1);
}

// The counterpart of the test before: when no shell has an inner loop, the solid is not even split
// into its shells. The count is 0, nothing is appended and the entry keeps its own id as he_id,
// the sign that it is live.
TEST_F(ShrinkWrap, TwoShellsWithoutInnerDomainsComeBackUnchanged)
{
    const plate_ids first = m.build_plate(PLATE_PLAIN, 0);
    const plate_ids second = m.build_plate(PLATE_PLAIN, 0);
    const brep* a = m.solid_of(first.solid);
    std::vector<int32_t> faces(a->faceid, a->faceid + 6);
    const brep* b = m.solid_of(second.solid);
    faces.insert(faces.end(), b->faceid, b->faceid + 6);
    const int32_t shells[2] = {6, 6};
    brep* old = m.solid_of(first.solid);
    m.block.items[first.solid].data = create_bsolid(BREP_SHELLS, 0, 2, shells, faces.data());
    free_brep(&old);
    const int end = m.block.count;
    ASSERT_EQ(wrap(first.solid), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(m.block.count, end);
    EXPECT_EQ(m.block.items[first.solid].he_id, first.solid);
}

TEST_F(ShrinkWrap, OpenOrClosedFollowsTheEdges)
{
    const plate_ids ids = m.build_plate(PLATE_PLAIN, 0);
    set_solid_open_or_closed(m.entries(), ids.solid);
    EXPECT_EQ(m.type_of(ids.solid), GCO_BREP_CLOSED);
    EXPECT_EQ(m.solid_of(ids.solid)->complet, 0);
    // One edge that claims a single face is enough to make the solid open. The function is run
    // twice on the same solid to show that it sets both the type and `complet` in either
    // direction.
    m.edge_of(m.face_of(ids.top)->edgeptr[0])->nface = 1;
    set_solid_open_or_closed(m.entries(), ids.solid);
    EXPECT_EQ(m.type_of(ids.solid), GCO_BREP_OPEN);
    EXPECT_EQ(m.solid_of(ids.solid)->complet, 1);
}

TEST_F(ShrinkWrap, SheetsTakeTheirFacesAndTheSourceHeader)
{
    const plate_ids ids = m.build_plate(PLATE_PLAIN, 0);
    // Set to recognisable values so that the checks below show the header being taken from the
    // source solid.
    m.block.items[ids.solid].header->layer = 7;
    m.block.items[ids.solid].header->state = 'g';
    const int faces[2] = {ids.top, ids.bottom};
    int sheet = -1;
    ASSERT_EQ(create_sheet_from_faces(&m.block, ids.solid, faces, 2, &sheet), 0);
    EXPECT_EQ(sheet, m.block.count - 1);
    EXPECT_EQ(m.type_of(sheet), GCO_BREP_OPEN);
    EXPECT_EQ(m.block.items[sheet].header->layer, 7);
    EXPECT_EQ(m.block.items[sheet].header->state, 'g');
    // The sheet shares the source's he_id and does not get its own index there.
    EXPECT_EQ(m.block.items[sheet].he_id, m.block.items[ids.solid].he_id);
    EXPECT_EQ(m.face_of(ids.top)->solid, sheet);
    const edge* e = m.edge_of(m.face_of(ids.top)->edgeptr[0]);
    // Ownership is passed down past the faces: the vertices of their edges name the sheet too.
    EXPECT_EQ(m.vertex_of(e->vertid[0])->solid, sheet);
    EXPECT_EQ(m.solid_of(sheet)->nfaces[0], 2);
}

TEST_F(ShrinkWrap, ABoxTurnedInsideOutIsTurnedBack)
{
    const plate_ids ids = m.build_plate(PLATE_PLAIN, 0);
    // The return value tells whether the solid was turned: 0 for a plate already facing outwards,
    // 1 for the reversed one below.
    EXPECT_EQ(orient_solid_by_bounding_box(&m.block, ids.solid), 0);
    EXPECT_NEAR(polygon_solid_volume(m.entries(), ids.solid), PLATE_VOLUME, 1e-9);
    reverse_solid_faces(&m.block, ids.solid);
    // Asserted first: if the reversal had no effect, the turn back would prove nothing. The signed
    // volume goes from 400 to -400.
    ASSERT_NEAR(polygon_solid_volume(m.entries(), ids.solid), -PLATE_VOLUME, 1e-9);
    EXPECT_EQ(orient_solid_by_bounding_box(&m.block, ids.solid), 1);
    EXPECT_NEAR(polygon_solid_volume(m.entries(), ids.solid), PLATE_VOLUME, 1e-9);
    // A solid without faces is not touched.
    const int32_t none = 0;
    // One shell with a face count of 0. The same zero is passed as the face list, of which no
    // element counts.
    const int empty = m.add(GCO_BREP_OPEN, create_bsolid(BREP_SHELLS, 1, 1, &none, &none));
    EXPECT_EQ(orient_solid_by_bounding_box(&m.block, empty), 0);
}

}  // namespace
