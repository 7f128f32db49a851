// Assembly structure: details per component document, dittos per occurrence with their
// placement relative to the parent occurrence (checked against the products of the matrices
// the descriptions give), sub-assembly members, nested part reads and the skipped cases.
#include "reader/assembly_structure.h"

#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/apprentice/apprentice_document.h"
#include "reader/read_sequence.h"
#include "reader/reader_fixture.h"
#include "reader/reader_state.h"

#include <cmath>

namespace {

using AssemblyStructure = ReaderFixture;

// Row-major 4x4 matrices mapping column vectors.
struct mat4 {
    // Element (r, c) is v[4 * r + c], so the translation sits in v[3], v[7] and v[11].
    double v[16];
};
mat4 translation(double x, double y, double z) { return {{1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1}}; }
// Turns x into y and y into -x.
mat4 rotation_z90() { return {{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }
// Turns y into z and z into -y.
mat4 rotation_x90() { return {{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}}; }
// The right factor acts first: translation(...) * rotation_z90() turns about the origin and then
// moves. The result has to start at zero because the loop adds into it.
mat4 operator*(const mat4& a, const mat4& b) {
    mat4 out{};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            for (int k = 0; k < 4; k++) out.v[4 * r + c] += a.v[4 * r + k] * b.v[4 * k + c];
    return out;
}

// `extra` is pasted in just before the closing brace, so it must begin with a comma and hold
// complete JSON members. Names and documents are not escaped and must not contain quotes or
// backslashes.
std::string occurrence_json(const char* name, const char* document, const mat4& m, const char* extra = "") {
    return std::string(R"({"name": ")") + name + R"(", "document": ")" + document +
           R"(", "transform": )" + json_matrix(m.v) + extra + "}";
}

// The order of the occurrences is kept; the tests rely on it where they take details and dittos by
// position.
std::string assembly_json(const std::vector<std::string>& occurrences) {
    std::string out = R"({"type": "assembly", "occurrences": [)";
    for (size_t i = 0; i < occurrences.size(); i++) out += (i ? ", " : "") + occurrences[i];
    return out + "]}";
}

// The ditto rows the placement `local` (its own, in the parent's frame) must give: the rotation
// rows are the columns of its 3x3 block, then its translation.
void expect_ditto_placement(const gco_block& block, int ditto_id, const mat4& local) {
    // For a quarter turn about z the first row expected is 0 1 0 and the second -1 0 0, the
    // columns of the matrix. The translation follows in places 9 to 11, and the scale is the last
    // element of the matrix, 1 for the placements used here.
    const ditto* record = static_cast<const ditto*>(block.items[ditto_id].data);
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) EXPECT_NEAR(record->transform[3 * i + j], local.v[4 * j + i], 1e-12) << i << j;
        EXPECT_NEAR(record->transform[9 + i], local.v[4 * i + 3], 1e-12) << i;
    }
    EXPECT_EQ(record->scale, local.v[15]);
}

// The ditto whose TAG is `name` (first found), or -1.
int ditto_named(const gco_block& block, const std::string& name) {
    // Names may repeat in different branches, so this suits tests whose ditto names are unique.
    // The -1 must be checked before it is used as an index.
    for (int id : live_entities(block, GCO_DITTO))
        if (text_attribute(block, id, 1001) == name) return id;
    return -1;
}

// Needs a detail that has its record; a detail without members gives an empty vector.
std::vector<int> detail_members(const gco_block& block, int detail_id) {
    const detail* record = static_cast<const detail*>(block.items[detail_id].data);
    return std::vector<int>(record->items, record->items + record->num_ents);
}

// The Material property serves as a marker: it has to turn up both on the detail of the part and
// on the dittos that instance it.
const char* const BOLT_PART =
    R"({"type": "part", "property_sets": [{"name": "Design Tracking Properties",
        "properties": [{"name": "Material", "type": "BSTR", "value": "Steel"}]}]})";

