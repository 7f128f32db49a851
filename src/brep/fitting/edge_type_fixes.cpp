// Edge end adjustments, the edge vertex check and the leading psurface of an edge.
#include "brep/fitting/edge_type_fixes.h"

#include "brep/fitting/edge_tolerance.h"
#include "brep/fitting/edge_intersection_curves.h"
#include "brep/fitting/edge_type2_fixes.h"
#include "brep/fitting/repair_trace.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/curve_projection.h"
#include "geom/eval/ranges/iso_curves.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// The cast rests on the type number alone, so T and type must name the same record kind. Null
// covers a missing block, a negative id, an empty entry and a record of another kind, which lets
// callers test once.
template <class T> T* etf_record(gco_data* gco, int id, int type)
{
    if (!gco || id < 0 || !gco[id].header || gco[id].header->type != type) return nullptr;
    return (T*)gco[id].data;
}

// Position of the vertex of table index index, or null.
const double* etf_vertex_org(gco_data* gco, const vertex_data* vertices, int index)
{
    // -1 is the index build_edge_data leaves when no vertex record has been linked to that end.
    if (index < 0) return nullptr;
    const vertex* v = etf_record<vertex>(gco, vertices[index].vertex_id, GCO_VERTEX);
    return v ? v->org : nullptr;
}

} // namespace

// Measures in the parameter of the side's iso curve, not in length: both vertices are inverted
// onto it and their parameter distance is divided by the curve's range. With a range of 0 to 1 and
// vertices at .1 and .7 the coverage is .6.
double psurface_side_coverage(gco_data* gco, int surf, int form, int edge_id, double proj_tol)
{
    const edge* er = etf_record<edge>(gco, edge_id, GCO_EDGE);
    if (!er) return 2.0;
    const psurface* s = etf_record<psurface>(gco, surf, GCO_PSURFACE);
    const vertex* v0 = etf_record<vertex>(gco, er->vertid[0], GCO_VERTEX);
    const vertex* v1 = etf_record<vertex>(gco, er->vertid[1], GCO_VERTEX);
    if (!s || !v0 || !v1) return 2.0;
    // Forms 1 and 2 take direction 1 at 0 and 1, forms 3 and 4 take direction 2 at 0 and 1; form
    // 3, for example, gives direction 2 at 0.0. Other forms are not rejected here, so the caller
    // must pass a side form.
    const int direction = form <= 2 ? 1 : 2;
    const double at = (form == 1 || form == 3) ? 0.0 : 1.0;
    pcurve* iso = nullptr;
    if (get_psurface_iso_curve(s, direction, at, 1, &iso) != 0 || !iso) return 2.0;
    double foot[3], t1 = 0, t2 = 0, d = 0, start = 0, end = 0;
    double coverage = 2.0;
    // Only t1 and t2 are used afterwards; foot and d are overwritten by the second call.
    const bool ok = invert_point_on_curve_tol(iso, GCO_PCURVE, v0->org, proj_tol, foot, &t1, &d) == 0 &&
                    invert_point_on_curve_tol(iso, GCO_PCURVE, v1->org, proj_tol, foot, &t2, &d) == 0;
    get_pcurve_extents(iso, &start, &end);
    // A range of 1e-5 or less would make the quotient meaningless, so the value 2 stays. The
    // absolute difference makes the edge's direction irrelevant.
    if (ok && std::fabs(end - start) > 1e-5) coverage = std::fabs(t1 - t2) / (end - start);
    // The iso curve belongs to this function and is released whether or not the inversions
    // succeeded.
    free_pcurve(&iso);
    return coverage;
}

