// Reversal of a string's first section in place: points change places end for end, the middle
// one of an odd count stays, later sections are left alone, and a second reversal restores it.
#include "geom/eval/ranges/curve_cut_reverse.h"

#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"

#include <gtest/gtest.h>

TEST(ReverseStringPoints, FirstSectionEndForEndAndTwiceRestores)
{
    const double first[15] = {0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 1, 1, 4, 2, 1};
    const double second[6] = {9, 9, 9, 8, 8, 8};
    string* s = create_string(STRING_OP_ARRAY, 5, first, STRING_OP_SEGMENT_ARRAY, second, STRING_OP_END);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->nsections, 2);
    ASSERT_EQ(s->sections[0].npoints, 5);
    reverse_string_points(&s);
    for (int i = 0; i < 5; i++) EXPECT_VEC3_NEAR(s->sections[0].points[i], first[3 * (4 - i)], first[3 * (4 - i) + 1], first[3 * (4 - i) + 2]);
    EXPECT_VEC3_NEAR(s->sections[1].points[0], 9, 9, 9);
    EXPECT_VEC3_NEAR(s->sections[1].points[1], 8, 8, 8);
    reverse_string_points(&s);
    for (int i = 0; i < 5; i++) EXPECT_VEC3_NEAR(s->sections[0].points[i], first[3 * i], first[3 * i + 1], first[3 * i + 2]);
    free_string(&s);
    // No record: nothing happens.
    string* none = nullptr;
    reverse_string_points(&none);
    EXPECT_EQ(none, nullptr);
}
