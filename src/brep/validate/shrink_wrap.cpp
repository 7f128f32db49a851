// Shrink wrap of solids: hole search over the inner domains, flood fill of the face sets,
// the direction test of each hole and the rebuilding of the solids that remain.
#include "brep/validate/shrink_wrap.h"

#include "blockops/block_copy.h"
#include "brep/validate/hole_points.h"
#include "brep/validate/loop_walk.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/entity_extents.h"
#include "geom/eval/ranges/extent_boxes.h"
#include "model/block_growth.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Smallest hole limit, and the share of the solid's faces above which the limit grows.
const int SW_MIN_HOLE_LIMIT = 10;
const int SW_HOLE_LIMIT_DIVISOR = 5;
// Below this the leaving direction is taken as lying in the face.
const double SW_FLAT_LEAVE = 1e-6;
// Start of the strip boxes (the box of a face set starts inside out at these values).
const double SW_STRIP_BOX_START = 9999999.0;
const int SW_UNSET = -123456789;

// A live list becomes a solid at the end. SW_REMOVE is only a verdict of the direction test and
// may still be turned back to live when no other list is; an empty list has been dropped or
// absorbed.
enum sw_list_state { SW_LIVE, SW_EMPTY, SW_REMOVE };

// One set of connected faces, by ids of the local copy. During the fill a negative id stands for a
// face that is listed but not expanded.
struct sw_list {
    std::vector<int> faces;
    int state = SW_LIVE;
    int hole = -1;   // index of its hole record, -1 for a body list
};

// leave and vertex are ids of the local copy. The lists refer to these records by index, which
// stays right when lists are dropped or moved.
struct sw_hole {
    int leave = SW_UNSET;
    int vertex = SW_UNSET;
    double normal[3] = {0, 0, 0};
};

// Ids of 0 and below give null, so degenerate uses, vertex loops and cleared face slots need no
// test of their own. It also means that the solid in entry 0 can't be fetched this way.
template <class T> T* sw_record(gco_data* items, int count, int id, int type)
{
    if (id <= 0 || id >= count) return nullptr;
    const gco_data& e = items[id];
    if (!e.header || !e.data || e.header->type != type) return nullptr;
    return static_cast<T*>(e.data);
}

// Owns the working copy and frees it on each way out, including the error returns. Records fetched
// from it must not be used after it goes.
struct sw_local {
    gco_block block{nullptr, 0, 0, 0};
    ~sw_local() { free_gco_block(&block); }
    face* face_at(int id) { return sw_record<face>(block.items, block.count, id, GCO_FACE); }
    edge* edge_at(int id) { return sw_record<edge>(block.items, block.count, id, GCO_EDGE); }
    vertex* vertex_at(int id) { return sw_record<vertex>(block.items, block.count, id, GCO_VERTEX); }
};

// Entry 0 is accepted, since the local copy keeps its solid there. A solid retired by setting
// he_id to -1 no longer counts, which is how replaced solids drop out of sw_solids_after.
bool sw_is_brep(const gco_block* block, int id)
{
    if (!block || id < 0 || id >= block->count) return false;
    const gco_data& e = block->items[id];
    return e.he_id >= 0 && e.header && e.data && (e.header->type == GCO_BREP_CLOSED || e.header->type == GCO_BREP_OPEN);
}

int sw_total_faces(const brep* solid)
{
    int total = 0;
    for (int s = 0; solid->nfaces && s < solid->nshells; s++) total += solid->nfaces[s];
    return total;
}

// Compares without sign, so a face that the fill has negated counts as listed and isn't added
// twice.
bool sw_contains(const std::vector<int>& list, int id)
{
    for (int f : list)
        if (std::abs(f) == std::abs(id)) return true;
    return false;
}

// Grows the block to hold `needed` more entries.
int sw_make_room(gco_block* block, int needed)
{
    // With capacity 100, count 98 and 5 entries needed, the block is asked to grow by 3. The
    // entries may move when it grows, so pointers into items have to be taken again afterwards.
    int free_entries = block->capacity - block->count;
    if (free_entries >= needed) return 0;
    return increase_gco_block_size(block, needed - free_entries);
}

// The B-rep solids among entries from..count - 1 of the block, malloc'ed; *n their number.
int* sw_solids_after(const gco_block* block, int from, int* n)
{
    *n = 0;
    // The extra element gives a real allocation even when no solid is found, so a null result
    // means failure. The caller frees the array.
    int* ids = static_cast<int*>(std::malloc(sizeof(int) * (block->count - from + 1)));
    if (!ids) return nullptr;
    for (int id = from; id < block->count; id++)
        if (sw_is_brep(block, id)) ids[(*n)++] = id;
    return ids;
}

