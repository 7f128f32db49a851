// One-face B-reps around surface entities: open surfaces with up to four boundary sides,
// closed surfaces with seam edges used twice by their face.
#include "geom/nurbs/entities/one_face_brep.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/curve_length.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/iso_curves.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/gco_entries.h"
#include "model/relations.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <vector>

namespace {

// A side shorter than this (model units, not scaled) is degenerate.
const double MIN_SIDE_LENGTH = 0.001;
// Degeneracy tolerance .001 mm in model units; the unscaled value for a tiny units factor.
const double DEGENERACY_MM = 0.001;
const double MIN_UNITS_FACTOR = 1e-6;
const int BREP_HEADER_TYPE = 27;
// Iso curve of each side: direction and normalised parameter.
const int SIDE_DIRECTION[4] = {2, 1, 2, 1};
// Read in pairs with SIDE_DIRECTION: side 0 is the low v side, 1 the high u side, 2 the high v
// side and 3 the low u side. Consecutive sides therefore share a corner, and the loop code below
// relies on this order.
const double SIDE_PARAMETER[4] = {0.0, 1.0, 1.0, 0.0};

// At most one of made and degenerate is set. Neither is set for a side that was skipped because it
// collapses or because it repeats a seam. The closed-surface code places vertices at start even
// when the side is degenerate.
struct side {
    bool made = false;         // a curve was kept
    bool degenerate = false;   // made, measured and found too short
    int curve = -1;            // slot of the curve
    double start[3] = {0, 0, 0};
};

double degeneracy_tolerance()
{
    // With a units factor of 25.4 the result is .001 / 25.4, about 3.9e-5 model units. The lower
    // bound keeps a zero or tiny factor out of the division.
    return units_factor > MIN_UNITS_FACTOR ? DEGENERACY_MM / units_factor : DEGENERACY_MM;
}

int layer_of(const gco_data* entries, int id)
{
    return entries[id].header ? entries[id].header->layer : 0;
}

// Null data counts as a failure, so callers can pass the result of a create call straight in. On
// failure the slot's contents are released. Header and data are overwritten without a look at the
// old ones, so the slot must be empty.
int put_entity(gco_data* entries, int slot, int type, int layer, char state, void* data)
{
    entries[slot].header = create_entity_header(HEADER_CREATE_FIELDS, type, layer, 'm', 'y', 'y', state);
    entries[slot].data = data;
    if (!entries[slot].header || !data) {
        release_entry_contents(entries, slot);
        return -1;
    }
    return 0;
}

// A plane's side k as the straight line along its parameter box (the iso curve the iso-curve
// service does not make for planes), in the direction the side is made.
int plane_side_line(gco_data* entries, int surface_id, int k, void** curve)
{
    double box[4];
    get_surface_param_range(entries, surface_id, box);
    // The box is ordered umin, vmin, umax, vmax. A corner's index is 1 for high u plus 2 for high
    // v, which is how the ends table below picks its pairs.
    const double corner[4][2] = {{box[0], box[1]}, {box[2], box[1]}, {box[0], box[3]}, {box[2], box[3]}};
    // Sides as made: v = vmin and v = vmax run in +u, u = umax and u = umin in +v.
    const int ends[4][2] = {{0, 1}, {1, 3}, {2, 3}, {0, 2}};
    double uv[4] = {corner[ends[k][0]][0], corner[ends[k][0]][1], corner[ends[k][1]][0], corner[ends[k][1]][1]};
    double pts[6];
    if (eval_gco_surface_points(entries, surface_id, 2, uv, pts) != 0)
        return -1;
    string* line = create_string(STRING_OP_POINTS, 2, pts[0], pts[1], pts[2], pts[3], pts[4], pts[5], STRING_OP_END);
    if (!line)
        return -1;
    *curve = line;
    return 0;
}

// Makes side k's iso curve at *slot, reversed for the sides run backwards, and measures it.
// A degenerate side's curve is freed and its slot reused; its start point is still set.
int make_side(gco_data* entries, int surface_id, int k, int* slot, side& s)
{
    int type = 0;
    void* curve = nullptr;
    if (entries[surface_id].header->type == GCO_PLANE) {
        if (plane_side_line(entries, surface_id, k, &curve) != 0)
            return -1;
        type = GCO_STRING;
    } else if (get_surface_iso_curve(entries, surface_id, SIDE_DIRECTION[k], SIDE_PARAMETER[k], 1, &type, &curve) != 0
               || !curve) {
        return -1;
    }
    // From here the curve sits in the block entry, so the later failure paths release the entry
    // and not the curve itself.
    if (put_entity(entries, *slot, type, layer_of(entries, surface_id), 'g', curve) != 0)
        return -1;
    double length = 0.0;
    if (calc_gco_curve_length(entries, *slot, &length) != 0) {
        release_entry_contents(entries, *slot);
        return -1;
    }
    // Sides 2 and 3 are made in +u and +v but the loop runs them the other way. The reversal must
    // come before the start point is evaluated, so that start is the corner where the loop enters
    // the side: (umax, vmax) for side 2, (umin, vmax) for side 3.
    if (k >= 2)
        reverse_gco_curve(&entries[*slot]);
    const double zero = 0.0;
    if (eval_gco_curve(entries, *slot, 1, &zero, 1, s.start) != 0) {
        release_entry_contents(entries, *slot);
        return -1;
    }
    // *slot is not advanced here, so the next side is made in the same slot and the curves stay
    // contiguous.
    if (length < MIN_SIDE_LENGTH) {
        s.degenerate = true;
        release_entry_contents(entries, *slot);
        return 0;
    }
    s.made = true;
    s.curve = (*slot)++;
    return 0;
}

// A seam edge names the same face twice, once for each use in the loop; other edges have -1 as
// second face. The face and vertex slots are ids worked out beforehand and may still be empty at
// this point.
int make_edge(gco_data* entries, int slot, int curve, int face, bool seam, int v0, int v1, int layer)
{
    const int faces[2] = {face, seam ? face : -1};
    const int verts[2] = {v0, v1};
    return put_entity(entries, slot, GCO_EDGE, layer, 'g', create_edge(EDGE_IDS, curve, seam ? 2 : 1, faces, verts));
}

// An edge id of 0 stands for a side without an edge and is dropped. Repeated ids are kept on
// purpose: an edge that both starts and ends at this vertex is listed twice.
int make_vertex(gco_data* entries, int slot, const double* at, int brep, std::vector<int> edges, int layer)
{
    std::vector<int> kept;
    for (int e : edges)
        if (e > 0)
            kept.push_back(e);
    return put_entity(entries, slot, GCO_VERTEX, layer, 'g',
                      create_vertex(VERTEX_EDGES, at, brep, (int)kept.size(), kept.data()));
}

int make_brep(gco_data* entries, int slot, int face, int complet, int layer)
{
    const int nfaces = 1;
    return put_entity(entries, slot, BREP_HEADER_TYPE, layer, 'n', create_bsolid(BREP_SHELLS, complet, 1, &nfaces, &face));
}

// he_id of every slot made, the surface's state, and its lists copied to the solid.
void finish_brep(gco_data* entries, int surface_id, int first_slot, int end_slot, int brep)
{
    // The range runs from the first curve to one past the face, so curves, edges, vertices, solid
    // and face get the surface's he_id.
    for (int s = first_slot; s < end_slot; s++)
        entries[s].he_id = entries[surface_id].he_id;
    if (entries[surface_id].header)
        entries[surface_id].header->state = 'g';
    if (check_gco_object(GCO_ATTRIBUTES_CODE, &entries[surface_id].attributes) == 0)
        entries[brep].attributes = copy_attributes(&entries[surface_id].attributes);
    if (check_gco_object(GCO_RELATIONS_CODE, &entries[surface_id].relations) == 0)
        entries[brep].relations = copy_relations(&entries[surface_id].relations);
}

} // namespace

