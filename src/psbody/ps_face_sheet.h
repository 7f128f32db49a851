// One-face sheet bodies: a face of a gco B-rep piece becomes one kernel sheet trimmed from its
// surface by loops of SP curves (its own 2-D edge curves, or its 3-D edge curves projected onto
// the surface), with tolerance retries, roll-backs on check faults, and the face's and edges'
// identities carried onto the kernel face and edges.
#pragma once

#include "model/gco_block.h"

// The sheet of face `face_id`. 0 when the body is made (and passes its check); -1 otherwise.
// *tag is -1 until a body is made; *ifail and *state are those of the last CRTSFA. A face whose
// check faults survive the fifth roll-back comes back -1 with state 16401 and ifail 0.
int create_face_sheet_body_ps(gco_data* entries, int face_id, int* tag, int* ifail, int* state);

// SP curves (CRSPCU) of a 2-D pcurve on the surface: count and list of them. 0 or -1.
int create_spcurve_from_pcurve_ps(int surface, const struct pcurve* uv, int* count, int* list);
// Trims a curve to its bounds (ENCUPA, CRTRCU). 0 or -1 after the error line.
int trim_curve_to_bounds_ps(int curve, int* trimmed);
// A tag list of the trimmed curves of the `count` curves of the list. 0 or -1.
int trim_spcurve_list_ps(int count, int list, int* new_list);
// The WRITE dump of a list of loop lists of curves.
void print_domain_lists_ps(int lists);
// One ERROR line per check fault; 0.
int report_face_check_faults_ps(int codes, int entities, int positions, int count);

// Applies the no-check settings (interface parameters 12 = 1, 10 = 0) and keeps the old values:
// true when both reads succeeded; i1, i2 the ifails of the reads or sets.
bool apply_nocheck_parameters_ps(int* saved12, int* saved10, int* i1, int* i2);
// Puts the two parameters back; their ifails in i1, i2.
void restore_nocheck_parameters_ps(int saved12, int saved10, int* i1, int* i2);

// Sets the face-building environment flag once (ROLSMK answered: 0 kernel marks, 1 host marks)
// and returns it; `name` names the road in the debug line.
int face_creation_environment_ps();
