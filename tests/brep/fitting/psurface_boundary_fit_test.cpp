// A psurface's boundary row lifted off a cylinder is fitted back onto it: the row and the new
// edge curve lie on the cylinder, the side raised to degree 3, the ends at the corner vertices.
// An edge along part of the side moves only that part: the row beyond the edge keeps its place.
#include "brep/fitting/psurface_boundary_fit.h"

#include "brep/fitting/surface_fixtures.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The cylinder y^2 + z^2 = 1 and a patch leaving its top line sideways over x = 0 .. 2, whose
// v = 0 row sits .02 too high (bowed by `bow` in the middle), with an edge along that row from
// the corner at x = 0 to x = `edge_end`; the end vertex's code on the patch is `end_code`. The
// row is fitted onto the cylinder: 0 or -1 as the fit returns, the patch and edge curve ids.
struct LiftedPatch {
    TestBlock b;
    int ps = -1, curve = -1;

    int fit(double bow, double edge_end, int end_code)
    {
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));
        const int cyl = b.add(GCO_CYLINDER, fixture_cylinder(O, X, 1.0));
        std::vector<double> poles;
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                poles.insert(poles.end(), {1.0 * c, 0.5 * r, r == 0 ? 1.02 + (c == 1 ? bow : 0.0) : 1.0 - 0.1 * r, 1.0});
        ps = b.add(7, make_psurface('n', 2, 2, 3, 3, poles, {0, 0, 1, 1}, {0, 0, 1, 1}, 0));
        const double a[3] = {0, 0, 1}, e[3] = {edge_end, 0, 1};
        std::vector<vertex_data> vertices;
        const int eid = fixture_edge(b, GCO_STRING, make_string({0, 0, 1.02, edge_end, 0, 1.02}), a, e, vertices, &curve);
        int32_t surfs[2][3] = {{ps, cyl, 0}, {ps, cyl, 0}}, codes[2][3] = {{1, 0, 0}, {end_code, 0, 0}};
        double gaps[2][3] = {};
        for (int k = 0; k < 2; k++) {
            vertices[k].nsurf = 3;
            vertices[k].surf_ids = surfs[k];
            vertices[k].surf_codes = codes[k];
            vertices[k].surf_gaps = gaps[k];
        }
        const edge_data ed{eid, {0, 1}, {ps, cyl}, 2, {3, 0}, {0, 0}, {0.02, 0.0}, 0.02};
        return fit_psurf_boundary_to_surface(b.entries(), 1e-6, ps, 3, cyl, ed, vertices.data(), 0);
    }

    const psurface* patch() { return (const psurface*)b.entries()[ps].data; }

    // The new edge curve lies on the cylinder from x = 0 to x = `end_x`.
    void expect_edge_curve_on_cylinder(double end_x)
    {
        ASSERT_EQ(b.entries()[curve].header->type, GCO_PCURVE);
        double pts[3 * 21], params[21];
        for (int i = 0; i <= 20; i++) params[i] = i / 20.0;
        ASSERT_EQ(eval_gco_curve(b.entries(), curve, 21, params, 1, pts), 0);
        for (int i = 0; i <= 20; i++) EXPECT_NEAR(std::hypot(pts[3 * i + 1], pts[3 * i + 2]), 1.0, 1e-5) << i;
        EXPECT_NEAR(pts[0], 0.0, 1e-9);
        EXPECT_NEAR(pts[60], end_x, 1e-9);
    }
};

TEST(FitPsurfBoundaryToSurface, RowOffACylinderGoesBackOntoIt)
{
    LiftedPatch p;
    ASSERT_EQ(p.fit(0.01, 2.0, 2), 0);
    const psurface* s = p.patch();
    EXPECT_EQ(s->degree_u, 3);
    for (int c = 0; c < s->ncols; c++) {
        const double* q = s->rows[0][c];
        EXPECT_NEAR(std::hypot(q[1] + s->origin[1], q[2] + s->origin[2]), 1.0, 1e-5) << c;
    }
    p.expect_edge_curve_on_cylinder(2.0);
}

TEST(FitPsurfBoundaryToSurface, RowBeyondTheEdgeKeepsItsPlace)
{
    // The edge runs along the v = 0 side from x = 0 to x = 1 only. The row over the edge goes
    // onto the cylinder; its far end, a side's length beyond the edge, keeps its place.
    LiftedPatch p;
    ASSERT_EQ(p.fit(0.0, 1.0, 7), 0);
    const psurface* s = p.patch();
    const double* last = s->rows[0][s->ncols - 1];
    EXPECT_NEAR(last[0] + s->origin[0], 2.0, 1e-12);
    EXPECT_NEAR(last[2] + s->origin[2], 1.02, 1e-12);
    p.expect_edge_curve_on_cylinder(1.0);
}

} // namespace
