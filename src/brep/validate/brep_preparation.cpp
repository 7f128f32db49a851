/*
 * Gets a solid ready in two stages. A first pass over the faces converts or fits surfaces in the
 * caller's block and adds up an estimate of the entities that later splitting may append. If the
 * estimate is not zero, the solid is copied into a private work block, where pole splits,
 * curvelists, face splits, vertex fitting and edge division run in that order, each relying on the
 * state the former left. The copy is handed out only when something in it changed; otherwise it is
 * freed and the caller's block stays in use. Soft failures are recorded in the global error_count,
 * while hard ones travel back as the status.
 */
#include "brep/validate/brep_preparation.h"

#include "blockops/block_copy.h"
#include "brep/validate/degenerate_point_split.h"
#include "brep/validate/edge_c0_division.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/face_curvelist_simple.h"
#include "brep/validate/face_surface_ranges.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/psurface_c0_face_split.h"
#include "brep/validate/surface_check_points.h"
#include "brep/validate/topology_utils.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/structure_dumps.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/swept_to_psurface.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/relations.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

const char* const prep_memory_message = "Error in prepare brep - insufficient memory to perform split\n";

// Interior distinct knots of full multiplicity in a stored knot vector.
int corner_knot_count(const double* knots, int nknots, int degree)
{
    // The first and last distinct knots are skipped, since their multiplicity only marks the ends.
    // With degree 3 and knots 0 0 0 1 1 1 2 2 2 there are three distinct values, and the middle
    // one has multiplicity 3, which makes one corner. The count is used as pieces minus one.
    if (!knots || nknots < 2) return 0;
    int nd = 0;
    double* values = nullptr;
    int* mults = nullptr;
    get_knot_multiplicities(knots, nknots, &nd, &values, &mults);
    int corners = 0;
    for (int i = 1; mults && i + 1 < nd; i++)
        if (mults[i] == degree) corners++;
    std::free(values);
    std::free(mults);
    return corners;
}

int pcurve_corner_knots(const pcurve* c)
{
    if (!c || c->form != 'n') return 0;
    return corner_knot_count(c->knots, c->npoints + c->degree - 1, c->degree);
}

// The live record of entry id of the given type within the first `count` entries, else null.
void* prep_record(gco_data* entries, int count, int id, int type)
{
    // Checks the id range, the header, the type and the data pointer together, so callers can pass
    // an unchecked surface or curve id and just test for null.
    if (id < 0 || id >= count) return nullptr;
    const gco_data& e = entries[id];
    if (!e.header || e.header->type != type || !e.data) return nullptr;
    return e.data;
}

int prep_type(gco_data* entries, int count, int id)
{
    // An entry without a header or without data gives -1, which matches no entity type.
    if (id < 0 || id >= count || !entries[id].header || !entries[id].data) return -1;
    return entries[id].header->type;
}

// The surface of revolution's generator is a conic.
bool srev_with_conic(gco_data* entries, int count, int sid)
{
    const srevolution* s = (const srevolution*)prep_record(entries, count, sid, GCO_SREVOLUTION);
    return s && s->generator && s->generator->curve_type == GCO_CONIC;
}

// Surfaces whose faces may have edges through a degenerate point.
bool has_degenerate_points(gco_data* entries, int count, int sid)
{
    // A surface of revolution counts here only with a conic generator; once its surface has been
    // converted to a psurface it counts as one.
    const int type = prep_type(entries, count, sid);
    return type == GCO_PSURFACE || type == GCO_SPHERE || (type == GCO_SREVOLUTION && srev_with_conic(entries, count, sid));
}

// Replaces the swept surface record of entry sid by the psurface, keeping the entry.
void replace_with_psurface(gco_data* entries, int sid, psurface* s)
{
    // The record is freed while the header still carries its old type. Faces refer to the surface
    // by entry id, so they find the psurface without being touched, but pointers to the former
    // record are dead from here on.
    free_entity_data(entries, sid);
    entries[sid].header->type = GCO_PSURFACE;
    entries[sid].data = s;
}

int solid_face_total(const brep* b)
{
    // faceid is one flat list with the shells one after another, so this total is also the bound
    // for indexing it.
    int total = 0;
    for (int s = 0; s < b->nshells; s++) total += b->nfaces[s];
    return total;
}

