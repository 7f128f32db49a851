// tess.config texts to option words through the key table; layer, mask and name keys.
#include "driver/config_words.h"
#include "driver_test_support.h"

#include "model/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Turns small tess.config texts into option words and checks which words join the command line, in
// what order, and which keys write settings instead. A text goes to a file in the scratch folder,
// Zir_ConfigOptions reads it, and add_config_block_words is called block by block with the same
// count and list, so the list grows from call to call. The fixture's added_words wraps that path
// and returns what follows the command line. Layer, mask and name keys write process globals, so
// SetUp resets them; tests outside the fixture prepare what they need themselves.
class ConfigWords : public testing::Test {
protected:
    void SetUp() override
    {
        reset_all_settings();
        // The folder member exists before SetUp runs and is removed after TearDown, so the
        // variable names an existing folder for as long as it is set.
        setenv("QN_TEMP_DIR", folder.path.c_str(), 1);
    }
    void TearDown() override { unsetenv("QN_TEMP_DIR"); }

    // The words that the blocks of `text` add after the command line `command`.
    std::vector<std::string> added_words(const std::string& text, std::vector<std::string> command,
                                         std::string* messages = nullptr)
    {
        // The file name is the same for each call, so a second call in one test replaces the
        // earlier text.
        std::string path = folder.write("tess.config", text);
        Zir_ConfigOptions options(path.c_str(), CONFIG_CAD_SYSTEM_INVENTOR);
        // The program name and the input take indexes 0 and 1. The vector is a by-value copy, so
        // the caller's case row stays as it was.
        command.insert(command.begin(), {"velmoor", "part.ipt"});
        std::vector<char*> argv;
        // The pointers are taken after the insertion, which may move the strings. From here on the
        // vector must not change.
        for (std::string& word : command) argv.push_back(&word[0]);
        int count = 0;
        char** words = nullptr;
        // This order, not the order of the blocks in the text, decides the order of the added
        // words.
        const char* blocks[] = {"inventoroptions", "jtoptions", "generaloptions"};
        for (const char* block : blocks) {
            EXPECT_EQ(add_config_block_words(&options, block, (int)argv.size(), argv.data(), &count, &words), 0);
            // Without a JtOptions block the first pass over the Inventor block has already looked
            // up the keys of the other blocks, so the two remaining passes are left out.
            if (!options.jt_options_found) break;
        }
        std::vector<std::string> added;
        // The list starts with the command line itself, so the added words begin at argv.size().
        // They are copied because the next line frees the list.
        for (int i = (int)argv.size(); i < count; i++) added.push_back(words[i]);
        free_word_list(count, words);
        // The messages are captured even when the caller does not ask for them, which keeps them
        // out of the test output.
        testing::internal::CaptureStdout();
        options.print(nullptr);
        std::string logged = testing::internal::GetCapturedStdout();
        if (messages) *messages = logged;
        return added;
    }

    static std::string jt_block(const std::string& lines)
    {
        // The closing brace follows the lines directly, so a non-empty argument must end with its
        // own newline.
        return "ZIRTranslator {\n  a = b\n}\nJtOptions {\n" + lines + "}\n";
    }

    Scratch_Folder folder;
};

struct Words_Case {
    const char* lines;                  // lines of the JtOptions block
    std::vector<std::string> command;   // command words after the input
    std::vector<std::string> added;
};

