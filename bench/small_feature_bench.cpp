// Small-feature removal against OpenCASCADE's shape fixes on the same synthetic solids, in one
// run: unit cubes with one edge cut short by an extra vertex, and unit cubes with one edge
// chamfered into a thin strip, each feature .9 of the tolerance .01. Ours: the analysis
// (check_viewer_tols) and fix_solid_small_features; theirs: ShapeFix_Wireframe::FixSmallEdges
// (small edges dropped) and ShapeFix_FixSmallFace at the same precision, on the same polyhedra
// built from the same points. Prints per kind the times, the ratio ours / theirs, the edges and
// faces removed by each and the largest volume change each causes. Then the same on the closed
// solids of the STEP models of a folder (default ../shared/data/step; our reader against
// STEPControl_Reader, tolerance .01 mm), and last on one synthetic slab of over 10,000 faces (a
// 70 x 70 grid of unit squares on top and bottom of a slab of height 1) with short edges,
// sliver faces, edge spikes (out of the walls and inside the top) and pinched faces injected:
// besides its row, a table of what each side's analysis finds per feature kind before and
// after the fix (theirs: ShapeAnalysis_Wire::CheckSmall and CheckSelfIntersection,
// ShapeAnalysis_CheckSmallFace), the analysis and fix times, the volume against its closed
// form and whether each side's checker still accepts the fixed solid. Every row is timed in CPU
// time, the two sides alternated round by round after the same warm-up, each fix on solids
// built or read afresh for its run (outside the timing); the times are the least and median of
// each side and of the round-by-round ratio ours / theirs. Check (else CHECK FAILED): on the
// feature solids and the models, both sides remove the same numbers of edges and faces; on the
// slab, ours keeps the volume within its allowed change, leaves no small feature, stays valid,
// and theirs stays valid. Options: [folder] --rounds N, --seconds S, --filter TEXT.
#include "bench_cpu_rounds.h"
#include "brep/repair/repair_solid_fixture.h"
#include "brep/repair/sew_exploded_fixture.h"
#include "brep/repair/small_feature_counts.h"
#include "brep/repair/small_feature_removal.h"
#include "brep/repair/solid_analysis.h"
#include "brep/repair/solid_measure.h"
#include "brep/validate/topology_check.h"
#include "model/topology_records.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <ShapeAnalysis_CheckSmallFace.hxx>
#include <ShapeAnalysis_Wire.hxx>
#include <ShapeFix_FixSmallFace.hxx>
#include <ShapeFix_Wireframe.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_DataMapOfShapeShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pnt.hxx>

#include "step_model_names.h"
#include "step_model_solids.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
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

// The solid's volume: exact for polyhedra, else by the test measure.
int bench_solid_volume(gco_data* entries, int solid, double* volume)
{
    double area = 0;
    if (measure_polyhedron_volume(entries, solid, volume) == 0) return 0;
    return measure_solid_area_volume(entries, solid, &area, volume);
}

// Our analysis and removal over the solids at tol, its CPU seconds; edges and faces removed and the
// largest volume change (model units cubed times units_factor cubed: cubic millimetres) by the
// test measure, over the solids it can measure before and after.
result fix_ours(RepairModel& m, const std::vector<int>& solids, double tol)
{
    std::vector<int> edges_before, faces_before;
    std::vector<double> volume_before;
    for (int s : solids) {
        edges_before.push_back(count_edges(m.entries(), s));
        faces_before.push_back(count_faces(m.entries(), s));
        double volume = NAN;
        if (bench_solid_volume(m.entries(), s, &volume) != 0) volume = NAN;
        volume_before.push_back(volume);
    }
    result r;
    const double start = bench_process_cpu_s();
    for (int s : solids) {
        check_viewer_tols(&m.block, s, tol, tol, tol);
        fix_solid_small_features(&m.block, tol, s);
    }
    r.seconds = bench_process_cpu_s() - start;
    const double cube = units_factor * units_factor * units_factor;
    for (size_t i = 0; i < solids.size(); i++) {
        const int type = m.type_of(solids[i]);
        if (type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) continue;
        r.edges_removed += edges_before[i] - count_edges(m.entries(), solids[i]);
        r.faces_removed += faces_before[i] - count_faces(m.entries(), solids[i]);
        double volume = 0;
        if (!std::isnan(volume_before[i]) && bench_solid_volume(m.entries(), solids[i], &volume) == 0)
            r.worst_volume_change = std::max(r.worst_volume_change, std::fabs(volume - volume_before[i]) * cube);
    }
    return r;
}

