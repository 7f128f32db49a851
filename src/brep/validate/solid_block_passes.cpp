// Feature removal and open-solid orientation over the whole block.
#include "brep/validate/solid_block_passes.h"

#include "blockops/block_extent.h"
#include "blockops/solid_removal.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/hole_points.h"
#include "brep/validate/loop_walk.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/entity_extents.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/colours.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

int current_feature_detail = -1;
double orientation_block_centre[3] = {0, 0, 0};

// Inversion tolerance of the orientation vote, and the sine tolerance of its normals.
static const double VOTE_INVERSION_TOL = 1e-5;
static const double VOTE_NORMAL_TOL = 1e-6;
// Distance of the outward share from one half under which the vote is undecided.
static const double UNDECIDED_SHARE = 0.05;

static const double IDENTITY_TRANSFORM[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

static int entry_type(const gco_block* block, int id)
{
    if (!block || id < 0 || id >= block->count) return -1;
    const gco_data& e = block->items[id];
    return e.he_id >= 0 && e.header && e.data ? e.header->type : -1;
}

static int is_brep_type(int type)
{
    return type == GCO_BREP_CLOSED || type == GCO_BREP_OPEN;
}

std::vector<int> usable_solid_faces(const gco_block* block, int solid_id)
{
    std::vector<int> faces;
    const brep* solid = static_cast<const brep*>(block->items[solid_id].data);
    int total = 0;
    for (int s = 0; solid->nfaces && s < solid->nshells; s++) total += solid->nfaces[s];
    for (int k = 0; solid->faceid && k < total; k++) {
        int id = solid->faceid[k];
        if (id < 0 || id >= block->count) continue;
        const gco_data& e = block->items[id];
        // A face whose curvelist failed carries the builder's mark but is still the solid's.
        int usable = e.he_id >= 0 || e.he_id == CURVELIST_FAILED || e.he_id == CURVELIST_SIMPLE_TRIED;
        if (usable && e.header && e.header->type == GCO_FACE && e.data) faces.push_back(id);
    }
    return faces;
}

void remove_face_inner_domains(gco_data* items, int face_id)
{
    if (tag_holes || !items || face_id < 0 || !items[face_id].data) return;
    face* f = static_cast<face*>(items[face_id].data);
    if (f->ndom <= 1 || !f->nedges) return;
    int total = face_use_count(f);
    for (int u = f->nedges[0]; u < total; u++) {
        if (f->curvelist && f->curvelist[u]) free_pcurve(&f->curvelist[u]);
        int edge_id = f->edgeptr ? f->edgeptr[u] : 0;
        if (edge_id <= 0 || !items[edge_id].data || !items[edge_id].header || items[edge_id].header->type != GCO_EDGE)
            continue;
        // The hole's wall keeps the edge; this face lets go of it.
        edge* e = static_cast<edge*>(items[edge_id].data);
        if (e->nface > 1) {
            e->nface = 1;
            if (e->faceid[0] == face_id) e->faceid[0] = e->faceid[1];
        }
    }
    f->ndom = 1;
}

void tag_possible_holes(gco_block* block, int face_id)
{
    if (!tag_holes || entry_type(block, face_id) != GCO_FACE) return;
    const face* f = static_cast<const face*>(block->items[face_id].data);
    if (f->ndom < 2 || !f->nedges || !f->edgeptr) return;
    // The first edge of the first inner domain.
    int total = face_use_count(f);
    int edge_id = 0;
    for (int u = f->nedges[0]; u < total && edge_id <= 0; u++) edge_id = f->edgeptr[u];
    if (entry_type(block, edge_id) != GCO_EDGE) return;
    int vertex_id = static_cast<const edge*>(block->items[edge_id].data)->vertid[0];
    if (entry_type(block, vertex_id) != GCO_VERTEX) return;
    double at[3];
    for (int k = 0; k < 3; k++) at[k] = static_cast<const vertex*>(block->items[vertex_id].data)->org[k];
    create_possible_hole_point(block, at[0], at[1], at[2]);
    print_info_msg("*** Tag Possible Hole at %f %f %f ***\n", at[0], at[1], at[2]);
}

// Row-vector placement: p' = p M + t.
static void place_point(const double* transform, const double* p, double* out)
{
    for (int c = 0; c < 3; c++)
        out[c] = p[0] * transform[c] + p[1] * transform[3 + c] + p[2] * transform[6 + c] + transform[9 + c];
}

static void place_direction(const double* transform, const double* d, double* out)
{
    for (int c = 0; c < 3; c++) out[c] = d[0] * transform[c] + d[1] * transform[3 + c] + d[2] * transform[6 + c];
}

// The point at the centre of the face's parameter box and the face's unit normal there (the
// surface normal with the face's sense). 0, or -1 when the face gives none.
static int face_centre_normal(gco_block* block, int face_id, double* point, double* normal)
{
    if (make_face_curvelist(block->items, face_id) != 0) return -1;
    const face* f = static_cast<const face*>(block->items[face_id].data);
    double box[4];
    if (!f || get_face_uv_extents(f, box) != 0) return -1;
    double uv[2] = {0.5 * (box[0] + box[2]), 0.5 * (box[1] + box[3])};
    double surface_point[3];
    if (eval_gco_surface_points(block->items, f->surfid, 1, uv, surface_point) != 0) return -1;
    double derivs[9];
    if (invert_point_on_gco_surface(surface_point, block->items, f->surfid, VOTE_INVERSION_TOL, 1, 0, derivs, uv) != 0)
        return -1;
    if (unit_cross_product(derivs + 3, derivs + 6, normal, VOTE_NORMAL_TOL) != 0) return -1;
    // The face's side is its surface normal taken with its sense, so that a reversed face
    // counts the other way.
    if (f->dirn < 0)
        for (int k = 0; k < 3; k++) normal[k] = -normal[k];
    for (int k = 0; k < 3; k++) point[k] = derivs[k];
    return 0;
}

// The vote of one face: 1 outward, -1 inward, 0 when the face gives none.
static int face_vote(gco_block* block, int face_id, const double* transform, const double* centre)
{
    double point[3], normal[3];
    if (face_centre_normal(block, face_id, point, normal) != 0) return 0;
    // The block centre is measured over placed instances: place the face's point and normal
    // the same way before comparing.
    double placed[3], placed_normal[3];
    place_point(transform, point, placed);
    place_direction(transform, normal, placed_normal);
    double away[3] = {placed[0] - centre[0], placed[1] - centre[1], placed[2] - centre[2]};
    double along = away[0] * placed_normal[0] + away[1] * placed_normal[1] + away[2] * placed_normal[2];
    return along >= 0.0 ? 1 : -1;
}

// Margin of the box around a solid in the bounding-box test, in model units.
static const double ORIENTATION_BOX_MARGIN = 10.0;
// Scale of the ahead test of a box hit (any positive factor keeps the sign).
static const double AHEAD_SCALE = 100000.0;

// Distance along `direction` from `point` to the nearest of the six box faces ahead; -1 when
// none is ahead. `running` keeps the minimum over the faces seen so far.
static double nearest_box_face_ahead(const double (*corners)[4][3], const double (*normals)[3], int faces,
                                     const double* point, const double* direction, double running)
{
    for (int b = 0; b < faces; b++) {
        double hit[3];
        if (intersect_line_with_plane(point, direction, corners[b][0], normals[b], hit) != 0) continue;
        int ahead = 0;
        for (int c = 0; c < 3; c++)
            if (hit[c] != point[c] && direction[c] * AHEAD_SCALE / (hit[c] - point[c]) > 0.0) ahead = 1;
        if (!ahead) continue;
        double d = std::sqrt((hit[0] - point[0]) * (hit[0] - point[0]) + (hit[1] - point[1]) * (hit[1] - point[1]) +
                             (hit[2] - point[2]) * (hit[2] - point[2]));
        if (running < 0.0 || d < running) running = d;
    }
    return running;
}

int orient_solid_by_bounding_box(gco_block* block, int solid_id)
{
    if (!is_brep_type(entry_type(block, solid_id))) return 0;
    double box[6];
    clear_extents(box);
    add_brep_extent(block->items, solid_id, box);
    if (box[0] > box[3]) return 0;
    const double x0 = box[0] - ORIENTATION_BOX_MARGIN, y0 = box[1] - ORIENTATION_BOX_MARGIN,
                 z0 = box[2] - ORIENTATION_BOX_MARGIN, x1 = box[3] + ORIENTATION_BOX_MARGIN,
                 y1 = box[4] + ORIENTATION_BOX_MARGIN, z1 = box[5] + ORIENTATION_BOX_MARGIN;
    const double corners[6][4][3] = {
        {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}},
        {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},
        {{x0, y0, z0}, {x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}},
        {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}},
        {{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}},
        {{x1, y1, z0}, {x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}},
    };
    double normals[6][3];
    for (int b = 0; b < 6; b++) {
        double a[3], c[3];
        for (int k = 0; k < 3; k++) {
            a[k] = corners[b][3][k] - corners[b][0][k];
            c[k] = corners[b][2][k] - corners[b][3][k];
        }
        unit_cross_product(a, c, normals[b], VOTE_NORMAL_TOL);
    }
    double forward = 0.0, backward = 0.0;
    for (int face_id : usable_solid_faces(block, solid_id)) {
        double point[3], normal[3];
        if (face_centre_normal(block, face_id, point, normal) != 0) continue;
        double back[3] = {-normal[0], -normal[1], -normal[2]};
        double ahead = -1.0, behind = -1.0;
        // Each box face adds the running minima so far: a normal that meets a late box face
        // first weighs less.
        for (int b = 0; b < 6; b++) {
            ahead = nearest_box_face_ahead(&corners[b], &normals[b], 1, point, normal, ahead);
            behind = nearest_box_face_ahead(&corners[b], &normals[b], 1, point, back, behind);
            if (ahead > 0.0) forward += ahead;
            if (behind > 0.0) backward += behind;
        }
    }
    if (forward > backward) {
        reverse_solid_faces(block, solid_id);
        return 1;
    }
    return 0;
}

