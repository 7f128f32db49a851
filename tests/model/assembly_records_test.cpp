/*
 * Checks the create, copy and free functions of the detail, ditto, design, csol and comp_crv
 * records. The record tests build records by mode, copy them, free source and copy, and then pass
 * a cleared pointer back in. Expected errors are checked by capturing the printed output and
 * comparing it with the error line for a code and function name. An unknown mode gives code 2
 * together with a record that still has to be freed, while copying a null record gives code 1 and
 * null. The last test repeats create and copy calls under failing allocations.
 */
#include "model/assembly_records.h"
#include "model/gco_block.h"
#include "record_test_support.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

static const int32_t* const NO_IDS = nullptr;

TEST(DetailRecord, ModesGiveDetailsAndGroups)
{
    const int32_t members[3] = {4, 2, 9};
    struct Case { int mode; int count; int32_t type; int32_t num_ents; };
    const Case cases[] = {
        {0, 0, GCO_DETAIL, 0}, {-1, 0, GCO_DETAIL, 0}, {2, 0, GCO_GROUP, 0}, {-2, 0, GCO_GROUP, 0},
        {DETAIL_MEMBERS, 3, GCO_DETAIL, 3}, {GROUP_MEMBERS, 3, GCO_GROUP, 3}, {DETAIL_MEMBERS, 0, GCO_DETAIL, 0},
    };
    for (const Case& c : cases) {
        // members is passed in every case, so a null items in the empty cases follows from the
        // mode and count and not from a missing list.
        detail* d = create_detail(c.mode, c.count, members);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->type, c.type) << c.mode;
        EXPECT_EQ(d->num_ents, c.num_ents) << c.mode;
        if (c.num_ents > 0) {
            EXPECT_NE(d->items, members);
            EXPECT_EQ(d->items[0], 4);
            EXPECT_EQ(d->items[2], 9);
        } else {
            EXPECT_EQ(d->items, nullptr);
        }
        free_detail(&d);
        EXPECT_EQ(d, nullptr);
    }
    detail* d = nullptr;
    EXPECT_EQ(captured_output([&] { d = create_detail(2702, 3, members); }), gco_error_line(2, "create_detail"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, GCO_DETAIL);
    EXPECT_EQ(d->num_ents, 0);
    free_detail(&d);
    free_detail(&d);   // a null record only clears
    // Unlike the unknown mode, a count of 2 without a list gives code 7 and no record, so there is
    // nothing to free.
    EXPECT_EQ(captured_output([&] { d = create_detail(DETAIL_MEMBERS, 2, NO_IDS); }), gco_error_line(7, "create_detail"));
    EXPECT_EQ(d, nullptr);
}

TEST(DetailRecord, CopyIsADetail)
{
    const int32_t members[2] = {1, 3};
    // The source is a group, but the copy comes back with type GCO_DETAIL: copy_detail keeps the
    // members and not the kind of record.
    detail* g = create_detail(GROUP_MEMBERS, 2, members);
    detail* c = copy_detail(&g);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, GCO_DETAIL);
    EXPECT_EQ(c->items[1], 3);
    EXPECT_NE(c->items, g->items);
    free_detail(&g);
    free_detail(&c);
    EXPECT_EQ(captured_output([&] { EXPECT_EQ(copy_detail(&c), nullptr); }), gco_error_line(1, "copy_detail"));
}

TEST(DittoRecord, DefaultHasZeroScaleAndIdentityRotation)
{
    for (int mode : {0, -1}) {
        ditto* d = create_ditto(mode);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->type, GCO_DITTO);
        EXPECT_EQ(d->detail_id, 0);
        EXPECT_EQ(d->scale, 0.0);
        const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        for (int i = 0; i < 12; i++) EXPECT_EQ(d->transform[i], identity[i]) << i;
        free_ditto(&d);
    }
    // The first nine numbers are the rotation and the last three the translation: a quarter turn
    // about z, moved by (10, 20, 30). Elements 3 and 11, checked below, are both 0 in the
    // identity, so a default transform would not pass.
    const double transform[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 20, 30};
    ditto* d = create_ditto(DITTO_TRANSFORM, 7, 2.0, transform);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->detail_id, 7);
    EXPECT_EQ(d->scale, 2.0);
    EXPECT_EQ(d->transform[3], -1.0);
    EXPECT_EQ(d->transform[11], 30.0);
    ditto* c = copy_ditto(&d);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::memcmp(c->transform, d->transform, sizeof d->transform), 0);
    EXPECT_EQ(c->scale, 2.0);
    free_ditto(&d);
    free_ditto(&c);
    EXPECT_EQ(captured_output([&] { EXPECT_EQ(copy_ditto(&c), nullptr); }), gco_error_line(1, "copy_ditto"));
    EXPECT_EQ(captured_output([&] { d = create_ditto(2711); }), gco_error_line(2, "create_ditto"));
    ASSERT_NE(d, nullptr);
    // An unknown mode leaves this element at 0, unlike mode 0, which sets the identity.
    EXPECT_EQ(d->transform[0], 0.0);
    free_ditto(&d);
}

