/*
 * Checks the conversions of NURBS surfaces to cylinder and plane records against shapes known in
 * closed form. Each test builds a net of poles, turns it into a psurface, converts that, and
 * measures the record by evaluating points or by putting the poles into the plane equation. Poles
 * are stored row by row as x, y, z, w, so the pole at row r and column c starts at 4 * (r * ncols
 * + c). A refused conversion must return -1 and leave the output pointer null.
 */
#include "geom/nurbs/conversions/psurface_simple_forms.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/nurbs/nurbs_test_support.h"
#include "geom/nurbs/base/psurface_plane_fit.h"
#include "geom/nurbs/surface_fixtures.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace surface_fixtures;

namespace {

// Conversion tolerance. The refused shapes deviate by a small multiple of it, such as 0.02 or
// 0.03, while accepted results are held to 1e-9 or tighter.
const double TOL = 0.01;

double dot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A profile (poles x, y, z, w in the plane of ref and y) extruded along the axis over
// `length`: rows along v when along_v, else the net transposed.
net extrusion(const std::vector<double>& profile, int degree, const std::vector<double>& knots, double length,
              bool along_v, bool rational)
{
    double ref[3], y[3], axis[3];
    tilted_frame(ref, y, axis);
    const int np = (int)profile.size() / 4;
    std::vector<double> pts;   // [row][col] with rows = 2 sections
    net n;
    n.rational = rational;
    auto at = [&](int i, int section, double* out) {
        const double* p = &profile[(size_t)4 * i];
        // Only the first two profile coordinates are used; the third is ignored. Adding 3.0 to
        // each coordinate moves the axis off the origin to pass through (3, 3, 3), which
        // expect_cylinder_points subtracts again.
        for (int k = 0; k < 3; k++)
            out[k] = p[0] * ref[k] + p[1] * y[k] + section * length * axis[k] + 3.0;
        out[3] = p[3];
    };
    // Here each section is one row, so pole i of the second section has index np + i. In the other
    // branch each section is a column and that pole has index 2 * i + 1.
    if (along_v) {
        n.du = degree;
        n.dv = 1;
        n.ncols = np;
        n.nrows = 2;
        n.uknots = knots;
        n.vknots = {0, 1};
        for (int r = 0; r < 2; r++)
            for (int i = 0; i < np; i++) {
                double p[4];
                at(i, r, p);
                n.poles.insert(n.poles.end(), p, p + 4);
            }
    } else {
        n.du = 1;
        n.dv = degree;
        n.ncols = 2;
        n.nrows = np;
        n.uknots = {0, 1};
        n.vknots = knots;
        for (int i = 0; i < np; i++)
            for (int c = 0; c < 2; c++) {
                double p[4];
                at(i, c, p);
                n.poles.insert(n.poles.end(), p, p + 4);
            }
    }
    return n;
}

// Two quadratic quarter arcs sharing the pole (0, r). The corner poles carry weight cos 45° =
// sqrt(0.5), which makes the arcs exact circles, so the knot between the arcs must be doubled: 0 0
// 0.5 0.5 1 1. That is poles + degree - 1 = 5 + 2 - 1 = 6 stored knots.
std::vector<double> half_circle(double r)
{
    const double w = std::sqrt(0.5);
    return {r, 0, 0, 1, r, r, 0, w, 0, r, 0, 1, -r, r, 0, w, -r, 0, 0, 1};
}

// Every point of the tcylinder over its box lies at distance r from the axis through
// (3, 3, 3), between 0 and length along it.
void expect_cylinder_points(const tcylinder* t, double r, double length)
{
    double ref[3], y[3], axis[3];
    tilted_frame(ref, y, axis);
    // Filled as low u, low v, high u, high v.
    double box[4];
    get_tcylinder_param_range(t, box);
    EXPECT_NEAR(box[1], 0.0, 0.0);
    EXPECT_NEAR(box[3], length, 1e-12);
    for (int i = 0; i <= 8; i++)
        for (int j = 0; j <= 4; j++) {
            double uv[2] = {box[0] + (box[2] - box[0]) * i / 8, box[1] + (box[3] - box[1]) * j / 4}, p[3];
            ASSERT_EQ(eval_tcylinder_points(t, 1, uv, p), 0);
            for (int k = 0; k < 3; k++)
                p[k] -= 3.0;
            // Height along the axis, which needs a unit axis. Pythagoras then gives the distance
            // from the axis as the root of |p|² - along².
            const double along = dot(p, axis);
            // The v parameter must run as true length: with length 7 and j = 2 the point has to
            // lie at height 3.5.
            EXPECT_NEAR(along, length * j / 4, 1e-9);
            EXPECT_NEAR(std::sqrt(dot(p, p) - along * along), r, 1e-9);
        }
}

TEST(ConvertPsurfaceToTcylinder, ExtrudedArcInEitherDirection)
{
    for (bool along_v : {true, false}) {
        net n = extrusion(half_circle(2.0), 2, {0, 0, 0.5, 0.5, 1, 1}, 7.0, along_v, true);
        psurface* s = make_psurface(n);
        tcylinder* t = nullptr;
        ASSERT_EQ(convert_psurface_to_tcylinder(s, &t, TOL), 0) << along_v;
        EXPECT_EQ(t->generator->curve_type, 2) << along_v;   // an arc conic
        expect_cylinder_points(t, 2.0, 7.0);
        free_tcylinder(&t);
        free_psurface(&s);
    }
}

TEST(ConvertPsurfaceToTcylinder, FreeFormProfileKeepsItsParameter)
{
    // Five poles of a cubic with one interior knot at 0.5, a shape that no single arc or line
    // describes, so the generator is expected as type 6.
    const std::vector<double> profile = {0, 0, 0, 1, 1, 2, 0, 1, 3, -1, 0, 1, 4, 1, 0, 1, 6, 0, 0, 1};
    net n = extrusion(profile, 3, {0, 0, 0, 0.5, 1, 1, 1}, 4.0, true, false);
    psurface* s = make_psurface(n);
    tcylinder* t = nullptr;
    ASSERT_EQ(convert_psurface_to_tcylinder(s, &t, TOL), 0);
    EXPECT_EQ(t->generator->curve_type, 6);
    for (int i = 0; i <= 6; i++)
        for (int j = 0; j <= 2; j++) {
            // The u parameter is the same on both surfaces, but v is rescaled from 0..1 to
            // 0..length: for j = 1 the cylinder is evaluated at 2.0 and the psurface at 0.5.
            double a_uv[2] = {i / 6.0, 4.0 * j / 2}, b_uv[2] = {i / 6.0, j / 2.0}, a[3], b[3];
            ASSERT_EQ(eval_tcylinder_points(t, 1, a_uv, a), 0);
            ASSERT_EQ(eval_psurface_points(s, 1, b_uv, b), 0);
            EXPECT_TRUE(near_point(a, b, 10.0)) << i << " " << j;
        }
    free_tcylinder(&t);
    free_psurface(&s);
}

TEST(ConvertPsurfaceToTcylinder, NearMissesAndCollapsedColumnRefused)
{
    // With five poles per row, indices 5 to 9 form the second section. Pole 7 moves by 0.02, twice
    // TOL, and pole 6 by 0.5. The last case puts pole 5 onto pole 0, so the first ruling has no
    // length while the others keep 7.
    struct bad_case {
        const char* name;
        std::function<void(net&)> spoil;
    } cases[] = {
        {"one pole of the second section moved sideways", [](net& n) { n.poles[4 * 7 + 0] += 0.02; }},
        {"one pole of the second section moved along", [](net& n) { n.poles[4 * 6 + 2] += 0.5; }},
        {"first column collapsed", [](net& n) {
             for (int k = 0; k < 3; k++)
                 n.poles[4 * 5 + k] = n.poles[k];
         }},
    };
    for (const bad_case& bc : cases) {
        net n = extrusion(half_circle(2.0), 2, {0, 0, 0.5, 0.5, 1, 1}, 7.0, true, true);
        bc.spoil(n);
        psurface* s = make_psurface(n);
        // Copy of all ten poles, four doubles each, read as one contiguous block. It is compared
        // after the call because a refused conversion must not alter its input.
        const std::vector<double> before(&s->rows[0][0][0], &s->rows[0][0][0] + 4 * 10);
        tcylinder* t = nullptr;
        EXPECT_EQ(convert_psurface_to_tcylinder(s, &t, TOL), -1) << bc.name;
        EXPECT_EQ(t, nullptr);
        EXPECT_EQ(std::vector<double>(&s->rows[0][0][0], &s->rows[0][0][0] + 4 * 10), before);
        free_psurface(&s);
    }
}

// Every control point of the net lies on the plane (a x + b y + c z + d = 0 within tol).
void expect_on_plane(const plane* p, const net& n, double tol)
{
    for (size_t i = 0; i < n.poles.size(); i += 4) {
        const double* q = &n.poles[i];
        EXPECT_NEAR(p->a * q[0] + p->b * q[1] + p->c * q[2] + p->d, 0.0, tol);
    }
    // A unit normal makes the sum above a true distance; without this check, tiny coefficients
    // would pass for any pole.
    EXPECT_NEAR(p->a * p->a + p->b * p->b + p->c * p->c, 1.0, 1e-12);
}

net bilinear(const double corners[4][3])
{
    net n;
    n.du = n.dv = 1;
    n.ncols = n.nrows = 2;
    n.uknots = {0, 1};
    n.vknots = {0, 1};
    for (int i = 0; i < 4; i++)
        n.poles.insert(n.poles.end(), {corners[i][0], corners[i][1], corners[i][2], 1.0});
    return n;
}

TEST(ConvertBilinearPsurfaceToPlane, CoplanarCornersTrianglesAndNearMisses)
{
    // The quad lies on z = 1 + y / 3. Raising its last corner by 0.05 puts it about 0.047 from the
    // plane of the other three, well over TOL. A triangle still has three distinct corners to fix
    // a plane, but two collapsed edges leave only a segment, which lies in infinitely many planes.
    struct plane_case {
        const char* name;
        double corners[4][3];   // P00, P01, P10, P11
        int result;
    } cases[] = {
        {"skew-free quad", {{0, 0, 1}, {4, 0, 1}, {0, 3, 2}, {4, 3, 2}}, 0},
        {"triangle: first edge of length zero", {{0, 0, 1}, {0, 0, 1}, {0, 3, 2}, {4, 3, 2}}, 0},
        {"triangle: last edge of length zero", {{0, 0, 1}, {4, 0, 1}, {0, 3, 2}, {4, 0, 1}}, 0},
        {"corner pulled off the plane", {{0, 0, 1}, {4, 0, 1}, {0, 3, 2}, {4, 3, 2.05}}, -1},
        {"two collapsed edges", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, -1},
    };
    for (const plane_case& pc : cases) {
        net n = bilinear(pc.corners);
        psurface* s = make_psurface(n);
        plane* p = nullptr;
        EXPECT_EQ(convert_bilinear_psurface_to_plane(s, &p, TOL), pc.result) << pc.name;
        if (pc.result == 0) {
            ASSERT_NE(p, nullptr);
            expect_on_plane(p, n, 1e-9);
            free_flat_record(&p);
        } else {
            EXPECT_EQ(p, nullptr);
        }
        free_psurface(&s);
    }
}

TEST(ConvertFlatPsurfaceToPlane, FlatNetAndOnePoleOff)
{
    net n;
    n.du = n.dv = 3;
    n.ncols = n.nrows = 4;
    n.uknots = clamped(3, {});
    n.vknots = clamped(3, {});
    // All poles have z = 5, but the squared terms bend the rows and columns within the plane, so
    // the net is flat without being bilinear.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            n.poles.insert(n.poles.end(), {1.0 * c + 0.2 * r * r, 2.0 * r - 0.1 * c * c, 5.0, 1.0});
    psurface* s = make_psurface(n);
    plane* p = nullptr;
    ASSERT_EQ(convert_bilinear_psurface_to_plane(s, &p, TOL), 0);   // passed on to the flat test
    // The sign of the normal is left open, so only its size is compared.
    EXPECT_NEAR(std::fabs(p->c), 1.0, 1e-12);
    expect_on_plane(p, n, 1e-9);
    free_flat_record(&p);
    p = nullptr;
    ASSERT_EQ(convert_psurface_to_plane(s, &p, TOL), 0);
    EXPECT_NEAR(p->org[2], 5.0, 1e-12);
    free_flat_record(&p);
    free_psurface(&s);

    // Pole 5 is at row 1, column 1, inside the net. The corners and borders stay flat, so only a
    // test of the inner poles can notice the 0.03 rise.
    n.poles[4 * 5 + 2] += 3 * TOL;
    s = make_psurface(n);
    p = nullptr;
    EXPECT_EQ(convert_flat_psurface_to_plane(s, &p, TOL), -1);
    EXPECT_EQ(convert_psurface_to_plane(s, &p, TOL), -1);
    EXPECT_EQ(p, nullptr);
    free_psurface(&s);
}

TEST(ConvertFlatPsurfaceToPlane, PlanesOfEveryOrientationKeepTheirPoints)
{
    // A 4 x 4 net in the plane through (1, -2, 3) spanned by two axes of a frame whose normal
    // runs along each listed direction, some with no x component or with components summing
    // to zero: the plane holds every pole (a x + b y + c z + d = 0), its normal is the frame's
    // up to sign and its u axis lies along the net's first row.
    const double normals[][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {1, -1, 0},
                                 {1, 1, -2}, {0, 3, 4}, {2, -1, 5}};
    const double at[3] = {1, -2, 3};
    for (const auto& dir : normals) {
        double nrm[3] = {dir[0], dir[1], dir[2]};
        const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
        for (double& x : nrm) x /= len;
        // Two unit axes at right angles to the normal.
        double a[3] = {1, 0, 0};
        // Start from the x axis unless the normal nearly follows it. For the normal (1, 0, 0),
        // removing the normal part from x would leave a zero vector and the division by al would
        // fail; y is used instead.
        if (std::fabs(nrm[0]) > 0.9) a[0] = 0, a[1] = 1;
        const double an = a[0] * nrm[0] + a[1] * nrm[1] + a[2] * nrm[2];
        for (int k = 0; k < 3; k++) a[k] -= an * nrm[k];
        const double al = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        for (double& x : a) x /= al;
        // The cross product of the normal and a, already of unit length because the two are
        // perpendicular unit vectors.
        const double b[3] = {nrm[1] * a[2] - nrm[2] * a[1], nrm[2] * a[0] - nrm[0] * a[2], nrm[0] * a[1] - nrm[1] * a[0]};
        net n;
        n.du = n.dv = 3;
        n.ncols = n.nrows = 4;
        n.uknots = clamped(3, {});
        n.vknots = clamped(3, {});
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) {
                // In-plane coordinates of the pole along a and b. They never involve the normal,
                // so each pole stays in the plane up to rounding.
                const double s = 1.5 * c + 0.1 * r * r, t = 2.0 * r - 0.2 * c;
                for (int k = 0; k < 3; k++) n.poles.push_back(at[k] + s * a[k] + t * b[k]);
                n.poles.push_back(1.0);
            }
        psurface* surf = make_psurface(n);
        plane* p = nullptr;
        ASSERT_EQ(convert_psurface_to_plane(surf, &p, TOL), 0) << dir[0] << " " << dir[1] << " " << dir[2];
        expect_on_plane(p, n, 1e-9);
        // Both normals have unit length, so an absolute dot product of 1 means they are parallel,
        // whichever way the plane's normal points.
        EXPECT_NEAR(std::fabs(p->a * nrm[0] + p->b * nrm[1] + p->c * nrm[2]), 1.0, 1e-12);
        // The record's origin must satisfy its own plane equation, so org and d have to agree.
        EXPECT_NEAR(p->a * p->org[0] + p->b * p->org[1] + p->c * p->org[2] + p->d, 0.0, 1e-9);
        free_flat_record(&p);
        free_psurface(&surf);
    }
}

} // namespace
