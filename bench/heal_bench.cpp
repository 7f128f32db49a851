// The solid fix against OpenCASCADE's ShapeFix_Shape on the same perturbed solids, in one run:
// boxes with one plane tilted, boxes with one corner moved, open boxes with their rim moved,
// and clean boxes (250 of each). Ours: fix_solid, then the largest edge and vertex gaps by
// check_vertex_edge_extents and the topology check; theirs: the same solids built edge by
// edge on the same planes, ShapeFix_Shape, then ShapeAnalysis_ShapeTolerance and
// BRepCheck_Analyzer. Then the closed solids of the shared STEP models (../shared/data/step),
// read by our reader and by OpenCASCADE's STEP reader. Each set and model is timed in CPU time,
// only the fixes (the solids built or read afresh for every run, outside the timing), the two
// sides alternated round by round after the same warm-up. Prints per set and model the least
// and median time of each side and of the round-by-round ratio ours / theirs, the largest gaps
// after each and how many results pass their validity check. Check: every run fixes every solid
// (ours: fix_solid succeeds) and every result passes its side's validity check (else CHECK
// FAILED). Options: --rounds N, --seconds S, --filter TEXT.
#include "bench_cpu_rounds.h"
#include "brep/fitting/fix_tables.h"
#include "brep/repair/repair_solid_fixture.h"
#include "brep/repair/solid_fix.h"
#include "brep/validate/topology_check.h"
#include "model/attributes.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/step_document.h"
#include "reader/read_sequence.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRep_Builder.hxx>
#include <ShapeAnalysis_ShapeTolerance.hxx>
#include <ShapeFix_Shape.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <map>
#include <memory>
#include <vector>

