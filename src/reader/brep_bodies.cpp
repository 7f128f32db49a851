// Bodies, shells and solids: the walk over the current part's bodies and their shells, one
// gco B-rep solid per outer shell with the faces read from it, its colours, the restored second
// uses of seam edges and the back links from faces and vertices to the solid.
#include "reader/body_reader.h"

#include "brep/validate/edge_split_kit.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/face_deletion.h"
#include "brep/validate/face_extraction.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/seam_edges.h"
#include "brep/validate/topology_check.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "model/curve_records.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/message_printers.h"
#include "model/topology_records.h"
#include "platform/apprentice/apprentice_server.h"
#include "reader/reader_state.h"
#include "reader/server_values.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Colour system of the colour attributes the reader writes.
const int READER_COLOUR_SYSTEM = 100;
// Distance (model units, each coordinate) within which a vertex loop's vertex lies at a pole.
const double POLE_VERTEX_TOL = .001;
// Distance (model units) within which an edge runs through a pole, and from which a vertex
// next to a degenerate use counts as away from it.
const double POLE_SPLIT_DISTANCE = .05;
// Smallest parameter step between a pole split and either end of the edge's curve.
const double POLE_SPLIT_END_GAP = 1e-4;

// The access record stores its walk items as untyped server pointers. These casts borrow the
// record's reference without adding one, so the result is good only until the next step or release
// replaces the slot.
ISurfaceBody* current_body(inventor_access* context) { return static_cast<ISurfaceBody*>(context->body); }
IShell* current_shell(inventor_access* context) { return static_cast<IShell*>(context->shell); }


// Gives the end vertices of one use in the direction the loop runs through it. The index counts
// through the whole face, not one loop, and the entry there must be a positive edge id. An edge
// with vertices 7 and 9 used with direction -1 gives start 9 and end 7.
void use_vertices(const gco_data* items, const face* f, int index, int* start, int* end) {
    const edge* e = static_cast<const edge*>(items[f->edgeptr[index]].data);
    *start = f->direction[index] >= 0 ? e->vertid[0] : e->vertid[1];
    *end = f->direction[index] >= 0 ? e->vertid[1] : e->vertid[0];
}

// Makes room for one more use in the face's arrays. 0, or -1 (arrays unchanged but possibly
// moved) when an allocation fails.
int grow_face_uses(face* f, int total) {
    // Each array is stored back as soon as it is resized, because a successful realloc invalidates
    // the old pointer. If a later one fails, the earlier arrays are merely one slot longer than
    // nedges says, which no reader of the counts notices.
    int32_t* entries = static_cast<int32_t*>(std::realloc(f->edgeptr, sizeof(int32_t) * (size_t)(total + 1)));
    if (!entries) return -1;
    f->edgeptr = entries;
    int32_t* senses = static_cast<int32_t*>(std::realloc(f->direction, sizeof(int32_t) * (size_t)(total + 1)));
    if (!senses) return -1;
    f->direction = senses;
    pcurve** curves = static_cast<pcurve**>(std::realloc(f->curvelist, sizeof(pcurve*) * (size_t)(total + 1)));
    if (!curves) return -1;
    f->curvelist = curves;
    return 0;
}

// The uses of all loops lie back to back in the face's arrays, so this sum is also the index just
// past the last use.
int face_use_total(const face* f) {
    int total = 0;
    for (int l = 0; l < f->ndom; l++) total += f->nedges[l];
    return total;
}

// Frees every uv curve of the face (the array stays, its entries null).
void free_face_uv_curves(face* f) {
    if (!f->curvelist) return;
    const int total = face_use_total(f);
    for (int i = 0; i < total; i++)
        if (f->curvelist[i]) free_pcurve(&f->curvelist[i]);
}

}  // namespace

// The single step behind the shell, face, body and loop walks. The slot changes hands only once a
// new item has been fetched: at the end or on failure it keeps the previous item, and
// extract_gco_block_brep_faces relies on that for the solid's colour.
int step_enumerator(IUnknown* enumerator, IUnknown** slot) {
    if (!enumerator) return -1;
    IUnknown* item = nullptr;
    uint32_t fetched = 0;
    HRESULT hr = static_cast<IEnumUnknown*>(enumerator)->Next(1, &item, &fetched);
    if (FAILED(hr)) {
        com_release(&item);
        return -1;
    }
    // The end of an enumeration arrives as S_FALSE, which is a success code, so the FAILED test
    // above lets it through and it has to be recognised here.
    if (hr != S_OK || fetched != 1 || !item) {
        com_release(&item);
        return 1;
    }
    // On success the fetched reference passes to the slot, whose owner must release it.
    com_release(slot);
    *slot = item;
    return 0;
}

