// Whole-file reading and writing: round trips in both forms, the entity frame, damaged
// files (every truncation, wrong counts, unknown types), and the writer's results.
#include "gcofile/gco_file.h"
#include "gcofile/gco_test_support.h"

#include "model/attributes.h"
#include "model/drawing_records.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/gco_alloc.h"
#include "model/relations.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Releases what the entries point to, not the array itself, which stays with the caller's vector.
// The record goes first, while the header that holds its type is still attached. Entries may lack
// a header, attributes or relations, so those three are tested before their release.
void free_entries(gco_data* items, int count)
{
    for (int i = 0; i < count; ++i) {
        free_entity_data(items, i);
        if (items[i].header) free_entity_header(&items[i].header);
        if (items[i].attributes) free_attributes(&items[i].attributes);
        if (items[i].relations) free_relations(&items[i].relations);
    }
}

// Builds a header whose neighbouring fields mostly differ (layer 7, extra 3, flag_a 'y', visible
// 'n'), so that two fields swapped by the writer or reader show up in a comparison. Fields not set
// here stay zero from calloc. The type is narrowed to int8_t, so it must lie within -128 to 127.
// The caller releases the header with free_entity_header.
entity_header* make_header(int type, char state = 'n')
{
    entity_header* h = static_cast<entity_header*>(std::calloc(1, sizeof(entity_header)));
    h->type = static_cast<int8_t>(type);
    h->layer = 7;
    h->space_flag = 'm';
    h->header_extra = 3;
    h->flag_a = 'y';
    h->visible = 'n';
    h->state = state;
    return h;
}

