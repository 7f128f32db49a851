#include "facets/face_facets.h"
#include "facets/facet_check_support.h"
#include "facets/facet_face_fixture.h"
#include "facets/face_grid_setup.h"
#include "facets/face_preparation.h"
#include "facets/facet_settings.h"
#include "facets/facet_work_records.h"
#include "facets/setup_attributes.h"
#include "facets/surface_block_facets.h"
#include "facets/work_solid_fixture.h"

#include "brep/validate/brep_face_fixture.h"
#include "brep/validate/face_extraction.h"
#include "model/gco_entries.h"
#include "model/model_test_support.h"
#include "model/ogl_fsurf.h"
#include "model/progress_file.h"
#include "model/settings.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

struct face_case {
    std::string name;
    std::function<int(FaceModel&)> make;
    double area;
    int sense;
};

std::vector<face_case> face_cases()
{
    const xy_loop square = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    const xy_loop hole = {{1, 1}, {1, 2}, {2.5, 2}, {2.5, 1}};
    const xy_loop l_shape = {{0, 0}, {5, 0}, {5, 1}, {1, 1}, {1, 4}, {0, 4}};
    const xy_loop tiny = {{0, 0}, {0.01, 0}, {0, 0.01}};
    return {
        {"square", [=](FaceModel& m) { return polygon_face(m, {square}); }, 12.0, 1},
        {"square_with_hole", [=](FaceModel& m) { return polygon_face(m, {square, hole}); }, 12.0 - 1.5, 1},
        {"concave_l", [=](FaceModel& m) { return polygon_face(m, {l_shape}); }, polygon_area({l_shape}), 1},
        {"tiny_triangle", [=](FaceModel& m) { return polygon_face(m, {tiny}); }, 0.00005, 1},
        {"cylinder_quarter", [](FaceModel& m) { return cylinder_face(m, 0, M_PI / 2, 0, 3); }, 2 * (M_PI / 2) * 3, -1},
        {"cylinder_across_seam", [](FaceModel& m) { return cylinder_face(m, -1, 1, 0, 1); }, 2 * 2 * 1, -1},
        {"rational_half_cylinder_c0", [](FaceModel& m) { return rational_half_cylinder(m); }, 2 * M_PI * 3, 1},
        {"closed_rational_cylinder_band", [](FaceModel& m) { return closed_cylinder_band(m); }, 2 * 2 * M_PI * 3, 1},
        {"sphere_patch", [](FaceModel& m) { return sphere_patch(m, 0.2, 0.8, 0, 1); }, 9 * (std::sin(0.8) - std::sin(0.2)), -1},
    };
}

}  // namespace

TEST(FaceFacets, FacesMatchTheirExactSurfaces)
{
    if (std::getenv("FACET_TEST_MESSAGES")) progress_stream = stderr;
    for (const face_case& c : face_cases()) {
        for (double tol : {0.05, 0.01}) {
            SCOPED_TRACE(c.name + " at " + std::to_string(tol));
            FaceModel m;
            const int f = c.make(m);
            make_solid(m, f);
            Facet_Tol_Scope scope(tol);
            ogl_fsurf r;
            init_ogl_fsurf(&r);
            ASSERT_EQ(create_face_ogl_fsurf(m.entries(), f, &r), 0);
            EXPECT_GT(r.nfacets, 0);
            facet_measure mm = measure_facets(m.entries(), m.surface, r, c.sense);
            EXPECT_EQ(mm.problem, "");
            EXPECT_LT(mm.max_point_offset, 1e-6);
            EXPECT_LT(mm.max_chord, tol * 1.05);
            EXPECT_GT(mm.min_facet_dot, 0.5);
            EXPECT_GT(mm.min_normal_dot, 0.999);
            EXPECT_NEAR(mm.area, c.area, c.area * 0.02 + 2 * tol * 0.1);
            free_ogl_fsurf(&r);
        }
    }
}