namespace {

const int BENCH_PER_SET = 250;
const double BENCH_FIT_TOL = 2.5e-7;
const double BENCH_HEAL_TOL = 1e-3;
const double BENCH_SIZE = 2.0;

enum { SET_TILTED = 0, SET_CORNER = 1, SET_RIM = 2, SET_CLEAN = 3 };
const char* const SET_NAMES[4] = {"tilted plane", "moved corner", "moved open rim", "clean box"};

// One perturbed box; amount varies a little with k so the solids differ.
cube_ids make_case(RepairModel& m, int set, int k)
{
    const double a = 1e-5 * (1 + (k % 7) * .25);
    cube_ids ids = build_cube(m, BENCH_SIZE, CUBE_PLANES, set == SET_RIM);
    if (set == SET_TILTED) {
        tilt_face_plane(m, ids, 5, BENCH_SIZE, a / (BENCH_SIZE / 2));
    } else if (set == SET_CORNER) {
        vertex* v = m.vertex_of(ids.vertices[7]);
        v->org[0] += a;
        v->org[1] -= a / 2;
        v->org[2] += a / 3;
    } else if (set == SET_RIM) {
        for (int c = 4; c < 8; c++) {
            vertex* v = m.vertex_of(ids.vertices[c]);
            v->org[0] += (c & 1 ? 1 : -1) * a;
            v->org[1] += (c & 2 ? -1 : 1) * a / 2;
        }
    }
    return ids;
}

// The same solid for OpenCASCADE: shared vertices at our positions (tolerance 1e-7), straight
// edges between them, faces on our planes bounded by those edges.
TopoDS_Shape to_occt(RepairModel& m, const cube_ids& ids, bool open)
{
    BRep_Builder b;
    std::map<int, TopoDS_Vertex> vertices;
    for (int id : ids.vertices) {
        const vertex* v = m.vertex_of(id);
        TopoDS_Vertex tv;
        b.MakeVertex(tv, gp_Pnt(v->org[0], v->org[1], v->org[2]), 1e-7);
        vertices[id] = tv;
    }
    std::map<int, TopoDS_Edge> edges;
    for (int id : ids.edges) {
        const edge* e = m.edge_of(id);
        BRepBuilderAPI_MakeEdge me(vertices[e->vertid[0]], vertices[e->vertid[1]]);
        if (me.IsDone()) edges[id] = me.Edge();
    }
    TopoDS_Shell shell;
    b.MakeShell(shell);
    for (int f = 0; f < (open ? 5 : 6); f++) {
        const face* fr = m.face_of(ids.faces[f]);
        const plane* p = m.record<plane>(fr->surfid);
        BRepBuilderAPI_MakeWire mw;
        for (int u = 0; u < fr->nedges[0]; u++) {
            const TopoDS_Edge& e = edges[fr->edgeptr[u]];
            mw.Add(fr->direction[u] > 0 ? e : TopoDS::Edge(e.Reversed()));
        }
        if (!mw.IsDone()) continue;
        gp_Pln pln(gp_Ax3(gp_Pnt(p->org[0], p->org[1], p->org[2]), gp_Dir(p->a, p->b, p->c),
                          gp_Dir(p->uvec[0], p->uvec[1], p->uvec[2])));
        BRepBuilderAPI_MakeFace mf(pln, mw.Wire(), Standard_True);
        if (mf.IsDone()) b.Add(shell, mf.Face());
    }
    if (open) return shell;
    TopoDS_Solid solid;
    b.MakeSolid(solid);
    b.Add(solid, shell);
    return solid;
}

// The figures of one run of a side over a set of solids.
struct outcome {
    double edge_gap = 0, vertex_gap = 0;
    int solids = 0, valid = 0, nonzero = 0;
};

// A run's CPU seconds, or -1 when a fix failed or a result is not valid.
double checked_seconds(double seconds, const outcome& o)
{
    return o.nonzero == 0 && o.valid == o.solids ? seconds : -1.0;
}

double attribute_value(gco_data* entries, int id, int key)
{
    int position = -1, n = 1;
    double value = 0;
    if (find_attribute(entries, id, key, &position) != 0) return 0;
    get_double_attribute_values(entries, id, position, &n, &value);
    return value / 1.1;
}

// Our gaps after the fix (the tolerance attributes of every edge and vertex of the solid) and
// the topology check.
void measure_ours(gco_block* block, int solid, outcome* ours)
{
    double largest = 0;
    check_vertex_edge_extents(block, solid, &largest);
    const brep* b = (const brep*)block->items[solid].data;
    for (int s = 0, k = 0; s < b->nshells; s++)
        for (int f = 0; f < b->nfaces[s]; f++, k++) {
            const face* fr = (const face*)block->items[b->faceid[k]].data;
            int uses = 0;
            for (int d = 0; d < fr->ndom; d++) uses += fr->nedges[d];
            for (int u = 0; u < uses; u++) {
                const int e = fr->edgeptr[u];
                if (e <= 0) continue;
                ours->edge_gap = std::max(ours->edge_gap, attribute_value(block->items, e, 5001));
                const edge* er = (const edge*)block->items[e].data;
                for (int v : {er->vertid[0], er->vertid[1]})
                    if (v > 0) ours->vertex_gap = std::max(ours->vertex_gap, attribute_value(block->items, v, 5002));
            }
        }
    if (check_brep_topology(block->items, solid) == 0) ours->valid++;
}

// ShapeFix_Shape on each shape, then the tolerances and validity of the results (a fresh
// outcome): the CPU seconds of the fixes, -1 when a result is not valid.
double time_theirs(const std::vector<TopoDS_Shape>& shapes, outcome* theirs)
{
    *theirs = outcome{};
    theirs->solids = (int)shapes.size();
    std::vector<TopoDS_Shape> fixed(shapes.size());
    const double start = bench_process_cpu_s();
    for (size_t k = 0; k < shapes.size(); k++) {
        ShapeFix_Shape fix(shapes[k]);
        fix.Perform();
        fixed[k] = fix.Shape();
    }
    const double seconds = bench_process_cpu_s() - start;
    for (const TopoDS_Shape& s : fixed) {
        ShapeAnalysis_ShapeTolerance tol;
        theirs->edge_gap = std::max(theirs->edge_gap, tol.Tolerance(s, 1, TopAbs_EDGE));
        theirs->vertex_gap = std::max(theirs->vertex_gap, tol.Tolerance(s, 1, TopAbs_VERTEX));
        if (BRepCheck_Analyzer(s).IsValid()) theirs->valid++;
    }
    return checked_seconds(seconds, *theirs);
}

// The solids of a set, ours and theirs built afresh.
struct set_solids {
    std::vector<std::unique_ptr<RepairModel>> models;
    std::vector<cube_ids> ids;
    std::vector<TopoDS_Shape> shapes;
    explicit set_solids(int set)
    {
        for (int k = 0; k < BENCH_PER_SET; k++) {
            models.emplace_back(new RepairModel);
            ids.push_back(make_case(*models.back(), set, k));
            shapes.push_back(to_occt(*models.back(), ids.back(), set == SET_RIM));
        }
    }
};

// fix_solid on fresh solids of the set, then our gaps and checks (a fresh outcome): the CPU
// seconds of the fixes, -1 when a fix failed or a result is not valid.
double time_set_ours(int set, outcome* ours)
{
    set_solids solids(set);
    *ours = outcome{};
    ours->solids = BENCH_PER_SET;
    const double start = bench_process_cpu_s();
    for (int k = 0; k < BENCH_PER_SET; k++)
        if (fix_solid(&solids.models[k]->block, solids.ids[k].solid, BENCH_HEAL_TOL, BENCH_FIT_TOL) != 0) ours->nonzero++;
    const double seconds = bench_process_cpu_s() - start;
    for (int k = 0; k < BENCH_PER_SET; k++) measure_ours(&solids.models[k]->block, solids.ids[k].solid, ours);
    return checked_seconds(seconds, *ours);
}

// ShapeFix_Shape on fresh solids of the set (see time_theirs).
double time_set_theirs(int set, outcome* theirs)
{
    set_solids solids(set);
    return time_theirs(solids.shapes, theirs);
}

// Reads a STEP model with our reader into block (the console and progress lines dropped).
bool read_ours(const std::string& path, gco_block* block)
{
    free_gco_block(block);
    apprentice_clear_documents();
    const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                      ("qn_heal_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(out);
    std::fflush(stdout);
    const int saved = dup(1);
    std::FILE* null = std::fopen("/dev/null", "w");
    if (null) dup2(fileno(null), 1);
    const int r = RD_read_INVENTOR(path.c_str(), block, (out / "out").string().c_str(), 1);
    std::fflush(stdout);
    if (saved >= 0) {
        dup2(saved, 1);
        close(saved);
    }
    if (null) std::fclose(null);
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
    return r == RD_OK;
}

std::vector<int> closed_solids(const gco_block& block)
{
    std::vector<int> ids;
    for (int i = 0; i < block.count; i++)
        if (block.items[i].he_id >= 0 && block.items[i].header && block.items[i].header->type == GCO_BREP_CLOSED)
            ids.push_back(i);
    return ids;
}

// fix_solid on the closed solids of a fresh reading of the model by our reader, then our gaps
// and checks (a fresh outcome): the CPU seconds of the fixes, -1 when the reading or a fix failed
// or a result is not valid.
double time_step_ours(const std::string& path, outcome* ours)
{
    *ours = outcome{};
    gco_block block{};
    if (!read_ours(path, &block)) {
        free_gco_block(&block);
        return -1.0;
    }
    const std::vector<int> ids = closed_solids(block);
    ours->solids = (int)ids.size();
    const double start = bench_process_cpu_s();
    for (int id : ids)
        if (fix_solid(&block, id, BENCH_HEAL_TOL, BENCH_FIT_TOL) != 0) ours->nonzero++;
    const double seconds = bench_process_cpu_s() - start;
    for (int id : ids) measure_ours(&block, id, ours);
    free_gco_block(&block);
    return checked_seconds(seconds, *ours);
}

// ShapeFix_Shape on the solids of a fresh reading of the model by STEPControl_Reader (see
// time_theirs); -1 when the reading failed.
double time_step_theirs(const std::string& path, outcome* theirs)
{
    *theirs = outcome{};
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return -1.0;
    reader.TransferRoots();
    std::vector<TopoDS_Shape> shapes;
    for (TopExp_Explorer x(reader.OneShape(), TopAbs_SOLID); x.More(); x.Next()) shapes.push_back(x.Current());
    return time_theirs(shapes, theirs);
}

// One table row after the rounds: the times, both sides' gaps and valid counts, and the check.
void print_row(const std::string& name, const cpu_row_times& t, const outcome& o, const outcome& th)
{
    std::printf("| %s | %d | %s | %s | %s | %.3g | %.3g | %.3g | %.3g | %d/%d | %d/%d |%s\n", name.c_str(), o.solids,
                bench_min_med(t.ours, 1e3, 2).c_str(), bench_min_med(t.theirs, 1e3, 2).c_str(),
                bench_min_med(t.ratio, 1, 3).c_str(), o.edge_gap, o.vertex_gap, th.edge_gap, th.vertex_gap, o.valid,
                o.solids, th.valid, th.solids, t.ours_passed && t.theirs_passed ? "" : " CHECK FAILED");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const cpu_round_options options = parse_cpu_round_options(argc, argv);
    UnitsScope mm(1.0);
    std::printf("solid fix (fit tolerance %g) vs ShapeFix_Shape, %d solids per set. CPU time of the fixes, ours\n"
                "and OpenCASCADE alternated in %d rounds after one warm-up run of each (the solids built or read\n"
                "afresh for every run); least/median over the rounds of each side and of the round-by-round ratio.\n"
                "Check: every fix succeeds and every result is valid (else CHECK FAILED).\n",
                BENCH_FIT_TOL, BENCH_PER_SET, options.rounds);
    const char* header = "| %s | solids | ours ms min/med | theirs ms min/med | ours/theirs | our edge gap | our vertex gap | "
                         "their edge tol | their vertex tol | ours valid | theirs valid |\n"
                         "|---|---|---|---|---|---|---|---|---|---|---|\n";
    std::printf(header, "set");
    for (int set = 0; set < 4; set++) {
        if (!bench_row_selected(options, SET_NAMES[set])) continue;
        outcome o, t;
        const cpu_row_times times = time_self_timed_row_alternating([&] { return time_set_ours(set, &o); },
                                                                    [&] { return time_set_theirs(set, &t); },
                                                                    options.rounds, options.seconds);
        print_row(SET_NAMES[set], times, o, t);
    }

    // The shared STEP models: our reader's closed solids against OpenCASCADE's reading.
    apprentice_set_step_loader(step_document_loader);
    reset_option_settings();
    const std::string folder = std::string(QN_SHARED_DATA_DIR) + "/step";
    const char* const models[] = {"cube-mm.step", "cube-m.step", "cube-in.step", "nist_ctc_01_asme1_ap242-e1.stp",
                                  "nist_ctc_02_asme1_ap242-e2.stp"};
    std::printf("\nshared STEP models (each read afresh per run; solids: closed solids of one reading)\n");
    std::printf(header, "model");
    for (const char* name : models) {
        if (!bench_row_selected(options, name)) continue;
        const std::string path = folder + "/" + name;
        if (!std::filesystem::exists(path)) {
            std::printf("| %s | not found | | | | | | | | | |\n", name);
            continue;
        }
        UnitsScope model_units(1.0);
        outcome o, t;
        const cpu_row_times times = time_self_timed_row_alternating([&] { return time_step_ours(path, &o); },
                                                                    [&] { return time_step_theirs(path, &t); },
                                                                    options.rounds, options.seconds);
        print_row(name, times, o, t);
    }
    apprentice_set_step_loader(nullptr);
    return 0;
}
