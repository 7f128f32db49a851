/*
 * Boxes each segment of a polyline, sorts the boxes by low u and compares each one with those
 * after it. Pairs that overlap in v as well go to the caller's visit function by segment number.
 * The slack is added before the sort, so order and tests all use the widened boxes.
 */
#include "facets/segment_box_sweep.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct swept_segment_box {
    double lo_u, hi_u, lo_v, hi_v;
    int s;
};

}  // namespace

double crossing_box_slack(double lo_u, double hi_u, double lo_v, double hi_v)
{
    const double size = std::fmax(hi_u - lo_u, hi_v - lo_v);
    const double scale = std::fmax(std::fmax(std::fabs(lo_u), std::fabs(hi_u)), std::fmax(std::fabs(lo_v), std::fabs(hi_v)));
    return 1e-6 * size + 1e-12 * scale;
}

int sweep_overlapping_segments(const double* pts, int npts, int nseg, const std::function<bool(int, int)>& visit)
{
    if (npts < 2 || nseg < 2) return 0;
    std::vector<swept_segment_box> boxes;
    boxes.reserve(nseg);
    for (int s = 0; s < nseg; ++s) {
        const double* A = pts + 2 * s;
        // The modulo closes the loop: with npts 4, segment 3 runs from point 3 to point 0, while
        // nseg 3 leaves the polyline open.
        const double* B = pts + 2 * ((s + 1) % npts);
        if (!std::isfinite(A[0]) || !std::isfinite(A[1]) || !std::isfinite(B[0]) || !std::isfinite(B[1])) continue;
        swept_segment_box x;
        x.lo_u = std::fmin(A[0], B[0]);
        x.hi_u = std::fmax(A[0], B[0]);
        x.lo_v = std::fmin(A[1], B[1]);
        x.hi_v = std::fmax(A[1], B[1]);
        const double slack = crossing_box_slack(x.lo_u, x.hi_u, x.lo_v, x.hi_v);
        x.lo_u -= slack;
        x.hi_u += slack;
        x.lo_v -= slack;
        x.hi_v += slack;
        x.s = s;
        boxes.push_back(x);
    }
    std::sort(boxes.begin(), boxes.end(), [](const swept_segment_box& a, const swept_segment_box& b) {
        // Ties go by segment number, so the order of visits is the same from run to run.
        return a.lo_u < b.lo_u || (a.lo_u == b.lo_u && a.s < b.s);
    });
    long long met = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const swept_segment_box& x = boxes[i];
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const swept_segment_box& y = boxes[j];
            // Low u only grows from here on: with x ending at 3, a box starting at 5 ends the
            // scan.
            if (y.lo_u > x.hi_u) break;
            if (y.lo_v > x.hi_v || y.hi_v < x.lo_v) continue;
            if (++met > max_swept_segment_pairs) return -1;
            if (!visit(std::min(x.s, y.s), std::max(x.s, y.s))) return 0;
        }
    }
    return 0;
}