// A block of every drawing-side type with attributes of every value type and relations.
std::vector<gco_data> make_sample_entries()
{
    std::vector<gco_data> items(8);
    for (size_t i = 0; i < items.size(); ++i) {
        // Ids start at 100, so an entry's he_id cannot be mistaken for its index. The three dead
        // entries below replace theirs.
        items[i].he_id = static_cast<int32_t>(i) + 100;
        items[i].mark = -1;
    }
    // The two bytes of each word differ, so a word that comes back with its bytes swapped does not
    // compare equal.
    const uint16_t layer_words[2] = {0x8001, 0x0102};
    const uint16_t entity_words[1] = {0xBEEF};
    const int32_t view_ids[3] = {2, 3, 9};
    items[0].header = make_header(GCO_DRAWING);
    // Layer mask count 20 needs two 16-bit words and entity mask count 9 needs one, which matches
    // the sizes of the arrays passed. The view count 3 likewise matches view_ids.
    items[0].data = create_drawing(DRAWING_CREATE, "Sheet:1", 4, 25.4, 0.0, 0.0, 420.0, 297.0, 0.5, 3, view_ids, 20,
                                   layer_words, 9, entity_words, 1000, 2000);
    // A quarter turn about z. It differs from its transpose, so rows and columns exchanged on the
    // way would be noticed.
    const double orient[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    items[1].header = make_header(GCO_VIEW);
    // The name holds a comma and double quotes, the characters most likely to upset a text form
    // that separates values with commas. The layer mask count is negative here, and the comparison
    // expects it back with its sign.
    items[1].data = create_view(VIEW_CREATE_DISPLAY, "Front, \"main\"", 2, 5, 1.0, 2.0, 3.0, 4.0, -5.0, 5.0, 2.0, 2.0,
                                0.25, 0.5, orient, -20, layer_words, 16, entity_words, 1, 0.1, 0.2, 0.3, 1, 2, 3, 4,
                                1.5, 5, 6, 7, 8, 2.5, 9, 10, 11, 12, 13, 14);
    items[2].header = make_header(GCO_ESPACE);
    items[2].data = create_espace(ESPACE_CREATE, "space", 1.0, 2.0, 3.0, 1.0, 1.0, 2.0, orient);
    // The two axes are perpendicular (1*1 + 1*-1 = 0) but have length sqrt(2), not 1.
    const double origin[3] = {1, 2, 3}, xvec[3] = {1, 1, 0}, yvec[3] = {1, -1, 0};
    items[3].header = make_header(GCO_VIEW_3D);
    items[3].data = create_view_3d(VIEW_3D_CREATE_COPY, "Active View", origin, xvec, yvec, 0, 2.5, 1, -1.0, 1.0, 1,
                                   50.0, -1.0, 2.0, -3.0, 4.0);
    // Placeholders of the three dead kinds.
    items[4].header = make_header(0, 'g');
    // A dead entry carries its kind in he_id, in place of the 104 given by the loop. Its header
    // has type 0 and state 'g', and it has no record.
    items[4].he_id = GCO_DEAD_REDUNDANT_EDGE;
    items[5].header = make_header(0, 'g');
    items[5].he_id = GCO_DEAD_DELETED;
    // Differs from the -1 in the other entries, so a mark that is not stored per entry would be
    // seen.
    items[5].mark = -999;
    items[6].header = make_header(0, 'g');
    items[6].he_id = GCO_DEAD_REDUNDANT_VERTEX;
    items[7].header = make_header(GCO_DRAWING);
    // A drawing made with operation -1 and no contents passed. It still has to go through the
    // writer and back like the filled one.
    items[7].data = create_drawing(-1);

    // Values chosen at awkward places: 0.1 has no exact binary form, 65536 does not fit in 16
    // bits, -32768 is the lowest short, 0xE9 is negative where char is signed, and one text
    // contains a line feed.
    unsigned char bits[3] = {0xA5, 0x0F, 0x80};
    int32_t ints[2] = {-7, 65536};
    double reals[3] = {0.1, -2.5e300, 3};
    float floats[2] = {0.1f, -3.5f};
    const char* texts[2] = {"first", "second\nline"};
    char chars[3] = {'a', static_cast<char>(0xE9), 'z'};
    int16_t shorts[2] = {-32768, 1234};
    // Six groups follow the count, each of key, flag, name, value type, number of values and
    // array. The number must match the array, since a variable argument list carries no sizes. The
    // 100-character name is a temporary that lives until the end of this statement; it is expected
    // back cut to 79 characters.
    items[0].attributes = create_attributes(ATTR_CREATE_ARRAYS, 6, 1001, 'k', "TAG", 't', 2, texts, 5, 'u',
                                            std::string(100, 'n').c_str(), 'i', 2, ints, 6, 'u', "reals", 'd', 3,
                                            reals, 7, 'u', "floats", 'f', 2, floats, 8, 'k', "chars", 'c', 3, chars,
                                            9, 'k', "shorts", 's', 2, shorts);
    // A key-1 bit string of 20 bits and a key-2 fixed record.
    attributes* more = create_attributes(ATTR_CREATE_VARARGS, 1, 1, 'k', "VIEW ENT VIS BITMASK", 'i', 2, 20, 0);
    // The second value was passed as a plain 0 and is replaced here by a pointer to the bits. 20
    // bits fill two bytes and half of a third, hence three bytes. They come from malloc because
    // they become part of the attribute list.
    more->items[0].values[1].bits = static_cast<unsigned char*>(std::malloc(3));
    std::memcpy(more->items[0].values[1].bits, bits, 3);
    // The source list is freed on the next line, so the entry's attributes must not depend on it
    // afterwards. The same holds for the fixed record below.
    modify_attributes(&items[1].attributes, '=', &more);
    free_attributes(&more);
    attributes* fixed = create_attributes(ATTR_CREATE_VARARGS, 1, 2, 'u', "fixed", 'i', 8, 1, 2, 3, 4, 5, 6, 7, 8);
    // The record is declared as eight integers, but slots 2 and 4 hold reals: the 3 and the 5
    // passed above give way to 2.75 and -0.125. The other slots keep 1, 2, 4, 6, 7 and 8.
    fixed->items[0].values[2].d = 2.75;
    fixed->items[0].values[4].d = -0.125;
    modify_attributes(&items[2].attributes, '=', &fixed);
    free_attributes(&fixed);
    // One relation has a negative id and an id beyond 16 bits, so both sign and width have to
    // survive.
    relation rel[2] = {{'a', 1, 2}, {'z', -3, 400000}};
    items[3].relations = create_relations(1701, 2, rel);
    // The vector owns only the entries themselves. What they point to must be released with
    // free_entries.
    return items;
}

// Compares a, as written, with b, as read back. The ASSERT macros leave only this helper, so after
// a mismatch the calling test carries on with its next check.
void expect_same_attributes(const attributes* a, const attributes* b, bool text_mode)
{
    // A missing list and an empty one count as the same, in either direction.
    if (!a || a->count == 0) {
        EXPECT_TRUE(!b || b->count == 0);
        return;
    }
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(a->count, b->count);
    for (int i = 0; i < a->count; ++i) {
        const attribute& x = a->items[i];
        const attribute& y = b->items[i];
        EXPECT_EQ(x.unknown_flag, y.unknown_flag);
        EXPECT_EQ(x.key, y.key);
        // Names come back with at most 79 characters: the 100-character name of the sample returns
        // as its first 79.
        EXPECT_EQ(std::string(x.name).substr(0, 79), y.name);
        EXPECT_EQ(x.value_type, y.value_type);
        // A bit string is compared by its bit count and its bytes. The general loop below must be
        // skipped, because values[1] holds a pointer, which differs between two equal lists.
        if (x.key == 1) {
            ASSERT_EQ(2, y.nvalues);
            EXPECT_EQ(x.values[0].i, y.values[0].i);
            EXPECT_EQ(0, std::memcmp(x.values[1].bits, y.values[1].bits, attribute_bit_bytes(x.values[0].i)));
            continue;
        }
        ASSERT_EQ(x.nvalues, y.nvalues);
        for (int v = 0; v < x.nvalues; ++v) {
            switch (x.value_type) {
            case 'c': EXPECT_EQ(x.values[v].c, y.values[v].c); break;
            case 's': EXPECT_EQ(x.values[v].s, y.values[v].s); break;
            case 'i': EXPECT_EQ(x.values[v].i, y.values[v].i); break;
            case 'f': EXPECT_EQ(x.values[v].f, y.values[v].f); break;
            case 'd':
                // Text carries a limited number of digits, and 16 significant digits do not
                // identify every double, so a few units in the last place are allowed. The binary
                // form has to return the same value exactly.
                if (text_mode) EXPECT_DOUBLE_EQ(x.values[v].d, y.values[v].d);
                else EXPECT_EQ(x.values[v].d, y.values[v].d);
                break;
            case 't': {
                std::string expected = x.values[v].t;
                // The text form is line based, so line ends inside a text come back as spaces:
                // "second\nline" is expected as "second line". The binary form keeps them.
                if (text_mode)
                    for (char& c : expected)
                        if (c == '\n' || c == '\r') c = ' ';
                EXPECT_EQ(expected, y.values[v].t);
                break;
            }
            }
        }
        // The loop above looked at these slots as integers only, as value_type says. The reals
        // need a check of their own, and it can be exact in both forms since 2.75 and -0.125 are
        // short decimals that binary holds exactly.
        if (x.key == 2) {
            EXPECT_EQ(x.values[2].d, y.values[2].d);
            EXPECT_EQ(x.values[4].d, y.values[4].d);
            EXPECT_EQ(x.values[7].i, y.values[7].i);
        }
    }
}

// Compares two records of the given type field by field. The record a must not be null; b is
// checked. Types without a case pass with no comparison beyond that.
void expect_same_record(int type, const void* a, const void* b)
{
    ASSERT_NE(nullptr, b) << type;
    switch (type) {
    case GCO_DRAWING: {
        const drawing* x = static_cast<const drawing*>(a);
        const drawing* y = static_cast<const drawing*>(b);
        EXPECT_STREQ(x->name, y->name);
        EXPECT_EQ(x->number, y->number);
        EXPECT_EQ(x->units, y->units);
        // Arrays of reals are compared byte by byte in the text form too, so sample values for
        // these fields must survive the trip through decimal unchanged.
        EXPECT_EQ(0, std::memcmp(x->extents, y->extents, sizeof x->extents));
        EXPECT_EQ(x->view_count, y->view_count);
        // A drawing without views need not have an id array, and memcmp must not be given a null
        // pointer even for zero bytes.
        if (x->view_count > 0) {
            EXPECT_EQ(0, std::memcmp(x->view_ids, y->view_ids, 4 * x->view_count));
        }
        EXPECT_EQ(x->layer_mask_count, y->layer_mask_count);
        // Whole words are compared: a count of 20 gives two words, 4 bytes, so the 12 bits beyond
        // the count have to agree as well.
        EXPECT_EQ(0, std::memcmp(x->layer_mask, y->layer_mask, 2 * mask_word_count(x->layer_mask_count)));
        EXPECT_EQ(x->entity_mask_count, y->entity_mask_count);
        EXPECT_EQ(0, std::memcmp(x->entity_mask, y->entity_mask, 2 * mask_word_count(x->entity_mask_count)));
        EXPECT_EQ(x->creation_date, y->creation_date);
        EXPECT_EQ(x->last_modification_date, y->last_modification_date);
        break;
    }
    case GCO_VIEW: {
        const view* x = static_cast<const view*>(a);
        const view* y = static_cast<const view*>(b);
        EXPECT_STREQ(x->name, y->name);
        EXPECT_EQ(x->kind, y->kind);
        EXPECT_EQ(0, std::memcmp(x->orient, y->orient, sizeof x->orient));
        EXPECT_EQ(0, std::memcmp(x->offset, y->offset, sizeof x->offset));
        EXPECT_EQ(x->layer_mask_count, y->layer_mask_count);
        EXPECT_EQ(0, std::memcmp(x->layer_mask, y->layer_mask, 2 * mask_word_count(x->layer_mask_count)));
        EXPECT_EQ(x->entity_mask_count, y->entity_mask_count);
        EXPECT_EQ(x->ext_flag, y->ext_flag);
        // Stops here when the display part is missing, since the following lines read through it.
        // The expected view has one because it was created with VIEW_CREATE_DISPLAY.
        ASSERT_NE(nullptr, y->display);
        EXPECT_EQ(0, std::memcmp(x->display->values_c, y->display->values_c, sizeof x->display->values_c));
        EXPECT_EQ(x->display->real_b, y->display->real_b);
        EXPECT_EQ(0, std::memcmp(x->display_flags, y->display_flags, sizeof x->display_flags));
        break;
    }
    case GCO_ESPACE: {
        const espace* x = static_cast<const espace*>(a);
        const espace* y = static_cast<const espace*>(b);
        EXPECT_STREQ(x->name, y->name);
        EXPECT_EQ(0, std::memcmp(x->orient, y->orient, sizeof x->orient));
        EXPECT_EQ(0, std::memcmp(x->scales, y->scales, sizeof x->scales));
        break;
    }
    case GCO_VIEW_3D: {
        const view_3d* x = static_cast<const view_3d*>(a);
        const view_3d* y = static_cast<const view_3d*>(b);
        EXPECT_STREQ(x->name, y->name);
        EXPECT_EQ(x->proj_value, y->proj_value);
        EXPECT_EQ(x->depth, y->depth);
        EXPECT_EQ(0, std::memcmp(x->bounds, y->bounds, sizeof x->bounds));
        EXPECT_EQ(0, std::memcmp(x->yvec, y->yvec, sizeof x->yvec));
        break;
    }
    default: break;
    }
}

// Reading and writing change the globals units_factor and error_count. The fixture saves both,
// starts each test with no errors counted, and restores them afterwards, also when an ASSERT ends
// the test early. googletest makes a new fixture object for each test, so the scratch directory
// and captured output are not shared.
class GcoFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_units = units_factor;
        saved_errors = error_count;
        error_count = 0;
    }
    void TearDown() override
    {
        units_factor = saved_units;
        error_count = saved_errors;
    }
    scratch_dir dir;
    progress_capture capture;
    double saved_units = 1;
    int saved_errors = 0;
};

