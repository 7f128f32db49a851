// Drawing dimension and PMI dimension2 records: create modes, deep copies, fixed-width texts
// and allocation failures.
#include "model/dimension2_records.h"
#include "model/dimension_records.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "record_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// The arguments after the mode depend on the mode: here the value factor comes before the number
// of values, while mode -1 takes the number of values first. The counts of datums and dimension
// arcs are fixed at 1, so the callers vary just the values, the lines and the tolerance text.
dimension* make_dimension_2700(int nvals, int ndimline, int nextline, const char* tolerance_type = "+-")
{
    return create_dimension(DIMENSION_CREATE, 2.0, nvals, ndimline, nextline, 1, 1, 4, 5, 2, 'y', 'n', 'y', 'n', 2,
                            4, 'd', ',', 'y', tolerance_type, 'n', "MM", "INCH", 3, 'n', 1.0, 4.0, 7, 0.5, 0.25,
                            'y');
}

}  // namespace

TEST(DimensionRecord, DefaultModeWithTwoValues)
{
    dimension* d = create_dimension(-1, 2);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, 0);
    EXPECT_EQ(d->value_factor, 1.0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(d->value[i], 0.0);
        EXPECT_EQ(d->lower_tol_value[i], 0.0);
        EXPECT_EQ(d->upper_tol_value[i], 0.0);
    }
    // Slots without a text are null, so a caller may fill single ones, as the build test does with
    // slots 0 and 9.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(d->value_text[i], nullptr);
        EXPECT_EQ(d->suffix[i], nullptr);
    }
    for (int i = 0; i < 10; ++i) EXPECT_EQ(d->text[i], nullptr);
    EXPECT_EQ(d->associative, 'y');
    EXPECT_EQ(d->appearance->value_show, 'y');
    EXPECT_EQ(d->appearance->toler_precision, 3);
    EXPECT_STREQ(d->appearance->tolerance_type, "+-");
    EXPECT_STREQ(d->appearance->second_mode, "IN");
    EXPECT_EQ(d->appearance->arrow_length, 5.0);
    EXPECT_EQ(d->ndimline, 0);
    free_dimension(&d);
    // free_dimension takes the address of the pointer and clears it, so the variable can be used
    // again for the next record.
    EXPECT_EQ(d, nullptr);
}

// Mode 0 still allocates the appearance but leaves its fields zero, unlike mode -1, where
// value_show is 'y'.
TEST(DimensionRecord, EmptyAndUnknownModesKeepTypeZero)
{
    dimension* d = create_dimension(0);
    EXPECT_EQ(d->type, 0);
    EXPECT_NE(d->appearance, nullptr);
    EXPECT_EQ(d->appearance->value_show, 0);
    free_dimension(&d);
    // An unknown mode is reported but does not return null: the caller gets a record of type 0 and
    // has to free it like any other.
    std::string out = captured_output([&] { d = create_dimension(55); });
    EXPECT_EQ(out, gco_error_line(2, "create_dimension"));
    EXPECT_EQ(d->type, 0);
    free_dimension(&d);
}

