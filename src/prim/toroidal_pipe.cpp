// Toroidal road of the pipe: a straight two-point string becomes two half cylinders per
// wall and every circular arc two half tori, all exact surfaces of revolution; a chain of
// arcs that closes a full turn becomes a ring without caps.
#include "prim/pipe_brep.h"

#include "blockops/block_copy.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/shared_geometry.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/ranges/iso_curves.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/record_lifecycle.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"
#include "prim/prim_entity_array.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// The value of pi, taken as 4 atan(1); each wall is split at this angle into two halves.
const double ring_pi = 4.0 * std::atan(1.0);

// Centre and frame columns of a conic: P = orient x vertex.
void conic_centre(const conic* c, double* centre, double* x, double* y, double* z)
{
    const double v[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    for (int i = 0; i < 3; ++i) {
        centre[i] = c->orient[i][0] * v[0] + c->orient[i][1] * v[1] + c->orient[i][2] * v[2];
        x[i] = c->orient[i][0];
        y[i] = c->orient[i][1];
        z[i] = c->orient[i][2];
    }
}

// Builds one cross-section at p from two in-plane directions: its plane and two half circles of
// radius r. The first arc runs from p + r u to p - r u and the second carries on back to p + r u,
// so the seams of the wall start at those two points.
int make_toroidal_pipe_section(const double* p, double r, const double* u, const double* v, plane** out_plane,
                               conic** arcs)
{
    double n[3];
    // Parallel or degenerate directions are turned away here, before a record exists that would
    // need releasing.
    if (unit_cross_product(u, v, n, 1e-6) != 0) return -1;
    // A right-handed frame: the section's v is n x u (v itself when it is unit and normal to u).
    double y[3];
    cross_product(n, u, y);
    double m[9], local[3];
    frame_from_columns(u, y, n, m);
    // The inverse of what conic_centre does: p is expressed in the frame, since a conic keeps its
    // centre in frame coordinates.
    point_in_frame(p, m, local);
    *out_plane = create_plane(PLANE_FRAME, n[0], n[1], n[2], -dot3(n, p), p, u, y);
    arcs[0] = create_conic(CONIC_ARC, local, r, 0.0, ring_pi, m);
    arcs[1] = create_conic(CONIC_ARC, local, r, ring_pi, 2.0 * ring_pi, m);
    if (*out_plane && arcs[0] && arcs[1]) return 0;
    // The three records are delivered as a set, so when one create fails the ones that succeeded
    // are released.
    if (*out_plane) free_flat_record(out_plane);
    for (int h = 0; h < 2; ++h)
        if (arcs[h]) free_conic(&arcs[h]);
    return -1;
}

// A straight start has no bend to orient the section, so a direction u normal to the tangent is
// made up. pt holds the start point followed by the tangent.
int make_string_pipe_start_frame(const double* pt, double r, double* u, plane** out_plane, conic** arcs)
{
    const double* t = pt + 3;
    int k = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(t[i]) < std::fabs(t[k])) k = i;
    // The smallest tangent component k is dropped and the other two are swapped with one sign
    // changed, which makes the dot product with t zero. For t = (0, 0, 2), k is 0, a is 1 and c is
    // 2, giving u = (0, 2, 0), then (0, 1, 0) once normalised. Dropping the smallest keeps u well
    // away from zero length.
    const int a = k == 0 ? 1 : 0;
    const int c = 3 - k - a;
    u[k] = 0.0;
    u[a] = t[c];
    u[c] = -t[a];
    double v[3];
    if (normalise_vector(u) != 0 || unit_cross_product(t, u, v, .001) != 0) return -1;
    return make_toroidal_pipe_section(pt, r, u, v, out_plane, arcs);
}

// Turns a line parallel to the axis, offset by r along u, from angle a0 to a1. Angle 0 therefore
// lies at u, which must be the direction in which the section's first arc starts, or the half
// cylinders would not meet the arcs.
srevolution* make_cylinder_pipe_surface(string* axis, const double* u, double r, double a0, double a1)
{
    string* g = copy_string(&axis);
    if (!g) return nullptr;
    const double shift[3] = {r * u[0], r * u[1], r * u[2]};
    // The shift is applied to the copy, so the caller's centre line stays where it is. Two points
    // are moved, which fits a straight two-point string.
    for (int i = 0; i < 2; ++i) add_vector3(g->sections[0].points[i], shift, g->sections[0].points[i]);
    generator* gen = create_generator(1200, GCO_STRING, &g);
    free_string(&g);
    if (!gen) return nullptr;
    srevolution* s = create_srevolution(SREVOLUTION_CURVES, a0, a1, &axis, &gen);
    free_generator(&gen);
    return s;
}

