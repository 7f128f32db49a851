// Contour curve mend and the pipe along a straight centre line.
#include "psbody/ps_sweep_body.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "model/feature_records.h"
#include "model/message_printers.h"
#include "model/vector_helpers.h"
#include "model/curve_records.h"
#include "model/psol_records.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/pskernel/ki_routines.h"
#include "psbody/ps_geometry.h"
#include "psbody/ps_issues.h"
#include "psbody/ps_topology.h"

namespace {

// Moves pole `second` towards pole `third` when pole `first` and `second` coincide within d
// (x, y, z). 0, or -1 when the third pole is missing or too close.
int mend_end_pole(pcurve* pc, int first, int second, int third, double d)
{
    // Each pole has four doubles. The test and the move below work on the first three and leave
    // the fourth as it was.
    double (*q)[4] = pc->points;
    // Poles count as coinciding only if all three coordinates agree within d, so a gap in one axis
    // is enough to leave the curve untouched.
    if (std::fabs(q[first][0] - q[second][0]) > d || std::fabs(q[first][1] - q[second][1]) > d ||
        std::fabs(q[first][2] - q[second][2]) > d)
        return 0;
    // This test must come before the third pole is read: for a curve of two poles the callers pass
    // index 2 at the start and -1 at the end, both outside the array.
    if (pc->npoints < 3) return -1;
    double l = 0;
    for (int c = 0; c < 3; ++c) l += (q[third][c] - q[first][c]) * (q[third][c] - q[first][c]);
    l = std::sqrt(l);
    // With the third pole nearer than 10 * d, a tenth of the way to it would be less than d, and
    // the moved pole would still count as coinciding.
    if (l < 10 * d) return -1;
    // The pole moves a tenth of the way to the third pole, but by no more than 100 * d, so a long
    // curve keeps its shape. With d = 1e-5, l = 0.005 gives m = 0.1 and a move of 5e-4; l = 1
    // gives m = 0.001 and a move of 1e-3. Both formulas meet at l = 1000 * d.
    const double m = l > 1000 * d ? 100 * d / l : 0.1;
    for (int c = 0; c < 3; ++c) q[second][c] = (1 - m) * q[first][c] + m * q[third][c];
    return 0;
}

}  // namespace

// Changes the poles of the listed curves in place, so it has to run before kernel curves are made
// from them. Entries that are not a GCO_PCURVE with data are passed over. The first curve that
// cannot be mended ends the run with -1, and curves already mended stay changed.
int fix_contour_curve_end_poles(int count, const int32_t* ids, gco_data* entries)
{
    const double d = 1e-5 / units_factor;
    for (int i = 0; i < count; ++i) {
        const gco_data& e = entries[ids[i]];
        if (!e.header || e.header->type != GCO_PCURVE || !e.data) continue;
        pcurve* pc = static_cast<pcurve*>(e.data);
        if (!pc->points || pc->npoints < 2) return -1;
        const int n = pc->npoints;
        if (mend_end_pole(pc, 0, 1, 2, d) != 0) return -1;
        // The far end is mended with the same rule, counting backwards: the last pole stays and
        // its neighbour moves towards the one before it. This runs after the start was mended, so
        // on a curve of three poles it sees the middle pole in its new place.
        if (mend_end_pole(pc, n - 1, n - 2, n - 3, d) != 0) return -1;
    }
    return 0;
}

// Builds the pipe as a single kernel primitive, so it takes just the simple case: one centre
// curve, no inner radius, and a centre line that is a conic or one straight piece. A conic goes to
// create_arc_pipe_body_ps, a line becomes a cylinder here. The -1 returned before any kernel call
// means the pipe does not have this form, and no message is printed for it.
int create_toroidal_pipe_body_ps(gco_data entry, gco_data* entries, int* body)
{
    const psol* p = entry.header && entry.header->type == GCO_PSOL ? static_cast<const psol*>(entry.data) : nullptr;
    const ppipe* pipe = p ? static_cast<const ppipe*>(p->sub) : nullptr;
    if (!pipe || pipe->ncurves != 1 || !pipe->curves) return -1;
    // A pipe with an inner radius is hollow: its walls come from the gco road.
    if (pipe->param2 >= 1e-6) return -1;
    const gco_data& centre = entries[pipe->curves[0]];
    if (centre.header && centre.header->type == GCO_CONIC && centre.data)
        return create_arc_pipe_body_ps(static_cast<const conic*>(centre.data), pipe->param1, body);
    if (!centre.header || centre.header->type != GCO_STRING || !centre.data) return -1;
    const string* line = static_cast<const string*>(centre.data);
    // A string of more than two points may bend, and one cylinder cannot follow it.
    if (line->nsections != 1 || !line->sections || line->sections[0].npoints > 2) return -1;
    double points[6], direction[3];
    if (get_string_line(line, points, direction) != 0) return -1;
    double start[3], axis[3];
    double l2 = 0;
    // Points are divided by scale_factor to reach kernel lengths. The axis is scaled as well,
    // because its length becomes the height of the cylinder before it is normalised to a
    // direction.
    for (int c = 0; c < 3; ++c) {
        start[c] = points[c] / scale_factor;
        axis[c] = (points[3 + c] - points[c]) / scale_factor;
        l2 += axis[c] * axis[c];
    }
    // l2 is a squared length, so the limit of 1e-8 refuses centre lines shorter than 1e-4 in
    // kernel units and keeps the division below away from zero.
    if (l2 < 1e-8) return -1;
    const double length = std::sqrt(l2);
    for (double& c : axis) c /= length;
    const double radius = pipe->param1 / scale_factor;
    int ifail = 0;
    CRCYSO(start, axis, &radius, &length, body, &ifail);
    if (ifail != 0) return report_error_ps("Error in toroidal pipe creation\n");
    return 0;
}

