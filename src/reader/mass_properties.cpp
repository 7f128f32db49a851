// Mass properties: MPROPS of closed solids from the surface integrals over their facets, and
// the volume-weighted sums of the solids of every detail.
//
// Solids are facetted by the facet generator; until it is part of this program a solid's
// mass properties cannot be computed and solid_mass_properties reports the failure.
#include "reader/mass_properties.h"

#include "blockops/block_copy.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/settings.h"

#include <cmath>

// Facet tolerances below this many model units (scaled by units_factor) are unusable for the
// integrals; the default then is MPROPS_DEFAULT_TOL_MM millimetres.
static const double MPROPS_SMALLEST_TOL_MM = 1e-8;
static const double MPROPS_DEFAULT_TOL_MM = 0.1;

void facet_subexpressions(double a, double b, double c, double* f1, double* f2, double* f3) {
    double t0 = a + b;
    double t1 = a * a;
    double t2 = t1 + b * t0;   // a^2 + ab + b^2
    *f1 = t0 + c;
    *f2 = t2 + c * *f1;
    *f3 = a * t1 + b * t2 + c * *f2;
}

int integrate_facets(const ogl_fsurf* blocks, int n_blocks, double out[5]) {
    double i0 = 0.0, i1 = 0.0, i2 = 0.0, i3 = 0.0, area = 0.0;
    for (int b = 0; b < n_blocks; b++) {
        const ogl_fsurf& block = blocks[b];
        for (int f = 0; f < block.nfacets; f++) {
            const ogl_facet& facet = block.facets[f];
            if (facet.nloops < 1 || !facet.loops || facet.loops[0] < 3) continue;
            const double* corner[3];
            for (int k = 0; k < 3; k++) corner[k] = block.points + 3 * facet.loops[1 + k];
            double e1[3], e2[3], n[3];
            for (int k = 0; k < 3; k++) {
                e1[k] = corner[1][k] - corner[0][k];
                e2[k] = corner[2][k] - corner[0][k];
            }
            n[0] = e1[1] * e2[2] - e1[2] * e2[1];
            n[1] = e1[2] * e2[0] - e1[0] * e2[2];
            n[2] = e1[0] * e2[1] - e1[1] * e2[0];
            double f1[3], f2[3], f3[3];
            for (int k = 0; k < 3; k++)
                facet_subexpressions(corner[0][k], corner[1][k], corner[2][k], &f1[k], &f2[k], &f3[k]);
            i0 += n[0] * f1[0];
            i1 += n[0] * f2[0];
            i2 += n[1] * f2[1];
            i3 += n[2] * f2[2];
            area += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2.0;
        }
    }
    double volume = i0 / 6.0;
    out[0] = volume;
    out[1] = area;
    // A mesh that encloses no volume has no centroid of its volume: the origin stands for it.
    bool has_volume = volume != 0.0 && std::isfinite(volume);
    out[2] = has_volume ? i1 / 24.0 / volume : 0.0;
    out[3] = has_volume ? i2 / 24.0 / volume : 0.0;
    out[4] = has_volume ? i3 / 24.0 / volume : 0.0;
    return 0;
}

int solid_mass_properties(gco_data* items, int solid_id, double out[5]) {
    gco_block copy = {nullptr, 0, 0, 0};
    if (copy_brep_block(items, solid_id, &copy) != 0) {
        print_error_msg("Error: Unable to copy given Solid to lgco_block\n");
        return -1;
    }
    free_gco_block(&copy);
    for (int k = 0; k < 5; k++) out[k] = 0.0;
    // No facet generator: the solid's faces cannot be facetted.
    return -1;
}

static bool is_live_entity(const gco_data& entry, int type) {
    return entry.he_id >= 0 && entry.header && entry.header->type == type;
}

int set_all_mprops(gco_block* block) {
    double saved_tol = facet_tol;
    double smallest = units_factor > 0.0 ? MPROPS_SMALLEST_TOL_MM / units_factor : MPROPS_SMALLEST_TOL_MM;
    if (facet_tol < smallest) facet_tol = units_factor > 0.0 ? MPROPS_DEFAULT_TOL_MM / units_factor : MPROPS_DEFAULT_TOL_MM;
    if (mprops_tol > 0.0) facet_tol = mprops_tol;
    for (int id = 0; id < block->count; id++) {
        if (!is_live_entity(block->items[id], GCO_BREP_CLOSED)) continue;
        int position;
        if (find_attribute(block->items, id, ATTR_KEY_MPROPS, &position) == 0) continue;
        double values[5];
        if (solid_mass_properties(block->items, id, values) != 0) {
            print_error_msg("Error: Unable to calc mprops for solid gco %d\n", id);
            continue;
        }
        add_double_array_attribute(block->items, id, ATTR_KEY_MPROPS, "MPROPS", 5, values);
    }
    facet_tol = saved_tol;
    return 0;
}

int set_detail_mprops(gco_block* block) {
    for (int id = 0; id < block->count; id++) {
        gco_data& entry = block->items[id];
        if (!is_live_entity(entry, GCO_DETAIL) || !entry.data) continue;
        const detail* record = static_cast<const detail*>(entry.data);
        double sum[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
        int taken = 0;
        for (int m = 0; m < record->num_ents; m++) {
            int member = record->items[m];
            if (member < 0 || member >= block->count || !is_live_entity(block->items[member], GCO_BREP_CLOSED)) continue;
            double values[5];
            if (get_mprops_attribute(block->items, member, values) != 0) continue;
            if (taken == 0) {
                for (int k = 2; k < 5; k++) sum[k] = values[k];
            } else if (sum[0] + values[0] != 0.0) {
                double weight = values[0] / (sum[0] + values[0]);
                for (int k = 2; k < 5; k++) sum[k] += weight * (values[k] - sum[k]);
            }
            sum[0] += values[0];
            sum[1] += values[1];
            taken++;
        }
        if (taken > 0) set_mprops_attribute(block->items, id, sum, 5);
    }
    return 0;
}
