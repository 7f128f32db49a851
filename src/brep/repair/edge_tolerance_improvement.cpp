// Exact plane sections and intersection refits of edge curves, and the per-solid pass.
#include "brep/repair/edge_tolerance_improvement.h"

#include "brep/validate/edge_interval.h"
#include "brep/fitting/edge_intersection_curves.h"
#include "brep/fitting/edge_tolerance.h"
#include "brep/fitting/fix_tables.h"
#include "brep/fitting/intersection_projection.h"
#include "brep/fitting/massage_fit.h"
#include "brep/repair/solid_analysis.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/vertex_position_fix.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"
#include "model/progress_file.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Projection tolerance onto the intersection as a share of the requested tolerance.
const double ETI_PROJECTION_SHARE = .01;
// Degrees added to a string's pcurve before it is fitted.
const int ETI_STRING_DEGREE_RAISE = 2;
// Windows of the vertex parameters (fractions of the curve's range) inside which the curve is
// cut at a vertex: the end vertex between .5 and .99, the start vertex between .01 and .5.
const double ETI_END_CUT_LOW = .5, ETI_END_CUT_HIGH = .99;
const double ETI_START_CUT_LOW = .01, ETI_START_CUT_HIGH = .5;

// Gives null for a missing block, an id out of range, an entry without header or data, or a record
// of another type, so an id of -1 can be passed straight in. The pointer is the stored record
// itself, and writes through it change the model.
template <class T> T* eti_record(gco_block* block, int id, int type)
{
    if (!block || id < 0 || id >= block->count) return nullptr;
    gco_data& e = block->items[id];
    if (!e.header || !e.data || e.header->type != type) return nullptr;
    return static_cast<T*>(e.data);
}

// Gives -1 for an id out of range or an entry without header. The data pointer is not looked at,
// so a valid type does not prove that there is a record behind it.
int eti_type(gco_block* block, int id)
{
    if (!block || id < 0 || id >= block->count || !block->items[id].header) return -1;
    return block->items[id].header->type;
}

// The surfaces of the edge's faces (-1 where a face is missing).
void eti_edge_surfaces(gco_block* block, const edge* e, int* surfaces)
{
    for (int k = 0; k < 2; k++) {
        surfaces[k] = -1;
        // Slots at or beyond nface are not read, so a one-face edge gives {surface, -1}.
        const face* f = k < e->nface ? eti_record<face>(block, e->faceid[k], GCO_FACE) : nullptr;
        if (f) surfaces[k] = f->surfid;
    }
}

edge_data eti_edge_data(int edge_id, int surf_a, int surf_b)
{
    edge_data d = {};
    d.edge_id = edge_id;
    d.surf_id[0] = surf_a;
    d.surf_id[1] = surf_b;
    // -1 is a value no measured distance can take; the fields not set here are zero.
    d.curve_gap[0] = d.curve_gap[1] = d.surf_gap = -1;
    return d;
}

// Cuts the pcurve to [start, end] of its current parameters; the knots then start at 0.
int eti_cut(pcurve** pc, double start, double end)
{
    (*pc)->extents[0] = start;
    (*pc)->extents[1] = end;
    (*pc)->trim = 1;
    // The range to keep is passed through the extents set above. The trim gets the pointer by
    // address and may leave another record there, so callers store it back into the entry before
    // they look at the result.
    return trim_pcurve_to_range(pc);
}

// The saved state of one edge: its curve record and its vertex positions.
struct eti_saved_edge {
    int curve_type = 0;
    // An owned copy: it goes back into the entry when the rebuild fails and is freed when it
    // succeeds.
    void* curve = nullptr;
    double org[2][3] = {{0, 0, 0}, {0, 0, 0}};
};

}  // namespace

// Gives the larger of the curve's gaps to the two surfaces, so one bad side is enough to make the
// edge bad. A missing face goes in as surface -1, and *tol is written only on success.
int edge_tolerance_to_surfaces(gco_block* block, int edge_id, double* tol)
{
    const edge* e = eti_record<edge>(block, edge_id, GCO_EDGE);
    if (!e || !tol) return -1;
    int surfaces[2];
    eti_edge_surfaces(block, e, surfaces);
    double interval[2] = {0, -1};
    if (get_edge_curve_interval(block, edge_id, interval) != 0) {
        // Without an interval a reversed one, start above end, is passed on in place of whatever
        // the failed call left behind.
        interval[0] = 0;
        interval[1] = -1;
    }
    int edge_class = 0, form1 = 0, form2 = 0;
    double iso1 = 0, iso2 = 0, surf_gap = 0, gap1 = 0, gap2 = 0, boxes[8];
    if (compute_edge_tolerance(block, e->curvid, surfaces[0], surfaces[1], interval, &edge_class, &form1, &form2, &iso1,
                               &iso2, &surf_gap, &gap1, &gap2, boxes) != 0)
        return -1;
    *tol = std::max(gap1, gap2);
    return 0;
}

