// Annotation records: defaults, deep copies (no storage shared with the source), the cst
// extra-point and extra-value rules, argument errors and allocation failures.
#include "model/annotation_records.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "record_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Fails each allocation of a copy in turn: the copy must report a library error and give
// null, or succeed; the sanitizers check that nothing leaks on the way.
template <class Make, class Release>
void exercise_copy_failures(Make make, Release release)
{
    // Raising n moves the failure further into the copy, and the first n at which a record comes
    // back ends the loop. A copy that still fails at n = 79 leaves this false, so the last check
    // catches a copy that never succeeds.
    bool succeeded = false;
    for (int n = 0; n < 80 && !succeeded; ++n) {
        gco_fail_alloc_after(n);
        decltype(make()) record = nullptr;
        std::string out = captured_output([&] { record = make(); });
        // Switch the failure off before anything else allocates, or the release, the checks and
        // later tests would run with it still armed.
        gco_fail_alloc_after(-1);
        if (record) {
            succeeded = true;
            release(record);
        } else {
            EXPECT_NE(out.find("%GCO_ERR% "), std::string::npos) << n;
        }
    }
    EXPECT_TRUE(succeeded);
}

// Builds a text with one line per entry of line_lengths, filled with consecutive letters from 'A'.
// For {3, 0} the first line holds 'A', 'B', 'C' and the second has nchars 0 and a null gco_chars.
// The strings are attached by hand, and the caller must release the record with free_text.
text* make_text_with_lines(std::initializer_list<int> line_lengths)
{
    text* t = create_text(TEXT_CREATE, static_cast<int>(line_lengths.size()), 1, 2, 3, 'c', 'm', 'y', 'n', 5, 1, 0.1,
                          3, 0.2, 1.5, 0.3, 7, "Helvetica");
    t->string = static_cast<gco_char_line*>(calloc(line_lengths.size(), sizeof(gco_char_line)));
    int i = 0;
    for (int n : line_lengths) {
        t->string[i].nchars = n;
        if (n > 0) {
            t->string[i].gco_chars = static_cast<int32_t*>(malloc(sizeof(int32_t) * n));
            for (int c = 0; c < n; ++c) t->string[i].gco_chars[c] = 'A' + c;
        }
        ++i;
    }
    // An off-diagonal element that is 0 in the default orientation, so a copy that rebuilt the
    // default would be noticed.
    t->orient[0][1] = 0.5;
    return t;
}

}  // namespace

TEST(TextRecord, DefaultEmptyAndBadModes)
{
    text* d = create_text(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, GCO_TEXT);
    EXPECT_EQ(d->params.height, 4.0);
    EXPECT_EQ(d->params.width, 2.5);
    EXPECT_EQ(d->params.thickness, 1.0);
    EXPECT_EQ(d->params.line_spacing, 1.5);
    EXPECT_EQ(d->params.justification, 'l');
    EXPECT_EQ(d->params.vjustification, 'b');
    EXPECT_EQ(d->params.mirror, 'n');
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(d->orient[r][c], r == c ? 1.0 : 0.0);
    free_text(&d);
    EXPECT_EQ(d, nullptr);

    // Mode 0 differs from -1 in that no defaults are filled in: the height and even the diagonal
    // of orient stay 0.
    text* z = create_text(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(z->orient[0][0], 0.0);
    EXPECT_EQ(z->params.height, 0.0);
    free_text(&z);

    // An unknown mode is reported with code 2, yet a record of type GCO_TEXT still comes back, so
    // it has to be freed like the others.
    text* bad = nullptr;
    std::string out = captured_output([&] { bad = create_text(77, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr); });
    EXPECT_EQ(out, gco_error_line(2, "create_text"));
    EXPECT_EQ(bad->type, GCO_TEXT);
    free_text(&bad);
}

TEST(TextRecord, LongFontNameIsCutToNineteenCharacters)
{
    // The name is cut, not refused: counting blanks, "a font name far lon" has 19 characters.
    // Reading it as a C string also needs a terminator after the cut.
    text* t = create_text(TEXT_CREATE, 0, 0, 0, 0, 'l', 'b', 0, 'n', 1, 1, 0, 1, 0, 1, 0, 0,
                          "a font name far longer than the field");
    EXPECT_EQ(std::string(t->font_name), "a font name far lon");
    free_text(&t);
}

TEST(TextRecord, CopyIsDeepAndKeepsEmptyLines)
{
    text* src = make_text_with_lines({3, 0});
    text* copy = copy_text(&src);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->nlines, 2);
    EXPECT_NE(copy->string, src->string);
    EXPECT_EQ(copy->string[0].nchars, 3);
    EXPECT_NE(copy->string[0].gco_chars, src->string[0].gco_chars);
    EXPECT_EQ(copy->string[0].gco_chars[2], 'C');
    EXPECT_EQ(copy->string[1].nchars, 0);
    EXPECT_EQ(copy->string[1].gco_chars, nullptr);
    EXPECT_EQ(copy->orient[0][1], 0.5);
    EXPECT_EQ(std::string(copy->font_name), "Helvetica");
    EXPECT_EQ(copy->params.justification, 'c');
    free_text(&src);
    free_text(&copy);

    // copy_text takes the address of a record pointer, so a null record can be passed; it gives
    // null and code 1.
    text* none = nullptr;
    std::string out = captured_output([&] { EXPECT_EQ(copy_text(&none), nullptr); });
    EXPECT_EQ(out, gco_error_line(1, "copy_text"));
}

