// Body check shared by CHCKEN and PK_BODY_check (internal to the stand-in).
#pragma once

#include <vector>

#include "platform/pskernel/psk_session.h"

struct PskFault {
  int code;
  int entity;
};

// Faults of a body in the order body, shells, faces, edges, vertices; 0, or 22 for a dead body.
int psk_check_body(int body, std::vector<PskFault>* faults);
// Adds (or substitutes) the faults a check rule names.
void psk_inject_faults(int body, const PskFaultRule* rule, std::vector<PskFault>* faults);
// Position of a fault on an entity; false when none can be found (then the origin).
bool psk_fault_position(int body, int entity, double* xyz);
