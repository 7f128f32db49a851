/*
 * Checks two diagnostics on cubic curves: pcurve_has_kink, which returns its answer, and
 * check_pcurve_spikes, which gives its findings only as progress text. Most curves come from
 * two_segments, which joins a fixed first segment to a second one chosen by the test. A
 * ProgressCapture has to exist before the spike check runs, so that its text can be compared.
 */
#include "geom/nurbs/base/curve_diagnostics.h"

#include "geom/nurbs/curve_fixtures.h"
#include "model/curve_records.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using curve_fixtures::make_pcurve;

namespace {

// Two cubic Bezier segments joined at a triple knot at 1; the second segment's poles given.
pcurve* two_segments(const std::vector<double>& second)
{
    // The first segment's last pole, (3, 0, 0), is also the first of the second, so the caller
    // passes only three more. That makes 7 poles and 7 + 3 - 1 = 9 stored knots.
    std::vector<double> poles = {0, 0, 0, 1, 1, 0.5, 0, 1, 2, 0.5, 0, 1, 3, 0, 0, 1};
    poles.insert(poles.end(), second.begin(), second.end());
    return make_pcurve(3, poles, {0, 0, 0, 1, 1, 1, 2, 2, 2}, false);
}

TEST(PcurveHasKink, StraightThroughJointIsNoKink)
{
    // The leg into the joint runs from (2, .5) to (3, 0), direction (1, -.5). The second segments
    // leave along (1, -.5), (.2, -.1) and (1, .5): the first two are parallel to it whatever their
    // length, the third turns.
    struct kink_case {
        const char* name;
        std::vector<double> second;
        int kink;
    } cases[] = {
        {"legs parallel through the joint", {4, -0.5, 0, 1, 5, -0.5, 0, 1, 6, 0, 0, 1}, 0},
        {"legs parallel, different lengths", {3.2, -0.1, 0, 1, 5, -0.5, 0, 1, 6, 0, 0, 1}, 0},
        {"bent joint", {4, 0.5, 0, 1, 5, 0.5, 0, 1, 6, 0, 0, 1}, 1},
    };
    for (const kink_case& kc : cases) {
        pcurve* c = two_segments(kc.second);
        EXPECT_EQ(pcurve_has_kink(c, 0.01), kc.kink) << kc.name;
        free_pcurve(&c);
    }
    // A polyline with a right-angled corner at (1, 1): at degree 1 such corners are not reported
    // as kinks.
    const std::vector<double> line = {0, 0, 0, 1, 1, 1, 0, 1, 0, 2, 0, 1};
    pcurve* degree1 = make_pcurve(1, line, {0, 1, 2}, false);
    EXPECT_EQ(pcurve_has_kink(degree1, 0.01), 0);
    free_pcurve(&degree1);
}

TEST(CheckPcurveSpikes, TangentAgainstTheChordIsReported)
{
    ProgressCapture capture;
    pcurve* smooth = two_segments({4, -0.5, 0, 1, 5, -0.5, 0, 1, 6, 0, 0, 1});
    check_pcurve_spikes(nullptr, -1, smooth);
    EXPECT_EQ(capture.text(), "");
    // The second segment ends moving back along its chord.
    pcurve* spiky = two_segments({4, -0.5, 0, 1, 6, 0, 0, 1, 5, 0, 0, 1});
    // The last leg goes from (6, 0) to (5, 0), direction (-1, 0), while the chord from (3, 0) to
    // (5, 0) points along (2, 0). Segments are numbered from 0, so the second is [1].
    check_pcurve_spikes(nullptr, -1, spiky);
    EXPECT_EQ(capture.text(), "*    Potential spike in segment [1]\n");
    free_pcurve(&smooth);
    free_pcurve(&spiky);
}

TEST(CheckPcurveSpikes, KnotAboveTheDegreeIsAnInvalidKnotVector)
{
    std::vector<double> poles;
    for (int i = 0; i < 8; i++)
        poles.insert(poles.end(), {double(i), double(i % 3), 0.0, 1.0});
    // 8 poles at degree 3 need 10 stored knots, and the knot 1 appears four times, once more than
    // the degree. The check then prints the knots, five to a line, instead of looking for spikes.
    pcurve* c = make_pcurve(3, poles, {0, 0, 0, 1, 1, 1, 1, 2, 2, 2}, false);
    ProgressCapture capture;
    check_pcurve_spikes(nullptr, -1, c);
    EXPECT_EQ(capture.text(),
              "*  Curve has invalid knot vector, cannot check for spikes\n"
              "\n"
              "Knots  0.0000000000000 0.0000000000000 0.0000000000000 1.0000000000000 1.0000000000000 \n"
              " 1.0000000000000 1.0000000000000 2.0000000000000 2.0000000000000 2.0000000000000 \n");
    free_pcurve(&c);
}

} // namespace