TEST(TextRecord, CopySurvivesEveryAllocationFailure)
{
    // The empty line sits between two filled ones, so a failure can strike with some lines copied
    // and others not yet, and the partial copy has to be released without touching the source.
    text* src = make_text_with_lines({3, 0, 2});
    exercise_copy_failures([&] { return copy_text(&src); }, [](text* t) { free_text(&t); });
    free_text(&src);
}

TEST(XhatchRecord, ModesAndDeepCopy)
{
    xhatch* d = create_xhatch(-1);
    EXPECT_EQ(d->hatch_type, 1);
    free_xhatch(&d);
    xhatch* e = create_xhatch(0);
    EXPECT_EQ(e->hatch_type, -1);
    EXPECT_EQ(e->ngraphics, 0);
    free_xhatch(&e);

    // From here the default record gets its arrays by hand, from malloc and calloc, since
    // free_xhatch releases them with the record.
    xhatch* src = create_xhatch(-1);
    src->nbnds = 2;
    src->nbnd_graphics = static_cast<int32_t*>(malloc(2 * sizeof(int32_t)));
    // The entries add up to 1 + 1 = 2, which matches ngraphics below; keep the two in step when
    // changing this data.
    src->nbnd_graphics[0] = 1;
    src->nbnd_graphics[1] = 1;
    src->ngraphics = 2;
    src->graphics = static_cast<dimension2_graphic**>(calloc(2, sizeof(dimension2_graphic*)));
    for (int i = 0; i < 2; ++i) {
        src->graphics[i] = static_cast<dimension2_graphic*>(calloc(1, sizeof(dimension2_graphic)));
        // sub_type 0 goes with dim_line and 1 with dim_arc, both filled in after the loop, so the
        // copy has to bring over either form.
        src->graphics[i]->sub_type = i;
        src->graphics[i]->nsymbols = 1;
        src->graphics[i]->term_symbols = static_cast<int32_t*>(malloc(sizeof(int32_t)));
        src->graphics[i]->term_symbols[0] = 9;
    }
    src->graphics[0]->dim_graphics.dim_line = {{1, 2}, {3, 4}};
    src->graphics[1]->dim_graphics.dim_arc = {{5, 6}, 7, 0, 1};
    src->nents = 1;
    src->ent_list = static_cast<int32_t*>(malloc(sizeof(int32_t)));
    src->ent_list[0] = 42;
    src->angle = 0.75;
    src->nlines = 1;
    src->lines = static_cast<xhatch_line**>(calloc(1, sizeof(xhatch_line*)));
    src->lines[0] = static_cast<xhatch_line*>(malloc(sizeof(xhatch_line)));
    *src->lines[0] = {{0, 1}, {2, 3}};

    xhatch* copy = copy_xhatch(&src);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->hatch_type, 1);
    EXPECT_NE(copy->graphics[0], src->graphics[0]);
    EXPECT_EQ(copy->graphics[0]->dim_graphics.dim_line.end[1], 4);
    EXPECT_EQ(copy->graphics[1]->dim_graphics.dim_arc.radius, 7);
    EXPECT_NE(copy->graphics[1]->term_symbols, src->graphics[1]->term_symbols);
    EXPECT_EQ(copy->ent_list[0], 42);
    EXPECT_EQ(copy->lines[0]->end[0], 2);
    EXPECT_EQ(copy->angle, 0.75);
    free_xhatch(&copy);

    exercise_copy_failures([&] { return copy_xhatch(&src); }, [](xhatch* x) { free_xhatch(&x); });
    free_xhatch(&src);
    // free_xhatch has cleared src, so this passes a null record and expects null back rather than
    // a read of freed memory.
    EXPECT_EQ(copy_xhatch(&src), nullptr);
}

