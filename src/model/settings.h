// Process-wide settings: the variables that the option words, `tess.config` and the GCO
// file header set, each with its default. Read by every subsystem; set by the option parser
// (driver), reset to the defaults by `reset_option_settings` before each parse.
// A setting is named after the option word that sets it. Texts are owned copies (null when
// unset). Printer switches, progress-file forms and run results live with their owners
// (message_printers.h, progress_file.h, run_state.h).
#pragma once

// Values that mark a setting as on where a plain 1 is not used; readers compare with these.
enum {
    MPROPS_ON = 11295,              // mass properties
    ASSOC_DIMS_OFF = 25497,         // associative dimensions off (on is 0)
    NO_BREP_PREP_ON = 1111,         // no B-rep preparation
    CSGFIX_ON = 2496,               // fixing of CSG primitives
    CREATE_WIRE_ON = 1505,          // wire bodies
    PS_ASSY_ON = 100397,            // Parasolid assemblies
    PSSEW_ON = 260198,              // sewing of failed B-reps
    PSSIMP_ON = 140598              // Parasolid simplification (SIMPEN)
};

enum { OUTPUT_UNITS_UNSET = -99 };

// Entity mask table: 36 entries, 1..32 entity kinds, 33..35 the header, footer and listing
// switches. Curve and Surface entries are bit sets.
enum {
    MASK_POINT = 1, MASK_LINE, MASK_ARC, MASK_CONIC, MASK_CURVE, MASK_SURFACE, MASK_FACE,
    MASK_SOLID, MASK_CSG, MASK_AXIS, MASK_BREP, MASK_DPOINT, MASK_DLINE, MASK_DCIRCLE,
    MASK_DAXIS, MASK_DELLIPSE, MASK_DPARABOLA, MASK_DHYPERBOLA, MASK_PIPE, MASK_DRAW,
    MASK_VIEW, MASK_ISOL, MASK_DCURVE, MASK_DIMENSION, MASK_DTEXT, MASK_TEXT, MASK_SKIN,
    MASK_CST, MASK_GPR, MASK_STR, MASK_COMP_CRV, MASK_GROUP,
    MASK_HEADER = 33, MASK_FOOTER = 34, MASK_LISTENTS = 35,
    ENTITY_MASK_SIZE = 36
};
enum { MASK_BIT_KIND = 1, MASK_BIT_BSPLINE = 2, MASK_BIT_NURBS = 4 };
enum { LAYER_MASK_SIZE = 1025, MASK_DRAWING_NAME_SIZE = 81 };

// ---- model and run-wide values --------------------------------------------------------
extern double units_factor;          // millimetres per model unit (`units`): 1, 25.4, 1000 ...
extern double scale_factor;          // model-to-kernel scale (`scale`), default 1000
extern char* config_file_path;       // tess.config in use (handed to child translations)
extern char* config_copy_path;       // its expanded working copy (handed to the JT toolkit)
extern char* output_directory;       // `outputdirectory` of the ZIRTranslator block

// ---- entity and layer masks (mask file, `print_mask`, tess.config mask keys) -----------
extern int entity_mask[ENTITY_MASK_SIZE];
extern int layer_mask[LAYER_MASK_SIZE];
extern int mask_file_in_use;         // a mask file was applied
extern int mask_noshow;              // NOSHOW entities processed
extern int mask_layer_index;         // -1
extern char mask_drawing_name[MASK_DRAWING_NAME_SIZE];
extern int print_mask;               // 1 entity kinds, 2 kinds and layers, in the options report
extern int hidden_geometry;          // tess.config processHiddenGeom / processNoShow

