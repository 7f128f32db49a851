// Vertices on one or two surfaces, and the boundary walk that rebuilds the open edges at them.
#include "brep/repair/two_surface_vertices.h"

#include "brep/constraints/vertex_fixes.h"
#include "brep/fitting/edge_intersection_curves.h"
#include "brep/fitting/fix_tables.h"
#include "brep/validate/repair_entities.h"
#include "brep/fitting/repair_trace.h"
#include "brep/validate/vertex_position_fix.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/curve_intersection.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/iso_curves.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>

namespace {

// The single-face edge class and the return codes of the boundary walk.
const int S2_SINGLE_FACE = 5;
// These codes start below -3 because vertex_org_s2 uses -1 to -3 for its own refusals. It hands a
// helper's code on unchanged, so the value tells which step failed.
enum {
    S2_CURVE_INTERSECTION_FAILED = -4,
    S2_INVERSION_FAILED = -5,
    S2_ISO_CURVE_FAILED = -6,
    S2_TRIM_FAILED = -7,
    S2_EXTENTS_FAILED = -8
};

// Foot point, derivatives and unit normal of p on surface s. 0 or -1.
int s2_foot_and_normal(gco_block* block, const double* p, int s, double* ev, double* n)
{
    double uv[2] = {0, 0};
    // ev holds the foot point, then the two first derivatives from index 3 and index 6. Where the
    // derivatives are parallel or vanish there is no normal, and the result is -1 as for a failed
    // inversion.
    if (invert_point_on_gco_surface(p, block->items, s, 1e-9, 0, 0, ev, uv) != 0) return -1;
    return unit_cross_product(ev + 3, ev + 6, n, 1e-9) == 0 ? 0 : -1;
}

// The other end of edge e seen from vertex index vi.
int s2_other_end(const edge_data& e, int vi)
{
    // vi must be an end of e, since any other index yields the first end. The result can be
    // negative, so callers test it before indexing the vertex table.
    return e.vert_index[0] == vi ? e.vert_index[1] : e.vert_index[0];
}

// The parameters of the vertex ends on the new iso curve, and whether it must be reversed.
void s2_conic_end_params(const edge_data& e, int vi, double* pv, double* pw)
{
    // Raises the parameter of the edge's last end by a full turn when it lies below that of the
    // first end, so the arc runs forward across the seam. With vi first, pv = 6.0 and pw = 0.5, pw
    // becomes 6.783 and the arc is 0.783 long.
    if (e.vert_index[0] == vi && *pw < *pv) *pw += TWO_PI;
    else if (e.vert_index[0] != vi && *pv < *pw) *pv += TWO_PI;
}

// Gives single-face edge ei of surface S the iso curve through the moved vertex vi. 0 or a
// failure code.
int s2_edge_to_iso_curve(gco_block* block, vertex_data* vertices, edge_data* edges, int vi, int ei)
{
    const edge_data& e = edges[ei];
    const int wi = s2_other_end(e, vi);
    const edge* er = (const edge*)repair_record(block, e.edge_id, GCO_EDGE);
    const vertex* V = (const vertex*)repair_record(block, vertices[vi].vertex_id, GCO_VERTEX);
    const vertex* W = wi >= 0 ? (const vertex*)repair_record(block, vertices[wi].vertex_id, GCO_VERTEX) : nullptr;
    if (!er || !V || !W) return S2_INVERSION_FAILED;
    const int S = e.surf_id[0];
    double ev[9], uvV[2] = {0, 0}, uvW[2] = {0, 0};
    // V supplies the parameter that is held constant, while V and W together supply the running
    // parameters that bound the curve. ev is scratch space here.
    if (invert_point_on_gco_surface(V->org, block->items, S, 1e-8, 0, 0, ev, uvV) != 0 ||
        invert_point_on_gco_surface(W->org, block->items, S, 1e-8, 0, 0, ev, uvW) != 0)
        return S2_INVERSION_FAILED;
    int direction;
    double param, pv, pw;
    const int form = e.form[0];
    // The form decides which surface parameter is held. W's own value of the held parameter is not
    // used, so the curve goes through V and meets W as far as W shares that value.
    if (form == 1 || form == 2 || form == 5) {
        direction = 1;
        param = uvV[0];
        pv = uvV[1];
        pw = uvW[1];
    } else if (form == 3 || form == 4 || form == 6) {
        direction = 2;
        param = uvV[1];
        pv = uvV[0];
        pw = uvW[0];
    } else {
        // Other forms leave the edge with its old curve, and this counts as success.
        return 0;
    }
    int type = 0;
    void* curve = nullptr;
    if (get_surface_iso_curve(block->items, S, direction, param, 0, &type, &curve) != 0 || !curve)
        return S2_ISO_CURVE_FAILED;
    const int cid = er->curvid;
    const int old_type = repair_entity_type(block, cid);
    if (type == GCO_CONIC && old_type == GCO_CONIC) {
        const conic* old = (const conic*)block->items[cid].data;
        conic* nc = (conic*)curve;
        // The new conic must turn the same way as the old one. Opposed third axes mean that it
        // does not, so it is reversed and the angles change sign: with vi first, 1 and 2 become -1
        // and -2, and the end adjustment lifts -2 to 4.283. old is read here because its record is
        // replaced further down.
        if (old->form == 'a' || old->form == 'e') {
            double dot = 0;
            for (int r = 0; r < 3; r++) dot += nc->orient[r][2] * old->orient[r][2];
            if (dot < 0) {
                reverse_conic(&nc);
                curve = nc;
                pv = -pv;
                pw = -pw;
            }
            s2_conic_end_params(e, vi, &pv, &pw);
        }
    } else if (type == GCO_STRING) {
        const string* s = (const string*)curve;
        double foot[3], dist;
        // A string is bounded by parameters along itself, not by surface parameters. When an
        // inversion fails, V falls back to the start and W to the end, and the reversal below
        // restores the edge's direction.
        if (invert_point_on_string(s, V->org, foot, &pv, &dist) != 0) pv = 0;
        if (invert_point_on_string(s, W->org, foot, &pw, &dist) != 0) pw = 1;
    }
    // The curve is exchanged under the same id, so the curvid in the edge record stays valid.
    replace_curve_record(&block->items[cid], type, curve);
    // The extents are given in ascending order whichever end V is. With V first, pv = .8 and pw =
    // .2, the curve is cut to .2 to .8 and then reversed, so that it starts at V as the edge does.
    if (set_gco_curve_extents(block->items, cid, std::fmin(pv, pw), std::fmax(pv, pw)) != 0) return S2_EXTENTS_FAILED;
    const bool v_first = e.vert_index[0] == vi;
    if ((v_first && pv > pw) || (!v_first && pv < pw)) reverse_gco_curve(&block->items[cid]);
    return 0;
}

// Moves the end of formless single-face edge ei at vertex vi onto the vertex. 0 or a failure.
int s2_edge_end_to_vertex(gco_block* block, vertex_data* vertices, edge_data* edges, int vi, int ei, double t)
{
    const edge_data& e = edges[ei];
    const edge* er = (const edge*)repair_record(block, e.edge_id, GCO_EDGE);
    const vertex* V = (const vertex*)repair_record(block, vertices[vi].vertex_id, GCO_VERTEX);
    if (!er || !V) return 0;
    const int cid = er->curvid;
    const bool v_first = e.vert_index[0] == vi;
    if (string* s = (string*)repair_record(block, cid, GCO_STRING)) {
        // The end to move is picked by where V projects on the string, not by vert_index: below .5
        // the first point is overwritten, otherwise the last. The points between stay.
        double foot[3], param, dist;
        if (s->nsections < 1 || invert_point_on_string(s, V->org, foot, &param, &dist) != 0) return 0;
        string_section& sec = s->sections[0];
        if (sec.npoints < 2) return 0;
        copy3(V->org, param < .5 ? sec.points[0] : sec.points[sec.npoints - 1]);
        return 0;
    }
    pcurve* pc = (pcurve*)repair_record(block, cid, GCO_PCURVE);
    if (!pc) return 0;
    if (trim_pcurve_to_range(&pc) != 0) return S2_TRIM_FAILED;
    // Trimming takes the pointer by address and may hand back another record, so the block entry
    // is updated before anything else can return.
    block->items[cid].data = pc;
    if (pc->npoints < 2) return 0;
    const int first = v_first ? 0 : pc->npoints - 1;
    const int step = v_first ? 1 : -1;
    double d[3];
    // Control points are stored relative to origin, which is added to get the gap in model space.
    // The gap is a difference, so it can be added to the stored points as it is.
    for (int k = 0; k < 3; k++) d[k] = V->org[k] - (pc->points[first][k] + pc->origin[k]);
    // The limit of npoints - 1 keeps the far end point in place. With degree 3 and 4 points, the
    // first three from V's end move by d, d/2 and d/4 and the fourth stays.
    int count = pc->degree;
    if (count > pc->npoints - 1) count = pc->npoints - 1;
    double f = 1.0;
    for (int j = 0; j < count; j++, f *= .5)
        for (int k = 0; k < 3; k++) pc->points[first + step * j][k] += f * d[k];
    // A refit is tried only on an edge whose recorded gaps were all below t; other edges keep the
    // curve as just bent.
    if (e.curve_gap[0] < t && e.curve_gap[1] < t && e.surf_gap < t)
        refit_edge_curve_to_surface(block->items, t, e, vertices);
    return 0;
}

}  // namespace

