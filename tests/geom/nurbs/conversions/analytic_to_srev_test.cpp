/*
 * Converts cylinders, cones, spheres and tori to surfaces of revolution, whole or limited to a
 * parameter box, and checks the result point by point against the analytic evaluators. Each shape
 * stands in one tilted frame at P, so an error in axis or reference direction shows up in the
 * coordinates. Since the generator's parameter need not equal the analytic one, every comparison
 * brings a map from (t, v) to the analytic (u, v). The last test goes on to a rational psurface
 * and checks it against implicit equations in local coordinates, independently of the analytic
 * evaluators. Boxes are ordered u start, v start, u end, v end.
 */
#include "geom/nurbs/conversions/analytic_to_srev.h"

#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/swept_to_psurface.h"
#include "geom/nurbs/nurbs_test_support.h"
#include "model/curve_records.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// A base point away from the origin, so that a conversion which drops the translation cannot pass.
const double P[3] = {1.5, -2.0, 0.75};

// Serves all four analytic records, which share the field names ref_axis, axis and point. The
// frame's y direction is not stored in the record and is dropped here.
template <class T> void set_frame(T& s)
{
    double y[3];
    tilted_frame(s.ref_axis, y, s.axis);
    for (int k = 0; k < 3; k++)
        s.point[k] = P[k];
}

// Every grid point (t, v) of the srevolution (t the generator's native parameter from t0 to
// t1, v over its sweep) equals the analytic surface at map(t, v).
void expect_same_surface(srevolution* srev, double t0, double t1,
                         const std::function<void(double, double, double*)>& analytic,
                         const std::function<void(double, double, double*)>& map)
{
    // Five steps give 6 x 6 points including both ends of each range, so the seam, the poles of a
    // sphere and the apex of a cone are sampled too.
    const int n = 5;
    for (int i = 0; i <= n; i++)
        for (int j = 0; j <= n; j++) {
            double t = t0 + (t1 - t0) * i / n;
            double v = srev->start_angle + (srev->end_angle - srev->start_angle) * j / n;
            double uv[2] = {t, v}, got[3], want[3], mapped[2];
            // A fatal assertion leaves only the function it stands in, and it compiles only in a
            // function returning void, so this helper has to stay void.
            ASSERT_EQ(eval_srevolution_points(srev, 1, uv, got), 0);
            map(t, v, mapped);
            analytic(mapped[0], mapped[1], want);
            EXPECT_TRUE(near_point(got, want, 10.0))
                << "t " << t << " v " << v << ": " << got[0] << " " << got[1] << " " << got[2]
                << " vs " << want[0] << " " << want[1] << " " << want[2];
        }
}

const string* axis_of(const srevolution* s)
{
    return s->axis;
}

// Here string is the model's polyline record with sections of points, not std::string. The cast is
// unchecked: use it on results from a cylinder or cone, whose generator is a straight line.
const string* line_generator(const srevolution* s)
{
    return (const string*)s->generator->curve;
}

// Counterpart of line_generator for spheres and tori, whose generator is a circular arc. Its start
// and end angles are in the analytic u parameter, up to a full turn.
const conic* arc_generator(const srevolution* s)
{
    return (const conic*)s->generator->curve;
}

double distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1])
                     + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(AnalyticToSrev, CylinderIsFiveRadiiLongFromTheReferenceDirection)
{
    cylinder c{};
    c.type = 31;
    c.radius = 2.0;
    set_frame(c);
    srevolution* s = nullptr;
    ASSERT_EQ(convert_cylinder_to_srev(&c, &s), 0);
    const string* g = line_generator(s);
    ASSERT_EQ(g->sections[0].npoints, 2);
    EXPECT_NEAR(distance(g->sections[0].points[0], g->sections[0].points[1]), 10.0, 1e-12);
    // A tolerance of zero asks for exact equality: the sweep has to begin precisely at the
    // reference direction.
    EXPECT_NEAR(s->start_angle, 0.0, 0.0);
    EXPECT_NEAR(s->end_angle, TWO_PI, 1e-15);
    // The line generator runs over 0 to 1 while the cylinder's u is a length, so t = 0.5
    // corresponds to u = 5. The sweep angle is the same in both.
    expect_same_surface(
        s, 0.0, 1.0, [&](double u, double v, double* out) {
            double uv[2] = {u, v};
            eval_cylinder_points(&c, 1, uv, out);
        },
        [](double t, double v, double* m) { m[0] = 10.0 * t, m[1] = v; });
    free_srevolution(&s);
}

