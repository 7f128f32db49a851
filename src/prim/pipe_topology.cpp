// Faces, edges and vertices of a pipe, common to the segment and the toroidal road: the two
// planar caps (annuli with two walls), two four-sided faces per segment and wall over the
// half tubes' parameter boxes, and the arcs and seams between them.
#include "prim/pipe_brep.h"

#include "geom/eval/base/shared_geometry.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/psol_records.h"
#include "model/record_lifecycle.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "prim/prim_entity_array.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const double cap_pi = 4.0 * std::atan(1.0);

// The two half circles of radius r about the plane's uv origin, counter-clockwise.
void cap_circle(double r, pcurve** halves)
{
    // Three rational quadratic pieces of pi / 3 make a half. The odd poles are where the end
    // tangents of a piece meet, r / cos(pi / 6) from the origin, with weight cos(pi / 6): for r =
    // 1 the first is (1, 0.577) and the middle one (0, 1.155).
    const double c = std::cos(cap_pi / 3.0), s = std::sin(cap_pi / 3.0), q = std::tan(cap_pi / 6.0);
    const double w = std::cos(cap_pi / 6.0);
    const double first[7][3] = {{r, 0, 1}, {r, r * q, w}, {r * c, r * s, 1}, {0, r / s, w},
                                {-r * c, r * s, 1}, {-r, r * q, w}, {-r, 0, 1}};
    const double knots[8] = {0, 0, cap_pi / 3, cap_pi / 3, 2 * cap_pi / 3, 2 * cap_pi / 3, cap_pi, cap_pi};
    const double origin[3] = {0, 0, 0}, ext[2] = {0, cap_pi};
    for (int h = 0; h < 2; ++h) {
        double pts[28];
        // Negating both coordinates turns the half by pi, so half 1 runs from (-r, 0) back to (r,
        // 0) and the pair closes.
        const double sign = h == 0 ? 1.0 : -1.0;
        for (int i = 0; i < 7; ++i) {
            pts[4 * i] = sign * first[i][0];
            pts[4 * i + 1] = sign * first[i][1];
            pts[4 * i + 2] = 0.0;
            pts[4 * i + 3] = first[i][2];
        }
        halves[h] = create_pcurve(PCURVE_NURBS, 2, 7, pts, knots, origin, 0, ext, 0, 1, 0, 1, 1);
    }
}

// The first loop bounds the cap and the second, for the inner wall, is a hole. Its halves are
// reversed one by one and its edges used with sense -1; the order A, B still chains, because
// reversed A ends at angle 0, where reversed B starts.
int make_pipe_cap_face(gco_data* items, const plane* pl, int sense, const double* radii, int walls, int plane_slot,
                       const int32_t* edge_ids)
{
    plane* copy = create_plane(PLANE_FRAME, pl->a, pl->b, pl->c, pl->d, pl->org, pl->uvec, pl->vvec);
    if (set_prim_slot(items, plane_slot, GCO_PLANE, copy) != 0) return -1;
    int32_t sizes[2] = {2, 2}, senses[4] = {1, 1, -1, -1};
    pcurve* uv[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int w = 0; w < walls; ++w) {
        cap_circle(radii[w], uv + 2 * w);
        if (w > 0)
            for (int h = 0; h < 2; ++h)
                if (uv[2 * w + h]) reverse_pcurve(&uv[2 * w + h]);
    }
    return set_prim_slot(items, plane_slot + 1, GCO_FACE,
                         create_prim_face(0, plane_slot, walls, sizes, edge_ids, senses, uv, sense));
}

// The first two edges run with the loop and the last two against it, hence the senses. The caller
// must order the edges to suit which parameter runs along the pipe.
int make_pipe_wall_face(gco_data* items, const double* box, int surface_slot, const int32_t* edges, int sense)
{
    pcurve* uv[4];
    create_uv_box_loop(box[0], box[2], box[1], box[3], 0, 0, uv);
    const int32_t four[1] = {4}, senses[4] = {1, 1, -1, -1};
    return set_prim_slot(items, surface_slot + 1, GCO_FACE,
                         create_prim_face(0, surface_slot, 1, four, edges, senses, uv, sense));
}

}  // namespace

