// Edge curves projected into the parameter space of surfaces: our uv curve of one edge use
// (make_edge_uv_curve, the first method of the face curvelist builders) against
// OpenCASCADE's GeomProjLib::Curve2d on the same geometry, in one run. Each case is timed in
// CPU time, the two sides alternated round by round after the same warm-up; it prints the least
// and median time per call of each side and of the round-by-round ratio ours / theirs, and the
// largest distance of each result's surface points (41 samples) from the edge curve. Check:
// every call of both sides gives a curve and ours lies within the fit tolerance of the edge
// (else CHECK FAILED). Options: --rounds N, --seconds S, --filter TEXT.
#include "brep/validate/edge_uv_dispatch.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/curve_projection.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/surface_records.h"

#include <GeomProjLib.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <gp_Pnt2d.hxx>

#include "occt_bench_support.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const double THEIR_TOLERANCE = 5e-5;   // the default fit tolerance of our builders
const int CHECK_SAMPLES = 41;

// Surface (entry 0) and edge curve (entry 1) in a two-entry block of our entity model.
struct our_edge {
    entity_header headers[2]{};
    gco_data entries[2]{};
    our_edge(int surface_type, void* surface, int curve_type, void* curve)
    {
        const int types[2] = {surface_type, curve_type};
        void* data[2] = {surface, curve};
        for (int k = 0; k < 2; k++) {
            headers[k].type = (int8_t)types[k];
            entries[k].he_id = k + 1;
            entries[k].mark = -1;
            entries[k].header = &headers[k];
            entries[k].data = data[k];
        }
    }
};

struct edge_case {
    std::string name;
    std::shared_ptr<our_edge> ours;
    Handle(Geom_Surface) theirs_surface;
    Handle(Geom_Curve) theirs_curve;
    double first, last;   // their curve's range
};

gp_Ax2 axes(const double* c, const double* n, const double* x)
{
    return gp_Ax2(gp_Pnt(c[0], c[1], c[2]), gp_Dir(n[0], n[1], n[2]), gp_Dir(x[0], x[1], x[2]));
}

// Our arc or ellipse in the frame (x, n x x, n) about c, angles start..end.
conic* our_conic(char form, const double* c, double a, double b, double start, double end, const double* x,
                 const double* n)
{
    const double y[3] = {n[1] * x[2] - n[2] * x[1], n[2] * x[0] - n[0] * x[2], n[0] * x[1] - n[1] * x[0]};
    double orient[3][3];
    for (int r = 0; r < 3; r++) {
        orient[r][0] = x[r];
        orient[r][1] = y[r];
        orient[r][2] = n[r];
    }
    const double local[3] = {x[0] * c[0] + x[1] * c[1] + x[2] * c[2], y[0] * c[0] + y[1] * c[1] + y[2] * c[2],
                             n[0] * c[0] + n[1] * c[1] + n[2] * c[2]};
    if (form == 'a') return create_conic(CONIC_ARC, local, a, start, end, &orient[0][0]);
    return create_conic(CONIC_ELLIPSE, local, 0.0, a, b, start, end, &orient[0][0]);
}

