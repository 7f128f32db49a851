/*
 * Checks how a list of relations is built in its several modes, copied and freed, and what is
 * reported when a step fails. Copy and free both take the address of the caller's pointer, which
 * lets free set that pointer to null. Failures are judged by the null result and by the text on
 * standard output, so the failing calls run between the start and the end of a capture.
 */
#include "model/relations.h"
#include "model_test_support.h"

#include <gtest/gtest.h>
#include <string>

TEST(Relations, CreateModes)
{
    // After the count, each relation is given as id_a, kind, id_b, so the second one reads 11,
    // 'b', 21.
    relations* varargs = create_relations(RELATIONS_CREATE_VARARGS, 2, 10, 'a', 20, 11, 'b', 21);
    ASSERT_NE(varargs, nullptr);
    ASSERT_EQ(varargs->count, 2);
    EXPECT_EQ(varargs->items[1].kind, 'b');
    EXPECT_EQ(varargs->items[1].id_a, 11);
    EXPECT_EQ(varargs->items[1].id_b, 21);

    const int ids[3] = {4, 5, 6};
    // One id_a and one kind serve the whole fan: 1, 'f' and {4, 5, 6} give the pairs 1-4, 1-5 and
    // 1-6.
    relations* fan = create_relations(RELATIONS_CREATE_FAN, 3, 1, 'f', ids);
    ASSERT_NE(fan, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fan->items[i].id_a, 1);
        EXPECT_EQ(fan->items[i].kind, 'f');
        EXPECT_EQ(fan->items[i].id_b, ids[i]);
    }

    relations* copy = copy_relations(&fan);
    ASSERT_NE(copy, nullptr);
    // The copy needs its own array, because both lists are freed below and a shared one would be
    // freed twice.
    EXPECT_NE(copy->items, fan->items);
    EXPECT_EQ(copy->items[2].id_b, 6);

    relations* empty = create_relations(-1);
    relations* empty_copy = copy_relations(&empty);
    // Copying an empty list succeeds with a record of count 0 and no array; null is kept for
    // failures.
    ASSERT_NE(empty_copy, nullptr);
    EXPECT_EQ(empty_copy->count, 0);
    EXPECT_EQ(empty_copy->items, nullptr);

    for (relations** list : {&varargs, &fan, &copy, &empty, &empty_copy}) {
        free_relations(list);
        EXPECT_EQ(*list, nullptr);
    }
}

TEST(Relations, ErrorResults)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(create_relations(1702), nullptr);
    relations* none = nullptr;
    EXPECT_EQ(copy_relations(&none), nullptr);
    free_relations(&none);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\n%GCO_ERR% 2 in Function [create_relations]\n [BAD ARGUMENT SENT TO CREATELIB]\n"
                   "\n%GCO_ERR% 1 in Function [copy_relations]\n [BAD OBJECT TYPE]\n"
                   "\n%GCO_ERR% 1 in Function [free_relations]\n [BAD OBJECT TYPE]\n");
}

TEST(Relations, AllocationFailures)
{
    const relation three[3] = {{'a', 1, 2}, {'b', 3, 4}, {'c', 5, 6}};
    relations* source = create_relations(RELATIONS_CREATE_COPY, 3, three);
    testing::internal::CaptureStdout();
    // The body frees each good copy itself and leaves the source alone, so every run starts from
    // the same state.
    EXPECT_EQ(sweep_allocation_failures([&] {
        relations* copy = copy_relations(&source);
        if (!copy) return false;
        free_relations(&copy);
        return true;
    }), 2);
    std::string out = testing::internal::GetCapturedStdout();
    // A failed allocation is reported twice: first by create_relations, which the copy is built
    // through, then by copy_relations about the null record it got back.
    EXPECT_NE(out.find("[create_relations]\n [MALLOC / REALLOC RETURNED A NULL POINTER]"), std::string::npos);
    EXPECT_NE(out.find("[copy_relations]\n [BAD OBJECT TYPE]"), std::string::npos);
    free_relations(&source);
}
