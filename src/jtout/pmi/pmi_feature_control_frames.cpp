/*
 * Builds a feature control frame from the texts of the linked dimension2 record. Each block is
 * read as rows: a string of one code opens a row, the next string on the same line fills a
 * tolerance compartment, and up to three more fill its datum references. The first string that
 * does not fit this pattern turns the rest of the block into free texts. Compartments must exist
 * before their datums are filled, and the units are settled after the blocks are read, since
 * filling a compartment can change them.
 */
#include "jtout/pmi/pmi_feature_control_frames.h"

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
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Counted over the whole frame, not per block.
const int k_max_fcf_texts = 4;
const size_t k_max_fcf_run = 255;

const dimension2_stxt* fcf_stxt(const dimension2* record, int b, int s)
{
    // Covers a missing text array, block or string list and an s past the end; b must be below
    // ntext.
    const Gco_char_block2* block = record->text ? record->text[b] : nullptr;
    return block && block->stxt && s < block->nstxt ? block->stxt[s] : nullptr;
}

// The run of digits, commas and points from position i on; i moves past it.
std::string fcf_number_run(const std::vector<int>& codes, size_t* i)
{
    std::string run;
    while (*i < codes.size()) {
        const int c = codes[*i];
        if (!((c >= '0' && c <= '9') || c == ',' || c == '.')) break;
        // Characters past the limit are dropped but still consumed, so the caller resumes after
        // the whole run.
        if (run.size() < k_max_fcf_run) run.push_back((char)c);
        ++*i;
    }
    return run;
}

// Value, precision and the tolerance codes of compartment c from string s of block b.
void fill_compartment(JtkPMIFeatureControlFrame* frame, const dimension2* record, int b, int s, int c)
{
    int numeric = 0;
    std::string text = get_dimension2_value_text(record, b, s, &numeric);
    int precision = 0;
    if (numeric) {
        // The precision is the number of characters after the last point: "0.05" gives 2, "12"
        // gives 0.
        const size_t point = text.rfind('.');
        precision = point == std::string::npos ? 0 : (int)(text.size() - point - 1);
        double value = std::atof(text.c_str());
        // For the factors 25.4, 1 and 1000 the value stays as it is and just the unit code
        // differs. Any other factor takes the code of factor 1, so the value must be scaled to
        // match: with factor 10, "0.25" becomes 2.5 and is written with two decimals as "2.50".
        if (std::fabs(units_factor - 25.4) < 0.001) {
            frame->setUnits(2, 0);
        } else if (std::fabs(units_factor - 1) < 0.0001) {
            frame->setUnits(1, 0);
        } else if (std::fabs(units_factor - 1000) < 0.1) {
            frame->setUnits(0, 0);
        } else {
            frame->setUnits(1, 0);
            value *= units_factor;
        }
        text = format_fixed(value, precision);
    } else if (text.size() > k_max_fcf_run) {
        text.resize(k_max_fcf_run);
    }
    frame->setToleranceCompartmentValue(c, JtkString(text), 0);
    frame->setToleranceCompartmentPrecision(c, precision, 0);
    frame->setToleranceCompartmentProjected(c, 0, 0);
    frame->setToleranceCompartmentTangentPlane(c, 0, 0);
    // All three references are added even if the row names fewer, so that indexes 0 to 2 exist
    // when fill_datum_reference sets them.
    for (int g = 0; g < 3; ++g) frame->addToleranceCompartmentDatum(c, 0);

    const std::vector<int> codes = get_stxt_gco_codes(record, b, s);
    // The codes come after the defaults above and override them. Digits of the value itself fall
    // through to the default case.
    for (size_t i = 0; i < codes.size();) {
        const int code = codes[i++];
        switch (code) {
        case 'S':
            // The pair is consumed together; otherwise the 131 would be read next and set the
            // shape back to 0. An 'S' on its own changes nothing.
            if (i < codes.size() && codes[i] == 131) {
                frame->setToleranceCompartmentZoneShape(c, 1, 0);
                ++i;
            }
            break;
        case 131: frame->setToleranceCompartmentZoneShape(c, 0, 0); break;
        case 150: frame->setToleranceCompartmentZoneShape(c, 2, 0); break;
        case 167: frame->setToleranceCompartmentModifier(c, 1, 0); break;
        case 168: frame->setToleranceCompartmentModifier(c, 2, 0); break;
        case 169: frame->setToleranceCompartmentModifier(c, 0, 0); break;
        case 170: {
            frame->setToleranceCompartmentProjected(c, 1, 0);
            // Takes the number that directly follows the code and moves i past it: 170 followed by
            // "10.5" gives the value "10.5". Without a number just the flag is set.
            const std::string run = fcf_number_run(codes, &i);
            if (!run.empty()) frame->setToleranceCompartmentProjectedValue(c, JtkString(run), 0);
            break;
        }
        case 173: frame->addToleranceCompartmentStatistical(c, 0); break;
        case 174: frame->setToleranceCompartmentTangentPlane(c, 1, 0); break;
        case 175: frame->addToleranceCompartmentFreeState(c, 0); break;
        case 188: {
            frame->setToleranceCompartmentUnequal(c, 1, 0);
            frame->setToleranceCompartmentUnequalDisplay(c, 0, 0);
            const std::string run = fcf_number_run(codes, &i);
            if (!run.empty()) frame->setToleranceCompartmentUnequalValue(c, JtkString(run), 0);
            break;
        }
        default: break;
        }
    }
}

