// Second phase of the iso split of a face: the uv curves sorted by side of the line, joined
// into the outer loops of the new faces, closed by new edges along the line (each made once
// and shared by the faces on both sides), each face on its own trimmed copy of the surface,
// the loops that never reach the line given to the face that holds them, and the old surface
// deleted when no other face uses it.
#include "brep/validate/iso_face_split.h"

#include "brep/validate/iso_split_journal.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/topology_utils.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/iso_curves.h"
#include "geom/eval/ranges/partial_psurface_copy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/surface_trim.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Marker of a curve end not linked yet.
const int ISO_UNLINKED = -10000;
// Distances along the line of this size or more are not taken when a gap is closed.
const double ISO_GAP_LIMIT = 1.0e6;
// Key of the partially-degenerate mark of a surface, and its value.
const int ISO_PARTIAL_DEGENERATE_KEY = 200108;
const int ISO_PARTIAL_DEGENERATE_VALUE = 6;

int iso_assembly_fail(const char* message)
{
    print_error_msg("%s", message);
    return -1;
}

double iso_end_coord(const pcurve* c, int end, int k)
{
    const int i = end == 0 ? 0 : c->npoints - 1;
    return c->points[i][k] + c->origin[k];
}

// One new edge along the line: made by the first face that needs it, taken reversed by the
// face across the line.
struct iso_edge_record {
    int first_vertex, second_vertex, sense, edge_id;
};

// Work of one assembly.
struct iso_assembly {
    gco_block* block;
    int face_id;
    int direction;
    double value;
    int n;
    face* old;                        // the face record being split (owned until the end)
    int old_surface;
    std::vector<int> side, on_line, used;
    std::vector<int> start_link, end_link;
    std::vector<double> start_uv, end_uv;
    std::vector<iso_edge_record> iso_edges;
    std::vector<int> made_faces;      // gco_ids of the assembled faces, in order
    std::vector<int> made_sides;
    std::vector<double> made_offsets; // per face: the offset to subtract in the split coordinate
    int loop_sense = 1;               // 1 when the outer loop runs counter-clockwise in (u, v)
};

gco_data* iso_items(iso_assembly& a) { return a.block->items; }

// A new entry behind the count with a fresh header of the type; its id, or -1.
int iso_new_entry(iso_assembly& a, int type, int layer, int he_id)
{
    if (iso_journal_reserve(active_iso_journal, 1) != 0) return -1;
    const int id = a.block->count;
    gco_data& e = a.block->items[id];
    e.header = create_entity_header(600, type, layer, 'm', 'y', 'y', 'g');
    if (!e.header) return -1;
    e.he_id = he_id;
    e.mark = -1;
    a.block->count++;
    return id;
}

int iso_layer(iso_assembly& a, int id)
{
    const entity_header* h = iso_items(a)[id].header;
    return h ? h->layer : 0;
}

// The vertex at the end (or start) of use u of the old face; a use without an edge takes the
// start of the use after it (for its end) or the end of the use before it (for its start).
int iso_use_vertex(iso_assembly& a, int u, bool end)
{
    const face* f = a.old;
    int domain = 0, first = 0;
    while (domain < f->ndom && u >= first + f->nedges[domain]) first += f->nedges[domain++];
    const int count = f->nedges[domain];
    for (int step = 0; step < count; ++step) {
        const int w = first + ((u - first) + (end ? step : -step) % count + count) % count;
        const int e = f->edgeptr[w];
        if (e <= 0) continue;
        const edge* ed = (const edge*)iso_items(a)[e].data;
        if (!ed) return -1;
        // The use itself: its own end; a neighbour after it: its start; before it: its end.
        const bool at_end = step == 0 ? end : !end;
        return (f->direction[w] >= 0) == at_end ? ed->vertid[1] : ed->vertid[0];
    }
    return -1;
}

int find_next_iso_boundary_curve(iso_assembly& a, double at, int side, int* next)
{
    // Along the line a counter-clockwise loop of the low side runs up in v (direction 1) and
    // back in u (direction 2); a clockwise outer loop (a face against its surface's normal)
    // runs the other way.
    const int travel = a.loop_sense * (((side == 1 && a.direction == 1) || (side == 2 && a.direction == 2)) ? 1 : -1);
    double best = ISO_GAP_LIMIT;
    *next = -1;
    for (int i = 0; i < a.n; ++i) {
        if (a.side[i] != side || a.start_link[i] != 1) continue;
        const double d = (a.start_uv[i] - at) * travel;
        if (d >= 0 && d < best) {
            best = d;
            *next = i;
        }
    }
    return *next >= 0 ? 0 : -1;
}

