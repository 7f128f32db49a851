// The JT node tree: ditto nodes with the detail node table, instances of details written
// before, and the part of the block's standalone geometry.
#include "jtout/structure/jt_node_tree.h"

#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/jt_exporter.h"
#include "jtout/structure/jt_node_naming.h"
#include "jtout/structure/jt_properties.h"
#include "jtout/structure/leaf_part_writer.h"
#include "jtout/structure/mass_properties.h"
#include "jtout/structure/node_walks.h"
#include "jtout/structure/selection_sets.h"
#include "jtout/structure/motion_data.h"
#include "jtout/structure/part_script.h"
#include "jtout/structure/ref_sets.h"
#include "jtout/structure/sub_part_builder.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/generic_containers.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/string_containers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Collapse modes in which instances are made per listed part name.
static bool collapse_by_instance_names() { return collapse_hierarchy == 0 || collapse_hierarchy == 4; }

// Turns the ditto's 12 values (nine of a 3x3 matrix, then the translation) into 16 floats with the
// translation in elements 12 to 14. The scale goes into the 3x3 part only: scale 2 with an
// identity matrix and translation (5, 0, 0) gives 2 at elements 0, 5 and 10, and 5 at element 12.
void ditto_jt_transform(const ditto* instance, float* transform)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) transform[4 * r + c] = (float)(instance->scale * instance->transform[3 * r + c]);
        transform[4 * r + 3] = 0.0f;
    }
    for (int c = 0; c < 3; ++c) transform[12 + c] = (float)instance->transform[9 + c];
    transform[15] = 1.0f;
}

static void identity_jt_transform(float* transform)
{
    // The diagonal of a 4x4 matrix lies at 0, 5, 10 and 15, the multiples of 5.
    for (int k = 0; k < 16; ++k) transform[k] = (k % 5 == 0) ? 1.0f : 0.0f;
}

// The live test comes first, as the others read the entry's header. The data test lets callers
// cast and read the data without a check of their own.
static bool is_live_of_type(gco_block* block, int gco_id, int type)
{
    return is_live_entry(block, gco_id) && block->items[gco_id].header->type == type && block->items[gco_id].data;
}

// 0 stands for a detail without an MTIME text and also for a text that does not start with a
// number.
int get_mtime_attribute(gco_data* items, int gco_id)
{
    const char* text = first_named_text_attribute(items, gco_id, "MTIME");
    return text ? std::atoi(text) : 0;
}

// State 'n' marks a ditto that stands by itself in the block; dittos in another state do not
// count. An empty block gives 1 too.
int has_no_top_level_ditto(gco_block* block)
{
    for (int k = 0; k < block->count; ++k)
        if (is_live_entry(block, k) && block->items[k].header->type == GCO_DITTO &&
            block->items[k].header->state == 'n')
            return 0;
    return 1;
}

// The node of a record (null for a record without one).
static JtkHierarchy* record_node(int record)
{
    // The bounds test lets callers pass -1 for "no record".
    return record >= 0 && record < detail_node_table.count ? detail_node_table.records[record].node : nullptr;
}

// Copies a CADID path of the tree walk into a buffer of the walk's room (empty for none).
static void copy_cadid_path(char* buffer, const char* text)
{
    std::snprintf(buffer, CADID_PATH_ROOM, "%s", text ? text : "");
}

// Motion frames of the entry on the node; the two texts go with the node to the CADID map.
static void collect_motions(gco_block* block, int gco_id, JtkHierarchy* node, const char* file_name_a,
                            const char* file_name_b)
{
    char text_a[CADID_PATH_ROOM], text_b[CADID_PATH_ROOM];
    copy_cadid_path(text_a, file_name_a);
    copy_cadid_path(text_b, file_name_b);
    // A missing text is passed on as null, not as the empty buffer, so the callee can tell the two
    // apart.
    collect_motion_frames(block->items, gco_id, node, file_name_a ? text_a : nullptr, file_name_b ? text_b : nullptr);
}