// ---- walk operations --------------------------------------------------------------------------

int count_body_shells_inv(inventor_access* context) {
    // Counts with an enumerator of its own, so the shell walk and the current shell held in the
    // access record stay where they are.
    ISurfaceBody* body = current_body(context);
    if (!body) return -1;
    com_holder<IEnumUnknown> shells;
    if (FAILED(body->get_Shells(shells.out())) || !shells.p) return -1;
    int n = 0;
    for (;;) {
        IUnknown* item = nullptr;
        uint32_t fetched = 0;
        HRESULT hr = shells->Next(1, &item, &fetched);
        com_holder<IUnknown> held(item);
        if (FAILED(hr)) return -1;
        if (hr != S_OK || fetched != 1) return n;
        n++;
    }
}

// Drops the old enumerator and asks the current body for a fresh one, placed before the first
// shell. The current shell does not change until next_shell_inv is called, so a reset alone is not
// enough to read from the first shell.
int reset_shell_walk_inv(inventor_access* context) {
    com_release(&context->shell_enumerator);
    ISurfaceBody* body = current_body(context);
    IEnumUnknown* shells = nullptr;
    if (!body || FAILED(body->get_Shells(&shells)) || !shells) return -1;
    context->shell_enumerator = shells;
    return 0;
}

// The end of the walk is reported as failure here, unlike in next_face_inv: callers step by a
// known number of shells, so running out means the walk no longer matches the count.
int next_shell_inv(inventor_access* context) {
    return step_enumerator(context->shell_enumerator, &context->shell) == 0 ? 0 : -1;
}

int shell_void_flag_inv(inventor_access* context) {
    IShell* shell = current_shell(context);
    bool is_void = false;
    if (!shell || FAILED(shell->get_IsVoid(&is_void))) return -1;
    return is_void ? 1 : 0;
}

// Starts the faces of whichever shell is current, so it has to be repeated after each move to
// another shell.
int reset_face_walk_inv(inventor_access* context) {
    com_release(&context->face_enumerator);
    IShell* shell = current_shell(context);
    IEnumUnknown* faces = nullptr;
    if (!shell || FAILED(shell->get_Faces(&faces)) || !faces) return -1;
    context->face_enumerator = faces;
    return 0;
}

int next_face_inv(inventor_access* context) { return step_enumerator(context->face_enumerator, &context->face); }

// Counts edge uses, not distinct edges: an edge shared by two faces adds one for each. A box with
// six faces of four edges sums to 24 for its 12 edges, which leaves the edge map roomy. Local
// enumerators keep the record's own loop and edge walks undisturbed.
int count_face_edges_inv(inventor_access* context) {
    IFace* face = static_cast<IFace*>(context->face);
    if (!face) return -1;
    com_holder<IEnumUnknown> loops;
    if (FAILED(face->get_EdgeLoops(loops.out())) || !loops.p) return -1;
    int total = 0;
    for (;;) {
        // The pointer starts as null because step_enumerator releases whatever its slot held
        // before storing the new item.
        IUnknown* item = nullptr;
        int step = step_enumerator(loops.p, &item);
        com_holder<IUnknown> held(item);
        if (step < 0) return -1;
        if (step == 1) return total;
        com_holder<IEnumUnknown> edges;
        if (FAILED(static_cast<IEdgeLoop*>(item)->get_Edges(edges.out())) || !edges.p) return -1;
        for (;;) {
            IUnknown* e = nullptr;
            int edge_step = step_enumerator(edges.p, &e);
            com_holder<IUnknown> held_edge(e);
            if (edge_step < 0) return -1;
            if (edge_step == 1) break;
            total++;
        }
    }
}

// ---- bodies -----------------------------------------------------------------------------------

int RD_component_body_INV(inventor_access* context, int index) {
    print_info_msg("RD_component_body_INV [%d]\n", index);
    int found = 0;
    // An index below 1 skips the walk altogether: the result is 0 and the current body is left as
    // it was.
    if (index >= 1) {
        IComponentDefinition* definition = static_cast<IComponentDefinition*>(context->definition);
        com_release(&context->body_enumerator);
        IEnumUnknown* bodies = nullptr;
        if (!definition || FAILED(definition->get_SurfaceBodies(&bodies)) || !bodies || FAILED(bodies->Reset())) {
            if (bodies) bodies->Release();
            print_error_msg("RD_component_body_INV error occured\n");
            return 0;
        }
        // The record takes over the enumerator's reference; it is released when the next call
        // replaces it.
        context->body_enumerator = bodies;
        for (int count = 1;; count++) {
            IUnknown* body = nullptr;
            const int step = step_enumerator(bodies, &body);
            if (step < 0) {
                print_error_msg("RD_component_body_INV error occured\n");
                return 0;
            }
            if (step == 1) break;
            // Every body passed on the way becomes the current one for a moment and its
            // predecessor is released, so at most one body is held. For index 3 the walk fetches
            // bodies 1, 2 and 3 and keeps the third.
            com_release(&context->body);
            context->body = body;
            if (count == index) {
                found = 1;
                break;
            }
            print_info_msg("RD_component_body_INV  - release body\n");
        }
        // Without this the last body stepped over would stay current after a failed search, and a
        // later read would take it for the one asked for.
        if (!found) com_release(&context->body);
    }
    print_info_msg("RD_component_body_INV index [%d] %s\n", index, found ? "Found Okay" : "Not Found");
    return found;
}

