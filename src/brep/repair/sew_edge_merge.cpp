// Merge of two free edges into one shared edge, and the choice or rebuild of its curve.

#include "brep/repair/sew_edge_merge.h"

#include "brep/fitting/curve_refit.h"
#include "brep/fitting/intersection_projection.h"
#include "brep/fitting/plane_cone_section.h"
#include "brep/repair/degenerate_vertices.h"
#include "brep/repair/sew_common.h"
#include "brep/validate/topology_utils.h"
#include "brep/validate/vertex_position_fix.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "model/assembly_records.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"
#include "model/surface_records.h"

#include <cmath>

namespace {

// Below this fraction of the tolerance the two curves count as the same curve.
const double MERGE_SAME_CURVE_FRACTION = .1;
// Tolerance fraction of the vertex refits after a merge.
const double MERGE_VERTEX_REFIT_FRACTION = .05;
// Tolerance fraction of the point inversions and intersection projections of a string merge.
const double MERGE_PROJECT_FRACTION = .01;
// Degree and degree hint of the pcurve fitted onto the surfaces' intersection.
const int MERGE_FIT_DEGREE = 3;
const int MERGE_FIT_HINT = 1;

double merge_distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// A null vertex counts as not listing the edge, so merge_sew_edges refuses an open edge with a
// missing end vertex instead of reading through null.
int merge_vertex_lists(const vertex* v, int edge_id)
{
    for (int i = 0; v && i < v->ncurves; ++i)
        if (v->edgelist[i] == edge_id) return 1;
    return 0;
}

// Removes every occurrence (all) or the first occurrence of the edge from the vertex's list.
void merge_drop_from_vertex(vertex* v, int edge_id, bool all)
{
    int kept = 0;
    bool dropped = false;
    // Compacts the list in place, keeping its order. With edges {7, 9, 7} and edge 7, all leaves
    // {9}; otherwise only the first goes and {9, 7} stays.
    for (int i = 0; i < v->ncurves; ++i) {
        if (v->edgelist[i] == edge_id && (all || !dropped)) {
            dropped = true;
            continue;
        }
        v->edgelist[kept++] = v->edgelist[i];
    }
    v->ncurves = kept;
}

// The string's point moved onto both surfaces: the midpoint of its feet, or the point on their
// intersection when that lies closer. false when a foot cannot be found.
bool merge_string_point(gco_data* entries, int sa, int sb, double tol, const double* e, double* out)
{
    // The inversions answer the foot with its first derivatives (9 doubles).
    double qa[9], qb[9], uva[2] = {0, 0}, uvb[2] = {0, 0};
    const double t = MERGE_PROJECT_FRACTION * tol;
    // Both feet must be found before out is written, so on false the caller's point is untouched.
    // The parameters found here are passed on to the intersection projection below.
    if (invert_point_on_gco_surface(e, entries, sa, t, 0, 1, qa, uva) != 0) return false;
    if (invert_point_on_gco_surface(e, entries, sb, t, 0, 1, qb, uvb) != 0) return false;
    const double gap = merge_distance(qa, qb);
    for (int k = 0; k < 3; ++k) out[k] = .5 * (qa[k] + qb[k]);
    // The midpoint is half the gap from either foot. Up to a gap of .1 tol it is thus at most .05
    // tol off each surface's foot, and the projection is not tried.
    if (gap > MERGE_SAME_CURVE_FRACTION * tol) {
        // The projection starts from the foot on the first surface. Its result replaces the
        // midpoint only when it lies nearer to it than the gap, which keeps out a point that ran
        // off along the intersection.
        double moved[3] = {qa[0], qa[1], qa[2]}, na[3], nb[3];
        if (project_point_to_surface_intersection(entries, sa, sb, t, moved, na, nb, uva, uvb, 1) == 0 &&
            merge_distance(moved, out) < gap)
            for (int k = 0; k < 3; ++k) out[k] = moved[k];
    }
    return true;
}

}  // namespace

void* copy_curve(void** address, int type)
{
    void* copy = nullptr;
    if (address && *address) {
        if (type == GCO_CONIC) copy = copy_conic((conic**)address);
        else if (type == GCO_STRING) copy = copy_string((string**)address);
        else if (type == GCO_PCURVE) copy = copy_pcurve((pcurve**)address);
        else if (type == GCO_COMP_CRV) copy = copy_comp_crv((comp_crv**)address);
        else print_gco_error(GCO_ERR_BAD_OBJECT, "copy_curve");
    } else {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_curve");
    }
    return copy;
}

