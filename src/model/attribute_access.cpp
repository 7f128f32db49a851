// Entity-level attribute helpers: the typed adders and getters of one attribute of an
// entity, the TAG / MPARTNAME / NUM_ALLOC / MPROPS conveniences, the facet layout of a
// facetted solid and the attribute dump.
#include "model/attributes.h"

#include "model/gco_alloc.h"
#include "model/message_printers.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Size of the stack array in set_mprops_attribute. An MPROPS attribute holding more values than
// this is refused there before anything is copied into the array.
static const int max_mprops_values = 20;

// Appends the one-attribute list to the entity and frees it. 0, or -1.
static int add_single_attribute_list(gco_data* items, int gco_id, attributes* list)
{
    // create_attributes may hand over null; it is passed in unchecked by the adders below, so this
    // is where a failed creation becomes their -1.
    if (!list) return -1;
    int result = add_attributes_to_entity(items, gco_id, list);
    // Runs after a failed append as well as a successful one, so the adders can pass the result of
    // create_attributes straight in and keep no pointer to it.
    free_attributes(&list);
    return result;
}

// Gate of the _k_u adders, called before any list is built, so a bad flag leaves the entity
// unchanged. routine_line is the complete last line of the message, newline included, because it
// is printed through a bare %s.
static bool valid_known_flag(char flag, const char* routine_line)
{
    if (flag == ATTR_UNKNOWN || flag == ATTR_KNOWN) return true;
    print_error_msg("ERROR: Invalid 'unknown' flag supplied '%c'\n", flag);
    print_error_msg("     :  Must be ATTR_UNKNOWN or ATTR_KNOWN\n");
    print_error_msg("%s", routine_line);
    return false;
}

int add_text_attribute(gco_data* items, int gco_id, int key, const char* name, const char* text)
{
    return add_text_attribute_k_u(items, gco_id, key, name, text, ATTR_UNKNOWN);
}

int add_int_attribute(gco_data* items, int gco_id, int key, const char* name, int value)
{
    // The arguments after the mode describe one attribute: key, flag, name, type letter, number of
    // values, then the value. They are variadic, so the compiler does not check them: 'i' must go
    // with an int, 'd' with a double and 't' with a character pointer.
    return add_single_attribute_list(items, gco_id,
                                     create_attributes(ATTR_CREATE_VARARGS, 1, key, ATTR_UNKNOWN, name, 'i', 1, value));
}

int add_double_attribute(gco_data* items, int gco_id, int key, const char* name, double value)
{
    return add_single_attribute_list(items, gco_id,
                                     create_attributes(ATTR_CREATE_VARARGS, 1, key, ATTR_UNKNOWN, name, 'd', 1, value));
}

int add_int_attribute_k_u(gco_data* items, int gco_id, int key, const char* name, int value, char flag)
{
    if (!valid_known_flag(flag, "     :  (in add_int_attribute_k_u)\n")) return -1;
    return add_single_attribute_list(items, gco_id,
                                     create_attributes(ATTR_CREATE_VARARGS, 1, key, flag, name, 'i', 1, value));
}

int add_text_attribute_k_u(gco_data* items, int gco_id, int key, const char* name, const char* text, char flag)
{
    if (!valid_known_flag(flag, "     :  (in add_text_attribute_k_u'\n")) return -1;
    return add_single_attribute_list(items, gco_id,
                                     create_attributes(ATTR_CREATE_VARARGS, 1, key, flag, name, 't', 1, text));
}

// The array adders use ATTR_CREATE_ARRAYS, which takes one pointer to the n values in place of the
// values themselves. The letter must match the element type of that pointer, 'i' for int here and
// 'd' for double in the next adder.
int add_int_arr_attribute_k_u(gco_data* items, int gco_id, int key, const char* name, int n, const int* values,
                              char flag)
{
    if (!valid_known_flag(flag, "     :  (in add_int_arr_attribute_k_u)\n")) return -1;
    return add_single_attribute_list(items, gco_id,
                                     create_attributes(ATTR_CREATE_ARRAYS, 1, key, flag, name, 'i', n, values));
}

int add_double_arr_attribute_k_u(gco_data* items, int gco_id, int key, const char* name, int n,
                                 const double* values, char flag)
{
    if (!valid_known_flag(flag, "     :  (in add_double_arr_attribute_k_u)\n")) return -1;
    return add_single_attribute_list(items, gco_id,
                                     create_attributes(ATTR_CREATE_ARRAYS, 1, key, flag, name, 'd', n, values));
}

