// JSON document descriptions: what each schema field becomes, and the errors that name
// where a description is wrong.
#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/apprentice_members.h"

#include <gtest/gtest.h>

namespace {

// A failed parse is recorded with its error text, but the document is returned all the same, since
// a fatal assertion cannot be used in a function that returns a value. Callers that index into
// lists therefore use at() or assert the size first.
apprentice_document parse_ok(const std::string& json, const char* path = "/m/doc.iam") {
    apprentice_document document;
    std::string error;
    EXPECT_EQ(apprentice_parse_json(json, path, &document, &error), 0) << error;
    return document;
}

TEST(ApprenticeJson, DocumentFields) {
    apprentice_document document = parse_ok(R"({"type": "assembly", "needs_migration": true, "saved_revision": 16,
        "active_render_style": "Red", "length_units": 11270,
        "render_styles": [{"name": "Red", "diffuse": [255, 0, 0], "shininess": 0.5, "opacity": 0.25}],
        "mass": {"volume": 2, "area": 3, "center_of_mass": [1, 2, 3]},
        "faults": {"DocumentType": "fail", "Open": "raise", "Property.Value": "null"}})");
    EXPECT_EQ(document.document_type, APPRENTICE_DOCUMENT_ASSEMBLY);
    EXPECT_TRUE(document.needs_migration);
    EXPECT_EQ(document.saved_revision, 16);
    EXPECT_EQ(document.path, "/m/doc.iam");
    EXPECT_EQ(document.active_render_style, "Red");
    EXPECT_EQ(document.length_units, 11270);
    ASSERT_EQ(document.render_styles.size(), 1u);
    EXPECT_EQ(document.render_styles[0].diffuse[0], 255);
    // The style gives no ambient colour, so its channels must default to 0.
    EXPECT_EQ(document.render_styles[0].ambient[0], 0);
    EXPECT_EQ(document.render_styles[0].opacity, 0.25);
    EXPECT_TRUE(document.mass.present);
    EXPECT_EQ(document.mass.center_of_mass[2], 3);
    // Fault keys are member names, some qualified by their object as in "Property.Value", and are
    // stored under the member's number.
    EXPECT_EQ(document.faults.at(MEMBER_DOCUMENT_TYPE), APPRENTICE_FAULT_FAIL);
    EXPECT_EQ(document.faults.at(MEMBER_SERVER_OPEN), APPRENTICE_FAULT_RAISE);
    EXPECT_EQ(document.faults.at(MEMBER_PROPERTY_VALUE), APPRENTICE_FAULT_NULL);
    // A numeric type is stored as it stands, even when it is none of the named document types.
    EXPECT_EQ(parse_ok(R"({"type": 12345})").document_type, 12345);
}

TEST(ApprenticeJson, PropertyValuesByType) {
    apprentice_document document = parse_ok(R"({"type": "part", "property_sets": [{"name": "S", "properties": [
        {"name": "a", "type": "I2", "value": -3}, {"name": "b", "type": "CY", "value": 1.23456},
        {"name": "c", "type": "DATE", "value": "1970-01-02"}, {"name": "d", "type": "DATE", "value": 2.5},
        {"name": "e", "type": "BOOL", "value": true}, {"name": "f", "type": 20}]}]})");
    const auto& p = document.property_sets.at(0).properties;
    ASSERT_EQ(p.size(), 6u);
    // A type may be given by name or by number: "I2" becomes the VARIANT type 2, and the last
    // property passes 20 straight through without any value.
    EXPECT_EQ(p[0].variant_type, 2);
    EXPECT_EQ(p[0].integer, -3);
    // Currency is held as an integer count of ten-thousandths: 1.23456 * 10000 = 12345.6, rounded
    // to 12346 rather than cut to 12345.
    EXPECT_EQ(p[1].currency, 12346);   // four decimals
    // Day 25569 is 1970-01-01, so the next day is 25570; a date given as a number, as in the next
    // property, is taken as the day number itself.
    EXPECT_EQ(p[2].real, 25570.0);     // OLE day number of 1970-01-02
    EXPECT_EQ(p[3].real, 2.5);
    // A true VARIANT boolean is -1 (all bits set), not 1.
    EXPECT_EQ(p[4].integer, -1);
    EXPECT_EQ(p[5].variant_type, 20);
}

