/*
 * Checks the attribute lists attached to model entries: building, copying, changing, merging,
 * freeing and printing them, and the helpers that work on one entry of an item array. Lists own
 * their value arrays and texts, so the tests compare pointers as well as contents and free each
 * list they build. Wrong arguments are checked through the exact text printed, captured from
 * stdout for the list functions and through ProgressCapture for printing and flag errors. Bit
 * strings get special attention because their key, not their value type, decides how the slots are
 * read. Late tests make allocations fail and append a list to itself.
 */
#include "model/attributes.h"
#include "model/gco_alloc.h"
#include "model_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <array>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A few empty entries for the entity-level helpers; frees their attribute lists.
struct Entries {
    // Zeroed entries start with a null attribute list. The destructor skips those, because
    // free_attributes reports a null list as an error, which would put stray text into the output.
    gco_data items[3] = {};
    ~Entries()
    {
        for (gco_data& e : items)
            if (e.attributes) free_attributes(&e.attributes);
    }
    attributes* list(int id) { return items[id].attributes; }
};

// Builds the full text of one list error, including the leading newline, so that several expected
// errors can be joined in call order and compared with the captured output.
std::string error_line(int code, const char* routine, const char* text)
{
    return "\n%GCO_ERR% " + std::to_string(code) + " in Function [" + routine + "]\n [" + text + "]\n";
}

}  // namespace

TEST(CreateAttributes, VariableArgumentsStoreEachTypeInItsWidth)
{
    std::string long_name(100, 'n');
    // After the mode and the attribute count, each attribute is given as key, flag, name, type
    // letter, value count and then the values. Characters and shorts arrive as int and floats as
    // double through variable arguments, so the type letter decides how a value is narrowed: -7
    // and 300 end up as shorts.
    attributes* list = create_attributes(ATTR_CREATE_VARARGS, 7,
        10, 'k', "C", 'c', 1, 'z',
        11, 'u', "S", 's', 2, -7, 300,
        12, 'u', long_name.c_str(), 'i', 1, 123456,
        13, 'u', "F", 'f', 1, 0.1,
        14, 'u', nullptr, 'd', 1, 0.1,
        15, 'k', "T", 't', 2, "hello", nullptr,
        16, 'u', "none", 'i', 0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 7);
    const attribute* a = list->items;
    EXPECT_EQ(a[0].unknown_flag, 'k');
    EXPECT_EQ(a[0].values[0].c, 'z');
    EXPECT_EQ(a[1].values[0].s, -7);
    EXPECT_EQ(a[1].values[1].s, 300);
    // The 100-character name is cut to 79 characters and still terminated.
    EXPECT_EQ(std::strlen(a[2].name), 79u);
    EXPECT_EQ(std::string(a[2].name), long_name.substr(0, 79));
    EXPECT_EQ(a[2].values[0].i, 123456);
    EXPECT_EQ(a[3].values[0].f, 0.1f);   // narrowed to a 32-bit float
    // A null name or a null text is stored as an empty string, so readers of either need no null
    // check here.
    EXPECT_STREQ(a[4].name, "");
    EXPECT_EQ(a[4].values[0].d, 0.1);
    EXPECT_STREQ(a[5].values[0].t, "hello");
    EXPECT_STREQ(a[5].values[1].t, "");
    // An attribute may have no values at all; its value array is then null, not an empty
    // allocation.
    EXPECT_EQ(a[6].nvalues, 0);
    EXPECT_EQ(a[6].values, nullptr);
    free_attributes(&list);
    EXPECT_EQ(list, nullptr);
}

