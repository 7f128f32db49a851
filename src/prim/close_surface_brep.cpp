#include "prim/close_surface_brep.h"

#include "geom/eval/base/psurface_net.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/surface_trim.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/record_lifecycle.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"
#include "prim/prim_curves.h"
#include "prim/prim_entity_array.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Pole j of a boundary: the first (b 0) or last (1) row when c is u, column when c is v.
double* boundary_pole(psurface* s, int c, int b, int j)
{
    if (c == 1) return s->rows[b == 0 ? 0 : s->nrows - 1][j];
    return s->rows[j][b == 0 ? 0 : s->ncols - 1];
}

// Puts the poles of both open boundaries into their planes; the frames (origin, u, v) of the
// two planes. 0 or -1 with a message.
int make_close_boundary_planes(psurface* s, int c, double frames[2][9])
{
    const int m = c == 1 ? s->ncols : s->nrows;
    for (int b = 0; b < 2; ++b) {
        const double* p0 = boundary_pole(s, c, b, 0);
        double x[3], y[3], z[3];
        const double* pm = boundary_pole(s, c, b, m / 2);
        for (int k = 0; k < 3; ++k) x[k] = pm[k] - p0[k];
        if (std::sqrt(dot3(x, x)) < .001) {
            print_error_msg("Error - close surface primitive boundary is degenerate\n");
            print_error_msg("This construction is not supported\n");
            return -1;
        }
        normalise_vector(x);
        const double* pq = boundary_pole(s, c, b, m > 3 ? m / 4 : m / 2 + 1 < m ? m / 2 + 1 : m - 1);
        for (int k = 0; k < 3; ++k) y[k] = pq[k] - p0[k];
        const double along = dot3(y, x);
        for (int k = 0; k < 3; ++k) y[k] -= along * x[k];
        if (std::sqrt(dot3(y, y)) < .001) {
            print_error_msg("Error - close surface primitive boundary is linear\n");
            print_error_msg("This construction is not supported\n");
            return -1;
        }
        normalise_vector(y);
        cross_product(x, y, z);
        const double origin[3] = {p0[0], p0[1], p0[2]};
        for (int j = 0; j < m; ++j) {
            double* pj = boundary_pole(s, c, b, j);
            if (std::fabs(diff_dot3(pj, origin, z)) > .001) {
                print_error_msg("Error for close surface primitive - non planar boundary\n");
                return -1;
            }
            const double a = diff_dot3(pj, origin, x), bb = diff_dot3(pj, origin, y);
            for (int k = 0; k < 3; ++k) pj[k] = origin[k] + a * x[k] + bb * y[k];
        }
        int e = 0;
        for (int k = 1; k < 3; ++k)
            if (std::fabs(z[k]) < std::fabs(z[e])) e = k;
        double ek[3] = {0, 0, 0}, sv[3], fv[3];
        ek[e] = 1.0;
        unit_cross_product(z, ek, sv, 1e-9);
        cross_product(sv, z, fv);
        for (int k = 0; k < 3; ++k) {
            frames[b][k] = s->origin[k] + origin[k];
            frames[b][3 + k] = fv[k];
            frames[b][6 + k] = sv[k];
        }
    }
    return 0;
}

struct close_halves {
    psurface* half[2] = {nullptr, nullptr};
    ~close_halves()
    {
        for (psurface*& h : half)
            if (h) free_psurface(&h);
    }
};

