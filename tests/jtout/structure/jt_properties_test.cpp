// Properties and attributes to JT: attribute properties with exclusions, flags and the CAD
// property mapping (renamed, hidden, suppressed, split into lines), selection sets,
// parameters, save times, measurement and mass units, BOM properties, PMI statistics, the
// time stamp with its UTC offset, model-view statistics, and the properties read back from
// the written JT file with their types.
#include "jtout/structure/jt_properties.h"

#include "jtout/structure/structure_test_support.h"
#include "jtout/structure/property_text.h"
#include "jtout/structure/selection_sets.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/cad_property_map.h"
#include "model/dimension2_records.h"
#include "model/drawing_records.h"
#include "model/curve_records.h"
#include "model/topology_records.h"
#include "model/record_lifecycle.h"
#include "jtout/pmi/pmi_text.h"
#include "model/progress_fixture.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One property as written: value and option setting.
struct Written {
    std::string value;
    int option;
};

// Keyed by name, so of several properties with one key the last survives. The selection set test
// therefore walks the node itself.
std::map<std::string, Written> properties_of(JtkHierarchy* node)
{
    std::map<std::string, Written> out;
    for (int i = 0; i < node->numProperties(); ++i) {
        JtkProperty* property = node->getProperty(i);
        out[property->getKey().str()] = {property->getStringValue().str(), property->getOption()};
    }
    return out;
}

// A small model: entries with headers and records of their own, attributes added by the tests.
class Model {
public:
    // The entries point into the vectors beside them, so these are sized once here and must not
    // grow or be copied afterwards. Entries start as designs, and tests use entry 0 in that role
    // without calling set_type.
    explicit Model(int n) : entries(n), headers(n), dims(n), views(n)
    {
        for (int i = 0; i < n; ++i) {
            headers[i] = entity_header{GCO_DESIGN, 0, 'm', 0, 'y', 'y', 'n'};
            entries[i].header = &headers[i];
        }
        block.items = entries.data();
        block.count = n;
        block.capacity = n;
        block.source_system = 'w';
    }
    // Frees attributes and nothing else. Records are either members of the model or made by a
    // test, which then has to release them itself.
    ~Model()
    {
        for (gco_data& entry : entries) {
            if (entry.attributes) free_attributes(&entry.attributes);
        }
    }
    // Attaches a record for the three types listed and leaves the data pointer alone for the
    // others, so a test that needs a face or an edge sets the data itself. State 'n' makes the
    // entry standalone.
    void set_type(int id, int type, char state = 'n')
    {
        headers[id].type = static_cast<int8_t>(type);
        headers[id].state = state;
        if (type == GCO_DIMENSION2) entries[id].data = &dims[id];
        if (type == GCO_VIEW_3D) entries[id].data = &views[id];
        // One record serves every detail of the model, which is enough because its contents stay
        // empty.
        if (type == GCO_DETAIL) entries[id].data = &detail_record;
    }
    void text(int id, const char* name, const char* value, char flag = ATTR_UNKNOWN, int key = 0)
    {
        // A failed ASSERT leaves this helper only; the calling test carries on with the failure
        // recorded.
        ASSERT_EQ(add_text_attribute_k_u(entries.data(), id, key, name, value, flag), 0);
    }

    std::vector<gco_data> entries;
    std::vector<entity_header> headers;
    std::vector<dimension2> dims;
    std::vector<view_3d> views;
    ::detail detail_record = {GCO_DETAIL, 0, nullptr};
    gco_block block = {};
};

class JtPropertiesTest : public ProgressFixture {
protected:
    void SetUp() override
    {
        ProgressFixture::SetUp();
        // Options, property writer, mapping and selection sets are all global. They are put back
        // before and after a test, so neither an earlier test nor a later one depends on this one.
        reset_option_settings();
        reset_property_writer();
        reset_cad_property_mapping();
        free_selection_set_list();
        // The factory has to be started before the first node is created, and the node is released
        // before fini() in TearDown.
        JtkEntityFactory::init();
        folder = make_test_folder("qn_props");
        node = JtkEntityFactory::createAssembly("node");
        node->ref();
        // The source name comes back in two properties, as CAD_SOURCE and in front of "to JT" in
        // the translator title.
        std::snprintf(data_source, sizeof data_source, "%s", "INVENTOR");
        output_units_factor = 1.0;
    }
    void TearDown() override
    {
        node->unref();
        JtkEntityFactory::fini();
        set_property_config_reader(nullptr);
        reset_property_writer();
        reset_cad_property_mapping();
        free_selection_set_list();
        reset_option_settings();
        fs::remove_all(folder);
        ProgressFixture::TearDown();
    }
    // Writes the mapping file into the test's folder, which TearDown deletes, and points the
    // setting at it. Columns are the source name, the new name, a state number and three more
    // fields.
    void use_mapping(const std::string& lines)
    {
        fs::path path = folder / "cad_map.txt";
        write_text(path, lines);
        set_run_name(&cad_prop_map_file, path.c_str());
    }

