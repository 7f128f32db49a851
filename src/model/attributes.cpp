// Attribute lists: create, free, copy, modify, merge and the position-based editors.
// Values live in 8-byte slots in their own width. Bit strings (key 1) and the fixed
// eight-value record (key 2) are laid out by their key, so their slots are never taken
// for text pointers: only slot 1 of a bit string and the slots of other "t" attributes
// own memory.
#include "model/attributes.h"

#include "model/gco_alloc.h"
#include "model/record_lifecycle.h"

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

// Upper bound on the attributes in one list. The count is stored as int16_t, so the routines that
// grow a list compare the new total with this limit, 32767, before they narrow it; without that
// check the stored count could wrap to a negative number.
static const int max_attribute_count = SHRT_MAX;

// A whole number of bytes still gets one more: 7 bits give 1 byte, 8 bits give 2 and 16 bits give
// 3. Since dup_bits reads this many bytes from its source, a buffer handed over as a bit string
// must have that extra byte too.
int attribute_bit_bytes(int nbits)
{
    return nbits < 0 ? 0 : nbits / 8 + 1;   // (nbits + 8) / 8 without overflow at INT_MAX
}

// Does slot `slot` of the attribute own a text?
static bool slot_owns_text(const attribute* attr, int slot)
{
    if (attr->key == ATTR_KEY_BIT_STRING) return false;   // its slot 1 owns bits, handled apart
    // Even when this record is marked "t", its slots may hold plain numbers, and passing one of
    // those to free or strdup as a pointer would crash.
    if (attr->key == ATTR_KEY_FIXED_RECORD) return false;
    return attr->value_type == 't' && slot < attr->nvalues;
}

// Releases what the slots own, then the slot array, and leaves the record as an attribute without
// values. Because the pointer is nulled and the count zeroed, a second call on the same record
// does nothing. The key and value type must still be the ones the slots were stored under, since
// they decide which slots are freed.
static void free_attribute_values(attribute* attr)
{
    if (attr->values) {
        if (attr->key == ATTR_KEY_BIT_STRING) {
            // A bit string with a single slot has only its bit count, so there is no slot 1 to
            // look at.
            if (attr->nvalues >= 2) std::free(attr->values[1].bits);
        } else {
            for (int i = 0; i < attr->nvalues; ++i)
                if (slot_owns_text(attr, i)) std::free(attr->values[i].t);
        }
        std::free(attr->values);
    }
    attr->values = nullptr;
    attr->nvalues = 0;
}

// Clears the whole field first, so the name is terminated even when it is cut and no bytes of a
// longer earlier name remain. The strcmp in merge_attributes relies on that terminator.
static void set_attribute_name(attribute* attr, const char* name)
{
    std::memset(attr->name, 0, sizeof attr->name);
    if (name) std::memcpy(attr->name, name, strnlen(name, GCO_ATTR_NAME_LEN - 1));
}

// Duplicates the bytes of a bit string of nbits bits; null stays null. False on failure.
static bool dup_bits(const unsigned char* bits, int nbits, unsigned char** copy)
{
    *copy = nullptr;
    if (!bits) return true;
    int n = attribute_bit_bytes(nbits);
    *copy = static_cast<unsigned char*>(gco_malloc(n > 0 ? n : 1));
    // False means only that the allocation failed; a null source has already returned true with a
    // null copy, so callers need not treat missing bits as an error.
    if (!*copy) return false;
    if (n > 0) std::memcpy(*copy, bits, n);
    return true;
}

