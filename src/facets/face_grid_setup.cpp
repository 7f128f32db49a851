/*
 * Turns the faces of one solid into the work records that facetting needs: a surface block per
 * face, one record per edge used by a loop and one per vertex, linked to each other by index. A
 * single table indexed by entity carries the linking; it first holds negative marks and then, pass
 * by pass, the record numbers, so the passes depend on their order. Edges are then sampled at a
 * tenth of the chord tolerance, each face gets its grid at the full tolerance, and the boundaries
 * are reworked before the result is written to the entities.
 */
#include "facets/face_grid_setup.h"
#include "facets/facet_helpers.h"

#include "facets/boundary_crossing_cure.h"
#include "facets/boundary_polygons.h"
#include "facets/edge_points.h"
#include "facets/facet_settings.h"
#include "facets/facet_work_records.h"
#include "facets/setup_attributes.h"
#include "brep/validate/solid_entity_index.h"
#include "facets/surface_segments.h"
#include "geom/eval/base/curve_length.h"
#include "geom/nurbs/base/curve_measures.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/run_state.h"
#include "model/topology_records.h"

#include <cstdlib>
#include <vector>

namespace {

// The marks in the entity table are negative so that zero or more can mean a record number; the
// passes below rely on that sign.
const int NOT_IN_LOOP = -10;
const int EDGE_MARK = -1;
const int VERTEX_MARK = -2;



// Everything the set-up allocates, released on every path.
struct setup_records {
    // The counts go with the arrays: release walks the vertices by nv and frees the blocks and
    // edges by nb and ne.
    int nb = 0, ne = 0, nv = 0;
    ogl_surface_block* blocks = nullptr;
    ogl_edge_record* edges = nullptr;
    ogl_vertex_record* vertices = nullptr;
    std::vector<int> edge_ids, face_ids, map;
    ogl_point_store store{};
    bool store_made = false;

    ~setup_records()
    {
        if (store_made) free_ogl_point_store(&store);
        // The vertices may have gone already; the pointer is cleared on release, so this second
        // call then does nothing.
        release_vertices();
        free_ogl_surface_blocks(blocks, edges, nb, ne);
    }
    void release_vertices()
    {
        if (vertices) {
            for (int i = 0; i < nv; ++i) {
                // The records are zero-filled when allocated, so one not reached before an early
                // return holds null pointers, which free accepts.
                std::free(vertices[i].edge_recs);
                std::free(vertices[i].edge_ends);
            }
            std::free(vertices);
            vertices = nullptr;
        }
    }
};

// Face uv curves of consecutive uses of a loop that do not meet.
void warn_uv_gaps(gco_data* entries, int f, const face* fc)
{
    if (!fc->curvelist) return;
    // The curve list is flat over the loops: use k of the current loop sits at start + k.
    int start = 0;
    for (int l = 0; l < fc->ndom; ++l) {
        for (int k = 1; k < fc->nedges[l]; ++k) {
            pcurve* a = fc->curvelist[start + k - 1];
            pcurve* b = fc->curvelist[start + k];
            if (!a || !b || a->npoints < 1 || b->npoints < 1) continue;
            const double* pa = a->points[a->npoints - 1];
            const double* pb = b->points[0];
            // Points are stored relative to their curve's origin, so both origins are added before
            // the two ends can be compared.
            double du = (pa[0] + a->origin[0]) - (pb[0] + b->origin[0]);
            double dv = (pa[1] + a->origin[1]) - (pb[1] + b->origin[1]);
            double d = du * du + dv * dv;
            // d is the squared distance, so this limit lets gaps up to 0.01 in uv pass.
            if (d <= 1e-4) continue;
            double la = 0, lb = 0;
            // The gap is accepted when both lengths can be had and a tenth of each exceeds d. With
            // d = 0.09, two curves of length 2 pass (0.2 each), while one of length 0.5 (0.05)
            // brings the warning.
            bool a_ok = get_pcurve_length(a, &la) == 0 && 0.1 * la > d;
            bool b_ok = get_pcurve_length(b, &lb) == 0 && 0.1 * lb > d;
            if (!a_ok || !b_ok) {
                print_warn_msg("Warning - face parametric edge curve");
                print_warn_msg(" discontuity - face %s %d edge %d\n", system_label, entries[f].he_id, start + k);
                print_warn_msg("Surface %s %d\n", system_label, entries[fc->surfid].he_id);
            }
        }
        start += fc->nedges[l];
    }
}

}  // namespace