int check_solid_orientation(gco_block* block, int solid_id, const double* transform, int detail_id,
                            const double* centre, int* vote_out)
{
    (void)detail_id;
    if (vote_out) *vote_out = 0;
    int type = entry_type(block, solid_id);
    if (!is_brep_type(type)) return 2;
    const brep* solid = static_cast<const brep*>(block->items[solid_id].data);
    if (type == GCO_BREP_CLOSED && solid->complet == 0) return 0;
    if (!transform) transform = IDENTITY_TRANSFORM;
    int outward = 0, inward = 0;
    for (int face_id : usable_solid_faces(block, solid_id)) {
        int vote = face_vote(block, face_id, transform, centre);
        if (vote > 0) outward++;
        else if (vote < 0) inward++;
    }
    int votes = outward + inward;
    double share = votes > 0 ? (double)outward / votes : 0.5;
    if (std::fabs(share - 0.5) > UNDECIDED_SHARE) {
        if (outward < inward) {
            reverse_solid_faces(block, solid_id);
            if (vote_out) *vote_out = -1;
        } else if (vote_out) {
            *vote_out = 1;
        }
    } else if (orient_solid_by_bounding_box(block, solid_id) == 1 && vote_out) {
        *vote_out = -1;
    }
    return 2;
}

// out = child placement followed by the parent's (row vectors): M = Mc Mp, t = tc Mp + tp.
static void compose_transforms(const double* child, const double* parent, double* out)
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 3; c++) {
            double sum = 0.0;
            for (int k = 0; k < 3; k++) sum += child[3 * r + k] * parent[3 * k + c];
            out[3 * r + c] = sum + (r == 3 ? parent[9 + c] : 0.0);
        }
}