int add_double_attribute_k_u(gco_data* items, int gco_id, int key, const char* name, double value, char flag)
{
    if (!valid_known_flag(flag, "     :  (in add_double_attribute_k_u)\n")) return -1;
    return add_single_attribute_list(items, gco_id,
                                     create_attributes(ATTR_CREATE_VARARGS, 1, key, flag, name, 'd', 1, value));
}

int add_double_array_attribute(gco_data* items, int gco_id, int key, const char* name, int n, const double* values)
{
    return add_single_attribute_list(items, gco_id,
                                     create_attributes(ATTR_CREATE_ARRAYS, 1, key, ATTR_UNKNOWN, name, 'd', n, values));
}

// Never replaces a tag: an entity that already has one gives -2, which callers can tell from the
// -1 of a failed creation or append. find_attribute returns 0 when it finds the key.
int add_tag_attribute(gco_data* items, int gco_id, const char* text)
{
    int position;
    if (find_attribute(items, gco_id, ATTR_KEY_TAG, &position) == 0) return -2;
    return add_single_attribute_list(items, gco_id,
                                     create_attributes(ATTR_CREATE_VARARGS, 1, ATTR_KEY_TAG, ATTR_KNOWN, "TAG", 't', 1, text));
}

int add_mpartname_attribute(gco_data* items, int gco_id, const char* text)
{
    int position;
    if (find_attribute(items, gco_id, ATTR_KEY_MPARTNAME, &position) == 0) return -2;
    return add_single_attribute_list(
        items, gco_id, create_attributes(ATTR_CREATE_VARARGS, 1, ATTR_KEY_MPARTNAME, ATTR_KNOWN, "MPARTNAME", 't', 1, text));
}

// Gives a pointer into the entity's own list, not a copy, so it must not be kept across a change
// of that list. position counts from 0. Only a negative gco_id is caught: the array comes without
// its length, so the caller must keep gco_id within it.
static attribute* attribute_at_position(gco_data* items, int gco_id, int position)
{
    if (!items || gco_id < 0) return nullptr;
    attributes* list = items[gco_id].attributes;
    if (!list || !list->items || position < 0 || position >= list->count) return nullptr;
    return &list->items[position];
}

// First value of an attribute as an integer, whatever its numeric type; 0 for texts and bits.
static int first_value_as_int(const attribute* attr)
{
    if (attr->nvalues < 1 || !attr->values) return 0;
    // Slot 0 of these two kinds is an integer whatever the value type says, so they are read
    // before the switch on the type letter.
    if (attr->key == ATTR_KEY_BIT_STRING || attr->key == ATTR_KEY_FIXED_RECORD) return attr->values[0].i;
    switch (attr->value_type) {
        case 'c': return attr->values[0].c;
        case 's': return attr->values[0].s;
        case 'i': return attr->values[0].i;
        // The cast drops the fraction towards zero: 3.9 gives 3 and -3.9 gives -3.
        case 'f': return static_cast<int>(attr->values[0].f);
        case 'd': return static_cast<int>(attr->values[0].d);
        default: return 0;
    }
}

// Overwrites the first value of an existing NUM_ALLOC in place and keeps its stored type, so
// first_value_as_int reads it back through the same letter. Without an attribute that can take the
// number, a new 'i' attribute is added.
int set_num_alloc_attribute(gco_data* items, int gco_id, int n)
{
    int position;
    if (find_attribute(items, gco_id, ATTR_KEY_NUM_ALLOC, &position) == 0) {
        attribute* attr = attribute_at_position(items, gco_id, position);
        if (attr->nvalues >= 1 && attr->values) {
            switch (attr->value_type) {
                case 'c': attr->values[0].c = static_cast<char>(n); return 0;
                case 's': attr->values[0].s = static_cast<int16_t>(n); return 0;
                case 'i': attr->values[0].i = n; return 0;
                case 'f': attr->values[0].f = static_cast<float>(n); return 0;
                case 'd': attr->values[0].d = n; return 0;
                default: break;   // a text NUM_ALLOC cannot take a count; a proper one is added
            }
        }
    }
    return add_single_attribute_list(
        items, gco_id, create_attributes(ATTR_CREATE_VARARGS, 1, ATTR_KEY_NUM_ALLOC, ATTR_KNOWN, "NUM_ALLOC", 'i', 1, n));
}

