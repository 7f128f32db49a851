// Vertex loops and degenerate edges in the parameter space of a face's surface.

#include "brep/validate/degenerate_uv_curves.h"
#include "brep/validate/uv_curve_release.h"

#include "brep/validate/face_curvelist.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/uv_sample_prep.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "geom/eval/uvspace/face_loop_uv.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <cmath>

// Vertex-to-pole match per coordinate (model units, not scaled).
static const double VERTEX_POLE_MATCH = 0.001;
// Parameter distance within which a neighbour end lies on a collapsed side.
static const double SIDE_PARAM_TOL = 0.001;
// Shortest uv line kept for a degenerate use.
static const double MIN_DEGENERATE_UV = 1e-7;

// Compares each coordinate on its own, so the match region is a cube of half-width 0.001 round the
// point, not a sphere. The negated test also turns a NaN coordinate into a mismatch.
static bool vertex_matches(const double* org, const double* p)
{
    for (int k = 0; k < 3; k++)
        if (!(std::fabs(org[k] - p[k]) < VERTEX_POLE_MATCH)) return false;
    return true;
}

// Picks the collapsed side from the surface's flags (1 min, 2 max, 3 both), checks that the vertex
// sits at that pole, and hands the caller a new line along the whole side. Failures up to the
// final creation leave *out null and print a message.
int make_vertex_loop_uv_curve(gco_data* entries, int surface_id, int vertex_id, pcurve** out)
{
    *out = nullptr;
    int uflag = 0, vflag = 0;
    double box[4];
    get_gco_surface_degeneracy(entries, surface_id, &uflag, &vflag, box);
    if (uflag == 0 && vflag == 0) {
        print_error_msg("Error in definition of vertex loop for non-degenerate surface\n");
        return -1;
    }
    if (uflag != 0 && vflag != 0) {
        print_error_msg("Error in definition of vertex loop for doubly--degenerate surface\n");
        return -1;
    }
    const double umin = box[0], vmin = box[1], umax = box[2], vmax = box[3];
    double line[4];
    bool decided = true;
    // The four lines follow the box anticlockwise, keeping the domain on their left: with u
    // collapsed at 0 and v in 0..6, flag 1 gives (0, 6) to (0, 0). At most one flag is nonzero
    // here, so the order of the tests does not matter.
    if (uflag == 1) { line[0] = umin; line[1] = vmax; line[2] = umin; line[3] = vmin; }
    else if (vflag == 1) { line[0] = umin; line[1] = vmin; line[2] = umax; line[3] = vmin; }
    else if (uflag == 2) { line[0] = umax; line[1] = vmin; line[2] = umax; line[3] = vmax; }
    else if (vflag == 2) { line[0] = umax; line[1] = vmax; line[2] = umin; line[3] = vmax; }
    else decided = false;
    const gco_data& ventry = entries[vertex_id];
    if (!ventry.header || ventry.header->type != GCO_VERTEX || !ventry.data) {
        print_error_msg("Error in position of vertex on degenerate surface\n");
        return -1;
    }
    const vertex* v = (const vertex*)ventry.data;
    double p[6];
    // With one collapsed side, the line's start already lies on it, and the whole side maps to one
    // point, so a single evaluation gives the pole.
    if (decided) {
        if (eval_gco_surface_points(entries, surface_id, 1, line, p) != 0) {
            print_error_msg("Error in evaluation of surface point\n");
            return -1;
        }
        if (!vertex_matches(v->org, p)) {
            print_error_msg("Error in position of vertex on degenerate surface\n");
            return -1;
        }
    } else {
        // With both sides collapsed, the vertex decides. These opposite corners touch one side
        // each, so p holds the min pole and p + 3 the max pole; if the vertex matches both, the
        // min side wins.
        const double corners[4] = {umin, vmin, umax, vmax};
        if (eval_gco_surface_points(entries, surface_id, 2, corners, p) != 0) {
            print_error_msg("Error in evaluation of surface point\n");
            return -1;
        }
        const bool u_collapsed = uflag == 3;
        if (vertex_matches(v->org, p)) {
            if (u_collapsed) { line[0] = umin; line[1] = vmax; line[2] = umin; line[3] = vmin; }
            else { line[0] = umin; line[1] = vmin; line[2] = umax; line[3] = vmin; }
        } else if (vertex_matches(v->org, p + 3)) {
            if (u_collapsed) { line[0] = umax; line[1] = vmin; line[2] = umax; line[3] = vmax; }
            else { line[0] = umax; line[1] = vmax; line[2] = umin; line[3] = vmax; }
        } else {
            print_error_msg("Error in position of vertex on degenerate surface\n");
            return -1;
        }
    }
    return create_uv_line_pcurve(line[0], line[1], line[2], line[3], out) ? 0 : -1;
}


// Whole-period shift count k of t, truncated towards zero.
static double trunc_toward_zero(double x) { return (double)(long long)x; }