TEST_F(GcoFileTest, RoundTripKeepsEveryEntryInBothForms)
{
    for (int mode : {TEXT, BINARY}) {
        std::vector<gco_data> items = make_sample_entries();
        std::string path = dir.file(mode == TEXT ? "rt.txt" : "rt.bin");
        // The factor goes into the file header with the value 25.4. It is set to 1 before reading,
        // so finding 25.4 again shows that the reader took it from the file.
        units_factor = 25.4;
        ASSERT_EQ(0, put_gco_file(path.c_str(), mode, items.data(), static_cast<int>(items.size())));
        units_factor = 1;
        gco_block block{};
        ASSERT_EQ(static_cast<int>(items.size()), read_gco_file(path.c_str(), &block)) << capture.text();
        EXPECT_EQ(25.4, units_factor);
        ASSERT_EQ(static_cast<int>(items.size()), block.count);
        // The reader leaves room for five times the entries it read: 8 entries give a capacity of
        // 40, of which 32 are spare.
        EXPECT_EQ(5 * block.count, block.capacity);
        for (size_t i = 0; i < items.size(); ++i) {
            const gco_data& a = items[i];
            const gco_data& b = block.items[i];
            EXPECT_EQ(a.he_id, b.he_id);
            EXPECT_EQ(a.mark, b.mark);
            ASSERT_NE(nullptr, b.header);
            EXPECT_EQ(a.header->type, b.header->type) << i;
            EXPECT_EQ(a.header->layer, b.header->layer);
            EXPECT_EQ(a.header->space_flag, b.header->space_flag);
            EXPECT_EQ(a.header->header_extra, b.header->header_extra);
            EXPECT_EQ(a.header->flag_a, b.header->flag_a);
            EXPECT_EQ(a.header->visible, b.header->visible);
            EXPECT_EQ(a.header->state, b.header->state);
            expect_same_attributes(a.attributes, b.attributes, mode == TEXT);
            if (a.relations) {
                ASSERT_NE(nullptr, b.relations);
                ASSERT_EQ(a.relations->count, b.relations->count);
                for (int r = 0; r < a.relations->count; ++r) {
                    EXPECT_EQ(a.relations->items[r].kind, b.relations->items[r].kind);
                    EXPECT_EQ(a.relations->items[r].id_a, b.relations->items[r].id_a);
                    EXPECT_EQ(a.relations->items[r].id_b, b.relations->items[r].id_b);
                }
            } else {
                EXPECT_EQ(nullptr, b.relations);
            }
            // Dead entries have no record, and expect_same_record needs one to compare with.
            if (a.data) expect_same_record(a.header->type, a.data, b.data);
        }
        // The spare room is zeroed: he_id 0, mark 0, nothing held.
        for (int i = block.count; i < block.capacity; ++i) {
            EXPECT_EQ(0, block.items[i].he_id);
            EXPECT_EQ(0, block.items[i].mark);
            EXPECT_EQ(nullptr, block.items[i].header);
        }
        // The block read and the entries written hold separate memory, so each is released by its
        // own routine.
        free_gco_block(&block);
        free_entries(items.data(), static_cast<int>(items.size()));
    }
}

