/*
 * Stores the arrays of surface blocks and edge records as int and double attributes on entities,
 * and rebuilds the records from them. The writer goes from solid to faces to edges, and each put
 * first removes the attribute of its key. The reader starts at the solid, whose header and edge
 * list give the sizes of the record arrays, then fills the edges and last the faces, joining the
 * attributes with the current topology. The two sides share the array layouts by convention only,
 * so a change of order or length in one must be made in the other.
 */
#include "facets/setup_attributes.h"
#include "facets/facet_helpers.h"

#include "facets/facet_work_records.h"
#include "model/attributes.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int drop_key(gco_data* entries, int id, int key)
{
    // A key that is not there counts as success; only a failed deletion gives -1.
    int position = -1;
    if (find_attribute(entries, id, key, &position) == 0 && delete_attribute(entries, id, position) != 0)
        return -1;
    return 0;
}

int put_ints(gco_data* entries, int id, int key, const char* name, int n, const int* values)
{
    if (drop_key(entries, id, key) != 0) return -1;
    return add_int_arr_attribute_k_u(entries, id, key, name, n, values, ATTR_UNKNOWN);
}

int put_doubles(gco_data* entries, int id, int key, const char* name, int n, const double* values)
{
    if (drop_key(entries, id, key) != 0) return -1;
    return add_double_arr_attribute_k_u(entries, id, key, name, n, values, ATTR_UNKNOWN);
}

// The attribute's values into a new vector of exactly its count.
template <typename T>
int read_values(gco_data* entries, int id, int key, char type, std::vector<T>* out)
{
    // Fails when the key is absent or its stored type is not the one asked for, so callers can
    // take the contents as ints or doubles without a further check. The length is left to them.
    int position = -1;
    if (find_attribute(entries, id, key, &position) != 0) return -1;
    int k = 0, count = 0;
    char vt = 0;
    if (get_entity_attribute_entry(entries, id, position, &k, &vt, &count) != 0 || vt != type || count < 0)
        return -1;
    // One element at least, so that data() is a real address for an empty attribute; the resize
    // below brings the size back to 0.
    out->assign(count > 0 ? count : 1, T());
    int n = count;
    int rc;
    // The getter is picked by the size of T, not by the type letter: callers must pair 'i' with
    // int and 'd' with double.
    if constexpr (sizeof(T) == sizeof(int))
        rc = get_int_attribute_values(entries, id, position, &n, reinterpret_cast<int*>(out->data()));
    else
        rc = get_double_attribute_values(entries, id, position, &n, reinterpret_cast<double*>(out->data()));
    if (rc != 0) return -1;
    out->resize(count);
    return 0;
}

// A malloc'd copy of the first count values, owned by the caller. Null means either too few values
// or no memory; a count of 0 still gets one element, so null stays a sure sign of failure. Surplus
// values are ignored.
template <typename T>
T* owned_copy(const std::vector<T>& v, size_t count)
{
    if (v.size() < count) return nullptr;
    T* p = static_cast<T*>(std::malloc(sizeof(T) * (count > 0 ? count : 1)));
    if (p && count > 0) std::memcpy(p, v.data(), sizeof(T) * count);
    return p;
}


}  // namespace