TEST(DimensionRecord, BuildModeMakesLinesAndCutsTexts)
{
    dimension* d = make_dimension_2700(1, 1, 2, "ABCDEFGHIJ");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->value_factor, 2.0);
    EXPECT_EQ(d->dim_type, 4);
    EXPECT_EQ(d->picture_number, 7);
    EXPECT_EQ(d->proj_angle, 0.25);
    // The ten letters are cut to seven, because the field keeps one of its eight bytes for the
    // terminator. "INCH" is short enough to stay whole.
    EXPECT_STREQ(d->appearance->tolerance_type, "ABCDEFG");
    EXPECT_STREQ(d->appearance->second_mode, "INCH");
    EXPECT_EQ(d->appearance->decimal_separator, ',');
    ASSERT_EQ(d->ndimline, 1);
    EXPECT_EQ(d->dimline[0]->start_arrow, 'y');
    ASSERT_EQ(d->nextline, 2);
    // Index 1 is the last of the two extension lines, so this also shows that the defaults reach
    // beyond the first element.
    EXPECT_EQ(d->extline[1]->visible, 'y');
    EXPECT_EQ(d->extline[1]->end_arrow, 'n');
    EXPECT_EQ(d->ndimarc, 1);
    EXPECT_EQ(d->dimarc[0]->radius, 0.0);
    EXPECT_EQ(d->ndatum, 1);
    // One text block in the first slot of the value is released with the record.
    d->value_text[0] = create_text(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    // Slot 9 is the last of the ten in text, so the release has to walk the array to its end.
    d->text[9] = create_text(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    free_dimension(&d);

    // Counts of two let a failure fall between the first and second element of an array, when the
    // record is only partly built.
    exercise_allocation_failures([] { return make_dimension_2700(2, 2, 2); }, [](dimension* x) { free_dimension(&x); });
}

namespace {

// Each entry holds its own index, so a copied list can be checked by value: entry 1 must be 1.
// Setting all entries matters because malloc leaves them undefined.
dimension2_frame* make_frame(int n)
{
    dimension2_frame* f = static_cast<dimension2_frame*>(calloc(1, sizeof(dimension2_frame)));
    f->type = 3;
    f->ngraphics = n;
    f->graphics = static_cast<int32_t*>(malloc(sizeof(int32_t) * n));
    for (int i = 0; i < n; ++i) f->graphics[i] = i;
    return f;
}

// Fills the nested parts of a record so that a copy has to follow each kind of pointer. The dual
// tolerance arrays are allocated in both variants and only the dual format depends on the
// argument. With false, the source therefore has dual tolerances that no format describes, which
// is the case the copy test needs.
dimension2* make_full_dimension2(bool dual)
{
    dimension2* d = create_dimension2(DIM2_CREATE_DEFAULT_APPEARANCE);
    d->dim_type = 15;
    d->nvals = 2;
    d->value = static_cast<double*>(calloc(2, sizeof(double)));
    d->lower_tol_value = static_cast<double*>(calloc(2, sizeof(double)));
    d->upper_tol_value = static_cast<double*>(calloc(2, sizeof(double)));
    d->dual_lower_tol_value = static_cast<double*>(calloc(2, sizeof(double)));
    d->dual_upper_tol_value = static_cast<double*>(calloc(2, sizeof(double)));
    // The last element carries the test value, so a copy that took only the first one would be
    // noticed.
    d->value[1] = 12.5;
    if (dual) {
        dimension2_value_format* first = d->appearance->first_value;
        // The dual format is a separate copy. Pointing it at first_value would leave two fields of
        // the record owning one block when it is freed.
        d->appearance->dual_value = copy_dimension2_value_format(&first);
        d->dual_upper_tol_value[1] = 0.1;
    }
    d->ntext = 1;
    d->text = static_cast<Gco_char_block2**>(calloc(1, sizeof(Gco_char_block2*)));
    d->text[0] = create_dimension2_text(0);
    d->text[0]->nstxt = 1;
    d->text[0]->stxt = static_cast<dimension2_stxt**>(calloc(1, sizeof(dimension2_stxt*)));
    dimension2_stxt* s = create_dimension2_stxt(0);
    // The characters carry no terminator: their number is nchars alone, and it must match the
    // array allocated next.
    s->string->nchars = 2;
    s->string->chars = static_cast<int32_t*>(malloc(2 * sizeof(int32_t)));
    s->string->chars[0] = 'O';
    s->string->chars[1] = 'K';
    s->frame = make_frame(2);
    s->score = static_cast<dimension2_score*>(calloc(1, sizeof(dimension2_score)));
    store_fixed_text(s->params.font_name, DIM2_FONT_NAME_LEN, "Arial");
    d->text[0]->stxt[0] = s;
    d->text[0]->frame = make_frame(1);
    d->ngraphics = 2;
    d->graphics = static_cast<dimension2_graphic**>(calloc(2, sizeof(dimension2_graphic*)));
    for (int i = 0; i < 2; ++i) d->graphics[i] = static_cast<dimension2_graphic*>(calloc(1, sizeof(dimension2_graphic)));
    d->graphics[0]->sub_type = DIM2_GRAPHIC_PCURVE;
    d->graphics[0]->dim_graphics.values[2] = 99;   // not part of a reference: must not be copied
    d->graphics[0]->dim_graphics.gco_id = 17;
    // Sub type 7 is not a known kind, so the 5 stored below is expected to be missing from the
    // copy, where the value reads 0.0.
    d->graphics[1]->sub_type = 7;
    d->graphics[1]->dim_graphics.values[0] = 5;
    d->graphics[1]->nsymbols = 1;
    d->graphics[1]->term_symbols = static_cast<int32_t*>(malloc(sizeof(int32_t)));
    d->nsymbols = 1;
    d->term_symbols = static_cast<dimension2_symbol**>(calloc(1, sizeof(dimension2_symbol*)));
    d->term_symbols[0] = static_cast<dimension2_symbol*>(calloc(1, sizeof(dimension2_symbol)));
    d->term_symbols[0]->ngraphics = 1;
    d->term_symbols[0]->graphics = static_cast<int32_t*>(malloc(sizeof(int32_t)));
    d->ndatum = 1;
    d->datum = static_cast<dimension2_datum**>(calloc(1, sizeof(dimension2_datum*)));
    d->datum[0] = static_cast<dimension2_datum*>(calloc(1, sizeof(dimension2_datum)));
    d->datum[0]->dim_point = 2;
    return d;
}

}  // namespace

// Modes 0 and 1 leave dim_type at -1, while -1 and -2 set it to 0. Within each pair the second
// mode also creates the appearance. The type, the sub_type of -1 and the associative flag 'n' are
// the same in all four.
TEST(Dimension2Record, CreateModes)
{
    struct Case {
        int mode;
        int dim_type;
        bool appearance;
    };
    const Case cases[] = {{0, -1, false}, {1, -1, true}, {-1, 0, false}, {-2, 0, true}};
    for (const Case& c : cases) {
        dimension2* d = create_dimension2(c.mode);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->type, GCO_DIMENSION2);
        EXPECT_EQ(d->dim_type, c.dim_type) << c.mode;
        EXPECT_EQ(d->sub_type, -1);
        EXPECT_EQ(d->associative, 'n');
        EXPECT_EQ(d->appearance != nullptr, c.appearance) << c.mode;
        free_dimension2(&d);
    }
    // Mode 1 gives an appearance with blank content, a space as separator and a break position of
    // 0.0. Mode -2 gives one with usable defaults, such as "MM" and 0.5, but still no dual format.
    dimension2* blank = create_dimension2(1);
    EXPECT_EQ(blank->appearance->first_value->decimal_separator, ' ');
    EXPECT_EQ(blank->appearance->break_pos, 0.0);
    free_dimension2(&blank);
    dimension2* def = create_dimension2(-2);
    EXPECT_EQ(def->appearance->break_pos, 0.5);
    EXPECT_EQ(def->appearance->first_value->value_show, 1);
    EXPECT_EQ(def->appearance->first_value->angular_precision, 'l');
    EXPECT_STREQ(def->appearance->first_value->units, "MM");
    EXPECT_EQ(def->appearance->dual_value, nullptr);
    free_dimension2(&def);

    // As with create_dimension, an unknown mode prints an error and still yields a typed record
    // that must be freed.
    dimension2* bad = nullptr;
    std::string out = captured_output([&] { bad = create_dimension2(4); });
    EXPECT_EQ(out, gco_error_line(2, "create_dimension2"));
    EXPECT_EQ(bad->type, GCO_DIMENSION2);
    free_dimension2(&bad);

    Gco_char_block2* t = create_dimension2_text(0);
    EXPECT_EQ(t->params.proportional, 'y');
    EXPECT_EQ(t->params.mirror, 'n');
    free_dimension2_text(&t);
    dimension2_stxt* s = create_dimension2_stxt(0);
    // The string object exists even without characters, which is why the fixtures can set nchars
    // and chars on it straight after creation.
    ASSERT_NE(s->string, nullptr);
    EXPECT_EQ(s->string->nchars, 0);
    free_dimension2_stxt(&s);
}

