// Surface-of-revolution solver: dispatcher, fixers of the axis constraints and their edge
// re-fix, and the point constraint fix.
#include "brep/constraints/srev_solver.h"

#include "brep/constraints/plane_refixes.h"
#include "brep/constraints/shared_vertex_shifts.h"
#include "brep/constraints/solver_records.h"
#include "brep/fitting/plane_cone_section.h"
#include "brep/fitting/repair_trace.h"
#include "brep/validate/edge_uv_dispatch.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/iso_curves.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/record_lifecycle.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <string>
#include <cstdlib>
#include <vector>

namespace {

// Fits a surface of revolution to the neighbours solved before it and brings its edges along. The
// solver picks a leading constraint, whose fixer edits axis, angle range or generator in place;
// secondary constraints then mostly re-fix their own shared edges on the surface as it now stands.
// An edge re-fix moves the end vertices first, then builds a curve on the new surface and trims it
// between them, so the order surface, vertices, curves must hold. The vertex table carries what
// holds each vertex from one re-fix to the next. Cached surface data is freed after an edit of the
// axis or generator.
const double srev_two_pi = 6.283185307179586;

// Gives null and type 0 for a negative id or an empty entity. The caller must keep id within the
// block, as no upper limit is tested.
void* srev_entity(gco_data* gco, int id, int* type)
{
    *type = 0;
    if (!gco || id < 0 || !gco[id].header || !gco[id].data) return nullptr;
    *type = gco[id].header->type;
    return gco[id].data;
}

srevolution* srev_record(gco_data* gco, int id)
{
    int type = 0;
    void* r = srev_entity(gco, id, &type);
    return type == GCO_SREVOLUTION ? (srevolution*)r : nullptr;
}

void trace_axis(const char* title, const string* axis)
{
    if (!fix_solid_trace) return;
    print_debug_msg("%s", title);
    if (!axis || axis->nsections < 1 || axis->sections[0].npoints < 2) return;
    const double(*p)[3] = axis->sections[0].points;
    print_debug_msg("%-.8f %-.8f %-.8f, %-.8f %-.8f %-.8f\n", p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2]);
}

// The surface of the edge other than srev, and the index (0 or 1) of srev in its record.
int other_surface(const edge_data& e, int srev, int* own)
{
    *own = e.surf_id[0] == srev ? 0 : 1;
    // When surf_id[0] is not srev, the second place is assumed to be srev without a test, so call
    // this only for edges of that surface.
    return e.surf_id[0] == srev ? e.surf_id[1] : e.surf_id[0];
}

// Re-fixes every edge of the face at row shared with neighbour; the messages name the fixer.
// error_level 1 writes them as errors, 0 as trace lines. 0, or -1 (no edge, a failed re-fix).
int refix_constraint_edges(gco_data* gco, int row, int srev, int neighbour, face_data* faces, edge_data* edges,
                           vertex_data* vertices, double tol, const char* name, int error_level)
{
    // With error_level 0 and the trace off the printer is null, which silences the messages but
    // leaves the result as it is.
    int (*printer)(const char*, ...) = error_level ? print_error_msg : fix_solid_trace ? print_debug_msg : nullptr;
    // The %d stays in the text and is filled with the edge's entity id when a re-fix fails.
    const std::string refix = std::string("Error in refix of ") + name + " edge %d\n";
    const std::string location = std::string("Error in location of ") + name + " constraint edge\n";
    return refix_shared_constraint_edges(
        faces[row], edges, srev, neighbour,
        [&](int ei) { return fix_srev_type1_2_curve(gco, srev, ei, edges, vertices, tol); }, printer, refix.c_str(),
        printer, location.c_str());
}

// S's generator takes N's geometry, kind by kind of S's own generator. 0 or -1.
int copy_generator_geometry(generator* s, const generator* n)
{
    // Geometry is copied into S's existing records, so both generators must be of the same curve
    // type; nothing is converted or reallocated.
    if (!s || !n || !s->curve || !n->curve || s->curve_type != n->curve_type) return -1;
    if (s->curve_type == GCO_CONIC) {
        conic* c = (conic*)s->curve;
        const conic* m = (const conic*)n->curve;
        double centre[3], x[3], y[3], nn[3], normal[3], ydir[3];
        conic_model_frame(m, centre, x, y, nn);
        if (normalise_vector(x) != 0) return -1;
        // The y axis is rebuilt as normal cross x, which makes the frame right-angled even if the
        // neighbour's x and y are slightly off. Parallel axes give no normal and end in failure.
        if (unit_cross_product(x, y, normal, 1e-10) != 0) return -1;
        cross_product(normal, x, ydir);
        if (place_conic_frame(c, centre, x, ydir) != 0) return -1;
        c->hmajor = m->hmajor;
        c->hminor = m->hminor;
        c->start_angle = m->start_angle;
        c->end_angle = m->end_angle;
        return 0;
    }
    if (s->curve_type == GCO_STRING) {
        string* a = (string*)s->curve;
        const string* b = (const string*)n->curve;
        // The match of the two surfaces guarantees equal counts; a string that differs is refused.
        if (a->nsections != b->nsections) return -1;
        // All point counts are checked before the first point is copied, so a refused string is
        // left whole.
        for (int i = 0; i < a->nsections; i++)
            if (a->sections[i].npoints != b->sections[i].npoints) return -1;
        for (int i = 0; i < a->nsections; i++)
            for (int j = 0; j < a->sections[i].npoints; j++) copy3(b->sections[i].points[j], a->sections[i].points[j]);
        return 0;
    }
    if (s->curve_type == GCO_PCURVE) {
        pcurve* a = (pcurve*)s->curve;
        const pcurve* b = (const pcurve*)n->curve;
        if (a->npoints != b->npoints) return -1;
        copy3(b->origin, a->origin);
        for (int i = 0; i < a->npoints; i++)
            for (int k = 0; k < 4; k++) a->points[i][k] = b->points[i][k];
        // The auxiliary data belongs to the old points and must not outlive them.
        free_pcurve_aux(&a->aux);
        return 0;
    }
    return -1;
}