// Nothing is rolled back: after -1 the attributes written before the failure stay on their
// entities.
int write_ogl_setup_attributes(gco_data* entries, int solid_id, const int* face_ids,
                               const ogl_surface_block* blocks, int nblocks, const int* edge_ids,
                               const ogl_edge_record* edges, int nedges)
{
    const int header[2] = {nblocks, nedges};
    if (put_ints(entries, solid_id, BREP_SOL_OGL_DATA_HEADER, "BREP_SOL_OGL_DATA_HEADER", 2, header) != 0)
        return -1;
    if (put_ints(entries, solid_id, BREP_SOL_OGL_EDGE_LIST, "BREP_SOL_OGL_EDGE_LIST", nedges, edge_ids) != 0)
        return -1;
    for (int i = 0; i < nblocks; ++i) {
        const ogl_surface_block& b = blocks[i];
        int uses = 0;
        // The edge list holds two ints per use of an edge, over all loops in turn: loops of 3 and
        // 4 edges make 7 uses and 14 ints.
        for (int l = 0; l < b.nbounds; ++l) uses += b.nedges[l];
        if (put_ints(entries, face_ids[i], BREP_FACE_OGL_NEDGES_LIST, "BREP_FACE_OGL_NEDGES_LIST", b.nbounds,
                     b.nedges) != 0)
            return -1;
        if (put_ints(entries, face_ids[i], BREP_FACE_OGL_EDGE_LIST, "BREP_FACE_OGL_EDGE_LIST", 2 * uses,
                     b.edge_list) != 0)
            return -1;
    }
    for (int i = 0; i < nedges; ++i) {
        const ogl_edge_record& r = edges[i];
        int id = edge_ids[i];
        int m = r.npoints;
        // The reader takes these six back by position.
        const int data[6] = {r.npoints, r.target_npoints, r.face_pos[0], r.face_pos[1], r.block[0], r.block[1]};
        // The four end parameters come first, then the two end points at offset 4, three doubles
        // each.
        double ends[10];
        std::memcpy(ends, r.end_params, sizeof r.end_params);
        std::memcpy(ends + 4, r.end_points, sizeof r.end_points);
        // Each sample has one parameter, four uv doubles and one point number, so 5 samples give
        // arrays of 5, 20 and 5.
        if (put_ints(entries, id, BREP_EDGE_OGL_DATA, "BREP_EDGE_OGL_DATA", 6, data) != 0 ||
            put_doubles(entries, id, BREP_FACE_OGL_EDGE_CURVE_T, "BREP_FACE_OGL_EDGE_CURVE_T", m, r.params) != 0 ||
            put_doubles(entries, id, BREP_FACE_OGL_EDGE_UV, "BREP_FACE_OGL_EDGE_UV", 4 * m, r.uv) != 0 ||
            put_doubles(entries, id, BREP_FACE_OGL_EDGE_TPT, "BREP_FACE_OGL_EDGE_TPT", 10, ends) != 0 ||
            put_ints(entries, id, BREP_FACE_OGL_EDGE_IPTS, "BREP_FACE_OGL_EDGE_IPTS", m, r.point_ids) != 0)
            return -1;
    }
    return 0;
}