// Sweeps a half circle of the cross-section about the line through the path's centre along its
// plane normal.
srevolution* make_torus_pipe_surface(const conic* path, conic* arc)
{
    double c[3], x[3], y[3], z[3];
    conic_centre(path, c, x, y, z);
    const double seg[6] = {c[0], c[1], c[2], c[0] + z[0], c[1] + z[1], c[2] + z[2]};
    string* axis = create_string(STRING_OP_SEGMENT_ARRAY, seg, STRING_OP_END);
    generator* gen = create_generator(1200, GCO_CONIC, &arc);
    srevolution* s = nullptr;
    // The generator already stands at the start of the path, so the sweep is relative: a path from
    // 30 to 120 degrees is turned from 0 to 90, not from 30 to 120.
    if (axis && gen) s = create_srevolution(SREVOLUTION_CURVES, 0.0, path->end_angle - path->start_angle, &axis, &gen);
    if (axis) free_string(&axis);
    if (gen) free_generator(&gen);
    return s;
}

// The closing plane is read off the last swept arc, whose centre and axes give the origin and
// frame.
plane* make_toroidal_pipe_end_plane(const conic* arc)
{
    double c[3], x[3], y[3], z[3];
    conic_centre(arc, c, x, y, z);
    return create_plane(PLANE_FRAME, z[0], z[1], z[2], -dot3(z, c), c, x, y);
}

// Parameters 0 and 1 are the two ends of the arc, so one call on a section's first arc fills both
// of that section's points.
int arc_end_points(const conic* arc, double* out)
{
    const double t[2] = {0.0, 1.0};
    return eval_conic_points(arc, 2, t, 1, out);
}

int iso(const srevolution* s, int kind, double at, void** curve, int* type)
{
    return get_srevolution_iso_curve(s, kind, at, 1, type, curve);
}