// Both axes must have passed axis_ok, since the first two points of section 0 are used without a
// test.
void copy_axis(string* to, const string* from)
{
    copy3(from->sections[0].points[0], to->sections[0].points[0]);
    copy3(from->sections[0].points[1], to->sections[0].points[1]);
}

bool axis_ok(const srevolution* s)
{
    // The generator is required here but not its curve; code that needs the curve tests it
    // separately.
    return s && s->axis && s->axis->nsections >= 1 && s->axis->sections[0].npoints >= 2 && s->generator;
}

// Types 1 and 2 share everything but the angle range and the message words.
int fix_srev_same(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                  edge_data* edges, vertex_data* vertices, double fine_tol, int type)
{
    const surface_constraint& c = sets[row].constraints[ci];
    srevolution* s = srev_record(gco, srev);
    const srevolution* n = srev_record(gco, c.surf_gco_id);
    if (!axis_ok(s) || !axis_ok(n)) return -1;
    trace_axis(type == 1 ? "srev type1 original axis \n" : "srev type2 original axis \n", s->axis);
    copy_axis(s->axis, n->axis);
    trace_axis(type == 1 ? "srev type1 modded axis \n" : "srev type2 modded axis \n", s->axis);
    if (type == 1) {
        s->start_angle = n->start_angle;
        s->end_angle = n->end_angle;
    } else {
        // Type 1 takes the neighbour's angles unchanged, while type 2 covers another part of the
        // same turn and only closes up to the neighbour's range.
        join_srev_angle_ranges(&s->start_angle, &s->end_angle, n->start_angle, n->end_angle);
    }
    // The result is held back until the auxiliary data is freed, because the axis and angles have
    // changed even when the generator could not be copied.
    const int g = copy_generator_geometry(s->generator, n->generator);
    free_srevolution_aux(&s->aux);
    if (g != 0) return -1;
    // The edges come last, as their new curves are derived from the surface just edited.
    return refix_constraint_edges(gco, row, srev, c.surf_gco_id, faces, edges, vertices, fine_tol,
                                  type == 1 ? "srev type1" : "srev type2", 1);
}

// Tests each coordinate on its own, not the distance: a shift of 0.9 t along all three axes does
// not count as moved.
bool moved_more(const double* a, const double* b, double t)
{
    for (int k = 0; k < 3; k++)
        if (std::fabs(a[k] - b[k]) > t) return true;
    return false;
}

// The iso direction of edge ei (curve entity curve) on srev: 1 a parallel circle, 2 a
// meridian, 0 neither.
int srev_edge_iso_direction(gco_data* gco, const srevolution* s, int curve, const edge_data& e, int own)
{
    int type = 0;
    void* rec = srev_entity(gco, curve, &type);
    const int gtype = s->generator ? s->generator->curve_type : 0;
    // A straight edge is taken for a meridian when the generator is a string; its position is not
    // tested.
    if (type == GCO_STRING) return gtype == GCO_STRING ? 2 : 0;
    if (type == GCO_PCURVE) {
        // For a pcurve the form code stored for this surface's side of the edge decides, without
        // looking at the geometry.
        const int f = e.form[own];
        if (f == 1 || f == 2 || f == 5) return 1;
        if (f == 3 || f == 4 || f == 6) return 2;
        return 0;
    }
    if (type != GCO_CONIC) return 0;
    double pts[6], dir[3];
    if (get_string_line(s->axis, pts, dir) != 0) return 0;
    const conic* cc = (const conic*)rec;
    double centre[3], x[3], y[3], n[3];
    conic_model_frame(cc, centre, x, y, n);
    // A conic whose normal is parallel to the axis, in either sense, lies in a plane across the
    // axis and so counts as a parallel circle.
    if (std::fabs(std::fabs(dot3(n, dir)) - 1.0) < 1e-7) return 1;
    if (gtype != GCO_CONIC || !s->generator->curve) return 0;
    const conic* gc = (const conic*)s->generator->curve;
    double gcentre[3], gx[3], gy[3], gn[3];
    conic_model_frame(gc, gcentre, gx, gy, gn);
    double f1[3], t1 = 0, d1 = 0, f2[3], t2 = 0, d2 = 0;
    if (invert_point_on_string(s->axis, centre, f1, &t1, &d1) != 0) return 0;
    if (invert_point_on_string(s->axis, gcentre, f2, &t2, &d2) != 0) return 0;
    // A meridian of a conic generator is that generator turned about the axis, so its centre keeps
    // the same distance from the axis and the same foot on it. With a generator centre 10 from the
    // axis and radius 2, an edge conic with centre distance 10, the same foot and radius 2 gives
    // 2; with radius 2.1 it gives 0.
    if (std::fabs(d1 - d2) >= 1e-4 || std::fabs(t1 - t2) >= 1e-4) return 0;
    return std::fabs(cc->hmajor - gc->hmajor) < 1e-4 ? 2 : 0;
}

} // namespace

// Closes a small gap or overlap between two angle ranges of one turn by moving the first onto the
// second. If the ranges touch at one end, the first keeps its span and is shifted; if neither case
// applies it stays unchanged. Angles are compared as stored, without wrapping by a full turn.
void join_srev_angle_ranges(double* a0, double* a1, double b0, double b1)
{
    const double s0 = *a0, s1 = *a1;
    // Both spans together make a full turn, so the first range becomes exactly the rest of the
    // second. With b from 0 to 2, a range from 2.00001 to 6.28318 becomes 2 to 6.283185, and one
    // from -4.2832 to 0 becomes -4.283185 to 0. This case goes first because here both ends have
    // to meet.
    if (std::fabs((s1 - s0) + (b1 - b0) - srev_two_pi) < 1e-4) {
        if (s0 > b0) {
            *a0 = b1;
            *a1 = b0 + srev_two_pi;
        } else {
            *a0 = b1 - srev_two_pi;
            *a1 = b0;
        }
    } else if (std::fabs(s1 - b0) < 1e-4) {
        *a0 = b0 - (s1 - s0);
        *a1 = b0;
    } else if (std::fabs(s0 - b1) < 1e-4) {
        *a0 = b1;
        *a1 = b1 + (s1 - s0);
    }
}