// Deep copy of src into the blank record dst. On failure dst owns nothing and false is given.
static bool copy_attribute_record(attribute* dst, const attribute* src)
{
    dst->unknown_flag = src->unknown_flag;
    dst->key = src->key;
    set_attribute_name(dst, src->name);
    dst->value_type = src->value_type;
    dst->nvalues = 0;
    dst->values = nullptr;
    // A count without an array, or an array with a count of zero or less, is copied as an
    // attribute without values.
    int n = src->nvalues > 0 && src->values ? src->nvalues : 0;
    if (n == 0) return true;
    attribute_value* values = static_cast<attribute_value*>(gco_calloc(n, sizeof(attribute_value)));
    if (!values) return false;
    if (src->key == ATTR_KEY_BIT_STRING) {
        // The bit count goes in first and also sets how many bytes of slot 1 are duplicated. Slots
        // after slot 1 are not copied and stay zero from the calloc, although the copy keeps the
        // full value count.
        values[0].i = src->values[0].i;
        if (n >= 2 && !dup_bits(src->values[1].bits, src->values[0].i, &values[1].bits)) {
            std::free(values);
            return false;
        }
        dst->value_type = 't';   // a copied bit string is marked as owning memory
    } else {
        for (int i = 0; i < n; ++i) {
            if (slot_owns_text(src, i)) {
                // A null text in the source becomes an empty text, so every text slot of a copy
                // holds a string of its own.
                values[i].t = gco_strdup(src->values[i].t ? src->values[i].t : "");
                if (!values[i].t) {
                    // Ownership depends on the key and value type, not on the slot, so when slot i
                    // is a text all the earlier ones are too and can be freed without a further
                    // test.
                    for (int j = 0; j < i; ++j) std::free(values[j].t);
                    std::free(values);
                    return false;
                }
            } else {
                values[i] = src->values[i];
            }
        }
    }
    // The array is attached only once it is complete. Until here dst has null values and a count
    // of 0, which is why the failure returns above leave it owning nothing.
    dst->values = values;
    dst->nvalues = static_cast<int16_t>(n);
    return true;
}

// Appends deep copies of n attributes; the array grows to exactly the new count. The copies
// are made before the array moves, so the source may lie in the list itself. Stops at the
// first failure, leaving a valid list holding what was appended. 0, or -1.
static int append_attribute_copies(attributes* list, const attribute* src, int n)
{
    if (n <= 0) return 0;
    // Checked before anything is copied, so a request that would pass the limit leaves the list
    // untouched.
    if (list->count + n > max_attribute_count) return -1;
    std::vector<attribute> copies;
    copies.reserve(n);
    for (int i = 0; i < n; ++i) {
        attribute copy;
        if (!copy_attribute_record(&copy, &src[i])) break;
        copies.push_back(copy);
    }
    int made = static_cast<int>(copies.size());
    // With nothing copied the array is left alone instead of being reallocated to its present
    // size. If the first of 3 copies fails, made is 0, the list stays as it was and the result is
    // -1.
    attribute* grown = made ? static_cast<attribute*>(gco_realloc(list->items, (list->count + made) * sizeof(attribute)))
                            : list->items;
    if (!grown) {
        // The vector frees only the records, not the values they point to, so those have to be
        // released by hand when the list cannot take them over.
        for (attribute& copy : copies) free_attribute_values(&copy);
        return -1;
    }
    list->items = grown;
    // Plain record assignment hands the values over to the list. The copies in the vector then
    // share those pointers and must not be freed.
    for (int i = 0; i < made; ++i) list->items[list->count + i] = copies[i];
    list->count = static_cast<int16_t>(list->count + made);
    return made == n ? 0 : -1;
}

// Frees a list without the object check that free_attributes makes, so it also serves to drop a
// half-built list. Each record below the count must have either null values or a valid array.
static void release_list(attributes* list)
{
    if (!list) return;
    for (int i = 0; i < list->count; ++i) free_attribute_values(&list->items[i]);
    std::free(list->items);
    std::free(list);
}

