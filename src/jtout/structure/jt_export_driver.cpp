// The JT export driver: the ordered steps from the prepared gco block to the exported JT
// files and the result footer. Later steps rely on the block changes of earlier ones.
#include "jtout/structure/jt_export_driver.h"

#include "psbody/ps_issues.h"
#include "psbody/ps_solid_body.h"

#include "blockops/detail_explosion.h"
#include "blockops/entity_transforms.h"
#include "blockops/group_details.h"
#include "blockops/mirrored_details.h"
#include "brep/validate/face_curvelist.h"
#include "brep/repair/gco_entity_listing.h"
#include "geom/eval/ranges/entity_extents.h"
#include "jtout/geometry/jt_brep_writer.h"
#include "jtout/geometry/solid_results.h"
#include "jtout/pmi/pmi_model_views.h"
#include "jtout/pmi/pmi_stroked.h"
#include "jtout/structure/assembly_prep.h"
#include "jtout/structure/block_preparation.h"
#include "jtout/structure/export_services.h"
#include "jtout/structure/geometry_writers.h"
#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/jt_exporter.h"
#include "jtout/structure/jt_node_naming.h"
#include "jtout/structure/jt_node_tree.h"
#include "jtout/structure/mass_properties.h"
#include "jtout/structure/jt_properties.h"
#include "jtout/structure/expand_part.h"
#include "jtout/structure/export_steps.h"
#include "jtout/structure/motion_data.h"
#include "jtout/structure/node_walks.h"
#include "jtout/structure/ref_sets.h"
#include "jtout/structure/name_sanitize.h"
#include "jtout/structure/reuse_parts.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/file_utils.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_results.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/string_containers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The face curvelist builder of B-rep validation, for the mirror transform of the block
// operations: tolerance tol, failures reported.
static int rebuild_mirrored_face_curvelist(gco_data* items, int face_id, double tol)
{
    // The fixed last argument 1 is what turns reporting on. The int result goes back to the mirror
    // transform, which calls this through set_mirror_curvelist_builder.
    return make_face_curvelist_tol(items, face_id, tol, 1);
}

// Source-system codes with a branch of their own.
static const int source_system_34 = 34;
static const int source_system_60 = 60;

// Both hooks start as null and put_gco_block_dmtk tests each one before its call, so an export
// without installed hooks simply skips those two steps.
static jt_export_hooks export_hooks = {nullptr, nullptr};

void set_jt_export_hooks(const jt_export_hooks* hooks)
{
    // The struct is copied, so the caller's own need not outlive this call. A null pointer puts
    // both hooks back to null.
    export_hooks = hooks ? *hooks : jt_export_hooks{nullptr, nullptr};
}

// Swaps the extension of the output path for that of the side file, unless the path already ends
// in one that suits it. "out/wheel.jt" gives "out/wheel.stpx" for a STEP BOM and
// "out/wheel.plmxml" otherwise, while "out/wheel.XML" comes back unchanged in both cases. A null
// path counts as empty text.
std::string side_output_file_name(const char* output_path, int step_bom)
{
    std::string path = output_path ? output_path : "";
    // The extension is the one of the file name: a dot in a folder name does not count.
    size_t name_start = path.find_last_of("/\\");
    name_start = name_start == std::string::npos ? 0 : name_start + 1;
    size_t dot = path.find_last_of('.');
    std::string extension;
    // In "v1.2/part" the last dot is at 2 and the file name starts at 5, so no extension is cut
    // and the result is "v1.2/part.plmxml", not "v1.plmxml".
    if (dot != std::string::npos && dot >= name_start) {
        extension = path.substr(dot);
        path.erase(dot);
    }
    if (step_bom) {
        // The comparison ignores case, but the extension is put back as the caller spelled it.
        // ".stpxz" is kept for the STEP BOM only; for PLMXML it is replaced.
        if (compare_names_nocase(extension.c_str(), ".xml") == 0 || compare_names_nocase(extension.c_str(), ".stpxz") == 0)
            return path + extension;
        return path + ".stpx";
    }
    if (compare_names_nocase(extension.c_str(), ".xml") == 0) return path + extension;
    return path + ".plmxml";
}