TEST(RelativeOccurrenceTransform, PlacementInTheParentFrame) {
    // The parent translated by (10, 0, 0), the child at (15, 0, 0): (5, 0, 0) in the parent.
    double out[12];
    ASSERT_EQ(relative_occurrence_transform(translation(10, 0, 0).v, translation(15, 0, 0).v, out), 0);
    // The twelve numbers are three rotation rows followed by the translation. Whole numbers go in,
    // so the comparison can be exact.
    const double expected_translation[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0};
    for (int k = 0; k < 12; k++) EXPECT_EQ(out[k], expected_translation[k]) << k;

    // Parent Rz90 at (1, 2, 3), child world Rz90 Rx90 at Rz90 (5, 0, 0) + (1, 2, 3) = (1, 7, 3):
    // in the parent, Rx90 at (5, 0, 0); the rows are the columns of Rx90.
    const double parent[16] = {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    const double child[16] = {0, 0, 1, 1, 1, 0, 0, 7, 0, 1, 0, 3, 0, 0, 0, 1};
    // Undoing the parent takes (1, 7, 3) - (1, 2, 3) = (0, 5, 0) back through the quarter turn to
    // (5, 0, 0). A product in the other order would not give this, which the pure translations
    // above cannot show.
    ASSERT_EQ(relative_occurrence_transform(parent, child, out), 0);
    const double expected_rotated[12] = {1, 0, 0, 0, 0, 1, 0, -1, 0, 5, 0, 0};
    for (int k = 0; k < 12; k++) EXPECT_NEAR(out[k], expected_rotated[k], 1e-15) << k;
}

TEST(RelativeOccurrenceTransform, SingularParentIsRefused) {
    const double flat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};   // z squashed
    const double tiny[16] = {1e-9, 0, 0, 0, 0, 1e-9, 0, 0, 0, 0, 1e-9, 0, 0, 0, 0, 1};   // small but regular
    // Filled with 7 to show that a refusal leaves the output as it was.
    double out[12] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(relative_occurrence_transform(flat, translation(1, 2, 3).v, out), -1);
    for (double value : out) EXPECT_EQ(value, 7);
    // The determinant of this parent is 1e-27, yet it has an inverse, so a plain lower limit on
    // the determinant would refuse a valid small scale. The child's 1e-9 divided by the scale 1e-9
    // gives the translation 1.
    EXPECT_EQ(relative_occurrence_transform(tiny, translation(1e-9, 0, 0).v, out), 0);
    EXPECT_NEAR(out[9], 1.0, 1e-12);
}

// A trailing .json is dropped first, then the extension of the document. Lower-case .iam stays in
// the name while .IAM is cut off, so the comparison is case-sensitive. A dot in a folder name, as
// in /m.d/noext, does not count as an extension.
TEST(ComponentDetailName, ExtensionRules) {
    const struct {
        const char* file;
        const char* name;
    } cases[] = {{"/m/bolt.ipt", "bolt"}, {"/m/sub.iam", "sub.iam"}, {"/m/sub.IAM", "sub"},
                 {"/m/bolt.ipt.json", "bolt"}, {"/m/sub.iam.json", "sub.iam"}, {"plain", "plain"},
                 {"/m.d/noext", "noext"}};
    for (const auto& c : cases) EXPECT_EQ(component_detail_name(c.file), c.name) << c.file;
}

