/*
 * Checks material properties stored as attributes on an entry, and the material record with its
 * analysis and render parameters. Attributes are set and read through a property code or its full
 * key, with the type of the stored value depending on the code. Records are created in modes that
 * either duplicate the parameters passed in or take them over, which decides who frees them. The
 * last test fails the allocations of a copy one after another.
 */
#include "model/materials.h"
#include "model/attributes.h"
#include "model_test_support.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

// A property is named by its code or by 99991000 plus the code, so 6 and 99991006 are the same
// one. Setting returns 1 for a new attribute, 0 for a replaced one and -1 for a code out of range,
// such as 16.
TEST(MaterialAttribute, SetByCodeOrKeyAndReadBack)
{
    gco_data items[1] = {};
    double value = 0;
    EXPECT_EQ(get_material_attribute(items, 0, &value, 6), -1);
    EXPECT_EQ(set_material_attribute(items, 0, 100, 0.25, 6), 1);
    EXPECT_EQ(set_material_attribute(items, 0, 100, 0.75, 99991006), 0);
    EXPECT_EQ(get_material_attribute(items, 0, &value, 99991006), 0);
    EXPECT_EQ(value, 0.75);
    EXPECT_EQ(set_material_attribute(items, 0, 100, 0x00FF00, 2), 1);   // colour codes are integers
    const attribute& colour = items[0].attributes->items[1];
    EXPECT_STREQ(colour.name, "DIFFUSE_COLOUR");
    EXPECT_EQ(colour.value_type, 'i');
    EXPECT_EQ(colour.unknown_flag, ATTR_KNOWN);
    // The property value is in slot 1, matching the {100, 0.2} pairs of the next test.
    EXPECT_EQ(colour.values[1].i, 0x00FF00);
    EXPECT_EQ(get_material_attribute(items, 0, &value, 2), 0);
    EXPECT_EQ(value, 0x00FF00);
    EXPECT_EQ(set_material_attribute(items, 0, 100, 1, 16), -1);
    EXPECT_EQ(set_material_attribute(items, 0, 100, 1, 99991016), -1);
    {
        ProgressCapture capture;
        // A value outside the range is only reported; it is stored all the same, as the read below
        // shows.
        EXPECT_EQ(set_material_attribute(items, 0, 100, 1.5, 5), 1);
        EXPECT_EQ(capture.text(), "Shininess value 1.5 outside GCO range 0.0 - 1.0\n");
    }
    EXPECT_EQ(get_material_attribute(items, 0, &value, 5), 0);
    EXPECT_EQ(value, 1.5);
    free_attributes(&items[0].attributes);
}

TEST(MaterialAttribute, LastFittingAttributeWins)
{
    gco_data items[1] = {};
    const double first[2] = {100, 0.1}, second[2] = {100, 0.2};
    add_double_arr_attribute_k_u(items, 0, 99991007, "AMBIENT_COEFF", 2, first, 'k');
    add_double_arr_attribute_k_u(items, 0, 99991007, "AMBIENT_COEFF", 2, second, 'k');
    // Added last but holding an integer, so the search passes over it and settles on the 0.2
    // before it.
    add_int_attribute(items, 0, 99991007, "AMBIENT_COEFF", 3);   // wrong type for a coefficient
    double value = 0;
    EXPECT_EQ(get_material_attribute(items, 0, &value, 7), 0);
    EXPECT_EQ(value, 0.2);
    free_attributes(&items[0].attributes);
}

namespace {

// Makes a parameter with two text items. A null text is allowed and is stored as an empty string.
material_parameter* text_parameter(const char* ctype, const char* a, const char* b)
{
    const char* texts[2] = {a, b};
    return create_material_parameter(MATERIAL_PARAMETER_CREATE, 'k', 3, ctype, 't', 2, texts);
}

}  // namespace

