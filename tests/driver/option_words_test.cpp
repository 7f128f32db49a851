// Option words: word lists to settings, value rules, group order, ranges and the mask file.
#include "model/option_words.h"
#include "driver_test_support.h"

#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <climits>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Feeds word lists to the option parser and compares the global settings, the console text and
// main_status with tables of expected values. A row carries a pointer to the setting it checks,
// and the test loops reset the globals before parsing, so rows do not depend on each other.
// Separate tests cover values that are consumed or read again as words, texts that are copied, the
// number-range parser and the mask file that post_process_options applies. The fixture resets the
// globals before and after each test, which keeps changes from leaking into other tests of the
// same process.
class OptionWords : public testing::Test {
protected:
    void SetUp() override { reset_all_settings(); }
    void TearDown() override { reset_all_settings(); }
};

struct Int_Case {
    std::vector<std::string> words;
    // This points at the global itself and is read after parsing, so one row checks one setting.
    // Words that change several settings, such as verbose or noprogress, have a row for each.
    int* setting;
    int expected;
    const char* console;   // text the console must hold, or null for silence
    // For from, to and base_layer a missing value gives 1, while a value that is present but
    // refused is reported and leaves 0.
    int main_status_after;
};

TEST_F(OptionWords, WordListsSetIntegerSettings)
{
    // Version rows trace the accepted forms: jtver 9.5 and 95 both store 95, and 990.4 stores 990,
    // while 990.6, 5 and 1e300 are refused and leave 0. psver 12 stores 120. Limits differ by
    // word: max_nerr 99999999999 is held to INT_MAX, pmi_attr_width 2000 is cut to 1024,
    // pmi_if_level 7 drops to 2 with a message, and max_processes -1 leaves 8. sew_increm
    // separates three cases: 1 stores 0, 4 stores 4, and no value stores -1.
    const Int_Case cases[] = {
        // lower- and upper-case forms
        {{"mprops"}, &mprops, MPROPS_ON, nullptr, 0},
        {{"MPROPS"}, &mprops, MPROPS_ON, nullptr, 0},
        {{"mprops", "mprops_off"}, &mprops, 0, nullptr, 0},
        {{"Mprops"}, &mprops, 0, nullptr, 0},   // mixed case is no form of the word
        {{"assoc"}, &assoc_dims, 0, nullptr, 0},
        {{"assoc", "non_assoc"}, &assoc_dims, ASSOC_DIMS_OFF, nullptr, 0},
        {{"pt_assoc"}, &pt_assoc, 1, nullptr, 0},
        {{"verbose"}, &quiet, 0, nullptr, 0},
        {{"verbose"}, &verbose, 1, nullptr, 0},
        {{"quiet"}, &verbose, 0, nullptr, 0},
        {{"-v"}, &verbose, 1, nullptr, 0},
        // values that look like other words
        {{"confirm", "quiet"}, &confirm, 1, nullptr, 0},
        // a consumed value is still tested by the groups after the one that took it
        {{"confirm", "verbose"}, &verbose, 1, nullptr, 0},
        {{"confirm", "7"}, &confirm, 7, nullptr, 0},
        {{"confirm", "-4"}, &confirm, 1, nullptr, 0},
        {{"confirm"}, &confirm, 1, nullptr, 0},
        {{"max_nerr", "12"}, &max_nerr, 12, nullptr, 0},
        // values beyond the int range are held to it, never wrapped
        {{"max_nerr", "99999999999"}, &max_nerr, INT_MAX, nullptr, 0},
        {{"confirm", "99999999999"}, &confirm, INT_MAX, nullptr, 0},
        {{"TO", "-99999999999"}, &to_gco_id, -1, "Error - TO parameter invalid - -99999999999\n", 0},
        {{"max_nerr"}, &max_nerr, 50, nullptr, 0},
        {{"from", "5"}, &from_gco_id, 5, nullptr, 0},
        {{"from", "-5"}, &from_gco_id, -1, "Error - FROM parameter invalid - -5\n", 0},
        {{"from"}, &from_gco_id, -1, "Error - FROM option specified but no value supplied\n", 1},
        {{"TO", "9"}, &to_gco_id, 9, nullptr, 0},
        {{"to"}, &to_gco_id, -1, "Error - TO option specified but no value supplied\n", 1},
        {{"base_layer", "-2"}, &base_layer, -1, "Error - base_layer invalid - -2\n", 0},
        {{"base_layer"}, &base_layer, -1, "Error - base_layer option specified but no value supplied\n", 1},
        {{"no_ent_messages"}, &readents_on, 0, nullptr, 0},
        {{"no_ent_messages"}, &writeents_on, 0, nullptr, 0},
        {{"no_ent_messages", "ent_messages"}, &writeents_on, 1, nullptr, 0},
        {{"print_mask_layer"}, &print_mask, 2, nullptr, 0},
        {{"print_mask"}, &print_mask, 1, nullptr, 0},
        {{"components", "bracket"}, &geometry_selection, 2, nullptr, 0},
        {{"component", "bracket"}, &geometry_selection, 1, nullptr, 0},
        {{"component"}, &geometry_selection, 0, "COMPONENT command line argument specified with no name - ignored", 0},
        {{"tag_all_holes"}, &tag_holes, 3, nullptr, 0},
        {{"TAG_HOLES_XML"}, &tag_holes, 2, nullptr, 0},
        {{"Tag_Holes"}, &remove_features, 1, nullptr, 0},
        {{"remove_features"}, &remove_features, 2, nullptr, 0},
        {{"remove_features_orig"}, &remove_features, 1, nullptr, 0},
        {{"keep_qn_attrs"}, &remove_qn_attrs, 0, nullptr, 0},
        {{"KEEP_QN_ATTRS"}, &remove_qn_attrs, 1, nullptr, 0},   // lower only
        {{"surf_check_diags", "surf_chck_diags_all"}, &surf_check_diags, 3, nullptr, 0},
        {{"progress_bar_wr"}, &progress_bar_state, 21, nullptr, 0},
        {{"PROGRESS_BAR_WR"}, &progress_bar_state, 0, nullptr, 0},
        // group 2
        {{"noprogress"}, &info_on, 0, nullptr, 0},
        {{"noprogress"}, &screenprint_on, 1, nullptr, 0},
        {{"summary"}, &errors_on, 1, nullptr, 0},
        {{"noprogress", "summary"}, &warnings_on, 0, nullptr, 0},
        {{"PROGRESS_XML"}, &progress_xml_mode, 1, nullptr, 0},
        {{"classify", "noclassify"}, &progress_classify_mode, 0, nullptr, 0},
        {{"noheader"}, &entity_mask[MASK_HEADER], 0, nullptr, 0},
        {{"DEBUG"}, &debug_on, 1, nullptr, 0},
        // group 3
        {{"attr_off"}, &read_properties, 0, nullptr, 0},
        {{"ATTR_OFF", "ATTR"}, &read_properties, 1, nullptr, 0},
        {{"pre-save"}, &pre_save, 1, nullptr, 0},
        {{"struct_read"}, &assembly_only, 1, nullptr, 0},
        {{"assy_only"}, &assembly_only, 1, nullptr, 0},
        // group 4
        {{"jt_brep"}, &brep_mode, 0, nullptr, 0},
        {{"JT_XT_BREP"}, &brep_mode, 1, nullptr, 0},
        {{"jt_brep", "XT_BREP2"}, &brep_mode, 2, nullptr, 0},
        {{"fixup"}, &fixup_face, 1, nullptr, 0},
        {{"no_fixup"}, &fixup_face, 0, nullptr, 0},
        {{"shine_setting", "45"}, &shine_setting, 45, nullptr, 0},
        {{"shine_setting"}, &shine_setting, 30, "shine_control specified with no value\n", 0},
        {{"pmi_if_level", "7"}, &pmi_if_level, 2, "PMI fidelity levels above 2 are not yet supported. Fidelity level set to 2\n", 0},
        {{"pmi_if_level", "0"}, &pmi_if_level, 1, "pmi_if_level specified without a valid value - level 1 used\n", 0},
        {{"pmi_if_level"}, &pmi_if_level, 1, "pmi_if_level specified without a valid value - level 1 used\n", 0},
        {{"PMI_POLYGONS"}, &pmi_polygons, 0, nullptr, 0},
        {{"pmi_polygons"}, &pmi_polygons, 1, nullptr, 0},
        {{"pmi_ASSOC_INST"}, &pmi_assoc_inst, 1, nullptr, 0},
        {{"pmi_attr_width", "2000"}, &pmi_attr_width, 1024, nullptr, 0},
        {{"pmi_attr_width", "80"}, &pmi_attr_split, 1, nullptr, 0},
        {{"pmi_2D_glyphs"}, &pmi_glyphs, 2, nullptr, 0},
        // group 5
        {{"jtver", "9.5"}, &jt_version, 95, nullptr, 0},
        {{"JTVERSION", "95"}, &jt_version, 95, nullptr, 0},
        {{"jtver", "8.1"}, &jt_version, 81, nullptr, 0},
        {{"jtver", "5"}, &jt_version, 0, " INVALID JT version supplied - ignored", 0},
        {{"jtver", "1e300"}, &jt_version, 0, " INVALID JT version supplied - ignored", 0},
        {{"jtver", "99"}, &jt_version, 99, nullptr, 0},
        {{"jtver", "990.4"}, &jt_version, 990, nullptr, 0},
        {{"jtver", "990.6"}, &jt_version, 0, " INVALID JT version supplied - ignored", 0},
        {{"collapse_hierarchy_toPart"}, &collapse_hierarchy, 3, nullptr, 0},
        {{"COLLAPSE_HIERARCHY_TOPART"}, &collapse_hierarchy, -1, nullptr, 0},
        {{"view_calc_off"}, &view_calcs, 0, nullptr, 0},
        {{"VIEW_CALC_ON"}, &view_calcs, 2, nullptr, 0},
        {{"check_tol", "0.5"}, &check_tol, 0, nullptr, 0},
        {{"check_tol", "20"}, &check_tol, 1, nullptr, 0},
        {{"check_tol"}, &check_tol, 1, nullptr, 0},
        {{"use_parts"}, &use_parts, 1, nullptr, 0},
        {{"delete_parts", "use_parts"}, &delete_parts, 0, nullptr, 0},
        {{"plmxml_only"}, &write_plmxml, 1, nullptr, 0},
        {{"write_stepbom_ed2"}, &write_stepbom, 2, nullptr, 0},
        {{"create_part_lib", "lib.txt"}, &assembly_only, 1, nullptr, 0},
        {{"validate_XT"}, &tolm_diags, 1, nullptr, 0},
        {{"max_processes", "-1"}, &max_processes, 8, nullptr, 0},
        {{"instance_output"}, &instance_output, 666, nullptr, 0},
        // group 6
        {{"sew_increm", "1"}, &sew_increm, 0, nullptr, 0},
        {{"sew_increm", "4"}, &sew_increm, 4, nullptr, 0},
        {{"sew_increm"}, &sew_increm, -1, nullptr, 0},
        {{"pstolmodel"}, &pstolmodel, 1, nullptr, 0},
        {{"pstolmodel", "5"}, &pstolmodel, 5, nullptr, 0},
        {{"NOPSTOLMODEL"}, &pstolmodel, 0, nullptr, 0},
        {{"psver", "12"}, &psver, 120, nullptr, 0},
        {{"psver", "5"}, &psver, 0, " INVALID Parasolid version supplied - ignored", 0},
        {{"psver", "1e300"}, &psver, 0, " INVALID Parasolid version supplied - ignored", 0},
        {{"brep_prep"}, &no_brep_prep, 0, nullptr, 0},
        {{"nosew"}, &pssew, 0, nullptr, 0},
        {{"check"}, &ps_check, 1, nullptr, 0},
        {{"ASSEMBLY"}, &ps_assy, PS_ASSY_ON, nullptr, 0},
        {{"isolate_face", "0"}, &isolate_face, 0, nullptr, 0},
        {{"report_issues"}, &tolm_diags, 1, nullptr, 0},
        // unknown words are ignored without a message
        {{"mporps", "xt_breps", "--"}, &brep_mode, 2, nullptr, 0},
    };
    for (const Int_Case& c : cases) {
        // The reset in SetUp runs once per test, not once per row. Without this one keep_qn_attrs
        // would leave remove_qn_attrs at 0, and the KEEP_QN_ATTRS row after it, which expects the
        // default 1, would fail.
        reset_all_settings();
        std::string console = parse_words(c.words);
        // Many rows share their first word, so the label adds the second word when there is one.
        std::string label = c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : std::string());
        // A non-fatal check lets the remaining rows run after a mismatch.
        EXPECT_EQ(*c.setting, c.expected) << label;
        // An expected message may be part of the output, but a null entry demands complete
        // silence, so an unexpected warning fails the row.
        if (c.console) EXPECT_NE(console.find(c.console), std::string::npos) << label << ": " << console;
        else EXPECT_EQ(console, "") << label;
        EXPECT_EQ(main_status, c.main_status_after) << label;
    }
}

