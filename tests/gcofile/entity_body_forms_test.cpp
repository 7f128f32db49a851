// Body forms that whole-file round trips do not produce: older body versions read into the
// current records, the writer's forms of absent materials and parameters, presence flags
// other than 1, texts longer than their fixed-width fields, and unknown primitive kinds.
// Each case writes values by hand through a stream and reads them with the body reader.
#include "gcofile/entity_fixtures.h"
#include "gcofile/gco_annotation_bodies.h"
#include "gcofile/gco_dimension_bodies.h"
#include "gcofile/gco_file_stream.h"
#include "gcofile/gco_psol_bodies.h"
#include "gcofile/gco_bodies.h"
#include "gcofile/gco_test_support.h"

#include "model/annotation_records.h"
#include "model/assembly_records.h"
#include "model/dimension2_records.h"
#include "model/fsol_records.h"
#include "model/gco_alloc.h"
#include "model/materials.h"
#include "model/message_printers.h"
#include "model/psol_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

// Builds small streams value by value and checks the records that single body readers make from
// them. The test parameter is the file form, so each case runs in text and in binary.
// write_then_open fills a file, closes it and reopens it as `in`; the test then calls the readers
// in the order in which the bodies were written, because each one starts where the last stopped.
// Many cases use this as a check: a second body or a plain number after the first reads correctly
// only if the first reader took exactly its own values. The test frees the records it gets back.
class BodyFormsTest : public ::testing::TestWithParam<int> {
protected:
    // Writes the values of `write` into a file of the test's form and opens it for reading.
    void write_then_open(const std::function<void(gco_file_stream*, int*)>& write)
    {
        // The path is a member so that a test can open the same file again after this helper has
        // returned.
        path = dir.file("body.gco");
        gco_file_stream out{};
        // An ASSERT in a helper leaves only the helper, not the test that called it, so a test
        // goes on to its reads even when the file could not be prepared.
        ASSERT_EQ(0, open_gco_file_write(path.c_str(), GetParam(), &out));
        int status = 0;
        write(&out, &status);
        ASSERT_EQ(0, status);
        ASSERT_EQ(0, close_gco_file_write(&out));
        if (opened) close_gco_file_read(&in);  // a test may write and read more than one file
        ASSERT_EQ(0, open_gco_file_read(path.c_str(), &in));
        opened = true;
    }
    void TearDown() override
    {
        // A case that only writes never opens `in`, and the flag keeps it from being closed then.
        if (opened) close_gco_file_read(&in);
    }
    scratch_dir dir;
    progress_capture capture;
    std::string path;
    gco_file_stream in{};
    bool opened = false;
};

// The four put helpers do nothing once *st is nonzero and set it to -1 on the first failed write.
// A long run of puts therefore needs one check at its end, and the body writers take the same
// status pointer.
void put_i(gco_file_stream* s, int v, int* st)
{
    if (*st == 0 && put_gco_int(s, v)) *st = -1;
}
void put_d(gco_file_stream* s, double v, int* st)
{
    if (*st == 0 && put_gco_double(s, v)) *st = -1;
}
void put_c(gco_file_stream* s, char v, int* st)
{
    if (*st == 0 && put_gco_char(s, v)) *st = -1;
}
void put_s(gco_file_stream* s, const char* v, int* st)
{
    // The cast only satisfies the parameter type. String literals are passed here, so the text
    // must not be written to.
    if (*st == 0 && put_gco_string(s, const_cast<char*>(v))) *st = -1;
}

// Borrows the filled feature info of a sample groove, for bodies that carry one after their kind.
// The sample can go at once, as its values are already in the stream.
void put_sample_info(gco_file_stream* s, int* st)
{
    psol* p = make_sample_psol(PSOL_GROOVE);
    put_feature_info(s, static_cast<pgrve*>(p->sub)->feature_info, st);
    free_psol(&p);
}

}  // namespace

