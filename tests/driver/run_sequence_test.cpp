/*
 * Runs velmoor_main on hand-built command lines with an exporter opener that fails, and checks how
 * the run ends and what it leaves behind. The filter test uses such a run to load a configuration
 * and then calls the property writer directly. The other tests call delete_and_free_path and
 * complete_translation without a run. Settings, the exporter opener, the progress stream and
 * error_count are global, so the tests that change settings or the opener put them back before
 * they end.
 */
#include "driver/run_sequence.h"

#include "driver_test_support.h"
#include "jt_structure_fixture.h"
#include "jtout/structure/jt_properties.h"
#include "jtout/structure/part_script.h"
#include "launch_test_support.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <algorithm>
#include <filesystem>

namespace {

// An opener that makes the configuration and then fails to make the exporter, as a
// toolkit does when it cannot give out an exporter.
int failing_opener(JtkConfig** config, JtkCADExporter** exporter, const char*)
{
    *config = JtkEntityFactory::createConfig();
    *exporter = nullptr;
    // The configuration exists by now although the exporter is null, so the run still has part of
    // the toolkit to close.
    return 1;
}

}  // namespace

TEST(RunSequence, WithoutAnExporterTheRunEndsWithCode6AndStillClosesEverything)
{
    Temp_Folder folder;
    folder.write("tess.config", read_text(std::string(QN_SOURCE_DIR) + "/config/tess.config"));
    // Made before the run because the file of the "confirm" option is later read from this folder.
    std::filesystem::create_directories(folder.at("tmp"));
    Env_Var temp("TEMP", folder.at("tmp").c_str());
    Env_Var progress("QNC_PROG_FILE", folder.at("progress.log").c_str());
    Env_Var version("INVENTOR_VERSION", "2023");
    set_jt_exporter_opener(failing_opener);

    // The same failure ends the progress file in two ways: XML mode must still close its root
    // element, while plain text ends with the message itself.
    struct Case { std::vector<std::string> words; std::string ending; } cases[] = {
        {{"progress_xml"}, "</qn_progress>\n"},
        {{}, "Failed to open a DMTK Exporter\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"velmoor", "/models/bracket.ipt", "-o", folder.at("bracket"), "-config",
                                          folder.at("tess.config"), "confirm", "5"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        std::vector<char*> argv;
        // The pointers go into the strings of words, so words must be complete before this loop: a
        // later insert could move the strings.
        for (std::string& word : words) argv.push_back(&word[0]);
        // Ends the array with a null as for a real main. The count passed on is words.size(),
        // which leaves it out.
        argv.push_back(nullptr);

        testing::internal::CaptureStdout();
        int exit_code = velmoor_main((int)words.size(), argv.data());
        std::string console = testing::internal::GetCapturedStdout();

        EXPECT_EQ(exit_code, RUN_EXIT_NO_EXPORTER);
        EXPECT_NE(console.find("Failed to open a DMTK Exporter\n"), std::string::npos);
        EXPECT_EQ(progress_stream, nullptr);
        // The toolkit must be shut down even though no exporter was ever made.
        EXPECT_FALSE(JtkEntityFactory::isInitialised());
        std::string text = read_text(folder.at("progress.log"));
        // Stops the test when the text is too short, since the unsigned subtraction in the next
        // line would wrap round.
        ASSERT_GE(text.size(), c.ending.size());
        EXPECT_EQ(text.substr(text.size() - c.ending.size()), c.ending);
        // The run must end before it reaches the print of the options.
        EXPECT_EQ(text.find("Print of Selected and Default Options"), std::string::npos);
        EXPECT_EQ(read_text(folder.at("tmp/qn_confirm5")), "2\n");
        // Removed so that the second case has to write the file itself and cannot pass on the
        // first one's.
        std::filesystem::remove(folder.at("tmp/qn_confirm5"));
    }
    // Takes the failing opener out again, so that it does not serve tests that run later in this
    // process.
    set_jt_exporter_opener(nullptr);
    reset_all_settings();
}

TEST(RunSequence, DeleteAndFreePath)
{
    Temp_Folder folder;
    std::string file = folder.write("gone.rzf", "x");
    // The function frees the path as well as deleting the file, so it needs heap memory from
    // strdup and not the string's own buffer.
    char* path = strdup(file.c_str());
    delete_and_free_path(&path);
    EXPECT_EQ(path, nullptr);
    EXPECT_FALSE(std::filesystem::exists(file));
    delete_and_free_path(&path);   // a null path does nothing
    delete_and_free_path(nullptr);
}

TEST(RunSequence, TheAssemblyScriptKeepsAFailedExportersMarker)
{
    // An assembly script that fails when it is completed (a folder stands where its final file
    // goes) counts one error: a failed export's marker stays, other counts go on.
    Temp_Folder folder;
    std::string config = folder.write("assembly.config", "ZIRTranslator {\n\twriteWhichFiles = \"ASSEMBLY_ONLY\"\n"
                                                         "\tstructureOption = \"FULL_SHATTER\"\n}\n");
    std::filesystem::create_directories(folder.at("assy.bat"));
    std::filesystem::create_directories(folder.at("out"));
    Env_Var temp("QN_TEMP_DIR", folder.path.c_str());
    // The two negative markers must come out unchanged, while ordinary counts go up by exactly
    // one: 0 to 1 and 2 to 3.
    struct Case { int before, after; } cases[] = {{-999, -999}, {-998, -998}, {0, 1}, {2, 3}};
    for (const Case& c : cases) {
        std::vector<std::string> words = {"/bin/sh", "top.iam", "-writeAssemblyScript", folder.at("assy.sh"), "-o",
                                          folder.at("out/top.jt")};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(&word[0]);
        PutPartScript script;
        // Zeroed so that initialise starts without the count of the case before. The case's own
        // value is set only after initialise, so the difference at the end comes from
        // complete_translation alone.
        error_count = 0;
        ASSERT_EQ(script.initialise((int)argv.size(), argv.data(), config.c_str(), 'w'), PART_SCRIPT_INITIALISED_OK);
        error_count = c.before;
        complete_translation(&script);
        EXPECT_EQ(error_count, c.after) << c.before;
    }
    reset_all_settings();
}

TEST(RunSequence, TheConfigurationsFilterBlockKeepsItsKeysOutOfTheProperties)
{
    // The translator reads the "MetadataKey" values of the configuration file's "Filter" block:
    // a detail's "Colour" text becomes no property, its "Size" does.
    Temp_Folder folder;
    folder.write("tess.config", read_text(std::string(QN_SOURCE_DIR) + "/config/tess.config") +
                                    "\nFilter\n{\n  MetadataKey = \"Colour\"\n}\n");
    std::filesystem::create_directories(folder.at("tmp"));
    Env_Var temp("TEMP", folder.at("tmp").c_str());
    Env_Var progress("QNC_PROG_FILE", folder.at("progress.log").c_str());
    Env_Var version("INVENTOR_VERSION", "2023");
    // The export itself is not needed: the run only has to get as far as taking in the
    // configuration.
    set_jt_exporter_opener(failing_opener);
    std::vector<std::string> words = {"velmoor", "/models/bracket.ipt", "-o", folder.at("bracket"), "-config",
                                      folder.at("tess.config")};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    velmoor_main((int)words.size(), argv.data());
    testing::internal::GetCapturedStdout();
    set_jt_exporter_opener(nullptr);
    // The path must outlive the run, as the filter is looked up in that configuration when the
    // properties are written below.
    ASSERT_NE(config_file_path, nullptr);

    BlockBuilder model;
    model.design("top");
    const int part = model.detail("bolt", {});
    model.add_text(part, "Colour", "red");
    model.add_text(part, "Size", "M8");
    // Starts the writer afresh, so that nothing it kept from earlier work decides which keys pass.
    reset_property_writer();
    // The run has ended and closed its toolkit, so it is started again before a node can be made.
    JtkEntityFactory::init();
    JtkHierarchy* node = JtkEntityFactory::createAssembly("node");
    // This reference keeps the node alive while its properties are read. It is given back before
    // fini shuts the toolkit down.
    node->ref();
    put_entity_properties_zir(model.block(), part, node);
    std::vector<std::string> keys;
    for (int i = 0; i < node->numProperties(); ++i) keys.push_back(node->getProperty(i)->getKey().str());
    // Counting the keys, rather than looking for one, also catches a "Size" that is written twice.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Colour"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Size"), 1);
    node->unref();
    JtkEntityFactory::fini();
    // Detaches the reader, so that later tests do not filter by a configuration in this test's
    // temporary folder.
    set_property_config_reader(nullptr);
    reset_property_writer();
    reset_all_settings();
}