// ---------------------------------------------------------------- contour faces and sweeps

namespace {

// These are named objects and not plain literals because the kernel routines take their arguments
// by address, as IDCOEN does further down.
const int KERNEL_BODY = 5006, KERNEL_SHELL = 5005, KERNEL_FACE = 5004, KERNEL_LOOP = 5003, KERNEL_EDGE = 5002,
          KERNEL_VERTEX = 5001;

// Tags of zero or less are ignored, so failure paths can pass every tag variable they hold,
// provided it was preset to 0, without tracking which ones were created. The result of DELENT is
// kept local so that a caller's own ifail survives the clean-up.
void drop_kernel_entity(int tag)
{
    int ifail = 0;
    if (tag > 0) DELENT(&tag, &ifail);
}

// Plane of the contour frame: CRPLSU through the origin with normal x cross y. 0 or -1.
int create_contour_plane_ps(const double* frame, int* plane)
{
    // The frame is a run of doubles: the origin at 0 to 2, the x axis at 3 to 5 and the y axis at
    // 6 to 8. Axes that are parallel or zero have no cross product to normalise and end in the
    // error.
    double normal[3], origin[3];
    if (unit_cross_product(frame + 3, frame + 6, normal, 1e-7) != 0)
        return report_error_ps("Error in evaluation of contour plane normal\n");
    // Only the origin is a position and needs scaling; the normal is a direction.
    for (int c = 0; c < 3; ++c) origin[c] = frame[c] / scale_factor;
    int ifail = 0;
    CRPLSU(origin, normal, plane, &ifail);
    if (ifail != 0) return report_error_ps("Error %d in creation of contour plane\n", ifail);
    return 0;
}

// One kernel curve and the start point of each curve. 0 or -1 after the message.
int create_contour_curves_and_points_ps(int n, const int32_t* ids, gco_data* entries, int* curves, int* points)
{
    // On failure the arrays stay partly filled. The caller presets them to 0 and drops whatever
    // was made, so nothing is released here.
    for (int i = 0; i < n; ++i) {
        char type[16];
        if (create_contour_curve_ps(entries[ids[i]], 1, type, &curves[i]) != 0)
            return report_error_ps("Error in creation of curve id %d for contour face\n", ids[i]);
        // The start point alone is enough, since the end of a curve is the vertex of the next
        // curve in its loop. The curves of a loop must therefore come in order, head to tail.
        const double t = 0;
        double xyz[3];
        if (eval_gco_curve(entries, ids[i], 1, &t, 1, xyz) != 0)
            return report_error_ps("Error in evaluation of vertex for curve id %d for contour face\n", ids[i]);
        if (create_point_ps(xyz, &points[i]) != 0)
            return report_error_ps("Error in creation of vertex for curve id %d for contour face\n", ids[i]);
    }
    return 0;
}

// The face topology of L loops over E curves, the rubber face pierced, the geometry attached.
int create_contour_face_topology_ps(const std::vector<int>& loop_sizes, const int* curves, const int* points,
                                    const double* frame, int* body)
{
    // The face is first built as a closed shell of two faces over the same edges, and the second
    // one is then removed, which leaves a sheet. The plane is made first, so every failure exit
    // before it is attached has to drop it too.
    int plane = 0;
    if (create_contour_plane_ps(frame, &plane) != 0) return -1;
    const int nloops = static_cast<int>(loop_sizes.size());
    int nedges = 0;
    for (int size : loop_sizes) nedges += size;
    // Entities are numbered from 1: body 1, shell 2, faces 3 and 4, the loops of face 3, the loops
    // of face 4, the edges, the vertices. One loop of four curves gives loops 5 and 6, edges 7 to
    // 10, vertices 11 to 14 and n = 14. The add calls below must keep this order, because children
    // are named by these numbers and the tags are later found at number minus one.
    const int first_loop = 5, first_edge = 5 + 2 * nloops, first_vertex = first_edge + nedges;
    const int n = first_vertex - 1 + nedges;
    std::vector<int> types, ids, childs;
    bool failed = false;
    // A failure is remembered and not acted on at once, so the whole table is written first and
    // one test before the kernel lists covers all the calls.
    auto add = [&](int type, const std::vector<int>& children, bool list) {
        if (append_topology_entity_ps(types, ids, childs, type, children, list) != 0) failed = true;
    };
    add(KERNEL_BODY, {2}, true);
    add(KERNEL_SHELL, {3, 4}, true);
    std::vector<int> loops_a, loops_b;
    for (int d = 0; d < nloops; ++d) {
        loops_a.push_back(first_loop + d);
        loops_b.push_back(first_loop + nloops + d);
    }
    add(KERNEL_FACE, loops_a, true);
    add(KERNEL_FACE, loops_b, true);
    // Both faces use every edge, in opposite directions. Where the loop of face 3 is 7, 8, 9, 10,
    // that of face 4 is -10, -9, -8, -7, the minus sign marking the reversed use.
    for (int side = 0; side < 2; ++side) {
        int edge = first_edge;
        for (int d = 0; d < nloops; ++d) {
            std::vector<int> es;
            for (int k = 0; k < loop_sizes[d]; ++k) es.push_back(edge + k);
            if (side == 1) {
                std::reverse(es.begin(), es.end());
                for (int& e : es) e = -e;
            }
            add(KERNEL_LOOP, es, true);
            edge += loop_sizes[d];
        }
    }
    int vertex = first_vertex;
    // Edge k runs from vertex k to the next one, and the modulo closes the loop: with four curves
    // the edges are 11-12, 12-13, 13-14 and 14-11. A loop of one closed curve gets the same vertex
    // at both ends.
    for (int d = 0; d < nloops; ++d) {
        for (int k = 0; k < loop_sizes[d]; ++k)
            add(KERNEL_EDGE, {vertex + k, vertex + (k + 1) % loop_sizes[d]}, true);
        vertex += loop_sizes[d];
    }
    for (int v = 0; v < nedges; ++v) add(KERNEL_VERTEX, {}, false);
    auto release_lists = [&](std::initializer_list<int> more) {
        for (int c : childs) drop_kernel_entity(c);
        for (int l : more) drop_kernel_entity(l);
    };
    // Preset to 0 because the condition below stops at the first failure, and lists not reached
    // must be ignored by the release.
    int childs_list = 0, types_list = 0, ids_list = 0;
    if (failed || create_tag_list_ps(childs.data(), n, &childs_list) != 0 ||
        create_int_list_ps(types.data(), n, &types_list) != 0 || create_int_list_ps(ids.data(), n, &ids_list) != 0) {
        release_lists({childs_list, types_list, ids_list, plane});
        return -1;
    }
    int kind = 15202, result = 0, state = 0, failing = 0, ifail = 0;
    CRTOBY(&kind, &types_list, &ids_list, &childs_list, &result, &state, &failing, &ifail);
    // The state is tested besides ifail: a call that returns without an error code but with
    // another state is treated as failed, and its result is dropped as well.
    if (ifail != 0 || state != 15101) {
        release_lists({childs_list, types_list, ids_list, result, plane});
        return report_error_ps("CRTOBY error %d ret code %d\n", ifail, state);
    }
    std::vector<int> tags(static_cast<size_t>(n), 0);
    const int one = 1;
    GTTGLI(&result, &one, &n, tags.data(), &ifail);
    // The lists have done their work once the tags are copied out. From here on the new body is
    // reached through tags[0].
    release_lists({childs_list, types_list, ids_list, result});
    if (ifail != 0) {
        drop_kernel_entity(tags[0]);
        drop_kernel_entity(plane);
        return report_error_ps("Error %d in reading list of topology tags\n", ifail);
    }
    *body = tags[0];
    // For failures after the body exists: it deletes the body and resets *body, so the caller does
    // not receive a tag that is no longer valid.
    auto fail = [&](const char* format, int code) {
        drop_kernel_entity(*body);
        *body = 0;
        return report_error_ps(format, code);
    };
    // tags[3] is entity 4, the second face. Until the plane is attached to entity 3 it does not
    // belong to the body, which is why the next two failure exits drop it separately.
    PIERCE(&tags[3], &ifail);
    if (ifail != 0) {
        drop_kernel_entity(plane);
        return fail("Error %d in removing rubber face\n", ifail);
    }
    const int same = 1;
    ATTGEO(&tags[2], &plane, &same, &ifail);
    if (ifail != 0) {
        drop_kernel_entity(plane);
        return fail("Error %d in attaching plane to contour face\n", ifail);
    }
    // One index serves edge, curve and point, because edges and vertices were numbered loop by
    // loop in the same order as the curves and points arrays.
    for (int k = 0; k < nedges; ++k) {
        ATTGEO(&tags[first_edge - 1 + k], &curves[k], &same, &ifail);
        if (ifail != 0) return fail("Error %d in attaching curve to edge\n", ifail);
        ATTGEO(&tags[first_vertex - 1 + k], &points[k], &same, &ifail);
        if (ifail != 0) return fail("Error %d in attaching point to vertex\n", ifail);
    }
    // The check is optional and strict: any fault deletes the face. One fault is reported by its
    // code, several by their number.
    if (ps_check) {
        int codes = 0, entities = 0, positions = 0, faults = 0;
        const int none = 0;
        CHCKEN(body, &none, nullptr, &none, &codes, &entities, &positions, &faults, &ifail);
        int first_code = 0;
        if (faults > 0) GTINLI(&codes, &one, &one, &first_code, &ifail);
        for (int l : {codes, entities, positions}) drop_kernel_entity(l);
        if (faults == 1) return fail("Contour face creation - CHCKEN gives error %d\n", first_code);
        if (faults > 1) return fail("Contour face creation - CHCKEN gives %d errors \n", faults);
    }
    return 0;
}

// Curve ids of every domain of a contour solid, in order.
std::vector<int32_t> contour_curve_ids(const cont_sol* contour)
{
    // The domains are joined into one flat list. The face builder later cuts it into loops again
    // by the curve count of each domain, so the order must not change.
    std::vector<int32_t> ids;
    for (int d = 0; d < contour->ndomains; ++d)
        if (contour->domains[d])
            ids.insert(ids.end(), contour->domains[d]->curves, contour->domains[d]->curves + contour->domains[d]->ncurves);
    return ids;
}

}  // namespace

