/*
 * Builds the boundary representation of the solid between two offsets of a sheet: patch faces on
 * both surfaces, ruled walls along the open sides, and the edges and vertices that join them.
 * create_pofst_brep checks the source entity and picks the open, closed in u or closed in v form,
 * while a face source goes to its own routine. offset_layout computes all slot numbers in advance,
 * so faces can name edges, and edges vertices, that do not exist yet. Making the edges also
 * collects the edge list of each vertex, so the vertices have to come last. The two offset
 * surfaces are temporary, and the solid gets surfaces and curves made from their poles.
 */
#include "prim/offset_solid_brep.h"

#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "prim/offset_psurface.h"
#include "prim/prim_entity_array.h"

#include <vector>

namespace {

// Member of an offset solid: which direction of the sheet is closed (none, u or v).
enum offset_member { OFFSET_OPEN, OFFSET_CLOSED_U, OFFSET_CLOSED_V };

// Slot layout of one offset solid of npu x npv patches.
struct offset_layout {
    // Slot 0 is the solid. Then come pairs of surface and face, all edges, their curves in the
    // same order, and the vertices of the first and then the second surface.
    offset_member member;
    int npu, npv, degu, degv, ncols;
    // R and C are the rows and columns of patch corners on one surface, Eu and Ev its edges along
    // u and v, and W the walls. F, E and Vs count faces, edges and vertices per surface; E0 and V0
    // are the first edge and vertex slots.
    int R, C, Eu, Ev, W, F, E, Vs, E0, V0, count;

