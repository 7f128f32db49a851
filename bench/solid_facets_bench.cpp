// Facetted closed solids of the shared STEP models against OpenCASCADE's
// BRepMesh_IncrementalMesh at the same chord (in millimetres) and angle, side by side in one
// run: ours read by our reader and facetted solid by solid with create_solid_ogl_fsurf, theirs
// read by STEPControl_Reader and meshed solid by solid. Each model and chord is timed in
// rounds, the two sides alternating which goes first, in CPU time of the facetting calls
// alone; it prints the least and the median time of each side and of the round-by-round
// ratio, the triangles, the largest
// distance of a triangle centroid and of a corner from its face's surface (ours probed on
// each face facetted alone with create_face_ogl_fsurf for the centroids, the solid's corners
// against the surfaces of the faces whose facets' box holds them; each point inverted from
// its uv and by a search over the whole surface, the nearer foot kept), the open and non-manifold
// edges after merging equal corners, and the error of the enclosed volume against
// OpenCASCADE's exact volume of the model's solids.
// The folder is QN_STEP_DATA or ../shared/data/step; --filter=REGEX picks models,
// --rounds=N (at least 3) sets the rounds and --edges lists every open and non-manifold edge
// of ours with the faces that meet there.
#include "bench_cpu_rounds.h"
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
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

const double CHORDS_MM[] = {0.1, 0.01};
// Angle deflection of OpenCASCADE's mesher (radians); ours has no angle criterion.
const double OCCT_ANGLE = 0.5;
// Faces with more triangles are probed at every stride-th triangle, about this many per face.
const int PROBES_PER_FACE = 20000;
// Solids with more corners have every stride-th corner probed, about this many per solid.
const int CORNER_PROBES_PER_SOLID = 50000;
const int MIN_ROUNDS = 3;

struct solid_mesh_figures {
    int solids = 0;
    long triangles = 0;
    double max_deviation = 0;   // mm, centroids
    double max_corner = 0;      // mm, corners
    long open = 0, non_manifold = 0;
    double volume = 0;          // mm^3
    std::vector<double> seconds;   // CPU time of each round
};

struct loaded_model {
    std::string name;
    RepairModel ours;
    std::vector<int> solids;
    double units = 1;
    std::vector<TopoDS_Shape> theirs;
    double exact_volume = 0;   // mm^3, OpenCASCADE's of its solids
};

std::vector<std::unique_ptr<loaded_model>> models;

int probe_step(int count, int probes)
{
    return count > probes ? count / probes : 1;
}

// A face of our solid as facetted alone: its surface and the box of its facets' points,
// grown by the chord.
struct probed_face {
    int surface;
    double low[3], high[3];
};

// Largest distance (model units) of a centroid of the face's own facets from its surface,
// inverted from the centroid's mean uv and over the whole surface; the face's box (grown by
// `grow`) goes to `box`.
double our_face_deviation(gco_data* entries, int face_id, double grow, probed_face* box)
{
    ogl_fsurf r;
    init_ogl_fsurf(&r);
    double worst = 0;
    box->surface = static_cast<const face*>(entries[face_id].data)->surfid;
    for (int k = 0; k < 3; ++k) {
        box->low[k] = 1e300;
        box->high[k] = -1e300;
    }
    if (create_face_ogl_fsurf(entries, face_id, &r) == 0) {
        for (int p = 0; p < r.npoints; ++p)
            for (int k = 0; k < 3; ++k) {
                box->low[k] = std::min(box->low[k], r.points[3 * p + k] - grow);
                box->high[k] = std::max(box->high[k], r.points[3 * p + k] + grow);
            }
        for (int f = 0; f < r.nfacets; f += probe_step(r.nfacets, PROBES_PER_FACE)) {
            const int32_t* idx = r.facets[f].loops + 1;
            double c[3], guess[2];
            for (int k = 0; k < 3; ++k) c[k] = (r.points[3 * idx[0] + k] + r.points[3 * idx[1] + k] + r.points[3 * idx[2] + k]) / 3;
            for (int k = 0; k < 2; ++k) guess[k] = (r.uv[2 * idx[0] + k] + r.uv[2 * idx[1] + k] + r.uv[2 * idx[2] + k]) / 3;
            const double d = facet_distance_to_surface(entries, box->surface, c, nullptr, guess);
            if (d < 1e299) worst = std::max(worst, d);
        }
    }
    free_ogl_fsurf(&r);
    return worst;
}

