// Face surfaces for JT: knot normalisation and end clamping, the toolkit's surface data (padded
// knots, homogeneous rational poles, v index outer), the degree limit (16 reduced, 15 kept),
// and analytic surfaces rebuilt over one period of the face (up to the apex of a cone that the
// face goes round once).
#include "jtout/geometry/jt_brep_writer.h"

#include "brep/validate/brep_face_fixture.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "jtout/geometry/jt_brep_checks.h"
#include "jtout/geometry/jt_writer_fixture.h"
#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_factory.h"

#include <algorithm>
#include <cmath>

namespace {

struct knot_fix_case {
    const char* name;
    int degree;
    std::vector<double> knots;      // stored, for degree + 2 poles... as given
    int changed;                    // normalise_psurface_knots result
    std::vector<double> expected;   // after normalising and clamping
};

const knot_fix_case KNOT_FIX_CASES[] = {
    {"5 to 15 becomes 0 to 1", 2, {5, 5, 10, 15, 15}, 1, {0, 0, 0.5, 1, 1}},
    {"already 0 to 1", 2, {0, 0, 0.5, 1, 1}, 0, {0, 0, 0.5, 1, 1}},
    {"ends within 1e-7 of the range are clamped", 2, {0, 1e-9, 0.5, 1 - 1e-9, 1}, 0, {0, 0, 0.5, 1, 1}},
    {"negative start", 1, {-2, 0, 2}, 1, {0, 0.5, 1}},
    // Each end stands for degree + 1 knots of the full vector: a near interior knot stays apart.
    {"interior knots within 1e-7 of the ends stay", 3, {0, 0, 1e-9, 1e-9, 0.5, 1 - 1e-9, 1 - 1e-9, 1, 1}, 0,
     {0, 0, 0, 1e-9, 0.5, 1 - 1e-9, 1, 1, 1}},
};

// A psurface of the given u knots (degree p) and a linear v direction; poles on a plane.
psurface* surface_with_u_knots(int p, const std::vector<double>& uk)
{
    const int ncols = (int)uk.size() - p + 1;
    std::vector<double> poles;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < ncols; ++c) poles.insert(poles.end(), {(double)c, (double)r, 0.0, 1.0});
    return make_psurface('n', p, 1, ncols, 2, poles, uk, {0, 1}, 0);
}

TEST(JtFaceKnots, NormalisedToZeroOneAndClampedAtTheEnds)
{
    for (const knot_fix_case& c : KNOT_FIX_CASES) {
        SCOPED_TRACE(c.name);
        PsurfacePtr s(surface_with_u_knots(c.degree, c.knots));
        ASSERT_TRUE(s);
        EXPECT_EQ(c.changed, normalise_psurface_knots(s.get()));
        EXPECT_EQ(0, clamp_psurface_end_knots(s.get()));
        const int m = s->ncols + s->degree_u - 1;
        const std::vector<double> k(s->uknots, s->uknots + m);
        EXPECT_EQ(c.expected, k);
        // No end holds more than the degree's stored copies (degree + 1 in the full vector).
        EXPECT_LE(std::count(k.begin(), k.end(), k.front()), c.degree);
        EXPECT_LE(std::count(k.begin(), k.end(), k.back()), c.degree);
    }
}

TEST(JtFaceKnots, UniformFormsAreNeitherNormalisedNorClamped)
{
    std::vector<double> poles(4 * 4 * 4, 1.0);
    PsurfacePtr s(make_psurface('s', 2, 2, 4, 4, poles, {}, {}, 0));
    EXPECT_EQ(0, normalise_psurface_knots(s.get()));
    EXPECT_EQ(-1, clamp_psurface_end_knots(s.get()));
}

class JtSurfaceTest : public JtWriterTest {
protected:
    TestBlock block;
};

