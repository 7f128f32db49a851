/*
 * Takes one loop out of a face, or a whole face out of its solid, by compacting the flat arrays in
 * place, and also computes the extents of a uv curve. Deleting a face works from the outside in:
 * edges, vertices and curves used by nothing else go first, then the solid's face list is closed
 * up, then the surface goes if unshared, and last the face record, which the earlier steps still
 * read. Removing a loop touches only the face's own arrays and uv curves, not the edge or vertex
 * entries.
 */
#include "brep/validate/face_deletion.h"

#include "brep/validate/loop_walk.h"
#include "brep/validate/uv_curve_release.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"

namespace {

// Entry 0 is a real entry: work copies of a single solid keep the solid there.
int entry_type(gco_data* entries, int id)
{
    if (id < 0 || !entries[id].header || !entries[id].data || entries[id].he_id < 0) return 0;
    return entries[id].header->type;
}

int face_total_uses(const face* f)
{
    int n = 0;
    for (int d = 0; d < f->ndom; d++) n += f->nedges[d];
    return n;
}

// Drops the edge from a vertex's list and deletes the vertex once it has no edge left.
void release_edge_vertex(gco_data* entries, int vertex_id, int edge_id)
{
    if (entry_type(entries, vertex_id) != GCO_VERTEX) return;
    vertex* v = (vertex*)entries[vertex_id].data;
    remove_vertex_edge(v, edge_id);
    if (v->ncurves == 0) delete_entity(entries, vertex_id);
}

}  // namespace

void get_pcurve_uv_box(const pcurve* c, double* box)
{
    // Points are stored relative to the curve's origin, and at least one must exist. The box is u
    // min, v min, u max, v max.
    const double(*p)[4] = c->points;
    box[0] = box[2] = p[0][0] + c->origin[0];
    box[1] = box[3] = p[0][1] + c->origin[1];
    for (int i = 1; i < c->npoints; i++) {
        const double u = p[i][0] + c->origin[0], v = p[i][1] + c->origin[1];
        if (u < box[0]) box[0] = u;
        else if (u > box[2]) box[2] = u;
        if (v < box[1]) box[1] = v;
        else if (v > box[3]) box[3] = v;
    }
}

int remove_face_domain(int d, face* f)
{
    if (d < 0 || d >= f->ndom) {
        print_error_msg("Error - face domain removal is required for a non");
        print_error_msg("existing face domain\n");
        return -3;
    }
    int first = 0;
    for (int i = 0; i < d; i++) first += f->nedges[i];
    const int n = f->nedges[d], total = face_total_uses(f);
    // The curves are freed before the shift overwrites their pointers. With loops of 4, 3 and 2
    // uses, removing loop 1 frees slots 4 to 6 and moves 7 and 8 to 4 and 5.
    for (int k = first; k < first + n; k++) release_pcurve(&f->curvelist[k]);
    for (int k = first; k + n < total; k++) {
        f->edgeptr[k] = f->edgeptr[k + n];
        f->direction[k] = f->direction[k + n];
        f->curvelist[k] = f->curvelist[k + n];
    }
    // The shifted pointers still stand in the tail; clearing them leaves each curve with a single
    // owning slot.
    for (int k = total - n; k < total; k++) f->curvelist[k] = nullptr;
    for (int i = d; i + 1 < f->ndom; i++) f->nedges[i] = f->nedges[i + 1];
    f->ndom--;
    return 0;
}

int delete_solid_face(gco_data* entries, int face_id)
{
    face* f = face_of_entry(entries, face_id);
    if (!f) return -1;
    const int solid_id = f->solid;
    brep* b = solid_of_entry(entries, solid_id);
    if (!b || entries[solid_id].he_id < 0) return -2;
    int total = 0, shell = -1, pos = -1;
    for (int s = 0; s < b->nshells; s++) {
        for (int i = 0; i < b->nfaces[s] && pos < 0; i++)
            if (b->faceid[total + i] == face_id) {
                shell = s;
                pos = total + i;
            }
        total += b->nfaces[s];
    }
    // Nothing has been modified yet, so the error returns leave the model as it was.
    if (total == 0 || pos < 0) return -2;

    const int uses = face_total_uses(f);
    for (int k = 0; k < uses; k++) {
        const int id = f->edgeptr[k];
        if (id > 0) {
            if (entry_type(entries, id) != GCO_EDGE) continue;
            edge* e = (edge*)entries[id].data;
            // A seam edge can list this face twice: its first use lowers nface to 1, and its
            // second then reaches the branch that deletes the edge.
            if (e->nface == 2) {
                if (e->faceid[0] == face_id) e->faceid[0] = e->faceid[1];
                e->faceid[1] = -1;
                e->nface = 1;
            } else if (e->faceid[0] == face_id) {
                // The ids are copied out before any deletion.
                const int v0 = e->vertid[0], v1 = e->vertid[1], curve = e->curvid;
                release_edge_vertex(entries, v0, id);
                if (v1 != v0) release_edge_vertex(entries, v1, id);
                if (curve != solid_id && entry_type(entries, curve) != 0) delete_entity(entries, curve);
                delete_entity(entries, id);
            }
        } else if (id < 0 && entry_type(entries, -id) == GCO_VERTEX) {
            delete_entity(entries, -id);
        }
    }

    for (int i = pos; i + 1 < total; i++) b->faceid[i] = b->faceid[i + 1];
    b->nfaces[shell]--;
    b->complet = 1;
    entries[solid_id].header->type = GCO_BREP_OPEN;

    // The surface goes with the face only when no other live face of the solid still uses it.
    const int surface = f->surfid;
    // The list is already one shorter here, hence the bound total - 1.
    bool shared = false;
    for (int i = 0; i < total - 1 && !shared; i++) {
        const face* g = face_of_entry(entries, b->faceid[i]);
        if (b->faceid[i] != face_id && g && entries[b->faceid[i]].he_id >= 0 && g->surfid == surface) shared = true;
    }
    if (!shared && surface != solid_id && entry_type(entries, surface) != 0) delete_entity(entries, surface);
    delete_entity(entries, face_id);
    return 0;
}