// Joins the end of the previous curve to the start of the next with a line along the collapsed
// side. position counts within the loop, index within the face's use arrays. A return of 0 can
// also mean the use was removed, in which case later uses have moved down by one and nedges[loop]
// has dropped, so a caller walking the arrays must allow for both.
int make_degenerate_edge_uv_curve(gco_data* entries, int face_id, int loop, int position, int index)
{
    face* f = face_of_entry(entries, face_id);
    if (!f || loop < 0 || loop >= f->ndom) return -1;
    const int count = f->nedges[loop];
    const int first = face_loop_first_use(f, loop);
    const bool lone = count == 1;
    int prev = position == 0 ? first + count - 1 : index - 1;
    int next = position == count - 1 ? first : index + 1;
    // A lone use is its own neighbour in both directions. When it leads the face and another loop
    // follows, the ends of that second loop are taken instead.
    if (lone && index == 0 && f->ndom > 1) {
        const int second = face_loop_first_use(f, 1);
        prev = second + f->nedges[1] - 1;
        next = second;
    }
    // Both neighbours must already have their curves; a lone use without a substitute loop needs
    // one of its own.
    if (!f->curvelist || !f->curvelist[prev] || !f->curvelist[next]) return -1;
    double pe[6], ne[6];
    if (get_pcurve_end_points(f->curvelist[prev], pe) != 0 || get_pcurve_end_points(f->curvelist[next], ne) != 0)
        return -1;
    double Pu = pe[3], Pv = pe[4], Nu = ne[0], Nv = ne[1];
    int uflag = 0, vflag = 0, cu = 0, cv = 0;
    double box[4];
    if (get_face_surface_shape(entries, f->surfid, &cu, &cv, &uflag, &vflag, box) != 0) return -1;
    if ((uflag == 0 && vflag == 0) || (uflag != 0 && vflag != 0)) return -1;
    const double umin = box[0], vmin = box[1], umax = box[2], vmax = box[3];
    bool on_side = false;
    // The period shifts below need the other coordinate to be closed. If it is not, both branches
    // are passed over and the line runs straight between the neighbours' ends as they are.
    if (uflag != 0 && cv == 1) {
        const double pv = vmax - vmin;
        bool chosen = false;
        if (start_side_collapsed(uflag)) {
            if (std::fabs(Pu - umin) < SIDE_PARAM_TOL && std::fabs(Nu - umin) < SIDE_PARAM_TOL) {
                chosen = on_side = true;
                const double t = (Pv - Nv) / pv;
                // t is the downward travel in periods, and Pv moves by whole periods to make it
                // positive. For t = -0.25 the count is trunc(-1.25) = -1, so Pv rises one period
                // and the travel becomes 0.75; t = 0 becomes a full turn. The 1.01 limit keeps a
                // full turn with rounding error, such as 1.005, from shrinking to 0.005.
                if (t <= 0) Pv -= trunc_toward_zero(t - 1) * pv;
                else if (t > 1.01) Pv -= trunc_toward_zero(t) * pv;
            } else if (lone) {
                chosen = true;
                Pu = umin; Pv = vmax; Nu = umin; Nv = vmin;
            }
        }
        // The max side is tried only when the neighbours did not settle on the min side. A lone
        // use that has already taken the min side as its default keeps it here.
        if (end_side_collapsed(uflag) && !on_side) {
            if (std::fabs(Pu - umax) < SIDE_PARAM_TOL && std::fabs(Nu - umax) < SIDE_PARAM_TOL) {
                chosen = on_side = true;
                Pu = pe[3]; Pv = pe[4]; Nu = ne[0]; Nv = ne[1];
                const double t = (Nv - Pv) / pv;
                // Travel on this side runs toward higher v, so t and the shift change sign: t =
                // 1.25 raises Pv by one period and leaves 0.25.
                if (t <= 0) Pv += trunc_toward_zero(t - 1) * pv;
                else if (t > 1.01) Pv += trunc_toward_zero(t) * pv;
            } else if (lone && !chosen) {
                chosen = true;
                Pu = umax; Pv = vmin; Nu = umax; Nv = vmax;
            }
        }
        if (!chosen) return -1;
    } else if (vflag != 0 && cu == 1) {
        const double pu = umax - umin;
        bool chosen = false;
        if (start_side_collapsed(vflag)) {
            if (std::fabs(Pv - vmin) < SIDE_PARAM_TOL && std::fabs(Nv - vmin) < SIDE_PARAM_TOL) {
                chosen = on_side = true;
                const double t = (Nu - Pu) / pu;
                if (t <= 0) Pu += trunc_toward_zero(t - 1) * pu;
                else if (t > 1.01) Pu += trunc_toward_zero(t) * pu;
            } else if (lone) {
                chosen = true;
                Pu = umin; Pv = vmin; Nu = umax; Nv = vmin;
            }
        }
        if (end_side_collapsed(vflag) && !on_side) {
            if (std::fabs(Pv - vmax) < SIDE_PARAM_TOL && std::fabs(Nv - vmax) < SIDE_PARAM_TOL) {
                chosen = on_side = true;
                Pu = pe[3]; Pv = pe[4]; Nu = ne[0]; Nv = ne[1];
                const double t = (Pu - Nu) / pu;
                if (t <= 0) Pu -= trunc_toward_zero(t - 1) * pu;
                else if (t > 1.01) Pu -= trunc_toward_zero(t) * pu;
            } else if (lone && !chosen) {
                chosen = true;
                Pu = umax; Pv = vmax; Nu = umin; Nv = vmax;
            }
        }
        if (!chosen) return -1;
    }
    // With two poles, the default for a lone use is only a guess at the min side. The first other
    // loop with a known direction decides: one running toward lower v (-2) or higher u (1) leaves
    // the max side to be closed.
    if (lone && !on_side && (uflag == 3 || vflag == 3)) {
        int answer = 0;
        for (int l = 0; l < f->ndom && answer == 0; l++)
            if (l != loop) answer = get_face_loop_direction(entries, face_id, l);
        f = face_of_entry(entries, face_id);
        if (uflag == 3 && cv == 1 && answer == -2) {
            Pu = umax; Pv = vmin; Nu = umax; Nv = vmax;
        } else if (vflag == 3 && cu == 1 && answer == 1) {
            Pu = umax; Pv = vmax; Nu = umin; Nv = vmax;
        }
    }
    // The new line is made before the old curve is released, so a failed creation leaves the use
    // as it was.
    if (std::fabs(Nu - Pu) + std::fabs(Nv - Pv) > MIN_DEGENERATE_UV) {
        pcurve* line = nullptr;
        if (!create_uv_line_pcurve(Pu, Pv, Nu, Nv, &line)) return -1;
        release_pcurve(&f->curvelist[index]);
        f->curvelist[index] = line;
        return 0;
    }
    release_pcurve(&f->curvelist[index]);
    // The total is taken before nedges drops, so the shift still reaches the old last entry.
    const int total = face_use_count(f);
    f->nedges[loop]--;
    for (int i = index; i < total - 1; i++) {
        f->edgeptr[i] = f->edgeptr[i + 1];
        f->direction[i] = f->direction[i + 1];
        f->curvelist[i] = f->curvelist[i + 1];
    }
    // After the shift the last two slots hold the same pointer; clearing the spare one leaves a
    // single owner. The arrays keep their size.
    f->curvelist[total - 1] = nullptr;
    return 0;
}

