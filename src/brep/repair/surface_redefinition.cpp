// Surface redefinition for the solid fix: conversions to the solver's forms, regularised
// definitions written back, plane origins moved into their faces.
#include "brep/repair/surface_redefinition.h"

#include "brep/constraints/generator_pcurves.h"
#include "brep/constraints/surface_definitions.h"
#include "brep/fitting/constraint_records.h"
#include "brep/validate/repair_entities.h"
#include "brep/fitting/repair_trace.h"
#include "brep/repair/direction_regularisation.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/loop_walk.h"
#include "geom/eval/inversion/srevolution_snap.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/ranges/surface_trim.h"
#include "geom/eval/ranges/swept_to_psurface.h"
#include "geom/nurbs/conversions/analytic_to_srev.h"
#include "geom/nurbs/conversions/psurface_simple_forms.h"
#include "geom/nurbs/conversions/psurface_to_srev.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Gives surface entry id a new record of a new type, the old record released.
void redef_replace_surface(gco_block* block, int id, void* record, int type)
{
    // The release works from the entry itself, so it has to run before the new pointer is stored,
    // or the new record would be the one released. Pointers to the old record held by a caller are
    // dead after this call.
    free_entity_data(block->items, id);
    block->items[id].data = record;
    block->items[id].header->type = (int8_t)type;
}

// The face ids of all shells of the solid, in shell order.
std::vector<int> redef_solid_faces(gco_block* block, int solid_id)
{
    std::vector<int> out;
    int type = repair_entity_type(block, solid_id);
    if (type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) return out;
    const brep* b = (const brep*)block->items[solid_id].data;
    if (!b || !b->nfaces || !b->faceid) return out;
    // faceid is one flat list over all shells, so k is not reset per shell: with nfaces {6, 4} the
    // second shell reads entries 6 to 9.
    int k = 0;
    for (int s = 0; s < b->nshells; s++)
        for (int i = 0; i < b->nfaces[s]; i++, k++) out.push_back(b->faceid[k]);
    return out;
}

// The value tells redefine_solid_surfaces what to do next: nothing, rebuild the face's uv curves,
// or rebuild them and then trim the new surface to the face.
enum { REDEF_NONE = 0, REDEF_OTHER = 1, REDEF_TRIMMED_ANALYTIC = 2 };

// The conversions of one face's surface; which change came last.
int redef_convert_surface(gco_block* block, int s, double T, double t)
{
    int last = REDEF_NONE;
    int type = repair_entity_type(block, s);
    if (type == GCO_RSURFACE) {
        psurface* ps = nullptr;
        if (convert_rsurface_to_psurface_tol((const rsurface*)block->items[s].data, t, &ps) == 0 && ps) {
            redef_replace_surface(block, s, ps, GCO_PSURFACE);
            last = REDEF_OTHER;
            // Updating the type sends the new psurface through the tests below, so a ruled surface
            // can end as a tabulated cylinder or a surface of revolution in a single call.
            type = GCO_PSURFACE;
        }
    }
    if (type == GCO_PSURFACE) {
        const psurface* ps = (const psurface*)block->items[s].data;
        tcylinder* tc = nullptr;
        srevolution* sr = nullptr;
        // The tabulated cylinder is tried first and the surface of revolution when that fails. If
        // neither fits, the psurface stays, and last still reports a ruled surface converted
        // above.
        if (convert_psurface_to_tcylinder(ps, &tc, t) == 0 && tc) {
            redef_replace_surface(block, s, tc, GCO_TCYLINDER);
            if (fix_solid_trace) print_debug_msg("Psurface %d defined as tcyl\n", s);
            last = REDEF_OTHER;
        } else if (convert_psurface_to_srev(ps, &sr, t) == 0 && sr) {
            redef_replace_surface(block, s, sr, GCO_SREVOLUTION);
            if (fix_solid_trace) print_debug_msg("Psurface %d defined as srev\n", s);
            int uflags = 0, vflags = 0;
            double box[4];
            // The snap has to stay the first operand of the && so that it runs whether or not
            // tracing is on. Its failure is merely traced, and the surface of revolution remains
            // in the block.
            if (snap_srevolution_generator_to_axis(sr, T, &uflags, &vflags, box) != 0 && fix_solid_trace)
                print_debug_msg("Error in degen srev calcs\n");
            last = REDEF_OTHER;
        }
        return last;
    }
    // The analytic surfaces as surfaces of revolution; all but the sphere are trimmed to their
    // face afterwards.
    struct analytic_conversion {
        int type;
        const char* name;
        int last;
    };
    static const analytic_conversion conversions[] = {{GCO_SPHERE, "Sphere", REDEF_OTHER},
                                                      {GCO_TORUS, "Torus", REDEF_TRIMMED_ANALYTIC},
                                                      {GCO_CONE, "Cone", REDEF_TRIMMED_ANALYTIC},
                                                      {GCO_CYLINDER, "Cylinder", REDEF_TRIMMED_ANALYTIC}};
    for (const analytic_conversion& c : conversions) {
        // type keeps its value from before the loop, so at most one row matches even though the
        // entry has become a surface of revolution by then.
        if (type != c.type) continue;
        void* rec = block->items[s].data;
        srevolution* sr = nullptr;
        int rc = -1;
        if (type == GCO_SPHERE) rc = convert_sphere_to_srev((sphere*)rec, &sr);
        else if (type == GCO_TORUS) rc = convert_torus_to_srev((torus*)rec, &sr);
        else if (type == GCO_CONE) rc = convert_cone_to_srev((cone*)rec, &sr);
        else rc = convert_cylinder_to_srev((cylinder*)rec, &sr);
        // A failed conversion leaves the entry with its old record and type, and the function
        // returns REDEF_NONE.
        if (rc != 0 || !sr) break;
        redef_replace_surface(block, s, sr, GCO_SREVOLUTION);
        if (fix_solid_trace) print_debug_msg("%s %d redefined as srev\n", c.name, s);
        last = c.last;
    }
    return last;
}

