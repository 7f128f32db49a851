// Entity extents: the boxes of faces, B-rep and facetted solids, composite curves, details,
// groups and placed instances (dittos, through their accumulated transforms), the per-type
// step and the range walk over a block. The box operations and the boxes of single records
// are in extent_boxes.cpp, those of annotations in annotation_extents.cpp.
#include "geom/eval/ranges/entity_extents.h"

#include "geom/eval/base/curve_transforms.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/fsol_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

bool has_exclusion(gco_data* items, int gco_id)
{
    const attributes* list = items[gco_id].attributes;
    if (!list)
        return false;
    for (int i = 0; i < list->count; i++)
        if (list->items[i].key == EXTENTS_EXCLUDE_KEY && list->items[i].value_type == 'i')
            return true;
    return false;
}

bool member_counts(gco_data* items, int id, int exclude)
{
    return items[id].he_id >= 0 && items[id].header && !(exclude && has_exclusion(items, id));
}

void add_curve_entity(gco_data* items, int id, double* box)
{
    gco_data& e = items[id];
    if (!e.header || !e.data)
        return;
    switch (e.header->type) {
    case GCO_CONIC: add_conic_extent((const conic*)e.data, box); break;
    case GCO_STRING: add_string_extent((const string*)e.data, box); break;
    case GCO_PCURVE: add_pcurve_extent((const pcurve*)e.data, box); break;
    default: break;
    }
}

// A member measured on its own, untransformed (the types a detail's members may have).
void add_member_box(gco_data* items, int id, int exclude, double* box)
{
    gco_data& e = items[id];
    switch (e.header->type) {
    case GCO_GROUP:
        add_detail_group_extent(items, id, exclude, box);
        break;
    case GCO_POINT:
    case GCO_CONIC:
    case GCO_STRING:
    case GCO_PCURVE:
    case GCO_PSURFACE:
    case GCO_BREP_CLOSED:
    case GCO_BREP_OPEN:
    case GCO_FSOL:
    case GCO_FSOL2:
    case GCO_COMP_CRV:
    case GCO_CST:
        add_entity_extent_by_type(items, id, exclude, box);
        break;
    default:
        break;
    }
}

const double IDENTITY[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// The details and groups the walk is inside of, outermost first. A GCO file can hold a detail
// or group that contains itself through dittos or groups; on a path such a container is
// measured once, and the repeat adds nothing (the extents are those of what is reachable).
std::vector<int> containers_on_path;
// Whether the current walk (a block range, or one call from outside it) reported a cycle.
bool cycle_reported = false;
bool in_block_walk = false;

// Marks a detail or group as entered for the lifetime of the visit; a container already on
// the path is not entered, and the first such repeat of a walk is reported.
class ContainerVisit {
public:
    ContainerVisit(gco_data* items, int gco_id)
        : entered_(std::find(containers_on_path.begin(), containers_on_path.end(), gco_id) ==
                   containers_on_path.end())
    {
        if (entered_) {
            containers_on_path.push_back(gco_id);
            return;
        }
        if (!cycle_reported)
            print_warn_msg("WARN : %s %d contains itself through its dittos or groups - its extents are taken once\n",
                           items[gco_id].header->type == GCO_GROUP ? "group" : "detail", gco_id);
        cycle_reported = true;
    }
    ~ContainerVisit()
    {
        if (!entered_)
            return;
        containers_on_path.pop_back();
        if (containers_on_path.empty() && !in_block_walk)
            cycle_reported = false;
    }
    ContainerVisit(const ContainerVisit&) = delete;
    ContainerVisit& operator=(const ContainerVisit&) = delete;
    bool entered() const { return entered_; }

private:
    bool entered_;
};

} // namespace

void add_face_extent(gco_data* items, int face_id, double* box)
{
    const face* f = (const face*)items[face_id].data;
    if (!f)
        return;
    int use = 0;
    for (int d = 0; d < f->ndom; d++)
        for (int k = 0; k < f->nedges[d]; k++, use++) {
            int edge_id = f->edgeptr[use];
            if (edge_id <= 0 || !items[edge_id].data)
                continue;
            add_curve_entity(items, ((const edge*)items[edge_id].data)->curvid, box);
        }
}

