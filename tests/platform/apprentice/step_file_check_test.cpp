// The text check of STEP files: undefined, out-of-range and twice-defined entity numbers,
// references that lead back to their entity among the entities followed, and over-long lists
// are refused with the line and the entity; texts, binaries and comments hide what they hold.
// Raw 8-bit bytes become UTF-8.
#include "platform/apprentice/step_file_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A file around the DATA records given.
std::string step_text(const std::string& records) {
    return "ISO-10303-21;\nHEADER;\nFILE_NAME('#1 = X(#2);','',(''),(''),'','','');\nENDSEC;\nDATA;\n" + records +
           "ENDSEC;\nEND-ISO-10303-21;\n";
}

// A list of n references to #1.
std::string long_list(size_t n) {
    std::string list = "(";
    for (size_t i = 0; i < n; ++i) list += i ? ",#1" : "#1";
    return list + ")";
}

// The text check, then the cycle search over every entity of the text.
int check_text_and_cycles(const std::string& text, std::string* error) {
    step_reference_table table;
    if (step_check_file_text(text, &table, error) != 0) return -1;
    std::vector<uint32_t> every = table.ids;
    std::sort(every.begin(), every.end());
    return step_find_reference_cycle(table, every, error);
}

}  // namespace

TEST(StepFileCheck, DamagedReferencesAreRefusedWithLineAndEntity) {
    struct check_case {
        const char* what;
        std::string records;
        const char* message;   // null: accepted
    };
    const check_case cases[] = {
        {"sound", "#1 = CARTESIAN_POINT('',(0.,0.,0.));\n#2 = VERTEX_POINT('',#1);\n", nullptr},
        {"no blanks", "#1=CARTESIAN_POINT('',(0.,0.,0.));#2=VERTEX_POINT('',#1);\n", nullptr},
        {"references inside texts, binaries and comments",
         "#1 = A('#7 '' #8', \"#9\") /* #10 ; #11 */;\n#2 = B(#1);\n", nullptr},
        {"forward reference", "#2 = VERTEX_POINT('',#1);\n#1 = CARTESIAN_POINT('',(0.,0.,0.));\n", nullptr},
        {"shared, not cyclic", "#1 = A();\n#2 = B(#1,#1);\n#3 = C(#1,#2);\n", nullptr},
        {"undefined", "#1 = A();\n#286 = LINE('',#99999,#1);\n", "line 7: #286 refers to #99999, which the file does not define"},
        {"self", "#1 = A();\n#131 = SURFACE_CURVE('',#131,(#1),.PCURVE_S1.);\n", "line 7: #131 refers to itself"},
        {"cycle", "#1 = A(#3);\n#2 = B(#1);\n#3 = C(#2);\n", "line 6: #1 refers back to itself through #3, #2"},
        {"number 2^31", "#2147483648 = A();\n", "line 6: entity number #2147483648 is out of range (1 to 2147483647)"},
        {"reference 2^31", "#1 = A(#2147483648);\n", "line 6: entity number #2147483648 is out of range (1 to 2147483647)"},
        {"no number", "#1 = A();\n#2 = B(#-79);\n", "line 7: '#' without an entity number"},
        {"control character", "#1 = A();\n#2 = B(#1)\x13;\n", "line 7: control character 0x13"},
        {"NUL in a text", std::string("#1 = A('x\0y');\n", 15), "line 6: control character 0x00"},
        {"number 0", "#0 = A();\n", "line 6: entity number #0 is out of range (1 to 2147483647)"},
        {"twice", "#1 = A();\n\n#1 = B();\n", "line 8: #1 is defined again (first at line 6)"},
        {"magnitude 1e308", "#1 = A();\n#266 = VECTOR('',#1,1.E+308);\n", "line 7: #266 holds the number 1.E+308, out of range (magnitude at most 1E+100)"},
        {"negative, past the double range", "#1 = A((0.,-1.E+400,0.));\n", "line 6: #1 holds the number -1.E+400, out of range (magnitude at most 1E+100)"},
        {"large but in range", "#1 = A(1.E+100,-1.E+100,123456789012345678901234567890.,-.5);\n", nullptr},
        {"in range however written", "#1 = A(0.00001E+105,-12345678901234567890E+80,9.99E+99,1E-0400,1.E0099);\n", nullptr},
        {"just past the range", "#1 = A(1.0000001E+100);\n", "line 6: #1 holds the number 1.0000001E+100, out of range (magnitude at most 1E+100)"},
        {"past the range with a long exponent", "#1 = A(1.E+00101);\n", "line 6: #1 holds the number 1.E+00101, out of range (magnitude at most 1E+100)"},
        {"past the range by its digits", "#1 = A(99999E+96);\n", "line 6: #1 holds the number 99999E+96, out of range (magnitude at most 1E+100)"},
        {"outside a definition", "#1 = A();\n1.E+200;\n", "line 7: the number 1.E+200, out of range (magnitude at most 1E+100)"},
        {"a colour's components are clamped when read", "#1 = COLOUR_RGB('',0.78E4313732475,0.4,0.6);\n", nullptr},
        {"digits of names, texts and entity numbers are no numbers", "#1 = AXIS2_PLACEMENT_3D('1.E+999',#2);\n#2 = A();\n", nullptr},
        {"line counted through texts", "#1 = A('x\ny');\n#2 = B(#3);\n", "line 8: #2 refers to #3, which the file does not define"},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const int result = check_text_and_cycles(step_text(c.records), &error);
        if (!c.message) {
            EXPECT_EQ(result, 0) << error;
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(error, c.message);
        }
    }
    EXPECT_EQ(step_check_file_text(step_text("#1 = A(#2);\n"), nullptr, nullptr), -1);
}

