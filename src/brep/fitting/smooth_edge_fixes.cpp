// Smooth-edge fixes along psurface boundary sides and their preparations.
#include "brep/fitting/smooth_edge_fixes.h"

#include "brep/fitting/edge_tolerance.h"
#include "brep/fitting/edge_type2_fixes.h"
#include "brep/fitting/edge_type_fixes.h"
#include "brep/fitting/psurface_boundary_fit.h"
#include "brep/fitting/psurface_boundary_match.h"
#include "brep/fitting/psurface_rows.h"
#include "brep/fitting/repair_trace.h"
#include "brep/fitting/surface_match.h"
#include "brep/validate/face_curvelist.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/ranges/iso_curves.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/swept_to_psurface.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdlib>

namespace {

// Returns 0 for a null table, a negative id or an entry without header, so callers can compare the
// result with a record type without further checks.
int sef_type(gco_data* gco, int id) { return gco && id >= 0 && gco[id].header ? (int)gco[id].header->type : 0; }

template <class T> T* sef_record(gco_data* gco, int id, int type)
{
    return sef_type(gco, id) == type ? (T*)gco[id].data : nullptr;
}

// Keeps the divisor positive: an unset or negative units factor counts as 1.
double sef_units() { return units_factor > 0 ? units_factor : 1.0; }

int sef_curve_of(gco_data* gco, const edge_data& ed)
{
    const edge* er = sef_record<edge>(gco, ed.edge_id, GCO_EDGE);
    return er ? er->curvid : -1;
}

// The edge's record after the entry trace of the preparation named name.
const edge* sef_traced_edge(gco_data* gco, const char* name, const edge_data& ed)
{
    if (fix_solid_trace) print_debug_msg("%s edge gco_id %d forms %d, %d", name, ed.edge_id, ed.form[0], ed.form[1]);
    return sef_record<edge>(gco, ed.edge_id, GCO_EDGE);
}

// The edge curve made the boundary iso curve, with the trace of the type-3 or type-0 road.
int sef_replace_by_boundary(gco_data* gco, int psurf_id, int form, const edge_data& ed, const char* fixed_trace)
{
    // The replacement's result is returned whether or not tracing is on. fixed_trace is used as a
    // format string and must take exactly one integer, the curve id.
    const int result = replace_edge_curve_by_psurf_boundary(gco, psurf_id, form, ed);
    if (fix_solid_trace) {
        if (result != 0) print_debug_msg("Failure to fix the psurf edge");
        else print_debug_msg(fixed_trace, sef_curve_of(gco, ed));
    }
    return result;
}

// Which vertex of the edge sits at the side's first corner a (the other at b): 0 the first
// vertex, 1 the second, -1 neither, by distance limits .001 growing 2.5 times to .015625.
int sef_match_corners(const double* a, const double* b, const double* v1, const double* v2)
{
    const double same[2] = {dist3(a, v1), dist3(b, v2)}, swapped[2] = {dist3(a, v2), dist3(b, v1)};
    double limit = .001;
    if (same[0] < limit && same[1] < limit) return 0;
    if (swapped[0] < limit && swapped[1] < limit) return 1;
    // The wider limits are .0025, .00625 and .015625, and here one pairing must be below the limit
    // while both distances of the other are above it. Distances .002 and .001 against .5 and .5
    // match at .0025. On a very short edge, where both pairings come within the limit together,
    // neither is chosen and the result is -1.
    for (int step = 0; step < 3; step++) {
        limit *= 2.5;
        auto below = [&](const double* d) { return d[0] < limit && d[1] < limit; };
        auto above = [&](const double* d) { return d[0] > limit && d[1] > limit; };
        if (below(same) && above(swapped)) return 0;
        if (below(swapped) && above(same)) return 1;
    }
    return -1;
}

// Fits the psurface's boundary iso curve of side form onto surface other between start and end
// (copies of the vertex positions) and rebuilds the boundary from the fitted points. 0 or the
// failure code.
int sef_rebuild_boundary_on_surface(gco_data* gco, double tol, psurface* s, int form, int other, double* start,
                                    double* end)
{
    pcurve* iso = nullptr;
    // Forms 1 and 3 are the minimum sides and take the iso curve at 0; forms 2 and 4 take it at 1.
    const double at = form == 1 || form == 3 ? 0.0 : 1.0;
    if (get_psurface_iso_curve(s, form <= 2 ? 1 : 2, at, 1, &iso) != 0 || !iso) return -1;
    double *points = nullptr, *weights = nullptr, *added = nullptr;
    int count = 0, nadded = 0;
    int result = fit_edge_pcurve_to_surface(iso, start, end, gco, other, tol, &points, &weights, &count, &added, &nadded);
    // The control net is touched only after a successful fit. The arrays start as null and are
    // freed on both outcomes, since std::free accepts null.
    if (result == 0) result = fix_psurf_to_points(s, form, points, weights, count, added, nadded);
    std::free(points);
    std::free(weights);
    std::free(added);
    free_pcurve(&iso);
    return result;
}

} // namespace

