// Vertices and curves of edges on targeted psurface sides.
#include "brep/fitting/psurface_edge_vertices.h"

#include "brep/fitting/psurface_side_targets.h"
#include "brep/fitting/repair_trace.h"
#include "brep/validate/surface_normal_degen.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_intersection.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/nurbs/base/curve_measures.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <utility>

namespace {

// Brings an edge's end vertices onto a side's target curve and then gives the edge's curve entity
// a trimmed copy of that target. fix_psurf_edge_vertices sorts each vertex by its fix state: a
// free one is projected, one held by another curve goes through the crossing search in pev_cross,
// and others are only checked. replace_psurf_edge_curve projects the vertices again, turns their
// parameters into a range that respects sense and closure, and swaps the curve record. Both share
// the vertex table, whose ctype, fix_ref and fix_end entries must move together with the vertex
// coordinates.
template <class T> T* pev_record(gco_data* gco, int id, int type)
{
    if (!gco || id < 0 || !gco[id].header || gco[id].header->type != type) return nullptr;
    return (T*)gco[id].data;
}

// Detailed vertex messages need the trace level to be exactly 1, while other messages in this code
// accept any non-zero level.
bool pev_trace() { return fix_solid_trace == 1; }

// Foot of p on surface surf with its derivatives (nine doubles) and whether p lies within tol.
bool pev_on_surface(gco_data* gco, int surf, const double* p, double tol, double* res)
{
    // res receives the foot in its first three doubles and the two surface derivatives at offsets
    // 3 and 6. A failed inversion counts as not on the surface, and the comparison is strict, so a
    // distance equal to tol is outside.
    double uv[2] = {0, 0};
    if (invert_point_on_gco_surface(p, gco, surf, tol, 0, 0, res, uv) != 0) return false;
    return sq_dist3(p, res) < tol * tol;
}

// Only the coordinates change here. The caller must update the vertex table afterwards, or the
// recorded fix state no longer matches the position.
void pev_move_vertex(vertex* v, const double* p, bool trace_orig, const char* orig_format, int vertex_id)
{
    if (trace_orig && pev_trace()) print_debug_msg(orig_format, v->org[0], v->org[1], v->org[2]);
    copy3(p, v->org);
    if (trace_orig && pev_trace())
        print_debug_msg("vert %5d           fixed %.9f %.9f %.9f\n", vertex_id, v->org[0], v->org[1], v->org[2]);
}

// Start parameter on curve entity f when the vertex cannot be inverted onto it: an end of f's
// own range, the end when the vertex was fixed at the curve's end.
double pev_range_end(gco_data* gco, int f, double fix_end)
{
    double start = 0, end = 1;
    get_gco_curve_extents(gco, f, &start, &end);
    return fix_end > .5 ? end : start;
}

// The crossing search for a vertex held by curve f: moves it to the crossing of f with the
// target (or with the target surface a) and marks it held by both curves. 0 when handled (or
// left unconverged), -1 to stop.
int pev_cross(gco_data* gco, vertex_data& vd, vertex* v, int c, void* target, int type, int a, bool on_a, double tol)
{
    // The vertex's own projection on the target comes first, as t and q seed everything below. If
    // the vertex already lies within tol it stays where it is and is only recorded as held by both
    // curves.
    double q[3], t = 0, dist = 0;
    if (invert_point_on_curve_by_type(target, type, v->org, q, &t, &dist) != 0) {
        if (pev_trace()) print_debug_msg("psurf vertex fix error in pt-curve\n");
        return -1;
    }
    if (dist < tol) {
        vd.ctype = 3;
        vd.fix_end2 = t;
        vd.fix_ref2 = c;
        return 0;
    }
    const int f = vd.fix_ref1;
    // The fixing curve must be a curve entity of the block; anything else stops the fix.
    const int ftype = f >= 0 && gco[f].header && gco[f].data ? (int)gco[f].header->type : 0;
    if (ftype != GCO_CONIC && ftype != GCO_STRING && ftype != GCO_PCURVE) return -1;
    double foot[3], s = 0, d0 = 0;
    // s is the start value for the search along f. A failed inversion is not fatal, since one end
    // of f's range serves as the start instead.
    if (invert_point_on_gco_curve(gco, f, v->org, foot, &s, &d0) != 0) s = pev_range_end(gco, f, vd.fix_end1);
    double tv[6], fv[6];
    if (eval_curve_record_derivs(target, type, t, tv) != 0 || eval_gco_curve_derivs(gco, f, 1, &s, 0, fv) != 0) {
        if (pev_trace()) print_debug_msg("psurf vertex fix deriv calcs error\n");
        return -1;
    }
    // p and df point into fv, so each later evaluation into fv also refreshes the current point on
    // f and its derivative. Copying them out would leave the loop working on stale values.
    double* p = fv;
    double* df = fv + 3;
    const double* dt = tv + 3;
    int method = -1;
    double c_dot = 0, sres[9], uv[2] = {0, 0}, n[3];
    // First choice is to run f into the target surface. The normal comes from the cross product of
    // the two surface derivatives, with the degenerate evaluation as fallback when that product
    // gives none.
    if (invert_point_on_gco_surface(p, gco, a, tol, 0, 0, sres, uv) == 0) {
        int have_n = unit_cross_product(sres + 3, sres + 6, n, 1e-12);
        if (have_n != 0) have_n = eval_surface_normal_degen(gco, a, uv, n);
        if (have_n == 0) {
            c_dot = dot3(df, n);
            // df is not normalised, so c_dot carries the parameter speed of f as well as its angle
            // to the surface. Below .1 the curve is treated as too nearly tangent for this method
            // and the curve to curve search is tried.
            if (std::fabs(c_dot) >= .1) method = 1;
        }
    }
    if (method < 0) {
        const double lf = std::sqrt(dot3(df, df)), lt = std::sqrt(dot3(dt, dt));
        // A zero-length derivative yields a cosine of 1, which sends the case to the parallel
        // branch and keeps the divisions by zero out.
        const double cosine = lf > 0 && lt > 0 ? dot3(df, dt) / (lf * lt) : 1.0;
        // The curves must cross at a clear angle: the limit of .1 means an absolute cosine of at
        // most .9, or roughly 26 degrees and more. Opposite directions count as parallel too,
        // because of the absolute value.
        if (1 - std::fabs(cosine) >= .1) {
            method = 0;
            double x[3], pa = s;
            copy3(tv, x);
            // A found intersection only improves the start value. If the search fails, s, q and t
            // keep their earlier values and the iteration below begins from those.
            if (intersect_curves_near_point(gco[f].data, ftype, target, type, x, tol, &pa) == 0) {
                s = pa;
                if (eval_gco_curve_derivs(gco, f, 1, &s, 0, fv) != 0 ||
                    invert_point_on_curve_by_type(target, type, p, q, &t, &dist) != 0) {
                    if (pev_trace()) print_debug_msg("psurf vertex fix deriv calcs error\n");
                    return -1;
                }
            }
        } else if (!on_a) {
            if (pev_trace()) print_debug_msg("fix psurf type 1 vertex %d poor solution\n", vd.vertex_id);
            return -1;
        } else if (param_near_curve_end(target, type, t) != 0) {
            return -1;
        } else {
            // With nearly parallel curves no crossing can be located reliably. The point of f at s
            // is accepted as it stands, but only when the vertex lies on the target surface and t
            // is near an end of the target.
            method = 3;
        }
    }
    bool converged = method == 3;
    for (int it = 0; it < 5 && !converged; it++) {
        if (method == 1) {
            // d is the gap between p and its surface foot, projected on df. Dividing by the length
            // of df turns it back into a distance that can be compared with tol.
            const double d = diff_dot3(sres, p, df);
            if (std::fabs(d) / std::sqrt(dot3(df, df)) < tol) {
                converged = true;
                break;
            }
            // Newton step onto the surface's tangent plane. With df = (0, 0, 2), normal (0, 0, 1)
            // and the foot one unit above p, d is 2 and c_dot is 2, so s grows by 2 / 4 = .5,
            // which lifts p by one unit.
            s += d / (c_dot * c_dot);
            if (eval_gco_curve_derivs(gco, f, 1, &s, 0, fv) != 0) {
                if (pev_trace()) print_debug_msg("psurf vertex fix deriv calc error\n");
                return -1;
            }
            if (invert_point_on_gco_surface(p, gco, a, tol, 1, 0, sres, uv) != 0) {
                if (pev_trace()) print_debug_msg("psurf vertex fix surf-curve error\n");
                return -1;
            }
        } else {
            const double d = diff_dot3(q, p, df);
            // Moves s to where the tangent line of f comes closest to q, the latest foot on the
            // target. The new p is then projected again, so the two points approach each other in
            // turn until dist falls below tol.
            s += d / dot3(df, df);
            if (eval_gco_curve_derivs(gco, f, 1, &s, 0, fv) != 0) {
                if (pev_trace()) print_debug_msg("psurf vertex fix deriv calc error\n");
                return -1;
            }
            if (invert_point_on_curve_by_type(target, type, p, q, &t, &dist) != 0) {
                if (pev_trace()) print_debug_msg("psurf vertex fix pt-curve error\n");
                return -1;
            }
            converged = dist < tol;
        }
    }
    if (!converged) {
        if (!on_a && pev_trace()) print_debug_msg("fix psurf type 1 vertex %d unconverged\n", vd.vertex_id);
        // Running out of the five steps is not an error: the vertex and its table entry are left
        // as they were, and the caller goes on to the next vertex.
        return 0;
    }
    const double moved = std::fabs(p[0] - v->org[0]) + std::fabs(p[1] - v->org[1]) + std::fabs(p[2] - v->org[2]);
    // The vertex is moved in every case. The 1e-9 threshold only suppresses trace output for a
    // negligible shift.
    pev_move_vertex(v, p, moved > 1e-9, "fix psurf type 1 vertex orig %.9f %.9f %.9f\n", vd.vertex_id);
    vd.ctype = 3;
    vd.fix_end2 = t;
    vd.fix_ref2 = c;
    return 0;
}

} // namespace