TEST(CstRecord, ExtraPointAndValueRules)
{
    struct Case {
        int code;
        int points;
        int value;
    };
    // The table covers the combinations: 3 has only a value, 10 and 110 only points, 12 and 112
    // both, and 0 neither.
    const Case cases[] = {{3, 0, 1}, {10, 1, 0}, {12, 1, 1}, {105, 1, 1}, {112, 2, 1}, {115, 2, 1}, {0, 0, 0}, {110, 2, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(cst_extra_point_count(c.code), c.points) << c.code;
        EXPECT_EQ(cst_has_extra_value(c.code), c.value) << c.code;
    }
}

TEST(CstRecord, CopyIsDeepPerCode)
{
    const int16_t codes[] = {112, 10, 3};
    cst* src = static_cast<cst*>(calloc(1, sizeof(cst)));
    src->type = GCO_CST;
    src->nitems = 3;
    src->flags = 5;
    // Zeroed items matter: an extra_points or extra_value that the code of an item does not call
    // for stays null, and the checks on the copy expect the same there.
    src->items = static_cast<cst_item*>(calloc(3, sizeof(cst_item)));
    for (int i = 0; i < 3; ++i) {
        cst_item& it = src->items[i];
        it.code = codes[i];
        it.minor_code = static_cast<int16_t>(i);
        it.point[0] = i;
        // Sizing the source by the rule functions keeps it in line with its code: 112 gives 2
        // points, hence 3 * 2 = 6 doubles, numbered 0 to 5 for item 0.
        int m = cst_extra_point_count(it.code);
        if (m) {
            it.extra_points = static_cast<double*>(malloc(sizeof(double) * 3 * m));
            for (int k = 0; k < 3 * m; ++k) it.extra_points[k] = 10 * i + k;
        }
        if (cst_has_extra_value(it.code)) {
            it.extra_value = static_cast<double*>(malloc(sizeof(double)));
            *it.extra_value = 100 + i;
        }
    }
    cst* copy = copy_cst(&src);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->type, GCO_CST);
    EXPECT_EQ(copy->flags, 5);
    ASSERT_NE(copy->items[0].extra_points, nullptr);
    EXPECT_NE(copy->items[0].extra_points, src->items[0].extra_points);
    EXPECT_EQ(copy->items[0].extra_points[5], 5);
    EXPECT_EQ(*copy->items[0].extra_value, 100);
    EXPECT_NE(copy->items[1].extra_points, nullptr);
    EXPECT_EQ(copy->items[1].extra_value, nullptr);
    EXPECT_EQ(copy->items[2].extra_points, nullptr);
    EXPECT_EQ(*copy->items[2].extra_value, 102);
    free_cst(&copy);

    // No result is expected in this loop: c may be null or a copy, free_cst is called either way,
    // and the source must stay usable for the next round.
    for (int n = 0; n < 12; ++n) {
        gco_fail_alloc_after(n);
        cst* c = nullptr;
        captured_output([&] { c = copy_cst(&src); });
        gco_fail_alloc_after(-1);
        free_cst(&c);
    }
    free_cst(&src);
}

TEST(ConstraintRecord, CreateCopyAndErrors)
{
    double p[3] = {1, 2, 3};
    constraint_geometry* g0 = create_constraint_geometry(CONSTRAINT_CREATE, 1, 2, 3, 4, p, 0.5);
    constraint_geometry* g1 = create_constraint_geometry(-1, 0, 0, 0, 0, nullptr, 0);
    EXPECT_EQ(g1->code1, 0);
    constraint_geometry* list[2] = {g0, g1};
    gco_constraint* c = create_gco_constraint(CONSTRAINT_CREATE, 9, 2, list);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->geometry[0], g0);
    EXPECT_EQ(c->geometry[0]->code4, 4);
    EXPECT_EQ(c->geometry[0]->point[2], 3);
    EXPECT_EQ(c->geometry[0]->value, 0.5);
    // The constraint made its own copies of the listed entries, so the originals still belong to
    // the test; plain free is enough for them.
    free(g0);
    free(g1);

    gco_constraint* copy = copy_constraint(&c);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->constraint_type, 9);
    EXPECT_EQ(copy->ngeometry, 2);
    EXPECT_NE(copy->geometry[1], c->geometry[1]);
    exercise_allocation_failures([&] { return copy_constraint(&c); }, [](gco_constraint* x) { free_gco_constraint(&x); });
    free_gco_constraint(&copy);

    // copy_constraint looks at the type field as well as the pointer: a foreign type gives null
    // and code 1, and the record still has to be freed.
    c->type = 41;
    std::string out = captured_output([&] { EXPECT_EQ(copy_constraint(&c), nullptr); });
    EXPECT_EQ(out, gco_error_line(1, "copy_constraint"));
    free_gco_constraint(&c);

    // One entry is announced but no list is given, which gives code 7 and no record. A bad mode in
    // create_text differs: there a record still comes back.
    out = captured_output([&] { EXPECT_EQ(create_gco_constraint(CONSTRAINT_CREATE, 1, 1, nullptr), nullptr); });
    EXPECT_EQ(out, gco_error_line(7, "create_gco_constraint"));
    out = captured_output([&] { EXPECT_EQ(create_constraint_geometry(CONSTRAINT_CREATE, 1, 1, 1, 1, nullptr, 0), nullptr); });
    EXPECT_EQ(out, gco_error_line(7, "create_constraint_geometry"));
}