std::vector<edge_case> make_cases()
{
    std::vector<edge_case> cases;
    const double o[3] = {0, 0, 0}, z[3] = {0, 0, 1}, xd[3] = {1, 0, 0};
    const gp_Ax3 ax(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0));
    {
        // The ellipse where z = 1 + x / 2 cuts the cylinder of radius 2: no iso line.
        const double s5 = std::sqrt(5.0);
        const double c[3] = {0, 0, 1}, x[3] = {2 / s5, 0, 1 / s5}, n[3] = {-1 / s5, 0, 2 / s5};
        edge_case e;
        e.name = "cylinder, slanted ellipse";
        e.ours = std::make_shared<our_edge>(GCO_CYLINDER, create_cylinder(3002, 2.0, o), GCO_CONIC,
                                            our_conic('e', c, s5, 2, 0, TWO_PI, x, n));
        e.theirs_surface = new Geom_CylindricalSurface(ax, 2.0);
        e.theirs_curve = new Geom_Ellipse(gp_Elips(axes(c, n, x), s5, 2));
        e.first = 0;
        e.last = TWO_PI;
        cases.push_back(e);
    }
    {
        // A small circle of the unit sphere across its seam.
        const double b = 0.3, a = 0.4;
        const double n[3] = {std::cos(b), 0, std::sin(b)}, x[3] = {-std::sin(b), 0, std::cos(b)};
        const double c[3] = {std::cos(a) * n[0], 0, std::cos(a) * n[2]};
        edge_case e;
        e.name = "sphere, tilted small circle";
        e.ours = std::make_shared<our_edge>(GCO_SPHERE, create_sphere(3202, 1.0, o), GCO_CONIC,
                                            our_conic('a', c, std::sin(a), 0, 0, TWO_PI, x, n));
        e.theirs_surface = new Geom_SphericalSurface(ax, 1.0);
        e.theirs_curve = new Geom_Circle(gp_Circ(axes(c, n, x), std::sin(a)));
        e.first = 0;
        e.last = TWO_PI;
        cases.push_back(e);
    }
    {
        // A parallel of the torus R 3 r 1 over one radian (an iso line).
        const double u = 0.7, c[3] = {0, 0, std::sin(u)};
        edge_case e;
        e.name = "torus, parallel arc";
        e.ours = std::make_shared<our_edge>(GCO_TORUS, create_torus(3302, 3.0, 1.0, o), GCO_CONIC,
                                            our_conic('a', c, 3 + std::cos(u), 0, 0.3, 1.3, xd, z));
        e.theirs_surface = new Geom_ToroidalSurface(ax, 3.0, 1.0);
        e.theirs_curve = new Geom_Circle(gp_Circ(axes(c, z, xd), 3 + std::cos(u)));
        e.first = 0.3;
        e.last = 1.3;
        cases.push_back(e);
    }
    {
        // The bicubic sheet z = x y / 4 over [0, 3]^2 and the diagonal quadratic on it.
        std::vector<double> poles4;
        TColgp_Array2OfPnt poles(1, 4, 1, 4);
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) {
                poles4.insert(poles4.end(), {(double)c, (double)r, c * r / 4.0, 1.0});
                poles(c + 1, r + 1) = gp_Pnt(c, r, c * r / 4.0);
            }
        const std::vector<double> stored = {0, 0, 0, 1, 1, 1};
        psurface* ps = create_psurface(PSURFACE_NURBS, 3, 3, 4, 4, poles4.data(), 0.0, stored.data(), stored.data(), o, 0, 0,
                                       0, 0, 0, 0, 0);
        const std::vector<double> cp = {0, 0, 0, 1, 1.5, 1.5, 0, 1, 3, 3, 2.25, 1};
        const double ck[4] = {0, 0, 1, 1}, extents[2] = {0, 0};
        pcurve* pc = create_pcurve(PCURVE_NURBS, 2, 3, cp.data(), ck, o, 0, extents, 0, 0, 0, 0, 0);
        TColgp_Array1OfPnt cpoles(1, 3);
        for (int i = 0; i < 3; i++) cpoles(i + 1) = gp_Pnt(cp[4 * i], cp[4 * i + 1], cp[4 * i + 2]);
        edge_case e;
        e.name = "B-spline sheet, diagonal pcurve";
        e.ours = std::make_shared<our_edge>(GCO_PSURFACE, ps, GCO_PCURVE, pc);
        e.theirs_surface = new Geom_BSplineSurface(poles, occt_real_array({0, 1}), occt_real_array({0, 1}),
                                                   occt_int_array({4, 4}), occt_int_array({4, 4}), 3, 3);
        e.theirs_curve = new Geom_BSplineCurve(cpoles, occt_real_array({0, 1}), occt_int_array({3, 3}), 2);
        e.first = 0;
        e.last = 1;
        cases.push_back(e);
    }
    return cases;
}

// Largest distance of the surface points at uv from our edge curve.
double deviation_of(our_edge& e, const std::vector<double>& uv)
{
    double worst = 0;
    for (size_t i = 0; i < uv.size() / 2; i++) {
        double sp[3], foot[3], t = 0, d = 0;
        if (eval_gco_surface_points(e.entries, 0, 1, &uv[2 * i], sp) != 0) return -2;
        if (project_point_to_gco_curve(e.entries, 1, sp, 1e-10, foot, &t, &d) != 0) return -3;
        worst = std::max(worst, d);
    }
    return worst;
}

