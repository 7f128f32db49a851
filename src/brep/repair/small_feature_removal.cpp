// The small-feature removal loop.
#include "brep/repair/small_feature_removal.h"

#include "brep/validate/repair_entities.h"
#include "brep/repair/edge_spike_removal.h"
#include "brep/repair/pinch_repair.h"
#include "brep/repair/sliver_face_removal.h"
#include "brep/repair/solid_analysis.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/topology_check.h"
#include "model/attributes.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <algorithm>
#include <vector>

namespace {

// Removes small features from one solid in rounds of four passes: short edges, sliver faces,
// spikes, pinches. The passes do not measure the solid themselves; they act on attributes that
// check_viewer_tols leaves on faces and edges, so that analysis must have run before the first
// round, or the passes find nothing to try. A removal can delete the edge, the face or the whole
// solid being worked on, so records are looked up again by id afterwards instead of being kept. A
// pass that tried something is followed by a new analysis, whose values the next pass reads.
const int SMALL_FEATURE_CYCLES = 3;

// The solid's record while it is a live B-rep, else null.
brep* sfl_solid(gco_block* block, int solid_id)
{
    // The type is asked on each call because a removal since the last one may have deleted the
    // solid. Null then ends the face walks.
    const int type = repair_entity_type(block, solid_id);
    if (type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) return nullptr;
    return (brep*)block->items[solid_id].data;
}

// Sums the face counts of the shells. A solid that is gone counts 0, so a walk that compares its
// position with this count stops.
int sfl_face_count(gco_block* block, int solid_id)
{
    const brep* s = sfl_solid(block, solid_id);
    if (s == nullptr) return 0;
    int n = 0;
    for (int k = 0; k < s->nshells; ++k) n += s->nfaces[k];
    return n;
}

// position runs through the faces of all shells in turn, since faceid is one array for the whole
// solid. The -1 past the end, or for a deleted solid, never equals a face id, so the caller sees
// that its face has gone.
int sfl_face_at(gco_block* block, int solid_id, int position)
{
    const brep* s = sfl_solid(block, solid_id);
    return (s != nullptr && position < sfl_face_count(block, solid_id)) ? s->faceid[position] : -1;
}

// The first value of the entity's first attribute with the key; false when absent.
bool sfl_first_value(gco_block* block, int id, int key, double* value)
{
    int position = -1, n = 1;
    return find_attribute(block->items, id, key, &position) == 0 &&
           get_double_attribute_values(block->items, id, position, &n, value) == 0;
}

// Pass 1: edges shorter than tol, each from its first face.
void sfl_small_edges(gco_block* block, int solid_id, int face_id, double tol, int* attempts, bool* changed)
{
    const face* f = (const face*)repair_record(block, face_id, GCO_FACE);
    for (int i = 0; f != nullptr && i < face_use_count(f); ++i) {
        const int e_id = f->edgeptr[i];
        const edge* e = e_id > 0 ? (const edge*)repair_record(block, e_id, GCO_EDGE) : nullptr;
        double length = 0;
        // An edge shared by two faces is tried only from the face in its faceid[0], so one walk
        // over the solid does not try it twice. An edge without a length attribute is passed over,
        // and !(tol > length) also rejects a NaN.
        if (e == nullptr || e->faceid[0] != face_id || !sfl_first_value(block, e_id, EDGE_CURVE_LENGTH_ATTR, &length) ||
            !(tol > length))
            continue;
        ++*attempts;
        const int rc = remove_small_edge(block, e_id, tol);
        // A removal that fails after some changes may have taken the face with it: the face is
        // read again after every attempt, never through the pointer held before it.
        f = (const face*)repair_record(block, face_id, GCO_FACE);
        // f may be null on this path as well; the loop condition then ends the walk.
        if (rc != 0) {
            print_info_msg("#AMSG00 Solid %d Face %d Small Edge remove FAILED (Error=%d)\n", solid_id, face_id, rc);
            continue;
        }
        print_info_msg("#AMSG00 Solid %d Face %d Small Edge REMOVED\n", solid_id, face_id);
        *changed = true;
        if (f == nullptr) {
            print_info_msg("#AMSG00 Removal of small edge has led to removal of face\n");
            return;
        }
        // Once the edge is gone, slot i may hold the edge that followed it, so the slot is looked
        // at again. With uses 5, 6, 7 and edge 6 removed at i = 1, slot 1 holds 7; i drops to 0
        // and the loop brings it back to 1.
        if (i < face_use_count(f) && f->edgeptr[i] != e_id) --i;
    }
}

// Pass 2: sliver faces.
void sfl_sliver(gco_block* block, int solid_id, int face_id, double tol, int* attempts, bool* changed)
{
    int position = -1, n = 1;
    double w = 0;
    // The limit lies just above the one used for writing: the analysis stores widths below 1.0001
    // * tol, so for tol 0.01 it writes up to 0.010001 and this accepts up to 0.01001. No stored
    // sliver is lost to rounding.
    if (find_attribute(block->items, face_id, FACE_SLIVER_WIDTH_ATTR, &position) != 0 ||
        get_double_attribute_values(block->items, face_id, position, &n, &w) != 0 || !(w >= 0 && w < 1.001 * tol))
        return;
    ++*attempts;
    const int rc = remove_sliver_face(block, solid_id, face_id, tol);
    if (rc != 0) {
        print_info_msg("#AMSG00 Error - Solid %d Sliver Face %d  NOT removed (Error=%d)\n", solid_id, face_id, rc);
        return;
    }
    *changed = true;
    if (repair_record(block, face_id, GCO_FACE) == nullptr) {
        print_info_msg("#AMSG00 Solid %d Sliver Face %d REMOVED\n", solid_id, face_id);
        return;
    }
    // The face outlived a removal that returned 0. position was found before that removal and may
    // now belong to another attribute, so the key is read again before anything is deleted there.
    int key = 0, count = 0;
    char type = 0;
    if (get_entity_attribute_entry(block->items, face_id, position, &key, &type, &count) == 0 &&
        key == FACE_SLIVER_WIDTH_ATTR)
        delete_attribute(block->items, face_id, position);
    print_info_msg("#AMSG00 Solid %d Sliver Face %d DELETION FAILED\n", solid_id, face_id);
}

// Pass 3: edge spikes, the whole face at its first narrow entry.
void sfl_spikes(gco_block* block, int solid_id, int face_id, double tol, int* attempts, bool* changed)
{
    int position = -1, key = 0, count = 0;
    char type = 0;
    if (find_attribute(block->items, face_id, FACE_EDGE_EDGE_WIDTH_ATTR, &position) != 0 ||
        get_entity_attribute_entry(block->items, face_id, position, &key, &type, &count) != 0 || count < 1)
        return;
    std::vector<double> values((size_t)count);
    int n = count;
    if (get_double_attribute_values(block->items, face_id, position, &n, values.data()) != 0) return;
    const face* f = (const face*)repair_record(block, face_id, GCO_FACE);
    // values has one entry per edge use, in edgeptr order. The shorter length bounds the walk, so
    // neither array is overrun if the face has changed since it was measured.
    const int entries = f ? std::min(face_use_count(f), n) : 0;
    for (int c = 0; c < entries; ++c) {
        const double v = values[(size_t)c];
        // Uses without a spike carry a filler of twice the tolerance: at tol 0.01 that is 0.02,
        // well over the limit of 0.0101. Entries of 0 or less in edgeptr are not edges.
        if (f->edgeptr[c] <= 0 || !(v >= 0 && v < 1.01 * tol)) continue;
        ++*attempts;
        // One call receives the whole list, so the first narrow entry is enough. Afterwards f and
        // values may no longer match the face, which is why the loop must end with the break
        // below.
        fix_face_all_edge_edge_width(block, face_id, n, values.data(), tol);
        *changed = true;
        const face* g = (const face*)repair_record(block, face_id, GCO_FACE);
        if (g != nullptr && face_use_count(g) == 0) {
            if (delete_empty_solid_face(block->items, face_id) != 0)
                print_error_msg("#AMSG00 Error deleting face %d from solid %d\n", face_id, solid_id);
            else
                print_info_msg("#AMSG00 Removal of spike edge has led to removal of face\n");
            if (check_brep_topology(block->items, solid_id) != 0)
                print_error_msg("#AMSG00 Error with solid toplology after deleting face %d from solid %d\n", face_id,
                                solid_id);
        }
        break;
    }
}

// Pass 4, one walk: faces with the key (min_width: nine values, the width below tol).
bool sfl_pinches(gco_block* block, int solid_id, int key, double tol, int* attempts, bool* changed)
{
    bool fixed_any = false;
    const int count = sfl_face_count(block, solid_id);
    for (int position = 0; position < count; ++position) {
        // count was taken before the first fix, and a fix may remove faces or the solid, so both
        // are tested again at each step.
        if (sfl_solid(block, solid_id) == nullptr || position >= sfl_face_count(block, solid_id)) break;
        const int face_id = sfl_face_at(block, solid_id, position);
        // n is the number of values asked for, 9 or 5 by key; v has room for the larger.
        int at = -1, n = key == FACE_MIN_WIDTH_ATTR ? 9 : 5;
        double v[9];
        if (find_attribute(block->items, face_id, key, &at) != 0 ||
            get_double_attribute_values(block->items, face_id, at, &n, v) != 0)
            continue;
        if (key == FACE_MIN_WIDTH_ATTR && !(v[2] < tol)) continue;
        ++*attempts;
        const int rc = fix_pinched_face(block, face_id, tol);
        if (rc == 0) {
            print_info_msg("#AMSG00 Solid %d Pinched Face %d FIXED\n", solid_id, face_id);
            *changed = true;
            fixed_any = true;
        } else if (key == FACE_SELF_INTERSECT_ATTR) {
            print_info_msg("#AMSG00 Solid %d Pinched Face %d NOT fixed (err=%d)\n", solid_id, face_id, rc);
        } else {
            print_info_msg("#AMSG00 Solid %d Pinched Face %d NOT fixed (Error=%d)\n", solid_id, face_id, rc);
        }
    }
    return fixed_any;
}

} // namespace