static int position_shell_walk_inv(inventor_access* context, int position);

int RD_brep_INVENTOR(inventor_access* context, gco_block* block) {
    // The shells are gone through in separate passes: count them, count the voids, note the void
    // positions when there is one outer shell, then build a solid for each outer shell.
    const int shells = count_body_shells_inv(context);
    if (shells == 0) print_error_msg("Body has no shell: nothing to read\n");
    if (shells <= 0) return -1;
    if (reset_shell_walk_inv(context) != 0) return -1;
    int voids = 0;
    for (int s = 0; s < shells; s++) {
        if (next_shell_inv(context) != 0) return -1;
        const int flag = shell_void_flag_inv(context);
        if (flag < 0) return -1;
        // The flag is 0 or 1 at this point, so adding it counts the voids.
        voids += flag;
    }
    print_info_msg("Solid has %d Outer Shells and %d Void Shells\n", shells - voids, voids);
    // A solid of one outer shell keeps its cavities: the void shells become further shells of
    // that solid, so no face is lost and the solid's volume stays right. Where several outer
    // shells share a body it is not known which of them holds a cavity, and the voids are passed by.
    std::vector<int> void_positions;
    // With three shells flagged 0, 1, 1 there are two voids and 3 - 2 = 1 outer shell, so
    // positions 1 and 2 are noted and both go into the solid built from shell 0. With flags 0, 0,
    // 1 the list stays empty and two solids are built.
    if (shells - voids == 1)
        for (int s = 0; s < shells; s++) {
            if (position_shell_walk_inv(context, s) != 0) return -1;
            if (shell_void_flag_inv(context) == 1) void_positions.push_back(s);
        }
    for (int s = 0; s < shells; s++) {
        // Each pass positions the walk anew, because building a solid moves the shared shell walk
        // to the solid's other shells and its enumerator cannot be trusted to stand at the next
        // one.
        if (position_shell_walk_inv(context, s) != 0) return -1;
        // The result of one solid does not end the loop, so the remaining outer shells are still
        // tried.
        if (shell_void_flag_inv(context) == 0) extract_gco_block_brep_faces(context, block, s, void_positions);
    }
    return 0;
}

int read_shell_faces_inv(inventor_access* context, gco_block* block, edge_map* map, int32_t* face_ids, int* n_faces,
                         int* complet) {
    // The face count is both input and output: on entry it holds the room in face_ids, on return
    // the number of ids stored. The incomplete flag is only ever raised here, so the caller clears
    // it once and it then covers all shells of the solid.
    const int capacity = *n_faces;
    int built = 0;
    if (reset_face_walk_inv(context) != 0) return -1;
    for (;;) {
        const int step = next_face_inv(context);
        if (step != 0) break;
        int face_id = -1;
        if (read_face_inv(context, block, map, &face_id) != 0) {
            *complet = 1;
            // A face that cannot be read is passed over and the others are kept; the raised flag
            // later gives the solid the open type.
            continue;
        }
        // The check keeps the ids inside the array if the walk delivers more faces than the
        // pre-count found.
        if (built < capacity) face_ids[built++] = face_id;
        // Done before the next face is read, because that face looks up its shared edges in the
        // same map and must not be given an edge that has just been removed.
        remove_double_face_edges_inv(block, face_id, map);
        // The colours come from the current face in the access record, so they are read before the
        // walk steps on. A face with no render style (-1) is accepted; only -2 ends the walk.
        if (read_face_colours_inv(context, block, face_id, READER_COLOUR_SYSTEM) == -2) {
            print_debug_msg("Face colours not available\n");
            *n_faces = built;
            return -2;
        }
    }
    *n_faces = built;
    return 0;
}

