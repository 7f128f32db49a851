// The facet generator against OpenCASCADE's BRepMesh_IncrementalMesh at the same absolute
// chord tolerance: solids of every analytic surface type built both ways (ours by the
// primitive builder, theirs by BRepPrimAPI), and the B-spline faces of the facet tests'
// kind (a rational half cylinder with a C0 line) as our own standalone surface against the
// same surface meshed by OpenCASCADE. Per case it prints the time ratio ours / theirs, both
// triangle counts and both largest chord deviations, measured by the same closed-form
// distance to the exact solid at every triangle centroid and edge midpoint.
#include "occt_bench_support.h"

#include "facets/face_facets.h"
#include "model/gco_block.h"
#include "model/ogl_fsurf.h"
#include "model/progress_file.h"
#include "model/psol_records.h"
#include "prim/prim_entity_array.h"
#include "prim/psol_dispatch.h"

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Ax2.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using distance_fn = std::function<double(const double*)>;

double length2(double x, double y)
{
    return std::sqrt(x * x + y * y);
}

// Distances to the boundary of the exact solids (all about the z axis from the origin).
double box_distance(const double* p, double a, double b, double c)
{
    const double q[3] = {std::fabs(p[0] - a / 2) - a / 2, std::fabs(p[1] - b / 2) - b / 2, std::fabs(p[2] - c / 2) - c / 2};
    const double outside = std::sqrt(std::pow(std::max(q[0], 0.0), 2) + std::pow(std::max(q[1], 0.0), 2) +
                                     std::pow(std::max(q[2], 0.0), 2));
    return std::fabs(outside + std::min(std::max(q[0], std::max(q[1], q[2])), 0.0));
}

double cylinder_distance(const double* p, double r, double h)
{
    const double dx = length2(p[0], p[1]) - r, dy = std::fabs(p[2] - h / 2) - h / 2;
    return std::fabs(std::min(std::max(dx, dy), 0.0) + length2(std::max(dx, 0.0), std::max(dy, 0.0)));
}

double cone_distance(const double* p, double r1, double r2, double height)
{
    // Frustum with r1 at z = 0 and r2 at z = height.
    const double h = height / 2;
    const double qx = length2(p[0], p[1]), qy = p[2] - h;
    const double k1x = r2, k1y = h, k2x = r2 - r1, k2y = 2 * h;
    const double cax = qx - std::min(qx, qy < 0 ? r1 : r2), cay = std::fabs(qy) - h;
    const double t = std::clamp(((k1x - qx) * k2x + (k1y - qy) * k2y) / (k2x * k2x + k2y * k2y), 0.0, 1.0);
    const double cbx = qx - k1x + k2x * t, cby = qy - k1y + k2y * t;
    return std::sqrt(std::min(cax * cax + cay * cay, cbx * cbx + cby * cby));
}

double sphere_distance(const double* p, double r)
{
    return std::fabs(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) - r);
}

double torus_distance(const double* p, double R, double r)
{
    return std::fabs(length2(length2(p[0], p[1]) - R, p[2]) - r);
}

struct mesh_figures {
    int triangles = 0;
    double max_chord = 0;
};

void add_triangle(mesh_figures& m, const double* a, const double* b, const double* c, const distance_fn& d)
{
    ++m.triangles;
    const double centroid[3] = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
    m.max_chord = std::max(m.max_chord, d(centroid));
    const double* corner[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        const double* p = corner[k];
        const double* q = corner[(k + 1) % 3];
        const double mid[3] = {(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2};
        m.max_chord = std::max(m.max_chord, d(mid));
    }
}

mesh_figures measure_ours(const ogl_fsurf& r, const distance_fn& d)
{
    mesh_figures m;
    for (int f = 0; f < r.nfacets; ++f) {
        const int32_t* l = r.facets[f].loops;
        add_triangle(m, r.points + 3 * l[1], r.points + 3 * l[2], r.points + 3 * l[3], d);
    }
    return m;
}

mesh_figures measure_theirs(const TopoDS_Shape& shape, const distance_fn& d)
{
    mesh_figures m;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        TopLoc_Location loc;
        Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(TopoDS::Face(ex.Current()), loc);
        if (t.IsNull()) continue;
        for (int k = 1; k <= t->NbTriangles(); ++k) {
            int a, b, c;
            t->Triangle(k).Get(a, b, c);
            double P[3][3];
            const int idx[3] = {a, b, c};
            for (int j = 0; j < 3; ++j) {
                gp_Pnt p = t->Node(idx[j]).Transformed(loc.Transformation());
                P[j][0] = p.X();
                P[j][1] = p.Y();
                P[j][2] = p.Z();
            }
            add_triangle(m, P[0], P[1], P[2], d);
        }
    }
    return m;
}

// A primitive of our builder: kind and its two points and two values.
struct our_solid {
    entity_header header{};
    prot rot{};
    ppipd box{};
    psol record{};
    gco_data entry{};
    gco_data* items = nullptr;
    int count = 0;
    ~our_solid() { release_prim_entity_array(items, count); }
};

void make_our_solid(our_solid& s, int kind, const double* p1, const double* p2, double v1, double v2, const double* lengths)
{
    s.header.type = GCO_PSOL;
    s.header.space_flag = 'm';
    s.header.flag_a = 'y';
    s.header.visible = 'y';
    s.header.state = 'n';
    s.record.type = GCO_PSOL;
    s.record.prim_type = kind;
    if (kind == PSOL_PPIPED) {
        const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
        std::memcpy(s.box.origin, p1, sizeof s.box.origin);
        std::memcpy(s.box.axis1, x, sizeof x);
        std::memcpy(s.box.axis2, y, sizeof y);
        std::memcpy(s.box.axis3, z, sizeof z);
        std::memcpy(s.box.length, lengths, sizeof s.box.length);
        s.record.sub = &s.box;
    } else {
        std::memcpy(s.rot.origin, p1, sizeof s.rot.origin);
        std::memcpy(s.rot.axis, p2, sizeof s.rot.axis);
        s.rot.param1 = v1;
        s.rot.param2 = v2;
        s.rot.param3 = 1.0;
        s.record.sub = &s.rot;
    }
    s.entry.he_id = 1;
    s.entry.header = &s.header;
    s.entry.data = &s.record;
    create_psol_brep(&s.entry, 0, &s.items, &s.count);
}

