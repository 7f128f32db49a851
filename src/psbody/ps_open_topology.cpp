// Kernel topology of an open gco solid: its open boundaries closed by extra faces for the one
// topology call, which are pierced out of the finished sheet body.
#include <cstdlib>
#include <string>
#include <vector>

#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/topology_records.h"
#include "platform/pskernel/ki_routines.h"
#include "psbody/ps_open_sheet.h"
#include "psbody/ps_topology.h"

namespace {

// Finds the edges that belong to one face, joins them head to tail into chains and passes every
// chain that closes to build_body_topology_ps as an extra face. The body is therefore made with
// those boundaries closed, and the extra faces are pierced out afterwards. The array returned to
// the caller has the tags of the extra faces and their loops removed, so its order matches the
// solid's own counts. Once the body exists, a failed pierce deletes it and frees the arrays.
// Setting QNL_DEBUG adds a trace of edges, chains and tags and does not change the result.
bool open_topology_debug() { return std::getenv("QNL_DEBUG") != nullptr; }

// A one-face edge as the extra face runs along it: against the sense of its own face's fin.
struct boundary_fin {
    // Index of the edge in the block's items, not its he_id.
    int edge_id;
    int sign;   // fin sign in the extra face's loop
    int start;  // vertex at which the extra face's fin starts
    int end;
    int shell;  // shell of the face that owns the edge
    // Set as soon as the fin joins a chain, whether or not that chain closes, so no fin lands in
    // two chains.
    bool used;
};

// The shell index of the k-th face of the solid's face list.
int shell_of_face_index(const brep* solid, int k)
{
    // The face list holds the shells' faces one shell after another. With nfaces {3, 2}, index 3
    // is not below 3, so start becomes 3; then 3 < 5 gives shell 1.
    int start = 0;
    for (int s = 0; s < solid->nshells; ++s) {
        if (k < start + solid->nfaces[s]) return s;
        start += solid->nfaces[s];
    }
    // An index past the last face falls back to the first shell.
    return 0;
}

// Writes the ids twenty to a line: the heading comes before ids 0, 20, 40 and so on, the line
// break after each twentieth id and after the last. 45 ids give lines of 20, 20 and 5; an empty
// list writes nothing.
void write_edge_chain(const std::vector<int>& ids)
{
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i % 20 == 0) print_debug_msg("DEBUG : chain edges :");
        print_continue_msg(" %d", ids[i]);
        if (i % 20 == 19 || i + 1 == ids.size()) print_continue_msg("\n");
    }
}

}  // namespace