// Walks the whole block and prints four named text attributes of details, dittos and designs
// through print_debug_msg. It changes nothing in the block.
void print_assembly_attribute_report(gco_block* block)
{
    static const char rule[] = "-----------------------------------------------------------------\n";
    print_debug_msg("START DETAIL/DITTO/DESIGN ATTR REPORT ---------------------------\n");
    for (int k = 0; k < block->count; ++k) {
        if (!block->items[k].header || !block->items[k].attributes) continue;
        const char* kind = nullptr;
        switch (block->items[k].header->type) {
        case GCO_DETAIL: kind = "DETAIL"; break;
        case GCO_DITTO: kind = "DITTO "; break;
        case GCO_DESIGN: kind = "DESIGN"; break;
        // Inside the switch this continue acts on the loop over the entries, so other types print
        // neither a rule nor attributes.
        default: continue;
        }
        print_debug_msg("%s", rule);
        const attributes* list = block->items[k].attributes;
        for (int a = 0; a < list->count && list->items; ++a) {
            const attribute& attr = list->items[a];
            // Only text values ('t') may be read through the t member. The count and pointer tests
            // must come before values[0] is used.
            if (attr.value_type != 't' || attr.nvalues < 1 || !attr.values || !attr.values[0].t) continue;
            const char* value = attr.values[0].t;
            if (std::strcmp(attr.name, "MPARTNAME") == 0) print_debug_msg("%s MPARTNAME   : %s\n", kind, value);
            else if (std::strcmp(attr.name, "REFASSYNAME") == 0) print_debug_msg("%s REFASSYNAME : %s\n", kind, value);
            else if (std::strcmp(attr.name, "TAG") == 0) print_debug_msg("%s TAG         : %s\n", kind, value);
            else if (std::strcmp(attr.name, "MTIME") == 0) print_debug_msg("%s MTIME       : %s\n", kind, value);
        }
    }
    print_debug_msg("%s", rule);
}

// Output path split into its parts (empty texts for missing parts).
struct output_path_parts {
    std::string directory, base, extension;
    // Stays -1 until split_path_parts has run. The driver later takes this value as its status, so
    // it is more than a local detail.
    int split_result = -1;
};

static output_path_parts split_output_path(const char* path)
{
    output_path_parts parts;
    parts.split_result = split_path_parts(path, &parts.directory, &parts.base, &parts.extension);
    return parts;
}

// Sanitised copy of a name when sanitising is on.
static std::string sanitised_name(const std::string& name)
{
    return name_sanitising ? sanitised_node_name(name, nullptr) : name;
}

// Notes which kinds the block holds, hides the children of hidden groups and marks the details
// that hold no ditto as former leaves.
static void scan_block_structure(gco_block* block, bool* has_groups, bool* has_details)
{
    // The two flags are only ever set to true here, so the caller must start them as false. The
    // scan runs before groups_to_details, so the leaf marks describe the details as they stood
    // before groups were converted.
    gco_data* items = block->items;
    for (int k = 0; k < block->count; ++k) {
        if (!is_live_entry(block, k)) continue;
        int type = items[k].header->type;
        if (type == GCO_GROUP) {
            if (debug_on) print_group_tree(items, k, 0);
            *has_groups = true;
            // Hiding needs both the wash_grp_vis option and a group whose own flag is 'n'. Visible
            // groups leave their children as they are.
            if (wash_grp_vis && items[k].header->visible == 'n') hide_child_groups(block, k);
        } else if (type == GCO_DETAIL) {
            *has_details = true;
            const detail* members = static_cast<const detail*>(items[k].data);
            bool holds_ditto = false;
            for (int m = 0; members && m < members->num_ents; ++m) {
                int member = members->items[m];
                // Member ids are range-checked, and entries without a header are passed over,
                // before the type is read. A detail with no data or no members finds no ditto and
                // is therefore marked as a leaf too.
                if (member >= 0 && member < block->count && items[member].header &&
                    items[member].header->type == GCO_DITTO)
                    holds_ditto = true;
            }
            if (!holds_ditto) add_int_attribute(items, k, ATTR_KEY_ORIGINAL_LEAF, "ORIGINAL_LEAF", 1);
        }
    }
}