// A result of 0 means near, so callers test for non-zero to detect a parameter in the middle of
// the curve.
int param_near_curve_end(void* curve, int curve_type, double t)
{
    if (curve_type == GCO_CONIC) {
        const conic* c = (const conic*)curve;
        // For angles from 0 to 2 the band is .2 wide, so t = .15 is near the start and t = .5 is
        // not. The absolute value is taken where r is used because an end angle below the start
        // angle makes r negative. t is not wrapped by full turns.
        const double r = .1 * (c->end_angle - c->start_angle);
        return std::fabs(t - c->start_angle) < std::fabs(r) || std::fabs(t - c->end_angle) < std::fabs(r) ? 0 : -1;
    }
    if (curve_type == GCO_STRING) return std::fabs(t) < .001 || std::fabs(t - 1) < .001 ? 0 : -1;
    if (curve_type == GCO_PCURVE) {
        double start = 0, end = 0;
        get_pcurve_extents((const pcurve*)curve, &start, &end);
        const double r = .1 * std::fabs(end - start);
        return std::fabs(t - start) < r || std::fabs(t - end) < r ? 0 : -1;
    }
    return 0;
}

int fix_psurf_edge_vertices(gco_data* gco, edge_data ed, vertex_data* vertices, void** target, int* curve_type,
                            int a, double tol)
{
    const edge* er = pev_record<edge>(gco, ed.edge_id, GCO_EDGE);
    if (!er || !target || !*target || !curve_type) return -1;
    const int c = er->curvid;
    void* tc = *target;
    const int type = *curve_type;
    // The ends are handled in order, and a stop at the first leaves the second untouched. If both
    // ends use the same table entry, a free vertex is fixed in the first pass and merely checked
    // in the second.
    for (int j = 0; j < 2; j++) {
        const int vi = ed.vert_index[j];
        if (vi < 0) continue;
        vertex_data& vd = vertices[vi];
        vertex* v = pev_record<vertex>(gco, vd.vertex_id, GCO_VERTEX);
        if (!v) continue;
        double res[9];
        const bool on_a = pev_on_surface(gco, a, v->org, tol, res);
        // The result handed back if this vertex stops the work: being on the target surface
        // already is reported as 0, even though the vertex was not brought onto the curve.
        const int stop = on_a ? 0 : -1;
        if (vd.ctype == 0) {
            double foot[3], t = 0, dist = 0;
            if (invert_point_on_curve_by_type(tc, type, v->org, foot, &t, &dist) != 0) {
                if (pev_trace()) print_debug_msg("psurf vertex fix error in pt-curve calc\n");
                return stop;
            }
            if (dist > .001 && pev_trace()) print_debug_msg("psurf vertex fix offset warning %f\n", dist);
            // A free vertex may travel at most .1, an absolute limit that does not depend on tol.
            // Beyond that it stays free and the function stops.
            if (dist > .1) return stop;
            pev_move_vertex(v, foot, true, "fix psurf free vertex orig %.9f %.9f %.9f\n", vd.vertex_id);
            // From here on the vertex counts as held by curve c at parameter t, so a later edge
            // with a different curve takes the crossing branch instead of dragging it away.
            vd.ctype = 1;
            vd.fix_end1 = t;
            vd.fix_ref1 = c;
        } else if (vd.ctype == 1 && vd.fix_ref1 != c) {
            // tc is passed by value and only read, so the caller's target pointer and type stay as
            // they were.
            if (pev_cross(gco, vd, v, c, tc, type, a, on_a, tol) != 0) return stop;
        } else if (on_a) {
            // The vertex is already tied to this curve or to two curves, so it is not moved. A
            // misfit is reported and the function still goes on.
            double foot[3], t = 0, dist = 0;
            const bool failed = invert_point_on_curve_by_type(tc, type, v->org, foot, &t, &dist) != 0;
            if (failed || (dist > tol && fix_solid_trace && param_near_curve_end(tc, type, t) != 0))
                print_debug_msg("fix psurf edge fail for vertex %d curve %d\n", vd.vertex_id, c);
        } else if (pev_trace()) {
            print_debug_msg("fix psurf type %d required vertex %d move\n", vd.ctype, vd.vertex_id);
        }
    }
    return 0;
}

