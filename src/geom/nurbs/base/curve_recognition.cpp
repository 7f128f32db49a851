// Line and arc recognition of pcurves from their control polygon and samples.
#include "geom/nurbs/base/curve_recognition.h"

#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/spline_record_checks.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/curve_records.h"

#include <cmath>
#include <vector>

namespace {

// Sweep per ten samples of the arc test (radians; a little above a quarter turn).
const double SAMPLE_SWEEP = 1.58;
const int SAMPLES_PER_SWEEP = 10;
// A closed loop of radius below this many tolerances is tested at a tenth of its radius.
const double SMALL_LOOP_TOLERANCES = 10.0;
const double SMALL_LOOP_TOL_FRACTION = 0.1;

// Squared distance, so limits compared with it must be squared too; callers that need a length
// take the root themselves.
double distance2(const double* a, const double* b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

// The vertex is stored in the conic's own frame; multiplying it by the rows of orient gives the
// centre in model coordinates, where the samples are.
void arc_centre(const conic* arc, double* centre)
{
    const double v[3] = {arc->vertex.x, arc->vertex.y, arc->vertex.z};
    for (int i = 0; i < 3; i++)
        centre[i] = arc->orient[i][0] * v[0] + arc->orient[i][1] * v[1] + arc->orient[i][2] * v[2];
}

} // namespace

// On failure *out is left as it was, unlike the arc conversion, which clears it first.
int convert_pcurve_to_line(const pcurve* c, double tol, string** out)
{
    if (!out || check_pcurve_record(c) != 0)
        return -1;
    const int n = c->npoints;
    double a[3], b[3];
    for (int k = 0; k < 3; k++) {
        // Control points are stored relative to the curve's origin, which has to be added to get
        // model coordinates.
        a[k] = c->points[0][k] + c->origin[k];
        b[k] = c->points[n - 1][k] + c->origin[k];
    }
    // With positive weights a curve stays inside the convex hull of its control points, so
    // interior points close to the chord keep the whole curve close and no sampling is needed.
    // With two control points the loop does not run.
    for (int i = 1; i < n - 1; i++) {
        double p[3], foot[3], t = 0, dist = 0;
        for (int k = 0; k < 3; k++)
            p[k] = c->points[i][k] + c->origin[k];
        project_point_to_line(a, b, p, 3, foot, &t, &dist);
        // t is the fraction along the chord from a to b; a control point beyond either end could
        // carry the curve past its end points.
        if (dist > tol || t > 1.0 || t < 0.0)
            return -1;
    }
    double ends[6];
    if (get_pcurve_end_points(c, ends) != 0)
        return -1;
    string* s = create_string(STRING_OP_POINTS, 2, ends[0], ends[1], ends[2], ends[3], ends[4], ends[5],
                              STRING_OP_END);
    if (!s)
        return -1;
    *out = s;
    return 0;
}

int convert_pcurve_to_arc(const pcurve* c, double tol, conic** out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (check_pcurve_record(c) != 0 || c->degree <= 1)
        return -1;
    double params[3] = {0.0, 0.5, 1.0}, pts[9];
    if (eval_pcurve(c, 3, params, 1, pts) != 0)
        return -1;
    // The true end is kept, because the closed case overwrites the third point and may need it
    // back.
    double q2[3] = {pts[6], pts[7], pts[8]};
    bool closed = distance2(pts, q2) < tol * tol;
    // Coinciding ends leave only two distinct points, too few for a circle, so the point at three
    // quarters stands in for the end.
    if (closed) {
        params[2] = 0.75;
        if (eval_pcurve(c, 1, &params[2], 1, pts + 6) != 0)
            return -1;
    }
    conic* arc = nullptr;
    if (create_arc_through_3_points(pts, &arc) != 0 || !arc)
        return -1;
    // On a loop this small, ends within tol of each other prove little. With tol 0.01 and radius
    // 0.05 the tolerance drops to 0.005, and a gap of 0.008 then makes the curve open. The tighter
    // value also applies to the sample test below.
    if (closed && arc->hmajor < SMALL_LOOP_TOLERANCES * tol) {
        tol = SMALL_LOOP_TOL_FRACTION * arc->hmajor;
        if (distance2(pts, q2) > tol * tol) {
            // Not closed after all: the arc through the start, middle and end.
            closed = false;
            free_conic(&arc);
            for (int k = 0; k < 3; k++)
                pts[6 + k] = q2[k];
            if (create_arc_through_3_points(pts, &arc) != 0 || !arc)
                return -1;
        }
    }
    // The arc so far ends at the three-quarter point. It is extended to a full turn before the
    // sample count is derived from its sweep.
    if (closed)
        arc->end_angle = arc->start_angle + TWO_PI;
    // A full turn gives 1 + floor(6.283 / 1.58) = 4, so m is 40 and 39 interior samples are
    // tested; a quarter turn gives 9. The start and end are left out because the arc was built
    // through the start and, when open, the end.
    const int a = 1 + (int)std::floor((arc->end_angle - arc->start_angle) / SAMPLE_SWEEP);
    const int m = SAMPLES_PER_SWEEP * a;
    std::vector<double> sample_params((size_t)(m - 1)), samples((size_t)3 * (m - 1));
    for (int i = 1; i < m; i++)
        sample_params[i - 1] = (double)i / m;
    bool ok = eval_pcurve(c, m - 1, sample_params.data(), 1, samples.data()) == 0;
    double centre[3];
    arc_centre(arc, centre);
    const double r = arc->hmajor;
    for (int i = 0; ok && i < m - 1; i++)
        ok = std::fabs(std::sqrt(distance2(&samples[(size_t)3 * i], centre)) - r) <= tol;
    // Samples at the right radius could still bunch along a short stretch that is run out and
    // back. Their polyline must be at least r long; an evenly traced full circle gives about 6 r.
    if (ok && closed) {
        double length = 0.0;
        for (int i = 1; i < m - 1; i++)
            length += std::sqrt(distance2(&samples[(size_t)3 * i], &samples[(size_t)3 * (i - 1)]));
        ok = length >= r;
    }
    if (!ok) {
        free_conic(&arc);
        return -1;
    }
    *out = arc;
    return 0;
}
