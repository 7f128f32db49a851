// The run's material table and its shared JT materials.
#include "jtout/structure/entity_materials.h"

#include "jtout/structure/gumid_map.h"
#include "jtout/structure/jt_node_naming.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/colours.h"
#include "model/file_utils.h"
#include "model/gco_alloc.h"
#include "model/materials.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/jtk/jtk_attrib.h"
#include "platform/jtk/jtk_factory.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Turns the colour and material data of a gco entity into a material_entry, stores it in a table
// without duplicates and builds one shared JtkMaterial per entry. create_entity_material_zir first
// picks the entity whose colours count, then get_entity_material_index fills a record from a
// referenced material entity or from attributes, and add_material_entry finds an equal entry or
// appends one. The table and the JT cache are file-wide state with matching positions, so a table
// index also addresses the cache. The GUMID map has to be set before the first index is requested,
// because the GUMID takes part in the comparison of entries.
enum {
    KEY_COLOUR = 1002,
    KEY_AMBIENT_COLOUR = 99991001,
    KEY_SHININESS = 99991005,
    KEY_OPACITY = 99991006,
    KEY_AMBIENT_COEFF = 99991007,
    KEY_DIFFUSE_COEFF = 99991008,
    KEY_SPECULAR_COEFF = 99991009,
    KEY_EMISSIVE_COEFF = 99991015,
    KEY_MATERIAL_NAME = 60000,
    KEY_MATERIAL_REFERENCE = 60010,
    KEY_TEXTURE = 46240
};

// Holds the entries by value together with their heap texts. An index stays valid until
// clear_material_table, but a pointer to an entry may dangle after the next append.
static std::vector<material_entry> material_table;
// Position i belongs to material_table[i]. Each non-null element holds one reference taken in
// make_jt_material.
static std::vector<JtkMaterial*> jt_material_cache;
static GumidMap* gumid_map = nullptr;

// Tolerance for colours, alphas and shininess alike. One step of an 8-bit colour is 1/255, about
// 0.0039, so two different packed colours are never merged, while rounding noise is.
static const double same_value = 0.0001;

// Sets the pointers to null after freeing them, so a second call on the same record does nothing.
// add_material_entry relies on this kind of null when it hands a text over and then frees the
// rest.
static void free_record_texts(material_entry* record)
{
    std::free(record->name);
    std::free(record->jt_name);
    std::free(record->gumid);
    for (char*& texture : record->textures) std::free(texture);
    record->name = record->jt_name = record->gumid = nullptr;
    for (char*& texture : record->textures) texture = nullptr;
}

// Gives the "absent" state that the later steps test for: null texts and textures, -1 for colours,
// alphas and the rest. It has to run before apply_render_parameter, which frees the old texture
// pointer when it sets a new one.
static void empty_record(material_entry* record)
{
    std::memset(record, 0, sizeof(*record));
    record->material_entity = -1;
    double* colours[] = {record->base, record->ambient, record->diffuse, record->emission, record->specular};
    for (double* colour : colours) colour[0] = colour[1] = colour[2] = -1;
    record->opacity = record->shininess = record->ambient_alpha = record->base_alpha = record->emission_alpha =
        record->specular_alpha = -1;
}

// Only the pointer is kept, so the map must stay alive as long as materials are looked up.
void set_material_gumid_map(GumidMap* map)
{
    gumid_map = map;
}

int material_table_count()
{
    return (int)material_table.size();
}

// The pointer leads into the vector's storage; fetch it again after any call that may append an
// entry.
const material_entry* material_table_entry(int index)
{
    return index >= 0 && index < (int)material_table.size() ? &material_table[index] : nullptr;
}

// Table and cache are emptied together because they share their indices: a cache left behind would
// hand out old materials for new entries. The swap with an empty vector also gives back the
// storage, which clear() would not do.
void clear_material_table()
{
    for (material_entry& entry : material_table) free_record_texts(&entry);
    std::vector<material_entry>().swap(material_table);
    for (JtkMaterial* material : jt_material_cache)
        if (material) material->unref();
    std::vector<JtkMaterial*>().swap(jt_material_cache);
}

