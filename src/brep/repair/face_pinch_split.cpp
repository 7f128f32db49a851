// Face and loop splitting at a pinch.
#include "brep/repair/face_pinch_split.h"

#include "brep/validate/repair_entities.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/short_edges.h"
#include "brep/validate/surface_check_points.h"
#include "geom/eval/base/curve_length.h"
#include "geom/eval/base/pcurve_eval.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// One loop entry carried over into a new order.
struct pinch_use {
    int32_t id;
    int32_t direction;
    // Borrowed from the face's curvelist. Reordering moves the pointer and does not copy the
    // curve, so each curve has to end up in one list only.
    pcurve* uv;
};

// The vertex where the loop leaves use k. k counts over the whole face, not within one loop.
int fps_end_vertex(gco_data* entries, const face* f, int k)
{
    const edge* e = (const edge*)entries[f->edgeptr[k]].data;
    return f->direction[k] > 0 ? e->vertid[1] : e->vertid[0];
}

// Signed lobe sum with closing terms over the uv curves of the entries. 0 or -1.
int fps_lobe_sum(const face* f, const std::vector<int>& lobe, double* sum)
{
    *sum = 0;
    std::vector<double> starts, ends;
    for (int k : lobe) {
        const pcurve* c = f->curvelist ? f->curvelist[k] : nullptr;
        if (c == nullptr) return -1;
        double a = 0;
        // A failed integral only drops its term, whereas a missing curve or a failed end
        // evaluation gives up the whole sum.
        if (integrate_pcurve_area_dx(c, &a) == 0) *sum += a;
        double t[2] = {0, 1}, p[6];
        if (eval_pcurve(c, 2, t, 1, p) != 0) return -1;
        starts.insert(starts.end(), {p[0], p[1]});
        ends.insert(ends.end(), {p[3], p[4]});
    }
    const size_t n = lobe.size();
    for (size_t j = 0; j < n; ++j) {
        // Closes the gap between the previous curve's end and this curve's start: the step in u
        // times the sum of the two v values. From (1, 2) to (1.5, 2) it adds .5 * 4 = 2, and it is
        // zero where the u values agree. For j = 0 the previous curve is the last one, which
        // closes the lobe.
        const size_t prev = (j + n - 1) % n;
        *sum += (starts[2 * j] - ends[2 * prev]) * (ends[2 * prev + 1] + starts[2 * j + 1]);
    }
    return 0;
}

// Signed lobe sum without closing terms.
double fps_open_sum(const face* f, const std::vector<int>& lobe)
{
    // Missing curves and failed integrals count as zero here, so the caller gets a sign to judge
    // by but no failure.
    double sum = 0;
    for (int k : lobe) {
        const pcurve* c = f->curvelist ? f->curvelist[k] : nullptr;
        double a = 0;
        if (c != nullptr && integrate_pcurve_area_dx(c, &a) == 0) sum += a;
    }
    return sum;
}

