// Faces for the facetting tests, the corpus of the facet fuzz target and the benchmark:
// single faces of open solids on every surface type, with the exact area each encloses.
#pragma once

#include "facets/work_solid_fixture.h"

#include "brep/validate/brep_face_fixture.h"
#include "geom/eval/psurface_fixtures.h"
#include "geom/eval/ranges/iso_curves.h"
#include "model/surface_records.h"

#include <cmath>
#include <utility>
#include <vector>

using xy_loop = std::vector<std::pair<double, double>>;

// A face on the plane z = 0 (u = x, v = y) bounded by straight edges: outer loop
// anticlockwise, holes clockwise.
inline int polygon_face(FaceModel& m, const std::vector<xy_loop>& loops, int dirn = 1)
{
    m.add_surface(GCO_PLANE, create_plane(-1));
    std::vector<std::vector<edge_use>> uses;
    for (const xy_loop& l : loops) {
        std::vector<int> v;
        for (const auto& p : l) v.push_back(m.add_vertex(p.first, p.second, 0));
        std::vector<edge_use> u;
        for (size_t k = 0; k < l.size(); ++k) {
            const auto& a = l[k];
            const auto& b = l[(k + 1) % l.size()];
            int e = add_shared_edge(m, GCO_STRING, make_string({a.first, a.second, 0, b.first, b.second, 0}), v[k],
                                    v[(k + 1) % l.size()]);
            u.push_back({e, 1});
        }
        uses.push_back(u);
    }
    return m.add_face(uses, dirn);
}

inline double polygon_area(const std::vector<xy_loop>& loops)
{
    double a = 0;
    for (const xy_loop& l : loops)
        for (size_t k = 0; k < l.size(); ++k) {
            const auto& p = l[k];
            const auto& q = l[(k + 1) % l.size()];
            a += 0.5 * (p.first * q.second - q.first * p.second);
        }
    return a;
}

// A hole of a plate: a circle of radius r about (x, y), or, with half_length > 0, a slot
// along x of two half circles of radius r about (x -/+ half_length, y) and straight sides.
struct plate_hole {
    double x, y, r, half_length;
};

inline double plate_hole_area(const plate_hole& h)
{
    return M_PI * h.r * h.r + 4 * h.half_length * h.r;
}

inline double plate_hole_perimeter(const plate_hole& h)
{
    return 2 * M_PI * h.r + 4 * h.half_length;
}

// A width x height plate on the plane z = 0 (u = x, v = y) from the origin, its holes
// bounded by arcs (and straight sides for slots), each loop run clockwise.
inline int plate_face(FaceModel& m, double width, double height, const std::vector<plate_hole>& holes, int dirn = 1)
{
    m.add_surface(GCO_PLANE, create_plane(-1));
    const xy_loop outer = {{0, 0}, {width, 0}, {width, height}, {0, height}};
    std::vector<std::vector<edge_use>> uses(1);
    std::vector<int> corner;
    for (const auto& p : outer) corner.push_back(m.add_vertex(p.first, p.second, 0));
    for (size_t k = 0; k < outer.size(); ++k) {
        const auto& a = outer[k];
        const auto& b = outer[(k + 1) % outer.size()];
        uses[0].push_back({add_shared_edge(m, GCO_STRING, make_string({a.first, a.second, 0, b.first, b.second, 0}),
                                           corner[k], corner[(k + 1) % outer.size()]),
                           1});
    }
    for (const plate_hole& h : holes) {
        if (h.half_length <= 0) {
            const double c[3] = {h.x, h.y, 0};
            const int right = m.add_vertex(h.x + h.r, h.y, 0), left = m.add_vertex(h.x - h.r, h.y, 0);
            const int upper = add_shared_edge(m, GCO_CONIC, make_arc(c, h.r, 0, M_PI), right, left);
            const int lower = add_shared_edge(m, GCO_CONIC, make_arc(c, h.r, M_PI, 2 * M_PI), left, right);
            uses.push_back({{lower, -1}, {upper, -1}});
            continue;
        }
        const double x0 = h.x - h.half_length, x1 = h.x + h.half_length, y0 = h.y - h.r, y1 = h.y + h.r;
        const double c0[3] = {x0, h.y, 0}, c1[3] = {x1, h.y, 0};
        const int a = m.add_vertex(x0, y1, 0), b = m.add_vertex(x1, y1, 0), c = m.add_vertex(x1, y0, 0),
                  d = m.add_vertex(x0, y0, 0);
        const int top = add_shared_edge(m, GCO_STRING, make_string({x0, y1, 0, x1, y1, 0}), a, b);
        const int right_cap = add_shared_edge(m, GCO_CONIC, make_arc(c1, h.r, -M_PI / 2, M_PI / 2), c, b);
        const int bottom = add_shared_edge(m, GCO_STRING, make_string({x1, y0, 0, x0, y0, 0}), c, d);
        const int left_cap = add_shared_edge(m, GCO_CONIC, make_arc(c0, h.r, M_PI / 2, 3 * M_PI / 2), a, d);
        uses.push_back({{top, 1}, {right_cap, -1}, {bottom, 1}, {left_cap, -1}});
    }
    return m.add_face(uses, dirn);
}