    fs::path folder;
    JtkAssembly* node = nullptr;
};

TEST_F(JtPropertiesTest, AttributesBecomeProperties)
{
    Model model(2);
    model.set_type(1, GCO_DETAIL);
    model.text(1, "Colour", "red");
    // The known flag marks an attribute that is not written under its own name, so no "Finish"
    // property is expected.
    model.text(1, "Finish", "matt", ATTR_KNOWN);
    model.text(1, "REFASSYNAME", "/cad/bolt.ipt");
    model.text(1, "TAG", "bolt");
    model.text(1, "MPARTNAME", "/cad/bolt.ipt");
    model.text(1, "FILEOWNER", "ann");
    // A line break becomes one blank, and a blank already in front of it is not doubled: the value
    // comes out as "two lines end".
    model.text(1, "Note", "two\r\nlines \nend");
    // Numbers are written with a blank behind each, hence "7 " below even for a single one.
    ASSERT_EQ(add_int_attribute(model.entries.data(), 1, 0, "Count", 7), 0);
    ASSERT_EQ(put_entity_properties_zir(&model.block, 1, node), 0);
    auto props = properties_of(node);
    // Attributes with a property name of their own move to it, such as MPARTNAME to "Source Model
    // Name" and FILEOWNER to "File Owner". Reference names and tags are left out.
    struct Case {
        const char* name;
        const char* value;   // null: no such property
    } cases[] = {
        {"Colour", "red"},           {"Finish", nullptr},           {"REFASSYNAME", nullptr},
        {"TAG", nullptr},            {"Model Name", nullptr},       {"Source Model Name", "/cad/bolt.ipt"},
        {"File Owner", "ann"},       {"Note", "two lines end"},     {"Count", "7 "},
        {"CAD_SOURCE", "INVENTOR"},  {"Translator Title", "INVENTOR to JT"},
        {"JT_PROP_MEASUREMENT_UNITS", "millimeters"},
        {"Translator Version", "Corvane Solutions Transfyle Version 27.1.001"},
    };
    for (const Case& c : cases) {
        auto found = props.find(c.name);
        if (!c.value) {
            EXPECT_EQ(found, props.end()) << c.name;
        } else {
            // An ASSERT, because the next line reads through the iterator and a missing property
            // would leave it at the end.
            ASSERT_NE(found, props.end()) << c.name;
            EXPECT_EQ(found->second.value, c.value) << c.name;
        }
    }
    EXPECT_EQ(props["JT_PROP_MEASUREMENT_UNITS"].option, PROPERTY_STATE_UNITS);
    // The value changes from run to run, so only its presence is checked.
    EXPECT_EQ(props.count("Time stamp"), 1u);
    EXPECT_EQ(node->massProperties().mass_units, 4);
}

TEST_F(JtPropertiesTest, MappingRenamesHidesSuppressesAndSplits)
{
    // Switched on for the message about multi-line attributes that is looked for at the end.
    debug_on = 1;
    // The first column is the property name as it would be written, so the row says "Source Model
    // Name" and not MPARTNAME. State 6 gives a hidden property, 0 suppresses it under both names,
    // and 1 writes it normally under the new name.
    use_mapping("Source Model Name,SRC,6,0,0,0\n"
                "File Owner,OWNER,0,0,0,0\n"
                "Notes,NOTES,1,0,0,0\n"
                "Long,LONG,1,0,0,0\n"
                "Single,ONE,1,0,0,0\n"
                "Finish,FINISH,1,0,0,0\n");
    Model model(2);
    model.set_type(1, GCO_DETAIL);
    model.text(1, "MPARTNAME", "/cad/bolt.ipt");
    model.text(1, "FILEOWNER", "ann");
    // Split at line breaks with the blank line skipped, this gives two properties, NOTES_01 and
    // NOTES_02.
    model.text(1, "Notes", "a\n\nb\n");
    std::string many;
    // 150 lines need four digits, LONG_0001 to LONG_0150, where two lines took two: the numbers
    // are one digit wider than the count itself.
    for (int i = 1; i <= 150; ++i) many += "line " + std::to_string(i) + "\n";
    model.text(1, "Long", many.c_str());
    // A break at the very end does not make a second line, so the property gets no number and
    // keeps its text, break included.
    model.text(1, "Single", "one line\n");
    model.text(1, "Finish", "matt", ATTR_KNOWN);
    put_entity_properties_zir(&model.block, 1, node);
    auto props = properties_of(node);
    EXPECT_EQ(props["SRC"].value, "/cad/bolt.ipt");
    EXPECT_EQ(props["SRC"].option, PROPERTY_STATE_HIDDEN);
    EXPECT_EQ(props.count("Source Model Name"), 0u);
    EXPECT_EQ(props.count("OWNER"), 0u);
    EXPECT_EQ(props.count("File Owner"), 0u);
    EXPECT_EQ(props["NOTES_01"].value, "a");
    EXPECT_EQ(props["NOTES_02"].value, "b");
    EXPECT_EQ(props.count("NOTES_03"), 0u);
    EXPECT_EQ(props["LONG_0001"].value, "line 1");
    EXPECT_EQ(props["LONG_0150"].value, "line 150");
    EXPECT_EQ(props.count("LONG_0151"), 0u);
    EXPECT_EQ(props["ONE"].value, "one line\n");
    EXPECT_EQ(props["FINISH"].value, "matt") << "a known attribute is written through its mapping";
    EXPECT_NE(written().find("Multi-line attribute with [150] lines\n"), std::string::npos);
}