// The running work block: its entries, count of used entries and capacity.
struct work_block {
    // Nothing is released when this struct goes out of scope: prepare_brep either passes the items
    // on to its caller or frees them explicitly.
    gco_block block{nullptr, 0, 0, -1};
    bool failed = false;

    // Room for `need` more entries after the count; grows the block when short.
    bool ensure_room(int need)
    {
        // Growth asks just for the shortfall: with 90 entries used, a capacity of 100 and a need
        // of 25, it requests 15 more. The capacity is tested again afterwards. Callers index
        // through block.items afresh after a call instead of keeping a pointer into the array.
        if (block.count + need <= block.capacity) return true;
        if (increase_gco_block_size(&block, block.count + need - block.capacity) == 0 &&
            block.count + need <= block.capacity)
            return true;
        print_error_msg("%s", prep_memory_message);
        error_count = 1;
        // split_poles_and_build_curvelists returns nothing, so this flag is how prepare_brep
        // learns that it stopped early.
        failed = true;
        return false;
    }
    // The copy has the solid at entry 0. add_new_faces_to_solid replaces that record, so a pointer
    // taken earlier must not be used after it.
    brep* solid() { return (brep*)block.items[0].data; }
};

// Builds the work block: checks every entity's type, copies the solid and what it reaches,
// keeps attributes on faces only and no relations, clears the marks and makes room for extra
// entries. 0, or -1 after its message.
int build_work_block(gco_data* entries, int solid_id, int extra, work_block* w)
{
    int32_t low = solid_id, high = solid_id;
    if (get_brep_id_range(entries, solid_id, &low, &high) != 0 || low < 0) return -1;
    // Slot k stands for entity low + k: ids from 10 to 25 need 16 slots. The solid's own slot is
    // cleared below, so that the member type test covers only what the solid reaches.
    std::vector<int32_t> marks((size_t)(high - low + 1), 0);
    mark_brep_entity_ids(entries, solid_id, low, marks.data());
    marks[(size_t)(solid_id - low)] = 0;
    for (size_t k = 0; k < marks.size(); k++) {
        if (!marks[k]) continue;
        const gco_data& e = entries[low + (int)k];
        const int type = e.header ? e.header->type : 0;
        if (!is_brep_member_type(type)) {
            print_error_msg("Error in prepare brep - unsupported type %d\n", type);
            return -1;
        }
    }
    if (copy_brep_block(entries, solid_id, &w->block) != 0) {
        print_error_msg("%s", prep_memory_message);
        error_count = 1;
        return -1;
    }
    for (int i = 0; i < w->block.count; i++) {
        gco_data& e = w->block.items[i];
        e.mark = 0;
        if (e.relations) free_relations(&e.relations);
        // Face attributes are kept because split_psurface_faces copies them to the pieces of a
        // split face.
        if (e.attributes && (!e.header || e.header->type != GCO_FACE)) free_attributes(&e.attributes);
    }
    // prepare_brep returns at once when this function fails, so the block has to be freed here.
    if (!w->ensure_room(extra)) {
        free_gco_block(&w->block);
        return -1;
    }
    return 0;
}