// How words are recognised beyond their two forms: a view word by its "view_" or "VIEW_"
// start and then in any case, a PMI word only after a lower-case "pmi_", words known by
// their start, and a family's catch-all that stops later words of the same group.
TEST_F(OptionWords, WordsAreRecognisedByTheirFamilyRules)
{
    // Several rows differ in a few letters to show where a rule ends. VIEW_calc_off switches the
    // calculations off, while View_calc_off has a mixed-case start and leaves 1. SMART_sketch
    // misses smart_sketch and sets smart instead. remove_features_all counts as remove_features
    // and gives 2, but tag_holes_all is no form of tag_holes and leaves 0. The shortened
    // create_named_visibility_state_v works with a name after it, whereas the full word without a
    // name leaves 0.
    const Int_Case cases[] = {
        {{"VIEW_calc_off"}, &view_calcs, 0, nullptr, 0},
        {{"view_CALC_ON"}, &view_calcs, 2, nullptr, 0},
        {{"View_calc_off"}, &view_calcs, 1, nullptr, 0},
        {{"pmi_Assoc_Inst"}, &pmi_assoc_inst, 1, nullptr, 0},
        {{"PMI_ASSOC_INST"}, &pmi_assoc_inst, 0, nullptr, 0},
        {{"pmi_assoc_inst", "pmi_ASSOC_INST_OFF"}, &pmi_assoc_inst, 0, nullptr, 0},
        {{"smart_sketches"}, &smart_sketch, 1, nullptr, 0},
        {{"SMART_sketch"}, &smart_sketch, 0, nullptr, 0},
        {{"SMART_sketch"}, &smart, 1, nullptr, 0},
        {{"smart_stroked_pmi"}, &smart, 0, nullptr, 0},
        {{"mprops_tol", "0.5"}, &mprops, 0, nullptr, 0},
        {{"create_default_visibility_state"}, &create_visibility_state_view, 1, nullptr, 0},
        {{"create_default_visibility"}, &create_visibility_state_view, 0, nullptr, 0},
        {{"create_named_visibility_state_v", "V2"}, &create_visibility_state_view, 1, nullptr, 0},
        {{"create_named_visibility_state_view"}, &create_visibility_state_view, 0, nullptr, 0},
        {{"remove_features_all"}, &remove_features, 2, nullptr, 0},
        {{"REMOVE_FEATURES"}, &remove_features, 0, nullptr, 0},
        {{"TAG_holes"}, &tag_holes, 1, nullptr, 0},
        {{"tag_holes_all"}, &tag_holes, 0, nullptr, 0},
        {{"ENHANCE_COLOUR_off"}, &enhance_colour, 0, nullptr, 0},
        {{"Enhance_colour_off"}, &enhance_colour, 1, nullptr, 0},
    };
    for (const Int_Case& c : cases) {
        reset_all_settings();
        std::string console = parse_words(c.words);
        std::string label = c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : std::string());
        EXPECT_EQ(*c.setting, c.expected) << label;
        // The rows of this table all expect silence and status 0, so their console and status
        // fields are not read here.
        EXPECT_EQ(console, "") << label;
        EXPECT_EQ(main_status, 0) << label;
    }
}