TEST_F(JtSurfaceTest, KnotsArePaddedAndRationalPolesHomogeneousWithTheVIndexOuter)
{
    // Quadratic in u with stored knots 2, 2, 3, 4, 4 (4 poles), linear in v; rational.
    std::vector<double> poles;
    const double w[4] = {1, 0.5, 2, 1};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) poles.insert(poles.end(), {(double)c, 10.0 * r, 1.0, w[c]});
    psurface* s = make_psurface('n', 2, 1, 4, 2, poles, {2, 2, 3, 4, 4}, {0, 1}, 1);
    s->origin[2] = 5;
    const int id = block.add(GCO_PSURFACE, s);
    JtkNURBSSurface* jt = create_nurbs_surface_jt(block.entries(), id);
    ASSERT_NE(nullptr, jt);
    jt->ref();
    const JtkNurbsData& d = jt->data();
    EXPECT_EQ((std::vector<double>{2, 2, 2, 3, 4, 4, 4}), d.knots[0]);
    EXPECT_EQ((std::vector<double>{0, 0, 1, 1}), d.knots[1]);
    ASSERT_EQ(4, d.dimension);
    // Pole (c = 1, r = 1): (1, 10, 1 + 5) w with w = 0.5, at position r * 4 + c.
    const double* p = &d.poles[4 * (1 * 4 + 1)];
    EXPECT_EQ(0.5, p[0]);
    EXPECT_EQ(5.0, p[1]);
    EXPECT_EQ(3.0, p[2]);
    EXPECT_EQ(0.5, p[3]);
    jt->unref();
}

// A surface of degree du x 1 on the paraboloid-free bump z = sin(u) sampled by its poles.
psurface* high_degree_surface(int du)
{
    std::vector<double> poles, uk((size_t)(2 * du), 0.0);
    for (int i = du; i < 2 * du; ++i) uk[i] = 1;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c <= du; ++c) poles.insert(poles.end(), {(double)c, (double)r, std::sin(0.4 * c), 1.0});
    return make_psurface('n', du, 1, du + 1, 2, poles, uk, {0, 1}, 0);
}