// Datum reference g (0 A, 1 B, 2 C) of compartment c: its label and modifiers.
void fill_datum_reference(JtkPMIFeatureControlFrame* frame, const dimension2* record, int b, int s, int c, int g)
{
    std::string label;
    for (int code : get_stxt_gco_codes(record, b, s)) {
        // The hyphen is kept in the first reference alone: "A-B" stays "A-B" for g = 0 but becomes
        // "AB" for g = 1 or 2.
        if ((code >= 'A' && code <= 'Z') || (g == 0 && code == '-')) {
            if (label.size() < k_max_fcf_run) label.push_back((char)code);
        } else if (code == 167) {
            frame->setToleranceCompartmentDatumModifier(c, g, 0, 1, 0);
        } else if (code == 168) {
            frame->setToleranceCompartmentDatumModifier(c, g, 0, 2, 0);
        } else if (code == 169) {
            frame->setToleranceCompartmentDatumModifier(c, g, 0, 0, 0);
        } else if (code == 175) {
            frame->addToleranceCompartmentDatumFreeState(c, g, 0, 0);
        }
    }
    if (!label.empty()) frame->setToleranceCompartmentDatumLabel(c, g, 0, JtkString(label), 0);
}

} // namespace

// Maps the codes 151 to 164 by their offset into the table, so 151 gives 13 and 160 gives 3; other
// codes give -1. The range test and the 14 table entries must change together.
int pmi_characteristic_of_code(int code)
{
    static const int values[] = {13, 11, 12, 6, 0, 5, 8, 2, 9, 3, 10, 7, 1, 4};
    return code >= 151 && code <= 164 ? values[code - 151] : -1;
}

