// Vertex and short-edge fixes before the kernel.
#include "psbody/ps_vertex_fixes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "brep/validate/short_edges.h"
#include "brep/validate/vertex_position_fix.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/nurbs/base/pole_repairs.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "psbody/ps_tolerances.h"

namespace {


// Tries each curve once: mark -2 is set before the repair, so a curve reached again, as an edge's
// own or through a vertex's edge list, returns at once even when the first attempt changed
// nothing. The mark is not reset here, and a curve that arrives with -2 is skipped too. `own` only
// chooses the message.
void mend_pcurve(gco_data* items, int curve_id, int edge_id, bool own)
{
    if (curve_id < 0 || !items[curve_id].header || items[curve_id].header->type != GCO_PCURVE) return;
    if (items[curve_id].mark == -2) return;
    items[curve_id].mark = -2;
    pcurve* pc = static_cast<pcurve*>(items[curve_id].data);
    if (pc && fix_degen_pcurve(pc, 1e-5 / units_factor) == 1) {
        if (own)
            print_debug_msg("INFO : degen pcurve %d (edge %d) fixed\n", curve_id, edge_id);
        else
            print_debug_msg("INFO : degen pcurve %d fixed\n", curve_id);
    }
}

}  // namespace

// Reaches the vertices through the faces and their edge uses and filters twice: an edge is taken
// from a selected use, and a vertex is moved only from the edge that stands first in its list.
// Dead faces, edges and vertices are passed over, and the result is 0 whether or not anything
// moved.
int fix_vertices_from_edges_ps(gco_block* block, int solid_id)
{
    gco_data* items = block->items;
    brep* solid = static_cast<brep*>(items[solid_id].data);
    if (!solid) return 0;
    const double t2 = 1e-4 / units_factor;
    int nfaces = 0;
    // faceid runs on through all shells, so shells of 6 and 4 faces are read as positions 0 to 9.
    for (int s = 0; s < solid->nshells; ++s) nfaces += solid->nfaces[s];
    for (int k = 0; k < nfaces; ++k) {
        int face_id = solid->faceid[k];
        face* f = ps_live_record<face>(items, face_id, GCO_FACE);
        if (!f) continue;
        int uses = 0;
        for (int d = 0; d < f->ndom; ++d) uses += f->nedges[d];
        for (int u = 0; u < uses; ++u) {
            int e = f->edgeptr[u];
            edge* ed = e > 0 ? ps_live_record<edge>(items, e, GCO_EDGE) : nullptr;
            if (!ed) continue;
            // An edge between two faces that use it in opposite senses passes for one of them
            // only. An edge of a single face passes whatever its direction, since no second face
            // would offer the other sense.
            if (!(f->direction[u] * f->dirn > 0 || ed->nface == 1)) continue;
            // The pcurves of this edge and of the edges meeting at its ends are mended before the
            // loop below, because the vertices are recomputed from those curves.
            if (fix_degen) {
                mend_pcurve(items, ed->curvid, e, true);
                for (int j = 0; j < 2; ++j) {
                    vertex* v = ps_live_record<vertex>(items, ed->vertid[j], GCO_VERTEX);
                    for (int c = 0; v && c < v->ncurves; ++c) {
                        edge* other = v->edgelist[c] > 0 ? ps_live_record<edge>(items, v->edgelist[c], GCO_EDGE) : nullptr;
                        if (other) mend_pcurve(items, other->curvid, v->edgelist[c], false);
                    }
                }
            }
            for (int j = 0; j < 2; ++j) {
                vertex* v = ps_live_record<vertex>(items, ed->vertid[j], GCO_VERTEX);
                // With an edge list of 7, 9, 12 the vertex is handled while the walk is at edge 7
                // and left alone at 9 and 12.
                if (v && v->ncurves > 0 && v->edgelist[0] == e) {
                    fix_vertex_position_from_edges(items, ed->vertid[j], t2);
                    fix_vertex_fold_back_ps(items, face_id, ed->vertid[j], t2);
                }
            }
        }
    }
    return 0;
}

