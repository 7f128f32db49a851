/*
 * Checks the inversion of point lists on surfaces and the handling of their (u, v) lists. Points
 * are built from known parameters on a cylinder, sphere, plane or B-spline patch, passed to the
 * function under test, and the returned feet and parameters are compared with the known ones. A
 * result takes nine numbers, the foot and then two derivative vectors, and a parameter pair takes
 * two, so the data of point k start at 9k and 2k. The fixture supplies a block with the analytic
 * surfaces and one entity that makes the calls fail. Further tests classify a uv list as a box
 * side or constant line and snap it to one.
 */
#include "geom/eval/inversion/surface_point_lists.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"
#include "model/model_test_support.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// With the centre off the origin, a foot computed without adding the centre would miss the
// expected values.
const double CENTRE[3] = {1, -2, 3};
const double XAXIS[3] = {1, 0, 0}, ZAXIS[3] = {0, 0, 1};
const double R = 2.0;

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const double* a) { return std::sqrt(dot(a, a)); }

void normal_of(const double* r, double* n)
{
    // Cross product of the derivative vectors in r[3..5] and r[6..8]. It is not scaled to unit
    // length, so callers compare against norm(n) instead of 1.
    n[0] = r[4] * r[8] - r[5] * r[7];
    n[1] = r[5] * r[6] - r[3] * r[8];
    n[2] = r[3] * r[7] - r[4] * r[6];
}

// Points on a helix around the cylinder (axis z through CENTRE, radius R), angles a0 + k da,
// heights z0 + k dz, at radial distance R + off.
std::vector<double> helix(int n, double a0, double da, double z0, double dz, double off)
{
    std::vector<double> p;
    for (int k = 0; k < n; k++) {
        const double a = a0 + k * da;
        p.push_back(CENTRE[0] + (R + off) * std::cos(a));
        // The angle is used unreduced, so a helix may run past 2 pi or below 0; only cosine and
        // sine enter the points.
        p.push_back(CENTRE[1] + (R + off) * std::sin(a));
        p.push_back(CENTRE[2] + z0 + k * dz);
    }
    return p;
}

// The angle of a helix point, in [0, 2 pi).
double angle_of(double a)
{
    // fmod keeps the sign of its first argument, hence the added turn for negative angles: -0.5
    // becomes about 5.783, while 6.4 becomes about 0.117.
    a = std::fmod(a, TWO_PI);
    return a < 0 ? a + TWO_PI : a;
}

// googletest builds a new fixture object for each test, so entities added by one test are not seen
// by another. Members are initialised in declaration order: block has to stay ahead of the ids,
// which come from adding to it.
class SurfacePointLists : public ::testing::Test {
protected:
    TestBlock block;
    int cyl = block.add(GCO_CYLINDER, create_cylinder(CYLINDER_FULL, R, CENTRE, XAXIS, ZAXIS));
    int sph = block.add(GCO_SPHERE, create_sphere(SPHERE_FULL, R, CENTRE, XAXIS, ZAXIS));
    int pln = block.add(GCO_PLANE, create_plane(-1));
    // Has an entry in the block but is a point, so the inversion calls given this id are expected
    // to return -1.
    int not_a_surface = block.add(GCO_POINT, create_point(-1));
};