// A cycle is refused only where it runs through the entities followed: a material property's
// representation listing itself, which no shape uses, passes; a curve of a followed shape that
// is its own basis does not; and a reference out of the followed entities into a cycle is not
// followed on.
TEST(StepFileCheck, OnlyCyclesAmongTheFollowedEntitiesAreRefused) {
    const std::string records = "#1 = REPRESENTATION_CONTEXT('','');\n"
                                "#2 = REPRESENTATION('density',(#2),#1);\n"
                                "#3 = CARTESIAN_POINT('',(0.,0.,0.));\n"
                                "#4 = SURFACE_CURVE('',#4,(#3),.PCURVE_S1.);\n"
                                "#5 = PROPERTY_DEFINITION_REPRESENTATION(#2,#2);\n";
    struct cycle_case {
        const char* what;
        std::vector<uint32_t> followed;
        const char* message;   // null: accepted
    };
    const cycle_case cases[] = {
        {"the shape entities only", {1, 3}, nullptr},
        {"a property using the cyclic representation, not followed", {1, 3, 5}, nullptr},
        {"nothing", {}, nullptr},
        {"the representation listing itself", {1, 2}, "line 7: #2 refers to itself"},
        {"the curve that is its own basis", {3, 4}, "line 9: #4 refers to itself"},
    };
    step_reference_table table;
    std::string error;
    ASSERT_EQ(step_check_file_text(step_text(records), &table, &error), 0) << error;
    for (const cycle_case& c : cases) {
        SCOPED_TRACE(c.what);
        error.clear();
        const int result = step_find_reference_cycle(table, c.followed, &error);
        if (!c.message) {
            EXPECT_EQ(result, 0) << error;
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(error, c.message);
        }
    }
}

// Raw 8-bit bytes are taken as Latin-1 and written as UTF-8; well-formed UTF-8 and the file's
// own encodings stay as they are, so that names differing in such bytes stay different.
TEST(StepFileCheck, RawEightBitBytesBecomeUtf8) {
    struct byte_case {
        const char* what;
        std::string text;
        std::string converted;
        bool changed;
    };
    const byte_case cases[] = {
        {"ASCII", "#1 = PRODUCT('A','B','',(#2));", "#1 = PRODUCT('A','B','',(#2));", false},
        {"file encodings", "'W\\X\\E9rk \\X2\\00E9\\X0\\ \\S\\i'", "'W\\X\\E9rk \\X2\\00E9\\X0\\ \\S\\i'", false},
        {"UTF-8 of two, three and four bytes", "'B\xC3\xBCgel \xE2\x82\xAC \xF0\x9F\x94\xA9'",
         "'B\xC3\xBCgel \xE2\x82\xAC \xF0\x9F\x94\xA9'", false},
        {"Latin-1", "'Teil\xE4','Teil\xF6'", "'Teil\xC3\xA4','Teil\xC3\xB6'", true},
        {"Latin-1 bytes that open a UTF-8 sequence", "'\xC8\xE0\xF1\xF2\xE0'",
         "'\xC3\x88\xC3\xA0\xC3\xB1\xC3\xB2\xC3\xA0'", true},
        {"mixed: UTF-8 kept beside a Latin-1 byte", "'\xC3\xA9\xE9'", "'\xC3\xA9\xC3\xA9'", true},
        {"overlong and surrogate sequences", "'\xC0\xAF\xED\xA0\x80'",
         "'\xC3\x80\xC2\xAF\xC3\xAD\xC2\xA0\xC2\x80'", true},
        {"cut sequence at the end", "x\xE2\x82", "x\xC3\xA2\xC2\x82", true},
    };
    for (const byte_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.text;
        EXPECT_EQ(step_latin1_bytes_to_utf8(&text), c.changed);
        EXPECT_EQ(text, c.converted);
    }
}

// The longest list passes; one item more is refused before the toolkit's parser sees it.
TEST(StepFileCheck, ListsLongerThanTheLimitAreRefused) {
    std::string error;
    EXPECT_EQ(
        step_check_file_text(step_text("#1 = A();\n#2 = B(" + long_list(kStepMaxListItems) + ");\n"), nullptr, &error), 0)
        << error;
    EXPECT_EQ(step_check_file_text(step_text("#1 = A();\n#2 = B(" + long_list(kStepMaxListItems + 1) + ");\n"), nullptr,
                                   &error),
              -1);
    EXPECT_EQ(error, "line 7: #2 holds a list of more than " + std::to_string(kStepMaxListItems) + " items");
}

