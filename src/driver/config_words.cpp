// The configuration key table and the generator of option words from the blocks of
// `tess.config`, with the directly applied layer, mask and name keys.
#include "driver/config_words.h"

#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/option_words.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

// A "****" row opens the section named in its key column, and the rows up to the next such row
// belong to it; the "end" row closes the last section. The first letter of the type picks the
// branch in record_words, so "kmask", "mask", "smask" and "tmask" are four different kinds. Then
// come two word fields, the default, and other words that set the same thing. For a bool the
// fields hold the words for true and for false. For a list they hold values and their words,
// paired by position and separated by ";", with "_" where a value needs no word.
const Config_Key_Record config_key_table[] = {
    {"****", "JtOptions", nullptr, nullptr, nullptr, nullptr},
    {"bool", "AddSemanticPMI", nullptr, "extended_pmi_off", "true", "extended_pmi semantic_pmi"},
    {"char", "AnnotationPlanesViewsetName", "annotation_planes_name", nullptr, "\"AnnotationPlanes\"", nullptr},
    {"bool", "AppendCADExtension", "cad_extension", nullptr, "false", "cad_extension_on disable_cad_extension cad_extension_off"},
    {"list", "BrepType", "JT;XT;XTJT", "jt_brep;_;jt_xt_brep", "XT", "xt_brep xt_brep2"},
    {"bool", "BrepWireframe", nullptr, "no_brep_wire", "true", "brep_wire"},
    {"char", "CadPropertyMappingFile", "cad_prop_map_file", nullptr, "\"\"", nullptr},
    {"list", "CollapseHierarchy", "false;SOLtoDetail;toSets;toPart;SURandFACtoDetail;toPartOptimized;expandPart", "collapse_hierarchy_false;_;collapse_hierarchy_toSets;collapse_hierarchy_toPart;collapse_hierarchy_SURandFACtoDetail;collapse_hierarchy_toPartOptimized;collapse_hierarchy_expandPart", "SOLtoDetail", "collapse_hierarchy_SOLtoDetail"},
    {"char", "DefaultLayerFilter", "default_layer_filter", nullptr, "\"\"", nullptr},
    {"bool", "EnhanceColour", nullptr, "enhance_colour_off", "true", "enhance_colour ENHANCE_COLOUR_off"},
    {"bool", "ExpandPart", "expand_part", nullptr, "false", nullptr},
    {"bool", "ExplodeSolidsToFaces", "split_brep", nullptr, "false", nullptr},
    {"char", "ExternalDetailNaming", "ext_detail_naming", nullptr, "\"\"", nullptr},
    {"double", "FaceEdgeTol", "face_edge_tol", nullptr, "0.000006", nullptr},
    {"bool", "FixDegenerateEdges", nullptr, "no_fix_degen", "true", "fix_degen"},
    {"bool", "FixSmallFeaturesOpenSolids", "ps_fix_osol", nullptr, "false", "no_ps_fix_osol"},
    {"bool", "FixSmallFeaturesSolids", "ps_fix_small", nullptr, "false", "no_ps_fix_small"},
    {"bool", "ForceBodyCreation", nullptr, "check", "true", "nocheck"},
    {"bool", "IncrementalSewing", nullptr, "no_sew_increm", "true", "sew_increm"},
    {"int", "IncrementalSewingNoOfIterations", "sew_increm", nullptr, "5", "no_sew_increm"},
    {"bool", "JtBrepFixup", "fixup", "no_fixup", "false", "fixup_face no_fixup_face"},
    {"bool", "LayerFilter", "layer_filter", nullptr, "false", nullptr},
    {"bool", "ModelViews", nullptr, "modelviews_off", "true", "modelviews"},
    {"bool", "NameRootNode", "name_root_node", nullptr, "false", nullptr},
    {"list", "OutputUnits", "mm;cm;m;inches;feet;yards;inputUnits", "output_units mm;output_units cm;output_units m;output_units inches;output_units feet;output_units yards;_", "inputUnits", "output_units output_unit"},
    {"bool", "ParasolidTolerantModelling", nullptr, "nopstolmodel", "true", "pstolmodel"},
    {"int", "ParasolidTolerantModellingFactor", "pstolmodel", nullptr, "3", "nopstolmodel"},
    {"bool", "PlmxmlPart", "plmxml_part", nullptr, "false", nullptr},
    {"char", "PlmxmlPropertyMappingFile", "plmxml_prop_map_file", nullptr, "\"%QN_INST%/data/jt/plmxml_property_mapping.txt\"", nullptr},
    {"char", "PlmxmlAuthor", "plmxml_author", nullptr, "\"\"", nullptr},
    {"bool", "PmiAttributeMap", "pmi_attr_map", nullptr, "false", nullptr},
    {"char", "PmiAttributeMapFilename", "pmi_attr_map_file", nullptr, "\"\"", nullptr},
    {"bool", "PmiAttributeSplit", "pmi_attr_split", nullptr, "false", nullptr},
    {"int", "PmiIfLevel", "pmi_if_level", nullptr, nullptr, nullptr},
    {"list", "PmiGlyphs", "2D;3D;off", "pmi_2D_glyphs;_;pmi_glyphs_off", "3D", "pmi_3D_glyphs"},
    {"bool", "PmiPolygons", "pmi_polygons", nullptr, "false", "pmi_polygons_off"},
    {"bool", "PmiInstAssoc", "pmi_assoc_inst", nullptr, "false", "pmi_assoc_inst_off"},
    {"list", "ViewCalcs", "AUTO;ON;OFF", "view_calc_auto;view_calc_on;view_calc_off", "AUTO", nullptr},
    {"bool", "ProduceTessellatedOutput", "tess_output", nullptr, "false", nullptr},
    {"bool", "ReuseSolids", "reuse_solids", nullptr, "false", nullptr},
    {"char", "SavedViewsViewsetName", "saved_views_name", nullptr, "\"SavedViews\"", nullptr},
    {"bool", "SewParasolidBodies", nullptr, "nosew", "true", "pssew"},
    {"double", "SewParasolidBodiesTol", "pssew", nullptr, "0.01", "nosew"},
    {"int", "ShineSetting", "shine_setting", nullptr, "30", nullptr},
    {"bool", "SimplifyGeometry", "simplify_solids", nullptr, "false", nullptr},
    {"bool", "SplitDiscontinuousSurfaces", "brep_prep", nullptr, "false", "no_brep_prep"},
    {"list", "StructureOutputType", "JT;PLMXML;PLMXMLJT;STEPBOM;STEPBOM_E2", "_;plmxml_only;write_plmxml;write_stepbom;write_stepbom_ed2", "JT", "write_stepbom_tc write_stepbom_e2"},
    {"bool", "SubNode", "subnode", nullptr, "false", nullptr},
    {"bool", "UseInstanceNames", "use_instance_names", nullptr, "false", nullptr},
    {"bool", "FlushRootNodeColour", "flush_colours", nullptr, "false", nullptr},
    {"bool", "ExplodeSolidIntoFaces", "explode_solid", nullptr, "false", nullptr},
    {"bool", "AddSolidNodes", "solid_nodes", nullptr, "false", nullptr},
    {"bool", "WriteSubAssyFiles", "wr_sub_assy", nullptr, "false", nullptr},
    {"bool", "create_cadid", "create_cadid", nullptr, "false", nullptr},
    {"char", "cadid_attr", "cadid_attr", nullptr, "\"\"", nullptr},
    {"char", "cadid_fname", "cadid_fname", nullptr, "\"\"", nullptr},
    {"****", "Catia5Options", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ApplyTrimmingLimits", nullptr, nullptr, nullptr, nullptr},
    {"bool", "AssemblyReportFilename", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ConvertSurfaceFaceLimits", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ConvertGenericFilletSurfaceTol", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ConvertCurvesToNurbs", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ConvertCurvesToNurbsTol", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ConvertLargeAnalytics", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ConvertLargeAnalyticsRadius", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ConvertSurfacesToNurbs", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ConvertSurfacesToNurbsTol", nullptr, nullptr, nullptr, nullptr},
    {"bool", "CompositeGroupPlyGeometry", nullptr, nullptr, nullptr, nullptr},
    {"bool", "DecimalSeparator", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ExcludeList", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ExcludeDisplayNameList", nullptr, nullptr, nullptr, nullptr},
    {"bool", "FaceOpacity", nullptr, nullptr, nullptr, nullptr},
    {"bool", "FeatureName", nullptr, nullptr, nullptr, nullptr},
    {"bool", "GenerateEmptyPart", nullptr, nullptr, nullptr, nullptr},
    {"bool", "HybridJT", nullptr, nullptr, nullptr, nullptr},
    {"bool", "IncludeList", nullptr, nullptr, nullptr, nullptr},
    {"bool", "IncludeDisplayNameList", nullptr, nullptr, nullptr, nullptr},
    {"bool", "InstanceNaming", nullptr, nullptr, nullptr, nullptr},
    {"bool", "Materials", nullptr, nullptr, nullptr, nullptr},
    {"bool", "MaximumNurbsDegree", nullptr, nullptr, nullptr, nullptr},
    {"bool", "MergeList", nullptr, nullptr, nullptr, nullptr},
    {"bool", "MergeCGRVertices", nullptr, nullptr, nullptr, nullptr},
    {"bool", "NonManifold", nullptr, nullptr, nullptr, nullptr},
    {"bool", "NoShowList", nullptr, nullptr, nullptr, nullptr},
    {"bool", "OpacityZero", nullptr, nullptr, nullptr, nullptr},
    {"bool", "OutputMBD", nullptr, nullptr, nullptr, nullptr},
    {"bool", "OutputMBDLeafNodes", nullptr, nullptr, nullptr, nullptr},
    {"bool", "Parameters", nullptr, nullptr, nullptr, nullptr},
    {"bool", "PrintInfo", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessCaptures", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessEsplice", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessElectrical", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessHybridJT", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessLargeFaces", nullptr, nullptr, nullptr, nullptr},
    {"kmask", "ProcessLayers", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessMaterials", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessMotion", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessOpenSolids", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessPMI", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessPMIGeometry", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessPoints", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessSolids", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessWelds", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessWireFrame", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ReadAllAssyPMI", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ReadAssyPMI", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ReadCachedCGR", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ReadCGREdges", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ReadFaceColours", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ReadFTAReferenceGeometry", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ReadHiddenData", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ReadInfiniteAxis", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ReadLeafNodeCGR", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ReadMotion", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ReadNOA", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ReadScanData", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ReadPMIAssocGeom", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ReadSpaceReservations", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ReduceNurbsSurfaceDegree", nullptr, nullptr, nullptr, nullptr},
    {"bool", "RetainAssemblyStructure", nullptr, nullptr, nullptr, nullptr},
    {"bool", "RetainTrailingZeros", nullptr, nullptr, nullptr, nullptr},
    {"bool", "SimplifyCurves", nullptr, nullptr, nullptr, nullptr},
    {"bool", "SimplifyProgressFile", nullptr, nullptr, nullptr, nullptr},
    {"bool", "SelectionSets", nullptr, nullptr, nullptr, nullptr},
    {"bool", "SwitchedAnnotationSets", nullptr, nullptr, nullptr, nullptr},
    {"bool", "SurfaceChecking", nullptr, nullptr, nullptr, nullptr},
    {"bool", "SurfaceCheckingTol", nullptr, nullptr, nullptr, nullptr},
    {"bool", "TextName", nullptr, nullptr, nullptr, nullptr},
    {"bool", "Threads", nullptr, nullptr, nullptr, nullptr},
    {"bool", "TopGroupPerBody", nullptr, nullptr, nullptr, nullptr},
    {"bool", "TrimFaceSurfaces", nullptr, nullptr, nullptr, nullptr},
    {"bool", "UDFAxisSystems", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ViewContext", nullptr, nullptr, nullptr, nullptr},
    {"****", "Catia4Options", nullptr, nullptr, nullptr, nullptr},
    {"bool", "CatiaAssemblyPartsPath", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ColourVisualizationMode", nullptr, nullptr, nullptr, nullptr},
    {"bool", "FacetColour", nullptr, nullptr, nullptr, nullptr},
    {"bool", "GroupPipes", nullptr, nullptr, nullptr, nullptr},
    {"tmask", "ProcessEntityNames", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessFAC", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessGPR", nullptr, nullptr, nullptr, nullptr},
    {"kmask", "ProcessLayers", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessModelNumber", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessNOSHOW", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessNRBS", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessPIP", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessPOI", nullptr, nullptr, nullptr, nullptr},
    {"smask", "ProcessSetNames", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessSKI", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessSOL", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessSTR", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessSUR", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessWireFrame", nullptr, nullptr, nullptr, nullptr},
    {"bool", "UseColourMethod", nullptr, nullptr, nullptr, nullptr},
    {"****", "InventorOptions", nullptr, nullptr, nullptr, nullptr},
    {"bool", "IgnoreMigration", "ignore_migration", nullptr, "true", nullptr},
    {"char", "ProjectFile", "project", nullptr, nullptr, nullptr},
    {"****", "Catia5iOptions", nullptr, nullptr, nullptr, nullptr},
    {"bool", "CategorisePMI", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ConvertCurvesToNurbs", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ConvertCurvesToNurbsTol", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ConvertSurfacesToNurbs", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ConvertSurfacesToNurbsTol", nullptr, nullptr, nullptr, nullptr},
    {"bool", "OutputMBD", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessAttributes", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessCaptures", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessHiddenGeom", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessHiddenViews", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessPMI", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessPoints", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessSolids", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessSurfaces", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessWireFrame", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ReadFaceColours", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ReadPlanes", nullptr, nullptr, nullptr, nullptr},
    {"bool", "SelectionSets", nullptr, nullptr, nullptr, nullptr},
    {"bool", "SimplifyCurves", nullptr, nullptr, nullptr, nullptr},
    {"bool", "TrimFaceSurfaces", nullptr, nullptr, nullptr, nullptr},
    {"bool", "UDFAxisSystems", nullptr, nullptr, nullptr, nullptr},
    {"****", "SolidworksOptions", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessFAC", nullptr, nullptr, nullptr, nullptr},
    {"kmask", "ProcessLayers", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessNOSHOW", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessPOI", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessOpenSolids", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessSOL", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessSUR", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessWireFrame", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessPMI", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessSketch", nullptr, nullptr, nullptr, nullptr},
    {"bool", "Configuration", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessAllconfiguration", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessSpeedPaks", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessMaterials", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessComments", nullptr, nullptr, nullptr, nullptr},
    {"bool", "DisplayStateColour", nullptr, nullptr, nullptr, nullptr},
    {"bool", "DisplayEnvelopes", nullptr, nullptr, nullptr, nullptr},
    {"****", "CaddsOptions", nullptr, nullptr, nullptr, nullptr},
    {"bool", "CaddsSearchPath", nullptr, nullptr, nullptr, nullptr},
    {"kmask", "ProcessLayers", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessPoints", nullptr, nullptr, nullptr, nullptr},
    {"bool", "ProcessReferenceAssemblies", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessSolids", nullptr, nullptr, nullptr, nullptr},
    {"mask", "ProcessWireFrame", nullptr, nullptr, nullptr, nullptr},
    {"bool", "UseColourMethod", nullptr, nullptr, nullptr, nullptr},
    {"****", "GeneralOptions", nullptr, nullptr, nullptr, nullptr},
    {"char", "MaskFilename", "mask", nullptr, nullptr, nullptr},
    {"bool", "MassProperties", "mprops", nullptr, "false", "mprops_off"},
    {"bool", "ProgressFileInformation", nullptr, "noinfo", "true", "info"},
    {"bool", "ProgressFileWarnings", nullptr, "nowarnings", "true", "warnings"},
    {"char", "ReportFilename", "progress_file", nullptr, nullptr, "append_progress_file"},
    {"aopt", "AdvancedOptions", nullptr, nullptr, "\"\"", nullptr},
    {"end", "endflag", nullptr, nullptr, nullptr, nullptr},
};
// The section rows and the closing "end" row are counted too, so a walk over the table has to pass
// over them by their type.
const int config_key_table_size = (int)(sizeof config_key_table / sizeof config_key_table[0]);

// Numbers are rejected when they are not below this limit, so 255 is the largest one accepted,
// whatever the length of the mask table being filled.
static const int LAYER_NUMBER_LIMIT = 256;   // layers a ProcessLayers number may name

// ---- the word list ---------------------------------------------------------------------

// Appends a copy of `word`; -1 when no room can be had.
static int append_word(int* word_count, char*** words, const char* word)
{
    // The new address goes back to the caller before the word is copied, because realloc may have
    // released the old array. If realloc fails, the old list is still intact; if the copy fails,
    // the count has not moved, so the spare slot is not yet part of the list.
    char** grown = static_cast<char**>(std::realloc(*words, sizeof(char*) * (size_t)(*word_count + 1)));
    if (!grown) return -1;
    *words = grown;
    // Each entry is its own malloc'd copy, so the list depends neither on argv nor on the
    // temporary strings the words come from.
    char* copy = static_cast<char*>(std::malloc(std::strlen(word) + 1));
    if (!copy) return -1;
    std::strcpy(copy, word);
    grown[(*word_count)++] = copy;
    return 0;
}

// 1 when `word` stands in the list in the form given, its lower-case or its upper-case form.
static int list_names_word(int word_count, char** words, const std::string& word)
{
    // Empty pieces come out of split_text and "_" is the table's mark for "no word"; neither may
    // count as an option, or a record could be taken as already named.
    if (word.empty() || word == "_") return 0;
    std::string lower = word, upper = word;
    for (char& ch : lower) ch = (char)std::tolower((unsigned char)ch);
    for (char& ch : upper) ch = (char)std::toupper((unsigned char)ch);
    for (int i = 0; i < word_count; i++) {
        if (!words[i]) continue;
        // The three forms are compared whole, so this is not a full case-insensitive match: for
        // "pmi_2D_glyphs" the list may hold "pmi_2D_glyphs", "pmi_2d_glyphs" or "PMI_2D_GLYPHS",
        // but "Pmi_2D_Glyphs" is not found.
        if (word == words[i] || lower == words[i] || upper == words[i]) return 1;
    }
    return 0;
}

// Keeps empty pieces, which holds the values and words of a list record in step: "a;;b" gives "a",
// "" and "b". An empty text gives one empty piece, so front() is valid on the result for any
// non-null text; a null text gives no pieces at all.
static std::vector<std::string> split_text(const char* text, char separator)
{
    std::vector<std::string> pieces;
    if (!text) return pieces;
    std::string piece;
    for (const char* p = text; ; p++) {
        // The terminator is handled like a separator so that the last piece is stored as well; the
        // loop ends only after that.
        if (*p == separator || *p == '\0') {
            pieces.push_back(piece);
            piece.clear();
            if (!*p) break;
        } else {
            piece += *p;
        }
    }
    return pieces;
}

// 1 when the list already names the option of the record: one of its fields (for a list,
// the first word of each word string) or one of the words that set the same setting.
static int record_named(const Config_Key_Record& r, int word_count, char** words)
{
    // Gathers every word that would show the setting has been chosen, then looks for each in the
    // current list. The list holds the command line and the words of records handled before, so
    // both take precedence over the record being tested.
    std::vector<std::string> names;
    // A list record has plain configuration values in its first field, which are not option words,
    // so only the second field counts. Of "output_units mm" just "output_units" is taken;
    // otherwise a stray "mm" in the list would look like the option.
    if (r.type[0] == 'l') {
        for (const std::string& words_of_value : split_text(r.second_field, ';'))
            names.push_back(split_text(words_of_value.c_str(), ' ').front());
    } else {
        if (r.first_field) names.push_back(r.first_field);
        if (r.second_field) names.push_back(r.second_field);
    }
    // These words are only looked for and never written by this record. With "brep_wire" on the
    // command line, for example, BrepWireframe = false no longer adds "no_brep_wire".
    for (const std::string& word : split_text(r.same_setting_words, ' ')) names.push_back(word);
    for (const std::string& name : names)
        if (list_names_word(word_count, words, name)) return 1;
    return 0;
}

// The decimal separator of the current locale replaces the other one (first occurrence).
static std::string with_locale_decimal_point(const std::string& value)
{
    const char* point = std::localeconv()->decimal_point;
    // With a decimal comma "0.01" becomes "0,01"; with a decimal point "0,01" becomes "0.01". A
    // text without the other separator comes back unchanged.
    char from = point && point[0] == ',' ? '.' : ',';
    char to = point && point[0] == ',' ? ',' : '.';
    std::string out = value;
    size_t at = out.find(from);
    if (at != std::string::npos) out[at] = to;
    return out;
}

// ---- layer, mask and name keys ---------------------------------------------------------

int process_layers_setting(int* layer_mask_table, int count, const char* value, Zir_Logger* logger)
{
    // Returns 1 when the table holds a usable selection and 0 when the value is refused. A null or
    // empty value is refused before the table is touched, while a number that is too large is
    // found only after the table has been cleared.
    int valid = value && value[0];
    if (valid && strcasecmp(value, "ALL_LAYERS") == 0) {
        for (int k = 0; k < count; k++) layer_mask_table[k] = 1;
        return 1;
    }
    if (valid) {
        for (int k = 0; k < count; k++) layer_mask_table[k] = 0;
        const char* p = value;
        // Checks every run of digits before the ranges are applied. All other characters are
        // stepped over here, so "1-5,300" is refused because of its 300 and not because of its
        // punctuation.
        while (*p) {
            if (!std::isdigit((unsigned char)*p)) {
                p++;
                continue;
            }
            // Digits stop being added once the number has reached the limit, which keeps a very
            // long run from overflowing: "99999" stops at 999 and is refused, while "0005" is
            // still 5. The pointer moves on regardless, so the whole run is consumed.
            long number = 0;
            while (std::isdigit((unsigned char)*p)) {
                if (number < LAYER_NUMBER_LIMIT) number = number * 10 + (*p - '0');
                p++;
            }
            if (number >= LAYER_NUMBER_LIMIT) valid = 0;
        }
    }
    if (!valid) {
        if (logger) logger->add(1, "Invalid process layers setting ", value && value[0] ? value : "No Value");
        return 0;
    }
    parse_number_ranges(value, count, layer_mask_table);
    // The selection written back as text: runs of layers as "%d," or "%d-%d,".
    std::string selection;
    for (int k = 0; k < count; k++) {
        if (!layer_mask_table[k]) continue;
        int last = k;
        while (last + 1 < count && layer_mask_table[last + 1]) last++;
        // Layers 1, 2, 3 and 7 give "1-3,7,". Setting k to the end of the run afterwards lets the
        // loop continue with the first layer behind it.
        selection += last == k ? std::to_string(k) + "," : std::to_string(k) + "-" + std::to_string(last) + ",";
        k = last;
    }
    // An empty text means that no entry below count was switched on, for instance when the value
    // has no digits. All layers are then selected with a warning, and the result still counts as a
    // success.
    if (selection.empty()) {
        for (int k = 0; k < count; k++) layer_mask_table[k] = 1;
        if (logger) logger->add(1, "Invalid text in ProcessLayers, will default.");
    }
    return 1;
}

// Decides whether the value is the name of a layer filter or a selection by number. A name goes
// into layer_filter_name with the mask cleared; numbers and ALL_LAYERS go to the mask through
// process_layers_setting.
static void apply_layer_key(Zir_ConfigOptions* options, const char* value)
{
    // This value remains when the layers are given by number or as ALL_LAYERS; both branches that
    // store a filter name replace it with 1.
    layer_filter = -1;
    if (strcasecmp(value, "current_layer_filter") == 0) {
        for (int k = 0; k < LAYER_MASK_SIZE; k++) layer_mask[k] = 0;
        set_text_setting(&layer_filter_name, "CURRENT_LAYER_FILTER");
        layer_filter = 1;
        return;
    }
    // A letter, or punctuation other than "-" and ",", makes the value a name: "1-5,10" is a
    // selection by number, "Layer_1" is a filter. ALL_LAYERS is left out of the test because its
    // letters would otherwise turn it into a filter name. An empty value passes as numbers and is
    // then refused by process_layers_setting.
    int names_filter = 0;
    if (strcasecmp(value, "ALL_LAYERS") != 0)
        for (const char* p = value; *p; p++)
            if (std::isalpha((unsigned char)*p) || (std::ispunct((unsigned char)*p) && *p != '-' && *p != ','))
                names_filter = 1;
    if (names_filter) {
        for (int k = 0; k < LAYER_MASK_SIZE; k++) layer_mask[k] = 0;
        set_text_setting(&layer_filter_name, value);
        layer_filter = 1;
        return;
    }
    // The options object is itself a Zir_Logger, so warnings about the value join its other
    // collected messages.
    process_layers_setting(layer_mask, LAYER_MASK_SIZE, value, options);
}

static void apply_mask_key(Zir_ConfigOptions* options, const std::string& key, const char* value)
{
    // Only the all-lower and all-upper spellings are accepted; "True" or "1" ends in the error
    // below. The check comes before the CAD-system test, so a bad value is reported whatever the
    // system is.
    int is_true = std::strcmp(value, "true") == 0 || std::strcmp(value, "TRUE") == 0;
    int is_false = std::strcmp(value, "false") == 0 || std::strcmp(value, "FALSE") == 0;
    if (!is_true && !is_false) {
        char message[160];
        std::snprintf(message, sizeof message, "Invalid %s setting", key.c_str());
        options->add(0, message, value);
        return;
    }
    if (options->cad_system != CONFIG_CAD_SYSTEM_INVENTOR) return;
    // The comparisons rely on the key being in lower case already, which add_config_block_words
    // sees to. The plain entries take 1 or 0 directly.
    if (key == "processpoints" || key == "processpoi") entity_mask[MASK_POINT] = is_true;
    else if (key == "processpip") entity_mask[MASK_PIPE] = is_true;
    // The key table names this key ProcessGPR; both spellings select the GPR entry.
    else if (key == "processgrp" || key == "processgpr") entity_mask[MASK_GPR] = is_true;
    else if (key == "processstr") entity_mask[MASK_STR] = is_true;
    else if (key == "processsur") {
        // The surface entry is shared by two keys, so each one changes only its own bits. This key
        // sets the kind and B-spline bits or clears them, and leaves the NURBS bit as it was.
        // Assigning 1 or 0 as for the other entries would undo a ProcessNRBS handled earlier.
        if (is_true) entity_mask[MASK_SURFACE] |= MASK_BIT_KIND | MASK_BIT_BSPLINE;
        else entity_mask[MASK_SURFACE] &= MASK_BIT_NURBS;
    } else if (key == "processnrbs") {
        // The counterpart of the branch above: only the NURBS bit is set or cleared, while the
        // kind and B-spline bits survive, so the two keys can come in either order.
        if (is_true) entity_mask[MASK_SURFACE] |= MASK_BIT_NURBS;
        else entity_mask[MASK_SURFACE] &= MASK_BIT_KIND | MASK_BIT_BSPLINE;
    } else if (key == "processhiddengeom" || key == "processnoshow") hidden_geometry = is_true;
    else if (key == "processsolids" || key == "processsol") options->add(0, "processSolids, unknown CAD system");
    else if (key == "processwireframe") options->add(0, "processWireFrame, unknown CAD system");
    else if (key == "processski") options->add(0, "processSKI, unknown CAD system");
    else if (key == "processfac") options->add(0, "processFAC, unknown CAD system");
}

// Used for entity names and for set names; the caller passes the list to fill and the word that
// stands for everything. That word matches in any case.
static void apply_name_key(Generic_Str_List* names, const char* value, const char* all_word)
{
    // Emptied first, so a new value replaces the earlier names. After the "all" word the list
    // stays empty, and the selection flag alone says that everything is wanted.
    names->clear();
    if (strcasecmp(value, all_word) == 0) {
        set_all_items_selected(1);
        return;
    }
    // Has to come before the loop: everything is switched off, then the listed names are switched
    // on one by one. The reverse order would wipe out the names just selected.
    set_all_items_selected(0);
    // Commas are the only separators and blanks are kept, so "A, B" gives "A" and " B". Empty
    // pieces, as in "A,,B", are dropped.
    for (const std::string& name : split_text(value, ','))
        if (!name.empty()) {
            names->append(name.c_str());
            set_item_selected(name.c_str(), 1);
        }
}

// ---- free words (aopt) -----------------------------------------------------------------

// Words of an AdvancedOptions value: blanks separate; \"...\" groups and loses its marks.
static std::vector<std::string> advanced_option_words(const char* value)
{
    // The value one \"two words\" 0.5 gives three words: one, two words and 0.5. A group is
    // recognised only at the start of a word; inside a word the marks are ordinary characters.
    std::vector<std::string> out;
    const char* p = value;
    while (*p) {
        while (*p && std::isspace((unsigned char)*p)) p++;
        if (!*p) break;
        std::string word;
        if (p[0] == '\\' && p[1] == '"') {
            p += 2;
            // The search begins behind the opening mark. When no closing mark follows, the rest of
            // the value becomes a single word, blanks included.
            const char* end = std::strstr(p, "\\\"");
            if (end) {
                word.assign(p, (size_t)(end - p));
                p = end + 2;
            } else {
                word = p;
                p += std::strlen(p);
            }
        } else {
            while (*p && !std::isspace((unsigned char)*p)) word += *p++;
        }
        // Only words made up entirely of digits, points and commas are taken as numbers and given
        // the locale's separator; a file name such as part.1 keeps its point because of its
        // letters.
        if (!word.empty() && word.find_first_not_of("0123456789.,") == std::string::npos)
            word = with_locale_decimal_point(word);
        // An empty group, \"\", is kept as an empty word, which allows an empty argument to be
        // passed on.
        out.push_back(word);
    }
    return out;
}

// ---- one block -------------------------------------------------------------------------

// The words one record adds for `value`.
static std::vector<std::string> record_words(Zir_ConfigOptions* options, const Config_Key_Record& r,
                                             const std::string& key, const char* value,
                                             int word_count, char** words)
{
    std::vector<std::string> added;
    // The first letter of the type is enough to tell the kinds apart. Branches l, b, c, i, d and a
    // return words for the list; k, m, t and s change settings at once and return nothing.
    switch (r.type[0]) {
    case 'l': {
        // A setting that the list already names wins over the configuration file. The list, bool,
        // text and number branches all begin with this test; the remaining branches do without it.
        if (record_named(r, word_count, words)) break;
        std::vector<std::string> values = split_text(r.first_field, ';');
        std::vector<std::string> strings = split_text(r.second_field, ';');
        // Finds the value by exact comparison and takes the words at the same position. BrepType =
        // XTJT is the third value and gives "jt_xt_brep"; XT is the second, where "_" adds
        // nothing. OutputUnits = mm gives two separate words, "output_units" and "mm". An unknown
        // value adds nothing.
        for (size_t k = 0; k < values.size() && k < strings.size(); k++) {
            if (values[k] != value) continue;
            if (strings[k] != "_")
                for (const std::string& word : split_text(strings[k].c_str(), ' '))
                    if (!word.empty()) added.push_back(word);
            break;
        }
        break;
    }
    case 'b':
        if (record_named(r, word_count, words)) break;
        // The default needs no word, so only a departure from it is written. BrepWireframe
        // defaults to true: "true" adds nothing and "false" adds "no_brep_wire". A row without a
        // default or words, as in the Catia sections, passes this test and then adds nothing
        // either.
        if (r.default_value && std::strcmp(value, r.default_value) == 0) break;
        if (std::strcmp(value, "true") == 0 && r.first_field && r.first_field[0]) added.push_back(r.first_field);
        if (std::strcmp(value, "false") == 0 && r.second_field && r.second_field[0]) added.push_back(r.second_field);
        break;
    case 'c': {
        // An empty value is the same as no setting; without this test the option word would be
        // followed by an empty argument.
        if (record_named(r, word_count, words) || !value[0]) break;
        if (r.default_value) {
            // Text defaults are stored with their quotes and may hold a %NAME% reference, so they
            // are expanded before the comparison. The value equals the default when it is
            // contained in it and exactly two characters shorter: "SavedViews" has 10 characters
            // and its quoted default 12. If the expansion yields null, the value simply counts as
            // different, and free accepts the null.
            char* expanded = expand_env_references(r.default_value);
            int quoted_default = expanded && std::strlen(expanded) == std::strlen(value) + 2 &&
                                 std::strstr(expanded, value) != nullptr;
            std::free(expanded);
            if (quoted_default) break;
        }
        // Covers a value that reads exactly like the stored default, with any quotes and
        // unexpanded references included.
        if (r.default_value && r.default_value == std::string(value)) break;
        if (r.first_field) {
            added.push_back(r.first_field);
            added.push_back(value);
        }
        break;
    }
    case 'i':
    case 'd': {
        if (record_named(r, word_count, words)) break;
        // Numbers are passed on as text and are not checked here; only a double has its decimal
        // separator adapted.
        std::string number = r.type[0] == 'd' ? with_locale_decimal_point(value) : std::string(value);
        // This compares text, not numbers: with a default of 5, the value "5" is left out, but
        // "05" is written.
        if (r.default_value && number == r.default_value) break;
        if (r.first_field) {
            added.push_back(r.first_field);
            added.push_back(number);
        }
        break;
    }
    case 'a':
        // These words are added without a look at the list or at a default, so they appear even
        // when the command line already has them.
        added = advanced_option_words(value);
        break;
    case 'k':
        apply_layer_key(options, value);
        break;
    case 'm':
        apply_mask_key(options, key, value);
        break;
    case 't':
        apply_name_key(&options->entity_names, value, "ALL_ENTITIES");
        break;
    case 's':
        apply_name_key(&options->set_names, value, "ALL_SETS");
        break;
    default:
        break;
    }
    return added;
}

// Called once per block with the same word list, which grows from call to call. Returns -1 only
// when memory runs out; words added up to then stay in the list and still belong to the caller. An
// unknown block name is not an error and gives 0.
int add_config_block_words(Zir_ConfigOptions* options, const char* block_name, int argc, char** argv,
                           int* word_count, char*** words)
{
    // A null list marks the first call, which copies the command line into it, skipping null
    // arguments. Later calls only append. The command line therefore stands first, and
    // record_named finds its words before any block is processed.
    if (!*words) {
        *word_count = 0;
        for (int i = 0; i < argc; i++)
            if (argv[i] && append_word(word_count, words, argv[i]) != 0) return -1;
    }
    // Tested after the list has been filled, so even without options or a block name the caller
    // gets the command-line words.
    if (!options || !block_name) return 0;

    // Tracing looks at argv rather than the word list, so the word PRINT_ARGS coming from the
    // configuration file does not switch it on.
    int tracing = 0;
    for (int i = 1; i < argc; i++)
        if (argv[i] && (std::strcmp(argv[i], "PRINT_ARGS") == 0 || std::strcmp(argv[i], "print_args") == 0)) tracing = 1;

    // Stays null for a name other than these three, and nothing is processed for it.
    Config_Block_Map* map = nullptr;
    if (strcasecmp(block_name, "inventoroptions") == 0) {
        map = &options->cad_options;
        if (tracing) print_screen_msg("Read Leg Options Size %d\n", map->getCount());
    } else if (strcasecmp(block_name, "jtoptions") == 0) {
        map = &options->jt_options;
        if (tracing) print_screen_msg("JT Options Size %d\n", map->getCount());
    } else if (strcasecmp(block_name, "generaloptions") == 0) {
        map = &options->general_options;
        if (tracing) print_screen_msg("General Options Size %d\n", map->getCount());
    }

    // The records of the block, or of the whole table when there is no JtOptions block.
    int first = 0, last = config_key_table_size - 1;
    // The three sections that can be reached this way hold no mask rows, so layer, mask and name
    // keys are handled only by the walk over the whole table. In that walk a key listed in several
    // sections is handled once per row: ProcessLayers stands in four of them.
    if (options->jt_options_found) {
        first = -1;
        for (int i = 0; i < config_key_table_size; i++)
            if (std::strcmp(config_key_table[i].type, "****") == 0 && strcasecmp(config_key_table[i].key, block_name) == 0) {
                first = i + 1;
                break;
            }
        // A name can have a section in the table and still no map, as with SolidworksOptions; such
        // a block is turned away here as well.
        if (first < 0 || !map) {
            if (tracing) print_screen_msg("CONFIG File block : %s : NOT recognised \n", block_name);
            return 0;
        }
        // Runs to the next section row or the "end" row and then steps back to the last record. A
        // section without records would leave last below first, and the loop below would not run.
        last = first;
        while (last < config_key_table_size && std::strcmp(config_key_table[last].type, "****") != 0 &&
               std::strcmp(config_key_table[last].type, "end") != 0)
            last++;
        last--;
    }
    if (!map) return 0;

    // Table order matters, because words added by one row can block a later one.
    // SewParasolidBodies = false adds "nosew"; SewParasolidBodiesTol names that word among its
    // own, so its tolerance is then left out. Moving the tolerance row ahead would add "pssew"
    // first and suppress "nosew".
    for (int i = first; i <= last; i++) {
        const Config_Key_Record& r = config_key_table[i];
        // Section rows turn up only in the walk over the whole table. The "end" row has to be
        // passed over as well, since that walk includes the last index.
        if (std::strcmp(r.type, "****") == 0 || std::strcmp(r.type, "end") == 0) continue;
        std::string key = r.key;
        // The maps hold their keys in lower case, and apply_mask_key compares against lower-case
        // names too.
        for (char& ch : key) ch = (char)std::tolower((unsigned char)ch);
        const char* value = Zir_ConfigOptions::value_of(*map, key.c_str());
        // A key missing from the block is passed over; its table default is not written as a word.
        if (!value) continue;
        if (tracing) print_screen_msg("Processing config option %s type %s Value %s\n", key.c_str(), r.type, value);
        // Both the list and its count are read afresh for each row, because append_word may have
        // moved the array and because the words just added must take part in the next record_named
        // test.
        std::vector<std::string> added = record_words(options, r, key, value, *word_count, *words);
        for (const std::string& word : added) {
            // Appending starts only after the record has been fully evaluated, so a record that
            // yields two words, such as an option and its value, is not blocked by its own first
            // word.
            if (append_word(word_count, words, word.c_str()) != 0) return -1;
            if (tracing) print_screen_msg("Added ARG %d : %s :", *word_count - 1, word.c_str());
        }
        if (tracing && !added.empty()) print_screen_msg("\n");
    }
    return 0;
}
