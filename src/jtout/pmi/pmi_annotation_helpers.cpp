/*
 * Carries the content of dimension2 records over to JT PMI annotations. A filler first picks the
 * record and finds the JT entity on the part; separate setters then copy units, leaders, text
 * properties, outlines and item formats, each independent of the others. Leaders and text
 * properties both read text block 0 and its first string, and turn flat drawing coordinates into
 * 3D points with that block's orientation. The code tables answer -1 for a value without a
 * counterpart, and the setters then leave that property unset.
 */
#include "jtout/pmi/pmi_annotation_helpers.h"

#include "jtout/pmi/pmi_text.h"
#include "model/attributes.h"
#include "model/dimension2_records.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The result is used directly as a print format with index, id and type, so each label must keep
// three %d in that order. Null means a known type that gets no extra line: 116 gives null, 124 its
// own label, and 153 the unknown text.
const char* found_label(int type)
{
    switch (type) {
    case 124: return "Found JtkPMI_DIMENSION index [%d] id %d type id [%d]\n";
    case 126: return "Found JtkPMI_SURFACE_FINISH index [%d] id %d type id [%d]\n";
    case 127: return "Found JtkPMI_FEATURE_CONTROL_FRAME index [%d] id %d type id [%d]\n";
    case 128: return "Found JtkPMI_DATUM_FEATURE_SYMBOL index [%d] id %d type id [%d]\n";
    case 129: return "Found JtkPMI_DATUM_TARGET index [%d] id %d type id [%d]\n";
    case 136: return "Found JtkPMI_NOTE index [%d] id %d type id [%d]\n";
    case 148: return "Found JtkPMI_MODEL_VIEW index [%d] id %d type id [%d]\n";
    case 152: return "Found JtkPMI_VIEW_SET index [%d] id %d type id [%d]\n";
    case 159: return "Found JtkPMI_SECTION index [%d] id %d type id [%d]\n";
    default: break;
    }
    if (type == 116 || type == 122 || type == 123 || type == 125 || (type >= 130 && type <= 135) ||
        (type >= 137 && type <= 147) || type == 151 || (type >= 154 && type <= 158) || (type >= 160 && type <= 162))
        return nullptr;
    return "Found unknown PMI type index [%d] id %d type id [%d]\n";
}

// Outline type and visibility per frame type 0 .. 19.
const int k_outline[20][2] = {{11, 0}, {8, 1},  {10, 1}, {9, 1}, {12, 1}, {12, 1}, {13, 1}, {2, 0}, {1, 1}, {1, 1},
                              {1, 1},  {1, 1},  {5, 1},  {7, 1}, {12, 1}, {6, 1},  {20, 1}, {12, 1}, {2, 1}, {5, 1}};

// Collects the numeric text of one string's codes; false when a code marks it as not numeric.
bool scan_number(const dimension2_stxt* stxt, std::string* text)
{
    // Cleared first because callers reuse or test the string. On a false result it may hold a
    // partial number and must not be used.
    text->clear();
    bool numeric = true;
    const int n = stxt->string ? stxt->string->nchars : 0;
    const int32_t* codes = stxt->string ? stxt->string->chars : nullptr;
    for (int i = 0; codes && i < n; ++i) {
        const int c = codes[i];
        // A decimal comma (44) is stored as a point, so the codes of 12,5 give "12.5". Characters
        // past the 255th are dropped without making the string non-numeric.
        if (c == 44 || c == '.' || (c >= '0' && c <= '9')) {
            if (text->size() < 255) text->push_back(c == 44 ? '.' : (char)c);
            continue;
        }
        // An S counts as harmless only when code 131 follows, and the two are skipped together. An
        // S on its own falls through and makes the string non-numeric.
        if (c == 'S' && i + 1 < n && codes[i + 1] == 131) {
            ++i;
            continue;
        }
        if (c == 131 || c == 150) continue;
        // These codes end the number without spoiling it: 25, then 167, then further digits gives
        // "25". An unlisted code, in contrast, rejects the whole string.
        if (c == 167 || c == 168 || c == 169 || c == 170 || c == 173 || c == 174 || c == 175 || c == 188) break;
        numeric = false;
        break;
    }
    // A string made only of skipped codes has no digits and is not a number either.
    return numeric && !text->empty();
}

} // namespace

