/*
 * Checks the growable containers at the points where their storage changes: the first element of a
 * new block, an index past the end, a clear, and an allocation that fails. Adding returns 1 on
 * success and 0 on refusal or failure, and a failed add must leave the count and the stored
 * elements as they were. The hook gco_fail_alloc_after is armed once a block is exactly full, so
 * the next add is the one that fails.
 */
#include "model/generic_containers.h"
#include "model/gco_alloc.h"

#include <gtest/gtest.h>
#include <string>

TEST(GenericUIntList, SetWithRangePretest)
{
    Generic_UInt_List list;
    EXPECT_EQ(list.addTo(5), 1);
    EXPECT_EQ(list.addTo(5), 0);
    EXPECT_EQ(list.getCount(), 1);
    EXPECT_EQ(list.addTo(9), 1);
    EXPECT_EQ(list.contains(9), 1);    // two values: above-maximum test not yet applied
    EXPECT_EQ(list.contains(10), 0);
    // With 5 and 9 already at indexes 0 and 1, index i holds 98 + i from here on: 1000 gives 1098
    // and 2501 gives 2599. The total is 2 + 2500 = 2502.
    for (unsigned v = 100; v < 2600; ++v) list.addTo(v);
    EXPECT_EQ(list.getCount(), 2502);
    EXPECT_EQ(list.getItem(0), 5u);
    EXPECT_EQ(list.getItem(1000), 1098u);   // second page
    EXPECT_EQ(list.getItem(2501), 2599u);
    // An index past the end gives 0, which could also be a stored value, so callers need getCount
    // to tell them apart.
    EXPECT_EQ(list.getItem(2502), 0u);
    EXPECT_EQ(list.contains(2599), 1);
    EXPECT_EQ(list.contains(4000000000u), 0);
}

