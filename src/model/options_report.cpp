// The options report. A row is "| option | value | description |" with cells of 13, 18
// and 32 characters; long values take one cell of 53; continuation rows carry the rest of
// a description or of an option name split over two rows. Rows follow a fixed order and
// most appear only when their setting differs from its default.
#include "model/options_report.h"

#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// The dashes give the widths of the table: 15, 20 and 34, which are the cells of 13, 18 and 32
// plus a blank on either side. With the four plus signs a line is 73 characters long, the length
// the rows built by row() and long_row() aim at, so a change of one cell width has to be made in
// all three places.
static const char* const RULE_LINE = "+---------------+--------------------+----------------------------------+\n";

// Tolerant-modelling minimum (metres) whose row is left out: the default and its rounding.
static const double PSTOLMIN_DEFAULT_LOW = 4.9e-6;
// The two bounds form a band because a stored 5e-6 need not compare equal to a literal.
// solid_rows() tests with strict < and >, so a value exactly on a bound also counts as the default
// and gets no row.
static const double PSTOLMIN_DEFAULT_HIGH = 5.1e-6;

// A cell text padded to `width` and made safe to stand in a format.
static std::string cell(const char* text, size_t width)
{
    // Padding comes before the doubling of percent signs, so the width counts printed characters:
    // "50%" in a cell of 5 becomes "50%  " and then "50%%  ", which prints as 5 characters again.
    // Text longer than `width` is not cut, so it pushes the rest of the row to the right.
    std::string padded = text;
    if (padded.size() < width) padded.append(width - padded.size(), ' ');
    std::string literal;
    for (char ch : padded) {
        literal += ch;
        if (ch == '%') literal += '%';
    }
    return literal;
}

// The OPTS printer takes the name and description cells of a row from its format (only the
// value cell is filled in), so they are written into the format. A name one character too
// long takes the blank before its separator, as the fixed rows do; a longer name (up to 15)
// narrows the value cell instead, so that every row keeps its width.
static void row(const char* option, const char* value, const char* description)
{
    // Three cases by name length. "mprops" (6) is padded to 13 and gets its blank; "fix small
    // feat" (14) fills the blank too and stands directly against the bar; "instance_output" (15)
    // takes one more column, which the value cell gives up. In the last case 2+15+2+17+3+32+2 is
    // still 73 characters.
    const size_t length = std::strlen(option);
    std::string name = length == 14 ? cell(option, 14) : cell(option, 13) + " ";
    std::string value_cell = "%-18s";
    if (length == 15) {
        // This branch puts the name into the format without going through cell(), so a name of 15
        // characters must not contain a percent sign.
        name = option;
        value_cell = "%-17s";
    }
    // The value is passed as an argument and not pasted into the format, so percent signs in file
    // names or other user text print as they are. The conversion pads but does not cut: a value
    // longer than its cell widens the row. `value` must not be null, which is why callers with
    // optional strings test them or substitute a text first.
    std::string format = "| " + name + "| " + value_cell + " | " + cell(description, 32) + " |\n";
    print_opts_msg(format.c_str(), value);
}

// Tests for nonzero, so negative numbers count as on as well. Callers whose setting has more
// states than on and off pass a comparison, such as `tag`-like modes or the MPROPS_ON constant,
// instead of the raw value.
static void row_if(int on, const char* option, const char* description)
{
    if (on) row(option, "ON", description);
}

// Empty name and value still go through row(), which pads them to full blank cells, so the columns
// stay aligned. It belongs directly after the row it continues; nothing in the output ties the two
// together except their order.
static void continuation(const char* description)
{
    row("", "", description);
}

// The value cell spans the last two columns: 18 + 3 for the separator between them + 32 = 53. A
// null value means the option was not given and leaves the row out, so callers pass their settings
// untested. An empty string is not null and prints a row with a blank cell.
static void long_row(const char* option, const char* value)
{
    if (!value) return;
    std::string format = "| " + cell(option, 13) + " | %-53s |\n";
    print_opts_msg(format.c_str(), value);
}

// Used for the rows that are printed in both states, so a reader of the report sees the setting
// even when it was not touched. Anything other than 0 gives "ON".
static const char* on_text(int on)
{
    return on ? "ON" : "OFF";
}

// ---- the mask table --------------------------------------------------------------------

static void mask_row(const char* name, int entry)
{
    // The state is three characters in both cases ("ON " has a trailing blank) and the padding
    // after it is fixed in the format; dropping that blank would shift the closing bar. The whole
    // entry is tested, so a single set bit is enough for ON.
    std::string format = "| " + cell(name, 13) + " | %s                |                                  |\n";
    print_opts_msg(format.c_str(), entity_mask[entry] ? "ON " : "OFF");
}

static void mask_state_row(const char* name, const char* state)
{
    // Unlike mask_row() this row ends after the state cell and has no description column.
    std::string format = "| " + cell(name, 13) + " | %-18s |\n";
    print_opts_msg(format.c_str(), state);
}

// An entry for curves or surfaces is a set of bits and can yield up to three rows. With the kind,
// B-spline and NURBS bits all set there are three ON rows; with the B-spline bit alone there is
// just the B-spline row, as the entry is neither 0 nor has the kind bit; with 0 there is a single
// OFF row under the general name.
static void mask_bits_rows(const char* name, const char* bspline_name, const char* nurbs_name, int entry)
{
    int bits = entity_mask[entry];
    if (bits & MASK_BIT_KIND) mask_state_row(name, "ON");
    else if (bits == 0) mask_state_row(name, "OFF");
    if (bits & MASK_BIT_BSPLINE) mask_state_row(bspline_name, "ON");
    if (bits & MASK_BIT_NURBS) mask_state_row(nurbs_name, "ON");
}

