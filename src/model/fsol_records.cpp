// Create, copy and free routines of the facetted solids fsol and fsol2. The loop arrays
// carry no length of their own: a copy finds it by walking the loops.
#include "model/fsol_records.h"

#include "model/gco_alloc.h"
#include "model/gco_block.h"
#include "model/record_arrays.h"
#include "model/record_lifecycle.h"

#include <cstdlib>
#include <cstring>

// Builds, deep-copies and frees the two facetted solids. Each create routine makes the record and
// its arrays, each copy routine calls it with the source's counts and then fills in the contents,
// and the member free routines serve both the public free calls and a create that fails half way.
// Loop arrays are sized by walking them: for two loops stored as 4 0 1 2 3 3 4 5 6, the walk goes
// from position 0 to 5 to 9, so the length is 9. A count of zero or below takes one entry, and
// nloops must match the array or the walk leaves it.
int facet_loop_length(const int32_t* loops, int nloops)
{
    if (!loops || nloops < 1) return 0;
    int position = 0;
    for (int i = 0; i < nloops; i++) {
        const int n = loops[position];
        position += (n > 0 ? n : 0) + 1;
    }
    return position;
}

// Null means either that there was nothing to copy or that memory ran out. Callers tell the two
// apart by asking facet_loop_length again: a null result with a length above 0 is a failure.
static int32_t* copy_loops(const int32_t* loops, int nloops)
{
    const int length = facet_loop_length(loops, nloops);
    if (length == 0) return nullptr;
    return copy_int_array(loops, length);
}

static double (*copy_points(const double (*points)[3], int n))[3]
{
    // At least one row is requested even for a count of 0 or below, so a null result means only
    // that the allocation failed. With null points the rows stay zeroed, which is how the create
    // routines use it.
    double (*copy)[3] = static_cast<double (*)[3]>(gco_calloc(n > 0 ? n : 1, sizeof(double[3])));
    if (copy && points && n > 0) std::memcpy(copy, points, sizeof(double[3]) * n);
    return copy;
}

// ---------------------------------------------------------------- fsol

static void free_fsol_members(fsol* s)
{
    if (s->facets) {
        // The loops hang off the facet array, so they go first. nfacets must be the number of
        // facets really allocated; facets not filled yet have null loops, which free accepts.
        for (int i = 0; i < s->nfacets; i++) std::free(s->facets[i].loops);
        std::free(s->facets);
    }
    std::free(s->verts);
    s->facets = nullptr;
    s->verts = nullptr;
}

fsol* create_fsol(int mode, int nverts, int nfacets)
{
    fsol* s = new_record<fsol>("create_fsol", GCO_FSOL);
    if (!s) return nullptr;
    // Only the low 16 bits of the mode are compared, so 68387 (65536 + 2851) selects the same case
    // as 2851.
    switch (static_cast<int16_t>(mode)) {
    case 0:
    case -1:
        break;
    case FSOL_ARRAYS: {
        s->nverts = nverts;
        s->nfacets = nfacets;
        s->verts = copy_points(nullptr, nverts);
        s->facets = static_cast<fsol_facet*>(gco_calloc(nfacets > 0 ? nfacets : 1, sizeof(fsol_facet)));
        // Either array may be missing here. The counts are already set and the facets come zeroed,
        // so the member routine can release whichever one was made; the record itself has to be
        // freed separately.
        if (!s->verts || !s->facets) {
            print_gco_error(GCO_ERR_NO_MEMORY, "create_fsol");
            free_fsol_members(s);
            std::free(s);
            return nullptr;
        }
        // Zeroed memory already means no loops, but a colour of 0 would read as a packed colour
        // value, so the no-colour code is written explicitly.
        for (int i = 0; i < nfacets; i++) s->facets[i].colour = FACET_NO_COLOUR;
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_fsol");
        break;
    }
    return s;
}

fsol* copy_fsol(fsol** address)
{
    if (!address || !*address) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_fsol");
        return nullptr;
    }
    const fsol* s = *address;
    // Allocates for the source's counts, so the copies below fit without further checks. A failure
    // prints two errors, one from the create routine and one from here.
    fsol* copy = create_fsol(FSOL_ARRAYS, s->nverts, s->nfacets);
    if (!copy) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_fsol");
        return nullptr;
    }
    if (s->verts && s->nverts > 0) std::memcpy(copy->verts, s->verts, sizeof(double[3]) * s->nverts);
    // A source without a facet array still gives a copy with nfacets facets, left as the create
    // routine made them.
    for (int i = 0; i < s->nfacets && s->facets; i++) {
        const fsol_facet& from = s->facets[i];
        fsol_facet& to = copy->facets[i];
        std::memcpy(to.normal, from.normal, sizeof to.normal);
        to.nloops = from.nloops;
        to.colour = from.colour;
        to.loops = copy_loops(from.loops, from.nloops);
        // A facet with nloops 0 also yields null loops, but its length is 0 and the copy goes on.
        // On a real failure the facets not reached yet still have null loops, so the partial copy
        // can be freed as a whole.
        if (!to.loops && facet_loop_length(from.loops, from.nloops) > 0) {
            print_gco_error(GCO_ERR_BAD_OBJECT, "copy_fsol");
            free_fsol(&copy);
            return nullptr;
        }
    }
    return copy;
}

