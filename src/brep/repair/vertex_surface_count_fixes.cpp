// Vertex fixes chosen by the number of surfaces around each vertex.
#include "brep/repair/vertex_surface_count_fixes.h"

#include "brep/constraints/vertex_fixes.h"
#include "brep/fitting/fix_tables.h"
#include "brep/validate/repair_entities.h"
#include "brep/fitting/repair_trace.h"
#include "brep/repair/two_surface_vertices.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "model/message_printers.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <vector>

namespace {

// Values of edge_class. The counts of these two classes steer the choice of fixer in
// fix_vertices_by_surface_count.
const int VSC_CROSSING = 2;
const int VSC_MIXED = 3;

vertex* vsc_vertex(gco_block* block, const vertex_data& v)
{
    return (vertex*)repair_record(block, v.vertex_id, GCO_VERTEX);
}

// Edge entries of class cls among the first nsurf entries of the vertex's edges.
int vsc_count_class(const vertex_data& v, const edge_data* edges, int cls)
{
    int n = 0;
    // The scan stops at nsurf entries, so the count cannot exceed nsurf even when more edges meet
    // at the vertex. Negative entries are unused slots.
    for (int k = 0; k < v.nsurf; k++)
        if (v.edges[k] >= 0 && edges[v.edges[k]].edge_class == cls) n++;
    return n;
}

// Distances from the point to each of the vertex's surfaces (parameters kept in uv, started
// from them when seeded): their sum and largest. 0, or -1 when an inversion failed.
int vsc_measure(gco_block* block, const vertex_data& v, const double* p, double tol, int seeded,
                std::vector<double>& uv, double* sum, double* largest)
{
    *sum = 0;
    *largest = 0;
    // uv needs two values per surface. An unseeded call fills them, and a later seeded call starts
    // its inversions from them. After a failure the sum covers just the surfaces before it.
    for (int k = 0; k < v.nsurf; k++) {
        double ev[9];
        if (invert_point_on_gco_surface(p, block->items, v.surf_ids[k], tol, seeded, 0, ev, &uv[2 * k]) != 0)
            return -1;
        const double d = std::sqrt(sq_dist3(p, ev));
        *sum += d;
        *largest = std::fmax(*largest, d);
    }
    return 0;
}

// The positive gain of moving to the point of three surfaces, with the old gaps of those
// surfaces and the new distances d.
double vsc_gain(const vertex_data& v, const int* three, const double* d, double t)
{
    double gain = 0;
    for (int j = 0; j < 3; j++)
        for (int k = 0; k < v.nsurf; k++) {
            // A chosen surface that is not in the vertex's own list has no old gap and adds
            // nothing.
            if (v.surf_ids[k] != three[j]) continue;
            const double g = v.surf_gaps[k];
            // A surface counts when its new distance is below t or its old gap was above t. With t
            // = .01, a gap of .03 that becomes .002 adds .028, and a gap of .02 that becomes .05
            // takes off .03.
            if (d[j] < t || g > t) gain += g - d[j];
            break;
        }
    return gain;
}

// The common point of three surfaces, written when it reduces the gaps.
void vsc_move_when_gaining(gco_block* block, const vertex_data& v, const int* three, double t)
{
    vertex* vr = vsc_vertex(block, v);
    if (!vr) return;
    double p[3], d[3];
    copy3(vr->org, p);
    // The search works on the copy p, so the record stays unchanged when it fails or when the gain
    // is zero or negative.
    if (intersect_three_surfaces_near_point(block->items, three[0], three[1], three[2], p, d, t) != 0) return;
    if (vsc_gain(v, three, d, t) > 0) copy3(p, vr->org);
}

bool vsc_is_psurface(gco_block* block, int s)
{
    return repair_entity_type(block, s) == GCO_PSURFACE;
}

}  // namespace

int fix_vertex_org3(gco_block* block, vertex_data v, double t)
{
    vertex* vr = vsc_vertex(block, v);
    if (!vr || v.nsurf < 3) return 0;
    double p[3], d[3];
    copy3(vr->org, p);
    // Unlike vsc_move_when_gaining, this accepts the common point without comparing gaps. The
    // result is 0 either way, and a failure shows in the trace alone.
    if (intersect_three_surfaces_near_point(block->items, v.surf_ids[0], v.surf_ids[1], v.surf_ids[2], p, d, t) == 0) {
        copy3(p, vr->org);
        if (fix_solid_trace) print_debug_msg("fix_vertex_org3 vertex %d intersect\n", v.vertex_id);
    } else if (fix_solid_trace) {
        print_debug_msg("fix_vertex_org3 vertex %d failed\n", v.vertex_id);
    }
    return 0;
}