// Part of the cylinder of radius 2 about z between angles v0 and v1 and heights z0 and z1,
// facing outwards. The cylinder's Su x Sv points inwards (u along z, v the angle), so the
// face is reversed, its loop anticlockwise in (u, v).
inline int cylinder_face(FaceModel& m, double v0, double v1, double z0, double z1)
{
    const double o[3] = {0, 0, 0}, a[3] = {0, 0, z0}, b[3] = {0, 0, z1};
    m.add_surface(GCO_CYLINDER, create_cylinder(3002, 2.0, o));
    const double c0 = 2 * std::cos(v0), s0 = 2 * std::sin(v0), c1 = 2 * std::cos(v1), s1 = 2 * std::sin(v1);
    const int p = m.add_vertex(c0, s0, z0), q = m.add_vertex(c1, s1, z0), r = m.add_vertex(c0, s0, z1),
              t = m.add_vertex(c1, s1, z1);
    const int bottom = add_shared_edge(m, GCO_CONIC, make_arc(a, 2, v0, v1), p, q);
    const int right = add_shared_edge(m, GCO_STRING, make_string({c1, s1, z0, c1, s1, z1}), q, t);
    const int top = add_shared_edge(m, GCO_CONIC, make_arc(b, 2, v0, v1), r, t);
    const int left = add_shared_edge(m, GCO_STRING, make_string({c0, s0, z1, c0, s0, z0}), r, p);
    return m.add_face({{{left, -1}, {top, 1}, {right, -1}, {bottom, -1}}}, -1);
}

// Part of the cone about z from its apex at (0, 0, -1) up to its rim of radius 1 at z = 0
// (half-angle 45 degrees, u along the generator, v the angle) between angles v0 and v1,
// facing outwards; the cone's Su x Sv points inwards, so the face is reversed. Its loop runs
// up the generator at v0, along the rim and down the generator at v1, to the apex vertex.
// Its area is (v1 - v0) / 2 x sqrt(2).
inline int cone_apex_face(FaceModel& m, double v0, double v1)
{
    const double o[3] = {0, 0, 0}, apex[3] = {0, 0, -1};
    m.add_surface(GCO_CONE, create_cone(3102, 1.0, M_PI / 4, o));
    const double c0 = std::cos(v0), s0 = std::sin(v0), c1 = std::cos(v1), s1 = std::sin(v1);
    const int a = m.add_vertex(apex[0], apex[1], apex[2]), p = m.add_vertex(c0, s0, 0), q = m.add_vertex(c1, s1, 0);
    const int up = add_shared_edge(m, GCO_STRING, make_string({apex[0], apex[1], apex[2], c0, s0, 0}), a, p);
    const int rim = add_shared_edge(m, GCO_CONIC, make_arc(o, 1, v0, v1), p, q);
    const int down = add_shared_edge(m, GCO_STRING, make_string({c1, s1, 0, apex[0], apex[1], apex[2]}), q, a);
    return m.add_face({{{up, 1}, {rim, 1}, {down, 1}}}, -1);
}

// Sphere of radius 3 (u latitude, v longitude; Su x Sv inwards): the outward patch between
// latitudes u0 and u1 and longitudes v0 and v1.
inline int sphere_patch(FaceModel& m, double u0, double u1, double v0, double v1)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_SPHERE, create_sphere(3202, 3.0, o));
    auto at = [&](double u, double v) {
        return m.add_vertex(3 * std::cos(u) * std::cos(v), 3 * std::cos(u) * std::sin(v), 3 * std::sin(u));
    };
    const int a = at(u0, v0), b = at(u0, v1), c = at(u1, v1), d = at(u1, v0);
    const int low = add_shared_edge(m, GCO_CONIC, sphere_parallel(3, u0, v0, v1), a, b);
    const int east = add_shared_edge(m, GCO_CONIC, sphere_meridian(3, v1, u0, u1), b, c);
    const int high = add_shared_edge(m, GCO_CONIC, sphere_parallel(3, u1, v0, v1), d, c);
    const int west = add_shared_edge(m, GCO_CONIC, sphere_meridian(3, v0, u0, u1), a, d);
    return m.add_face({{{west, 1}, {high, 1}, {east, -1}, {low, -1}}}, -1);
}