int close_split_face_loop(iso_assembly& a, int start, std::vector<int>* loop, int* gaps)
{
    loop->assign(1, start);
    a.used[start] = 1;
    *gaps = 0;
    int cur = start;
    for (int step = 0; step < a.n; ++step) {
        int next = -1;
        if (a.end_link[cur] == 1) {
            if (find_next_iso_boundary_curve(a, a.end_uv[cur], a.side[start], &next) != 0)
                return iso_assembly_fail("Error in split face assembly - unlinked gap in boundary\n");
            ++*gaps;
        } else {
            if (a.end_link[cur] == ISO_UNLINKED || a.end_link[cur] > 0)
                return iso_assembly_fail("Error in split face assembly - face not closed\n");
            next = -a.end_link[cur];
        }
        if (next == start) return 0;
        if (next < 0 || next >= a.n || a.used[next])
            return iso_assembly_fail("Error in split face assembly - face not closed\n");
        loop->push_back(next);
        a.used[next] = 1;
        cur = next;
    }
    return iso_assembly_fail("Error in split face assembly - face not closed\n");
}

// The copy of the old surface for one side, trimmed to that side; *offset is what the uv
// curves of the face must lose in the split coordinate to refer to it.
int trim_split_surface(iso_assembly& a, int side, int* new_surface, double* offset)
{
    gco_data* items = iso_items(a);
    const int sid = a.old_surface, k = a.direction - 1;
    const int type = entity_type(items, sid);
    double box[4];
    get_surface_param_range(items, sid, box);
    const double lo = side == 1 ? box[k] : a.value, hi = side == 1 ? a.value : box[k + 2];
    void* copy = nullptr;
    void* data = items[sid].data;
    switch (type) {
        case GCO_PSURFACE:
            copy = k == 0 ? copy_partial_psurface((psurface*)data, lo, hi, box[1], box[3])
                          : copy_partial_psurface((psurface*)data, box[0], box[2], lo, hi);
            break;
        case GCO_TCYLINDER: copy = copy_tcylinder((tcylinder**)&data); break;
        case GCO_SREVOLUTION: copy = copy_srevolution((srevolution**)&data); break;
        default: return -1;
    }
    if (!copy) return -1;
    const int id = iso_new_entry(a, type, iso_layer(a, sid), items[sid].he_id);
    items = iso_items(a);
    if (id < 0) {
        gco_data tmp{};
        tmp.header = create_entity_header(600, type, 0, 'm', 'y', 'y', 'g');
        tmp.data = copy;
        release_entry_contents(&tmp, 0);
        return -1;
    }
    items[id].data = copy;
    const int r = k == 0 ? trim_gco_surface_u_range(items, id, lo, hi) : trim_gco_surface_v_range(items, id, lo, hi);
    if (r != 0) return iso_assembly_fail("Error in trimming of split surface\n");
    if (type == GCO_PSURFACE) {
        psurface* s = (psurface*)items[id].data;
        if (k == 0) s->uclosed = 0;
        else s->vclosed = 0;
    }
    // The cut may have moved the parameters (a psurface's trimmed direction starts at 0).
    double after[4];
    get_surface_param_range(items, id, after);
    *offset = lo - after[k];
    *new_surface = id;
    if (items[sid].attributes) {
        attributes* src = items[sid].attributes;
        items[id].attributes = copy_attributes(&src);
        int pos = -1;
        if (find_attribute(items, id, ISO_PARTIAL_DEGENERATE_KEY, &pos) == 0) {
            int nv = 1, v = 0;
            get_int_attribute_values(items, id, pos, &nv, &v);
            if (v == ISO_PARTIAL_DEGENERATE_VALUE) delete_attribute(items, id, pos);
        }
    }
    return 0;
}