// ---- attribute reads --------------------------------------------------------------------

static int entity_type(gco_data* entries, int gco_id)
{
    // A negative id or an entry without header counts as type 0. There is no upper limit check, so
    // the id must lie within the entries array.
    return gco_id >= 0 && entries[gco_id].header ? entries[gco_id].header->type : 0;
}

// The result points into the entity's own attribute list and is borrowed. Null stands for a
// negative id as well as for a missing key.
static const attribute* find_key(gco_data* entries, int gco_id, int key)
{
    int position = -1;
    if (gco_id < 0 || find_attribute(entries, gco_id, key, &position) != 0) return nullptr;
    return &entries[gco_id].attributes->items[position];
}

// The text stays owned by the attribute, and it can be null even when the attribute exists.
static const char* first_text_of_key(gco_data* entries, int gco_id, int key)
{
    const attribute* attr = find_key(entries, gco_id, key);
    if (!attr || attr->value_type != 't' || attr->nvalues < 1 || !attr->values) return nullptr;
    return attr->values[0].t;
}

static const char* first_text_of_name(gco_data* entries, int gco_id, const char* name)
{
    return first_named_text_attribute(entries, gco_id, name);
}

int get_integer_colour_attribute(gco_data* entries, int gco_id, int* colour, int* colour_system, int code)
{
    // The four colour keys are consecutive, so code 3 gives 99991001 + 2 = 99991003. The outputs
    // are left untouched when -1 is returned.
    int key = code >= 1 && code <= 4 ? KEY_AMBIENT_COLOUR + code - 1 : KEY_COLOUR;
    const attribute* attr = find_key(entries, gco_id, key);
    if (!attr || attr->value_type != 'i' || attr->nvalues < 2 || !attr->values) return -1;
    *colour_system = attr->values[0].i;
    *colour = attr->values[1].i;
    return 0;
}

// Takes a 0xRRGGBB value; 0xFF8000 becomes 1.0, 0.502 and 0.0. Bits above the lowest 24 are
// ignored.
static void unpack_colour(int packed, double* rgb)
{
    rgb[0] = ((packed >> 16) & 0xff) / 255.0;
    rgb[1] = ((packed >> 8) & 0xff) / 255.0;
    rgb[2] = (packed & 0xff) / 255.0;
}

// ---- textures ---------------------------------------------------------------------------

static std::string join_file(const std::string& folder, const std::string& base, const std::string& extension)
{
    std::string name = base + "." + extension;
    return folder.empty() ? name : folder + "/" + name;
}

char* resolve_texture_file(const char* path)
{
    if (!path) return nullptr;
    std::string folder, base, extension;
    split_path_parts(path, &folder, &base, &extension);
    if (extension.empty()) return nullptr;
    std::string direct = join_file(folder, base, extension);
    if (file_exists(direct.c_str())) return gco_strdup(direct.c_str());
    // The remaining two places are derived from the input file's path, so without one the search
    // ends here.
    if (!input_file_name) return nullptr;
    std::string input_folder, input_base, input_extension;
    split_path_parts(input_file_name, &input_folder, &input_base, &input_extension);
    std::string first = join_file(input_folder, base, extension);
    if (file_exists(first.c_str())) return gco_strdup(first.c_str());
    std::string input(input_file_name);
    size_t dot = input.rfind('.');
    // Cutting the extension turns the input path into a folder name. For input /data/car.stp and
    // texture tex/wood.png the order is tex/wood.png, /data/wood.png, /data/car/wood.png.
    if (dot != std::string::npos) input.resize(dot);
    std::string second = join_file(input, base, extension);
    if (file_exists(second.c_str())) return gco_strdup(second.c_str());
    return nullptr;
}