// An instance of the record's node under the parent, placed and identified by the ditto.
static JtkInstance* place_instance(gco_block* block, int ditto_id, int record, JtkHierarchy* parent,
                                   const float* transform, const char* file_name_a, const char* file_name_b)
{
    // A record whose node is null ends here as well when no instance comes back: the error is
    // counted and the ditto is left out, while the walk goes on.
    JtkInstance* instance = JtkEntityFactory::createInstance(record_node(record));
    if (!instance) {
        print_error_msg("ERROR : no JT instance made for ditto %d\n", ditto_id);
        ++error_count;
        return nullptr;
    }
    instance->setTransform(JtkEntityFactory::createTransform(transform));
    parent->addChild(instance);
    // The node's id and the entry's mark both take the ditto's index, which ties the written node
    // to its entry.
    instance->setId(ditto_id);
    block->items[ditto_id].mark = ditto_id;
    collect_motions(block, ditto_id, instance, file_name_a, file_name_b);
    put_entity_properties_zir(block, ditto_id, instance);
    return instance;
}

// `name` serves the debug line only; the instance itself gets no name here.
void add_assembly_instance(gco_block* block, int ditto_id, const char* name, int record, JtkHierarchy* parent,
                           const float* transform, const char* file_name_a, const char* file_name_b)
{
    if (!place_instance(block, ditto_id, record, parent, transform, file_name_a, file_name_b)) return;
    print_debug_msg("Instance (Assy) Added of Detail - %s\n", name);
}

int add_part_instance(gco_block* block, int ditto_id, const char* part_name, int record, JtkHierarchy* parent,
                      const float* transform, const char* file_name_a, const char* file_name_b)
{
    if (place_instance(block, ditto_id, record, parent, transform, file_name_a, file_name_b))
        print_debug_msg("Instance (Part) Added of Detail - %s\n", part_name);
    // Returns 1 also when no instance was made; a failure shows in error_count alone.
    return 1;
}

// Second and later dittos of a detail: instances of the detail's recorded node.
static int put_detail_instance(gco_block* block, int ditto_id, int detail_id, int record, const char* node_name,
                               JtkHierarchy* parent, const float* transform, JtkPartTable* part_table,
                               Generic_Str_List* name_list, const char* file_name_a, const char* file_name_b)
{
    int result = 0;
    // In collapse modes other than 0 and 4 the ditto gets exactly one instance, which carries the
    // ditto's own node name. The list of part names is not used.
    if (!collapse_by_instance_names()) {
        const char* recorded_name = detail_node_table.records[record].name;
        print_debug_msg("Checking for existence of Detail - %s\n", recorded_name);
        // The lookup feeds the debug lines only; the instance is made from the record whether or
        // not the table holds the name.
        if (part_table && part_table->findNode(JtkString(recorded_name)))
            print_debug_msg("Found existence of Detail - %s\n", recorded_name);
        else
            print_debug_msg("NOT Found existence of Detail - %s\n", recorded_name);
        JtkInstance* instance = place_instance(block, ditto_id, record, parent, transform, file_name_a, file_name_b);
        if (!instance) return 0;
        instance->setName(JtkString(node_name));
        print_debug_msg("Instance Added of Detail - %s\n", node_name);
        if (inst_attrs) {
            // The detail's attributes go on the instance as instance properties.
            int saved_mode = inst_attrs;
            // The mode is switched for this one call and then put back, so that the entities that
            // follow are written under the caller's setting.
            inst_attrs = INSTANCE_ATTRIBUTES_WRITING;
            put_entity_properties_zir(block, detail_id, instance);
            inst_attrs = saved_mode;
        }
        return result;
    }
    bool placed = false;
    size_t name_length = std::strlen(node_name);
    // The list holds the names of leaf parts that put_ditto_node wrote earlier. Every match gets
    // an instance, and all of them refer to the same record's node.
    for (int k = 0; name_list && k < name_list->count(); ++k) {
        const char* listed = name_list->get(k);
        // Only the start of the listed name is compared, so for the node "arm" the names "arm" and
        // "arm_2" both match.
        if (!listed || std::strncmp(listed, node_name, name_length) != 0) continue;
        // The comparison by prefix would also take "arm-mirrored" for "arm". Mirrored and scaled
        // variants are therefore skipped unless the node's own name carries the same mark.
        if ((std::strstr(listed, "-mirrored") && !std::strstr(node_name, "-mirrored")) ||
            (std::strstr(listed, "-scale") && !std::strstr(node_name, "-scale"))) {
            print_debug_msg("search instance list for %s skipping %s\n", node_name, listed);
            continue;
        }
        result = add_part_instance(block, ditto_id, listed, record, parent, transform, file_name_a, file_name_b);
        placed = true;
    }
    // Nothing in the list matched, as happens for a detail that was written as an assembly: only
    // leaf parts are listed. The ditto still gets its one instance.
    if (!placed) add_assembly_instance(block, ditto_id, node_name, record, parent, transform, file_name_a, file_name_b);
    return result;
}

