// The kernel preparation passes over a gco block: curve forms, closed-solid surface forms
// with the half-turn split of faces of revolution, and the faces-pass surface fixes.
#include "brep/repair/parasolid_preparation.h"

#include "brep/repair/faces_pass_fixes.h"
#include "brep/validate/degenerate_point_split.h"
#include "brep/validate/degenerate_sides.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/iso_face_split.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/seam_alignment.h"
#include "brep/validate/surface_check_points.h"
#include "brep/validate/topology_utils.h"
#include "brep/validate/uv_curve_release.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/swept_to_psurface.h"
#include "geom/nurbs/base/curve_recognition.h"
#include "geom/nurbs/conversions/psurface_simple_forms.h"
#include "model/block_growth.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Tolerances in millimetres (divided by units_factor): straight pcurves, flat bilinear nets and
// the faces-pass fixes.
const double PS_LINE_TOL_MM = 1e-5;
const double PS_PLANE_TOL_MM = 1e-6;
const double PS_FACES_TOL_MM = .001;
// Degenerate sides of the closed-solid pass (not divided).
const double PS_DEGENERATE_TOL = 1e-6;
// Knot values closer than this fraction of the range count as one in the refinement.
const double PS_KNOT_FRACTION = 1e-7;
// Free entries made before each degenerate-point or degenerate-edge step (per use of the face).
const int PS_ENTRIES_PER_USE = 6;

// Converts millimetres to model units. With units_factor 25.4, .001 becomes about 3.9e-5; a factor
// of 0 or less leaves the value as it is and avoids a division by zero.
double ps_mm(double value) { return units_factor > 0 ? value / units_factor : value; }

// The tests run from left to right, so the header is known to exist before the type is read. There
// is no upper bound on id: callers must pass one that lies inside the block, or a negative one.
bool ps_live(gco_data* entries, int id, int type)
{
    return id >= 0 && entries[id].he_id >= 0 && entries[id].header && entity_type(entries, id) == type &&
           entries[id].data;
}

// Gives a pcurve of form 's' or 'z' its explicit knot vector. 0, or -1 (unchanged).
int ps_explicit_knots(pcurve* c)
{
    if (c->form == 'n' && c->knots) return 0;
    // The knot vector here has npoints + degree - 1 values, without the extra knot at each end
    // that other conventions carry. A cubic with 4 points has 6 knots, not 8.
    const int n = c->npoints + c->degree - 1;
    double* knots = (double*)gco_malloc(sizeof(double) * (n > 0 ? n : 1));
    if (!knots) return -1;
    make_uniform_knot_vector(c->degree, n, knots);
    std::free(c->knots);
    c->knots = knots;
    // The curve's range is reset to the whole new vector, from 0 to its last knot, so extents set
    // for the earlier form do not survive.
    c->extents[0] = 0;
    c->extents[1] = knots[n - 1];
    c->form = 'n';
    free_pcurve_aux(&c->aux);
    return 0;
}

// Returns the face ids of all shells as one flat copy in shell order. Being a copy, it stays valid
// while the passes rewrite entries or replace the solid's own list.
std::vector<int> ps_solid_faces(gco_data* entries, int solid)
{
    std::vector<int> faces;
    const brep* b = (const brep*)entries[solid].data;
    int total = 0;
    for (int s = 0; s < b->nshells; ++s) total += b->nfaces[s];
    for (int i = 0; i < total; ++i) faces.push_back(b->faceid[i]);
    return faces;
}

// Makes sure that n entries are free beyond the count. Growing may move the array, so callers go
// through block->items again afterwards instead of keeping an entry pointer.
int ps_reserve(gco_block* block, int n)
{
    if (block->capacity >= block->count + n) return 0;
    return increase_gco_block_size(block, n);
}

// An rsurface replaced by the psurface ruled between its curves; 0 when converted.
int ps_convert_rsurface(gco_data* entries, int sid)
{
    // The psurface is built before the old record is freed, so a failure leaves the entry as it
    // was. The entry keeps its id, and faces that refer to it need no change. The type is switched
    // only after the old record has been freed under its own type.
    if (!ps_live(entries, sid, GCO_RSURFACE)) return -1;
    psurface* ps = nullptr;
    if (convert_rsurface_to_psurface((const rsurface*)entries[sid].data, &ps) != 0 || !ps) return -1;
    free_entity_data(entries, sid);
    entries[sid].data = ps;
    entries[sid].header->type = GCO_PSURFACE;
    return 0;
}

}  // namespace