namespace {

// Rule c: a bulging curve whose two vertices project onto it with the curve's middle between
// them within g of the end vertex's projection.
bool bulging_short_edge(gco_data* items, const edge* ed, double g)
{
    int closed = 0;
    double range[2];
    // A closed curve is refused: between two parameters on it there are two arcs, so their mean
    // need not lie on the short one.
    if (get_curve_closed_condition(&items[ed->curvid], &closed, range) != 0 || closed) return false;
    // The records are used without a null test; the caller has already checked that both vertices
    // are live.
    const vertex* v0 = ps_live_record<vertex>(items, ed->vertid[0], GCO_VERTEX);
    const vertex* v1 = ps_live_record<vertex>(items, ed->vertid[1], GCO_VERTEX);
    double f0[3], f1[3], t0 = 0, t1 = 0, d = 0;
    if (invert_point_on_gco_curve(items, ed->curvid, v0->org, f0, &t0, &d) != 0) return false;
    if (invert_point_on_gco_curve(items, ed->curvid, v1->org, f1, &t1, &d) != 0) return false;
    // Halfway in parameter, not in length: feet at t = 2 and t = 6 give 4.
    double middle = .5 * (t0 + t1), m[3];
    if (eval_gco_curve(items, ed->curvid, 1, &middle, 0, m) != 0) return false;
    return std::sqrt((m[0] - f1[0]) * (m[0] - f1[0]) + (m[1] - f1[1]) * (m[1] - f1[1]) + (m[2] - f1[2]) * (m[2] - f1[2])) <= g;
}

// The surviving vertex's VERTEX_TOL set to 1.1 times its largest distance to its edge curves
// (every VERTEX_TOL; a vertex without attributes gets one).
void widen_vertex_tolerance(gco_data* items, int vertex_id)
{
    // The factor leaves a tenth to spare: a largest distance of .02 gives a tolerance of .022.
    const double widened = 1.1 * vertex_curve_distance_max_ps(items, vertex_id);
    if (!items[vertex_id].attributes) {
        add_double_attribute(items, vertex_id, 5002, "VERTEX_TOL", widened);
        return;
    }
    // The search starts before the first attribute and moves `at` on to each match, until none is
    // left.
    for (int at = -1; find_next_attribute(items, vertex_id, 5002, &at) == 0;)
        set_entity_attribute_doubles(items, vertex_id, at, 1, &widened);
}

}  // namespace