// Steps the shell walk to the shell at `position` (counted from 0).
static int position_shell_walk_inv(inventor_access* context, int position) {
    // The walk moves forward only, so each positioning starts over and takes position + 1 steps:
    // position 0 needs one, position 2 needs three.
    if (reset_shell_walk_inv(context) != 0) return -1;
    for (int step = 0; step <= position; step++)
        if (next_shell_inv(context) != 0) return -1;
    return 0;
}

// Adds the faces and edge uses of the current shell to the counts; -1 when the walk fails.
static int count_shell_faces_inv(inventor_access* context, int* n_faces, int* edge_total) {
    // Adds to the caller's totals instead of setting them, so several shells can be summed; the
    // caller starts both at zero. The face walk is used up afterwards and must be reset before the
    // faces are read.
    if (reset_face_walk_inv(context) != 0) return -1;
    for (;;) {
        const int step = next_face_inv(context);
        if (step < 0) return -1;
        if (step == 1) return 0;
        const int edges = count_face_edges_inv(context);
        if (edges < 0) return -1;
        (*n_faces)++;
        *edge_total += edges;
    }
}

// Goes over the shells twice, first to size the edge map and id list, then to read the faces. The
// solid record follows, then the clean-up passes, the links back to the solid and the topology
// check. One edge map serves the outer shell and its voids together. A failure before the solid is
// stored leaves the faces already read in the block.
int extract_gco_block_brep_faces(inventor_access* context, gco_block* block, int outer_position,
                                 const std::vector<int>& void_positions) {
    // The outer shell first (the current one), then each void shell in walk order.
    const int n_shells = 1 + static_cast<int>(void_positions.size());
    auto position_shell = [&](int k) {
        // A negative position means the shell that is current already, so nothing is moved. That
        // works with the default arguments, where there are no void shells to move the walk away
        // from it.
        if (k == 0) return outer_position < 0 ? 0 : position_shell_walk_inv(context, outer_position);
        return position_shell_walk_inv(context, void_positions[(size_t)k - 1]);
    };
    int n_faces = 0, edge_total = 0;
    for (int k = 0; k < n_shells; k++)
        if (position_shell(k) != 0 || count_shell_faces_inv(context, &n_faces, &edge_total) != 0) return -1;
    edge_map map;
    if (init_edge_map(&map, edge_total) != 0) return -1;
    // The extra element keeps the list non-empty, and its data pointer usable, even when the count
    // is zero.
    std::vector<int32_t> face_ids((size_t)n_faces + 1, 0);
    std::vector<int32_t> shell_faces;
    int complet = 0, built = 0;
    for (int k = 0; k < n_shells; k++) {
        if (position_shell(k) != 0) {
            free_edge_map(&map);
            return -1;
        }
        // The ids of all shells share one array, back to back, and each shell is offered what is
        // left of it. With 8 faces counted and 6 read from the outer shell, the void shell writes
        // from index 6 with room for 2, and shell_faces becomes 6, 2.
        int room = n_faces - built;
        read_shell_faces_inv(context, block, &map, face_ids.data() + built, &room, &complet);
        // A void shell of which no face could be read adds no shell.
        if (room > 0 || k == 0) shell_faces.push_back(room);
        built += room;
    }
    // The map is needed only while faces are being read and matched to their edges; the passes
    // further down work on the block's own records.
    free_edge_map(&map);
    // The solid's colour comes from the face the walk visited last: that of the outer shell.
    if (n_shells > 1) {
        if (position_shell(0) != 0 || reset_face_walk_inv(context) != 0) return -1;
        // The empty body is deliberate: when the walk ends, the last face fetched stays in the
        // access record, and the colour call for the solid reads it from there.
        while (next_face_inv(context) == 0) {
        }
    }

    // Room is made before the solid's slot is addressed, since growing the block can replace its
    // item array.
    if (block->count >= block->capacity && increase_gco_block_size(block, BODY_BLOCK_GROWTH) != 0) return -1;
    brep* record = create_bsolid(BREP_SHELLS, complet, static_cast<int>(shell_faces.size()), shell_faces.data(),
                                 face_ids.data());
    if (!record) return -1;
    const int solid_id = block->count;
    entity_header* header = create_entity_header(HEADER_CREATE_FIELDS, complet ? GCO_BREP_OPEN : GCO_BREP_CLOSED, 0,
                                                 'm', 'y', 'y', 'n');
    // Until the entry is filled, the record belongs to this function and has to be freed here.
    if (!header) {
        free_brep(&record);
        return -1;
    }
    gco_data& entry = block->items[solid_id];
    entry.header = header;
    entry.data = record;
    entry.he_id = 1;
    entry.mark = -1;
    // The count goes up only when header and data are both in place, so an earlier failure leaves
    // no half-made entry in the block.
    block->count++;

    if (read_face_colours_inv(context, block, solid_id, READER_COLOUR_SYSTEM) == -2) return -2;
    // Each pass covers all faces before the next begins. The seam pass goes first because it
    // raises an edge's face count to 2, which the pole split reads to decide whether a second use
    // needs the new edge too.
    for (int i = 0; i < built; i++) add_seam_second_uses_inv(block, face_ids[(size_t)i]);
    for (int i = 0; i < built; i++) check_vertex_loops_at_poles_inv(block, face_ids[(size_t)i]);
    for (int i = 0; i < built; i++) {
        const int before = block->count;
        split_face_edges_at_poles_inv(block, face_ids[(size_t)i]);
        // A higher count shows that at least one split took place. Splitting frees the face's uv
        // curves, so they are rebuilt for the new list of uses.
        if (block->count > before) make_face_curvelist(block->items, face_ids[(size_t)i]);
    }

    // The item array is fetched again because the splits may have grown the block. Linking after
    // the splits also reaches the edges and vertices they added.
    gco_data* items = block->items;
    for (int i = 0; i < built; i++) {
        face* f = static_cast<face*>(items[face_ids[(size_t)i]].data);
        f->solid = solid_id;
        const int total = face_use_total(f);
        for (int k = 0; k < total; k++) {
            const int32_t id = f->edgeptr[k];
            // A positive entry is an edge, a negative one a vertex loop holding minus the vertex
            // id. Zero marks a degenerate use with no entity behind it and is passed over.
            if (id > 0) {
                const edge* e = static_cast<const edge*>(items[id].data);
                for (int v = 0; v < 2; v++)
                    if (e->vertid[v] > 0 && items[e->vertid[v]].data)
                        static_cast<vertex*>(items[e->vertid[v]].data)->solid = solid_id;
            } else if (id < 0 && items[-id].data) {
                static_cast<vertex*>(items[-id].data)->solid = solid_id;
            }
        }
    }
    const int problems = check_brep_topology(items, solid_id);
    if (problems != 0) read_warning_count = 1;
    // An open solid, or one whose topology is not sound, goes on as single-face solids.
    if (complet == 1 || problems != 0) {
        // The whole solid's he_id changes from 1 to -1 only once its faces have been extracted; if
        // that fails the solid keeps its 1, and the function still returns 0.
        if (extract_solid_faces(block, solid_id) == 0) block->items[solid_id].he_id = -1;
        else print_error_msg("Error in extract_gco_block_brep_faces\n");
    }
    return 0;
}

