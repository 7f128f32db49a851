// Edge gap measurement against OpenCASCADE on the same edges, in one run: every edge of the
// STEP models of a folder (default ../shared/data/step), read by our reader and measured with
// compute_edge_tolerance over its interval (the largest distance between the edge's surfaces
// along its curve), and read by STEPControl_Reader and measured with
// ShapeAnalysis_Edge::CheckSameParameter (the largest deviation of the edge's curve from its
// curves on the faces). Edges are paired by the midpoints of their curves (within .01 mm).
// Each model is timed in CPU time, one pass over all its edges a run, the two sides alternated
// round by round after the same warm-up. Prints per model the edges on each side and paired, the
// least and median time per edge of each side and of the round-by-round ratio ours / theirs (per
// edge), the largest gap each finds and the largest difference of paired gaps, all in
// millimetres. The two measure different things, so their gaps are not held to each other;
// check: every pass of a side gives the gaps of its first pass (else CHECK FAILED). Options:
// [folder] --rounds N, --seconds S, --filter TEXT.
#include "bench_cpu_rounds.h"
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
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const double PAIR_DISTANCE_MM = .01;
struct measured_edge {
    double mid[3];   // midpoint of the curve, millimetres
    double gap;      // millimetres
};

struct side {
    bool ok = false;
    std::vector<measured_edge> edges;
};

bool live_of_type(const gco_block& b, int id, int type)
{
    return id > 0 && id < b.count && b.items[id].he_id >= 0 && b.items[id].data != nullptr &&
           b.items[id].header != nullptr && b.items[id].header->type == type;
}

// One edge's measurement of ours: its curve, its faces' surfaces and its interval.
struct job {
    int curve, s1, s2;
    double interval[2];
};

// A model read by our reader: its block, the model's units (mm per model unit) and the edges
// with a face.
struct our_model {
    gco_block block{nullptr, 0, 0, 0};
    double units = 1;
    std::vector<job> jobs;
    ~our_model() { free_gco_block(&block); }
};

// Reads the model with our reader and lists its edges with a face; false when the reader fails.
// The global units_factor is put back.
bool read_ours(const std::string& path, our_model* m)
{
    const double saved_units = units_factor;
    const bool read = RD_read_INVENTOR(path.c_str(), &m->block, "", 1) == 0;
    m->units = units_factor;
    units_factor = saved_units;
    if (!read) return false;
    const gco_block& block = m->block;
    for (int id = 1; id < block.count; ++id) {
        if (!live_of_type(block, id, GCO_EDGE)) continue;
        const edge* e = (const edge*)block.items[id].data;
        if (e->nface < 1 || !live_of_type(block, e->faceid[0], GCO_FACE)) continue;
        job j;
        j.curve = e->curvid;
        j.s1 = ((const face*)block.items[e->faceid[0]].data)->surfid;
        j.s2 = e->nface > 1 && live_of_type(block, e->faceid[1], GCO_FACE) ? ((const face*)block.items[e->faceid[1]].data)->surfid
                                                                           : -1;
        if (get_edge_curve_interval(&m->block, id, j.interval) != 0) continue;
        m->jobs.push_back(j);
    }
    return true;
}

// compute_edge_tolerance on every listed edge, in the model's units: the gaps (model units, -1
// where it failed).
void measure_ours(our_model& m, std::vector<double>* gaps)
{
    const double saved_units = units_factor;
    units_factor = m.units;
    gaps->assign(m.jobs.size(), -1);
    for (size_t k = 0; k < m.jobs.size(); ++k) {
        int edge_class, form1, form2;
        double iso1, iso2, surf_gap = -1, gap1, gap2, boxes[8];
        if (compute_edge_tolerance(&m.block, m.jobs[k].curve, m.jobs[k].s1, m.jobs[k].s2, m.jobs[k].interval, &edge_class,
                                   &form1, &form2, &iso1, &iso2, &surf_gap, &gap1, &gap2, boxes) == 0)
            (*gaps)[k] = surf_gap;
    }
    units_factor = saved_units;
}

// Our measured edges (millimetres) from the gaps of a pass.
side our_side(our_model& m, const std::vector<double>& gaps)
{
    side s;
    for (size_t k = 0; k < m.jobs.size(); ++k) {
        if (gaps[k] < 0) continue;
        const double t = (m.jobs[k].interval[0] + m.jobs[k].interval[1]) / 2;
        measured_edge e;
        if (eval_gco_curve(m.block.items, m.jobs[k].curve, 1, &t, 0, e.mid) != 0) continue;
        for (double& c : e.mid) c *= m.units;
        e.gap = gaps[k] * m.units;
        s.edges.push_back(e);
    }
    s.ok = true;
    return s;
}