// The first texture attribute for the channel decides: when its file cannot be found the result is
// null, and later attributes of the same channel are not tried.
char* find_texture_file(gco_data* entries, int gco_id, const char* channel)
{
    if (gco_id < 0 || !entries[gco_id].attributes || !channel) return nullptr;
    const attributes* list = entries[gco_id].attributes;
    for (int k = 0; k < list->count; ++k) {
        const attribute& attr = list->items[k];
        if (attr.key != KEY_TEXTURE || attr.value_type != 't' || attr.nvalues < 1 || !attr.values) continue;
        // With exactly two values the second one names the channel; any other count means the path
        // belongs to the diffuse channel.
        const char* its_channel = attr.nvalues == 2 ? attr.values[1].t : "diffuse";
        if (!its_channel || std::strcmp(its_channel, channel) != 0) continue;
        const char* path = attr.values[0].t;
        if (!path) return nullptr;
        std::string folder, base, extension;
        split_path_parts(path, &folder, &base, &extension);
        if (extension.empty()) {
            print_debug_msg("Texture file [%s] - no file extension\n", base.c_str());
            return nullptr;
        }
        return resolve_texture_file(path);
    }
    return nullptr;
}

// ---- the table --------------------------------------------------------------------------

static bool close(double a, double b)
{
    return std::fabs(a - b) < same_value;
}

static bool same_text(const char* a, const char* b)
{
    // Two null texts are equal, while a null text and an existing one, even an empty one, are not.
    if (!a || !b) return a == b;
    return std::strcmp(a, b) == 0;
}

// The number has to match the entry's own position: "mat3" is generated at index 3, but counts as
// a given name at index 2.
static bool is_generated_name(const char* name, int index)
{
    return name && std::string(name) == "mat" + std::to_string(index);
}

static bool equal_entry(const material_entry& entry, const material_entry& record, int index)
{
    const double* a[] = {entry.base, entry.ambient, entry.diffuse, entry.emission, entry.specular};
    const double* b[] = {record.base, record.ambient, record.diffuse, record.emission, record.specular};
    for (int c = 0; c < 5; ++c)
        for (int k = 0; k < 3; ++k)
            if (!close(a[c][k], b[c][k])) return false;
    if (!close(entry.opacity, record.opacity) || !close(entry.shininess, record.shininess) ||
        !close(entry.ambient_alpha, record.ambient_alpha) || !close(entry.base_alpha, record.base_alpha) ||
        !close(entry.emission_alpha, record.emission_alpha) || !close(entry.specular_alpha, record.specular_alpha))
        return false;
    // Records from two different material entities stay apart even when all their values agree.
    if (entry.material_entity != record.material_entity) return false;
    for (int t = 0; t < MATERIAL_TEXTURE_COUNT; ++t)
        if (!same_text(entry.textures[t], record.textures[t])) return false;
    // Entries that the JT material would name or identify differently stay apart: the JT
    // name and GUMID, and the entry names unless one side has only a generated name.
    if (!same_text(entry.jt_name, record.jt_name) || !same_text(entry.gumid, record.gumid)) return false;
    // The name test is one-sided: a record without a name fits an entry of any name, and a named
    // record fits an entry that still has its generated name.
    if (record.name && !is_generated_name(entry.name, index) && !same_text(entry.name, record.name)) return false;
    return true;
}

int add_material_entry(material_entry* record)
{
    // With override_colour at 2 the search is skipped, so each call appends an entry, even one
    // equal to an earlier one.
    bool override_pass = override_colour == 2;
    if (!override_pass) {
        for (int i = 0; i < (int)material_table.size(); ++i) {
            material_entry& entry = material_table[i];
            if (!equal_entry(entry, *record, i)) continue;
            // A given name replaces the generated one: entry 2 named "mat2" becomes "steel" when
            // an equal record of that name arrives. Clearing record->name keeps free_record_texts
            // from freeing the text that the entry has just taken over.
            if (record->name && is_generated_name(entry.name, i)) {
                std::free(entry.name);
                entry.name = record->name;
                record->name = nullptr;
            }
            free_record_texts(record);
            return i;
        }
    }
    int index = (int)material_table.size();
    // The number is the position the entry is about to get, so is_generated_name recognises the
    // name later. It must therefore be worked out before push_back.
    if (!record->name) {
        record->name = gco_strdup(("mat" + std::to_string(index)).c_str());
    }
    try {
        if (material_table.capacity() == material_table.size())
            material_table.reserve(material_table.size() + 100);
        // Copies the struct with its raw pointers, so for a moment record and entry share the
        // texts. If the vector cannot grow, no entry has taken them and the handler frees them
        // through the record.
        material_table.push_back(*record);
    } catch (...) {
        free_record_texts(record);
        return -1;
    }
    // The entry owns the texts now.
    record->name = record->jt_name = record->gumid = nullptr;
    for (char*& texture : record->textures) texture = nullptr;
    return index;
}