const dimension2* pmi_filler_record(gco_data* entries, int gco_id, int linked)
{
    // A positive linked id takes precedence: gco_id 7 with linked 12 reads entry 12, while linked
    // 0 or -1 reads entry 7. No upper bound is tested, so the caller must pass ids that lie inside
    // entries.
    const int id = linked > 0 && linked != gco_id ? linked : gco_id;
    if (!entries || id < 0) return nullptr;
    const gco_data& entry = entries[id];
    if (!entry.header || entry.header->type != GCO_DIMENSION2 || !entry.data) return nullptr;
    return static_cast<const dimension2*>(entry.data);
}

// The loop does not stop at a match, so among several entities of the type the one with the
// highest index is returned. Null when there is none or the node is not a unit hierarchy.
JtkPMIEntity* find_pmi_entity_of_type(JtkHierarchy* part, int type)
{
    auto* node = dynamic_cast<JtkUnitHierarchy*>(part);
    if (!node) return nullptr;
    JtkPMIEntity* found = nullptr;
    const int count = node->numPMI(JtkPMI_GENERIC);
    for (int i = 0; i < count; ++i) {
        JtkPMIEntity* e = node->getPMI(i, JtkPMI_GENERIC);
        if (!e) {
            print_debug_msg("Cant get PMI entity from PMI index [%d]\n", i);
            continue;
        }
        const int t = e->getPMIType();
        print_debug_msg("PMI index [%d] id %d type id [%d]\n", i, e->getId(), t);
        if (const char* label = found_label(t)) print_debug_msg(label, i, e->getId(), t);
        if (t == type) found = e;
    }
    if (found) print_debug_msg("Returning PMI id %d type id [%d]\n", found->getId(), found->getPMIType());
    return found;
}

// entity is left null when the part has no PMI of that type, so callers must test it before use.
void init_pmi_filler(pmi_filler* filler, JtkHierarchy* part, int type)
{
    filler->part = part;
    filler->entity = find_pmi_entity_of_type(part, type);
}

// The accountability id is set even without a record. The units come from the record's first value
// format, and from the part's units_factor when that names neither MM nor IN.
void set_pmi_units(JtkPMIAnnotationBase* annotation, const dimension2* record)
{
    if (!annotation) return;
    annotation->setAccountabilityId(annotation->getId(), 1);
    if (!record || !record->appearance || !record->appearance->first_value) return;
    const dimension2_value_format* f = record->appearance->first_value;
    // Set before the units are decided, so it holds even when the units turn out invalid. Every
    // separator other than a point counts as a comma.
    annotation->setCommaAsDecimal(f->decimal_separator != '.', 1);
    int code;
    if (std::strcmp(f->units, "MM") == 0) {
        code = 1;
    } else if (std::strcmp(f->units, "IN") == 0) {
        code = 2;
    } else {
        print_info_msg("INFO : Units not set for PMI - using part units (%f)\n", units_factor);
        // The factor is compared with a tolerance because it is a floating-point value: 25.3995 is
        // within 0.001 of 25.4 and gives code 2, the same as IN. A factor of 1 gives the same code
        // as MM.
        if (std::fabs(units_factor - 25.4) < 0.001) code = 2;
        else if (std::fabs(units_factor - 1000) < 0.1) code = 0;
        else if (std::fabs(units_factor - 1) < 0.0001) code = 1;
        else {
            print_error_msg("ERROR: Part units (%f) invalid for JT PMI\n", units_factor);
            return;
        }
    }
    annotation->setUnits(code, 0);
}

