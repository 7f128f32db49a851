// Matching the kernel edges of a one-face sheet to the edges of its gco face.
#include "psbody/ps_edge_identities.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "brep/validate/uv_hermite_fit.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/structure_dumps.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/pskernel/ki_routines.h"
#include "psbody/ps_issues.h"
#include "psbody/ps_readback.h"

namespace {

// Reads kernel edges back into a scratch block of gco records and pairs each with an edge of one
// gco face by comparing sampled points. match_sheet_face_edges_ps drives the work: for each tag
// rd_edge_ps finds or appends a curve, an edge and its vertices, then match_edge_by_points
// compares three curve points, and match_edge_by_ends is the looser second try. The scratch block
// and its fill count are shared by the whole run, so an edge read earlier is found again by its
// tag. Indices into scratch and into the face's own entries are separate and must not be mixed.
double identity_gap(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Direction does not matter: ends 0 and 1 match ends 1 and 0 through the second pair. Both
// distances of one pairing must be strictly below tol.
bool identity_ends_match(const double* s, const double* e, const double* s2, const double* e2, double tol)
{
    return (identity_gap(s, s2) < tol && identity_gap(e, e2) < tol) || (identity_gap(s, e2) < tol && identity_gap(e, s2) < tol);
}

// The tag arrives by value, so the caller's variable keeps its number after the delete. Zero and
// negative tags are skipped, which lets callers pass a list that was not made.
void identity_drop_list(int list)
{
    int ifail = 0;
    if (list > 0) DELENT(&list, &ifail);
}

bool identity_debug_on() { return std::getenv("QNL_DEBUG") != nullptr; }

// The id must be a valid index into entries; a slot without a header gives type 0.
int identity_curve_type(gco_data* entries, int id) { return entries[id].header ? entries[id].header->type : 0; }

}  // namespace

// A hit in the search returns the existing index and adds nothing. Otherwise the order of
// appending is curve, edge, vertices, with *end moving on for each new record. Records appended
// before a failure stay in scratch, to be released with the rest of the block.
int rd_edge_ps(int edge_tag, gco_data* scratch, int* end, int start, int* position)
{
    for (int i = start; i < *end; ++i)
        if (scratch[i].header && scratch[i].header->type == GCO_EDGE && scratch[i].he_id == edge_tag) {
            *position = i;
            return 0;
        }
    // The curve's index is taken before the read moves *end, and the edge record refers to it, so
    // the read must put the curve in this very slot.
    int curve_index = *end;
    if (rd_edge_curve_ps(edge_tag, scratch, end, start)) return -1;
    int list = 0, count = 0, ifail = 0, cls = 5001, one = 1;
    IDCOEN(&edge_tag, &cls, &list, &count, &ifail);
    // The upper bound protects verts, which has two slots. Zero vertices is valid and is handled
    // further down.
    if (ifail || count > 2) {
        identity_drop_list(list);
        return report_error_ps("Error in vertex count for edge_tag id %d\n", edge_tag);
    }
    int verts[2] = {0, 0};
    if (count > 0) GTTGLI(&list, &one, &count, verts, &ifail);
    // Dropped before the error test so that a failed read releases the list as well.
    identity_drop_list(list);
    if (ifail) return report_error_ps("Error in vertex retrieval for edge_tag id %d\n", edge_tag);
    const int faces[2] = {-1, -1}, no_vertices[2] = {0, 0};
    edge* record = create_edge(EDGE_IDS, curve_index, 0, faces, no_vertices);
    if (!record) return -1;
    // The edge gets its slot before its vertices are made, because they are given this index for
    // their edge lists. The vertex indices in the record are placeholders until then.
    int index = *end;
    scratch[index].header = create_entity_header(HEADER_CREATE_FIELDS, GCO_EDGE, 1, 'm', 'y', 'y', 'g');
    scratch[index].he_id = edge_tag;
    scratch[index].mark = 0;
    scratch[index].relations = nullptr;
    scratch[index].attributes = nullptr;
    scratch[index].data = record;
    ++*end;
    *position = index;
    // The start lands in pts[0] to pts[2] and the end in pts[3] to pts[5].
    const double params[2] = {0, 1};
    double pts[6];
    if (eval_gco_curve(scratch, curve_index, 2, params, 1, pts))
        return report_error_ps("Error in evaluation of vertex for edge_tag id %d\n", edge_tag);
    // An edge without kernel vertices gets one made at the curve's start, with he_id 0 as there is
    // no tag for it. Both ends refer to it, so later code finds two valid indices.
    if (count == 0) {
        vertex* v = create_vertex(VERTEX_EDGES, pts, -1, 1, &index);
        if (!v) return -1;
        int vi = *end;
        scratch[vi].header = create_entity_header(HEADER_CREATE_FIELDS, GCO_VERTEX, 1, 'm', 'y', 'y', 'g');
        scratch[vi].he_id = 0;
        scratch[vi].mark = 0;
        scratch[vi].relations = nullptr;
        scratch[vi].attributes = nullptr;
        scratch[vi].data = v;
        ++*end;
        record->vertid[0] = record->vertid[1] = vi;
        return 0;
    }
    // A single vertex means that the edge closes on itself, so both ends share one index.
    if (count == 1) {
        int vi = -1;
        if (rd_vert_ps(verts[0], index, scratch, end, start, pts, &vi)) return -1;
        record->vertid[0] = record->vertid[1] = vi;
        return 0;
    }
    int v0 = -1, v1 = -1;
    int r0 = rd_vert_ps(verts[0], index, scratch, end, start, pts, &v0);
    // The second read is skipped when the first fails; v1 then stays -1 and the undo loop passes
    // over it.
    int r1 = r0 ? -1 : rd_vert_ps(verts[1], index, scratch, end, start, pts + 3, &v1);
    if (r0 || r1) {
        // The edge_tag leaves the edge_tag lists where it was appended last.
        for (int vi : {v0, v1}) {
            if (vi < 0) continue;
            vertex* v = static_cast<vertex*>(scratch[vi].data);
            if (v->ncurves > 0 && v->edgelist[v->ncurves - 1] == index) --v->ncurves;
        }
        return -1;
    }
    record->vertid[0] = v0;
    record->vertid[1] = v1;
    // The outcome of the trim is the outcome of the whole read, so a failure here fails the edge
    // although its records are complete.
    return trim_curve_to_end_points(scratch, curve_index, pts, pts + 3, edge_tag);
}

// Each face edge is sampled at the same three parameters as the read-back curve. *map is written
// only on success, so the caller's preset value survives a miss.
int match_edge_by_points(gco_data* entries, int face_id, gco_data* scratch, int curve_index, int* map)
{
    const double params[3] = {0, .5, 1};
    double r[9];
    const bool debug = identity_debug_on();
    int rc = eval_gco_curve(scratch, curve_index, 3, params, 1, r);
    if (rc) {
        print_error_msg("Error '%d' from eval_gco_curve for Curve %d (type %d)", rc, curve_index,
                        identity_curve_type(scratch, curve_index));
        if (identity_curve_type(scratch, curve_index) == GCO_PCURVE) print_gco_pcurve(static_cast<pcurve*>(scratch[curve_index].data));
        return -1;
    }
    if (debug) {
        print_info_msg("<DIAGS> - curve %d to match, (type %d)\n", curve_index, identity_curve_type(scratch, curve_index));
        print_info_msg("<DIAGS> - start/End pt %f %f %f  %f %f %f\n", r[0], r[1], r[2], r[6], r[7], r[8]);
        print_info_msg("<DIAGS> - Middle pt %f %f %f\n", r[3], r[4], r[5]);
    }
    // The division brings the tolerance to model units: a units_factor of 25.4 gives 0.0001. It is
    // ten times tighter than the one in match_edge_by_ends.
    const double tol = .00254 / units_factor;
    const face* f = static_cast<face*>(entries[face_id].data);
    int both = -1, ends_only = -1, u = 0;
    // edgeptr is one flat array over the domains, so u must keep counting across them, skipped
    // edges included. With nedges of 4 and 2, the second domain uses u = 4 and 5.
    for (int d = 0; d < f->ndom; ++d) {
        if (debug) print_info_msg("<DIAGS> - Domain %d, nedges = %d\n", d, f->nedges[d]);
        for (int k = 0; k < f->nedges[d]; ++k, ++u) {
            int e = f->edgeptr[u];
            if (e <= 0 || !entries[e].data) continue;
            int curve = static_cast<edge*>(entries[e].data)->curvid;
            if (debug)
                print_info_msg("<DIAGS> - checking edge %d, id %d, curve %d (type %d)\n", u, e, curve,
                               identity_curve_type(entries, curve));
            double g[9];
            int grc = eval_gco_curve(entries, curve, 3, params, 1, g);
            // A face edge that cannot be evaluated only drops out as a candidate, whereas a
            // failure on the read-back curve above ends the search.
            if (grc) {
                print_error_msg("Error '%d' from eval_gco_curve for edge %d, %d curve %d (type %d)", grc, u, e, curve,
                                identity_curve_type(entries, curve));
                if (identity_curve_type(entries, curve) == GCO_PCURVE) print_gco_pcurve(static_cast<pcurve*>(entries[curve].data));
                continue;
            }
            // The middle tells apart edges that share both ends. Two halves of a circle of radius
            // 5 have equal ends, but their middles lie 10 apart.
            double distm = identity_gap(r + 3, g + 3);
            if (debug) print_info_msg("<DIAGS> - distm = %f\n", distm);
            if (identity_ends_match(r, r + 6, g, g + 6, tol)) {
                if (distm < tol)
                    both = e;
                else if (ends_only < 0)
                    ends_only = e;
            } else if (debug) {
                print_info_msg("<DIAGS> - dists = %f, diste = %f, distsv = %f, distev = %f\n", identity_gap(r, g), identity_gap(r + 6, g + 6),
                               identity_gap(r, g + 6), identity_gap(r + 6, g));
            }
        }
    }
    // A full match wins over an ends-only one wherever it stands in the face. Among several full
    // matches the last is kept, among ends-only matches the first.
    int chosen = both >= 0 ? both : ends_only;
    if (chosen < 0) return -1;
    if (debug) {
        if (both >= 0)
            print_info_msg(" Matching edge (ends + mid) %d, gco id %d, he_id = %d\n", curve_index, chosen, entries[chosen].he_id);
        else
            print_info_msg(" Matching edge (ends only) %d, gco id %d, he_id = %d\n", curve_index, chosen, entries[chosen].he_id);
    }
    *map = chosen;
    return 0;
}

// Compares vertex positions, not the read-back curve's own points, and stops at the first face
// edge that fits. Both vertex indices of the edge must be valid, which the caller tests first.
int match_edge_by_ends(gco_data* entries, int face_id, gco_data* scratch, int edge_index, int* map)
{
    const edge* re = static_cast<edge*>(scratch[edge_index].data);
    const vertex* a = static_cast<vertex*>(scratch[re->vertid[0]].data);
    const vertex* b = static_cast<vertex*>(scratch[re->vertid[1]].data);
    const double tol = .0254 / units_factor;
    const double params[2] = {0, 1};
    const face* f = static_cast<face*>(entries[face_id].data);
    int u = 0;
    for (int d = 0; d < f->ndom; ++d)
        for (int k = 0; k < f->nedges[d]; ++k, ++u) {
            int e = f->edgeptr[u];
            if (e <= 0 || !entries[e].data) continue;
            int curve = static_cast<edge*>(entries[e].data)->curvid;
            double g[6];
            int grc = eval_gco_curve(entries, curve, 2, params, 1, g);
            if (grc) {
                print_error_msg("Error '%d' from eval_gco_curve for edge %d, %d curve %d (type %d)", grc, u, e, curve,
                                identity_curve_type(entries, curve));
                if (identity_curve_type(entries, curve) == GCO_PCURVE) print_error_msg(" pcurve type %d", GCO_PCURVE);
                print_error_msg("\n");
                continue;
            }
            if (identity_ends_match(a->org, b->org, g, g + 3, tol)) {
                if (identity_debug_on()) print_info_msg(" Matching edge %d, gco id %d, he_id = %d\n", edge_index, e, entries[e].he_id);
                *map = e;
                return 0;
            }
        }
    return -1;
}

void match_sheet_face_edges_ps(gco_data* entries, int face_id, int n, const int* edges, int* map)
{
    const bool debug = identity_debug_on();
    // The block does not grow later, so six slots per edge must hold whatever one read appends.
    // Four edges give 30 slots, and n = 0 still gives 12.
    std::vector<gco_data> scratch(static_cast<size_t>(6 * (n > 0 ? n : 1) + 6));
    int end = 0;
    for (int i = 0; i < n; ++i) {
        // Set first, so that each path that leaves this round without a match reports -1.
        map[i] = -1;
        int before = end, position = -1;
        if (rd_edge_ps(edges[i], scratch.data(), &end, 0, &position) || position < 0) {
            print_error_msg("ERROR :%d determining edge curve %d\n", -1, edges[i]);
            continue;
        }
        const edge* re = static_cast<edge*>(scratch[position].data);
        if (debug) {
            print_info_msg("INFO : edge curve (vgco id %d) created, num_ents created = %d\n", re->curvid, end - before);
            print_info_msg("INFO :     PS edge tag = %d\n", edges[i]);
            print_info_msg("INFO :     edge %d, vgco id %d, curve vgco id = %d\n", i, position, re->curvid);
            print_info_msg("INFO :     vert1 = %d, vert2 = %d\n", re->vertid[0], re->vertid[1]);
            if (re->vertid[0] >= 0 && re->vertid[1] >= 0) {
                const double* p = static_cast<vertex*>(scratch[re->vertid[0]].data)->org;
                const double* q = static_cast<vertex*>(scratch[re->vertid[1]].data)->org;
                print_info_msg("INFO :       curve verts %f %f %f, %f %f %f\n", p[0], p[1], p[2], q[0], q[1], q[2]);
            }
        }
        // With no_match set the edges are still read back and listed, but the map stays at -1.
        if (no_match) continue;
        if (match_edge_by_points(entries, face_id, scratch.data(), re->curvid, &map[i]) == 0) continue;
        if (debug) {
            print_info_msg("INFO : unable to match edge %d, tag %d\n", i, edges[i]);
            print_edge_curve_debug(scratch.data(), re->curvid);
        }
        if (re->vertid[0] >= 0 && re->vertid[1] >= 0 &&
            match_edge_by_ends(entries, face_id, scratch.data(), position, &map[i]) == 0)
            continue;
        if (debug) print_info_msg("INFO : unable to match edge ends %d, tag %d\n", i, edges[i]);
    }
    // Releases the records behind the slots; the vector frees only the slots. The map stays valid
    // because it holds indices into entries, not into scratch.
    free_readback_entries(scratch.data(), 0, end);
}