namespace {

// Re-seats a closed pcurve so that it runs from parameter from through its seam to parameter
// to (to < from): the piece after from followed by the piece before to, joined at the seam
// point. 0, or -1 with the curve unchanged.
int etf_trim_across_seam(pcurve* pc, double from, double to)
{
    // Knot arrays here hold npoints + degree - 1 values: 7 points of degree 3 have 9 knots.
    const int n = pc->npoints, p = pc->degree, nk = n + p - 1;
    std::vector<double> pa((size_t)n * 3), wa((size_t)n), ka(pc->knots, pc->knots + nk);
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++) pa[3 * (size_t)i + k] = pc->points[i][k];
        wa[i] = pc->points[i][3];
    }
    // Each cut shortens its arrays in place, so the two pieces need separate copies. pc itself is
    // not touched until both cuts and both allocations have succeeded.
    std::vector<double> pb = pa, wb = wa, kb = ka;
    int na = n, nb = n;
    const int rational = pc->rational > 0;
    if (split_bspline_at_parameter(pa.data(), &na, p, ka.data(), rational, wa.data(), 3, from, 2) != 0) return -1;
    if (split_bspline_at_parameter(pb.data(), &nb, p, kb.data(), rational, wb.data(), 3, to, 1) != 0) return -1;
    if (na < 2 || nb < 2) return -1;
    // The shared seam point is counted once. Pieces of 5 and 4 points at degree 3 give 8 points
    // and 10 knots.
    const int count = na + nb - 1, nknots = count + p - 1;
    // The arrays come from malloc because they replace ones that are released with free.
    double(*points)[4] = (double(*)[4])std::malloc(sizeof(double[4]) * (size_t)count);
    double* knots = (double*)std::malloc(sizeof(double) * (size_t)nknots);
    if (!points || !knots) {
        std::free(points);
        std::free(knots);
        return -1;
    }
    // The seam point ends piece a and starts piece b; b's weights are scaled to agree there.
    const double scale = wb[0] != 0.0 ? wa[na - 1] / wb[0] : 1.0;
    for (int i = 0; i < count; i++) {
        const bool in_a = i < na;
        const double* q = in_a ? &pa[3 * (size_t)i] : &pb[3 * (size_t)(i - na + 1)];
        for (int k = 0; k < 3; k++) points[i][k] = q[k];
        points[i][3] = in_a ? wa[i] : wb[i - na + 1] * scale;
    }
    // Moves the second piece's knots so that its first one meets the last knot of the first piece.
    // If the first piece runs from .8 to 1 and the second from 0 to .2, the shift is 1 and the
    // joined curve runs from .8 to 1.2.
    const double shift = ka[na + p - 2] - kb[0];
    for (int i = 0; i < na + p - 1; i++) knots[i] = ka[i];
    // The first degree knots of the second piece repeat the join parameter and are skipped, since
    // the first piece already ends with them. For 5 and 4 points at degree 3 this copies 7 knots
    // and then 3.
    for (int i = p; i < nb + p - 1; i++) knots[na + p - 1 + i - p] = kb[i] + shift;
    std::free(pc->points);
    std::free(pc->knots);
    pc->points = points;
    pc->knots = knots;
    pc->npoints = (int16_t)count;
    pc->form = 'n';
    // The new arrays cover exactly the wanted piece, so no trim is pending and the extents are the
    // end knots.
    pc->trim = 0;
    pc->extents[0] = knots[0];
    pc->extents[1] = knots[nknots - 1];
    if (pc->aux) free_pcurve_aux(&pc->aux);
    return 0;
}

} // namespace

// Expects *surf1 and *surf2 in the order of ed.surf_id, because form[0] is measured with *surf1
// and form[1] with *surf2. ed is a copy and its forms stay put: after an exchange *surf1 goes with
// form[1].
void choose_edge_master_psurface(gco_data* gco, edge_data ed, int* surf1, int* surf2)
{
    if (!is_side_edge_form(ed.form[0]) || !is_side_edge_form(ed.form[1])) return;
    const bool p1 = etf_record<psurface>(gco, *surf1, GCO_PSURFACE) != nullptr;
    const bool p2 = etf_record<psurface>(gco, *surf2, GCO_PSURFACE) != nullptr;
    bool swap = false;
    if (!p1 || !p2) {
        swap = p2 && !p1;
    } else {
        const double c1 = psurface_side_coverage(gco, *surf1, ed.form[0], ed.edge_id, 1e-8);
        const double c2 = psurface_side_coverage(gco, *surf2, ed.form[1], ed.edge_id, 1e-8);
        // A tie keeps the given order, including two sides that could not be measured. Coverages
        // of .4 and .9 lead to an exchange; an unmeasured side counts as 2 and so ranks above a
        // measured .9.
        swap = c2 > c1;
    }
    if (swap) {
        const int t = *surf1;
        *surf1 = *surf2;
        *surf2 = t;
    }
}

int check_edge_curve_vertex_distance(gco_data* gco, edge_data ed, vertex_data* vertices, double tol)
{
    const edge* er = etf_record<edge>(gco, ed.edge_id, GCO_EDGE);
    if (!er) return -1;
    int result = 0;
    for (int k = 0; k < 2; k++) {
        // An end without a vertex record is skipped, so 0 can also mean that nothing was measured.
        const double* p = etf_vertex_org(gco, vertices, ed.vert_index[k]);
        if (!p) continue;
        double foot[3], t = 0, d = 0;
        // The projection is asked for a hundredth of the limit, for example 1e-4 for a tol of .01,
        // so that its own error hardly affects the comparison.
        if (project_point_to_gco_curve(gco, er->curvid, p, 0.01 * tol, foot, &t, &d) != 0) continue;
        // The loop goes on after a failure so that both ends get traced.
        if (d > tol) {
            result = -1;
            if (fix_solid_trace)
                print_debug_msg("Edge gco id %d curve id %d vertex gco id %d - dist %.10f", ed.edge_id, er->curvid,
                                vertices[ed.vert_index[k]].vertex_id, d);
        }
    }
    return result;
}

