// Slots (c = 0 .. n - 1): 0 the solid; 1, 2 base plane and face; 2c + 3, 2c + 4 side
// surface and face of base curve c; 2n + 3 + c base edge; 3n + 3 + c apex edge (from the
// start of curve c to the apex); 4n + 3 + c the base edge's curve (a copy of the base
// curve); 5n + 3 + c the apex edge's line; 6n + 3 the apex vertex; 6n + 4 + c base vertex c.
// A string base curve is followed along all points of its single section; a trimmed
// pcurve's side face spans its trimmed range.
#include "prim/pyramid_brep.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/shared_geometry.h"
#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/record_lifecycle.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "prim/prim_entity_array.h"

#include <cmath>
#include <vector>

namespace {

// Gives -1 for a negative id or an empty entry, which matches neither accepted curve type. There
// is no upper check, since the length of entries is not known here.
int curve_type(gco_data* entries, int id)
{
    if (id < 0 || !entries[id].header || !entries[id].data) return -1;
    return entries[id].header->type;
}

// Ruled psurface from the base curve (row 0) to the apex (row 1) with its u range.
psurface* side_surface(gco_data* entries, int id, const double* apex, double* g, double* h)
{
    std::vector<double> abs_poles, weights, knots;
    int degree = 1, rational = 0;
    if (curve_type(entries, id) == GCO_STRING) {
        const string_section& sec = static_cast<const string*>(entries[id].data)->sections[0];
        for (int i = 0; i < sec.npoints; ++i) {
            abs_poles.insert(abs_poles.end(), sec.points[i], sec.points[i] + 3);
            weights.push_back(1.0);
            // Knots are the point numbers, so a string of 4 points gets knots 0, 1, 2, 3 and the u
            // range 0 to 3, one unit per segment.
            knots.push_back(i);
        }
        *g = 0.0;
        *h = sec.npoints - 1;
    } else {
        const pcurve* c = static_cast<const pcurve*>(entries[id].data);
        for (int i = 0; i < c->npoints; ++i) {
            // Poles are stored relative to the curve's origin; adding it makes them comparable
            // with the apex, which is absolute.
            for (int k = 0; k < 3; ++k) abs_poles.push_back(c->points[i][k] + c->origin[k]);
            weights.push_back(c->points[i][3]);
        }
        // The knot vector has npoints + degree - 1 values, without extra end knots: 4 poles of
        // degree 3 give 6.
        knots.assign(c->knots, c->knots + c->npoints + c->degree - 1);
        degree = c->degree;
        rational = c->rational;
        *g = c->trim == 1 ? c->extents[0] : knots.front();
        *h = c->trim == 1 ? c->extents[1] : knots.back();
    }
    const int np = (int)weights.size();
    const double* o = abs_poles.data();
    // Two rows of np poles, four doubles each. The second row repeats the apex np times, so the
    // whole side v = 1 shrinks to one point. Poles are taken relative to the first base pole,
    // which is passed as the surface's origin.
    std::vector<double> rows(8 * (size_t)np);
    for (int i = 0; i < np; ++i) {
        for (int k = 0; k < 3; ++k) {
            rows[4 * i + k] = abs_poles[3 * i + k] - o[k];
            rows[4 * (np + i) + k] = apex[k] - o[k];
        }
        rows[4 * i + 3] = weights[i];
        rows[4 * (np + i) + 3] = 1.0;
    }
    const double vknots[2] = {0.0, 1.0};
    const double origin[3] = {o[0], o[1], o[2]};
    return create_psurface(802, degree, 1, np, 2, rows.data(), 0.0, knots.data(), vknots, origin, 0, 0, rational, 0, 0,
                           0, 0);
}

// Fills the slots of an array made by the caller and returns -1 at the first failure, leaving
// filled slots for the caller to release. The base curves must already have passed the checks in
// create_pprmd_brep, because their records are cast and read here without further tests.
int build_pyramid(gco_data* items, int n, const prmd* rec, gco_data* entries)
{
    const double* o = rec->matrix;
    const double* u = rec->matrix + 3;
    const double* v = rec->matrix + 6;
    const double* apex = rec->apex;
    // Plane normal u x v, not scaled to unit length; a near-zero length means that the axes are
    // parallel or missing.
    const double nb[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double d[3] = {apex[0] - o[0], apex[1] - o[1], apex[2] - o[2]};
    const double nlen = sqrt(dot3(nb, nb));
    if (nlen < 1e-7) {
        print_error_msg("Pyramid base plane is not defined\n");
        return -1;
    }
    const double height = dot3(d, nb) / nlen;
    // The sign tells on which side of the base plane the apex lies and turns the faces outward.
    // With the base in z = 0 and the apex at z = -5, s is -1: the base face gets +1 and looks up,
    // away from the solid.
    const int s = height < 0.0 ? -1 : 1;
    std::vector<double> b(3 * (size_t)n);
    double extent = 0.0;
    for (int c = 0; c < n; ++c) {
        const double zero = 0.0;
        // The point at parameter 0 of each curve becomes base vertex c and the start of apex edge
        // c.
        if (eval_gco_curve(entries, rec->curves[c], 1, &zero, 1, &b[3 * c]) != 0) {
            print_error_msg("Unsupported curve type %d for pyramid\n", curve_type(entries, rec->curves[c]));
            return -1;
        }
        const double e[3] = {b[3 * c] - apex[0], b[3 * c + 1] - apex[1], b[3 * c + 2] - apex[2]};
        extent = std::fmax(extent, sqrt(dot3(e, e)));
    }
    // The flatness limit grows with the size of the pyramid: if the farthest base vertex is 100
    // from the apex, a height up to 1e-7 is refused.
    if (fabs(height) <= 1e-9 * extent) {
        print_error_msg("Pyramid apex lies in its base plane\n");
        return -1;
    }
    std::vector<int32_t> faces((size_t)n + 1);
    // The base face is slot 2 and the side faces follow at every second slot: n = 4 gives 2, 4, 6,
    // 8, 10.
    for (int k = 0; k <= n; ++k) faces[k] = 2 * k + 2;
    if (set_prim_solid_slot(items, 0, n + 1, faces.data()) != 0) return report_prim_slot_failure(0);

    // Base face.
    std::vector<int32_t> ids((size_t)n), senses((size_t)n, 1);
    std::vector<pcurve*> uv((size_t)n, nullptr);
    for (int c = 0; c < n; ++c) {
        ids[c] = 2 * n + 3 + c;
        const int id = rec->curves[c];
        if (curve_type(entries, id) == GCO_STRING)
            string_to_plane_uv_curve(static_cast<const string*>(entries[id].data), o, u, v, &uv[c]);
        else
            pcurve_to_plane_uv_curve(static_cast<const pcurve*>(entries[id].data), o, u, v, &uv[c]);
    }
    bool uv_ok = true;
    for (pcurve* c : uv) uv_ok = uv_ok && c;
    // The edge senses used below presume a counter-clockwise loop. A unit square run clockwise has
    // area -1 and is refused; no face holds the uv curves yet, so they are released here. The area
    // is taken only when each curve was converted.
    if (uv_ok && uv_loop_signed_area(uv.data(), n) <= 0.0) {
        for (pcurve*& c : uv) free_pcurve(&c);
        print_error_msg("Pyramid base loop does not run counter-clockwise about its plane normal\n");
        return -1;
    }
    // The last coefficient makes the plane pass through o: for a normal (0, 0, 1) and a base at z
    // = 2 it is -2.
    plane* pl = create_plane(2500, nb[0], nb[1], nb[2], -dot3(nb, o), o, u, v);
    const int32_t sizes[1] = {n};
    face* bf = create_prim_face(0, 1, 1, sizes, ids.data(), senses.data(), uv.data(), -s);
    if (!pl || !bf) {
        if (pl) free_flat_record(&pl);
        if (bf) free_face(&bf);
        return report_prim_slot_failure(2);
    }
    set_prim_slot(items, 1, GCO_PLANE, pl);
    set_prim_slot(items, 2, GCO_FACE, bf);

    // Side faces.
    for (int c = 0; c < n; ++c) {
        // The last side face closes on the first apex edge. With a single closed base curve nx
        // equals c, and the same apex edge bounds the face on both sides.
        const int nx = (c + 1) % n;
        double g = 0.0, h = 1.0;
        // This call also sets g and h, so it must come before the uv box loop is made from them.
        psurface* ps = side_surface(entries, rec->curves[c], apex, &g, &h);
        // Round the box: the base edge, up the next apex edge, the collapsed side at the apex with
        // id 0, and down the face's own apex edge. For n = 4, c = 3 the ids are 14, 15, 0, 18.
        const int32_t eids[4] = {2 * n + 3 + c, 3 * n + 3 + nx, 0, 3 * n + 3 + c};
        // Apex edges run from base to apex, so the one followed downwards has sense -1.
        const int32_t esen[4] = {1, 1, 1, -1};
        const int32_t four[1] = {4};
        pcurve* luv[4];
        create_uv_box_loop(g, h, 0.0, 1.0, 0, 0, luv);
        // With a counter-clockwise base and the apex above, u x v of the side surface points
        // outward; an apex below turns it inward, which s = -1 corrects.
        face* f = create_prim_face(0, 2 * c + 3, 1, four, eids, esen, luv, s);
        if (!ps || !f) {
            if (ps) free_psurface(&ps);
            if (f) free_face(&f);
            return report_prim_slot_failure(2 * c + 4);
        }
        set_prim_slot(items, 2 * c + 3, GCO_PSURFACE, ps);
        set_prim_slot(items, 2 * c + 4, GCO_FACE, f);
    }

    // Edges and their curves.
    for (int c = 0; c < n; ++c) {
        const int nx = (c + 1) % n, pv = (c + n - 1) % n;
        const int32_t bfaces[2] = {2, 2 * c + 4}, bverts[2] = {6 * n + 4 + c, 6 * n + 4 + nx};
        // Apex edge c lies between the side faces of the previous curve and of curve c: for n = 4,
        // c = 0 these are slots 10 and 4.
        const int32_t afaces[2] = {2 * pv + 4, 2 * c + 4}, averts[2] = {6 * n + 4 + c, 6 * n + 3};
        const int id = rec->curves[c];
        void* copy = nullptr;
        const int type = curve_type(entries, id);
        if (type == GCO_STRING) {
            copy = copy_string(reinterpret_cast<string**>(&entries[id].data));
        } else {
            pcurve* pc = copy_pcurve(reinterpret_cast<pcurve**>(&entries[id].data));
            if (pc) rebase_points_on_first(pc);
            copy = pc;
        }
        const double* bc = &b[3 * c];
        // The copy goes to its slot first, so that a later failure releases it with the array.
        if (set_prim_slot(items, 4 * n + 3 + c, type, copy) != 0 ||
            set_prim_slot(items, 2 * n + 3 + c, GCO_EDGE, create_edge(EDGE_IDS, 4 * n + 3 + c, 2, bfaces, bverts)) !=
                0 ||
            set_prim_slot(items, 3 * n + 3 + c, GCO_EDGE, create_edge(EDGE_IDS, 5 * n + 3 + c, 2, afaces, averts)) !=
                0 ||
            set_prim_slot(items, 5 * n + 3 + c, GCO_STRING,
                          create_string(STRING_OP_SEGMENT, bc[0], bc[1], bc[2], apex[0], apex[1], apex[2],
                                        STRING_OP_END)) != 0)
            return report_prim_slot_failure(2 * n + 3 + c);
    }
    // Vertices.
    std::vector<int32_t> apex_edges((size_t)n);
    for (int c = 0; c < n; ++c) apex_edges[c] = 3 * n + 3 + c;
    if (set_prim_slot(items, 6 * n + 3, GCO_VERTEX, create_vertex(VERTEX_EDGES, apex, 0, n, apex_edges.data())) != 0)
        return report_prim_slot_failure(6 * n + 3);
    for (int c = 0; c < n; ++c) {
        const int pv = (c + n - 1) % n;
        // The base edge that starts here, the apex edge, and the base edge that ends here: 11, 15,
        // 14 for n = 4, c = 0.
        const int32_t e[3] = {2 * n + 3 + c, 3 * n + 3 + c, 2 * n + 3 + pv};
        if (set_prim_slot(items, 6 * n + 4 + c, GCO_VERTEX, create_vertex(VERTEX_EDGES, &b[3 * c], 0, 3, e)) != 0)
            return report_prim_slot_failure(6 * n + 4 + c);
    }
    return 0;
}

}  // namespace

int create_pprmd_brep(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count)
{
    *out_count = 0;
    *out_items = nullptr;
    const psol* ps = static_cast<const psol*>(psol_entry.data);
    const prmd* rec = ps ? static_cast<const prmd*>(ps->sub) : nullptr;
    if (!rec || rec->ncurves < 1 || !rec->curves) {
        print_error_msg("Pyramid without base curves\n");
        return -1;
    }
    const int n = rec->ncurves;
    // Every base curve is checked before the array is allocated, so a refusal here has nothing to
    // release.
    for (int c = 0; c < n; ++c) {
        const int id = rec->curves[c];
        const int type = curve_type(entries, id);
        if (type == GCO_STRING) {
            const string* st = static_cast<const string*>(entries[id].data);
            if (st->nsections != 1 || st->sections[0].npoints < 2) {
                print_error_msg("Pyramid base string needs one section of two or more points\n");
                return -1;
            }
        } else if (type == GCO_PCURVE) {
            const pcurve* pc = static_cast<const pcurve*>(entries[id].data);
            // More poles than the degree are required, so a cubic needs at least 4.
            if (pc->form != 'n' || pc->npoints <= pc->degree || pc->degree < 1) {
                print_error_msg("Unsupported curve type %d for pyramid\n", type);
                return -1;
            }
        } else {
            print_error_msg("Unsupported curve type %d for pyramid\n", type);
            return -1;
        }
    }
    // Four fixed slots (solid, base plane, base face, apex vertex) and seven per base curve; n = 4
    // gives 32, the last being base vertex 3 in slot 31.
    const int count = 7 * n + 4;
    *out_count = count;
    gco_data* items = new_prim_entity_array(&psol_entry, count);
    if (!items) return -1;
    if (build_pyramid(items, n, rec, entries) != 0) {
        release_prim_entity_array(items, count);
        return -1;
    }
    *out_items = items;
    return 0;
}
