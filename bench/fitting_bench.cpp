// Edge fitting benchmark, ours and OpenCASCADE's in one run on the same input:
//  - curve refits: refit_curve_as_pcurve against GeomAPI_PointsToBSpline on points of the same
//    source curves (circle, ellipse, S-curve) at the same tolerance and degree 3;
//  - fits onto surface intersections: massage_pcurve_to_intersection against GeomAPI_IntSS for
//    a plane and a cylinder, two cylinders and two psurfaces.
// Each case is timed in CPU time, the two sides alternated round by round after the same
// warm-up. Printed per case: the least and median time per run of each side and of the
// round-by-round ratio ours / theirs, pole counts and the largest deviation of each result
// (from the source curve; from both surfaces), measured the same way for both by our own
// projections at 400 samples. Check: every run of both sides gives a curve and ours lies
// within the fit tolerance (else CHECK FAILED). Options: --rounds N, --seconds S, --filter TEXT.
#include "bench_cpu_rounds.h"
#include "brep/fitting/curve_refit.h"
#include "brep/fitting/massage_fit.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/inversion/curve_projection.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <GeomAPI_IntSS.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Curve.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

const int SAMPLES = 400;

// A small block of our entity model: entries with headers, records owned by the caller.
struct bench_block {
    std::vector<entity_header> headers;
    std::vector<gco_data> entries;
    bench_block()
    {
        headers.reserve(16);
        entries.reserve(16);
    }
    int add(int type, void* data)
    {
        headers.push_back(entity_header{(int8_t)type, 0, 'm', 0, 'y', 'y', 'n'});
        gco_data e{};
        e.he_id = (int)entries.size() + 1;
        e.header = &headers.back();
        e.data = data;
        entries.push_back(e);
        return (int)entries.size() - 1;
    }
};

cpu_round_options options;   // the rounds, their seconds and the row filter

plane* bench_plane(const double* org, const double* u, const double* v)
{
    double n[3];
    unit_cross_product(u, v, n, 1e-12);
    return create_plane(PLANE_FRAME, n[0], n[1], n[2], -(n[0] * org[0] + n[1] * org[1] + n[2] * org[2]), org, u, v);
}

cylinder* bench_cylinder(const double* point, const double* axis, double r)
{
    double ref[3] = {1, 0, 0};
    if (std::fabs(axis[0]) > 0.7) ref[0] = 0, ref[1] = 1;
    return create_cylinder(CYLINDER_FULL, r, point, ref, axis);
}

// Largest distance of points from a curve entity / a surface entity, by our projections.
double deviation_from_curve(bench_block& b, int curve, const std::vector<double>& pts)
{
    double worst = 0;
    for (size_t i = 0; i < pts.size(); i += 3) {
        double foot[3], t, d;
        if (project_point_to_gco_curve(b.entries.data(), curve, &pts[i], 1e-12, foot, &t, &d) == 0) worst = std::max(worst, d);
    }
    return worst;
}

double deviation_from_surface(bench_block& b, int surf, const std::vector<double>& pts)
{
    double worst = 0;
    for (size_t i = 0; i < pts.size(); i += 3) {
        double ev[9], uv[2] = {0, 0};
        if (invert_point_on_gco_surface(&pts[i], b.entries.data(), surf, 1e-12, 0, 1, ev, uv) != 0) continue;
        worst = std::max(worst, std::sqrt((ev[0] - pts[i]) * (ev[0] - pts[i]) + (ev[1] - pts[i + 1]) * (ev[1] - pts[i + 1]) +
                                          (ev[2] - pts[i + 2]) * (ev[2] - pts[i + 2])));
    }
    return worst;
}

std::vector<double> our_samples(pcurve* c)
{
    std::vector<double> t(SAMPLES), p(3 * SAMPLES);
    for (int i = 0; i < SAMPLES; i++) t[i] = i / (SAMPLES - 1.0);
    eval_pcurve(c, SAMPLES, t.data(), 1, p.data());
    return p;
}