// Pass A on one face: surface conversions and closed-surface fitting in the caller's block, the
// index range and the estimate of the entities the later phases may append.
void prepare_face_surface(gco_data* entries, int count, int fid, int* estimate)
{
    face* f = (face*)entries[fid].data;
    const int sid = f->surfid;
    // a and b are the piece counts in u and v, and m is the larger. They stay 0 for surfaces that
    // are only fitted, which switches off the face-split term at the end.
    int a = 0, b = 0, m = 0;
    const int type = prep_type(entries, count, sid);
    if (type == GCO_PSURFACE) {
        count_psurface_pieces((psurface*)entries[sid].data, &a, &b);
        m = std::max(a, b);
    } else if (type == GCO_TCYLINDER || type == GCO_SREVOLUTION) {
        const int r = type == GCO_TCYLINDER ? prepare_tcylinder_face_surface(entries, fid, &a, &b)
                                            : prepare_srevolution_face_surface(entries, fid, &a, &b);
        // A failed conversion or fitting is noted and the pass goes on with the next face, so one
        // bad surface does not stop the preparation.
        if (r != 0) error_count = 1;
        else m = std::max(a, b);
    } else {
        print_debug_msg("INFO : Surface %d is type %d\n", sid, type);
        if (type >= 0 && fit_closed_face_surface(entries, fid) != 0) error_count = 1;
    }
    f = (face*)entries[fid].data;
    // Tested after the conversion above, so a swept surface that has just become a psurface is
    // counted too.
    if (has_degenerate_points(entries, count, sid)) *estimate += 6;
    int uses = 0, k = 0;
    for (int d = 0; d < f->ndom; d++) {
        for (int j = 0; j < f->nedges[d]; j++, k++) {
            const int id = f->edgeptr[k];
            const edge* e = id > 0 ? (const edge*)prep_record(entries, count, id, GCO_EDGE) : nullptr;
            if (e) {
                const pcurve* c = (const pcurve*)prep_record(entries, count, e->curvid, GCO_PCURVE);
                int p = 0;
                if (c) count_pcurve_pieces(c, &p);
                // A closed curve with one corner knot counts as 3 pieces and adds 9.
                if (p > 1) *estimate += 3 * p;
            }
            uses++;
        }
        // Added once per loop, with uses running on over the loops so far. For a = 2, b = 1 and a
        // first loop of 4 edges it is 3*4*2 + 5*3*2 = 54; a second loop of 2 edges makes uses 6
        // and adds 66.
        if (a * b > 1) *estimate += 3 * uses * m + 5 * (a + 1) * (b + 1);
    }
}

void fit_psurface_faces(gco_data* entries, int count, const brep* b)
{
    // Runs on whichever block the caller will go on using: the work block when it is handed out,
    // else the caller's own. A failed fitting only sets error_count.
    const int total = solid_face_total(b);
    for (int i = 0; i < total; i++) {
        const face* f = (const face*)prep_record(entries, count, b->faceid[i], GCO_FACE);
        if (f && prep_type(entries, count, f->surfid) == GCO_PSURFACE &&
            fit_closed_psurface_face(entries, b->faceid[i]) != 0)
            error_count = 1;
    }
}

// Step of the work block: the degenerate-point splits and the curvelist of every face.
void split_poles_and_build_curvelists(work_block* w)
{
    const int total = solid_face_total(w->solid());
    for (int i = 0; i < total && !w->failed; i++) {
        const int fid = w->solid()->faceid[i];
        face* f = face_of_entry(w->block.items, fid);
        if (!f) continue;
        if (has_degenerate_points(w->block.items, w->block.count, f->surfid)) {
            // The split appends entries through the bare array and count and is not given the
            // capacity, so the room has to be there before the call.
            if (!w->ensure_room(degenerate_split_room(f))) return;
            split_face_edges_at_degenerate_points(fid, w->block.items, &w->block.count);
        }
        // Built after the pole split, so that the curvelist matches the edges the face now has.
        // When the full construction fails, the simple one takes its place.
        if (make_face_curvelist(w->block.items, fid) != 0) fill_face_curvelist_simple(&w->block, fid);
    }
}