TEST_P(BodyFormsTest, OffsetAndHoleOfBodyVersion7)
{
    write_then_open([](gco_file_stream* s, int* st) {
        // The first number of a body is its version, the second its kind. In version 7 the offset
        // has numbers without texts, and the reader makes the texts from them: 2.5 becomes "2.5".
        put_i(s, 7, st);
        put_i(s, PSOL_OFFSET, st);
        put_sample_info(s, st);
        put_i(s, 12, st);
        put_d(s, 2.5, st);
        put_d(s, 0.1, st);
        put_i(s, 7, st);
        put_i(s, PSOL_HOLE, st);
        put_sample_info(s, st);
        put_i(s, 1, st);
        for (int n = 1; n <= 3; ++n) {
            put_d(s, n, st);
            put_s(s, ("t" + std::to_string(n)).c_str(), st);
        }
        put_i(s, 2, st);
        // This fourth pair goes to param5, not param4: after pairs 1 to 3 and the option 2, the
        // values 1.25, 6 and 7 end up in param5, param6 and param7.
        put_d(s, 1.25, st);
        put_s(s, "d4", st);
        put_d(s, 6, st);   // the next pair read is the sixth
        put_s(s, "t6", st);
        put_d(s, 7, st);
        put_s(s, "t7", st);
    });
    void* data = nullptr;
    ASSERT_EQ(0, get_psol(&in, &data));
    psol* offset = static_cast<psol*>(data);
    const pofst* o = static_cast<const pofst*>(offset->sub);
    EXPECT_EQ(o->option1, 12);
    EXPECT_STREQ(o->param1_text, "2.5");
    EXPECT_STREQ(o->param2_text, "0.1");
    free_psol(&offset);
    // The hole follows the offset directly, so this read succeeds only if the offset took no value
    // too many or too few.
    ASSERT_EQ(0, get_psol(&in, &data));
    psol* hole = static_cast<psol*>(data);
    const phole* h = static_cast<const phole*>(hole->sub);
    EXPECT_EQ(h->option2, 2);
    EXPECT_EQ(h->param5, 1.25);
    EXPECT_STREQ(h->param5_text, "d4");
    EXPECT_EQ(h->param6, 6);
    EXPECT_STREQ(h->param7_text, "t7");
    free_psol(&hole);
}

TEST_P(BodyFormsTest, PrimitiveKindsWithoutSubRecordOrUnknown)
{
    write_then_open([](gco_file_stream* s, int* st) {
        put_i(s, 8, st);
        put_i(s, PSOL_VOLUME, st);
        // For this kind the id 42 is the whole rest of the body; the next number already starts
        // another one.
        put_i(s, 42, st);
        put_i(s, 8, st);
        put_i(s, 40, st);
    });
    void* data = nullptr;
    ASSERT_EQ(0, get_psol(&in, &data));
    psol* v = static_cast<psol*>(data);
    EXPECT_EQ(v->gco_id, 42);
    free_psol(&v);
    // `data` still holds the address of the record just freed, so the null check below shows that
    // a failing read clears it.
    EXPECT_NE(0, get_psol(&in, &data));
    EXPECT_EQ(data, nullptr);
    EXPECT_NE(capture.text().find("Error unrecognised primitive type 40\n"), std::string::npos);
}

TEST_P(BodyFormsTest, PrismDirectionIsReadBackAsUnitVector)
{
    psol* p = make_sample_psol(PSOL_PRISM);
    plswp* prism = static_cast<plswp*>(p->sub);
    prism->vector[0] = prism->vector[1] = 0;
    // The vector (0, 0, 2) has length 2, so the unit vector expected back is (0, 0, 1).
    prism->vector[2] = 2;
    write_then_open([&](gco_file_stream* s, int* st) { put_psol(s, p, st); });
    free_psol(&p);
    void* data = nullptr;
    ASSERT_EQ(0, get_psol(&in, &data));
    psol* back = static_cast<psol*>(data);
    EXPECT_EQ(static_cast<plswp*>(back->sub)->vector[2], 1.0);
    free_psol(&back);
}

// This case opens its own stream because write_then_open asserts a status of 0, while here the
// write has to end with -1.
TEST_P(BodyFormsTest, MissingFeatureInfoFailsTheWrite)
{
    psol* p = create_psol(PSOL_CREATE, PSOL_SPHERE);
    p->sub = create_prot(-1);
    path = dir.file("w.gco");
    gco_file_stream out{};
    ASSERT_EQ(0, open_gco_file_write(path.c_str(), GetParam(), &out));
    int status = 0;
    put_psol(&out, p, &status);
    EXPECT_EQ(-1, status);
    close_gco_file_write(&out);
    free_psol(&p);
}

TEST_P(BodyFormsTest, CsolOfBodyVersion3HasNoList)
{
    write_then_open([](gco_file_stream* s, int* st) {
        put_i(s, 3, st);
        put_i(s, 1, st);
        // The first three numbers form the operation {4, 5, 6} and 7 is its operand. The file ends
        // there, so a reader that looked for a list count would run into the end of the file.
        for (int v : {4, 5, 6, 7}) put_i(s, v, st);
    });
    void* data = nullptr;
    ASSERT_EQ(0, get_csol(&in, &data));
    csol* c = static_cast<csol*>(data);
    EXPECT_EQ(c->noperations, 1);
    EXPECT_EQ(c->operations[0][2], 6);
    EXPECT_EQ(c->operands[0], 7);
    EXPECT_EQ(c->nlist, 0);
    EXPECT_EQ(c->list, nullptr);
    free_csol(&c);
}