struct Real_Case {
    std::vector<std::string> words;
    // The expected value of a refused or missing number is the setting's default, for example 1.0
    // for units, 1000 for scale and 5e-6 for pstolmin.
    double* setting;
    double expected;
    const char* console;
    int main_status_after;
};

TEST_F(OptionWords, WordListsSetRealSettingsWithinTheirRanges)
{
    // Unit names become millimetres per unit: inches 25.4, feet 304.8, yards 914.4, metre 1000. A
    // plain positive number is taken as the factor itself, so 2.5 stays 2.5. Zero, negative,
    // infinite, nan and overflowing values are refused with a message. Tolerances outside their
    // range are dropped silently: line_tol 10 leaves -1, and quads_feature_angle 90 leaves 0 while
    // 45 is stored. check_tol 0.5 sets validate_check_tol here and leaves the check_tol switch at
    // 0 in the integer table; 20 does the reverse.
    const Real_Case cases[] = {
        {{"units", "mm"}, &units_factor, 1.0, nullptr, 0},
        {{"units", "inches"}, &units_factor, 25.4, nullptr, 0},
        {{"UNIT", "FEET"}, &units_factor, 304.8, nullptr, 0},
        {{"units", "metre"}, &units_factor, 1000.0, nullptr, 0},
        {{"units", "2.5"}, &units_factor, 2.5, nullptr, 0},
        {{"units", "-3"}, &units_factor, 1.0, "Error - Units value invalid - -3\n", 0},
        {{"units", "cm"}, &units_factor, 1.0, "Error - Units value invalid - cm\n", 0},
        {{"units", "inf"}, &units_factor, 1.0, "Error - Units value invalid - inf\n", 0},
        {{"units", "nan"}, &units_factor, 1.0, "Error - Units value invalid - nan\n", 0},
        {{"units", "1e999"}, &units_factor, 1.0, "Error - Units value invalid - 1e999\n", 0},
        {{"scale", "inf"}, &scale_factor, 1000.0, "Error - Scale value invalid - inf\n", 0},
        {{"units"}, &units_factor, 1.0, "Error - Units option specified but no value supplied\n", 1},
        {{"output_units", "yards"}, &output_units_factor, 914.4, nullptr, 0},
        {{"output_units", "0"}, &output_units_factor, OUTPUT_UNITS_UNSET, "Error - Units value invalid - 0\n", 0},
        {{"scale", "10"}, &scale_factor, 10.0, nullptr, 0},
        {{"scale", "0"}, &scale_factor, 1000.0, "Error - Scale value invalid - 0\n", 0},
        {{"scale"}, &scale_factor, 1000.0, "Error - Scale option specified but no value supplied\n", 1},
        {{"check_tol", "0.5"}, &validate_check_tol, 0.5, nullptr, 0},
        {{"check_tol", "20"}, &validate_check_tol, -1.0, nullptr, 0},
        {{"line_tol", "10"}, &line_tol, -1.0, nullptr, 0},
        {{"analyse", "0.25"}, &analyse_tol, 0.25, nullptr, 0},
        {{"analyse", "x"}, &analyse_tol, -1.0, nullptr, 0},
        {{"simplify_solids", "0.5"}, &simplify_edges_tol, 0.05, nullptr, 0},
        {{"simplify_faces", "11"}, &simplify_faces_tol, -1.0, nullptr, 0},
        {{"quads_feature_angle", "90"}, &quads_feature_angle, 0.0, nullptr, 0},
        {{"quads_feature_angle", "45"}, &quads_feature_angle, 45.0, nullptr, 0},
        {{"surf_check_tol", "0.01"}, &surf_check_tol, 0.01, nullptr, 0},
        {{"surf_check_tol"}, &surf_check_tol, 0.0, "Error - surf_check_tol option specified but no value supplied\n", 1},
        {{"point_sphere_radius", "-1"}, &point_sphere_radius, 1.0, "Error - point_sphere_radius value invalid - -1\n", 0},
        {{"view_axis_tol", "0.1"}, &view_axis_tol, 0.1, nullptr, 0},
        {{"view_axis_tol_default"}, &view_axis_tol, 0.005, nullptr, 0},
        {{"view_axis_tol"}, &view_axis_tol, -1.0, "Error - view_axis_tol option specified but no value supplied\n", 1},
        {{"validate_sol_tol", "0.02"}, &validate_sol_tol, 0.02, nullptr, 0},
        {{"pstolmin", "0"}, &pstolmin, 5e-6, "pstolmin value not defined\n", 0},
        {{"face_edge_tol", "1e-5"}, &face_edge_tol, 1e-5, nullptr, 0},
        {{"no_face_edge_tol"}, &face_edge_tol, -1.0, nullptr, 0},
        {{"heal"}, &heal_tol, -1.0, nullptr, 0},
        {{"pssew", "0.02"}, &pssew_tol, 0.02, nullptr, 0},
        {{"csg_shift", "2"}, &csg_shift, 2.0, nullptr, 0},
    };
    for (const Real_Case& c : cases) {
        reset_all_settings();
        std::string console = parse_words(c.words);
        std::string label = c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : std::string());
        // This comparison allows a few units in the last place, so a factor or tolerance that is
        // computed may differ by rounding from the literal in the row.
        EXPECT_DOUBLE_EQ(*c.setting, c.expected) << label;
        if (c.console) EXPECT_NE(console.find(c.console), std::string::npos) << label << ": " << console;
        else EXPECT_EQ(console, "") << label;
        // The reset at the top of the loop puts main_status back to 0, so the value belongs to
        // this row alone.
        EXPECT_EQ(main_status, c.main_status_after) << label;
    }
}