// The root node of the tree (with one reference held by the export).
static JtkHierarchy* make_root_node(gco_block* block, const char* output_path, JtkCADExporter* exporter,
                                    const std::string& root_file, int structure)
{
    // The text belongs to this function and is freed once after all the branches, so each branch
    // may use it but none may keep the pointer. It is null for an empty block or a first entry
    // without a header.
    char* design = block->count > 0 && block->items[0].header ? dup_tag_attribute(block->items, 0) : nullptr;
    JtkHierarchy* root = nullptr;
    // The order of the branches sets the priority: naming by design first, then importing an
    // existing JT file, then the design_name option, then the plain file name. The first applies
    // only when no PLMXML or STEP BOM is asked for.
    if (design && name_root_node && !write_plmxml && !write_stepbom) {
        root = JtkEntityFactory::createAssembly(JtkString(design), 0);
        if (root) root->setJtFileName(JtkString(root_file));
        if (output_jt_path && (structure == JT_STRUCTURE_PER_PART || structure == JT_STRUCTURE_FULL_SHATTER ||
                               structure == JT_STRUCTURE_MONOLITHIC)) {
            // Only the file name changes; folder and extension are kept. With "out/model.jt" and
            // design "Wheel", sanitising off, output_jt_path becomes "out/Wheel.jt", which is also
            // the path the result footer prints.
            output_path_parts old_path = split_output_path(output_jt_path);
            std::string path = old_path.directory + "/" + sanitised_name(design) + "." + old_path.extension;
            // The new path is complete in `path` before the old text is freed. output_jt_path must
            // hold malloc-style memory, since it is released with free and replaced by strdup.
            std::free(output_jt_path);
            output_jt_path = strdup(path.c_str());
        }
    } else if (use_part) {
        JtkCADImporter* importer = JtkEntityFactory::createCADImporter();
        if (importer) {
            importer->ref();
            importer->setShapeLoadOption(2);
            importer->setBrepLoadOption(0, 0);
            importer->setAssemblyOption(0);
            root = importer->importJt(JtkString(output_path));
            // The root is referenced before the importer is let go, so that releasing the importer
            // cannot destroy it. unrefNoDelete then takes that reference back without deleting the
            // node, which leaves it like a newly created root for the common ref below.
            if (root) root->ref();
            importer->unref();
            if (root) root->unrefNoDelete();
        }
        if (!root) {
            print_error_msg("ERROR : JT file [%s] could not be imported\n", output_path);
            // A failed import does not stop the run: an empty assembly takes its place. The raised
            // error_count keeps print_export_footer from choosing FOOTER_CREATED while it stays
            // above zero.
            ++error_count;
            root = JtkEntityFactory::createAssembly(JtkString(root_file), 0);
        }
    } else if (design_name && design) {
        exporter->setOption(JT_OPTION_CUSTOM);
        print_info_msg("Root node to be named by design name [%s]\n", design);
        root = JtkEntityFactory::createAssembly(JtkString(design), 0);
        if (root) {
            root->setName(JtkString(design));
            if (output_jt_path) root->setJtFileName(JtkString(output_jt_path));
        }
    } else {
        root = JtkEntityFactory::createAssembly(JtkString(root_file), 0);
    }
    std::free(design);
    // This one reference covers all the branches above, so none of them may return with an extra
    // one of its own.
    if (root) root->ref();
    return root;
}

// Parts are reused from earlier runs or taken from a parts library.
static bool reusing_parts()
{
    // A library file means reuse only while the library is being read. With create_part_lib on,
    // the same file is being made, and reuse_parts alone decides.
    return reuse_parts || (library_file && !create_part_lib);
}