// Points along a helix that crosses the cylinder's seam (v = 0 = 2 pi), on and off the
// surface: each result is the foot of the point, with the closed-form (u, v) and a normal
// along the radius.
TEST_F(SurfacePointLists, CylinderFeetParametersAndRadialNormals)
{
    // Every row crosses the seam within its eight points: 5.5 + 0.2 k passes 2 pi (6.283) between
    // k = 3 and 4, 0.9 - 0.2 k passes 0 between k = 4 and 5, and 5.9 + 0.1 k passes 2 pi between k
    // = 3 and 4.
    struct Case {
        const char* what;
        double a0, da, off;
        bool along_curve;
    } cases[] = {
        {"list across the seam", 5.5, 0.2, 0.0, false},
        {"list off the surface", 5.5, 0.2, 0.3, false},
        {"list inside, backwards", 0.9, -0.2, -0.5, false},
        {"curve across the seam", 5.5, 0.2, 0.0, true},
        {"curve off the surface", 5.9, 0.1, 0.4, true},
    };
    for (const Case& c : cases) {
        const int n = 8;
        const std::vector<double> p = helix(n, c.a0, c.da, -1.0, 0.3, c.off);
        std::vector<double> res(9 * n), uv(2 * n);
        int rc;
        if (c.along_curve) {
            // The curve call gets the parameters of its first point in uv on entry: u is the
            // height above CENTRE, here the helix's z0 of -1, and v is its start angle. The list
            // call below gets a zeroed uv instead.
            uv[0] = -1.0;
            uv[1] = angle_of(c.a0);
            const double reference[3] = {-std::cos(c.a0), -std::sin(c.a0), 0};
            rc = eval_surface_normals_along_curve(p.data(), n, block.entries(), cyl, 1e-9,
                                                  reference, res.data(), uv.data());
        } else {
            rc = eval_surface_normals_along_points(p.data(), n, block.entries(), cyl, 1e-9,
                                                   res.data(), uv.data());
        }
        ASSERT_EQ(rc, 0) << c.what;
        for (int k = 0; k < n; k++) {
            const double a = c.a0 + k * c.da;
            const double radial[3] = {std::cos(a), std::sin(a), 0};
            const double* r = &res[9 * k];
            EXPECT_NEAR(uv[2 * k], -1.0 + 0.3 * k, 1e-9) << c.what << " u " << k;
            // Comparing cosine and sine instead of the angle lets v come back as 0 or 2 pi at the
            // seam, or shifted by a full turn.
            EXPECT_NEAR(std::cos(uv[2 * k + 1]), std::cos(a), 1e-9) << c.what << " v " << k;
            EXPECT_NEAR(std::sin(uv[2 * k + 1]), std::sin(a), 1e-9) << c.what << " v " << k;
            for (int d = 0; d < 3; d++)
                EXPECT_NEAR(r[d], CENTRE[d] + (d < 2 ? R * radial[d] : -1.0 + 0.3 * k), 1e-9)
                    << c.what << " foot " << k;
            double nrm[3];
            normal_of(r, nrm);
            // The dot product with a unit vector reaches the full length of nrm only if both are
            // parallel. The absolute value accepts a normal pointing inwards or outwards, so the
            // orientation is not checked here.
            EXPECT_NEAR(std::fabs(dot(nrm, radial)), norm(nrm), 1e-9) << c.what << " normal " << k;
            EXPECT_NEAR(nrm[2], 0.0, 1e-9) << c.what;
        }
    }
}

