// B-rep preparation on small solids in a real gco block: plane faces bounded by pcurve edges with
// a corner knot, a smooth joint knot and a closed curve; a sphere face with meridians over the
// pole; a tabulated cylinder whose generator has a corner; solids that need nothing; a dead
// face; and every allocation failure on the way.
#include "brep/validate/brep_preparation.h"
#include "brep/validate/solid_block_fixture.h"
#include "brep/validate/brep_face_fixture.h"
#include "brep/validate/topology_check.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/progress_fixture.h"
#include "model/settings.h"
#include "model/attributes.h"
#include "brep/validate/surface_check_points.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const double HALF_TURN = 3.14159265358979323846;

plane* plane_z0()
{
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    return create_plane(2500, 0.0, 0.0, 1.0, 0.0, org, u, v);
}

// Makes the solid open (type 27): its edges may have one face.
void make_open(SolidBlock& m, int solid)
{
    m.block.items[solid].header->type = GCO_BREP_OPEN;
    m.solid_of(solid)->complet = 1;
}

// The work block handed out by the preparation, freed with everything it holds.
struct Work {
    gco_data* items = nullptr;
    int count = 0, capacity = 0;
    ~Work()
    {
        gco_block b{items, count, capacity, -1};
        if (items) free_gco_block(&b);
    }
};

struct Prepared {
    int result = -2, replaced = -1;
};

Prepared prepare(SolidBlock& m, int solid, Work& w)
{
    Prepared p;
    w.count = m.block.count;
    p.result = prepare_brep(m.entries(), solid, &p.replaced, &w.items, &w.count, &w.capacity);
    return p;
}

std::vector<int> solid_faces(gco_data* entries, int solid)
{
    const brep* b = (const brep*)entries[solid].data;
    int total = 0;
    for (int s = 0; s < b->nshells; s++) total += b->nfaces[s];
    return std::vector<int>(b->faceid, b->faceid + total);
}

std::vector<int> solid_edges(gco_data* entries, int solid)
{
    std::vector<int> edges;
    for (int fid : solid_faces(entries, solid)) {
        const face* f = (const face*)entries[fid].data;
        int uses = 0;
        for (int d = 0; d < f->ndom; d++) uses += f->nedges[d];
        for (int k = 0; k < uses; k++)
            if (f->edgeptr[k] > 0 && std::find(edges.begin(), edges.end(), f->edgeptr[k]) == edges.end())
                edges.push_back(f->edgeptr[k]);
    }
    return edges;
}

