// Offset-solid and close-surface primitives against OpenCASCADE on the same surfaces, in one
// run: a flat sheet and a quarter-cylinder sheet thickened by .5 (ours: the offset primitive
// through the dispatcher; theirs: BRepOffset_MakeOffset with thickening of the same face), and
// a rational tube closed by two planar caps (ours: the close primitive; theirs: the tube face
// sewn with its two discs by BRepBuilderAPI_Sewing and made a solid). Each case is timed in CPU
// time, the two sides alternated round by round after the same warm-up. Prints per case the
// least and median time per solid of each side and of the round-by-round ratio ours / theirs,
// each volume's relative difference from the closed
// form (ours by the repair tests' measure, theirs by BRepGProp with adaptive integration), and
// for both the largest distance of the thickened sheet's offset face from the true offset, a
// Geom_OffsetSurface of the same base: every face of a result is sampled on a 21 x 21 grid of
// its parameter box and projected onto the true offset; the face closest to it is the offset
// face (the base and the side walls lie THICKNESS away in places). Check: every run of both
// sides makes a solid, both volumes within 1e-6 of the closed form and both offset faces within
// 1e-6 of the true offset (else CHECK FAILED). Options: --rounds N, --seconds S, --filter TEXT.
#include "bench_cpu_rounds.h"
#include "model/entity_header.h"
#include "model/feature_records.h"
#include "model/gco_entries.h"
#include "model/psol_records.h"
#include "model/surface_records.h"
#include "geom/eval/base/surface_eval.h"
#include "prim/prim_entity_array.h"
#include "prim/psol_dispatch.h"
#include "prim_bench_support.h"
#include "brep/repair/solid_measure.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp.hxx>
#include <BRepOffset_MakeOffset.hxx>
#include <GProp_GProps.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <gp_Circ.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const double pi = 4.0 * std::atan(1.0);
const double THICKNESS = .5;
const double SAME_VOLUME = 1e-6;       // relative: a volume against its closed form
const double OFFSET_CHECK_MM = 1e-6;   // an offset face from the true offset

// One rational B-spline net, kept in the form both libraries are fed from.
struct net {
    int du, dv, nu, nv;
    std::vector<double> poles;                 // x, y, z, w per pole, u fastest
    std::vector<double> uknots, vknots;        // full clamped vectors
};

// A w x h rectangle of the plane z = 0, bilinear.
net flat_sheet(double w, double h)
{
    return {1, 1, 2, 2, {0, 0, 0, 1, w, 0, 0, 1, 0, h, 0, 1, w, h, 0, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}};
}

// The cylinder of radius r about z over angles 0 .. quarter turns x pi / 2 (exact rational
// quadratic arcs along u) and length len along v; closed when quarters is 4.
net cylinder_sheet(double r, int quarters, double len)
{
    net n{2, 1, 2 * quarters + 1, 2, {}, {}, {0, 0, 1, 1}};
    const double wm = std::sqrt(.5);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < n.nu; ++i) {
            const double a = i * pi / 4, rr = i % 2 ? r / wm : r;
            n.poles.insert(n.poles.end(), {rr * std::cos(a), rr * std::sin(a), j * len, i % 2 ? wm : 1.0});
        }
    n.uknots = {0, 0, 0};
    for (int q = 1; q < quarters; ++q) n.uknots.insert(n.uknots.end(), {double(q), double(q)});
    n.uknots.insert(n.uknots.end(), {double(quarters), double(quarters), double(quarters)});
    return n;
}

// The sphere of radius r about the origin over longitudes 0 .. pi / 2 (u) and latitudes
// -pi / 4 .. pi / 4 (v): one biquadratic patch, the tensor product of two exact rational arcs.
net sphere_zone(double r)
{
    net n{2, 2, 3, 3, {}, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}};
    const double wm = std::sqrt(.5);
    // Meridian arc (distance from the axis, height) from -45 to 45 degrees, and the quarter circle.
    const double mer[3][3] = {{r * wm, -r * wm, 1}, {r / wm, 0, wm}, {r * wm, r * wm, 1}};
    const double cir[3][3] = {{1, 0, 1}, {1, 1, wm}, {0, 1, 1}};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            n.poles.insert(n.poles.end(), {mer[j][0] * cir[i][0], mer[j][0] * cir[i][1], mer[j][1], mer[j][2] * cir[i][2]});
    return n;
}
// Its solid angle: pi / 2 x (sin 45 - sin -45).
const double sphere_zone_angle = pi / 2 * std::sqrt(2.0);

