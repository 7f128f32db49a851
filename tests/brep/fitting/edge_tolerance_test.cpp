// Edge tolerances against closed forms: cube edges between planes and between bilinear
// psurfaces, edges with one face, curves lifted off their surface by known distances in every
// unit, a line where a plane touches a cylinder, and ids that are not what they claim to be.
#include "brep/fitting/edge_tolerance.h"

#include "brep/validate/edge_interval.h"
#include "brep/repair/repair_solid_fixture.h"
#include "geom/eval/geom_test_support.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

struct Measure {
    int result = 99;
    int edge_class = -7, form1 = -7, form2 = -7;
    double iso1 = -7, iso2 = -7, surf_gap = -7, curve_gap1 = -7, curve_gap2 = -7;
    double boxes[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
};

Measure measure(RepairModel& m, int curve, int s1, int s2, const double* interval = nullptr)
{
    Measure r;
    const double whole[2] = {0, -1};
    r.result = compute_edge_tolerance(&m.block, curve, s1, s2, interval ? interval : whole, &r.edge_class, &r.form1,
                                      &r.form2, &r.iso1, &r.iso2, &r.surf_gap, &r.curve_gap1, &r.curve_gap2, r.boxes);
    return r;
}

Measure measure_edge(RepairModel& m, int edge_id)
{
    const edge* e = m.record<edge>(edge_id);
    const int s1 = m.record<face>(e->faceid[0])->surfid;
    const int s2 = e->nface == 2 ? m.record<face>(e->faceid[1])->surfid : -1;
    double interval[2];
    get_edge_curve_interval(&m.block, edge_id, interval);
    return measure(m, e->curvid, s1, s2, interval);
}

} // namespace

TEST(EdgeTolerance, CubeEdgesBetweenPlanesCrossWithoutGap)
{
    for (double units : {1.0, 25.4, 1000.0}) {
        UnitsScope scope(units);
        RepairModel m;
        const double size = 10.0 / units;
        const cube_ids c = build_cube(m, size, CUBE_PLANES);
        for (int k = 0; k < 12; k++) {
            SCOPED_TRACE(testing::Message() << "units " << units << " edge " << k);
            const Measure r = measure_edge(m, c.edges[k]);
            ASSERT_EQ(r.result, 0);
            EXPECT_EQ(r.edge_class, EDGE_CLASS_CROSSING);
            EXPECT_EQ(r.form1, EDGE_FORM_NONE);
            EXPECT_EQ(r.form2, EDGE_FORM_NONE);
            EXPECT_NEAR(r.surf_gap, 0, 1e-9 * size);
            EXPECT_NEAR(r.curve_gap1, 0, 1e-9 * size);
            EXPECT_NEAR(r.curve_gap2, 0, 1e-9 * size);
            // On each plane the samples run along one parameter from the edge's start to within
            // a ten-thousandth of its end (the last samples stay off the curve's end).
            for (int s = 0; s < 2; s++) {
                const double* b = r.boxes + 4 * s;
                const double du = b[2] - b[0], dv = b[3] - b[1];
                EXPECT_GE(std::fmax(du, dv), .9999 * size - 1e-9 * size);
                EXPECT_LE(std::fmax(du, dv), size + 1e-9 * size);
                EXPECT_NEAR(std::fmin(du, dv), 0, 1e-9 * size);
            }
        }
    }
}

TEST(EdgeTolerance, CubeEdgesOnBilinearPsurfacesLieOnASide)
{
    RepairModel m;
    const cube_ids c = build_cube(m, 10.0, CUBE_BILINEAR);
    for (int k = 0; k < 12; k++) {
        SCOPED_TRACE(testing::Message() << "edge " << k);
        const Measure r = measure_edge(m, c.edges[k]);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.edge_class, EDGE_CLASS_CROSSING);
        EXPECT_NEAR(r.surf_gap, 0, 1e-7);
        const int forms[2] = {r.form1, r.form2};
        const double isos[2] = {r.iso1, r.iso2};
        for (int s = 0; s < 2; s++) {
            const double* b = r.boxes + 4 * s;
            // A side of the unit parameter square: the fixed parameter is the side's value.
            switch (forms[s]) {
            case EDGE_FORM_UMIN: EXPECT_EQ(isos[s], 0); EXPECT_NEAR(b[2], 0, 1e-6); break;
            case EDGE_FORM_UMAX: EXPECT_EQ(isos[s], 1); EXPECT_NEAR(b[0], 1, 1e-6); break;
            case EDGE_FORM_VMIN: EXPECT_EQ(isos[s], 0); EXPECT_NEAR(b[3], 0, 1e-6); break;
            case EDGE_FORM_VMAX: EXPECT_EQ(isos[s], 1); EXPECT_NEAR(b[1], 1, 1e-6); break;
            default: ADD_FAILURE() << "form " << forms[s] << " on surface " << s;
            }
        }
    }
}

TEST(EdgeTolerance, EdgeWithOneFaceIsMeasuredAgainstItsSurface)
{
    RepairModel m;
    const cube_ids c = build_cube(m, 10.0, CUBE_PLANES, true);
    int checked = 0;
    for (int k = 0; k < 12; k++) {
        const edge* e = m.record<edge>(c.edges[k]);
        if (e->nface != 1) continue;
        checked++;
        const Measure r = measure_edge(m, c.edges[k]);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.edge_class, EDGE_CLASS_SINGLE_FACE);
        EXPECT_EQ(r.form2, 0);
        EXPECT_EQ(r.iso2, 0);
        EXPECT_EQ(r.curve_gap2, 0);
        EXPECT_NEAR(r.surf_gap, r.curve_gap1, 1e-12);
    }
    EXPECT_GT(checked, 0);
}