namespace {

// The closing lines of an open vase profile from its end pe back to its start ps against the
// axis: pe to its foot F_e on the axis (when farther than tol from it), F_e to the start's foot
// F_s, and F_s to ps (when farther than tol); each line as its two points.
std::vector<std::array<double, 6>> vase_closing_lines(const double* ps, const double* pe, const double* axis_point,
                                                      const double* axis_direction, double tol)
{
    // The axis is given as point and direction, while the projection takes two points, hence a2.
    // ds and de are the distances of the profile's start and end from the axis.
    double fs[3], fe[3], a2[3], ts = 0, te = 0, ds = 0, de = 0;
    for (int c = 0; c < 3; ++c) a2[c] = axis_point[c] + axis_direction[c];
    project_point_to_line(axis_point, a2, ps, 3, fs, &ts, &ds);
    project_point_to_line(axis_point, a2, pe, 3, fe, &te, &de);
    std::vector<std::array<double, 6>> lines;
    auto add = [&](const double* a, const double* b) {
        lines.push_back({a[0], a[1], a[2], b[0], b[1], b[2]});
    };
    // The lines follow each other head to tail, from the profile's end round to its start. About
    // the z axis, a profile from (2,0,0) to (3,0,5) gets (3,0,5)-(0,0,5), (0,0,5)-(0,0,0) and
    // (0,0,0)-(2,0,0). An end that already lies on the axis needs no line to its foot.
    if (de > tol) add(pe, fe);
    add(fe, fs);
    if (ds > tol) add(fs, ps);
    return lines;
}

// The face of the contour's curves, with the closing lines of an open vase profile (the axis
// point and direction given) after the first domain's curves. 0 or -1 after the message.
int create_contour_face_with_closure(const cont_sol* contour, gco_data* entries, const double* frame,
                                     const double* axis_point, const double* axis_direction, int* body)
{
    *body = 0;
    if (!contour || contour->ndomains < 1) return -1;
    const std::vector<int32_t> ids = contour_curve_ids(contour);
    std::vector<int> curves(ids.size(), 0), points(ids.size(), 0);
    std::vector<int> loop_sizes;
    for (int d = 0; d < contour->ndomains; ++d) loop_sizes.push_back(contour->domains[d]->ncurves);
    // Drops the curves and points made so far, entries still at 0 being ignored, and returns -1 so
    // that callers can leave with it directly.
    auto release = [&]() {
        for (int t : curves) drop_kernel_entity(t);
        for (int t : points) drop_kernel_entity(t);
        return -1;
    };
    if (create_contour_curves_and_points_ps(static_cast<int>(ids.size()), ids.data(), entries, curves.data(),
                                            points.data()) != 0)
        return release();
    // A null axis point marks a plain contour, which gets no closing lines. For a vase, option1
    // equal to 0 marks the open profile.
    if (axis_point && contour->option1 == 0) {
        // Closing edges of the open profile against the axis, after the first domain's curves.
        const double tol = .01 / units_factor;
        // The profile ends with the last curve of the first domain. The last id of the whole list
        // would be wrong as soon as the contour has further domains.
        const int32_t first = ids.front(), last = ids[static_cast<size_t>(loop_sizes[0]) - 1];
        const double t0 = 0, t1 = 1;
        double ps[3], pe[3];
        if (eval_gco_curve(entries, first, 1, &t0, 1, ps) != 0) {
            release();
            return report_error_ps("Error in evaluation of end point for curve id %d for contour face\n", first);
        }
        if (eval_gco_curve(entries, last, 1, &t1, 1, pe) != 0) {
            release();
            return report_error_ps("Error in evaluation of end point for curve id %d for contour face\n", last);
        }
        std::vector<int> extra_curves, extra_points;
        for (const auto& line : vase_closing_lines(ps, pe, axis_point, axis_direction, tol)) {
            double xyz[6];
            std::copy(line.begin(), line.end(), xyz);
            // The line goes through a temporary string record so that the usual curve creation can
            // be used. The record is freed straight after, whether or not the kernel curve was
            // made.
            string* str = create_string(STRING_OP_ARRAY, 2, xyz, STRING_OP_END);
            int curve = 0, point = 0;
            const int made = str ? create_string_curve_ps(str, 1, &curve) : -1;
            free_string(&str);
            if (made != 0 || create_point_ps(xyz, &point) != 0) {
                // The closing curves and points are not yet in the main arrays, so release would
                // miss them and they are dropped here first.
                drop_kernel_entity(curve);
                for (int t : extra_curves) drop_kernel_entity(t);
                for (int t : extra_points) drop_kernel_entity(t);
                return release();
            }
            extra_curves.push_back(curve);
            extra_points.push_back(point);
        }
        // The closing lines must sit directly behind the first domain, since loops are cut from
        // the arrays by size. With domains of 3 and 2 curves and 3 closing lines, they go in at
        // index 3 and the sizes become 6 and 2.
        curves.insert(curves.begin() + loop_sizes[0], extra_curves.begin(), extra_curves.end());
        points.insert(points.begin() + loop_sizes[0], extra_points.begin(), extra_points.end());
        loop_sizes[0] += static_cast<int>(extra_curves.size());
    }
    if (create_contour_face_topology_ps(loop_sizes, curves.data(), points.data(), frame, body) != 0) return release();
    return 0;
}

}  // namespace

