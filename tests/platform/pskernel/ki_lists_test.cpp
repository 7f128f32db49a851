// Lists as kernel entities: a list reads back exactly the values put into it, also when it takes
// the place of lists deleted before it, and a deleted list comes back with its values on a
// roll-back.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pskernel/psk_fixtures.h"
#include "platform/pskernel/psk_records.h"

namespace {

int count_of(int list) {
  int count = -1, ifail = 0;
  COLIST(&list, &count, &ifail);
  EXPECT_EQ(ifail, 0);
  return count;
}

std::vector<int> int_values(int list) {
  int one = 1, n = count_of(list), ifail = 0;
  std::vector<int> values(static_cast<size_t>(n > 0 ? n : 0));
  if (n > 0) GTINLI(&list, &one, &n, values.data(), &ifail);
  EXPECT_EQ(ifail, 0);
  return values;
}

// Lists of each type and of lengths below and above those of the lists deleted before them
// start empty and read back only their own values.
TEST(KiLists, ListsMadeAfterDeletedOnesHoldOnlyTheirOwnValues) {
  psk_session_reset();
  int ifail = 0;
  for (int round = 0; round < 3; ++round) {
    std::vector<int> dead;
    for (int k = 0; k < 8; ++k) {
      std::vector<int> values;
      for (int i = 0; i < 3 + 5 * k; ++i) values.push_back(1000 * round + 10 * k + i);
      dead.push_back(int_list(values));
    }
    double reals[4] = {0.5, 1.5, 2.5, 3.5};
    int real_type = PSK_LIST_REAL, real_list = 0, one = 1, four = 4;
    CRLIST(&real_type, &real_list, &ifail);
    PTRLLI(&real_list, &one, &four, reals, &ifail);
    dead.push_back(real_list);
    for (int list : dead) {
      DELENT(&list, &ifail);
      ASSERT_EQ(ifail, 0);
    }
    // Made in the dead lists' places: empty at first, then exactly what was put.
    struct Case {
      int type;
      std::vector<int> ints;
      std::vector<double> reals;
    };
    const Case cases[] = {{PSK_LIST_INT, {}, {}},          {PSK_LIST_INT, {7}, {}},
                          {PSK_LIST_TAG, {4, 5, 6}, {}},   {PSK_LIST_REAL, {}, {9.25}},
                          {PSK_LIST_REAL, {}, {}},         {PSK_LIST_INT, std::vector<int>(60, -3), {}}};
    std::vector<int> made;
    for (const Case& c : cases) {
      int type = c.type, list = 0;
      CRLIST(&type, &list, &ifail);
      ASSERT_EQ(ifail, 0);
      EXPECT_EQ(count_of(list), 0);
      int n = static_cast<int>(c.type == PSK_LIST_REAL ? c.reals.size() : c.ints.size());
      if (n && c.type == PSK_LIST_REAL) PTRLLI(&list, &one, &n, c.reals.data(), &ifail);
      if (n && c.type == PSK_LIST_INT) PTINLI(&list, &one, &n, c.ints.data(), &ifail);
      if (n && c.type == PSK_LIST_TAG) PTTGLI(&list, &one, &n, c.ints.data(), &ifail);
      ASSERT_EQ(ifail, 0);
      made.push_back(list);
    }
    for (size_t k = 0; k < made.size(); ++k) {
      const Case& c = cases[k];
      if (c.type == PSK_LIST_REAL) {
        std::vector<double> got(c.reals.size());
        int n = static_cast<int>(got.size());
        EXPECT_EQ(count_of(made[k]), n);
        if (n) GTRLLI(&made[k], &one, &n, got.data(), &ifail);
        EXPECT_EQ(got, c.reals);
      } else {
        EXPECT_EQ(int_values(made[k]), c.ints);
      }
    }
    for (int list : made) DELENT(&list, &ifail);
  }
  EXPECT_EQ(psk_live_list_count(), 0);
}

// A list deleted after a mark and whose place a new list took has its values again after the
// roll-back; the new list is gone.
TEST(KiLists, RollBackRestoresADeletedListsValues) {
  psk_session_reset();
  const std::vector<int> kept = {3, 1, 4, 1, 5, 9, 2, 6};
  int list = int_list(kept), ifail = 0;
  ROLSMK(&ifail);
  ASSERT_EQ(ifail, 0);
  for (int round = 0; round < 2; ++round) {
    DELENT(&list, &ifail);
    ASSERT_EQ(ifail, 0);
    int other = int_list({8, 8});
    EXPECT_EQ(int_values(other), std::vector<int>({8, 8}));
    ROLBLM(&ifail);
    ASSERT_EQ(ifail, 0);
    EXPECT_EQ(int_values(list), kept);
    int count = 0;
    COLIST(&other, &count, &ifail);
    EXPECT_EQ(ifail, PSK_DEAD_TAG);
  }
}

}  // namespace