TEST(GenericUIntList, FailedPageIsReported)
{
    Generic_UInt_List list;
    // Fills the first page exactly, so the next new value needs another allocation.
    for (unsigned v = 0; v < 1000; ++v) list.addTo(v);
    testing::internal::CaptureStdout();
    gco_fail_alloc_after(0);
    EXPECT_EQ(list.addTo(5000), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR : Generic_UInt_List::addTo - failed to malloc space\n");
    EXPECT_EQ(list.getCount(), 1000);
    // The same value is accepted on a second try. The failed attempt must not have recorded 5000
    // as present, or this would return 0 as a duplicate.
    EXPECT_EQ(list.addTo(5000), 1);
}

TEST(GenericCharList, BlocksOfTwentyInOrderOfAdding)
{
    Generic_Char_List list;
    EXPECT_EQ(list.addTo(nullptr), 0);
    // Each text comes from a temporary string that is gone after the call, so the list has to keep
    // its own copy. The 21st name opens the second block.
    for (int i = 0; i < 21; ++i) EXPECT_EQ(list.addTo(("name" + std::to_string(i)).c_str()), 1);
    EXPECT_EQ(list.addTo("name3"), 0);
    EXPECT_EQ(list.getCount(), 21);
    EXPECT_EQ(list.indexOf("name20"), 20);
    EXPECT_STREQ(list.getItem(20), "name20");
    EXPECT_EQ(list.getItem(21), nullptr);
    EXPECT_EQ(list.indexOf("absent"), -1);
    EXPECT_EQ(list.contains("name0"), 1);
    EXPECT_EQ(list.clear(), 1);
    // clear returns 0 when there was nothing to remove, and the list can be filled again
    // afterwards.
    EXPECT_EQ(list.clear(), 0);
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_EQ(list.addTo("again"), 1);
    EXPECT_EQ(list.indexOf("again"), 0);

    testing::internal::CaptureStdout();
    gco_fail_alloc_after(0);
    EXPECT_EQ(list.addTo("lost"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR Generic_Char_List::addTo malloc failed\n");
    EXPECT_EQ(list.getCount(), 1);
}

// The keys form a binary tree in order of insertion: m is the root, c its left child, x its right
// child, and a lies under c.
TEST(GenericCharCharHash, FirstValueWinsAndKeysListInPostOrder)
{
    Generic_CharChar_Hash hash;
    EXPECT_EQ(hash.addToHash("m", "1"), 1);
    EXPECT_EQ(hash.addToHash("c", "2"), 1);
    EXPECT_EQ(hash.addToHash("x", "3"), 1);
    EXPECT_EQ(hash.addToHash("a", "4"), 1);
    EXPECT_EQ(hash.addToHash("m", "other"), 0);
    EXPECT_EQ(hash.addToHash(nullptr, "v"), 0);
    EXPECT_EQ(hash.getCount(), 4);
    EXPECT_STREQ(hash.getValue("m"), "1");
    EXPECT_STREQ(hash.getValue("a"), "4");
    EXPECT_EQ(hash.getValue("b"), nullptr);
    // Keys compare as unsigned bytes: a byte above 127 sorts after ASCII.
    EXPECT_EQ(hash.addToHash("\xe9t\xe9", "5"), 1);
    EXPECT_STREQ(hash.getValue("\xe9t\xe9"), "5");
    Generic_Char_List keys;
    hash.listKeys(&keys);
    // Left subtree first (a, c), then the right one (the \xe9 key, which lies to the right of x,
    // then x), and the root m last.
    const char* expected[] = {"a", "c", "\xe9t\xe9", "x", "m"};
    ASSERT_EQ(keys.getCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(keys.getItem(i), expected[i]);
}

TEST(GenericCharCharHash, KeyWithoutValueIsCompletedLater)
{
    Generic_CharChar_Hash hash;
    hash.addToHash("m", "1");
    gco_fail_alloc_after(2);   // node, key copy, then the value copy fails
    EXPECT_EQ(hash.addToHash("z", "2"), 0);
    // The key stays in the tree without a value. It reads as absent and is not counted, and the
    // later add supplies the value instead of being refused as a duplicate.
    EXPECT_EQ(hash.getValue("z"), nullptr);
    EXPECT_EQ(hash.getCount(), 1);
    EXPECT_EQ(hash.addToHash("z", "3"), 1);
    EXPECT_STREQ(hash.getValue("z"), "3");
    EXPECT_EQ(hash.getCount(), 2);
}

TEST(GenericLists, IntPtrAndShort)
{
    Generic_Int_List ints;
    for (int v : {3, -1, 8}) ints.add(v);
    EXPECT_EQ(ints.getItem(2), 8);
    // Past the end the result is -1, the same as the -1 stored at index 1, so the value alone does
    // not reveal a bad index.
    EXPECT_EQ(ints.getItem(3), -1);
    EXPECT_EQ(ints.setItem(1, 4), 1);
    EXPECT_EQ(ints.setItem(3, 4), 0);
    EXPECT_EQ(ints.contains(4), 1);
    // The only -1 was overwritten by setItem, and the refused write at index 3 added nothing.
    EXPECT_EQ(ints.contains(-1), 0);
    gco_fail_alloc_after(0);
    EXPECT_EQ(ints.add(1), 0);
    EXPECT_EQ(ints.getCount(), 3);

    int a = 1, b = 2;
    Generic_Ptr_List pointers;
    pointers.add(&a);
    pointers.add(&b);
    EXPECT_EQ(pointers.getItem(1), &b);
    EXPECT_EQ(pointers.getCount(), 2);

    Generic_Short_Buffer shorts;
    shorts.add(-300);
    shorts.add(7);
    EXPECT_EQ(shorts.get(0), -300);
    EXPECT_EQ(shorts.get(2), -1);
    EXPECT_EQ(shorts.getCount(), 2);
}

TEST(GenericFloatBuffer, BlocksOfAThousand)
{
    Generic_Float_Buffer buffer;
    for (int i = 0; i < 1001; ++i) EXPECT_EQ(buffer.add(0.5f * i), 1);
    EXPECT_EQ(buffer.get(1000), 500.0f);
    EXPECT_EQ(buffer.get(999), 499.5f);
    EXPECT_EQ(buffer.get(1001), -1.0f);
    EXPECT_EQ(buffer.getCount(), 1001);

    testing::internal::CaptureStdout();
    // The first allocation of the constructor passes and the second, for the block, fails. The
    // object stays usable.
    gco_fail_alloc_after(1);
    Generic_Float_Buffer failed;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR : Generic_Float_Buffer::ListBlock() malloc failed\n");
    EXPECT_EQ(failed.add(1.0f), 1);   // the first block is made on demand
    EXPECT_EQ(failed.get(0), 1.0f);
}

TEST(GenericIntBlockList, BlocksAndClear)
{
    Generic_Int_Block_List list;
    for (int i = 0; i < 2500; ++i) EXPECT_EQ(list.add(i * 3), 1);
    EXPECT_EQ(list.get(1999), 5997);
    EXPECT_EQ(list.get(2500), -1);
    list.clear();
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_EQ(list.get(0), -1);
    EXPECT_EQ(list.add(4), 1);
    EXPECT_EQ(list.get(0), 4);

    Generic_Int_Block_List250 small;
    for (int i = 0; i < 251; ++i) small.add(i);
    EXPECT_EQ(small.get(250), 250);
    gco_fail_alloc_after(0);
    // The second block holds indexes 250 to 499, so the armed hook must not be reached; an
    // allocation here would lose a value and leave the count below 500.
    for (int i = 251; i < 500; ++i) small.add(i);   // fits the second block: no allocation
    // A negative countdown disarms the hook.
    gco_fail_alloc_after(-1);
    EXPECT_EQ(small.getCount(), 500);
    gco_fail_alloc_after(0);
    EXPECT_EQ(small.add(500), 0);
    EXPECT_EQ(small.getCount(), 500);
}