// Both occurrences name the same file, so they must share one detail and differ just in their
// dittos. The two placements have no parent occurrence above them and must come out as given.
TEST_F(AssemblyStructure, PartUsedTwiceGivesOneDetailAndTwoStandaloneDittos) {
    std::string bolt = write_file("bolt.ipt", BOLT_PART);
    mat4 first = translation(1, 2, 3) * rotation_z90();
    mat4 second = translation(0, 0, 5);
    std::string top = write_file("top.iam", assembly_json({occurrence_json("bolt:1", "bolt.ipt", first),
                                                           occurrence_json("bolt:2", "bolt.ipt", second)}));
    ASSERT_EQ(read(top), RD_OK);
    EXPECT_EQ(reader_status, 0);

    EXPECT_EQ(live_entities(block, GCO_DESIGN), std::vector<int>{0});
    std::vector<int> details = live_entities(block, GCO_DETAIL);
    ASSERT_EQ(details.size(), 1u);
    int detail_id = details[0];
    // The detail carries the state 'g'; the top-level dittos below carry 'n' because they are not
    // members of a detail.
    EXPECT_EQ(block.items[detail_id].header->state, 'g');
    EXPECT_EQ(text_attribute(block, detail_id, 1001), "bolt");
    EXPECT_EQ(text_attribute(block, detail_id, 21001), bolt);
    // The full path is stored under two attributes, and both must name the component file and not
    // the assembly that uses it.
    EXPECT_EQ(text_attribute(block, detail_id, 21002, "REFASSYNAME"), bolt);
    EXPECT_FALSE(text_attribute(block, detail_id, 20010904, "MTIME").empty());
    EXPECT_EQ(text_attribute(block, detail_id, 0, "Material"), "Steel");

    std::vector<int> dittos = live_entities(block, GCO_DITTO);
    ASSERT_EQ(dittos.size(), 2u);
    const mat4* placements[2] = {&first, &second};
    for (int k = 0; k < 2; k++) {
        const gco_data& entry = block.items[dittos[k]];
        EXPECT_EQ(entry.header->state, 'n');
        // Both dittos point at the one detail; the walk must not make a second one for bolt:2.
        EXPECT_EQ(static_cast<const ditto*>(entry.data)->detail_id, detail_id);
        EXPECT_EQ(text_attribute(block, dittos[k], 0, "Material"), "Steel");
        expect_ditto_placement(block, dittos[k], *placements[k]);
    }
    EXPECT_EQ(text_attribute(block, dittos[1], 1001), "bolt:2");
    // The part's own DESIGN entity came in with its read and was retired.
    int retired = 0;
    // A retired entry keeps its header and is known by he_id -1. One retired DESIGN for two
    // occurrences shows that the part file was read a single time.
    for (int i = 0; i < block.count; i++)
        if (block.items[i].header && block.items[i].header->type == GCO_DESIGN && block.items[i].he_id == -1) retired++;
    EXPECT_EQ(retired, 1);
}

// The server's mass of an occurrence is only reported: it is asked for, and its INFO lines
// written, while INFO messages are written; with them switched off the walk leaves it alone.
class AssemblyInputMass : public ReaderFixture {
protected:
    // The progress text of reading an assembly of one occurrence whose mass the server knows.
    std::string progress_of_input_mass() {
        // The mass is given on the occurrence, not in the part file, so the lines looked for can
        // come just from the occurrence.
        write_file("bolt.ipt", BOLT_PART);
        const char* mass = R"(, "mass": {"volume": 2.5, "area": 12.0, "center_of_mass": [1.0, 2.0, 3.0]})";
        std::string top =
            write_file("top.iam", assembly_json({occurrence_json("bolt:1", "bolt.ipt", translation(0, 0, 0), mass)}));
        EXPECT_EQ(read(top), RD_OK);
        return progress();
    }
};

TEST_F(AssemblyInputMass, ReportedWhileInfoIsWritten) {
    const std::string text = progress_of_input_mass();
    // The values are reported as the description gives them, with no change of units: volume 2.5
    // and centroid z 3.
    EXPECT_NE(text.find("Volume (input) : 2.5"), std::string::npos) << text;
    EXPECT_NE(text.find("Centroid Z   (input) : 3.00000000"), std::string::npos) << text;
}

TEST_F(AssemblyInputMass, LeftAloneWithInfoOff) {
    // Has to be switched off before the read, since the reading itself decides whether to ask for
    // the mass.
    info_on = 0;
    const std::string text = progress_of_input_mass();
    EXPECT_EQ(text.find("(input)"), std::string::npos) << text;
}