// Stores one value read by its type. For the fixed-layout keys the slots are set by key.
static bool store_bit_string_value(attribute* attr, int slot, const attribute_value& raw, char type)
{
    // Slot 0 has to be stored before slot 1, because the number of bytes duplicated for slot 1 is
    // read from it. The loop in build_from_arguments stores the slots in rising order.
    if (slot == 0) {
        switch (type) {
            case 'c': attr->values[0].i = raw.c; break;
            case 's': attr->values[0].i = raw.s; break;
            case 'i': attr->values[0].i = raw.i; break;
            case 'f': attr->values[0].i = static_cast<int32_t>(raw.f); break;
            case 'd': attr->values[0].i = static_cast<int32_t>(raw.d); break;
            default: attr->values[0].i = 0; break;
        }
        return true;
    }
    // Slot 1 holds the bits; only a pointer argument can carry them, anything else leaves it
    // empty for the caller to attach.
    if (slot == 1 && type == 't') return dup_bits(reinterpret_cast<const unsigned char*>(raw.t),
                                                  attr->values[0].i, &attr->values[1].bits);
    return true;
}

// Puts one raw value into a slot that is still blank; an old text in the slot would be lost, not
// freed. Texts are duplicated, so the caller's pointer is not kept. False is returned only when a
// duplication fails.
static bool store_value(attribute* attr, int slot, const attribute_value& raw)
{
    if (attr->key == ATTR_KEY_BIT_STRING) return store_bit_string_value(attr, slot, raw, attr->value_type);
    if (attr->value_type == 't') {
        if (!slot_owns_text(attr, slot)) return true;
        attr->values[slot].t = gco_strdup(raw.t ? raw.t : "");
        return attr->values[slot].t != nullptr;
    }
    // Copies the whole slot. The readers zero the raw value first, so the bytes a narrow type does
    // not use are zero as well.
    attr->values[slot] = raw;
    return true;
}

// Reads one value of the attribute's type from the variable arguments.
static attribute_value read_vararg_value(char type, va_list* args)
{
    attribute_value raw;
    std::memset(&raw, 0, sizeof raw);
    switch (type) {
        // Variable arguments are promoted by the language: char and short arrive as int and float
        // as double. They must be read in the promoted type and then narrowed. The list is passed
        // by pointer so that the caller goes on after the value read here.
        case 'c': raw.c = static_cast<char>(va_arg(*args, int)); break;
        case 's': raw.s = static_cast<int16_t>(va_arg(*args, int)); break;
        case 'i': raw.i = va_arg(*args, int); break;
        case 'f': raw.f = static_cast<float>(va_arg(*args, double)); break;
        case 'd': raw.d = va_arg(*args, double); break;
        case 't': raw.t = const_cast<char*>(va_arg(*args, const char*)); break;
        // An unknown type consumes no argument and gives a zero value, so a caller that passes
        // values with such a type puts the reading of all later arguments out of step.
        default: break;
    }
    return raw;
}

// Reads value i of an array of the type's natural width.
static attribute_value read_array_value(char type, const void* array, int i)
{
    attribute_value raw;
    std::memset(&raw, 0, sizeof raw);
    // A null array stands for n zero values; for type "t" store_value then turns each null into an
    // empty text.
    if (!array) return raw;
    switch (type) {
        case 'c': raw.c = static_cast<const char*>(array)[i]; break;
        case 's': raw.s = static_cast<const int16_t*>(array)[i]; break;
        case 'i': raw.i = static_cast<const int32_t*>(array)[i]; break;
        case 'f': raw.f = static_cast<const float*>(array)[i]; break;
        case 'd': raw.d = static_cast<const double*>(array)[i]; break;
        case 't': raw.t = static_cast<char* const*>(array)[i]; break;
        default: break;
    }
    return raw;
}