TEST_F(JtPropertiesTest, SelectionSetsAndParameters)
{
    Model model(2);
    model.set_type(1, GCO_DETAIL);
    // The digits after SELECTION_SET are a key. Key 12 creates set 0; key 7 repeats the name and
    // adds no set, so looking it up gives -1; key 3 creates set 1.
    model.text(1, "SELECTION_SET12", "Fixings");
    model.text(1, "SELECTION_SET7", "Fixings");
    model.text(1, "SELECTION_SET3", "Covers");
    // A name and the value after it form one parameter. The property is called by what follows the
    // last backslash, here "Length".
    model.text(1, "PARAMETER_NAME", "Part1\\Length", ATTR_UNKNOWN, ATTR_KEY_PARAMETER_NAME);
    model.text(1, "PARAMETER_VALUE", "25 mm", ATTR_UNKNOWN, ATTR_KEY_PARAMETER_VALUE);
    // Nothing follows the backslash in this name, and the property is then called by the backslash
    // itself.
    model.text(1, "PARAMETER_NAME", "Part1\\", ATTR_UNKNOWN, ATTR_KEY_PARAMETER_NAME);
    model.text(1, "PARAMETER_VALUE", "x", ATTR_UNKNOWN, ATTR_KEY_PARAMETER_VALUE);
    // A name with no value after it is reported in the output and gives no property.
    model.text(1, "PARAMETER_NAME", "Lonely", ATTR_UNKNOWN, ATTR_KEY_PARAMETER_NAME);
    put_entity_properties_zir(&model.block, 1, node);
    auto props = properties_of(node);
    std::vector<std::string> set_values;
    // Collected by hand because the three properties share one key, and because their order is
    // part of the check.
    for (int i = 0; i < node->numProperties(); ++i) {
        if (node->getProperty(i)->getKey().str() == "Selection Set") {
            set_values.push_back(node->getProperty(i)->getStringValue().str());
        }
    }
    EXPECT_EQ(set_values, (std::vector<std::string>{"Fixings", "Fixings", "Covers"}));
    ASSERT_EQ(get_selection_set_count(), 2);
    EXPECT_EQ(find_selection_set_index(12), 0);
    EXPECT_EQ(find_selection_set_index(7), -1) << "a second attribute leaves the key unchanged";
    EXPECT_EQ(find_selection_set_index(3), 1);
    EXPECT_STREQ(get_selection_set_name(1), "Covers");
    EXPECT_EQ(props["Length"].value, "25 mm");
    EXPECT_EQ(props["\\"].value, "x");
    EXPECT_EQ(props.count("PARAMETER_VALUE"), 0u);
    EXPECT_NE(written().find("PARAMETER_NAME attribute found without PARAMETER_VALUE\n"), std::string::npos);

    // A second node keeps the results apart from those written with the setting off.
    JtkAssembly* other = JtkEntityFactory::createAssembly("other");
    other->ref();
    // The parameter now keeps its full path, "Part1\Length", as its property name.
    parameter_topnode_path = 1;
    put_entity_properties_zir(&model.block, 1, other);
    EXPECT_EQ(properties_of(other)["Part1\\Length"].value, "25 mm");
    other->unref();
}