namespace {

// Projects vertex j of the edge onto the target for (t, e) and keeps vertices held by the
// edge's curve c on the target. 0 or -1.
int pev_end_on_target(gco_data* gco, const edge_data& ed, vertex_data* vertices, int j, int c, void* target, int type,
                      double* t, double* e)
{
    const int vi = ed.vert_index[j];
    if (vi < 0) return -1;
    vertex_data& vd = vertices[vi];
    vertex* v = pev_record<vertex>(gco, vd.vertex_id, GCO_VERTEX);
    if (!v) return -1;
    double foot[3];
    if (invert_point_on_curve_by_type(target, type, v->org, foot, t, e) != 0) return -1;
    // Held by this curve alone, the vertex is free to follow it onto the target. e keeps the
    // distance from before the move, so the caller's limit measures how far the vertex had to
    // travel.
    if (vd.ctype == 1 && vd.fix_ref1 == c) {
        copy3(foot, v->org);
        vd.fix_end1 = *t;
    } else if (vd.ctype == 3 && (vd.fix_ref1 == c || vd.fix_ref2 == c)) {
        // A vertex held by two curves should stay on both, so their intersection is searched from
        // the foot on the target. If either record is absent or the search fails, the vertex keeps
        // its position.
        const bool ok1 = vd.fix_ref1 >= 0 && gco[vd.fix_ref1].header && gco[vd.fix_ref1].data;
        const bool ok2 = vd.fix_ref2 >= 0 && gco[vd.fix_ref2].header && gco[vd.fix_ref2].data;
        double x[3], pa = 0;
        copy3(foot, x);
        if (ok1 && ok2 &&
            intersect_curves_near_point(gco[vd.fix_ref1].data, gco[vd.fix_ref1].header->type, gco[vd.fix_ref2].data,
                                        gco[vd.fix_ref2].header->type, x, 1e-9, &pa) == 0)
            copy3(x, v->org);
        // The position may have changed, so t and e are taken again. Only the fix_end belonging to
        // c is rewritten, as the other curve's parameter is not recomputed here.
        if (invert_point_on_curve_by_type(target, type, v->org, foot, t, e) != 0) return -1;
        if (vd.fix_ref1 == c) vd.fix_end1 = *t;
        else vd.fix_end2 = *t;
    }
    return 0;
}

} // namespace

