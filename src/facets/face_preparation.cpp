/*
 * Prepares the faces of one solid for facetting by giving each face its uv curves and a surface
 * form that can be trimmed to them. Cylinders, cones, spheres and tori become surfaces of
 * revolution and rsurfaces become psurfaces, replaced in their own entry so that references by
 * index stay valid. The driver first corrects vertices, then splits, supplies curves and converts
 * face by face, validates the solid, and last deals with edges used twice and loops of one edge.
 * Growing the block can move its entries, so pointers into it are taken again after each growth.
 */
#include "facets/face_preparation.h"
#include "facets/facet_helpers.h"

#include "brep/validate/degenerate_point_split.h"
#include "brep/validate/degenerate_uv_curves.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/face_validation.h"
#include "brep/validate/seam_alignment.h"
#include "brep/validate/seam_edges.h"
#include "brep/validate/single_edge_domains.h"
#include "brep/validate/solid_face_validation.h"
#include "brep/validate/string_edge_uv.h"
#include "brep/validate/vertex_position_fix.h"
#include "facets/surface_segments.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/swept_to_psurface.h"
#include "geom/eval/uvspace/face_loop_uv.h"
#include "geom/nurbs/conversions/analytic_to_srev.h"
#include "model/block_growth.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Being negative, this value makes the later tests of he_id pass over a face that it marks.
const int EDGE_DATA_FAILED = -9999;



int make_room(gco_block* b, int n)
{
    // Growth is by the full n even if some room is left: with capacity 100, count 95 and n = 8,
    // the five free places are too few and 8 are added. Pointers into the entries must be fetched
    // again afterwards.
    if (b->capacity - b->count >= n) return 0;
    if (increase_gco_block_size(b, n) != 0) {
        print_error_msg("Error in gco_block increase for %d entities\n", n);
        return -1;
    }
    return 0;
}

// Replaces the surface entry's record by the new one (the old freed by its type).
void replace_surface(gco_data* entries, int surface_id, int new_type, void* record)
{
    void* old = entries[surface_id].data;
    // The header still names the old type here, and that type selects the matching free. Data and
    // type are then changed together, because readers cast the data by the type.
    switch (entries[surface_id].header->type) {
    case GCO_CYLINDER: { cylinder* p = static_cast<cylinder*>(old); free_cylinder(&p); break; }
    case GCO_CONE: { cone* p = static_cast<cone*>(old); free_cone(&p); break; }
    case GCO_SPHERE: { sphere* p = static_cast<sphere*>(old); free_sphere(&p); break; }
    case GCO_TORUS: { torus* p = static_cast<torus*>(old); free_torus(&p); break; }
    case GCO_RSURFACE: { rsurface* p = static_cast<rsurface*>(old); free_rsurface(&p); break; }
    default: break;
    }
    entries[surface_id].data = record;
    entries[surface_id].header->type = new_type;
}

// Signed uv area of one loop: the area terms of its positive uses.
double loop_area(const face* f, int loop)
{
    int start = 0;
    for (int l = 0; l < loop; ++l) start += f->nedges[l];
    double area = 0;
    for (int k = 0; k < f->nedges[loop]; ++k) {
        int u = start + k;
        double a = 0;
        // Vertex loops, degenerate uses, missing curves and failed area computations add nothing
        // to the sum.
        if (f->edgeptr[u] > 0 && f->curvelist && f->curvelist[u] && compute_pcurve_chord_area(f->curvelist[u], &a) == 0)
            area += a;
    }
    return area;
}

// Maps the u of the face's uv curves from [umin, umax] onto [0, 1]; vertex-loop curves only
// when `all` is set.
void map_u_to_unit(face* f, double umin, double umax, bool all)
{
    // The caller has to pass umax greater than umin, as everything is divided by the span.
    double d = umax - umin;
    int total = face_entry_count(f);
    for (int u = 0; u < total; ++u) {
        pcurve* c = f->curvelist ? f->curvelist[u] : nullptr;
        if (!c || c->npoints < 1 || (!all && f->edgeptr[u] < 0)) continue;
        // The first point becomes the new origin, so it has to be computed before the points are
        // overwritten. With umin = 2, umax = 6, origin 3 and offsets 0 and 2, u0 is 0.25 and the
        // offsets become 0 and 0.5, which puts the curve at 0.25 to 0.75.
        double u0 = (c->points[0][0] + c->origin[0] - umin) / d;
        for (int k = 0; k < c->npoints; ++k) c->points[k][0] = (c->origin[0] + c->points[k][0] - umin) / d - u0;
        c->origin[0] = u0;
        // The auxiliary data belongs to the old points and is dropped with them.
        free_pcurve_aux(&c->aux);
    }
}