TEST_F(JtPropertiesTest, SaveTimes)
{
    // Seconds of zero or less mean that no time is known, and no property is written.
    struct Case {
        const char* seconds;
        bool written;
    } cases[] = {{"0", false}, {"-5", false}, {"86400", true}};
    for (const Case& c : cases) {
        Model model(2);
        model.set_type(1, GCO_DETAIL);
        model.text(1, "MTIME", c.seconds);
        JtkAssembly* target = JtkEntityFactory::createAssembly("t");
        target->ref();
        put_entity_properties_zir(&model.block, 1, target);
        auto props = properties_of(target);
        EXPECT_EQ(props.count("Model Save date/time"), c.written ? 1u : 0u) << c.seconds;
        if (c.written) {
            std::time_t when = 86400;
            // The expected text is built in the local time zone, so the test passes wherever it
            // runs.
            struct tm local;
            localtime_r(&when, &local);
            char expected[64];
            asctime_r(&local, expected);
            // asctime_r ends its 24 characters with a line break, which the property does not
            // carry.
            EXPECT_EQ(props["Model Save date/time"].value, std::string(expected, 24));
        }
        target->unref();
    }
}

TEST_F(JtPropertiesTest, MeasurementAndMassUnits)
{
    // 1.05 is near enough to 1 to be millimetres, and 2.0, which matches no unit, falls back to
    // them as well. Mass unit 6 goes with feet, inches and yards, and 4 with the metric units and
    // the fallback.
    struct Case {
        double factor;
        const char* word;
        int mass_unit;
    } cases[] = {{304.8, "feet", 6},        {1.05, "millimeters", 4}, {2.0, "millimeters", 4}, {25.4, "inches", 6},
                 {10.0, "centimeters", 4},  {1000.0, "meters", 4},   {914.4, "yards", 6}};
    for (const Case& c : cases) {
        Model model(1);
        output_units_factor = c.factor;
        // A new target per case, so a property or mass unit left by the last factor cannot satisfy
        // the check.
        JtkAssembly* target = JtkEntityFactory::createAssembly("t");
        target->ref();
        put_translator_properties(&model.block, 0, target);
        EXPECT_EQ(properties_of(target)["JT_PROP_MEASUREMENT_UNITS"].value, c.word) << c.factor;
        EXPECT_EQ(target->massProperties().mass_units, c.mass_unit) << c.factor;
        target->unref();
    }
    // The mass unit has no property unless the mapping names it. Once mapped it is written as a
    // word, hidden by state 6, and the node's own mass unit stays 0.
    use_mapping("CAD_MASS_UNITS,MassUnits,6,0,0,0\n");
    Model model(1);
    output_units_factor = 25.4;
    put_translator_properties(&model.block, 0, node);
    EXPECT_EQ(properties_of(node)["MassUnits"].value, "pounds");
    EXPECT_EQ(properties_of(node)["MassUnits"].option, PROPERTY_STATE_HIDDEN);
    EXPECT_EQ(node->massProperties().mass_units, 0) << "a mapped mass unit is a property only";
}

TEST_F(JtPropertiesTest, BomPropertiesAreNumberedToTheirCount)
{
    // The numbers start at 0 and are as wide as the count: 12 rows run from 00 to 11, 9 rows from
    // 0 to 8. Lines split by the mapping differ, as they start at 1 and are one digit wider.
    struct Case {
        int count;
        const char* first;
        const char* last;
    } cases[] = {{12, "BOM_PROPERTY_00", "BOM_PROPERTY_11"}, {9, "BOM_PROPERTY_0", "BOM_PROPERTY_8"}};
    for (const Case& c : cases) {
        Model model(1);
        // The same attribute name is added again and again, so the rows can be told apart only by
        // the order in which they were added.
        for (int i = 0; i < c.count; ++i) model.text(0, "BOM_PROPERTY", ("row " + std::to_string(i)).c_str());
        JtkAssembly* target = JtkEntityFactory::createAssembly("t");
        target->ref();
        put_entity_properties_zir(&model.block, 0, target);
        auto props = properties_of(target);
        EXPECT_EQ(props[c.first].value, "row 0") << c.count;
        EXPECT_EQ(props[c.last].value, "row " + std::to_string(c.count - 1)) << c.count;
        EXPECT_EQ(props.count("BOM_PROPERTY"), 0u) << "the attributes themselves are excluded";
        target->unref();
    }
}

