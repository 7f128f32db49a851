// Structure dumps of the PMI annotation record and of its text blocks: one line per field
// with its type tag, its path from the record and, for coded fields, the label of the code.
#include "model/dimension2_records.h"

#include "model/message_printers.h"

#include <cstdlib>
#include <string>

namespace {

// Read with `first` = -1, so dim_type -1 is "undefined", 0 is "linear" and 15 is "weld". The case
// numbers in sub_type_label and the weld test in print_gco_dimension2 count on the same codes, so
// a new label may only go at the end: one put in the middle would shift the names of the codes
// after it.
const char* const DIM_TYPES[] = {"undefined", "linear", "radius / diameter", "angular", "arc length", "folded",
                                 "slope", "chamfer", "thickness", "ordinate", "text", "gdt", "datum feature",
                                 "datum target", "balloon", "roughness", "weld", "assorted parts", "pattern",
                                 "centre line", "bolt circle", "point", "arrow", "section line", "rendered text/sym",
                                 "rendered dim", "splice", "weld line", "noa", "locator_designator", "symbol",
                                 "CuttingPlaneSymbol", "restricted area"};
// Indexed by the code itself from 0: standard 0 is ISO and 5 is ASME.
const char* const STANDARDS[] = {"ISO  (International Standard)", "JIS  (Japanese Standard)",
                                 "ANSI (American Standard)", "     (Structural Standard)", "DIN", "ASME"};
const char* const DUAL_DISPLAY[] = {"Do not display", "Display dual dimensions", "Bracket secondary",
                                    "Primary / secondary"};
const char* const DUAL_POSITION[] = {"Do not display", "Below", "Above", "After", "Before"};
// The blank first entry gives code 0 an empty label, which sets it apart from a code outside the
// table, shown as "unknown". Only the first value uses this table; the dual value has its own
// wording in dump_value_format.
const char* const FIRST_VALUE_SHOW[] = {"", "Decimal", "2/3 fraction", "3/4 fraction", "fraction"};
// Code 0 reads "Unknown" with a capital from the table, while a code past 10 reads "unknown" from
// label, so the two cases can be told apart in a dump.
const char* const TOLERANCE_TYPES[] = {"Unknown",       "(-LIM +LIM)",    "(+LIM -LIM)",    "(+LIM / -LIM)",
                                       "(-LIM / +LIM)", "(+-TOL)",        "(+TOL / -TOL)",  "(+TOL / -.000)",
                                       "(+.000 / -TOL)", "Basic",          "Ref"};
const char* const TOLERANCE_SITES[] = {"", "Below", "After", "Above"};
const char* const PRESENTATION[] = {"single value", "chained", "stacked", "cumulative"};
const char* const FOLDED[] = {"none", "Parallel", "Converging"};
const char* const TEXT_POS[] = {"AB", "CD"};
// The dual labels do not lie at a fixed distance from the plain ones: "Suffix" is 5 and "Dual
// Suffix" 15, but "Prefix" is 4 and "Dual Prefix" 26, the last entry. A dual code therefore cannot
// be worked out by adding an offset.
const char* const TEXT_TYPES[] = {"Simple", "Dimension value", "Upper tolerance", "Lower tolerance", "Prefix",
                                  "Suffix", "Before", "After", "Insert", "Above", "Below", "Fake",
                                  "Dual Dimension value", "Dual Upper tolerance", "Dual Lower tolerance",
                                  "Dual Suffix", "Dual Before", "Dual After", "Dual Insert", "Dual Above",
                                  "Dual Below", "Dual Fake", "Upper Limit", "Lower Limit", "Dual Upper Limit",
                                  "Dual Lower Limit", "Dual Prefix"};
// Starts at -1, so type 0 is "Rectangular" and -1, "Use graphics", is a regular code and not an
// error.
const char* const FRAME_TYPES[] = {"Use graphics", "Rectangular", "Pointed front", "Pointed both", "Pointed back",
                                   "Round front", "Round both", "Round back", "Circle", "Triangle up",
                                   "Triangle down", "Triangle left", "Triangle right", "Square", "Rhombus",
                                   "Hexagon", "Split Circle", "Split Square", "Split Hexagon", "Qtr circle",
                                   "Qtr square", "Rectangular Composite", "Ellipse"};
const char* const SCORE_TYPES[] = {"Undefined", "Under", "Through", "Over"};
// Shared by frames, scores, graphics and symbols, and counted from 0. A change here alters the
// wording in all four dumps.
const char* const LINE_FONTS[] = {"undefined", "solid", "dashed", "phantom", "centre line", "dotted", "long dashed",
                                  "dotted dashed", "break"};
const char* const DENSITIES[] = {"Specified", "Normal", "Heavy", "Thin"};
// Starts at -1: a graphic of type 0 is a "dimension" line and one of type 2 a "leader".
const char* const GRAPHIC_TYPES[] = {"unknown", "dimension", "extension", "leader", "symbol", "frame", "score",
                                     "separator", "dual bracket", "basic tol", "iso", "added", "render",
                                     "render txt"};
// Starts at -1, unlike WELD_TYPES, which replaces it for weld records and starts at 0. The call
// that picks between them has to change the offset along with the table.
const char* const SYMBOL_TYPES[] = {"Undefined", "None", "Arrow", "Cross", "Dot", "Circle", "Triangle", "X", "/"};
const char* const WELD_TYPES[] = {"None", "Groove - V", "Groove - Bevel", "Groove - U", "Groove - J",
                                  "Groove - Flare V (Edge)", "Groove - Flare Bevel (Corner)",
                                  "Groove - V (Broad Root Face)", "Groove - Bevel (Broad Root Face)",
                                  "Groove - Square", "Other  - Fillet", "Other  - Plug or Slot", "Other  - Spot",
                                  "Other  - Seam", "Other  - Backing (Sealing)", "Other  - Melt-Through",
                                  "Other  - Flange (Edge)", "Other  - Flange (Corner)", "Other  - Surfacing",
                                  "On Line - Spot", "On Line - Seam ", "On Line - Stud", "Other  - Scarf",
                                  "Other  - Stud", "Combination - V + Fillet", "Combination - Bevel + Fillet"};
const char* const SYMBOL_SUB_TYPES[] = {"None", "Open", "Closed / Empty", "Filled", "Clipped", "Cross in circle"};
const char* const WELD_SUB_TYPES[] = {"", "above", "below"};
// The blank at 4 holds the place of a code without a label, so that 5 stays "arc" and 9 stays
// "face". The first three entries also serve to label dim_point.
const char* const DATUM_TYPES[] = {"", "tangent point", "point", "line", "", "arc", "conic", "spline", "edge", "face"};
const char* const ORIGIN_IN_USE[] = {"relative", "absolute", "upper", "lower"};
const char* const RELATIVE_TO[] = {"", "View", "Screen", "Dim line"};
const char* const TEXT_ORIENTATION[] = {"", "Horizontal / Aligned", "Vertical / Perpendicular", "By angle"};
const char* const LOCATIONS[] = {"Undefined", "Start", "End"};
const char* const SYMBOL_IN[] = {"in", "out"};

// Applies to the graphics list of a record only; texts, symbols and datums are dumped in full
// whatever their number.
const int GRAPHICS_DUMP_LIMIT = DIM2_DUMP_GRAPHICS_LIMIT;

// The label of `value` in a table whose first entry stands for `first`; "unknown" outside it.
template <size_t N>
const char* label(const char* const (&table)[N], int value, int first = 0)
{
    // N is deduced from the array, so the bound follows the table when labels are added. With
    // DIM_TYPES and `first` = -1, value 15 gives i = 16, "weld"; value 32 gives i = 33, which
    // equals N and so yields "unknown".
    const int i = value - first;
    return i >= 0 && static_cast<size_t>(i) < N ? table[i] : "unknown";
}

// The meaning of a sub type depends on the dimension type, so the type selects a table and the sub
// type is looked up in it. The result is a string literal and is never null, so callers can pass
// it straight on as the word of int_line.
const char* sub_type_label(int dim_type, int sub_type)
{
    static const char* const LINEAR[] = {"horizontal", "vertical", "pnt to pnt", "variable axis",
                                         "parallel / length (1 datum)", "perpendicular / distance (2 datums)"};
    static const char* const RADIUS[] = {"Radial outer",  "Diameter outer", "Radial inner", "Diameter inner",
                                         "Diameter Hole", "Diameter Concentric circles", "Diameter Cylinder",
                                         "Diameter Tangential", "Diameter Cone", "Diameter Edge", "Radius Hole",
                                         "Radius Concentric circles", "Radius Cylinder", "Radius Tangential",
                                         "Radius Edge"};
    static const char* const SLOPE[] = {"slope", "conical"};
    static const char* const CHAMFER[] = {"C1 type (distance)", "2 X 4 type (distance / distance)",
                                          "2 X 45* type (distance / angle)", "45* X 2 type (angle / distance)"};
    static const char* const ORDINATE[] = {"horizontal", "vertical", "origin"};
    static const char* const DATUM_FEATURE[] = {"iso", "ansi"};
    static const char* const PATTERN[] = {"cross hatching", "area fill", "solid fill"};
    static const char* const CENTRE[] = {"centre line", "linear", "full circle", "part circle", "cylinder", "symmetrical"};
    static const char* const BOLT[] = {"full circle", "part circle"};
    static const char* const POINT[] = {"", "intersection point", "target point", "offset centre point", "draft point"};
    // Tested before the range of dim_type, so a rendered sub type is named even when the type
    // itself is not known.
    if (sub_type == DIM2_RENDERED_SUB_TYPE) return "Rendered";
    if (dim_type < -1 || dim_type > 30) return "unknown";
    // Has to come before the switch: the tables start at 0, and label would turn -1 into "unknown"
    // instead of "undefined".
    if (sub_type == -1) return "undefined";
    // Stays null when the type has no table or the sub type lies beyond the end of its table; the
    // closing lines then choose the answer.
    const char* named = nullptr;
    switch (dim_type) {
        // The upper bound repeats the table length on purpose: beyond it the result is null rather
        // than the "unknown" of label, which leaves the choice to the last line. A table that
        // grows needs its bound raised too, or the new labels are never reached. Negative values
        // still go through label and come out as "unknown".
        case 0: named = sub_type < 6 ? label(LINEAR, sub_type) : nullptr; break;
        case 1: named = sub_type < 15 ? label(RADIUS, sub_type) : nullptr; break;
        case 5: named = sub_type < 2 ? label(SLOPE, sub_type) : nullptr; break;
        case 6: named = sub_type < 4 ? label(CHAMFER, sub_type) : nullptr; break;
        case 8: named = sub_type < 3 ? label(ORDINATE, sub_type) : nullptr; break;
        case 11: named = sub_type < 2 ? label(DATUM_FEATURE, sub_type) : nullptr; break;
        case 17: named = sub_type < 3 ? label(PATTERN, sub_type) : nullptr; break;
        case 18: named = sub_type < 6 ? label(CENTRE, sub_type) : nullptr; break;
        case 19: named = sub_type < 2 ? label(BOLT, sub_type) : nullptr; break;
        case 20: named = sub_type < 5 ? label(POINT, sub_type) : nullptr; break;
        default: break;
    }
    if (named) return named;
    // Codes 0 to 15 without a label of their own get an empty one, others "unknown". Sub type 7 of
    // a linear dimension (type 0) passes the six labels of its table and gives "", while 16 gives
    // "unknown".
    return sub_type >= 0 && sub_type <= 15 ? "" : "unknown";
}

// The path is passed as an argument and never as the format, so a percent sign in it would do no
// harm. A null word leaves the label out; an empty word still takes the labelled form and ends the
// line with a space.
void int_line(const std::string& path, int value, const char* word = nullptr)
{
    if (word) print_info_msg("<int>    %s = %d %s\n", path.c_str(), value, word);
    else print_info_msg("<int>    %s = %d\n", path.c_str(), value);
}

// Writes the raw character, so a field holding a blank shows nothing visible after the equals
// sign.
void char_line(const std::string& path, char value, const char* word = nullptr)
{
    if (word) print_info_msg("<char>   %s = %c %s\n", path.c_str(), value, word);
    else print_info_msg("<char>   %s = %c\n", path.c_str(), value);
}

void double_line(const std::string& path, double value)
{
    print_info_msg("<double> %s = %f\n", path.c_str(), value);
}

// Builds the path of one array entry, for example "rd->value" and 2 give "rd->value[2]".
std::string indexed(const std::string& path, int i)
{
    return path + "[" + std::to_string(i) + "]";
}

// Serves both the first and the dual value of an appearance. `dual` changes only the wording of
// value_show and whether an unrecognised angular precision is mentioned; the fields and their
// order are the same for both.
void dump_value_format(const std::string& path, const dimension2_value_format* f, bool dual)
{
    // A missing format is shown as a single line with the value 0, so the dump tells it apart from
    // a format whose fields are zero.
    if (!f) {
        int_line(path, 0);
        return;
    }
    // The dual words begin with a blank and int_line adds another, so they stand two spaces after
    // the number. Code 0 is " Unknown" for the dual value but an empty label for the first.
    int_line(path + "->value_show", f->value_show,
             dual ? (f->value_show == 1   ? " Decimal"
                     : f->value_show == 2 ? " Displayed 2/3 size"
                     : f->value_show == 3 ? " Displayed 3/4 size"
                     : f->value_show == 4 ? " Displayed full size"
                                          : " Unknown")
                  : label(FIRST_VALUE_SHOW, f->value_show));
    int_line(path + "->linear_precision", f->linear_precision);
    int_line(path + "->toler_precision", f->toler_precision);
    int_line(path + "->fraction_denominator", f->fraction_denominator);
    char_line(path + "->angular_precision", f->angular_precision);
    // An unrecognised code gives "Unknown" for the first value but null for the dual one, in which
    // case no word line is printed at all.
    const char* angular = f->angular_precision == 'd'   ? "decimal"
                          : f->angular_precision == 'l' ? "linear"
                          : f->angular_precision == 'm' ? "minutes"
                          : f->angular_precision == 's' ? "seconds"
                          : dual                        ? nullptr
                                                        : "Unknown";
    // The word goes on a line of its own, without tag or path, and belongs to the
    // angular_precision line just above. A program reading the dump line by line has to allow for
    // it.
    if (angular) print_info_msg("%s\n", angular);
    char_line(path + "->decimal_separator", f->decimal_separator);
    // Only 'n' is read as "don't suppress"; any other character, including the blank that
    // create_dimension2 can store, is shown as "suppressed". The tolerance_show line treats 'n' in
    // the same way.
    char_line(path + "->suppress_trailing_zeros", f->suppress_trailing_zeros,
              f->suppress_trailing_zeros == 'n' ? "don't suppress" : "suppressed");
    char_line(path + "->tolerance_show", f->tolerance_show, f->tolerance_show == 'n' ? "don't show" : "show");
    int_line(path + "->tolerance_type", f->tolerance_type, label(TOLERANCE_TYPES, f->tolerance_type));
    int_line(path + "->tolerance_site", f->tolerance_site, label(TOLERANCE_SITES, f->tolerance_site));
    print_info_msg("<char*>  %s->units = %s\n", path.c_str(), f->units);
}

void dump_list(const std::string& path, int n, const int32_t* list)
{
    // The pointer is tested in the loop condition, so a count without a list prints no entries.
    // Callers print the count first, which keeps such a mismatch visible.
    for (int i = 0; list && i < n; ++i) int_line(indexed(path, i), list[i]);
}

void dump_frame(const std::string& path, const dimension2_frame* f)
{
    // An absent frame leaves no line at all, unlike an absent value format, which prints a 0.
    // Scores and text strings follow the frame.
    if (!f) return;
    int_line(path + "->type", f->type, label(FRAME_TYPES, f->type, -1));
    double_line(path + "->length", f->length);
    double_line(path + "->height", f->height);
    double_line(path + "->end_size", f->end_size);
    int_line(path + "->colour", f->colour);
    int_line(path + "->int_colour", f->int_colour);
    int_line(path + "->line_font", f->line_font, label(LINE_FONTS, f->line_font));
    int_line(path + "->line_density", f->line_density, label(DENSITIES, f->line_density));
    double_line(path + "->line_width", f->line_width);
    int_line(path + "->ngraphics", f->ngraphics);
    dump_list(path + "->graphics", f->ngraphics, f->graphics);
}

void dump_score(const std::string& path, const dimension2_score* s)
{
    if (!s) return;
    // Starts at -1: type 0 is "Under" and 2 is "Over".
    int_line(path + "->type", s->type, label(SCORE_TYPES, s->type, -1));
    int_line(path + "->colour", s->colour);
    double_line(path + "->dist", s->dist);
    int_line(path + "->line_font", s->line_font, label(LINE_FONTS, s->line_font));
    int_line(path + "->line_density", s->line_density, label(DENSITIES, s->line_density));
    double_line(path + "->line_width", s->line_width);
    // A single number here, not a list with a count as in the frame, hence no call of dump_list.
    int_line(path + "->graphics", s->graphics);
}

void dump_stxt(const std::string& path, const dimension2_stxt* s)
{
    if (!s) return;
    int_line(path + "->nline", s->nline);
    // A missing string record counts as length 0, so the nchars line is printed either way and the
    // block below is skipped.
    const int n = s->string ? s->string->nchars : 0;
    int_line(path + "->string->nchars", n);
    if (s->string && s->string->chars && n > 0) {
        // The font decides how the code array is read: with the UTF-8 font it is a run of bytes,
        // with any other font one character code per integer.
        if (s->params.font_id == DIM2_UTF8_FONT_ID) {
            // The code array holds NUL-terminated UTF-8 bytes; never read past its end.
            std::string utf8(reinterpret_cast<const char*>(s->string->chars), sizeof(int32_t) * static_cast<size_t>(n));
            // Cuts the string at its first NUL. With nchars = 3 the line above takes 12 bytes; if
            // they hold "AB" and then zeros, 2 bytes remain to be printed.
            utf8 = utf8.c_str();
            print_info_msg("<utf8>   %s->string->chars = %s\n", path.c_str(), utf8.c_str());
        } else {
            for (int i = 0; i < n; ++i) {
                const int32_t code = s->string->chars[i];
                // Only printable ASCII is also shown as a character: 65 prints as 65 'A', whereas
                // a control code or 176 prints as a number alone, so that it cannot upset the
                // output.
                if (code >= 32 && code <= 126)
                    print_info_msg("<int>    %s->string->chars[%d] = %d '%c'\n", path.c_str(), i, code, code);
                else
                    print_info_msg("<int>    %s->string->chars[%d] = %d\n", path.c_str(), i, code);
            }
        }
    }
    // Counted from 0, so code 0 means "relative"; the two origin values that follow have to be
    // read in that light.
    int_line(path + "->origin_in_use", s->origin_in_use, label(ORIGIN_IN_USE, s->origin_in_use));
    double_line(path + "->origin[0]", s->origin[0]);
    double_line(path + "->origin[1]", s->origin[1]);
    double_line(path + "->radius", s->radius);
    const dimension2_stxt_params& p = s->params;
    double_line(path + "->params.height", p.height);
    double_line(path + "->params.slant", p.slant);
    double_line(path + "->params.width", p.width);
    double_line(path + "->params.line_spacing", p.line_spacing);
    double_line(path + "->params.inter_char_spacing", p.inter_char_spacing);
    int_line(path + "->params.colour", p.colour);
    int_line(path + "->params.font_id", p.font_id);
    print_info_msg("<char*>  %s->params.font_name = %s\n", path.c_str(), p.font_name);
    int_line(path + "->params.text_density", p.text_density, label(DENSITIES, p.text_density));
    double_line(path + "->params.text_width", p.text_width);
    // Frame and score come last and print under the path of this string, so they are not mistaken
    // for those of the whole block, which print_gco_dimension2_text dumps itself.
    dump_frame(path + "->frame", s->frame);
    dump_score(path + "->score", s->score);
}

}  // namespace