int fix_srev_type1(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices, double fine_tol)
{
    return fix_srev_same(gco, row, sets, srev, ci, faces, edges, vertices, fine_tol, 1);
}

int fix_srev_type2(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices, double fine_tol)
{
    return fix_srev_same(gco, row, sets, srev, ci, faces, edges, vertices, fine_tol, 2);
}

// Makes the axis collinear with the neighbour's while the surface keeps its own place along it:
// each axis end is projected on the neighbour's axis line. The generator is then matched as a
// conic or a two-point line, and the shared edges are re-fixed last.
int fix_srev_type3(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices, double fine_tol)
{
    const surface_constraint& c = sets[row].constraints[ci];
    srevolution* s = srev_record(gco, srev);
    const srevolution* n = srev_record(gco, c.surf_gco_id);
    if (!axis_ok(s) || !axis_ok(n)) return -1;
    double npts[6], ndir[3], spts[6], sdir[3];
    if (get_string_line(n->axis, npts, ndir) != 0 || get_string_line(s->axis, spts, sdir) != 0) return -1;
    double feet[2][3];
    for (int k = 0; k < 2; k++) {
        double t = 0, dist = 0;
        project_point_to_line(npts, npts + 3, spts + 3 * k, 3, feet[k], &t, &dist);
    }
    // This only chooses the trace text; the feet are written in either case.
    const bool moved = moved_more(feet[0], spts, 1e-8) || moved_more(feet[1], spts + 3, 1e-8);
    if (moved) trace_axis("srev type3 original axis \n", s->axis);
    copy3(feet[0], s->axis->sections[0].points[0]);
    copy3(feet[1], s->axis->sections[0].points[1]);
    if (moved)
        trace_axis("srev type3 modded axis \n", s->axis);
    else if (fix_solid_trace)
        print_debug_msg("srev type3 axis no change\n");
    generator* g = s->generator;
    const generator* ng = n->generator;
    // The conic generator takes the neighbour's centre and radii but keeps its own axis directions
    // and angles, so it still covers its own part of the profile.
    if (g->curve_type == GCO_CONIC && g->curve && ng && ng->curve_type == GCO_CONIC && ng->curve) {
        conic* sc = (conic*)g->curve;
        const conic* nc = (const conic*)ng->curve;
        double centre[3], x[3], y[3], nn[3], ncentre[3], nx[3], ny[3], nnn[3];
        conic_model_frame(sc, centre, x, y, nn);
        conic_model_frame(nc, ncentre, nx, ny, nnn);
        if (place_conic_frame(sc, ncentre, x, y) != 0) {
            // The axis has already moved, so the auxiliary data is stale even though the generator
            // failed.
            free_srevolution_aux(&s->aux);
            return -1;
        }
        sc->hmajor = nc->hmajor;
        // A straight generator keeps its extent: each of its two ends moves to the nearest point
        // of the neighbour's generator string.
        sc->hminor = nc->hminor;
    } else if (g->curve_type == GCO_STRING && g->curve && ((string*)g->curve)->nsections == 1 &&
               ((string*)g->curve)->sections[0].npoints == 2 && ng && ng->curve_type == GCO_STRING && ng->curve) {
        string* str = (string*)g->curve;
        double old[2][3], now[2][3];
        bool ok = true;
        for (int k = 0; k < 2; k++) {
            copy3(str->sections[0].points[k], old[k]);
            double t = 0, dist = 0;
            // If either end cannot be projected the line is left as it was, so one end is never
            // moved alone, and the edges are still re-fixed.
            if (invert_point_on_string((const string*)ng->curve, old[k], now[k], &t, &dist) != 0) ok = false;
        }
        if (ok && (moved_more(old[0], now[0], 1e-8) || moved_more(old[1], now[1], 1e-8))) {
            if (fix_solid_trace) {
                print_debug_msg("srev type3 original string\n");
                for (int k = 0; k < 2; k++) print_debug_msg("%-.8f %-.8f %-.8f\n", old[k][0], old[k][1], old[k][2]);
            }
            for (int k = 0; k < 2; k++) copy3(now[k], str->sections[0].points[k]);
            if (fix_solid_trace) {
                print_debug_msg("srev type3 modded string\n");
                for (int k = 0; k < 2; k++) print_debug_msg("%-.8f %-.8f %-.8f\n", now[k][0], now[k][1], now[k][2]);
            }
        } else if (ok && fix_solid_trace) {
            print_debug_msg("srev type3 gen string no change\n");
        }
    } else {
        // Other generator pairs end here with the axis already replaced, so the auxiliary data
        // must go before the return.
        free_srevolution_aux(&s->aux);
        if (fix_solid_trace) print_debug_msg("Error in processing of srev type3 constraint\n");
        return -1;
    }
    free_srevolution_aux(&s->aux);
    return refix_constraint_edges(gco, row, srev, c.surf_gco_id, faces, edges, vertices, fine_tol, "srev type3", 0);
}

// Leaves the surface as the leading constraint set it and re-fixes only the edges shared with this
// neighbour. The neighbour must itself be a surface of revolution.
int fix_srev_echo_type3(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                        edge_data* edges, vertex_data* vertices, double fine_tol)
{
    const surface_constraint& c = sets[row].constraints[ci];
    if (!srev_record(gco, c.surf_gco_id)) return -1;
    return refix_constraint_edges(gco, row, srev, c.surf_gco_id, faces, edges, vertices, fine_tol, "srev echo type3", 0);
}

