// The kernel preparation of a block of revolved solids (prepare_gco_block_ps, which splits every
// face of revolution whose arc generator sweeps more than a half turn) against OpenCASCADE's
// ShapeUpgrade_ShapeDivideAngle at pi followed by ShapeUpgrade_ShapeDivideClosed on the same
// solids, in one run: blocks of 10, 100 and 1,000 full tori (each one face over two seam
// edges, its generator a full circle). Each case is timed in CPU time (the preparation and the
// division only, the blocks and shapes built outside the timing), the two sides alternated
// round by round after the same warm-up; it prints per case the least and median time of each
// side and of the round-by-round ratio ours / theirs, both face counts and the relative
// difference of the total area. Check: every preparation succeeds, every division gives a
// shape, and the areas agree within 1e-9 (else CHECK FAILED). Options: --rounds N,
// --seconds S, --filter TEXT.
#include "brep/repair/parasolid_preparation.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "model/block_growth.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <GProp_GProps.hxx>
#include <ShapeUpgrade_ShapeDivideAngle.hxx>
#include <ShapeUpgrade_ShapeDivideClosed.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

#include "occt_bench_support.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const double MAJOR = 3.0, MINOR = 1.0;
const int AREA_GAUSS = 12;
const double SAME_AREA = 1e-9;   // relative: both sides split the same exact surfaces

int add_entry(gco_block* b, int type, void* data)
{
    if (b->count >= b->capacity) increase_gco_block_size(b, 64);
    const int id = b->count++;
    b->items[id].he_id = id;
    b->items[id].mark = -1;
    b->items[id].header = create_entity_header(600, type, 0, 'm', 'y', 'y', 'g');
    b->items[id].data = data;
    return id;
}

pcurve* uv_line(double u0, double v0, double u1, double v1)
{
    const double poles[2][4] = {{0, 0, 0, 1}, {u1 - u0, v1 - v0, 0, 1}};
    const double knots[2] = {0, 1}, origin[3] = {u0, v0, 0}, extents[2] = {0, 1};
    return create_pcurve(PCURVE_NURBS, 1, 2, &poles[0][0], knots, origin, 0, extents, 0, 0, 0, 0, 0);
}

conic* arc(const double* centre, double r, double a0, double a1, const double* x, const double* z)
{
    const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    double orient[9];
    for (int i = 0; i < 3; ++i) {
        orient[3 * i] = x[i];
        orient[3 * i + 1] = y[i];
        orient[3 * i + 2] = z[i];
    }
    // The vertex is the centre in the conic's own frame.
    double v[3];
    for (int k = 0; k < 3; ++k) v[k] = orient[k] * centre[0] + orient[3 + k] * centre[1] + orient[6 + k] * centre[2];
    return create_conic(CONIC_ARC, v, r, a0, a1, orient);
}

// One full torus as one face on a surface of revolution of a full circle (u, v 0..2 pi), over
// its two seam edges and their vertex, displaced by dx.
void add_torus(gco_block* b, double dx)
{
    const double centre[3] = {dx + MAJOR, 0, 0}, x[3] = {1, 0, 0}, n[3] = {0, -1, 0};
    conic* gen_curve = arc(centre, MINOR, 0, TWO_PI, x, n);
    generator* g = create_generator(GENERATOR_COPY, GCO_CONIC, &gen_curve);
    const double axis_pts[6] = {dx, 0, 0, dx, 0, 1};
    string* axis = create_string(301, 2, axis_pts, 304);
    const int s = add_entry(b, GCO_SREVOLUTION, create_srevolution(1300, 0.0, TWO_PI, &axis, &g));
    free_string(&axis);
    free_generator(&g);
    const double corner[3] = {dx + MAJOR + MINOR, 0, 0};
    const int v = add_entry(b, GCO_VERTEX, nullptr);
    const int mc = add_entry(b, GCO_CONIC, gen_curve);
    const double pc[3] = {dx, 0, 0}, z[3] = {0, 0, 1};
    const int pcv = add_entry(b, GCO_CONIC, arc(pc, MAJOR + MINOR, 0, TWO_PI, x, z));
    const int f_id = b->count + 2;
    const int32_t faces[2] = {f_id, f_id}, verts[2] = {v, v};
    const int meridian = add_entry(b, GCO_EDGE, create_edge(EDGE_IDS, mc, 2, faces, verts));
    const int parallel = add_entry(b, GCO_EDGE, create_edge(EDGE_IDS, pcv, 2, faces, verts));
    const int32_t edges[2] = {meridian, parallel};
    const int solid = f_id + 1;
    b->items[v].data = create_vertex(VERTEX_EDGES, corner, solid, 2, edges);
    face* f = create_face(FACE_ARRAYS, solid, s, 1, 4, 1);
    f->nedges[0] = 4;
    const int ids[4] = {meridian, parallel, meridian, parallel}, dirs[4] = {1, 1, -1, -1};
    const double uv[5][2] = {{0, 0}, {TWO_PI, 0}, {TWO_PI, TWO_PI}, {0, TWO_PI}, {0, 0}};
    for (int k = 0; k < 4; ++k) {
        f->edgeptr[k] = ids[k];
        f->direction[k] = dirs[k];
        f->curvelist[k] = uv_line(uv[k][0], uv[k][1], uv[k + 1][0], uv[k + 1][1]);
    }
    add_entry(b, GCO_FACE, f);
    const int32_t nf[1] = {1}, fl[1] = {f_id};
    b->items[add_entry(b, GCO_BREP_CLOSED, create_bsolid(BREP_SHELLS, 0, 1, nf, fl))].header->state = 'n';
}

gco_block make_our_block(int n)
{
    gco_block b{nullptr, 0, 0, 0};
    increase_gco_block_size(&b, 8 * n);
    for (int k = 0; k < n; ++k) add_torus(&b, 10.0 * k);
    return b;
}

