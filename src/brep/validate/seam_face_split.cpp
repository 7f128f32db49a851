/*
 * Cuts a face on a closed surface into pieces along the lower bound, middle and upper bound of
 * each closed direction, with a trimmed surface copy per piece. split_seam_faces sorts the uv
 * curves into pieces and notes for their starts and ends either the curve joined there or the
 * split line they lie on. Chains of these become loops, and gaps along the lines are filled with
 * new edges, recorded until the piece on the other side takes them. Pieces that no curve enters
 * are built from records left open. Edges must already be cut at the lines, since a curve goes to
 * one piece whole.
 */
#include "brep/validate/seam_face_split.h"

#include "brep/validate/edge_split_kit.h"
#include "brep/validate/face_deletion.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/short_edges.h"
#include "brep/validate/repair_entities.h"
#include "brep/validate/small_feature_edges.h"
#include "brep/validate/topology_utils.h"
#include "geom/eval/base/curve_length.h"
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
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Marks a curve start or end that has been given neither a line nor a neighbour. The other codes
// are 1 to 6 for a split line and zero or minus a use index for a joined curve, so the marker must
// be tested before a code is read as an index.
const int UNSET = -10000;

double pole(const pcurve* c, int i, int k) { return c->points[i][k] + c->origin[k]; }

// A new edge along a split line, in the direction its first face runs it: sense is 1 for rising
// parameter, -1 for falling, and 0 once a second face has taken the edge. An edge of 0 stands for
// a side that is needed but not made yet.
struct free_edge_record {
    int start_vertex, end_vertex, sense, edge, line;
};

// A piece while it is being put together, before it has a face record. It owns the uv curves until
// split_seam_faces moves them into the record and leaves null behind; the first entry of counts is
// the outer loop, inner loops follow.
struct new_face {
    int id = -1;                // entry of the face
    int piece = 0;
    int surface = -1;           // its surface copy
    double shift[2] = {0, 0};   // start of its piece's range in each split direction
    std::vector<int32_t> ids, senses;
    std::vector<pcurve*> curves;
    std::vector<int32_t> counts;   // uses per domain
};

// Working data shared by the whole split. Line L lies at lines[L - 1]: 1, 3, 5 are u at its lower
// bound, middle and upper bound, and 2, 4, 6 the same for v. Piece 1 is low u and low v, 2 high u,
// 3 high v, 4 both high; closure is 1 for u, 2 for v, 3 for both.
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
    // Vertex of each point where two lines cross: bit 0 of the index says that u is at the middle,
    // bit 1 that v is. Lower and upper bound are one place on the surface, so four vertices serve
    // all nine crossings.
    int corners[4] = {-1, -1, -1, -1};
};

// Sides of the quadrants (closure 3), counter-clockwise: line, start and end value (indices
// into the period lines) and the corner where the side ends.
struct piece_side {
    int line, from, to, corner;
};
const piece_side piece_sides[4][4] = {
    {{2, 0, 2, 1}, {3, 1, 3, 3}, {4, 2, 0, 2}, {1, 3, 1, 0}},
    {{2, 2, 4, 0}, {5, 1, 3, 2}, {4, 4, 2, 3}, {3, 3, 1, 1}},
    {{4, 0, 2, 3}, {3, 3, 5, 1}, {6, 2, 0, 0}, {1, 5, 3, 2}},
    {{4, 2, 4, 2}, {5, 3, 5, 0}, {6, 4, 2, 1}, {3, 5, 3, 3}},
};

// The side of the piece on the line: the next side's line, the corner ending this side, the
// corner's value along this line and where the next side starts. 0, or -1.
int get_piece_side_step(int line, int piece, const double* lines, int* next_line, int* corner, double* corner_par,
                        double* next_start)
{
    if (piece < 1 || piece > 4) return -1;
    for (int k = 0; k < 4; k++) {
        const piece_side& sd = piece_sides[piece - 1][k];
        if (sd.line != line) continue;
        const piece_side& nx = piece_sides[piece - 1][(k + 1) % 4];
        *next_line = nx.line;
        *corner = sd.corner;
        *corner_par = lines[sd.to];
        *next_start = lines[nx.from];
        return 0;
    }
    return -1;
}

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
    // The count moves on before the entry is filled, so a later failure leaves the entry used up.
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

// Vertex at the start (end -1) or end (end 1) of a use as the loop runs it. The product with the
// direction picks the side: the start of a reversed use is -1 * -1 = 1, hence vertid[1]. A vertex
// loop gives its own vertex, a degenerate use gives 0.
int use_vertex(split_state& st, int use, int end)
{
    const int id = st.src->edgeptr[use];
    if (id < 0) return -id;
    if (id == 0) return 0;
    const edge* e = (const edge*)st.entries[id].data;
    return end * st.src->direction[use] < 1 ? e->vertid[0] : e->vertid[1];
}

// Gives the piece its own copy of the surface, trimmed to the piece's half of each closed
// direction. shift receives the lower end of that half, and 0 in a direction that is not split;
// split_seam_faces later takes it off the uv curves of a GCO_PSURFACE.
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
        // With u from 0 to 10, pieces 2 and 4 get shift 5 and the range 5 to 10, pieces 1 and 3
        // shift 0 and the range 0 to 5.
        shift[0] = upper_u ? b[2] : b[0];
        r |= trim_gco_surface_u_range(st.entries, id, shift[0], upper_u ? b[4] : b[2]);
        // Half of the period no longer meets itself, so the closed flag copied from the source
        // must go.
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

// Parameter of the foot of p on the line of straight segment s (0 at its first point, 1 at its
// second).
double generator_parameter(const string* s, const double* p)
{
    const double* q0 = s->sections[0].points[0];
    const double* q1 = s->sections[0].points[1];
    const double d[3] = {q1[0] - q0[0], q1[1] - q0[1], q1[2] - q0[2]};
    const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    return d2 > 0 ? ((p[0] - q0[0]) * d[0] + (p[1] - q0[1]) * d[1] + (p[2] - q0[2]) * d[2]) / d2 : 0.0;
}