TEST_F(AssemblyStructure, SubAssemblyDetailHoldsTheDittosOfItsFirstInstance) {
    write_file("bolt.ipt", BOLT_PART);
    // Under sub:1 the bolt's origin lies at (10, 5, 0) in the top assembly: (5, 0, 0) turned a
    // quarter about z, then moved by 10 along x. The ditto must still hold (5, 0, 0) with the turn
    // about x, the placement within the sub-assembly.
    mat4 bolt_in_sub = translation(5, 0, 0) * rotation_x90();
    write_file("sub.iam", assembly_json({occurrence_json("bolt:1", "bolt.ipt", bolt_in_sub)}));
    mat4 sub1 = translation(10, 0, 0) * rotation_z90();
    mat4 sub2 = translation(0, 20, 0);
    std::string top = write_file("top.iam", assembly_json({occurrence_json("sub:1", "sub.iam", sub1),
                                                           occurrence_json("sub:2", "sub.iam", sub2)}));
    quiet = 0;
    ASSERT_EQ(read(top), RD_OK);

    std::vector<int> details = live_entities(block, GCO_DETAIL);
    // The detail of the sub-assembly is made before its occurrences are walked, so sub.iam comes
    // ahead of bolt.
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(text_attribute(block, details[0], 1001), "sub.iam");
    EXPECT_EQ(text_attribute(block, details[1], 1001), "bolt");
    std::vector<int> dittos = live_entities(block, GCO_DITTO);
    ASSERT_EQ(dittos.size(), 3u);   // sub:1, its bolt:1, sub:2; the second bolt:1 is not instanced
    int bolt_ditto = ditto_named(block, "bolt:1");
    ASSERT_GE(bolt_ditto, 0);
    // A ditto that is a member of a detail has the state 'g', unlike the standalone dittos of the
    // top assembly.
    EXPECT_EQ(block.items[bolt_ditto].header->state, 'g');
    expect_ditto_placement(block, bolt_ditto, bolt_in_sub);
    expect_ditto_placement(block, ditto_named(block, "sub:1"), sub1);
    expect_ditto_placement(block, ditto_named(block, "sub:2"), sub2);
    // The bolt is listed once although sub.iam is used twice: the walk of sub:2 finds the contents
    // in place and writes the message checked below instead of adding another ditto.
    EXPECT_EQ(detail_members(block, details[0]), std::vector<int>{bolt_ditto});
    EXPECT_NE(progress().find("INFO : Do not RE-INSTANCE [bolt:1]\n"), std::string::npos);
    EXPECT_NE(console().find("INFO : Do not RE-INSTANCE [bolt:1]\n"), std::string::npos);
    EXPECT_NE(console().find("  Loading Assembly occurrence : sub:2\n"), std::string::npos);
}

// Equal display names in different branches: an occurrence named like a re-instanced one
// elsewhere is still instanced, because occurrences are matched by identity.
TEST_F(AssemblyStructure, EqualDisplayNamesInOtherBranchesStayApart) {
    mat4 id = translation(0, 0, 0);
    write_file("p.ipt", R"({"type": "part"})");
    write_file("a.iam", assembly_json({occurrence_json("P:1", "p.ipt", translation(1, 0, 0))}));
    write_file("d.iam", assembly_json({occurrence_json("P:1", "p.ipt", translation(0, 3, 0))}));
    write_file("c.iam", assembly_json({occurrence_json("A:2", "d.iam", id)}));
    // The second use of a.iam, A:2, has its P:1 left out as already instanced. The A:2 inside C:1
    // is a different occurrence of d.iam, and its P:1 has to be kept; matching by the names A:2
    // and P:1 would leave the detail of d.iam empty.
    std::string top = write_file("top.iam", assembly_json({occurrence_json("A:1", "a.iam", id),
                                                           occurrence_json("A:2", "a.iam", translation(0, 9, 0)),
                                                           occurrence_json("C:1", "c.iam", id)}));
    ASSERT_EQ(read(top), RD_OK);
    int d_detail = -1;
    for (int detail_id : live_entities(block, GCO_DETAIL))
        if (text_attribute(block, detail_id, 1001) == "d.iam") d_detail = detail_id;
    ASSERT_GE(d_detail, 0);
    std::vector<int> members = detail_members(block, d_detail);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(text_attribute(block, members[0], 1001), "P:1");
    // The move by 3 along y belongs to d.iam; the P:1 of a.iam has a move by 1 along x, so a
    // mix-up of the two would show here.
    expect_ditto_placement(block, members[0], translation(0, 3, 0));
}

// Two files with one base name in different folders are two components.
TEST_F(AssemblyStructure, SameBaseNameInTwoFoldersGivesTwoDetails) {
    std::string bolt_a = write_file("a/bolt.ipt", R"({"type": "part"})");
    std::string bolt_b = write_file("b/bolt.ipt", R"({"type": "part"})");
    std::string top = write_file("top.iam", assembly_json({occurrence_json("bolt:1", "a/bolt.ipt", translation(0, 0, 0)),
                                                           occurrence_json("bolt:2", "b/bolt.ipt", translation(1, 0, 0))}));
    ASSERT_EQ(read(top), RD_OK);
    std::vector<int> details = live_entities(block, GCO_DETAIL);
    // Both details would be called bolt, so components have to be told apart by their full path,
    // held in attribute 21001.
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(text_attribute(block, details[0], 21001), bolt_a);
    EXPECT_EQ(text_attribute(block, details[1], 21001), bolt_b);
    // The second occurrence must lead to the second file's detail and not to the first one of the
    // same name.
    EXPECT_EQ(static_cast<const ditto*>(block.items[ditto_named(block, "bolt:2")].data)->detail_id, details[1]);
}