// Halves every knot span of a rational curve that has a negative weight. Knot insertion keeps the
// curve's shape, and each new weight is a blend of neighbouring ones, so negative weights can be
// raised, though one pass does not guarantee it. Returns 0 also when there is nothing to do; on -1
// the curve is unchanged.
int refine_negative_weight_pcurve(pcurve* c)
{
    if (!c || !c->rational || c->form != 'n' || !c->knots || c->npoints < 2) return 0;
    bool negative = false;
    for (int i = 0; i < c->npoints; ++i) negative = negative || c->points[i][3] < 0;
    if (!negative) return 0;
    const int p = c->degree, nk = c->npoints + p - 1;
    int nd = 0;
    double* values = nullptr;
    int* mults = nullptr;
    get_knot_multiplicities_tol(c->knots, nk, PS_KNOT_FRACTION, &nd, &values, &mults);
    if (nd < 2 || !values || !mults) {
        std::free(values);
        std::free(mults);
        // With fewer than two distinct knots there is no span to halve, which is no error; missing
        // arrays are.
        return nd < 2 ? 0 : -1;
    }
    // Each middle knot goes in as often as the less repeated of its two neighbours. For a cubic
    // with 4 points and knots 0,0,0,1,1,1 that is 3 insertions at 0.5, so there must be room for 7
    // points and 9 knots.
    int extra = 0;
    for (int j = 0; j + 1 < nd; ++j) extra += std::min(mults[j], mults[j + 1]);
    const int room = c->npoints + extra;
    std::vector<double> pts(3 * room), weights(room), knots(room + p - 1);
    for (int i = 0; i < c->npoints; ++i) {
        for (int k = 0; k < 3; ++k) pts[3 * i + k] = c->points[i][k];
        weights[i] = c->points[i][3];
    }
    for (int i = 0; i < nk; ++i) knots[i] = c->knots[i];
    int n = c->npoints;
    // The values were collected before any insertion, so the middles are those of the original
    // spans and a new knot is not halved in turn.
    for (int j = 0; j + 1 < nd; ++j)
        insert_bspline_knot(pts.data(), &n, p, knots.data(), 1, weights.data(), 3, 0.5 * (values[j] + values[j + 1]),
                            std::min(mults[j], mults[j + 1]));
    std::free(values);
    std::free(mults);
    double(*points)[4] = (double(*)[4])gco_malloc(sizeof(double) * 4 * n);
    double* new_knots = (double*)gco_malloc(sizeof(double) * (n + p - 1));
    // The old arrays are released only once both new ones exist, which is what keeps the curve
    // whole on failure.
    if (!points || !new_knots) {
        std::free(points);
        std::free(new_knots);
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) points[i][k] = pts[3 * i + k];
        points[i][3] = weights[i];
    }
    for (int i = 0; i < n + p - 1; ++i) new_knots[i] = knots[i];
    std::free(c->points);
    std::free(c->knots);
    c->points = points;
    c->knots = new_knots;
    c->npoints = (int16_t)n;
    free_pcurve_aux(&c->aux);
    return 0;
}

// Curves are reached through the faces of B-rep solids, so a curve that no solid uses is left
// alone. An edge shared by two faces is met twice; this does no harm, since a curve already turned
// into a string no longer passes the pcurve test.
int prepare_block_curves_ps(gco_block* block)
{
    gco_data* entries = block->items;
    const double tol = ps_mm(PS_LINE_TOL_MM);
    for (int id = 0; id < block->count; ++id) {
        if (!(ps_live(entries, id, GCO_BREP_CLOSED) || ps_live(entries, id, GCO_BREP_OPEN))) continue;
        for (int fid : ps_solid_faces(entries, id)) {
            if (!ps_live(entries, fid, GCO_FACE)) continue;
            const face* f = (const face*)entries[fid].data;
            const int sid = f->surfid;
            generator* g = nullptr;
            if (ps_live(entries, sid, GCO_SREVOLUTION)) g = ((srevolution*)entries[sid].data)->generator;
            if (ps_live(entries, sid, GCO_TCYLINDER)) g = ((tcylinder*)entries[sid].data)->generator;
            if (g && g->curve_type == GCO_PCURVE && g->curve) {
                pcurve* c = (pcurve*)g->curve;
                // The explicit knots must come first, because the refinement returns at once for a
                // curve that is not of form 'n'.
                if (ps_explicit_knots(c) == 0) refine_negative_weight_pcurve(c);
            }
            const int total = face_use_count(f);
            for (int u = 0; u < total; ++u) {
                const int e = f->edgeptr[u];
                if (e <= 0 || !ps_live(entries, e, GCO_EDGE)) continue;
                const int cid = ((const edge*)entries[e].data)->curvid;
                if (!ps_live(entries, cid, GCO_PCURVE)) continue;
                pcurve* c = (pcurve*)entries[cid].data;
                string* line = nullptr;
                // The straight-line test comes before any work on knots or weights, as a curve
                // within tol of a line needs neither. The string takes over the curve's entry, so
                // the edges that name this id stay valid.
                if (convert_pcurve_to_line(c, tol, &line) == 0 && line) {
                    free_entity_data(entries, cid);
                    entries[cid].data = line;
                    entries[cid].header->type = GCO_STRING;
                } else if (c->form != 'n') {
                    ps_explicit_knots(c);
                } else {
                    refine_negative_weight_pcurve(c);
                }
            }
        }
    }
    return 0;
}