TEST(FaceFacets, PlatesWithRoundAndSlotHolesCoverThePlateLessTheHoles)
{
    // The chords of a hole's arcs lie inside the hole: the facets cover at least the exact
    // area and at most the chord tolerance times the holes' perimeter more.
    struct plate_case {
        const char* name;
        double width, height;
        std::vector<plate_hole> holes;
    };
    std::vector<plate_hole> grid, column;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j) grid.push_back({12 + 18.0 * i, 10 + 15.0 * j, 2 + 0.5 * j, (i + j) % 2 ? 4.0 : 0.0});
    for (int j = 0; j < 6; ++j) column.push_back({3, 5 + 5.0 * j, 1, 0});
    const plate_case cases[] = {
        {"one_round_hole", 40, 20, {{20, 10, 5, 0}}},
        {"slot_below_a_hole_further_right", 75, 26, {{11.5, 13, 2, 4}, {24, 17.5, 1.25, 0}}},
        {"holes_and_slots_scattered", 100, 50, {{10, 40, 3, 0}, {30, 12, 2, 6}, {55, 30, 4, 0}, {80, 15, 2.5, 5}, {85, 40, 1, 0}, {45, 44, 1.5, 3}, {20, 25, 2, 0}}},
        {"grid_of_fifteen", 100, 50, grid},
        {"column_of_six", 10, 35, column},
    };
    for (const plate_case& c : cases) {
        double exact = c.width * c.height, perimeter = 0;
        for (const plate_hole& h : c.holes) {
            exact -= plate_hole_area(h);
            perimeter += plate_hole_perimeter(h);
        }
        for (int dirn : {1, -1}) {
            for (double tol : {0.1, 0.01}) {
                SCOPED_TRACE(std::string(c.name) + " sense " + std::to_string(dirn) + " at " + std::to_string(tol));
                FaceModel m;
                const int f = plate_face(m, c.width, c.height, c.holes, dirn);
                make_solid(m, f);
                Facet_Tol_Scope scope(tol);
                ogl_fsurf r;
                init_ogl_fsurf(&r);
                ASSERT_EQ(create_face_ogl_fsurf(m.entries(), f, &r), 0);
                facet_measure mm = measure_facets(m.entries(), m.surface, r, dirn);
                EXPECT_EQ(mm.problem, "");
                EXPECT_LT(mm.max_point_offset, 1e-9);
                EXPECT_GE(mm.area, exact - 1e-9 * exact);
                EXPECT_LE(mm.area, exact + tol * perimeter);
                free_ogl_fsurf(&r);
            }
        }
    }
}

namespace {

// A face prepared in a work blocknamespace {

// A face prepared in a work block as the face driver does, its first surface block given the
// grid values of the test.
struct prepared_face {
    gco_block work{nullptr, 0, 0, 6};
    ogl_surface_block* blocks = nullptr;
    ogl_edge_record* edges = nullptr;
    int nblocks = 0, nedges = 0, solid = 0;
    std::vector<double> u, v;

    prepared_face(gco_data* entries, int face_id)
    {
        if (extract_face_to_block(entries, face_id, 0, &work, &solid) != 0 || prepare_ogl_face_solid(&work, solid) != 0 ||
            build_ogl_face_grid(work.items, solid) != 0 ||
            reinit_ogl_surface_blocks(work.items, solid, &blocks, &edges, &nblocks, &nedges) != 0)
            nblocks = 0;
    }
    ~prepared_face()
    {
        if (blocks || edges) free_ogl_surface_blocks(blocks, edges, nblocks, nedges);
        free_gco_block(&work);
    }
    int facet(std::vector<double> us, std::vector<double> vs, ogl_fsurf* r)
    {
        u = std::move(us);
        v = std::move(vs);
        ogl_surface_block b = blocks[0];
        b.uvals = u.data();
        b.vvals = v.data();
        b.nuvals = static_cast<int>(u.size());
        b.nvvals = static_cast<int>(v.size());
        return facet_ogl_surface_block(work.items, b, 0, edges, r);
    }
};

double record_area(const ogl_fsurf& r)
{
    double a = 0;
    for (int f = 0; f < r.nfacets; ++f) {
        const int* l = r.facets[f].loops + 1;
        const double* p = r.points + 3 * l[0];
        const double* q = r.points + 3 * l[1];
        const double* s = r.points + 3 * l[2];
        a += 0.5 * ((q[0] - p[0]) * (s[1] - p[1]) - (q[1] - p[1]) * (s[0] - p[0]));
    }
    return a;
}

}  // namespace

TEST(FaceFacets, BoundariesThroughGridNodesAndAlongGridLines)
{
    const xy_loop square = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    const xy_loop hole = {{1, 1}, {1, 2}, {2.5, 2}, {2.5, 1}};
    FaceModel m;
    const int f = polygon_face(m, {square, hole});
    make_solid(m, f);
    Facet_Tol_Scope scope(0.01);
    prepared_face p(m.entries(), f);
    ASSERT_EQ(p.nblocks, 1);
    // Every boundary vertex on a grid node, every edge along a grid line.
    ogl_fsurf r;
    init_ogl_fsurf(&r);
    ASSERT_EQ(p.facet({-1, 0, 1, 2, 2.5, 3, 4, 5}, {-1, 0, 1, 1.5, 2, 3, 4}, &r), 0);
    facet_measure mm = measure_facets(m.entries(), m.surface, r, 1);
    EXPECT_EQ(mm.problem, "");
    EXPECT_NEAR(record_area(r), 12 - 1.5, 1e-9);
    EXPECT_GT(mm.min_facet_dot, 0.999);
    free_ogl_fsurf(&r);
}

