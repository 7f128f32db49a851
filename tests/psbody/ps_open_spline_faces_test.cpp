// Open solids of B-spline and revolved faces through the open-solid road (face by face, and
// with `create_osol_topol` on their topology): two bilinear B-spline patches folded along a
// shared edge become one sheet of 200 mm^2; a quarter turn of a line about the z axis (radius 5,
// height 10) one sheet of 25 pi mm^2.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "brep/validate/solid_block_fixture.h"
#include "model/curve_records.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "psbody/ps_open_body.h"
#include "open_body_fixture.h"
#include "psbody_fixture.h"

namespace {

const double kSplinePi = 3.14159265358979323846;

class OpenModel : public SolidBlock {
public:
    OpenModel() { add(0, nullptr); }
    int point(double x, double y, double z) { return add_vertex(x, y, z); }
    int line(int a, int b)
    {
        const double* p = vertex_of(a)->org;
        const double* q = vertex_of(b)->org;
        double pts[8] = {p[0], p[1], p[2], 1, q[0], q[1], q[2], 1};
        return add_edge(GCO_PCURVE, create_pcurve(700, 1, 2, pts), a, b);
    }
    // The bilinear patch through four corners: u from c00 to c10, v from c00 to c01.
    int patch(const double* c00, const double* c10, const double* c01, const double* c11)
    {
        std::vector<double> pts;
        for (const double* c : {c00, c10, c01, c11}) pts.insert(pts.end(), {c[0], c[1], c[2], 1.0});
        return add(GCO_PSURFACE, create_psurface(PSURFACE_UNIFORM, 1, 1, 2, 2, pts.data(), 0.0));
    }
    // An open solid of the faces (type 27).
    int open_solid(const std::vector<int>& faces)
    {
        const int s = add_solid(faces);
        block.items[s].header->type = GCO_BREP_OPEN;
        return s;
    }
};

// Two unit-weight bilinear patches: z = 0 over [0,10]^2 and x = 0 over y, z in [0,10], sharing
// the edge along the y axis.
int folded_patches(OpenModel& m)
{
    const double o[3] = {0, 0, 0}, x[3] = {10, 0, 0}, y[3] = {0, 10, 0}, xy[3] = {10, 10, 0};
    const double z[3] = {0, 0, 10}, yz[3] = {0, 10, 10};
    const int P = m.point(0, 0, 0), Q = m.point(0, 10, 0), A = m.point(10, 0, 0), B = m.point(10, 10, 0);
    const int C = m.point(0, 10, 10), D = m.point(0, 0, 10);
    const int S = m.line(P, Q);
    const int f1 = m.add_face(m.patch(o, x, y, xy), {{{m.line(P, A), 1}, {m.line(A, B), 1}, {m.line(B, Q), 1}, {S, -1}}});
    const int f2 = m.add_face(m.patch(o, y, z, yz), {{{S, 1}, {m.line(Q, C), 1}, {m.line(C, D), 1}, {m.line(D, P), 1}}});
    return m.open_solid({f1, f2});
}

// The line x = 5, y = 0, z in [0, 10] turned a quarter turn about the z axis.
int quarter_turn(OpenModel& m)
{
    const double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 1}, g0[3] = {5, 0, 0}, g1[3] = {5, 0, 10};
    string* axis = create_string(STRING_OP_SEGMENT, a0[0], a0[1], a0[2], a1[0], a1[1], a1[2], STRING_OP_END);
    string* line = create_string(STRING_OP_SEGMENT, g0[0], g0[1], g0[2], g1[0], g1[1], g1[2], STRING_OP_END);
    void* record = line;
    generator* g = create_generator(GENERATOR_COPY, GCO_STRING, &record);
    const int surface = m.add(GCO_SREVOLUTION, create_srevolution(SREVOLUTION_CURVES, 0.0, kSplinePi / 2, &axis, &g));
    free_string(&axis);
    free_string(&line);
    free_generator(&g);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const int A = m.point(5, 0, 0), B = m.point(0, 5, 0), C = m.point(0, 5, 10), D = m.point(5, 0, 10);
    const double c0[3] = {0, 0, 0}, c1[3] = {0, 0, 10};
    const int bottom = m.add_edge(GCO_CONIC, create_conic(CONIC_ARC, c0, 5.0, 0.0, kSplinePi / 2, identity), A, B);
    const int top = m.add_edge(GCO_CONIC, create_conic(CONIC_ARC, c1, 5.0, 0.0, kSplinePi / 2, identity), D, C);
    const int f = m.add_face(surface, {{{bottom, 1}, {m.line(B, C), 1}, {top, -1}, {m.line(D, A), 1}}});
    return m.open_solid({f});
}

struct SplineCase {
    std::string name;
    int (*build)(OpenModel&);
    double area;
    bool topology;
};

class OpenSplineFaces : public ::testing::TestWithParam<SplineCase> {
protected:
    void SetUp() override { reset_body_builder_state(); }
    void TearDown() override { create_osol_topol = 0; }
};

TEST_P(OpenSplineFaces, OneSheetOfTheFacesArea)
{
    const SplineCase& c = GetParam();
    OpenModel m;
    const int solid = c.build(m);
    create_osol_topol = c.topology ? 1 : 0;
    std::vector<int> tags(16, 0);
    int count = -1, made = 0, failed = 0;
    struct road {
        OpenModel* m;
        int solid;
        int *tags, *count, *made, *failed;
        int result;
    } r{&m, solid, tags.data(), &count, &made, &failed, -1};
    const std::string text = capture_progress(
        [](void* p) {
            road* q = static_cast<road*>(p);
            q->result = create_open_solid_bodies_ps(q->m->entries(), q->solid, q->tags, q->count, q->made, q->failed);
        },
        &r);
    ASSERT_EQ(r.result, 0) << text;
    // The topology road makes the sheets without falling back to single faces.
    EXPECT_EQ(text.find("opensolid with topology"), std::string::npos) << text;
    EXPECT_EQ(failed, 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(kernel_body_type(tags[0]), 5602);
    double area = 0, volume = 0;
    kernel_mass(tags[0], &area, &volume);
    EXPECT_NEAR(area * 1e6, c.area, 1e-6 * c.area);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, OpenSplineFaces,
    ::testing::Values(SplineCase{"folded_bspline_patches", folded_patches, 200, false},
                      SplineCase{"folded_bspline_patches_on_topology", folded_patches, 200, true},
                      SplineCase{"quarter_turn_of_revolution", quarter_turn, 25 * kSplinePi, false},
                      SplineCase{"quarter_turn_of_revolution_on_topology", quarter_turn, 25 * kSplinePi, true}),
    [](const ::testing::TestParamInfo<SplineCase>& info) { return info.param.name; });

}  // namespace