// A leaf part in the reference sets of the assembly that receives it: always "TDD"; the view
// set unless the list file names the part (without a list file: when the ditto is visible).
static void join_reference_sets(gco_block* block, int ditto_id, JtkHierarchy* parent, JtkHierarchy* part)
{
    // The text counts anywhere in the name, not just at its end.
    if (std::strstr(part->getName().getString(), "_geom")) {
        print_info_msg("leaf-node-ref-set-------------------- - skip _geom nodes\n");
        return;
    }
    RefSetManager* manager = RefSetManager::instance();
    print_info_msg("leaf-node-ref-set-------------------- %d\n", ditto_id);
    // With ref_set_attr the part joins neither of the two sets here.
    if (ref_set_attr) return;
    bool join_view = ref_set_list ? !manager->isNodeListed(part) : block->items[ditto_id].header->visible == 'y';
    if (join_view) manager->addPartToReferenceSet(manager->getReferenceSet(ref_set_name ? ref_set_name : "VIEW", parent), part);
    manager->addPartToReferenceSet(manager->getReferenceSet("TDD", parent), part);
}

// Details whose dittos are being written, outermost first.
static std::vector<int> details_on_path;

// Writes one ditto and, by calling itself for the member dittos, the tree below it. The first
// ditto of a detail builds an assembly or leaf parts and records the node; later ones become
// instances of that node. The result is that of the last step that gave one, and 0 for an omitted
// ditto.
int put_ditto_node(gco_block* block, int ditto_id, JtkHierarchy* parent, int source_system, JtkPartTable* part_table,
                   JtkEntityTable* entity_table, Generic_Str_List* name_list, void* reserved,
                   JtkPartTable* external_table, const char* file_name_a, const char* file_name_b, JtkConfig* config,
                   JtkCADExporter* exporter, const char* output_directory, const char* base_name)
{
    gco_data* items = block->items;
    if (!is_live_of_type(block, ditto_id, GCO_DITTO) || !parent) return 0;
    // The walk's CADID paths, extended below for the dittos of this node's detail.
    char file_a[CADID_PATH_ROOM], file_b[CADID_PATH_ROOM];
    // Each level works on copies of its own, so that extending the paths here does not change them
    // for the caller's next ditto.
    copy_cadid_path(file_a, file_name_a);
    copy_cadid_path(file_b, file_name_b);

    const ditto* instance = static_cast<const ditto*>(items[ditto_id].data);
    float instance_transform[16], identity[16];
    ditto_jt_transform(instance, instance_transform);
    identity_jt_transform(identity);

    int detail_id = instance->detail_id;
    if (!is_live_of_type(block, detail_id, GCO_DETAIL)) {
        print_debug_msg("OMIT DITTO [%d] has invalid DETAIL [%d]\n", ditto_id, detail_id);
        return 0;
    }

    // A detail that holds (through its dittos) an instance of itself cannot be written.
    if (std::find(details_on_path.begin(), details_on_path.end(), detail_id) != details_on_path.end()) {
        // If detail 5 places detail 7 and that places 5 again, the path is 5, 7 when the inner
        // ditto comes up, and 5 is found. Only that ditto is dropped; without the test the
        // recursion would not end.
        print_error_msg("ERROR : ditto %d places detail %d inside itself - omitted\n", ditto_id, detail_id);
        ++error_count;
        return 0;
    }

    char node_name[JT_NODE_NAME_SIZE] = "";
    int name_status = 0;
    // The name is empty when neither routine finds one; both leave the buffer alone in that case.
    if (instance_output == 1) unique_jt_node_name(items, ditto_id, node_name, &name_status);
    else jt_node_name(items, ditto_id, node_name, source_system, &name_status);

    // Gets the transform and the name as writable buffers, so it has to run before either is
    // recorded or given to a node.
    apply_mirror_scale_fix(items, detail_id, instance_transform, node_name);

    // With instance_output 1 every ditto has a name of its own, so the search is skipped and each
    // builds a full node instead of an instance.
    int record = instance_output == 1 ? -1 : find_detail_node_record(detail_id);
    if (record >= 0)
        return put_detail_instance(block, ditto_id, detail_id, record, node_name, parent, instance_transform,
                                   part_table, name_list, file_a, file_b);

    // First use of the detail.
    record = add_detail_node_record(detail_id, node_name);
    // The record exists from here on with its name; its node is filled in only after the members
    // are written.
    if (record < 0) {
        print_error_msg("ERROR : no room for the JT node of detail %d\n", detail_id);
        ++error_count;
        return 0;
    }
    print_debug_msg("Assembly Node added - %s\n", node_name);
    int mtime = get_mtime_attribute(items, detail_id);
    const detail* members = static_cast<const detail*>(items[detail_id].data);
    // Counts live dittos only. 0 makes the detail a leaf, whose geometry becomes parts further
    // down.
    int n_sub_dittos = 0;
    for (int m = 0; m < members->num_ents; ++m)
        if (is_live_of_type(block, members->items[m], GCO_DITTO)) ++n_sub_dittos;

    JtkAssembly* assembly = JtkEntityFactory::createAssembly(JtkString(node_name), mtime);
    if (!assembly) {
        print_error_msg("ERROR : no JT assembly made for [%s]\n", node_name);
        ++error_count;
        return 0;
    }
    // Held while it is built; a leaf detail's assembly that nothing took is dropped at the end.
    assembly->ref();
    assembly->setUnits(output_units_code);
    if (n_sub_dittos > 0) assembly->setId(ditto_id);
    items[ditto_id].mark = ditto_id;
    if (explodepart) parent->addChild(assembly);

    int position = -1;
    // Under SUBNODE, a detail carrying the original-leaf attribute (found when find_attribute
    // gives 0) was a leaf before. It is built as an assembly but joined to its parent at the end.
    bool former_leaf = subnode_flag && find_attribute(items, detail_id, ATTR_KEY_ORIGINAL_LEAF, &position) == 0;

    int result = 0;
    bool first_member = true;
    // Push and pop must stay paired: the loop has no early return, and one added there would leave
    // the detail on the path and make later dittos of it look recursive.
    details_on_path.push_back(detail_id);
    for (int m = 0; m < members->num_ents; ++m) {
        int member = members->items[m];
        // Members that are not dittos are geometry; they are left to the "_geom" part or the leaf
        // writer below.
        if (!is_live_of_type(block, member, GCO_DITTO)) continue;
        if (first_member) {
            // Done once, ahead of the first recursive call, so that all member dittos are given
            // the paths as they stand after this entry.
            write_cadid_entry(items, ditto_id, file_a, file_b, 0, assembly);
            if (!former_leaf) parent->addChild(assembly);
        }
        first_member = false;
        result = put_ditto_node(block, member, assembly, source_system, part_table, entity_table, name_list, reserved,
                                external_table, file_a, file_b, config, exporter, output_directory,
                                base_name);
    }
    details_on_path.pop_back();
    // A former leaf stays at identity while it is filled; one with member dittos gets its real
    // placement near the end of the routine.
    assembly->setTransform(JtkEntityFactory::createTransform(former_leaf ? identity : instance_transform));
    // The record is reached through its index again and not through a kept pointer, because the
    // recursion above may have added records to the table.
    detail_node_table.records[record].node = assembly;
    // An assembly takes the ditto's motion without the path texts; leaf parts get theirs, with the
    // texts, in the loop below.
    if (n_sub_dittos > 0 || explodepart) collect_motions(block, ditto_id, assembly, nullptr, nullptr);
    // Assemblies, and a former leaf under SUBNODE, carry the mass properties of their detail.
    if ((n_sub_dittos > 0 || former_leaf) && mprops) put_mass_properties_zir(assembly, block, detail_id);
    // A sub-assembly's own geometry goes into its "_geom" part.
    if (n_sub_dittos > 0 && n_sub_dittos < members->num_ents && !former_leaf)
        put_assembly_detail_geometry_zir(block, ditto_id, detail_id, assembly, &result);

    // The leaf writer fills a table and a list of names that live for this ditto only. One detail
    // may yield several parts, so the names are walked in a loop.
    if (n_sub_dittos == 0 && !explodepart) {
        JtkPartTable* leaf_parts = JtkEntityFactory::createPartTable();
        Generic_Char_List leaf_names;
        if (leaf_parts) leaf_parts->ref();
        print_debug_msg("Leaf Node to be added  - %s\n", node_name);
        if (leaf_parts)
            put_leaf_detail_zir(block, ditto_id, detail_id, node_name, parent, leaf_parts, &leaf_names, external_table,
                                &result);
        for (int k = 0; leaf_parts && k < leaf_names.getCount(); ++k) {
            const char* part_name = leaf_names.getItem(k);
            // A listed name without a node in the table is skipped; the other parts are still
            // placed.
            JtkHierarchy* part = part_name ? leaf_parts->findNode(JtkString(part_name)) : nullptr;
            if (!part) continue;
            // The parts hang directly under the parent with no assembly between them, so each one
            // has to carry the ditto's placement itself.
            part->setTransform(JtkEntityFactory::createTransform(instance_transform));
            parent->addChild(part);
            if (ref_set_list || ref_set_hidden) join_reference_sets(block, ditto_id, parent, part);
            collect_motions(block, ditto_id, part, file_a, file_b);
            // The part replaces the assembly in the record, so that later dittos become instances
            // of the part. When there are several parts, the last one stays recorded.
            if (!subnode_flag || former_leaf) {
                if (part_table) part_table->addNode(part);
                detail_node_table.records[record].node = part;
            }
            if (entity_table) entity_table->addNode(part);
            // Put at the front of the list that put_detail_instance searches for the later dittos
            // of this detail.
            if (collapse_by_instance_names() && name_list) name_list->prepend(part->getName().getString());
        }
        // Gives back the reference taken above. The placed parts stay, as they are children of the
        // parent by now.
        if (leaf_parts) leaf_parts->unref();
    }
    // A former leaf with member dittos joins the parent only now, with its content complete: it
    // gets its id and the placement that was held back above, and its nodes are marked as subnodes
    // last.
    if (former_leaf && n_sub_dittos > 0) {
        assembly->setId(ditto_id);
        assembly->setTransform(JtkEntityFactory::createTransform(instance_transform));
        items[ditto_id].mark = ditto_id;
        parent->addChild(assembly);
        mark_sub_assembly_subnodes(assembly);
    }
    // A count of 1 means that only this routine still holds the assembly. The record must lose it
    // before the reference is dropped, or a later ditto would make an instance of a deleted node.
    if (detail_node_table.records[record].node == assembly && assembly->refCount() == 1)
        detail_node_table.records[record].node = nullptr;
    assembly->unref();
    return result;
}

