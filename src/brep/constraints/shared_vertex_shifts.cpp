// Shared vertex shifts and the conic test.
#include "brep/constraints/shared_vertex_shifts.h"

#include "brep/fitting/edge_intersection_curves.h"
#include "brep/fitting/repair_trace.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_intersection.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/srevolution_snap.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>

// Moves the two end vertices of an edge onto a surface that has just been changed, and tests
// whether two conics describe the same arc. The shift runs in two passes. The first projects both
// vertices on the surface and decides how freely each may move. The second settles one common iso
// value, then writes positions and vertex table entries. The table is the state shared with later
// calls: what one edge records as holding a vertex limits how the next edge may move it. The conic
// test compares model frames, not the stored vertex and matrix.
int same_conic(const conic* a, const conic* b, double t)
{
    if (!a || !b || a->form != b->form || std::fabs(a->hmajor - b->hmajor) > t) return 0;
    if (a->form != 'a' && std::fabs(a->hminor - b->hminor) > t) return 0;
    double ca[3], xa[3], ya[3], na[3], cb[3], xb[3], yb[3], nb[3];
    const double va[3] = {a->vertex.x, a->vertex.y, a->vertex.z}, vb[3] = {b->vertex.x, b->vertex.y, b->vertex.z};
    apply_matrix_to_vector(va, &a->orient[0][0], ca, xa, ya, na);
    apply_matrix_to_vector(vb, &b->orient[0][0], cb, xb, yb, nb);
    for (int k = 0; k < 3; k++)
        if (std::fabs(ca[k] - cb[k]) > t || std::fabs(xa[k] - xb[k]) > t || std::fabs(ya[k] - yb[k]) > t) return 0;
    const double d = dot3(na, nb);
    if (std::fabs(1.0 - std::fabs(d)) > t || std::fabs(1.0 - d) > t) return 0;
    if (std::fabs(a->start_angle - b->start_angle) > t || std::fabs(a->end_angle - b->end_angle) > t) return 0;
    return 1;
}

namespace {

// Returns the record of entity id and its type code. A negative id, a missing block or an empty
// entity gives null with type 0, but an id past the end of the block is not caught.
void* svs_record(gco_data* gco, int id, int* type)
{
    *type = 0;
    if (!gco || id < 0 || !gco[id].header || !gco[id].data) return nullptr;
    *type = gco[id].header->type;
    return gco[id].data;
}

// Both minima are compared with squared lengths, so a vanishing tangent counts as no crossing. The
// cosine limit 0.9 asks for an angle of about 26 degrees or more: (1,0,0) against (1,1,0) gives
// 0.707 and crosses.
bool crossing(const double* d, const double* t, double dd_min, double tt_min)
{
    const double dd = dot3(d, d), tt = dot3(t, t);
    if (!(dd > dd_min && tt > tt_min)) return false;
    return std::fabs(dot3(d, t)) / std::sqrt(dd * tt) < 0.9;
}

void trace_shift(const char* label, int vertex_id, const double* from, const double* to)
{
    if (!fix_solid_trace) return;
    print_debug_msg("%s vertex %d shift ", label, vertex_id);
    for (int k = 0; k < 3; k++) print_continue_msg(" %-.8f", to[k] - from[k]);
    print_continue_msg(" \n");
}

} // namespace

