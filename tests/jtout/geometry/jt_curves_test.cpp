// JT XYZ curves of edges, degenerate uses and free curves: padded knot vectors, homogeneous
// poles of rational curves on the exact circle, the degree limit (16 reduced, 15 kept), edge
// identifiers, edge curves converted in the block, and trimming of free curves.
#include "jtout/geometry/jt_brep_writer.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/geom_test_support.h"
#include "geom/nurbs/base/curve_measures.h"
#include "jtout/geometry/jt_brep_checks.h"
#include "jtout/geometry/jt_writer_fixture.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/string_containers.h"
#include "model/topology_records.h"
#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_factory.h"

#include <cmath>

namespace {

struct knot_case {
    const char* name;
    char form;
    int degree;
    int n_poles;
    std::vector<double> stored;
    std::vector<double> expected;
};

const knot_case KNOT_CASES[] = {
    {"cubic Bezier", 'n', 3, 4, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}},
    {"quadratic with an interior knot", 'n', 2, 4, {2, 2, 3, 4, 4}, {2, 2, 2, 3, 4, 4, 4}},
    {"line", 'n', 1, 2, {0, 1}, {0, 0, 1, 1}},
    {"uniform form", 's', 2, 4, {}, {0, 0, 0, 1, 2, 2, 2}},
    {"Bezier form", 'z', 3, 4, {}, {0, 0, 0, 0, 1, 1, 1, 1}},
};

TEST(JtKnotVector, StoredKnotsArePaddedAndUniformFormsClamped)
{
    for (const knot_case& c : KNOT_CASES) {
        SCOPED_TRACE(c.name);
        std::vector<double> out((size_t)(c.n_poles + c.degree + 1), -1.0);
        make_jt_knot_vector(c.form, c.degree, c.n_poles, c.stored.empty() ? nullptr : c.stored.data(), out.data());
        EXPECT_EQ(c.expected, out);
    }
}

// A block of curves, vertices and edges for the edge writer.
class JtEdgeTest : public JtWriterTest {
protected:
    int add_vertex(double x, double y, double z)
    {
        vertex* v = create_vertex(-1);
        v->org[0] = x;
        v->org[1] = y;
        v->org[2] = z;
        return block.add(GCO_VERTEX, v);
    }
    // An edge on the curve with two vertices; its he_id as given.
    int add_edge(int type, void* curve, int he_id)
    {
        const int curve_id = block.add(type, curve);
        const int32_t faces[2] = {-1, -1}, verts[2] = {add_vertex(0, 0, 0), add_vertex(0, 0, 0)};
        const int id = block.add(GCO_EDGE, create_edge(EDGE_IDS, curve_id, 0, faces, verts));
        block.entries()[id].he_id = he_id;
        return id;
    }
    int curve_of(int edge_id) { return ((edge*)block.entries()[edge_id].data)->curvid; }
    TestBlock block;
};

// The largest distance of the JT curve's points (101 samples) from the circle of radius r
// about the z axis in the plane z = 0.
double circle_deviation(const JtkCurve* c, double r)
{
    pcurve* p = pcurve_of_jt_curve(c);
    double worst = 0;
    for (int i = 0; i <= 100; ++i) {
        const double t = i / 100.0;
        double q[3];
        eval_pcurve(p, 1, &t, 1, q);
        worst = std::fmax(worst, std::fabs(std::hypot(q[0], q[1]) - r) + std::fabs(q[2]));
    }
    free_pcurve(&p);
    return worst;
}

TEST_F(JtEdgeTest, ArcEdgeBecomesARationalPcurveInTheBlockAndHomogeneousPolesOnTheCircle)
{
    const double o[3] = {0, 0, 0};
    const int e = add_edge(GCO_CONIC, make_arc(o, 3, 0, 1.5 * PI), 920017);   // a he_id no other test maps
    JtkEdge* jt = WR_Edge_to_JT(block.entries(), e, 1, 4);
    ASSERT_NE(nullptr, jt);
    jt->ref();
    EXPECT_EQ(920017, jt->getId());
    EXPECT_EQ(GCO_PCURVE, block.entries()[curve_of(e)].header->type);
    const JtkNurbsData& d = jt->getCurve()->data();
    EXPECT_EQ(4, d.dimension);
    EXPECT_LT(circle_deviation(jt->getCurve(), 3), 1e-12);
    int part = -1;
    EXPECT_EQ(1, he_id_part_map.find(920017, &part));
    EXPECT_EQ(4, part);
    jt->unref();
}

TEST_F(JtEdgeTest, EdgeWithoutHeIdIsCreatedWithItsGcoId)
{
    const int e = add_edge(GCO_STRING, make_string({0, 0, 0, 1, 2, 3}), 0);
    JtkEdge* jt = WR_Edge_to_JT(block.entries(), e, 1, 0);
    ASSERT_NE(nullptr, jt);
    jt->ref();
    EXPECT_EQ(e, jt->getId());
    // The one-segment string is now a degree 1 pcurve in the block.
    const pcurve* c = (const pcurve*)block.entries()[curve_of(e)].data;
    EXPECT_EQ(GCO_PCURVE, block.entries()[curve_of(e)].header->type);
    EXPECT_EQ(1, c->degree);
    EXPECT_EQ(2, c->npoints);
    const JtkNurbsData& d = jt->getCurve()->data();
    EXPECT_EQ(3, d.dimension);
    EXPECT_EQ((std::vector<double>{0, 0, 0, 1, 2, 3}), d.poles);
    jt->unref();
}

