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
#include "reader/read_sequence.h"
#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/step_document.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "model/gco_entries.h"
#include "model/topology_records.h"

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepTools.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_Surface.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Ax2.hxx>

#include <algorithm>
#include <dirent.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

// The closed solids of a STEP model: ours read by the reader and facetted face by face (each
// point's deviation measured by inversion onto the face's own surface), theirs read by
// STEPControl_Reader and meshed (measured by projection onto the triangle's face surface).
struct step_model {
    std::string path;
    gco_block block{nullptr, 0, 0, 0};
    std::vector<int> faces;
    TopoDS_Shape shape;
    bool ours_ok = false, theirs_ok = false;
};

// Large models are probed at every stride-th triangle (about 300 per face at most).
int probe_stride(int triangles)
{
    return triangles > 300 ? triangles / 300 : 1;
}

double our_face_chord(gco_data* entries, int surface, const ogl_fsurf& r)
{
    double worst = 0;
    const int stride = probe_stride(r.nfacets);
    for (int f = 0; f < r.nfacets; f += stride) {
        const int32_t* l = r.facets[f].loops;
        const double* P[3] = {r.points + 3 * l[1], r.points + 3 * l[2], r.points + 3 * l[3]};
        double probes[4][3];
        for (int k = 0; k < 3; ++k) probes[0][k] = (P[0][k] + P[1][k] + P[2][k]) / 3;
        for (int e = 0; e < 3; ++e)
            for (int k = 0; k < 3; ++k) probes[e + 1][k] = (P[e][k] + P[(e + 1) % 3][k]) / 2;
        for (const auto& q : probes) {
            double result[9], uv[2] = {0, 0};
            if (invert_point_on_gco_surface(q, entries, surface, 1e-9, 0, 0, result, uv) != 0) continue;
            worst = std::max(worst, std::sqrt((q[0] - result[0]) * (q[0] - result[0]) + (q[1] - result[1]) * (q[1] - result[1]) +
                                              (q[2] - result[2]) * (q[2] - result[2])));
        }
    }
    return worst;
}

double their_shape_chord(const TopoDS_Shape& shape, int* triangles)
{
    double worst = 0;
    *triangles = 0;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        const TopoDS_Face& face = TopoDS::Face(ex.Current());
        TopLoc_Location loc;
        Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(face, loc);
        if (t.IsNull()) continue;
        Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
        *triangles += t->NbTriangles();
        const int stride = probe_stride(t->NbTriangles());
        for (int k = 1; k <= t->NbTriangles(); k += stride) {
            int a, b, c;
            t->Triangle(k).Get(a, b, c);
            gp_Pnt P[3] = {t->Node(a).Transformed(loc.Transformation()), t->Node(b).Transformed(loc.Transformation()),
                           t->Node(c).Transformed(loc.Transformation())};
            gp_Pnt probes[4] = {gp_Pnt((P[0].XYZ() + P[1].XYZ() + P[2].XYZ()) / 3), gp_Pnt((P[0].XYZ() + P[1].XYZ()) / 2),
                                gp_Pnt((P[1].XYZ() + P[2].XYZ()) / 2), gp_Pnt((P[2].XYZ() + P[0].XYZ()) / 2)};
            for (const gp_Pnt& q : probes) {
                GeomAPI_ProjectPointOnSurf proj(q, surface);
                if (proj.NbPoints() > 0) worst = std::max(worst, proj.LowerDistance());
            }
        }
    }
    return worst;
}

std::vector<std::unique_ptr<step_model>> step_models;