// Points on and off a sphere: feet on the sphere, normals through the centre, (u, v) the
// latitude and longitude.
TEST_F(SurfacePointLists, SphereNormalsPointThroughTheCentre)
{
    // The offset has to stay above -R: at -0.7 the points are 1.3 from the centre and keep their
    // latitude and longitude, whereas beyond the centre the nearest foot would lie on the opposite
    // side.
    for (double off : {0.0, 0.25, -0.7}) {
        const int n = 7;
        std::vector<double> p, lat, lon;
        for (int k = 0; k < n; k++) {
            // Latitudes run from -1.2 to 0.9, clear of the poles at +-pi/2, where the longitude is
            // not defined. The longitudes pass the seam between k = 3 (6.25) and k = 4 (6.4,
            // reduced to about 0.117).
            lat.push_back(-1.2 + 0.35 * k);
            lon.push_back(angle_of(5.8 + 0.15 * k));
            const double rr = R + off;
            p.push_back(CENTRE[0] + rr * std::cos(lat[k]) * std::cos(lon[k]));
            p.push_back(CENTRE[1] + rr * std::cos(lat[k]) * std::sin(lon[k]));
            p.push_back(CENTRE[2] + rr * std::sin(lat[k]));
        }
        std::vector<double> res(9 * n), uv(2 * n);
        ASSERT_EQ(eval_surface_normals_along_points(p.data(), n, block.entries(), sph, 1e-9,
                                                    res.data(), uv.data()), 0) << off;
        for (int k = 0; k < n; k++) {
            const double* r = &res[9 * k];
            const double from_centre[3] = {r[0] - CENTRE[0], r[1] - CENTRE[1], r[2] - CENTRE[2]};
            EXPECT_NEAR(norm(from_centre), R, 1e-9) << off << " " << k;
            double nrm[3];
            normal_of(r, nrm);
            // from_centre has length R, so the dot product equals norm(nrm) * R exactly when the
            // normal lies along the line through the centre.
            EXPECT_NEAR(std::fabs(dot(nrm, from_centre)), norm(nrm) * R, 1e-9) << off << " " << k;
            EXPECT_NEAR(uv[2 * k], lat[k], 1e-9) << off << " " << k;
            EXPECT_NEAR(std::cos(uv[2 * k + 1]), std::cos(lon[k]), 1e-9) << off << " " << k;
            EXPECT_NEAR(std::sin(uv[2 * k + 1]), std::sin(lon[k]), 1e-9) << off << " " << k;
        }
    }
}

TEST_F(SurfacePointLists, FailuresNameThePointAndItsLocation)
{
    struct Case {
        const char* what;
        int count;
        bool along_curve;
        const char* message;
        const char* location;
    } cases[] = {
        {"one point", 1, false, "Error in defining normal of only point of list\n",
         "  at location 1.000000000 2.000000000 3.000000000\n"},
        // The second point is inverted first.
        {"two points", 2, false, "Error in defining normal of first point of list\n",
         "  at location 4.000000000 5.000000000 6.000000000\n"},
        {"curve", 2, true, "Error in defining normal of start point of list\n",
         "  at location 1.000000000 2.000000000 3.000000000\n"},
    };
    // The coordinates are all different, so the printed location tells which point was being
    // inverted when the call gave up: 4 5 6 for the list of two, 1 2 3 for the curve.
    const double p[6] = {1, 2, 3, 4, 5, 6}, reference[3] = {0, 0, 1};
    for (const Case& c : cases) {
        ProgressCapture capture;
        double res[18], uv[4] = {0, 0, 0, 0};
        const int rc = c.along_curve
                           ? eval_surface_normals_along_curve(p, c.count, block.entries(), not_a_surface,
                                                              1e-6, reference, res, uv)
                           : eval_surface_normals_along_points(p, c.count, block.entries(), not_a_surface,
                                                               1e-6, res, uv);
        EXPECT_EQ(rc, -1) << c.what;
        const std::string text = capture.text();
        // Searching for a substring leaves room for other output around the expected message.
        EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find(c.location), std::string::npos) << c.what << ": " << text;
    }
}

// The fresh inversion replaces a result only when it lands closer than the bound.
TEST_F(SurfacePointLists, ReinversionReplacesOnlyWhenCloser)
{
    const double p[3] = {CENTRE[0] + R + 0.5, CENTRE[1], CENTRE[2] + 0.7};   // 0.5 off, v = 0
    // The bound is a squared distance: the point is 0.5 off the cylinder, so 0.25 is the
    // threshold, tried 1e-9 above and below.
    for (double bound : {1.0, 0.25 + 1e-9, 0.25 - 1e-9, 0.01}) {
        // The values 9 and -5 cannot be the answer, so finding them afterwards shows that a
        // rejected inversion wrote nothing to result or uv.
        double result[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9}, uv[2] = {-5, -5}, best = bound;
        const int rc = reinvert_point_if_closer(p, block.entries(), cyl, 1e-9, &best, result, uv);
        if (bound > 0.25) {
            EXPECT_EQ(rc, 0) << bound;
            EXPECT_NEAR(best, 0.25, 1e-12);
            EXPECT_NEAR(uv[0], 0.7, 1e-12);
            // The sine accepts v = 0 and v = 2 pi alike. It would accept pi as well, but the
            // foot's x of CENTRE[0] + R below rules that out.
            EXPECT_NEAR(std::sin(uv[1]), 0.0, 1e-12);
            EXPECT_NEAR(result[0], CENTRE[0] + R, 1e-12);
        } else {
            EXPECT_EQ(rc, -1) << bound;
            EXPECT_EQ(best, bound);
            EXPECT_EQ(uv[0], -5);
            EXPECT_EQ(result[0], 9);
        }
    }
}

