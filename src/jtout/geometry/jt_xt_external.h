// Kernel bodies that reach JT parts outside the solid writers: free surfaces as sheet bodies,
// primitive solids as solid bodies, and the bodies of external part files that details name.
#pragma once

#include "model/gco_block.h"

class JtkPart;

// Free surface `surface_id` as a sheet body attached to the part (B-rep mode 2). Raises the
// open-solid counters. *status is 0 when a body was attached, 1 when none was.
void WR_Surface_to_XT(gco_data* entries, int surface_id, int* status, JtkPart* part);
// Primitive solid `solid_id` as a solid body attached to the part; *status is the builder's
// code (0 when the body was made; a body is attached only then).
void WR_Primsol_to_XT(gco_data* entries, int solid_id, int* status, JtkPart* part);
// `path` when that file exists, else a new string (the caller frees it) naming the same base
// name and extension in the input file's folder when that one exists; null otherwise (reported).
char* resolve_external_file_path(char* path);
// The bodies of the external part file named by attribute 21002 of detail `detail_id`, each
// attached to the part (the bodies of an assembly placed by their instances' transforms). The
// tag read (a body or an assembly), or -1 when there is none or it cannot be read.
int import_parasolid_part_bodies(gco_block* block, int detail_id, JtkPart* part);
