// Boundary curves as pcurves: a quarter circle as one rational cubic, wide arcs through the
// general conversion, Bezier copies given knots.
#include "brep/validate/boundary_pcurves.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(BoundaryPcurves, QuarterCircleIsOneRationalCubic)
{
    const double o[3] = {0, 0, 0};
    conic* arc = make_arc(o, 1, 0, M_PI / 2);
    pcurve* c = nullptr;
    ASSERT_EQ(conic_to_cubic_pcurve(arc, &c), 0);
    ASSERT_EQ(c->degree, 3);
    ASSERT_EQ(c->npoints, 4);
    const double r2 = std::sqrt(2.0), w = 1 / (3 * (1 + r2));
    const double expect[4][4] = {{1, 0, 0, 1}, {1, r2, 0, w}, {r2, 1, 0, w}, {0, 1, 0, 1}};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_NEAR(c->points[i][j], expect[i][j], 1e-12) << i << " " << j;
    EXPECT_EQ(c->rational, 1);
    // Through the arc's ends and, at the middle parameter, through its point at pi / 4.
    const double t[3] = {0, M_PI / 4, M_PI / 2};
    double p[9];
    ASSERT_EQ(eval_pcurve(c, 3, t, 0, p), 0);
    EXPECT_NEAR(p[0], 1, 1e-12);
    EXPECT_NEAR(p[3], std::cos(M_PI / 4), 1e-9);
    EXPECT_NEAR(p[4], std::sin(M_PI / 4), 1e-9);
    EXPECT_NEAR(p[7], 1, 1e-12);
    free_pcurve(&c);
    free_record(GCO_CONIC, arc);
}

TEST(BoundaryPcurves, WideArcAndBezierCopy)
{
    const double o[3] = {0, 0, 0};
    conic* arc = make_arc(o, 1, 0, 3.2);
    generator* g = make_generator(GCO_CONIC, arc);
    pcurve* c = nullptr;
    ASSERT_EQ(curve_to_pcurve(g, &c), 0);
    EXPECT_GT(c->npoints, 4);   // the general conversion, not one cubic segment
    free_pcurve(&c);
    free_generator(&g);
    free_record(GCO_CONIC, arc);

    pcurve* bezier = create_pcurve(701, 3, 4, std::vector<double>{0, 0, 0, 1, 1, 1, 0, 1, 2, 1, 0, 1, 3, 0, 0, 1}.data());
    generator* gb = make_generator(GCO_PCURVE, bezier);
    ASSERT_EQ(curve_to_pcurve(gb, &c), 0);
    EXPECT_EQ(c->form, 'n');
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    for (int i = 0; i < 6; i++) EXPECT_DOUBLE_EQ(c->knots[i], knots[i]);
    free_pcurve(&c);
    free_generator(&gb);
    free_pcurve(&bezier);
}