// Releases every uv curve of the face and builds its curvelist again.
void redef_rebuild_curvelist(gco_block* block, int face_id)
{
    // The uv curves are expressed in the surface's parameters, so they no longer fit once the
    // surface gets another form or range. A face without a curvelist is left without one here.
    face* f = (face*)repair_record(block, face_id, GCO_FACE);
    if (!f || !f->curvelist) return;
    const int n = face_use_count(f);
    for (int i = 0; i < n; i++)
        if (f->curvelist[i]) free_pcurve(&f->curvelist[i]);
    make_face_curvelist(block->items, face_id);
}

}  // namespace

int convert_rsurface_to_psurface_tol(const rsurface* s, double t, psurface** out)
{
    *out = nullptr;
    // Both generators are needed. The caller's pointer has been cleared by now, so each failure
    // return leaves it null.
    if (!s || !s->curves || !s->curves[0] || !s->curves[1]) return -1;
    pcurve* c1 = nullptr;
    pcurve* c2 = nullptr;
    if (curve_to_pcurve_tol(s->curves[0], t, &c1) != 0 || !c1) return -1;
    if (curve_to_pcurve_tol(s->curves[1], t, &c2) != 0 || !c2) {
        free_pcurve(&c1);
        return -1;
    }
    // The ruling joins two curves of equal degree. The lower one is made again from its original
    // generator at the higher degree: with degrees 1 and 3, c1 is released and rebuilt at degree
    // 3.
    if (c1->degree != c2->degree) {
        const int lower = c1->degree < c2->degree ? 0 : 1;
        // low is a reference to c1 or c2 itself, so releasing and rebuilding through it updates
        // the variable that the ruling and the cleanup use later.
        pcurve*& low = lower == 0 ? c1 : c2;
        const int degree = lower == 0 ? c2->degree : c1->degree;
        free_pcurve(&low);
        if (curve_to_pcurve_of_degree(s->curves[lower], degree, &low) != 0 || !low) {
            if (c1) free_pcurve(&c1);
            if (c2) free_pcurve(&c2);
            return -1;
        }
    }
    // Reversing the first curve swaps which of its ends is joined to the start of the second
    // curve.
    if (s->jdir == 1) reverse_pcurve(&c1);
    psurface* ps = nullptr;
    const int rc = create_ruled_psurface(c1, c2, &ps);
    // Both curves are released whatever the ruling returned; from here on ps is the sole result.
    free_pcurve(&c1);
    free_pcurve(&c2);
    if (rc == 0 && ps) {
        *out = ps;
        return 0;
    }
    print_error_msg("Error in conversion of ruled surface to psurface %d\n", rc);
    return -1;
}