// A pcurve of degree p on the straight line from (0,0,0) to (p,2p,0) with poles at 0..p
// (its points at parameter t lie at (p t, 2 p t, 0)), plus a bulge in z at the middle pole.
pcurve* line_bezier(int p, double bulge)
{
    std::vector<double> poles;
    for (int i = 0; i <= p; ++i) poles.insert(poles.end(), {(double)i, 2.0 * i, i == p / 2 ? bulge : 0.0, 1.0});
    std::vector<double> knots((size_t)(2 * p), 0.0);
    for (int i = p; i < 2 * p; ++i) knots[i] = 1;
    return make_nurbs(p, poles, knots, 0);
}

TEST_F(JtEdgeTest, DegreeSixteenIsReducedWithinTheToleranceAndFifteenIsKept)
{
    for (int degree : {15, 16}) {
        SCOPED_TRACE(degree);
        pcurve* original = line_bezier(degree, 0.5);
        pcurve* copy = copy_pcurve(&original);
        const int e = add_edge(GCO_PCURVE, copy, 5);
        JtkEdge* jt = WR_Edge_to_JT(block.entries(), e, 1, 0);
        ASSERT_NE(nullptr, jt);
        jt->ref();
        const JtkXYZCurve* c = jt->getCurve();
        if (degree == 15)
            EXPECT_EQ(15, c->getDegree());
        else
            EXPECT_LE(c->getDegree(), JT_MAX_DEGREE);
        // The block keeps the original curve; the JT curve stays within .01 of it.
        EXPECT_EQ(degree, ((const pcurve*)block.entries()[curve_of(e)].data)->degree);
        pcurve* written = pcurve_of_jt_curve(c);
        double worst = 0;
        for (int i = 0; i <= 50; ++i) {
            const double t = i / 50.0;
            double a[3], b[3];
            eval_pcurve(original, 1, &t, 1, a);
            eval_pcurve(written, 1, &t, 1, b);
            worst = std::fmax(worst, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
        }
        EXPECT_LT(worst, JT_DEGREE_REDUCTION_TOL);
        free_pcurve(&written);
        free_pcurve(&original);
        jt->unref();
    }
}

TEST_F(JtEdgeTest, DegenerateEdgeIsTwoEqualPolesOfDegreeOneWithFormEight)
{
    const int v = add_vertex(1.5, -2, 7);
    JtkEdge* jt = create_degenerate_edge_jt(block.entries(), v, 0);
    ASSERT_NE(nullptr, jt);
    jt->ref();
    EXPECT_EQ(-1, jt->getId());
    const JtkXYZCurve* c = jt->getCurve();
    EXPECT_EQ(1, c->getDegree());
    EXPECT_EQ(8, c->getForm());
    EXPECT_EQ((std::vector<double>{1.5, -2, 7, 1.5, -2, 7}), c->data().poles);
    EXPECT_EQ((std::vector<double>{0, 0, 1, 1}), c->data().knots[0]);
    jt->unref();
}

TEST_F(JtEdgeTest, FreeCurveIsTrimmedToItsExtentsBeforeItIsWritten)
{
    // The line of degree 1 from (0,0,0) to (4,8,0) over 0..1, trimmed to 0.25..0.75.
    const double zero[3] = {0, 0, 0}, extents[2] = {0.25, 0.75};
    const double poles[8] = {0, 0, 0, 1, 4, 8, 0, 1}, knots[2] = {0, 1};
    pcurve* c = create_pcurve(PCURVE_NURBS, 1, 2, poles, knots, zero, 1, extents, 0, 0, 0, 0, 0);
    JtkXYZCurve* jt = WR_Curve_to_JT(&c);
    ASSERT_NE(nullptr, jt);
    jt->ref();
    EXPECT_EQ(0, c->trim);
    pcurve* back = pcurve_of_jt_curve(jt);
    double ends[6];
    const double t[2] = {0, 1};
    eval_pcurve(back, 2, t, 1, ends);
    EXPECT_VEC3_NEAR(ends, 1, 2, 0);
    EXPECT_VEC3_NEAR(ends + 3, 3, 6, 0);
    free_pcurve(&back);
    free_pcurve(&c);
    jt->unref();
}

}  // namespace

namespace {

TEST_F(JtEdgeTest, WeightedUniformFormCurveKeepsItsWeights)
{
    // A quarter circle of radius 3 as a rational quadratic of form 's' (uniform knots 0, 0, 1, 1).
    const double w = std::sqrt(0.5);
    const double poles[12] = {3, 0, 0, 1, 3, 3, 0, w, 0, 3, 0, 1};
    pcurve* c = create_pcurve(PCURVE_UNIFORM, 2, 3, poles);
    ASSERT_NE(nullptr, c);
    c->rational = 1;
    const int e = add_edge(GCO_PCURVE, c, 920099);
    JtkEdge* jt = WR_Edge_to_JT(block.entries(), e, 1, 0);
    ASSERT_NE(nullptr, jt);
    jt->ref();
    EXPECT_EQ(4, jt->getCurve()->data().dimension);
    EXPECT_LT(circle_deviation(jt->getCurve(), 3), 1e-12);
    jt->unref();
}

}  // namespace