// Prints the entity states and, when `print_mask` is 2, the layer flags as well. It reads the
// masks as they stand at the time of the call, so a mask file has to be applied before this runs
// if its effect is to be shown.
void print_mask_table()
{
    print_opts_msg("+-Mask-Entity---+-Mask-State---------+----------------------------------+\n");
    struct Kind { const char* name; int entry; };
    // The two lists exist because the curve and surface entries, which need mask_bits_rows(), are
    // printed between them. The position in a list sets the place in the table; the index into
    // `entity_mask` comes from the constant, so rows can be reordered without touching the mask.
    static const Kind before_curve[] = {{"Point", MASK_POINT}, {"Line", MASK_LINE}, {"Arc", MASK_ARC},
                                        {"Conic", MASK_CONIC}};
    static const Kind after_surface[] = {
        {"Face", MASK_FACE}, {"Solid", MASK_SOLID}, {"Csg", MASK_CSG}, {"Axis", MASK_AXIS}, {"Brep", MASK_BREP},
        {"Dpoint", MASK_DPOINT}, {"Dline", MASK_DLINE}, {"Dcircle", MASK_DCIRCLE}, {"Daxis", MASK_DAXIS},
        {"Dellipse", MASK_DELLIPSE}, {"Dparabola", MASK_DPARABOLA}, {"Dhyperbola", MASK_DHYPERBOLA},
        {"Pipe", MASK_PIPE}, {"Draw", MASK_DRAW}, {"View", MASK_VIEW}, {"Isol", MASK_ISOL}, {"Dcurve", MASK_DCURVE},
        {"Dimension", MASK_DIMENSION}, {"Dtext", MASK_DTEXT}, {"Text", MASK_TEXT}, {"Skin", MASK_SKIN},
        {"CST", MASK_CST}, {"GPR", MASK_GPR}, {"STR", MASK_STR}, {"COMP_CRV", MASK_COMP_CRV}, {"GROUP", MASK_GROUP},
    };
    for (const Kind& k : before_curve) mask_row(k.name, k.entry);
    mask_bits_rows("Curve", "Bspline curve", "Nurbs curve", MASK_CURVE);
    mask_row("Comp_crv", MASK_COMP_CRV);
    mask_bits_rows("Surface", "Bspline surf", "Nurbs surface", MASK_SURFACE);
    for (const Kind& k : after_surface) mask_row(k.name, k.entry);
    print_opts_msg("%s", RULE_LINE);
    // The entity part is finished and closed with a rule at this point, so leaving here still
    // gives a complete table.
    if (print_mask != 2) return;

    const int per_row = 25;
    for (int first = 0; first < LAYER_MASK_SIZE; first += per_row) {
        // `last` is one past the final entry of the row and is clipped to the size of the mask.
        // The label therefore shows an exclusive upper number: a full first row is labelled 0- 25
        // and holds entries 0 to 24. If the size were 256, the last row would be labelled 250-256
        // and hold six flags.
        int last = first + per_row > LAYER_MASK_SIZE ? LAYER_MASK_SIZE : first + per_row;
        char label[48];
        std::snprintf(label, sizeof label, "| Layer %3d-%3d |", first, last);
        std::string flags;
        for (int k = 0; k < per_row && first + k < LAYER_MASK_SIZE; k++) {
            // Two characters go out per layer, a separator and the digit. The dot before positions
            // 5, 10, 15 and 20 marks groups of five for counting. A full row is 17 characters of
            // label, 50 of flags, 5 blanks and the bar, 73 in all; a short last row is not padded.
            flags += (k == 5 || k == 10 || k == 15 || k == 20) ? '.' : ' ';
            flags += layer_mask[first + k] ? '1' : '0';
        }
        // The label holds just text and numbers, so it can be part of the format, while the flags
        // are passed as the argument.
        print_opts_msg((std::string(label) + "%s     |\n").c_str(), flags.c_str());
    }
    print_opts_msg("%s", RULE_LINE);
}

// ---- the report, in its fixed order ----------------------------------------------------

