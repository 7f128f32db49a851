// Face reversal: the loops keep their edges, each walked the other way round; and the turning
// over of a face's surface with its uv curves carried into the reversed parameters.
#include "blockops/face_reversal.h"

#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <utility>

namespace {

// Turns a face over: the surface, the sense of the face and its loops are reversed together, so
// that the uv curves stay on the reversed surface. reverse_face_orientation reads the surface's
// parameter range, reverses the surface by its type, reads the range again and lets
// reverse_gco_face flip and reorder the uses. It then carries the uv curves from the first range
// into the second. The order matters, because the mapping needs the range from both sides of the
// reversal.
int reversal_entry_type(const gco_data& e) { return e.header ? e.header->type : 0; }

int reversal_use_count(const face* f)
{
    int total = 0;
    for (int d = 0; f->nedges && d < f->ndom; ++d) total += f->nedges[d];
    return total;
}

}  // namespace

void reverse_gco_face(face** address)
{
    if (!address || !*address) return;
    face* f = *address;
    f->dirn = -f->dirn;
    int first = 0;
    for (int dom = 0; f->nedges && dom < f->ndom; ++dom) {
        int n = f->nedges[dom];
        for (int k = first; k < first + n; ++k) {
            if (f->direction) f->direction[k] = -f->direction[k];
            if (f->curvelist && f->curvelist[k]) reverse_pcurve(&f->curvelist[k]);
        }
        // Swapping inward from both ends reverses this domain only. With the negation above, uses
        // a, b, c with directions 1, 1, -1 become c, b, a with 1, -1, -1.
        for (int lo = first, hi = first + n - 1; lo < hi; ++lo, --hi) {
            if (f->edgeptr) std::swap(f->edgeptr[lo], f->edgeptr[hi]);
            if (f->direction) std::swap(f->direction[lo], f->direction[hi]);
            if (f->curvelist) std::swap(f->curvelist[lo], f->curvelist[hi]);
        }
        first += n;
    }
}

void reverse_face_surface(gco_data* entry)
{
    if (!entry || !entry->data) return;
    switch (reversal_entry_type(*entry)) {
        case GCO_PSURFACE: reverse_psurface_direction(static_cast<psurface*>(entry->data)); break;
        case GCO_TCYLINDER: reverse_tcylinder(static_cast<tcylinder*>(entry->data)); break;
        case GCO_SREVOLUTION: reverse_srevolution(static_cast<srevolution*>(entry->data)); break;
        case GCO_PLANE: reverse_plane(static_cast<plane*>(entry->data)); break;
        default: break;
    }
}

int reverse_face_orientation(gco_data* entries, int face_id)
{
    if (!entries || face_id < 0 || reversal_entry_type(entries[face_id]) != GCO_FACE || !entries[face_id].data)
        return -1;
    face* f = static_cast<face*>(entries[face_id].data);
    const int sid = f->surfid;
    const bool has_surface = sid >= 0 && entries[sid].data && entries[sid].header;
    const int surface_type = has_surface ? reversal_entry_type(entries[sid]) : 0;
    // Without a surface both ranges stay the unit square, which gives a factor of -1 and maps u to
    // 1 - u.
    double before[4] = {0, 0, 1, 1}, after[4] = {0, 0, 1, 1};
    if (has_surface) {
        get_surface_param_range(entries, sid, before);
        reverse_face_surface(&entries[sid]);
        get_surface_param_range(entries, sid, after);
    }
    reverse_gco_face(&f);
    // Every uv curve is carried over, those of degenerate uses too: they are part of their
    // loops and must stay where their neighbours meet them.
    const int total = reversal_use_count(f);
    const bool plane_surface = surface_type == GCO_PLANE;
    const double span = after[0] - after[2];
    const double factor = span != 0.0 ? (before[2] - before[0]) / span : 0.0;
    for (int k = 0; f->curvelist && k < total; ++k) {
        pcurve* c = f->curvelist[k];
        if (!c) continue;
        if (plane_surface) {
            c->origin[1] = -c->origin[1];
            for (int i = 0; i < c->npoints; ++i) c->points[i][1] = -c->points[i][1];
        } else if (factor != 0.0) {
            const double origin = (c->origin[0] - before[0]) * factor + after[2];
            // Points are stored relative to the origin, so each is made absolute, mirrored and
            // made relative again. With the u range 2 to 5 on both sides, an origin at 3 moves to
            // 4 and an offset of 0.5 becomes -0.5. The loop reads the old origin, so origin[0] may
            // change only after it.
            for (int i = 0; i < c->npoints; ++i)
                c->points[i][0] = (c->origin[0] + c->points[i][0] - before[0]) * factor + after[2] - origin;
            c->origin[0] = origin;
        }
        free_pcurve_aux(&c->aux);
    }
    return 0;
}