std::vector<double> occt_samples(const Handle(Geom_Curve) & c)
{
    std::vector<double> p;
    const double a = c->FirstParameter(), b = c->LastParameter();
    for (int i = 0; i < SAMPLES; i++) {
        const gp_Pnt q = c->Value(a + (b - a) * i / (SAMPLES - 1.0));
        p.insert(p.end(), {q.X(), q.Y(), q.Z()});
    }
    return p;
}

// One row: the times, the pole counts and deviations, and the check (both sides gave a curve
// every run, ours within the fit tolerance).
void print_row(const char* name, const cpu_row_times& t, int ours_poles, int theirs_poles, double ours_dev,
               double theirs_dev, double tol)
{
    const bool passed = t.ours_passed && t.theirs_passed && ours_dev >= 0 && ours_dev <= tol && theirs_dev >= 0;
    std::printf("| %-22s | %17s | %17s | %11s | %5d | %5d | %9.2e | %9.2e |%s\n", name,
                bench_min_med(t.ours, 1e6, 1).c_str(), bench_min_med(t.theirs, 1e6, 1).c_str(),
                bench_min_med(t.ratio, 1, 2).c_str(), ours_poles, theirs_poles, ours_dev, theirs_dev,
                passed ? "" : " CHECK FAILED");
}

void refit_case(const char* name, bench_block& b, int curve, int floor, double tol)
{
    if (!bench_row_selected(options, name)) return;
    pcurve* ours = nullptr;
    refit_curve_as_pcurve(b.entries.data(), curve, 3, 1, floor, -1, tol, &ours);
    // Theirs: the same source curve sampled at 100 points.
    std::vector<double> src(300);
    {
        std::vector<double> t(100);
        for (int i = 0; i < 100; i++) t[i] = i / 99.0;
        eval_gco_curve(b.entries.data(), curve, 100, t.data(), 1, src.data());
    }
    TColgp_Array1OfPnt pts(1, 100);
    for (int i = 0; i < 100; i++) pts.SetValue(i + 1, gp_Pnt(src[3 * i], src[3 * i + 1], src[3 * i + 2]));
    Handle(Geom_BSplineCurve) theirs;
    const cpu_row_times t = time_checked_row_alternating(
        [&] {
            pcurve* c = nullptr;
            refit_curve_as_pcurve(b.entries.data(), curve, 3, 1, floor, -1, tol, &c);
            const bool made = c != nullptr;
            free_pcurve(&c);
            return made;
        },
        [&] {
            theirs = GeomAPI_PointsToBSpline(pts, 3, 3, GeomAbs_C2, tol).Curve();
            return !theirs.IsNull();
        },
        options.rounds, options.seconds);
    print_row(name, t, ours ? ours->npoints : 0, theirs.IsNull() ? 0 : theirs->NbPoles(),
              ours ? deviation_from_curve(b, curve, our_samples(ours)) : -1.0,
              theirs.IsNull() ? -1.0 : deviation_from_curve(b, curve, occt_samples(theirs)), tol);
    free_pcurve(&ours);
}

// Our start curve: a cubic through control points (absolute), uniform knots.
pcurve* start_curve(const std::vector<double>& xyz, std::vector<double>* knots)
{
    const int n = (int)xyz.size() / 3;
    knots->clear();
    for (int i = 0; i < 3; i++) knots->push_back(0);
    for (int j = 1; j < n - 3; j++) knots->push_back(j);
    for (int i = 0; i < 3; i++) knots->push_back(n - 3);
    std::vector<double> poles;
    for (int i = 0; i < n; i++) poles.insert(poles.end(), {xyz[3 * i] - xyz[0], xyz[3 * i + 1] - xyz[1], xyz[3 * i + 2] - xyz[2], 1.0});
    const double ext[2] = {0, 0};
    return create_pcurve(PCURVE_NURBS, 3, n, poles.data(), knots->data(), xyz.data(), 0, ext, 0, 0, 0, 0, 0);
}

