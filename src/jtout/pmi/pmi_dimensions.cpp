/*
 * Adds semantic properties to a dimension or surface finish entity that already exists on the
 * part. Both fillers work only with extended_pmi on, fetch the dimension2 record and the entity
 * through the shared helpers, and leave early when either is missing. put_pmi_dimension maps type,
 * standard, values, tolerances and dual data, then adds the text blocks and finally the leaders;
 * put_pmi_surface_finish maps the sub type and the strings of the first block. Both return
 * pmi_id_counter on each path, so the result does not tell whether anything was filled.
 */
#include "jtout/pmi/pmi_dimensions.h"

#include "jtout/pmi/pmi_annotation_helpers.h"
#include "jtout/pmi/pmi_ids.h"
#include "jtout/pmi/pmi_text.h"
#include "model/dimension2_records.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Applies to primary and dual texts separately.
const int k_max_dimension_texts = 4;

// Matches exactly two letters in either case: "in" and "IN" count as inch, "inch" does not. A null
// format counts as not inch.
bool units_are_inch(const dimension2_value_format* f)
{
    return f && std::toupper((unsigned char)f->units[0]) == 'I' && std::toupper((unsigned char)f->units[1]) == 'N' &&
           f->units[2] == 0;
}

// The characters of the block's UTF-8 strings, one byte per code point; empty when it has none.
std::string dual_block_text(const dimension2* record, int b)
{
    std::string text;
    const Gco_char_block2* block = record->text[b];
    for (int s = 0; block && s < block->nstxt; ++s) {
        const dimension2_stxt* stxt = block->stxt ? block->stxt[s] : nullptr;
        // Strings in another font add nothing, so a block that exists can still give an empty
        // text.
        if (!stxt || stxt->params.font_id != DIM2_UTF8_FONT_ID) continue;
        std::vector<int> codes;
        if (get_stxt_unicode_codes(record, b, s, &codes) != 0) continue;
        for (int c : codes) text.push_back((char)c);
    }
    return text;
}

// A new dual text with the given items, named; the index of the next dual text.
void add_dual_text(JtkPMIDimension* dim, const std::vector<std::string>& items, const std::string& name)
{
    const int index = dim->addDualDimensionText();
    JtkPMIText* text = index >= 0 ? dim->addDualDimensionTextText(index) : nullptr;
    if (!text) return;
    for (const std::string& item : items) text->addItem(JtkString(item));
    text->setName(JtkString(name), 0);
}

// The index is the block's text type. Types 15, 19 and 20 have no name because put_pmi_dimension
// collects them, with 26, into one combined dual text. The types it does look up here all have a
// name, so no null reaches JtkString.
const char* dimension_text_name(int type)
{
    static const char* const names[26] = {"Value", "Value", "Upper Tolerance", "Lower Tolerance", "Prefix", "Suffix",
                                          "Before", "After", "Insert", "Above", "Below", "Fake", "Dual Value",
                                          "Dual Upper Tolerance", "Dual Lower Tolerance", nullptr, "Dual Before",
                                          "Dual After", "Dual Insert", nullptr, nullptr, "Dual Fake", "Upper Limit",
                                          "Lower Limit", "Dual Upper Limit", "Dual Lower Limit"};
    return type >= 0 && type < 26 ? names[type] : nullptr;
}