TEST_F(AssemblyStructure, SingularParentTransformOmitsItsChildrenWithoutNaN) {
    write_file("p.ipt", R"({"type": "part"})");
    write_file("s.iam", assembly_json({occurrence_json("P:1", "p.ipt", translation(1, 0, 0))}));
    // The 3x3 block is all zero, so the parent has no inverse and the place of P:1 relative to it
    // cannot be worked out.
    mat4 squashed = {{0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 1}};
    std::string top = write_file("top.iam", assembly_json({occurrence_json("S:1", "s.iam", squashed)}));
    ASSERT_EQ(read(top), RD_OK);
    // The read itself ends normally; the omission shows in reader_status and in the message.
    EXPECT_EQ(reader_status, 1);
    EXPECT_NE(progress().find("Singular transformation of the parent of occurrence P:1 - occurrence omitted\n"),
              std::string::npos);
    EXPECT_EQ(ditto_named(block, "P:1"), -1);
    // S:1 keeps its ditto because its own placement is relative to the top assembly, which needs
    // no inverse of the squashed matrix. Just the child under it is lost.
    ASSERT_GE(ditto_named(block, "S:1"), 0);
    for (int id : live_entities(block, GCO_DITTO)) {
        const ditto* record = static_cast<const ditto*>(block.items[id].data);
        for (double value : record->transform) EXPECT_TRUE(std::isfinite(value));
    }
}

TEST_F(AssemblyStructure, OccurrencesOfTheirOwnAncestorsAreSkipped) {
    // The assembly contains itself, so following the occurrence would not end. It is left out
    // before a ditto is made for it, and the read still succeeds.
    std::string top = write_file("top.iam", assembly_json({occurrence_json("self:1", "top.iam", translation(0, 0, 0))}));
    ASSERT_EQ(read(top), RD_OK);
    EXPECT_TRUE(live_entities(block, GCO_DITTO).empty());
    EXPECT_NE(progress().find("INFO: Component references it's parent Document File - self:1\n"
                              "INFO: Skipping Recursive Assembly\n"),
              std::string::npos);
    EXPECT_NE(console().find("QN_RECURSIVE_CLEANUP - disabled\n"), std::string::npos);

    // a -> b -> a ends at the second a.
    free_gco_block(&block);
    write_file("a.iam", assembly_json({occurrence_json("b:1", "b.iam", translation(0, 0, 0))}));
    write_file("b.iam", assembly_json({occurrence_json("a:1", "a.iam", translation(0, 0, 0))}));
    std::string loop_top = write_file("loop.iam", assembly_json({occurrence_json("a:1", "a.iam", translation(0, 0, 0))}));
    ASSERT_EQ(read(loop_top), RD_OK);
    // The walk goes loop, a, b and stops at the a:1 inside b.iam, because a.iam is already open
    // above it. The check therefore has to cover all the ancestors and not just the direct parent.
    EXPECT_EQ(live_entities(block, GCO_DITTO).size(), 2u);   // a:1 and b:1
}

TEST_F(AssemblyStructure, ExcludedOccurrencesNeedReadExcluded) {
    write_file("p.ipt", R"({"type": "part"})");
    std::string top = write_file("top.iam", assembly_json({occurrence_json("P:1", "p.ipt", translation(0, 0, 0),
                                                                           R"(, "excluded": true)")}));
    ASSERT_EQ(read(top), RD_OK);
    // An excluded occurrence gives no ditto at all, just the line in the progress text.
    EXPECT_TRUE(live_entities(block, GCO_DITTO).empty());
    EXPECT_NE(progress().find("\tExcluded node [P:1] - omitted\n"), std::string::npos);
    free_gco_block(&block);
    // The same file is read again; the setting alone decides that the occurrence is now kept.
    read_excluded = 1;
    ASSERT_EQ(read(top), RD_OK);
    EXPECT_EQ(live_entities(block, GCO_DITTO).size(), 1u);
}

