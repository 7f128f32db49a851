// Block extent of the orientation pass.
#include "blockops/block_extent.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/ranges/entity_extents.h"
#include "model/assembly_records.h"

#include <cmath>

// Fraction of a detail's half diagonal by which a placed ditto's centre is widened.
static const double DITTO_BOX_SPREAD = 0.7;

// Samples of a pcurve's box: 251 normalised parameters .004 apart.
static const int PCURVE_BOX_SAMPLES = 251;

// Works in two stages: all samples are evaluated into a local array first, and the box grows only
// once the evaluation has succeeded. The result spans sampled points, so an extreme lying between
// two neighbouring samples is not seen exactly.
void add_sampled_pcurve_extent(gco_data* items, int gco_id, double* box)
{
    if (!items || gco_id < 0 || !items[gco_id].header || items[gco_id].header->type != GCO_PCURVE || !items[gco_id].data)
        return;
    double params[PCURVE_BOX_SAMPLES];
    // Dividing by 250, not 251, puts samples on both ends: k = 0 gives 0, k = 125 gives 0.5 and k
    // = 250 gives 1.
    for (int k = 0; k < PCURVE_BOX_SAMPLES; k++) params[k] = (double)k / (PCURVE_BOX_SAMPLES - 1);
    double points[3 * PCURVE_BOX_SAMPLES];
    if (eval_gco_curve(items, gco_id, PCURVE_BOX_SAMPLES, params, 1, points) != 0) {
        // A curve that cannot be evaluated still has its control points.
        add_pcurve_extent2(static_cast<const pcurve*>(items[gco_id].data), box);
        return;
    }
    for (int k = 0; k < PCURVE_BOX_SAMPLES; k++) extend_extent_by_point(points + 3 * k, box);
}

// The detail is measured in its own coordinates in a local box, because only its centre is then
// placed; the caller's box stays untouched until every check has passed.
void add_ditto_extent_approx(gco_data* items, int gco_id, int exclude, double* box)
{
    if (!items || gco_id < 0 || !items[gco_id].data) return;
    const ditto* d = static_cast<const ditto*>(items[gco_id].data);
    if (d->detail_id < 0) return;
    double detail_box[6];
    clear_extents(detail_box);
    add_detail_group_extent(items, d->detail_id, exclude, detail_box);
    double sides[3] = {detail_box[3] - detail_box[0], detail_box[4] - detail_box[1], detail_box[5] - detail_box[2]};
    // A cleared box has its minimum above its maximum, so a detail that added nothing shows
    // negative sides. A flat detail has a side of 0 and goes on.
    if (sides[0] < 0 || sides[1] < 0 || sides[2] < 0) return;
    double half = 0.5 * std::sqrt(sides[0] * sides[0] + sides[1] * sides[1] + sides[2] * sides[2]);
    if (half <= 0.0) return;
    double centre[3] = {0.5 * (detail_box[0] + detail_box[3]), 0.5 * (detail_box[1] + detail_box[4]),
                        0.5 * (detail_box[2] + detail_box[5])};
    const double* m = d->transform;
    double placed[3];
    // Points are row vectors: m[0..2] is the image of the x axis and m[9..11] the translation.
    // With rows (0,1,0), (-1,0,0), (0,0,1) and translation (10,0,0), centre (1,2,0) lands on
    // (8,1,0).
    for (int c = 0; c < 3; c++)
        placed[c] = centre[0] * m[c] + centre[1] * m[3 + c] + centre[2] * m[6 + c] + m[9 + c];
    // One spread for all axes makes the result a cube that does not depend on the rotation. Sides
    // 3, 4, 0 give half = 2.5 and spread = 1.75, a cube of side 3.5, so this is an estimate and
    // not a bound.
    double spread = DITTO_BOX_SPREAD * half;
    extend_extent_by_xyz(placed[0] - spread, placed[1] - spread, placed[2] - spread, box);
    extend_extent_by_xyz(placed[0] + spread, placed[1] + spread, placed[2] + spread, box);
}

void add_entity_extent(gco_data* items, int gco_id, double* box)
{
    if (!items || gco_id < 0 || !items[gco_id].header || items[gco_id].header->type != GCO_DITTO) return;
    add_ditto_extent_approx(items, gco_id, 0, box);
}

int compute_block_extent(gco_data* items, int count, char space_flag, int layer, double* box)
{
    (void)layer;
    clear_extents(box);
    // Null items skip the loop, so the box takes the default below and the result is still 0.
    for (int id = 0; items && id < count; id++) {
        const gco_data& e = items[id];
        if (e.he_id < 0 || !e.header || e.header->state == 'g' || e.header->space_flag != space_flag) continue;
        switch (e.header->type) {
        case GCO_DITTO: add_entity_extent(items, id, box); break;
        case GCO_PCURVE: add_sampled_pcurve_extent(items, id, box); break;
        case GCO_DIMENSION2:
            if (e.data) add_dimension2_graphics_extent(static_cast<const dimension2*>(e.data), box);
            break;
        case GCO_POINT: case GCO_CONIC: case GCO_STRING: case GCO_PSURFACE: case GCO_FACE:
        case GCO_BREP_CLOSED: case GCO_BREP_OPEN: case GCO_FSOL: case GCO_FSOL2: case GCO_TEXT: case GCO_DIMENSION:
        case GCO_XHATCH: case GCO_CST: case GCO_COMP_CRV: case GCO_GROUP:
            add_entity_extent_by_type(items, id, 0, box);
            break;
        // A detail itself ends here and adds nothing; its box comes in through the dittos that
        // place it.
        default: break;
        }
    }
    // One inverted axis is enough to replace all three. A box of a single point has equal limits
    // and is kept.
    if (box[0] > box[3] || box[1] > box[4] || box[2] > box[5])
        for (int k = 0; k < 3; k++) {
            box[k] = -1.0;
            box[3 + k] = 1.0;
        }
    return 0;
}
