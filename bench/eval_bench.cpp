// Evaluation benchmark: points and first derivatives of the same NURBS and analytic curves, a
// line (a two-point string against gp_Lin) and surfaces with our evaluators and with
// OpenCASCADE's, in one run, on the same parameters.
// OpenCASCADE is used per call with defaults (Geom_*::D0/D1 per point) and the expert way
// (GeomAdaptor_Curve/Surface with their span caches for lists, ElCLib/ElSLib for the closed
// forms); ours as a list call and as one call per point. Surfaces run in grid order and in
// random order. Each row is timed in CPU time, the two sides alternated round by round after
// the same warm-up, each writing into its own output buffer of the same size; it prints per
// row the least and median time per evaluation of each side and of the round-by-round ratio
// ours / theirs, and the largest difference of the two outputs of the last round (absolute
// and relative to their largest magnitude), CHECK FAILED where they disagree. Options:
// --rounds N, --seconds S, --filter TEXT.
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/string_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "model/curve_records.h"
#include "model/surface_records.h"

#include <ElCLib.hxx>
#include <ElSLib.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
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
#include <gp_Circ.hxx>
#include <gp_Cone.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Elips.hxx>
#include <gp_Lin.hxx>
#include <gp_Sphere.hxx>
#include <gp_Torus.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include "occt_bench_support.h"


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const int CURVE_PARAMS = 1000;
const int GRID = 32;   // surfaces: GRID x GRID parameter pairs, row by row
// The two sides' outputs agree when their largest difference is within this fraction of their
// largest magnitude.
const double SAME_OUTPUT_RELATIVE = 1e-12;

// ---------------------------------------------------------------- shared geometry

struct nurbs_curve_data {
    int degree = 0;
    std::vector<double> poles4;        // x, y, z, w
    std::vector<double> distinct;      // distinct knots
    std::vector<int> mults;            // full multiplicities
};