void free_fsol(fsol** address)
{
    free_present_record(address, "free_fsol", free_fsol_members);
}

// ---------------------------------------------------------------- fsol2

static void free_fsol2_members(fsol2* s)
{
    if (s->facets) {
        for (int i = 0; i < s->nfacets; i++) std::free(s->facets[i].loops);
        std::free(s->facets);
    }
    if (s->Face_facets) {
        for (int i = 0; i < s->nfaces; i++) {
            // Faces may be null, either because the source had a gap there or because a copy
            // stopped early.
            if (!s->Face_facets[i]) continue;
            std::free(s->Face_facets[i]->ifacet);
            std::free(s->Face_facets[i]);
        }
        std::free(s->Face_facets);
    }
    std::free(s->verts);
    std::free(s->normals);
    s->facets = nullptr;
    s->Face_facets = nullptr;
    s->verts = nullptr;
    s->normals = nullptr;
}

fsol2* create_fsol2(int mode, int nverts, int nfacets)
{
    fsol2* s = new_record<fsol2>("create_fsol2", GCO_FSOL2);
    if (!s) return nullptr;
    switch (static_cast<int16_t>(mode)) {
    case 0:
    case -1:
        break;
    case FSOL2_ARRAYS: {
        s->nverts = nverts;
        s->nfacets = nfacets;
        s->verts = copy_points(nullptr, nverts);
        s->normals = copy_points(nullptr, nverts);
        s->facets = static_cast<fsol2_facet*>(gco_calloc(nfacets > 0 ? nfacets : 1, sizeof(fsol2_facet)));
        if (!s->verts || !s->normals || !s->facets) {
            print_gco_error(GCO_ERR_NO_MEMORY, "create_fsol2");
            free_fsol2_members(s);
            std::free(s);
            return nullptr;
        }
        for (int i = 0; i < nfacets; i++) {
            // The values that must not start at zero; nloops and loops keep the zeros of the
            // allocation.
            s->facets[i].kind = -1;
            s->facets[i].extra[0] = -1;
            s->facets[i].extra[1] = -1;
            s->facets[i].colour = FACET_NO_COLOUR;
        }
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_fsol2");
        break;
    }
    return s;
}

// Copies the faces of `from` into `to`; -1 when out of memory (what was made stays in
// `to` for its free routine).
static int copy_fsol2_faces(const fsol2* from, fsol2* to)
{
    if (from->nfaces <= 0 || !from->Face_facets) return 0;
    to->Face_facets = static_cast<Face_faces_struct**>(gco_calloc(from->nfaces, sizeof(Face_faces_struct*)));
    if (!to->Face_facets) return -1;
    // Set only once the array exists, so the free routine never walks a missing one. From here on
    // it covers all slots, and those not filled yet are null.
    to->nfaces = from->nfaces;
    for (int i = 0; i < from->nfaces; i++) {
        const Face_faces_struct* f = from->Face_facets[i];
        // The slot stays null rather than being closed up, so every face keeps its index.
        if (!f) continue;
        Face_faces_struct* g = static_cast<Face_faces_struct*>(gco_calloc(1, sizeof(Face_faces_struct)));
        if (!g) return -1;
        // Attached before its index array is allocated, so that a failure below leaves the face
        // reachable from the copy and it is freed with it.
        to->Face_facets[i] = g;
        g->face = f->face;
        g->nfacets = f->nfacets;
        if (f->nfacets > 0 && f->ifacet) {
            g->ifacet = static_cast<int32_t*>(gco_malloc(sizeof(int32_t) * f->nfacets));
            if (!g->ifacet) return -1;
            std::memcpy(g->ifacet, f->ifacet, sizeof(int32_t) * f->nfacets);
        }
    }
    return 0;
}

fsol2* copy_fsol2(fsol2** address)
{
    if (!address || !*address) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_fsol2");
        return nullptr;
    }
    const fsol2* s = *address;
    fsol2* copy = create_fsol2(FSOL2_ARRAYS, s->nverts, s->nfacets);
    if (!copy) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_fsol2");
        return nullptr;
    }
    if (s->nverts > 0) {
        if (s->verts) std::memcpy(copy->verts, s->verts, sizeof(double[3]) * s->nverts);
        if (s->normals) std::memcpy(copy->normals, s->normals, sizeof(double[3]) * s->nverts);
    }
    bool failed = false;
    for (int i = 0; i < s->nfacets && s->facets && !failed; i++) {
        const fsol2_facet& from = s->facets[i];
        fsol2_facet& to = copy->facets[i];
        to.kind = from.kind;
        to.nloops = from.nloops;
        to.extra[0] = from.extra[0];
        to.extra[1] = from.extra[1];
        to.colour = from.colour;
        to.loops = copy_loops(from.loops, from.nloops);
        failed = !to.loops && facet_loop_length(from.loops, from.nloops) > 0;
    }
    // After a failed facet the faces are not attempted. Both kinds of failure end in the same
    // cleanup, which releases the facets and faces made so far.
    if (failed || copy_fsol2_faces(s, copy) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_fsol2");
        free_fsol2(&copy);
        return nullptr;
    }
    return copy;
}

void free_fsol2(fsol2** address)
{
    free_present_record(address, "free_fsol2", free_fsol2_members);
}
