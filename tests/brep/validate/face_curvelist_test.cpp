// Face curvelists on every surface type with every edge curve type, and the hard cases of
// closed and degenerate surfaces: each builder's result is checked against the edge curves.

#include "brep/validate/face_curvelist.h"

#include "brep/validate/brep_face_fixture.h"
#include "model/progress_fixture.h"
#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/iso_curves.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "model/settings.h"

#include <cstdio>

#include <cmath>
#include <functional>

namespace {

const double FIT_TOL = 1e-4;   // twice the default fit tolerance: the fit may double it

std::vector<double> xyz(std::initializer_list<double> v) { return std::vector<double>(v); }

double deg_pt(double r, double a, int k) { return k == 0 ? r * std::cos(a) : r * std::sin(a); }

// Face builders, each filling a fresh model and returning the face id.
using face_builder = std::function<int(FaceModel&)>;

int plane_square_of_strings(FaceModel& m)
{
    m.add_surface(GCO_PLANE, create_plane(-1));
    const int a = m.add_edge(GCO_STRING, make_string(xyz({0, 0, 0, 2, 0, 0})));
    const int b = m.add_edge(GCO_STRING, make_string(xyz({2, 0, 0, 2, 1, 0})));
    const int c = m.add_edge(GCO_STRING, make_string(xyz({0, 1, 0, 2, 1, 0})));   // used reversed
    const int d = m.add_edge(GCO_STRING, make_string(xyz({0, 1, 0, 0, 0, 0})));
    return m.add_face({{{a, 1}, {b, 1}, {c, -1}, {d, 1}}});
}

int plane_disc_of_one_arc(FaceModel& m)
{
    m.add_surface(GCO_PLANE, create_plane(-1));
    const double c[3] = {1, 1, 0};
    const int e = m.add_edge(GCO_CONIC, make_arc(c, 0.75, 0, TWO_PI));
    return m.add_face({{{e, 1}}});
}

int plane_ellipse_and_pcurve(FaceModel& m)
{
    m.add_surface(GCO_PLANE, create_plane(-1));
    const double v[3] = {0, 0, 0};
    const int e = m.add_edge(GCO_CONIC, make_conic('e', v, 0, 2, 1, 0, PI));   // (2,0) over the top to (-2,0)
    const int p = m.add_edge(GCO_PCURVE, make_nurbs(3, {-2, 0, 0, 1, -1, -1, 0, 1, 1, -1, 0, 1, 2, 0, 0, 1},
                                                    {0, 0, 0, 1, 1, 1}, 0));
    return m.add_face({{{e, 1}, {p, 1}}});
}

int plane_closed_multi_segment_string(FaceModel& m)
{
    m.add_surface(GCO_PLANE, create_plane(-1));
    const int e = m.add_edge(GCO_STRING, make_string(xyz({0, 0, 0, 3, 0, 0, 3, 2, 0, 0, 2, 0, 0, 0, 0})));
    return m.add_face({{{e, 1}}});
}

// A patch of the cylinder of radius 2 about z between angles v0 and v1 and heights 0 and 3.
int cylinder_patch(FaceModel& m, double v0, double v1)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_CYLINDER, create_cylinder(3002, 2.0, o));
    const double c0[3] = {0, 0, 0}, c3[3] = {0, 0, 3};
    const int bottom = m.add_edge(GCO_CONIC, make_arc(c0, 2, v0, v1));
    const int right = m.add_edge(GCO_STRING, make_string(xyz({deg_pt(2, v1, 0), deg_pt(2, v1, 1), 0, deg_pt(2, v1, 0),
                                                              deg_pt(2, v1, 1), 1.5, deg_pt(2, v1, 0), deg_pt(2, v1, 1), 3})));
    const int top = m.add_edge(GCO_CONIC, make_arc(c3, 2, v0, v1));
    const int left = m.add_edge(GCO_STRING, make_string(xyz({deg_pt(2, v0, 0), deg_pt(2, v0, 1), 3, deg_pt(2, v0, 0),
                                                             deg_pt(2, v0, 1), 0})));
    return m.add_face({{{bottom, 1}, {right, 1}, {top, -1}, {left, 1}}});
}