double our_deviation(edge_case& c)
{
    double ends[6];
    pcurve* uv = nullptr;
    if (make_edge_uv_curve(c.ours->entries, 0, 1, 1, ends, &uv) != 0) return -1;
    std::vector<double> samples;
    for (int i = 0; i < CHECK_SAMPLES; i++) {
        const double s = (double)i / (CHECK_SAMPLES - 1);
        double p[3];
        eval_pcurve(uv, 1, &s, 1, p);
        samples.insert(samples.end(), {p[0], p[1]});
    }
    free_pcurve(&uv);
    return deviation_of(*c.ours, samples);
}

double their_deviation(edge_case& c)
{
    double tol = THEIR_TOLERANCE;
    Handle(Geom2d_Curve) uv = GeomProjLib::Curve2d(c.theirs_curve, c.first, c.last, c.theirs_surface, tol);
    if (uv.IsNull()) return -1;
    std::vector<double> samples;
    // Parametrised like the 3-D curve (an iso line comes back as an unbounded 2-D line).
    const double t0 = c.first, t1 = c.last;
    for (int i = 0; i < CHECK_SAMPLES; i++) {
        const gp_Pnt2d p = uv->Value(t0 + (t1 - t0) * i / (CHECK_SAMPLES - 1));
        const gp_Pnt s = c.theirs_surface->Value(p.X(), p.Y());
        double foot[3], t = 0, d = 0;
        const double sp[3] = {s.X(), s.Y(), s.Z()};
        if (project_point_to_gco_curve(c.ours->entries, 1, sp, 1e-10, foot, &t, &d) != 0) return -1;
        samples.push_back(d);
    }
    double worst = 0;
    for (double d : samples) worst = std::max(worst, d);
    return worst;
}

std::vector<edge_case>& cases()
{
    static std::vector<edge_case> all = make_cases();
    return all;
}

// One uv curve of ours; whether it was made.
bool run_ours(const edge_case& c)
{
    double ends[6];
    pcurve* uv = nullptr;
    const int rc = make_edge_uv_curve(c.ours->entries, 0, 1, 1, ends, &uv);
    benchmark::DoNotOptimize(uv);
    if (uv) free_pcurve(&uv);
    return rc == 0;
}

// One uv curve of theirs; whether it was made.
bool run_theirs(const edge_case& c)
{
    double tol = THEIR_TOLERANCE;
    Handle(Geom2d_Curve) uv = GeomProjLib::Curve2d(c.theirs_curve, c.first, c.last, c.theirs_surface, tol);
    benchmark::DoNotOptimize(uv);
    return !uv.IsNull();
}

}   // namespace

int main(int argc, char** argv)
{
    const cpu_round_options opt = parse_cpu_round_options(argc, argv);
    std::printf("CPU time per uv curve, ours and OpenCASCADE alternated in %d rounds after one warm-up run of each;\n"
                "least/median over the rounds of each side and of the round-by-round ratio. Check: every call\n"
                "gives a curve, ours within %g of the edge (else CHECK FAILED).\n",
                opt.rounds, THEIR_TOLERANCE);
    std::printf("\n%-34s %17s %17s %11s %12s %12s\n", "case", "ours us min/med", "theirs us min/med", "ratio",
                "our dev", "their dev");
    for (edge_case& c : cases()) {
        if (!bench_row_selected(opt, c.name)) continue;
        const cpu_row_times t = time_checked_row_alternating([&c] { return run_ours(c); },
                                                             [&c] { return run_theirs(c); }, opt.rounds, opt.seconds);
        const double ours_dev = our_deviation(c), their_dev = their_deviation(c);
        const bool passed = t.ours_passed && t.theirs_passed && ours_dev >= 0 && ours_dev <= THEIR_TOLERANCE;
        std::printf("%-34s %17s %17s %11s %12.3g %12.3g%s\n", c.name.c_str(), bench_min_med(t.ours, 1e6, 2).c_str(),
                    bench_min_med(t.theirs, 1e6, 2).c_str(), bench_min_med(t.ratio, 1, 2).c_str(), ours_dev,
                    their_dev, passed ? "" : "  CHECK FAILED");
    }
    return 0;
}
