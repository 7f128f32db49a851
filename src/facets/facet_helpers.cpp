/*
 * Checks face entries, surfaces and curves before the facet generator evaluates them, and turns
 * pcurves into cumulative point counts. A face check runs from the face to its surface, to the
 * curve of each edge use and to the uv curves, and stops at the first bad record. Surfaces built
 * from other curves hand those curves to the same record checks. Absent records pass the soundness
 * checks, so presence has to be tested separately.
 */
#include "facets/facet_helpers.h"

#include "geom/eval/base/facet_spans.h"
#include "geom/eval/base/spline_record_checks.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>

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
    // The arrays are sized before anything is counted, from the point number and degree: 4 points
    // of degree 3 give 4 * 7 + 4 = 32 slots. On failure they stay allocated, but c keeps its
    // former value.
    int size = 4 * (p->npoints + p->degree) + 4;
    d->t.assign(size, 0.0);
    d->n.assign(size, 0.0);
    d->flags.assign(size, 0);
    int count = 0;
    if (count_pcurve_span_points(p, d->n.data(), d->t.data(), d->flags.data(), &count) != 0) return -1;
    d->c = count;
    return 0;
}

namespace {

// A circle or ellipse runs over at most one full turn: a longer range (or one that is not a
// number) describes no curve the facetter can sample in bounded time.
bool conic_range_is_sound(const conic* c)
{
    if (c->form != 'a' && c->form != 'e') return true;
    const double range = c->end_angle - c->start_angle;
    // The slack of about 7e-9 radians admits a full turn that rounding made slightly too long, and
    // the absolute value admits ranges that run backwards.
    return std::isfinite(range) && std::fabs(range) <= 2 * M_PI * (1 + 1e-9) + 1e-9;
}

bool generator_is_sound(const generator* g)
{
    if (!g || !g->curve) return true;
    if (g->curve_type == GCO_PCURVE) return check_pcurve_record(static_cast<const pcurve*>(g->curve)) == 0;
    if (g->curve_type == GCO_PSURFACE) return check_psurface_record(static_cast<const psurface*>(g->curve)) == 0;
    if (g->curve_type == GCO_CONIC) return conic_range_is_sound(static_cast<const conic*>(g->curve));
    return true;
}

}  // namespace

bool facet_geometry_is_sound(gco_data* entries, int id)
{
    if (id < 0 || !entries[id].header || !entries[id].data) return true;
    const void* d = entries[id].data;
    switch (entries[id].header->type) {
    case GCO_PCURVE: return check_pcurve_record(static_cast<const pcurve*>(d)) == 0;
    case GCO_CONIC: return conic_range_is_sound(static_cast<const conic*>(d));
    case GCO_PSURFACE: return check_psurface_record(static_cast<const psurface*>(d)) == 0;
    case GCO_TCYLINDER: {
        const tcylinder* t = static_cast<const tcylinder*>(d);
        return generator_is_sound(t->generator) && generator_is_sound(t->directrix);
    }
    case GCO_SREVOLUTION: return generator_is_sound(static_cast<const srevolution*>(d)->generator);
    case GCO_RSURFACE: {
        const rsurface* r = static_cast<const rsurface*>(d);
        return !r->curves || (generator_is_sound(r->curves[0]) && generator_is_sound(r->curves[1]));
    }
    default: return true;
    }
}

bool facet_face_is_sound(gco_data* entries, int face_id)
{
    const face* f = static_cast<const face*>(entries[face_id].data);
    if (!f) return true;
    if (!facet_geometry_is_sound(entries, f->surfid)) return false;
    const int n = face_entry_count(f);
    for (int k = 0; k < n; ++k) {
        // An entry of 0 or below names no edge, so no edge curve is checked, but the uv curve in
        // the same slot k still is.
        const int e = f->edgeptr ? f->edgeptr[k] : 0;
        if (e > 0 && entries[e].header && entries[e].header->type == GCO_EDGE && entries[e].data &&
            !facet_geometry_is_sound(entries, static_cast<const edge*>(entries[e].data)->curvid))
            return false;
        if (f->curvelist && f->curvelist[k] && check_pcurve_record(f->curvelist[k]) != 0) return false;
    }
    return true;
}
