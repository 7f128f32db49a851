// Face colours: the render style of the access record's current face (or, failing that, the
// document's active render style) becomes six colour attributes on a face or solid entity,
// with the diffuse colour also as the entity's general COLOUR attribute.
#include "reader/body_reader.h"

#include "model/attributes.h"
#include "model/colours.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "platform/apprentice/apprentice_members.h"
#include "platform/apprentice/apprentice_server.h"
#include "reader/server_values.h"

#include <cstdio>

namespace {

// Key of the general colour attribute.
const int COLOUR_ATTRIBUTE_KEY = 1002;

// Ties a kind to the key and name of its attribute. add_face_colour_attribute_inv finds the row by
// kind, so a new kind needs a row here before it can be stored.
struct colour_attribute_row {
    int kind;
    int key;
    const char* name;
};
const colour_attribute_row COLOUR_ATTRIBUTES[] = {
    {COLOUR_KIND_AMBIENT, 99991001, "AMBIENT_COLOUR"},   {COLOUR_KIND_DIFFUSE, 99991002, "DIFFUSE_COLOUR"},
    {COLOUR_KIND_SPECULAR, 99991003, "SPECULAR_COLOUR"}, {COLOUR_KIND_EMISSIVE, 99991004, "EMISSIVE_COLOUR"},
    {COLOUR_KIND_SHININESS, 99991005, "SHININESS"},      {COLOUR_KIND_OPACITY, 99991006, "OPACITY"},
};

// Packs three bytes with the first one highest: 255, 128, 0 gives 16711680 + 32768 + 0 = 16744448.
// The largest result, 16777215, passes exactly through the double parameter of
// add_face_colour_attribute_inv and back to int.
int colour_value(const uint8_t rgb[3]) { return rgb[0] * 65536 + rgb[1] * 256 + rgb[2]; }

// Reads the six values of a render style and adds them to the entity. A failing colour read
// keeps the components last received; shininess and opacity are read through raising calls.
void add_style_attributes(IRenderStyle* style, gco_block* block, int entity_id, int colour_system, const char* source) {
    uint8_t rgb[3] = {0, 0, 0};
    style->GetAmbientColor(rgb);
    // Just the first letter of source is tested, and it affects nothing but the message text.
    print_debug_msg(source[0] == 'F' ? "GetAmbientColor (Face) -- %d %d %d\n" : "GetAmbientColor (Doc)  -- %d %d %d\n",
                    rgb[0], rgb[1], rgb[2]);
    add_face_colour_attribute_inv(block, entity_id, colour_system, colour_value(rgb), COLOUR_KIND_AMBIENT);
    style->GetDiffuseColor(rgb);
    print_debug_msg(source[0] == 'F' ? "GetDiffuseColor (Face)  -- %d %d %d\n" : "GetDiffuseColor (Doc)  -- %d %d %d\n",
                    rgb[0], rgb[1], rgb[2]);
    add_face_colour_attribute_inv(block, entity_id, colour_system, colour_value(rgb), COLOUR_KIND_DIFFUSE);
    style->GetSpecularColor(rgb);
    add_face_colour_attribute_inv(block, entity_id, colour_system, colour_value(rgb), COLOUR_KIND_SPECULAR);
    style->GetEmissiveColor(rgb);
    add_face_colour_attribute_inv(block, entity_id, colour_system, colour_value(rgb), COLOUR_KIND_EMISSIVE);
    double shininess = 0.0, opacity = 0.0;
    // When this raises, the four colours are already on the entity, and com_error passes on
    // through read_face_colours_inv, whose try block does not cover this call.
    com_check(style->get_Shininess(&shininess));
    add_face_colour_attribute_inv(block, entity_id, colour_system, shininess, COLOUR_KIND_SHININESS);
    com_check(style->get_Opacity(&opacity));
    add_face_colour_attribute_inv(block, entity_id, colour_system, opacity, COLOUR_KIND_OPACITY);
}

// The render style held in a variant (an object queried for the render-style interface).
IRenderStyle* style_of(VARIANT* value) {
    // Other variant types hold no object; the null tells the caller that there is no style.
    if (value->vt != VT_UNKNOWN && value->vt != VT_DISPATCH) return nullptr;
    IUnknown* object = value->vt == VT_UNKNOWN ? value->punkVal : static_cast<IUnknown*>(value->pdispVal);
    return query_interface<IRenderStyle>(object, IID_RenderStyle);
}

}  // namespace