int trim_srev_to_face_box(gco_block* block, int face_id)
{
    face* f = (face*)repair_record(block, face_id, GCO_FACE);
    if (!f) return -1;
    srevolution* sr = (srevolution*)repair_record(block, f->surfid, GCO_SREVOLUTION);
    if (!sr || !sr->generator) return -1;
    const int gtype = sr->generator->curve_type;
    if (gtype != GCO_CONIC && gtype != GCO_STRING) return -1;
    // The uv box is taken from the face's uv curves, so a missing curvelist has to be built first.
    if (!f->curvelist && make_face_curvelist(block->items, face_id) != 0) return -1;
    double box[4];
    if (get_face_uv_extents(f, box) != 0) return -1;
    // The box holds umin, vmin, umax, vmax. A face from u 0.2 to 0.8 needs no trim, while one from
    // 0 to 0.5 goes on, because touching either bound counts as well.
    if (box[0] > 0 && box[2] < 1) return 0;
    // The v range is trimmed after a successful u trim, and for a conic generator alone. When the
    // u trim fails, v_trim is 0 and the result is still -1 through u_trim.
    const int u_trim = trim_gco_surface_u_range(block->items, f->surfid, box[0], box[2]);
    const int v_trim =
        u_trim == 0 && gtype == GCO_CONIC ? trim_gco_surface_v_range(block->items, f->surfid, box[1], box[3]) : 0;
    // The trim may give the generator a new parameter range: the face's uv curves are made
    // again so that the face stays where it was.
    redef_rebuild_curvelist(block, face_id);
    return u_trim == 0 && v_trim == 0 ? 0 : -1;
}

int build_surface_definition(gco_block* block, int face_id, double t, surface_definition* def, int* codes)
{
    // A missing face or another surface type returns 0 with def and codes untouched, so the caller
    // has to pass them in already cleared. A plane fills no codes.
    face* f = (face*)repair_record(block, face_id, GCO_FACE);
    if (!f) return 0;
    switch (repair_entity_type(block, f->surfid)) {
    case GCO_TCYLINDER: return tcyl_surface_definition(block->items, f->surfid, t, def, codes);
    case GCO_SREVOLUTION: return srev_surface_definition(block->items, f->surfid, t, def, codes);
    case GCO_PLANE: return plane_surface_definition(block->items, f->surfid, t, def);
    default: return 0;
    }
}

int apply_surface_definition(gco_block* block, int surf_id, double t, const surface_definition* def,
                             const int* codes)
{
    // def and codes have to be the ones built for this same surface, because the type read here
    // selects how they are interpreted. Of the codes, the first alone is passed on.
    switch (repair_entity_type(block, surf_id)) {
    case GCO_TCYLINDER: return apply_tcyl_vector_prefix(block->items, surf_id, t, def, codes[0]);
    case GCO_SREVOLUTION: return apply_srev_axis_prefix(block->items, surf_id, t, def, codes[0]);
    case GCO_PLANE: return apply_plane_prefix(block->items, surf_id, def);
    default: return 0;
    }
}