// The edges of the model as STEPControl_Reader gives them (millimetres); false when it cannot
// read the file.
bool read_theirs(const std::string& path, std::vector<TopoDS_Edge>* edges)
{
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return false;
    reader.TransferRoots();
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(reader.OneShape(), TopAbs_EDGE, map);
    for (int i = 1; i <= map.Extent(); ++i) edges->push_back(TopoDS::Edge(map(i)));
    return true;
}

// CheckSameParameter on every edge: the deviations (-1 where it gave none).
void measure_theirs(const std::vector<TopoDS_Edge>& edges, std::vector<double>* gaps)
{
    gaps->assign(edges.size(), -1);
    ShapeAnalysis_Edge analysis;
    for (size_t k = 0; k < edges.size(); ++k) {
        double deviation = -1;
        analysis.CheckSameParameter(edges[k], deviation);
        (*gaps)[k] = deviation;
    }
}

// Their measured edges from the gaps of a pass (degenerate edges left out).
side their_side(const std::vector<TopoDS_Edge>& edges, const std::vector<double>& gaps)
{
    side s;
    for (size_t k = 0; k < edges.size(); ++k) {
        if (gaps[k] < 0 || BRep_Tool::Degenerated(edges[k])) continue;
        BRepAdaptor_Curve c(edges[k]);
        const gp_Pnt p = c.Value((c.FirstParameter() + c.LastParameter()) / 2);
        s.edges.push_back({{p.X(), p.Y(), p.Z()}, gaps[k]});
    }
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
    const cpu_round_options options = parse_cpu_round_options(argc, argv);
    const std::string folder = options.rest.size() > 1 ? options.rest[1] : "../shared/data/step";
    const std::vector<std::string> names = step_model_names(folder);
    if (names.empty()) {
        std::printf("no STEP models in %s\n", folder.c_str());
        return 1;
    }
    apprentice_set_step_loader(step_document_loader);
    RD_initilaise_INVENTOR();
    std::printf("CPU time of one pass over a model's edges, ours and OpenCASCADE alternated in %d rounds after one\n"
                "warm-up pass of each; least/median per edge over the rounds of each side and of the round-by-round\n"
                "ratio. Check: every pass gives the gaps of the side's first pass (else CHECK FAILED).\n\n",
                options.rounds);
    std::printf("| model | edges ours / theirs / paired | us per edge ours min/med | us per edge theirs min/med | "
                "ours/theirs | largest gap ours / theirs (mm) | largest paired difference (mm) |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const std::string& n : names) {
        if (!bench_row_selected(options, n)) continue;
        const std::string path = folder + "/" + n;
        our_model model;
        std::vector<TopoDS_Edge> edges;
        const bool ours_read = read_ours(path, &model), theirs_read = ours_read && read_theirs(path, &edges);
        if (!ours_read || !theirs_read) {
            std::printf("| %s | %s |\n", n.c_str(), ours_read ? "not read by OpenCASCADE" : "not read by our reader");
            continue;
        }
        std::vector<double> our_gaps, their_gaps, first_ours, first_theirs;
        measure_ours(model, &first_ours);
        measure_theirs(edges, &first_theirs);
        const cpu_row_times t = time_checked_row_alternating(
            [&] {
                measure_ours(model, &our_gaps);
                return our_gaps == first_ours;
            },
            [&] {
                measure_theirs(edges, &their_gaps);
                return their_gaps == first_theirs;
            },
            options.rounds, options.seconds);
        const side a = our_side(model, first_ours), b = their_side(edges, first_theirs);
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
        // Per edge: each side's pass over its own edges.
        const double ours_edges = (double)std::max<size_t>(model.jobs.size(), 1);
        const double theirs_edges = (double)std::max<size_t>(edges.size(), 1);
        const bench_spread ratio{t.ratio.min * theirs_edges / ours_edges, t.ratio.median * theirs_edges / ours_edges};
        std::printf("| %s | %zu / %zu / %d | %s | %s | %s | %.3g / %.3g | %.3g |%s\n", n.c_str(), a.edges.size(),
                    b.edges.size(), paired, bench_min_med(t.ours, 1e6 / ours_edges, 2).c_str(),
                    bench_min_med(t.theirs, 1e6 / theirs_edges, 2).c_str(), bench_min_med(ratio, 1, 2).c_str(),
                    largest_ours, largest_theirs, worst_difference,
                    t.ours_passed && t.theirs_passed ? "" : " CHECK FAILED");
        std::fflush(stdout);
    }
    return 0;
}