// Tries the cheapest road first: a plane neighbour gets the boundary moved into it, and a gap
// already below tol needs only a new edge curve. Otherwise the vertices are matched with the
// side's corners and the boundary is rebuilt between them on the other surface.
int fix_edge_type3_psurf(gco_data* gco, double tol, int psurf_id, int form, int other, int, edge_data ed,
                         vertex_data* vertices)
{
    psurface* s = sef_record<psurface>(gco, psurf_id, GCO_PSURFACE);
    const edge* er = sef_record<edge>(gco, ed.edge_id, GCO_EDGE);
    if (!s || !er || !is_side_edge_form(form)) return -1;
    if (sef_type(gco, other) == GCO_PLANE) return move_psurf_boundary_to_plane(gco, psurf_id, form, other, ed);
    // A negative gap does not count as small; it goes on to the rebuild.
    if (ed.surf_gap >= 0 && ed.surf_gap < tol)
        return sef_replace_by_boundary(gco, psurf_id, form, ed, "psurf type 3 edge curve %d fixed");
    const vertex* v1 = sef_record<vertex>(gco, er->vertid[0], GCO_VERTEX);
    const vertex* v2 = sef_record<vertex>(gco, er->vertid[1], GCO_VERTEX);
    if (!v1 || !v2) return -1;
    double corners[12];
    get_psurface_corner_points(s, corners);
    // Indexed by side form, with row 0 as filler. Each pair runs along the side in increasing
    // parameter: form 2 gives corners 1 and 3, which are u max at v min and at v max.
    static const int side_corners[5][2] = {{0, 0}, {0, 2}, {1, 3}, {0, 1}, {2, 3}};
    const double* a = corners + 3 * side_corners[form][0];
    const double* b = corners + 3 * side_corners[form][1];
    const int match = sef_match_corners(a, b, v1->org, v2->org);
    // Without a clear match the direction of the side relative to the edge is unknown, so the
    // general boundary fit takes over.
    if (match < 0) return fit_psurf_boundary_to_surface(gco, tol, psurf_id, form, other, ed, vertices, 0);
    double start[3], end[3];
    // start belongs to the side's first corner, so match 1 swaps the vertices. The fit receives
    // copies through non-const pointers and cannot alter the vertex records.
    copy3(match == 0 ? v1->org : v2->org, start);
    copy3(match == 0 ? v2->org : v1->org, end);
    const int result = sef_rebuild_boundary_on_surface(gco, tol, s, form, other, start, end);
    if (fix_solid_trace)
        print_debug_msg(result == 0 ? "edge 3ps surface %d form %d edge %d to surface %d ok"
                                    : "edge 3ps surface %d form %d edge %d to surface %d not ok",
                        psurf_id, form, ed.edge_id, other);
    if (result != 0) return result;
    // The edge curve is taken from the psurface's boundary, so it can be replaced only after that
    // boundary has been rebuilt.
    return sef_replace_by_boundary(gco, psurf_id, form, ed, "psurf type 3 edge curve %d fixed");
}

