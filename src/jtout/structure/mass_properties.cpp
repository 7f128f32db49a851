// Mass properties and the CADID map.
#include "jtout/structure/mass_properties.h"

#include "blockops/mass_properties.h"

#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/jt_node_naming.h"
#include "jtout/structure/property_text.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/jtk/jtk_attrib.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/pskernel/pk_functions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Works out volume, area, centre of gravity, mass, density and inertia for a JT node and,
// separately, writes the CADID map that ties JT nodes to occurrence names. For mass data, stored
// or summed values come first, then attributes of a detail's single solid, then the entity's own
// attributes, and Parasolid fills the gaps the property mapping asks for. For the map,
// write_cadid_entry either extends the caller's path buffers or writes lines; its calls share a
// flag for the started file, and a failure switches create_cadid off for those that follow.
enum { KEY_DENSITY = 80002, KEY_NAMED_DOUBLE = 44444, KEY_NAMED_DOUBLES = 444448 };

// Does no checking: the entity needs an attribute list, and k has to come from find_attribute or
// stay below attribute_count.
const attribute* attribute_at(gco_data* entries, int id, int k)
{
    return &entries[id].attributes->items[k];
}

// Gives 0 for a negative id or an entity without attributes, which lets callers loop without a
// test of their own.
int attribute_count(gco_data* entries, int id)
{
    return id >= 0 && entries[id].attributes ? entries[id].attributes->count : 0;
}

// Leaves *value untouched when there is no usable number, so a caller's default of -1 goes on
// meaning unknown.
bool first_double(const attribute* attr, double* value)
{
    if (attr->value_type != 'd' || attr->nvalues < 1 || !attr->values) return false;
    *value = attr->values[0].d;
    return true;
}

// The five MPROPS values of a design, detail or ditto, else summed over the solids below it
// (a detail's closed solids; for the design its standalone closed solids before the first
// standalone ditto, the instances being summed by their details).
bool model_mass_properties(gco_block* block, int id, double* values)
{
    // Both calls signal success with 0; the sum over the solids is made only when no stored values
    // are found.
    return get_mass_properties_attr(block->items, id, values) == 0 || sum_detail_mass_properties(block, id, values) == 0;
}

// What the mapping says about one CAD property. The defaults stand for a property that is not
// mapped and therefore not written.
struct Wanted {
    bool wanted = false, hidden = false;
    std::string name;
};

Wanted look_up(const char* property)
{
    Wanted result;
    const char* target = nullptr;
    int mode = -1;
    // Only a return of 1 means the property is mapped. Mode 0 suppresses it, mode 6 writes it
    // hidden, and a mapping without a target name keeps the CAD name.
    if (map_cad_property(property, &target, &mode, nullptr, nullptr, nullptr) != 1) return result;
    result.wanted = mode != 0;
    result.hidden = mode == 6;
    result.name = target ? target : property;
    return result;
}

// The value is narrowed to float only here, so the arithmetic before it stays in double. Option 2
// is the hidden state of a property.
void add_float_property(JtkHierarchy* node, const std::string& name, double value, bool hidden)
{
    JtkProperty* property = JtkEntityFactory::createProperty(JtkString(name), (float)value, 1, 1);
    if (!property) return;
    if (hidden) property->setOption(2);
    node->addAttrib(property);
}

void add_text_property(JtkHierarchy* node, const std::string& name, const std::string& text)
{
    JtkProperty* property = JtkEntityFactory::createProperty(JtkString(name), text.c_str(), 1, 1);
    if (property) node->addAttrib(property);
}

// Takes the diagonal first and then the upper triangle of a 3x3 matrix stored by rows, relying on
// its symmetry. The rows 1 2 3, 2 4 5 and 3 5 6 give '1 4 6 2 3 5'.
std::string inertia_text(const double* m)
{
    char text[256];
    std::snprintf(text, sizeof text, "%g %g %g %g %g %g", m[0], m[4], m[8], m[1], m[2], m[5]);
    return text;
}

}  // namespace