// The edge along the line from line coordinate a0 to a1 between the two vertices, on the iso
// curve of the old surface: its gco_id in *edge_id, with the new face as its one face.
int create_surface_edge_curve(iso_assembly& a, double a0, double a1, int v0, int v1, int new_face, int* edge_id)
{
    gco_data* items = iso_items(a);
    int curve_type = 0;
    void* curve = nullptr;
    if (get_surface_iso_curve(items, a.old_surface, a.direction, a.value, 0, &curve_type, &curve) != 0 || !curve)
        return iso_assembly_fail("Error in generation of surface edge curve\n");
    const int layer = iso_layer(a, a.old_surface);
    const int cid = iso_new_entry(a, curve_type, layer, 0);
    items = iso_items(a);
    if (cid < 0) {
        gco_data tmp{};
        tmp.header = create_entity_header(600, curve_type, 0, 'm', 'y', 'y', 'g');
        tmp.data = curve;
        release_entry_contents(&tmp, 0);
        return -1;
    }
    items[cid].data = curve;
    if (set_gco_curve_extents(items, cid, std::fmin(a0, a1), std::fmax(a0, a1)) != 0)
        return iso_assembly_fail("Error in trim of surface edge curve\n");
    if (a0 > a1) reverse_gco_curve(&items[cid]);
    const int eid = iso_new_entry(a, GCO_EDGE, layer, 1);
    if (eid < 0) return -1;
    items = iso_items(a);
    const int32_t faces[2] = {new_face, -1}, verts[2] = {v0, v1};
    items[eid].data = create_edge(EDGE_IDS, cid, 1, faces, verts);
    if (!items[eid].data) return -1;
    for (int v : {v0, v1}) {
        if (iso_journal_save(active_iso_journal, v) != 0 || add_edge_to_vertex(items, v, eid) != 0) return -1;
        if (v1 == v0) break;
    }
    *edge_id = eid;
    return 0;
}

// The use of the gap from a0 to a1 (between vertices v0 and v1) at position *at of the face.
int add_iso_boundary_edge(iso_assembly& a, double a0, double a1, int v0, int v1, face* f, int* at, int new_face)
{
    pcurve* line = nullptr;
    if (a.direction == 1) create_uv_line_pcurve(a.value, a0, a.value, a1, &line);
    else create_uv_line_pcurve(a0, a.value, a1, a.value, &line);
    if (!line) return -1;
    f->curvelist[*at] = line;
    const int sense = a1 > a0 ? -1 : 1;
    for (iso_edge_record& r : a.iso_edges)
        if (r.sense != 0 && r.first_vertex == v1 && r.second_vertex == v0 && r.sense == sense) {
            edge* e = (edge*)iso_items(a)[r.edge_id].data;
            e->faceid[1] = new_face;
            e->nface = 2;
            f->edgeptr[*at] = r.edge_id;
            f->direction[*at] = -1;
            r.sense = 0;
            ++*at;
            return 0;
        }
    int eid = -1;
    if (create_surface_edge_curve(a, a0, a1, v0, v1, new_face, &eid) != 0) return -1;
    f->edgeptr[*at] = eid;
    f->direction[*at] = 1;
    a.iso_edges.push_back({v0, v1, a1 > a0 ? 1 : -1, eid});
    ++*at;
    return 0;
}

// Points the edge's face list from the old face to the new one (one occurrence).
int iso_move_edge_face(iso_assembly& a, int edge_id, int new_face)
{
    if (new_face == a.face_id || edge_id <= 0) return 0;
    if (iso_journal_save(active_iso_journal, edge_id) != 0) return -1;
    edge* e = (edge*)iso_items(a)[edge_id].data;
    if (!e) return -1;
    if (e->faceid[0] == a.face_id) e->faceid[0] = new_face;
    else if (e->faceid[1] == a.face_id) e->faceid[1] = new_face;
    return 0;
}