// ShapeFix_Wireframe and ShapeFix_FixSmallFace over the shapes at tol, its CPU seconds, as
// for the feature solids.
result fix_theirs(const std::vector<TopoDS_Shape>& shapes, double tol, std::vector<TopoDS_Shape>* fixed_out = nullptr)
{
    std::vector<TopoDS_Shape> fixed;
    result r;
    const double start = bench_process_cpu_s();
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
    r.seconds = bench_process_cpu_s() - start;
    for (size_t i = 0; i < shapes.size(); i++) {
        r.edges_removed += occt_count(shapes[i], TopAbs_EDGE) - occt_count(fixed[i], TopAbs_EDGE);
        r.faces_removed += occt_count(shapes[i], TopAbs_FACE) - occt_count(fixed[i], TopAbs_FACE);
        GProp_GProps before, after;
        BRepGProp::VolumeProperties(shapes[i], before);
        BRepGProp::VolumeProperties(fixed[i], after);
        r.worst_volume_change = std::max(r.worst_volume_change, std::fabs(std::fabs(after.Mass()) - std::fabs(before.Mass())));
    }
    if (fixed_out) *fixed_out = fixed;
    return r;
}

cpu_round_options options;   // the rounds, their seconds and the row filter

// The feature solids of the kind, built afresh, fixed by ours.
result ours(int kind)
{
    UnitsScope mm(1.0);
    RepairModel m;
    std::vector<int> solids;
    for (int i = 0; i < BENCH_SOLIDS; i++) solids.push_back(build_feature_solid(m, kind));
    return fix_ours(m, solids, BENCH_TOL);
}

// The same solids built afresh by OpenCASCADE, fixed by theirs.
result theirs(int kind)
{
    RepairModel m;
    const std::vector<std::vector<gp_Pnt>> faces = face_polygons(m, build_feature_solid(m, kind));
    std::vector<TopoDS_Shape> solids;
    for (int i = 0; i < BENCH_SOLIDS; i++) solids.push_back(occt_solid(faces));
    return fix_theirs(solids, BENCH_TOL);
}

// Times the two fixes in alternating rounds, each run given by a function that sets up its
// input afresh and returns its result (the last run's kept in *a and *b).
cpu_row_times time_fixes(const std::function<result()>& ours_run, const std::function<result()>& theirs_run, result* a,
                         result* b)
{
    return time_self_timed_row_alternating(
        [&] {
            *a = ours_run();
            return a->seconds;
        },
        [&] {
            *b = theirs_run();
            return b->seconds;
        },
        options.rounds, options.seconds);
}

// Whether both sides removed the same numbers of edges and faces.
bool same_removals(const result& a, const result& b)
{
    return a.edges_removed == b.edges_removed && a.faces_removed == b.faces_removed;
}

void print_row(const std::string& name, const cpu_row_times& t, const result& a, const result& b, bool passed)
{
    std::printf("| %s | %s | %s | %s | %ld / %ld | %ld / %ld | %.3g / %.3g |%s\n", name.c_str(),
                bench_min_med(t.ours, 1e3, 2).c_str(), bench_min_med(t.theirs, 1e3, 2).c_str(),
                bench_min_med(t.ratio, 1, 2).c_str(), a.edges_removed, b.edges_removed, a.faces_removed, b.faces_removed,
                a.worst_volume_change, b.worst_volume_change, passed ? "" : " CHECK FAILED");
    std::fflush(stdout);
}