TEST(CreateAttributes, ArraysAndCopies)
{
    const int ints[3] = {1, 2, 3};
    const float floats[2] = {1.5f, -2.5f};
    const char* texts[2] = {"a", nullptr};
    // In this mode a single array pointer follows each count instead of the values themselves, and
    // the count says how many elements are read from it.
    attributes* list = create_attributes(ATTR_CREATE_ARRAYS, 3, 5, 'u', "I", 'i', 3, ints, 6, 'k', "F", 'f', 2, floats,
                                         7, 'u', "T", 't', 2, texts);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->items[0].values[2].i, 3);
    EXPECT_EQ(list->items[1].values[1].f, -2.5f);
    EXPECT_STREQ(list->items[2].values[1].t, "");

    attributes* copy = copy_attributes(&list);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->count, 3);
    EXPECT_NE(copy->items[2].values[0].t, list->items[2].values[0].t);   // texts duplicated
    EXPECT_STREQ(copy->items[2].values[0].t, "a");
    EXPECT_EQ(copy->items[1].values[0].f, 1.5f);
    free_attributes(&list);
    free_attributes(&copy);

    // An empty list is an object with count 0 and null items, and copying it succeeds. That
    // differs from a null list, which is an error.
    attributes* empty = create_attributes(0);
    attributes* empty_copy = copy_attributes(&empty);
    ASSERT_NE(empty_copy, nullptr);
    EXPECT_EQ(empty_copy->count, 0);
    EXPECT_EQ(empty_copy->items, nullptr);
    free_attributes(&empty);
    free_attributes(&empty_copy);
}

TEST(CreateAttributes, ErrorResults)
{
    testing::internal::CaptureStdout();
    // The first argument must be a known mode; 1903 is not one, so the result is null and error 2
    // is printed.
    EXPECT_EQ(create_attributes(1903), nullptr);
    attributes* none = nullptr;
    free_attributes(&none);
    free_attributes(nullptr);
    EXPECT_EQ(copy_attributes(&none), nullptr);
    free_attribute(nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    // The five errors are expected in call order. For free_attributes, a null list and a null
    // pointer to the list give the same error 1.
    EXPECT_EQ(out, error_line(2, "create_attributes", "BAD ARGUMENT SENT TO CREATELIB") +
                       error_line(1, "free_attributes", "BAD OBJECT TYPE") +
                       error_line(1, "free_attributes", "BAD OBJECT TYPE") +
                       error_line(1, "copy_attributes", "BAD OBJECT TYPE") +
                       error_line(1, "free_attribute", "BAD OBJECT TYPE"));
}

// A bit string built with value type "i" (the bit count and an empty slot), its bits attached
// afterwards, as a view attaches its visibility mask.
static attributes* mask_list_built_as_integer(int nbits, const unsigned char* mask)
{
    // Type "i" makes both slots start as integers: the bit count, then 0 as the place for the
    // mask.
    attributes* list = create_attributes(ATTR_CREATE_VARARGS, 1, ATTR_KEY_BIT_STRING, 'k', "VIEW ENT VIS BITMASK", 'i', 2,
                                         nbits, 0);
    // The mask passed in must hold as many bytes as attribute_bit_bytes returns, which for a
    // multiple of eight is one more than the bits need: 8 bits take 2 bytes, 20 bits take 20 / 8 +
    // 1 = 3. The buffer comes from malloc because the list takes ownership and frees it.
    int n = attribute_bit_bytes(nbits);
    unsigned char* bits = static_cast<unsigned char*>(std::malloc(n));
    std::memcpy(bits, mask, n);
    list->items[0].values[1].bits = bits;
    return list;
}

TEST(BitStringAttribute, FreedAndCopiedByItsKeyWhateverItsValueType)
{
    const unsigned char mask[3] = {0xA0, 0x00, 0x00};   // 20 bits: three bytes, zero bytes included
    attributes* list = mask_list_built_as_integer(20, mask);
    EXPECT_EQ(list->items[0].value_type, 'i');

    // The copy gets type "t" although its source has type "i". Code that chose by type would
    // handle the two forms differently, so freeing, copying and printing must go by the key. The
    // mask itself is duplicated, or freeing both lists would release it twice.
    attributes* copy = copy_attributes(&list);
    ASSERT_NE(copy, nullptr);
    const attribute& c = copy->items[0];
    EXPECT_EQ(c.value_type, 't');
    EXPECT_EQ(c.values[0].i, 20);
    ASSERT_NE(c.values[1].bits, nullptr);
    EXPECT_NE(c.values[1].bits, list->items[0].values[1].bits);
    EXPECT_EQ(std::memcmp(c.values[1].bits, mask, 3), 0);

    // Printing either form must read slot 0 as a count, never as a text pointer.
    ProgressCapture capture;
    print_attributes(&list->items[0], "> ");
    print_attributes(&copy->items[0], "> ");
    std::string printed = capture.text();
    // Slot 0 is printed as a decimal count and the mask as two lower-case hex digits per byte, so
    // the three bytes A0 00 00 become "a00000", zero bytes included.
    std::string integer_form = "> Attribute type     1 VIEW ENT VIS BITMASK : integer attribute\n"
                               "> Attribute item 1 \"20\"\n> Attribute item 2 \"a00000\"\n";
    std::string text_form = "> Attribute type     1 VIEW ENT VIS BITMASK : text attribute\n"
                            "> Attribute item 1 \"20\"\n> Attribute item 2 \"a00000\"\n";
    EXPECT_EQ(printed, integer_form + text_form);

    // Both lists release their bit arrays (the leak checker watches the "i" form).
    free_attributes(&list);
    free_attributes(&copy);
}

TEST(BitStringAttribute, EmptyMaskSlotCopiesAsNull)
{
    // The count says 12 bits, which would be two bytes, but no mask was attached. The copy must
    // keep the count and leave the slot null, not read from it.
    attributes* one = create_attributes(ATTR_CREATE_VARARGS, 1, ATTR_KEY_BIT_STRING, 'k', "M", 'i', 2, 12, 0);
    attributes* copy = copy_attributes(&one);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->items[0].values[0].i, 12);
    EXPECT_EQ(copy->items[0].values[1].bits, nullptr);
    free_attributes(&one);
    free_attributes(&copy);
}

