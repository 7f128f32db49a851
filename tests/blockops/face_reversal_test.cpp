#include "blockops/face_reversal.h"
#include "blockops/entity_transforms.h"
#include "blockops/transform_matrix.h"
#include "blockops_test_support.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "model/surface_records.h"

#include "model/curve_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Each domain is walked the other way round with its directions and uv curves; reversing
// twice gives the face back.
TEST(ReverseGcoFace, ReversesEachDomainAndTwiceRestores)
{
    face* f = create_face(FACE_ARRAYS, 1, 2, 2, 4, 1);
    f->nedges[0] = 3;
    f->nedges[1] = 1;
    const int uses[4] = {11, 12, 13, -5};
    for (int k = 0; k < 4; ++k) f->edgeptr[k] = uses[k];
    f->direction[1] = -1;
    const double poles[3][4] = {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 1}};
    f->curvelist[0] = create_pcurve(PCURVE_BEZIER, 2, 3, &poles[0][0]);
    pcurve* first = f->curvelist[0];
    reverse_gco_face(&f);
    EXPECT_EQ(f->dirn, -1);
    EXPECT_EQ(std::vector<int>(f->edgeptr, f->edgeptr + 4), (std::vector<int>{13, 12, 11, -5}));
    EXPECT_EQ(std::vector<int>(f->direction, f->direction + 4), (std::vector<int>{-1, 1, -1, -1}));
    EXPECT_EQ(f->curvelist[2], first);
    EXPECT_DOUBLE_EQ(first->points[0][0], 2.0);   // the curve itself runs the other way
    reverse_gco_face(&f);
    EXPECT_EQ(f->dirn, 1);
    EXPECT_EQ(std::vector<int>(f->edgeptr, f->edgeptr + 4), (std::vector<int>{11, 12, 13, -5}));
    EXPECT_EQ(std::vector<int>(f->direction, f->direction + 4), (std::vector<int>{1, -1, 1, 1}));
    EXPECT_EQ(f->curvelist[0], first);
    EXPECT_DOUBLE_EQ(first->points[0][0], 0.0);
    free_face(&f);
}

namespace {

// A straight uv curve (form 'n', degree 1) from (u0, v0) to (u1, v1), its origin at the start.
pcurve* reversal_uv_line(double u0, double v0, double u1, double v1)
{
    const double poles[2][4] = {{0, 0, 0, 1}, {u1 - u0, v1 - v0, 0, 1}};
    const double knots[2] = {0, 1}, origin[3] = {u0, v0, 0}, extents[2] = {0, 1};
    return create_pcurve(PCURVE_NURBS, 1, 2, &poles[0][0], knots, origin, 0, extents, 0, 0, 0, 0, 0);
}

// A face of one loop round the uv box u0..u1 x v0..v1 on `surface`: three edge uses and a
// degenerate use (id 0), each with its uv curve.
int reversal_box_face(TestBlock& b, int surface, double u0, double u1, double v0, double v1)
{
    face* f = create_face(FACE_ARRAYS, -1, surface, 1, 4, 1);
    f->nedges[0] = 4;
    const int ids[4] = {11, 12, 13, 0};
    const double c[5][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}, {u0, v0}};
    for (int k = 0; k < 4; ++k) {
        f->edgeptr[k] = ids[k];
        f->curvelist[k] = reversal_uv_line(c[k][0], c[k][1], c[k + 1][0], c[k + 1][1]);
    }
    return b.add(GCO_FACE, f, 'g');
}

// Surface points of a uv curve at 5 evenly spread parameters (first to last).
std::vector<double> reversal_curve_points(TestBlock& b, int surface, const pcurve* c)
{
    const double t[5] = {0, 0.25, 0.5, 0.75, 1};
    double uv3[15], uv[10];
    EXPECT_EQ(eval_pcurve_nurbs_points(c, 5, t, 1, uv3), 0);
    for (int k = 0; k < 5; ++k) uv[2 * k] = uv3[3 * k], uv[2 * k + 1] = uv3[3 * k + 1];
    std::vector<double> p(15);
    EXPECT_EQ(eval_gco_surface_points(b.items(), surface, 5, uv, p.data()), 0);
    return p;
}