int split_close_surface(psurface* s, int c, close_halves* out)
{
    const int n = c == 1 ? s->ncols : s->nrows, p = c == 1 ? s->degree_u : s->degree_v;
    std::vector<double> k((size_t)n + p - 1);
    if (psurface_knot_vector(s, c, k.data()) != 0) {
        print_error_msg("Error - cannot divide surface for close primitive\n");
        return -1;
    }
    const double mid = 0.5 * (k[0] + k[n - 1]);
    double t = mid;
    if (n >= 2 * p) {
        t = k[p];
        for (int j = p + 1; j <= n - 1; ++j)
            if (std::fabs(k[j] - mid) < std::fabs(t - mid)) t = k[j];
    }
    for (int h = 0; h < 2; ++h) {
        out->half[h] = copy_psurface(&s);
        if (!out->half[h]) {
            print_error_msg("Error - cannot divide surface for close primitive\n");
            return -1;
        }
    }
    const double lo[2] = {k[0], t}, hi[2] = {t, k[n - 1]};
    for (int h = 0; h < 2; ++h) {
        const int rc = c == 1 ? trim_psurface_u_range(out->half[h], lo[h], hi[h])
                              : trim_psurface_v_range(out->half[h], lo[h], hi[h]);
        if (rc != 0) {
            print_error_msg("Error - cannot divide surface for close primitive\n");
            return -1;
        }
    }
    return 0;
}

// Iso curve of constant u (direction 1) or v (2) at the normalised parameter b.
pcurve* iso_curve(const psurface* s, int constant, double b)
{
    pcurve* c = nullptr;
    if (get_nsurface_iso_pcurve(s, constant, b, 1, &c) != 0 || !c) {
        print_error_msg("Close surface - iso evaluation error at %f\n", b);
        return nullptr;
    }
    return c;
}

// The cap on the boundary at d = b; its orientation result in *s_out. 0 or -1.
int make_close_cap_face(gco_data* items, const close_halves& hv, int b, int c, const double* frame, int plane_slot,
                        int e1, int e2, int* s_out)
{
    const double* o = frame;
    const double* f = frame + 3;
    double sv[3] = {frame[6], frame[7], frame[8]}, n0[3];
    cross_product(f, sv, n0);
    const psurface* first = hv.half[0];
    const int md = c == 1 ? first->nrows : first->ncols;
    auto pole = [&](int i) { return c == 1 ? first->rows[i][0] : first->rows[0][i]; };
    double d[3];
    const double* pa = b == 0 ? pole(0) : pole(md > 2 ? md - 3 : md - 2);
    const double* pb = b == 0 ? pole(md > 2 ? 2 : 1) : pole(md - 1);
    for (int k = 0; k < 3; ++k) d[k] = pb[k] - pa[k];
    if (dot3(d, n0) < 0.0)
        for (double& x : sv) x = -x;
    const int d_const = c == 1 ? 2 : 1;
    pcurve* curve[2] = {iso_curve(hv.half[0], d_const, b), nullptr};
    if (curve[0]) curve[1] = iso_curve(hv.half[1], d_const, b);
    if (!curve[0] || !curve[1]) {
        if (curve[0]) free_pcurve(&curve[0]);
        return -1;
    }
    double sum = 0.0, prev[2] = {0, 0};
    bool started = false;
    for (pcurve* cv : curve) {
        for (int j = 0; j < cv->npoints; ++j) {
            double q[3];
            for (int k = 0; k < 3; ++k) q[k] = cv->origin[k] + cv->points[j][k];
            const double x = diff_dot3(q, o, f), y = diff_dot3(q, o, sv);
            cv->points[j][0] = x, cv->points[j][1] = y, cv->points[j][2] = 0.0;
            if (started) sum += (x - prev[0]) * (y + prev[1]);
            prev[0] = x, prev[1] = y;
            started = true;
        }
        for (double& k : cv->origin) k = 0.0;
        cv->planar = 1;
    }
    int s = 1;
    if (sum > 0.0) {
        s = -1;
        for (double& x : sv) x = -x;
        for (pcurve* cv : curve)
            for (int j = 0; j < cv->npoints; ++j) cv->points[j][1] = -cv->points[j][1];
    }
    double nn[3];
    cross_product(f, sv, nn);
    const int32_t sizes[1] = {2}, edges[2] = {e1, e2}, senses[2] = {1, 1};
    if (set_prim_slot(items, plane_slot, GCO_PLANE, create_plane(PLANE_FRAME, nn[0], nn[1], nn[2], -dot3(nn, o), o, f, sv)) != 0 ||
        set_prim_slot(items, plane_slot + 1, GCO_FACE,
                      create_prim_face(0, plane_slot, 1, sizes, edges, senses, curve, b == 0 ? -s : s)) != 0) {
        for (pcurve*& cv : curve)
            if (cv) free_pcurve(&cv);
        return report_prim_slot_failure(plane_slot + 1);
    }
    *s_out = s;
    return 0;
}