int fix_srev_echo_type4(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                        edge_data* edges, vertex_data* vertices)
{
    const surface_constraint& c = sets[row].constraints[ci];
    if (!srev_record(gco, c.surf_gco_id)) return -1;
    const face_data& f = faces[row];
    int found = 0, result = 0;
    for (int k = 0; k < f.nedges; k++) {
        const int ei = f.edge_index ? f.edge_index[k] : -1;
        if (ei < 0) continue;
        int own = 0;
        if (other_surface(edges[ei], srev, &own) != c.surf_gco_id) continue;
        // Set before the iso test, so an edge without a usable iso type still counts as found and
        // is passed over without an error.
        found = 1;
        if (c.iso_type != 1 && c.iso_type != 2) continue;
        // The iso value is taken from this surface's side of the edge record, since the two sides
        // have separate parameters.
        const int r = c.iso_type == 1 ? fix_srev_type4_curve(gco, srev, ei, edges[ei].iso_value[own], edges, vertices)
                                      : fix_srev_type4v_curve(gco, srev, ei, edges[ei].iso_value[own], edges, vertices);
        if (r != 0) {
            if (fix_solid_trace) print_debug_msg("Error in refix of srev echo type4 edge %d\n", edges[ei].edge_id);
            // The loop goes on after a failure so that the remaining shared edges are still
            // re-fixed; the result stays -1.
            result = -1;
        }
    }
    if (!found) {
        print_debug_msg("Error in location of srev echo type4 constraint edge\n");
        return -1;
    }
    return result;
}

// Trims a curve so that it runs from a start point to an end point in a given sense. The frame
// holds nine numbers: start point, end point and the tangent wanted at the start. Success may
// leave another record in *curve after a reversal, so the caller must use the pointer it passed.
int orient_curve_between_vertices(void** curve, int type, const double* frame)
{
    if (!curve || !*curve) return -1;
    const double* p0 = frame;
    const double* p1 = frame + 3;
    const double* t = frame + 6;
    if (type == GCO_STRING) {
        string* s = (string*)*curve;
        if (s->nsections < 1 || s->sections[0].npoints < 2) return -1;
        // A string only has its first and last points replaced; inner points stay and the tangent
        // is not looked at.
        copy3(p0, s->sections[0].points[0]);
        copy3(p1, s->sections[0].points[s->sections[0].npoints - 1]);
        return 0;
    }
    double foot[3], a = 0, b = 0, dist = 0, d[6];
    if (type == GCO_PCURVE) {
        pcurve* c = (pcurve*)*curve;
        if (invert_point_on_curve_tol(c, GCO_PCURVE, p0, 1e-6, foot, &a, &dist) != 0) return -1;
        if (invert_point_on_curve_tol(c, GCO_PCURVE, p1, 1e-6, foot, &b, &dist) != 0) return -1;
        if (eval_pcurve_points_derivs(c, 1, &a, 0, d) != 0) return -1;
        const double dt = dot3(d + 3, t);
        // The end lies at a lower parameter although the curve already runs the wanted way, so no
        // stretch inside the parameter range joins the points in that sense, and the curve is
        // refused before its extents change.
        if (a > b && dt > 0) return -1;
        // Extents are stored in rising order before any reversal. With the start at 0.7, the end
        // at 0.2 and an opposing tangent, they become 0.2 to 0.7, and the reversal then makes the
        // curve run from the start point.
        c->extents[0] = std::fmin(a, b);
        c->extents[1] = std::fmax(a, b);
        c->trim = 1;
        if (dt < 0) {
            reverse_pcurve(&c);
            *curve = c;
        }
        return 0;
    }
    if (type == GCO_CONIC) {
        conic* c = (conic*)*curve;
        if (invert_point_on_curve_tol(c, GCO_CONIC, p0, 1e-9, foot, &a, &dist) != 0) return -1;
        if (invert_point_on_curve_tol(c, GCO_CONIC, p1, 1e-9, foot, &b, &dist) != 0) return -1;
        if (eval_conic_points_derivs(c, 1, &a, 0, d) != 0) return -1;
        if (dot3(d + 3, t) < 0) {
            reverse_conic(&c);
            *curve = c;
            // Reversal changes the sign of the angle at each point. Angles 0.5 and 5.5 become -0.5
            // and -5.5, and the full turn added below makes the end 0.783, the same arc of 1.283
            // radians run the other way.
            a = -a;
            b = -b;
        }
        if (b < a) b += srev_two_pi;
        c->start_angle = a;
        c->end_angle = b;
        return 0;
    }
    return -1;
}

