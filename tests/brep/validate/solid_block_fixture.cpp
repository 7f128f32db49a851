/*
 * Builds B-rep solids entry by entry in a gco block: add appends a record with its own header and
 * returns its id, and the vertex, edge and face builders go through it. Edges and faces are made
 * without links to their users; add_solid later walks the loops of its faces and fills those links
 * in. So curves and vertices come before the edges that use them, edges before faces, and faces
 * before the solid.
 */
#include "brep/validate/solid_block_fixture.h"

#include "geom/eval/ranges/curve_extents.h"

#include <algorithm>
#include <cstdlib>

int SolidBlock::add(int type, void* record)
{
    // Growing may move the items, so the reference below is taken after it.
    if (block.count >= block.capacity) increase_gco_block_size(&block, 32);
    const int id = block.count++;
    gco_data& e = block.items[id];
    e.he_id = id;
    e.mark = -1;
    e.header = create_entity_header(600, type, 0, 'm', 'y', 'y', 'n');
    e.data = record;
    return id;
}

int SolidBlock::add_vertex(double x, double y, double z)
{
    vertex* v = create_vertex(-1);
    v->org[0] = x;
    v->org[1] = y;
    v->org[2] = z;
    v->solid = -1;
    return add(GCO_VERTEX, v);
}

int SolidBlock::add_edge(int curve_type, void* curve)
{
    const int curve_id = add(curve_type, curve);
    double ends[6] = {0, 0, 0, 0, 0, 0};
    get_gco_curve_end_points(entries(), curve_id, ends);
    const int v0 = add_vertex(ends[0], ends[1], ends[2]);
    // Ends that agree to 1e-9 share one vertex: a full circle gets vertid {v0, v0}.
    const bool closed = std::abs(ends[0] - ends[3]) + std::abs(ends[1] - ends[4]) + std::abs(ends[2] - ends[5]) < 1e-9;
    const int v1 = closed ? v0 : add_vertex(ends[3], ends[4], ends[5]);
    const int32_t faces[2] = {-1, -1};
    const int32_t verts[2] = {v0, v1};
    return add(GCO_EDGE, create_edge(EDGE_IDS, curve_id, 0, faces, verts));
}

int SolidBlock::add_edge(int curve_type, void* curve, int v0, int v1)
{
    const int curve_id = add(curve_type, curve);
    const int32_t faces[2] = {-1, -1};
    const int32_t verts[2] = {v0, v1};
    return add(GCO_EDGE, create_edge(EDGE_IDS, curve_id, 0, faces, verts));
}

int SolidBlock::add_face(int surface, const std::vector<std::vector<loop_use>>& loops)
{
    int total = 0;
    for (const auto& l : loops) total += (int)l.size();
    face* f = create_face(FACE_ARRAYS, -1, surface, (int)loops.size(), total, 1);
    int k = 0;
    // edgeptr and direction run on over the loops: loops of 1 and 2 uses give nedges 1, 2 and fill
    // places 0, 1, 2.
    for (size_t l = 0; l < loops.size(); l++) {
        f->nedges[l] = (int)loops[l].size();
        for (const loop_use& u : loops[l]) {
            f->edgeptr[k] = u.id;
            f->direction[k] = u.direction;
            k++;
        }
    }
    return add(GCO_FACE, f);
}

int SolidBlock::reserve()
{
    const int id = add(GCO_NONE, nullptr);
    free_entity_header(&block.items[id].header);
    return id;
}

int SolidBlock::add_solid(const std::vector<int>& faces, int slot)
{
    const int32_t n = (int32_t)faces.size();
    std::vector<int32_t> ids(faces.begin(), faces.end());
    brep* record = create_bsolid(BREP_SHELLS, 0, 1, &n, ids.data());
    int solid = slot;
    if (slot < 0) {
        solid = add(GCO_BREP_CLOSED, record);
    } else {
        block.items[slot].header = create_entity_header(600, GCO_BREP_CLOSED, 0, 'm', 'y', 'y', 'n');
        block.items[slot].data = record;
    }
    for (int fid : faces) {
        face* f = face_of(fid);
        f->solid = solid;
        block.items[f->surfid].header->state = 'g';
        int total = 0;
        for (int d = 0; d < f->ndom; d++) total += f->nedges[d];
        for (int k = 0; k < total; k++) {
            const int id = f->edgeptr[k];
            // A negative id is a vertex loop; 0 stands for no edge and gets no links.
            if (id < 0) vertex_of(-id)->solid = solid;
            if (id <= 0) continue;
            edge* e = edge_of(id);
            // A seam used twice by one face fills both places with that face.
            if (e->nface < 2) e->faceid[e->nface++] = fid;
            block.items[e->curvid].header->state = 'g';
            for (int j = 0; j < 2; j++) {
                if (j == 1 && e->vertid[1] == e->vertid[0]) break;
                vertex* v = vertex_of(e->vertid[j]);
                v->solid = solid;
                // The second use of a seam finds its vertices already listing it.
                if (std::find(v->edgelist, v->edgelist + v->ncurves, id) == v->edgelist + v->ncurves) {
                    v->edgelist = (int32_t*)realloc(v->edgelist, sizeof(int32_t) * (v->ncurves + 1));
                    v->edgelist[v->ncurves++] = id;
                }
            }
        }
    }
    return solid;
}