void load_step_models(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (n.size() > 4 && (n.substr(n.size() - 4) == ".stp" || n.substr(n.size() - 5) == ".step")) names.push_back(n);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    apprentice_set_step_loader(step_document_loader);
    RD_initilaise_INVENTOR();
    for (const std::string& n : names) {
        auto m = std::make_unique<step_model>();
        m->path = folder + "/" + n;
        try {
            m->ours_ok = RD_read_INVENTOR(m->path.c_str(), &m->block, "", 1) == 0;
        } catch (...) {
            m->ours_ok = false;
        }
        for (int i = 0; m->ours_ok && i < m->block.count; ++i) {
            const gco_data& e = m->block.items[i];
            if (e.he_id < 0 || !e.header || e.header->type != GCO_BREP_CLOSED || !e.data) continue;
            const brep* b = static_cast<const brep*>(e.data);
            int nf = 0;
            for (int k = 0; k < b->nshells; ++k) nf += b->nfaces[k];
            for (int k = 0; k < nf; ++k) m->faces.push_back(b->faceid[k]);
        }
        STEPControl_Reader reader;
        if (reader.ReadFile(m->path.c_str()) == IFSelect_RetDone) {
            reader.TransferRoots();
            m->shape = reader.OneShape();
            m->theirs_ok = !m->shape.IsNull();
        }
        if (m->ours_ok && m->theirs_ok && !m->faces.empty()) step_models.push_back(std::move(m));
        else free_gco_block(&m->block);
    }
}

struct step_row {
    std::string name;
    double tol;
    int ours_triangles = 0, theirs_triangles = 0;
    double ours_chord = 0, theirs_chord = 0;
};
std::vector<step_row> step_rows;

void bench_step_ours(benchmark::State& state, step_model* m, double tol)
{
    Facet_Tol_Scope scope(tol);
    step_row* row = nullptr;
    for (step_row& r : step_rows)
        if (r.name == m->path && r.tol == tol) row = &r;
    for (auto _ : state) {
        int triangles = 0;
        double chord = 0;
        for (int f : m->faces) {
            ogl_fsurf r;
            init_ogl_fsurf(&r);
            create_face_ogl_fsurf(m->block.items, f, &r);
            state.PauseTiming();
            triangles += r.nfacets;
            chord = std::max(chord, our_face_chord(m->block.items, static_cast<const face*>(m->block.items[f].data)->surfid, r));
            free_ogl_fsurf(&r);
            state.ResumeTiming();
        }
        row->ours_triangles = triangles;
        row->ours_chord = chord;
    }
}

void bench_step_theirs(benchmark::State& state, step_model* m, double tol)
{
    step_row* row = nullptr;
    for (step_row& r : step_rows)
        if (r.name == m->path && r.tol == tol) row = &r;
    for (auto _ : state) {
        BRepTools::Clean(m->shape);
        BRepMesh_IncrementalMesh mesh(m->shape, tol, Standard_False, 0.5, Standard_False);
        state.PauseTiming();
        row->theirs_chord = their_shape_chord(m->shape, &row->theirs_triangles);
        state.ResumeTiming();
    }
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
    const char* data = std::getenv("QN_STEP_DATA");
    load_step_models(data ? data : "../shared/data/step");
    for (auto& m : step_models)
        for (double tol : TOLERANCES) {
            step_rows.push_back({m->path, tol});
            char tag[64];
            std::snprintf(tag, sizeof tag, " tol %g", tol);
            const std::string base = m->path.substr(m->path.find_last_of('/') + 1);
            benchmark::RegisterBenchmark(("ours " + base + tag).c_str(), bench_step_ours, m.get(), tol)
                ->Unit(benchmark::kMillisecond)->Iterations(1);
            benchmark::RegisterBenchmark(("theirs " + base + tag).c_str(), bench_step_theirs, m.get(), tol)
                ->Unit(benchmark::kMillisecond)->Iterations(1);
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
    for (const step_row& x : step_rows) {
        char tag[64];
        std::snprintf(tag, sizeof tag, " tol %g", x.tol);
        const std::string base = x.name.substr(x.name.find_last_of('/') + 1);
        const double a = reporter.seconds_per_iteration["ours " + base + tag + "/iterations:1"];
        const double b = reporter.seconds_per_iteration["theirs " + base + tag + "/iterations:1"];
        std::printf("%-22s %6g %8.2f %10d %10d %12.5f %12.5f\n", base.substr(0, 22).c_str(), x.tol, b > 0 ? a / b : 0.0,
                    x.ours_triangles, x.theirs_triangles, x.ours_chord, x.theirs_chord);
    }
    for (auto& m : step_models) free_gco_block(&m->block);
    benchmark::Shutdown();
    return over == 0 ? 0 : 1;
}
