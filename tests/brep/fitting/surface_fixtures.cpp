// Surface record builders of the fitting and constraint tests.
#include "surface_fixtures.h"

#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <vector>

// Builds plane, cylinder, sphere, swept-surface and edge records from plain points and directions.
// The swept builders make their axis or directrix with fixture_line, pass it with the caller's
// curve to the create call, then free both, so the caller owns only the returned surface.
// fixture_edge instead adds its records to the TestBlock and links them by the ids that add
// returns.
plane* fixture_plane(const double* org, const double* uvec, const double* vvec)
{
    double n[3];
    unit_cross_product(uvec, vvec, n, 1e-12);
    // Chosen so that n · p + d = 0 at org: org (2, 0, 0) with Y and Z gives n = (1, 0, 0), d = -2.
    const double d = -(n[0] * org[0] + n[1] * org[1] + n[2] * org[2]);
    return create_plane(PLANE_FRAME, n[0], n[1], n[2], d, org, uvec, vvec);
}

cylinder* fixture_cylinder(const double* point, const double* axis, double radius)
{
    double ref[3] = {1, 0, 0};
    // For a unit axis within 45 degrees of x, ref switches to y, so it cannot be parallel to the
    // axis.
    if (axis[0] * axis[0] > 0.5) ref[0] = 0, ref[1] = 1;
    return create_cylinder(CYLINDER_FULL, radius, point, ref, axis);
}

sphere* fixture_sphere(const double* centre, double radius)
{
    const double ref[3] = {1, 0, 0}, axis[3] = {0, 0, 1};
    return create_sphere(SPHERE_FULL, radius, centre, ref, axis);
}

string* fixture_line(const double* p0, const double* p1)
{
    return make_string({p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]});
}

srevolution* fixture_srev(const double* a0, const double* a1, int curve_type, void* curve, double start, double end)
{
    string* axis = fixture_line(a0, a1);
    generator* g = make_generator(curve_type, curve);
    srevolution* s = create_srevolution(SREVOLUTION_CURVES, start, end, &axis, &g);
    free_string(&axis);
    free_generator(&g);
    // The caller's curve ends here and must not be used afterwards.
    free_record(curve_type, curve);
    return s;
}

tcylinder* fixture_tcyl(int curve_type, void* curve, const double* dir, double low, double high)
{
    const double o[3] = {0, 0, 0};
    // Starting at the origin makes dir a displacement, length included.
    string* d = fixture_line(o, dir);
    void* dv = d;
    void* cv = curve;
    tcylinder* t = create_tcylinder(TCYLINDER_CURVES, low, high, 3, &dv, curve_type, &cv);
    free_string(&d);
    free_record(curve_type, curve);
    return t;
}

int fixture_edge(TestBlock& b, int type, void* record, const double* a, const double* e,
                 std::vector<vertex_data>& vertices, int* curve)
{
    *curve = b.add(type, record);
    const int32_t none[1] = {0};
    const int v0 = b.add(GCO_VERTEX, create_vertex(VERTEX_EDGES, a, 0, 0, none));
    const int v1 = b.add(GCO_VERTEX, create_vertex(VERTEX_EDGES, e, 0, 0, none));
    // The -1 entries stand for no face; vids keeps the order a, then e.
    const int32_t fids[2] = {-1, -1}, vids[2] = {v0, v1};
    vertices.assign(2, vertex_data{});
    vertices[0].vertex_id = v0;
    vertices[1].vertex_id = v1;
    return b.add(GCO_EDGE, create_edge(EDGE_IDS, *curve, 0, fids, vids));
}
