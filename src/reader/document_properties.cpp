// Document properties to attributes: the property sets walk, the variant-type table and the
// optional debug listing of what was read.
#include "reader/document_properties.h"

#include "model/attributes.h"
#include "model/message_printers.h"
#include "platform/apprentice/apprentice_members.h"
#include "platform/apprentice/apprentice_server.h"
#include "reader/reader_state.h"
#include "reader/server_values.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

// Turns the property sets of a document into an attribute list. read_document_properties gets the
// collection and opens the optional listing, then read_all_sets goes through sets and properties
// by index and hands them to read_one_property, which converts the value with
// attribute_from_variant and adds it with append_property_attribute. The list pointer is passed
// down through these steps and is created with the first attribute. A property or value that
// cannot be fetched is reported and skipped, while a set without a size or a raised com_error
// throws the whole list away.
const char* property_list_debug_path = "/tmp/proplist.txt";

// Longest property name taken (characters) and longest text value kept.
static const size_t PROPERTY_NAME_LIMIT = 199;
static const size_t PROPERTY_TEXT_LIMIT = 1000;

namespace {

// The debug listing: the file when it could be opened, else the console.
struct property_listing {
    bool on = false;
    FILE* file = nullptr;

    // O_TRUNC empties an earlier listing, so the file holds the latest read alone.
    void open() {
        // The variable just has to exist: an empty QNC_DEBUG turns the listing on too.
        on = std::getenv("QNC_DEBUG") != nullptr;
        if (!on) return;
        // A fixed name in a shared folder: never follow a link planted there.
        int fd = ::open(property_list_debug_path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            file = fdopen(fd, "w");
            // fdopen takes over the descriptor on success; after a failure it is still ours to
            // close.
            if (!file) ::close(fd);
        }
    }
    // Goes to the file alone: on the console the properties appear without the name of their set.
    void set_name(const char* name) {
        if (file) std::fprintf(file, "PropertySet DisplayName = %s\n", name);
    }
    void property(const char* name, const char* type_line, const char* value) {
        if (!on) return;
        FILE* out = file ? file : stdout;
        std::fprintf(out, "  Property name = %s \n", name);
        std::fputs(type_line, out);
        std::fprintf(out, "          value = %s\n", value);
    }
    void close() {
        if (file) std::fclose(file);
        file = nullptr;
    }
    // Closes the file on the raised path too, when com_check leaves the read by an exception.
    ~property_listing() { close(); }
};

// One attribute value from a variant: 1 made (value type and value set, texts in *text),
// 0 no attribute. `type_line` gets the debug line of the type, null for other types.
int attribute_from_variant(const VARIANT& value, char* value_type, attribute_value* slot, std::string* text,
                           const char** type_line) {
    *type_line = nullptr;
    // The value type letter names the slot member that is filled: 's' goes with slot->s, 'i' with
    // slot->i, 'f' with slot->f and 'd' with slot->d. For 't' the slot is left alone here, and
    // append_property_attribute points it at the text.
    switch (value.vt) {
    case VT_EMPTY:
        *type_line = "           type = EMPTY\n";
        return 0;
    case VT_I2:
        *type_line = "           type = I2\n";
        *value_type = 's';
        slot->s = value.iVal;
        *text = std::to_string(value.iVal);
        return 1;
    case VT_I4:
        *type_line = "           type = I4\n";
        *value_type = 'i';
        slot->i = value.lVal;
        *text = std::to_string(value.lVal);
        return 1;
    case VT_R4:
        *type_line = "           type = R4\n";
        *value_type = 'f';
        slot->f = value.fltVal;
        variant_to_text(&value, text);
        return 1;
    case VT_R8:
    case VT_CY:
        *type_line = value.vt == VT_R8 ? "           type = R8\n" : "           type = CY (CURRENCY)\n";
        *value_type = 'd';
        // A currency value is an integer count of ten-thousandths: int64 125000 becomes 12.5.
        slot->d = value.vt == VT_R8 ? value.dblVal : static_cast<double>(value.cyVal.int64) / 10000.0;
        variant_to_text(&value, text);
        return 1;
    case VT_DATE:
        *type_line = "           type = DATE\n";
        *value_type = 't';
        // Dates are kept as text; one that cannot be converted, or converts to nothing, gives no
        // attribute.
        if (FAILED(variant_to_text(&value, text)) || text->empty()) return 0;
        return 1;
    case VT_BSTR:
        *type_line = "           type = BSTR\n";
        *value_type = 't';
        *text = bstr_to_text(value.bstrVal);
        // Cut after the conversion: a text of 1200 bytes keeps its first 1000.
        if (text->size() > PROPERTY_TEXT_LIMIT) text->resize(PROPERTY_TEXT_LIMIT);
        return text->empty() ? 0 : 1;
    case VT_BOOL: {
        *type_line = "           type = BOOL\n";
        *value_type = 't';
        // Converted text other than "0" counts as Yes, so -1, the variant form of true, becomes
        // Yes.
        std::string converted;
        if (FAILED(variant_to_text(&value, &converted)) || converted.empty()) return 0;
        *text = converted == "0" ? "No" : "Yes";
        return 1;
    }
    // Leaves type_line null, which keeps these types out of the listing as well as out of the
    // list.
    default:
        return 0;
    }
}

// Appends one attribute {0, 'u', name, type, value} to *list (made when null). 0 or -1.
int append_property_attribute(attributes** list, const std::string& name, char value_type, attribute_value slot,
                              const std::string& text) {
    // Built on the stack, with values pointing at the local slot and, for a text, at the caller's
    // string; both last until modify_attributes has returned.
    attribute item;
    std::memset(&item, 0, sizeof item);
    item.unknown_flag = ATTR_UNKNOWN;
    item.key = 0;
    std::snprintf(item.name, sizeof item.name, "%s", name.c_str());
    item.value_type = value_type;
    item.nvalues = 1;
    if (value_type == 't') slot.t = const_cast<char*>(text.c_str());
    item.values = &slot;
    // Created with the first attribute, so a document without usable properties leaves *list null.
    if (!*list && !(*list = create_attributes(0))) return -1;
    attributes* result = modify_attributes(list, 'e', &item);
    return result ? 0 : -1;
}

void drop_list(attributes** list) {
    if (*list) free_attributes(list);
    *list = nullptr;
}

// Reads one property of a set into *list (messages for the failures that skip it).
void read_one_property(IPropertySet* set, int j, attributes** list, property_listing* listing) {
    com_holder<IProperty> property;
    if (FAILED(set->get_Item(j, property.out())) || !property.p) {
        std::printf("Failed to get Property[%d]\n", j);
        print_error_msg("Failed to get Property[%d]\n", j);
        return;
    }

    BSTR raw_name = nullptr;
    com_check(property->get_Name(&raw_name));
    std::string name = bstr_to_text(raw_name);
    SysFreeString(raw_name);

    VARIANT value;
    if (FAILED(property->get_Value(&value))) {
        print_error_msg("Failed to get a Property Value for %s\n", name.c_str());
        return;
    }
    char value_type = 0;
    attribute_value slot;
    std::memset(&slot, 0, sizeof slot);
    std::string text;
    const char* type_line = nullptr;
    int made = attribute_from_variant(value, &value_type, &slot, &text, &type_line);
    // The results are in slot and text by now, so the variant is cleared here, ahead of the early
    // returns below.
    VariantClear(&value);
    // A name of 199 bytes passes; one of 200 is dropped without a message or a listing line.
    if (name.empty() || name.size() > PROPERTY_NAME_LIMIT) return;
    // Comes before the test of made, so an empty or unconvertible value is still listed, with
    // nothing after "value =".
    if (type_line) listing->property(name.c_str(), type_line, made ? text.c_str() : "");
    if (!made) return;
    if (append_property_attribute(list, name, value_type, slot, text) != 0) {
        std::printf("Failed to add attribute %s\n", name.c_str());
        print_error_msg("Failed to add attribute %s\n", name.c_str());
    }
}

int read_all_sets(IPropertySets* sets, attributes** list, property_listing* listing) {
    int32_t set_count = 0;
    com_check(sets->get_Count(&set_count));
    for (int i = 0; i < set_count; i++) {
        com_holder<IPropertySet> set;
        // A set that cannot be fetched costs its own properties alone; the walk goes on with the
        // next index.
        if (FAILED(sets->get_Item(i, set.out())) || !set.p) {
            std::printf("Failed to get PropertySet[%d]\n", i);
            print_error_msg("Failed to get PropertySet[%d]\n", i);
            continue;
        }

        BSTR display_name = nullptr;
        com_check(set->get_DisplayName(&display_name));
        listing->set_name(bstr_to_text(display_name).c_str());
        SysFreeString(display_name);

        int32_t property_count = 0;
        // Unlike a set that cannot be fetched, one without a size ends the walk, and the caller
        // then frees what earlier sets had added.
        if (FAILED(set->get_Count(&property_count))) {
            std::printf("Warning: pPropSet->GetCount() call failed\n");
            print_warn_msg("Warning: pPropSet->GetCount() call failed\n");
            return -2;
        }
        for (int j = 0; j < property_count; j++) read_one_property(set.p, j, list, listing);
    }
    return 0;
}

}  // namespace

int read_document_properties(IDispatch* document, attributes** list) {
    IPropertySets* sets = nullptr;
    VARIANT collection;
    if (SUCCEEDED(dispatch_get(document, MEMBER_DOCUMENT_PROPERTY_SETS, &collection))) {
        // The interface is queried before VariantClear, which gives up the variant's own reference
        // to the object.
        if (collection.vt == VT_UNKNOWN) sets = query_interface<IPropertySets>(collection.punkVal, IID_PropertySets);
        else if (collection.vt == VT_DISPATCH) sets = query_interface<IPropertySets>(collection.pdispVal, IID_PropertySets);
        VariantClear(&collection);
    }
    if (!sets) {
        read_warning_count++;
        print_error_msg("Failed to get the Property Sets from the document.\n");
        return -1;
    }
    property_listing listing;
    listing.open();
    int result;
    try {
        result = read_all_sets(sets, list, &listing);
    } catch (...) {
        // A raised failure ends the read: leave nothing half-built behind.
        com_release(&sets);
        drop_list(list);
        throw;
    }
    com_release(&sets);
    if (result != 0) drop_list(list);
    return result;
}
