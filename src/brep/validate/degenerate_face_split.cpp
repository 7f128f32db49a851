// Faces on psurfaces whose side collapses over part of its length only: split at the knot
// where the collapsed stretch ends, in v and in u, recursively, with the new faces entered in
// the face's solid; and the first estimate of the entries a split needs.
#include "brep/validate/iso_face_split.h"

#include "brep/validate/loop_walk.h"
#include "brep/validate/surface_check_points.h"
#include "brep/validate/topology_utils.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "model/block_growth.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Entries per crossing of the first use that the first estimate makes free.
const int ISO_ENTRIES_PER_CROSSING = 5;
// Band around the value that counts the first use's poles as reaching it.
const double ISO_ESTIMATE_BAND = 1e-5;

// Appends ids to the growable list. 0, or -1 when it cannot grow.
int degenerate_list_append(int* capacity, int* count, int** list, const int* ids, int n)
{
    if (*count + n > *capacity) {
        const int grown = *count + n + ISO_ENTRIES_PER_CROSSING * (n > 0 ? n : 1);
        int* bigger = (int*)realloc(*list, sizeof(int) * grown);
        if (!bigger) return -1;
        *list = bigger;
        *capacity = grown;
    }
    for (int i = 0; i < n; ++i) (*list)[(*count)++] = ids[i];
    return 0;
}

bool degenerate_points_coincide(const double* a, const double* b, double tol)
{
    return std::fabs(a[0] - b[0]) <= tol && std::fabs(a[1] - b[1]) <= tol && std::fabs(a[2] - b[2]) <= tol;
}

// The distinct knot values and multiplicities of one direction of the psurface.
void degenerate_knot_values(const psurface* s, bool u, int* nd, double** values, int** mults)
{
    const int degree = u ? s->degree_u : s->degree_v, count = u ? s->ncols : s->nrows;
    const double* knots = u ? s->uknots : s->vknots;
    *nd = 0;
    *values = nullptr;
    *mults = nullptr;
    if (s->form == 'n' && knots) get_knot_multiplicities(knots, count + degree - 1, nd, values, mults);
    else make_knot_values_and_mults(degree, count, nd, values, mults);
}

// One knot pass. along_v: the u sides collapse over v spans, the face is split at v knots.
int degenerate_knot_pass(gco_block* block, int face_id, double tol, int* capacity, int* count, int** list, bool along_v);

int degenerate_recurse(gco_block* block, int face_id, double tol, int* capacity, int* count, int** list, int first_new,
                       int n_new)
{
    // The v-knot pass continues on the face and on each new face.
    std::vector<int> faces{face_id};
    for (int m = 0; m < n_new; ++m) faces.push_back((*list)[first_new + m]);
    for (int id : faces) {
        const int r = degenerate_knot_pass(block, id, tol, capacity, count, list, true);
        if (r != 0) return r;
    }
    return 0;
}

int degenerate_knot_pass(gco_block* block, int face_id, double tol, int* capacity, int* count, int** list, bool along_v)
{
    const face* f = face_of_entry(block->items, face_id);
    if (!f || entity_type(block->items, f->surfid) != GCO_PSURFACE) return -1;
    psurface* s = (psurface*)block->items[f->surfid].data;
    int ucode = 0, vcode = 0;
    double box[4];
    get_psurface_degeneracy_tol(s, tol, &ucode, &vcode, box);
    const int degree = along_v ? s->degree_v : s->degree_u;
    const int lines = along_v ? s->nrows : s->ncols;
    if (lines <= degree + 1) return 0;
    int nd = 0;
    double* values = nullptr;
    int* mults = nullptr;
    degenerate_knot_values(s, !along_v, &nd, &values, &mults);
    if (nd < 2) {
        std::free(values);
        std::free(mults);
        return 0;
    }
    // The side code that marks a whole side degenerate (tested no further).
    const int side_code = along_v ? ucode : vcode;
    const int ncols = s->ncols;
    auto pole = [&](int row, int col) { return s->rows[0][row * ncols + col]; };
    int result = 0;
    int r = 0;
    for (int k = 0; k + 1 < nd; ++k) {
        // The split goes where the collapsed stretch ends; a stretch that runs to the end of
        // the range is cut off where it starts instead (a split at the range end would leave
        // the side collapsing over part of its length).
        const double b = k + 2 < nd ? values[k + 1] : values[k];
        bool collapses = false;
        for (int end = 0; end < 2 && !collapses; ++end) {
            if (side_code == 3 || side_code == end + 1) continue;
            bool all = true;
            for (int i = r; i <= r + degree && all; ++i) {
                const int line = i < lines ? i : lines - 1;
                const double* p = along_v ? pole(line, end == 0 ? 0 : ncols - 1)
                                          : pole(end == 0 ? 0 : s->nrows - 1, line);
                const double* p0 = along_v ? pole(r, end == 0 ? 0 : ncols - 1) : pole(end == 0 ? 0 : s->nrows - 1, r);
                all = degenerate_points_coincide(p, p0, tol);
            }
            collapses = all;
        }
        r += mults[k + 1];
        if (!collapses) continue;
        std::free(values);
        std::free(mults);
        const int direction = along_v ? 2 : 1;
        const int h = estimate_iso_split_entities(block->items, face_id, direction, b);
        if (h > 0 && block->capacity < block->count + h && increase_gco_block_size(block, h) != 0) return -1;
        int n_new = 0;
        int* new_faces = nullptr;
        result = split_face_at_iso(block, face_id, direction, b, &n_new, &new_faces);
        if (result != 0) return result;
        const int first_new = *count;
        const int grown = degenerate_list_append(capacity, count, list, new_faces, n_new);
        std::free(new_faces);
        if (grown != 0) return -1;
        if (n_new > 0) return degenerate_recurse(block, face_id, tol, capacity, count, list, first_new, n_new);
        return 0;
    }
    std::free(values);
    std::free(mults);
    return result;
}

}  // namespace