struct cone_case {
    double angle, radius;
    double length;      // generator length along the side
    bool from_apex;     // built backwards from the apex with a reversed axis
};

TEST(AnalyticToSrev, ConeGeneratorLengthAndApex)
{
    // The radius at distance u along the side is radius + u * sin(angle), which reaches zero at u
    // = -radius / sin(angle). For angle -0.5 that is 2.0858, short of 5, so the generator ends
    // there; for -0.1 it is 10.0167 and the length stays 5.
    const cone_case cases[] = {
        {0.3, 1.0, 5.0, false},
        {-0.5, 1.0, 2.085829642933488, false},   // ends at the apex 1 / sin .5
        {-0.1, 1.0, 5.0, false},                 // apex at 10.0167, cut at 5
        {-0.3, 5e-5, 5.0, true},                 // radius set to 0, opened from the apex
    };
    for (const cone_case& cc : cases) {
        cone c{};
        c.type = 32;
        c.radius = cc.radius;
        c.cone_angle = cc.angle;
        set_frame(c);
        srevolution* s = nullptr;
        ASSERT_EQ(convert_cone_to_srev(&c, &s), 0);
        const string* g = line_generator(s);
        EXPECT_NEAR(distance(g->sections[0].points[0], g->sections[0].points[1]), cc.length, 1e-12)
            << cc.angle;
        // Turning the axis round reverses the sense of the sweep, and the generator runs towards
        // negative u. Both parameters therefore change sign in the map: t = 1 becomes u = -5.
        const double sign = cc.from_apex ? -1.0 : 1.0;
        if (cc.from_apex) {
            // The conversion writes to its input here: the tiny radius is replaced by zero in the
            // cone itself. The comparison below evaluates that changed cone, so it must come after
            // the conversion.
            EXPECT_EQ(c.radius, 0.0);
            EXPECT_TRUE(near_point(axis_of(s)->sections[0].points[1], P, 1.0));
        }
        expect_same_surface(
            s, 0.0, 1.0, [&](double u, double v, double* out) {
                double uv[2] = {u, v};
                eval_cone_points(&c, 1, uv, out);
            },
            [&](double t, double v, double* m) { m[0] = sign * cc.length * t, m[1] = sign * v; });
        free_srevolution(&s);
    }
}