// The closed solids of every STEP model of the folder on both sides, at .01 mm, each run on a
// fresh reading of the model.
void step_rows(const std::string& folder)
{
    const double tol_mm = .01;
    for_each_step_model_on_both_sides(folder, [&](const std::string& n, RepairModel&, const std::vector<int>& solids,
                                                  const std::vector<TopoDS_Shape>& shapes) {
        const std::string name =
            "STEP " + n + " (" + std::to_string(solids.size()) + " / " + std::to_string(shapes.size()) + " solids)";
        if (!bench_row_selected(options, name)) return;
        const std::string path = folder + "/" + n;
        result a, b;
        const cpu_row_times t = time_fixes(
            [&] {
                RepairModel fresh;
                std::vector<int> ids;
                double units = 1;
                if (!read_step_closed_solids(fresh, path, &ids, &units)) return result{-1.0};
                return fix_ours(fresh, ids, tol_mm / units_factor);
            },
            [&] {
                std::vector<TopoDS_Shape> fresh;
                if (!read_step_occt_solids(path, &fresh)) return result{-1.0};
                return fix_theirs(fresh, tol_mm);
            },
            &a, &b);
        print_row(name, t, a, b, t.ours_passed && t.theirs_passed && same_removals(a, b));
    });
}

// The corners of the faces of a polyhedron (3 values per point; each face's corner indices
// counter-clockwise about its outward normal), as build_polyhedron takes them.
struct polygon_faces {
    std::vector<double> p;
    std::vector<std::vector<int>> faces;
    int add_point(double x, double y, double z)
    {
        p.insert(p.end(), {x, y, z});
        return (int)p.size() / 3 - 1;
    }
};

// Puts the points between corners a and b of every face (only face `only` when that is not
// negative) that has them next to each other: in this order where the face runs from a to b,
// reversed where it runs from b to a.
void split_polygon_edge(polygon_faces& s, int a, int b, const std::vector<int>& between, int only = -1)
{
    for (size_t f = 0; f < s.faces.size(); f++) {
        if (only >= 0 && (int)f != only) continue;
        std::vector<int>& c = s.faces[f];
        const int n = (int)c.size();
        for (int k = 0; k < n; k++) {
            const int from = c[k], to = c[(k + 1) % n];
            if ((from != a || to != b) && (from != b || to != a)) continue;
            std::vector<int> run = between;
            if (from == b) std::reverse(run.begin(), run.end());
            c.insert(c.begin() + k + 1, run.begin(), run.end());
            break;
        }
    }
}

// Replaces the wall quad w of a slab of height 1 (corners p0, p1 at z = 0, p2 above p1, p3
// above p0) by quads over the chains from p0 through the points at xy (x, y pairs) to p1 at
// z = 0 and at z = 1; the bottom and top faces along the wall take the chains too.
void fold_slab_wall(polygon_faces& s, int w, const std::vector<double>& xy)
{
    const std::vector<int> wall = s.faces[(size_t)w];
    s.faces[(size_t)w].clear();
    std::vector<int> bottom, top;
    for (size_t k = 0; k + 1 < xy.size(); k += 2) {
        bottom.push_back(s.add_point(xy[k], xy[k + 1], 0));
        top.push_back(s.add_point(xy[k], xy[k + 1], 1));
    }
    split_polygon_edge(s, wall[0], wall[1], bottom);
    split_polygon_edge(s, wall[3], wall[2], top);
    bottom.insert(bottom.begin(), wall[0]);
    bottom.push_back(wall[1]);
    top.insert(top.begin(), wall[3]);
    top.push_back(wall[2]);
    for (size_t k = 0; k + 1 < bottom.size(); k++) {
        const std::vector<int> quad = {bottom[k], bottom[k + 1], top[k + 1], top[k]};
        if (k == 0)
            s.faces[(size_t)w] = quad;
        else
            s.faces.push_back(quad);
    }
}

