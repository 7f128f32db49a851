/*
 * Checks the string and integer containers: a growing string, a linked list of strings, a list
 * that stores strings in blocks, and a paged store of integer pairs. Each is taken through normal
 * use and through a failed allocation, set up with gco_fail_alloc_after(n), which lets n
 * allocations pass and fails the next. After a failure a container must keep its earlier contents
 * and stay usable.
 */
#include "model/string_containers.h"
#include "model/gco_alloc.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <string>

TEST(GenericStr, ConstructAppendAndAssign)
{
    Generic_Str empty;
    EXPECT_EQ(empty.text(), nullptr);
    EXPECT_EQ(empty.length(), 0);
    EXPECT_EQ(empty.is_empty(), 1);
    Generic_Str from_null(nullptr);
    EXPECT_EQ(from_null.is_empty(), 1);

    empty.append("bracket");
    EXPECT_STREQ(empty.text(), "bracket");
    EXPECT_EQ(empty.length(), 7);
    EXPECT_EQ(empty.is_empty(), 0);
    empty.append(".ipt");
    // Appending null changes neither the text nor the length.
    empty.append(nullptr);
    EXPECT_STREQ(empty.text(), "bracket.ipt");
    EXPECT_EQ(empty.length(), 11);

    Generic_Str other("ab");
    other = empty;   // different sizes: the array is replaced
    EXPECT_STREQ(other.text(), "bracket.ipt");
    EXPECT_NE(other.text(), empty.text());
    // Eleven characters, as many as "bracket.ipt", so this assignment takes the equal-size case.
    Generic_Str same_size("xyzxyzxyzxy");
    same_size = empty;
    EXPECT_STREQ(same_size.text(), "bracket.ipt");
    // Assigning an empty string brings back a null text, not "", so callers of text() have to
    // allow for null.
    other = Generic_Str();
    EXPECT_EQ(other.text(), nullptr);
    EXPECT_EQ(other.is_empty(), 1);
    Generic_Str copy(empty);
    EXPECT_STREQ(copy.text(), "bracket.ipt");
}

TEST(GenericStr, FailedAppendKeepsTheText)
{
    Generic_Str text("part");
    gco_fail_alloc_after(0);
    text.append("_a");
    // The old text may be given up only once the new array has been obtained; otherwise a failed
    // append would lose "part".
    EXPECT_STREQ(text.text(), "part");
    EXPECT_EQ(text.length(), 4);
}

TEST(GenericStrList, AppendPrependGetIndexJoin)
{
    Generic_Str_List list;
    EXPECT_EQ(list.count(), 0);
    // An empty list joins to null, not to an empty string.
    EXPECT_EQ(list.join(","), nullptr);
    EXPECT_EQ(list.prepend("b"), 1);   // the head of an empty list is its tail too
    EXPECT_EQ(list.append("c"), 1);
    EXPECT_EQ(list.prepend("a"), 1);
    EXPECT_EQ(list.count(), 3);
    EXPECT_STREQ(list.get(0), "a");
    EXPECT_STREQ(list.get(2), "c");
    EXPECT_EQ(list.get(3), nullptr);
    EXPECT_EQ(list.get(-1), nullptr);
    EXPECT_EQ(list.index("c"), 2);
    // The search is case-sensitive, and -1 means not found.
    EXPECT_EQ(list.index("C"), -1);
    EXPECT_STREQ(list.join(","), "a,b,c");
    list.append(nullptr);   // an item without text is skipped by join
    EXPECT_STREQ(list.join(" | "), "a | b | c");
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.get(0), nullptr);
    // Appending after clear() checks that both ends of the list were reset; a stale tail would
    // link the new item to a freed node.
    list.append("a");
    list.append("b");
    EXPECT_STREQ(list.join(","), "a,b");
}

TEST(GenericStrList, NoRoomGivesZero)
{
    Generic_Str_List list;
    gco_fail_alloc_after(0);
    EXPECT_EQ(list.append("a"), 0);
    gco_fail_alloc_after(1);   // the node is had, its text copy is not
    EXPECT_EQ(list.prepend("a"), 0);
    // A node whose text copy failed must not stay in the list, or the count would include it.
    EXPECT_EQ(list.count(), 0);
}

