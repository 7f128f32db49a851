/*
 * Fills the semantic fields of JT notes, datum feature symbols and datum targets from a dimension2
 * record. The three entry points share one path: the settings are checked, the record is looked
 * up, init_pmi_filler supplies the entity, and units, texts, style, properties and leaders are
 * then set on it. A missing record or an entity of another class ends the work early. Every path
 * returns pmi_id_counter, so the result does not tell a caller whether anything was filled.
 */
#include "jtout/pmi/pmi_notes.h"

#include "jtout/pmi/pmi_annotation_helpers.h"
#include "jtout/pmi/pmi_ids.h"
#include "jtout/pmi/pmi_text.h"
#include "model/dimension2_records.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The stxt's gco codes (UTF-8 strings mapped).
std::vector<int> stxt_codes(const dimension2* record, int b, int s) { return get_stxt_gco_codes(record, b, s); }

// Only the font comes from the record; the blanked, bold and italic flags are passed as 0 for
// notes, datum symbols and datum targets alike.
void set_common_text_style(JtkPMIAnnotationBase* annotation, const dimension2* record)
{
    annotation->setBlanked(0, 1);
    annotation->setBold(0, 1);
    annotation->setItalic(0, 1);
    annotation->setFont(JtkString(get_pmi_font_name(record)), 0);
}

} // namespace

// Either setting lets a note through, while the two datum functions need extended_pmi. Each
// non-empty stxt becomes one item of `text`, and `item` must stay equal to the index of the next
// item to be added, because the setItem calls address items by it.
int put_pmi_note(JtkHierarchy* part, gco_data* entries, int gco_id, int linked, const attributes* list)
{
    if (!extended_pmi && !semantic_pmi) return pmi_id_counter;
    const dimension2* record = pmi_filler_record(entries, gco_id, linked);
    if (!record) return pmi_id_counter;
    if (semantic_pmi) JtkEntityFactory::createPMI(JtkPMI_NOTE, dynamic_cast<JtkPart*>(part));
    pmi_filler filler;
    init_pmi_filler(&filler, part, JtkPMI_NOTE);
    auto* note = dynamic_cast<JtkPMINote*>(filler.entity);
    if (!note) return pmi_id_counter;
    set_pmi_units(note, record);
    note->setIdentifier(JtkString("note identifier"), 0);
    note->setRevision(JtkString("note revision ..."), 0);
    JtkPMIText* text = note->addText();
    text->setName(JtkString("note text"), 0);
    int item = 0;
    // -1 means that no stxt has been seen yet, so the first one gets no separator. The value
    // carries over from block to block.
    int previous_line = -1;
    bool outlined = false;
    for (int b = 0; b < record->ntext; ++b) {
        const Gco_char_block2* block = record->text ? record->text[b] : nullptr;
        if (!block) continue;
        put_pmi_text_outline(text, block);
        for (int s = 0; s < block->nstxt; ++s) {
            const dimension2_stxt* stxt = block->stxt ? block->stxt[s] : nullptr;
            if (!stxt) continue;
            if (previous_line >= 0 && previous_line < stxt->nline) {
                text->addItem(JtkString("/n"));
                text->setItemFormat(item, 6);
                ++item;
            }
            const std::vector<int> codes = stxt_codes(record, b, s);
            const std::string markup = gco_chars_to_pmi_text(codes.data(), (int)codes.size());
            // An stxt without markup adds no item, yet its line number still becomes previous_line
            // below.
            if (!markup.empty()) {
                text->addItem(JtkString(markup));
                text->setItemFormat(item, 6);
                if (semantic_pmi) {
                    const double origin[3] = {0, 0, 0}, x_point[3] = {4, 0, 0}, y_point[3] = {3, 1, 0};
                    note->setVisualFrame(origin, x_point, y_point);
                    note->setVisualTextHeight(1);
                    const double placement[6] = {5, 0, 0, 0, 1, 1};
                    note->addVisualTextData(JtkString(markup), placement, 0, 0.0, 0);
                    note->setName(JtkString("Note_NAME"));
                }
                put_pmi_item_format(text, item, stxt->params);
                text->setItemSymbol(item, 0);
                // The flag sits outside both loops, so this outline is added once for the note, at
                // its first non-empty stxt.
                if (!outlined) {
                    JtkPMIOutline* outline = text->addOutline();
                    outline->setType(1, 1);
                    outlined = true;
                }
                text->setItemLanguage(item, JtkString("English"));
                text->setItemTextThickness(item, 1);
                text->setItemUnderline(item, 1);
                ++item;
            }
            previous_line = stxt->nline;
        }
    }
    note->addText();
    set_common_text_style(note, record);
    set_pmi_text_properties(note, record, list);
    put_pmi_leaders(note, record);
    // The result of validate() only feeds the debug message; a failed check does not change the
    // flow or the return.
    print_debug_msg("PMI NOTE entity validity %d\n", note->validate());
    note->getCadType();
    return pmi_id_counter;
}