// Stretches straight segment s over parameters t0 .. t1 of its line (0 at its first point, 1
// at its second), in increasing order; *a and *b receive the parameters (0 or 1) of t0 and t1
// on the stretched segment. 0, or -1 for two parameters at one point.
int stretch_generator_segment(string* s, double t0, double t1, double* a, double* b)
{
    if (!(std::fabs(t1 - t0) > 0)) return -1;
    double* q0 = s->sections[0].points[0];
    double* q1 = s->sections[0].points[1];
    const double lo = std::fmin(t0, t1), hi = std::fmax(t0, t1);
    // Both end points are about to be overwritten, so the origin and direction of the line are
    // copied first. For t0 = 2 and t1 = 0.5 the segment then covers 0.5 to 2, with a = 1 and b =
    // 0.
    const double origin[3] = {q0[0], q0[1], q0[2]}, d[3] = {q1[0] - q0[0], q1[1] - q0[1], q1[2] - q0[2]};
    for (int k = 0; k < 3; k++) {
        q0[k] = origin[k] + lo * d[k];
        q1[k] = origin[k] + hi * d[k];
    }
    *a = t0 <= t1 ? 0.0 : 1.0;
    *b = 1.0 - *a;
    return 0;
}

// Makes the curve and the edge for the stretch x to x1 of a split line, as two entries. The curve
// is the surface's iso curve at the fixed value, cut to the stretch in rising order and then
// turned round when x1 is below x, so that it runs from v0 to v1. The edge starts with face_id as
// its only face and is entered in the lists of its vertices.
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
        // A GCO_STRING curve is addressed here by the fraction of the whole range along the line:
        // with v from 0 to 20, x = 5 becomes 0.25.
        const double lo = line % 2 == 1 ? st.lines[1] : st.lines[0], hi = line % 2 == 1 ? st.lines[5] : st.lines[4];
        a = (a - lo) / (hi - lo);
        b = (b - lo) / (hi - lo);
    }
    const int stype = st.entries[st.surface].header->type;
    if ((stype == GCO_CYLINDER || stype == GCO_CONE) && line % 2 == 0) {
        const vertex* va = (const vertex*)st.entries[v0].data;
        const vertex* vb = (const vertex*)st.entries[v1].data;
        const string* segment = ctype == GCO_STRING ? (const string*)curve : nullptr;
        if (segment && segment->nsections == 1 && segment->sections[0].npoints == 2) {
            // A generator of a cylinder or cone comes as the unit stretch from u = 0 to u = 1; the
            // edge runs from u = x to u = x1 (or between the feet of its vertices where they
            // exist), which may lie beyond that stretch, as the apex of a cone given by its
            // circle at the far end of the face does. Stretched over the edge's own range, the
            // curve reaches both ends rather than pinning one to the stretch's end.
            const double t0 = va ? generator_parameter(segment, va->org) : x;
            const double t1 = vb ? generator_parameter(segment, vb->org) : x1;
            if (stretch_generator_segment((string*)curve, t0, t1, &a, &b) != 0)
                return error("Error in generation of surface edge curve\n");
        } else {
            // A foot that cannot be found leaves the parameter worked out above in place.
            double foot[3], t, d;
            if (va && invert_point_on_gco_curve(st.entries, cid, va->org, foot, &t, &d) == 0) a = t;
            if (vb && invert_point_on_gco_curve(st.entries, cid, vb->org, foot, &t, &d) == 0) b = t;
        }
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

// The vertex of a corner, made on the surface at the line's fixed value and the parameter
// when it does not exist yet. *created tells whether it was made here.
int corner_vertex(split_state& st, int corner, int line, double par, bool* created)
{
    *created = false;
    // A corner is made once and then shared, so neighbouring pieces meet in the same vertex;
    // add_split_line_edge relies on equal vertex ids to recognise a shared edge.
    if (st.corners[corner] >= 1) return st.corners[corner];
    const double fixed = st.lines[line - 1];
    const double uv[2] = {line % 2 == 1 ? fixed : par, line % 2 == 1 ? par : fixed};
    double p[3];
    if (eval_gco_surface_points(st.entries, st.surface, 1, uv, p) != 0)
        return error("Error in evaluation of vertex coordinates\n");
    const int id = take_entry(st, GCO_VERTEX, st.face_id);
    if (id < 0) return -1;
    st.entries[id].data = create_vertex(VERTEX_EDGES, p, st.solid, 0, nullptr);
    if (!st.entries[id].data) return -1;
    st.corners[corner] = id;
    *created = true;
    return id;
}

// One boundary edge of new face nf from x to x1 along the line, ending at end_vertex.
int add_split_line_edge(split_state& st, new_face& nf, double x, double x1, int line, int start_vertex, int end_vertex,
                        bool fresh_end = false)
{
    const double fixed = st.lines[line - 1];
    pcurve* uv = nullptr;
    if (line % 2 == 1) create_uv_line_pcurve(fixed, x, fixed, x1, &uv);
    else create_uv_line_pcurve(x, fixed, x1, fixed, &uv);
    if (!uv) return -1;
    const int sense = x1 > x ? 1 : -1;
    for (free_edge_record& r : st.records) {
        if (fresh_end) break;
        if (r.start_vertex == end_vertex && r.end_vertex == start_vertex && r.sense == -sense &&
            std::abs(r.line - line) != 2 && r.edge > 0) {
            edge* e = (edge*)st.entries[r.edge].data;
            e->faceid[1] = nf.id;
            e->nface = 2;
            // The edge has both its faces now; a sense of 0 keeps it from being matched again or
            // treated as open.
            r.sense = 0;
            nf.ids.push_back(r.edge);
            nf.senses.push_back(-1);
            nf.curves.push_back(uv);
            return 0;
        }
    }
    int eid = -1;
    if (create_split_line_edge(st, x, x1, line, start_vertex, end_vertex, nf.id, &eid) != 0) {
        // Ownership passes to the face only with the push below, so the uv line is freed here.
        free_pcurve(&uv);
        return -1;
    }
    st.records.push_back({start_vertex, end_vertex, sense, eid, line});
    nf.ids.push_back(eid);
    nf.senses.push_back(1);
    nf.curves.push_back(uv);
    return 0;
}

// Nearest start of a curve of another piece on the line (or across the seam) strictly between
// x and the limit in direction d, not at the current vertex; -1 when none.
int next_crossing(split_state& st, const new_face& nf, int line, double x, double limit, double d, int current,
                  double tol, double* w_out)
{
    int best = -1;
    double best_w = 0;
    for (int i = 0; i < st.n; i++) {
        // Only starts of other pieces count, since this piece's own curves are joined by the
        // chain. A line number 4 away is the same line seen from across the seam.
        if (st.piece[i] == nf.piece || st.src->edgeptr[i] < 0) continue;
        if (st.start_code[i] != line && std::abs(st.start_code[i] - line) != 4) continue;
        const double w = st.start_par[i];
        // Multiplying by d turns both directions into a forward distance. Going down from x = 8 to
        // limit 5, a start at 6 gives 2, which lies between 0 and 3 and is accepted; starts within
        // tol of either end are dropped, as they would make an edge of almost no length.
        if (!(tol < (w - x) * d && (w - x) * d < (limit - x) * d - tol)) continue;
        const int v = use_vertex(st, i, -1);
        if (v == current || v < 1) continue;
        if (best < 0 || (w - x) * d < (best_w - x) * d) {
            best = i;
            best_w = w;
        }
    }
    *w_out = best_w;
    return best;
}

// The boundary of piece face nf along the split lines from x on the start line (at
// start_vertex) to x1 on the end line (at end_vertex), turning the quadrant's corners where
// needed, split where curves of the other pieces start on a line or across the seam.
int trace_split_surface_boundary(split_state& st, new_face& nf, double x, double x1, int line, int end_line,
                                 int start_vertex, int end_vertex)
{
    const double tol = 1e-5 * std::fmax(st.lines[4] - st.lines[0], st.lines[5] - st.lines[1]);
    int current = start_vertex;
    bool turn = line != end_line;
    if (st.closure == 3 && !turn) {
        int nl, corner;
        double pc, ns;
        if (get_piece_side_step(line, nf.piece, st.lines, &nl, &corner, &pc, &ns) != 0)
            return error("Error in split face assembly - unlinked gap in boundary\n");
        // On the same line the direct way is open only if the target lies towards the corner. With
        // the corner at 5, x = 3 and x1 = 1 the product is 2 * -2 = -4, so the boundary has to go
        // round all four corners and come back to this line.
        turn = (pc - x) * (x1 - x) <= 0;
    }
    // A surface closed in one direction is cut into bands, whose split lines have no corners
    // between them, so a change of line cannot be bridged.
    if (turn && st.closure != 3) return error("Error in split face assembly - unlinked gap in boundary\n");
    for (int sides = 0; turn && sides < 5; sides++) {
        int nl, corner;
        double pc, ns;
        if (get_piece_side_step(line, nf.piece, st.lines, &nl, &corner, &pc, &ns) != 0)
            return error("Error in split face assembly - unlinked gap in boundary\n");
        const double d = pc < x ? -1 : 1;
        // Crossings are taken nearest first, and each ends an edge of its own, so that the piece
        // on the other side of the line finds an edge between its own vertices to share.
        for (int step = 0; step < st.n; step++) {
            double w = 0;
            const int i = next_crossing(st, nf, line, x, pc, d, current, tol, &w);
            if (i < 0) break;
            const int v = use_vertex(st, i, -1);
            if (add_split_line_edge(st, nf, x, w, line, current, v) != 0) return -1;
            x = w;
            current = v;
        }
        bool created = false;
        const int cv = corner_vertex(st, corner, line, pc, &created);
        if (cv < 1) return -1;
        if (add_split_line_edge(st, nf, x, pc, line, current, cv, created) != 0) return -1;
        current = cv;
        line = nl;
        x = ns;
        if (line == end_line) break;
    }
    if (line != end_line) return error("Error in split face assembly - unlinked gap in boundary\n");
    const double d = x1 < x ? -1 : 1;
    for (int step = 0; step < st.n; step++) {
        double w = 0;
        const int i = next_crossing(st, nf, line, x, x1, d, current, tol, &w);
        if (i < 0) break;
        const int v = use_vertex(st, i, -1);
        if (add_split_line_edge(st, nf, x, w, line, current, v) != 0) return -1;
        x = w;
        current = v;
    }
    return add_split_line_edge(st, nf, x, x1, line, current, end_vertex);
}

// Finds the curve of the piece that follows current on its loop: from x it looks along the line in
// the piece's direction for the nearest start, and with closure 3 turns the corner to the next
// side when there is none. *edges is 0 when the next curve is taken to start at the end point
// itself, so that no boundary edge is needed; otherwise it counts crossings and corners from 1,
// and the caller tests it only against zero.
int find_next_boundary_curve(split_state& st, int current, int line, double x, int piece, int* next, int* edges)
{
    const double du = st.lines[4] - st.lines[0], dv = st.lines[5] - st.lines[1];
    const double big = 2 * std::fmax(du, dv);
    // Both tolerances scale with the parameter ranges: 10 in u and 4 in v give big 20, c 2e-4 and
    // advance 2e-8. A u range above 10000 would make them far too coarse, so v alone sets them
    // then.
    const double c = du > 10000 ? 1e-5 * dv : 1e-5 * big, advance = c * 1e-4;
    int count = 1, cand = -1, coincident = -1, turned = 0;
    const int passes = st.closure == 3 ? 5 : 1;
    for (int pass = 0; pass < passes; pass++) {
        const double s = line_direction(line, piece);
        double best = big;
        cand = -1;
        coincident = -1;
        for (int i = 0; i < st.n; i++) {
            if (st.piece[i] != piece || st.start_code[i] != line) continue;
            const double w = (st.start_par[i] - x) * s;
            if (advance < w && w < best) {
                cand = i;
                best = w;
            } else if (std::fabs(w) < c) {
                // Of two curves leaving the end point, the one turning left keeps the face on
                // the left of its own loop.
                const pcurve* from = st.src->curvelist[current];
                const pcurve* prior = coincident >= 0 ? st.src->curvelist[coincident] : nullptr;
                const pcurve* here = st.src->curvelist[i];
                if (!prior || !from || !here || seam_curves_turn_right(from, here) <= seam_curves_turn_right(from, prior))
                    coincident = i;
            }
        }
        for (int i = 0; i < st.n; i++) {
            if (st.piece[i] == piece) continue;
            if (st.start_code[i] != line && std::abs(st.start_code[i] - line) != 4) continue;
            const double w = (st.start_par[i] - x) * s;
            if (c < w && w < best) count++;
        }
        if (cand >= 0) break;
        if (st.closure == 3 && turned < 4) {
            int nl, corner;
            double pc, ns;
            if (get_piece_side_step(line, piece, st.lines, &nl, &corner, &pc, &ns) != 0) break;
            count++;
            turned++;
            line = nl;
            x = ns;
        }
    }
    if (cand >= 0) {
        *next = cand;
        *edges = count;
        return 0;
    }
    // A curve leaving from the end point is taken only after the search ahead has found nothing.
    if (coincident >= 0) {
        *next = coincident;
        *edges = 0;
        return 0;
    }
    return -1;
}

// Follows the loop from use s until it returns there, collecting the uses in order. A negative or
// zero code leads straight to the next use, and a line code is resolved by
// find_next_boundary_curve. used is raised for each member so that the caller does not start from
// it again.
int assemble_split_face_loop(split_state& st, int s, std::vector<int>& chain)
{
    chain.assign(1, s);
    st.used[s]++;
    int c = s;
    // A loop cannot hold more than n uses, so a chain still open after n steps has entered a cycle
    // that leaves s out.
    for (int step = 0; step < st.n; step++) {
        int d = -1;
        if (st.end_code[c] > 0) {
            int edges = 0;
            if (find_next_boundary_curve(st, c, st.end_code[c], st.end_par[c], st.piece[s], &d, &edges) != 0)
                return error("Error in split face assembly - unlinked gap in boundary\n");
            if (edges == 0) {
                // The two curves meet, so they are linked both ways; build_split_piece_face then
                // sees no line code here and lays no edge between them.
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
    // A degenerate use stays at one point, so its end vertex is the end of the use before it and
    // its start vertex the start of the use after it. The double modulus keeps the index positive:
    // with m = 4, k = 0 and one step back, -1 % 4 + 4 gives 3.
    const int m = (int)chain.size();
    for (int step = 0; step < m; step++) {
        const int i = chain[((k + (end > 0 ? -step : step)) % m + m) % m];
        if (st.src->edgeptr[i] != 0) return use_vertex(st, i, end);
    }
    return 0;
}

// The end vertex (end 1) or start vertex (-1) of chain member k; when the chain holds no edge
// use to take it from, a new vertex on the surface at the member's uv start.
int chain_vertex_or_new(split_state& st, const std::vector<int>& chain, int k, int end)
{
    const int v = chain_vertex(st, chain, k, end);
    if (v >= 1) return v;
    const int c = chain[(size_t)k];
    if (st.src->edgeptr[c] != 0) return v;
    int made = -1;
    if (create_vertex_at_surface_uv(st.entries, st.count, st.limit, st.surface, st.solid, st.src->curvelist[c], &made) != 0)
        return -1;
    return made;
}

// Turns one chain into a new face: a surface copy, copies of the uv curves and, between them, the
// edges along the split lines. The first face keeps the source face's entry, so that id lives on;
// later ones take new entries.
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
    // The reference holds because nothing called from here adds to st.faces; growing the vector
    // would leave it dangling.
    new_face& f = st.faces.back();
    if (copy_split_face_surface(st, f.piece, &f.surface, f.shift) != 0) return -1;
    const int m = (int)chain.size();
    for (int k = 0; k < m; k++) {
        const int c = chain[k];
        // The piece gets its own copies, because the source face keeps its curves until the whole
        // split has succeeded.
        pcurve* src_uv = st.src->curvelist[c];
        f.curves.push_back(src_uv ? copy_pcurve(&src_uv) : nullptr);
        f.ids.push_back(st.src->edgeptr[c] < 0 ? 0 : st.src->edgeptr[c]);
        f.senses.push_back(st.src->direction[c]);
        const int id = st.src->edgeptr[c];
        if (id > 0) {
            edge* e = (edge*)st.entries[id].data;
            // One side is rewritten per use, so an edge that the source face used twice ends with
            // the face of each use in a slot of its own.
            if (e->faceid[0] == st.face_id) e->faceid[0] = f.id;
            else if (e->faceid[1] == st.face_id) e->faceid[1] = f.id;
        }
        // A line code that remains marks a gap to the next member, wrapping from the last to the
        // first; the edges along the line are added right behind this use to keep the loop in
        // order.
        if (st.end_code[c] > 0) {
            const int d = chain[(k + 1) % m];
            const int v0 = chain_vertex_or_new(st, chain, k, 1), v1 = chain_vertex_or_new(st, chain, (k + 1) % m, -1);
            if (v0 < 1 || v1 < 1) return error("Error in split face assembly - unlinked gap in boundary\n");
            if (trace_split_surface_boundary(st, f, st.end_par[c], st.start_par[d], st.end_code[c], st.start_code[d], v0,
                                             v1) != 0)
                return -1;
        }
    }
    f.counts.assign(1, (int32_t)f.ids.size());
    return 0;
}

// Places a loop that touches no split line, a hole for example, into the piece that surrounds it.
// The loop is followed by its links alone, then tested against the outer loop of the new faces of
// the same piece; this is why the faces must exist before it is called.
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
        // Adds up the angle through which the outer loop's poles turn as seen from one point of
        // the inner loop. A counter-clockwise loop around the point gives about 2 pi, one beside
        // it about 0, so pi divides the two cases.
        double e = std::atan2(pole(f.curves[0], 0, 1) - pv, pole(f.curves[0], 0, 0) - pu), sum = 0;
        for (int k = 0; k < f.counts[0]; k++) {
            const pcurve* cv = f.curves[k];
            if (!cv) continue;
            for (int i = 1; i < cv->npoints; i++) {
                const double a = std::atan2(pole(cv, i, 1) - pv, pole(cv, i, 0) - pu);
                double g = a - e;
                // A step across the cut of atan2 is brought back: from 3.0 to -3.0 gives -6.0,
                // which becomes about 0.28.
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

// Corner vertices from the curve ends lying on two split lines (closure 3).
void find_split_corner_vertices(split_state& st)
{
    for (int i = 0; i < st.n; i++) {
        for (int end = 0; end < 2; end++) {
            const int code = end == 0 ? st.start_code[i] : st.end_code[i];
            const double par = end == 0 ? st.start_par[i] : st.end_par[i];
            if (code <= 0) continue;
            const bool odd = code % 2 == 1;
            const double a = odd ? st.lines[1] : st.lines[0], m = odd ? st.lines[3] : st.lines[2],
                         z = odd ? st.lines[5] : st.lines[4];
            int match = -1;
            if (std::fabs(par - a) <= 1e-6) match = 0;
            else if (std::fabs(par - m) <= 1e-6) match = 1;
            else if (std::fabs(par - z) <= 1e-6) match = 2;
            if (match < 0) continue;
            const int corner = odd ? 2 * (match == 1) + (code == 3) : 2 * (code == 4) + (match == 1);
            if (st.corners[corner] < 1) {
                const int v = use_vertex(st, i, end == 0 ? -1 : 1);
                if (v >= 1) st.corners[corner] = v;
            }
        }
    }
}

// Quadrant 1 of a face that no curve crosses (closure 3), in the source face's entry.
int create_first_quadrant_face(split_state& st)
{
    new_face nf;
    nf.id = st.face_id;
    nf.piece = 1;
    st.faces.push_back(nf);
    new_face& f = st.faces.back();
    if (copy_split_face_surface(st, 1, &f.surface, f.shift) != 0) return -1;
    const double uv[8] = {st.lines[0], st.lines[1], st.lines[2], st.lines[1],
                          st.lines[0], st.lines[3], st.lines[2], st.lines[3]};
    double p[12];
    if (eval_gco_surface_points(st.entries, st.surface, 4, uv, p) != 0)
        return error("Error in evaluation of surface for vertex definition\n");
    for (int k = 0; k < 4; k++) {
        const int id = take_entry(st, GCO_VERTEX, st.surface);
        if (id < 0) return -1;
        st.entries[id].data = create_vertex(VERTEX_EDGES, p + 3 * k, st.solid, 0, nullptr);
        if (!st.entries[id].data) return -1;
        st.corners[k] = id;
    }
    const double* b = st.lines;
    struct side {
        int line;
        double from, to;
        int c0, c1;
    };
    // Counter-clockwise round the quadrant. Each side stops at its own corner, so each call lays
    // one edge without turning; with no neighbour yet, all four stay open for
    // create_free_edge_faces.
    const side sides[4] = {{2, b[0], b[2], 0, 1}, {3, b[1], b[3], 1, 3}, {4, b[2], b[0], 3, 2}, {1, b[3], b[1], 2, 0}};
    for (const side& sd : sides)
        if (trace_split_surface_boundary(st, f, sd.from, sd.to, sd.line, sd.line, st.corners[sd.c0], st.corners[sd.c1]) != 0)
            return -1;
    f.counts.assign(1, (int32_t)f.ids.size());
    return 0;
}

struct corner_pair {
    int a, b, c, line, from, to;
};
const corner_pair corner_pairs[] = {
    {0, 1, 1, 2, 0, 2}, {0, 2, 1, 5, 1, 3}, {1, 0, 1, 2, 2, 4}, {1, 3, 1, 3, 1, 3},
    {2, 0, 1, 5, 3, 5}, {2, 3, 1, 4, 0, 2}, {3, 1, 1, 3, 3, 5}, {3, 2, 1, 4, 2, 4},
    {0, 1, -1, 6, 4, 2}, {0, 2, -1, 1, 5, 3}, {1, 0, -1, 6, 2, 0}, {1, 3, -1, 3, 5, 3},
    {2, 0, -1, 1, 3, 1}, {2, 3, -1, 4, 4, 2}, {3, 1, -1, 3, 3, 1}, {3, 2, -1, 4, 2, 0},
};
struct corner_step {
    int a, b, c, next, dir, piece, line;
};
const corner_step corner_steps[] = {
    {0, 1, 1, 3, 1, 1, 3}, {0, 2, 1, 3, -1, 2, 4}, {1, 0, 1, 2, 1, 2, 5}, {1, 3, 1, 2, -1, 1, 4},
    {2, 0, 1, 1, -1, 4, 6}, {2, 3, 1, 1, 1, 3, 3}, {3, 1, 1, 0, -1, 3, 6}, {3, 2, 1, 0, 1, 4, 5},
    {0, 1, -1, 3, -1, 4, 3}, {0, 2, -1, 3, 1, 3, 4}, {1, 0, -1, 2, -1, 3, 1}, {1, 3, -1, 2, 1, 4, 4},
    {2, 0, -1, 1, 1, 1, 2}, {2, 3, -1, 1, -1, 2, 3}, {3, 1, -1, 0, 1, 2, 2}, {3, 2, -1, 0, -1, 1, 1},
};

int get_free_edge_corner_step(int a, int b, int c, int* next, int* dir, int* piece, int* line)
{
    for (const corner_step& t : corner_steps)
        if (t.a == a && t.b == b && t.c == c) {
            *next = t.next;
            *dir = t.dir;
            *piece = t.piece;
            *line = t.line;
            return 0;
        }
    return error("Error in corner trace for free edge\n");
}

// One vertex may stand at two corners, so a caller that has the corner of one end can exclude it
// through other when it asks for the second end.
int corner_of(const split_state& st, int vertex, int other = -1)
{
    for (int k = 0; k < 4; k++)
        if (st.corners[k] == vertex && k != other) return k;
    return -1;
}

// Widens record r to a full quadrant side: records are followed onward from its end and backward
// from its start until a vertex is a corner. The list comes out against the records' own
// direction, because the missing face lies on the other side and runs the edges in reverse; *first
// is therefore the corner beyond r's end.
int trace_free_edge_corners(split_state& st, int r, std::vector<int>& list, int* first, int* last)
{
    const int nrec = (int)st.records.size();
    list.assign(1, r);
    int v = st.records[r].end_vertex;
    for (int step = 0; corner_of(st, v) < 0 && step < nrec; step++) {
        int found = -1;
        for (int i = 0; i < nrec && found < 0; i++)
            if (st.records[i].start_vertex == v) found = i;
        if (found < 0) break;
        list.push_back(found);
        v = st.records[found].end_vertex;
    }
    *first = corner_of(st, v);
    if (*first < 0) return error("Error in trace of free edge - no initial corner located\n");
    std::reverse(list.begin(), list.end());
    v = st.records[r].start_vertex;
    for (int step = 0; corner_of(st, v) < 0 && step < nrec; step++) {
        int found = -1;
        for (int i = 0; i < nrec && found < 0; i++)
            if (st.records[i].end_vertex == v) found = i;
        if (found < 0) break;
        list.push_back(found);
        v = st.records[found].start_vertex;
    }
    *last = corner_of(st, v);
    if (*last < 0) return error("Error in trace of free edge - no final corner located\n");
    return 0;
}

// Collects the open records along the side from one corner to the next, walking each from its end
// to its start. Looking for sense -dir leaves out records already shared, whose sense is 0. An
// empty list is no error here: the caller decides whether the side may be missing.
int trace_free_edge_loop(split_state& st, int from, int to, int dir, int line, std::vector<int>& list)
{
    list.clear();
    const int nrec = (int)st.records.size();
    int v = st.corners[from];
    for (int step = 0; step < nrec && v != st.corners[to]; step++) {
        int found = -1;
        for (int i = 0; i < nrec && found < 0; i++) {
            const free_edge_record& r = st.records[i];
            if (r.end_vertex == v && r.sense == -dir && r.line % 2 == line % 2) found = i;
        }
        if (found < 0) break;
        list.push_back(found);
        v = st.records[found].start_vertex;
    }
    if (list.empty()) return 0;
    if (v != st.corners[to]) return error("Error in trace of free edge - incomplete trace\n");
    return 0;
}

int fill_free_edge_face(split_state& st, new_face& f, const std::vector<int>& list)
{
    for (int ri : list) {
        free_edge_record r = st.records[ri];
        if (r.edge > 0) {
            edge* e = (edge*)st.entries[r.edge].data;
            // The faces of this split are still in the making: their uses are searched first.
            const pcurve* uv = nullptr;
            bool ours = false;
            for (const new_face& nf : st.faces)
                if (nf.id == e->faceid[0]) {
                    ours = true;
                    for (size_t k = 0; k < nf.ids.size() && !uv; k++)
                        if (nf.ids[k] == r.edge) uv = nf.curves[k];
                }
            // The entry of a face in the making has no record yet or still holds the source face,
            // so entries are read only for faces outside this split.
            const face* g = ours ? nullptr : face_of_entry(st.entries, e->faceid[0]);
            if (g) {
                int loop, pos, index;
                if (find_edge_in_face_loops(g, r.edge, &loop, &pos, &index) == 0) uv = g->curvelist[index];
            }
            if (!uv) return error("Failure to fill in free edge face\n");
            pcurve* copy = copy_pcurve((pcurve**)&uv);
            if (!copy) return -1;
            reverse_pcurve(&copy);
            const int k = r.line % 2 == 1 ? 0 : 1;
            const double lo = st.lines[k], hi = st.lines[k + 4], first = pole(copy, 0, k);
            // The neighbour's curve lies on its own side of the seam. At the lower bound it is
            // moved up a period, at the upper bound down, and on the middle line it stays: with u
            // from 0 to 10, a curve at u = 0 goes to u = 10.
            const double shift = std::fabs(first - lo) <= .001 ? hi - lo : (std::fabs(first - hi) <= .001 ? lo - hi : 0);
            for (int i = 0; i < copy->npoints; i++) copy->points[i][k] += shift;
            f.curves.push_back(copy);
            f.ids.push_back(r.edge);
            f.senses.push_back(-1);
            e->faceid[1] = f.id;
            e->nface = 2;
            st.records[ri].sense = 0;
        } else {
            // A missing side: its straight uv curve and a new edge, left open for the other face.
            int a = corner_of(st, r.start_vertex), b = corner_of(st, r.end_vertex, a);
            const corner_pair* cp = nullptr;
            for (const corner_pair& t : corner_pairs)
                if (a >= 0 && b >= 0 && t.a == a && t.b == b && t.c == r.sense) cp = &t;
            if (a < 0 || b < 0) return error("Error in definition of free edge\n");
            if (!cp) return error("Error in edge location for free edge\n");
            const double x = st.lines[cp->from], x1 = st.lines[cp->to];
            const double fixed = st.lines[cp->line - 1];
            pcurve* uv = nullptr;
            if (cp->line % 2 == 1) create_uv_line_pcurve(fixed, x, fixed, x1, &uv);
            else create_uv_line_pcurve(x, fixed, x1, fixed, &uv);
            int eid = -1;
            if (!uv || create_split_line_edge(st, x, x1, cp->line, r.start_vertex, r.end_vertex, f.id, &eid) != 0) {
                if (uv) free_pcurve(&uv);
                return error("Failure to fill in free edge face\n");
            }
            // The record keeps its sense, so the edge counts as open until the quadrant on its
            // other side takes it.
            st.records[ri].edge = eid;
            st.records[ri].line = cp->line;
            f.curves.push_back(uv);
            f.ids.push_back(eid);
            f.senses.push_back(1);
        }
    }
    f.counts.assign(1, (int32_t)f.ids.size());
    return 0;
}

// Builds the quadrants that no chain has filled, each starting from a record still open. The open
// edge, run in reverse, gives the first side, and the corner table leads through the other three
// back to the first corner.
int create_free_edge_faces(split_state& st)
{
    // The size is read anew each time because sides made inside the loop add records, which may in
    // turn need a face.
    for (size_t r = 0; r < st.records.size(); r++) {
        if (st.records[r].sense == 0) continue;
        std::vector<int> loop, side;
        int c0, c1;
        if (trace_free_edge_corners(st, (int)r, loop, &c0, &c1) != 0) return -1;
        int c2, d, piece, line;
        if (get_free_edge_corner_step(c0, c1, -st.records[r].sense, &c2, &d, &piece, &line) != 0) return -1;
        if (trace_free_edge_loop(st, c1, c2, d, line, side) != 0) return -1;
        if (side.empty()) {
            // A side without edges gets a record with edge 0, which fill_free_edge_face turns into
            // a real edge. With only quadrant 1 present, its lower side leads to quadrant 3: the
            // sides 1 to 0 and 2 to 3 exist, while 0 to 2 and 3 to 1 are recorded here and below.
            st.records.push_back({st.corners[c1], st.corners[c2], d, 0, line});
            side.push_back((int)st.records.size() - 1);
        }
        loop.insert(loop.end(), side.begin(), side.end());
        int c3, d3, p3, l3;
        if (get_free_edge_corner_step(c1, c2, d, &c3, &d3, &p3, &l3) != 0) return -1;
        if (trace_free_edge_loop(st, c2, c3, d3, l3, side) != 0) return -1;
        if (side.empty()) return error("Failure to locate edges for free edge face\n");
        loop.insert(loop.end(), side.begin(), side.end());
        int c4, d4, p4, l4;
        if (get_free_edge_corner_step(c2, c3, d3, &c4, &d4, &p4, &l4) != 0) return -1;
        if (trace_free_edge_loop(st, c3, c4, d4, l4, side) != 0) return -1;
        if (side.empty()) {
            st.records.push_back({st.corners[c3], st.corners[c4], d4, 0, l4});
            side.push_back((int)st.records.size() - 1);
        }
        loop.insert(loop.end(), side.begin(), side.end());
        if (c4 != c0) return error("Failure to trace edges of free edge face\n");
        new_face nf;
        nf.piece = piece;
        nf.id = take_entry(st, GCO_FACE, st.face_id);
        if (nf.id < 0) return -1;
        gco_data& e = st.entries[nf.id];
        e.he_id = st.entries[st.face_id].he_id >= 0 ? st.entries[st.face_id].he_id : st.entries[st.surface].he_id;
        if (st.entries[st.face_id].attributes) e.attributes = copy_attributes(&st.entries[st.face_id].attributes);
        st.faces.push_back(nf);
        new_face& f = st.faces.back();
        if (fill_free_edge_face(st, f, loop) != 0) return -1;
        if (copy_split_face_surface(st, piece, &f.surface, f.shift) != 0) return -1;
    }
    return 0;
}

// Vertices of a new face's loops closer than tol are made one: by deleting a short edge
// between them, else by merging. 0, or -1.
int merge_split_face_vertices(gco_data* entries, int count, int face_id, double tol)
{
    face* f = face_of_entry(entries, face_id);
    if (!f) return -1;
    gco_block view{entries, count, count, 0};
    auto end_vertex = [&](int k) {
        const edge* e = (const edge*)entries[f->edgeptr[k]].data;
        return f->direction[k] >= 1 ? e->vertid[1] : e->vertid[0];
    };
    for (int d = 0; d < f->ndom; d++) {
        const int first = face_loop_first_use(f, d), n = f->nedges[d];
        if (n == 0) continue;
        // b starts as the vertex where the loop closes, so that the first use is compared with the
        // last one too.
        int last = first + n - 1;
        if (f->edgeptr[last] <= 0 && n > 1) last--;
        int b = f->edgeptr[last] > 0 ? end_vertex(last) : -1;
        for (int k = first; k < first + f->nedges[d]; k++) {
            const int id = f->edgeptr[k];
            if (id <= 0) continue;
            if (!entries[id].header || entries[id].header->type != GCO_EDGE || !entries[id].data) return -1;
            const edge* e = (const edge*)entries[id].data;
            const int a = f->direction[k] >= 1 ? e->vertid[0] : e->vertid[1];
            const int next_b = f->direction[k] >= 1 ? e->vertid[1] : e->vertid[0];
            if (b >= 1 && a != b && entries[a].data && entries[b].data) {
                const vertex* va = (const vertex*)entries[a].data;
                const vertex* vb = (const vertex*)entries[b].data;
                const double dd = std::sqrt((va->org[0] - vb->org[0]) * (va->org[0] - vb->org[0]) +
                                            (va->org[1] - vb->org[1]) * (va->org[1] - vb->org[1]) +
                                            (va->org[2] - vb->org[2]) * (va->org[2] - vb->org[2]));
                if (dd < tol) {
                    int short_edge = -1;
                    for (int i = 0; i < va->ncurves && short_edge < 0; i++) {
                        const int c = va->edgelist[i];
                        const edge* ce = (c >= 1 && entries[c].data) ? (const edge*)entries[c].data : nullptr;
                        if (ce && ((ce->vertid[0] == a && ce->vertid[1] == b) || (ce->vertid[0] == b && ce->vertid[1] == a)) &&
                            is_short_edge(entries, c, tol) == 1)
                            short_edge = c;
                    }
                    const int r = short_edge >= 0 ? delete_short_edge(&view, short_edge, b)
                                                  : merge_coincident_vertices(entries, b, a, tol);
                    if (r != 0) return -1;
                    // Deleting or merging may have changed or emptied the face, so it is looked up
                    // again.
                    f = face_of_entry(entries, face_id);
                    if (!f) return -1;
                }
            }
            b = next_b;
        }
    }
    return 0;
}

// Frees the uv curves the pieces still own; those already moved into face records are null here
// and are passed over.
void release_new_faces(split_state& st)
{
    for (new_face& f : st.faces)
        for (pcurve*& c : f.curves)
            if (c) free_pcurve(&c);
    st.faces.clear();
}

}  // namespace

// Tells which half of direction dir a curve belongs to, 1 lower or 2 upper. It looks at poles only
// up to the first one off a period line, so the curve must not cross one. A curve lying wholly on
// a bound may be moved by a period, in place.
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
    // A curve along the line has its face on the left. For u, one running down the lower bound
    // belongs to the lower half; running up, it is the right side of the upper half and moves to
    // the upper bound.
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
        // The four outer corners of the box touch one quadrant each and need no piece test;
        // corners on a middle line are shared, so there the piece decides.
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

// Takes the sign of the cross product of the direction in which a ends and the one in which b
// begins; a negative value is a right turn. Ending with (1, 0) and starting with (0, -1) gives -1,
// so the result is 1, while going straight on gives 0. With three or more poles the direction
// spans two pole steps.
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
        // These calls can shift a curve by a period, so the end points compared below must be read
        // after them. A direction that is not closed counts as the lower half.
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
            // The ends join when they are less than 1e-4 apart in uv and in one piece. An end at u
            // = 10 followed by a start at u = 0 on a period of 10 is one point on the surface, yet
            // far apart here, and so becomes a break at the seam.
            if (d2 < 1e-8 && same) {
                st.start_code[j] = -p;
                st.end_code[p] = -j;
                continue;
            }
            broken = true;
            int cs, ce;
            double ps, pe;
            if (seam_point_line_code(lines, closed_u, closed_v, s, st.piece[j], 1, &cs, &ps) != 0) {
                // Ends less than 0.01 apart are still joined when they lie off the split lines,
                // where a break could not be closed by edges along a line.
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
            // Positions closer than 1e-4 are made equal: .50002 and .49998 both become .5, and the
            // later distance tests see one point.
            if (std::fabs(ps - pe) < 1e-4) ps = pe = (ps + pe) / 2;
            st.start_code[j] = cs;
            st.start_par[j] = ps;
            st.end_code[p] = ce;
            st.end_par[p] = pe;
        }
    }
    if (failed) return -1;
    if (!broken) return 0;
    // The pieces, one face per chained loop.
    if (st.closure == 3) find_split_corner_vertices(st);
    // Loops that reach a split line come first, since each becomes a face; loops joined by links
    // alone wait until the faces exist.
    int start = -1;
    for (int i = 0; i < n && start < 0; i++)
        if (st.start_code[i] > 0 || st.end_code[i] > 0) start = i;
    int result = 0;
    if (start < 0) {
        if (st.closure != 3) return 0;   // no curve on a split line: the face stays whole
        if (create_first_quadrant_face(st) != 0) result = -1;
    }
    while (result == 0 && start >= 0 && (int)st.faces.size() < 2 * n) {
        if (build_split_piece_face(st, start) != 0) {
            result = -1;
            break;
        }
        start = -1;
        for (int i = 0; i < n && start < 0; i++)
            if (st.used[i] == 0 && (st.start_code[i] > 0 || st.end_code[i] > 0)) start = i;
    }
    // An inner loop may lie in a quadrant that no other curve enters, so these faces are made
    // before the inner loops are placed.
    if (result == 0 && st.closure == 3 && create_free_edge_faces(st) != 0) result = -1;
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
        // The records are all built before the source face is freed, so a failure here leaves its
        // record in place.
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
            // A trimmed GCO_PSURFACE counts its parameters from the start of the piece: with shift
            // 5, u = 7 becomes 2. Uv curves on the other surface types keep their values.
            if (psurf && r->curvelist[k])
                for (int i = 0; i < r->curvelist[k]->npoints; i++) {
                    r->curvelist[k]->points[i][0] -= nf.shift[0];
                    r->curvelist[k]->points[i][1] -= nf.shift[1];
                }
        }
        records.push_back(r);
    }
    free_face(&f);
    for (size_t i = 0; i < records.size(); i++) entries[st.faces[i].id].data = records[i];
    // Boundary edges that only one new face took and that close on one vertex within a tiny
    // length are slivers of the trace: they go, with the surfaces around them made degenerate.
    std::vector<int32_t> open_edges;
    for (const free_edge_record& r : st.records)
        if (r.sense != 0 && r.edge > 0) open_edges.push_back(r.edge);
    // With units_factor 1 the limit is .01; a factor of zero or below gives the fixed .1.
    const double short_tol = units_factor > 0 ? .01 / units_factor : .1;
    remove_single_use_closed_edges(entries, *count, limit, open_edges.data(), (int)open_edges.size(), short_tol);
    // A face emptied by those deletions has left its entry: only live faces go back.
    *n_new = 0;
    for (size_t i = 1; i < st.faces.size(); i++)
        if (face_of_entry(entries, st.faces[i].id)) {
            new_ids->push_back(st.faces[i].id);
            (*n_new)++;
        }
    const double tol = units_factor > 0 && units_factor < 100000 ? .001 / units_factor : .001;
    // A failed merge ends the merging but not the split, whose faces are in place by now, and the
    // result is still 0.
    for (new_face& nf : st.faces)
        if (face_of_entry(entries, nf.id) && merge_split_face_vertices(entries, *count, nf.id, tol) != 0) break;
    return 0;
}