// Builds one wall of radius r along n centre line curves. Curve slots 0 and 1 hold the start arcs;
// segment i then adds its seams at 4i+2 and 4i+3 and its end arcs at 4i+4 and 4i+5. Each segment
// starts from the end arcs of the one before, so the segments must be built in order. On failure
// the records made so far stay in out.
int make_toroidal_pipe_surfaces(double r, int n, const int32_t* ids, gco_data* entries, pipe_wall* out)
{
    // Twelve doubles per curve: start point, start tangent, end point, end tangent. Hence ev[12 i
    // + 6] is where segment i ends.
    std::vector<double> ev(12 * (size_t)n);
    for (int i = 0; i < n; ++i) {
        const double t[2] = {0.0, 1.0};
        if (eval_gco_curve_derivs(entries, ids[i], 2, t, 1, &ev[12 * i]) != 0) {
            print_error_msg("Error in evaluating pipe centre line points\n");
            return -1;
        }
    }
    init_pipe_wall(out, n, GCO_SREVOLUTION, GCO_CONIC);
    double u[3];
    conic* arcs[2] = {nullptr, nullptr};
    int rc = -1;
    if (entries[ids[0]].header->type == GCO_STRING) {
        rc = make_string_pipe_start_frame(&ev[0], r, u, &out->planes[0], arcs);
    } else {
        double c[3], x[3], y[3], z[3], v[3];
        conic_centre(static_cast<const conic*>(entries[ids[0]].data), c, x, y, z);
        // On a bend u points from the path's start to its centre, so the seams lie on the inner
        // and outer side. With the centre at the origin, the start at (5, 0, 0) and r = 1, the
        // first arc runs from (4, 0, 0) to (6, 0, 0).
        for (int k = 0; k < 3; ++k) u[k] = c[k] - ev[k];
        if (normalise_vector(u) == 0 && unit_cross_product(&ev[3], u, v, 1e-6) == 0)
            rc = make_toroidal_pipe_section(&ev[0], r, u, v, &out->planes[0], arcs);
    }
    if (rc != 0) {
        print_error_msg("Error in calculating pipe starting plane\n");
        return -1;
    }
    out->curves[0] = arcs[0];
    out->curves[1] = arcs[1];
    if (arc_end_points(arcs[0], &out->points[0]) != 0) {
        print_error_msg("Error in generation of pipe surfaces\n");
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        gco_data& ce = entries[ids[i]];
        // The cross-section this segment starts from: the start arcs for i = 0, otherwise the end
        // arcs of segment i - 1, since 4(i - 1) + 4 = 4i.
        conic* cur[2] = {static_cast<conic*>(out->curves[i == 0 ? 0 : 4 * i]),
                         static_cast<conic*>(out->curves[i == 0 ? 1 : 4 * i + 1])};
        int kind = 1;
        bool ok = true;
        if (ce.header->type == GCO_STRING) {
            // The cylinder's generator is the straight line and the torus's is the section arc, so
            // the two iso directions change roles. Swapping kind with 3 - kind keeps seams and end
            // arcs in the same slots for both.
            kind = 2;
            string* axis = static_cast<string*>(ce.data);
            out->surfaces[2 * i] = make_cylinder_pipe_surface(axis, u, r, 0.0, ring_pi);
            out->surfaces[2 * i + 1] = make_cylinder_pipe_surface(axis, u, r, ring_pi, 2.0 * ring_pi);
        } else {
            const conic* path = static_cast<const conic*>(ce.data);
            out->surfaces[2 * i] = make_torus_pipe_surface(path, cur[0]);
            out->surfaces[2 * i + 1] = make_torus_pipe_surface(path, cur[1]);
        }
        ok = out->surfaces[2 * i] && out->surfaces[2 * i + 1];
        const srevolution* ha = static_cast<srevolution*>(out->surfaces[2 * i]);
        const srevolution* hb = static_cast<srevolution*>(out->surfaces[2 * i + 1]);
        ok = ok && iso(ha, kind, 0.0, &out->curves[4 * i + 2], &out->curve_types[4 * i + 2]) == 0 &&
             iso(hb, kind, 0.0, &out->curves[4 * i + 3], &out->curve_types[4 * i + 3]) == 0 &&
             iso(ha, 3 - kind, 1.0, &out->curves[4 * i + 4], &out->curve_types[4 * i + 4]) == 0 &&
             iso(hb, 3 - kind, 1.0, &out->curves[4 * i + 5], &out->curve_types[4 * i + 5]) == 0;
        if (ok) {
            const conic* end_a = static_cast<const conic*>(out->curves[4 * i + 4]);
            double* vp = &out->points[3 * (2 * i + 2)];
            ok = out->curve_types[4 * i + 4] == GCO_CONIC && arc_end_points(end_a, vp) == 0;
            // The seam direction is taken afresh from the end section, because a bend turns it
            // along with the pipe. A cylinder after a bend would otherwise start at a stale angle
            // and miss the arcs it has to join.
            for (int k = 0; ok && k < 3; ++k) u[k] = vp[k] - ev[12 * i + 6 + k];
            ok = ok && normalise_vector(u) == 0;
        }
        if (!ok) {
            print_error_msg("Error in generation of pipe surfaces\n");
            return -1;
        }
    }
    // For n = 2 this is slot 8, the first end arc of the last segment.
    out->planes[1] = make_toroidal_pipe_end_plane(static_cast<const conic*>(out->curves[4 * n]));
    if (out->planes[1]) return 0;
    print_error_msg("Error in generation of pipe surfaces\n");
    return -1;
}