// Half of the rational B-spline cylinder of radius 2 and height 3 (u along the circle with
// a C0 knot at the quarter, v the height; Su x Sv outwards).
inline int rational_half_cylinder(FaceModel& m)
{
    m.add_surface(GCO_PSURFACE, psurface_fixtures::make_cylinder_patch(2, 2.0, 3.0));
    const double o[3] = {0, 0, 0}, c3[3] = {0, 0, 3};
    const int a = m.add_vertex(2, 0, 0), b = m.add_vertex(-2, 0, 0), c = m.add_vertex(2, 0, 3), d = m.add_vertex(-2, 0, 3);
    const int bottom = add_shared_edge(m, GCO_CONIC, make_arc(o, 2, 0, M_PI), a, b);
    const int right = add_shared_edge(m, GCO_STRING, make_string({-2, 0, 0, -2, 0, 3}), b, d);
    const int top = add_shared_edge(m, GCO_CONIC, make_arc(c3, 2, 0, M_PI), c, d);
    const int left = add_shared_edge(m, GCO_STRING, make_string({2, 0, 3, 2, 0, 0}), c, a);
    return m.add_face({{{bottom, 1}, {right, 1}, {top, -1}, {left, 1}}});
}

// The full closed turn of the rational B-spline cylinder of radius 2 and height 3, one face
// across its seam: the seam line used twice, up on the side u = 4 and down on u = 0
// (Su x Sv outwards).
inline int closed_cylinder_band(FaceModel& m)
{
    m.add_surface(GCO_PSURFACE, psurface_fixtures::make_cylinder_patch(4, 2.0, 3.0));
    const double o[3] = {0, 0, 0}, c3[3] = {0, 0, 3};
    const int a = m.add_vertex(2, 0, 0), c = m.add_vertex(2, 0, 3);
    const int bottom = add_shared_edge(m, GCO_CONIC, make_arc(o, 2, 0, 2 * M_PI), a, a);
    const int top = add_shared_edge(m, GCO_CONIC, make_arc(c3, 2, 0, 2 * M_PI), c, c);
    const int seam = add_shared_edge(m, GCO_STRING, make_string({2, 0, 0, 2, 0, 3}), a, c);
    return m.add_face({{{seam, -1}, {bottom, 1}, {seam, 1}, {top, -1}}});
}

// A thread flank: the cubic B-spline band between two helices of `turns` turns, of radius
// 0.3 (v = 0) and 0.25 (v = 1, raised by 0.03), pitch 0.07, eight poles a turn; u runs
// over the poles' spans. The whole band is the face, bounded by its two helices (iso curves)
// and the two rulings at its ends.
inline int helical_band(FaceModel& m, int turns)
{
    const int per_turn = 8, degree = 3, n = turns * per_turn + 1;
    std::vector<double> poles, knots;
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / per_turn, r = row ? 0.25 : 0.3;
            poles.insert(poles.end(), {r * std::cos(a), r * std::sin(a), 0.07 * i / per_turn + 0.03 * row, 1.0});
        }
    knots.assign(degree - 1, 0.0);
    for (int k = 0; k <= n - degree; ++k) knots.push_back(k);
    knots.insert(knots.end(), degree - 1, static_cast<double>(n - degree));
    psurface* s = make_psurface('n', degree, 1, n, 2, poles, knots, {0.0, 1.0}, 0);
    m.add_surface(GCO_PSURFACE, s);
    pcurve* low = nullptr;
    pcurve* high = nullptr;
    get_psurface_iso_curve(s, 2, 0.0, 1, &low);
    get_psurface_iso_curve(s, 2, 1.0, 1, &high);
    const double* first = &poles[0];
    const double* last = &poles[4 * (n - 1)];
    const double* first_high = &poles[4 * n];
    const double* last_high = &poles[4 * (2 * n - 1)];
    const int a = m.add_vertex(first[0], first[1], first[2]), b = m.add_vertex(last[0], last[1], last[2]);
    const int c = m.add_vertex(last_high[0], last_high[1], last_high[2]), d = m.add_vertex(first_high[0], first_high[1], first_high[2]);
    const int bottom = add_shared_edge(m, GCO_PCURVE, low, a, b);
    const int end = add_shared_edge(m, GCO_STRING, make_string({last[0], last[1], last[2], last_high[0], last_high[1], last_high[2]}), b, c);
    const int top = add_shared_edge(m, GCO_PCURVE, high, d, c);
    const int start = add_shared_edge(m, GCO_STRING, make_string({first_high[0], first_high[1], first_high[2], first[0], first[1], first[2]}), d, a);
    return m.add_face({{{bottom, 1}, {end, 1}, {top, -1}, {start, 1}}});
}