// Output and per-part folders of the reuse and library-part logic, for an output path with a
// folder: the per-part folder is the output path without ".jt", its file name sanitised when
// names are sanitised.
static void set_reuse_directories(const std::string& output_path, const std::string& directory)
{
    // Does nothing unless parts are reused or a part library is being created. Creating a library
    // needs the folder layout but not the target folder of the reuse manager.
    bool reusing = reusing_parts();
    if (!reusing && !(library_file && create_part_lib)) return;
    std::string per_part_dir = output_path;
    size_t n = per_part_dir.size();
    // The match is exact and case-sensitive: "out/wheel.jt" gives the folder "out/wheel", whereas
    // "out/wheel.JT" stays whole and sets no target folder.
    if (n >= 3 && per_part_dir.compare(n - 3, 3, ".jt") == 0) {
        per_part_dir.erase(n - 3);
        if (name_sanitising) {
            size_t separator = per_part_dir.find_last_of('\\');
            if (separator == std::string::npos) separator = per_part_dir.find_last_of('/');
            std::string name = separator == std::string::npos ? per_part_dir : per_part_dir.substr(separator + 1);
            // Only the last path component is sanitised, and it is joined to the given directory
            // again, so folder names are not altered.
            per_part_dir = directory + "/" + ReusePartManager::instance()->sanitize_file_name(name.c_str());
        }
        if (reusing) ReusePartManager::instance()->set_target_dir(per_part_dir.c_str());
    }
    if (reusing) {
        print_info_msg("Reuse Parts - output Dir    %s\n", directory.c_str());
        print_info_msg("Reuse Parts - output Dir PP %s\n", per_part_dir.c_str());
    }
    // The layout is passed on in both cases, reuse and library creation, after the per-part folder
    // has its final form.
    reuse_set_output_layout(directory.c_str(), per_part_dir.c_str(), jt_structure_mode, name_sanitising);
}

// The result footer of the JT export. A model the reader could not read whole is never
// called complete.
static void print_export_footer()
{
    int code;
    // Errors still allow the milder FOOTER_SOME_OPEN when brep_mode is 2, no face failed and
    // main_status is 0. With two errors and failed_face_count 0 that code is chosen; with three
    // failed faces it becomes FOOTER_INCOMPLETE. The driver must therefore set failed_face_count
    // before the footer is printed.
    if (error_count >= 1 && brep_mode == 2 && failed_face_count == 0 && main_status == 0) code = FOOTER_SOME_OPEN;
    else code = error_count == 0 ? FOOTER_CREATED : FOOTER_INCOMPLETE;
    print_result_footer("JT", "", output_jt_path ? output_jt_path : "", 1, code);
}

// Failed faces of the solids the geometry writer could not write, and of its open solids.
static int count_failed_faces()
{
    // Records marked as successful do not add their failed faces. With 2 failed faces from open
    // solids, a successful record holding 5 and a failed one holding 3, the result is 5.
    int n = open_solid_faces_failed;
    for (const b_solid_record* record = b_solid_records; record; record = record->next)
        if (!record->success) n += record->faces_failed;
    return n;
}

// The JT file name "<directory>/<base>.<extension>" given to the root in the custom structures.
static void name_root_file(JtkHierarchy* root, JtkCADExporter* exporter, const std::string& directory,
                           const output_path_parts& parts)
{
    // Without a folder or a base name the root keeps the file name it already has.
    if (directory.empty() || parts.base.empty()) return;
    std::string extension = parts.extension.empty() ? "jt" : parts.extension;
    std::string base = parts.base;
    // The exporter's own option decides here, not the global name_sanitising that sanitised_name
    // reads. A missing extension becomes "jt".
    if (exporter->isOptionSet(JT_OPTION_NAME_SANITIZE)) base = sanitised_node_name(base, nullptr);
    root->setJtFileName(JtkString(directory + "/" + base + "." + extension));
}

