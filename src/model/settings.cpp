// Every process-wide setting with its default. The lists below are the one place where
// the defaults are written: they define the variables and drive `reset_option_settings`.
#include "model/settings.h"

#include <cstdlib>
#include <cstring>

// X(name, default)
#define QN_INT_SETTINGS(X) \
    X(mask_file_in_use, 0) \
    X(mask_noshow, 0) \
    X(mask_layer_index, -1) \
    X(print_mask, 0) \
    X(hidden_geometry, 0) \
    X(from_gco_id, -1) \
    X(to_gco_id, -1) \
    X(stroke_pmi, 0) \
    X(stroke_all_pmi, 0) \
    X(write_stroked_pmi, 0) \
    X(pp_pmi, 0) \
    X(pmi_attr, 0) \
    X(mprops, 0) \
    X(smart, 0) \
    X(smart_sketch, 0) \
    X(assoc_dims, ASSOC_DIMS_OFF) \
    X(pt_assoc, 0) \
    X(quiet, 1) \
    X(verbose, 0) \
    X(confirm, 0) \
    X(drawing_mode, -1) \
    X(geometry_selection, 0) \
    X(viewer_mode, 0) \
    X(max_nerr, 50) \
    X(concat_assy, 0) \
    X(delete_parts, 0) \
    X(analyse, 0) \
    X(ent_messages, 1) \
    X(bsh, 0) \
    X(map_fig, 0) \
    X(map_font, 0) \
    X(csg_brep, 0) \
    X(merge_sewn_edges, 1) \
    X(surf_check, 0) \
    X(surf_check_diags, 0) \
    X(plot_surf_check_error_pts, 0) \
    X(face_feat_attr, 0) \
    X(groups_on, 0) \
    X(cycle_layer, 0) \
    X(base_layer, -1) \
    X(density, 0) \
    X(make_face_force, 0) \
    X(validate, 0) \
    X(assy_script, 0) \
    X(tess_output, 0) \
    X(strip_voids, 0) \
    X(mfclt_check, 0) \
    X(exploded_views, 1) \
    X(remove_qn_attrs, 1) \
    X(generate_bom_property, 0) \
    X(remove_features, 0) \
    X(orient_open_solids, 0) \
    X(create_quads, 0) \
    X(n_threads, 1) \
    X(beautiful_quads, 1) \
    X(any_quads, 0) \
    X(dev_debug, 0) \
    X(reuse_vertices, 1) \
    X(polys_to_tris, 1) \
    X(off_ditto, 0) \
    X(tag_holes, 0) \
    X(create_materials, 0) \
    X(remove_groups_with_axis_systems, 0) \
    X(create_visibility_state_view, 0) \
    X(simplify_faces, 0) \
    X(simplify_edges, 0) \
    X(simplify_diags, 0) \
    X(ignore_migration, 0) \
    X(output_rzf, 0) \
    X(disable_face_colours, 0) \
    X(read_excluded, 0) \
    X(reverse_cone, 0) \
    X(reverse_torus, 0) \
    X(pre_save, 0) \
    X(read_properties, 1) \
    X(shine_setting, 30) \
    X(enhance_colour, 1) \
    X(expand_node_names, 0) \
    X(solid_nodes, 0) \
    X(expand_solid, 0) \
    X(print_face, -1) \
    X(fixup_face, 1) \
    X(reduce_face_knots, 1) \
    X(remove_fsol, 0) \
    X(split_face, 0) \
    X(fixup, 0) \
    X(min_memory, 1) \
    X(split_master_geom, -1) \
    X(explodepart, 0) \
    X(wireframe_off, 0) \
    X(multi_line_attribs, 1) \
    X(empty_parts, 1) \
    X(brep_mode, 2) \
    X(hybrid_jt, 0) \
    X(use_instance_names, 0) \
    X(start_brep_range, -1) \
    X(start_osolid_range, -1) \
    X(end_brep_range, -1) \
    X(expand_part, 0) \
    X(auto_expand_part, 0) \
    X(reuse_solids, 0) \
    X(is_sub_part, 0) \
    X(create_cadid, 0) \
    X(disable_scale_mirror, 0) \
    X(brep_wire, 1) \
    X(create_point_sphere, 0) \
    X(create_point_as_ref_point, 0) \
    X(disable_part_mapping_table, 0) \
    X(libra, 0) \
    X(acis_input, 0) \
    X(pmi_if_level, 0) \
    X(pmi_polygons, 0) \
    X(pmi_attr_split, 0) \
    X(pmi_attr_width, 1024) \
    X(pmi_attr_blank, 0) \
    X(pmi_attr_map, 0) \
    X(pmi_glyphs, 3) \
    X(pmi_assoc_inst, 0) \
    X(pmi_scale, 0) \
    X(pmi_semantic_attr_mapping, 1) \
    X(cad_extension, 0) \
    X(instance_output, 0) \
    X(extended_pmi, 1) \
    X(semantic_pmi, 0) \
    X(primitives, 0) \
    X(modelviews, 1) \
    X(capture_zoom, 0) \
    X(override_colour, 1) \
    X(layer_filter, 0) \
    X(layer_filter_hide_empty, 0) \
    X(subnode, 0) \
    X(sub_nodes_off, 0) \
    X(export_subnodes, 0) \
    X(write_plmxml, 0) \
    X(plmxml_only, 0) \
    X(write_stepbom, 0) \
    X(jt_version, 0) \
    X(max_shape_size, -1) \
    X(name_root_node, 0) \
    X(design_name, 0) \
    X(plmxml_part, 0) \
    X(vertex_pool, 0) \
    X(vertex_flag, 1) \
    X(fsol_faces, 1) \
    X(collapse_hierarchy, -1) \
    X(max_processes, 8) \
    X(body_colour, 1) \
    X(use_part, 0) \
    X(use_parts, 0) \
    X(view_name_fix, 0) \
    X(flush_colours, 0) \
    X(pmi_text_groups, 1) \
    X(wr_sub_assy, 0) \
    X(use_ref_jt, 0) \
    X(pdn24_images, 0) \
    X(resolve_ext_refs, 0) \
    X(reuse_parts, 0) \
    X(lib_instances, 0) \
    X(create_part_lib, 0) \
    X(group_osolids, 0) \
    X(group_and_sew, 0) \
    X(unique_parts_check, 1) \
    X(validate_xt, 0) \
    X(inst_attrs, 0) \
    X(validate_sol, 0) \
    X(part_root, 0) \
    X(export_parts, 0) \
    X(parameter_topnode_path, 0) \
    X(wash_grp_vis, 0) \
    X(print_dim2, 0) \
    X(show_top_geom, 0) \
    X(osol_2_brep, 0) \
    X(check_tol, 0) \
    X(inst_colour, 1) \
    X(ref_set_hide_parts, 1) \
    X(occur_tree, 0) \
    X(ref_set_hidden, 0) \
    X(ref_set_attr, 1) \
    X(view_calcs, 1) \
    X(no_match, 0) \
    X(ps_check, 0) \
    X(filefail, 0) \
    X(create_osol_topol, 0) \
    X(sew_increm, -1) \
    X(csg_prep, 0) \
    X(ps_simplify, 0) \
    X(heal, 0) \
    X(pstolmodel, 3) \
    X(tolm_diags, 0) \
    X(split_brep, 0) \
    X(no_brep_prep, NO_BREP_PREP_ON) \
    X(csgfix, 0) \
    X(create_wire, 0) \
    X(ps_assy, 0) \
    X(psver, 0) \
    X(pssew, PSSEW_ON) \
    X(pssimp, 0) \
    X(pstrim, 0) \
    X(mergen, 1) \
    X(vertex_check, 0) \
    X(ps_use2d, 0) \
    X(fsol_fix, 1) \
    X(ps_fix_small, 0) \
    X(ps_fix_osol, 0) \
    X(ps_fixup, 1) \
    X(fix_degen, 1) \
    X(fix_pdegen, 0) \
    X(validate_solid, 1) \
    X(keep_bodies, 0) \
    X(repair_bodies, 1) \
    X(surface_monikers, 1) \
    X(isolate_face, -1) \
    X(report_issues, 0) \
    X(gco_tag_map, 0) \