void copy_simpler_edge_curve(gco_data* entries, const int* pair, const int* dirs)
{
    const edge* a = sew_edge(entries, pair[0]);
    const edge* b = sew_edge(entries, pair[1]);
    if (!a || !b) return;
    const int ca = a->curvid, cb = b->curvid;
    const int ta = sew_type_of(entries, ca), tb = sew_type_of(entries, cb);
    // The copy takes the place of A's curve while A's vertid order stays as it is, so a curve that
    // runs against A has to be turned first.
    const bool reversed = dirs[0] * dirs[1] < 0;
    void* copy = nullptr;
    int type = ta;
    // Nothing ranks before a string, so A keeps its own whatever B has. From here on A is not a
    // string, and a string on B's side wins outright.
    if (ta == GCO_STRING) return;
    if (tb == GCO_STRING) {
        string* s = copy_string((string**)&entries[cb].data);
        if (s && reversed) reverse_string_points(&s);
        copy = s, type = GCO_STRING;
    } else if (ta == GCO_CONIC) {
        return;
    } else if (tb == GCO_CONIC) {
        conic* c = copy_conic((conic**)&entries[cb].data);
        if (c && reversed) reverse_conic(&c);
        copy = c, type = GCO_CONIC;
    } else if (ta == GCO_PCURVE && tb == GCO_PCURVE) {
        const pcurve* pa = (const pcurve*)entries[ca].data;
        const pcurve* pb = (const pcurve*)entries[cb].data;
        // Degree decides before point count. Against an A of degree 3 with 20 points, a B of
        // degree 2 with 50 points wins, and so does degree 3 with 12; degree 3 with 20 is a tie
        // and A keeps its curve.
        if (!(pb->degree < pa->degree || (pb->degree == pa->degree && pb->npoints < pa->npoints))) return;
        pcurve* c = copy_pcurve((pcurve**)&entries[cb].data);
        if (c && reversed) reverse_pcurve(&c);
        copy = c, type = GCO_PCURVE;
    } else {
        return;
    }
    if (!copy) return;   // a failed copy keeps A's own curve
    // The old record is freed only once the copy exists. The entry and its header stay and only
    // data and type change, so the curve id held in A remains valid.
    free_entity_data(entries, ca);
    entries[ca].data = copy;
    entries[ca].header->type = (int8_t)type;
}

int merge_edge_curves(gco_data* entries, const int* pair, double tol, void** out, int* out_type)
{
    const edge* a = sew_edge(entries, pair[0]);
    const edge* b = sew_edge(entries, pair[1]);
    const int ca = a->curvid, cb = b ? b->curvid : -1;
    const int ta = sew_type_of(entries, ca), tb = sew_type_of(entries, cb);
    *out = nullptr;
    *out_type = ta;
    const face* fa = sew_face(entries, a->faceid[0]);
    // merge_sew_edges has already entered B's face as A's second one when it calls this. For an A
    // that still has one face, the second surface comes from B.
    const face* fb = sew_face(entries, a->nface == 2 ? a->faceid[1] : (b ? b->faceid[0] : -1));
    const int sa = fa ? fa->surfid : -1, sb = fb ? fb->surfid : -1;
    const int ka = sew_type_of(entries, sa), kb = sew_type_of(entries, sb);
    if (ta == GCO_CONIC && tb == GCO_CONIC && sa >= 0 && sb >= 0) {
        // Plane and surface of revolution may come in either order. Two surfaces of the same kind
        // leave one id at -1, and the conics then go on to the pcurve fit below.
        const int plane_id = ka == GCO_PLANE ? sa : (kb == GCO_PLANE ? sb : -1);
        const int srev_id = ka == GCO_SREVOLUTION ? sa : (kb == GCO_SREVOLUTION ? sb : -1);
        conic* section = nullptr;
        if (plane_id >= 0 && srev_id >= 0 &&
            intersect_srev_cone_with_plane((const srevolution*)entries[srev_id].data,
                                           (const plane*)entries[plane_id].data, &section) == 0 && section) {
            *out = section;
            *out_type = GCO_CONIC;
            return 0;
        }
    } else if (ta == GCO_STRING && tb == GCO_STRING && sa >= 0 && sb >= 0) {
        // The ends are moved on a copy; A's entry stays as it is until the caller swaps the record
        // in.
        string* s = copy_string((string**)&entries[ca].data);
        double pts[6], dir[3];
        if (s && get_string_line(s, pts, dir) == 0) {
            double ends[2][3];
            bool moved = true;
            // Both ends are worked out before either is set. If one fails, the copy is returned
            // with both ends unmoved, never with just one shifted.
            for (int k = 0; k < 2 && moved; ++k) moved = merge_string_point(entries, sa, sb, tol, pts + 3 * k, ends[k]);
            if (moved) {
                set_string_end_point(s, ends[0], 0);
                set_string_end_point(s, ends[1], 1);
            }
        }
        if (s) {
            *out = s;
            *out_type = GCO_STRING;
            return 0;
        }
    }
    if (ta != GCO_STRING && sa >= 0 && sb >= 0) {
        // The refit works on the entity itself; a string source would lose its record there.
        pcurve* fitted = nullptr;
        if (refit_curve_as_pcurve(entries, ca, MERGE_FIT_DEGREE, MERGE_FIT_HINT, sa, sb, MERGE_SAME_CURVE_FRACTION * tol,
                                  &fitted) == 0 &&
            fitted) {
            *out = fitted;
            *out_type = GCO_PCURVE;
            return 0;
        }
        // A curve left behind by a fit that reported failure is released here, and the result
        // falls back to a plain copy of A's curve.
        if (fitted) free_pcurve(&fitted);
    }
    *out = copy_curve(&entries[ca].data, ta);
    *out_type = ta;
    return 0;
}