    offset_layout(offset_member m, const psurface* s)
        : member(m), npu((s->ncols - 1) / s->degree_u), npv((s->nrows - 1) / s->degree_v), degu(s->degree_u),
          degv(s->degree_v), ncols(s->ncols)
    {
        // In a closed direction the last corner line is the first one again, so it is not counted
        // twice.
        R = m == OFFSET_CLOSED_V ? npv : npv + 1;
        C = m == OFFSET_CLOSED_U ? npu : npu + 1;
        Eu = R * npu, Ev = npv * C;
        // A closed direction has no ends and so no walls there. The number of connecting edges is
        // also W, because the walls run around closed rims and each has one corner to its name.
        W = m == OFFSET_OPEN ? 2 * npu + 2 * npv : m == OFFSET_CLOSED_V ? 2 * npv : 2 * npu;
        F = 2 * npu * npv + W;
        E = 2 * (Eu + Ev) + W;
        Vs = R * C;
        E0 = 2 * F + 1;
        V0 = E0 + 2 * E;
        // A single open patch gives R = C = 2, F = 6, E = 12 and Vs = 4, hence E0 = 13, V0 = 37
        // and count = 45. Its 8 vertices, 12 edges and 6 faces are those of a box.
        count = V0 + 2 * Vs;
    }
    // Slot of the face of patch (j, i) on surface s; its psurface sits one slot before.
    int patch(int s, int j, int i) const { return 2 + 2 * (s * npu * npv + j * npu + i); }
    int wall(int w) const { return 2 + 2 * (2 * npu * npv + w); }
    int wall_vstart(int i) const { return wall(i); }
    int wall_vend(int i) const { return wall(npu + i); }
    // In the open form the walls at the v ends take the first 2 * npu places and the walls at the
    // u ends follow. In a closed form just one kind exists, so its numbering starts at 0.
    int wall_ustart(int j) const { return wall(member == OFFSET_OPEN ? 2 * npu + j : j); }
    int wall_uend(int j) const { return wall(member == OFFSET_OPEN ? 2 * npu + npv + j : npv + j); }
    // Wraps the index past the last patch back to 0 in the closed direction. Callers can therefore
    // ask for r + 1 or c + 1 without caring about the seam.
    int row(int r) const { return member == OFFSET_CLOSED_V && r == npv ? 0 : r; }
    int col(int c) const { return member == OFFSET_CLOSED_U && c == npu ? 0 : c; }
    int uedge(int s, int r, int i) const { return E0 + s * (Eu + Ev) + row(r) * npu + i; }
    int vedge(int s, int j, int c) const { return E0 + s * (Eu + Ev) + Eu + j * C + col(c); }
    int vertex(int s, int r, int c) const { return V0 + s * Vs + row(r) * C + col(c); }
    // Slot of the edge joining the two surfaces at corner (r, c). It is valid for boundary corners
    // alone: an interior corner of the open form would drop into the last branch and collide with
    // a corner at c = npu.
    int conn(int r, int c) const
    {
        r = row(r), c = col(c);
        if (member == OFFSET_CLOSED_V) return E0 + 2 * (Eu + Ev) + (c == 0 ? r : npv + r);
        if (member == OFFSET_CLOSED_U) return E0 + 2 * (Eu + Ev) + (r == 0 ? c : npu + c);
        // Open form: the corners of row 0, those of row npv, then the remaining ones at c = 0 and
        // at c = npu. For 2 x 2 patches row 0 takes 0 to 2, row 2 takes 3 to 5, corner (1, 0)
        // takes 6 and corner (1, 2) takes 7.
        int m = 0;
        if (r == 0) m = c;
        else if (r == npv) m = npu + 1 + c;
        else if (c == 0) m = 2 * npu + 1 + r;
        else m = 2 * npu + npv + r;
        return E0 + 2 * (Eu + Ev) + m;
    }
};

// Copies of the pole of index p (row-major) in model coordinates and its weight.
void offset_pole(const psurface* s, int p, double* out)
{
    const double* q = s->rows[p / s->ncols][p % s->ncols];
    for (int k = 0; k < 3; ++k) out[k] = q[k] + s->origin[k];
    out[3] = q[3];
}

// The unit-square loop of a patch or wall face with the four edges and senses 1, 1, -1, -1.
int put_offset_square_face(gco_data* items, int surface_slot, psurface* surface, const int32_t* edges, int sense)
{
    // The surface goes in one slot ahead of its face, which refers to it by slot number.
    if (set_prim_slot(items, surface_slot, GCO_PSURFACE, surface) != 0) return report_prim_slot_failure(surface_slot);
    pcurve* uv[4];
    create_uv_box_loop(0.0, 1.0, 0.0, 1.0, 0, 0, uv);
    // The edges run towards growing parameters, so a loop around the square follows the first two
    // forwards and the last two, top and left, backwards.
    const int32_t four[1] = {4}, senses[4] = {1, 1, -1, -1};
    if (set_prim_slot(items, surface_slot + 1, GCO_FACE, create_prim_face(0, surface_slot, 1, four, edges, senses, uv, sense)) != 0)
        return report_prim_slot_failure(surface_slot + 1);
    return 0;
}

psurface* bezier_psurface(int du, int dv, const std::vector<double>& poles, const double* origin, const psurface* s)
{
    // A direction of degree n gets n zeros and n ones, the same knot form as in the offset
    // surfaces, where a breakpoint is repeated degree times.
    std::vector<double> ku, kv;
    for (int k = 0; k < du; ++k) ku.push_back(0.0);
    for (int k = 0; k < du; ++k) ku.push_back(1.0);
    for (int k = 0; k < dv; ++k) kv.push_back(0.0);
    for (int k = 0; k < dv; ++k) kv.push_back(1.0);
    return create_psurface(802, du, dv, du + 1, dv + 1, poles.data(), 0.0, ku.data(), kv.data(), origin,
                           (int)s->uniform_u, (int)s->uniform_v, (int)s->rational, 0, 0, (int)s->iges_type,
                           (int)s->planar);
}

// Patch (j, i) of s as a Bezier surface on the unit square.
int make_offset_patch_face(gco_data* items, const psurface* s, int i, int j, int sense, int slot, const int32_t* edges)
{
    std::vector<double> poles;
    for (int r = 0; r <= s->degree_v; ++r)
        for (int c = 0; c <= s->degree_u; ++c) {
            // The poles are copied with their weights and stay relative to s->origin, which the
            // new surface takes over as its own origin.
            const double* q = s->rows[j * s->degree_v + r][i * s->degree_u + c];
            poles.insert(poles.end(), q, q + 4);
        }
    return put_offset_square_face(items, slot, bezier_psurface(s->degree_u, s->degree_v, poles, s->origin, s), edges, sense);
}

// Ruled wall between the boundary poles p, p + t .. p + deg t of both surfaces.
int make_offset_wall(gco_data* items, const psurface* s1, const psurface* s2, int p, int t, int deg, int sense, int slot,
                     const int32_t* edges)
{
    // p and t address poles by row-major index, so t is 1 along a row and ncols along a column.
    // The same indices are used for both surfaces, which therefore must have equal pole counts.
    double o[4], q[4];
    offset_pole(s1, p, o);
    std::vector<double> poles;
    // All poles of s1 come first and then those of s2, so u runs along the boundary and v, of
    // degree 1, from the first surface to the second. Both are made relative to o because each
    // surface has its own origin.
    for (const psurface* s : {s1, s2})
        for (int k = 0; k <= deg; ++k) {
            offset_pole(s, p + k * t, q);
            poles.insert(poles.end(), {q[0] - o[0], q[1] - o[1], q[2] - o[2], q[3]});
        }
    return put_offset_square_face(items, slot, bezier_psurface(deg, 1, poles, o, s1), edges, sense);
}

// Bezier boundary of a patch: poles p, p + t .. p + d t of s over [0, 1], rational with s (a
// bounding surface copied from a rational sheet keeps its weights, and so must its edges).
pcurve* make_patch_edge_curve(const psurface* s, int p, int t, int d)
{
    double o[4], q[4];
    // The first pole serves as the origin of the curve, so its own coordinates become 0.
    offset_pole(s, p, o);
    std::vector<double> poles, knots;
    for (int k = 0; k <= d; ++k) {
        offset_pole(s, p + k * t, q);
        poles.insert(poles.end(), {q[0] - o[0], q[1] - o[1], q[2] - o[2], q[3]});
    }
    for (int k = 0; k < d; ++k) knots.push_back(0.0);
    for (int k = 0; k < d; ++k) knots.push_back(1.0);
    const double ext[2] = {0.0, 1.0};
    return create_pcurve(PCURVE_NURBS, d, d + 1, poles.data(), knots.data(), o, 0, ext, 0, s->rational > 0 ? 1 : 0, 0, 0, 0);
}

int make_offset_faces(gco_data* items, const offset_layout& L, const psurface* s1, const psurface* s2)
{
    const psurface* s[2] = {s1, s2};
    for (int t = 0; t < 2; ++t)
        for (int j = 0; j < L.npv; ++j)
            for (int i = 0; i < L.npu; ++i) {
                // Bottom, right, top and left edge of the patch, the order put_offset_square_face
                // expects. Neighbouring patches get the same slots for their common edges, and
                // that is what joins them.
                const int32_t e[4] = {L.uedge(t, j, i), L.vedge(t, j, i + 1), L.uedge(t, j + 1, i), L.vedge(t, j, i)};
                // The two sheets take opposite senses, since the solid lies between them while
                // their normals point the same way.
                if (make_offset_patch_face(items, s[t], i, j, t == 0 ? -1 : 1, L.patch(t, j, i) - 1, e) != 0) return -1;
            }
    if (L.member != OFFSET_CLOSED_V)
        for (int end = 0; end < 2; ++end) {
            const int r = end == 0 ? 0 : L.npv;
            for (int i = 0; i < L.npu; ++i) {
                // The wall borrows the edge of each surface and closes the loop with the
                // connecting edges at its two corners. At i + 1 = npu in the closed u form, conn
                // wraps back to the first corner.
                const int32_t e[4] = {L.uedge(0, r, i), L.conn(r, i + 1), L.uedge(1, r, i), L.conn(r, i)};
                const int slot = (end == 0 ? L.wall_vstart(i) : L.wall_vend(i)) - 1;
                // Take u, v and the sheet normal as x, y and z, with the second surface on the
                // normal's side. This wall runs along x and then z, and x cross z is -y: outward
                // at the v start, inward at the v end, hence the change of sense.
                if (make_offset_wall(items, s1, s2, r * L.degv * L.ncols + i * L.degu, 1, L.degu, end == 0 ? 1 : -1, slot,
                                     e) != 0)
                    return -1;
            }
        }
    if (L.member != OFFSET_CLOSED_U)
        for (int end = 0; end < 2; ++end) {
            const int c = end == 0 ? 0 : L.npu;
            for (int j = 0; j < L.npv; ++j) {
                const int32_t e[4] = {L.vedge(0, j, c), L.conn(j + 1, c), L.vedge(1, j, c), L.conn(j, c)};
                const int slot = (end == 0 ? L.wall_ustart(j) : L.wall_uend(j)) - 1;
                // Here the wall runs along y and then z, and y cross z is +x. That points inward
                // at the u start, so the signs are the reverse of those at the v ends. The pole
                // step is ncols because the boundary is a column.
                if (make_offset_wall(items, s1, s2, j * L.degv * L.ncols + c * L.degu, L.ncols, L.degv, end == 0 ? -1 : 1,
                                     slot, e) != 0)
                    return -1;
            }
        }
    return 0;
}

// Faces of the connecting edge at boundary corner (r, c).
void offset_conn_faces(const offset_layout& L, int r, int c, int32_t* f)
{
    if (L.member == OFFSET_CLOSED_V) {
        auto w = [&](int j) { return c == 0 ? L.wall_ustart(j) : L.wall_uend(j); };
        // The seam corner r = 0 lies between the last wall and the first. With a single patch
        // around, both entries are the same wall.
        f[0] = w(r), f[1] = w(r == 0 ? L.npv - 1 : r - 1);
        return;
    }
    if (L.member == OFFSET_CLOSED_U) {
        auto w = [&](int i) { return r == 0 ? L.wall_vstart(i) : L.wall_vend(i); };
        f[0] = w(c), f[1] = w(c == 0 ? L.npu - 1 : c - 1);
        return;
    }
    // At the outer corners of the open sheet a v wall meets a u wall. For npu = 2, corner (0, 0)
    // joins wall_ustart(0) and wall_vstart(0), and corner (0, 2) joins wall_vstart(1) and
    // wall_uend(0).
    if (r == 0 || r == L.npv) {
        auto w = [&](int i) { return r == 0 ? L.wall_vstart(i) : L.wall_vend(i); };
        const int j = r == 0 ? 0 : L.npv - 1;
        f[0] = c > 0 ? w(c - 1) : L.wall_ustart(j);
        f[1] = c < L.npu ? w(c) : L.wall_uend(j);
        return;
    }
    auto w = [&](int j) { return c == 0 ? L.wall_ustart(j) : L.wall_uend(j); };
    f[0] = w(r - 1), f[1] = w(r);
}

int put_offset_edge(gco_data* items, const offset_layout& L, int slot, void* curve, int curve_type, const int32_t* f,
                    const int32_t* v)
{
    // Curves follow the block of edges in the same order, so the curve of an edge lies exactly L.E
    // slots further on.
    if (set_prim_slot(items, slot + L.E, curve_type, curve) != 0) return report_prim_slot_failure(slot + L.E);
    if (set_prim_slot(items, slot, GCO_EDGE, create_edge(EDGE_IDS, slot + L.E, 2, f, v)) != 0)
        return report_prim_slot_failure(slot);
    return 0;
}

int make_offset_edges(gco_data* items, const offset_layout& L, const psurface* s1, const psurface* s2,
                      const std::vector<double>& corners, std::vector<std::vector<int32_t>>* vertex_edges)
{
    const psurface* s[2] = {s1, s2};
    auto note = [&](int edge, const int32_t* v) {
        (*vertex_edges)[(size_t)(v[0] - L.V0)].push_back(edge);
        // In a closed direction with a single patch, an edge starts and ends at the same vertex;
        // it is listed there once.
        if (v[1] != v[0]) (*vertex_edges)[(size_t)(v[1] - L.V0)].push_back(edge);
    };
    for (int t = 0; t < 2; ++t) {
        for (int r = 0; r < L.R; ++r)
            for (int i = 0; i < L.npu; ++i) {
                int32_t f[2], v[2] = {L.vertex(t, r, i), L.vertex(t, r, i + 1)};
                // The face on the low side of the edge: the patch before it, the last patch across
                // a v seam, or the wall at the v start. At r = npv, which only occurs when v is
                // not closed, the high side is the wall at the v end.
                f[0] = r > 0 ? L.patch(t, r - 1, i) : L.member == OFFSET_CLOSED_V ? L.patch(t, L.npv - 1, i) : L.wall_vstart(i);
                f[1] = r < L.npv ? L.patch(t, r, i) : L.wall_vend(i);
                pcurve* cv = make_patch_edge_curve(s[t], r * L.degv * L.ncols + i * L.degu, 1, L.degu);
                if (put_offset_edge(items, L, L.uedge(t, r, i), cv, GCO_PCURVE, f, v) != 0) return -1;
                note(L.uedge(t, r, i), v);
            }
        for (int j = 0; j < L.npv; ++j)
            for (int c = 0; c < L.C; ++c) {
                int32_t f[2], v[2] = {L.vertex(t, j, c), L.vertex(t, j + 1, c)};
                // The same choice along u, with the last patch of the row across a u seam and the
                // u walls at open ends.
                f[0] = c > 0 ? L.patch(t, j, c - 1) : L.member == OFFSET_CLOSED_U ? L.patch(t, j, L.npu - 1) : L.wall_ustart(j);
                f[1] = c < L.npu ? L.patch(t, j, c) : L.wall_uend(j);
                pcurve* cv = make_patch_edge_curve(s[t], j * L.degv * L.ncols + c * L.degu, L.ncols, L.degv);
                if (put_offset_edge(items, L, L.vedge(t, j, c), cv, GCO_PCURVE, f, v) != 0) return -1;
                note(L.vedge(t, j, c), v);
            }
    }
    // Connecting edges at the boundary corners, in the order of their slots.
    std::vector<std::pair<int, int>> at;
    for (int r = 0; r < L.R; ++r)
        for (int c = 0; c < L.C; ++c) {
            // A closed direction has no ends, so its seam corners count only if they lie on an end
            // of the other direction. Interior corners get no connecting edge.
            const bool on_u_end = L.member != OFFSET_CLOSED_U && (c == 0 || c == L.npu);
            const bool on_v_end = L.member != OFFSET_CLOSED_V && (r == 0 || r == L.npv);
            if (on_u_end || on_v_end) at.push_back({r, c});
        }
    for (const auto& rc : at) {
        // The slot comes from conn and not from the position in the list, so faces and edges agree
        // on the number.
        const int r = rc.first, c = rc.second, slot = L.conn(r, c);
        int32_t f[2], v[2] = {L.vertex(0, r, c), L.vertex(1, r, c)};
        offset_conn_faces(L, r, c, f);
        const double* a = corners.data() + 3 * (size_t)(r * L.C + c);
        // corners holds all points of the first surface and then those of the second, so the
        // opposite point lies Vs points further on. A straight segment fits the walls, which are
        // linear from one surface to the other.
        const double* b = a + 3 * (size_t)L.Vs;
        string* seg = create_string(STRING_OP_SEGMENT, a[0], a[1], a[2], b[0], b[1], b[2], STRING_OP_END);
        if (put_offset_edge(items, L, slot, seg, GCO_STRING, f, v) != 0) return -1;
        note(slot, v);
    }
    return 0;
}

int make_offset_vertices(gco_data* items, const offset_layout& L, const std::vector<double>& corners,
                         const std::vector<std::vector<int32_t>>& vertex_edges)
{
    // Vertex slots follow the same order as corners and vertex_edges: surface, row, column.
    // make_offset_edges must have run before, or the edge lists would still be empty.
    for (int k = 0; k < 2 * L.Vs; ++k) {
        const std::vector<int32_t>& e = vertex_edges[(size_t)k];
        if (set_prim_slot(items, L.V0 + k, GCO_VERTEX,
                          create_vertex(VERTEX_EDGES, corners.data() + 3 * (size_t)k, 0, (int)e.size(), e.data())) != 0)
            return report_prim_slot_failure(L.V0 + k);
    }
    return 0;
}

// Makes row 0 and the last row (closed in v) or column 0 and the last column (closed in u)
// meet exactly: both take their mean.
void close_offset_surface(psurface* s, offset_member m)
{
    const int n = m == OFFSET_CLOSED_V ? s->ncols : s->nrows;
    for (int k = 0; k < n; ++k) {
        double* a = m == OFFSET_CLOSED_V ? s->rows[0][k] : s->rows[k][0];
        double* b = m == OFFSET_CLOSED_V ? s->rows[s->nrows - 1][k] : s->rows[k][s->ncols - 1];
        // Weights are left alone. Seam edges and corners are built from the first line while the
        // last patch uses the last line, so without this step that patch could miss its own edge.
        // Values 0 and .002 both become .001.
        for (int c = 0; c < 3; ++c) a[c] = b[c] = 0.5 * (a[c] + b[c]);
    }
}

// Owns the two surfaces during the build and frees them on any return, success included, since the
// solid is made of new surfaces and curves.
struct offset_pair {
    psurface* s[2] = {nullptr, nullptr};
    ~offset_pair()
    {
        for (psurface*& p : s)
            if (p) free_psurface(&p);
    }
};

int build_offset_psurface_solid(gco_data psol_entry, gco_data* items, offset_member member, gco_data** out_items,
                                int* out_count)
{
    *out_items = nullptr;
    *out_count = 0;
    const psol* ps = static_cast<const psol*>(psol_entry.data);
    const pofst* rec = static_cast<const pofst*>(ps->sub);
    // The source record is used unchecked here; create_pofst_brep has made sure that the index,
    // header and data are usable.
    gco_data* se = &items[rec->option1];
    psurface* sheet = static_cast<psurface*>(se->data);
    offset_pair pair;
    if (create_offset_surface_pair(sheet, rec->param1, rec->param2, &pair.s[0], &pair.s[1]) != 0) {
        print_error_msg("Surface gco id %d\n", rec->option1);
        // The failure is also marked on the sheet's own header, besides the printed entity number.
        se->header->state = 'n';
        return -1;
    }
    // One layout serves both surfaces, because an offset keeps the pole counts and degrees of its
    // base. The offset step has also refused sheets not made of whole patches, so the divisions in
    // the layout leave no remainder.
    const offset_layout L(member, pair.s[0]);
    // Has to happen before the corners are read, so that vertices, edges and faces use the
    // averaged seam.
    if (member != OFFSET_OPEN)
        for (psurface* p : pair.s) close_offset_surface(p, member);
    std::vector<double> corners;
    for (const psurface* p : pair.s)
        for (int r = 0; r < L.R; ++r)
            for (int c = 0; c < L.C; ++c) {
                double q[4];
                offset_pole(p, r * L.degv * L.ncols + c * L.degu, q);
                corners.insert(corners.end(), q, q + 3);
            }
    gco_data* out = new_prim_entity_array(&psol_entry, L.count);
    if (!out) return -1;
    std::vector<int32_t> faces;
    // Faces sit in the even slots 2, 4 .. 2 F, as patch and wall number them.
    for (int k = 0; k < L.F; ++k) faces.push_back(2 * k + 2);
    std::vector<std::vector<int32_t>> vertex_edges((size_t)(2 * L.Vs));
    // The order matters: the chain stops at the first failure, and the edges fill vertex_edges
    // before the vertices read it.
    if (set_prim_solid_slot(out, 0, L.F, faces.data()) != 0 || make_offset_faces(out, L, pair.s[0], pair.s[1]) != 0 ||
        make_offset_edges(out, L, pair.s[0], pair.s[1], corners, &vertex_edges) != 0 ||
        make_offset_vertices(out, L, corners, vertex_edges) != 0) {
        if (!out[0].data) report_prim_slot_failure(0);
        // The partly filled array is released as a whole, and the caller keeps the null result and
        // zero count set at the start.
        release_prim_entity_array(out, L.count);
        return -1;
    }
    *out_items = out;
    *out_count = L.count;
    return 0;
}

} // namespace

