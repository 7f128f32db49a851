// Two measuring instruments of solid repair against OpenCASCADE on the same geometry, in one
// run: the psurface trim (trim_psurface_u, trim_psurface_v) against Geom_BSplineSurface::
// Segment on a rational bicubic net of 12 x 10 poles, and the projection of points onto a
// curve (project_point_to_gco_curve) against GeomAPI_ProjectPointOnCurve on a rational cubic
// pcurve of 12 poles. Each case is timed in CPU time, the two sides alternated round by round
// after the same warm-up; it prints per case the least and median time of each side and of the
// round-by-round ratio ours / theirs, and the largest difference of the results (trimmed
// surface points on a 21 x 21 grid; projection distances over 200 points). Check: the results
// agree within 1e-9 (else CHECK FAILED). Options: --rounds N, --seconds S, --filter TEXT.
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/curve_projection.h"
#include "geom/eval/ranges/surface_trim.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/surface_records.h"

#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include "occt_bench_support.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Both sides are built from the same generated numbers: full_knots with net for the surface,
// full_knots with curve_poles for the curve, so a difference in the results comes from the
// algorithms and not from the input. The our_ and their_ builders convert those arrays to each
// library's layout, the trim_ and project_ functions are the timed bodies, and the _difference
// functions repeat the same operations untimed to compare results. main builds the inputs once,
// pairs them into two rows, then times and prints the rows the filter lets through.
const int NU = 12, NV = 10, DEG = 3, NC = 12, NPROJ = 200;
const double U0 = 1.3, U1 = 6.2, V0 = 0.7, V1 = 4.9;
const double SAME_RESULT = 1e-9;   // mm: the two sides' results agree to rounding

// Gives n + DEG + 1 knots for n poles. For n = 12 these are four 0s, then 1.3, 2, 3.3, 4, 5.3, 6,
// 7.3, 8, then four 9s: 16 in all. The 0.3 on odd knots makes the spacing uneven, and the trim
// start U0 = 1.3 falls on a knot while U1 = 6.2 lies between two.
std::vector<double> full_knots(int n)   // clamped, distinct 0..n-DEG with end multiplicity DEG+1
{
    std::vector<double> k;
    for (int i = 0; i <= DEG; ++i) k.push_back(0);
    for (int i = 1; i < n - DEG; ++i) k.push_back(i + 0.3 * (i % 2));
    for (int i = 0; i <= DEG; ++i) k.push_back(n - DEG);
    return k;
}

// Compresses a sorted knot list into distinct values and multiplicities, the form the OpenCASCADE
// constructors take. Exact comparison is enough because repeated knots come from the same integer.
// Both outputs must be empty on entry, since results are appended; 12 poles give ten values with
// multiplicities 4, eight times 1, and 4.
void distinct(const std::vector<double>& full, std::vector<double>* v, std::vector<int>* m)
{
    for (double x : full) {
        if (!v->empty() && v->back() == x) ++m->back();
        else {
            v->push_back(x);
            m->push_back(1);
        }
    }
}

// Poles as x, y, z, weight with u running fastest, so pole (r, c) starts at 4 * (r * NU + c). The
// coordinates are not multiplied by the weight, which cycles through 1.0, 1.3 and 1.6 to keep the
// surface truly rational.
std::vector<double> net()
{
    std::vector<double> p;
    for (int r = 0; r < NV; ++r)
        for (int c = 0; c < NU; ++c)
            p.insert(p.end(), {(double)c, (double)r, std::sin(0.7 * c) * std::cos(0.5 * r), 1.0 + 0.3 * ((r + c) % 3)});
    return p;
}

// The caller owns the result and releases it with free_psurface.
psurface* our_surface()
{
    const std::vector<double> fu = full_knots(NU), fv = full_knots(NV), p = net();
    // The first and last knot are dropped here, leaving n + DEG - 1 values: 14 of 16 in u and 12
    // of 14 in v. The OpenCASCADE side keeps the full end multiplicity of 4.
    const std::vector<double> uk(fu.begin() + 1, fu.end() - 1), vk(fv.begin() + 1, fv.end() - 1);
    const double origin[3] = {0, 0, 0};
    return create_psurface(PSURFACE_NURBS, DEG, DEG, NU, NV, p.data(), 0.0, uk.data(), vk.data(), origin, 0, 0, 1, 0, 0, 0, 0);
}

