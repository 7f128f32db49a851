// Signed uv area of faces of known orientation and the alignment of inner loops.

#include "brep/validate/face_uv_area.h"

#include "brep/validate/brep_face_fixture.h"
#include "brep/validate/face_curvelist.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "model/curve_records.h"
#include "model/topology_records.h"
#include "geom/eval/face_fixtures.h"
#include "model/progress_fixture.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

class FaceUvAreaTest : public ProgressFixture {};

// The plane z = 0 (uv = xy) and the 2 x 1 rectangle, counter-clockwise or reversed.
int plane_rectangle(FaceModel& m, bool reversed)
{
    m.add_surface(GCO_PLANE, create_plane(-1));
    const int a = m.add_edge(GCO_STRING, make_string({0, 0, 0, 2, 0, 0}));
    const int b = m.add_edge(GCO_STRING, make_string({2, 0, 0, 2, 1, 0}));
    const int c = m.add_edge(GCO_STRING, make_string({2, 1, 0, 0, 1, 0}));
    const int d = m.add_edge(GCO_STRING, make_string({0, 1, 0, 0, 0, 0}));
    if (reversed) return m.add_face({{{d, -1}, {c, -1}, {b, -1}, {a, -1}}});
    return m.add_face({{{a, 1}, {b, 1}, {c, 1}, {d, 1}}});
}

// The cylinder of radius 2 about z (u height, v angle) and the patch 0..3 x 0.5..1.5 whose
// loop runs u = 0 upward in v first (clockwise in the (u, v) plane), or the reverse.
int cylinder_patch(FaceModel& m, bool reversed)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_CYLINDER, create_cylinder(3002, 2.0, o));
    const double c0[3] = {0, 0, 0}, c3[3] = {0, 0, 3};
    auto p = [](double v, double z) { return std::vector<double>{2 * std::cos(v), 2 * std::sin(v), z}; };
    std::vector<double> right = p(1.5, 0), left = p(0.5, 3);
    right.insert(right.end(), {right[0], right[1], 3.0});
    left.insert(left.end(), {left[0], left[1], 0.0});
    const int bottom = m.add_edge(GCO_CONIC, make_arc(c0, 2, 0.5, 1.5));
    const int r = m.add_edge(GCO_STRING, make_string(right));
    const int top = m.add_edge(GCO_CONIC, make_arc(c3, 2, 0.5, 1.5));
    const int l = m.add_edge(GCO_STRING, make_string(left));
    if (reversed) return m.add_face({{{l, -1}, {top, 1}, {r, -1}, {bottom, -1}}});
    return m.add_face({{{bottom, 1}, {r, 1}, {top, -1}, {l, 1}}});
}

// Two circles bounding the band 0 <= z <= 3 of that cylinder.
int cylinder_band(FaceModel& m, bool reversed)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_CYLINDER, create_cylinder(3002, 2.0, o));
    const double c0[3] = {0, 0, 0}, c3[3] = {0, 0, 3};
    const int bottom = m.add_edge(GCO_CONIC, make_arc(c0, 2, 0, TWO_PI));
    const int top = m.add_edge(GCO_CONIC, make_arc(c3, 2, 0, TWO_PI));
    const int s = reversed ? -1 : 1;
    return m.add_face({{{bottom, s}}, {{top, -s}}});
}

struct area_case {
    const char* name;
    int (*build)(FaceModel&, bool);
    double area;   // twice the enclosed area with its sign, as built (reversed: the opposite)
};

TEST_F(FaceUvAreaTest, SignGivesTheOrientationAndAReversedFaceFlipsIt)
{
    const area_case cases[] = {
        {"plane_rectangle", plane_rectangle, -4.0},
        {"cylinder_patch", cylinder_patch, 6.0},
        {"cylinder_band", cylinder_band, 2 * 3 * TWO_PI},
    };
    for (const area_case& c : cases) {
        for (int reversed = 0; reversed < 2; reversed++) {
            SCOPED_TRACE(std::string(c.name) + (reversed ? " reversed" : ""));
            FaceModel m;
            const int face_id = c.build(m, reversed == 1);
            double area = 0;
            ASSERT_EQ(calc_face_uv_area(m.entries(), face_id, &area), 0);
            EXPECT_NEAR(area, reversed ? -c.area : c.area, 1e-6);
            // The temporary curvelist is gone again.
            const face* f = m.face_record(face_id);
            for (int l = 0, i = 0; l < f->ndom; l++)
                for (int j = 0; j < f->nedges[l]; j++, i++) EXPECT_EQ(f->curvelist[i], nullptr);
        }
    }
}

TEST_F(FaceUvAreaTest, CurvesOfTheFaceKeepTheirPlaces)
{
    FaceModel m;
    const int face_id = cylinder_patch(m, false);
    ASSERT_EQ(make_face_curvelist(m.entries(), face_id), 0);
    const face* f = m.face_record(face_id);
    double origins[8];
    for (int i = 0; i < 4; i++) {
        origins[2 * i] = f->curvelist[i]->origin[0];
        origins[2 * i + 1] = f->curvelist[i]->origin[1];
    }
    double area = 0;
    ASSERT_EQ(calc_face_uv_area(m.entries(), face_id, &area), 0);
    EXPECT_NEAR(area, 6.0, 1e-6);
    for (int i = 0; i < 4; i++) {
        ASSERT_NE(f->curvelist[i], nullptr);
        EXPECT_EQ(f->curvelist[i]->origin[0], origins[2 * i]);
        EXPECT_EQ(f->curvelist[i]->origin[1], origins[2 * i + 1]);
    }
}