int fix_vertex_org2a(gco_block* block, vertex_data v, const edge_data* edges, double t)
{
    vertex* vr = vsc_vertex(block, v);
    if (!vr || v.nsurf < 3) return 0;
    double p[3];
    copy3(vr->org, p);
    // The point of the first three surfaces is tried first, on a copy. Only when that fails does
    // the edge-based fix run, and that one undoes itself if the vertex gets worse.
    if (fix_vertex_to_three_surfaces(block->items, v.surf_ids[0], v.surf_ids[1], v.surf_ids[2], p) == 0) {
        if (fix_solid_trace) print_debug_msg("fix_vertex_org2a vertex %d intersect\n", v.vertex_id);
        copy3(p, vr->org);
    } else if (check_fix_vertex_org2(block, v, edges, t) != 0 && fix_solid_trace) {
        print_debug_msg("fix_vertex_org2 vertex %d failed\n", v.vertex_id);
    }
    return 0;
}

int check_fix_vertex_org2(gco_block* block, vertex_data v, const edge_data* edges, double t)
{
    vertex* vr = vsc_vertex(block, v);
    if (!vr) return -1;
    double old[3];
    copy3(vr->org, old);
    std::vector<double> uv(2 * (size_t)(v.nsurf > 0 ? v.nsurf : 1), 0.0);
    double old_sum, old_largest;
    // The distances before the fix are the yardstick for accepting it, so without them nothing is
    // tried.
    if (vsc_measure(block, v, old, t / 1000, 0, uv, &old_sum, &old_largest) != 0) return -1;
    // The fix writes to the vertex record itself, hence the saved position to go back to.
    if (fix_vertex_org2(block->items, &v, edges, t) != 0) {
        copy3(old, vr->org);
        return 0;
    }
    double new_sum, new_largest;
    if (vsc_measure(block, v, vr->org, t / 1000, 1, uv, &new_sum, &new_largest) != 0) return -1;
    // Neither the sum nor the largest distance may grow. Distances .03, .01, .01 that become .02,
    // .02, .02 are reverted: the largest fell, but the sum rose from .05 to .06. The negated form
    // also reverts when a distance is not a number.
    if (!(new_sum <= old_sum && new_largest <= old_largest)) {
        copy3(old, vr->org);
        if (fix_solid_trace) print_debug_msg("check_fix_vertex_org2 vertex %d reverted as no improvement\n", v.vertex_id);
    }
    return 0;
}

// Called when no crossing edge was counted; the vertex keeps its position.
int fix_vertex_org0(gco_block* block, vertex_data v, const edge_data* edges)
{
    (void)block;
    (void)edges;
    if (fix_solid_trace) print_debug_msg("fix_vertex_org0 vertex %d no solution\n", v.vertex_id);
    return 0;
}

