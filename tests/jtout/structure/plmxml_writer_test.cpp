// The PLM XML structure file, read back with Xerces: views per detail, instances per ditto
// with their transforms in metres, representations and user data.
#include "jt_structure_fixture.h"
#include "structure_test_support.h"

#include "jtout/structure/jt_export_driver.h"
#include "jtout/structure/jt_exporter.h"
#include "jtout/structure/node_structure.h"
#include "jtout/structure/plmxml_writer.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/model_test_support.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace xercesc;

namespace {

// Gives an empty string for null text, so a missing DOM value reads like an empty one. The buffer
// from transcode belongs to the caller, so it is copied into the string before release frees it.
std::string text_of(const XMLCh* text)
{
    if (!text) return std::string();
    char* bytes = XMLString::transcode(text);
    std::string out = bytes ? bytes : "";
    XMLString::release(&bytes);
    return out;
}

// One element of the file as read back.
struct XmlElement {
    std::string tag, text;
    std::map<std::string, std::string> attributes;
    std::vector<XmlElement> children;
    // Searches depth first and counts the element itself, so results come in document order. The
    // pointers lead into this tree and stay good only while the root lives and its children
    // vectors are unchanged.
    std::vector<const XmlElement*> all(const std::string& wanted) const
    {
        std::vector<const XmlElement*> found;
        if (tag == wanted) found.push_back(this);
        for (const XmlElement& child : children) {
            auto below = child.all(wanted);
            found.insert(found.end(), below.begin(), below.end());
        }
        return found;
    }
    // A missing attribute and an empty one both give "", so a test that must tell them apart has
    // to look in the attributes map.
    std::string attr(const std::string& name) const
    {
        auto at = attributes.find(name);
        return at == attributes.end() ? std::string() : at->second;
    }
};

// Copies the DOM into plain values, which lets the result outlive the parser that owns the
// document. The text of an element includes that of its descendants, because getTextContent joins
// them; only element nodes become children.
XmlElement convert(const DOMElement* element)
{
    XmlElement out;
    out.tag = text_of(element->getTagName());
    out.text = text_of(element->getTextContent());
    DOMNamedNodeMap* attributes = element->getAttributes();
    for (XMLSize_t k = 0; attributes && k < attributes->getLength(); ++k)
        out.attributes[text_of(attributes->item(k)->getNodeName())] = text_of(attributes->item(k)->getNodeValue());
    for (DOMNode* child = element->getFirstChild(); child; child = child->getNextSibling())
        if (child->getNodeType() == DOMNode::ELEMENT_NODE) out.children.push_back(convert(static_cast<DOMElement*>(child)));
    return out;
}

// Parses the file with Xerces; fails the test when it is not well-formed.
XmlElement parse(const fs::path& path)
{
    XMLPlatformUtils::Initialize();
    XmlElement root;
    {
        // The parser owns the DOM and dies at the end of this block, so the tree has to be
        // converted inside it.
        XercesDOMParser parser;
        parser.setValidationScheme(XercesDOMParser::Val_Never);
        parser.setDoNamespaces(true);
        parser.parse(path.c_str());
        // EXPECT rather than ASSERT, since ASSERT needs a function that returns void. When there
        // is no document element the caller gets an XmlElement with an empty tag.
        EXPECT_EQ(0u, parser.getErrorCount()) << path;
        DOMDocument* document = parser.getDocument();
        if (document && document->getDocumentElement()) root = convert(document->getDocumentElement());
    }
    return root;
}

// Reads numbers separated by white space and stops at the first token that is not one. A short
// result therefore means bad or missing text, which is why the size is checked before the matrix
// is compared.
std::vector<double> numbers(const std::string& text)
{
    std::istringstream in(text);
    std::vector<double> out;
    double v;
    while (in >> v) out.push_back(v);
    return out;
}

// Appends a one-face closed solid as two entries, the face first and then the body that refers to
// it, and returns the index of the body. The state letter goes into the header of the body; the
// face has 'g'.
int add_solid(gco_block* block, char state)
{
    // Room for both entries is made up front, so no growth comes between taking the reference f
    // and filling in the body.
    if (block->count + 2 > block->capacity) increase_gco_block_size(block, 16);
    int face_id = block->count++;
    gco_data& f = block->items[face_id];
    f = gco_data{face_id + 1, -1, create_entity_header(HEADER_CREATE_FIELDS, GCO_FACE, 0, 'm', 'y', 'y', 'g'),
                 nullptr, nullptr, create_face(0)};
    // One shell with one face. The face is named by its index in the block, whereas the first
    // field of each entry holds that index plus one.
    int32_t counts[1] = {1}, faces[1] = {face_id};
    int id = block->count++;
    block->items[id] = gco_data{id + 1, -1,
                                create_entity_header(HEADER_CREATE_FIELDS, GCO_BREP_CLOSED, 0, 'm', 'y', 'y', state),
                                nullptr, nullptr, create_bsolid(BREP_SHELLS, 0, 1, counts, faces)};
    return id;
}

// The property map is state that outlasts a test, so it is reset on both sides of each one. The
// base fixture is set up first and torn down last.
class PlmXml : public JtStructureTest {
protected:
    void SetUp() override
    {
        JtStructureTest::SetUp();
        reset_plmxml_property_map();
    }
    void TearDown() override
    {
        reset_plmxml_property_map();
        JtStructureTest::TearDown();
    }
};

TEST_F(PlmXml, StructureAndTransformsReadBack)
{
    units_factor = 25.4;   // inches: translations in metres are 0.0254 per unit
    BlockBuilder model;
    model.design("top");
    gco_block* block = model.block();
    int solid = add_solid(block, 'g');
    int bolt = model.detail("bolt", {solid});
    // This text supplies the location expected in the representation of bolt further down, in
    // place of a path made from the detail's name.
    model.add_text(bolt, "MPARTNAME", "parts/sub/bolt.jt", 21001);
    int inner = model.ditto_at(bolt, 0, 0, 5);
    int sub = model.detail("sub", {inner});
    // The nine values are expected in the same order in the upper left 3x3 part of the written
    // matrix: 0 1 0, then -1 0 0, then 0 0 1.
    static const double quarter_turn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};   // x -> y
    const double at[3] = {10, 20, 30};
    int first = model.ditto(bolt, quarter_turn, at, 'n');
    model.ditto_at(bolt, 1, 0, 0, 'n');
    model.ditto_at(sub, 0, 2, 0, 'n');
    add_solid(block, 'n');   // root geometry
    fs::path file = temp_dir() / "asm.plmxml";
    {
        ProgressCapture capture;
        // A null author leaves the writer's default text in the author attribute; the multi-line
        // test passes a name and reads that back instead.
        EXPECT_EQ(0, write_plmxml_file(block, file.c_str(), nullptr));
    }
    XmlElement root = parse(file);
    EXPECT_EQ("PLMXML", root.tag);
    EXPECT_EQ("Corvane PLMXML V1.0.0", root.attr("author"));
    auto graphs = root.all("InstanceGraph");
    ASSERT_EQ(1u, graphs.size());
    // Views and instances share one map because ids are unique within an XML file. Looking up an
    // unknown id with [] adds a null pointer, so the lookups are followed by null checks where a
    // broken reference is possible.
    std::map<std::string, const XmlElement*> by_id;
    for (const XmlElement* e : root.all("ProductRevisionView")) by_id[e->attr("id")] = e;
    for (const XmlElement* e : root.all("ProductInstance")) by_id[e->attr("id")] = e;

