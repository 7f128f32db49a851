/*
 * Checks the two converters that recognise a pcurve as a straight line or a circular arc within a
 * tolerance. One builder places poles along a fixed segment; the other takes quarters of a
 * rational quadratic circle and can scale them into an ellipse. The table tests convert each
 * curve, compare the return value, and then either measure the new record or see that the output
 * pointer is still null. The input poles are copied first and compared afterwards, so a conversion
 * that edits its source is caught.
 */
#include "geom/nurbs/base/curve_recognition.h"

#include "geom/eval/base/geom_constants.h"
#include "geom/nurbs/curve_fixtures.h"
#include "geom/nurbs/nurbs_test_support.h"
#include "model/curve_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace curve_fixtures;

namespace {

// Passed as the origin of the segment curves, so results are expected in shifted coordinates: pole
// (1, 2, 3) becomes (11, -2, 5).
const double ORIGIN[3] = {10.0, -4.0, 2.0};

// A cubic Bezier with poles at the given fractions of the segment A -> B (and an optional
// sideways offset of the middle poles).
pcurve* poles_on_segment(std::vector<double> fractions, double offset = 0.0)
{
    const double a[3] = {1, 2, 3}, b[3] = {7, -1, 5};
    std::vector<double> poles;
    for (size_t i = 0; i < fractions.size(); i++) {
        const double f = fractions[i];
        // End poles stay on the segment whatever the offset, so the chord and the expected line do
        // not change between cases.
        const double side = (i > 0 && i + 1 < fractions.size()) ? offset : 0.0;
        // The offset goes along z, which is not square to the segment direction (6, -3, 2) of
        // length 7. An offset of 0.02 stands about 0.0192 off the chord, still beyond a tolerance
        // of 0.01.
        poles.insert(poles.end(), {a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2]) + side, 1.0});
    }
    const int p = (int)fractions.size() - 1;
    return make_pcurve(p, poles, clamped_bezier_knots(p), false, ORIGIN);
}

struct line_case {
    const char* name;
    std::vector<double> fractions;
    double offset;
    int result;
};

TEST(ConvertPcurveToLine, ControlPolygonAlongTheChord)
{
    // The refused cases with zero offset have poles exactly on the infinite line, so distance
    // alone would pass them. Fractions -0.2 and 1.3 put a pole outside the segment.
    const line_case cases[] = {
        {"cubic along the chord", {0, 1.0 / 3, 2.0 / 3, 1}, 0.0, 0},
        {"interior poles within the tolerance", {0, 0.3, 0.7, 1}, 0.005, 0},
        {"interior pole beyond the tolerance", {0, 0.3, 0.7, 1}, 0.02, -1},
        {"pole running back before the start", {0, -0.2, 0.7, 1}, 0.0, -1},
        {"pole running on past the end", {0, 0.5, 1.3, 1}, 0.0, -1},
        {"two-point degree 1", {0, 1}, 0.0, 0},
    };
    for (const line_case& lc : cases) {
        pcurve* c = poles_on_segment(lc.fractions, lc.offset);
        const std::vector<double> before(&c->points[0][0], &c->points[0][0] + 4 * c->npoints);
        string* s = nullptr;
        EXPECT_EQ(convert_pcurve_to_line(c, 0.01, &s), lc.result) << lc.name;
        EXPECT_EQ(std::vector<double>(&c->points[0][0], &c->points[0][0] + 4 * c->npoints), before);
        if (lc.result == 0) {
            ASSERT_NE(s, nullptr);
            const double a[3] = {11, -2, 5}, b[3] = {17, -5, 7};
            EXPECT_TRUE(near_point(s->sections[0].points[0], a, 20.0)) << lc.name;
            EXPECT_TRUE(near_point(s->sections[0].points[1], b, 20.0)) << lc.name;
            free_string(&s);
        } else {
            EXPECT_EQ(s, nullptr);
        }
        free_pcurve(&c);
    }
}

TEST(ConvertPcurveToLine, TrimmedCurveGivesItsTrimmedEnds)
{
    pcurve* c = poles_on_segment({0, 1.0 / 3, 2.0 / 3, 1});
    c->trim = 1;
    c->extents[0] = 0.25;
    c->extents[1] = 0.75;
    string* s = nullptr;
    ASSERT_EQ(convert_pcurve_to_line(c, 0.01, &s), 0);
    // Evenly spaced poles make the cubic run at constant speed, so parameter 0.25 is a quarter of
    // the way: 11 + 0.25 x 6 = 12.5 in x.
    const double a[3] = {11 + 1.5, -2 - 0.75, 5 + 0.5}, b[3] = {11 + 4.5, -2 - 2.25, 5 + 1.5};
    EXPECT_TRUE(near_point(s->sections[0].points[0], a, 20.0));
    EXPECT_TRUE(near_point(s->sections[0].points[1], b, 20.0));
    free_string(&s);
    free_pcurve(&c);
}