// Deletes those of the given edges that start and end at one vertex and are shorter than tol, and
// returns how many went. Each id is looked up when its turn comes, since an earlier deletion may
// have removed the entity.
int remove_single_use_closed_edges(gco_data* entries, int count, int limit, const int32_t* edge_ids, int n, double tol)
{
    gco_block view{entries, count, limit, 0};
    int removed = 0;
    for (int i = 0; i < n; i++) {
        const edge* e = (const edge*)repair_record(&view, edge_ids[i], GCO_EDGE);
        if (!e || e->vertid[0] != e->vertid[1]) continue;
        double length = 0;
        if (calc_gco_curve_length(entries, e->curvid, &length) != 0 || !(length < tol)) continue;
        if (delete_short_edge_checked(&view, edge_ids[i], tol) == 0) removed++;
    }
    return removed;
}

// Makes a vertex at the surface point under the first pole of uv. Unlike take_entry, it raises the
// count only once header and vertex exist, so a failure leaves the count as it was.
int create_vertex_at_surface_uv(gco_data* entries, int* count, int limit, int surface_id, int solid, const pcurve* uv,
                                int* vertex_id)
{
    if (!uv || uv->npoints < 1 || *count >= limit) return -1;
    const double at[2] = {uv->points[0][0] + uv->origin[0], uv->points[0][1] + uv->origin[1]};
    double p[3];
    if (eval_gco_surface_points(entries, surface_id, 1, at, p) != 0) return -1;
    const int id = *count;
    gco_data& e = entries[id];
    release_entry_contents(entries, id);
    const int layer = entries[surface_id].header ? entries[surface_id].header->layer : 0;
    e.header = create_entity_header(600, GCO_VERTEX, layer, 'm', 'y', 'y', 'g');
    e.data = create_vertex(VERTEX_EDGES, p, solid, 0, nullptr);
    if (!e.header || !e.data) {
        release_entry_contents(entries, id);
        return -1;
    }
    e.he_id = entries[surface_id].he_id;
    e.mark = -1;
    (*count)++;
    *vertex_id = id;
    return 0;
}