static void ditto_transform(const ditto* d, double* out)
{
    for (int k = 0; k < 9; k++) out[k] = d->transform[k] * d->scale;
    for (int k = 9; k < 12; k++) out[k] = d->transform[k];
}

static void orient_walk(gco_block* block, int id, const double* transform, int detail_id, int depth)
{
    if (depth > block->count) return;   // a detail that holds itself
    int type = entry_type(block, id);
    if (is_brep_type(type)) {
        check_solid_orientation(block, id, transform, detail_id, orientation_block_centre);
    } else if (type == GCO_DETAIL || type == GCO_GROUP) {
        const detail* holder = static_cast<const detail*>(block->items[id].data);
        for (int k = 0; holder->items && k < holder->num_ents; k++)
            orient_walk(block, holder->items[k], transform, id, depth + 1);
    } else if (type == GCO_DITTO) {
        const ditto* d = static_cast<const ditto*>(block->items[id].data);
        double own[12], composed[12];
        ditto_transform(d, own);
        compose_transforms(own, transform, composed);
        if (entry_type(block, d->detail_id) == GCO_DETAIL || entry_type(block, d->detail_id) == GCO_GROUP)
            orient_walk(block, d->detail_id, composed, d->detail_id, depth + 1);
    }
}

int orient_solids_in_block(gco_block* block)
{
    if (!block || !block->items) return 0;
    try {
        double box[6];
        compute_block_extent(block->items, block->count, 'm', 0, box);
        for (int k = 0; k < 3; k++) orientation_block_centre[k] = 0.5 * (box[k] + box[3 + k]);
        // A detail placed by dittos is measured through its placements only: its own
        // coordinates are not those of the block centre.
        std::vector<char> placed_detail(block->count, 0);
        for (int id = 0; id < block->count; id++)
            if (entry_type(block, id) == GCO_DITTO) {
                int detail_id = static_cast<const ditto*>(block->items[id].data)->detail_id;
                if (detail_id >= 0 && detail_id < block->count) placed_detail[detail_id] = 1;
            }
        for (int id = 0; id < block->count; id++) {
            if (entry_type(block, id) < 0 || block->items[id].header->state != 'n') continue;
            if (entry_type(block, id) == GCO_DETAIL && placed_detail[id]) continue;
            orient_walk(block, id, IDENTITY_TRANSFORM, -1, 0);
        }
    } catch (const std::exception& failure) {
        print_error_msg("%s\n", failure.what());
        return -1;
    }
    return 0;
}
