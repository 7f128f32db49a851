// Face sewing on exploded solids: every shared edge of a cube, a capped cylinder, a torus and a
// sphere is given a copy of its own (with its own vertices per face, moved by a gap when asked)
// and the faces are sewn back; closed results are checked as closed shells with the solids'
// closed-form volumes and areas. Also the reversal of a face, T-junctions, circles either way
// round, and the result codes for bad input and failed allocations.
#include "brep/repair/sew_solid_faces.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/repair/sew_exploded_fixture.h"
#include "brep/repair/sew_common.h"
#include "brep/repair/sew_edge_merge.h"
#include "brep/validate/iso_face_split.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"
#include "model/model_test_support.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <algorithm>
#include <set>

namespace {

// Sews the bodies; the result code, with ids resized to the new bodies.
int sew(RepairModel& m, std::vector<int>& ids, double tol)
{
    int n = (int)ids.size();
    const int rc = sew_solid_faces(&m.block, ids.data(), &n, tol);
    if (rc == 0) ids.resize(n);
    return rc;
}

// The single closed solid of the result: its type, closed flag and closed shell, senses taken
// with the faces' directions.
testing::AssertionResult one_closed_solid(RepairModel& m, const std::vector<int>& ids, double tol)
{
    if (ids.size() != 1) return testing::AssertionFailure() << ids.size() << " bodies";
    if (m.type_of(ids[0]) != GCO_BREP_CLOSED) return testing::AssertionFailure() << "type " << m.type_of(ids[0]);
    if (m.solid_of(ids[0])->complet != 0) return testing::AssertionFailure() << "not complete";
    return faces_form_closed_shell(m, body_faces(m, ids[0]), tol, true);
}

}  // namespace

TEST(SewSolidFaces, VolumeIntegrationOfTheFixturesIsExact)
{
    // The integration itself, on the fixtures before they are exploded.
    RepairModel m;
    const cube_ids c = build_cube(m, 10, CUBE_PLANES);
    double v = 0, a = 0;
    volume_and_area(m, body_faces(m, c.solid), &v, &a);
    EXPECT_NEAR(v, 1000, 1e-6);
    EXPECT_NEAR(a, 600, 1e-6);
}

TEST(SewSolidFaces, ExplodedCubeComesBackClosedBelowTheTolerance)
{
    const double size = 10, tol = .01;
    struct cube_case {
        const char* name;
        double gap;
        bool per_face;
        int reversed_face;   // -1 none
    };
    const cube_case cases[] = {
        {"touching faces, one body", 0, false, -1},
        {"gaps of .3 tol, one body", .3 * tol, false, -1},
        {"gaps of .3 tol, a body per face", .3 * tol, true, -1},
        {"gaps of .3 tol, face 3 turned against its neighbours", .3 * tol, true, 3},
    };
    for (const cube_case& c : cases) {
        SCOPED_TRACE(c.name);
        RepairModel m;
        const cube_ids cube = build_cube(m, size, CUBE_PLANES);
        std::vector<int> ids = explode(m, cube.solid, c.gap, c.per_face);
        if (c.reversed_face >= 0) m.face_of(cube.faces[c.reversed_face])->dirn *= -1;
        ASSERT_EQ(sew(m, ids, tol), 0);
        ASSERT_TRUE(one_closed_solid(m, ids, tol));
        const std::vector<int> faces = body_faces(m, ids[0]);
        EXPECT_EQ(faces.size(), 6u);
        for (int f : faces) EXPECT_EQ(m.face_of(f)->dirn, 1) << f;
        double v = 0, a = 0;
        volume_and_area(m, faces, &v, &a);
        // Corners moved by at most the gap: volume and area between those of the cube and of
        // the cube grown by the gap on every side.
        const double grown = size + 2 * c.gap;
        EXPECT_NEAR(v, size * size * size, grown * grown * grown - size * size * size + 1e-9);
        EXPECT_NEAR(a, 6 * size * size, 6 * (grown * grown - size * size) + 1e-9);
        // The freed entries are vacant and no live entity names one.
        for (int f : faces) {
            const face* fr = m.face_of(f);
            for (int k = 0; k < fr->nedges[0]; ++k) {
                const edge* e = m.edge_of(fr->edgeptr[k]);
                ASSERT_NE(e, nullptr);
                EXPECT_TRUE(m.live(e->curvid));
                for (int end = 0; end < 2; ++end) EXPECT_TRUE(m.live(e->vertid[end]));
            }
        }
    }
}

