#include "brep/validate/seam_face_split.h"

#include "brep/validate/edge_split_kit.h"
#include "brep/validate/face_deletion.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/topology_utils.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/iso_curves.h"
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

namespace {

const int UNSET = -10000;

double pole(const pcurve* c, int i, int k) { return c->points[i][k] + c->origin[k]; }

struct free_edge_record {
    int start_vertex, end_vertex, sense, edge, line;
};

struct new_face {
    int id;          // entry of the face
    int piece;
    int surface;     // its surface copy
    double shift[2]; // start of its piece's range in each split direction
    std::vector<int32_t> ids, senses;
    std::vector<pcurve*> curves;
    std::vector<int32_t> counts;   // uses per domain
};

struct split_state {
    gco_data* entries;
    int face_id;
    face* src;
    int surface;
    int solid;
    int closure;
    double lines[6];
    int n;
    std::vector<int> piece, start_code, end_code, used;
    std::vector<double> start_par, end_par;
    int* count;
    int limit;
    std::vector<free_edge_record> records;
    std::vector<new_face> faces;
};

int error(const char* message)
{
    print_error_msg("%s", message);
    return -1;
}

// The next free entry: the running count, refused at the limit so that nothing is written
// beyond the block's entries.
int take_entry(split_state& st, int type, int layer_source)
{
    if (*st.count >= st.limit) return -1;
    const int id = (*st.count)++;
    gco_data& e = st.entries[id];
    release_entry_contents(st.entries, id);
    const int layer = st.entries[layer_source].header ? st.entries[layer_source].header->layer : 0;
    e.header = create_entity_header(600, type, layer, 'm', 'y', 'y', 'g');
    e.he_id = 0;
    e.mark = -1;
    return e.header ? id : -1;
}

// Direction of travel along a split line for a piece (counter-clockwise around the piece).
int line_direction(int line, int piece)
{
    switch (line) {
    case 1: case 6: return -1;
    case 2: case 5: return 1;
    case 4: return piece <= 2 ? -1 : 1;
    case 3: return (piece == 1 || piece == 3) ? 1 : -1;
    default: return 1;
    }
}

int use_vertex(split_state& st, int use, int end)
{
    const int id = st.src->edgeptr[use];
    if (id < 0) return -id;
    if (id == 0) return 0;
    const edge* e = (const edge*)st.entries[id].data;
    return end * st.src->direction[use] < 1 ? e->vertid[0] : e->vertid[1];
}

int copy_split_face_surface(split_state& st, int piece, int* new_surface, double* shift)
{
    const int type = st.entries[st.surface].header ? st.entries[st.surface].header->type : 0;
    const bool supported = type == GCO_PSURFACE || type == GCO_TCYLINDER || type == GCO_SREVOLUTION ||
                           type == GCO_RSURFACE || type == GCO_CYLINDER || type == GCO_CONE || type == GCO_SPHERE ||
                           type == GCO_TORUS;
    if (!supported) {
        print_error_msg("Failure to copy surface %d for split surface process (type %d)\n", st.surface, type);
        return -1;
    }
    const int id = take_entry(st, type, st.surface);
    if (id < 0) return -1;
    st.entries[id].data = copy_entity_record(type, &st.entries[st.surface].data);
    st.entries[id].he_id = st.entries[st.surface].he_id;
    if (st.entries[st.surface].attributes) st.entries[id].attributes = copy_attributes(&st.entries[st.surface].attributes);
    if (!st.entries[id].data) return -1;
    const double* b = st.lines;
    shift[0] = shift[1] = 0;
    int r = 0;
    const bool upper_u = piece == 2 || piece == 4, upper_v = piece >= 3;
    if (st.closure & 1) {
        shift[0] = upper_u ? b[2] : b[0];
        r |= trim_gco_surface_u_range(st.entries, id, shift[0], upper_u ? b[4] : b[2]);
        if (type == GCO_PSURFACE) ((psurface*)st.entries[id].data)->uclosed = 0;
    }
    if (st.closure & 2) {
        shift[1] = upper_v ? b[3] : b[1];
        r |= trim_gco_surface_v_range(st.entries, id, shift[1], upper_v ? b[5] : b[3]);
        if (type == GCO_PSURFACE) ((psurface*)st.entries[id].data)->vclosed = 0;
    }
    if (r != 0) return error("Error in trimming of split surface\n");
    *new_surface = id;
    return 0;
}

int create_split_line_edge(split_state& st, double x, double x1, int line, int v0, int v1, int face_id, int* edge_id)
{
    const double fixed = st.lines[line - 1];
    const int cid = take_entry(st, GCO_NONE, st.surface);
    if (cid < 0) return -1;
    int ctype = 0;
    void* curve = nullptr;
    if (get_surface_iso_curve(st.entries, st.surface, line % 2 == 1 ? 1 : 2, fixed, 0, &ctype, &curve) != 0)
        return error("Error in generation of surface edge curve\n");
    st.entries[cid].header->type = (int8_t)ctype;
    st.entries[cid].data = curve;
    double a = x, b = x1;
    if (ctype == GCO_STRING) {
        const double lo = line % 2 == 1 ? st.lines[1] : st.lines[0], hi = line % 2 == 1 ? st.lines[5] : st.lines[4];
        a = (a - lo) / (hi - lo);
        b = (b - lo) / (hi - lo);
    }
    const int stype = st.entries[st.surface].header->type;
    if ((stype == GCO_CYLINDER || stype == GCO_CONE) && line % 2 == 0) {
        double foot[3], t, d;
        const vertex* va = (const vertex*)st.entries[v0].data;
        const vertex* vb = (const vertex*)st.entries[v1].data;
        if (va && invert_point_on_gco_curve(st.entries, cid, va->org, foot, &t, &d) == 0) a = t;
        if (vb && invert_point_on_gco_curve(st.entries, cid, vb->org, foot, &t, &d) == 0) b = t;
    }
    if (set_gco_curve_extents(st.entries, cid, std::fmin(a, b), std::fmax(a, b)) != 0)
        return error("Error in trim of surface edge curve\n");
    if (x > x1) reverse_gco_curve(&st.entries[cid]);
    const int eid = take_entry(st, GCO_EDGE, st.surface);
    if (eid < 0) return -1;
    const int32_t faces[2] = {face_id, -1};
    const int32_t verts[2] = {v0, v1};
    st.entries[eid].data = create_edge(EDGE_IDS, cid, 1, faces, verts);
    st.entries[eid].he_id = 1;
    if (!st.entries[eid].data) return -1;
    add_edge_to_vertex(st.entries, v0, eid);
    if (v1 != v0) add_edge_to_vertex(st.entries, v1, eid);
    *edge_id = eid;
    return 0;
}

// One boundary edge of new face nf from x to x1 along the line, ending at end_vertex.
int add_split_line_edge(split_state& st, new_face& nf, double x, double x1, int line, int start_vertex, int end_vertex)
{
    const double fixed = st.lines[line - 1];
    pcurve* uv = nullptr;
    if (line % 2 == 1) create_uv_line_pcurve(fixed, x, fixed, x1, &uv);
    else create_uv_line_pcurve(x, fixed, x1, fixed, &uv);
    if (!uv) return -1;
    const int sense = x1 > x ? 1 : -1;
    for (free_edge_record& r : st.records) {
        if (r.start_vertex == end_vertex && r.end_vertex == start_vertex && r.sense == -sense &&
            std::abs(r.line - line) != 2 && r.edge > 0) {
            edge* e = (edge*)st.entries[r.edge].data;
            e->faceid[1] = nf.id;
            e->nface = 2;
            r.sense = 0;
            nf.ids.push_back(r.edge);
            nf.senses.push_back(-1);
            nf.curves.push_back(uv);
            return 0;
        }
    }
    int eid = -1;
    if (create_split_line_edge(st, x, x1, line, start_vertex, end_vertex, nf.id, &eid) != 0) {
        free_pcurve(&uv);
        return -1;
    }
    st.records.push_back({start_vertex, end_vertex, sense, eid, line});
    nf.ids.push_back(eid);
    nf.senses.push_back(1);
    nf.curves.push_back(uv);
    return 0;
}

// The boundary along one split line from x (at start_vertex) to x1 (at end_vertex), split where
// curves of the other pieces start on the line or on the other side of the seam.
int trace_split_surface_boundary(split_state& st, new_face& nf, double x, double x1, int line, int end_line,
                                 int start_vertex, int end_vertex)
{
    if (line != end_line) return error("Error in split face assembly - unlinked gap in boundary\n");
    const double tol = 1e-5 * std::fmax(st.lines[4] - st.lines[0], st.lines[5] - st.lines[1]);
    const double d = x1 < x ? -1 : 1;
    int current = start_vertex;
    for (int step = 0; step < st.n; step++) {
        int best = -1;
        double best_w = 0;
        for (int i = 0; i < st.n; i++) {
            if (st.piece[i] == nf.piece || st.src->edgeptr[i] < 0) continue;
            if (st.start_code[i] != line && std::abs(st.start_code[i] - line) != 4) continue;
            const double w = st.start_par[i];
            if (!(tol < (w - x) * d && (w - x) * d < (x1 - x) * d - tol)) continue;
            const int v = use_vertex(st, i, -1);
            if (v == current || v < 1) continue;
            if (best < 0 || (w - x) * d < (best_w - x) * d) {
                best = i;
                best_w = w;
            }
        }
        if (best < 0) break;
        const int v = use_vertex(st, best, -1);
        if (add_split_line_edge(st, nf, x, best_w, line, current, v) != 0) return -1;
        x = best_w;
        current = v;
    }
    return add_split_line_edge(st, nf, x, x1, line, current, end_vertex);
}

int find_next_boundary_curve(split_state& st, int line, double x, int piece, int* next, int* edges)
{
    const double du = st.lines[4] - st.lines[0], dv = st.lines[5] - st.lines[1];
    const double big = 2 * std::fmax(du, dv);
    const double c = du > 10000 ? 1e-5 * dv : 1e-5 * big, advance = c * 1e-4;
    const double s = line_direction(line, piece);
    double best = big;
    int cand = -1, coincident = -1;
    for (int i = 0; i < st.n; i++) {
        if (st.piece[i] != piece || st.start_code[i] != line) continue;
        const double w = (st.start_par[i] - x) * s;
        if (advance < w && w < best) {
            cand = i;
            best = w;
        } else if (std::fabs(w) < c) {
            coincident = i;
        }
    }
    int count = 1;
    for (int i = 0; i < st.n; i++) {
        if (st.piece[i] == piece) continue;
        if (st.start_code[i] != line && std::abs(st.start_code[i] - line) != 4) continue;
        const double w = (st.start_par[i] - x) * s;
        if (c < w && w < best) count++;
    }
    if (cand >= 0) {
        *next = cand;
        *edges = count;
        return 0;
    }
    if (coincident >= 0) {
        *next = coincident;
        *edges = 0;
        return 0;
    }
    return -1;
}

int assemble_split_face_loop(split_state& st, int s, std::vector<int>& chain)
{
    chain.assign(1, s);
    st.used[s]++;
    int c = s;
    for (int step = 0; step < st.n; step++) {
        int d = -1;
        if (st.end_code[c] > 0) {
            int edges = 0;
            if (find_next_boundary_curve(st, st.end_code[c], st.end_par[c], st.piece[s], &d, &edges) != 0)
                return error("Error in split face assembly - unlinked gap in boundary\n");
            if (edges == 0) {
                st.end_code[c] = -d;
                st.start_code[d] = -c;
            }
        } else if (st.end_code[c] == UNSET) {
            return error("Error in split face assembly - unlinked gap in boundary\n");
        } else {
            d = -st.end_code[c];
        }
        if (d == s) return 0;
        chain.push_back(d);
        st.used[d]++;
        c = d;
    }
    return error("Error in split face assembly - face not closed\n");
}

// The vertex at the end (end 1) or start (-1) of chain member k, through neighbours for a
// degenerate use.
int chain_vertex(split_state& st, const std::vector<int>& chain, int k, int end)
{
    const int m = (int)chain.size();
    for (int step = 0; step < m; step++) {
        const int i = chain[((k + (end > 0 ? -step : step)) % m + m) % m];
        if (st.src->edgeptr[i] != 0) return use_vertex(st, i, end);
    }
    return 0;
}

int build_split_piece_face(split_state& st, int start)
{
    std::vector<int> chain;
    if (assemble_split_face_loop(st, start, chain) != 0) return -1;
    new_face nf;
    nf.piece = st.piece[start];
    if (st.faces.empty()) {
        nf.id = st.face_id;
    } else {
        nf.id = take_entry(st, GCO_FACE, st.face_id);
        if (nf.id < 0) return -1;
        gco_data& e = st.entries[nf.id];
        e.he_id = st.entries[st.face_id].he_id >= 1 ? st.entries[st.face_id].he_id : st.entries[st.surface].he_id;
        if (st.entries[st.face_id].attributes) e.attributes = copy_attributes(&st.entries[st.face_id].attributes);
    }
    st.faces.push_back(nf);
    new_face& f = st.faces.back();
    if (copy_split_face_surface(st, f.piece, &f.surface, f.shift) != 0) return -1;
    const int m = (int)chain.size();
    for (int k = 0; k < m; k++) {
        const int c = chain[k];
        pcurve* src_uv = st.src->curvelist[c];
        f.curves.push_back(src_uv ? copy_pcurve(&src_uv) : nullptr);
        f.ids.push_back(st.src->edgeptr[c] < 0 ? 0 : st.src->edgeptr[c]);
        f.senses.push_back(st.src->direction[c]);
        const int id = st.src->edgeptr[c];
        if (id > 0) {
            edge* e = (edge*)st.entries[id].data;
            if (e->faceid[0] == st.face_id) e->faceid[0] = f.id;
            else if (e->faceid[1] == st.face_id) e->faceid[1] = f.id;
        }
        if (st.end_code[c] > 0) {
            const int d = chain[(k + 1) % m];
            const int v0 = chain_vertex(st, chain, k, 1), v1 = chain_vertex(st, chain, (k + 1) % m, -1);
            if (v0 < 1 || v1 < 1) return error("Error in split face assembly - unlinked gap in boundary\n");
            if (trace_split_surface_boundary(st, f, st.end_par[c], st.start_par[d], st.end_code[c], st.start_code[d], v0,
                                             v1) != 0)
                return -1;
        }
    }
    f.counts.assign(1, (int32_t)f.ids.size());
    return 0;
}

int assemble_internal_domain(split_state& st, int s)
{
    std::vector<int> loop;
    int c = s;
    for (int step = 0; step <= st.n; step++) {
        loop.push_back(c);
        st.used[c]++;
        if (st.end_code[c] > 0) return error("Error tracing internal domain - split edge found\n");
        if (st.end_code[c] == UNSET) return error("Error in close of internal domain for split face\n");
        c = -st.end_code[c];
        if (c == s) break;
        if (step == st.n) return error("Error in close of internal domain for split face\n");
    }
    const pcurve* first = st.src->curvelist[s];
    if (!first) return error("Error in close of internal domain for split face\n");
    const double pu = pole(first, 0, 0), pv = pole(first, 0, 1);
    const double pi = 4 * std::atan(1.0);
    for (new_face& f : st.faces) {
        if (f.piece != st.piece[s] || f.counts.empty() || f.counts[0] == 0 || !f.curves[0]) continue;
        double e = std::atan2(pole(f.curves[0], 0, 1) - pv, pole(f.curves[0], 0, 0) - pu), sum = 0;
        for (int k = 0; k < f.counts[0]; k++) {
            const pcurve* cv = f.curves[k];
            if (!cv) continue;
            for (int i = 1; i < cv->npoints; i++) {
                const double a = std::atan2(pole(cv, i, 1) - pv, pole(cv, i, 0) - pu);
                double g = a - e;
                if (g > pi + 3e-6) g -= 2 * pi;
                else if (g < -(pi + 3e-6)) g += 2 * pi;
                sum += g;
                e = a;
            }
        }
        if (sum <= pi) continue;
        for (int i : loop) {
            pcurve* uv = st.src->curvelist[i];
            f.curves.push_back(uv ? copy_pcurve(&uv) : nullptr);
            f.ids.push_back(st.src->edgeptr[i]);
            f.senses.push_back(st.src->direction[i]);
            const int id = st.src->edgeptr[i];
            if (id > 0) {
                edge* ed = (edge*)st.entries[id].data;
                if (ed->faceid[0] == st.face_id) ed->faceid[0] = f.id;
                else if (ed->faceid[1] == st.face_id) ed->faceid[1] = f.id;
            }
        }
        f.counts.push_back((int32_t)loop.size());
        return 0;
    }
    print_error_msg("Error in locating split face external domain for internal domain\n");
    return 0;
}

void release_new_faces(split_state& st)
{
    for (new_face& f : st.faces)
        for (pcurve*& c : f.curves)
            if (c) free_pcurve(&c);
    st.faces.clear();
}

}  // namespace

