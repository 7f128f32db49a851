// Solid analysis against OpenCASCADE's shape checks on the same synthetic solids, in one run:
// boxes of side 1 and boxes of side .001 (every edge short, every face a sliver, at the body
// builder's tolerance .0025 mm). Ours: check_viewer_tols; theirs: BRepCheck_Analyzer with
// ShapeAnalysis_Wire::CheckSmall and CheckSelfIntersection per wire and
// ShapeAnalysis_ShapeTolerance. The same on the closed solids of the STEP models of a folder
// (default ../shared/data/step; our reader against STEPControl_Reader). Each case is timed in
// CPU time, the two sides alternated round by round after the same warm-up (our analysis
// replaces its own attributes, so each run does the same work). Prints per case the least and
// median time of each side and of the round-by-round ratio ours / theirs and the numbers of
// small edges, slivers and self-intersections each finds. Check: every analysis of ours
// succeeds and both sides find the same small edges and self-intersections (else CHECK
// FAILED). Options: [folder] --rounds N, --seconds S, --filter TEXT.
#include "bench_cpu_rounds.h"
#include "brep/repair/solid_analysis.h"
#include "brep/repair/repair_solid_fixture.h"
#include "model/attributes.h"
#include "model/topology_records.h"

#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <ShapeAnalysis_ShapeTolerance.hxx>
#include <ShapeAnalysis_Wire.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>

#include "step_model_names.h"
#include "step_model_solids.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const double BENCH_TOL = .0025;
const int BENCH_SOLIDS = 1667;   // six faces each: 10,002 faces

struct counts {
    long small_edges = 0, slivers = 0, self_intersections = 0;
};

// check_viewer_tols on every solid at tol (model units); whether every analysis succeeded.
bool analyse_ours(RepairModel& m, const std::vector<int>& solids, double tol)
{
    bool passed = true;
    for (int solid : solids) passed = check_viewer_tols(&m.block, solid, tol, tol, tol) == 0 && passed;
    return passed;
}

// The short edges (each counted from its first face), sliver faces and self-intersections our
// analysis at tol marked.
counts count_ours(RepairModel& m, const std::vector<int>& solids, double tol)
{
    counts c;
    for (int solid : solids) {
        const brep* b = m.record<brep>(solid);
        int k = 0;
        for (int sh = 0; sh < b->nshells; ++sh)
            for (int j = 0; j < b->nfaces[sh]; ++j, ++k) {
                const int f = b->faceid[k];
                const face* fr = m.face_of(f);
                int uses = 0;
                for (int d = 0; d < fr->ndom; ++d) uses += fr->nedges[d];
                for (int u = 0; u < uses; ++u) {
                    const int e = fr->edgeptr[u];
                    int position = -1, n = 1;
                    double length = 0;
                    if (e > 0 && m.edge_of(e)->faceid[0] == f &&
                        find_attribute(m.entries(), e, EDGE_CURVE_LENGTH_ATTR, &position) == 0 &&
                        get_double_attribute_values(m.entries(), e, position, &n, &length) == 0 && length < tol)
                        ++c.small_edges;
                }
                int position = -1;
                if (find_attribute(m.entries(), f, FACE_SLIVER_WIDTH_ATTR, &position) == 0) ++c.slivers;
                while (find_next_attribute(m.entries(), f, FACE_SELF_INTERSECT_ATTR, &position) == 0) ++c.self_intersections;
            }
    }
    return c;
}

// BRepCheck_Analyzer, ShapeAnalysis_ShapeTolerance and per wire ShapeAnalysis_Wire's CheckSmall
// and CheckSelfIntersection on every shape at tol (millimetres).
counts analyse_theirs(const std::vector<TopoDS_Shape>& shapes, double tol)
{
    counts c;
    long small = 0, crossings = 0;
    for (const TopoDS_Shape& s : shapes) {
        BRepCheck_Analyzer check(s);
        (void)check.IsValid();
        ShapeAnalysis_ShapeTolerance tolerance;
        (void)tolerance.Tolerance(s, 1);
        for (TopExp_Explorer fx(s, TopAbs_FACE); fx.More(); fx.Next()) {
            const TopoDS_Face face = TopoDS::Face(fx.Current());
            for (TopExp_Explorer wx(face, TopAbs_WIRE); wx.More(); wx.Next()) {
                ShapeAnalysis_Wire wire(TopoDS::Wire(wx.Current()), face, tol);
                for (int i = 1; i <= wire.NbEdges(); ++i)
                    if (wire.CheckSmall(i, tol)) ++small;
                if (wire.CheckSelfIntersection()) ++crossings;
            }
        }
    }
    c.small_edges = small / 2;   // each edge is seen from both of its faces
    c.self_intersections = crossings;
    return c;
}