// Chooses the road by the neighbour's type. Between two psurfaces, boundaries that already
// coincide or match are reused, and the full boundary fit is the fallback whenever the resulting
// edge curve does not reach the vertices.
int fix_edge_type0_psurf(gco_data* gco, double tol, int psurf_id, int form, int other, int other_form, edge_data ed,
                         vertex_data* vertices)
{
    const psurface* s = sef_record<psurface>(gco, psurf_id, GCO_PSURFACE);
    if (!s || !is_side_edge_form(form)) return -1;
    const int kind = sef_type(gco, other);
    auto fit = [&]() { return fit_psurf_boundary_to_surface(gco, tol, psurf_id, form, other, ed, vertices, 0); };
    if (kind == GCO_PSURFACE) {
        const psurface* n = (const psurface*)gco[other].data;
        if (ed.surf_gap >= 0 && ed.surf_gap < tol) {
            // The replacement's own code is not used here; the distance of the edge curve from the
            // vertices decides between success and a fit.
            sef_replace_by_boundary(gco, psurf_id, form, ed, "psurf edge curve %d fixed");
            return check_edge_curve_vertex_distance(gco, ed, vertices, tol) == 0 ? 0 : fit();
        }
        // The match limit is .01 divided by the units factor: .01 at factor 1, .001 at factor 10.
        if (compare_psurface_boundaries(s, n, form, other_form, .01 / sef_units()) == 1) {
            // The neighbour receives this side's boundary first, so the edge curve made from it
            // next belongs to both surfaces.
            int result = copy_psurf_boundary_to_neighbour(gco, psurf_id, form, other, other_form);
            if (result == 0) result = replace_edge_curve_by_psurf_boundary(gco, psurf_id, form, ed);
            if (fix_solid_trace)
                print_debug_msg(result == 0 ? "edge matched psurfs %d, %d fixed, curve %d"
                                            : "edge matched psurfs %d, %d not fixed, curve %d",
                                psurf_id, other, sef_curve_of(gco, ed));
            // When the vertices are close enough, a failed copy or replacement is still reported
            // through result; when they are not, the fit's result replaces it.
            return check_edge_curve_vertex_distance(gco, ed, vertices, tol) == 0 ? result : fit();
        }
        return fit();
    }
    if (kind == GCO_TCYLINDER || kind == GCO_SREVOLUTION) {
        const int result = fit();
        if (fix_solid_trace) {
            const char* name = kind == GCO_TCYLINDER ? "tcyl" : "srev";
            if (result == 0) print_debug_msg("psurf %d -> %s %d successful", psurf_id, name, other);
            else print_debug_msg("psurf %d -> %s %d not successful curve %d", psurf_id, name, other, sef_curve_of(gco, ed));
        }
        return result;
    }
    if (kind == GCO_PLANE) return move_psurf_boundary_to_plane(gco, psurf_id, form, other, ed);
    // Any other neighbour type is only traced; the geometry stays as it is and 0 is returned.
    if (fix_solid_trace) print_debug_msg("unknown %d curve %d", other, sef_curve_of(gco, ed));
    return 0;
}

namespace {

// Converts surface surf (a tcylinder, raised to degree 3 in its linear directions when raise
// is set, or an srevolution) into a psurface in the same entry. 0, or -1 with it unchanged.
int sef_convert_to_psurface(gco_data* gco, int surf, bool raise)
{
    const int kind = sef_type(gco, surf);
    psurface* ps = nullptr;
    if (kind == GCO_TCYLINDER) {
        if (convert_tcyl_to_psurface((const tcylinder*)gco[surf].data, &ps) != 0 || !ps) return -1;
        psurface* raised = nullptr;
        // Raising the degree is optional: if it fails, the unraised psurface is used.
        if (raise && raise_linear_psurface_degree(ps, 3, &raised) == 0 && raised) {
            free_psurface(&ps);
            ps = raised;
        }
    } else if (kind == GCO_SREVOLUTION) {
        if (convert_srev_to_psurface((const srevolution*)gco[surf].data, &ps) != 0 || !ps) return -1;
    } else {
        return -1;
    }
    // The new record is complete before the old one is freed, which is what leaves the entry
    // unchanged on -1. The entry keeps its index, so faces referring to the surface need no
    // update.
    free_entity_data(gco, surf);
    gco[surf].data = ps;
    gco[surf].header->type = GCO_PSURFACE;
    return 0;
}

// Rebuilds the uv curves of the first of the edge's faces on surface surf when it has them.
int sef_rebuild_face_curves(gco_data* gco, const edge* er, int surf)
{
    for (int k = 0; k < 2; k++) {
        face* f = sef_record<face>(gco, er->faceid[k], GCO_FACE);
        if (!f || f->surfid != surf) continue;
        // A face that never had uv curves has nothing out of date, so none are made for it.
        if (!f->curvelist) return 0;
        int total = 0;
        for (int d = 0; d < f->ndom; d++) total += f->nedges[d];
        // The total sums the edges of all the face's domains, because curvelist is one flat array
        // over them. The old curves are freed before the list is made again.
        for (int i = 0; i < total; i++) free_pcurve(&f->curvelist[i]);
        return make_face_curvelist(gco, er->faceid[k]) == 0 ? 0 : -1;
    }
    return 0;
}

} // namespace

