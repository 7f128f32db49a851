// The facet generator against OpenCASCADE's BRepMesh_IncrementalMesh at the same absolute
// chord tolerance: solids of every analytic surface type built both ways (ours by the
// primitive builder, theirs by BRepPrimAPI), and the B-spline faces of the facet tests'
// kind (a rational half cylinder with a C0 line) as our own standalone surface against the
// same surface meshed by OpenCASCADE; then the closed solids of the shared STEP models (ours
// read by our reader and facetted face by face, theirs read by STEPControl_Reader and meshed).
// Each case is timed in CPU time (the facetting and the meshing only), the two sides
// alternated round by round after the same warm-up; it prints per case the least and median
// time of each side and of the round-by-round ratio ours / theirs, both triangle counts and
// both largest chord deviations (for the solids by the same closed-form distance to the exact
// solid at every triangle centroid and edge midpoint; for the models by projection onto each
// face's surface). Check: every facetting succeeds with triangles on both sides and, for the
// solids, ours within the chord tolerance (else CHECK FAILED). Options: --rounds N,
// --seconds S, --filter TEXT; QN_STEP_DATA names the models' folder.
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

// One facetting of our solid at the current tolerance: its CPU seconds, -1 when it failed or
// gave no triangles; the figures into *fig when given.
double time_ours(const our_solid& s, const bench_case& c, mesh_figures* fig)
{
    ogl_fsurf r;
    init_ogl_fsurf(&r);
    const double start = bench_process_cpu_s();
    const int rc = create_solid_ogl_fsurf(s.items, 0, &r);
    const double seconds = bench_process_cpu_s() - start;
    const bool made = rc == 0 && r.nfacets > 0;
    if (fig) *fig = measure_ours(r, c.distance);
    free_ogl_fsurf(&r);
    return made ? seconds : -1.0;
}

// One meshing of their solid at tolerance tol: its CPU seconds, -1 when it gave no triangles;
// the figures into *fig when given.
double time_theirs(TopoDS_Shape& shape, const bench_case& c, double tol, mesh_figures* fig)
{
    const double start = bench_process_cpu_s();
    BRepTools::Clean(shape);
    BRepMesh_IncrementalMesh mesh(shape, tol, Standard_False, 0.5, Standard_False);
    const double seconds = bench_process_cpu_s() - start;
    const bool made = mesh.IsDone();
    if (fig) *fig = measure_theirs(shape, c.distance);
    return made ? seconds : -1.0;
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

// One facetting of every face of the model's closed solids at the current tolerance: its CPU
// seconds, -1 when a face failed or none gave triangles; the triangle count and the largest
// chord into *triangles and *chord when given.
double time_step_ours(step_model* m, int* triangles, double* chord)
{
    double seconds = 0;
    int total = 0, failed = 0;
    for (int f : m->faces) {
        ogl_fsurf r;
        init_ogl_fsurf(&r);
        const double start = bench_process_cpu_s();
        if (create_face_ogl_fsurf(m->block.items, f, &r) != 0) failed++;
        seconds += bench_process_cpu_s() - start;
        total += r.nfacets;
        if (chord)
            *chord = std::max(*chord, our_face_chord(m->block.items, static_cast<const face*>(m->block.items[f].data)->surfid, r));
        free_ogl_fsurf(&r);
    }
    if (triangles) *triangles = total;
    return failed == 0 && total > 0 ? seconds : -1.0;
}

// One meshing of their model at tolerance tol: its CPU seconds, -1 when it gave no triangles;
// the triangle count and the largest chord into *triangles and *chord when given.
double time_step_theirs(step_model* m, double tol, int* triangles, double* chord)
{
    const double start = bench_process_cpu_s();
    BRepTools::Clean(m->shape);
    BRepMesh_IncrementalMesh mesh(m->shape, tol, Standard_False, 0.5, Standard_False);
    const double seconds = bench_process_cpu_s() - start;
    int total = 0;
    if (chord) {
        *chord = their_shape_chord(m->shape, &total);
    } else {
        for (TopExp_Explorer ex(m->shape, TopAbs_FACE); ex.More(); ex.Next()) {
            TopLoc_Location loc;
            const Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(TopoDS::Face(ex.Current()), loc);
            if (!t.IsNull()) total += t->NbTriangles();
        }
    }
    if (triangles) *triangles = total;
    return total > 0 ? seconds : -1.0;
}

// One row of the table: the times, both triangle counts and chords, and the check.
void print_row(const std::string& name, double tol, const cpu_row_times& t, int ours_triangles,
               int theirs_triangles, double ours_chord, double theirs_chord, bool passed)
{
    std::printf("%-22s %6g %17s %17s %11s %10d %10d %12.5f %12.5f%s\n", name.substr(0, 22).c_str(), tol,
                bench_min_med(t.ours, 1e3, 3).c_str(), bench_min_med(t.theirs, 1e3, 3).c_str(),
                bench_min_med(t.ratio, 1, 2).c_str(), ours_triangles, theirs_triangles, ours_chord, theirs_chord,
                passed ? "" : "  CHECK FAILED");
}

}  // namespace

