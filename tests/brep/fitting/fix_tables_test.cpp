// The work tables of cubes: entity lists in face order, measured edges, vertices on their three
// surfaces with their corner codes, the links both ways, and the tolerance attributes.
#include "brep/fitting/fix_tables.h"

#include "brep/fitting/edge_tolerance.h"
#include "brep/repair/fix_tables_fixture.h"
#include "brep/repair/repair_solid_fixture.h"
#include "brep/validate/topology_check.h"
#include "model/attributes.h"
#include "model/gco_alloc.h"
#include "model/progress_file.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The tables of one solid as the solid fix builds them, released on every exit.
using Tables = FixTables;

// Reads one double stored under key on record id. A result of -1 means the record has no such
// attribute, which keeps "absent" apart from a stored tolerance of 0; the checks for >= 0 and for
// values near 0 further down depend on that.
double tol_attribute(RepairModel& m, int id, int key)
{
    int position = -1, n = 1;
    double value = -1;
    if (find_attribute(m.entries(), id, key, &position) != 0) return -1;
    get_double_attribute_values(m.entries(), id, position, &n, &value);
    return value;
}

} // namespace

TEST(FixTables, CubeListsEachEdgeAndVertexOnceInFaceOrder)
{
    RepairModel m;
    const cube_ids c = build_cube(m, 10.0, CUBE_PLANES);
    Tables t(m, c.solid);
    ASSERT_EQ(t.build, 0);
    EXPECT_EQ(t.nfaces, 6);
    EXPECT_EQ(t.nedges, 12);
    EXPECT_EQ(t.nverts, 8);
    // Counts how often each edge index is named by a face. Every cube edge borders two faces, so
    // the 6 * 4 = 24 face slots must hit each of the 12 entries exactly twice.
    std::vector<int> uses(12, 0);
    for (int f = 0; f < 6; f++) {
        EXPECT_EQ(t.faces[f].face_id, c.faces[f]);
        ASSERT_EQ(t.faces[f].nedges, 4);
        const face* fc = m.record<face>(c.faces[f]);
        for (int k = 0; k < 4; k++) {
            const int index = t.faces[f].edge_index[k];
            // The range checks are fatal because index subscripts edge_list and uses right after.
            ASSERT_GE(index, 0);
            ASSERT_LT(index, 12);
            // Slot k of edge_index must lead to the k-th edge of the face record, so this checks
            // the order within the face as well as the membership.
            EXPECT_EQ(t.edge_list[index], fc->edgeptr[k]);
            uses[index]++;
        }
    }
    for (int u : uses) EXPECT_EQ(u, 2);
    // Both lists are sorted before they are compared: the test fixes which vertices are listed and
    // that none is repeated, not their order.
    std::vector<int> listed(t.vertex_list, t.vertex_list + 8);
    std::sort(listed.begin(), listed.end());
    std::vector<int> want(c.vertices, c.vertices + 8);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(listed, want);
}