enum slab_feature_kind { SLAB_SHORT_EDGES, SLAB_SLIVERS, SLAB_SPIKES, SLAB_PINCHES, SLAB_KINDS };

struct feature_slab {
    int solid = -1;
    int injected[SLAB_KINDS] = {0, 0, 0, 0};
    double volume = 0;           // closed form
    double allowed_change = 0;   // the sum over the features of width times area
    std::vector<std::vector<gp_Pnt>> polygons;
};

// A slab [0, n] x [0, n] x [0, 1] whose top and bottom are n x n grids of unit squares (top
// cells counter-clockwise from above, bottom cells from below, then n wall quads per side),
// with features of size FEATURE injected away from each other:
// - a short edge: a point FEATURE short of the end of every seventh inner top edge along x;
// - a sliver: every seventh inner bottom cell gives up a triangle of width FEATURE along its
//   edge at y = j to a face of its own (the triangle's tip at (i + .5, j + FEATURE, 0));
// - a spike: every seventh wall quad on the sides x = 0 and x = n folds out into a spike one
//   long whose base is FEATURE wide (as the spike prism of the tests: base corner Q at the
//   quad's middle, tip 1 out, back to W FEATURE along from Q); volume FEATURE / 2 each;
// - a pinch: every seventh wall quad on the sides y = 0 and y = n folds in to a notch whose
//   tip comes FEATURE short of the cell's far side; volume -(1 - FEATURE) / 2 each;
// - an inner spike: on every sixth top edge along y (in every sixth row) away from the short
//   edges, a spike half a cell long with a base FEATURE wide, lying in the top: one cell has
//   the spike, its neighbour the slit around it.
// Volume n^2 plus the spikes' and pinches' own.
feature_slab build_feature_slab(RepairModel& m, int n)
{
    polygon_faces s;
    feature_slab out;
    auto at = [&](int i, int j, int z) { return z * (n + 1) * (n + 1) + j * (n + 1) + i; };
    for (int z = 0; z < 2; z++)
        for (int j = 0; j <= n; j++)
            for (int i = 0; i <= n; i++) s.add_point(i, j, z);
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) s.faces.push_back({at(i, j, 1), at(i + 1, j, 1), at(i + 1, j + 1, 1), at(i, j + 1, 1)});
    const int bottom_first = (int)s.faces.size();
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) s.faces.push_back({at(i, j, 0), at(i, j + 1, 0), at(i + 1, j + 1, 0), at(i + 1, j, 0)});
    std::vector<int> walls[4];   // y = 0, x = n, y = n, x = 0
    for (int k = 0; k < n; k++) {
        const std::vector<int> quads[4] = {{at(k, 0, 0), at(k + 1, 0, 0), at(k + 1, 0, 1), at(k, 0, 1)},
                                           {at(n, k, 0), at(n, k + 1, 0), at(n, k + 1, 1), at(n, k, 1)},
                                           {at(k + 1, n, 0), at(k, n, 0), at(k, n, 1), at(k + 1, n, 1)},
                                           {at(0, k + 1, 0), at(0, k, 0), at(0, k, 1), at(0, k + 1, 1)}};
        for (int side = 0; side < 4; side++) {
            walls[side].push_back((int)s.faces.size());
            s.faces.push_back(quads[side]);
        }
    }
    const double w = FEATURE;
    int count = 0;
    std::vector<bool> touched((size_t)(n * n), false);   // top cells with a feature
    for (int j = 2; j < n - 1; j++)
        for (int i = 1; i < n - 1; i++) {
            if (++count % 7 != 0) continue;
            touched[(size_t)((j - 1) * n + i)] = touched[(size_t)(j * n + i)] = true;
            split_polygon_edge(s, at(i, j, 1), at(i + 1, j, 1), {s.add_point(i + 1 - w, j, 1)});
            const int a = at(i + 1, j, 0), b = at(i, j, 0), tip = s.add_point(i + .5, j + w, 0);
            split_polygon_edge(s, a, b, {tip}, bottom_first + j * n + i);
            s.faces.push_back({a, b, tip});
            out.injected[SLAB_SHORT_EDGES]++;
            out.injected[SLAB_SLIVERS]++;
            out.allowed_change += w * w / 2;
        }
    // Inner spikes: from the middle Q of the top edge x = i, y = j .. j + 1 a spike runs half a
    // cell into cell (i, j) and back to W, w along the edge from Q: cell (i - 1, j) takes the
    // spike, cell (i, j) the slit around it. Coplanar: no volume.
    for (int j = 3; j < n - 2; j += 6)
        for (int i = 3; i < n - 2; i += 6) {
            if (touched[(size_t)(j * n + i - 1)] || touched[(size_t)(j * n + i)]) continue;
            split_polygon_edge(s, at(i, j, 1), at(i, j + 1, 1),
                               {s.add_point(i, j + .5, 1), s.add_point(i + .5, j + .5, 1), s.add_point(i, j + .5 + w, 1)});
            out.injected[SLAB_SPIKES]++;
            out.allowed_change += w / 2;   // the spike's own area
        }
    out.volume = (double)n * n;
    for (int side = 0; side < 4; side++)
        for (int k = 3; k < n; k += 7) {
            const std::vector<int>& quad = s.faces[(size_t)walls[side][(size_t)k]];
            const double* p0 = &s.p[3 * (size_t)quad[0]];
            const double* p1 = &s.p[3 * (size_t)quad[1]];
            const double d[2] = {p1[0] - p0[0], p1[1] - p0[1]}, outward[2] = {d[1], -d[0]};
            const double mx = p0[0] + .5 * d[0], my = p0[1] + .5 * d[1];
            if (side % 2 == 1) {
                fold_slab_wall(s, walls[side][(size_t)k],
                               {mx, my, mx + outward[0], my + outward[1], mx + w * d[0], my + w * d[1]});
                out.injected[SLAB_SPIKES]++;
                out.volume += w / 2;
            } else {
                fold_slab_wall(s, walls[side][(size_t)k], {mx - (1 - w) * outward[0], my - (1 - w) * outward[1]});
                out.injected[SLAB_PINCHES]++;
                out.volume -= (1 - w) / 2;
            }
            out.allowed_change += w;   // the width times a wall of area 1
        }
    out.solid = build_polyhedron(m, s.p, s.faces);
    return out;
}