// A new setting needs a row here and an extern in settings.h. The last row also ends in a
// backslash, so the blank line after it is what closes the macro and must stay. OUTPUT_UNITS_UNSET
// is an enum value, converted to -99.0 when it is stored.
#define QN_DOUBLE_SETTINGS(X) \
    X(units_factor, 1.0) \
    X(scale_factor, 1000.0) \
    X(mprops_tol, -1.0) \
    X(analyse_tol, -1.0) \
    X(surf_check_tol, 0.0) \
    X(validate_check_tol, -1.0) \
    X(line_tol, -1.0) \
    X(strip_val, -1.0) \
    X(quads_feature_angle, 0.0) \
    X(simplify_faces_tol, -1.0) \
    X(simplify_edges_tol, -1.0) \
    X(output_units_factor, OUTPUT_UNITS_UNSET) \
    X(set_face_closure_tol, 0.0) \
    X(point_sphere_radius, 1.0) \
    X(validate_sol_tol, 0.001) \
    X(validate_sol_ang, 2.0) \
    X(check_tol_val, 0.001) \
    X(view_axis_tol, -1.0) \
    X(csg_prep_tol, -1.0) \
    X(csg_shift, -1.0) \
    X(ps_simplify_tol, -1.0) \
    X(heal_tol, -1.0) \
    X(pstolmin, 5e-6) \
    X(pssew_tol, -1.0) \
    X(face_edge_tol, 6e-6) \

