// JT B-rep faces over a table of faces on every surface type: the NURBS surface handed to the
// toolkit, evaluated with our evaluator along each coedge's uv curve, lies on that coedge's XYZ
// edge curve; knots are clamped to [0, 1]; loop kinds, coedge senses and face reversal follow
// the gco face. Then the hard cases that leave a face out with their messages.
#include "jtout/geometry/jt_brep_writer.h"

#include "brep/validate/brep_face_fixture.h"
#include "jtout/geometry/jt_brep_checks.h"
#include "jtout/geometry/jt_writer_fixture.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/string_containers.h"
#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_factory.h"

#include <cmath>
#include <functional>

namespace {

// Twice the default curvelist fit tolerance: the uv fit may use all of it on each side.
const double FIT_TOL = 1e-4;

// Packs coordinates flat, three per point, as make_string takes them here: six numbers make a line
// of two points, from the first triple to the second.
std::vector<double> xyz(std::initializer_list<double> v) { return std::vector<double>(v); }

// k picks the coordinate: 0 gives x, anything else gives y. For r 2 and a 0.5 that is 1.755 and
// 0.959.
double on_circle(double r, double a, int k) { return k == 0 ? r * std::cos(a) : r * std::sin(a); }

using face_builder = std::function<int(FaceModel&)>;

// The boundary of the patch of the cylinder of radius 2 about z between angles v0 and v1 and
// heights 0 and 3, on whatever surface m holds: arcs below and above, lines at the ends.
int cylinder_patch_loop(FaceModel& m, double v0, double v1, int dirn = 1)
{
    // The ends have to meet in loop order: bottom runs v0 to v1 at height 0, right climbs at v1,
    // top must run back from v1 to v0 at height 3, left descends at v0. Both arcs are stored from
    // v0 to v1, so top is used with sense -1, while left is already stored downwards and keeps
    // sense 1.
    const double c0[3] = {0, 0, 0}, c3[3] = {0, 0, 3};
    const int bottom = m.add_edge(GCO_CONIC, make_arc(c0, 2, v0, v1));
    const int right = m.add_edge(GCO_STRING, make_string(xyz({on_circle(2, v1, 0), on_circle(2, v1, 1), 0,
                                                              on_circle(2, v1, 0), on_circle(2, v1, 1), 3})));
    const int top = m.add_edge(GCO_CONIC, make_arc(c3, 2, v0, v1));
    const int left = m.add_edge(GCO_STRING, make_string(xyz({on_circle(2, v0, 0), on_circle(2, v0, 1), 3,
                                                             on_circle(2, v0, 0), on_circle(2, v0, 1), 0})));
    return m.add_face({{{bottom, 1}, {right, 1}, {top, -1}, {left, 1}}}, dirn);
}

// A 4 by 3 rectangle run counterclockwise, with a circle of radius 0.5 about its middle as the
// second loop. The circle is stored counterclockwise and used with sense -1, so the hole runs
// against the outer loop. This case covers a face with an outer and an inner loop and a loop made
// of one closed edge.
int plane_square_with_round_hole(FaceModel& m)
{
    m.add_surface(GCO_PLANE, create_plane(-1));
    const int a = m.add_edge(GCO_STRING, make_string(xyz({0, 0, 0, 4, 0, 0})));
    const int b = m.add_edge(GCO_STRING, make_string(xyz({4, 0, 0, 4, 3, 0})));
    const int c = m.add_edge(GCO_STRING, make_string(xyz({0, 3, 0, 4, 3, 0})));   // used reversed
    const int d = m.add_edge(GCO_STRING, make_string(xyz({0, 3, 0, 0, 0, 0})));
    const double centre[3] = {2, 1.5, 0};
    const int hole = m.add_edge(GCO_CONIC, make_arc(centre, 0.5, 0, TWO_PI));
    return m.add_face({{{a, 1}, {b, 1}, {c, -1}, {d, 1}}, {{hole, -1}}});
}

// One closed edge is the whole loop here, and the face direction is -1, so the reversal of the
// face is checked apart from the sense of its coedge, which stays 1.
int plane_disc_reversed(FaceModel& m)
{
    m.add_surface(GCO_PLANE, create_plane(-1));
    const double c[3] = {1, 1, 0};
    const int e = m.add_edge(GCO_CONIC, make_arc(c, 0.75, 0, TWO_PI));
    return m.add_face({{{e, 1}}}, -1);
}

int cylinder_patch(FaceModel& m)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_CYLINDER, create_cylinder(3002, 2.0, o));
    return cylinder_patch_loop(m, 0.5, 1.5);
}