static void general_rows(const char* mask_file_name, int form)
{
    int reader = form == OPTIONS_REPORT_READER;
    // Null and empty both mean that no mask file was given. The mask table hangs on the same test,
    // so within the report it appears only together with a mask file, however `print_mask` is set.
    if (mask_file_name && mask_file_name[0]) {
        long_row("mask", mask_file_name);
        if (print_mask) print_mask_table();
    }
    // A negative id stands for "not given", so 0 is a real limit and gets its row. The two limits
    // are independent: a report can show one without the other.
    if (from_gco_id >= 0) print_opts_msg("| from          | %-7d            | GCO id to start output from      |\n", from_gco_id);
    if (to_gco_id >= 0) print_opts_msg("| to            | %-7d            | GCO id to end output at          |\n", to_gco_id);
    // Exact comparison of doubles works here because the question is whether the value is the very
    // default. A factor that differs in the last digit also gets a row, and may then print as 1,
    // since %g shows six significant digits.
    if (units_factor != 1.0) print_opts_msg("| units         | %-7g            | Units Factor (1.0 = mm.)         |\n", units_factor);
    if (scale_factor != 1000.0) print_opts_msg("| scale         | %-7g            | Scale Factor (Default 1000)      |\n", scale_factor);

    row_if(assoc_dims == 0, "assoc", "Associative dimensions");
    row_if(pt_assoc, "pt assoc dim", "Point associative dimensions");
    // The back-up row depends on smart solids and stays out when they are off, even if `csg_brep`
    // is set. The sketch row below does not depend on them.
    if (smart) {
        row("smart solids", "ON", "Feature processing");
        row_if(csg_brep, "Brep back-up", "B-reps as back-up for CSG");
    }
    row_if(smart_sketch, "smart sketch", "Sketches for features");
    // The reader runs talkative by default, so its report shows quiet when asked for.
    if (reader) row_if(quiet, "quiet", "Reduced console output");
    row_if(mprops == MPROPS_ON, "mprops", "Mass properties");
    // Stroking all PMI wins over stroking PMI: with both set there is one row, for all.
    if (stroke_all_pmi) row("Stroke all PMI", "ON", "Stroke all PMI");
    else row_if(stroke_pmi, "Stroke PMI", "Stroke PMI");
    row_if(pp_pmi, "PreProc PMI", "Pre-process PMI");
    row_if(pmi_attr, "PMI attr", "PMI polyline attributes");
    row_if(density, "Density", "Exchange solid density");
    // The same setting is shown in two ways. The reader report shows that a file will be created,
    // the translator report shows the number itself; 0 and negative values give no row in either
    // form.
    if (confirm > 0 && reader) print_opts_msg("| confirm       | ON                 | Create file containing exit code |\n");
    else if (confirm > 0) print_opts_msg("| confirm       | %-18d | Confirm file number              |\n", confirm);

    // Mode 2 stands for all drawings and differs between the two forms in its wording only; mode 1
    // selects a single drawing and shows its name. Other modes print nothing.
    if (drawing_mode == 2 && reader) print_opts_msg("| draft         | ON                 | Process ALL drafts               |\n");
    else if (drawing_mode == 2) row("draft", "ON", "Process all drawings");
    else if (drawing_mode == 1) print_opts_msg("| draft         | %-18s | Name of draft to process         |\n", mask_drawing_name);
    static const char* const selection_words[] = {"", "component", "components", "subassy", "entity_list"};
    static const char* const selection_descriptions[] = {"", "Geometry from component only", "Geometry from component down",
                                                         "Assembly from component down", "Entities listed in file"};
    // The range test protects both tables, whose index 0 is a placeholder for "no selection". A
    // new selection value needs an entry in each table and a higher limit here. The name may be
    // null, and is replaced by an empty text because it ends up as a %s argument.
    if (geometry_selection >= 1 && geometry_selection <= 4)
        row(selection_words[geometry_selection], geometry_selection_name ? geometry_selection_name : "",
            selection_descriptions[geometry_selection]);

    row_if(assembly_only, "struct_read", "Assembly structure only");
    row_if(viewer_mode, "viewer", "Viewer header variant");
    // The limit 50 is written out here as the value that needs no row. It has to follow if the
    // default of `max_nerr` changes, or the report would hide a changed setting or show an
    // untouched one.
    if (max_nerr != 50) print_opts_msg("| max no. err's | %-18d | Maximnum number of err's         |\n", max_nerr);
    row("concat_assy", on_text(concat_assy), "Prefix assembly top level name");
    row("delete_parts", on_text(delete_parts), "Delete existing assembly parts");
    long_row("search_path", search_path);
    long_row("Stroked map", map_font_stroked);
    long_row("env_file", env_file);

    // The tolerance belongs to the analysis and is not mentioned without it. A tolerance of 0 or
    // less counts as not given.
    if (analyse) {
        print_opts_msg("| analyse option| ON                 | Perform quality checks on solids |\n");
        if (analyse_tol > 0.0) {
            print_opts_msg("| analyse tol   | %-7g            | Upper limit for gaps             |\n", analyse_tol);
            continuation("Lower limit for entity magnitude");
        }
    }
    // Here the row appears when the setting is off, and the form is tested too, so the reader
    // report never carries it. The row for merged edges at the end of this function works the same
    // way.
    if (!ent_messages && !reader) row("ent_messages", "OFF", "Entity messages off");
    row_if(bsh, "BSH option", "B/S/H special processing");
    if (map_fig) {
        row("map_fig", "ON", "Map figures, the mapping file");
        continuation("named by the environment");
        continuation("variables");
        continuation("QN_PATTERN_MAP_FILE  or");
        continuation("QN_EXTREF_MAP_FILE (Plant Design)");
    }
    if (map_font) {
        row("map_font", "ON", "Map curve fonts, the mapping");
        continuation("file named by the environment");
        continuation("variable");
        continuation("QN_FONT_MAP_FILE");
    }
    if (!merge_sewn_edges && !reader) row("Merge edges", "OFF", "Sewn edges not merged");
}