// A face over the whole parameter box of a copy of the surface, loop in box order.
int make_psurface_rect_face(gco_data* items, const psurface* s, const int32_t* edges, int surface_slot, int sense)
{
    double box[4];
    get_psurface_param_range(s, box);
    pcurve* uv[4];
    create_uv_box_loop(box[0], box[2], box[1], box[3], 0, 0, uv);
    const int32_t four[1] = {4}, senses[4] = {1, 1, -1, -1};
    psurface* copy = copy_psurface(const_cast<psurface**>(&s));
    if (set_prim_slot(items, surface_slot, GCO_PSURFACE, copy) != 0) {
        for (pcurve*& c : uv)
            if (c) free_pcurve(&c);
        return report_prim_slot_failure(surface_slot);
    }
    if (set_prim_slot(items, surface_slot + 1, GCO_FACE, create_prim_face(0, surface_slot, 1, four, edges, senses, uv, sense)) != 0)
        return report_prim_slot_failure(surface_slot + 1);
    return 0;
}

int build_split_close(gco_data* items, const close_halves& hv, int c, double frames[2][9])
{
    int s0 = 1, s2 = 1;
    if (make_close_cap_face(items, hv, 0, c, frames[0], 5, 11, 12, &s0) != 0 ||
        make_close_cap_face(items, hv, 1, c, frames[1], 7, 13, 14, &s2) != 0)
        return -1;
    const int s1 = c == 1 ? s0 : -s0;
    const int32_t l0u[4] = {11, 10, 13, 9}, l0v[4] = {9, 13, 10, 11};
    const int32_t l1u[4] = {12, 9, 14, 10}, l1v[4] = {10, 14, 9, 12};
    if (make_psurface_rect_face(items, hv.half[0], c == 1 ? l0u : l0v, 1, s1) != 0 ||
        make_psurface_rect_face(items, hv.half[1], c == 1 ? l1u : l1v, 3, s1) != 0)
        return -1;
    // Edges: (constant direction of the iso curve, parameter, half), faces, vertices.
    const int d_const = c == 1 ? 2 : 1;
    struct edge_def {
        int half, constant, faces[2], verts[2];
        double at;
    };
    const edge_def defs[6] = {{0, c, {2, 4}, {21, 23}, 0.0},       {0, c, {2, 4}, {22, 24}, 1.0},
                              {0, d_const, {2, 6}, {21, 22}, 0.0}, {1, d_const, {4, 6}, {22, 21}, 0.0},
                              {0, d_const, {2, 8}, {23, 24}, 1.0}, {1, d_const, {4, 8}, {24, 23}, 1.0}};
    for (int k = 0; k < 6; ++k) {
        const edge_def& d = defs[k];
        pcurve* iso = iso_curve(hv.half[d.half], d.constant, d.at);
        if (!iso) return -1;
        if (set_prim_slot(items, 15 + k, GCO_PCURVE, iso) != 0 ||
            set_prim_slot(items, 9 + k, GCO_EDGE, create_edge(EDGE_IDS, 15 + k, 2, d.faces, d.verts)) != 0)
            return report_prim_slot_failure(9 + k);
    }
    // Vertices on the first half at the ends of its ranges.
    double box[4];
    get_psurface_param_range(hv.half[0], box);
    const int32_t vedges[4][3] = {{9, 11, 12}, {10, 11, 12}, {9, 13, 14}, {10, 13, 14}};
    for (int v = 0; v < 4; ++v) {
        const double cp = v % 2 == 0 ? 0.0 : 1.0, dp = v < 2 ? 0.0 : 1.0;
        const double up = c == 1 ? cp : dp, vp = c == 1 ? dp : cp;
        const double uv[2] = {box[0] + up * (box[2] - box[0]), box[1] + vp * (box[3] - box[1])};
        double pt[3];
        if (eval_psurface_points(hv.half[0], 1, uv, pt) != 0) {
            print_error_msg("Error in evaluation of split surface vertices\n");
            return -1;
        }
        if (set_prim_slot(items, 21 + v, GCO_VERTEX, create_vertex(VERTEX_EDGES, pt, 0, 3, vedges[v])) != 0)
            return report_prim_slot_failure(21 + v);
    }
    return 0;
}

}  // namespace