    const XmlElement* top = by_id[graphs[0]->attr("rootRefs")];
    ASSERT_NE(nullptr, top);
    // The root view is named after asm.plmxml, not after the design "top", as design_name is 0
    // here.
    EXPECT_EQ("asm", top->attr("name"));
    // Three top-level dittos and the root geometry; one more instance inside "sub".
    std::vector<double> ids;
    std::istringstream refs(top->attr("instanceRefs"));
    std::vector<const XmlElement*> instances;
    // The order of instanceRefs matters below: 0 is the turned bolt, 1 the second bolt, 2 the
    // sub-assembly and 3 the root geometry, that is, the dittos as they were created and then the
    // loose solid.
    for (std::string id; refs >> id;) instances.push_back(by_id[id]);
    ASSERT_EQ(4u, instances.size());
    EXPECT_EQ(5u, root.all("ProductInstance").size());
    // One view for bolt (placed three times), one for sub, one for the root geometry.
    std::map<std::string, int> view_names;
    for (const XmlElement* view : root.all("ProductRevisionView")) ++view_names[view->attr("name")];
    EXPECT_EQ(1, view_names["bolt"]);
    EXPECT_EQ(1, view_names["sub"]);

    // Follows an instance to its view. partRef has one character in front of the id, which
    // substr(1) removes, while instanceRefs and rootRefs hold bare ids. An instance without
    // partRef gives null.
    auto target = [&](const XmlElement* instance) {
        std::string ref = instance->attr("partRef");
        return ref.empty() ? nullptr : by_id[ref.substr(1)];
    };
    // The quarter turn placed at (10, 20, 30) inches: row-vector form, translation last.
    const XmlElement* placed = instances[0];
    ASSERT_EQ(1u, placed->children.size());
    std::vector<double> m = numbers(placed->children[0].text);
    ASSERT_EQ(16u, m.size());
    // The last row is the translation in metres: 10, 20 and 30 inches times 0.0254 give 0.254,
    // 0.508 and 0.762. The fourth column stays 0 0 0 1.
    const double expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0.254, 0.508, 0.762, 1};
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(expected[k], m[k], 1e-12) << k;
    // A point at x = 1 of the part lands at y = 1 (plus the translation).
    EXPECT_NEAR(1.0, 1 * m[0 * 4 + 1], 1e-12);
    ASSERT_NE(nullptr, target(placed));
    EXPECT_EQ("bolt", target(placed)->attr("name"));
    // Comparing pointers shows that both instances refer to the same view element, not merely to
    // two views of equal name.
    EXPECT_EQ(target(instances[0]), target(instances[1]));
    auto representations = target(placed)->all("Representation");
    ASSERT_EQ(1u, representations.size());
    EXPECT_EQ("JT", representations[0]->attr("format"));
    EXPECT_EQ("parts/sub/bolt.jt", representations[0]->attr("location"));
    // Root geometry: identity, a representation without a referenced part.
    std::vector<double> identity = numbers(instances[3]->children[0].text);
    // In a 4x4 matrix stored row by row the diagonal lies at 0, 5, 10 and 15, the multiples of 5.
    for (int k = 0; k < 16; ++k) EXPECT_DOUBLE_EQ(k % 5 == 0 ? 1.0 : 0.0, identity[k]) << k;
    auto root_reps = target(instances[3])->all("Representation");
    ASSERT_EQ(1u, root_reps.size());
    EXPECT_EQ("No referenced part", root_reps[0]->attr("location"));
    EXPECT_EQ("unknown", root_reps[0]->attr("format"));
    // The sub-assembly view lists its own instance, placed 5 inches up.
    const XmlElement* sub_view = target(instances[2]);
    ASSERT_NE(nullptr, sub_view);
    EXPECT_TRUE(sub_view->all("Representation").empty());
    // The view of sub has a single instance, so its whole instanceRefs text is one id and can
    // serve as the key unsplit.
    const XmlElement* inner_instance = by_id[sub_view->attr("instanceRefs")];
    ASSERT_NE(nullptr, inner_instance);
    // Element 14 is the z translation, row 3 and column 2: 5 inches times 0.0254 is 0.127.
    EXPECT_NEAR(0.127, numbers(inner_instance->children[0].text)[14], 1e-12);
    EXPECT_EQ(target(inner_instance), target(placed));
    (void)first;
    // units_factor is global and would scale the translations of later tests.
    units_factor = 1;
}