// Puts the new face with its one loop into the block after the face and the solid. 0 or -1.
int fps_add_face(gco_block* block, int solid_id, int face_id, const std::vector<pinch_use>& loop)
{
    // Two entries are needed, the surface copy at slot and the face at slot + 1. Growing the block
    // may move its items, so the record pointers are fetched only afterwards.
    if (block->capacity - block->count < 3 && increase_gco_block_size(block, 100) != 0) return -1;
    gco_data* entries = block->items;
    face* f = (face*)entries[face_id].data;
    brep* s = (brep*)entries[solid_id].data;
    const int slot = block->count;
    // The new face gets its own surface entry, so a later change to one face's surface does not
    // reach the other.
    if (copy_gco_data_entity(entries, f->surfid, entries, slot) != 0) return -1;
    face* nf = create_face(FACE_ARRAYS, solid_id, slot, 1, (int)loop.size(), f->dirn);
    entity_header* header = entries[face_id].header;
    entity_header* hcopy = header ? copy_entity_header(&header) : nullptr;
    int total_faces = 0;
    for (int t = 0; t < s->nshells; ++t) total_faces += s->nfaces[t];
    int32_t* new_list = (int32_t*)std::malloc(sizeof(int32_t) * (size_t)(total_faces + 1));
    // Everything that can fail comes before the first change to edges or solid. The block's count
    // has not been raised yet, so deleting the surface copy gives the slot back.
    if (nf == nullptr || (header && hcopy == nullptr) || new_list == nullptr) {
        free_face(&nf);
        std::free(hcopy);
        std::free(new_list);
        delete_entity(entries, slot);
        return -1;
    }
    nf->nedges[0] = (int)loop.size();
    for (size_t k = 0; k < loop.size(); ++k) {
        nf->edgeptr[k] = loop[k].id;
        nf->direction[k] = loop[k].direction;
        nf->curvelist[k] = loop[k].uv;
        edge* e = loop[k].id > 0 ? (edge*)entries[loop[k].id].data : nullptr;
        if (e == nullptr) continue;
        // One slot is rewritten per use. An edge used twice by the old face has its id in both
        // slots: if both uses move, the first pass changes faceid[0] and the second faceid[1]; if
        // one moves, the edge ends up joining the two faces.
        if (e->faceid[0] == face_id) e->faceid[0] = slot + 1;
        else if (e->faceid[1] == face_id) e->faceid[1] = slot + 1;
    }
    entries[slot + 1].header = hcopy;
    entries[slot + 1].he_id = entries[face_id].he_id;
    entries[slot + 1].mark = entries[face_id].mark;
    entries[slot + 1].data = nf;
    int at = 0, shell = 0, k = 0;
    for (int sh = 0; sh < s->nshells; ++sh)
        for (int i = 0; i < s->nfaces[sh]; ++i, ++k)
            if (s->faceid[k] == face_id) at = k, shell = sh;
    // The id list runs through the shells one after another, so the new face has to follow the old
    // one directly to fall in the same shell. Splitting 8 in {5, 8, 9} with shell counts 2 and 1
    // gives {5, 8, new, 9} with counts 3 and 1.
    for (int i = 0, o = 0; i < total_faces; ++i) {
        new_list[o++] = s->faceid[i];
        if (i == at) new_list[o++] = slot + 1;
    }
    std::free(s->faceid);
    s->faceid = new_list;
    s->nfaces[shell]++;
    block->count += 2;
    return 0;
}

// The uv polygon of the entries' curves; false when it cannot be had.
bool fps_polygon(const face* f, const std::vector<int>& loop, std::vector<double>& out)
{
    std::vector<pcurve*> curves;
    for (int k : loop) {
        if (f->curvelist == nullptr || f->curvelist[k] == nullptr) return false;
        curves.push_back(f->curvelist[k]);
    }
    int np = 0;
    double* pts = nullptr;
    // The curves are only lent to the sampler; the point array it returns is owned here and freed
    // after the copy.
    if (sample_face_pcurves((int)curves.size(), curves.data(), &np, &pts) != 0) return false;
    out.assign(pts, pts + 2 * np);
    std::free(pts);
    return true;
}

} // namespace

// Returns 0 for inside and -1 otherwise. It looks along the line of constant u through the point
// for the nearest side above and below, and wants the upper one to run towards smaller u and the
// lower one towards larger u. For (.5, .5) in the unit square that holds when the points run
// anticlockwise; run clockwise, the same point gives -1. No closing side is added, so the last
// point should repeat the first.
int point_in_uv_polygon(int count, const double* points, const double* point)
{
    if (count < 2) return -1;
    double umin = points[0], umax = points[0], vmin = points[1], vmax = points[1];
    for (int k = 1; k < count; ++k) {
        umin = std::min(umin, points[2 * k]);
        umax = std::max(umax, points[2 * k]);
        vmin = std::min(vmin, points[2 * k + 1]);
        vmax = std::max(vmax, points[2 * k + 1]);
    }
    const double u = point[0], v = point[1];
    if (u < umin || u > umax || v < vmin || v > vmax) return -1;
    // Both start values lie outside the box, so the first crossing on either side replaces them. A
    // side without a crossing leaves its flag false and the answer is -1.
    double above = vmax + 1, below = vmin - 1;
    bool above_backward = false, below_forward = false;
    const double l = 1e-5 * (umax - umin);
    for (int k = 1; k < count; ++k) {
        const double u0 = points[2 * (k - 1)], v0 = points[2 * (k - 1) + 1], u1 = points[2 * k], v1 = points[2 * k + 1];
        // A side of constant u has no single crossing and would divide by zero below.
        if (u0 == u1) continue;
        const double lo = std::min(u0, u1), hi = std::max(u0, u1);
        // The strict comparison would miss a point whose u equals that of a shared corner, on both
        // sides meeting there. Longer sides are therefore widened a little: for a polygon of width
        // 1, l is 1e-5 and sides over 1e-4 in u get it. Shorter sides do not, as extending them
        // could shift the crossing too far.
        const double margin = hi - lo > 10 * l ? l : 0;
        if (!(u > lo - margin && u < hi + margin)) continue;
        const double vs = v0 + (v1 - v0) * (u - u0) / (u1 - u0);
        const bool forward = u1 > u0;
        // A side passing exactly through the point counts as neither above nor below. For (.5, 0)
        // on the bottom of the unit square no lower side is found, so the answer is -1.
        if (vs > v && vs < above) {
            above = vs;
            above_backward = !forward;
        } else if (vs < v && vs > below) {
            below = vs;
            below_forward = forward;
        }
    }
    return (above_backward && below_forward) ? 0 : -1;
}