void test_close_surface_closure(psurface* s, int* direction)
{
    const double tol = .1 / units_factor;
    auto differ = [&](const double* a, const double* b) {
        for (int k = 0; k < 3; ++k)
            if (std::fabs(a[k] - b[k]) > tol) return true;
        return false;
    };
    bool rows_equal = true;
    for (int i = 0; i < s->ncols && rows_equal; ++i) rows_equal = !differ(s->rows[0][i], s->rows[s->nrows - 1][i]);
    if (rows_equal) {
        for (int i = 0; i < s->ncols; ++i)
            for (int k = 0; k < 3; ++k) s->rows[s->nrows - 1][i][k] = s->rows[0][i][k];
        *direction = 2;
        return;
    }
    bool cols_equal = true;
    for (int j = 0; j < s->nrows && cols_equal; ++j) cols_equal = !differ(s->rows[j][0], s->rows[j][s->ncols - 1]);
    if (cols_equal) {
        for (int j = 0; j < s->nrows; ++j)
            for (int k = 0; k < 3; ++k) s->rows[j][s->ncols - 1][k] = s->rows[j][0][k];
        *direction = 1;
        return;
    }
    *direction = 0;
}

int create_pclos_brep_split(gco_data psol_entry, psurface* s, int c, gco_data** out_items, int* out_count)
{
    double frames[2][9];
    if (make_close_boundary_planes(s, c, frames) != 0) return -1;
    close_halves hv;
    if (split_close_surface(s, c, &hv) != 0) {
        print_error_msg("Error - failure to split close primitive surface\n");
        return -1;
    }
    const int count = 25;
    gco_data* items = new_prim_entity_array(&psol_entry, count);
    if (!items) return -1;
    const int32_t faces[4] = {2, 4, 6, 8};
    if (set_prim_solid_slot(items, 0, 4, faces) != 0 || build_split_close(items, hv, c, frames) != 0) {
        if (!items[0].data) report_prim_slot_failure(0);
        release_prim_entity_array(items, count);
        return -1;
    }
    *out_count = count;
    *out_items = items;
    return 0;
}

int create_pclos_brep(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count)
{
    *out_count = 0;
    *out_items = nullptr;
    const psol* ps = static_cast<const psol*>(psol_entry.data);
    const pclos* rec = ps ? static_cast<const pclos*>(ps->sub) : nullptr;
    const int id = rec ? rec->option1 : 0;
    gco_data* se = id > 0 ? &entries[id] : nullptr;
    if (!se || se->he_id < 0 || !se->header || !se->data || se->header->type != GCO_PSURFACE) {
        print_error_msg("Close primitive entity %d is not a psurface\n", id);
        return -1;
    }
    psurface* s = static_cast<psurface*>(se->data);
    int rc = -1;
    std::vector<double> ku((size_t)std::max(1, s->ncols + s->degree_u - 1)),
        kv((size_t)std::max(1, s->nrows + s->degree_v - 1));
    if (!s->rows || s->ncols < 2 || s->nrows < 2 || psurface_knot_vector(s, 1, ku.data()) != 0 ||
        psurface_knot_vector(s, 2, kv.data()) != 0) {
        print_error_msg("Close primitive surface %d has no usable knot vectors\n", id);
    } else {
        int direction = 0;
        test_close_surface_closure(s, &direction);
        if (direction > 0)
            rc = create_pclos_brep_split(psol_entry, s, direction, out_items, out_count);
        else
            print_error_msg("Close primitive on an open surface is not supported\n");
    }
    if (rc != 0) {
        se->header->state = 'n';
        print_info_msg("Close surface gco id %d reset to normal\n", id);
    }
    return rc;
}