int replace_psurf_edge_curve(gco_data* gco, edge_data ed, vertex_data* vertices, void* target, int k, int a)
{
    const edge* er = pev_record<edge>(gco, ed.edge_id, GCO_EDGE);
    if (!er || !target || (k != GCO_CONIC && k != GCO_STRING && k != GCO_PCURVE)) return -1;
    const int c = er->curvid;
    if (c < 0 || !gco[c].header) return -1;
    if (fix_solid_trace)
        print_info_msg("psurf edge curve %d fix, vertices %d %d start\n", c, er->vertid[0], er->vertid[1]);
    double t0 = 0, t1 = 0, e0 = 0, e1 = 0;
    if (pev_end_on_target(gco, ed, vertices, 0, c, target, k, &t0, &e0) != 0) return -1;
    const bool closed_edge = er->vertid[0] == er->vertid[1];
    // Both ends are the same vertex. Projecting it once gives two identical parameters, and the
    // branches below open them into a full period.
    if (closed_edge) {
        t1 = t0;
        e1 = e0;
    } else if (pev_end_on_target(gco, ed, vertices, 1, c, target, k, &t1, &e1) != 0) {
        return -1;
    }
    // The allowed distance shrinks as units_factor grows: 1 gives .01 and 2 gives .005. A zero or
    // negative factor is replaced by 1.
    const double limit = .01 / (units_factor > 0 ? units_factor : 1.0);
    if (e0 > limit || e1 > limit) return -1;
    if (k == GCO_CONIC) {
        const double turn = 2 * M_PI;
        // Angles come back without regard to direction, so the end must be lifted above the start.
        // With t0 = 5 and t1 = 1, t1 becomes about 7.28, while a closed edge with equal angles
        // gets a full turn.
        if (a > 0) {
            if (t1 < t0) t1 += turn;
            else if (closed_edge) t1 += turn;
        } else {
            if (t1 > t0) t1 -= turn;
            else if (closed_edge) t1 += turn;
        }
    } else if (k == GCO_PCURVE) {
        int closed = 0;
        double range[2] = {0, 0};
        get_pcurve_closed_condition((const pcurve*)target, &closed, range);
        // On a closed pcurve a vertex at the seam can project to either end of the range, so the
        // parameter near the seam is shifted by one period p. With a range of 0 to 10, positive
        // sense, t0 = 8 and t1 = 0, t1 becomes 10. If neither parameter is within 5 percent of the
        // seam, both stay as found.
        if (closed) {
            double start = 0, end = 0;
            get_pcurve_extents((const pcurve*)target, &start, &end);
            const double p = end - start, margin = .05 * p;
            if (a > 0 && t0 > t1) {
                if (t1 - start < margin) t1 += p;
                else if (end - t0 < margin) t0 -= p;
            } else if (a < 0 && t0 < t1) {
                if (end - t1 < margin) t1 -= p;
                else if (t0 - start < margin) t0 += p;
            } else if (closed_edge) {
                if (a > 0) t1 += p;
                else t0 += p;
            }
        }
    }
    // The range is cut along the target's own direction, and reverse_gco_curve below then turns
    // the copy to run with the edge. An edge going from 5 down to 1 is cut as 1 to 5 and reversed.
    if (a < 0) std::swap(t0, t1);
    // The copy is made before the old record is given up, so the edge never lacks a curve.
    void* copy = copy_curve_record(target, k);
    if (!copy) return -1;
    // Only c's previous data is given up. target itself is not taken over and remains the
    // caller's, and the entity's type must change along with its data because the evaluators
    // choose their method by it.
    free_entity_data(gco, c);
    gco[c].data = copy;
    gco[c].header->type = (int8_t)k;
    if (set_gco_curve_extents(gco, c, t0, t1) != 0) return -1;
    if (a < 0) reverse_gco_curve(&gco[c]);
    if (fix_solid_trace)
        print_info_msg("psurf edge curve %d fix, vertices %d %d complete\n", c, er->vertid[0], er->vertid[1]);
    return 0;
}