struct Text_Case {
    std::vector<std::string> words;
    // The setting is a pointer that the parser replaces, so the row holds the address of that
    // pointer and sees the new text after parsing.
    char** setting;
    const char* expected;   // null: unset
};

TEST_F(OptionWords, TextValuesAreCopiedAndReplaced)
{
    // The second search_path row gives the word twice, and the later value wins. as_command as the
    // last word has no value to take and leaves the setting null. PLMXML_Author shows a mixed-case
    // form that is accepted.
    const Text_Case cases[] = {
        {{"search_path", "/a:/b"}, &search_path, "/a:/b"},
        {{"search_path", "/a", "search_path", "/b"}, &search_path, "/b"},
        {{"project", "proj.ipj"}, &project_file, "proj.ipj"},
        {{"cops_data", "cops.txt"}, &cops_data, "cops.txt"},
        {{"as_command", "run it"}, &as_command, "run it"},
        {{"as_command"}, &as_command, nullptr},
        {{"fdn", "name"}, &node_naming_name, "name"},
        {{"pmi_attr_map_file", "map.txt"}, &pmi_attr_map_file, "map.txt"},
        {{"cad_prop_map_file", "cad.txt"}, &cad_prop_map_file, "cad.txt"},
        {{"PLMXML_Author", "me"}, &plmxml_author, "me"},
        {{"ref_set_list", "hide.txt"}, &ref_set_list, "hide.txt"},
        {{"create_named_visibility_state_view", "V1"}, &visibility_state_view_name, "V1"},
    };
    for (const Text_Case& c : cases) {
        reset_all_settings();
        parse_words(c.words);
        if (c.expected) {
            // A null setting ends the test here with the word in the message, before the text
            // comparison.
            ASSERT_NE(*c.setting, nullptr) << c.words[0];
            EXPECT_STREQ(*c.setting, c.expected) << c.words[0];
        } else {
            EXPECT_EQ(*c.setting, nullptr) << c.words[0];
        }
    }
}