int cylinder_band_of_two_circles(FaceModel& m)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_CYLINDER, create_cylinder(3002, 2.0, o));
    const double c0[3] = {0, 0, 0}, c3[3] = {0, 0, 3};
    const int bottom = m.add_edge(GCO_CONIC, make_arc(c0, 2, 0, TWO_PI));
    const int top = m.add_edge(GCO_CONIC, make_arc(c3, 2, 1.0, 1.0 + TWO_PI));   // starts off the seam
    return m.add_face({{{bottom, 1}}, {{top, -1}}});
}

int sphere_cap_with_vertex_loop(FaceModel& m)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_SPHERE, create_sphere(3202, 1.0, o));
    const int circle = m.add_edge(GCO_CONIC, sphere_parallel(1, 0.5, 0, TWO_PI));
    const int pole = m.add_vertex(0, 0, 1);
    return m.add_face({{{circle, 1}}, {{-pole, 1}}});
}

// A lune of the unit sphere from the north pole to the equator between longitudes 0 and 1,
// closed at the pole by a degenerate edge.
int sphere_lune(FaceModel& m)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_SPHERE, create_sphere(3202, 1.0, o));
    const int down = m.add_edge(GCO_CONIC, sphere_meridian(1, 0, 0, PI / 2));   // used pole to equator
    const int equator = m.add_edge(GCO_CONIC, sphere_parallel(1, 0, 0, 1));
    const int up = m.add_edge(GCO_CONIC, sphere_meridian(1, 1, 0, PI / 2));
    return m.add_face({{{down, -1}, {equator, 1}, {up, 1}, {0, 1}}});
}

// A sector of the cone of the table below between angles 0.5 and 1.5, from the base circle
// down the rulings to the apex, where a degenerate edge closes it.
int cone_sector_with_degenerate_apex(FaceModel& m)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_CONE, create_cone(3102, 1.0, PI / 6, o));
    const double az = -2 * std::cos(PI / 6);
    const int base = m.add_edge(GCO_CONIC, make_arc(o, 1, 0.5, 1.5));
    const int down = m.add_edge(GCO_STRING, make_string(xyz({std::cos(1.5), std::sin(1.5), 0, 0, 0, az})));
    const int up = m.add_edge(GCO_STRING, make_string(xyz({0, 0, az, std::cos(0.5), std::sin(0.5), 0})));
    return m.add_face({{{base, 1}, {down, 1}, {0, 1}, {up, 1}}});
}

// A lune of the unit sphere from pole to pole between longitudes 0 and 1, closed by a
// degenerate edge at each pole.
int sphere_lune_pole_to_pole(FaceModel& m)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_SPHERE, create_sphere(3202, 1.0, o));
    const int west = m.add_edge(GCO_CONIC, sphere_meridian(1, 0, -PI / 2, PI / 2));
    const int east = m.add_edge(GCO_CONIC, sphere_meridian(1, 1, -PI / 2, PI / 2));
    return m.add_face({{{east, 1}, {0, 1}, {west, -1}, {0, 1}}});
}

// The lower half of a cone (apex below) with the base circle and a vertex loop at the apex.
int cone_with_apex_vertex_loop(FaceModel& m)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_CONE, create_cone(3102, 1.0, PI / 6, o));
    const int base = m.add_edge(GCO_CONIC, make_arc(o, 1, 0, TWO_PI));
    const int apex = m.add_vertex(0, 0, -2 * std::cos(PI / 6));
    return m.add_face({{{base, -1}}, {{-apex, 1}}});
}

