// The gco attributes of a stroked entity as PMI attribute properties, through the structure
// writer's value text, exclusion list and CAD property map.
#include "jtout/pmi/pmi_stroked.h"

#include "jtout/pmi/pmi_associations.h"
#include "jtout/pmi/pmi_fixtures.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

namespace {

// Finds the attribute by entry and by position in that entry's list. The text is copied without a
// length check, so the caller's buffer must be large enough.
void fake_value(gco_data* entries, int gco_id, int position, char* buffer)
{
    const attribute& a = entries[gco_id].attributes->items[position];
    std::strcpy(buffer, a.value_type == 't' ? a.values[0].t : "7 ");
}

// MAT -> MATERIAL (map), SECRET filtered, COLOUR_DEF default "red", LEN value or "0", ODD option 9.
int fake_map(const char* name, const char** target, int* mode, const char** fallback, const char**, const char**)
{
    struct Row {
        const char* name;
        const char* target;
        int mode;
        const char* fallback;
    };
    // The tests show what the modes do: 1 renames, 0 drops the attribute, 3 writes the fallback
    // whatever the value is ("blue" becomes "red"), 4 writes it only for an empty value, and 9
    // keeps the attribute under its original name.
    static const Row rows[] = {{"MAT", "MATERIAL", 1, nullptr}, {"SECRET", "S", 0, nullptr},
                               {"COLOUR_DEF", "COLOUR", 3, "red"}, {"LEN", "LENGTH", 4, "0"},
                               {"EMPTY", "EMPTY_V", 4, "none"}, {"ODD", "O", 9, nullptr}};
    for (const Row& r : rows)
        if (std::strcmp(r.name, name) == 0) {
            *target = r.target;
            *mode = r.mode;
            *fallback = r.fallback;
            return 1;
        }
    // The three outputs are set only on a match, so they mean nothing after a 0.
    return 0;
}

bool fake_excluded(const char* name) { return std::strcmp(name, "HIDDEN") == 0; }

class AttributeProperties : public ::testing::Test {
protected:
    void SetUp() override
    {
        JtkEntityFactory::init();
        part = JtkEntityFactory::createPart("p");
        part->ref();
        entity = JtkEntityFactory::createPMI(136, part);
        pmi_structure_services s{};
        s.format_attribute_value = fake_value;
        s.map_cad_property = fake_map;
        s.is_excluded_property = fake_excluded;
        set_pmi_structure_services(&s);
        saved_map = cad_prop_map_file;
        saved_remove = remove_qn_attrs;
        // Properties are written only while a map file is named. The name is enough here, because
        // the lookups go to fake_map.
        cad_prop_map_file = map_name;
        remove_qn_attrs = 1;
    }
    void TearDown() override
    {
        // The global points into this fixture's map_name and would dangle if it were not put back.
        cad_prop_map_file = saved_map;
        remove_qn_attrs = saved_remove;
        set_pmi_structure_services(nullptr);
        part->unref();
        JtkEntityFactory::fini();
    }
    // Queues one text attribute. The flag 'k' marks it as known, which drops it while
    // remove_qn_attrs is on.
    void add(const char* name, const char* text, char flag = 'u')
    {
        attribute a{};
        a.unknown_flag = flag;
        a.key = 5000;
        a.value_type = 't';
        // The attribute starts zeroed and the copy stops one short of the array, so the name stays
        // terminated even when cut.
        std::strncpy(a.name, name, sizeof a.name - 1);
        a.nvalues = 1;
        // A deque does not move its elements when it grows at the end, so the value pointers held
        // by earlier attributes stay valid.
        values.push_back(std::vector<attribute_value>(1));
        values.back()[0].t = const_cast<char*>(text);
        a.values = values.back().data();
        items.push_back(a);
    }
    std::vector<std::pair<std::string, std::string>> written()
    {
        list.count = (int16_t)items.size();
        // The list is tied to items only now, since each add may move the vector's storage.
        list.items = items.data();
        block.items[0].attributes = &list;
        put_pmi_attribute_properties(entity, &block.block, 0);
        std::vector<std::pair<std::string, std::string>> out;
        for (int i = 0; i < entity->numProperties(); ++i) {
            JtkString k, v;
            int type = 0;
            entity->getAttrProperty(i, k, v, type);
            out.emplace_back(k.str(), v.str());
        }
        return out;
    }
    char map_name[16] = "map.txt";
    JtkPart* part = nullptr;
    JtkPMIEntity* entity = nullptr;
    pmi_test_block block{1};
    std::deque<std::vector<attribute_value>> values;
    std::vector<attribute> items;
    attributes list{};
    char* saved_map = nullptr;
    int saved_remove = 1;
};

TEST_F(AttributeProperties, MappedFilteredDefaultedAndPlain)
{
    add("MAT", "steel");
    add("SECRET", "x");
    add("COLOUR_DEF", "blue");
    add("LEN", "12");
    add("EMPTY", "");
    add("ODD", "o");
    add("PLAIN", "p");
    add("HIDDEN", "h");
    add("KNOWN", "k", 'k');
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"MATERIAL", "steel"}, {"COLOUR", "red"}, {"LENGTH", "12"}, {"EMPTY_V", "none"}, {"ODD", "o"}, {"PLAIN", "p"}};
    // Nine attributes go in and six come out, in the order added. SECRET is dropped by its mode,
    // HIDDEN by the exclusion check and KNOWN by its flag.
    EXPECT_EQ(written(), expected);
}

TEST_F(AttributeProperties, KnownAttributesWithKeepQnAttrs)
{
    remove_qn_attrs = 0;
    add("KNOWN", "k", 'k');
    // With removal off, the same known attribute is written under its own name, as the map has no
    // row for it.
    EXPECT_EQ(written(), (std::vector<std::pair<std::string, std::string>>{{"KNOWN", "k"}}));
}

TEST_F(AttributeProperties, NothingWithoutAPropertyMap)
{
    // PLAIN is written in the first test, so the missing map name alone accounts for the empty
    // result.
    cad_prop_map_file = nullptr;
    add("PLAIN", "p");
    EXPECT_TRUE(written().empty());
}

} // namespace