int shift_constrained_vertices(gco_data* gco, int surf, int edge_index, int direction, double* iso, const char* label,
                               edge_data* edges, vertex_data* vertices)
{
    int stype = 0;
    void* srec = svs_record(gco, surf, &stype);
    const edge_data& ed = edges[edge_index];
    int etype = 0;
    const edge* er = (const edge*)svs_record(gco, ed.edge_id, &etype);
    if (!srec || !er) return -1;
    const int curve = er->curvid;
    double box[4] = {0, 0, 0, 0};
    bool have_box = false;
    if (stype == GCO_SREVOLUTION) {
        int uf[2] = {0, 0}, vf[2] = {0, 0};
        // A failed snap is only traced. The shift goes on without the box, and the end parameters
        // are then not snapped to its limits.
        if (snap_srevolution_generator_to_axis((srevolution*)srec, 1e-5, uf, vf, box) != 0) {
            if (fix_solid_trace) print_debug_msg("Error in degenerate srev processing for surface %d\n", surf);
        } else {
            have_box = true;
        }
    }
    const bool iso_edge = direction == 1 || direction == 2;
    double uv[2][2], p[2], pos[2][3], deriv[2][6];
    // How each vertex may move: 0 goes straight onto the edge, 1 slides along the curve that
    // already holds it, 2 stays where it is.
    int kind[2] = {0, 0};
    vertex* vr[2];
    for (int k = 0; k < 2; k++) {
        vertex_data& vd = vertices[ed.vert_index[k]];
        int vt = 0;
        vr[k] = (vertex*)svs_record(gco, vd.vertex_id, &vt);
        if (!vr[k]) return -1;
        copy3(vr[k]->org, pos[k]);
        double ev[9];
        uv[k][0] = uv[k][1] = 0;
        // Both vertices are projected before either is written, so a failed projection leaves the
        // edge's vertices and the table unchanged.
        if (invert_point_on_gco_surface(pos[k], gco, surf, 1e-10, 0, 1, ev, uv[k]) != 0) return -1;
        copy3(ev + 3, deriv[k]);
        copy3(ev + 6, deriv[k] + 3);
        if (iso_edge) {
            const int at = direction - 1;
            p[k] = uv[k][at];
            // One point can have several parameters, as at a pole or a seam. When the inverted
            // value is more than 0.01 from the wanted iso value, the iso value is tried, and it is
            // kept only if it gives the same surface point within 1e-4. Without this the mean
            // taken below could land far from both ends.
            if (std::fabs(p[k] - *iso) > 0.01) {
                double tryuv[2] = {uv[k][0], uv[k][1]};
                tryuv[at] = *iso;
                double sd[9];
                if (eval_surface_point_derivs(gco, surf, 1, tryuv, sd) == 0 && dist3(sd, ev) <= 1e-4) {
                    p[k] = *iso;
                    uv[k][at] = *iso;
                    copy3(sd + 3, deriv[k]);
                    copy3(sd + 6, deriv[k] + 3);
                }
            }
        }
        if (vd.ctype == 1) {
            double t[3], d[3];
            if (curve_tangent_near(gco, vd.fix_ref1, pos[k], t) != 0) {
                kind[k] = 2;
            } else if (iso_edge) {
                // With u held the edge runs along v, so its direction is the v derivative; with v
                // held it is the u derivative. A holding curve nearly parallel to that direction
                // gives no well-defined crossing, so the vertex is treated as fixed.
                copy3(direction == 1 ? deriv[k] + 3 : deriv[k], d);
                kind[k] = crossing(d, t, 1e-8, 1e-9) ? 1 : 2;
            } else if (curve_tangent_near(gco, curve, pos[k], d) != 0) {
                kind[k] = 2;
            } else {
                kind[k] = crossing(d, t, 1e-6, 1e-6) ? 1 : 2;
            }
        } else if (vd.ctype == 2) {
            kind[k] = 2;
        }
    }
    double new_iso = *iso;
    if (iso_edge) {
        // A fixed vertex decides the iso value; otherwise the two ends are averaged. With
        // parameters 0.30 and 0.34, two free ends give 0.32, but a fixed first end and a free
        // second end give 0.30. Two fixed ends also give the mean, and a gap above 1e-4 between
        // them is reported when tracing.
        if (kind[0] == 2 && kind[1] == 2) {
            new_iso = 0.5 * (p[0] + p[1]);
            if (fix_solid_trace && std::fabs(p[0] - p[1]) > 1e-4) print_error_msg("Vertex error - over constrained vertices\n");
        } else if (kind[0] + kind[1] < 2) {
            new_iso = 0.5 * (p[0] + p[1]);
        } else if (kind[0] == 2) {
            new_iso = p[0];
        } else if (kind[1] == 2) {
            new_iso = p[1];
        } else {
            new_iso = 0.5 * (p[0] + p[1]);
        }
    }
    int result = 0;
    for (int k = 0; k < 2; k++) {
        vertex_data& vd = vertices[ed.vert_index[k]];
        double c[3];
        if (iso_edge) {
            // Only the held parameter is replaced; each vertex keeps its own position along the
            // edge.
            uv[k][direction - 1] = new_iso;
            if (eval_gco_surface_points(gco, surf, 1, uv[k], c) != 0) {
                result = -1;
                continue;
            }
        }
        if (kind[k] == 1) {
            copy3(pos[k], c);
            int ftype = 0;
            void* fcurve = svs_record(gco, vd.fix_ref1, &ftype);
            double param = 0;
            if (iso_edge) {
                // This failure returns at once: the iso value is not handed back, and the first
                // vertex may already have been moved.
                if (!fcurve || move_vertex_onto_surface_curve(fcurve, ftype, gco, surf, direction, uv[k], c, 1e-10, &param) != 0)
                    return -1;
            } else {
                int ctype = 0;
                void* ecurve = svs_record(gco, curve, &ctype);
                double x[3];
                copy3(pos[k], x);
                // Without an intersection c keeps the old position, so the vertex stays put but is
                // still recorded as held by both curves.
                if (fcurve && ecurve && intersect_curves_near_point(fcurve, ftype, ecurve, ctype, x, 1e-10, &param) == 0) copy3(x, c);
            }
            if (fix_solid_trace) print_debug_msg("%s vertex %d constrained to %d and %d\n", label, vd.vertex_id, vd.fix_ref1, curve);
            trace_shift(label, vd.vertex_id, pos[k], c);
            copy3(c, vr[k]->org);
            vd.ctype = 3;
            vd.fix_ref2 = curve;
            vd.fix_end2 = k;
        } else if (kind[k] == 2) {
            // Off an iso line c was never computed for a fixed vertex, so there is nothing to
            // compare.
            if (!iso_edge) continue;
            const double dx = c[0] - pos[k][0], dy = c[1] - pos[k][1], dz = c[2] - pos[k][2];
            if (fix_solid_trace) {
                if (std::fabs(dx) > 1e-9 || std::fabs(dy) > 1e-9 || std::fabs(dz) > 1e-9)
                    print_debug_msg("%s fixed vertex %d error %.10f %.10f %.10f\n", label, vd.vertex_id, dx, dy, dz);
                else
                    print_debug_msg("%s fixed vertex %d on curves %d, %d\n", label, vd.vertex_id, vd.fix_ref1, curve);
            }
            // A vertex with ctype 2 keeps its entry; one held by a single curve gains this edge's
            // curve as its second reference.
            if (vd.ctype < 2) {
                vd.ctype = 3;
                vd.fix_ref2 = curve;
                vd.fix_end2 = k;
            }
        } else {
            if (iso_edge) {
                if (stype == GCO_SREVOLUTION && have_box) {
                    const int other = direction == 1 ? 1 : 0;
                    // The box holds both lower limits first, then both upper ones, so the upper
                    // limit lies two places after the lower.
                    const double lo = box[other], hi = box[other + 2];
                    if (std::fabs(uv[k][other] - lo) <= 1e-5) uv[k][other] = lo;
                    else if (std::fabs(uv[k][other] - hi) <= 1e-5) uv[k][other] = hi;
                }
                if (eval_gco_surface_points(gco, surf, 1, uv[k], c) != 0) {
                    result = -1;
                    continue;
                }
            } else {
                // The old position is first dropped onto the edge curve and that foot then onto
                // the surface, so the vertex stays near the edge while ending on the moved
                // surface.
                double foot[3], t = 0, dist = 0, ev[9], fuv[2] = {0, 0};
                if (invert_point_on_gco_curve(gco, curve, pos[k], foot, &t, &dist) != 0 ||
                    invert_point_on_gco_surface(foot, gco, surf, 1e-10, 0, 1, ev, fuv) != 0) {
                    result = -1;
                    continue;
                }
                copy3(ev, c);
            }
            if (fix_solid_trace) print_debug_msg("%s vertex %d constrained to %d\n", label, vd.vertex_id, curve);
            trace_shift(label, vd.vertex_id, pos[k], c);
            copy3(c, vr[k]->org);
            vd.ctype = 1;
            vd.fix_ref1 = curve;
            vd.fix_end1 = k;
        }
    }
    *iso = new_iso;
    return result;
}