int classify_curve_seam_side(pcurve* c, const double* lines, int dir)
{
    const int k = dir - 1;
    const double lo = lines[dir - 1], mid = lines[dir + 1], hi = lines[dir + 3], period = hi - lo, t = 5e-6 * period;
    const double c0 = pole(c, 0, k);
    double on;
    if (c0 < lo + t) on = lo;
    else if (c0 < mid - t) return 1;
    else if (c0 < mid + t) on = mid;
    else if (c0 < hi - t) return 2;
    else on = hi;
    for (int i = 1; i < c->npoints; i++) {
        const double x = pole(c, i, k);
        if (std::fabs(x - on) > t) return mid > (on + x) / 2 ? 1 : 2;
    }
    const int o = 1 - k;
    const double of = pole(c, 0, o), ol = pole(c, c->npoints - 1, o);
    auto move = [&](double by) {
        for (int i = 0; i < c->npoints; i++) c->points[i][k] += by;
    };
    if (on == lo) {
        if (dir == 1 ? of >= ol : of <= ol) return 1;
        move(period);
        return 2;
    }
    if (on == mid) return dir == 1 ? (of < ol ? 1 : 2) : (of > ol ? 1 : 2);
    if (dir == 1 ? of >= ol : of <= ol) {
        move(-period);
        return 1;
    }
    return 2;
}