static void apply_render_parameter(material_entry* record, const material_parameter* parameter)
{
    if (!parameter || parameter->numitems < 1 || !parameter->item) return;
    // A parameter with fewer than three items is ignored, which leaves the colour marked absent
    // instead of half filled.
    auto three = [&](double* rgb) {
        if (parameter->numitems < 3) return;
        for (int k = 0; k < 3; ++k) rgb[k] = parameter->item[k].d;
    };
    auto texture = [&](int channel) {
        if (parameter->format != 't' || !parameter->item[0].t) return;
        char* resolved = resolve_texture_file(parameter->item[0].t);
        // A file that is not found keeps the path set before; otherwise the later parameter wins
        // and the earlier path is freed.
        if (!resolved) return;
        std::free(record->textures[channel]);
        record->textures[channel] = resolved;
    };
    double first = parameter->item[0].d;
    switch (parameter->type) {
    case 99991001: three(record->ambient); break;
    // Fills both diffuse and base. Since diffuse is then present, make_jt_material takes the
    // diffuse colour with the opacity as alpha, and the entry no longer counts as plain.
    case 99991002: three(record->diffuse); three(record->base); break;
    case 99991003: three(record->specular); break;
    case 99991004: three(record->emission); break;
    // Scales the fraction to the range of 128, so 0.25 becomes 32.
    case 99991005: record->shininess = first * 128; break;
    case 99991006: record->opacity = first; break;
    case 99991007: record->ambient_alpha = first; break;
    case 99991008: record->base_alpha = first; break;
    case 99991009: record->specular_alpha = first; break;
    case 99991015: record->emission_alpha = first; break;
    case 99991016: texture(TEXTURE_AMBIENT); break;
    case 99991017: texture(TEXTURE_DIFFUSE); break;
    case 99991018: texture(TEXTURE_SPECULAR); break;
    case 99991019: texture(TEXTURE_EMISSIVE); break;
    case 99991020: texture(TEXTURE_TRANSPARENCY); break;
    case 99991011: texture(TEXTURE_NORMAL); break;
    default: break;
    }
}

