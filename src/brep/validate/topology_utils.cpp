// Topology look-ups and curve-on-surface checks of single vertices and uses.

#include "brep/validate/topology_utils.h"

#include "brep/validate/loop_walk.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdlib>

// There is no upper bound test: the id must lie inside the entry array. solid_ids_in_block can
// establish that beforehand for the ids a solid reaches.
int entity_type(const gco_data* entries, int id)
{
    if (id < 0) return -1;
    return entries[id].header ? entries[id].header->type : -1;
}

// k counts on across the loops while j restarts in each. With nedges {4, 3}, an edge at index 5
// gives loop 1 and position 1. When nothing is found, position and index keep their old values.
int find_edge_in_face_loops(const face* f, int edge_id, int* loop, int* position, int* index)
{
    *loop = -1;
    if (!f || f->ndom < 1) return -1;
    int k = 0;
    for (int l = 0; l < f->ndom; l++)
        for (int j = 0; j < f->nedges[l]; j++, k++)
            if (f->edgeptr[k] == edge_id) {
                *loop = l;
                *position = j;
                *index = k;
                return 0;
            }
    return -1;
}

int rescale_face_pcurves_uv(face* f, int direction, const double* old_box, const double* new_box)
{
    if (direction < 1 || direction > 3) return 0;
    const bool map_u = direction & 1, map_v = direction & 2;
    // Tested before anything is written, so that a failure leaves all curves as they were. The old
    // range is the divisor below, and a direction that is not mapped may be as narrow as it likes.
    if ((map_u && old_box[2] - old_box[0] < 1e-6) || (map_v && old_box[3] - old_box[1] < 1e-6)) return -1;
    const int total = face_use_count(f);
    for (int i = 0; i < total && f->curvelist; i++) {
        pcurve* c = f->curvelist[i];
        if (!c || c->npoints < 1) continue;
        for (int d = 0; d < 2; d++) {
            if (!(d == 0 ? map_u : map_v)) continue;
            const double s = (new_box[d + 2] - new_box[d]) / (old_box[d + 2] - old_box[d]);
            // Control points are stored relative to the curve's origin, so the absolute coordinate
            // is formed first. From the range 0..2 to 0..1, origin 0.5 plus point 0.5 gives 1.0
            // and maps to 0.5.
            auto mapped = [&](int k) { return (c->origin[d] + c->points[k][d] - old_box[d]) * s + new_box[d]; };
            // The image of the first point becomes the new origin, which makes the first stored
            // point 0 in this direction.
            const double origin = mapped(0);
            for (int k = c->npoints - 1; k >= 0; k--) c->points[k][d] = mapped(k) - origin;
            // Written only after the loop, because `mapped` still reads the old origin for every
            // point.
            c->origin[d] = origin;
        }
        // Released after the points have moved, so that nothing tied to the old coordinates stays
        // with the curve.
        free_pcurve_aux(&c->aux);
    }
    return 0;
}

// The cheap link tests come first, then the edge curve, then the uv curve on the surface; the
// first failure decides the code. The edge and face entries and the use index must have been
// checked by the caller. A curve or surface evaluation that fails skips its test and is not
// reported as a distance.
int check_edge_vertex(gco_data* entries, int vertex_id, int edge_id, int face_id, int solid_id, double tol, int use,
                      double* distance)
{
    if (entity_type(entries, vertex_id) != GCO_VERTEX || !entries[vertex_id].data) return 1;
    const vertex* v = (const vertex*)entries[vertex_id].data;
    bool listed = false;
    for (int i = 0; i < v->ncurves && !listed; i++) listed = v->edgelist[i] == edge_id;
    if (!listed) return 2;
    if (v->solid != solid_id) return 3;
    const edge* e = (const edge*)entries[edge_id].data;
    const bool first_vertex = e->vertid[0] == vertex_id;
    const double tol2 = tol * tol;
    auto sq = [](const double* a, const double* b) {
        return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
    };
    double p[3];
    // The edge curve is taken at parameter 0 for the edge's first vertex and at 1 for the other.
    const double t = first_vertex ? 0.0 : 1.0;
    if (eval_gco_curve(entries, e->curvid, 1, &t, 1, p) == 0) {
        const double d2 = sq(p, v->org);
        if (d2 > tol2) {
            *distance = std::sqrt(d2);
            return 4;
        }
    }
    const face* f = (const face*)entries[face_id].data;
    if (!f || !f->curvelist || !f->curvelist[use]) return 0;
    const int sense = f->direction[use];
    // The uv curve runs in the direction of the use, not of the edge. With sense 1 the first
    // vertex lies at s = 0; with a reversed use it lies at s = 1.
    const double s = ((first_vertex && sense < 1) || (!first_vertex && sense >= 1)) ? 1.0 : 0.0;
    double uv[3], sp[3];
    if (eval_pcurve(f->curvelist[use], 1, &s, 1, uv) != 0) return 0;
    if (eval_gco_surface_points(entries, f->surfid, 1, uv, sp) != 0) return 0;
    const double d2 = sq(sp, v->org);
    if (d2 <= tol2) return 0;
    // The uv curve misses the vertex, and projecting the vertex onto the surface tells why. If the
    // foot is too far away, the vertex is off the surface (6, with that distance); otherwise, or
    // when the projection fails, the uv curve is blamed (5, with the distance to its end).
    double res[9], fuv[2] = {uv[0], uv[1]};
    if (invert_point_on_gco_surface(v->org, entries, f->surfid, 1e-6, 1, 1, res, fuv) == 0) {
        const double off2 = sq(res, v->org);
        if (off2 > tol2) {
            *distance = std::sqrt(off2);
            return 6;
        }
    }
    *distance = std::sqrt(d2);
    return 5;
}