TEST(FixTables, CubeEdgesAndVerticesAreMeasuredAndLinked)
{
    for (cube_surface_kind kind : {CUBE_PLANES, CUBE_BILINEAR}) {
        SCOPED_TRACE(kind);
        RepairModel m;
        const cube_ids c = build_cube(m, 10.0, kind);
        Tables t(m, c.solid);
        ASSERT_EQ(t.edge_result, 0);
        ASSERT_EQ(t.vertex_result, 0);
        for (int i = 0; i < t.nedges; i++) {
            const edge_data& d = t.edges[i];
            const edge* e = m.record<edge>(d.edge_id);
            EXPECT_EQ(d.edge_class, EDGE_CLASS_CROSSING);
            // Side k of the measured edge belongs to the edge record's faceid[k]; the two sides
            // may not be swapped.
            EXPECT_EQ(d.surf_id[0], m.record<face>(e->faceid[0])->surfid);
            EXPECT_EQ(d.surf_id[1], m.record<face>(e->faceid[1])->surfid);
            EXPECT_NEAR(d.surf_gap, 0, 1e-7);
            // Both ends link to the vertex records of the edge's vertices, which list the edge.
            for (int k = 0; k < 2; k++) {
                const vertex_data& v = t.vertices[d.vert_index[k]];
                EXPECT_EQ(v.vertex_id, e->vertid[k]);
                // The vertex stores table indices, not record ids, so the search is for i.
                // std::find returns v.edges + 3 when none of the three slots holds it.
                EXPECT_NE(std::find(v.edges, v.edges + 3, i), v.edges + 3);
            }
        }
        for (int i = 0; i < t.nverts; i++) {
            const vertex_data& v = t.vertices[i];
            ASSERT_EQ(v.nsurf, 3);
            for (int s = 0; s < 3; s++) {
                EXPECT_NEAR(v.surf_gaps[s], 0, 1e-7);
                // Only the bilinear faces have a 2 x 2 pole net from which the expected corner can
                // be derived; for planes the gaps alone are checked.
                if (kind != CUBE_BILINEAR) continue;
                // The vertex is pole (i, j) of the bilinear net: corner 1 + i + 2 j.
                const psurface* ps = m.record<psurface>(v.surf_ids[s]);
                const double* org = m.record<vertex>(v.vertex_id)->org;
                int want = -1;
                for (int r = 0; r < 2; r++)
                    for (int q = 0; q < 2; q++) {
                        const double* p = ps->rows[r][q];
                        // The corner is found by comparing coordinates, independently of the code
                        // under test. A match in row 1, column 0 gives 1 + 0 + 2 = 3; want stays
                        // -1 if no pole coincides with the vertex.
                        if (std::fabs(p[0] - org[0]) + std::fabs(p[1] - org[1]) + std::fabs(p[2] - org[2]) < 1e-9)
                            want = 1 + q + 2 * r;
                    }
                EXPECT_EQ(v.surf_codes[s], want) << "vertex " << v.vertex_id << " surface " << v.surf_ids[s];
            }
        }
    }
}

TEST(FixTables, PositionCodesInABox)
{
    // The order is u min, v min, u max, v max, so u runs from 0 to 2 and v from 10 to 20.
    const double box[4] = {0, 10, 2, 20};
    struct Case {
        double u, v;
        int code;
    };
    // Codes 1 to 4 are the corners, 5 and 6 the low and high u sides, 7 and 8 the low and high v
    // sides, and 0 the interior. The near misses bracket the margin: v = 10.0009 still counts as
    // on the side, while u = 0.001 and v = 10.002 are already inside.
    const Case cases[] = {{1, 15, 0},          {0, 10, 1},        {2, 10, 2},       {0, 20, 3},
                          {2, 20, 4},          {0.0001, 15, 5},   {2, 15, 6},       {1, 10.0009, 7},
                          {1, 20, 8},          {0.001, 15, 0},    {1, 10.002, 0}};
    for (const Case& k : cases) {
        const double uv[2] = {k.u, k.v};
        EXPECT_EQ(vertex_position_code(uv, box), k.code) << k.u << " " << k.v;
    }
}

TEST(FixTables, EdgeWithTwoFacesButNoSecondIsCorrectedToOne)
{
    RepairModel m;
    const cube_ids c = build_cube(m, 10.0, CUBE_PLANES, true);
    // Edges of the missing top face have one face; store one of them as two faces, -1.
    int bad = -1;
    for (int e : c.edges)
        if (m.record<edge>(e)->nface == 1) bad = e;
    ASSERT_GE(bad, 0);
    m.record<edge>(bad)->nface = 2;
    Tables t(m, c.solid);
    ASSERT_EQ(t.edge_result, 0);
    // The count is read from the model record, so building the tables must correct the stored edge
    // and not just its table entry.
    EXPECT_EQ(m.record<edge>(bad)->nface, 1);
    for (int i = 0; i < t.nedges; i++)
        if (t.edges[i].edge_id == bad) {
            // A side without a face carries neutral values: surface -1, form 0 and gap 0.
            EXPECT_EQ(t.edges[i].surf_id[1], -1);
            EXPECT_EQ(t.edges[i].edge_class, EDGE_CLASS_SINGLE_FACE);
            EXPECT_EQ(t.edges[i].form[1], 0);
            EXPECT_EQ(t.edges[i].curve_gap[1], 0);
        }
}

