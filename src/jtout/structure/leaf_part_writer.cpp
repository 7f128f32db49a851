// The leaf part writer, the sub-assembly geometry part, library-parts records and the
// product-structure layers.
#include "jtout/structure/leaf_part_writer.h"

#include "jtout/structure/mass_properties.h"
#include "jtout/structure/entity_materials.h"
#include "jtout/structure/invalid_solids.h"
#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/jt_exporter.h"
#include "jtout/structure/jt_file_names.h"
#include "jtout/structure/jt_node_naming.h"
#include "jtout/structure/jt_node_tree.h"
#include "jtout/structure/jt_properties.h"
#include "jtout/structure/name_sanitize.h"
#include "jtout/structure/reuse_parts.h"
#include "jtout/structure/sub_part_builder.h"
#include "model/assembly_records.h"
#include "model/file_utils.h"
#include "model/generic_containers.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/jtk/jtk_attrib.h"
#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_tables.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// Turns the details behind dittos into JT parts. put_leaf_detail_zir makes a part, gives it a
// B-rep container, a layer, properties and a material, records it in the library file and then
// hands the detail's geometry to a SubPartBuilder, with mass properties after that.
// put_assembly_detail_geometry_zir handles a sub-assembly's loose geometry, where layers come
// after the geometry because they depend on what was written. The layer counter, the library
// instance list and the global brep_wire carry state from one part to the next, so the order in
// which parts are written affects numbers and containers.
int product_structure_layer = 0;
// Cleared at the start of put_assembly_detail_geometry_zir and set at its end, so it stays null
// after an early return or a failed part creation.
JtkPart* last_geometry_part = nullptr;

// Owned here and created on first use. The position of an entry is what counts, since the id
// handed out is its index plus one; reordering entries would change ids already written.
static Generic_Int_List* library_instances = nullptr;

// Sets the layer number back to 0 as well, so a start value from the layer pass must be assigned
// after this call. Library ids begin at 1 again.
void reset_leaf_part_writer()
{
    delete library_instances;
    library_instances = nullptr;
    last_geometry_part = nullptr;
    product_structure_layer = 0;
}

// A linear search that appends only when the ditto is absent, so an id stays the same until the
// list is reset. Dittos 40, 17, 40 asked in that order on an empty list give 1, 2 and 1.
int get_library_part_instance_id(int ditto_id)
{
    if (!library_instances) library_instances = new Generic_Int_List();
    int position = -1;
    for (int k = 0; k < library_instances->getCount(); ++k)
        if (library_instances->getItem(k) == ditto_id) position = k;
    if (position < 0) {
        library_instances->add(ditto_id);
        position = library_instances->getCount() - 1;
    }
    print_debug_msg("Ditto Id [%d] - use pId [%d]\n", ditto_id, position + 1);
    return position + 1;
}

static bool layer_filtering()
{
    return layer_filter > 0 || layer_filter_hide_empty || default_layer_filter;
}