// The longest text passes; a text one byte longer, in an entity, in the header or left open
// to the end of the file, is refused naming its line and length.
TEST(StepFileCheck, TextsLongerThanTheParserTakesAreRefused) {
    const std::string longest(kStepMaxTextBytes - 2, 'x');
    const std::string too_long = longest + "x";
    const std::string limit = std::to_string(kStepMaxTextBytes);
    const struct {
        std::string body;
        const char* message;   // empty: passes
    } cases[] = {
        {"#1 = A('" + longest + "');\n", ""},
        {"#1 = A('it''s" + longest.substr(5) + "');\n", ""},
        {"#1 = A();\n#2 = B('" + too_long + "');\n", "line 7: #2 holds a text of 16383 bytes, more than the "},
        {"#1 = A();\n#2 = B(\n'" + too_long + "');\n", "line 8: #2 holds a text of 16383 bytes, more than the "},
        // Open to the end: the rest of the file, 26 bytes, is in it.
        {"#1 = A('" + too_long, "line 6: #1 holds a text of 16408 bytes, more than the "},
    };
    for (const auto& c : cases) {
        std::string error;
        const int result = step_check_file_text(step_text(c.body), nullptr, &error);
        if (!*c.message) {
            EXPECT_EQ(result, 0) << error;
            continue;
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(error, c.message + limit + " the STEP parser can take");
    }
}

// Usages of a definition in itself are found, told apart as top or not, and rewritten as plain
// relationships with the same first five parameters; other usages stay as they are.
TEST(StepFileCheck, SelfUsagesAreTakenOutOfTheText) {
    const std::string usage_a = "#10 = NEXT_ASSEMBLY_USAGE_OCCURRENCE('1','A:1','',#1,#2,$);\n";
    const std::string self_top = "#11 = NEXT_ASSEMBLY_USAGE_OCCURRENCE('2','It''s:1','',#1,#1,$);\n";
    const std::string self_sub = "#12=NEXT_ASSEMBLY_USAGE_OCCURRENCE('3','A:2','',#2 , #2,$);\n";
    std::string text = step_text(usage_a + self_top + self_sub);
    std::vector<step_self_usage> usages;
    step_take_self_usages(&text, &usages);
    ASSERT_EQ(usages.size(), 2u);
    EXPECT_EQ(usages[0].id, 11u);
    EXPECT_EQ(usages[0].name, "It's:1");
    EXPECT_TRUE(usages[0].of_root);
    EXPECT_EQ(usages[1].id, 12u);
    EXPECT_EQ(usages[1].name, "A:2");
    EXPECT_FALSE(usages[1].of_root);
    EXPECT_EQ(text, step_text(usage_a + "#11 = PRODUCT_DEFINITION_RELATIONSHIP('2','It''s:1','',#1,#1);\n" +
                              "#12=PRODUCT_DEFINITION_RELATIONSHIP('3','A:2','',#2 , #2);\n"));
    std::string plain = step_text(usage_a);
    step_take_self_usages(&plain, &usages);
    EXPECT_EQ(plain, step_text(usage_a));
    EXPECT_EQ(usages.size(), 2u);
}

// Usages forming a cycle are found whatever the order they are listed in, and told from the
// usage of the lowest entity number; a tree, however shared its parts, holds none.
TEST(StepFileCheck, UsageCyclesAreFound) {
    // {usage, assembly, component}
    const struct {
        const char* what;
        std::vector<step_usage_link> usages;
        std::vector<uint32_t> cycle;   // usage numbers, empty for none
    } cases[] = {
        {"a tree sharing a part", {{30, 1, 2}, {31, 1, 3}, {32, 2, 4}, {33, 3, 4}}, {}},
        {"a sub-assembly and its part in each other", {{30, 1, 2}, {31, 2, 3}, {32, 3, 2}}, {31, 32}},
        {"a part using the top", {{32, 3, 1}, {30, 1, 2}, {31, 2, 3}}, {30, 31, 32}},
        {"a definition in itself", {{30, 1, 2}, {31, 2, 2}}, {31}},
        {"a cycle beside a tree", {{40, 7, 8}, {30, 1, 2}, {41, 8, 7}}, {40, 41}},
        {"no usage", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<step_usage_link> cycle;
        EXPECT_EQ(step_find_usage_cycle(c.usages, &cycle), c.cycle.empty() ? 0 : -1);
        std::vector<uint32_t> ids;
        for (size_t k = 0; k < cycle.size(); ++k) {
            ids.push_back(cycle[k].id);
            EXPECT_EQ(cycle[k].related, cycle[(k + 1) % cycle.size()].relating) << "usage " << k;
        }
        EXPECT_EQ(ids, c.cycle);
    }
}