int get_num_alloc_attribute(gco_data* items, int gco_id, int* n)
{
    int position;
    // Cleared before the search, so a caller that ignores the -1 still sees 0. n may be null when
    // only the presence of the attribute matters. A text NUM_ALLOC also gives 0, but with a
    // successful return.
    if (n) *n = 0;
    if (find_attribute(items, gco_id, ATTR_KEY_NUM_ALLOC, &position) != 0) return -1;
    if (n) *n = first_value_as_int(attribute_at_position(items, gco_id, position));
    return 0;
}

// Updates in place when the existing attribute has at least n values, otherwise replaces it. With
// 10 values held and n = 5, the first five change and ten are written back; with 3 held and n = 5,
// the attribute is deleted and a new one with five values is added.
int set_mprops_attribute(gco_data* items, int gco_id, const double* values, int n)
{
    if (n < 0 || (n > 0 && !values)) return -1;
    int position;
    if (find_attribute(items, gco_id, ATTR_KEY_MPROPS, &position) == 0) {
        attribute* attr = attribute_at_position(items, gco_id, position);
        // Checked before the copy below: the slots are read as doubles, and held has room for
        // max_mprops_values of them.
        if (attr->value_type != 'd' || attr->nvalues > max_mprops_values) return -1;
        double held[max_mprops_values];
        int count = attr->nvalues;
        for (int i = 0; i < count; ++i) held[i] = attr->values ? attr->values[i].d : 0.0;
        if (count >= n && attr->values) {
            // Only the first n values change; the rest stay as they were.
            for (int i = 0; i < n; ++i) held[i] = values[i];
            // Passes count and not n, since the whole array is written back and the values after
            // the first n must survive.
            return set_entity_attribute_doubles(items, gco_id, position, count, held);
        }
        // Too few slots to update in place. attr points into the list being changed, so it is not
        // used after this call; the new attribute takes nothing from the old values.
        delete_attribute(items, gco_id, position);
    }
    return add_double_array_attribute(items, gco_id, ATTR_KEY_MPROPS, "MPROPS", n, values);
}

// Reads the first five values into an array that must have room for five. values is written only
// on success, and further values in the attribute are ignored.
int get_mprops_attribute(gco_data* items, int gco_id, double* values)
{
    if (!items || gco_id < 0 || !values || !items[gco_id].header) return -1;
    // Only these solid and open-body types are answered; any other entity gives -1 even if it
    // carries an MPROPS attribute.
    switch (items[gco_id].header->type) {
        case GCO_BREP_CLOSED:
        case GCO_BREP_OPEN:
        case GCO_FSOL:
        case GCO_CSOL:
        case GCO_FSOL2: break;
        default: return -1;
    }
    int position;
    if (find_attribute(items, gco_id, ATTR_KEY_MPROPS, &position) != 0) return -1;
    const attribute* attr = attribute_at_position(items, gco_id, position);
    if (attr->value_type != 'd' || attr->nvalues < 5 || !attr->values) return -1;
    for (int i = 0; i < 5; ++i) values[i] = attr->values[i].d;
    return 0;
}

// Shared checks of the array getters: the attribute at the position, of the type.
static const attribute* typed_attribute(gco_data* items, int gco_id, int position, char type, int* n)
{
    const attribute* attr = attribute_at_position(items, gco_id, position);
    if (!attr || !n || attr->value_type != type) return nullptr;
    // The slots of these kinds do not follow the type letter, so a getter that trusted it would
    // read the wrong member.
    if (attr->key == ATTR_KEY_BIT_STRING || attr->key == ATTR_KEY_FIXED_RECORD) return nullptr;
    return attr;
}

// On entry *n is the room in values, on success the number of values copied. With too little room
// the first *n values are still copied, but the result is -1 and *n stays as it was: 8 values with
// *n = 5 fill five slots and leave *n at 5.
int get_int_attribute_values(gco_data* items, int gco_id, int position, int* n, int* values)
{
    const attribute* attr = typed_attribute(items, gco_id, position, 'i', n);
    if (!attr) return -1;
    bool room = *n >= attr->nvalues;
    int take = room ? attr->nvalues : *n;
    for (int i = 0; i < take; ++i) values[i] = attr->values[i].i;
    if (room) *n = attr->nvalues;
    return room ? 0 : -1;
}

// Follows the same rules for *n as the integer getter. collect_entity_attributes relies on the
// partial copy to take the first five values of a longer MPROPS.
int get_double_attribute_values(gco_data* items, int gco_id, int position, int* n, double* values)
{
    const attribute* attr = typed_attribute(items, gco_id, position, 'd', n);
    if (!attr) return -1;
    bool room = *n >= attr->nvalues;
    int take = room ? attr->nvalues : *n;
    for (int i = 0; i < take; ++i) values[i] = attr->values[i].d;
    if (room) *n = attr->nvalues;
    return room ? 0 : -1;
}