// Builds the face through an explicit topology table, so a contour may have several domains, each
// becoming a loop. Passing no axis turns the closing of open profiles off.
int create_contour_face_body_ps(const cont_sol* contour, gco_data* entries, const double* frame, int* body)
{
    return create_contour_face_with_closure(contour, entries, frame, nullptr, nullptr, body);
}

// Works like the plain contour face, but an open profile is closed against the axis first, so that
// its curves bound a face. The closing happens whatever the sweep angle, which is not known here.
int create_vase_contour_face_body_ps(const cont_sol* contour, const double* axis_point, const double* axis_direction,
                                     gco_data* entries, const double* frame, int* body)
{
    return create_contour_face_with_closure(contour, entries, frame, axis_point, axis_direction, body);
}

namespace {

// Scribes each curve onto the body from the running point (the first curve's start) to its
// end. 0, -1 after the messages, or the kernel's ifail.
int scribe_contour_curves_ps(int body, const std::vector<int32_t>& ids, gco_data* entries)
{
    // Each curve is scribed from the end of the one before it and not from its own evaluated
    // start. The chain on the body therefore stays connected when neighbouring curves meet only
    // approximately.
    const double t0 = 0, t1 = 1;
    double running[3];
    if (eval_gco_curve(entries, ids[0], 1, &t0, 1, running) != 0)
        return report_error_ps("Error in evaluation of vertex for curve id %d for contour face\n", ids[0]);
    for (int32_t id : ids) {
        double end[3], from[3], to[3];
        if (eval_gco_curve(entries, id, 1, &t1, 1, end) != 0)
            return report_error_ps("Error in evaluation of vertex for curve id %d for contour face\n", id);
        char type[16];
        int curve = 0, ifail = 0;
        if (create_contour_edge_curve_ps(entries[id], 1, type, &curve) != 0)
            return report_error_ps("Error in creation of curve id %d for contour face\n", id);
        for (int c = 0; c < 3; ++c) {
            from[c] = running[c] / scale_factor;
            to[c] = end[c] / scale_factor;
        }
        SCRIBE(&body, &curve, from, to, &ifail);
        // These two codes are reported as a self-intersecting contour and turned into -1. Other
        // kernel codes are returned unchanged, without a message from this function.
        if (ifail == 942 || ifail == 943) {
            print_error_msg("Error - contour self intersects\n");
            ifail = -1;
        }
        if (ifail != 0) {
            // A curve that could not be scribed is not part of the body, so it would stay behind
            // when the caller deletes the body.
            drop_kernel_entity(curve);
            return ifail;
        }
        std::copy(end, end + 3, running);
    }
    return 0;
}

// The scribed body of a contour solid of one domain: a minimum body at the first curve's start
// with the curves scribed on it. 0, or -1 after "Error in creation of contour body\n" with no
// body left.
int create_contour_body_by_scribe_ps(const cont_sol* contour, gco_data* entries, int* body)
{
    *body = 0;
    const std::vector<int32_t> ids = contour_curve_ids(contour);
    const double t0 = 0;
    double start[3];
    int vertex = 0, ifail = 0;
    // The test for an empty list comes first because both this function and the scribing read
    // ids[0] without asking again.
    if (ids.empty() || eval_gco_curve(entries, ids[0], 1, &t0, 1, start) != 0)
        return report_error_ps("Error in creation of contour body\n");
    for (double& c : start) c /= scale_factor;
    CRMINO(start, body, &vertex, &ifail);
    if (ifail != 0) {
        *body = 0;
        report_error_ps("Error %d in creation of minimum body\n", ifail);
        return report_error_ps("Error in creation of contour body\n");
    }
    if (scribe_contour_curves_ps(*body, ids, entries) != 0) {
        drop_kernel_entity(*body);
        *body = 0;
        return report_error_ps("Error in creation of contour body\n");
    }
    return 0;
}

// The plane on the first face of the scribed body's first shell, then the check; faults are
// reported with `faults_format` (count and first code). 0, or -1 after the message (the plane
// is deleted when it was not attached).
int attach_scribed_contour_plane_ps(int body, int plane, const char* faults_format, bool count_error)
{
    // The face is looked up from body to shell to face, since scribing returns no face tag. Each
    // step runs only while ifail is 0, so one test after ATTGEO covers the whole chain.
    int shells = 0, faces = 0, n = 0, shell = 0, face = 0, ifail = 0;
    const int one = 1, same = 1;
    IDCOEN(&body, &KERNEL_SHELL, &shells, &n, &ifail);
    if (ifail == 0 && n > 0) GTTGLI(&shells, &one, &one, &shell, &ifail);
    if (ifail == 0) IDCOEN(&shell, &KERNEL_FACE, &faces, &n, &ifail);
    if (ifail == 0 && n > 0) GTTGLI(&faces, &one, &one, &face, &ifail);
    drop_kernel_entity(shells);
    drop_kernel_entity(faces);
    if (ifail == 0) ATTGEO(&face, &plane, &same, &ifail);
    if (ifail != 0) {
        drop_kernel_entity(plane);
        return report_error_ps("Error %d in attaching plane to rubber face\n", ifail);
    }
    int codes = 0, entities = 0, positions = 0, count = 0;
    const int none = 0;
    CHCKEN(&body, &none, nullptr, &none, &codes, &entities, &positions, &count, &ifail);
    int first_code = 0;
    if (count > 0) GTINLI(&codes, &one, &one, &first_code, &ifail);
    for (int l : {codes, entities, positions}) drop_kernel_entity(l);
    // Faults are reported but do not fail the function: it still returns 0 and the sweep goes on
    // with this sheet. The topology road differs, as it deletes a faulty face.
    if (count > 0) {
        print_error_msg(faults_format, count, first_code);
        if (count_error) error_count = 1;
    }
    return 0;
}

// The closing edges of an open vase profile against the axis, scribed after its curves: the
// profile's end P_e to its foot F_e on the axis (when off the axis), the axis from F_e to the
// start's foot F_s, and F_s to the start P_s (when off the axis). 0 or the first ifail.
int scribe_vase_closing_edges_ps(const std::vector<int32_t>& ids, const double* axis_point, const double* axis_direction,
                                 gco_data* entries, int body)
{
    // Tighter than the tolerance of the topology road (1e-6 against .01, both over units_factor),
    // so here even a small offset from the axis gets its own edge.
    const double tol = 1e-6 / units_factor, t0 = 0, t1 = 1;
    double ps[3], pe[3];
    // The first and last ids of the list are the profile's ends because the caller accepts
    // contours of one domain only.
    if (eval_gco_curve(entries, ids.front(), 1, &t0, 1, ps) != 0 || eval_gco_curve(entries, ids.back(), 1, &t1, 1, pe) != 0)
        return -1;
    for (const auto& line : vase_closing_lines(ps, pe, axis_point, axis_direction, tol)) {
        double xyz[6], from[3], to[3];
        std::copy(line.begin(), line.end(), xyz);
        // The end points for SCRIBE are in kernel lengths, while xyz keeps the unscaled values for
        // the string record.
        for (int c = 0; c < 3; ++c) from[c] = xyz[c] / scale_factor, to[c] = xyz[3 + c] / scale_factor;
        string* str = create_string(STRING_OP_ARRAY, 2, xyz, STRING_OP_END);
        int curve = 0, ifail = 0;
        const int made = str ? create_string_line_ps(str, 1, &curve) : -1;
        free_string(&str);
        if (made != 0) return made;
        SCRIBE(&body, &curve, from, to, &ifail);
        if (ifail != 0) {
            drop_kernel_entity(curve);
            return ifail;
        }
    }
    return 0;
}

// The solid of the faces of a closed spun sheet (CRSOFA), which replaces the swept body: 0 with
// the solid in *body, else non-zero with no body (the swept body is deleted either way).
int solid_of_spun_faces_ps(int faces, int* body)
{
    const int option = 13301;
    int solids = 0, other = 0, state = 0, ifail = 0, n = 0, solid = 0;
    const int one = 1;
    CRSOFA(&faces, &option, &solids, &other, &state, &ifail);
    if (ifail == 0) COLIST(&solids, &n, &ifail);
    // Success means exactly one solid and the expected state. Anything else is turned into -1,
    // even if the kernel reported no error, so that the clean-up below runs.
    if (ifail == 0 && n == 1 && state == 13401) GTTGLI(&solids, &one, &one, &solid, &ifail);
    else if (ifail == 0) ifail = -1;
    if (ifail != 0 && solids > 0) {
        // Results of a failed solid are not kept.
        std::vector<int> made(static_cast<size_t>(n > 0 ? n : 0), 0);
        if (n > 0) GTTGLI(&solids, &one, &n, made.data(), &ifail);
        for (int t : made) drop_kernel_entity(t);
        // Reading the list for the clean-up overwrites ifail, possibly with 0. Without this line a
        // failed solid would be returned as a success.
        if (ifail == 0) ifail = -1;
    }
    drop_kernel_entity(solids);
    drop_kernel_entity(other);
    drop_kernel_entity(*body);
    *body = ifail == 0 ? solid : 0;
    return ifail;
}

}  // namespace