TEST(FixedRecordAttribute, NeverTreatedAsText)
{
    // The record has type "t" but holds integers with doubles in the third and fifth slots.
    // Treating its values as text would follow plain numbers as pointers when copying, printing or
    // freeing. Keep 1.5 and 2.5 written as doubles, since variable arguments are not converted to
    // the type the reader expects.
    attributes* list = create_attributes(ATTR_CREATE_VARARGS, 1, ATTR_KEY_FIXED_RECORD, 'u', "R", 't', 8, 3, 4, 1.5, 5,
                                         2.5, 6, 7, 8);
    ASSERT_NE(list, nullptr);
    attributes* copy = copy_attributes(&list);
    ProgressCapture capture;
    print_attributes(&copy->items[0], "");
    EXPECT_NE(capture.text().find("Attribute type     2 R : text attribute\n"), std::string::npos);
    free_attributes(&list);
    free_attributes(&copy);
}

// The mode letter decides what the last argument is: a key for 'g', a pointer to a list for 'c'
// and '=', and a single attribute for 'e'.
TEST(ModifyAttributes, Modes)
{
    attributes* list = create_attributes(ATTR_CREATE_VARARGS, 3, 1002, 'u', "COLOUR", 'i', 2, 0, 5, 1001, 'k', "TAG", 't',
                                         1, "part", 1002, 'u', "COLOUR", 'i', 2, 100, 255);
    attributes* other = create_attributes(ATTR_CREATE_VARARGS, 1, 7, 'u', "X", 'd', 1, 2.0);

    // Removal by key takes out both 1002 entries, before and after the 1001 one, and returns the
    // same list object.
    EXPECT_EQ(modify_attributes(&list, 'g', 1002), list);
    ASSERT_EQ(list->count, 1);
    EXPECT_EQ(list->items[0].key, 1001);

    modify_attributes(&list, 'c', &other);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(list->items[1].values[0].d, 2.0);

    modify_attributes(&list, 'e', &other->items[0]);
    EXPECT_EQ(list->count, 3);

    // Replacing swaps the contents but keeps the list object, so pointers to the list itself stay
    // valid while pointers into its items do not. The source list is left intact and is used again
    // below.
    attributes* replaced = modify_attributes(&list, '=', &other);
    EXPECT_EQ(replaced, list);
    ASSERT_EQ(list->count, 1);
    EXPECT_EQ(list->items[0].key, 7);

    // Removing the last attribute leaves an empty list, which still has to be freed.
    modify_attributes(&list, 'g', 7);
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->items, nullptr);

    testing::internal::CaptureStdout();
    attributes* none = nullptr;
    // A null source, whether list or attribute, is error 7, a null target is error 1 and an
    // unknown mode letter is error 3.
    modify_attributes(&list, 'c', &none);
    modify_attributes(&list, 'e', static_cast<attribute*>(nullptr));
    modify_attributes(&none, 'e', &other->items[0]);
    modify_attributes(&list, 'q', 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, error_line(7, "modify_attributes", "NULL POINTER") + error_line(7, "modify_attributes", "NULL POINTER") +
                       error_line(1, "modify_attributes", "BAD OBJECT TYPE") +
                       error_line(3, "modify_attributes", "BAD ARGUMENT SENT TO MODIFYLIB"));
    free_attributes(&list);
    free_attributes(&other);
}