TEST_F(AssemblyStructure, StructureOnlyLeavesPartDetailsEmpty) {
    std::string part = write_file("p.ipt", R"({"type": "part"})");
    std::string top = write_file("top.iam", assembly_json({occurrence_json("P:1", "p.ipt", translation(0, 0, 0))}));
    // With this set the part file is not read for its contents, but the detail and the ditto for
    // it are still made.
    assembly_only = 1;
    ASSERT_EQ(read(top), RD_OK);
    std::vector<int> details = live_entities(block, GCO_DETAIL);
    ASSERT_EQ(details.size(), 1u);
    EXPECT_TRUE(detail_members(block, details[0]).empty());
    // The path is stored even though the part was not loaded, so the empty detail still tells
    // which file it stands for.
    EXPECT_EQ(text_attribute(block, details[0], 21001), part);
    EXPECT_EQ(block.count, 3);   // DESIGN, detail, ditto: no nested read
}

TEST_F(AssemblyStructure, LongDisplayNamesAreKeptWhole) {
    write_file("p.ipt", R"({"type": "part"})");
    // The two names have 300 characters and differ just in the last one. If they were cut anywhere
    // before that they would become equal, and the search for the second would find nothing.
    std::string long_a(300, 'a'), long_b = std::string(299, 'a') + "b";
    std::string top = write_file("top.iam", assembly_json({occurrence_json(long_a.c_str(), "p.ipt", translation(0, 0, 0)),
                                                           occurrence_json(long_b.c_str(), "p.ipt", translation(1, 0, 0))}));
    ASSERT_EQ(read(top), RD_OK);
    EXPECT_GE(ditto_named(block, long_a), 0);
    EXPECT_GE(ditto_named(block, long_b), 0);
}

struct occurrence_failure {
    const char* name;
    const char* occurrence_extra;   // appended to the occurrence's JSON
    const char* progress_text;
    // Number of dittos left after the read: 1 if just P:1 was skipped, 0 if the walk ended there.
    size_t dittos;
    // The reader_status expected after the read.
    int status;
};

// The first four failures cost just the occurrence they occur in, so Q:1 still gives its ditto and
// the status stays 0. The last three end the walk: no ditto is left and the status is 1. A
// suppressed occurrence is reported in the same words as one whose definition cannot be had.
const occurrence_failure OCCURRENCE_FAILURES[] = {
    {"no definition", R"(, "faults": {"Definition": "fail"})",
     "Failed to get the component definition for occurrence P:1.\n", 1, 0},
    {"suppressed", R"(, "suppressed": true)", "Failed to get the component definition for occurrence P:1.\n", 1, 0},
    {"no document", R"(, "faults": {"Document": "fail"})",
     "Failed to get the document from the component definition.\n", 1, 0},
    {"no display name", R"(, "faults": {"Name": "fail"})", "Failed to get the display name.\n", 1, 0},
    {"no transformation", R"(, "faults": {"Transformation": "fail"})", "Failed to get the transformation matrix\n", 0, 1},
    {"no matrix data", R"(, "faults": {"GetMatrixData": "fail"})", "Failed to get the transformation data\n", 0, 1},
    {"no sub-occurrences", R"(, "faults": {"SubOccurrences": "fail"})", "Failed to get the sub occurrences.\n", 0, 1},
};

// The first occurrence fails as listed; the second (Q:1) is read unless the walk ended.
TEST_F(AssemblyStructure, OccurrenceFailuresSkipOrEndTheWalk) {
    write_file("p.ipt", R"({"type": "part"})");
    for (const occurrence_failure& c : OCCURRENCE_FAILURES) {
        SCOPED_TRACE(c.name);
        free_gco_block(&block);
        // top.iam is rewritten under the same path for each case, so documents held from the case
        // before must be dropped or their old contents could be read again.
        apprentice_clear_documents();
        // The cases that end the walk leave the status at 1, which would carry over into the next
        // case.
        reader_status = 0;
        std::string top = write_file("top.iam", assembly_json({occurrence_json("P:1", "p.ipt", translation(0, 0, 0),
                                                                               c.occurrence_extra),
                                                               occurrence_json("Q:1", "p.ipt", translation(1, 0, 0))}));
        // Even a walk that ended early lets the read return RD_OK; the failure is told by
        // reader_status and the messages.
        ASSERT_EQ(read(top), RD_OK);
        EXPECT_NE(progress().find(c.progress_text), std::string::npos);
        EXPECT_EQ(live_entities(block, GCO_DITTO).size(), c.dittos);
        EXPECT_EQ(reader_status, c.status);
    }
    // This line comes from the cases that end the walk, so it is looked for once, after the loop.
    EXPECT_NE(console().find("Error: dr_component_occurrences_inventor() failed\n"), std::string::npos);
}

