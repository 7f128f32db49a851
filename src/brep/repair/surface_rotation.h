// The surface rotation phase of the solid fix: at vertices where more than three surfaces meet
// with crossing edges and that lie off some of them, a few psurfaces are chosen to move; the
// vertex is put on the common point of three surfaces that stay, and each chosen psurface is
// rotated through its vertices or has its nearest corner pulled onto the vertex. Trace lines
// only while the solid fix trace flag is set.
#pragma once

#include <cstdint>

struct gco_block;
struct edge_data;
struct face_data;
struct vertex_data;

// The per-vertex and per-face lists of one phase call. Per vertex: the kept and moved
// surfaces (room for nsurf each) and the kept count (3 when set); per face: its vertex list
// (room for the face's edge uses, absent until first used), the count n of vertices to rotate
// through and the count e of fixed vertices recorded after them.
struct rotation_work {
    int nverts = 0, nfaces = 0;
    int32_t** kept = nullptr;
    int32_t** moved = nullptr;
    int32_t* nkept_list = nullptr;   // entries of each kept list
    int32_t* nmoved = nullptr;
    int32_t* kept_count = nullptr;
    int32_t** face_vertices = nullptr;
    int32_t* face_room = nullptr;
    int32_t* face_n = nullptr;
    int32_t* face_e = nullptr;
};

// The whole phase. 0; -1 when the work lists cannot be allocated (nothing changed then).
int rotate_surfaces_through_vertices(gco_block* block, double t, int nverts, int nfaces, vertex_data* vertices,
                                     edge_data* edges, face_data* faces);

// Chooses the moved and kept surfaces of vertex vi and records it with the faces of the
// psurfaces to rotate. 0.
int select_vertex_rotation_surfaces(gco_block* block, int vi, int nfaces, vertex_data* vertices, edge_data* edges,
                                    face_data* faces, rotation_work* work);

// Fixes the recorded vertices to their kept surfaces, rotates each face's psurface through its
// vertices and pulls moved psurface corners onto their vertices. 0.
int rotate_psurfaces_and_fix_corners(gco_block* block, int nverts, vertex_data* vertices, int nfaces,
                                     face_data* faces, rotation_work* work);