// Takes the current counter value as layer number and puts the layer into four filters: one named
// after the node on the root, one of that name on the part, and a HIDDEN or VISIBLE filter on both
// the root and the parent. The block must not be null when index is 0 or more.
void add_product_structure_layer(gco_block* block, int index, JtkPart* part, JtkHierarchy* parent_node,
                                 const char* name)
{
    JtkLayerManager* manager = JtkEntityFactory::getLayerManager();
    // Returning here leaves the counter alone, so no number is used up when there is no manager or
    // part.
    if (!manager || !part) return;
    JtkHierarchy* root = export_root_node;
    JtkLayerFilter* root_hidden = manager->getLayerFilter(root, JtkString("HIDDEN"));
    JtkLayerFilter* root_visible = manager->getLayerFilter(root, JtkString("VISIBLE"));
    JtkLayerFilter* parent_hidden = manager->getLayerFilter(parent_node, JtkString("HIDDEN"));
    JtkLayerFilter* parent_visible = manager->getLayerFilter(parent_node, JtkString("VISIBLE"));
    int number = product_structure_layer;
    JtkLayer* layer = manager->createLayer(number);
    std::string layer_name = name ? name : "NULL";
    print_info_msg("Created Layer %d for Product Structure node %s\n", number, layer_name.c_str());
    // The ditto's header remembers its layer number; the negative codes for geometry parts have no
    // entry to write to.
    if (index >= 0 && index < block->count && block->items[index].header) block->items[index].header->layer = number;
    JtkLayerFilter* root_named = manager->getLayerFilter(root, JtkString(layer_name));
    JtkLayerFilter* part_named = manager->getLayerFilter(part, JtkString(layer_name));
    manager->addLayerToFilter(root_named, layer);
    manager->addLayerToFilter(part_named, layer);
    bool hidden_ditto = index >= 0 && index < block->count && block->items[index].header &&
                        block->items[index].header->visible == 'n';
    // The visible geometry part is filed as visible on the root but hidden on its parent, the
    // hidden geometry part and dittos marked 'n' as hidden on both, and anything else as visible
    // on both.
    if (index == -1) {
        manager->addLayerToFilter(root_visible, layer);
        manager->addLayerToFilter(parent_hidden, layer);
    } else if (index == -2 || hidden_ditto) {
        manager->addLayerToFilter(root_hidden, layer);
        manager->addLayerToFilter(parent_hidden, layer);
    } else {
        manager->addLayerToFilter(root_visible, layer);
        manager->addLayerToFilter(parent_visible, layer);
        // Without a configured default, the root's VISIBLE filter becomes the default as soon as a
        // visible ditto is filed.
        if (!default_layer_filter) manager->setDefaultFilter(root_visible);
    }
    // A configured default can be a node's name, which selects that node's filter on the root, or
    // one of the two general names. The test runs for each new layer, so a node name takes effect
    // when that node's layer is made.
    if (default_layer_filter) {
        if (layer_name == default_layer_filter) manager->setDefaultFilter(root_named);
        if (std::strcmp(default_layer_filter, "HIDDEN") == 0) manager->setDefaultFilter(root_hidden);
        if (std::strcmp(default_layer_filter, "VISIBLE") == 0) manager->setDefaultFilter(root_visible);
    }
    manager->putOnLayer(part, layer);
    // Raised last, so between calls the counter holds the next free number.
    ++product_structure_layer;
}

// First value of the detail's first FILENAME or REFASSYNAME attribute, or null.
static const char* input_file_of(gco_data* entries, int detail_id)
{
    const attributes* list = entries[detail_id].attributes;
    for (int k = 0; list && k < list->count; ++k) {
        const attribute& attr = list->items[k];
        if (std::strcmp(attr.name, "FILENAME") != 0 && std::strcmp(attr.name, "REFASSYNAME") != 0) continue;
        // An attribute with the right name but no text value does not end the search; a later one
        // can still supply the file name. The returned text belongs to the attribute.
        if (attr.value_type == 't' && attr.nvalues > 0 && attr.values) return attr.values[0].t;
    }
    return nullptr;
}

