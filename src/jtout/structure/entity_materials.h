// Entity materials: the colour and material information the reader left on a gco entity
// (colour and material attributes, a referenced material entity, textures, a material name)
// as one entry of the run's material table, and one shared JtkMaterial per entry. Equal
// entries (equal values, textures, names and GUMID) share one JT material.
#pragma once

#include "model/gco_block.h"

class JtkMaterial;
class GumidMap;

enum { MATERIAL_TEXTURE_COUNT = 6 };
// Texture channels in entry order.
enum { TEXTURE_AMBIENT, TEXTURE_DIFFUSE, TEXTURE_SPECULAR, TEXTURE_EMISSIVE, TEXTURE_TRANSPARENCY, TEXTURE_NORMAL };

struct material_entry {
    char* name;                // owned: the record's name or "mat%d"
    int material_entity;       // gco id of the referenced material entity, -1 none
    double base[3], ambient[3], diffuse[3], emission[3], specular[3];   // red -1: absent
    double opacity, shininess, ambient_alpha, base_alpha, emission_alpha, specular_alpha;  // -1: not given
    char* textures[MATERIAL_TEXTURE_COUNT];  // owned or null
    char* jt_name;             // owned: the name the JT material carries (attribute 60000), or null
    char* gumid;               // owned: the GUMID of that name, or null
};

// The entity's shared JT material (null when none) and its material index (-1 when none).
// Returns 1 when the entity's entry is a plain colour, else 0.
int create_entity_material_zir(gco_data* entries, int gco_id, JtkMaterial** material, int enhance, int* index);
// The entity's material index, or -1 when it yields no material.
int get_entity_material_index(gco_data* entries, int gco_id, int enhance);
// Index of the entry equal to the record, or of the entry appended for it (which then takes
// over the record's texts; the record's texts are freed otherwise). -1 without room.
int add_material_entry(material_entry* record);
// 0 with the integer colour attribute of the code (1..4 the keys 99991001..99991004, any
// other code COLOUR 1002): its colour value and system; -1 when there is none.
int get_integer_colour_attribute(gco_data* entries, int gco_id, int* colour, int* colour_system, int code);
// Newly allocated path of the entity's texture file for the channel ("diffuse", ...), or null.
char* find_texture_file(gco_data* entries, int gco_id, const char* channel);
// Newly allocated path of an existing texture file: the path itself, else the file name in the
// input file's folder, else in the folder named like the input file. Null when none exists.
char* resolve_texture_file(const char* path);

// The run's table (read by tests and the writers).
int material_table_count();
const material_entry* material_table_entry(int index);
// The material-mapping reader the GUMID lookup uses (null: no lookup). Not owned.
void set_material_gumid_map(GumidMap* map);
// Empties the table and the JT material cache (tests; the program keeps them for the run).
void clear_material_table();