// Splices loop d2 into loop d1 at the pinch. pa and pb count within their loop and name the uses
// before and after the pinch; ra counts over the whole face. With d1 = {0, 1, 2}, d2 = {3, 4}, pa1
// = pa2 = 0 and pb1 = pb2 = 1, the new order is 0, 4, 3, 1, 2.
int join_face_loops_at_pinch(gco_data* entries, int face_id, int d1, int d2, int a1, int pa1, int ra1, int b1,
                             int pb1, int rb1, int a2, int pa2, int ra2, int b2, int pb2, int rb2, double tol)
{
    (void)a1, (void)b1, (void)a2, (void)b2, (void)rb1, (void)rb2;
    face* f = (face*)entries[face_id].data;
    if (f == nullptr || d1 >= d2 || d2 >= f->ndom) return -1;
    // Read before the reordering, because ra1 and ra2 refer to the old order.
    const int v1 = fps_end_vertex(entries, f, ra1), v2 = fps_end_vertex(entries, f, ra2);
    const int f1 = face_loop_first_use(f, d1), f2 = face_loop_first_use(f, d2);
    const int n1 = f->nedges[d1], n2 = f->nedges[d2];
    auto use = [&](int k) { return pinch_use{f->edgeptr[k], f->direction[k], f->curvelist ? f->curvelist[k] : nullptr}; };
    std::vector<pinch_use> order;
    for (int k = 0; k < f1; ++k) order.push_back(use(k));
    for (int k = 0; k <= pa1; ++k) order.push_back(use(f1 + k));
    for (int k = pb2; k < n2; ++k) order.push_back(use(f2 + k));
    // If the pinch is at the loop's wrap, pb2 is 0 and the run above has already taken the whole
    // loop; adding 0 to pa2 again would double it. The test on pa1 and pb1 guards the first loop
    // in the same way.
    if (pa2 < pb2)
        for (int k = 0; k <= pa2; ++k) order.push_back(use(f2 + k));
    if (pa1 < pb1)
        for (int k = pb1; k < n1; ++k) order.push_back(use(f1 + k));
    for (int k = f1 + n1; k < f2; ++k) order.push_back(use(k));
    for (int k = f2 + n2; k < face_use_count(f); ++k) order.push_back(use(k));
    // Nothing has been written yet. The count comes out right only if each pb directly follows its
    // pa, so a skipped or doubled use is refused here with the face unchanged.
    if ((int)order.size() != face_use_count(f)) return -1;
    for (size_t k = 0; k < order.size(); ++k) {
        f->edgeptr[k] = order[k].id;
        f->direction[k] = order[k].direction;
        if (f->curvelist) f->curvelist[k] = order[k].uv;
    }
    f->nedges[d1] = n1 + n2;
    // Loop d2 is now part of d1, so its count is removed and the later loops move down one place.
    for (int d = d2; d + 1 < f->ndom; ++d) f->nedges[d] = f->nedges[d + 1];
    f->ndom--;
    // The loops are already joined at this point, so a failed merge returns -1 with the face in
    // its new order.
    if (v1 != v2 && merge_coincident_vertices(entries, v1, v2, tol) != 0) return -1;
    return 0;
}