// Per kind (short edges, slivers, spikes, crossings, pinches) what OpenCASCADE's checks find in
// the shape at tol: ShapeAnalysis_Wire::CheckSmall per edge (each edge seen from both faces),
// ShapeAnalysis_CheckSmallFace's CheckSpotFace or CheckStripFace per face, its CheckPinFace per
// face, and ShapeAnalysis_Wire::CheckSelfIntersection per wire; pinches have no check of theirs.
std::vector<long> occt_small_features(const TopoDS_Shape& shape, double tol)
{
    std::vector<long> counts(SMALL_FEATURE_KINDS, 0);
    long small_uses = 0;
    for (TopExp_Explorer fx(shape, TopAbs_FACE); fx.More(); fx.Next()) {
        const TopoDS_Face face = TopoDS::Face(fx.Current());
        ShapeAnalysis_CheckSmallFace faces;
        TopoDS_Edge e1, e2;
        if (faces.CheckSpotFace(face, tol) || faces.CheckStripFace(face, e1, e2, tol)) counts[SLIVER_FEATURE]++;
        TopTools_DataMapOfShapeShape pins;
        if (faces.CheckPinFace(face, pins, tol)) counts[EDGE_EDGE_WIDTH_FEATURE]++;
        for (TopExp_Explorer wx(face, TopAbs_WIRE); wx.More(); wx.Next()) {
            ShapeAnalysis_Wire wire(TopoDS::Wire(wx.Current()), face, tol);
            for (int i = 1; i <= wire.NbEdges(); ++i)
                if (wire.CheckSmall(i, tol)) ++small_uses;
            if (wire.CheckSelfIntersection()) counts[CROSSING_FEATURE]++;
        }
    }
    counts[SHORT_EDGE_FEATURE] = small_uses / 2;
    return counts;
}

