// Edge pass and psurface solver timing (Google Benchmark) over 1,000 perturbed fixtures, each
// a small group of faces whose surfaces were moved by a different small amount d (.001 to .01):
//  - a sharp (type-2) edge on a psurface side beside a plane moved by d;
//  - a partly smooth (type-3) edge on a psurface side lifted by d off a cylinder;
//  - a smooth (type-0) edge between two psurfaces whose boundaries differ by a bow of d / 2;
//  - a type-3 edge between a plane and a tilted plane moved by d (the intersection fit);
//  - a psurface face whose first boundary row is d off its psurface neighbour's row (solver).
// Reported: time per edge of the edge pass (the four dispatchers) and per psurface face of the
// solver (set-up excluded), and how many edges and faces came back fixed.
#include "brep/constraints/psurf_solver.h"
#include "brep/fitting/edge_type_fixes.h"
#include "brep/fitting/surface_fixtures.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

const int FIXTURES = 1000;

double perturbation(int i) { return 0.001 + 0.009 * (i % 97) / 96.0; }

// A 3 x 3 biquadratic net over [0, 2] x [0, 2]; z of the first row set by first_z(c).
template <class F> psurface* bench_net(double y0, double dy, F first_z)
{
    std::vector<double> poles;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) poles.insert(poles.end(), {1.0 * c, y0 + dy * r, r == 0 ? first_z(c) : 0.0, 1.0});
    return make_psurface('n', 2, 2, 3, 3, poles, {0, 0, 1, 1}, {0, 0, 1, 1}, 0);
}

struct EdgeCase {
    int edge_class = 0;
    edge_data ed{};
    std::vector<vertex_data> vertices;
    int32_t surfs[2][2] = {}, codes[2][2] = {};
    double gaps[2][2] = {};
};

// One perturbed fixture: its block, its four edges and its psurface set.
struct Fixture {
    TestBlock b;
    EdgeCase edges[4];
    // The psurface set of the solver.
    std::vector<vertex_data> set_vertices;
    std::vector<edge_data> set_edges;
    PsurfConstraintSet cs;

    void edge_on(EdgeCase& e, int cls, int s1, int s2, int f1, int f2, const double* a, const double* z,
                 std::vector<double> old_curve, double gap)
    {
        int curve = -1;
        const int eid = fixture_edge(b, GCO_STRING, make_string(old_curve), a, z, e.vertices, &curve);
        const int cc[2] = {1, 2};
        for (int k = 0; k < 2; k++) {
            e.surfs[k][0] = s1;
            e.surfs[k][1] = s2;
            e.codes[k][0] = cc[k];
            e.vertices[k].nsurf = 2;
            e.vertices[k].surf_ids = e.surfs[k];
            e.vertices[k].surf_codes = e.codes[k];
            e.vertices[k].surf_gaps = e.gaps[k];
        }
        e.edge_class = cls;
        e.ed = edge_data{eid, {0, 1}, {s1, s2}, cls, {f1, f2}, {0, 0}, {gap, 0}, gap};
    }