int estimate_iso_split_entities(gco_data* entries, int face_id, int direction, double value)
{
    const face* f = face_of_entry(entries, face_id);
    if (!f || face_use_count(f) == 0) return 0;
    const pcurve* c = f->curvelist ? f->curvelist[0] : nullptr;
    if (!c) return -1;
    const int k = direction - 1;
    int crossings = 0;
    double lo = 1e300, hi = -1e300;
    for (int i = 0; i < c->npoints; ++i) {
        const double x = c->points[i][k] + c->origin[k];
        lo = std::fmin(lo, x);
        hi = std::fmax(hi, x);
        if (i > 0) {
            const double w = c->points[i - 1][k] + c->origin[k];
            if ((w - value) * (x - value) <= 0) ++crossings;
        }
    }
    if ((hi + ISO_ESTIMATE_BAND - value) * (lo - ISO_ESTIMATE_BAND - value) <= 0) ++crossings;
    return ISO_ENTRIES_PER_CROSSING * crossings;
}

int split_psurface_face_at_v_knots(gco_block* block, int face_id, double tol, int* capacity, int* count, int** list)
{
    return degenerate_knot_pass(block, face_id, tol, capacity, count, list, true);
}

int split_psurface_face_at_u_knots(gco_block* block, int face_id, double tol, int* capacity, int* count, int** list)
{
    return degenerate_knot_pass(block, face_id, tol, capacity, count, list, false);
}

int split_degenerate_surface_faces(gco_block* block, int face_id, double tol)
{
    const face* f = block ? face_of_entry(block->items, face_id) : nullptr;
    if (!f) return -1;
    const int solid_id = f->solid;
    degenerate_split_mode = 1;
    gco_block pre_split{nullptr, 0, 0, 0};
    bool check_points = false;
    if (surf_check && update_surface_check_uv(block->items, face_id) == 0) {
        if (increase_gco_block_size(&pre_split, 1) != 0) {
            degenerate_split_mode = 0;
            return -1;
        }
        const int32_t ids[1] = {f->surfid};
        if (copy_entity_list_to_block(block->items, ids, 1, &pre_split) != 0) {
            degenerate_split_mode = 0;
            free_gco_block(&pre_split);
            return -1;
        }
        check_points = true;
    }
    int capacity = 0, count = 0;
    int* list = nullptr;
    int result = split_psurface_face_at_v_knots(block, face_id, tol, &capacity, &count, &list);
    if (result == 0) {
        const int after_v = count;
        result = split_psurface_face_at_u_knots(block, face_id, tol, &capacity, &count, &list);
        for (int m = 0; m < after_v && result == 0; ++m)
            result = split_psurface_face_at_u_knots(block, list[m], tol, &capacity, &count, &list);
    }
    degenerate_split_mode = 0;
    if (count > 0) {
        std::vector<int32_t> all;
        all.push_back(face_id);
        for (int m = 0; m < count; ++m) all.push_back(list[m]);
        // Each new face belongs to the split face's solid.
        for (int m = 0; m < count; ++m) {
            face* nf = face_of_entry(block->items, list[m]);
            if (nf) nf->solid = solid_id;
        }
        if (check_points && apportion_surface_check_data(block->items, all.data(), (int)all.size(), pre_split.items, 0) != 0)
            result = -1;
        if (entity_type(block->items, solid_id) == GCO_BREP_CLOSED || entity_type(block->items, solid_id) == GCO_BREP_OPEN) {
            brep* b = (brep*)block->items[solid_id].data;
            int total = 0;
            for (int sh = 0; sh < b->nshells; ++sh) total += b->nfaces[sh];
            int32_t* ids = (int32_t*)malloc(sizeof(int32_t) * (total + count));
            if (!ids) {
                print_error_msg("Memory allocation error in degenerate surface split process for face %d\n", face_id);
                result = -1;
            } else {
                int at = 0, from = 0;
                for (int sh = 0; sh < b->nshells; ++sh) {
                    bool holds = false;
                    for (int i = 0; i < b->nfaces[sh]; ++i) {
                        holds = holds || b->faceid[from + i] == face_id;
                        ids[at++] = b->faceid[from + i];
                    }
                    from += b->nfaces[sh];
                    if (holds) {
                        for (int m = 0; m < count; ++m) ids[at++] = list[m];
                        b->nfaces[sh] += count;
                    }
                }
                if (at == total) {
                    // The face was in no shell: its pieces go to the last one.
                    for (int m = 0; m < count; ++m) ids[at++] = list[m];
                    if (b->nshells > 0) b->nfaces[b->nshells - 1] += count;
                }
                free(b->faceid);
                b->faceid = ids;
            }
        }
    }
    free(list);
    free_gco_block(&pre_split);
    return result;
}