// Appends two lines per part, the input file's base name and then the JT path. An input already
// listed is skipped or, with lib_instances, added again under a name that carries the instance id.
// A missing name, an unknown target folder or a file that cannot be opened means nothing is
// recorded.
void record_library_part(gco_block* block, int ditto_id, int detail_id, const char* jt_name)
{
    if (!create_part_lib || !library_file) return;
    print_info_msg("Record Part Into Library Part File\n");
    const char* input = input_file_of(block->items, detail_id);
    if (!jt_name || !input) {
        print_info_msg("\tUnable to determine Input [%s] or Output [%s] file names\n", input ? input : "NULL",
                       jt_name ? jt_name : "NULL");
        return;
    }
    // The per-part folder counts only in reuse mode 2 and when it is not empty; otherwise the
    // general output folder is used.
    std::string target = reuse_structure_mode() == 2 && *reuse_per_part_dir() ? reuse_per_part_dir() : reuse_output_dir();
    if (target.empty()) {
        print_info_msg("\tUnable to add part to file - unknown JT target Dir \n");
        return;
    }
    std::string key = input;
    // Drops the folder: 'D:\parts\bolt.prt' becomes 'bolt.prt'. The forward slash is tried only
    // when no backslash occurs, and a bare name stays as it is.
    size_t cut = key.find_last_of('\\');
    if (cut == std::string::npos) cut = key.find_last_of('/');
    if (cut != std::string::npos) key = key.substr(cut + 1);

    std::string output_name = jt_name;
    if (file_exists(library_file)) {
        std::ifstream in(library_file);
        std::string line;
        for (int n = 0; std::getline(in, line); ++n) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Records are pairs of lines counted from 0, so even lines hold input names and odd
            // lines JT paths; only the even ones are searched.
            if (n % 2 != 0 || line.find(key) == std::string::npos) continue;
            if (!lib_instances) {
                print_info_msg("\tRecord Part Into Library File %s already found - IGNORE\n", key.c_str());
                return;
            }
            // The list returns the same position for the same ditto, so this is the id
            // put_leaf_detail_zir has already given the part. With id 2, 'bolt' is recorded as
            // 'bolt_2'.
            output_name = std::string(jt_name) + "_" + std::to_string(get_library_part_instance_id(ditto_id));
            print_info_msg("\tFile [%s] Instanced JT file names %s\n", key.c_str(), output_name.c_str());
            break;
        }
    }
    FILE* out = std::fopen(library_file, "a");
    if (!out) return;
    print_info_msg("Update library_parts file with input file %s\n", key.c_str());
    if (name_sanitising) {
        // The sanitiser gets a writable, null-terminated copy, and the result is read back up to
        // the terminator. The instance suffix is already in the name and goes through it too.
        std::vector<char> text(output_name.begin(), output_name.end());
        text.push_back('\0');
        sanitize_node_name(text.data());
        output_name = text.data();
    }
    std::string output_path = target + "/" + output_name + ".jt";
    print_info_msg("Update library_parts file with output file (sanitized) %s\n", output_path.c_str());
    std::fprintf(out, "%s\n%s\n", key.c_str(), output_path.c_str());
    std::fclose(out);
}

// Only reports; the node keeps its name and the export goes on.
static void check_node_name(JtkHierarchy* node)
{
    if (node && !node->getName().isUTF8Encoded()) print_info_msg("Name of node is NOT UTF8 encoded \n");
}

// The detail holds a live facetted solid of the second kind: such parts get no B-rep
// container and wire curves stay off for the rest of the run.
static bool detail_holds_fsol2(gco_block* block, int detail_id)
{
    const detail* record = static_cast<const detail*>(block->items[detail_id].data);
    for (int m = 0; record && record->items && m < record->num_ents; ++m) {
        int member = record->items[m];
        // Ids outside the block are passed over, as are entries with a negative he_id below, so
        // neither can turn the containers off.
        if (member < 0 || member >= block->count) continue;
        const gco_data& entry = block->items[member];
        if (entry.he_id >= 0 && entry.header && entry.header->type == GCO_FSOL2) return true;
    }
    return false;
}

// Clears brep_wire globally in the facetted case, which reaches later parts too: in brep_mode 2
// they get a container only while brep_wire is set, in other modes they still get one.
static void give_brep(JtkPart* part, bool fsol2)
{
    if (fsol2) {
        brep_wire = 0;
        return;
    }
    if (brep_mode != 2 || brep_wire) part->setBrep(JtkEntityFactory::createBrep(-1));
}