int shift_plane_origin_to_face(gco_block* block, int face_id)
{
    face* f = (face*)repair_record(block, face_id, GCO_FACE);
    if (!f) return 0;
    plane* p = (plane*)repair_record(block, f->surfid, GCO_PLANE);
    double box[4];
    if (!p || get_face_uv_extents(f, box) != 0) return 0;
    const double umin = box[0], vmin = box[1], umax = box[2], vmax = box[3];
    // The box is far when its nearer bound is more than one box width from zero: v from 10 to 12
    // gives 10 > 2, v from 1 to 3 gives 1 > 2 and stays. A box containing zero cannot qualify, as
    // its nearer bound is at most half the width away.
    const bool far_v = std::fmin(std::fabs(vmin), std::fabs(vmax)) > vmax - vmin;
    const bool far_u = std::fmin(std::fabs(umin), std::fabs(umax)) > umax - umin;
    if (!far_u && !far_v) return 0;
    // The shift goes to the middle in both directions, even when the box is far in one of them.
    const double uc = (umin + umax) / 2, vc = (vmin + vmax) / 2;
    double org[3];
    for (int k = 0; k < 3; k++) org[k] = p->org[k] + uc * p->uvec[k] + vc * p->vvec[k];
    if (fix_solid_trace) {
        print_debug_msg("Plane definition - face extents shift of org\n");
        print_debug_msg("                   From %-.8f, %-.8f, %-.8f\n", p->org[0], p->org[1], p->org[2]);
        print_debug_msg("                    to  %-.8f, %-.8f, %-.8f\n", org[0], org[1], org[2]);
    }
    for (int k = 0; k < 3; k++) p->org[k] = org[k];
    if (f->curvelist) {
        const int n = face_use_count(f);
        for (int i = 0; i < n; i++)
            if (f->curvelist[i]) {
                // Taking the shift off the curves keeps their points in space: with u from 10 to
                // 12 the origin moves by 11 uvec and the curves then run from -1 to 1.
                f->curvelist[i]->origin[0] -= uc;
                f->curvelist[i]->origin[1] -= vc;
            }
    }
    return 0;
}

int redefine_solid_surfaces(gco_block* block, int solid_id, double T)
{
    // The steps depend on their order: all surfaces are converted first, then all definitions are
    // built, regularised together and written back, and the plane origins move last.
    const std::vector<int> faces = redef_solid_faces(block, solid_id);
    const int n = (int)faces.size();
    if (n == 0) return 0;
    const double t = T * .1;
    std::vector<int> seen_surfaces;
    for (int i = 0; i < n; i++) {
        face* f = (face*)repair_record(block, faces[i], GCO_FACE);
        if (!f) continue;
        const int s = f->surfid;
        // A negative type means that the face has no usable surface entry.
        if (repair_entity_type(block, s) < 0) continue;
        const int last = redef_convert_surface(block, s, T, t);
        if (last == REDEF_NONE) continue;
        // The rebuild has to precede the trim, because the trim takes its uv box from these curves
        // and they must already match the new surface of revolution.
        redef_rebuild_curvelist(block, faces[i]);
        if (last == REDEF_TRIMMED_ANALYTIC) trim_srev_to_face_box(block, faces[i]);
    }

    surface_definition* defs = (surface_definition*)gco_calloc(n, sizeof(surface_definition));
    // Face i owns SURFACE_DEFINITION_CODES consecutive ints starting at 5 * i, so face 2 uses
    // entries 10 to 14.
    int* codes = (int*)gco_calloc((size_t)n * SURFACE_DEFINITION_CODES, sizeof(int));
    if (!defs || !codes) {
        free(defs);
        free(codes);
        return -1;
    }
    for (int i = 0; i < n; i++) build_surface_definition(block, faces[i], t, &defs[i], codes + SURFACE_DEFINITION_CODES * i);
    // The definitions are adjusted against each other, so every one has to be built before this
    // call and none written back until after it. Entry i of defs stays tied to faces[i].
    regularise_surface_definitions(defs, n, t, 1e-12);
    int sum = 0;
    for (int i = 0; i < n; i++) {
        face* f = (face*)repair_record(block, faces[i], GCO_FACE);
        if (!f) continue;
        sum += apply_surface_definition(block, f->surfid, t, &defs[i], codes + SURFACE_DEFINITION_CODES * i);
        // The single-surface regularisation follows the write-back, so it works on the geometry
        // that the common definition has just produced.
        const int type = repair_entity_type(block, f->surfid);
        if (type == GCO_TCYLINDER) sum += regularise_tcylinder(block, f->surfid, T, t);
        else if (type == GCO_SREVOLUTION) sum += regularise_srevolution(block, f->surfid, T, t);
    }
    free_surface_definitions(&defs, n);
    free(codes);
    // Running this after the write-back means that each shift starts from the regularised origin
    // and directions. It adds 0 to the sum, since the shift has no failure result.
    for (int i = 0; i < n; i++) {
        face* f = (face*)repair_record(block, faces[i], GCO_FACE);
        if (f && repair_entity_type(block, f->surfid) == GCO_PLANE) sum += shift_plane_origin_to_face(block, faces[i]);
    }
    return sum;
}