// Returns the detail's only solid, or -1 when the id is no detail or the detail holds none or
// several. The caller takes the solid's attributes as those of the whole part, which makes sense
// only for a single solid.
int detail_single_solid(gco_block* block, int gco_id)
{
    if (!block || gco_id < 0 || gco_id >= block->count || !block->items[gco_id].header ||
        block->items[gco_id].header->type != GCO_DETAIL || !block->items[gco_id].data)
        return -1;
    const detail* record = static_cast<const detail*>(block->items[gco_id].data);
    int single = -1, found = 0;
    for (int m = 0; record->items && m < record->num_ents; ++m) {
        int item = record->items[m];
        if (item < 0 || item >= block->count || !block->items[item].header) continue;
        int type = block->items[item].header->type;
        // Closed and open B-reps both count, so one of each makes two and the result is -1.
        if (type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) continue;
        single = item;
        ++found;
    }
    if (found != 1) return -1;
    print_debug_msg("Part Mass Props detail %d has single solid %d\n", gco_id, single);
    return single;
}

// Volume, area, mass and density start at -1 for unknown; the centre and the inertia have flags
// instead, because their components may be negative. Later sources overwrite earlier ones up to
// the kernel, which only fills what is wanted and still unknown. The result is 0 even if nothing
// was written.
int put_mass_properties_zir(JtkHierarchy* node, gco_block* block, int gco_id)
{
    if (!node || !block || gco_id < 0 || gco_id >= block->count || !node->isOfType(JtkUNITHIERARCHY)) return 0;
    JtkUnitHierarchy* unit_node = static_cast<JtkUnitHierarchy*>(node);
    gco_data* entries = block->items;
    double saved_units = output_units_factor;
    double u = output_units_factor;
    double k_factor = 1;
    int mass_code = 6;
    // Here u is the length of an output unit in millimetres, compared with a tolerance of 0.1.
    // Units of 1, 10 and 1000 mm keep masses in kilograms; 25.4, 304.8 and 914.4 mm (inch, foot,
    // yard) turn them into pounds, so 2 kg becomes about 4.41.
    if (std::fabs(u - 1) < 0.1 || std::fabs(u - 10) < 0.1 || std::fabs(u - 1000) < 0.1) {
        mass_code = 4;
    } else if (std::fabs(u - 25.4) < 0.1 || std::fabs(u - 304.8) < 0.1 || std::fabs(u - 914.4) < 0.1) {
        k_factor = 2.204622622;
    } else {
        u = 1000;
    }
    // Number of model units in one output unit. With units_factor 1 and inches it is 25.4, so a
    // model length of 50.8 becomes 2; areas and volumes are divided by its square and cube.
    double e = u / units_factor;

    const char* target = nullptr;
    int mode = -1;
    // Only an explicit mode 0 suppresses the mass unit; an unmapped name leaves it on.
    if (map_cad_property("CAD_MASS_UNITS", &target, &mode, nullptr, nullptr, nullptr) == 1 && mode == 0)
        print_info_msg("Attribute Filter - disables 'CAD_MASS_UNITS'\n");
    else
        unit_node->setMassUnits(mass_code);

    int solid = detail_single_solid(block, gco_id);
    double volume = -1, area = -1, mass = -1, density = -1, centre[3] = {0, 0, 0}, inertia[9] = {0};
    bool has_centre = false, has_inertia = false;
    double values[5];
    // The five values are volume, area and the three centre coordinates, all still in model units.
    if (model_mass_properties(block, gco_id, values)) {
        volume = values[0] / (e * e * e);
        area = values[1] / (e * e);
        for (int c = 0; c < 3; ++c) centre[c] = values[2 + c] / e;
        has_centre = true;
    }
    int position = -1;
    // A density attribute on the entity itself keeps the solid from being consulted at all, for
    // mass and inertia as well; those can then come only from the entity's named attributes or the
    // kernel.
    bool own_density = find_attribute(entries, gco_id, KEY_DENSITY, &position) == 0;
    if (own_density) first_double(attribute_at(entries, gco_id, position), &density);
    else if (solid >= 0) {
        if (find_attribute(entries, solid, KEY_DENSITY, &position) == 0 &&
            first_double(attribute_at(entries, solid, position), &density))
            print_debug_msg("mass props - density from solid %d\n", solid);
        for (int k = 0; k < attribute_count(entries, solid); ++k) {
            const attribute* attr = attribute_at(entries, solid, k);
            if (attr->key == KEY_NAMED_DOUBLES && attr->value_type == 'd' && attr->nvalues == 9) {
                for (int i = 0; i < 9; ++i) {
                    inertia[i] = attr->values[i].d;
                    print_debug_msg("INERTIA MATRIX from solid\n");
                }
                has_inertia = true;
            } else if (attr->key == KEY_NAMED_DOUBLE && std::strcmp(attr->name, "MASS Kg") == 0) {
                // A mass in kilograms, written in the output's mass unit.
                if (first_double(attr, &mass)) mass *= k_factor;
                print_debug_msg("MASS from solid %d\n", solid);
            } else if (attr->key == KEY_NAMED_DOUBLE && std::strcmp(attr->name, "DENSITY Kg/M^3") == 0 && density < 0) {
                // Reached only while the density is unknown, so a value under KEY_DENSITY wins
                // over this named one.
                first_double(attr, &density);
            }
        }
        // The design's matrix is a fallback for a single solid that has none. Entry 0 must really
        // be the design, and the first attribute with a matching name and nine values ends the
        // search.
        if (!has_inertia && entries[0].header && entries[0].header->type == GCO_DESIGN) {
            for (int k = 0; k < attribute_count(entries, 0); ++k) {
                const attribute* attr = attribute_at(entries, 0, k);
                if (attr->key != KEY_NAMED_DOUBLES || attr->value_type != 'd' || attr->nvalues != 9) continue;
                if (std::strcmp(attr->name, "INERTIA MATRIX KgM2") != 0 && std::strcmp(attr->name, "INERTIA MATRIX Kg/M^2") != 0)
                    continue;
                for (int i = 0; i < 9; ++i) {
                    inertia[i] = attr->values[i].d;
                    print_debug_msg("INERTIA MATRIX from design\n");
                }
                has_inertia = true;
                break;
            }
        }
    }
    // The entity's own named values replace what was found before, and of two with the same name
    // the later one counts. Their names give them in metres and kilograms, so they are converted
    // here.
    for (int k = 0; k < attribute_count(entries, gco_id); ++k) {
        const attribute* attr = attribute_at(entries, gco_id, k);
        double v = 0;
        if (attr->key == KEY_NAMED_DOUBLE && first_double(attr, &v)) {
            // Density stays in kg per cubic metre until it is set on the node. Volume goes by way
            // of cubic millimetres: with centimetre output (u = 10), 0.001 cubic metres times 1e9
            // over 1000 gives 1000.
            if (std::strcmp(attr->name, "DENSITY Kg/M^3") == 0) density = v;
            else if (std::strcmp(attr->name, "MASS Kg") == 0) mass = v * k_factor;
            else if (std::strcmp(attr->name, "INERTIA VOLUME M^3") == 0) volume = v * 1e9 / (u * u * u);
            else if (std::strcmp(attr->name, "INERTIA WET AREA M^2") == 0) area = v * 1e6 / (u * u);
        } else if (attr->key == KEY_NAMED_DOUBLES && attr->value_type == 'd') {
            if ((std::strcmp(attr->name, "INERTIA MATRIX KgM2") == 0 || std::strcmp(attr->name, "INERTIA MATRIX Kg/M^2") == 0) &&
                attr->nvalues == 9) {
                // Kilograms take the mass factor, square metres the factor 1e6 / (u * u): with
                // centimetre output an element of 2 becomes 20000.
                for (int i = 0; i < 9; ++i) inertia[i] = attr->values[i].d * k_factor * 1e6 / (u * u);
                has_inertia = true;
            } else if (std::strcmp(attr->name, "COG M") == 0 && attr->nvalues == 3) {
                // With centimetre output a coordinate of 0.05 m becomes 0.05 * 1000 / 10 = 5.
                for (int c = 0; c < 3; ++c) centre[c] = attr->values[c].d * 1e3 / u;
                has_centre = true;
            }
        }
    }
    // Remembered before the kernel can add a matrix, because one from attributes is written as
    // text in any case and must not be written a second time below.
    bool inertia_from_attributes = has_inertia;

    Wanted want_volume = look_up("INERTIA VOLUME M^3");
    Wanted want_area = look_up("INERTIA WET AREA M^2");
    Wanted want_centre = look_up("COG M");
    Wanted want_mass = look_up("MASS Kg");
    look_up("INERTIA MATRIX KgM2");
    Wanted want_inertia = look_up("INERTIA MATRIX KgM^2");
    look_up("DENSITY Kg/M^3");

    // Kept apart from the values above so that a kernel result cannot replace one that came from
    // attributes.
    double k_volume = -1, k_area = -1, k_mass = -1, k_centre[3] = {0, 0, 0}, k_inertia[9] = {0};
    bool kernel = false;
    // The kernel is called only when some property is both wanted and unknown, so a mapping that
    // asks for nothing avoids the computation.
    bool lacking = (want_volume.wanted && volume < 0) || (want_area.wanted && area < 0) || (want_mass.wanted && mass < 0) ||
                   (want_centre.wanted && !has_centre) || (want_inertia.wanted && !has_inertia);
    // Bodies are read from a part node only; on an assembly the gaps stay open.
    if (lacking && node->isOfType(JtkPART)) {
        const std::vector<int>& bodies = static_cast<JtkPart*>(node)->xtBodies();
        print_info_msg("Number of Parasolid Bodies found: %d\n", (int)bodies.size());
        if (!bodies.empty()) {
            PK_TOPOL_eval_mass_props_o_t options{};
            options.o_t_version = 5;
            const int tokens[] = {14004, 14006, 14007, 0, 0, 0, 25083, 25083, 0, 0, 26570};
            for (size_t t = 0; t < sizeof tokens / sizeof tokens[0]; ++t) options.tokens[t] = tokens[t];
            double amount = 0, kernel_mass = 0, kernel_centre[3] = {0, 0, 0}, kernel_inertia[9] = {0}, periphery = 0;
            if (PK_TOPOL_eval_mass_props((int)bodies.size(), bodies.data(), 0.999, &options, &amount, &kernel_mass,
                                         kernel_centre, kernel_inertia, &periphery) == 0) {
                kernel = true;
                // An unknown density becomes 1000 kg per cubic metre. The variable keeps that
                // figure, so it is also set on the node below.
                if (density < 0) density = 1000;
                // Parasolid works in metres, hence the same factors as for the attributes.
                k_volume = amount * 1e9 / (u * u * u);
                k_area = periphery * 1e6 / (u * u);
                for (int c = 0; c < 3; ++c) k_centre[c] = kernel_centre[c] * 1e3 / u;
                // The kernel's mass is scaled by the density: 0.002 at 7800 gives 15.6 kg, which
                // k_factor then turns into pounds where the output needs them.
                k_mass = kernel_mass * density * k_factor;
                for (int i = 0; i < 9; ++i) k_inertia[i] = kernel_inertia[i] * density * k_factor * 1e6 / (u * u);
            }
        }
    }

    // The node's own volume is set only from attributes or the sum over solids; a kernel value
    // reaches just the property. Area, centre and mass follow the same pattern.
    if (volume >= 0) unit_node->setVolume(volume);
    else if (want_volume.wanted && kernel) volume = k_volume;
    if (want_volume.wanted && volume >= 0) add_float_property(node, want_volume.name, volume, want_volume.hidden);
    if (area >= 0) unit_node->setSurfaceArea(area);
    else if (want_area.wanted && kernel) area = k_area;
    if (want_area.wanted && area >= 0) add_float_property(node, want_area.name, area, want_area.hidden);
    if (has_centre) unit_node->setCentreOfGravity(centre[0], centre[1], centre[2], 0);
    else if (want_centre.wanted && kernel) {
        for (int c = 0; c < 3; ++c) centre[c] = k_centre[c];
        has_centre = true;
    }
    if (want_centre.wanted && has_centre) {
        const char* axes[3] = {"_X", "_Y", "_Z"};
        for (int c = 0; c < 3; ++c) add_float_property(node, want_centre.name + axes[c], centre[c], want_centre.hidden);
    }
    if (mass > -1) unit_node->setMass(mass);
    else if (want_mass.wanted && kernel && k_mass > -1) mass = k_mass;
    if (want_mass.wanted && mass > -1) add_float_property(node, want_mass.name, mass, want_mass.hidden);
    // Converts kg per cubic metre to output mass per cubic output unit: 7800 with centimetre
    // output gives 7800 / 1e9 * 1000 = 0.0078.
    if (density >= 0) unit_node->setDensity(density * k_factor / 1e9 * u * u * u);
    // Written under this fixed name whether or not the mapping wants the inertia.
    if (inertia_from_attributes) add_text_property(node, "CAD_MOMENT_OF_INERTIA", inertia_text(inertia));
    if (!has_inertia && want_inertia.wanted && kernel) {
        for (int i = 0; i < 9; ++i) inertia[i] = k_inertia[i];
        has_inertia = true;
    }
    if (want_inertia.wanted && has_inertia) {
        // A mapping to this very name means the single text form, left out if it has just been
        // written from attributes. Another name gets six numbers, one property per element.
        if (want_inertia.name == "CAD_MOMENT_OF_INERTIA") {
            if (!inertia_from_attributes) add_text_property(node, want_inertia.name, inertia_text(inertia));
        } else {
            const char* parts[6] = {"_XX", "_XY", "_XZ", "_YY", "_YZ", "_ZZ"};
            // Upper triangle of the matrix stored by rows; the other three elements repeat these
            // by symmetry.
            const int element[6] = {0, 1, 2, 4, 5, 8};
            for (int i = 0; i < 6; ++i)
                add_float_property(node, want_inertia.name + parts[i], inertia[element[i]], want_inertia.hidden);
        }
    }
    output_units_factor = saved_units;
    return 0;
}

