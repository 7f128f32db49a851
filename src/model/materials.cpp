// Material property attributes, colour and material copies between entities, and the
// material record with its parameters.
#include "model/materials.h"

#include "model/attributes.h"
#include "model/colours.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/record_lifecycle.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// Indexed directly by property code, which is why entry 0 is an empty placeholder: code 5 gives
// "SHININESS", stored under key 99991005. The order must stay in step with the MATERIAL_CODE_
// values, since set_material_attribute names new attributes from here.
static const char* const material_property_names[MATERIAL_PROPERTY_COUNT + 1] = {
    "",
    "AMBIENT_COLOUR", "DIFFUSE_COLOUR", "SPECULAR_COLOUR", "EMISSIVE_COLOUR", "SHININESS",
    "OPACITY", "AMBIENT_COEFF", "DIFFUSE_COEFF", "SPECULAR_COEFF", "TRANSPARENCY_COLOUR",
    "BUMP_INTENSITY", "BUMP_SOFTNESS", "REFLECTION", "REFRACTION_VALUE", "EMISSIVE_COEFF",
};

// Code 1 to 15 of a property given by code or key; 0 when it is neither.
static int property_code(int code)
{
    if (code >= 1 && code <= MATERIAL_PROPERTY_COUNT) return code;
    // The base itself is no property: 99991005 gives 5, while 99991000 and 99991016 both fall
    // through to 0.
    if (code > MATERIAL_KEY_BASE && code <= MATERIAL_KEY_BASE + MATERIAL_PROPERTY_COUNT) return code - MATERIAL_KEY_BASE;
    return 0;
}

// Expects a code already reduced by property_code, not a key. True for 1 to 4 and for 10; the
// answer decides whether a property is stored as integers or as doubles.
static bool is_colour_property(int code)
{
    return (code >= MATERIAL_CODE_AMBIENT_COLOUR && code <= MATERIAL_CODE_EMISSIVE_COLOUR) ||
           code == MATERIAL_CODE_TRANSPARENCY_COLOUR;
}

// Goes through all attributes with the property's key and lets each fitting one overwrite the
// value, so the last one wins. When none fits, the caller's value is left untouched.
int get_material_attribute(gco_data* items, int gco_id, double* value, int code)
{
    int property = property_code(code);
    if (!property || !items || gco_id < 0 || !items[gco_id].attributes) return -1;
    int found = -1;
    // Carries the search place from one find_next_attribute call to the next, so it must not be
    // reset inside the loop.
    int position = -1;
    while (find_next_attribute(items, gco_id, MATERIAL_KEY_BASE + property, &position) == 0) {
        const attribute* attr = &items[gco_id].attributes->items[position];
        // Slot 0 holds the kind and slot 1 the value, so an attribute with fewer than two slots
        // has nothing to read; the search goes on past it.
        if (attr->nvalues < 2 || !attr->values) continue;
        if (attr->value_type == 'd') {
            *value = attr->values[1].d;
            // Doubles are taken for every property, integers only for colours. An integer
            // attribute under SHININESS, for instance, is passed over.
            found = 0;
        } else if (attr->value_type == 'i' && is_colour_property(property)) {
            *value = attr->values[1].i;
            found = 0;
        }
    }
    return found;
}

int set_material_attribute(gco_data* items, int gco_id, int kind, double value, int code)
{
    int property = property_code(code);
    if (!property) return -1;
    // Only a message: the value is neither clamped nor refused, so 1.5 is reported and then stored
    // as 1.5.
    if (property == MATERIAL_CODE_SHININESS && (value < 0.0 || value > 1.0))
        print_error_msg("Shininess value %g outside GCO range 0.0 - 1.0\n", value);
    bool colour = is_colour_property(property);
    int key = MATERIAL_KEY_BASE + property;
    int position;
    if (find_attribute(items, gco_id, key, &position) == 0) {
        // An attribute with too few slots or another value type is left as it is, and control
        // falls through to adding a new one.
        attribute* attr = &items[gco_id].attributes->items[position];
        // Overwritten in the attribute's own value type, so that its slots stay consistent.
        if (attr->nvalues >= 2 && attr->values && (attr->value_type == 'i' || attr->value_type == 'd')) {
            if (attr->value_type == 'i') {
                attr->values[0].i = kind;
                // The cast drops any fraction, so 12.9 is stored as 12.
                attr->values[1].i = static_cast<int32_t>(value);
            } else {
                attr->values[0].d = kind;
                attr->values[1].d = value;
            }
            return 0;
        }
    }
    int added;
    // Colours are stored as two integers and the other properties as two doubles, both laid out as
    // kind then value. These are forms that get_material_attribute accepts, so a change here must
    // be matched there.
    if (colour) {
        const int values[2] = {kind, static_cast<int>(value)};
        added = add_int_arr_attribute_k_u(items, gco_id, key, material_property_names[property], 2, values, ATTR_KNOWN);
    } else {
        const double values[2] = {static_cast<double>(kind), value};
        added = add_double_arr_attribute_k_u(items, gco_id, key, material_property_names[property], 2, values, ATTR_KNOWN);
    }
    if (added != 0) print_error_msg("Failed to add attribute to GCO Entity\n");
    return 1;
}