// Cuts a straight string generator to the fraction [umin / L, umax / L] of its length.
int trim_string_generator(srevolution* s, double umin, double umax)
{
    if (!s->generator || s->generator->curve_type != GCO_STRING) return -1;
    string* g = static_cast<string*>(s->generator->curve);
    double* p0 = g->sections[0].points[0];
    double* p1 = g->sections[0].points[g->sections[0].npoints - 1];
    double dir[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    // L is the straight distance between the first and last points of the first section; points in
    // between are left alone, which is why the generator has to be straight.
    double L = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // A generator this short would make the divisions by L meaningless.
    if (L < 1e-6) return -1;
    double a[3], b[3];
    // Both new ends are computed before either is written, because both are measured from the old
    // p0. A generator from 0 to 10 with umin = 2 and umax = 5 ends up running from 2 to 5.
    for (int k = 0; k < 3; ++k) {
        a[k] = p0[k] + dir[k] * umin / L;
        b[k] = p0[k] + dir[k] * umax / L;
    }
    for (int k = 0; k < 3; ++k) {
        p0[k] = a[k];
        p1[k] = b[k];
    }
    free_srevolution_aux(&s->aux);
    return 0;
}

void set_generator_arc(srevolution* s, double a, double b)
{
    // A generator that is not a conic is left as it is, without an error.
    if (!s->generator || s->generator->curve_type != GCO_CONIC) return;
    conic* c = static_cast<conic*>(s->generator->curve);
    c->start_angle = a;
    c->end_angle = b;
    free_srevolution_aux(&s->aux);
}

void set_sweep(srevolution* s, double a, double b)
{
    s->start_angle = a;
    s->end_angle = b;
    free_srevolution_aux(&s->aux);
}

// Shared frame of the analytic conversions: the converted surface is stored, then trimmed to
// the face by `trim` when the face has uv curves.
template <typename Record, typename Convert, typename Trim>
int convert_analytic(gco_data* entries, int face_id, int surface_id, Convert convert, Trim trim)
{
    srevolution* s = nullptr;
    // A failed conversion returns before the entry is touched, so the old surface stays in place.
    if (convert(static_cast<Record*>(entries[surface_id].data), &s) != 0 || !s) return -1;
    // This frees the old record, so anything the trim needs from it has to be read beforehand, as
    // the torus does with its range.
    replace_surface(entries, surface_id, GCO_SREVOLUTION, s);
    face* f = static_cast<face*>(entries[face_id].data);
    double box[4];
    // Without uv extents there is nothing to trim to, and the untrimmed surface counts as success.
    // The box is ordered umin, vmin, umax, vmax.
    if (get_face_uv_extents(f, box) != 0) return 0;
    return trim(f, s, box);
}

}  // namespace

int convert_face_cylinder(gco_data* entries, int face_id, int surface_id)
{
    return convert_analytic<cylinder>(entries, face_id, surface_id, convert_cylinder_to_srev,
                                      [](face* f, srevolution* s, const double* box) {
                                          // The trim and the mapping of the curves use the same
                                          // bounds, so generator and curves stay matched. If the
                                          // trim fails the curves are not mapped, but the entry
                                          // already holds the new surface.
                                          if (trim_string_generator(s, box[0], box[2]) != 0) return -1;
                                          map_u_to_unit(f, box[0], box[2], true);
                                          // A v span of 6 or more keeps the sweep that the
                                          // conversion gave.
                                          if (box[3] - box[1] < 6) set_sweep(s, box[1], box[3]);
                                          return 0;
                                      });
}