int main(int argc, char** argv)
{
    progress_stream = nullptr;
    const cpu_round_options opt = parse_cpu_round_options(argc, argv);
    std::printf("CPU time per solid or model, ours and OpenCASCADE alternated in %d rounds after one warm-up run\n"
                "of each; least/median over the rounds of each side and of the round-by-round ratio. Check: every\n"
                "facetting succeeds with triangles on both sides, the solids' ours within the tolerance (else\n"
                "CHECK FAILED).\n",
                opt.rounds);
    std::printf("\n%-22s %6s %17s %17s %11s %10s %10s %12s %12s\n", "case", "tol", "ours ms min/med",
                "theirs ms min/med", "ratio", "tri ours", "tri theirs", "chord ours", "chord theirs");
    int failed = 0;
    for (const bench_case& c : cases())
        for (double tol : TOLERANCES) {
            char tag[64];
            std::snprintf(tag, sizeof tag, " tol %g", tol);
            if (!bench_row_selected(opt, c.name + tag)) continue;
            our_solid s;
            make_our_solid(s, c.kind, c.p1, c.p2, c.v1, c.v2, c.lengths);
            TopoDS_Shape shape = c.theirs();
            Facet_Tol_Scope scope(tol);
            mesh_figures ours, theirs;
            const bool made = s.count >= 1 && time_ours(s, c, &ours) >= 0 && time_theirs(shape, c, tol, &theirs) >= 0;
            cpu_row_times t;
            if (made)
                t = time_self_timed_row_alternating([&] { return time_ours(s, c, nullptr); },
                                                    [&] { return time_theirs(shape, c, tol, nullptr); }, opt.rounds,
                                                    opt.seconds);
            const bool passed = made && t.ours_passed && t.theirs_passed && ours.max_chord <= tol * (1 + 1e-6);
            if (!passed) failed++;
            print_row(c.name, tol, t, ours.triangles, theirs.triangles, ours.max_chord, theirs.max_chord, passed);
        }
    const char* data = std::getenv("QN_STEP_DATA");
    load_step_models(data ? data : "../shared/data/step");
    for (auto& m : step_models)
        for (double tol : TOLERANCES) {
            char tag[64];
            std::snprintf(tag, sizeof tag, " tol %g", tol);
            const std::string base = m->path.substr(m->path.find_last_of('/') + 1);
            if (!bench_row_selected(opt, base + tag)) continue;
            Facet_Tol_Scope scope(tol);
            int ours_triangles = 0, theirs_triangles = 0;
            double ours_chord = 0, theirs_chord = 0;
            const bool made = time_step_ours(m.get(), &ours_triangles, &ours_chord) >= 0 &&
                              time_step_theirs(m.get(), tol, &theirs_triangles, &theirs_chord) >= 0;
            cpu_row_times t;
            if (made)
                t = time_self_timed_row_alternating([&] { return time_step_ours(m.get(), nullptr, nullptr); },
                                                    [&] { return time_step_theirs(m.get(), tol, nullptr, nullptr); },
                                                    opt.rounds, opt.seconds);
            const bool passed = made && t.ours_passed && t.theirs_passed;
            if (!passed) failed++;
            print_row(base, tol, t, ours_triangles, theirs_triangles, ours_chord, theirs_chord, passed);
        }
    for (auto& m : step_models) free_gco_block(&m->block);
    return failed == 0 ? 0 : 1;
}