// Largest distance (model units) of a corner of the solid's facets from the nearest surface
// of the faces whose box holds it, each inverted from the corner's uv and over the whole
// surface.
double our_corner_offset(gco_data* entries, const ogl_fsurf& r, const std::vector<probed_face>& faces)
{
    double worst = 0;
    for (int p = 0; p < r.npoints; p += probe_step(r.npoints, CORNER_PROBES_PER_SOLID)) {
        const double* P = r.points + 3 * p;
        double nearest = 1e300;
        for (const probed_face& f : faces) {
            bool inside = true;
            for (int k = 0; k < 3; ++k) inside = inside && P[k] >= f.low[k] && P[k] <= f.high[k];
            if (inside) nearest = std::min(nearest, facet_distance_to_surface(entries, f.surface, P, nullptr, r.uv + 2 * p));
        }
        if (nearest < 1e299) worst = std::max(worst, nearest);
    }
    return worst;
}

// With --edges, the open and non-manifold edges of our solids are listed (at most this many
// per solid).
bool list_edge_faults = false;
const int EDGE_FAULTS_LISTED = 200;

// Lists the edges of the record used by one triangle or by more than two (after merging equal
// corners, as count_mesh_edges counts them): the uses, the midpoint (mm) and the faces of the
// solid (their position in its face list, and surface type) whose facets' box holds the
// midpoint and whose surface passes within the chord of it: the faces that may meet there.
void print_edge_faults(gco_data* entries, const ogl_fsurf& r, const std::vector<probed_face>& faces, double units)
{
    const std::map<std::pair<int, int>, int> uses = mesh_edge_uses(r);
    int listed = 0;
    for (const auto& e : uses) {
        if (e.second == 2) continue;
        if (++listed > EDGE_FAULTS_LISTED) break;
        const double* A = r.points + 3 * e.first.first;
        const double* B = r.points + 3 * e.first.second;
        const double M[3] = {(A[0] + B[0]) / 2, (A[1] + B[1]) / 2, (A[2] + B[2]) / 2};
        std::printf("    %s uses %d at %.4f %.4f %.4f length %.4f faces", e.second == 1 ? "open" : "non-manifold", e.second,
                    M[0] * units, M[1] * units, M[2] * units,
                    std::sqrt((B[0] - A[0]) * (B[0] - A[0]) + (B[1] - A[1]) * (B[1] - A[1]) + (B[2] - A[2]) * (B[2] - A[2])) * units);
        for (size_t k = 0; k < faces.size(); ++k) {
            const probed_face& f = faces[k];
            bool inside = true;
            for (int c = 0; c < 3; ++c) inside = inside && M[c] >= f.low[c] && M[c] <= f.high[c];
            if (inside && facet_distance_to_surface(entries, f.surface, M) <= facet_tol)
                std::printf(" %zu (type %d)", k, entries[f.surface].header ? entries[f.surface].header->type : -1);
        }
        std::printf("\n");
    }
}