// Quarters of a circle of radius r about the origin, as a rational quadratic pcurve; the y
// coordinates scaled by squash (1: a true circle).
pcurve* circle_quarters(double r, int quarters, double squash = 1.0)
{
    std::vector<double> poles, stored;
    circle(r, poles, stored);
    // Each quarter adds two poles to the first one, so one quarter keeps 3 poles and, at degree 2,
    // 4 stored knots.
    poles.resize((size_t)4 * (2 * quarters + 1));
    for (size_t i = 1; i < poles.size(); i += 4)
        poles[i] *= squash;
    stored.resize((size_t)2 * quarters + 2);
    // The last two knots are set to the new end value, which clamps the shortened curve there; for
    // three quarters both become 3.
    stored.back() = quarters;
    stored[stored.size() - 2] = quarters;
    return make_pcurve(2, poles, stored, true);
}

struct arc_case {
    const char* name;
    double radius;
    int quarters;
    double squash;
    int result;
    double sweep;
};

TEST(ConvertPcurveToArc, ArcsFoundNearMissesRefused)
{
    // Scaling y by 1.01 moves the top of the radius 5 circle by 0.05, five times the tolerance, so
    // both ellipses must be refused.
    const arc_case cases[] = {
        {"quarter circle", 5.0, 1, 1.0, 0, PI / 2},
        {"half circle", 5.0, 2, 1.0, 0, PI},
        {"three quarters", 5.0, 3, 1.0, 0, 1.5 * PI},
        {"full circle", 5.0, 4, 1.0, 0, TWO_PI},
        {"small full circle tested at a tenth of its radius", 0.05, 4, 1.0, 0, TWO_PI},
        {"ellipse 1% off", 5.0, 2, 1.01, -1, 0},
        {"full ellipse", 5.0, 4, 1.01, -1, 0},
    };
    for (const arc_case& ac : cases) {
        pcurve* c = circle_quarters(ac.radius, ac.quarters, ac.squash);
        const std::vector<double> before(&c->points[0][0], &c->points[0][0] + 4 * c->npoints);
        conic* arc = nullptr;
        EXPECT_EQ(convert_pcurve_to_arc(c, 0.01, &arc), ac.result) << ac.name;
        EXPECT_EQ(std::vector<double>(&c->points[0][0], &c->points[0][0] + 4 * c->npoints), before);
        if (ac.result == 0) {
            ASSERT_NE(arc, nullptr);
            EXPECT_NEAR(arc->hmajor, ac.radius, 1e-9) << ac.name;
            EXPECT_NEAR(arc->end_angle - arc->start_angle, ac.sweep, 1e-9) << ac.name;
            const double v[3] = {arc->vertex.x, arc->vertex.y, arc->vertex.z};
            double centre[3];
            // The vertex is held in the conic's own rotated frame. Multiplying by orient brings it
            // to model space, where the centre has to be the origin.
            for (int i = 0; i < 3; i++)
                centre[i] = arc->orient[i][0] * v[0] + arc->orient[i][1] * v[1] + arc->orient[i][2] * v[2];
            const double zero[3] = {0, 0, 0};
            EXPECT_TRUE(near_point(centre, zero, 5.0, 1e-9)) << ac.name;
            free_conic(&arc);
        } else {
            EXPECT_EQ(arc, nullptr);
        }
        free_pcurve(&c);
    }
}

TEST(ConvertPcurveToArc, DegreeOneAndBadRecordsRefused)
{
    pcurve* line = poles_on_segment({0, 0.5, 1});
    line->degree = 1;
    line->knots[1] = 0.5;   // stored knots of a degree-1 curve of three poles: 0 .5 1
    line->knots[2] = 1.0;
    conic* arc = nullptr;
    EXPECT_EQ(convert_pcurve_to_arc(line, 0.01, &arc), -1);
    free_pcurve(&line);
    pcurve* c = circle_quarters(5.0, 2);
    // A single NaN coordinate must make both converters refuse. The null check on arc below also
    // covers the earlier degree 1 call, since the pointer is shared.
    c->points[2][0] = std::nan("");
    EXPECT_EQ(convert_pcurve_to_arc(c, 0.01, &arc), -1);
    string* s = nullptr;
    EXPECT_EQ(convert_pcurve_to_line(c, 0.01, &s), -1);
    EXPECT_EQ(arc, nullptr);
    EXPECT_EQ(s, nullptr);
    free_pcurve(&c);
}

} // namespace
