#include "geom/eval/ranges/surface_trim.h"

#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>

namespace {

std::vector<double> wavy_net(int ncols, int nrows)
{
    std::vector<double> net;
    for (int r = 0; r < nrows; r++)
        for (int c = 0; c < ncols; c++)
            net.insert(net.end(), {(double)c, (double)r, std::sin(0.9 * c + 0.4 * r), 1.0 + 0.2 * ((r + 2 * c) % 3)});
    return net;
}

// The trimmed surface at (u - shift_u, v - shift_v) is the original at (u, v).
void expect_same_surface(const psurface* orig, const psurface* cut, double u0, double u1, double v0,
                         double v1, double shift_u, double shift_v, double scale_u = 1.0)
{
    for (int i = 0; i <= 6; i++)
        for (int j = 0; j <= 6; j++) {
            double u = u0 + (u1 - u0) * i / 6, v = v0 + (v1 - v0) * j / 6;
            const double a_uv[2] = {u, v}, b_uv[2] = {(u - shift_u) * scale_u, v - shift_v};
            double a[3], b[3];
            ASSERT_EQ(eval_psurface_points(orig, 1, a_uv, a), 0);
            ASSERT_EQ(eval_psurface_points(cut, 1, b_uv, b), 0);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(a[k], b[k], 1e-12) << u << " " << v;
        }
}

} // namespace

TEST(SurfaceTrim, BsplineCutsKeepThePointSet)
{
    const std::vector<double> net = wavy_net(7, 5);
    const std::vector<double> uk = {0, 0, 0, 1, 2, 3, 4, 4, 4}, vk = {0, 0, 1, 1.5, 3, 3};
    psurface* orig = make_psurface('n', 3, 2, 7, 5, net, uk, vk, 1);
    psurface* s = make_psurface('n', 3, 2, 7, 5, net, uk, vk, 1);
    s->uclosed = 1;
    psurface_degen_code(s) = 5;
    ASSERT_EQ(trim_psurface_u_range(s, 0.6, 3.2), 0);
    EXPECT_EQ(s->uclosed, 0);
    EXPECT_EQ(psurface_degen_code(s), 0);
    EXPECT_EQ(s->uknots[0], 0.0);
    EXPECT_NEAR(s->uknots[s->ncols + 1], 2.6, 1e-15);
    ASSERT_EQ(trim_psurface_v_range(s, 1.0, 2.2), 0);
    expect_same_surface(orig, s, 0.6, 3.2, 1.0, 2.2, 0.6, 1.0);

    // Inside one span of a cubic: 4 poles and knots 0 0 0 (b - a) x 3.
    psurface* one = make_psurface('n', 3, 2, 7, 5, net, uk, vk, 1);
    ASSERT_EQ(trim_psurface_u_range(one, 2.2, 2.7), 0);
    EXPECT_EQ(one->ncols, 4);
    EXPECT_EQ(one->uknots[2], 0.0);
    EXPECT_NEAR(one->uknots[3], 0.5, 1e-15);
    EXPECT_NEAR(one->uknots[5], 0.5, 1e-15);
    expect_same_surface(orig, one, 2.2, 2.7, 0.0, 3.0, 2.2, 0.0);

    // The whole knot range: nothing changes; a too narrow interval is refused.
    EXPECT_EQ(trim_psurface_v_range(one, 0.0, 3.0), 0);
    EXPECT_EQ(trim_psurface_v_range(one, 1.0, 1.0 + 1e-6), -1);
    free_psurface(&orig);
    free_psurface(&s);
    free_psurface(&one);
}

TEST(SurfaceTrim, CutNearAKnotSnapsAndMovesTheEnd)
{
    const std::vector<double> net = wavy_net(7, 3);
    const std::vector<double> uk = {0, 0, 0, 1, 2, 3, 4, 4, 4}, vk = {0, 0, 1, 1};
    psurface* orig = make_psurface('n', 3, 2, 7, 3, net, uk, vk, 0);
    psurface* s = make_psurface('n', 3, 2, 7, 3, net, uk, vk, 0);
    const double t = 2.0 + 2e-7;   // within 1e-7 x 4 of the knot 2
    ASSERT_EQ(trim_psurface_u(s, 0.0, t), 0);
    EXPECT_EQ(s->ncols, 5);
    EXPECT_EQ(s->uknots[s->ncols + 1], t);   // the requested value, not the knot
    // The end moved by the first-order term: still within 1e-12 of the original surface.
    for (double v : {0.0, 0.5, 1.0}) {
        const double a_uv[2] = {t, v};
        double a[3], b[3];
        eval_psurface_points(orig, 1, a_uv, a);
        eval_psurface_points(s, 1, a_uv, b);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(a[k], b[k], 1e-12);
    }
    free_psurface(&orig);
    free_psurface(&s);
}