// Rebuilds the curve of one edge after its surface has changed. It finds whether the edge is a
// parallel, a meridian or neither, shifts the vertices, takes the running sense from the old curve
// and then makes the new curve by the kind of the old one. Most branches end in the common
// replacement; strings and plane sections are finished in their own branch.
int fix_srev_type1_2_curve(gco_data* gco, int srev, int ei, edge_data* edges, vertex_data* vertices, double tol)
{
    srevolution* s = srev_record(gco, srev);
    int etype = 0;
    const edge* er = (const edge*)srev_entity(gco, edges[ei].edge_id, &etype);
    if (!axis_ok(s) || !er || etype != GCO_EDGE) return -1;
    const int curve = er->curvid;
    int ctype = 0;
    void* crec = srev_entity(gco, curve, &ctype);
    if (!crec) return -1;
    int own = 0;
    other_surface(edges[ei], srev, &own);
    const int e = srev_edge_iso_direction(gco, s, curve, edges[ei], own);
    double d = edges[ei].iso_value[own];
    // The vertices move first because the new curve is trimmed to them. For an iso edge d may come
    // back changed, and the iso curve of a conic edge is then cut at that new value.
    if (shift_constrained_vertices(gco, srev, ei, e, &d, "srev type1/2", edges, vertices) != 0) return -1;
    int vt = 0;
    const vertex* v0 = (const vertex*)srev_entity(gco, vertices[edges[ei].vert_index[0]].vertex_id, &vt);
    const vertex* v1 = (const vertex*)srev_entity(gco, vertices[edges[ei].vert_index[1]].vertex_id, &vt);
    if (!v0 || !v1) return -1;
    if (fix_solid_trace) print_debug_msg("srev type1/2 curve %d fix\n", curve);
    double frame[9], foot[3], t = 0, dist = 0, der[6];
    copy3(v0->org, frame);
    copy3(v1->org, frame + 3);
    // The sense of the edge must be read from the old curve now, since the record is freed when
    // the new one is stored.
    if (invert_point_on_gco_curve(gco, curve, frame, foot, &t, &dist) != 0 || eval_gco_curve_derivs(gco, curve, 1, &t, 0, der) != 0) {
        if (fix_solid_trace) print_debug_msg("Error processing of type1s edge  start tangent\n");
        return -1;
    }
    copy3(der + 3, frame + 6);
    if (ctype == GCO_STRING) {
        void* rec = crec;
        // A string is edited in place, so its record must not go through the replacement below,
        // which would free it.
        return orient_curve_between_vertices(&rec, GCO_STRING, frame);
    }
    int ntype = 0;
    void* nrec = nullptr;
    if (ctype == GCO_PCURVE && e == 2) {
        double ev[9], uv[2] = {0, 0};
        if (invert_point_on_gco_surface(frame, gco, srev, 1e-10, 0, 1, ev, uv) != 0) return 0;
        // The meridian is taken at the v of the already shifted start vertex, not at the stored
        // iso value.
        if (get_srevolution_iso_curve(s, 2, uv[1], 0, &ntype, &nrec) != 0) return -1;
        if (ntype != GCO_PCURVE && fix_solid_trace) print_debug_msg("curve type change in srev type1/2 iso curve type\n");
        // The new curve is not yet owned by the entity, so a failed trim has to free it here.
        if (orient_curve_between_vertices(&nrec, ntype, frame) != 0) {
            free_curve_record_of_type(nrec, ntype);
            return -1;
        }
    } else if (ctype == GCO_PCURVE) {
        pcurve* uvc = nullptr;
        pcurve* out = nullptr;
        double ends[4];
        // The old curve is traced in the surface's parameters and mapped back to space, which puts
        // it on the changed surface. Both steps work tighter than tol: 0.01 gives 0.001 for the
        // trace and 0.0025 for the curve.
        bool ok = make_edge_uv_curve_tol(gco, srev, curve, 1, tol * 0.1, ends, &uvc) == 0 && uvc &&
                  make_3d_curve_from_uv_pcurve(uvc, &gco[srev], tol * 0.25, &out) == 0 && out;
        if (uvc) free_pcurve(&uvc);
        nrec = out;
        ntype = GCO_PCURVE;
        if (ok && orient_curve_between_vertices(&nrec, ntype, frame) != 0) ok = false;
        // out may still be null here, which the free helper accepts. The old edge curve has not
        // been touched.
        if (!ok) {
            free_curve_record_of_type(nrec, ntype);
            print_debug_msg("Error in processing for srev type1/2 curve %d non iso pcurve\n", curve);
            return -1;
        }
    } else if (ctype == GCO_CONIC && e == 0) {
        const conic* oc = (const conic*)crec;
        // A conic that is neither parallel nor meridian is handled as a plane cut, which needs a
        // string generator and form a or e. That routine replaces the entity's curve itself, hence
        // the direct return.
        if (s->generator->curve_type == GCO_STRING && (oc->form == 'a' || oc->form == 'e'))
            return make_srev_plane_section_edge(gco, srev, edges[ei].edge_id);
        print_error_msg("Error in support for srev type1/2 non iso conic curve\n");
        return -1;
    } else if (ctype == GCO_CONIC) {
        if (get_srevolution_iso_curve(s, e, d, 0, &ntype, &nrec) != 0) return -1;
        if (orient_curve_between_vertices(&nrec, ntype, frame) != 0) {
            free_curve_record_of_type(nrec, ntype);
            return -1;
        }
        if (fix_solid_trace) {
            const conic* oc = (const conic*)crec;
            print_debug_msg("srev type 1/2 iso u edge original conic :-\n");
            print_debug_msg("%-.8f %-.8f %-.8f %-.8f\n", oc->hmajor, oc->start_angle, oc->end_angle, oc->theta);
            print_debug_msg("srev type 1/2 iso u edge modified curve :-\n");
            if (ntype == GCO_CONIC) {
                const conic* nc = (const conic*)nrec;
                print_debug_msg("%-.8f %-.8f %-.8f %-.8f\n", nc->hmajor, nc->start_angle, nc->end_angle, nc->theta);
            } else if (ntype != GCO_PCURVE && ntype != GCO_STRING) {
                print_debug_msg("Error in type1s edge - type %d\n", ntype);
            }
        }
    } else {
        return -1;
    }
    // The old record is freed only here, after the new curve has been built and trimmed, so the
    // failures above leave the entity with its old curve. crec must not be read afterwards.
    replace_curve_entity_record(gco, curve, nrec, ntype);
    return 0;
}

namespace {

// Turns the conic a half turn about one of its axes (0 x, 1 y, 2 normal): the two other axes
// and the stored centre's components along them change sign, so its model centre and plane stay.
void half_turn_conic(conic* c, int about)
{
    // Turned about the normal, axes (1,0,0) and (0,1,0) with stored centre (3,4,0) become
    // (-1,0,0), (0,-1,0) and (-3,-4,0), which is still the model point (3,4,0).
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 3; k++)
            if (k != about) c->orient[r][k] = -c->orient[r][k];
    double* v[3] = {&c->vertex.x, &c->vertex.y, &c->vertex.z};
    for (int k = 0; k < 3; k++)
        if (k != about) *v[k] = -*v[k];
}

} // namespace