// On success the tag, edge id and vertex id arrays pass to the caller, and the four counts are
// written only then. The counts cover the solid's own faces and loops, without the extra ones.
int create_open_solid_topology_ps(gco_block* block, int /*index*/, int** tags_out, int** edge_ids_out,
                                  int** vertex_ids_out, int* nfaces_out, int* nloops_out, int* nedges_out,
                                  int* nverts_out)
{
    *tags_out = *edge_ids_out = *vertex_ids_out = nullptr;
    gco_data* items = block->items;
    const brep* solid = block->count > 0 && items[0].data ? static_cast<brep*>(items[0].data) : nullptr;
    if (!solid) return -1;
    print_debug_msg("DEBUG : Processing brep (he_id = %d)\n", items[0].he_id);
    const bool debug = open_topology_debug();

    // 1. The one-face edges with the sense the extra face gives them.
    std::vector<boundary_fin> fins;
    // uses_seen counts the edge uses that resolve to a real edge; comparing it with the number of
    // fins later tells whether the solid has one-face edges only.
    int nfaces = 0, uses_seen = 0;
    for (int s = 0; s < solid->nshells; ++s) nfaces += solid->nfaces[s];
    for (int k = 0; k < nfaces; ++k) {
        const int face_id = solid->faceid[k];
        // An id that does not lead to a face with data is passed over here, yet it still counts in
        // nfaces and keeps its place k for the shell lookup.
        if (face_id < 0 || !items[face_id].header || items[face_id].header->type != GCO_FACE || !items[face_id].data) continue;
        const face* f = static_cast<face*>(items[face_id].data);
        int uses = 0;
        // The edges of all domains lie one after another in edgeptr, so the sum over the domains
        // is the length to walk.
        for (int d = 0; d < f->ndom; ++d) uses += f->nedges[d];
        for (int u = 0; u < uses; ++u) {
            const int e = f->edgeptr[u];
            // Entry 0 is the solid itself, so index 0 can never name an edge and serves as the
            // mark of a use without geometry.
            if (e == 0) {
                if (debug) print_debug_msg("DEBUG : NULL geometry edge - skipping\n");
                continue;
            }
            if (e < 0 || !items[e].header || items[e].header->type != GCO_EDGE || !items[e].data) continue;
            ++uses_seen;
            const edge* ed = static_cast<edge*>(items[e].data);
            // An edge with another face count is not an open boundary, so it gives the extra faces
            // no fin. The count stored in the edge record decides; it is not recounted here.
            if (ed->nface != 1) {
                if (debug) print_debug_msg("DEBUG : edge = %d has > 1 face\n", e);
                continue;
            }
            if (debug) print_debug_msg("DEBUG : Edge %d, he_id = %d\n", e, items[e].he_id);
            // The own fin runs start -> end when dirn x direction is positive; the extra one back.
            const int own = (f->dirn < 0 ? -1 : 1) * (f->direction[u] < 0 ? -1 : 1);
            boundary_fin b{e, -own, 0, 0, shell_of_face_index(solid, k), false};
            b.start = own > 0 ? ed->vertid[1] : ed->vertid[0];
            b.end = own > 0 ? ed->vertid[0] : ed->vertid[1];
            fins.push_back(b);
        }
    }
    if (debug && !fins.empty() && static_cast<int>(fins.size()) == uses_seen)
        print_debug_msg("DEBUG : all edges are '1-face' edges\n");

    // 2. Closing chains: each one that returns to its start becomes an extra face.
    std::vector<extra_topology_face> extra;
    // remaining is the number of fins not yet in a chain; it must drop together with each used
    // flag that is set.
    int attempts = 0, remaining = static_cast<int>(fins.size());
    while (remaining > 0) {
        if (++attempts > static_cast<int>(fins.size())) {
            print_error_msg("Error - unable to determine extra face edges after %d attempts\n", attempts - 1);
            break;
        }
        // As remaining is above zero, an unused fin exists and the scan stops inside the vector.
        size_t first = 0;
        while (fins[first].used) ++first;
        std::vector<size_t> chain{first};
        // The starting fin is used up before the search begins, so each outer pass consumes at
        // least one fin and the loop ends even if no chain closes.
        fins[first].used = true;
        --remaining;
        int at = fins[first].end;
        // An edge that starts and ends at one vertex, such as a full circle, is a complete loop by
        // itself.
        bool closed = at == fins[first].start;
        if (closed && debug) print_debug_msg("DEBUG : single edge with same vertex (arc?)\n");
        while (!closed) {
            // The value fins.size() means that nothing was found. Only a fin starting at the
            // current vertex fits, since fins are never turned round; where several start there,
            // the earliest collected wins.
            size_t next = fins.size();
            for (size_t i = 0; i < fins.size() && next == fins.size(); ++i)
                if (!fins[i].used && fins[i].start == at) next = i;
            // At a dead end the chain stays open, and its fins stay used and are not tried again.
            if (next == fins.size()) break;
            fins[next].used = true;
            --remaining;
            chain.push_back(next);
            at = fins[next].end;
            // The chain ends at its first return to the start vertex. Fins 1-2, 2-3 and 3-1 move
            // `at` through 2, 3 and 1 and close after three.
            closed = at == fins[first].start;
        }
        if (debug) {
            print_debug_msg("DEBUG : edge_cnt = %d, add_it = %d\n", static_cast<int>(chain.size()), closed ? 1 : 0);
            std::vector<int> ids;
            for (size_t i : chain) ids.push_back(fins[i].edge_id);
            write_edge_chain(ids);
        }
        if (!closed) continue;
        // The fins keep the order in which they were chained, which makes them one connected loop.
        extra_topology_face x{fins[first].shell, {}};
        for (size_t i : chain) x.fins.push_back({fins[i].edge_id, fins[i].sign});
        extra.push_back(x);
    }
    // This sum serves the debug line only; the loop count used for the tag array comes from the
    // topology builder.
    int own_loops = 0;
    for (int k = 0; k < nfaces; ++k) {
        const int face_id = solid->faceid[k];
        if (face_id >= 0 && items[face_id].header && items[face_id].data) own_loops += static_cast<face*>(items[face_id].data)->ndom;
    }
    print_debug_msg("DEBUG : Total faces = %d, loops = %d\n", nfaces + static_cast<int>(extra.size()),
                    own_loops + static_cast<int>(extra.size()));
    print_debug_msg("DEBUG : Total extra faces = %d, extra loops = %d\n", static_cast<int>(extra.size()),
                    static_cast<int>(extra.size()));

    // 3, 4. The body with the extra faces.
    int* tags = nullptr;
    int nloops = 0, nedges = 0, nverts = 0;
    // The builder overwrites nfaces and fills the other counts. A failure returns at once, because
    // `fail` below relies on a finished body and its arrays.
    if (build_body_topology_ps(items, 0, 15202, extra, &tags, edge_ids_out, vertex_ids_out, &nfaces, &nloops, &nedges,
                               &nverts) != 0)
        return -1;
    const int nshells = solid->nshells, nextra = static_cast<int>(extra.size());
    // The tag array holds, in this order, the body, shells, own faces, extra faces, own loops,
    // extra loops, edges and vertices.
    const int total = 1 + nshells + nfaces + nextra + nloops + nextra + nedges + nverts;

    // 5. The extra faces pierced out; their tags and those of their loops leave the array.
    auto fail = [&]() {
        // The body tag comes first in the array, so it must be read before the array is freed.
        // *tags_out is still null at this point, as it is set only at the very end.
        int body = tags[0], ifail = 0;
        DELENT(&body, &ifail);
        std::free(tags);
        std::free(*edge_ids_out);
        std::free(*vertex_ids_out);
        *edge_ids_out = *vertex_ids_out = nullptr;
        return -1;
    };
    // One shell, one face with one loop and one extra face put the extra face at 1+1+1 = 3 and its
    // loop at 3+1+1 = 5.
    const int extra_face_at = 1 + nshells + nfaces, extra_loop_at = extra_face_at + nextra + nloops;
    for (int x = 0; x < nextra; ++x) {
        // The offsets refer to the full array, so piercing has to come before the array is closed
        // up.
        int face_tag = tags[extra_face_at + x], ifail = 0;
        print_debug_msg("DEBUG : Piercing face (indx=%d) tag %d\n", x, face_tag);
        PIERCE(&face_tag, &ifail);
        if (ifail) {
            print_error_msg("Error %d in piercing face (tag %d)\n", ifail, face_tag);
            return fail();
        }
    }
    std::vector<int> kept;
    for (int i = 0; i < total; ++i) {
        if (i >= extra_face_at && i < extra_face_at + nextra) continue;
        if (i >= extra_loop_at && i < extra_loop_at + nextra) continue;
        kept.push_back(tags[i]);
    }
    if (nextra > 0 && debug) {
        std::string before, after;
        for (int i = 0; i < total; ++i) before += " " + std::to_string(tags[i]);
        for (int t : kept) after += " " + std::to_string(t);
        print_debug_msg("ltag_list = %s\n", before.c_str());
        print_debug_msg("ktag_list = %s\n", after.c_str());
    }
    // Closing up in place works because kept is never longer than the array. Entries beyond the
    // kept ones are stale and lie outside the returned counts.
    for (size_t i = 0; i < kept.size(); ++i) tags[i] = kept[i];
    *tags_out = tags;
    *nfaces_out = nfaces;
    *nloops_out = nloops;
    *nedges_out = nedges;
    *nverts_out = nverts;
    return 0;
}