TEST_F(ConfigWords, KeysBecomeWordsUnlessTheCommandLineNamesThem)
{
    // A row expects no word for one of several reasons: the value is the default (BrepType XT),
    // the command line already holds a word on the same subject (xt_brep against BrepType JT), the
    // key is unknown, or the value is not in the spelling the table knows. Spelling counts for
    // values: AUTO gives view_calc_auto and auto gives nothing, just as false gives
    // extended_pmi_off and FALSE does not. Keys with a free value add two words, so OutputUnits =
    // cm becomes output_units and cm.
    const Words_Case cases[] = {
        {"BrepType = JT\n", {}, {"jt_brep"}},
        {"BrepType = XT\n", {}, {}},
        {"BrepType = XTJT\n", {}, {"jt_xt_brep"}},
        {"BrepType = JT\n", {"jt_xt_brep"}, {}},
        // the command line wins also where the value it chose has no word of its own
        {"BrepType = JT\n", {"xt_brep"}, {}},
        {"BrepType = JT\n", {"XT_BREP"}, {}},
        {"PmiGlyphs = off\n", {"pmi_3D_glyphs"}, {}},
        {"PmiGlyphs = 2D\n", {}, {"pmi_2D_glyphs"}},
        {"StructureOutputType = PLMXMLJT\n", {"write_stepbom_tc"}, {}},
        {"OutputUnits = cm\n", {}, {"output_units", "cm"}},
        {"OutputUnits = cm\n", {"output_units", "inches"}, {}},
        {"OutputUnits = inputUnits\n", {}, {}},
        {"ViewCalcs = AUTO\n", {}, {"view_calc_auto"}},
        {"ViewCalcs = auto\n", {}, {}},
        {"AddSemanticPMI = false\n", {}, {"extended_pmi_off"}},
        {"AddSemanticPMI = FALSE\n", {}, {}},
        {"AddSemanticPMI = true\n", {}, {}},
        {"AddSemanticPMI = false\n", {"semantic_pmi"}, {}},
        {"JtBrepFixup = true\n", {}, {"fixup"}},
        {"JtBrepFixup = false\n", {}, {}},
        {"JtBrepFixup = true\n", {"NO_FIXUP"}, {}},
        {"FaceEdgeTol = 0,000006\n", {}, {}},
        {"FaceEdgeTol = 0.00001\n", {}, {"face_edge_tol", "0.00001"}},
        {"IncrementalSewingNoOfIterations = 5\n", {}, {}},
        {"IncrementalSewingNoOfIterations = 7\n", {}, {"sew_increm", "7"}},
        {"IncrementalSewingNoOfIterations = 7\n", {"no_sew_increm"}, {}},
        {"ParasolidTolerantModelling = false\n", {"pstolmodel", "5"}, {}},
        {"PlmxmlAuthor = \"\"\n", {}, {}},
        {"PlmxmlAuthor = \"A. N. Author\"\n", {}, {"plmxml_author", "A. N. Author"}},
        {"SavedViewsViewsetName = SavedViews\n", {}, {}},
        {"SavedViewsViewsetName = Mine\n", {}, {"saved_views_name", "Mine"}},
        {"PmiAttributeMapFilename = attr_map.txt\n", {}, {"pmi_attr_map_file", "attr_map.txt"}},
        {"PmiIfLevel = 2\n", {}, {"pmi_if_level", "2"}},
        {"ExplodeSolidIntoFaces = true\n", {}, {"explode_solid"}},
        {"UnknownKey = true\n", {}, {}},
    };
    for (const Words_Case& c : cases)
        EXPECT_EQ(added_words(jt_block(c.lines), c.command), c.added) << c.lines << " / " << c.command.size();
}

TEST_F(ConfigWords, TheExpandedDefaultPathAddsNothing)
{
    // The default of this key lies below the installation folder. With /opt/qn set, the first path
    // equals the expanded default and adds nothing, while /other.txt differs and yields the word
    // and its value.
    setenv("QN_INST", "/opt/qn", 1);
    EXPECT_EQ(added_words(jt_block("PlmxmlPropertyMappingFile = /opt/qn/data/jt/plmxml_property_mapping.txt\n"), {}),
              std::vector<std::string>{});
    EXPECT_EQ(added_words(jt_block("PlmxmlPropertyMappingFile = /other.txt\n"), {}),
              (std::vector<std::string>{"plmxml_prop_map_file", "/other.txt"}));
    unsetenv("QN_INST");
}

TEST_F(ConfigWords, BlocksAddInOrderAndAdvancedOptionsLast)
{
    // JtOptions stands before InventorOptions here, yet project comes out ahead of jt_brep. The
    // AdvancedOptions text is split at blanks outside the inner quotes, so it gives four words:
    // jtver, 9.5 with its comma turned into a point, "with blank" as one word, and quiet.
    std::string text = "ZIRTranslator {\n  a = b\n}\n"
                       "JtOptions {\n  BrepType = JT\n}\n"
                       "InventorOptions {\n  ProjectFile = \"my project.ipj\"\n  IgnoreMigration = true\n}\n"
                       "GeneralOptions {\n  MassProperties = true\n  ProgressFileWarnings = false\n"
                       "  AdvancedOptions = \"jtver 9,5 \\\"with blank\\\" quiet\"\n}\n";
    EXPECT_EQ(added_words(text, {}),
              (std::vector<std::string>{"project", "my project.ipj", "jt_brep", "mprops", "nowarnings", "jtver", "9.5",
                                        "with blank", "quiet"}));
    // The command line wins for the switches of the general block too.
    EXPECT_EQ(added_words(text, {"warnings", "mprops_off"}),
              (std::vector<std::string>{"project", "my project.ipj", "jt_brep", "jtver", "9.5", "with blank", "quiet"}));
}

TEST_F(ConfigWords, WithoutJtOptionsTheInventorBlockMayHoldAnyKey)
{
    // BrepType otherwise stands in JtOptions and MassProperties in GeneralOptions; both are found
    // here in the single pass over the Inventor block.
    std::string text = "ZIRTranslator {\n  a = b\n}\nInventorOptions {\n  BrepType = XTJT\n  MassProperties = true\n}\n";
    EXPECT_EQ(added_words(text, {}), (std::vector<std::string>{"jt_xt_brep", "mprops"}));
}