// Puts the block's standalone geometry under the filter into `part` below `root` through the
// sub-part builder (the whole block as one part when it holds no standalone ditto). Returns 1.
static int put_block_geometry_part(gco_block* block, JtkHierarchy* root, JtkHierarchy* part, int filter,
                                   bool single_part, int time)
{
    // Nothing is put when the target is the root itself or is not a part; that still counts as
    // success.
    if (part == root || !part->isOfType(JtkPART)) return 1;
    JtkHierarchy* parent = root;
    JtkPart* geometry = static_cast<JtkPart*>(part);
    SubPartBuilder builder;
    // The builder is handed the part's brep as it is at this moment, so a brep has to be set on
    // the part before this routine is called.
    builder.init(&parent, geometry, geometry->getBrep());
    if (single_part) builder.setSinglePart();
    builder.putBlockGeometry(block, time, is_sub_part, filter);
    builder.release();
    return 1;
}

// A geometry part with the geometry identifier and the output units.
static JtkPart* make_geometry_part(const std::string& name, int time, bool with_id)
{
    JtkPart* part = with_id ? JtkEntityFactory::createPart(JtkString(name), time, JT_GEOMETRY_PART_ID)
                            : JtkEntityFactory::createPart(JtkString(name), time);
    if (!part) return nullptr;
    // The reference belongs to the caller, who has to give it back once the part has been filled.
    // The id set next is the same with or without `with_id`, which only decides whether it is also
    // passed at creation.
    part->ref();
    part->setId(JT_GEOMETRY_PART_ID);
    part->setUnits(output_units_code);
    return part;
}