// Acts only on a surface that is both closed and degenerate in some direction. The steps work on
// the face's uv curves, so a missing curvelist is made first and its curves are released at the
// end.
int check_degenerate_face_loops(gco_block* block, int face_id, int closed_u, int closed_v, int degenerate_u,
                                int degenerate_v)
{
    if (closed_u + closed_v == 0 || degenerate_u + degenerate_v == 0) return 0;
    face* f = face_of_entry(block->items, face_id);
    if (!f) return -1;
    // Remembers whether the curves were made here, because curves that the face already had must
    // survive the call. A face counts as having none when its first slot is empty.
    const bool built = face_use_count(f) > 0 && (!f->curvelist || !f->curvelist[0]);
    if (built && make_face_simple_curvelist(block->items, face_id) != 0) return -1;
    int result = 0;
    int count = block->count;
    // The steps below receive the entry array and a count, not the block, so they cannot grow it,
    // and space must be reserved before each one. A face with 4 uses gets 6 * (4 + 2) = 36 free
    // entries. The face is read again each time, since an earlier step may have changed its number
    // of uses.
    auto room = [&]() {
        f = face_of_entry(block->items, face_id);
        return ps_reserve(block, PS_ENTRIES_PER_USE * (face_use_count(f) + 2));
    };
    const int stype = entity_type(block->items, f->surfid);
    // A surface of revolution takes part in the edge split only when its generator is a conic;
    // with another generator the work starts at the seam alignment.
    bool conic_srev = false;
    if (stype == GCO_SREVOLUTION) {
        const srevolution* s = (const srevolution*)block->items[f->surfid].data;
        conic_srev = s->generator && s->generator->curve_type == GCO_CONIC;
    }
    if (stype == GCO_PSURFACE || stype == GCO_SPHERE || conic_srev) {
        if (room() != 0) return -1;
        // The step advances this local count as it appends entries, and it has to be written back,
        // or the block would not know about them.
        count = block->count;
        result = split_face_edges_at_degenerate_points(face_id, block->items, &count);
        block->count = count;
    }
    f = face_of_entry(block->items, face_id);
    result = align_face_pcurves_across_seam(f, block->items);
    // The pairing is crossed: closed in v goes with degenerate in u, and closed in u with
    // degenerate in v. A surface with closed_u 1 and degenerate_v 1 and the other two 0 skips this
    // step and runs only the next one.
    if (closed_v > 0 && degenerate_u > 0) {
        if (room() != 0) return -1;
        count = block->count;
        result = process_degenerate_edges_v(degenerate_u, face_of_entry(block->items, face_id), block->items, &count);
        block->count = count;
    }
    if (closed_u > 0 && degenerate_v > 0) {
        if (room() != 0) return -1;
        count = block->count;
        result = process_degenerate_edges_u(degenerate_v, face_of_entry(block->items, face_id), block->items, &count);
        block->count = count;
    }
    if (built) {
        // The number of uses is taken afresh, so that curves of edges added by the steps above are
        // released as well.
        f = face_of_entry(block->items, face_id);
        for (int k = 0; f && k < face_use_count(f); ++k) release_pcurve(&f->curvelist[k]);
    }
    return result;
}