// Equal values together with different addresses show that a block was duplicated and not shared.
// The copy takes the address of the source pointer, but the source stays intact and is freed
// separately.
TEST(Dimension2Record, CopyIsDeepAndDropsDualTolerancesWithoutDualFormat)
{
    for (bool dual : {false, true}) {
        dimension2* src = make_full_dimension2(dual);
        dimension2* copy = copy_dimension2(&src);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->dim_type, 15);
        EXPECT_EQ(copy->value[1], 12.5);
        EXPECT_NE(copy->value, src->value);
        // The source holds this array in both rounds, so its absence from the copy follows from
        // the missing dual format and not from missing data.
        EXPECT_EQ(copy->dual_upper_tol_value != nullptr, dual);
        if (dual) {
            EXPECT_EQ(copy->dual_upper_tol_value[1], 0.1);
        }
        EXPECT_NE(copy->appearance->first_value, src->appearance->first_value);
        dimension2_stxt* s = copy->text[0]->stxt[0];
        EXPECT_NE(s, src->text[0]->stxt[0]);
        EXPECT_EQ(s->string->chars[1], 'K');
        EXPECT_STREQ(s->params.font_name, "Arial");
        EXPECT_EQ(s->frame->graphics[1], 1);
        EXPECT_NE(s->frame->graphics, src->text[0]->stxt[0]->frame->graphics);
        EXPECT_NE(s->score, nullptr);
        EXPECT_EQ(copy->text[0]->frame->ngraphics, 1);
        EXPECT_EQ(copy->graphics[0]->dim_graphics.gco_id, 17);
        // The source has 99 here, but for a DIM2_GRAPHIC_PCURVE only the reference is carried
        // over, so the gco_id of 17 survives and this value reads zero.
        EXPECT_EQ(copy->graphics[0]->dim_graphics.values[2], 0.0);
        EXPECT_EQ(copy->graphics[1]->dim_graphics.values[0], 0.0);
        EXPECT_EQ(copy->term_symbols[0]->ngraphics, 1);
        EXPECT_EQ(copy->datum[0]->dim_point, 2);
        // Both records are released. If they still shared a block, the second call would free it
        // twice.
        free_dimension2(&copy);
        free_dimension2(&src);
    }
}