TEST_P(BodyFormsTest, Dimension2OfBodyVersion7AndFlagsOtherThanOne)
{
    write_then_open([](gco_file_stream* s, int* st) {
        put_i(s, 7, st);
        put_i(s, 1, st);   // dim_type
        put_i(s, 0, st);   // sub_type
        put_i(s, 2, st);   // appearance flag 2: absent, nothing follows
        put_i(s, 4, st);   // picture_number
        put_i(s, 1, st);   // nvals, and no value factor in version 7
        // The tolerances come lower before upper: the third number, 0.2, is the one expected in
        // upper_tol_value.
        for (double v : {1.5, 0.1, 0.2}) put_d(s, v, st);
        put_i(s, 0, st);   // ntext
        // Two numbers of the same type follow each other here; the second, 0.25, is the projection
        // angle, and unequal values make a swap visible.
        put_d(s, 0.5, st);
        put_d(s, 0.25, st);
        put_c(s, 'y', st);
        put_i(s, 1, st);   // one line graphic: start x, start y, end y, end x
        put_i(s, 0, st);
        put_i(s, 0, st);
        for (double v : {1, 2, 4, 3}) put_d(s, v, st);
        put_c(s, 'y', st);
        for (int v : {1, 2, 3}) put_i(s, v, st);
        put_d(s, 0.35, st);
        put_i(s, 0, st);
        put_i(s, 0, st);   // nsymbols
        put_i(s, 0, st);   // ndatum
    });
    void* data = nullptr;
    ASSERT_EQ(0, get_dimension2(&in, &data)) << capture.text();
    dimension2* d = static_cast<dimension2*>(data);
    EXPECT_EQ(d->appearance, nullptr);
    // With no factor in the body the field stays at 0.0 and is not set to a neutral 1.0.
    EXPECT_EQ(d->value_factor, 0.0);
    EXPECT_EQ(d->picture_number, 4);
    EXPECT_EQ(d->upper_tol_value[0], 0.2);
    EXPECT_EQ(d->proj_angle, 0.25);
    const dimension2_line_geometry& l = d->graphics[0]->dim_graphics.dim_line;
    EXPECT_EQ(l.start[0], 1);
    EXPECT_EQ(l.start[1], 2);
    EXPECT_EQ(l.end[0], 3);
    EXPECT_EQ(l.end[1], 4);
    free_dimension2(&d);
}

TEST_P(BodyFormsTest, AbsentMaterialAndParameterInTheWritersForm)
{
    // The empty slot comes first, so the reader has to keep the position of the absent parameter:
    // index 0 stays null and index 1 is filled.
    material_parameter* params[2] = {nullptr, create_material_parameter(0)};
    // The material takes over the parameter record, which is why the test frees only the material.
    material* m = create_material(MATERIAL_CREATE_ADOPT, "m", "f", 1, 2, params, 0, nullptr);
    write_then_open([&](gco_file_stream* s, int* st) {
        put_material(s, nullptr, st);
        put_material(s, m, st);
        put_i(s, 99, st);
    });
    free_material(&m);
    void* data = nullptr;
    ASSERT_EQ(0, get_material(&in, &data));
    material* empty = static_cast<material*>(data);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty->name, "");
    free_material(&empty);
    ASSERT_EQ(0, get_material(&in, &data));
    material* back = static_cast<material*>(data);
    ASSERT_EQ(back->num_analysis_parameters, 2);
    EXPECT_EQ(back->analysis[0], nullptr);
    EXPECT_NE(back->analysis[1], nullptr);
    free_material(&back);
    int32_t next = 0;
    ASSERT_EQ(0, get_gco_int(&in, &next));
    EXPECT_EQ(next, 99);   // the rest of the file is still in step
}

TEST_P(BodyFormsTest, ParameterOfUnknownFormatKeepsItsCountOnly)
{
    // The format 'q' comes with a count of 2 but without items. The 5 written after the parameter
    // shows that the reader does not look for two items that are not there.
    material_parameter* p = create_material_parameter(MATERIAL_PARAMETER_CREATE, 'u', 3, "odd", 'q', 2, nullptr);
    write_then_open([&](gco_file_stream* s, int* st) {
        put_material_parameter(s, p, st);
        put_i(s, 5, st);
    });
    free_material_parameter(&p);
    material_parameter* back = nullptr;
    ASSERT_EQ(0, get_material_parameter(&in, &back));
    EXPECT_EQ(back->numitems, 2);
    EXPECT_EQ(back->format, 'q');
    free_material_parameter(&back);
    int32_t next = 0;
    ASSERT_EQ(0, get_gco_int(&in, &next));
    EXPECT_EQ(next, 5);
}