// Checks just that the edge exists and leaves the fit to the shared routine. A nonzero result is
// not final for improve_plane_edge_curve, which then rebuilds the curve as a pcurve; the same
// holds for the tcyl fit below.
int fit_plane_srev_edge_conic(gco_block* block, int edge_id, int surf_a, int surf_b, double tol)
{
    if (!eti_record<edge>(block, edge_id, GCO_EDGE)) return -1;
    return recalc_plane_srev_edge_conic(block->items, tol, eti_edge_data(edge_id, surf_a, surf_b), nullptr);
}

int fit_plane_tcyl_edge_conic(gco_block* block, int edge_id, int surf_a, int surf_b, double tol)
{
    if (!eti_record<edge>(block, edge_id, GCO_EDGE)) return -1;
    return recalc_plane_tcyl_edge_conic(block->items, tol, eti_edge_data(edge_id, surf_a, surf_b), nullptr);
}

int move_vertex_to_surface_intersection(gco_block* block, int vertex_id, int surf_a, int surf_b, double tol)
{
    vertex* v = eti_record<vertex>(block, vertex_id, GCO_VERTEX);
    if (!v) return -1;
    // The projection works on a copy, so the vertex keeps its position when it fails. With tol .1
    // the point is brought to the intersection within .001; the normals and uv values are not
    // used.
    double point[3] = {v->org[0], v->org[1], v->org[2]}, n1[3], n2[3], uv1[2] = {0, 0}, uv2[2] = {0, 0};
    if (project_point_to_surface_intersection(block->items, surf_a, surf_b, ETI_PROJECTION_SHARE * tol, point, n1, n2,
                                              uv1, uv2, 0) != 0)
        return -1;
    for (int k = 0; k < 3; k++) v->org[k] = point[k];
    return 0;
}