TEST(ApprenticeJson, OccurrencesResolveAgainstTheirFile) {
    apprentice_document document = parse_ok(R"({"type": "assembly", "occurrences": [
        {"name": "a:1", "document": "parts/a.ipt", "excluded": true,
         "children": [{"name": "b:1", "document": "/abs/b.ipt", "object_type": 5}]},
        {"name": "c:1", "document": "../c.ipt", "suppressed": true,
         "transform": [1,0,0,4, 0,1,0,5, 0,0,1,6, 0,0,0,2]}]})",
                                             "/m/asm/top.iam");
    ASSERT_EQ(document.occurrences.size(), 2u);
    // Relative paths start from the folder of the describing file, /m/asm, and ".." is folded
    // away, so "../c.ipt" becomes /m/c.ipt. An absolute path is kept as given.
    EXPECT_EQ(document.occurrences[0].document_path, "/m/asm/parts/a.ipt");
    EXPECT_TRUE(document.occurrences[0].excluded);
    EXPECT_EQ(document.occurrences[0].object_type, APPRENTICE_OCCURRENCE_OBJECT);
    EXPECT_EQ(document.occurrences[0].children.at(0).document_path, "/abs/b.ipt");
    EXPECT_EQ(document.occurrences[0].children.at(0).object_type, 5);
    EXPECT_EQ(document.occurrences[1].document_path, "/m/c.ipt");
    EXPECT_TRUE(document.occurrences[1].suppressed);
    // The 16 numbers are stored row by row, so the translation sits at indices 3, 7 and 11; index
    // 15 keeps its 2 and is not scaled back to 1.
    EXPECT_EQ(document.occurrences[1].transform[7], 5);
    EXPECT_EQ(document.occurrences[1].transform[15], 2);
    EXPECT_EQ(document.occurrences[0].transform[0], 1);   // identity by default
}

TEST(ApprenticeJson, BodiesShareEdgesByIndex) {
    apprentice_document document = parse_ok(R"({"type": "part", "bodies": [{"name": "B",
        "vertices": [[0, 0, 0], [1, 0, 0]],
        "edges": [{"curve": {"kind": 101, "data": [0, 0, 0, 1, 0, 0]}, "start": 0, "stop": 1}],
        "faces": [{"surface": {"kind": 2, "data": [0, 0, 0, 0, 0, 1]}, "box": [0, 0, 1, 1],
                   "loops": [[{"edge": 0}, {"edge": 0, "opposed": true}]], "render_style": "Red"}],
        "shells": [{"faces": [0]}]}]})");
    const apprentice_surface_body& body = document.bodies.at(0);
    EXPECT_EQ(body.edges.at(0).curve.kind, 101);
    EXPECT_EQ(body.edges[0].stop_vertex, 1);
    // Both uses in the loop name edge 0, and only the opposed flag tells them apart.
    EXPECT_EQ(body.faces.at(0).loops.at(0).edge_uses.at(1).edge, 0);
    EXPECT_TRUE(body.faces[0].loops[0].edge_uses[1].opposed_to_edge);
    // The box holds the lower u and v first and then the upper pair, so index 2 is the upper u.
    EXPECT_EQ(body.faces[0].parameter_box[2], 1);
    EXPECT_EQ(body.shells.at(0).faces, std::vector<int>{0});
}

TEST(ApprenticeJson, ErrorsNameThePlace) {
    // Each message is only a part of the expected error, so a case may leave out the place or the
    // ending. For the two overflowing numbers the column is that of the token's last character:
    // "-2e400" in "[-2e400]" fills columns 2 to 7. The value 40000 is refused because an I2 ends
    // at 32767, and face index 3 because that body has no faces.
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {"not json", "not a JSON description"},
        // A number beyond the double range: the parser's message gets the place added.
        {"{\"type\": \"part\",\n \"mass\": {\"volume\": 1e999}}", "number overflow parsing '1e999' at line 2, column 25"},
        {"[-2e400]", "number overflow parsing '-2e400' at line 1, column 7"},
        {R"({"needs_migration": true})", "document: \"type\" is missing"},
        {R"({"type": "sketch"})", "document: \"type\" must be"},
        {R"({"type": "part", "colour": 1})", "document: unknown key \"colour\""},
        {R"({"type": "assembly", "occurrences": [{"name": "a", "transform": [1, 2]}]})",
         "document.occurrences[0]: \"transform\" must hold 16 numbers"},
        {R"({"type": "part", "property_sets": [{"properties": [{"name": "p", "type": "I4", "value": "x"}]}]})",
         "document.property_sets[0].properties[0].value: an integer is expected"},
        {R"({"type": "part", "property_sets": [{"properties": [{"name": "p", "type": "I2", "value": 40000}]}]})",
         "out of range"},
        {R"({"type": "part", "bodies": [{"shells": [{"faces": [3]}]}]})", "document.bodies[0].shells[0].faces: index out of range"},
        {R"({"type": "part", "faults": {"Nothing": "fail"}})", "unknown member \"Nothing\""},
        {R"({"type": "part", "faults": {"Open": "sometimes"}})", "must be \"fail\", \"null\" or \"raise\""},
        {R"({"type": "part", "render_styles": [{"diffuse": [0, 0, 256]}]})", "channels are integers 0..255"},
        // A key given twice would let the last value win without a word.
        {R"({"type": "part", "type": "assembly"})", "document: the key \"type\" is given twice"},
        {R"({"type": "assembly", "occurrences": [{"name": "a"}, {"name": "b", "mass": {"volume": 1, "volume": 2}}]})",
         "document.occurrences[1].mass: the key \"volume\" is given twice"},
        {R"({"type": "part", "bodies": [{"vertices": [[0, 0, 0]], "faces": [{"box": [0, 0, 1, 1], "reversed": true, "reversed": false}]}]})",
         "document.bodies[0].faces[0]: the key \"reversed\" is given twice"},
    };
    for (const auto& c : cases) {
        apprentice_document document;
        std::string error;
        EXPECT_EQ(apprentice_parse_json(c.json, "/m/x.ipt", &document, &error), -1) << c.json;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.json << " -> " << error;
    }
}

}  // namespace

