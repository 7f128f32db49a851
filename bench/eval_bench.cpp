// Evaluation benchmark: points and first derivatives of the same NURBS and analytic curves and
// surfaces with our evaluators and with OpenCASCADE's, in one run. After the Google Benchmark
// output it prints, per case, the time ratio ours / theirs and the largest difference between
// the two libraries' points and derivatives over the benchmark parameters.
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "model/curve_records.h"
#include "model/surface_records.h"

#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include "occt_bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const int CURVE_PARAMS = 1000;
const int GRID = 32;   // surfaces: GRID x GRID parameter pairs, row by row

// ---------------------------------------------------------------- shared geometry

struct nurbs_curve_data {
    int degree = 3;
    std::vector<double> poles4;        // x, y, z, w
    std::vector<double> distinct;      // distinct knots
    std::vector<int> mults;            // full multiplicities
};

nurbs_curve_data make_curve_data()
{
    nurbs_curve_data d;
    const int n = 24;
    for (int i = 0; i < n; i++) {
        double a = i * 0.45;
        d.poles4.insert(d.poles4.end(), {10 * std::cos(a) + i, 10 * std::sin(a), 0.3 * i * i, 1.0 + 0.5 * (i % 3)});
    }
    const int spans = n - d.degree;
    double u = 0.0;
    for (int k = 0; k <= spans; k++) {
        d.distinct.push_back(u);
        d.mults.push_back((k == 0 || k == spans) ? d.degree + 1 : 1);
        u += 0.5 + 0.25 * (k % 4);
    }
    return d;
}

struct nurbs_surface_data {
    int du = 3, dv = 3, nu = 12, nv = 10;
    std::vector<double> poles4;   // row by row (v rows of u poles)
    std::vector<double> uk, vk;   // distinct knots
    std::vector<int> um, vm;
};

nurbs_surface_data make_surface_data()
{
    nurbs_surface_data d;
    for (int r = 0; r < d.nv; r++)
        for (int c = 0; c < d.nu; c++)
            d.poles4.insert(d.poles4.end(), {c * 1.0, r * 1.5, std::sin(c * 0.7) * std::cos(r * 0.4) * 3,
                                             1.0 + 0.3 * ((r + c) % 3)});
    auto knots = [](int n, int p, std::vector<double>& k, std::vector<int>& m) {
        int spans = n - p;
        for (int i = 0; i <= spans; i++) {
            k.push_back(i + 0.3 * (i % 2));
            m.push_back((i == 0 || i == spans) ? p + 1 : 1);
        }
    };
    knots(d.nu, d.du, d.uk, d.um);
    knots(d.nv, d.dv, d.vk, d.vm);
    return d;
}

// ---------------------------------------------------------------- the cases

struct bench_case {
    std::string name;
    std::function<void()> ours;     // one batch of evaluations
    std::function<void()> theirs;
    std::function<double()> max_difference;
    int evaluations;
};

std::vector<double> curve_params(double a, double b)
{
    std::vector<double> t(CURVE_PARAMS);
    for (int i = 0; i < CURVE_PARAMS; i++)
        t[i] = a + (b - a) * i / (CURVE_PARAMS - 1);
    return t;
}

std::vector<double> grid_params(double u0, double u1, double v0, double v1)
{
    std::vector<double> uv;
    for (int j = 0; j < GRID; j++)
        for (int i = 0; i < GRID; i++)
            uv.insert(uv.end(), {u0 + (u1 - u0) * i / (GRID - 1), v0 + (v1 - v0) * j / (GRID - 1)});
    return uv;
}

double diff3(const double* a, const gp_Pnt& p) { return std::max({std::fabs(a[0] - p.X()), std::fabs(a[1] - p.Y()), std::fabs(a[2] - p.Z())}); }
double diff3(const double* a, const gp_Vec& v) { return std::max({std::fabs(a[0] - v.X()), std::fabs(a[1] - v.Y()), std::fabs(a[2] - v.Z())}); }