int put_pmi_feature_control_frame(JtkHierarchy* part, gco_data* entries, int gco_id, int linked,
                                  const attributes* list)
{
    (void)gco_id;
    // The frame is made from the partner record alone, so without a positive linked id none is
    // made.
    if (!extended_pmi || linked <= 0 || !entries) return pmi_id_counter;
    const gco_data& entry = entries[linked];
    if (!entry.header || entry.header->type != GCO_DIMENSION2 || !entry.data) return pmi_id_counter;
    const dimension2* record = static_cast<const dimension2*>(entry.data);
    pmi_filler filler;
    init_pmi_filler(&filler, part, JtkPMI_FEATURE_CONTROL_FRAME);
    auto* frame = dynamic_cast<JtkPMIFeatureControlFrame*>(filler.entity);
    if (!frame) return pmi_id_counter;

    set_pmi_units(frame, record);
    frame->setBlanked(0, 1);
    frame->setBold(0, 1);
    frame->setItalic(0, 1);
    frame->setAllAround(0, 0);
    frame->setMaxBonus(0, 0);
    frame->setProfileType(0, 0);
    frame->setProfileValue(0, 0);
    frame->setFont(JtkString(get_pmi_font_name(record)), 0);
    // These live across blocks: a block whose first symbol is not a characteristic reuses the last
    // one found, or 3 if there was none.
    int c = -1, free_texts = 0, characteristic_line = -1, characteristic = 3;

    for (int b = 0; b < record->ntext; ++b) {
        const Gco_char_block2* block = record->text ? record->text[b] : nullptr;
        if (!block || block->nstxt < 1) continue;
        // For example, the strings [151], "0.05", "A", "B" on one line give characteristic 13, one
        // compartment and datum references 0 and 1; a following "NOTE" has four codes and starts
        // the free texts.
        int j = 0;
        while (j < block->nstxt) {
            const dimension2_stxt* row = fcf_stxt(record, b, j);
            const std::vector<int> symbol = get_stxt_gco_codes(record, b, j);
            if (!row || symbol.size() != 1) {
                // Free texts: this string and every later one of the block.
                for (; j < block->nstxt; ++j) {
                    const dimension2_stxt* s = fcf_stxt(record, b, j);
                    // Checked before addFCFText, as is the empty text below, so skipped strings
                    // take up no text index.
                    if (!s || free_texts >= k_max_fcf_texts) continue;
                    const std::vector<int> codes = get_stxt_gco_codes(record, b, j);
                    const std::string text = gco_chars_to_pmi_text(codes.data(), (int)codes.size());
                    if (text.empty()) continue;
                    const int index = frame->addFCFText();
                    ++free_texts;
                    JtkPMIText* t = frame->addFCFTextText(index);
                    if (!t) continue;
                    t->addItem(JtkString(text));
                    t->setItemFormat(0, 6);
                    put_pmi_item_format(t, 0, s->params);
                    const int position = s->nline < characteristic_line ? 1 : s->nline > characteristic_line ? 2 : 0;
                    frame->setFCFTextPosition(index, position, 0);
                }
                break;
            }
            const int value = pmi_characteristic_of_code(symbol[0]);
            if (value >= 0) {
                characteristic = value;
                characteristic_line = row->nline;
            }
            // Only the first string of a block sets the characteristic of the frame. Later rows
            // add compartments and update the local values.
            if (j == 0) {
                frame->setCharacteristic(characteristic, 0);
                set_pmi_text_properties(frame, record, list);
            }
            const int line = row->nline;
            ++j;
            const dimension2_stxt* tolerance = j < block->nstxt ? fcf_stxt(record, b, j) : nullptr;
            // j already points at the string that did not match, so it is tried next as the start
            // of a new row.
            if (!tolerance || tolerance->nline != line) continue;
            c = frame->addToleranceCompartment();
            fill_compartment(frame, record, b, j, c);
            ++j;
            for (int g = 0; g < 3 && j < block->nstxt; ++g, ++j) {
                const dimension2_stxt* datum = fcf_stxt(record, b, j);
                if (!datum || datum->nline != line) break;
                fill_datum_reference(frame, record, b, j, c, g);
            }
        }
    }
    if (record->appearance && record->appearance->first_value) {
        // Runs after the compartments so that a unit text of exactly "IN", in either case,
        // overrides the code chosen from units_factor. The tests run left to right and stop at the
        // end of a shorter text.
        const char* u = record->appearance->first_value->units;
        if (std::toupper((unsigned char)u[0]) == 'I' && std::toupper((unsigned char)u[1]) == 'N' && u[2] == 0)
            frame->setUnits(2, 0);
    }
    put_pmi_leaders(frame, record);
    // The validity is just printed; the result does not depend on it.
    print_debug_msg("PMI FCF entity validity %d\n", frame->validate());
    return pmi_id_counter;
}