// A patch of the torus R 3, r 1 between u 0.2..1.2 and v v0..v1.
int torus_patch(FaceModel& m, double v0, double v1)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_TORUS, create_torus(3302, 3.0, 1.0, o));
    const int a = m.add_edge(GCO_CONIC, torus_v_circle(3, 1, 0.2, v0, v1));
    const int b = m.add_edge(GCO_CONIC, torus_u_circle(3, 1, v1, 0.2, 1.2));
    const int c = m.add_edge(GCO_CONIC, torus_v_circle(3, 1, 1.2, v0, v1));
    const int d = m.add_edge(GCO_CONIC, torus_u_circle(3, 1, v0, 0.2, 1.2));
    return m.add_face({{{a, 1}, {b, 1}, {c, -1}, {d, -1}}});
}

// A bicubic B-spline sheet z = x y / 4 over [0,3]^2 (exact: the poles of a bilinear
// function lifted to degree 3) bounded by its four boundary curves as pcurve edges.
int psurface_sheet(FaceModel& m)
{
    std::vector<double> poles;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) poles.insert(poles.end(), {(double)c, (double)r, c * r / 4.0, 1.0});
    m.add_surface(GCO_PSURFACE, make_psurface('n', 3, 3, 4, 4, poles, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 0));
    auto row = [&](int r) {
        std::vector<double> p;
        for (int c = 0; c < 4; c++) p.insert(p.end(), {(double)c, (double)r, c * r / 4.0, 1.0});
        return make_nurbs(3, p, {0, 0, 0, 1, 1, 1}, 0);
    };
    auto col = [&](int c) {
        std::vector<double> p;
        for (int r = 0; r < 4; r++) p.insert(p.end(), {(double)c, (double)r, c * r / 4.0, 1.0});
        return make_nurbs(3, p, {0, 0, 0, 1, 1, 1}, 0);
    };
    const int bottom = m.add_edge(GCO_PCURVE, row(0));
    const int right = m.add_edge(GCO_PCURVE, col(3));
    const int top = m.add_edge(GCO_PCURVE, row(3));
    const int left = m.add_edge(GCO_PCURVE, col(0));
    return m.add_face({{{bottom, 1}, {right, 1}, {top, -1}, {left, -1}}});
}

// A diagonal pcurve across the sheet and back along two boundary curves.
int psurface_sheet_diagonal(FaceModel& m)
{
    std::vector<double> poles;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) poles.insert(poles.end(), {(double)c, (double)r, c * r / 4.0, 1.0});
    m.add_surface(GCO_PSURFACE, make_psurface('n', 3, 3, 4, 4, poles, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 0));
    // The surface point at (s, s) is (3s, 3s, 9 s^2 / 4): a quadratic with poles (0,0,0),
    // (1.5,1.5,0), (3,3,2.25).
    const int diag = m.add_edge(GCO_PCURVE, make_nurbs(2, {0, 0, 0, 1, 1.5, 1.5, 0, 1, 3, 3, 2.25, 1}, {0, 0, 1, 1}, 0));
    const int top = m.add_edge(GCO_STRING, make_string(xyz({0, 3, 0, 3, 3, 2.25})));
    const int left = m.add_edge(GCO_STRING, make_string(xyz({0, 3, 0, 0, 0, 0})));
    return m.add_face({{{diag, 1}, {top, -1}, {left, 1}}});
}

// The cylinder of radius 2 about z cut by the plane z = 1 + x / 2 (an ellipse, no iso line of
// the cylinder) and the circle at z = -1: a band with a fitted, seam-crossing loop.
int cylinder_band_under_slanted_ellipse(FaceModel& m)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_CYLINDER, create_cylinder(3002, 2.0, o));
    conic* ellipse = slanted_cylinder_ellipse(0, TWO_PI);
    const double cb[3] = {0, 0, -1};
    const int top = m.add_edge(GCO_CONIC, ellipse);
    const int bottom = m.add_edge(GCO_CONIC, make_arc(cb, 2, 0, TWO_PI));
    return m.add_face({{{bottom, 1}}, {{top, -1}}});
}