TEST_F(OptionWords, ConsumedValuesAreNotAppliedAsWords)
{
    // project consumes "quiet"; output_units does not consume a unit word, which is then
    // tested (and ignored) as a word of its own.
    parse_words({"verbose", "project", "quiet", "output_units", "mm"});
    // verbose puts quiet at 0. It would not stay there if the value after project were applied as
    // a word.
    EXPECT_EQ(quiet, 0);
    EXPECT_STREQ(project_file, "quiet");
    // The factor of mm is stored although the word itself is left in the list for later tests.
    EXPECT_DOUBLE_EQ(output_units_factor, 1.0);

    // surf_check_tol only reads its value: a value that is an option word is applied.
    reset_all_settings();
    // debug is no valid tolerance, but this test is about its second role: it stays in the list
    // and switches debug_on.
    parse_words({"surf_check_tol", "debug"});
    EXPECT_EQ(debug_on, 1);
}

TEST_F(OptionWords, OutputNameProgressFileAndDataSource)
{
    std::string console = parse_words({"-o", "out_name", "progress_file", "/tmp/p.log", "data_source", "ACME"});
    // Six words make three pairs, and each value is consumed by the word before it; the empty
    // console confirms that none was reported.
    EXPECT_STREQ(output_name, "out_name");
    EXPECT_STREQ(progress_file_path, "/tmp/p.log");
    EXPECT_EQ(progress_append_mode, 0);
    EXPECT_STREQ(data_source, "ACME");
    EXPECT_EQ(console, "");

    reset_all_settings();
    // The name has exactly 20 characters and is refused, so the default stays. The final -o has no
    // word after it, which leaves output_name null.
    console = parse_words({"data_source", "A_NAME_OF_TWENTY_CHR", "-o"});
    EXPECT_STREQ(data_source, "INVENTOR");
    // Comparing the whole text also fixes the order of the two messages, which follows the order
    // of the words.
    EXPECT_EQ(console, "data_source specified ls too long\n-o option specified with no value\n");
    EXPECT_EQ(output_name, nullptr);

    reset_all_settings();
    console = parse_words({"append_progress_file", "/tmp/q.log"});
    EXPECT_STREQ(progress_file_path, "/tmp/q.log");
    // This word differs from progress_file in the mode: the path is stored the same way, but
    // append mode goes to 1.
    EXPECT_EQ(progress_append_mode, 1);

    reset_all_settings();
    // The path is copied, so the later comparison would notice a change made in place as well as a
    // replaced pointer.
    std::string before = progress_file_path;
    console = parse_words({"progress_file"});
    EXPECT_EQ(console, "Error - 'progress_file' option specified but no filename supplied\n");
    // A missing file name counts as an error of the run, while the path in use stays unchanged.
    EXPECT_EQ(main_status, 1);
    EXPECT_EQ(std::string(progress_file_path), before);
}