double dist(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Every edge curve of the solid starts at its first vertex and ends at its second.
testing::AssertionResult curves_meet_vertices(gco_data* entries, int solid, double tol)
{
    for (int id : solid_edges(entries, solid)) {
        const edge* e = (const edge*)entries[id].data;
        double ends[6];
        if (get_gco_curve_end_points(entries, e->curvid, ends) != 0)
            return testing::AssertionFailure() << "edge " << id << " curve has no ends";
        for (int j = 0; j < 2; j++) {
            const double* v = ((const vertex*)entries[e->vertid[j]].data)->org;
            if (dist(ends + 3 * j, v) > tol)
                return testing::AssertionFailure() << "edge " << id << " end " << j << " lies " << dist(ends + 3 * j, v)
                                                   << " from its vertex";
        }
    }
    return testing::AssertionSuccess();
}

// Sample points of every edge curve of the prepared solid lie on one of the original curves.
testing::AssertionResult curves_on_originals(gco_data* work, int solid, gco_data* original,
                                             const std::vector<int>& curves, double tol)
{
    for (int id : solid_edges(work, solid)) {
        const int cid = ((const edge*)work[id].data)->curvid;
        const bool is_string = work[cid].header->type == GCO_STRING;
        for (int i = 0; i <= 8; i++) {
            const double t = i / 8.0;
            double p[3];
            if (eval_gco_curve(work, cid, 1, &t, 1, p) != 0) return testing::AssertionFailure() << "curve " << cid;
            double best = 1e300;
            for (int c : curves) {
                double foot[3], param, d;
                if (invert_point_on_gco_curve(original, c, p, foot, &param, &d) == 0) best = std::min(best, d);
            }
            if (best > tol)
                return testing::AssertionFailure() << "edge " << id << (is_string ? " (string)" : "") << " at " << t
                                                   << " lies " << best << " off the original curves";
        }
    }
    return testing::AssertionSuccess();
}

struct PlaneCase {
    const char* name;
    int degree;
    std::vector<double> poles;   // x, y per pole
    std::vector<double> knots;   // stored
    int uses_after;              // edge uses of the face after the preparation
    double split_point[3];       // the new vertex, when uses_after > the uses before
};

// One plane face bounded by the pcurve and, unless it is closed, a string back to its start.
struct PlaneSolid {
    int solid, face, curve_edge, surface;
    std::vector<int> curves;
};

PlaneSolid plane_solid(SolidBlock& m, const PlaneCase& c)
{
    PlaneSolid s{};
    m.add(GCO_POINT, nullptr);
    s.surface = m.add(GCO_PLANE, plane_z0());
    std::vector<double> poles4;
    for (size_t i = 0; i < c.poles.size(); i += 2) poles4.insert(poles4.end(), {c.poles[i], c.poles[i + 1], 0, 1});
    const size_t n = c.poles.size() / 2;
    const bool closed = c.poles[0] == c.poles[2 * n - 2] && c.poles[1] == c.poles[2 * n - 1];
    if (closed) {
        const int v = m.add_vertex(c.poles[0], c.poles[1], 0);
        s.curve_edge = m.add_edge(GCO_PCURVE, make_nurbs(c.degree, poles4, c.knots, 0), v, v);
        s.face = m.add_face(s.surface, {{{s.curve_edge, 1}}});
    } else {
        s.curve_edge = m.add_edge(GCO_PCURVE, make_nurbs(c.degree, poles4, c.knots, 0));
        const edge* e = m.edge_of(s.curve_edge);
        const int back = m.add_edge(GCO_STRING,
                                    make_string({c.poles[2 * n - 2], c.poles[2 * n - 1], 0, c.poles[0], c.poles[1], 0}),
                                    e->vertid[1], e->vertid[0]);
        s.curves.push_back(m.edge_of(back)->curvid);
        s.face = m.add_face(s.surface, {{{s.curve_edge, 1}, {back, 1}}});
    }
    s.curves.push_back(m.edge_of(s.curve_edge)->curvid);
    s.solid = m.add_solid({s.face});
    make_open(m, s.solid);
    return s;
}

}  // namespace

TEST(PrepareBrep, PcurveEdgesAreDividedAtCornersAndWhenClosed)
{
    const PlaneCase cases[] = {
        // A quadratic with a real corner at (1, 0): two edges.
        {"corner", 2, {0, 0, .5, 0, 1, 0, 1, .5, 1, 1}, {0, 0, 1, 1, 2, 2}, 3, {1, 0, 0}},
        // A polyline of degree 1: every interior knot is a corner.
        {"polyline", 1, {0, 0, 1, 0, 1, 1}, {0, 1, 2}, 3, {1, 0, 0}},
        // Two quadratic Bezier pieces meeting tangentially: the joint knot goes, no division.
        {"smooth joint", 2, {0, 0, 1, 1, 2, 1, 4, 1, 5, 0}, {0, 0, 1, 1, 2, 2}, 2, {0, 0, 0}},
        // A closed cubic Bezier loop: cut at the middle of its range, at (9/8, 9/8).
        {"closed", 3, {0, 0, 3, 0, 0, 3, 0, 0}, {0, 0, 0, 1, 1, 1}, 2, {1.125, 1.125, 0}},
    };
    for (const PlaneCase& c : cases) {
        SCOPED_TRACE(c.name);
        SolidBlock m;
        const PlaneSolid s = plane_solid(m, c);
        const int before = m.block.count;
        Work w;
        const Prepared p = prepare(m, s.solid, w);
        ASSERT_EQ(p.result, 0);
        ASSERT_EQ(p.replaced, 1);
        ASSERT_NE(w.items, nullptr);
        EXPECT_LE(w.count, w.capacity);
        EXPECT_EQ(w.items[0].header->type, GCO_BREP_OPEN);
        EXPECT_EQ(check_brep_topology(w.items, 0), 0);
        EXPECT_TRUE(curves_meet_vertices(w.items, 0, 1e-6));
        EXPECT_TRUE(curves_on_originals(w.items, 0, m.entries(), s.curves, 1e-6));
        const std::vector<int> faces = solid_faces(w.items, 0);
        ASSERT_EQ(faces.size(), 1u);
        const face* f = (const face*)w.items[faces[0]].data;
        EXPECT_EQ(f->nedges[0], c.uses_after);
        // The caller's block is as it was.
        EXPECT_EQ(m.block.count, before);
        const pcurve* original = (const pcurve*)m.entries()[m.edge_of(s.curve_edge)->curvid].data;
        EXPECT_EQ(original->npoints, (int)c.poles.size() / 2);
        const bool divided = c.uses_after > (c.name == std::string("closed") ? 1 : 2);
        if (divided) {
            // The first edge now ends at the new vertex, which is the second edge's start.
            const int e1 = f->edgeptr[0];
            const edge* e = (const edge*)w.items[e1].data;
            const double* v = ((const vertex*)w.items[e->vertid[1]].data)->org;
            EXPECT_LT(dist(v, c.split_point), 1e-9);
        }
    }
}

