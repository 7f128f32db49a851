/*
 * Builds edges, faces and closed-form curves for the tests and measures how well a face's uv
 * curves follow its edges. Records refer to each other by block id, so a curve is stored before
 * its edge, and the surface and edges before the face. The circle makers turn surface parameters
 * into a centre, radius and axes, so that the arc's angle is the parameter running along it.
 * curvelist_is_valid walks a face's uses loop by loop, with uv_curve_deviation measuring distance
 * and uv_meets judging the joints.
 */
#include "brep/validate/brep_face_fixture.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/curve_projection.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <sstream>

int FaceModel::add_vertex(double x, double y, double z)
{
    vertex* v = create_vertex(-1);
    v->org[0] = x;
    v->org[1] = y;
    v->org[2] = z;
    v->solid = -1;
    return block.add(GCO_VERTEX, v);
}

// The curve goes into the block first because its end points are looked up by id. Two new vertices
// are made on each call, even where ends coincide, so neighbouring edges made here share no
// vertex.
int FaceModel::add_edge(int curve_type, void* curve)
{
    const int curve_id = block.add(curve_type, curve);
    double ends[6] = {0, 0, 0, 0, 0, 0};
    get_gco_curve_end_points(entries(), curve_id, ends);
    const int32_t faces[2] = {-1, -1};
    const int32_t verts[2] = {add_vertex(ends[0], ends[1], ends[2]), add_vertex(ends[3], ends[4], ends[5])};
    return block.add(GCO_EDGE, create_edge(EDGE_IDS, curve_id, 0, faces, verts));
}

// Uses of all loops lie end to end in edgeptr and direction, and nedges tells where each loop
// stops: loops of 3 and 1 uses give a total of 4, with the second loop at index 3. The face lies
// on the surface added last, so add_surface comes first.
int FaceModel::add_face(const std::vector<std::vector<edge_use>>& loops, int dirn)
{
    int total = 0;
    for (const auto& l : loops) total += (int)l.size();
    face* f = create_face(FACE_ARRAYS, -1, surface, (int)loops.size(), total, dirn);
    int k = 0;
    for (size_t l = 0; l < loops.size(); l++) {
        f->nedges[l] = (int)loops[l].size();
        for (const edge_use& u : loops[l]) {
            f->edgeptr[k] = u.id;
            f->direction[k] = u.direction;
            k++;
        }
    }
    return block.add(GCO_FACE, f);
}

conic* arc_about(const double* centre, double radius, double start, double end, const double* x_axis,
                 const double* normal)
{
    return make_arc(centre, radius, start, end, x_axis, normal);
}

// Angles beyond pi / 2 run over the pole and down the opposite side: with r = 1 and v = 0, the
// angles 0, pi / 2 and pi give (1, 0, 0), (0, 0, 1) and (-1, 0, 0).
conic* sphere_meridian(double r, double v, double u0, double u1)
{
    const double c[3] = {0, 0, 0};
    const double x[3] = {std::cos(v), std::sin(v), 0};
    const double n[3] = {std::sin(v), -std::cos(v), 0};   // n x x = z: the angle is the latitude
    return make_arc(c, r, u0, u1, x, n);
}

int add_pole_sphere_solid(SolidBlock& m, int* face_id, int* meridian)
{
    const double o[3] = {0, 0, 0};
    const int surface = m.add(GCO_SPHERE, create_sphere(3202, 1.0, o));
    const int over = m.add_edge(GCO_CONIC, sphere_meridian(1, 0, 0, M_PI));
    // The chord takes the meridian's two vertices in reverse order, so the loop closes on shared
    // vertices.
    const int back = m.add_edge(GCO_STRING, make_string({-1, 0, 0, 1, 0, 0}), m.edge_of(over)->vertid[1],
                                m.edge_of(over)->vertid[0]);
    const int f = m.add_face(surface, {{{over, 1}, {back, 1}}});
    if (face_id) *face_id = f;
    if (meridian) *meridian = over;
    return m.add_solid({f});
}

// The circle shrinks towards the poles: r = 2 and u = pi / 6 give radius 1.732 at height 1.
conic* sphere_parallel(double r, double u, double v0, double v1)
{
    const double c[3] = {0, 0, r * std::sin(u)};
    return make_arc(c, r * std::cos(u), v0, v1);
}

conic* torus_v_circle(double R, double r, double u, double v0, double v1)
{
    const double c[3] = {0, 0, r * std::sin(u)};
    return make_arc(c, R + r * std::cos(u), v0, v1);
}

// The axes match those of sphere_meridian, so u = 0 is the outermost point of the tube and u = pi
// / 2 its top.
conic* torus_u_circle(double R, double r, double v, double u0, double u1)
{
    const double c[3] = {R * std::cos(v), R * std::sin(v), 0};
    const double x[3] = {std::cos(v), std::sin(v), 0};
    const double n[3] = {std::sin(v), -std::cos(v), 0};
    return make_arc(c, r, u0, u1, x, n);
}

