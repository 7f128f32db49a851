// Primitive solids: our builders (through the dispatcher, each followed by the topology check)
// against OpenCASCADE's primitive and sweep makers (each followed by BRepCheck_Analyzer) on the
// same shapes, in one run. Each kind is timed in CPU time, the two sides alternated round by
// round after the same warm-up. Prints per kind the least and median time per solid of each side
// and of the round-by-round ratio ours / theirs, and the relative difference of the volumes
// (ours by quadrature over the array's faces, theirs by BRepGProp). Check: every run of ours
// builds a solid that passes the topology check, every one of theirs passes BRepCheck_Analyzer,
// and the volumes agree within 1e-9 (else CHECK FAILED). Options: --rounds N, --seconds S,
// --filter TEXT.
#include "bench_cpu_rounds.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/feature_records.h"
#include "model/gco_entries.h"
#include "model/psol_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "brep/validate/topology_check.h"
#include "prim/prim_entity_array.h"
#include "prim/psol_dispatch.h"
#include "prim_bench_support.h"
#include "solid_checks.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_MakePipe.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

const double SAME_VOLUME = 1e-9;   // relative: both sides build the same exact solid

const double pi = 4.0 * std::atan(1.0);

// One row of the table. make fills a fresh block_model once per row, outside the timing; theirs is
// called again for each solid, so all of its OpenCASCADE construction is inside the measured time.
// Both must describe the same solid, since the row compares their volumes.
struct bench_case {
    const char* name;
    std::function<void(block_model&)> make;
    std::function<TopoDS_Shape()> theirs;
};

// Shared by the sphere, torus, cylinder and cone rows, which read v1 and v2 differently: the torus
// passes its two radii 3 and 1, the cone its end radii 2 and 0.5, the sphere and cylinder 0 and
// then their radius. The length of the axis vector carries the height, so {0, 0, 5} gives the
// cylinder of height 5; the sphere passes a zero vector.
prot* rot(const double* o, const double* a, double v1, double v2)
{
    prot* p = create_prot(0);
    for (int k = 0; k < 3; ++k) p->origin[k] = o[k], p->axis[k] = a[k];
    p->param1 = v1, p->param2 = v2, p->param3 = 1.0;
    return p;
}

// Unit square x 2 .. 3, y 0 .. 1 in the plane z = 0, the profile of OpenCASCADE's two prisms and
// its revolution. It stays clear of the y axis, so turning it about that axis gives a ring that
// does not touch itself.
TopoDS_Face rectangle_face()
{
    BRepBuilderAPI_MakePolygon poly(gp_Pnt(2, 0, 0), gp_Pnt(3, 0, 0), gp_Pnt(3, 1, 0), gp_Pnt(2, 1, 0), Standard_True);
    return BRepBuilderAPI_MakeFace(poly.Wire(), Standard_True).Face();
}

}  // namespace