// A value of one line keeps its title, and a value with line breaks becomes one numbered entry per
// line, each with its own line end. The final break in "a\nb\n" starts no empty third entry. An
// XML parser turns a raw line break in an attribute into a blank, so reading "\n" back also shows
// that the break was written in escaped form.
TEST_F(PlmXml, MultiLineValuesKeepEveryLine)
{
    const struct {
        const char* value;
        std::vector<std::pair<std::string, std::string>> values;
    } cases[] = {
        {"plain", {{"NOTE", "plain"}}},
        {"a\nb\n", {{"NOTE_01", "a\n"}, {"NOTE_02", "b\n"}}},
        {"a\nb", {{"NOTE_01", "a\n"}, {"NOTE_02", "b"}}},
    };
    for (const auto& c : cases) {
        BlockBuilder model;
        model.design("top");
        model.add_text(0, "NOTE", c.value);
        fs::path file = temp_dir() / "notes.plmxml";
        {
            ProgressCapture capture;
            write_plmxml_file(model.block(), file.c_str(), "tester");
        }
        XmlElement root = parse(file);
        std::vector<std::pair<std::string, std::string>> read;
        for (const XmlElement* v : root.all("UserValue")) {
            // rfind with position 0 tests for a prefix, which takes in NOTE, NOTE_01 and NOTE_02
            // and leaves out other user values.
            if (v->attr("title").rfind("NOTE", 0) == 0) read.emplace_back(v->attr("title"), v->attr("value"));
        }
        EXPECT_EQ(c.values, read) << c.value;
        EXPECT_EQ("tester", root.attr("author"));
    }
}

