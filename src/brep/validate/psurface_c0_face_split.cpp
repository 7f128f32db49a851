/*
 * Cuts a face on a psurface along the interior knots whose multiplicity equals the degree, where
 * the surface may have a crease. The uv curves are rebuilt and the face validated first, since the
 * later cuts work on that face; then the face and its pieces are cut in u, the larger set in v,
 * and a last pass treats closed directions. New faces are passed on only as ids appended to one
 * list, so positions in that list decide which faces the next pass visits. A step result of 1
 * means a trimmed surface, and a negative one ends the work.
 */
#include "brep/validate/psurface_c0_face_split.h"

#include "brep/validate/face_curvelist.h"
#include "brep/validate/face_validation.h"
#include "brep/validate/iso_face_split.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/uv_curve_release.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/uvspace/face_loop_uv.h"
#include "geom/nurbs/entities/psurface_knot_trims.h"
#include "model/block_growth.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cstdlib>

namespace {

// Room a face validation may fill before it refuses.
const int face_validation_room = 300;
// Depth of the nested splits of one direction (each split leaves fewer interior knots).
const int max_split_depth = 64;

// Null when the surface id lies outside the block or names something other than a psurface with a
// record. Callers fetch the surface again after a trim instead of keeping the old pointer.
psurface* face_psurface(gco_block* block, int face_id)
{
    face* f = face_of_entry(block->items, face_id);
    if (!f || f->surfid < 0 || f->surfid >= block->count) return nullptr;
    const gco_data& s = block->items[f->surfid];
    if (!s.header || s.header->type != GCO_PSURFACE || !s.data) return nullptr;
    return (psurface*)s.data;
}

// Parallel arrays: values[i] occurs mults[i] times, so 0,0,0,1,1,1,2,2,2 is held as values 0,1,2
// with mults 3,3,3. Both stay empty for a surface that is not in form 'n'.
struct knot_list {
    std::vector<double> values;
    std::vector<int> mults;
};

// Distinct knots of direction 1 (u) or 2 (v) of a NURBS psurface.
knot_list direction_knots(const psurface* s, int direction)
{
    knot_list k;
    const double* knots = direction == 1 ? s->uknots : s->vknots;
    const int n = direction == 1 ? s->ncols + s->degree_u - 1 : s->nrows + s->degree_v - 1;
    if (s->form != 'n' || !knots || n < 2) return k;
    int nd = 0;
    double* values = nullptr;
    int* mults = nullptr;
    get_knot_multiplicities(knots, n, &nd, &values, &mults);
    if (values && mults) {
        k.values.assign(values, values + nd);
        k.mults.assign(mults, mults + nd);
    }
    std::free(values);
    std::free(mults);
    return k;
}

bool has_corner_knot(const psurface* s, int direction)
{
    const int degree = direction == 1 ? s->degree_u : s->degree_v;
    const int n = direction == 1 ? s->ncols : s->nrows;
    // With degree + 1 control points there are only end knots, so nothing can lie inside.
    if (n <= degree + 1) return false;
    const knot_list k = direction_knots(s, direction);
    // The first and last values are the ends of the range and are no place to cut. Testing i + 1
    // against the size, not i against size - 1, keeps an empty list from wrapping round.
    for (size_t i = 1; i + 1 < k.values.size(); i++)
        if (k.mults[i] == degree) return true;
    return false;
}

// Releases the curve in each slot of the curvelist; the array itself stays with the face.
void release_face_uv_curves(gco_data* entries, int face_id)
{
    face* f = face_of_entry(entries, face_id);
    if (!f || !f->curvelist) return;
    const int n = face_use_count(f);
    for (int k = 0; k < n; k++) release_pcurve(&f->curvelist[k]);
}

// The face's curvelist at 2e-6 (model units), then up to three (tolerant modelling) or two
// tenfold looser tolerances; only the first attempt's messages are kept, and only when every
// attempt failed. 0, or the curvelist's failure code after its message.
int rebuild_curvelist_quietly(gco_block* block, int face_id)
{
    const double unit = units_factor != 0 ? units_factor : 1;
    const int he_id = block->items[face_id].he_id;
    FILE* saved = nullptr;
    char* path = nullptr;
    // This capture spans the first attempt and all the retries. Each retry opens its own inside it
    // and must close that one before this one ends.
    const bool captured = begin_progress_capture(&saved, &path) == 0;
    double tol = 2e-6 / unit;
    int r = make_face_curvelist_tol(block->items, face_id, tol, 1);
    for (int retry = 0; r != 0 && retry < (pstolmodel > 0 ? 3 : 2); retry++) {
        tol *= 10;
        // A failed attempt can leave its mark in he_id, so the saved value is put back and the
        // partial curves are released before the next try. With a unit of 1 the tolerances run
        // 2e-6, 2e-5, 2e-4 and, for tolerant modelling, 2e-3.
        block->items[face_id].he_id = he_id;
        release_face_uv_curves(block->items, face_id);
        FILE* inner_saved = nullptr;
        char* inner_path = nullptr;
        const bool inner = begin_progress_capture(&inner_saved, &inner_path) == 0;
        r = make_face_curvelist_tol(block->items, face_id, tol, 1);
        if (inner) end_progress_capture_discard(inner_saved, inner_path);
    }
    if (r != 0) {
        if (captured) end_progress_capture_keep(saved, path);
        print_error_msg("Error in generation of edge data for face id %d\n", face_id);
        return r;
    }
    if (captured) end_progress_capture_discard(saved, path);
    return 0;
}

// split_face_at_param with the new faces appended to the list. Its result.
int split_at(gco_block* block, int face_id, int direction, double value, std::vector<int32_t>* new_ids, int* made)
{
    int n = 0;
    int* faces = nullptr;
    const int r = split_face_at_param(block, face_id, direction, value, &n, &faces);
    *made = 0;
    if (r == 0)
        for (int i = 0; i < n; i++) new_ids->push_back(faces[i]);
    // made stays 0 for any non-zero result, so the caller can count on the ids being in the list
    // whenever made is positive.
    if (r == 0) *made = n;
    std::free(faces);
    return r;
}

// Cuts at the first corner knot that yields a new face, then calls itself on the face and on each
// new piece, because the knots read before the cut no longer describe either side.
int split_lines(gco_block* block, int face_id, int direction, std::vector<int32_t>* new_ids, int depth)
{
    psurface* s = face_psurface(block, face_id);
    if (!s) return -1;
    if (s->form != 'n') return 0;
    const int trimmed = trim_face_psurface_at_knots(block->items, face_id, direction) == 1 ? 1 : 0;
    // The trim may have changed the face's surface, so the pointer is fetched again, and the
    // counts and knots below are read only after it.
    s = face_psurface(block, face_id);
    if (!s) return -1;
    const int degree = direction == 1 ? s->degree_u : s->degree_v;
    const int n = direction == 1 ? s->ncols : s->nrows;
    if (n <= degree + 1) return trimmed;
    const size_t before = new_ids->size();
    const knot_list k = direction_knots(s, direction);
    int result = 0;
    for (size_t i = 1; i + 1 < k.values.size() && result >= 0; i++) {
        if (k.mults[i] != degree) continue;
        int made = 0;
        const size_t first_new = new_ids->size();
        const int r = split_at(block, face_id, direction, k.values[i], new_ids, &made);
        // A split that made nothing is passed over: with r at 0 or above the loop tries the next
        // corner knot, and a negative r ends it through the loop condition.
        if (r < 0 || made == 0) {
            result = r;
            continue;
        }
        // The pieces may hold further corner knots: the face first, then each new face.
        std::vector<int32_t> pieces(new_ids->begin() + (long)first_new, new_ids->end());
        // pieces is a copy because the calls below append to new_ids, which can move its storage
        // and would lengthen a range read from it.
        if (depth < max_split_depth) {
            result = split_lines(block, face_id, direction, new_ids, depth + 1);
            for (size_t p = 0; p < pieces.size() && result >= 0; p++)
                result = split_lines(block, pieces[p], direction, new_ids, depth + 1);
        }
        // The calls above have dealt with the remaining corner knots, so this list is not used
        // further.
        break;
    }
    if (new_ids->size() != before) return result;
    // A trim is reported only when no face was added: trimmed 1 with no corner knot left gives 1.
    return trimmed && result == 0 ? 1 : result;
}

// The interior knot of highest multiplicity of the direction (the first among equals), or the
// middle of the knot range.
double closed_split_value(const psurface* s, int direction, const double* box)
{
    const knot_list k = direction_knots(s, direction);
    int best = -1;
    // The strict comparison keeps the first of equals: values 0,1,2,3 with mults 3,1,2,3 give 2,
    // and with mults 3,1,1,3 they give 1.
    for (size_t i = 1; i + 1 < k.values.size(); i++)
        if (best < 0 || k.mults[i] > k.mults[best]) best = (int)i;
    if (best >= 0) return k.values[best];
    if (k.values.size() >= 2) return (k.values.front() + k.values.back()) / 2;
    // Without a usable knot list the middle of the parameter box serves; box holds the low u and
    // v, then the high u and v.
    const int d = direction == 1 ? 0 : 1;
    return (box[d] + box[d + 2]) / 2;
}

}  // namespace