// Each entry is a separate heap copy that the caller releases with free. When room is short the
// result is -1, yet the first *n copies have been handed over and still need releasing.
int get_text_attribute_values(gco_data* items, int gco_id, int position, int* n, char** values)
{
    const attribute* attr = typed_attribute(items, gco_id, position, 't', n);
    if (!attr) return -1;
    bool room = *n >= attr->nvalues;
    int take = room ? attr->nvalues : *n;
    for (int i = 0; i < take; ++i) {
        // A missing text is copied as an empty one, so a null here can only mean that the copy
        // failed.
        values[i] = gco_strdup(attr->values[i].t ? attr->values[i].t : "");
        if (!values[i]) {
            // Undoes the copies made so far. The entries up to i are then all null, so the caller
            // has nothing to release after this failure.
            for (int j = 0; j < i; ++j) {
                std::free(values[j]);
                values[j] = nullptr;
            }
            return -1;
        }
    }
    if (room) *n = attr->nvalues;
    return room ? 0 : -1;
}

// First value of the first "t" attribute with the key, or null.
static const char* first_text_with_key(gco_data* items, int gco_id, int key)
{
    if (key == ATTR_KEY_BIT_STRING || key == ATTR_KEY_FIXED_RECORD) return nullptr;
    // position carries the search from one call to the next; -1 stands before the first slot, so
    // slot 0 is examined too.
    int position = -1;
    while (find_next_attribute(items, gco_id, key, &position) == 0) {
        const attribute* attr = attribute_at_position(items, gco_id, position);
        // The first 't' attribute decides, even when it has no text: the result is then null and
        // later ones are not tried. The pointer belongs to the attribute, so the public getters
        // copy the text.
        if (attr->value_type == 't') return attr->nvalues >= 1 && attr->values && attr->values[0].t ? attr->values[0].t : nullptr;
    }
    return nullptr;
}

static int copy_text_into(const char* text, char* buffer, size_t buffer_size)
{
    // The size test also protects the subtraction below, where an unsigned 0 - 1 would wrap to a
    // huge length.
    if (!text || !buffer || buffer_size == 0) return -1;
    std::strncpy(buffer, text, buffer_size - 1);
    // strncpy writes no terminator when the text fills the length it is given. A text of 10
    // characters in a buffer of 8 ends up as 7 characters and this zero, and the result is still
    // 0, so truncation is not reported.
    buffer[buffer_size - 1] = '\0';
    return 0;
}

int get_tag_attribute(gco_data* items, int gco_id, char* buffer, size_t buffer_size)
{
    return copy_text_into(first_text_with_key(items, gco_id, ATTR_KEY_TAG), buffer, buffer_size);
}

int get_refassyname_attribute(gco_data* items, int gco_id, char* buffer, size_t buffer_size)
{
    return copy_text_into(first_text_with_key(items, gco_id, ATTR_KEY_REFASSYNAME), buffer, buffer_size);
}

// Unlike get_tag_attribute, this returns a copy of the full length, which the caller owns.
char* dup_tag_attribute(gco_data* items, int gco_id)
{
    return gco_strdup(first_text_with_key(items, gco_id, ATTR_KEY_TAG));
}

// Reads the key that add_mpartname_attribute writes.
char* get_external_reference_attr(gco_data* items, int gco_id)
{
    return gco_strdup(first_text_with_key(items, gco_id, ATTR_KEY_MPARTNAME));
}

char* get_text_attribute_copy(gco_data* items, int gco_id, int key)
{
    return gco_strdup(first_text_with_key(items, gco_id, key));
}

int get_attribute_444445_values(attributes* list, double* values)
{
    if (!list || !list->items || !values) return 0;
    for (int i = 0; i < list->count; ++i) {
        const attribute* attr = &list->items[i];
        // An attribute with the key but another value type is passed over and the search goes on.
        if (attr->key != ATTR_KEY_EIGHT_REALS || attr->value_type != 'd') continue;
        // The first double attribute with the key settles the result: unless it has exactly eight
        // values the answer is 0, and values is left untouched.
        if (attr->nvalues != 8 || !attr->values) return 0;
        for (int k = 0; k < 8; ++k) values[k] = attr->values[k].d;
        return 1;
    }
    return 0;
}