void add_brep_extent(gco_data* items, int brep_id, double* box)
{
    const brep* b = (const brep*)items[brep_id].data;
    if (!b)
        return;
    int total = 0;
    for (int s = 0; s < b->nshells; s++)
        total += b->nfaces[s];
    for (int i = 0; i < total; i++)
        add_face_extent(items, b->faceid[i], box);
}

void add_fsol_extent(gco_data* items, int fsol_id, double* box)
{
    const fsol* f = (const fsol*)items[fsol_id].data;
    if (!f)
        return;
    const int layout = get_fsol_data_layout(&items[fsol_id]);
    const int n = layout == 1 ? f->nverts / 2 : layout == 2 ? f->nverts / 3 : f->nverts;
    for (int i = 0; i < n; i++)
        extend_extent_by_point(f->verts[i], box);
}

void add_fsol2_extent(gco_data* items, int fsol_id, double* box)
{
    const fsol2* f = (const fsol2*)items[fsol_id].data;
    if (!f)
        return;
    for (int i = 0; i < f->nverts; i++)
        extend_extent_by_point(f->verts[i], box);
}

void add_comp_crv_extent(gco_data* items, int gco_id, double* box)
{
    const comp_crv* cc = (const comp_crv*)items[gco_id].data;
    if (!cc)
        return;
    for (int i = 0; i < cc->ncurves; i++) {
        double member[6];
        clear_extents(member);
        add_curve_entity(items, cc->curves[i], member);
        merge_extents(box, member);
    }
}

void add_detail_group_extent(gco_data* items, int gco_id, int exclude, double* box)
{
    gco_data& e = items[gco_id];
    if (!e.header || !e.data || (e.header->type != GCO_DETAIL && e.header->type != GCO_GROUP))
        return;
    ContainerVisit visit(items, gco_id);
    if (!visit.entered())
        return;
    const detail* d = (const detail*)e.data;
    for (int i = 0; i < d->num_ents; i++) {
        int id = d->items[i];
        if (!member_counts(items, id, exclude))
            continue;
        if (items[id].header->type == GCO_DITTO)
            add_ditto_extent(items, id, IDENTITY, box);
        else
            add_member_box(items, id, exclude, box);
    }
}

void add_detail_extent_via_dittos(gco_data* items, int gco_id, const double* matrix, int exclude,
                                  double* box)
{
    gco_data& e = items[gco_id];
    if (!e.header || !e.data || (e.header->type != GCO_DETAIL && e.header->type != GCO_GROUP))
        return;
    ContainerVisit visit(items, gco_id);
    if (!visit.entered())
        return;
    const detail* d = (const detail*)e.data;
    for (int i = 0; i < d->num_ents; i++) {
        int id = d->items[i];
        if (!member_counts(items, id, exclude))
            continue;
        if (items[id].header->type == GCO_DITTO) {
            add_ditto_extent_with_matrix(items, id, matrix, 0, box);
            continue;
        }
        double member[6];
        clear_extents(member);
        add_member_box(items, id, exclude, member);
        // A member without geometry has nothing to map (its empty box would widen the target
        // to the whole range of doubles).
        if (member[0] > member[3])
            continue;
        // Every corner of the member's box is mapped: under a rotation that is not about a
        // coordinate axis two opposite corners do not bound the turned box.
        for (int c = 0; c < 8; c++) {
            const double corner[3] = {member[(c & 1) ? 3 : 0], member[(c & 2) ? 4 : 1], member[(c & 4) ? 5 : 2]};
            double mapped[3];
            for (int k = 0; k < 3; k++)
                mapped[k] = corner[0] * matrix[k] + corner[1] * matrix[3 + k] + corner[2] * matrix[6 + k] + matrix[9 + k];
            extend_extent_by_xyz(mapped[0], mapped[1], mapped[2], box);
        }
    }
}