TEST(FixTables, VertexLoopListsItsVertexWithoutEdges)
{
    RepairModel m;
    const cube_ids c = build_cube(m, 10.0, CUBE_PLANES, true);
    // A point domain in the middle of the bottom face (z = 0).
    const int lone = m.add_vertex(5, 5, 0);
    m.record<vertex>(lone)->solid = c.solid;
    // The vertex id is passed negated, which makes the domain's single entry a vertex instead of
    // an edge. It must not add to the face's edges, which stay at 4.
    add_one_use_domain(m, c.faces[4], -lone, 1);
    Tables t(m, c.solid);
    ASSERT_EQ(t.build, 0);
    EXPECT_EQ(t.nverts, 9);
    int32_t* end = t.vertex_list + t.nverts;
    // vertex_list and vertices run in parallel, so the position found in one indexes the other.
    // The fatal check below stops a failed search from reading past the end.
    const int at = (int)(std::find(t.vertex_list, end, lone) - t.vertex_list);
    ASSERT_LT(at, t.nverts);
    // The point lies on the bottom plane, yet no surface is recorded for it because no edge uses
    // it.
    EXPECT_EQ(t.vertices[at].nsurf, 0);
    EXPECT_EQ(t.faces[4].nedges, 4);
}

TEST(FixTables, ToleranceAttributesOfACubeWithOneVertexOffItsPlanes)
{
    for (double units : {1.0, 25.4, 1000.0}) {
        SCOPED_TRACE(units);
        UnitsScope scope(units);
        RepairModel m;
        // Dividing by the unit keeps the physical cube and offset the same in every pass. For 25.4
        // the size is about 0.3937 and the offset about 0.000394.
        const double size = 10.0 / units, off = .01 / units;
        const cube_ids c = build_cube(m, size, CUBE_PLANES);
        // Vertex 7 moves off the plane x = size by .01 mm; its curves stay.
        m.record<vertex>(c.vertices[7])->org[0] += off;
        double largest = -1;
        ASSERT_EQ(check_vertex_edge_extents(&m.block, c.solid, &largest), 0);
        EXPECT_NEAR(largest, off, 1e-9 * size);
        // This also proves that the attribute exists, since a missing one would read as -1.
        for (int e : c.edges) EXPECT_NEAR(tol_attribute(m, e, 5001), 0, 1e-9 * size);
        for (int k = 0; k < 8; k++) {
            // The stored vertex tolerance is the measured gap plus a tenth, while largest returns
            // the bare gap: in millimetres .011 against .01.
            const double want = k == 7 ? 1.1 * off : 0.0;
            EXPECT_NEAR(tol_attribute(m, c.vertices[k], 5002), want, 1e-9 * size) << k;
        }
    }
}

TEST(FixTables, LargeVertexGapIsRecordedAsZeroInEveryUnit)
{
    for (double units : {1.0, 25.4, 1000.0}) {
        SCOPED_TRACE(units);
        UnitsScope scope(units);
        RepairModel m;
        const cube_ids c = build_cube(m, 10.0 / units, CUBE_PLANES);
        // Vertex 7 gets a gap of .2 mm, too large to be recorded, and vertex 0 one of .05 mm,
        // which is kept.
        m.record<vertex>(c.vertices[7])->org[0] += .2 / units;
        m.record<vertex>(c.vertices[0])->org[0] -= .05 / units;
        Tables t(m, c.solid);
        for (int i = 0; i < t.nverts; i++) {
            const vertex_data& v = t.vertices[i];
            double largest = 0;
            // Each moved vertex leaves just its x plane and stays on the other two, so the maximum
            // picks out the one gap that matters.
            for (int s = 0; s < v.nsurf; s++) largest = std::max(largest, v.surf_gaps[s]);
            const double want = v.vertex_id == c.vertices[0] ? .05 / units : 0.0;
            EXPECT_NEAR(largest, want, 1e-9 / units) << v.vertex_id;
        }
    }
}

