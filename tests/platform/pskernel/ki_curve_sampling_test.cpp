// Polylines of curves through OUCOCU: points on the curve, chord deviation, turning and spacing
// within what was asked (closed forms of the circle and line), and the refusals the read-back
// retries on (ends in the wrong order, ends off the curve, tolerances too tight).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/pskernel/psk_fixtures.h"

namespace {

// Samples circles and a line into polylines through OUCOCU and tests the points against closed
// forms. The circle test walks neighbouring points, bounding each step by deviation, turning and
// spacing, and adds the steps up to the expected sweep. The line test pairs one accepted call with
// refused ones and their codes. Each case starts from a fresh session, and the returned list of
// reals is copied out before it is deleted.
constexpr double SAMPLE_TEST_PI = 3.14159265358979323846;

// Here `n` counts reals, three to a point, and list positions start at 1. With `n` zero the list
// is not read at all.
std::vector<double> sampled_reals(int list, int n)
{
    std::vector<double> out(static_cast<size_t>(n));
    int one = 1, ifail = 0;
    if (n) GTRLLI(&list, &one, &n, out.data(), &ifail);
    EXPECT_EQ(ifail, 0);
    return out;
}

struct CircleSampleCase {
    const char* name;
    double radius;
    double start_angle, end_angle;  // the whole turn when equal
    // `tolerance` bounds the sagitta and `chord` is compared with the angle between neighbours, so
    // it is in radians. A `spacing` of zero means no limit on chord length.
    double tolerance, chord, spacing;
};

}  // namespace

TEST(CurveSampling, CirclePolylineKeepsChordTurningAndSpacing)
{
    // The tightest limit decides the step. At radius 1 a tolerance of 1e-6 allows about 0.0028
    // rad, below the 0.05 turning limit, while 1e-2 allows about 0.28 and leaves turning in
    // charge. At radius 0.2 a spacing of 0.01 allows about 0.05 rad, far below 0.5.
    const CircleSampleCase cases[] = {
        {"quarter, chord deviation rules", 1.0, 0.0, SAMPLE_TEST_PI / 2, 1e-6, 0.05, 0.0},
        {"quarter, turning rules", 1.0, 0.0, SAMPLE_TEST_PI / 2, 1e-2, 0.05, 0.0},
        {"half, spacing rules", 0.2, 0.3, 0.3 + SAMPLE_TEST_PI, 1e-3, 0.5, 0.01},
        {"whole turn from one point", 0.05, 1.0, 1.0, 1e-5, 0.05, 0.001},
        {"across the seam", 2.0, 5.5, 0.5, 1e-5, 0.05, 0.02},
    };
    for (const CircleSampleCase& c : cases) {
        SCOPED_TRACE(c.name);
        psk_session_reset();
        const double centre[3] = {0.1, -0.2, 0.3}, axis[3] = {0, 0, 1};
        int circle = 0, ifail = 0;
        CRCICU(centre, axis, &c.radius, &circle, &ifail);
        ASSERT_EQ(ifail, 0);
        // Angles are measured from the circle's own x direction, the point at parameter 0.
        double x_point[3], zero = 0.0;
        ENPOPC(&circle, &zero, x_point, &ifail);
        ASSERT_EQ(ifail, 0);
        const double ux[3] = {(x_point[0] - centre[0]) / c.radius, (x_point[1] - centre[1]) / c.radius, 0.0};
        // The axis crossed with `ux`, so angles grow counter-clockwise about +z, the direction in
        // which the polyline must run.
        const double uy[3] = {-ux[1], ux[0], 0.0};
        auto at = [&](double a, double* p) {
            for (int k = 0; k < 3; ++k) p[k] = centre[k] + c.radius * (std::cos(a) * ux[k] + std::sin(a) * uy[k]);
        };
        double start[3], end[3];
        at(c.start_angle, start);
        at(c.end_angle, end);
        int list = 0, n = 0;
        OUCOCU(&circle, start, end, &c.tolerance, &c.chord, &c.spacing, &list, &n, &ifail);
        ASSERT_EQ(ifail, 0);
        ASSERT_EQ(n % 3, 0);
        ASSERT_GE(n, 9);
        std::vector<double> xyz = sampled_reals(list, n);
        double swept = 0.0, previous = 0.0;
        for (int i = 0; i < n / 3; ++i) {
            const double* p = &xyz[3 * i];
            const double dx = p[0] - centre[0], dy = p[1] - centre[1], dz = p[2] - centre[2];
            EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), c.radius, 1e-9);
            const double angle = std::atan2(dx * uy[0] + dy * uy[1], dx * ux[0] + dy * ux[1]);
            if (i > 0) {
                // atan2 jumps by a whole turn at pi, and the remainder removes the jump: from 3.13
                // to -3.13 the raw difference is -6.26, the step about 0.023.
                const double step = std::remainder(angle - previous, 2 * SAMPLE_TEST_PI);
                EXPECT_GT(step, 0.0);
                // Sagitta of the chord over `step`, the turning between neighbours, the chord.
                EXPECT_LE(c.radius * (1 - std::cos(step / 2)), c.tolerance * (1 + 1e-6));
                EXPECT_LE(step, c.chord * (1 + 1e-6));
                if (c.spacing > 0) {
                    EXPECT_LE(2 * c.radius * std::sin(step / 2), c.spacing * (1 + 1e-6));
                }
                swept += step;
            }
            previous = angle;
        }
        double expected = std::remainder(c.end_angle - c.start_angle, 2 * SAMPLE_TEST_PI);
        // From 5.5 to 0.5 the remainder of -5 is already about 1.28. Equal angles give 0, which
        // becomes the whole turn.
        if (expected <= 0) expected += 2 * SAMPLE_TEST_PI;
        EXPECT_NEAR(swept, expected, 1e-9);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(xyz[k], start[k], 1e-9);
            EXPECT_NEAR(xyz[n - 3 + k], end[k], 1e-9);
        }
        delete_entity(list);
    }
}