int make_pipe_topology(gco_data* items, int n, int walls, const double* radii, std::vector<pipe_wall>& wl)
{
    // Edges, curves and vertices follow in blocks, each curve lying ne slots after its edge. For n
    // = 2 and one wall e0 = 13, ne = 10 and v0 = 33; with 6 vertices that fills the 39 slots
    // assemble_pipe_array reserves.
    const int e0 = 4 * n * walls + 5, ne = (4 * n + 2) * walls, v0 = e0 + 2 * ne;
    const int end_cap = 4 * n * walls + 3;
    // Caps.
    const int32_t start_ids[4] = {e0, e0 + 1, e0 + 4 * n + 2, e0 + 4 * n + 3};
    const int32_t end_ids[4] = {e0 + 4 * n, e0 + 4 * n + 1, e0 + 8 * n + 2, e0 + 8 * n + 3};
    // On the segment road the plane normals follow the centre-line tangent, which points into the
    // pipe at its start, so that cap takes sense -1 and the end cap 1.
    if (make_pipe_cap_face(items, wl[0].planes[0], -1, radii, walls, 1, start_ids) != 0 ||
        make_pipe_cap_face(items, wl[0].planes[1], 1, radii, walls, end_cap, end_ids) != 0)
        return report_prim_slot_failure(end_cap);
    for (int w = 0; w < walls; ++w) {
        pipe_wall& pw = wl[w];
        const int e = e0 + (4 * n + 2) * w;
        for (int s = 0; s < n; ++s) {
            for (int h = 0; h < 2; ++h) {
                const int slot = 3 + 4 * (w * n + s) + 2 * h;
                const int type = pw.surface_types[2 * s + h];
                double box[4];
                // On a psurface u runs along the pipe and v round it, so the surface normal points
                // at the centre line. The outer wall flips it to leave the material; the inner
                // wall keeps it.
                int sense = w == 0 ? -1 : 1;
                int32_t ids[4];
                bool torus = false;
                if (type == GCO_PSURFACE) {
                    get_psurface_param_range(static_cast<psurface*>(pw.surfaces[2 * s + h]), box);
                } else {
                    const srevolution* sr = static_cast<srevolution*>(pw.surfaces[2 * s + h]);
                    get_srevolution_param_range(sr, box);
                    torus = sr->generator->curve_type == GCO_CONIC;
                }
                // The end arcs of segment s - 1 serve as start arcs of segment s: 4 (s - 1) + 4 +
                // h = 4 s + h.
                const int start_arc = s == 0 ? h : 4 * s + h;  // edge at the segment's start
                const int end_arc = 4 * s + 4 + h;
                const int seam_lo = 4 * s + 2 + h;              // seam at v = vmin (A: angle 0, B: angle pi)
                // Half B starts at angle pi and ends at angle 0, so its upper seam is half A's
                // lower one.
                const int seam_hi = 4 * s + 3 - h;
                if (torus) {
                    // With a conic generator the two parameters change places: the loop starts
                    // with the arc at the segment's start, and the swap turns the normal round as
                    // well.
                    sense = -sense;
                    const int32_t t[4] = {e + start_arc, e + seam_hi, e + end_arc, e + seam_lo};
                    std::copy(t, t + 4, ids);
                } else {
                    const int32_t t[4] = {e + seam_lo, e + end_arc, e + seam_hi, e + start_arc};
                    std::copy(t, t + 4, ids);
                }
                if (set_prim_slot(items, slot, type, pw.surfaces[2 * s + h]) != 0) return report_prim_slot_failure(slot);
                // The array owns the surface now; clearing the pointer keeps release_pipe_wall
                // from freeing it a second time.
                pw.surfaces[2 * s + h] = nullptr;
                if (make_pipe_wall_face(items, box, slot, ids, sense) != 0) return report_prim_slot_failure(slot + 1);
            }
        }
        // Edges and their curves.
        auto fa = [&](int s) { return 4 + 4 * (w * n + s); };
        auto vx = [&](int c, int t) { return v0 + (2 * n + 2) * w + 2 * c + t; };
        for (int k = 0; k < 4 * n + 2; ++k) {
            int32_t faces[2], verts[2];
            if (k < 2) {
                faces[0] = 2, faces[1] = fa(0) + 2 * k;
                // Arc A goes from angle 0 to pi and arc B back again, so the end vertices swap
                // with k.
                verts[0] = vx(0, k), verts[1] = vx(0, 1 - k);
            } else {
                const int s = (k - 2) / 4, r = (k - 2) % 4;
                if (r < 2) {  // seams
                    faces[0] = fa(s), faces[1] = fa(s) + 2;
                    verts[0] = vx(s, r), verts[1] = vx(s + 1, r);
                } else {      // arcs at the end of segment s
                    const int h = r - 2;
                    faces[0] = s < n - 1 ? fa(s) + 2 * h : end_cap + 1;
                    faces[1] = s < n - 1 ? fa(s + 1) + 2 * h : fa(s) + 2 * h;
                    verts[0] = vx(s + 1, h), verts[1] = vx(s + 1, 1 - h);
                }
            }
            const int slot = e + k;
            const int ctype = pw.curve_types[k];
            if (ctype == GCO_PCURVE) rebase_points_on_first(static_cast<pcurve*>(pw.curves[k]));
            if (set_prim_slot(items, slot + ne, ctype, pw.curves[k]) != 0) return report_prim_slot_failure(slot + ne);
            pw.curves[k] = nullptr;
            if (set_prim_slot(items, slot, GCO_EDGE, create_edge(EDGE_IDS, slot + ne, 2, faces, verts)) != 0)
                return report_prim_slot_failure(slot);
        }
        // Vertices.
        for (int c = 0; c <= n; ++c)
            for (int t = 0; t < 2; ++t) {
                // A vertex lists the two arcs of its cross-section, then the seam leaving it and
                // the seam reaching it where they exist. For n = 2, c = 1, t = 0 these are edges
                // 4, 5, 6 and 2 of the wall.
                std::vector<int32_t> edges;
                if (c == 0)
                    edges = {e, e + 1, e + 2 + t};
                else if (c < n)
                    edges = {e + 4 * c, e + 4 * c + 1, e + 4 * c + 2 + t, e + 4 * c - 2 + t};
                else
                    edges = {e + 4 * n, e + 4 * n + 1, e + 4 * n - 2 + t};
                const int slot = vx(c, t);
                if (set_prim_slot(items, slot, GCO_VERTEX,
                                  create_vertex(VERTEX_EDGES, &pw.points[3 * (2 * c + t)], 0, (int)edges.size(),
                                                edges.data())) != 0)
                    return report_prim_slot_failure(slot);
            }
    }
    return 0;
}