void intersection_case(const char* name, bench_block& b, int s1, int s2, const std::vector<double>& start,
                       const Handle(Geom_Surface) & g1, const Handle(Geom_Surface) & g2, double tol)
{
    if (!bench_row_selected(options, name)) return;
    std::vector<double> knots;
    auto run_ours = [&](pcurve** keep) {
        pcurve* c = start_curve(start, &knots);
        std::vector<double> pts = start, w(start.size() / 3, 1.0), k = knots;
        massage_pcurve_to_intersection(b.entries.data(), s1, s2, c, tol, (int)w.size(), 3, k.data(), pts.data(), w.data(), 0, 0);
        if (keep) *keep = c;
        else free_pcurve(&c);
    };
    Handle(Geom_Curve) theirs;
    const cpu_row_times t = time_checked_row_alternating(
        [&] {
            run_ours(nullptr);
            return true;
        },
        [&] {
            GeomAPI_IntSS inter(g1, g2, tol);
            if (!inter.IsDone() || inter.NbLines() == 0) return false;
            theirs = inter.Line(1);
            return true;
        },
        options.rounds, options.seconds);
    pcurve* ours = nullptr;
    run_ours(&ours);
    int theirs_poles = 0;
    Handle(Geom_BSplineCurve) bs = Handle(Geom_BSplineCurve)::DownCast(theirs);
    if (!bs.IsNull()) theirs_poles = bs->NbPoles();
    double theirs_dev = -1;
    if (!theirs.IsNull()) {
        std::vector<double> p = occt_samples(theirs);
        theirs_dev = std::max(deviation_from_surface(b, s1, p), deviation_from_surface(b, s2, p));
    }
    const std::vector<double> p = our_samples(ours);
    print_row(name, t, ours->npoints, theirs_poles,
              std::max(deviation_from_surface(b, s1, p), deviation_from_surface(b, s2, p)), theirs_dev, tol);
    free_pcurve(&ours);
}

} // namespace