psurface* our_surface(const net& n)
{
    // Stored knots: the full vectors without their outermost values.
    const std::vector<double> ku(n.uknots.begin() + 1, n.uknots.end() - 1), kv(n.vknots.begin() + 1, n.vknots.end() - 1);
    const double origin[3] = {0, 0, 0};
    return create_psurface(PSURFACE_NURBS, n.du, n.dv, n.nu, n.nv, n.poles.data(), 0.0, ku.data(), kv.data(), origin, 0,
                           0, 1, 0, 0, 0, 0);
}

Handle(Geom_BSplineSurface) their_surface(const net& n)
{
    TColgp_Array2OfPnt poles(1, n.nu, 1, n.nv);
    TColStd_Array2OfReal weights(1, n.nu, 1, n.nv);
    for (int j = 0; j < n.nv; ++j)
        for (int i = 0; i < n.nu; ++i) {
            const double* p = &n.poles[4 * (j * n.nu + i)];
            poles(i + 1, j + 1) = gp_Pnt(p[0], p[1], p[2]);
            weights(i + 1, j + 1) = p[3];
        }
    auto distinct = [](const std::vector<double>& full, TColStd_Array1OfReal** k, TColStd_Array1OfInteger** m) {
        std::vector<double> values;
        std::vector<int> mults;
        for (double x : full) {
            if (!values.empty() && x == values.back()) ++mults.back();
            else values.push_back(x), mults.push_back(1);
        }
        *k = new TColStd_Array1OfReal(1, (int)values.size());
        *m = new TColStd_Array1OfInteger(1, (int)values.size());
        for (size_t i = 0; i < values.size(); ++i) (**k)((int)i + 1) = values[i], (**m)((int)i + 1) = mults[i];
    };
    TColStd_Array1OfReal *uk, *vk;
    TColStd_Array1OfInteger *um, *vm;
    distinct(n.uknots, &uk, &um);
    distinct(n.vknots, &vk, &vm);
    Handle(Geom_BSplineSurface) s = new Geom_BSplineSurface(poles, weights, *uk, *vk, *um, *vm, n.du, n.dv);
    delete uk, delete vk, delete um, delete vm;
    return s;
}

struct bench_case {
    const char* name;
    net surface;
    bool close;                     // close primitive, else the offset primitive 0 .. THICKNESS
    std::vector<double> volumes;    // the closed forms (either side of a one-sided thickening)
};

// Largest distance from the true offset of the points of one face, sampled over [u0, u1] x
// [v0, v1] by `at`; 1e300 when a point does not project.
double face_deviation(const std::function<bool(double, double, gp_Pnt*)>& at, double u0, double u1, double v0,
                      double v1, GeomAPI_ProjectPointOnSurf& truth)
{
    double worst = 0;
    for (int a = 0; a <= 20; ++a)
        for (int b = 0; b <= 20; ++b) {
            gp_Pnt p;
            if (!at(u0 + (u1 - u0) * a / 20, v0 + (v1 - v0) * b / 20, &p)) continue;
            truth.Perform(p);
            if (!truth.IsDone() || truth.NbPoints() == 0) return 1e300;
            worst = std::max(worst, truth.LowerDistance());
        }
    return worst;
}

// Deviation of the offset face of our array: the smallest face deviation of its psurfaces.
double our_deviation(const gco_data* items, int count, GeomAPI_ProjectPointOnSurf& truth)
{
    double best = 1e300;
    for (int e = 1; e < count; ++e) {
        if (!items[e].header || items[e].header->type != GCO_PSURFACE) continue;
        const psurface* s = (const psurface*)items[e].data;
        const double* ku = s->uknots;
        const double* kv = s->vknots;
        auto at = [s](double u, double v, gp_Pnt* p) {
            const double uv[2] = {u, v};
            double x[3];
            if (eval_psurface_points(s, 1, uv, x) != 0) return false;
            *p = gp_Pnt(x[0], x[1], x[2]);
            return true;
        };
        best = std::min(best, face_deviation(at, ku[0], ku[s->ncols + s->degree_u - 2], kv[0],
                                             kv[s->nrows + s->degree_v - 2], truth));
    }
    return best;
}