TEST(AnalyticToSrev, ConeInBoxStopsAtTheApexOrRefuses)
{
    cone c{};
    c.type = 32;
    c.radius = 1.0;
    c.cone_angle = 0.3;
    set_frame(c);
    srevolution* s = nullptr;
    // The apex lies at u = -1 / sin(0.3) = -3.384. This box spans u from -10 to -5, wholly beyond
    // it, so nothing is left to convert and the output pointer stays null.
    const double beyond[4] = {-10.0, 0.0, -5.0, 1.0};
    EXPECT_EQ(cone_to_srev_in_box(&c, beyond, &s), -1);
    EXPECT_EQ(s, nullptr);

    const double box[4] = {-5.0, 0.1, 2.0, 1.2};
    const double apex = -1.0 / std::sin(0.3);
    ASSERT_EQ(cone_to_srev_in_box(&c, box, &s), 0);
    EXPECT_DOUBLE_EQ(s->start_angle, 0.1);
    EXPECT_DOUBLE_EQ(s->end_angle, 1.2);
    // The box asks for u from -5 to 2 but is cut at the apex, so t = 0 maps to -3.384 and t = 1 to
    // 2. The v range is taken over as given.
    expect_same_surface(
        s, 0.0, 1.0, [&](double u, double v, double* out) {
            double uv[2] = {u, v};
            eval_cone_points(&c, 1, uv, out);
        },
        [&](double t, double v, double* m) { m[0] = apex + t * (2.0 - apex), m[1] = v; });
    free_srevolution(&s);

    c.cone_angle = -0.3;   // apex ahead at 3.38: the box end is cut there
    const double ahead[4] = {-1.0, 0.0, 10.0, 1.0};
    ASSERT_EQ(cone_to_srev_in_box(&c, ahead, &s), 0);
    // The variable apex still belongs to angle 0.3, so its negation, 3.384, is the new apex. The u
    // range -1 to 10 shrinks to -1 to 3.384, a generator of length 4.384.
    expect_same_surface(
        s, 0.0, 1.0, [&](double u, double v, double* out) {
            double uv[2] = {u, v};
            eval_cone_points(&c, 1, uv, out);
        },
        [&](double t, double v, double* m) { m[0] = -1.0 + t * (-apex + 1.0), m[1] = v; });
    free_srevolution(&s);
    // Starts at u = 4, already past the apex at 3.384, so the whole box is refused.
    const double past[4] = {4.0, 0.0, 10.0, 1.0};
    EXPECT_EQ(cone_to_srev_in_box(&c, past, &s), -1);
}

TEST(AnalyticToSrev, CylinderInBoxCoversTheBox)
{
    cylinder c{};
    c.type = 31;
    c.radius = 0.5;
    set_frame(c);
    // The v range starts below zero, and the sweep must keep -0.4 as its start: the map passes v
    // through without adding a turn.
    const double box[4] = {-1.0, -0.4, 3.0, 2.5};
    srevolution* s = nullptr;
    ASSERT_EQ(cylinder_to_srev_in_box(&c, box, &s), 0);
    expect_same_surface(
        s, 0.0, 1.0, [&](double u, double v, double* out) {
            double uv[2] = {u, v};
            eval_cylinder_points(&c, 1, uv, out);
        },
        [&](double t, double v, double* m) { m[0] = -1.0 + 4.0 * t, m[1] = v; });
    free_srevolution(&s);
}

TEST(AnalyticToSrev, SphereWholeAndInBoxAndParallelAxesRefused)
{
    sphere sp{};
    sp.type = 33;
    sp.radius = 3.0;
    set_frame(sp);
    srevolution* s = nullptr;
    ASSERT_EQ(convert_sphere_to_srev(&sp, &s), 0);
    EXPECT_DOUBLE_EQ(arc_generator(s)->start_angle, -PI / 2);
    EXPECT_DOUBLE_EQ(arc_generator(s)->end_angle, PI / 2);
    auto analytic = [&](double u, double v, double* out) {
        double uv[2] = {u, v};
        eval_sphere_points(&sp, 1, uv, out);
    };
    // The arc's native parameter is the sphere's latitude itself, so no rescaling is needed as it
    // is for line generators.
    auto same = [](double t, double v, double* m) { m[0] = t, m[1] = v; };
    expect_same_surface(s, -PI / 2, PI / 2, analytic, same);
    free_srevolution(&s);

    const double box[4] = {-0.5, 1.0, 1.2, 2.0};
    ASSERT_EQ(sphere_to_srev_in_box(&sp, box, &s), 0);
    EXPECT_DOUBLE_EQ(s->start_angle, 1.0);
    EXPECT_DOUBLE_EQ(s->end_angle, 2.0);
    expect_same_surface(s, -0.5, 1.2, analytic, same);
    free_srevolution(&s);

    // With the reference direction along the axis there is no perpendicular direction from which
    // to measure the sweep, so both entry points refuse. The last check also shows that neither
    // leaves a record behind.
    sphere bad = sp;
    for (int k = 0; k < 3; k++)
        bad.ref_axis[k] = bad.axis[k];
    EXPECT_EQ(convert_sphere_to_srev(&bad, &s), -1);
    EXPECT_EQ(sphere_to_srev_in_box(&bad, box, &s), -1);
    EXPECT_EQ(s, nullptr);
}