TEST_F(GcoFileTest, DrawingMaskKeepsEveryBitOfAnOddCount)
{
    // 20 bits: two words, the trailing four bits in the second word must survive.
    const uint16_t words[2] = {0x0180, 0x00F0};
    std::vector<gco_data> items(1);
    items[0].header = make_header(GCO_DRAWING);
    // The entity mask is empty, count 0 with a null array, and so is the list of views. In the
    // text the count 0 follows directly after the two layer words.
    items[0].data = create_drawing(DRAWING_CREATE, "d", 1, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0, nullptr, 20, words, 0,
                                   nullptr, 0, 0);
    std::string path = dir.file("mask.gco");
    ASSERT_EQ(0, put_gco_file(path.c_str(), TEXT, items.data(), 1));
    // The second word, 0x00F0, lies in memory as the bytes 0xF0, 0x00 and so travels as 0xF000 =
    // 61440.
    std::string text = read_whole_file(path);
    // The first word's bytes 0x80, 0x01 (memory order) travel as 0x8001 = 32769.
    EXPECT_NE(std::string::npos, text.find(",20,32769,61440,0,"));
    gco_block block{};
    ASSERT_EQ(1, read_gco_file(path.c_str(), &block));
    const drawing* d = static_cast<const drawing*>(block.items[0].data);
    // Compared with the original words, not with the text, so the reader must have undone the byte
    // exchange.
    EXPECT_EQ(0, std::memcmp(words, d->layer_mask, sizeof words));
    free_gco_block(&block);
    free_entries(items.data(), 1);
}