// Each step overwrites the result of the one before, so the return value tells only how the last
// set operation went; an earlier failure can be hidden by a later success.
int copy_colour_material_attributes(gco_data* src_items, int src_id, gco_data* dst_items, int dst_id)
{
    int result = 0;
    int colour_system, colour_value;
    if (get_colour_attribute(src_items, src_id, &colour_system, &colour_value) == 0) {
        result = set_colour_attribute(dst_items, dst_id, colour_system, colour_value);
        const entity_header* header = dst_items[dst_id].header;
        // The test is on the destination's type, not the source's. For a brep the colour is set a
        // second time through set_brep_colour, whose result replaces the first.
        if (header && (header->type == GCO_BREP_CLOSED || header->type == GCO_BREP_OPEN))
            result = set_brep_colour(dst_items, dst_id, colour_system, colour_value);
    }
    // Codes 10 to 15 are not copied. The order matters for the result: if the source has code 4,
    // its set operation is the last of this loop.
    static const int copied_codes[] = {5, 6, 7, 8, 9, 1, 2, 3, 4};
    for (int code : copied_codes) {
        double value;
        // The value is used only after a successful read, as it is otherwise unset. The source's
        // own kind is not carried over: slot 0 of the destination gets COLOUR_SYSTEM_RGB for all
        // nine properties.
        if (get_material_attribute(src_items, src_id, &value, code) == 0)
            result = set_material_attribute(dst_items, dst_id, COLOUR_SYSTEM_RGB, value, code);
    }
    const attributes* list = src_items[src_id].attributes;
    for (int i = 0; list && list->items && i < list->count; ++i) {
        const attribute* attr = &list->items[i];
        // Only the first attribute of this name is considered. The break below ends the search
        // even when its form does not allow a copy, so a later one with the same name is not
        // tried.
        if (std::strcmp(attr->name, "MATERIAL_NAME") != 0) continue;
        // The text is copied under the source attribute's key, except for the two special keys
        // tested here, whose attributes are not copied.
        if (attr->value_type == 't' && attr->key != ATTR_KEY_BIT_STRING && attr->key != ATTR_KEY_FIXED_RECORD &&
            attr->nvalues >= 1 && attr->values)
            result = add_text_attribute_k_u(dst_items, dst_id, attr->key, "MATERIAL_NAME", attr->values[0].t, ATTR_UNKNOWN);
        break;
    }
    return result;
}

// ---- material parameters ----

static void release_parameter(material_parameter* parameter)
{
    // Null is accepted because parameter arrays may hold null entries.
    if (!parameter) return;
    // Only 't' slots own memory. After a fill that stopped halfway the loop still visits every
    // slot, so it relies on the unfilled ones being null.
    if (parameter->item && parameter->format == 't')
        for (int i = 0; i < parameter->numitems; ++i) std::free(parameter->item[i].t);
    std::free(parameter->item);
    std::free(parameter->ctype);
    std::free(parameter);
}