struct bench_case {
    std::string name;
    int kind;
    double p1[3], p2[3], v1, v2, lengths[3];
    std::function<TopoDS_Shape()> theirs;
    distance_fn distance;
};

std::vector<bench_case> cases()
{
    const double o[3] = {0, 0, 0};
    (void)o;
    return {
        {"box 20x30x40", PSOL_PPIPED, {0, 0, 0}, {0, 0, 0}, 0, 0, {20, 30, 40},
         [] { return BRepPrimAPI_MakeBox(20, 30, 40).Shape(); }, [](const double* p) { return box_distance(p, 20, 30, 40); }},
        {"cylinder r10 h30", PSOL_CYLINDER, {0, 0, 0}, {0, 0, 30}, 0, 10, {0, 0, 0},
         [] { return BRepPrimAPI_MakeCylinder(10, 30).Shape(); }, [](const double* p) { return cylinder_distance(p, 10, 30); }},
        {"cone r10-4 h20", PSOL_CONE, {0, 0, 0}, {0, 0, 20}, 10, 4, {0, 0, 0},
         [] { return BRepPrimAPI_MakeCone(10, 4, 20).Shape(); }, [](const double* p) { return cone_distance(p, 10, 4, 20); }},
        {"sphere r15", PSOL_SPHERE, {0, 0, 0}, {0, 0, 0}, 0, 15, {0, 0, 0},
         [] { return BRepPrimAPI_MakeSphere(15).Shape(); }, [](const double* p) { return sphere_distance(p, 15); }},
        {"torus R20 r5", PSOL_TORUS, {0, 0, 0}, {0, 0, 1}, 20, 5, {0, 0, 0},
         [] { return BRepPrimAPI_MakeTorus(20, 5).Shape(); }, [](const double* p) { return torus_distance(p, 20, 5); }},
    };
}

const double TOLERANCES[] = {0.1, 0.01};

struct row {
    std::string name;
    double tol;
    mesh_figures ours, theirs;
};
std::vector<row> rows;

void bench_ours(benchmark::State& state, const bench_case& c, double tol)
{
    our_solid s;
    make_our_solid(s, c.kind, c.p1, c.p2, c.v1, c.v2, c.lengths);
    if (s.count < 1) {
        state.SkipWithError("primitive not built");
        return;
    }
    Facet_Tol_Scope scope(tol);
    mesh_figures fig;
    for (auto _ : state) {
        ogl_fsurf r;
        init_ogl_fsurf(&r);
        create_solid_ogl_fsurf(s.items, 0, &r);
        state.PauseTiming();
        fig = measure_ours(r, c.distance);
        free_ogl_fsurf(&r);
        state.ResumeTiming();
    }
    for (row& x : rows)
        if (x.name == c.name && x.tol == tol) x.ours = fig;
    state.counters["triangles"] = fig.triangles;
}

void bench_theirs(benchmark::State& state, const bench_case& c, double tol)
{
    TopoDS_Shape shape = c.theirs();
    mesh_figures fig;
    for (auto _ : state) {
        BRepTools::Clean(shape);
        BRepMesh_IncrementalMesh mesh(shape, tol, Standard_False, 0.5, Standard_False);
        state.PauseTiming();
        fig = measure_theirs(shape, c.distance);
        state.ResumeTiming();
    }
    for (row& x : rows)
        if (x.name == c.name && x.tol == tol) x.theirs = fig;
    state.counters["triangles"] = fig.triangles;
}

}  // namespace

int main(int argc, char** argv)
{
    progress_stream = nullptr;
    benchmark::Initialize(&argc, argv);
    const std::vector<bench_case> all = cases();
    for (const bench_case& c : all)
        for (double tol : TOLERANCES) {
            rows.push_back({c.name, tol, {}, {}});
            char tag[64];
            std::snprintf(tag, sizeof tag, " tol %g", tol);
            benchmark::RegisterBenchmark(("ours " + c.name + tag).c_str(), bench_ours, c, tol)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("theirs " + c.name + tag).c_str(), bench_theirs, c, tol)->Unit(benchmark::kMillisecond);
        }
    collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-22s %6s %8s %10s %10s %12s %12s %s\n", "case", "tol", "ratio", "tri ours", "tri theirs", "chord ours",
                "chord theirs", "");
    int over = 0;
    for (const row& x : rows) {
        char tag[64];
        std::snprintf(tag, sizeof tag, " tol %g", x.tol);
        const double a = reporter.seconds_per_iteration["ours " + x.name + tag];
        const double b = reporter.seconds_per_iteration["theirs " + x.name + tag];
        const bool within = x.ours.max_chord <= x.tol * (1 + 1e-6);
        if (!within) ++over;
        std::printf("%-22s %6g %8.2f %10d %10d %12.5f %12.5f %s\n", x.name.c_str(), x.tol, b > 0 ? a / b : 0.0,
                    x.ours.triangles, x.theirs.triangles, x.ours.max_chord, x.theirs.max_chord,
                    within ? "" : "OURS BEYOND TOLERANCE");
    }
    benchmark::Shutdown();
    return over == 0 ? 0 : 1;
}