int fix_vertex_org3a(gco_block* block, vertex_data v, const edge_data* edges, double t)
{
    vertex* vr = vsc_vertex(block, v);
    if (!vr) return -1;
    int S[3] = {-1, -1, -1};
    // The first crossing edge gives two surfaces, and the next one that shares exactly one of them
    // gives the third. With edges (4,7), (7,4) and (9,7) the second repeats the pair and is passed
    // over, and the third makes S = 4, 7, 9.
    for (int k = 0; k < v.nsurf && S[2] < 0; k++) {
        const int ei = v.edges[k];
        if (ei < 0 || edges[ei].edge_class != VSC_CROSSING) continue;
        const int a = edges[ei].surf_id[0], b = edges[ei].surf_id[1];
        if (S[0] < 0) {
            S[0] = a;
            S[1] = b;
        } else if ((a == S[0] && b != S[1]) || (a == S[1] && b != S[0])) {
            S[2] = b;
        } else if ((b == S[0] && a != S[1]) || (b == S[1] && a != S[0])) {
            S[2] = a;
        }
    }
    if (S[2] < 0) return -1;
    double p[3];
    copy3(vr->org, p);
    double uv[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    bool converged = false;
    // Each round replaces the surfaces by their tangent planes at the feet of p and moves p to the
    // common point of the planes. From the second round on, the inversions start from the previous
    // parameters.
    for (int it = 0; it < 50 && !converged; it++) {
        double feet[3][3], normals[3][3];
        for (int j = 0; j < 3; j++) {
            double ev[9];
            if (invert_point_on_gco_surface(p, block->items, S[j], 1e-9, it > 0, 0, ev, uv[j]) != 0) return -1;
            if (unit_cross_product(ev + 3, ev + 6, normals[j], 1e-9) != 0) return -1;
            copy3(ev, feet[j]);
        }
        double next[3];
        // Planes without a common point give no further move. The present p is accepted only if it
        // already lies within t of all three surfaces.
        if (intersect_three_planes(feet[0], normals[0], feet[1], normals[1], feet[2], normals[2], next) != 0) {
            for (int j = 0; j < 3; j++)
                if (std::sqrt(sq_dist3(feet[j], p)) > t) return -1;
            if (fix_solid_trace)
                print_info_msg("fix_vertex_org3a but vertex %d fixed with surfaces parallel\n", v.vertex_id);
            converged = true;
            break;
        }
        // Squared distance again: the step must be shorter than 1e-9.
        converged = sq_dist3(next, p) < 1e-18;
        copy3(next, p);
    }
    // The record is written only after this test, so every return of -1 leaves the vertex where it
    // was.
    if (!converged) return -1;
    if (fix_solid_trace) print_info_msg("fix_vertex_org3a vertex %d fixed\n", v.vertex_id);
    copy3(p, vr->org);
    return 0;
}

int fix_vertex_org5(gco_block* block, vertex_data v, const edge_data* edges, double t)
{
    vertex* vr = vsc_vertex(block, v);
    if (!vr) return 0;
    // Initial fix: the mean of the three-surface points of crossing edge pairs.
    double sum[3] = {0, 0, 0};
    int found = 0;
    for (int i = 0; i < v.nsurf; i++) {
        const int ei = v.edges[i];
        if (ei < 0 || edges[ei].edge_class != VSC_CROSSING) continue;
        const int a = edges[ei].surf_id[0], b = edges[ei].surf_id[1];
        for (int side = 0; side < 2; side++) {
            const int s = side == 0 ? a : b;
            int third = -1;
            // Looks only at later edges, so a pair of edges is met from its earlier member. Edges
            // (1,2), (2,3), (3,1) give three points: third surface 3 for both sides of the first
            // edge, and 1 for side 3 of the second.
            for (int j = i + 1; j < v.nsurf && third < 0; j++) {
                const int ej = v.edges[j];
                if (ej < 0 || edges[ej].edge_class != VSC_CROSSING) continue;
                if (edges[ej].surf_id[0] == s) third = edges[ej].surf_id[1];
                else if (edges[ej].surf_id[1] == s) third = edges[ej].surf_id[0];
            }
            if (third < 0) continue;
            double p[3], d[3];
            // Each search starts from the unchanged vertex, so the points do not depend on the
            // order of the edges before them.
            copy3(vr->org, p);
            if (intersect_three_surfaces_near_point(block->items, a, b, third, p, d, t) == 0) {
                for (int k = 0; k < 3; k++) sum[k] += p[k];
                found++;
            }
        }
    }
    if (found > 0) {
        // Written at once: this mean remains the result when the averaging passes below bring no
        // improvement.
        for (int k = 0; k < 3; k++) vr->org[k] = sum[k] / found;
        if (fix_solid_trace) print_info_msg("fix_vertex_org5 vertex %d initial fix\n", v.vertex_id);
    }
    // Averaging passes over the feet.
    double p[3];
    copy3(vr->org, p);
    std::vector<double> uv(2 * (size_t)(v.nsurf > 0 ? v.nsurf : 1), 0.0);
    std::vector<double> first(v.nsurf > 0 ? v.nsurf : 1, 0.0), fifth(v.nsurf > 0 ? v.nsurf : 1, 0.0);
    // Without surfaces the passes are skipped, and the one-element buffers just keep the vectors
    // from being empty.
    bool empty_pass = v.nsurf < 1;
    for (int pass = 0; pass < 5 && !empty_pass; pass++) {
        double mean[3] = {0, 0, 0};
        int n = 0;
        for (int k = 0; k < v.nsurf; k++) {
            double ev[9];
            // A surface whose inversion fails is left out of this pass's mean.
            if (invert_point_on_gco_surface(p, block->items, v.surf_ids[k], 1e-9, pass > 0, 0, ev, &uv[2 * k]) != 0)
                continue;
            const double d = std::sqrt(sq_dist3(ev, p));
            // Distances are taken before the move of the pass, so first belongs to the starting
            // point and fifth to the point after four moves.
            if (pass == 0) first[k] = d;
            if (pass == 4) fifth[k] = d;
            for (int a = 0; a < 3; a++) mean[a] += ev[a] - p[a];
            n++;
        }
        if (n == 0) {
            empty_pass = true;
            break;
        }
        // p moves by the average offset to the feet. With two surfaces and offsets of .04 and 0
        // along one axis, it moves by .02.
        for (int a = 0; a < 3; a++) p[a] += mean[a] / n;
    }
    double s1 = 0, s5 = 0;
    for (int k = 0; k < v.nsurf; k++) {
        s1 += first[k];
        s5 += fifth[k];
    }
    bool written = false;
    // The averaged point replaces the vertex only if the summed distance fell. p then includes the
    // fifth move, which s5 does not measure.
    if (!empty_pass && s5 < s1) {
        copy3(p, vr->org);
        written = true;
        if (fix_solid_trace) print_info_msg("fix_vertex_org5 vertex %d initial fix\n", v.vertex_id);
    }
    if (empty_pass && !written && fix_solid_trace) print_info_msg("fix_vertex_org5 vertex %d failed\n", v.vertex_id);
    return 0;
}

int fix_vertex_to_chosen_surfaces(gco_block* block, vertex_data v, const edge_data* edges, double t)
{
    std::vector<int> main_surfs, side_surfs;
    for (int k = 0; k < v.nsurf; k++) {
        const int s = v.surf_ids[k], code = v.surf_codes[k];
        // Surfaces other than psurfaces, and psurfaces with the vertex inside, come first in the
        // choice. The range test relies on the four side codes being consecutive; a psurface with
        // any other code is not a candidate.
        if (!vsc_is_psurface(block, s) || code == VERTEX_INSIDE) main_surfs.push_back(s);
        else if (code >= VERTEX_SIDE_UMIN && code <= VERTEX_SIDE_VMAX) side_surfs.push_back(s);
    }
    const int m = (int)main_surfs.size(), s = (int)side_surfs.size();
    std::vector<int> chosen;
    // With more than three main surfaces there is no rule to prefer some of them, so the caller
    // falls back to fix_vertex_org5.
    if (m > 3) return -1;
    if (m == 3) {
        chosen = main_surfs;
    } else if (m + s <= 3) {
        // All candidates fit. There may be fewer than three, which the completion below makes up.
        chosen = main_surfs;
        chosen.insert(chosen.end(), side_surfs.begin(), side_surfs.end());
    } else if (m == 1) {
        // Here at least three side surfaces compete for two places, so none is taken and the edges
        // of the main surface decide.
        chosen = main_surfs;
    } else if (m == 2) {
        chosen = main_surfs;
        // The side surface listed first at the vertex wins.
        chosen.push_back(side_surfs[0]);
    } else {
        chosen.assign(side_surfs.begin(), side_surfs.begin() + 3);
    }
    // Completion from the edges at the vertex.
    if (chosen.size() == 1) {
        const int A = chosen[0];
        for (int k = 0; k < v.nsurf && chosen.size() < 3; k++) {
            const int ei = v.edges[k];
            if (ei < 0) continue;
            // The surfaces across the edges of A fill the two free places in edge order.
            if (edges[ei].surf_id[0] == A) chosen.push_back(edges[ei].surf_id[1]);
            else if (edges[ei].surf_id[1] == A) chosen.push_back(edges[ei].surf_id[0]);
        }
    } else if (chosen.size() == 2) {
        const int A = chosen[0], B = chosen[1];
        for (int k = 0; k < v.nsurf; k++) {
            const int ei = v.edges[k];
            if (ei < 0) continue;
            const int a = edges[ei].surf_id[0], b = edges[ei].surf_id[1];
            // Only edges that border A are considered, not those of B alone. With A = 4, B = 7 and
            // edges (7,9), (4,7), (4,2), the first does not touch 4, the second leads back to 7,
            // and the third adds 2.
            const int other = a == A ? b : (b == A ? a : -1);
            if (other >= 0 && other != B) {
                chosen.push_back(other);
                break;
            }
        }
    } else if (chosen.empty()) {
        // No candidate at all: the first surfaces in the vertex's list are taken.
        for (int k = 0; k < v.nsurf && k < 3; k++) chosen.push_back(v.surf_ids[k]);
    }
    if (chosen.size() != 3) return -1;
    // The result is 0 even if the gain test keeps the old position, so the caller does not go on
    // to fix_vertex_org5 in that case.
    vsc_move_when_gaining(block, v, chosen.data(), t);
    return 0;
}

int refine_vertex_on_three_surfaces(gco_block* block, vertex_data v, double t)
{
    // Fewer than three entries would make the read of surf_ids run past the list.
    if (v.nsurf < 3) return 0;
    vsc_move_when_gaining(block, v, v.surf_ids, t);
    return 0;
}

int fix_vertices_by_surface_count(gco_block* block, double t, int nverts, vertex_data* vertices, edge_data* edges)
{
    int state = 0;
    for (int i = 0; i < nverts; i++) {
        // A reference, because check_mark has to reach the table; most fixers get a copy of the
        // entry and change the vertex record in the block.
        vertex_data& v = vertices[i];
        const vertex* vr = vsc_vertex(block, v);
        if (!vr || !v.surf_ids) continue;
        const int n = v.nsurf;
        const int c = vsc_count_class(v, edges, VSC_CROSSING);
        const int m = vsc_count_class(v, edges, VSC_MIXED);
        const int e = vr->ncurves;
        bool out = false, near = false;
        for (int k = 0; k < n; k++) {
            // With t = .01, a gap of .02 sets out, .004 sets near, and .0005 sets neither.
            if (v.surf_gaps[k] > t) out = true;
            else if (v.surf_gaps[k] > t * .1) near = true;
        }
        // More edges than surfaces calls for a fix even with small gaps, as at an open boundary
        // where three edges meet on two surfaces.
        if (out || e > n) {
            if (n == 1) {
                fix_single_surface_vertex(block, v, edges, t);
                // Tells a later boundary walk that this vertex was placed already and must be
                // placed again if the walk changes one of its edges.
                v.check_mark = 2;
            } else if (n == 2) {
                // The walk may also place vertices that come later in this loop; their mark 4
                // makes this call return at once when their turn comes.
                if (e == 3) vertex_org_s2(block, vertices, edges, i, t);
                else fix_vertex_on_two_surfaces(block, v, t, &state);
            } else if (n == 3) {
                if (c == 3) {
                    fix_vertex_org3(block, v, t);
                } else if (c == 2 && m == 1) {
                    fix_vertex_org2a(block, v, edges, t);
                } else if (c == 2 || c == 1) {
                    if (check_fix_vertex_org2(block, v, edges, t) != 0 && fix_solid_trace)
                        print_info_msg("fix_vertex_org2 vertex %d failed\n", v.vertex_id);
                } else if (c == 0) {
                    fix_vertex_org0(block, v, edges);
                }
            } else if (n == 4) {
                if (c == 3) {
                    if (fix_vertex_org3a(block, v, edges, t) != 0 && fix_solid_trace)
                        print_info_msg("fix_vertex_org3a vertex %d failed\n", v.vertex_id);
                } else if (c == 2) {
                    if (check_fix_vertex_org2(block, v, edges, t) != 0 && fix_solid_trace)
                        print_info_msg("fix_vertex_org2 vertex %d failed\n", v.vertex_id);
                } else if (c == 0) {
                    fix_vertex_org0(block, v, edges);
                } else {
                    // With four surfaces this leaves one or four crossing edges, and both go to
                    // the general averaging fix.
                    if (fix_solid_trace)
                        print_info_msg("Vertex %d fix for ninter %d in 4 surfs case required\n", v.vertex_id, c);
                    fix_vertex_org5(block, v, edges, t);
                }
            } else if (c == 4) {
                // Reached with five or more surfaces only, since c cannot exceed n and n == 4 was
                // handled above.
                if (fix_vertex_to_chosen_surfaces(block, v, edges, t) != 0) {
                    if (fix_solid_trace)
                        print_info_msg("Vertex %d fix for ninter %d in %d surfs case failed\n", v.vertex_id, 4, n);
                    fix_vertex_org5(block, v, edges, t);
                }
            } else {
                if (fix_solid_trace)
                    print_info_msg("Vertex %d fix for ninter %d in %d surfs case required\n", v.vertex_id, c, n);
                // Takes the remaining counts, including a vertex with no surfaces, for which the
                // fix finds nothing to average.
                fix_vertex_org5(block, v, edges, t);
            }
            continue;
        }
        // From here on all gaps are within t, and at least one is above a tenth of it. The three
        // fixers used compare old and new distances before they keep a new position, and their
        // results are not needed.
        if (!near) continue;
        if (n == 3 && c == 3) refine_vertex_on_three_surfaces(block, v, t);
        else if (c == 4) fix_vertex_to_chosen_surfaces(block, v, edges, t);
        else if (n == 3 && c == 2) check_fix_vertex_org2(block, v, edges, t);
    }
    return 0;
}