// Fills the value slots of a parameter from an array of the format's natural width (or from
// another parameter's slots). False on an allocation failure.
static bool fill_parameter_items(material_parameter* parameter, const void* array, const attribute_value* slots)
{
    int n = parameter->numitems;
    // A negative count is normalised to 0 and counts as success, with item left null.
    if (n <= 0) {
        parameter->numitems = 0;
        return true;
    }
    parameter->item = static_cast<attribute_value*>(gco_calloc(n, sizeof(attribute_value)));
    if (!parameter->item) {
        parameter->numitems = 0;
        return false;
    }
    for (int i = 0; i < n; ++i) {
        attribute_value& slot = parameter->item[i];
        // Slots take precedence over the array. Whole slots can be assigned except for texts,
        // which are duplicated because each parameter frees its own.
        if (slots) {
            if (parameter->format == 't') {
                slot.t = gco_strdup(slots[i].t ? slots[i].t : "");
                // Texts duplicated so far stay in item; the caller must release the whole
                // parameter on false.
                if (!slot.t) return false;
            } else {
                slot = slots[i];
            }
            continue;
        }
        // Without a source the slots stay as allocated and the count is kept.
        if (!array) continue;
        switch (parameter->format) {
            // The format sets the element width used to step through the array, so the caller's
            // array must really have that type: 's' reads 16-bit integers, 'd' doubles.
            case 'c': slot.c = static_cast<const char*>(array)[i]; break;
            case 's': slot.s = static_cast<const int16_t*>(array)[i]; break;
            case 'i': slot.i = static_cast<const int32_t*>(array)[i]; break;
            case 'f': slot.f = static_cast<const float*>(array)[i]; break;
            case 'd': slot.d = static_cast<const double*>(array)[i]; break;
            case 't': {
                const char* text = static_cast<const char* const*>(array)[i];
                slot.t = gco_strdup(text ? text : "");
                if (!slot.t) return false;
                break;
            }
            default: break;
        }
    }
    return true;
}

// The mode alone decides which further arguments are read, so a caller must pass exactly those of
// its mode, in order and with matching types.
material_parameter* create_material_parameter(int mode, ...)
{
    va_list args;
    va_start(args, mode);
    material_parameter* parameter = static_cast<material_parameter*>(gco_calloc(1, sizeof(material_parameter)));
    if (!parameter) {
        va_end(args);
        print_gco_error(GCO_ERR_NO_MEMORY, "create_material_parameter");
        return nullptr;
    }
    bool ok = true;
    switch (mode) {
        case 0:
        case -1:
            parameter->unknown = ATTR_UNKNOWN;
            parameter->format = 'c';
            parameter->ctype = gco_strdup("");
            ok = parameter->ctype != nullptr;
            break;
        case MATERIAL_PARAMETER_CREATE: {
            // A char or short passed through the ellipsis arrives as an int, so these fields are
            // read as int and narrowed afterwards. The item count must fit in 16 bits.
            parameter->unknown = static_cast<char>(va_arg(args, int));
            parameter->type = va_arg(args, int);
            const char* ctype = va_arg(args, const char*);
            parameter->format = static_cast<char>(va_arg(args, int));
            parameter->numitems = static_cast<int16_t>(va_arg(args, int));
            const void* values = va_arg(args, const void*);
            parameter->ctype = gco_strdup(ctype ? ctype : "");
            ok = parameter->ctype && fill_parameter_items(parameter, values, nullptr);
            break;
        }
        case MATERIAL_PARAMETER_CREATE_COPY: {
            const material_parameter* src = va_arg(args, const material_parameter*);
            // Nothing but the bare record is owned yet, so a plain free is enough; this early
            // return has to end the argument list itself.
            if (!src) {
                va_end(args);
                std::free(parameter);
                print_gco_error(GCO_ERR_NULL_POINTER, "create_material_parameter");
                return nullptr;
            }
            parameter->unknown = src->unknown;
            parameter->type = src->type;
            parameter->format = src->format;
            // A source that has a count but no slots gives a copy with count 0; otherwise the fill
            // would allocate slots with nothing to put in them.
            parameter->numitems = src->item ? src->numitems : 0;
            parameter->ctype = gco_strdup(src->ctype ? src->ctype : "");
            ok = parameter->ctype && fill_parameter_items(parameter, nullptr, src->item);
            break;
        }
        default:
            // An unknown mode is reported but still returns a record, with ctype left unset, as ok
            // remains true.
            print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_material_parameter");
            break;
    }
    va_end(args);
    if (!ok) {
        release_parameter(parameter);
        print_gco_error(GCO_ERR_NO_MEMORY, "create_material_parameter");
        return nullptr;
    }
    return parameter;
}

// Clears the caller's pointer, so a second call on the same address does nothing.
void free_material_parameter(material_parameter** address)
{
    if (!address || !*address) return;
    release_parameter(*address);
    *address = nullptr;
}

// ---- material records ----

static void release_parameter_array(material_parameter** array, int count)
{
    if (!array) return;
    // The count must be the array's real length, since it is the only bound here.
    for (int i = 0; i < count; ++i) release_parameter(array[i]);
    std::free(array);
}

