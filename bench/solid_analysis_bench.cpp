// Solid analysis against OpenCASCADE's shape checks on the same synthetic solids, in one run:
// boxes of side 1 and boxes of side .001 (every edge short, every face a sliver, at the body
// builder's tolerance .0025 mm). Ours: check_viewer_tols; theirs: BRepCheck_Analyzer with
// ShapeAnalysis_Wire::CheckSmall and CheckSelfIntersection per wire and
// ShapeAnalysis_ShapeTolerance. The same on the closed solids of the STEP models of a folder
// (default ../shared/data/step; our reader against STEPControl_Reader). Prints per case the
// time ratio ours / theirs and the numbers of small edges, slivers and self-intersections each
// finds.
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

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const double BENCH_TOL = .0025;
const int BENCH_SOLIDS = 1667;   // six faces each: 10,002 faces

struct counts {
    double seconds = 0;
    long small_edges = 0, slivers = 0, self_intersections = 0;
};

// check_viewer_tols on every solid at tol (model units), timed; the short edges (each counted
// from its first face), sliver faces and self-intersections it marks.
counts analyse_ours(RepairModel& m, const std::vector<int>& solids, double tol)
{
    counts c;
    const auto t0 = std::chrono::steady_clock::now();
    for (int solid : solids) check_viewer_tols(&m.block, solid, tol, tol, tol);
    c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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
// and CheckSelfIntersection on every shape at tol (millimetres), timed.
counts analyse_theirs(const std::vector<TopoDS_Shape>& shapes, double tol)
{
    counts c;
    const auto t0 = std::chrono::steady_clock::now();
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
    c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    c.small_edges = small / 2;   // each edge is seen from both of its faces
    c.self_intersections = crossings;
    return c;
}

counts ours(double side)
{
    UnitsScope mm(1.0);
    RepairModel m;
    std::vector<int> solids;
    for (int k = 0; k < BENCH_SOLIDS; ++k) solids.push_back(build_cube(m, side, CUBE_PLANES).solid);
    return analyse_ours(m, solids, BENCH_TOL);
}

counts theirs(double side)
{
    std::vector<TopoDS_Shape> boxes;
    for (int k = 0; k < BENCH_SOLIDS; ++k) boxes.push_back(BRepPrimAPI_MakeBox(side, side, side).Shape());
    return analyse_theirs(boxes, BENCH_TOL);
}

void print_row(const std::string& solids, const std::string& side, const counts& a, const counts& b)
{
    std::printf("| %s | %s | %.3f | %.3f | %.2f | %ld / %ld | %ld | %ld / %ld |\n", solids.c_str(), side.c_str(), a.seconds,
                b.seconds, b.seconds > 0 ? a.seconds / b.seconds : 0.0, a.small_edges, b.small_edges, a.slivers,
                a.self_intersections, b.self_intersections);
}

// The closed solids of every STEP model of the folder on both sides (our reader against
// STEPControl_Reader) at the body builder's tolerance.
void step_rows(const std::string& folder)
{
    for_each_step_model_on_both_sides(folder, [](const std::string& n, RepairModel& m, const std::vector<int>& solids,
                                                 const std::vector<TopoDS_Shape>& shapes) {
        const counts a = analyse_ours(m, solids, BENCH_TOL / units_factor);
        print_row(std::to_string(solids.size()) + " / " + std::to_string(shapes.size()) + " of " + n, "model", a,
                  analyse_theirs(shapes, BENCH_TOL));
    });
}

} // namespace

int main(int argc, char** argv)
{
    std::printf("| solids | side | ours s | theirs s | ratio | small edges ours/theirs | slivers ours | "
                "self-intersections ours/theirs |\n|---|---|---|---|---|---|---|---|\n");
    for (double side : {1.0, .001}) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", side);
        print_row(std::to_string(BENCH_SOLIDS), text, ours(side), theirs(side));
    }
    step_rows(argc > 1 ? argv[1] : "../shared/data/step");
    return 0;
}
