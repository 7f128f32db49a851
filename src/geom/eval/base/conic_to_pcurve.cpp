// Conics and strings as pcurves. Arcs and ellipses are cut into segments of at most about 60
// degrees, each an exact rational quadratic with its middle pole at the tangent intersection
// and weight cos(half sweep); the knots are the segment end angles, doubled.
#include "geom/eval/base/conic_to_pcurve.h"

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/string_eval.h"
#include "geom/eval/base/structure_dumps.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <vector>

namespace {

// Sweep bounds of 2 to 6 segments (each about 0.52 degrees above a multiple of 60 degrees);
// the first two are strict, the others inclusive.
const double SWEEP_2 = 1.0563343654358;
const double SWEEP_3 = 2.1035319321;
const double SWEEP_4 = 3.150729498;
const double SWEEP_5 = 4.197927065436;
const double SWEEP_6 = 5.245124465145;
const double SWEEP_MAX = 6.283186;
// Sweeps above this (and at most SWEEP_MAX) are made an exact full turn.
const double SWEEP_FULL = 6.283184;
// Half a turn short of an asymptote in the hyperbola's branch test.
const double HALF_PI_BRANCH = 1.57079632;
// Determinant under which the hyperbola's end tangents are taken as parallel.
const double TANGENT_DET_TOL = 1e-5;
// 1 - cos(sweep) under which the hyperbola's middle weight uses its series form.
const double SMALL_SWEEP_COS = 1e-5;
// Origin coordinates beyond this move the origin onto the first pole.
const double FAR_ORIGIN = 1000.0;
// Parameter ranges below this are normalised to 0 .. 1.
const double SHORT_RANGE = 0.01;
// Start weights below this rescale the weights; at or below the second, all become 1.
const double SMALL_START_WEIGHT = 0.1;
const double TINY_START_WEIGHT = 1e-6;

struct conic_frame {
    double o[3];   // orient x vertex
    double x[3];   // first column of orient
    double y[3];   // second column
    double ct, st; // cos and sin of theta
};

conic_frame make_frame(const conic* c)
{
    conic_frame f;
    const double v[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    for (int i = 0; i < 3; i++) {
        f.o[i] = c->orient[i][0] * v[0] + c->orient[i][1] * v[1] + c->orient[i][2] * v[2];
        f.x[i] = c->orient[i][0];
        f.y[i] = c->orient[i][1];
    }
    f.ct = std::cos(c->theta);
    f.st = std::sin(c->theta);
    return f;
}

// A local (unrotated) conic point, turned by theta and mapped into the plane's directions,
// relative to the origin O.
void map_local(const conic_frame& f, double lx, double ly, double* out)
{
    double xr = lx * f.ct - ly * f.st;
    double yr = lx * f.st + ly * f.ct;
    for (int i = 0; i < 3; i++)
        out[i] = xr * f.x[i] + yr * f.y[i];
}

int segment_count(double sweep)
{
    if (sweep < SWEEP_2)
        return 1;
    if (sweep < SWEEP_3)
        return 2;
    if (sweep <= SWEEP_4)
        return 3;
    if (sweep <= SWEEP_5)
        return 4;
    if (sweep <= SWEEP_6)
        return 5;
    if (sweep <= SWEEP_MAX)
        return 6;
    return -1;
}

int make_pcurve(int npoints, const std::vector<double>& poles, const std::vector<double>& knots,
                const double* origin, int rational, pcurve** out)
{
    const double extents[2] = {knots.front(), knots.back()};
    pcurve* c = create_pcurve(PCURVE_NURBS, 2, npoints, poles.data(), knots.data(), origin, 0,
                              extents, 0, rational, 0, 0, 0);
    if (!c)
        return -1;
    *out = c;
    return 0;
}

int convert_arc_or_ellipse(const conic* c, pcurve** out)
{
    double start = c->start_angle, end = c->end_angle;
    double sweep = end - start;
    if (sweep > SWEEP_FULL && sweep <= SWEEP_MAX) {
        end = start + TWO_PI;
        sweep = end - start;
    }
    int n = sweep < 0.0 ? 1 : segment_count(sweep);
    if (n < 0)
        return -1;
    const conic_frame f = make_frame(c);
    const double a = c->hmajor;
    const double b = (c->form == 'a') ? c->hmajor : c->hminor;
    const double d = (end - start) / n;
    const double w = std::cos(d / 2.0);
    const int npoints = 2 * n + 1;
    std::vector<double> poles((size_t)4 * npoints), knots;
    for (int i = 0; i <= n; i++) {
        double ai = start + i * d;
        if (i == n)
            ai = end;
        map_local(f, a * std::cos(ai), b * std::sin(ai), &poles[4 * (2 * i)]);
        poles[4 * (2 * i) + 3] = 1.0;
        knots.push_back(ai);
        knots.push_back(ai);
    }
    for (int i = 0; i < n; i++) {
        double mi = start + (i + 0.5) * d;
        map_local(f, a * std::cos(mi) / w, b * std::sin(mi) / w, &poles[4 * (2 * i + 1)]);
        poles[4 * (2 * i + 1) + 3] = w;
    }
    return make_pcurve(npoints, poles, knots, f.o, 1, out);
}

// Far origin, short range and small start weight rules of the one-segment conics. A far origin
// moves onto the first pole: every other pole is taken relative to it.
void finish_single_segment(std::vector<double>& poles, std::vector<double>& knots, double* origin)
{
    const int n = (int)poles.size() / 4;
    if (std::fabs(origin[0]) > FAR_ORIGIN || std::fabs(origin[1]) > FAR_ORIGIN
        || std::fabs(origin[2]) > FAR_ORIGIN) {
        for (int i = 1; i < n; i++)
            for (int k = 0; k < 3; k++)
                poles[4 * i + k] -= poles[k];
        for (int k = 0; k < 3; k++) {
            origin[k] += poles[k];
            poles[k] = 0.0;
        }
    }
    const double first = knots.front(), last = knots.back();
    if (knots[n - 1] - knots[0] < SHORT_RANGE)
        for (double& k : knots)
            k = (k - first) / (last - first);
    const double w0 = poles[3];
    if (w0 < SMALL_START_WEIGHT)
        for (int i = 0; i < n; i++)
            poles[4 * i + 3] = (w0 > TINY_START_WEIGHT) ? poles[4 * i + 3] / w0 : 1.0;
}

int convert_hyperbola(const conic* c, pcurve** out)
{
    const double a = c->start_angle, b = c->end_angle;
    const double k = std::floor((std::fabs(a) + PI / 2.0) / PI);
    if (std::fabs(a) < k * PI - HALF_PI_BRANCH || std::fabs(b) > k * PI + HALF_PI_BRANCH)
        return -1;
    const conic_frame f = make_frame(c);
    const double ha = c->hmajor, hb = c->hminor;
    const double x0 = ha / std::cos(a), y0 = hb * std::tan(a);
    const double x1 = ha / std::cos(b), y1 = hb * std::tan(b);
    std::vector<double> poles(12);
    map_local(f, x0, y0, &poles[0]);
    map_local(f, x1, y1, &poles[8]);
    const double w0 = 2.0 * std::cos(a) / (1.0 + std::cos(a));
    const double w2 = 2.0 * std::cos(b) / (1.0 + std::cos(b));
    poles[3] = w0;
    poles[11] = w2;
    const double aa = ha * ha, bb = hb * hb;
    const double det = x0 * y1 - x1 * y0;
    if (std::fabs(det) < TANGENT_DET_TOL)
        map_local(f, (x0 + x1) / 2.0, (y0 + y1) / 2.0, &poles[4]);
    else
        map_local(f, (y1 - y0) * aa / det, (x1 - x0) * bb / det, &poles[4]);
    const double d = b - a;
    double h;
    if (std::fabs(1.0 - std::cos(d)) > SMALL_SWEEP_COS) {
        double ds = std::sin(b) - std::sin(a);
        h = 0.5 * w0 * w2 * ds * ds / (std::cos(a) * std::cos(b) * (1.0 - std::cos(d)));
    } else {
        h = w0 * w2 * (1.0 - d / (PI - 2.0 * a)) * (1.0 - d / (PI - 2.0 * b));
    }
    if (h < 0.0) {
        print_warn_msg("CONIC_HYPERBOLA - warning hsq -ve value = %g \n", h);
        print_gco_conic(c);
        h = -h;
    }
    poles[7] = std::sqrt(h);
    std::vector<double> knots = {a, a, b, b};
    double origin[3] = {f.o[0], f.o[1], f.o[2]};
    finish_single_segment(poles, knots, origin);
    return make_pcurve(3, poles, knots, origin, 1, out);
}

int convert_parabola(const conic* c, pcurve** out)
{
    const double params[2] = {0.0, 1.0};
    double pd[12];
    eval_conic_points_derivs(c, 2, params, 1, pd);
    double t1, t2, x[3];
    if (intersect_3d_lines_point_dir(pd, pd + 3, pd + 6, pd + 9, &t1, &t2, x) != 1)
        return -1;
    std::vector<double> poles(12, 0.0);
    for (int k = 0; k < 3; k++) {
        poles[4 + k] = x[k] - pd[k];
        poles[8 + k] = pd[6 + k] - pd[k];
    }
    poles[3] = poles[7] = poles[11] = 1.0;
    std::vector<double> knots = {c->start_angle, c->start_angle, c->end_angle, c->end_angle};
    double origin[3] = {pd[0], pd[1], pd[2]};
    finish_single_segment(poles, knots, origin);
    return make_pcurve(3, poles, knots, origin, 1, out);
}

} // namespace

int convert_conic_to_pcurve(const conic* c, pcurve** out)
{
    switch (c->form) {
    case 'a':
    case 'e': return convert_arc_or_ellipse(c, out);
    case 'h': return convert_hyperbola(c, out);
    case 'p': return convert_parabola(c, out);
    default: return -1;
    }
}

int convert_string_to_pcurve(const string* s, pcurve** out)
{
    if (!evaluable_string(s)) return -1;
    const string_section& sec = s->sections[0];
    const int n = sec.npoints;
    std::vector<double> poles((size_t)4 * n), knots((size_t)n);
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++)
            poles[4 * i + k] = sec.points[i][k];
        poles[4 * i + 3] = 1.0;
        knots[i] = i;
    }
    const double origin[3] = {0.0, 0.0, 0.0};
    const double extents[2] = {0.0, (double)(n - 1)};
    pcurve* c = create_pcurve(PCURVE_NURBS, 1, n, poles.data(), knots.data(), origin, 0, extents,
                              0, 0, 0, 0, 0);
    if (!c)
        return -1;
    *out = c;
    return 0;
}

int convert_generator_to_pcurve(const generator* g, pcurve** out)
{
    if (!g || !g->curve)
        return -1;
    switch (g->curve_type & 0xff) {
    case GCO_CONIC:
        return convert_conic_to_pcurve((const conic*)g->curve, out);
    case GCO_STRING:
        return convert_string_to_pcurve((const string*)g->curve, out);
    case GCO_PCURVE: {
        pcurve* src = (pcurve*)g->curve;
        pcurve* c = copy_pcurve(&src);
        if (!c)
            return -1;
        if (c->form == 's' || c->form == 'z') {
            const int nknots = c->degree + c->npoints - 1;
            if (!c->knots) {
                c->knots = (double*)gco_malloc(sizeof(double) * (size_t)nknots);
                if (!c->knots) {
                    free_pcurve(&c);
                    return -1;
                }
            }
            make_uniform_knot_vector(c->degree, nknots, c->knots);
            c->form = 'n';
            c->trim = 0;
            c->extents[0] = c->knots[0];
            c->extents[1] = c->knots[nknots - 1];
            // The weights stay in use: a rational generator stays rational.
            c->uniform = c->closed = c->iges_type = c->planar = 0;
        }
        *out = c;
        return 0;
    }
    default:
        return -1;
    }
}
