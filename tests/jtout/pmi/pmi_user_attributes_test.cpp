/*
 * Checks three things against the toolkit's part model: how a mapping file of "key;name" lines is
 * read and reported, how a note's text becomes a part property under the mapped name, and how
 * reference points and coordinate systems become PMI entities. The first fixture sends the global
 * progress stream, file setting and environment variable to a temporary folder, and the text
 * fixture builds on it because a map must be loaded before text can be written. The map loads once
 * until it is reset, so the tests reset this shared state between loads. Entities take their ids
 * from a global counter, which the last fixture saves and restores.
 */
#include "jtout/pmi/pmi_user_attributes.h"

#include "jtout/pmi/pmi_fixtures.h"
#include "jtout/pmi/pmi_ids.h"
#include "model/curve_records.h"
#include "model/drawing_records.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

// The progress report frames its title and its closing message with this rule, so the expected
// texts are built from it and must match its length exactly.
const std::string k_rule(69, '-');

// A temporary folder removed at the end; the progress file goes to a file inside it.
class FilterFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random suffix keeps test processes running side by side from sharing a folder and
        // deleting each other's files.
        folder = fs::temp_directory_path() / ("qn_pmi_attr_" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        saved_stream = progress_stream;
        progress_path = (folder / "progress.txt").string();
        progress_stream = std::fopen(progress_path.c_str(), "w");
        saved_file = pmi_attr_map_file;
        pmi_attr_map_file = nullptr;
        const char* inst = std::getenv("QN_INST");
        had_inst = inst != nullptr;
        // Copied into a string because the pointer from getenv may no longer be valid once the
        // variable is changed or removed.
        if (inst) saved_inst = inst;
        unsetenv("QN_INST");
        // A map left over from an earlier test would make the next load return -1 without reading
        // anything.
        reset_pmi_attr_map();
    }
    void TearDown() override
    {
        // Closed before the global pointer goes back, as this handle is reachable only through it,
        // and before the folder holding its file is removed.
        std::fclose(progress_stream);
        progress_stream = saved_stream;
        pmi_attr_map_file = saved_file;
        if (had_inst) setenv("QN_INST", saved_inst.c_str(), 1);
        reset_pmi_attr_map();
        fs::remove_all(folder);
    }
    std::string write_file(const std::string& name, const std::string& text)
    {
        const fs::path path = folder / name;
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the caller gets the path.
        std::ofstream(path) << text;
        return path.string();
    }
    std::string progress()
    {
        // The file is read through a second handle, which would miss text still in the stdio
        // buffer. The result holds everything written since SetUp, not just the last load.
        std::fflush(progress_stream);
        std::ifstream in(progress_path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Loads with the console captured.
    int load(std::string* console)
    {
        testing::internal::CaptureStdout();
        const int status = load_pmi_attr_map();
        *console = testing::internal::GetCapturedStdout();
        return status;
    }
    fs::path folder;
    std::string progress_path;
    FILE* saved_stream = nullptr;
    char* saved_file = nullptr;
    bool had_inst = false;
    std::string saved_inst;
};

TEST_F(FilterFile, CommentValidAndShortLinesAreReported)
{
    std::string path = write_file("map.txt", "# materials\nMaterial;MATERIAL_SPEC\nabc\n\n;X\nNote;\nNoSeparator\n;Y1\n");
    // The setting borrows the string's buffer, so the path has to outlive the load.
    pmi_attr_map_file = path.data();
    const int warnings = pmi_warning_count;
    std::string console;
    EXPECT_EQ(load(&console), 7);
    const std::string expected =
        k_rule + "\n" + "PMI Attribute Filter : Process mapping file [" + path + "] :\n" + k_rule + "\n" +
        "\t(line 0) Ignored : Comment line\n"
        "\t(line 1) Valid   : [Material] -> [MATERIAL_SPEC] recorded\n"
        "(line 2) Invalid : WARNING : Missing seperator [;]\n"
        "\t(line 3) Ignored : Empty line\n"
        "(line 4) : WARNING : not enough text !\n"
        "(line 5) Invalid : WARNING : No text after seperator [;]\n"
        "(line 6) Invalid : WARNING : Missing seperator [;]\n"
        "\t(line 7) Valid   : [] -> [Y1] recorded\n" +
        k_rule + "\n" + "PMI Attribute Filter : WARNING : File [" + path + "] has [4] invalid lines\n" + k_rule + "\n";
    EXPECT_EQ(progress(), expected);
    EXPECT_EQ(console, "PMI Attribute Filter : WARNING : File [" + path + "] has [4] invalid lines\n\n");
    // Four bad lines raise the global warning count by one only: the count is per file, not per
    // line.
    EXPECT_EQ(pmi_warning_count, warnings + 1);
    ASSERT_EQ(pmi_attr_map_count(), 2);
    EXPECT_EQ(get_pmi_attr_filter(0)->key, "Material");
    EXPECT_EQ(get_pmi_attr_filter(0)->name, "MATERIAL_SPEC");
    EXPECT_EQ(get_pmi_attr_filter(1)->key, "");
    EXPECT_EQ(get_pmi_attr_filter(1)->name, "Y1");
    // Loaded once per run.
    EXPECT_EQ(load(&console), -1);
    EXPECT_EQ(console, "");
}

// Status 6 is a load without bad lines and 8 a file with no valid line. A file that is not found
// gives 1 when named by the setting and 4 when looked up under the install folder.
TEST_F(FilterFile, StatusesOfTheReport)
{
    struct Case {
        const char* content;   // null: no file
        bool from_inst;
        int status;
        std::string message;   // with [%s] for the path
    };
    const Case cases[] = {
        {"A;B\n", false, 6, "PMI Attribute Filter : File [%s] loaded\n"},
        {"A;B\n", true, 6, "PMI Attribute Filter : File [%s] loaded\n"},
        {nullptr, false, 1, "PMI Attribute Filter : WARNING : File [%s] not found\n"},
        {nullptr, true, 4, "PMI Attribute Filter : WARNING : File [%s] not found\n"},
        {"# only\nab\n", false, 8, "PMI Attribute Filter : WARNING : File [%s] has NO valid lines\n"},
    };
    for (const auto& c : cases) {
        reset_pmi_attr_map();
        std::string path;
        if (c.from_inst) {
            setenv("QN_INST", folder.c_str(), 1);
            path = (folder / "data/jt/pmi_attr_map.txt").string();
            if (c.content) write_file("data/jt/pmi_attr_map.txt", c.content);
            else fs::remove(path);
            pmi_attr_map_file = nullptr;
        } else {
            unsetenv("QN_INST");
            path = (folder / "given.txt").string();
            if (c.content) write_file("given.txt", c.content);
            else fs::remove(path);
            pmi_attr_map_file = path.data();
        }
        const int warnings = pmi_warning_count;
        std::string console;
        EXPECT_EQ(load(&console), c.status);
        std::string message = c.message;
        // Puts the path in place of the two characters %s, so one row can serve whatever folder
        // name was drawn.
        message.replace(message.find("%s"), 2, path);
        EXPECT_EQ(console, message + "\n");
        // Searched for rather than compared whole, because the progress file keeps growing from
        // row to row.
        EXPECT_NE(progress().find(k_rule + "\n" + message + k_rule + "\n"), std::string::npos);
        EXPECT_EQ(pmi_warning_count, warnings + (c.status == 6 ? 0 : 1));
        // The path string dies with this iteration, so the borrowed pointer is dropped before the
        // next one.
        pmi_attr_map_file = nullptr;
    }
}

TEST_F(FilterFile, WithoutInstallFolderTheTableStaysEmpty)
{
    const int warnings = pmi_warning_count;
    std::string console;
    EXPECT_EQ(load(&console), 2);
    EXPECT_EQ(console, "PMI Attribute Filter : WARNING : QN_INST is unset\n");
    // A failed lookup still counts as loaded, so the map is not looked for again until a reset.
    EXPECT_TRUE(pmi_attr_map_loaded());
    EXPECT_EQ(pmi_attr_map_count(), 0);
    EXPECT_EQ(pmi_warning_count, warnings + 1);
}

TEST(ParsePmiAttrMapLine, Table)
{
    struct Case {
        const char* line;
        int status;
        const char* key;
        const char* name;
    };
    // The line ending is not counted: "ab\n" is too short with status 1, while "abc" is long
    // enough and fails with 2 for want of a separator. Only the first separator splits, so "a;b;c"
    // gives the name "b;c", and blanks around either half are kept.
    const Case cases[] = {
        {"Material;MATERIAL_SPEC\n", 0, "Material", "MATERIAL_SPEC"},
        {";XY", 0, "", "XY"},
        {";X", 1, "", ""},      // fewer than three characters
        {" a ; b \n", 0, " a ", " b "},
        {"a;b;c", 0, "a", "b;c"},
        {"ab\n", 1, "", ""},
        {"abc", 2, "", ""},
        {"ab;", 3, "", ""},
    };
    for (const auto& c : cases) {
        std::string key, name;
        EXPECT_EQ(parse_pmi_attr_map_line(c.line, &key, &name), c.status) << c.line;
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(name, c.name);
    }
}

// A part in the toolkit model and a note record named by attribute 1001.
class UserAttribute : public FilterFile {
protected:
    void SetUp() override
    {
        // The base runs first because it creates the folder and clears the map that load_map
        // relies on; TearDown undoes the steps in reverse.
        FilterFile::SetUp();
        JtkEntityFactory::init();
        part = JtkEntityFactory::createPart("p");
        part->ref();
        record = create_dimension2(-2);
        saved_split = pmi_attr_split;
        saved_width = pmi_attr_width;
        saved_blank = pmi_attr_blank;
    }
    void TearDown() override
    {
        pmi_attr_split = saved_split;
        pmi_attr_width = saved_width;
        pmi_attr_blank = saved_blank;
        free_dimension2(&record);
        part->unref();
        JtkEntityFactory::fini();
        // Only the arrays made by named() are released here. The text itself belongs to the test's
        // local buffer.
        if (name_attr.items) {
            delete[] name_attr.items[0].values;
            delete[] name_attr.items;
        }
        FilterFile::TearDown();
    }
    void load_map(const std::string& text)
    {
        std::string path = write_file("map.txt", text);
        pmi_attr_map_file = path.data();
        std::string console;
        load(&console);
        pmi_attr_map_file = nullptr;
    }
    // Call this once per test: TearDown frees a single set of arrays. To try another name, a test
    // repoints values[0].t instead.
    attributes* named(char* name)
    {
        name_attr.count = 1;
        name_attr.items = new attribute[1]();
        name_attr.items[0].key = 1001;
        name_attr.items[0].value_type = 't';
        name_attr.items[0].nvalues = 1;
        name_attr.items[0].values = new attribute_value[1]();
        name_attr.items[0].values[0].t = name;
        return &name_attr;
    }
    std::string property(const char* key)
    {
        // Returns the first property with the key and reads the member part, which is why the
        // tests below swap another part in before asking.
        for (int i = 0; i < part->numProperties(); ++i)
            if (part->getProperty(i)->getKey().str() == key) return part->getProperty(i)->getStringValue().str();
        return "<none>";
    }
    JtkPart* part = nullptr;
    dimension2* record = nullptr;
    attributes name_attr{0, nullptr};
    int saved_split = 0, saved_width = 0, saved_blank = 0;
};

TEST_F(UserAttribute, LaterEntryWithTheSameKeyWins)
{
    EXPECT_EQ(find_pmi_attr_filter(nullptr), -1);
    // Material stands at entries 0 and 2, and the lookup returns 2, so a later line in the file
    // overrides an earlier one.
    load_map("Material;FIRST\nOther;O\nMaterial;SECOND\n");
    char name[] = "Material";
    EXPECT_EQ(find_pmi_attr_filter(named(name)), 2);
    char other[] = "Nothing";
    name_attr.items[0].values[0].t = other;
    EXPECT_EQ(find_pmi_attr_filter(&name_attr), -1);
    char empty[] = "";
    name_attr.items[0].values[0].t = empty;
    EXPECT_EQ(find_pmi_attr_filter(&name_attr), -1);
}

TEST_F(UserAttribute, TextOfCodesAndUtf8Lines)
{
    load_map("N;ATTR\n");
    add_text_block(record, {make_code_stxt({'a', 124, 'b', 130})});
    // The second block follows the first with no break between them. Its lines are numbered 1 and
    // 3, and the difference of two becomes two newlines, leaving an empty line before y.
    add_text_block(record, {make_utf8_stxt("x \xe2\x89\xa5 1", 1), make_utf8_stxt("y", 3)});
    EXPECT_EQ(put_pmi_user_attribute(part, record, 0), 0);
    EXPECT_EQ(property("ATTR"), "a|b<F\x01>`x >= 1\n\ny");
    // The map has entry 0 only, so index 1 is refused.
    EXPECT_EQ(put_pmi_user_attribute(part, record, 1), -1);
}

TEST_F(UserAttribute, WideTextIsSplitIntoPieces)
{
    load_map("N;ATTR\n");
    // At width 10 the first line breaks into 0123456789 and AB. The first pieces of both lines are
    // written before the second pieces, each ending in a newline, so xyz comes before AB. With the
    // blank option off, the second piece that xyz lacks is left out.
    add_text_block(record, {make_utf8_stxt("0123456789AB", 1), make_utf8_stxt("xyz", 2)});
    pmi_attr_split = 1;
    pmi_attr_width = 10;
    pmi_attr_blank = 0;
    EXPECT_EQ(put_pmi_user_attribute(part, record, 0), 0);
    EXPECT_EQ(property("ATTR"), "0123456789\nxyz\nAB\n");
    pmi_attr_blank = 1;
    // A fresh part keeps the first result out of the lookup. With the blank option on, the missing
    // piece is written as a single space and a newline.
    JtkPart* second = JtkEntityFactory::createPart("q");
    second->ref();
    EXPECT_EQ(put_pmi_user_attribute(second, record, 0), 0);
    std::swap(part, second);
    EXPECT_EQ(property("ATTR"), "0123456789\nxyz\nAB\n \n");
    // Swapped back so that the unref below hits the local part and TearDown releases the fixture's
    // own.
    std::swap(part, second);
    second->unref();
    // Without the option the whole text is kept.
    pmi_attr_split = 0;
    JtkPart* third = JtkEntityFactory::createPart("r");
    third->ref();
    put_pmi_user_attribute(third, record, 0);
    std::swap(part, third);
    EXPECT_EQ(property("ATTR"), "0123456789AB\nxyz");
    std::swap(part, third);
    third->unref();
}

TEST(ExpandGeLeSigns, SignsBecomeTwoCharacters)
{
    EXPECT_EQ(expand_ge_le_signs("a \xe2\x89\xa5 b \xe2\x89\xa4 c"), "a >= b <= c");
    // Other multi-byte characters pass through byte for byte.
    EXPECT_EQ(expand_ge_le_signs("\xc3\xa9t\xc3\xa9"), "\xc3\xa9t\xc3\xa9");
}

class PointsAndFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        JtkEntityFactory::init();
        part = JtkEntityFactory::createPart("p");
        part->ref();
        saved = pmi_id_counter;
    }
    void TearDown() override
    {
        pmi_id_counter = saved;
        part->unref();
        JtkEntityFactory::fini();
    }
    JtkPart* part = nullptr;
    int saved = 0;
};

