/*
 * Builds small four-sided faces on a cylinder, a sphere and a ruled surface, and checks that
 * changing the surface's type leaves the uv boundary curves on their 3-D edges. One test wraps the
 * face in a solid, extracts it into a work block and runs the whole preparation there; the other
 * converts the surface directly in the model's entries. Both run from tables pairing a face
 * builder with the surface type expected afterwards.
 */
#include "facets/face_grid_setup.h"
#include "facets/face_preparation.h"
#include "facets/facet_settings.h"
#include "facets/work_solid_fixture.h"

#include "brep/validate/face_curvelist.h"
#include "brep/validate/face_extraction.h"
#include "model/gco_entries.h"
#include "model/ogl_fsurf.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<double> xyz(std::initializer_list<double> v) { return std::vector<double>(v); }

// The loop runs p, q, t, r and back to p. The top arc is built from v0 to v1 like the bottom one,
// so it is used with -1; the left side is already built downwards from r to p, so it is used with
// 1.
int cylinder_face(FaceModel& m, double v0, double v1, double z0, double z1)
{
    const double o[3] = {0, 0, 0}, a[3] = {0, 0, z0}, b[3] = {0, 0, z1};
    m.add_surface(GCO_CYLINDER, create_cylinder(3002, 2.0, o));
    const double c0 = 2 * std::cos(v0), s0 = 2 * std::sin(v0), c1 = 2 * std::cos(v1), s1 = 2 * std::sin(v1);
    const int p = m.add_vertex(c0, s0, z0), q = m.add_vertex(c1, s1, z0), r = m.add_vertex(c0, s0, z1),
              t = m.add_vertex(c1, s1, z1);
    const int bottom = add_shared_edge(m, GCO_CONIC, make_arc(a, 2, v0, v1), p, q);
    const int right = add_shared_edge(m, GCO_STRING, make_string(xyz({c1, s1, z0, c1, s1, z1})), q, t);
    const int top = add_shared_edge(m, GCO_CONIC, make_arc(b, 2, v0, v1), r, t);
    const int left = add_shared_edge(m, GCO_STRING, make_string(xyz({c0, s0, z1, c0, s0, z0})), r, p);
    return m.add_face({{{bottom, 1}, {right, 1}, {top, -1}, {left, 1}}});
}

// A patch of a sphere of radius 3 between latitudes 0.2 and 0.8 and longitudes 0 and 1.
int sphere_patch(FaceModel& m)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_SPHERE, create_sphere(3202, 3.0, o));
    // Unlike those of cylinder_face, these edges are added without vertices; the test using this
    // patch makes no solid.
    const int low = m.add_edge(GCO_CONIC, sphere_parallel(3, 0.2, 0, 1));
    const int east = m.add_edge(GCO_CONIC, sphere_meridian(3, 1, 0.2, 0.8));
    const int high = m.add_edge(GCO_CONIC, sphere_parallel(3, 0.8, 0, 1));
    const int west = m.add_edge(GCO_CONIC, sphere_meridian(3, 0, 0.2, 0.8));
    return m.add_face({{{low, 1}, {east, 1}, {high, -1}, {west, -1}}});
}

// A ruled surface between two quarter circles of radius 2 at heights 0 and 2, bounded by
// its four sides.
int ruled_patch(FaceModel& m)
{
    const double o[3] = {0, 0, 0}, up[3] = {0, 0, 2};
    conic* c1 = make_arc(o, 2, 0, PI / 2);
    conic* c2 = make_arc(up, 2, 0, PI / 2);
    generator* g1 = make_generator(GCO_CONIC, c1);
    generator* g2 = make_generator(GCO_CONIC, c2);
    free_conic(&c1);
    free_conic(&c2);
    // The order is start and end of the lower arc, then start and end of the upper one.
    string* corners = make_string({2, 0, 0, 0, 2, 0, 2, 0, 2, 0, 2, 2});
    m.add_surface(GCO_RSURFACE, create_rsurface(RSURFACE_CURVES, 0, 0, 0.0, 1.0, &corners, &g1, &g2));
    free_string(&corners);
    free_generator(&g1);
    free_generator(&g2);
    // The boundary gets arcs of its own, as c1 and c2 were released above.
    const int bottom = m.add_edge(GCO_CONIC, make_arc(o, 2, 0, PI / 2));
    const int right = m.add_edge(GCO_STRING, make_string(xyz({0, 2, 0, 0, 2, 2})));
    const int top = m.add_edge(GCO_CONIC, make_arc(up, 2, 0, PI / 2));
    const int left = m.add_edge(GCO_STRING, make_string(xyz({2, 0, 2, 2, 0, 0})));
    return m.add_face({{{bottom, 1}, {right, 1}, {top, -1}, {left, 1}}});
}