// Second half of the rows shared by both programs. It takes no form argument, so the rows are
// worded alike in the reader and the translator report; a row that has to differ belongs in
// general_rows().
static void analysis_rows()
{
    if (surf_check) {
        row("Surf_Check", "ON", "Accuracy of points stored on the");
        continuation("source surfaces v. new ones");
        // The level of detail is 0 for no extra row, 1 for the summary and 2 or more for the full
        // report, so the two tests cannot both hold. These rows, the tolerance and the plotted
        // points are shown only while the surface check itself is on.
        if (surf_check_diags == 1) print_opts_msg("|Surf_Check Info| ON                 | Summary Surf Check Report        |\n");
        if (surf_check_diags >= 2) print_opts_msg("|Surf_Check Info| ON                 | Full Surf Check Report           |\n");
        if (surf_check_tol > 0.0) print_opts_msg("| Surf_Check_Tol| %-15.10g    | Surf Checking tolerance          |\n", surf_check_tol);
        if (plot_surf_check_error_pts) {
            row("Surf Check Pts", "ON", "Plot points outside the surface");
            continuation("check tolerance");
        }
    }
    row_if(face_feat_attr, "Face Feat Attr", "Feature attributes on faces");
    row_if(groups_on, "Hierarchy", "Group hierarchy");
    row_if(cycle_layer, "Cycle Layers", "Cycle out of range layers");
    // Layer 0 is a valid base layer, hence the test against 0 and not for nonzero; a negative
    // value means none was chosen.
    if (base_layer >= 0) print_opts_msg("| Base Layer    | %-18d | Out of range layers to base lay  |\n", base_layer);
    row_if(progress_bar_state != 0, "Progress Bar", "Progress bar data");
    // The file name gets a row of its own, with a cell that runs up to the closing bar: 18
    // characters before it, 54 for the name and 1 for the bar make 73.
    if (cops_data) {
        print_opts_msg("| COPS data file| Required           | Create COPS data in defined file |\n");
        print_opts_msg("|               | %-54s|\n", cops_data);
    }
    row_if(make_face_force, "make_face_force", "Force edge calculations");
    static const char* const face_modes[] = {"", "Parametric to revolved/analytic", "Parametric to revolved/tabcyl",
                                             "Parametric to revolved"};
    // `simplify_faces` is a mode from 1 to 3 that picks the description; index 0 is a filler so
    // that the mode can be used directly. The range test keeps other values out of the table, and
    // also drops the tolerance row for them.
    if (simplify_faces >= 1 && simplify_faces <= 3) {
        row("simplify_faces", "ON", face_modes[simplify_faces]);
        print_opts_msg("| simp_faces_tol| %-7g            | Simplify Faces Tolerance         |\n", simplify_faces_tol);
    }
    if (simplify_edges) {
        row("simplify_edges", "ON", "Pcurves to arcs and lines");
        print_opts_msg("| simp_edges_tol| %-7g            | Simplify Edges Tolerance         |\n", simplify_edges_tol);
    }
    row_if(simplify_diags, "simplify_diags", "Simplification statistics");

    row_if(validate, "validate", "Translation verify / validate");
    // Not nested under `validate`: a positive tolerance is reported even when validation is off.
    // The line and strip tolerances further down follow the same pattern, with 0 or less meaning
    // not given.
    if (validate_check_tol > 0.0) print_opts_msg("| check_tol     | %-7g            | Validation checking tolerance    |\n", validate_check_tol);
    row_if(assy_script, "assy_script", "Assembly script list only");
    long_row("as_command", as_command);
    long_row("as_out_dir", as_out_dir);
    long_row("as_out_type", as_out_type);
    long_row("leaf_node_args", as_leaf_node_args);
    long_row("top_level_args", as_top_level_args);
    long_row("as_update_file", as_update_file);
    long_row("top_level_name", as_top_level_name);
    row_if(tess_output, "tess_output", "Tessellate B-rep data");
    if (line_tol > 0.0) print_opts_msg("| line_tol      | %-7g            | Line checking tolerance          |\n", line_tol);
    if (strip_val > 0.0) print_opts_msg("| strip value   | %-7g            | Solid stripping comparison value |\n", strip_val);
    row_if(strip_voids, "strip_voids", "Strip voids in solids");

    // The option name is too long for its cell and is split over two rows, "append_" and
    // "progress_file". The second row has an empty value, so the state is shown once. The same
    // split is used for other long names below; the halves must stay adjacent to be readable.
    if (progress_append_mode) {
        row("append_", "ON", "Append to an existing progress");
        row("progress_file", "", "file");
    }
    row_if(mfclt_check, "mfclt_check", "Special check on faces");
    // The first component alone decides: a negative value there means that no common colour was
    // set, and the other two are then not looked at.
    if (entity_colour[0] >= 0)
        print_opts_msg("| entity colour | %-3d %-3d %-3d        | Colour all entities              |\n", entity_colour[0],
                       entity_colour[1], entity_colour[2]);
    if (mprops_tol > 0.0) print_opts_msg("| Mprops tol    | %-7g            | Mprops calculation tolerance     |\n", mprops_tol);
    if (assembly_info_file) print_opts_msg("| assy info file| %-53s |\n", assembly_info_file);

    // The row carries the name of the switch and not of the setting, so it reads ON when
    // `exploded_views` is 0. The row for kept attributes below is inverted in the same way.
    if (!exploded_views) {
        row("no_exploded_", "ON", "Exploded views off");
        row("views", "", "");
    }
    if (!remove_qn_attrs) print_opts_msg("| keep_qn_attrs | ON                 | Keep attrs added by Corvane      |\n");
    if (material_mapping_file) {
        row("material_", "ON", "Material mapping file");
        long_row("mapping_file", material_mapping_file);
    }
    row_if(generate_bom_property, "BOM properties", "BOM property attributes");
    row_if(remove_features == 1, "remove_features", "Remove face inner domains");
    row_if(orient_open_solids, "orient_open_solids", "Reorient open solids");

    // The parameters of the quad conversion make sense just with the conversion, so they are
    // nested. Inside, the two flags are printed in both states, to show the whole set of values
    // the conversion will use.
    if (create_quads) {
        row("Create Quads", "ON", "Triangles to quads");
        print_opts_msg("| Feat. Ang     | %-7g            | Quads Feature Angle              |\n", quads_feature_angle);
        print_opts_msg("| Num. Threads  | %-6d             | Num. threads for tri. to. quads  |\n", n_threads);
        if (any_quads) print_opts_msg("| Any Quads     | ON                 | Any Quads                        |\n");
        else print_opts_msg("| Any Quads     | OFF                | Any Quads                        |\n");
        if (beautiful_quads) print_opts_msg("| Beautiful Quad| ON                 | Beautify quads                   |\n");
        else print_opts_msg("| Beautiful Quad| OFF                | Beaufity quads                   |\n");
    }
    row_if(dev_debug, "Dev Debug", "Print the current routine");
    row_if(!reuse_vertices, "Direct Indexing", "Vertices not reused");
    row_if(polys_to_tris, "Polys to tris", "Polygons to triangle strips");
    row_if(off_ditto, "off_ditto", "Remove the assembly structure");
    // Two distinct modes with names of their own, 1 for possible holes and 3 for all possible
    // holes; other values give no row.
    if (tag_holes == 1) row("tag_holes", "ON", "Tag possible holes");
    if (tag_holes == 3) row("tag_all_holes", "ON", "Tag all possible holes");

    // Both states are reported, because each one says where colours end up: in material entities
    // or directly on the solids.
    if (create_materials) {
        row("create_", "ON", "Create material entities - to be");
        row("materials", "", "referenced by solids etc");
    } else {
        row("create_", "OFF", "Dont create material entities -");
        row("materials", "", "store colours on solids");
    }
    if (attributes_file) {
        // A 14-character name, which uses up the blank before the bar; the rest of the option
        // name, "_file", starts the next row, where the file name can use the wide cell.
        row("dump_attribute", "ON", "Attribute listing file");
        long_row("_file", attributes_file);
    }
    // One description spread over two rows that are always printed. As in the mask table, "ON " is
    // padded to the length of "OFF" because the format has no width for the value.
    print_opts_msg("| remove_axis_  | %s                | Remove groups holding axis       |\n",
                   remove_groups_with_axis_systems ? "ON " : "OFF");
    print_opts_msg("| system_groups |                    | systems                          |\n");
    // A null view name is legitimate here and is shown as "Active View"; without the substitution
    // a null pointer would reach %s.
    if (create_visibility_state_view) {
        print_opts_msg("| create_default| %s | Creates a view where the entity  |\n",
                       visibility_state_view_name ? visibility_state_view_name : "Active View");
        continuation("visibility is that of the");
        continuation("visibility state");
    }
}