TEST(PrepareBrep, SmoothJointKnotIsRemovedKeepingTheCurve)
{
    // Pieces (0,0) (1,1) (2,1) on [0, 1] and (2,1) (4,1) (5,0) on [1, 2]; without the joint
    // pole the second piece runs over [1, 3]: knots 0 0 1 3 3 and poles (0,0) (1,1) (4,1) (5,0).
    const PlaneCase c{"smooth", 2, {0, 0, 1, 1, 2, 1, 4, 1, 5, 0}, {0, 0, 1, 1, 2, 2}, 2, {0, 0, 0}};
    SolidBlock m;
    const PlaneSolid s = plane_solid(m, c);
    Work w;
    const Prepared p = prepare(m, s.solid, w);
    ASSERT_EQ(p.result, 0);
    ASSERT_EQ(p.replaced, 1);
    const face* f = (const face*)w.items[solid_faces(w.items, 0)[0]].data;
    const edge* e = (const edge*)w.items[f->edgeptr[0]].data;
    const pcurve* pc = (const pcurve*)w.items[e->curvid].data;
    ASSERT_EQ(pc->npoints, 4);
    const double knots[5] = {0, 0, 1, 3, 3};
    for (int i = 0; i < 5; i++) EXPECT_NEAR(pc->knots[i], knots[i], 1e-12);
    const double poles[4][2] = {{0, 0}, {1, 1}, {4, 1}, {5, 0}};
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(pc->points[i][0] + pc->origin[0], poles[i][0], 1e-12);
        EXPECT_NEAR(pc->points[i][1] + pc->origin[1], poles[i][1], 1e-12);
    }
    // Closed form of the original pieces against the new curve at matching parameters.
    for (double t : {0.0, .25, .5, 1.0, 1.5, 2.2, 3.0}) {
        double q[3];
        ASSERT_EQ(eval_pcurve(pc, 1, &t, 0, q), 0);
        const double s0 = t <= 1 ? t : (t - 1) / 2;
        const double a = 1 - s0, b = s0;
        double x, y;
        if (t <= 1) {
            x = 2 * a * b * 1 + b * b * 2;
            y = 2 * a * b * 1 + b * b * 1;
        } else {
            x = a * a * 2 + 2 * a * b * 4 + b * b * 5;
            y = a * a * 1 + 2 * a * b * 1;
        }
        EXPECT_NEAR(q[0], x, 1e-9) << t;
        EXPECT_NEAR(q[1], y, 1e-9) << t;
    }
}