// Recomputes a conic edge as the cut of the surface with a plane. The plane passes through both
// vertices and the foot of the old conic's centre on the axis, so the vertices must already be in
// their final places. The new conic then takes over the old one's sense and rough x direction.
int make_srev_plane_section_edge(gco_data* gco, int srev, int edge_id)
{
    srevolution* s = srev_record(gco, srev);
    int et = 0;
    const edge* er = (const edge*)srev_entity(gco, edge_id, &et);
    if (!axis_ok(s) || !er || et != GCO_EDGE || s->generator->curve_type != GCO_STRING) return -1;
    const int curve = er->curvid;
    int ctype = 0;
    conic* old = (conic*)srev_entity(gco, curve, &ctype);
    if (!old || ctype != GCO_CONIC) return -1;
    int vt = 0;
    const vertex* v0 = (const vertex*)srev_entity(gco, er->vertid[0], &vt);
    const vertex* v1 = (const vertex*)srev_entity(gco, er->vertid[1], &vt);
    if (!v0 || !v1) return -1;
    double o[3], x[3], y[3], n[3], pts[6], dir[3], a[3], t = 0, dist = 0;
    conic_model_frame(old, o, x, y, n);
    if (get_string_line(s->axis, pts, dir) != 0) return -1;
    project_point_to_line(pts, pts + 3, o, 3, a, &t, &dist);
    plane* pl = nullptr;
    double xref[3];
    copy3(x, xref);
    // The three points give no plane when they are collinear or the two vertices coincide. The old
    // conic's plane then helps to fix the tilt.
    if (make_plane_through_three_points(a, v0->org, v1->org, &pl) != 0) {
        double r[3], w[3], z[3], az[3];
        subtract_points(v0->org, a, r);
        // The cross products leave z as the part of the old y axis at right angles to r, up to
        // sign, or of the x axis if y is parallel to r. With r (2,0,0) and y (0,1,0), w is (0,0,1)
        // and z is (0,-1,0), so the plane still contains r and y.
        if (unit_cross_product(r, y, w, 1e-10) != 0 && unit_cross_product(x, r, w, 1e-10) != 0) return -1;
        if (unit_cross_product(r, w, z, 1e-10) != 0) return -1;
        for (int k = 0; k < 3; k++) az[k] = a[k] + z[k];
        if (make_plane_through_three_points(a, v0->org, az, &pl) != 0) return -1;
        // The new x axis is compared with z in this case, not with the old x axis.
        copy3(z, xref);
    }
    const double pn[3] = {pl->a, pl->b, pl->c};
    // The cut is made with the plane facing the same way as the old conic, so that the edge keeps
    // its sense.
    if (dot3(pn, n) < 0) reverse_plane(pl);
    conic* cut = nullptr;
    const int r = intersect_srev_cone_with_plane(s, pl, &cut);
    free_flat_record(&pl);
    if (r != 0 || !cut) return -1;
    double cc[3], cx[3], cy[3], cn[3];
    conic_model_frame(cut, cc, cx, cy, cn);
    // Each half turn reverses exactly the axes that are wrong: about y it turns x and the normal,
    // about the normal x and y, about x y and the normal. The curve keeps its place and plane
    // while its angles start and run as on the old conic.
    const bool xflip = dot3(cx, xref) < 0, nflip = dot3(cn, n) < 0;
    if (xflip && nflip)
        half_turn_conic(cut, 1);
    else if (xflip)
        half_turn_conic(cut, 2);
    else if (nflip)
        half_turn_conic(cut, 0);
    // The angles are found through the entity, so the new conic has to be in place first. This
    // frees old, and a search failing below leaves the section in the entity without the edge's
    // angles.
    replace_curve_entity_record(gco, curve, cut, GCO_CONIC);
    double foot[3], b0 = 0, b1 = 0;
    if (invert_point_on_gco_curve(gco, curve, v0->org, foot, &b0, &dist) != 0) return -1;
    if (invert_point_on_gco_curve(gco, curve, v1->org, foot, &b1, &dist) != 0) return -1;
    // The end must not lie below the start: angles 4 and 1 become 4 and 7.283.
    if (b0 > b1) b1 += srev_two_pi;
    cut->start_angle = b0;
    cut->end_angle = b1;
    return 0;
}

// Finds the crossing near p by steps: the curve's tangent line at s is cut with the surface's
// tangent plane at the foot of p, and the cut becomes the next p. A good start is needed, since
// each step only knows the geometry nearby. p is overwritten on the way, also when the search
// fails, so pass a copy of anything that must survive.
int move_point_to_curve_surface_intersection(gco_data* gco, int curve, int surface, double* p, double tol)
{
    double foot[3], s = 0, dist = 0;
    if (invert_point_on_gco_curve(gco, curve, p, foot, &s, &dist) != 0) return -1;
    double uv[2] = {0, 0};
    for (int it = 0; it < 50; it++) {
        double ev[9], normal[3], cd[6], q[3];
        if (invert_point_on_gco_surface(p, gco, surface, 1e-8, it > 0 ? 1 : 0, it == 0 ? 1 : 0, ev, uv) != 0) return -1;
        // Without two independent surface derivatives, as at a pole, there is no tangent plane and
        // the search ends in failure.
        if (unit_cross_product(ev + 3, ev + 6, normal, 1e-8) != 0) return -1;
        if (eval_gco_curve_derivs(gco, curve, 1, &s, 0, cd) != 0) return -1;
        if (intersect_line_with_plane(cd, cd + 3, ev, normal, q) != 0) return -1;
        const double moved = sq_dist3(p, q);
        copy3(q, p);
        // Compares squared lengths, so a tol of 1e-9 accepts a step whose square is below 1e-18.
        if (moved < tol * tol) return 0;
        // Turns the step along the tangent into a step of s. With the curve point at (2,0,0),
        // tangent (2,0,0) and cut at (5,0,0), s grows by 6/4 = 1.5, which moves a straight curve
        // exactly to the cut.
        s += diff_dot3(q, cd, cd + 3) / dot3(cd + 3, cd + 3);
    }
    return -1;
}

