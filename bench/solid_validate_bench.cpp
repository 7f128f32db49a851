// Whole-solid validation: our validate_solid_faces_block (seam edges out, faces on closed
// surfaces split into pieces, poles closed) on synthetic solids of each surface type, against
// OpenCASCADE's BRepCheck_Analyzer on the same solids built by its primitives, in one run.
// Each kind is timed in CPU time (the validation and the analysis only; our solid's copy, which
// the validation changes, made outside the timing), the two sides alternated round by round
// after the same warm-up; it prints per kind the least and median time per solid of each side
// and of the round-by-round ratio ours / theirs. Check: our validation succeeds and theirs finds
// the solid valid, every run (else CHECK FAILED). Options: --rounds N, --seconds S,
// --filter TEXT. The STEP models of the shared data are not read: this system has no STEP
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

// One validation of a fresh copy of our solid: its CPU seconds, -1 when it failed.
double time_ours(SolidBlock& model, int solid)
{
    gco_block copy{};
    copy_brep_block(model.entries(), solid, &copy);
    const double start = bench_process_cpu_s();
    const int result = validate_solid_faces_block(&copy, 0);
    const double seconds = bench_process_cpu_s() - start;
    free_gco_block(&copy);
    return result == 0 ? seconds : -1.0;
}

// One analysis of their solid: whether it found the solid valid.
bool run_theirs(const TopoDS_Shape& shape)
{
    BRepCheck_Analyzer analyzer(shape);
    const bool valid = analyzer.IsValid();
    benchmark::DoNotOptimize(valid);
    return valid;
}

}  // namespace

int main(int argc, char** argv)
{
    const cpu_round_options opt = parse_cpu_round_options(argc, argv);
    std::printf("CPU time per solid, ours and OpenCASCADE alternated in %d rounds after one warm-up run of each;\n"
                "least/median over the rounds of each side and of the round-by-round ratio. Check: our validation\n"
                "succeeds and theirs finds the solid valid (else CHECK FAILED).\n",
                opt.rounds);
    std::printf("\n%-16s %19s %19s %11s\n", "kind", "ours us min/med", "theirs us min/med", "ratio");
    for (const solid_kind& kind : kinds()) {
        if (!bench_row_selected(opt, kind.name)) continue;
        SolidBlock model;
        const int solid = kind.build(model);
        const TopoDS_Shape shape = kind.theirs();
        const cpu_row_times t = time_self_timed_row_alternating(
            [&] { return time_ours(model, solid); },
            [&] { return bench_checked_cpu_s([&] { return run_theirs(shape); }); }, opt.rounds, opt.seconds);
        std::printf("%-16s %19s %19s %11s%s\n", kind.name.c_str(), bench_min_med(t.ours, 1e6, 2).c_str(),
                    bench_min_med(t.theirs, 1e6, 2).c_str(), bench_min_med(t.ratio, 1, 2).c_str(),
                    t.ours_passed && t.theirs_passed ? "" : "  CHECK FAILED");
    }
    return 0;
}
