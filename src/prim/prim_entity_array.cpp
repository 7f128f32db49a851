/*
 * Builds and releases the slot array in which a primitive builder assembles its solid, and makes
 * the uv curves and faces that go into it. A builder creates the array first, which gives every
 * slot a header, then hands over finished records slot by slot. From that moment the array owns a
 * record, so one release call cleans up after a failure at any later step. Faces take over their
 * uv curves in the same way, even when the face cannot be made.
 */
#include "prim/prim_entity_array.h"

#include "geom/eval/base/pcurve_eval.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_alloc.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdlib>

// Each slot gets its header here, which is why set_prim_slot can write the type without a test.
// The psol entry needs a header, since the layer and flags are taken from it.
gco_data* new_prim_entity_array(const gco_data* psol_entry, int count)
{
    if (count <= 0 || !psol_entry || !psol_entry->header) {
        print_error_msg("Error in memory allocation\n");
        return nullptr;
    }
    gco_data* items = static_cast<gco_data*>(gco_calloc((size_t)count, sizeof(gco_data)));
    if (!items) {
        print_error_msg("Error in memory allocation\n");
        return nullptr;
    }
    const entity_header* h = psol_entry->header;
    for (int i = 0; i < count; ++i) {
        items[i].header = create_entity_header(HEADER_CREATE_FIELDS, 0, h->layer, h->space_flag, h->flag_a,
                                               h->visible, 'g');
        if (!items[i].header) {
            // The slots after i are still zero from the allocation, so the release has to cope
            // with slots that have neither record nor header.
            release_prim_entity_array(items, count);
            print_error_msg("Error in memory allocation\n");
            return nullptr;
        }
    }
    return items;
}

void release_prim_entity_array(gco_data* items, int count)
{
    if (!items) return;
    for (int i = 0; i < count; ++i) {
        // The record is held as a void pointer and its kind is noted in the header, so the header
        // goes after it.
        free_entity_data(items, i);
        free_entity_header(&items[i].header);
    }
    free(items);
}

int set_prim_slot(gco_data* items, int slot, int type, void* record)
{
    // Tested before anything is written, so a failed create call can be passed straight in and
    // leaves the slot as it was. A record already in the slot is not released.
    if (!record) return -1;
    items[slot].data = record;
    items[slot].header->type = static_cast<int8_t>(type);
    return 0;
}

int set_prim_solid_slot(gco_data* items, int he_id, int nfaces, const int32_t* faces)
{
    // One shell, so the counts array has a single entry, the number of faces.
    const int32_t counts[1] = {nfaces};
    brep* b = create_bsolid(BREP_SHELLS, 0, 1, counts, faces);
    if (set_prim_slot(items, 0, GCO_BREP_CLOSED, b) != 0) return -1;
    items[0].he_id = he_id;
    items[0].header->state = 'n';
    return 0;
}

int report_prim_slot_failure(int slot)
{
    print_error_msg("Failure to create entity in slot %d of primitive solid\n", slot);
    return -1;
}

pcurve* create_uv_boundary_line(double u0, double v0, double u1, double v1, int iges_type, int planar)
{
    // The poles are absolute uv values with weight 1 and the origin stays zero.
    const double points[8] = {u0, v0, 0.0, 1.0, u1, v1, 0.0, 1.0};
    const double knots[2] = {0.0, 1.0};
    const double origin[3] = {0.0, 0.0, 0.0};
    const double extents[2] = {0.0, 1.0};
    return create_pcurve(PCURVE_NURBS, 1, 2, points, knots, origin, 0, extents, 0, 0, 0, iges_type, planar);
}

void create_uv_box_loop(double us, double ue, double vs, double ve, int iges_type, int planar, pcurve** uv)
{
    // Neighbouring curves are given the same corner values, so the loop closes exactly. Null
    // results are left for create_prim_face to find.
    uv[0] = create_uv_boundary_line(us, vs, ue, vs, iges_type, planar);
    uv[1] = create_uv_boundary_line(ue, vs, ue, ve, iges_type, planar);
    uv[2] = create_uv_boundary_line(ue, ve, us, ve, iges_type, planar);
    uv[3] = create_uv_boundary_line(us, ve, us, vs, iges_type, planar);
}