bool find_point_seam_lines(const double* lines, int closed_u, int closed_v, const double* uv, int* u_line, int* v_line)
{
    *u_line = *v_line = -1;
    const double tu = 1e-5 * (lines[4] - lines[0]), tv = 1e-5 * (lines[5] - lines[1]);
    if (closed_u) {
        for (int i : {0, 2, 4})
            if (*u_line < 0 && std::fabs(uv[0] - lines[i]) <= tu) *u_line = i;
    }
    if (closed_v) {
        for (int i : {1, 3, 5})
            if (*v_line < 0 && std::fabs(uv[1] - lines[i]) <= tv) *v_line = i;
    }
    return *u_line >= 0 || *v_line >= 0;
}

int seam_corner_line_code(const double* lines, int u_line, int v_line, int piece, int end, int* code, double* position)
{
    // u_line 0, 2, 4 and v_line 1, 3, 5 as indices into lines; piece 0 matches any.
    struct rule {
        int end, u, v, piece_a, piece_b, code, pos;
    };
    static const rule rules[] = {
        {1, 0, 1, 0, 0, 1, 1}, {1, 0, 3, 1, 1, 4, 0}, {1, 0, 3, 3, 3, 1, 3}, {1, 0, 5, 0, 0, 6, 0},
        {1, 2, 1, 1, 1, 2, 2}, {1, 2, 1, 2, 2, 3, 1}, {1, 2, 3, 1, 4, 3, 3}, {1, 2, 3, 2, 3, 4, 2},
        {1, 2, 5, 3, 3, 3, 5}, {1, 2, 5, 4, 4, 6, 2}, {1, 4, 1, 0, 0, 2, 4}, {1, 4, 3, 2, 2, 5, 3},
        {1, 4, 3, 4, 4, 4, 4}, {1, 4, 5, 0, 0, 5, 5}, {2, 0, 1, 0, 0, 2, 0}, {2, 0, 3, 1, 1, 1, 3},
        {2, 0, 3, 3, 3, 4, 0}, {2, 0, 5, 0, 0, 1, 5}, {2, 2, 1, 1, 1, 3, 1}, {2, 2, 1, 2, 2, 2, 2},
        {2, 2, 3, 1, 4, 4, 2}, {2, 2, 3, 2, 3, 3, 3}, {2, 2, 5, 3, 3, 6, 2}, {2, 2, 5, 4, 4, 3, 5},
        {2, 4, 1, 0, 0, 5, 1}, {2, 4, 3, 2, 2, 4, 4}, {2, 4, 3, 4, 4, 5, 3}, {2, 4, 5, 0, 0, 6, 4},
    };
    for (const rule& r : rules) {
        if (r.end != end || r.u != u_line || r.v != v_line) continue;
        if (r.piece_a != 0 && piece != r.piece_a && piece != r.piece_b) continue;
        *code = r.code;
        *position = lines[r.pos];
        return 0;
    }
    return -1;
}