TEST(DesignRecord, ModesCopyAndFree)
{
    design* d = create_design(-1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, GCO_DESIGN);
    EXPECT_STREQ(d->name, "GCODESIGN");
    EXPECT_EQ(d->code, 0);
    // The exact creation date is left open; what counts is that it is set and that the
    // modification date starts out equal to it.
    EXPECT_GT(d->creation_date, 0);
    EXPECT_EQ(d->creation_date, d->last_modification_date);
    EXPECT_EQ(d->units, 1.0);
    free_design(&d);
    EXPECT_EQ(d, nullptr);

    design* e = create_design(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, nullptr);
    EXPECT_EQ(e->units, 0.0);
    // A design without a name must copy too: the null name stays null and is not read as a string.
    design* ec = copy_design(&e);
    ASSERT_NE(ec, nullptr);
    EXPECT_EQ(ec->name, nullptr);
    free_design(&e);
    free_design(&ec);

    design* f = create_design(DESIGN_FIELDS, "/models/bracket.ipt", 20, 1000, 2000, 10.0);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, "/models/bracket.ipt");
    EXPECT_EQ(f->code, 20);
    EXPECT_EQ(f->creation_date, 1000);
    EXPECT_EQ(f->last_modification_date, 2000);
    EXPECT_EQ(f->units, 10.0);
    design* fc = copy_design(&f);
    ASSERT_NE(fc, nullptr);
    EXPECT_NE(fc->name, f->name);
    EXPECT_STREQ(fc->name, f->name);
    EXPECT_EQ(fc->last_modification_date, 2000);
    free_design(&f);
    free_design(&fc);

    // f was cleared by the free above. free_design reports a null record with code 1, whereas
    // free_detail takes one and only clears it.
    EXPECT_EQ(captured_output([&] { free_design(&f); }), gco_error_line(1, "free_design"));
    EXPECT_EQ(captured_output([&] { EXPECT_EQ(copy_design(&f), nullptr); }), gco_error_line(1, "copy_design"));
    EXPECT_EQ(captured_output([&] { f = create_design(901); }), gco_error_line(2, "create_design"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->name, nullptr);
    free_design(&f);
}

TEST(CsolRecord, TablesAndCopy)
{
    const int32_t operations[2][3] = {{1, 4, 5}, {2, 6, 0}};
    const int32_t operands[2] = {9, 8};
    const int32_t list[3] = {11, 12, 13};
    // The table goes in as a flat run of 2 * 3 = 6 values and is read back in rows of three:
    // operations[1][1] is flat element 1 * 3 + 1 = 4, the value 6.
    csol* c = create_csol(CSOL_TABLES, 2, &operations[0][0], operands, 3, list);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, GCO_CSOL);
    EXPECT_EQ(c->noperations, 2);
    EXPECT_EQ(c->operations[1][1], 6);
    EXPECT_EQ(c->operands[1], 8);
    EXPECT_EQ(c->list[2], 13);
    csol* copy = copy_csol(&c);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->operations, c->operations);
    EXPECT_EQ(copy->operations[0][2], 5);
    EXPECT_EQ(copy->list[0], 11);
    free_csol(&c);
    free_csol(&copy);

    // Without operations the copy is the empty csol, even with a list.
    csol* listed = create_csol(CSOL_TABLES, 0, NO_IDS, NO_IDS, 3, list);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->operations, nullptr);
    EXPECT_EQ(listed->list[1], 12);
    csol* empty = copy_csol(&listed);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->nlist, 0);
    EXPECT_EQ(empty->list, nullptr);
    free_csol(&listed);
    free_csol(&empty);
    EXPECT_EQ(captured_output([&] { EXPECT_EQ(copy_csol(&empty), nullptr); }), gco_error_line(1, "copy_csol"));
    EXPECT_EQ(captured_output([&] { c = create_csol(2801); }), gco_error_line(2, "create_csol"));
    ASSERT_NE(c, nullptr);
    free_csol(&c);
}

