// Kernel topology of closed gco solids.
#include "psbody/ps_topology.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/pskernel/ki_routines.h"
#include "psbody/ps_issues.h"

namespace {

// Turns a gco solid into a kernel body with one CRTOBY call, and writes out the reason when the
// kernel refuses. A walk over faces and loops gives edges and vertices positions in first-met
// order; these become consecutive ids, and three parallel arrays take the class, id and child list
// of each entity. The arrays are copied into kernel lists for the call, and the tags of the new
// entities are read back in id order. Ids are computed from the counts, so every edge and vertex
// must be collected before the first entity is appended.
constexpr int kBody = 5006, kShell = 5005, kFace = 5004, kLoop = 5003, kEdge = 5002, kVertex = 5001;

// Opens an empty kernel list of the given type, then fills it from position 1 in one call. A count
// of 0 skips the fill and leaves a valid empty list. On failure *list is 0, so a caller can pass
// it to delete_list without a check.
int create_list_ps(int type, const int* values, int count, int* list, const char* fill_error)
{
    int ifail = 0;
    *list = 0;
    CRLIST(&type, list, &ifail);
    if (ifail) return report_error_ps("Error %d in opening list entity\n", ifail);
    if (count > 0) {
        int one = 1;
        if (type == 10001)
            PTINLI(list, &one, &count, values, &ifail);
        else
            PTTGLI(list, &one, &count, values, &ifail);
        if (ifail) {
            // The delete gets its own status variable, so the message below still reports the code
            // of the failed fill.
            int f = 0;
            DELENT(list, &f);
            *list = 0;
            return report_error_ps(fill_error, ifail);
        }
    }
    return 0;
}

// Tag 0 stands for "no list" in the child array and in the unused cleanup slots, so it is skipped
// here and callers need not test for it.
void delete_list(int tag)
{
    if (tag > 0) {
        int ifail = 0;
        DELENT(&tag, &ifail);
    }
}

// Gives the typed record of an entity, or null when the id is negative, the header or data is
// absent, or the header names another type. The type test is what makes the cast valid, so T and
// type must belong together.
template <class T> T* record_of(gco_data* entries, int id, int type)
{
    gco_data& e = entries[id];
    if (id < 0 || !e.header || e.header->type != type || !e.data) return nullptr;
    return static_cast<T*>(e.data);
}

}  // namespace

int create_int_list_ps(const int* values, int count, int* list)
{
    return create_list_ps(10001, values, count, list, "Error %d in creating integer list entity\n");
}

int create_tag_list_ps(const int* values, int count, int* list)
{
    return create_list_ps(10003, values, count, list, "Error %d in creating tag list entity\n");
}

// The three arrays grow by one on every call, even when the child list fails, so index i keeps
// describing the entity with id i + 1. With list set, empty children still make an empty kernel
// list; without it the child entry is 0.
int append_topology_entity_ps(std::vector<int>& types, std::vector<int>& ids, std::vector<int>& childs, int type,
                              const std::vector<int>& children, bool list)
{
    types.push_back(type);
    // Read after the push above, so the first entity gets id 1. Callers must append in exactly the
    // order in which the ids were laid out.
    ids.push_back(static_cast<int>(types.size()));
    int l = 0;
    const bool made = !list || create_int_list_ps(children.data(), static_cast<int>(children.size()), &l) == 0;
    childs.push_back(made ? l : 0);
    return made ? 0 : -1;
}

int create_brep_topology_ps(gco_data* entries, int solid_id, int** tags_out, int** edge_ids_out, int** vertex_ids_out,
                            int* nfaces_out, int* nloops_out, int* nedges_out, int* nverts_out)
{
    // A plain solid is the general build with kind 15201 and no extra faces.
    return build_body_topology_ps(entries, solid_id, 15201, {}, tags_out, edge_ids_out, vertex_ids_out, nfaces_out,
                                  nloops_out, nedges_out, nverts_out);
}