TEST_P(BodyFormsTest, LongTextsAreCutWithAWarning)
{
    const std::string long_font(40, 'F');
    write_then_open([&](gco_file_stream* s, int* st) {
        // A value format whose units text is ten characters long.
        for (int v : {1, 2, 3, 4}) put_i(s, v, st);
        // Four single characters stand between the fourth and the fifth integer; the 5 after them
        // is the tolerance type checked below.
        for (char c : {'d', '.', 'y', 'n'}) put_c(s, c, st);
        put_i(s, 5, st);
        put_i(s, 1, st);
        put_s(s, "MILLIMETRE", st);
        // A text with no lines and a 40-character font name.
        put_i(s, 0, st);
        for (double v : {0.0, 0.0, 0.0}) put_d(s, v, st);
        for (char c : {'l', 'b', 'y', 'n'}) put_c(s, c, st);
        for (int k = 0; k < 7 + 9; ++k) put_d(s, 1, st);
        put_i(s, 3, st);
        put_s(s, long_font.c_str(), st);
    });
    dimension2_value_format* f = nullptr;
    ASSERT_EQ(0, get_dimension2_value_format(&in, &f));
    // Ten characters are cut to the seven that the field takes: "MILLIMETRE" becomes "MILLIME".
    EXPECT_STREQ(f->units, "MILLIME");
    EXPECT_EQ(f->tolerance_type, 5);
    std::free(f);
    text* t = nullptr;
    // The cut applies to the record, not to the stream: all ten characters must have been
    // consumed, or the left-over "TRE" would be read as the start of this text.
    ASSERT_EQ(0, get_char_block(&in, &t));
    // The 40-character name keeps its first 19 characters and is still a terminated string.
    EXPECT_EQ(std::string(t->font_name), long_font.substr(0, 19));
    EXPECT_EQ(t->font_id, 3);
    free_text(&t);
    std::string printed = capture.text();
    EXPECT_NE(printed.find("\"MILLIMETRE\" longer than 7 characters"), std::string::npos) << printed;
    EXPECT_NE(printed.find("longer than 19 characters"), std::string::npos);
}

TEST_P(BodyFormsTest, EmptyBodiesOfTheEdgeCases)
{
    // A cross hatch with nothing in it, a constraint without geometry, a thicken feature
    // without values and a shell without thicken entries.
    psol* thicken = create_psol(PSOL_CREATE, PSOL_THICKEN);
    pthck t = {};
    psol* sample = make_sample_psol(PSOL_GROOVE);
    // `t` only points to the sample's feature info, so the sample has to live until the thicken
    // feature has been created and written.
    t.feature_info = static_cast<pgrve*>(sample->sub)->feature_info;
    // Cleared before create_pthck is called, so that the feature is built with a count of zero.
    t.feature_info->nlist2 = 0;
    thicken->sub = create_pthck(PSOL_CREATE, &t);
    write_then_open([&](gco_file_stream* s, int* st) {
        xhatch* x = create_xhatch(0);
        put_xhatch(s, x, st);
        free_xhatch(&x);
        gco_constraint* c = create_gco_constraint(0, 0, 0, nullptr);
        put_constraint(s, c, st);
        free_gco_constraint(&c);
        put_psol(s, thicken, st);
    });
    free_psol(&sample);
    free_psol(&thicken);
    void* data = nullptr;
    ASSERT_EQ(0, get_xhatch(&in, &data));
    xhatch* x = static_cast<xhatch*>(data);
    // An empty hatch comes back with type -1 and null arrays, so code that walks the arrays has to
    // go by the counts.
    EXPECT_EQ(x->hatch_type, -1);
    EXPECT_EQ(x->graphics, nullptr);
    EXPECT_EQ(x->lines, nullptr);
    free_xhatch(&x);
    ASSERT_EQ(0, get_constraint(&in, &data));
    gco_constraint* c = static_cast<gco_constraint*>(data);
    EXPECT_EQ(c->geometry, nullptr);
    free_gco_constraint(&c);
    ASSERT_EQ(0, get_psol(&in, &data));
    psol* back = static_cast<psol*>(data);
    EXPECT_EQ(static_cast<pthck*>(back->sub)->values, nullptr);
    free_psol(&back);
}