// Returns 2 for a TEXTURE_UV text attribute, 1 for a CGR_FLAG whose first text is exactly "CGR",
// and 0 otherwise. Key and name must both match.
int get_fsol_data_layout(gco_data* entry)
{
    if (!entry || !entry->attributes || !entry->attributes->items) return 0;
    const attributes* list = entry->attributes;
    int layout = 0;
    for (int i = 0; i < list->count; ++i) {
        const attribute* attr = &list->items[i];
        if (attr->value_type != 't') continue;
        if (attr->key == ATTR_KEY_TEXTURE_UV && std::strcmp(attr->name, "TEXTURE_UV") == 0) return 2;
        if (attr->key == ATTR_KEY_CGR_FLAG && std::strcmp(attr->name, "CGR_FLAG") == 0 && attr->nvalues >= 1 &&
            attr->values && attr->values[0].t && std::strcmp(attr->values[0].t, "CGR") == 0)
            layout = 1;
    }
    return layout;
}

static const char* value_type_label(char type)
{
    switch (type) {
        case 'c': return "character attribute";
        case 's': return "short integer attribute";
        case 'i': return "integer attribute";
        case 'f': return "float attribute";
        case 'd': return "double attribute";
        case 't': return "text attribute";
        default: return "undefined attribute";
    }
}

// A bit string prints its bit count and its bytes in hexadecimal, never as text.
static void print_bit_string(const attribute* attr, const char* prefix)
{
    print_info_msg("%sAttribute item %d %c%d%c\n", prefix, 1, '"', attr->values[0].i, '"');
    // With a single value there is only the bit count and no slot for the bytes.
    if (attr->nvalues < 2) return;
    std::string hex;
    const unsigned char* bits = attr->values[1].bits;
    int nbytes = bits ? attribute_bit_bytes(attr->values[0].i) : 0;
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < nbytes; ++i) {
        // High half first, so the byte 165 gives 10 and 5 and prints as "a5". The bytes are
        // unsigned, which keeps both indices between 0 and 15.
        hex += digits[bits[i] >> 4];
        hex += digits[bits[i] & 15];
    }
    print_info_msg("%sAttribute item %d %c%s%c\n", prefix, 2, '"', hex.c_str(), '"');
}

// The fixed eight-value record: int, int, double, int, double, int, int, int.
static void print_fixed_record(const attribute* attr, const char* prefix)
{
    static const bool is_double[8] = {false, false, true, false, true, false, false, false};
    // The second limit keeps i within is_double if the attribute has more than eight values.
    for (int i = 0; i < attr->nvalues && i < 8; ++i) {
        if (is_double[i])
            print_info_msg("%sAttribute item %d %c%f%c\n", prefix, i + 1, '"', attr->values[i].d, '"');
        else
            print_info_msg("%sAttribute item %d %c%d%c\n", prefix, i + 1, '"', attr->values[i].i, '"');
    }
}

void print_attributes(attribute* attr, const char* prefix)
{
    if (!attr) return;
    if (!prefix) prefix = "";
    print_info_msg("%sAttribute type %5d %s : %s\n", prefix, attr->key, attr->name, value_type_label(attr->value_type));
    if (!attr->values || attr->nvalues <= 0) return;
    // Both special kinds must leave before the general loop, which picks the member to print from
    // the type letter alone.
    if (attr->key == ATTR_KEY_BIT_STRING) {
        print_bit_string(attr, prefix);
        return;
    }
    if (attr->key == ATTR_KEY_FIXED_RECORD) {
        print_fixed_record(attr, prefix);
        return;
    }
    for (int i = 0; i < attr->nvalues; ++i) {
        const attribute_value& v = attr->values[i];
        switch (attr->value_type) {
            case 'c': print_info_msg("%sAttribute item %d %c%c%c\n", prefix, i + 1, '"', v.c, '"'); break;
            case 's': print_info_msg("%sAttribute item %d %c%d%c\n", prefix, i + 1, '"', v.s, '"'); break;
            case 'i': print_info_msg("%sAttribute item %d %c%d%c\n", prefix, i + 1, '"', v.i, '"'); break;
            case 'f': print_info_msg("%sAttribute item %d %c%f%c\n", prefix, i + 1, '"', v.f, '"'); break;
            case 'd': print_info_msg("%sAttribute item %d %c%f%c\n", prefix, i + 1, '"', v.d, '"'); break;
            case 't': print_info_msg("%sAttribute item %d %c%s%c\n", prefix, i + 1, '"', v.t ? v.t : "", '"'); break;
            default: break;
        }
    }
}