// Two loops of one full circle each, with no line joining them. In uv neither circle comes back to
// its start: each crosses the full turn of the cylinder, so the band is bounded by two open uv
// curves although both edges are closed in space. The upper circle is reversed so that the two
// loops run in opposite directions around the band.
int cylinder_band_of_two_circles(FaceModel& m)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_CYLINDER, create_cylinder(3002, 2.0, o));
    const double c0[3] = {0, 0, 0}, c3[3] = {0, 0, 3};
    const int bottom = m.add_edge(GCO_CONIC, make_arc(c0, 2, 0, TWO_PI));
    const int top = m.add_edge(GCO_CONIC, make_arc(c3, 2, 0, TWO_PI));
    return m.add_face({{{bottom, 1}}, {{top, -1}}});
}

// The same order of sides as in cylinder_patch_loop, written out because the two arcs differ in
// radius: 2 at height 0 and r1 = 2 + 0.577 = 2.577 at height 1. The side lines therefore lean
// outwards, and their ends must use the radius of the height they touch or the loop would not
// close.
int cone_patch(FaceModel& m)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_CONE, create_cone(3102, 2.0, PI / 6, o));
    // Radius grows by tan(pi/6) per unit height: circles at z 0 (r 2) and z 1 (r 2 + tan).
    const double t = std::tan(PI / 6), v0 = 0.2, v1 = 1.4;
    const double c0[3] = {0, 0, 0}, c1[3] = {0, 0, 1};
    const double r1 = 2 + t;
    const int bottom = m.add_edge(GCO_CONIC, make_arc(c0, 2, v0, v1));
    const int right = m.add_edge(GCO_STRING, make_string(xyz({on_circle(2, v1, 0), on_circle(2, v1, 1), 0,
                                                              on_circle(r1, v1, 0), on_circle(r1, v1, 1), 1})));
    const int top = m.add_edge(GCO_CONIC, make_arc(c1, r1, v0, v1));
    const int left = m.add_edge(GCO_STRING, make_string(xyz({on_circle(r1, v0, 0), on_circle(r1, v0, 1), 1,
                                                             on_circle(2, v0, 0), on_circle(2, v0, 1), 0})));
    return m.add_face({{{bottom, 1}, {right, 1}, {top, -1}, {left, 1}}});
}

// A lune of the unit sphere from the north pole to the equator, closed at the pole by a
// degenerate use at the end of its loop.
int sphere_lune(FaceModel& m)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_SPHERE, create_sphere(3202, 1.0, o));
    // Both meridians are stored from the equator up to the pole. Using the first with sense -1
    // starts the loop at the pole, then it follows the equator from longitude 0 to 1 and climbs
    // back at longitude 1. In space the loop is then closed, but in uv the pole is a whole side of
    // the patch, and the use of edge 0 stands for that side, leading from longitude 1 back to 0.
    const int down = m.add_edge(GCO_CONIC, sphere_meridian(1, 0, 0, PI / 2));
    const int equator = m.add_edge(GCO_CONIC, sphere_parallel(1, 0, 0, 1));
    const int up = m.add_edge(GCO_CONIC, sphere_meridian(1, 1, 0, PI / 2));
    return m.add_face({{{down, -1}, {equator, 1}, {up, 1}, {0, 1}}});
}

