#include "brep/repair/repair_solid_fixture.h"

#include "geom/eval/geom_test_support.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

UnitsScope::UnitsScope(double factor) : saved_(units_factor) { units_factor = factor; }
UnitsScope::~UnitsScope() { units_factor = saved_; }

RepairModel::RepairModel()
{
    increase_gco_block_size(&block, 32);
    block.items[0].header = create_entity_header(0, 0, 0, 0, 0, 0, 0);
    block.count = 1;
}

RepairModel::~RepairModel() { free_gco_block(&block); }

int RepairModel::add(int type, void* rec)
{
    if (block.count >= block.capacity) increase_gco_block_size(&block, 32);
    const int id = block.count++;
    gco_data& e = block.items[id];
    e.he_id = 1000 + id;
    e.mark = -1;
    e.header = create_entity_header(HEADER_CREATE_FIELDS, type, 1, 'm', 'y', 'y', 'g');
    e.data = rec;
    return id;
}

int RepairModel::add_vertex(double x, double y, double z)
{
    const double p[3] = {x, y, z};
    return add(GCO_VERTEX, create_vertex(VERTEX_EDGES, p, -1, 0, (const int32_t*)nullptr));
}

int RepairModel::add_line_edge(int v0, int v1)
{
    const double* a = record<vertex>(v0)->org;
    const double* b = record<vertex>(v1)->org;
    const int curve = add(GCO_STRING, make_string({a[0], a[1], a[2], b[0], b[1], b[2]}));
    const int32_t faces[2] = {-1, -1};
    const int32_t verts[2] = {v0, v1};
    return add(GCO_EDGE, create_edge(EDGE_IDS, curve, 0, faces, verts));
}

void cube_edge_pair(int k, int* a, int* b)
{
    // Four edges along each axis: the axis bit clear at a, set at b.
    const int axis = k / 4, rest = k % 4;
    const int bit = 1 << axis;
    const int o1 = 1 << ((axis + 1) % 3), o2 = 1 << ((axis + 2) % 3);
    *a = ((rest & 1) ? o1 : 0) | ((rest & 2) ? o2 : 0);
    *b = *a | bit;
}

static void append_vertex_edge(vertex* v, int edge_id)
{
    int32_t* list = (int32_t*)realloc(v->edgelist, sizeof(int32_t) * (v->ncurves + 1));
    list[v->ncurves++] = edge_id;
    v->edgelist = list;
}

cube_ids build_cube(RepairModel& m, double size, cube_surface_kind kind, bool open)
{
    cube_ids ids;
    for (int k = 0; k < 8; k++)
        ids.vertices[k] = m.add_vertex(size * (k & 1), size * ((k >> 1) & 1), size * ((k >> 2) & 1));
    for (int k = 0; k < 12; k++) {
        int a, b;
        cube_edge_pair(k, &a, &b);
        ids.edges[k] = m.add_line_edge(ids.vertices[a], ids.vertices[b]);
        append_vertex_edge(m.record<vertex>(ids.vertices[a]), ids.edges[k]);
        append_vertex_edge(m.record<vertex>(ids.vertices[b]), ids.edges[k]);
    }
    std::vector<int32_t> face_list;
    for (int f = 0; f < 6; f++) {
        ids.faces[f] = ids.surfaces[f] = -1;
        const int axis = f / 2, side = f % 2;
        if (open && f == 5) continue;
        const int b = (axis + 1) % 3, c = (axis + 2) % 3;
        double org[3] = {0, 0, 0}, ub[3] = {0, 0, 0}, uc[3] = {0, 0, 0}, normal[3] = {0, 0, 0};
        org[axis] = side * size;
        ub[b] = 1;
        uc[c] = 1;
        normal[axis] = side ? 1 : -1;
        // u, v directions whose cross product is the outward normal.
        const double* udir = side ? ub : uc;
        const double* vdir = side ? uc : ub;
        if (kind == CUBE_PLANES) {
            const double d = -(normal[0] * org[0] + normal[1] * org[1] + normal[2] * org[2]);
            ids.surfaces[f] = m.add(GCO_PLANE, create_plane(PLANE_FRAME, normal[0], normal[1], normal[2], d, org,
                                                            udir, vdir));
        } else {
            std::vector<double> poles;
            for (int j = 0; j < 2; j++)
                for (int i = 0; i < 2; i++) {
                    for (int k = 0; k < 3; k++) poles.push_back(org[k] + size * (i * udir[k] + j * vdir[k]));
                    poles.push_back(1);
                }
            ids.surfaces[f] = m.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2, poles, {0, 1}, {0, 1}, 0));
        }
        // Corners counter-clockwise about the outward normal: (0,0), (1,0), (1,1), (0,1) in
        // (b, c) for the far side, reversed for the near side.
        int corners[4];
        const int cb = 1 << b, cc = 1 << c, ca = side ? (1 << axis) : 0;
        const int ring[4] = {0, cb, cb | cc, cc};
        for (int k = 0; k < 4; k++) corners[k] = ca | ring[side ? k : (4 - k) % 4];
        face* fc = create_face(FACE_ARRAYS, -1, ids.surfaces[f], 1, 4, 1);
        fc->nedges[0] = 4;
        ids.faces[f] = m.add(GCO_FACE, fc);
        for (int k = 0; k < 4; k++) {
            const int p = corners[k], q = corners[(k + 1) % 4];
            for (int e = 0; e < 12; e++) {
                int a, bb;
                cube_edge_pair(e, &a, &bb);
                if (!((a == p && bb == q) || (a == q && bb == p))) continue;
                fc = m.record<face>(ids.faces[f]);
                fc->edgeptr[k] = ids.edges[e];
                fc->direction[k] = a == p ? 1 : -1;
                edge* ed = m.record<edge>(ids.edges[e]);
                ed->faceid[ed->nface++] = ids.faces[f];
            }
        }
        face_list.push_back(ids.faces[f]);
    }
    const int32_t counts[1] = {(int32_t)face_list.size()};
    ids.solid = m.add(open ? GCO_BREP_OPEN : GCO_BREP_CLOSED,
                      create_bsolid(BREP_SHELLS, open ? 1 : 0, 1, counts, face_list.data()));
    for (int f = 0; f < 6; f++)
        if (ids.faces[f] >= 0) m.record<face>(ids.faces[f])->solid = ids.solid;
    for (int k = 0; k < 8; k++) m.record<vertex>(ids.vertices[k])->solid = ids.solid;
    return ids;
}