TEST_F(JtSurfaceTest, DegreeSixteenInUIsReducedAndFifteenIsNot)
{
    for (int du : {15, 16}) {
        SCOPED_TRACE(du);
        psurface* s = high_degree_surface(du);
        PsurfacePtr original(copy_psurface(&s));
        const int id = block.add(GCO_PSURFACE, s);
        JtkNURBSSurface* jt = create_nurbs_surface_jt(block.entries(), id);
        ASSERT_NE(nullptr, jt);
        jt->ref();
        const JtkNurbsData& d = jt->data();
        if (du == 15)
            EXPECT_EQ(15, d.degree[0]);
        else
            EXPECT_LE(d.degree[0], JT_MAX_DEGREE);
        EXPECT_EQ(1, d.degree[1]);
        // Within the reduction tolerance of the original.
        PsurfacePtr back(psurface_of_jt_surface(jt));
        double worst = 0;
        for (int i = 0; i <= 20; ++i)
            for (int j = 0; j <= 2; ++j) {
                const double uv[2] = {i / 20.0, j / 2.0};
                double a[3], b[3];
                eval_psurface_points(original.get(), 1, uv, a);
                eval_psurface_points(back.get(), 1, uv, b);
                worst = std::fmax(worst, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
            }
        EXPECT_LT(worst, JT_DEGREE_REDUCTION_TOL);
        jt->unref();
    }
}

TEST_F(JtSurfaceTest, PsurfaceIsWidenedToTrimsThatRunPastIt)
{
    // The plane z = 0 as the bilinear psurface (2u, 3v, 0) over [0, 1] x [0, 1], and a triangle
    // whose uv corners (-.2, .1), (.9, -.1), (1.3, .9) lie past it in u and v. The prepared
    // surface spans the trims: after the knots are normalised again, its corners are the
    // plane's points at the trims' extremes.
    FaceModel m;
    m.add_surface(GCO_PSURFACE,
                  make_psurface('n', 1, 1, 2, 2, {0, 0, 0, 1, 2, 0, 0, 1, 0, 3, 0, 1, 2, 3, 0, 1}, {0, 1}, {0, 1}, 0));
    const double uv[3][2] = {{-.2, .1}, {.9, -.1}, {1.3, .9}};
    std::vector<edge_use> loop;
    for (int i = 0; i < 3; ++i) {
        const double* a = uv[i];
        const double* b = uv[(i + 1) % 3];
        loop.push_back({m.add_edge(GCO_STRING, make_string({2 * a[0], 3 * a[1], 0, 2 * b[0], 3 * b[1], 0})), 1});
    }
    const int face_id = m.add_face({loop});
    face* f = m.face_record(face_id);
    for (int i = 0; i < 3; ++i)
        create_uv_line_pcurve(uv[i][0], uv[i][1], uv[(i + 1) % 3][0], uv[(i + 1) % 3][1], &f->curvelist[i]);
    ASSERT_EQ(0, prepare_face_surface(m.entries(), face_id));
    ASSERT_EQ(GCO_PSURFACE, m.entries()[m.surface].header->type);
    const struct {
        double u, v, x, y;
    } corners[] = {{0, 0, -.4, -.3}, {1, 1, 2.6, 3}, {1, 0, 2.6, -.3}};
    for (const auto& c : corners) {
        const double at[2] = {c.u, c.v};
        double p[3];
        ASSERT_EQ(0, eval_gco_surface_points(m.entries(), m.surface, 1, at, p));
        EXPECT_NEAR(c.x, p[0], 1e-9) << c.u << " " << c.v;
        EXPECT_NEAR(c.y, p[1], 1e-9) << c.u << " " << c.v;
        EXPECT_NEAR(0, p[2], 1e-12);
    }
}

TEST_F(JtSurfaceTest, PsurfaceFaceGetsItsCurvelistInTheNormalisedKnots)
{
    // The twisted bilinear patch S = (2a, 3b, ab) over a, b in [0, 1], stored with u knots
    // 2 .. 4 and v knots -1 .. 3, and a face bounded by the iso lines a = .25, .75 and
    // b = .2, .8 (straight lines on the patch). With the fixup on, the face's curvelist is
    // made once the knots run from 0 to 1: its uv curves lie on the edges in those parameters.
    FaceModel m;
    m.add_surface(GCO_PSURFACE,
                  make_psurface('n', 1, 1, 2, 2, {0, 0, 0, 1, 2, 0, 0, 1, 0, 3, 0, 1, 2, 3, 1, 1}, {2, 4}, {-1, 3}, 0));
    const double corners[4][2] = {{.25, .2}, {.75, .2}, {.75, .8}, {.25, .8}};
    auto patch = [](const double* ab, double* p) {
        p[0] = 2 * ab[0];
        p[1] = 3 * ab[1];
        p[2] = ab[0] * ab[1];
    };
    std::vector<edge_use> loop;
    for (int i = 0; i < 4; ++i) {
        double a[3], b[3];
        patch(corners[i], a);
        patch(corners[(i + 1) % 4], b);
        loop.push_back({m.add_edge(GCO_STRING, make_string({a[0], a[1], a[2], b[0], b[1], b[2]})), 1});
    }
    const int face_id = m.add_face({loop});
    ASSERT_EQ(1, fixup_face);
    ASSERT_EQ(0, prepare_face_surface(m.entries(), face_id));
    const psurface* s = (const psurface*)m.entries()[m.surface].data;
    EXPECT_EQ((std::vector<double>{0, 1}), std::vector<double>(s->uknots, s->uknots + 2));
    EXPECT_EQ((std::vector<double>{0, 1}), std::vector<double>(s->vknots, s->vknots + 2));
    EXPECT_TRUE(curvelist_is_valid(m.entries(), face_id, 1e-6));
    // Each uv curve starts at its corner's parameters.
    const face* f = m.face_record(face_id);
    for (int i = 0; i < 4; ++i) {
        const pcurve* c = f->curvelist[i];
        ASSERT_TRUE(c);
        EXPECT_NEAR(corners[i][0], c->points[0][0] + c->origin[0], 1e-6) << i;
        EXPECT_NEAR(corners[i][1], c->points[0][1] + c->origin[1], 1e-6) << i;
    }
}

TEST_F(JtSurfaceTest, CylinderFaceSpanningTwoTurnsIsConvertedOverOnePeriod)
{
    FaceModel m;
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_CYLINDER, create_cylinder(3002, 2.0, o));
    const int e = m.add_edge(GCO_STRING, make_string({2, 0, 0, 2, 0, 3}));
    const int face_id = m.add_face({{{e, 1}}});
    // A uv curve running over two turns in v at the height 0 .. 3.
    face* f = m.face_record(face_id);
    f->curvelist[0] = make_nurbs(1, {0, 0, 0, 1, 3, 4 * PI, 0, 1}, {0, 1}, 0);
    ASSERT_EQ(0, convert_face_analytic_surface(m.entries(), face_id));
    ASSERT_EQ(GCO_SREVOLUTION, m.entries()[m.surface].header->type);
    const srevolution* s = (const srevolution*)m.entries()[m.surface].data;
    EXPECT_NEAR(TWO_PI, s->end_angle - s->start_angle, 1e-9);
}

