// Edge curves rebuilt on the intersection of their two faces' surfaces: a plane cutting a
// cylinder (a surface of revolution with a straight generator, radius 2 about z) at an angle t
// to its cross-section gives the exact ellipse with half axes r / cos t and r (the circle at
// t = 0), a plane cutting a sphere gives a pcurve on the section circle, and the measured edge
// tolerance falls.
#include "brep/repair/edge_tolerance_improvement.h"

#include "brep/fitting/surface_fixtures.h"
#include "brep/repair/solid_analysis.h"
#include "brep/validate/solid_block_fixture.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/progress_fixture.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

const double CYL_RADIUS = 2.0;

struct section_ids {
    int solid = -1, edge = -1, curve = -1, vertex = -1, plane_face = -1, other_face = -1;
};

// An ellipse conic about `centre` with half axes a along `major` and b along `minor`.
conic* frame_ellipse(const double* centre, const double* major, const double* minor, double a, double b)
{
    double x[3] = {major[0], major[1], major[2]}, y[3] = {minor[0], minor[1], minor[2]}, local[3], m[9];
    to_local_frame(centre, x, y, local, m);
    double orient[3][3];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) orient[r][c] = m[3 * r + c];
    conic_vertex v = {local[0], local[1], local[2]};
    if (std::fabs(a - b) < 1e-15) return create_conic(CONIC_ARC, &v, a, 0.0, 2 * M_PI, orient);
    return create_conic(CONIC_ELLIPSE, &v, 0.0, a, b, 0.0, 2 * M_PI, orient);
}

// The plane through (0, 0, z0) turned by t about x, bounded by a closed edge on `curve`
// whose one vertex lies at `corner`, shared with a face on `other`.
section_ids build_section(SolidBlock& m, int other_type, void* other, double t, double z0, conic* curve,
                          const double* corner)
{
    section_ids ids;
    const double org[3] = {0, 0, z0}, v[3] = {0, std::cos(t), std::sin(t)};
    const int plane_id = m.add(GCO_PLANE, fixture_plane(org, X, v));
    const int other_id = m.add(other_type, other);
    ids.vertex = m.add_vertex(corner[0], corner[1], corner[2]);
    ids.edge = m.add_edge(GCO_CONIC, curve, ids.vertex, ids.vertex);
    ids.curve = m.edge_of(ids.edge)->curvid;
    ids.plane_face = m.add_face(plane_id, {{{ids.edge, 1}}});
    ids.other_face = m.add_face(other_id, {{{ids.edge, -1}}});
    ids.solid = m.add_solid({ids.plane_face, ids.other_face});
    return ids;
}

srevolution* cylinder_srev()
{
    const double top[3] = {0, 0, 10}, g0[3] = {CYL_RADIUS, 0, 0}, g1[3] = {CYL_RADIUS, 0, 10};
    return fixture_srev(O, top, GCO_STRING, fixture_line(g0, g1));
}

TEST(EdgeToleranceImprovement, PlaneCuttingACylinderGivesTheExactEllipse)
{
    const double angles[] = {0.0, 0.3, M_PI / 3};
    for (const double t : angles) {
        SolidBlock m;
        m.add(GCO_POINT, nullptr);
        const double z0 = 5.0, c = std::cos(t);
        const double centre[3] = {0, 0, z0}, major[3] = {0, std::cos(t), std::sin(t)}, minor[3] = {-1, 0, 0};
        // The edge starts as a slightly wrong ellipse in the plane; its vertex is on the section.
        conic* rough = frame_ellipse(centre, major, minor, 1.02 * CYL_RADIUS / c, 0.99 * CYL_RADIUS);
        const double corner[3] = {0, CYL_RADIUS / c * major[1], z0 + CYL_RADIUS / c * major[2]};
        const section_ids ids = build_section(m, GCO_SREVOLUTION, cylinder_srev(), t, z0, rough, corner);
        double before = -1, after = -1;
        ASSERT_EQ(edge_tolerance_to_surfaces(&m.block, ids.edge, &before), 0) << t;
        EXPECT_GT(before, 1e-3) << t;
        ASSERT_EQ(improve_plane_edge_curve(&m.block, ids.edge, 1e-6), 0) << t;
        ASSERT_EQ(m.type_of(ids.curve), GCO_CONIC) << t;
        const conic* exact = static_cast<const conic*>(m.block.items[ids.curve].data);
        if (t == 0.0) {
            EXPECT_EQ(exact->form, 'a');
            EXPECT_NEAR(exact->hmajor, CYL_RADIUS, 1e-9);
        } else {
            EXPECT_EQ(exact->form, 'e') << t;
            EXPECT_NEAR(exact->hmajor, CYL_RADIUS / c, 1e-9) << t;
            EXPECT_NEAR(exact->hminor, CYL_RADIUS, 1e-9) << t;
        }
        ASSERT_EQ(edge_tolerance_to_surfaces(&m.block, ids.edge, &after), 0) << t;
        EXPECT_LT(after, 1e-7) << t;
        // The vertex stays on the section.
        const double* v = m.vertex_of(ids.vertex)->org;
        EXPECT_NEAR(v[0] * v[0] + v[1] * v[1], CYL_RADIUS * CYL_RADIUS, 1e-9) << t;
    }
}