// Chooses the tolerance display d and the zero tolerance display z. With pmi_semantic_attr_mapping
// on, types 1 to 4 and 6 depend on the values alone: -0.1 and 0.1 are equal in size and give 4,
// -0.1 and 0.2 give 1. With it off, each of these types has its own fixed display.
void set_tolerance_display(JtkPMIDimension* dim, const dimension2* record, int type)
{
    int d = -1, z = 0;
    const bool alternative = !pmi_semantic_attr_mapping;
    const bool have = record->nvals > 0 && record->lower_tol_value && record->upper_tol_value;
    // Compares sizes without sign, within 1e-7. Missing tolerances count as equal, which also
    // keeps the null arrays from being read.
    const bool equal = !have || std::fabs(std::fabs(record->lower_tol_value[0]) - std::fabs(record->upper_tol_value[0])) < 1e-7;
    switch (type) {
    case 1: d = alternative ? 0 : (equal ? 4 : 1); break;
    case 2: d = alternative ? 2 : (equal ? 4 : 1); break;
    case 3: d = alternative ? 3 : (equal ? 4 : 1); break;
    case 4: d = alternative ? 5 : (equal ? 4 : 1); break;
    case 5: d = 4; break;
    case 6: d = alternative ? 1 : (equal ? 4 : 1); break;
    case 7: case 8: d = 1; break;
    // Types 9 and 10 also raise the basic or the reference flag, which put_pmi_dimension has set
    // to 0 before; this call must therefore come after that reset.
    case 9: d = 1; z = 1; dim->setBasic(1, 0); break;
    case 10: d = 1; z = 1; dim->setIsReference(1, 0); break;
    case 11: case 12: d = 1; z = 1; break;
    default: d = alternative && type != 0 ? 4 : -1; break;
    }
    dim->setToleranceDisplay(d, 0);
    dim->setZeroToleranceDisplay(z, 1);
}

// Leaders from the extension and leader lines, styled by the current dimension line.
void put_dimension_leaders(JtkPMIDimension* dim, const dimension2* record)
{
    const Gco_char_block2* block = record->text[0];
    if (!block) return;
    // Taken from the first text block for all leaders, so the end points lie in the plane of the
    // text.
    const double z0 = block->origin[2];
    const dimension2_graphic* dimension_line = nullptr;
    int k = 0;
    for (int i = 0; i < record->ngraphics && record->graphics; ++i) {
        const dimension2_graphic* g = record->graphics[i];
        if (!g || g->sub_type != DIM2_GRAPHIC_LINE) continue;
        if (g->type == 0) {
            // Remembered for the lines that follow, so a dimension line styles only the extension
            // and leader lines after it in the graphics. Before the first one, colour, thickness
            // and type of the leader are not set.
            dimension_line = g;
            continue;
        }
        // At most two leaders are made; further extension and leader lines are skipped.
        if ((g->type != 1 && g->type != 2) || k >= 2) continue;
        dim->addLeader(1);
        if (dimension_line && dimension_line->colour >= 0)
            dim->setLeaderColour(k, JtkString(format_pmi_colour(dimension_line->colour)), 1);
        double start[3];
        pmi_block_point(block, g->dim_graphics.dim_line.start[0], g->dim_graphics.dim_line.start[1], z0, start);
        dim->setLeaderTerminator(k, start, 1);
        dim->setLeaderRadiusToCentre(k, 0, 1);
        dim->setLeaderDotDiameter(k, 1.5, 1);
        dim->setLeaderLineTextGap(k, 1.5, 1);
        if (dimension_line) {
            const int t = pmi_line_thickness_of_density(dimension_line->line_density);
            if (t >= 0) dim->setLeaderLineThickness(k, t, 1);
            const int l = pmi_line_type_of_font(dimension_line->line_font);
            if (l >= 0) dim->setLeaderLineType(k, l, 1);
        }
        // Terminator symbols are matched by position: symbol k belongs to leader k. A leader
        // without a symbol gets no arrow settings.
        if (k < record->nsymbols && record->term_symbols && record->term_symbols[k]) {
            const dimension2_symbol* symbol = record->term_symbols[k];
            // Used when the symbol has no positive length: an opening of about 30 degrees, in
            // radians, and a length of 3.5.
            double angle = 0.5235867, length = 3.5;
            if (symbol->length > 0) {
                // The full opening angle, twice the angle whose tangent is half the diameter over
                // the length. A diameter of 2 and a length of 3.5 give 2 * atan2(2, 7), about
                // 0.557 radians or 32 degrees.
                angle = 2 * std::atan2(symbol->diam, 2 * symbol->length);
                length = symbol->length;
            }
            dim->setLeaderArrowAngle(k, angle, 1);
            dim->setLeaderArrowLength(k, length, 1);
            dim->setLeaderArrowPlacement(k, symbol->symbol_in == 0 ? 1 : 0, 1);
            // The same mapping as pmi_line_thickness_of_density, except that an unknown density
            // gives 0 here instead of being left out.
            dim->setLeaderArrowLineThickness(k, symbol->line_density == 3 ? 2 : symbol->line_density == 2 ? 1 : 0, 1);
            const int l = pmi_line_type_of_font(symbol->line_font);
            if (l >= 0) dim->setLeaderArrowLineType(k, l, 1);
            if (symbol->colour >= 0) dim->setLeaderArrowColour(k, JtkString(format_pmi_colour(symbol->colour)), 1);
            dim->setLeaderArrowType(k, symbol->sub_type == 1 ? 1 : symbol->sub_type == 2 ? 0 : symbol->sub_type == 3 ? 2 : 3, 1);
        }
        // From here the extension line takes its style from the line itself, not from the
        // dimension line.
        if (g->colour >= 0) dim->setLeaderExtensionLineColour(k, JtkString(format_pmi_colour(g->colour)), 1);
        dim->setLeaderExtensionLineExtension(k, 0, 1);
        const int l = pmi_line_type_of_font(g->line_font);
        if (l >= 0) dim->setLeaderExtensionLineType(k, l, 1);
        dim->setLeaderExtensionLineGap(k, 2, 1);
        const int t = pmi_line_thickness_of_density(g->line_density);
        if (t >= 0) dim->setLeaderExtensionLineThickness(k, t, 1);
        dim->setLeaderStubLength(k, 5, 1);
        dim->setLeaderStubDirection(k, 0, 1);
        ++k;
    }
}

} // namespace