TEST(MaterialRecord, CreateModes)
{
    material* empty = create_material(0, nullptr, nullptr, 0, 0, nullptr, 0, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->gco_type, 48);
    EXPECT_STREQ(empty->name, "");
    EXPECT_STREQ(empty->family, "");
    EXPECT_EQ(empty->analysis, nullptr);
    free_material(&empty);
    EXPECT_EQ(empty, nullptr);

    const double dv[1] = {7.5};
    material_parameter* analysis[2] = {
        create_material_parameter(MATERIAL_PARAMETER_CREATE, 'u', 1, "DENSITY", 'd', 1, dv),
        text_parameter("NOTE", "x", nullptr)};
    // This mode duplicates the parameters, so the same analysis array can still be given to the
    // next call.
    material* copy = create_material(MATERIAL_CREATE_COPY, "Steel", "Metal", 7, 2, analysis, 0, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->analysis[0], analysis[0]);
    EXPECT_EQ(copy->analysis[0]->item[0].d, 7.5);
    EXPECT_STREQ(copy->analysis[1]->item[1].t, "");
    EXPECT_EQ(copy->render, nullptr);

    // This mode keeps the parameter records themselves. They now belong to the material and are
    // released with it, so the test does not free them separately. A render count of -1 is stored
    // as 0.
    material* adopted = create_material(MATERIAL_CREATE_ADOPT, "Steel", "Metal", 7, 2, analysis, -1, nullptr);
    ASSERT_NE(adopted, nullptr);
    EXPECT_EQ(adopted->analysis[1], analysis[1]);   // the records themselves
    EXPECT_EQ(adopted->num_render_parameters, 0);

    material* deep = copy_material(&adopted);
    ASSERT_NE(deep, nullptr);
    EXPECT_STREQ(deep->name, "Steel");
    EXPECT_EQ(deep->type, 7);
    EXPECT_STREQ(deep->analysis[1]->ctype, "NOTE");
    EXPECT_NE(deep->analysis[1]->item[0].t, adopted->analysis[1]->item[0].t);

    testing::internal::CaptureStdout();
    // An unknown mode is reported but still returns a record with its type set. Its name is null,
    // whereas mode 0 gives an empty string.
    material* odd = create_material(3503, "x", "y", 0, 0, nullptr, 0, nullptr);
    material_parameter* odd_parameter = create_material_parameter(3603);
    material* none = nullptr;
    EXPECT_EQ(copy_material(&none), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\n%GCO_ERR% 2 in Function [create_material]\n [BAD ARGUMENT SENT TO CREATELIB]\n"
                   "\n%GCO_ERR% 2 in Function [create_material_parameter]\n [BAD ARGUMENT SENT TO CREATELIB]\n"
                   "\n%GCO_ERR% 1 in Function [copy_material]\n [BAD OBJECT TYPE]\n");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->gco_type, 48);
    EXPECT_EQ(odd->name, nullptr);
    free_material(&odd);
    free_material_parameter(&odd_parameter);

    for (material** m : {&copy, &adopted, &deep}) free_material(m);
}

TEST(MaterialRecord, AllocationFailures)
{
    const float fv[3] = {1, 2, 3};
    material_parameter* render[2] = {create_material_parameter(MATERIAL_PARAMETER_CREATE, 'u', 2, "RGB", 'f', 3, fv),
                                     text_parameter("MAP", "a.png", "b.png")};
    // The source takes over the render parameters, so the free_material at the end releases them
    // too.
    material* source = create_material(MATERIAL_CREATE_ADOPT, "Glass", "Clear", 1, 0, nullptr, 2, render);
    testing::internal::CaptureStdout();
    int failures = sweep_allocation_failures([&] {
        material* copy = copy_material(&source);
        if (!copy) return false;
        // "b.png" is the last text of the last parameter, so a copy that stopped early would be
        // noticed here.
        bool same = copy->num_render_parameters == 2 && std::strcmp(copy->render[1]->item[1].t, "b.png") == 0;
        free_material(&copy);
        return same;
    });
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GT(failures, 8);
    // The message names create_material although copy_material was called, because the copy is
    // built through it.
    EXPECT_NE(out.find("[create_material]\n [MALLOC / REALLOC RETURNED A NULL POINTER]"), std::string::npos);
    free_material(&source);
}