namespace {

// The tolerant-modelling reach of a vertex: its VERTEX_TOL times the factor, raised to pstolmin.
double short_edge_tolerance(gco_data* items, int vertex_id, int pstolmodel_value)
{
    // Values below 2 mean the factor 1.5; from 2 on the value is the factor itself, so a
    // VERTEX_TOL of .002 with 3 reaches .006.
    const double factor = pstolmodel_value >= 2 ? pstolmodel_value : 1.5;
    const double least = pstolmin * scale_factor, small = 5e-9 * scale_factor;
    double t = first_double_attribute(items, vertex_id, 5002) * factor;
    // Only a reach above `small` is raised. With scale_factor 1, a reach of 1e-9 stays as it is,
    // so a vertex with practically no tolerance does not gain pstolmin and make its edges count as
    // short.
    if (t > small && t < least) t = least;
    return t;
}

// Removes the first short edge of the solid (see remove_short_edges_ps) and mends what the
// removal leaves. 1 when one went, 0 when none is left, -1 when the solid itself went.
int remove_first_short_edge(gco_block* block, int solid_id, int pstolmodel_value)
{
    gco_data* items = block->items;
    brep* solid = static_cast<brep*>(items[solid_id].data);
    if (!solid) return -1;
    int nfaces = 0;
    for (int s = 0; s < solid->nshells; ++s) nfaces += solid->nfaces[s];
    for (int k = 0; k < nfaces; ++k) {
        face* fc = ps_live_record<face>(items, solid->faceid[k], GCO_FACE);
        if (!fc) continue;
        // `first` is where loop d starts in the face's flat use arrays. With loops of 4 and 3
        // edges the second has first = 4 and uses 4 to 6, and u - first is the position within the
        // loop.
        for (int d = 0, first = 0; d < fc->ndom; first += fc->nedges[d], ++d) {
            for (int u = first; u < first + fc->nedges[d]; ++u) {
                int e = fc->edgeptr[u];
                edge* ed = e > 0 ? ps_live_record<edge>(items, e, GCO_EDGE) : nullptr;
                if (!ed || fc->direction[u] * fc->dirn <= 0) continue;
                vertex* v0 = ps_live_record<vertex>(items, ed->vertid[0], GCO_VERTEX);
                vertex* v1 = ps_live_record<vertex>(items, ed->vertid[1], GCO_VERTEX);
                if (!v0 || !v1) continue;
                double L = std::sqrt((v0->org[0] - v1->org[0]) * (v0->org[0] - v1->org[0]) +
                                     (v0->org[1] - v1->org[1]) * (v0->org[1] - v1->org[1]) +
                                     (v0->org[2] - v1->org[2]) * (v0->org[2] - v1->org[2]));
                double T1 = short_edge_tolerance(items, ed->vertid[0], pstolmodel_value);
                double T2 = short_edge_tolerance(items, ed->vertid[1], pstolmodel_value), G = T1 + T2;
                bool remove = false;
                if (ed->vertid[0] == ed->vertid[1]) {
                    // d: an edge whose two ends one vertex holds and whose curve stays within the
                    // tolerances (a short arc or sliver side whose ends an earlier removal
                    // merged). Kept, the kernel would take it for a ring round its curve's whole
                    // period; an edge round a curve larger than that stays.
                    remove = is_short_edge(items, e, G) == 1;
                } else {
                    // Rules a and c need L < G and rule b needs L < .1, so an edge that meets
                    // neither is dropped before its curve is evaluated.
                    if (!(L < G || L < .1)) continue;
                    double mid[3], half = 0.5;
                    if (eval_gco_curve(items, ed->curvid, 1, &half, 1, mid) != 0) continue;
                    // K runs from the first vertex to the curve's middle. It is about L / 2 on a
                    // straight edge and .707 L on a half circle over the chord, so rule a takes
                    // moderate arcs as well; K exceeds L only when the curve swings out further
                    // than that.
                    double K = std::sqrt((mid[0] - v0->org[0]) * (mid[0] - v0->org[0]) +
                                         (mid[1] - v0->org[1]) * (mid[1] - v0->org[1]) +
                                         (mid[2] - v0->org[2]) * (mid[2] - v0->org[2]));
                    // a: straight and shorter than the tolerances; b: a spur back along the
                    // neighbour at a vertex of two edges; c: a bulge whose vertices the
                    // tolerances join.
                    remove = G > L && K < L + 1e-10;
                    // Rule b does not look at G, so it can remove a spur whose vertices have no
                    // tolerance. A result of -1 from the spur test counts as no.
                    if (!remove && L < .1 && K < L)
                        for (int j = 0; j < 2 && !remove; ++j)
                            remove = (j == 0 ? v0 : v1)->ncurves == 2 &&
                                     is_spur_along_neighbour_ps(items, fc, d, u - first, u, ed->vertid[j], L) == 1;
                    if (!remove && K > L && G > L) remove = bulging_short_edge(items, ed, G);
                }
                if (!remove) continue;
                // A vertex of two edges goes first, as only one other edge has to be joined to the
                // kept vertex. Otherwise the smaller reach goes: T1 = .002 and T2 = .005 drop the
                // first vertex, and equal reaches drop the second. For an edge with one vertex,
                // drop and keep are the same id.
                int drop = v0->ncurves == 2   ? ed->vertid[0]
                           : v1->ncurves == 2 ? ed->vertid[1]
                           : T2 > T1          ? ed->vertid[0]
                                              : ed->vertid[1];
                int keep = drop == ed->vertid[0] ? ed->vertid[1] : ed->vertid[0];
                // Copied now, because the edge record may not outlive the deletion.
                const int faces[2] = {ed->faceid[0], ed->faceid[1]};
                // A failed deletion does not end the walk or return 1, so remove_short_edges_ps
                // cannot loop on it. The edge is tried again on each later pass, since every pass
                // starts from the first face.
                if (delete_short_edge(block, e, drop) != 0) {
                    print_error_msg("Error in deletion of short edge %d\n", e);
                    continue;
                }
                // The removal may have deleted this face (one made of the edge alone): nothing
                // read before it is used again.
                items = block->items;
                if (!items[solid_id].data) return -1;
                // The tolerance is measured from the vertex's new position, so it is widened after
                // the move, and only when the move succeeded.
                if (fix_vertex_position_from_edges(items, keep, G * .01) == 0) widen_vertex_tolerance(items, keep);
                for (int face_id : faces) {
                    const face* left = ps_live_record<face>(items, face_id, GCO_FACE);
                    // A triangle that loses its short side is left with two edges and may have no
                    // area. The first collapse can remove records, so each face id is looked up
                    // again and the array is read anew.
                    if (left && left->ndom == 1 && left->nedges[0] == 2)
                        collapse_two_edge_face_ps(block, solid_id, face_id, pstolmodel_value);
                    items = block->items;
                }
                return 1;
            }
        }
    }
    return 0;
}

}  // namespace