// A component document that cannot be read is a read error with the document's own message
// (the file and the place in it), not a component quietly left out.
TEST_F(AssemblyStructure, AnUnreadableComponentDocumentIsAReadErrorNamingItsPlace) {
    write_file("p.ipt", R"({"type": "part"})");
    const std::string broken = write_file("broken.ipt", "{\"type\": \"part\",\n \"mass\": {\"volume\": NaN}}");
    std::string top = write_file("top.iam", assembly_json({occurrence_json("P:1", "broken.ipt", translation(0, 0, 0)),
                                                           occurrence_json("Q:1", "p.ipt", translation(1, 0, 0))}));
    ASSERT_EQ(read(top), RD_OK);
    const std::string line = "Error: " + broken + ": not a JSON description: ";
    const size_t at = console().find(line);
    ASSERT_NE(at, std::string::npos) << console();
    // The search starts at the error line found above, so a position reported earlier in the
    // console text does not count.
    EXPECT_NE(console().find("line 2, column", at), std::string::npos) << console();
    EXPECT_NE(progress().find(line), std::string::npos);
    EXPECT_EQ(reader_status, 1);
    // The one ditto is that of Q:1: the unreadable document costs its own occurrence, and the walk
    // goes on.
    EXPECT_EQ(live_entities(block, GCO_DITTO).size(), 1u);
}

TEST_F(AssemblyStructure, RecursiveObjectOfTheParentsNameIsSkipped) {
    write_file("p.ipt", R"({"type": "part"})");
    // The inner occurrence has the same display name as the one that holds it and is marked with
    // object_type 5. It is skipped although its document, p.ipt, is not an ancestor, so the check
    // of the document paths alone would let it through.
    write_file("s.iam", assembly_json({occurrence_json("S:1", "p.ipt", translation(0, 0, 0), R"(, "object_type": 5)")}));
    std::string top = write_file("top.iam", assembly_json({occurrence_json("S:1", "s.iam", translation(0, 0, 0))}));
    ASSERT_EQ(read(top), RD_OK);
    EXPECT_NE(progress().find("Skipping Recursive Assembly - S:1\n"), std::string::npos);
    EXPECT_EQ(reader_status, 1);
    // The outer S:1 remains; the skipped inner one sets the status to 1.
    EXPECT_EQ(live_entities(block, GCO_DITTO).size(), 1u);
}

TEST_F(AssemblyStructure, FailedPartReadLeavesItsDetailEmpty) {
    // The description is valid JSON with a document type that the part read does not accept, so
    // the failure comes from the nested read and not from opening the file.
    write_file("odd.ipt", R"({"type": 999})");
    std::string top = write_file("top.iam", assembly_json({occurrence_json("P:1", "odd.ipt", translation(0, 0, 0))}));
    ASSERT_EQ(read(top), RD_OK);
    EXPECT_NE(progress().find("Error loading Part Geomerty from " + (folder / "odd.ipt").string() + "\n"),
              std::string::npos);
    std::vector<int> details = live_entities(block, GCO_DETAIL);
    // The detail is made before the part is read and stays in the block when that read fails, so a
    // ditto has something to point at.
    ASSERT_EQ(details.size(), 1u);
    EXPECT_TRUE(detail_members(block, details[0]).empty());
}

TEST_F(AssemblyStructure, ComponentDocumentRevisionIsReported) {
    write_file("p.ipt", R"({"type": "part"})");
    // The revision is reported for information; the occurrences of a document that needs migration
    // are read as usual.
    std::string top = write_file("top.iam", R"({"type": "assembly", "needs_migration": true, "saved_revision": 20,
        "occurrences": [)" + occurrence_json("P:1", "p.ipt", translation(0, 0, 0)) + "]}");
    ASSERT_EQ(read(top), RD_OK);
    EXPECT_EQ(live_entities(block, GCO_DITTO).size(), 1u);
    EXPECT_NE(console().find("\nINFO : This component document was saved at Rev 20\n"), std::string::npos);
}

}  // namespace