// The surface normal (u derivative cross v derivative, by central differences) at (u, v).
std::vector<double> reversal_normal(TestBlock& b, int surface, double u, double v)
{
    const double h = 1e-6;
    const double uv[8] = {u + h, v, u - h, v, u, v + h, u, v - h};
    double p[12];
    EXPECT_EQ(eval_gco_surface_points(b.items(), surface, 4, uv, p), 0);
    double du[3], dv[3];
    for (int k = 0; k < 3; ++k) du[k] = p[k] - p[3 + k], dv[k] = p[6 + k] - p[9 + k];
    std::vector<double> n = {du[1] * dv[2] - du[2] * dv[1], du[2] * dv[0] - du[0] * dv[2], du[0] * dv[1] - du[1] * dv[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& x : n) x /= len;
    return n;
}

struct reversal_case {
    const char* name;
    int type;
    void* (*make)();
    double box[4];   // the face's uv box u0, u1, v0, v1
};

}  // namespace

// The face keeps its boundary (every uv curve, degenerate uses too, traces the same surface
// points, the other way round and in reversed loop order) and its side (the surface normal
// turns over as dirn does); twice gives the face back.
TEST(ReverseFaceOrientation, KeepsPointsAndSideAndTwiceRestores)
{
    const reversal_case cases[] = {
        {"psurface", GCO_PSURFACE, [] {
             std::vector<double> poles;
             for (int r = 0; r < 3; ++r)
                 for (int c = 0; c < 4; ++c)
                     poles.insert(poles.end(), {1.0 * c, 1.0 * r, 0.3 * std::sin(c + 2.0 * r), 1.0 + 0.1 * c});
             const double uk[5] = {1, 1, 2, 3, 3}, vk[3] = {0, 1, 2}, o[3] = {0.5, -1, 2};
             return static_cast<void*>(create_psurface(802, 2, 1, 4, 3, poles.data(), 0.0, uk, vk, o, 0, 0, 1, 0, 0, 0, 0));
         }, {1.3, 2.6, 0.4, 1.7}},
        {"tcylinder", GCO_TCYLINDER, [] { return static_cast<void*>(create_tcylinder(-1)); }, {0.5, 2.0, 0.2, 0.7}},
        {"plane", GCO_PLANE, [] {
             const double o[3] = {1, 2, 3}, u[3] = {0.6, 0.8, 0}, v[3] = {0, 0, 1};
             return static_cast<void*>(create_plane(2500, 0.8, -0.6, 0.0, 0.4, o, u, v));
         }, {-1.0, 2.0, 0.5, 3.0}},
    };
    for (const reversal_case& c : cases) {
        SCOPED_TRACE(c.name);
        TestBlock b;
        const int s = b.add(c.type, c.make(), 'g');
        const int id = reversal_box_face(b, s, c.box[0], c.box[1], c.box[2], c.box[3]);
        std::vector<std::vector<double>> before;
        for (int k = 0; k < 4; ++k) before.push_back(reversal_curve_points(b, s, b.rec<face>(id)->curvelist[k]));
        const double mid_u = 0.5 * (c.box[0] + c.box[1]), mid_v = 0.5 * (c.box[2] + c.box[3]);
        const std::vector<double> n0 = reversal_normal(b, s, mid_u, mid_v);
        double centre[3];
        {
            const double uv[2] = {mid_u, mid_v};
            ASSERT_EQ(eval_gco_surface_points(b.items(), s, 1, uv, centre), 0);
        }

        ASSERT_EQ(reverse_face_orientation(b.items(), id), 0);
        const face* f = b.rec<face>(id);
        EXPECT_EQ(f->dirn, -1);
        EXPECT_EQ(std::vector<int>(f->edgeptr, f->edgeptr + 4), (std::vector<int>{0, 13, 12, 11}));
        EXPECT_EQ(std::vector<int>(f->direction, f->direction + 4), (std::vector<int>{-1, -1, -1, -1}));
        for (int k = 0; k < 4; ++k) {
            const std::vector<double> now = reversal_curve_points(b, s, f->curvelist[3 - k]);
            for (int i = 0; i < 5; ++i)
                for (int j = 0; j < 3; ++j) EXPECT_NEAR(now[3 * i + j], before[k][3 * (4 - i) + j], 1e-12) << k << " " << i;
        }
        // The uv box of the face maps onto itself mirrored: find the centre point again and
        // compare the normals there.
        double box[4] = {1e300, 1e300, -1e300, -1e300};
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 2; ++i)
                for (int d = 0; d < 2; ++d) {
                    const double x = f->curvelist[k]->origin[d] + f->curvelist[k]->points[i][d];
                    box[d] = std::min(box[d], x), box[d + 2] = std::max(box[d + 2], x);
                }
        const double uv_mid[2] = {0.5 * (box[0] + box[2]), 0.5 * (box[1] + box[3])};
        double centre_after[3];
        ASSERT_EQ(eval_gco_surface_points(b.items(), s, 1, uv_mid, centre_after), 0);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(centre_after[j], centre[j], 1e-12);
        const std::vector<double> n1 = reversal_normal(b, s, uv_mid[0], uv_mid[1]);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(n1[j], -n0[j], 1e-6);

        ASSERT_EQ(reverse_face_orientation(b.items(), id), 0);
        f = b.rec<face>(id);
        EXPECT_EQ(f->dirn, 1);
        EXPECT_EQ(std::vector<int>(f->edgeptr, f->edgeptr + 4), (std::vector<int>{11, 12, 13, 0}));
        for (int k = 0; k < 4; ++k) {
            const std::vector<double> again = reversal_curve_points(b, s, f->curvelist[k]);
            for (int i = 0; i < 15; ++i) EXPECT_NEAR(again[i], before[k][i], 1e-12);
        }
    }
}