// Curve case: ours writes 6 doubles per parameter; theirs D1 per parameter.
bench_case curve_case(const std::string& name, std::function<void(const std::vector<double>&, double*)> ours,
                      Handle(Geom_Curve) theirs, std::vector<double> params)
{
    auto out = std::make_shared<std::vector<double>>(6 * params.size());
    auto t = std::make_shared<std::vector<double>>(params);
    bench_case c;
    c.name = name;
    c.evaluations = (int)params.size();
    c.ours = [=] { ours(*t, out->data()); benchmark::DoNotOptimize(out->data()); };
    c.theirs = [=] {
        gp_Pnt p;
        gp_Vec v;
        for (double x : *t) {
            theirs->D1(x, p, v);
            benchmark::DoNotOptimize(p);
            benchmark::DoNotOptimize(v);
        }
    };
    c.max_difference = [=] {
        ours(*t, out->data());
        double worst = 0.0;
        for (size_t i = 0; i < t->size(); i++) {
            gp_Pnt p;
            gp_Vec v;
            theirs->D1((*t)[i], p, v);
            worst = std::max({worst, diff3(&(*out)[6 * i], p), diff3(&(*out)[6 * i + 3], v)});
        }
        return worst;
    };
    return c;
}

// Surface case: ours writes 9 doubles per pair (point, d/du, d/dv); theirs D1 with its own
// parameter order (swap: their u is our v).
bench_case surface_case(const std::string& name, std::function<void(const std::vector<double>&, double*)> ours,
                        Handle(Geom_Surface) theirs, std::vector<double> uv, bool swap)
{
    const int n = (int)uv.size() / 2;
    auto out = std::make_shared<std::vector<double>>(9 * n);
    auto pairs = std::make_shared<std::vector<double>>(uv);
    bench_case c;
    c.name = name;
    c.evaluations = n;
    c.ours = [=] { ours(*pairs, out->data()); benchmark::DoNotOptimize(out->data()); };
    c.theirs = [=] {
        gp_Pnt p;
        gp_Vec du, dv;
        for (int i = 0; i < n; i++) {
            double u = (*pairs)[2 * i], v = (*pairs)[2 * i + 1];
            if (swap)
                theirs->D1(v, u, p, dv, du);
            else
                theirs->D1(u, v, p, du, dv);
            benchmark::DoNotOptimize(p);
            benchmark::DoNotOptimize(du);
        }
    };
    c.max_difference = [=] {
        ours(*pairs, out->data());
        double worst = 0.0;
        for (int i = 0; i < n; i++) {
            double u = (*pairs)[2 * i], v = (*pairs)[2 * i + 1];
            gp_Pnt p;
            gp_Vec du, dv;
            if (swap)
                theirs->D1(v, u, p, dv, du);
            else
                theirs->D1(u, v, p, du, dv);
            const double* o = &(*out)[9 * i];
            worst = std::max({worst, diff3(o, p), diff3(o + 3, du), diff3(o + 6, dv)});
        }
        return worst;
    };
    return c;
}

gp_Ax3 frame(const double* c, const double* axis, const double* ref)
{
    return gp_Ax3(gp_Pnt(c[0], c[1], c[2]), gp_Dir(axis[0], axis[1], axis[2]), gp_Dir(ref[0], ref[1], ref[2]));
}