int fix_vertex_on_two_surfaces(gco_block* block, vertex_data vd, double t, int* state)
{
    *state = 0;
    vertex* vr = (vertex*)repair_record(block, vd.vertex_id, GCO_VERTEX);
    if (!vr || vd.nsurf < 2) return -1;
    const int A = vd.surf_ids[0], B = vd.surf_ids[1];
    const double angle_limit = .01;
    double p[3];
    copy3(vr->org, p);
    bool converged = false;
    for (int step = 0; step < 10; step++) {
        double ea[9], eb[9], na[3], nb[3];
        if (s2_foot_and_normal(block, p, A, ea, na) != 0 || s2_foot_and_normal(block, p, B, eb, nb) != 0) return -1;
        // Signed heights of p over the two tangent planes at its feet.
        const double ha = diff_dot3(p, ea, na), hb = diff_dot3(p, eb, nb);
        // Tested before the first move only. State 1 lets vertex_org_s2 leave the ends of formless
        // edges alone.
        if (step == 0 && std::fabs(ha) < t / 2 && std::fabs(hb) < t / 2) {
            *state = 1;
            return 0;
        }
        double w = dot3(na, nb);
        if (w > 1) w = 1;
        const double D = 1 - w * w;
        // D is the squared sine of the angle between the normals, so the limit of .01 means less
        // than about 5.7 degrees. The division by D below would give very large moves there.
        if (D < angle_limit) {
            const bool pa = repair_entity_type(block, A) == GCO_PSURFACE;
            const bool pb = repair_entity_type(block, B) == GCO_PSURFACE;
            if (pa != pb) copy3(pa ? eb : ea, p);
            else
                for (int k = 0; k < 3; k++) p[k] = (ea[k] + eb[k]) / 2;
            converged = true;
            break;
        }
        // Solves for the move in the plane of the two normals that cancels both heights: a + b * w
        // = -ha and a * w + b = -hb. With ha = .02, hb = 0 and w = .5, D is .75, a is -.0267 and b
        // is .0133.
        const double a = (hb * w - ha) / D, b = (ha * w - hb) / D;
        double move[3];
        for (int k = 0; k < 3; k++) {
            move[k] = a * na[k] + b * nb[k];
            p[k] += move[k];
        }
        // The squared length is compared, so the loop ends on a move shorter than 1e-8.
        if (dot3(move, move) < 1e-16) {
            converged = true;
            break;
        }
    }
    const double shift[3] = {p[0] - vr->org[0], p[1] - vr->org[1], p[2] - vr->org[2]};
    if (fix_solid_trace && (std::fabs(shift[0]) > 5e-9 || std::fabs(shift[1]) > 5e-9 || std::fabs(shift[2]) > 5e-9))
        print_info_msg("vertex %d surfs %d %d type4 %s shift %-.8f  %-.8f  %-.8f\n", vd.vertex_id, A, B,
                       converged ? "converged" : "unconverged", shift[0], shift[1], shift[2]);
    // The last position is written whether or not the steps converged; the trace text alone tells
    // the two apart.
    copy3(p, vr->org);
    return 0;
}

