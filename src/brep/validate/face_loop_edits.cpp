/*
 * Edits a face's loops when an edge use loses its edge, either by deleting the use or by keeping
 * it as a degenerate one. Uses of all loops share flat arrays, so k counts over the whole face
 * while position counts within a loop.
 */
#include "brep/validate/face_loop_edits.h"

#include "brep/validate/loop_walk.h"
#include "brep/validate/topology_utils.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "model/curve_records.h"
#include "model/topology_records.h"

void remove_face_loop_use(face* f, int loop, int k)
{
    int total = 0;
    for (int d = 0; d < f->ndom; d++) total += f->nedges[d];
    if (f->curvelist && f->curvelist[k]) free_pcurve(&f->curvelist[k]);
    for (int i = k; i + 1 < total; i++) {
        f->edgeptr[i] = f->edgeptr[i + 1];
        f->direction[i] = f->direction[i + 1];
        if (f->curvelist) f->curvelist[i] = f->curvelist[i + 1];
    }
    // The last pointer has been moved down one slot; clearing the old slot keeps the curve from
    // being owned twice.
    if (f->curvelist && total > 0) f->curvelist[total - 1] = nullptr;
    f->nedges[loop]--;
    // An emptied loop is dropped: counts {4, 1, 3} become {4, 3} when loop 1 loses its use.
    if (f->nedges[loop] == 0) {
        for (int d = loop; d + 1 < f->ndom; d++) f->nedges[d] = f->nedges[d + 1];
        f->ndom--;
    }
}

int remove_edge_from_face_loops(face* f, int edge_id)
{
    int loop = -1, position = -1, index = -1;
    if (!f || find_edge_in_face_loops(f, edge_id, &loop, &position, &index) != 0) return -1;
    remove_face_loop_use(f, loop, index);
    return 0;
}

void make_degenerate_loop_use(face* f, int loop, int position, int k)
{
    f->edgeptr[k] = 0;
    if (!f->curvelist || !f->curvelist[k]) return;
    const int first = face_loop_first_use(f, loop);
    const int n = f->nedges[loop];
    const int prev = first + (position + n - 1) % n, next = first + (position + 1) % n;
    double pe[6], ne[6];
    // Without both neighbours' end points the old uv curve stays. Otherwise a line from the
    // previous curve's end to the next one's start replaces it.
    if (!f->curvelist[prev] || !f->curvelist[next] || get_pcurve_end_points(f->curvelist[prev], pe) != 0 ||
        get_pcurve_end_points(f->curvelist[next], ne) != 0)
        return;
    free_pcurve(&f->curvelist[k]);
    create_uv_line_pcurve(pe[3], pe[4], ne[0], ne[1], &f->curvelist[k]);
}