TEST(SurfaceTrim, UniformForms)
{
    const std::vector<double> net = wavy_net(6, 3);
    psurface* orig = make_psurface('s', 3, 2, 6, 3, net, {}, {}, 0);
    // Cut at whole knots: stays form 's'.
    psurface* whole = make_psurface('s', 3, 2, 6, 3, net, {}, {}, 0);
    ASSERT_EQ(trim_psurface_u_range(whole, 1.0, 3.0), 0);
    EXPECT_EQ(whole->form, 's');
    expect_same_surface(orig, whole, 1.0, 3.0, 0.0, 1.0, 1.0, 0.0);
    // Cut inside the spans: the knots are no longer uniform, so the surface keeps its shape as
    // form 'n'.
    psurface* part = make_psurface('s', 3, 2, 6, 3, net, {}, {}, 0);
    ASSERT_EQ(trim_psurface_u_range(part, 0.3, 2.6), 0);
    EXPECT_EQ(part->form, 'n');
    expect_same_surface(orig, part, 0.3, 2.6, 0.0, 1.0, 0.3, 0.0);
    // A Bezier surface keeps its form and pole count; its range reads 0..1 again.
    psurface* bez = make_psurface('z', 3, 2, 4, 3, wavy_net(4, 3), {}, {}, 0);
    psurface* bez0 = make_psurface('z', 3, 2, 4, 3, wavy_net(4, 3), {}, {}, 0);
    ASSERT_EQ(trim_psurface_u_range(bez, 0.2, 0.7), 0);
    EXPECT_EQ(bez->form, 'z');
    EXPECT_EQ(bez->ncols, 4);
    expect_same_surface(bez0, bez, 0.2, 0.7, 0.0, 1.0, 0.2, 0.0, 1.0 / 0.5);
    free_psurface(&orig);
    free_psurface(&whole);
    free_psurface(&part);
    free_psurface(&bez);
    free_psurface(&bez0);
}

TEST(SurfaceTrim, SweptSurfacesAndDispatch)
{
    TestBlock block;
    const double zero[3] = {0, 0, 0};
    conic* circle = make_conic('a', zero, 0, 1, 0, 0, 2 * PI);
    string* dir = make_string({0, 0, 0, 0, 0, 10});
    int tcyl = block.add(GCO_TCYLINDER, create_tcylinder(TCYLINDER_CURVES, 0.0, 10.0, GCO_STRING, &dir, GCO_CONIC, &circle));
    const double before_uv[2] = {1.0, 3.0};
    double before[3], after[3];
    eval_gco_surface_points(block.entries(), tcyl, 1, before_uv, before);
    ASSERT_EQ(trim_gco_surface_v_range(block.entries(), tcyl, 2.0, 5.0), 0);
    const tcylinder* t = (const tcylinder*)block.entries()[tcyl].data;
    const string* d = (const string*)t->directrix->curve;
    EXPECT_VEC3_NEAR(d->sections[0].points[0], 0, 0, 2);
    EXPECT_VEC3_NEAR(d->sections[0].points[1], 0, 0, 5);
    eval_gco_surface_points(block.entries(), tcyl, 1, before_uv, after);
    EXPECT_VEC3_NEAR(after, before[0], before[1], before[2]);
    ASSERT_EQ(trim_gco_surface_u_range(block.entries(), tcyl, 0.5, 2.0), 0);
    EXPECT_EQ(((conic*)t->generator->curve)->end_angle, 2.0);

    string* c1 = make_string({0, 0, 0, 4, 0, 0});
    conic* arc = make_conic('a', zero, 0, 1, 0, 0, 2.0);
    generator* g1 = make_generator(GCO_STRING, c1);
    generator* g2 = make_generator(GCO_CONIC, arc);
    int rs = block.add(GCO_RSURFACE, create_rsurface(RSURFACE_CURVES, 0, 0, 0.0, 0.0, &dir, &g1, &g2));
    ASSERT_EQ(trim_gco_surface_u_range(block.entries(), rs, 0.25, 0.75), 0);
    const rsurface* r = (const rsurface*)block.entries()[rs].data;
    EXPECT_VEC3_NEAR(((string*)r->curves[0]->curve)->sections[0].points[0], 1, 0, 0);
    EXPECT_EQ(((conic*)r->curves[1]->curve)->start_angle, 0.5);
    EXPECT_EQ(((conic*)r->curves[1]->curve)->end_angle, 1.5);
    EXPECT_EQ(trim_gco_surface_v_range(block.entries(), rs, 0.0, 0.5), -1);

    int cy = block.add(GCO_CYLINDER, create_cylinder(CYLINDER_SHORT, 1.0, zero));
    EXPECT_EQ(trim_gco_surface_u_range(block.entries(), cy, 0.0, 1.0), 0);
    int face = block.add(GCO_FACE, nullptr);
    EXPECT_EQ(trim_gco_surface_u_range(block.entries(), face, 0.0, 1.0), -1);
    free_conic(&circle);
    free_conic(&arc);
    free_string(&dir);
    free_string(&c1);
    free_generator(&g1);
    free_generator(&g2);
}