TEST_F(OptionWords, EntityColourNeedsThreeValues)
{
    parse_words({"entity_colour", "10", "20", "30"});
    EXPECT_EQ(entity_colour[0], 10);
    EXPECT_EQ(entity_colour[2], 30);
    reset_all_settings();
    std::string console = parse_words({"ENTITY_COLOR", "10", "20"});
    // Two numbers are not enough, and the first is not stored either: the entry keeps the -1 from
    // the reset.
    EXPECT_EQ(entity_colour[0], -1);
    EXPECT_EQ(console, "ENTITY_COLOUR command line argument specified requires 3 integer args [0-255] - ignored");
}

TEST_F(OptionWords, MaskWordFillsTheBuffer)
{
    // The parser hands the mask file name back through this buffer of the caller, not through a
    // setting.
    char mask_file_name[MASK_FILE_NAME_SIZE] = "";
    parse_words({"-mF", "masks.txt"}, mask_file_name);
    EXPECT_STREQ(mask_file_name, "masks.txt");
    // As the last word, mask has no file name to take and prints a message.
    std::string console = parse_words({"mask"}, mask_file_name);
    EXPECT_EQ(console, "MASK option specified with no file defined\n");
}

TEST_F(OptionWords, BadWordListsDoNotCrash)
{
    // The long word is used twice, once as an unknown word and once as the value of units.
    std::string long_word(100000, 'x');
    // 1e308 and -1e308 are valid doubles far outside the int range, so the version words must test
    // the range before they convert. The empty string checks a word without a first letter.
    parse_words({long_word, "units", long_word, "", "jtver", "1e308", "psver", "-1e308", "max_nerr", "99999999999999"});
    // A value that is no number leaves the units as they were.
    EXPECT_EQ(units_factor, 1.0);
    reset_all_settings();
    // A count of 0 must return before the null list is read.
    EXPECT_EQ(parse_option_words(0, nullptr, nullptr), 0);
    // Null entries inside a list are passed over, and the call still returns 0.
    char* holes[] = {nullptr, nullptr};
    EXPECT_EQ(parse_option_words(2, holes, nullptr), 0);
    EXPECT_EQ(units_factor, 1.0);
    // The parser holds no state from the bad lists: a good list after them still takes effect.
    parse_words({"units", "25.4"});
    // 25.4 differs from the default 1.0, so this line fails if the good list has no effect.
    EXPECT_EQ(units_factor, 25.4);
}

