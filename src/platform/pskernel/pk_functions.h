// The PK functions of the solid-kernel stand-in: they answer an error code (0 on success, the
// same code table as the KI ifails), take option records filled completely by the caller, and
// hand out arrays that the caller frees with PK_MEMORY_free.
#pragma once

#include "platform/pskernel/ki_codes.h"

typedef int PK_ERROR_code_t;

// Frees an array handed out by a PK function (null is allowed).
PK_ERROR_code_t PK_MEMORY_free(void* array);

// ---- bodies, shells, entities ----
PK_ERROR_code_t PK_BODY_ask_type(int body, int* type);
PK_ERROR_code_t PK_BODY_ask_faces(int body, int* n_faces, int** faces);
PK_ERROR_code_t PK_BODY_ask_edges(int body, int* n_edges, int** edges);
PK_ERROR_code_t PK_BODY_ask_shells(int body, int* n_shells, int** shells);
// Faces of a shell with their orientation in it (1 same as the face's sense, 0 reversed).
PK_ERROR_code_t PK_SHELL_ask_oriented_faces(int shell, int* n_faces, int** faces, int** orientations);
PK_ERROR_code_t PK_ENTITY_ask_class(int entity, int* cls);
PK_ERROR_code_t PK_ASSEMBLY_ask_instances(int assembly, int* n_instances, int** instances);
// Instance description: the third int is the part (body or assembly); the second the instance's
// transform (0 for none).
struct PK_INSTANCE_sf_t {
  int assembly;
  int transform;
  int part;
};
PK_ERROR_code_t PK_INSTANCE_ask(int instance, PK_INSTANCE_sf_t* description);

// ---- attributes ----
PK_ERROR_code_t PK_ATTDEF_find(const char* name, int* attdef);
struct PK_ATTDEF_sf_t {
  const char* name;  // owned by the session
  int attdef_class;
  int n_owner_types;
  int owner_types[16];
  int n_fields;
  int field_types[16];
};
PK_ERROR_code_t PK_ATTDEF_ask_2(int attdef, PK_ATTDEF_sf_t* description);
PK_ERROR_code_t PK_ENTITY_ask_attribs(int entity, int attdef, int* n_attribs, int** attribs);
PK_ERROR_code_t PK_ATTRIB_ask_attdef(int attrib, int* attdef);
PK_ERROR_code_t PK_ATTRIB_ask_ints(int attrib, int field, int* n_ints, int** ints);

// ---- checks and repairs ----
struct PK_BODY_check_o_t {
  int o_t_version;
  int max_faults;
  int tokens[16];
};
struct PK_check_fault_t {
  int state;
  int entity_1;
  int entity_2;
  double location[3];
};
PK_ERROR_code_t PK_BODY_check(int body, const PK_BODY_check_o_t* options, int* n_faults, PK_check_fault_t** faults);

struct PK_TOPOL_track_r_t {
  int n_track_records;
  void* track_records;
};
struct PK_EDGE_repair_o_t {
  int o_t_version;
  double max_tolerance;
};
// Raises the edge's tolerance to its measured deviation from its faces; the tag is kept.
PK_ERROR_code_t PK_EDGE_repair(int n_edges, const int* edges, const PK_EDGE_repair_o_t* options,
                               PK_TOPOL_track_r_t* tracking);
// Analysis only: 141 when a loop of the face crosses itself.
PK_ERROR_code_t PK_FACE_repair(int face, PK_TOPOL_track_r_t* tracking);
struct PK_BODY_repair_shells_o_t {
  int o_t_version;
  int token_1;
  int token_2;
};
// Orients the faces of each shell alike and a solid's shells outward; status 24600 nothing to do,
// 24601 not mended (body unchanged), 24603 mended (faces, edges and vertices keep their tags).
PK_ERROR_code_t PK_BODY_repair_shells(int body, const PK_BODY_repair_shells_o_t* options,
                                      PK_TOPOL_track_r_t* tracking, int* status);
PK_ERROR_code_t PK_TOPOL_track_r_f(PK_TOPOL_track_r_t* tracking);