TEST_P(BodyFormsTest, NegativeDetailCountReadsAsAnEmptyDetail)
{
    // A detail body of version 1 with member count -3, then a detail with two members: the
    // first reads as an empty detail (its live entry must hold a record) and the stream stays
    // in step for the next.
    write_then_open([&](gco_file_stream* s, int* st) {
        put_i(s, 1, st);
        // No members follow the negative count. Taken as 3, it would swallow the 1, 2 and 7 of the
        // next detail.
        put_i(s, -3, st);
        put_i(s, 1, st);
        put_i(s, 2, st);
        put_i(s, 7, st);
        put_i(s, 9, st);
    });
    void* data = nullptr;
    ASSERT_EQ(0, get_detail(&in, &data));
    detail* empty = static_cast<detail*>(data);
    ASSERT_NE(empty, nullptr);
    // The count is stored as 0 and not as -3, so loops and size calculations on the record see an
    // ordinary empty detail.
    EXPECT_EQ(empty->num_ents, 0);
    EXPECT_EQ(empty->items, nullptr);
    free_detail(&empty);
    ASSERT_EQ(0, get_detail(&in, &data));
    detail* d = static_cast<detail*>(data);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->num_ents, 2);
    EXPECT_EQ(d->items[0], 7);
    EXPECT_EQ(d->items[1], 9);
    free_detail(&d);
}

TEST_P(BodyFormsTest, FacetLoopAllocationFailuresNameTheirObject)
{
    // One vertex, one facet of one loop holding that vertex; the loop array is the last
    // allocation of the read, so failing it reaches the named message of each body.
    struct Case {
        int (*read)(gco_file_stream*, void**);
        // Chooses both the layout that is written and the function that frees the result.
        bool fsol2;
        const char* message;
    };
    const Case cases[] = {{get_fsol, false, "Error in creation of fsol object\n"},
                          {get_fsol2, true, "Error in creation of fsol2 object\n"}};
    for (const Case& c : cases) {
        write_then_open([&](gco_file_stream* s, int* st) {
            put_i(s, 1, st);  // body version (with colours)
            put_i(s, 1, st);  // nverts
            put_i(s, 1, st);  // nfacets
            // fsol2 has six numbers for each vertex, position and normal; fsol has three and gives
            // a normal for each facet instead.
            for (int k = 0; k < (c.fsol2 ? 6 : 3); k++) put_d(s, 0.5, st);  // vertex (and normal)
            if (c.fsol2) {
                put_i(s, 3, st);  // kind
                put_i(s, 1, st);  // nloops
                put_i(s, 0, st);  // extra
                put_i(s, 0, st);
            } else {
                put_i(s, 1, st);  // nloops
                for (int k = 0; k < 3; k++) put_d(s, 1.0, st);  // facet normal
            }
            put_i(s, 1, st);  // loop of one index
            put_i(s, 0, st);
            put_i(s, 5, st);  // colour
            if (c.fsol2) put_i(s, 0, st);  // nfaces
        });
        void* data = nullptr;
        // Count the allocations of a successful read, then fail the loop array's.
        long allocations = 0;
        // Allows one more allocation each round until the named message appears. A read that
        // succeeds also ends the loop, and the check after it then fails if the message never
        // came.
        for (;; allocations++) {
            // write_then_open left the stream open and each round reads to some point within it,
            // so it is closed and reopened to start again at the first value.
            close_gco_file_read(&in);
            ASSERT_EQ(0, open_gco_file_read(path.c_str(), &in));
            gco_fail_alloc_after(allocations);
            const int r = c.read(&in, &data);
            gco_fail_alloc_after(-1);
            if (r == 0) break;
            // The text of the first case cannot satisfy the second: "fsol object" does not occur
            // in "fsol2 object".
            if (capture.text().find(c.message) != std::string::npos) break;
            // Stops the sweep after 20 allocations, far more than a body with one vertex and one
            // facet should need.
            ASSERT_LT(allocations, 20);
        }
        EXPECT_NE(capture.text().find(c.message), std::string::npos) << c.message;
        if (data) {
            if (c.fsol2) {
                fsol2* f = static_cast<fsol2*>(data);
                free_fsol2(&f);
            } else {
                fsol* f = static_cast<fsol*>(data);
                free_fsol(&f);
            }
        }
    }
}

// The names replace the default numbers, so a single form can be picked with a filter, for example
// BothForms/BodyFormsTest.CsolOfBodyVersion3HasNoList/Text.
INSTANTIATE_TEST_SUITE_P(BothForms, BodyFormsTest, ::testing::Values(TEXT, BINARY),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param == TEXT ? "Text" : "Binary"; });
