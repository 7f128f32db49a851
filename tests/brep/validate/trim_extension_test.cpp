// Surfaces widened for uv curves that run past them: a bilinear psurface patch extended by
// extrapolation (closed form: the plane it spans), faces that fit, extensions too large to
// make, analytic surfaces left alone and a ruled surface refused.
#include "brep/validate/trim_extension.h"
#include "brep/validate/solid_block_fixture.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "model/curve_records.h"
#include "model/progress_fixture.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A face on the surface whose one loop is the uv polygon given (real edge uses, ids 1..n as
// placeholders), optionally behind a vertex loop.
int polygon_face(SolidBlock& m, int surface, const std::vector<double>& uv, bool vertex_loop_first = false)
{
    const int n = (int)uv.size() / 2;
    const int extra = vertex_loop_first ? 1 : 0;
    face* f = create_face(FACE_ARRAYS, -1, surface, 1 + extra, n + extra, 1);
    if (vertex_loop_first) {
        f->nedges[0] = 1;
        f->edgeptr[0] = -1;
        create_uv_line_pcurve(5, 5, 6, 6, &f->curvelist[0]);
    }
    f->nedges[extra] = n;
    for (int i = 0; i < n; i++) {
        f->edgeptr[extra + i] = 1 + i;
        create_uv_line_pcurve(uv[2 * i], uv[2 * i + 1], uv[2 * ((i + 1) % n)], uv[2 * ((i + 1) % n) + 1],
                              &f->curvelist[extra + i]);
    }
    return m.add(GCO_FACE, f);
}

// The plane z = 0 as a bilinear psurface over [0, 1] x [0, 1]: point (2u, 3v, 0).
psurface* bilinear()
{
    return make_psurface('n', 1, 1, 2, 2, {0, 0, 0, 1, 2, 0, 0, 1, 0, 3, 0, 1, 2, 3, 0, 1}, {0, 1}, {0, 1}, 0);
}

}  // namespace

class TrimExtension : public ProgressFixture {};

TEST_F(TrimExtension, PsurfaceIsExtrapolatedToTheFaceAndKeepsItsPoints)
{
    struct Case {
        const char* name;
        std::vector<double> uv;
        double box[4];      // the surface's range afterwards (within the margins)
        const char* text;   // what the report says, up to the face's id
    };
    const Case cases[] = {
        {"inside", {.1, .1, .9, .1, .9, .9}, {0, 0, 1, 1}, ""},
        {"within the margin", {-1e-5, .1, .9, .1, .9, 1 + 1e-5}, {0, 0, 1, 1}, ""},
        {"past u and v", {-.2, .1, .9, -.1, 1.3, .9}, {-.2, -.1, 1.3, 1}, ""},
        {"far below u", {-1.5, .1, .9, .1, .9, .9}, {0, 0, 1, 1},
         "Large U surface extension for extrapolated surface trim - ignoring (face "},
        {"far above v", {.1, .1, .9, .1, .9, 2.5}, {0, 0, 1, 1},
         "Large V surface extension for extrapolated surface trim - ignoring (face "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolidBlock m;
        m.add(GCO_POINT, nullptr);
        const int s = m.add(GCO_PSURFACE, bilinear());
        const int f = polygon_face(m, s, c.uv);
        const size_t before = written().size();
        ASSERT_EQ(extend_surface_for_trim(m.entries(), f), 0);
        // The report names the face by its id.
        EXPECT_EQ(written().substr(before), *c.text ? c.text + std::to_string(f) + ")\n" : std::string());
        int cu = 0, cv = 0;
        double box[4];
        ASSERT_EQ(get_surface_closed_condition(m.entries(), s, &cu, &cv, box), 0);
        for (int k = 0; k < 4; k++) EXPECT_NEAR(box[k], c.box[k], 1e-9) << k;
        // Every point of the new range is the plane's point (2u, 3v, 0): the old range unchanged.
        for (double u : {box[0], 0.0, .5, box[2]})
            for (double v : {box[1], .25, 1.0, box[3]}) {
                const double uv[2] = {u, v};
                double p[3];
                ASSERT_EQ(eval_gco_surface_points(m.entries(), s, 1, uv, p), 0);
                EXPECT_NEAR(p[0], 2 * u, 1e-9);
                EXPECT_NEAR(p[1], 3 * v, 1e-9);
                EXPECT_NEAR(p[2], 0, 1e-12);
            }
    }
}

TEST_F(TrimExtension, FaceStartingWithAVertexLoopTakesTheBoxCorner)
{
    // Only the vertex loop's curve (ignored) lies outside; the real loop fits.
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const int s = m.add(GCO_PSURFACE, bilinear());
    const int f = polygon_face(m, s, {.1, .1, .9, .1, .9, .9}, true);
    ASSERT_EQ(extend_surface_for_trim(m.entries(), f), 0);
    int cu = 0, cv = 0;
    double box[4];
    ASSERT_EQ(get_surface_closed_condition(m.entries(), s, &cu, &cv, box), 0);
    EXPECT_NEAR(box[2], 1, 1e-12);
    EXPECT_NEAR(box[3], 1, 1e-12);
}

TEST_F(TrimExtension, AnalyticSurfacesStayAndRuledSurfacesAreRefused)
{
    {
        SolidBlock m;
        m.add(GCO_POINT, nullptr);
        const double o[3] = {0, 0, 0};
        const int s = m.add(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
        int cu = 0, cv = 0;
        double box[4];
        ASSERT_EQ(get_surface_closed_condition(m.entries(), s, &cu, &cv, box), 0);
        const double far = box[2] + (box[2] - box[0]);
        const int f = polygon_face(m, s, {box[0], box[1], far, box[1], far, box[3]});
        EXPECT_EQ(extend_surface_for_trim(m.entries(), f), 0);
        EXPECT_EQ(written(), "");
    }
    {
        SolidBlock m;
        m.add(GCO_POINT, nullptr);
        const int s = m.add(GCO_RSURFACE, create_rsurface(-1));
        int cu = 0, cv = 0;
        double box[4];
        ASSERT_EQ(get_surface_closed_condition(m.entries(), s, &cu, &cv, box), 0);
        ASSERT_EQ(cu, 0);
        const int f = polygon_face(m, s, {box[0] - .5, box[1], box[2], box[1], box[2], box[3]});
        EXPECT_EQ(extend_surface_for_trim(m.entries(), f), -1);
        EXPECT_EQ(written(), "Error in surface extension for extrapolated surface trim\nUnsupported surface type\n");
    }
}
