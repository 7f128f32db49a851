/*
 * Turns the curve held by a generator into a new pcurve that the caller owns. curve_to_pcurve
 * branches on the curve type; conics go on to conic_to_cubic_pcurve, which takes end points and
 * tangents from in_plane, turns them with orient and builds one cubic segment, or hands the other
 * cases to the general conversion. Both entry points clear the output first, so an early failure
 * leaves it null.
 */
#include "brep/validate/boundary_pcurves.h"

#include "geom/eval/base/conic_to_pcurve.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <cstdlib>

namespace {

// Orientation applied to an in-plane vector.
void orient(const conic* c, double x, double y, double* out)
{
    for (int i = 0; i < 3; i++) out[i] = c->orient[i][0] * x + c->orient[i][1] * y;
}

// Point p and its derivative d with respect to phi, about the conic's own centre. Theta is added
// to the angle of an arc; an ellipse is evaluated on its axes and then rotated.
void in_plane(const conic* c, double phi, double* p, double* d)
{
    const double ct = std::cos(c->theta), st = std::sin(c->theta);
    if (c->form == 'a') {
        const double r = c->hmajor;
        p[0] = r * std::cos(phi + c->theta);
        p[1] = r * std::sin(phi + c->theta);
        d[0] = -r * std::sin(phi + c->theta);
        d[1] = r * std::cos(phi + c->theta);
    } else {
        const double a = c->hmajor, b = c->hminor, cp = std::cos(phi), sp = std::sin(phi);
        p[0] = a * cp * ct - b * sp * st;
        p[1] = a * cp * st + b * sp * ct;
        d[0] = -a * sp * ct - b * cp * st;
        d[1] = -a * sp * st + b * cp * ct;
    }
}

}  // namespace

int conic_to_cubic_pcurve(const conic* c, pcurve** out)
{
    *out = nullptr;
    const double s = c->start_angle, e = c->end_angle;
    if (c->form == 'h' || c->form == 'p' || ((c->form == 'a' || c->form == 'e') && e - s > 3.14))
        return convert_conic_to_pcurve(c, out);
    if (c->form != 'a' && c->form != 'e') return -1;
    const double h = (e - s) / 2;
    double ps[2], ds[2], pe[2], de[2];
    in_plane(c, s, ps, ds);
    in_plane(c, e, pe, de);
    double p0[3], p3[3], t0[3], t3[3];
    orient(c, ps[0], ps[1], p0);
    orient(c, pe[0], pe[1], p3);
    orient(c, ds[0], ds[1], t0);
    orient(c, de[0], de[1], t3);
    // h is half the sweep, and the inner poles lie k end tangents away from the ends. A quarter
    // arc has h = pi/4, k about 1.414 and w about 0.138. For a forward sweep the 3.14 limit keeps
    // 1 + 2cos(h) above 1, so w stays finite and positive.
    const double k = 2 * std::sin(h), w = 1 / (3 * (1 + 2 * std::cos(h)));
    double poles[16];
    for (int i = 0; i < 3; i++) {
        poles[i] = p0[i];
        poles[4 + i] = p0[i] + k * t0[i];
        poles[8 + i] = p3[i] - k * t3[i];
        poles[12 + i] = p3[i];
    }
    poles[3] = 1;
    poles[7] = w;
    poles[11] = w;
    poles[15] = 1;
    // Six knots serve four poles of degree 3, as vectors here hold npoints + degree - 1 values.
    const double knots[6] = {s, s, s, e, e, e};
    const double v[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    double origin[3];
    for (int i = 0; i < 3; i++) origin[i] = c->orient[i][0] * v[0] + c->orient[i][1] * v[1] + c->orient[i][2] * v[2];
    const double extents[2] = {s, e};
    *out = create_pcurve(702, 3, 4, poles, knots, origin, 0, extents, 0, 1, 0, 0, 0);
    return *out ? 0 : -1;
}

int curve_to_pcurve(const generator* g, pcurve** out)
{
    *out = nullptr;
    if (!g || !g->curve) return -1;
    switch (g->curve_type) {
    case 2:
        return conic_to_cubic_pcurve((const conic*)g->curve, out);
    case 3:
        convert_string_to_pcurve((const string*)g->curve, out);
        return 0;
    case 6: {
        pcurve* src = (pcurve*)g->curve;
        pcurve* c = copy_pcurve(&src);
        if (!c) return -1;
        // These forms are given explicit uniform knots and extents over the whole vector. This is
        // done on the copy, so the generator's curve keeps its form.
        if (c->form == 's' || c->form == 'z') {
            const int n = c->npoints + c->degree - 1;
            double* knots = (double*)gco_malloc(sizeof(double) * (size_t)n);
            if (!knots) {
                free_pcurve(&c);
                return -1;
            }
            make_uniform_knot_vector(c->degree, n, knots);
            free(c->knots);
            c->knots = knots;
            c->form = 'n';
            c->trim = 0;
            c->extents[0] = knots[0];
            c->extents[1] = knots[n - 1];
            c->uniform = c->rational = c->closed = c->iges_type = c->planar = 0;
        }
        *out = c;
        return 0;
    }
    default:
        return -1;
    }
}
