// Building the psurface sample cache: distinct knots, sample parameters pulled off the
// boundary, and iso pcurves at a thinned subset of the samples (denser where an iso curve
// shows that the surface bends within its spans).
#include "geom/eval/base/psurface_sample_cache.h"

#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/pcurve_sample_cache.h"
#include "geom/eval/base/psurface_net.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/surface_records.h"

#include <cstdlib>
#include <cstring>

namespace {

// End samples move this fraction of their knot span inward, off the boundary (where a
// collapsed side would give a point-like iso curve).
const double END_SAMPLE_INSET = 0.001;
// Directions with fewer distinct knots than this get the span midpoints as extra samples
// (rational surfaces, and Bezier-like directions of high degree).
const int COARSE_KNOT_COUNT = 5;
const int HIGH_DEGREE = 3;
// Sample counts at which the thinning step grows (step 2 up to 9 samples, 4 from 20 on).
const int STEP2_MAX_SAMPLES = 9;
const int STEP4_MIN_SAMPLES = 20;

// One direction of the cache under construction.
struct direction_samples {
    int count = 0;      // distinct knots
    double* values = nullptr;
    int* mults = nullptr;
    int factor = 1;
    int nsamples = 0;
    double* samples = nullptr;
    pcurve** curves = nullptr;
    int step = 1;
};

int distinct_knots(const psurface* s, int direction, direction_samples* d)
{
    const int degree = direction == 1 ? s->degree_u : s->degree_v;
    const int poles = direction == 1 ? s->ncols : s->nrows;
    if (s->form == 'n') {
        const double* knots = direction == 1 ? s->uknots : s->vknots;
        get_knot_multiplicities(knots, poles + degree - 1, &d->count, &d->values, &d->mults);
        return d->values && d->count >= 2 ? 0 : -1;
    }
    return make_knot_values_and_mults(degree, poles, &d->count, &d->values, &d->mults);
}

int fill_samples(direction_samples* d)
{
    const int n = d->count;
    d->nsamples = d->factor == 2 ? 2 * n - 1 : n;
    d->samples = static_cast<double*>(gco_malloc(sizeof(double) * d->nsamples));
    d->curves = static_cast<pcurve**>(gco_calloc(d->nsamples, sizeof(pcurve*)));
    double* moved = static_cast<double*>(gco_malloc(sizeof(double) * n));
    if (!d->samples || !d->curves || !moved) {
        // The record's free routine reads the sample values: unfilled arrays never reach it.
        std::free(d->samples);
        std::free(d->curves);
        std::free(moved);
        d->samples = nullptr;
        d->curves = nullptr;
        return -1;
    }
    std::memcpy(moved, d->values, sizeof(double) * n);
    moved[0] = END_SAMPLE_INSET * d->values[1] + (1.0 - END_SAMPLE_INSET) * d->values[0];
    moved[n - 1] = END_SAMPLE_INSET * d->values[n - 2] + (1.0 - END_SAMPLE_INSET) * d->values[n - 1];
    if (d->factor == 1) {
        std::memcpy(d->samples, moved, sizeof(double) * n);
    } else {
        d->samples[0] = moved[0];
        for (int i = 1; i < n; i++) {
            d->samples[2 * i - 1] = 0.5 * (moved[i - 1] + moved[i]);
            d->samples[2 * i] = moved[i];
        }
    }
    std::free(moved);
    const int m = d->nsamples;
    if (m < COARSE_KNOT_COUNT || d->factor == 2)
        d->step = 1;
    else if (m <= STEP2_MAX_SAMPLES)
        d->step = 2;
    else if (m >= STEP4_MIN_SAMPLES)
        d->step = 4;
    else
        d->step = 3;
    return 0;
}

// Builds the projection samples of a cached iso curve. True when they show that the curve
// bends within its knot spans (more samples than distinct knots), so that the other
// direction must be sampled at every knot. A curve whose samples cannot be built stays
// without them and changes nothing.
bool iso_curve_is_refined(pcurve* c)
{
    return build_pcurve_sample_cache(c) == 0 && c->aux && c->aux->nsamples > c->aux->nvalues;
}

// Extracts the iso curves of direction dir (1 constant u) at every step-th sample below the
// last and at the last; a refined curve sets *other_step to 1. -1 on a failed extraction.
int extract_main_curves(const psurface* s, int dir, direction_samples* d, int* other_step)
{
    const int m = d->nsamples;
    for (int i = 0; i < m - 1; i += d->step) {
        if (get_nsurface_iso_pcurve(s, dir, d->samples[i], 0, &d->curves[i]) != 0)
            return -1;
        if (iso_curve_is_refined(d->curves[i]))
            *other_step = 1;
    }
    return get_nsurface_iso_pcurve(s, dir, d->samples[m - 1], 0, &d->curves[m - 1]);
}

// Extracts the curves skipped by the thinning once the step has become 1; failures leave
// null slots.
void fill_in_curves(const psurface* s, int dir, direction_samples* d, int* other_step)
{
    if (d->nsamples < 3 || d->curves[1] || d->step != 1)
        return;
    for (int i = 1; i < d->nsamples - 1; i++) {
        if (d->curves[i])
            continue;
        if (get_nsurface_iso_pcurve(s, dir, d->samples[i], 0, &d->curves[i]) != 0) {
            d->curves[i] = nullptr;
            continue;
        }
        if (iso_curve_is_refined(d->curves[i]))
            *other_step = 1;
    }
}

// Hands the arrays of d over to the record; d keeps them as views for the extraction.
void move_into_record(const direction_samples& d, int* count, double** values, int** mults,
                      double** samples, pcurve*** curves, int* nsamples)
{
    *count = d.count;
    *nsamples = d.samples ? d.nsamples : 0;
    *values = d.values;
    *mults = d.mults;
    *samples = d.samples;
    *curves = d.curves;
}

}   // namespace

int build_psurface_sample_cache(psurface* s)
{
    free_psurface_aux(&s->aux);
    psurface_aux* aux = static_cast<psurface_aux*>(gco_calloc(1, sizeof(psurface_aux)));
    if (!aux)
        return -1;
    s->aux = aux;
    direction_samples du, dv;
    int rc = 0;
    if (distinct_knots(s, 1, &du) != 0 || distinct_knots(s, 2, &dv) != 0) {
        rc = -1;
    } else {
        const bool coarse = s->rational > 0 || (du.count == 2 && s->degree_u > HIGH_DEGREE) ||
                            (dv.count == 2 && s->degree_v > HIGH_DEGREE);
        if (coarse) {
            du.factor = du.count < COARSE_KNOT_COUNT ? 2 : 1;
            dv.factor = dv.count < COARSE_KNOT_COUNT ? 2 : 1;
        }
        if (fill_samples(&du) != 0 || fill_samples(&dv) != 0)
            rc = -1;
    }
    // The arrays go into the record at once, so that its free routine releases them on
    // every failure path below.
    move_into_record(du, &aux->nu, &aux->uvalues, &aux->umults, &aux->usamples, &aux->ucurves, &aux->nusamples);
    move_into_record(dv, &aux->nv, &aux->vvalues, &aux->vmults, &aux->vsamples, &aux->vcurves, &aux->nvsamples);
    if (rc != 0 || extract_main_curves(s, 1, &du, &dv.step) != 0 ||
        extract_main_curves(s, 2, &dv, &du.step) != 0) {
        free_psurface_aux(&s->aux);
        return -1;
    }
    fill_in_curves(s, 1, &du, &dv.step);
    fill_in_curves(s, 2, &dv, &du.step);
    return 0;
}