// Turns the curve into a pcurve under the same id, cuts it to the edge, pins its ends to the
// projected vertices and refits it to both surfaces. A failure can come after the curve has been
// converted or cut, so the caller must keep a copy to restore, as improve_solid_edge_tolerances
// does. The vertex records themselves are not moved here.
int rebuild_edge_pcurve_on_intersection(gco_block* block, int edge_id, int surf_a, int surf_b, double tol)
{
    const edge* e = eti_record<edge>(block, edge_id, GCO_EDGE);
    if (!e) return -1;
    const int curve = e->curvid;
    const int type = eti_type(block, curve);
    if (type != GCO_PCURVE && type != GCO_CONIC && type != GCO_STRING) return -1;
    if (turn_edge_curve_into_pcurve(block->items, curve) != 0) return -1;
    // Raising the degree keeps the shape but adds control points, which gives the refit more to
    // move.
    if (type == GCO_STRING) elevate_pcurve_degree(static_cast<pcurve*>(block->items[curve].data), ETI_STRING_DEGREE_RAISE);
    double interval[2];
    // A missing or reversed interval is no failure: the curve then stays at its full length for
    // the cuts below.
    if (get_edge_curve_interval(block, edge_id, interval) == 0 && interval[0] < interval[1]) {
        pcurve* pc = static_cast<pcurve*>(block->items[curve].data);
        const int cut = eti_cut(&pc, interval[0], interval[1]);
        block->items[curve].data = pc;
        if (cut != 0) return -1;
    }
    // The vertices projected onto the intersection.
    double ends[2][3];
    for (int k = 0; k < 2; k++) {
        const vertex* v = eti_record<vertex>(block, e->vertid[k], GCO_VERTEX);
        if (!v) return -1;
        double n1[3], n2[3], uv1[2] = {0, 0}, uv2[2] = {0, 0};
        // Projected as copies; they become the end points of the refit.
        for (int c = 0; c < 3; c++) ends[k][c] = v->org[c];
        if (project_point_to_surface_intersection(block->items, surf_a, surf_b, ETI_PROJECTION_SHARE * tol, ends[k], n1,
                                                  n2, uv1, uv2, 0) != 0)
            return -1;
    }
    // Cut the curve at the vertices where it runs well past them.
    pcurve* pc = static_cast<pcurve*>(block->items[curve].data);
    double q[2], foot[3], dist = 0;
    // The cuts are skipped unless both vertices invert and lie in rising order, which leaves out a
    // closed edge whose ends fall on one parameter.
    if (invert_point_on_pcurve(pc, ends[0], foot, &q[0], &dist) == 0 &&
        invert_point_on_pcurve(pc, ends[1], foot, &q[1], &dist) == 0 && q[0] < q[1]) {
        double s = 0, t = 0;
        get_pcurve_extents(pc, &s, &t);
        if (t > s) {
            const double end_share = (q[1] - s) / (t - s);
            // With extents 0 to 10, an end vertex at 9 has share .9 and the curve is cut there. At
            // 9.95 the share is .995, so the small rest stays and moving the last control point
            // takes care of it.
            if (end_share > ETI_END_CUT_LOW && end_share < ETI_END_CUT_HIGH) {
                const int cut = eti_cut(&pc, s, q[1]);
                block->items[curve].data = pc;
                if (cut != 0) return -1;
                // The knots now start at 0.
                q[0] -= s;
                get_pcurve_extents(pc, &s, &t);
                q[0] += s;
            }
            // The extents may have changed in the first cut, so an empty range is tested for again
            // before dividing.
            const double start_share = t > s ? (q[0] - s) / (t - s) : 0.0;
            if (start_share > ETI_START_CUT_LOW && start_share < ETI_START_CUT_HIGH) {
                const int cut = eti_cut(&pc, q[0], t);
                block->items[curve].data = pc;
                if (cut != 0) return -1;
            }
        }
    }
    std::vector<double> points, weights, knots;
    const int rational = pcurve_fit_arrays(pc, points, weights, knots);
    const int n = pc->npoints;
    for (int c = 0; c < 3; c++) {
        // The first and last control points are put on the projected vertices, so the refit starts
        // from ends that already lie on the intersection. Points are stored as three coordinates
        // each, which puts the last one at 3 (n - 1).
        points[c] = ends[0][c];
        points[3 * (size_t)(n - 1) + c] = ends[1][c];
    }
    return massage_pcurve_to_intersection(block->items, surf_a, surf_b, pc, tol, n, pc->degree, knots.data(),
                                          points.data(), weights.data(), rational, 0);
}

// Tries the conic fit for a plane with a surface of revolution or a tcylinder, and rebuilds on the
// intersection for other pairs or when that fit fails. Both faces must have a surface. Once the
// curve is done the vertices are brought onto it.
int improve_plane_edge_curve(gco_block* block, int edge_id, double tol)
{
    const edge* e = eti_record<edge>(block, edge_id, GCO_EDGE);
    if (!e || e->nface != 2) return -1;
    int surfaces[2];
    eti_edge_surfaces(block, e, surfaces);
    if (surfaces[0] < 0 || surfaces[1] < 0) return -1;
    const int types[2] = {eti_type(block, surfaces[0]), eti_type(block, surfaces[1])};
    const bool has_plane = types[0] == GCO_PLANE || types[1] == GCO_PLANE;
    // Two planes make this a plane as well, which matches neither conic fit and leads to the
    // rebuild.
    const int other = types[0] == GCO_PLANE ? types[1] : types[0];
    int done = -1;
    if (has_plane && other == GCO_SREVOLUTION)
        done = fit_plane_srev_edge_conic(block, edge_id, surfaces[0], surfaces[1], tol);
    else if (has_plane && other == GCO_TCYLINDER)
        done = fit_plane_tcyl_edge_conic(block, edge_id, surfaces[0], surfaces[1], tol);
    if (done != 0) {
        const int rebuilt = rebuild_edge_pcurve_on_intersection(block, edge_id, surfaces[0], surfaces[1], tol);
        if (rebuilt != 0) return rebuilt;
    }
    e = eti_record<edge>(block, edge_id, GCO_EDGE);
    for (int k = 0; k < 2; k++) {
        const int vertex_id = e->vertid[k];
        const vertex* v = eti_record<vertex>(block, vertex_id, GCO_VERTEX);
        if (!v) continue;
        // A vertex with two edges is moved onto the intersection of these two surfaces. With
        // another number of edges other curves have a say in its place, so it is positioned from
        // its edges, as it also is when the projection fails.
        if (v->ncurves != 2 || move_vertex_to_surface_intersection(block, vertex_id, surfaces[0], surfaces[1], tol) != 0)
            fix_vertex_position_from_edges(block->items, vertex_id, tol);
        // A closed edge names the same vertex twice, and one move is enough.
        if (e->vertid[1] == e->vertid[0]) break;
    }
    return 0;
}