TEST_F(JtPropertiesTest, PmiStatistics)
{
    struct Case {
        int level;
        bool counts;
    } cases[] = {{0, false}, {1, true}, {2, true}};
    for (const Case& c : cases) {
        // Entry 0 is the design whose statistics are written; entries 1 to 4 are what it may
        // count.
        Model model(5);
        model.set_type(1, GCO_DIMENSION2);
        model.dims[1].dim_type = 13;   // balloon: counted as a note
        model.set_type(2, GCO_DIMENSION2);
        model.dims[2].dim_type = 24;
        model.set_type(3, GCO_VIEW_3D);
        model.set_type(4, GCO_DIMENSION2, 'g');   // not standalone: not counted for the design
        model.dims[4].dim_type = 10;
        // Level 0 writes no statistics at all. Levels 1 and 2 write the same counts and differ in
        // the fidelity version, which repeats the level.
        pmi_if_level = c.level;
        JtkAssembly* target = JtkEntityFactory::createAssembly("t");
        target->ref();
        put_entity_properties_zir(&model.block, 0, target);
        auto props = properties_of(target);
        if (!c.counts) {
            EXPECT_EQ(props.count("CAD_PMI_COUNT"), 0u);
            EXPECT_EQ(props.count("PMI_FIDELITY_VERSION"), 0u);
        } else {
            EXPECT_EQ(props["CAD_MV_COUNT"].value, "1");
            // The total is 2, from one note and one dimension. The view has a count of its own,
            // and entry 4 is left out because of its state 'g'.
            EXPECT_EQ(props["CAD_PMI_COUNT"].value, "2");
            EXPECT_EQ(props["CAD_PMI_COUNT_NOTE"].value, "1");
            EXPECT_EQ(props["CAD_PMI_COUNT_BALLOON"].value, "0");
            EXPECT_EQ(props["CAD_PMI_COUNT_DIMENSION"].value, "1");
            EXPECT_EQ(props["CAD_PMI_COUNT_FEATURECONTROLFRAME"].value, "0");
            EXPECT_EQ(props["CAD_PMI_COUNT_ATTRIBUTENOTE"].value, "0");
            EXPECT_EQ(props["PMI_FIDELITY_VERSION"].value, std::to_string(c.level));
            int kinds = 0;
            // rfind with position 0 tests for a prefix. The total has no underscore after COUNT
            // and is not caught by it, so the sum must equal the number of PMI kinds: kinds with
            // nothing to count are written too, as 0.
            for (const auto& entry : props) kinds += entry.first.rfind("CAD_PMI_COUNT_", 0) == 0;
            EXPECT_EQ(kinds, PMI_KIND_COUNT);
        }
        target->unref();
    }
}