int convert_face_cone(gco_data* entries, int face_id, int surface_id)
{
    int rc = convert_analytic<cone>(entries, face_id, surface_id, convert_cone_to_srev,
                                    [](face* f, srevolution* s, const double* box) {
                                        // A face with almost no u span skips both steps, since the
                                        // mapping divides by that span.
                                        if (box[2] - box[0] > 1e-5) {
                                            if (trim_string_generator(s, box[0], box[2]) != 0) return -1;
                                            // Curves of vertex loops are left out here; a face
                                            // that has such a loop gets its curve list rebuilt
                                            // after the conversion.
                                            map_u_to_unit(f, box[0], box[2], false);
                                        }
                                        if (box[3] - box[1] < 6) set_sweep(s, box[1], box[3]);
                                        return 0;
                                    });
    if (rc != 0) return rc;
    // A vertex loop is the apex: the generator ends on the axis and the curves are rebuilt.
    face* f = static_cast<face*>(entries[face_id].data);
    double box[4];
    if (get_face_uv_extents(f, box) != 0) return 0;
    bool apex = false;
    // u has to advance by the count of the current loop before l moves on, hence the order of the
    // two increments.
    for (int l = 0, u = 0; l < f->ndom; u += f->nedges[l], ++l)
        if (f->nedges[l] == 1 && f->edgeptr[u] < 0) apex = true;
    if (!apex) return 0;
    // The curves are rebuilt only after the snap, so that they are made on the final surface.
    snap_srev_generator_to_axis(static_cast<srevolution*>(entries[surface_id].data));
    return make_face_curvelist(entries, face_id);
}

int convert_face_sphere(gco_data* entries, int face_id, int surface_id)
{
    return convert_analytic<sphere>(entries, face_id, surface_id, convert_sphere_to_srev,
                                     [](face* f, srevolution* s, const double* box) {
                                         // The sweep and the arc are narrowed only when the first
                                         // loop has negative area; otherwise the converted surface
                                         // is kept whole. The curves are not remapped in either
                                         // case.
                                         if (box[3] - box[1] < 6 && f->ndom > 0 && loop_area(f, 0) < 0) {
                                             set_sweep(s, box[1], box[3]);
                                             if (box[2] - box[0] < 3) set_generator_arc(s, box[0], box[2]);
                                         }
                                         return 0;
                                     });
}

int convert_face_torus(gco_data* entries, int face_id, int surface_id)
{
    // The range has to be read now, because the conversion frees the torus record.
    double range[4];
    get_torus_param_range(static_cast<const torus*>(entries[surface_id].data), range);
    return convert_analytic<torus>(entries, face_id, surface_id, convert_torus_to_srev,
                                    [&](face* f, srevolution* s, const double* box) {
                                        if (f->ndom < 1) return 0;
                                        // The first loop's area is taken before its curves are
                                        // aligned. Another loop adds its area only if the
                                        // alignments of the first loop and of itself both return
                                        // more than zero: -4 and +1 give -3, which still allows
                                        // the trim.
                                        double area = loop_area(f, 0);
                                        if (align_face_loop_uv_curves(f, 0, 1, 1, 0, 0, range) > 0)
                                            for (int l = 1; l < f->ndom; ++l)
                                                if (align_face_loop_uv_curves(f, l, 1, 1, 0, 0, range) > 0)
                                                    area += loop_area(f, l);
                                        if (box[3] - box[1] < 6 && area < 0) {
                                            set_sweep(s, box[1], box[3]);
                                            if (box[2] - box[0] < 6) set_generator_arc(s, box[0], box[2]);
                                        }
                                        return 0;
                                    });
}

int convert_face_rsurface(gco_data* entries, int face_id, int surface_id)
{
    // The old range is needed for the scale factors and is gone once the surface has been
    // replaced.
    double old_box[4];
    get_surface_param_range(entries, surface_id, old_box);
    psurface* p = nullptr;
    if (convert_rsurface_to_psurface(static_cast<const rsurface*>(entries[surface_id].data), &p) != 0 || !p)
        return -1;
    replace_surface(entries, surface_id, GCO_PSURFACE, p);
    face* f = static_cast<face*>(entries[face_id].data);
    double fbox[4];
    if (get_face_uv_extents(f, fbox) != 0) return 0;
    double new_box[4];
    get_surface_param_range(entries, surface_id, new_box);
    // The old range must have a span in both directions. A u range of 0 to 4 that becomes 0 to 1
    // gives A = 0.25.
    double A = (new_box[2] - new_box[0]) / (old_box[2] - old_box[0]);
    double B = (new_box[3] - new_box[1]) / (old_box[3] - old_box[1]);
    int total = face_entry_count(f);
    for (int u = 0; u < total; ++u) {
        pcurve* c = f->curvelist ? f->curvelist[u] : nullptr;
        if (!c) continue;
        for (int k = 0; k < c->npoints; ++k) {
            // Points are offsets, so they are only scaled; the shift goes into the origin. With
            // that A, origin 2 and offset 1 become 0.5 and 0.25, so the old u of 3 lands on 0.75.
            c->points[k][0] *= A;
            c->points[k][1] *= B;
        }
        c->origin[0] = (c->origin[0] - old_box[0]) * A + new_box[0];
        c->origin[1] = (c->origin[1] - old_box[1]) * B + new_box[1];
        free_pcurve_aux(&c->aux);
    }
    return 0;
}

