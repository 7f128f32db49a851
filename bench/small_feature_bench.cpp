// Small-feature removal against OpenCASCADE's shape fixes on the same synthetic solids, in one
// run: unit cubes with one edge cut short by an extra vertex, and unit cubes with one edge
// chamfered into a thin strip, each feature .9 of the tolerance .01. Ours: the analysis
// (check_viewer_tols) and fix_solid_small_features; theirs: ShapeFix_Wireframe::FixSmallEdges
// (small edges dropped) and ShapeFix_FixSmallFace at the same precision, on the same polyhedra
// built from the same points. Prints per kind the times, the ratio ours / theirs, the edges and
// faces removed by each and the largest volume change each causes.
#include "brep/repair/repair_solid_fixture.h"
#include "brep/repair/small_feature_removal.h"
#include "brep/repair/solid_analysis.h"
#include "brep/repair/solid_measure.h"
#include "model/topology_records.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <ShapeFix_FixSmallFace.hxx>
#include <ShapeFix_Wireframe.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const double BENCH_TOL = .01;
const double FEATURE = .9 * BENCH_TOL;
const int BENCH_SOLIDS = 400;

struct result {
    double seconds = 0;
    long edges_removed = 0, faces_removed = 0;
    double worst_volume_change = 0;
};

int build_feature_solid(RepairModel& m, int kind)
{
    return kind == 0 ? cube_with_short_edge(m, FEATURE) : chamfered_cube(m, FEATURE / std::sqrt(2.0));
}

// The corner points of every face of our solid, in loop order.
std::vector<std::vector<gp_Pnt>> face_polygons(RepairModel& m, int solid)
{
    std::vector<std::vector<gp_Pnt>> polygons;
    const brep* b = m.record<brep>(solid);
    for (int k = 0; k < b->nfaces[0]; k++) {
        const face* f = m.face_of(b->faceid[k]);
        std::vector<gp_Pnt> corners;
        for (int u = 0; u < f->nedges[0]; u++) {
            const edge* e = m.edge_of(f->edgeptr[u]);
            const double* p = m.vertex_of(e->vertid[f->direction[u] >= 1 ? 0 : 1])->org;
            corners.emplace_back(p[0], p[1], p[2]);
        }
        polygons.push_back(corners);
    }
    return polygons;
}

double exact_volume(int kind) { return kind == 0 ? 1.0 : 1 - FEATURE * FEATURE / 4; }

int count_edges(gco_data* entries, int solid)
{
    const brep* b = (const brep*)entries[solid].data;
    int uses = 0, k = 0;
    for (int s = 0; s < b->nshells; s++)
        for (int j = 0; j < b->nfaces[s]; j++, k++) {
            const face* f = (const face*)entries[b->faceid[k]].data;
            for (int d = 0; d < f->ndom; d++) uses += f->nedges[d];
        }
    return uses / 2;
}

int count_faces(gco_data* entries, int solid)
{
    const brep* b = (const brep*)entries[solid].data;
    int n = 0;
    for (int s = 0; s < b->nshells; s++) n += b->nfaces[s];
    return n;
}

result ours(int kind)
{
    UnitsScope mm(1.0);
    RepairModel m;
    std::vector<int> solids;
    for (int i = 0; i < BENCH_SOLIDS; i++) solids.push_back(build_feature_solid(m, kind));
    std::vector<int> edges_before, faces_before;
    for (int s : solids) {
        edges_before.push_back(count_edges(m.entries(), s));
        faces_before.push_back(count_faces(m.entries(), s));
    }
    result r;
    const auto t0 = std::chrono::steady_clock::now();
    for (int s : solids) {
        check_viewer_tols(&m.block, s, BENCH_TOL, BENCH_TOL, BENCH_TOL);
        fix_solid_small_features(&m.block, BENCH_TOL, s);
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (size_t i = 0; i < solids.size(); i++) {
        r.edges_removed += edges_before[i] - count_edges(m.entries(), solids[i]);
        r.faces_removed += faces_before[i] - count_faces(m.entries(), solids[i]);
        double area = 0, volume = 0;
        if (measure_solid_area_volume(m.entries(), solids[i], &area, &volume) == 0)
            r.worst_volume_change = std::max(r.worst_volume_change, std::fabs(volume - exact_volume(kind)));
    }
    return r;
}

TopoDS_Shape occt_solid(const std::vector<std::vector<gp_Pnt>>& faces)
{
    BRepBuilderAPI_Sewing sewing(1e-7);
    for (const std::vector<gp_Pnt>& corners : faces) {
        BRepBuilderAPI_MakePolygon polygon;
        for (const gp_Pnt& c : corners) polygon.Add(c);
        polygon.Close();
        sewing.Add(BRepBuilderAPI_MakeFace(polygon.Wire(), Standard_True).Face());
    }
    sewing.Perform();
    TopExp_Explorer shells(sewing.SewedShape(), TopAbs_SHELL);
    return BRepBuilderAPI_MakeSolid(TopoDS::Shell(shells.Current())).Solid();
}

int occt_count(const TopoDS_Shape& s, TopAbs_ShapeEnum kind)
{
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(s, kind, map);
    return map.Extent();
}

result theirs(int kind)
{
    RepairModel m;
    const std::vector<std::vector<gp_Pnt>> faces = face_polygons(m, build_feature_solid(m, kind));
    std::vector<TopoDS_Shape> solids;
    for (int i = 0; i < BENCH_SOLIDS; i++) solids.push_back(occt_solid(faces));
    std::vector<TopoDS_Shape> fixed;
    result r;
    const auto t0 = std::chrono::steady_clock::now();
    for (const TopoDS_Shape& s : solids) {
        ShapeFix_Wireframe wire(s);
        wire.SetPrecision(BENCH_TOL);
        wire.ModeDropSmallEdges() = Standard_True;
        wire.FixSmallEdges();
        ShapeFix_FixSmallFace small;
        small.Init(wire.Shape());
        small.SetPrecision(BENCH_TOL);
        small.Perform();
        fixed.push_back(small.FixShape());
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (size_t i = 0; i < solids.size(); i++) {
        r.edges_removed += occt_count(solids[i], TopAbs_EDGE) - occt_count(fixed[i], TopAbs_EDGE);
        r.faces_removed += occt_count(solids[i], TopAbs_FACE) - occt_count(fixed[i], TopAbs_FACE);
        GProp_GProps props;
        BRepGProp::VolumeProperties(fixed[i], props);
        r.worst_volume_change = std::max(r.worst_volume_change, std::fabs(std::fabs(props.Mass()) - exact_volume(kind)));
    }
    return r;
}

} // namespace

int main()
{
    std::printf("| feature (%d solids, tol %g, size %g) | ours s | theirs s | ratio | edges removed ours/theirs | "
                "faces removed ours/theirs | largest volume change ours/theirs |\n|---|---|---|---|---|---|---|\n",
                BENCH_SOLIDS, BENCH_TOL, FEATURE);
    const char* names[2] = {"short edge", "chamfer strip"};
    for (int kind = 0; kind < 2; kind++) {
        const result a = ours(kind), b = theirs(kind);
        std::printf("| %s | %.3f | %.3f | %.2f | %ld / %ld | %ld / %ld | %.3g / %.3g |\n", names[kind], a.seconds,
                    b.seconds, b.seconds > 0 ? a.seconds / b.seconds : 0.0, a.edges_removed, b.edges_removed,
                    a.faces_removed, b.faces_removed, a.worst_volume_change, b.worst_volume_change);
    }
    return 0;
}
