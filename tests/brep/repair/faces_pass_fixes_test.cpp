#include "brep/repair/faces_pass_fixes.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/eval/face_fixtures.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const double FIX_TOL = 0.001;

// A flat linear-by-linear psurface with rows at y = 0, y = gap and y = 2 (v knots 0, 1, 2).
psurface* sliver_psurface(char form, double gap)
{
    const std::vector<double> poles = {0, 0, 0, 1, 3, 0, 0, 1, 0, gap, 0, 1, 3, gap, 0, 1, 0, 2, 0, 1, 3, 2, 0, 1};
    return make_psurface(form, 1, 1, 2, 3, poles, {0, 1}, {0, 1, 2}, 0);
}

// A surface of revolution about z of the straight generator from a to b (u 0..1), turned from
// angle v0 to v1.
srevolution* line_srevolution(const std::vector<double>& a, const std::vector<double>& b, double v0, double v1)
{
    string* line = make_string({a[0], a[1], a[2], b[0], b[1], b[2]});
    generator* g = make_generator(GCO_STRING, line);
    free_string(&line);
    string* axis = make_string({0, 0, 0, 0, 0, 1});
    srevolution* s = create_srevolution(1300, v0, v1, &axis, &g);
    free_string(&axis);
    free_generator(&g);
    return s;
}

}  // namespace

TEST(AvoidPsurfaceSmallPatches, SliverEndSpanIsCutOff)
{
    PsurfacePtr original(sliver_psurface('n', 1e-4));
    PsurfacePtr s(sliver_psurface('n', 1e-4));
    avoid_psurface_small_patches(s.get(), FIX_TOL);
    ASSERT_EQ(s->nrows, 2);
    // The kept part: the rows at y = 1e-4 and y = 2.
    EXPECT_NEAR(s->rows[0][0][1], 1e-4, 1e-15);
    EXPECT_NEAR(s->rows[0][s->ncols][1], 2.0, 1e-15);
    // A wide first span, a form-'s' net and a net narrower than the tolerance everywhere stay.
    PsurfacePtr wide(sliver_psurface('n', 0.5));
    avoid_psurface_small_patches(wide.get(), FIX_TOL);
    EXPECT_EQ(wide->nrows, 3);
    PsurfacePtr uniform(sliver_psurface('s', 1e-4));
    avoid_psurface_small_patches(uniform.get(), FIX_TOL);
    EXPECT_EQ(uniform->nrows, 3);
    const std::vector<double> thin = {0, 0, 0, 1, 3, 0, 0, 1, 0, 1e-4, 0, 1, 3, 1e-4, 0, 1, 0, 2e-4, 0, 1, 3, 2e-4, 0, 1};
    PsurfacePtr narrow(make_psurface('n', 1, 1, 2, 3, thin, {0, 1}, {0, 1, 2}, 0));
    avoid_psurface_small_patches(narrow.get(), FIX_TOL);
    EXPECT_EQ(narrow->nrows, 3);
}

TEST(MoveSrevGeneratorEndsToAxis, EndNearTheAxisMovesOntoIt)
{
    srevolution* s = line_srevolution({1e-4, 0, 0}, {1, 0, 1}, 0, 2 * PI);
    ASSERT_EQ(move_srev_generator_ends_to_axis(s, FIX_TOL), 0);
    const double* start = ((string*)s->generator->curve)->sections[0].points[0];
    EXPECT_EQ(start[0], 0.0);
    EXPECT_EQ(start[1], 0.0);
    const double* end = ((string*)s->generator->curve)->sections[0].points[1];
    EXPECT_EQ(end[0], 1.0);   // far from the axis: stays
    free_srevolution(&s);
}

TEST(ExtendSrevRangeToFace, OpenRangeWidensToTheFace)
{
    TestBlock block;
    const int s = block.add(GCO_SREVOLUTION, line_srevolution({1, 0, 0}, {2, 0, 1}, 0, PI / 2));
    // The face sticks out by 0.2 below the v range: v is widened by that plus 5e-5 of its width.
    const double v0 = -0.2, v1 = PI / 2;
    const int f = block.add(GCO_FACE, make_uv_face(s, {uv_polygon({0.2, v0, 0.8, v0, 0.8, v1, 0.2, v1})}));
    EXPECT_EQ(extend_srev_range_to_face(block.entries(), f), 1);
    double box[4];
    get_surface_param_range(block.entries(), s, box);
    EXPECT_NEAR(box[1], v0 - 5e-5 * (v1 - v0), 1e-12);
    EXPECT_NEAR(box[3], PI / 2, 1e-12);
    // Nothing more to do the second time; a face on another surface type gives -1.
    EXPECT_EQ(extend_srev_range_to_face(block.entries(), f), 0);
    EXPECT_EQ(extend_tcyl_range_to_face(block.entries(), f), -1);
}