// The hole vertex of one inner domain and the edge leaving it: the loop's vertices are walked
// from the one between the last and the first edge on, and the first with three or more edges
// gives the pair. Entries of the loop that are not edges take no part. 1 with the pair and the
// loop position of the use that starts at the vertex, 0 without.
int sw_find_hole_vertex(sw_local& L, const face* f, int domain, int* leave, int* vertex_id, int* use_position)
{
    const int first = face_loop_first_use(f, domain);
    std::vector<int> positions;
    // Positions count through the whole face, not the loop, because they are handed on to index
    // curvelist.
    for (int k = 0; k < f->nedges[domain]; k++)
        if (f->edgeptr[first + k] > 0 && L.edge_at(f->edgeptr[first + k])) positions.push_back(first + k);
    const int m = (int)positions.size();
    if (m == 0) return 0;
    int last_a = -1, last_b = -1;
    for (int k = 0; k < m; k++) {
        // The step k = 0 pairs the last edge with the first. With four edges the pairs by position
        // are (3, 0), (0, 1), (1, 2) and (2, 3), so each corner is seen once.
        const int a = f->edgeptr[positions[(k + m - 1) % m]], b = f->edgeptr[positions[k]];
        last_a = a;
        last_b = b;
        const edge* ea = L.edge_at(a);
        const edge* eb = L.edge_at(b);
        int shared = -1;
        for (int i = 0; i < 2 && shared < 0; i++)
            if (ea->vertid[i] == eb->vertid[0] || ea->vertid[i] == eb->vertid[1]) shared = ea->vertid[i];
        if (shared < 0) {
            print_error_msg("Error: Unable to find shared vertex between Edges %d and %d\n", a, b);
            return 0;
        }
        const vertex* v = L.vertex_at(shared);
        // Two entries can be just the two loop edges; a third one is needed for an edge that leads
        // away from the loop.
        if (!v || v->ncurves < 3) continue;
        for (int j = 0; j < v->ncurves; j++)
            if (v->edgelist[j] != a && v->edgelist[j] != b && L.edge_at(v->edgelist[j])) {
                *leave = v->edgelist[j];
                *vertex_id = shared;
                *use_position = positions[k];
                return 1;
            }
        // The vertex lists three or more entries but no further live edge. The search ends here
        // and doesn't try the remaining vertices, so the domain is kept.
        print_error_msg("Error: Unable to find other Edge shared by Vertex %d\n", shared);
        return 0;
    }
    // With one edge the only pair was that edge with itself. Its vertex may list just the closed
    // edge and one leaving edge, too few for the test above, so here any other live edge will do.
    if (last_a == last_b) {
        // A loop of one edge: the pair comes from the edge's start vertex.
        const int shared = L.edge_at(last_a)->vertid[0];
        const vertex* v = L.vertex_at(shared);
        for (int j = 0; v && j < v->ncurves; j++)
            if (v->edgelist[j] != last_a && L.edge_at(v->edgelist[j])) {
                *leave = v->edgelist[j];
                *vertex_id = shared;
                *use_position = positions[0];
                return 1;
            }
        print_error_msg("Error: Unable to find other Edge shared by Vertex %d\n", shared);
    }
    return 0;
}