// For each selected row the model is built and both volumes are measured once before the timed
// rounds, so the cost of integrating volumes never enters the times.
int main(int argc, char** argv)
{
    const cpu_round_options options = parse_cpu_round_options(argc, argv);
    const double o[3] = {0, 0, 0};
    // The make lambdas hold o by reference, so the table must not outlive this function's locals.
    const std::vector<bench_case> cases = {
        {"sphere", [&](block_model& m) { const double z[3] = {0, 0, 0}; m.primitive(PSOL_SPHERE, rot(o, z, 0, 2.5)); },
         [] { return BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), 2.5).Shape(); }},
        {"torus", [&](block_model& m) { const double z[3] = {0, 0, 1}; m.primitive(PSOL_TORUS, rot(o, z, 3.0, 1.0)); },
         [] { return BRepPrimAPI_MakeTorus(gp_Ax2(), 3.0, 1.0).Shape(); }},
        {"cylinder", [&](block_model& m) { const double z[3] = {0, 0, 5}; m.primitive(PSOL_CYLINDER, rot(o, z, 0.0, 1.5)); },
         [] { return BRepPrimAPI_MakeCylinder(gp_Ax2(), 1.5, 5.0).Shape(); }},
        {"cone frustum", [&](block_model& m) { const double z[3] = {0, 0, 4}; m.primitive(PSOL_CONE, rot(o, z, 2.0, 0.5)); },
         [] { return BRepPrimAPI_MakeCone(gp_Ax2(), 2.0, 0.5, 4.0).Shape(); }},
        {"box", [&](block_model& m) {
             ppipd* p = create_ppipd(0);
             const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1}, l[3] = {1, 2, 3};
             for (int k = 0; k < 3; ++k) p->axis1[k] = x[k], p->axis2[k] = y[k], p->axis3[k] = z[k], p->length[k] = l[k];
             m.primitive(PSOL_PPIPED, p);
         }, [] { return BRepPrimAPI_MakeBox(1.0, 2.0, 3.0).Shape(); }},
        {"linear sweep", [&](block_model& m) {
             // The direction is a unit vector and the range 0 .. 2 gives the length, which
             // together match the single vector (0, 0, 2) of their prism.
             plswp* p = create_plswp(0);
             p->contour = m.contour(m.rectangle());
             p->vector[2] = 1;
             p->option1 = 1;
             p->param1 = 0, p->param2 = 2;
             // Each set holds an origin followed by the x and y directions; the origins z = 0 and
             // z = 2 are the two ends of the range above.
             const double m1[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0}, m2[9] = {0, 0, 2, 1, 0, 0, 0, 1, 0};
             for (int k = 0; k < 9; ++k) p->matrix1[k] = m1[k], p->matrix2[k] = m2[k];
             m.primitive(PSOL_PRISM, p);
         }, [] { return BRepPrimAPI_MakePrism(rectangle_face(), gp_Vec(0, 0, 2)).Shape(); }},
        {"project", [&](block_model& m) {
             // Same corners in the same order as rectangle_face. The records are added bottom up,
             // vertices, edges, plane, then face, because each refers to earlier ones by the index
             // that add returned.
             const double c[4][3] = {{2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}};
             int v[4], e[4];
             const int32_t none = 0;
             for (int i = 0; i < 4; ++i) v[i] = m.add(GCO_VERTEX, create_vertex(VERTEX_EDGES, c[i], 0, 0, &none));
             for (int i = 0; i < 4; ++i) {
                 const double* a = c[i];
                 // The modulo closes the loop: edge 3 runs from corner 3 back to corner 0.
                 const double* b = c[(i + 1) % 4];
                 const int32_t f[2] = {0, 0}, vv[2] = {v[i], v[(i + 1) % 4]};
                 e[i] = m.add(GCO_EDGE, create_edge(EDGE_IDS, m.line(a[0], a[1], a[2], b[0], b[1], b[2]), 2, f, vv));
             }
             const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
             // The frame has its origin at o and the x and y axes as its directions, so a corner's
             // plane parameters equal its x and y. The boundary lines below rely on this and pass
             // c[i][0] and c[i][1] directly.
             const int pl = m.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, o, x, y));
             face* f = create_face(FACE_ARRAYS, 0, pl, 1, 4, 1);
             f->nedges[0] = 4;
             for (int i = 0; i < 4; ++i) {
                 // Edge and parameter curve share the index i and run between the same two
                 // corners.
                 f->edgeptr[i] = e[i];
                 f->curvelist[i] = create_uv_boundary_line(c[i][0], c[i][1], c[(i + 1) % 4][0], c[(i + 1) % 4][1], 1, 1);
             }
             pproj* p = create_pproj(0);
             p->option1 = m.add(GCO_FACE, f);
             // The direction is slanted and the target plane lies at z = 2: from z = 0, (0.2, 0,
             // 1) is followed twice its length, an offset of (0.4, 0, 2), which is their prism
             // vector. The slant leaves the volume at area 1 x height 2 = 2.
             p->vector[0] = 0.2, p->vector[2] = 1;
             const double mx[9] = {0, 0, 2, 1, 0, 0, 0, 1, 0};
             for (int k = 0; k < 9; ++k) p->matrix[k] = mx[k];
             m.primitive(PSOL_PROJECT, p);
         }, [] { return BRepPrimAPI_MakePrism(rectangle_face(), gp_Vec(0.4, 0, 2)).Shape(); }},
        {"rotational sweep 3/4 turn", [&](block_model& m) {
             prswp* p = create_prswp(0);
             p->contour = m.contour(m.rectangle());
             // The axis is the y axis, as in their gp_Ax1. The square's centre is 2.5 away from
             // it, so the volume is 2.5 x 1.5 pi, about 11.78.
             p->point2[1] = 1;
             p->param1 = 0, p->param2 = 1.5 * pi;
             m.primitive(PSOL_VASE, p);
         }, [] { return BRepPrimAPI_MakeRevol(rectangle_face(), gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0)), 1.5 * pi).Shape(); }},
        {"pipe along a quarter arc", [&](block_model& m) {
             // Here the nine numbers are a plain 3 x 3 identity, with the centre passed
             // separately, unlike the sweeps' sets that begin with an origin.
             const double mx[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, c[3] = {0, 0, 0};
             ppipe* p = create_ppipe(0);
             p->ncurves = 1;
             p->curves = static_cast<int32_t*>(malloc(sizeof(int32_t)));
             p->curves[0] = m.add(GCO_CONIC, create_conic(CONIC_ARC, c, 4.0, 0.0, pi / 2, mx));
             p->param1 = 0.5, p->param2 = 0.0, p->param3 = 0.01;
             m.primitive(PSOL_PIPE, p);
         }, [] {
             Handle(Geom_TrimmedCurve) arc = GC_MakeArcOfCircle(gp_Circ(gp_Ax2(), 4.0), 0.0, pi / 2, Standard_True).Value();
             TopoDS_Wire spine = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(arc).Edge()).Wire();
             // The arc starts at (4, 0, 0) heading along y, so the section circle is centred there
             // with y as its normal, square to the spine.
             gp_Circ section(gp_Ax2(gp_Pnt(4, 0, 0), gp_Dir(0, 1, 0)), 0.5);
             TopoDS_Wire w = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(section).Edge()).Wire();
             return BRepOffsetAPI_MakePipe(spine, BRepBuilderAPI_MakeFace(w).Face()).Shape();
         }},
    };
    std::printf("CPU time per solid, ours and OpenCASCADE alternated in %d rounds after one warm-up run of each;\n"
                "least/median over the rounds of each side and of the round-by-round ratio. Check: every solid\n"
                "passes its side's check, the volumes agree within %g (else CHECK FAILED).\n\n",
                options.rounds, SAME_VOLUME);
    std::printf("%-28s %17s %17s %13s %12s\n", "kind", "ours us min/med", "theirs us min/med", "ratio", "rel dvol");
    for (const bench_case& c : cases) {
        if (!bench_row_selected(options, c.name)) continue;
        block_model m;
        c.make(m);
        int failures = 0;
        double vol = 0.0, area = 0.0;
        {
            gco_data* items = nullptr;
            int count = 0;
            // If the build fails, vol stays 0, the relative difference becomes 1 and the row
            // fails.
            if (create_psol_brep(m.items.data(), m.psol, &items, &count) == 0 && items)
                solid_volume_area(items, count, &vol, &area);
            release_prim_entity_array(items, count);
        }
        double their_vol = 0.0;
        {
            GProp_GProps props;
            BRepGProp::VolumeProperties(c.theirs(), props);
            // The integral is signed by the orientation of the faces; only its size is compared.
            their_vol = std::fabs(props.Mass());
        }
        int their_invalid = 0;
        const cpu_row_times t = time_checked_row_alternating(
            [&] {
                gco_data* items = nullptr;
                int count = 0;
                // The topology check runs only after a successful build, and both are part of the
                // measured time.
                const bool made =
                    create_psol_brep(m.items.data(), m.psol, &items, &count) == 0 && check_brep_topology(items, 0) == 0;
                if (!made) ++failures;
                release_prim_entity_array(items, count);
                return made;
            },
            [&] {
                const bool valid = BRepCheck_Analyzer(c.theirs()).IsValid();
                if (!valid) ++their_invalid;
                return valid;
            },
            options.rounds, options.seconds);
        const double dvol = std::fabs(vol - their_vol) / their_vol;
        std::printf("%-28s %17s %17s %13s %12.3g", c.name, bench_min_med(t.ours, 1e6, 2).c_str(),
                    bench_min_med(t.theirs, 1e6, 2).c_str(), bench_min_med(t.ratio, 1, 3).c_str(), dvol);
        if (failures || their_invalid) std::printf("  (ours failed %d, theirs invalid %d)", failures, their_invalid);
        // If their volume is 0 the quotient is infinite or not a number; neither satisfies <=, so
        // the row still reports a failure.
        std::printf("%s\n", t.ours_passed && t.theirs_passed && dvol <= SAME_VOLUME ? "" : "  CHECK FAILED");
    }
    // The exit code is 0 even when a row failed its check; the result is only in the printed
    // table.
    return 0;
}