// ---- clean-up passes ----------------------------------------------------------------------------

int add_seam_second_uses_inv(gco_block* block, int face_id) {
    // Follows each loop and compares the vertex where one use ends with the vertex where the next
    // starts. A gap between them is closed by using a single-use edge of the same loop a second
    // time, in the opposite direction.
    gco_data* items = block->items;
    face* f = static_cast<face*>(items[face_id].data);
    int first = 0;
    for (int l = 0; l < f->ndom; l++) {
        const int n_start = f->nedges[l];
        // An empty loop, or one that ends in a vertex loop or degenerate use, gives no end vertex
        // to start the comparison from, so it is passed over whole.
        if (n_start == 0 || f->edgeptr[first + n_start - 1] <= 0) {
            first += n_start;
            continue;
        }
        int c = 0, b = 0, g = 0;
        // The loop is closed, so the last use counts as the one before the first: g starts as its
        // end vertex.
        use_vertices(items, f, first + f->nedges[l] - 1, &c, &g);
        for (int i = first; i < first + f->nedges[l]; i++) {
            if (f->edgeptr[i] <= 0) continue;
            use_vertices(items, f, i, &c, &b);
            // Take a cylinder side listed as circle 10 (vertex 1 to 1), seam 11 (1 to 2), circle
            // 12 (2 to 2). The last use ends at 2 but the first starts at 1. Edge 11 run backwards
            // goes from 2 to 1, so it is put in front: 11, 10, 11, 12.
            if (c != g) {
                for (int j = first; j < first + f->nedges[l]; j++) {
                    const int m = f->edgeptr[j];
                    if (m <= 0) continue;
                    edge* e = static_cast<edge*>(items[m].data);
                    // Edges already used twice are ruled out, so no edge gets a third use and each
                    // can fill at most one gap.
                    if (e->nface != 1) continue;
                    const bool joins = (e->vertid[0] == g && e->vertid[1] == c) || (e->vertid[0] == c && e->vertid[1] == g);
                    const int opposite = f->direction[j] >= 0 ? -1 : 1;
                    const int starts_at = opposite == 1 ? e->vertid[0] : e->vertid[1];
                    // Joining the two vertices is not enough: run against its existing use, the
                    // edge must also start where the previous use ended, or the loop would still
                    // be broken.
                    if (!joins || starts_at != g) continue;
                    const int total = face_use_total(f);
                    pcurve* reversed = nullptr;
                    if (f->curvelist && f->curvelist[j]) {
                        // The new use gets a curve of its own, not a shared pointer, because the
                        // uv curves are freed use by use.
                        reversed = copy_pcurve(&f->curvelist[j]);
                        if (reversed) reverse_pcurve(&reversed);
                    }
                    if (grow_face_uses(f, total) != 0) {
                        if (reversed) free_pcurve(&reversed);
                        break;
                    }
                    // The arrays cover the whole face, so the uses of later loops move up as well.
                    // Going from the end down keeps each value from being overwritten before it is
                    // copied.
                    for (int k = total; k > i; k--) {
                        f->edgeptr[k] = f->edgeptr[k - 1];
                        f->direction[k] = f->direction[k - 1];
                        f->curvelist[k] = f->curvelist[k - 1];
                    }
                    f->edgeptr[i] = m;
                    f->direction[i] = opposite;
                    f->curvelist[i] = reversed;
                    f->nedges[l]++;
                    e->nface = 2;
                    // Both face entries of a seam edge name the same face.
                    e->faceid[1] = e->faceid[0];
                    // The walk resumes at the use that showed the gap, now one further on.
                    i++;
                    b = c;
                    use_vertices(items, f, i, &c, &b);
                    // The search must stop here: the insertion has shifted the uses, so j may no
                    // longer point at the same one.
                    break;
                }
            }
            g = b;
        }
        // Uses the current count, which includes inserted uses, so the next loop's start is right.
        first += f->nedges[l];
    }
    return 0;
}