TEST(PrepareBrep, SphereEdgesOverThePoleGetAVertexThere)
{
    // Meridians over the north pole, k of them, each followed by a chord back to the next one's
    // start: every meridian is split at the pole, in a copy that must grow past its estimate
    // when k is large.
    for (int k : {1, 5}) {
        SCOPED_TRACE(k);
        SolidBlock m;
        m.add(GCO_POINT, nullptr);
        const double o[3] = {0, 0, 0};
        const int surface = m.add(GCO_SPHERE, create_sphere(3202, 1.0, o));
        std::vector<loop_use> loop;
        int first_vertex = 0, previous_end = 0;
        for (int i = 0; i < k; i++) {
            const double lon = i * HALF_TURN / k;
            const int mer = previous_end == 0 ? m.add_edge(GCO_CONIC, sphere_meridian(1, lon, 0, HALF_TURN))
                                              : m.add_edge(GCO_CONIC, sphere_meridian(1, lon, 0, HALF_TURN), previous_end,
                                                           m.add_vertex(-std::cos(lon), -std::sin(lon), 0));
            if (i == 0) first_vertex = m.edge_of(mer)->vertid[0];
            loop.push_back({mer, 1});
            const int end = m.edge_of(mer)->vertid[1];
            const double* a = m.vertex_of(end)->org;
            const double next = (i + 1) * HALF_TURN / k;
            const bool last = i == k - 1;
            const int target = last ? first_vertex : m.add_vertex(std::cos(next), std::sin(next), 0);
            const double* b = m.vertex_of(target)->org;
            const int chord = m.add_edge(GCO_STRING, make_string({a[0], a[1], a[2], b[0], b[1], b[2]}), end, target);
            loop.push_back({chord, 1});
            previous_end = target;
        }
        const int f = m.add_face(surface, {loop});
        const int solid = m.add_solid({f});
        make_open(m, solid);
        Work w;
        const Prepared p = prepare(m, solid, w);
        ASSERT_EQ(p.result, 0);
        ASSERT_EQ(p.replaced, 1);
        EXPECT_LE(w.count, w.capacity);
        EXPECT_EQ(check_brep_topology(w.items, 0), 0);
        EXPECT_TRUE(curves_meet_vertices(w.items, 0, 1e-6));
        const face* g = (const face*)w.items[solid_faces(w.items, 0)[0]].data;
        EXPECT_EQ(g->nedges[0], 3 * k);
        int at_pole = 0;
        for (int i = 1; i < w.count; i++)
            if (w.items[i].header && w.items[i].header->type == GCO_VERTEX) {
                const double* v = ((const vertex*)w.items[i].data)->org;
                const double pole[3] = {0, 0, 1};
                if (dist(v, pole) < 1e-7) at_pole++;
            }
        EXPECT_EQ(at_pole, k);
    }
}

TEST(PrepareBrep, TabulatedCylinderWithACornerBecomesAPsurfaceInTheCallersBlock)
{
    // Generator: the polyline (0,0,0) (1,0,0) (1,1,0); directrix up the z axis to 1.
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    pcurve* profile = make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1}, {0, 1, 2}, 0);
    string* line = make_string({0, 0, 0, 0, 0, 1});
    auto make_tcyl = [&] {
        return create_tcylinder(TCYLINDER_CURVES, 0.0, 1.0, GCO_STRING, static_cast<void*>(&line), GCO_PCURVE,
                                static_cast<void*>(&profile));
    };
    const int original = m.add(GCO_TCYLINDER, make_tcyl());
    const int surface = m.add(GCO_TCYLINDER, make_tcyl());
    const int bottom = m.add_edge(GCO_PCURVE, make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1}, {0, 1, 2}, 0));
    const int top = m.add_edge(GCO_PCURVE, make_nurbs(1, {0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1}, {0, 1, 2}, 0));
    const edge* eb = m.edge_of(bottom);
    const edge* et = m.edge_of(top);
    const int right = m.add_edge(GCO_STRING, make_string({1, 1, 0, 1, 1, 1}), eb->vertid[1], et->vertid[1]);
    const int left = m.add_edge(GCO_STRING, make_string({0, 0, 1, 0, 0, 0}), et->vertid[0], eb->vertid[0]);
    const int f = m.add_face(surface, {{{bottom, 1}, {right, 1}, {top, -1}, {left, 1}}});
    const int solid = m.add_solid({f});
    make_open(m, solid);
    free_pcurve(&profile);
    free_string(&line);
    Work w;
    const Prepared p = prepare(m, solid, w);
    EXPECT_EQ(p.result, 0);
    ASSERT_EQ(m.type_of(surface), GCO_PSURFACE);
    // The psurface runs over the generator's parameter in u and the bounds in v.
    for (double u : {0.0, .5, 1.0, 1.7, 2.0})
        for (double v : {0.0, .3, 1.0}) {
            const double uv[2] = {u, v};
            double a[3], b[3];
            ASSERT_EQ(eval_gco_surface_points(m.entries(), original, 1, uv, a), 0);
            ASSERT_EQ(eval_gco_surface_points(m.entries(), surface, 1, uv, b), 0);
            EXPECT_LT(dist(a, b), 1e-9) << u << " " << v;
        }
    ASSERT_EQ(p.replaced, 1);
    EXPECT_EQ(check_brep_topology(w.items, 0), 0);
    EXPECT_TRUE(curves_meet_vertices(w.items, 0, 1e-6));
}