int make_face_ogl_edge_data(gco_data* entries, int face_id)
{
    face* f = static_cast<face*>(entries[face_id].data);
    if (!f->curvelist) return -1;
    int total = face_entry_count(f);
    for (int i = 0; i < total; ++i) {
        // Curves that exist are kept; only the gaps are filled.
        if (f->curvelist[i]) continue;
        int id = f->edgeptr[i];
        // A negative use is a vertex loop, and its vertex index is the value with the sign
        // removed.
        if (id < 0) {
            if (make_vertex_loop_uv_curve(entries, f->surfid, -id, &f->curvelist[i]) != 0) {
                print_error_msg("Error in generation of face %d vertex loop data\n", face_id);
                // The loop goes on after a failure so that other bad uses are reported too; the
                // mark is tested at the end.
                entries[face_id].he_id = EDGE_DATA_FAILED;
            }
        } else if (id > 0 && facet_entry_is(entries, id, GCO_EDGE)) {
            const edge* ed = static_cast<const edge*>(entries[id].data);
            double ends[4];
            if (make_edge_uv_curve_sampled(entries, f->surfid, ed->curvid, f->direction[i], ends, &f->curvelist[i]) != 0) {
                print_error_msg("Error in generation of face %d simple edge data\n", face_id);
                entries[face_id].he_id = EDGE_DATA_FAILED;
            }
        }
    }
    // Degenerate uses come second, when the edge and vertex uses around them have had their curves
    // made. i is the flat index and has to stay in step with l and k.
    for (int l = 0, i = 0; l < f->ndom; ++l)
        for (int k = 0; k < f->nedges[l]; ++k, ++i) {
            if (f->edgeptr[i] != 0 || f->curvelist[i]) continue;
            if (make_degenerate_edge_uv_curve(entries, face_id, l, k, i) != 0) {
                print_error_msg("Error in generation of face %d degenerate edge data\n", face_id);
                entries[face_id].he_id = EDGE_DATA_FAILED;
            }
        }
    if (entries[face_id].he_id == EDGE_DATA_FAILED) return -1;
    // The alignment across the seam comes last because it works on the complete set of curves.
    align_face_pcurves_across_seam(f, entries);
    return 0;
}