struct torus_case {
    double major, minor;
    double start, end;   // generator arc range
};

TEST(AnalyticToSrev, TorusGeneratorRange)
{
    const double e = 2.0943951023931953;   // pi - acos .5
    // Distance from the axis is major + minor * cos(u), and only the part where it is not negative
    // is generated. For major 0.5 that means cos(u) >= -0.5, so |u| <= 2.0944; for -0.5 it means
    // cos(u) >= 0.5, so |u| <= 1.0472. When the radii nearly agree, the full circle starts at -pi,
    // where the tube comes closest to the axis.
    const torus_case cases[] = {
        {3.0, 1.0, 0.0, TWO_PI},
        {1.00005, 1.0, -PI, PI},
        {0.5, 1.0, -e, e},
        {-0.5, 1.0, -std::acos(0.5), std::acos(0.5)},
    };
    for (const torus_case& tc : cases) {
        torus t{};
        t.type = 34;
        t.major_radius = tc.major;
        t.minor_radius = tc.minor;
        set_frame(t);
        srevolution* s = nullptr;
        ASSERT_EQ(convert_torus_to_srev(&t, &s), 0);
        EXPECT_NEAR(arc_generator(s)->start_angle, tc.start, 1e-14) << tc.major;
        EXPECT_NEAR(arc_generator(s)->end_angle, tc.end, 1e-14) << tc.major;
        expect_same_surface(
            s, tc.start, tc.end,
            [&](double u, double v, double* out) {
                double uv[2] = {u, v};
                eval_torus_points(&t, 1, uv, out);
            },
            [](double a, double v, double* m) { m[0] = a, m[1] = v; });
        free_srevolution(&s);
    }
}

TEST(AnalyticToSrev, TorusInBoxMovesOrRefusesTheSeam)
{
    torus t{};
    t.type = 34;
    t.major_radius = 1.00005;
    t.minor_radius = 1.0;
    set_frame(t);
    srevolution* s = nullptr;
    // The arc range of this torus is -pi to pi, so 3.5 to 4.0 is moved back one turn to -2.783 to
    // -2.283. The map below adds the turn again before evaluating.
    const double shifted[4] = {3.5, 0.0, 4.0, 1.0};
    ASSERT_EQ(torus_to_srev_in_box(&t, shifted, &s), 0);
    EXPECT_NEAR(arc_generator(s)->start_angle, 3.5 - TWO_PI, 1e-14);
    EXPECT_NEAR(arc_generator(s)->end_angle, 4.0 - TWO_PI, 1e-14);
    expect_same_surface(
        s, 3.5 - TWO_PI, 4.0 - TWO_PI,
        [&](double u, double v, double* out) {
            double uv[2] = {u, v};
            eval_torus_points(&t, 1, uv, out);
        },
        [](double a, double v, double* m) { m[0] = a + TWO_PI, m[1] = v; });
    free_srevolution(&s);
    // This range contains pi = 3.1416, the seam. No shift by a whole turn brings both ends into
    // -pi to pi, so the box is refused.
    const double crossing[4] = {3.0, 0.0, 3.5, 1.0};
    EXPECT_EQ(torus_to_srev_in_box(&t, crossing, &s), -1);
    EXPECT_EQ(s, nullptr);

    t.major_radius = 0.5;   // only |u| <= pi - acos .5 exists
    // The upper end 2.5 exceeds the limit 2.0944, and such a box is refused, not trimmed as a
    // cone's is at its apex. The next box ends at 2.0 and fits.
    const double outside[4] = {-1.0, 0.0, 2.5, 1.0};
    EXPECT_EQ(torus_to_srev_in_box(&t, outside, &s), -1);
    const double inside[4] = {-1.0, 0.0, 2.0, 1.0};
    ASSERT_EQ(torus_to_srev_in_box(&t, inside, &s), 0);
    EXPECT_DOUBLE_EQ(arc_generator(s)->end_angle, 2.0);
    free_srevolution(&s);
}

} // namespace