// ---- geometry self-intersections and degeneracies ----
// Curves: self-intersections as parameter pairs, degeneracies as parameters (a PK array of
// doubles in `results`, freed by the matching _f function). Surfaces: none are found, and nothing
// is fixed.
struct PK_geom_find_o_t {
  int o_t_version;
  double tolerance;
};
struct PK_geom_results_t {
  int n_results;
  void* results;
};
PK_ERROR_code_t PK_SURF_find_self_int(int surface, const PK_geom_find_o_t* options, PK_geom_results_t* found);
PK_ERROR_code_t PK_SURF_fix_self_int(int surface, const PK_geom_find_o_t* options, int* n_fixed, int** fixed,
                                     int** statuses);
PK_ERROR_code_t PK_SURF_find_degens(int surface, const PK_geom_find_o_t* options, PK_geom_results_t* found);
PK_ERROR_code_t PK_SURF_fix_degens(int surface, const PK_geom_find_o_t* options, int* n_fixed, int** fixed);
PK_ERROR_code_t PK_SURF_self_ints_f(PK_geom_results_t* found);
PK_ERROR_code_t PK_SURF_degens_f(PK_geom_results_t* found);
PK_ERROR_code_t PK_CURVE_find_self_int(int curve, const PK_geom_find_o_t* options, PK_geom_results_t* found);
PK_ERROR_code_t PK_CURVE_fix_self_int(int curve, const PK_geom_find_o_t* options, int* n_fixed, int** fixed,
                                      int** statuses);
PK_ERROR_code_t PK_CURVE_find_degens(int curve, const PK_geom_find_o_t* options, PK_geom_results_t* found);
PK_ERROR_code_t PK_CURVE_fix_degens(int curve, const PK_geom_find_o_t* options, int* n_fixed, int** fixed);
PK_ERROR_code_t PK_CURVE_self_ints_f(PK_geom_results_t* found);
PK_ERROR_code_t PK_CURVE_degens_f(PK_geom_results_t* found);

// ---- marks, callbacks, behaviour ----
PK_ERROR_code_t PK_MARK_create(int* mark);
// Rolls back to a mark, which stays; 1 for a mark that no longer exists.
PK_ERROR_code_t PK_MARK_goto(int mark);
struct PK_ERROR_frustrum_t {
  int handler_1;
  int handler_2;
};
PK_ERROR_code_t PK_ERROR_ask_callbacks(PK_ERROR_frustrum_t* callbacks);
PK_ERROR_code_t PK_ERROR_register_callbacks(PK_ERROR_frustrum_t callbacks);
PK_ERROR_code_t PK_SESSION_set_behaviour(int behaviour, int* previous);

// ---- sewing, boxes, mass properties ----
struct PK_BODY_sew_bodies_o_t {
  int o_t_version;
  char setting_1;
  char setting_2;
  char setting_3;
  int token_1;
  int token_2;
  int number_of_iterations;
  void* reserved;
  int token_3;
  int token_4;
  int token_5;
  int token_6;
};
// Problem group: its type (18060-18063) and edges. The edges live in the same allocation as the
// group array, so one PK_MEMORY_free releases everything.
struct PK_BODY_problem_group_t {
  int problem_type;
  int n_edges;
  int* edges;
};
// 0 with sewn bodies, unsewn bodies and problem groups; 1041 when nothing could be sewn.
PK_ERROR_code_t PK_BODY_sew_bodies(int n_bodies, const int* bodies, double tolerance,
                                   const PK_BODY_sew_bodies_o_t* options, int* n_sewn, int** sewn, int* n_unsewn,
                                   int** unsewn, int* n_problems, PK_BODY_problem_group_t** problems);
struct PK_BOX_t {
  double coord[6];  // xmin, ymin, zmin, xmax, ymax, zmax
};
PK_ERROR_code_t PK_TOPOL_find_box(int topol, PK_BOX_t* box);
struct PK_TOPOL_eval_mass_props_o_t {
  int o_t_version;
  int tokens[16];
};
// Amount: volume of a solid, area of a sheet. Periphery: area of a solid, boundary length of a
// sheet (0 here). Centre of mass or area.
PK_ERROR_code_t PK_TOPOL_eval_mass_props(int n_topols, const int* topols, double accuracy,
                                         const PK_TOPOL_eval_mass_props_o_t* options, double* amount, double* mass,
                                         double* centre, double* inertia, double* periphery);
