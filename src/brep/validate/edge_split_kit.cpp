/*
 * Carries out the separate steps of dividing an edge: cutting its curve, adding the second edge
 * and the vertex between the halves, and opening a second use in a face's loop with that use's uv
 * curve cut as well. The steps work on the caller's entry table with ids the caller picks, and the
 * caller has to run each of them. The parameter search turns a point in space into the uv curve
 * parameter for the face's cut. A face's edge ids, directions and uv curves are parallel arrays,
 * and an insertion moves the later uses up by one, so positions found earlier may be stale.
 */
#include "brep/validate/edge_split_kit.h"

#include "brep/validate/loop_walk.h"
#include "brep/validate/topology_utils.h"
#include "brep/validate/uv_curve_release.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/nurbs/entities/curve_splitting.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_alloc.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/relations.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Squared distance; it is compared only with other squared distances, so no root is taken.
double dist2(const double* a, const double* b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

// End knots are stored degree times, not degree + 1: a cubic with 4 points has 4 + 3 - 1 = 6
// knots.
int knot_count(const pcurve* c) { return c->npoints + c->degree - 1; }

// uv point and surface point of the uv curve at t.
int eval_uv_and_surface(gco_data* entries, int surface_id, const pcurve* uv, double t, double* p)
{
    // The curve evaluator writes three coordinates per point; the surface evaluator reads only the
    // first two as u and v.
    double q[3];
    if (eval_pcurve(uv, 1, &t, 0, q) != 0) {
        print_error_msg("Error in evaluation of face edge curve points\n");
        return -1;
    }
    if (eval_gco_surface_points(entries, surface_id, 1, q, p) != 0) {
        print_error_msg("Error in evaluation of surface points for face edge\n");
        return -1;
    }
    return 0;
}

// Each array is stored back as soon as it has grown, so a later failure leaves the face with valid
// arrays, some merely longer than needed. The use count itself changes only when the caller raises
// nedges.
bool grow_use_arrays(face* f, int total)
{
    int32_t* ids = (int32_t*)gco_realloc(f->edgeptr, sizeof(int32_t) * (total + 1));
    if (!ids) return false;
    f->edgeptr = ids;
    int32_t* senses = (int32_t*)gco_realloc(f->direction, sizeof(int32_t) * (total + 1));
    if (!senses) return false;
    f->direction = senses;
    pcurve** curves = (pcurve**)gco_realloc(f->curvelist, sizeof(pcurve*) * (total + 1));
    if (!curves) return false;
    f->curvelist = curves;
    f->curvelist[total] = nullptr;
    return true;
}

// Opens a slot after `position` and writes the ids of the split use into both.
int insert_use(face* f, int domain, int position, int new_edge, pcurve* second)
{
    const int total = face_use_count(f);
    if (domain < 0 || domain >= f->ndom || position < 0 || position >= total) return -1;
    if (!grow_use_arrays(f, total)) return -1;
    // Runs from the back so that no use is overwritten before it has been moved; it frees the slot
    // at position + 1.
    for (int k = total; k > position + 1; k--) {
        f->edgeptr[k] = f->edgeptr[k - 1];
        f->direction[k] = f->direction[k - 1];
        f->curvelist[k] = f->curvelist[k - 1];
    }
    const int old = f->edgeptr[position];
    f->direction[position + 1] = f->direction[position];
    // The new edge is the second half in the edge's own direction, so a reversed use meets it
    // first. With uses 5, 7, 9, position 1 and new edge 12, a forward use gives 5, 7, 12, 9 and a
    // reversed one 5, 12, 7, 9.
    if (f->direction[position] >= 1) {
        f->edgeptr[position + 1] = new_edge;
    } else {
        f->edgeptr[position] = new_edge;
        f->edgeptr[position + 1] = old;
    }
    // Unlike the edge ids, the uv halves do not swap for a reversed use: the second half of the uv
    // curve comes second in the loop either way.
    f->curvelist[position + 1] = second;
    // Only this domain's count grows, so `domain` must be the one that holds `position`; otherwise
    // the boundaries between loops shift.
    f->nedges[domain]++;
    return 0;
}

// Gives the target its own copies of header, relations and attributes but leaves its data alone.
// The old pointers are overwritten without release, so the target must be empty.
void copy_entry_extras(gco_data* entries, int from, int to)
{
    gco_data& s = entries[from];
    gco_data& d = entries[to];
    d.he_id = s.he_id;
    d.mark = s.mark;
    d.header = s.header ? copy_entity_header(&s.header) : nullptr;
    d.relations = s.relations ? copy_relations(&s.relations) : nullptr;
    d.attributes = s.attributes ? copy_attributes(&s.attributes) : nullptr;
}

}  // namespace