// ---- group 1: general, selection, PMI stroking, analysis, simplification ---------------
extern int from_gco_id;              // `from` (-1)
extern int to_gco_id;                // `to` (-1)
extern char* env_file;               // `env_file`
extern int stroke_pmi;               // `stroke_pmi`
extern int stroke_all_pmi;           // `stroke_all_pmi`
extern int write_stroked_pmi;        // `write_stroked_pmi`
extern int pp_pmi;                   // `pp_pmi` (pre-process PMI)
extern int pmi_attr;                 // `pmi_attr` (PMI polyline attributes)
extern int mprops;                   // `mprops`: MPROPS_ON or 0
extern double mprops_tol;            // `mprops_tol` (-1)
extern int smart;                    // `smart` feature processing
extern int smart_sketch;             // `smart_sketch`
extern int assoc_dims;               // `non_assoc` ASSOC_DIMS_OFF (default), `assoc` 0
extern int pt_assoc;                 // `pt_assoc`
extern int quiet;                    // `quiet` (on by default), `verbose` clears it
extern int verbose;                  // `-v`, `verbose`: verbose reporting
extern int confirm;                  // `confirm` file number, 0 none
extern int drawing_mode;             // `draft` 2; -1 by default
extern int geometry_selection;       // 1 component, 2 components, 3 subassy, 4 entity_list
extern char* geometry_selection_name;
extern int viewer_mode;              // `viewer`
extern int max_nerr;                 // `max_nerr` (50)
extern int concat_assy;              // `concat_assy`, `contained`
extern int delete_parts;             // `delete_parts`, `overwrite`
extern char* search_path;            // `search_path`
extern int analyse;                  // `analyse`
extern double analyse_tol;           // its value (-1)
extern int ent_messages;             // `ent_messages` (on)
extern int bsh;                      // `bsh`
extern int map_fig;                  // `map_fig`
extern int map_font;                 // `map_font`
extern char* map_font_stroked;       // `map_font_stroked` file
extern int csg_brep;                 // `csg_brep`
extern int merge_sewn_edges;         // `merge_sewn_edges` (on)
extern int surf_check;               // `surf_check`
extern int surf_check_diags;         // report level: 1 summary, 2+ full
extern int plot_surf_check_error_pts;
extern double surf_check_tol;        // (0)
extern int face_feat_attr;
extern int groups_on;                // `groups_on` / `groups_off`
extern int cycle_layer;
extern int base_layer;               // (-1)
extern int density;
extern char* cops_data;              // `cops_data` file
extern int make_face_force;
extern int validate;                 // `validate`
extern double validate_check_tol;    // `check_tol` with a value in (0, 10) (-1)
extern int assy_script;
extern char* as_command;
extern char* as_out_dir;
extern char* as_out_type;
extern char* as_leaf_node_args;
extern char* as_top_level_args;
extern char* as_update_file;
extern char* as_top_level_name;
extern int tess_output;
extern double line_tol;              // (-1)
extern double strip_val;             // (-1)
extern int strip_voids;
extern int mfclt_check;
extern int entity_colour[3];         // red, green, blue; -1 off
extern char* assembly_info_file;
extern char* material_mapping_file;
extern int exploded_views;           // on; `no_exploded_views` clears it
extern int remove_qn_attrs;          // 1; `keep_qn_attrs` sets 0
extern int generate_bom_property;
extern int remove_features;          // 1 `remove_features_orig` / tag modes, 2 `remove_features`
extern int orient_open_solids;
extern int create_quads;
extern double quads_feature_angle;
extern int n_threads;                // (1)
extern int beautiful_quads;          // (on)
extern int any_quads;
extern int dev_debug;
extern int reuse_vertices;           // (on); `direct_indexing` clears it
extern int polys_to_tris;            // (on); `polys_to_tris_off`
extern int off_ditto;
extern int tag_holes;                // 1 tag_holes, 2 tag_holes_xml, 3 tag_all_holes
extern int create_materials;
extern char* attributes_file;
extern char* attr_file_include;
extern int remove_groups_with_axis_systems;
extern int create_visibility_state_view;
extern char* visibility_state_view_name;
extern int simplify_faces;           // mode 1, 2 (cadds), 3 (srev)
extern double simplify_faces_tol;    // (-1)
extern int simplify_edges;
extern double simplify_edges_tol;    // (-1)
extern int simplify_diags;