// Step of the work block: psurface faces split at their corner knot lines (with their
// surface-check points shared out among the pieces), other faces' open surfaces extended to
// them. The walk stops at the first split that fails; its code is returned. new_faces receives,
// per shell, the faces made.
int split_psurface_faces(work_block* w, int* replaced, std::vector<std::vector<int32_t>>* new_faces)
{
    const brep* solid = w->solid();
    // New faces are gathered apart and the solid's list is left alone during the walk, so index
    // stays in step with it and the pieces are not visited again.
    new_faces->assign((size_t)solid->nshells, {});
    int index = 0;
    for (int shell = 0; shell < w->solid()->nshells; shell++) {
        const int nf = w->solid()->nfaces[shell];
        for (int j = 0; j < nf; j++, index++) {
            const int fid = w->solid()->faceid[index];
            const face* f = face_of_entry(w->block.items, fid);
            if (!f) continue;
            const int sid = f->surfid;
            if (prep_type(w->block.items, w->block.count, sid) != GCO_PSURFACE) {
                extend_face_surface_range(w->block.items, fid);
                continue;
            }
            gco_block before{nullptr, 0, 0, -1};
            bool sharing = false;
            // The unsplit surface is copied beforehand because its check points must still be
            // available after the split, when they are shared out. If their uv update fails, the
            // face is split without sharing.
            if (surf_check && update_surface_check_uv(w->block.items, fid) == 0) {
                int32_t id = sid;
                if (copy_entity_list_to_block(w->block.items, &id, 1, &before) != 0) {
                    print_error_msg("Memory allocation error in surface split process for face %d\n", fid);
                    error_count = 1;
                    free_gco_block(&before);
                    return -1;
                }
                sharing = true;
            }
            std::vector<int32_t> made;
            const int status = split_psurface_face_at_c0_knots(&w->block, fid, replaced, &made);
            if (status == 0 && !made.empty()) {
                // Taken only after the split, which may have grown the block. Each piece gets its
                // own copy of the attributes and the he_id of the face it came from.
                const gco_data& src = w->block.items[fid];
                for (int32_t id : made) {
                    gco_data& dst = w->block.items[id];
                    if (src.attributes) {
                        if (dst.attributes) free_attributes(&dst.attributes);
                        dst.attributes = copy_attributes((attributes**)&src.attributes);
                    }
                    dst.he_id = src.he_id;
                }
                if (sharing) {
                    // The original face remains as one of the pieces, so it leads the list.
                    std::vector<int32_t> list{fid};
                    list.insert(list.end(), made.begin(), made.end());
                    apportion_surface_check_data(w->block.items, list.data(), (int)list.size(), before.items, 0);
                }
                (*new_faces)[(size_t)shell].insert((*new_faces)[(size_t)shell].end(), made.begin(), made.end());
            }
            // Freed before the status is looked at, so that a failed split releases it as well.
            free_gco_block(&before);
            if (status != 0) return status;
        }
    }
    return 0;
}

// The solid's face list rebuilt shell by shell: each shell's faces followed by its new faces.
int add_new_faces_to_solid(work_block* w, const std::vector<std::vector<int32_t>>& new_faces)
{
    const brep* b = w->solid();
    std::vector<int32_t> counts, ids;
    int index = 0;
    for (int s = 0; s < b->nshells; s++) {
        // With faces 4 and 5 in the first shell, 6 in the second and a new face 9 in the first,
        // the counts become 3 and 1 and the ids 4 5 9 6.
        counts.push_back(b->nfaces[s] + (int32_t)new_faces[(size_t)s].size());
        for (int j = 0; j < b->nfaces[s]; j++) ids.push_back(b->faceid[index++]);
        ids.insert(ids.end(), new_faces[(size_t)s].begin(), new_faces[(size_t)s].end());
    }
    brep* rebuilt = create_bsolid(BREP_SHELLS, b->complet, b->nshells, counts.data(), ids.data());
    // The old solid is still in place at this point, so a failure leaves the block consistent
    // enough to be freed.
    if (!rebuilt) return -1;
    // Each listed face refers to its solid by entry id, which is 0 in the work block.
    for (int32_t id : ids)
        if (face* f = face_of_entry(w->block.items, id)) f->solid = 0;
    brep* old = w->solid();
    free_brep(&old);
    w->block.items[0].data = rebuilt;
    return 0;
}

// Step of the work block: every pcurve edge trimmed of degenerate end spans and divided at its
// corner knots, each edge once (from the face it lists first). 0, or -1.
int divide_edge_curves(work_block* w, int* replaced)
{
    const int total = solid_face_total(w->solid());
    for (int i = 0; i < total; i++) {
        const int fid = w->solid()->faceid[i];
        if (fid < 0 || w->block.items[fid].he_id < 0) continue;
        // The bound is read again on each turn, because dividing an edge can lengthen the face's
        // edge list while it is being walked.
        for (int k = 0;; k++) {
            const face* f = face_of_entry(w->block.items, fid);
            if (!f || k >= face_use_count(f)) break;
            const int eid = f->edgeptr[k];
            const edge* e = eid > 0 ? (const edge*)prep_record(w->block.items, w->block.count, eid, GCO_EDGE) : nullptr;
            // An edge shared by two faces is handled only from the one in faceid[0], which keeps
            // it from being divided twice.
            if (!e || e->faceid[0] != fid) continue;
            const int cid = e->curvid;
            if (!prep_record(w->block.items, w->block.count, cid, GCO_PCURVE)) continue;
            // The address of the entry's pointer is passed, so the trim can put another curve in
            // its place. A failure here does not stop the division; it only starts a message line,
            // which is finished by one of the prints below.
            const bool segment_failed = trim_degenerate_end_spans((pcurve**)&w->block.items[cid].data, .0005) != 0;
            if (segment_failed) print_error_msg("Error in curve segment checks");
            // Room is worked out for this edge alone, just before the division that appends to the
            // array.
            if (!w->ensure_room(edge_division_room(w->block.items, eid))) return -1;
            if (divide_edge_curve_at_c0_knots(w->block.items, &w->block.count, eid, replaced) != 0) {
                print_error_msg(segment_failed ? " and in curve division at multiple knot\n"
                                               : "Error in curve division at multiple knot\n");
                const pcurve* c = (const pcurve*)prep_record(w->block.items, w->block.count, cid, GCO_PCURVE);
                if (c) print_gco_pcurve(c);
                return -1;
            }
            if (segment_failed) print_error_msg(" \n");
        }
    }
    return 0;
}

}  // namespace

