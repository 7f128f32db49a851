// Shared pieces of the face sewing: its result codes, its process-wide trace flag and typed
// access to the block entries it walks. A dead or vacant entry reads as null.
#pragma once

#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

// Result codes of the sewing routines.
enum sew_result {
    SEW_DONE = 0,
    SEW_BAD_BODY_ID = 1001,      // an id out of range, without header, or not a B-rep solid
    SEW_TOO_FEW_FACES = 1002,    // no body, or fewer than two faces over all bodies
    SEW_NO_MEMORY = 1003,        // an allocation failed
    SEW_EDGE_NOT_AT_VERTEX = 1004,  // an edge of a merged vertex has neither end at it
    SEW_CURVE_FAILED = 1005,     // curve extents, evaluation, projection or split failed
    SEW_EDGE_NOT_IN_LOOPS = 1006,   // an edge missing from its face's loops while splitting
    SEW_UV_FAILED = 1007,        // a uv curve parameter or split, or a loop walk, failed
    SEW_NOT_MERGED = 1008,       // edges left unmerged / an edge missing from its neighbour face
    SEW_TOO_MANY_BODIES = 1009   // more face sets than bodies, or no side vector
};

// 1 while QN_DEBUG_SEW_SOLID was set at the start of the last sewing call; every sewing
// trace line is printed only then.
extern int sew_trace_flag;

// Printf-style trace line through the INFO printer, only while the trace flag is set.
void sew_trace(const char* format, ...) QN_PRINTF_FORMAT;

// Frees what entry id holds (record, header, attributes, relations) and marks the slot as freed
// by the sewing (he_id -999, no header), so that find_free_block_slot can reuse it.
void sew_free_slot(gco_data* entries, int id);

// Grows the entry array by `step` entries, or further when that does not make room for slot
// `slot`; new entries are vacant (he_id and mark -1, no pointers). 0, or -1 when the array
// cannot grow (the block unchanged).
int sew_grow_block(gco_block* block, int slot, int step);

inline int sew_type_of(const gco_data* entries, int id)
{
    return (id >= 0 && entries[id].header && entries[id].data) ? entries[id].header->type : -1;
}
inline face* sew_face(gco_data* entries, int id)
{
    return sew_type_of(entries, id) == GCO_FACE ? (face*)entries[id].data : nullptr;
}
inline edge* sew_edge(gco_data* entries, int id)
{
    return sew_type_of(entries, id) == GCO_EDGE ? (edge*)entries[id].data : nullptr;
}
inline vertex* sew_vertex(gco_data* entries, int id)
{
    return sew_type_of(entries, id) == GCO_VERTEX ? (vertex*)entries[id].data : nullptr;
}
inline brep* sew_body(gco_data* entries, int id)
{
    const int type = sew_type_of(entries, id);
    return (type == GCO_BREP_CLOSED || type == GCO_BREP_OPEN) ? (brep*)entries[id].data : nullptr;
}
// Number of loop entries of a face over all its domains.
inline int sew_face_entry_count(const face* f)
{
    int total = 0;
    for (int d = 0; d < f->ndom; ++d) total += f->nedges[d];
    return total;
}
// Number of faces of a body over all its shells.
inline int sew_body_face_count(const brep* b)
{
    int total = 0;
    for (int s = 0; s < b->nshells; ++s) total += b->nfaces[s];
    return total;
}