// The material index of the entity with the JT name and GUMID its material would carry.
static int material_index(gco_data* entries, int gco_id, int enhance, const char* jt_name, const char* gumid)
{
    int type = entity_type(entries, gco_id);
    // With inst_colour off, details and dittos yield no material, whatever they or a referenced
    // material entity carry.
    if (!inst_colour && (type == GCO_DETAIL || type == GCO_DITTO)) {
        print_info_msg("Ignore Any Colours/Materials On GCO_IF %d\n", gco_id);
        return -1;
    }
    // The design's material, when it has one, takes precedence over the entity's own. The call
    // below comes back into this function with id 0, and the test gco_id != 0 is what ends the
    // recursion.
    if (flush_colours && gco_id != 0 && entity_type(entries, 0) == GCO_DESIGN) {
        int design = get_entity_material_index(entries, 0, enhance);
        if (design != -1) return design;
    }
    material_entry record;
    empty_record(&record);
    bool made = false;
    record.jt_name = gco_strdup(jt_name);
    record.gumid = gco_strdup(gumid);

    const attribute* reference = find_key(entries, gco_id, KEY_MATERIAL_REFERENCE);
    int material_id = -1;
    if (reference && reference->nvalues >= 1 && reference->values) {
        material_id = reference->value_type == 'i' ? reference->values[0].i
                      : reference->value_type == 's' ? reference->values[0].s : -1;
        made = true;
    }
    // A usable material entity is the sole source of values: colour attributes on the entity are
    // not read then, and what its render parameters leave out stays at -1.
    if (material_id >= 0 && entity_type(entries, material_id) == GCO_MATERIAL && entries[material_id].data) {
        const material* source = static_cast<const material*>(entries[material_id].data);
        record.name = gco_strdup(source->name);
        record.material_entity = material_id;
        for (int p = 0; p < source->num_render_parameters && source->render; ++p)
            apply_render_parameter(&record, source->render[p]);
    } else {
        print_info_msg("GET COLOUR for GCO_ID %d\n", gco_id);
        int holder = gco_id;
        record.name = gco_strdup(first_text_of_name(entries, holder, "MATERIAL_NAME"));
        int colour_system = 0, colour = -1;
        if (get_colour_attribute(entries, holder, &colour_system, &colour) == 0 && colour >= 0) {
            unpack_colour(colour, record.base);
            made = true;
        } else if (type == GCO_DITTO && entries[gco_id].data) {
            // A ditto without a colour of its own passes the role on to its detail. The material
            // attributes and textures below are then read from the detail, even if that has no
            // colour either.
            holder = static_cast<const ditto*>(entries[gco_id].data)->detail_id;
            if (get_colour_attribute(entries, holder, &colour_system, &colour) == 0 && colour >= 0) {
                unpack_colour(colour, record.base);
                made = true;
            }
        }
        // The order must follow the keys 99991001 to 99991004, since the loop adds c to the first
        // key.
        double* colours[] = {record.ambient, record.diffuse, record.specular, record.emission};
        for (int c = 0; c < 4; ++c) {
            double value = -1;
            if (get_material_attribute(entries, holder, &value, KEY_AMBIENT_COLOUR + c) == 0 && value > -1) {
                unpack_colour((int)value, colours[c]);
                made = true;
            }
        }
        double value = 0;
        if (get_material_attribute(entries, holder, &value, KEY_SHININESS) == 0) {
            // Values above 0 and up to 1 are taken as fractions: 0.5 becomes 64 and 1 becomes 128,
            // while 20 stays 20.
            if (value > 0 && value <= 1) {
                print_debug_msg("Shininess Attr Value %f\n", value);
                value *= 128;
                print_debug_msg("Shininess Attr Value (x128) %f\n", value);
            }
            record.shininess = value;
            made = true;
        } else if (enhance && enhance_colour) {
            record.shininess = shine_setting >= 1 && shine_setting <= 128 ? shine_setting : 30;
            made = true;
        } else {
            // A mere default; made is not set, so an entity with nothing else still yields no
            // material.
            record.shininess = 1.0;
        }
        bool has_opacity = get_material_attribute(entries, holder, &value, KEY_OPACITY) == 0;
        double opacity = has_opacity ? value : 1.0;
        // Keeps parts from becoming invisible: an opacity of 0 is raised to 0.05. The raised value
        // is also what missing coefficients inherit below.
        if (opacity < 0.05) {
            opacity = 0.05;
            print_info_msg("Some data is transparent - adjusted to aid viewing !\n");
        }
        record.opacity = opacity;
        // A coefficient that is not given follows the opacity: at opacity 0.4 a missing specular
        // coefficient gives specular_alpha 0.4. Such a fallback does not count as material data.
        auto alpha = [&](int key, double* out) {
            double v = 0;
            if (get_material_attribute(entries, holder, &v, key) == 0) {
                *out = v;
                made = true;
            } else {
                *out = opacity;
            }
        };
        alpha(KEY_AMBIENT_COEFF, &record.ambient_alpha);
        alpha(KEY_SPECULAR_COEFF, &record.specular_alpha);
        alpha(KEY_EMISSIVE_COEFF, &record.emission_alpha);
        if (get_material_attribute(entries, holder, &value, KEY_DIFFUSE_COEFF) == 0) made = true;
        record.base_alpha = opacity;
        static const struct {
            const char* channel;
            int slot;
        } channels[] = {{"diffuse", TEXTURE_DIFFUSE},   {"normal", TEXTURE_NORMAL},
                        {"specular", TEXTURE_SPECULAR}, {"emissive", TEXTURE_EMISSIVE},
                        {"ambient", TEXTURE_AMBIENT},   {"transparency", TEXTURE_TRANSPARENCY}};
        for (const auto& c : channels) {
            char* path = find_texture_file(entries, holder, c.channel);
            if (!path) continue;
            record.textures[c.slot] = path;
            made = true;
        }
    }
    // Names and default values alone do not make a material, so the copied texts are released and
    // nothing reaches the table.
    if (!made) {
        free_record_texts(&record);
        return -1;
    }
    print_debug_msg("Stored Material Shininess Attr Value %f\n", record.shininess);
    return add_material_entry(&record);
}