TEST_F(PlmXml, PropertyMappingRenamesOrDrops)
{
    fs::path dir = temp_dir();
    // The third field decides: 1 writes the property under the second field's name, 0 drops it.
    // The comment line and the line with only two fields must not disturb the others, and a
    // property without an entry keeps its title.
    write_text(dir / "map.txt", "# comment\nMATERIAL,Werkstoff,1,,,\nSECRET,x,0,,,\nbroken,line\n");
    set_text_setting(&plmxml_prop_map_file, (dir / "map.txt").c_str());
    BlockBuilder model;
    model.design("top");
    model.add_text(0, "MATERIAL", "steel");
    model.add_text(0, "SECRET", "hidden");
    model.add_text(0, "OTHER", "kept");
    fs::path file = dir / "mapped.plmxml";
    {
        ProgressCapture capture;
        write_plmxml_file(model.block(), file.c_str(), nullptr);
    }
    XmlElement root = parse(file);
    std::map<std::string, std::string> values;
    for (const XmlElement* v : root.all("UserValue")) values[v->attr("title")] = v->attr("value");
    EXPECT_EQ("steel", values["Werkstoff"]);
    EXPECT_EQ("kept", values["OTHER"]);
    // count is used for absent titles because [] would insert them.
    EXPECT_EQ(0u, values.count("SECRET"));
    EXPECT_EQ(0u, values.count("MATERIAL"));
    set_text_setting(&plmxml_prop_map_file, nullptr);
}

// Plain ASCII and the empty string need no UTF-8 string; the other cases cover sequences of two,
// three and four bytes, and two sequences in a row.
TEST_F(PlmXml, Utf8TextsAreRecognised)
{
    const struct {
        const char* text;
        int utf8;
    } cases[] = {
        {"plain", 0}, {"", 0}, {"caf\xc3\xa9", 1}, {"\xe2\x82\xac 5", 1}, {"\xf0\x9f\x94\xa9", 1}, {"\xe6\x97\xa5\xe6\x9c\xac", 1},
    };
    ProgressCapture capture;
    for (const auto& c : cases) EXPECT_EQ(c.utf8, needs_utf8_string(c.text)) << c.text;
}

// The format comes from the extension, and one that is not mapped is passed on unchanged, as stp
// is. Without an extension it is "unknown".
TEST_F(PlmXml, RepresentationFormats)
{
    const struct {
        const char* path;
        const char* format;
    } cases[] = {{"a/b.jt", "JT"}, {"b.JT", "JT"}, {"b.xmt_txt", "XT"}, {"b.X_T", "XT"}, {"b.x_t", "x_t"},
                 {"noext", "unknown"}, {"b.stp", "stp"}};
    for (const auto& c : cases) EXPECT_EQ(c.format, representation_format_of(c.path)) << c.path;
}