TEST(FaceFacets, FaceInsideOneGridTriangleIsOneFacet)
{
    FaceModel m;
    const int f = polygon_face(m, {{{0.1, 0}, {0.3, 0}, {0.3, 0.1}}});
    make_solid(m, f);
    Facet_Tol_Scope scope(0.01);
    prepared_face p(m.entries(), f);
    ASSERT_EQ(p.nblocks, 1);
    ogl_fsurf r;
    init_ogl_fsurf(&r);
    ASSERT_EQ(p.facet({-1, 1}, {-1, 1}, &r), 0);
    ASSERT_EQ(r.nfacets, 1);
    EXPECT_EQ(r.npoints, 3);   // every grid node lies outside: the three corners only
    EXPECT_NEAR(record_area(r), 0.5 * 0.2 * 0.1, 1e-12);
    EXPECT_NEAR(r.facets[0].normal[2], 1, 1e-12);
    free_ogl_fsurf(&r);
}

// A hole touching a grid triangle's side at one corner and lying wholly inside the triangle:
// the walk along the side leaves the face there only to go round the hole and come back to
// the same point. Holes on either side of the cell's diagonal (u = v here), a plain
// crossing of another hole beside them, and the outer loop crossing the diagonal twice.
TEST(FaceFacets, HoleTouchingAGridSideAtOneCornerIsGoneRoundOnce)
{
    const xy_loop outer = {{0.5, 0}, {4, 0}, {4, 3.5}, {0.5, 3.5}};
    const xy_loop crossing_hole = {{1, 0.8}, {1, 1.3}, {1.4, 1.3}, {1.4, 0.8}};
    const std::vector<xy_loop> touching = {
        {{2, 2}, {3.5, 2.5}, {3, 1}},   // below the diagonal, in the lower triangle
        {{2, 2}, {1, 3}, {2.5, 3}},     // above it, in the upper one
    };
    for (const xy_loop& hole : touching) {
        FaceModel m;
        const int f = polygon_face(m, {outer, crossing_hole, hole});
        make_solid(m, f);
        Facet_Tol_Scope scope(0.01);
        prepared_face p(m.entries(), f);
        ASSERT_EQ(p.nblocks, 1);
        ogl_fsurf r;
        init_ogl_fsurf(&r);
        EXPECT_EQ(p.facet({-1, 5}, {-1, 5}, &r), 0) << hole[1].first;
        EXPECT_EQ(measure_facets(m.entries(), m.surface, r, 1).problem, "") << hole[1].first;
        EXPECT_NEAR(record_area(r), polygon_area({outer, crossing_hole, hole}), 1e-9) << hole[1].first;
        free_ogl_fsurf(&r);
    }
}

TEST(FaceFacets, BridgeRayTouchingAHoleCornerEndsAtTheCorner)
{
    // The second hole's leftmost point is level with the first hole's top corner, above the
    // grid cell's diagonal: the bridge from it must end at that corner, not at the point
    // before it on the first hole, whose bridge would cross the corner's other edge and leave
    // the facet cut overlapping and in part.
    const xy_loop outer = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const xy_loop diamond = {{2, 8}, {3, 7}, {2, 6}, {1, 7}};
    const xy_loop square = {{4, 8}, {4, 9}, {5, 9}, {5, 8}};
    FaceModel m;
    const int f = polygon_face(m, {outer, diamond, square});
    make_solid(m, f);
    Facet_Tol_Scope scope(0.01);
    prepared_face p(m.entries(), f);
    ASSERT_EQ(p.nblocks, 1);
    ogl_fsurf r;
    init_ogl_fsurf(&r);
    EXPECT_EQ(p.facet({-1, 11}, {-1, 11}, &r), 0);
    EXPECT_EQ(measure_facets(m.entries(), m.surface, r, 1).problem, "");
    EXPECT_NEAR(record_area(r), polygon_area({outer, diamond, square}), 1e-9);
    const mesh_edge_counts edges = count_mesh_edges(r);
    EXPECT_EQ(edges.open, 4 + 4 + 4);
    EXPECT_EQ(edges.non_manifold, 0);
    free_ogl_fsurf(&r);
}