// ---- CADID -------------------------------------------------------------------------------

static bool cadid_file_started = false;

// After this the next open truncates the map and writes its column line again.
void reset_cadid_file()
{
    cadid_file_started = false;
}

// Builds 'name.part;unique id;id', for example 'bolt.part;7;12', with '.asm' for assemblies. The
// text comes from malloc and the caller frees it; on a return of 0 *name is null.
int CadidName(JtkHierarchy* node, char** name)
{
    *name = nullptr;
    if (!node) return 0;
    JtkHierarchy* kind = node;
    // An instance takes its extension from the original it refers to, while the name and both ids
    // remain those of the instance.
    if (node->isOfType(JtkINSTANCE)) kind = static_cast<JtkInstance*>(node)->original();
    const char* extension = nullptr;
    if (kind && kind->isOfType(JtkASSEMBLY)) extension = ".asm";
    else if (kind && kind->isOfType(JtkPART)) extension = ".part";
    if (!extension) {
        std::fprintf(stderr, "CadidName() found unknown node type\n");
        return 0;
    }
    JtkString node_name = node->getName();
    if (!node_name.isUTF8Encoded()) print_info_msg("Name of node is NOT UTF8 encoded \n");
    std::string text = node_name.str() + extension + ";" + std::to_string(node->getUniqueId()) + ";" +
                       std::to_string(node->getId());
    *name = static_cast<char*>(std::malloc(text.size() + 1));
    if (*name) std::memcpy(*name, text.c_str(), text.size() + 1);
    return *name ? 1 : 0;
}

