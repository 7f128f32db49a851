// Small-feature removal against OpenCASCADE's shape fixes on the same synthetic solids, in one
// run: unit cubes with one edge cut short by an extra vertex, and unit cubes with one edge
// chamfered into a thin strip, each feature .9 of the tolerance .01. Ours: the analysis
// (check_viewer_tols) and fix_solid_small_features; theirs: ShapeFix_Wireframe::FixSmallEdges
// (small edges dropped) and ShapeFix_FixSmallFace at the same precision, on the same polyhedra
// built from the same points. Prints per kind the times, the ratio ours / theirs, the edges and
// faces removed by each and the largest volume change each causes. Then the same on the closed
// solids of the STEP models of a folder (default ../shared/data/step; our reader against
// STEPControl_Reader, tolerance .01 mm) and on one synthetic block of 10,080 faces (a 70 x 70
// grid of unit squares on top and bottom of a slab of height 1) with a short edge injected
// into every seventh top edge along x.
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

#include "step_model_names.h"
#include "step_model_solids.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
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

// Our analysis and removal over the solids at tol, timed; edges and faces removed and the
// largest volume change (model units cubed times units_factor cubed: cubic millimetres) by the
// test measure, over the solids it can measure before and after.
result fix_ours(RepairModel& m, const std::vector<int>& solids, double tol)
{
    std::vector<int> edges_before, faces_before;
    std::vector<double> volume_before;
    for (int s : solids) {
        edges_before.push_back(count_edges(m.entries(), s));
        faces_before.push_back(count_faces(m.entries(), s));
        double area = 0, volume = NAN;
        if (measure_solid_area_volume(m.entries(), s, &area, &volume) != 0) volume = NAN;
        volume_before.push_back(volume);
    }
    result r;
    const auto t0 = std::chrono::steady_clock::now();
    for (int s : solids) {
        check_viewer_tols(&m.block, s, tol, tol, tol);
        fix_solid_small_features(&m.block, tol, s);
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cube = units_factor * units_factor * units_factor;
    for (size_t i = 0; i < solids.size(); i++) {
        const int type = m.type_of(solids[i]);
        if (type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) continue;
        r.edges_removed += edges_before[i] - count_edges(m.entries(), solids[i]);
        r.faces_removed += faces_before[i] - count_faces(m.entries(), solids[i]);
        double area = 0, volume = 0;
        if (!std::isnan(volume_before[i]) && measure_solid_area_volume(m.entries(), solids[i], &area, &volume) == 0)
            r.worst_volume_change = std::max(r.worst_volume_change, std::fabs(volume - volume_before[i]) * cube);
    }
    return r;
}

// ShapeFix_Wireframe and ShapeFix_FixSmallFace over the shapes at tol, timed, as for the
// feature solids.
result fix_theirs(const std::vector<TopoDS_Shape>& shapes, double tol)
{
    std::vector<TopoDS_Shape> fixed;
    result r;
    const auto t0 = std::chrono::steady_clock::now();
    for (const TopoDS_Shape& s : shapes) {
        ShapeFix_Wireframe wire(s);
        wire.SetPrecision(tol);
        wire.ModeDropSmallEdges() = Standard_True;
        wire.FixSmallEdges();
        ShapeFix_FixSmallFace small;
        small.Init(wire.Shape());
        small.SetPrecision(tol);
        small.Perform();
        fixed.push_back(small.FixShape());
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (size_t i = 0; i < shapes.size(); i++) {
        r.edges_removed += occt_count(shapes[i], TopAbs_EDGE) - occt_count(fixed[i], TopAbs_EDGE);
        r.faces_removed += occt_count(shapes[i], TopAbs_FACE) - occt_count(fixed[i], TopAbs_FACE);
        GProp_GProps before, after;
        BRepGProp::VolumeProperties(shapes[i], before);
        BRepGProp::VolumeProperties(fixed[i], after);
        r.worst_volume_change = std::max(r.worst_volume_change, std::fabs(std::fabs(after.Mass()) - std::fabs(before.Mass())));
    }
    return r;
}

// The feature solids of the kind on both sides.
result ours(int kind)
{
    UnitsScope mm(1.0);
    RepairModel m;
    std::vector<int> solids;
    for (int i = 0; i < BENCH_SOLIDS; i++) solids.push_back(build_feature_solid(m, kind));
    return fix_ours(m, solids, BENCH_TOL);
}

result theirs(int kind)
{
    RepairModel m;
    const std::vector<std::vector<gp_Pnt>> faces = face_polygons(m, build_feature_solid(m, kind));
    std::vector<TopoDS_Shape> solids;
    for (int i = 0; i < BENCH_SOLIDS; i++) solids.push_back(occt_solid(faces));
    return fix_theirs(solids, BENCH_TOL);
}

void print_row(const std::string& name, const result& a, const result& b)
{
    std::printf("| %s | %.3f | %.3f | %.2f | %ld / %ld | %ld / %ld | %.3g / %.3g |\n", name.c_str(), a.seconds, b.seconds,
                b.seconds > 0 ? a.seconds / b.seconds : 0.0, a.edges_removed, b.edges_removed, a.faces_removed,
                b.faces_removed, a.worst_volume_change, b.worst_volume_change);
}

// The closed solids of every STEP model of the folder on both sides, at .01 mm.
void step_rows(const std::string& folder)
{
    const double tol_mm = .01;
    for (const std::string& n : step_model_names(folder)) {
        const std::string path = folder + "/" + n;
        RepairModel m;
        std::vector<int> solids;
        std::vector<TopoDS_Shape> shapes;
        double units = 1;
        if (!read_step_closed_solids(m, path, &solids, &units) || !read_step_occt_solids(path, &shapes)) continue;
        UnitsScope scope(units);
        const result a = fix_ours(m, solids, tol_mm / units);
        print_row("STEP " + n + " (" + std::to_string(solids.size()) + " / " + std::to_string(shapes.size()) + " solids)", a,
                  fix_theirs(shapes, tol_mm));
    }
}

// A slab [0, n] x [0, n] x [0, 1] whose top and bottom are n x n grids of unit squares: the
// points of the two grids, the faces (top cells counter-clockwise from above, bottom cells
// from below, then n wall quads per side), and a point FEATURE short of the end of every
// seventh top edge along x, put into both cells that share the edge. Volume n^2.
int grid_slab(RepairModel& m, int n, int* injected)
{
    std::vector<double> p;
    auto at = [&](int i, int j, int z) { return z * (n + 1) * (n + 1) + j * (n + 1) + i; };
    for (int z = 0; z < 2; z++)
        for (int j = 0; j <= n; j++)
            for (int i = 0; i <= n; i++) p.insert(p.end(), {(double)i, (double)j, (double)z});
    std::vector<std::vector<int>> faces;
    std::vector<int> top_first(n * n);
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            top_first[j * n + i] = (int)faces.size();
            faces.push_back({at(i, j, 1), at(i + 1, j, 1), at(i + 1, j + 1, 1), at(i, j + 1, 1)});
        }
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) faces.push_back({at(i, j, 0), at(i, j + 1, 0), at(i + 1, j + 1, 0), at(i + 1, j, 0)});
    for (int k = 0; k < n; k++) {
        faces.push_back({at(k, 0, 0), at(k + 1, 0, 0), at(k + 1, 0, 1), at(k, 0, 1)});
        faces.push_back({at(n, k, 0), at(n, k + 1, 0), at(n, k + 1, 1), at(n, k, 1)});
        faces.push_back({at(k + 1, n, 0), at(k, n, 0), at(k, n, 1), at(k + 1, n, 1)});
        faces.push_back({at(0, k + 1, 0), at(0, k, 0), at(0, k, 1), at(0, k + 1, 1)});
    }
    *injected = 0;
    int count = 0;
    for (int j = 1; j < n; j++)
        for (int i = 0; i < n; i++) {
            if (++count % 7 != 0) continue;
            // The edge (i, j) - (i + 1, j) of the top: the second edge of cell (i, j - 1)
            // running from (i + 1, j) to (i, j) on its far side, the first of cell (i, j).
            const int x = (int)p.size() / 3;
            p.insert(p.end(), {i + 1 - FEATURE, (double)j, 1.0});
            std::vector<int>& above = faces[top_first[j * n + i]];
            above.insert(above.begin() + 1, x);
            std::vector<int>& below = faces[top_first[(j - 1) * n + i]];
            below.insert(below.begin() + 3, x);
            ++*injected;
        }
    return build_polyhedron(m, p, faces);
}

void synthetic_row()
{
    UnitsScope mm(1.0);
    const int n = 70;
    RepairModel m;
    int injected = 0;
    const int solid = grid_slab(m, n, &injected);
    const std::vector<std::vector<gp_Pnt>> polygons = face_polygons(m, solid);
    const result a = fix_ours(m, {solid}, BENCH_TOL);
    const result b = fix_theirs({occt_solid(polygons)}, BENCH_TOL);
    print_row("slab of " + std::to_string(polygons.size()) + " faces, " + std::to_string(injected) + " short edges", a, b);
}

} // namespace

int main(int argc, char** argv)
{
    std::printf("| feature (%d solids, tol %g, size %g) | ours s | theirs s | ratio | edges removed ours/theirs | "
                "faces removed ours/theirs | largest volume change ours/theirs |\n|---|---|---|---|---|---|---|\n",
                BENCH_SOLIDS, BENCH_TOL, FEATURE);
    const char* names[2] = {"short edge", "chamfer strip"};
    for (int kind = 0; kind < 2; kind++) print_row(names[kind], ours(kind), theirs(kind));
    synthetic_row();
    step_rows(argc > 1 ? argv[1] : "../shared/data/step");
    return 0;
}
