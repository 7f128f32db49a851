#include "geom/nurbs/conversions/psurface_to_srev.h"

#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/nurbs/nurbs_test_support.h"
#include "geom/nurbs/surface_fixtures.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace surface_fixtures;

namespace {

const double TOL = 0.001;
const double CENTRE[3] = {2.0, -1.0, 4.0};

double dot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A surface of revolution as a rational net: the generator poles (radius, height, weight)
// turned through `quarters` quarter circles about the tilted axis through CENTRE. The
// generator runs in u and the circles in v; transposed, the other way round.
net revolved(const std::vector<std::array<double, 3>>& gen, int gdegree, const std::vector<double>& gknots,
             int quarters, bool transposed)
{
    double ref[3], y[3], axis[3];
    tilted_frame(ref, y, axis);
    const double w45 = std::sqrt(0.5);
    const double corner[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    const int nrows = 2 * quarters + 1, ncols = (int)gen.size();
    std::vector<double> vknots;
    for (int q = 0; q <= quarters; q++)
        vknots.insert(vknots.end(), {double(q), double(q)});
    net n;
    n.rational = true;
    auto pole = [&](int r, int c, std::vector<double>& out) {
        const double rad = gen[c][0], h = gen[c][1];
        for (int k = 0; k < 3; k++)
            out.push_back(CENTRE[k] + rad * (corner[r][0] * ref[k] + corner[r][1] * y[k]) + h * axis[k]);
        out.push_back((r % 2 ? w45 : 1.0) * gen[c][2]);
    };
    if (!transposed) {
        n.du = gdegree;
        n.dv = 2;
        n.ncols = ncols;
        n.nrows = nrows;
        n.uknots = gknots;
        n.vknots = vknots;
        for (int r = 0; r < nrows; r++)
            for (int c = 0; c < ncols; c++)
                pole(r, c, n.poles);
    } else {
        n.du = 2;
        n.dv = gdegree;
        n.ncols = nrows;
        n.nrows = ncols;
        n.uknots = vknots;
        n.vknots = gknots;
        for (int c = 0; c < ncols; c++)
            for (int r = 0; r < nrows; r++)
                pole(r, c, n.poles);
    }
    return n;
}

// Every point of the srevolution lies on the revolved generator: its distance from the true
// axis and its height along it follow the generator line from (r0, h0) to (r1, h1).
void expect_on_cone(const srevolution* s, double r0, double h0, double r1, double h1)
{
    double ref[3], y[3], axis[3];
    tilted_frame(ref, y, axis);
    double box[4];
    get_srevolution_param_range(s, box);
    for (int i = 0; i <= 6; i++)
        for (int j = 0; j <= 6; j++) {
            double uv[2] = {box[0] + (box[2] - box[0]) * i / 6, box[1] + (box[3] - box[1]) * j / 6}, p[3];
            ASSERT_EQ(eval_srevolution_points(s, 1, uv, p), 0);
            for (int k = 0; k < 3; k++)
                p[k] -= CENTRE[k];
            const double h = dot(p, axis), r = std::sqrt(std::max(0.0, dot(p, p) - h * h));
            const double t = (h - h0) / (h1 - h0);
            EXPECT_NEAR(r, r0 + t * (r1 - r0), 1e-9) << i << " " << j;
        }
}

struct srev_case {
    const char* name;
    std::vector<std::array<double, 3>> gen;
    int quarters;
    bool transposed;
    int generator_type;   // 3 string, 2 conic, 6 pcurve
    double sweep;
};

TEST(ConvertPsurfaceToSrev, RevolvedLinesAboutEitherDirection)
{
    const srev_case cases[] = {
        {"half turn of a frustum line", {{{1, 0, 1}}, {{3, 5, 1}}}, 2, false, 3, PI},
        {"quarter turn, net transposed", {{{1, 0, 1}}, {{3, 5, 1}}}, 1, true, 3, PI / 2},
        {"cone from its apex", {{{0, 0, 1}}, {{2, 4, 1}}}, 2, false, 3, PI},
    };
    for (const srev_case& sc : cases) {
        net n = revolved(sc.gen, 1, {0, 1}, sc.quarters, sc.transposed);
        psurface* s = make_psurface(n);
        srevolution* r = nullptr;
        ASSERT_EQ(convert_psurface_to_srev(s, &r, TOL), 0) << sc.name;
        EXPECT_EQ(r->start_angle, 0.0);
        EXPECT_NEAR(r->end_angle, sc.sweep, 1e-9) << sc.name;
        EXPECT_EQ(r->generator->curve_type, sc.generator_type) << sc.name;
        expect_on_cone(r, sc.gen[0][0], sc.gen[0][1], sc.gen[1][0], sc.gen[1][1]);
        free_srevolution(&r);
        free_psurface(&s);
    }
}

TEST(ConvertPsurfaceToSrev, FreeFormGeneratorComesBackNonRational)
{
    const std::vector<std::array<double, 3>> gen = {{{1, 0, 1}}, {{2, 1, 1}}, {{1.5, 3, 1}}, {{3, 4, 1}}};
    net n = revolved(gen, 3, {0, 0, 0, 1, 1, 1}, 2, false);
    psurface* s = make_psurface(n);
    srevolution* r = nullptr;
    ASSERT_EQ(convert_psurface_to_srev(s, &r, TOL), 0);
    ASSERT_EQ(r->generator->curve_type, 6);
    const pcurve* g = (const pcurve*)r->generator->curve;
    EXPECT_EQ(g->rational, 0);
    // The generator is the psurface's iso curve at v = 0 and the turn follows the net.
    for (int i = 0; i <= 4; i++) {
        double uv[2] = {i / 4.0, 0.0}, a[3], b[3];
        ASSERT_EQ(eval_srevolution_points(r, 1, uv, a), 0);
        ASSERT_EQ(eval_psurface_points(s, 1, uv, b), 0);
        EXPECT_TRUE(near_point(a, b, 10.0));
        double top[2] = {i / 4.0, PI}, end_uv[2] = {i / 4.0, 2.0};
        ASSERT_EQ(eval_srevolution_points(r, 1, top, a), 0);
        ASSERT_EQ(eval_psurface_points(s, 1, end_uv, b), 0);
        EXPECT_TRUE(near_point(a, b, 10.0, 1e-9));
    }
    free_srevolution(&r);
    free_psurface(&s);
}

TEST(ConvertPsurfaceToSrev, NearMissesAndFlatAnnulusRefused)
{
    struct refusal {
        const char* name;
        std::vector<std::array<double, 3>> gen;
        int pole;        // pole to move (-1: none)
        double shift;
    } cases[] = {
        {"flat annulus: generator perpendicular to the axis", {{{1, 0, 1}}, {{3, 0, 1}}}, -1, 0.0},
        {"one pole off the revolution", {{{1, 0, 1}}, {{3, 5, 1}}}, 7, 0.05},
    };
    for (const refusal& rc : cases) {
        net n = revolved(rc.gen, 1, {0, 1}, 2, false);
        if (rc.pole >= 0)
            n.poles[(size_t)4 * rc.pole] += rc.shift;
        psurface* s = make_psurface(n);
        const std::vector<double> before(&s->rows[0][0][0], &s->rows[0][0][0] + n.poles.size());
        srevolution* r = nullptr;
        EXPECT_EQ(convert_psurface_to_srev(s, &r, TOL), -1) << rc.name;
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(std::vector<double>(&s->rows[0][0][0], &s->rows[0][0][0] + n.poles.size()), before);
        free_psurface(&s);
    }
}

} // namespace

// A spheroid (equatorial radius A, polar semi-axis C) as one closed rational net: a half ellipse
// of two quarter arcs from pole to pole, turned a whole turn. No circle describes its
// generator, which comes back as a pcurve that must keep the joint between the arcs: every
// point of the surface lies on the spheroid and the volume it turns is the closed form.
TEST(ConvertPsurfaceToSrev, SpheroidKeepsItsHalfEllipse)
{
    const double A = 1.0, C = 1.6, w = std::sqrt(0.5);
    const std::vector<std::array<double, 3>> gen = {{{0, C, 1}}, {{A, C, w}}, {{A, 0, 1}}, {{A, -C, w}}, {{0, -C, 1}}};
    net n = revolved(gen, 2, {0, 0, 1, 1, 2, 2}, 4, false);
    psurface* s = make_psurface(n);
    srevolution* r = nullptr;
    ASSERT_EQ(convert_psurface_to_srev(s, &r, TOL), 0);
    EXPECT_EQ(r->generator->curve_type, 6);
    double ref[3], y[3], axis[3];
    tilted_frame(ref, y, axis);
    double box[4];
    get_srevolution_param_range(r, box);
    const int steps = 2000;
    double volume = 0, last_r = 0, last_h = 0, worst = 0;
    for (int i = 0; i <= steps; i++)
        for (int j = 0; j <= 4; j++) {
            double uv[2] = {box[0] + (box[2] - box[0]) * i / steps, box[1] + (box[3] - box[1]) * j / 4}, p[3];
            ASSERT_EQ(eval_srevolution_points(r, 1, uv, p), 0);
            for (int k = 0; k < 3; k++)
                p[k] -= CENTRE[k];
            const double h = dot(p, axis), rad = std::sqrt(std::max(0.0, dot(p, p) - h * h));
            worst = std::max(worst, std::fabs(rad * rad / (A * A) + h * h / (C * C) - 1.0));
            if (j > 0) continue;
            if (i > 0) volume += PI * 0.5 * (rad * rad + last_r * last_r) * std::fabs(h - last_h);
            last_r = rad;
            last_h = h;
        }
    EXPECT_LT(worst, 1e-9);
    EXPECT_NEAR(volume, 4.0 / 3.0 * PI * A * A * C, 1e-5 * volume);
    free_srevolution(&r);
    free_psurface(&s);
}