// The same band with the ellipse as a rational pcurve edge.
int cylinder_band_under_slanted_pcurve(FaceModel& m)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_CYLINDER, create_cylinder(3002, 2.0, o));
    conic* ellipse = slanted_cylinder_ellipse(0, TWO_PI);
    pcurve* p = nullptr;
    convert_conic_to_pcurve(ellipse, &p);
    free_conic(&ellipse);
    const double cb[3] = {0, 0, -1};
    const int top = m.add_edge(GCO_PCURVE, p);
    const int bottom = m.add_edge(GCO_CONIC, make_arc(cb, 2, 0, TWO_PI));
    return m.add_face({{{bottom, 1}}, {{top, -1}}});
}

// A parabolic segment y = x^2 / 4 (focal parameter 1, vertex at the origin) for x in -2..2,
// closed by the chord y = 1.
int plane_parabola_and_chord(FaceModel& m)
{
    m.add_surface(GCO_PLANE, create_plane(-1));
    const double v[3] = {0, 0, 0};
    const int p = m.add_edge(GCO_CONIC, make_conic('p', v, PI / 2, 1, 0, -2, 2));
    double ends[6];
    get_gco_curve_end_points(m.entries(), ((const edge*)m.entries()[p].data)->curvid, ends);
    const int chord = m.add_edge(GCO_STRING, make_string(xyz({ends[3], ends[4], 0, ends[0], ends[1], 0})));
    return m.add_face({{{p, 1}, {chord, 1}}});
}

// The whole lateral face of a cylinder of radius 1 and height 1: the bottom circle, the seam
// edge up, the top circle backwards and the same seam edge down.
int cylinder_lateral_face_with_seam(FaceModel& m)
{
    const double o[3] = {0, 0, 0}, c1[3] = {0, 0, 1};
    m.add_surface(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
    const int bottom = m.add_edge(GCO_CONIC, make_arc(o, 1, 0, TWO_PI));
    const int top = m.add_edge(GCO_CONIC, make_arc(c1, 1, 0, TWO_PI));
    const int seam = m.add_edge(GCO_STRING, make_string(xyz({1, 0, 0, 1, 0, 1})));
    return m.add_face({{{bottom, 1}, {seam, 1}, {top, -1}, {seam, -1}}});
}

// A small circle of the unit sphere around the point at longitude 0 and latitude 0.3
// (angular radius 0.4): no iso line, and it crosses the seam at longitude 0.
int sphere_tilted_circle(FaceModel& m)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_SPHERE, create_sphere(3202, 1.0, o));
    const double b = 0.3, a = 0.4;
    const double n[3] = {std::cos(b), 0, std::sin(b)}, x[3] = {-std::sin(b), 0, std::cos(b)};
    const double c[3] = {std::cos(a) * n[0], 0, std::cos(a) * n[2]};
    const int circle = m.add_edge(GCO_CONIC, make_arc(c, std::sin(a), 0, TWO_PI, x, n));
    return m.add_face({{{circle, 1}}});
}

// Faces bounded by a surface's own iso curves at fractions of its range: a band between two
// loops at fixed `band_direction` parameters 0.2 and 0.8 on a closed surface, or the whole
// boundary of an open one.
int iso_band(FaceModel& m, int type, void* record, int band_direction)
{
    m.add_surface(type, record);
    int ct = 0;
    void* c0 = nullptr;
    void* c1 = nullptr;
    get_surface_iso_curve(m.entries(), m.surface, band_direction, 0.2, 1, &ct, &c0);
    const int e0 = m.add_edge(ct, c0);
    get_surface_iso_curve(m.entries(), m.surface, band_direction, 0.8, 1, &ct, &c1);
    const int e1 = m.add_edge(ct, c1);
    return m.add_face({{{e0, 1}}, {{e1, -1}}});
}

int iso_boundary(FaceModel& m, int type, void* record)
{
    m.add_surface(type, record);
    int ids[4];
    const double fractions[4][2] = {{2, 0}, {1, 1}, {2, 1}, {1, 0}};
    for (int k = 0; k < 4; k++) {
        int ct = 0;
        void* c = nullptr;
        get_surface_iso_curve(m.entries(), m.surface, (int)fractions[k][0], fractions[k][1], 1, &ct, &c);
        ids[k] = m.add_edge(ct, c);
    }
    return m.add_face({{{ids[0], 1}, {ids[1], 1}, {ids[2], -1}, {ids[3], -1}}});
}