// Set while a loop-direction question is being answered, so that a question raised by the
// temporary curvelist build answers 0 instead of asking again without end.
static int loop_direction_depth = 0;

// Answers 1 or 2 for a loop running toward higher u or v, negated for the opposite way, and 0 when
// no direction can be told. Other results of the alignment pass through unchanged.
int get_face_loop_direction(gco_data* entries, int face_id, int loop)
{
    if (loop_direction_depth > 0) return 0;
    face* own = face_of_entry(entries, face_id);
    if (!own || loop < 0 || loop >= own->ndom) return 0;
    int cu = 0, cv = 0, uflag = 0, vflag = 0;
    double box[4];
    if (get_face_surface_shape(entries, own->surfid, &cu, &cv, &uflag, &vflag, box) != 0) return 0;
    if (cu != 1 && cv != 1) return 0;
    // The question is answered on a copy, so the face's own curves are neither replaced nor moved.
    face* copy = copy_face(&own);
    if (!copy) return 0;
    const int own_mark = entries[face_id].he_id;
    // The helpers find the face through its id, so the copy has to stand in the entry while they
    // run. Every path from here must reach the restoring lines at the end.
    entries[face_id].data = copy;
    loop_direction_depth++;
    int result = 0;
    bool usable = copy->curvelist && copy->curvelist[0];
    if (!usable) usable = make_face_simple_curvelist(entries, face_id) == 0;
    // Read again from the entry, so that the face used and later freed is the one the entry holds
    // after the build.
    copy = face_of_entry(entries, face_id);
    if (usable && loop < copy->ndom) {
        result = align_face_loop_uv_curves(copy, loop, cu, cv, uflag, vflag, box);
        if (result == 1 || result == 2) {
            const int first = face_loop_first_use(copy, loop);
            const int last = first + copy->nedges[loop] - 1;
            const pcurve* a = copy->curvelist[first];
            const pcurve* b = copy->curvelist[last];
            if (a && b) {
                const int d = result == 1 ? 0 : 1;
                const double start = a->origin[d] + a->points[0][d];
                const double end = b->origin[d] + b->points[b->npoints - 1][d];
                // Compares the loop's start with its end in the closed coordinate, origins
                // included: a u loop from 6 to 0 turns 1 into -1.
                if (start > end) result = -result;
            }
        }
    }
    loop_direction_depth--;
    // The face's own record and mark go back before the copy is freed, so the entry never points
    // at released memory.
    entries[face_id].data = own;
    entries[face_id].he_id = own_mark;
    free_face(&copy);
    return result;
}