TEST_F(PointsAndFrames, ReferencePointThenCoordinateSystem)
{
    // The counter is raised before use: from 5 the point gets id 6, which also goes into its name,
    // and the frame then gets 7 and returns it.
    pmi_id_counter = 5;
    point p{1, 1.5, -2.0, 3.25};
    EXPECT_EQ(put_pmi_reference_point(part, &p, 7), 0);
    EXPECT_EQ(pmi_id_counter, 6);
    ASSERT_EQ(part->numPMI(), 1);
    JtkPMIEntity* ref = part->getPMI(0);
    EXPECT_EQ(ref->getPMIType(), 154);
    EXPECT_EQ(ref->getId(), 6);
    EXPECT_EQ(ref->getName().str(), "Ref_Point_6");
    ASSERT_NE(ref->findCall("setPoint"), nullptr);
    EXPECT_EQ(ref->findCall("setPoint")->numbers, (std::vector<double>{1.5, -2.0, 3.25}));

    // The frame call receives the origin and then the first two rows of this matrix, nine numbers
    // in all; the third row is not passed.
    const double orient[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    espace* e = create_espace(1800, "FRAME_A", 1.1, 2.0, 3.0, 1.0, 1.0, 1.0, orient);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(put_pmi_coordinate_system(part, e), 7);
    ASSERT_EQ(part->numPMI(), 2);
    JtkPMIEntity* cs = part->getPMI(1);
    EXPECT_EQ(cs->getPMIType(), 157);
    EXPECT_EQ(cs->getId(), 7);
    EXPECT_EQ(cs->getName().str(), "FRAME_A");
    ASSERT_NE(cs->findCall("setCoordinateFrame"), nullptr);
    // Every value goes through single precision.
    EXPECT_EQ(cs->findCall("setCoordinateFrame")->numbers,
              (std::vector<double>{(double)1.1f, 2, 3, 0, 1, 0, -1, 0, 0}));
    free_espace(&e);
}

TEST_F(PointsAndFrames, DeadPointMakesNothing)
{
    pmi_id_counter = 2;
    point p{1, 0, 0, 0};
    // The coordinates are valid; the -1 passed as last argument is what stops the call. It returns
    // before taking an id, so the numbering has no gap.
    EXPECT_EQ(put_pmi_reference_point(part, &p, -1), -1);
    EXPECT_EQ(pmi_id_counter, 2);
    EXPECT_EQ(part->numPMI(), 0);
}

} // namespace
