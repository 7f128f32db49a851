/*
 * Exercises the global list of solid records: an append links at the tail and returns the new
 * record, while one clear call empties the list and zeroes the three counters. The list outlives a
 * test, so it is cleared before and after use.
 */
#include "jtout/geometry/solid_results.h"
#include "model/gco_alloc.h"

#include <gtest/gtest.h>

TEST(SolidResults, AppendInOrderAndClear)
{
    clear_solid_results();
    b_solid_record* first = append_b_solid_record(101, 4);
    b_solid_record* second = append_b_solid_record(102, 9);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(b_solid_records, first);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->next, nullptr);
    EXPECT_EQ(first->success, 0);
    EXPECT_EQ(second->he_id, 102);
    EXPECT_EQ(second->gco_id, 9);
    open_solids_processed = 2;
    open_solid_faces_written = 5;
    open_solid_faces_failed = 1;

    clear_solid_results();
    EXPECT_EQ(b_solid_records, nullptr);
    EXPECT_EQ(open_solids_processed + open_solid_faces_written + open_solid_faces_failed, 0);
    b_solid_record* again = append_b_solid_record(7, 1);   // the tail was reset too
    EXPECT_EQ(b_solid_records, again);
    // With the next allocation set to fail, the append returns null and leaves the last record's
    // link as it was.
    gco_fail_alloc_after(0);
    EXPECT_EQ(append_b_solid_record(8, 2), nullptr);
    EXPECT_EQ(again->next, nullptr);
    clear_solid_results();
}
