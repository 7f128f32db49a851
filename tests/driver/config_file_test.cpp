// tess.config: tokeniser, %NAME% expansion, blocks, the working copy, locating the file
// and the logger.
#include "driver/config_file.h"
#include "driver_test_support.h"

#include "model/run_state.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes small configuration files into a scratch folder and checks what the reader makes of them.
// A line is split into tokens and environment references are expanded; Zir_ConfigOptions then
// fills one map per block and writes a working copy of the part ahead of the options blocks, which
// must be gone once the object is destroyed or the process exits. Problems are collected as logger
// messages, which the tests read by capturing what print writes to stdout. Other tests cover the
// reader that collects the values of one key and the search for the file itself. Settings,
// environment variables and the current directory are shared by the process, so tests that change
// them mostly put them back.
struct Token_Case {
    const char* line;
    std::vector<std::string> tokens;
};

// Only blanks and tabs separate, so "key=value" stays one token and will not pass as a key with a
// value. A quote at the start of a token runs to the last quote on the line, which lets "a "b" c"
// hold inner quotes; without a closing quote it takes the rest of the line. The quotes stay in the
// token.
TEST(ConfigTokeniser, BlanksSeparateAndQuotesGroup)
{
    const Token_Case cases[] = {
        {"BrepType = JT", {"BrepType", "=", "JT"}},
        {"\tkey\t=\tvalue  ", {"key", "=", "value"}},
        {"key=value", {"key=value"}},
        {"Author = \"A. N. Author\"", {"Author", "=", "\"A. N. Author\""}},
        {"Path = \"a \"b\" c\" x", {"Path", "=", "\"a \"b\" c\"", "x"}},
        {"Path = \"a b\"x y", {"Path", "=", "\"a b\"", "y"}},
        {"\"quoted key\" = v", {"\"quoted key\"", "=", "v"}},
        {"JtOptions {", {"JtOptions", "{"}},
        {"Unclosed = \"a b", {"Unclosed", "=", "\"a b"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Token_Case& c : cases) EXPECT_EQ(tokenise_config_line(c.line), c.tokens) << c.line;
}

// The console text is compared whole, so an empty string means that nothing may be printed.
struct Expand_Case {
    const char* text;
    const char* expanded;
    const char* console;
};

// A reference is a name between two percent signs. One to an unset variable stays in the text,
// percent signs included, and is reported by name; a lone percent sign or an empty name is plain
// text and gives no message.
TEST(ConfigExpansion, ReferencesToSetVariablesAreReplaced)
{
    setenv("QN_TEST_ROOT", "/opt/qn", 1);
    // The value itself looks like a reference. If results were scanned again, this would end as
    // /opt/qn, and a variable naming itself could expand without end.
    setenv("QN_TEST_SELF", "%QN_TEST_ROOT%", 1);
    unsetenv("QN_TEST_UNSET");
    const Expand_Case cases[] = {
        {"%QN_TEST_ROOT%/data", "/opt/qn/data", ""},
        {"a %QN_TEST_UNSET% b %QN_TEST_ROOT% c", "a %QN_TEST_UNSET% b /opt/qn c",
         "Config file has unresolved env var : [QN_TEST_UNSET]\n"},
        {"100% sure", "100% sure", ""},
        {"%%", "%%", ""},
        {"%QN_TEST_SELF%", "%QN_TEST_ROOT%", ""},   // values are not expanded again
        {"no references", "no references", ""},
    };
    for (const Expand_Case& c : cases) {
        testing::internal::CaptureStdout();
        // The result is a heap string that the caller releases with free.
        char* expanded = expand_env_references(c.text);
        std::string console = testing::internal::GetCapturedStdout();
        ASSERT_NE(expanded, nullptr);
        EXPECT_STREQ(expanded, c.expanded) << c.text;
        EXPECT_EQ(console, c.console) << c.text;
        std::free(expanded);
    }
}

// The result must grow with the values rather than fit a fixed buffer: 20 rounds of one "x" and
// 200,000 characters make 4,000,020.
TEST(ConfigExpansion, LongValuesAndNamesNeverOverflow)
{
    std::string huge(200000, 'v');
    setenv("QN_TEST_HUGE", huge.c_str(), 1);
    std::string text;
    for (int i = 0; i < 20; i++) text += "x%QN_TEST_HUGE%";
    char* expanded = expand_env_references(text.c_str());
    ASSERT_NE(expanded, nullptr);
    EXPECT_EQ(std::strlen(expanded), 20 * (huge.size() + 1));
    std::free(expanded);

    // A name longer than 255 characters is no reference: left as it stands, no lookup.
    std::string long_name = "%" + std::string(300, 'N') + "%";
    testing::internal::CaptureStdout();
    expanded = expand_env_references(long_name.c_str());
    // An unset variable would have been reported, so the silent console shows that the long name
    // was not looked up.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(std::string(expanded), long_name);
    std::free(expanded);
    unsetenv("QN_TEST_HUGE");
}

// Working copies are created in QN_TEMP_DIR, so pointing it at the scratch folder lets the tests
// count them without seeing those of other runs.
class ConfigFile : public testing::Test {
protected:
    void SetUp() override
    {
        reset_all_settings();
        setenv("QN_TEMP_DIR", folder.path.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("QN_TEMP_DIR");
        // Reading a translator block can set this global, and a later test would otherwise start
        // with a directory from this one.
        set_text_setting(&output_directory, nullptr);
    }

    // Files of the scratch folder whose names start with the copy prefix.
    int copies_in_folder() const
    {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path))
            if (entry.path().filename().string().rfind("zir_corvane_tess_file_config_file_", 0) == 0) n++;
        return n;
    }

    // Works for options and file finders too, as both can be passed as a logger. Printing empties
    // the message list, so a second call on the same object does not return the same text; keep
    // the string when several checks need it.
    std::string messages_of(Zir_Logger& logger)
    {
        testing::internal::CaptureStdout();
        logger.print(nullptr);
        return testing::internal::GetCapturedStdout();
    }

    Scratch_Folder folder;
};

// One file exercises the usual layout: the brace on the block's own line or on the next one,
// quoted values, a repeated key and a line that is no key and value. Lookups ignore case, which is
// why the keys are asked for in other spellings.
TEST_F(ConfigFile, BlocksAreReadIntoTheirMaps)
{
    std::string path = folder.write("tess.config",
                                    "# JtOptions in a comment does not end the copy\n"
                                    "ZIRTranslator {\n"
                                    "  outputDirectory = \"/tmp/out dir\"\n"
                                    "  WriteWhichFiles = ASSEMBLY_ONLY\n"
                                    "}\n"
                                    "JtOptions\n"
                                    "{\n"
                                    "  BrepType = JT\n"
                                    "  brepType = XT\n"
                                    "  PlmxmlAuthor = \"A. N. Author\"\n"
                                    "  bad=line\n"
                                    "}\n"
                                    "InventorOptions {\n"
                                    "  ProjectFile = p.ipj\n"
                                    "}\n"
                                    "GeneralOptions {\n"
                                    "  MassProperties = true\n"
                                    "}\n");
    Zir_ConfigOptions options(path.c_str(), CONFIG_CAD_SYSTEM_INVENTOR);
    ASSERT_EQ(options.is_valid(), 1);
    EXPECT_EQ(options.jt_options_found, 1);
    // The tokeniser keeps the quotes, but the value stored in the map has lost them.
    EXPECT_STREQ(Zir_ConfigOptions::value_of(options.zir_translator, "OUTPUTDIRECTORY"), "/tmp/out dir");
    // The translator block's output directory becomes the run's output directory.
    EXPECT_STREQ(output_directory, "/tmp/out dir");
    EXPECT_STREQ(Zir_ConfigOptions::value_of(options.jt_options, "breptype"), "JT");
    EXPECT_STREQ(Zir_ConfigOptions::value_of(options.jt_options, "plmxmlauthor"), "A. N. Author");
    EXPECT_STREQ(Zir_ConfigOptions::value_of(options.cad_options, "projectfile"), "p.ipj");
    EXPECT_STREQ(Zir_ConfigOptions::value_of(options.general_options, "massproperties"), "true");
    EXPECT_EQ(Zir_ConfigOptions::value_of(options.jt_options, "bad"), nullptr);
    EXPECT_EQ(options.query_assembly_only(), 1);
    EXPECT_EQ(assembly_only, 1);

    std::string messages = messages_of(options);
    // BrepType and brepType count as the same key, so the second is a duplicate: JT stays and XT
    // is dropped.
    EXPECT_NE(messages.find("WARNING : Duplicate config file key (first value used) breptype JT \n"), std::string::npos);
    // Numbers count every line of the file from 1, the leading comment included, which makes the
    // bad line number 11.
    EXPECT_NE(messages.find("ERROR : Line Number [11] Unexpected format :   bad=line \n"), std::string::npos);

    // The copy holds everything before the first translator block, expanded.
    ASSERT_NE(options.copy_path, nullptr);
    // The comment line is left out and copying stops before the JtOptions line. A block name
    // inside a comment, as in the first line of the file, must not end the copy.
    EXPECT_EQ(read_file(options.copy_path),
              "ZIRTranslator {\n  outputDirectory = \"/tmp/out dir\"\n  WriteWhichFiles = ASSEMBLY_ONLY\n}\n");
}

TEST_F(ConfigFile, AnEmptyOrMissingOutputDirectoryLeavesTheRunsDirectory)
{
    for (const char* block : {"ZIRTranslator {\n  outputDirectory = \"\"\n}\n", "ZIRTranslator {\n  a = b\n}\n"}) {
        // Set again for each block, so that the second case does not depend on what the first one
        // left.
        set_text_setting(&output_directory, "/kept");
        std::string path = folder.write("tess.config", block);
        Zir_ConfigOptions options(path.c_str(), CONFIG_CAD_SYSTEM_INVENTOR);
        EXPECT_STREQ(output_directory, "/kept") << block;
    }
}

TEST_F(ConfigFile, TheCopyHasAUniqueNameAndIsRemovedAtTheEnd)
{
    std::string path = folder.write("tess.config", "ZIRTranslator {\n  a = b\n}\n");
    // The names are kept outside the inner block because the options objects, and their copy_path,
    // end with it.
    std::string first_copy, second_copy;
    {
        Zir_ConfigOptions first(path.c_str(), CONFIG_CAD_SYSTEM_INVENTOR);
        Zir_ConfigOptions second(path.c_str(), CONFIG_CAD_SYSTEM_INVENTOR);
        ASSERT_NE(first.copy_path, nullptr);
        ASSERT_NE(second.copy_path, nullptr);
        first_copy = first.copy_path;
        second_copy = second.copy_path;
        // Both objects are alive here and read the same file in the same process, so neither the
        // source path nor the process id is enough to tell their copies apart.
        EXPECT_NE(first_copy, second_copy);
        EXPECT_EQ(first_copy.rfind(folder.path + "/zir_corvane_tess_file_config_file_", 0), 0u);
        // Not the old predictable name made of the process id alone.
        EXPECT_NE(first_copy, folder.path + "/zir_corvane_tess_file_config_file_" + std::to_string(getpid()));
        EXPECT_EQ(copies_in_folder(), 2);
    }
    // Leaving the inner block ran both destructors, which must delete the files.
    EXPECT_EQ(copies_in_folder(), 0);

    // A temporary folder given with its separator gets no second one.
    setenv("QN_TEMP_DIR", (folder.path + "/").c_str(), 1);
    Zir_ConfigOptions third(path.c_str(), CONFIG_CAD_SYSTEM_INVENTOR);
    ASSERT_NE(third.copy_path, nullptr);
    EXPECT_EQ(std::string(third.copy_path).find("//"), std::string::npos);
}

struct Invalid_Case {
    const char* name;
    const char* text;     // null: the file does not exist
    const char* message;
};

// A file is unusable when it cannot be opened or when nothing but comments and blank lines comes
// ahead of the first options block. Two inputs are listed twice because each case checks one
// message.
TEST_F(ConfigFile, UnusableFilesGiveNoValidCopy)
{
    const Invalid_Case cases[] = {
        {"missing", nullptr, "ERROR : Unable to open file : "},
        {"empty", "", "ERROR : Failed to create copy file \n"},
        {"jt_first", "JtOptions {\n BrepType = JT\n}\n", "ERROR : Failed to create copy file \n"},
        {"comments_only", "# a\n   # b\n\n", "ERROR : Failed to create copy file \n"},
        // The file that gave the copy nothing is named.
        {"empty", "", "ERROR : No settings ahead of the options blocks in : "},
        {"jt_first", "JtOptions {\n BrepType = JT\n}\n", "ERROR : No settings ahead of the options blocks in : "},
    };
    for (const Invalid_Case& c : cases) {
        // For the missing case only the path is built and nothing is written.
        std::string path = c.text ? folder.write(c.name, c.text) : folder.path + "/" + c.name;
        Zir_ConfigOptions options(path.c_str(), CONFIG_CAD_SYSTEM_INVENTOR);
        // is_valid prints its list of possible reasons itself, so the capture has to surround the
        // call. It must end before messages_of starts its own, because GoogleTest allows one
        // stdout capture at a time.
        testing::internal::CaptureStdout();
        EXPECT_EQ(options.is_valid(), 0) << c.name;
        std::string console = testing::internal::GetCapturedStdout();
        EXPECT_NE(console.find("Config file issue - possible reasons :\n"), std::string::npos);
        std::string messages = messages_of(options);
        EXPECT_NE(messages.find(c.message), std::string::npos) << c.name;
        if (std::strstr(c.message, "No settings ahead")) {
            EXPECT_NE(messages.find(path + " \n"), std::string::npos) << c.name;
        }
    }
    // A failed attempt must not leave an empty copy behind either.
    EXPECT_EQ(copies_in_folder(), 0);
}

TEST_F(ConfigFile, MissingBlocksAreLoggedAndReadingGoesOn)
{
    std::string path = folder.write("tess.config", "something = else\nJtOptions {\n  a = b\n}\n");
    Zir_ConfigOptions options(path.c_str(), CONFIG_CAD_SYSTEM_INVENTOR);
    // The unrelated first line is enough to give the copy some content, so the file counts as
    // valid even though the translator block is missing.
    EXPECT_EQ(options.is_valid(), 1);
    EXPECT_NE(messages_of(options).find("ERROR : Failed to find [ZIRTranslator] in : "), std::string::npos);
    // The file does hold a JtOptions block, but it is not marked as found when the translator
    // block is absent.
    EXPECT_EQ(options.jt_options_found, 0);

    // Here the translator block exists but is empty, and two later blocks are missing. Each gets
    // its own message, and the JtOptions values are still available.
    path = folder.write("tess2.config", "ZIRTranslator {\n}\nJtOptions { \n  a = b\n}\n");
    Zir_ConfigOptions second(path.c_str(), CONFIG_CAD_SYSTEM_INVENTOR);
    std::string messages = messages_of(second);
    EXPECT_NE(messages.find("ERROR : Failed to find [InventorOptions] in : "), std::string::npos);
    EXPECT_NE(messages.find("ERROR : Failed to find [GeneralOptions] in : "), std::string::npos);
    EXPECT_STREQ(Zir_ConfigOptions::value_of(second.jt_options, "A"), "b");
}

TEST_F(ConfigFile, MalformedTextNeverCrashes)
{
    std::string binary;
    // As 37 is odd, any 256 steps in a row give each byte value once. The 4,096 bytes therefore
    // hold 16 of each, among them NUL, newline, quote and percent.
    for (int i = 0; i < 4096; i++) binary += (char)(i * 37 % 256);
    // Stretches three things past a line piece: a value of 5,000 characters, a run of 3,000 equals
    // signs and a reference of 2,000 characters that is never closed.
    std::string overlong = "ZIRTranslator {\n  k = " + std::string(5000, 'x') + "\n}\nJtOptions {\n  " +
                           std::string(3000, '=') + "\n  x = %" + std::string(2000, 'N') + "\n}\n";
    for (const std::string& text : {binary, overlong, std::string("ZIRTranslator\n%unterminated\n"),
                                    std::string("ZIRTranslator {\n\"\"\"\" = \"\n}\n")}) {
        std::string path = folder.write("bad.config", text);
        testing::internal::CaptureStdout();
        Zir_ConfigOptions options(path.c_str(), CONFIG_CAD_SYSTEM_INVENTOR);
        // Either answer is accepted for such input. The point is that reading and printing finish,
        // and that a copy reported as valid exists and stops before the options block.
        const int valid = options.is_valid();
        options.print(nullptr);
        testing::internal::GetCapturedStdout();
        // The copy ends at the first options block; what was read is kept and nothing more.
        EXPECT_TRUE(valid == 0 || valid == 1);
        if (valid) {
            ASSERT_NE(options.copy_path, nullptr);
            EXPECT_EQ(read_file(options.copy_path).find("JtOptions"), std::string::npos);
        }
    }
    // A line longer than a reader's piece (1,022 characters) is reported and read as nothing:
    // neither a value cut at the piece nor its tail as a line of its own.
    std::string path = folder.write("long.config", overlong);
    Zir_ConfigOptions options(path.c_str(), CONFIG_CAD_SYSTEM_INVENTOR);
    EXPECT_EQ(Zir_ConfigOptions::value_of(options.zir_translator, "k"), nullptr);
    EXPECT_NE(messages_of(options).find("Line Number [2] Line too long"), std::string::npos);
}

// The block name is matched without regard to case, but the key must be written exactly, so
// metadatakey is skipped. Reading ends at the closing brace, which leaves out "after", and each
// new value goes ahead of the earlier ones.
TEST_F(ConfigFile, ValuesOfOneKeyComeInReverseOrder)
{
    std::string path = folder.write("tess.config",
                                    "Filter {\n  MetadataKey = one\n  metadatakey = skipped\n  MetadataKey = \"t w o\"\n"
                                    "  other line\n}\n  MetadataKey = after\n");
    Generic_Str_List values;
    EXPECT_EQ(read_config_block_values(path.c_str(), "FILTER", "MetadataKey", &values), 0);
    ASSERT_EQ(values.count(), 2);
    EXPECT_STREQ(values.get(0), "t w o");
    EXPECT_STREQ(values.get(1), "one");
    // A file that cannot be opened gives -1, whereas the call above returns 0.
    EXPECT_EQ(read_config_block_values((folder.path + "/none").c_str(), "Filter", "MetadataKey", &values), -1);
}

TEST_F(ConfigFile, LocatedFromTheCommandLineOrTheFolders)
{
    Generic_Str path;
    char program[] = "velmoor", input[] = "part.ipt", config_word[] = "-config", named[] = "/no/such/tess.config";
    char* argv[] = {program, input, config_word, named};
    {
        // A path given on the command line is taken as it stands: this one does not exist and is
        // still returned.
        Zir_ConfigFile finder(4, argv, "tess.config", &path);
        EXPECT_STREQ(path.text(), named);
    }
    // -z as the last word is an error and the search goes on in the folders.
    std::string install = folder.path + "/install";
    std::filesystem::create_directories(install + "/etc");
    std::string found = install + "/etc/tess.config";
    std::ofstream(found) << "ZIRTranslator {\n}\n";
    setenv("QN_INST", install.c_str(), 1);
    char z_word[] = "-z";
    char* argv2[] = {program, input, z_word};
    Generic_Str path2;
    // The finder looks in the current directory, so the test moves into the scratch folder, which
    // has no tess.config yet. That makes the search go on to the etc folder under QN_INST.
    std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(folder.path);
    {
        // The count of 3 ends the words at -z, so the option has no value. This is logged as an
        // error and does not stop the search.
        Zir_ConfigFile finder(3, argv2, "tess.config", &path2);
        EXPECT_STREQ(path2.text(), found.c_str());
        std::string messages = messages_of(finder);
        EXPECT_NE(messages.find("ERROR : config <file> option specified with no file value \n"), std::string::npos);
        EXPECT_NE(messages.find("INFO : No config file found in : " + folder.path + "/tess.config \n"), std::string::npos);
    }
    // The current directory comes first.
    std::string local = folder.write("tess.config", "ZIRTranslator {\n}\n");
    Generic_Str path3;
    {
        // A count of 2 hides the -z word. The file under QN_INST is still there, so getting the
        // local one proves the order.
        Zir_ConfigFile finder(2, argv2, "tess.config", &path3);
        EXPECT_STREQ(path3.text(), local.c_str());
    }
    // Restored before the scratch folder is destroyed. The checks above are all EXPECT, which do
    // not leave the test on failure, so this line is still reached.
    std::filesystem::current_path(here);
    unsetenv("QN_INST");
}

// Levels 0, 1 and 2 print as ERROR, WARNING and INFO. Here a single detail follows a colon and two
// details follow blanks. The entry with level 7 and null text must print nothing.
TEST(ZirLogger, MessagesTakeTheirLevelForm)
{
    Zir_Logger logger;
    logger.add(0, "first");
    logger.add(1, "second", "detail");
    logger.add(2, "third", "one", "two");
    logger.add(7, nullptr);
    testing::internal::CaptureStdout();
    logger.print(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR : first \nWARNING : second : detail \nINFO : third one two \n");
    // Printing has removed the messages, so a second print would not repeat them.
    EXPECT_EQ(logger.messages.count(), 0);
}

}  // namespace

namespace {

Zir_ConfigOptions* abandoned_options = nullptr;   // reachable, so not reported as a leak

// The options are created with new and never deleted, so no destructor can remove the copy. It has
// to be removed by cleanup that runs when the process exits.
TEST(ConfigFileCopy, RemovedWhenTheRunEndsThroughExit)
{
    Scratch_Folder folder;
    // This test does not use the fixture, so it sets the variable itself and clears it at the end.
    setenv("QN_TEMP_DIR", folder.path.c_str(), 1);
    std::string path = folder.write("tess.config", "ZIRTranslator {\n  a = b\n}\n");
    // The statement runs in a child process, so std::exit ends only the child. Exit code 0 means
    // that the options were valid there, which rules out a run that never made a copy.
    EXPECT_EXIT(
        {
            abandoned_options = new Zir_ConfigOptions(path.c_str(), CONFIG_CAD_SYSTEM_INVENTOR);
            std::exit(abandoned_options->is_valid() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // Counted in the parent after the child has ended; the scratch folder on disk is shared by
    // both.
    int copies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        if (entry.path().filename().string().rfind("zir_corvane", 0) == 0) copies++;
    EXPECT_EQ(copies, 0);
    unsetenv("QN_TEMP_DIR");
}

}  // namespace

// Lines that were read as something else: the block name on an unrelated line, a line longer
// than a reader's piece, a NUL byte inside a value.
TEST_F(ConfigFile, BlocksOpenOnlyAtTheirOwnLineAndLongLinesInventNothing)
{
    const std::string head = "ZIRTranslator {\n  WriteWhichFiles = ALL\n}\n";
    const std::string tail = "InventorOptions {\n}\nGeneralOptions {\n}\n";
    // The long Author lines hold over 1,100 characters and exceed the piece of 1,022. The NUL is
    // appended as a separate character because a string literal turned into a std::string would
    // end there; the value expected is "XT", with the NUL dropped and the T kept.
    const struct {
        const char* name;
        std::string jt_block;
        const char* key;
        const char* value;         // null: the key is absent
        const char* message;       // a message the options print, or empty
    } cases[] = {
        {"block name earlier on an unrelated line",
         "Note = \"see JtOptions below\"\nJtOptions {\n  BrepType = XT\n}\n", "breptype", "XT", ""},
        {"block name as a value inside another block",
         "Other {\n  Next = JtOptions\n}\nJtOptions {\n  BrepType = XT\n}\n", "breptype", "XT", ""},
        {"long line keeps no quote and makes no key",
         "JtOptions {\n  Author = \"" + std::string(1100, 'a') + " tail = invented\"\n  BrepType = XT\n}\n", "tail",
         nullptr, "Line Number [5] Line too long"},
        {"the key after a long line is still read",
         "JtOptions {\n  Author = \"" + std::string(1100, 'a') + "\"\n  BrepType = XT\n}\n", "breptype", "XT", ""},
        {"a NUL byte does not cut a value", std::string("JtOptions {\n  BrepType = X") + '\0' + "T\n}\n", "breptype",
         "XT", ""},
    };
    for (const auto& c : cases) {
        std::string path = folder.write("tess.config", head + c.jt_block + tail);
        Zir_ConfigOptions options(path.c_str(), CONFIG_CAD_SYSTEM_INVENTOR);
        ASSERT_EQ(options.is_valid(), 1) << c.name;
        EXPECT_EQ(options.jt_options_found, 1) << c.name;
        // Looked up in the map, where case does not matter; the second reader is tried on the same
        // file further down.
        const char* value = Zir_ConfigOptions::value_of(options.jt_options, c.key);
        if (c.value) {
            ASSERT_NE(value, nullptr) << c.name;
            EXPECT_STREQ(value, c.value) << c.name;
        } else {
            EXPECT_EQ(value, nullptr) << c.name;
        }
        std::string messages = messages_of(options);
        if (c.message[0]) {
            EXPECT_NE(messages.find(c.message), std::string::npos) << c.name << "\n" << messages;
        }
        // The one-key reader matches keys as written.
        Generic_Str_List values;
        // The table has the key in lower case, but the file spells it BrepType and this reader
        // would not match the other form.
        const char* written_key = std::string(c.key) == "breptype" ? "BrepType" : c.key;
        ASSERT_EQ(read_config_block_values(path.c_str(), "JtOptions", written_key, &values), 0);
        // Both readers must agree: one value where the map has the key, none where the key would
        // have come from the tail of a long line.
        EXPECT_EQ(values.count(), c.value ? 1 : 0) << c.name;
    }
}