int reinit_ogl_surface_blocks(gco_data* entries, int solid_id, ogl_surface_block** blocks_out,
                              ogl_edge_record** edges_out, int* nblocks_out, int* nedges_out)
{
    if (!facet_entry_is(entries, solid_id, GCO_BREP_CLOSED) && !facet_entry_is(entries, solid_id, GCO_BREP_OPEN)) return -1;
    std::vector<int> header, edge_ids;
    if (read_values(entries, solid_id, BREP_SOL_OGL_DATA_HEADER, 'i', &header) != 0 || header.size() != 2)
        return -1;
    if (read_values(entries, solid_id, BREP_SOL_OGL_EDGE_LIST, 'i', &edge_ids) != 0) return -1;
    int n = header[0], m = header[1];
    const brep* solid = static_cast<const brep*>(entries[solid_id].data);
    int nfaces = 0;
    // Faces are counted over all shells, to be held against the block count in the header.
    for (int s = 0; s < solid->nshells; ++s) nfaces += solid->nfaces[s];
    // One block per face of the face list: a header that disagrees is not this solid's.
    if (n != nfaces || m != static_cast<int>(edge_ids.size()) || n < 0 || m < 0) return -1;
    // Zeroed, so that pointers not yet filled are null if fail() has to release half-built
    // records. At least one element is asked for, so a null result means failure even for a count
    // of 0.
    ogl_edge_record* edges = static_cast<ogl_edge_record*>(std::calloc(m > 0 ? m : 1, sizeof(ogl_edge_record)));
    ogl_surface_block* blocks =
        static_cast<ogl_surface_block*>(std::calloc(n > 0 ? n : 1, sizeof(ogl_surface_block)));
    if (!edges || !blocks) {
        print_error_msg("OGL fsurf re-initialisation - memory allocation failure\n");
        std::free(edges);
        std::free(blocks);
        return -1;
    }
    // The output arguments are set only at the very end, so a failure on the way leaves the
    // caller's values untouched.
    auto fail = [&]() {
        free_ogl_surface_blocks(blocks, edges, n, m);
        return -1;
    };
    for (int i = 0; i < m; ++i) {
        int e = edge_ids[i];
        // The ids come from a stored attribute, so the entry's type is checked before its data is
        // cast to an edge.
        if (!facet_entry_is(entries, e, GCO_EDGE)) return fail();
        const edge* ed = static_cast<const edge*>(entries[e].data);
        ogl_edge_record& r = edges[i];
        r.curve_id = ed->curvid;
        r.vertex[0] = ed->vertid[0];
        r.vertex[1] = ed->vertid[1];
        // A side without a face gets -1: an edge with one face ends up with its id and -1.
        r.face_id[0] = ed->nface > 0 ? ed->faceid[0] : -1;
        r.face_id[1] = ed->nface > 1 ? ed->faceid[1] : -1;
        std::vector<int> data, ipts;
        std::vector<double> params, uv, tpt;
        if (read_values(entries, e, BREP_EDGE_OGL_DATA, 'i', &data) != 0 || data.size() != 6) return fail();
        r.npoints = data[0];
        r.target_npoints = data[1];
        r.face_pos[0] = data[2];
        r.face_pos[1] = data[3];
        r.block[0] = data[4];
        r.block[1] = data[5];
        // Must come before the cast to size_t, where a negative count would turn into a huge one.
        if (r.npoints < 0) return fail();
        size_t np = static_cast<size_t>(r.npoints);
        if (read_values(entries, e, BREP_FACE_OGL_EDGE_CURVE_T, 'd', &params) != 0 ||
            read_values(entries, e, BREP_FACE_OGL_EDGE_UV, 'd', &uv) != 0 ||
            read_values(entries, e, BREP_FACE_OGL_EDGE_TPT, 'd', &tpt) != 0 || tpt.size() != 10 ||
            read_values(entries, e, BREP_FACE_OGL_EDGE_IPTS, 'i', &ipts) != 0)
            return fail();
        // The lengths are checked here through np: an array shorter than the sample count comes
        // back null and fails.
        r.params = owned_copy(params, np);
        r.uv = owned_copy(uv, 4 * np);
        r.point_ids = owned_copy(ipts, np);
        if (!r.params || !r.uv || !r.point_ids) return fail();
        std::memcpy(r.end_params, tpt.data(), sizeof r.end_params);
        std::memcpy(r.end_points, tpt.data() + 4, sizeof r.end_points);
    }
    // Runs on across the shells, since faceid is one flat list: with shells of 6 and 4 faces the
    // second fills blocks 6 to 9. Block i therefore belongs to face i of that list, and the
    // writer's face_ids must follow the same order.
    int i = 0;
    for (int s = 0; s < solid->nshells; ++s) {
        for (int k = 0; k < solid->nfaces[s]; ++k, ++i) {
            int f = solid->faceid[i];
            if (!facet_entry_is(entries, f, GCO_FACE)) return fail();
            const face* fc = static_cast<const face*>(entries[f].data);
            ogl_surface_block& b = blocks[i];
            b.surface_id = fc->surfid;
            // Type 0 stands for a face without a surface, or one whose surface entry has no
            // header.
            b.surface_type = (fc->surfid >= 0 && entries[fc->surfid].header) ? entries[fc->surfid].header->type : 0;
            b.dirn = fc->dirn;
            b.nbounds = fc->ndom;
            std::vector<int> counts, list;
            if (read_values(entries, f, BREP_FACE_OGL_NEDGES_LIST, 'i', &counts) != 0 ||
                read_values(entries, f, BREP_FACE_OGL_EDGE_LIST, 'i', &list) != 0)
                return fail();
            // The stored loop counts fix how long the edge list must be: counts 3 and 4 require 14
            // ints. Negative counts add nothing.
            size_t uses = 0;
            for (int c : counts) uses += c > 0 ? c : 0;
            // The number of loops comes from the face itself, so a face that now has more loops
            // than were stored makes the copy null and the read fail.
            b.nedges = owned_copy(counts, static_cast<size_t>(b.nbounds > 0 ? b.nbounds : 0));
            b.edge_list = owned_copy(list, 2 * uses);
            if (!b.nedges || !b.edge_list) return fail();
        }
    }
    *blocks_out = blocks;
    *edges_out = edges;
    *nblocks_out = n;
    *nedges_out = m;
    return 0;
}