// Facets every solid of the model once; with `figures` the facets are measured (outside the
// time). The CPU seconds of the facetting calls.
double run_ours(loaded_model* m, solid_mesh_figures* figures, const std::vector<std::vector<probed_face>>* faces)
{
    double seconds = 0;
    for (size_t i = 0; i < m->solids.size(); ++i) {
        ogl_fsurf r;
        init_ogl_fsurf(&r);
        const double start = bench_process_cpu_s();
        const int rc = create_solid_ogl_fsurf(m->ours.block.items, m->solids[i], &r);
        seconds += bench_process_cpu_s() - start;
        if (rc == 0 && figures) {
            ++figures->solids;
            figures->triangles += r.nfacets;
            const mesh_edge_counts edges = count_mesh_edges(r);
            figures->open += edges.open;
            figures->non_manifold += edges.non_manifold;
            figures->volume += enclosed_volume(&r, 1) * m->units * m->units * m->units;
            figures->max_corner = std::max(figures->max_corner, our_corner_offset(m->ours.block.items, r, (*faces)[i]) * m->units);
            if (list_edge_faults && (edges.open > 0 || edges.non_manifold > 0)) {
                std::printf("  solid %d (gco id %d): %d open, %d non-manifold edges\n", static_cast<int>(i), m->solids[i], edges.open,
                            edges.non_manifold);
                print_edge_faults(m->ours.block.items, r, (*faces)[i], m->units);
            }
        }
        free_ogl_fsurf(&r);
    }
    return seconds;
}

// The triangles of every face of the solid in one record (points at their placed position,
// each face's triangles turned to the face's orientation), the largest centroid distance
// and the largest corner distance from the face surfaces.
void their_solid_record(const TopoDS_Shape& solid, ogl_fsurf* r, double* deviation, double* corner)
{
    for (TopExp_Explorer ex(solid, TopAbs_FACE); ex.More(); ex.Next()) {
        const TopoDS_Face& face = TopoDS::Face(ex.Current());
        TopLoc_Location loc;
        Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(face, loc);
        if (t.IsNull()) continue;
        const int base = r->npoints;
        grow_ogl_fsurf(r, t->NbNodes(), t->NbTriangles());
        Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
        for (int n = 1; n <= t->NbNodes(); ++n) {
            const gp_Pnt p = t->Node(n).Transformed(loc.Transformation());
            double* P = r->points + 3 * r->npoints;
            P[0] = p.X();
            P[1] = p.Y();
            P[2] = p.Z();
            r->uv[2 * r->npoints] = r->uv[2 * r->npoints + 1] = 0;
            ++r->npoints;
            if ((n - 1) % probe_step(t->NbNodes(), PROBES_PER_FACE) != 0) continue;
            GeomAPI_ProjectPointOnSurf projection(p, surface);
            if (projection.NbPoints() > 0) *corner = std::max(*corner, projection.LowerDistance());
        }
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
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
            if ((k - 1) % probe_step(t->NbTriangles(), PROBES_PER_FACE) != 0) continue;
            gp_XYZ centroid(0, 0, 0);
            for (int j = 1; j <= 3; ++j) centroid += gp_XYZ(r->points[3 * f.loops[j]], r->points[3 * f.loops[j] + 1], r->points[3 * f.loops[j] + 2]);
            GeomAPI_ProjectPointOnSurf projection(gp_Pnt(centroid / 3), surface);
            if (projection.NbPoints() > 0) *deviation = std::max(*deviation, projection.LowerDistance());
        }
    }
}

// Meshes every solid of the model once (the earlier mesh cleaned first); with `figures` the
// meshes are measured (outside the time). The CPU seconds of the meshing calls.
double run_theirs(loaded_model* m, double chord, solid_mesh_figures* figures)
{
    double seconds = 0;
    for (TopoDS_Shape& solid : m->theirs) {
        BRepTools::Clean(solid);
        const double start = bench_process_cpu_s();
        BRepMesh_IncrementalMesh mesh(solid, chord, Standard_False, OCCT_ANGLE, Standard_False);
        seconds += bench_process_cpu_s() - start;
        if (!figures) continue;
        ogl_fsurf r;
        init_ogl_fsurf(&r);
        their_solid_record(solid, &r, &figures->max_deviation, &figures->max_corner);
        ++figures->solids;
        figures->triangles += r.nfacets;
        const mesh_edge_counts edges = count_mesh_edges(r);
        figures->open += edges.open;
        figures->non_manifold += edges.non_manifold;
        figures->volume += enclosed_volume(&r, 1);
        free_ogl_fsurf(&r);
    }
    return seconds;
}