struct prep_case {
    std::string name;
    std::function<int(FaceModel&)> make;
    int type_after;
};

}  // namespace

TEST(FacePreparation, ConvertedSurfacesKeepTheBoundary)
{
    const std::vector<prep_case> cases = {
        {"cylinder patch", [](FaceModel& m) { return cylinder_face(m, 0.3, 2.0, 0.5, 3.0); }, GCO_SREVOLUTION},
        {"cylinder patch below zero", [](FaceModel& m) { return cylinder_face(m, 1.0, 2.5, -2.0, -0.5); }, GCO_SREVOLUTION},
    };
    for (const prep_case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceModel m;
        int f = c.make(m);
        make_solid(m, f);
        gco_block work{nullptr, 0, 0, 3};
        int solid = -1;
        ASSERT_EQ(extract_face_to_block(m.entries(), f, 0, &work, &solid), 0);
        facet_tol_restore keep;
        // The uv curves are held to 1e-5 below, a thousand times tighter than this tolerance, so
        // the conversion may not use it up as slack.
        facet_tol = 0.01;
        ASSERT_EQ(prepare_ogl_face_solid(&work, solid), 0);
        // Looked up after the preparation, which is handed the block itself; the surface is
        // likewise found through the face's surfid, not an index noted earlier.
        const brep* b = static_cast<const brep*>(work.items[solid].data);
        int wf = b->faceid[0];
        const face* fc = static_cast<const face*>(work.items[wf].data);
        EXPECT_EQ(work.items[fc->surfid].header->type, c.type_after);
        // edgeptr and curvelist run on over all loops, so the loop counts are summed to index them
        // flat.
        int total = 0;
        for (int l = 0; l < fc->ndom; ++l) total += fc->nedges[l];
        for (int u = 0; u < total; ++u) {
            int e = fc->edgeptr[u];
            if (e <= 0) continue;
            ASSERT_NE(fc->curvelist[u], nullptr);
            const edge* ed = static_cast<const edge*>(work.items[e].data);
            // The uv curve on the new surface still runs along the edge's 3-D curve.
            EXPECT_LT(uv_curve_deviation(work.items, fc->surfid, ed->curvid, fc->curvelist[u]), 1e-5) << "use " << u;
        }
        // The prepared solid takes the face set-up.
        EXPECT_EQ(build_ogl_face_grid(work.items, solid), 0);
        free_gco_block(&work);
    }
}

TEST(FacePreparation, SurfaceConversionsCarryTheUvCurves)
{
    const std::vector<prep_case> cases = {
        {"cylinder patch", [](FaceModel& m) { return cylinder_face(m, 0.3, 2.0, 0.5, 3.0); }, GCO_SREVOLUTION},
        {"sphere patch", sphere_patch, GCO_SREVOLUTION},
        {"ruled patch", ruled_patch, GCO_PSURFACE},
    };
    for (const prep_case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceModel m;
        int f = c.make(m);
        // The uv curves must exist before the conversion, which has to carry them over to the new
        // surface.
        ASSERT_EQ(make_face_curvelist(m.entries(), f), 0);
        // Read before converting, because the entry at m.surface itself changes type.
        int type = m.entries()[m.surface].header->type;
        // The cylinder is the fallback, so a case on another surface type needs its own branch
        // here.
        int rc = type == GCO_SPHERE     ? convert_face_sphere(m.entries(), f, m.surface)
                 : type == GCO_RSURFACE ? convert_face_rsurface(m.entries(), f, m.surface)
                                        : convert_face_cylinder(m.entries(), f, m.surface);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(m.entries()[m.surface].header->type, c.type_after);
        const face* fc = m.face_record(f);
        // Each builder makes a single loop, so nedges[0] covers the whole boundary.
        for (int u = 0; u < fc->nedges[0]; ++u) {
            const edge* ed = static_cast<const edge*>(m.entries()[fc->edgeptr[u]].data);
            EXPECT_LT(uv_curve_deviation(m.entries(), m.surface, ed->curvid, fc->curvelist[u]), 1e-5) << "use " << u;
        }
    }
}