TEST_F(GcoFileTest, EveryTruncationFailsCleanlyWithDeadEntries)
{
    for (int mode : {TEXT, BINARY}) {
        std::vector<gco_data> items = make_sample_entries();
        std::string path = dir.file("full.gco");
        ASSERT_EQ(0, put_gco_file(path.c_str(), mode, items.data(), static_cast<int>(items.size())));
        // From here on only the bytes of the file matter, so the entries can go before the cuts
        // are tried.
        free_entries(items.data(), static_cast<int>(items.size()));
        std::string bytes = read_whole_file(path);
        std::string cut_path = dir.file("cut.gco");
        // Every cut in the binary form; every third one in the (longer) text form.
        for (size_t length = 0; length < bytes.size(); length += (mode == TEXT ? 3 : 1)) {
            // Text files stay readable when only the final line end is missing.
            // A text file cut inside its last number still reads: the number is just shorter.
            if (mode == TEXT && length > bytes.find_last_of(',')) continue;
            write_whole_file(cut_path, bytes.substr(0, length));
            gco_block block{};
            // Length 0, an empty file, is the first cut, and the loop ends before the full length,
            // which would read successfully.
            EXPECT_EQ(-1, read_gco_file(cut_path.c_str(), &block)) << mode << " " << length;
            for (int i = 0; i < block.count; ++i) {
                const gco_data& e = block.items[i];
                // An entry that kept a nonnegative he_id must be complete: it has a header and,
                // unless its type is 0, a record. Entries the reader did not finish are marked by
                // a negative id and are not looked into.
                if (e.he_id >= 0) {
                    ASSERT_NE(nullptr, e.header) << length;
                    if (e.header->type != 0) {
                        EXPECT_NE(nullptr, e.data) << length << " entry " << i;
                    }
                }
            }
            // A failed read can still leave entries in the block, so it is released after each
            // cut.
            free_gco_block(&block);
        }
    }
}