TEST(MergeAttributes, SkipsKeyAndNamePairsHeldBefore)
{
    attributes* target = create_attributes(ATTR_CREATE_VARARGS, 1, 1001, 'k', "TAG", 't', 1, "a");
    attributes* source = create_attributes(ATTR_CREATE_VARARGS, 4, 1001, 'k', "TAG", 't', 1, "b", 1001, 'k', "NAME", 't', 1,
                                           "c", 9, 'u', "N", 'i', 1, 1, 9, 'u', "N", 'i', 1, 2);
    // An attribute counts as held only if key and name both match: TAG is skipped, while NAME is
    // added although it shares key 1001. The target therefore grows from one to 1 + 3 = 4.
    EXPECT_EQ(merge_attributes(&target, &source), 0);
    ASSERT_EQ(target->count, 4);   // TAG skipped; both key-9 copies kept (appended ones are not compared)
    EXPECT_STREQ(target->items[1].name, "NAME");
    EXPECT_EQ(target->items[3].values[0].i, 2);
    attributes* none = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(merge_attributes(&target, &none), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), error_line(1, "merge_attributes", "BAD OBJECT TYPE"));
    free_attributes(&target);
    free_attributes(&source);
}

TEST(EntityAttributes, DeleteFindAndGetters)
{
    Entries e;
    // The array is a temporary that is gone after this statement, so the adder has to copy the
    // values.
    ASSERT_EQ(add_int_arr_attribute_k_u(e.items, 1, 40, "PAIR", 2, std::array<int, 2>{4, 5}.data(), 'k'), 0);
    ASSERT_EQ(add_int_attribute(e.items, 1, 41, "ONE", 9), 0);
    ASSERT_EQ(add_int_attribute(e.items, 1, 40, "AGAIN", 6), 0);

    // The first search ignores the starting position, here -5, and begins at 0. The next search
    // continues after the position it is given, so from 0 it finds 2, and from 2 it finds nothing.
    int position = -5;
    EXPECT_EQ(find_attribute(e.items, 1, 40, &position), 0);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(find_next_attribute(e.items, 1, 40, &position), 0);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(find_next_attribute(e.items, 1, 40, &position), -1);
    EXPECT_EQ(find_attribute(e.items, 0, 40, &position), -1);

    int values[10];
    // The count works both ways: it goes in as the room in the array and comes back as the number
    // of values. With room for one, the pair does not fit and the call fails.
    int n = 10;
    EXPECT_EQ(get_int_attribute_values(e.items, 1, 0, &n, values), 0);
    EXPECT_EQ(n, 2);
    n = 1;
    EXPECT_EQ(get_int_attribute_values(e.items, 1, 0, &n, values), -1);
    EXPECT_EQ(values[0], 4);
    double d[2];
    n = 2;
    EXPECT_EQ(get_double_attribute_values(e.items, 1, 0, &n, d), -1);   // wrong type

    int key, count;
    char type;
    EXPECT_EQ(get_entity_attribute_entry(e.items, 1, 1, &key, &type, &count), 0);
    EXPECT_EQ(key, 41);
    EXPECT_EQ(type, 'i');
    // Positions run from 0 to count - 1, so 3 is already outside a list of three.
    EXPECT_EQ(get_entity_attribute_entry(e.items, 1, 3, &key, &type, &count), -1);

    // Deleting closes the gap: the attribute with value 6 moves from position 2 to 1, which
    // invalidates positions found earlier and makes the delete at 2 fail.
    EXPECT_EQ(delete_attribute(e.items, 1, 1), 0);
    EXPECT_EQ(e.list(1)->count, 2);
    EXPECT_EQ(e.list(1)->items[1].values[0].i, 6);
    EXPECT_EQ(delete_attribute(e.items, 1, 2), -1);
    EXPECT_EQ(delete_attribute(e.items, 1, 0), 0);
    EXPECT_EQ(delete_attribute(e.items, 1, 0), 0);
    EXPECT_EQ(e.list(1)->count, 0);
    EXPECT_EQ(e.list(1)->items, nullptr);
}