TEST(SketchRecord, DefaultsCreateCopyAndNullList)
{
    sketch* d = create_sketch(-1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(d->x_axis[0], 1);
    EXPECT_EQ(d->y_axis[1], 1);
    EXPECT_EQ(d->list1, nullptr);
    free_sketch(&d);

    // The first three doubles become the origin and the next three the x axis, which is why
    // origin[1] is 2 and x_axis[2] is 1 below.
    double pts[9] = {1, 2, 3, 0, 0, 1, 1, 0, 0};
    int32_t l1[2] = {5, 6}, l3a[1] = {7}, l3b[1] = {8};
    // Each list follows its length, and list3a and list3b share one length. A length of 0 goes
    // with a null list, as for list2.
    sketch* s = create_sketch(SKETCH_CREATE, pts, 2, l1, 0, nullptr, 1, l3a, l3b, 0, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->list1, l1);
    EXPECT_EQ(s->list1[1], 6);
    EXPECT_EQ(s->list2, nullptr);
    EXPECT_EQ(s->list3b[0], 8);
    EXPECT_EQ(s->x_axis[2], 1);
    sketch* copy = copy_sketch(&s);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->list3a, s->list3a);
    EXPECT_EQ(copy->list3a[0], 7);
    EXPECT_EQ(copy->origin[1], 2);
    exercise_allocation_failures([&] { return copy_sketch(&s); }, [](sketch* x) { free_sketch(&x); });
    free_sketch(&copy);
    free_sketch(&s);

    std::string out = captured_output(
        [&] { EXPECT_EQ(create_sketch(SKETCH_CREATE, pts, 0, nullptr, 2, nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr); });
    EXPECT_EQ(out, gco_error_line(7, "create_sketch"));
}

TEST(ExpressionRecord, CreateCopyAndNullText)
{
    expression* e = create_expression(EXPRESSION_CREATE, 3, "d1 * 2", 1, 2, 3);
    ASSERT_NE(e, nullptr);
    expression* copy = copy_expression(&e);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->text, e->text);
    EXPECT_STREQ(copy->text, "d1 * 2");
    EXPECT_EQ(copy->value3, 3);
    free_expression(&copy);
    free_expression(&e);
    std::string out = captured_output([&] { EXPECT_EQ(create_expression(EXPRESSION_CREATE, 1, nullptr, 0, 0, 0), nullptr); });
    EXPECT_EQ(out, gco_error_line(7, "create_expression"));
}

TEST(AnnotationRecords, EntryDispatchCopiesAndFreesEveryType)
{
    // One entry of each annotation type copied into a second block and freed with both blocks.
    gco_data src[6] = {};
    gco_data dst[6] = {};
    // The order must match the records put into src below, because the headers take their type
    // from this table.
    const int types[6] = {GCO_TEXT, GCO_XHATCH, GCO_CST, GCO_CONSTRAINT, GCO_SKETCH, GCO_EXPRESSION};
    src[0].data = make_text_with_lines({2});
    src[1].data = create_xhatch(-1);
    cst* c = static_cast<cst*>(calloc(1, sizeof(cst)));
    c->type = GCO_CST;
    src[2].data = c;
    src[3].data = create_gco_constraint(0, 0, 0, nullptr);
    src[4].data = create_sketch(0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr);
    src[5].data = create_expression(EXPRESSION_CREATE, 1, "x", 0, 0, 0);
    for (int i = 0; i < 6; ++i) {
        src[i].he_id = i;
        src[i].header = create_entity_header(HEADER_CREATE_TYPE, types[i], 0, 0, 0, 0, 0);
        ASSERT_EQ(copy_gco_data_entity(src, i, dst, i), 0) << types[i];
        EXPECT_NE(dst[i].data, nullptr);
        EXPECT_NE(dst[i].data, src[i].data);
    }
    // Both blocks are freed in full, so a copy that shared data with its source would be released
    // twice. The headers are released by their own calls after the data.
    for (int i = 0; i < 6; ++i) {
        free_entity_data(src, i);
        free_entity_data(dst, i);
        EXPECT_EQ(src[i].data, nullptr);
        free_entity_header(&src[i].header);
        free_entity_header(&dst[i].header);
    }
}
