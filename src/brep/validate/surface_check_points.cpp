/*
 * Maintains the check points that faces carry as attributes of five doubles and hands them on when
 * a face is split. Refreshing recomputes u and v from the stored position. Apportioning collects
 * the points of the first face, strips the attributes from the pieces, samples each piece's outer
 * curves into a polygon, shifts it into the uv space of the pre-split surface and gives each piece
 * the points its polygon contains. The pre-split surface must therefore still be available in its
 * own entry array, which the entity copy can fill beforehand.
 */
#include "brep/validate/surface_check_points.h"

#include "brep/validate/loop_walk.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

const int facet_point_key = 241103;

bool copyable_type(int type)
{
    switch (type) {
    case GCO_POINT: case GCO_CONIC: case GCO_STRING: case GCO_TEXT: case GCO_PCURVE: case GCO_PSURFACE:
    case GCO_TCYLINDER: case GCO_SREVOLUTION: case GCO_RSURFACE: case GCO_PLANE: case GCO_FSOL:
    case GCO_CYLINDER: case GCO_CONE: case GCO_SPHERE: case GCO_TORUS: case GCO_COMP_CRV: case GCO_VIEW_3D:
    case GCO_FSOL2: case GCO_MATERIAL:
        return true;
    default:
        return false;
    }
}

// The five values of the check point at attribute position pos.
double* check_point_values(gco_data* entries, int face_id, int pos, attribute_value** slots)
{
    // Callers use the returned pointer only as a test and read through slots, which steps by whole
    // attribute_value elements. Attributes of another type or with fewer than five values give
    // null and are skipped.
    attribute& a = entries[face_id].attributes->items[pos];
    if (a.value_type != 'd' || a.nvalues < 5) return nullptr;
    *slots = a.values;
    return &a.values[0].d;
}

}  // namespace

// Looks along the vertical line through the point for the nearest segment above and below, and
// calls the point inside when the upper one runs towards smaller u and the lower one towards
// larger u. The polygon must therefore run counterclockwise. For the unit square and (0.5, 0.5),
// the bottom runs right and the top left, giving 0; the same square clockwise gives -1.
int point_in_uv_loop(int n, const double* poly, const double* p)
{
    if (n < 2) return -1;
    double box[4] = {poly[0], poly[1], poly[0], poly[1]};
    for (int i = 1; i < n; i++) {
        box[0] = std::fmin(box[0], poly[2 * i]);
        box[2] = std::fmax(box[2], poly[2 * i]);
        box[1] = std::fmin(box[1], poly[2 * i + 1]);
        box[3] = std::fmax(box[3], poly[2 * i + 1]);
    }
    const double u = p[0], v = p[1];
    if (u < box[0] || u > box[2] || v < box[1] || v > box[3]) return -1;
    double above = box[3] + 1, below = box[1] - 1;
    bool above_mark = false, below_mark = false;
    for (int k = 1; k < n; k++) {
        const double u0 = poly[2 * k - 2], v0 = poly[2 * k - 1], u1 = poly[2 * k], v1 = poly[2 * k + 1];
        // A vertical segment can only report a boundary hit; its neighbours supply the crossings.
        // Repeated points, as where two sampled curves meet, also end up here and do no harm.
        if (u0 == u1) {
            if (u0 == u && v >= std::fmin(v0, v1) && v <= std::fmax(v0, v1)) return 1;
            continue;
        }
        // The slack lets a line that passes exactly through a vertex still meet a segment.
        // Segments no wider than ten times the slack get none, since extending a steep one could
        // move the crossing far in v. For a box 2 wide the slack is 2e-5 and the limit 2e-4.
        double fu = 1e-5 * (box[2] - box[0]);
        if (std::fabs(u1 - u0) <= 10 * fu) fu = 0;
        if (!(u > std::fmin(u0, u1) - fu && u < std::fmax(u0, u1) + fu)) continue;
        const double vv = v0 + (v1 - v0) * (u - u0) / (u1 - u0);
        if (vv == v) return 1;
        if (vv > v && vv < above) {
            above = vv;
            above_mark = u1 < u0;
        } else if (vv < v && vv > below) {
            below = vv;
            below_mark = u1 > u0;
        }
    }
    return above_mark && below_mark ? 0 : -1;
}

