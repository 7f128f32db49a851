/*
 * Manages the heap memory behind the point store and the surface blocks. A store is set up with
 * starting capacities, then grown on demand as points and facet records are added, and finally
 * released together with the loops its records own. Store allocations go through one wrapper, so a
 * test can make a chosen number of them fail and drive the retry paths. Growth can move the
 * arrays, so indices stay valid where pointers into them do not.
 */
#include "facets/facet_work_records.h"

#include "model/message_printers.h"

#include <cstdlib>

namespace {

int forced_failures = 0;

// malloc / realloc that the test hook can make fail.
void* store_alloc(void* old, size_t bytes)
{
    // Each forced failure uses up one count and leaves the old block untouched, as a failed
    // realloc does.
    if (forced_failures > 0) {
        --forced_failures;
        return nullptr;
    }
    // A zero-byte request may return null, which callers would take for a failure, so a store with
    // zero capacity still gets a real block.
    if (bytes == 0) bytes = 1;
    return old ? std::realloc(old, bytes) : std::malloc(bytes);
}

// Does not free the loops held by the facet records; these must be released first or they leak.
void release_arrays(ogl_point_store* store)
{
    std::free(store->points);
    std::free(store->facets);
    store->points = nullptr;
    store->facets = nullptr;
}

}  // namespace

void set_ogl_store_alloc_failures(int count)
{
    forced_failures = count > 0 ? count : 0;
}

int alloc_ogl_point_store(ogl_point_store* store, int max_points, int max_facets, int increment)
{
    store->npoints = 0;
    store->nfacets = 0;
    store->points = nullptr;
    store->facets = nullptr;
    store->increment = increment;
    if (max_points < 0) max_points = 0;
    if (max_facets < 0) max_facets = 0;
    // Both capacities shrink even if only one array failed: 1000 points become 800, then 640.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            print_error_msg("Failure to allocate memory for points array\n");
            print_error_msg("Continuing with reduced points allocation");
            max_points = static_cast<int>(max_points * 0.8);
            max_facets = static_cast<int>(max_facets * 0.8);
        }
        store->max_points = max_points;
        store->max_facets = max_facets;
        store->points = static_cast<double*>(store_alloc(nullptr, sizeof(double) * 3 * max_points));
        store->facets = static_cast<ogl_store_facet*>(
            store_alloc(nullptr, sizeof(ogl_store_facet) * max_facets));
        if (store->points && store->facets) return 0;
        // One of the two arrays may have been obtained, so both are released before the next try
        // overwrites the pointers.
        release_arrays(store);
    }
    print_error_msg("Memory unavailable for reduced number - terminating\n");
    store->max_points = 0;
    store->max_facets = 0;
    return -1;
}

void free_ogl_point_store(ogl_point_store* store)
{
    if (store->facets) {
        // Only the first nfacets records are visited, since those beyond are raw malloc memory
        // with no valid loops pointer.
        for (int i = 0; i < store->nfacets; ++i) std::free(store->facets[i].loops);
    }
    release_arrays(store);
    store->npoints = 0;
    store->nfacets = 0;
}

int grow_ogl_facet_records(ogl_point_store* store, int request)
{
    if (store->max_facets >= store->nfacets + request) return 0;
    // With increment 100 and request 10, the tries add 100, 55, 32, 21, 15 and 12 records, closing
    // in on the request.
    int d = request < store->increment ? store->increment : store->increment + request;
    int base = store->max_facets > store->nfacets ? store->max_facets : store->nfacets;
    for (int retry = 0; retry <= 5; ++retry) {
        // The result is held apart so that a failure keeps the existing array for the next retry
        // and for the caller.
        void* grown = store_alloc(store->facets, sizeof(ogl_store_facet) * (base + d));
        if (grown) {
            store->facets = static_cast<ogl_store_facet*>(grown);
            store->max_facets = base + d;
            return 0;
        }
        d = (d + request) / 2;
        if (d <= request) break;
    }
    print_error_msg("Memory allocation error - cannot allocate additional memory");
    print_continue_msg(" for facet creation\n");
    print_error_msg("Current allocation %d facets, require %d additional facets\n",
                    store->max_facets, request);
    return -1;
}

int grow_point_buffer(ogl_point_store* store, int n)
{
    if (store->npoints + n <= store->max_points) return 0;
    int base = store->npoints > store->max_points ? store->npoints : store->max_points;
    int extra = store->increment > 0 ? store->increment : 1;
    // With increment 100, n = 99 adds 100 points and n = 100 adds 200, so the new room always
    // covers n.
    if (n >= store->increment) extra += n;
    void* grown = store_alloc(store->points, sizeof(double) * 3 * (base + extra));
    if (!grown) {
        print_error_msg("Memory allocation error - cannot allocate additional memory");
        print_continue_msg(" for points creation\n");
        return -1;
    }
    store->points = static_cast<double*>(grown);
    store->max_points = base + extra;
    return 0;
}

// Returns the index of the new point, or -1 with the store unchanged. The source p must not lie in
// the store's own array, as growth may move it before the copy.
int append_store_point(ogl_point_store* store, const double* p)
{
    if (grow_point_buffer(store, 1) != 0) return -1;
    double* q = store->points + 3 * store->npoints;
    q[0] = p[0];
    q[1] = p[1];
    q[2] = p[2];
    return store->npoints++;
}

void free_ogl_surface_blocks(ogl_surface_block* blocks, ogl_edge_record* edges, int nblocks,
                             int nedges)
{
    if (edges) {
        for (int i = 0; i < nedges; ++i) {
            std::free(edges[i].params);
            std::free(edges[i].point_ids);
            std::free(edges[i].uv);
        }
        std::free(edges);
    }
    if (blocks) {
        for (int i = 0; i < nblocks; ++i) {
            std::free(blocks[i].nedges);
            std::free(blocks[i].edge_list);
            // The count nuvals decides for both grid arrays, so it must be set properly even in a
            // partly filled block.
            if (blocks[i].nuvals > 0) {
                std::free(blocks[i].uvals);
                std::free(blocks[i].vvals);
            }
        }
        std::free(blocks);
    }
}
