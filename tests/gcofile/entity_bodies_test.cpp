// Bodies of the annotation, dimension, primitive, CSG and material entities: whole-file
// round trips in both forms (a second write of what was read is byte for byte the first),
// the field values that the file layout could put in the wrong place, damaged and cut
// files, and allocation failures while reading.
#include "gcofile/entity_fixtures.h"
#include "gcofile/gco_file.h"
#include "gcofile/gco_test_support.h"

#include "model/annotation_records.h"
#include "model/assembly_records.h"
#include "model/dimension2_records.h"
#include "model/dimension_records.h"
#include "model/gco_alloc.h"
#include "model/gco_entries.h"
#include "model/materials.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Sends the sample entries through put_gco_file and read_gco_file and compares what returns: first
// as bytes, then field by field, then with files cut short and with allocations that fail. The
// tests follow one pattern: make the sample entries, write them to a scratch file, read them into
// a zeroed gco_block, check, and free the block. The fixture keeps changes to the globals
// units_factor and error_count from carrying over into the next test.
class EntityBodiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only error_count starts from 0 here; units_factor keeps the value it had. TearDown puts
        // both back, also after a failed assertion.
        saved_units = units_factor;
        saved_errors = error_count;
        error_count = 0;
    }
    void TearDown() override
    {
        units_factor = saved_units;
        error_count = saved_errors;
    }
    // Writes the entries, reads them back into `block` and returns the file's bytes.
    std::string write_and_read(std::vector<gco_data>& items, int mode, gco_block* block, const std::string& name)
    {
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so fit only
        // void functions. After a failed write the helper therefore still goes on to read.
        std::string path = dir.file(name);
        EXPECT_EQ(0, put_gco_file(path.c_str(), mode, items.data(), static_cast<int>(items.size())));
        EXPECT_EQ(static_cast<int>(items.size()), read_gco_file(path.c_str(), block)) << capture.text();
        return read_whole_file(path);
    }
    scratch_dir dir;
    progress_capture capture;
    double saved_units = 1;
    int saved_errors = 0;
};

// The cast is unchecked: T must be the record type that goes with the entry's header type, and i
// must lie inside the block. The pointer is good only until free_gco_block.
template <class T>
const T* record_of(const gco_block& block, int i)
{
    return static_cast<const T*>(block.items[i].data);
}

// Index of the first entry of `type` in the sample entries (and so in the block read back).
int first_of(const std::vector<gco_data>& items, int type)
{
    // Callers add to this index to reach later entries of the same type, so the type must occur in
    // the sample; -1 says that it does not.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].header->type == type) return static_cast<int>(i);
    return -1;
}

}  // namespace

TEST_F(EntityBodiesTest, EveryTypeRoundTripsByteForByteInBothForms)
{
    for (int mode : {TEXT, BINARY}) {
        SCOPED_TRACE(mode == TEXT ? "text" : "binary");
        std::vector<gco_data> items = make_sample_annotation_entries();
        gco_block block{};
        std::string first = write_and_read(items, mode, &block, "first.gco");
        ASSERT_EQ(static_cast<int>(items.size()), block.count);
        for (int i = 0; i < block.count; ++i) {
            EXPECT_EQ(items[i].he_id, block.items[i].he_id);
            EXPECT_EQ(items[i].header->type, block.items[i].header->type);
            // Only presence is compared, since the record read back lies at another address; the
            // contents are compared through the second write below.
            EXPECT_EQ(items[i].data != nullptr, block.items[i].data != nullptr) << i;
        }
        std::string second_path = dir.file("second.gco");
        ASSERT_EQ(0, put_gco_file(second_path.c_str(), mode, block.items, block.count));
        // On a mismatch EXPECT_TRUE reports just false, where EXPECT_EQ would print both whole
        // files.
        EXPECT_TRUE(first == read_whole_file(second_path));
        free_gco_block(&block);
        free_sample_entries(items);
    }
}