TopoDS_Shape make_their_shape(int n)
{
    TopoDS_Compound c;
    BRep_Builder builder;
    builder.MakeCompound(c);
    for (int k = 0; k < n; ++k) {
        gp_Ax2 ax(gp_Pnt(10.0 * k, 0, 0), gp_Dir(0, 0, 1));
        builder.Add(c, BRepPrimAPI_MakeTorus(ax, MAJOR, MINOR).Shape());
    }
    return c;
}

// Area of our faces by Gauss quadrature of |S_u x S_v| over each face's uv box (the pieces of
// these solids are uv rectangles).
double our_area(gco_block* b, int* faces)
{
    static const double gx[12] = {-0.9815606342467192, -0.9041172563704749, -0.7699026741943047, -0.5873179542866175,
                                  -0.3678314989981802, -0.1252334085114689, 0.1252334085114689,  0.3678314989981802,
                                  0.5873179542866175,  0.7699026741943047,  0.9041172563704749,  0.9815606342467192};
    static const double gw[12] = {0.0471753363865118, 0.1069393259953184, 0.1600783285433462, 0.2031674267230659,
                                  0.2334925365383548, 0.2491470458134028, 0.2491470458134028, 0.2334925365383548,
                                  0.2031674267230659, 0.1600783285433462, 0.1069393259953184, 0.0471753363865118};
    double area = 0;
    *faces = 0;
    for (int id = 0; id < b->count; ++id) {
        if (b->items[id].he_id < 0 || !b->items[id].header || b->items[id].header->type != GCO_FACE) continue;
        ++*faces;
        const face* f = (const face*)b->items[id].data;
        double box[4];
        if (get_face_uv_extents(f, box) != 0) continue;
        const double hu = (box[2] - box[0]) / 2, hv = (box[3] - box[1]) / 2;
        for (int i = 0; i < AREA_GAUSS; ++i)
            for (int j = 0; j < AREA_GAUSS; ++j) {
                const double uv[2] = {box[0] + hu * (1 + gx[i]), box[1] + hv * (1 + gx[j])};
                double d[9];
                if (eval_surface_point_derivs(b->items, f->surfid, 1, uv, d) != 0) continue;
                const double* su = d + 3;
                const double* sv = d + 6;
                const double c[3] = {su[1] * sv[2] - su[2] * sv[1], su[2] * sv[0] - su[0] * sv[2], su[0] * sv[1] - su[1] * sv[0]};
                area += gw[i] * gw[j] * hu * hv * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
            }
    }
    return area;
}

TopoDS_Shape their_divide(const TopoDS_Shape& s)
{
    ShapeUpgrade_ShapeDivideAngle angle(M_PI, s);
    angle.Perform();
    ShapeUpgrade_ShapeDivideClosed closed(angle.Result());
    closed.Perform();
    return closed.Result();
}

// One preparation of a fresh block of n tori: its CPU seconds, -1 when it failed.
double time_ours(int n)
{
    gco_block b = make_our_block(n);
    const double start = bench_process_cpu_s();
    const int rc = prepare_gco_block_ps(&b);
    const double seconds = bench_process_cpu_s() - start;
    free_gco_block(&b);
    return rc == 0 ? seconds : -1.0;
}

// One division of a fresh shape of n tori: its CPU seconds, -1 when it gave no shape.
double time_theirs(int n)
{
    const TopoDS_Shape s = make_their_shape(n);
    const double start = bench_process_cpu_s();
    const TopoDS_Shape r = their_divide(s);
    const double seconds = bench_process_cpu_s() - start;
    return r.IsNull() ? -1.0 : seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    const cpu_round_options opt = parse_cpu_round_options(argc, argv);
    const int sizes[3] = {10, 100, 1000};
    std::printf("CPU time per block, ours and OpenCASCADE alternated in %d rounds after one warm-up run of each;\n"
                "least/median over the rounds of each side and of the round-by-round ratio. Check: every run\n"
                "succeeds and the areas agree within %g (else CHECK FAILED).\n",
                opt.rounds, SAME_AREA);
    std::printf("\n%-12s %19s %19s %13s %12s %12s %16s\n", "case", "ours ms min/med", "theirs ms min/med", "ratio",
                "our faces", "their faces", "area rel diff");
    for (int n : sizes) {
        const std::string name = "tori/" + std::to_string(n);
        if (!bench_row_selected(opt, name)) continue;
        const cpu_row_times t = time_self_timed_row_alternating([n] { return time_ours(n); },
                                                                [n] { return time_theirs(n); }, opt.rounds, opt.seconds);
        gco_block b = make_our_block(n);
        prepare_gco_block_ps(&b);
        int our_faces = 0;
        const double ours_area = our_area(&b, &our_faces);
        free_gco_block(&b);
        TopoDS_Shape r = their_divide(make_their_shape(n));
        int their_faces = 0;
        for (TopExp_Explorer e(r, TopAbs_FACE); e.More(); e.Next()) ++their_faces;
        GProp_GProps props;
        BRepGProp::SurfaceProperties(r, props);
        const double theirs_area = props.Mass();
        const double area_diff = std::fabs(ours_area - theirs_area) / theirs_area;
        const bool passed = t.ours_passed && t.theirs_passed && area_diff <= SAME_AREA;
        std::printf("%-12s %19s %19s %13s %12d %12d %16.3g%s\n", name.c_str(), bench_min_med(t.ours, 1e3, 3).c_str(),
                    bench_min_med(t.theirs, 1e3, 3).c_str(), bench_min_med(t.ratio, 1, 4).c_str(), our_faces,
                    their_faces, area_diff, passed ? "" : "  CHECK FAILED");
    }
    return 0;
}