TEST(SewSolidFaces, GapsAboveTheToleranceStayOpen)
{
    RepairModel m;
    const double tol = .01;
    const cube_ids cube = build_cube(m, 10, CUBE_PLANES);
    std::vector<int> ids = explode(m, cube.solid, 3 * tol, true);
    ASSERT_EQ(sew(m, ids, tol), 0);
    ASSERT_EQ(ids.size(), 6u);
    for (int b : ids) {
        EXPECT_EQ(m.type_of(b), GCO_BREP_OPEN);
        EXPECT_EQ(m.solid_of(b)->complet, 1);
        EXPECT_EQ(m.solid_of(b)->nfaces[0], 1);
    }
}

TEST(SewSolidFaces, TJunctionIsSplitAndMerged)
{
    // Square A below two squares B1 and B2 that share A's top side half and half; all edges free.
    RepairModel m;
    const double tol = .01;
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    const int plane = m.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, org, u, v));
    auto square = [&](double x0, double y0, double x1, double y1) {
        std::vector<int> corners = {m.add_vertex(x0, y0, 0), m.add_vertex(x1, y0, 0), m.add_vertex(x1, y1, 0),
                                    m.add_vertex(x0, y1, 0)};
        std::vector<loop_use> loop;
        for (int k = 0; k < 4; ++k) loop.push_back({m.add_line_edge(corners[k], corners[(k + 1) % 4]), 1});
        return m.add_face(plane, {loop});
    };
    const int a = square(0, 0, 10, 10), b1 = square(0, 10, 5, 20), b2 = square(5, 10, 10, 20);
    std::vector<int> ids = {m.add_solid({a, b1, b2})};
    m.block.items[ids[0]].header->type = GCO_BREP_OPEN;
    ASSERT_EQ(sew(m, ids, tol), 0);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(m.type_of(ids[0]), GCO_BREP_OPEN);
    EXPECT_EQ(m.face_of(a)->nedges[0], 5);
    std::set<int> shared;
    for (int f : {a, b1, b2}) {
        const face* fr = m.face_of(f);
        for (int k = 0; k < fr->nedges[0]; ++k)
            if (m.edge_of(fr->edgeptr[k])->nface == 2) shared.insert(fr->edgeptr[k]);
    }
    EXPECT_EQ(shared.size(), 3u);
}