// Digits beyond the precision are cut, not rounded: 0.126 with precision 2 is printed as
// "0.126000" and becomes "0.12". With a precision of 0 or less the decimal point goes as well,
// leaving "0".
std::string format_dual_tolerance(double value, const dimension2_value_format* dual, const dimension2_value_format* first)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    std::string text = buffer;
    const size_t point = text.find('.');
    const int precision = dual && dual->toler_precision > 0 ? dual->toler_precision : 0;
    if (point != std::string::npos) {
        // "%f" gives six decimals; a longer precision keeps them all.
        if (point + 1 + (size_t)precision < text.size()) text.resize(point + (precision > 0 ? 1 + precision : 0));
    }
    // The test for a decimal point protects whole numbers: "100" keeps its zeros, while "0.500"
    // becomes "0.5".
    if (dual && dual->suppress_trailing_zeros == 'y' && text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
    }
    // Done last because the steps above look for '.'. The separator comes from the first format,
    // so the dual tolerance is written like the primary value.
    if (first && first->decimal_separator && first->decimal_separator != '.') {
        const size_t p = text.find('.');
        if (p != std::string::npos) text[p] = first->decimal_separator;
    }
    return text;
}

int put_pmi_dimension(JtkHierarchy* part, gco_data* entries, int gco_id, int linked, const attributes* list)
{
    if (!extended_pmi) return pmi_id_counter;
    const dimension2* record = pmi_filler_record(entries, gco_id, linked);
    if (!record) return pmi_id_counter;
    pmi_filler filler;
    // Picks the last dimension entity on the part, so the filler must run before another dimension
    // is added there, or it would fill the wrong one.
    init_pmi_filler(&filler, part, JtkPMI_DIMENSION);
    auto* dim = dynamic_cast<JtkPMIDimension*>(filler.entity);
    if (!dim) return pmi_id_counter;

    set_pmi_units(dim, record);
    dim->setBasic(0, 0);
    dim->setProjected(0, 0);
    dim->setDocumentation(0, 0);
    dim->setIsReference(0, 0);
    switch (record->dim_type) {
    case 0: dim->setType(1, 0); dim->setAttachmentType(2, 1); break;
    case 1: dim->setType(3, 0); dim->setAttachmentType(7, 1); break;
    case 2: dim->setType(2, 0); break;
    case 3: dim->setType(0, 0); break;
    default: break;
    }
    // Shared by the combined dual texts made from the appearance and by the dual text blocks
    // further down, so that together they keep to the limit.
    int dual_texts = 0;
    const dimension2_appearance* appearance = record->appearance;
    if (appearance) {
        switch (appearance->standard) {
        case 0: case 3: dim->setStandard(2, 0); break;
        case 1: dim->setStandard(1, 0); break;
        case 2: dim->setStandard(4, 0); break;
        case 4: dim->setStandard(6, 0); break;
        case 5: dim->setStandard(5, 0); break;
        default: break;
        }
        const dimension2_value_format* first = appearance->first_value;
        if (first) {
            if (first->angular_precision == 'd') dim->setAngleFormat(0, 1);
            else if (first->angular_precision == 'm') dim->setAngleFormat(2, 1);
            else if (first->angular_precision == 's') dim->setAngleFormat(1, 1);
            dim->setDimensionTrailingZero(first->suppress_trailing_zeros == 'y', 1);
            dim->setPrecision(first->linear_precision, 0);
            dim->setTolerancePrecision(first->toler_precision, 0);
        }
        // Scale for the value and its deltas: with units_factor 1 and inch units, a value of 2 is
        // stored as 50.8. With pmi_scale off, it is 1 whatever the units. The dual tolerances
        // further down are written without it.
        double s = units_factor * (units_are_inch(first) ? 25.4 : 1.0);
        if (pmi_scale) {
            print_debug_msg("PMI Scale Factor - %f\n", s);
        } else {
            print_debug_msg("PMI Scale Factor - disabled\n");
            s = 1;
        }
        // When the record has no tolerances, this mode writes -0.1 * s for both deltas; otherwise
        // they are left untouched.
        const bool alternative = !pmi_semantic_attr_mapping;
        if (record->nvals > 0 && record->lower_tol_value) dim->setLowerDelta(record->lower_tol_value[0] * s, 0);
        else if (alternative) dim->setLowerDelta(-0.1 * s, 0);
        if (record->nvals > 0 && record->upper_tol_value) dim->setUpperDelta(record->upper_tol_value[0] * s, 0);
        else if (alternative) dim->setUpperDelta(-0.1 * s, 0);
        if (record->nvals > 0 && record->value) {
            dim->setValue(record->value[0] * s, 0);
        } else {
            // Without a stored value, the number is read from the dimension's text. If the text
            // does not start with a number, v stays 0 and 0 is stored.
            int numeric = 0;
            double v = 0;
            std::sscanf(get_dimension2_value_text(record, -1, -1, &numeric).c_str(), "%lf", &v);
            dim->setValue(v * s, 0);
        }
        const dimension2_value_format* dual = appearance->dual_value;
        if (dual && appearance->dual_mode_display != 110) {
            // This stands when the position is not one of 1 to 4.
            dim->setDualPlacement(-1, 1);
            dim->setDualType(appearance->dual_mode_display == 4 ? 2 : appearance->dual_mode_display == 2 ? 1 : 0, 1);
            switch (appearance->dual_mode_position) {
            case 1: dim->setDualPlacement(2, 1); break;
            case 2: dim->setDualPlacement(1, 1); break;
            case 3: dim->setDualPlacement(3, 1); break;
            case 4: dim->setDualPlacement(0, 1); break;
            default: break;
            }
            // Text types 26, 19, 20 and 15 fill the slots prefix, above, below and suffix. The
            // slot numbers must match the order of words and texts below, which also fixes the
            // order of the items whatever the order of the blocks. A later block of the same type
            // replaces an earlier one.
            std::string prefix, suffix, above, below;
            bool has[4] = {false, false, false, false};
            for (int b = 0; b < record->ntext && record->text; ++b) {
                if (!record->text[b]) continue;
                const int t = record->text[b]->text_type;
                const int slot = t == 26 ? 0 : t == 19 ? 1 : t == 20 ? 2 : t == 15 ? 3 : -1;
                if (slot < 0) continue;
                const std::string text = dual_block_text(record, b);
                (slot == 0 ? prefix : slot == 1 ? above : slot == 2 ? below : suffix) = text;
                // Set even for an empty text, so the block still gets its item and its word in the
                // name.
                has[slot] = true;
            }
            if (has[0] || has[1] || has[2] || has[3]) {
                std::vector<std::string> items;
                std::string name = "Dual Texts: ";
                const char* words[4] = {"prefix ", "above ", "below ", "suffix "};
                const std::string* texts[4] = {&prefix, &above, &below, &suffix};
                for (int k = 0; k < 4; ++k)
                    if (has[k]) {
                        items.push_back(*texts[k]);
                        name += words[k];
                    }
                add_dual_text(dim, items, name);
                ++dual_texts;
            }
            const bool lower = record->nvals > 0 && record->dual_lower_tol_value;
            const bool upper = record->nvals > 0 && record->dual_upper_tol_value;
            // Dual tolerances are passed on as text items, formatted with the dual precision;
            // either one may be missing.
            if (lower || upper) {
                std::vector<std::string> items;
                std::string name = "Dual Tols: ";
                if (lower) {
                    items.push_back(format_dual_tolerance(record->dual_lower_tol_value[0], dual, first));
                    name += " lower ";
                }
                if (upper) {
                    items.push_back(format_dual_tolerance(record->dual_upper_tol_value[0], dual, first));
                    name += " upper ";
                }
                add_dual_text(dim, items, name);
                ++dual_texts;
            }
            dim->setDualPrecision(dual->linear_precision, 0);
            dim->setDualTolerancePrecision(dual->toler_precision, 0);
            dim->setDualUnit(JtkString(units_are_inch(dual) ? "inches" : "mm"), 0);
        }
        // Must follow the flag reset at the top, since tolerance types 9 and 10 set the basic or
        // reference flag again.
        if (first) set_tolerance_display(dim, record, first->tolerance_type);
    }
    dim->setToleranceLeadingZero(1, 1);
    dim->setDimensionLeadingZero(1, 1);
    dim->setFont(JtkString(get_pmi_font_name(record)), 0);
    dim->setBlanked(0, 1);
    dim->setBold(0, 1);
    dim->setItalic(0, 1);
    set_pmi_text_properties(dim, record, list);

    int primary = 0;
    for (int b = 0; b < record->ntext && record->text; ++b) {
        const Gco_char_block2* block = record->text[b];
        if (!block) continue;
        const int t = block->text_type;
        // Types 15, 19, 20 and 26 fall in neither group, so the affixes already handled above are
        // not added a second time.
        const bool is_primary = (t >= 0 && t <= 11) || t == 22 || t == 23;
        const bool is_dual = (t >= 12 && t <= 14) || (t >= 16 && t <= 18) || t == 21 || t == 24 || t == 25;
        if (!is_primary && !is_dual) continue;
        // A reference, so the increment below reaches the right counter. If the appearance section
        // has already made two dual texts, two more dual blocks fit before the limit.
        int& count = is_primary ? primary : dual_texts;
        if (count >= k_max_dimension_texts) {
            print_debug_msg("Text %d not added - limit of 4 reached\n", b);
            continue;
        }
        const int index = is_primary ? dim->addDimensionText() : dim->addDualDimensionText();
        JtkPMIText* text = index < 0 ? nullptr : is_primary ? dim->addDimensionTextText(index) : dim->addDualDimensionTextText(index);
        // Counted even when the text could not be created, so a failed attempt also uses up a
        // place.
        ++count;
        if (!text) continue;
        text->setName(JtkString(dimension_text_name(t)), 0);
        int item = 0;
        for (int s = 0; s < block->nstxt; ++s) {
            const dimension2_stxt* stxt = block->stxt ? block->stxt[s] : nullptr;
            if (!stxt) continue;
            const std::vector<int> codes = get_stxt_gco_codes(record, b, s);
            const std::string markup = gco_chars_to_pmi_text(codes.data(), (int)codes.size());
            // Empty strings get no item, which is why item is counted apart from s: if string 0 is
            // empty, string 1 becomes item 0 and its format must go there.
            if (markup.empty()) continue;
            text->addItem(JtkString(markup));
            text->setItemFormat(item, 6);
            put_pmi_item_format(text, item, stxt->params);
            ++item;
        }
    }
    // The leaders take their plane from text block 0, so a record without text ends here, before
    // the leaders and the validity message.
    if (record->ntext < 1 || !record->text) return pmi_id_counter;
    put_dimension_leaders(dim, record);
    print_debug_msg("PMI Dimension entity validity %d\n", dim->validate());
    return pmi_id_counter;
}