// Returns -1 for a kind without a row and -2 when the entity already has the row's key, so reading
// a second style onto the same entity keeps the first values.
int add_face_colour_attribute_inv(gco_block* block, int entity_id, int colour_system, double value, int kind) {
    const colour_attribute_row* row = nullptr;
    for (const colour_attribute_row& r : COLOUR_ATTRIBUTES)
        if (r.kind == kind) row = &r;
    if (!row) return -1;
    gco_data* items = block->items;
    int position = 0;
    // Comes before the duplicate test below and applies when the entity has no general colour yet,
    // so an existing one is left as it is.
    if (kind == COLOUR_KIND_DIFFUSE && find_attribute(items, entity_id, COLOUR_ATTRIBUTE_KEY, &position) != 0)
        add_colour_attribute(items, entity_id, colour_system, (int)value);
    if (find_attribute(items, entity_id, row->key, &position) == 0) return -2;
    // Relies on the order of the kinds: up to COLOUR_KIND_EMISSIVE the value is a packed integer
    // colour, above it a real number. Either way the colour system comes first in the pair, so
    // shininess 0.25 in system 1 is stored as 1.0, 0.25.
    if (kind <= COLOUR_KIND_EMISSIVE) {
        const int values[2] = {colour_system, (int)value};
        add_int_arr_attribute_k_u(items, entity_id, row->key, row->name, 2, values, ATTR_UNKNOWN);
    } else {
        const double values[2] = {(double)colour_system, value};
        add_double_arr_attribute_k_u(items, entity_id, row->key, row->name, 2, values, ATTR_UNKNOWN);
    }
    return 0;
}

// Falls back to the document's active style when face colours are disabled, the entity id is 0, no
// face is current or the face yields no style. Returns 0 once a style was read, -1 when the
// document gives no render style and -2 when asking for it raised com_error.
int read_face_colours_inv(inventor_access* context, gco_block* block, int entity_id, int colour_system) {
    if (!disable_face_colours && entity_id != 0 && context->face) {
        com_holder<IDispatch> face(query_interface<IDispatch>(context->face, IID_FaceDispatch));
        if (face.p) {
            print_error_msg("Face object.... %p\n", static_cast<void*>(face.p));
            VARIANT value;
            HRESULT hr = dispatch_get(face.p, MEMBER_FACE_RENDER_STYLE, &value);
            // The style is queried before the variant is cleared, so it does not depend on the
            // variant's reference.
            com_holder<IRenderStyle> style(SUCCEEDED(hr) ? style_of(&value) : nullptr);
            VariantClear(&value);
            // Reported and then left to the document style below; a failing face does not end the
            // call.
            if (FAILED(hr)) {
                char text[32];
                std::snprintf(text, sizeof text, "0x%08X", (unsigned)hr);
                print_error_msg("pFace->GetRenderStyle() %s\n", text);
            } else if (style.p) {
                // The style source is logged and has no effect on the attributes.
                int32_t source = 0;
                get_int_member(face.p, MEMBER_FACE_STYLE_SOURCE, &source);
                print_info_msg("Render Enum %d\n", source);
                add_style_attributes(style.p, block, entity_id, colour_system, "Face");
                return 0;
            }
        }
    }
    print_debug_msg("No Face colour use document colour [%d]\n", entity_id);
    com_holder<IDispatch> document(query_interface<IDispatch>(context->document, IID_IRxApprenticeServerDocument));
    VARIANT value;
    VariantInit(&value);
    try {
        value = dispatch_get_or_raise(document.p, MEMBER_DOCUMENT_ACTIVE_RENDER_STYLE);
    } catch (const com_error&) {
        return -2;
    }
    com_holder<IRenderStyle> style(style_of(&value));
    VariantClear(&value);
    if (!style.p) {
        print_error_msg("INFO: Failed to obtain Render Style - No face Colour found for GCO_ID %d\n", entity_id);
        return -1;
    }
    add_style_attributes(style.p, block, entity_id, colour_system, "Doc");
    return 0;
}