int remove_short_edges_ps(gco_block* block, int solid_id, int pstolmodel_value)
{
    int removed = 0;
    // One removal for each call, since a deletion changes the arrays being walked. Each 1 stands
    // for a deleted edge, so the loop ends with 0 or -1.
    while ((removed = remove_first_short_edge(block, solid_id, pstolmodel_value)) == 1) {
    }
    return removed < 0 ? -1 : 0;
}

int merge_coincident_solid_vertices_ps(gco_data* items, int solid_id)
{
    brep* solid = static_cast<brep*>(items[solid_id].data);
    if (!solid) return 0;
    const double tol = 1e-5 / units_factor;
    std::vector<int> ids;
    int nfaces = 0;
    for (int s = 0; s < solid->nshells; ++s) nfaces += solid->nfaces[s];
    for (int k = 0; k < nfaces; ++k) {
        face* f = ps_live_record<face>(items, solid->faceid[k], GCO_FACE);
        if (!f) continue;
        int uses = 0;
        for (int d = 0; d < f->ndom; ++d) uses += f->nedges[d];
        for (int u = 0; u < uses; ++u) {
            int e = f->edgeptr[u];
            edge* ed = e > 0 ? ps_live_record<edge>(items, e, GCO_EDGE) : nullptr;
            // A negative entry in the use array stands for a vertex instead of an edge: -42 adds
            // vertex 42.
            if (ed)
                for (int j = 0; j < 2; ++j) ids.push_back(ed->vertid[j]);
            else if (e < 0)
                ids.push_back(-e);
        }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<int> live;
    for (int v : ids)
        if (ps_live_record<vertex>(items, v, GCO_VERTEX)) live.push_back(v);
    // Sorted along x, each vertex is compared with the following ones within the tolerance
    // (positions read once: a merged vertex loses its record).
    struct place {
        int id;
        double p[3];
    };
    std::vector<place> pts;
    for (int v : live) {
        const vertex* r = static_cast<vertex*>(items[v].data);
        pts.push_back({v, {r->org[0], r->org[1], r->org[2]}});
    }
    // The id breaks ties, so among vertices of equal x the lower id is the base that the others
    // merge into, whatever order the faces gave.
    std::sort(pts.begin(), pts.end(), [](const place& a, const place& b) { return a.p[0] < b.p[0] || (a.p[0] == b.p[0] && a.id < b.id); });
    int merged = 0;
    // Merged vertices are neither compared nor used as a base, so merging does not creep along a
    // chain. With tol 1e-5 and x at 0, .8e-5 and 1.6e-5, the second joins the first, and the
    // third, 1.6e-5 from the first, stays.
    std::vector<char> gone(pts.size(), 0);
    for (size_t i = 0; i < pts.size(); ++i) {
        if (gone[i]) continue;
        // The x difference alone already bounds the distance from below, so the first one beyond
        // tol ends the search for this base.
        for (size_t j = i + 1; j < pts.size() && pts[j].p[0] - pts[i].p[0] <= tol; ++j) {
            if (gone[j]) continue;
            double d = std::sqrt((pts[i].p[0] - pts[j].p[0]) * (pts[i].p[0] - pts[j].p[0]) +
                                 (pts[i].p[1] - pts[j].p[1]) * (pts[i].p[1] - pts[j].p[1]) +
                                 (pts[i].p[2] - pts[j].p[2]) * (pts[i].p[2] - pts[j].p[2]));
            if (d <= tol && merge_coincident_vertices(items, pts[i].id, pts[j].id, tol) == 0) {
                gone[j] = 1;
                ++merged;
            }
        }
    }
    return merged;
}
