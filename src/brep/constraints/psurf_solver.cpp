// The psurface solver: side targets from the neighbours solved before, then the boundary fixes.
#include "brep/constraints/psurf_solver.h"

#include "brep/fitting/psurface_boundary_fixes.h"
#include "brep/fitting/psurface_side_targets.h"
#include "brep/fitting/psurface_type10_pairs.h"
#include "brep/fitting/repair_trace.h"
#include "brep/fitting/surface_match.h"
#include "brep/validate/edge_uv_dispatch.h"
#include "geom/eval/inversion/swept_inversion_support.h"
#include "geom/eval/ranges/iso_curves.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

namespace {

// Gives 0 for a null block, a negative id or an empty slot, so callers can compare the result with
// a record type without guarding first. There is no upper bound test: id must lie inside the
// block.
int pss_type(gco_data* gco, int id) { return gco && id >= 0 && gco[id].header ? (int)gco[id].header->type : 0; }

// The shared edge's curve mapped into the neighbour's parameters and back onto it: a pcurve
// marked as made on the neighbour. Null on failure.
pcurve* pss_remap_edge_curve(gco_data* gco, int curve, int neighbour, double tol)
{
    pcurve* uv = nullptr;
    double ends[6];
    if (make_edge_uv_curve(gco, neighbour, curve, 1, ends, &uv) != 0 || !uv) {
        if (uv) free_pcurve(&uv);
        return nullptr;
    }
    pcurve* out = nullptr;
    // The 3D curve is rebuilt to a tenth of the caller's tolerance. The intermediate uv curve is
    // freed straight after, before the result is tested, so neither outcome leaks it.
    const int r = make_3d_curve_from_uv_pcurve(uv, &gco[neighbour], tol * .1, &out);
    free_pcurve(&uv);
    if (r != 0 || !out) {
        if (out) free_pcurve(&out);
        return nullptr;
    }
    // The id is stored in 16 bits, so neighbour must fit that range.
    out->proj_surf = (int16_t)neighbour;
    out->proj_mark = 1012;
    return out;
}

// Puts curve (of kind) as the target of side from surface surf, releasing an earlier one.
void pss_set_target(psurf_side_targets& t, int side, int kind, void* curve, int surf)
{
    // Must come before the slot is overwritten, or the pointer to the earlier curve would be lost.
    // From here on t owns curve, and the caller must not free it.
    release_psurf_side_target(&t, side);
    t.has_target[side] = 1;
    t.curve_type[side] = kind;
    t.target_curve[side] = curve;
    t.target_surf[side] = surf;
}

} // namespace

// Turns a side code into a parameter direction and the end of its 0 to 1 range: code 3 gives
// direction 2 at value 0. Any other code leaves both outputs untouched, so callers must preset
// them.
void iso_type_to_param_side(int code, int* direction, double* value)
{
    switch (code) {
    case 1: *direction = 1; *value = 0; break;
    case 2: *direction = 1; *value = 1; break;
    case 3: *direction = 2; *value = 0; break;
    case 4: *direction = 2; *value = 1; break;
    default: break;
    }
}