// A cone face from its apex on a grid of one column: the constant-u line u = 0 is the apex,
// so the upper triangle of every cell has two corners there, and the diagonal and the side
// from the apex run along one 3-D segment. The rim crosses both at the same u: the two
// crossings share their interpolated position but not their surface points, and the sliver
// of facet between them (here a fifth of every cell) is kept. The facets are inscribed in
// the cone: the area lies between the fan of the rim's chords and the exact area.
TEST(FaceFacets, ConeFacetsInACellWithTwoCornersOnTheApexAreKept)
{
    const double tol = 0.05, turn = M_PI, exact = turn / 2 * std::sqrt(2.0);
    FaceModel m;
    const int f = cone_apex_face(m, 0, turn);
    make_solid(m, f);
    Facet_Tol_Scope scope(tol);
    prepared_face p(m.entries(), f);
    ASSERT_EQ(p.nblocks, 1);
    const double step = turn / 16;
    std::vector<double> vs;
    for (int j = -1; j <= 17; ++j) vs.push_back(j * step);
    ogl_fsurf r;
    init_ogl_fsurf(&r);
    ASSERT_EQ(p.facet({0, 1.25}, vs, &r), 0);
    facet_measure mm = measure_facets(p.work.items, p.blocks[0].surface_id, r, -1);
    EXPECT_EQ(mm.problem, "");
    EXPECT_LE(mm.area, exact * (1 + 1e-9));
    EXPECT_GE(mm.area, exact * std::sin(step) / step * (1 - 1e-9));
    free_ogl_fsurf(&r);
}

// A circle edge that claims to run over more than one full turn (or over a range that is not
// a number) describes no curve: the face is refused at once instead of being sampled.
TEST(FaceFacets, ArcEdgeBeyondOneTurnRefusesTheFace)
{
    for (double end : {2 * M_PI + 1e-3, 45113.9, 1e13, std::nan("")}) {
        SCOPED_TRACE(end);
        FaceModel m;
        const int f = cylinder_face(m, 0, M_PI / 2, 0, 3);
        make_solid(m, f);
        const face* fc = static_cast<const face*>(m.entries()[f].data);
        conic* arc = nullptr;
        for (int k = 0; k < fc->nedges[0] && !arc; ++k) {
            const edge* e = static_cast<const edge*>(m.entries()[fc->edgeptr[k]].data);
            if (m.entries()[e->curvid].header->type == GCO_CONIC) arc = static_cast<conic*>(m.entries()[e->curvid].data);
        }
        ASSERT_NE(arc, nullptr);
        arc->end_angle = end;
        Facet_Tol_Scope scope(0.01);
        ogl_fsurf r;
        init_ogl_fsurf(&r);
        EXPECT_EQ(create_face_ogl_fsurf(m.entries(), f, &r), -1);
        EXPECT_EQ(r.nfacets, 0);
        free_ogl_fsurf(&r);
    }
}

// A rational B-spline face whose surface was damaged (moved two units off its edges, with a
// closure flag out of range, a bent corner and odd weights): its edges cannot be fitted in
// (u, v), and every inversion on it takes the slow roads. The uv projection of each edge
// stops at its work limit, the face is refused with its messages, the surface record stays as
// it was, and a sound face of the same block is facetted in full.
TEST(FaceFacets, DamagedPsurfaceEdgeStopsAtTheRefinementWorkLimit)
{
    FaceModel m;
    const int sound = polygon_face(m, {{{0, 0}, {4, 0}, {4, 3}, {0, 3}}});
    make_solid(m, sound);
    const int damaged = rational_half_cylinder(m);
    make_solid(m, damaged);
    psurface* s = static_cast<psurface*>(m.entries()[m.surface].data);
    s->origin[1] = 2;
    s->uclosed = 5;
    s->rows[0][0][1] = 1;
    s->rows[0][3][3] = 0.7071176810865476;
    s->rows[1][1][3] = 0.57071067811865476;
    const std::vector<double> before(&s->rows[0][0][0], &s->rows[0][0][0] + 4 * s->ncols * s->nrows);

    Facet_Tol_Scope scope(0.05);
    ProgressCapture capture;
    ogl_fsurf r;
    init_ogl_fsurf(&r);
    EXPECT_EQ(create_face_ogl_fsurf(m.entries(), damaged, &r), -1);
    EXPECT_EQ(r.nfacets, 0);
    EXPECT_EQ(r.npoints, 0);
    free_ogl_fsurf(&r);
    const std::string text = capture.text();
    EXPECT_NE(text.find("sample refinement stopped at its work limit"), std::string::npos) << text;
    s = static_cast<psurface*>(m.entries()[m.surface].data);
    EXPECT_EQ(std::vector<double>(&s->rows[0][0][0], &s->rows[0][0][0] + 4 * s->ncols * s->nrows), before);

    init_ogl_fsurf(&r);
    ASSERT_EQ(create_face_ogl_fsurf(m.entries(), sound, &r), 0);
    EXPECT_NEAR(record_area(r), 12, 1e-9);
    free_ogl_fsurf(&r);
}