void count_psurface_pieces(psurface* s, int* pieces_u, int* pieces_v)
{
    *pieces_u = *pieces_v = 1;
    if (s->form == 'n') {
        *pieces_u = 1 + corner_knot_count(s->uknots, s->ncols + s->degree_u - 1, s->degree_u);
        *pieces_v = 1 + corner_knot_count(s->vknots, s->nrows + s->degree_v - 1, s->degree_v);
    }
    // When both directions have corners the closed flags are left out. Otherwise both flags are
    // added: a surface with one corner in u, none in v and closed only in v gives 2 and 2.
    if (s->form != 'n' || *pieces_u == 1 || *pieces_v == 1) {
        int cu = 0, cv = 0;
        double box[4];
        get_psurface_closed_condition(s, &cu, &cv, box);
        *pieces_u += cu;
        *pieces_v += cv;
    }
}

void count_pcurve_pieces(const pcurve* c, int* pieces)
{
    *pieces = 1 + pcurve_corner_knots(c);
    // A closed curve counts one piece more, so a closed curve without corners gives 2 and adds to
    // the estimate of prepare_face_surface.
    int closed = 0;
    double range[2];
    get_pcurve_closed_condition(c, &closed, range);
    *pieces += closed ? 1 : 0;
}

int prepare_tcylinder_face_surface(gco_data* entries, int face_id, int* pieces_u, int* pieces_v)
{
    *pieces_u = *pieces_v = 0;
    const face* f = face_of_entry(entries, face_id);
    if (!f || f->surfid < 0 || !entries[f->surfid].header || entries[f->surfid].header->type != GCO_TCYLINDER ||
        !entries[f->surfid].data)
        return -1;
    const int sid = f->surfid;
    const tcylinder* t = (const tcylinder*)entries[sid].data;
    // Only a corner in the generator calls for conversion. If the conversion fails, the cylinder
    // stays as it is and the result is 0 with both counts 0.
    if (t->generator && t->generator->curve_type == GCO_PCURVE && pcurve_corner_knots((const pcurve*)t->generator->curve) > 0) {
        psurface* s = nullptr;
        if (convert_tcyl_to_psurface(t, &s) != 0 || !s) return 0;
        replace_with_psurface(entries, sid, s);
        count_psurface_pieces(s, pieces_u, pieces_v);
        return 0;
    }
    return fit_closed_face_surface(entries, face_id);
}

int prepare_srevolution_face_surface(gco_data* entries, int face_id, int* pieces_u, int* pieces_v)
{
    *pieces_u = *pieces_v = 0;
    const face* f = face_of_entry(entries, face_id);
    if (!f || f->surfid < 0 || !entries[f->surfid].header || entries[f->surfid].header->type != GCO_SREVOLUTION ||
        !entries[f->surfid].data)
        return -1;
    const int sid = f->surfid;
    const srevolution* r = (const srevolution*)entries[sid].data;
    // Generators other than pcurves are left alone here, with no closed-surface fitting. Both
    // piece counts stay 0 on every path.
    if (!r->generator || r->generator->curve_type != GCO_PCURVE) return 0;
    if (pcurve_corner_knots((const pcurve*)r->generator->curve) > 0) {
        psurface* s = nullptr;
        if (convert_srev_to_psurface(r, &s) == 0 && s) replace_with_psurface(entries, sid, s);
    }
    return 0;
}

