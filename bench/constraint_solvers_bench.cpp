// Surface solver timing: 1,000 groups per solver, each a face whose surface is off its
// governing neighbour by a different small amount (moved, tilted, radius off) and one shared
// edge, solved once. Printed per solver: time per group (the solve only, not the set-up) and
// how many groups solved.
//  - surface of revolution: a cylinder of revolution onto a neighbour's axis line (common
//    axis), its shared arc rebuilt as the parallel circle;
//  - plane: a tilted plane made coplanar with its neighbour, its straight edge laid into it;
//  - tabulated cylinder: an arc cylinder given its neighbour's direction and generator, its
//    ruling edge brought onto the moved surface.
#include "brep/constraints/plane_solver.h"
#include "brep/constraints/srev_solver.h"
#include "brep/constraints/tcyl_solver.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/gco_entries.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const int GROUPS = 1000;

// The entries own the records handed to add, and the destructor frees them. Each entry also points
// at its header inside this object, so a block must stay where it was built: a copy's entries
// would still point into the first block's headers.
struct bench_block {
    std::vector<entity_header> headers;
    std::vector<gco_data> entries;
    bench_block()
    {
        // add stores the address of headers.back(), and growth past the reserved size would move
        // the headers and leave those pointers dangling. A group needs 7 entries: the filler, two
        // surfaces, a curve, two vertices and an edge.
        headers.reserve(64);
        entries.reserve(64);
        add(3, make_line(0, 0, 0, 1, 0, 0));   // id 0 unused
    }
    ~bench_block()
    {
        for (int i = 0; i < (int)entries.size(); i++) free_entity_data(entries.data(), i);
    }
    // Takes over data and returns its zero-based index, while he_id counts from one: the first
    // surface added after the filler gets index 1 and he_id 2.
    int add(int type, void* data)
    {
        headers.push_back(entity_header{(int8_t)type, 0, 'm', 0, 'y', 'y', 'n'});
        gco_data e{};
        e.he_id = (int)entries.size() + 1;
        e.header = &headers.back();
        e.data = data;
        entries.push_back(e);
        return (int)entries.size() - 1;
    }
    static string* make_line(double a, double b, double c, double d, double e, double f)
    {
        const double p[6] = {a, b, c, d, e, f};
        return create_string(STRING_OP_ARRAY, 2, p, STRING_OP_END);
    }
};