void load_models(const std::string& folder, const std::regex& filter)
{
    for (const std::string& n : step_model_names(folder)) {
        if (!std::regex_search(n, filter)) continue;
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

void print_side(const char* side, const solid_mesh_figures& f, double exact)
{
    const bench_spread time = bench_spread_of(f.seconds);
    std::printf("  %-7s min %8.3f s median %8.3f s %5d solids %9ld triangles  deviation %8.5f  corner %9.2e  open %6ld  "
                "non-manifold %5ld  volume %+.2e\n",
                side, time.min, time.median, f.solids, f.triangles, f.max_deviation, f.max_corner, f.open,
                f.non_manifold, exact > 0 ? (f.volume - exact) / exact : 0.0);
}

// Measures one model at one chord: figures from a first run of each side, then the CPU
// times of the rounds, the side going first alternating round by round.
void compare_model(loaded_model* m, double chord, int rounds)
{
    UnitsScope units(m->units);
    Facet_Tol_Scope scope(chord / m->units);
    solid_mesh_figures ours, theirs;
    // The faces of each of our solids facetted alone: centroid deviation and corner boxes.
    std::vector<std::vector<probed_face>> faces(m->solids.size());
    for (size_t i = 0; i < m->solids.size(); ++i) {
        const brep* b = static_cast<const brep*>(m->ours.block.items[m->solids[i]].data);
        int nfaces = 0;
        for (int k = 0; k < b->nshells; ++k) nfaces += b->nfaces[k];
        for (int k = 0; k < nfaces; ++k) {
            probed_face f;
            const double d = our_face_deviation(m->ours.block.items, b->faceid[k], 2 * chord / m->units, &f);
            ours.max_deviation = std::max(ours.max_deviation, d * m->units);
            faces[i].push_back(f);
        }
    }
    // The figures from a first run, outside the timed rounds.
    run_ours(m, &ours, &faces);
    run_theirs(m, chord, &theirs);
    const std::vector<std::vector<double>> seconds = bench_alternate(
        rounds, {[&] { return run_ours(m, nullptr, &faces); }, [&] { return run_theirs(m, chord, nullptr); }});
    ours.seconds = seconds[0];
    theirs.seconds = seconds[1];
    std::printf("%s chord %g mm\n", m->name.c_str(), chord);
    print_side("ours", ours, m->exact_volume);
    print_side("theirs", theirs, m->exact_volume);
    const bench_spread ratio = bench_spread_of(bench_ratios(ours.seconds, theirs.seconds));
    std::printf("  ratio   min %.2f  median %.2f  triangles %.2f\n", ratio.min, ratio.median,
                static_cast<double>(ours.triangles) / std::max(1L, theirs.triangles));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    progress_stream = nullptr;
    std::string filter = ".";
    int rounds = MIN_ROUNDS;
    for (int k = 1; k < argc; ++k) {
        if (std::strncmp(argv[k], "--filter=", 9) == 0) filter = argv[k] + 9;
        else if (std::strncmp(argv[k], "--rounds=", 9) == 0) rounds = std::max(MIN_ROUNDS, std::atoi(argv[k] + 9));
        else if (std::strcmp(argv[k], "--edges") == 0) list_edge_faults = true;
        else {
            std::fprintf(stderr, "usage: solid_facets_bench [--filter=REGEX] [--rounds=N] [--edges]\n");
            return 2;
        }
    }
    const char* data = std::getenv("QN_STEP_DATA");
    load_models(data ? data : "../shared/data/step", std::regex(filter));
    std::printf("closed solids: CPU time (least and median of %d rounds), triangles, largest centroid and corner "
                "distance (mm), open / non-manifold edges, volume error against the exact volume\n", rounds);
    for (auto& m : models)
        for (double chord : CHORDS_MM) compare_model(m.get(), chord, rounds);
    models.clear();
    return 0;
}
