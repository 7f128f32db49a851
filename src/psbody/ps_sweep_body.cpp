// Contour curve mend and the pipe along a straight centre line.
#include "psbody/ps_sweep_body.h"

#include <cmath>

#include "geom/eval/base/lines_planes.h"
#include "model/curve_records.h"
#include "model/psol_records.h"
#include "model/settings.h"
#include "platform/pskernel/ki_routines.h"
#include "psbody/ps_issues.h"

namespace {

// Moves pole `second` towards pole `third` when pole `first` and `second` coincide within d
// (x, y, z). 0, or -1 when the third pole is missing or too close.
int mend_end_pole(pcurve* pc, int first, int second, int third, double d)
{
    double (*q)[4] = pc->points;
    if (std::fabs(q[first][0] - q[second][0]) > d || std::fabs(q[first][1] - q[second][1]) > d ||
        std::fabs(q[first][2] - q[second][2]) > d)
        return 0;
    if (pc->npoints < 3) return -1;
    double l = 0;
    for (int c = 0; c < 3; ++c) l += (q[third][c] - q[first][c]) * (q[third][c] - q[first][c]);
    l = std::sqrt(l);
    if (l < 10 * d) return -1;
    const double m = l > 1000 * d ? 100 * d / l : 0.1;
    for (int c = 0; c < 3; ++c) q[second][c] = (1 - m) * q[first][c] + m * q[third][c];
    return 0;
}

}  // namespace

int fix_contour_curve_end_poles(int count, const int32_t* ids, gco_data* entries)
{
    const double d = 1e-5 / units_factor;
    for (int i = 0; i < count; ++i) {
        const gco_data& e = entries[ids[i]];
        if (!e.header || e.header->type != GCO_PCURVE || !e.data) continue;
        pcurve* pc = static_cast<pcurve*>(e.data);
        if (!pc->points || pc->npoints < 2) return -1;
        const int n = pc->npoints;
        if (mend_end_pole(pc, 0, 1, 2, d) != 0) return -1;
        if (mend_end_pole(pc, n - 1, n - 2, n - 3, d) != 0) return -1;
    }
    return 0;
}

int create_toroidal_pipe_body_ps(gco_data entry, gco_data* entries, int* body)
{
    const psol* p = entry.header && entry.header->type == GCO_PSOL ? static_cast<const psol*>(entry.data) : nullptr;
    const ppipe* pipe = p ? static_cast<const ppipe*>(p->sub) : nullptr;
    if (!pipe || pipe->ncurves != 1 || !pipe->curves) return -1;
    // A pipe with an inner radius is hollow: its walls come from the gco road.
    if (pipe->param2 >= 1e-6) return -1;
    const gco_data& centre = entries[pipe->curves[0]];
    if (!centre.header || centre.header->type != GCO_STRING || !centre.data) return -1;
    const string* line = static_cast<const string*>(centre.data);
    if (line->nsections != 1 || !line->sections || line->sections[0].npoints > 2) return -1;
    double points[6], direction[3];
    if (get_string_line(line, points, direction) != 0) return -1;
    double start[3], axis[3];
    double l2 = 0;
    for (int c = 0; c < 3; ++c) {
        start[c] = points[c] / scale_factor;
        axis[c] = (points[3 + c] - points[c]) / scale_factor;
        l2 += axis[c] * axis[c];
    }
    if (l2 < 1e-8) return -1;
    const double length = std::sqrt(l2);
    for (double& c : axis) c /= length;
    const double radius = pipe->param1 / scale_factor;
    int ifail = 0;
    CRCYSO(start, axis, &radius, &length, body, &ifail);
    if (ifail != 0) return report_error_ps("Error in toroidal pipe creation\n");
    return 0;
}