TEST_F(GcoFileTest, DamagedFramesAreReported)
{
    struct damage_case {
        std::string file;
        std::string message;
    };
    // A frame reads as marker and index, he_id, mark, header version, type, layer, space and so
    // on: "#0,5,0,2,12" is entity 0 with he_id 5, mark 0, version 2 and type 12. Type 12 is
    // refused at once, while type 14 gets as far as its body, where "abc" stands in place of an
    // integer. 1e999 is too large for a double and becomes infinity, hence "inf" in its message.
    const damage_case cases[] = {
        {"QNC GCO ,9,-1,1\n", "Error - invalid gco file entity count -1"},
        {"QNC GCO ,9,2000000000,1\n", "Error - invalid gco file entity count 2000000000"},
        {"QNC GCO ,9,1,1\n#1,0,0\n", "Error in synchronization of gco file entity 0 header 1"},
        {"QNC GCO ,9,1,1\n0,0,0\n", "Error in reading gco file entity 0 header"},
        {"QNC GCO ,9,1,1\n#0,5,0,2,12,0,109,0,121,121,110,10,0,1,0\n1\n", "Error - unrecognised entity type 12"},
        {"QNC GCO ,9,1,1\n#0,5,0,2,14,0,109,0,121,121,110,10,0,1,0\n1,abc\n", "Error - invalid integer value \"abc\""},
        {"QNC GCO ,9,1,1\n#0,5,0,2,0,0,109,0,121,121,110,10,-3,1,0\n\n", "Error in reading gco file entity 0 header"},
        {"QNC GCO ,9,1,x\n", "Error in reading gco file units value"},
        // Units that would scale every length to nothing, to infinity or to not-a-number.
        {"QNC GCO ,9,1,0\n", "Error - invalid gco file units value 0\n"},
        {"QNC GCO ,9,1,-25.4\n", "Error - invalid gco file units value -25.4\n"},
        {"QNC GCO ,9,1,nan\n", "Error - invalid gco file units value nan\n"},
        {"QNC GCO ,9,1,inf\n", "Error - invalid gco file units value inf\n"},
        {"QNC GCO ,9,1,1e999\n", "Error - invalid gco file units value inf\n"},
        {"QNC GCO ,9\n", "Error in reading gco file entity count"},
    };
    for (const damage_case& c : cases) {
        std::string path = dir.file("damaged.gco");
        write_whole_file(path, c.file + std::string(60, ' '));   // room for the counts read
        // A capture per case, so that a message from an earlier case cannot satisfy the search.
        progress_capture local;
        gco_block block{};
        EXPECT_EQ(-1, read_gco_file(path.c_str(), &block)) << c.file;
        // A message ending its line ends it with the file's name.
        std::string expected = c.message;
        // Inserts the file name before the closing line feed: "value 0\n" becomes "value 0 - gco
        // file <path>\n". This also pins down the end of the value, so that 0 cannot match a
        // longer number.
        if (expected.back() == '\n') expected.insert(expected.size() - 1, " - gco file " + path);
        EXPECT_NE(std::string::npos, local.text().find(expected)) << local.text();
        EXPECT_NE(std::string::npos, local.text().find(" - gco file " + path)) << local.text();
        // None of these files yields a complete entry, so entry 0 must be dead too.
        for (int i = 0; i < block.count; ++i) EXPECT_EQ(-1, block.items[i].he_id);
        free_gco_block(&block);
    }
}

