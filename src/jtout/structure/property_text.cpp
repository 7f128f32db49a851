// Attribute values as property text, the CAD property mapping entry and the PMI kind counters.
#include "jtout/structure/property_text.h"

#include "model/cad_property_map.h"
#include "model/dimension2_records.h"
#include "model/settings.h"

#include <cstdio>
#include <cstring>
#include <string>

// The PMI kinds that name a material, part or process document share one suffix.
#define PMI_DOCUMENT_KIND(prefix) prefix "SPEC" "IFICATION"

// Gives attributes their text form, looks up property mappings and counts PMI kinds. A caller
// sizes its buffer with attribute_text_length before format_attribute_value fills it, as the
// latter gets no buffer size and checks none. The position of a name in this table is also the
// index of its counter, so names and counters must keep the same order. count_dimension2_kind
// finds that index by name through kind_index.
const char* const pmi_kind_names[PMI_KIND_COUNT] = {
    "ATTRIBUTENOTE", "BALLOON", "BUNDLEDRESSINGNOTE", "CALLOUTDIMENSION", "CENTERLINE", "CHAMFER",
    "CIRCLECENTRE", "COORDINATENOTE", "CROSSHATCH", "CUTTINGPLANESYMBOL", "DATUMFEATURESYMBOL", "DATUMTARGET",
    "DIMENSION", "EMARKING", "FASTENER", "FEATURECONTROLFRAME", "FITDESIGNATION", "LINEWELD",
    "LOCATOR", PMI_DOCUMENT_KIND("MATERIAL"), "MEASUREMENTPOINT", "NOTE", "ORGANISATION", PMI_DOCUMENT_KIND("PART"),
    PMI_DOCUMENT_KIND("PROCESS"), "REGION", "SPOTWELD", "SURFACEFINISH", "USERDEFINEDSYMBOL", "TABLE"};

#undef PMI_DOCUMENT_KIND

namespace {

const int MIN_TEXT_LENGTH = 256;
// Room for the longest number: "%.16g " needs at most 24 characters, as in
// "-1.234567890123456e-308 ".
const int CHARACTERS_PER_VALUE = 30;

// Bad positions and entities without attributes give null. The array carries no length, so an id
// beyond its end is not detected and the caller must pass an existing one.
const attribute* attribute_at(gco_data* entries, int gco_id, int position)
{
    if (!entries || gco_id < 0) return nullptr;
    const attributes* list = entries[gco_id].attributes;
    if (!list || position < 0 || position >= list->count) return nullptr;
    return &list->items[position];
}

// Gives -1 for an unknown name. The result is used directly as an array index, so each kind named
// in count_dimension2_kind must also stand in pmi_kind_names.
int kind_index(const char* name)
{
    for (int k = 0; k < PMI_KIND_COUNT; ++k) {
        if (std::strcmp(pmi_kind_names[k], name) == 0) return k;
    }
    return -1;
}

}  // namespace

void format_attribute_value(gco_data* entries, int gco_id, int position, char* buffer)
{
    if (!buffer) return;
    // Cleared first, so that each early return below leaves a valid empty string.
    buffer[0] = '\0';
    const attribute* item = attribute_at(entries, gco_id, position);
    if (!item || item->nvalues <= 0 || !item->values) return;
    std::string text;
    char number[64];
    if (item->value_type == 't') {
        for (const char* p = item->values[0].t ? item->values[0].t : ""; *p; ++p) {
            if (*p == '\n' || *p == '\r') {
                // A break adds a blank unless one is already there: "a\r\nb" and "a \nb" both
                // become "a b". The text can only keep its length or shrink, so the length
                // measured from the raw value is enough.
                if (text.empty() || text.back() != ' ') text += ' ';
            } else {
                text += *p;
            }
        }
    } else {
        for (int i = 0; i < item->nvalues; ++i) {
            const attribute_value& v = item->values[i];
            switch (item->value_type) {
            case 'd': std::snprintf(number, sizeof number, "%.16g ", v.d); break;
            case 'f': std::snprintf(number, sizeof number, "%.6g ", static_cast<double>(v.f)); break;
            case 'i': std::snprintf(number, sizeof number, "%d ", v.i); break;
            case 's': std::snprintf(number, sizeof number, "%d ", v.s); break;
            case 'c': std::snprintf(number, sizeof number, "%c ", v.c); break;
            default: number[0] = '\0'; break;
            }
            text += number;
        }
    }
    // The extra byte copies the terminator, which attribute_text_length does not count; the
    // additional characters callers reserve cover it.
    std::memcpy(buffer, text.c_str(), text.size() + 1);
}

// Ten doubles give 300, three give 90 and are raised to 256. A missing attribute also gives 256,
// so the buffer is never empty.
int attribute_text_length(gco_data* entries, int gco_id, int position)
{
    const attribute* item = attribute_at(entries, gco_id, position);
    int length = 0;
    if (item && item->value_type == 't') {
        length = item->nvalues > 0 && item->values && item->values[0].t
                     ? static_cast<int>(std::strlen(item->values[0].t))
                     : 0;
    } else if (item) {
        length = CHARACTERS_PER_VALUE * item->nvalues;
    }
    return length < MIN_TEXT_LENGTH ? MIN_TEXT_LENGTH : length;
}

int map_cad_property(const char* name, const char** target, int* mode, const char** default_value,
                     const char** value_type, const char** units)
{
    // Without the option or a name, the outputs are left as they were.
    if (!cad_prop_map_file || !name) return 0;
    return read_cad_property_mapping(cad_prop_map_file, name, target, mode, default_value, value_type, units);
}

// The entry's data is read as a dimension2 without checking its type, so the caller must pass only
// such entities. An entry without data is not counted.
void count_dimension2_kind(gco_data* entries, int gco_id, int* counters)
{
    if (!entries || !counters || !entries[gco_id].data) return;
    const dimension2* record = static_cast<const dimension2*>(entries[gco_id].data);
    const char* kind = "NOTE";
    switch (record->dim_type) {
    case 0: case 1: case 2: case 24: kind = "DIMENSION"; break;
    case 8: kind = "COORDINATENOTE"; break;
    case 10: kind = "FEATURECONTROLFRAME"; break;
    case 11: kind = "DATUMFEATURESYMBOL"; break;
    case 12: kind = "DATUMTARGET"; break;
    case 14: kind = "SURFACEFINISH"; break;
    case 15: kind = "SPOTWELD"; break;
    case 26: kind = "LINEWELD"; break;
    case 31: kind = "REGION"; break;
    default: break;
    }
    // counters needs PMI_KIND_COUNT elements. For dim_type 24 the kind is "DIMENSION", which
    // stands at index 12, so counters[12] goes up by one.
    counters[kind_index(kind)]++;
}