// Duplicates are not looked for, so adding an edge twice lists it twice.
int add_edge_to_vertex(gco_data* entries, int vertex_id, int edge_id)
{
    if (entity_type(entries, vertex_id) != GCO_VERTEX || !entries[vertex_id].data) return -1;
    vertex* v = (vertex*)entries[vertex_id].data;
    // The result goes to a local first: when realloc fails, the old list is still valid and still
    // owned by the vertex.
    int32_t* list = (int32_t*)std::realloc(v->edgelist, (v->ncurves + 1) * sizeof(int32_t));
    if (!list) return -1;
    list[v->ncurves] = edge_id;
    v->edgelist = list;
    v->ncurves++;
    return 0;
}

// Each id is tested before the entry behind it is read. Entries of the wrong type or without data
// are passed over and do not fail, because the question is only whether following the ids stays
// inside the block.
bool solid_ids_in_block(gco_data* entries, int count, int solid_id)
{
    auto inside = [count](int id) { return id >= 0 && id < count; };
    if (!inside(solid_id) || !entries[solid_id].header || !entries[solid_id].data) return false;
    const int st = entries[solid_id].header->type;
    if (st != GCO_BREP_CLOSED && st != GCO_BREP_OPEN) return false;
    const brep* b = (const brep*)entries[solid_id].data;
    if (b->nshells < 0 || (b->nshells > 0 && (!b->nfaces || !b->faceid))) return false;
    int total = 0;
    for (int s = 0; s < b->nshells; s++) {
        if (b->nfaces[s] < 0) return false;
        total += b->nfaces[s];
    }
    for (int i = 0; i < total; i++) {
        const int fid = b->faceid[i];
        if (!inside(fid)) return false;
        const gco_data& fe = entries[fid];
        if (!fe.header || fe.header->type != GCO_FACE || !fe.data) continue;
        const face* f = (const face*)fe.data;
        if (!inside(f->surfid)) return false;
        int uses = 0;
        for (int d = 0; d < f->ndom; d++) uses += f->nedges[d];
        for (int k = 0; k < uses; k++) {
            const int id = f->edgeptr[k];
            // A vertex loop stores its id negated, so the magnitude is what has to lie in range.
            if (!inside(id < 0 ? -id : id)) return false;
            const gco_data& ee = entries[id < 0 ? -id : id];
            if (id <= 0 || !ee.header || ee.header->type != GCO_EDGE || !ee.data) continue;
            const edge* e = (const edge*)ee.data;
            // Limiting nface to 0..2 also bounds the reads of faceid just below.
            if (!inside(e->curvid) || e->nface < 0 || e->nface > 2) return false;
            // Only the upper end is tested here, and likewise for the vertices' edge lists.
            // Negative ids pass, and entity_type answers them with -1 without reading an entry.
            for (int q = 0; q < e->nface; q++)
                if (e->faceid[q] >= count) return false;
            for (int v : e->vertid) {
                if (!inside(v)) return false;
                const gco_data& ve = entries[v];
                if (!ve.header || ve.header->type != GCO_VERTEX || !ve.data) continue;
                const vertex* vx = (const vertex*)ve.data;
                for (int q = 0; q < vx->ncurves; q++)
                    if (vx->edgelist[q] >= count) return false;
            }
        }
    }
    return true;
}

bool surface_used_elsewhere(const gco_block* block, int surface_id, int face_id)
{
    for (int i = 0; i < block->count; i++) {
        // Entries with a negative he_id do not count as users of the surface, even if their face
        // data is still there.
        if (i == face_id || block->items[i].he_id < 0 || entity_type(block->items, i) != GCO_FACE || !block->items[i].data)
            continue;
        if (((const face*)block->items[i].data)->surfid == surface_id) return true;
    }
    return false;
}
