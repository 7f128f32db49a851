// The option parser: the six word groups with their value rules, the deprecated mask file
// and the number-range parser. Words are matched exactly in their lower-case form and,
// unless a word has one form only, in their upper-case form; a few are compared ignoring
// case or recognised by their first characters. Messages go straight to standard output.
#include "model/option_words.h"

#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// ---- matching --------------------------------------------------------------------------

// 1 when `word` is `lower` in its upper-case form.
static int is_upper_form(const char* word, const char* lower)
{
    size_t i = 0;
    for (; lower[i] && word[i]; i++)
        if (word[i] != (char)std::toupper((unsigned char)lower[i])) return 0;
    return lower[i] == word[i];
}

// The usual match: the lower-case form or the upper-case form.
static int is_word(const char* word, const char* lower)
{
    return std::strcmp(word, lower) == 0 || is_upper_form(word, lower);
}

// Words with one form only.
static int is_exact(const char* word, const char* form)
{
    return std::strcmp(word, form) == 0;
}

static int is_any_case(const char* word, const char* form)
{
    return strcasecmp(word, form) == 0;
}

// First `n` characters in the lower- or upper-case form.
static int has_prefix(const char* word, const char* lower, size_t n)
{
    if (std::strncmp(word, lower, n) == 0) return 1;
    for (size_t i = 0; i < n; i++) {
        if (!lower[i]) return word[i] == '\0';
        if (word[i] != (char)std::toupper((unsigned char)lower[i])) return 0;
    }
    return 1;
}

static int starts_with(const char* word, const char* lower)
{
    return has_prefix(word, lower, std::strlen(lower));
}

static int holds(const char* word, const char* lower)
{
    if (std::strstr(word, lower)) return 1;
    char upper[64];
    size_t n = std::strlen(lower);
    if (n >= sizeof upper) return 0;
    for (size_t i = 0; i <= n; i++) upper[i] = (char)std::toupper((unsigned char)lower[i]);
    return std::strstr(word, upper) != nullptr;
}

