// Facetted closed solids of the shared STEP models against OpenCASCADE's
// BRepMesh_IncrementalMesh at the same chord (in millimetres) and angle, side by side in one
// run: ours read by our reader and facetted solid by solid with create_solid_ogl_fsurf, theirs
// read by STEPControl_Reader and meshed solid by solid. Per model and chord it prints the
// time of each side, the triangles, the largest distance of a triangle centroid from its
// face's whole surface (ours probed on each face facetted alone with create_face_ogl_fsurf,
// whose triangles the solid's differ from only where a seam split them), the open and
// non-manifold edges after merging equal corners, and the error of the enclosed volume
// against OpenCASCADE's exact volume of the model's solids.
// The folder is QN_STEP_DATA or ../shared/data/step; --benchmark_filter picks models.
#include "occt_bench_support.h"
#include "step_model_solids.h"

#include "facets/face_facets.h"
#include "facets/facet_check_support.h"
#include "model/ogl_fsurf.h"
#include "model/progress_file.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_Surface.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const double CHORDS_MM[] = {0.1, 0.01};
// Angle deflection of OpenCASCADE's mesher (radians); ours has no angle criterion.
const double OCCT_ANGLE = 0.5;
// Faces with more triangles are probed at every stride-th triangle, about this many per face.
const int PROBES_PER_FACE = 20000;

struct solid_mesh_figures {
    int solids = 0;
    long triangles = 0;
    double max_deviation = 0;   // mm
    long open = 0, non_manifold = 0;
    double volume = 0;          // mm^3
};

struct loaded_model {
    std::string name;
    RepairModel ours;
    std::vector<int> solids;
    double units = 1;
    std::vector<TopoDS_Shape> theirs;
    double exact_volume = 0;   // mm^3, OpenCASCADE's of its solids
};

struct figure_row {
    std::string model;
    double chord;
    solid_mesh_figures ours, theirs;
};

std::vector<std::unique_ptr<loaded_model>> models;
std::vector<figure_row> figure_rows;

figure_row& row_of(const std::string& model, double chord)
{
    for (figure_row& r : figure_rows)
        if (r.model == model && r.chord == chord) return r;
    figure_rows.push_back({model, chord, {}, {}});
    return figure_rows.back();
}

int probe_step(int triangles)
{
    return triangles > PROBES_PER_FACE ? triangles / PROBES_PER_FACE : 1;
}

// Largest distance (model units) of a centroid of the face's own facets from its surface,
// inverted from the centroid's mean uv.
double our_face_deviation(gco_data* entries, int face_id)
{
    ogl_fsurf r;
    init_ogl_fsurf(&r);
    double worst = 0;
    if (create_face_ogl_fsurf(entries, face_id, &r) == 0) {
        const int surface = static_cast<const face*>(entries[face_id].data)->surfid;
        for (int f = 0; f < r.nfacets; f += probe_step(r.nfacets)) {
            const int32_t* idx = r.facets[f].loops + 1;
            double c[3], guess[2];
            for (int k = 0; k < 3; ++k) c[k] = (r.points[3 * idx[0] + k] + r.points[3 * idx[1] + k] + r.points[3 * idx[2] + k]) / 3;
            for (int k = 0; k < 2; ++k) guess[k] = (r.uv[2 * idx[0] + k] + r.uv[2 * idx[1] + k] + r.uv[2 * idx[2] + k]) / 3;
            const double d = facet_distance_to_surface(entries, surface, c, nullptr, guess);
            if (d < 1e299) worst = std::max(worst, d);
        }
    }
    free_ogl_fsurf(&r);
    return worst;
}

void bench_ours(benchmark::State& state, loaded_model* m, double chord)
{
    UnitsScope units(m->units);
    Facet_Tol_Scope scope(chord / m->units);
    solid_mesh_figures fig;
    for (auto _ : state) {
        fig = solid_mesh_figures{};
        for (int s : m->solids) {
            ogl_fsurf r;
            init_ogl_fsurf(&r);
            const int rc = create_solid_ogl_fsurf(m->ours.block.items, s, &r);
            state.PauseTiming();
            if (rc == 0) {
                ++fig.solids;
                fig.triangles += r.nfacets;
                const mesh_edge_counts edges = count_mesh_edges(r);
                fig.open += edges.open;
                fig.non_manifold += edges.non_manifold;
                fig.volume += enclosed_volume(&r, 1) * m->units * m->units * m->units;
            }
            free_ogl_fsurf(&r);
            state.ResumeTiming();
        }
    }
    for (int s : m->solids) {
        const brep* b = static_cast<const brep*>(m->ours.block.items[s].data);
        int nfaces = 0;
        for (int k = 0; k < b->nshells; ++k) nfaces += b->nfaces[k];
        for (int k = 0; k < nfaces; ++k)
            fig.max_deviation = std::max(fig.max_deviation, our_face_deviation(m->ours.block.items, b->faceid[k]) * m->units);
    }
    row_of(m->name, chord).ours = fig;
    state.counters["triangles"] = static_cast<double>(fig.triangles);
    state.counters["open"] = static_cast<double>(fig.open);
}