TEST_F(JtPropertiesTest, TimeStampCarriesTheSignedOffset)
{
    const char* saved = std::getenv("TZ");
    // Copied at once, since setenv may overwrite the storage that getenv points to.
    std::string saved_zone = saved ? saved : "";
    // POSIX zone strings count westwards, so "CET-1" lies east of Greenwich and gives +01:00.
    // There 23:30 UTC becomes 00:30 on the next day, and 03:00 UTC in "EST5" becomes 22:00 on the
    // day before. The half-hour zones check that the minutes of the offset are written too.
    struct Case {
        const char* zone;
        std::time_t when;
        const char* expected;
    } cases[] = {
        {"UTC0", 0, "1970-01-01T00:00:00+00:00"},
        {"CET-1", 23 * 3600 + 1800, "1970-01-02T00:30:00+01:00"},   // the hour after local midnight
        {"EST5", 3 * 3600, "1969-12-31T22:00:00-05:00"},
        {"IST-5:30", 0, "1970-01-01T05:30:00+05:30"},
        {"NST3:30", 0, "1969-12-31T20:30:00-03:30"},
    };
    for (const Case& c : cases) {
        setenv("TZ", c.zone, 1);
        // Makes the C library take up the changed zone; it is called again after the old one is
        // restored.
        tzset();
        EXPECT_EQ(format_time_stamp(c.when), c.expected) << c.zone;
    }
    // A variable that was not set before is removed, because an empty TZ is not the same as none.
    if (saved) setenv("TZ", saved_zone.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

// Acts as the configuration reader: it answers for the key MetadataKey in the block Filter and
// returns -1 for anything else, the value for "nothing found". It ignores the file path.
int filter_values(const char*, const char* block, const char* key, Generic_Str_List* list)
{
    if (std::string(block) != "Filter" || std::string(key) != "MetadataKey") return -1;
    // This entry is what keeps "Time stamp" out of the properties, although the two names differ.
    list->prepend("Translation Date/Time");
    list->prepend("Source Model Name");
    list->prepend("Colour");
    return 0;
}

TEST_F(JtPropertiesTest, ConfigurationFilterExtendsTheExclusions)
{
    // No such file is created. The setting names a configuration, and filter_values supplies its
    // contents.
    set_run_name(&config_file_path, (folder / "tess.config").c_str());
    set_property_config_reader(filter_values);
    Model model(2);
    model.set_type(1, GCO_DETAIL);
    model.text(1, "MPARTNAME", "/cad/bolt.ipt");
    model.text(1, "Colour", "red");
    model.text(1, "Size", "M8");
    put_entity_properties_zir(&model.block, 1, node);
    auto props = properties_of(node);
    // MPARTNAME is excluded here through the name of the property it turns into, while "Colour" is
    // excluded under its own name.
    EXPECT_EQ(props.count("Source Model Name"), 0u);
    EXPECT_EQ(props.count("Colour"), 0u);
    EXPECT_EQ(props.count("Time stamp"), 0u);
    EXPECT_EQ(props["Size"].value, "M8");
    ASSERT_NE(property_exclusion_list, nullptr);
    // The list still holds the built-in exclusions: the filter adds to them and does not replace
    // them.
    EXPECT_GE(property_exclusion_list->index("MPARTNAME"), 0);
}

TEST_F(JtPropertiesTest, ModelViewStatistics)
{
    Model model(4);
    model.set_type(0, GCO_VIEW_3D);
    model.views[0].proj_mode = 1;
    std::string name = "Front";
    // The view points into a local string, so the pointer is taken back at the end of the test
    // together with the text block.
    model.views[0].name = &name[0];
    model.set_type(1, GCO_DIMENSION2);
    model.dims[1].dim_type = 11;
    Gco_char_block2 text_block = {};
    text_block.origin[0] = 1.5;
    text_block.origin[1] = -2;
    text_block.origin[2] = 0.25;
    // Only this entry has a text block, so the origins property below holds one point although two
    // PMI entities are counted.
    Gco_char_block2* blocks[1] = {&text_block};
    model.dims[1].ntext = 1;
    model.dims[1].text = blocks;
    model.set_type(2, GCO_DIMENSION2);
    model.dims[2].dim_type = 40;
    // The view lists what it shows through repeated attributes holding entry ids. Entry 3 is still
    // a design, so it is passed over and the count stays at 2.
    ASSERT_EQ(add_int_attribute(model.entries.data(), 0, 30301, "view_visible_pmi", 1), 0);
    ASSERT_EQ(add_int_attribute(model.entries.data(), 0, 30301, "view_visible_pmi", 2), 0);
    ASSERT_EQ(add_int_attribute(model.entries.data(), 0, 30301, "view_visible_pmi", 3), 0);   // not a PMI entity
    JtkPart* part = JtkEntityFactory::createPart("p");
    node->addChild(part);
    JtkPMIModelView* view = static_cast<JtkPMIModelView*>(JtkEntityFactory::createPMI(JtkPMI_MODEL_VIEW, part));
    ASSERT_NE(view, nullptr);
    pmi_if_level = 2;
    put_model_view_properties_zir(model.entries.data(), 0, view);
    std::map<std::string, std::string> props;
    // PMI entities give their properties through getAttrProperty, so properties_of cannot be used
    // here.
    for (int i = 0; i < view->numProperties(); ++i) {
        JtkString key, value;
        int type = 0;
        view->getAttrProperty(i, key, value, type);
        props[key.str()] = value.str();
    }
    // One entity of type 11 and one of type 40 are visible, counted as a datum feature symbol and
    // as a note.
    EXPECT_EQ(props["CAD_PMI_COUNT"], "2");
    EXPECT_EQ(props["CAD_PMI_COUNT_DATUMFEATURESYMBOL"], "1");
    EXPECT_EQ(props["CAD_PMI_COUNT_NOTE"], "1");
    // For model views this key is written with an underscore before NOTE; the design's statistics
    // use CAD_PMI_COUNT_ATTRIBUTENOTE.
    EXPECT_EQ(props.count("CAD_PMI_COUNT_ATTRIBUTE_NOTE"), 1u);
    EXPECT_EQ(props["CAD_MV_STRING"], "VIEW\\wPER\\w\"Front\"");
    EXPECT_EQ(props["CAD_MV_ASSOCIATED_PMI_ORIGINS"], "(1.5, -2, 0.25)");
    model.dims[1].text = nullptr;
    model.dims[1].ntext = 0;
    model.views[0].name = nullptr;
}

TEST_F(JtPropertiesTest, AssociatedGeometryOfAPmiEntity)
{
    // Entry 1: a face with its stored area 120; entry 2: an edge on entry 3, the line from
    // (0, 0, 0) to (3, 4, 0) of length 5; entry 4: the PMI entity naming them by he_id.
    Model model(5);
    model.set_type(1, GCO_FACE);
    face* f = create_face(0);
    model.entries[1].data = f;
    model.entries[1].he_id = 11;
    // The area is read from this attribute. The face record itself has no geometry to compute it
    // from.
    ASSERT_EQ(add_double_attribute(model.entries.data(), 1, 30333, "AREA", 120.0), 0);
    model.set_type(2, GCO_EDGE);
    // The edge gets no faces and no vertices, so its length can come only from the curve on entry
    // 3.
    const int32_t faces[2] = {-1, -1}, vertices[2] = {-1, -1};
    edge* e = create_edge(2200, 3, 0, faces, vertices);
    model.entries[2].data = e;
    model.entries[2].he_id = 12;
    model.set_type(3, GCO_STRING);
    string* line = create_string(302, 0.0, 0.0, 0.0, 3.0, 4.0, 0.0, 304);
    model.entries[3].data = line;
    model.set_type(4, GCO_DIMENSION2);
    model.dims[4].dim_type = 11;
    // The attribute is a list of kind and he_id pairs. In the second row edge 12 appears twice and
    // is added twice, 5 + 5 = 10, while the vertex adds nothing. In the third row neither pair
    // finds an entry of its kind, and zeros are still written.
    struct Case {
        const char* at_type;
        int level;
        const char* area;
        const char* length;
    } cases[] = {
        {"FACE,11,EDGE,12", 2, "120 mm2", "5 mm"},
        {"EDGE,12,VERTEX,7,FACE,11,EDGE,12", 2, "120 mm2", "10 mm"},
        {"FACE,99,EDGE,11", 2, "0 mm2", "0 mm"},   // no such face; the he_id of a face is no edge
        {"FACE,11", 1, nullptr, nullptr},           // below level 2 nothing is written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at_type);
        // Drops the list of the last case; otherwise the entity would carry two AT-TYPE
        // attributes.
        if (model.entries[4].attributes) free_attributes(&model.entries[4].attributes);
        model.text(4, "AT-TYPE", c.at_type);
        pmi_if_level = c.level;
        JtkPart* part = JtkEntityFactory::createPart("p");
        node->addChild(part);
        JtkPMIEntity* entity = JtkEntityFactory::createPMI(136, part);
        ASSERT_NE(entity, nullptr);
        put_pmi_associated_geometry(model.entries.data(), 4, entity, 5);
        // A vector of pairs, unlike a map, also checks the order of the properties and that none
        // is written twice.
        std::vector<std::pair<std::string, std::string>> props;
        for (int i = 0; i < entity->numProperties(); ++i) {
            JtkString key, value;
            int type = 0;
            entity->getAttrProperty(i, key, value, type);
            props.emplace_back(key.str(), value.str());
        }
        if (!c.area) {
            EXPECT_TRUE(props.empty());
            continue;
        }
        JtkString display;
        // The expected display text comes from the same function the exporter side uses, so what
        // is checked is that it reaches the property, not how it reads.
        get_pmi_display_text(model.entries.data(), 4, &display);
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"CAD_PMI_ASSOCIATED_GEOM_AREA", c.area},
            {"CAD_PMI_ASSOCIATED_GEOM_LENGTH", c.length},
            {"CAD_PMI_STRING", display.str()}};
        EXPECT_EQ(props, expected);
    }
    pmi_if_level = 0;
    // These records were made by the test, and the model's destructor does not release them. The
    // entries' pointers are cleared afterwards so that none refers to freed memory.
    free_face(&f);
    free_string(&line);
    free_flat_record(&e);
    for (int id : {1, 2, 3}) model.entries[id].data = nullptr;
}