class PrepareBrepMessages : public ProgressFixture {};

TEST_F(PrepareBrepMessages, SolidsThatNeedNothingAndDeadFaces)
{
    // Line and arc edges on planes: nothing to prepare, no copy.
    {
        SolidBlock m;
        const PlaneCase c{"triangle", 1, {0, 0, 1, 0}, {0, 1}, 2, {0, 0, 0}};
        const PlaneSolid s = plane_solid(m, c);
        // The pcurve edge is one straight span: a single piece, nothing to divide.
        const int count = m.block.count;
        int replaced = -1, n = count, cap = 0;
        gco_data* out = m.entries();   // must be cleared
        EXPECT_EQ(prepare_brep(m.entries(), s.solid, &replaced, &out, &n, &cap), 0);
        EXPECT_EQ(replaced, 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(n, count);
        EXPECT_EQ(written(), "");
    }
    // A dead face fails at once with its message.
    {
        SolidBlock m;
        const PlaneCase c{"corner", 2, {0, 0, .5, 0, 1, 0, 1, .5, 1, 1}, {0, 0, 1, 1, 2, 2}, 3, {1, 0, 0}};
        const PlaneSolid s = plane_solid(m, c);
        m.block.items[s.face].he_id = -3;
        Work w;
        const Prepared p = prepare(m, s.solid, w);
        EXPECT_EQ(p.result, -1);
        EXPECT_EQ(p.replaced, 0);
        EXPECT_EQ(w.items, nullptr);
        EXPECT_NE(written().find("Error: brep face[0] (" + std::to_string(s.face) + ") is invalid\n"), std::string::npos);
    }
    // An entity of a type a solid cannot hold (a point as the face's surface) stops the copy.
    {
        SolidBlock m;
        const PlaneCase c{"corner", 2, {0, 0, .5, 0, 1, 0, 1, .5, 1, 1}, {0, 0, 1, 1, 2, 2}, 3, {1, 0, 0}};
        const PlaneSolid s = plane_solid(m, c);
        m.face_of(s.face)->surfid = 0;
        Work w;
        const Prepared p = prepare(m, s.solid, w);
        EXPECT_EQ(p.result, -1);
        EXPECT_EQ(p.replaced, 0);
        EXPECT_EQ(w.items, nullptr);
        EXPECT_NE(written().find("Error in prepare brep - unsupported type 1\n"), std::string::npos) << written();
    }
}

TEST(PrepareBrep, EveryAllocationFailureHandsOutNothingOrAWholeCopy)
{
    // Walks every allocation the preparation makes; under the leak sanitizer a copy not freed on
    // a failure path shows up at exit.
    const PlaneCase c{"corner", 2, {0, 0, .5, 0, 1, 0, 1, .5, 1, 1}, {0, 0, 1, 1, 2, 2}, 3, {1, 0, 0}};
    for (long n = 0; n < 400; n++) {
        SolidBlock m;
        const PlaneSolid s = plane_solid(m, c);
        Work w;
        gco_fail_alloc_after(n);
        const Prepared p = prepare(m, s.solid, w);
        gco_fail_alloc_after(-1);
        if (p.result != 0) {
            EXPECT_EQ(p.replaced, 0);
            EXPECT_EQ(w.items, nullptr);
        } else if (p.replaced) {
            EXPECT_LE(w.count, w.capacity);
        }
        if (p.result == 0 && p.replaced == 1 && n > 300) break;
    }
}

TEST(PrepareBrep, PsurfaceFaceIsSplitAtItsCornerKnotLine)
{
    // A sheet bent at u = 1 (degree 1, knots 0 1 2 in u): flat in z = 0 for x from 0 to 1, then
    // up the wall x = 1 to z = 1; y = v from 0 to 1. The face is the whole sheet.
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const int surface = m.add(GCO_PSURFACE, make_psurface('n', 1, 1, 3, 2,
                                                          {0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1,
                                                           0, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1},
                                                          {0, 1, 2}, {0, 1}, 0));
    const int bottom = m.add_edge(GCO_PCURVE, make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1}, {0, 1, 2}, 0));
    const int top = m.add_edge(GCO_PCURVE, make_nurbs(1, {0, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1}, {0, 1, 2}, 0));
    const edge* eb = m.edge_of(bottom);
    const edge* et = m.edge_of(top);
    const int right = m.add_edge(GCO_STRING, make_string({1, 0, 1, 1, 1, 1}), eb->vertid[1], et->vertid[1]);
    const int left = m.add_edge(GCO_STRING, make_string({0, 1, 0, 0, 0, 0}), et->vertid[0], eb->vertid[0]);
    const int f = m.add_face(surface, {{{bottom, 1}, {right, 1}, {top, -1}, {left, 1}}});
    const int solid = m.add_solid({f});
    make_open(m, solid);
    Work w;
    const Prepared p = prepare(m, solid, w);
    ASSERT_EQ(p.result, 0);
    ASSERT_EQ(p.replaced, 1);
    EXPECT_LE(w.count, w.capacity);
    EXPECT_EQ(check_brep_topology(w.items, 0), 0);
    EXPECT_TRUE(curves_meet_vertices(w.items, 0, 1e-6));
    const std::vector<int> faces = solid_faces(w.items, 0);
    ASSERT_EQ(faces.size(), 2u);
    for (int fid : faces) {
        const face* g = (const face*)w.items[fid].data;
        ASSERT_EQ(w.items[g->surfid].header->type, GCO_PSURFACE);
        psurface* s = (psurface*)w.items[g->surfid].data;
        int pu = 0, pv = 0;
        count_psurface_pieces(s, &pu, &pv);
        EXPECT_EQ(pu, 1) << "face " << fid;
        // Points of the piece lie on one side of the bent sheet, the floor or the wall (or
        // their extension by the small margins of the surface ranges).
        int on_floor = 0, on_wall = 0;
        int cu = 0, cv = 0;
        double box[4];
        get_surface_closed_condition(w.items, g->surfid, &cu, &cv, box);
        for (double a : {0.0, .3, 1.0})
            for (double b : {0.0, .5, 1.0}) {
                const double uv[2] = {box[0] + a * (box[2] - box[0]), box[1] + b * (box[3] - box[1])};
                double q[3];
                ASSERT_EQ(eval_gco_surface_points(w.items, g->surfid, 1, uv, q), 0);
                const bool floor = std::fabs(q[2]) < 1e-9 && q[0] > -1e-3 && q[0] < 1 + 1e-3;
                const bool wall = std::fabs(q[0] - 1) < 1e-9 && q[2] > -1e-3 && q[2] < 1 + 1e-3;
                EXPECT_TRUE(floor || wall) << q[0] << " " << q[1] << " " << q[2];
                on_floor += floor && !wall;
                on_wall += wall && !floor;
                EXPECT_GT(q[1], -1e-3);
                EXPECT_LT(q[1], 1 + 1e-3);
            }
        EXPECT_TRUE(on_floor == 0 || on_wall == 0) << "face " << fid << " bends";
    }
}