// Works in passes: count, collect loops with their edges and vertices, lay out the id ranges,
// append the entities, call the kernel, copy the results out. The output pointers are cleared
// first and set only at the end, so every early return hands back nothing; the count outputs are
// written only on success.
int build_body_topology_ps(gco_data* entries, int solid_id, int kind, const std::vector<extra_topology_face>& extra,
                           int** tags_out, int** edge_ids_out, int** vertex_ids_out, int* nfaces_out, int* nloops_out,
                           int* nedges_out, int* nverts_out)
{
    *tags_out = *edge_ids_out = *vertex_ids_out = nullptr;
    brep* solid = static_cast<brep*>(entries[solid_id].data);
    if (!solid) return -1;
    // 1. Counts.
    int nshells = solid->nshells, nfaces = 0, nloops = 0, nuses = 0;
    for (int s = 0; s < nshells; ++s) nfaces += solid->nfaces[s];
    for (int k = 0; k < nfaces; ++k) {
        face* f = record_of<face>(entries, solid->faceid[k], GCO_FACE);
        // Proves that each face record exists, so the later passes over the same ids use the
        // record without testing it again.
        if (!f) return report_error_ps("Error - face %d of solid %d has no data\n", solid->faceid[k], solid_id);
        nloops += f->ndom;
        for (int d = 0; d < f->ndom; ++d) nuses += f->nedges[d];
    }
    const int nextra = static_cast<int>(extra.size());
    for (const extra_topology_face& x : extra) nuses += static_cast<int>(x.fins.size());
    // Upper bound on the entities: each extra face adds a face and a loop, and each edge use adds
    // at most one edge and one vertex. A cube with one shell, 6 faces, 6 loops and 24 uses gives 1
    // + 1 + 6 + 6 + 48 = 62, while 34 are really needed.
    int capacity = 1 + nshells + nfaces + 2 * nextra + nloops + 2 * nuses;
    if (tolm_diags)
        print_info_msg("Initial topology count total %d, faces %d loops %d edges %d\n", capacity, nfaces, nloops, nuses);
    const int edge_cap = nuses, vertex_cap = nuses;
    std::vector<int> edge_ids, vertex_ids;
    edge_ids.reserve(static_cast<size_t>(edge_cap));
    vertex_ids.reserve(static_cast<size_t>(vertex_cap));
    // Loops: children as signed edge positions (1-based in the edge array) or vertex markers.
    struct loop_child {
        // Selects the id range that value counts in: the vertices when true, the edges when false.
        bool vertex;
        int value;  // signed edge position, or vertex position
    };
    std::vector<std::vector<loop_child>> loops;
    // Positions start at 1 so that 0 can mean "not met yet" and so that a minus sign can carry the
    // sense of the edge, which a position of 0 could not.
    auto edge_position = [&](int gco_edge) {
        for (size_t i = 0; i < edge_ids.size(); ++i)
            if (edge_ids[i] == gco_edge) return static_cast<int>(i) + 1;
        return 0;
    };
    auto vertex_position = [&](int gco_vertex) {
        for (size_t i = 0; i < vertex_ids.size(); ++i)
            if (vertex_ids[i] == gco_vertex) return static_cast<int>(i) + 1;
        return 0;
    };
    for (int k = 0; k < nfaces; ++k) {
        int face_id = solid->faceid[k];
        face* f = record_of<face>(entries, face_id, GCO_FACE);
        // Running offset of the current loop in the face's flat edgeptr and direction arrays,
        // which hold its loops one after another.
        int start = 0;
        for (int d = 0; d < f->ndom; ++d) {
            int n = f->nedges[d];
            std::vector<loop_child> children;
            // A loop whose single entry is negative is a lone vertex: the entry -57 means vertex
            // 57, not an edge. Such vertices are numbered here, ahead of those that the edges
            // bring in later.
            if (n == 1 && f->edgeptr[start] < 0) {
                int v = -f->edgeptr[start];
                int pos = vertex_position(v);
                if (!pos) {
                    if (static_cast<int>(vertex_ids.size()) >= vertex_cap) {
                        print_error_msg("Error ERROR MALLOC verts %d alloced %d used\n", vertex_cap,
                                        static_cast<int>(vertex_ids.size()) + 1);
                        return -1;
                    }
                    vertex_ids.push_back(v);
                    pos = static_cast<int>(vertex_ids.size());
                }
                children.push_back({true, pos});
            } else {
                for (int j = 0; j < n; ++j) {
                    // A face with negative dirn has its loops walked backwards, so the edges still
                    // follow each other head to tail once their senses are flipped. With start 4
                    // and n 3 the order is 6, 5, 4.
                    int u = f->dirn < 0 ? start + n - 1 - j : start + j;
                    int e = f->edgeptr[u];
                    // Entries that are zero or negative name no edge in a loop of this kind and
                    // are passed over; a loop left with nothing is refused below.
                    if (e <= 0) continue;
                    int pos = edge_position(e);
                    if (!pos) {
                        if (static_cast<int>(edge_ids.size()) >= edge_cap) {
                            print_error_msg("Error - MALLOC ERROR edges %d alloc %d used\n", edge_cap,
                                            static_cast<int>(edge_ids.size()) + 1);
                            return -1;
                        }
                        edge_ids.push_back(e);
                        pos = static_cast<int>(edge_ids.size());
                    }
                    // The two senses multiply: a reversed use on a reversed face gives -1 * -1 =
                    // 1, so that edge is used forwards.
                    int sign = (f->dirn < 0 ? -1 : 1) * (f->direction[u] < 0 ? -1 : 1);
                    children.push_back({false, sign * pos});
                }
                if (children.empty()) {
                    print_error_msg("Face %d heid %d has no edges !\n", face_id, entries[face_id].he_id);
                    return -1;
                }
            }
            loops.push_back(children);
            // Advances by the full entry count, including skipped entries and the single entry of
            // a vertex loop, so the next loop starts at its own data.
            start += n;
        }
    }
    // Extra faces (one loop each) over edges the solid's own faces have met.
    for (const extra_topology_face& x : extra) {
        std::vector<loop_child> children;
        for (const auto& fin : x.fins) {
            int pos = edge_position(fin.first);
            // An extra face may only use edges already numbered by the solid's own faces; an
            // unknown edge ends the build without a message.
            if (!pos) return -1;
            children.push_back({false, fin.second < 0 ? -pos : pos});
        }
        if (children.empty()) return -1;
        loops.push_back(children);
    }
    // Edges: their vertices, appended when first met.
    std::vector<std::vector<int>> edge_vertices;
    for (int e : edge_ids) {
        edge* ed = record_of<edge>(entries, e, GCO_EDGE);
        if (!ed) return report_error_ps("Error - edge %d has no data\n", e);
        std::vector<int> vs;
        for (int j = 0; j < 2; ++j) {
            // A closed edge that starts and ends at the same vertex lists it once, because the
            // kernel refuses an id repeated in a child list (state 15105).
            if (j == 1 && ed->vertid[1] == ed->vertid[0]) break;
            int pos = vertex_position(ed->vertid[j]);
            if (!pos) {
                if (static_cast<int>(vertex_ids.size()) >= vertex_cap) {
                    print_error_msg("Error ERROR MALLOC verts %d alloced %d used\n", vertex_cap,
                                    static_cast<int>(vertex_ids.size()) + 1);
                    return -1;
                }
                vertex_ids.push_back(ed->vertid[j]);
                pos = static_cast<int>(vertex_ids.size());
            }
            vs.push_back(pos);
        }
        edge_vertices.push_back(vs);
    }
    int nedges = static_cast<int>(edge_ids.size()), nverts = static_cast<int>(vertex_ids.size());
    // Lays the ids out in consecutive ranges: body 1, shells from 2, own then extra faces, own
    // then extra loops, edges, vertices. For the cube with 12 edges and 8 vertices, first_face is
    // 3, first_loop 9, first_edge 15, first_vertex 27 and n is 34. The appends below must keep
    // this order.
    int first_face = 1 + nshells + 1, first_loop = first_face + nfaces + nextra, first_edge = first_loop + nloops + nextra;
    int first_vertex = first_edge + nedges, n = first_vertex - 1 + nverts;
    if (n > capacity) {
        print_error_msg("Error MALLOC ERROR %d allocated, %d used\n", capacity, n);
        return -1;
    }
    // Entity types and child lists.
    std::vector<int> types, ids, childs;
    // A failed child list only sets this flag, so the arrays stay aligned and one cleanup
    // afterwards frees every list made so far.
    bool failed = false;
    auto add = [&](int type, const std::vector<int>& children, bool list) {
        if (append_topology_entity_ps(types, ids, childs, type, children, list) != 0) failed = true;
    };
    {
        std::vector<int> shells;
        for (int s = 0; s < nshells; ++s) shells.push_back(2 + s);
        add(kBody, shells, true);
    }
    // Counts faces across shells, since faceid holds the faces of all shells in one run and each
    // shell takes the next nfaces[s] ids.
    int face_pos = 0;
    for (int s = 0; s < nshells; ++s) {
        std::vector<int> fs;
        for (int k = 0; k < solid->nfaces[s]; ++k) fs.push_back(first_face + face_pos + k);
        face_pos += solid->nfaces[s];
        for (int x = 0; x < nextra; ++x)
            if (extra[static_cast<size_t>(x)].shell == s) fs.push_back(first_face + nfaces + x);
        add(kShell, fs, true);
    }
    int loop_pos = 0;
    for (int k = 0; k < nfaces; ++k) {
        face* f = record_of<face>(entries, solid->faceid[k], GCO_FACE);
        std::vector<int> ls;
        for (int d = 0; d < f->ndom; ++d) ls.push_back(first_loop + loop_pos + d);
        loop_pos += f->ndom;
        // A face without loops gets child entry 0 rather than an empty list.
        add(kFace, ls, f->ndom > 0);
    }
    // Extra loops were collected after all own loops, so extra face x owns loop first_loop +
    // nloops + x.
    for (int x = 0; x < nextra; ++x) add(kFace, {first_loop + nloops + x}, true);
    for (const auto& loop : loops) {
        std::vector<int> cs;
        for (const loop_child& c : loop)
            cs.push_back(c.vertex ? first_vertex + c.value - 1 : (c.value > 0 ? first_edge + c.value - 1 : -(first_edge - c.value - 1)));
        add(kLoop, cs, true);
    }
    for (const auto& vs : edge_vertices) {
        std::vector<int> cs;
        for (int v : vs) cs.push_back(first_vertex + v - 1);
        add(kEdge, cs, true);
    }
    for (int v = 0; v < nverts; ++v) add(kVertex, {}, false);
    // Everything but the vertices was appended before them, so this count must equal the id of the
    // last edge, 26 for the cube. A mismatch means that the child ids computed above point at the
    // wrong entities.
    int with_children = static_cast<int>(types.size()) - nverts;
    int last_edge_id = first_edge + nedges - 1;
    // Deletes the child lists and up to four more; 0 fills the slots of lists that do not exist
    // yet.
    auto cleanup = [&](int extra1, int extra2, int extra3, int extra4) {
        for (int c : childs) delete_list(c);
        for (int l : {extra1, extra2, extra3, extra4}) delete_list(l);
    };
    if (failed) {
        cleanup(0, 0, 0, 0);
        return -1;
    }
    if (with_children != last_edge_id) {
        print_error_msg("Error in edge-vertex topology %d %d\n", with_children, last_edge_id);
        cleanup(0, 0, 0, 0);
        return -1;
    }
    int childs_list = 0, types_list = 0, ids_list = 0;
    // The child array goes in as a tag list because its entries are themselves tags of kernel
    // lists, while classes and ids are plain integers.
    if (create_tag_list_ps(childs.data(), n, &childs_list) != 0 || create_int_list_ps(types.data(), n, &types_list) != 0 ||
        create_int_list_ps(ids.data(), n, &ids_list) != 0) {
        cleanup(childs_list, types_list, ids_list, 0);
        return -1;
    }
    int result = 0, state = 0, failing = 0, ifail = 0;
    CRTOBY(&kind, &types_list, &ids_list, &childs_list, &result, &state, &failing, &ifail);
    // Both results count: ifail tells whether the call itself worked, state whether the topology
    // was accepted, and only 15101 means a body was made.
    if (ifail != 0 || state != 15101) {
        report_topology_fault_ps(ifail, state, failing, nverts, vertex_ids.data(), last_edge_id, entries);
        cleanup(childs_list, types_list, ids_list, result);
        return -1;
    }
    int* tags = static_cast<int*>(std::calloc(static_cast<size_t>(n), sizeof(int)));
    int one = 1;
    if (tags) GTTGLI(&result, &one, &n, tags, &ifail);
    // The tags are already copied into the array, so the result list can go along with the input
    // lists.
    cleanup(childs_list, types_list, ids_list, result);
    if (!tags || ifail) {
        std::free(tags);
        return report_error_ps("Error %d in reading list of topology tags\n", ifail);
    }
    *tags_out = tags;
    *edge_ids_out = static_cast<int*>(std::malloc(sizeof(int) * static_cast<size_t>(nedges > 0 ? nedges : 1)));
    *vertex_ids_out = static_cast<int*>(std::malloc(sizeof(int) * static_cast<size_t>(nverts > 0 ? nverts : 1)));
    if (!*edge_ids_out || !*vertex_ids_out) {
        std::free(*tags_out);
        std::free(*edge_ids_out);
        std::free(*vertex_ids_out);
        *tags_out = *edge_ids_out = *vertex_ids_out = nullptr;
        return report_error_ps("Error %d in reading list of topology tags\n", -1);
    }
    if (nedges) std::memcpy(*edge_ids_out, edge_ids.data(), sizeof(int) * static_cast<size_t>(nedges));
    if (nverts) std::memcpy(*vertex_ids_out, vertex_ids.data(), sizeof(int) * static_cast<size_t>(nverts));
    *nfaces_out = nfaces;
    *nloops_out = nloops;
    *nedges_out = nedges;
    *nverts_out = nverts;
    return 0;
}