// Finds the parameter whose surface point lies nearest x in two stages: a coarse scan over samples
// in every knot span, then up to 15 projection steps on a triple of neighbouring samples. A last
// check against a direct inversion may replace the result.
int sample_face_edge_curve_points(gco_data* entries, int surface_id, pcurve* uv, const double* x, double* s)
{
    if (!uv || !uv->knots || uv->npoints < 2) return -1;
    const int nk = knot_count(uv);
    const double k0 = uv->knots[0], kn = uv->knots[nk - 1], range = kn - k0;
    const double tol = 1e-8 * range;
    int nd = 0;
    double* dk = nullptr;
    get_distinct_knots(uv->knots, nk, 1, &nd, &dk);
    if (!dk || nd < 2) {
        free(dk);
        return -1;
    }
    std::vector<double> t;
    t.push_back(dk[0]);
    // The extra sample close to the start gives a short chord there; it is dropped when the first
    // span is under a thousandth of the range. Knots 0, 1, 2 give 0, .001, .2008 and so on to 1,
    // then 1.2 to 1.8, 1.999 and 2.
    if (.001 * (dk[1] - dk[0]) > 1e-6 * range) t.push_back(dk[0] + .001 * (dk[1] - dk[0]));
    for (int i = 1; i < nd; i++) {
        const double from = t.back();
        // The fifth step takes the knot itself rather than a computed sum, so the samples hit the
        // knots exactly.
        for (int j = 1; j <= 5; j++) t.push_back(j == 5 ? dk[i] : from + (dk[i] - from) * j / 5.0);
    }
    const double last_span = dk[nd - 1] - dk[nd - 2];
    free(dk);
    if (.001 * last_span > 1e-6 * range) {
        // Repeats the last knot and then moves the earlier of the two copies back, which keeps the
        // parameters ascending.
        t.push_back(t.back());
        t[t.size() - 2] -= .001 * last_span;
    }
    const int n = (int)t.size();
    std::vector<double> uvp(3 * n), sp(3 * n), uv2(2 * n);
    if (eval_pcurve(uv, n, t.data(), 0, uvp.data()) != 0) {
        print_error_msg("Error in evaluation of face edge curve points\n");
        return -1;
    }
    for (int i = 0; i < n; i++) {
        uv2[2 * i] = uvp[3 * i];
        uv2[2 * i + 1] = uvp[3 * i + 1];
    }
    if (eval_gco_surface_points(entries, surface_id, n, uv2.data(), sp.data()) != 0) {
        print_error_msg("Error in evaluation of surface points for face edge\n");
        return -1;
    }
    int nearest = 0;
    double best = -1;
    for (int i = 0; i < n; i++) {
        double q[3];
        for (int j = 0; j < 3; j++) {
            q[j] = sp[3 * i + j];
            // The end samples are compared from 1% of the way towards their neighbours. On a
            // closed curve, where both ends share one point, this lets the distance tell which end
            // x belongs to.
            if (i == 0) q[j] = .99 * sp[j] + .01 * sp[3 + j];
            else if (i == n - 1) q[j] = .99 * sp[3 * i + j] + .01 * sp[3 * i - 3 + j];
        }
        const double d = dist2(q, x);
        if (best < 0 || d < best) {
            best = d;
            nearest = i;
        }
    }
    // Mode 0 searches from the curve's start, mode 2 from its end and mode 1 around an interior
    // sample; ib is the middle of the sample triple.
    const int mode = nearest == 0 ? 0 : (nearest == n - 1 ? 2 : 1);
    int ib = nearest == 0 ? 1 : (nearest == n - 1 ? n - 2 : nearest);
    if (ib < 1) ib = 1;
    if (ib > n - 2) ib = n - 2;
    if (n < 3) return -1;
    double ta = t[ib - 1], tb = t[ib], tc = t[ib + 1];
    double sa[3], sb[3], sc[3];
    std::memcpy(sa, &sp[3 * (ib - 1)], sizeof sa);
    std::memcpy(sb, &sp[3 * ib], sizeof sb);
    std::memcpy(sc, &sp[3 * (ib + 1)], sizeof sc);
    // In the end modes the first comparison value is the curve's end itself, not the middle
    // sample.
    double prev = mode == 0 ? ta : (mode == 2 ? tc : tb);
    for (int it = 0; it < 15; it++) {
        // The end modes project x onto the chord next to the end; the interior mode measures from
        // the middle point along the chord a to c, which stands in for the tangent.
        const double* p0 = mode == 2 ? sb : sa;
        const double* p1 = mode == 0 ? sb : sc;
        const double* from = mode == 1 ? sb : p0;
        double chord[3], off[3];
        for (int j = 0; j < 3; j++) {
            chord[j] = p1[j] - p0[j];
            off[j] = x[j] - from[j];
        }
        const double f = chord[0] * chord[0] + chord[1] * chord[1] + chord[2] * chord[2];
        double g = off[0] * chord[0] + off[1] * chord[1] + off[2] * chord[2];
        // A zero chord makes g zero as well, so this also keeps the divisions by f below from
        // dividing by zero.
        if (f < 1e-13 && (g == 0 || g > 2 * f)) {
            print_error_msg("Error in processing of coincident face edge curve points\n");
            return -1;
        }
        double tt;
        if (mode == 0) {
            // Keeps the step from going behind the start, even when x projects there.
            if (g < .001 * f) g = .001 * f;
            tt = ta + g / f * (tb - ta);
            // Close to the start, a short bracket settles on the start, and setting prev too ends
            // the loop at once. A longer one tries a point slightly inside: for a range of 1, tol
            // is 1e-8 and the try lies 1.5e-7 after ta.
            if (tt - ta < 10 * tol) {
                if (tb - ta < 31 * tol) tt = prev = ta;
                else tt = ta + 15 * tol;
            }
        } else if (mode == 2) {
            // Mirror image of the start case, measured back from tc.
            if (g > .999 * f) g = .999 * f;
            tt = tb + g / f * (tc - tb);
            if (tc - tt < 10 * tol) {
                if (tc - tb < 31 * tol) tt = prev = tc;
                else tt = tc - 15 * tol;
            }
        } else {
            tt = tb + g / f * (tc - ta);
            // A step may cover at most 99% of the way to either side of the bracket, so the new
            // middle stays strictly inside. With ta = 0 and prev = 1, a target of -.5 becomes .01.
            if (tt < prev && tt < prev - .99 * (prev - ta)) tt = prev - .99 * (prev - ta);
            if (tt > prev && tt > prev + .99 * (tc - prev)) tt = prev + .99 * (tc - prev);
        }
        // The fifteenth pass accepts whatever has been reached, so the search ends even without
        // convergence.
        if (std::fabs(tt - prev) < tol || it == 14) {
            *s = (tt + prev) / 2;
            double res[9], suv[2];
            // Cross-check by another route: x is inverted on the surface and the uv point found is
            // projected onto the uv curve. Failure here is no error; the iterated value simply
            // stands.
            if (invert_point_on_gco_surface(x, entries, surface_id, 1e-7, 0, 1, res, suv) == 0) {
                const double q[3] = {suv[0], suv[1], 0};
                double foot[3], param = 0, d = 0;
                // A projection that lands on or beyond the first or last knot is refused, so this
                // check cannot move the result to a curve end.
                if (invert_point_on_pcurve(uv, q, foot, &param, &d) == 0 && param > k0 && param < kn) {
                    double sp2[3];
                    const double fuv[2] = {foot[0], foot[1]};
                    if (eval_gco_surface_points(entries, surface_id, 1, fuv, sp2) == 0 && dist2(sp2, x) < dist2(sb, x))
                        *s = param;
                }
            }
            return 0;
        }
        double pt[3];
        if (eval_uv_and_surface(entries, surface_id, uv, tt, pt) != 0) return -1;
        // Narrows the triple around the new point. From 0, .5, 1 a value of .2 gives 0, .2, .5,
        // while .4 replaces only the middle. The old middle is copied outwards before it is
        // overwritten.
        if (tt < (ta + tb) / 2) {
            tc = tb;
            std::memcpy(sc, sb, sizeof sc);
            tb = tt;
            std::memcpy(sb, pt, sizeof sb);
        } else if (tt > (tb + tc) / 2) {
            ta = tb;
            std::memcpy(sa, sb, sizeof sa);
            tb = tt;
            std::memcpy(sb, pt, sizeof sb);
        } else {
            tb = tt;
            std::memcpy(sb, pt, sizeof sb);
        }
        prev = tt;
    }
    return -1;
}