// Works on closed solids in two rounds: first the surface forms and degenerate loops of all faces,
// then the half-turn split. Entries appended on the way are visited by the outer loop too, but
// only closed solids among them would be treated.
int fix_solid_ps(gco_block* block)
{
    for (int id = 0; id < block->count; ++id) {
        if (!ps_live(block->items, id, GCO_BREP_CLOSED)) continue;
        const std::vector<int> faces = ps_solid_faces(block->items, id);
        for (int fid : faces) {
            if (!ps_live(block->items, fid, GCO_FACE)) continue;
            const int sid = ((const face*)block->items[fid].data)->surfid;
            // The conversion comes first, so that the queries and the bilinear test below already
            // see a psurface under the same id.
            if (ps_live(block->items, sid, GCO_RSURFACE)) ps_convert_rsurface(block->items, sid);
            int du = 0, dv = 0, cu = 0, cv = 0;
            double box[4];
            get_gco_surface_degeneracy_tol(block->items, sid, PS_DEGENERATE_TOL, &du, &dv, box);
            // Loops are checked only when the surface is closed in one direction at least and
            // degenerate in one at least. A failure gives a warning, and the solid is still
            // processed.
            if (get_surface_closed_condition(block->items, sid, &cu, &cv, box) == 0 && cu + cv > 0 && du + dv > 0 &&
                check_degenerate_face_loops(block, fid, cu, cv, du, dv) != 0)
                print_warn_msg("Unable to check degenerate surface id %d for vertex loop\n", sid);
            if (ps_live(block->items, sid, GCO_PSURFACE)) {
                const psurface* s = (const psurface*)block->items[sid].data;
                plane* p = nullptr;
                // Four poles can also form a twisted patch. Only a net that is flat within the
                // tolerance becomes a plane; any other stays a psurface.
                if (s->ncols == 2 && s->nrows == 2 && convert_bilinear_psurface_to_plane(s, &p, ps_mm(PS_PLANE_TOL_MM)) == 0 && p) {
                    free_entity_data(block->items, sid);
                    block->items[sid].data = p;
                    block->items[sid].header->type = GCO_PLANE;
                    // The uv curves of the faces on it were in the patch's parameters, which
                    // the plane's do not follow: they go, to be made again on the plane where
                    // a pass needs them (a seam split read one of them as the plane's, 7 mm
                    // off its edge, and the solid fell apart into sheets).
                    for (int other : faces)
                        if (ps_live(block->items, other, GCO_FACE) && ((const face*)block->items[other].data)->surfid == sid) {
                            face* g = face_of_entry(block->items, other);
                            for (int k = 0; g && g->curvelist && k < face_use_count(g); ++k) release_pcurve(&g->curvelist[k]);
                        }
                }
            }
        }
        // The half-turn split, shell by shell; new faces follow their shell's faces.
        const brep* b = (const brep*)block->items[id].data;
        std::vector<std::vector<int>> added(b->nshells);
        int failures = 0, at = 0;
        // Runs parallel to faces: entry i tells which shell faces[i] belongs to. Shells of 6 and 2
        // faces give six 0s and two 1s, so a face split off faces[6] is filed under shell 1.
        std::vector<int> shell_of;
        for (int s = 0; s < b->nshells; ++s)
            for (int k = 0; k < b->nfaces[s]; ++k) shell_of.push_back(s), ++at;
        for (size_t i = 0; i < faces.size() && i < shell_of.size(); ++i) {
            const int fid = faces[i];
            if (!ps_live(block->items, fid, GCO_FACE)) continue;
            const int sid = ((const face*)block->items[fid].data)->surfid;
            if (!ps_live(block->items, sid, GCO_SREVOLUTION)) continue;
            const srevolution* sr = (const srevolution*)block->items[sid].data;
            if (!sr->generator || sr->generator->curve_type != GCO_CONIC || !sr->generator->curve) continue;
            const conic* arc = (const conic*)sr->generator->curve;
            // The arc must span strictly more than a half turn. An arc from 0 to 1.5 PI is cut at
            // 0.75 PI; a full turn is cut into two arcs of exactly PI, which need no further cut.
            // Written as a negation, the test also skips an arc whose angles are not numbers.
            if (!(arc->end_angle - arc->start_angle > PI)) continue;
            gco_block pre_split{nullptr, 0, 0, 0};
            bool check_points = false;
            // The check data is shared out among the new faces after the split with the help of
            // the surface as it was, so a copy is taken before the split.
            if (surf_check && update_surface_check_uv(block->items, fid) == 0) {
                const int32_t ids[1] = {sid};
                if (increase_gco_block_size(&pre_split, 1) != 0 ||
                    copy_entity_list_to_block(block->items, ids, 1, &pre_split) != 0) {
                    free_gco_block(&pre_split);
                    return -1;
                }
                check_points = true;
            }
            int n_new = 0;
            int* new_faces = nullptr;
            if (split_face_at_param(block, fid, 1, 0.5 * (arc->start_angle + arc->end_angle), &n_new, &new_faces) != 0)
                ++failures;
            if (n_new > 0 && check_points) {
                std::vector<int32_t> all{fid};
                for (int m = 0; m < n_new; ++m) all.push_back(new_faces[m]);
                apportion_surface_check_data(block->items, all.data(), (int)all.size(), pre_split.items, 0);
            }
            // The new faces are only collected here, because the solid's face list is still laid
            // out as shell_of describes it. Each one is given its owning solid now.
            for (int m = 0; m < n_new; ++m) {
                added[shell_of[i]].push_back(new_faces[m]);
                face* nf = face_of_entry(block->items, new_faces[m]);
                if (nf) nf->solid = id;
            }
            std::free(new_faces);
            free_gco_block(&pre_split);
        }
        size_t n_added = 0;
        for (const auto& a : added) n_added += a.size();
        if (n_added > 0) {
            brep* sb = (brep*)block->items[id].data;
            // The list is rebuilt so that each shell's faces stay together. With shells of 6 and 2
            // faces and one new face in the first, the order is 6 old, 1 new, 2 old, and the
            // counts become 7 and 2. A shell's count may be raised only after its old faces are
            // copied, as the copy loop runs up to it.
            int32_t* ids = (int32_t*)gco_malloc(sizeof(int32_t) * (faces.size() + n_added));
            if (!ids) return -1;
            int w = 0, r = 0;
            for (int s = 0; s < sb->nshells; ++s) {
                for (int k = 0; k < sb->nfaces[s]; ++k) ids[w++] = sb->faceid[r++];
                for (int nf : added[s]) ids[w++] = nf;
                sb->nfaces[s] += (int)added[s].size();
            }
            std::free(sb->faceid);
            sb->faceid = ids;
        }
        if (failures > 0) print_warn_msg("There were %d failures processing faces in fix_solid_ps for solid %d\n", failures, id);
    }
    return 0;
}