static void console(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void console(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// ---- the cursor ------------------------------------------------------------------------

static const char* current(const Word_Cursor* c)
{
    return c->words[c->at];
}

// The word after the cursor, null when the cursor stands on the last word.
static const char* next_value(const Word_Cursor* c)
{
    return c->at + 1 < c->count ? c->words[c->at + 1] : nullptr;
}

// A consumed value: the cursor moves onto it and later groups test it.
static void consume(Word_Cursor* c)
{
    c->at++;
}

static void missing_value(const char* message)
{
    console("%s", message);
    main_status = 1;
}

// Copies a consumed text value into a setting.
static void take_text(Word_Cursor* c, char** setting)
{
    const char* value = next_value(c);
    if (!value) return;
    set_text_setting(setting, value);
    consume(c);
}

static void set_progress_path(Word_Cursor* c, const char* missing, int append)
{
    const char* value = next_value(c);
    if (!value) {
        missing_value(missing);
        return;
    }
    consume(c);
    if (std::strlen(value) >= (size_t)PROGRESS_PATH_SIZE) {
        console("Error - progress file path too long - ignored\n");
        return;
    }
    std::strcpy(progress_file_path, value);
    if (append) progress_append_mode = 1;
}

// Unit words as the units and output_units options read them; 0 for no unit word.
static double unit_word_factor(const char* word)
{
    struct Unit { const char* name; double factor; };
    static const Unit units[] = {
        {"mm", 1.0}, {"m", 1000.0}, {"metres", 1000.0}, {"metre", 1000.0},
        {"inches", 25.4}, {"feet", 304.8}, {"yards", 914.4},
    };
    for (const Unit& u : units)
        if (is_word(word, u.name)) return u.factor;
    return 0.0;
}

// units / output_units: a unit word (not consumed) or a number above 0 (consumed).
static void set_units(Word_Cursor* c, double* factor)
{
    const char* value = next_value(c);
    if (!value) {
        missing_value("Error - Units option specified but no value supplied\n");
        return;
    }
    double unit = unit_word_factor(value);
    if (unit > 0.0) {
        *factor = unit;
        return;
    }
    double number = std::atof(value);
    if (number > 0.0) {
        *factor = number;
        consume(c);
    } else {
        console("Error - Units value invalid - %s\n", value);
    }
}

// A real consumed only when it lies in (low, high); returns 1 when it was taken.
static int take_real_in(Word_Cursor* c, double low, double high, double* setting)
{
    const char* value = next_value(c);
    if (!value) return 0;
    double number = std::atof(value);
    if (number > low && number < high) {
        *setting = number;
        consume(c);
        return 1;
    }
    return 0;
}

static const double NO_UPPER_LIMIT = 1e308;

// Ten times a version number: values below `limit` are version numbers, larger ones are
// taken as they stand. Rounded, so that 8.1 gives 81. Stored in `*version` only when it
// lies in [low, high] (checked before the conversion, so no value can overflow); 1 then.
static int set_version_times_ten(double value, double limit, int low, int high, int* version)
{
    double tenfold = (value < limit ? value * 10.0 : value) + 0.5;
    if (!(tenfold >= low && tenfold < high + 1.0)) return 0;
    *version = (int)tenfold;
    return 1;
}

// ---- group 1: general, selection, PMI stroking, analysis, simplification ----------------

int parse_shared_option_word(Word_Cursor* c)
{
    const char* w = current(c);
    const char* value = next_value(c);

    if (is_exact(w, "mask") || is_exact(w, "-mF") || is_exact(w, "MASK")) {
        if (!value) {
            console("MASK option specified with no file defined\n");
        } else {
            if (c->mask_file_name) std::snprintf(c->mask_file_name, MASK_FILE_NAME_SIZE, "%s", value);
            consume(c);
        }
    } else if (is_word(w, "from") || is_word(w, "to")) {
        int is_from = is_word(w, "from");
        if (!value) {
            missing_value(is_from ? "Error - FROM option specified but no value supplied\n"
                                  : "Error - TO option specified but no value supplied\n");
        } else {
            int id = std::atoi(value);
            if (id >= 0) {
                *(is_from ? &from_gco_id : &to_gco_id) = id;
                consume(c);
            } else {
                console(is_from ? "Error - FROM parameter invalid - %s\n" : "Error - TO parameter invalid - %s\n", value);
            }
        }
    } else if (is_word(w, "progress_file")) {
        set_progress_path(c, "Error - 'progress_file' option specified but no filename supplied\n", 0);
    } else if (is_word(w, "equip_id")) {
        // recognised; no effect
    } else if (is_word(w, "env_file")) {
        if (!value) missing_value("Error - 'env_file' option specified but no filename supplied\n");
        else take_text(c, &env_file);
    } else if (is_word(w, "units") || is_word(w, "unit")) {
        set_units(c, &units_factor);
    } else if (is_word(w, "scale")) {
        if (!value) {
            missing_value("Error - Scale option specified but no value supplied\n");
        } else if (!take_real_in(c, 0.0, NO_UPPER_LIMIT, &scale_factor)) {
            console("Error - Scale value invalid - %s\n", value);
        }
    } else if (holds(w, "_stroked_pmi")) {
        if (is_word(w, "write_stroked_pmi")) {
            stroke_pmi = pp_pmi = write_stroked_pmi = 1;
        } else if (is_word(w, "write_non_stroked_pmi")) {
            stroke_pmi = pp_pmi = write_stroked_pmi = 0;
        }
    } else if (is_word(w, "stroke_pmi")) {
        stroke_pmi = 1;
    } else if (is_word(w, "stroke_all_pmi")) {
        stroke_pmi = stroke_all_pmi = 1;
    } else if (is_word(w, "pp_pmi")) {
        pp_pmi = 1;
    } else if (is_word(w, "pmi_attr")) {
        pmi_attr = 1;
    } else if (holds(w, "stroke_debug")) {
        // stroke_debug, stroke_debug_on, no_stroke_debug, stroke_debug_off: no effect
    } else if (is_word(w, "mprops_tol")) {
        take_real_in(c, 0.0, NO_UPPER_LIMIT, &mprops_tol);
    } else if (has_prefix(w, "mprops", 6)) {
        mprops = starts_with(w, "mprops_off") ? 0 : MPROPS_ON;
    } else if (has_prefix(w, "smart", 5)) {
        if (starts_with(w, "smart_sketch")) smart_sketch = 1;
        smart = 1;
    } else if (holds(w, "assoc")) {
        if (is_word(w, "non_assoc")) assoc_dims = ASSOC_DIMS_OFF;
        else if (is_word(w, "assoc")) assoc_dims = 0;
        else if (is_word(w, "pt_assoc")) pt_assoc = 1;
        else if (is_word(w, "no_pt_assoc")) pt_assoc = 0;
    } else if (is_word(w, "quiet")) {
        quiet = 1;
    } else if (is_word(w, "verbose")) {
        quiet = 0;
    } else if (is_word(w, "confirm")) {
        confirm = 1;
        if (value) {
            int number = std::atoi(value);
            confirm = number < 1 ? 1 : number;
            consume(c);
        }
    } else if (is_word(w, "draft")) {
        drawing_mode = 2;
    } else if (has_prefix(w, "component", 9)) {
        int all_below = starts_with(w, "components");
        if (!value) {
            console(all_below ? "COMPONENTS command line argument specified with no name - ignored"
                              : "COMPONENT command line argument specified with no name - ignored");
        } else {
            geometry_selection = all_below ? 2 : 1;
            take_text(c, &geometry_selection_name);
        }
    } else if (is_word(w, "subassy")) {
        if (!value) {
            console("SUBASSY command line argument specified with no name - ignored");
        } else {
            geometry_selection = 3;
            take_text(c, &geometry_selection_name);
        }
    } else if (is_word(w, "entity_list")) {
        if (!value) {
            console("ENTITY_LIST command line argument specified with no name - ignored");
        } else {
            geometry_selection = 4;
            take_text(c, &geometry_selection_name);
        }
    } else if (is_word(w, "struct_read")) {
        assembly_only = 1;
    } else if (is_word(w, "viewer")) {
        viewer_mode = 1;
    } else if (is_word(w, "max_nerr")) {
        max_nerr = 50;
        if (value) {
            max_nerr = std::atoi(value);
            consume(c);
        }
    } else if (has_prefix(w, "print_mask", 10)) {
        print_mask = starts_with(w, "print_mask_layer") ? 2 : 1;
    } else if (holds(w, "concat_assy") || holds(w, "contained")) {
        if (is_word(w, "concat_assy") || is_word(w, "contained")) concat_assy = 1;
        else if (is_word(w, "no_concat_assy") || is_word(w, "uncontained")) concat_assy = 0;
    } else if (holds(w, "_parts") || holds(w, "overwrite")) {
        if (is_word(w, "delete_parts") || is_word(w, "overwrite")) delete_parts = 1;
        else if (is_word(w, "use_parts") || is_word(w, "no_overwrite")) delete_parts = 0;
    } else if (is_word(w, "search_path")) {
        if (!value) console("  No search path given\n");
        else take_text(c, &search_path);
    } else if (has_prefix(w, "alt_messages", 12)) {
        if (starts_with(w, "alt_messages_dir")) {
            if (!value) console("ALT_MESSAGES_DIR argument specified with no name - ignored\n");
            else consume(c);
        }
    } else if (is_word(w, "analyse")) {
        analyse = 1;
        analyse_tol = -1.0;
        take_real_in(c, 0.0, NO_UPPER_LIMIT, &analyse_tol);
    } else if (is_word(w, "no_level0_msg")) {
        // recognised; no effect
    } else if (holds(w, "ent_messages")) {
        if (is_word(w, "ent_messages")) ent_messages = readents_on = writeents_on = 1;
        else if (is_word(w, "no_ent_messages")) ent_messages = readents_on = writeents_on = 0;
    } else if (is_word(w, "bsh")) {
        bsh = 1;
    } else if (has_prefix(w, "map_fig", 7) || has_prefix(w, "mapfig", 6)) {
        map_fig = 1;
    } else if (is_exact(w, "map_font_stroked")) {
        if (!value) console("  No 'map_font_stroked' filename given\n");
        else take_text(c, &map_font_stroked);
    } else if (has_prefix(w, "map_font", 8) || has_prefix(w, "mapfont", 7)) {
        map_font = 1;
    } else if (has_prefix(w, "order_domain", 12) || has_prefix(w, "orderdomain", 11)) {
        // recognised; no effect
    } else if (is_word(w, "csg_brep")) {
        csg_brep = 1;
    } else if (is_word(w, "merge_sewn_edges")) {
        merge_sewn_edges = 1;
    } else if (is_word(w, "surf_check") || is_word(w, "surf_chck")) {
        surf_check = 1;
    } else if (is_word(w, "surf_check_diags") || is_word(w, "surf_chck_diags")) {
        surf_check_diags += 1;
    } else if (is_word(w, "surf_check_diags_all") || is_word(w, "surf_chck_diags_all")) {
        surf_check_diags += 2;
    } else if (is_word(w, "plot_surf_check_error_pts") || is_word(w, "plot_surf_chck_error_pts")) {
        plot_surf_check_error_pts = 1;
    } else if (is_word(w, "surf_check_tol") || is_word(w, "surf_chck_tol")) {
        if (!value) missing_value("Error - surf_check_tol option specified but no value supplied\n");
        else surf_check_tol = std::atof(value);
    } else if (is_word(w, "face_feat_attr")) {
        face_feat_attr = 1;
    } else if (is_word(w, "groups_on")) {
        groups_on = 1;
    } else if (is_word(w, "groups_off")) {
        groups_on = 0;
    } else if (is_word(w, "cycle_layer")) {
        cycle_layer = 1;
    } else if (is_word(w, "base_layer")) {
        if (!value) {
            missing_value("Error - base_layer option specified but no value supplied\n");
        } else if (std::atoi(value) >= 0) {
            base_layer = std::atoi(value);
            consume(c);
        } else {
            console("Error - base_layer invalid - %s\n", value);
        }
    } else if (is_word(w, "density")) {
        density = 1;
    } else if (is_word(w, "progress_bar")) {
        progress_bar_state = 1;
    } else if (is_exact(w, "progress_bar_rd")) {
        progress_bar_state = 11;
    } else if (is_exact(w, "progress_bar_wr")) {
        progress_bar_state = 21;
    } else if (is_word(w, "cops_data")) {
        take_text(c, &cops_data);
    } else if (is_word(w, "make_face_force")) {
        make_face_force = 1;
    } else if (is_word(w, "validate")) {
        validate = 1;
    } else if (is_word(w, "assy_script")) {
        assy_script = 1;
    } else if (starts_with(w, "as_")) {
        struct Text_Option { const char* word; char** setting; };
        static const Text_Option script_options[] = {
            {"as_command", &as_command}, {"as_out_dir", &as_out_dir}, {"as_out_type", &as_out_type},
            {"as_leaf_node_args", &as_leaf_node_args}, {"as_top_level_args", &as_top_level_args},
            {"as_update_file", &as_update_file}, {"as_top_level_name", &as_top_level_name},
        };
        for (const Text_Option& t : script_options)
            if (is_word(w, t.word)) {
                take_text(c, t.setting);
                break;
            }
    } else if (is_word(w, "tess_output")) {
        tess_output = 1;
    } else if (is_word(w, "check_tol")) {
        take_real_in(c, 0.0, 10.0, &validate_check_tol);
    } else if (is_word(w, "line_tol")) {
        take_real_in(c, 0.0, 10.0, &line_tol);
    } else if (starts_with(w, "strip_")) {
        if (is_word(w, "strip_val")) take_real_in(c, 0.0, NO_UPPER_LIMIT, &strip_val);
        else if (is_word(w, "strip_voids")) strip_voids = 1;
    } else if (is_word(w, "append_progress_file")) {
        set_progress_path(c, "Error - 'append_progress_file' option specified but no filename supplied\n", 1);
    } else if (is_word(w, "mfclt_check")) {
        mfclt_check = 1;
    } else if (is_word(w, "entity_colour") || is_word(w, "entity_color")) {
        if (c->at + 3 >= c->count) {
            console("ENTITY_COLOUR command line argument specified requires 3 integer args [0-255] - ignored");
        } else {
            for (int k = 0; k < 3; k++) {
                consume(c);
                entity_colour[k] = std::atoi(current(c));
            }
        }
    } else if (is_exact(w, "assembly_info_file")) {
        take_text(c, &assembly_info_file);
    } else if (is_exact(w, "material_mapping_file")) {
        take_text(c, &material_mapping_file);
    } else if (is_exact(w, "no_exploded_views")) {
        exploded_views = 0;
    } else if (is_exact(w, "keep_qn_attrs")) {
        remove_qn_attrs = 0;
    } else if (is_exact(w, "generate_bom_property")) {
        generate_bom_property = 1;
    } else if (std::strncmp(w, "remove_features", 15) == 0) {
        remove_features = std::strncmp(w, "remove_features_orig", 20) == 0 ? 1 : 2;
    } else if (is_exact(w, "orient_open_solids")) {
        orient_open_solids = 1;
    } else if (is_exact(w, "create_quads")) {
        create_quads = 1;
    } else if (is_exact(w, "quads_feature_angle")) {
        if (value && std::atof(value) >= 0.0 && std::atof(value) < 90.0) {
            quads_feature_angle = std::atof(value);
            consume(c);
        }
    } else if (is_exact(w, "n_threads")) {
        if (value) {
            n_threads = std::atoi(value);
            consume(c);
        }
    } else if (is_exact(w, "wod")) {
        // recognised; no effect
    } else if (is_exact(w, "beautiful_quads") || is_exact(w, "bq")) {
        beautiful_quads = 1;
        any_quads = 0;
    } else if (is_exact(w, "any_quads") || is_exact(w, "aq")) {
        any_quads = 1;
        beautiful_quads = 0;
    } else if (is_any_case(w, "dev_debug") || is_word(w, "print_routine")) {
        dev_debug = 1;
    } else if (is_word(w, "direct_indexing")) {
        reuse_vertices = 0;
    } else if (is_word(w, "polys_to_tris_off")) {
        polys_to_tris = 0;
    } else if (is_any_case(w, "off_ditto") || is_any_case(w, "offditto")) {
        off_ditto = 1;
    } else if (strncasecmp(w, "tag_", 4) == 0) {
        int mode = is_any_case(w, "tag_holes") ? 1 : is_any_case(w, "tag_holes_xml") ? 2
                 : is_any_case(w, "tag_all_holes") ? 3 : 0;
        if (mode) {
            tag_holes = mode;
            remove_features = 1;
        }
    } else if (has_prefix(w, "create_materials", 16)) {
        create_materials = starts_with(w, "create_materials_off") ? 0 : 1;
    } else if (is_word(w, "attributes_file")) {
        take_text(c, &attributes_file);
    } else if (is_word(w, "attr_file_include")) {
        take_text(c, &attr_file_include);
    } else if (has_prefix(w, "remove_groups_with_axis_systems", 31)) {
        remove_groups_with_axis_systems = starts_with(w, "remove_groups_with_axis_systems_off") ? 0 : 1;
    } else if (has_prefix(w, "create_default_visibility_state_view", 31)) {
        create_visibility_state_view = 1;
    } else if (has_prefix(w, "create_named_visibility_state_view", 31)) {
        if (value) {
            create_visibility_state_view = 1;
            take_text(c, &visibility_state_view_name);
        }
    } else if (starts_with(w, "simplify_")) {
        int face_mode = is_word(w, "simplify_faces") ? 1 : is_word(w, "simplify_faces_cadds") ? 2
                      : is_word(w, "simplify_faces_srev") ? 3 : 0;
        if (face_mode) {
            simplify_faces = face_mode;
            take_real_in(c, 0.0, 10.0, &simplify_faces_tol);
        } else if (is_word(w, "simplify_edges")) {
            simplify_edges = 1;
            take_real_in(c, 0.0, 10.0, &simplify_edges_tol);
        } else if (is_word(w, "simplify_solids")) {
            simplify_faces = 1;
            simplify_edges = 1;
            if (take_real_in(c, 0.0, 10.0, &simplify_faces_tol)) simplify_edges_tol = simplify_faces_tol / 10.0;
        } else if (is_word(w, "simplify_diags")) {
            simplify_diags = 1;
        }
    } else {
        return 0;
    }
    return 1;
}

// ---- group 2: progress file and console messages ----------------------------------------

int parse_message_level_word(Word_Cursor* c)
{
    const char* w = current(c);
    struct Switch_Word { const char* on; const char* off; int* setting; int* mask_entry; };
    const Switch_Word switches[] = {
        {"header", "noheader", &header_on, &entity_mask[MASK_HEADER]},
        {"footer", "nofooter", &footer_on, &entity_mask[MASK_FOOTER]},
        {"listents", "nolistents", &listents_on, &entity_mask[MASK_LISTENTS]},
        {"readents", "noreadents", &readents_on, nullptr},
        {"writeents", "nowriteents", &writeents_on, nullptr},
        {"errors", "noerrors", &errors_on, nullptr},
        {"warnings", "nowarnings", &warnings_on, nullptr},
        {"info", "noinfo", &info_on, nullptr},
        {"debug", "nodebug", &debug_on, nullptr},
        {"classify", "noclassify", &progress_classify_mode, nullptr},
        {"screenprint", "noscreenprint", &screenprint_on, nullptr},
        {"options", "nooptions", &options_on, nullptr},
        {"progress_xml", "noprogress_xml", &progress_xml_mode, nullptr},
    };
    for (const Switch_Word& s : switches) {
        int state = is_word(w, s.on) ? 1 : is_word(w, s.off) ? 0 : -1;
        if (state < 0) continue;
        *s.setting = state;
        if (s.mask_entry) *s.mask_entry = state;
        return 1;
    }
    if (is_word(w, "noprogress")) {
        header_on = footer_on = listents_on = errors_on = warnings_on = info_on = 0;
        readents_on = writeents_on = options_on = debug_on = 0;
    } else if (is_word(w, "summary")) {
        header_on = footer_on = listents_on = errors_on = options_on = 1;
        warnings_on = info_on = debug_on = readents_on = writeents_on = 0;
    } else {
        return 0;
    }
    entity_mask[MASK_HEADER] = header_on;
    entity_mask[MASK_FOOTER] = footer_on;
    entity_mask[MASK_LISTENTS] = listents_on;
    return 1;
}

// ---- group 3: words the reader also understands -----------------------------------------

int parse_reader_option_word(Word_Cursor* c)
{
    const char* w = current(c);
    if (is_word(w, "project")) {
        if (!next_value(c)) console("'project' option specified with no file name\n");
        else take_text(c, &project_file);
    } else if (is_word(w, "ignore_migration")) {
        ignore_migration = 1;
    } else if (is_word(w, "output_rzf")) {
        output_rzf = 1;
    } else if (is_word(w, "disable_face_colours")) {
        disable_face_colours = 1;
    } else if (is_exact(w, "read_excluded")) {
        read_excluded = 1;
    } else if (is_exact(w, "reverse_cone")) {
        reverse_cone = 1;
    } else if (is_exact(w, "reverse_torus")) {
        reverse_torus = 1;
    } else if (is_exact(w, "pre_save") || is_exact(w, "pre-save")) {
        pre_save = 1;
    } else if (is_word(w, "attr_off")) {
        read_properties = 0;
    } else if (is_word(w, "attr_on") || is_word(w, "attr")) {
        read_properties = 1;
    } else if (is_exact(w, "append_progress") || is_exact(w, "drw_path") || is_exact(w, "omit_ent_list")) {
        // recognised; no effect (a following value is only read)
    } else {
        return 0;
    }
    return 1;
}

// ---- group 4: JT structure, names, solids and output selection ---------------------------

// The PMI words of group 4; only words starting with the lower-case "pmi_" get here.
static int parse_pmi_words(Word_Cursor* c)
{
    const char* w = current(c);
    const char* value = next_value(c);
    if (is_exact(w, "pmi_if_level")) {
        int level = value ? std::atoi(value) : 0;
        if (level > 2) {
            console("PMI fidelity levels above 2 are not yet supported. Fidelity level set to 2\n");
            level = 2;
        }
        if (level < 1 || level > 3) {
            console("pmi_if_level specified without a valid value - level 1 used\n");
            level = 1;
        }
        pmi_if_level = level;
    } else if (is_exact(w, "pmi_polygons")) {
        pmi_polygons = 1;
    } else if (is_exact(w, "pmi_polygons_off")) {
        pmi_polygons = 0;
    } else if (is_exact(w, "pmi_attr_split")) {
        pmi_attr_split = 1;
    } else if (is_exact(w, "pmi_attr_width")) {
        int width = value ? std::atoi(value) : 0;
        if (width >= 1 && width <= 1024) {
            pmi_attr_width = width;
            pmi_attr_split = 1;
            consume(c);
        }
    } else if (is_exact(w, "pmi_attr_blank")) {
        pmi_attr_blank = 1;
    } else if (is_exact(w, "pmi_attr_map")) {
        pmi_attr_map = 1;
    } else if (is_exact(w, "pmi_attr_map_file")) {
        take_text(c, &pmi_attr_map_file);
    } else if (is_exact(w, "pmi_3D_glyphs")) {
        pmi_glyphs = 3;
    } else if (is_exact(w, "pmi_2D_glyphs")) {
        pmi_glyphs = 2;
    } else if (is_exact(w, "pmi_glyphs_off")) {
        pmi_glyphs = 0;
    } else if (is_any_case(w + 4, "assoc_inst")) {
        pmi_assoc_inst = 1;
    } else if (is_any_case(w + 4, "assoc_inst_off")) {
        pmi_assoc_inst = 0;
    } else if (is_exact(w, "pmi_scale")) {
        pmi_scale = 1;
    } else if (is_exact(w, "pmi_semantic_attr_original")) {
        pmi_semantic_attr_mapping = 0;
    } else {
        return 0;
    }
    return 1;
}

static int parse_group_4(Word_Cursor* c)
{
    const char* w = current(c);
    const char* value = next_value(c);

    if (is_word(w, "shine_setting")) {
        if (!value) console("shine_control specified with no value\n");
        else shine_setting = std::atoi(value);
    } else if (is_word(w, "enhance_colour")) {
        enhance_colour = 1;
    } else if (is_word(w, "enhance_colour_off") || is_exact(w, "ENHANCE_COLOUR_off")) {
        enhance_colour = 0;
    } else if (is_word(w, "expand_node_names")) {
        expand_node_names = 1;
    } else if (is_word(w, "solid_nodes")) {
        solid_nodes = 1;
    } else if (is_word(w, "expand_solid")) {
        if (value) expand_solid = std::atoi(value);
    } else if (is_word(w, "print_face")) {
        if (value) print_face = std::atoi(value);
    } else if (is_word(w, "fdn")) {
        if (value) {
            expand_node_names = 1;
            set_text_setting(&node_naming_name, value);
        }
    } else if (is_word(w, "fixup_face")) {
        fixup_face = 1;
    } else if (is_word(w, "no_fixup_face")) {
        fixup_face = 0;
    } else if (is_word(w, "reduce_face_knots")) {
        reduce_face_knots = 1;
    } else if (is_word(w, "no_reduce_face_knots")) {
        reduce_face_knots = 0;
    } else if (is_word(w, "remove_fsol")) {
        remove_fsol = 1;
    } else if (is_word(w, "keep_fsol")) {
        remove_fsol = 0;
    } else if (is_word(w, "split_face")) {
        split_face = 1;
    } else if (is_word(w, "fixup")) {
        fixup = fixup_face = 1;
    } else if (is_word(w, "no_fixup")) {
        fixup = fixup_face = 0;
    } else if (is_word(w, "min_memory_off")) {
        min_memory = 0;
    } else if (is_word(w, "speed_ups")) {
        // recognised; no effect
    } else if (is_word(w, "split_master_geom")) {
        if (!value) console("split_master_geom specified with no value\n");
        else split_master_geom = std::atoi(value);
    } else if (is_word(w, "data_source")) {
        if (!value) console("data_source specified with no value\n");
        else if (std::strlen(value) >= (size_t)DATA_SOURCE_SIZE) console("data_source specified ls too long\n");
        else std::strcpy(data_source, value);
    } else if (is_word(w, "explodepart")) {
        explodepart = 1;
    } else if (is_word(w, "wireframe_off")) {
        wireframe_off = 1;
    } else if (is_word(w, "disable_multi_line_attribs")) {
        multi_line_attribs = 0;
    } else if (is_word(w, "assy_only")) {
        assembly_only = 1;
    } else if (is_exact(w, "-v") || is_word(w, "verbose")) {
        quiet = 0;
        verbose = 1;
    } else if (is_exact(w, "-config") || is_exact(w, "-z") || is_word(w, "opts")) {
        if (!value) {
            console("config options file specified with no value\n");
        } else {
            if (!config_file_path) set_text_setting(&config_file_path, value);
            if (!config_copy_path) set_text_setting(&config_copy_path, value);
            consume(c);
        }
    } else if (is_exact(w, "-o") || is_exact(w, "-output_file")) {
        if (!value) {
            console("-o option specified with no value\n");
        } else {
            set_run_name(&output_name, value);
            consume(c);
        }
    } else if (is_word(w, "output_units") || is_word(w, "output_unit")) {
        set_units(c, &output_units_factor);
    } else if (is_word(w, "no_empty_parts")) {
        empty_parts = 0;
    } else if (is_word(w, "jt_brep")) {
        brep_mode = 0;
    } else if (is_word(w, "jt_xt_brep")) {
        brep_mode = 1;
    } else if (is_word(w, "xt_brep") || is_word(w, "xt_brep2")) {
        brep_mode = 2;
    } else if (is_word(w, "set_face_closure_tol")) {
        if (!value) {
            console("face_closure_tol option specified with no value\n");
        } else {
            set_face_closure_tol = std::atof(value);
            consume(c);
        }
    } else if (is_word(w, "hybrid_jt")) {
        hybrid_jt = 1;
    } else if (is_word(w, "use_instance_names")) {
        use_instance_names = 1;
    } else if (is_exact(w, "start_brep_range") || is_exact(w, "start_osolid_range") || is_exact(w, "end_brep_range")) {
        int* range = is_exact(w, "start_brep_range") ? &start_brep_range
                   : is_exact(w, "start_osolid_range") ? &start_osolid_range : &end_brep_range;
        if (value) {
            *range = std::atoi(value);
            consume(c);
        }
    } else if (is_word(w, "expand_part")) {
        expand_part = 1;
    } else if (is_word(w, "auto_expand_part")) {
        if (value) {
            auto_expand_part = std::atoi(value);
            consume(c);
        }
    } else if (is_word(w, "reuse_solids")) {
        reuse_solids = 1;
    } else if (is_word(w, "is_sub_part")) {
        is_sub_part = 1;
    } else if (is_word(w, "create_cadid")) {
        create_cadid = 1;
    } else if (is_word(w, "cadid_attr")) {
        if (!value) console("Error - cadid_attr <value> missing\n");
        else set_text_setting(&cadid_attr, value);
    } else if (is_word(w, "cadid_fname")) {
        if (!value) console("Error - cadid_fname <value> missing\n");
        else set_text_setting(&cadid_fname, value);
    } else if (is_exact(w, "enable_standalone_psurf_omit") || is_exact(w, "disable_standalone_psurf_omit")) {
        // recognised; no effect
    } else if (is_exact(w, "disable_scale_mirror")) {
        disable_scale_mirror = 1;
    } else if (is_exact(w, "ext_detail_naming")) {
        if (!value) console("Error - ext_detail_name <value> missing - STOP TRANSLATION\n");
        else set_text_setting(&ext_detail_naming, value);
    } else if (is_exact(w, "brep_wire")) {
        brep_wire = 1;
    } else if (is_exact(w, "no_brep_wire")) {
        brep_wire = 0;
    } else if (is_word(w, "create_point_sphere")) {
        create_point_sphere = 1;
    } else if (is_word(w, "create_point_as_ref_point")) {
        create_point_as_ref_point = 1;
    } else if (is_word(w, "point_sphere_radius")) {
        if (!value) missing_value("Error - point_sphere_radius option specified but no value supplied\n");
        else if (!take_real_in(c, 0.0, NO_UPPER_LIMIT, &point_sphere_radius))
            console("Error - point_sphere_radius value invalid - %s\n", value);
    } else if (is_exact(w, "disable_part_mapping_table")) {
        disable_part_mapping_table = 1;
    } else if (is_exact(w, "libra")) {
        libra = 1;
    } else if (is_exact(w, "acis_input")) {
        acis_input = 1;
    } else if (std::strncmp(w, "pmi_", 4) == 0) {
        return parse_pmi_words(c);
    } else {
        return 0;
    }
    return 1;
}

// ---- group 5: JT and PLM XML output, reuse, reference sets, views -----------------------

static int parse_view_words(Word_Cursor* c)
{
    const char* w = current(c);
    const char* value = next_value(c);
    if (is_any_case(w, "view_calc_auto")) {
        view_calcs = 1;
    } else if (is_any_case(w, "view_calc_on")) {
        view_calcs = 2;
    } else if (is_any_case(w, "view_calc_off")) {
        view_calcs = 0;
    } else if (is_word(w, "view_axis_tol")) {
        if (!value) missing_value("Error - view_axis_tol option specified but no value supplied\n");
        else if (!take_real_in(c, 0.0, NO_UPPER_LIMIT, &view_axis_tol))
            console("Error - view_axis_tol value invalid - %s\n", value);
    } else if (is_word(w, "view_axis_tol_default")) {
        view_axis_tol = 0.005;
    } else {
        return 0;
    }
    return 1;
}

static int parse_group_5(Word_Cursor* c)
{
    const char* w = current(c);
    const char* value = next_value(c);

    struct Flag_Word { const char* word; int* setting; int state; };
    static const Flag_Word flags[] = {
        {"cad_extension", &cad_extension, 1}, {"cad_extension_on", &cad_extension, 1},
        {"disable_cad_extension", &cad_extension, 0}, {"cad_extension_off", &cad_extension, 0},
        {"qn_rwc_5626_instance_output", &instance_output, 1}, {"instance_output", &instance_output, 666},
        {"primitives", &primitives, 1},
        {"modelviews", &modelviews, 1}, {"modelviews_off", &modelviews, 0},
        {"enable_capture_zoom", &capture_zoom, 1}, {"disable_capture_zoom", &capture_zoom, 0},
        {"override_colour_off", &override_colour, 0},
        {"subnode", &subnode, 1}, {"sub_nodes_off", &sub_nodes_off, 1}, {"export_subnodes", &export_subnodes, 1},
        {"write_stepbom", &write_stepbom, 1}, {"write_stepbom_tc", &write_stepbom, 2},
        {"write_stepbom_e2", &write_stepbom, 2}, {"write_stepbom_ed2", &write_stepbom, 2},
        {"name_root_node", &name_root_node, 1}, {"design_name", &design_name, 1}, {"plmxml_part", &plmxml_part, 1},
        {"vertex_pool", &vertex_pool, 1}, {"vertex_pool_off", &vertex_pool, 0},
        {"vertex_flag", &vertex_flag, 1}, {"vertex_flag_off", &vertex_flag, 0},
        {"fsol_faces", &fsol_faces, 1}, {"fsol_faces_off", &fsol_faces, 0},
        {"collapse_hierarchy_false", &collapse_hierarchy, 0},
        {"collapse_hierarchy_SOLtoDetail", &collapse_hierarchy, 1},
        {"collapse_hierarchy_toSets", &collapse_hierarchy, 2},
        {"collapse_hierarchy_toPart", &collapse_hierarchy, 3},
        {"collapse_hierarchy_SURandFACtoDetail", &collapse_hierarchy, 4},
        {"collapse_hierarchy_toPartOptimized", &collapse_hierarchy, 5},
        {"collapse_hierarchy_expandPart", &collapse_hierarchy, 6},
        {"body_colour", &body_colour, 1}, {"body_colour_off", &body_colour, 0},
        {"use_part", &use_part, 1}, {"use_parts", &use_parts, 1},
        {"view_name_fix", &view_name_fix, 1}, {"flush_colours", &flush_colours, 1},
        {"fts_off", &pmi_text_groups, 0}, {"wr_sub_assy", &wr_sub_assy, 1}, {"use_ref_jt", &use_ref_jt, 1},
        {"pdn24_images", &pdn24_images, 1}, {"resolve_ext_refs", &resolve_ext_refs, 1},
        {"RESOLVE_EXT_REFS", &resolve_ext_refs, 1},
        {"reuse_parts", &reuse_parts, 1}, {"lib_instances", &lib_instances, 1},
        {"group_osolids", &group_osolids, 1}, {"LA_unique_parts_off", &unique_parts_check, 0},
        {"inst_attrs", &inst_attrs, 1}, {"inst_attr", &inst_attrs, 1},
        {"validate_sol", &validate_sol, 1},
    };
    for (const Flag_Word& f : flags)
        if (is_exact(w, f.word)) {
            *f.setting = f.state;
            return 1;
        }

    struct Any_Case_Flag { const char* word; int* setting; int state; };
    static const Any_Case_Flag any_case_flags[] = {
        {"part_root", &part_root, 1}, {"export_parts", &export_parts, 1},
        {"PARAMETER_TOPNODE_PATH", &parameter_topnode_path, 1},
        {"wash_grp_vis", &wash_grp_vis, 1}, {"inherit_parent_hidestate", &wash_grp_vis, 1},
        {"inherit_parent_hidestate_off", &wash_grp_vis, 0},
        {"print_dim2", &print_dim2, 1}, {"show_top_geom", &show_top_geom, 1}, {"osol_2_brep", &osol_2_brep, 1},
        {"check_tol", &check_tol, 1}, {"check_tol_off", &check_tol, 0}, {"inst_colour_off", &inst_colour, 0},
        {"ref_set_hide_parts_off", &ref_set_hide_parts, 0}, {"occur_tree", &occur_tree, 1},
        {"ref_set_hidden", &ref_set_hidden, 1}, {"ref_set_attr_off", &ref_set_attr, 0},
    };
    for (const Any_Case_Flag& f : any_case_flags)
        if (is_any_case(w, f.word)) {
            *f.setting = f.state;
            return 1;
        }

    struct File_Word { const char* word; char** setting; };
    static const File_Word files[] = {
        {"gumid_xml_file", &gumid_xml_file}, {"cad_prop_map_file", &cad_prop_map_file},
        {"plmxml_prop_map_file", &plmxml_prop_map_file}, {"saved_views_name", &saved_views_name},
        {"annotation_planes_name", &annotation_planes_name}, {"general_views_name", &general_views_name},
        {"reuse_date", &reuse_date}, {"reuse_time", &reuse_time}, {"export_part", &export_part},
    };
    for (const File_Word& f : files)
        if (is_exact(w, f.word)) {
            take_text(c, f.setting);
            return 1;
        }

    if (is_exact(w, "extended_pmi")) {
        extended_pmi = 1;
        semantic_pmi = 0;
    } else if (is_exact(w, "semantic_pmi")) {
        semantic_pmi = 1;
        extended_pmi = 0;
    } else if (is_exact(w, "extended_pmi_off")) {
        extended_pmi = 0;
    } else if (is_exact(w, "layer_filter")) {
        layer_filter = 1;
    } else if (is_exact(w, "layer_filter_hide_empty")) {
        layer_filter = 1;
        layer_filter_hide_empty = 1;
    } else if (is_exact(w, "default_layer_filter")) {
        layer_filter = 1;
        take_text(c, &default_layer_filter);
    } else if (is_exact(w, "write_plmxml")) {
        write_plmxml = 1;
    } else if (is_exact(w, "plmxml_only")) {
        plmxml_only = write_plmxml = 1;
    } else if (is_word(w, "jtver") || is_word(w, "jtversion")) {
        if (value && std::atof(value) > 0.0) {
            if (!set_version_times_ten(std::atof(value), 50.0, 60, 990, &jt_version))
                console(" INVALID JT version supplied - ignored");
            consume(c);
        }
    } else if (is_exact(w, "max_shape_size")) {
        if (value && std::atoi(value) >= 0) {
            max_shape_size = std::atoi(value);
            consume(c);
        }
    } else if (is_exact(w, "max_processes")) {
        if (value && std::atoi(value) >= 0) {
            max_processes = std::atoi(value);
            consume(c);
        }
    } else if (is_exact(w, "library_parts") || is_exact(w, "create_part_lib")) {
        if (value) {
            create_part_lib = is_exact(w, "create_part_lib");
            if (create_part_lib) assembly_only = 1;
            take_text(c, &library_file);
        }
    } else if (is_exact(w, "group_and_sew")) {
        group_osolids = group_and_sew = 1;
    } else if (is_exact(w, "validate_XT")) {
        validate_xt = 1;
        writeents_on = info_on = tolm_diags = 1;
    } else if (is_exact(w, "validate_sol_tol") || is_exact(w, "validate_sol_ang")) {
        double number = value ? std::atof(value) : 0.0;
        if (number > 0.0) *(is_exact(w, "validate_sol_tol") ? &validate_sol_tol : &validate_sol_ang) = number;
    } else if (is_any_case(w, "plmxml_author")) {
        if (!value) console("plmxml_author specified with no value\n");
        else take_text(c, &plmxml_author);
    } else if (is_any_case(w, "check_tol_val")) {
        double number = value ? std::atof(value) : 0.0;
        if (number > 0.0) check_tol_val = number;
    } else if (is_any_case(w, "ref_set_list")) {
        if (!value) {
            console("ref_set_hide_list specified with no value\n");
        } else {
            sub_nodes_off = 1;
            take_text(c, &ref_set_list);
        }
    } else if (is_any_case(w, "ref_set_name")) {
        if (!value) console("ref_set_hide_name specified with no value\n");
        else take_text(c, &ref_set_name);
    } else if (std::strncmp(w, "view_", 5) == 0 || std::strncmp(w, "VIEW_", 5) == 0) {
        return parse_view_words(c);
    } else {
        return 0;
    }
    return 1;
}

// ---- group 6: Parasolid kernel and solid repair ------------------------------------------

// An optional real consumed when above 0: the switch goes on with it as tolerance, or
// with -1 when no valid value follows.
static void switch_with_tolerance(Word_Cursor* c, int* setting, int on_value, double* tolerance)
{
    *setting = on_value;
    *tolerance = -1.0;
    take_real_in(c, 0.0, NO_UPPER_LIMIT, tolerance);
}

static int parse_group_6(Word_Cursor* c)
{
    const char* w = current(c);
    const char* value = next_value(c);

    struct Flag_Word { const char* word; int* setting; int state; };
    static const Flag_Word flags[] = {
        {"no_match", &no_match, 1}, {"nocheck", &ps_check, 0}, {"check", &ps_check, 1},
        {"filefail", &filefail, 1}, {"create_osol_topol", &create_osol_topol, 1},
        {"no_sew_increm", &sew_increm, 0}, {"nopstolmodel", &pstolmodel, 0},
        {"tolm_diags", &tolm_diags, 1}, {"split_brep", &split_brep, 1},
        {"no_brep_prep", &no_brep_prep, NO_BREP_PREP_ON}, {"brep_prep", &no_brep_prep, 0},
        {"csgfix", &csgfix, CSGFIX_ON}, {"create_wire", &create_wire, CREATE_WIRE_ON},
        {"ps_assy", &ps_assy, PS_ASSY_ON}, {"create_assembly", &ps_assy, PS_ASSY_ON},
        {"assembly", &ps_assy, PS_ASSY_ON},
        {"nosew", &pssew, 0}, {"pssimp", &pssimp, PSSIMP_ON}, {"pstrim", &pstrim, 1},
        {"mergen", &mergen, 1}, {"nomergen", &mergen, 0},
        {"vertex_check", &vertex_check, 1}, {"ps_use2d", &ps_use2d, 1},
        {"fsol_fix", &fsol_fix, 1}, {"no_fsol_fix", &fsol_fix, 0},
        {"ps_fix_small", &ps_fix_small, 1}, {"no_ps_fix_small", &ps_fix_small, 0},
        {"ps_fix_osol", &ps_fix_osol, 1}, {"no_ps_fix_osol", &ps_fix_osol, 0},
        {"ps_fixup", &ps_fixup, 1}, {"no_ps_fixup", &ps_fixup, 0},
        {"fix_degen", &fix_degen, 1}, {"no_fix_degen", &fix_degen, 0},
        {"fix_pdegen", &fix_pdegen, 1}, {"no_fix_pdegen", &fix_pdegen, 0},
        {"validate_solid", &validate_solid, 1}, {"no_validate_solid", &validate_solid, 0},
        {"keep_bodies", &keep_bodies, 1}, {"no_keep_bodies", &keep_bodies, 0},
        {"repair_bodies", &repair_bodies, 1}, {"no_repair_bodies", &repair_bodies, 0},
        {"surface_monikers", &surface_monikers, 1}, {"face_monikers", &surface_monikers, 0},
    };
    for (const Flag_Word& f : flags)
        if (is_word(w, f.word)) {
            *f.setting = f.state;
            if (f.setting == &pssew) pssew_tol = -1.0;
            return 1;
        }

    if (is_word(w, "sew_increm")) {
        sew_increm = -1;
        if (value) {
            int steps = std::atoi(value);
            sew_increm = steps >= 2 ? steps : 0;
            if (steps >= 2) consume(c);
        }
    } else if (is_word(w, "csg_prep")) {
        switch_with_tolerance(c, &csg_prep, 1, &csg_prep_tol);
    } else if (is_word(w, "csg_shift") || is_word(w, "csgshift")) {
        take_real_in(c, 0.0, NO_UPPER_LIMIT, &csg_shift);
    } else if (is_word(w, "simplify")) {
        switch_with_tolerance(c, &ps_simplify, 1, &ps_simplify_tol);
    } else if (is_word(w, "heal")) {
        switch_with_tolerance(c, &heal, 1, &heal_tol);
    } else if (is_word(w, "pstolmodel")) {
        pstolmodel = 1;
        if (value && std::atoi(value) >= 1) {
            pstolmodel = std::atoi(value);
            consume(c);
        }
    } else if (is_word(w, "pstolmin")) {
        if (!take_real_in(c, 0.0, NO_UPPER_LIMIT, &pstolmin)) console("pstolmin value not defined\n");
    } else if (is_word(w, "psver") || is_word(w, "psversion")) {
        if (value && std::atof(value) > 0.0) {
            if (!set_version_times_ten(std::atof(value), 99.0, 70, 990, &psver))
                console(" INVALID Parasolid version supplied - ignored");
            consume(c);
        }
    } else if (is_word(w, "pssew")) {
        switch_with_tolerance(c, &pssew, PSSEW_ON, &pssew_tol);
    } else if (is_word(w, "face_edge_tol")) {
        take_real_in(c, 0.0, NO_UPPER_LIMIT, &face_edge_tol);
    } else if (is_word(w, "no_face_edge_tol")) {
        face_edge_tol = -1.0;
    } else if (is_exact(w, "timing_file")) {
        take_text(c, &timing_file);
    } else if (is_exact(w, "isolate_face")) {
        if (value) {
            isolate_face = std::atoi(value);
            if (isolate_face >= 1) consume(c);
        }
    } else if (is_exact(w, "report_issues")) {
        report_issues = tolm_diags = 1;
    } else if (is_exact(w, "report_issues_off")) {
        report_issues = tolm_diags = 0;
    } else if (is_exact(w, "gco_tag_map")) {
        gco_tag_map = 1;
    } else {
        return 0;
    }
    return 1;
}

void reset_command_line_settings()
{
    main_status = 0;
    error_count = 0;
    reset_option_settings();
    reset_printer_switches();
    progress_append_mode = 0;
    progress_xml_mode = 0;
    progress_classify_mode = 0;
    assembly_only = 0;
}

// ---- the parser ------------------------------------------------------------------------

int parse_option_words(int word_count, char** words, char* mask_file_name)
{
    Word_Cursor cursor = {word_count, words, 0, mask_file_name};
    while (words && cursor.at < cursor.count) {
        if (!current(&cursor)) {
            cursor.at++;
            continue;
        }
        // Each group tests the word under the cursor, which a consumed value has moved on.
        parse_shared_option_word(&cursor);
        int known_2 = cursor.at < cursor.count && parse_message_level_word(&cursor);
        int known_3 = 0, known_5 = 0;
        if (!known_2 && cursor.at < cursor.count) known_3 = parse_reader_option_word(&cursor);
        if (!known_2 && !known_3 && cursor.at < cursor.count) {
            parse_group_4(&cursor);
            if (cursor.at < cursor.count) known_5 = parse_group_5(&cursor);
        }
        if (!known_2 && !known_3 && !known_5 && cursor.at < cursor.count) parse_group_6(&cursor);
        cursor.at++;
    }
    return 0;
}

// ---- number ranges ---------------------------------------------------------------------

static void set_range(int first, int last, int count, int* flags)
{
    if (first < 0) first = 0;
    for (int k = first; k <= last && k < count; k++) flags[k] = 1;
}

// Reads the digits at `*p` as a number (saturating, so that no overflow happens).
static int read_number(const char** p)
{
    long number = 0;
    while (std::isdigit((unsigned char)**p)) {
        if (number < 100000000L) number = number * 10 + (**p - '0');
        (*p)++;
    }
    return (int)number;
}

static int is_range_separator(char ch)
{
    return ch == ' ' || ch == ',' || ch == '-';
}

int parse_number_ranges(const char* text, int count, int* flags)
{
    for (int k = 0; k < count; k++) flags[k] = 0;
    if (!text) return 0;
    const char* p = text;
    while (*p && !std::isdigit((unsigned char)*p)) p++;
    while (*p) {
        int first = read_number(&p);
        int last = first;
        while (*p && !is_range_separator(*p)) p++;
        if (*p == ' ') {
            // A blank runs up to the next comma, minus sign or digit.
            while (*p && *p != ',' && *p != '-' && !std::isdigit((unsigned char)*p)) p++;
        }
        if (*p == '-') {
            p++;
            while (*p && !std::isdigit((unsigned char)*p)) p++;
            if (*p) {
                last = read_number(&p);
                while (*p && !is_range_separator(*p)) p++;
                if (*p) p++;
            }
        } else if (*p == ',') {
            p++;
        }
        set_range(first, last, count, flags);
        while (*p && !std::isdigit((unsigned char)*p)) p++;
    }
    return 0;
}

// ---- the deprecated mask file ----------------------------------------------------------

// Splits a mask line into its pieces at blanks: a piece of one character is skipped with
// its blank, a blank at the current position gives an empty piece.
static int split_mask_line(char* line, char** pieces, int max_pieces)
{
    line[std::strcspn(line, "\r\n")] = '\0';
    int n = 0;
    char* p = line;
    while (*p && n < max_pieces) {
        char* blank = std::strchr(p, ' ');
        size_t length = blank ? (size_t)(blank - p) : std::strlen(p);
        if (length == 1) {
            p += blank ? 2 : 1;
            continue;
        }
        pieces[n++] = p;
        if (!blank) break;
        *blank = '\0';
        p = blank + 1;
    }
    return n;
}

static int piece_is(const char* piece, const char* upper, const char* lower, size_t n)
{
    return std::strncmp(piece, upper, n) == 0 || std::strncmp(piece, lower, n) == 0;
}

static void apply_mask_line(char* line)
{
    char* pieces[8];
    int n = split_mask_line(line, pieces, 8);
    if (n < 2) return;
    int state;
    if (piece_is(pieces[0], "ON", "on", 2)) state = 1;
    else if (piece_is(pieces[0], "OFF", "off", 3)) state = 0;
    else return;

    const char* kind = pieces[1];
    if (piece_is(kind, "ALL", "all", 3)) {
        if (n == 2) {
            for (int k = 0; k <= MASK_GROUP; k++) entity_mask[k] = state;
            for (int k = 0; k < LAYER_MASK_SIZE; k++) layer_mask[k] = state;
        } else if (piece_is(pieces[2], "ENT", "ent", 3)) {
            for (int k = 0; k <= MASK_GROUP; k++) entity_mask[k] = state;
        } else if (piece_is(pieces[2], "LAY", "lay", 3)) {
            for (int k = 0; k < LAYER_MASK_SIZE; k++) layer_mask[k] = state;
        } else if (piece_is(pieces[2], "DRA", "dra", 3)) {
            drawing_mode = 0;
        }
        return;
    }
    if (piece_is(kind, "LAY", "lay", 3)) {
        if (n < 3) return;
        static int listed[LAYER_MASK_SIZE];
        parse_number_ranges(pieces[2], LAYER_MASK_SIZE, listed);
        for (int k = 0; k < LAYER_MASK_SIZE; k++)
            if (listed[k]) layer_mask[k] = state;
        return;
    }
    struct Kind { const char* upper; const char* lower; size_t n; int entry; };
    static const Kind kinds[] = {
        {"POI", "poi", 3, MASK_POINT}, {"LIN", "lin", 3, MASK_LINE}, {"ARC", "arc", 3, MASK_ARC},
        {"CON", "con", 3, MASK_CONIC}, {"CUR", "cur", 3, MASK_CURVE}, {"SUR", "sur", 3, MASK_SURFACE},
        {"FAC", "fac", 3, MASK_FACE}, {"SOL", "sol", 3, MASK_SOLID}, {"BREP", "brep", 4, MASK_BREP},
        {"DIM", "dim", 3, MASK_DIMENSION}, {"TEXT", "text", 4, MASK_TEXT}, {"NOSHOW", "noshow", 6, -1},
    };
    for (const Kind& k : kinds)
        if (piece_is(kind, k.upper, k.lower, k.n)) {
            if (k.entry < 0) mask_noshow = state;
            else entity_mask[k.entry] = state;
            return;
        }
}

int post_process_options(const char* mask_file_name)
{
    if (!mask_file_name || !mask_file_name[0]) return 0;
    if (progress_stream) {
        std::fprintf(progress_stream, "DEPRECATED OPTION : mask [%s] - will use\n", mask_file_name);
        std::fflush(progress_stream);
    }
    console("DEPRECATED OPTION : mask [%s] - will use\n", mask_file_name);
    for (int k = 0; k <= MASK_GROUP; k++) entity_mask[k] = 1;
    for (int k = 0; k < LAYER_MASK_SIZE; k++) layer_mask[k] = 1;
    mask_noshow = 0;
    mask_layer_index = -1;

    FILE* file = std::fopen(mask_file_name, "r");
    if (!file) {
        console("    Mask file defined - cannot be opened => %s\n", mask_file_name);
        return -1;
    }
    mask_file_in_use = 1;
    char line[80];
    while (std::fgets(line, sizeof line, file)) apply_mask_line(line);
    std::fclose(file);
    return 0;
}