// Returns 0 with *other_position at -1 when the neighbour cannot be read or does not list the
// edge, so callers must test the position as well as the result. Only edges with exactly two face
// entries are accepted.
int find_face_across_edge(gco_data* entries, int face_id, int position, int* other_position, int* other_face,
                          int* other_domain)
{
    *other_position = -1;
    *other_domain = -1;
    face* f = face_of_entry(entries, face_id);
    if (!f || position < 0 || position >= face_use_count(f)) return -1;
    const int id = f->edgeptr[position];
    if (id <= 0 || !entries[id].header || entries[id].header->type != GCO_EDGE || !entries[id].data) return -1;
    const edge* e = (const edge*)entries[id].data;
    if (e->nface != 2) return -1;
    *other_face = e->faceid[0] == face_id ? e->faceid[1] : e->faceid[0];
    face* g = face_of_entry(entries, *other_face);
    if (!g) return 0;
    int c = 0;
    for (int d = 0; d < g->ndom; d++) {
        // c is the first use of domain d, so the position reported counts through the whole face,
        // not within the loop. On an edge whose two faces are the same one, the use asked about is
        // skipped and its partner found.
        for (int k = c; k < c + g->nedges[d]; k++)
            if (g->edgeptr[k] == id && !(*other_face == face_id && k == position)) {
                *other_position = k;
                *other_domain = d;
                return 0;
            }
        c += g->nedges[d];
    }
    return 0;
}