// A face on the cylinder of radius 2 (the model's surface) with an outer loop of four uv lines
// (u0, v0) -> (u1, v1) each, and a hole of one uv polyline through the (u, v) points.
static int cylinder_face_with_hole(FaceModel& m, const double (*outer_lines)[4], const std::vector<double>& hole_uv)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_CYLINDER, create_cylinder(3002, 2.0, o));
    std::vector<edge_use> outer;
    for (int i = 0; i < 4; ++i) outer.push_back({m.add_edge(GCO_STRING, make_string({2, 0, 0, 2, 0, 1})), 1});
    const int hole = m.add_edge(GCO_STRING, make_string({2, 0, 0, 2, 0, 1}));
    const int face_id = m.add_face({outer, {{hole, 1}}});
    face* f = m.face_record(face_id);
    for (int i = 0; i < 4; ++i) {
        const double* l = outer_lines[i];
        f->curvelist[i] = make_nurbs(1, {l[0], l[1], 0, 1, l[2], l[3], 0, 1}, {0, 1}, 0);
    }
    std::vector<double> poles, knots;
    for (size_t k = 0; k < hole_uv.size(); k += 2) {
        poles.insert(poles.end(), {hole_uv[k], hole_uv[k + 1], 0, 1});
        knots.push_back((double)knots.size());
    }
    f->curvelist[4] = make_nurbs(1, poles, knots, 0);
    return face_id;
}

// A band round a cylinder whose loop turns once from v = pi / 2 to 5 pi / 2, with a hole whose
// uv curve lies a period below, about v = 0: the surface still runs one whole turn from the
// loop's start (not the span left after whole periods are taken off the box of all the curves).
TEST_F(JtSurfaceTest, CylinderFaceWithAHoleAPeriodAwayIsConvertedOverTheLoopsTurn)
{
    FaceModel m;
    const double a = PI / 2, b = a + TWO_PI;
    const double band[4][4] = {{-1, a, 1, a}, {1, a, 1, b}, {1, b, -1, b}, {-1, b, -1, a}};
    const int face_id = cylinder_face_with_hole(m, band, {0.5, -0.5, 0.6, 0, 0.5, 0.5, 0.4, 0, 0.5, -0.5});
    ASSERT_EQ(0, convert_face_analytic_surface(m.entries(), face_id));
    ASSERT_EQ(GCO_SREVOLUTION, m.entries()[m.surface].header->type);
    const srevolution* s = (const srevolution*)m.entries()[m.surface].data;
    EXPECT_NEAR(TWO_PI, s->end_angle - s->start_angle, 1e-9);
}

