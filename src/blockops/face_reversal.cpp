// Face reversal: the loops keep their edges, each walked the other way round.
#include "blockops/face_reversal.h"

#include "geom/eval/ranges/curve_cut_reverse.h"
#include "model/topology_records.h"

#include <utility>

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
        for (int lo = first, hi = first + n - 1; lo < hi; ++lo, --hi) {
            if (f->edgeptr) std::swap(f->edgeptr[lo], f->edgeptr[hi]);
            if (f->direction) std::swap(f->direction[lo], f->direction[hi]);
            if (f->curvelist) std::swap(f->curvelist[lo], f->curvelist[hi]);
        }
        first += n;
    }
}