// The adders taking a flag accept just the two known letters. Each case pairs a call with the last
// message line, which names the adder that refused.
TEST(EntityAttributes, FlaggedAddersRefuseOtherFlags)
{
    Entries e;
    struct Case { const char* line; std::function<int()> add; };
    const double dv[1] = {1.0};
    const int iv[1] = {1};
    const Case cases[] = {
        {"     :  (in add_int_attribute_k_u)\n", [&] { return add_int_attribute_k_u(e.items, 0, 5, "A", 1, 'x'); }},
        {"     :  (in add_text_attribute_k_u'\n", [&] { return add_text_attribute_k_u(e.items, 0, 5, "A", "t", 'x'); }},
        {"     :  (in add_int_arr_attribute_k_u)\n", [&] { return add_int_arr_attribute_k_u(e.items, 0, 5, "A", 1, iv, 'x'); }},
        {"     :  (in add_double_arr_attribute_k_u)\n",
         [&] { return add_double_arr_attribute_k_u(e.items, 0, 5, "A", 1, dv, 'x'); }},
        {"     :  (in add_double_attribute_k_u)\n", [&] { return add_double_attribute_k_u(e.items, 0, 5, "A", 1.0, 'x'); }},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps the messages of one call out of the next comparison.
        ProgressCapture capture;
        EXPECT_EQ(c.add(), -1);
        EXPECT_EQ(capture.text(), std::string("ERROR: Invalid 'unknown' flag supplied 'x'\n"
                                              "     :  Must be ATTR_UNKNOWN or ATTR_KNOWN\n") + c.line);
    }
    // The flag is checked before anything is stored, so five refused calls leave the entry without
    // even an empty list.
    EXPECT_EQ(e.list(0), nullptr);
    EXPECT_EQ(add_double_attribute_k_u(e.items, 0, 5, "A", 1.0, 'k'), 0);
    EXPECT_EQ(e.list(0)->items[0].unknown_flag, 'k');
}