// The same lune with the degenerate use first in its loop.
int sphere_lune_degenerate_first(FaceModel& m)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_SPHERE, create_sphere(3202, 1.0, o));
    const int down = m.add_edge(GCO_CONIC, sphere_meridian(1, 0, 0, PI / 2));
    const int equator = m.add_edge(GCO_CONIC, sphere_parallel(1, 0, 0, 1));
    const int up = m.add_edge(GCO_CONIC, sphere_meridian(1, 1, 0, PI / 2));
    // With edge 0 at the front there is no earlier use in the list to take the pole from. The loop
    // is cyclic, so its neighbour before is the last use, the meridian that climbs to the pole.
    return m.add_face({{{0, 1}, {down, -1}, {equator, 1}, {up, 1}}});
}

int torus_patch(FaceModel& m)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_TORUS, create_torus(3302, 3.0, 1.0, o));
    // Each circle holds one parameter and runs the other: a and c lie at u 0.2 and 1.2 with v from
    // 0.3 to 1.3, b and d at v 1.3 and 0.3 with u from 0.2 to 1.2. The loop goes up a, along b,
    // then back down c and back along d, so the last two are reversed.
    const int a = m.add_edge(GCO_CONIC, torus_v_circle(3, 1, 0.2, 0.3, 1.3));
    const int b = m.add_edge(GCO_CONIC, torus_u_circle(3, 1, 1.3, 0.2, 1.2));
    const int c = m.add_edge(GCO_CONIC, torus_v_circle(3, 1, 1.2, 0.3, 1.3));
    const int d = m.add_edge(GCO_CONIC, torus_u_circle(3, 1, 0.3, 0.2, 1.2));
    return m.add_face({{{a, 1}, {b, 1}, {c, -1}, {d, -1}}});
}

// The arc of radius 2 about z at height 0 from angle 0 to pi as the generator of swept surfaces.
conic* half_circle() { const double o[3] = {0, 0, 0}; return make_arc(o, 2, 0, PI); }

// Sweeping the half circle along the directrix from height 0 to 3 gives the cylinder of radius 2
// again, so the shared loop fits. Its angles 0.5 to 1.5 lie inside the generator's 0 to pi.
int tcylinder_patch(FaceModel& m)
{
    conic* arc = half_circle();
    string* directrix = make_string(xyz({0, 0, 0, 0, 0, 3}));
    m.add_surface(GCO_TCYLINDER, create_tcylinder(1100, 0.0, 1.0, GCO_STRING, (void*)&directrix, GCO_CONIC, (void*)&arc));
    free_string(&directrix);
    free_conic(&arc);
    return cylinder_patch_loop(m, 0.5, 1.5);
}

// The line at x 2, parallel to z and 3 long, turned a full turn about z, sweeps the same cylinder
// of radius 2 and height 3 that cylinder_patch_loop bounds.
int srevolution_patch(FaceModel& m)
{
    string* axis = make_string(xyz({0, 0, 0, 0, 0, 1}));
    string* line = make_string(xyz({2, 0, 0, 2, 0, 3}));
    generator* g = make_generator(GCO_STRING, line);
    m.add_surface(GCO_SREVOLUTION, create_srevolution(1300, 0.0, TWO_PI, &axis, &g));
    free_string(&axis);
    free_string(&line);
    free_generator(&g);
    return cylinder_patch_loop(m, 0.5, 1.5);
}

int rsurface_patch(FaceModel& m)
{
    conic* low = half_circle();
    const double c3[3] = {0, 0, 3};
    conic* high = make_arc(c3, 2, 0, PI);
    generator* g0 = make_generator(GCO_CONIC, low);
    generator* g1 = make_generator(GCO_CONIC, high);
    // The corners are the start and end of the low arc, then the start and end of the high arc, in
    // the order of the two generators. Both arcs cover the same angles, so the rulings between
    // them are vertical and the ruled surface is again the cylinder of radius 2.
    string* corners = make_string(xyz({2, 0, 0, -2, 0, 0, 2, 0, 3, -2, 0, 3}));
    m.add_surface(GCO_RSURFACE, create_rsurface(1400, 0, 0, 0.0, 1.0, &corners, &g0, &g1));
    free_conic(&low);
    free_conic(&high);
    free_string(&corners);
    free_generator(&g0);
    free_generator(&g1);
    return cylinder_patch_loop(m, 0.5, 1.5);
}

