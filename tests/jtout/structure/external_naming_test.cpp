// External detail naming: load states and their reports, line parsing (line feeds and
// carriage returns alike), lookups and custom-mode file names.
#include "jtout/structure/external_naming.h"

#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/structure_test_support.h"
#include "model/progress_fixture.h"
#include "model/run_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Checks the table that maps detail file names to external names, by writing a small mapping file,
// loading it and comparing the load state, counters, lookups and messages. Loading happens in the
// constructor of ExternalDetailNaming, so the file must be written first and the counters cleared
// before that. Messages go through the captured output of ProgressFixture, read with written().
// error_count is a global, so the fixture saves it, clears it and puts it back.
class ExternalNamingTest : public ProgressFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first on the way in and last on the way out, so its capture
        // covers the whole life of this test's folder.
        ProgressFixture::SetUp();
        folder = make_test_folder("qn_ext_naming");
        saved_error_count = error_count;
        error_count = 0;
    }
    void TearDown() override
    {
        error_count = saved_error_count;
        fs::remove_all(folder);
        ProgressFixture::TearDown();
    }
    // Returns the path as text because the reports quote it in brackets and the tests search for
    // that.
    std::string write_naming_file(const std::string& text)
    {
        fs::path path = folder / "naming.txt";
        write_text(path, text);
        return path.string();
    }

    fs::path folder;
    int saved_error_count = 0;
};

TEST_F(ExternalNamingTest, LoadStates)
{
    // One bad line among good ones costs a warning, while a file with no good line costs a single
    // error and no warning, however many lines are bad. "DATA-FILE;Nomenclature" without the
    // further columns is not taken as a header and counts as a mapping. In "bolt.ipt;" followed by
    // a carriage return, the return is not text after the separator.
    struct Case {
        const char* what;
        std::string text;
        int status;
        int mappings;
        int errors;
        int warnings;
        std::string report;
    } cases[] = {
        {"header and one mapping", "DATA-FILE;Nomenclature;Description;Rev\nbracket.ipt;BRK-001\n", EXT_NAMING_LOADED,
         1, 0, 0, "loaded okay\n"},
        {"short header is a mapping", "DATA-FILE;Nomenclature\n", EXT_NAMING_LOADED, 1, 0, 0, "loaded okay\n"},
        {"blank line", "a;b\n\nc;d\n", EXT_NAMING_INVALID_LINES, 2, 0, 1, "has [1] invalid lines\n"},
        {"every line invalid", "bolt.ipt;\nab\nnoseparator\n", EXT_NAMING_NO_VALID_LINE, 0, 1, 0,
         "has NO valid lines\n"},
        {"crlf lines", "a;b\r\nplate.ipt;PLATE;A\r\n", EXT_NAMING_LOADED, 2, 0, 0, "loaded okay\n"},
        {"crlf without text after separator", "bolt.ipt;\r\nab\r\n", EXT_NAMING_NO_VALID_LINE, 0, 1, 0,
         "has NO valid lines\n"},
    };
    for (const Case& c : cases) {
        // Loading adds to both counters, so they are cleared before each table is built.
        error_count = 0;
        jt_warning_count = 0;
        std::string path = write_naming_file(c.text);
        ExternalDetailNaming table(path.c_str());
        EXPECT_EQ(table.loadStatus(), c.status) << c.what;
        EXPECT_EQ(get_list_count(&table), c.mappings) << c.what;
        EXPECT_EQ(error_count, c.errors) << c.what;
        EXPECT_EQ(jt_warning_count, c.warnings) << c.what;
        EXPECT_NE(written().find("[" + path + "] " + c.report), std::string::npos) << c.what << "\n" << written();
    }
}

TEST_F(ExternalNamingTest, LineMessages)
{
    // Lines are numbered from 0 with the header included. "ab" is too short to be split at all,
    // while "xyz" has the length of the shortest mapping, such as "a;b", and fails for its missing
    // separator.
    std::string path = write_naming_file("DATA-FILE;Nomenclature;Description;Rev\nbolt.ipt;\nab\nxyz\na;b\n");
    ExternalDetailNaming table(path.c_str());
    std::string text = written();
    EXPECT_NE(text.find("External Detail Naming : Process mapping file [" + path + "] :\n"), std::string::npos);
    EXPECT_NE(text.find("\t(line 0) Ignored : Nomenclature line\n"), std::string::npos);
    EXPECT_NE(text.find("(line 1) Invalid : WARNING : No text after seperator [;]\n"), std::string::npos);
    EXPECT_NE(text.find("(line 2) : ERROR : not enough text !\n"), std::string::npos);
    EXPECT_NE(text.find("(line 3) Invalid : WARNING : Missing seperator [;]\n"), std::string::npos);
    EXPECT_NE(text.find("\t(line 4) Valid   : [a] -> [b] recorded\n"), std::string::npos);
}