// Leaves the uv curve at `position` as it was; the new slot after it gets none.
int insert_face_edge_slot(face* f, int domain, int position, int new_edge)
{
    return insert_use(f, domain, position, new_edge, nullptr);
}

// Cuts the uv curve at its own parameter s: with extents 0..1 and s = .3, the slot at `position`
// gets 0...3 and the next one .3..1. A use without a uv curve only gains the second slot.
int split_face_edge_pcurve(gco_data* entries, int face_id, int domain, int position, double s, int new_edge)
{
    face* f = face_of_entry(entries, face_id);
    if (!f || position < 0 || position >= face_use_count(f)) return -1;
    pcurve* c = f->curvelist[position];
    if (!c) return insert_use(f, domain, position, new_edge, nullptr);
    // Both halves are made from copies, so the face keeps its original curve until everything that
    // can fail has succeeded.
    pcurve* first = copy_pcurve(&c);
    pcurve* second = copy_pcurve(&c);
    if (!first || !second) {
        release_pcurve(&first);
        release_pcurve(&second);
        return -1;
    }
    double t0, t1;
    get_pcurve_extents(c, &t0, &t1);
    first->trim = 1;
    first->extents[0] = t0;
    first->extents[1] = s;
    second->trim = 1;
    second->extents[0] = s;
    second->extents[1] = t1;
    if (trim_pcurve_to_range(&first) != 0 || trim_pcurve_to_range(&second) != 0) {
        print_error_msg("Error in evaluation of face edge split curve\n");
        release_pcurve(&first);
        release_pcurve(&second);
        return -1;
    }
    // A failed insertion has not stored `second`, so both halves still belong to this method and
    // are released here.
    if (insert_use(f, domain, position, new_edge, second) != 0) {
        release_pcurve(&first);
        release_pcurve(&second);
        return -1;
    }
    release_pcurve(&f->curvelist[position]);
    f->curvelist[position] = first;
    return 0;
}