// Builds a face with one loop of four edges around the parameter box. A side whose edge id is 0
// still gets its parameter curve, so the loop stays closed in (u, v). *next_slot moves on only
// when the face has been stored.
int create_surface_box_face(gco_data* entries, int brep_id, int surface_id,
                            const int* edge_ids, const int* senses, double umin, double umax,
                            double vmin, double vmax, int* next_slot)
{
    const double corner[4][2] = {{umin, vmin}, {umax, vmin}, {umax, vmax}, {umin, vmax}};
    face* f = create_face(FACE_ARRAYS, brep_id, surface_id, 1, 4, 1);
    if (!f)
        return -1;
    f->nedges[0] = 4;
    for (int k = 0; k < 4; k++) {
        f->edgeptr[k] = edge_ids[k];
        f->direction[k] = senses[k];
        const double* a = corner[k];
        const double* b = corner[(k + 1) % 4];
        // The poles are relative to the origin, which is corner k. For u 0 to 2 and v 0 to 1, side
        // 2 has origin (2, 1) and poles (0, 0) and (-2, 0). The curve follows the loop whatever
        // the edge's sense is.
        const double poles[8] = {0, 0, 0, 1, b[0] - a[0], b[1] - a[1], 0, 1};
        const double knots[2] = {0, 1}, origin[3] = {a[0], a[1], 0}, extents[2] = {0, 1};
        f->curvelist[k] = create_pcurve(PCURVE_NURBS, 1, 2, poles, knots, origin, 0, extents, 0, 0, 0, 1, 0);
        if (!f->curvelist[k]) {
            free_face(&f);
            return -1;
        }
    }
    if (put_entity(entries, *next_slot, GCO_FACE, 0, 'g', f) != 0)
        return -1;
    (*next_slot)++;
    return 0;
}