cpu_round_options options;   // the rounds, their seconds and the row filter

// Times both sides' analyses on the same solids and prints the row: the times, the counts and
// the check.
void compare_row(const std::string& solids_text, const std::string& side, RepairModel& m, const std::vector<int>& solids,
                 double our_tol, const std::vector<TopoDS_Shape>& shapes)
{
    if (!bench_row_selected(options, solids_text)) return;
    counts b;
    const cpu_row_times t = time_checked_row_alternating(
        [&] { return analyse_ours(m, solids, our_tol); },
        [&] {
            b = analyse_theirs(shapes, BENCH_TOL);
            return true;
        },
        options.rounds, options.seconds);
    const counts a = count_ours(m, solids, our_tol);
    const bool passed = t.ours_passed && a.small_edges == b.small_edges && a.self_intersections == b.self_intersections;
    std::printf("| %s | %s | %s | %s | %s | %ld / %ld | %ld | %ld / %ld |%s\n", solids_text.c_str(), side.c_str(),
                bench_min_med(t.ours, 1e3, 3).c_str(), bench_min_med(t.theirs, 1e3, 3).c_str(),
                bench_min_med(t.ratio, 1, 2).c_str(), a.small_edges, b.small_edges, a.slivers, a.self_intersections,
                b.self_intersections, passed ? "" : " CHECK FAILED");
    std::fflush(stdout);
}

// The synthetic boxes of a side on both sides.
void box_row(double side)
{
    UnitsScope mm(1.0);
    RepairModel m;
    std::vector<int> solids;
    for (int k = 0; k < BENCH_SOLIDS; ++k) solids.push_back(build_cube(m, side, CUBE_PLANES).solid);
    std::vector<TopoDS_Shape> boxes;
    for (int k = 0; k < BENCH_SOLIDS; ++k) boxes.push_back(BRepPrimAPI_MakeBox(side, side, side).Shape());
    char text[32];
    std::snprintf(text, sizeof text, "%g", side);
    compare_row(std::to_string(BENCH_SOLIDS), text, m, solids, BENCH_TOL, boxes);
}

// The closed solids of every STEP model of the folder on both sides (our reader against
// STEPControl_Reader) at the body builder's tolerance.
void step_rows(const std::string& folder)
{
    for_each_step_model_on_both_sides(folder, [](const std::string& n, RepairModel& m, const std::vector<int>& solids,
                                                 const std::vector<TopoDS_Shape>& shapes) {
        compare_row(std::to_string(solids.size()) + " / " + std::to_string(shapes.size()) + " of " + n, "model", m,
                    solids, BENCH_TOL / units_factor, shapes);
    });
}

} // namespace

int main(int argc, char** argv)
{
    options = parse_cpu_round_options(argc, argv);
    std::printf("CPU time per case, ours and OpenCASCADE alternated in %d rounds after one warm-up run of each;\n"
                "least/median over the rounds of each side and of the round-by-round ratio. Check: every analysis\n"
                "of ours succeeds, both sides find the same small edges and self-intersections (else CHECK FAILED).\n\n",
                options.rounds);
    std::printf("| solids | side | ours ms min/med | theirs ms min/med | ratio | small edges ours/theirs | slivers ours | "
                "self-intersections ours/theirs |\n|---|---|---|---|---|---|---|---|\n");
    for (double side : {1.0, .001}) box_row(side);
    step_rows(options.rest.size() > 1 ? options.rest[1] : "../shared/data/step");
    return 0;
}