// n poles of the given degree on non-uniform knots, clamped at both ends; weights vary
// unless the curve is polynomial (all weights 1).
nurbs_curve_data make_curve_data(int degree, int n, bool rational)
{
    nurbs_curve_data d;
    d.degree = degree;
    for (int i = 0; i < n; i++) {
        double a = i * 0.45;
        d.poles4.insert(d.poles4.end(), {10 * std::cos(a) + i, 10 * std::sin(a), 0.3 * i * i,
                                         rational ? 1.0 + 0.5 * (i % 3) : 1.0});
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

// One comparison: ours and theirs each evaluate the same parameters into their own output
// (width doubles per evaluation: point and first derivatives, or the point alone); the
// outputs are compared after the timing.
struct bench_case {
    std::string name;
    int evaluations = 0;
    int width = 6;
    std::function<void(double*)> ours;
    std::function<void(double*)> theirs;
    std::shared_ptr<std::vector<double>> ours_out, theirs_out;
};

bench_case make_case(const std::string& name, int n, int width, std::function<void(double*)> ours,
                     std::function<void(double*)> theirs)
{
    bench_case c;
    c.name = name;
    c.evaluations = n;
    c.width = width;
    c.ours = std::move(ours);
    c.theirs = std::move(theirs);
    c.ours_out = std::make_shared<std::vector<double>>((size_t)width * n);
    c.theirs_out = std::make_shared<std::vector<double>>((size_t)width * n);
    return c;
}

// Largest absolute difference of the two outputs the last runs left, and the same relative to
// the largest magnitude of their values.
void max_difference(const bench_case& c, double* absolute, double* relative)
{
    double worst = 0.0, scale = 0.0;
    for (size_t i = 0; i < c.ours_out->size(); i++) {
        worst = std::max(worst, std::fabs((*c.ours_out)[i] - (*c.theirs_out)[i]));
        scale = std::max(scale, std::fabs((*c.theirs_out)[i]));
    }
    *absolute = worst;
    *relative = scale > 0 ? worst / scale : worst;
}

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

// The same pairs in a fixed random order.
std::vector<double> shuffled_pairs(const std::vector<double>& uv)
{
    const int n = (int)uv.size() / 2;
    std::vector<int> order(n);
    for (int i = 0; i < n; i++)
        order[i] = i;
    std::mt19937 gen(12345);
    std::shuffle(order.begin(), order.end(), gen);
    std::vector<double> out;
    for (int i : order)
        out.insert(out.end(), {uv[2 * i], uv[2 * i + 1]});
    return out;
}

void put3(double* o, const gp_XYZ& a)
{
    o[0] = a.X();
    o[1] = a.Y();
    o[2] = a.Z();
}

// Ours for a list of parameters: a whole-list call and one call per parameter (f is a
// lambda calling our evaluator, inlined into the loop as theirs are).
template <class F>
std::function<void(double*)> ours_batch(F f, std::shared_ptr<std::vector<double>> params, int per)
{
    return [=](double* out) { f((int)params->size() / per, params->data(), out); };
}

template <class F>
std::function<void(double*)> ours_each(F f, std::shared_ptr<std::vector<double>> params, int per, int width)
{
    return [=](double* out) {
        const int n = (int)params->size() / per;
        for (int i = 0; i < n; i++)
            f(1, params->data() + per * i, out + width * i);
    };
}

// Theirs per curve parameter: D1 (width 6) or D0 (width 3) through a functor.
template <class D1>
std::function<void(double*)> theirs_curve_d1(D1 d1, std::shared_ptr<std::vector<double>> t)
{
    return [=](double* out) {
        gp_Pnt p;
        gp_Vec v;
        for (size_t i = 0; i < t->size(); i++) {
            d1((*t)[i], p, v);
            put3(out + 6 * i, p.XYZ());
            put3(out + 6 * i + 3, v.XYZ());
        }
    };
}

template <class D0>
std::function<void(double*)> theirs_curve_d0(D0 d0, std::shared_ptr<std::vector<double>> t)
{
    return [=](double* out) {
        gp_Pnt p;
        for (size_t i = 0; i < t->size(); i++) {
            d0((*t)[i], p);
            put3(out + 3 * i, p.XYZ());
        }
    };
}

// Theirs per surface pair; swap: their u is our v.
template <class D1>
std::function<void(double*)> theirs_surface_d1(D1 d1, std::shared_ptr<std::vector<double>> uv, bool swap)
{
    return [=](double* out) {
        gp_Pnt p;
        gp_Vec du, dv;
        const size_t n = uv->size() / 2;
        for (size_t i = 0; i < n; i++) {
            const double u = (*uv)[2 * i], v = (*uv)[2 * i + 1];
            if (swap)
                d1(v, u, p, dv, du);
            else
                d1(u, v, p, du, dv);
            put3(out + 9 * i, p.XYZ());
            put3(out + 9 * i + 3, du.XYZ());
            put3(out + 9 * i + 6, dv.XYZ());
        }
    };
}

template <class D0>
std::function<void(double*)> theirs_surface_d0(D0 d0, std::shared_ptr<std::vector<double>> uv, bool swap)
{
    return [=](double* out) {
        gp_Pnt p;
        const size_t n = uv->size() / 2;
        for (size_t i = 0; i < n; i++) {
            const double u = (*uv)[2 * i], v = (*uv)[2 * i + 1];
            if (swap)
                d0(v, u, p);
            else
                d0(u, v, p);
            put3(out + 3 * i, p.XYZ());
        }
    };
}

gp_Ax3 frame(const double* c, const double* axis, const double* ref)
{
    return gp_Ax3(gp_Pnt(c[0], c[1], c[2]), gp_Dir(axis[0], axis[1], axis[2]), gp_Dir(ref[0], ref[1], ref[2]));
}

// The rows of one curve: the default row (our list call against Geom_Curve::D1 per point),
// the list against GeomAdaptor_Curve (span cache) in D1 and D0, and our call per point
// against D1 and D0. el_d1, el_d0 (may be empty): the closed form of ElCLib per point.
template <class F1, class F0>
void add_curve_rows(std::vector<bench_case>& cases, const std::string& name, F1 ours_d1, F0 ours_d0,
                    Handle(Geom_Curve) theirs, std::function<void(double, gp_Pnt&, gp_Vec&)> el_d1,
                    std::function<void(double, gp_Pnt&)> el_d0, const std::vector<double>& params)
{
    auto t = std::make_shared<std::vector<double>>(params);
    const int n = (int)params.size();
    auto geom_d1 = [theirs](double x, gp_Pnt& p, gp_Vec& v) { theirs->D1(x, p, v); };
    auto geom_d0 = [theirs](double x, gp_Pnt& p) { theirs->D0(x, p); };
    auto adaptor = std::make_shared<GeomAdaptor_Curve>(theirs);
    auto adaptor_d1 = [adaptor](double x, gp_Pnt& p, gp_Vec& v) { adaptor->D1(x, p, v); };
    auto adaptor_d0 = [adaptor](double x, gp_Pnt& p) { adaptor->D0(x, p); };
    cases.push_back(make_case(name + ": list / Geom D1", n, 6, ours_batch(ours_d1, t, 1), theirs_curve_d1(geom_d1, t)));
    cases.push_back(make_case(name + ": list / GeomAdaptor D1", n, 6, ours_batch(ours_d1, t, 1),
                              theirs_curve_d1(adaptor_d1, t)));
    cases.push_back(make_case(name + ": list / GeomAdaptor D0", n, 3, ours_batch(ours_d0, t, 1),
                              theirs_curve_d0(adaptor_d0, t)));
    cases.push_back(make_case(name + ": per point / Geom D1", n, 6, ours_each(ours_d1, t, 1, 6),
                              theirs_curve_d1(geom_d1, t)));
    cases.push_back(make_case(name + ": per point / Geom D0", n, 3, ours_each(ours_d0, t, 1, 3),
                              theirs_curve_d0(geom_d0, t)));
    if (el_d1) {
        cases.push_back(make_case(name + ": list / ElCLib D1", n, 6, ours_batch(ours_d1, t, 1), theirs_curve_d1(el_d1, t)));
        cases.push_back(make_case(name + ": per point / ElCLib D1", n, 6, ours_each(ours_d1, t, 1, 6),
                                  theirs_curve_d1(el_d1, t)));
    }
    if (el_d0)
        cases.push_back(make_case(name + ": per point / ElCLib D0", n, 3, ours_each(ours_d0, t, 1, 3),
                                  theirs_curve_d0(el_d0, t)));
}

// The rows of a NURBS curve: our record and OpenCASCADE's curve of the same poles, weights
// and knots (the weights left out of theirs when the curve is polynomial).
void add_nurbs_curve_rows(std::vector<bench_case>& cases, const std::string& name, const nurbs_curve_data& d,
                          bool rational)
{
    std::vector<double> knots = stored_knots(d.distinct, d.mults);
    const double origin[3] = {0, 0, 0}, extents[2] = {0, 0};
    const int n = (int)d.poles4.size() / 4;
    pcurve* pc = create_pcurve(PCURVE_NURBS, d.degree, n, d.poles4.data(), knots.data(), origin, 0, extents, 0,
                               rational ? 1 : 0, 0, 0, 0);
    TColgp_Array1OfPnt poles(1, n);
    TColStd_Array1OfReal weights(1, n);
    for (int i = 0; i < n; i++) {
        poles(i + 1) = gp_Pnt(d.poles4[4 * i], d.poles4[4 * i + 1], d.poles4[4 * i + 2]);
        weights(i + 1) = d.poles4[4 * i + 3];
    }
    const TColStd_Array1OfReal distinct = occt_real_array(d.distinct);
    const TColStd_Array1OfInteger mults = occt_int_array(d.mults);
    Handle(Geom_BSplineCurve) occ;
    if (rational)
        occ = new Geom_BSplineCurve(poles, weights, distinct, mults, d.degree);
    else
        occ = new Geom_BSplineCurve(poles, distinct, mults, d.degree);
    add_curve_rows(cases, name,
                   [pc](int k, const double* t, double* out) { return eval_pcurve_nurbs_points_derivs(pc, k, t, 0, out); },
                   [pc](int k, const double* t, double* out) { return eval_pcurve_nurbs_points(pc, k, t, 0, out); }, occ,
                   nullptr, nullptr, curve_params(d.distinct.front(), d.distinct.back()));
}

// The rows of one surface in grid order and in random order: the default row (our list call
// against Geom_Surface::D1 per pair), the list against GeomAdaptor_Surface, our call per pair
// against D1 and D0, and for analytic forms against ElSLib per pair.
template <class F1, class F0>
void add_surface_rows(std::vector<bench_case>& cases, const std::string& name, F1 ours_d1, F0 ours_d0,
                      Handle(Geom_Surface) theirs,
                      std::function<void(double, double, gp_Pnt&, gp_Vec&, gp_Vec&)> el_d1,
                      const std::vector<double>& grid, bool swap)
{
    auto geom_d1 = [theirs](double u, double v, gp_Pnt& p, gp_Vec& du, gp_Vec& dv) { theirs->D1(u, v, p, du, dv); };
    auto geom_d0 = [theirs](double u, double v, gp_Pnt& p) { theirs->D0(u, v, p); };
    auto adaptor = std::make_shared<GeomAdaptor_Surface>(theirs);
    auto adaptor_d1 = [adaptor](double u, double v, gp_Pnt& p, gp_Vec& du, gp_Vec& dv) { adaptor->D1(u, v, p, du, dv); };
    for (int order = 0; order < 2; order++) {
        auto uv = std::make_shared<std::vector<double>>(order == 0 ? grid : shuffled_pairs(grid));
        const std::string tag = name + (order == 0 ? " (grid)" : " (random)");
        const int n = (int)uv->size() / 2;
        cases.push_back(make_case(tag + ": list / Geom D1", n, 9, ours_batch(ours_d1, uv, 2),
                                  theirs_surface_d1(geom_d1, uv, swap)));
        cases.push_back(make_case(tag + ": list / GeomAdaptor D1", n, 9, ours_batch(ours_d1, uv, 2),
                                  theirs_surface_d1(adaptor_d1, uv, swap)));
        cases.push_back(make_case(tag + ": per point / Geom D1", n, 9, ours_each(ours_d1, uv, 2, 9),
                                  theirs_surface_d1(geom_d1, uv, swap)));
        cases.push_back(make_case(tag + ": per point / Geom D0", n, 3, ours_each(ours_d0, uv, 2, 3),
                                  theirs_surface_d0(geom_d0, uv, swap)));
        if (el_d1)
            cases.push_back(make_case(tag + ": per point / ElSLib D1", n, 9, ours_each(ours_d1, uv, 2, 9),
                                      theirs_surface_d1(el_d1, uv, swap)));
    }
}

std::vector<bench_case> make_cases()
{
    std::vector<bench_case> cases;

    // NURBS curves: a rational cubic of 24 poles, and of degree 7 on 60 poles (53 spans)
    // rational and polynomial, on non-uniform knots.
    add_nurbs_curve_rows(cases, "nurbs curve (rational cubic, 24 poles)", make_curve_data(3, 24, true), true);
    add_nurbs_curve_rows(cases, "nurbs curve (rational degree 7, 60 poles)", make_curve_data(7, 60, true), true);
    add_nurbs_curve_rows(cases, "nurbs curve (polynomial degree 7, 60 poles)", make_curve_data(7, 60, false), false);
    // A line: a string of two points a unit apart, so that its native parameter is the
    // arc length of gp_Lin's.
    {
        const double from[3] = {1, -2, 3}, dir[3] = {0.0, 0.6, 0.8};
        const double ends[6] = {from[0], from[1], from[2], from[0] + dir[0], from[1] + dir[1], from[2] + dir[2]};
        string* line = create_string(STRING_OP_SEGMENT_ARRAY, ends, STRING_OP_END);
        const gp_Lin lin(gp_Pnt(from[0], from[1], from[2]), gp_Dir(dir[0], dir[1], dir[2]));
        add_curve_rows(cases, "line",
                       [line](int k, const double* t, double* out) { return eval_string_points_derivs(line, k, t, 0, out); },
                       [line](int k, const double* t, double* out) { return eval_string_points(line, k, t, 0, out); },
                       new Geom_Line(lin), [lin](double x, gp_Pnt& p, gp_Vec& d) { ElCLib::D1(x, lin, p, d); },
                       [lin](double x, gp_Pnt& p) { p = ElCLib::Value(x, lin); }, curve_params(0, 1));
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
        const gp_Circ circ(ax, 2.5);
        const gp_Elips elips(ax, 4.0, 1.5);
        add_curve_rows(cases, "circle",
                       [arc](int k, const double* t, double* out) { return eval_conic_points_derivs(arc, k, t, 0, out); },
                       [arc](int k, const double* t, double* out) { return eval_conic_points(arc, k, t, 0, out); },
                       new Geom_Circle(ax, 2.5),
                       [circ](double x, gp_Pnt& p, gp_Vec& d) { ElCLib::D1(x, circ, p, d); }, nullptr,
                       curve_params(0, 2 * PI));
        add_curve_rows(cases, "ellipse",
                       [ell](int k, const double* t, double* out) { return eval_conic_points_derivs(ell, k, t, 0, out); },
                       [ell](int k, const double* t, double* out) { return eval_conic_points(ell, k, t, 0, out); },
                       new Geom_Ellipse(ax, 4.0, 1.5),
                       [elips](double x, gp_Pnt& p, gp_Vec& d) { ElCLib::D1(x, elips, p, d); }, nullptr,
                       curve_params(0, 2 * PI));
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
        add_surface_rows(cases, "nurbs surface (rational bicubic, 12 x 10)",
                         [ps](int k, const double* uv, double* out) { return eval_nsurface_point_derivs(ps, k, uv, out); },
                         [ps](int k, const double* uv, double* out) { return eval_psurface_points(ps, k, uv, out); },
                         occ, nullptr, grid_params(d.uk.front(), d.uk.back(), d.vk.front(), d.vk.back()), false);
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
        const gp_Cylinder gcy(ax, 2.0);
        const gp_Cone gco(ax, 0.4, 2.0);
        const gp_Sphere gsp(ax, 3.0);
        const gp_Torus gto(ax, 5.0, 1.5);
        add_surface_rows(cases, "cylinder",
                         [cy](int k, const double* uv, double* out) { return eval_cylinder_point_derivs(cy, k, uv, out); },
                         [cy](int k, const double* uv, double* out) { return eval_cylinder_points(cy, k, uv, out); },
                         new Geom_CylindricalSurface(ax, 2.0),
                         [gcy](double u, double v, gp_Pnt& p, gp_Vec& du, gp_Vec& dv) { ElSLib::D1(u, v, gcy, p, du, dv); },
                         axial, true);
        add_surface_rows(cases, "cone",
                         [co](int k, const double* uv, double* out) { return eval_cone_point_derivs(co, k, uv, out); },
                         [co](int k, const double* uv, double* out) { return eval_cone_points(co, k, uv, out); },
                         new Geom_ConicalSurface(ax, 0.4, 2.0),
                         [gco](double u, double v, gp_Pnt& p, gp_Vec& du, gp_Vec& dv) { ElSLib::D1(u, v, gco, p, du, dv); },
                         axial, true);
        add_surface_rows(cases, "sphere",
                         [sp](int k, const double* uv, double* out) { return eval_sphere_point_derivs(sp, k, uv, out); },
                         [sp](int k, const double* uv, double* out) { return eval_sphere_points(sp, k, uv, out); },
                         new Geom_SphericalSurface(ax, 3.0),
                         [gsp](double u, double v, gp_Pnt& p, gp_Vec& du, gp_Vec& dv) { ElSLib::D1(u, v, gsp, p, du, dv); },
                         angles, true);
        add_surface_rows(cases, "torus",
                         [to](int k, const double* uv, double* out) { return eval_torus_point_derivs(to, k, uv, out); },
                         [to](int k, const double* uv, double* out) { return eval_torus_points(to, k, uv, out); },
                         new Geom_ToroidalSurface(ax, 5.0, 1.5),
                         [gto](double u, double v, gp_Pnt& p, gp_Vec& du, gp_Vec& dv) { ElSLib::D1(u, v, gto, p, du, dv); },
                         angles, true);
    }
    return cases;
}

} // namespace

int main(int argc, char** argv)
{
    const cpu_round_options opt = parse_cpu_round_options(argc, argv);
    std::vector<bench_case> cases = make_cases();
    std::printf("CPU time per evaluation, ours and OpenCASCADE alternated in %d rounds (after one warm-up run of\n"
                "each, each side into its own output buffer of the same size); min and median over the rounds of\n"
                "each side and of the round-by-round ratio. Check: the outputs of the last round agree within %g of\n"
                "their largest magnitude (else CHECK FAILED).\n",
                opt.rounds, SAME_OUTPUT_RELATIVE);
    std::printf("%-62s %15s %15s %11s %10s %10s\n", "case (points [+ first derivatives])", "ours ns min/med",
                "occt ns min/med", "ratio min/med", "max |diff|", "relative");
    for (const bench_case& c : cases) {
        if (!opt.filter.empty() && c.name.find(opt.filter) == std::string::npos)
            continue;
        const cpu_row_times t = time_row_alternating([&c]() { c.ours(c.ours_out->data()); },
                                                     [&c]() { c.theirs(c.theirs_out->data()); }, opt.rounds,
                                                     opt.seconds);
        double absolute, relative;
        max_difference(c, &absolute, &relative);
        char ours_ns[40], occt_ns[40], ratio[32];
        std::snprintf(ours_ns, sizeof ours_ns, "%.1f/%.1f", t.ours.min * 1e9 / c.evaluations,
                      t.ours.median * 1e9 / c.evaluations);
        std::snprintf(occt_ns, sizeof occt_ns, "%.1f/%.1f", t.theirs.min * 1e9 / c.evaluations,
                      t.theirs.median * 1e9 / c.evaluations);
        std::snprintf(ratio, sizeof ratio, "%.2f/%.2f", t.ratio.min, t.ratio.median);
        std::printf("%-62s %15s %15s %11s %10.3g %10.3g%s\n", c.name.c_str(), ours_ns, occt_ns, ratio, absolute, relative,
                    relative > SAME_OUTPUT_RELATIVE ? "  CHECK FAILED" : "");
    }
    return 0;
}