// Cuts the outer loop into two lobes at the pinch. Their signed sums decide whether there is
// anything to split, the inner loops are shared out by test points, and then the face keeps lobe
// l1 while a new face, on a copy of the surface, takes l2.
int split_face_at_outer_loop_pinch(gco_block* block, int solid_id, int face_id, int a1, int a2, int pa1, int pb1,
                                   int pa2, int pb2, double tol)
{
    face* f = (face*)repair_record(block, face_id, GCO_FACE);
    brep* s = (brep*)repair_record(block, solid_id, repair_entity_type(block, solid_id));
    if (f == nullptr || s == nullptr || f->ndom < 1) return -1;
    (void)a1, (void)a2;
    // Ordering the two passes makes l1 one unbroken run from pb1 to pa2.
    if (pa1 > pa2) {
        std::swap(pa1, pa2);
        std::swap(pb1, pb2);
    }
    const int n = f->nedges[0];
    gco_data* entries = block->items;
    // The outer loop comes first in the face, so positions within it serve as face-wide indices
    // too.
    const int v1 = fps_end_vertex(entries, f, pa1), v2 = fps_end_vertex(entries, f, pa2);
    // With n = 6, pa1 = 1, pb1 = 2, pa2 = 4 and pb2 = 5, l1 is 2, 3, 4 and l2 is 0, 1, 5. If the
    // second pass is at the wrap (pa2 = 5, pb2 = 0), l1 is 2 to 5 and l2 just 0, 1.
    std::vector<int> l1, l2;
    for (int k = pb1; k <= pa2; ++k) l1.push_back(k);
    for (int k = 0; k <= pa1; ++k) l2.push_back(k);
    if (pa1 < pb2)
        for (int k = pb2; k < n; ++k) l2.push_back(k);
    double s1 = 0, s2 = 0;
    if (l1.empty() || l2.empty() || fps_lobe_sum(f, l2, &s2) != 0 || fps_lobe_sum(f, l1, &s1) != 0) return -1;
    if (s1 > 0 && s2 > 0) return -1;
    if (v1 != v2 && merge_coincident_vertices(entries, v1, v2, tol) != 0) return -1;
    // Lobes of opposite sign are not two outer loops. The vertices stay merged, the face stays
    // whole and the call still counts as a success.
    if ((s1 < 0 && s2 > 0) || (s1 > 0 && s2 < 0)) return 0;

    // Inner loops go by test points against both new outer loops.
    std::vector<int> inner_owner;   // per inner domain: 0 the split face, 1 the new face
    if (f->ndom > 1) {
        std::vector<double> poly_new, poly_old;
        if (!fps_polygon(f, l2, poly_new) || !fps_polygon(f, l1, poly_old)) return -1;
        // The owner of the last inner loop that its own test points could place. Once there is
        // one, a later loop gets a single test point and, if that does not settle it, follows the
        // earlier loop.
        int earlier = -1;
        for (int d = 1; d < f->ndom; ++d) {
            const int first = face_loop_first_use(f, d);
            int decided = -1;
            for (int k = 0; k < f->nedges[d] && decided < 0; ++k) {
                const pcurve* c = f->curvelist ? f->curvelist[first + k] : nullptr;
                if (c == nullptr) continue;
                for (double t : {.3333, .6666}) {
                    double p[3];
                    if (eval_pcurve(c, 1, &t, 1, p) != 0) continue;
                    const bool in_new = point_in_uv_polygon((int)poly_new.size() / 2, poly_new.data(), p) == 0;
                    const bool in_old = point_in_uv_polygon((int)poly_old.size() / 2, poly_old.data(), p) == 0;
                    // Only a point inside exactly one of the two polygons decides; inside both or
                    // neither, the next point is tried.
                    if (in_new && !in_old) decided = 1;
                    else if (!in_new && in_old) decided = 0;
                    if (decided >= 0 || earlier >= 0) break;
                }
                if (earlier >= 0) break;
            }
            if (decided < 0) decided = earlier >= 0 ? earlier : 0;   // undecided: kept by the split face
            else earlier = decided;
            inner_owner.push_back(decided);
        }
    }
    // The two faces' loops.
    std::vector<std::vector<int>> keep_loops{l1}, new_loops{l2};
    // The lists hold indices into the face's present arrays, which therefore have to stay
    // untouched until both faces have been filled from them.
    for (int d = 1; d < f->ndom; ++d) {
        const int first = face_loop_first_use(f, d);
        std::vector<int> loop;
        for (int k = 0; k < f->nedges[d]; ++k) loop.push_back(first + k);
        (inner_owner[(size_t)d - 1] ? new_loops : keep_loops).push_back(loop);
    }
    if (block->capacity - block->count < 3 && increase_gco_block_size(block, 100) != 0) return -1;
    // Fetched again because growing the block may have moved the items.
    entries = block->items;
    f = (face*)entries[face_id].data;
    s = (brep*)entries[solid_id].data;
    const int slot = block->count;
    if (copy_gco_data_entity(entries, f->surfid, entries, slot) != 0) return -1;
    int total_new = 0;
    for (const auto& l : new_loops) total_new += (int)l.size();
    face* nf = create_face(FACE_ARRAYS, solid_id, slot, (int)new_loops.size(), total_new, f->dirn);
    entity_header* header = entries[face_id].header;
    entity_header* hcopy = header ? copy_entity_header(&header) : nullptr;
    int total_faces = 0;
    for (int t = 0; t < s->nshells; ++t) total_faces += s->nfaces[t];
    int32_t* new_list = (int32_t*)std::malloc(sizeof(int32_t) * (size_t)(total_faces + 1));
    int total_keep = 0;
    for (const auto& l : keep_loops) total_keep += (int)l.size();
    int32_t* k_nedges = (int32_t*)std::malloc(sizeof(int32_t) * keep_loops.size());
    // At least one element is asked for, since malloc of zero bytes may return null and would be
    // taken for a failure below.
    int32_t* k_ids = (int32_t*)std::malloc(sizeof(int32_t) * (size_t)std::max(total_keep, 1));
    int32_t* k_dirs = (int32_t*)std::malloc(sizeof(int32_t) * (size_t)std::max(total_keep, 1));
    pcurve** k_uv = (pcurve**)std::calloc((size_t)std::max(total_keep, 1), sizeof(pcurve*));
    if (nf == nullptr || (header && hcopy == nullptr) || new_list == nullptr || k_nedges == nullptr ||
        k_ids == nullptr || k_dirs == nullptr || k_uv == nullptr) {
        // The face, its edges and the solid's face list are still as they were, so dropping the
        // new pieces is enough. An earlier vertex merge stays.
        free_face(&nf);
        std::free(hcopy);
        std::free(new_list);
        std::free(k_nedges);
        std::free(k_ids);
        std::free(k_dirs);
        std::free(k_uv);
        delete_entity(entries, slot);
        return -1;
    }
    int j = 0;
    for (size_t d = 0; d < new_loops.size(); ++d) {
        nf->nedges[d] = (int)new_loops[d].size();
        for (int k : new_loops[d]) {
            nf->edgeptr[j] = f->edgeptr[k];
            nf->direction[j] = f->direction[k];
            nf->curvelist[j] = f->curvelist ? f->curvelist[k] : nullptr;
            ++j;
        }
    }
    j = 0;
    for (size_t d = 0; d < keep_loops.size(); ++d) {
        k_nedges[d] = (int)keep_loops[d].size();
        for (int k : keep_loops[d]) {
            k_ids[j] = f->edgeptr[k];
            k_dirs[j] = f->direction[k];
            k_uv[j] = f->curvelist ? f->curvelist[k] : nullptr;
            ++j;
        }
    }
    // Both faces have been filled from the old arrays by now. Only the arrays are freed; the
    // pcurves live on through the pointers copied into the two new lists.
    std::free(f->nedges);
    std::free(f->edgeptr);
    std::free(f->direction);
    std::free(f->curvelist);
    f->ndom = (int)keep_loops.size();
    f->nedges = k_nedges;
    f->edgeptr = k_ids;
    f->direction = k_dirs;
    f->curvelist = k_uv;
    entries[slot + 1].header = hcopy;
    entries[slot + 1].he_id = entries[face_id].he_id;
    entries[slot + 1].mark = entries[face_id].mark;
    entries[slot + 1].data = nf;
    for (int k = 0; k < total_new; ++k) {
        if (nf->edgeptr[k] <= 0) continue;
        edge* e = (edge*)entries[nf->edgeptr[k]].data;
        if (e == nullptr) continue;
        // Again one slot per use, so an edge with one use in each lobe ends up between the two
        // faces.
        if (e->faceid[0] == face_id) e->faceid[0] = slot + 1;
        else if (e->faceid[1] == face_id) e->faceid[1] = slot + 1;
    }
    int at = 0, shell = 0, k = 0;
    for (int sh = 0; sh < s->nshells; ++sh)
        for (int i = 0; i < s->nfaces[sh]; ++i, ++k)
            if (s->faceid[k] == face_id) at = k, shell = sh;
    for (int i = 0, o = 0; i < total_faces; ++i) {
        new_list[o++] = s->faceid[i];
        if (i == at) new_list[o++] = slot + 1;
    }
    std::free(s->faceid);
    s->faceid = new_list;
    s->nfaces[shell]++;
    // Raised last, for the surface at slot and the face at slot + 1.
    block->count += 2;
    return 0;
}