void put_pmi_text_outline(JtkPMIText* text, const Gco_char_block2* block)
{
    if (!text || !block || !block->frame) return;
    const int type = block->frame->type;
    // Guards the table lookup below; its bounds must grow together with k_outline. Frame type 4,
    // for instance, reads {12, 1}, and type 20 adds no outline.
    if (type < 0 || type >= 20) return;
    JtkPMIOutline* outline = text->addOutline();
    if (!outline) return;
    outline->setType(k_outline[type][0], k_outline[type][1]);
    // Without semantic PMI the outline gets its type only; the remaining properties are left
    // untouched.
    if (!semantic_pmi) return;
    outline->setStyle(6, 0);
    outline->setThickness(0, 0);
    outline->setColour(JtkString("0x00FF0000"), 0);
    outline->setVisible(0, 1);
    outline->setWidth(1, 10, 0);
}

std::string get_pmi_font_name(const dimension2* record)
{
    if (!record || record->ntext < 1 || !record->text || !record->text[0] || record->text[0]->nstxt < 1 ||
        !record->text[0]->stxt || !record->text[0]->stxt[0])
        return "blockfont";
    const char* name = record->text[0]->stxt[0]->params.font_name;
    // The name may fill the whole field without a terminating zero, so its length is bounded.
    return std::string(name, strnlen(name, DIM2_FONT_NAME_LEN));
}

// With block_index 0 or more, the first non-empty string of that block decides, or only string
// string_index when that is not negative. With a negative block_index the whole record is searched
// for a number. *numeric is 1 only when a number was found; the fallback "0.0" leaves it 0, which
// tells it from a real zero.
std::string get_dimension2_value_text(const dimension2* record, int block_index, int string_index, int* numeric)
{
    *numeric = 0;
    if (!record || !record->text) return "0.0";
    if (block_index >= 0) {
        if (block_index >= record->ntext || !record->text[block_index]) return "0.0";
        const Gco_char_block2* block = record->text[block_index];
        for (int s = 0; s < block->nstxt; ++s) {
            if (string_index >= 0 && s != string_index) continue;
            const dimension2_stxt* stxt = block->stxt ? block->stxt[s] : nullptr;
            if (!stxt || !stxt->string || stxt->string->nchars <= 0) continue;
            std::string text;
            if (scan_number(stxt, &text)) {
                *numeric = 1;
                return text;
            }
            // Not a number: the codes are handed back cut to single bytes, and *numeric stays 0.
            std::string raw;
            for (int i = 0; i < stxt->string->nchars; ++i) raw.push_back((char)stxt->string->chars[i]);
            return raw;
        }
        return "0.0";
    }
    std::string by_type[3];   // value blocks, simple blocks, any block
    for (int b = 0; b < record->ntext; ++b) {
        const Gco_char_block2* block = record->text[b];
        if (!block) continue;
        std::string last;
        for (int s = 0; s < block->nstxt; ++s) {
            const dimension2_stxt* stxt = block->stxt ? block->stxt[s] : nullptr;
            std::string text;
            // A later numeric string replaces an earlier one, so the last number of a block
            // represents it.
            if (stxt && scan_number(stxt, &text)) last = text;
        }
        if (last.empty()) continue;
        // For each kind the first block with a number is kept. With "10" in a block of text_type 0
        // and "25,4" in a later one of text_type 1, the result is "25.4", because the order of
        // by_type outranks the order of the blocks.
        if (block->text_type == 1 && by_type[0].empty()) by_type[0] = last;
        if (block->text_type == 0 && by_type[1].empty()) by_type[1] = last;
        if (by_type[2].empty()) by_type[2] = last;
    }
    for (const std::string& text : by_type)
        if (!text.empty()) {
            *numeric = 1;
            return text;
        }
    return "0.0";
}