// The same for OpenCASCADE's result.
double their_deviation(const TopoDS_Shape& shape, GeomAPI_ProjectPointOnSurf& truth)
{
    double best = 1e300;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        const TopoDS_Face& face = TopoDS::Face(f.Current());
        const Handle(Geom_Surface) s = BRep_Tool::Surface(face);
        double u0, u1, v0, v1;
        BRepTools::UVBounds(face, u0, u1, v0, v1);
        auto at = [&s](double u, double v, gp_Pnt* p) {
            *p = s->Value(u, v);
            return true;
        };
        best = std::min(best, face_deviation(at, u0, u1, v0, v1, truth));
    }
    return best;
}

double relative_difference(double v, const std::vector<double>& forms)
{
    double best = 1e300;
    for (double f : forms) best = std::min(best, std::fabs(v - f) / f);
    return best;
}

TopoDS_Shape theirs(const bench_case& c, const Handle(Geom_BSplineSurface)& s)
{
    TopoDS_Face face = BRepBuilderAPI_MakeFace(s, 1e-7).Face();
    if (!c.close) {
        BRepOffset_MakeOffset offset;
        offset.Initialize(face, THICKNESS, 1e-7, BRepOffset_Skin, Standard_False, Standard_False, GeomAbs_Arc,
                          Standard_True);
        offset.MakeOffsetShape();
        return offset.IsDone() ? offset.Shape() : TopoDS_Shape();
    }
    BRepBuilderAPI_Sewing sewing(1e-6);
    sewing.Add(face);
    double u0, u1, v0, v1;
    s->Bounds(u0, u1, v0, v1);
    for (double v : {v0, v1}) {
        const double z = s->Value(u0, v).Z();
        gp_Circ circle(gp_Ax2(gp_Pnt(0, 0, z), gp_Dir(0, 0, 1)), s->Value(u0, v).X());
        sewing.Add(BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire()).Face());
    }
    sewing.Perform();
    TopExp_Explorer shells(sewing.SewedShape(), TopAbs_SHELL);
    if (!shells.More()) return TopoDS_Shape();
    return BRepBuilderAPI_MakeSolid(TopoDS::Shell(shells.Current())).Solid();
}

}  // namespace

