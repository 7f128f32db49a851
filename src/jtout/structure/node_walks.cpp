// Passes over the finished JT node tree.
#include "jtout/structure/node_walks.h"

#include "jtout/structure/entity_materials.h"
#include "jtout/structure/jt_exporter.h"
#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/jt_node_naming.h"
#include "jtout/structure/node_paths.h"
#include "jtout/structure/node_structure.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/colours.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/jtk/jtk_attrib.h"
#include "platform/jtk/jtk_exporter.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi.h"
#include "platform/jtk/jtk_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Holds separate passes that tie the gco block to the JT node tree: storing the names of
// referenced JT files as attributes, marking nodes with a SUBNODE property, exporting parts one at
// a time, and binding material overrides. The tree passes recurse through assemblies and differ in
// how they treat instances. The override pass relies on node ids being gco ids, and walks the
// block and the tree in step while one shared path list follows the current node. Run-wide
// settings choose the behaviour; the ones changed for a while are put back before the pass
// returns.
enum { KEY_TAG = 1001, KEY_MPARTNAME = 21001 };

// A name in another encoding is reported but still returned. The message goes through "%s" so that
// it is not read as a format.
std::string checked_name(const JtkHierarchy* node, const char* message)
{
    JtkString name = node->getName();
    if (!name.isUTF8Encoded()) print_info_msg("%s", message);
    return name.str();
}

std::string checked_file_name(const JtkHierarchy* node)
{
    JtkString name = node->getJtFileName();
    if (!name.isUTF8Encoded()) print_info_msg("File Name of current node is NOT UTF8 encoded \n");
    return name.str();
}

std::string sanitised(const std::string& name)
{
    return name_sanitising ? sanitised_node_name(name, nullptr) : name;
}

// Sets every text attribute of the key to `value`; 1 when there was one.
bool set_text_attributes(gco_data* entries, int id, int key, const std::string& value)
{
    const attributes* list = entries[id].attributes;
    bool found = false;
    for (int k = 0; list && k < list->count; ++k) {
        // An attribute with the key but another value type does not count, so the caller then adds
        // a text attribute beside it.
        if (list->items[k].key != key || list->items[k].value_type != 't') continue;
        const char* text = value.c_str();
        set_text_attribute_values(entries, id, k, 1, &text);
        found = true;
    }
    return found;
}

}  // namespace

// Works out the JT file name for a ditto or for the design at entry 0, and stores it on the detail
// the ditto places or on entry 0. Other entries are left alone. Several dittos of one detail write
// to the same attribute, so the last one handled decides.
void set_referenced_jt_file_name(gco_block* block, int entry, const char* output_path)
{
    if (!block || !output_path || entry < 0 || entry >= block->count || !block->items[entry].header) return;
    gco_data* entries = block->items;
    std::string base = output_path;
    // Both separators are accepted; a path without one is used whole.
    size_t cut = base.find_last_of("\\/");
    if (cut != std::string::npos) base = base.substr(cut + 1);
    // The tag keeps the name as given, while names that go into a file name use the sanitised
    // form.
    std::string tag_text = base, file_base = sanitised(base);
    int target = -1, detail_class = 0;
    std::string node_name;
    bool flat = false;
    int type = block->items[entry].header->type;
    if (type == GCO_DITTO) {
        target = static_cast<const ditto*>(entries[entry].data)->detail_id;
        detail_class = classify_detail(block, target);
        char name[JT_NODE_NAME_SIZE] = "";
        int status = 0;
        jt_node_name(entries, entry, name, block->source_system, &status);
        node_name = sanitised(name);
    } else if (entry == 0 && type == GCO_DESIGN) {
        target = 0;
        int count = 0;
        int* list = nullptr;
        get_top_level_entries(block, &count, &list);
        // Only the count is needed. Root geometry adds one entry (-1) to it, so a count above 1
        // together with root geometry means that there are dittos as well.
        std::free(list);
        bool root_geometry = has_root_geometry(block) == 1;
        // For base "car", two dittos plus loose geometry give count 3 and the name "car_geom", as
        // the geometry sits beside other nodes. Loose geometry alone gives count 1, the name "car"
        // and a flat file name.
        if (root_geometry && count > 1) {
            node_name = file_base + "_geom";
            tag_text += "_geom";
        } else {
            node_name = file_base;
            flat = root_geometry;
        }
    } else {
        return;
    }
    if (target < 0) return;
    std::string file_name;
    // detail_class stays 0 for the design, which has put "_geom" into its name already, so the
    // ending is not added twice.
    const char* suffix = detail_class == DETAIL_SUB_ASSEMBLY_WITH_GEOMETRY ? "_geom.jt" : ".jt";
    // The plain form has no folder, as in "bolt.jt". The mode 2 form below puts the file in a
    // folder named after the output, as in "car/bolt.jt". A design with nothing but root geometry
    // takes the plain form in either mode, and with other settings the attributes stay untouched.
    if (flat || (write_plmxml && jt_structure_mode == 1) || plmxml_only || write_stepbom) {
        file_name = node_name + suffix;
    } else if (jt_structure_mode == 2) {
        file_name = file_base + "/" + node_name + suffix;
    } else {
        return;
    }
    // Existing text attributes are overwritten first and a new one is added only when there was
    // none, so repeated calls do not pile up attributes.
    if (!set_text_attributes(entries, target, KEY_MPARTNAME, file_name))
        add_mpartname_attribute(entries, target, file_name.c_str());
    if (target == 0 && !set_text_attributes(entries, 0, KEY_TAG, tag_text)) add_tag_attribute(entries, 0, tag_text.c_str());
}