// Builds the list of modes 1900 and 1902. On failure the partial list is released and null given.
static attributes* build_from_arguments(int mode, va_list* args)
{
    int count = va_arg(*args, int);
    if (count < 0) count = 0;
    // The null returned here is reported by create_attributes with the same error as a failed
    // allocation.
    if (count > max_attribute_count) return nullptr;
    attributes* list = static_cast<attributes*>(gco_calloc(1, sizeof(attributes)));
    if (!list) return nullptr;
    if (count == 0) return list;
    list->items = static_cast<attribute*>(gco_calloc(count, sizeof(attribute)));
    if (!list->items) {
        std::free(list);
        return nullptr;
    }
    bool ok = true;
    for (int a = 0; a < count; ++a) {
        // Every argument of the attribute is read even after a failure, in order.
        attribute* attr = &list->items[a];
        attr->key = va_arg(*args, int);
        attr->unknown_flag = static_cast<char>(va_arg(*args, int));
        set_attribute_name(attr, va_arg(*args, const char*));
        attr->value_type = static_cast<char>(va_arg(*args, int));
        int n = va_arg(*args, int);
        if (n < 0) n = 0;
        const void* array = mode == ATTR_CREATE_ARRAYS ? va_arg(*args, const void*) : nullptr;
        // The values are gathered before any slot is allocated, so the arguments of this attribute
        // are consumed whatever happens to its storage. Texts here are still the caller's
        // pointers.
        std::vector<attribute_value> raw(n);
        for (int i = 0; i < n; ++i)
            raw[i] = mode == ATTR_CREATE_ARRAYS ? read_array_value(attr->value_type, array, i)
                                                 : read_vararg_value(attr->value_type, args);
        if (!ok) continue;
        // The attribute is counted before its values exist, so that release_list reaches it if a
        // later step fails. The records come from calloc, so one without an array has null values
        // and is released without harm.
        list->count = static_cast<int16_t>(a + 1);
        if (n == 0) continue;
        attr->values = static_cast<attribute_value*>(gco_calloc(n, sizeof(attribute_value)));
        if (!attr->values) {
            ok = false;
            continue;
        }
        // Set before the slots are filled: if value 2 of 3 cannot be stored, release_list frees
        // text 0 and text 1 and passes null to free for the rest, which does nothing.
        attr->nvalues = static_cast<int16_t>(n);
        for (int i = 0; i < n && ok; ++i) ok = store_value(attr, i, raw[i]);
    }
    if (!ok) {
        release_list(list);
        return nullptr;
    }
    return list;
}

// Each mode reads its own arguments, and their number and types must match what the mode expects,
// because nothing in a variable argument list can be checked. The caller owns the list returned.
attributes* create_attributes(int mode, ...)
{
    va_list args;
    va_start(args, mode);
    attributes* list = nullptr;
    bool failed_alloc = false;
    switch (mode) {
        case 0:
        case -1:
            list = static_cast<attributes*>(gco_calloc(1, sizeof(attributes)));
            failed_alloc = !list;
            break;
        case ATTR_CREATE_VARARGS:
        case ATTR_CREATE_ARRAYS:
            list = build_from_arguments(mode, &args);
            failed_alloc = !list;
            break;
        case ATTR_CREATE_COPY: {
            int count = va_arg(args, int);
            const attribute* src = va_arg(args, const attribute*);
            list = static_cast<attributes*>(gco_calloc(1, sizeof(attributes)));
            // A copy that stops part way is dropped as a whole, so the caller gets either every
            // attribute or null. A count of zero or less, or a null array, gives an empty list.
            if (list && count > 0 && src && append_attribute_copies(list, src, count) != 0) {
                release_list(list);
                list = nullptr;
            }
            failed_alloc = !list;
            break;
        }
        default:
            va_end(args);
            print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_attributes");
            return nullptr;
    }
    va_end(args);
    if (failed_alloc) print_gco_error(GCO_ERR_NO_MEMORY, "create_attributes");
    return list;
}

void free_attributes(attributes** address)
{
    if (require_gco_object(GCO_ATTRIBUTES_CODE, address, "free_attributes") != 0) return;
    release_list(*address);
    *address = nullptr;
}

void free_attribute(attribute* attr)
{
    if (!attr) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_attribute");
        return;
    }
    free_attribute_values(attr);
}

// Either sign counts as empty: a zero count or a missing array. The caller must have checked that
// the list itself is not null.
static bool list_is_empty(const attributes* list)
{
    return list->count == 0 || !list->items;
}

