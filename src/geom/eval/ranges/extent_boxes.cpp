// Extent boxes: the box operations and the boxes of single curve, point and surface records
// from their defining points.
#include "geom/eval/ranges/extent_boxes.h"

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/geom_constants.h"
#include "model/curve_records.h"
#include "model/surface_records.h"

#include <cfloat>
#include <cmath>

namespace {

// Candidate angles are moved by whole turns from -6 pi to 6 pi to fall inside a conic's range.
const int TURN_TRIES = 7;
// Sample count of the conic forms without closed-form extremes.
const int CONIC_SAMPLES = 9;

} // namespace

// The inverted limits make the first point added replace all six values. Callers recognise a box
// that is still empty by its minimum exceeding its maximum.
void clear_extents(double* box)
{
    for (int k = 0; k < 3; k++) {
        box[k] = DBL_MAX;
        box[3 + k] = -DBL_MAX;
    }
}

void init_extents_empty(double* box)
{
    clear_extents(box);
}

void extend_extent_by_xyz(double x, double y, double z, double* box)
{
    const double p[3] = {x, y, z};
    // The two tests must stay independent: the first point in an empty box has to set both the
    // minimum and the maximum, which an else branch would prevent.
    for (int k = 0; k < 3; k++) {
        if (p[k] < box[k])
            box[k] = p[k];
        if (p[k] > box[3 + k])
            box[3 + k] = p[k];
    }
}

void extend_extent_by_point(const double* p, double* box)
{
    extend_extent_by_xyz(p[0], p[1], p[2], box);
}

// Merging an empty b changes nothing, since its limits never pass either test.
void merge_extents(double* a, const double* b)
{
    for (int k = 0; k < 3; k++) {
        if (b[k] < a[k])
            a[k] = b[k];
        if (b[3 + k] > a[3 + k])
            a[3 + k] = b[3 + k];
    }
}

void add_point_extent(const point* p, double* box)
{
    extend_extent_by_xyz(p->x, p->y, p->z, box);
}

void add_conic_extent(const conic* c, double* box)
{
    if (c->form == 'a' || c->form == 'e') {
        // Room for the two end angles and at most two extremes for each of the three axes.
        double angles[8];
        int n = 0;
        angles[n++] = c->start_angle;
        angles[n++] = c->end_angle;
        // Coordinate k varies as orient[k][0] cos t + r orient[k][1] sin t, up to a common factor,
        // so its extremes lie where tan t is r orient[k][1] / orient[k][0].
        const double r = c->form == 'e' ? c->hminor / c->hmajor : 1.0;
        for (int k = 0; k < 3; k++) {
            double t = std::atan2(r * c->orient[k][1], c->orient[k][0]);
            // The opposite extreme lies half a turn away, on the side towards the start of the
            // range.
            double candidates[2] = {t, c->start_angle > t ? t + PI : t - PI};
            for (double cand : candidates) {
                // The comparison can be strict because both end angles are already in the list.
                if (c->start_angle < cand && cand < c->end_angle) {
                    angles[n++] = cand;
                    continue;
                }
                // For a range of 3 pi/2 to 5 pi/2, the candidate 0 is outside but 0 + 2 pi fits
                // and is taken. The candidate pi fits after no shift and adds nothing.
                for (int m = 0; m < TURN_TRIES; m++) {
                    double shifted = cand + (2 * m - 6) * PI;
                    if (c->start_angle < shifted && shifted < c->end_angle) {
                        angles[n++] = shifted;
                        break;
                    }
                }
            }
        }
        double p[24];
        eval_conic_points(c, n, angles, 0, p);
        for (int i = 0; i < n; i++)
            extend_extent_by_point(p + 3 * i, box);
        return;
    }
    double t[CONIC_SAMPLES], p[3 * CONIC_SAMPLES];
    for (int i = 0; i < CONIC_SAMPLES; i++)
        t[i] = i / (CONIC_SAMPLES - 1.0);
    // When the evaluation fails the box is left as it was.
    if (eval_conic_points(c, CONIC_SAMPLES, t, 1, p) == 0)
        for (int i = 0; i < CONIC_SAMPLES; i++)
            extend_extent_by_point(p + 3 * i, box);
}

void add_string_extent(const string* s, double* box)
{
    for (int k = 0; k < s->nsections; k++)
        for (int i = 0; i < s->sections[k].npoints; i++)
            extend_extent_by_point(s->sections[k].points[i], box);
}

// Trimming is not considered, so a trimmed curve still contributes the poles of its whole length.
void add_pcurve_extent(const pcurve* c, double* box)
{
    for (int i = 0; i < c->npoints; i++)
        extend_extent_by_xyz(c->points[i][0] + c->origin[0], c->points[i][1] + c->origin[1],
                             c->points[i][2] + c->origin[2], box);
}

void add_pcurve_extent2(const pcurve* c, double* box)
{
    add_pcurve_extent(c, box);
}

void add_psurface_extent(const psurface* s, double* box)
{
    for (int r = 0; r < s->nrows; r++)
        for (int i = 0; i < s->ncols; i++)
            extend_extent_by_xyz(s->rows[r][i][0] + s->origin[0], s->rows[r][i][1] + s->origin[1],
                                 s->rows[r][i][2] + s->origin[2], box);
}