TEST(EdgeToleranceImprovement, PlaneCuttingASphereIsRefittedOntoTheSectionCircle)
{
    // Sphere of radius 3 about the origin, plane z = 1: the section circle has radius sqrt(8).
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const double radius = 3.0, z0 = 1.0, circle = std::sqrt(radius * radius - z0 * z0);
    const double centre[3] = {0, 0, z0}, corner[3] = {circle, 0, z0};
    conic* rough = frame_ellipse(centre, X, Y, 1.01 * circle, 1.01 * circle);
    const section_ids ids = build_section(m, GCO_SPHERE, fixture_sphere(O, radius), 0.0, z0, rough, corner);
    double before = -1, after = -1;
    ASSERT_EQ(edge_tolerance_to_surfaces(&m.block, ids.edge, &before), 0);
    EXPECT_GT(before, 1e-2);
    ASSERT_EQ(improve_plane_edge_curve(&m.block, ids.edge, 1e-5), 0);
    EXPECT_EQ(m.type_of(ids.curve), GCO_PCURVE);
    ASSERT_EQ(edge_tolerance_to_surfaces(&m.block, ids.edge, &after), 0);
    EXPECT_LT(after, before);
    EXPECT_LT(after, 1e-4);
    double params[5] = {0, .2, .4, .6, .8}, points[15];
    ASSERT_EQ(eval_gco_curve(m.entries(), ids.curve, 5, params, 1, points), 0);
    for (int k = 0; k < 5; k++) {
        EXPECT_NEAR(std::hypot(points[3 * k], points[3 * k + 1]), circle, 1e-4) << k;
        EXPECT_NEAR(points[3 * k + 2], z0, 1e-4) << k;
    }
}

TEST(EdgeToleranceImprovement, AnEdgeOfOneFaceIsRefusedUnchanged)
{
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const double centre[3] = {0, 0, 5}, corner[3] = {CYL_RADIUS, 0, 5};
    const section_ids ids =
        build_section(m, GCO_SREVOLUTION, cylinder_srev(), 0.0, 5.0, frame_ellipse(centre, X, Y, 2.1, 2.1), corner);
    m.edge_of(ids.edge)->nface = 1;
    EXPECT_EQ(improve_plane_edge_curve(&m.block, ids.edge, 1e-6), -1);
    EXPECT_NEAR(static_cast<const conic*>(m.block.items[ids.curve].data)->hmajor, 2.1, 0.0);
    EXPECT_EQ(improve_solid_edge_tolerances(&m.block, ids.edge, 1e-6, 1), -1);   // not a solid
}

class EdgeTolerancePass : public ProgressFixture {};

TEST_F(EdgeTolerancePass, EdgesMarkedAsCrossingAndAboveTheToleranceAreImprovedAndReported)
{
    struct Case { double mark; int kind; bool improved; };
    const Case cases[] = {{0.05, 1, true}, {0.05, 2, false}, {1e-9, 1, false}};
    for (const Case& c : cases) {
        SolidBlock m;
        m.add(GCO_POINT, nullptr);
        const double centre[3] = {0, 0, 5}, corner[3] = {CYL_RADIUS, 0, 5};
        const section_ids ids = build_section(m, GCO_SREVOLUTION, cylinder_srev(), 0.0, 5.0,
                                              frame_ellipse(centre, X, Y, 2.05, 2.05), corner);
        add_double_attribute_k_u(m.entries(), ids.edge, EDGE_TOL_ATTR, "EDGE_TOL", c.mark, 'u');
        add_int_attribute_k_u(m.entries(), ids.edge, EDGE_TYPE_AND_FORM_ATTR, "EDGE_TYPE_AND_FORM", c.kind, 'u');
        const std::string start = written();
        ASSERT_EQ(improve_solid_edge_tolerances(&m.block, ids.solid, 1e-6, 1), 0);
        const double radius = static_cast<const conic*>(m.block.items[ids.curve].data)->hmajor;
        const std::string text = written().substr(start.size());
        if (c.improved) {
            EXPECT_NEAR(radius, CYL_RADIUS, 1e-9);
            char expected[120];
            std::snprintf(expected, sizeof expected, "Edge %d tolerance improved from %f to 0.000000\n", ids.edge,
                          c.mark);
            EXPECT_EQ(text, expected);
        } else {
            EXPECT_EQ(radius, 2.05);
            EXPECT_EQ(text, "");
        }
    }
}

}  // namespace
