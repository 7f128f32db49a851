// Lines, planes and circles: pure functions of their arguments with fixed thresholds for
// degenerate input.
#include "geom/eval/base/lines_planes.h"

#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <cmath>

namespace {
// Squared segment length under which a line through two points is degenerate.
const double MIN_SEGMENT_SQ = 1e-13;
// Squared direction length under which a line or plane direction is unusable (1e-4 long).
const double MIN_DIRECTION_SQ = 1e-8;
// |cos| under which a line counts as parallel to a plane.
const double PARALLEL_COS = 1e-8;
// Frame tolerance of the 3-D line intersection.
const double LINE_FRAME_TOL = 1e-6;
// Determinant under which the frame way finds the lines parallel.
const double LINE_DET_TOL = 1e-8;
// Sine under which 2-D lines are parallel.
const double LINE_2D_SINE = 1e-4;
// | |cos| - 1 | under which two plane normals are parallel.
const double PARALLEL_NORMALS = 5e-5;
// Second pivot under which the three-plane rows are exchanged.
const double SECOND_PIVOT = 1e-6;
// Shortest directrix.
const double MIN_DIRECTRIX = 1e-8;
// Frame tolerance and collinearity limit of the three-point arc.
const double ARC_TOL = 1e-7;

double len3(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
}

// Takes t from the dot product of p - a with b - a over the squared length, so no square root is
// needed before the distance. For a = (0,0), b = (4,0), p = (1,3): l = 16, ew = 4, t = 0.25, foot
// (1,0), dist 3. foot must not share storage with p, which is still read after foot is written.
void project_point_to_line(const double* a, const double* b, const double* p, int n,
                           double* foot, double* t, double* dist)
{
    double l = 0.0, ew = 0.0;
    for (int i = 0; i < n; i++) {
        double e = b[i] - a[i];
        l += e * e;
        ew += e * (p[i] - a[i]);
    }
    // Dividing by so small an l would make t meaningless, so the nearer end stands in, with t
    // exactly 0 or 1. project_point_to_segment relies on that: its clamp then leaves the result
    // alone.
    if (l < MIN_SEGMENT_SQ) {
        double da = 0.0, db = 0.0;
        for (int i = 0; i < n; i++) {
            da += (p[i] - a[i]) * (p[i] - a[i]);
            db += (p[i] - b[i]) * (p[i] - b[i]);
        }
        const double* end = (db > da) ? a : b;
        for (int i = 0; i < n; i++)
            foot[i] = end[i];
        *t = (db > da) ? 0.0 : 1.0;
        *dist = std::sqrt((db > da) ? da : db);
        return;
    }
    *t = ew / l;
    double d2 = 0.0;
    for (int i = 0; i < n; i++) {
        foot[i] = a[i] + *t * (b[i] - a[i]);
        d2 += (p[i] - foot[i]) * (p[i] - foot[i]);
    }
    *dist = std::sqrt(d2);
}

void project_point_to_segment(const double* a, const double* b, const double* p, int n,
                              double* foot, double* t, double* dist)
{
    project_point_to_line(a, b, p, n, foot, t, dist);
    // Inside the segment the result for the line already holds. Outside it the distance must be
    // taken again, since the old one belongs to a foot beyond the end.
    if (*t < 0.0 || *t > 1.0) {
        // The end is picked while *t still has its unclamped sign; *t is overwritten last.
        const double* end = (*t < 0.0) ? a : b;
        double d2 = 0.0;
        for (int i = 0; i < n; i++) {
            foot[i] = end[i];
            d2 += (p[i] - end[i]) * (p[i] - end[i]);
        }
        *dist = std::sqrt(d2);
        *t = (*t < 0.0) ? 0.0 : 1.0;
    }
}

int intersect_line_with_plane(const double* p, const double* d, const double* q,
                              const double* m, double* out)
{
    double dd, mm;
    dot_product(d, d, &dd);
    dot_product(m, m, &mm);
    // Both lengths are tested before the divisions by them below.
    if (dd < MIN_DIRECTION_SQ || mm < MIN_DIRECTION_SQ)
        return -1;
    double du[3], mu[3];
    for (int i = 0; i < 3; i++) {
        du[i] = d[i] / std::sqrt(dd);
        mu[i] = m[i] / std::sqrt(mm);
    }
    // With unit vectors, s is the signed distance of p from the plane and c the cosine between
    // line and normal, so -s / c is the distance to travel along du. For p = (0,0,5), d = (0,0,-2)
    // and the plane z = 0 with normal (0,0,1): s = 5, c = -1, and 5 units along du reach the
    // origin.
    double pq[3], s, c;
    subtract_points(p, q, pq);
    dot_product(pq, mu, &s);
    dot_product(du, mu, &c);
    // A line lying in the plane is refused here as well, since only the angle is tested.
    if (std::fabs(c) < PARALLEL_COS)
        return -1;
    for (int i = 0; i < 3; i++)
        out[i] = p[i] - (s / c) * du[i];
    return 0;
}

// Solves t1 d1 - t2 d2 = p2 - p1 in a frame whose e1 and e2 span both directions, or in two
// coordinates when that frame cannot be built. t1 and t2 count in multiples of d1 and d2 as given,
// not in lengths. On 0 none of the outputs is written.
int intersect_3d_lines_point_dir(const double* p1, const double* d1, const double* p2,
                                 const double* d2, double* t1, double* t2, double* x)
{
    double n[3], e1[3], e2[3];
    double dp[3];
    subtract_points(p2, p1, dp);
    if (unit_cross_product(d1, d2, n, LINE_FRAME_TOL) == 0
        && unit_cross_product(n, d1, e1, LINE_FRAME_TOL) == 0
        && unit_cross_product(e1, n, e2, LINE_FRAME_TOL) == 0) {
        // The offset along n is left out, so skew lines give their closest points. For p1 = 0, d1
        // = (2,0,0), p2 = (3,1,5), d2 = (0,1,0): e1 = (0,1,0), e2 = (1,0,0), det = 2, t1 = 1.5, t2
        // = -1 and x = (3,0,0), 5 below the other line.
        double d1e1, d1e2, d2e1, d2e2, pe1, pe2;
        dot_product(d1, e1, &d1e1);
        dot_product(d1, e2, &d1e2);
        dot_product(d2, e1, &d2e1);
        dot_product(d2, e2, &d2e2);
        dot_product(dp, e1, &pe1);
        dot_product(dp, e2, &pe2);
        double det = d2e1 * d1e2 - d1e1 * d2e2;
        if (std::fabs(det) < LINE_DET_TOL)
            return 0;
        *t1 = (d2e1 * pe2 - d2e2 * pe1) / det;
        *t2 = (d1e1 * pe2 - d1e2 * pe1) / det;
    } else {
        // Drops coordinate k, where d1 x d2 has its largest component, so that the division by
        // c[k] is the best conditioned. The order i, j, k stays cyclic, which keeps the signs of
        // the two formulas below valid.
        double c[3];
        cross_product(d1, d2, c);
        int i, j, k;
        if (std::fabs(c[2]) > std::fabs(c[0]) && std::fabs(c[2]) > std::fabs(c[1])) {
            i = 0; j = 1; k = 2;
        } else if (std::fabs(c[0]) >= std::fabs(c[2]) && std::fabs(c[0]) > std::fabs(c[1])) {
            i = 1; j = 2; k = 0;
        } else {
            i = 2; j = 0; k = 1;
        }
        double l1 = len3(d1), l2 = len3(d2);
        // The lengths come first because the sine divides by them.
        if (l1 < LINE_FRAME_TOL || l2 < LINE_FRAME_TOL || std::fabs(c[k] / (l1 * l2)) < LINE_DET_TOL)
            return 0;
        *t1 = (d2[i] * (p1[j] - p2[j]) - d2[j] * (p1[i] - p2[i])) / c[k];
        *t2 = (d1[j] * (p2[i] - p1[i]) - d1[i] * (p2[j] - p1[j])) / c[k];
    }
    for (int c = 0; c < 3; c++)
        x[c] = p1[c] + *t1 * d1[c];
    return 1;
}

int intersect_2d_lines_point_dir(const double* p1, const double* d1, const double* p2,
                                 const double* d2, double* t1, double* t2, double* x)
{
    double l1 = std::hypot(d1[0], d1[1]), l2 = std::hypot(d2[0], d2[1]);
    if (l1 < LINE_FRAME_TOL || l2 < LINE_FRAME_TOL)
        return 0;
    // Over l1 l2 this is the sine between the directions, so the parallel test does not depend on
    // their lengths.
    double a = d1[0] * d2[1] - d1[1] * d2[0];
    if (std::fabs(a / (l1 * l2)) < LINE_2D_SINE)
        return 0;
    *t1 = (d2[0] * (p1[1] - p2[1]) - d2[1] * (p1[0] - p2[0])) / a;
    *t2 = (d1[1] * (p2[0] - p1[0]) - d1[0] * (p2[1] - p1[1])) / a;
    x[0] = p1[0] + *t1 * d1[0];
    x[1] = p1[1] + *t1 * d1[1];
    return 1;
}

int intersect_three_planes(const double* q1, const double* m1, const double* q2,
                           const double* m2, const double* q3, const double* m3, double* out)
{
    const double* q[3] = {q1, q2, q3};
    const double* m[3] = {m1, m2, m3};
    // The dot product is a cosine only for unit normals, and they are not normalised here. The
    // limit of 5e-5 corresponds to an angle of about 0.01 radian.
    for (int a = 0; a < 3; a++) {
        int b = (a + 1) % 3;
        double c;
        dot_product(m[a], m[b], &c);
        if (std::fabs(std::fabs(c) - 1.0) < PARALLEL_NORMALS)
            return -1;
    }
    // Rows are ordered for elimination: the largest |x| goes first, then the larger |y| of the
    // other two. Sorting o1 and o2 makes a tie in |y| go to the lower index.
    int first = 0;
    for (int a = 1; a < 3; a++)
        if (std::fabs(m[a][0]) > std::fabs(m[first][0]))
            first = a;
    int o1 = (first + 1) % 3, o2 = (first + 2) % 3;
    if (o1 > o2)
        swap_int_values(&o1, &o2);
    int second = (std::fabs(m[o2][1]) > std::fabs(m[o1][1])) ? o2 : o1;
    int third = (second == o1) ? o2 : o1;
    // This is the y pivot left after x is eliminated. With first (0.8, 0.6, 0) and second (0.64,
    // 0.48, 0.6) it is 0.48 - 0.64 * 0.6 / 0.8 = 0, so the third row takes its place.
    if (std::fabs(m[second][1] - m[second][0] * m[first][1] / m[first][0]) < SECOND_PIVOT)
        swap_int_values(&second, &third);
    const int order[3] = {first, second, third};
    // Three rows of four: the normal, then its dot product with the plane's point as right-hand
    // side.
    double a[12];
    for (int r = 0; r < 3; r++) {
        const double* n = m[order[r]];
        a[4 * r] = n[0];
        a[4 * r + 1] = n[1];
        a[4 * r + 2] = n[2];
        dot_product(n, q[order[r]], &a[4 * r + 3]);
    }
    return solve_linear_system(a, 3, out);
}

int get_tcylinder_direction(const tcylinder* tcyl, double* dir, double* s0, double* s1)
{
    const generator* g = tcyl->directrix;
    // Only the low byte of curve_type is compared; this test must come before the cast to string
    // below.
    if (!g || (g->curve_type & 0xff) != 3 || !g->curve)
        return -1;
    const string* str = (const string*)g->curve;
    if (str->nsections != 1 || str->sections[0].npoints != 2)
        return -1;
    const double* d0 = str->sections[0].points[0];
    const double* d1 = str->sections[0].points[1];
    double d[3];
    subtract_points(d1, d0, d);
    double l = len3(d);
    if (l < MIN_DIRECTRIX)
        return -1;
    for (int i = 0; i < 3; i++)
        dir[i] = d[i] / l;
    // Positions are measured along dir from the model origin, not from the first point: (1,0,0)
    // and (4,0,0) give s0 = 1 and s1 = 4.
    dot_product(dir, d0, s0);
    dot_product(dir, d1, s1);
    return 0;
}

int get_string_line(const string* str, double* pts, double* dir)
{
    if (!str || str->nsections != 1 || str->sections[0].npoints != 2)
        return -1;
    for (int i = 0; i < 3; i++) {
        pts[i] = str->sections[0].points[0][i];
        pts[3 + i] = str->sections[0].points[1][i];
        dir[i] = pts[3 + i] - pts[i];
    }
    // pts and dir are already filled at this point, so they are changed even when -1 is returned.
    if (normalise_vector(dir) != 0) {
        print_error_msg("ERROR: string length too small (< 0. 0000000001) - not processed\n");
        return -1;
    }
    return 0;
}

// Finds the centre in a plane frame at P0 with x towards P1, then builds a second frame at the
// centre with its x axis towards P0. Returns before the conic is made leave *out as it was.
int create_arc_through_3_points(const double* pts, conic** out)
{
    const double* p0 = pts;
    const double* p1 = pts + 3;
    const double* p2 = pts + 6;
    double x[3], d20[3], z[3], y[3];
    subtract_points(p1, p0, x);
    subtract_points(p2, p0, d20);
    if (normalise_vector(x) != 0)
        return -1;
    if (unit_cross_product(x, d20, z, ARC_TOL) != 0 || unit_cross_product(z, x, y, ARC_TOL) != 0)
        return -1;
    double d10[3];
    subtract_points(p1, p0, d10);
    double x1, x2, y2;
    dot_product(d10, x, &x1);
    dot_product(d20, x, &x2);
    dot_product(d20, y, &y2);
    if (std::fabs(y2) < ARC_TOL)
        return -1;
    // The centre is equally far from (0,0), (x1,0) and (x2,y2). For P0 = (0,0,0), P1 = (2,0,0), P2
    // = (2,2,0): x1 = x2 = y2 = 2, so cx = 1, cy = 1 and the radius is sqrt(2).
    double cx = x1 / 2.0;
    double cy = y2 / 2.0 + (x2 - x1) * x2 / (2.0 * y2);
    double centre[3], xr[3], yr[3];
    for (int i = 0; i < 3; i++)
        centre[i] = p0[i] + cx * x[i] + cy * y[i];
    subtract_points(p0, centre, xr);
    double radius = len3(xr);
    if (normalise_vector(xr) != 0 || unit_cross_product(z, xr, yr, ARC_TOL) != 0)
        return -1;
    double c2[3], ex, ey;
    subtract_points(p2, centre, c2);
    dot_product(c2, yr, &ey);
    dot_product(c2, xr, &ex);
    // P0 lies at angle 0, and z taken from P1 - P0 and P2 - P0 makes angles grow from P0 through
    // P1 to P2. A negative atan2 result is therefore turned by a full circle; in the example above
    // P1 is at pi / 2 and end is pi.
    double end = std::atan2(ey, ex);
    if (end < 0.0)
        end += TWO_PI;
    double local[3], m[9];
    if (to_local_frame(centre, xr, yr, local, m) != 0)
        return -1;
    *out = create_conic(CONIC_ARC, local, radius, 0.0, end, m);
    return *out ? 0 : -1;
}
