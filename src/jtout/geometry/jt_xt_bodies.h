// B-rep solids as kernel bodies attached to JT parts (B-rep mode 2): the body builder makes the
// body, which is merged and attached to the part as an XT body; the face and edge he_ids of the
// solid are recorded against the part for the PMI associations; optional kernel checks.
#pragma once

#include "model/gco_block.h"

class JtkPart;

// Writes closed solid `solid_id` as the part's first or a further XT body. *status is 0 when a
// body was attached, 1 when none was (the solid then counts as failed: its record keeps success
// flag 0 and the run's error count is set to 1).
void WR_Brep_to_XT(gco_data* entries, int solid_id, int* status, JtkPart* part, int part_index);
// Writes open solid `solid_id` face by face (sewn sheets) as the part's XT bodies: the first by
// the first-or-further rule, the others as further bodies. *status 0 when a body was attached,
// 1 when none was (the run's error count is then set to 1).
void WR_Opensol_to_XT(gco_data* entries, int solid_id, int* status, JtkPart* part);
// Attaches a body as the part's first XT body when it has none, else as a further one.
void attach_xt_body(JtkPart* part, int body);
// MERGEN of the body; the kernel's code.
int merge_body_entities(int body);
// Enters the face and edge he_ids of the solid (and those given out for them) into he_id_part_map.
void map_solid_he_ids_to_part(gco_data* entries, int solid_id, int part_index);
// PK_BODY_check with the fixed options; the kernel's code.
struct PK_check_fault_t;
int check_xt_body(int body, int* n_faults, PK_check_fault_t** faults);
void print_xt_body_faults(int solid_id, JtkPart* part);
void print_xt_open_body_faults(int solid_id, JtkPart* part);
// The XT_ENTITY_ID of a kernel entity, -1 without one.
int get_xt_entity_id(int tag);
// Size of the tag buffer for the sewn bodies of a solid of `faces` faces.
int xt_tag_buffer_size(int faces);
// The kernel name of a body check state ("BODY_state_inside_out" ...), null when unknown.
const char* xt_check_state_name(int state);