// The triangles of every face of the solid in one record (points at their placed position,
// each face's triangles turned to the face's orientation), and the largest centroid
// distance from the face surfaces.
void their_solid_record(const TopoDS_Shape& solid, ogl_fsurf* r, double* deviation)
{
    for (TopExp_Explorer ex(solid, TopAbs_FACE); ex.More(); ex.Next()) {
        const TopoDS_Face& face = TopoDS::Face(ex.Current());
        TopLoc_Location loc;
        Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(face, loc);
        if (t.IsNull()) continue;
        const int base = r->npoints;
        grow_ogl_fsurf(r, t->NbNodes(), t->NbTriangles());
        for (int n = 1; n <= t->NbNodes(); ++n) {
            const gp_Pnt p = t->Node(n).Transformed(loc.Transformation());
            double* P = r->points + 3 * r->npoints;
            P[0] = p.X();
            P[1] = p.Y();
            P[2] = p.Z();
            r->uv[2 * r->npoints] = r->uv[2 * r->npoints + 1] = 0;
            ++r->npoints;
        }
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
        for (int k = 1; k <= t->NbTriangles(); ++k) {
            int a, b, c;
            t->Triangle(k).Get(a, b, c);
            if (reversed) std::swap(b, c);
            ogl_facet& f = r->facets[r->nfacets++];
            f = ogl_facet{};
            f.nloops = 1;
            f.loops = static_cast<int32_t*>(std::malloc(4 * sizeof(int32_t)));
            f.loops[0] = 3;
            f.loops[1] = base + a - 1;
            f.loops[2] = base + b - 1;
            f.loops[3] = base + c - 1;
            if ((k - 1) % probe_step(t->NbTriangles()) != 0) continue;
            gp_XYZ centroid(0, 0, 0);
            for (int j = 1; j <= 3; ++j) centroid += gp_XYZ(r->points[3 * f.loops[j]], r->points[3 * f.loops[j] + 1], r->points[3 * f.loops[j] + 2]);
            GeomAPI_ProjectPointOnSurf projection(gp_Pnt(centroid / 3), surface);
            if (projection.NbPoints() > 0) *deviation = std::max(*deviation, projection.LowerDistance());
        }
    }
}

void bench_theirs(benchmark::State& state, loaded_model* m, double chord)
{
    solid_mesh_figures fig;
    for (auto _ : state) {
        fig = solid_mesh_figures{};
        for (TopoDS_Shape& solid : m->theirs) {
            BRepTools::Clean(solid);
            BRepMesh_IncrementalMesh mesh(solid, chord, Standard_False, OCCT_ANGLE, Standard_False);
            state.PauseTiming();
            ogl_fsurf r;
            init_ogl_fsurf(&r);
            their_solid_record(solid, &r, &fig.max_deviation);
            ++fig.solids;
            fig.triangles += r.nfacets;
            const mesh_edge_counts edges = count_mesh_edges(r);
            fig.open += edges.open;
            fig.non_manifold += edges.non_manifold;
            fig.volume += enclosed_volume(&r, 1);
            free_ogl_fsurf(&r);
            state.ResumeTiming();
        }
    }
    row_of(m->name, chord).theirs = fig;
    state.counters["triangles"] = static_cast<double>(fig.triangles);
    state.counters["open"] = static_cast<double>(fig.open);
}

void load_models(const std::string& folder)
{
    for (const std::string& n : step_model_names(folder)) {
        auto m = std::make_unique<loaded_model>();
        m->name = n;
        const std::string path = folder + "/" + n;
        if (!read_step_closed_solids(m->ours, path, &m->solids, &m->units) || !read_step_occt_solids(path, &m->theirs)) continue;
        if (m->solids.empty() || m->theirs.empty()) continue;
        for (const TopoDS_Shape& s : m->theirs) {
            GProp_GProps props;
            BRepGProp::VolumeProperties(s, props);
            m->exact_volume += props.Mass();
        }
        models.push_back(std::move(m));
    }
}

void print_side(const char* side, double seconds, const solid_mesh_figures& f, double exact)
{
    std::printf("  %-7s %9.3f s %7d solids %10ld triangles  deviation %9.5f  open %7ld  non-manifold %6ld  volume %+.2e\n",
                side, seconds, f.solids, f.triangles, f.max_deviation, f.open, f.non_manifold,
                exact > 0 ? (f.volume - exact) / exact : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    progress_stream = nullptr;
    benchmark::Initialize(&argc, argv);
    const char* data = std::getenv("QN_STEP_DATA");
    load_models(data ? data : "../shared/data/step");
    for (auto& m : models)
        for (double chord : CHORDS_MM) {
            char tag[64];
            std::snprintf(tag, sizeof tag, " chord %g", chord);
            benchmark::RegisterBenchmark(("ours " + m->name + tag).c_str(), bench_ours, m.get(), chord)
                ->Unit(benchmark::kMillisecond)->Iterations(1);
            benchmark::RegisterBenchmark(("theirs " + m->name + tag).c_str(), bench_theirs, m.get(), chord)
                ->Unit(benchmark::kMillisecond)->Iterations(1);
        }
    collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nclosed solids: time, triangles, largest centroid deviation (mm), open / non-manifold edges, "
                "volume error against the exact volume\n");
    for (const figure_row& x : figure_rows) {
        const loaded_model* m = nullptr;
        for (auto& candidate : models)
            if (candidate->name == x.model) m = candidate.get();
        char tag[64];
        std::snprintf(tag, sizeof tag, " chord %g/iterations:1", x.chord);
        std::printf("%s chord %g mm\n", x.model.c_str(), x.chord);
        print_side("ours", reporter.seconds_per_iteration["ours " + x.model + tag], x.ours, m ? m->exact_volume : 0);
        print_side("theirs", reporter.seconds_per_iteration["theirs " + x.model + tag], x.theirs, m ? m->exact_volume : 0);
    }
    models.clear();
    benchmark::Shutdown();
    return 0;
}