// The bicubic sheet in form `form`, bounded by its boundary curves.
int psurface_sheet(FaceModel& m, char form, int dirn)
{
    int e[4];
    add_bicubic_sheet(m, form, e);
    return m.add_face({{{e[0], 1}, {e[1], 1}, {e[2], -1}, {e[3], -1}}}, dirn);
}

// A rational quarter cylinder of radius 2 and height 3 with knots 5 .. 15 in u, bounded by
// its arcs and lines.
int rational_quarter_cylinder(FaceModel& m)
{
    // The weight of the middle pole is the cosine of half the quarter turn, which makes the
    // quadratic an exact arc. Halfway, x and y are both (0.25 * 2 + 0.5 * w * 2) / (0.5 + 0.5 * w)
    // = 1.2071 / 0.8536 = 1.4142, a point at radius 2. Each pole is x, y, z, weight, with the
    // coordinates not multiplied by the weight.
    const double w = std::sqrt(0.5);
    std::vector<double> poles;
    for (double z : {0.0, 3.0}) poles.insert(poles.end(), {2, 0, z, 1, 2, 2, z, w, 0, 2, z, 1});
    // A knot vector has poles + degree - 1 entries, without the extra knot at each end: 3 + 2 - 1
    // = 4 in u and 2 + 1 - 1 = 2 in v. The u range 5 to 15 is off [0, 1] on purpose, so the
    // surface must be reparametrised on the way to the toolkit.
    m.add_surface(GCO_PSURFACE, make_psurface('n', 2, 1, 3, 2, poles, {5, 5, 15, 15}, {0, 1}, 1));
    return cylinder_patch_loop(m, 0, PI / 2);
}

// The same quarter cylinder as a weighted surface of the uniform form, its poles given
// relative to an origin at height 1.
int rational_uniform_quarter_cylinder(FaceModel& m)
{
    const double w = std::sqrt(0.5);
    std::vector<double> poles;
    for (double z : {-1.0, 2.0}) poles.insert(poles.end(), {2, 0, z, 1, 2, 2, z, w, 0, 2, z, 1});
    // No knots are passed for this form. The pole heights -1 and 2 become 0 and 3 once the origin
    // height 1 is added; if the origin were dropped, the surface would sit one unit below its
    // edges.
    psurface* s = make_psurface('s', 2, 1, 3, 2, poles, {}, {}, 1);
    s->origin[2] = 1;
    m.add_surface(GCO_PSURFACE, s);
    return cylinder_patch_loop(m, 0, PI / 2);
}

// One row of the table: build puts a surface and its edges into an empty model and returns the id
// of the face, and name labels the failures of that row.
struct face_case {
    const char* name;
    face_builder build;
};

// Plain functions fit face_builder as they are; the sheet rows need a lambda to fix the form and
// the face direction, one row forward and one reversed.
const face_case FACE_CASES[] = {
    {"plane_square_with_round_hole", plane_square_with_round_hole},
    {"plane_disc_reversed", plane_disc_reversed},
    {"cylinder_patch", cylinder_patch},
    {"cylinder_band_of_two_circles", cylinder_band_of_two_circles},
    {"cone_patch", cone_patch},
    {"sphere_lune", sphere_lune},
    {"sphere_lune_degenerate_first", sphere_lune_degenerate_first},
    {"torus_patch", torus_patch},
    {"tcylinder_patch", tcylinder_patch},
    {"srevolution_patch", srevolution_patch},
    {"rsurface_patch", rsurface_patch},
    {"psurface_sheet", [](FaceModel& m) { return psurface_sheet(m, 'n', 1); }},
    {"psurface_sheet_uniform_form_reversed", [](FaceModel& m) { return psurface_sheet(m, 's', -1); }},
    {"rational_quarter_cylinder", rational_quarter_cylinder},
    {"rational_uniform_quarter_cylinder", rational_uniform_quarter_cylinder},
};