// Places the map beside the JT output: '/out/a.jt' gives '/out/CADID.map' unless another file name
// is set. Without a folder in the output path the current directory is used.
static std::string cadid_file_path()
{
    std::string folder = "./";
    if (output_jt_path) {
        std::string path = output_jt_path;
        size_t cut = path.find_last_of("/\\");
        if (cut != std::string::npos) folder = path.substr(0, cut + 1);
    }
    return folder + (cadid_fname ? cadid_fname : "CADID.map");
}

// Clearing create_cadid makes later calls of write_cadid_entry return early, so the warning is not
// repeated for each node.
static void cadid_off(const char* first_line)
{
    print_warn_msg("%s", first_line);
    print_warn_msg("Unable to support the 'create_cadid' option\n");
    create_cadid = 0;
    ++jt_warning_count;
}

// The first successful open creates the file with its column line, later ones append. The flag
// changes only after success, so a failed first try cannot lead to a file without that line. The
// caller closes the file.
static FILE* open_cadid_file(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), cadid_file_started ? "a" : "w");
    if (!file) return nullptr;
    if (!cadid_file_started) {
        std::printf("\nWriting CADID File '%s'\n\n", path.c_str());
        std::fputs("CADID,catiaOccurrenceName\n", file);
        cadid_file_started = true;
    }
    return file;
}