    explicit Fixture(double d)
    {
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));   // id 0 unused
        {
            const int ps = b.add(GCO_PSURFACE, bench_net(0, 1, [](int) { return 0.0; }));
            const double org[3] = {0, -d, 0};
            const int pl = b.add(GCO_PLANE, fixture_plane(org, X, Z));
            const double a[3] = {0, -d, 0}, z[3] = {2, -d, 0};
            edge_on(edges[0], 2, ps, pl, 3, 0, a, z, {0, 0, 0, 2, 0, 0}, d);
        }
        {
            const int cyl = b.add(GCO_CYLINDER, fixture_cylinder(O, X, 1.0));
            const int ps = b.add(GCO_PSURFACE, bench_net(0, 0.5, [&](int c) { return 1.0 + d + (c == 1 ? d : 0.0); }));
            const double a[3] = {0, 0, 1}, z[3] = {2, 0, 1};
            edge_on(edges[1], 3, ps, cyl, 3, 0, a, z, {0, 0, 1 + d, 2, 0, 1 + d}, d);
        }
        {
            const int sa = b.add(GCO_PSURFACE, bench_net(-2, 1, [](int) { return 0.0; }));
            const int sb = b.add(GCO_PSURFACE, bench_net(0, 1, [&](int c) { return c == 1 ? d / 2 : 0.0; }));
            // Edge along a's last row (form 4) and b's first row (form 3).
            const double a[3] = {0, 0, 0}, z[3] = {2, 0, 0};
            edge_on(edges[2], 0, sa, sb, 4, 3, a, z, {0, 0, d / 4, 2, 0, d / 4}, d);
        }
        {
            const double off[3] = {0, d, 0}, tilted[3] = {0, 0.1 / std::sqrt(1.01), 1 / std::sqrt(1.01)};
            const int p1 = b.add(GCO_PLANE, fixture_plane(O, X, Y));
            const int p2 = b.add(GCO_PLANE, fixture_plane(off, X, tilted));
            const double a[3] = {0, d, 0}, z[3] = {2, d, 0};
            edge_on(edges[3], 3, p1, p2, 0, 0, a, z, {0, 0, 0, 2, 0, 0}, d);
        }
        {
            const int s = b.add(GCO_PSURFACE, bench_net(0, 1, [](int) { return 0.0; }));
            const int nb = b.add(GCO_PSURFACE, bench_net(-2 - d, 1, [](int) { return 0.0; }));
            const double a[3] = {0, -d, 0}, z[3] = {2, -d, 0};
            int curve = -1;
            const int eid = fixture_edge(b, GCO_STRING, make_string({0, 0, 0, 2, 0, 0}), a, z, set_vertices, &curve);
            set_edges = {edge_data{eid, {0, 1}, {s, nb}, 2, {3, 4}, {0, 0}, {d, 0}, d}};
            cs.govern(s, nb, 1, 3, 1.0);
        }
    }
};

std::vector<std::unique_ptr<Fixture>> make_fixtures()
{
    std::vector<std::unique_ptr<Fixture>> f;
    f.reserve(FIXTURES);
    for (int i = 0; i < FIXTURES; i++) f.push_back(std::make_unique<Fixture>(perturbation(i)));
    return f;
}

int run_edge(Fixture& f, EdgeCase& e, double tol)
{
    gco_data* g = f.b.entries();
    switch (e.edge_class) {
    case 2: return fix_edge_type2(g, tol, e.ed, e.vertices.data());
    case 3: return fix_edge_type3(g, tol, e.ed, e.vertices.data());
    default: return fix_edge_type0(g, tol, e.ed, e.vertices.data());
    }
}

void BM_EdgePass(benchmark::State& state)
{
    const double tol = 0.95 * 1e-6;
    long fixed = 0, edges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto fixtures = make_fixtures();
        state.ResumeTiming();
        for (auto& f : fixtures)
            for (EdgeCase& e : f->edges) {
                fixed += run_edge(*f, e, tol) == 0;
                edges++;
            }
        state.PauseTiming();
        fixtures.clear();
        state.ResumeTiming();
    }
    state.counters["per_edge"] = benchmark::Counter((double)edges, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["fixed_share"] = edges ? (double)fixed / edges : 0.0;
}

void BM_PsurfSolver(benchmark::State& state)
{
    long solved = 0, faces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto fixtures = make_fixtures();
        state.ResumeTiming();
        for (auto& f : fixtures) {
            solved += solve_psurf_constraints(f->b.entries(), 0, f->cs.sets, f->cs.faces, f->set_edges.data(),
                                              f->set_vertices.data(), 1e-6) == 0;
            faces++;
        }
        state.PauseTiming();
        fixtures.clear();
        state.ResumeTiming();
    }
    state.counters["per_face"] = benchmark::Counter((double)faces, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["solved_share"] = faces ? (double)solved / faces : 0.0;
}

} // namespace

BENCHMARK(BM_EdgePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsurfSolver)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