// These rows go only into the translator's report: print_options_report() calls this function,
// whereas print_shared_option_rows(), which also serves the reader form, does not.
static void reader_and_structure_rows()
{
    if (project_file) print_opts_msg("| Project File  | %-53s |\n", project_file);
    row_if(ignore_migration, "Ignore Migrate", "Read without the migration stop");
    row_if(output_rzf, "output rzf", "Retain RZF file (debug option)");
    if (disable_face_colours) {
        row("disable_face_", "ON", "Face colours off");
        row("colours", "", "");
    }
    row_if(read_excluded, "read_excluded", "Read excluded assembly nodes");
    row_if(reverse_cone, "reverse cone", "Reverse cone directions");
    row_if(reverse_torus, "reverse torus", "Reverse torus directions");
    row_if(pre_save, "pre save", "Save source data before reading");
    if (!read_properties) print_opts_msg("| Properties    | OFF                | Suppress read of properties      |\n");

    row_if(solid_nodes, "solid_nodes", "Structure node for each solid");
    // The value is a mode: 1 shows ON, higher values show SET with another description, and 0 or
    // less shows nothing.
    if (expand_solid == 1) row("expand_solid", "ON", "Explode solids into faces");
    else if (expand_solid > 1) row("expand_solid", "SET", "Explode complex faces");
    // Zero is the most verbose state here, so a plain test for nonzero would be wrong: 0 prints
    // ALL, values above 1 print SINGLE FACE, and 1 or a negative value prints no row.
    if (print_face == 0) row("print_face", "ALL", "Verbose printing of faces");
    else if (print_face > 1) row("print_face", "SINGLE FACE", "Verbose printing of one face");
    row_if(explodepart, "explodepart", "Explode parts");
    row_if(wireframe_off, "wireframe_off", "Do not process wireframe");
    row_if(expand_node_names, "expand_node_names", "Expand node names");
    row_if(verbose, "verbose (-v)", "Verbose reporting");
    row_if(split_face, "split_face", "Split faces for G1 continuity");
    // Exactly one of the three rows is always printed, so the report states the kind of B-rep
    // output in each run. Values other than 0 and 1 all fall into the last case.
    if (brep_mode == 0) row("jt_brep", "ON", "JT B-rep output");
    else if (brep_mode == 1) row("jt_xt_brep", "ON", "Parasolid data from JT B-rep");
    else row("xt_brep", "ON", "Parasolid data direct");
    if (set_face_closure_tol > 0.0)
        print_opts_msg("| set_face_closure_tol | %-7g       | omit faces that exceed the tol   |\n", set_face_closure_tol);
    // Shares its option name with the `expand_node_names` row above, but reports a different
    // setting. Both can appear in one report, and the description is what tells them apart.
    row_if(node_naming_name != nullptr, "expand_node_names", "Prefix node names with filenames");
    if (split_master_geom > 0) print_opts_msg("| split_master_geom | %-14d | Split the _geom node             |\n", split_master_geom);
    row_if(use_instance_names, "use_instance_names", "Instance names for JT nodes");
    row_if(hybrid_jt, "hybrid", "Assemblies with JT references");

    // Two independent phases, reported in one row when they agree and in two when they differ.
    // With `fixup` 1 and `fixup_face` 0 the report shows "fixup ON" followed by "no_fixup_face
    // ON"; the value is ON in all cases and the name carries the meaning.
    if (fixup && fixup_face) {
        print_opts_msg("| fixup         | ON                 | All JT fixup phases enabled      |\n");
    } else if (!fixup && !fixup_face) {
        print_opts_msg("| no_fixup      | ON                 | All JT fixup phases disabled     |\n");
    } else {
        if (fixup) row("fixup", "ON", "solid fixup phase on");
        else row("no_fixup", "ON", "solid fixup phase off");
        if (fixup_face) row("fixup_face", "ON", "face fixup phase on");
        else row("no_fixup_face", "ON", "face fixup phase off");
    }

    // An explicit request to expand the part makes the automatic trigger irrelevant, so the solid
    // count is shown only when `expand_part` is off.
    if (expand_part) row("expand_part", "ON", "Create assembly from the part");
    else if (auto_expand_part > 0)
        print_opts_msg("| auto_expand_part | %6d         | Solid count to trigger expand part|\n", auto_expand_part);
    row_if(reuse_solids, "reuse_solids", "Reuse sub-parts when expanding");
    row_if(is_sub_part, "is_sub_part", "Sub-part of an expanded part");
    row_if(disable_scale_mirror, "disable_scale_mirror", "No duplicates of mirrored data");
    row_if(ext_detail_naming != nullptr, "ext_detail_naming", "JT node names set by file");
    if (create_cadid) print_opts_msg("| create cadid  | ON                 | ******************************** |\n");
    if (cadid_attr) print_opts_msg("| cadid attr    | %s |\n", cadid_attr);
    if (cadid_fname) print_opts_msg("| cadid fname   | %s |\n", cadid_fname);
}