namespace {

// Local coordinates of p in the tilted frame about P: (along ref, along y, along axis).
void local_of(const double* p, double* out)
{
    // Has to be the same frame that set_frame puts into the records; the dot products below are
    // coordinates only because its directions are perpendicular unit vectors.
    double ref[3], y[3], axis[3];
    tilted_frame(ref, y, axis);
    const double d[3] = {p[0] - P[0], p[1] - P[1], p[2] - P[2]};
    out[0] = d[0] * ref[0] + d[1] * ref[1] + d[2] * ref[2];
    out[1] = d[0] * y[0] + d[1] * y[1] + d[2] * y[2];
    out[2] = d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2];
}

// Every point of the rational psurface made from the srevolution satisfies the analytic
// surface's implicit equation (residual in model units).
void expect_psurface_on(srevolution* srev, const std::function<double(const double*)>& residual, double scale)
{
    psurface* s = nullptr;
    ASSERT_EQ(convert_srev_to_psurface(srev, &s), 0);
    EXPECT_GT(s->rational, 0);
    double box[4];
    get_psurface_param_range(s, box);
    for (int i = 0; i <= 12; i++)
        for (int j = 0; j <= 12; j++) {
            // Samples 13 x 13 points including the borders. Only their position on the surface is
            // tested, because a rational psurface need not run at the same speed as the angle it
            // replaces.
            double uv[2] = {box[0] + (box[2] - box[0]) * i / 12, box[1] + (box[3] - box[1]) * j / 12}, p[3], l[3];
            ASSERT_EQ(eval_psurface_points(s, 1, uv, p), 0);
            local_of(p, l);
            EXPECT_LE(std::fabs(residual(l)), 1e-12 * scale) << uv[0] << " " << uv[1];
        }
    free_psurface(&s);
}

TEST(AnalyticToSrev, ExactRationalPsurfacesThroughTheSurfaceOfRevolution)
{
    cylinder c{};
    c.type = 31;
    c.radius = 2.0;
    set_frame(c);
    srevolution* s = nullptr;
    ASSERT_EQ(convert_cylinder_to_srev(&c, &s), 0);
    // Distance from the local axis minus the radius, so the residual is a length and can be held
    // to the same kind of bound for each shape.
    expect_psurface_on(s, [](const double* l) { return std::hypot(l[0], l[1]) - 2.0; }, 10.0);
    free_srevolution(&s);

    cone k{};
    k.type = 32;
    k.radius = 1.0;
    k.cone_angle = 0.3;
    set_frame(k);
    ASSERT_EQ(convert_cone_to_srev(&k, &s), 0);
    // Radius 1 + h tan .3 at height h along the axis.
    expect_psurface_on(s, [](const double* l) { return std::hypot(l[0], l[1]) - (1.0 + l[2] * std::tan(0.3)); }, 10.0);
    free_srevolution(&s);

    sphere sp{};
    sp.type = 33;
    sp.radius = 3.0;
    set_frame(sp);
    ASSERT_EQ(convert_sphere_to_srev(&sp, &s), 0);
    expect_psurface_on(s, [](const double* l) { return std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]) - 3.0; },
                       10.0);
    free_srevolution(&s);

    torus t{};
    t.type = 34;
    t.major_radius = 3.0;
    t.minor_radius = 1.0;
    set_frame(t);
    ASSERT_EQ(convert_torus_to_srev(&t, &s), 0);
    // The inner hypot is the distance from the axis; less 3 it is the offset from the tube's
    // centre circle. The local point (4, 0, 0) gives hypot(4 - 3, 0) - 1 = 0.
    expect_psurface_on(s, [](const double* l) { return std::hypot(std::hypot(l[0], l[1]) - 3.0, l[2]) - 1.0; }, 10.0);
    free_srevolution(&s);
}

} // namespace
