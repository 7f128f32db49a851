// The solid fix end to end on solids of known shape, clean and perturbed by a known amount:
// afterwards every edge and vertex lies within the fit tolerance, the topology checks pass and
// the volume stays within what the perturbation allows. Also the result codes, the pass
// traces under the environment variables and allocation failures.
#include "brep/repair/solid_fix.h"

#include "brep/fitting/fix_tables.h"
#include "brep/fitting/repair_trace.h"
#include "brep/repair/fix_tables_fixture.h"
#include "brep/repair/repair_solid_fixture.h"
#include "brep/repair/solid_measure.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/topology_check.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/model_test_support.h"
#include "model/surface_records.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const double FIT_TOL = 2.5e-7;
const double HEAL_TOL = 1e-3;

// Sets or clears one environment variable for a scope.
class EnvScope {
public:
    EnvScope(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) saved_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvScope()
    {
        if (had_) setenv(name_.c_str(), saved_.c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_, saved_;
    bool had_ = false;
};

// Volume of a solid whose faces are planar polygons, from the vertex positions around each
// face's outer loop (divergence theorem over a fan of triangles).
double polyhedron_volume(RepairModel& m, int solid)
{
    const brep* b = m.solid_of(solid);
    double volume = 0;
    int total = 0;
    for (int s = 0; s < b->nshells; s++) total += b->nfaces[s];
    for (int k = 0; k < total; k++) {
        const face* f = m.face_of(b->faceid[k]);
        std::vector<const double*> ring;
        for (int u = 0; u < f->nedges[0]; u++) {
            const edge* e = m.edge_of(f->edgeptr[u]);
            const int v = f->direction[u] > 0 ? e->vertid[0] : e->vertid[1];
            ring.push_back(m.vertex_of(v)->org);
        }
        for (size_t i = 1; i + 1 < ring.size(); i++) {
            const double *a = ring[0], *p = ring[i], *q = ring[i + 1];
            volume += (a[0] * (p[1] * q[2] - p[2] * q[1]) - a[1] * (p[0] * q[2] - p[2] * q[0]) +
                       a[2] * (p[0] * q[1] - p[1] * q[0])) / 6.0;
        }
    }
    return volume;
}

// The largest edge or vertex tolerance the attribute pass finds (its result must be 0).
double largest_gap(RepairModel& m, int solid)
{
    double largest = -1;
    EXPECT_EQ(check_vertex_edge_extents(&m.block, solid, &largest), 0);
    return largest;
}

// Number of "Vertex and edge check - pass" lines.
int pass_lines(const std::string& text)
{
    int n = 0;
    for (size_t at = text.find("Vertex and edge check - pass "); at != std::string::npos;
         at = text.find("Vertex and edge check - pass ", at + 1))
        n++;
    return n;
}

std::vector<int> cube_faces(const cube_ids& ids, bool open = false)
{
    std::vector<int> out;
    for (int f = 0; f < (open ? 5 : 6); f++) out.push_back(ids.faces[f]);
    return out;
}

TEST(FixSolid, CleanSolidsEndAfterOnePassWithNothingMoved)
{
    struct Case {
        const char* name;
        bool open;
        bool bilinear;
    };
    for (const Case& c : {Case{"cube", false, false}, Case{"open cube", true, false}, Case{"bilinear cube", false, true}}) {
        RepairModel m;
        const cube_ids ids = build_cube(m, 2.0, c.bilinear ? CUBE_BILINEAR : CUBE_PLANES, c.open);
        std::vector<double> before;
        for (int k = 0; k < 8; k++)
            for (int a = 0; a < 3; a++) before.push_back(m.vertex_of(ids.vertices[k])->org[a]);
        const double volume = polyhedron_volume(m, ids.solid);
        ProgressCapture capture;
        FixTraceScope debug(0);
        EnvScope env("QN_DEBUG_FIX_SOLID", "1");
        EXPECT_EQ(fix_solid(&m.block, ids.solid, HEAL_TOL, FIT_TOL), 0) << c.name;
        EXPECT_EQ(fix_solid_trace, 1);
        const std::string text = capture.text();
        EXPECT_EQ(pass_lines(text), 1) << c.name << text;
        EXPECT_NE(text.find("Vertex and edge check - pass 1\n"), std::string::npos);
        for (int k = 0; k < 8; k++)
            for (int a = 0; a < 3; a++) EXPECT_EQ(m.vertex_of(ids.vertices[k])->org[a], before[3 * k + a]) << c.name;
        EXPECT_EQ(polyhedron_volume(m, ids.solid), volume);
        EXPECT_EQ(check_brep_topology(m.entries(), ids.solid), 0) << c.name;
        EXPECT_TRUE(faces_form_closed_shell(m, cube_faces(ids, c.open), 1e-9) || c.open) << c.name;
        EXPECT_LE(largest_gap(m, ids.solid), FIT_TOL) << c.name;
    }
}

// A cube of side 2 perturbed by kind: 0 one plane tilted about its centre line (face 5 for
// the smaller sizes, else face 1), 1 one corner moved, 2 the rim of the open cube moved.
// The area the perturbation moves.
double perturbed_cube(RepairModel& m, int kind, double amount, cube_ids* ids)
{
    const double size = 2.0;
    *ids = build_cube(m, size, CUBE_PLANES, kind == 2);
    if (kind == 0) {
        tilt_face_plane(m, *ids, amount > 1e-5 ? 1 : 5, size, amount / (size / 2));
        return size * size;
    }
    if (kind == 1) {
        vertex* v = m.vertex_of(ids->vertices[7]);
        v->org[0] += amount;
        v->org[1] -= amount / 2;
        v->org[2] += amount / 3;
        return 3 * size * size;
    }
    for (int k = 4; k < 8; k++) {
        vertex* v = m.vertex_of(ids->vertices[k]);
        v->org[0] += (k & 1 ? 1 : -1) * amount;
        v->org[1] += (k & 2 ? -1 : 1) * amount / 2;
    }
    return 4 * size * size;
}

TEST(FixSolid, PerturbedBoxesComeBackWithinTheFitTolerance)
{
    struct Case {
        const char* name;
        int kind;
        double amount;   // size of the perturbation (a length)
    };
    const Case cases[] = {{"tilted top plane", 0, 4e-6}, {"tilted side plane", 0, 2e-5}, {"moved corner", 1, 3e-5},
                          {"moved rim", 2, 2e-5}};
    for (const Case& c : cases) {
        // The gap measure widens curve extents, so the gap before the fix is taken on a twin.
        RepairModel twin;
        cube_ids twin_ids;
        perturbed_cube(twin, c.kind, c.amount, &twin_ids);
        EXPECT_GT(largest_gap(twin, twin_ids.solid), FIT_TOL) << c.name;

        RepairModel m;
        const double clean_volume = 8.0;
        cube_ids ids;
        const double moved_area = perturbed_cube(m, c.kind, c.amount, &ids);
        EXPECT_EQ(fix_solid(&m.block, ids.solid, HEAL_TOL, FIT_TOL), 0) << c.name;
        EXPECT_LE(largest_gap(m, ids.solid), FIT_TOL) << c.name;
        EXPECT_EQ(check_brep_topology(m.entries(), ids.solid), 0) << c.name;
        if (c.kind != 2) {
            EXPECT_EQ(check_brep_vertex_geometry(m.entries(), ids.solid, FIT_TOL), 0) << c.name;
            EXPECT_LE(std::fabs(polyhedron_volume(m, ids.solid) - clean_volume), c.amount * moved_area * (1 + 1e-9))
                << c.name;
        }
    }
}

// A square pyramid (base 2 x 2 at z = 0, apex (1, 1, 1)) on planes; side face 0 has its
// plane turned about its base edge by angle tilt, so that the four side planes no longer meet
// in one point at the apex.
struct pyramid_ids {
    int solid = -1, apex = -1;
    std::vector<int> faces;
};

pyramid_ids build_pyramid(RepairModel& m, double tilt)
{
    pyramid_ids ids;
    const double base[4][3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, top[3] = {1, 1, 1};
    int b[4], eb[4], es[4];
    for (int i = 0; i < 4; i++) b[i] = m.add_vertex(base[i][0], base[i][1], base[i][2]);
    ids.apex = m.add_vertex(top[0], top[1], top[2]);
    for (int i = 0; i < 4; i++) eb[i] = m.add_line_edge(b[i], b[(i + 1) % 4]);
    for (int i = 0; i < 4; i++) es[i] = m.add_line_edge(b[i], ids.apex);
    const double down[3] = {0, 0, -1}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int base_plane = m.add(GCO_PLANE, create_plane(2500, 0.0, 0.0, -1.0, 0.0, base[0], y, x));
    (void)down;
    ids.faces.push_back(m.add_face(base_plane, {{{eb[3], -1}, {eb[2], -1}, {eb[1], -1}, {eb[0], -1}}}));
    for (int i = 0; i < 4; i++) {
        const double* p = base[i];
        const double* q = base[(i + 1) % 4];
        double u[3], w[3], n[3], v[3];
        for (int k = 0; k < 3; k++) {
            u[k] = (q[k] - p[k]) / 2;
            w[k] = top[k] - p[k];
        }
        n[0] = u[1] * w[2] - u[2] * w[1];
        n[1] = u[2] * w[0] - u[0] * w[2];
        n[2] = u[0] * w[1] - u[1] * w[0];
        const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3; k++) n[k] /= l;
        if (i == 0 && tilt != 0) {
            // n turned about u by the angle: n cos + (u x n) sin.
            const double un[3] = {u[1] * n[2] - u[2] * n[1], u[2] * n[0] - u[0] * n[2], u[0] * n[1] - u[1] * n[0]};
            for (int k = 0; k < 3; k++) n[k] = std::cos(tilt) * n[k] + std::sin(tilt) * un[k];
        }
        v[0] = n[1] * u[2] - n[2] * u[1];
        v[1] = n[2] * u[0] - n[0] * u[2];
        v[2] = n[0] * u[1] - n[1] * u[0];
        const double d = -(n[0] * p[0] + n[1] * p[1] + n[2] * p[2]);
        const int pl = m.add(GCO_PLANE, create_plane(2500, n[0], n[1], n[2], d, p, u, v));
        ids.faces.push_back(m.add_face(pl, {{{eb[i], 1}, {es[(i + 1) % 4], 1}, {es[i], -1}}}));
    }
    ids.solid = m.add_solid(ids.faces);
    return ids;
}

TEST(FixSolid, AVertexWhereFourPlanesMissEachOtherIsHealedByTheConstraintPhase)
{
    RepairModel clean;
    const pyramid_ids whole = build_pyramid(clean, 0);
    EXPECT_EQ(fix_solid(&clean.block, whole.solid, HEAL_TOL, FIT_TOL), 0);
    EXPECT_LE(largest_gap(clean, whole.solid), FIT_TOL);

    // Four side planes without a common point at the apex: the plane solver moves the plane
    // that comes last in the order through the point of the other three.
    RepairModel m;
    const pyramid_ids ids = build_pyramid(m, 1e-3);
    EnvScope env("DEBUG_FIX_SOLID", "1");
    ProgressCapture capture;
    FixTraceScope debug(0);
    EXPECT_EQ(fix_solid(&m.block, ids.solid, HEAL_TOL, FIT_TOL), 0);
    const std::string text = capture.text();
    EXPECT_NE(text.find("Yippee\n"), std::string::npos) << text;
    EXPECT_LE(largest_gap(m, ids.solid), FIT_TOL);
    EXPECT_EQ(check_brep_topology(m.entries(), ids.solid), 0);
    ProgressCapture report;
    EXPECT_EQ(check_brep_vertex_geometry(m.entries(), ids.solid, FIT_TOL), 0) << report.text();
}

// Cube face 3 (y = size) put on a plane facing along x at offset beyond the face x = size:
// its corners must lie on two parallel planes at once.
void turn_face_plane_along_x(RepairModel& m, const cube_ids& ids, double size, double offset)
{
    plane* p = m.record<plane>(ids.surfaces[3]);
    const double org[3] = {size + offset, size, 0}, u[3] = {0, 1, 0}, v[3] = {0, 0, 1};
    p->a = 1;
    p->b = p->c = 0;
    p->d = -(size + offset);
    for (int k = 0; k < 3; k++) {
        p->org[k] = org[k];
        p->uvec[k] = u[k];
        p->vvec[k] = v[k];
    }
}

TEST(FixSolid, ASolidThatNeverBecomesCleanRunsEveryPassAndLosesNothing)
{
    // No constraint type covers a face on a plane parallel to its neighbour's: every pass still
    // finds its corners off their surfaces (the vertex check's trace names the distance). The
    // driver gives up after its five passes with the phases' result, every entity kept and the
    // topology intact.
    for (double offset : {2e-3, 5e-3, 0.5}) {
        RepairModel m;
        const cube_ids ids = build_cube(m, 2.0, CUBE_PLANES);
        turn_face_plane_along_x(m, ids, 2.0, offset);
        std::vector<int> live_before;
        for (int id = 1; id < m.block.count; id++)
            if (m.live(id)) live_before.push_back(id);
        EnvScope env("QN_DEBUG_FIX_SOLID", "1");
        ProgressCapture capture;
        FixTraceScope debug(0);
        EXPECT_EQ(fix_solid(&m.block, ids.solid, HEAL_TOL, FIT_TOL), 0) << offset;
        const std::string text = capture.text();
        EXPECT_EQ(pass_lines(text), 5) << offset << text;
        EXPECT_NE(text.find("Vertex and edge check - pass 5\n"), std::string::npos) << offset;
        for (int id : live_before) EXPECT_TRUE(m.live(id)) << offset << " entity " << id;
        EXPECT_EQ(check_brep_topology(m.entries(), ids.solid), 0) << offset;
        // The corners at x = size stay the offset from the turned plane, those at x = 0 two
        // sizes more; the measure counts only gaps below a hundredth.
        char line[96];
        std::snprintf(line, sizeof line, " vs surface id %d - dist %.10f\n", ids.surfaces[3], offset);
        EXPECT_NE(text.find(line), std::string::npos) << offset << text;
        if (offset < .01) {
            EXPECT_NEAR(largest_gap(m, ids.solid), offset, 1e-12) << offset;
        }
    }
}

TEST(FixSolid, AnApexWhereFivePlanesMissEachOtherIsHealed)
{
    // A pentagonal pyramid (base the unit circle's pentagon at z = 0, apex (0, 0, 1)) whose
    // first side plane is turned about its base edge: five planes that no longer share the
    // apex. Volume 5/6 sin(72 degrees) before; afterwards every edge and vertex is within the
    // fit tolerance, the apex on all five side planes, and the volume within the turn's reach
    // (the angle times the slant height) times the side area.
    const double slant = std::sqrt(1 + std::pow(std::cos(M_PI / 5), 2));
    for (double a : {0.0, 2e-5, 1e-4}) {
        RepairModel m;
        std::vector<double> points;
        for (int k = 0; k < 5; k++) {
            points.push_back(std::cos(2 * M_PI * k / 5));
            points.push_back(std::sin(2 * M_PI * k / 5));
            points.push_back(0);
        }
        points.insert(points.end(), {0, 0, 1});
        std::vector<std::vector<int>> corners = {{4, 3, 2, 1, 0}};
        for (int k = 0; k < 5; k++) corners.push_back({k, (k + 1) % 5, 5});
        std::vector<int> faces;
        const int solid = build_polyhedron(m, points, corners, &faces);
        const double clean_volume = polyhedron_volume(m, solid);
        EXPECT_NEAR(clean_volume, 5.0 / 6 * std::sin(2 * M_PI / 5), 1e-14);
        plane* p = m.record<plane>(m.face_of(faces[1])->surfid);
        const double n[3] = {p->a, p->b, p->c};
        const double un[3] = {p->uvec[1] * n[2] - p->uvec[2] * n[1], p->uvec[2] * n[0] - p->uvec[0] * n[2],
                              p->uvec[0] * n[1] - p->uvec[1] * n[0]};
        double nn[3];
        for (int k = 0; k < 3; k++) nn[k] = std::cos(a) * n[k] + std::sin(a) * un[k];
        p->a = nn[0];
        p->b = nn[1];
        p->c = nn[2];
        p->vvec[0] = nn[1] * p->uvec[2] - nn[2] * p->uvec[1];
        p->vvec[1] = nn[2] * p->uvec[0] - nn[0] * p->uvec[2];
        p->vvec[2] = nn[0] * p->uvec[1] - nn[1] * p->uvec[0];
        p->d = -(nn[0] * p->org[0] + nn[1] * p->org[1] + nn[2] * p->org[2]);
        // The turned plane passes the apex at the angle times its distance from the base edge.
        EXPECT_NEAR(std::fabs(p->c + p->d), std::sin(a) * slant, 1e-15) << a;
        EXPECT_EQ(fix_solid(&m.block, solid, HEAL_TOL, FIT_TOL), 0) << a;
        EXPECT_EQ(check_brep_topology(m.entries(), solid), 0) << a;
        EXPECT_LE(largest_gap(m, solid), FIT_TOL) << a;
        const double* apex = nullptr;
        for (int id = 1; id < m.block.count; id++)
            if (m.type_of(id) == GCO_VERTEX && m.live(id) && m.vertex_of(id)->org[2] > 0.5) apex = m.vertex_of(id)->org;
        ASSERT_NE(apex, nullptr) << a;
        for (int k = 1; k <= 5; k++) {
            const plane* side = m.record<plane>(m.face_of(faces[k])->surfid);
            EXPECT_LE(std::fabs(side->a * apex[0] + side->b * apex[1] + side->c * apex[2] + side->d), FIT_TOL) << a << k;
        }
        const double side_area = 5 * 0.5 * 2 * std::sin(M_PI / 5) * slant;
        EXPECT_LE(std::fabs(polyhedron_volume(m, solid) - clean_volume), a * slant * side_area * (1 + 1e-9) + 1e-15) << a;
    }
}

TEST(FixSolid, PsurfaceCubeWithARowOffItsNeighbourComesBackWithinTolerance)
{
    // The bilinear top face's corner control point lifted: its boundary rows leave the side
    // psurfaces by up to the lift.
    for (double lift : {5e-6, 5e-5}) {
        RepairModel m;
        const cube_ids ids = build_cube(m, 2.0, CUBE_BILINEAR);
        psurface* top = m.record<psurface>(ids.surfaces[5]);
        top->rows[1][1][2] += lift;
        EXPECT_EQ(fix_solid(&m.block, ids.solid, HEAL_TOL, FIT_TOL), 0) << lift;
        EXPECT_EQ(check_brep_topology(m.entries(), ids.solid), 0) << lift;
        EXPECT_LE(largest_gap(m, ids.solid), FIT_TOL) << lift;
    }
}

TEST(FixSolid, CappedCylinderWithItsAxisShiftedAgainstItsCaps)
{
    RepairModel m;
    const double shift = 2e-5;
    const capped_cylinder_ids ids = build_capped_revolved_cylinder(m, 2.0, 5.0);
    srevolution* s = m.record<srevolution>(ids.side_surface);
    for (int k = 0; k < 2; k++) s->axis->sections[0].points[k][0] += shift;
    const int topology = check_brep_topology(m.entries(), ids.solid);
    EXPECT_EQ(fix_solid(&m.block, ids.solid, HEAL_TOL, FIT_TOL), 0);
    EXPECT_EQ(check_brep_topology(m.entries(), ids.solid), topology);   // the seam fixture's links unchanged
    EXPECT_LE(largest_gap(m, ids.solid), FIT_TOL);
}

// A block 2 x 2 x L whose edge along z at x = y = 2 is rounded by a fillet of radius r: the
// profile (0,0), (2,0), (2, 2 - r), the quarter circle about (2 - r, 2 - r) to (2 - r, 2),
// (0,2), extruded from z = 0 to L. The fillet is a surface of revolution of the straight
// generator at radius r about the axis through (c[0], c[1]) along z, over a quarter turn from
// +x; its face runs against the surface's normal. Volume (4 - (1 - pi / 4) r^2) L.
struct fillet_ids {
    int solid = -1, fillet_face = -1, fillet_surface = -1;
    int supports[2] = {-1, -1};   // the planes x = 2 and y = 2
};

fillet_ids build_filleted_block(RepairModel& m, double r, double L, const double* c, double R)
{
    fillet_ids ids;
    const double P[5][2] = {{0, 0}, {2, 0}, {2, 2 - r}, {2 - r, 2}, {0, 2}};
    int B[5], T[5];
    for (int i = 0; i < 5; i++) {
        B[i] = m.add_vertex(P[i][0], P[i][1], 0);
        T[i] = m.add_vertex(P[i][0], P[i][1], L);
    }
    int b[5], t[5], v[5];
    for (int i = 0; i < 5; i++) v[i] = m.add_line_edge(B[i], T[i]);
    const double low[3] = {2 - r, 2 - r, 0}, high[3] = {2 - r, 2 - r, L};
    for (int i = 0; i < 5; i++) {
        if (i == 2) {
            b[i] = m.add_edge(GCO_CONIC, make_arc(low, r, 0, M_PI / 2), B[2], B[3]);
            t[i] = m.add_edge(GCO_CONIC, make_arc(high, r, 0, M_PI / 2), T[2], T[3]);
        } else {
            b[i] = m.add_line_edge(B[i], B[(i + 1) % 5]);
            t[i] = m.add_line_edge(T[i], T[(i + 1) % 5]);
        }
    }
    // The fillet: axis (c, 0)-(c, 1), generator at radius R from it along +x.
    string* line = make_string({c[0] + R, c[1], 0, c[0] + R, c[1], L});
    generator* g = make_generator(GCO_STRING, line);
    free_string(&line);
    string* axis = make_string({c[0], c[1], 0, c[0], c[1], 1});
    ids.fillet_surface = m.add(GCO_SREVOLUTION, create_srevolution(1300, 0.0, M_PI / 2, &axis, &g));
    free_string(&axis);
    free_generator(&g);
    std::vector<int> faces;
    // Planes with u along the face's first side and v = normal x u.
    auto plane_face = [&](const double* n, const double* o, const double* u, const std::vector<loop_use>& loop) {
        const double vv[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        const double d = -(n[0] * o[0] + n[1] * o[1] + n[2] * o[2]);
        const int pl = m.add(GCO_PLANE, create_plane(PLANE_FRAME, n[0], n[1], n[2], d, o, u, vv));
        faces.push_back(m.add_face(pl, {loop}));
    };
    const double zd[3] = {0, 0, 1}, mz[3] = {0, 0, -1}, my[3] = {0, -1, 0}, px[3] = {1, 0, 0}, py[3] = {0, 1, 0},
                 mx[3] = {-1, 0, 0}, o0[3] = {0, 0, 0}, oL[3] = {0, 0, L}, ox[3] = {2, 0, 0}, oy[3] = {2 - r, 2, 0},
                 oz[3] = {0, 2, 0};
    plane_face(mz, o0, py, {{b[4], -1}, {b[3], -1}, {b[2], -1}, {b[1], -1}, {b[0], -1}});
    plane_face(zd, oL, px, {{t[0], 1}, {t[1], 1}, {t[2], 1}, {t[3], 1}, {t[4], 1}});
    plane_face(my, o0, px, {{b[0], 1}, {v[1], 1}, {t[0], -1}, {v[0], -1}});
    plane_face(px, ox, py, {{b[1], 1}, {v[2], 1}, {t[1], -1}, {v[1], -1}});
    plane_face(py, oy, mx, {{b[3], 1}, {v[4], 1}, {t[3], -1}, {v[3], -1}});
    plane_face(mx, oz, my, {{b[4], 1}, {v[0], 1}, {t[4], -1}, {v[4], -1}});
    // The surface's normal (u up the generator, v round the axis) points to the axis: the face
    // runs against it, its loop read in the sense of (u, v).
    ids.fillet_face = m.add_face(ids.fillet_surface, {{{v[2], 1}, {t[2], 1}, {v[3], -1}, {b[2], -1}}});
    faces.push_back(ids.fillet_face);
    face* f = m.face_of(ids.fillet_face);
    f->dirn = -1;
    const double uv[5][2] = {{0, 0}, {1, 0}, {1, M_PI / 2}, {0, M_PI / 2}, {0, 0}};
    for (int k = 0; k < 4; ++k) {
        pcurve* pc = nullptr;
        f->curvelist[k] = create_uv_line_pcurve(uv[k][0], uv[k][1], uv[k + 1][0], uv[k + 1][1], &pc);
    }
    ids.solid = m.add_solid(faces);
    for (int k = 0; k + 1 < (int)faces.size(); k++) make_face_curvelist(m.entries(), faces[k]);
    ids.supports[0] = m.face_of(faces[3])->surfid;
    ids.supports[1] = m.face_of(faces[4])->surfid;
    return ids;
}

TEST(FixSolid, AFilletWhoseRadiusOrAxisMissesItsSupportsIsPlacedAgainstThem)
{
    // The fillet's surface given radius R about an axis at c while the block's edges follow
    // the radius-r fillet about (2 - r, 2 - r). After the fix the fillet keeps its radius R and
    // touches both supports, their planes still x = X and y = Y with its axis at (X - R, Y - R),
    // every edge and vertex is within the fit tolerance and the volume is the closed form
    // (X Y - (1 - pi / 4) R^2) L, no farther from the unperturbed one than the perturbation
    // times the faces it can move.
    const double r = 0.5, L = 3, d = 2e-5;
    struct Case {
        const char* name;
        double R;
        double c[2];
    };
    const Case cases[] = {{"clean", r, {2 - r, 2 - r}},
                          {"radius grown", r + d, {2 - r, 2 - r}},
                          {"axis shifted", r, {2 - r + d, 2 - r - d / 2}}};
    const double clean_volume = (4 - (1 - M_PI / 4) * r * r) * L;
    const double moved_area = 2 * (2 - r) * L + M_PI / 2 * r * L;
    for (const Case& c : cases) {
        RepairModel m;
        const double axis_point[2] = {c.c[0], c.c[1]};
        const fillet_ids ids = build_filleted_block(m, r, L, axis_point, c.R);
        ASSERT_EQ(check_brep_topology(m.entries(), ids.solid), 0) << c.name;
        EXPECT_EQ(fix_solid(&m.block, ids.solid, HEAL_TOL, FIT_TOL), 0) << c.name;
        EXPECT_EQ(check_brep_topology(m.entries(), ids.solid), 0) << c.name;
        EXPECT_LE(largest_gap(m, ids.solid), FIT_TOL) << c.name;
        const plane* sx = m.record<plane>(ids.supports[0]);
        const plane* sy = m.record<plane>(ids.supports[1]);
        EXPECT_EQ(sx->a, 1.0) << c.name;
        EXPECT_EQ(sx->b, 0.0) << c.name;
        EXPECT_EQ(sy->b, 1.0) << c.name;
        EXPECT_EQ(sy->a, 0.0) << c.name;
        const double X = -sx->d, Y = -sy->d;
        EXPECT_LE(std::fabs(X - 2), d * (1 + 1e-9)) << c.name;
        EXPECT_LE(std::fabs(Y - 2), d * (1 + 1e-9)) << c.name;
        ASSERT_EQ(m.type_of(ids.fillet_surface), GCO_SREVOLUTION) << c.name;
        const srevolution* s = m.record<srevolution>(ids.fillet_surface);
        for (int k = 0; k < 2; k++) {
            const double* A = s->axis->sections[0].points[k];
            EXPECT_NEAR(A[0], X - c.R, 1e-12) << c.name;
            EXPECT_NEAR(A[1], Y - c.R, 1e-12) << c.name;
        }
        // The generator still at radius R from the axis.
        ASSERT_EQ(s->generator->curve_type, GCO_STRING) << c.name;
        const string* g = (const string*)s->generator->curve;
        const double* A = s->axis->sections[0].points[0];
        for (int k = 0; k < 2; k++)
            EXPECT_NEAR(std::hypot(g->sections[0].points[k][0] - A[0], g->sections[0].points[k][1] - A[1]), c.R, 1e-12)
                << c.name;
        // The plane faces' uv curves were made before the fix: the measure makes them again.
        const brep* solid = m.solid_of(ids.solid);
        for (int k = 0; k < solid->nfaces[0]; k++) {
            face* f = m.face_of(solid->faceid[k]);
            if (solid->faceid[k] == ids.fillet_face || !f->curvelist) continue;
            int uses = 0;
            for (int dom = 0; dom < f->ndom; dom++) uses += f->nedges[dom];
            for (int u = 0; u < uses; u++)
                if (f->curvelist[u]) free_pcurve(&f->curvelist[u]);
        }
        double area = 0, volume = 0;
        ASSERT_EQ(measure_solid_area_volume(m.entries(), ids.solid, &area, &volume), 0) << c.name;
        const double expected = (X * Y - (1 - M_PI / 4) * c.R * c.R) * L;
        EXPECT_NEAR(volume, expected, 1e-7 * expected) << c.name;
        EXPECT_LE(std::fabs(volume - clean_volume), d * moved_area * (1 + 1e-6)) << c.name;
    }
}

TEST(FixSolid, OtherEntitiesAreRefusedWithTheBlockUntouched)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 1.0, CUBE_PLANES);
    const std::string before = block_state(m);
    const int saved = fix_solid_trace;
    fix_solid_trace = 7;
    EnvScope env("DEBUG_FIX_SOLID", "");
    for (int id : {ids.faces[0], ids.edges[0], ids.vertices[0], ids.surfaces[0], 0, -1, 99999})
        EXPECT_EQ(fix_solid(&m.block, id, HEAL_TOL, FIT_TOL), -1) << id;
    EXPECT_EQ(fix_solid_trace, 7);   // left as it was
    fix_solid_trace = saved;
    EXPECT_EQ(block_state(m), before);
}

TEST(FixSolid, TracesOnlyUnderEitherEnvironmentVariable)
{
    struct Case {
        const char* debug;
        const char* qn_debug;
        int flag;
    };
    for (const Case& c : {Case{nullptr, nullptr, 0}, Case{"", nullptr, 1}, Case{nullptr, "0", 1}}) {
        RepairModel m;
        const cube_ids ids = build_cube(m, 1.0, CUBE_PLANES);
        m.vertex_of(ids.vertices[3])->org[2] += 1e-5;
        EnvScope a("DEBUG_FIX_SOLID", c.debug), b("QN_DEBUG_FIX_SOLID", c.qn_debug);
        ProgressCapture capture;
        FixTraceScope debug(0);
        fix_solid(&m.block, ids.solid, HEAL_TOL, FIT_TOL);
        EXPECT_EQ(fix_solid_trace, c.flag);
        if (c.flag) EXPECT_NE(capture.text().find("Vertex and edge check - pass 1\n"), std::string::npos);
        else EXPECT_EQ(capture.text(), "");
    }
}

TEST(FixSolid, AFailingEdgeTableStopsTheFixesAfterOnePass)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 1.0, CUBE_PLANES);
    m.vertex_of(ids.vertices[5])->org[0] += 1e-4;
    // An edge whose curve is missing cannot be measured.
    const int curve = m.edge_of(ids.edges[0])->curvid;
    m.block.items[curve].header->type = GCO_POINT;
    const double moved = m.vertex_of(ids.vertices[5])->org[0];
    EnvScope env("QN_DEBUG_FIX_SOLID", "1");
    ProgressCapture capture;
    FixTraceScope debug(0);
    EXPECT_EQ(fix_solid(&m.block, ids.solid, HEAL_TOL, FIT_TOL), -1);
    m.block.items[curve].header->type = GCO_STRING;
    EXPECT_EQ(pass_lines(capture.text()), 1);
    EXPECT_EQ(m.vertex_of(ids.vertices[5])->org[0], moved);   // no vertex fix ran
}

