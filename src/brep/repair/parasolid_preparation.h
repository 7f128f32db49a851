// Preparation of a block's B-rep solids for the solid kernel: pcurves with explicit knots,
// straight pcurves as strings, negative weights refined away, ruled surfaces as psurfaces,
// flat bilinear psurfaces as planes, degenerate edges and vertex loops on closed surfaces,
// faces of revolution sweeping more than a half turn split in two, and the surface fixes of
// the faces pass. The splits append entities: the passes take the gco block and grow it.
#pragma once

#include "model/gco_block.h"

struct pcurve;

// The three passes in order (curves of every solid, closed solids, every face and surface of
// revolution); stops at the first that fails. 0, or the failing pass's result after its ERROR
// message. New faces join their solids' shells; the block's count covers every new entry.
int prepare_gco_block_ps(gco_block* block);

// Pass 1: generators of the solids' faces' surfaces and their edges' curves get explicit knot
// vectors, straight pcurves become strings, negative weights are refined. Always 0.
int prepare_block_curves_ps(gco_block* block);

// Pass 2 over the closed solids: ruled surfaces as psurfaces, degenerate face loops, flat
// bilinear psurfaces as planes, and the split of faces of revolution whose arc generator sweeps
// more than pi (failed splits reported per solid and left as they were). 0, or -1 when memory
// runs out or a surface cannot be copied for its check points.
int fix_solid_ps(gco_block* block);

// Pass 3: the faces-pass surface fixes on every face and surface of revolution. Always 0.
int prepare_block_faces_ps(gco_data* entries, int count);

// Refines a rational pcurve with a negative weight by inserting the middle of every knot span.
// 0 when done or nothing to do, -1 when a buffer cannot be had (the pcurve unchanged).
int refine_negative_weight_pcurve(pcurve* c);

// Degenerate edges and vertex loops of a face on a closed surface with degenerate sides. 0
// when there is nothing to do, -1 when the face's uv curves cannot be built, else the result of
// the last step that ran.
int check_degenerate_face_loops(gco_block* block, int face_id, int closed_u, int closed_v, int degenerate_u,
                                int degenerate_v);
