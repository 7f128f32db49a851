// The CAD property mapping file: template creation, lookups, catch-alls and bad lines.
#include "model/cad_property_map.h"

#include "model/message_printers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Gives each test an absent mapping file in a folder named by the process id, and sends the
// progress log to a second file there so that messages can be compared as text. Loaded mappings
// outlive a lookup, so they are reset both before and after a test; otherwise one test would
// answer from the table of another.
class CadPropertyMap : public testing::Test {
protected:
    void SetUp() override
    {
        reset_cad_property_mapping();
        folder = std::filesystem::temp_directory_path() / ("qn_cad_map_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        path = (folder / "cad_map.txt").string();
        // The folder name is the same for all tests of one process, so a mapping file left behind
        // would turn a missing-file test into something else.
        std::filesystem::remove(path);
        log_path = (folder / "progress.log").string();
        progress_stream = std::fopen(log_path.c_str(), "w");
        debug_on = 1;
    }
    void TearDown() override
    {
        std::fclose(progress_stream);
        // Cleared so that nothing writes through the closed stream before the next SetUp opens
        // another.
        progress_stream = nullptr;
        reset_printer_switches();
        reset_cad_property_mapping();
        std::filesystem::remove_all(folder);
    }

    std::string log() const
    {
        // The log is read back through a second handle, which would miss text still held in the
        // buffer of progress_stream.
        std::fflush(progress_stream);
        std::ifstream in(log_path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Looks a name up with every output preset to a marker, so an output that was not written
    // shows as "<unset>" or -99 instead of passing for a result. The texts are copied at once,
    // which frees the tests from caring how long the returned pointers last.
    int lookup(const char* name, std::string* target = nullptr, int* code = nullptr, std::string* units = nullptr)
    {
        const char *t = nullptr, *d = nullptr, *v = nullptr, *u = nullptr;
        int c = -99;
        int result = read_cad_property_mapping(path.c_str(), name, &t, &c, &d, &v, &u);
        if (target) *target = t ? t : "<unset>";
        if (code) *code = c;
        if (units) *units = u ? u : "<unset>";
        return result;
    }

    std::filesystem::path folder;
    std::string path, log_path;
};

// With no file present a lookup finds nothing and returns 0, but it leaves the name behind as a
// line that maps it to itself.
TEST_F(CadPropertyMap, MissingFileBecomesATemplateThatRecordsNames)
{
    EXPECT_EQ(lookup("Part Number"), 0);
    EXPECT_EQ(lookup("Mass"), 0);
    EXPECT_EQ(lookup("Part Number"), 0);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string file = text.str();
    // rfind with start position 0 can only match at the very beginning, so this checks a prefix.
    EXPECT_EQ(file.rfind("# Mapping from input attribute name to JT property name\n#\n# Line Format:-\n", 0), 0u);
    EXPECT_NE(file.find("#     6 - Use the source values as given and hide\n#\nPart Number,Part Number,1,0,0,0\nMass,Mass,1,0,0,0\n"),
              std::string::npos);
    // A third record would follow the Mass line directly; "Part" there would mean that the
    // repeated lookup was written again.
    EXPECT_EQ(file.find("Part Number,Part Number,1,0,0,0\nMass,Mass,1,0,0,0\nPart"), std::string::npos);
    EXPECT_NE(log().find("CAD Property File " + path + " : created \n"), std::string::npos);
}

// One lookup with the return value, target name and code expected from it.
struct Lookup_Case {
    const char* name;
    int result;
    const char* target;
    int code;
};

TEST_F(CadPropertyMap, ExactLinesWinAndCatchAllsCoverTheRest)
{
    // Ten lines: a comment, two with a wrong field count (five and seven instead of six) and seven
    // mappings, which is the number the log has to report.
    std::ofstream(path) << "# comment\n"
                           "Desc\\,ription,Description,1,none,text,mm\n"
                           "NULL,,4,d,t,u\n"
                           "Mass,JT_Mass,6,0,double,kg\r\n"
                           "Mass,Second,1,0,0,0\n"
                           "Four,commas,1,0,0\n"
                           "Six,commas,1,0,0,0,0\n"
                           ",x,0,0,0,0\n"
                           "Drop,Drop,0,0,0,0\n"
                           "Odd,Odd,9,0,0,0\n";
    // The return value tells that a mapping applies, not that the property is kept: Drop gives 1
    // with code 0. Four falls to the catch-all because its own line was ignored. Anything gets 0
    // from the line with the empty name, not 4 from the NULL line, and keeps its own name instead
    // of "x".
    const Lookup_Case cases[] = {
        {"Desc,ription", 1, "Description", 1},
        {"Mass", 1, "JT_Mass", 6},          // the first of two lines wins
        {"Drop", 1, "Drop", 0},
        {"Odd", 1, "Odd", 9},
        {"Anything", 1, "Anything", 0},     // catch-all: its own name, the last catch-all's code
        {"Four", 1, "Four", 0},
    };
    for (const Lookup_Case& c : cases) {
        std::string target;
        int code = 0;
        EXPECT_EQ(lookup(c.name, &target, &code), c.result) << c.name;
        EXPECT_EQ(target, c.target) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
    std::string units;
    // The Mass line ends in \r\n, so this also shows that the carriage return does not stick to
    // the last field.
    lookup("Mass", nullptr, nullptr, &units);
    EXPECT_EQ(units, "kg");
    std::string text = log();
    EXPECT_NE(text.find("\nCAD Property Mapping file \"" + path + "\" contains 7 mappings\n"), std::string::npos);
    EXPECT_NE(text.find("Ignoring line in property mapping table :- \"Four,commas,1,0,0\"\n"), std::string::npos);
    EXPECT_NE(text.find("Ignoring line in property mapping table :- \"Six,commas,1,0,0,0,0\"\n"), std::string::npos);
    EXPECT_NE(text.find("CAD Property Mass : Mapped to JT_Mass and HIDDEN by CAD Property Mapping\n"), std::string::npos);
    EXPECT_NE(text.find("CAD Property Drop : Suppressed by CAD Property Mapping\n"), std::string::npos);
    EXPECT_NE(text.find("CAD Property Odd : Suppressed by invalid \"derive from\" setting in CAD Property Mapping\n"),
              std::string::npos);
    // Each mapping reports itself once.
    EXPECT_EQ(text.find("Mapped to JT_Mass and HIDDEN"), text.rfind("Mapped to JT_Mass and HIDDEN"));
}

// There is no reset between the two lookups: the rewritten file is seen only because a table
// without mappings is not kept.
TEST_F(CadPropertyMap, FileWithoutMappingsIsReadAgainAtEachLookup)
{
    std::ofstream(path) << "# only comments\nbad line\n";
    EXPECT_EQ(lookup("Mass"), 0);
    std::ofstream(path) << "Mass,M,1,0,0,0\n";
    std::string target;
    EXPECT_EQ(lookup("Mass", &target), 1);
    EXPECT_EQ(target, "M");
    EXPECT_NE(log().find("No mapping found for CAD Property Mass in CAD Property Mapping file\n"), std::string::npos);
}

TEST_F(CadPropertyMap, LongLinesCodesAndCommaNamesReadAsWritten)
{
    // A name longer than a line: the line is reported and ignored whole (its tail is no
    // catch-all); a code beyond the int range is reported; a valid line still maps.
    std::ofstream(path) << std::string(1500, 'n') << ",,1,0,0,0\n"
                        << "Big,Big,99999999999,0,0,0\n"
                        << "Mass,MASS,1,0,0,kg\n";
    std::string target;
    int code = 0;
    EXPECT_EQ(0, lookup("Other", &target, &code));
    // 99999999999 is above 2147483647, the largest 32-bit int. The line is dropped, not clamped,
    // and with no catch-all in the file Big has no mapping.
    EXPECT_EQ(0, lookup("Big", &target, &code));
    EXPECT_EQ(1, lookup("Mass", &target, &code));
    EXPECT_EQ("MASS", target);
    EXPECT_EQ(1, code);
    const std::string text = log();
    EXPECT_NE(std::string::npos, text.find("ERROR : Line longer than 1023 characters ignored in CAD Property Mapping file " + path + "\n")) << text;
    EXPECT_NE(std::string::npos, text.find("ERROR : Invalid \"Data derived from\" value \"99999999999\" ignored in CAD Property Mapping file " + path + "\n")) << text;
}

TEST_F(CadPropertyMap, TemplateNamesWithCommasAreRecordedOnce)
{
    // No file: the template is written and every new name recorded once, escaped, however
    // often it is looked up.
    for (int round = 0; round < 3; ++round) {
        for (const char* name : {"Size, nominal", "Back\\slash", "Plain"}) EXPECT_EQ(0, lookup(name));
    }
    std::ifstream in(path);
    std::string line, records;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') records += line + "\n";
    EXPECT_EQ("Size\\, nominal,Size\\, nominal,1,0,0,0\nBack\\\\slash,Back\\\\slash,1,0,0,0\nPlain,Plain,1,0,0,0\n",
              records);
}

TEST_F(CadPropertyMap, AFolderIsNoMappingFile)
{
    // A folder at the path exists but cannot be read as a mapping file, so no template can take
    // its place either.
    std::filesystem::create_directories(path);
    EXPECT_EQ(0, lookup("Mass"));
    EXPECT_EQ(0, lookup("Mass"));
    const std::string text = log();
    const std::string message = "ERROR : Unable to open CAD Property Mapping file " + path + "\n";
    const size_t at = text.find(message);
    EXPECT_NE(std::string::npos, at) << text;
    // The second search starts just behind the first hit, so two lookups must give one message. If
    // the first search failed, at + 1 wraps to 0 and this check would pass, which is why the check
    // before it is needed.
    EXPECT_EQ(std::string::npos, text.find(message, at + 1)) << text;
}

}  // namespace
