// Fuzz target over the NURBS toolkit's operations on control nets: each input is decoded into
// one pcurve and one psurface whose arrays match their counts but whose values (degrees,
// poles, weights, knots, extents) are arbitrary, and every operation that reads or rewrites a
// control net runs on them. None may crash or touch memory outside the records.
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/nurbs/base/curve_diagnostics.h"
#include "geom/nurbs/base/curve_recognition.h"
#include "geom/nurbs/base/curve_segments.h"
#include "geom/nurbs/base/jt_face_surfaces.h"
#include "geom/nurbs/base/pcurve_degree_reduction.h"
#include "geom/nurbs/base/pole_repairs.h"
#include "geom/nurbs/base/psurface_plane_fit.h"
#include "geom/nurbs/base/surface_diagnostics.h"
#include "geom/nurbs/conversions/psurface_degree_reduction.h"
#include "geom/nurbs/conversions/psurface_simple_forms.h"
#include "geom/nurbs/conversions/psurface_to_srev.h"
#include "model/curve_records.h"
#include "model/ogl_fsurf.h"
#include "model/surface_records.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Reads the input front to back; past its end every value is 0.
struct reader {
    const uint8_t* data;
    size_t size, at = 0;
    int byte()
    {
        return at < size ? data[at++] : 0;
    }
    double value()
    {
        double v = 0.0;
        if (at + sizeof v <= size) {
            std::memcpy(&v, data + at, sizeof v);
            at += sizeof v;
        } else {
            v = byte() / 16.0;
        }
        return v;
    }
    // Small values stay common: a byte gives a simple number, 0xff a raw double.
    double number()
    {
        const int b = byte();
        return b == 0xff ? value() : (b - 64) / 8.0;
    }
};

// Degrees up to 20, pole counts up to 24 (a few below the degree).
void counts(reader& in, int* degree, int* n)
{
    *degree = 1 + in.byte() % 20;
    *n = in.byte() % 25;
    if (*n == 0)
        *n = *degree + 1;
}

pcurve* decode_pcurve(reader& in)
{
    int p = 0, n = 0;
    counts(in, &p, &n);
    const int nk = n + p - 1 > 0 ? n + p - 1 : 1;
    std::vector<double> poles((size_t)4 * n), knots((size_t)nk);
    for (double& v : poles)
        v = in.number();
    // Mostly non-decreasing knots: a running sum of the steps read.
    double k = 0.0;
    for (double& v : knots) {
        const double step = in.number();
        k += (in.byte() & 1) ? step : (step < 0 ? -step : step);
        v = k;
    }
    const double origin[3] = {in.number(), in.number(), in.number()};
    const double extents[2] = {in.number(), in.number()};
    const int trim = in.byte() & 1, rational = in.byte() & 1;
    pcurve* c = create_pcurve(PCURVE_NURBS, p, n, poles.data(), knots.data(), origin, trim, extents, 0, rational, 0,
                              0, 0);
    if (c && (in.byte() & 3) == 0)
        c->form = 's';
    return c;
}

psurface* decode_psurface(reader& in)
{
    int du = 0, nc = 0, dv = 0, nr = 0;
    counts(in, &du, &nc);
    counts(in, &dv, &nr);
    const int nku = nc + du - 1 > 0 ? nc + du - 1 : 1, nkv = nr + dv - 1 > 0 ? nr + dv - 1 : 1;
    std::vector<double> poles((size_t)4 * nc * nr), uk((size_t)nku), vk((size_t)nkv);
    for (double& v : poles)
        v = in.number();
    for (std::vector<double>* knots : {&uk, &vk}) {
        double k = 0.0;
        for (double& v : *knots) {
            const double step = in.number();
            k += step < 0 ? -step : step;
            v = k;
        }
    }
    const double origin[3] = {in.number(), in.number(), in.number()};
    const int rational = in.byte() & 1;
    return create_psurface(PSURFACE_NURBS, du, dv, nc, nr, poles.data(), 0.0, uk.data(), vk.data(), origin, 0, 0,
                           rational, 0, 0, 0, 0);
}

void run_pcurve(pcurve* c, reader& in)
{
    string* line = nullptr;
    conic* arc = nullptr;
    if (convert_pcurve_to_line(c, 0.01, &line) == 0)
        free_string(&line);
    if (convert_pcurve_to_arc(c, 0.01, &arc) == 0)
        free_conic(&arc);
    pcurve_has_kink(c, 0.01);
    check_pcurve_spikes(nullptr, -1, c);
    calc_pcurve_nsegs(c, 0.01);
    double pts[3 * 9], params[9];
    eval_pcurve_nseg_points(c, 8, pts, params);
    fix_degen_pcurve(c, in.number());
    pcurve* address = c;
    trim_pcurve_to_range(&address);
    reduce_pcurve_degree(c, 0.01);
}

void run_psurface(psurface* s)
{
    srevolution* srev = nullptr;
    tcylinder* tcyl = nullptr;
    plane* pl = nullptr;
    if (convert_psurface_to_srev(s, &srev, 0.01) == 0)
        free_srevolution(&srev);
    if (convert_psurface_to_tcylinder(s, &tcyl, 0.01) == 0)
        free_tcylinder(&tcyl);
    if (convert_bilinear_psurface_to_plane(s, &pl, 0.01) == 0)
        free_flat_record(&pl);
    if (convert_psurface_to_plane(s, &pl, 0.01) == 0)
        free_flat_record(&pl);
    int smooth = 0;
    psurface_is_tangent_continuous(s, &smooth);
    print_psurface_derivatives(s, 0.01);
    fix_degenerate_psurface_segments(s, 0.001);
    reduce_psurface_degree(s, 0.01);
    fill_psurface_uniform_knots(s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    facet_tol = 0.01;
    reader in{data, size};
    pcurve* c = decode_pcurve(in);
    if (c) {
        run_pcurve(c, in);
        free_pcurve(&c);
    }
    psurface* s = decode_psurface(in);
    if (s) {
        run_psurface(s);
        free_psurface(&s);
    }
    return 0;
}
