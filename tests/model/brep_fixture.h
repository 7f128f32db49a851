// A small model for tests that walk references: a triangular sheet solid (plane, three
// string curves, three vertices, three edges, one face whose outer loop uses the middle edge
// reversed and whose second domain is a vertex loop on the first vertex, the solid),
// a standalone point, a detail holding the point and the solid, a ditto of the detail and
// a group holding the point. Entries start at `offset`; every he_id is 100 + its gco_id.
#pragma once

#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

struct brep_fixture_ids {
    int point, plane, curve0, vertex0, edge0, face, solid, detail, ditto, group, end;
};

inline brep_fixture_ids brep_fixture_layout(int offset)
{
    int o = offset;
    return brep_fixture_ids{o, o + 1, o + 2, o + 5, o + 8, o + 11, o + 12, o + 13, o + 14, o + 15, o + 16};
}

inline void put_fixture_entry(gco_block* block, int id, int type, void* record, char state)
{
    gco_data& e = block->items[id];
    e.he_id = 100 + id;
    e.mark = -1;
    e.header = create_entity_header(HEADER_CREATE_FIELDS, type, 0, 'm', 'y', 'y', state);
    e.data = record;
}

// Fills entries offset .. offset + 15 of the block (grown as needed); earlier entries are
// placeholders of type 0. Returns the ids.
inline brep_fixture_ids build_brep_fixture(gco_block* block, int offset)
{
    brep_fixture_ids id = brep_fixture_layout(offset);
    if (block->capacity < id.end) increase_gco_block_size(block, id.end);
    for (int i = block->count; i < offset; ++i) {
        block->items[i].he_id = 100 + i;
        block->items[i].header = create_entity_header(0, 0, 0, 0, 0, 0, 0);
    }
    put_fixture_entry(block, id.point, GCO_POINT, create_point(-1), 'n');
    put_fixture_entry(block, id.plane, GCO_PLANE, create_plane(-1), 'g');
    const double corners[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int k = 0; k < 3; ++k) {
        const double* a = corners[k];
        const double* b = corners[(k + 1) % 3];
        put_fixture_entry(block, id.curve0 + k, GCO_STRING,
                          create_string(302, a[0], a[1], a[2], b[0], b[1], b[2], 304), 'g');
        const int32_t edges[2] = {id.edge0 + (k + 2) % 3, id.edge0 + k};
        put_fixture_entry(block, id.vertex0 + k, GCO_VERTEX, create_vertex(VERTEX_EDGES, corners[k], id.solid, 2, edges),
                          'g');
        const int32_t faces[2] = {id.face, -1};
        const int32_t vertices[2] = {id.vertex0 + k, id.vertex0 + (k + 1) % 3};
        put_fixture_entry(block, id.edge0 + k, GCO_EDGE, create_edge(EDGE_IDS, id.curve0 + k, 1, faces, vertices), 'g');
    }
    face* f = create_face(FACE_ARRAYS, id.solid, id.plane, 2, 4, 1);
    f->nedges[0] = 3;
    f->nedges[1] = 1;
    f->edgeptr[0] = id.edge0;
    f->edgeptr[1] = id.edge0 + 1;
    f->direction[1] = -1;
    f->edgeptr[2] = id.edge0 + 2;
    f->edgeptr[3] = -id.vertex0;
    put_fixture_entry(block, id.face, GCO_FACE, f, 'g');
    const int32_t shell_faces[1] = {1};
    const int32_t face_ids[1] = {id.face};
    put_fixture_entry(block, id.solid, GCO_BREP_OPEN, create_bsolid(BREP_SHELLS, 1, 1, shell_faces, face_ids), 'g');
    const int32_t members[2] = {id.point, id.solid};
    put_fixture_entry(block, id.detail, GCO_DETAIL, create_detail(DETAIL_MEMBERS, 2, members), 'n');
    const double transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
    put_fixture_entry(block, id.ditto, GCO_DITTO, create_ditto(DITTO_TRANSFORM, id.detail, 1.0, transform), 'n');
    const int32_t group_members[1] = {id.point};
    put_fixture_entry(block, id.group, GCO_GROUP, create_detail(GROUP_MEMBERS, 1, group_members), 'n');
    add_tag_attribute(block->items, id.detail, "detail");
    if (block->count < id.end) block->count = id.end;
    return id;
}