int get_entity_material_index(gco_data* entries, int gco_id, int enhance)
{
    if (!entries || gco_id < 0) return -1;
    // The material's name (attribute 60000) and, with a mapping file, its GUMID.
    const char* jt_name = first_text_of_key(entries, gco_id, KEY_MATERIAL_NAME);
    char* gumid = nullptr;
    // The lookup needs the mapping file setting, a registered map, a positive he_id and a material
    // name; otherwise the entry has no GUMID.
    if (gumid_xml_file && gumid_map && entries[gco_id].he_id > 0 && jt_name) {
        gumid = lookup_gumid(gumid_map, jt_name);
        if (gumid) print_debug_msg("Found GUMID %s\n", gumid);
    }
    const int index = material_index(entries, gco_id, enhance, jt_name, gumid);
    // material_index works on its own copy, so the looked-up text is released here in every case.
    std::free(gumid);
    return index;
}

// The entity whose colours stand for it (body colour off: its detail or single solid).
static int material_source(gco_data* entries, int gco_id)
{
    if (body_colour) return gco_id;
    int colour = 0, system = 0;
    // The entity's own ambient colour (code 1) settles the question before detail or solid are
    // looked at.
    if (get_integer_colour_attribute(entries, gco_id, &colour, &system, 1) == 0) return gco_id;
    int type = entity_type(entries, gco_id);
    int holder = -1;
    if (type == GCO_DETAIL) holder = gco_id;
    else if (type == GCO_DITTO && entries[gco_id].data) holder = static_cast<const ditto*>(entries[gco_id].data)->detail_id;
    if (holder < 0) return gco_id;
    if (type == GCO_DITTO && get_integer_colour_attribute(entries, holder, &colour, &system, 1) == 0) return holder;
    const detail* record = static_cast<const detail*>(entries[holder].data);
    // Looks through a detail that holds a single item. For a ditto whose detail has no such colour
    // but whose one solid has it, the solid's id is returned, and the material is then read from
    // the solid.
    if (record && record->items && record->num_ents == 1) {
        int only = record->items[0];
        int only_type = entity_type(entries, only);
        if ((only_type == GCO_BREP_CLOSED || only_type == GCO_BREP_OPEN) &&
            get_integer_colour_attribute(entries, only, &colour, &system, 1) == 0)
            return only;
    }
    return gco_id;
}

// Cases 0 and 1 both set the diffuse colour, for the base and the explicit diffuse colour. A null
// line leaves out the debug message.
static void set_colour(JtkMaterial* material, const double* rgb, double alpha, const char* line, int which)
{
    // A value that was not given leaves the toolkit's default alpha (opaque).
    float a = alpha > -1 ? (float)alpha : 1.0f;
    float rgba[4] = {(float)rgb[0], (float)rgb[1], (float)rgb[2], a};
    if (line) print_debug_msg(line, rgba[0], rgba[1], rgba[2], rgba[3]);
    switch (which) {
    case 0: material->setDiffuseColour(rgba, 0, 0); break;
    case 1: material->setDiffuseColour(rgba, 3, 3); break;
    case 2: material->setAmbientColour(rgba, 0); break;
    case 3: material->setSpecularColour(rgba, 0); break;
    default: material->setEmissionColour(rgba, 0); break;
    }
}