// Moves the failure point one allocation further in each round, until the copy gets through. Each
// earlier round must return null and print an error, never a partial record. The source is built
// before the loop, so its own allocations are not affected.
TEST(Dimension2Record, CopyFailsWholeOnAnyAllocationFailure)
{
    dimension2* src = make_full_dimension2(true);
    bool succeeded = false;
    // The limit of 60 has to stay above the number of allocations in one copy. If the fixture
    // grows past it, no round succeeds and the check after the loop fails.
    for (int n = 0; n < 60 && !succeeded; ++n) {
        gco_fail_alloc_after(n);
        dimension2* copy = nullptr;
        std::string out = captured_output([&] { copy = copy_dimension2(&src); });
        // -1 switches the injected failure off before the result is examined, so that it cannot
        // leak into later allocations.
        gco_fail_alloc_after(-1);
        if (copy) {
            succeeded = true;
            free_dimension2(&copy);
        } else {
            EXPECT_NE(out.find("%GCO_ERR% "), std::string::npos);
        }
    }
    EXPECT_TRUE(succeeded);
    exercise_allocation_failures([] { return create_dimension2(-2); }, [](dimension2* d) { free_dimension2(&d); });
    free_dimension2(&src);
}

TEST(Dimension2Record, FixedTextsAreCutToTheirWidth)
{
    char units[DIM2_UNITS_LEN];
    // The result 1 reports that text was lost: eleven letters become seven plus the terminator. A
    // text that fits returns 0.
    EXPECT_EQ(store_fixed_text(units, DIM2_UNITS_LEN, "MILLIMETRES"), 1);
    EXPECT_STREQ(units, "MILLIME");
    // The same buffer is used again, so a short text must fully replace the longer one. A null
    // text counts as empty and not as an error.
    EXPECT_EQ(store_fixed_text(units, DIM2_UNITS_LEN, "MM"), 0);
    EXPECT_STREQ(units, "MM");
    EXPECT_EQ(store_fixed_text(units, DIM2_UNITS_LEN, nullptr), 0);
    EXPECT_STREQ(units, "");
}

TEST(Dimension2Record, EntryDispatch)
{
    gco_data src[1] = {};
    gco_data dst[1] = {};
    src[0].header = create_entity_header(HEADER_CREATE_TYPE, GCO_DIMENSION2, 0, 0, 0, 0, 0);
    src[0].data = make_full_dimension2(true);
    ASSERT_EQ(copy_gco_data_entity(src, 0, dst, 0), 0);
    // The dispatch gets only the array and the index and finds the record type in the header, so
    // the data must be freed before the header. The copy made a header for dst too, and it needs
    // its own release.
    free_entity_data(src, 0);
    free_entity_data(dst, 0);
    free_entity_header(&src[0].header);
    free_entity_header(&dst[0].header);

    // A drawing dimension is freed by the dispatch but has no entry copy.
    src[0].header = create_entity_header(HEADER_CREATE_TYPE, GCO_DIMENSION, 0, 0, 0, 0, 0);
    src[0].data = create_dimension(-1, 1);
    // The refusal is reported as -1 and leaves the source usable, so it can still be freed through
    // the dispatch.
    EXPECT_EQ(copy_gco_data_entity(src, 0, dst, 0), -1);
    free_entity_data(src, 0);
    // Freeing the data clears the pointer in the entry but leaves the header to the caller.
    EXPECT_EQ(src[0].data, nullptr);
    free_entity_header(&src[0].header);
}