// The number of distinct faces carrying features of each kind.
std::vector<long> faces_per_kind(const std::vector<small_feature>& found)
{
    std::set<std::pair<int, int>> marked;
    for (const small_feature& f : found) marked.insert({f.kind, f.face});
    std::vector<long> counts(SMALL_FEATURE_KINDS, 0);
    for (const std::pair<int, int>& k : marked) counts[(size_t)k.first]++;
    return counts;
}

void synthetic_row()
{
    UnitsScope mm(1.0);
    const int n = 70;
    RepairModel m;
    const feature_slab slab = build_feature_slab(m, n);
    const std::vector<std::vector<gp_Pnt>> polygons = face_polygons(m, slab.solid);
    const std::string name = "slab of " + std::to_string(polygons.size()) + " faces, " +
                             std::to_string(slab.injected[SLAB_SHORT_EDGES]) + " short edges, " +
                             std::to_string(slab.injected[SLAB_SLIVERS]) + " slivers, " +
                             std::to_string(slab.injected[SLAB_SPIKES]) + " spikes, " +
                             std::to_string(slab.injected[SLAB_PINCHES]) + " pinches";
    double volume = 0;
    const int checked = check_brep_topology(m.entries(), slab.solid);
    if (checked != 0 || measure_polyhedron_volume(m.entries(), slab.solid, &volume) != 0 ||
        std::fabs(volume - slab.volume) > 1e-6) {
        std::printf("| %s | not a valid solid (topology check %d, volume %.9g, closed form %.9g): row skipped |\n",
                    name.c_str(), checked, volume, slab.volume);
        return;
    }
    // The analyses alone, on the unfixed solid (ours replaces its own attributes each run).
    const TopoDS_Shape shape = occt_solid(polygons);
    std::vector<small_feature> found;
    int analysed = 0;
    std::vector<long> theirs_before;
    const cpu_row_times analysis = time_checked_row_alternating(
        [&] {
            analysed = find_small_features(m, slab.solid, BENCH_TOL, &found);
            return analysed == 0;
        },
        [&] {
            theirs_before = occt_small_features(shape, BENCH_TOL);
            return true;
        },
        options.rounds, options.seconds);
    const std::vector<long> ours_before = count_small_features(found), ours_faces = faces_per_kind(found);
    // The fixes, each on a fresh slab; the last run's results are checked.
    std::unique_ptr<RepairModel> fixed_model;
    feature_slab fixed_slab;
    std::vector<TopoDS_Shape> fixed;
    result a, b;
    const cpu_row_times fix = time_fixes(
        [&] {
            fixed_model.reset(new RepairModel);
            fixed_slab = build_feature_slab(*fixed_model, n);
            return fix_ours(*fixed_model, {fixed_slab.solid}, BENCH_TOL);
        },
        [&] { return fix_theirs({occt_solid(polygons)}, BENCH_TOL, &fixed); }, &a, &b);
    RepairModel& mf = *fixed_model;
    const bool ours_valid = check_brep_topology(mf.entries(), fixed_slab.solid) == 0;
    const int ours_euler = euler_characteristic(mf, body_faces(mf, fixed_slab.solid));
    const int reanalysed = find_small_features(mf, fixed_slab.solid, BENCH_TOL, &found);
    const std::vector<long> ours_after = count_small_features(found);
    const std::vector<long> theirs_after = occt_small_features(fixed[0], BENCH_TOL);
    const bool theirs_valid = BRepCheck_Analyzer(fixed[0]).IsValid() == Standard_True;
    long left = 0;
    for (long k : ours_after) left += k;
    const bool passed = fix.ours_passed && fix.theirs_passed && analysis.ours_passed && reanalysed == 0 &&
                        ours_valid && theirs_valid && left == 0 && a.worst_volume_change <= slab.allowed_change;
    print_row(name, fix, a, b, passed);
    std::printf("\n| %s (tol %g, size %g) | injected | found ours (faces) / theirs | left after the fix ours / theirs |\n"
                "|---|---|---|---|\n",
                name.c_str(), BENCH_TOL, FEATURE);
    const int injected[SMALL_FEATURE_KINDS] = {slab.injected[SLAB_SHORT_EDGES], slab.injected[SLAB_SLIVERS],
                                               slab.injected[SLAB_SPIKES], 0, slab.injected[SLAB_PINCHES]};
    const char* theirs_check[SMALL_FEATURE_KINDS] = {"CheckSmall", "CheckSpotFace / CheckStripFace", "CheckPinFace",
                                                     "CheckSelfIntersection", "none"};
    for (int k = 0; k < SMALL_FEATURE_KINDS; k++)
        std::printf("| %s (theirs: %s) | %d | %ld (%ld) / %ld | %ld / %ld |\n", small_feature_names[k], theirs_check[k],
                    injected[k], ours_before[(size_t)k], ours_faces[(size_t)k], theirs_before[(size_t)k], ours_after[(size_t)k],
                    theirs_after[(size_t)k]);
    std::printf("| analysis ms ours / theirs (ratio), min/med | %s / %s (%s) | fix ms ours / theirs (ratio), min/med | "
                "%s / %s (%s) |\n",
                bench_min_med(analysis.ours, 1e3, 1).c_str(), bench_min_med(analysis.theirs, 1e3, 1).c_str(),
                bench_min_med(analysis.ratio, 1, 2).c_str(), bench_min_med(fix.ours, 1e3, 1).c_str(),
                bench_min_med(fix.theirs, 1e3, 1).c_str(), bench_min_med(fix.ratio, 1, 2).c_str());
    std::printf("| volume closed form / allowed change | %.6f / %.4f | volume change ours / theirs | %.3g / %.3g |\n",
                slab.volume, slab.allowed_change, a.worst_volume_change, b.worst_volume_change);
    std::printf("| valid after: ours (topology checker, V - E + F) / theirs (BRepCheck_Analyzer) | %s (%d) / %s | analyses "
                "ran | %s |\n",
                ours_valid ? "yes" : "no", ours_euler, theirs_valid ? "yes" : "no",
                analysed == 0 && reanalysed == 0 ? "yes" : "no");
}

} // namespace