// Makes the sheet by drawing the curves one after another on a minimum body. That is a single
// running chain, so it takes exactly one domain. The plane is made first and dropped if the body
// fails; once it is handed to attach_scribed_contour_plane_ps, that function deletes it on
// failure.
int create_contour_sheet_by_scribe_ps(const cont_sol* contour, gco_data* entries, const double* frame, int* body)
{
    *body = 0;
    if (!contour || contour->ndomains != 1) return -1;
    int plane = 0;
    if (create_contour_plane_ps(frame, &plane) != 0) return -1;
    if (create_contour_body_by_scribe_ps(contour, entries, body) != 0) {
        drop_kernel_entity(plane);
        return -1;
    }
    return attach_scribed_contour_plane_ps(*body, plane, "%d CHCKEN Error(s) on prism face , 1st is %d\n", true);
}

// Scribes the profile and then decides between sheet and wire. An open profile (option1 0) swept
// by less than a full turn is closed against the axis and gets a plane, a profile with option1 1
// gets a plane as it is, and the rest are returned as wires with 0.
int create_vase_contour_sheet_ps(double angle, const cont_sol* contour, const double* axis_point,
                                 const double* axis_direction, gco_data* entries, const double* frame, int* body)
{
    *body = 0;
    if (!contour || contour->ndomains != 1) return -1;
    if (create_contour_body_by_scribe_ps(contour, entries, body) != 0) return -1;
    // The limit lies just below two pi (6.283185...), so a full turn that lost its last digits is
    // still recognised.
    const bool full_turn = angle >= 6.28318;
    if (contour->option1 == 0 && !full_turn &&
        scribe_vase_closing_edges_ps(contour_curve_ids(contour), axis_point, axis_direction, entries, *body) != 0) {
        drop_kernel_entity(*body);
        *body = 0;
        return report_error_ps("Error in closing face for vase solid\n");
    }
    // An open profile spun a full turn, or a profile of another closure, stays a wire.
    if ((contour->option1 == 0 && full_turn) || (contour->option1 != 0 && contour->option1 != 1)) return 0;
    int plane = 0;
    if (create_contour_plane_ps(frame, &plane) != 0) return -1;
    return attach_scribed_contour_plane_ps(*body, plane, "vase face has %d errors\n", false);
}