attributes* copy_attributes(attributes** address)
{
    if (require_gco_object(GCO_ATTRIBUTES_CODE, address, "copy_attributes") != 0) return nullptr;
    const attributes* src = *address;
    // An empty source takes mode 0 and so needs no array. Otherwise the count and the array are
    // passed in the order and types that the copy mode reads.
    attributes* copy = list_is_empty(src) ? create_attributes(0)
                                          : create_attributes(ATTR_CREATE_COPY, static_cast<int>(src->count), src->items);
    if (require_gco_object(GCO_ATTRIBUTES_CODE, &copy, "copy_attributes") != 0) return nullptr;
    return copy;
}

// Removes in place every attribute with the key; the others keep their order.
static void remove_attributes_with_key(attributes* list, int key)
{
    // kept is the next slot to fill. With keys 5, 7, 5, 9 and key 5 removed, 7 moves to slot 0 and
    // 9 to slot 1, and the count becomes 2. The moved records still have stale twins past the new
    // count, which must not be freed. The array keeps its size until the next append reallocates
    // it.
    int kept = 0;
    for (int i = 0; i < list->count; ++i) {
        if (list->items[i].key == key) {
            free_attribute_values(&list->items[i]);
        } else {
            if (kept != i) list->items[kept] = list->items[i];
            ++kept;
        }
    }
    list->count = static_cast<int16_t>(kept);
    if (kept == 0) {
        // A list with no attributes left drops its array too, so it looks the same as a new empty
        // list.
        std::free(list->items);
        list->items = nullptr;
    }
}

// Reads one further argument whose type depends on the mode. The result starts as the list now at
// *address; '=' changes it to the copy on success, and 'g' changes it to null when the list fails
// the check. A null result or an unchanged pointer is therefore not by itself a sign of what went
// wrong.
attributes* modify_attributes(attributes** address, int mode, ...)
{
    va_list args;
    va_start(args, mode);
    attributes* result = address ? *address : nullptr;
    switch (mode) {
        case '=': {
            attributes** other = va_arg(args, attributes**);
            // The copy is made first, so that a failed copy leaves the list as it was.
            attributes* copy = copy_attributes(other);
            if (copy && address) {
                if (*address) free_attributes(address);
                *address = copy;
                result = copy;
            } else if (copy) {
                // There is no place to store the copy when address is null, so it is freed again
                // instead of being leaked.
                free_attributes(&copy);
            }
            break;
        }
        case 'c':
        case 'e': {
            const attribute* src = nullptr;
            int n = 0;
            if (mode == 'c') {
                attributes** other = va_arg(args, attributes**);
                if (!other || !*other) {
                    print_gco_error(GCO_ERR_NULL_POINTER, "modify_attributes");
                    break;
                }
                src = (*other)->items;
                // A list without an array counts as having nothing to append, whatever its count
                // says, and is not an error.
                n = src ? (*other)->count : 0;
            } else {
                src = va_arg(args, const attribute*);
                if (!src) {
                    print_gco_error(GCO_ERR_NULL_POINTER, "modify_attributes");
                    break;
                }
                n = 1;
            }
            // Checked only after the source argument has been accepted, so a null source is the
            // error reported when both are bad.
            if (check_gco_object(GCO_ATTRIBUTES_CODE, address) != 0) {
                print_gco_error(GCO_ERR_BAD_OBJECT, "modify_attributes");
                break;
            }
            if (n > 0 && append_attribute_copies(*address, src, n) != 0)
                print_gco_error(GCO_ERR_NO_MEMORY, "modify_attributes");
            break;
        }
        case 'g': {
            int key = va_arg(args, int);
            if (check_gco_object(GCO_ATTRIBUTES_CODE, address) != 0) {
                print_gco_error(GCO_ERR_BAD_OBJECT, "modify_attributes");
                result = nullptr;
                break;
            }
            remove_attributes_with_key(*address, key);
            break;
        }
        default:
            print_gco_error(GCO_ERR_BAD_MODIFY_ARG, "modify_attributes");
            break;
    }
    va_end(args);
    return result;
}

