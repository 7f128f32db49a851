// The attribute listing file written into a temporary folder: the design, ditto and detail
// sections, a detail written once for several dittos, mass properties as five pairs, integer
// and text values, parameter pairs, and the filter file (including one that cannot be read).
#include "model/attribute_listing.h"

#include "model/assembly_records.h"
#include "model/listing_fixture.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The leading newline leaves a blank line between the last attribute line of a section and its
// rule, since each attribute line already ends with its own newline.
const std::string SECTION_RULE = "\n--------------------------------------------------------------------\n";

class AttributeListing : public ListingFixture {
protected:
    // The filter list is cleared here as well as in TearDown, because it is state outside the
    // fixture and names read for one test would otherwise filter the next.
    void SetUp() override
    {
        ListingFixture::SetUp();
        // The clock ticks in the name keep runs from sharing a folder, so a listing left behind by
        // an earlier run is not read back.
        folder = fs::temp_directory_path() /
                 ("attr_listing_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(folder);
        reset_attribute_filter_list();
    }
    void TearDown() override
    {
        // Both paths come from strdup, so free matches them, and a path the test never set is
        // null, which free accepts. They are nulled afterwards so that the next test does not
        // start with a dangling filter or output path.
        std::free(attributes_file);
        std::free(attr_file_include);
        attributes_file = attr_file_include = nullptr;
        reset_attribute_filter_list();
        fs::remove_all(folder);
        ListingFixture::TearDown();
    }

    // Runs the writer on the current model and returns the whole file. Call it once per test, as
    // TearDown frees just the path held last. If no file was written the result is an empty
    // string, so the comparison in the test fails.
    std::string write_listing()
    {
        std::string path = (folder / "attrs.txt").string();
        attributes_file = strdup(path.c_str());
        gco_block b = block();
        write_attributes_file(&b);
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A design with a text attribute, a detail with mass properties and an integer array,
    // and two dittos of the detail, the first carrying a text with a line break and a pair
    // of parameter attributes.
    void build_model()
    {
        design_id = add(GCO_DESIGN, 'n', &top_design);
        add_text_attribute(items.data(), design_id, 500, "TITLE", "Car");
        detail_id = add(GCO_DETAIL, 'n', &part);
        const double mass[5] = {1000.0, 600.0, 5.0, 5.0, 5.0};
        add_double_arr_attribute_k_u(items.data(), detail_id, 80001, "MPROPS", 5, mass, ATTR_KNOWN);
        const int eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        add_int_arr_attribute_k_u(items.data(), detail_id, 600, "CODES", 8, eight, ATTR_UNKNOWN);
        // Both dittos refer to the same detail, which lets the expected text show that its section
        // appears once. The second ditto gets no attributes and therefore no section.
        first.detail_id = second.detail_id = detail_id;
        first_id = add(GCO_DITTO, 'n', &first);
        add_text_attribute(items.data(), first_id, 501, "NOTE", "two\nlines");
        // The text under key 44448 is the left side of a line and the text under 44449 the right
        // side, giving "length = 12 mm" instead of two separate attribute lines.
        add_text_attribute(items.data(), first_id, 44448, "PNAME", "length");
        add_text_attribute(items.data(), first_id, 44449, "PVALUE", "12 mm");
        second_id = add(GCO_DITTO, 'n', &second);
    }

    // The entity records are members, not locals of build_model, because their addresses are
    // handed to add and must stay valid until write_listing has run.
    fs::path folder;
    design top_design = {};
    detail part = {GCO_DETAIL, 0, nullptr};
    ditto first = {}, second = {};
    int design_id = -1, detail_id = -1, first_id = -1, second_id = -1;
};

}  // namespace

TEST_F(AttributeListing, DesignDittoAndDetailSectionsWithExpandedValues)
{
    build_model();
    // The numbers in brackets are item positions: design 0, detail 1, dittos 2 and 3. Dittos come
    // before details although the detail was added first. One rule ends each section and one more
    // ends the listing.
    const std::string expected =
        "Attributes in GCO\n\n"
        "Design Ent Attrs\n\n"
        "\tTITLE = Car\n" +
        SECTION_RULE + "Ditto Ent Attrs - (instance_node) (2) -> (part_node) (1) \n\n"
        "\tNOTE = two lines\n"
        "\tlength = 12 mm\n" +
        SECTION_RULE + "Detail Ent Attrs - (part_node) (1)\n\n"
        "\tVolume mm3 = 1000.000\n"
        "\tArea   mm2 = 600.000\n"
        "\tCofG x mm  = 5.000\n"
        "\tCofG y mm  = 5.000\n"
        "\tCofG z mm  = 5.000\n"
        "\tCODES = 1 2 3 4 5 6 7 8\n" +
        SECTION_RULE + SECTION_RULE;
    EXPECT_EQ(write_listing(), expected);
}

TEST_F(AttributeListing, FilterFileKeepsOnlyTheNamedAttributes)
{
    build_model();
    std::string filter = (folder / "filter.txt").string();
    // The two line endings differ on purpose: a carriage return left on TITLE would stop it
    // matching. The temporary stream is destroyed at the end of the statement, so the file is
    // flushed and closed before the writer opens it.
    std::ofstream(filter) << "TITLE\r\nCODES\n";
    attr_file_include = strdup(filter.c_str());
    // No attribute of the first ditto is named, so its heading and rule disappear too, while the
    // detail keeps its section for CODES alone.
    EXPECT_EQ(write_listing(), "Attributes in GCO\n\nDesign Ent Attrs\n\n\tTITLE = Car\n" + SECTION_RULE +
                                   "Detail Ent Attrs - (part_node) (1)\n\n\tCODES = 1 2 3 4 5 6 7 8\n" + SECTION_RULE +
                                   SECTION_RULE);
}

TEST_F(AttributeListing, UnreadableFilterFileIsReportedAndFiltersNothing)
{
    build_model();
    std::string missing = (folder / "no_such_filter.txt").string();
    attr_file_include = strdup(missing.c_str());
    std::string text = write_listing();
    EXPECT_NE(text.find("\tTITLE = Car\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tCODES = 1 2 3 4 5 6 7 8\n"), std::string::npos) << text;
    EXPECT_NE(written().find("Attribute filter file " + missing + " cannot be read - no attribute is filtered\n"),
              std::string::npos);
}

TEST_F(AttributeListing, UnequalParameterListsAreDroppedAndAModelWithoutDesignStartsWithDittos)
{
    detail_id = add(GCO_DETAIL, 'n', &part);
    first.detail_id = detail_id;
    first_id = add(GCO_DITTO, 'n', &first);
    // One parameter name without any value makes lists of length 1 and 0, so the name is dropped
    // and the ordinary attribute KEPT still appears.
    add_text_attribute(items.data(), first_id, 44448, "PNAME", "length");
    add_text_attribute(items.data(), first_id, 502, "KEPT", "yes");
    // The rule that follows the design part is written even without a design, hence a rule
    // directly after the title.
    EXPECT_EQ(write_listing(), "Attributes in GCO\n\n" + SECTION_RULE +
                                   "Ditto Ent Attrs - (instance_node) (1) -> (part_node) (0) \n\n\tKEPT = yes\n" +
                                   SECTION_RULE + SECTION_RULE);
}

TEST_F(AttributeListing, ValuesFormattedByType)
{
    int id = add(GCO_POINT, 'n');
    add_double_attribute(items.data(), id, 700, "D", 1.0 / 3.0);
    add_text_attribute(items.data(), id, 701, "T", "a\r\nb");
    std::string out;
    EXPECT_EQ(format_attribute_text(items.data(), id, 0, &out), 1);
    EXPECT_EQ(out, "0.3333333333333333");   // sixteen significant digits
    EXPECT_EQ(format_attribute_text(items.data(), id, 1, &out), 1);
    // Carriage return and line feed each become one space, so the pair gives two.
    EXPECT_EQ(out, "a  b");
    // Position 5 is past the two attributes. The result is 0 and the string, which still held the
    // previous value, is emptied.
    EXPECT_EQ(format_attribute_text(items.data(), id, 5, &out), 0);
    EXPECT_EQ(out, "");
}