TEST(ReverseFaceOrientation, RefusesWhatIsNoFace)
{
    TestBlock b;
    const int s = b.add(GCO_PLANE, create_plane(-1), 'g');
    EXPECT_EQ(reverse_face_orientation(b.items(), s), -1);
    EXPECT_DOUBLE_EQ(b.rec<plane>(s)->c, 1.0);
    // reverse_face_surface leaves other types and empty entries alone.
    const int t = b.add(GCO_TORUS, nullptr, 'g');
    reverse_face_surface(&b.items()[t]);
    reverse_face_surface(nullptr);
}

// Mirrored in x, a face on a surface of revolution keeps its boundary: every uv curve traces
// the mirror images of its old surface points on the mirrored surface, and the surface normal
// there is the mirror of the old one turned with the face's side.
TEST(ReverseFaceOrientation, MirroredFaceOfRevolutionKeepsItsBoundary)
{
    TestBlock b;
    const int s = b.add(GCO_SREVOLUTION, create_srevolution(-1), 'g');
    const int id = reversal_box_face(b, s, 0.2, 0.8, 0.5, 2.0);
    std::vector<std::vector<double>> before;
    for (int k = 0; k < 4; ++k) before.push_back(reversal_curve_points(b, s, b.rec<face>(id)->curvelist[k]));
    const std::vector<double> n0 = reversal_normal(b, s, 0.5, 1.25);

    const std::vector<double> m{-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    transform_parts parts;
    derive_transform_parts(m.data(), &parts);
    ASSERT_EQ(transform_gco_entity(b.items(), s, m.data(), parts.n, parts.f, parts.d), 0);
    ASSERT_EQ(transform_gco_entity(b.items(), id, m.data(), parts.n, parts.f, parts.d), 0);
    const face* f = b.rec<face>(id);
    EXPECT_EQ(f->dirn, 1);
    EXPECT_EQ(std::vector<int>(f->edgeptr, f->edgeptr + 4), (std::vector<int>{0, 13, 12, 11}));
    for (int k = 0; k < 4; ++k) {
        const std::vector<double> now = reversal_curve_points(b, s, f->curvelist[3 - k]);
        for (int i = 0; i < 5; ++i) {
            const double* p = &before[k][3 * (4 - i)];
            EXPECT_NEAR(now[3 * i], -p[0], 1e-12) << k << " " << i;
            EXPECT_NEAR(now[3 * i + 1], p[1], 1e-12) << k << " " << i;
            EXPECT_NEAR(now[3 * i + 2], p[2], 1e-12) << k << " " << i;
        }
    }
    // The face's middle maps to the mirrored middle; there the normal, taken with dirn, is the
    // mirror image of the old normal (a mirror turns a normal vector as x -> -x and flips it).
    double box[4] = {1e300, 1e300, -1e300, -1e300};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 2; ++i)
            for (int d = 0; d < 2; ++d) {
                const double x = f->curvelist[k]->origin[d] + f->curvelist[k]->points[i][d];
                box[d] = std::min(box[d], x), box[d + 2] = std::max(box[d + 2], x);
            }
    const std::vector<double> n1 = reversal_normal(b, s, 0.5 * (box[0] + box[2]), 0.5 * (box[1] + box[3]));
    EXPECT_NEAR(n1[0], -n0[0], 1e-6);
    EXPECT_NEAR(n1[1], n0[1], 1e-6);
    EXPECT_NEAR(n1[2], n0[2], 1e-6);
}