TEST(ClassifyUvPointsIsoparametric, SidesAndConstantValues)
{
    // Box order is umin, vmin, umax, vmax, as in the other boxes here.
    const double box[4] = {0, 0, 1, 2};
    // With a tolerance of 0.0005, u = 0.5, 0.5004, 0.5008 all lie within 0.0004 of their mean
    // 0.5004, which is the value. For 0.3, 0.3009, 0.3, 0.3 the mean is 0.300225 and the stray
    // lies 0.000675 from it, so the first value is expected. A list on a side reports the side's
    // exact bound and leaves the constant flags at 0, even in the corner row, where the value is 0
    // + 2.
    struct Case {
        const char* what;
        std::vector<double> uv;
        int on_umin, on_umax, on_vmin, on_vmax, constant_u, constant_v;
        double value;
    } cases[] = {
        {"on umin", {0.0003, 0.2, -0.0004, 0.9, 0.0, 1.5}, 1, 0, 0, 0, 0, 0, 0.0},
        {"on vmax", {0.2, 1.9996, 0.5, 2.0, 0.9, 2.0004}, 0, 0, 0, 1, 0, 0, 2.0},
        {"constant u, the mean", {1.0 - 0.5, 0.2, 1.0004 - 0.5, 0.5, 1.0008 - 0.5, 0.9}, 0, 0, 0, 0, 1, 0, 0.5004},
        {"constant u, a stray value: the first", {0.3, 0.2, 0.3009, 0.5, 0.3, 0.9, 0.3, 1.2}, 0, 0, 0, 0, 1, 0, 0.3},
        {"constant v", {0.1, 0.7, 0.5, 0.7002, 0.9, 0.7001}, 0, 0, 0, 0, 0, 1, 0.7001},
        {"neither", {0.1, 0.1, 0.5, 0.5}, 0, 0, 0, 0, 0, 0, 0.0},
        // A corner point list lies on two sides: the value sums both.
        {"corner", {0.0, 2.0, 0.0001, 1.9999}, 1, 0, 0, 1, 0, 0, 2.0},
    };
    for (const Case& c : cases) {
        int f[6];
        // Starts at a value that no row expects, so the "neither" row also proves that the call
        // sets value to 0.
        double value = -99;
        EXPECT_EQ(classify_uv_points_isoparametric(c.uv.data(), (int)c.uv.size() / 2, box, 0.0005, 0.0005,
                                                   &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &value), 0);
        EXPECT_EQ(f[0], c.on_umin) << c.what;
        EXPECT_EQ(f[1], c.on_umax) << c.what;
        EXPECT_EQ(f[2], c.on_vmin) << c.what;
        EXPECT_EQ(f[3], c.on_vmax) << c.what;
        EXPECT_EQ(f[4], c.constant_u) << c.what;
        EXPECT_EQ(f[5], c.constant_v) << c.what;
        EXPECT_NEAR(value, c.value, 1e-12) << c.what;
    }
}