// Reads the first text block only. Without one no label is set, but style, properties and leaders
// are still written.
int put_pmi_datum_feature_symbol(JtkHierarchy* part, gco_data* entries, int gco_id, int linked,
                                 const attributes* list)
{
    if (!extended_pmi) return pmi_id_counter;
    const dimension2* record = pmi_filler_record(entries, gco_id, linked);
    if (!record) return pmi_id_counter;
    pmi_filler filler;
    init_pmi_filler(&filler, part, JtkPMI_DATUM_FEATURE_SYMBOL);
    auto* symbol = dynamic_cast<JtkPMIDatumFeatureSymbol*>(filler.entity);
    if (!symbol) return pmi_id_counter;
    set_pmi_units(symbol, record);
    symbol->setIndividuallyApplied(1, 0);
    set_common_text_style(symbol, record);
    const Gco_char_block2* block = record->ntext > 0 && record->text ? record->text[0] : nullptr;
    for (int s = 0; block && s < block->nstxt; ++s) {
        const std::vector<int> codes = stxt_codes(record, 0, s);
        const std::string label = gco_chars_to_pmi_text(codes.data(), (int)codes.size());
        // Runs for each stxt, so the last non-empty one decides: "A" followed by "B" makes "B" the
        // last label passed.
        if (!label.empty()) symbol->setLabel(JtkString(label), 0);
    }
    set_pmi_text_properties(symbol, record, list);
    put_pmi_leaders(symbol, record);
    print_debug_msg("PMI FCF entity validity %d\n", symbol->validate());
    return pmi_id_counter;
}

int put_pmi_datum_target(JtkHierarchy* part, gco_data* entries, int gco_id, int linked, const attributes* list)
{
    if (!extended_pmi) return pmi_id_counter;
    const dimension2* record = pmi_filler_record(entries, gco_id, linked);
    if (!record) return pmi_id_counter;
    pmi_filler filler;
    init_pmi_filler(&filler, part, JtkPMI_DATUM_TARGET);
    auto* target = dynamic_cast<JtkPMIDatumTarget*>(filler.entity);
    if (!target) return pmi_id_counter;
    set_pmi_units(target, record);
    set_common_text_style(target, record);
    target->setMovable(0, 0);
    bool circular = false;
    std::string size_line;
    for (int b = 0; b < record->ntext; ++b) {
        const Gco_char_block2* block = record->text ? record->text[b] : nullptr;
        if (!block) continue;
        for (int s = 0; s < block->nstxt; ++s) {
            const dimension2_stxt* stxt = block->stxt ? block->stxt[s] : nullptr;
            if (!stxt) continue;
            const std::vector<int> codes = stxt_codes(record, b, s);
            if (stxt->nline == 2 && !codes.empty()) {
                std::string text = gco_chars_to_pmi_text(codes.data(), (int)codes.size());
                if (text.size() > 255) text.resize(255);
                // The label is the text before the first digit: "A1" gives label "A" and index 1.
                // Without a digit the search returns npos, so substr takes the whole text and the
                // index stays 0.
                const size_t digit = text.find_first_of("0123456789");
                const std::string label = text.substr(0, digit);
                long index = 0;
                // Gathers digits after later letters too, so "A1B2" gives 12. The bound lets the
                // value reach at most 999999999, which still fits a 32-bit int at the cast below.
                for (char c : text)
                    if (c >= '0' && c <= '9' && index < 100000000L) index = index * 10 + (c - '0');
                target->setLabel(JtkString(label), 0);
                target->setIndex((int)index, 0);
            } else if (stxt->nline == 1) {
                size_line.clear();
                for (int c : codes) {
                    if (size_line.size() >= 255) break;
                    // Code 131 marks the target as circular and is stored as a blank, which %lf
                    // skips: 131 followed by "10" gives " 10" and a diameter of 10.
                    if (c == 131) {
                        size_line.push_back(' ');
                        circular = true;
                    } else {
                        size_line.push_back((char)c);
                    }
                }
            }
        }
        target->setInnerDiameter(0, 0);
        if (circular) {
            // Stays 0 when the size line does not begin with a number.
            double value = 0;
            std::sscanf(size_line.c_str(), "%lf", &value);
            target->setType(3, 0);
            target->setDiameter(value, 0);
        } else {
            target->setType(4, 0);
        }
        if (block->frame) {
            target->setLength(block->frame->length, 0);
            target->setWidth(block->frame->height, 0);
        }
    }
    set_pmi_text_properties(target, record, list);
    put_pmi_leaders(target, record);
    print_debug_msg("PMI Datum Target entity validity %d\n", target->validate());
    return pmi_id_counter;
}
