// Facet blocks of a whole gco block: the facettable entities numbered, their fine and
// coarse facet blocks filled, the extent of the result, and the hook that puts this behind
// the GCO file writer's facet section.
#include "facets/face_facets.h"

#include "gcofile/gco_file.h"
#include "model/assembly_records.h"
#include "model/fsol_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/polygon_triangulation.h"
#include "model/psol_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int PIPE_PRIMITIVE = 7;
// The depth tests use a strict comparison, so depths 0 to 64 are still walked and depth 65 returns
// without counting anything.
const int MAX_DETAIL_DEPTH = 64;   // details nested deeper (or instancing themselves) stop here

// Running totals of one numbering pass. n is the next free block number, so a brep moves it on by
// its face count, while entities and instances grow by one. Instances also grow when a detail is
// met again: a brep of 6 faces in a detail placed twice gives n 6, entities 1 and instances 2.
struct fsurf_counts {
    int n = 0;
    int entities = 0;
    int instances = 0;
};

// An entry without a header gives -1, so callers can compare types without testing the header
// first.
int entry_type(const gco_data& e)
{
    return e.header ? e.header->type : -1;
}

bool is_pipe(const gco_data& e)
{
    return entry_type(e) == GCO_PSOL && e.data && static_cast<const psol*>(e.data)->prim_type == PIPE_PRIMITIVE;
}

bool is_surface_type(int type)
{
    return type == GCO_PSURFACE || type == GCO_TCYLINDER || type == GCO_SREVOLUTION || type == GCO_RSURFACE;
}

// Sums the face counts of the shells. A brep without data or counts gives 0, so it takes a mark
// but uses up no block numbers.
int brep_face_count(const gco_data& e)
{
    const brep* b = static_cast<const brep*>(e.data);
    if (!b || !b->nfaces) return 0;
    int n = 0;
    for (int k = 0; k < b->nshells; ++k) n += b->nfaces[k];
    return n;
}

// Numbers one facettable entity; false when the entity is not one.
bool number_entity(gco_data& e, fsurf_counts& c)
{
    const int type = entry_type(e);
    // A brep takes one number per face, starting at its mark, and get_block_ogl_fsurfs walks the
    // same run. With n at 4, a brep of 6 faces gets mark 4 and the next entity gets 10.
    if (type == GCO_BREP_CLOSED || type == GCO_BREP_OPEN) {
        e.mark = c.n;
        c.n += brep_face_count(e);
    } else if (is_surface_type(type) || type == GCO_FSOL || is_pipe(e)) {
        e.mark = c.n;
        c.n += 1;
    } else {
        return false;
    }
    ++c.entities;
    ++c.instances;
    return true;
}

// Accepts the same kinds as number_entity but leaves the mark alone. The two tests must stay in
// step, or a repeated detail would add a different number of instances than its first visit did.
bool counted_kind(const gco_data& e)
{
    const int type = entry_type(e);
    return type == GCO_BREP_CLOSED || type == GCO_BREP_OPEN || is_surface_type(type) || type == GCO_FSOL || is_pipe(e);
}

bool live_model(const gco_data& e)
{
    return e.he_id >= 0 && e.header && e.header->space_flag == 'm';
}

// A scale within 1e-7 of 1 passes silently. Any other is only reported: the callers go on and
// follow the ditto as usual.
void report_scale(const ditto* d, bool to_error)
{
    if (std::fabs(d->scale - 1) <= 1e-7) return;
    if (to_error) print_error_msg("Error - non unit scale %f\n", d->scale);
    std::fprintf(stderr, "Error - non unit scale %f\n", d->scale);
}

// Declared ahead because number_detail and follow_ditto call each other.
void follow_ditto(gco_block* block, const ditto* d, fsurf_counts& c, int depth);

