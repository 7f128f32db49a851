// One sheet body for a whole open solid in the way the solid builder makes a closed solid: the
// open solid's topology in one call (its open boundaries closed by extra faces that are pierced
// out again), then every surface, curve and point attached, tolerant modelling, repair and the
// optional check, mend, simplification and mass properties. Every failure removes what was made,
// so that the caller can build the faces one by one instead.
#pragma once

#include "model/gco_block.h"

// The status of the last geometry attachment of the sheet road: the kernel's ifail, -1 for a
// geometry that could not be made (999: the kernel's checks reject the geometry).
extern int ps_open_sheet_attach_status;

// The topology of the open solid at entry 0 of `block` (a compact copy; `index` is not used) as
// a sheet body: every chain of one-face edges that closes becomes an extra face (one loop running
// the other way round, in the shell of the face owning the chain's first edge; the block itself
// is not changed), the body is made and the extra faces pierced. The outputs are those of
// create_brep_topology_ps for the solid's own faces. 0 with the body made; -1 otherwise (no body
// left behind).
int create_open_solid_topology_ps(gco_block* block, int index, int** tags, int** edge_ids, int** vertex_ids, int* nfaces,
                                  int* nloops, int* nedges, int* nverts);

// The sheet body of open solid `solid_id` (a one-face piece or a whole open solid) in *tag. 0, or
// -1 with nothing of the attempt left in the kernel but what could not be deleted.
int create_open_solid_sheet_ps(gco_data* entries, int solid_id, int* tag);

// The INFO line of the body's area and volume (MASSPR, token 14002, accuracy .95): in mm**2 and
// mm**3 when the area is below 1e-4 m**2 and the volume below 1e-6 m**3, else in m**2 and m**3.
void print_body_mass_properties_ps(int body);

// The topology road of one open-solid piece: every face of its first shell is first made alone
// (the trial sheet deleted at once), then the piece becomes one sheet. 0 with *tag and the body's
// face count in *faces; -1 when the piece is to be built face by face (nothing left behind).
int build_piece_with_topology_ps(gco_data* entries, int piece_id, int* tag, int* faces);