namespace {

// Text block 0 and its first string, with the info lines of a record that lacks them.
bool first_block_and_string(const dimension2* record, const Gco_char_block2** block, const dimension2_stxt** stxt)
{
    if (!record || record->ntext < 1 || !record->text || !record->text[0]) {
        print_info_msg("No text block in dimension2 entity\n");
        return false;
    }
    *block = record->text[0];
    // Checked once here so that the callers can read the first string and its parameters without
    // further tests.
    if ((*block)->nstxt < 1 || !(*block)->stxt || !(*block)->stxt[0]) {
        print_info_msg("No sub-text block in dimension2 entity\n");
        return false;
    }
    *stxt = (*block)->stxt[0];
    return true;
}

} // namespace

// Rotates only: the block's origin is not added, so callers add it to a and b beforehand where
// they want it. With orient rows {0,-1,0}, {1,0,0}, {0,0,1} the point (2, 0, 5) becomes (0, 2, 5).
void pmi_block_point(const Gco_char_block2* block, double a, double b, double c, double* out)
{
    for (int r = 0; r < 3; ++r) out[r] = a * block->orient[r][0] + b * block->orient[r][1] + c * block->orient[r][2];
}

// -1 means no counterpart, and callers then skip the setter.
int pmi_line_thickness_of_density(int density)
{
    switch (density) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return -1;
    }
}

// Fonts -1, 0 and 8 share line type 0. The input -1 is therefore a valid font, while a result of
// -1 means that nothing should be set.
int pmi_line_type_of_font(int line_font)
{
    switch (line_font) {
    case -1: case 0: case 8: return 0;
    case 1: return 6;
    case 2: return 5;
    case 3: return 4;
    case 4: return 7;
    case 5: return 2;
    case 6: return 1;
    case 7: return 3;
    default: return -1;
    }
}