// Joins the last cross-section to the first when the arcs close a full turn: the caps go,
// the last segment's faces use the start arcs, and the array is compacted.
int close_toroidal_pipe_ring(int n, int walls, gco_data** items, int* count)
{
    gco_data* a = *items;
    // Array layout: the body, the start cap's pair, four entries per segment and wall, the end
    // cap's pair, then edges from e0 and vertices from v0. For n = 2 and one wall, e0 = 13, ne =
    // 10 and v0 = 33.
    const int e0 = 4 * n * walls + 5, ne = (4 * n + 2) * walls, v0 = e0 + 2 * ne;
    a[2].he_id = -1;
    a[4 * n * walls + 4].he_id = -1;
    brep* b = static_cast<brep*>(a[0].data);
    std::vector<int32_t> faces;
    // The caps are the first and last ids of the face list. Without them nothing links the walls,
    // so each wall becomes a shell of its own: two walls with n = 2 leave eight faces in two
    // shells of four.
    for (int i = 1; i + 1 < b->nfaces[0]; ++i) faces.push_back(b->faceid[i]);
    std::vector<int32_t> counts((size_t)walls, 2 * n);
    brep* nb = create_bsolid(BREP_SHELLS, 0, walls, counts.data(), faces.data());
    if (!nb) return -1;
    // The old body is released only once its replacement exists, so a failed create leaves entry 0
    // intact for the caller to release.
    free_brep(&b);
    a[0].data = nb;
    for (int w = 0; w < walls; ++w) {
        const int e = e0 + (4 * n + 2) * w;
        // The first face of the wall's last segment; the second is two entries on. With n = 2 and
        // one wall these are 8 and 10.
        const int fa = 4 + 4 * (w * n + n - 1);
        auto vx = [&](int c, int t) { return v0 + (2 * n + 2) * w + 2 * c + t; };
        for (int h = 0; h < 2; ++h) {
            face* f = static_cast<face*>(a[fa + 2 * h].data);
            // The end arc is the third entry of the torus face's loop.
            f->edgeptr[2] = e + h;
            edge* start = static_cast<edge*>(a[e + h].data);
            // The start arc bordered the removed cap; that side now belongs to the last segment's
            // face.
            start->faceid[0] = fa + 2 * h;
            edge* seam = static_cast<edge*>(a[e + 4 * (n - 1) + 2 + h].data);
            // The last seam now ends on the start section's vertex, which closes the loop.
            seam->vertid[1] = vx(0, h);
            vertex* v = static_cast<vertex*>(a[vx(0, h)].data);
            // The start vertex gains the arriving seam as its fourth edge. The result goes through
            // a temporary, so on failure the vertex still owns its old list.
            int32_t* list = static_cast<int32_t*>(realloc(v->edgelist, 4 * sizeof(int32_t)));
            if (!list) return -1;
            v->edgelist = list;
            v->edgelist[3] = e + 4 * (n - 1) + 2 + h;
            v->ncurves = 4;
        }
    }
    gco_block out{};
    if (copy_brep_block(a, 0, &out) != 0) return 0;
    // The old array is released only after the copy has been made from it.
    release_prim_entity_array(a, *count);
    *items = out.items;
    *count = out.count;
    return 0;
}

}  // namespace

int create_toroidal_pipe_brep(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count)
{
    *out_count = 0;
    *out_items = nullptr;
    const ppipe* rec = static_cast<const ppipe*>(static_cast<const psol*>(psol_entry.data)->sub);
    const int n = rec->ncurves;
    // Checked before anything is built, since the torus construction reads a centre, a radius
    // direction and an angle range that suit circular arcs alone.
    for (int i = 0; i < n; ++i) {
        const gco_data& ce = entries[rec->curves[i]];
        if (ce.header->type == GCO_CONIC && static_cast<const conic*>(ce.data)->form != 'a') {
            print_error_msg("Pipe centre line conic %d is not a circular arc\n", rec->curves[i]);
            return -1;
        }
    }
    gco_data* items = nullptr;
    int count = 0;
    // The assembler calls this with a wall's radius, so every wall follows the same centre line.
    auto wall = [&](double r, pipe_wall* w) { return make_toroidal_pipe_surfaces(r, n, rec->curves, entries, w); };
    if (assemble_pipe_array(&psol_entry, n, wall, &items, &count) != 0) return -1;
    if (n > 1) {
        // The casts are made before the types are known; the condition tests both types first, so
        // a string's data is never read as a conic.
        const conic* c0 = static_cast<const conic*>(entries[rec->curves[0]].data);
        const conic* c1 = static_cast<const conic*>(entries[rec->curves[1]].data);
        if (entries[rec->curves[0]].header->type == GCO_CONIC && entries[rec->curves[1]].header->type == GCO_CONIC &&
            6.283185307179586 - std::fabs(c1->end_angle - c0->start_angle) < .001 &&
            close_toroidal_pipe_ring(n, pipe_wall_count(rec, nullptr), &items, &count) != 0) {
            // The outputs were cleared on entry and are set only at the end, so a failure here
            // hands the caller no array.
            release_prim_entity_array(items, count);
            print_error_msg("Error in memory allocation\n");
            return -1;
        }
    }
    *out_count = count;
    *out_items = items;
    return 0;
}