// Can be called for a block alone and is also called by print_gco_dimension2 for each text. Paths
// start at "rd->" in both cases, so within a record dump they are relative to the block and not to
// the record.
void print_gco_dimension2_text(const Gco_char_block2* rd)
{
    if (!rd) return;
    print_info_msg("----------- GCO DIMENSION2 TEXT OBJECT STRUCTURE -----------\n");
    int_line("rd->text_type", rd->text_type, label(TEXT_TYPES, rd->text_type));
    int_line("rd->nlines", rd->nlines);
    int_line("rd->nstxt", rd->nstxt);
    // A null entry prints nothing, because dump_stxt returns at once; the indices of the others
    // stay true to the array, so a gap in the numbers points to an empty slot.
    for (int i = 0; rd->stxt && i < rd->nstxt; ++i) dump_stxt(indexed("rd->stxt", i), rd->stxt[i]);
    double_line("rd->origin[0]", rd->origin[0]);
    double_line("rd->origin[1]", rd->origin[1]);
    double_line("rd->origin[2]", rd->origin[2]);
    char_line("rd->params.justification", rd->params.justification);
    char_line("rd->params.vjustification", rd->params.vjustification);
    char_line("rd->params.horiz_just", rd->params.horiz_just);
    char_line("rd->params.proportional", rd->params.proportional);
    char_line("rd->params.mirror", rd->params.mirror);
    char_line("rd->params.direction", rd->params.direction);
    double_line("rd->params.base_angle", rd->params.base_angle);
    // Nine lines, row by row: the first index is the row and the second the column.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) print_info_msg("<double> rd->orient[%d][%d] = %f\n", r, c, rd->orient[r][c]);
    int_line("rd->orientation_relative_to", rd->orientation_relative_to,
             label(RELATIVE_TO, rd->orientation_relative_to));
    int_line("rd->text_orientation", rd->text_orientation, label(TEXT_ORIENTATION, rd->text_orientation));
    double_line("rd->text_to_dim_line_dist", rd->text_to_dim_line_dist);
    dump_frame("rd->frame", rd->frame);
    dump_score("rd->score", rd->score);
    print_info_msg("---------------------- END ---------------------------\n");
}

