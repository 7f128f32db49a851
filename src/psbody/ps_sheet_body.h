// Sheet bodies from free surfaces, and the moniker attributes every body of the builder gets.
#pragma once

#include "model/gco_block.h"

// The sheet body of surface entity `gco_id` (a plane gives none: 0 with *body left 0). Returns
// the result of the moniker step (0, -1 or a kernel failure code).
int create_sheet_body_from_surface(gco_data* entries, int gco_id, int* body);
// Copies the entity's attributes to every face of the body and to the body; the body's result.
int attach_sheet_body_attributes_ps(int body, gco_data* entries, int gco_id);
// Moniker data on every face (0 and the face's tag) and the GUID table on the body; 0 also when
// monikers are not in use, -1 when shells or faces cannot be listed, else the body's ifail.
int attach_body_moniker_attributes_ps(int body);
