// Splitting line strings, pcurves and conics at a parameter into their entry and a free one.
#include "geom/nurbs/entities/curve_splitting.h"

#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/gco_entries.h"
#include "model/relations.h"

#include <initializer_list>

namespace {

// The entry holds a record of the type and the free entry is empty.
bool can_split(const gco_data* entries, int index, int free_index, int type)
{
    if (!entries || index < 0 || free_index < 0 || index == free_index)
        return false;
    const gco_data& e = entries[index];
    const gco_data& f = entries[free_index];
    return e.header && e.header->type == type && e.data && !f.data && !f.header && !f.relations
           && !f.attributes;
}

// Fills the free entry with copies of the source's header, relations and attributes, its
// he_id, and the record (taken over). -1 (free entry left empty, record freed) on failure.
int fill_free_entry(gco_data* entries, int index, int free_index, void* record)
{
    gco_data& src = entries[index];
    gco_data& dst = entries[free_index];
    dst.header = copy_entity_header(&src.header);
    bool ok = dst.header != nullptr;
    if (ok && check_gco_object(GCO_RELATIONS_CODE, &src.relations) == 0) {
        dst.relations = copy_relations(&src.relations);
        ok = dst.relations != nullptr;
    }
    if (ok && check_gco_object(GCO_ATTRIBUTES_CODE, &src.attributes) == 0) {
        dst.attributes = copy_attributes(&src.attributes);
        ok = dst.attributes != nullptr;
    }
    if (!ok) {
        release_entry_contents(entries, free_index);
        // The record goes by the source's type: the free entry may have no header to tell it.
        gco_data holder = src;
        holder.data = record;
        free_entity_data(&holder, 0);
        return -1;
    }
    dst.data = record;
    dst.he_id = src.he_id;
    return 0;
}

} // namespace

int split_line_at_fraction(gco_data* entries, int index, int free_index, double t)
{
    if (!can_split(entries, index, free_index, GCO_STRING))
        return -1;
    string* s = (string*)entries[index].data;
    if (s->nsections != 1 || !s->sections || s->sections[0].npoints < 2)
        return -1;
    string* copy = copy_string(&s);
    if (!copy)
        return -1;
    if (s->sections[0].npoints > 2) {
        // A polyline's parameter runs evenly over its segments: each part keeps its own
        // points and ends at the cut.
        string* first = copy_string(&s);
        if (!first || cut_string_to_range(first, 0.0, t) != 0 || cut_string_to_range(copy, t, 1.0) != 0) {
            if (first)
                free_string(&first);
            free_string(&copy);
            return -1;
        }
        if (fill_free_entry(entries, index, free_index, copy) != 0) {
            free_string(&first);
            return -1;
        }
        free_string(&s);
        entries[index].data = first;
        return 0;
    }
    double (*p)[3] = s->sections[0].points;
    double mid[3];
    for (int k = 0; k < 3; k++)
        mid[k] = (1.0 - t) * p[0][k] + t * p[1][k];
    if (fill_free_entry(entries, index, free_index, copy) != 0)
        return -1;
    for (int k = 0; k < 3; k++) {
        p[1][k] = mid[k];
        copy->sections[0].points[0][k] = mid[k];
    }
    return 0;
}

int split_pcurve_at_param(gco_data* entries, int index, int free_index, double u)
{
    if (!can_split(entries, index, free_index, GCO_PCURVE))
        return -1;
    pcurve* source = (pcurve*)entries[index].data;
    // Both parts are cut on copies, so that a failure changes nothing.
    pcurve* first = copy_pcurve(&source);
    pcurve* second = first ? copy_pcurve(&source) : nullptr;
    int rc = second ? 0 : -1;
    if (rc == 0) {
        for (pcurve* part : {first, second}) {
            if (!part->trim) {
                // An untrimmed curve runs over its knot range.
                const int nk = source->npoints + source->degree - 1;
                const bool knots = source->form == 'n' && source->knots && nk > 0;
                part->extents[0] = knots ? source->knots[0] : 0.0;
                part->extents[1] = knots ? source->knots[nk - 1] : (double)(source->npoints - source->degree);
            }
            part->trim = 1;
        }
        first->extents[1] = u;
        second->extents[0] = u;
        rc = trim_pcurve_to_range(&first);
        if (rc == 0)
            rc = trim_pcurve_to_range(&second);
    }
    if (rc == 0)
        rc = fill_free_entry(entries, index, free_index, second);
    else if (second)
        free_pcurve(&second);
    if (rc != 0) {
        if (first)
            free_pcurve(&first);
        return -1;
    }
    free_pcurve(&source);
    entries[index].data = first;
    return 0;
}

int split_conic_at_angle(gco_data* entries, int index, int free_index, double angle)
{
    if (!can_split(entries, index, free_index, GCO_CONIC))
        return -1;
    conic* c = (conic*)entries[index].data;
    conic* copy = copy_conic(&c);
    if (!copy || fill_free_entry(entries, index, free_index, copy) != 0)
        return -1;
    c->end_angle = angle;
    copy->start_angle = angle;
    return 0;
}