// Rows for the JT, PMI, PLM XML and parts-library settings. Many of them are printed in both
// states through on_text(), so this section has a fixed core of rows even when no option was
// given.
static void jt_and_pmi_rows()
{
    row("brep_wire", on_text(brep_wire), "B-rep wireframe");
    if (pmi_semantic_attr_mapping) print_opts_msg("| pmi_semantic_ | VERER              | Use Updated Mapping For Setting  |\n");
    else print_opts_msg("| pmi_semantic_ | ORIGINAL           | Use Original (Pre R27)  Setting  |\n");
    print_opts_msg("| attr_mapping  |                    | Semantic PMI Attribute Values    |\n");
    row("pmi_attr_map", on_text(pmi_attr_map), "PMI notes to user attributes");
    // Width and blank-line handling affect nothing unless attributes are split, so the OFF case
    // prints a single row and leaves both out.
    if (pmi_attr_split) {
        row("pmi_attr_split", "ON", "Split wide PMI attributes");
        print_opts_msg("| pmi_attr_width| %4d           | PMI Attrs max width before split |\n", pmi_attr_width);
        row("pmi_attr_blank", on_text(pmi_attr_blank), "Keep blank lines in split attrs");
    } else {
        row("pmi_attr_split", "OFF", "Split wide PMI attributes");
    }
    // Three states in one setting: 0 is OFF, 1 is AUTO, and everything else is ON. Passing it to
    // on_text() would show AUTO as ON.
    row("view_calcs", view_calcs == 1 ? "AUTO" : view_calcs == 0 ? "OFF" : "ON", "View data recalculation");

    if (view_axis_tol > 0.0) print_opts_msg("| view_axis_tol | %0.5g         | View Aligned To Axis Systems     |\n", view_axis_tol);
    row("inst_attr", on_text(inst_attrs), "Instance attributes on leaves");
    row_if(create_point_sphere, "create_point_sphere", "A sphere at every point");
    row_if(create_point_as_ref_point, "create_point_as_ref", "Reference point for each point");
    row_if(libra, "Libra", "Create Libra data");
    row_if(acis_input, "ACIS Input", "Input data is from ACIS");
    // The second text just fits: a name of 15 characters narrows the value cell to 17, and "NOT
    // YET SUPPORTED" is 17 characters long. A longer text would widen the row.
    if (instance_output == 1) row("instance_output", "ON", "Duplicate instances as parts");
    else if (instance_output == 666) row("instance_output", "NOT YET SUPPORTED", "Duplicate instances as parts");

    // Extended PMI wins over semantic PMI. With just the semantic setting on, two rows appear,
    // "semantic_PMI ON" and then "extended_PMI OFF" from the next line; with neither there is the
    // OFF row alone.
    if (extended_pmi) row("extended_PMI", "ON", "Extended (semantic) PMI");
    else if (semantic_pmi) row("semantic_PMI", "ON", "Semantic PMI only");
    if (!extended_pmi) row("extended_PMI", "OFF", "Extended (semantic) PMI");
    row_if(primitives, "Primitives", "JT primitive cones and cylinders");
    row("ModelViews", on_text(modelviews), "Hidden geometry in model views");
    row_if(view_name_fix, "view_name_fix", "No UTF-8 names in views");
    // Captures keep their camera unless enable_capture_zoom is given: the row shows that state.
    row_if(capture_zoom == 0, "dsbl_cptre_zoom", "Capture zoom disabled");
    if (gumid_xml_file) print_opts_msg("| GUMID XML file| %s |\n", gumid_xml_file);
    if (cad_prop_map_file) print_opts_msg("| Prop Map file | %-53s |\n", cad_prop_map_file);
    row("PMI Polygons", on_text(pmi_polygons), "PMI polygons");
    if (pmi_glyphs == 0) row("PMI Glyphs", "OFF", "PMI glyphs");
    else {
        // The glyph count stands in the description as text, so that the XML form, which
        // takes the description from the format, shows it too.
        char format[96];
        // The format is made in two passes. The doubled percent sign survives this call as a
        // single one, while the count in the description is filled in at once. For 3 the result
        // holds "%-1dD" in the value cell and "Create 3D PMI Glyphs" as the description; the call
        // below then fills in the value. With a one-digit count the text takes 77 characters and
        // its terminator, which fits in 96.
        std::snprintf(format, sizeof format, "| PMI Glyphs    | %%-1dD                 | Create %-1dD PMI Glyphs             |\n",
                      pmi_glyphs);
        print_opts_msg(format, pmi_glyphs);
    }

    row("Flush Colours", on_text(flush_colours), "Top colour into the geometry");
    row("wash_grp_vis", on_text(wash_grp_vis), "Wash parent visibility down");
    if (!override_colour) row("Override Colour", "OFF", "No overriding colours");
    row_if(layer_filter == 1, "Layer Filter", "Layers and filters to JT");
    row_if(layer_filter_hide_empty, "Hide Empty", "Visibility override on empty");
    if (default_layer_filter) print_opts_msg("| Def Layer Fltr| %53s |\n", default_layer_filter);
    if (subnode) {
        row("Subnode", "ON", "SUBNODE attribute on nodes");
        row_if(export_subnodes, "Export Subnode", "Export sub-nodes at creation");
    }
    row_if(sub_nodes_off, "sub_node_off", "No sub-nodes");

    // Writing only the PLM XML file takes precedence over writing it as well. The row for
    // referenced JT paths is repeated in both branches because it has a meaning just when such a
    // file is written.
    if (plmxml_only) {
        row("PLMXML Only", "ON", "Write only the PLM XML file");
        row("use_ref_jt", on_text(use_ref_jt), "Referenced JT file paths");
    } else if (write_plmxml) {
        row("Write PLMXML", "ON", "Also write the PLM XML file");
        row("use_ref_jt", on_text(use_ref_jt), "Referenced JT file paths");
    }
    if (write_stepbom == 1) row("STEP BOM ED1", "ON", "STEP AP242 BOM edition 1");
    else if (write_stepbom == 2) row("STEP BOM ED2", "ON", "STEP AP242 BOM edition 2");
    if (plmxml_prop_map_file) print_opts_msg("| PLMXML Prp Map| %-53s |\n", plmxml_prop_map_file);
    // The version is stored as ten times its value, so 95 prints as " 9.5" and 105 as "10.5". Zero
    // or less means that no version was asked for. `psver` in solid_rows() is split the same way.
    if (jt_version > 0)
        print_opts_msg("| jtFileVersion | %2d.%1d               | JT file version                  |\n", jt_version / 10, jt_version % 10);
    long_row("SavedViews Name", saved_views_name);
    long_row("AnnotPlnes Name", annotation_planes_name);
    long_row("GenViews Name", general_views_name);
    if (max_shape_size > 0) print_opts_msg("| Max Shape Size| %-8d           | Max JT Shape size (in triangles) |\n", max_shape_size);

    row("name root node", on_text(name_root_node), "Root node named from the input");
    row("design_name", on_text(design_name), "Root node named from the design");
    row_if(plmxml_part, "PLMXML Parts", "PLM XML for single parts");
    row_if(vertex_pool, "Vertex Pool", "Shape vertices in a pool");
    if (!vertex_flag) row("Vertex Flag", "OFF", "No vertex flag on primitives");
    if (!fsol_faces) row("Fsol2 Faces", "OFF", "Shape primitives not as faces");
    // As with the error limit, the default of 8 is repeated here and must change together with it.
    if (max_processes != 8) print_opts_msg("| Max Processes | %-8d           | Max number of sub-processes      |\n", max_processes);
    if (!body_colour) row("Body Colour", "OFF", "Materials not applied to faces");
    row_if(use_part, "Use part", "Output part as root");
    row_if(use_parts, "Use parts", "Child parts as leaves");
    row_if(!pmi_text_groups, "FST_OFF", "PMI text groups off");
    row_if(wr_sub_assy, "wr_sub_assy", "Sub-assembly files, assy only");
    row_if(pdn24_images, "pdn24_images", "pdn-8 images to pdn-24");
    if (resolve_ext_refs) {
        row("resolve_ext_", "ON", "expand externally referenced");
        row("refs", "", "rzf file");
    }

    // The date refines the reuse of parts and the time refines the date, so a time without a date
    // is not reported.
    if (reuse_parts) {
        row("reuse_parts", "ON", "Reuse existing in-date parts");
        if (reuse_date) {
            print_opts_msg("| reuse_date    | %s         | Create parts after fixed date    |\n", reuse_date);
            if (reuse_time) print_opts_msg("| reuse_time    | %s           | Create parts after fixed time    |\n", reuse_time);
        }
    }
    // One file name serves two purposes: with `create_part_lib` the library is written, without it
    // parts are taken from it. Neither that switch nor `lib_instances` is reported when no library
    // file is named.
    if (library_file) {
        if (create_part_lib) {
            row("create_part", "ON", "Create the parts library file");
            row("_lib", "", "");
        } else {
            row("library_parts", "ON", "Library parts from the file");
        }
        row_if(lib_instances, "lib_instances", "Instanced parts in the library");
    }
    row("group_osolids", on_text(group_osolids), "Group single-face solids");
    // Reported when the check is off. The wording depends on the same pair of settings as above:
    // while a library is being created the row names external references, otherwise the general
    // form is used.
    if (!unique_parts_check) {
        if (create_part_lib && library_file) {
            row("LA_unique", "OFF", "Dont check for unique parts when");
            row("_parts", "", "doing External Ref rzfs - LA");
        } else {
            print_opts_msg("| LA_unique_parts | OFF                | Dont check for unique parts - LA |\n");
        }
    }
}

