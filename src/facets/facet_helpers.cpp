#include "facets/facet_helpers.h"

#include "geom/eval/base/facet_spans.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/topology_records.h"

bool facet_entry_is(gco_data* entries, int id, int type)
{
    return id >= 0 && entries[id].header && entries[id].header->type == type && entries[id].data;
}

int face_entry_count(const face* f)
{
    int n = 0;
    for (int l = 0; l < f->ndom; ++l) n += f->nedges[l];
    return n;
}

int make_pcurve_distribution(const pcurve* p, pcurve_distribution* d)
{
    int size = 4 * (p->npoints + p->degree) + 4;
    d->t.assign(size, 0.0);
    d->n.assign(size, 0.0);
    d->flags.assign(size, 0);
    int count = 0;
    if (count_pcurve_span_points(p, d->n.data(), d->t.data(), d->flags.data(), &count) != 0) return -1;
    d->c = count;
    return 0;
}