// Cuts inner loop d at the pinch. The lobe with a negative sum becomes the outer loop of a new
// face, and the other lobe stays in this face as loop d.
int split_face_at_inner_loop_pinch(gco_block* block, int solid_id, int face_id, int d, int a1, int a2, int pa1,
                                   int pb1, int pa2, int pb2, double tol)
{
    (void)a1, (void)a2;
    face* f = (face*)repair_record(block, face_id, GCO_FACE);
    if (f == nullptr || repair_record(block, solid_id, repair_entity_type(block, solid_id)) == nullptr || d < 1 ||
        d >= f->ndom)
        return -1;
    if (pa2 < pa1) {
        std::swap(pa1, pa2);
        std::swap(pb1, pb2);
    }
    const int r0 = face_loop_first_use(f, d), nd = f->nedges[d];
    gco_data* entries = block->items;
    // Here pa and pb count within loop d, so r0 is added to reach the face-wide index.
    const int v1 = fps_end_vertex(entries, f, r0 + pa1), v2 = fps_end_vertex(entries, f, r0 + pa2);
    std::vector<int> l1, l2;
    for (int k = 0; k <= pa1; ++k) l2.push_back(r0 + k);
    if (pa1 < pb2)
        for (int k = pb2; k < nd; ++k) l2.push_back(r0 + k);
    for (int k = pb1; k <= pa2; ++k) l1.push_back(r0 + k);
    const double s2 = fps_open_sum(f, l2), s1 = fps_open_sum(f, l1);
    if (pb1 <= pa2) {
        // Two positive lobes are both still holes, so no face is made. If l1 has just two uses,
        // merging the pinch vertices is the whole job and its result is returned.
        if (s1 > 0 && s2 > 0) {
            if (l1.size() == 2 && v1 != v2) return merge_coincident_vertices(entries, v1, v2, tol);
            return -1;
        }
        // Two negative lobes would leave nothing to stay behind as the hole; refused before
        // anything changes.
        if (s1 < 0 && s2 < 0) return -1;
    }
    if (v1 != v2 && merge_coincident_vertices(entries, v1, v2, tol) != 0) return -1;
    // Room for the copied surface and the new face before the loops change.
    if (block->capacity - block->count < 3 && increase_gco_block_size(block, 100) != 0) return -1;
    // The growth may have moved the items, so the old entries pointer can no longer be used.
    entries = block->items;
    f = (face*)entries[face_id].data;
    const std::vector<int>& gone = s2 < 0 ? l2 : l1;
    const std::vector<int>& kept = s2 < 0 ? l1 : l2;
    // Uses are copied out by value, since the face's arrays are overwritten in place below.
    auto use = [&](int k) { return pinch_use{f->edgeptr[k], f->direction[k], f->curvelist ? f->curvelist[k] : nullptr}; };
    std::vector<pinch_use> new_loop, rest;
    for (int k : gone) new_loop.push_back(use(k));
    // Loops before d, the kept lobe, then the loops after d, so the other loops keep their order.
    // With r0 = 4, nd = 5 and three uses kept, old use 9 moves to position 7.
    for (int k = 0; k < r0; ++k) rest.push_back(use(k));
    for (int k : kept) rest.push_back(use(k));
    for (int k = r0 + nd; k < face_use_count(f); ++k) rest.push_back(use(k));
    for (size_t k = 0; k < rest.size(); ++k) {
        f->edgeptr[k] = rest[k].id;
        f->direction[k] = rest[k].direction;
        if (f->curvelist) f->curvelist[k] = rest[k].uv;
    }
    // The arrays keep their size. The places left over at the end are blanked, so the uv curves
    // handed to the new face are no longer listed here too.
    for (size_t k = rest.size(); k < rest.size() + new_loop.size(); ++k) {
        f->edgeptr[k] = 0;
        f->direction[k] = 1;
        if (f->curvelist) f->curvelist[k] = nullptr;
    }
    f->nedges[d] = (int)kept.size();
    // Also points the moved edges at the new face. The room made above means the block does not
    // have to grow in there, after the face has already given up the lobe.
    if (fps_add_face(block, solid_id, face_id, new_loop) != 0) return -1;
    return 0;
}