int vertex_org_s2(gco_block* block, vertex_data* vertices, edge_data* edges, int vi, double t)
{
    vertex_data& V = vertices[vi];
    // Stops the walk when it comes back to a vertex it has already placed.
    if (V.check_mark == 4) return 0;
    vertex* vr = (vertex*)repair_record(block, V.vertex_id, GCO_VERTEX);
    if (!vr || V.nsurf != 2 || vr->ncurves != 3) return -1;
    int single[2] = {-1, -1}, code[2] = {0, 0}, nsingle = 0, x = -1;
    for (int k = 0; k < 3; k++) {
        const int ei = V.edges[k];
        if (ei >= 0 && edges[ei].edge_class == S2_SINGLE_FACE) {
            if (nsingle < 2) {
                const int wi = s2_other_end(edges[ei], vi);
                single[nsingle] = ei;
                // Code 0 is a formless edge, 1 an edge with a form whose other end is still open,
                // and 2 one whose other end is already placed, so that its curve must stay. A
                // formless edge never counts as fixed, because each vertex bends just its own end
                // of it.
                code[nsingle] = edges[ei].form[0] <= 0 ? 0 : (wi >= 0 && vertices[wi].check_mark > 3 ? 2 : 1);
            }
            // Counting goes on past two although only two are stored, so the test below also
            // rejects three single-face edges.
            nsingle++;
        } else {
            x = ei;
        }
    }
    if (nsingle != 2) return -2;
    if (code[0] == 2 && code[1] == 2) return -3;
    const double old[3] = {vr->org[0], vr->org[1], vr->org[2]};
    int treat[2] = {single[0], single[1]};
    int state = 0;
    // One boundary curve was already rebuilt from its other end. The vertex goes where that curve
    // meets the curve of the remaining edge x, and just the other single-face edge is treated.
    if (code[0] == 2 || code[1] == 2) {
        const int fixed = code[0] == 2 ? single[0] : single[1];
        treat[0] = code[0] == 2 ? single[1] : single[0];
        treat[1] = -1;
        const edge* xe = x >= 0 ? (const edge*)repair_record(block, edges[x].edge_id, GCO_EDGE) : nullptr;
        const edge* fe = (const edge*)repair_record(block, edges[fixed].edge_id, GCO_EDGE);
        if (!xe || !fe) return S2_CURVE_INTERSECTION_FAILED;
        const int tx = repair_entity_type(block, xe->curvid), tf = repair_entity_type(block, fe->curvid);
        double point[3], param;
        copy3(vr->org, point);
        if (tx < 0 || tf < 0 ||
            intersect_curves_near_point(block->items[xe->curvid].data, tx, block->items[fe->curvid].data, tf, point,
                                        t * .01, &param) != 0)
            return S2_CURVE_INTERSECTION_FAILED;
        copy3(point, vr->org);
    } else {
        fix_vertex_on_two_surfaces(block, V, t, &state);
        if (x < 0) return S2_INVERSION_FAILED;
        // The feet are not used; the loop makes sure that both surfaces of x can be inverted at
        // the new position before the vertex is marked as treated.
        for (int s = 0; s < 2; s++) {
            double ev[9], uv[2] = {0, 0};
            if (invert_point_on_gco_surface(vr->org, block->items, edges[x].surf_id[s], 1e-8, 0, 0, ev, uv) != 0)
                return S2_INVERSION_FAILED;
        }
    }
    // The mark must be set before the walk goes on: the neighbour reads it to see that the edge
    // between them is fixed, and it ends the recursion.
    V.check_mark = 4;
    const double shift[3] = {vr->org[0] - old[0], vr->org[1] - old[1], vr->org[2] - old[2]};
    if (fix_solid_trace && (std::fabs(shift[0]) > 1e-8 || std::fabs(shift[1]) > 1e-8 || std::fabs(shift[2]) > 1e-8))
        print_debug_msg("vertex_org_s2 vertex %d surfs %d %d shift %.8f %.8f %.8f\n", V.vertex_id, V.surf_ids[0],
                        V.surf_ids[1], shift[0], shift[1], shift[2]);
    for (int k = 0; k < 2; k++) {
        const int ei = treat[k];
        if (ei < 0) continue;
        int rc = 0;
        // An edge with a form gets a new curve even when the vertex did not move; a formless one
        // is skipped in that case.
        if (edges[ei].form[0] > 0) rc = s2_edge_to_iso_curve(block, vertices, edges, vi, ei);
        else if (state != 1) rc = s2_edge_end_to_vertex(block, vertices, edges, vi, ei, t);
        if (rc != 0) return rc;
        const int wi = s2_other_end(edges[ei], vi);
        if (wi < 0) continue;
        const vertex* wr = (const vertex*)repair_record(block, vertices[wi].vertex_id, GCO_VERTEX);
        if (!wr) continue;
        // The edge's curve has changed, so the vertex at its other end has to follow. The
        // recursion finishes one direction before the second edge is treated, and a failure ends
        // the whole walk.
        if (vertices[wi].nsurf == 2 && wr->ncurves == 3) {
            rc = vertex_org_s2(block, vertices, edges, wi, t);
            if (rc != 0) return rc;
        } else if (vertices[wi].nsurf == 1 && vertices[wi].check_mark == 2) {
            rc = fix_single_surface_vertex(block, vertices[wi], edges, t);
            if (rc != 0) return rc;
        }
    }
    return 0;
}

int fix_single_surface_vertex(gco_block* block, vertex_data vd, const edge_data* edges, double t)
{
    if (vd.nsurf != 1) return -1;
    vertex* vr = (vertex*)repair_record(block, vd.vertex_id, GCO_VERTEX);
    if (!vr || !vd.edges || vd.edges[0] < 0) return -1;
    // This writes to the vertex record, and the position from the edge curves need not lie on the
    // surface, so the foot found next replaces it. If that inversion fails, the position from the
    // edges stays.
    fix_vertex_position_from_edges(block->items, vd.vertex_id, t);
    double ev[9], uv[2] = {0, 0};
    if (invert_point_on_gco_surface(vr->org, block->items, edges[vd.edges[0]].surf_id[0], 1e-8, 0, 0, ev, uv) != 0)
        return -1;
    copy3(ev, vr->org);
    return 0;
}
