// Whole-solid validation: our validate_solid_faces_block (seam edges out, faces on closed
// surfaces split into pieces, poles closed) on synthetic solids of each surface type, against
// OpenCASCADE's BRepCheck_Analyzer on the same solids built by its primitives, in one run.
// After the Google Benchmark output it prints per kind the time per solid of each and the ratio
// ours / theirs. The STEP models of the shared data are not read: this system has no STEP
// reader, so only the synthetic solids take part.
#include "blockops/block_copy.h"
#include "brep/validate/fsol_to_brep.h"
#include "brep/validate/solid_block_fixture.h"
#include "brep/validate/solid_face_validation.h"
#include "geom/eval/geom_test_support.h"
#include "model/entity_header.h"
#include "model/fsol_records.h"
#include "model/gco_alloc.h"
#include "model/gco_entries.h"
#include "model/surface_records.h"

#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <TopoDS_Shape.hxx>

#include "occt_bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const double TURN = 6.283185307179586;

plane* plane_at(double z)
{
    const double org[3] = {0, 0, z}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    return create_plane(2500, 0.0, 0.0, 1.0, -z, org, u, v);
}

// A unit cube through the facetted-solid conversion.
int build_cube(SolidBlock& m)
{
    fsol* s = create_fsol(FSOL_ARRAYS, 8, 6);
    const double c[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int loops[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    const double normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 3; k++) s->verts[i][k] = c[i][k];
    for (int j = 0; j < 6; j++) {
        fsol_facet& f = s->facets[j];
        f.nloops = 1;
        f.loops = (int32_t*)gco_malloc(5 * sizeof(int32_t));
        f.loops[0] = 4;
        for (int i = 0; i < 4; i++) f.loops[1 + i] = loops[j][i];
        for (int k = 0; k < 3; k++) f.normal[k] = normals[j][k];
        f.colour = FACET_NO_COLOUR;
    }
    gco_data entry{};
    entry.header = create_entity_header(HEADER_CREATE_FIELDS, GCO_FSOL, 0, 'm', 'y', 'y', 'n');
    entry.data = s;
    gco_data* made = nullptr;
    int count = 0;
    convert_fsol_to_brep(&entry, &made, &count);
    release_entry_contents(&entry, 0);
    gco_block result{made, count, count, -1};
    copy_gco_block(&result, &m.block);
    free_gco_block(&result);
    return 0;
}

int build_cylinder(SolidBlock& m)
{
    m.add(GCO_POINT, nullptr);
    const double o[3] = {0, 0, 0}, c1[3] = {0, 0, 1};
    const int surface = m.add(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
    const int pb = m.add(GCO_PLANE, plane_at(0));
    const int pt = m.add(GCO_PLANE, plane_at(1));
    const int bottom = m.add_edge(GCO_CONIC, make_arc(o, 1, 0, TURN));
    const int top = m.add_edge(GCO_CONIC, make_arc(c1, 1, 0, TURN));
    const int vb = m.edge_of(bottom)->vertid[0], vt = m.edge_of(top)->vertid[0];
    const int seam = m.add_edge(GCO_STRING, make_string({1, 0, 0, 1, 0, 1}), vb, vt);
    const int bf = m.add_face(pb, {{{bottom, -1}}});
    const int tf = m.add_face(pt, {{{top, 1}}});
    const int lf = m.add_face(surface, {{{bottom, 1}, {seam, 1}, {top, -1}, {seam, -1}}});
    return m.add_solid({bf, tf, lf});
}

// The upper half of the unit sphere on the disk z = 0.
int build_hemisphere(SolidBlock& m)
{
    m.add(GCO_POINT, nullptr);
    const double o[3] = {0, 0, 0};
    const int surface = m.add(GCO_SPHERE, create_sphere(3202, 1.0, o));
    const int base = m.add(GCO_PLANE, plane_at(0));
    const int equator = m.add_edge(GCO_CONIC, make_arc(o, 1, 0, TURN));
    const int disk = m.add_face(base, {{{equator, -1}}});
    const int cap = m.add_face(surface, {{{equator, 1}}});
    return m.add_solid({disk, cap});
}

// The torus of radii 3 and 1 about z: one face bounded by its two seam circles used twice.
int build_torus(SolidBlock& m)
{
    m.add(GCO_POINT, nullptr);
    const double o[3] = {0, 0, 0}, tube_centre[3] = {3, 0, 0}, x[3] = {1, 0, 0}, z[3] = {0, 0, 1}, y[3] = {0, -1, 0};
    const int surface = m.add(GCO_TORUS, create_torus(3302, 3.0, 1.0, o));
    const int tube = m.add_edge(GCO_CONIC, make_arc(tube_centre, 1, 0, TURN, x, y));
    const int v = m.edge_of(tube)->vertid[0];
    const int ring = m.add_edge(GCO_CONIC, make_arc(o, 4, 0, TURN, x, z), v, v);
    const int f = m.add_face(surface, {{{tube, 1}, {ring, 1}, {tube, -1}, {ring, -1}}});
    return m.add_solid({f});
}

struct solid_kind {
    std::string name;
    std::function<int(SolidBlock&)> build;
    std::function<TopoDS_Shape()> theirs;
};

std::vector<solid_kind>& kinds()
{
    static std::vector<solid_kind> all = {
        {"box of planes", [](SolidBlock& m) { build_cube(m); return 0; },
         [] { return BRepPrimAPI_MakeBox(1, 1, 1).Shape(); }},
        {"cylinder", build_cylinder, [] { return BRepPrimAPI_MakeCylinder(1, 1).Shape(); }},
        {"hemisphere", build_hemisphere, [] { return BRepPrimAPI_MakeSphere(1, 0, TURN / 4).Shape(); }},
        {"torus", build_torus, [] { return BRepPrimAPI_MakeTorus(3, 1).Shape(); }},
    };
    return all;
}

void bm_ours(benchmark::State& state, int k)
{
    SolidBlock model;
    const int solid = kinds()[k].build(model);
    int result = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gco_block copy{};
        copy_brep_block(model.entries(), solid, &copy);
        state.ResumeTiming();
        result = validate_solid_faces_block(&copy, 0);
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        free_gco_block(&copy);
        state.ResumeTiming();
    }
    state.counters["result"] = result;
}

void bm_theirs(benchmark::State& state, int k)
{
    const TopoDS_Shape shape = kinds()[k].theirs();
    bool valid = false;
    for (auto _ : state) {
        BRepCheck_Analyzer analyzer(shape);
        valid = analyzer.IsValid();
        benchmark::DoNotOptimize(valid);
    }
    state.counters["valid"] = valid ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (size_t k = 0; k < kinds().size(); k++) {
        benchmark::RegisterBenchmark(("ours/" + kinds()[k].name).c_str(), bm_ours, (int)k);
        benchmark::RegisterBenchmark(("theirs/" + kinds()[k].name).c_str(), bm_theirs, (int)k);
    }
    collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-16s %14s %14s %12s\n", "kind", "ours us/solid", "theirs us/solid", "ours/theirs");
    for (const solid_kind& s : kinds()) {
        const double ours = reporter.seconds_per_iteration["ours/" + s.name];
        const double theirs = reporter.seconds_per_iteration["theirs/" + s.name];
        std::printf("%-16s %14.2f %14.2f %12.2f\n", s.name.c_str(), ours * 1e6, theirs * 1e6,
                    theirs > 0 ? ours / theirs : 0.0);
    }
    return 0;
}