// Closed surfaces are handed on; the rest of the function builds the open case. *brep_id and
// *next_slot are written only on success.
int analytic_surface_to_nurbs_brep(gco_data* entries, int surface_id, int* brep_id,
                                   int* next_slot)
{
    if (!entries || surface_id < 0 || !entries[surface_id].header || !entries[surface_id].data)
        return -1;
    int uclosed = 0, vclosed = 0;
    double box[4];
    if (get_surface_closed_condition(entries, surface_id, &uclosed, &vclosed, box) == 0 && (uclosed || vclosed))
        return make_closed_surface_face_brep(entries, surface_id, uclosed, vclosed, box, brep_id, next_slot);
    int uflags = 0, vflags = 0;
    get_gco_surface_degeneracy_tol(entries, surface_id, degeneracy_tolerance(), &uflags, &vflags, box);
    // A flag value of 1 means the low end collapses, 2 the high end and 3 both. Collapsed v ends
    // remove sides 0 and 2, collapsed u ends remove sides 3 and 1.
    const bool skip[4] = {vflags == 1 || vflags == 3, uflags == 2 || uflags == 3, vflags == 2 || vflags == 3,
                          uflags == 1 || uflags == 3};
    const int first = *next_slot;
    int slot = first;
    side sides[4];
    for (int k = 0; k < 4; k++)
        if (!skip[k] && make_side(entries, surface_id, k, &slot, sides[k]) != 0)
            return -1;
    std::vector<int> kept;
    for (int k = 0; k < 4; k++)
        if (sides[k].made)
            kept.push_back(k);
    const int n = (int)kept.size();
    // Slots are fixed before anything is stored, because edges, vertices and the solid refer to
    // each other and to the face. With first = 10 and three kept sides: curves 10 to 12, edges 13
    // to 15, vertices 16 to 18, solid 19, face 20.
    const int edge0 = slot, vertex0 = slot + n, brep = slot + 2 * n, face_slot = brep + 1;
    const int layer = layer_of(entries, surface_id);
    int edge_ids[4] = {0, 0, 0, 0};
    const int senses[4] = {1, 1, 1, 1};
    // Edge i joins vertex i to the next one, and the last edge returns to vertex 0. Where a side
    // was dropped, its neighbours meet in one vertex.
    for (int i = 0; i < n; i++) {
        edge_ids[kept[i]] = edge0 + i;
        if (make_edge(entries, edge0 + i, sides[kept[i]].curve, face_slot, false, vertex0 + i, vertex0 + (i + 1) % n,
                      layer) != 0)
            return -1;
    }
    // Vertex i belongs to the edge it starts and to the one before. Adding n keeps the index from
    // going negative: for i = 0 and n = 4 it gives 3.
    for (int i = 0; i < n; i++)
        if (make_vertex(entries, vertex0 + i, sides[kept[i]].start, brep, {edge0 + i, edge0 + (i + n - 1) % n},
                        layer) != 0)
            return -1;
    if (make_brep(entries, brep, face_slot, 1, layer) != 0)
        return -1;
    slot = face_slot;
    get_surface_param_range(entries, surface_id, box);
    if (create_surface_box_face(entries, brep, surface_id, edge_ids, senses, box[0], box[2], box[1], box[3], &slot) != 0)
        return -1;
    finish_brep(entries, surface_id, first, slot, brep);
    *brep_id = brep;
    *next_slot = slot;
    return 0;
}