// Returns the material with one reference taken, which the cache holds until clear_material_table
// releases it. Null means the factory delivered none.
static JtkMaterial* make_jt_material(const material_entry& entry, int source, int he_id, int index, int enhance)
{
    print_debug_msg("Material Index %d Entity GCO id %d he_id %d\n", index, source, he_id);
    JtkMaterial* material = JtkEntityFactory::createMaterial(1);
    if (!material) return nullptr;
    material->ref();
    std::string name = entry.jt_name ? entry.jt_name : "Material-ID-" + std::to_string(source);
    material->setName(JtkString(name));
    bool has_base = entry.base[0] > -1, has_diffuse = entry.diffuse[0] > -1;
    double base_alpha = entry.base_alpha > -1 ? entry.base_alpha : 1.0;
    // The base colour serves as diffuse colour unless an explicit one exists, so the two never
    // overwrite each other.
    if (has_base && !has_diffuse)
        set_colour(material, entry.base, base_alpha, "Colour is R %f G %f B %f Alpha %f\n", 0);
    if (has_diffuse) set_colour(material, entry.diffuse, entry.opacity, "Diffuse Colour is R %f G %f B %f Alpha %f\n", 1);
    if (entry.ambient[0] > -1)
        set_colour(material, entry.ambient, entry.ambient_alpha, "Ambient Colour is R %f G %f B %f Alpha %f\n", 2);
    else if (enhance && has_base && enhance_colour)
        set_colour(material, entry.base, base_alpha, nullptr, 2);
    if (entry.specular[0] > -1)
        set_colour(material, entry.specular, entry.specular_alpha, "Specular Colour is R %f G %f B %f Alpha %f\n", 3);
    else if (enhance && has_base && entry.base[0] != 0 && enhance_colour)
        set_colour(material, entry.base, base_alpha, nullptr, 3);
    if (entry.emission[0] > -1)
        set_colour(material, entry.emission, entry.emission_alpha, "Emission Colour is R %f G %f B %f Alpha %f\n", 4);
    print_debug_msg("Setting JT Material Shine Value %f\n", entry.shininess);
    // A shininess that was not given keeps the toolkit's default.
    if (entry.shininess > -1) material->setShininess((float)entry.shininess);
    if (entry.gumid) {
        JtkProperty* property = JtkEntityFactory::createProperty(JtkString("GUMID"), entry.gumid, 1, 1);
        if (property) {
            property->ref();
            material->addAttrib(property);
        }
    }
    return material;
}

int create_entity_material_zir(gco_data* entries, int gco_id, JtkMaterial** material, int enhance, int* index)
{
    if (material) *material = nullptr;
    if (index) *index = -1;
    if (!entries || gco_id < 0) return 0;
    // From here on the source supplies he_id, values and the fallback JT name; gco_id is no longer
    // used.
    int source = material_source(entries, gco_id);
    int he_id = entries[source].he_id;
    int found = get_entity_material_index(entries, source, enhance);
    JtkMaterial* result = nullptr;
    // The entry already has its place in the cache, so entities with equal materials receive the
    // same object.
    if (found >= 0 && found < (int)jt_material_cache.size()) {
        result = jt_material_cache[found];
    } else if (found >= 0) {
        const material_entry& entry = material_table[found];
        result = make_jt_material(entry, source, he_id, found, enhance);
        // The cache stays in table order: a gap (never expected) is padded.
        while ((int)jt_material_cache.size() < found) jt_material_cache.push_back(nullptr);
        // A null from a failed creation is stored too, which keeps the positions aligned with the
        // table and means that creation is not tried again.
        jt_material_cache.push_back(result);
    }
    if (material) *material = result;
    if (index) *index = found;
    // Has to come before the table access below, as the index is -1 here.
    if (found < 0) return 0;
    const material_entry& entry = material_table[found];
    bool plain = entry.base[0] > -1 && entry.ambient[0] <= -1 && entry.diffuse[0] <= -1 && entry.emission[0] <= -1 &&
                 entry.specular[0] != 0;
    return plain ? 1 : 0;
}