// Adds the instances of a detail whose members have their numbers already, leaving n and the marks
// alone. A nested ditto is followed only when its detail is marked -2. The depth test is what ends
// the recursion for a detail that instances itself.
void count_detail_instances(gco_block* block, int detail_id, fsurf_counts& c, int depth)
{
    if (depth > MAX_DETAIL_DEPTH || detail_id < 0 || detail_id >= block->count) return;
    gco_data& det = block->items[detail_id];
    if (entry_type(det) != GCO_DETAIL || !det.data) return;
    const detail* dt = static_cast<const detail*>(det.data);
    for (int k = 0; k < dt->num_ents && dt->items; ++k) {
        const int id = dt->items[k];
        if (id < 0 || id >= block->count || !live_model(block->items[id])) continue;
        gco_data& m = block->items[id];
        if (counted_kind(m)) ++c.instances;
        else if (entry_type(m) == GCO_DITTO && m.data) {
            const ditto* d = static_cast<const ditto*>(m.data);
            report_scale(d, true);
            if (d->detail_id >= 0 && d->detail_id < block->count && block->items[d->detail_id].mark == -2)
                count_detail_instances(block, d->detail_id, c, depth + 1);
        }
    }
}

void number_detail(gco_block* block, int detail_id, fsurf_counts& c, int depth)
{
    if (depth > MAX_DETAIL_DEPTH || detail_id < 0 || detail_id >= block->count) return;
    gco_data& det = block->items[detail_id];
    if (entry_type(det) != GCO_DETAIL || !det.data) return;
    // Marked before the members are walked, so a ditto inside that leads back here goes to
    // count_detail_instances and does not number the members a second time.
    det.mark = -2;
    const detail* dt = static_cast<const detail*>(det.data);
    for (int k = 0; k < dt->num_ents && dt->items; ++k) {
        const int id = dt->items[k];
        if (id < 0 || id >= block->count || !live_model(block->items[id])) continue;
        gco_data& m = block->items[id];
        if (number_entity(m, c)) continue;
        if (entry_type(m) == GCO_DITTO && m.data) {
            const ditto* d = static_cast<const ditto*>(m.data);
            report_scale(d, true);
            follow_ditto(block, d, c, depth + 1);
        }
    }
}

// The detail's mark chooses the work: at -1 its members are numbered, at -2 only the instances
// grow, and with any other mark nothing happens. Details must therefore stand at -1 before a count
// starts. Two dittos of a detail with 3 surfaces give 3 numbers and 6 instances.
void follow_ditto(gco_block* block, const ditto* d, fsurf_counts& c, int depth)
{
    if (d->detail_id < 0 || d->detail_id >= block->count) return;
    const int mark = block->items[d->detail_id].mark;
    if (mark == -1) number_detail(block, d->detail_id, c, depth);
    else if (mark == -2) count_detail_instances(block, d->detail_id, c, depth);
}

bool record_in_range(int i, int length)
{
    return i >= 0 && i < length;
}

// The view borrows the caller's items, so the marks set while counting stay in them. install_fill
// reads those marks and has to run afterwards on the same items.
int install_count(gco_data* items, int count)
{
    gco_block view{items, count, count, 0};
    int entities = 0, n = 0, instances = 0;
    count_block_ogl_fsurfs(&view, &entities, &n, &instances);
    return n;
}

int install_fill(gco_data* items, int count, int mode, ogl_fsurf** blocks, int nblocks)
{
    gco_block view{items, count, count, 0};
    const int rc = get_block_ogl_fsurfs(&view, mode, blocks, nblocks);
    // The section carries the blocks alone; their centre and size go to the debug output.
    double extent[4];
    calc_ogl_fsurfs_extent(blocks, nblocks, extent);
    print_debug_msg("Facet blocks centre %f %f %f size %f\n", extent[0], extent[1], extent[2], extent[3]);
    return rc;
}

}  // namespace

// Replaces whatever ids the facets carried; get_block_ogl_fsurfs uses it to tie the facets of a
// brep to the entry of their face.
void set_ogl_fsurf_face_id(ogl_fsurf* record, int face_id)
{
    for (int f = 0; f < record->nfacets; ++f) record->facets[f].face_id = face_id;
}