// Comparing bytes cannot show a field that the writer leaves out, as it is missing from both
// files, nor two swapped fields that hold equal values. So the values themselves are checked here.
TEST_F(EntityBodiesTest, FieldsComeBackWhereTheyBelong)
{
    std::vector<gco_data> items = make_sample_annotation_entries(true);
    gco_block block{};
    write_and_read(items, BINARY, &block, "fields.gco");
    // The absent material comes back as an empty one: a live entry always holds a record.
    const material* absent = record_of<material>(block, first_of(items, GCO_MATERIAL) + 1);
    ASSERT_NE(absent, nullptr);
    EXPECT_STREQ(absent->name, "");
    EXPECT_EQ(absent->num_analysis_parameters, 0);

    const text* t = record_of<text>(block, first_of(items, GCO_TEXT));
    ASSERT_EQ(t->nlines, 2);
    // 300 needs more than eight bits; passed through a single byte it would come back as 300 - 256
    // = 44.
    EXPECT_EQ(t->string[0].gco_chars[1], 300);
    EXPECT_EQ(t->string[1].nchars, 0);
    EXPECT_EQ(t->orient[2][1], 7.0);
    EXPECT_EQ(t->params.vjustification, 'm');
    EXPECT_EQ(t->params.inter_char_spacing, 0.3);
    EXPECT_STREQ(t->font_name, "Helvetica");

    const xhatch* x = record_of<xhatch>(block, first_of(items, GCO_XHATCH));
    EXPECT_EQ(x->type, GCO_XHATCH);
    EXPECT_EQ(x->nbnd_graphics[1], 2);
    // The file holds the end of a line with y before x, so 4 comes before 3 there. Storing the
    // numbers in file order would swap these two.
    EXPECT_EQ(x->graphics[0]->dim_graphics.dim_line.end[0], 3);
    EXPECT_EQ(x->graphics[0]->dim_graphics.dim_line.end[1], 4);
    EXPECT_EQ(x->graphics[2]->dim_graphics.gco_id, 3);
    EXPECT_EQ(x->lines[1]->end[1], 3.5);

    const cst* c = record_of<cst>(block, first_of(items, GCO_CST));
    ASSERT_EQ(c->nitems, 6);
    EXPECT_EQ(c->flags, -2);
    EXPECT_EQ(c->items[1].minor_code, 2);
    // Index 5 is the last of the six coordinates of two points, so it is right only if both points
    // were read in full.
    EXPECT_EQ(c->items[4].extra_points[5], 6.5);   // code 115: two extra points
    EXPECT_EQ(*c->items[3].extra_value, 12.5);     // code 105
    EXPECT_EQ(c->items[2].extra_value, nullptr);   // code 10
    EXPECT_EQ(c->items[5].extra_points, nullptr);  // code 0

    const material* m = record_of<material>(block, first_of(items, GCO_MATERIAL));
    EXPECT_STREQ(m->name, "Steel, mild");
    ASSERT_EQ(m->num_analysis_parameters, 2);
    EXPECT_EQ(m->analysis[1], nullptr);   // an absent parameter reads back as absent
    // The float is widened to a double in the file and narrows back to exactly 0.1f, so an exact
    // comparison holds.
    EXPECT_EQ(m->render[3]->item[0].f, 0.1f);
    EXPECT_STREQ(m->render[4]->item[1].t, "shiny, bright");

    const dimension* d = record_of<dimension>(block, first_of(items, GCO_DIMENSION));
    EXPECT_EQ(d->type, 0);
    EXPECT_EQ(d->upper_tol_value[1], 0.1);
    EXPECT_EQ(d->lower_tol_value[1], -0.1);
    // Slot 5 is filled while slot 4 is empty: each slot keeps its own presence, and the filled
    // ones are not moved to the front.
    ASSERT_NE(d->suffix[5], nullptr);
    EXPECT_EQ(d->suffix[4], nullptr);
    EXPECT_NE(d->text[9], nullptr);
    EXPECT_EQ(d->dimline[0]->end[1], 9);
    EXPECT_EQ(d->extline[1]->start[0], -3);
    EXPECT_STREQ(d->appearance->second_mode, "INCH");

    const dimension2* d2 = record_of<dimension2>(block, first_of(items, GCO_DIMENSION2));
    EXPECT_EQ(d2->value_factor, 25.4);
    EXPECT_EQ(d2->dual_upper_tol_value[1], -4.25);
    EXPECT_EQ(d2->graphics[1]->dim_graphics.dim_arc.end_angle, 2.5);
    EXPECT_EQ(d2->graphics[4]->sub_type, 7);
    EXPECT_EQ(d2->text[0]->stxt[1]->string->chars[0], 0x35'98c3);   // the UTF-8 bytes as they stood
    EXPECT_EQ(d2->text[0]->stxt[1]->score->dist, 0.75);
    EXPECT_EQ(d2->term_symbols[0]->position[1], 9);
    EXPECT_EQ(d2->datum[1]->dim_point, 50);
    const dimension2* plain = record_of<dimension2>(block, first_of(items, GCO_DIMENSION2) + 1);
    EXPECT_EQ(plain->dual_lower_tol_value, nullptr);

    // The primitives stand in the sample in order of kind, beginning with kind 1 at index p, so
    // kind k is at p + k - 1.
    const int p = first_of(items, GCO_PSOL);
    const plswp* prism = static_cast<const plswp*>(record_of<psol>(block, p + PSOL_PRISM - 1)->sub);
    // The expected number contains the kind, which exposes a record that was taken from another
    // primitive's place.
    EXPECT_EQ(prism->option2, 100 * PSOL_PRISM + 16);
    EXPECT_STREQ(prism->param5_text, "p15*2");
    EXPECT_EQ(prism->contour->solids[0]->domains[0]->curves[2], 23);
    const pshll* shell = static_cast<const pshll*>(record_of<psol>(block, p + PSOL_SHELL - 1)->sub);
    ASSERT_EQ(shell->nthicken, 2);
    EXPECT_STREQ(shell->thicken[0]->value_texts[1], "th");
    EXPECT_EQ(shell->thicken[1]->values, nullptr);
    EXPECT_EQ(record_of<psol>(block, p + PSOL_ISOL - 1)->gco_id, 77);
    const pvfll* vf = static_cast<const pvfll*>(record_of<psol>(block, p + PSOL_VFILLET - 1)->sub);
    EXPECT_STREQ(vf->edges[0]->points[1]->param1_text, "r5");
    const csol* cs = record_of<csol>(block, first_of(items, GCO_CSOL));
    EXPECT_EQ(cs->operations[1][2], 6);
    EXPECT_EQ(cs->list[0], 9);

    free_gco_block(&block);
    free_sample_entries(items);
}

TEST_F(EntityBodiesTest, MaterialsArePrintedAfterReading)
{
    std::vector<gco_data> items = make_sample_annotation_entries();
    int saved_info = info_on;
    // Printing is switched on just for this write and read, and the old setting is back before the
    // first check.
    info_on = 1;
    gco_block block{};
    write_and_read(items, TEXT, &block, "material.gco");
    info_on = saved_info;
    std::string printed = capture.text();
    EXPECT_NE(printed.find("GCO MATERIAL OBJECT STRUCTURE"), std::string::npos);
    // In the text form a comma also separates values, so the name comes out whole only if the
    // comma inside it does not end the string.
    EXPECT_NE(printed.find("rd->name = Steel, mild"), std::string::npos);
    // The newline belongs to the check: a float printed with more digits, such as 0.1000000015,
    // would not match.
    EXPECT_NE(printed.find("rd->render[3]->item[0].float_value = 0.1\n"), std::string::npos);
    EXPECT_NE(printed.find("rd->render[4]->item[1].text_value = shiny, bright"), std::string::npos);
    free_gco_block(&block);
    free_sample_entries(items);
}

TEST_F(EntityBodiesTest, CutFilesFailWithoutLeaks)
{
    for (int mode : {BINARY, TEXT}) {
        std::vector<gco_data> items = make_sample_annotation_entries();
        std::string path = dir.file("full.gco");
        ASSERT_EQ(0, put_gco_file(path.c_str(), mode, items.data(), static_cast<int>(items.size())));
        free_sample_entries(items);
        std::string bytes = read_whole_file(path);
        std::string cut_path = dir.file("cut.gco");
        // 17 leaves 1 when divided by 8, so successive cuts move through all byte positions of an
        // eight-byte value. The larger text step keeps the number of reads down.
        const size_t step = mode == TEXT ? 53 : 17;
        for (size_t length = 0; length < bytes.size(); length += step) {
            // Past the last comma only the final value gets shorter, and the file may still read
            // as complete. With the last comma at offset 500, a cut to 500 bytes is tested and one
            // to 501 is passed over.
            if (mode == TEXT && length > bytes.find_last_of(',')) continue;
            write_whole_file(cut_path, bytes.substr(0, length));
            gco_block block{};
            EXPECT_EQ(-1, read_gco_file(cut_path.c_str(), &block)) << length;
            // A failed read may leave entries in the block. Those with a negative he_id must hold
            // no record, and the block must still be fit for free_gco_block.
            for (int i = 0; i < block.count; ++i)
                if (block.items[i].he_id < 0) {
                    EXPECT_EQ(block.items[i].data, nullptr) << length << " " << i;
                }
            free_gco_block(&block);
        }
    }
}

TEST_F(EntityBodiesTest, ReadingSurvivesEveryAllocationFailure)
{
    // These are shallow copies that share their records with `all`, so only `all` is freed at the
    // end; freeing both would release the records twice.
    std::vector<gco_data> items;
    std::vector<gco_data> all = make_sample_annotation_entries();
    // One entry of each deep type keeps the sweep short.
    for (int type : {GCO_TEXT, GCO_XHATCH, GCO_CST, GCO_CONSTRAINT, GCO_SKETCH, GCO_EXPRESSION, GCO_MATERIAL,
                     GCO_DIMENSION, GCO_DIMENSION2})
        items.push_back(all[static_cast<size_t>(first_of(all, type))]);
    for (int kind : {PSOL_PRISM, PSOL_SHELL, PSOL_VFILLET, PSOL_PLANE})
        items.push_back(all[static_cast<size_t>(first_of(all, GCO_PSOL) + kind - 1)]);
    std::string path = dir.file("sweep.gco");
    ASSERT_EQ(0, put_gco_file(path.c_str(), BINARY, items.data(), static_cast<int>(items.size())));
    bool succeeded = false;
    // Each round lets a larger number of allocations through before one fails, until n is large
    // enough for the whole read. The limit of 3000 keeps a read that never succeeds from looping
    // for ever.
    for (int n = 0; n < 3000 && !succeeded; ++n) {
        gco_block block{};
        gco_fail_alloc_after(n);
        testing::internal::CaptureStdout();
        int result = read_gco_file(path.c_str(), &block);
        testing::internal::GetCapturedStdout();
        // The failure is switched off before anything else runs, so that it cannot strike an
        // allocation outside the read.
        gco_fail_alloc_after(-1);
        succeeded = result == static_cast<int>(items.size());
        free_gco_block(&block);
    }
    EXPECT_TRUE(succeeded);
    free_sample_entries(all);
}