// A nonzero ifail is reported alone, since state and failing_id are then not consulted. Otherwise
// state selects the text and failing_id is an id of the build's numbering, not a kernel tag or gco
// id. The return value is 0 in either case, so the caller must signal the failure itself.
int report_topology_fault_ps(int ifail, int state, int failing_id, int vertex_count, const int* vertex_ids,
                             int last_edge_id, gco_data* entries)
{
    // Only the non-manifold vertex state is written through the error printer; the lambda below
    // sends the other states out as information.
    const bool error_level = ifail == 0 && state == 15116;
    auto line = [&](const char* format, auto... args) {
        if (error_level)
            print_error_msg(format, args...);
        else
            print_info_msg(format, args...);
    };
    if (ifail != 0) {
        print_info_msg("INFO : A problem (%d) has been encountered when creating the topology of the body\n", ifail);
        print_info_msg("INFO : ... The body will be created by sewing\n");
        return 0;
    }
    line("INFO : A fault (%d) has been encountered when creating the topology of the body :-\n", state);
    switch (state) {
    case 15101: line("INFO : ... input is ok, valid topological body created\n"); break;
    case 15102:
        line("INFO : ... bad body identifier - either it is not the first id, is not the only body id, or is not present at all\n");
        break;
    case 15103: line("INFO : ... duplicate entry in 'ids' integer id %d occurs more than once\n", failing_id); break;
    case 15104:
        line("INFO : ... undefined child: identifier in 'childs' (%d) is not in 'ids'; this includes negative ids not referring to edges\n",
             failing_id);
        break;
    case 15105: line("INFO : ... duplicate child: entity has an id (%d) repeated in its child list\n", failing_id); break;
    case 15106: line("INFO : ... wrong type of children of entity %d \n", failing_id); break;
    case 15107: line("INFO : ... too few children of entity %d\n", failing_id); break;
    case 15108: line("INFO : ... too many children of entity %d\n", failing_id); break;
    case 15109: line("INFO : ... wrong type of parents of entity %d \n", failing_id); break;
    case 15110: line("INFO : ... too few parents of entity %d\n", failing_id); break;
    case 15111: line("INFO : ... too many parents of entity %d\n", failing_id); break;
    case 15112: line("INFO : ... disconnected wire %d: in a wire with two loops, the loops do not match\n", failing_id); break;
    case 15113:
        line("INFO : ... invalid loop %d : the start and end vertices of the edges in a loop, taking sense into account, do not all match up\n",
             failing_id);
        break;
    case 15114: line("INFO : ... connected shells: two faces sharing an edge (%d) are in different shells\n", failing_id); break;
    case 15115: line("INFO : ... disjoint shell %d : the faces in a shell are not all connected (by edges)\n", failing_id); break;
    case 15116: {
        line("ERROR: ... non-manifold vertex %d : this will be returned where the edges at a vertex are not all loop-connected.\n",
             failing_id);
        // Vertex ids follow directly after the last edge id, so this gives the 0-based index into
        // vertex_ids: with last edge 26, failing id 29 is index 2. An id that is no vertex falls
        // outside the range and vertex_at returns null.
        int pos = failing_id - last_edge_id - 1;
        auto vertex_at = [&](int p) -> vertex* {
            if (p < 0 || p >= vertex_count || !vertex_ids) return nullptr;
            return record_of<vertex>(entries, vertex_ids[p], GCO_VERTEX);
        };
        if (vertex* v = vertex_at(pos)) {
            line("INFO : ... Vertex at %f %f %f\n", v->org[0], v->org[1], v->org[2]);
            line("INFO : ... Vertex has %d edges\n", v->ncurves);
            brep* solid = v->solid >= 0 ? record_of<brep>(entries, v->solid, GCO_BREP_CLOSED) : nullptr;
            // The owner may be stored as an open B-rep instead, so that type is tried when the
            // closed lookup finds nothing.
            if (!solid && v->solid >= 0) solid = record_of<brep>(entries, v->solid, GCO_BREP_OPEN);
            for (int k = 0; k < v->ncurves; ++k) {
                edge* e = record_of<edge>(entries, v->edgelist[k], GCO_EDGE);
                if (!e) continue;
                // Stays -1 when the owner has no record or the face is not found among the faces
                // searched.
                int index[2] = {-1, -1};
                for (int j = 0; j < 2 && solid && solid->nshells > 0; ++j)
                    for (int i = 0; i < solid->nfaces[0]; ++i)
                        if (solid->faceid[i] == e->faceid[j]) index[j] = i;
                line("INFO : ...  edge %d - faces %d %d, index %d %d\n", v->edgelist[k], e->faceid[0], e->faceid[1],
                     index[0], index[1]);
            }
        } else {
            line("INFO : ... Cannot locate vertex coords - failid %d\n", failing_id);
        }
        // The neighbours in the numbering are printed as well, when they exist, to help place the
        // failing vertex.
        if (vertex* next = vertex_at(pos + 1)) line("INFO : ... Next vertex at %f %f %f\n", next->org[0], next->org[1], next->org[2]);
        if (vertex* last = vertex_at(pos - 1)) line("INFO : ... Last vertex at %f %f %f\n", last->org[0], last->org[1], last->org[2]);
        break;
    }
    default: line("INFO : ... unexpected return code\n"); break;
    }
    line("INFO : ... The body will be created by sewing\n");
    return 0;
}