struct curvelist_case {
    const char* name;
    face_builder build;
};

const curvelist_case CASES[] = {
    {"plane_square_of_strings", plane_square_of_strings},
    {"plane_disc_of_one_arc", plane_disc_of_one_arc},
    {"plane_ellipse_and_pcurve", plane_ellipse_and_pcurve},
    {"plane_closed_multi_segment_string", plane_closed_multi_segment_string},
    {"cylinder_patch", [](FaceModel& m) { return cylinder_patch(m, 0.5, 1.5); }},
    {"cylinder_patch_across_seam", [](FaceModel& m) { return cylinder_patch(m, -0.5, 0.5); }},
    {"cylinder_patch_on_seam", [](FaceModel& m) { return cylinder_patch(m, 0.0, 1.0); }},
    {"cylinder_band_of_two_circles", cylinder_band_of_two_circles},
    {"cylinder_lateral_face_with_seam", cylinder_lateral_face_with_seam},
    {"sphere_cap_with_vertex_loop", sphere_cap_with_vertex_loop},
    {"sphere_lune", sphere_lune},
    {"cone_with_apex_vertex_loop", cone_with_apex_vertex_loop},
    {"cone_sector_with_degenerate_apex", cone_sector_with_degenerate_apex},
    {"sphere_lune_pole_to_pole", sphere_lune_pole_to_pole},
    {"torus_patch", [](FaceModel& m) { return torus_patch(m, 0.3, 1.3); }},
    {"torus_patch_across_seam", [](FaceModel& m) { return torus_patch(m, -0.4, 0.6); }},
    {"cylinder_band_under_slanted_ellipse", cylinder_band_under_slanted_ellipse},
    {"sphere_tilted_circle", sphere_tilted_circle},
    {"cylinder_band_under_slanted_pcurve", cylinder_band_under_slanted_pcurve},
    {"plane_parabola_and_chord", plane_parabola_and_chord},
    {"tcylinder_band", [](FaceModel& m) { return iso_band(m, GCO_TCYLINDER, create_tcylinder(-1), 2); }},
    {"srevolution_band", [](FaceModel& m) { return iso_band(m, GCO_SREVOLUTION, create_srevolution(-1), 1); }},
    {"rsurface_boundary", [](FaceModel& m) { return iso_boundary(m, GCO_RSURFACE, create_rsurface(-1)); }},
    {"psurface_sheet", psurface_sheet},
    {"psurface_sheet_diagonal", psurface_sheet_diagonal},
};

class FaceCurvelistTest : public ProgressFixture {};

TEST_F(FaceCurvelistTest, EveryFaceOfTheTableGetsAValidCurvelist)
{
    for (const curvelist_case& c : CASES) {
        SCOPED_TRACE(c.name);
        FaceModel m;
        const int face_id = c.build(m);
        EXPECT_EQ(make_face_curvelist(m.entries(), face_id), 0);
        EXPECT_EQ(m.entries()[face_id].he_id, face_id + 1);
        EXPECT_TRUE(curvelist_is_valid(m.entries(), face_id, FIT_TOL));
    }
}

// Loops that do not run around the surface close without any whole-period gap once aligned.
TEST_F(FaceCurvelistTest, AlignedLoopsAcrossSeamsCloseExactly)
{
    const curvelist_case cases[] = {
        {"cylinder_patch_across_seam", [](FaceModel& m) { return cylinder_patch(m, -0.5, 0.5); }},
        {"cylinder_lateral_face_with_seam", cylinder_lateral_face_with_seam},
        {"sphere_tilted_circle", sphere_tilted_circle},
        {"torus_patch_across_seam", [](FaceModel& m) { return torus_patch(m, -0.4, 0.6); }},
    };
    for (const curvelist_case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceModel m;
        const int face_id = c.build(m);
        EXPECT_EQ(make_face_curvelist(m.entries(), face_id), 0);
        EXPECT_TRUE(curvelist_is_valid(m.entries(), face_id, FIT_TOL, 1e-5, false));
    }
}