// Last group of rows, for solids and the Parasolid write. Several settings here are compared with
// named constants such as CSGFIX_ON and not tested for nonzero, so a different nonzero value is
// reported as not on.
static void solid_rows()
{
    row_if(print_dim2, "print_dim2", "Dimension-2 data to the log");
    row_if(validate_xt, "validate_XT", "Parasolid validation checks");
    if (validate_sol) {
        row("validate_sol", "ON", "GCO validation checks");
        print_opts_msg("|      gap_tol  | %0.7g              | Gap Tolerance                    |\n", validate_sol_tol);
        print_opts_msg("|      ang_tol  | %0.7g                  | Angle Tolerance                  |\n", validate_sol_ang);
    }
    row_if(group_and_sew, "group_and_sew", "Group single-face solids, sew");
    if (export_part) row("export_part", export_part, "Export the named part");
    row_if(export_parts, "export_parts", "Part nodes to the part export");
    row_if(part_root, "part_root", "JT root is a part node");
    if (parameter_topnode_path) {
        row("PARAMETER_", "ON", "PARAMETER values not shortened");
        row("TOPNODE_PATH", "", "");
    }
    row_if(pmi_assoc_inst, "pmi_assoc_inst", "PMI-instance geometry links");
    row_if(show_top_geom, "show_top_geom", "Top _geom node visible");
    if (plmxml_author) row("plmxml_author", plmxml_author, "PLM XML author");
    row_if(osol_2_brep, "osol_2_brep", "Open solids read as B-rep");

    if (check_tol) {
        row("check_tol", "ON", "Parasolid tolerance check");
        print_opts_msg("| check_tol_val | %f             | value applied to checks          |\n", check_tol_val);
    } else {
        row("check_tol", "OFF", "Parasolid tolerance check");
    }
    if (!inst_colour) row("int_colour", "OFF", "No colours on instances");
    row_if(pmi_scale, "pmi_scale", "Semantic PMI scaled by units");

    // A list of reference sets takes precedence over the set for hidden nodes. The attribute row
    // can follow either, but appears once at most; the row about parts needs the list. The name
    // tested after this block is reported independently of both.
    if (ref_set_list) {
        long_row("ref_set_list", ref_set_list);
        if (ref_set_hide_parts) {
            row("ref_set_hide", "ON", "Hide list acts on parts and");
            row("_parts", "", "assembly nodes");
        }
        row_if(ref_set_attr, "ref_set_attr", "Ref sets from REFSET attributes");
    } else if (ref_set_hidden) {
        row("ref_set_hidden", "ON", "Reference set for hidden nodes");
        row_if(ref_set_attr, "ref_set_attr", "Ref sets from REFSET attributes");
    }
    if (ref_set_name) row("ref_set_name", ref_set_name, "Reference set name for hiding");
    row_if(occur_tree, "occur_tree", "Process as an occurrence tree");

    if (no_match) row("no match", "ON", "No matching of edges and curves");
    else row("no_match", "OFF", "Matching of edges and curves");
    // Here the option name changes with the state and the value stays ON: the row reads "check ON"
    // or "nocheck ON". Anyone searching the report for this setting has to look for both names.
    if (ps_check) row("check", "ON", "Parasolid checking");
    else row("nocheck", "ON", "No Parasolid checking");
    row_if(ps_use2d, "use_2D curves", "Native 2-D edge curves");
    // The word "default" is fixed text and is not worked out from the setting. If
    // reset_command_line_settings() were to set another default, these rows and the similar ones
    // further down would have to be changed by hand.
    row("fix small feat", ps_fix_small ? "ON" : "OFF (default)", "Fix small features in solids");
    row("fix opensolid", ps_fix_osol ? "ON" : "OFF (default)", "Fix open solids");
    row_if(filefail, "filefail", "File failed booleans");
    // `csg_prep` is a switch with a separate tolerance, whereas `csg_shift` is its own switch: a
    // distance above 0 turns the row on and is also the value shown.
    if (csg_prep) print_opts_msg("| csg_prep      | %-7g            | Tolerance for CSG Preparation    |\n", csg_prep_tol);
    if (csg_shift > 0.0) print_opts_msg("| csg_shift     | %-7g            | Distance for CSG Shift           |\n", csg_shift);
    if (ps_simplify) print_opts_msg("| simplify      | %-7g            | Tol. for simplify (Corvane)      |\n", ps_simplify_tol);
    if (heal) print_opts_msg("| heal          | %-7g            | Tolerance for Healing            |\n", heal_tol);

    // One row is always printed. 1 means tolerant modelling with the default factor, a larger
    // number is the factor itself, and 0 or less is OFF.
    if (pstolmodel == 1) row("pstolmodel", "ON", "Tolerant Mdlng (default factor)");
    else if (pstolmodel > 1) print_opts_msg("| pstolmodel    | %-7d            | Tolerant Modelling factor        |\n", pstolmodel);
    else row("pstolmodel", "OFF", "Tolerant modelling");
    row_if(tolm_diags, "tolm_diags", "Tolerant modelling diagnostics");
    if (pstolmin < PSTOLMIN_DEFAULT_LOW || pstolmin > PSTOLMIN_DEFAULT_HIGH)
        print_opts_msg("| pstolmin      | %10.7f Metres  | Tolerant Modelling Minimum Value |\n", pstolmin);
    row_if(split_brep, "split_brep", "Split B-reps into faces");
    row_if(create_osol_topol, "osol_topology", "Open-solid topology");
    // The value 1 is the silent case: 0 prints OFF, numbers above 1 print the number.
    if (sew_increm == 0) row("sew_increm", "OFF", "Incremental sewing");
    else if (sew_increm > 1) print_opts_msg("| sew_increm    | %-7d            | Incremental sewing specified     |\n", sew_increm);

    if (no_brep_prep == NO_BREP_PREP_ON) row("no_brep_prep", "ON", "No B-rep preparation");
    else row("brep_prep", "ON", "B-rep preparation");
    row_if(csgfix == CSGFIX_ON, "csgfix", "Fix CSG primitives");
    row_if(create_wire == CREATE_WIRE_ON, "create_wire", "Create wire bodies");
    row_if(ps_assy == PS_ASSY_ON, "ps_assy", "Parasolid assemblies");
    if (psver > 0) print_opts_msg("| psver         | %2d.%1d               | Parasolid transmit file version  |\n", psver / 10, psver % 10);
    // Anything but PSSEW_ON is reported as sewing switched off, so one of the two rows is always
    // there. The tolerance is shown only when sewing is on.
    if (pssew == PSSEW_ON) print_opts_msg("| pssew         | %-7g            | Tolerance for Sewing failed brep |\n", pssew_tol);
    else row("nosew", "ON", "All sewing off");
    row_if(pssimp == PSSIMP_ON, "pssimp", "Simplify B-rep solids (SIMPEN)");
    row_if(pstrim, "pstrim", "Trim circles in Parasolid");
    if (!mergen) row("mergen", "OFF", "No MERGEN on created bodies");
    row_if(vertex_check, "vertex_check", "Extra vertex tolerance checks");
    if (!fsol_fix) row("fsol_fix", "OFF", "Facetted solids not fixed");
    row("PS fixup", ps_fixup ? "ON (default)" : "OFF", "Fix data for the Parasolid write");
    row("fix degen", fix_degen ? "ON (default)" : "OFF", "Fix degenerate faces and edges");
    if (face_edge_tol > 0.0)
        print_opts_msg("| face_edge_tol | %10.7f Metres  | Face/edge creation tolerance val |\n", face_edge_tol);
    row("fix pdegen", fix_pdegen ? "ON" : "OFF (default)", "Fix partially degenerate surfs");
    row("validate_solid", validate_solid ? "ON" : "OFF (default)", "Solid validation");

    row("keep bodies", on_text(keep_bodies), "Keep extra sewn bodies");
    row("repair bodies", on_text(repair_bodies), "Parasolid repair of bodies");
    if (timing_file) print_opts_msg("| Timing file   | %-53s |\n", timing_file);
    if (!surface_monikers) row("Surf Monikers", "OFF", "Face ids as face monikers");
    if (isolate_face > 0) print_opts_msg("| isolate_face  | %-18d | Process this face only           |\n", isolate_face);
    row_if(report_issues, "report_issues", "Report Parasolid write issues");
    row_if(gco_tag_map, "gco_tag_map", "GCO_TAG_MAP lines in the log");
}