TEST_F(ConfigWords, TracingEchoesTheKeys)
{
    std::string path = folder.write("tess.config", jt_block("BrepType = JT\n"));
    Zir_ConfigOptions options(path.c_str(), CONFIG_CAD_SYSTEM_INVENTOR);
    // The entries of argv are char*, so the words live in writable arrays and not in string
    // literals.
    char program[] = "velmoor", input[] = "part.ipt", trace[] = "print_args";
    char* argv[] = {program, input, trace};
    int count = 0;
    char** words = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(add_config_block_words(&options, "jtoptions", 3, argv, &count, &words), 0);
    // An unknown block name is no failure: the call returns 0, adds no word and reports the name
    // on the console, so the count stays at 4.
    EXPECT_EQ(add_config_block_words(&options, "catia9options", 3, argv, &count, &words), 0);
    std::string console = testing::internal::GetCapturedStdout();
    // Three command words and one added word make 4. The check is fatal because the next line
    // reads index 3.
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(words[3], "jt_brep");
    free_word_list(count, words);
    EXPECT_NE(console.find("JT Options Size 1\n"), std::string::npos);
    // The echo shows the key in lower case although the text spells it BrepType.
    EXPECT_NE(console.find("Processing config option breptype type list Value JT\n"), std::string::npos);
    EXPECT_NE(console.find("Added ARG 3 : jt_brep :\n"), std::string::npos);
    EXPECT_NE(console.find("CONFIG File block : catia9options : NOT recognised \n"), std::string::npos);
}

struct Layer_Case {
    const char* value;
    int accepted;
    std::vector<int> selected;   // first layers selected (up to 8)
    int count;                   // number of layers selected
};

TEST(ProcessLayers, NumbersBelow256AndAllLayers)
{
    // The full count of 1025 equals LAYER_MASK_SIZE. Refused texts end in two ways: 256 and the
    // overlong number leave nothing selected, even where a valid 1 comes first, while the empty
    // text leaves the entries untouched.
    const Layer_Case cases[] = {
        {"ALL_LAYERS", 1, {0, 1, 2, 3, 4, 5, 6, 7}, 1025},
        {"all_layers", 1, {0, 1, 2, 3, 4, 5, 6, 7}, 1025},
        {"1-3,10", 1, {1, 2, 3, 10}, 4},
        {"255", 1, {255}, 1},
        {"256", 0, {}, 0},
        {"1,99999999999999999999", 0, {}, 0},
        {"", 0, {0, 1, 2, 3, 4, 5, 6, 7}, 1025},   // invalid: the entries stay as they were
        {"10-5", 1, {0, 1, 2, 3, 4, 5, 6, 7}, 1025},   // nothing selected: every layer by default
    };
    for (const Layer_Case& c : cases) {
        static int layers[LAYER_MASK_SIZE];
        // Starting from all ones makes a cleared array (count 0) distinguishable from an untouched
        // one (count 1025). The array is static, so it would otherwise carry the previous row's
        // result.
        for (int& layer : layers) layer = 1;
        Zir_Logger logger;
        EXPECT_EQ(process_layers_setting(layers, LAYER_MASK_SIZE, c.value, &logger), c.accepted) << c.value;
        std::vector<int> selected;
        int count = 0;
        for (int k = 0; k < LAYER_MASK_SIZE; k++)
            if (layers[k]) {
                count++;
                // The list stops at 8 entries so that a row for all layers stays short; count
                // covers the rest.
                if (selected.size() < 8) selected.push_back(k);
            }
        EXPECT_EQ(selected, c.selected) << c.value;
        EXPECT_EQ(count, c.count) << c.value;
        logger.messages.clear();
    }
}