TEST(CurveCutReverse, CutsAtParameters)
{
    TestBlock block;
    const double zero[3] = {0, 0, 0};
    int arc = block.add(GCO_CONIC, make_conic('a', zero, 0, 1, 0, 0.0, 4.0));
    const conic* c = (const conic*)block.entries()[arc].data;
    EXPECT_EQ(trim_gco_curve_at_parameter(block.entries(), arc, 2.0, 0), 0);   // exactly half: no cut
    EXPECT_EQ(trim_gco_curve_at_parameter(block.entries(), arc, 2.0, 1), 0);
    EXPECT_EQ(c->end_angle, 4.0);
    EXPECT_EQ(trim_gco_curve_at_parameter(block.entries(), arc, 3.0, 1), 0);
    EXPECT_EQ(c->end_angle, 3.0);
    EXPECT_EQ(c->start_angle, 0.0);
    EXPECT_EQ(trim_gco_curve_at_parameter(block.entries(), arc, 1e-7, 0), 0);
    EXPECT_EQ(c->start_angle, 0.0);

    // A string of four points cut to its middle keeps its interior points.
    int str = block.add(GCO_STRING, make_string({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    ASSERT_EQ(cut_gco_curve_to_range(block.entries(), str, 0.25, 5.0 / 6.0), 0);
    const string* s = (const string*)block.entries()[str].data;
    ASSERT_EQ(s->sections[0].npoints, 4);
    EXPECT_VEC3_NEAR(s->sections[0].points[0], 0.75, 0, 0);
    EXPECT_VEC3_NEAR(s->sections[0].points[1], 1, 0, 0);
    EXPECT_VEC3_NEAR(s->sections[0].points[2], 1, 1, 0);
    EXPECT_VEC3_NEAR(s->sections[0].points[3], 0.5, 1, 0);
}

// A two-point line set to a range reaching past its ends (the first by a rounding error, as a
// face's uv box gives it) stays a two-point line between the points at the range's ends: an old
// end point kept inside would leave a section of (almost) zero length.
TEST(CurveCutReverse, LineCutPastItsEndsStaysALine)
{
    struct range_case {
        double start, end;
    };
    const range_case cases[] = {{-1e-12, 2.5}, {-0.5, 1.5}, {0.25, 0.75}, {0.0, 1.0}, {0.5, 3.0}, {-2.0, 0.5}};
    for (const range_case& c : cases) {
        string* line = make_string({1, 0, 0, 1, 0, 4});
        ASSERT_EQ(cut_string_to_range(line, c.start, c.end), 0);
        ASSERT_EQ(line->sections[0].npoints, 2) << c.start << " " << c.end;
        EXPECT_VEC3_NEAR(line->sections[0].points[0], 1, 0, 4 * c.start);
        EXPECT_VEC3_NEAR(line->sections[0].points[1], 1, 0, 4 * c.end);
        free_string(&line);
    }

    // A cylinder of radius 1 about z as a surface of revolution of the line (1, 0, 0) - (1, 0, 1),
    // its u range widened below 0 by a rounding error: the u derivative is the line's direction
    // times the new range's length everywhere, also at u = 0, where the normal must be found.
    TestBlock block;
    string* axis = make_string({0, 0, 0, 0, 0, 1});
    string* generator_line = make_string({1, 0, 0, 1, 0, 1});
    generator* g = make_generator(GCO_STRING, generator_line);
    int sr = block.add(GCO_SREVOLUTION, create_srevolution(SREVOLUTION_CURVES, 0.0, 2 * PI, &axis, &g));
    ASSERT_EQ(trim_gco_surface_u_range(block.entries(), sr, -1e-12, 2.5), 0);
    for (double u : {0.0, 0.1, 0.5, 1.0}) {
        const double uv[2] = {u, 0.75 * PI};
        double out[9];
        ASSERT_EQ(eval_surface_point_derivs(block.entries(), sr, 1, uv, out), 0);
        EXPECT_VEC3_NEAR(out, std::cos(0.75 * PI), std::sin(0.75 * PI), 2.5 * u);
        EXPECT_VEC3_NEAR(out + 3, 0, 0, 2.5);
    }
    free_generator(&g);
    free_string(&axis);
    free_string(&generator_line);
}

TEST(CurveCutReverse, SurfaceReversals)
{
    // u knots 2..5 reversed run 0..3; twice restores the spacing.
    const std::vector<double> net = wavy_net(5, 3);
    psurface* orig = make_psurface('n', 2, 2, 5, 3, net, {2, 2, 3, 3.5, 5, 5}, {0, 0, 1, 1}, 1);
    psurface* s = make_psurface('n', 2, 2, 5, 3, net, {2, 2, 3, 3.5, 5, 5}, {0, 0, 1, 1}, 1);
    reverse_psurface_direction(s);
    EXPECT_EQ(std::vector<double>(s->uknots, s->uknots + 6), (std::vector<double>{0, 0, 1.5, 2, 3, 3}));
    for (double u : {2.0, 2.7, 4.1, 5.0}) {
        const double a_uv[2] = {u, 0.3}, b_uv[2] = {5.0 - u, 0.3};
        double a[3], b[3];
        eval_psurface_points(orig, 1, a_uv, a);
        eval_psurface_points(s, 1, b_uv, b);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(a[k], b[k], 1e-12);
    }
    reverse_psurface_direction(s);
    EXPECT_EQ(std::vector<double>(s->uknots, s->uknots + 6), (std::vector<double>{0, 0, 1, 1.5, 3, 3}));
    free_psurface(&s);
    free_psurface(&orig);

    const double org[3] = {1, 2, 3}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    plane* p = create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, -3.0, org, u, v);
    reverse_plane(p);
    EXPECT_EQ(p->c, -1.0);
    EXPECT_EQ(p->d, 3.0);
    EXPECT_VEC3_NEAR(p->uvec, 1, 0, 0);
    EXPECT_VEC3_NEAR(p->vvec, 0, -1, 0);
    EXPECT_VEC3_NEAR(p->org, 1, 2, 3);
    free_flat_record(&p);

    // A surface of revolution reversed: same point set, with the rotation sense reversed.
    TestBlock block;
    string* axis = make_string({0, 0, 0, 0, 0, 1});
    string* line = make_string({1, 0, 0, 2, 0, 1});
    generator* g = make_generator(GCO_STRING, line);
    int sr = block.add(GCO_SREVOLUTION, create_srevolution(SREVOLUTION_CURVES, 0.0, 2 * PI, &axis, &g));
    const double uv[2] = {0.3, 1.0};
    double a[3], b[3];
    eval_gco_surface_points(block.entries(), sr, 1, uv, a);
    reverse_srevolution((srevolution*)block.entries()[sr].data);
    const double ruv[2] = {0.7, -1.0};
    eval_gco_surface_points(block.entries(), sr, 1, ruv, b);
    EXPECT_VEC3_NEAR(b, a[0], a[1], a[2]);
    free_generator(&g);
    free_string(&axis);
    free_string(&line);
}

TEST(CurveCutReverse, DoubledEndRowsAndGenerators)
{
    // A bicubic net whose first two rows coincide loses row 1 and the first interior v knot.
    std::vector<double> net = wavy_net(4, 5);
    for (int c = 0; c < 4; c++)
        for (int k = 0; k < 4; k++)
            net[(1 * 4 + c) * 4 + k] = net[(0 * 4 + c) * 4 + k];
    psurface* s = make_psurface('n', 3, 3, 4, 5, net, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 0.5, 1, 1, 1}, 0);
    remove_duplicate_end_pole_rows(s, 1e-3);
    EXPECT_EQ(s->nrows, 4);
    EXPECT_EQ(std::vector<double>(s->vknots, s->vknots + 6), (std::vector<double>{0, 0, 0, 1, 1, 1}));
    EXPECT_VEC3_NEAR(s->rows[1][0], net[32], net[33], net[34]);
    free_psurface(&s);
    psurface* linear = make_psurface('n', 3, 1, 4, 3, wavy_net(4, 3), {0, 0, 0, 1, 1, 1}, {0, 1, 2}, 0);
    linear->rows[1][0][0] = linear->rows[0][0][0];
    remove_duplicate_end_pole_rows(linear, 1e9);
    EXPECT_EQ(linear->nrows, 3);
    free_psurface(&linear);

    // A Bezier pcurve held by a generator comes back as form 'n' on 0..1.
    const std::vector<double> poles = {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1};
    pcurve* bez = create_pcurve(PCURVE_BEZIER, 2, 3, poles.data());
    generator* g = make_generator(GCO_PCURVE, bez);
    pcurve* out = nullptr;
    ASSERT_EQ(convert_generator_to_pcurve(g, &out), 0);
    EXPECT_EQ(out->form, 'n');
    EXPECT_EQ(std::vector<double>(out->knots, out->knots + 4), (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(out->extents[1], 1.0);
    free_pcurve(&out);
    free_generator(&g);
    free_pcurve(&bez);
}