// Opens the report in one of two forms. The text form prints the system information, the banner
// and the column heads. The XML form opens an element in the progress file, but only with
// `options_on`; in XML mode without it nothing is printed here. end_options_report() has to
// follow, with both switches unchanged, or the element stays open.
void begin_options_report()
{
    if (!progress_xml_mode) {
        print_system_information();
        print_opts_msg("\n");
        print_opts_msg("+-----------------------------------------------------------------------+\n");
        print_opts_msg("|     Print of Selected and Default Options                             |\n");
        print_opts_msg("+-----------------------------------------------------------------------+\n");
        print_opts_msg("| Option        | Value              | Description                      |\n");
        print_opts_msg("%s", RULE_LINE);
    } else if (options_on) {
        // The section is set and the opening tag written before the system information is printed,
        // which places that call inside the options section. The tag is written straight to the
        // stream, so a missing stream has to be tested here; flushing makes it visible to a
        // program that follows the file.
        progress_section = PROGRESS_SECTION_OPTIONS;
        if (progress_stream) {
            std::fprintf(progress_stream, "<qn_options Description=\"Print of Selected and Default Options\">\n");
            std::fflush(progress_stream);
        }
        print_system_information();
    }
}

// Counterpart of begin_options_report() and branches on the same two switches. In XML mode the
// closing tag is written first and the section is left afterwards, the reverse of the opening
// order.
void end_options_report()
{
    if (!progress_xml_mode) {
        print_opts_msg("%s", RULE_LINE);
        print_opts_msg("\n");
    } else if (options_on) {
        if (progress_stream) {
            std::fprintf(progress_stream, "</qn_options>\n");
            std::fflush(progress_stream);
        }
        progress_section = PROGRESS_SECTION_NONE;
    }
}

// Prints rows and nothing around them: the heading and the closing rule come from
// begin_options_report() and end_options_report(), which the caller places before and after.
// `form` changes only the rows of general_rows().
void print_shared_option_rows(const char* mask_file_name, int form)
{
    general_rows(mask_file_name, form);
    analysis_rows();
}

// The translator's complete report. The rows come from global settings read at this moment, so it
// has to run after the option words have been applied; later changes to a setting do not show. The
// order of the calls is the order of the sections in the output.
void print_options_report(const char* mask_file_name)
{
    begin_options_report();
    print_shared_option_rows(mask_file_name, OPTIONS_REPORT_TRANSLATOR);
    reader_and_structure_rows();
    jt_and_pmi_rows();
    solid_rows();
    end_options_report();
}