TEST(PrepareBrep, SurfaceOfRevolutionWithACornerBecomesAPsurface)
{
    // Generator: the polyline (1,0,0) (1,0,1) (2,0,1) with a corner, turned a quarter about z.
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    pcurve* profile = make_nurbs(1, {1, 0, 0, 1, 1, 0, 1, 1, 2, 0, 1, 1}, {0, 1, 2}, 0);
    string* axis = make_string({0, 0, 0, 0, 0, 1});
    generator* g = make_generator(GCO_PCURVE, profile);
    auto make_srev = [&] {
        return create_srevolution(1300, 0.0, HALF_TURN / 2, static_cast<void*>(&axis), static_cast<void*>(&g));
    };
    const int original = m.add(GCO_SREVOLUTION, make_srev());
    const int surface = m.add(GCO_SREVOLUTION, make_srev());
    free_pcurve(&profile);
    free_string(&axis);
    free_generator(&g);
    face* f = create_face(FACE_ARRAYS, -1, surface, 0, 0, 1);
    const int fid = m.add(GCO_FACE, f);
    int pu = -1, pv = -1;
    ASSERT_EQ(prepare_srevolution_face_surface(m.entries(), fid, &pu, &pv), 0);
    EXPECT_EQ(pu, 0);
    EXPECT_EQ(pv, 0);
    ASSERT_EQ(m.type_of(surface), GCO_PSURFACE);
    // The rational circle runs at its own speed: every point lies on the circle of the
    // generator point at u (radius and height from the closed form), within the quarter turn,
    // and the ends of the turn are exact.
    for (double u : {0.0, .5, 1.0, 1.5, 2.0})
        for (double v : {0.0, .4, HALF_TURN / 2}) {
            const double uv[2] = {u, v};
            double b[3];
            ASSERT_EQ(eval_gco_surface_points(m.entries(), surface, 1, uv, b), 0);
            const double r = u <= 1 ? 1 : u, z = u <= 1 ? u : 1;
            EXPECT_NEAR(std::hypot(b[0], b[1]), r, 1e-9) << u << " " << v;
            EXPECT_NEAR(b[2], z, 1e-9) << u << " " << v;
            EXPECT_GT(b[0], -1e-9);
            EXPECT_GT(b[1], -1e-9);
            if (v == 0.0 || v == HALF_TURN / 2) {
                double a[3];
                ASSERT_EQ(eval_gco_surface_points(m.entries(), original, 1, uv, a), 0);
                EXPECT_LT(dist(a, b), 1e-9) << u << " " << v;
            }
        }
    // Not a surface of revolution: refused.
    int a = 0, b = 0;
    face* h = create_face(FACE_ARRAYS, -1, surface, 0, 0, 1);
    const int hid = m.add(GCO_FACE, h);
    EXPECT_EQ(prepare_srevolution_face_surface(m.entries(), hid, &a, &b), -1);
}