int fix_edge_type0_sur(gco_data* gco, double tol, edge_data ed, vertex_data* vertices)
{
    const edge* er = sef_traced_edge(gco, "fix_edge_type0_sur", ed);
    if (!er) return -1;
    int converted = -1;
    // The first surface is tried with the degree raise. Only if its form is no side or it cannot
    // be converted is the second tried, without the raise, so at most one surface is converted per
    // call.
    if (is_side_edge_form(ed.form[0]) && sef_convert_to_psurface(gco, ed.surf_id[0], true) == 0) converted = ed.surf_id[0];
    if (converted < 0) {
        if (!is_side_edge_form(ed.form[1]) || sef_convert_to_psurface(gco, ed.surf_id[1], false) != 0) return -1;
        converted = ed.surf_id[1];
    }
    // The stored uv curves belong to the surface before conversion, so they are renewed before the
    // general fix runs on the new psurface.
    if (sef_rebuild_face_curves(gco, er, converted) != 0) return -1;
    return fix_edge_type0(gco, tol, ed, vertices);
}

namespace {

// Cuts surface surf at its interior iso line h of form 5 or 6 when the line lies within 1 % of
// the box of the edge's face on surf (face slot k first, then the other) from a side; *form
// becomes that side. true when cut.
bool sef_cut_at_iso(gco_data* gco, const edge* er, int k, int surf, double h, int* form)
{
    if (*form != 5 && *form != 6) return false;
    const face* f = sef_record<face>(gco, er->faceid[k], GCO_FACE);
    // The face in slot k need not lie on surf; the other slot is tried before giving up.
    if (!f || f->surfid != surf) f = sef_record<face>(gco, er->faceid[1 - k], GCO_FACE);
    double box[4], range[4];
    if (!f || f->surfid != surf || get_face_uv_extents(f, box) != 0) return false;
    get_surface_param_range(gco, surf, range);
    const int direction = *form == 5 ? 1 : 2;
    const int lo = direction == 1 ? 0 : 1, hi = lo + 2;
    // Closeness is measured against the face's box, while the cut keeps the rest of the surface's
    // own range. With a face box of u 0 to 1 and h = .995, the line is .005 from the maximum: the
    // surface is cut to range[lo] up to h and form 5 becomes 2.
    const double width = box[hi] - box[lo];
    if (std::fabs(h - box[lo]) < .01 * width) {
        trim_surface_range_to_iso(gco, surf, direction, 1, h, range[hi]);
        *form = direction == 1 ? 1 : 3;
        return true;
    }
    if (std::fabs(h - box[hi]) < .01 * width) {
        trim_surface_range_to_iso(gco, surf, direction, 2, range[lo], h);
        *form = direction == 1 ? 2 : 4;
        return true;
    }
    return false;
}

} // namespace

int fix_edge_type0_tsur(gco_data* gco, double tol, edge_data ed, vertex_data* vertices)
{
    const edge* er = sef_traced_edge(gco, "fix_edge_type0_tsur", ed);
    if (!er) return -1;
    // ed is a by-value copy, so the changed form reaches fix_edge_type0 below but not the caller's
    // record.
    bool cut = sef_cut_at_iso(gco, er, 0, ed.surf_id[0], ed.iso_value[0], &ed.form[0]);
    // The second surface is tried only when the first was not cut, so at most one of them is
    // trimmed.
    if (!cut) cut = sef_cut_at_iso(gco, er, 1, ed.surf_id[1], ed.iso_value[1], &ed.form[1]);
    if (!cut) return -1;
    return fix_edge_type0(gco, tol, ed, vertices);
}