int add_attributes_to_entity(gco_data* items, int gco_id, attributes* list)
{
    if (!items || gco_id < 0) return -1;
    gco_data* entry = &items[gco_id];
    // An entry without a list needs '=', since 'c' requires an existing list to append to. Both
    // modes make deep copies, which is why the caller's list stays its own.
    modify_attributes(&entry->attributes, entry->attributes ? 'c' : '=', &list);
    return entry->attributes ? 0 : -1;
}

int merge_attributes(attributes** target, attributes** source)
{
    if (check_gco_object(GCO_ATTRIBUTES_CODE, target) != 0 || check_gco_object(GCO_ATTRIBUTES_CODE, source) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "merge_attributes");
        return -1;
    }
    attributes* dst = *target;
    const attributes* src = *source;
    if (list_is_empty(src)) return 0;
    // Only these first attributes are compared with the source. Two source attributes with the
    // same key and name are therefore both appended when the target had neither.
    int held = dst->items ? dst->count : 0;
    int total = held + src->count;
    if (total > max_attribute_count) {
        print_gco_error(GCO_ERR_NO_MEMORY, "merge_attributes");
        return -1;
    }
    // Grown once for the worst case: 3 held and 4 in the source give room for 7, and if 2 of those
    // are already present the count ends at 5 with two slots unused. Slots past the count are
    // never read as attributes.
    attribute* grown = static_cast<attribute*>(gco_realloc(dst->items, total * sizeof(attribute)));
    if (!grown) {
        print_gco_error(GCO_ERR_NO_MEMORY, "merge_attributes");
        return -1;
    }
    dst->items = grown;
    for (int s = 0; s < src->count; ++s) {
        const attribute* candidate = &src->items[s];
        bool present = false;
        for (int t = 0; t < held && !present; ++t)
            present = dst->items[t].key == candidate->key && std::strcmp(dst->items[t].name, candidate->name) == 0;
        if (present) continue;
        if (!copy_attribute_record(&dst->items[dst->count], candidate)) {
            print_gco_error(GCO_ERR_NO_MEMORY, "merge_attributes");
            return -1;
        }
        // Counted as soon as the copy is complete, so a failure on a later one leaves a valid list
        // that keeps what was added before it.
        ++dst->count;
    }
    return 0;
}

// The attribute at the position of the entry's list, or null.
static attribute* attribute_at(gco_data* items, int gco_id, int position)
{
    // Only null and negative values can be caught here; the caller must make sure gco_id lies
    // within the items array, whose size is not known.
    if (!items || gco_id < 0) return nullptr;
    attributes* list = items[gco_id].attributes;
    if (!list || !list->items || position < 0 || position >= list->count) return nullptr;
    return &list->items[position];
}

int delete_attribute(gco_data* items, int gco_id, int position)
{
    attribute* attr = attribute_at(items, gco_id, position);
    if (!attr) return -1;
    attributes* list = items[gco_id].attributes;
    // The values must go before the records are shifted down, since the shift overwrites this
    // record and with it the only pointer to them.
    free_attribute(attr);
    for (int i = position + 1; i < list->count; ++i) list->items[i - 1] = list->items[i];
    --list->count;
    if (list->count == 0) {
        std::free(list->items);
        list->items = nullptr;
    }
    return 0;
}

int resize_attribute_values(gco_data* items, int gco_id, int position, int n, char value_type)
{
    attribute* attr = attribute_at(items, gco_id, position);
    if (!attr || attr->value_type != value_type || n < 0 || n > SHRT_MAX) return -1;
    // The value count stands for the capacity, so an attribute that has at least n values keeps
    // its array and its values. With 3 values, a request for 2 changes nothing, while a request
    // for 5 replaces the array with 5 zero slots and leaves the count at 3.
    if (attr->nvalues >= n && (attr->values || n == 0)) return 0;
    // Allocated before the old values are released, so a failure leaves the attribute unchanged.
    attribute_value* values = static_cast<attribute_value*>(gco_calloc(n, sizeof(attribute_value)));
    if (!values) return -1;
    // The old values go (texts freed); nvalues keeps its value until the caller sets it.
    int16_t nvalues = attr->nvalues;
    free_attribute_values(attr);
    attr->values = values;
    attr->nvalues = nvalues;
    return 0;
}