int trim_pcurve_to_edge_vertices(gco_data* gco, int curve, edge_data ed, vertex_data* vertices)
{
    // Equal indices mean a closed edge or two unlinked ends; neither gives two points to trim
    // between, and the curve stays as it is.
    if (ed.vert_index[0] == ed.vert_index[1]) return 0;
    pcurve* pc = etf_record<pcurve>(gco, curve, GCO_PCURVE);
    const double* p1 = etf_vertex_org(gco, vertices, ed.vert_index[0]);
    const double* p2 = etf_vertex_org(gco, vertices, ed.vert_index[1]);
    if (!pc || !p1 || !p2 || pc->npoints < 2) return -1;
    // start and end follow the curve's direction, while p1 and p2 follow the edge's; they are
    // exchanged below when the edge runs against the curve.
    const double* start = p1;
    const double* end = p2;
    double foot[3], t1 = 0, t2 = 0, d = 0;
    // If either inversion fails, no new range is set, but a trim already pending on the curve is
    // still carried out and the end points are still moved.
    if (invert_point_on_pcurve(pc, p1, foot, &t1, &d) == 0 && invert_point_on_pcurve(pc, p2, foot, &t2, &d) == 0) {
        const int n = pc->npoints;
        bool closed = true;
        for (int k = 0; k < 3; k++)
            if (std::fabs(pc->points[0][k] - pc->points[n - 1][k]) > 0.001) closed = false;
        // On a closed curve t1 > t2 means that the edge passes the seam; on an open one it means
        // that the edge runs backwards. Parameters .8 and .2 give the piece through the seam in
        // the first case, and the range .2 to .8 starting at p2 in the second.
        if (t1 > t2 && closed && pc->knots) {
            // The edge runs from the first vertex across the seam to the second. A trim range
            // shifted by the period would reach outside the knot range, which a trim cannot
            // cut; the curve is re-seated to start at the first vertex instead.
            if (etf_trim_across_seam(pc, t1, t2) != 0) return -1;
            // The re-seated curve spans the whole edge, so its end knots become the range. t1 is
            // now below t2 and the exchange below does not take place.
            t1 = pc->knots[0];
            t2 = pc->knots[pc->npoints + pc->degree - 2];
        }
        if (t2 < t1) {
            start = p2;
            end = p1;
        }
        pc->extents[0] = std::fmin(t1, t2);
        pc->extents[1] = std::fmax(t1, t2);
        pc->trim = 1;
    }
    if (pc->trim) {
        // The trim receives the address of pc and may put another record there, so the block entry
        // is set again afterwards.
        if (trim_pcurve_to_range(&pc) != 0) return -1;
        gco[curve].data = pc;
    }
    // Read again because the trim can change the number of points.
    const int n = pc->npoints;
    for (int k = 0; k < 3; k++) {
        // Control points are stored relative to the curve's origin: a vertex coordinate of 10 with
        // an origin of 4 is written as 6. The weight in the fourth slot is kept.
        pc->points[0][k] = start[k] - pc->origin[k];
        pc->points[n - 1][k] = end[k] - pc->origin[k];
    }
    if (pc->aux) free_pcurve_aux(&pc->aux);
    return 0;
}

// Moves just the two outermost points, leaving the points between them alone. 0 is also returned
// when a record is missing or an inversion fails, so it does not prove that the ends were moved.
int snap_string_ends_to_vertices(gco_data* gco, int curve, edge_data ed, vertex_data* vertices)
{
    string* s = etf_record<string>(gco, curve, GCO_STRING);
    const double* p1 = etf_vertex_org(gco, vertices, ed.vert_index[0]);
    const double* p2 = etf_vertex_org(gco, vertices, ed.vert_index[1]);
    if (!s || !p1 || !p2 || s->nsections < 1) return 0;
    double foot[3], t1 = 0, t2 = 0, d = 0;
    if (invert_point_on_string(s, p1, foot, &t1, &d) != 0 || invert_point_on_string(s, p2, foot, &t2, &d) != 0) return 0;
    // The vertex with the smaller parameter goes to the string's first point, whichever end of the
    // edge it is.
    const double* start = t1 < t2 ? p1 : p2;
    const double* end = t1 < t2 ? p2 : p1;
    string_section& first = s->sections[0];
    string_section& last = s->sections[s->nsections - 1];
    if (first.npoints < 1 || last.npoints < 1) return 0;
    for (int k = 0; k < 3; k++) {
        first.points[0][k] = start[k];
        last.points[last.npoints - 1][k] = end[k];
    }
    return 0;
}