// Occurrences nested as deep as the limit parse; one level more is refused with its place, and
// a description nested 20,000 levels deep is refused at once (no stack, time or memory growing
// with the depth's square).
TEST(ApprenticeJson, OccurrenceNestingHasALimit) {
    // Builds a chain with one occurrence per level. Each "]}" closes one children list and its
    // occurrence, and the last one closes the outer list and the document, so the text is valid
    // JSON at any depth and only the nesting limit can refuse it.
    auto nested = [](size_t levels) {
        std::string text = R"({"type": "assembly", "occurrences": [)";
        for (size_t i = 0; i < levels; i++) text += R"({"name": "n", "children": [)";
        for (size_t i = 0; i < levels; i++) text += "]}";
        return text + "]}";
    };
    apprentice_document document;
    std::string error;
    EXPECT_EQ(apprentice_parse_json(nested(256), "/m/deep.iam", &document, &error), 0) << error;
    std::string place = "document.occurrences[0]";
    // The first level is occurrences[0] itself, so 256 steps into children lead to level 257, the
    // first one refused.
    for (int i = 1; i < 257; i++) place += ".children[0]";
    EXPECT_EQ(apprentice_parse_json(nested(257), "/m/deep.iam", &document, &error), -1);
    EXPECT_EQ(error, place + ": occurrences nest more than 256 levels deep");
    EXPECT_EQ(apprentice_parse_json(nested(20000), "/m/deep.iam", &document, &error), -1);
    EXPECT_NE(error.find("occurrences nest more than 256 levels deep"), std::string::npos);
}

// A description's own text repeated in an error is cut to a readable length, saying how long it
// was; the parser's message, which repeats the token it failed on, is cut too.
TEST(ApprenticeJson, EchoedTextIsCutToAReadableLength) {
    const std::string long_key(100000, 'k');
    // Two bytes and 99998 more make 100000, the same length as the key, counted in bytes and not
    // in characters.
    const std::string long_name = "\xC3\xA9" + std::string(99998, 'n');   // a two-byte character first
    // The first case spells out the full cut: 64 bytes of the key, an ellipsis, then the original
    // length in bytes. The others fix only how the error starts.
    const struct {
        std::string json;
        std::string begins;
    } cases[] = {
        {"{\"type\": \"part\", \"" + long_key + "\": 1}",
         "document: unknown key \"" + long_key.substr(0, 64) + "... (100000 bytes)\""},
        {"{\"type\": \"part\", \"faults\": {\"" + long_key + "\": \"fail\"}}", "document: unknown member \"kkkk"},
        {"{\"type\": \"part\", \"property_sets\": [{\"properties\": [{\"name\": \"p\", \"type\": \"" + long_name +
             "\"}]}]}",
         "document.property_sets[0].properties[0]: unknown property type \"\xC3\xA9nnn"},
        // An unterminated text of 100 000 bytes: the parser's message repeats what it read.
        {"{\"type\": \"part\", \"" + long_key, "not a JSON description: [json.exception.parse_error.101]"},
    };
    for (const auto& c : cases) {
        apprentice_document document;
        std::string error;
        EXPECT_EQ(apprentice_parse_json(c.json, "/m/x.ipt", &document, &error), -1);
        // Compares the start of the error only, and prints at most 300 bytes of it so that a
        // failure does not flood the log.
        EXPECT_EQ(error.compare(0, c.begins.size(), c.begins), 0) << error.substr(0, 300);
        // The bound covers the place, the wording and the cut text together; without the cut the
        // error would exceed 100000 bytes.
        EXPECT_LT(error.size(), 400u) << error.substr(0, 300);
        EXPECT_NE(error.find(" bytes)"), std::string::npos) << error.substr(0, 300);
    }
}
