// Solid analysis against OpenCASCADE's shape checks on the same synthetic solids, in one run:
// boxes of side 1 and boxes of side .001 (every edge short, every face a sliver, at the body
// builder's tolerance .0025 mm). Ours: check_viewer_tols; theirs: BRepCheck_Analyzer with
// ShapeAnalysis_Wire::CheckSmall and CheckSelfIntersection per wire and
// ShapeAnalysis_ShapeTolerance. Prints per case the time ratio ours / theirs and the numbers of
// small edges, slivers and self-intersections each finds.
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

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

const double BENCH_TOL = .0025;
const int BENCH_SOLIDS = 1667;   // six faces each: 10,002 faces

struct counts {
    double seconds = 0;
    long small_edges = 0, slivers = 0, self_intersections = 0;
};

counts ours(double side)
{
    UnitsScope mm(1.0);
    RepairModel m;
    std::vector<cube_ids> cubes;
    for (int k = 0; k < BENCH_SOLIDS; ++k) cubes.push_back(build_cube(m, side, CUBE_PLANES));
    counts c;
    const auto t0 = std::chrono::steady_clock::now();
    for (const cube_ids& cube : cubes) check_viewer_tols(&m.block, cube.solid, BENCH_TOL, BENCH_TOL, BENCH_TOL);
    c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (const cube_ids& cube : cubes) {
        for (int e : cube.edges) {
            int position = -1, n = 1;
            double length = 0;
            if (find_attribute(m.entries(), e, EDGE_CURVE_LENGTH_ATTR, &position) == 0 &&
                get_double_attribute_values(m.entries(), e, position, &n, &length) == 0 && length < BENCH_TOL)
                ++c.small_edges;
        }
        for (int f : cube.faces) {
            int position = -1;
            if (find_attribute(m.entries(), f, FACE_SLIVER_WIDTH_ATTR, &position) == 0) ++c.slivers;
            while (find_next_attribute(m.entries(), f, FACE_SELF_INTERSECT_ATTR, &position) == 0) ++c.self_intersections;
        }
    }
    return c;
}

counts theirs(double side)
{
    std::vector<TopoDS_Shape> boxes;
    for (int k = 0; k < BENCH_SOLIDS; ++k) boxes.push_back(BRepPrimAPI_MakeBox(side, side, side).Shape());
    counts c;
    const auto t0 = std::chrono::steady_clock::now();
    long small = 0, crossings = 0;
    for (const TopoDS_Shape& s : boxes) {
        BRepCheck_Analyzer check(s);
        (void)check.IsValid();
        ShapeAnalysis_ShapeTolerance tolerance;
        (void)tolerance.Tolerance(s, 1);
        for (TopExp_Explorer fx(s, TopAbs_FACE); fx.More(); fx.Next()) {
            const TopoDS_Face face = TopoDS::Face(fx.Current());
            for (TopExp_Explorer wx(face, TopAbs_WIRE); wx.More(); wx.Next()) {
                ShapeAnalysis_Wire wire(TopoDS::Wire(wx.Current()), face, BENCH_TOL);
                for (int i = 1; i <= wire.NbEdges(); ++i)
                    if (wire.CheckSmall(i, BENCH_TOL)) ++small;
                if (wire.CheckSelfIntersection()) ++crossings;
            }
        }
    }
    c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    c.small_edges = small / 2;   // each edge is seen from both of its faces
    c.self_intersections = crossings;
    return c;
}

} // namespace

int main()
{
    std::printf("| solids | side | ours s | theirs s | ratio | small edges ours/theirs | slivers ours | "
                "self-intersections ours/theirs |\n|---|---|---|---|---|---|---|---|\n");
    for (double side : {1.0, .001}) {
        const counts a = ours(side), b = theirs(side);
        std::printf("| %d | %g | %.3f | %.3f | %.2f | %ld / %ld | %ld | %ld / %ld |\n", BENCH_SOLIDS, side, a.seconds,
                    b.seconds, b.seconds > 0 ? a.seconds / b.seconds : 0.0, a.small_edges, b.small_edges, a.slivers,
                    a.self_intersections, b.self_intersections);
    }
    return 0;
}
