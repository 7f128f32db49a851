// Mass values of details and of the design, read from their attribute or combined from the
// closed solids below them.
#include "blockops/mass_properties.h"

#include "model/assembly_records.h"
#include "model/attributes.h"

// Largest MPROPS attribute accepted; its first five values are used.
static const int max_mprops_values = 20;

static int entry_type(const gco_data& e)
{
    return e.header ? static_cast<int>(e.header->type) : 0;
}

int get_mass_properties_attr(gco_data* items, int gco_id, double* values)
{
    if (!items || gco_id < 0) return -1;
    int type = entry_type(items[gco_id]);
    if (type != GCO_DETAIL && type != GCO_DITTO && type != GCO_DESIGN) return -1;
    int position = -1;
    if (find_attribute(items, gco_id, ATTR_KEY_MPROPS, &position) != 0) return -1;
    const attribute& a = items[gco_id].attributes->items[position];
    // Fewer than five values cannot give a volume, an area and a centre.
    if (a.value_type != 'd' || !a.values || a.nvalues < 5 || a.nvalues > max_mprops_values) return -1;
    for (int k = 0; k < 5; ++k) values[k] = a.values[k].d;
    return 0;
}

// Running totals of the summation.
struct mass_sum {
    double volume = 0, area = 0, centre[3] = {0, 0, 0};
    int solids = 0;
};

static void add_solid(gco_data* items, int id, mass_sum* sum)
{
    double v[5];
    if (get_mprops_attribute(items, id, v) != 0) return;
    sum->volume += v[0];
    sum->area += v[1];
    if (sum->solids++ == 0) {
        for (int k = 0; k < 3; ++k) sum->centre[k] = v[2 + k];
        return;
    }
    // Running volume-weighted mean; with no volume so far the centre stays where it is.
    if (sum->volume == 0.0) return;
    for (int k = 0; k < 3; ++k) sum->centre[k] += (v[2 + k] - sum->centre[k]) * (v[0] / sum->volume);
}

int sum_detail_mass_properties(gco_block* block, int gco_id, double* values)
{
    if (!block || !block->items || gco_id < 0 || gco_id >= block->count) return -1;
    gco_data* items = block->items;
    mass_sum sum;
    int type = entry_type(items[gco_id]);
    if (type == GCO_DETAIL) {
        const detail* d = static_cast<const detail*>(items[gco_id].data);
        if (!d || d->num_ents <= 0 || !d->items) return -1;
        for (int k = 0; k < d->num_ents; ++k) {
            int id = d->items[k];
            if (id >= 0 && id < block->count && entry_type(items[id]) == GCO_BREP_CLOSED) add_solid(items, id, &sum);
        }
    } else if (type == GCO_DESIGN) {
        for (int id = 0; id < block->count; ++id) {
            const gco_data& e = items[id];
            if (!e.header || e.header->state != 'n') continue;
            if (e.header->type == GCO_DITTO) break;   // the instances are summed by their details
            if (e.header->type == GCO_BREP_CLOSED) add_solid(items, id, &sum);
        }
    } else {
        return -1;
    }
    if (sum.solids == 0) return -1;
    values[0] = sum.volume;
    values[1] = sum.area;
    for (int k = 0; k < 3; ++k) values[2 + k] = sum.centre[k];
    return 0;
}