// Unlike the pcurve and string routines, this one does not sort the vertices: the first is paired
// with the start angle and the second with the end angle. An angle outside its window leaves that
// end unchanged, as for an arc from 0 to 2 whose first vertex lies at 2.
int adjust_conic_ends_to_vertices(gco_data* gco, int curve, edge_data ed, vertex_data* vertices)
{
    conic* c = etf_record<conic>(gco, curve, GCO_CONIC);
    const double* p1 = etf_vertex_org(gco, vertices, ed.vert_index[0]);
    const double* p2 = etf_vertex_org(gco, vertices, ed.vert_index[1]);
    if (!c || !p1 || !p2) return 0;
    double foot[3], a1 = 0, a2 = 0, d = 0;
    if (invert_point_on_conic(c, p1, foot, &a1, &d) != 0 || invert_point_on_conic(c, p2, foot, &a2, &d) != 0) return 0;
    const double s = c->start_angle, e = c->end_angle;
    // The window is wider outside the arc than inside, and differences up to 1e-12 inward are
    // ignored. For a start of 1, angles .95 and 1.05 are taken over, while -.1 and 1.2 are not.
    if ((s - 1 < a1 && a1 < s) || (s + 1e-12 < a1 && a1 < s + .1)) {
        c->start_angle = a1;
        if (fix_solid_trace) print_debug_msg("conic %d start change from %-.8f to %-.8f", curve, s, a1);
    }
    if ((e < a2 && a2 < e + 1) || (e - .1 < a2 && a2 < e - 1e-12)) {
        c->end_angle = a2;
        if (fix_solid_trace) print_debug_msg("conic %d end change from %-.8f to %-.8f", curve, e, a2);
    }
    return 0;
}

void trace_edge_fix_entry(const char* fixer, const edge_data& ed)
{
    if (fix_solid_trace)
        print_debug_msg("%s edge gco_id %d surfs %d %d forms %d, %d", fixer, ed.edge_id, ed.surf_id[0], ed.surf_id[1],
                        ed.form[0], ed.form[1]);
}

int fix_edge_type2(gco_data* gco, double tol, edge_data ed, vertex_data* vertices)
{
    trace_edge_fix_entry("fix_edge_type2", ed);
    const bool b1 = is_side_edge_form(ed.form[0]), b2 = is_side_edge_form(ed.form[1]);
    // An absent second surface (-1) gets type 0 and so matches neither a plane nor a swept kind.
    auto type_of = [&](int id) { return id >= 0 && gco[id].header ? (int)gco[id].header->type : 0; };
    const int t1 = type_of(ed.surf_id[0]), t2 = type_of(ed.surf_id[1]);
    if (!b1 && !b2) {
        const bool plane = t1 == GCO_PLANE || t2 == GCO_PLANE;
        // Between two planes this is again a plane, so neither conic routine runs and the
        // intersection fit below takes over.
        const int other = t1 == GCO_PLANE ? t2 : t1;
        // A failed conic calculation is not final; control goes on to the intersection fit.
        if (plane && other == GCO_SREVOLUTION && recalc_plane_srev_edge_conic(gco, tol, ed, vertices) == 0) return 0;
        if (plane && other == GCO_TCYLINDER && recalc_plane_tcyl_edge_conic(gco, tol, ed, vertices) == 0) return 0;
    } else if (b1 != b2) {
        // With the edge on a side of just one surface, the result of the second attempt is handed
        // to the caller.
        if (fix_edge_type2_iso(gco, tol, ed, vertices) == 0) return 0;
        return fix_edge_curve_to_intersection(gco, tol, ed, vertices);
    } else if (fix_edge_type2_psurf_psurf(gco, tol, ed, vertices) == 0) {
        return 0;
    }
    // Reached by edges without a side that got no conic and by two-side edges whose fix failed. A
    // failure here is only traced.
    if (fix_edge_curve_to_intersection(gco, tol, ed, vertices) != 0 && fix_solid_trace)
        print_debug_msg("Error in type2 intersection calculation for edge %d", ed.edge_id);
    return 0;
}
