// Attribute values in GCO files: values of a type the file does not carry get no slots (their
// count alone sized an allocation before), and a value count beyond what is left of the file
// fails the read.
#include "gcofile/gco_file.h"
#include "gcofile/gco_test_support.h"

#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/materials.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// One conic carrying one attribute of `value_type` with `nvalues` zero values.
gco_data conic_with_attribute(char value_type, int nvalues)
{
    gco_data e{};
    e.he_id = 0;
    e.header = create_entity_header(600, GCO_CONIC, 0, 'm', 'y', 'y', 'n');
    e.data = create_conic(-1);
    e.attributes = create_attributes(ATTR_CREATE_VARARGS, 1, 5001, 'k', "ODD", 'i', 1, 0);
    attribute& attr = e.attributes->items[0];
    attr.value_type = value_type;
    std::free(attr.values);
    attr.nvalues = static_cast<int16_t>(nvalues);
    attr.values = static_cast<attribute_value*>(std::calloc(static_cast<size_t>(nvalues), sizeof(attribute_value)));
    return e;
}

TEST(GcoAttributeValues, UnknownValueTypesKeepNoSlots)
{
    scratch_dir dir;
    // Written: values of a type the file does not carry are not counted; read: a count given
    // for such a type makes no slots and is reported.
    const struct { char written_type; int written; const char* patch; int kept; const char* warning; } cases[] = {
        {'x', 32767, nullptr, 0, ""},
        {'i', 3, nullptr, 3, ""},
        {'i', 0, "ODD,120,32767\n", 0, "WARN : gco id 0 - attribute 5001 has 32767 values of unknown type 120 - not kept\n"},
        {'i', 0, "ODD,0,5\n", 0, "WARN : gco id 0 - attribute 5001 has 5 values of unknown type 0 - not kept\n"},
    };
    for (const auto& c : cases) {
        for (int mode : {TEXT, BINARY}) {
            if (c.patch && mode == BINARY) continue;
            gco_data e = conic_with_attribute(c.written_type, c.written);
            const std::string path = dir.file("values.rzf");
            ASSERT_EQ(0, put_gco_file(path.c_str(), mode, &e, 1));
            release_entry_contents(&e, 0);
            if (c.patch) {
                std::string text = read_whole_file(path);
                const size_t at = text.find("ODD,105,0\n");
                ASSERT_NE(std::string::npos, at) << text;
                text.replace(at, 10, c.patch);
                write_whole_file(path, text);
            }
            gco_block block{};
            progress_capture capture;
            ASSERT_EQ(1, read_gco_file(path.c_str(), &block)) << capture.text();
            const attribute& attr = block.items[0].attributes->items[0];
            EXPECT_EQ(c.kept, attr.nvalues) << c.written_type;
            EXPECT_EQ(c.kept == 0, attr.values == nullptr);
            if (c.warning[0]) {
                EXPECT_NE(std::string::npos, capture.text().find(c.warning)) << capture.text();
            } else {
                EXPECT_EQ(std::string::npos, capture.text().find("WARN")) << capture.text();
            }
            free_gco_block(&block);
        }
    }
}

TEST(GcoAttributeValues, CountsBeyondTheFileFailTheRead)
{
    scratch_dir dir;
    gco_data e = conic_with_attribute('c', 2);
    const std::string path = dir.file("count.rzf");
    ASSERT_EQ(0, put_gco_file(path.c_str(), TEXT, &e, 1));
    release_entry_contents(&e, 0);
    std::string text = read_whole_file(path);
    // The count of two 'c' values becomes 30000: the file cannot hold them.
    const size_t at = text.find("ODD,99,2,");
    ASSERT_NE(std::string::npos, at) << text;
    text.replace(at, 9, "ODD,99,30000,");
    write_whole_file(path, text);
    gco_block block{};
    progress_capture capture;
    EXPECT_EQ(-1, read_gco_file(path.c_str(), &block));
    EXPECT_NE(std::string::npos, capture.text().find("Error in reading gco file entity 0 header - gco file " + path + "\n")) << capture.text();
    free_gco_block(&block);
}

TEST(GcoAttributeValues, MaterialParametersWithoutValuesReadBackAtTheEndOfAFile)
{
    // A parameter of a format without values carries its count only: written as the last
    // thing in the file it still reads back, whatever its count, and makes no slots.
    scratch_dir dir;
    for (int count : {2, 30000}) {
        for (int mode : {TEXT, BINARY}) {
            material_parameter* render[1] = {
                create_material_parameter(MATERIAL_PARAMETER_CREATE, 'u', 3, "odd", 'q', count, nullptr)};
            gco_data e{};
            e.header = create_entity_header(600, GCO_MATERIAL, 0, 'm', 'y', 'y', 'n');
            e.data = create_material(MATERIAL_CREATE_ADOPT, "Odd", "None", 1, 0, nullptr, 1, render);
            const std::string path = dir.file("material.rzf");
            ASSERT_EQ(0, put_gco_file(path.c_str(), mode, &e, 1));
            release_entry_contents(&e, 0);
            gco_block block{};
            progress_capture capture;
            ASSERT_EQ(1, read_gco_file(path.c_str(), &block)) << count << "\n" << capture.text();
            const material* m = static_cast<const material*>(block.items[0].data);
            ASSERT_EQ(1, m->num_render_parameters);
            EXPECT_EQ(count, m->render[0]->numitems);
            EXPECT_EQ(nullptr, m->render[0]->item);
            const std::string again = dir.file("again.rzf");
            ASSERT_EQ(0, put_gco_file(again.c_str(), mode, block.items, block.count));
            EXPECT_EQ(read_whole_file(path), read_whole_file(again)) << count;
            free_gco_block(&block);
        }
    }
}

}  // namespace