int fix_vertex_constraint_type1(gco_data* gco, surface_constraint c, vertex_data* vertices)
{
    // For a point constraint face_id is an index into the vertex table, and the two values hold
    // entity ids of the curve and the surface stored as doubles.
    vertex_data& vd = vertices[c.face_id];
    const int curve = (int)c.value1, surface = (int)c.value2;
    int vt = 0;
    vertex* v = (vertex*)srev_entity(gco, vd.vertex_id, &vt);
    if (!v || vt != GCO_VERTEX) return -1;
    // The search works on a copy, so a failure leaves the vertex and its table entry unchanged.
    double p[3];
    copy3(v->org, p);
    if (fix_solid_trace) {
        print_debug_msg("vertex %d constraint type 1 curve %d surface %d\n", vd.vertex_id, curve, surface);
        print_debug_msg("orig   %-.8f %-.8f %-.8f\n", p[0], p[1], p[2]);
    }
    if (move_point_to_curve_surface_intersection(gco, curve, surface, p, 1e-9) != 0) return -1;
    if (fix_solid_trace) print_debug_msg("modded %-.8f %-.8f %-.8f\n", p[0], p[1], p[2]);
    copy3(p, v->org);
    // With ctype 2 the second reference is a surface, not a curve as with ctype 3, and later edge
    // shifts treat the vertex as fixed.
    vd.ctype = 2;
    vd.fix_ref1 = curve;
    vd.fix_ref2 = surface;
    return 0;
}

namespace {

// Single-constraint form: the governing fixer by type; -1 for a type without one here.
int srev_single_fixer(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                      edge_data* edges, vertex_data* vertices, double fine_tol, double fix_tol, int* known)
{
    *known = 1;
    // The separate known flag lets the caller tell a type without a fixer from a fixer that
    // failed, as both return -1.
    switch (sets[row].constraints[ci].type) {
    case CONSTRAINT_SAME_SURFACE:
        return fix_srev_type1(gco, row, sets, srev, ci, faces, edges, vertices, fine_tol);
    case CONSTRAINT_SAME_AXIS:
        return fix_srev_type2(gco, row, sets, srev, ci, faces, edges, vertices, fine_tol);
    case CONSTRAINT_COMMON_AXIS:
        return fix_srev_type3(gco, row, sets, srev, ci, faces, edges, vertices, fine_tol);
    case CONSTRAINT_PARALLEL_AXIS:
        return fix_srev_type4(gco, row, sets, srev, ci, faces, edges, vertices);
    case CONSTRAINT_V_ISO:
        return fix_srev_type5(gco, row, sets, srev, ci, faces, edges, vertices);
    case CONSTRAINT_U_ISO:
        return fix_srev_type6(gco, row, sets, srev, ci, faces, edges, vertices);
    case CONSTRAINT_CYLINDER_PAIR:
        return fix_srev_type7(gco, row, sets, srev, ci, faces, edges, vertices);
    case CONSTRAINT_SWEPT_SAME:
        return fix_srev_type14(gco, row, sets, srev, ci, faces, edges, vertices, fine_tol);
    case CONSTRAINT_FILLET:
        // The fillet fixer expects a list of constraint indices, so the single index is passed as
        // a list of length one.
        return fix_srev_type10(gco, row, sets, srev, 1, &ci, faces, edges, vertices, fine_tol, fix_tol);
    default:
        *known = 0;
        return -1;
    }
}

// Echo fixer of a secondary constraint; *handled 0 when its type has none here.
int srev_echo_fixer(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices, double fine_tol, int* handled)
{
    *handled = 1;
    const uint32_t type = sets[row].constraints[ci].type;
    // The three axis types share one echo, because the surface is already settled and only the
    // edges remain to be re-fixed.
    if (type >= CONSTRAINT_SAME_SURFACE && type <= CONSTRAINT_COMMON_AXIS)
        return fix_srev_echo_type3(gco, row, sets, srev, ci, faces, edges, vertices, fine_tol);
    if (type == CONSTRAINT_PARALLEL_AXIS)
        return fix_srev_echo_type4(gco, row, sets, srev, ci, faces, edges, vertices);
    if (type == CONSTRAINT_V_ISO) return fix_srev_echo_type5(gco, row, sets, srev, ci, faces, edges, vertices);
    if (type == CONSTRAINT_U_ISO) return fix_srev_echo_type6(gco, row, sets, srev, ci, faces, edges, vertices);
    if (type == CONSTRAINT_CYLINDER_PAIR) return fix_srev_echo_type7(gco, row, sets, srev, ci, faces, edges, vertices);
    if (type == CONSTRAINT_FILLET) return fix_srev_echo_type10(gco, row, sets, srev, ci, faces, edges, vertices);
    *handled = 0;
    return -1;
}

} // namespace

