// The kernel stand-in's offset module: OpenCASCADE's offset by join (BRepOffsetAPI, with the
// fillet and Boolean toolkits it pulls in) in a shared object of its own beside the programs,
// loaded by OFFABY on its first call, so that a run which offsets no body never loads them.
#pragma once

class TopoDS_Shape;

extern "C" {

// Offsets every face of `shape` by `distance` (outward for a positive one), edges and vertices
// rounded by arcs, offset faces meeting within `join_tolerance` joined. 1 with the offset shape
// in `*result`; 0 when it cannot be made (no exception leaves the module).
typedef int (*psk_offset_by_join_fn)(const TopoDS_Shape* shape, double distance, double join_tolerance,
                                     TopoDS_Shape* result);

// The function's exported name.
#define PSK_OFFSET_BY_JOIN_SYMBOL "psk_offset_by_join"
}