// Runs the export as one fixed sequence: change the block, make the root, write the tree, then
// export the tree and its side outputs. It returns the same value it leaves in *status. The block
// is modified in place along the way and restored near the end, so it must not be shared with
// other work during the call.
int put_gco_block_dmtk(gco_block* block, const char* output_path, JtkConfig* config, JtkCADExporter* exporter,
                       int* status, void* reserved)
{
    int local_status = 0;
    // A local stands in for a null status, so that all later steps can write through the pointer
    // without a test.
    if (!status) status = &local_status;
    *status = 0;
    // The export keeps much of its state in globals, so what an earlier run left must go before
    // the first step sets anything.
    reset_jt_export_state();
    clear_solid_results();

    // Preparation of the block.
    omit_self_placing_dittos(block);
    // Only the presence of the variable counts; an empty value also switches the conversion off.
    bool allow_extended_ascii = std::getenv("QN_JT_WR_ALLOW_EXTENDED_ASCII") != nullptr;
    if (osol_2_brep) open_solids_to_closed(block);
    if (block->source_system == source_system_34 && !show_top_geom && layer_filter > 0)
        print_info_msg("Any top level _geom node will be in the hidden layer\n");
    std::string path = output_path ? output_path : "";
    if (!allow_extended_ascii && !is_valid_utf8(path.c_str())) {
        // The converted text is owned here and copied into `path` before it is freed. If the
        // conversion returns null, the path is used as it came.
        char* converted = latin1_to_utf8(path.c_str());
        if (converted) {
            print_debug_msg("put_gco_block_dmtk [%s] Extended Ascii - Converted to UTF8\n", path.c_str());
            path = converted;
            std::free(converted);
        }
    }
    if (export_part) mark_export_part(block);
    if (group_osolids || group_and_sew) group_open_solids(block);
    create_part_library_file(block, path.c_str());

    int structure = 0;
    // Without an exporter the structure stays 0. The two flags set next let other modules see the
    // chosen structure without the exporter.
    if (exporter) exporter->getOption(JT_QUERY_STRUCTURE, structure);
    structure5_flag = structure == JT_STRUCTURE_5;
    per_part_flag = structure == JT_STRUCTURE_PER_PART;
    free_split_pmi_list();
    // Captures left by an earlier export name views of another block.
    release_pmi_capture_list();
    // Block and count are noted here, before the steps below expand, convert or mirror entries.
    // The count stored in jt_file_version[1] is taken after them, so the two may differ.
    gco_block_at_export = block;
    gco_block_count_at_export = block->count;
    // The CADID paths of the tree walk: the design extends them, the node tree passes them on.
    char file_name_a[CADID_PATH_ROOM] = "", file_name_b[CADID_PATH_ROOM] = "";
    apply_expand_part_option(block, path.c_str(), config, exporter);

    bool has_groups = false, has_details = false;
    scan_block_structure(block, &has_groups, &has_details);
    subnode_flag = subnode ? 1 : 0;
    if (has_groups) {
        if (ref_set_attr && ref_set_list) add_reference_set_dummy_nodes(block);
        // A layer filter forces sub-nodes in any structure, duplicate group names only outside the
        // monolithic one. The test has to run while the groups are still groups, so before
        // groups_to_details.
        if (layer_filter > 0 || (structure != JT_STRUCTURE_MONOLITHIC && has_duplicate_group_names(block)))
            subnode_flag = 1;
        groups_to_details(block);
    } else {
        // The subnode option has an effect only on a block with groups; without them it is
        // overruled here.
        subnode_flag = 0;
    }
    if (occur_tree) {
        print_info_msg("Write JT Data As Occurance Tree\n");
        instance_output = 1;
    }
    mark_reference_set_visibility(block, -1, 0);
    // This must happen before the root is made: make_root_node names the root by design only while
    // write_plmxml is off. Clearing plmxml_only also sends the later export to the normal assembly
    // path when no STEP BOM is asked for.
    if (!has_details && !plmxml_part) write_plmxml = plmxml_only = 0;
    if (acis_input && merge_open_solids_by_name(block)) list_gco_entities(block);

    // Naming and root node.
    setup_name_sanitising(config, exporter, path.c_str());
    if (!check_external_detail_naming(config, exporter, path.c_str())) {
        // No JT file is written: the status says so.
        *status = -1;
        return *status;
    }
    export_part_table = JtkEntityFactory::createPartTable();
    export_entity_table = JtkEntityFactory::createEntityTable();
    if (export_part_table) export_part_table->ref();
    if (export_entity_table) export_entity_table->ref();
    clear_detail_node_table();

    if (timing_file) {
        xt_timing_file = std::fopen(timing_file, "w");
        // Both names share one open stream, so it is closed through xt_timing_file only, and both
        // are set to null together. A file that cannot be opened is reported and the export goes
        // on without timings.
        ps_timing_file = xt_timing_file;
        if (xt_timing_file) {
            std::fprintf(xt_timing_file, "gco_id, copy, prepare, tolerant model 1, topology, faces, edges, vertices, "
                                         "tolerant model 2, repair, simplify, overall\n");
        } else {
            print_error_msg("ERROR : No XT Brep Timing file available\n");
            print_error_msg("ERROR : Check permissions on file %s\n", timing_file);
        }
    }

    *status = 0;
    // The result of the split becomes the status and stands as the return value unless a later
    // step writes another.
    output_path_parts parts = split_output_path(path.c_str());
    *status = parts.split_result;
    std::string directory;
    if (!parts.directory.empty()) {
        directory = parts.directory;
        set_reuse_directories(path, directory);
    } else {
        directory = output_directory && *output_directory ? output_directory : "./";
    }
    // The "jt" extension is dropped and any other is kept: "wheel.jt" gives "wheel", "wheel.xml"
    // gives "wheel.xml".
    std::string root_file = parts.base;
    if (!parts.extension.empty() && parts.extension != "jt") root_file += "." + parts.extension;

    JtkHierarchy* root = make_root_node(block, path.c_str(), exporter, root_file, structure);
    export_root_node = root;
    if (!root) {
        print_error_msg("ERROR : no JT root node made for [%s]\n", root_file.c_str());
        ++error_count;
        return *status;
    }
    if (hybrid_jt) root->setJtFileName(JtkString(root_file + ".jt"));
    rename_root_by_external_naming(block, root);
    // The units code must be known before the root gets its units, and it is passed to the
    // geometry writer later on.
    compute_output_units_code(block);
    if (root->isOfType(JtkUNITHIERARCHY)) static_cast<JtkUnitHierarchy*>(root)->setUnits(output_units_code);
    // XT geometry is declared in metres here, whatever output unit the root was given.
    if (brep_mode == 2) JtkXTEntityFactory::setUnits(JtkMETERS);
    print_assembly_attribute_report(block);

    // Mirrored solids rebuild the uv curves of their faces on analytic surfaces.
    set_mirror_curvelist_builder(rebuild_mirrored_face_curvelist);
    // Block preparation for writing. Without collapsing, the mirrored and scaled detail
    // copies are made before the fix phase, so that the copies are fixed as well.
    int fix_failures = 0;
    // With collapsing on, the solids are fixed first and the mirrored and scaled copies are made
    // from the fixed ones.
    if (collapse_hierarchy != 0) {
        fixup_block_solids(block, &fix_failures);
        if (!disable_scale_mirror) make_mirrored_scaled_details(block);
    } else {
        if (!disable_scale_mirror) make_mirrored_scaled_details(block);
        fixup_block_solids(block, &fix_failures);
    }
    if (remove_fsol) convert_block_fsols(block, block->count, -1);
    if (off_ditto) {
        print_info_msg("Remove Ditto Structure ...\n");
        explode_gco_block_details(block);
    }
    // Any result other than 0 ends the export and becomes its status. Scaling comes before the
    // extents below, so that they are measured on the scaled geometry.
    int scaled = scale_output_units(block);
    if (scaled != 0) {
        *status = scaled;
        return *status;
    }
    get_block_extents(block->items, block->count, 'm', 0, model_extents);
    // Like the model extents, these are taken before toggle_breps_as_fsols changes the types of
    // the solids.
    view_calc_on(block, view_extents);
    // Solids written as facets carry the facetted type while the tree is written.
    if (tess_output) toggle_breps_as_fsols(block, 0);
    if (!root->getName().isUTF8Encoded()) print_info_msg("Name of root node is NOT UTF8 encoded \n");
    if (split_master_geom > 0) split_master_geom_into_parts(block, root->getName().getString(), split_master_geom);
    collapse_hierarchy_sets(block);

    // Slot 1 holds the entry count of the prepared block. Slot 0 is filled later with the version
    // read from the exporter.
    jt_file_version[1] = block->count;
    instance_name_list = new Generic_Str_List();
    external_part_table = JtkEntityFactory::createPartTable();
    if (external_part_table) external_part_table->ref();
    // Faults inside kernel calls are caught from here on.
    install_ps_signal_handler();
    // The maximum is only raised here, so a larger value already in max_he_id would stay.
    for (int k = 0; k < block->count; ++k)
        if (block->items[k].he_id > max_he_id) max_he_id = block->items[k].he_id;

    prepare_block_for_tree(block);
    // The geometry writer works on the block as it now stands.
    install_jt_structure_services();
    begin_jt_geometry_export(block->items, block->count, output_units_code);

    // Tree.
    bool has_top_instance = false;
    int design_time = 0;
    // Entries are written in block order, and the path buffers are shared by all of them. A ditto
    // stored ahead of the design is written before the design has extended these paths. Dead
    // entries and those in a state other than 'n' get no node from this loop.
    for (int k = 0; k < block->count; ++k) {
        if (!is_live_entry(block, k)) continue;
        const entity_header* header = block->items[k].header;
        if (header->type == GCO_DITTO && header->state == 'n') {
            has_top_instance = true;
            *status = put_ditto_node(block, k, root, block->source_system, export_part_table, export_entity_table,
                                     instance_name_list, reserved, external_part_table, file_name_a,
                                     file_name_b, config, exporter, directory.c_str(), parts.base.c_str());
        } else if (header->type == GCO_DESIGN && header->state == 'n' && block->items[k].attributes) {
            write_cadid_entry(block->items, k, file_name_a, file_name_b, 0, root);
            put_entity_properties_zir(block, k, root);
            // Later passed to put_top_geometry_part. It stays 0 when the block has no live design
            // with attributes, and with several the last one counts.
            design_time = get_mtime_attribute(block->items, k);
        }
    }
    if (ref_set_attr && ref_set_list) RefSetManager::instance()->addReferenceSetAttributes(root);
    // Comes after the loop because the geometry that belongs to no detail is added to the finished
    // set of top nodes. Its result decides whether there is an export at all.
    int anything_to_export = put_top_geometry_part(block, root, design_time, status);
    finish_tree(block, root);
    if (progress_stream) std::fflush(progress_stream);
    free_detail_node_table();

    if (anything_to_export && config && exporter) {
        // Export settings.
        if (use_part) {
            // Strips the folder from the name of an imported root, so "out/wheel" becomes "wheel".
            // A name without a slash is left alone.
            std::string name = root->getName().str();
            size_t slash = name.find_last_of('/');
            if (slash != std::string::npos) root->setName(JtkString(name.substr(slash + 1)));
        } else {
            write_motion_data(root, directory.c_str());
        }
        // A refused folder is reported but does not stop the export.
        int accepted = exporter->setOutputDirectory(JtkString(directory));
        print_debug_msg("JT Export Path [%s] - [%s]\n", directory.c_str(), accepted ? "Okay" : "Invalid");
        if (!accepted) print_error_msg("Invalid output path - Extended Ascii ?\n");
        if (structure == JT_STRUCTURE_5) {
            exporter->setOption(JT_OPTION_CUSTOM);
            exporter->setOption(JT_OPTION_CUSTOM_ASSEMBLY);
            name_root_file(root, exporter, directory, parts);
        }
        if (subnode_flag) {
            if (structure == JT_STRUCTURE_PER_PART || structure == JT_STRUCTURE_FULL_SHATTER) {
                exporter->setOption(JT_OPTION_CUSTOM);
                name_root_file(root, exporter, directory, parts);
            }
            // A block without details is one sub-assembly: every node below the root is a sub-node,
            // and the root carries the mass of the whole block.
            if (!has_details) {
                mark_sub_assembly_subnodes(root);
                if (mprops) put_mass_properties_zir(root, block, 0);
            }
        }
        // The single-part option cannot hold once a top-level ditto has put an instance under the
        // root, so it is switched off before the export reads it.
        if (has_top_instance && exporter->isOptionSet(JT_OPTION_SINGLE_PART_ON)) {
            print_info_msg("singlePartNoAssm disabled for assemblies\n");
            exporter->setOption(JT_OPTION_SINGLE_PART_OFF);
        }
        if (libra) exporter->setOption(JT_OPTION_LIBRA);
        exporter->getOption(JT_QUERY_VERSION, jt_file_version[0]);
        print_debug_msg("JT File Version [%d]\n", jt_file_version_code(jt_file_version[0]));
        if (block->source_system == source_system_60) exporter->setOption(JT_OPTION_SOURCE_60);

        // Side outputs.
        bool step_bom = write_stepbom != 0;
        if (write_plmxml || step_bom) {
            // For a monolithic structure the PLMXML is refused, except when it is the only output.
            // A STEP BOM is written in any structure.
            if (plmxml_only || step_bom || structure != JT_STRUCTURE_MONOLITHIC) {
                std::string side_file = side_output_file_name(path.c_str(), step_bom);
                write_side_outputs(block, path.c_str(), side_file.c_str(), step_bom);
            } else {
                print_warn_msg("The option to write a PLMXML file is not available for MONOLITHIC JT Files\n");
                print_screen_msg("  The option to write a PLMXML file is not available for MONOLITHIC JT Files\n");
            }
        }
        if (xt_timing_file) {
            // Setting both pointers to null keeps the second close near the end from closing the
            // stream again; that one serves runs that skip this branch.
            std::fclose(xt_timing_file);
            xt_timing_file = nullptr;
            ps_timing_file = nullptr;
        }

        // Export. The exporter's failure markers stay what the export set, whatever the
        // steps after it (child translations, restored parts) count afterwards.
        int export_marker = 0;
        // Existing JT files are referenced, so nothing is exported and the failure marker stays 0.
        if (use_ref_jt && write_plmxml) {
            print_info_msg("Created PLMXML & use existing JT files\n");
        } else {
            // When PLMXML is the only output or a STEP BOM is written, the parts are exported
            // singly and no assembly JT file is made.
            if (!plmxml_only && !step_bom) export_jt_assembly(exporter, config, root);
            else export_parts_on_their_own(root, directory.c_str(), exporter);
            // Taken before the translation hook runs, since that step may raise error_count for
            // reasons of its own. The value is put back after the reuse manager's restore.
            export_marker = exporter_failure_marker(error_count);
            if (export_hooks.translate_referenced_gco_files)
                export_hooks.translate_referenced_gco_files(block, path.c_str());
        }
        if (brep_mode == 2) {
            int saved_info = info_on;
            // Info output is forced on so that the solid summary shows even in a quiet run; the
            // user's setting is put back right after.
            info_on = 1;
            if (export_hooks.print_solid_processing_summary) export_hooks.print_solid_processing_summary();
            info_on = saved_info;
            print_ps_issue_summary();
            // Has to follow the geometry writing, which fills the solid records, and come before
            // the footer, which tests this count.
            failed_face_count = count_failed_faces();
        }
        // Gives up one reference on each object. Neither is used again in this function, so any
        // step that needs the exporter belongs above this point.
        config->unref();
        exporter->unref();
        if (reusing_parts()) ReusePartManager::instance()->restore();
        restore_exporter_failure_marker(export_marker);
        // The footer describes a JT assembly file, so it is left out when only PLMXML or a STEP
        // BOM was made, and also in progress append mode.
        if (!plmxml_only && !step_bom && !progress_append_mode) print_export_footer();
    } else if (!anything_to_export) {
        report_no_export();
    }
    if (xt_timing_file) {
        std::fclose(xt_timing_file);
        xt_timing_file = nullptr;
        ps_timing_file = nullptr;
    }
    restore_block_after_export(block);
    // Released last, because the exporter and the side outputs work on the tree below the root.
    release_jt_export_nodes();
    return *status;
}