TEST(EntityAttributes, TagMpartnameAndNumAlloc)
{
    Entries e;
    // This attribute has the tag key but a double value. It blocks adding a real tag with -2, yet
    // the getter below finds no text and returns -1.
    EXPECT_EQ(add_double_attribute(e.items, 0, ATTR_KEY_TAG, "TAG", 1.0), 0);
    EXPECT_EQ(add_tag_attribute(e.items, 0, "x"), -2);   // any key-1001 attribute blocks it
    EXPECT_EQ(add_tag_attribute(e.items, 1, "bracket"), 0);
    EXPECT_EQ(add_mpartname_attribute(e.items, 1, "bracket.ipt"), 0);
    EXPECT_EQ(add_mpartname_attribute(e.items, 1, "other.ipt"), -2);

    char buffer[5] = "keep";
    EXPECT_EQ(get_tag_attribute(e.items, 0, buffer, sizeof buffer), -1);
    // A failed lookup leaves the caller's buffer as it was.
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(get_tag_attribute(e.items, 1, buffer, sizeof buffer), 0);
    // Five bytes hold four characters and the terminator, so "bracket" becomes "brac" and the call
    // still succeeds.
    EXPECT_STREQ(buffer, "brac");   // cut to the buffer
    // The duplicated tag and the external reference are both heap copies that the caller must
    // free. The reference is the text stored by add_mpartname_attribute, whose first value stays
    // because the second add is refused.
    char* tag = dup_tag_attribute(e.items, 1);
    EXPECT_STREQ(tag, "bracket");
    std::free(tag);
    char* ref = get_external_reference_attr(e.items, 1);
    EXPECT_STREQ(ref, "bracket.ipt");
    std::free(ref);
    EXPECT_EQ(get_text_attribute_copy(e.items, 1, 77), nullptr);

    int n = -1;
    EXPECT_EQ(get_num_alloc_attribute(e.items, 2, &n), -1);
    // The count is set to 0 even though the lookup fails, so a caller that ignores the result does
    // not read an old number.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(set_num_alloc_attribute(e.items, 2, 4), 0);
    // Setting again changes the existing attribute, so the entry keeps one, now with 6.
    EXPECT_EQ(set_num_alloc_attribute(e.items, 2, 6), 0);
    EXPECT_EQ(e.list(2)->count, 1);
    EXPECT_EQ(get_num_alloc_attribute(e.items, 2, &n), 0);
    EXPECT_EQ(n, 6);
}

TEST(EntityAttributes, TextValuesGrowWithoutReadingUnsetSlots)
{
    Entries e;
    ASSERT_EQ(add_text_attribute(e.items, 0, 60, "NAMES", "one"), 0);
    const char* three[3] = {"alpha", "b", "gamma"};
    // Growing from one text to three adds two slots that never held a text. Only the old slot may
    // be released before the new texts are stored.
    EXPECT_EQ(set_text_attribute_values(e.items, 0, 0, 3, three), 0);
    char* got[3];
    int n = 3;
    ASSERT_EQ(get_text_attribute_values(e.items, 0, 0, &n, got), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(got[i], three[i]);
        // The returned texts are copies owned by the caller, one free for each.
        std::free(got[i]);
    }
    const char* one[1] = {"z"};
    // Shrinking from three texts to one must also release the two that fall away.
    EXPECT_EQ(set_text_attribute_values(e.items, 0, 0, 1, one), 0);
    EXPECT_EQ(e.list(0)->items[0].nvalues, 1);
    EXPECT_STREQ(e.list(0)->items[0].values[0].t, "z");
    // A resize has to name the type the attribute already has, because the slots of a text
    // attribute cannot be taken over as doubles.
    EXPECT_EQ(resize_attribute_values(e.items, 0, 0, 4, 'd'), -1);   // type differs
}