class JtFaceTest : public JtWriterTest {
protected:
};

TEST_F(JtFaceTest, EveryCoedgeUvCurveLiesOnItsEdgeCurveOnTheToolkitSurface)
{
    for (const face_case& c : FACE_CASES) {
        SCOPED_TRACE(c.name);
        FaceModel m;
        const int face_id = c.build(m);
        // The he_id map is run-wide and answers the first pair of a key: a fresh he_id per face.
        static int next_he_id = 910000;
        // The same number goes into the face's entry and into he_id, which is compared below with
        // the toolkit's id and looked up in the part map.
        const int he_id = m.entries()[face_id].he_id = ++next_he_id;
        JtkFace* jt_face = WR_Face_to_JT(m.entries(), face_id, -1, 0, 3, 0);
        ASSERT_NE(nullptr, jt_face) << written();
        // The toolkit object is reference counted, so the test holds a reference while it inspects
        // the face and gives it back at the end of the row.
        jt_face->ref();
        EXPECT_EQ(he_id, jt_face->getId());
        EXPECT_TRUE(jt_face_is_consistent(m.entries(), face_id, jt_face, FIT_TOL));
        // The block's surface is now the prepared psurface.
        EXPECT_EQ(GCO_PSURFACE, m.entries()[m.surface].header->type);
        // Starting from -1 shows that the lookup really filled in the part, which must be the 3
        // passed to WR_Face_to_JT above.
        int part = -1;
        EXPECT_EQ(1, he_id_part_map.find(he_id, &part));
        EXPECT_EQ(3, part);
        jt_face->unref();
        // A row fails if an error was counted, even when its face came out and passed the
        // geometric check.
        EXPECT_EQ(0, error_count);
    }
}

TEST_F(JtFaceTest, AFaceOnAPreparedSurfaceIsWrittenAgainUnchanged)
{
    FaceModel m;
    const int face_id = psurface_sheet(m, 'n', 1);
    JtkFace* first = WR_Face_to_JT(m.entries(), face_id, -1, 0, 0, 0);
    ASSERT_NE(nullptr, first);
    first->ref();
    // The poles are copied out before the second write. They are compared exactly, without a
    // tolerance, so preparing the already prepared surface a second time must not move a pole even
    // by rounding.
    const std::vector<double> poles = first->getSurface()->data().poles;
    JtkFace* second = WR_Face_to_JT(m.entries(), face_id, -1, 0, 0, 0);
    ASSERT_NE(nullptr, second);
    second->ref();
    EXPECT_EQ(poles, second->getSurface()->data().poles);
    EXPECT_TRUE(jt_face_is_consistent(m.entries(), face_id, second, FIT_TOL));
    first->unref();
    second->unref();
}

TEST_F(JtFaceTest, FaceOfOneDegenerateUseIsLeftOutWithItsMessages)
{
    FaceModel m;
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_CONE, create_cone(3102, 1.0, PI / 6, o));
    const int base = m.add_edge(GCO_CONIC, make_arc(o, 1, 0, TWO_PI));
    // The cone has radius 1 at height 0 and half angle 30 degrees, so its apex lies 1 / tan(30) =
    // 1.732 below, which is also 2 * cos(30).
    const int apex = m.add_vertex(0, 0, -2 * std::cos(PI / 6));
    // The second loop holds one degenerate use, written as the negative id of its vertex. With no
    // real edge in that loop, the search back for a neighbouring edge finds nothing, and the whole
    // face is given up, not just this loop.
    const int face_id = m.add_face({{{base, -1}}, {{-apex, 1}}});
    EXPECT_EQ(nullptr, WR_Face_to_JT(m.entries(), face_id, -1, 0, 0, 0));
    const std::string out = written();
    EXPECT_NE(std::string::npos, out.find("unable to look back for NON degenerate edge face " + std::to_string(face_id)));
    EXPECT_NE(std::string::npos, out.find("unable find vertex for degenerate edge - omit face"));
}