// The orientation is the identity, so the arc lies in the plane z = centre[2] and its angles, in
// radians, run from the x axis towards y.
conic* make_circle(const double* centre, double r, double start, double end)
{
    const double orient[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return create_conic(CONIC_ARC, centre, r, start, end, orient);
}

// Consumes generator_line: it is freed here along with the temporary axis and generator, once the
// surface has been created from them, so the caller must not use it afterwards. The 3 is the type
// number under which add stores lines.
srevolution* make_srev(const double* a0, const double* a1, string* generator_line)
{
    string* axis = bench_block::make_line(a0[0], a0[1], a0[2], a1[0], a1[1], a1[2]);
    void* curve = generator_line;
    generator* g = create_generator(GENERATOR_COPY, 3, &curve);
    srevolution* s = create_srevolution(SREVOLUTION_CURVES, 0.0, 6.283185307179586, &axis, &g);
    free_string(&axis);
    free_generator(&g);
    free_string(&generator_line);
    return s;
}

// Consumes c as make_srev does its line. The direction is passed as a line from the origin to dir,
// so the length of dir goes in as well as its heading.
tcylinder* make_tcyl(conic* c, const double* dir)
{
    string* d = bench_block::make_line(0, 0, 0, dir[0], dir[1], dir[2]);
    void* dv = d;
    void* cv = c;
    tcylinder* t = create_tcylinder(TCYLINDER_CURVES, 0.0, 1.0, 3, &dv, 2, &cv);
    free_string(&d);
    free_conic(&c);
    return t;
}

plane* make_plane(const double* org, const double* u, const double* v)
{
    double n[3];
    unit_cross_product(u, v, n, 1e-12);
    // The fourth coefficient makes n . p + d vanish at org: for org (0, 0, h) with u and v along x
    // and y, n is (0, 0, 1) and d is -h.
    return create_plane(PLANE_FRAME, n[0], n[1], n[2], -(n[0] * org[0] + n[1] * org[1] + n[2] * org[2]), org, u, v);
}

// One group: face 0 on surface `own` sharing an edge over `curve` from p0 to p1 with `other`.
struct group {
    bench_block b;
    std::vector<edge_data> edges;
    std::vector<vertex_data> vertices;
    surface_constraint c{};
    int32_t edge_index[1] = {0};
    int32_t before[1] = {1};
    face_data faces[2] = {};
    face_constraint_set sets[2] = {};
    // Call once, after both surfaces and the curve are in the block. The face and constraint
    // records then point at members of this same group, so it must not be copied or moved
    // afterwards.
    void link(int own, int other, int curve, const double* p0, const double* p1, int type)
    {
        const int32_t none[1] = {0};
        // The vertices go in before the edge because the edge record is created from their
        // indices.
        const int v0 = b.add(23, create_vertex(VERTEX_EDGES, p0, 0, 0, none));
        const int v1 = b.add(23, create_vertex(VERTEX_EDGES, p1, 0, 0, none));
        const int32_t fids[2] = {-1, -1}, vids[2] = {v0, v1};
        const int e = b.add(24, create_edge(EDGE_IDS, curve, 0, fids, vids));
        edges.push_back(edge_data{e, {0, 1}, {own, other}, 0, {1, 2}, {0, 1}, {0, 0}, 0});
        vertex_data d0{}, d1{};
        d0.vertex_id = v0;
        d1.vertex_id = v1;
        vertices = {d0, d1};
        c.type = (uint32_t)type;
        c.surf_gco_id = other;
        c.face_id = 1;
        faces[0].nedges = 1;
        faces[0].edge_index = edge_index;
        sets[0].surf_gco_id = own;
        sets[0].nconstraint = 1;
        sets[0].constraints = &c;
        sets[0].nbefore = 1;
        sets[0].beforelist = before;
    }
};

// A small perturbation that differs per group: from -1e-3 to 1e-3.
double perturb(int i, int k) { return 1e-3 * std::sin(1.7 * i + 2.3 * k); }

// Each pass builds a new group, so no solve sees geometry changed by an earlier one. A failed
// solve still adds its time, and the average divides by GROUPS, not by the solved count: 0.02 s in
// total prints as 20 us.
void run(const char* name, const std::function<int(group&, int)>& setup, const std::function<int(group&)>& solve)
{
    double seconds = 0;
    int solved = 0;
    for (int i = 0; i < GROUPS; i++) {
        group g;
        setup(g, i);
        const auto t0 = std::chrono::steady_clock::now();
        if (solve(g) == 0) solved++;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    std::printf("%-22s %8.2f us per group  (%d of %d solved)\n", name, 1e6 * seconds / GROUPS, solved, GROUPS);
}

} // namespace

int main()
{
    run("surface of revolution",
        [](group& g, int i) {
            // In group 0 the offset is sin(0) = 0 and r is about 1.000746, so there only the
            // radius and the axis tilt are off.
            const double off = perturb(i, 0), r = 1 + perturb(i, 1);
            const double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 1};
            const int n = g.b.add(9, make_srev(a0, a1, bench_block::make_line(1, 0, 0, 1, 0, 1)));
            const double s0[3] = {off, 0, 1}, s1[3] = {off, perturb(i, 2), 2};
            const int s = g.b.add(9, make_srev(s0, s1, bench_block::make_line(r + off, 0, 1, r + off, 0, 2)));
            const double centre[3] = {off, 0, 1};
            const int curve = g.b.add(2, make_circle(centre, r, 0, 1.5));
            // The end points are computed on the arc itself, at angles 0 and 1.5 about the shifted
            // centre, so edge and vertices agree before the solve.
            const double p0[3] = {off + r, 0, 1}, p1[3] = {off + r * std::cos(1.5), r * std::sin(1.5), 1};
            g.link(s, n, curve, p0, p1, CONSTRAINT_COMMON_AXIS);
            return 0;
        },
        [](group& g) {
            return solve_srev_constraints(g.b.entries.data(), 0, g.sets, g.faces, g.edges.data(), g.vertices.data(),
                                          1e-10, 1e-3);
        });
    run("plane",
        [](group& g, int i) {
            const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
            const int q = g.b.add(22, make_plane(o, x, y));
            // With slopes a and b as the z parts of pu and pv, and h as that of po, this plane is
            // z = h + a x + b y, while the neighbour is z = 0.
            const double po[3] = {0, 0, perturb(i, 0)}, pu[3] = {1, 0, perturb(i, 1)}, pv[3] = {0, 1, perturb(i, 2)};
            const int p = g.b.add(22, make_plane(po, pu, pv));
            // The end heights have perturbations of their own, so the edge generally starts on
            // neither plane.
            const double p0[3] = {0, 0, perturb(i, 3)}, p1[3] = {1, 0.5, perturb(i, 4)};
            const int curve = g.b.add(3, bench_block::make_line(p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]));
            g.link(p, q, curve, p0, p1, CONSTRAINT_SAME_AXIS);
            return 0;
        },
        [](group& g) { return solve_plane_constraints(g.b.entries.data(), 0, g.sets, g.faces, g.edges.data(), g.vertices.data()); });
    run("tabulated cylinder",
        [](group& g, int i) {
            const double c0[3] = {0, 0, 0}, up[3] = {0, 0, 2};
            const int n = g.b.add(8, make_tcyl(make_circle(c0, 1.0, -1, 1), up));
            const double off = perturb(i, 0);
            const double ct[3] = {off, 0, 0}, tilt[3] = {perturb(i, 1), 0, 2};
            const int t = g.b.add(8, make_tcyl(make_circle(ct, 1.0 + perturb(i, 2), -1, 1), tilt));
            // The edge leaves out the radius error and the tilt, so it starts off the moved
            // surface: in group 0 it stands at x = 1, while the surface at angle 0 runs from about
            // 0.999006 at the base to 0.999752 at the top.
            const double p0[3] = {1 + off, 0, 0}, p1[3] = {1 + off, 0, 2};
            const int curve = g.b.add(3, bench_block::make_line(p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]));
            g.link(t, n, curve, p0, p1, CONSTRAINT_SAME_SURFACE);
            return 0;
        },
        [](group& g) {
            return solve_tcyl_constraints(g.b.entries.data(), 0, g.sets, g.faces, g.edges.data(), g.vertices.data(), 1e-10,
                                          1e-3);
        });
    return 0;
}