int assemble_split_domain(iso_assembly& a, int start, bool first_face)
{
    std::vector<int> loop;
    int gaps = 0;
    if (close_split_face_loop(a, start, &loop, &gaps) != 0) return -1;
    const int side = a.side[start];
    gco_data* items = iso_items(a);
    int face_id = a.face_id;
    if (!first_face) {
        const int he = items[a.face_id].he_id >= 0 ? items[a.face_id].he_id : items[a.old_surface].he_id;
        face_id = iso_new_entry(a, GCO_FACE, iso_layer(a, a.face_id), he);
        if (face_id < 0) return -1;
        items = iso_items(a);
        if (items[a.face_id].attributes) {
            attributes* src = items[a.face_id].attributes;
            items[face_id].attributes = copy_attributes(&src);
        }
    }
    int surface = -1;
    double offset = 0;
    if (trim_split_surface(a, side, &surface, &offset) != 0) return -1;
    const int total = (int)loop.size() + gaps;
    face* f = create_face(FACE_ARRAYS, a.old->solid, surface, 1, total, a.old->dirn);
    if (!f) return -1;
    f->nedges[0] = total;
    int at = 0;
    for (size_t p = 0; p < loop.size(); ++p) {
        const int u = loop[p];
        pcurve* src = a.old->curvelist[u];
        f->curvelist[at] = src ? copy_pcurve(&src) : nullptr;
        if (src && !f->curvelist[at]) {
            free_face(&f);
            return iso_assembly_fail("Error - Out of Memory in Assemble Split Domain\n");
        }
        f->edgeptr[at] = a.old->edgeptr[u];
        f->direction[at] = a.old->direction[u];
        ++at;
        if (iso_move_edge_face(a, a.old->edgeptr[u], face_id) != 0) {
            free_face(&f);
            return -1;
        }
        if (a.end_link[u] == 1) {
            const size_t q = (p + 1) % loop.size();
            const int w = loop[q];
            const int v0 = iso_use_vertex(a, u, true), v1 = iso_use_vertex(a, w, false);
            if (add_iso_boundary_edge(a, a.end_uv[u], a.start_uv[w], v0, v1, f, &at, face_id) != 0) {
                free_face(&f);
                return -1;
            }
        }
    }
    f->nedges[0] = at;
    items = iso_items(a);
    if (first_face) {
        // The old record stays with the assembly until the end; the entry takes the new face.
        items[a.face_id].data = f;
    } else {
        items[face_id].data = f;
    }
    a.made_faces.push_back(face_id);
    a.made_sides.push_back(side);
    a.made_offsets.push_back(offset);
    return 0;
}

// Winding test of a uv point against a closed polygon of uv points.
bool iso_point_in_polygon(const std::vector<double>& poly, double u, double v)
{
    bool inside = false;
    const size_t m = poly.size() / 2;
    for (size_t i = 0, j = m - 1; i < m; j = i++) {
        const double ui = poly[2 * i], vi = poly[2 * i + 1], uj = poly[2 * j], vj = poly[2 * j + 1];
        if ((vi > v) != (vj > v) && u < (uj - ui) * (v - vi) / (vj - vi) + ui) inside = !inside;
    }
    return inside;
}

// The outer loop of a made face as a polygon of uv samples (old parameters).
std::vector<double> iso_face_polygon(iso_assembly& a, int face_id)
{
    std::vector<double> poly;
    const face* f = face_of_entry(iso_items(a), face_id);
    for (int i = 0; f && i < f->nedges[0]; ++i) {
        pcurve* c = f->curvelist[i];
        if (!c) continue;
        double s0, s1;
        get_pcurve_extents(c, &s0, &s1);
        for (int j = 0; j < 8; ++j) {
            double t = s0 + (s1 - s0) * j / 8, q[3];
            if (eval_pcurve(c, 1, &t, 0, q) != 0) continue;
            poly.push_back(q[0] + (c->form == 'n' ? 0 : c->origin[0]));
            poly.push_back(q[1] + (c->form == 'n' ? 0 : c->origin[1]));
        }
    }
    return poly;
}