std::vector<bench_case> make_cases()
{
    std::vector<bench_case> cases;

    // NURBS curve: a rational cubic of 24 poles on non-uniform knots.
    {
        nurbs_curve_data d = make_curve_data();
        std::vector<double> knots = stored_knots(d.distinct, d.mults);
        const double origin[3] = {0, 0, 0}, extents[2] = {0, 0};
        const int n = (int)d.poles4.size() / 4;
        pcurve* pc = create_pcurve(PCURVE_NURBS, d.degree, n, d.poles4.data(), knots.data(), origin, 0, extents, 0, 1, 0, 0, 0);
        TColgp_Array1OfPnt poles(1, n);
        TColStd_Array1OfReal weights(1, n);
        for (int i = 0; i < n; i++) {
            poles(i + 1) = gp_Pnt(d.poles4[4 * i], d.poles4[4 * i + 1], d.poles4[4 * i + 2]);
            weights(i + 1) = d.poles4[4 * i + 3];
        }
        TColStd_Array1OfReal kn(1, (int)d.distinct.size());
        TColStd_Array1OfInteger mu(1, (int)d.mults.size());
        for (size_t i = 0; i < d.distinct.size(); i++) {
            kn((int)i + 1) = d.distinct[i];
            mu((int)i + 1) = d.mults[i];
        }
        Handle(Geom_BSplineCurve) occ = new Geom_BSplineCurve(poles, weights, kn, mu, d.degree);
        cases.push_back(curve_case("nurbs curve (rational cubic, 24 poles)",
                                   [pc](const std::vector<double>& t, double* out) {
                                       eval_pcurve_nurbs_points_derivs(pc, (int)t.size(), t.data(), 0, out);
                                   },
                                   occ, curve_params(d.distinct.front(), d.distinct.back())));
    }
    // Circle arc and ellipse in a tilted plane.
    const double centre[3] = {1, -2, 3}, axis[3] = {0.0, 0.6, 0.8}, ref[3] = {1, 0, 0};
    const double yaxis[3] = {0.0, 0.8, -0.6};   // axis x ref
    {
        double orient[9];
        for (int i = 0; i < 3; i++) {
            orient[3 * i] = ref[i];
            orient[3 * i + 1] = yaxis[i];
            orient[3 * i + 2] = axis[i];
        }
        double v[3];
        for (int k = 0; k < 3; k++)
            v[k] = orient[k] * centre[0] + orient[3 + k] * centre[1] + orient[6 + k] * centre[2];
        conic* arc = create_conic(CONIC_ARC, v, 2.5, 0.0, 2 * PI, orient);
        conic* ell = create_conic(CONIC_ELLIPSE, v, 0.0, 4.0, 1.5, 0.0, 2 * PI, orient);
        gp_Ax2 ax(gp_Pnt(centre[0], centre[1], centre[2]), gp_Dir(axis[0], axis[1], axis[2]), gp_Dir(ref[0], ref[1], ref[2]));
        cases.push_back(curve_case("circle", [arc](const std::vector<double>& t, double* out) {
            eval_conic_points_derivs(arc, (int)t.size(), t.data(), 0, out);
        }, new Geom_Circle(ax, 2.5), curve_params(0, 2 * PI)));
        cases.push_back(curve_case("ellipse", [ell](const std::vector<double>& t, double* out) {
            eval_conic_points_derivs(ell, (int)t.size(), t.data(), 0, out);
        }, new Geom_Ellipse(ax, 4.0, 1.5), curve_params(0, 2 * PI)));
    }
    // NURBS surface: rational bicubic of 12 x 10 poles on non-uniform knots.
    {
        nurbs_surface_data d = make_surface_data();
        std::vector<double> uk = stored_knots(d.uk, d.um), vk = stored_knots(d.vk, d.vm);
        const double origin[3] = {0, 0, 0};
        psurface* ps = create_psurface(PSURFACE_NURBS, d.du, d.dv, d.nu, d.nv, d.poles4.data(), 0.0, uk.data(),
                                       vk.data(), origin, 0, 0, 1, 0, 0, 0, 0);
        TColgp_Array2OfPnt poles(1, d.nu, 1, d.nv);
        TColStd_Array2OfReal weights(1, d.nu, 1, d.nv);
        for (int r = 0; r < d.nv; r++)
            for (int c = 0; c < d.nu; c++) {
                const double* p = &d.poles4[4 * (r * d.nu + c)];
                poles(c + 1, r + 1) = gp_Pnt(p[0], p[1], p[2]);
                weights(c + 1, r + 1) = p[3];
            }
        Handle(Geom_BSplineSurface) occ = new Geom_BSplineSurface(poles, weights, occt_real_array(d.uk), occt_real_array(d.vk),
                                                                  occt_int_array(d.um), occt_int_array(d.vm), d.du, d.dv);
        cases.push_back(surface_case("nurbs surface (rational bicubic, 12 x 10)",
                                     [ps](const std::vector<double>& uv, double* out) {
                                         eval_nsurface_point_derivs(ps, (int)uv.size() / 2, uv.data(), out);
                                     },
                                     occ, grid_params(d.uk.front(), d.uk.back(), d.vk.front(), d.vk.back()), false));
    }
    // Analytic surfaces on the tilted frame; OpenCASCADE takes the angle first (u), so the
    // pairs are swapped for it.
    {
        gp_Ax3 ax = frame(centre, axis, ref);
        cylinder* cy = create_cylinder(CYLINDER_FULL, 2.0, centre, ref, axis);
        cone* co = create_cone(CONE_FULL, 2.0, 0.4, centre, ref, axis);
        sphere* sp = create_sphere(SPHERE_FULL, 3.0, centre, ref, axis);
        torus* to = create_torus(TORUS_FULL, 5.0, 1.5, centre, ref, axis);
        std::vector<double> axial = grid_params(-3, 3, 0, 2 * PI);
        std::vector<double> angles = grid_params(-1.2, 1.2, 0, 2 * PI);
        cases.push_back(surface_case("cylinder", [cy](const std::vector<double>& uv, double* out) {
            eval_cylinder_point_derivs(cy, (int)uv.size() / 2, uv.data(), out);
        }, new Geom_CylindricalSurface(ax, 2.0), axial, true));
        cases.push_back(surface_case("cone", [co](const std::vector<double>& uv, double* out) {
            eval_cone_point_derivs(co, (int)uv.size() / 2, uv.data(), out);
        }, new Geom_ConicalSurface(ax, 0.4, 2.0), axial, true));
        cases.push_back(surface_case("sphere", [sp](const std::vector<double>& uv, double* out) {
            eval_sphere_point_derivs(sp, (int)uv.size() / 2, uv.data(), out);
        }, new Geom_SphericalSurface(ax, 3.0), angles, true));
        cases.push_back(surface_case("torus", [to](const std::vector<double>& uv, double* out) {
            eval_torus_point_derivs(to, (int)uv.size() / 2, uv.data(), out);
        }, new Geom_ToroidalSurface(ax, 5.0, 1.5), angles, true));
    }
    return cases;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<bench_case> cases = make_cases();
    for (const bench_case& c : cases) {
        benchmark::RegisterBenchmark(("ours/" + c.name).c_str(), [&c](benchmark::State& st) {
            for (auto _ : st)
                c.ours();
            st.SetItemsProcessed(st.iterations() * c.evaluations);
        });
        benchmark::RegisterBenchmark(("occt/" + c.name).c_str(), [&c](benchmark::State& st) {
            for (auto _ : st)
                c.theirs();
            st.SetItemsProcessed(st.iterations() * c.evaluations);
        });
    }
    benchmark::Initialize(&argc, argv);
    collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-44s %14s %14s %10s %14s\n", "case (points + first derivatives)", "ours ns/eval", "occt ns/eval",
                "ours/occt", "max |diff|");
    for (const bench_case& c : cases) {
        auto a = reporter.seconds_per_iteration.find("ours/" + c.name);
        auto b = reporter.seconds_per_iteration.find("occt/" + c.name);
        if (a == reporter.seconds_per_iteration.end() || b == reporter.seconds_per_iteration.end())
            continue;
        double ours_ns = a->second * 1e9 / c.evaluations, occt_ns = b->second * 1e9 / c.evaluations;
        std::printf("%-44s %14.1f %14.1f %10.2f %14.3g\n", c.name.c_str(), ours_ns, occt_ns, ours_ns / occt_ns,
                    c.max_difference());
    }
    benchmark::Shutdown();
    return 0;
}