TEST_F(PlmXml, DittoScaleBeyondTheToleranceIsKept)
{
    const struct {
        double scale, written;
    } cases[] = {{1.0005, 1.0}, {2.0, 2.0}};
    for (const auto& c : cases) {
        BlockBuilder model;
        int part = model.detail("p", {});
        static const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        const double at[3] = {0, 0, 0};
        int ditto = model.ditto(part, identity, at, 'n', c.scale);
        double m[16];
        ProgressCapture capture;
        ASSERT_EQ(0, get_ditto_matrix4x4(model.block(), ditto, m));
        EXPECT_DOUBLE_EQ(c.written, m[15]);
        // The message is expected for 2.0 only: 1.0005 is written as 1.0 silently, while 2.0 is
        // both reported and kept in the last matrix element.
        EXPECT_EQ(c.scale != 1.0005, capture.text().find("Scale Value invalid") != std::string::npos);
    }
}

// The root view takes the file name without its last extension, so asm.v2.plmxml gives asm.v2.
// With design_name set, or for a file name like "a", it takes the last part of the design's path:
// c:/models/design gives design.
TEST_F(PlmXml, RootViewName)
{
    const struct {
        const char* file;    // below the test folder
        int design;
        const char* name;
    } cases[] = {
        {"out/asm.v2.plmxml", 0, "asm.v2"},
        {"out/a", 0, "design"},
        {"out/asm.plmxml", 1, "design"},
    };
    for (const auto& c : cases) {
        design_name = c.design;
        BlockBuilder model;
        model.design("d");
        design* record = static_cast<design*>(model.items()[0].data);
        // The name is released with free, so its replacement has to come from malloc as well,
        // which strdup provides.
        std::free(record->name);
        record->name = strdup("c:/models/design");
        fs::path file = temp_dir() / c.file;
        fs::create_directories(file.parent_path());
        {
            ProgressCapture capture;
            write_plmxml_file(model.block(), file.c_str(), nullptr);
        }
        XmlElement root = parse(file);
        auto graphs = root.all("InstanceGraph");
        ASSERT_EQ(1u, graphs.size());
        std::string root_id = graphs[0]->attr("rootRefs");
        std::string name;
        for (const XmlElement* view : root.all("ProductRevisionView"))
            if (view->attr("id") == root_id) name = view->attr("name");
        EXPECT_EQ(c.name, name) << c.file;
    }
    design_name = 0;
}

TEST_F(PlmXml, ExportWritesTheStructureFileBesideTheJtFiles)
{
    write_plmxml = 1;
    BlockBuilder model;
    model.design("asm");
    // Two placements of one detail should give two instances but a single representation. No part
    // name text is added, so the location has to come from the export itself.
    int bolt = model.detail("bolt", {model.point(0, 0, 0, 'g')});
    model.ditto_at(bolt, 10, 0, 0, 'n');
    model.ditto_at(bolt, 0, 20, 0, 'n');
    fs::path dir = temp_dir();
    JtkConfig* config = nullptr;
    JtkCADExporter* exporter = nullptr;
    ASSERT_EQ(0, open_jt_exporter(&config, &exporter, ""));
    int status = 0;
    {
        ProgressCapture capture;
        testing::internal::CaptureStdout();
        put_gco_block_dmtk(model.block(), (dir / "asm.jt").c_str(), config, exporter, &status, nullptr);
        testing::internal::GetCapturedStdout();
    }
    ASSERT_TRUE(fs::exists(dir / "asm.plmxml"));
    XmlElement root = parse(dir / "asm.plmxml");
    EXPECT_EQ(2u, root.all("ProductInstance").size());
    auto representations = root.all("Representation");
    ASSERT_EQ(1u, representations.size());
    EXPECT_EQ("JT", representations[0]->attr("format"));
    // The location is relative to the folder of the structure file, with the part in a subfolder
    // named after the assembly.
    EXPECT_EQ("asm/bolt.jt", representations[0]->attr("location"));
    write_plmxml = 0;
}

}  // namespace