TEST(PrepareBrep, ClosedPsurfaceTubeSplitsIntoItsFlatSides)
{
    // A square tube of degree 1 closed in u: corners (1,0) (0,1) (-1,0) (0,-1) at u = 0..3
    // (and again at u = 4), z = v from 0 to 1. Its corner knots u = 1, 2, 3 run through the
    // one face that covers it: the prepared solid has one face per flat side.
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const double c[5][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    std::vector<double> poles;
    for (int row = 0; row < 2; row++)
        for (int i = 0; i < 5; i++) poles.insert(poles.end(), {c[i][0], c[i][1], (double)row, 1});
    const int surface = m.add(GCO_PSURFACE, make_psurface('n', 1, 1, 5, 2, poles, {0, 1, 2, 3, 4}, {0, 1}, 0));
    std::vector<double> low, high;
    for (int i = 0; i < 5; i++) {
        low.insert(low.end(), {c[i][0], c[i][1], 0, 1});
        high.insert(high.end(), {c[i][0], c[i][1], 1, 1});
    }
    const int v0 = m.add_vertex(1, 0, 0), v1 = m.add_vertex(1, 0, 1);
    const int bottom = m.add_edge(GCO_PCURVE, make_nurbs(1, low, {0, 1, 2, 3, 4}, 0), v0, v0);
    const int top = m.add_edge(GCO_PCURVE, make_nurbs(1, high, {0, 1, 2, 3, 4}, 0), v1, v1);
    const int seam = m.add_edge(GCO_STRING, make_string({1, 0, 0, 1, 0, 1}), v0, v1);
    const int f = m.add_face(surface, {{{bottom, 1}, {seam, 1}, {top, -1}, {seam, -1}}});
    const int solid = m.add_solid({f});
    make_open(m, solid);
    Work w;
    const Prepared p = prepare(m, solid, w);
    ASSERT_EQ(p.result, 0);
    ASSERT_EQ(p.replaced, 1);
    EXPECT_LE(w.count, w.capacity);
    EXPECT_EQ(check_brep_topology(w.items, 0), 0);
    EXPECT_TRUE(curves_meet_vertices(w.items, 0, 1e-6));
    const std::vector<int> faces = solid_faces(w.items, 0);
    EXPECT_EQ(faces.size(), 4u);
    for (int fid : faces) {
        const face* g = (const face*)w.items[fid].data;
        ASSERT_EQ(w.items[g->surfid].header->type, GCO_PSURFACE);
        int pu = 0, pv = 0;
        count_psurface_pieces((psurface*)w.items[g->surfid].data, &pu, &pv);
        EXPECT_EQ(pu, 1) << "face " << fid;
    }
}

TEST(PrepareBrep, SurfaceCheckPointsGoWithTheSplitPieces)
{
    // The bent sheet of the corner-knot test with one check point on the floor and one on the
    // wall: after the split each piece carries the point that lies on it.
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const int surface = m.add(GCO_PSURFACE, make_psurface('n', 1, 1, 3, 2,
                                                          {0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1,
                                                           0, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1},
                                                          {0, 1, 2}, {0, 1}, 0));
    const int bottom = m.add_edge(GCO_PCURVE, make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1}, {0, 1, 2}, 0));
    const int top = m.add_edge(GCO_PCURVE, make_nurbs(1, {0, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1}, {0, 1, 2}, 0));
    const edge* eb = m.edge_of(bottom);
    const edge* et = m.edge_of(top);
    const int right = m.add_edge(GCO_STRING, make_string({1, 0, 1, 1, 1, 1}), eb->vertid[1], et->vertid[1]);
    const int left = m.add_edge(GCO_STRING, make_string({0, 1, 0, 0, 0, 0}), et->vertid[0], eb->vertid[0]);
    const int f = m.add_face(surface, {{{bottom, 1}, {right, 1}, {top, -1}, {left, 1}}});
    const int solid = m.add_solid({f});
    make_open(m, solid);
    const double floor_point[3] = {.5, .5, 0}, floor_uv[2] = {.5, .5};
    const double wall_point[3] = {1, .5, .5}, wall_uv[2] = {1.5, .5};
    add_facet_point_attribute(m.entries(), f, floor_point, floor_uv);
    add_facet_point_attribute(m.entries(), f, wall_point, wall_uv);
    const int saved = surf_check;
    surf_check = 1;
    Work w;
    const Prepared p = prepare(m, solid, w);
    surf_check = saved;
    ASSERT_EQ(p.result, 0);
    ASSERT_EQ(p.replaced, 1);
    const std::vector<int> faces = solid_faces(w.items, 0);
    ASSERT_EQ(faces.size(), 2u);
    int total = 0;
    for (int fid : faces) {
        int pos = -1, n = 0;
        while (find_next_attribute(w.items, fid, 241103, &pos) == 0) {
            const attribute& a = w.items[fid].attributes->items[pos];
            const double x[3] = {a.values[0].d, a.values[1].d, a.values[2].d};
            // The point lies on this piece's surface, at its (u, v) there.
            const face* g = (const face*)w.items[fid].data;
            const double uv[2] = {a.values[3].d, a.values[4].d};
            double q[3];
            ASSERT_EQ(eval_gco_surface_points(w.items, g->surfid, 1, uv, q), 0);
            EXPECT_LT(dist(q, x), 1e-6) << "face " << fid;
            n++;
        }
        EXPECT_EQ(n, 1) << "face " << fid;
        total += n;
    }
    EXPECT_EQ(total, 2);
}