// The reader's failures outside an entity body: each is reported once, the file is closed
// (the leak check sees an open stream) and the block holds only dead entries.
TEST_F(GcoFileTest, LayoutFailuresAreReportedOnceAndCloseTheFile)
{
    struct layout_case {
        const char* file;   // null: no file at the path
        long fail_alloc;    // allocation made to fail, -1 for none
        std::string message;
        int32_t count;      // entries the block holds afterwards
    };
    // The row with fail_alloc 0 makes the first allocation fail, which is the entry array. In the
    // last row entity 0 is complete and the failure comes at entity 1.
    const layout_case cases[] = {
        {nullptr, -1, "Error in opening gco file ", 0},
        {"QNC GCO ,x,1,1\n", -1, "Error in reading gco file version", 0},
        {"QNC GCO ,9,2,1\n", 0, "Error - cannot allocate 2 gco entries", 0},
        {"QNC GCO ,9,2,1\n", -1, "Error in reading gco file entity 0 header", 2},
        {"QNC GCO ,9,2,1\n#0,5,0,2,0,0,109,0,121,121,110,10,0,1,0\n\n", -1,
         "Error in reading gco file entity 1 header", 2},
    };
    for (const layout_case& c : cases) {
        std::string path = dir.file("layout.gco");
        // The rows share one path, and the row without a file needs it to be absent.
        std::remove(path.c_str());
        if (c.file) write_whole_file(path, c.file + std::string(120, ' '));   // room for the counts read
        progress_capture local;
        gco_block block{};
        // Armed after the file is written and disarmed right after the read, so the failure can
        // only fall inside the reader and does not carry over to the checks.
        gco_fail_alloc_after(c.fail_alloc);
        EXPECT_EQ(-1, read_gco_file(path.c_str(), &block)) << c.message;
        gco_fail_alloc_after(-1);
        std::string printed = local.text();
        size_t at = printed.find(c.message);
        EXPECT_NE(std::string::npos, at) << printed;
        // A repeat is searched for from one place past the first hit. Without a hit there is
        // nothing to repeat, and npos + 1 would wrap round to 0.
        if (at != std::string::npos) {
            EXPECT_EQ(std::string::npos, printed.find(c.message, at + 1)) << printed;
        }
        // Failures up to and including the allocation leave a count of 0. After it the block has
        // its full count of 2, even when no entry could be read.
        EXPECT_EQ(c.count, block.count) << c.message;
        // Starts at 1 because entry 0 of the last row was read whole and keeps its he_id 5.
        for (int i = 1; i < block.count; ++i) EXPECT_EQ(-1, block.items[i].he_id) << c.message;
        free_gco_block(&block);
    }
}

TEST_F(GcoFileTest, EmptyFileAndOldHeaderVersions)
{
    std::string path = dir.file("zero.gco");
    write_whole_file(path, "QNC GCO ,12,0,1000\n");
    gco_block block{};
    // No entries is a valid result, 0, and distinct from the -1 of a failure. The units value is
    // still taken over, as the check for 1000 shows.
    EXPECT_EQ(0, read_gco_file(path.c_str(), &block));
    EXPECT_EQ(0, block.count);
    EXPECT_EQ(0, block.capacity);
    EXPECT_EQ(1000, units_factor);
    // Header version 1 has no header_extra; a trailing facet section is never read.
    write_whole_file(path, "QNC GCO ,5,1,1\n#0,3,4,1,0,0,109,121,121,110,10,0,1,0\n\n8,QNL OGL ,1,0\n");
    EXPECT_EQ(1, read_gco_file(path.c_str(), &block));
    // In this header the 'y' (121) of flag_a follows the space flag 109 directly. A reader that
    // expected the extra field would store 121 in it, and every later field would move up by one,
    // giving state 10 instead of 110, 'n'.
    EXPECT_EQ(0, block.items[0].header->header_extra);
    EXPECT_EQ('n', block.items[0].header->state);
    free_gco_block(&block);
}