// A vertex loop is a loop of a single use with a negative entry. On a surface with no collapsed
// side there is no pole to compare with, so every such loop is removed.
int check_vertex_loops_at_poles_inv(gco_block* block, int face_id) {
    gco_data* items = block->items;
    face* f = face_of_entry(items, face_id);
    if (!f) return -1;
    for (int first = 0, l = 0; l < f->ndom;) {
        const int n = f->nedges[l];
        if (n != 1 || f->edgeptr[first] >= 0) {
            first += n;
            l++;
            continue;
        }
        const int vertex_id = -f->edgeptr[first];
        int uflags = 0, vflags = 0;
        double box[4] = {0, 0, 1, 1};
        get_gco_surface_degeneracy(items, f->surfid, &uflags, &vflags, box);
        bool keep = false;
        if (uflags != 0 || vflags != 0) {
            // The point (or the two points) where the surface collapses.
            std::vector<double> uv;
            // A collapsed side evaluates to the same point all along, so one corner of the
            // parameter box on that side is enough. Flag 1 means the low side and 2 the high side;
            // with a box of 0, 0, 1, 1, uflags 2 evaluates (1, 0). The last case takes two
            // opposite corners, which is the most the points array holds.
            if (uflags == 1) uv = {box[0], box[3]};
            else if (vflags == 1) uv = {box[0], box[1]};
            else if (uflags == 2) uv = {box[2], box[1]};
            else if (vflags == 2) uv = {box[2], box[3]};
            else uv = {box[0], box[1], box[2], box[3]};
            const int count = (int)uv.size() / 2;
            double points[6];
            if (eval_gco_surface_points(items, f->surfid, count, uv.data(), points) != 0) {
                print_error_msg("Error in evaluation of surface point\n");
                return -1;
            }
            // An entry that is not a vertex leaves v null; nothing is then compared and the loop
            // is removed.
            const vertex* v = items[vertex_id].header && items[vertex_id].header->type == GCO_VERTEX
                                  ? static_cast<const vertex*>(items[vertex_id].data)
                                  : nullptr;
            for (int k = 0; v && k < count && !keep; k++) {
                const double* p = points + 3 * k;
                // Each coordinate is tested by itself, so the accepted region is a cube: offsets
                // of .0009 in all three pass although the distance is about .0016.
                keep = std::fabs(v->org[0] - p[0]) < POLE_VERTEX_TOL && std::fabs(v->org[1] - p[1]) < POLE_VERTEX_TOL &&
                       std::fabs(v->org[2] - p[2]) < POLE_VERTEX_TOL;
            }
        }
        if (keep) {
            first += n;
            l++;
            continue;
        }
        if (remove_face_domain(l, f) != 0) return -1;
        // The loops moved down: the check starts again from the first loop.
        first = 0;
        l = 0;
    }
    return 0;
}