int prepare_brep(gco_data* entries, int solid_id, int* replaced, gco_data** work, int* count, int* capacity)
{
    *replaced = 0;
    *work = nullptr;
    // Kept because *count is overwritten on success, and the other paths must leave the caller's
    // value.
    const int caller_count = *count;
    const int st = prep_type(entries, caller_count, solid_id);
    if (st != GCO_BREP_CLOSED && st != GCO_BREP_OPEN) return -1;
    const brep* solid = (const brep*)entries[solid_id].data;
    if (!solid_ids_in_block(entries, caller_count, solid_id)) return -1;

    // Pass A, in the caller's block.
    int estimate = 0;
    const int total = solid_face_total(solid);
    for (int i = 0; i < total; i++) {
        const int fid = solid->faceid[i];
        // Stopping here leaves the conversions already made on earlier faces in the caller's
        // block.
        if (fid < 0 || fid >= caller_count || entries[fid].he_id < 0 ||
            !prep_record(entries, caller_count, fid, GCO_FACE)) {
            print_error_msg("Error: brep face[%d] (%d) is invalid\n", i, fid);
            return -1;
        }
        prepare_face_surface(entries, caller_count, fid, &estimate);
    }
    // Each face on a psurface adds at least 6, so a zero estimate also means that there is no
    // psurface face left to fit.
    if (estimate == 0) return 0;

    work_block w;
    // Twice the estimate, at most a million entries, is reserved up front; an estimate of 54
    // reserves 108. The later steps still check their room and grow the block if this falls short.
    const int extra = std::min(2 * estimate, 1000000);
    if (build_work_block(entries, solid_id, extra, &w) != 0) return -1;

    // The count before the first split. A larger count at the end shows that something was
    // appended, even where no step set its own flag.
    const int copied = w.block.count;
    split_poles_and_build_curvelists(&w);
    int status = w.failed ? -1 : 0;
    int split = 0;
    std::vector<std::vector<int32_t>> new_faces;
    if (status == 0) status = split_psurface_faces(&w, &split, &new_faces);
    // Entry 0 is the solid, so the search for vertices starts at 1. This precedes the edge
    // division, which therefore works on curves already fitted to their vertices.
    for (int i = 1; i < w.block.count; i++)
        if (w.block.items[i].header && w.block.items[i].header->type == GCO_VERTEX) fit_vertex_edge_ends(w.block.items, i);
    bool faces_added = false;
    for (const std::vector<int32_t>& shell : new_faces) faces_added |= !shell.empty();
    if (status == 0 && faces_added) {
        if (add_new_faces_to_solid(&w, new_faces) != 0) {
            print_error_msg("%s", prep_memory_message);
            error_count = 1;
            status = -1;
        }
        // New faces count as a change in themselves, whatever the split reported through its flag.
        split = 1;
    }
    int divided = 0;
    if (status == 0) status = divide_edge_curves(&w, &divided);
    // A curve changed, or any entity appended to the copy (a pole split, a division), makes the
    // copy the solid to use.
    if (status == 0 && (split || divided || w.block.count > copied)) *replaced = 1;
    if (status == 0 && *replaced) {
        // Left until the splits are done, so that each piece is fitted to its own face.
        fit_psurface_faces(w.block.items, w.block.count, w.solid());
        // Splits and range fittings may have moved the parameters of the faces' surfaces: the
        // surface-check points are inverted again onto the surface of the face that holds them.
        if (surf_check) {
            const brep* b = w.solid();
            const int total = solid_face_total(b);
            for (int i = 0; i < total; i++)
                if (face_of_entry(w.block.items, b->faceid[i])) update_surface_check_uv(w.block.items, b->faceid[i]);
        }
        *work = w.block.items;
        *count = w.block.count;
        *capacity = w.block.capacity;
        return 0;
    }
    // Nothing to hand out, or a failure: the copy goes here, whatever it holds.
    *replaced = 0;
    // A split that failed half-way may have filled entries past the count.
    w.block.count = w.block.capacity;
    // With the count raised to the capacity, the release covers entries that a failed step filled
    // without counting.
    free_gco_block(&w.block);
    *count = caller_count;
    // The caller's solid stays the one in use, so its psurface faces get the fitting that the copy
    // would have had, after a failure too.
    fit_psurface_faces(entries, caller_count, solid);
    return status;
}