// With su = sv = 1 the curve is the upper half run counter-clockwise; with both -1 it is the lower
// half from (-rho, 0) to (rho, 0), also counter-clockwise, so the two together close a circle.
pcurve* create_uv_half_circle(double rho, double su, double sv)
{
    const double pi = 4.0 * atan(1.0);
    const double a = pi / 3.0;
    const double w = cos(pi / 6.0);
    // Equals rho * tan(30 degrees), the height at which the tangents at 0 and 60 degrees meet. For
    // rho = 1 the poles are (1, 0), (1, 0.577), (0.5, 0.866), (0, 1.155) and their mirror images.
    const double f = rho * (sin(a) - (1.0 - cos(a)) * tan(a / 2.0));
    const double upper[7][2] = {{rho, 0.0},
                                {rho, f},
                                {rho * cos(a), rho * sin(a)},
                                {0.0, rho / sin(a)},
                                {-rho * cos(a), rho * sin(a)},
                                {-rho, f},
                                {-rho, 0.0}};
    double points[28];
    for (int i = 0; i < 7; ++i) {
        points[4 * i] = su * upper[i][0];
        points[4 * i + 1] = sv * upper[i][1];
        points[4 * i + 2] = 0.0;
        // Odd poles are the tangent crossings between arc ends. A circular arc as a rational
        // quadratic needs the cosine of half its angle there, cos 30 degrees = 0.866, and weight 1
        // at its ends.
        points[4 * i + 3] = (i % 2 == 1) ? w : 1.0;
    }
    const double knots[8] = {0.0, 0.0, pi / 3.0, pi / 3.0, 2.0 * pi / 3.0, 2.0 * pi / 3.0, pi, pi};
    const double origin[3] = {0.0, 0.0, 0.0};
    const double extents[2] = {0.0, pi};
    return create_pcurve(PCURVE_NURBS, 2, 7, points, knots, origin, 0, extents, 0, 1, 0, 2, 1);
}

double uv_loop_signed_area(pcurve* const* uv, int n)
{
    double a = 0.0;
    for (int c = 0; c < n; ++c) {
        double s, e;
        get_pcurve_extents(uv[c], &s, &e);
        const int m = 64;
        double prev[3];
        for (int j = 0; j <= m; ++j) {
            const double t = s + (e - s) * j / m;
            double p[3];
            eval_pcurve(uv[c], 1, &t, 0, p);
            // Signed area of the triangle from the uv origin to the chord. The sum is the enclosed
            // area only if the curves join up: on the unit box the right side and the top give 0.5
            // each, the other two sides 0.
            if (j > 0) a += 0.5 * (prev[0] * p[1] - p[0] * prev[1]);
            prev[0] = p[0], prev[1] = p[1];
        }
    }
    return a;
}

face* create_prim_face(int solid, int surfid, int ndom, const int32_t* loop_sizes, const int32_t* edge_ids,
                       const int32_t* senses, pcurve** uv_curves, int dirn)
{
    // edge_ids, senses and uv_curves run through all loops one after another, so their length is
    // the sum of loop_sizes.
    int total = 0;
    for (int d = 0; d < ndom; ++d) total += loop_sizes[d];
    bool curves_ok = true;
    for (int i = 0; i < total; ++i)
        if (!uv_curves[i]) curves_ok = false;
    face* f = curves_ok ? create_face(FACE_ARRAYS, solid, surfid, ndom, total, dirn) : nullptr;
    if (!f) {
        for (int i = 0; i < total; ++i)
            if (uv_curves[i]) free_pcurve(&uv_curves[i]);
        return nullptr;
    }
    for (int d = 0; d < ndom; ++d) f->nedges[d] = loop_sizes[d];
    for (int i = 0; i < total; ++i) {
        f->edgeptr[i] = edge_ids[i];
        f->direction[i] = senses[i];
        f->curvelist[i] = uv_curves[i];
        // Cleared because the face owns the curve now; the caller can reuse or scan its array
        // without freeing a curve twice.
        uv_curves[i] = nullptr;
    }
    return f;
}

void frame_from_columns(const double* x, const double* y, const double* z, double* orient)
{
    // Row i holds component i of the three axes, so axis j is read back at orient[j], orient[3 +
    // j] and orient[6 + j].
    for (int i = 0; i < 3; ++i) {
        orient[3 * i] = x[i];
        orient[3 * i + 1] = y[i];
        orient[3 * i + 2] = z[i];
    }
}

void point_in_frame(const double* p, const double* orient, double* local)
{
    // Multiplies by the transpose, with no shift of origin. local must not overlap p, whose
    // components are read again after local[0] is written.
    for (int j = 0; j < 3; ++j)
        local[j] = p[0] * orient[j] + p[1] * orient[3 + j] + p[2] * orient[6 + j];
}