TEST(SewSolidFaces, ExplodedSolidsOfRevolutionSewBackClosed)
{
    const double tol = 1e-3, r = 2, h = 5, R = 6, rt = 1.5;
    struct revolved_case {
        const char* name;
        int kind;          // 0 cylinder, 1 cylinder with the bottom cap's circle reversed, 2 torus, 3 sphere
        double volume, area;
    };
    const revolved_case cases[] = {
        {"capped cylinder", 0, M_PI * r * r * h, 2 * M_PI * r * (r + h)},
        {"capped cylinder, cap circle running the other way", 1, M_PI * r * r * h, 2 * M_PI * r * (r + h)},
        {"torus cut in two halves", 2, 2 * M_PI * M_PI * R * rt * rt, 4 * M_PI * M_PI * R * rt},
        {"sphere cut in two halves", 3, 4.0 / 3.0 * M_PI * r * r * r, 4 * M_PI * r * r},
    };
    for (const revolved_case& c : cases) {
        SCOPED_TRACE(c.name);
        RepairModel m;
        int body = -1, bottom = -1;
        if (c.kind <= 1) {
            const capped_cylinder_ids cyl = build_capped_revolved_cylinder(m, r, h);
            body = cyl.solid, bottom = cyl.bottom;
            // The sewing reads a loop in the sense of its surface's parameters, the direction
            // flag turning the face: the side's loop turns to run counter-clockwise in (u, v).
            reverse_face_loop(m, cyl.side);
        } else {
            int face_id = -1;
            if (c.kind == 2) {
                const revolved_torus_ids t = build_revolved_torus(m, R, rt);
                body = t.solid, face_id = t.face;
            } else {
                const revolved_sphere_ids s = build_revolved_sphere(m, r);
                body = s.solid, face_id = s.face;
            }
            int n_new = 0;
            int* new_faces = nullptr;
            ASSERT_EQ(split_face_at_param(&m.block, face_id, c.kind == 2 ? 1 : 2, M_PI, &n_new, &new_faces), 0);
            ASSERT_EQ(n_new, 1);
            std::vector<int32_t> faces = {face_id, new_faces[0]};
            std::free(new_faces);
            if (body_faces(m, body).size() == 1) {
                // The split leaves the new face out of the body: the body takes both.
                brep* old = m.solid_of(body);
                free_brep(&old);
                const int32_t two = 2;
                m.block.items[body].data = create_bsolid(BREP_SHELLS, 0, 1, &two, faces.data());
                m.face_of(faces[1])->solid = body;
            }
        }
        double v0 = 0, a0 = 0;
        volume_and_area(m, body_faces(m, body), &v0, &a0);
        // The torus of the fixture faces inwards: its volume counts negative before and after.
        ASSERT_NEAR(std::fabs(v0), c.volume, 1e-6 * c.volume);
        std::vector<int> ids = explode(m, body, 0, false);
        if (c.kind == 1) {
            // The bottom cap's own circle turned round, and its use with it.
            face* f = m.face_of(bottom);
            edge* e = m.edge_of(f->edgeptr[0]);
            reverse_gco_curve(&m.block.items[e->curvid]);
            f->direction[0] = -f->direction[0];
        }
        ASSERT_EQ(sew(m, ids, tol), 0);
        ASSERT_TRUE(one_closed_solid(m, ids, tol));
        double v = 0, a = 0;
        volume_and_area(m, body_faces(m, ids[0]), &v, &a);
        EXPECT_NEAR(v, v0, 1e-6 * c.volume);
        EXPECT_NEAR(a, c.area, 1e-6 * c.area);
    }
}

TEST(SewSolidFaces, ResultCodesForBadInput)
{
    RepairModel m;
    const cube_ids cube = build_cube(m, 10, CUBE_PLANES);
    std::vector<int> ids = explode(m, cube.solid, 0, true);
    struct code_case {
        const char* name;
        std::vector<int> ids;
        int code;
    };
    const code_case cases[] = {
        {"id past the block", {ids[0], m.block.count}, 1001},
        {"negative id", {-1}, 1001},
        {"a face id", {cube.faces[0]}, 1001},
        {"placeholder without header", {0}, 1001},
        {"no body", {}, 1002},
        {"one face", {ids[0]}, 1002},
    };
    for (const code_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = block_state(m);
        std::vector<int> list = c.ids;
        int n = (int)list.size();
        EXPECT_EQ(sew_solid_faces(&m.block, list.data(), &n, .01), c.code);
        EXPECT_EQ(block_state(m), before);
    }
}

TEST(SewSolidFaces, TwoFaceSetsInOneBodyAreRefused)
{
    // Two cubes a long way apart, exploded, in one body: two connected sets for one body.
    RepairModel m;
    const cube_ids a = build_cube(m, 10, CUBE_PLANES);
    const cube_ids b = build_cube(m, 10, CUBE_PLANES);
    for (int k = 0; k < 8; ++k) m.vertex_of(b.vertices[k])->org[0] += 100;
    for (int k = 0; k < 12; ++k) {
        string* s = m.record<string>(m.edge_of(b.edges[k])->curvid);
        s->sections[0].points[0][0] += 100;
        s->sections[0].points[1][0] += 100;
    }
    for (int k = 0; k < 6; ++k) m.record<plane>(b.surfaces[k])->org[0] += 100;
    explode(m, a.solid, 0, false);
    explode(m, b.solid, 0, false);
    brep* one = m.solid_of(a.solid);
    const int32_t total = 12;
    std::vector<int32_t> faces(one->faceid, one->faceid + 6);
    for (int k = 0; k < 6; ++k) faces.push_back(b.faces[k]);
    free_brep(&one);
    m.block.items[a.solid].data = create_bsolid(BREP_SHELLS, 1, 1, &total, faces.data());
    delete_entity(m.entries(), b.solid);
    std::vector<int> ids = {a.solid};
    EXPECT_EQ(sew(m, ids, .01), 1009);
}