TEST(FixTables, IdsThatAreNotASolidFail)
{
    RepairModel m;
    const cube_ids c = build_cube(m, 10.0, CUBE_PLANES);
    // A negative id, id 0, an existing record of another type and an id far beyond the entries.
    for (int id : {-1, 0, c.faces[0], 100000}) {
        // Starts at 7 so that the 0 expected below shows the output is reset even when the call
        // fails.
        double largest = 7;
        EXPECT_EQ(check_vertex_edge_extents(&m.block, id, &largest), -1);
        EXPECT_EQ(largest, 0);
        Tables t(m, id);
        EXPECT_EQ(t.build, -1);
        EXPECT_EQ(t.nfaces, 0);
        EXPECT_EQ(t.faces, nullptr);
    }
}

TEST(FixTables, EveryAllocationFailureLeavesTheSolidSoundAndNothingLeaks)
{
    for (long n = 0; n < 200; n++) {
        // A new model for each n, because a call that fails midway may already have written some
        // attributes.
        RepairModel m;
        const cube_ids c = build_cube(m, 10.0, CUBE_PLANES);
        double largest = 0;
        gco_fail_alloc_after(n);
        const int r = check_vertex_edge_extents(&m.block, c.solid, &largest);
        // Failure injection is switched off before the checks so that their own work is not hit by
        // it.
        gco_fail_alloc_after(-1);
        EXPECT_EQ(check_brep_topology(m.entries(), c.solid), 0) << n;
        // Done once a call got every allocation it asked for: all attributes are there.
        bool complete = r == 0;
        for (int e : c.edges) complete = complete && tol_attribute(m, e, 5001) >= 0;
        for (int v : c.vertices) complete = complete && tol_attribute(m, v, 5002) >= 0;
        if (complete) break;
    }
}

namespace {

// The lines check_vertex_edge_extents writes to the progress file, with QNC_PS_EDGES set or not.
std::string extents_report(bool with_variable)
{
    RepairModel m;
    const cube_ids c = build_cube(m, 10.0, CUBE_PLANES);
    m.record<vertex>(c.vertices[7])->org[0] += .01;
    FILE* saved = progress_stream;
    // progress_stream is global state, so it is redirected only for the one call and put back
    // before the capture is read.
    FILE* capture = std::tmpfile();
    progress_stream = capture;
    if (with_variable) setenv("QNC_PS_EDGES", "1", 1);
    else unsetenv("QNC_PS_EDGES");
    double largest = 0;
    EXPECT_EQ(check_vertex_edge_extents(&m.block, c.solid, &largest), 0);
    // The variable is removed again in both cases so that it cannot reach later tests in the
    // process.
    unsetenv("QNC_PS_EDGES");
    progress_stream = saved;
    std::string text;
    if (capture) {
        std::rewind(capture);
        char buf[256];
        while (std::fgets(buf, sizeof buf, capture)) text += buf;
        std::fclose(capture);
    }
    // The vertex id travels behind an '@' so that the caller can split it from the captured lines
    // and build the text it expects.
    return text + "@" + std::to_string(c.vertices[7]);
}

} // namespace

TEST(FixTables, QncPsEdgesPrintsEachToleranceAboveTheFloorOnce)
{
    // Only vertex 7 is off its planes (by .01): with the variable set its one line is printed
    // as the error line of the fix tables; without it nothing is.
    const std::string quiet = extents_report(false);
    const std::string loud = extents_report(true);
    const std::string vertex_id = loud.substr(loud.find('@') + 1);
    EXPECT_EQ(quiet.substr(0, quiet.find('@')), "");
    const std::string lines = loud.substr(0, loud.find('@'));
    // The printed error is the measured gap .01, not the enlarged tolerance kept in the attribute.
    EXPECT_NE(lines.find("vertex " + vertex_id + " error 0.010000000\n"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("edge "), std::string::npos) << lines;
    // First and last occurrence coincide only when there is a single vertex line; the check above
    // has already ruled out none.
    EXPECT_EQ(lines.find("vertex "), lines.rfind("vertex ")) << lines;
}
