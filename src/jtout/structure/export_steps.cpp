// The steps of one JT export around the tree.
#include "jtout/structure/export_steps.h"

#include "brep/repair/parasolid_preparation.h"

#include "jtout/structure/block_preparation.h"
#include "jtout/structure/entity_materials.h"
#include "jtout/structure/export_services.h"
#include "jtout/structure/gumid_map.h"
#include "jtout/structure/leaf_part_writer.h"
#include "jtout/structure/mass_properties.h"
#include "jtout/structure/node_walks.h"
#include "jtout/structure/occurrence_manager.h"
#include "jtout/structure/plmxml_writer.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/jtk/jtk_hierarchy.h"

#include <memory>
#include <string>

// The material-mapping reader lives for the rest of the run once made.
static std::unique_ptr<GumidMap> material_mapping;

// Runs the export's work before and after the tree is built, driven by the run settings.
// Preparation has a fixed order: kernel splits may add entries, then the he_id counter is seeded
// from the block, then clashing he_ids are renumbered from it, and layers and the occurrence
// manager follow. Once the tree exists, its root receives material overrides and mass properties,
// and side files are written from the block. The block must be the same one throughout, since the
// tables built first describe its entries.
void prepare_block_for_tree(gco_block* block)
{
    if (!block) return;
    if (gumid_xml_file && !material_mapping) {
        // The setter receives a raw pointer, so the reader has to outlive this call; later exports
        // in the run reuse it without parsing again.
        material_mapping.reset(new GumidMap(gumid_xml_file, "CATIA V5"));
        ParseGumidXml(material_mapping.get());
        set_material_gumid_map(material_mapping.get());
    }
    // The kernel preparation reports its own failures; its splits grow the block before the
    // ids are made unique.
    if (brep_mode == 2 && ps_fixup) prepare_gco_block_ps(block);
    // With a largest he_id of 120, the first renumbered entity gets 121.
    largest_he_id_counter = largest_he_id(block);
    make_he_ids_unique(block->items, block->count);
    if (layer_filter > 0 || layer_filter_hide_empty || default_layer_filter) {
        create_block_layers(block);
        // highest_layer has just been set by create_block_layers, so this copy must come after it.
        product_structure_layer = highest_layer;
    }
    if (occur_tree) {
        Generic_GCO_Manager* manager = Generic_GCO_Manager::getInstance();
        manager->setBlock(block);
        manager->flushDetails(1, 1);
        manager->printOccurrenceTree("OCCUR TREE");
    }
}

void finish_tree(gco_block* block, JtkHierarchy* root)
{
    if (!block || !root) return;
    if (override_colour && !use_part) apply_material_overrides(block, root);
    // Mass properties go on the root only when entry 0 is a design.
    if (mprops && block->count > 0 && block->items[0].header && block->items[0].header->type == GCO_DESIGN)
        put_mass_properties_zir(root, block, 0);
}

void write_side_outputs(gco_block* block, const char* output_path, const char* side_file, int step_bom)
{
    if (!block || !side_file) return;
    std::string base = output_path ? output_path : "";
    size_t dot = base.find_last_of('.');
    size_t slash = base.find_last_of("/\\");
    // Only a dot after the last slash starts an extension: "/out/car.jt" becomes "/out/car", while
    // "/out.v2/car" stays whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
    for (int k = 0; k < block->count; ++k)
        if (block->items[k].header && block->items[k].he_id >= 0 && block->items[k].header->type == GCO_DITTO)
            set_referenced_jt_file_name(block, k, base.c_str());
    // Entry 0 gets its name whatever its type, and before the side file is written.
    set_referenced_jt_file_name(block, 0, base.c_str());
    if (step_bom) write_step_bom(block, side_file);
    else write_plmxml_file(block, side_file, plmxml_author);
}

void export_parts_on_their_own(JtkHierarchy* root, const char* directory, JtkCADExporter* exporter)
{
    int context = 1;
    export_part_nodes(root, directory, &context, exporter);
}

void restore_block_after_export(gco_block* block)
{
    if (tess_output) toggle_breps_as_fsols(block, 1);
}