// ---- group 3: words the reader also understands -----------------------------------------
extern char* project_file;           // `project`
extern int ignore_migration;
extern int output_rzf;
extern int disable_face_colours;
extern int read_excluded;
extern int reverse_cone;
extern int reverse_torus;
extern int pre_save;
extern int read_properties;          // (on); `attr_off` clears it

// ---- group 4: JT structure, names, solids and output selection --------------------------
extern int shine_setting;            // (30)
extern int enhance_colour;           // (on)
extern int expand_node_names;
extern char* node_naming_name;       // `fdn`
extern int solid_nodes;
extern int expand_solid;
extern int print_face;               // (-1)
extern int fixup_face;               // (on)
extern int reduce_face_knots;        // (on)
extern int remove_fsol;
extern int split_face;
extern int fixup;                    // solid fixup phase
extern int min_memory;               // (on)
extern int split_master_geom;        // (-1)
extern int explodepart;
extern int wireframe_off;
extern int multi_line_attribs;       // (on)
extern double output_units_factor;   // OUTPUT_UNITS_UNSET
extern int empty_parts;              // (on); `no_empty_parts`
extern int brep_mode;                // 0 jt_brep, 1 jt_xt_brep, 2 xt_brep (default)
extern double set_face_closure_tol;
extern int hybrid_jt;
extern int use_instance_names;
extern int start_brep_range;         // (-1)
extern int start_osolid_range;       // (-1)
extern int end_brep_range;           // (-1)
extern int expand_part;
extern int auto_expand_part;
extern int reuse_solids;
extern int is_sub_part;
extern int create_cadid;
extern char* cadid_attr;
extern char* cadid_fname;
extern int disable_scale_mirror;
extern char* ext_detail_naming;
extern int brep_wire;                // (on)
extern int create_point_sphere;
extern int create_point_as_ref_point;
extern double point_sphere_radius;   // (1)
extern int disable_part_mapping_table;
extern int libra;
extern int acis_input;
extern int pmi_if_level;
extern int pmi_polygons;
extern int pmi_attr_split;
extern int pmi_attr_width;           // (1024)
extern int pmi_attr_blank;
extern int pmi_attr_map;
extern char* pmi_attr_map_file;
extern int pmi_glyphs;               // 3, 2 or 0
extern int pmi_assoc_inst;
extern int pmi_scale;
extern int pmi_semantic_attr_mapping;// 1; `pmi_semantic_attr_original` sets 0