// ---- SUBNODE marking ---------------------------------------------------------------------

static void mark_subnode(JtkHierarchy* node)
{
    // With sub_nodes_off set the walk still runs and logs, but changes no node.
    if (sub_nodes_off) return;
    JtkProperty* property = JtkEntityFactory::createProperty(JtkString("SUBNODE"), "1", 0, 1);
    if (!property) return;
    property->setOption(2);
    node->addAttrib(property);
}

// Marks assemblies below the start node, and parts and instances at any level. The node an
// instance places is not entered.
static void visit_subnodes(JtkHierarchy* node, int level)
{
    std::string name = checked_name(node, "Name of current node is NOT UTF8 encoded \n");
    std::string file = checked_file_name(node);
    if (!file.empty())
        print_debug_msg("\nSUBNOD : Processing JT Node : \"%s\" Filename %s Level %d\n", name.c_str(), file.c_str(), level);
    else
        print_debug_msg("\nSUBNOD : Processing JT Node : \"%s\" No Filename stored \n", name.c_str());
    if (node->isOfType(JtkASSEMBLY)) {
        print_debug_msg("SUBNOD : CURRENT NODE IS ASSEMBLY Name %s Pointer %p\n", name.c_str(), (void*)node);
        // Level 0 is the sub-assembly the walk was started on; it stays unmarked while its
        // children get the property.
        if (level > 0) mark_subnode(node);
        print_debug_msg("SUBNOD : Found assembly %s with %d childern\n", name.c_str(), node->numChildren());
        for (int k = 0; k < node->numChildren(); ++k)
            if (node->getChild(k)) visit_subnodes(node->getChild(k), level + 1);
    } else if (node->isOfType(JtkPART)) {
        print_debug_msg("SUBNOD : CURRENT NODE IS PART Name %s Pointer %p\n", name.c_str(), (void*)node);
        mark_subnode(node);
    } else if (node->isOfType(JtkINSTANCE)) {
        mark_subnode(node);
    }
}

int mark_sub_assembly_subnodes(JtkHierarchy* sub_assembly)
{
    if (!sub_assembly) return 0;
    print_debug_msg("SUBNOD : Reading sub-assembly node : %s\n", sub_assembly->getName().getString());
    visit_subnodes(sub_assembly, 0);
    return 0;
}

// ---- per-part export ---------------------------------------------------------------------

void export_part_node(JtkCADExporter* exporter, void*, JtkHierarchy* node)
{
    if (export_parts) print_info_msg("export_part_node - exportToJT - For INFO only\n");
    // exportToJT signals failure with 0. The failure is counted and printed, and the caller goes
    // on with the next part.
    if (exporter && exporter->exportToJT(node) == 0) {
        ++error_count;
        print_screen_msg("Error : JT Exporter failed\n");
        print_error_msg("JT Exporter failed\n");
    }
    // Flushed after each part, so that the messages and progress written so far are out before the
    // next export starts.
    std::fflush(stdout);
    if (progress_stream) std::fflush(progress_stream);
}