TEST(EntityAttributes, MassPropertiesOnSolidsOnly)
{
    Entries e;
    entity_header solid{GCO_BREP_CLOSED, 0, 'm', 0, 'y', 'y', 'n'};
    e.items[0].header = &solid;
    const double five[5] = {1, 2, 3, 4, 5};
    const double two[2] = {9, 8};
    EXPECT_EQ(set_mprops_attribute(e.items, 0, five, 5), 0);
    // Two values fit into the five already stored, so the attribute stays and the result is 9, 8,
    // 3, 4, 5.
    EXPECT_EQ(set_mprops_attribute(e.items, 0, two, 2), 0);   // overwrites the first two in place
    double got[5];
    ASSERT_EQ(get_mprops_attribute(e.items, 0, got), 0);
    EXPECT_EQ(got[0], 9);
    EXPECT_EQ(got[1], 8);
    EXPECT_EQ(got[4], 5);
    const double seven[7] = {1, 1, 1, 1, 1, 1, 7};
    // Seven values do not fit into five slots, so the attribute is replaced by a longer one, and
    // the count of 1 shows the old one was removed.
    EXPECT_EQ(set_mprops_attribute(e.items, 0, seven, 7), 0);   // too short: replaced
    EXPECT_EQ(e.list(0)->count, 1);
    EXPECT_EQ(e.list(0)->items[0].nvalues, 7);
    // The attribute is still attached, but the getter looks at the entity type first and refuses a
    // face.
    solid.type = GCO_FACE;
    EXPECT_EQ(get_mprops_attribute(e.items, 0, got), -1);
    // The header is declared after the entries and so is destroyed before them; clearing the
    // pointer keeps the entry from outliving what it points to.
    e.items[0].header = nullptr;
}

TEST(EntityAttributes, FacetLayoutAndEightReals)
{
    Entries e;
    // The layout follows from which attributes are present: the flag text "CGR" alone gives 1, and
    // a texture attribute beside it gives 2 even with an empty text. The flag must match in full,
    // so "CGRX" gives 0.
    add_text_attribute(e.items, 0, ATTR_KEY_CGR_FLAG, "CGR_FLAG", "CGR");
    EXPECT_EQ(get_fsol_data_layout(&e.items[0]), 1);
    add_text_attribute(e.items, 0, ATTR_KEY_TEXTURE_UV, "TEXTURE_UV", "");
    EXPECT_EQ(get_fsol_data_layout(&e.items[0]), 2);
    add_text_attribute(e.items, 1, ATTR_KEY_CGR_FLAG, "CGR_FLAG", "CGRX");
    EXPECT_EQ(get_fsol_data_layout(&e.items[1]), 0);

    const double eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    add_double_array_attribute(e.items, 2, ATTR_KEY_EIGHT_REALS, "R", 8, eight);
    double got[8] = {};
    // This getter returns 1 when found and 0 when not, unlike the neighbouring helpers, which
    // return 0 for success and -1 for failure.
    EXPECT_EQ(get_attribute_444445_values(e.list(2), got), 1);
    EXPECT_EQ(got[7], 8);
    // An adder without a flag argument stores ATTR_UNKNOWN.
    EXPECT_EQ(e.list(2)->items[0].unknown_flag, ATTR_UNKNOWN);
    EXPECT_EQ(get_attribute_444445_values(e.list(1), got), 0);
}

TEST(PrintAttributes, OneLinePerValue)
{
    // The letter 'x' is no known value type. With no values behind it, such an attribute prints
    // just its heading, called undefined.
    attributes* list = create_attributes(ATTR_CREATE_VARARGS, 2, 5, 'u', "MIX", 'i', 2, 7, -1, 6, 'u', "W", 'x', 0);
    ProgressCapture capture;
    print_attributes(&list->items[0], "");
    print_attributes(&list->items[1], "");
    EXPECT_EQ(capture.text(), "Attribute type     5 MIX : integer attribute\nAttribute item 1 \"7\"\nAttribute item 2 \"-1\"\n"
                              "Attribute type     6 W : undefined attribute\n");
    free_attributes(&list);
}