Handle(Geom_BSplineSurface) their_surface()
{
    const std::vector<double> p = net();
    TColgp_Array2OfPnt poles(1, NU, 1, NV);
    TColStd_Array2OfReal weights(1, NU, 1, NV);
    for (int r = 0; r < NV; ++r)
        for (int c = 0; c < NU; ++c) {
            const double* q = &p[4 * (r * NU + c)];
            // OpenCASCADE arrays are 1-based here with u as the first index, so column c of the
            // net becomes the first index and row r the second.
            poles(c + 1, r + 1) = gp_Pnt(q[0], q[1], q[2]);
            weights(c + 1, r + 1) = q[3];
        }
    std::vector<double> uv, vv;
    std::vector<int> um, vm;
    distinct(full_knots(NU), &uv, &um);
    distinct(full_knots(NV), &vv, &vm);
    return new Geom_BSplineSurface(poles, weights, occt_real_array(uv), occt_real_array(vv), occt_int_array(um),
                                   occt_int_array(vm), DEG, DEG);
}

// One trim of a copy of ours.
void trim_ours(psurface* base)
{
    // Trimming changes the surface in place, so each run works on a copy and the base stays whole
    // for the next round. Copying and freeing are therefore part of the measured time, as they are
    // on the other side.
    psurface* s = copy_psurface(&base);
    trim_psurface_u(s, U0, U1);
    trim_psurface_v(s, V0, V1);
    free_psurface(&s);
}

// One trim of a copy of theirs.
void trim_theirs(const Handle(Geom_BSplineSurface)& base)
{
    Handle(Geom_BSplineSurface) s = Handle(Geom_BSplineSurface)::DownCast(base->Copy());
    s->Segment(U0, U1, V0, V1);
    // Keeps the optimizer from discarding the segmented surface, which nothing else reads.
    benchmark::DoNotOptimize(s);
}

double trim_difference()
{
    psurface* s = our_surface();
    trim_psurface_u(s, U0, U1);
    trim_psurface_v(s, V0, V1);
    Handle(Geom_BSplineSurface) t = their_surface();
    t->Segment(U0, U1, V0, V1);
    double worst = 0;
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j) {
            // Trimming keeps the original parameters, so the same uv addresses the same point on
            // both surfaces. The grid includes the trim borders; its steps are 4.9 / 20 = 0.245 in
            // u and 4.2 / 20 = 0.21 in v.
            const double uv[2] = {U0 + (U1 - U0) * i / 20, V0 + (V1 - V0) * j / 20};
            double p[3];
            eval_psurface_points(s, 1, uv, p);
            const gp_Pnt q = t->Value(uv[0], uv[1]);
            worst = std::fmax(worst, std::sqrt((p[0] - q.X()) * (p[0] - q.X()) + (p[1] - q.Y()) * (p[1] - q.Y()) +
                                               (p[2] - q.Z()) * (p[2] - q.Z())));
        }
    free_psurface(&s);
    return worst;
}

std::vector<double> curve_poles()
{
    std::vector<double> p;
    for (int i = 0; i < NC; ++i) p.insert(p.end(), {(double)i, std::sin(0.8 * i), 0.3 * std::cos(0.5 * i), 1.0 + 0.25 * (i % 3)});
    return p;
}

// Owns one pcurve wrapped as a block entry, the form project_point_to_gco_curve takes. Pass it by
// reference: entry.header points at this object's own header and the destructor frees the pcurve,
// so a copy would share both.
struct our_curve {
    entity_header header{};
    gco_data entry{};
    our_curve()
    {
        const std::vector<double> f = full_knots(NC), p = curve_poles();
        const std::vector<double> k(f.begin() + 1, f.end() - 1);
        // The curve's extents are its full knot range, 0 to 9 for 12 poles; dropping one knot at
        // each end leaves these values unchanged because the ends are repeated.
        const double origin[3] = {0, 0, 0}, ext[2] = {k.front(), k.back()};
        header.type = GCO_PCURVE;
        entry.header = &header;
        entry.data = create_pcurve(PCURVE_NURBS, DEG, NC, p.data(), k.data(), origin, 0, ext, 0, 1, 0, 0, 0);
    }
    ~our_curve()
    {
        pcurve* c = (pcurve*)entry.data;
        free_pcurve(&c);
    }
};

Handle(Geom_BSplineCurve) their_curve()
{
    const std::vector<double> p = curve_poles();
    TColgp_Array1OfPnt poles(1, NC);
    TColStd_Array1OfReal weights(1, NC);
    for (int i = 0; i < NC; ++i) {
        poles(i + 1) = gp_Pnt(p[4 * i], p[4 * i + 1], p[4 * i + 2]);
        weights(i + 1) = p[4 * i + 3];
    }
    std::vector<double> v;
    std::vector<int> m;
    distinct(full_knots(NC), &v, &m);
    return new Geom_BSplineCurve(poles, weights, occt_real_array(v), occt_int_array(m), DEG);
}