// Works on edges whose stored gap exceeds tol and whose stored kind is 1, one at a time. An edge
// that cannot be improved gets its old state back and the pass goes on, so the result is 0 even
// when no edge was changed; -1 means that the id is not a brep with data.
int improve_solid_edge_tolerances(gco_block* block, int solid_id, double tol, int report)
{
    const int type = eti_type(block, solid_id);
    if ((type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) || !block->items[solid_id].data) return -1;
    const brep* solid = static_cast<const brep*>(block->items[solid_id].data);
    int total = 0;
    // The faces of all shells lie one after another in faceid: shells of 6 and 4 faces give 10
    // entries.
    for (int s = 0; solid->nfaces && s < solid->nshells; s++) total += solid->nfaces[s];
    for (int k = 0; solid->faceid && k < total; k++) {
        const int face_id = solid->faceid[k];
        const face* f = eti_record<face>(block, face_id, GCO_FACE);
        if (!f) continue;
        const int uses = face_use_count(f);
        for (int u = 0; u < uses; u++) {
            const int edge_id = f->edgeptr[u];
            const edge* e = edge_id > 0 ? eti_record<edge>(block, edge_id, GCO_EDGE) : nullptr;
            // An edge between two faces turns up in both loops; taking it just from the face in
            // its first slot avoids a second rebuild.
            if (!e || e->faceid[0] != face_id) continue;
            int position = 0, n = 1, kind = 0;
            double old_gap = 0;
            // An edge without a stored gap is skipped, as is one whose gap is already within tol.
            if (find_attribute(block->items, edge_id, EDGE_TOL_ATTR, &position) != 0 ||
                get_double_attribute_values(block->items, edge_id, position, &n, &old_gap) != 0 || old_gap <= tol)
                continue;
            // n went in by address above, so the room for one value is stated again.
            n = 1;
            if (find_attribute(block->items, edge_id, EDGE_TYPE_AND_FORM_ATTR, &position) != 0 ||
                get_int_attribute_values(block->items, edge_id, position, &n, &kind) != 0 || kind != 1)
                continue;
            // Keep the edge as it is, to put it back when the rebuild fails.
            eti_saved_edge saved;
            saved.curve_type = eti_type(block, e->curvid);
            saved.curve = copy_entity_record(saved.curve_type, &block->items[e->curvid].data);
            for (int j = 0; j < 2; j++) {
                const vertex* v = eti_record<vertex>(block, e->vertid[j], GCO_VERTEX);
                for (int c = 0; v && c < 3; c++) saved.org[j][c] = v->org[c];
            }
            const int curve = e->curvid;
            // The ids are kept apart from the edge record, so the restore below does not depend on
            // it after the rebuild.
            const int vertices[2] = {e->vertid[0], e->vertid[1]};
            if (improve_plane_edge_curve(block, edge_id, tol) != 0) {
                if (saved.curve) {
                    // The type goes back together with the data, because the rebuild may have
                    // turned a conic or string into a pcurve. Clearing the pointer marks the copy
                    // as handed over.
                    replace_curve_record(&block->items[curve], saved.curve_type, saved.curve);
                    saved.curve = nullptr;
                }
                for (int j = 0; j < 2; j++)
                    if (vertex* v = eti_record<vertex>(block, vertices[j], GCO_VERTEX))
                        for (int c = 0; c < 3; c++) v->org[c] = saved.org[j][c];
                continue;
            }
            if (saved.curve) {
                // Free the kept copy through a stand-in entry of its type.
                entity_header kind_header = {};
                kind_header.type = (int8_t)saved.curve_type;
                gco_data stand_in = {};
                stand_in.header = &kind_header;
                stand_in.data = saved.curve;
                free_entity_data(&stand_in, 0);
            }
            if (report != 1 || !progress_stream) continue;
            std::fprintf(progress_stream, "Edge %d tolerance improved from %f", edge_id, old_gap);
            double new_gap = 0;
            // The old value printed is the stored attribute, while the new one is measured from
            // the present geometry. A failed measurement is reported but does not undo the
            // improvement.
            if (edge_tolerance_to_surfaces(block, edge_id, &new_gap) == 0)
                std::fprintf(progress_stream, " to %f\n", new_gap);
            else
                std::fprintf(progress_stream, " to **not obtained**\n");
        }
    }
    return 0;
}