TEST_F(FaceCurvelistTest, ToleranceBuilderMeetsItsTolerance)
{
    for (const curvelist_case& c : CASES) {
        SCOPED_TRACE(c.name);
        FaceModel m;
        const int face_id = c.build(m);
        EXPECT_EQ(make_face_curvelist_tol(m.entries(), face_id, 1e-3, 1), 0);
        EXPECT_TRUE(curvelist_is_valid(m.entries(), face_id, 2e-3));
    }
}

TEST_F(FaceCurvelistTest, SimpleBuilderClosesEveryLoop)
{
    for (const curvelist_case& c : CASES) {
        SCOPED_TRACE(c.name);
        FaceModel m;
        const int face_id = c.build(m);
        EXPECT_EQ(make_face_simple_curvelist(m.entries(), face_id), 0);
        // Polylines through samples: their chords stray from the curves by up to the sagitta.
        EXPECT_TRUE(curvelist_is_valid(m.entries(), face_id, 0.1));
    }
}

// A plane square whose third edge's curve is a point entity: no projector takes it.
int plane_square_with_point_edge(FaceModel& m)
{
    m.add_surface(GCO_PLANE, create_plane(-1));
    const int a = m.add_edge(GCO_STRING, make_string(xyz({0, 0, 0, 1, 0, 0})));
    const int b = m.add_edge(GCO_STRING, make_string(xyz({1, 0, 0, 1, 1, 0})));
    const int c = m.add_edge(GCO_POINT, create_point(-1));
    const int d = m.add_edge(GCO_STRING, make_string(xyz({0, 1, 0, 0, 0, 0})));
    return m.add_face({{{a, 1}, {b, 1}, {c, 1}, {d, 1}}});
}

const char* const EDGE_FAILURE = "Error in generation of face %d edge data\n";

std::string with_id(const char* format, int id)
{
    char text[128];
    std::snprintf(text, sizeof text, format, id);
    return text;
}

TEST_F(FaceCurvelistTest, FailedEdgeIsReportedMarkedAndTheOthersStillBuilt)
{
    FaceModel m;
    const int face_id = plane_square_with_point_edge(m);
    EXPECT_EQ(make_face_curvelist(m.entries(), face_id), -1);
    EXPECT_EQ(m.entries()[face_id].he_id, CURVELIST_FAILED);
    const face* f = m.face_record(face_id);
    EXPECT_NE(f->curvelist[0], nullptr);
    EXPECT_NE(f->curvelist[1], nullptr);
    EXPECT_EQ(f->curvelist[2], nullptr);
    EXPECT_NE(f->curvelist[3], nullptr);
    const std::string text = written();
    EXPECT_NE(text.find("Error in creation of edge curve "), std::string::npos);
    EXPECT_NE(text.find("- unsupported curve type 1\n"), std::string::npos);
    EXPECT_NE(text.find(with_id(EDGE_FAILURE, face_id)), std::string::npos) << text;
}

// Uses that name entries of the wrong kind fail like any other use instead of being read as
// edges or vertices.
TEST_F(FaceCurvelistTest, UsesNamingOtherEntitiesFail)
{
    FaceModel m;
    const int face_id = plane_square_of_strings(m);
    face* f = m.face_record(face_id);
    const int curve = ((const edge*)m.entries()[f->edgeptr[1]].data)->curvid;   // a string, no edge
    f->edgeptr[1] = curve;
    EXPECT_EQ(make_face_curvelist(m.entries(), face_id), -1);
    EXPECT_NE(written().find(with_id(EDGE_FAILURE, face_id)), std::string::npos);
    FaceModel s;
    const int cap = sphere_cap_with_vertex_loop(s);
    face* fc = s.face_record(cap);
    fc->edgeptr[1] = -((const edge*)s.entries()[fc->edgeptr[0]].data)->curvid;   // minus a conic's id
    EXPECT_EQ(make_face_curvelist(s.entries(), cap), -1);
    EXPECT_NE(written().find(with_id("Error in generation of face %d vertex loop data\n", cap)), std::string::npos);
}