struct Range_Case {
    const char* text;
    // These are the indexes expected to be 1 among the 10 entries; the others must be 0.
    std::vector<int> set;
};

TEST(NumberRanges, ListsAndRangesSetTheirEntries)
{
    // Entries run from 0 to 9. In "0,9,12" the 12 falls outside and is dropped, and
    // "5-99999999999" is held at 9, giving 5 to 9. "3-" has no end and gives 3 alone, "10-5" runs
    // backwards and gives nothing, and blanks around the dash do not break "1 - 4". A stray dash
    // or letter is skipped, so "-4" gives 4 and "a2b" gives 2.
    const Range_Case cases[] = {
        {"1-5,7", {1, 2, 3, 4, 5, 7}},
        {"3-", {3}},
        {"1 - 4", {1, 2, 3, 4}},
        {"10-5", {}},
        {"0,9,12", {0, 9}},
        {"-4", {4}},
        {"a2b", {2}},
        {"8 9", {8, 9}},
        {"", {}},
        {"99999999999999999999-2", {}},
        {"5-99999999999", {5, 6, 7, 8, 9}},
    };
    for (const Range_Case& c : cases) {
        int flags[10];
        // The byte pattern gives each int a value that is neither 0 nor 1, so an entry the parser
        // fails to write is caught below.
        std::memset(flags, 0x55, sizeof flags);
        parse_number_ranges(c.text, 10, flags);
        std::vector<int> set;
        for (int k = 0; k < 10; k++) {
            EXPECT_TRUE(flags[k] == 0 || flags[k] == 1) << c.text;
            if (flags[k]) set.push_back(k);
        }
        EXPECT_EQ(set, c.set) << c.text;
    }
}