// Chooses the fixers for one face. A single before-face goes straight to the fixer of its
// constraint. With several, a leading axis, cylinder pair or swept constraint shapes the surface
// and the others only follow with their edges. Without such a leader the point constraints, a pair
// of v iso constraints, or a fillet or bend over the whole list decide.
int solve_srev_constraints(gco_data* gco, int row, face_constraint_set* sets, face_data* faces, edge_data* edges,
                           vertex_data* vertices, double fine_tol, double fix_tol)
{
    face_constraint_set& set = sets[row];
    // Nothing solved earlier governs this face, so it keeps its shape and counts as solved.
    if (set.nbefore <= 0) return 0;
    const int srev = set.surf_gco_id;
    if (set.nbefore == 1) {
        const int ci = single_before_constraint(set);
        if (ci < 0) return -1;
        const int type = (int)set.constraints[ci].type;
        int known = 0;
        const int result = srev_single_fixer(gco, row, sets, srev, ci, faces, edges, vertices, fine_tol, fix_tol, &known);
        if (!known) {
            if (fix_solid_trace) {
                print_debug_msg("Srev solver type %d required\n", type);
                print_debug_msg("Srev solver type %d Error\n", type);
            }
            return -1;
        }
        if (type == CONSTRAINT_COMMON_AXIS && fix_solid_trace) print_debug_msg("New srev solver type %d \n", type);
        if (type == CONSTRAINT_SWEPT_SAME && fix_solid_trace)
            print_debug_msg("srev solver type %d used  returns %d\n", type, result);
        if (result != 0 && fix_solid_trace) print_debug_msg("Srev solver type %d Error\n", type);
        return result;
    }
    // Dependency form: the governing constraint first, then the secondary ones.
    std::vector<int> list = before_face_constraints(set, [](uint32_t nt, uint32_t ft) {
        // Among types 1 to 3 the lowest leads. A list met in the order 6, 3, 1 becomes 3, 6 and
        // then 1, 6, 3. A cylinder pair or swept constraint moves ahead of types above 3 but never
        // displaces an axis type.
        const bool axis = nt >= 1 && nt <= 3 && nt < ft;
        const bool cyl = (nt == CONSTRAINT_CYLINDER_PAIR || nt == CONSTRAINT_SWEPT_SAME) && ft > 3;
        return axis || cyl;
    });
    int result = 0, npoint = 0;
    for (int i = 0; i < set.nconstraint; i++) {
        const surface_constraint& c = set.constraints[i];
        if (c.type != CONSTRAINT_POINT) continue;
        // Point constraints go behind the face constraints, so one can be in front only when no
        // face constraint was listed.
        list.push_back(i);
        npoint++;
        const vertex_data& vd = vertices[c.face_id];
        // Only a vertex held by exactly one curve can still slide along it to the surface;
        // vertices with another ctype are left alone here.
        if (vd.ctype == 1 && c.iso_type == 1)
            result = fix_vertex_constraint_type1(gco, c, vertices);
        else if (vd.ctype < 3 && fix_solid_trace)
            print_debug_msg("point constraint ctype %d itype %d\n", vd.ctype, (int)c.iso_type);
    }
    // Each before-face should bring one constraint: three before-faces with two listed constraints
    // fail. Point constraints lengthen the list, so with any present the counts are not compared.
    if ((int)list.size() != set.nbefore && npoint == 0) {
        print_error_msg("srev constraints - error in identifying dependencies\n");
        return -1;
    }
    if (list.empty()) return result;
    const int lead = (int)set.constraints[list[0]].type;
    int known = 0;
    if ((lead >= 1 && lead <= 3) || lead == CONSTRAINT_CYLINDER_PAIR || lead == CONSTRAINT_SWEPT_SAME) {
        // The leader must run first, because the echoes below re-fix their edges against the
        // surface it leaves behind.
        result = srev_single_fixer(gco, row, sets, srev, list[0], faces, edges, vertices, fine_tol, fix_tol, &known);
        if ((lead == CONSTRAINT_COMMON_AXIS || lead == CONSTRAINT_SWEPT_SAME) && fix_solid_trace)
            print_debug_msg("srev solver type %d used  returns %d\n", lead, result);
        for (size_t k = 1; k < list.size(); k++) {
            const int type = (int)set.constraints[list[k]].type;
            // Points were dealt with in the loop above and have no edge to re-fix.
            if (type == CONSTRAINT_POINT || type == CONSTRAINT_VERTEX) continue;
            int handled = 0;
            const int r = srev_echo_fixer(gco, row, sets, srev, list[k], faces, edges, vertices, fine_tol, &handled);
            if (handled) {
                result = r;
            } else if (fix_solid_trace && (type == CONSTRAINT_NONE || type > CONSTRAINT_FILLET)) {
                print_debug_msg("Srev edge fixer type %d required\n", type);
                // A type without an echo is only reported when tracing, and the result keeps its
                // value.
                report_missing_constraint(gco, row, sets, srev, list[k], faces, edges);
            }
        }
        return result;
    }
    // With points but no leading constraint the surface itself is not moved; the other constraints
    // are merely counted in the trace.
    if (npoint > 0) {
        if (fix_solid_trace)
            print_debug_msg("srev constraints - %d point constraint (%d others) required\n", npoint, (int)list.size());
        return result;
    }
    // The pair is recognised only in the first two places of the list, which follows the
    // before-list order here.
    if (list.size() >= 2 && lead == CONSTRAINT_V_ISO && set.constraints[list[1]].type == CONSTRAINT_V_ISO)
        return fix_srev_2xtype5(gco, row, sets, srev, list.data(), faces, edges, vertices);
    // The first fillet or bend in the list decides, and its fixer receives the whole list, not
    // just its own constraint.
    for (size_t k = 0; k < list.size(); k++) {
        const uint32_t type = set.constraints[list[k]].type;
        if (type == CONSTRAINT_FILLET)
            return fix_srev_type10(gco, row, sets, srev, (int)list.size(), list.data(), faces, edges, vertices, fine_tol,
                                   fix_tol);
        if (type == CONSTRAINT_BEND)
            return fix_srev_type11(gco, row, sets, srev, (int)list.size(), list.data(), faces, edges, vertices, fine_tol);
    }
    // No fixer covers this combination, so the face is reported as failed with its surface
    // unchanged.
    if (fix_solid_trace)
        print_debug_msg("srev constraints - %d dependencies required - types %d %d \n", (int)list.size(), lead,
                        list.size() > 1 ? (int)set.constraints[list[1]].type : 0);
    return -1;
}