int split_face_at_c0_knot_lines(gco_block* block, int face_id, int direction, std::vector<int32_t>* new_ids)
{
    return split_lines(block, face_id, direction, new_ids, 0);
}

int split_closed_psurface_face(gco_block* block, int face_id, int* replaced, std::vector<int32_t>* new_ids)
{
    psurface* s = face_psurface(block, face_id);
    if (!s) return -1;
    int cu = 0, cv = 0;
    double box[4];
    get_psurface_closed_condition(s, &cu, &cv, box);
    if (!cu && !cv) return 0;
    face* f = face_of_entry(block->items, face_id);
    // The extents below come from the uv curves, so a face without a first curve gets its
    // curvelist made here.
    if (!f->curvelist || face_use_count(f) < 1 || !f->curvelist[0]) {
        if (make_face_curvelist(block->items, face_id) != 0) return -1;
        f = face_of_entry(block->items, face_id);
    }
    double fbox[4];
    if (get_face_uv_extents(f, fbox) != 0) return -1;
    for (int direction = 1; direction <= 2; direction++) {
        if (!(direction == 1 ? cu : cv)) continue;
        const int d = direction - 1;
        // A face spanning 0.3 to 0.8 of a period 0 to 1 gives .99 > 0.5 and its surface is
        // trimmed. One spanning 0 to 0.995 counts as going all the way round and is split instead.
        if (.99 * (box[d + 2] - box[d]) > fbox[d + 2] - fbox[d]) {
            if (trim_psurface_range_at_knots(block->items, face_id, direction, fbox) < 0) return -1;
            *replaced = 1;
        } else {
            // The u pass may have trimmed the surface, so the v pass must not use the pointer from
            // before it.
            s = face_psurface(block, face_id);
            if (!s) return -1;
            int made = 0;
            split_at(block, face_id, direction, closed_split_value(s, direction, box), new_ids, &made);
        }
    }
    return 0;
}