std::vector<double> probe_points()
{
    std::vector<double> pts;
    for (int i = 0; i < NPROJ; ++i) {
        // t runs from 0 to 11, the x range of the poles, so the probes follow the length of the
        // curve. The added cosine and the different z wave move them off it by varying amounts;
        // the first probe is (0, 0.4, 0).
        const double t = (NC - 1.0) * i / (NPROJ - 1.0);
        pts.insert(pts.end(), {t, std::sin(0.8 * t) + 0.4 * std::cos(3.0 * t), 0.5 * std::sin(1.7 * t)});
    }
    return pts;
}

// The probe points projected onto our curve.
void project_ours(our_curve& c, const std::vector<double>& pts)
{
    for (int i = 0; i < NPROJ; ++i) {
        double foot[3], t, d;
        project_point_to_gco_curve(&c.entry, 0, &pts[3 * i], 1e-9, foot, &t, &d);
        benchmark::DoNotOptimize(d);
    }
}

// The probe points projected onto their curve.
void project_theirs(const Handle(Geom_BSplineCurve)& c, const std::vector<double>& pts, GeomAPI_ProjectPointOnCurve& proj)
{
    for (int i = 0; i < NPROJ; ++i) {
        proj.Init(gp_Pnt(pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]), c);
        // LowerDistance throws when no projection was found, so the count is tested first.
        // OpenCASCADE looks for perpendicular feet, and a point may have none.
        benchmark::DoNotOptimize(proj.NbPoints() > 0 ? proj.LowerDistance() : 0.0);
    }
}

double projection_difference()
{
    our_curve c;
    Handle(Geom_BSplineCurve) t = their_curve();
    const std::vector<double> pts = probe_points();
    GeomAPI_ProjectPointOnCurve proj;
    double worst = 0;
    for (int i = 0; i < NPROJ; ++i) {
        double foot[3], par, d = 0;
        project_point_to_gco_curve(&c.entry, 0, &pts[3 * i], 1e-9, foot, &par, &d);
        proj.Init(gp_Pnt(pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]), t);
        // A probe for which OpenCASCADE finds no perpendicular foot has no distance to compare and
        // is left out of the maximum.
        if (proj.NbPoints() > 0) worst = std::fmax(worst, std::fabs(d - proj.LowerDistance()));
    }
    return worst;
}

}  // namespace

int main(int argc, char** argv)
{
    const cpu_round_options opt = parse_cpu_round_options(argc, argv);
    psurface* our_base = our_surface();
    const Handle(Geom_BSplineSurface) their_base = their_surface();
    our_curve our_pcurve;
    const Handle(Geom_BSplineCurve) their_pcurve = their_curve();
    const std::vector<double> pts = probe_points();
    GeomAPI_ProjectPointOnCurve proj;
    struct row {
        const char* name;
        std::function<void()> ours, theirs;
        double difference;
    };
    // Both differences are computed while this array is built, before any timing and whatever the
    // filter says. The lambdas hold references to the locals above, which must stay alive until
    // the last row is timed.
    const row rows[2] = {
        {"psurface trim", [&] { trim_ours(our_base); }, [&] { trim_theirs(their_base); }, trim_difference()},
        {"projection onto a pcurve", [&] { project_ours(our_pcurve, pts); },
         [&] { project_theirs(their_pcurve, pts, proj); }, projection_difference()}};
    std::printf("CPU time per run, ours and OpenCASCADE alternated in %d rounds after one warm-up run of each;\n"
                "least/median over the rounds of each side and of the round-by-round ratio. Check: the results\n"
                "agree within %g (else CHECK FAILED).\n",
                opt.rounds, SAME_RESULT);
    std::printf("\n%-30s %19s %19s %11s %22s\n", "case", "ours us min/med", "theirs us min/med", "ratio",
                "largest difference");
    for (const row& r : rows) {
        if (!bench_row_selected(opt, r.name)) continue;
        const cpu_row_times t = time_row_alternating(r.ours, r.theirs, opt.rounds, opt.seconds);
        // Times arrive in seconds and are scaled by 1e6 to microseconds; the ratio is printed
        // unscaled.
        std::printf("%-30s %19s %19s %11s %22.3g%s\n", r.name, bench_min_med(t.ours, 1e6, 2).c_str(),
                    bench_min_med(t.theirs, 1e6, 2).c_str(), bench_min_med(t.ratio, 1, 3).c_str(), r.difference,
                    r.difference <= SAME_RESULT ? "" : "  CHECK FAILED");
    }
    // Freed only after the loop, since each trim run copies from this base. The OpenCASCADE
    // handles and our_pcurve release themselves at the end of main.
    free_psurface(&our_base);
    return 0;
}