int make_closed_surface_face_brep(gco_data* entries, int surface_id, int uclosed, int vclosed,
                                  const double* uv_box, int* brep_id, int* next_slot)
{
    const int closures = (uclosed ? 1 : 0) + (vclosed ? 1 : 0);
    if (!entries || surface_id < 0 || !uv_box || closures < 1)
        return -1;
    const bool uc = uclosed != 0, vc = vclosed != 0;
    const int first = *next_slot;
    int slot = first;
    side sides[4];
    // On a surface closed in v, side 2 coincides with side 0; closed in u, side 3 coincides with
    // side 1. The repeated side gets no curve, and its partner's edge serves both.
    bool seam_side[4] = {false, false, vc, uc};
    // A side collapsed to a point (a sphere's poles) may have no iso curve at all: it is then
    // degenerate with its start at the surface's corner.
    int uflags = 0, vflags = 0;
    double range[4];
    get_gco_surface_degeneracy_tol(entries, surface_id, degeneracy_tolerance(), &uflags, &vflags, range);
    const bool collapsed[4] = {vflags == 1 || vflags == 3, uflags == 2 || uflags == 3, vflags == 2 || vflags == 3,
                               uflags == 1 || uflags == 3};
    const double corner[4][2] = {{uv_box[0], uv_box[1]}, {uv_box[2], uv_box[1]}, {uv_box[2], uv_box[3]},
                                 {uv_box[0], uv_box[3]}};
    for (int k = 0; k < 4; k++) {
        // A failed side is accepted only when the degeneracy flags say it collapses; any other
        // failure ends the build.
        if (seam_side[k] || make_side(entries, surface_id, k, &slot, sides[k]) == 0)
            continue;
        if (!collapsed[k] || eval_gco_surface_points(entries, surface_id, 1, corner[k], sides[k].start) != 0)
            return -1;
        sides[k].degenerate = true;
    }
    // Two vertices are needed when a single seam joins two distinct ends, as on a cylinder. One is
    // enough when both directions close or the seam itself is degenerate.
    const int K = (closures == 2 || (uc && sides[1].degenerate) || (vc && sides[0].degenerate)) ? 1 : 2;
    // Edges follow the curves in side order.
    int edge_of[4] = {0, 0, 0, 0}, c = 0;
    for (int k = 0; k < 4; k++)
        if (sides[k].made)
            edge_of[k] = slot + c++;
    // A cylinder closed in u with first = 10 has curves 10 to 12, edges 13 to 15, vertices 16 and
    // 17, solid 18 and face 19.
    const int v0 = slot + c, v1 = K == 2 ? v0 + 1 : v0, brep = v0 + K, face_slot = brep + 1;
    const int layer = layer_of(entries, surface_id);
    // Ends of each side's edge and whether it is a seam.
    int from[4] = {v0, v0, v0, v0}, to[4] = {v0, v0, v0, v0};
    bool seam[4] = {false, false, false, false};
    if (closures == 2) {
        seam[0] = seam[1] = true;
    } else if (vc) {
        // The seam runs in +u from v0 to v1. Side 3 is a ring at v0 and side 1 a ring at v1,
        // unless the seam is degenerate and both rings share v0.
        seam[0] = true;
        to[0] = v1;
        from[1] = to[1] = sides[0].degenerate ? v0 : v1;
    } else {
        // Same pattern with the directions swapped: the seam is side 1, with ring side 0 at v0 and
        // ring side 2 at v1.
        seam[1] = true;
        to[1] = v1;
        from[2] = to[2] = sides[1].degenerate ? v0 : v1;
    }
    for (int k = 0; k < 4; k++)
        if (sides[k].made
            && make_edge(entries, edge_of[k], sides[k].curve, face_slot, seam[k], from[k], to[k], layer) != 0)
            return -1;
    const int S0 = edge_of[0], S1 = edge_of[1], S2 = edge_of[2], S3 = edge_of[3];
    int rc = 0;
    if (closures == 2) {
        // With a single vertex a seam has both its ends there, hence the pairs. A degenerate seam
        // has no edge and is left out.
        std::vector<int> list = sides[0].degenerate ? std::vector<int>{S1, S1} : std::vector<int>{S0, S0};
        if (!sides[0].degenerate && !sides[1].degenerate)
            list.insert(list.end(), {S1, S1});
        rc = make_vertex(entries, v0, sides[0].start, brep, list, layer);
    } else if (vc) {
        if (sides[0].degenerate) {
            rc = make_vertex(entries, v0, sides[0].start, brep, {S1, S1, S3, S3}, layer);
        } else {
            // The seam touches v0 with one end and is listed once; the ring of side 3 starts and
            // ends there and is listed twice.
            rc = make_vertex(entries, v0, sides[0].start, brep,
                             sides[3].degenerate ? std::vector<int>{S0} : std::vector<int>{S0, S3, S3}, layer);
            if (rc == 0)
                rc = make_vertex(entries, v1, sides[1].start, brep,
                                 sides[1].degenerate ? std::vector<int>{S0} : std::vector<int>{S0, S1, S1}, layer);
        }
    } else {
        if (sides[1].degenerate) {
            rc = make_vertex(entries, v0, sides[0].start, brep, {S0, S0, S2, S2}, layer);
        } else {
            rc = make_vertex(entries, v0, sides[0].start, brep,
                             sides[0].degenerate ? std::vector<int>{S1} : std::vector<int>{S1, S0, S0}, layer);
            // Side 2 was reversed, so its start is (umax, vmax), the point where the seam on side
            // 1 ends.
            if (rc == 0)
                rc = make_vertex(entries, v1, sides[2].start, brep,
                                 sides[2].degenerate ? std::vector<int>{S1} : std::vector<int>{S1, S2, S2}, layer);
        }
    }
    if (rc != 0 || make_brep(entries, brep, face_slot, closures == 2 ? 0 : 1, layer) != 0)
        return -1;
    // The loop passes a seam a second time in the opposite direction, hence sense -1. Closed in u
    // only, the edges are S0, S1, S2, S1 with senses 1, 1, 1, -1; closed both ways, S0, S1, S0, S1
    // with 1, 1, -1, -1.
    int edge_ids[4] = {S0, S1, S2, S3}, senses[4] = {1, 1, 1, 1};
    if (vc) {
        edge_ids[2] = S0;
        senses[2] = -1;
    }
    if (uc) {
        edge_ids[3] = S1;
        senses[3] = -1;
    }
    // The edges, vertices and solid were stored by computed index, so slot still points just after
    // the curves and has to jump to the face.
    slot = face_slot;
    if (create_surface_box_face(entries, brep, surface_id, edge_ids, senses, uv_box[0], uv_box[2], uv_box[1],
                                uv_box[3], &slot) != 0)
        return -1;
    finish_brep(entries, surface_id, first, slot, brep);
    *brep_id = brep;
    *next_slot = slot;
    return 0;
}