// These three entries differ only in the form they pass on. They do not test whether the sheet is
// really closed in that direction, so the choice is up to the caller.
int create_pofst_brep_open(gco_data psol_entry, gco_data* items, gco_data** out_items, int* out_count)
{
    return build_offset_psurface_solid(psol_entry, items, OFFSET_OPEN, out_items, out_count);
}

int create_pofst_brep_closed_u(gco_data psol_entry, gco_data* items, gco_data** out_items, int* out_count)
{
    return build_offset_psurface_solid(psol_entry, items, OFFSET_CLOSED_U, out_items, out_count);
}

int create_pofst_brep_closed_v(gco_data psol_entry, gco_data* items, gco_data** out_items, int* out_count)
{
    return build_offset_psurface_solid(psol_entry, items, OFFSET_CLOSED_V, out_items, out_count);
}

int create_pofst_brep(gco_data psol_entry, gco_data* items, double tolerance, gco_data** out_items, int* out_count)
{
    *out_items = nullptr;
    *out_count = 0;
    const psol* ps = static_cast<const psol*>(psol_entry.data);
    const pofst* rec = ps ? static_cast<const pofst*>(ps->sub) : nullptr;
    // A missing record gives index 0, which is rejected below together with negative ones, before
    // items is read.
    const int id = rec ? rec->option1 : 0;
    const gco_data* se = id > 0 ? &items[id] : nullptr;
    if (!se || se->he_id < 0 || !se->header || !se->data) {
        print_error_msg("Error - cannot create offset solid from type %d\n", se && se->header ? (int)se->header->type : 0);
        return -1;
    }
    const int type = se->header->type;
    if (type == GCO_PSURFACE) {
        psurface* s = static_cast<psurface*>(se->data);
        int uc = 0, vc = 0;
        double box[4];
        get_psurface_closed_condition(s, &uc, &vc, box);
        // v is tested first, so a sheet closed in both directions is built in the closed v form.
        if (vc) return create_pofst_brep_closed_v(psol_entry, items, out_items, out_count);
        if (uc) return create_pofst_brep_closed_u(psol_entry, items, out_items, out_count);
        return create_pofst_brep_open(psol_entry, items, out_items, out_count);
    }
    // The tolerance is used for face sources alone; the psurface forms work without it.
    if (type == GCO_FACE) return create_pofst_brep_face(psol_entry, items, tolerance, out_items, out_count);
    print_error_msg("Error - cannot create offset solid from type %d\n", type);
    return -1;
}