// Exports the node with an identity transform, so that its file is written without the placement
// the node has in the tree, then puts the placement back. The result is 0 in every case; failures
// show in error_count.
int export_node_to_path(JtkHierarchy* node, const char* folder, void* context, JtkCADExporter* exporter)
{
    if (!node) return 0;
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    JtkTransform* kept = node->getTransform();
    // setTransform below replaces this transform on the node. The extra reference keeps it alive
    // until it is set again.
    if (kept) kept->ref();
    node->setTransform(JtkEntityFactory::createTransform(identity));
    if (context && exporter) {
        print_debug_msg("JT Export Path [%s]\n", folder ? folder : "");
        exporter->setOutputPath(JtkString(folder ? folder : ""));
        if (libra) exporter->setOption(JT_OPTION_LIBRA);
        int version = 0;
        exporter->getOption(JT_QUERY_VERSION, version);
        print_debug_msg("JT File Version [%d]\n", jt_file_version_code(version));
        export_part_node(exporter, context, node);
    }
    // A node that had no transform gets null back, so the identity does not stay in the tree.
    node->setTransform(kept);
    if (kept) kept->unref();
    return 0;
}

// Exports parts reached through assemblies. Instances match neither branch, so a part is not
// exported again for each instance that places it.
static void visit_for_export(JtkHierarchy* node, int level, const char* folder, void* context, JtkCADExporter* exporter)
{
    std::string name = checked_name(node, "Name of current node is NOT UTF8 encoded \n");
    std::string file = checked_file_name(node);
    if (!file.empty())
        print_debug_msg("\nPLMXML : Processing JT Node : \"%s\" Filename %s Level %d\n", name.c_str(), file.c_str(), level);
    else
        print_debug_msg("\nPLMXML : Processing JT Node : \"%s\" No Filename stored \n", name.c_str());
    if (node->isOfType(JtkASSEMBLY)) {
        print_debug_msg("PLMXML : CURRENT NODE IS ASSEMBLY Name %s Pointer %p\n", name.c_str(), (void*)node);
        print_debug_msg("PLMXML : Found assembly %s with %d childern\n", name.c_str(), node->numChildren());
        for (int k = 0; k < node->numChildren(); ++k)
            if (node->getChild(k)) visit_for_export(node->getChild(k), level + 1, folder, context, exporter);
    } else if (node->isOfType(JtkPART)) {
        print_debug_msg("PLMXML : CURRENT NODE IS PART Name %s Pointer %p\n", name.c_str(), (void*)node);
        export_node_to_path(node, folder, context, exporter);
    }
}

int export_part_nodes(JtkHierarchy* root, const char* folder, void* context, JtkCADExporter* exporter)
{
    if (!root) return 0;
    print_debug_msg("PLMXML : Reading root node : %s\n", root->getName().getString());
    visit_for_export(root, 0, folder, context, exporter);
    return 0;
}

// ---- material overrides ------------------------------------------------------------------