// Builds at most one target curve per side in t, hands them to the boundary fixer, then fixes the
// corners. Every exit after t is initialised has to release it, since it owns the curves.
int solve_psurf_constraints(gco_data* gco, int set_index, face_constraint_set* sets, face_data* faces, edge_data* edges,
                            vertex_data* vertices, double tol)
{
    face_constraint_set& set = sets[set_index];
    // A lone fillet constraint has its own fixer when one neighbour is solved, and nothing to
    // follow when none is. With more solved neighbours it goes on through the general path.
    if (set.nconstraint == 1 && set.constraints[0].type == CONSTRAINT_FILLET) {
        if (set.nbefore == 1) return fix_psurf_type10_constraint(gco, set_index, sets, faces, edges, vertices, tol);
        if (set.nbefore == 0) return 0;
    }
    const int S = set.surf_gco_id;
    const face_data& f = faces[set_index];
    psurf_side_targets t;
    init_psurf_side_targets(&t);
    bool failure = false;
    for (int b = 0; b < set.nbefore; b++) {
        const int entry = set.beforelist[b];
        const surface_constraint* con = nullptr;
        // The first constraint naming this face wins, and an entry without one is skipped.
        for (int i = 0; i < set.nconstraint && !con; i++)
            if (set.constraints[i].face_id == entry) con = &set.constraints[i];
        if (!con) continue;
        const int iso = (int)con->iso_type;
        // An unsupported side does not stop the loop, but the failure flag later suppresses the
        // boundary fixes and makes the result -1.
        if (iso < 1 || iso > 4) {
            if (fix_solid_trace) print_debug_msg("psurf constraint isurface %d type %d not supported\n", S, iso);
            failure = true;
            continue;
        }
        const int side = iso - 1, nb = con->surf_gco_id;
        t.side_edge[side] = -1;
        int exact = -1, fallback = -1;
        for (int i = 0; i < f.nedges; i++) {
            const int ei = f.edge_index[i];
            if (ei < 0) continue;
            const edge_data& ed = edges[ei];
            const int pos = ed.surf_id[0] == S ? 0 : 1;
            if (ed.surf_id[1 - pos] != nb) continue;
            // An edge lying on the constrained side beats one that merely borders the neighbour,
            // whatever their order. With iso 3 and edges of forms 3 and 0, the form 3 edge is
            // chosen. Among equals the last one stays.
            if (ed.form[pos] == iso) exact = ei;
            else fallback = ei;
        }
        const int chosen = exact >= 0 ? exact : fallback;
        if (chosen < 0) continue;
        const edge_data& ed = edges[chosen];
        const int pos = ed.surf_id[0] == S ? 0 : 1;
        const int form = ed.form[pos], other_form = ed.form[1 - pos];
        const edge* er = pss_type(gco, ed.edge_id) == GCO_EDGE ? (const edge*)gco[ed.edge_id].data : nullptr;
        const int curve = er ? er->curvid : -1;
        t.side_edge[side] = chosen;
        const int type = (int)con->type;
        if (fix_solid_trace) print_debug_msg("psurf fix edge %d type %d to surface %d\n", side, type, nb);
        // Drops the targets collected for earlier sides before giving up, so an iso curve failure
        // changes no boundary.
        auto iso_error = [&]() {
            if (fix_solid_trace) print_debug_msg("iso gen error for psurf %d\n", type);
            release_psurf_side_targets(&t);
            return -1;
        };
        // Only reports the clash; the later target still replaces the earlier one in
        // pss_set_target.
        auto repeat = [&]() {
            if (t.has_target[side] && fix_solid_trace)
                print_debug_msg("Error in psurf repeat edge constraint type %d\n", type);
        };
        // The edge's own curve remapped onto the neighbour as this side's target.
        auto remap_edge_curve = [&]() {
            pcurve* remapped = pss_remap_edge_curve(gco, curve, nb, tol);
            if (!remapped) {
                if (fix_solid_trace) print_debug_msg("Error in psurf edge constraint type 0\n");
                return;
            }
            pss_set_target(t, side, GCO_PCURVE, remapped, nb);
        };
        int kind = 0;
        void* rec = nullptr;
        if (type >= 1 && type <= 6) {
            if (type == 3 || type == 4) {
                if (fix_solid_trace) print_debug_msg("psurf psurf type %d match required\n", type);
                // Form 0 names no iso line on the neighbour, so the edge's own curve is remapped
                // instead.
                if (other_form == 0) {
                    remap_edge_curve();
                    continue;
                }
                const int dir = (other_form == 1 || other_form == 2 || other_form == 5) ? 1 : 2;
                if (get_psurf_iso_edge_curve(gco, nb, dir, ed.vert_index[0], ed.vert_index[1], vertices, &kind, &rec) != 0)
                    return iso_error();
            } else {
                // Types 1 and 2 take the direction from the edge's form on the neighbour, type 5
                // keeps 2 and type 6 uses 1. The constraint's value2 says where along the
                // neighbour the curve is taken.
                int dir = 2;
                if (type <= 2) dir = (other_form == 1 || other_form == 2) ? 1 : 2;
                else if (type == 6) dir = 1;
                if (get_surface_iso_curve(gco, nb, dir, con->value2, 0, &kind, &rec) != 0 || !rec) return iso_error();
            }
            repeat();
            pss_set_target(t, side, kind, rec, nb);
        } else if (type == CONSTRAINT_CYLINDER_PAIR) {
            // The first target is kept whether or not the two planes match; the comparison only
            // selects the trace message.
            if (t.has_target[side]) {
                const int old = t.target_surf[side];
                const bool match = pss_type(gco, old) == GCO_PLANE && pss_type(gco, nb) == GCO_PLANE &&
                                   match_plane_pair((const plane*)gco[nb].data, (const plane*)gco[old].data, tol) > 0;
                if (fix_solid_trace)
                    print_debug_msg(match ? "psurf constraint - matching plane\n" : "psurf constraint - non match edge\n");
                continue;
            }
            // The side code of the constraint stands in when the edge's own form is no side.
            int dir = 1;
            double value = 0;
            iso_type_to_param_side(iso, &dir, &value);
            // Runs second so that a form of 1 to 4 overrides the constraint's code. With iso 2 and
            // form 3 the pair goes from (1, 1) to (2, 0); with form 0 it stays (1, 1).
            iso_type_to_param_side(form, &dir, &value);
            // Here the curve comes from the psurface itself, not the neighbour, and is then
            // projected onto the neighbour's plane.
            if (get_surface_iso_curve(gco, S, dir, value, 1, &kind, &rec) != 0 || !rec) return iso_error();
            if (kind != GCO_PCURVE || pss_type(gco, nb) != GCO_PLANE ||
                project_pcurve_onto_plane((pcurve*)rec, (const plane*)gco[nb].data) != 0) {
                // rec has not been handed to t yet, so releasing the targets would not free it.
                free_curve_by_type(&rec, kind);
                release_psurf_side_targets(&t);
                return -1;
            }
            pss_set_target(t, side, kind, rec, nb);
        } else {
            // Unlike types 1 to 6, a repeat here keeps the earlier target.
            if (t.has_target[side]) {
                if (fix_solid_trace) print_debug_msg("Error in psurf repeat edge constraint type 0\n");
                continue;
            }
            remap_edge_curve();
        }
    }
    for (int i = 0; i < f.nedges; i++) {
        const int ei = f.edge_index[i];
        if (ei < 0) continue;
        const edge_data& ed = edges[ei];
        const int form = ed.form[ed.surf_id[0] == S ? 0 : 1];
        // Sides without a target still get their edge recorded, the last one found of that form.
        // Sides with a target keep the edge chosen above.
        if (form >= 1 && form <= 4 && !t.has_target[form - 1]) t.side_edge[form - 1] = ei;
    }
    bool any = false;
    for (int side = 0; side < 4; side++) any = any || t.has_target[side];
    int result = failure ? -1 : 0;
    if (!failure && any)
        result = fix_psurf_boundaries(gco, set_index, sets, faces, edges, vertices, t.has_target, t.side_edge,
                                      t.curve_type, t.target_curve, t.target_surf, tol);
    // Has to wait until the boundary fixer has finished with the curves, and comes before the
    // result test so that a failure releases them too.
    release_psurf_side_targets(&t);
    if (result != 0) return result;
    // Reached also when no side received a target, because result is then 0.
    return fix_psurf_vertex_corners(gco, S, edges, vertices, t.has_target, t.side_edge);
}