TEST_F(OptionWords, MaskFileSetsEntityAndLayerFlags)
{
    Scratch_Folder folder;
    // The lines take effect in order, so OFF ALL clears first and the later lines switch single
    // items on again. X is no known item and maybe is neither ON nor OFF; both lines are skipped
    // without a message, which leaves solids at 0. The words work in lower case too, as "on poi"
    // shows.
    std::string path = folder.write("mask.txt",
                                    "OFF ALL\n"
                                    "ON LAY 1-5,7\n"
                                    "on poi\n"
                                    "ON X\n"
                                    "maybe SOL\n"
                                    "on BREP\n"
                                    "ON NOSHOW\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(post_process_options(path.c_str()), 0);
    std::string console = testing::internal::GetCapturedStdout();
    // The exact comparison proves that the two bad lines print nothing; the deprecation notice is
    // the whole output.
    EXPECT_EQ(console, "DEPRECATED OPTION : mask [" + path + "] - will use\n");
    std::vector<int> layers;
    for (int k = 0; k < LAYER_MASK_SIZE; k++)
        if (layer_mask[k]) layers.push_back(k);
    // Layer 6 is missing because "1-5,7" names a range and one single layer.
    EXPECT_EQ(layers, (std::vector<int>{1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(entity_mask[MASK_POINT], 1);
    EXPECT_EQ(entity_mask[MASK_SOLID], 0);
    EXPECT_EQ(entity_mask[MASK_BREP], 1);
    EXPECT_EQ(mask_noshow, 1);
    EXPECT_EQ(mask_file_in_use, 1);

    testing::internal::CaptureStdout();
    // A name that cannot be opened returns -1, unlike the empty name further down, which means
    // that there is no mask file and returns 0.
    EXPECT_EQ(post_process_options((folder.path + "/missing").c_str()), -1);
    console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("    Mask file defined - cannot be opened => "), std::string::npos);
    EXPECT_EQ(post_process_options(""), 0);

    // A folder is no mask file.
    testing::internal::CaptureStdout();
    // A folder needs its own case because opening one for reading can succeed on Linux, with the
    // failure appearing at the first read.
    EXPECT_EQ(post_process_options(folder.path.c_str()), -1);
    console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("    Mask file defined - cannot be opened => " + folder.path + "\n"), std::string::npos)
        << console;

    // A line longer than the old read is one line: its tail does not switch everything off.
    path = folder.write("long_mask.txt", "ON ALL\non poi" + std::string(200, ' ') + "OFF ALL\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(post_process_options(path.c_str()), 0);
    testing::internal::GetCapturedStdout();
    // The first mask file of this test left solids at 0, so a 1 here comes from ON ALL and has
    // survived the long line.
    EXPECT_EQ(entity_mask[MASK_SOLID], 1);
}

}  // namespace
