// The entity frame's header, relations and attributes blocks, and the entity type names.
// Attribute values follow their key and value type: key 1 is a bit string (bit count, then
// one int per byte), key 2 a fixed record of eight mixed values, any other key nvalues
// values of its value type; "f" values travel as doubles.
#include "gcofile/gco_layout.h"

#include "model/attributes.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/relations.h"

#include <cstdlib>
#include <cstring>

// Whether the file holds the attribute's values: the two keys with their own layouts and the
// value types "c", "s", "i", "f", "d" and "t" (each value at least one byte of the file).
static bool attribute_values_are_read(const attribute* attr)
{
    // The key takes precedence: for these two the layout is fixed and the value type is not
    // consulted.
    if (attr->key == ATTR_KEY_BIT_STRING || attr->key == ATTR_KEY_FIXED_RECORD) return true;
    // strchr also finds the terminating zero of its string, so a value type of '\0' would count as
    // known without the second test.
    return std::strchr("csifdt", attr->value_type) != nullptr && attr->value_type != '\0';
}

namespace {

// Value slots of the key-2 fixed record: 'i' int, 'd' double.
const char FIXED_RECORD_KINDS[8] = {'i', 'i', 'd', 'i', 'd', 'i', 'i', 'i'};
// Must equal the length of the table above, which the read and write loops index up to this bound.
const int FIXED_RECORD_VALUES = 8;
// Slot 0 holds the bit count and slot 1 the pointer to the bytes.
const int BIT_STRING_VALUES = 2;

}  // namespace

// Maps an entity type number to a fixed name for display. The result is a string literal, so
// callers must not free it. Numbers without a case, such as 5, 12 or 43, give "unknown".
const char* gco_entity_type_name(int type, int he_id)
{
    switch (type) {
    case 0:
        // he_id matters only for type 0, where two special values tell redundant edges and
        // vertices from other redundant entities.
        if (he_id == GCO_DEAD_REDUNDANT_EDGE) return "redundant edge";
        if (he_id == GCO_DEAD_REDUNDANT_VERTEX) return "redundant vertex";
        return "redundant";
    case 1: return "point";
    case 2: return "conic";
    case 3: return "string";
    case 4: return "text";
    case 6: return "pcurve";
    case 7: return "psurface";
    case 8: return "tcylinder";
    case 9: return "srevolution";
    case 10: return "rsurface";
    case 11: return "dimension";
    case 13: return "design";
    case 14: return "drawing";
    case 15: return "view";
    case 16: return "espace";
    case 22: return "plane";
    case 23: return "vertex";
    case 24: return "edge";
    case 25: return "face";
    case 26:
    case 27: return "brep";
    case 28: return "fsol";
    case 29: return "psol";
    case 30: return "csol";
    case 31: return "cylinder";
    case 32: return "cone";
    case 33: return "sphere";
    case 34: return "torus";
    case 35: return "detail";
    case 36: return "ditto";
    case 37: return "dimension2";
    case 38: return "xhatch";
    case 39: return "cst";
    case 40: return "constraint";
    case 41: return "sketch";
    case 42: return "expression";
    case 44: return "comp_crv";
    case 45: return "group";
    case 46: return "3d view";
    case 47: return "fsol2";
    case 48: return "material";
    default: return "unknown";
    }
}

// ---- Writing ----

void put_gco_header_block(gco_file_stream* stream, const entity_header* header, int* status)
{
    if (*status != 0) return;
    // A header is mandatory, so a missing one is an error; the relations and attributes blocks
    // instead write a missing list as count 0.
    if (!header) {
        *status = -1;
        return;
    }
    // The order is the file layout. header_extra belongs to the current version, and
    // get_gco_header_block reads it only when it finds that version number.
    if (put_gco_int(stream, GCO_HEADER_VERSION) || put_gco_char(stream, static_cast<char>(header->type)) ||
        put_gco_int(stream, header->layer) || put_gco_char(stream, header->space_flag) ||
        put_gco_int(stream, header->header_extra) || put_gco_char(stream, header->flag_a) ||
        put_gco_char(stream, header->visible) || put_gco_char(stream, header->state))
        *status = -1;
}