// Mode 0 adds this node to both path buffers and writes no map line; other modes write a line, and
// mode 1 goes down through nested dittos instead when there are some. Both buffers need
// CADID_PATH_ROOM characters, as the longer paths are copied back into them.
void write_cadid_entry(gco_data* entries, int gco_id, char* occurrence_path, char* cadid_path, int mode,
                       JtkHierarchy* node)
{
    std::string file_path = cadid_file_path();
    if (!create_cadid || !entries || gco_id < 0 || !occurrence_path || !cadid_path) return;
    int sub_instances = 0;
    const detail* record = nullptr;
    if (mode == 1 && entries[gco_id].header && entries[gco_id].header->type == GCO_DITTO) {
        int detail_id = static_cast<const ditto*>(entries[gco_id].data)->detail_id;
        record = detail_id >= 0 ? static_cast<const detail*>(entries[detail_id].data) : nullptr;
        // Counts the dittos inside the detail this ditto refers to; without any, the ditto gets a
        // line of its own.
        for (int m = 0; record && record->items && m < record->num_ents; ++m) {
            int item = record->items[m];
            if (item >= 0 && entries[item].header && entries[item].header->type == GCO_DITTO) ++sub_instances;
        }
    }
    char* cadid_name = nullptr;
    CadidName(node, &cadid_name);
    std::string name = cadid_name ? cadid_name : "";
    std::free(cadid_name);
    const char* attribute_name = cadid_attr ? cadid_attr : "TAG";
    const char* occurrence = first_named_text_attribute(entries, gco_id, attribute_name);
    if (!occurrence) {
        print_warn_msg("One or more '%s' attributes are missing from the assembly\n", attribute_name);
        print_warn_msg("Unable to support the 'create_cadid' option\n");
        create_cadid = 0;
        ++jt_warning_count;
        // The map may already hold lines, so the file itself is marked as incomplete as well as
        // the log.
        FILE* file = open_cadid_file(file_path);
        if (file) {
            std::fputs("\nWARNING!! Incomplete Data\n", file);
            std::fprintf(file, "One or more '%s' attributes are missing from the assembly\n", attribute_name);
            std::fclose(file);
        }
        return;
    }
    std::string occurrences = occurrence_path, cadids = cadid_path;
    // Occurrence names are joined by commas and CADID parts by semicolons; an empty path starts
    // without a separator.
    std::string joined_occurrences = occurrences.empty() ? occurrence : occurrences + "," + occurrence;
    std::string joined_cadids = cadids.empty() ? name : cadids + ";" + name;
    // Has to come before the copies below, which go into buffers of fixed size.
    if (joined_occurrences.size() >= CADID_PATH_ROOM || joined_cadids.size() + 1 >= CADID_PATH_ROOM) {
        cadid_off("CADID Reference is greater than 1024 characters\n");
        return;
    }
    if (mode == 0) {
        std::strcpy(occurrence_path, joined_occurrences.c_str());
        std::strcpy(cadid_path, joined_cadids.c_str());
        return;
    }
    // The nested dittos share this one JT node, so they are passed the same node and the unchanged
    // cadid_path while the occurrence path grows. Working on a copy keeps the caller's
    // occurrence_path as it was.
    if (sub_instances > 0) {
        char child_occurrences[CADID_PATH_ROOM];
        std::strcpy(child_occurrences, joined_occurrences.c_str());
        for (int m = 0; record && record->items && m < record->num_ents; ++m) {
            int item = record->items[m];
            if (item >= 0 && entries[item].header && entries[item].header->type == GCO_DITTO)
                write_cadid_entry(entries, item, child_occurrences, cadid_path, 1, node);
        }
        return;
    }
    FILE* file = open_cadid_file(file_path);
    if (!file) {
        print_warn_msg("Failed to Open CADID.map file '%s'\n", file_path.c_str());
        print_warn_msg("Unable to support the 'create_cadid' option\n");
        create_cadid = 0;
        ++jt_warning_count;
        return;
    }
    // A path of several nodes ends in a colon, a lone node does not: 'top.asm;1;1' and
    // 'bolt.part;7;12' give 'top.asm;1;1;bolt.part;7;12:'.
    std::string line = cadids.empty() ? name : cadids + ";" + name + ":";
    // The occurrence path is quoted because it can contain the comma that also separates the two
    // columns.
    std::fprintf(file, "%s,\"%s\"\n", line.c_str(), joined_occurrences.c_str());
    std::fclose(file);
}