TEST_F(GcoFileTest, WriterReportsUnsupportedTypesAndHeaderlessEntries)
{
    std::vector<gco_data> items(3);
    items[0].header = make_header(GCO_COMPLEX);
    // Differs from the index 0, which shows that the "entity id" in the writer's message is the
    // position in the block and not he_id.
    items[0].he_id = 1;
    items[1].he_id = -1;   // no header: gets a placeholder
    items[2].header = make_header(60);
    std::string path = dir.file("unsupported.gco");
    // Entries the writer cannot store do not make it fail: it reports them, writes them as type 0
    // and returns 0.
    ASSERT_EQ(0, put_gco_file(path.c_str(), TEXT, items.data(), 3));
    EXPECT_NE(std::string::npos, capture.text().find("Unsupported entity id 0 - Complex\n"));
    EXPECT_NE(std::string::npos, capture.text().find("Unsupported entity id 2 - type 60\n"));
    // The writer changes the caller's entries: an unsupported type is set to 0 in place, and an
    // entry without a header receives one. That header then belongs to the entry and is released
    // by free_entries.
    EXPECT_EQ(0, items[0].header->type);
    ASSERT_NE(nullptr, items[1].header);
    EXPECT_EQ('g', items[1].header->state);
    gco_block block{};
    ASSERT_EQ(3, read_gco_file(path.c_str(), &block));
    EXPECT_EQ(0, block.items[2].header->type);
    free_gco_block(&block);
    free_entries(items.data(), 3);
}

TEST_F(GcoFileTest, WriterFailuresRaiseTheErrorCountAndCloseTheFile)
{
    std::string path = dir.file("nothing.gco");
    error_count = 2;
    // An empty block is an error for the writer, although the reader accepts a file with no
    // entries. The count goes from 2 to 3.
    EXPECT_EQ(-1, put_gco_file(path.c_str(), BINARY, nullptr, 0));
    EXPECT_EQ(3, error_count);
    EXPECT_FALSE(std::ifstream(path).good());   // nothing to write: no file left behind
    // The two values -999 and -998 of error_count are left alone by a failure, where an ordinary
    // count is raised by one.
    for (int marker : {-999, -998}) {
        error_count = marker;
        EXPECT_EQ(-1, put_gco_file("/nonexistent-dir/x.gco", TEXT, nullptr, 0));
        EXPECT_EQ(marker, error_count);
    }
    error_count = 0;
    std::vector<gco_data> items(1);
    items[0].header = make_header(GCO_VIEW);   // a view without its record fails the entity
    // A supported type without its record fails the whole write, unlike an unsupported type, which
    // is only reported. The count starts from 0 again, so one failure gives exactly 1.
    EXPECT_EQ(-1, put_gco_file(path.c_str(), BINARY, items.data(), 1));
    EXPECT_EQ(1, error_count);
    free_entries(items.data(), 1);
}

TEST_F(GcoFileTest, UnitsCodeSetsTheFileUnits)
{
    std::vector<gco_data> items(1);
    // Type 0 needs no record, which makes this the smallest entry the writer takes.
    items[0].header = make_header(0);
    std::string path = dir.file("units.gco");
    // The fixture does not save this global, so the test sets it back to 0 itself once the file is
    // written.
    gco_units_code = 2;
    ASSERT_EQ(0, put_gco_file(path.c_str(), TEXT, items.data(), 1));
    gco_units_code = 0;
    // With code 2 the writer sets units_factor itself, so the global holds 25.4 after the call as
    // well as the file.
    EXPECT_EQ(25.4, units_factor);
    // 18 characters are the whole first line: 8 for the magic, 2 each for ",9" and ",1", 5 for
    // ",25.4" and the line feed.
    EXPECT_EQ("QNC GCO ,9,1,25.4\n", read_whole_file(path).substr(0, 18));
    free_entries(items.data(), 1);
}

}  // namespace