TEST_F(ConfigWords, LayerMaskAndNameKeysApplyDirectly)
{
    std::string messages;
    std::string text = jt_block("") + "InventorOptions {\n  ProcessLayers = 300\n}\n";
    // The value 300 would be refused if the key were looked up, so the absence of the message
    // shows that it was not.
    added_words(text, {}, &messages);   // InventorOptions has no ProcessLayers key of its own
    EXPECT_EQ(messages.find("Invalid process layers"), std::string::npos);

    // Without JtOptions every record of the table is looked up in the Inventor block.
    text = "ZIRTranslator {\n  a = b\n}\nInventorOptions {\n  ProcessLayers = 300\n  ProcessPOI = TRUE\n"
           "  ProcessSUR = false\n  ProcessNRBS = true\n  ProcessSolids = true\n  ProcessPIP = maybe\n"
           "  ProcessEntityNames = a,,b\n  ProcessGPR = true\n}\n";
    // Two bits are set beforehand so that the outcome shows both effects: ProcessSUR = false and
    // ProcessNRBS = true together must remove both old bits and leave the NURBS bit alone.
    entity_mask[MASK_SURFACE] = MASK_BIT_KIND | MASK_BIT_BSPLINE;
    // These keys write the globals during the block call, so the word list gains nothing from
    // them.
    EXPECT_EQ(added_words(text, {}, &messages), std::vector<std::string>{});
    EXPECT_NE(messages.find("WARNING : Invalid process layers setting  : 300 \n"), std::string::npos);
    int selected = 0;
    for (int k = 0; k < LAYER_MASK_SIZE; k++) selected += layer_mask[k];
    // Layer 300 is refused and leaves no layer selected, like the 256 row of the layer table.
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(entity_mask[MASK_POINT], 1);
    EXPECT_EQ(entity_mask[MASK_SURFACE], MASK_BIT_NURBS);
    EXPECT_EQ(entity_mask[MASK_GPR], 1);
    EXPECT_NE(messages.find("ERROR : processSolids, unknown CAD system \n"), std::string::npos);
    EXPECT_NE(messages.find("ERROR : Invalid processpip setting : maybe \n"), std::string::npos);

    text = "ZIRTranslator {\n  a = b\n}\nInventorOptions {\n  ProcessLayers = \"Layer Filter A\"\n}\n";
    added_words(text, {});
    // A text that is not a number list is taken as the name of a layer filter. A quoted name keeps
    // its case and blanks, while current_layer_filter is stored in upper case.
    EXPECT_EQ(layer_filter, 1);
    EXPECT_STREQ(layer_filter_name, "Layer Filter A");
    text = "ZIRTranslator {\n  a = b\n}\nInventorOptions {\n  ProcessLayers = current_layer_filter\n}\n";
    added_words(text, {});
    EXPECT_STREQ(layer_filter_name, "CURRENT_LAYER_FILTER");
}

}  // namespace

namespace {

// The tess.config the project ships: a valid configuration whose values are the defaults.
TEST(ShippedConfig, IsValidAndChangesNoSetting)
{
    // This test has no fixture, so it resets the settings and sets the folder variable itself.
    reset_all_settings();
    Scratch_Folder folder;
    setenv("QN_TEMP_DIR", folder.path.c_str(), 1);
    std::string path = std::string(QN_SOURCE_DIR) + "/config/tess.config";
    Zir_ConfigOptions options(path.c_str(), CONFIG_CAD_SYSTEM_INVENTOR);
    EXPECT_EQ(options.is_valid(), 1);
    EXPECT_EQ(options.jt_options_found, 1);
    EXPECT_EQ(options.jt_options.getCount(), 53);   // 55 keys, two without a default left as comments
    testing::internal::CaptureStdout();
    options.print(nullptr);
    // Empty output means that reading the shipped file left no message to print.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    char program[] = "velmoor", input[] = "part.ipt";
    char* argv[] = {program, input};
    int count = 0;
    char** words = nullptr;
    for (const char* block : {"inventoroptions", "jtoptions", "generaloptions"})
        add_config_block_words(&options, block, 2, argv, &count, &words);
    std::vector<std::string> added;
    // The command line has two words here, so the added ones start at index 2.
    for (int i = 2; i < count; i++) added.push_back(words[i]);
    free_word_list(count, words);
    // A list value is turned into its word even at its default.
    EXPECT_EQ(added, std::vector<std::string>{"view_calc_auto"});
    unsetenv("QN_TEMP_DIR");
}

// The build puts tess.config beside the programs: the installation folder when QN_INST
// is not set.
TEST(ShippedConfig, FoundBesideTheProgramsWithoutQnInst)
{
    Scratch_Folder folder;
    std::filesystem::path here = std::filesystem::current_path();
    // Moving into an empty folder rules out finding a tess.config in the folder the test was
    // started from.
    std::filesystem::current_path(folder.path);
    const char* saved = std::getenv("QN_INST");
    // The value is copied before unsetenv, which may invalidate the pointer that getenv returned.
    std::string saved_value = saved ? saved : "";
    unsetenv("QN_INST");
    char program[] = "driver_tests", input[] = "part.ipt";
    char* argv[] = {program, input};
    Generic_Str path;
    {
        // The finder ends with this inner scope, and path, declared outside it, keeps the result.
        Zir_ConfigFile finder(2, argv, "tess.config", &path);
        finder.messages.clear();
    }
    // On Linux this link leads to the running test program, whose folder is where the build puts
    // tess.config.
    std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    ASSERT_NE(path.text(), nullptr);
    EXPECT_EQ(std::string(path.text()), (own / "tess.config").string());
    // The scratch folder must not be the current one when its destructor removes it.
    std::filesystem::current_path(here);
    if (saved) setenv("QN_INST", saved_value.c_str(), 1);
}

}  // namespace