// On the plane z = 0 (u = x, v = y) with the box 0..1 given by the caller: points on the
// line x = 1 whose uv list says u = 0.9 are snapped to umax; on the line x = 0.9 they are not.
TEST_F(SurfacePointLists, SnapToBoxEdgeWhenThePointsStayWithinTolerance)
{
    const double box[4] = {0, 0, 1, 1};
    // The v values repeat the y of the points built below, so moving only u to an edge can bring
    // the surface points onto them. The u of 0.9 is deliberately wrong for the rows with x = 1 and
    // x = 0.
    const double uv[6] = {0.9, 0.1, 0.9, 0.5, 0.9, 0.8};
    struct Case {
        double x;
        int kind_in;
        double value_in;
        int kind_out;
        double value_out;
    } cases[] = {
        {1.0, UV_ISO_CONSTANT_U, 0.9, UV_ISO_UMAX, 1.0},
        {0.9, UV_ISO_CONSTANT_U, 0.9, UV_ISO_CONSTANT_U, 0.9},
        {0.0, UV_ISO_CONSTANT_U, 0.1, UV_ISO_UMIN, 0.0},
        {1.0, UV_ISO_UMIN, 0.0, UV_ISO_UMIN, 0.0},   // not a constant kind: left alone
    };
    for (const Case& c : cases) {
        const double points[9] = {c.x, 0.1, 0, c.x, 0.5, 0, c.x, 0.8, 0};
        int kind = c.kind_in;
        double value = c.value_in;
        // Returns 0 whether or not it snaps; the change shows only in kind and value.
        EXPECT_EQ(try_snap_uv_points_to_box_edge(block.entries(), pln, points, uv, 3, 1e-6, box, &kind, &value), 0);
        EXPECT_EQ(kind, c.kind_out) << c.x;
        EXPECT_EQ(value, c.value_out) << c.x;
    }
    // Constant v: points on y = 0, uv list at v = 0.05.
    const double uv_v[4] = {0.2, 0.05, 0.7, 0.05}, on_x_axis[6] = {0.2, 0, 0, 0.7, 0, 0};
    int kind = UV_ISO_CONSTANT_V;
    double value = 0.05;
    EXPECT_EQ(try_snap_uv_points_to_box_edge(block.entries(), pln, on_x_axis, uv_v, 2, 1e-6, box, &kind, &value), 0);
    EXPECT_EQ(kind, UV_ISO_VMIN);
    EXPECT_EQ(value, 0.0);
    // The previous call turned kind into UV_ISO_VMIN, and a kind that is not constant is left
    // alone, as the fourth row above shows. It is reset so that the entity is what makes this call
    // fail.
    kind = UV_ISO_CONSTANT_V;
    EXPECT_EQ(try_snap_uv_points_to_box_edge(block.entries(), not_a_surface, on_x_axis, uv_v, 2, 1e-6, box, &kind,
                                             &value), -1);
}

