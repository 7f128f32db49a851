// Corner cuts of uv loops: side curves that run on past the corner they share with their
// neighbour (edge curves overshooting each other at a vertex) are cut where the neighbour ends;
// real gaps, joints and long runs past a corner are left alone.

#include "brep/validate/loop_corner_cuts.h"

#include "brep/validate/brep_face_fixture.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/face_fixtures.h"

#include <cmath>

namespace {

struct corner_case {
    const char* name;
    std::vector<double> lines;     // per use u0 v0 u1 v1 of a straight uv curve, in loop order
    int cuts;                      // curves expected cut
    bool meets;                    // every curve then ends where the next one starts
};

// The unit square run anticlockwise; the overshoot is a quarter of a percent of a side.
const double O = 0.0025;

const corner_case CORNER_CASES[] = {
    {"square already closed", {0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1, 0, 0}, 0, true},
    // The two sides start before their corners, as edge curves that run past a vertex give.
    {"sides start past the corner", {0, 0, 1, 0, 1, -O, 1, 1, 1, 1, 0, 1, 0, 1 + O, 0, 0}, 2, true},
    // The bottom and the top end past the corner the next side starts at.
    {"curves end past the corner", {0, 0, 1 + O, 0, 1, 0, 1, 1, 1, 1, -O, 1, 0, 1, 0, 0}, 2, true},
    // The right side starts beside the bottom's end, not on its line: a gap, no overshoot.
    {"side offset from the corner", {0, 0, 1, 0, 1 + O, 0, 1 + O, 1, 1 + O, 1, 0, 1, 0, 1, 0, 0}, 0, false},
    // A run past the corner longer than a tenth of the side is no overshoot to cut.
    {"long run past the corner", {0, 0, 1, 0, 1, -0.2, 1, 1, 1, 1, 0, 1, 0, 1, 0, 0}, 0, false},
};

double end_gap(const pcurve* a, const pcurve* b)
{
    return std::hypot(uv_end(a, 0) - uv_start(b, 0), uv_end(a, 1) - uv_start(b, 1));
}

TEST(LoopCornerCutsTest, OvershootsAreCutAtTheCorner)
{
    for (const corner_case& c : CORNER_CASES) {
        SCOPED_TRACE(c.name);
        FaceModel m;
        m.add_surface(GCO_PLANE, create_plane(-1));
        std::vector<uv_use> loop;
        const int n = (int)c.lines.size() / 4;
        for (int i = 0; i < n; i++) {
            const double* l = &c.lines[4 * i];
            loop.push_back({uv_line(l[0], l[1], l[2], l[3]), i + 1, 1});
        }
        face* f = make_uv_face(m.surface, {loop});
        m.block.add(GCO_FACE, f);
        EXPECT_EQ(c.cuts, cut_uv_overshoots_at_corners(f));
        for (int i = 0; i < n; i++) {
            const pcurve* a = f->curvelist[i];
            const pcurve* b = f->curvelist[(i + 1) % n];
            if (c.meets) {
                EXPECT_LT(end_gap(a, b), 1e-6) << i;
            }
            // A curve keeps its line: every pole stays on the segment it was given.
            const double* l = &c.lines[4 * i];
            for (int k = 0; k < a->npoints; k++) {
                const double u = a->points[k][0] + a->origin[0], v = a->points[k][1] + a->origin[1];
                const double cross = (l[2] - l[0]) * (v - l[1]) - (l[3] - l[1]) * (u - l[0]);
                EXPECT_NEAR(0, cross, 1e-9) << i;
                EXPECT_GE(u, std::min(l[0], l[2]) - 1e-9);
                EXPECT_LE(u, std::max(l[0], l[2]) + 1e-9);
                EXPECT_GE(v, std::min(l[1], l[3]) - 1e-9);
                EXPECT_LE(v, std::max(l[1], l[3]) + 1e-9);
            }
        }
        if (c.meets) {
            // The square's corners and nothing past them.
            for (int i = 0; i < n; i++) {
                const pcurve* a = f->curvelist[i];
                EXPECT_GE(uv_start(a, 0), -1e-6);
                EXPECT_LE(uv_start(a, 0), 1 + 1e-6);
                EXPECT_GE(uv_start(a, 1), -1e-6);
                EXPECT_LE(uv_start(a, 1), 1 + 1e-6);
            }
        }
    }
}

}  // namespace