TEST_F(JtFaceTest, FaceWithoutEdgesIsIgnoredAndCounted)
{
    FaceModel m;
    m.add_surface(GCO_PLANE, create_plane(-1));
    const int face_id = m.add_face({{}});
    EXPECT_EQ(nullptr, WR_Face_to_JT(m.entries(), face_id, -1, 0, 0, 0));
    EXPECT_NE(std::string::npos, written().find("Ignore Face [" + std::to_string(face_id) + "] - No Edges defined"));
    EXPECT_EQ(1, error_count);
}

TEST_F(JtFaceTest, FaceOpenBeyondTheClosureToleranceIsLeftOut)
{
    FaceModel m;
    m.add_surface(GCO_PLANE, create_plane(-1));
    // Three sides of a square and a fourth that stops short by 0.1.
    const int a = m.add_edge(GCO_STRING, make_string(xyz({0, 0, 0, 2, 0, 0})));
    const int b = m.add_edge(GCO_STRING, make_string(xyz({2, 0, 0, 2, 2, 0})));
    const int c = m.add_edge(GCO_STRING, make_string(xyz({2, 2, 0, 0, 2, 0})));
    const int d = m.add_edge(GCO_STRING, make_string(xyz({0, 2, 0, 0, 0.1, 0})));
    const int face_id = m.add_face({{{a, 1}, {b, 1}, {c, 1}, {d, 1}}});
    // The tolerance is a global setting, so the old value is put back right after the write. The
    // check in between is an EXPECT, which carries on after a failure, so the restore runs either
    // way. The gap of 0.1 is ten times the tolerance.
    const double saved = set_face_closure_tol;
    set_face_closure_tol = 0.01;
    EXPECT_EQ(nullptr, WR_Face_to_JT(m.entries(), face_id, -1, 0, 0, 0));
    set_face_closure_tol = saved;
    EXPECT_NE(std::string::npos, written().find("Face " + std::to_string(face_id) + " not closed (tolerance 0.010000) - omit face"));
}

}  // namespace

namespace {

TEST_F(JtFaceTest, CurvelistWithOneEntryMissingIsRebuiltAtTheFirstTolerance)
{
    FaceModel m;
    const int face_id = plane_square_with_round_hole(m);
    ASSERT_EQ(1, ensure_face_curvelist(m.entries(), face_id));
    face* f = m.face_record(face_id);
    // The curvelist has one uv curve per coedge in loop order, four for the rectangle and one for
    // the hole. Entry 2 belongs to the side that is used reversed. A gap in the middle must make
    // the next call fill the list again rather than take it as done because its first entry
    // exists.
    free_pcurve(&f->curvelist[2]);
    ASSERT_EQ(1, ensure_face_curvelist(m.entries(), face_id));
    for (int k = 0; k < 5; ++k) EXPECT_NE(nullptr, f->curvelist[k]) << k;
    // Each tolerance that fails logs this message, as the next test shows, so its absence means
    // that the first tolerance was enough.
    EXPECT_EQ(std::string::npos, written().find("failed to generate face"));
}

TEST_F(JtFaceTest, FaceWhoseEdgeHasNoCurveRunsDownTheLadderAndIsLeftOut)
{
    FaceModel m;
    m.add_surface(GCO_PLANE, create_plane(-1));
    // An edge whose "curve" is a point: no uv curve can be made for it at any tolerance.
    const int curve = m.block.add(GCO_POINT, create_point(100, 1.0, 0.0, 0.0));
    // Both vertices sit at the point itself, so the loop of this one edge starts and ends in the
    // same place and the failure comes from the missing curve.
    const int32_t faces[2] = {-1, -1}, verts[2] = {m.add_vertex(1, 0, 0), m.add_vertex(1, 0, 0)};
    const int e = m.block.add(GCO_EDGE, create_edge(EDGE_IDS, curve, 0, faces, verts));
    const int face_id = m.add_face({{{e, 1}}});
    EXPECT_EQ(nullptr, WR_Face_to_JT(m.entries(), face_id, -1, 0, 0, 0));
    const std::string out = written();
    const std::string id = std::to_string(face_id);
    // One message for each of the three tolerances, from the tightest to the loosest, and then the
    // one that gives up the face.
    for (const std::string& line : {"failed to generate face " + id + " curves tol 1e-6 mm",
                                   "failed to generate face " + id + " curves tol 1e-4 mm",
                                   "failed to generate face " + id + " curves tol 1e-2 mm",
                                   "Unable to make 2D curves omit face " + id})
        EXPECT_NE(std::string::npos, out.find(line)) << line;
}

}  // namespace

