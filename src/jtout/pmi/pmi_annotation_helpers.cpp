#include "jtout/pmi/pmi_annotation_helpers.h"

#include "model/dimension2_records.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <cmath>
#include <cstring>

namespace {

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
    text->clear();
    bool numeric = true;
    const int n = stxt->string ? stxt->string->nchars : 0;
    const int32_t* codes = stxt->string ? stxt->string->chars : nullptr;
    for (int i = 0; codes && i < n; ++i) {
        const int c = codes[i];
        if (c == 44 || c == '.' || (c >= '0' && c <= '9')) {
            if (text->size() < 255) text->push_back(c == 44 ? '.' : (char)c);
            continue;
        }
        if (c == 'S' && i + 1 < n && codes[i + 1] == 131) {
            ++i;
            continue;
        }
        if (c == 131 || c == 150) continue;
        if (c == 167 || c == 168 || c == 169 || c == 170 || c == 173 || c == 174 || c == 175 || c == 188) break;
        numeric = false;
        break;
    }
    return numeric && !text->empty();
}

} // namespace

JtkPMIEntity* find_pmi_entity_of_type(JtkHierarchy* part, int type)
{
    auto* node = dynamic_cast<JtkPart*>(part);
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

void init_pmi_filler(pmi_filler* filler, JtkHierarchy* part, int type)
{
    filler->part = part;
    filler->entity = find_pmi_entity_of_type(part, type);
}

void set_pmi_units(JtkPMIAnnotationBase* annotation, const dimension2* record)
{
    if (!annotation) return;
    annotation->setAccountabilityId(annotation->getId(), 1);
    if (!record || !record->appearance || !record->appearance->first_value) return;
    const dimension2_value_format* f = record->appearance->first_value;
    annotation->setCommaAsDecimal(f->decimal_separator != '.', 1);
    int code;
    if (std::strcmp(f->units, "MM") == 0) {
        code = 1;
    } else if (std::strcmp(f->units, "IN") == 0) {
        code = 2;
    } else {
        print_info_msg("INFO : Units not set for PMI - using part units (%f)\n", units_factor);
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
    if (type < 0 || type >= 20) return;
    JtkPMIOutline* outline = text->addOutline();
    if (!outline) return;
    outline->setType(k_outline[type][0], k_outline[type][1]);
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
    return std::string(name, strnlen(name, DIM2_FONT_NAME_LEN));
}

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
            if (stxt && scan_number(stxt, &text)) last = text;
        }
        if (last.empty()) continue;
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