TEST(CurveSampling, RefusalsAnswerTheCodesTheReadBackRetriesOn)
{
    struct RefusalCase {
        const char* name;
        double start[3], end[3];
        double tolerance, spacing;
        int ifail;
    };
    // The line runs from the origin along +x, and the first row is the accepted call. Code 1064
    // covers two causes: a spacing of 1e-6 over length 2 would take two million steps, and a
    // tolerance of 1e-9 is too fine.
    const RefusalCase cases[] = {
        {"straight line sampled", {0, 0, 0}, {2, 0, 0}, 1e-6, 0.5, 0},
        {"ends in the wrong order", {2, 0, 0}, {0, 0, 0}, 1e-6, 0.5, 961},
        {"end off the line", {0, 0, 0}, {2, 0.01, 0}, 1e-6, 0.5, 915},
        {"spacing needs too many points", {0, 0, 0}, {2, 0, 0}, 1e-6, 1e-6, 1064},
        {"tolerance below the session precision", {0, 0, 0}, {2, 0, 0}, 1e-9, 0.5, 1064},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        psk_session_reset();
        const double origin[3] = {0, 0, 0}, direction[3] = {1, 0, 0}, chord = 0.05;
        int line = 0, ifail = 0, list = 0, n = 0;
        CRLICU(origin, direction, &line, &ifail);
        ASSERT_EQ(ifail, 0);
        OUCOCU(&line, c.start, c.end, &c.tolerance, &chord, &c.spacing, &list, &n, &ifail);
        EXPECT_EQ(ifail, c.ifail);
        // A refused call must leave both outputs at zero, so there is no list to read or delete.
        if (c.ifail) {
            EXPECT_EQ(list, 0);
            EXPECT_EQ(n, 0);
            continue;
        }
        // A line needs no point for deviation: the spacing alone sets them, evenly.
        std::vector<double> xyz = sampled_reals(list, n);
        // Length 2 at spacing 0.5 makes four intervals, hence five points and 15 reals.
        ASSERT_EQ(n, 15);
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(xyz[3 * i], 0.5 * i, 1e-12);
            EXPECT_NEAR(xyz[3 * i + 1], 0.0, 1e-12);
        }
        delete_entity(list);
    }
}