// Walks the record in a fixed order: type codes, appearance, values, texts, graphics, symbols,
// datums. Each array is preceded by its count, and the count is printed even if the array is
// absent. Nothing in the record is changed.
void print_gco_dimension2(const dimension2* rd)
{
    if (!rd) return;
    print_info_msg("----------- GCO DIMENSION2 OBJECT STRUCTURE ----------\n");
    int_line("rd->type", rd->type);
    int_line("rd->dim_type", rd->dim_type, label(DIM_TYPES, rd->dim_type, -1));
    int_line("rd->sub_type", rd->sub_type, sub_type_label(rd->dim_type, rd->sub_type));
    const dimension2_appearance* a = rd->appearance;
    // Without an appearance one line with 0 stands for the whole section. The pointer `a` is used
    // again below, where the dual tolerances depend on it.
    if (!a) {
        int_line("rd->appearance", 0);
    } else {
        int_line("rd->appearance->standard", a->standard, label(STANDARDS, a->standard));
        int_line("rd->appearance->dual_mode_display", a->dual_mode_display, label(DUAL_DISPLAY, a->dual_mode_display));
        int_line("rd->appearance->dual_mode_position", a->dual_mode_position,
                 label(DUAL_POSITION, a->dual_mode_position));
        dump_value_format("rd->appearance->first_value", a->first_value, false);
        dump_value_format("rd->appearance->dual_value", a->dual_value, true);
        int_line("rd->appearance->presentation_type", a->presentation_type,
                 label(PRESENTATION, a->presentation_type));
        int_line("rd->appearance->folded", a->folded, label(FOLDED, a->folded));
        int_line("rd->appearance->text_pos", a->text_pos, label(TEXT_POS, a->text_pos));
        double_line("rd->appearance->break_pos", a->break_pos);
    }
    int_line("rd->picture_number", rd->picture_number);
    int_line("rd->nvals", rd->nvals);
    double_line("rd->value_factor", rd->value_factor);
    // The dual tolerances are dumped only as a pair and only when the appearance has a dual value
    // format. If either array is missing, neither is shown, so the loop can read both without
    // further tests.
    const bool dual = a && a->dual_value && rd->dual_lower_tol_value && rd->dual_upper_tol_value;
    // The arrays are printed interleaved, so value, lower and upper tolerance of one index stand
    // together. All of them are taken to hold nvals entries, and each of the first three may be
    // absent on its own.
    for (int i = 0; i < rd->nvals; ++i) {
        if (rd->value) double_line(indexed("rd->value", i), rd->value[i]);
        if (rd->lower_tol_value) double_line(indexed("rd->lower_tol_value", i), rd->lower_tol_value[i]);
        if (rd->upper_tol_value) double_line(indexed("rd->upper_tol_value", i), rd->upper_tol_value[i]);
        if (dual) {
            double_line(indexed("rd->dual_lower_tol_value", i), rd->dual_lower_tol_value[i]);
            double_line(indexed("rd->dual_upper_tol_value", i), rd->dual_upper_tol_value[i]);
        }
    }
    int_line("rd->ntext", rd->ntext);
    for (int i = 0; rd->text && i < rd->ntext; ++i) {
        // Announces the block by its index in the record, as the lines of the nested dump do not
        // carry it. For a null block this is the only line.
        print_info_msg("<Gco_char_block2>  rd->text[%d] ====> \n", i);
        print_gco_dimension2_text(rd->text[i]);
    }
    double_line("rd->dim_angle", rd->dim_angle);
    double_line("rd->proj_angle", rd->proj_angle);
    char_line("rd->associative", rd->associative);
    int_line("rd->ngraphics", rd->ngraphics);
    // A null array counts as zero graphics, so the loop needs no pointer test of its own and the
    // limit cannot be triggered by a count alone.
    int shown = rd->graphics ? rd->ngraphics : 0;
    // The environment variable lifts the limit by merely being set; its content is not looked at,
    // so even "0" gives the full list. It is asked for only when the list exceeds the limit.
    const bool restricted = shown > GRAPHICS_DUMP_LIMIT && !std::getenv("QN_DIM2_ALL_GRAPHICS");
    if (restricted) shown = GRAPHICS_DUMP_LIMIT;
    for (int i = 0; i < shown; ++i) {
        const dimension2_graphic* g = rd->graphics[i];
        // A skipped slot still counts towards the limit, because the loop runs over positions and
        // not over the entries printed.
        if (!g) continue;
        const std::string path = indexed("rd->graphics", i);
        int_line(path + "->type", g->type, label(GRAPHIC_TYPES, g->type, -1));
        int_line(path + "->sub_type", g->sub_type);
        // sub_type tells which member of dim_graphics is in use, and only that one is read.
        // copy_dimension2_graphic makes the same choice, so a new kind has to be added in both
        // places.
        switch (g->sub_type) {
            case DIM2_GRAPHIC_LINE:
                double_line(path + "->dim_graphics.dim_line.start[0]", g->dim_graphics.dim_line.start[0]);
                double_line(path + "->dim_graphics.dim_line.start[1]", g->dim_graphics.dim_line.start[1]);
                double_line(path + "->dim_graphics.dim_line.end[0]", g->dim_graphics.dim_line.end[0]);
                double_line(path + "->dim_graphics.dim_line.end[1]", g->dim_graphics.dim_line.end[1]);
                break;
            case DIM2_GRAPHIC_ARC:
                double_line(path + "->dim_graphics.dim_arc.origin[0]", g->dim_graphics.dim_arc.origin[0]);
                double_line(path + "->dim_graphics.dim_arc.origin[1]", g->dim_graphics.dim_arc.origin[1]);
                double_line(path + "->dim_graphics.dim_arc.radius", g->dim_graphics.dim_arc.radius);
                double_line(path + "->dim_graphics.dim_arc.start_angle", g->dim_graphics.dim_arc.start_angle);
                double_line(path + "->dim_graphics.dim_arc.end_angle", g->dim_graphics.dim_arc.end_angle);
                break;
            case DIM2_GRAPHIC_CONIC:
            case DIM2_GRAPHIC_PCURVE:
            case DIM2_GRAPHIC_FSOL: int_line(path + "->dim_graphics.gco_id", g->dim_graphics.gco_id); break;
            // A bad sub type costs only the geometry; the dump goes on with the fields that every
            // graphic has.
            default: print_info_msg("Error - sub_type is not a valid value\n"); break;
        }
        char_line(path + "->visible", g->visible, g->visible == 'n' ? "invisible" : "visible");
        int_line(path + "->colour", g->colour);
        int_line(path + "->line_font", g->line_font, label(LINE_FONTS, g->line_font));
        int_line(path + "->line_density", g->line_density, label(DENSITIES, g->line_density));
        double_line(path + "->line_width", g->line_width);
        int_line(path + "->nsymbols", g->nsymbols);
        dump_list(path + "->term_symbols", g->nsymbols, g->term_symbols);
    }
    // Comes after the loop to show that the list was cut. The full number is still found in the
    // rd->ngraphics line above.
    if (restricted) {
        print_info_msg("\n    :      :       :       :  \n");
        print_info_msg("\n    :      :       :       :  \n");
        print_info_msg(" Graphics dump restricted to 1st 100 graphics\n");
        print_info_msg("\n    :      :       :       :  \n");
    }
    int_line("rd->nsymbols", rd->nsymbols);
    // Type 15 is "weld" in DIM_TYPES. Its symbols use the same record as others, but their type
    // and sub type codes have a different meaning.
    const bool weld = rd->dim_type == 15;
    for (int i = 0; rd->term_symbols && i < rd->nsymbols; ++i) {
        const dimension2_symbol* s = rd->term_symbols[i];
        if (!s) continue;
        const std::string path = indexed("rd->term_symbols", i);
        // The two tables differ in offset as well as in content: type 1 is "Groove - V" for a
        // weld, counted from 0, and "Arrow" otherwise, counted from -1.
        int_line(path + "->type", s->type, weld ? label(WELD_TYPES, s->type) : label(SYMBOL_TYPES, s->type, -1));
        int_line(path + "->sub_type", s->sub_type,
                 weld ? label(WELD_SUB_TYPES, s->sub_type) : label(SYMBOL_SUB_TYPES, s->sub_type));
        int_line(path + "->assoc_graphics", s->assoc_graphics);
        int_line(path + "->location", s->location, label(LOCATIONS, s->location));
        char_line(path + "->visible", s->visible);
        double_line(path + "->length", s->length);
        double_line(path + "->diam", s->diam);
        double_line(path + "->angle", s->angle);
        int_line(path + "->symbol_in", s->symbol_in, label(SYMBOL_IN, s->symbol_in));
        int_line(path + "->colour", s->colour);
        int_line(path + "->int_colour", s->int_colour);
        int_line(path + "->line_font", s->line_font, label(LINE_FONTS, s->line_font));
        int_line(path + "->line_density", s->line_density, label(DENSITIES, s->line_density));
        double_line(path + "->line_width", s->line_width);
        double_line(path + "->position[0]", s->position[0]);
        double_line(path + "->position[1]", s->position[1]);
        int_line(path + "->ngraphics", s->ngraphics);
        dump_list(path + "->graphics", s->ngraphics, s->graphics);
    }
    int_line("rd->ndatum", rd->ndatum);
    for (int i = 0; rd->datum && i < rd->ndatum; ++i) {
        const dimension2_datum* d = rd->datum[i];
        if (!d) continue;
        const std::string path = indexed("rd->datum", i);
        int_line(path + "->he_id", d->he_id);
        int_line(path + "->picture", d->picture);
        int_line(path + "->type", d->type, label(DATUM_TYPES, d->type));
        // What dim_point means depends on the datum type, so the order of the tests matters. With
        // type 1 it is a parameter whatever its value; with type -1 it is the origin. Otherwise 0
        // to 2 take a label from DATUM_TYPES, and a value such as 12 on a datum of type 3 is
        // marked as a vertex id.
        const char* point_word = d->type == 1                             ? "(tangency parameter (0-100))"
                                 : d->type == -1                          ? "(Origin)"
                                 : d->dim_point >= 0 && d->dim_point <= 2 ? label(DATUM_TYPES, d->dim_point)
                                                                          : "(= vertex id)";
        int_line(path + "->dim_point", d->dim_point, point_word);
    }
    print_info_msg("---------------------- END ---------------------------\n");
}