TEST_F(ExternalNamingTest, MissingFile)
{
    // The path lies in the test's own empty folder, so the file cannot exist.
    std::string path = (folder / "none.txt").string();
    ExternalDetailNaming table(path.c_str());
    EXPECT_EQ(table.loadStatus(), EXT_NAMING_NOT_FOUND);
    EXPECT_EQ(get_list_count(&table), 0);
    EXPECT_EQ(error_count, 1);
    EXPECT_NE(written().find("External Detail Naming : ERROR : File [" + path + "] not found\n"), std::string::npos);
}

TEST_F(ExternalNamingTest, Lookups)
{
    // The first separator splits a line and later ones stay in the value, so plate.ipt maps to
    // "PLATE;A" with the carriage return removed. nut.ipt is listed twice to show that the first
    // mapping wins.
    std::string path = write_naming_file("plate.ipt;PLATE;A\r\nnut.ipt;NUT-1\nnut.ipt;NUT-2\nbolt.ipt;BOLT-9\n");
    ExternalDetailNaming table(path.c_str());
    ASSERT_EQ(table.loadStatus(), EXT_NAMING_LOADED);
    // The extension is joined with a dot, so "bolt" and "ipt" find "bolt.ipt". Names are compared
    // with case, and a bare "bolt" does not match.
    struct Case {
        const char* name;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"plate.ipt", nullptr, "PLATE;A"}, {"nut.ipt", nullptr, "NUT-1"}, {"bolt", "ipt", "BOLT-9"},
        {"BOLT.IPT", nullptr, nullptr},    {"bolt", nullptr, nullptr},   {"bolt", "iam", nullptr},
    };
    for (const Case& c : cases) {
        const char* found = c.extension ? find_detail_name_with_extension(&table, c.name, c.extension)
                                        : find_detail_name(&table, c.name);
        if (c.expected) EXPECT_STREQ(found, c.expected) << c.name;
        else EXPECT_EQ(found, nullptr) << c.name;
    }
    EXPECT_EQ(error_count, 0) << "quiet lookups report no missing mapping";

    // The lookup_ functions give the same answers as the find_ ones, but report hits and count
    // misses as errors.
    EXPECT_STREQ(lookup_detail_name_with_extension(&table, "bolt", "ipt"), "BOLT-9");
    EXPECT_NE(written().find("External Detail Naming : Mapping found [bolt.ipt] -> [BOLT-9]\n"), std::string::npos);
    EXPECT_EQ(lookup_detail_name(&table, "washer.ipt"), nullptr);
    EXPECT_NE(written().find("External Detail Naming : ERROR : No Mapping found for [washer.ipt]\n"),
              std::string::npos);
    EXPECT_EQ(error_count, 1);
    // A null name is answered with null and counted as a second error.
    EXPECT_EQ(lookup_detail_name(&table, nullptr), nullptr);
    EXPECT_EQ(error_count, 2);
}

TEST_F(ExternalNamingTest, CustomModeFileNames)
{
    std::string path = write_naming_file("a;b\n");
    ExternalDetailNaming table(path.c_str());
    // Without a custom root no file name can be formed, and the answer is null.
    EXPECT_EQ(makeFileName(&table, "hub.jt", 0), nullptr) << "no custom root yet";
    ExternalDetailNaming::set_custom_output_root(&table, (folder / "out").c_str(), "ASSY-1");
    EXPECT_NE(written().find("External Detail Naming : Custom Mode Output Root Dir [" + (folder / "out").string() +
                             "] [ASSY-1]\n"),
              std::string::npos);
    // ".jt" is added unless the name ends in exactly that, with case: "hub.JT" becomes "hub.JT.jt"
    // and "a.jtx" becomes "a.jtx.jt". The per-part layout puts the top-level name in front,
    // "ASSY-1/hub.jt", unless the flat argument is set. The names stay relative to the output
    // root.
    struct Case {
        const char* name;
        int per_part;
        int flat;
        const char* expected;
    } cases[] = {
        {"hub.jt", 0, 0, "hub.jt"},        {"hub.JT", 0, 0, "hub.JT.jt"},  {"hub", 0, 0, "hub.jt"},
        {"hub.jt", 1, 0, "ASSY-1/hub.jt"}, {"hub.jt", 1, 1, "hub.jt"},     {"a.jtx", 0, 0, "a.jtx.jt"},
    };
    // The layout is a state of the table and carries over from one case to the next, so both
    // branches set it.
    for (const Case& c : cases) {
        if (c.per_part) table.use_per_part_layout();
        else table.use_flat_layout();
        EXPECT_STREQ(makeFileName(&table, c.name, c.flat), c.expected) << c.name;
    }
    // The root is kept but the top-level name is taken away, which leaves the per-part layout
    // without a folder name.
    ExternalDetailNaming::set_custom_output_root(&table, (folder / "out").c_str(), nullptr);
    table.use_per_part_layout();
    EXPECT_EQ(makeFileName(&table, "hub", 0), nullptr) << "per part without a top-level name";
}

}  // namespace