int set_text_attribute_values(gco_data* items, int gco_id, int position, int n, const char* const* texts)
{
    if (n < 0 || (n > 0 && !texts)) return -1;
    attribute* attr = attribute_at(items, gco_id, position);
    // These two keys are refused even when marked "t", because their slots are not texts and the
    // code below would free them as such.
    if (!attr || attr->key == ATTR_KEY_BIT_STRING || attr->key == ATTR_KEY_FIXED_RECORD) return -1;
    // When the array has to grow, the old texts are freed here, before the new ones are copied, so
    // texts must not point into this attribute.
    if (resize_attribute_values(items, gco_id, position, n, 't') != 0) return -1;
    // After a resize the slots past the old count are zero; texts beyond n go.
    int held = attr->nvalues;
    // Once the count drops to n, free_attribute_values no longer reaches these slots, so their
    // texts have to be freed now. With 4 texts held and n = 2, slots 2 and 3 are released.
    for (int i = n; i < held; ++i) {
        std::free(attr->values[i].t);
        attr->values[i].t = nullptr;
    }
    attr->nvalues = static_cast<int16_t>(n);
    for (int i = 0; i < n; ++i) {
        const char* text = texts[i] ? texts[i] : "";
        size_t len = std::strlen(text);
        char* slot = i < held ? attr->values[i].t : nullptr;
        // The length of the present text is the only known lower bound on its buffer. "iron" is
        // written over "steel" in place, but a later "steel" gets a new buffer, as 4 is less than
        // 5. The old buffer is freed only after the new one has been obtained.
        if (!slot || std::strlen(slot) < len) {
            char* fresh = static_cast<char*>(gco_malloc(len + 1));
            if (!fresh) return -1;
            std::free(slot);
            slot = fresh;
            attr->values[i].t = slot;
        }
        std::memcpy(slot, text, len + 1);
    }
    return 0;
}

int get_entity_attribute_entry(gco_data* items, int gco_id, int position, int* key, char* value_type, int* count)
{
    attribute* attr = attribute_at(items, gco_id, position);
    if (!attr) return -1;
    // Each output pointer may be null when the caller does not need that value.
    if (key) *key = attr->key;
    if (value_type) *value_type = attr->value_type;
    if (count) *count = attr->nvalues;
    return 0;
}

int set_entity_attribute_doubles(gco_data* items, int gco_id, int position, int n, const double* values)
{
    if (n < 0 || (n > 0 && !values)) return -1;
    if (resize_attribute_values(items, gco_id, position, n, 'd') != 0) return -1;
    // Cannot be null here: the resize has just succeeded for the same entry and position, and it
    // replaces the values without moving the record.
    attribute* attr = attribute_at(items, gco_id, position);
    attr->nvalues = static_cast<int16_t>(n);
    for (int i = 0; i < n; ++i) attr->values[i].d = values[i];
    return 0;
}

int find_attribute(gco_data* items, int gco_id, int key, int* position)
{
    // Starting from -1 makes the search begin at position 0. The caller's position is written only
    // on a match.
    int from = -1;
    if (find_next_attribute(items, gco_id, key, &from) != 0) return -1;
    if (position) *position = from;
    return 0;
}

int find_next_attribute(gco_data* items, int gco_id, int key, int* position)
{
    if (!items || gco_id < 0 || !position) return -1;
    const attributes* list = items[gco_id].attributes;
    if (!list || !list->items) return -1;
    // The search begins one past the last match, so a caller can start with -1 and pass the same
    // variable again until the result is -1. After a failed search the variable still holds the
    // last match. If the matched attribute is deleted in between, the next one moves into its
    // position and would be skipped unless the variable is stepped back by one.
    int start = *position < 0 ? 0 : *position + 1;
    for (int i = start; i < list->count; ++i) {
        if (list->items[i].key == key) {
            *position = i;
            return 0;
        }
    }
    return -1;
}