TEST(SewSolidFaces, FailedAllocationsGiveNoMemoryOrFinish)
{
    // The k-th allocation of a sewing fails, for each k over the allocations a sewing of the
    // exploded cube makes: each run ends with 0 (a failure the sewing can go round) or 1003,
    // and the block is released cleanly (the sanitizers check leaks and double frees).
    int no_memory = 0, finished = 0;
    for (long k = 0; k < 600; ++k) {
        RepairModel m;
        const cube_ids cube = build_cube(m, 10, CUBE_PLANES);
        std::vector<int> ids = explode(m, cube.solid, .003, true);
        int n = (int)ids.size();
        gco_fail_alloc_after(k);
        const int rc = sew_solid_faces(&m.block, ids.data(), &n, .01);
        gco_fail_alloc_after(-1);
        ASSERT_TRUE(rc == 0 || rc == 1003) << "allocation " << k << ": " << rc;
        (rc == 0 ? finished : no_memory)++;
    }
    EXPECT_GT(no_memory, 0);
    EXPECT_GT(finished, 0);
}

TEST(SewSolidFaces, TracesOnlyUnderTheDebugVariable)
{
    for (bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "QN_DEBUG_SEW_SOLID set" : "not set");
        if (traced)
            setenv("QN_DEBUG_SEW_SOLID", "1", 1);
        else
            unsetenv("QN_DEBUG_SEW_SOLID");
        RepairModel m;
        const cube_ids cube = build_cube(m, 10, CUBE_PLANES);
        std::vector<int> ids = explode(m, cube.solid, .003, false);
        ProgressCapture capture;
        ASSERT_EQ(sew(m, ids, .01), 0);
        unsetenv("QN_DEBUG_SEW_SOLID");
        const std::string text = capture.text();
        const std::string solid_line = "sewn solid body " + std::to_string(ids[0]) + " - 6 faces\n";
        EXPECT_EQ(text.find(solid_line) != std::string::npos, traced) << text.substr(0, 2000);
        EXPECT_EQ(text.find("initial face data\n") != std::string::npos, traced);
        EXPECT_EQ(text.find("----------- GCO FACE OBJECT STRUCTURE -----------\n") != std::string::npos, traced);
    }
}

TEST(SewSolidFaces, OpenBodyWithNothingToSewStaysOneSheet)
{
    // The cube without its top: inner edges shared, the four top corners 10 apart.
    RepairModel m;
    const cube_ids cube = build_cube(m, 10, CUBE_PLANES, true);
    std::vector<int> ids = {cube.solid};
    ProgressCapture capture;
    ASSERT_EQ(sew(m, ids, .01), 0);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(m.type_of(ids[0]), GCO_BREP_OPEN);
    EXPECT_EQ(m.solid_of(ids[0])->complet, 1);
    std::vector<int> faces = body_faces(m, ids[0]);
    std::sort(faces.begin(), faces.end());
    EXPECT_EQ(faces, std::vector<int>(cube.faces, cube.faces + 5));
    for (int k = 0; k < 8; ++k) EXPECT_TRUE(m.live(cube.vertices[k]));
    for (int k = 0; k < 12; ++k) EXPECT_TRUE(m.live(cube.edges[k]));
}

TEST(SewSolidFaces, BodiesLeftWithoutFacesAreDroppedAndNothingIsSewn)
{
    // Two bodies of one thin lens each: the clean-up removes both faces, then both bodies.
    RepairModel m;
    const double tol = .01;
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    std::vector<int> ids;
    for (int k = 0; k < 2; ++k) {
        const int plane = m.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, org, u, v));
        const int a = m.add_vertex(0, 10.0 * k, 0), b = m.add_vertex(10, 10.0 * k, 0);
        const int straight = m.add_line_edge(a, b);
        const int bent = m.add_edge(GCO_STRING, make_string({10, 10.0 * k, 0, 5, 10.0 * k + .3 * tol, 0, 0, 10.0 * k, 0}), b, a);
        ids.push_back(m.add_solid({m.add_face(plane, {{{straight, 1}, {bent, 1}}})}));
    }
    ProgressCapture capture;
    ASSERT_EQ(sew(m, ids, tol), 0);
    EXPECT_TRUE(ids.empty());
    EXPECT_NE(capture.text().find("Removal of small features has left no bodies for sewing\n"), std::string::npos);
}
