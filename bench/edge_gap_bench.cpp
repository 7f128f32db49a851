// Edge gap measurement against OpenCASCADE on the same edges, in one run: every edge of the
// STEP models of a folder (default ../shared/data/step), read by our reader and measured with
// compute_edge_tolerance over its interval (the largest distance between the edge's surfaces
// along its curve), and read by STEPControl_Reader and measured with
// ShapeAnalysis_Edge::CheckSameParameter (the largest deviation of the edge's curve from its
// curves on the faces). Edges are paired by the midpoints of their curves (within .01 mm).
// Prints per model the edges on each side and paired, the time per edge on each side and the
// ratio ours / theirs, the largest gap each finds and the largest difference of paired gaps,
// all in millimetres.
#include "brep/fitting/edge_tolerance.h"
#include "brep/validate/edge_interval.h"
#include "geom/eval/base/curve_eval.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/gco_entries.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/apprentice/step_document.h"
#include "reader/read_sequence.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <ShapeAnalysis_Edge.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>

#include "step_model_names.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const double PAIR_DISTANCE_MM = .01;
const double MIN_SECONDS = .3;   // each side repeats its measurement at least this long

double now_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct measured_edge {
    double mid[3];   // midpoint of the curve, millimetres
    double gap;      // millimetres
};

struct side {
    bool ok = false;
    std::vector<measured_edge> edges;
    double seconds_per_edge = 0;
};

bool live_of_type(const gco_block& b, int id, int type)
{
    return id > 0 && id < b.count && b.items[id].he_id >= 0 && b.items[id].data != nullptr &&
           b.items[id].header != nullptr && b.items[id].header->type == type;
}

// Our reader and compute_edge_tolerance on every edge with a face.
side ours(const std::string& path)
{
    side s;
    gco_block block{nullptr, 0, 0, 0};
    const double saved_units = units_factor;
    if (RD_read_INVENTOR(path.c_str(), &block, "", 1) != 0) {
        free_gco_block(&block);
        units_factor = saved_units;
        return s;
    }
    struct job {
        int curve, s1, s2;
        double interval[2];
    };
    std::vector<job> jobs;
    for (int id = 1; id < block.count; ++id) {
        if (!live_of_type(block, id, GCO_EDGE)) continue;
        const edge* e = (const edge*)block.items[id].data;
        if (e->nface < 1 || !live_of_type(block, e->faceid[0], GCO_FACE)) continue;
        job j;
        j.curve = e->curvid;
        j.s1 = ((const face*)block.items[e->faceid[0]].data)->surfid;
        j.s2 = e->nface > 1 && live_of_type(block, e->faceid[1], GCO_FACE) ? ((const face*)block.items[e->faceid[1]].data)->surfid
                                                                           : -1;
        if (get_edge_curve_interval(&block, id, j.interval) != 0) continue;
        jobs.push_back(j);
    }
    std::vector<double> gaps(jobs.size(), -1);
    int rounds = 0;
    const double t0 = now_seconds();
    do {
        for (size_t k = 0; k < jobs.size(); ++k) {
            int edge_class, form1, form2;
            double iso1, iso2, surf_gap = -1, gap1, gap2, boxes[8];
            if (compute_edge_tolerance(&block, jobs[k].curve, jobs[k].s1, jobs[k].s2, jobs[k].interval, &edge_class, &form1,
                                       &form2, &iso1, &iso2, &surf_gap, &gap1, &gap2, boxes) == 0)
                gaps[k] = surf_gap;
        }
        ++rounds;
    } while (now_seconds() - t0 < MIN_SECONDS);
    const double elapsed = now_seconds() - t0;
    for (size_t k = 0; k < jobs.size(); ++k) {
        if (gaps[k] < 0) continue;
        const double t = (jobs[k].interval[0] + jobs[k].interval[1]) / 2;
        measured_edge m;
        if (eval_gco_curve(block.items, jobs[k].curve, 1, &t, 0, m.mid) != 0) continue;
        for (double& c : m.mid) c *= units_factor;
        m.gap = gaps[k] * units_factor;
        s.edges.push_back(m);
    }
    s.seconds_per_edge = jobs.empty() ? 0 : elapsed / ((double)rounds * (double)jobs.size());
    s.ok = true;
    free_gco_block(&block);
    units_factor = saved_units;
    return s;
}