void put_gco_relations_block(gco_file_stream* stream, const relations* list, int* status)
{
    if (*status != 0) return;
    // A missing list, a missing item array and a count that is not positive all become 0, so the
    // loop below never touches a null array.
    int16_t count = (list && list->items && list->count > 0) ? list->count : 0;
    if (put_gco_int(stream, GCO_RELATIONS_VERSION) || put_gco_short(stream, count)) {
        *status = -1;
        return;
    }
    for (int i = 0; i < count; ++i) {
        const relation& r = list->items[i];
        if (put_gco_char(stream, r.kind) || put_gco_int(stream, r.id_a) || put_gco_int(stream, r.id_b)) {
            *status = -1;
            return;
        }
    }
}

// Writes only the values; key, type and count have gone out before. The key picks one of the two
// fixed layouts first, and only other keys go by value type.
static int put_attribute_values(gco_file_stream* stream, attribute* attr)
{
    const attribute_value* v = attr->values;
    if (attr->key == ATTR_KEY_BIT_STRING) {
        // A bit string without values is written as zero bits rather than refused.
        int32_t nbits = (v && attr->nvalues >= 1) ? v[0].i : 0;
        if (put_gco_int(stream, nbits)) return -1;
        const unsigned char* bits = (v && attr->nvalues >= 2) ? v[1].bits : nullptr;
        int nbytes = attribute_bit_bytes(nbits);
        for (int i = 0; i < nbytes; ++i) {
            // Bytes travel sign-extended, so 0xFF is written as -1 and 0x80 as -128. The reader
            // keeps the low eight bits and gets 255 and 128 back.
            int32_t byte = bits ? static_cast<int32_t>(static_cast<signed char>(bits[i])) : 0;
            if (put_gco_int(stream, byte)) return -1;
        }
        return 0;
    }
    if (attr->key == ATTR_KEY_FIXED_RECORD) {
        for (int i = 0; i < FIXED_RECORD_VALUES; ++i) {
            // Slots the attribute lacks are filled with zero, so the record always has its eight
            // values and the reader needs no count to stay aligned.
            bool have = v && i < attr->nvalues;
            int failed = FIXED_RECORD_KINDS[i] == 'i' ? put_gco_int(stream, have ? v[i].i : 0)
                                                      : put_gco_double(stream, have ? v[i].d : 0.0);
            if (failed) return -1;
        }
        return 0;
    }
    if (!v) return 0;
    for (int i = 0; i < attr->nvalues; ++i) {
        int failed = 0;
        switch (attr->value_type) {
        case 'c': failed = put_gco_char(stream, v[i].c); break;
        case 's': failed = put_gco_short(stream, v[i].s); break;
        case 'i': failed = put_gco_int(stream, v[i].i); break;
        // Widening a float to double is exact, so narrowing it again on reading restores the same
        // value.
        case 'f': failed = put_gco_double(stream, static_cast<double>(v[i].f)); break;
        case 'd': failed = put_gco_double(stream, v[i].d); break;
        case 't': failed = put_gco_string(stream, attr->values[i].t); break;
        default: break;
        }
        if (failed) return -1;
    }
    return 0;
}

void put_gco_attributes_block(gco_file_stream* stream, const attributes* list, int* status)
{
    if (*status != 0) return;
    int16_t count = (list && list->items && list->count > 0) ? list->count : 0;
    if (put_gco_int(stream, GCO_ATTRIBUTES_VERSION) || put_gco_short(stream, count)) {
        *status = -1;
        return;
    }
    for (int i = 0; i < count; ++i) {
        attribute* attr = &list->items[i];
        int16_t nvalues = attr->nvalues;
        // The written count is that of the layout, not of the attribute in memory, because
        // get_attribute_values refuses a bit string without exactly 2 slots and a fixed record
        // without exactly 8.
        if (attr->key == ATTR_KEY_BIT_STRING) nvalues = BIT_STRING_VALUES;
        if (attr->key == ATTR_KEY_FIXED_RECORD) nvalues = FIXED_RECORD_VALUES;
        // Values of a type the file does not carry are not counted either (nothing of them
        // would come back).
        if (!attribute_values_are_read(attr)) nvalues = 0;
        if (put_gco_char(stream, attr->unknown_flag) || put_gco_int(stream, attr->key) ||
            put_gco_string(stream, attr->name) || put_gco_char(stream, attr->value_type) ||
            put_gco_short(stream, nvalues) || put_attribute_values(stream, attr)) {
            *status = -1;
            return;
        }
    }
}

