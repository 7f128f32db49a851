#include "geom/eval/base/vector_ops.h"
#include "geom/eval/uvspace/face_edge_deviation.h"

#include "geom/eval/face_fixtures.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

namespace {

const double CENTRE[3] = {1, -2, 3};
const double XAXIS[3] = {1, 0, 0}, ZAXIS[3] = {0, 0, 1}, MINUS_Y[3] = {0, -1, 0};
const double R = 2.0;
const double TOL = 1e-4;   // the measurements invert at TOL / 100

class FaceEdgeDeviation : public ::testing::Test {
protected:
    // An edge on curve entity curve_id used by a one-loop face on surf with the given uv curve
    // (followed by a vertex loop and a use without a uv curve); returns the face id.
    int add_face(int surf, int curve_id, pcurve* uv)
    {
        const int32_t faces[2] = {-1, -1}, vertices[2] = {-1, -1};
        const int edge_id = block.add(GCO_EDGE, create_edge(EDGE_IDS, curve_id, 1, faces, vertices));
        return block.add(GCO_FACE, make_uv_face(surf, {{{uv, edge_id, 1}, {nullptr, edge_id, -1}, {nullptr, 0, 1}}}));
    }
    TestBlock block;
    int cyl = block.add(GCO_CYLINDER, create_cylinder(CYLINDER_FULL, R, CENTRE, XAXIS, ZAXIS));
    int sph = block.add(GCO_SPHERE, create_sphere(SPHERE_FULL, R, CENTRE, XAXIS, ZAXIS));
    int pln = block.add(GCO_PLANE, create_plane(-1));
};

// A quarter circle edge on a cylinder face whose uv curve is the circle at height 0.5: the
// edge curve exact, moved off the surface radially, moved along the surface axially, both.
TEST_F(FaceEdgeDeviation, ArcEdgesOnACylinderMeasureTheirOffsets)
{
    struct Case {
        const char* what;
        double radius, height;
        double from_curve, surf_dist, from_surface;
    } cases[] = {
        {"exact", R, 0.5, 0.0, 0.0, 0.0},
        {"radially out by .1", R + 0.1, 0.5, 0.1, 0.1, 0.1},
        {"along the axis by .2", R, 0.7, 0.2, 0.0, 0.0},
        {"in by .3 and up by .4", R - 0.3, 0.9, 0.5, 0.3, 0.3},
    };
    for (const Case& c : cases) {
        const double centre[3] = {CENTRE[0], CENTRE[1], CENTRE[2] + c.height};
        const int arc = block.add(GCO_CONIC, make_arc(centre, c.radius, 0.0, PI / 2, XAXIS, ZAXIS));
        const int f = add_face(cyl, arc, uv_line(0.5, 0.0, 0.5, PI / 2));
        double maxdev = -9, edge_point[3], uv_param, edge_param, surf_dist, uv[2], surf_point[3];
        ASSERT_EQ(measure_edge_deviation_from_surface_curve(block.entries(), f, 0, TOL, &maxdev, edge_point,
                                                            &uv_param, &edge_param, &surf_dist, uv, surf_point), 0)
            << c.what;
        EXPECT_NEAR(maxdev, c.from_curve, 1e-6) << c.what;
        EXPECT_NEAR(surf_dist, c.surf_dist, 1e-6) << c.what;
        EXPECT_NEAR(dist3(edge_point, centre), c.radius, 1e-9) << c.what;   // on the edge curve
        EXPECT_NEAR(edge_point[2], centre[2], 1e-9) << c.what;
        EXPECT_NEAR(surf_point[2], centre[2], 1e-9) << c.what;              // its surface foot
        EXPECT_NEAR(uv[0], c.height, 1e-9) << c.what;
        EXPECT_GE(uv_param, 0.0);
        EXPECT_LE(uv_param, 1.0);

        double edge_pt[3], at, dev = -9, suv[2], spt[3];
        ASSERT_EQ(measure_edge_deviation_from_surface(block.entries(), f, 0, TOL, edge_pt, &at, &dev, suv, spt), 0)
            << c.what;
        EXPECT_NEAR(dev, c.from_surface, 1e-6) << c.what;
        EXPECT_NEAR(dist3(edge_pt, spt), dev, 1e-12) << c.what;
        EXPECT_NEAR(suv[0], c.height, 1e-9) << c.what;
        EXPECT_GE(at, 0.0);
        EXPECT_LE(at, 1.0);
    }
}

// A meridian edge from the equator to the north pole of a sphere face, and line edges of a
// plane face, exact and lifted off the plane.
TEST_F(FaceEdgeDeviation, MeridianToThePoleAndPlaneLines)
{
    const int meridian = block.add(GCO_CONIC, make_arc(CENTRE, R, 0.0, PI / 2, XAXIS, MINUS_Y));
    const int f = add_face(sph, meridian, uv_line(0.0, 0.0, PI / 2, 0.0));
    double maxdev, edge_point[3], uv_param, edge_param, surf_dist, uv[2], surf_point[3];
    ASSERT_EQ(measure_edge_deviation_from_surface_curve(block.entries(), f, 0, TOL, &maxdev, edge_point,
                                                        &uv_param, &edge_param, &surf_dist, uv, surf_point), 0);
    EXPECT_LT(maxdev, 1e-6);
    EXPECT_LT(surf_dist, 1e-6);
    double at, dev;
    ASSERT_EQ(measure_edge_deviation_from_surface(block.entries(), f, 0, TOL, edge_point, &at, &dev, uv, surf_point), 0);
    EXPECT_LT(dev, 1e-6);

    for (double lift : {0.0, 0.3}) {
        const int line = block.add(GCO_STRING, make_string({0, 0, lift, 1, 0, lift}));
        const int g = add_face(pln, line, uv_line(0, 0, 1, 0));
        ASSERT_EQ(measure_edge_deviation_from_surface_curve(block.entries(), g, 0, TOL, &maxdev, edge_point,
                                                            &uv_param, &edge_param, &surf_dist, uv, surf_point), 0);
        EXPECT_NEAR(maxdev, lift, 1e-9) << lift;
        EXPECT_NEAR(surf_dist, lift, 1e-9) << lift;
        ASSERT_EQ(measure_edge_deviation_from_surface(block.entries(), g, 0, TOL, edge_point, &at, &dev, uv,
                                                      surf_point), 0);
        EXPECT_NEAR(dev, lift, 1e-9) << lift;
        EXPECT_NEAR(surf_point[2], 0.0, 1e-12);
    }
}

// The sample parameters: ten per knot span when the edge curve has more than two spans,
// else the fixed set .005 .. .995. A uv curve that drifts away from a straight edge linearly
// has its largest deviation at the last sample.
TEST_F(FaceEdgeDeviation, SamplesFollowTheEdgeCurveKnotSpans)
{
    struct Case {
        int spans;
        double last_sample;
    } cases[] = {{1, .995}, {2, .995}, {3, 1.0}, {5, 1.0}};
    for (const Case& c : cases) {
        std::vector<double> poles, knots;
        for (int i = 0; i <= c.spans; i++) {
            poles.insert(poles.end(), {(double)i / c.spans, 0, 0, 1});
            knots.push_back(i);
        }
        const int line = block.add(GCO_PCURVE, make_nurbs(1, poles, knots, 0));
        const int f = add_face(pln, line, uv_line(0, 0, 1, 0.01));
        double maxdev, edge_point[3], uv_param, edge_param, surf_dist, uv[2], surf_point[3];
        ASSERT_EQ(measure_edge_deviation_from_surface_curve(block.entries(), f, 0, TOL, &maxdev, edge_point,
                                                            &uv_param, &edge_param, &surf_dist, uv, surf_point), 0);
        EXPECT_NEAR(uv_param, c.last_sample, 1e-12) << c.spans;
        EXPECT_NEAR(maxdev, 0.01 * c.last_sample, 1e-9) << c.spans;
        EXPECT_NEAR(edge_param, c.last_sample * c.spans, 1e-6) << c.spans;   // native knot parameter
        EXPECT_NEAR(surf_dist, 0.0, 1e-12);
    }
}

TEST_F(FaceEdgeDeviation, NothingToMeasureAndUnsupportedCurves)
{
    const int arc = block.add(GCO_CONIC, make_arc(CENTRE, R, 0.0, PI / 2, XAXIS, ZAXIS));
    const int f = add_face(cyl, arc, uv_line(0.0, 0.0, 0.0, PI / 2));
    double maxdev, edge_point[3], uv_param, edge_param, surf_dist, uv[2], surf_point[3], at;
    // Use 1 has no uv curve; use 2 is a degenerate use (edge id 0).
    EXPECT_EQ(measure_edge_deviation_from_surface_curve(block.entries(), f, 1, TOL, &maxdev, edge_point,
                                                        &uv_param, &edge_param, &surf_dist, uv, surf_point), -2);
    EXPECT_EQ(measure_edge_deviation_from_surface(block.entries(), f, 2, TOL, edge_point, &at, &maxdev, uv,
                                                  surf_point), -2);
    EXPECT_EQ(measure_edge_deviation_from_surface(block.entries(), f, 1, TOL, edge_point, &at, &maxdev, uv,
                                                  surf_point), 0);
    // An edge whose curve entity is a point.
    const int pt = block.add(GCO_POINT, create_point(-1));
    const int g = add_face(cyl, pt, uv_line(0.0, 0.0, 0.0, PI / 2));
    EXPECT_EQ(measure_edge_deviation_from_surface_curve(block.entries(), g, 0, TOL, &maxdev, edge_point,
                                                        &uv_param, &edge_param, &surf_dist, uv, surf_point), -1);
    EXPECT_EQ(measure_edge_deviation_from_surface(block.entries(), g, 0, TOL, edge_point, &at, &maxdev, uv,
                                                  surf_point), -1);
}

}  // namespace