conic* slanted_cylinder_ellipse(double start, double end)
{
    const double s5 = std::sqrt(5.0);
    // The centre is given in the rotated frame: X / sqrt(5) + 2 N / sqrt(5) is (0, 0, 1) in space.
    // Adding the half axis sqrt(5) along X reaches (2, 0, 2), the point at angle 0.
    const double local_centre[3] = {1 / s5, 0, 2 / s5};
    conic* e = make_conic('e', local_centre, 0, s5, 2, start, end);
    const double X[3] = {2 / s5, 0, 1 / s5}, Y[3] = {0, 1, 0}, N[3] = {-1 / s5, 0, 2 / s5};
    for (int r = 0; r < 3; r++) {
        e->orient[r][0] = X[r];
        e->orient[r][1] = Y[r];
        e->orient[r][2] = N[r];
    }
    return e;
}

// Distances run from the uv curve to the edge curve, not back, so a uv curve covering just part of
// its edge still scores low. An evaluation or projection that fails returns 1e300, which exceeds
// any practical tolerance.
double uv_curve_deviation(gco_data* entries, int surface_id, int curve_id, const pcurve* uv)
{
    const int n = 41;
    double worst = 0;
    for (int i = 0; i < n; i++) {
        const double s = (double)i / (n - 1);
        double p[3], sp[3], foot[3], t = 0, dist = 0;
        if (eval_pcurve(uv, 1, &s, 1, p) != 0 || eval_gco_surface_points(entries, surface_id, 1, p, sp) != 0) return 1e300;
        if (project_point_to_gco_curve(entries, curve_id, sp, 1e-10, foot, &t, &dist) != 0) return 1e300;
        if (dist > worst) worst = dist;
    }
    return worst;
}

// Whether a and b agree within gap, or (closed direction, modulo) a whole period apart.
static bool uv_meets(double a, double b, double gap, bool closed, double period)
{
    double d = std::fabs(a - b);
    // Takes off the nearest whole number of periods: with period 6, values 0.5 and 12.5 differ by
    // 12, which is two periods and leaves 0.
    if (closed && period > 0) d = std::fabs(d - period * std::round(d / period));
    return d <= gap;
}

testing::AssertionResult curvelist_is_valid(gco_data* entries, int face_id, double tol, double uv_gap, bool modulo)
{
    const face* f = (const face*)entries[face_id].data;
    int cu = 0, cv = 0;
    double box[4];
    get_surface_closed_condition(entries, f->surfid, &cu, &cv, box);
    std::ostringstream why;
    int first = 0;
    for (int l = 0; l < f->ndom; first += f->nedges[l], l++) {
        const int count = f->nedges[l];
        for (int j = 0; j < count; j++) {
            const int i = first + j;
            const pcurve* c = f->curvelist[i];
            if (!c) return testing::AssertionFailure() << "use " << i << " has no uv curve";
            const int id = f->edgeptr[i];
            // Vertex loops and degenerate edges have no edge curve to compare with, so they get
            // just the joint check below.
            if (id > 0) {
                const edge* e = (const edge*)entries[id].data;
                const double dev = uv_curve_deviation(entries, f->surfid, e->curvid, c);
                if (!(dev <= tol)) return testing::AssertionFailure() << "use " << i << " strays " << dev << " from its edge";
                double ends[6], start_uv[3], sp[3];
                get_gco_curve_end_points(entries, e->curvid, ends);
                // A use against its edge starts at the curve's far end, the second triple in ends.
                // The deviation alone would accept a uv curve that runs backwards.
                const double* use_start = f->direction[i] > 0 ? ends : ends + 3;
                const double zero = 0;
                eval_pcurve(c, 1, &zero, 1, start_uv);
                eval_gco_surface_points(entries, f->surfid, 1, start_uv, sp);
                const double d = std::sqrt((sp[0] - use_start[0]) * (sp[0] - use_start[0]) +
                                           (sp[1] - use_start[1]) * (sp[1] - use_start[1]) +
                                           (sp[2] - use_start[2]) * (sp[2] - use_start[2]));
                if (!(d <= 10 * tol)) return testing::AssertionFailure() << "use " << i << " starts " << d << " from its start";
            }
            // The index wraps within the loop, so the last use is compared with the first, and a
            // loop of one use with its own start.
            const pcurve* next = f->curvelist[first + (j + 1) % count];
            if (!next) return testing::AssertionFailure() << "use " << first + (j + 1) % count << " has no uv curve";
            // Poles are stored relative to the curve's origin, so it is added before two curves
            // are compared. The first and last poles stand for the curve's ends.
            const double eu = c->origin[0] + c->points[c->npoints - 1][0], ev = c->origin[1] + c->points[c->npoints - 1][1];
            const double su = next->origin[0] + next->points[0][0], sv = next->origin[1] + next->points[0][1];
            if (!uv_meets(eu, su, uv_gap, modulo && cu == 1, box[2] - box[0]) ||
                !uv_meets(ev, sv, uv_gap, modulo && cv == 1, box[3] - box[1]))
                return testing::AssertionFailure() << "loop " << l << " opens after use " << i << ": (" << eu << ", " << ev
                                                   << ") to (" << su << ", " << sv << ")";
        }
    }
    return testing::AssertionSuccess();
}