// Texts reset to null by reset_option_settings.
#define QN_TEXT_SETTINGS(X) \
    X(env_file) \
    X(geometry_selection_name) \
    X(search_path) \
    X(map_font_stroked) \
    X(cops_data) \
    X(as_command) \
    X(as_out_dir) \
    X(as_out_type) \
    X(as_leaf_node_args) \
    X(as_top_level_args) \
    X(as_update_file) \
    X(as_top_level_name) \
    X(assembly_info_file) \
    X(material_mapping_file) \
    X(attributes_file) \
    X(attr_file_include) \
    X(visibility_state_view_name) \
    X(project_file) \
    X(node_naming_name) \
    X(cadid_attr) \
    X(cadid_fname) \
    X(ext_detail_naming) \
    X(pmi_attr_map_file) \
    X(gumid_xml_file) \
    X(cad_prop_map_file) \
    X(plmxml_prop_map_file) \
    X(layer_filter_name) \
    X(default_layer_filter) \
    X(saved_views_name) \
    X(annotation_planes_name) \
    X(general_views_name) \
    X(reuse_date) \
    X(reuse_time) \
    X(library_file) \
    X(export_part) \
    X(plmxml_author) \
    X(ref_set_list) \
    X(ref_set_name) \
    X(timing_file) \

// The type comes from the extern declaration in settings.h, so one macro serves both the int and
// the double list: X(quiet, 1) becomes decltype(quiet) quiet = 1. A row without an extern does not
// compile.
#define QN_DEFINE_VALUE(name, value) decltype(name) name = value;
// Text rows carry no default, because each text starts as null, meaning unset.
#define QN_DEFINE_TEXT(name) char* name = nullptr;
// The defaults in the int list are constants, so these variables hold their values before any
// start-up code of the program runs.
QN_INT_SETTINGS(QN_DEFINE_VALUE)
QN_DOUBLE_SETTINGS(QN_DEFINE_VALUE)
QN_TEXT_SETTINGS(QN_DEFINE_TEXT)

char* config_file_path = nullptr;
// These paths are defined by hand and not through the text list; a row there would make each reset
// free them and lose the configuration file found earlier.
char* config_copy_path = nullptr;
char* output_directory = nullptr;

// This array and the tables below have no initialiser, so they start as zeros. Zero is not the
// default for the colour or for the three switches, which is why reset_masks also runs at program
// start.
int entity_colour[3];
int entity_mask[ENTITY_MASK_SIZE];
// With 1025 entries, the valid indexes run from 0 to 1024.
int layer_mask[LAYER_MASK_SIZE];
// Room for 80 characters and the terminator.
char mask_drawing_name[MASK_DRAWING_NAME_SIZE];

// The tables and the entity colour (-1: off).
static void reset_masks()
{
    // sizeof gives the size of the whole table because entity_mask is an array here; through a
    // pointer it would clear only a few bytes.
    std::memset(entity_mask, 0, sizeof entity_mask);
    std::memset(layer_mask, 0, sizeof layer_mask);
    // These three switches are on by default and must be set after the memset, which would
    // otherwise clear them again.
    entity_mask[MASK_HEADER] = 1;
    entity_mask[MASK_FOOTER] = 1;
    entity_mask[MASK_LISTENTS] = 1;
    // Only the first byte is cleared. That makes the name an empty string, while later bytes may
    // still hold an earlier name.
    mask_drawing_name[0] = '\0';
    // Off has to be -1, since 0 is a usable colour component and three zeros would mean black.
    entity_colour[0] = entity_colour[1] = entity_colour[2] = -1;
}

// The tables hold their defaults from program start as well.
static const int masks_initialised = (reset_masks(), 1);

// Expands the same three lists that define the variables, this time as assignments, so the start
// value and the reset value of a setting cannot drift apart. The texts are freed, so a pointer
// taken from a text setting before the call must not be used after it.
void reset_option_settings()
{
// For example, X(max_nerr, 50) becomes max_nerr = 50.
#define QN_RESET_VALUE(name, value) name = value;
// free ignores null, so unset texts need no test, and setting null afterwards keeps a second reset
// from freeing the same block twice. This works only while each text setting holds null or memory
// from malloc. The macro makes two statements, so it cannot be the body of an if without braces.
#define QN_RESET_TEXT(name) std::free(name); name = nullptr;
    QN_INT_SETTINGS(QN_RESET_VALUE)
    QN_DOUBLE_SETTINGS(QN_RESET_VALUE)
    QN_TEXT_SETTINGS(QN_RESET_TEXT)
#undef QN_RESET_VALUE
#undef QN_RESET_TEXT
    (void)masks_initialised;
    // The tables are arrays, which cannot be assigned as the list rows are, so they have their own
    // reset.
    reset_masks();
}

// Unlike set_run_name, a failed copy here does not keep the old text: the setting ends up null.
// The setting must hold null or malloc memory on entry, since the old text is passed to free.
int set_text_setting(char** setting, const char* value)
{
    char* copy = nullptr;
    // A null value skips the copying, so null is stored at the end. An empty string does get a
    // copy, one byte long, and so stays different from an unset setting.
    if (value) {
        // One byte more than strlen counts, for the terminator: "abc" takes 4 bytes.
        copy = static_cast<char*>(std::malloc(std::strlen(value) + 1));
        if (!copy) {
            // With the old text gone, a caller that ignores the -1 finds the setting unset and
            // does not go on with the previous value.
            std::free(*setting);
            *setting = nullptr;
            return -1;
        }
        std::strcpy(copy, value);
    }
    // Freed only after the copy is complete, so value may be the setting's own current text or a
    // part of it.
    std::free(*setting);
    *setting = copy;
    return 0;
}