int delete_empty_solid_face(gco_data* entries, int face_id)
{
    if (face_id <= 0 || entries[face_id].data == nullptr || entries[face_id].header == nullptr ||
        entries[face_id].header->type != GCO_FACE)
        return -1;
    const face* f = (const face*)entries[face_id].data;
    // A face that still has domains or edge uses is refused, because deleting it would leave its
    // edges referring to a face that is gone.
    if (f->ndom > 0 || (f->nedges != nullptr && f->nedges[0] > 0)) return -1;
    const int solid_id = f->solid;
    print_info_msg("INFO  : deleting face %d from solid %d\n", face_id, solid_id);
    brep* s = solid_of_entry(entries, solid_id);
    if (s != nullptr) {
        // k keeps counting across the shells while i restarts in each, so k is the index into the
        // shared faceid array. With shells of 2 and 3 faces, ids 4 5 | 6 7 8, removing 6 finds k =
        // 2, closes the array to 4 5 7 8 and lowers the second count to 2.
        int k = 0, total = 0;
        for (int t = 0; t < s->nshells; ++t) total += s->nfaces[t];
        bool done = false;
        for (int sh = 0; sh < s->nshells && !done; ++sh)
            for (int i = 0; i < s->nfaces[sh]; ++i, ++k)
                if (s->faceid[k] == face_id) {
                    for (int j = k; j + 1 < total; ++j) s->faceid[j] = s->faceid[j + 1];
                    s->nfaces[sh]--;
                    done = true;
                    break;
                }
    }
    // The surface goes first, since its id is read from the face's own record.
    delete_entity(entries, f->surfid);
    delete_entity(entries, face_id);
    if (s != nullptr && s->nshells == 1 && s->nfaces[0] == 0) delete_entity(entries, solid_id);
    return 0;
}