int build_ogl_face_grid(gco_data* entries, int solid_id)
{
    // The sign of the limit picks the reaction to an oversize grid: positive cuts the counts down,
    // negative fails the call, and zero means no limit.
    const int L = max_face_uv_limit();
    const int absL = L < 0 ? -L : L;
    const double T = facet_tol;
    // The return inside the segment count loop leaves with facet_tol still at T / 10, so the
    // caller's value depends on this guard.
    facet_tol_restore keep;

    int top = get_solid_max_entity_index(entries, solid_id);
    if (top < 0) return -1;
    setup_records w;
    // An entry goes from NOT_IN_LOOP to a mark and then to a number: the edge record of an edge,
    // the vertex record of a vertex, the block of a face. Only indices 0 to top have an entry.
    w.map.assign(top + 1, NOT_IN_LOOP);
    const brep* solid = static_cast<const brep*>(entries[solid_id].data);
    for (int s = 0, i = 0; s < solid->nshells; ++s)
        for (int k = 0; k < solid->nfaces[s]; ++k, ++i) w.face_ids.push_back(solid->faceid[i]);
    const int nf = static_cast<int>(w.face_ids.size());

    // Classify the edges and vertices of the loops.
    for (int f : w.face_ids) {
        if (!facet_entry_is(entries, f, GCO_FACE)) continue;
        const face* fc = static_cast<const face*>(entries[f].data);
        int total = face_entry_count(fc);
        for (int u = 0; u < total; ++u) {
            int e = fc->edgeptr[u];
            // Uses of zero or less name no edge entity, so they get no edge record.
            if (e <= 0 || !facet_entry_is(entries, e, GCO_EDGE)) continue;
            const edge* ed = static_cast<const edge*>(entries[e].data);
            // Marking twice has no effect, so an edge shared by two faces is counted once: a cube
            // has 24 edge uses but gives ne = 12 and nv = 8.
            w.map[e] = EDGE_MARK;
            for (int k = 0; k < 2; ++k)
                if (ed->vertid[k] >= 0 && ed->vertid[k] <= top) w.map[ed->vertid[k]] = VERTEX_MARK;
        }
    }
    for (int j = 0; j <= top; ++j) {
        if (w.map[j] == EDGE_MARK) ++w.ne;
        if (w.map[j] == VERTEX_MARK) ++w.nv;
    }
    // At least one element is requested because calloc of zero bytes may return null, which the
    // check below would take for a failure.
    w.edges = static_cast<ogl_edge_record*>(std::calloc(w.ne > 0 ? w.ne : 1, sizeof(ogl_edge_record)));
    w.vertices = static_cast<ogl_vertex_record*>(std::calloc(w.nv > 0 ? w.nv : 1, sizeof(ogl_vertex_record)));
    w.blocks = static_cast<ogl_surface_block*>(std::calloc(nf > 0 ? nf : 1, sizeof(ogl_surface_block)));
    w.nb = nf;
    if (!w.edges || !w.vertices || !w.blocks) {
        print_error_msg("OGL fsurf initialisation - memory allocation failure\n");
        return -1;
    }
    // The ids are gathered before any mark is overwritten. From here on record r and edge_ids[r]
    // describe the same edge, and the attribute writer receives both arrays.
    for (int j = 0; j <= top; ++j)
        if (w.map[j] == EDGE_MARK) w.edge_ids.push_back(j);

    // Edge records, in ascending entity index.
    for (int r = 0; r < w.ne; ++r) {
        int j = w.edge_ids[r];
        const edge* ed = static_cast<const edge*>(entries[j].data);
        ogl_edge_record& er = w.edges[r];
        er.curve_id = ed->curvid;
        w.map[j] = r;
        // The zero left by calloc would be a valid index, so a side without a face has to be set
        // to -1.
        for (int k = 0; k < 2; ++k) {
            er.face_id[k] = -1;
            er.block[k] = -1;
            er.face_pos[k] = -1;
        }
        for (int k = 0; k < ed->nface && k < 2; ++k) {
            int f = ed->faceid[k];
            if (f <= 0) {
                print_error_msg("Error in face linkage for edge id %d - face not defined", entries[j].he_id);
                print_continue_msg(" \n");
                return -1;
            }
            er.face_id[k] = f;
            if (facet_entry_is(entries, f, GCO_FACE)) {
                const face* fc = static_cast<const face*>(entries[f].data);
                int total = face_entry_count(fc);
                // The search stops at the first match, so an edge used twice by this face gets the
                // position of its first use.
                for (int u = 0; u < total; ++u)
                    if (fc->edgeptr[u] == j) {
                        er.face_pos[k] = u;
                        break;
                    }
            }
        }
        // These are still entity indices. The vertex pass and the repair after it replace them by
        // vertex record numbers, so the meaning of the field depends on how far the set-up has
        // come.
        er.vertex[0] = ed->vertid[0];
        er.vertex[1] = ed->vertid[1];
    }
    const int ne = w.ne;

    // Vertex records, in ascending entity index.
    int wv = 0;
    for (int i = 0; i <= top; ++i) {
        if (w.map[i] != VERTEX_MARK) continue;
        ogl_vertex_record& vr = w.vertices[wv];
        const vertex* vx = facet_entry_is(entries, i, GCO_VERTEX) ? static_cast<const vertex*>(entries[i].data) : nullptr;
        vr.id = entries[i].he_id;
        // An entry that is not a vertex still gets a record, with no edges, so that the numbering
        // stays in step with nv.
        int n = vx ? vx->ncurves : 0;
        if (vx)
            for (int k = 0; k < 3; ++k) vr.position[k] = vx->org[k];
        vr.nedges = n;
        // The extra element keeps the request above zero bytes for a vertex without edges.
        vr.edge_recs = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (n + 1)));
        vr.edge_ends = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (n + 1)));
        if (!vr.edge_recs || !vr.edge_ends) return -1;
        for (int k = 0; k < n; ++k) {
            int e = vx->edgelist[k];
            // An edge that no loop uses stays in the list with NOT_IN_LOOP as its record number.
            int rec = (e >= 0 && e <= top) ? w.map[e] : NOT_IN_LOOP;
            vr.edge_recs[k] = rec;
            vr.edge_ends[k] = 0;
            if (!facet_entry_is(entries, e, GCO_EDGE)) continue;
            const edge* ed = static_cast<const edge*>(entries[e].data);
            // Only the first matching end is set. A closed edge with vertex entity 40 at both ends
            // gets its record number at end 0, while end 1 still reads 40 until the repair below.
            for (int end = 0; end < 2; ++end) {
                if (ed->vertid[end] == i) {
                    vr.edge_ends[k] = end;
                    if (rec >= 0) w.edges[rec].vertex[end] = wv;
                    break;
                }
            }
        }
        w.map[i] = wv++;
    }

    // Link repair: ends whose vertex did not list the edge.
    for (int r = 0; r < ne; ++r) {
        ogl_edge_record& er = w.edges[r];
        int f = er.face_id[0];
        if (!facet_entry_is(entries, f, GCO_FACE)) continue;
        const face* fc = static_cast<const face*>(entries[f].data);
        if (er.face_pos[0] < 0 || er.face_pos[0] >= face_entry_count(fc)) continue;
        int e = fc->edgeptr[er.face_pos[0]];
        if (!facet_entry_is(entries, e, GCO_EDGE)) continue;
        const edge* ed = static_cast<const edge*>(entries[e].data);
        if (ed->curvid != er.curve_id) continue;
        for (int k = 0; k < 2; ++k) {
            int v = er.vertex[k];
            // A value that differs from the entity index was already replaced in the vertex pass.
            if (v != ed->vertid[k]) continue;
            // A record number can coincide with the entity index; if record v carries the id of
            // entry v, the end counts as resolved.
            if (v >= 0 && v < w.nv && w.vertices[v].id == entries[v].he_id) continue;
            int c = (v >= 0 && v <= top) ? w.map[v] : -1;
            if (!(c >= 0 && c < w.nv)) {
                c = -1;
                // Without a usable number in the table, the vertex is looked up by its id instead.
                for (int q = 0; q < w.nv && v >= 0; ++q)
                    if (w.vertices[q].id == entries[v].he_id) {
                        c = q;
                        break;
                    }
            }
            if (c < 0) {
                int owner = facet_entry_is(entries, v, GCO_VERTEX) ? static_cast<const vertex*>(entries[v].data)->solid : -1;
                print_info_msg("Topology for brep id %d incorrectly defined\n", owner);
                print_info_msg("Links between edges and vertices not set and cannot be repaired\n");
                return -1;
            }
            er.vertex[k] = c;
            ogl_vertex_record& vr = w.vertices[c];
            bool listed = false;
            // A closed edge may be listed already through its other end, and is not added again.
            for (int q = 0; q < vr.nedges; ++q) listed = listed || vr.edge_recs[q] == r;
            if (!listed) {
                int32_t* recs = static_cast<int32_t*>(std::realloc(vr.edge_recs, sizeof(int32_t) * (vr.nedges + 1)));
                if (!recs) return -1;
                // Each new pointer is stored at once, so that a failure of the second realloc
                // leaves the record owning valid arrays. The count grows only after both arrays
                // are longer.
                vr.edge_recs = recs;
                int32_t* ends = static_cast<int32_t*>(std::realloc(vr.edge_ends, sizeof(int32_t) * (vr.nedges + 1)));
                if (!ends) return -1;
                vr.edge_ends = ends;
                vr.edge_recs[vr.nedges] = r;
                vr.edge_ends[vr.nedges] = k;
                ++vr.nedges;
            }
        }
    }

    // An end still naming an entity, not a vertex record, cannot be sampled.
    for (int r = 0; r < ne; ++r)
        for (int k = 0; k < 2; ++k) {
            int v = w.edges[r].vertex[k];
            if (v >= 0 && v < w.nv) continue;
            int owner = facet_entry_is(entries, v, GCO_VERTEX) ? static_cast<const vertex*>(entries[v].data)->solid : -1;
            print_info_msg("Topology for brep id %d incorrectly defined\n", owner);
            print_info_msg("Links between edges and vertices not set and cannot be repaired\n");
            return -1;
        }

    // Surface blocks, in the order of the face list.
    bool invalid_face = false;
    for (int i = 0; i < nf; ++i) {
        int f = w.face_ids[i];
        if (!facet_entry_is(entries, f, GCO_FACE)) return -1;
        // The failure is held back until the loop ends, so that further invalid faces are reported
        // too.
        if (entries[f].he_id < 0) {
            print_error_msg("Error - this solid contains an invalid face - gco id %d\n", f);
            invalid_face = true;
        }
        const face* fc = static_cast<const face*>(entries[f].data);
        ogl_surface_block& b = w.blocks[i];
        b.surface_id = fc->surfid;
        b.surface_type = fc->surfid >= 0 && entries[fc->surfid].header ? entries[fc->surfid].header->type : 0;
        b.dirn = fc->dirn;
        b.nbounds = fc->ndom;
        int total = face_entry_count(fc);
        b.nedges = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (fc->ndom > 0 ? fc->ndom : 1)));
        b.edge_list = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 2 * (total > 0 ? total : 1)));
        if (!b.nedges || !b.edge_list) return -1;
        std::vector<int> ids, recs;
        for (int l = 0, u = 0; l < fc->ndom; ++l) {
            b.nedges[l] = fc->nedges[l];
            for (int k = 0; k < fc->nedges[l]; ++k, ++u) {
                // Uses without an edge record are dropped and the loop's count lowered with them:
                // a loop of four uses, one of them zero, ends with nedges = 3. The sum of the
                // counts thus equals the number of ids kept.
                int e = fc->edgeptr[u];
                if (e > 0 && e <= top && w.map[e] >= 0) {
                    ids.push_back(e);
                    recs.push_back(w.map[e]);
                } else {
                    --b.nedges[l];
                }
            }
        }
        // The list has two halves, ids first and record numbers after them. Three kept edges put
        // their ids in slots 0 to 2 and their records in 3 to 5.
        for (size_t k = 0; k < ids.size(); ++k) {
            b.edge_list[k] = ids[k];
            b.edge_list[ids.size() + k] = recs[k];
        }
        warn_uv_gaps(entries, f, fc);
        // The edge sides are turned into block numbers only after this loop, when each face has
        // its entry.
        w.map[f] = i;
    }
    if (invalid_face) {
        print_error_msg("Invalid solid\n");
        return -1;
    }
    for (int r = 0; r < ne; ++r)
        for (int k = 0; k < 2; ++k) {
            int f = w.edges[r].face_id[k];
            // A face outside this solid yields NOT_IN_LOOP here rather than -1, so test the block
            // for being negative.
            w.edges[r].block[k] = (f >= 0 && f <= top) ? w.map[f] : -1;
        }

    // Segment counts at a tenth of the tolerance.
    int s = 1;
    long total_segments = 0;
    facet_tol = T / 10;
    for (int r = 0; r < ne; ++r) {
        ogl_edge_record& er = w.edges[r];
        int type = entries[er.curve_id].header ? entries[er.curve_id].header->type : 0;
        // A pcurve is counted from the whole edge record, the other types from the curve data
        // alone.
        int n = type == GCO_PCURVE ? calc_pcurve_edge_nsegs(entries, &er, T / 10)
                                   : calc_curve_nsegs(entries[er.curve_id].data, type, T / 10);
        if (n <= 0) {
            print_error_msg("Error in processing edge curve %s %d to tolerance %f\n", system_label,
                            entries[er.curve_id].he_id, T / 10);
            return -1;
        }
        // n segments have n + 1 end points; 8 segments give 9 samples.
        er.npoints = er.target_npoints = n + 1;
        if (n > s) s = n;
        total_segments += n;
    }
    facet_tol = T;
    for (int r = 0; r < ne; ++r) {
        ogl_edge_record& er = w.edges[r];
        // The arrays of each edge are sized for the finest edge, not for its own count: with s =
        // 12 they hold 13 parameters, 13 point ids and 52 uv values.
        er.params = static_cast<double*>(std::malloc(sizeof(double) * (s + 1)));
        er.point_ids = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (s + 1)));
        er.uv = static_cast<double*>(std::calloc(4 * (s + 1), sizeof(double)));
        if (!er.params || !er.point_ids || !er.uv) {
            print_error_msg("Initial data allocation failure\n");
            return -1;
        }
    }
    if (alloc_ogl_point_store(&w.store, static_cast<int>(2 * total_segments), 1, 2 * ne) != 0) {
        print_error_msg("Initial data allocation failure\n");
        return -1;
    }
    // Set only after success, since the destructor frees the store on this flag.
    w.store_made = true;

    // Grids, within the user's limit.
    for (int i = 0; i < nf; ++i) {
        calc_face_surface_segments(entries, i, w.blocks, T);
        ogl_surface_block& b = w.blocks[i];
        if (L != 0 && (b.nuvals > absL || b.nvvals > absL)) {
            // With a limit of 50, a count of 80 becomes 50; with -50 the same grid ends the whole
            // call.
            if (L > 0) {
                print_error_msg("ERROR: irregular face data (nuvals=%d, nvvals=%d), reset to user max (%d)\n",
                                b.nuvals, b.nvvals, L);
                // The value arrays keep their length; only the first L values are used.
                if (b.nvvals > L) b.nvvals = L;
                if (b.nuvals > L) b.nuvals = L;
            } else {
                print_error_msg("ERROR: irregular face data (nuvals=%d, nvvals=%d) - skipping face\n", b.nuvals,
                                b.nvvals);
                return -1;
            }
        }
    }

    // The samples are made at the tolerance their counts were taken at, and the full value is back
    // before the result is tested.
    facet_tol = T / 10;
    int rc = make_ogl_edge_points(entries, s, ne, w.edges, w.nv, w.vertices, &w.store);
    facet_tol = T;
    if (rc != 0) return -1;
    if (nf == 1 && cure_face_boundary_crossing(entries, solid_id, w.edges) != 0) return -1;
    if (create_non_overlapping_boundary(entries, w.blocks, nf, w.edges, &w.store) != 0) return -1;

    // The edge points were the last step to need the vertices; the attribute writer does not
    // receive them.
    w.release_vertices();
    if (write_ogl_setup_attributes(entries, solid_id, w.face_ids.data(), w.blocks, nf, w.edge_ids.data(), w.edges,
                                   ne) != 0)
        return -1;
    return 0;
}