TEST(CompCrvRecord, ArraysAlwaysExistWhenBuiltFromArguments)
{
    const int32_t curves[2] = {5, 6};
    const int32_t senses[2] = {1, -1};
    const int32_t data[2] = {0, 3};
    comp_crv* c = create_comp_crv(COMP_CRV_MEMBERS, 2, curves, senses, data, 4, 0.5);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, GCO_COMP_CRV);
    EXPECT_EQ(c->ncurves, 2);
    EXPECT_EQ(c->senses[1], -1);
    EXPECT_EQ(c->curve_data[1], 3);
    EXPECT_EQ(c->comp_flag, 4);
    EXPECT_EQ(c->comp_value, 0.5);
    comp_crv* copy = copy_comp_crv(&c);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->curves, c->curves);
    EXPECT_EQ(copy->curves[1], 6);
    EXPECT_EQ(copy->comp_value, 0.5);
    free_comp_crv(&c);
    free_comp_crv(&copy);

    // A negative count is taken as 0, yet the three arrays are still allocated. In mode 0 below
    // curves is null, so ncurves and not the pointer tells whether there are curves.
    comp_crv* none = create_comp_crv(COMP_CRV_MEMBERS, -2, NO_IDS, NO_IDS, NO_IDS, 0, 1.0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->ncurves, 0);
    ASSERT_NE(none->curves, nullptr);
    ASSERT_NE(none->senses, nullptr);
    ASSERT_NE(none->curve_data, nullptr);
    free_comp_crv(&none);

    comp_crv* empty = create_comp_crv(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->comp_value, -1.0);
    EXPECT_EQ(empty->curves, nullptr);
    // The source has no curves array here, so the copy must get by without it and still carry the
    // -1.0 over.
    comp_crv* empty_copy = copy_comp_crv(&empty);
    ASSERT_NE(empty_copy, nullptr);
    EXPECT_EQ(empty_copy->comp_value, -1.0);
    free_comp_crv(&empty);
    free_comp_crv(&empty_copy);
    EXPECT_EQ(captured_output([&] { EXPECT_EQ(copy_comp_crv(&empty), nullptr); }), gco_error_line(1, "copy_comp_crv"));
    EXPECT_EQ(captured_output([&] { empty = create_comp_crv(3701); }), gco_error_line(2, "create_comp_crv"));
    ASSERT_NE(empty, nullptr);
    free_comp_crv(&empty);
}

TEST(AssemblyRecordAllocation, EveryCreateAndCopyPathSurvivesAFailedAllocation)
{
    // Three ids serve as members, curves and senses and, for the csol, as its single row of three
    // operation values.
    const int32_t ids[3] = {1, 2, 3};
    const double transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    exercise_allocation_failures([&] { return create_detail(GROUP_MEMBERS, 3, ids); }, [](detail* d) { free_detail(&d); });
    exercise_allocation_failures([&] { return create_ditto(DITTO_TRANSFORM, 1, 1.0, transform); },
                                 [](ditto* d) { free_ditto(&d); });
    exercise_allocation_failures([&] { return create_design(-1); }, [](design* d) { free_design(&d); });
    // Built outside the lambda so that only the copy meets the failures. The name gives the copy a
    // string to duplicate besides the record.
    design* named = create_design(DESIGN_FIELDS, "part", 20, 1, 1, 10.0);
    exercise_allocation_failures([&] { return copy_design(&named); }, [](design* d) { free_design(&d); });
    exercise_allocation_failures([&] { return create_csol(CSOL_TABLES, 1, ids, ids, 3, ids); },
                                 [](csol* c) { free_csol(&c); });
    comp_crv* c = create_comp_crv(COMP_CRV_MEMBERS, 3, ids, ids, ids, 0, 0.0);
    exercise_allocation_failures([&] { return copy_comp_crv(&c); }, [](comp_crv* k) { free_comp_crv(&k); });
    // The sources are read again by each repeated copy, so they can go only after the runs are
    // over.
    free_design(&named);
    free_comp_crv(&c);
}