TEST_F(JtPropertiesTest, PropertiesReadBackFromTheJtFile)
{
    Model model(3);
    model.set_type(1, GCO_DETAIL);
    model.text(1, "Colour", "red");
    // Entry 2 keeps its initial type, design; its attribute ends up on the part and not on the
    // assembly.
    model.text(2, "Material", "steel");
    output_units_factor = 25.4;
    JtkPart* part = JtkEntityFactory::createPart("bolt");
    node->addChild(part);
    put_entity_properties_zir(&model.block, 1, node);
    put_entity_properties_zir(&model.block, 2, part);
    JtReadFile file = export_and_read(node, folder);
    const JtReadElement* assembly = nullptr;
    const JtReadElement* part_element = nullptr;
    for (const JtReadElement& element : file.elements) {
        // The name alone may fit more than one element, so the assembly is recognised by a
        // property that was put on it.
        if (element.name() == "node" && element.property("Colour")) assembly = &element;
        if (element.name() == "bolt" && element.kind == "Part") part_element = &element;
    }
    ASSERT_NE(assembly, nullptr);
    ASSERT_NE(part_element, nullptr);
    struct Case {
        const char* key;
        const char* text;
    } cases[] = {{"Colour", "red"}, {"CAD_SOURCE", "INVENTOR"}, {"Translator Title", "INVENTOR to JT"}};
    for (const Case& c : cases) {
        const JtValue* value = assembly->property(c.key);
        ASSERT_NE(value, nullptr) << c.key;
        EXPECT_EQ(value->type, JtValue::kString) << c.key;
        EXPECT_EQ(value->text, c.text) << c.key;
    }
    // In the file the part's properties are found as metadata, through meta(), while the
    // assembly's are read with property().
    const JtValue* material = part_element->meta("Material");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->type, JtValue::kString);
    EXPECT_EQ(material->text, "steel");
    const JtValue* mass_units = part_element->meta("MASS_UNITS");
    ASSERT_NE(mass_units, nullptr);
    // The mass unit is stored as an integer, unlike the text properties around it.
    EXPECT_EQ(mass_units->type, JtValue::kInteger);
    EXPECT_EQ(mass_units->integer, 6) << "pounds for inches";
    const JtValue* stamp = part_element->meta("Time stamp");
    ASSERT_NE(stamp, nullptr);
    // Date and time take 19 characters and the offset 6, as in 1970-01-01T00:00:00+00:00.
    EXPECT_EQ(stamp->text.size(), 25u);
}