void add_ditto_extent_with_matrix(gco_data* items, int gco_id, const double* parent, int exclude,
                                  double* box)
{
    gco_data& e = items[gco_id];
    if (!e.header || !e.data || e.header->type != GCO_DITTO)
        return;
    const ditto* dt = (const ditto*)e.data;
    if (dt->detail_id < 0)
        return;
    // Composite rotation rows s (D M), formed as D (M / n) scaled by n s, n = |first row of M|.
    const double n = std::sqrt(parent[0] * parent[0] + parent[1] * parent[1] + parent[2] * parent[2]);
    double m_unit[9], composite[12];
    for (int k = 0; k < 9; k++)
        m_unit[k] = parent[k] / n;
    mult_matrix_3x3(dt->transform, m_unit, composite);
    for (int k = 0; k < 9; k++)
        composite[k] *= n * dt->scale;
    const double* t = dt->transform + 9;
    for (int k = 0; k < 3; k++)
        composite[9 + k] = t[0] * parent[k] + t[1] * parent[3 + k] + t[2] * parent[6 + k] + parent[9 + k];
    add_detail_extent_via_dittos(items, dt->detail_id, composite, exclude, box);
}

void add_ditto_extent(gco_data* items, int gco_id, const double* parent, double* box)
{
    add_ditto_extent_with_matrix(items, gco_id, parent, 0, box);
}

void add_entity_extent_by_type(gco_data* items, int gco_id, int exclude, double* box)
{
    gco_data& e = items[gco_id];
    if (!e.header || !e.data)
        return;
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    switch (e.header->type) {
    case GCO_POINT: add_point_extent((const point*)e.data, box); break;
    case GCO_CONIC: add_conic_extent((const conic*)e.data, box); break;
    case GCO_STRING: add_string_extent((const string*)e.data, box); break;
    case GCO_PCURVE: add_pcurve_extent((const pcurve*)e.data, box); break;
    case GCO_PSURFACE: add_psurface_extent((const psurface*)e.data, box); break;
    case GCO_TEXT: add_text_extent((const text*)e.data, box); break;
    case GCO_DIMENSION: add_dimension_extent((const dimension*)e.data, box); break;
    case GCO_DIMENSION2: add_dimension2_extent((const dimension2*)e.data, box); break;
    case GCO_XHATCH: add_xhatch_extent((const xhatch*)e.data, box); break;
    case GCO_CST: add_cst_extent((const cst*)e.data, box); break;
    case GCO_FACE: add_face_extent(items, gco_id, box); break;
    case GCO_BREP_CLOSED:
    case GCO_BREP_OPEN: add_brep_extent(items, gco_id, box); break;
    case GCO_FSOL: add_fsol_extent(items, gco_id, box); break;
    case GCO_DITTO: add_ditto_extent(items, gco_id, identity, box); break;
    case GCO_COMP_CRV: add_comp_crv_extent(items, gco_id, box); break;
    case GCO_GROUP: add_detail_group_extent(items, gco_id, exclude, box); break;
    case GCO_FSOL2: add_fsol2_extent(items, gco_id, box); break;
    default: break;
    }
}

void get_entity_extents(gco_data* items, int first, int end, char space_flag, int header_extra,
                        int exclude, double* box)
{
    clear_extents(box);
    // One report of a self-containing detail or group for the whole range.
    cycle_reported = false;
    in_block_walk = true;
    for (int id = first; id < end; id++) {
        gco_data& e = items[id];
        if (e.he_id < 0 || !e.header || e.header->state == 'g' || e.header->space_flag != space_flag)
            continue;
        if (exclude && has_exclusion(items, id))
            continue;
        if (space_flag != 'm' && e.header->header_extra != header_extra)
            continue;
        add_entity_extent_by_type(items, id, exclude, box);
    }
    in_block_walk = false;
    cycle_reported = false;
    if (box[0] > box[3])
        for (int k = 0; k < 3; k++) {
            box[k] = -1.0;
            box[3 + k] = 1.0;
        }
}

void get_block_extents(gco_data* items, int count, char space_flag, int header_extra,
                       double* box)
{
    get_entity_extents(items, 0, count, space_flag, header_extra, 0, box);
}