namespace {

// The sample assembly of examples/: one detail per part file, three dittos, properties kept.
TEST_F(AssemblyStructure, TheExampleAssemblyReads) {
    // Reads the sample in the source tree, so the names, properties and placements checked below
    // must be kept in step with the files in examples/assembly.
    std::string top = std::string(QN_SOURCE_DIR) + "/examples/assembly/top.iam";
    ASSERT_EQ(read(top), RD_OK);
    EXPECT_EQ(reader_status, 0);
    // Properties of the top document are attached to entity 0, the DESIGN.
    EXPECT_EQ(text_attribute(block, 0, 0, "Title"), "Bracket with two bolts");
    std::vector<int> details = live_entities(block, GCO_DETAIL);
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(text_attribute(block, details[0], 1001), "bracket");
    EXPECT_EQ(text_attribute(block, details[1], 1001), "bolt");
    EXPECT_EQ(text_attribute(block, details[1], 0, "Standard"), "ISO 4017");
    ASSERT_EQ(live_entities(block, GCO_DITTO).size(), 3u);
    // The bolt is turned a quarter about z and then moved to (6, 1.5, 1).
    mat4 bolt2 = translation(6, 1.5, 1) * rotation_z90();
    expect_ditto_placement(block, ditto_named(block, "bolt:2"), bolt2);
    EXPECT_EQ(static_cast<const ditto*>(block.items[ditto_named(block, "bolt:2")].data)->detail_id, details[1]);
}

}  // namespace

namespace {

// Each allocation of the entity library failing in turn: no crash, nothing leaked (the
// sanitizers check), and what is left in the block is consistent: every ditto instances a
// live detail and every detail member is a live entry.
TEST_F(AssemblyStructure, AllocationFailuresLeaveAConsistentBlock) {
    write_file("bolt.ipt", BOLT_PART);
    write_file("sub.iam", assembly_json({occurrence_json("bolt:1", "bolt.ipt", translation(5, 0, 0))}));
    std::string top = write_file("top.iam", assembly_json({occurrence_json("sub:1", "sub.iam", translation(1, 0, 0)),
                                                           occurrence_json("bolt:2", "bolt.ipt", translation(0, 2, 0))}));
    // Enough failure points to pass every allocation of the read: the last run is complete.
    const int allocation_limit = 400;
    bool last_complete = false;
    for (int k = 0; k < allocation_limit; k++) {
        SCOPED_TRACE(k);
        free_gco_block(&block);
        reader_status = 0;
        // The countdown is set after the block has been emptied, so it covers the read alone, and
        // it is switched off again before the checks.
        gco_fail_alloc_after(k);
        int result = read(top);
        gco_fail_alloc_after(-1);
        // Overwritten in each pass, so the value that counts is that of the last one. Three dittos
        // are complete: sub:1, the bolt:1 inside it and bolt:2. The tests run from left to right,
        // so entry 0 is looked at just when the read has filled the block.
        last_complete = result == RD_OK && reader_status == 0 && live_entities(block, GCO_DITTO).size() == 3u &&
                        block.items[0].attributes && block.items[0].attributes->count == 3;
        ASSERT_LE(block.count, block.capacity);
        for (int id : live_entities(block, GCO_DITTO)) {
            const ditto* record = static_cast<const ditto*>(block.items[id].data);
            // A live ditto must have its record and a valid detail, however early the read broke
            // off.
            ASSERT_NE(record, nullptr);
            ASSERT_GE(record->detail_id, 0);
            ASSERT_LT(record->detail_id, block.count);
            EXPECT_EQ(block.items[record->detail_id].header->type, GCO_DETAIL);
        }
        for (int id : live_entities(block, GCO_DETAIL)) {
            const detail* record = static_cast<const detail*>(block.items[id].data);
            // A detail may be left without its record when that allocation fails, so it is passed
            // over here, while the same state in a ditto is an error.
            if (!record) continue;
            for (int m = 0; m < record->num_ents; m++) {
                ASSERT_GE(record->items[m], 0);
                ASSERT_LT(record->items[m], block.count);
                // A member must lead to an entry that has a header; an index left over from an
                // entry that was not finished would show up here.
                EXPECT_NE(block.items[record->items[m]].header, nullptr);
            }
        }
    }
    EXPECT_TRUE(last_complete);
}

}  // namespace