// STEPControl_Reader (millimetres) and CheckSameParameter on every edge.
side theirs(const std::string& path)
{
    side s;
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return s;
    reader.TransferRoots();
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(reader.OneShape(), TopAbs_EDGE, map);
    std::vector<TopoDS_Edge> edges;
    for (int i = 1; i <= map.Extent(); ++i) edges.push_back(TopoDS::Edge(map(i)));
    std::vector<double> gaps(edges.size(), -1);
    ShapeAnalysis_Edge analysis;
    int rounds = 0;
    const double t0 = now_seconds();
    do {
        for (size_t k = 0; k < edges.size(); ++k) {
            double deviation = -1;
            analysis.CheckSameParameter(edges[k], deviation);
            gaps[k] = deviation;
        }
        ++rounds;
    } while (now_seconds() - t0 < MIN_SECONDS);
    const double elapsed = now_seconds() - t0;
    for (size_t k = 0; k < edges.size(); ++k) {
        if (gaps[k] < 0 || BRep_Tool::Degenerated(edges[k])) continue;
        BRepAdaptor_Curve c(edges[k]);
        const gp_Pnt p = c.Value((c.FirstParameter() + c.LastParameter()) / 2);
        s.edges.push_back({{p.X(), p.Y(), p.Z()}, gaps[k]});
    }
    s.seconds_per_edge = edges.empty() ? 0 : elapsed / ((double)rounds * (double)edges.size());
    s.ok = true;
    return s;
}

double distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "../shared/data/step";
    const std::vector<std::string> names = step_model_names(folder);
    if (names.empty()) {
        std::printf("no STEP models in %s\n", folder.c_str());
        return 1;
    }
    apprentice_set_step_loader(step_document_loader);
    RD_initilaise_INVENTOR();
    std::printf("| model | edges ours / theirs / paired | us per edge ours | us per edge theirs | ours/theirs | "
                "largest gap ours / theirs (mm) | largest paired difference (mm) |\n|---|---|---|---|---|---|---|\n");
    for (const std::string& n : names) {
        const std::string path = folder + "/" + n;
        const side a = ours(path), b = theirs(path);
        if (!a.ok || !b.ok) {
            std::printf("| %s | %s |\n", n.c_str(), a.ok ? "not read by OpenCASCADE" : "not read by our reader");
            continue;
        }
        int paired = 0;
        double worst_difference = 0, largest_ours = 0, largest_theirs = 0;
        for (const measured_edge& e : a.edges) largest_ours = std::max(largest_ours, e.gap);
        for (const measured_edge& e : b.edges) largest_theirs = std::max(largest_theirs, e.gap);
        for (const measured_edge& e : a.edges) {
            const measured_edge* best = nullptr;
            double best_distance = PAIR_DISTANCE_MM;
            for (const measured_edge& f : b.edges) {
                const double d = distance(e.mid, f.mid);
                if (d < best_distance) best_distance = d, best = &f;
            }
            if (best == nullptr) continue;
            ++paired;
            worst_difference = std::max(worst_difference, std::fabs(e.gap - best->gap));
        }
        std::printf("| %s | %zu / %zu / %d | %.2f | %.2f | %.2f | %.3g / %.3g | %.3g |\n", n.c_str(), a.edges.size(),
                    b.edges.size(), paired, a.seconds_per_edge * 1e6, b.seconds_per_edge * 1e6,
                    b.seconds_per_edge > 0 ? a.seconds_per_edge / b.seconds_per_edge : 0.0, largest_ours, largest_theirs,
                    worst_difference);
    }
    return 0;
}