namespace {

TEST_F(JtFaceTest, CurvelistIsRebuiltOnlyWhenTheKnotsChange)
{
    fixup_face = 0;
    for (const bool normalised : {true, false}) {
        SCOPED_TRACE(normalised);
        FaceModel m;
        int e[4];
        add_bicubic_sheet(m, 'n', e);
        // The knots must be moved before the curvelist is built, so that its uv curves are made on
        // the range 5 to 15. Writing the face then maps the knots to [0, 1], and those curves no
        // longer fit the surface. There are 4 + 3 - 1 = 6 knots in each direction.
        if (!normalised) {
            psurface* s = (psurface*)m.entries()[m.surface].data;
            for (int i = 0; i < 6; ++i) {
                s->uknots[i] = 5 + 10 * s->uknots[i];
                s->vknots[i] = 5 + 10 * s->vknots[i];
            }
        }
        const int face_id = m.add_face({{{e[0], 1}, {e[1], 1}, {e[2], -1}, {e[3], -1}}});
        ASSERT_EQ(1, ensure_face_curvelist(m.entries(), face_id));
        const pcurve* before = m.face_record(face_id)->curvelist[0];
        JtkFace* jt = WR_Face_to_JT(m.entries(), face_id, -1, 0, 0, 0);
        ASSERT_NE(nullptr, jt);
        jt->ref();
        // With knots already on [0, 1] the uv curve built before the write must still be in place;
        // with knots that had to be mapped it must have been replaced. The consistency check that
        // follows holds in both cases.
        EXPECT_EQ(normalised, m.face_record(face_id)->curvelist[0] == before);
        EXPECT_TRUE(jt_face_is_consistent(m.entries(), face_id, jt, FIT_TOL));
        jt->unref();
    }
}

}  // namespace

namespace {

// The counterpart of the open face above, at the same tolerance of 0.01: the four sides meet
// exactly and the hole is a full circle that closes on itself, so both loops pass and the face is
// written.
TEST_F(JtFaceTest, ClosedFacePassesTheClosureTest)
{
    FaceModel m;
    const int face_id = plane_square_with_round_hole(m);
    set_face_closure_tol = 0.01;
    debug_on = 1;
    JtkFace* jt = WR_Face_to_JT(m.entries(), face_id, -1, 0, 0, 0);
    ASSERT_NE(nullptr, jt) << written();
    jt->ref();
    EXPECT_NE(std::string::npos, written().find("Face " + std::to_string(face_id) + " is closed (tolerance 0.010000)"));
    jt->unref();
}

}  // namespace

namespace {

TEST_F(JtFaceTest, FaceWithoutHeIdGetsNoIdAndPrintFaceDumpsIt)
{
    FaceModel m;
    const int face_id = psurface_sheet(m, 'n', 1);
    // An entry with he_id 0 has no id to hand on, and the toolkit face must then report -1 rather
    // than 0.
    m.entries()[face_id].he_id = 0;
    debug_on = 1;
    // print_face selects a single face by its GCO id, so it can be set only once the face has been
    // built.
    print_face = face_id;
    JtkFace* jt = WR_Face_to_JT(m.entries(), face_id, -1, 0, 0, 0);
    ASSERT_NE(nullptr, jt);
    jt->ref();
    EXPECT_EQ(-1, jt->getId());
    EXPECT_NE(std::string::npos, written().find("Print ORIGINAL Face GCO Id " + std::to_string(face_id)));
    jt->unref();
}

}  // namespace