TEST_F(FaceCurvelistTest, EntryThatIsNoFaceIsRefused)
{
    FaceModel m;
    plane_square_of_strings(m);
    EXPECT_EQ(make_face_curvelist(m.entries(), m.surface), -1);
    EXPECT_EQ(make_face_curvelist_tol(m.entries(), m.surface, 1e-3, 1), -1);
    EXPECT_EQ(make_face_simple_curvelist(m.entries(), m.surface), -1);
}

TEST_F(FaceCurvelistTest, QuietToleranceBuilderStillMarksTheFace)
{
    FaceModel m;
    const int face_id = plane_square_with_point_edge(m);
    EXPECT_EQ(make_face_curvelist_tol(m.entries(), face_id, 1e-3, 0), -1);
    EXPECT_EQ(m.entries()[face_id].he_id, CURVELIST_FAILED);
    EXPECT_EQ(written().find(with_id(EDGE_FAILURE, face_id)), std::string::npos);
}

TEST_F(FaceCurvelistTest, EarlierCurveStaysWhenItsRebuildFails)
{
    FaceModel m;
    const int face_id = plane_square_with_point_edge(m);
    face* f = m.face_record(face_id);
    pcurve* earlier = nullptr;
    create_uv_line_pcurve(1, 1, 0, 1, &earlier);
    f->curvelist[2] = earlier;
    EXPECT_EQ(make_face_curvelist(m.entries(), face_id), -1);
    EXPECT_EQ(m.face_record(face_id)->curvelist[2], earlier);
    EXPECT_EQ(m.entries()[face_id].he_id, face_id + 1);
    EXPECT_EQ(written().find(with_id(EDGE_FAILURE, face_id)), std::string::npos);
}

TEST_F(FaceCurvelistTest, MarkOnEntryFailsTheDefaultBuilderButNotTheSimpleOne)
{
    FaceModel m;
    const int face_id = plane_square_of_strings(m);
    m.entries()[face_id].he_id = CURVELIST_FAILED;
    EXPECT_EQ(make_face_curvelist(m.entries(), face_id), -1);
    EXPECT_TRUE(curvelist_is_valid(m.entries(), face_id, FIT_TOL));
    EXPECT_EQ(make_face_simple_curvelist(m.entries(), face_id), 0);
    EXPECT_EQ(m.entries()[face_id].he_id, CURVELIST_SIMPLE_TRIED);
}

TEST_F(FaceCurvelistTest, FaceWithoutLoopsSucceeds)
{
    FaceModel m;
    m.add_surface(GCO_PLANE, create_plane(-1));
    const int face_id = m.add_face({});
    EXPECT_EQ(make_face_curvelist(m.entries(), face_id), 0);
}

// The range check of the mfclt_check option: the patch across the cylinder's seam lies half
// a radian below v = 0 (far beyond the 1 % margin); the patch inside the range passes.
TEST_F(FaceCurvelistTest, FailedRangeCheckEmptiesTheCurvelistAndFailsTheFace)
{
    const int saved = mfclt_check;
    mfclt_check = 1;
    {
        FaceModel m;
        const int face_id = cylinder_patch(m, -0.5, 0.5);
        EXPECT_EQ(make_face_curvelist_tol(m.entries(), face_id, 1e-3, 0), -1);
        EXPECT_EQ(m.entries()[face_id].he_id, CURVELIST_FAILED);
        const face* f = m.face_record(face_id);
        for (int i = 0; i < 4; i++) EXPECT_EQ(f->curvelist[i], nullptr);
        EXPECT_NE(written().find(with_id("WARNING: Special mfclt check failure for Face gco %d\n", face_id)), std::string::npos);
    }
    {
        FaceModel m;
        const int face_id = cylinder_patch(m, 0.5, 1.5);
        const std::string before = written();
        EXPECT_EQ(make_face_curvelist_tol(m.entries(), face_id, 1e-3, 0), 0);
        EXPECT_EQ(written(), before);
    }
    mfclt_check = saved;
}

}   // namespace
