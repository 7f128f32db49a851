#include "facets/facet_work_records.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(PointStore, ReducedAllocationsAfterForcedFailures)
{
    struct row {
        int failures;       // allocations made to fail
        int result;
        int max_points, max_facets;
    };
    // Each attempt allocates the points, then the facets; a failed attempt cuts both to 80 %.
    const row rows[] = {
        {0, 0, 1001, 11},
        {1, 0, 800, 8},     // first points array fails: 80 % of 1001 and 11, truncated
        {2, 0, 800, 8},     // both arrays of the first attempt fail
        {3, 0, 640, 6},     // second attempt's points fail too: 80 % of 800 and 8
        {6, -1, 0, 0},      // every attempt fails
    };
    for (const row& r : rows) {
        ogl_point_store store{};
        set_ogl_store_alloc_failures(r.failures);
        EXPECT_EQ(alloc_ogl_point_store(&store, 1001, 11, 7), r.result) << r.failures;
        set_ogl_store_alloc_failures(0);
        EXPECT_EQ(store.max_points, r.max_points) << r.failures;
        EXPECT_EQ(store.max_facets, r.max_facets) << r.failures;
        EXPECT_EQ(store.npoints, 0);
        if (r.result == 0) {
            // Every point of the allocation can be written (the sanitizers watch the bounds).
            for (int i = 0; i < store.max_points; ++i) {
                const double p[3] = {double(i), 0, 0};
                EXPECT_EQ(append_store_point(&store, p), i);
            }
        } else {
            EXPECT_EQ(store.points, nullptr);
        }
        free_ogl_point_store(&store);
        EXPECT_EQ(store.points, nullptr);
    }
}

TEST(PointStore, AppendingPastAReducedStoreGrowsIt)
{
    ogl_point_store store{};
    set_ogl_store_alloc_failures(3);
    ASSERT_EQ(alloc_ogl_point_store(&store, 10, 1, 4), 0);
    ASSERT_EQ(store.max_points, 6);   // 64 % of 10, truncated
    for (int i = 0; i < 15; ++i) {
        const double p[3] = {double(i), 2.0 * i, -1.0};
        ASSERT_EQ(append_store_point(&store, p), i);
    }
    EXPECT_GE(store.max_points, 15);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(store.points[3 * i], double(i));
        EXPECT_EQ(store.points[3 * i + 1], 2.0 * i);
    }
    // A store that cannot grow refuses the point and keeps what it has.
    int full = store.max_points;
    while (store.npoints < full) {
        const double p[3] = {0, 0, 0};
        append_store_point(&store, p);
    }
    set_ogl_store_alloc_failures(1);
    const double p[3] = {1, 1, 1};
    EXPECT_EQ(append_store_point(&store, p), -1);
    set_ogl_store_alloc_failures(0);
    EXPECT_EQ(store.npoints, full);
    EXPECT_EQ(store.max_points, full);
    free_ogl_point_store(&store);
}

TEST(PointStore, GrowthSteps)
{
    struct row {
        int increment, used, request;
        int expected_max;
    };
    const row rows[] = {
        {10, 20, 3, 30},    // below the increment: one increment
        {10, 20, 10, 40},   // at least the increment: increment plus the request
        {10, 20, 25, 55},
        {10, 15, 5, 20},    // fits: unchanged
    };
    for (const row& r : rows) {
        ogl_point_store store{};
        ASSERT_EQ(alloc_ogl_point_store(&store, 20, 20, r.increment), 0);
        store.npoints = r.used;
        store.nfacets = r.used;
        for (int i = 0; i < r.used; ++i) store.facets[i].loops = nullptr;
        EXPECT_EQ(grow_point_buffer(&store, r.request), 0);
        EXPECT_EQ(store.max_points, r.expected_max);
        EXPECT_EQ(grow_ogl_facet_records(&store, r.request), 0);
        EXPECT_EQ(store.max_facets, r.expected_max);
        free_ogl_point_store(&store);
    }
}

TEST(PointStore, FailedFacetGrowthLeavesTheStore)
{
    ogl_point_store store{};
    ASSERT_EQ(alloc_ogl_point_store(&store, 4, 2, 8), 0);
    store.nfacets = 2;
    store.facets[0].loops = static_cast<int32_t*>(std::malloc(4 * sizeof(int32_t)));
    store.facets[1].loops = nullptr;
    set_ogl_store_alloc_failures(100);
    EXPECT_EQ(grow_ogl_facet_records(&store, 3), -1);
    set_ogl_store_alloc_failures(0);
    EXPECT_EQ(store.max_facets, 2);
    // Retries halve the extra towards the request: one of them succeeds.
    set_ogl_store_alloc_failures(1);
    EXPECT_EQ(grow_ogl_facet_records(&store, 3), 0);
    set_ogl_store_alloc_failures(0);
    EXPECT_EQ(store.max_facets, 2 + (8 + 3) / 2);
    free_ogl_point_store(&store);
}

TEST(SurfaceBlocks, FreeReleasesGridsOnlyWhenCounted)
{
    ogl_surface_block* blocks = static_cast<ogl_surface_block*>(std::calloc(2, sizeof(ogl_surface_block)));
    ogl_edge_record* edges = static_cast<ogl_edge_record*>(std::calloc(1, sizeof(ogl_edge_record)));
    double borrowed[2] = {0, 1};
    blocks[0].nedges = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
    blocks[0].edge_list = static_cast<int32_t*>(std::malloc(2 * sizeof(int32_t)));
    blocks[0].nuvals = 2;
    blocks[0].uvals = static_cast<double*>(std::malloc(2 * sizeof(double)));
    blocks[0].vvals = static_cast<double*>(std::malloc(2 * sizeof(double)));
    blocks[1].nuvals = 0;               // not owned: must be left alone
    blocks[1].uvals = borrowed;
    blocks[1].vvals = borrowed;
    edges[0].params = static_cast<double*>(std::malloc(2 * sizeof(double)));
    edges[0].point_ids = static_cast<int32_t*>(std::malloc(2 * sizeof(int32_t)));
    edges[0].uv = static_cast<double*>(std::malloc(8 * sizeof(double)));
    free_ogl_surface_blocks(blocks, edges, 2, 1);   // the leak and address checkers judge
    EXPECT_EQ(borrowed[1], 1.0);
}