namespace {

// State shared by the whole override walk. `path` holds the nodes from below the root down to the
// one being visited; visit_override adds and removes its own node, so the list is right only
// during that visit.
struct OverrideWalk {
    gco_block* block;
    JtkHierarchy* root;
    JtkEntityList* path;
};

// Checks range, header, type and data before the cast; -1 stands for whatever is not a usable
// ditto.
int detail_of_ditto(gco_block* block, int ditto_id)
{
    if (ditto_id < 0 || ditto_id >= block->count || !block->items[ditto_id].header ||
        block->items[ditto_id].header->type != GCO_DITTO || !block->items[ditto_id].data)
        return -1;
    return static_cast<const ditto*>(block->items[ditto_id].data)->detail_id;
}

// Uses two ids: the material comes from the node's own id, while name, colour and he_id in the log
// lines come from the paired entry.
void handle_node(OverrideWalk& walk, JtkHierarchy* node, int level, int entry)
{
    gco_data* entries = walk.block->items;
    int n = node->getId();
    char* name = entry >= 0 && entry < walk.block->count ? dup_tag_attribute(entries, entry) : nullptr;
    JtkMaterial* material = nullptr;
    int index = -1;
    if (n >= 0 && n < walk.block->count) create_entity_material_zir(entries, n, &material, 0, &index);
    int system = 0, colour = -1;
    if (entry < 0 || get_colour_attribute(entries, entry, &system, &colour) != 0) colour = -1;
    int saved_debug = debug_on;
    // Debug output is off while the path text and the reference are built, and back on in time for
    // the two log lines.
    debug_on = 0;
    char* ngid = nullptr;
    build_ngid_path_string(walk.path, &ngid);
    // This reference serves the JTREFP log line alone: it is filled, asked for its path text and
    // released without being attached to a node.
    JtkPMIReference* reference = JtkEntityFactory::createPMIReference();
    std::string reference_path;
    if (reference) {
        reference->ref();
        set_reference_links(walk.path, reference);
        reference_path = reference->getPath().str();
    }
    debug_on = saved_debug;
    int he_id = entry >= 0 && entry < walk.block->count ? entries[entry].he_id : -1;
    // The width 2 * level with a single blank indents by depth: level 3 gives six blanks, and
    // level 0 still prints one.
    print_debug_msg("JTPATH: %*c ID %d GCO ID %d HEID %d, Name %s Colour %d Path %s\n", 2 * level, ' ', n, entry, he_id,
                    name ? name : "", colour, ngid ? ngid : "");
    print_debug_msg("JTREFP: %*c ID %d GCO ID %d HEID %d, Name %s Colour %d Path %s\n", 2 * level, ' ', n, entry, he_id,
                    name ? name : "", colour, reference_path.c_str());
    // The path list tells which occurrence the material is for, so it must still end with this
    // node here.
    if (material && material->bindOverride(walk.path) != 1) print_error_msg("Error setting material override\n");
    if (reference) reference->unref();
    std::free(ngid);
    std::free(name);
}

void visit_override(OverrideWalk& walk, JtkHierarchy* node, int level, int entry);

// Pairs each child with the entry its id names (a child's id is the gco id of its ditto);
// children without an entry in the pairing list are not visited.
void walk_children(OverrideWalk& walk, JtkHierarchy* node, int level, int detail)
{
    int count = 0;
    int* list = nullptr;
    // A negative detail selects the top-level entries of the block, as needed for the children of
    // the root.
    if (detail >= 0) {
        get_child_dittos(walk.block, detail, &count, &list);
    } else {
        int saved_info = info_on;
        info_on = 0;
        get_top_level_entries(walk.block, &count, &list);
        info_on = saved_info;
    }
    // A list holding just -1 means standalone entries but no dittos, so there is nothing to pair.
    if (count == 1 && list[0] < 0) count = 0;
    for (int c = 0; c < node->numChildren(); ++c) {
        JtkHierarchy* child = node->getChild(c);
        if (!child) continue;
        int paired = -1;
        for (int k = 0; k < count; ++k)
            if (list[k] >= 0 && list[k] == child->getId()) paired = list[k];
        if (paired >= 0) visit_override(walk, child, level + 1, paired);
    }
    std::free(list);
}

// The append and the removeLast at the end share the condition level > 0. An early return between
// them would leave this node in the path of its later siblings.
void visit_override(OverrideWalk& walk, JtkHierarchy* node, int level, int entry)
{
    checked_name(node, "Name of current node is NOT UTF8 encoded \n");
    checked_file_name(node);
    if (level > 0) walk.path->append(node);
    if (node->isOfType(JtkASSEMBLY)) {
        handle_node(walk, node, level, entry);
        // The root is not placed by a ditto, so it passes -1; a lower assembly passes the detail
        // of the ditto it was paired with.
        walk_children(walk, node, level, level > 0 ? detail_of_ditto(walk.block, entry) : -1);
    } else if (node->isOfType(JtkPART)) {
        handle_node(walk, node, level, entry);
    } else if (node->isOfType(JtkINSTANCE)) {
        handle_node(walk, node, level, entry);
        JtkHierarchy* at = node;
        // Follows an instance that places another instance down to the real node; the guard ends
        // the loop after 1000 steps should the chain run in a circle. For instance 12 placing
        // assembly S, the children of S are paired with the dittos in the detail of ditto 12, and
        // the path holds the instance but not S.
        for (int guard = 0; at && at->isOfType(JtkINSTANCE) && guard < 1000; ++guard) {
            int id = at->getId();
            JtkHierarchy* placed = static_cast<JtkInstance*>(at)->original();
            if (placed && placed->isOfType(JtkASSEMBLY)) walk_children(walk, placed, level, detail_of_ditto(walk.block, id));
            at = placed;
        }
    }
    if (level > 0) walk.path->removeLast();
}

}  // namespace

int apply_material_overrides(gco_block* block, JtkHierarchy* root)
{
    if (!block || !root) return 0;
    int saved = override_colour;
    // Set to 2 for the length of this pass and restored below, also when the path list could not
    // be created.
    override_colour = 2;
    OverrideWalk walk{block, root, JtkEntityFactory::createEntityList(10)};
    if (walk.path) {
        walk.path->ref();
        if (!root->getName().isUTF8Encoded()) print_info_msg("Name of sub assembly node is NOT UTF8 encoded \n");
        // The root starts at level 0 with entry 0, so its own override is bound with an empty
        // path.
        visit_override(walk, root, 0, 0);
        walk.path->unref();
    }
    override_colour = saved;
    return 0;
}