TEST(AttributeAllocation, EveryFailureReleasesWhatWasTaken)
{
    const unsigned char mask[2] = {0xFF, 0x01};
    // The source combines a 9-bit mask of 9 / 8 + 1 = 2 bytes with two texts, so copying and
    // merging allocate both kinds of owned value and have to undo both.
    attributes* source = mask_list_built_as_integer(9, mask);
    attributes* texts = create_attributes(ATTR_CREATE_VARARGS, 1, 3, 'u', "T", 't', 2, "x", "y");
    modify_attributes(&source, 'e', &texts->items[0]);
    // Mode 'e' stored its own copy, so the list the attribute came from can go.
    free_attributes(&texts);
    testing::internal::CaptureStdout();
    // Each callback returns true only when its operation succeeded and frees what it received, so
    // it can be run repeatedly without carrying anything over.
    EXPECT_GT(sweep_allocation_failures([] {
        attributes* list = create_attributes(ATTR_CREATE_VARARGS, 2, 1, 'u', "A", 't', 2, "one", "two", 2, 'u', "B", 'd', 1, 1.0);
        if (!list) return false;
        free_attributes(&list);
        return true;
    }), 0);
    EXPECT_GT(sweep_allocation_failures([&] {
        attributes* copy = copy_attributes(&source);
        if (!copy) return false;
        free_attributes(&copy);
        return true;
    }), 0);
    EXPECT_GT(sweep_allocation_failures([&] {
        attributes* target = create_attributes(0);
        if (!target) return false;
        // A merge into an empty target has to bring over the whole source, so equal counts are
        // part of success. The target is freed either way, which requires a failed merge to leave
        // it in a valid state.
        bool ok = merge_attributes(&target, &source) == 0 && target->count == source->count;
        free_attributes(&target);
        return ok;
    }), 0);
    EXPECT_GT(sweep_allocation_failures([] {
        gco_data items[1] = {};
        int rc = add_text_attribute(items, 0, 9, "N", "v");
        bool ok = rc == 0 && items[0].attributes && items[0].attributes->count == 1;
        // After a failed add the entry may or may not have a list, so the pointer is tested before
        // freeing.
        if (items[0].attributes) free_attributes(&items[0].attributes);
        return ok;
    }), 0);
    // How often each error is printed depends on how many allocations were made to fail, so the
    // text is searched for one full error instead of being compared whole.
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(error_line(6, "create_attributes", "MALLOC / REALLOC RETURNED A NULL POINTER")), std::string::npos);
    EXPECT_NE(out.find(error_line(6, "merge_attributes", "MALLOC / REALLOC RETURNED A NULL POINTER")), std::string::npos);
    free_attributes(&source);
}

TEST(ModifyAttributes, AppendsFromTheListItself)
{
    attributes* list = create_attributes(ATTR_CREATE_VARARGS, 2, 5, 'u', "A", 't', 1, "one", 6, 'u', "B", 'i', 1, 2);
    // Source and target are the same list, so the number to append must be fixed before the count
    // grows, giving 4. The item array may also move while it is enlarged, so a pointer to the old
    // items cannot be kept.
    modify_attributes(&list, 'c', &list);
    ASSERT_EQ(list->count, 4);
    EXPECT_STREQ(list->items[2].values[0].t, "one");
    // The same holds for a single attribute: its address lies inside the array that is about to
    // grow.
    modify_attributes(&list, 'e', &list->items[0]);
    ASSERT_EQ(list->count, 5);
    EXPECT_STREQ(list->items[4].values[0].t, "one");
    EXPECT_NE(list->items[4].values[0].t, list->items[0].values[0].t);
    free_attributes(&list);
}

TEST(BitStringAttribute, ByteCountOfEveryBitCount)
{
    // The byte count is nbits / 8 + 1 for zero and above, and 0 for negative counts, which need
    // their own case because -1 / 8 is 0 and would give 1. The values near INT_MAX rule out adding
    // 8 before dividing, which would overflow at INT_MAX.
    const struct { int nbits, bytes; } cases[] = {
        {-1, 0}, {0, 1}, {7, 1}, {8, 2}, {INT_MAX - 8, INT_MAX / 8}, {INT_MAX, INT_MAX / 8 + 1}, {INT_MIN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.bytes, attribute_bit_bytes(c.nbits)) << c.nbits;
}