// ---- Reading ----

int get_gco_header_block(gco_file_stream* stream, gco_data* entry)
{
    int32_t version = 0, layer = 0, extra = 0;
    char type = 0, space_flag = 0, flag_a = 0, visible = 0, state = 0;
    if (get_gco_int(stream, &version) || get_gco_char(stream, &type) || get_gco_int(stream, &layer) ||
        get_gco_char(stream, &space_flag))
        return -1;
    // Only the current version carries this integer. For any other version it is not read and the
    // field stays 0; reading it anyway would shift the three flags that follow.
    if (version == GCO_HEADER_VERSION && get_gco_int(stream, &extra)) return -1;
    if (get_gco_char(stream, &flag_a) || get_gco_char(stream, &visible) || get_gco_char(stream, &state)) return -1;
    // Allocation waits until every field has been read, so a failed read has nothing to release
    // and leaves the entry's header as it was.
    entity_header* header = static_cast<entity_header*>(gco_calloc(1, sizeof(entity_header)));
    if (!header) return -1;
    // Whether plain char is signed depends on the platform; the cast gives the type number the
    // same sign everywhere.
    header->type = static_cast<int8_t>(type);
    header->layer = layer;
    header->space_flag = space_flag;
    header->header_extra = extra;
    header->flag_a = flag_a;
    header->visible = visible;
    header->state = state;
    entry->header = header;
    return 0;
}

int get_gco_relations_block(gco_file_stream* stream, gco_data* entry)
{
    int32_t version = 0;
    int16_t count = 0;
    if (get_gco_int(stream, &version) || get_gco_short(stream, &count)) return -1;
    // No relations is a normal case: the entry gets no list at all, not an empty one.
    if (count == 0) return 0;
    // The count comes from the file and sizes an allocation, so it is checked against the stream
    // first.
    if (count < 0 || !gco_count_fits(stream, count, 5, 9)) return -1;
    relations* list = static_cast<relations*>(gco_calloc(1, sizeof(relations)));
    relation* items = static_cast<relation*>(gco_calloc(static_cast<size_t>(count), sizeof(relation)));
    // Either allocation may have failed alone; freeing the null one does nothing.
    if (!list || !items) {
        std::free(list);
        std::free(items);
        return -1;
    }
    list->count = count;
    list->items = items;
    // The list is attached before its items are read, so after a failure it is reached and
    // released through the entry. It is not freed here.
    entry->relations = list;
    for (int i = 0; i < count; ++i) {
        if (get_gco_char(stream, &items[i].kind) || get_gco_int(stream, &items[i].id_a) ||
            get_gco_int(stream, &items[i].id_b))
            return -1;
    }
    return 0;
}