TEST(PropertyText, FormattedValues)
{
    gco_data entries[1] = {};
    // The attributes are addressed by position, in the order in which they are added here, and
    // `expected` follows that order.
    const double doubles[3] = {1, 0.5, 0.0025};
    add_double_arr_attribute_k_u(entries, 0, 0, "d", 3, doubles, ATTR_UNKNOWN);
    const int ints[2] = {-3, 12};
    add_int_arr_attribute_k_u(entries, 0, 0, "i", 2, ints, ATTR_UNKNOWN);
    add_text_attribute(entries, 0, 0, "t1", "word\r\nnext");
    add_text_attribute(entries, 0, 0, "t2", "blank \nkept");
    add_text_attribute(entries, 0, 0, "t3", "\nstart");
    attributes* floats = create_attributes(ATTR_CREATE_VARARGS, 1, 0, ATTR_UNKNOWN, "f", 'f', 1, 0.1);
    ASSERT_NE(floats, nullptr);
    // The source list is freed right after the call, yet position 5 below still formats as "0.1 ",
    // so the entry does not depend on it.
    modify_attributes(&entries[0].attributes, 'c', &floats);
    free_attributes(&floats);
    const char* expected[] = {"1 0.5 0.0025 ", "-3 12 ", "word next", "blank kept", " start", "0.1 "};
    for (int position = 0; position < 6; ++position) {
        // The length is room to reserve and not the exact size of the text; the extra 10 leaves
        // space for the terminator.
        std::vector<char> buffer(static_cast<size_t>(attribute_text_length(entries, 0, position) + 10));
        format_attribute_value(entries, 0, position, buffer.data());
        EXPECT_STREQ(buffer.data(), expected[position]) << position;
    }
    // Three numbers take 13 characters as text, but 256 are reserved. A text attribute longer than
    // that, such as the one below, reports its own length.
    EXPECT_EQ(attribute_text_length(entries, 0, 0), 256);
    // Emptied so that the long text becomes position 0.
    free_attributes(&entries[0].attributes);

    std::string long_text(1000, 'x');
    add_text_attribute(entries, 0, 0, "long", long_text.c_str());
    EXPECT_EQ(attribute_text_length(entries, 0, 0), 1000);
    free_attributes(&entries[0].attributes);
}

TEST(PropertyText, CountTextLines)
{
    // Empty lines are not counted, so "a\n\nb" has two lines and "\n\n" none. A break at the end
    // adds no line, and a carriage return with its line feed is one break.
    struct Case {
        const char* text;
        int lines;
    } cases[] = {{"", 0}, {"a", 1}, {"a\n", 1}, {"a\n\nb", 2}, {"\n\n", 0}, {"a\r\nb\r\n", 2}};
    for (const Case& c : cases) EXPECT_EQ(count_text_lines(c.text), c.lines) << c.text;
}

}  // namespace