int split_psurface_face_at_c0_knots(gco_block* block, int face_id, int* replaced, std::vector<int32_t>* new_ids)
{
    const psurface* s = face_psurface(block, face_id);
    if (!s) return -1;
    // This test precedes every change, so a surface without a corner knot leaves the face as it
    // was, even when the surface is closed.
    if (!has_corner_knot(s, 1) && !has_corner_knot(s, 2)) return 0;
    release_face_uv_curves(block->items, face_id);
    int result = rebuild_curvelist_quietly(block, face_id);
    if (result != 0) return result;
    close_face_loop_uv_gaps(block->items, face_id);

    const size_t start = new_ids->size();
    // The validation below is given the count and capacity but not the block, so it cannot enlarge
    // the block itself. The room is made first, and block->items is read only afterwards.
    if (block->capacity - block->count < face_validation_room &&
        increase_gco_block_size(block, face_validation_room) != 0)
        return -1;
    int lowest = 0, n = 0;
    std::vector<int32_t> validated;
    result = validate_solid_face(block->items, face_id, &lowest, &block->count, block->capacity, &n, &validated);
    new_ids->insert(new_ids->end(), validated.begin(), validated.end());
    if (n == 0) result += split_closed_psurface_face(block, face_id, replaced, new_ids);
    // Marks the end of the faces that exist before the u cuts. Pieces added after it were already
    // cut in u by the recursion, so the u loop stops here. With 2 validated faces and 3 u pieces,
    // the u loop visits 2 and the v loop 5.
    const size_t first_faces_end = new_ids->size();

    // Keeps the last non-zero result, so a trim (1) is not lost when later faces return 0. A
    // negative result cannot be overwritten, because each later step runs only while result is at
    // least 0.
    auto absorb = [&result](int r) {
        if (r != 0) result = r;
    };
    if (result == 0) absorb(split_face_at_c0_knot_lines(block, face_id, 1, new_ids));
    for (size_t i = start; i < first_faces_end && result >= 0; i++)
        absorb(split_face_at_c0_knot_lines(block, (*new_ids)[i], 1, new_ids));
    const size_t u_end = new_ids->size();
    if (result >= 0) absorb(split_face_at_c0_knot_lines(block, face_id, 2, new_ids));
    for (size_t i = start; i < u_end && result >= 0; i++)
        absorb(split_face_at_c0_knot_lines(block, (*new_ids)[i], 2, new_ids));
    if (result == 1) *replaced = 1;
    else if (result != 0) return result;

    const size_t all = new_ids->size();
    std::vector<int32_t> made;
    result = split_closed_psurface_face(block, face_id, replaced, &made);
    for (size_t i = start; i < all && result == 0; i++) {
        std::vector<int32_t> more;
        result = split_closed_psurface_face(block, (*new_ids)[i], replaced, &more);
        if (result == 0) made.insert(made.end(), more.begin(), more.end());
    }
    // Appended whatever the result, so faces from the steps before a failure still reach the
    // caller.
    new_ids->insert(new_ids->end(), made.begin(), made.end());
    return result;
}