// Shortens the old edge to end at the new vertex and lets the new edge run from there to the old
// end, with the same faces. The faces' loops are not touched. The edge entry must hold data, and
// both new entries must be empty.
int create_split_edge_and_vertex(gco_data* entries, int edge_id, int new_curve, const double* point, int new_edge,
                                 int new_vertex)
{
    edge* e = (edge*)entries[edge_id].data;
    // Read before the old edge's end is overwritten, since the new edge and the old end vertex's
    // list still need it.
    const int start = e->vertid[0], end = e->vertid[1];
    const int32_t verts[2] = {new_vertex, end};
    edge* e2 = create_edge(EDGE_IDS, new_curve, e->nface, e->faceid, verts);
    const vertex* sv = (start >= 1 && entries[start].header && entries[start].header->type == GCO_VERTEX)
                           ? (const vertex*)entries[start].data
                           : nullptr;
    const int32_t edges[2] = {edge_id, new_edge};
    vertex* v = create_vertex(VERTEX_EDGES, point, sv ? sv->solid : -1, 2, edges);
    if (!e2 || !v) {
        free(e2);
        free_vertex(&v);
        return -1;
    }
    copy_entry_extras(entries, edge_id, new_edge);
    entries[new_edge].data = e2;
    if (sv) copy_entry_extras(entries, start, new_vertex);
    else {
        // Without a usable start vertex there are no extras to copy, so the entry takes its own
        // index as he_id.
        entries[new_vertex].he_id = new_vertex;
        entries[new_vertex].header = create_entity_header(601, GCO_VERTEX, 0, 'm', 'y', 'y', 'g');
    }
    // The old edge is still unchanged at this point, but the new edge's entry is already filled.
    if (!entries[new_vertex].header) {
        // Without a header the entry could not release the vertex's edge list.
        free_vertex(&v);
        return -1;
    }
    entries[new_vertex].header->type = GCO_VERTEX;
    entries[new_vertex].data = v;
    e->vertid[1] = new_vertex;
    if (end >= 1 && entries[end].header && entries[end].header->type == GCO_VERTEX && entries[end].data) {
        vertex* ev = (vertex*)entries[end].data;
        int uses = 0;
        for (int i = 0; i < ev->ncurves; i++) uses += ev->edgelist[i] == edge_id;
        // A closed edge listed once at its only vertex still starts there: the new edge joins
        // the list instead of taking the old edge's place.
        if (end == start && uses == 1) return add_edge_to_vertex(entries, end, new_edge);
        // Only the first mention is swapped. For a closed edge 7 listed as {7, 7}, new edge 9
        // gives {9, 7}, and the remaining 7 stands for the old edge's start.
        for (int i = 0; i < ev->ncurves; i++)
            if (ev->edgelist[i] == edge_id) {
                ev->edgelist[i] = new_edge;
                break;
            }
    }
    return 0;
}

// The copy of a cut that failed goes whole (the entry may lie past the block's count, where
// nothing would release it).
static void drop_split_copy(gco_data* entries, int new_id)
{
    release_entry_contents(entries, new_id);
    entries[new_id].he_id = -1;
    entries[new_id].mark = -1;
}