static int get_attribute_values(gco_file_stream* stream, attribute* attr)
{
    attribute_value* v = attr->values;
    if (attr->key == ATTR_KEY_BIT_STRING) {
        // Slots 0 and 1 are used below without further checks, and the value array was sized from
        // nvalues, so any other count is refused.
        if (attr->nvalues != BIT_STRING_VALUES) return -1;
        int32_t nbits = 0;
        if (get_gco_int(stream, &nbits)) return -1;
        int nbytes = attribute_bit_bytes(nbits);
        // The byte count is derived from a number in the file, so it is checked before it sizes
        // the buffer.
        if (nbits < 0 || !gco_count_fits(stream, nbytes, 1, 4)) return -1;
        unsigned char* bits = static_cast<unsigned char*>(gco_calloc(static_cast<size_t>(nbytes), 1));
        if (!bits) return -1;
        v[0].i = nbits;
        // The buffer is stored in its slot before it is filled, so a read that fails midway leaves
        // it owned by the attribute rather than lost.
        v[1].bits = bits;
        for (int i = 0; i < nbytes; ++i) {
            int32_t byte = 0;
            if (get_gco_int(stream, &byte)) return -1;
            // Undoes the sign extension of the writer: -1 becomes 255 again.
            bits[i] = static_cast<unsigned char>(byte & 0xff);
        }
        return 0;
    }
    if (attr->key == ATTR_KEY_FIXED_RECORD) {
        // The loop indexes all eight slots, so a shorter value array would be overrun.
        if (attr->nvalues != FIXED_RECORD_VALUES) return -1;
        for (int i = 0; i < FIXED_RECORD_VALUES; ++i) {
            int failed = FIXED_RECORD_KINDS[i] == 'i' ? get_gco_int(stream, &v[i].i) : get_gco_double(stream, &v[i].d);
            if (failed) return -1;
        }
        return 0;
    }
    // With no values the array is null, but nvalues is then 0 and the loop does not run.
    for (int i = 0; i < attr->nvalues; ++i) {
        int failed = 0;
        double d = 0;
        switch (attr->value_type) {
        case 'c': failed = get_gco_char(stream, &v[i].c); break;
        case 's': failed = get_gco_short(stream, &v[i].s); break;
        case 'i': failed = get_gco_int(stream, &v[i].i); break;
        case 'f':
            failed = get_gco_double(stream, &d);
            v[i].f = static_cast<float>(d);
            break;
        case 'd': failed = get_gco_double(stream, &v[i].d); break;
        case 't': failed = get_gco_string(stream, &v[i].t); break;
        default: break;
        }
        if (failed) return -1;
    }
    return 0;
}

int get_gco_attributes_block(gco_file_stream* stream, gco_data* entry)
{
    int32_t version = 0;
    int16_t count = 0;
    if (get_gco_int(stream, &version) || get_gco_short(stream, &count)) return -1;
    if (count == 0) return 0;
    if (count < 0 || !gco_count_fits(stream, count, 9, 12)) return -1;
    attributes* list = static_cast<attributes*>(gco_calloc(1, sizeof(attributes)));
    attribute* items = static_cast<attribute*>(gco_calloc(static_cast<size_t>(count), sizeof(attribute)));
    if (!list || !items) {
        std::free(list);
        std::free(items);
        return -1;
    }
    list->items = items;
    entry->attributes = list;
    // `count` grows with each attribute made, so a failure leaves a list that frees cleanly.
    for (int i = 0; i < count; ++i) {
        attribute* attr = &items[i];
        char* name = nullptr;
        int16_t nvalues = 0;
        if (get_gco_char(stream, &attr->unknown_flag) || get_gco_int(stream, &attr->key)) return -1;
        if (get_gco_string(stream, &name)) return -1;
        // A name longer than the field is cut. strncpy adds no terminator in that case, so the
        // next line sets the last character itself.
        std::strncpy(attr->name, name, GCO_ATTR_NAME_LEN - 1);
        attr->name[GCO_ATTR_NAME_LEN - 1] = '\0';
        std::free(name);
        if (get_gco_char(stream, &attr->value_type) || get_gco_short(stream, &nvalues)) return -1;
        if (nvalues < 0) return -1;
        // The test needs both the key and the value type, so it can only come after the two have
        // been read.
        if (!attribute_values_are_read(attr)) {
            // Values of an unknown type carry nothing in the file: no slots are made for them
            // (a count alone would otherwise size the allocation).
            if (nvalues > 0)
                print_warn_msg("WARN : gco id %d - attribute %d has %d values of unknown type %d - not kept\n",
                               entry->he_id, attr->key, nvalues, attr->value_type);
            nvalues = 0;
        } else if (!gco_count_fits(stream, nvalues, 1, 1)) {
            return -1;
        }
        // An attribute without values keeps a null array.
        if (nvalues > 0) {
            attr->values = static_cast<attribute_value*>(gco_calloc(static_cast<size_t>(nvalues), sizeof(attribute_value)));
            if (!attr->values) return -1;
        }
        // Both counts are set before the values are read: get_attribute_values loops by nvalues,
        // and the list must already include this attribute so that values read before a failure
        // are released with it.
        attr->nvalues = nvalues;
        list->count = static_cast<int16_t>(i + 1);
        if (get_attribute_values(stream, attr)) return -1;
    }
    return 0;
}