// Gives a loop that never reaches the line to the made face of its side that holds it.
int assemble_internal_domain(iso_assembly& a, int domain)
{
    const int first = face_loop_first_use(a.old, domain), count = a.old->nedges[domain];
    const int side = a.side[first];
    int target = -1;
    const pcurve* c = a.old->curvelist[first];
    for (size_t m = 0; m < a.made_faces.size() && target < 0; ++m) {
        if (a.made_sides[m] != side) continue;
        if (target < 0 && c) {
            const std::vector<double> poly = iso_face_polygon(a, a.made_faces[m]);
            if (poly.size() >= 6 && iso_point_in_polygon(poly, c->points[0][0] + c->origin[0], c->points[0][1] + c->origin[1]))
                target = a.made_faces[m];
        }
    }
    for (size_t m = 0; m < a.made_faces.size() && target < 0; ++m)
        if (a.made_sides[m] == side) target = a.made_faces[m];
    if (target < 0) return iso_assembly_fail("Error in split face assembly - face not closed\n");
    face* f = face_of_entry(iso_items(a), target);
    const int old_total = face_use_count(f), total = old_total + count;
    int32_t* nedges = (int32_t*)realloc(f->nedges, sizeof(int32_t) * (f->ndom + 1));
    if (!nedges) return -1;
    f->nedges = nedges;
    int32_t* ids = (int32_t*)realloc(f->edgeptr, sizeof(int32_t) * total);
    if (!ids) return -1;
    f->edgeptr = ids;
    int32_t* dirs = (int32_t*)realloc(f->direction, sizeof(int32_t) * total);
    if (!dirs) return -1;
    f->direction = dirs;
    pcurve** curves = (pcurve**)realloc(f->curvelist, sizeof(pcurve*) * total);
    if (!curves) return -1;
    f->curvelist = curves;
    for (int i = 0; i < count; ++i) f->curvelist[old_total + i] = nullptr;
    f->nedges[f->ndom] = count;
    f->ndom++;
    for (int i = 0; i < count; ++i) {
        const int u = first + i;
        f->edgeptr[old_total + i] = a.old->edgeptr[u];
        f->direction[old_total + i] = a.old->direction[u];
        pcurve* src = a.old->curvelist[u];
        if (src && !(f->curvelist[old_total + i] = copy_pcurve(&src)))
            return iso_assembly_fail("Error - Out of Memory in Assemble Split Domain\n");
        if (a.old->edgeptr[u] > 0 && iso_move_edge_face(a, a.old->edgeptr[u], target) != 0) return -1;
        a.used[u] = 1;
    }
    return 0;
}

int create_iso_split_faces(iso_assembly& a, int* n_new, int** new_faces)
{
    auto next_start = [&](bool prefer_low) {
        for (int i = 0; i < a.n; ++i)
            if (!a.used[i] && (a.start_link[i] == 1 || a.end_link[i] == 1) && (!prefer_low || a.side[i] == 1)) return i;
        return -1;
    };
    int start = next_start(true);
    if (start < 0) start = next_start(false);
    for (int round = 0; start >= 0 && round < 2 * a.n; ++round) {
        if (assemble_split_domain(a, start, a.made_faces.empty()) != 0) return -1;
        start = next_start(false);
    }
    for (int d = 0; d < a.old->ndom; ++d) {
        const int first = face_loop_first_use(a.old, d);
        bool untouched = a.old->nedges[d] > 0;
        for (int i = first; i < first + a.old->nedges[d]; ++i) untouched = untouched && !a.used[i];
        if (untouched && assemble_internal_domain(a, d) != 0) return -1;
    }
    gco_data* items = iso_items(a);
    const int k = a.direction - 1;
    for (size_t m = 0; m < a.made_faces.size(); ++m) {
        const double offset = a.made_offsets[m];
        if (offset == 0.0) continue;
        face* f = face_of_entry(items, a.made_faces[m]);
        for (int i = 0; i < face_use_count(f); ++i)
            if (f->curvelist[i]) {
                f->curvelist[i]->origin[k] -= offset;
                free_pcurve_aux(&f->curvelist[i]->aux);
            }
    }
    if (!surface_used_elsewhere(a.block, a.old_surface, a.face_id)) {
        if (iso_journal_save(active_iso_journal, a.old_surface) != 0) return -1;
        free_entity_data(items, a.old_surface);
        items[a.old_surface].he_id = -1;
        if (items[a.old_surface].header) items[a.old_surface].header->type = 0;
    }
    free_face(&a.old);
    const int extra = (int)a.made_faces.size() - 1;
    if (extra > 0) {
        *new_faces = (int*)malloc(sizeof(int) * extra);
        if (!*new_faces) return -1;
        for (int m = 0; m < extra; ++m) (*new_faces)[m] = a.made_faces[m + 1];
    }
    *n_new = extra > 0 ? extra : 0;
    return 0;
}

}  // namespace