int main(int argc, char** argv)
{
    options = parse_cpu_round_options(argc, argv);
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
    const double tol = 1e-6;
    std::printf("CPU time per run, ours and OpenCASCADE alternated in %d rounds after one warm-up run of each;\n"
                "least/median over the rounds of each side and of the round-by-round ratio. Check: every run gives\n"
                "a curve, ours within %g (else CHECK FAILED).\n\n",
                options.rounds, tol);
    std::printf("| case                   | ours us min/med   | theirs us min/med | ratio       | poles | poles | ours dev  | their dev |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    {
        bench_block b;
        double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        const int floor = b.add(22, bench_plane(O, X, Y));
        const int circle = b.add(2, create_conic(CONIC_ARC, O, 2.0, 0.0, 2 * M_PI, m));
        refit_case("refit circle", b, circle, floor, tol);
        const int ellipse = b.add(2, create_conic(CONIC_ELLIPSE, O, 0.0, 3.0, 1.0, 0.3, 4.0, m));
        refit_case("refit ellipse", b, ellipse, floor, tol);
        const double poles[16] = {0, 0, 0, 1, 1, 2, 0, 1, 2, -1, 0, 1, 4, 0, 0, 1};
        const double knots[6] = {0, 0, 0, 1, 1, 1};
        const double ext[2] = {0, 0};
        const int s = b.add(6, create_pcurve(PCURVE_NURBS, 3, 4, poles, knots, O, 0, ext, 0, 0, 0, 0, 0));
        refit_case("refit S-curve", b, s, floor, tol);
        for (gco_data& e : b.entries) {
            if (e.header->type == 22) std::free(e.data);
            if (e.header->type == 2) { conic* c = (conic*)e.data; free_conic(&c); }
            if (e.header->type == 6) { pcurve* c = (pcurve*)e.data; free_pcurve(&c); }
        }
    }
    {
        // A plane through the z axis tilted by .4 and a cylinder of radius 1.5 about z.
        bench_block b;
        const double t = 0.4, r = 1.5;
        const double v[3] = {0, std::cos(t), std::sin(t)};
        plane* pl = bench_plane(O, X, v);
        const int s1 = b.add(22, pl);
        const int s2 = b.add(31, bench_cylinder(O, Z, r));
        std::vector<double> start;
        for (int i = 0; i < 8; i++) {
            const double a = 0.2 + 1.2 * i / 7.0, rr = r + 0.01 * ((i % 2) ? 1 : -1);
            start.insert(start.end(), {rr * std::cos(a), rr * std::sin(a), rr * std::sin(a) * std::tan(t)});
        }
        Handle(Geom_Surface) g1 = new Geom_Plane(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, -std::sin(t), std::cos(t))));
        Handle(Geom_Surface) g2 = new Geom_CylindricalSurface(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), r);
        intersection_case("plane x cylinder", b, s1, s2, start, g1, g2, tol);
        std::free(b.entries[s1].data);
        cylinder* c = (cylinder*)b.entries[s2].data;
        free_cylinder(&c);
    }
    {
        bench_block b;
        const int s1 = b.add(31, bench_cylinder(O, Z, 1.0));
        const int s2 = b.add(31, bench_cylinder(O, X, 1.3));
        std::vector<double> start;
        for (int i = 0; i < 8; i++) {
            const double a = -0.6 + 1.2 * i / 7.0;
            start.insert(start.end(), {std::sin(a), std::cos(a) + 0.005, std::sqrt(1.69 - std::cos(a) * std::cos(a)) + 0.01});
        }
        Handle(Geom_Surface) g1 = new Geom_CylindricalSurface(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 1.0);
        Handle(Geom_Surface) g2 = new Geom_CylindricalSurface(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), 1.3);
        intersection_case("cylinder x cylinder", b, s1, s2, start, g1, g2, tol);
        for (int id : {s1, s2}) {
            cylinder* c = (cylinder*)b.entries[id].data;
            free_cylinder(&c);
        }
    }
    {
        // A saddle patch z = .3 x y and a vertical patch x = .2 + .1 y, both bilinear.
        bench_block b;
        const double saddle[16] = {-1, -1, 0.3, 1, 1, -1, -0.3, 1, -1, 1, -0.3, 1, 1, 1, 0.3, 1};
        const double wall[16] = {0.1, -1, -1, 1, 0.3, 1, -1, 1, 0.1, -1, 1, 1, 0.3, 1, 1, 1};
        const double kn[2] = {0, 1};
        const int s1 = b.add(7, create_psurface(PSURFACE_NURBS, 1, 1, 2, 2, saddle, 0.0, kn, kn, O, 0, 0, 0, 0, 0, 0, 0));
        const int s2 = b.add(7, create_psurface(PSURFACE_NURBS, 1, 1, 2, 2, wall, 0.0, kn, kn, O, 0, 0, 0, 0, 0, 0, 0));
        std::vector<double> start;
        for (int i = 0; i < 8; i++) {
            const double y = -0.9 + 1.8 * i / 7.0, x = 0.2 + 0.1 * y;
            start.insert(start.end(), {x + 0.01, y, 0.3 * x * y + 0.01});
        }
// GCC's -Warray-bounds misreads NCollection_Array2's row table (kept offset by the lower bound)
// once SetValue is inlined into the lambda below.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
        auto occt_patch = [](const double* p) {
            TColgp_Array2OfPnt net(1, 2, 1, 2);
            for (int r = 0; r < 2; r++)
                for (int c = 0; c < 2; c++) net.SetValue(c + 1, r + 1, gp_Pnt(p[8 * r + 4 * c], p[8 * r + 4 * c + 1], p[8 * r + 4 * c + 2]));
            TColStd_Array1OfReal k(1, 2);
            k.SetValue(1, 0), k.SetValue(2, 1);
            TColStd_Array1OfInteger m(1, 2);
            m.SetValue(1, 2), m.SetValue(2, 2);
            return Handle(Geom_Surface)(new Geom_BSplineSurface(net, k, k, m, m, 1, 1));
        };
#pragma GCC diagnostic pop
        intersection_case("psurface x psurface", b, s1, s2, start, occt_patch(saddle), occt_patch(wall), tol);
        for (int id : {s1, s2}) {
            psurface* s = (psurface*)b.entries[id].data;
            free_psurface(&s);
        }
    }
    return 0;
}