// ---- group 5: JT and PLM XML output, reuse, reference sets, views -----------------------
extern int cad_extension;
extern int instance_output;          // 1, or 666 (not yet supported)
extern int extended_pmi;             // (on)
extern int semantic_pmi;
extern int primitives;
extern int modelviews;               // (on)
extern int capture_zoom;
extern char* gumid_xml_file;
extern char* cad_prop_map_file;
extern char* plmxml_prop_map_file;
extern int override_colour;          // (on)
extern int layer_filter;             // `layer_filter`; tess.config layer selection -1 / 1
extern int layer_filter_hide_empty;
extern char* layer_filter_name;      // tess.config ProcessLayers filter name
extern char* default_layer_filter;
extern int subnode;
extern int sub_nodes_off;
extern int export_subnodes;
extern int write_plmxml;
extern int plmxml_only;
extern int write_stepbom;            // 1 edition 1, 2 edition 2
extern int jt_version;               // ten times the JT version, 0 unset
extern char* saved_views_name;
extern char* annotation_planes_name;
extern char* general_views_name;
extern int max_shape_size;           // (-1)
extern int name_root_node;
extern int design_name;
extern int plmxml_part;
extern int vertex_pool;
extern int vertex_flag;              // (on)
extern int fsol_faces;               // (on)
extern int collapse_hierarchy;       // 0..6, -1 unset
extern int max_processes;            // (8)
extern int body_colour;              // (on)
extern int use_part;
extern int use_parts;
extern int view_name_fix;
extern int flush_colours;
extern int pmi_text_groups;          // (1); `fts_off` sets 0
extern int wr_sub_assy;
extern int use_ref_jt;
extern int pdn24_images;
extern int resolve_ext_refs;
extern int reuse_parts;
extern char* reuse_date;
extern char* reuse_time;
extern int lib_instances;
extern char* library_file;           // `library_parts` or `create_part_lib` file
extern int create_part_lib;          // the library file is being created
extern int group_osolids;
extern int group_and_sew;
extern int unique_parts_check;       // (on); `LA_unique_parts_off`
extern int validate_xt;              // `validate_XT`
extern int inst_attrs;
extern int validate_sol;
extern double validate_sol_tol;      // (0.001)
extern double validate_sol_ang;      // (2)
extern int part_root;
extern int export_parts;
extern int parameter_topnode_path;
extern int wash_grp_vis;
extern char* export_part;
extern int print_dim2;
extern int show_top_geom;
extern char* plmxml_author;
extern int osol_2_brep;
extern int check_tol;                // Parasolid tolerance check
extern double check_tol_val;         // (0.001)
extern int inst_colour;              // (on)
extern char* ref_set_list;
extern int ref_set_hide_parts;       // (1)
extern int occur_tree;
extern int ref_set_hidden;
extern int ref_set_attr;             // (1)
extern char* ref_set_name;
extern int view_calcs;               // 1 auto, 2 on, 0 off
extern double view_axis_tol;         // (-1)

// ---- group 6: Parasolid kernel and solid repair ------------------------------------------
extern int no_match;
extern int ps_check;                 // `check` 1, `nocheck` 0 (default)
extern int filefail;
extern int create_osol_topol;
extern int sew_increm;               // (-1)
extern int csg_prep;
extern double csg_prep_tol;          // (-1)
extern double csg_shift;             // (-1)
extern int ps_simplify;              // `simplify`
extern double ps_simplify_tol;       // (-1)
extern int heal;
extern double heal_tol;              // (-1)
extern int pstolmodel;               // (3)
extern double pstolmin;              // metres (5e-6)
extern int tolm_diags;
extern int split_brep;
extern int no_brep_prep;             // NO_BREP_PREP_ON (default) or 0
extern int csgfix;                   // CSGFIX_ON or 0
extern int create_wire;              // CREATE_WIRE_ON or 0
extern int ps_assy;                  // PS_ASSY_ON or 0
extern int psver;                    // ten times the Parasolid version, 0 unset
extern int pssew;                    // PSSEW_ON (default) or 0
extern double pssew_tol;             // (-1)
extern int pssimp;                   // PSSIMP_ON or 0
extern int pstrim;
extern int mergen;                   // (on)
extern int vertex_check;
extern int ps_use2d;
extern int fsol_fix;                 // (on)
extern int ps_fix_small;
extern int ps_fix_osol;
extern int ps_fixup;                 // (on)
extern int fix_degen;                // (on)
extern int fix_pdegen;
extern double face_edge_tol;         // metres (6e-6); -1 none
extern int validate_solid;           // (on)
extern int keep_bodies;
extern int repair_bodies;            // (on)
extern char* timing_file;
extern int surface_monikers;         // (on); `face_monikers` clears it
extern int isolate_face;             // (-1)
extern int report_issues;
extern int gco_tag_map;

// Sets every setting of this file to its default and frees the texts (config_file_path,
// config_copy_path and output_directory are left alone: they belong to the configuration
// file, found before the options are read).
void reset_option_settings();

// Replaces an owned text setting by a copy of `value` (null clears it); 0, or -1 when the
// copy cannot be made (the setting is then left unset).
int set_text_setting(char** setting, const char* value);