// The order matters: the container has to exist before builder.init is given it, and the geometry
// has to be handed over before put_mass_properties_zir, which may measure the part's Parasolid
// bodies. A failed part creation is counted in error_count while the return value stays 0.
int put_leaf_detail_zir(gco_block* block, int ditto_id, int detail_id, const char* node_name,
                        JtkHierarchy* parent_node, JtkPartTable* part_table, Generic_Char_List* part_names,
                        JtkPartTable* hybrid_table, int* result_out)
{
    int result = 0;
    if (result_out) *result_out = 0;
    if (!block || detail_id < 0 || detail_id >= block->count) return 0;
    gco_data* entries = block->items;
    check_node_name(parent_node);
    print_debug_msg("In put_leaf_detail_zir ...\n");
    print_debug_msg("  processHybridAssemblies Flag = %d\n", hybrid_jt);
    int mtime = get_mtime_attribute(entries, detail_id);

    int id = ditto_id;
    // With library parts the node id is the ditto's list position instead of its gco id, so it
    // agrees with the suffix record_library_part writes.
    if (lib_instances) {
        id = get_library_part_instance_id(ditto_id);
        print_info_msg("Library Parts being generated/used - label leaf nodes consistently [%s][%d]\n",
                       node_name ? node_name : "NULL", id);
    }
    JtkPart* part = JtkEntityFactory::createPart(JtkString(node_name ? node_name : ""), mtime, id);
    if (!part) {
        print_error_msg("ERROR : no JT part made for [%s]\n", node_name ? node_name : "NULL");
        ++error_count;
        return 0;
    }
    part->ref();
    if (ditto_id >= 0 && ditto_id < block->count) entries[ditto_id].mark = ditto_id;
    part->setUnits(output_units_code);
    give_brep(part, detail_holds_fsol2(block, detail_id));

    if (layer_filtering()) add_product_structure_layer(block, ditto_id, part, parent_node, node_name);

    if (entries[detail_id].attributes) {
        // Mode 1 is raised to the writing mode for these two calls only and then put back, as the
        // setting is global. The detail's properties are written before the ditto's.
        int saved = inst_attrs;
        if (inst_attrs == 1) inst_attrs = INSTANCE_ATTRIBUTES_WRITING;
        put_entity_properties_zir(block, detail_id, part);
        put_entity_properties_zir(block, ditto_id, part);
        inst_attrs = saved;
        setJtFilename(entries, detail_id, node_name, part, hybrid_table);
        if (assembly_only) set_referenced_part_file_name(entries, detail_id, part);
    }

    JtkMaterial* material = nullptr;
    int material_index = -1;
    create_entity_material_zir(entries, detail_id, &material, 0, &material_index);
    if (material) part->addAttrib(material);

    JtkHierarchy* parent = parent_node;
    SubPartBuilder builder;
    builder.init(&parent, part, part->getBrep());

    std::string file_name = part->getJtFileName().str();
    // A name of three characters or fewer cannot hold a base name plus '.jt', so the node name is
    // used instead. The extension is cut off because record_library_part adds it again: 'bolt.jt'
    // is passed as 'bolt'.
    if (file_name.size() > 3) {
        if (file_name.compare(file_name.size() - 3, 3, ".jt") == 0) file_name.resize(file_name.size() - 3);
        print_info_msg("Library Parts use FILE NAME for JT %s\n", file_name.c_str());
        // A JT file name has to reach the library file unchanged, so sanitising is off during this
        // call; the detail-name branch below leaves the setting as it is.
        int saved = name_sanitising;
        name_sanitising = 0;
        record_library_part(block, ditto_id, detail_id, file_name.c_str());
        name_sanitising = saved;
    } else {
        print_info_msg("Library Parts use DETAIL NAME for JT %s\n", node_name ? node_name : "NULL");
        record_library_part(block, ditto_id, detail_id, node_name);
    }

    builder.putLeafGeometry(block, detail_id, mtime, node_name, part_table, part_names);
    if (mprops) result = put_mass_properties_zir(part, block, detail_id);
    const detail* members = static_cast<const detail*>(entries[detail_id].data);
    if (body_colour && members && members->num_ents > 0) addBodyMaterial(block, part);
    builder.release();
    if (result_out) *result_out = result;
    return result;
}