TEST(GenericStrBlockList, BlocksOfAThousand)
{
    Generic_Str_Block_List list;
    // Null is refused here, unlike in Generic_Str_List, which stores it as an item without text.
    EXPECT_EQ(list.add(nullptr), 0);
    char text[32];
    for (int i = 0; i < 2500; ++i) {
        // The same buffer is filled again for each item, so the list has to copy the text.
        std::snprintf(text, sizeof text, "line %d", i);
        ASSERT_EQ(list.add(text), 1);
        if (i == 999) {
            const char* last_of_first_block = list.get(999);
            std::snprintf(text, sizeof text, "line %d", 1000);
            ASSERT_EQ(list.add(text), 1);   // the 1,001st item chains the second block
            // Item 1000 was added inside this branch, so the loop skips it and the total stays at
            // 2500.
            ++i;
            EXPECT_STREQ(list.get(1000), "line 1000");
            EXPECT_EQ(list.get(999), last_of_first_block);   // nothing stored moves
        }
    }
    EXPECT_EQ(list.count(), 2500);
    EXPECT_STREQ(list.get(0), "line 0");
    EXPECT_STREQ(list.get(2499), "line 2499");
    EXPECT_EQ(list.get(2500), nullptr);
    EXPECT_EQ(list.get(-1), nullptr);
    // The 2500 items fill two blocks of 1000 and half of a third.
    list.clear();   // frees three blocks and every text (checked by the leak sanitizer)
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.get(0), nullptr);
    EXPECT_EQ(list.add("again"), 1);
    EXPECT_STREQ(list.get(0), "again");
}

TEST(GenericStrBlockList, NoRoomGivesZero)
{
    Generic_Str_Block_List list;
    gco_fail_alloc_after(1);   // the text copy is had, the first block is not
    EXPECT_EQ(list.add("a"), 0);
    EXPECT_EQ(list.count(), 0);
    // The failure strikes once, so this add succeeds without a reset and proves that the list is
    // still usable.
    EXPECT_EQ(list.add("a"), 1);
}

TEST(GenericIntGraph, PagesKeepInsertionOrder)
{
    Generic_Int_Graph graph;
    for (int i = 0; i < 12000; ++i) ASSERT_EQ(graph.addTo(i, 10 * i), 1);
    // A repeated key is stored as one more pair and replaces nothing, which makes the count 12001.
    // The search meets 10 * 7 = 70 before 99.
    EXPECT_EQ(graph.addTo(7, 99), 1);   // a second pair for key 7
    EXPECT_EQ(graph.pair_count(), 12001);
    int value = -1;
    EXPECT_EQ(graph.find(7, &value), 1);
    EXPECT_EQ(value, 70);   // the first pair added wins
    EXPECT_EQ(graph.find(11999, &value), 1);   // on the third page
    EXPECT_EQ(value, 119990);
    // Set to a known value first, to show that a failed search leaves the output untouched.
    value = -1;
    EXPECT_EQ(graph.find(-5, &value), 0);
    EXPECT_EQ(value, -1);
}

TEST(GenericIntGraph, FailedPageIsReported)
{
    Generic_Int_Graph graph;
    // Fills the first page exactly, so the next pair needs a new page and that allocation is the
    // one to fail.
    for (int i = 0; i < Generic_Int_Graph::INT_GRAPH_PAGE_SIZE; ++i) graph.addTo(i, i);
    testing::internal::CaptureStdout();
    gco_fail_alloc_after(0);
    EXPECT_EQ(graph.addTo(1, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR : Generic_Int_Graph::addTo - failed to malloc space\n");
    EXPECT_EQ(graph.pair_count(), Generic_Int_Graph::INT_GRAPH_PAGE_SIZE);

    testing::internal::CaptureStdout();
    gco_fail_alloc_after(0);
    // The constructor obtains the first page. If that fails, the graph stays valid with no page,
    // and addTo tries again.
    Generic_Int_Graph without_page;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR : Generic_Int_Graph() malloc failed\n");
    EXPECT_EQ(without_page.addTo(3, 4), 1);   // the first page is had later
    int value = 0;
    EXPECT_EQ(without_page.find(3, &value), 1);
    EXPECT_EQ(value, 4);
}