// Appends the solid's vertices and facets to what t already holds. triangulate_polygon must
// succeed first, since the loops are read from the solid after it. If memory for a loop runs out,
// the result is -1 and t keeps what was appended so far.
int create_fsol_ogl_fsurf(fsol* solid, ogl_fsurf* t)
{
    if (!solid) return -1;
    if (triangulate_polygon(solid) != 0) return -1;
    // Facets with a point index outside the solid's vertices are left out.
    int usable = 0;
    for (int f = 0; f < solid->nfacets; ++f) {
        const fsol_facet& sf = solid->facets[f];
        // loops[0] is the point count of the first loop and its indices follow it; further loops
        // are not read.
        if (sf.nloops < 1 || !sf.loops || sf.loops[0] < 1) continue;
        bool ok = true;
        for (int k = 1; k <= sf.loops[0]; ++k)
            if (sf.loops[k] < 0 || sf.loops[k] >= solid->nverts) ok = false;
        if (ok) ++usable;
    }
    // Room is made once, for all vertices but only for the facets that passed the test. The
    // copying loop below must apply the same test, or it could write more facets than were
    // counted.
    const bool need_points = t->npoints + solid->nverts > t->max_points;
    const bool need_facets = t->nfacets + usable > t->max_facets;
    if ((need_points || need_facets) && grow_ogl_fsurf(t, need_points ? solid->nverts : 0, need_facets ? usable : 0) != 0)
        return -1;
    // Loop indices are relative to the solid, so they move up by the points already present: with
    // 10 points in t, index 3 becomes 13.
    const int shift = t->npoints;
    for (int p = 0; p < solid->nverts; ++p) {
        std::memcpy(t->points + 3 * (shift + p), solid->verts[p], 3 * sizeof(double));
        t->uv[2 * (shift + p)] = 0;
        t->uv[2 * (shift + p) + 1] = 0;
    }
    t->npoints += solid->nverts;
    for (int f = 0; f < solid->nfacets; ++f) {
        const fsol_facet& sf = solid->facets[f];
        if (sf.nloops < 1 || !sf.loops || sf.loops[0] < 1) continue;
        const int n = sf.loops[0];
        bool ok = true;
        for (int k = 1; k <= n; ++k)
            if (sf.loops[k] < 0 || sf.loops[k] >= solid->nverts) ok = false;
        if (!ok) continue;
        // Each facet owns its loop array. It is allocated before nfacets grows, so a failure
        // leaves no facet without a loop in the count.
        int32_t* loop = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(n + 1)));
        if (!loop) return -1;
        loop[0] = n;
        for (int k = 1; k <= n; ++k) loop[k] = sf.loops[k] + shift;
        ogl_facet& out = t->facets[t->nfacets++];
        std::memcpy(out.normal, sf.normal, sizeof out.normal);
        out.nloops = 1;
        out.loops = loop;
        out.face_id = 0;
        out.vertex_normals = nullptr;
    }
    return 0;
}

// Numbers the live top-level entries in state 'n' and follows dittos into their details. Members
// of a detail are tested for being live but not for their state.
void count_block_ogl_fsurfs(gco_block* block, int* entities, int* nfsurfs, int* instances)
{
    fsurf_counts c;
    for (int i = 0; i < block->count; ++i) {
        gco_data& e = block->items[i];
        if (!live_model(e) || e.header->state != 'n') continue;
        if (number_entity(e, c)) continue;
        if (entry_type(e) == GCO_DITTO && e.data) {
            const ditto* d = static_cast<const ditto*>(e.data);
            report_scale(d, false);
            follow_ditto(block, d, c, 0);
        }
    }
    *entities = c.entities;
    *nfsurfs = c.n;
    *instances = c.instances;
}