void add_facet_point_attribute(gco_data* entries, int entity_id, const double* point, const double* uv)
{
    const double values[5] = {point[0], point[1], point[2], uv[0], uv[1]};
    add_double_arr_attribute_k_u(entries, entity_id, facet_point_key, "FACET_POINT", 5, values, ATTR_KNOWN);
}

int update_surface_check_uv(gco_data* entries, int face_id)
{
    if (!surf_check) return 0;
    face* f = face_of_entry(entries, face_id);
    if (!f) return -1;
    const double pi = 4 * std::atan(1.0);
    const int type = entries[f->surfid].header ? entries[f->surfid].header->type : 0;
    int pos = -1, found = 0;
    // Starting from -1, the search moves pos on from one matching attribute to the next.
    while (find_next_attribute(entries, face_id, facet_point_key, &pos) == 0) {
        attribute_value* slots = nullptr;
        if (!check_point_values(entries, face_id, pos, &slots)) continue;
        found++;
        const double p[3] = {slots[0].d, slots[1].d, slots[2].d};
        double res[9], uv[2] = {0, 0};
        // A point that cannot be inverted keeps its old u and v but has already been counted, so
        // the face can still return 0.
        if (invert_point_on_gco_surface(p, entries, f->surfid, 1e-4, 0, 1, res, uv) != 0) continue;
        // Angles from the lower half turn move up by one turn, so -pi/2 is stored as 3 pi/2. On a
        // torus this applies to both parameters.
        if (type == GCO_CYLINDER && uv[1] >= -pi && uv[1] < 0) uv[1] += 2 * pi;
        if (type == GCO_TORUS) {
            for (int j = 0; j < 2; j++)
                if (uv[j] >= -pi && uv[j] < 0) uv[j] += 2 * pi;
        }
        slots[3].d = uv[0];
        slots[4].d = uv[1];
    }
    return found > 0 ? 0 : -1;
}

int copy_entity_list_to_block(gco_data* entries, const int32_t* ids, int count, gco_block* dest)
{
    // Room is secured for the whole list first, even if some entities are then skipped.
    if (dest->count + count > dest->capacity && increase_gco_block_size(dest, count) != 0) {
        print_error_msg("Error - Out of Memory for gco block processing\n");
        return -1;
    }
    for (int i = 0; i < count; i++) {
        const int id = ids[i];
        const int type = entries[id].header ? entries[id].header->type : 0;
        if (!copyable_type(type)) {
            print_error_msg("Error in copy entity list - unsupported type %d for this option\n", type);
            continue;
        }
        // The count moves on only after a successful copy, so a skipped entity leaves no gap and
        // the place of a copy in dest cannot be derived from i.
        if (copy_gco_data_entity(entries, id, dest->items, dest->count) == 0) dest->count++;
    }
    return 0;
}

int sample_face_pcurves(int count, pcurve* const* curves, int* npoints, double** points)
{
    *npoints = 0;
    size_t cap = 1;
    // This bound covers the samples taken later: a cubic with 6 poles has at most 3 spans,
    // reserving 12 places for at most 10 samples. Starting cap at 1 keeps the allocation from
    // being empty.
    for (int i = 0; i < count; i++)
        if (curves[i]) cap += (size_t)(curves[i]->npoints - curves[i]->degree) * (curves[i]->degree + 1);
    double* out = (double*)malloc(sizeof(double) * 4 * cap);
    if (!out) return -1;
    size_t n = 0;
    for (int i = 0; i < count; i++) {
        const pcurve* c = curves[i];
        if (!c || !c->knots) continue;
        const int nk = c->npoints + c->degree - 1;
        const double k0 = c->knots[0], range = c->knots[nk - 1] - k0;
        std::vector<double> t{k0};
        double last = k0;
        for (int k = 1; k < nk; k++) {
            // Repeated knots and spans of at most 1e-7 of the range add no samples.
            if (c->knots[k] - last <= 1e-7 * range) continue;
            for (int j = 1; j <= c->degree; j++) t.push_back(last + (c->knots[k] - last) * j / c->degree);
            last = c->knots[k];
        }
        std::vector<double> p(3 * t.size());
        if (eval_pcurve(c, (int)t.size(), t.data(), 0, p.data()) != 0) continue;
        for (size_t j = 0; j < t.size() && n < cap; j++, n++) {
            out[2 * n] = p[3 * j];
            out[2 * n + 1] = p[3 * j + 1];
        }
    }
    *npoints = (int)n;
    *points = out;
    return 0;
}