TEST(FixSolid, AllocationFailuresLeaveAConsistentBlockAndANonZeroResult)
{
    // The allocation k of the call made to fail, for each k in turn until a call runs through
    // without meeting the failure: the topology stays valid, nothing leaks, and a zero result
    // always means a healed solid. Failures among the driver's own lists and tables (the
    // first ones) give -1 with the block exactly as it was.
    const int first_tables = 3 + 6 + 2;   // edge list, vertex list, face array, 6 index arrays, 2 tables
    for (int k = 0; k < 400; k++) {
        RepairModel m;
        const cube_ids ids = build_cube(m, 2.0, CUBE_PLANES);
        tilt_face_plane(m, ids, 5, 2.0, 4e-6);
        const std::string before = block_state(m);
        gco_fail_alloc_after(k);
        const int r = fix_solid(&m.block, ids.solid, HEAL_TOL, FIT_TOL);
        // Whether the failure was met: else one of the next k + 1 allocations fails.
        bool met = true;
        for (int j = 0; j <= k && met; j++) {
            void* probe = gco_malloc(1);
            met = probe != nullptr;
            std::free(probe);
        }
        gco_fail_alloc_after(-1);
        EXPECT_EQ(check_brep_topology(m.entries(), ids.solid), 0) << k;
        if (k < first_tables) {
            EXPECT_EQ(r, -1) << k;
            EXPECT_EQ(block_state(m), before) << k;
        }
        if (r == 0) {
            EXPECT_LE(largest_gap(m, ids.solid), FIT_TOL) << k;
        }
        if (!met) break;
    }
}

}  // namespace