// Looks for a use whose predecessor in the loop is the same edge and leaves the removal to the
// vertex-settling call. Each removal shifts the uses, so the scan starts again from the first
// loop; it ends because every restart follows a drop in the number of uses.
int remove_double_face_edges_inv(gco_block* block, int face_id, edge_map* map) {
    gco_data* items = block->items;
    if (!items[face_id].header || items[face_id].header->type != GCO_FACE || !items[face_id].data) return -1;
    int result = 0;
    bool restart = true;
    while (restart) {
        restart = false;
        face* f = static_cast<face*>(items[face_id].data);
        for (int l = 0, first = 0; l < f->ndom && !restart; first += f->nedges[l], l++) {
            const int last = first + f->nedges[l] - 1;
            for (int i = first; i <= last && !restart; i++) {
                const int edge_id = f->edgeptr[i];
                int prev = -1;
                if (edge_id <= 0 || find_previous_loop_edge(f, i, l, first, last, &prev) != 0) continue;
                // In a loop of one use the predecessor is the use itself; a single closed edge is
                // not a double and stays.
                if (prev == i || f->edgeptr[prev] != edge_id) continue;
                const int before = face_use_total(f);
                if (process_double_edge_vertices(items, edge_id) != 0) {
                    // The failure is remembered for the return value while the other uses are
                    // still checked.
                    result = -1;
                    continue;
                }
                f = static_cast<face*>(items[face_id].data);
                // An unchanged number of uses means nothing was taken out. Restarting in that case
                // would find the same pair again without end.
                if (face_use_total(f) >= before) continue;
                print_debug_msg("Remove double face %d : edge %d\n", face_id, edge_id);
                // Entries are marked, not taken out, so the others keep their positions: ids 40,
                // 42, 43 become 40, -999, 43 when edge 42 goes.
                for (int k = 0; k < map->count; k++)
                    if (map->entries[k].id == edge_id) map->entries[k].id = EDGE_MAP_REMOVED;
                restart = true;
            }
        }
    }
    return result;
}