// Properties go on the assembly node itself, not on the '_geom' part. The return value is 0
// whether or not a part was made, so last_geometry_part is what tells a caller the difference.
int put_assembly_detail_geometry_zir(gco_block* block, int ditto_id, int detail_id, JtkAssembly* assembly_node,
                                     int* result_out)
{
    if (result_out) *result_out = 0;
    last_geometry_part = nullptr;
    if (!block || !assembly_node || detail_id < 0 || detail_id >= block->count) return 0;
    gco_data* entries = block->items;
    check_node_name(assembly_node);
    put_entity_properties_zir(block, detail_id, assembly_node);
    put_entity_properties_zir(block, ditto_id, assembly_node);
    int mtime = get_mtime_attribute(entries, detail_id);
    std::string node_name = assembly_node->getName().str();
    std::string geometry_name = node_name + "_geom", hidden_name = node_name + "_invis_geom";
    bool layered = layer_filtering();

    JtkPart* hidden = nullptr;
    // A hidden part that cannot be made is tolerated: the pointer stays null, later steps test it,
    // and the visible geometry is still written.
    if (layered) {
        hidden = JtkEntityFactory::createPart(JtkString(hidden_name), mtime, detail_id);
        if (hidden) {
            hidden->ref();
            hidden->setId(ditto_id);
            hidden->setUnits(output_units_code);
        }
    }
    JtkPart* geometry = JtkEntityFactory::createPart(JtkString(geometry_name), mtime, detail_id);
    if (!geometry) {
        print_error_msg("ERROR : no JT part made for [%s]\n", geometry_name.c_str());
        ++error_count;
        return 0;
    }
    geometry->ref();
    // The part is created with the detail's id and then takes the ditto's, so two dittos of one
    // detail give parts with different ids.
    geometry->setId(ditto_id);
    geometry->setUnits(output_units_code);
    if (ditto_id >= 0 && ditto_id < block->count) entries[ditto_id].mark = ditto_id;
    // Determined once, because both parts come from the same detail and must agree on having a
    // container.
    bool fsol2 = detail_holds_fsol2(block, detail_id);
    give_brep(geometry, fsol2);
    if (hidden) give_brep(hidden, fsol2);

    JtkHierarchy* parent = assembly_node;
    SubPartBuilder builder;
    builder.init(&parent, geometry, geometry->getBrep());
    int visible_written = 0, hidden_written = 0;
    // The last argument of putDetailGeometry selects the geometry: 1 the visible, 2 the hidden,
    // and 0 when no layer filtering separates them.
    if (layered) {
        visible_written = builder.putDetailGeometry(block, detail_id, mtime, 1);
        if (hidden) {
            // The hidden part needs a builder of its own, since init ties a builder to one part
            // and its container.
            SubPartBuilder hidden_builder;
            hidden_builder.init(&parent, hidden, hidden->getBrep());
            hidden_written = hidden_builder.putDetailGeometry(block, detail_id, mtime, 2);
            hidden_builder.release();
        }
    } else {
        builder.putDetailGeometry(block, detail_id, mtime, 0);
    }
    // Only a part that received geometry gets a layer, so an empty one uses up no layer number.
    if (layered && (visible_written || hidden_written)) {
        if (visible_written) add_product_structure_layer(block, -1, geometry, export_root_node, geometry_name.c_str());
        if (hidden_written) add_product_structure_layer(block, -2, hidden, export_root_node, hidden_name.c_str());
        if (entries[detail_id].header) entries[detail_id].header->layer = product_structure_layer;
    }
    last_geometry_part = geometry;
    builder.release();
    return 0;
}