// A patch of a cylinder from v = .5 to 2.5 whose hole's uv curve lies a period above, about
// v = 1 + 2 pi: the hole moves into the patch's window, and the surface spans the patch (not
// what is left of the box of all curves once a whole period is taken off).
TEST_F(JtSurfaceTest, CylinderFaceWithAHoleAPeriodAboveIsConvertedOverThePatch)
{
    FaceModel m;
    const double patch[4][4] = {{-1, .5, 1, .5}, {1, .5, 1, 2.5}, {1, 2.5, -1, 2.5}, {-1, 2.5, -1, .5}};
    const double h = 1 + TWO_PI;
    const int face_id = cylinder_face_with_hole(m, patch, {-.2, h, .2, h, .2, h + .5, -.2, h + .5, -.2, h});
    ASSERT_EQ(0, convert_face_analytic_surface(m.entries(), face_id));
    EXPECT_NEAR(m.face_record(face_id)->curvelist[4]->origin[1], -TWO_PI, 1e-12);
    ASSERT_EQ(GCO_SREVOLUTION, m.entries()[m.surface].header->type);
    const srevolution* s = (const srevolution*)m.entries()[m.surface].data;
    EXPECT_LE(s->start_angle, .5 + 1e-9);
    EXPECT_GE(s->end_angle, 2.5 - 1e-9);
    EXPECT_LE(s->end_angle - s->start_angle, TWO_PI + 1e-9);
}

// A face on a cone (radius 2 at the origin, axis z, half-angle `angle`) bounded by rings at the
// side distances `rings`, the first run with increasing longitude, the second against it.
struct cone_face_case {
    const char* name;
    double angle;
    std::vector<double> rings;
    double generator[2];  // side distances the converted surface spans, in the generator's order
};

const double CONE_FACE_RADIUS = 2;
const double CONE_FACE_ANGLE = PI / 6;
// Side distance of the apex of the cone of half-angle a: where the radius 2 + u sin a is 0.
const double CONE_FACE_APEX = -CONE_FACE_RADIUS / std::sin(CONE_FACE_ANGLE);

const cone_face_case CONE_FACE_CASES[] = {
    // One ring: the cone runs on without end past it, so a bounded face holds the apex.
    {"one ring, apex below", CONE_FACE_ANGLE, {1}, {CONE_FACE_APEX, 1}},
    {"one ring, apex above", -CONE_FACE_ANGLE, {1}, {1, -CONE_FACE_APEX}},
    // Two rings run opposite ways: a band between them.
    {"band", CONE_FACE_ANGLE, {1, 2}, {1, 2}},
};

TEST_F(JtSurfaceTest, ConeFaceGoingOnceRoundIsConvertedUpToItsApex)
{
    for (const cone_face_case& c : CONE_FACE_CASES) {
        SCOPED_TRACE(c.name);
        FaceModel m;
        const double o[3] = {0, 0, 0};
        m.add_surface(GCO_CONE, create_cone(CONE_SHORT, CONE_FACE_RADIUS, c.angle, o));
        std::vector<std::vector<edge_use>> loops;
        for (double u : c.rings) {
            const double r = CONE_FACE_RADIUS + u * std::sin(c.angle), z = u * std::cos(c.angle);
            loops.push_back({{m.add_edge(GCO_STRING, make_string({r, 0, z, -r, 0, z})), 1}});
        }
        const int face_id = m.add_face(loops);
        face* f = m.face_record(face_id);
        for (size_t k = 0; k < c.rings.size(); ++k) {
            const double u = c.rings[k], v0 = k == 0 ? 0 : TWO_PI;
            f->curvelist[k] = make_nurbs(1, {u, v0, 0, 1, u, TWO_PI - v0, 0, 1}, {0, 1}, 0);
        }
        ASSERT_EQ(0, convert_face_analytic_surface(m.entries(), face_id));
        ASSERT_EQ(GCO_SREVOLUTION, m.entries()[m.surface].header->type);
        double box[4];
        get_srevolution_param_range((const srevolution*)m.entries()[m.surface].data, box);
        for (int end = 0; end < 2; ++end) {
            const double at[2] = {box[2 * end], box[1]};
            double p[3];
            ASSERT_EQ(0, eval_gco_surface_points(m.entries(), m.surface, 1, at, p));
            // The cone's point at side distance u in longitude 0.
            const double u = c.generator[end];
            EXPECT_NEAR(CONE_FACE_RADIUS + u * std::sin(c.angle), std::hypot(p[0], p[1]), 1e-9) << end;
            EXPECT_NEAR(u * std::cos(c.angle), p[2], 1e-9) << end;
        }
    }
}

}  // namespace