// The closed band across its seam against the cylinder itself (radius 2 about z, height 3):
// corners on it, centroids within the chord inside it, every triangle facing outwards, the
// area of the band; and the figures of the check support are those of the closed form, not
// fooled by the parameters of the surface the face was facetted on in its work block.
TEST(FaceFacets, ClosedBandAcrossItsSeamLiesOnItsCylinder)
{
    const double tol = 0.01;
    FaceModel m;
    const int f = closed_cylinder_band(m);
    make_solid(m, f);
    Facet_Tol_Scope scope(tol);
    ogl_fsurf r;
    init_ogl_fsurf(&r);
    ASSERT_EQ(create_face_ogl_fsurf(m.entries(), f, &r), 0);
    ASSERT_GT(r.nfacets, 0);
    double corner = 0, chord = 0, least_facing = 1, area = 0;
    for (int k = 0; k < r.nfacets; ++k) {
        const int* idx = r.facets[k].loops + 1;
        const double* P[3] = {r.points + 3 * idx[0], r.points + 3 * idx[1], r.points + 3 * idx[2]};
        double c[3] = {0, 0, 0};
        for (const double* p : P) {
            corner = std::fmax(corner, std::fabs(std::hypot(p[0], p[1]) - 2));
            for (int q = 0; q < 3; ++q) c[q] += p[q] / 3;
        }
        chord = std::fmax(chord, std::fabs(std::hypot(c[0], c[1]) - 2));
        for (int q = 0; q < 3; ++q) {
            const double* a = P[q];
            const double* b = P[(q + 1) % 3];
            chord = std::fmax(chord, std::fabs(std::hypot(a[0] + b[0], a[1] + b[1]) / 2 - 2));
        }
        const double* stored = r.facets[k].normal;
        least_facing = std::fmin(least_facing, (stored[0] * c[0] + stored[1] * c[1]) / std::hypot(c[0], c[1]));
        const double e1[3] = {P[1][0] - P[0][0], P[1][1] - P[0][1], P[1][2] - P[0][2]};
        const double e2[3] = {P[2][0] - P[0][0], P[2][1] - P[0][1], P[2][2] - P[0][2]};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const double twice_area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        area += twice_area / 2;
        if (twice_area > 0) least_facing = std::fmin(least_facing, (n[0] * c[0] + n[1] * c[1]) / (twice_area * std::hypot(c[0], c[1])));
    }
    EXPECT_LT(corner, 1e-9);
    EXPECT_LT(chord, tol * 1.05);
    EXPECT_GT(least_facing, 0.5);
    EXPECT_NEAR(area, 12 * M_PI, 12 * M_PI * 0.02);
    const facet_measure mm = measure_facets(m.entries(), m.surface, r, 1);
    EXPECT_LT(mm.max_point_offset, 1e-6);
    EXPECT_NEAR(mm.max_chord, chord, 1e-6);
    free_ogl_fsurf(&r);
}

// A band winding sixteen times, facetted, against its surface: the corners lie on it and
// the facets within the chord, as the check support finds them from each point's own
// parameters where a search over the whole surface settles on a neighbouring turn.
TEST(FaceFacets, ThreadFlankOfManyTurnsLiesOnItsSurface)
{
    FaceModel m;
    const int f = helical_band(m, 16);
    make_solid(m, f);
    const double tol = 0.03;
    Facet_Tol_Scope scope(tol);
    ogl_fsurf r;
    init_ogl_fsurf(&r);
    ASSERT_EQ(create_face_ogl_fsurf(m.entries(), f, &r), 0);
    ASSERT_GT(r.nfacets, 0);
    const facet_measure mm = measure_facets(m.entries(), m.surface, r, 1);
    EXPECT_EQ(mm.problem, "");
    EXPECT_LT(mm.max_point_offset, 1e-6);
    EXPECT_LT(mm.max_chord, tol * 1.05);
    EXPECT_GT(mm.min_normal_dot, 0.999);
    free_ogl_fsurf(&r);
}