void init_pipe_wall(pipe_wall* w, int n, int surface_type, int curve_type)
{
    w->surfaces.assign(2 * (size_t)n, nullptr);
    w->surface_types.assign(2 * (size_t)n, surface_type);
    w->curves.assign(4 * (size_t)n + 2, nullptr);
    w->curve_types.assign(4 * (size_t)n + 2, curve_type);
    w->points.assign(3 * (2 * (size_t)n + 2), 0.0);
}

// When given, radii must have room for two values even if the answer is 1. An inner radius that is
// zero, negative or not below the outer one gives a pipe without a bore: 5 and 5 count as one
// wall.
int pipe_wall_count(const ppipe* rec, double* radii)
{
    if (radii) {
        radii[0] = rec->param1;
        radii[1] = rec->param2;
    }
    return (rec->param2 > 0.0 && rec->param1 - rec->param2 > 0.0) ? 2 : 1;
}

int assemble_pipe_array(const gco_data* psol_entry, int n, const std::function<int(double, pipe_wall*)>& make_wall,
                        gco_data** items, int* count)
{
    *items = nullptr;
    *count = 0;
    const ppipe* rec = static_cast<const ppipe*>(static_cast<const psol*>(psol_entry->data)->sub);
    double radii[2];
    const int walls = pipe_wall_count(rec, radii);
    std::vector<pipe_wall> wl((size_t)walls);
    int rc = 0;
    for (int w = 0; w < walls && rc == 0; ++w) rc = make_wall(radii[w], &wl[w]);
    if (rc == 0) {
        *count = walls * (14 * n + 6) + 5;
        *items = new_prim_entity_array(psol_entry, *count);
        rc = *items ? 0 : -1;
    }
    if (rc == 0) {
        std::vector<int32_t> faces((size_t)2 * n * walls + 2);
        // Faces take the even slots from the start cap's to the end cap's: 2, 4 .. 12 for n = 2
        // and one wall.
        for (size_t i = 0; i < faces.size(); ++i) faces[i] = 2 * (int)i + 2;
        if (set_prim_solid_slot(*items, psol_entry->he_id, (int)faces.size(), faces.data()) != 0)
            rc = report_prim_slot_failure(0);
        else
            rc = make_pipe_topology(*items, n, walls, radii, wl);
        // Records already moved go with the array; the rest are still held by wl and freed below.
        if (rc != 0) {
            release_prim_entity_array(*items, *count);
            *items = nullptr;
        }
    }
    // Needed after success too, as the planes were only copied into the array.
    for (pipe_wall& w : wl) release_pipe_wall(&w);
    return rc;
}