int merge_sew_edges(gco_data* entries, const int* pair, const int* dirs, double offset, double tol)
{
    const int a_id = pair[0], b_id = pair[1];
    edge* a = sew_edge(entries, a_id);
    edge* b = sew_edge(entries, b_id);
    if (!a || !b) return SEW_NOT_MERGED;
    const int f_id = b->faceid[0];
    face* f = sew_face(entries, f_id);
    int loop = -1, position = -1, index = -1;
    // The index found here addresses both edgeptr and direction of B's face, where A takes over
    // B's entry.
    if (!f || f->ndom < 1 || find_edge_in_face_loops(f, b_id, &loop, &position, &index) != 0) return SEW_NOT_MERGED;
    const int v0_id = a->vertid[0], v1_id = a->vertid[1];
    vertex* v0 = sew_vertex(entries, v0_id);
    vertex* v1 = sew_vertex(entries, v1_id);
    // Both end vertices must list B before anything changes, so that a refusal leaves the
    // sewing with consistent vertex edge lists.
    if (v0_id != v1_id && (!merge_vertex_lists(v0, b_id) || !merge_vertex_lists(v1, b_id))) return SEW_NOT_MERGED;
    f->edgeptr[index] = a_id;
    // The loop must still be walked the same way with A in it. If B was used with -1 and runs
    // against A (product -1), the entry becomes 1.
    f->direction[index] *= dirs[0] * dirs[1];
    // The second face has to be entered before the curve is rebuilt, since merge_edge_curves reads
    // it from A.
    a->faceid[1] = f_id;
    a->nface = 2;
    sew_trace("Merge edge %d with edge %d between vertices %d & %d, faces %d & %d\n", a_id, b_id, v0_id, v1_id,
              a->faceid[0], f_id);
    // With tol .01 the limit is .001: an offset of .0005 takes the simpler of the two curves, one
    // of .004 has the curve rebuilt between the surfaces.
    if (offset < MERGE_SAME_CURVE_FRACTION * tol) {
        copy_simpler_edge_curve(entries, pair, dirs);
    } else {
        void* merged = nullptr;
        int type = 0;
        merge_edge_curves(entries, pair, tol, &merged, &type);
        // Without a rebuilt curve A simply keeps its own; the topology is joined either way.
        if (merged) {
            free_entity_data(entries, a->curvid);
            entries[a->curvid].data = merged;
            entries[a->curvid].header->type = (int8_t)type;
        }
    }
    // B's curve and record are needed up to this point, by the curve choice above and for the
    // curvid read here. The curve's slot therefore goes first and the edge's slot last.
    sew_free_slot(entries, b->curvid);
    sew_free_slot(entries, b_id);
    // A closed edge has one vertex for both ends, which may list B twice, so every occurrence is
    // dropped in one pass. The check above covers only open edges, so the vertex may be null here.
    if (v0_id == v1_id) {
        if (v0) {
            merge_drop_from_vertex(v0, b_id, true);
            fix_vertex_position_from_edges(entries, v0_id, MERGE_VERTEX_REFIT_FRACTION * tol);
        }
        return 0;
    }
    // B's slot is already freed, so each vertex must drop it before its position is refitted. By
    // now A also has its final curve.
    for (int k = 0; k < 2; ++k) {
        merge_drop_from_vertex(k == 0 ? v0 : v1, b_id, false);
        fix_vertex_position_from_edges(entries, k == 0 ? v0_id : v1_id, MERGE_VERTEX_REFIT_FRACTION * tol);
    }
    return 0;
}