int classify_uv_curve_against_iso(const pcurve* c, int direction, double value, double tol, int* side, int* on_line)
{
    if (!c || c->npoints < 1) return -1;
    const int k = direction - 1;
    int state = 0;   // -1 below, 0 in the band, +1 above
    for (int i = 0; i < c->npoints; ++i) {
        const double x = c->points[i][k] + c->origin[k];
        if (x < value - tol) {
            if (state == 1) return -1;
            state = -1;
        } else if (x > value + tol) {
            if (state == -1) return -1;
            state = 1;
        }
    }
    *on_line = state == 0 ? 1 : 0;
    if (state == -1) *side = 1;
    else if (state == 1) *side = 2;
    else if (direction == 1) *side = iso_end_coord(c, 0, 1) < iso_end_coord(c, 1, 1) ? 1 : 2;
    else *side = iso_end_coord(c, 1, 0) > iso_end_coord(c, 0, 0) ? 2 : 1;
    return 0;
}

int sort_iso_split_face_edges(gco_block* block, int face_id, int direction, double value, double tol, int* n_new,
                              int** new_faces)
{
    *n_new = 0;
    *new_faces = nullptr;
    face* f = face_of_entry(block->items, face_id);
    if (!f) return -1;
    iso_assembly a;
    a.block = block;
    a.face_id = face_id;
    a.direction = direction;
    a.value = value;
    a.n = face_use_count(f);
    a.old = f;
    a.old_surface = f->surfid;
    a.side.assign(a.n, 0);
    a.on_line.assign(a.n, 0);
    a.used.assign(a.n, 0);
    a.start_link.assign(a.n, ISO_UNLINKED);
    a.end_link.assign(a.n, ISO_UNLINKED);
    a.start_uv.assign(a.n, ISO_UNLINKED);
    a.end_uv.assign(a.n, ISO_UNLINKED);
    // The sense of the outer loop from the polygon of its uv control points.
    double twice_area = 0;
    for (int i = 0; f->nedges && f->ndom > 0 && i < f->nedges[0]; ++i) {
        const pcurve* c = f->curvelist[i];
        for (int j = 0; c && j + 1 < c->npoints; ++j) {
            const double u0 = c->points[j][0] + c->origin[0], v0 = c->points[j][1] + c->origin[1];
            const double u1 = c->points[j + 1][0] + c->origin[0], v1 = c->points[j + 1][1] + c->origin[1];
            twice_area += u0 * v1 - u1 * v0;
        }
    }
    a.loop_sense = twice_area < 0 ? -1 : 1;
    bool classified = false;
    for (double factor : {10.0, 100.0, 1000.0, 10000.0}) {
        classified = true;
        for (int i = 0; i < a.n && classified; ++i)
            classified = classify_uv_curve_against_iso(f->curvelist[i], direction, value, factor * tol, &a.side[i],
                                                       &a.on_line[i]) == 0;
        if (classified) break;
    }
    if (!classified) return iso_assembly_fail("Error in face identification for edges\n");
    const int k = direction - 1, line = 1 - k;
    bool changes = false, failed = false;
    for (int d = 0; d < f->ndom; ++d) {
        const int first = face_loop_first_use(f, d), count = f->nedges[d];
        for (int i = first; i < first + count; ++i) {
            const int j = i == first ? first + count - 1 : i - 1;
            if (a.side[i] == a.side[j]) {
                a.start_link[i] = -j;
                a.end_link[j] = -i;
                continue;
            }
            changes = true;
            const pcurve* ci = f->curvelist[i];
            const pcurve* cj = f->curvelist[j];
            if (std::fabs(iso_end_coord(ci, 0, k) - value) <= tol && std::fabs(iso_end_coord(cj, 1, k) - value) <= tol) {
                a.start_link[i] = a.end_link[j] = 1;
                a.start_uv[i] = iso_end_coord(ci, 0, line);
                a.end_uv[j] = iso_end_coord(cj, 1, line);
            } else {
                print_error_msg("Error in sort of iso split face edges\n");
                failed = true;
            }
        }
    }
    if (!changes) return 0;
    if (failed) return -1;
    if (iso_journal_save(active_iso_journal, face_id) != 0) return -1;
    // The face's entry takes the first piece: the old record is owned by the assembly now.
    const int r = create_iso_split_faces(a, n_new, new_faces);
    if (r != 0) {
        // The entry goes back to the old record (the journal restores the rest).
        if (block->items[face_id].data != a.old && a.old) {
            face* piece = (face*)block->items[face_id].data;
            free_face(&piece);
            block->items[face_id].data = a.old;
        }
        return -1;
    }
    return 0;
}