// For each pole, every edge use of the face is tested: the pole is projected onto the edge's
// curve, and the edge is split there if the foot is near enough and clear of both curve ends. The
// loop limits are read afresh, so uses added by a split are visited too; the end-gap test then
// rejects them, as the pole now lies at an end of each half.
int split_face_edges_at_poles_inv(gco_block* block, int face_id) {
    face* f = face_of_entry(block->items, face_id);
    if (!f) return -1;
    int uflags = 0, vflags = 0;
    double box[4] = {0, 0, 1, 1};
    get_gco_surface_degeneracy(block->items, f->surfid, &uflags, &vflags, box);
    if (uflags == 0 && vflags == 0) return 0;
    std::vector<double> uv;
    if (uflags == 1 || uflags == 3 || vflags == 1 || vflags == 3) uv.insert(uv.end(), {box[0], box[1]});
    if (uflags == 2 || uflags == 3 || vflags == 2 || vflags == 3) uv.insert(uv.end(), {box[2], box[1]});
    // At most two pairs are collected above, which is what the six doubles of poles can hold.
    const int npoles = (int)uv.size() / 2;
    double poles[6];
    if (eval_gco_surface_points(block->items, f->surfid, npoles, uv.data(), poles) != 0) {
        print_error_msg("Error in evaluation of degenerate surface %d for edge split\n", f->surfid);
        return -1;
    }
    const bool both_sides = uflags == 3 || vflags == 3;
    for (int k = 0; k < npoles; k++) {
        const double* pole = poles + 3 * k;
        for (int l = 0; l < face_of_entry(block->items, face_id)->ndom; l++) {
            for (int r = 0; r < face_of_entry(block->items, face_id)->nedges[l]; r++) {
                // Room for the three entries of a split before any record is looked at.
                if (block->count + 3 > block->capacity && increase_gco_block_size(block, BODY_BLOCK_GROWTH) != 0)
                    return -1;
                // Records are looked up again on each turn because the growth above may have moved
                // the items.
                gco_data* items = block->items;
                f = face_of_entry(items, face_id);
                const int first = face_loop_first_use(f, l), n = f->nedges[l], pos = first + r;
                const int edge_id = f->edgeptr[pos];
                if (edge_id <= 0) continue;
                edge* e = static_cast<edge*>(items[edge_id].data);
                double foot[3], t = 0, d = 0, t0 = 0, t1 = 0;
                // Written as a negated comparison so that a distance that is not a number is
                // rejected too.
                if (invert_point_on_gco_curve(items, e->curvid, pole, foot, &t, &d) != 0 || !(d < POLE_SPLIT_DISTANCE))
                    continue;
                t = extents_parameter(items, e->curvid, t);
                if (get_gco_curve_extents(items, e->curvid, &t0, &t1) != 0) continue;
                // Keeps a split from leaving a sliver, and skips edges that already end at the
                // pole. On a curve from 0 to 1 a foot at .00005 is passed over and one at .5 is
                // split.
                if (!(t - t0 > POLE_SPLIT_END_GAP && t1 - t > POLE_SPLIT_END_GAP)) continue;
                free_face_uv_curves(f);
                int other_pos = -1, other_face = -1, other_domain = -1;
                double s2 = 0;
                if (find_face_across_edge(items, face_id, pos, &other_pos, &other_face, &other_domain) != 0) {
                    // The edge claims two faces but its second use was not found; splitting only
                    // this side would leave the two uses with different edges.
                    if (e->nface == 2) continue;
                } else if (other_pos >= 0) {
                    face* g = face_of_entry(items, other_face);
                    int gu = 0, gv = 0;
                    double gbox[4];
                    get_gco_surface_degeneracy(items, g->surfid, &gu, &gv, gbox);
                    if (gu != 0 || gv != 0) free_face_uv_curves(g);
                    // For a seam edge the neighbour is this same face, whose uv curves were freed
                    // above, so there is no curve to sample and the second use later gets a plain
                    // slot.
                    if (g->curvelist && g->curvelist[other_pos]) {
                        if (sample_face_edge_curve_points(items, g->surfid, g->curvelist[other_pos], pole, &s2) != 0) {
                            print_error_msg("Error in normal processing for edge2 split\n");
                            return -1;
                        }
                        double s0 = 0, s1 = 0;
                        get_pcurve_extents(g->curvelist[other_pos], &s0, &s1);
                        // The margin scales with the curve's own range: from 0 to 2 it is 2e-6. A
                        // split nearer than that to either end would leave the neighbour an almost
                        // empty uv curve.
                        const double margin = 1e-6 * (s1 - s0);
                        if (s2 - s0 <= margin || s1 - s2 <= margin) continue;
                    }
                }
                // A degenerate neighbour (entry 0) allows the split only on a surface collapsed on
                // both sides and with the use's vertex there well away from the pole.
                const int prev = r == 0 ? first + n - 1 : pos - 1, next = r == n - 1 ? first : pos + 1;
                const int start_v = f->direction[pos] >= 0 ? e->vertid[0] : e->vertid[1];
                const int end_v = f->direction[pos] >= 0 ? e->vertid[1] : e->vertid[0];
                auto far_from_pole = [&](int v) {
                    // A missing vertex counts as not far away, so the split is refused.
                    const vertex* vx = v > 0 ? static_cast<const vertex*>(items[v].data) : nullptr;
                    double dist = 0;
                    if (vx) distance_between_points(vx->org, pole, &dist);
                    return vx && dist >= POLE_SPLIT_DISTANCE;
                };
                if (f->edgeptr[prev] == 0 && !(both_sides && far_from_pole(start_v))) continue;
                if (f->edgeptr[next] == 0 && !(both_sides && far_from_pole(end_v))) continue;

                // The three new entries take consecutive slots: with a count of 50 the new edge is
                // 50, its curve 51 and the vertex 52.
                const int split = block->count;
                if (split_edge_curve_at_param(items, e->curvid, split + 1, t) != 0) {
                    print_error_msg("Error in splitting of sphere edge curve\n");
                    return -1;
                }
                if (insert_face_edge_slot(f, l, pos, split) != 0) {
                    print_error_msg("Error in edge split process\n");
                    return -1;
                }
                if (create_split_edge_and_vertex(items, edge_id, split + 1, foot, split, split + 2) != 0) {
                    print_error_msg("Error in edge split process\n");
                    return -1;
                }
                if (e->nface == 2) {
                    if (other_pos < 0) {
                        print_info_msg("Error in processing for sphere edge split - cannot match edge %d\n", edge_id);
                    } else {
                        // When both uses lie in this face, the slot just inserted has pushed later
                        // ones up by one: with pos 2, a second use at 5 is now at 6.
                        if (other_face == face_id && other_pos > pos) other_pos++;
                        face* g = face_of_entry(items, other_face);
                        const int ro = g->curvelist && g->curvelist[other_pos]
                                           ? split_face_edge_pcurve(items, other_face, other_domain, other_pos, s2, split)
                                           : insert_face_edge_slot(g, other_domain, other_pos, split);
                        if (ro != 0) {
                            print_error_msg("Error in edge split process\n");
                            return -1;
                        }
                    }
                }
                // The three slots are counted only after the uses have been updated, and the next
                // split takes the slots that follow.
                block->count += 3;
            }
        }
    }
    return 0;
}