namespace {

// The contour solids of a sweep, each swept by `sweep` after its face was made. Bodies of the
// solids whose face was made go into the list; the result of the last contour solid.
template <class Face, class Sweep>
int sweep_contour_solids(const cont_def* contour, int* count, int** bodies, Face make_face, Sweep sweep)
{
    *count = 0;
    *bodies = nullptr;
    // The array has one zeroed slot per contour solid, but only the first *count are filled. It
    // comes from calloc and passes to the caller, also when the result is not 0.
    if (!contour || contour->nsolids < 1) return -1;
    *bodies = static_cast<int*>(std::calloc(static_cast<size_t>(contour->nsolids), sizeof(int)));
    if (!*bodies) return -1;
    int result = -1;
    // A failing solid does not stop the loop, and each pass overwrites the result. If the second
    // of three solids gets no face, *count can still be 2 and the result is that of the third, so
    // callers should look at both.
    for (int s = 0; s < contour->nsolids; ++s) {
        const cont_sol* sol = contour->solids[s];
        int body = 0;
        if (!sol || make_face(sol, contour->matrix, &body) != 0 || body <= 0) {
            result = -1;
            continue;
        }
        // The body is passed as a variable because a sweep may replace it with another tag, as the
        // rotational one does. Any result other than -2, even an error code, still puts the body
        // in the list.
        result = sweep(body);
        if (result == -2) {  // the placement failed: the solid is skipped
            drop_kernel_entity(body);
            result = -1;
            continue;
        }
        (*bodies)[(*count)++] = body;
    }
    return result;
}

}  // namespace

