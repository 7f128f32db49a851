/*
 * Gives a loop that consists of one closed edge a second edge and a vertex at the middle of its
 * curve. The curve is halved first; the end of the half that stays with the edge becomes the split
 * point, and from it come the uv parameters for cutting the loop in the given face and in the face
 * across. The new edge and vertex are created last, under ids that both face splits have already
 * used. Slots are taken from the caller's count, which moves on only after a whole split has
 * succeeded.
 */
#include "brep/validate/single_edge_domains.h"

#include "brep/validate/edge_split_kit.h"
#include "brep/validate/loop_walk.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <cmath>

namespace {

// Since count has not been advanced yet, n is still the first slot of the split under way, and the
// slots from there on are released.
int fail(gco_data* entries, int n, const char* message)
{
    print_error_msg("%s", message);
    free_split_work_slots(entries, n);
    return -1;
}

// The parameter of point s on the use's uv curve, or the curve's middle when its surface
// point lies within 1e-5 of s. 0, or -1.
int split_parameter(gco_data* entries, int surface_id, pcurve* uv, const double* s, double* t)
{
    if (sample_face_edge_curve_points(entries, surface_id, uv, s, t) == 0) return 0;
    double t0, t1;
    get_pcurve_extents(uv, &t0, &t1);
    // For extents 2 to 6 the middle is 4; it is accepted only if its surface point confirms it.
    const double mid = t0 + .5 * (t1 - t0);
    double q[3], p[3];
    if (eval_pcurve(uv, 1, &mid, 0, q) != 0 || eval_gco_surface_points(entries, surface_id, 1, q, p) != 0) return -1;
    const double d = std::sqrt((p[0] - s[0]) * (p[0] - s[0]) + (p[1] - s[1]) * (p[1] - s[1]) +
                               (p[2] - s[2]) * (p[2] - s[2]));
    if (d > 1e-5) return -1;
    *t = mid;
    return 0;
}

}  // namespace

int split_single_edge_domains(gco_data* entries, int face_id, int* count)
{
    face* f = face_of_entry(entries, face_id);
    if (!f) return -1;
    for (int d = 0; d < f->ndom; d++) {
        const int pos = face_loop_first_use(f, d);
        // An edgeptr of 0 or less names no real edge, so such loops have nothing to split.
        if (f->nedges[d] != 1 || f->edgeptr[pos] <= 0) continue;
        const int edge_id = f->edgeptr[pos];
        if (!entries[edge_id].header || entries[edge_id].header->type != GCO_EDGE || !entries[edge_id].data) continue;
        edge* e = (edge*)entries[edge_id].data;
        const int n = *count;
        if (split_closed_curve_at_middle(entries, e->curvid, n) != 0) {
            print_error_msg("Error in curve division for single edge domain");
            return -1;
        }
        double s[3];
        const double one = 1.0;
        // The edge's own curve now ends where the second half in slot n begins, so its end point s
        // is the split point.
        if (eval_gco_curve(entries, e->curvid, 1, &one, 1, s) != 0)
            return fail(entries, n, "Error in evaluation of single edge curve \n");
        // Without a uv curve there is nothing to invert s on, and .5 is passed on.
        double t = .5;
        if (f->curvelist[pos] && split_parameter(entries, f->surfid, f->curvelist[pos], s, &t) != 0)
            return fail(entries, n, "Error in evaluation of single edge split point\n");
        if (split_face_edge_pcurve(entries, face_id, d, pos, t, n + 1) != 0)
            return fail(entries, n, "Failure in splitting of face single edge\n");
        f = face_of_entry(entries, face_id);
        if (e->nface == 2) {
            const int other_id = e->faceid[0] == face_id ? e->faceid[1] : e->faceid[0];
            // When both sides of the edge lie on this same face, no neighbour is searched.
            face* g = other_id != face_id ? face_of_entry(entries, other_id) : nullptr;
            int loop = -1, opos = -1;
            if (g) {
                int c = 0;
                // Uses of all loops lie in one flat array and c is the start of loop od: with 4
                // and 1 uses, loop 1 starts at 4.
                for (int od = 0; od < g->ndom && opos < 0; od++) {
                    for (int k = c; k < c + g->nedges[od] && opos < 0; k++)
                        if (g->edgeptr[k] == edge_id) {
                            opos = k;
                            loop = od;
                        }
                    c += g->nedges[od];
                }
            }
            if (opos >= 0) {
                double t2 = 0;
                pcurve* uv = g->curvelist[opos];
                if (uv) {
                    if (sample_face_edge_curve_points(entries, g->surfid, uv, s, &t2) != 0)
                        return fail(entries, n, "Error in evaluation of single edge split point");
                    double k0, k1;
                    get_pcurve_extents(uv, &k0, &k1);
                    // A parameter found outside the extents is brought back by one period: with
                    // extents 0 to 1, -0.25 becomes 0.75.
                    if (t2 < k0) t2 += k1 - k0;
                    else if (t2 > k1) t2 -= k1 - k0;
                }
                if (split_face_edge_pcurve(entries, other_id, loop, opos, t2, n + 1) != 0)
                    return fail(entries, n, "Failure in splitting of single edge face\n");
            }
        }
        if (create_split_edge_and_vertex(entries, edge_id, n, s, n + 1, n + 2) != 0)
            return fail(entries, n, "Failure in splitting of face single edge\n");
        *count += 3;
    }
    return 0;
}