TEST_F(FaceUvAreaTest, FaceWithoutEdgesIsTheWholeSurfaceWhenClosed)
{
    const double o[3] = {0, 0, 0};
    struct {
        const char* name;
        int type;
        void* (*make)(const double*);
        int result;
        double area;
    } cases[] = {
        {"torus", GCO_TORUS, [](const double* p) -> void* { return create_torus(3302, 3.0, 1.0, p); }, 0, -2 * TWO_PI * TWO_PI},
        {"sphere", GCO_SPHERE, [](const double* p) -> void* { return create_sphere(3202, 1.0, p); }, 0, -2 * PI * TWO_PI},
        {"plane", GCO_PLANE, [](const double*) -> void* { return create_plane(-1); }, -1, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaceModel m;
        m.add_surface(c.type, c.make(o));
        const int face_id = m.add_face({});
        double area = 1;
        EXPECT_EQ(calc_face_uv_area(m.entries(), face_id, &area), c.result);
        EXPECT_NEAR(area, c.area, 1e-9);
    }
}

// Torus R 3 r 1: closed both ways with period 2 pi. Outer loop u in 0.1 P .. 0.9 P; an inner
// loop at 1.3 P .. 1.5 P moves by -P; one at 1.95 P .. 2.05 P would land across the outer
// loop's edge and stays.
TEST_F(FaceUvAreaTest, InnerLoopsMoveIntoTheOuterWindow)
{
    const double P = TWO_PI, o[3] = {0, 0, 0};
    struct {
        double u0, u1, moved;
    } cases[] = {{1.3, 1.5, -1.0}, {1.95, 2.05, 0.0}};
    for (const auto& c : cases) {
        FaceModel m;
        m.add_surface(GCO_TORUS, create_torus(3302, 3.0, 1.0, o));
        face* f = make_uv_face(m.surface, {uv_polygon({0.1 * P, 1, 0.9 * P, 1, 0.9 * P, 2, 0.1 * P, 2}, 1),
                                           uv_polygon({c.u0 * P, 1.2, c.u0 * P, 1.8, c.u1 * P, 1.8, c.u1 * P, 1.2}, 1)});
        const int face_id = m.block.add(GCO_FACE, f);
        EXPECT_EQ(order_face_domains(m.entries(), face_id), 0);
        EXPECT_NEAR(uv_start(f->curvelist[4], 0), (c.u0 + c.moved) * P, 1e-9);
        EXPECT_NEAR(uv_start(f->curvelist[0], 0), 0.1 * P, 1e-12);
    }
}


// A face record of uv squares only: each loop a square of side `size` at (u0, v0), anticlockwise
// (+1) or clockwise (-1), its uses numbered 100 l + i for loop l from 1.
struct UvLoopFace {
    face* f = nullptr;
    explicit UvLoopFace(const std::vector<std::array<double, 4>>& squares)
    {
        f = create_face(FACE_ARRAYS, -1, 1, (int)squares.size(), 4 * (int)squares.size(), 1);
        if (!f->curvelist) f->curvelist = static_cast<pcurve**>(std::calloc(4 * squares.size(), sizeof(pcurve*)));
        int k = 0;
        for (size_t l = 0; l < squares.size(); ++l) {
            const auto& q = squares[l];
            const double c[4][2] = {{q[0], q[1]}, {q[0] + q[2], q[1]}, {q[0] + q[2], q[1] + q[2]}, {q[0], q[1] + q[2]}};
            f->nedges[l] = 4;
            for (int i = 0; i < 4; ++i, ++k) {
                const int from = q[3] > 0 ? i : (4 - i) % 4, to = q[3] > 0 ? (i + 1) % 4 : (3 - i + 4) % 4;
                create_uv_line_pcurve(c[from][0], c[from][1], c[to][0], c[to][1], &f->curvelist[k]);
                f->edgeptr[k] = 100 * (int)(l + 1) + i;
                f->direction[k] = 1;
            }
        }
    }
    ~UvLoopFace() { free_face(&f); }
};

// The loop that crosses the seam of a closed surface goes first; without one, the loop with the
// most negative area (the outer loop run anticlockwise) does; uses, senses and curves move with
// their loop.
TEST_F(FaceUvAreaTest, LoopOrderPutsTheSeamLoopOrTheOuterLoopFirst)
{
    const double box[4] = {0, 0, 10, 10};
    {
        UvLoopFace hole_first({{4, 4, 1, -1}, {0, 0, 9, 1}});
        const pcurve* outer_curve = hole_first.f->curvelist[4];
        ASSERT_EQ(compute_face_loop_uv_area(hole_first.f, 0, 0, box), 0);
        EXPECT_EQ(hole_first.f->edgeptr[0], 200);
        EXPECT_EQ(hole_first.f->edgeptr[4], 100);
        EXPECT_EQ(hole_first.f->curvelist[0], outer_curve);
    }
    {
        // The second square's last side ends at u = 9.5 while its first side starts at u = 4: on
        // a surface closed in u that is a jump across the seam.
        UvLoopFace seam({{0, 0, 9, 1}, {4, 4, 1, 1}});
        free_pcurve(&seam.f->curvelist[7]);
        create_uv_line_pcurve(4, 5, 9.5, 4, &seam.f->curvelist[7]);
        ASSERT_EQ(compute_face_loop_uv_area(seam.f, 1, 0, box), 0);
        EXPECT_EQ(seam.f->edgeptr[0], 200);
        // Without closure the same face has its outer loop put first again.
        ASSERT_EQ(compute_face_loop_uv_area(seam.f, 0, 0, box), 0);
        EXPECT_EQ(seam.f->edgeptr[0], 100);
    }
}

}   // namespace