// On the cylinder: points on the line at angle 0.3 and a uv list that strays around it are
// an iso line at v = 0.3 but not at 0.31, nor in u.
TEST_F(SurfacePointLists, SnapToIsoLineAcceptsOnlyWhereEveryPointFits)
{
    const int n = 4;
    std::vector<double> points, uv;
    for (int k = 0; k < n; k++) {
        const double z = -1 + k;
        points.insert(points.end(), {CENTRE[0] + R * std::cos(0.3), CENTRE[1] + R * std::sin(0.3), CENTRE[2] + z});
        // The stray of 0.001 in v moves a surface point by about 0.002, far over the tolerance of
        // 1e-9. The rows at 0.3 therefore pass only if the given value replaces the listed v.
        uv.insert(uv.end(), {z, 0.3 + 0.001 * (k % 2 ? 1 : -1)});
    }
    const std::vector<double> uv_before = uv;
    // UV_ISO_VMIN and UV_ISO_VMAX are accepted at 0.3 although that is no end of the v range: the
    // value is taken as given. At 0.31 the points are about 0.02 off, and for u = 0 the first
    // point, at height -1, is a whole unit off. Kinds 0 and 7 are refused.
    struct Case {
        int kind;
        double value;
        int expected;
    } cases[] = {
        {UV_ISO_CONSTANT_V, 0.3, 0}, {UV_ISO_VMIN, 0.3, 0}, {UV_ISO_VMAX, 0.3, 0},
        {UV_ISO_CONSTANT_V, 0.31, -1}, {UV_ISO_CONSTANT_U, 0.0, -1}, {UV_ISO_UMIN, 0.0, -1},
        {0, 0.3, -1}, {7, 0.3, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(try_snap_uv_points_to_iso_line(block.entries(), cyl, points.data(), uv.data(), n, 1e-9,
                                                 c.kind, c.value), c.expected) << c.kind << " " << c.value;
    // The call receives a writable list, so this checks that neither accepted nor refused lines
    // altered it.
    EXPECT_EQ(uv, uv_before);
    EXPECT_EQ(try_snap_uv_points_to_iso_line(block.entries(), not_a_surface, points.data(), uv.data(), n, 1e-9,
                                             UV_ISO_CONSTANT_V, 0.3), -1);
}

// A B-spline patch (degree 2 both ways over 0..1, a bump in the middle): lists that start or
// end at a corner are walked from that corner; a list whose ends are inside is refused.
TEST_F(SurfacePointLists, PsurfaceListsStartFromACornerFoundByTheSearch)
{
    std::vector<double> poles;
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++)
            poles.insert(poles.end(), {(double)i, (double)j, i == 1 && j == 1 ? 0.6 : 0.1 * i, 1});
    // Four knots per direction are poles + degree - 1 = 3 + 2 - 1, without the additional knot at
    // each end that some conventions carry.
    const int ps = block.add(GCO_PSURFACE, make_psurface('n', 2, 2, 3, 3, poles, {0, 0, 1, 1}, {0, 0, 1, 1}, 0));
    struct Case {
        const char* what;
        double u0, v0, u1, v1;
        int expected;
    } cases[] = {
        {"boundary from a corner", 0, 0, 1, 0, 0},
        {"diagonal from a corner", 0, 0, 0.7, 0.6, 0},
        {"diagonal into a corner", 0.3, 0.4, 1, 1, 0},
        {"inside only", 0.2, 0.3, 0.8, 0.6, -1},
    };
    for (const Case& c : cases) {
        const int n = 6;
        std::vector<double> uv_exact, points(3 * n), res(9 * n), uv(2 * n);
        for (int k = 0; k < n; k++)
            uv_exact.insert(uv_exact.end(), {c.u0 + (c.u1 - c.u0) * k / (n - 1), c.v0 + (c.v1 - c.v0) * k / (n - 1)});
        // The points come from evaluating the patch, so they lie on it and uv_exact is the known
        // answer.
        ASSERT_EQ(eval_gco_surface_points(block.entries(), ps, n, uv_exact.data(), points.data()), 0);
        ASSERT_EQ(eval_psurface_normals_along_points(points.data(), n, block.entries(), ps, 1e-7, res.data(),
                                                     uv.data()), c.expected) << c.what;
        // A refused list has no feet or parameters to compare.
        if (c.expected != 0)
            continue;
        for (int k = 0; k < n; k++) {
            // Results are expected in the order of the input even when only the last point is a
            // corner: in the third row k = 1 must still give u = 0.3 + 0.7 / 5 = 0.44.
            EXPECT_NEAR(uv[2 * k], uv_exact[2 * k], 1e-6) << c.what << " " << k;
            EXPECT_NEAR(uv[2 * k + 1], uv_exact[2 * k + 1], 1e-6) << c.what << " " << k;
            for (int d = 0; d < 3; d++)
                EXPECT_NEAR(res[9 * k + d], points[3 * k + d], 1e-6) << c.what << " " << k;
        }
    }
    // Lists of one point, and surfaces that are no open B-spline surfaces, are refused.
    double p[6] = {0, 0, 0, 1, 0, 0}, res[18], uv[4];
    EXPECT_EQ(eval_psurface_normals_along_points(p, 1, block.entries(), ps, 1e-7, res, uv), -1);
    EXPECT_EQ(eval_psurface_normals_along_points(p, 2, block.entries(), cyl, 1e-7, res, uv), -1);
}

}  // namespace
