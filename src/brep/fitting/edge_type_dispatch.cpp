// Dispatch of the fixes of smooth (type-0 and type-1) and partly smooth (type-3) edges by the
// kinds of the edge's two surfaces and the edge's forms on them.
#include "brep/fitting/edge_type_fixes.h"

#include "brep/fitting/edge_tolerance.h"
#include "brep/fitting/edge_intersection_curves.h"
#include "brep/fitting/repair_trace.h"
#include "brep/fitting/smooth_edge_fixes.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <cstdio>

namespace {

// Yields 0 for a null block, a negative id or an entry without a header, so an edge with no second
// surface (id -1) matches none of the kinds tested below. The id is not compared with the block's
// size; it has to come from the same block.
int etd_type(gco_data* gco, int id) { return gco && id >= 0 && gco[id].header ? (int)gco[id].header->type : 0; }

bool etd_swept(int type) { return type == GCO_TCYLINDER || type == GCO_SREVOLUTION; }

// One surface of the "required" traces: its kind, id and form followed by end, or "unknown"
// and its id followed by unknown_end.
void etd_describe_surface(gco_data* gco, int surf, int form, const char* end, const char* unknown_end)
{
    switch (etd_type(gco, surf)) {
    case GCO_PSURFACE: print_debug_msg("psurf %d form %d%s", surf, form, end); break;
    case GCO_TCYLINDER: print_debug_msg("tcyl %d form %d%s", surf, form, end); break;
    case GCO_SREVOLUTION: print_debug_msg("srev %d form %d%s", surf, form, end); break;
    case GCO_PLANE: print_debug_msg("plane %d%s", surf, end); break;
    default: print_debug_msg("unknown %d%s", surf, unknown_end); break;
    }
}

// The result goes into trace text, where -1 stands for an id that is not an edge.
int etd_curve_of(gco_data* gco, int edge_id)
{
    if (etd_type(gco, edge_id) != GCO_EDGE) return -1;
    return ((const edge*)gco[edge_id].data)->curvid;
}

// A gap of -1, which build_edge_data sets before measuring, does not count as off the surface.
bool etd_off_surface(const edge_data& ed, double tol) { return ed.curve_gap[0] > tol || ed.curve_gap[1] > tol; }

} // namespace

int fix_edge_type3(gco_data* gco, double tol, edge_data ed, vertex_data* vertices)
{
    trace_edge_fix_entry("fix_edge_type3", ed);
    const int t1 = etd_type(gco, ed.surf_id[0]), t2 = etd_type(gco, ed.surf_id[1]);
    // The psurface whose side carries the edge is passed first with its own form, the neighbour
    // second. Only these arguments change places in the mirrored call below; ed keeps its order,
    // so ed.form[0] still belongs to ed.surf_id[0].
    if (t1 == GCO_PSURFACE && is_side_edge_form(ed.form[0]))
        return fix_edge_type3_psurf(gco, tol, ed.surf_id[0], ed.form[0], ed.surf_id[1], ed.form[1], ed, vertices);
    // This is tested before the second surface's side. If that surface is a psurface with a side
    // form, fix_edge_type0 still lets it lead: its first test fails on form[0] and its second one
    // matches.
    if (t1 == GCO_PSURFACE && is_iso_edge_form(ed.form[0])) return fix_edge_type0(gco, tol, ed, vertices);
    if (t2 == GCO_PSURFACE && is_side_edge_form(ed.form[1]))
        return fix_edge_type3_psurf(gco, tol, ed.surf_id[1], ed.form[1], ed.surf_id[0], ed.form[0], ed, vertices);
    if (t2 == GCO_PSURFACE && is_iso_edge_form(ed.form[1])) return fix_edge_type0(gco, tol, ed, vertices);
    // The fit's result is returned unchanged; a nonzero one is also traced when the flag is on.
    const int result = fix_edge_curve_to_intersection(gco, tol, ed, vertices);
    if (result != 0 && fix_solid_trace) {
        print_debug_msg("type 3 required for curve %d on ", etd_curve_of(gco, ed.edge_id));
        etd_describe_surface(gco, ed.surf_id[0], ed.form[0], " ", "\n");
        print_debug_msg("with ");
        etd_describe_surface(gco, ed.surf_id[1], ed.form[1], "", "");
        print_debug_msg("\ntype3 edge not fixed\n");
    }
    return result;
}

int fix_edge_type0(gco_data* gco, double tol, edge_data ed, vertex_data* vertices)
{
    trace_edge_fix_entry("fix_edge_type0", ed);
    const int t1 = etd_type(gco, ed.surf_id[0]), t2 = etd_type(gco, ed.surf_id[1]);
    const bool p1 = t1 == GCO_PSURFACE, p2 = t2 == GCO_PSURFACE;
    const bool b1 = is_side_edge_form(ed.form[0]), b2 = is_side_edge_form(ed.form[1]);
    const bool i1 = is_iso_edge_form(ed.form[0]), i2 = is_iso_edge_form(ed.form[1]);
    // The order of the tests sets the priority: with sides on two psurfaces the first one leads,
    // and the second leads only when the first form is not a side.
    if (p1 && b1) return fix_edge_type0_psurf(gco, tol, ed.surf_id[0], ed.form[0], ed.surf_id[1], ed.form[1], ed, vertices);
    if (p1 && p2 && b2)
        return fix_edge_type0_psurf(gco, tol, ed.surf_id[1], ed.form[1], ed.surf_id[0], ed.form[0], ed, vertices);
    // The side lies on the surface that is not a psurface, so the routine that converts that
    // surface is needed although the other one is a psurface already.
    if (p1 && !p2 && b2) return fix_edge_type0_sur(gco, tol, ed, vertices);
    if (!p1 && p2 && b2)
        return fix_edge_type0_psurf(gco, tol, ed.surf_id[1], ed.form[1], ed.surf_id[0], ed.form[0], ed, vertices);
    if (!p1 && p2 && b1) return fix_edge_type0_sur(gco, tol, ed, vertices);
    if (p1 || p2) {
        // Neither form is a boundary side here.
        if (i1 || i2) return fix_edge_type0_tsur(gco, tol, ed, vertices);
        // Both forms 0 means no boundary or iso line to work with. The edge is left as it is and 0
        // is returned even when a gap exceeds tol; the gap decides only about the trace.
        if (ed.form[0] == 0 && ed.form[1] == 0) {
            if (etd_off_surface(ed, tol) && fix_solid_trace) print_debug_msg("psurface type0 edge not fixed");
            return 0;
        }
    } else {
        // With no psurface involved, a boundary side on either surface is preferred to an iso line
        // on either, and within each pair the first surface goes before the second.
        if (etd_swept(t1) && b1) return fix_edge_type0_sur(gco, tol, ed, vertices);
        if (etd_swept(t2) && b2) return fix_edge_type0_sur(gco, tol, ed, vertices);
        if (etd_swept(t1) && i1) return fix_edge_type0_tsur(gco, tol, ed, vertices);
        if (etd_swept(t2) && i2) return fix_edge_type0_tsur(gco, tol, ed, vertices);
    }
    if (etd_off_surface(ed, tol) && fix_solid_trace) {
        print_debug_msg("type 0 required for curve %d on ", etd_curve_of(gco, ed.edge_id));
        etd_describe_surface(gco, ed.surf_id[0], ed.form[0], " ", "\n");
        etd_describe_surface(gco, ed.surf_id[1], ed.form[1], "\n", "\n");
    }
    // 0 here tells that no routine applied, not that the edge lies within tol.
    return 0;
}