int main(int argc, char** argv)
{
    options = parse_cpu_round_options(argc, argv);
    std::printf("CPU time of the fixes (and of the slab's analyses), ours and OpenCASCADE alternated in %d rounds\n"
                "after one warm-up run of each, on solids built or read afresh for every run; least/median over the\n"
                "rounds of each side and of the round-by-round ratio. Check: the same edges and faces removed (the\n"
                "slab: ours within the allowed volume change, no feature left, both valid), else CHECK FAILED.\n\n",
                options.rounds);
    std::printf("| feature (%d solids, tol %g, size %g) | ours ms min/med | theirs ms min/med | ratio | edges removed "
                "ours/theirs | faces removed ours/theirs | largest volume change ours/theirs |\n|---|---|---|---|---|---|---|\n",
                BENCH_SOLIDS, BENCH_TOL, FEATURE);
    const char* names[2] = {"short edge", "chamfer strip"};
    for (int kind = 0; kind < 2; kind++) {
        if (!bench_row_selected(options, names[kind])) continue;
        result a, b;
        const cpu_row_times t = time_fixes([kind] { return ours(kind); }, [kind] { return theirs(kind); }, &a, &b);
        print_row(names[kind], t, a, b, same_removals(a, b));
    }
    step_rows(options.rest.size() > 1 ? options.rest[1] : "../shared/data/step");
    if (bench_row_selected(options, "slab")) synthetic_row();
    return 0;
}