int put_pmi_surface_finish(JtkHierarchy* part, gco_data* entries, int gco_id, int linked, const attributes* list)
{
    if (!extended_pmi) return pmi_id_counter;
    const dimension2* record = pmi_filler_record(entries, gco_id, linked);
    if (!record) return pmi_id_counter;
    pmi_filler filler;
    init_pmi_filler(&filler, part, JtkPMI_SURFACE_FINISH);
    auto* finish = dynamic_cast<JtkPMISurfaceFinish*>(filler.entity);
    if (!finish) return pmi_id_counter;
    set_pmi_units(finish, record);
    if (record->appearance) {
        const int standard = record->appearance->standard;
        // Standards other than 1, 2, 4 and 5 give 2, whereas put_pmi_dimension leaves an unknown
        // standard unset.
        finish->setStandard(standard == 1 ? 0 : standard == 2 ? 1 : standard == 4 ? 4 : standard == 5 ? 3 : 2, 0);
    }
    finish->setBlanked(0, 1);
    finish->setBold(0, 1);
    finish->setItalic(0, 1);
    finish->setFont(JtkString(get_pmi_font_name(record)), 0);
    finish->setPrecision(2, 0);
    finish->setZeroToleranceDisplay(3, 1);
    finish->setToleranceLeadingZero(0, 1);
    finish->setToleranceTrailingZero(0, 1);
    finish->setLowerDelta(0, 0);
    finish->setUpperDelta(0, 0);
    finish->setBottomExtensionLine(0, 1);
    finish->setInvertText(0, 1);
    // The last digit of the sub type gives the finish type and the tens digit the row of
    // modifiers. For 23, digit 3 sets type 2, and row 2 sets both the modifier and all around to
    // 1.
    const int digit = record->sub_type % 10, tens = (record->sub_type / 10) % 10;
    if (digit >= 1 && digit <= 3) finish->setType(digit - 1, 0);
    const int modifiers[4][2] = {{0, 1}, {1, 0}, {1, 1}, {0, 0}};
    // Keeps tens within the four rows: a negative sub type or one of 40 and above would otherwise
    // index outside the table or pick a row by its tens digit alone.
    if (record->sub_type >= 0 && record->sub_type / 10 <= 3) {
        finish->setModifier(modifiers[tens][0], 0);
        finish->setAllAround(modifiers[tens][1], 0);
    }
    const Gco_char_block2* block = record->ntext > 0 && record->text ? record->text[0] : nullptr;
    // The position of a string decides which property it fills, so an empty string still has to
    // hold its place for those after it. Strings beyond the seventh are ignored, and properties
    // without a string are not set.
    for (int s = 0; block && s < block->nstxt && s < 7; ++s) {
        const std::vector<int> codes = get_stxt_gco_codes(record, 0, s);
        const std::string text = gco_chars_to_pmi_text(codes.data(), (int)codes.size());
        print_debug_msg("Surface Finish stxt[%d] : %s\n", s, text.c_str());
        const JtkString value(text);
        switch (s) {
        case 0: finish->setMaxRoughness(value, 0); break;
        case 1: finish->setMinRoughness(value, 0); break;
        case 2: finish->setMachiningAllowance(value, 0); break;
        case 3: finish->setWavinessHeight(value, 0); break;
        case 4: finish->setRoughnessCutoff(value, 0); break;
        case 5: finish->setRoughnessSpacing(value, 0); break;
        default: {
            const int c = codes.empty() ? 0 : codes[0];
            // The seventh string is judged by its first character code alone, taken before the
            // conversion to markup. 'M' gives 1 and 'X' gives 5; an empty string or another code
            // leaves the lay unset.
            const int lay = c == '=' ? 0 : c == 'M' ? 1 : c == 158 ? 2 : c == 'C' ? 3 : c == 'P' ? 4 : c == 'X' ? 5 : c == 'R' ? 6 : -1;
            if (lay >= 0) finish->setLay(lay, 0);
            break;
        }
        }
    }
    set_pmi_text_properties(finish, record, list);
    put_pmi_leaders(finish, record);
    // The validation result is only logged; an entity reported as invalid stays on the part.
    print_debug_msg("PMI FCF entity validity %d\n", finish->validate());
    return pmi_id_counter;
}