// Finds each entity's blocks from its mark, so count_block_ogl_fsurfs must have run on the same
// entries. An entity that fails does not stop the others, and the result is 0 either way.
int get_block_ogl_fsurfs(gco_block* block, int coarse, ogl_fsurf** A, int L)
{
    gco_data* items = block->items;
    for (int id = 0; id < block->count; ++id) {
        gco_data& e = items[id];
        // With coarse 1 each number owns two neighbouring blocks, fine then coarse: mark 3 uses
        // A[6] and A[7]. Otherwise it uses A[3] alone.
        const int i = coarse == 1 ? e.mark * 2 : e.mark;
        if (e.mark < 0 || !record_in_range(i, L)) continue;
        const int type = entry_type(e);
        if (is_surface_type(type)) {
            if (create_surface_ogl_fsurf(items, id, A[i]) != 0) print_error_msg("Error in getting facet data for surface id %d\n", id);
            if (coarse == 1 && record_in_range(i + 1, L)) {
                // The scope object gets ten times the current tolerance and lives until the
                // closing brace, so it spans the coarse call and not the fine one before it.
                Facet_Tol_Scope scope(facet_tol * 10);
                if (create_surface_ogl_fsurf(items, id, A[i + 1]) != 0)
                    print_error_msg("Error in getting facet data for surface id %d\n", id);
            }
        } else if (type == GCO_BREP_CLOSED || type == GCO_BREP_OPEN) {
            const brep* b = static_cast<const brep*>(e.data);
            const int nfaces = brep_face_count(e);
            // k counts faces and q counts blocks. q also moves on when a face is skipped or fails,
            // so later faces keep the blocks that belong to them: with mark 2 and coarse 1, face k
            // = 3 is at A[10].
            for (int k = 0, q = i; k < nfaces; ++k) {
                const int f = b->faceid[k];
                const int width = coarse == 1 ? 2 : 1;
                // Tests the last block the face needs, so a face with room for its fine block but
                // not for its coarse one is skipped whole.
                if (!record_in_range(q + width - 1, L) || f < 0 || f >= block->count) {
                    q += width;
                    continue;
                }
                int r = coarse == 1 ? create_face_ogl_fsurf_pair(items, f, A[q], A[q + 1]) : create_face_ogl_fsurf(items, f, A[q]);
                if (r != 0) {
                    print_error_msg("Error in processing face %d of solid %d\n", f, id);
                } else {
                    for (int w = 0; w < width; ++w) set_ogl_fsurf_face_id(A[q + w], f);
                }
                q += width;
            }
        } else if (type == GCO_FSOL) {
            if (create_fsol_ogl_fsurf(static_cast<fsol*>(e.data), A[i]) != 0)
                print_error_msg("Error in getting facet data for fsol id %d\n", id);
        } else if (is_pipe(e)) {
            create_pipe_ogl_fsurf(block, id, A[i]);
            if (coarse == 1 && record_in_range(i + 1, L)) {
                Facet_Tol_Scope scope(facet_tol * 10);
                create_pipe_ogl_fsurf(block, id, A[i + 1]);
            }
        }
    }
    return 0;
}

// The centre of the box round all points goes to extent[0] to extent[2] and its diagonal to
// extent[3]; a box of 3 by 4 by 0 has size 5. Null and empty blocks are passed over.
int calc_ogl_fsurfs_extent(ogl_fsurf** records, int count, double* extent)
{
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool any = false;
    for (int r = 0; r < count; ++r) {
        const ogl_fsurf* rec = records[r];
        if (!rec || rec->npoints < 1 || !rec->points) continue;
        for (int p = 0; p < rec->npoints; ++p)
            for (int k = 0; k < 3; ++k) {
                const double x = rec->points[3 * p + k];
                if (!any || x < lo[k]) lo[k] = x;
                if (!any || x > hi[k]) hi[k] = x;
                // Set only after z, so all three coordinates of the first point replace the zero
                // start values. Set at x, it would leave y compared with 0, and points lying at y
                // = 5 would get a lower bound of 0.
                if (k == 2) any = true;
            }
    }
    // Without any point the centre is the origin and the size is 1, not 0.
    if (!any) {
        extent[0] = extent[1] = extent[2] = 0;
        extent[3] = 1;
        return 0;
    }
    for (int k = 0; k < 3; ++k) extent[k] = 0.5 * (lo[k] + hi[k]);
    extent[3] = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) + (hi[2] - lo[2]) * (hi[2] - lo[2]));
    return 0;
}

void install_gco_facet_generator()
{
    set_gco_facet_generator(install_count, install_fill);
}