// Sweeps the contour along the record's vector from param1 to param2. Each face is made in the
// contour's plane, moved to the start value and swept by the difference. Method 2 makes the face
// by scribing, other values through the topology table.
int create_linear_sweep_bodies_ps(gco_data entry, gco_data* entries, int method, int* count, int** bodies)
{
    const psol* p = entry.header && entry.header->type == GCO_PSOL ? static_cast<const psol*>(entry.data) : nullptr;
    const plswp* rec = p ? static_cast<const plswp*>(p->sub) : nullptr;
    if (!rec) return -1;
    auto face = [&](const cont_sol* sol, const double* frame, int* body) {
        return method == 2 ? create_contour_sheet_by_scribe_ps(sol, entries, frame, body)
                           : create_contour_face_body_ps(sol, entries, frame, body);
    };
    return sweep_contour_solids(rec->contour, count, bodies, face, [&](int body) {
        double v[3] = {rec->vector[0], rec->vector[1], rec->vector[2]};
        double s = rec->param1;
        int ifail = 0;
        // A start value this close to zero needs no move.
        if (std::fabs(s) > 1e-4 / units_factor) {
            // The move is given as a direction and a positive distance, so a negative start value
            // turns the direction round. With the vector (0,0,1), param1 -3 and param2 5, the face
            // moves 3 along (0,0,-1) and is then swept 8 along (0,0,1), each divided by
            // scale_factor.
            if (s < 0) {
                s = -s;
                for (double& c : v) c = -c;
            }
            if (normalise_vector(v) != 0) return -2;
            const double distance = s / scale_factor;
            int transform = 0;
            CRETRA(v, &distance, &transform, &ifail);
            if (ifail != 0) return -2;
            APPTRA(&body, &transform, &ifail);
            drop_kernel_entity(transform);
            if (ifail != 0) return -2;
        }
        double path[3];
        for (int c = 0; c < 3; ++c) path[c] = (rec->param2 - rec->param1) * rec->vector[c] / scale_factor;
        int faces = 0;
        // The body itself is changed from sheet to swept body and keeps its tag. The list of new
        // faces is not needed here and is dropped.
        SWEENT(&body, path, &faces, &ifail);
        drop_kernel_entity(faces);
        return ifail;
    });
}

