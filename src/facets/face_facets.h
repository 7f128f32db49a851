// Facet blocks of faces, standalone surfaces, B-rep solids, pipe primitives and facetted
// solids: the entry points through which the translator and the reader facet their models.
#pragma once

#include "model/gco_block.h"

struct gco_block;
struct ogl_fsurf;
struct fsol;

// Facets the face entry (type 25) into `record`, which it clears once the face is accepted.
// 0 when every surface block was attempted (failed or partial blocks are reported); -1 when
// the entry is no face or the face could not be extracted, prepared or gridded (the record
// then holds nothing).
int create_face_ogl_fsurf(gco_data* entries, int face_id, ogl_fsurf* record);

// The fine and the coarse facetting of one face in one pass. 0 or -1.
int create_face_ogl_fsurf_pair(gco_data* entries, int face_id, ogl_fsurf* fine, ogl_fsurf* coarse);

// A standalone surface (types 7 to 10) over its whole parameter range, at most 30000
// facets. 0 (also for another type or an unevaluable grid: no facets), -1 only when storage
// runs out (the record is then released).
int create_surface_ogl_fsurf(gco_data* entries, int surface_id, ogl_fsurf* record);

// The facet budget of a standalone surface: when the grid gives more than 30000 triangles,
// d = (nu - 1)(nv - 1) / 15000 and each direction keeps every (d + 1)-th value and its last.
void thin_ogl_surface_grid(double* u, int* nu, double* v, int* nv);

// The facet's normal from the three points of its first loop ((0, 0, 1) when an index is
// outside the points).
void set_ogl_facet_normal(ogl_fsurf* record, int facet);

// Appends the facets of every face of a B-rep solid to the record. 0 or -1.
int create_solid_ogl_fsurf(gco_data* entries, int solid_id, ogl_fsurf* record);

// The builder of a pipe primitive's temporary B-rep (the primitive builder's
// create_ppipe_brep: a copy of the psol entry, the entries holding its centre line, the new
// entry array and its count; 0 or -1). Installed by the programs; without one every pipe is
// reported as not convertible.
typedef int (*ogl_pipe_brep_fn)(gco_data entry, gco_data* items, gco_data** out, int* count);
void set_ogl_pipe_brep_builder(ogl_pipe_brep_fn builder);

// A pipe primitive through its temporary B-rep; failures are reported and mark the run.
// Always 0.
int create_pipe_ogl_fsurf(gco_block* block, int psol_id, ogl_fsurf* record);

// The triangulated facets of a facetted solid appended to the record (face_id 0, no vertex
// normals). 0 or -1.
int create_fsol_ogl_fsurf(fsol* solid, ogl_fsurf* record);

// Writes the face id into every facet of the record.
void set_ogl_fsurf_face_id(ogl_fsurf* record, int face_id);

// Numbers the facettable entities of the block into their marks (every mark -1 on entry).
void count_block_ogl_fsurfs(gco_block* block, int* entities, int* nfsurfs, int* instances);

// Fills the records in the numbering of count_block_ogl_fsurfs: with coarse 1 the entity of
// mark m fills records 2m (fine) and 2m + 1 (coarse). Always 0.
int get_block_ogl_fsurfs(gco_block* block, int coarse, ogl_fsurf** records, int length);

// Centre x, y, z and the box diagonal of the points of all records ((0, 0, 0) and 1 when
// none has points).
int calc_ogl_fsurfs_extent(ogl_fsurf** records, int count, double* extent);

// Puts the facet generator behind the GCO file writer's facet section.
void install_gco_facet_generator();