// The outward normal of the face where the use at `position` starts. 0 or -1.
int sw_hole_normal(sw_local& L, int face_id, const face* f, int position, double* normal)
{
    const pcurve* uv_curve = f->curvelist ? f->curvelist[position] : nullptr;
    double out[9];
    bool ok = uv_curve && uv_curve->npoints > 0 && uv_curve->points;
    // The normal is taken at the first uv point of the use that starts at the hole vertex, with
    // the curve's origin added back on.
    if (ok) {
        const double uv[2] = {uv_curve->points[0][0] + uv_curve->origin[0], uv_curve->points[0][1] + uv_curve->origin[1]};
        ok = eval_surface_point_derivs(L.block.items, f->surfid, 1, uv, out) == 0;
    }
    if (!ok) {
        print_error_msg("Error: Unable to evaluate surface for Face gco %d\n", face_id);
        return -1;
    }
    const double* du = out + 3;
    const double* dv = out + 6;
    double n[3] = {du[1] * dv[2] - du[2] * dv[1], du[2] * dv[0] - du[0] * dv[2], du[0] * dv[1] - du[1] * dv[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The cross product follows the surface's own parameter directions; a face with negative dirn
    // looks the other way, so the normal is flipped.
    const double sense = f->dirn < 0 ? -1.0 : 1.0;
    // Where the derivatives are parallel or vanish the normal is left zero. The direction test
    // then gives 0, which counts as a boss, and the faces stay.
    for (int k = 0; k < 3; k++) normal[k] = length > 0.0 ? sense * n[k] / length : 0.0;
    return 0;
}

// Lets the face go of every edge of one domain; the faces the edges still have join the list.
void sw_detach_domain(sw_local& L, int face_id, face* f, int domain, std::vector<int>* list)
{
    const int first = face_loop_first_use(f, domain);
    for (int k = 0; k < f->nedges[domain]; k++) {
        edge* e = L.edge_at(f->edgeptr[first + k]);
        if (!e || f->edgeptr[first + k] <= 0 || e->nface < 1) continue;
        const bool named = e->faceid[0] == face_id || (e->nface > 1 && e->faceid[1] == face_id);
        if (!named) continue;
        // The remaining face moves into slot 0 and the freed slot gets -1: faces {7, 9} without 7
        // become {9, -1}, and 9 starts the fill. As the edge now has one face, the fill can't
        // cross back over the rim.
        if (e->faceid[0] == face_id) e->faceid[0] = e->faceid[1];
        e->nface--;
        e->faceid[e->nface] = -1;
        if (e->nface > 0 && !sw_contains(*list, e->faceid[0])) list->push_back(e->faceid[0]);
    }
}

// Removes the domains marked in `drop` from the face (their uv curves freed); the others keep
// their place and order.
void sw_drop_domains(face* f, const std::vector<char>& drop)
{
    int write = 0, kept_domains = 0;
    for (int d = 0; d < f->ndom; d++) {
        const int first = face_loop_first_use(f, d), n = f->nedges[d];
        if (drop[d]) {
            for (int k = 0; f->curvelist && k < n; k++)
                if (f->curvelist[first + k]) free_pcurve(&f->curvelist[first + k]);
            continue;
        }
        for (int k = 0; k < n; k++) {
            f->edgeptr[write] = f->edgeptr[first + k];
            f->direction[write] = f->direction[first + k];
            if (f->curvelist) f->curvelist[write] = f->curvelist[first + k];
            write++;
        }
        f->nedges[kept_domains++] = n;
    }
    f->ndom = kept_domains;
}

// Flood fill over the faces across the edges of every domain. With `holed_rule` a holed face
// is listed (negated) but not expanded. Entries end positive.
void sw_flood_fill(sw_local& L, std::vector<int>* list, const std::vector<char>& holed, bool holed_rule)
{
    // The list grows while it is walked, each new face being expanded in its turn. An index is
    // used because adding to the vector may move its storage.
    for (size_t i = 0; i < list->size(); i++) {
        const int id = (*list)[i];
        // Negated entries are passed over here, so the fill lists a holed face but goes no further
        // through it.
        const face* f = id > 0 ? L.face_at(id) : nullptr;
        if (!f) continue;
        const int uses = face_use_count(f);
        for (int u = 0; u < uses; u++) {
            const edge* e = f->edgeptr[u] > 0 ? L.edge_at(f->edgeptr[u]) : nullptr;
            // An edge with one face has nothing on its other side. The detached rims are in this
            // state, and that is what separates a hole from its face.
            if (!e || e->nface <= 1) continue;
            const int other = e->faceid[0] == id ? e->faceid[1] : e->faceid[0];
            if (other <= 0 || !L.face_at(other) || sw_contains(*list, other)) continue;
            // From face 5 with a holed neighbour 8 the list becomes {5, -8}, and {5, 8} at the
            // end. The starting faces are positive and so are expanded even when holed. holed has
            // one slot per entry of the copy, so the fills have to run before entries are added.
            list->push_back(holed_rule && holed[other] ? -other : other);
        }
    }
    for (int& id : *list) id = std::abs(id);
}

// A set reached from two ends counts once: of two lists of equal size where the later one's
// first face is in the earlier one, the earlier is emptied.
void sw_drop_repeated_lists(std::vector<sw_list>& lists, size_t from)
{
    for (size_t i = from; i < lists.size(); i++)
        for (size_t j = i + 1; j < lists.size(); j++) {
            if (lists[i].state == SW_EMPTY || lists[j].state == SW_EMPTY || lists[j].faces.empty()) continue;
            // Equal size and one common face are taken as the same set, without comparing the
            // rest. A passage through the solid gives such a pair, {5, 6, 7} from one end and {7,
            // 6, 5} from the other; the later one stays, and its hole decides the direction test.
            if (lists[i].faces.size() == lists[j].faces.size() && sw_contains(lists[i].faces, lists[j].faces[0])) {
                lists[i].faces.clear();
                lists[i].state = SW_EMPTY;
            }
        }
}

// Positions in the vector change here, so an index taken before the call, such as first_body, no
// longer fits.
void sw_drop_empty(std::vector<sw_list>& lists)
{
    std::vector<sw_list> kept;
    for (sw_list& l : lists)
        if (l.state != SW_EMPTY && !l.faces.empty()) kept.push_back(std::move(l));
    lists.swap(kept);
}

// The parameter range of a leaving edge's curve and the evaluation flag it is read with: conic
// angles and pcurve knots natively, a string over its whole length (0 .. 1 normalised). -1 for
// another curve.
int sw_curve_range(sw_local& L, int curve_id, double* range, int* flag)
{
    if (curve_id <= 0 || curve_id >= L.block.count) return -1;
    const gco_data& e = L.block.items[curve_id];
    if (!e.header || !e.data) return -1;
    *flag = 0;
    switch (e.header->type) {
    case GCO_CONIC: {
        const conic* c = static_cast<const conic*>(e.data);
        range[0] = c->start_angle;
        range[1] = c->end_angle;
        return 0;
    }
    case GCO_STRING:
        range[0] = 0.0;
        range[1] = 1.0;
        *flag = 1;
        return 0;
    case GCO_PCURVE: {
        const pcurve* c = static_cast<const pcurve*>(e.data);
        // The count is smaller than the usual npoints + degree + 1 because one knot at each end
        // isn't stored: 4 points of degree 3 have 6 knots here, and the range runs from knots[0]
        // to knots[5].
        const int stored = c->npoints + c->degree - 1;
        if (c->knots && stored > 0) {
            range[0] = c->knots[0];
            range[1] = c->knots[stored - 1];
        } else {
            get_pcurve_extents(c, &range[0], &range[1]);
        }
        return 0;
    }
    default: return -1;
    }
}

// The direction test of one hole: s = leaving direction . outward normal. 0 with s, -1 when
// the leaving edge cannot be evaluated.
int sw_leave_dot(sw_local& L, const sw_hole& hole, double* s)
{
    const edge* e = L.edge_at(hole.leave);
    double range[2];
    int flag = 0;
    // Two parameters with point and first derivative each: the start has its derivative at 3 and
    // the end at 9.
    double out[12];
    if (!e || sw_curve_range(L, e->curvid, range, &flag) != 0 ||
        eval_gco_curve_derivs(L.block.items, e->curvid, 2, range, flag, out) != 0) {
        print_error_msg("Error: Unable to evaluate derivs for curve %d\n", e ? e->curvid : hole.leave);
        return -1;
    }
    // The derivative follows the curve's own direction. When the hole vertex is the edge's end it
    // is reversed, so that the vector points away from the vertex.
    const bool from_start = hole.vertex == e->vertid[0];
    const double sign = from_start ? 1.0 : -1.0;
    const double* d = from_start ? out + 3 : out + 9;
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    *s = 0.0;
    // With unit vectors this is the cosine of the angle to the outward normal: for normal (0, 0,
    // 1) an edge going straight down gives -1, a hole, and one going straight up gives 1, a boss.
    for (int k = 0; length > 0.0 && k < 3; k++) *s += sign * d[k] / length * hole.normal[k];
    if (std::fabs(*s) < SW_FLAT_LEAVE) {
        // Leaving along the face: the far end of the edge tells the side.
        const double* far = from_start ? out + 9 : out + 3;
        *s = 0.0;
        // Not scaled to unit length, since the caller looks only at the sign. An arc that leaves
        // along (1, 0, 0) and ends along (0, 0, -1) gives 0 at first, then a negative value under
        // normal (0, 0, 1), and is taken as a hole.
        for (int k = 0; k < 3; k++) *s += sign * far[k] * hole.normal[k];
    }
    return 0;
}

double sw_list_diagonal(sw_local& L, const std::vector<int>& faces)
{
    double box[6] = {SW_STRIP_BOX_START, SW_STRIP_BOX_START, SW_STRIP_BOX_START,
                     -SW_STRIP_BOX_START, -SW_STRIP_BOX_START, -SW_STRIP_BOX_START};
    // The box starts inside out, so the first extent added sets both corners. If nothing is added
    // the diagonal comes out near 3.46e7, and the list isn't mistaken for a tiny one.
    for (int id : faces) add_face_extent(L.block.items, id, box);
    const double dx = box[3] - box[0], dy = box[4] - box[1], dz = box[5] - box[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Merges each list into the larger lists that contain all its faces.
void sw_merge_contained(std::vector<sw_list>& lists)
{
    const size_t n = lists.size();
    std::vector<std::vector<size_t>> supersets(n);
    for (size_t a = 0; a < n; a++) {
        if (lists[a].state != SW_LIVE || lists[a].faces.empty()) continue;
        for (size_t b = 0; b < n; b++) {
            // Only strictly larger lists qualify, so two equal lists can't absorb each other.
            if (b == a || lists[b].state != SW_LIVE || lists[b].faces.size() <= lists[a].faces.size()) continue;
            bool all = true;
            for (int f : lists[a].faces) all = all && sw_contains(lists[b].faces, f);
            if (all) supersets[a].push_back(b);
        }
    }
    for (size_t a = 0; a < n; a++) {
        if (supersets[a].empty() || lists[a].state != SW_LIVE || lists[a].faces.empty()) continue;
        // The result goes into the first containing list and the others are emptied. With {1, 2}
        // inside {1, 2, 3} and {1, 2, 4, 5}, the first of these becomes {3, 4, 5, 1, 2}, and only
        // that list is left.
        std::vector<int> merged;
        for (size_t b : supersets[a])
            for (int f : lists[b].faces)
                if (!sw_contains(lists[a].faces, f) && !sw_contains(merged, f)) merged.push_back(f);
        merged.insert(merged.end(), lists[a].faces.begin(), lists[a].faces.end());
        lists[supersets[a][0]].faces = merged;
        for (size_t k = 1; k < supersets[a].size(); k++) {
            lists[supersets[a][k]].faces.clear();
            lists[supersets[a][k]].state = SW_EMPTY;
        }
        lists[a].faces.clear();
        lists[a].state = SW_EMPTY;
    }
}

// The shrink wrap of one shell. Hole points go into `hole_block`, messages name `report_id`.
int sw_single_shell(gco_block* block, int solid_id, gco_block* hole_block, int report_id, int* count, int** out)
{
    *count = 0;
    *out = nullptr;
    if (!sw_is_brep(block, solid_id)) return -1;
    const brep* input = static_cast<const brep*>(block->items[solid_id].data);
    const int total_faces = sw_total_faces(input);
    // The variable's presence alone turns the limit off; its value isn't read.
    const bool limited = std::getenv("QN_LIMIT_HOLE_SIZE_OFF") == nullptr;
    // A solid of 200 faces gets a limit of 40, one of 30 faces the minimum of 10, as 30 / 5 is
    // less.
    const int limit = std::max(SW_MIN_HOLE_LIMIT, total_faces / SW_HOLE_LIMIT_DIVISOR);
    int inner_domains = 0;
    for (int k = 0; input->faceid && k < total_faces; k++) {
        const face* f = sw_record<face>(block->items, block->count, input->faceid[k], GCO_FACE);
        if (f && f->ndom > 1) inner_domains += f->ndom - 1;
    }
    // Without an inner domain there is no hole to look for: success with a count of 0 tells the
    // caller that the solid stays as it is. This is decided before the costly copy.
    if (total_faces < 1 || inner_domains == 0) return 0;

    // The work from here on is done on a copy, so a failure on the way leaves the faces and edges
    // of the given solid as they were.
    sw_local L;
    if (copy_brep_block(block->items, solid_id, &L.block) != 0) {
        print_error_msg("Error: Unable to copy solid gco %d to local block\n", report_id);
        return -1;
    }
    brep* solid = static_cast<brep*>(L.block.items[0].data);
    std::vector<char> holed(L.block.count, 0);
    std::vector<int> holed_faces;
    for (int k = 0; k < total_faces; k++) {
        const int id = solid->faceid[k];
        const face* f = L.face_at(id);
        if (f && f->ndom > 1 && !holed[id]) {
            holed[id] = 1;
            holed_faces.push_back(id);
        }
    }

    std::vector<sw_list> lists;
    std::vector<sw_hole> holes;
    for (int face_id : holed_faces) {
        print_info_msg("Process face %d with inner domain\n", face_id);
        face* f = L.face_at(face_id);
        // Slot 0 stays unmarked because the loop below starts at 1, so the outer domain is kept.
        std::vector<char> drop(f->ndom, 0);
        for (int d = 1; d < f->ndom; d++) {
            print_info_msg("Process inner domain index %d\n", d);
            sw_hole hole;
            int position = -1;
            // A domain without a usable leaving edge stays on the face with its edges attached, so
            // a later fill of the body can still cross them.
            if (!sw_find_hole_vertex(L, f, d, &hole.leave, &hole.vertex, &position)) {
                if (f->ndom > 2) print_info_msg("Warning: >1 inner domain on face %d requiring domain retaining\n", face_id);
                continue;
            }
            if (sw_hole_normal(L, face_id, f, position, hole.normal) != 0) return -1;
            sw_list list;
            // The index is taken before the record is added, so it is the position the record gets
            // below.
            list.hole = (int)holes.size();
            sw_detach_domain(L, face_id, f, d, &list.faces);
            holes.push_back(hole);
            lists.push_back(std::move(list));
            drop[d] = 1;
        }
        // Exactly the domains whose edges were let go are dropped; the others stay whole.
        if (std::find(drop.begin(), drop.end(), 1) != drop.end()) sw_drop_domains(f, drop);
    }

    // The fills start only after every holed face has been detached; otherwise an early fill could
    // cross a rim that is cut later.
    for (sw_list& l : lists) sw_flood_fill(L, &l.faces, holed, true);
    // In this mode both ends of a passage keep their own list, so each one is tested and marked.
    const bool every_end = tag_holes == 3;
    if (!every_end) sw_drop_repeated_lists(lists, 0);
    const size_t first_body = lists.size();
    for (int face_id : holed_faces) {
        bool listed = false;
        // Only the hole lists are searched. A holed face found there is already spoken for; one
        // that isn't starts a body list, whose fill also expands through other holed faces.
        for (size_t i = 0; i < first_body && !listed; i++) listed = sw_contains(lists[i].faces, face_id);
        if (listed) continue;
        sw_list body;
        body.faces.push_back(face_id);
        sw_flood_fill(L, &body.faces, holed, false);
        lists.push_back(std::move(body));
    }
    // Body lists are compared with one another only, so a body can't drop out in favour of a hole
    // list of the same size.
    if (!every_end) sw_drop_repeated_lists(lists, first_body);
    sw_drop_empty(lists);
    // Taken before holes are removed or lists merged, since stripping depends on whether the solid
    // fell into at least two sets at this stage.
    const size_t lists_left = lists.size();

    for (sw_list& l : lists) {
        if (l.hole < 0) continue;
        const sw_hole& hole = holes[l.hole];
        double s = 0.0;
        // If the leaving edge can't be evaluated the list stays live: without a verdict no faces
        // are removed.
        if (sw_leave_dot(L, hole, &s) != 0) continue;
        if (s >= 0.0) continue;   // a boss: its faces stay
        if (tag_holes) {
            // The point marks the hole vertex itself, the rim end of the leaving edge.
            const vertex* v = L.vertex_at(hole.vertex);
            if (v) {
                const double at[3] = {v->org[0], v->org[1], v->org[2]};
                const int point = create_hole_location_point(hole_block, at[0], at[1], at[2]);
                print_info_msg("*** Tag Hole at %f %f %f in solid %d ***\n", at[0], at[1], at[2], report_id);
                if (point >= 0) add_hole_point_to_group(hole_block, point);
            }
        }
        // The limit itself is excluded: with a limit of 10, a hole of 9 faces goes and one of 10
        // stays.
        if (!limited || (int)l.faces.size() < limit)
            l.state = SW_REMOVE;
        else
            print_info_msg("Leaving hole with %d faces : maximum faces in a hole is %d\n", (int)l.faces.size(), limit);
    }
    // Tagging only leaves points in hole_block. The marked lists are dropped with the local copy,
    // and the count of 0 reports an unchanged solid.
    if (tag_holes) return 0;

    bool any_live = false;
    for (const sw_list& l : lists) any_live = any_live || l.state == SW_LIVE;
    // With no live list the whole solid would vanish. If sets of 6, 2 and 2 faces are all marked
    // and the solid has 10 faces, the set of 6 is turned back into the body; with two largest sets
    // of equal size none is.
    if (!any_live) {
        int removed = 0;
        size_t largest_size = 0, largest = 0;
        int largest_count = 0;
        for (size_t i = 0; i < lists.size(); i++) {
            if (lists[i].state != SW_REMOVE) continue;
            removed += (int)lists[i].faces.size();
            if (lists[i].faces.size() > largest_size) {
                largest_size = lists[i].faces.size();
                largest = i;
                largest_count = 1;
            } else if (lists[i].faces.size() == largest_size) {
                largest_count++;
            }
        }
        // Every face is in a hole: the one largest set is the body.
        if (removed != 0 && removed == total_faces && largest_count == 1) lists[largest].state = SW_LIVE;
    }
    // Nothing is deleted from the copy here: a face disappears from the result because no
    // remaining list names it.
    for (sw_list& l : lists)
        if (l.state == SW_REMOVE) {
            l.faces.clear();
            l.state = SW_EMPTY;
        }
    // Runs after the marked lists are cleared, so a hole that is to go can't be merged into a
    // body.
    sw_merge_contained(lists);

    const bool strip_runs = strip_val > 0.0 && lists_left >= 2;
    bool stripped = false;
    for (sw_list& l : lists) {
        if (!strip_runs || l.state != SW_LIVE || l.faces.empty()) continue;
        // A list exactly as large as strip_val still goes.
        if (sw_list_diagonal(L, l.faces) <= strip_val) {
            l.faces.clear();
            l.state = SW_EMPTY;
            stripped = true;
        }
    }
    sw_drop_empty(lists);
    if (lists.empty()) {
        // With stripping on but nothing stripped, an empty result is reported and the solid is
        // kept with count 0. In the other cases it is retired, and a count of -1 says that it went
        // without a replacement.
        if (strip_runs && !stripped) {
            print_info_msg("Unable to shrink wrap solid gco %d\n", report_id);
            return 0;
        }
        block->items[solid_id].he_id = -1;
        *count = -1;
        return 0;
    }

    if (sw_make_room(&L.block, (int)lists.size()) != 0) {
        print_error_msg("Memory allocation error\n");
        return -1;
    }
    std::vector<int> results;
    // Each list but the last gets a new entry. The last one takes over entry 0, so the copied
    // solid itself becomes one of the results.
    for (size_t i = 0; i + 1 < lists.size(); i++) {
        int id = -1;
        if (create_sheet_from_faces(&L.block, 0, lists[i].faces.data(), (int)lists[i].faces.size(), &id) != 0) return -1;
        results.push_back(id);
    }
    {
        const std::vector<int>& last = lists.back().faces;
        const int32_t n = (int32_t)last.size();
        // The ids are copied into an int32_t array because create_bsolid takes that type, as the
        // counts do.
        std::vector<int32_t> ids(last.begin(), last.end());
        brep* rebuilt = create_bsolid(BREP_SHELLS, 1, 1, &n, ids.data());
        if (!rebuilt) {
            print_error_msg("Memory allocation error\n");
            return -1;
        }
        // The old record is freed only after its successor exists, so a failed allocation leaves
        // entry 0 intact for the clean-up of the local block.
        free_brep(&solid);
        L.block.items[0].data = rebuilt;
        L.block.items[0].header->type = GCO_BREP_OPEN;
        for (int id : last)
            if (face* f = L.face_at(id)) f->solid = 0;
        results.push_back(0);
    }
    // The open type given to each result so far is provisional; this sets it from the number of
    // faces on the edges.
    for (int id : results) set_solid_open_or_closed(L.block.items, id);

    // The count before the copy marks where the new entries begin, and sw_solids_after searches
    // from there.
    const int from = block->count;
    if (copy_gco_block(&L.block, block) != 0) {
        print_error_msg("Error: Unable to copy shrink wrapped solids to original block\n");
        return -1;
    }
    // The original is retired only once the copy has succeeded, so a failure before this point
    // doesn't lose the solid.
    block->items[solid_id].he_id = -1;
    *out = sw_solids_after(block, from, count);
    return 0;
}

}  // namespace

void set_solid_open_or_closed(gco_data* items, int solid_id)
{
    if (!items || solid_id < 0 || !items[solid_id].data || !items[solid_id].header) return;
    brep* solid = static_cast<brep*>(items[solid_id].data);
    bool open = false;
    const int total = sw_total_faces(solid);
    // The walk ends at the first edge that has fewer than two faces; one is enough to make the
    // solid open. A solid without faces comes out closed.
    for (int k = 0; solid->faceid && k < total && !open; k++) {
        const int face_id = solid->faceid[k];
        if (face_id < 0 || !items[face_id].data || !items[face_id].header || items[face_id].header->type != GCO_FACE)
            continue;
        const face* f = static_cast<const face*>(items[face_id].data);
        const int uses = face_use_count(f);
        for (int u = 0; u < uses && !open; u++) {
            const int edge_id = f->edgeptr[u];
            // Degenerate uses (0) and vertex loops (negative) have no edge to judge and are passed
            // over.
            if (edge_id <= 0 || !items[edge_id].data || !items[edge_id].header ||
                items[edge_id].header->type != GCO_EDGE)
                continue;
            open = static_cast<const edge*>(items[edge_id].data)->nface < 2;
        }
    }
    solid->complet = open ? 1 : 0;
    items[solid_id].header->type = open ? GCO_BREP_OPEN : GCO_BREP_CLOSED;
}

int create_sheet_from_faces(gco_block* block, int source_id, const int* faces, int face_count, int* new_id)
{
    if (new_id) *new_id = -1;
    if (!block || !faces || face_count < 1 || source_id < 0 || source_id >= block->count ||
        !block->items[source_id].header)
        return -1;
    if (sw_make_room(block, 1) != 0) {
        print_error_msg("Memory allocation error\n");
        return -1;
    }
    const int32_t n = face_count;
    std::vector<int32_t> ids(faces, faces + face_count);
    brep* solid = create_bsolid(BREP_SHELLS, 1, 1, &n, ids.data());
    // Read after sw_make_room, because growing the block may move its entries and leave an earlier
    // pointer stale.
    const entity_header* source = block->items[source_id].header;
    entity_header* header = create_entity_header(HEADER_CREATE_FIELDS, GCO_BREP_OPEN, source->layer, 'm', 'y', 'y',
                                                 source->state);
    // One of the two may have been created, so both are released. The block's count hasn't changed
    // yet, and no half-made entry is left behind.
    if (!solid || !header) {
        print_error_msg("Memory allocation error\n");
        free_brep(&solid);
        free_entity_header(&header);
        return -1;
    }
    const int id = block->count;
    gco_data& entry = block->items[id];
    entry.data = solid;
    entry.header = header;
    entry.he_id = block->items[source_id].he_id;
    block->count++;
    gco_data* items = block->items;
    for (int k = 0; k < face_count; k++) {
        // The sheet names existing faces and doesn't copy them, so their owner id has to be moved
        // to the new solid, along with that of the vertices reached below.
        face* f = sw_record<face>(items, block->count, faces[k], GCO_FACE);
        if (!f) continue;
        f->solid = id;
        for (int u = 0; u < f->nedges[0]; u++) {
            const int use = f->edgeptr[u];
            // A negative use is a vertex loop and leads straight to its vertex; a use of 0 gives
            // no edge and so changes nothing.
            if (use < 0) {
                if (vertex* v = sw_record<vertex>(items, block->count, -use, GCO_VERTEX)) v->solid = id;
                continue;
            }
            const edge* e = sw_record<edge>(items, block->count, use, GCO_EDGE);
            for (int j = 0; e && j < 2; j++)
                if (vertex* v = sw_record<vertex>(items, block->count, e->vertid[j], GCO_VERTEX)) v->solid = id;
        }
    }
    *new_id = id;
    return 0;
}

int shrink_wrap_single_shell_solid(gco_block* block, int solid_id, int* count, int** list)
{
    return sw_single_shell(block, solid_id, block, solid_id, count, list);
}

int shrink_wrap_solid(gco_block* block, int solid_id, int* count, int** list)
{
    *count = 0;
    *list = nullptr;
    if (!sw_is_brep(block, solid_id)) return -1;
    const brep* input = static_cast<const brep*>(block->items[solid_id].data);
    // A solid of one shell needs no splitting, so it is handled directly in the caller's block
    // without this function's extra copy.
    if (input->nshells == 1) return shrink_wrap_single_shell_solid(block, solid_id, count, list);
    const int shells = input->nshells;
    if (shells < 1) return 0;
    sw_local L;
    if (copy_brep_block(block->items, solid_id, &L.block) != 0) {
        print_error_msg("Error: Unable to copy solid gco %d to local block\n", solid_id);
        return -1;
    }
    if (sw_make_room(&L.block, shells) != 0) {
        print_error_msg("Memory allocation error\n");
        return -1;
    }
    // The first shell keeps entry 0 of the copy; each further shell gets an entry of its own
    // below.
    std::vector<int> shell_solids(1, 0);
    brep* local = static_cast<brep*>(L.block.items[0].data);
    const entity_header* source = block->items[solid_id].header;
    // Faces of the shells follow one another in faceid: with 6, 4 and 3 faces the second shell
    // starts at 6 and the third at 10.
    int offset = local->nfaces[0];
    for (int s = 1; s < shells; s++) {
        const int32_t n = local->nfaces[s];
        brep* shell = create_bsolid(BREP_SHELLS, 0, 1, &n, local->faceid + offset);
        entity_header* header = create_entity_header(HEADER_CREATE_FIELDS, GCO_BREP_CLOSED, source->layer, 'm', 'y',
                                                     'y', source->state);
        offset += n;
        if (!shell || !header) {
            free_brep(&shell);
            free_entity_header(&header);
            print_error_msg("Memory allocation error\n");
            return -1;
        }
        const int id = L.block.count++;
        L.block.items[id].data = shell;
        L.block.items[id].header = header;
        L.block.items[id].he_id = block->items[solid_id].he_id;
        shell_solids.push_back(id);
    }
    // Only now may the first solid shrink to one shell, since the loop above still reads the
    // counts and face ids of the others. From here sw_total_faces sees just the first shell.
    local->nshells = 1;
    bool changed = false;
    for (int id : shell_solids) {
        int c = 0;
        int* replacing = nullptr;
        // Hole points go straight into the caller's block and messages name the caller's solid, as
        // the shell ids mean nothing outside the copy. A count of -1, a shell that vanished, is a
        // change too; a shell that fails is left as it is.
        if (sw_single_shell(&L.block, id, block, solid_id, &c, &replacing) == 0 && c != 0) changed = true;
        // The ids belong to the local copy and would be wrong in the caller's block; the final
        // list is collected after copying.
        std::free(replacing);
    }
    if (!changed) return 0;
    // Taken after the shells are processed, because hole points may have been appended to the
    // block meanwhile.
    const int from = block->count;
    if (copy_gco_block(&L.block, block) != 0) {
        print_error_msg("Error: Unable to copy shrink wrapped solids to original block\n");
        return -1;
    }
    block->items[solid_id].he_id = -1;
    *list = sw_solids_after(block, from, count);
    // Changes were made but no solid came through, so the empty array is freed and -1 reports a
    // solid that is gone without a replacement, as for a single shell.
    if (*count == 0) {
        std::free(*list);
        *list = nullptr;
        *count = -1;
    }
    return 0;
}