TEST(EdgeTolerance, GapsOfAtLeastATenthOfAMillimetreAreFailedMeasurementsInEveryUnit)
{
    // A line lifted `lift_mm` above the plane z = 0, in model units of `units` mm each.
    struct Case {
        double units, lift_mm;
        bool large;
    };
    const Case cases[] = {
        {1.0, .05, false}, {1.0, .2, true},  {25.4, .05, false},
        {25.4, .2, true},  {1000.0, .05, false}, {1000.0, .2, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "units " << k.units << " lift " << k.lift_mm);
        UnitsScope scope(k.units);
        RepairModel m;
        const double h = k.lift_mm / k.units, len = 10.0 / k.units;
        const int plane_id = m.add(GCO_PLANE, create_plane(-1));
        const int curve = m.add(GCO_STRING, make_string({0, 0, h, len, 0, h}));
        const Measure r = measure(m, curve, plane_id, -1);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.edge_class, EDGE_CLASS_SINGLE_FACE);
        const double want = k.large ? 0.0 : h;
        EXPECT_NEAR(r.surf_gap, want, 1e-9 * len);
        EXPECT_NEAR(r.curve_gap1, want, 1e-9 * len);
    }
}

TEST(EdgeTolerance, PlaneTouchingACylinderIsTangentAlongAConstantAngle)
{
    RepairModel m;
    // Cylinder of radius 1 about z (u along the axis, v the angle); the plane y = 1 touches it
    // along the line at angle pi / 2.
    const double o[3] = {0, 0, 0};
    const int cyl = m.add(GCO_CYLINDER, create_cylinder(CYLINDER_SHORT, 1.0, o));
    const double org[3] = {0, 1, 0}, ux[3] = {0, 0, 1}, vx[3] = {1, 0, 0};
    const int pl = m.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 1.0, 0.0, -1.0, org, ux, vx));
    const int curve = m.add(GCO_STRING, make_string({0, 1, 0, 0, 1, 2}));
    const Measure r = measure(m, curve, cyl, pl);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.edge_class, EDGE_CLASS_TANGENT);
    EXPECT_EQ(r.form1, EDGE_FORM_CONSTANT_V);
    EXPECT_NEAR(r.iso1, PI / 2, 1e-9);
    EXPECT_EQ(r.form2, EDGE_FORM_NONE);
    EXPECT_NEAR(r.surf_gap, 0, 1e-9);
    // The samples' u run along the axis from a ten-thousandth of the line in to its end; the
    // angle is closed, so its box is the full turn.
    EXPECT_NEAR(r.boxes[0], 2e-4, 1e-9);
    EXPECT_GT(r.boxes[2], 1.9998);
    EXPECT_LE(r.boxes[2], 2.0);
    EXPECT_NEAR(r.boxes[1], 0, 1e-12);
    EXPECT_NEAR(r.boxes[3], TWO_PI, 1e-12);
}

TEST(EdgeTolerance, IdsThatAreNotACurveAndSurfacesFailWithoutOutputs)
{
    RepairModel m;
    const int pl = m.add(GCO_PLANE, create_plane(-1));
    const int curve = m.add(GCO_STRING, make_string({0, 0, 0, 1, 0, 0}));
    const int vertex_id = m.add_vertex(0, 0, 0);
    struct Case {
        int curve, s1, s2;
    };
    const Case cases[] = {{-1, pl, -1}, {500, pl, -1}, {pl, pl, -1}, {curve, curve, -1},
                          {curve, 500, -1}, {curve, pl, vertex_id}, {curve, pl, -2}};
    for (const Case& k : cases) {
        const Measure r = measure(m, k.curve, k.s1, k.s2);
        EXPECT_EQ(r.result, -1) << k.curve << " " << k.s1 << " " << k.s2;
        EXPECT_EQ(r.edge_class, -7);
        EXPECT_EQ(r.surf_gap, -7);
        EXPECT_EQ(r.boxes[0], -7);
    }
}

TEST(EdgeTolerance, SeamParametersAreMadeContinuous)
{
    struct Case {
        std::vector<double> in;
        int direction;
        std::vector<double> want;
    };
    const double box[4] = {0, 0, 4, 10};
    const Case cases[] = {
        {{0, 9.8, 0, .3, 0, 1.0}, 2, {0, 9.8, 0, 10.3, 0, 11.0}},
        {{3.9, 0, .1, 0, .3, 0}, 1, {3.9, 0, 4.1, 0, 4.3, 0}},
        {{1, 1, 2, 2, 3, 3}, 2, {1, 1, 2, 2, 3, 3}},
    };
    for (const Case& k : cases) {
        std::vector<double> uv = k.in;
        unwrap_periodic_param_list(uv.data(), 3, k.direction, box);
        for (size_t i = 0; i < uv.size(); i++) EXPECT_NEAR(uv[i], k.want[i], 1e-12) << i;
    }
    // A jump above 6.2 crosses the seam; 6.0 does not.
    std::vector<double> angles = {0, .05, 0, 6.28, 0, .1, 0, 6.1};
    unwrap_angle_param_list(angles.data(), 4, 2);
    EXPECT_NEAR(angles[1], .05, 1e-12);
    EXPECT_NEAR(angles[3], 6.28 - TWO_PI, 1e-12);
    EXPECT_NEAR(angles[5], .1, 1e-12);
    EXPECT_NEAR(angles[7], 6.1, 1e-12);
}