int create_rotational_sweep_bodies_ps(gco_data entry, gco_data* entries, int method, int* count, int** bodies)
{
    const psol* p = entry.header && entry.header->type == GCO_PSOL ? static_cast<const psol*>(entry.data) : nullptr;
    const prswp* rec = p ? static_cast<const prswp*>(p->sub) : nullptr;
    if (!rec) return -1;
    const double angle = rec->param2 - rec->param1;
    double point[3];
    for (int c = 0; c < 3; ++c) point[c] = rec->point1[c] / scale_factor;
    // The sweep step receives just a body, so the face step leaves the contour solid here for it.
    // This relies on sweep_contour_solids calling both in turn for the same solid.
    const cont_sol* current = nullptr;
    auto face = [&](const cont_sol* sol, const double* frame, int* body) {
        current = sol;
        return method == 2 ? create_vase_contour_sheet_ps(angle, sol, rec->point1, rec->point2, entries, frame, body)
                           : create_vase_contour_face_body_ps(sol, rec->point1, rec->point2, entries, frame, body);
    };
    return sweep_contour_solids(rec->contour, count, bodies, face, [&](int& body) {
        int ifail = 0;
        if (std::fabs(rec->param1) > 1e-5) {
            int transform = 0;
            CREROT(point, rec->point2, &rec->param1, &transform, &ifail);
            // Code 32 is let through: no transform is applied and the profile is spun from where
            // it stands.
            if (ifail != 0 && ifail != 32) return ifail;
            if (ifail == 0) {
                APPTRA(&body, &transform, &ifail);
                drop_kernel_entity(transform);
                if (ifail != 0) return ifail;
            }
        }
        int faces = 0, type = 0;
        SWIENT(&body, point, rec->point2, &angle, &faces, &ifail);
        if (ifail == 0) ENBYTY(&body, &type, &ifail);
        // An open profile spun a full turn by scribing is a closed sheet: the solid of its faces.
        if (ifail == 0 && method == 2 && type == 5602 && current->option1 == 0 && angle > 6.28318)
            ifail = solid_of_spun_faces_ps(faces, &body);
        // Dropped this late because solid_of_spun_faces_ps still reads the list of faces.
        drop_kernel_entity(faces);
        return ifail;
    });
}