int prepare_ogl_face_solid(gco_block* B, int s)
{
    const double tol = facet_tol;
    int result = 0;
    const int ss = B->source_system;
    // For these source systems the block is enlarged in advance to five times its count: 200
    // entries with a capacity of 300 grow by 700.
    if ((ss == 5 || ss == 6 || ss == 8 || ss == 9 || ss == 10) && B->capacity < 5 * B->count) {
        int diff = 5 * B->count - B->capacity;
        if (increase_gco_block_size(B, diff) != 0) {
            print_error_msg("Error in gco_block increase for %d entities\n", diff);
            return -1;
        }
    }
    for (int i = 0; i < B->count; ++i) {
        gco_data* e = B->items;
        if (e[i].he_id >= 0 && facet_entry_is(e, i, GCO_VERTEX) && static_cast<const vertex*>(e[i].data)->solid == s)
            fix_vertex_position_from_edges(e, i, 1e-4);
    }
    // The test reads the block anew at each call, so a growth or a changed mark in between is
    // taken into account.
    auto solid_ok = [&]() {
        return s >= 0 && s < B->count && B->items[s].he_id >= 0 &&
               (facet_entry_is(B->items, s, GCO_BREP_CLOSED) || facet_entry_is(B->items, s, GCO_BREP_OPEN));
    };
    // The face ids of the solid, taken again whenever the entries may have moved.
    auto face_ids = [&]() {
        std::vector<int> ids;
        const brep* b = static_cast<const brep*>(B->items[s].data);
        for (int sh = 0, i = 0; sh < b->nshells; ++sh)
            for (int k = 0; k < b->nfaces[sh]; ++k, ++i) ids.push_back(b->faceid[i]);
        return ids;
    };
    if (solid_ok()) {
        // The loop runs over a copy of the ids, so entries that move or are appended do not
        // disturb it.
        for (int f : face_ids()) {
            if (B->items[f].he_id < 0 || !facet_entry_is(B->items, f, GCO_FACE)) continue;
            // The splits append behind the block's last entry, with room made for all of them.
            if (make_room(B, degenerate_split_room(static_cast<const face*>(B->items[f].data))) != 0) return -1;
            int count = B->count;
            const int split = split_face_edges_at_degenerate_points(f, B->items, &count);
            // The count is stored before the result is tested, so entries appended ahead of a
            // failure still belong to the block.
            B->count = count;
            if (split != 0) {
                print_error_msg("Error processing degenerate face\n");
                return -1;
            }
            // Fetched only now, after the growth and the splits.
            gco_data* e = B->items;
            face* fc = static_cast<face*>(e[f].data);
            // The first curve decides: if it is there, only the missing ones are made; if not, the
            // whole list is built.
            if (fc->curvelist && face_entry_count(fc) > 0 && fc->curvelist[0]) {
                if (make_face_ogl_edge_data(e, f) != 0) result = -1;
            } else {
                // A tenth of the tolerance, but at least 5e-5: 0.01 gives 0.001, and 1e-4 gives
                // 5e-5. On a degenerate surface the value is capped at 1e-4 / units_factor, so
                // with a factor of 1 the 0.001 becomes 1e-4.
                double t = std::max(tol * .1, 5e-5);
                int ud = 0, vd = 0;
                double box[4];
                get_gco_surface_degeneracy(e, fc->surfid, &ud, &vd, box);
                if ((ud || vd) && t > 1e-4 / units_factor) t = 1e-4 / units_factor;
                // Kept so that a successful simple attempt can undo a failure mark left by the
                // first one.
                int he = e[f].he_id;
                if (make_face_curvelist_tol(e, f, t, 0) != 0) {
                    if (make_face_simple_curvelist(e, f) != 0) {
                        result = -1;
                    } else {
                        e[f].he_id = he;
                        print_warn_msg("Warning - Using Simplified Edge Curves");
                        print_continue_msg(" For Face id - %d\n", f);
                    }
                }
            }
            int sid = fc->surfid;
            int stype = e[sid].header ? e[sid].header->type : 0;
            int rc = 0;
            // The conversion follows the curves because its trims are taken from their uv extents.
            // Other surface types stay as they are.
            switch (stype) {
            case GCO_RSURFACE: rc = convert_face_rsurface(e, f, sid); break;
            case GCO_CYLINDER: rc = convert_face_cylinder(e, f, sid); break;
            case GCO_CONE: rc = convert_face_cone(e, f, sid); break;
            case GCO_SPHERE: rc = convert_face_sphere(e, f, sid); break;
            case GCO_TORUS: rc = convert_face_torus(e, f, sid); break;
            default: break;
            }
            // A failing face does not stop the rest; the result is returned once the later stages
            // have run.
            if (rc != 0) result = -1;
        }
    }
    if (solid_ok() && validate_solid_faces_block(B, s) != 0) {
        // The negative id makes the solid fail the test used before each stage.
        B->items[s].he_id = -1;
        print_error_msg("Error - solid %d is not acceptably defined\n", s);
        return -1;
    }
    if (solid_ok()) {
        for (int f : face_ids()) {
            if (B->items[f].he_id < 0 || !facet_entry_is(B->items, f, GCO_FACE)) continue;
            face* fc = static_cast<face*>(B->items[f].data);
            int total = face_entry_count(fc);
            for (int o = 0; o < total; ++o) {
                int id = fc->edgeptr[o];
                if (id <= 0) continue;
                // The search looks for a second use of the same edge within this face, in the same
                // loop or another.
                for (int k = o + 1; k < total; ++k) {
                    if (fc->edgeptr[k] != id) continue;
                    if (process_double_edge_vertices(B->items, id) != 0) {
                        print_error_msg("Error in removal of double edge for OGL processing\n");
                    } else if (fc->edgeptr[o] != id) {
                        // The use at o now names another edge, so the face is read again and o is
                        // stepped back; the increment of the loop then examines the same position
                        // once more.
                        fc = static_cast<face*>(B->items[f].data);
                        total = face_entry_count(fc);
                        o -= 1;
                    }
                    // One second use is handled per pass; if the id at o has not changed, the loop
                    // moves on.
                    break;
                }
            }
            bool single = false;
            for (int l = 0; l < fc->ndom; ++l) single = single || fc->nedges[l] == 1;
            if (single) {
                // Three places are reserved for each loop, so a face with two loops needs six.
                if (make_room(B, 3 * fc->ndom) != 0) return -1;
                int count = 0;
                if (split_single_edge_domains(B->items, f, &count) != 0)
                    print_error_msg("Error in OGL processing for single bound\n");
            }
        }
    }
    return result;
}