// Leaves the first half in the curve's entry and puts the second in new_id. Conics are cut at the
// mean angle, strings in their first segment and pcurves at a knot near the middle where there is
// one.
int split_closed_curve_at_middle(gco_data* entries, int curve_id, int new_id)
{
    if (curve_id < 0 || !entries[curve_id].header || !entries[curve_id].data) return -1;
    const int type = entries[curve_id].header->type;
    if (type == GCO_PCURVE) {
        pcurve* c = (pcurve*)entries[curve_id].data;
        if (c->form != 'n' || !c->knots) return -1;
        // Applied before copying, so the knots span just the curve in use and both halves start
        // from the same curve. The call gets the pointer's address, so the entry takes the pointer
        // back afterwards.
        if (apply_pcurve_trim_extents(&c) != 0) return -1;
        entries[curve_id].data = c;
    } else if (type != GCO_CONIC && type != GCO_STRING) {
        return -1;
    } else if (type == GCO_STRING) {
        const string* s = (const string*)entries[curve_id].data;
        if (s->nsections < 1 || s->sections[0].npoints < 2) return -1;
    }
    if (copy_gco_data_entity(entries, curve_id, entries, new_id) != 0) return -1;
    if (type == GCO_CONIC) {
        conic* a = (conic*)entries[curve_id].data;
        conic* b = (conic*)entries[new_id].data;
        // Angles 0 to 2 pi become 0 to pi and pi to 2 pi.
        const double mid = (a->start_angle + a->end_angle) / 2;
        a->end_angle = mid;
        b->start_angle = mid;
        return 0;
    }
    if (type == GCO_STRING) {
        string* a = (string*)entries[curve_id].data;
        string* b = (string*)entries[new_id].data;
        double(*p)[3] = a->sections[0].points;
        // Taken before p[1] is overwritten. Points p0, p1, p2 become p0, m in the first half and
        // m, p1, p2 in the second, so the halves can differ greatly in length.
        const double m[3] = {(p[0][0] + p[1][0]) / 2, (p[0][1] + p[1][1]) / 2, (p[0][2] + p[1][2]) / 2};
        for (int j = 0; j < 3; j++) {
            p[1][j] = m[j];
            b->sections[0].points[0][j] = m[j];
        }
        a->sections[0].npoints = 2;
        // The first half keeps one section only; the points of its others are freed before the
        // count drops and they can no longer be reached.
        for (int i = 1; i < a->nsections; i++) free(a->sections[i].points);
        a->nsections = 1;
        return 0;
    }
    pcurve* a = (pcurve*)entries[curve_id].data;
    pcurve* b = (pcurve*)entries[new_id].data;
    const int nk = knot_count(a);
    int nd = 0;
    double* dk = nullptr;
    get_distinct_knots(a->knots, nk, 1, &nd, &dk);
    if (!dk || nd < 2) {
        free(dk);
        drop_split_copy(entries, new_id);
        return -1;
    }
    // Used only when the curve has a single span and so no interior knot to cut at.
    double t = (dk[0] + dk[1]) / 2;
    if (nd >= 3) {
        double best = -1;
        for (int i = 1; i < nd - 1; i++) {
            // The product is largest for the knot nearest the middle: with knots 0, .2, .6, 1 it
            // is .16 at .2 and .24 at .6, so .6 is chosen. On a tie the earlier knot stays.
            const double w = (dk[nd - 1] - dk[i]) * (dk[i] - dk[0]);
            if (w > best) {
                best = w;
                t = dk[i];
            }
        }
    }
    double t0 = dk[0], t1 = dk[nd - 1];
    free(dk);
    a->trim = 1;
    a->extents[0] = t0;
    a->extents[1] = t;
    b->trim = 1;
    b->extents[0] = t;
    b->extents[1] = t1;
    if (apply_pcurve_trim_extents(&a) != 0 || apply_pcurve_trim_extents(&b) != 0) {
        // The trims may have exchanged the curves, so the pointers go back into the entries before
        // the copy is dropped.
        entries[curve_id].data = a;
        entries[new_id].data = b;
        drop_split_copy(entries, new_id);
        return -1;
    }
    entries[curve_id].data = a;
    entries[new_id].data = b;
    return 0;
}

// Empties three consecutive entries, the block that one edge division fills.
void free_split_work_slots(gco_data* entries, int first)
{
    for (int i = first; i < first + 3; i++) {
        release_entry_contents(entries, i);
        entries[i].he_id = -1;
        entries[i].mark = -1;
    }
}

// t is passed on unconverted, so it must already be in the unit that the cutter for the curve's
// type takes.
int split_edge_curve_at_param(gco_data* entries, int curve_id, int new_id, double t)
{
    if (curve_id < 0 || !entries[curve_id].header || !entries[curve_id].data) return -1;
    switch (entries[curve_id].header->type) {
    case GCO_CONIC: return split_conic_at_angle(entries, curve_id, new_id, t);
    case GCO_STRING: return split_line_at_fraction(entries, curve_id, new_id, t);
    case GCO_PCURVE: return split_pcurve_at_param(entries, curve_id, new_id, t);
    default: return -1;
    }
}

bool curve_is_string(gco_data* entries, int curve_id)
{
    return curve_id >= 1 && entries[curve_id].header && entries[curve_id].header->type == GCO_STRING &&
           entries[curve_id].data;
}

// Scales a string's parameter from counting segments to a fraction of the whole: with 5 points, so
// 4 segments, t = 3 becomes .75. Only the first section is counted; other curve types, and strings
// without a segment, return t unchanged.
double extents_parameter(gco_data* entries, int curve_id, double t)
{
    if (!curve_is_string(entries, curve_id)) return t;
    const string* s = (const string*)entries[curve_id].data;
    const int segments = s->nsections > 0 ? s->sections[0].npoints - 1 : 0;
    return segments > 0 ? t / segments : t;
}
