// Record helpers shared by the surface solvers.
#include "brep/constraints/solver_records.h"

#include "brep/validate/uv_hermite_fit.h"

#include "brep/fitting/repair_trace.h"

#include "brep/constraints/shared_vertex_shifts.h"

#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/nurbs/base/curve_recognition.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "geom/eval/base/structure_dumps.h"
#include "model/surface_records.h"

// Gives the surface solvers their common operations on conics, edge-curve entities and constraint
// lists. A conic keeps its centre in its own rotated axes, so reading or rebuilding a frame always
// handles orientation and vertex together. A circle re-fix orients the new conic like the old
// edge, sets its angles from the vertices and then hands it to the entity, which frees the old
// record. Whatever needs the old curve must therefore run before the replacement.
void conic_model_frame(const conic* c, double* centre, double* x, double* y, double* n)
{
    const double v[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    apply_matrix_to_vector(v, &c->orient[0][0], centre, x, y, n);
}

int place_conic_frame(conic* c, const double* centre, const double* xaxis, const double* yside)
{
    double x[3], d[3], local[3], m[9];
    copy3(xaxis, x);
    copy3(yside, d);
    // The conic is written only after the frame has been built, so a degenerate pair of axes
    // leaves it as it was.
    if (to_local_frame(centre, x, d, local, m) != 0) return -1;
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 3; k++) c->orient[r][k] = m[3 * r + k];
    // The vertex is the centre in the new axes. With x along model y and y along model minus x,
    // the centre (0,5,0) is stored as (5,0,0).
    c->vertex.x = local[0];
    c->vertex.y = local[1];
    c->vertex.z = local[2];
    return 0;
}

srevolution* srev_with_axis(gco_data* gco, int id)
{
    if (!gco || id < 0 || !gco[id].header || !gco[id].data || gco[id].header->type != GCO_SREVOLUTION) return nullptr;
    srevolution* s = (srevolution*)gco[id].data;
    if (!s->axis || s->axis->nsections < 1 || s->axis->sections[0].npoints < 2 || !s->generator ||
        !s->generator->curve)
        return nullptr;
    return s;
}

void hold_vertex_on_curve(vertex_data& vd, int curve, int end)
{
    if (vd.ctype == 0) {
        vd.ctype = 1;
        vd.fix_ref1 = curve;
        vd.fix_end1 = end;
    } else {
        // Any ctype other than 0 ends here; the first reference stays and an earlier second one is
        // overwritten.
        vd.ctype = 3;
        vd.fix_ref2 = curve;
        vd.fix_end2 = end;
    }
}

void align_conic_sense(conic** c, const conic* ref)
{
    double rc[3], rx[3], ry[3], rn[3], cc[3], cx[3], cy[3], cn[3];
    conic_model_frame(ref, rc, rx, ry, rn);
    conic_model_frame(*c, cc, cx, cy, cn);
    // Reversal works through the caller's pointer, so go on with that pointer and not with a copy
    // taken before.
    if (dot3(cn, rn) < 0) reverse_conic(c);
}

int orient_circle_like_edge(gco_data* gco, conic** c, int curve, const double* p)
{
    if (gco[curve].header->type == GCO_CONIC) {
        align_conic_sense(c, (const conic*)gco[curve].data);
        return 0;
    }
    // The tangents are compared at the points nearest p, so p should lie close to both curves.
    double foot[3], s = 0, dist = 0, od[6], a = 0, cd[6];
    if (invert_point_on_gco_curve(gco, curve, p, foot, &s, &dist) != 0 || eval_gco_curve_derivs(gco, curve, 1, &s, 0, od) != 0 ||
        invert_point_on_conic_iter(*c, p, foot, &a, &dist) != 0 || eval_conic_points_derivs(*c, 1, &a, 0, cd) != 0)
        return -1;
    if (dot3(od + 3, cd + 3) < 0) reverse_conic(c);
    return 0;
}

void finish_circle_refix(gco_data* gco, int curve, conic* c, double a0, double a1, bool closed, const char* label)
{
    const double two_pi = 6.283185307179586;
    // A closed edge starting at 1 runs to 7.283; an open one from 5 to 1 also ends at 7.283. At
    // most one turn is added in the open case.
    if (closed) a1 = a0 + two_pi;
    if (a1 < a0) a1 += two_pi;
    c->start_angle = a0;
    c->end_angle = a1;
    // The comparison must precede the replacement, which frees the old record. It only silences
    // the trace; the entity takes c either way.
    const bool same = gco[curve].header->type == GCO_CONIC && same_conic((const conic*)gco[curve].data, c, 1e-8) == 1;
    if (fix_solid_trace && !same) {
        print_debug_msg("%s original edge\n", label);
        print_edge_curve_debug(gco, curve);
        print_debug_msg("%s modded edge\n", label);
        print_gco_conic(c);
    }
    replace_curve_entity_record(gco, curve, c, GCO_CONIC);
}

void free_curve_record_of_type(void* rec, int type)
{
    if (!rec) return;
    if (type == GCO_CONIC) {
        conic* c = (conic*)rec;
        free_conic(&c);
    } else if (type == GCO_STRING) {
        string* s = (string*)rec;
        free_string(&s);
    } else if (type == GCO_PCURVE) {
        pcurve* p = (pcurve*)rec;
        free_pcurve(&p);
    }
}

void replace_curve_entity_record(gco_data* gco, int curve, void* rec, int type)
{
    // The old type code selects how the record is freed, so it must be read before the new one is
    // stored. rec must not be the record the entity already holds, since that is freed here.
    free_curve_record_of_type(gco[curve].data, gco[curve].header->type);
    gco[curve].data = rec;
    gco[curve].header->type = type;
}

std::vector<int> shared_constraint_edges(const face_data& f, const edge_data* edges, int surf, int neighbour)
{
    std::vector<int> out;
    for (int k = 0; k < f.nedges; k++) {
        const int ei = f.edge_index ? f.edge_index[k] : -1;
        if (ei < 0) continue;
        // An edge with surf on both sides yields surf itself, so it is listed only when neighbour
        // is surf too.
        const int other = edges[ei].surf_id[0] == surf ? edges[ei].surf_id[1] : edges[ei].surf_id[0];
        if (other == neighbour) out.push_back(ei);
    }
    return out;
}

int single_before_constraint(const face_constraint_set& set)
{
    for (int i = 0; i < set.nconstraint && set.beforelist; i++)
        if (set.constraints[i].face_id == set.beforelist[0]) return i;
    return -1;
}

bool edge_curve_to_conic(gco_data* gco, int curve)
{
    if (gco[curve].header->type == GCO_PCURVE) {
        conic* arc = nullptr;
        if (convert_pcurve_to_arc((const pcurve*)gco[curve].data, 0.001, &arc) == 0 && arc) {
            // The pcurve is freed only once the arc exists; a failed conversion leaves the entity
            // unchanged.
            pcurve* old = (pcurve*)gco[curve].data;
            free_pcurve(&old);
            gco[curve].data = arc;
            gco[curve].header->type = GCO_CONIC;
        }
    }
    return gco[curve].header->type == GCO_CONIC;
}