int assign_surface_check_points(gco_data* entries, int face_id, double* records, int* nrecords, const double* points,
                                int npoints)
{
    for (int i = 0; i < *nrecords;) {
        double* r = records + 5 * i;
        const int where = point_in_uv_loop(npoints, points, r + 3);
        if (where >= 0) add_facet_point_attribute(entries, face_id, r, r + 3);
        // A point strictly inside belongs to this piece alone, so it leaves the list and i stays
        // put for the record that moved down. A point on the boundary stays, so the piece across
        // the split can receive it too.
        if (where == 0) {
            for (int j = i; j + 1 < *nrecords; j++)
                for (int k = 0; k < 5; k++) records[5 * j + k] = records[5 * j + 5 + k];
            (*nrecords)--;
        } else {
            i++;
        }
    }
    return 0;
}

int apportion_surface_check_data(gco_data* entries, const int32_t* faces, int nfaces, gco_data* pre_split_entries,
                                 int pre_split_surface_id)
{
    if (!surf_check || nfaces < 2) return 0;
    // The points must be gathered before the loop, because its first round deletes the attributes
    // of faces[0].
    std::vector<double> records;
    int pos = -1;
    while (find_next_attribute(entries, faces[0], facet_point_key, &pos) == 0) {
        attribute_value* slots = nullptr;
        if (!check_point_values(entries, faces[0], pos, &slots)) continue;
        for (int k = 0; k < 5; k++) records.push_back(slots[k].d);
    }
    if (records.empty()) return 0;
    int nrecords = (int)records.size() / 5;
    for (int i = 0; i < nfaces; i++) {
        const int fid = faces[i];
        pos = -1;
        while (find_next_attribute(entries, fid, facet_point_key, &pos) == 0) {
            delete_attribute(entries, fid, pos);
            // Deletion can shift the remaining attributes, so the search starts again from the
            // beginning.
            pos = -1;
        }
        face* f = face_of_entry(entries, fid);
        if (!f) continue;
        double box[4], corners[4], p[6], res[9], uv0[2], uv1[2];
        bool mapped = get_face_uv_extents(f, box) == 0;
        corners[0] = box[0];
        corners[1] = box[1];
        corners[2] = box[2];
        corners[3] = box[3];
        // Two opposite corners of the piece's uv box go through 3-D space onto the pre-split
        // surface. If that fails, the piece gets no points, but the records stay available to the
        // others.
        mapped = mapped && eval_gco_surface_points(entries, f->surfid, 2, corners, p) == 0 &&
                 invert_point_on_gco_surface(p, pre_split_entries, pre_split_surface_id, 1e-4, 0, 1, res, uv0) == 0 &&
                 invert_point_on_gco_surface(p + 3, pre_split_entries, pre_split_surface_id, 1e-4, 0, 1, res, uv1) == 0;
        if (!mapped) {
            print_error_msg("Unable to apportion Surface Check data for split Face %d\n", fid);
            continue;
        }
        int n = 0;
        double* pts = nullptr;
        if (f->ndom < 1 || sample_face_pcurves(f->nedges[0], f->curvelist, &n, &pts) != 0) {
            print_error_msg("Memory allocation error\n");
            return -1;
        }
        // The mapping is a pure shift: a low corner at u = 0 that inverts to 3 moves every sample
        // by 3. It holds only while the piece's surface keeps the parameter scale and direction of
        // the pre-split one.
        for (int k = 0; k < n; k++) {
            pts[2 * k] += uv0[0] - box[0];
            pts[2 * k + 1] += uv0[1] - box[1];
        }
        // The stored u and v remain those of the pre-split surface; update_surface_check_uv
        // rewrites them for the piece's own.
        assign_surface_check_points(entries, fid, records.data(), &nrecords, pts, n);
        free(pts);
    }
    return 0;
}
