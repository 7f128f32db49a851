// The hand-over of a face set-up to its facetting: the loops, edge samples and point
// numbers of the work records written as attributes onto the work solid's own solid, faces
// and edges, and read back into fresh work records.
#pragma once

struct gco_data;
struct ogl_surface_block;
struct ogl_edge_record;

enum {
    BREP_SOL_OGL_DATA_HEADER = 11101,
    BREP_SOL_OGL_EDGE_LIST = 11102,
    BREP_FACE_OGL_NEDGES_LIST = 11011,
    BREP_FACE_OGL_EDGE_LIST = 11012,
    BREP_EDGE_OGL_DATA = 11021,
    BREP_FACE_OGL_EDGE_CURVE_T = 11022,
    BREP_FACE_OGL_EDGE_UV = 11023,
    BREP_FACE_OGL_EDGE_TPT = 11024,
    BREP_FACE_OGL_EDGE_IPTS = 11025
};

// Writes the solid's header and edge list, each face's loop counts and edge list (face i
// with block i) and each edge's data (edge i with record i), replacing attributes of the
// same key. 0, or -1 at the first failure (no message).
int write_ogl_setup_attributes(gco_data* entries, int solid_id, const int* face_ids,
                               const ogl_surface_block* blocks, int nblocks, const int* edge_ids,
                               const ogl_edge_record* edges, int nedges);

// Rebuilds surface blocks (one per face of the solid's face list, without grid) and edge
// records (vertex holds entity ids) from those attributes. 0 with the arrays handed out
// (free with free_ogl_surface_blocks), or -1 with nothing handed out.
int reinit_ogl_surface_blocks(gco_data* entries, int solid_id, ogl_surface_block** blocks,
                              ogl_edge_record** edges, int* nblocks, int* nedges);
