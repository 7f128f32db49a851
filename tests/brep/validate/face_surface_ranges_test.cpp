// Loops of a face on a surface closed in u (range 0..4) moved by whole periods into the
// surface's box, whichever loop comes first: a face covering the whole period (an outer loop
// round the seam) with a hole, the outer loop given a period off.
#include "brep/validate/face_surface_ranges.h"

#include "geom/eval/face_fixtures.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The u extent of loop d's uv curves.
void loop_u_extent(const face* f, int d, double* lo, double* hi)
{
    int first = 0;
    for (int l = 0; l < d; l++) first += f->nedges[l];
    *lo = 1e300;
    *hi = -1e300;
    for (int k = first; k < first + f->nedges[d]; k++)
        for (int i = 0; i < f->curvelist[k]->npoints; i++) {
            *lo = std::min(*lo, uv_pole(f->curvelist[k], i, 0));
            *hi = std::max(*hi, uv_pole(f->curvelist[k], i, 0));
        }
}

}  // namespace

TEST(FaceSurfaceRanges, LoopsOutsideTheBoxMoveInWhicheverLoopComesFirst)
{
    const double box[4] = {0.0, 0.0, 4.0, 1.0};
    auto outer = [](double shift) { return uv_polygon({shift, 0, 4 + shift, 0, 4 + shift, 1, shift, 1}, 1); };
    auto hole = [](double shift) { return uv_polygon({1 + shift, .3, 1 + shift, .6, 2 + shift, .6, 2 + shift, .3}, 2); };
    const struct {
        const char* name;
        std::vector<std::vector<uv_use>> loops;
        int outer_loop;
    } cases[] = {
        {"outer loop first, a period below", {outer(-4), hole(0)}, 0},
        {"hole first, outer loop a period below", {hole(0), outer(-4)}, 1},
        {"hole first, outer loop a period above", {hole(0), outer(4)}, 1},
        {"both a period above", {hole(4), outer(4)}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        face* f = make_uv_face(1, c.loops);
        ASSERT_EQ(align_face_loops_across_seam(f, 1, 0, box), 0);
        double lo = 0, hi = 0;
        loop_u_extent(f, c.outer_loop, &lo, &hi);
        EXPECT_NEAR(lo, 0.0, 1e-12);
        EXPECT_NEAR(hi, 4.0, 1e-12);
        loop_u_extent(f, 1 - c.outer_loop, &lo, &hi);
        EXPECT_NEAR(lo, 1.0, 1e-12);
        EXPECT_NEAR(hi, 2.0, 1e-12);
        free_face(&f);
    }
}
