// Every allocation of the facetting of a face and of a solid made to fail in turn: the record
// always agrees with its counts (every index lies within the stored points), facets lost to a
// failure are reported, and nothing leaks (LeakSanitizer).
#include "facets/face_facets.h"
#include "facets/facet_face_fixture.h"
#include "facets/work_solid_fixture.h"

#include "model/gco_alloc.h"
#include "model/model_test_support.h"
#include "model/ogl_fsurf.h"
#include "prim/prim_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// "" when the record's counts and arrays agree and every loop index names a stored point.
std::string record_problem(const ogl_fsurf& r)
{
    if (r.npoints < 0 || r.nfacets < 0 || r.npoints > r.max_points || r.nfacets > r.max_facets)
        return "counts beyond capacities";
    if ((r.npoints > 0 && (!r.points || !r.uv)) || (r.nfacets > 0 && !r.facets)) return "counts without arrays";
    for (int f = 0; f < r.nfacets; ++f) {
        const ogl_facet& facet = r.facets[f];
        if (facet.nloops < 1 || !facet.loops) return "facet " + std::to_string(f) + " without a loop";
        for (int k = 1; k <= facet.loops[0]; ++k)
            if (facet.loops[k] < 0 || facet.loops[k] >= r.npoints) return "facet " + std::to_string(f) + " beyond the points";
    }
    return "";
}

struct alloc_case {
    const char* name;
    std::function<int(FaceModel&)> make;
};

}  // namespace

// Makes every allocation of `facet` fail in turn and checks each record it leaves; `facets` is
// the count of a run without failure. A face refused with -1 is reported by its caller and
// hands back an empty record; a solid refused with -1 keeps the faces before the failure and
// says so itself.
// A standalone surface (`loss_reported` false) ends at its last row that could be evaluated,
// without a message.
void sweep_facetting_failures(const std::function<int(ogl_fsurf*)>& facet, int facets, bool solid,
                              bool loss_reported = true)
{
    int failed_runs = 0;
    for (long k = 0; k < 100000; ++k) {
        ProgressCapture capture;
        ogl_fsurf r;
        init_ogl_fsurf(&r);
        gco_fail_alloc_after(k);
        const int rc = facet(&r);
        const bool failed = !gco_alloc_failure_pending();
        gco_fail_alloc_after(-1);
        if (!failed) {
            // Every allocation of the facetting has been made to fail once.
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(r.nfacets, facets);
            free_ogl_fsurf(&r);
            break;
        }
        ++failed_runs;
        SCOPED_TRACE("allocation " + std::to_string(k));
        EXPECT_EQ(record_problem(r), "");
        if (rc != 0) {
            EXPECT_EQ(rc, -1);
            if (solid) {
                EXPECT_NE(capture.text(), "");
            } else {
                EXPECT_EQ(r.nfacets, 0);
                EXPECT_EQ(r.npoints, 0);
            }
        } else if (r.nfacets != facets && loss_reported) {
            // Facets lost to a failure inside an accepted entity are never lost silently.
            EXPECT_NE(capture.text(), "");
        }
        free_ogl_fsurf(&r);
    }
    EXPECT_GT(failed_runs, 0);
}

TEST(FacetAllocationFailures, FacesStayConsistentAndLossIsReported)
{
    const xy_loop square = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    const xy_loop hole = {{1, 1}, {1, 2}, {2.5, 2}, {2.5, 1}};
    const alloc_case cases[] = {
        {"square_with_hole", [=](FaceModel& m) { return polygon_face(m, {square, hole}); }},
        {"cylinder_across_seam", [](FaceModel& m) { return cylinder_face(m, -1, 1, 0, 1); }},
        {"sphere_patch", [](FaceModel& m) { return sphere_patch(m, 0.2, 0.8, 0, 1); }},
    };
    for (const alloc_case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceModel m;
        const int f = c.make(m);
        make_solid(m, f);
        Facet_Tol_Scope scope(0.02);
        ogl_fsurf whole;
        init_ogl_fsurf(&whole);
        ASSERT_EQ(create_face_ogl_fsurf(m.entries(), f, &whole), 0);
        ASSERT_GT(whole.nfacets, 0);
        const int facets = whole.nfacets;
        free_ogl_fsurf(&whole);
        sweep_facetting_failures([&](ogl_fsurf* r) { return create_face_ogl_fsurf(m.entries(), f, r); }, facets, false);
    }
}

// A failure in one face of a solid keeps the faces before it (and releases what it drops).
TEST(FacetAllocationFailures, SolidKeepsItsOtherFaces)
{
    const double o[3] = {0, 0, 0}, axis[3] = {0, 0, 3};
    RotPrimitive cylinder(3, o, axis, 0, 1.5);
    ArrayHolder solid;
    ASSERT_EQ(create_psol_brep(&cylinder.entry, 0, &solid.items, &solid.count), 0);
    Facet_Tol_Scope scope(0.05);
    ogl_fsurf whole;
    init_ogl_fsurf(&whole);
    ASSERT_EQ(create_solid_ogl_fsurf(solid.items, 0, &whole), 0);
    ASSERT_GT(whole.nfacets, 0);
    const int facets = whole.nfacets;
    free_ogl_fsurf(&whole);
    sweep_facetting_failures([&](ogl_fsurf* r) { return create_solid_ogl_fsurf(solid.items, 0, r); }, facets, true);
}

TEST(FacetAllocationFailures, StandaloneSurfaceStaysConsistent)
{
    FaceModel m;
    const int s = m.add_surface(GCO_PSURFACE, psurface_fixtures::make_cylinder_patch(2, 2.0, 3.0));
    Facet_Tol_Scope scope(0.02);
    ogl_fsurf whole;
    init_ogl_fsurf(&whole);
    ASSERT_EQ(create_surface_ogl_fsurf(m.entries(), s, &whole), 0);
    ASSERT_GT(whole.nfacets, 0);
    const int facets = whole.nfacets;
    free_ogl_fsurf(&whole);
    sweep_facetting_failures([&](ogl_fsurf* r) { return create_surface_ogl_fsurf(m.entries(), s, r); }, facets, false,
                             false);
}