// Takes the bare entry array, so nothing done here may append entries. The results of the single
// fixes are not looked at: a surface that cannot be fixed does not stop the pass.
int prepare_block_faces_ps(gco_data* entries, int count)
{
    const double tol = ps_mm(PS_FACES_TOL_MM);
    for (int id = 0; id < count; ++id) {
        if (ps_live(entries, id, GCO_FACE)) {
            const int sid = ((const face*)entries[id].data)->surfid;
            // Surfaces of open solids or loose faces can still be rsurfaces here, since the solids
            // pass covers closed solids alone. Converting first lets the psurface branch below
            // take them in the same visit.
            if (ps_live(entries, sid, GCO_RSURFACE)) ps_convert_rsurface(entries, sid);
            if (ps_live(entries, sid, GCO_PSURFACE) && ((psurface*)entries[sid].data)->form == 'n') {
                psurface* s = (psurface*)entries[sid].data;
                // avoid_psurface_small_patches returns nothing, so the net size before and after
                // tells whether a span was cut off.
                const int nc = s->ncols, nr = s->nrows;
                avoid_psurface_small_patches(s, tol);
                if (s->ncols != nc || s->nrows != nr) {
                    print_info_msg("Surface %s %d has been ", system_label, entries[sid].he_id);
                    print_info_msg("modified to avoid small patches\n");
                }
            } else if (ps_live(entries, sid, GCO_SREVOLUTION)) {
                // The axis fix can cut the surface's u range to the face's uv box, so the widening
                // has to come second to have the last word on the range.
                fix_srev_face_generator_at_axis(entries, id, tol);
                extend_srev_range_to_face(entries, id);
            } else if (ps_live(entries, sid, GCO_TCYLINDER)) {
                extend_tcyl_range_to_face(entries, id);
            }
        } else if (ps_live(entries, id, GCO_SREVOLUTION)) {
            // Surfaces of revolution are also treated as entries of their own, which reaches those
            // that no face uses.
            move_srev_generator_ends_to_axis((srevolution*)entries[id].data, tol);
        }
    }
    return 0;
}

// The curve forms are settled before the solids pass builds uv curves and splits faces, and the
// surface fixes come last, on the faces that result. A pass that returns an error ends the
// preparation, with the block left as far as it got.
int prepare_gco_block_ps(gco_block* block)
{
    if (!block) return -1;
    int r = prepare_block_curves_ps(block);
    if (r != 0) {
        print_error_msg("ERROR : while processing curves for Parasolid\n");
        return r;
    }
    r = fix_solid_ps(block);
    if (r != 0) {
        print_error_msg("ERROR : while processing solids for Parasolid\n");
        return r;
    }
    // The array and the count are read only now, because the solids pass can append faces and move
    // the array.
    r = prepare_block_faces_ps(block->items, block->count);
    if (r != 0) print_error_msg("ERROR : while processing faces for Parasolid\n");
    return r;
}