void put_pmi_leaders(JtkPMIAnnotationBase* annotation, const dimension2* record)
{
    if (!annotation) return;
    const Gco_char_block2* block = nullptr;
    const dimension2_stxt* first = nullptr;
    if (!first_block_and_string(record, &block, &first)) return;
    // The lines are flat, so the block's depth serves as their third coordinate before the
    // rotation.
    const double z0 = block->origin[2];
    std::vector<const dimension2_graphic*> leaders;
    for (int i = 0; i < record->ngraphics; ++i) {
        const dimension2_graphic* g = record->graphics ? record->graphics[i] : nullptr;
        if (g && g->type == 2 && g->sub_type == DIM2_GRAPHIC_LINE) leaders.push_back(g);
    }
    const int n = (int)leaders.size();
    for (int k = 0; k < n; ++k) {
        const dimension2_graphic* g = leaders[k];
        double start[3], end[3];
        pmi_block_point(block, g->dim_graphics.dim_line.start[0], g->dim_graphics.dim_line.start[1], z0, start);
        pmi_block_point(block, g->dim_graphics.dim_line.end[0], g->dim_graphics.dim_line.end[1], z0, end);
        // The first test keeps a single line as a leader, although it is also the last one.
        if (k == 0 || k < n - 1) {
            annotation->addLeader(1);
            if (g->colour >= 0) annotation->setLeaderColour(k, JtkString(format_pmi_colour(g->colour)), 1);
            annotation->setLeaderTerminator(k, start, 1);
            const int thickness = pmi_line_thickness_of_density(g->line_density);
            if (thickness >= 0) annotation->setLeaderLineThickness(k, thickness, 1);
            const int line_type = pmi_line_type_of_font(g->line_font);
            if (line_type >= 0) annotation->setLeaderLineType(k, line_type, 1);
            // Used when there is no end symbol or its length is not positive: about 30 degrees and
            // 3.5.
            double angle = 0.5235867, length = 3.5;
            // k counts the filtered leader lines, not the record's graphics, so symbol k is paired
            // with the k-th leader line.
            if (k < record->nsymbols && record->term_symbols && record->term_symbols[k]) {
                const dimension2_symbol* symbol = record->term_symbols[k];
                if (symbol->length > 0) {
                    // The full opening angle, twice the half angle whose tangent is (diam / 2) /
                    // length. diam 2 and length 3 give 2 * atan2(2, 6), about 0.64 radians or 37
                    // degrees.
                    angle = 2 * std::atan2(symbol->diam, 2 * symbol->length);
                    length = symbol->length;
                }
                annotation->setLeaderArrowPlacement(k, symbol->symbol_in == 0 ? 1 : 0, 1);
                const int arrow_thickness = pmi_line_thickness_of_density(symbol->line_density);
                if (arrow_thickness >= 0) annotation->setLeaderArrowLineThickness(k, arrow_thickness, 1);
                const int arrow_line = pmi_line_type_of_font(symbol->line_font);
                if (arrow_line >= 0) annotation->setLeaderArrowLineType(k, arrow_line, 1);
                if (symbol->colour >= 0)
                    annotation->setLeaderArrowColour(k, JtkString(format_pmi_colour(symbol->colour)), 1);
                int arrow = -1;
                // Type 1 is split further by its sub-type, and an unknown sub-type sets no arrow.
                // Types other than 1 and 5 share arrow 3.
                if (symbol->type == 5) arrow = 19;
                else if (symbol->type == 1) arrow = symbol->sub_type == 1 ? 1 : symbol->sub_type == 2 ? 0 : symbol->sub_type == 3 ? 2 : -1;
                else arrow = 3;
                if (arrow >= 0) annotation->setLeaderArrowType(k, arrow, 1);
            }
            annotation->setLeaderArrowAngle(k, angle, 1);
            annotation->setLeaderArrowLength(k, length, 1);
            // ngraphics counts all graphics of the record, so the stub is zeroed only when this
            // line is the sole one.
            if (record->ngraphics == 1) annotation->setLeaderStubLength(k, 0, 1);
        }
        if (k == n - 1 && k > 0) {
            const double d[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
            annotation->setLeaderStubLength(0, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1);
        }
    }
    if (n == 0) {
        // Without leader lines there is no leader 0, so the stub direction below must not be
        // reached.
        annotation->setAttachmentType(8, 1);
        return;
    }
    annotation->setAttachmentType(3, 1);
    // Compares the text's x, taken half the width in from its start, with the end of the last
    // line. Origins 10 and 2 with width 6 give 15: a line ending at 12 gives direction 0, one
    // ending at 20 gives 1. Both values are unrotated block coordinates.
    const double text_x = block->origin[0] + first->origin[0] + first->params.width / 2;
    annotation->setLeaderStubDirection(0, text_x > leaders[n - 1]->dim_graphics.dim_line.end[0] ? 0 : 1, 1);
}

void set_pmi_text_properties(JtkPMIAnnotationBase* annotation, const dimension2* record, const attributes* list)
{
    if (!annotation) return;
    const Gco_char_block2* block = nullptr;
    const dimension2_stxt* stxt = nullptr;
    if (!first_block_and_string(record, &block, &stxt)) return;
    const dimension2_stxt_params& p = stxt->params;
    // A string without a width has no aspect ratio (the quotient would be infinite).
    if (p.width > 0) annotation->setTextAspect(p.height / p.width, 1);
    annotation->setTextHeight(p.height, 1);
    // Dimension type 12 ignores the record's spacing. For the others the stored value is an
    // addition to 1, so 0.25 becomes a factor of 1.25.
    if (record->dim_type == 12) {
        annotation->setLineFactor(1, 1);
        annotation->setSpaceFactor(1, 1);
    } else {
        annotation->setLineFactor(1 + p.line_spacing, 1);
        annotation->setSpaceFactor(1 + p.inter_char_spacing, 1);
    }
    annotation->setTextColour(JtkString(format_pmi_colour(p.colour)), 0);
    const int thickness = pmi_line_thickness_of_density(p.text_density);
    if (thickness >= 0) annotation->setTextThickness(thickness, 1);
    // Other justification letters leave the annotation's setting as it is.
    switch (block->params.justification) {
    case 'l': annotation->setJustification(2, 1); break;
    case 'r': annotation->setJustification(0, 1); break;
    case 'c': annotation->setJustification(1, 1); break;
    default: break;
    }
    const int kind = record->dim_type;
    double bx = block->origin[0], by = block->origin[1];
    // For these kinds the string's own offset is used without the block's x and y; the block's
    // depth still applies.
    if ((kind >= 0 && kind <= 4) || kind == 11 || kind == 12) bx = by = 0;
    // Zeroed so that the values are defined when the attribute is absent. They are used as four x,
    // y pairs, the corners of a frame.
    double a[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const bool framed = get_attribute_444445_values(const_cast<attributes*>(list), a) == 1;
    // Half the way from the first corner to the last, which shifts the text origin by half the
    // frame: a[0] = 10 and a[6] = 30 give dx = 10.
    const double dx = framed ? (a[6] - a[0]) / 2 : 0, dy = framed ? (a[7] - a[1]) / 2 : 0;
    const double z0 = block->origin[2];
    double origin[3];
    pmi_block_point(block, bx + stxt->origin[0] + dx, by + stxt->origin[1] + dy, z0, origin);
    annotation->setTextOrigin(origin, 1);
    if (semantic_pmi) {
        double x_point[3], y_point[3];
        // The second and third corners, rotated like the origin so that all three points share one
        // space.
        pmi_block_point(block, a[2], a[3], z0, x_point);
        pmi_block_point(block, a[4], a[5], z0, y_point);
        annotation->setVisualFrame(origin, x_point, y_point);
        annotation->setVisualTextHeight(8);
    }
    // The first source that applies wins: the frame's first edge, then the block's base angle,
    // then its orientation, else the x axis.
    double direction[3] = {1, 0, 0};
    if (framed) {
        double angle = std::atan2(a[3] - a[1], a[2] - a[0]);
        // A tilted edge gets half a turn added, while one within 0.001 of the x axis keeps its
        // direction. An edge at 90 degrees thus gives (0, -1).
        if (std::fabs(angle) > 0.001) angle += M_PI;
        direction[0] = std::cos(angle);
        direction[1] = std::sin(angle);
    } else if (std::fabs(block->params.base_angle) > 0.001) {
        direction[0] = std::cos(block->params.base_angle + M_PI);
        direction[1] = std::sin(block->params.base_angle + M_PI);
    } else if (std::fabs(block->orient[0][0]) > 0.001 && std::fabs(block->orient[0][0]) < 0.999) {
        // The first column of the orientation is the rotated x axis, the same vector that
        // pmi_block_point gives for (1, 0, 0).
        direction[0] = block->orient[0][0];
        direction[1] = block->orient[1][0];
        direction[2] = block->orient[2][0];
    }
    annotation->setTextDirection(direction, 1);
}

// Formats one item of a text; text must not be null. Spacings go in as stored here, without the 1
// that set_pmi_text_properties adds.
void put_pmi_item_format(JtkPMIText* text, int item, const dimension2_stxt_params& p)
{
    text->setItemTextHeight(item, p.height);
    // Font id 0 leaves the item's font unset.
    if (p.font_id != 0)
        text->setItemFont(item, JtkString(std::string(p.font_name, strnlen(p.font_name, DIM2_FONT_NAME_LEN))));
    // Density is expressed as bold here, and only density 2 counts.
    if (p.text_density == 2) text->setItemBold(item, 1);
    text->setItemSpaceFactor(item, p.inter_char_spacing);
    text->setItemLineFactor(item, p.line_spacing);
    if (p.slant != 0) {
        text->setItemItalic(item, 1);
        text->setItemItalicAngle(item, p.slant);
    }
    text->setItemTextColour(item, JtkString(format_pmi_item_colour(p.colour)));
    // A width of practically zero would make the ratio infinite or huge, so the aspect is then
    // left unset.
    if (p.width > 1e-6) text->setItemTextAspect(item, p.height / p.width);
}