// Puts the geometry that stands directly in the block into a part below the root, in one pass or,
// with a layer filter, in a hidden and a visible pass. Returns 0 when the part could not be made.
// `*status` is set to 0 in every case.
int put_top_geometry_part(gco_block* block, JtkHierarchy* root, int design_time, int* status)
{
    std::string root_name = root->getName().str();
    if (!root->getName().isUTF8Encoded()) print_info_msg("Name of node is NOT UTF8 encoded \n");
    *status = 0;

    // A single live, standalone FSOL2 entity with space flag 'm' is enough to change how the whole
    // block is written.
    bool has_fsol2 = false;
    for (int k = 0; k < block->count; ++k) {
        if (!is_live_entry(block, k)) continue;
        const entity_header* header = block->items[k].header;
        if (header->type == GCO_FSOL2 && header->space_flag == 'm' && header->state == 'n') has_fsol2 = true;
    }
    // This switches a run-wide setting that is not put back here, so it also holds after this
    // call. It must come before the brep test below, which reads it.
    if (has_fsol2) brep_wire = 0;

    // Without a standalone ditto the part stands for the whole model and takes the root's name,
    // say "A". Otherwise it is one child among others and becomes "A_geom".
    bool whole_model = has_no_top_level_ditto(block);
    bool layered = layer_filter > 0;
    std::string part_name = whole_model ? root_name : root_name + "_geom";
    std::string hidden_name = root_name + "_invis_geom";

    JtkHierarchy* geometry = nullptr;
    JtkPart* geometry_part = nullptr;
    JtkPart* hidden = nullptr;
    // Here the root itself is the target. geometry_part stays null, so that no reference is given
    // back that was not taken.
    if (use_part) {
        geometry = root;
    } else if (brep_mode == 2) {
        geometry = geometry_part = make_geometry_part(part_name, 0, false);
    } else {
        geometry = geometry_part = make_geometry_part(part_name, design_time, true);
    }
    // The hidden part is made wherever the layer filter's hidden pass needs it.
    if (layered) hidden = make_geometry_part(hidden_name, brep_mode == 2 ? 0 : design_time, brep_mode != 2);
    // Set before geometry is put into the part, so that the factory already works in metres when
    // the builder runs.
    if (brep_mode == 2 && !use_part) JtkXTEntityFactory::setUnits(JtkMETERS);
    if (!geometry) {
        print_error_msg("ERROR : no JT part made for [%s]\n", part_name.c_str());
        ++error_count;
        // The hidden part was made independently of the main one, so its reference has to be given
        // back on this way out too.
        if (hidden) hidden->unref();
        return 0;
    }

    // The brep must be in place before the passes below, since each one hands the part's brep to
    // the builder. A root that is not a part is left alone.
    if (!has_fsol2 && (brep_mode != 2 || brep_wire) && geometry->isOfType(JtkPART))
        static_cast<JtkPart*>(geometry)->setBrep(JtkEntityFactory::createBrep(-1));

    int result;
    // The hidden pass runs first and its result is dropped; the visible pass decides. If the
    // hidden part could not be made, a single unfiltered pass writes everything into the main part
    // instead of losing the hidden geometry.
    if (layered && hidden) {
        put_block_geometry_part(block, root, hidden, GEOMETRY_FILTER_HIDDEN, whole_model, design_time);
        result = put_block_geometry_part(block, root, geometry, GEOMETRY_FILTER_VISIBLE, whole_model, design_time);
    } else {
        result = put_block_geometry_part(block, root, geometry, GEOMETRY_FILTER_ALL, whole_model, design_time);
    }
    // The selection sets become PMI of the part that stands for the whole model, or of the root.
    put_selection_sets_as_pmi(whole_model ? geometry : root);
    // Gives back the references from make_geometry_part, and does so after the selection sets,
    // which still use the part.
    if (geometry_part) geometry_part->unref();
    if (hidden) hidden->unref();
    if (result == 1) return 1;
    std::printf("\n");
    return 0;
}