int main(int argc, char** argv)
{
    const cpu_round_options options = parse_cpu_round_options(argc, argv);
    const double R = 2.0, r = 1.5, L = 4.0;
    const std::vector<bench_case> cases = {
        {"offset flat sheet 2 x 1", flat_sheet(2, 1), false, {2 * THICKNESS}},
        {"offset quarter cylinder R 2", cylinder_sheet(R, 1, 1.0), false,
         {pi / 4 * ((R + THICKNESS) * (R + THICKNESS) - R * R), pi / 4 * (R * R - (R - THICKNESS) * (R - THICKNESS))}},
        {"offset sphere zone R 2", sphere_zone(R), false,
         {sphere_zone_angle * (std::pow(R + THICKNESS, 3) - R * R * R) / 3,
          sphere_zone_angle * (R * R * R - std::pow(R - THICKNESS, 3)) / 3}},
        {"close tube r 1.5 L 4", cylinder_sheet(r, 4, L), true, {pi * r * r * L}},
    };
    std::printf("CPU time per solid, ours and OpenCASCADE alternated in %d rounds after one warm-up run of each;\n"
                "least/median over the rounds of each side and of the round-by-round ratio. Check: every run makes\n"
                "a solid, volumes within %g of the closed form, offset faces within %g of the true offset (else\n"
                "CHECK FAILED).\n\n",
                options.rounds, SAME_VOLUME, OFFSET_CHECK_MM);
    std::printf("| case | volume ours / theirs / closed form | ours us min/med | theirs us min/med | ratio min/med | rel dvol ours | rel dvol theirs | "
                "offset deviation ours | offset deviation theirs |\n|---|---|---|---|---|---|---|---|---|\n");
    for (const bench_case& c : cases) {
        if (!bench_row_selected(options, c.name)) continue;
        block_model m;
        const int surface = m.add(GCO_PSURFACE, our_surface(c.surface));
        if (c.close) {
            pclos* p = (pclos*)create_psol_sub_record(PSOL_CLOSE, 0, nullptr);
            p->option1 = surface;
            m.primitive(PSOL_CLOSE, p);
        } else {
            pofst* p = (pofst*)create_psol_sub_record(PSOL_OFFSET, 0, nullptr);
            p->option1 = surface;
            p->param1 = 0;
            p->param2 = THICKNESS;
            m.primitive(PSOL_OFFSET, p);
        }
        int failures = 0;
        double vol = 0, area = 0, deviation = 0;
        {
            gco_data* items = nullptr;
            int count = 0;
            if (create_psol_brep(m.items.data(), m.psol, &items, &count) == 0 && items) {
                measure_solid_area_volume(items, 0, &area, &vol);
                vol = std::fabs(vol);
                if (!c.close) {
                    const Handle(Geom_BSplineSurface) base = their_surface(c.surface);
                    double u0, u1, v0, v1;
                    base->Bounds(u0, u1, v0, v1);
                    GeomAPI_ProjectPointOnSurf truth;
                    truth.Init(new Geom_OffsetSurface(base, THICKNESS), u0, u1, v0, v1);
                    deviation = our_deviation(items, count, truth);
                }
            }
            release_prim_entity_array(items, count);
        }
        const Handle(Geom_BSplineSurface) s = their_surface(c.surface);
        double their_vol = 0, their_dev = 0;
        {
            const TopoDS_Shape shape = theirs(c, s);
            if (!shape.IsNull()) {
                GProp_GProps props;
                BRepGProp::VolumeProperties(shape, props, 1e-9);
                their_vol = std::fabs(props.Mass());
                if (!c.close) {
                    double u0, u1, v0, v1;
                    s->Bounds(u0, u1, v0, v1);
                    GeomAPI_ProjectPointOnSurf truth;
                    truth.Init(new Geom_OffsetSurface(s, THICKNESS), u0, u1, v0, v1);
                    their_dev = their_deviation(shape, truth);
                }
            }
        }
        int their_failures = 0;
        const cpu_row_times t = time_checked_row_alternating(
            [&] {
                gco_data* items = nullptr;
                int count = 0;
                const bool made = create_psol_brep(m.items.data(), m.psol, &items, &count) == 0;
                if (!made) ++failures;
                release_prim_entity_array(items, count);
                return made;
            },
            [&] {
                const bool made = !theirs(c, s).IsNull();
                if (!made) ++their_failures;
                return made;
            },
            options.rounds, options.seconds);
        const double ours_dvol = relative_difference(vol, c.volumes), theirs_dvol = relative_difference(their_vol, c.volumes);
        const bool passed = t.ours_passed && t.theirs_passed && ours_dvol <= SAME_VOLUME && theirs_dvol <= SAME_VOLUME &&
                            (c.close || (deviation <= OFFSET_CHECK_MM && their_dev <= OFFSET_CHECK_MM));
        std::printf("| %s | %.6f / %.6f / %.6f | %s | %s | %s | %.3g | %.3g |", c.name, vol, their_vol, c.volumes[0],
                    bench_min_med(t.ours, 1e6, 2).c_str(), bench_min_med(t.theirs, 1e6, 2).c_str(),
                    bench_min_med(t.ratio, 1, 3).c_str(), ours_dvol, theirs_dvol);
        if (c.close) std::printf(" - | - |");
        else std::printf(" %.3g | %.3g |", deviation, their_dev);
        if (failures || their_failures) std::printf(" ours failed %d, theirs failed %d", failures, their_failures);
        std::printf("%s\n", passed ? "" : " CHECK FAILED");
    }
    return 0;
}
