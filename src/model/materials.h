// Materials of the model: the fifteen material property attributes (keys 99991001 to
// 99991015), the copy of an entity's colour and material onto another, and the material
// entity record (type 48) with its typed parameters.
#pragma once

#include "model/gco_block.h"

enum {
    MATERIAL_KEY_BASE = 99991000,        // property key = base + code (1 to 15)
    MATERIAL_CODE_AMBIENT_COLOUR = 1,
    MATERIAL_CODE_DIFFUSE_COLOUR = 2,
    MATERIAL_CODE_SPECULAR_COLOUR = 3,
    MATERIAL_CODE_EMISSIVE_COLOUR = 4,
    MATERIAL_CODE_SHININESS = 5,
    MATERIAL_CODE_OPACITY = 6,
    MATERIAL_CODE_AMBIENT_COEFF = 7,
    MATERIAL_CODE_DIFFUSE_COEFF = 8,
    MATERIAL_CODE_SPECULAR_COEFF = 9,
    MATERIAL_CODE_TRANSPARENCY_COLOUR = 10,
    MATERIAL_CODE_EMISSIVE_COEFF = 15,
    MATERIAL_PROPERTY_COUNT = 15
};

enum {
    MATERIAL_CREATE_COPY = 3501,         // deep copy of the given fields
    MATERIAL_CREATE_ADOPT = 3502,        // texts copied, the parameter records taken over
    MATERIAL_PARAMETER_CREATE = 3601,    // from fields and a value array
    MATERIAL_PARAMETER_CREATE_COPY = 3602
};

// One named, typed parameter of a material; values in attribute value slots.
struct material_parameter {
    char unknown;              // 'k' or 'u'
    int32_t type;              // parameter type number
    char* ctype;               // owned parameter name
    char format;               // value type as an attribute's: 'c', 's', 'i', 'f', 'd' or 't'
    int16_t numitems;
    attribute_value* item;     // owned, numitems slots; texts owned; null for a format
                               // without values read from a file (its count kept only)
};

// Material entity, type 48.
struct material {
    int32_t gco_type;                      // 48
    char* name;                            // owned
    char* family;                          // owned
    int16_t type;                          // material type number
    int32_t num_analysis_parameters;
    material_parameter** analysis;         // owned records; null when the count is 0 or less
    int32_t num_render_parameters;
    material_parameter** render;           // owned records; null when the count is 0 or less
};

// Property value of the last fitting attribute with the property's key (code 1 to 15 or the key).
// 0 when found, -1 otherwise.
int get_material_attribute(gco_data* items, int gco_id, double* value, int code);

// Sets a property: overwrites an existing attribute (result 0) or adds one (result 1).
// -1 for an unknown code. Shininess outside 0 to 1 is reported and stored all the same.
int set_material_attribute(gco_data* items, int gco_id, int kind, double value, int code);

// Copies the colour, the material properties 5-9 and 1-4 and the MATERIAL_NAME attribute of
// one entity onto another. The result of the last set operation that ran (0 when none ran).
int copy_colour_material_attributes(gco_data* src_items, int src_id, gco_data* dst_items, int dst_id);

// create_material(mode, name, family, type, n_analysis, analysis, n_render, render).
// Modes 0 and -1: empty; 3501 deep copy; 3502 parameters adopted. Null with error 6 on an
// allocation failure; an unknown mode gives error 2 and a record with only its type code.
material* create_material(int mode, const char* name, const char* family, int type, int num_analysis,
                          material_parameter** analysis, int num_render, material_parameter** render);

// create_material_parameter(mode, ...): 0 and -1 empty; 3601 (unknown, type, ctype, format,
// numitems, value array of the format's natural width); 3602 (const material_parameter*).
material_parameter* create_material_parameter(int mode, ...);

// Deep copy; an empty material for a source without a name; null with error 1 on a failed check.
material* copy_material(material** address);
void free_material(material** address);
void free_material_parameter(material_parameter** address);