int fix_solid_small_features(gco_block* block, double tol, int solid_id)
{
    int result = 0;
    for (int cycle = 0; cycle < SMALL_FEATURE_CYCLES; ++cycle) {
        bool changed = false;
        for (int pass = 1; pass <= 4; ++pass) {
            print_debug_msg("INFO : Processing fix_opt=%d loop\n", pass);
            int count = sfl_face_count(block, solid_id);
            int attempts = 0;
            if (pass == 4) {
                sfl_pinches(block, solid_id, FACE_SELF_INTERSECT_ATTR, tol, &attempts, &changed);
                sfl_pinches(block, solid_id, FACE_MIN_WIDTH_ATTR, tol, &attempts, &changed);
            }
            for (int position = 0; pass != 4 && position < count; ++position) {
                if (sfl_solid(block, solid_id) == nullptr || position >= sfl_face_count(block, solid_id)) break;
                const int face_id = sfl_face_at(block, solid_id, position);
                if (pass == 1) sfl_small_edges(block, solid_id, face_id, tol, &attempts, &changed);
                else if (pass == 2) sfl_sliver(block, solid_id, face_id, tol, &attempts, &changed);
                else sfl_spikes(block, solid_id, face_id, tol, &attempts, &changed);
                // If another face now stands at this position, the current one was removed and the
                // rest moved down. Stepping back visits the newcomer: with 11, 12, 13 and 11
                // removed at 0, position goes to -1 and returns to 0, where 12 now is.
                if (sfl_face_at(block, solid_id, position) != face_id) {
                    --count;
                    --position;
                }
            }
            if (sfl_solid(block, solid_id) == nullptr) {
                print_info_msg("#AMSG00 Removal of small features has led to deletion of solid\n");
                // The slot is refilled with one shell of no faces, so solid_id still names a
                // valid, empty B-rep for the caller.
                const int32_t none = 0, no_face = -1;
                brep* empty = create_bsolid(BREP_SHELLS, 1, 1, &none, &no_face);
                if (empty != nullptr) {
                    block->items[solid_id].data = empty;
                    if (block->items[solid_id].header) block->items[solid_id].header->type = GCO_BREP_OPEN;
                }
                return result;
            }
            // Attempts count here, not changes, because a removal that failed may still have
            // altered the solid and made the attributes stale.
            if (attempts > 0 && sfl_face_count(block, solid_id) > 0 &&
                check_viewer_tols(block, solid_id, tol, tol, tol) != 0) {
                print_error_msg("Error in analysis for solid id %d\n", solid_id);
                result = -1;
                // This leaves only the current round. If something changed in it, the next round
                // still runs, and the -1 is kept to the end.
                break;
            }
        }
        if (!changed) break;
    }
    return result;
}