int seam_point_line_code(const double* lines, int closed_u, int closed_v, const double* uv, int piece, int end,
                         int* code, double* position)
{
    int ul = -1, vl = -1;
    if (!find_point_seam_lines(lines, closed_u, closed_v, uv, &ul, &vl)) return -1;
    if (ul >= 0 && vl < 0) {
        *code = ul + 1;
        *position = uv[1];
        return 0;
    }
    if (vl >= 0 && ul < 0) {
        *code = vl + 1;
        *position = uv[0];
        return 0;
    }
    return seam_corner_line_code(lines, ul, vl, piece, end, code, position);
}

int seam_curves_turn_right(const pcurve* a, const pcurve* b)
{
    const int na = a->npoints, nb = b->npoints;
    const int ia = na >= 3 ? na - 3 : 0;
    const int ib = nb >= 3 ? 2 : (nb >= 2 ? 1 : 0);
    const double dau = pole(a, na - 1, 0) - pole(a, ia, 0), dav = pole(a, na - 1, 1) - pole(a, ia, 1);
    const double dbu = pole(b, ib, 0) - pole(b, 0, 0), dbv = pole(b, ib, 1) - pole(b, 0, 1);
    return dau * dbv - dav * dbu < 0 ? 1 : 0;
}

int split_seam_faces(gco_data* entries, int face_id, int* lowest_id, int* count, int limit, int closed_u, int closed_v,
                     const double* box, int* n_new, std::vector<int32_t>* new_ids)
{
    (void)lowest_id;
    *n_new = 0;
    face* f = face_of_entry(entries, face_id);
    if (!f) return -1;
    split_state st{};
    st.entries = entries;
    st.face_id = face_id;
    st.src = f;
    st.surface = f->surfid;
    st.solid = f->solid;
    st.closure = (closed_u ? 1 : 0) + (closed_v ? 2 : 0);
    const double lines[6] = {box[0], box[1], (box[0] + box[2]) / 2, (box[1] + box[3]) / 2, box[2], box[3]};
    for (int i = 0; i < 6; i++) st.lines[i] = lines[i];
    st.n = face_use_count(f);
    st.count = count;
    st.limit = limit;
    const int n = st.n;
    st.piece.assign(n, 1);
    st.start_code.assign(n, UNSET);
    st.end_code.assign(n, UNSET);
    st.start_par.assign(n, UNSET);
    st.end_par.assign(n, UNSET);
    st.used.assign(n, 0);
    for (int i = 0; i < n; i++) {
        pcurve* c = f->curvelist[i];
        if (!c) return error("Error in sort of split seam face edges\n");
        const int hu = closed_u ? classify_curve_seam_side(c, lines, 1) : 1;
        const int hv = closed_v ? classify_curve_seam_side(c, lines, 2) : 1;
        st.piece[i] = hu + 2 * (hv - 1);
    }
    bool failed = false, broken = f->ndom > 0 && f->nedges[0] == 0;
    int first = 0;
    for (int d = 0; d < f->ndom; first += f->nedges[d], d++) {
        const int m = f->nedges[d];
        if (m == 0) continue;
        for (int j = first; j < first + m; j++) {
            const int p = j == first ? first + m - 1 : j - 1;
            const pcurve* cj = f->curvelist[j];
            const pcurve* cp = f->curvelist[p];
            const double s[2] = {pole(cj, 0, 0), pole(cj, 0, 1)};
            const double e[2] = {pole(cp, cp->npoints - 1, 0), pole(cp, cp->npoints - 1, 1)};
            const double d2 = (e[0] - s[0]) * (e[0] - s[0]) + (e[1] - s[1]) * (e[1] - s[1]);
            int ul, vl;
            const bool on_line = find_point_seam_lines(lines, closed_u, closed_v, s, &ul, &vl);
            const bool same = st.piece[j] == st.piece[p];
            if (d2 < 1e-8 && same) {
                st.start_code[j] = -p;
                st.end_code[p] = -j;
                continue;
            }
            broken = true;
            int cs, ce;
            double ps, pe;
            if (seam_point_line_code(lines, closed_u, closed_v, s, st.piece[j], 1, &cs, &ps) != 0) {
                if (d2 < 1e-4 && same && !on_line) {
                    st.start_code[j] = -p;
                    st.end_code[p] = -j;
                    continue;
                }
                print_error_msg("Error in sort of split seam face edges\n");
                failed = true;
                continue;
            }
            if (seam_point_line_code(lines, closed_u, closed_v, e, st.piece[p], 2, &ce, &pe) != 0) {
                print_error_msg("Error in sort of split seam face edges\n");
                failed = true;
                continue;
            }
            if (std::fabs(ps - pe) < 1e-4) ps = pe = (ps + pe) / 2;
            st.start_code[j] = cs;
            st.start_par[j] = ps;
            st.end_code[p] = ce;
            st.end_par[p] = pe;
        }
    }
    if (failed) return -1;
    if (!broken) return 0;
    if (st.closure == 3) {
        // Faces on surfaces closed both ways are kept whole.
        print_warn_msg("Face %d crosses a period line of its surface and is kept whole\n", face_id);
        return 0;
    }

    // The pieces, one face per chained loop.
    int start = -1;
    for (int i = 0; i < n && start < 0; i++)
        if (st.start_code[i] > 0 || st.end_code[i] > 0) start = i;
    if (start < 0) return 0;   // no curve on a split line: the face stays whole
    int result = 0;
    while (start >= 0 && (int)st.faces.size() < 2 * n) {
        if (build_split_piece_face(st, start) != 0) {
            result = -1;
            break;
        }
        start = -1;
        for (int i = 0; i < n && start < 0; i++)
            if (st.used[i] == 0 && (st.start_code[i] > 0 || st.end_code[i] > 0)) start = i;
    }
    for (int i = 0; i < n && result == 0; i++)
        if (st.used[i] == 0 && assemble_internal_domain(st, i) != 0) result = -1;
    if (result != 0) {
        release_new_faces(st);
        return -1;
    }
    const bool psurf = entries[st.surface].header && entries[st.surface].header->type == GCO_PSURFACE;
    // New face records; the first takes the source face's entry.
    std::vector<face*> records;
    for (new_face& nf : st.faces) {
        const int total = (int)nf.ids.size();
        face* r = create_face(FACE_ARRAYS, st.solid, nf.surface, (int)nf.counts.size(), total, f->dirn);
        if (!r) {
            for (face*& x : records) free_face(&x);
            release_new_faces(st);
            return -1;
        }
        for (size_t d = 0; d < nf.counts.size(); d++) r->nedges[d] = nf.counts[d];
        for (int k = 0; k < total; k++) {
            r->edgeptr[k] = nf.ids[k];
            r->direction[k] = nf.senses[k];
            r->curvelist[k] = nf.curves[k];
            nf.curves[k] = nullptr;
            if (psurf && r->curvelist[k])
                for (int i = 0; i < r->curvelist[k]->npoints; i++) {
                    r->curvelist[k]->points[i][0] -= nf.shift[0];
                    r->curvelist[k]->points[i][1] -= nf.shift[1];
                }
        }
        records.push_back(r);
    }
    free_face(&f);
    for (size_t i = 0; i < records.size(); i++) {
        entries[st.faces[i].id].data = records[i];
        if (i > 0) new_ids->push_back(st.faces[i].id);
    }
    *n_new = (int)records.size() - 1;
    return 0;
}