// Frees the parameters along with the record, adopted ones included: after a successful adopt the
// caller must not free them itself.
static void release_material(material* record)
{
    if (!record) return;
    std::free(record->name);
    std::free(record->family);
    release_parameter_array(record->analysis, record->num_analysis_parameters);
    release_parameter_array(record->render, record->num_render_parameters);
    std::free(record);
}

// Builds a parameter array of count entries: deep copies (copy) or the given records (adopt).
static bool make_parameter_array(int count, material_parameter** source, bool copy, material_parameter*** out)
{
    *out = nullptr;
    // An empty list succeeds with a null array, so callers must judge failure by the result and
    // not by the pointer.
    if (count <= 0) return true;
    material_parameter** array = static_cast<material_parameter**>(gco_calloc(count, sizeof(material_parameter*)));
    if (!array) return false;
    *out = array;
    // The array is already handed out at this point, so when a copy fails the caller can reach and
    // release the entries made before it.
    for (int i = 0; i < count; ++i) {
        material_parameter* src = source ? source[i] : nullptr;
        if (!copy) {
            // Only the record pointers are taken over. The caller's own array is neither kept nor
            // freed.
            array[i] = src;
        } else if (src) {
            array[i] = create_material_parameter(MATERIAL_PARAMETER_CREATE_COPY, src);
            if (!array[i]) return false;
        }
    }
    return true;
}

material* create_material(int mode, const char* name, const char* family, int type, int num_analysis,
                          material_parameter** analysis, int num_render, material_parameter** render)
{
    material* record = new_record<material>("create_material");
    if (!record) return nullptr;
    record->gco_type = GCO_MATERIAL;
    bool ok = true;
    switch (mode) {
        case 0:
        case -1:
            record->name = gco_strdup("");
            record->family = gco_strdup("");
            ok = record->name && record->family;
            break;
        case MATERIAL_CREATE_COPY:
        case MATERIAL_CREATE_ADOPT: {
            bool copy = mode == MATERIAL_CREATE_COPY;
            record->name = gco_strdup(name ? name : "");
            record->family = gco_strdup(family ? family : "");
            record->type = static_cast<int16_t>(type);
            ok = record->name && record->family;
            // The counts are set as soon as the arrays exist, so a failure releases what was made.
            if (ok) {
                ok = make_parameter_array(num_analysis, analysis, copy, &record->analysis);
                // For a count of zero or less no array exists, so a negative count is never stored
                // in the record.
                if (record->analysis) record->num_analysis_parameters = num_analysis;
            }
            if (ok) {
                ok = make_parameter_array(num_render, render, copy, &record->render);
                if (record->render) record->num_render_parameters = num_render;
            }
            if (!ok && !copy) {
                // Adopted records stay with the caller when the material cannot be made.
                std::free(record->analysis);
                std::free(record->render);
                // The cleared pointers keep release_material below from freeing the adopted
                // records and from freeing these arrays twice.
                record->analysis = record->render = nullptr;
                record->num_analysis_parameters = record->num_render_parameters = 0;
            }
            break;
        }
        default:
            print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_material");
            // Returns before the failure check, so the record reaches the caller without the empty
            // name and family that modes 0 and -1 give it.
            return record;
    }
    if (!ok) {
        release_material(record);
        print_gco_error(GCO_ERR_NO_MEMORY, "create_material");
        return nullptr;
    }
    return record;
}

material* copy_material(material** address)
{
    if (require_gco_object(GCO_MATERIAL, address, "copy_material") != 0) return nullptr;
    const material* src = *address;
    // A source without a name yields an empty record: its family, type and parameters are not
    // carried over. An empty but non-null name takes the deep copy.
    material* copy = !src->name ? create_material(0, nullptr, nullptr, 0, 0, nullptr, 0, nullptr)
                                : create_material(MATERIAL_CREATE_COPY, src->name, src->family, src->type,
                                                  src->num_analysis_parameters, src->analysis,
                                                  src->num_render_parameters, src->render);
    if (require_gco_object(GCO_MATERIAL, &copy, "copy_material") != 0) return nullptr;
    return copy;
}

// Takes the address so that the caller's pointer can be cleared, which makes a repeated call
// harmless. Other copies of the pointer are left dangling.
void free_material(material** address)
{
    if (!address || !*address) return;
    release_material(*address);
    *address = nullptr;
}
