/*
 * Prints a diagnostic text report on one face record: its header data, its surface, its check
 * points, its loops, and then the uv curve and 3-D edge of each use. print_face_analysis drives it
 * and passes one report_state through the helpers, which both print and leave results there for
 * later steps. Header and surface checks run first because the loop and edge checks read the
 * cylinder flag, degeneracy codes and uv box they set. Edge uses are then walked in loop order,
 * each being compared with the end point its predecessor left in the state. Lines starting with an
 * asterisk mark findings, and a failed evaluation prints a line and skips the checks that depend
 * on it.
 */
#include "brep/validate/face_analysis_report.h"

#include "brep/validate/loop_walk.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/curve_length.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/pcurve_projection.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/uvspace/face_edge_deviation.h"
#include "geom/nurbs/base/curve_diagnostics.h"
#include "geom/nurbs/base/surface_diagnostics.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Samples per curve, taken at i/19 so that both ends are included. The step .05263157894736842 is
// 1/19 and the messages spell out "20 points", so a change here needs both of those changed as
// well.
const int SAMPLES = 20;
const char* const END_LINE = "---------------------- END ---------------------------\n";

// Called after each stage so that the text written so far has left the stream buffer before the
// next evaluation starts. Without an open progress stream it does nothing.
void flush_report()
{
    if (progress_stream) std::fflush(progress_stream);
}

// The buffer starts as an empty string and the result of the lookup is not tested, so a negative
// id gives an empty name instead of an error.
std::string name_of(gco_data* items, int id)
{
    char buffer[256] = "";
    if (id >= 0) get_tag_attribute(items, id, buffer, sizeof buffer);
    return buffer;
}

double dist3(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Takes pointers to uv pairs or to xyz triples whose first two values are u and v; the third value
// is ignored. Callers therefore pass e and e + 3 of a pcurve's six end values directly.
double dist2(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]));
}

// The asterisk depends on the caller's tolerance alone; whether a gap is printed at all is decided
// before this call, mostly by a fixed 1e-5.
void gap_line(double gap, double tol)
{
    print_info_msg(gap > tol ? "*      Gap = %f\n" : "       Gap = %f\n", gap);
}

// Gives -1 for a negative id or an entry without a header, so callers can compare types without
// testing the id first. The id must lie below the table size, which is not tested here.
int type_of(gco_data* items, int id)
{
    return id >= 0 && items[id].header ? items[id].header->type : -1;
}

// Start and end of an edge curve by its type (a conic by its evaluator at 0 and 1, a string by
// its first two points, a pcurve by its end points), with the type lines. false when unknown.
bool edge_curve_ends(gco_data* items, int cid, bool print, double* start, double* end)
{
    // A negative id yields type -1 and null data, so it passes all three branches and ends in the
    // unrecognised line at the bottom. That line and the one for an unknown conic form appear even
    // when print is false.
    const int type = type_of(items, cid);
    void* data = cid >= 0 ? items[cid].data : nullptr;
    if (type == GCO_CONIC && data) {
        const conic* c = (const conic*)data;
        const double t[2] = {0, 1};
        // Two consecutive points: values 0 to 2 are the point at parameter 0, values 3 to 5 the
        // point at parameter 1.
        double p[6];
        int r = -1;
        const char* line = nullptr;
        switch (c->form) {
            case 'a': line = "     Curve type : ARC\n"; r = eval_arc_points(c, 2, t, 1, p); break;
            case 'e': line = "     Curve type : ELLIPSE\n"; r = eval_ellipse_points(c, 2, t, 1, p); break;
            case 'h': line = "     Curve type : HYPERBOLA\n"; r = eval_hyperbola_points(c, 2, t, 1, p); break;
            case 'p': line = "     Curve type : PARABOLA\n"; r = eval_parabola_points(c, 2, t, 1, p); break;
            default: break;
        }
        if (!line) {
            print_info_msg("*    UNRECOGNISED conic type %d\n", c->form);
            return false;
        }
        if (print) print_info_msg("%s", line);
        // The type line is already out by now, so a conic that cannot be evaluated is still named
        // in the report.
        if (r != 0) return false;
        for (int k = 0; k < 3; k++) {
            start[k] = p[k];
            end[k] = p[3 + k];
        }
        return true;
    }
    if (type == GCO_STRING && data) {
        const string* s = (const string*)data;
        if (print) print_info_msg("     Curve type : LINE\n");
        // Only the first segment of the first section is read; a string needs at least two points
        // there to have ends.
        if (s->nsections < 1 || s->sections[0].npoints < 2) return false;
        for (int k = 0; k < 3; k++) {
            start[k] = s->sections[0].points[0][k];
            end[k] = s->sections[0].points[1][k];
        }
        return true;
    }
    if (type == GCO_PCURVE && data) {
        const pcurve* c = (const pcurve*)data;
        if (print) {
            print_info_msg("     Curve type : PCURVE\n");
            print_info_msg("       Degree     = %d\n", c->degree);
            print_info_msg("       Numcontrol = %d\n", c->npoints);
        }
        double e[6];
        if (get_pcurve_end_points(c, e) != 0) return false;
        for (int k = 0; k < 3; k++) {
            start[k] = e[k];
            end[k] = e[3 + k];
        }
        return true;
    }
    print_info_msg("*    UNRECOGNISED curve type %d\n", type);
    return false;
}

// Distinct knots of a pcurve (fraction 1e-8).
std::vector<double> distinct_knots(const pcurve* c)
{
    // The knot count passed is npoints + degree - 1, so a cubic with 4 control points has 6 knots;
    // 0 0 0 1 1 1 comes back as {0, 1}. The two arrays are allocated by the call and freed here,
    // and a curve without knots gives an empty vector, which callers must test before using
    // data().
    std::vector<double> out;
    if (!c->knots) return out;
    int nd = 0;
    double* values = nullptr;
    int* mults = nullptr;
    get_knot_multiplicities_tol(c->knots, c->npoints + c->degree - 1, 1e-8, &nd, &values, &mults);
    if (values) out.assign(values, values + nd);
    std::free(values);
    std::free(mults);
    return out;
}

// Verdict of a start/end pair against two reference points; *swapped when both ends are out
// and the end's gap exceeds both cross distances.
void end_verdict(const double* start, const double* end, const double* ref0, const double* ref1, double tol,
                 const char* const* lines, bool* swapped)
{
    // lines holds two groups of four: mismatch heading, format of the current point, format of the
    // reference point, and the equality line, first for the start and then for the end. The printf
    // formats take three doubles each, so the order of the entries must be kept.
    const double d0 = dist3(start, ref0), d1 = dist3(end, ref1);
    bool out0 = false, out1 = false;
    if (d0 > 1e-5) {
        print_info_msg("%s", lines[0]);
        print_info_msg(lines[1], start[0], start[1], start[2]);
        print_info_msg(lines[2], ref0[0], ref0[1], ref0[2]);
        gap_line(d0, tol);
        // Two limits are at work: above 1e-5 the points are printed as different, but only above
        // tol does the end count as out. A gap between the two is shown without an asterisk and
        // cannot lead to a swap verdict.
        out0 = d0 > tol;
    } else {
        print_info_msg("%s", lines[3]);
    }
    if (d1 > 1e-5) {
        print_info_msg("%s", lines[4]);
        print_info_msg(lines[5], end[0], end[1], end[2]);
        print_info_msg(lines[6], ref1[0], ref1[1], ref1[2]);
        gap_line(d1, tol);
        // Example for the swap test: an edge from (0,0,0) to (10,0,0) with its references
        // exchanged has d1 = 10 and both cross distances 0, so it is swapped. For a closed edge
        // with coinciding references the cross distance equals d1, and the strict comparison keeps
        // it from being called swapped.
        out1 = d1 > tol;
    } else {
        print_info_msg("%s", lines[7]);
    }
    *swapped = out0 && out1 && d1 > dist3(end, ref0) && d1 > dist3(start, ref1);
}

// Working state of one report. The first five members are filled by position in
// print_face_analysis, so their order matters; the others start at zero or false and are set as
// the report proceeds.
struct report_state {
    gco_data* items;
    int face_id;
    const face* f;
    int mode;
    double tol;
    // cylinder is set by print_header and relaxes the tests on one-edge loops. degenerate is set
    // only for a PSURFACE and switches on the distance tests to collapsed sides.
    bool cylinder = false, degenerate = false;
    // Bit codes for each direction: 1 means the minimum side is collapsed, 2 the maximum side, 3
    // both.
    int ucode = 0, vcode = 0;
    double first_corner[3] = {0, 0, 0}, last_corner[3] = {0, 0, 0};
    // Parameter box of the surface in the order u-min, v-min, u-max, v-max. The bounds test in
    // report_use indexes it by side number and relies on this order.
    double box[4] = {0, 0, 0, 0};
    // End of the previous use in uv and in 3-D, in the direction of the loop. They are seeded from
    // the end of each domain before its walk, so that the first use is compared with the last one.
    double prev2[2] = {0, 0}, prev3[3] = {0, 0, 0};
};

// Besides printing, this records whether the base surface is a cylinder. It has to run before
// check_loop_order and the area tests, which read that flag.
void print_header(report_state& st)
{
    gco_data* items = st.items;
    const face* f = st.f;
    print_info_msg("----------- GCO FACE OBJECT STRUCTURE -----------\n");
    print_info_msg("3D tolerance being used = %f\n", st.tol);
    if (std::fabs(units_factor - 1) < .001) print_info_msg("Model units are mm\n");
    else if (std::fabs(units_factor - 25.4) < .001) print_info_msg("Model units are inch\n");
    else if (std::fabs(units_factor - 1000) < .001) print_info_msg("Model units are metres\n");
    else print_info_msg("Model units are UNKNOWN (units = %f)\n", units_factor);
    print_info_msg("Gco id of Face   = %d,   Name : %s\n", st.face_id, name_of(items, st.face_id).c_str());
    if (f->solid >= 0) {
        const gco_data& se = items[f->solid];
        // The face may name a solid whose entry has no header yet, so the header is tested before
        // its type is read.
        if (!se.header) print_info_msg("Belongs to BREPSOL = %d, but its not currently defined\n", f->solid);
        else if (se.header->type == GCO_BREP_CLOSED)
            print_info_msg("Belongs to BREPSOL = %d,   Name : %s\n", f->solid, name_of(items, f->solid).c_str());
        else print_info_msg("Belongs to OPENSOL = %d,   Name : %s\n", f->solid, name_of(items, f->solid).c_str());
    } else {
        print_info_msg("Does not belong to a solid\n");
    }
    print_info_msg("Has base Surface = %d,   Name : %s\n", f->surfid, name_of(items, f->surfid).c_str());
    const int type = type_of(items, f->surfid);
    switch (type) {
        case GCO_PSURFACE: print_info_msg("  Surface type PSURFACE\n"); break;
        case GCO_TCYLINDER: print_info_msg("  Surface type TCYLINDER\n"); break;
        case GCO_SREVOLUTION: print_info_msg("  Surface type SREVOLUTION\n"); break;
        case GCO_RSURFACE: print_info_msg("  Surface type RSURFACE\n"); break;
        case GCO_PLANE: print_info_msg("  Surface type PLANE\n"); break;
        case GCO_CYLINDER: print_info_msg("  Surface type CYLINDER\n"); st.cylinder = true; break;
        case GCO_CONE: print_info_msg("  Surface type CONE\n"); break;
        case GCO_SPHERE: print_info_msg("  Surface type SPHERE\n"); break;
        case GCO_TORUS: print_info_msg("  Surface type TORUS\n"); break;
        default: print_info_msg("* UNRECOGNISED surface type %d\n", type); break;
    }
}

// The minimum side is represented by the first corner and the maximum side by the last, for u and
// v alike. Code 2 with 'v', for instance, prints "DEGENERATE at vmax" and the last corner. Codes
// outside 0 to 3 print nothing.
void print_degeneracy_lines(int code, char dir, const double* first, const double* last)
{
    switch (code) {
        case 0: print_info_msg("   Not degenerate at %cmin or %cmax\n", dir, dir); break;
        case 1:
            print_info_msg("*  DEGENERATE at %cmin\n", dir);
            print_info_msg("    Degenerate point is      %f %f %f\n", first[0], first[1], first[2]);
            break;
        case 2:
            print_info_msg("*  DEGENERATE at %cmax\n", dir);
            print_info_msg("    Degenerate point is      %f %f %f\n", last[0], last[1], last[2]);
            break;
        case 3:
            print_info_msg("*  DEGENERATE at %cmin & %cmax\n", dir, dir);
            print_info_msg("    Degenerate points are    %f %f %f\n", first[0], first[1], first[2]);
            print_info_msg("                             %f %f %f\n", last[0], last[1], last[2]);
            break;
        default: break;
    }
}

// Other surface types return at once and leave both codes at 0 and degenerate false, so report_use
// skips its degeneracy tests for them.
void print_psurface_checks(report_state& st)
{
    const int sid = st.f->surfid;
    if (type_of(st.items, sid) != GCO_PSURFACE || !st.items[sid].data) return;
    const psurface* s = (const psurface*)st.items[sid].data;
    // This box only receives the output of the degeneracy call. The box used by the later bounds
    // tests is filled afterwards in print_face_analysis.
    double box[4];
    get_gco_surface_degeneracy_tol(st.items, sid, st.tol, &st.ucode, &st.vcode, box);
    st.degenerate = st.ucode + st.vcode > 0;
    // Control points are stored relative to the surface's origin, which is added to get model
    // coordinates. The corner [0][0] lies on both minimum sides and the opposite corner on both
    // maximum sides, so two points are enough to stand for whichever side has collapsed.
    if (s->rows && s->nrows > 0 && s->ncols > 0) {
        for (int k = 0; k < 3; k++) {
            st.first_corner[k] = s->rows[0][0][k] + s->origin[k];
            st.last_corner[k] = s->rows[s->nrows - 1][s->ncols - 1][k] + s->origin[k];
        }
    }
    print_degeneracy_lines(st.ucode, 'u', st.first_corner, st.last_corner);
    print_degeneracy_lines(st.vcode, 'v', st.first_corner, st.last_corner);
    int pos = -1;
    if (find_attribute(st.items, sid, 200108, &pos) == 0) {
        // n gives room for a single integer, so the attribute's type and count are checked before
        // its value is fetched into value.
        int n = 1, value = 0;
        const attribute& a = st.items[sid].attributes->items[pos];
        if (a.value_type == 'i' && a.nvalues == 1 && get_int_attribute_values(st.items, sid, pos, &n, &value) == 0 &&
            value == 6)
            print_info_msg("*  Surface is PARTIALLY DEGENERATE\n");
    }
    // Starts as smooth, so the discontinuity line appears only when the call explicitly reports 0.
    int smooth = 1;
    psurface_is_tangent_continuous(s, &smooth);
    if (smooth == 0) print_info_msg("*  Surface may be C1 DISCONTINUOUS\n");
}

void print_check_data(report_state& st, bool have_face_box, const double* fbox)
{
    int pos = -1;
    // This first search only asks whether there is any such record; without one the whole section
    // is left out.
    if (find_attribute(st.items, st.face_id, 241103, &pos) != 0) return;
    print_info_msg("Face has Surface Check data\n");
    int count = 0;
    // Starting at -1 lets a point lying exactly on the surface, at distance 0, still become the
    // worst point. If no point could be inverted, -1 and the point 0 0 0 are printed, without an
    // asterisk.
    double worst = -1, worst_point[3] = {0, 0, 0};
    double lo[2] = {999999.9, 999999.9}, hi[2] = {-999999.9, -999999.9};
    // Set back to -1 so that the loop starts from the beginning and the record found by the search
    // above is counted too.
    pos = -1;
    while (find_next_attribute(st.items, st.face_id, 241103, &pos) == 0) {
        const attribute& a = st.items[st.face_id].attributes->items[pos];
        // A record needs five values: x, y, z and then u, v. Shorter ones are skipped and are
        // missing from the printed count as well.
        if (a.nvalues < 5 || !a.values) continue;
        const double p[3] = {a.values[0].d, a.values[1].d, a.values[2].d};
        double res[9], uv[2];
        // A failed inversion measures nothing for its point.
        if (invert_point_on_gco_surface(p, st.items, st.f->surfid, st.tol * .1, 0, 1, res, uv) == 0) {
            // Of the nine values in res only the first three are used, the point on the surface.
            // The deviation is the straight distance from the check point to it.
            const double d = dist3(p, res);
            if (d > worst) {
                worst = d;
                for (int k = 0; k < 3; k++) worst_point[k] = p[k];
            }
        }
        // The stored u and v extend the box even when the inversion of the point failed, since
        // they come from the record and not from the inversion.
        for (int k = 0; k < 2; k++) {
            lo[k] = std::fmin(lo[k], a.values[3 + k].d);
            hi[k] = std::fmax(hi[k], a.values[3 + k].d);
        }
        count++;
    }
    print_info_msg("  Number of points = %d\n", count);
    print_info_msg("  Check Point at max dist  %f %f %f\n", worst_point[0], worst_point[1], worst_point[2]);
    print_info_msg(worst > st.tol ? "*   Distance from Face = %f\n" : "    Distance from Face = %f\n", worst);
    print_info_msg("  UV extents of Surface Check Data\n");
    print_info_msg("    Min u,v  = (%f,%f)\n", lo[0], lo[1]);
    print_info_msg("    Max u,v  = (%f,%f)\n", hi[0], hi[1]);
    // Without a face box the check points cannot be placed: they count as beyond it.
    const bool inside = st.f->ndom == 0 ||
                        (have_face_box && lo[0] >= fbox[0] && lo[0] < fbox[2] && lo[1] >= fbox[1] && lo[1] < fbox[3] &&
                         hi[0] > fbox[0] && hi[0] <= fbox[2] && hi[1] > fbox[1] && hi[1] <= fbox[3]);
    // The lower corner may lie on the face's minimum sides and the upper corner on its maximum
    // sides, so check data filling the face box exactly, 0..1 against 0..1, counts as within. A
    // face without domains has no box to exceed and passes as well.
    print_info_msg(inside ? "    Check Data UV extents are within Face UV extents\n"
                          : "*   Check Data UV extents are BEYOND Face UV extents\n");
}

// Looks for uv curves stored against the loop direction. Each start is compared with the end of
// its predecessor, and a gap above three quarters of the curve's own chord suggests reversal. If
// (0,0)-(1,0) is followed by (1,1)-(1,0), gap and chord are both 1 and the domain is reported; a
// gap of .01 on the same chord passes.
void check_loop_order(report_state& st)
{
    const face* f = st.f;
    for (int d = 0; d < f->ndom; d++) {
        const int first = face_loop_first_use(f, d), n = f->nedges[d];
        if (n < 1) continue;
        // The loop is closed, so the predecessor of its first curve is its last one.
        double prev[2] = {st.prev2[0], st.prev2[1]};
        if (const pcurve* last = f->curvelist[first + n - 1]) {
            double e[6];
            if (get_pcurve_end_points(last, e) == 0) {
                prev[0] = e[3];
                prev[1] = e[4];
            }
        }
        int prev_pos = first + n - 1;
        for (int k = first; k < first + n; k++) {
            const pcurve* c = f->curvelist[k];
            // Curves that are null or have no end points are stepped over without touching prev,
            // so the next gap is measured from the last curve that had an end, and prev_pos names
            // that curve in the message.
            if (!c) continue;
            double e[6];
            if (get_pcurve_end_points(c, e) != 0) continue;
            const double gap = dist2(prev, e), chord = dist2(e, e + 3);
            if (gap <= .75 * chord) {
                prev[0] = e[3];
                prev[1] = e[4];
                prev_pos = k;
                continue;
            }
            // A one-edge loop that goes once round a cylinder starts and ends 2*pi apart in u, and
            // 8*atan(1) is that 2*pi. Its gap to itself equals its chord and would otherwise look
            // like a reversal. Only the first two domains are excused.
            if (st.cylinder && n == 1 && d <= 1 && std::fabs(gap - 8 * std::atan(1.0)) < 1e-5) continue;
            print_info_msg("* Domain [%d] may have reversed 2D edges\n", d);
            print_info_msg("    Gap of %f between edges [%d] and [%d]\n", gap, k, k == first ? first + n - 1 : prev_pos);
            // One finding per domain is enough; the next domain is then examined.
            break;
        }
    }
}

// The report of edge use k (position e within its domain).
void report_use(report_state& st, int k, int e)
{
    // The uv curve is examined first and leaves its surface images in local variables; the 3-D
    // edge is then compared with them. Each comparison is guarded by the flag or vector that its
    // data set, so a null or unevaluable uv curve only removes the checks that need it.
    gco_data* items = st.items;
    const face* f = st.f;
    const int sid = f->surfid;
    print_info_msg("   2D edge   %d\n", e);
    pcurve* uv = f->curvelist[k];
    // ends_known says that S0, S1 and d3 hold real surface points. beyond says that a sample left
    // the surface's parameter box.
    bool ends_known = false, beyond = false;
    double S0[3] = {0, 0, 0}, S1[3] = {0, 0, 0}, d3 = 0;
    // surface_pts stays empty unless all samples were evaluated on the surface; its emptiness is
    // what later steps test.
    std::vector<double> surface_pts, seg_surface;
    bool seg_ok = false;
    // For a curve that leaves the box: the extreme sample in uv, the same sample moved onto the
    // crossed side, and the surface point of the unmoved sample. They are used at the end for the
    // distance beyond the surface edge.
    double beyond_uv[2] = {0, 0}, beyond_edge_uv[2] = {0, 0}, beyond_point[3] = {0, 0, 0};
    if (!uv) {
        print_info_msg("     Null 2D edge\n");
        flush_report();
    } else {
        print_info_msg("     Edgecurve degree %d\n", uv->degree);
        print_info_msg("     Edgecurve npts %d\n", uv->npoints);
        flush_report();
        double ends[6] = {0, 0, 0, 0, 0, 0};
        get_pcurve_end_points(uv, ends);
        // A uv pcurve delivers xyz triples with u and v in the first two places; the third value
        // is dropped for the surface evaluator, which takes pairs.
        const double euv[4] = {ends[0], ends[1], ends[3], ends[4]};
        double sp[6];
        if (eval_gco_surface_points(items, sid, 2, euv, sp) != 0) {
            print_info_msg("*    UNABLE TO EVALUATE SURFACE AT 2D EDGE END POINTS\n");
        } else {
            for (int q = 0; q < 3; q++) {
                S0[q] = sp[q];
                S1[q] = sp[3 + q];
            }
            d3 = dist3(S0, S1);
            ends_known = true;
        }
        const double d2 = dist2(euv, euv + 2);
        print_info_msg("     2D edge curve end points:\n");
        print_info_msg("     %f %f\n", euv[0], euv[1]);
        print_info_msg("     %f %f\n", euv[2], euv[3]);
        print_info_msg("     Distance between its end points = %.13f\n", d2);
        // The ends are apart in uv but meet on the surface, as with a full turn round a cylinder,
        // where d2 is about 6.28 and d3 about 0. The matching 3-D edge must then be closed or have
        // no length.
        if (ends_known && d2 > .001 && d3 < st.tol) print_info_msg("*      Expecting 3D edge to be NULL or CLOSED\n");
        if (dist2(st.prev2, euv) > 1e-4) {
            print_info_msg("     Edge start DOES NOT match end point of previous 2D edge\n");
            print_info_msg("       Current start point   %f %f\n", euv[0], euv[1]);
            print_info_msg("       Previous end point    %f %f\n", st.prev2[0], st.prev2[1]);
            print_info_msg("       Gap = %f\n", dist2(st.prev2, euv));
        } else {
            print_info_msg("     Start point EQUAL to end point of previous edge\n");
        }
        if (uv->trim) print_info_msg("     Trim params %f %f\n", uv->extents[0], uv->extents[1]);
        double params[SAMPLES], pts[3 * SAMPLES];
        // These parameters run from 0 to 1 and are passed with the flag 1; the knot values further
        // down are the curve's own parameters and are passed with 0.
        for (int i = 0; i < SAMPLES; i++) params[i] = i * .05263157894736842;
        if (eval_pcurve(uv, SAMPLES, params, 1, pts) != 0) {
            print_info_msg("*    UNABLE to check parametric bounds for this 2D edge\n");
        } else {
            // Sample index of the smallest and largest u and v, kept so that the whole sample can
            // be printed and its surface point found again.
            int imin[2] = {0, 0}, imax[2] = {0, 0};
            double mn[2] = {10000, 10000}, mx[2] = {-10000, -10000};
            for (int i = 0; i < SAMPLES; i++)
                for (int q = 0; q < 2; q++) {
                    if (pts[3 * i + q] < mn[q]) { mn[q] = pts[3 * i + q]; imin[q] = i; }
                    if (pts[3 * i + q] > mx[q]) { mx[q] = pts[3 * i + q]; imax[q] = i; }
                }
            bool passed[4] = {false, false, false, false};   // u-min, v-min, u-max, v-max
            // A plane has no natural parameter borders, so its curves are not tested against the
            // box.
            if (type_of(items, sid) != GCO_PLANE) {
                const char* lines[4] = {"*    Curve GOES BEYOND u-min boundary of surface\n",
                                        "*    Curve GOES BEYOND v-min boundary of surface\n",
                                        "*    Curve GOES BEYOND u-max boundary of surface\n",
                                        "*    Curve GOES BEYOND v-max boundary of surface\n"};
                for (int side = 0; side < 4; side++) {
                    // The side number selects everything: its remainder by 2 is the coordinate,
                    // and values below 2 are minimum sides. Side 2 thus compares the largest u
                    // with box[2]. The 1e-7 slack lets a curve run along the border itself.
                    const int q = side % 2;
                    const int i = side < 2 ? imin[q] : imax[q];
                    const bool out = side < 2 ? mn[q] < st.box[side] - 1e-7 : mx[q] > st.box[side] + 1e-7;
                    if (!out) continue;
                    passed[side] = beyond = true;
                    print_info_msg("%s", lines[side]);
                    print_info_msg("       Point index [%d] of %d, u,v = (%f, %f)\n", i, SAMPLES, pts[3 * i], pts[3 * i + 1]);
                }
            }
            if (beyond) {
                print_info_msg("       Surf min u,v  = (%f,%f)\n", st.box[0], st.box[1]);
                print_info_msg("       Surf max u,v  = (%f,%f)\n", st.box[2], st.box[3]);
                print_info_msg("       Curve min u,v = (%f,%f)\n", mn[0], mn[1]);
                print_info_msg("       Curve max u,v = (%f,%f)\n", mx[0], mx[1]);
            } else {
                print_info_msg("     Curve is within parametric bounds of surface\n");
                // Runs only when no side was passed, so being within 1e-6 of any one border line
                // is enough for a point to lie on the border.
                auto on_side = [&](int i) {
                    const double u = pts[3 * i], v = pts[3 * i + 1];
                    return std::fabs(u - st.box[0]) <= 1e-6 || std::fabs(u - st.box[2]) <= 1e-6 ||
                           std::fabs(v - st.box[1]) <= 1e-6 || std::fabs(v - st.box[3]) <= 1e-6;
                };
                if (on_side(0)) print_info_msg("       Start point is right on an edge of the surface *\n");
                if (on_side(SAMPLES - 1)) print_info_msg("       End point is right on an edge of the surface *\n");
            }
            if (pcurve_has_kink(uv, st.tol) == 1)
                print_info_msg("*    Curve has at least one NON-PARALLEL breakpoint tangency\n");
            check_pcurve_spikes(items, -1, uv);
            if (st.mode == 2) {
                print_info_msg("     20 points actually on the 2D edge %d :-\n", e);
                for (int i = 0; i < SAMPLES; i++)
                    print_info_msg("INS POI: X%f Y%f Z%f\n", pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]);
            }
            std::vector<double> uvs(2 * SAMPLES), sp20(3 * SAMPLES);
            for (int i = 0; i < SAMPLES; i++) {
                uvs[2 * i] = pts[3 * i];
                uvs[2 * i + 1] = pts[3 * i + 1];
            }
            if (eval_gco_surface_points(items, sid, SAMPLES, uvs.data(), sp20.data()) == 0) {
                // Kept for two later steps: the test for points beyond the surface edge and the
                // synchronization test against the 3-D edge, which needs the samples in this
                // order.
                surface_pts = sp20;
                if (st.mode == 2) {
                    print_info_msg("     20 points on surface from 2D edge %d :-\n", e);
                    for (int i = 0; i < SAMPLES; i++)
                        print_info_msg("INS POI: X%f Y%f Z%f\n", sp20[3 * i], sp20[3 * i + 1], sp20[3 * i + 2]);
                }
                if (beyond) {
                    // The first of the u-min, u-max, v-min, v-max extremes that passed its side.
                    const int order[4] = {0, 2, 1, 3};
                    for (int side : order) {
                        if (!passed[side]) continue;
                        const int q = side % 2;
                        const int i = side < 2 ? imin[q] : imax[q];
                        beyond_uv[0] = pts[3 * i];
                        beyond_uv[1] = pts[3 * i + 1];
                        beyond_edge_uv[0] = beyond_uv[0];
                        beyond_edge_uv[1] = beyond_uv[1];
                        // Only the coordinate that crossed is replaced. With u-max 1 and an
                        // extreme sample (1.2, .3), beyond_edge_uv becomes (1, .3).
                        beyond_edge_uv[q] = st.box[side];
                        for (int r = 0; r < 3; r++) beyond_point[r] = sp20[3 * i + r];
                        break;
                    }
                }
            }
        }
        // Segment end points of the uv curve and their surface points.
        const std::vector<double> knots = distinct_knots(uv);
        std::vector<double> kp(3 * knots.size() + 3), kuv(2 * knots.size() + 2);
        seg_surface.assign(3 * knots.size() + 3, 0);
        if (knots.empty() || eval_pcurve(uv, (int)knots.size(), knots.data(), 0, kp.data()) != 0) {
            print_info_msg("*    UNABLE to evaluate seg end points for this 2D edge\n");
        } else {
            for (size_t i = 0; i < knots.size(); i++) {
                kuv[2 * i] = kp[3 * i];
                kuv[2 * i + 1] = kp[3 * i + 1];
            }
            if (eval_gco_surface_points(items, sid, (int)knots.size(), kuv.data(), seg_surface.data()) != 0) {
                print_info_msg("*    UNABLE to evaluate surface at uv_pts\n");
            } else {
                // Set only once both evaluations have succeeded. The resize removes the spare
                // triple from the allocation, because the matching loop below derives the number
                // of points from the vector's size.
                seg_ok = true;
                seg_surface.resize(3 * knots.size());
                print_info_msg("     Points on surface from 2D edge seg end points :-\n");
                print_info_msg("     Number of points = %d\n", (int)knots.size());
                for (size_t i = 0; i < knots.size(); i++)
                    print_info_msg("     (%d) %f %f %f\n", (int)i + 1, seg_surface[3 * i], seg_surface[3 * i + 1],
                                   seg_surface[3 * i + 2]);
            }
        }
        flush_report();
        // Left for the next use. A null uv curve does not get here, so the use after it is
        // compared with the last uv end known.
        st.prev2[0] = euv[2];
        st.prev2[1] = euv[3];
    }

    // The sign tells the kind of use: negative is a vertex loop whose vertex is entry -id, zero is
    // an edge without 3-D geometry, positive is an edge entry. The first two return early and
    // leave prev3 as it was.
    const int id = f->edgeptr[k];
    if (id < 0) {
        print_info_msg("   3D edge curve  %d (gco_id = %d)\n", e, id);
        print_info_msg("   Edge is a VERTEX LOOP\n");
        const vertex* v = type_of(items, -id) == GCO_VERTEX ? (const vertex*)items[-id].data : nullptr;
        if (v) print_info_msg("     %f %f %f\n", v->org[0], v->org[1], v->org[2]);
        return;
    }
    if (id == 0) {
        print_info_msg("   Null geometry edge\n");
        // A use without 3-D geometry is consistent only if its uv curve shrinks to a point on the
        // surface, that is, if the images of its ends coincide within tol.
        if (ends_known && d3 > st.tol) print_info_msg("*    This DOES NOT agree with 2D edge\n");
        return;
    }
    if (type_of(items, id) != GCO_EDGE || !items[id].data) return;
    const edge* ed = (const edge*)items[id].data;
    const int dir = f->direction[k];
    print_info_msg("   3D edge curve  %d (gco_id = %d,   Name = %s)\n", e, ed->curvid, name_of(items, ed->curvid).c_str());
    print_info_msg("     Edge id %d, direction = %d", id, dir);
    print_info_msg(dir == 1 ? " (same as 2D edge)\n" : " (opposite to 2D edge)\n");
    if (ed->nface > 1)
        print_info_msg("       Shared with Face %d\n", ed->faceid[0] == st.face_id ? ed->faceid[1] : ed->faceid[0]);
    else
        print_info_msg("       NOT shared by any other Face\n");
    flush_report();
    double start[3], end[3];
    // Without end points nothing below can be compared, so the report of this use ends here and
    // prev3 keeps the end of an earlier use.
    if (!edge_curve_ends(items, ed->curvid, true, start, end)) return;
    // From here on start and end follow the loop and not the edge curve, which is the direction
    // the uv curve already has.
    if (dir == -1)
        for (int q = 0; q < 3; q++) std::swap(start[q], end[q]);
    // Two independent verdicts, against the surface and against the vertices. They are interpreted
    // together further down.
    bool surface_swapped = false, vertex_swapped = false;
    if (ends_known) {
        const char* lines[8] = {"     Edge start DOES NOT match its surface point\n", "       Current start point   %f %f %f\n",
                                "       Surface point         %f %f %f\n", "     Edge start is EQUAL to its surface point\n",
                                "     Edge end DOES NOT match its surface point\n", "       Current end point   %f %f %f\n",
                                "       Surface point       %f %f %f\n", "     Edge end is EQUAL to its surface point\n"};
        end_verdict(start, end, S0, S1, st.tol, lines, &surface_swapped);
    }
    print_info_msg("     Distance between its end points = %.13f\n", dist3(start, end));
    if (dist3(st.prev3, start) > 1e-5) {
        print_info_msg("     Edge start DOES NOT match end point of previous 3D edge\n");
        print_info_msg("       Current start point   %f %f %f\n", start[0], start[1], start[2]);
        print_info_msg("       Previous end point    %f %f %f\n", st.prev3[0], st.prev3[1], st.prev3[2]);
        gap_line(dist3(st.prev3, start), st.tol);
    } else {
        print_info_msg("     Start point EQUAL to end point of previous 3D edge\n");
    }
    flush_report();
    if (st.degenerate) {
        // Both directions go through one table; code 3 matches bit 1 as well as bit 2, so both
        // ends of that direction are tested. With tol .001 an edge end .004 from the collapsed
        // corner is reported, as the limit is .005.
        const struct {
            int code;
            int bit;
            const double* corner;
            const char* side;
        } checks[4] = {{st.ucode, 1, st.first_corner, "umin"}, {st.ucode, 2, st.last_corner, "umax"},
                       {st.vcode, 1, st.first_corner, "vmin"}, {st.vcode, 2, st.last_corner, "vmax"}};
        for (const auto& c : checks) {
            if (!(c.code & c.bit)) continue;
            if (dist3(start, c.corner) < 5 * st.tol) {
                print_info_msg("*    Edge start is within 5*tol of %s degeneracy\n", c.side);
                print_info_msg("       Distance is %f\n", dist3(start, c.corner));
            }
            if (dist3(end, c.corner) < 5 * st.tol) {
                print_info_msg("*    Edge end is within 5*tol of %s degeneracy\n", c.side);
                print_info_msg("       Distance is %f\n", dist3(end, c.corner));
            }
        }
    }
    // Must follow the comparison with the previous end above, and uses the end after the direction
    // swap, so the next use is compared with the right point.
    for (int q = 0; q < 3; q++) st.prev3[q] = end[q];
    // Vertices are listed in the edge's own order; for a use with direction -1 the start vertex
    // shown here lies at the end of the use.
    for (int w = 0; w < 2; w++) {
        const int vid = ed->vertid[w];
        print_info_msg(w == 0 ? "     Start vertex : (gco_id = %d)\n" : "     End vertex   : (gco_id = %d)\n", vid);
        const vertex* v = type_of(items, vid) == GCO_VERTEX ? (const vertex*)items[vid].data : nullptr;
        if (!v) continue;
        print_info_msg("       Vertex links %d edges with gco ids:\n", v->ncurves);
        for (int i = 0; i < v->ncurves; i++) print_info_msg("          %d\n", v->edgelist[i]);
    }
    flush_report();
    const vertex* vs = type_of(items, ed->vertid[0]) == GCO_VERTEX ? (const vertex*)items[ed->vertid[0]].data : nullptr;
    const vertex* ve = type_of(items, ed->vertid[1]) == GCO_VERTEX ? (const vertex*)items[ed->vertid[1]].data : nullptr;
    if (vs && ve) {
        // start and end were exchanged for direction -1, so the vertices are exchanged with them.
        // The vertex verdict therefore does not depend on the direction flag.
        const double* a = dir == -1 ? ve->org : vs->org;
        const double* b = dir == -1 ? vs->org : ve->org;
        const char* lines[8] = {"     Start vertex DOES NOT match start point of 3D edge\n",
                                "       Current start point : %f %f %f\n", "       Start vertex :        %f %f %f\n",
                                "     Start vertex EQUAL to start point of 3D edge\n",
                                "     End vertex DOES NOT match end point of 3D edge\n",
                                "       Current end point : %f %f %f\n", "       End vertex :        %f %f %f\n",
                                "     End vertex EQUAL to end point of 3D edge\n"};
        end_verdict(start, end, a, b, st.tol, lines, &vertex_swapped);
    }
    flush_report();
    // A wrong direction flag upsets only the surface comparison, and exchanged vertices only the
    // vertex comparison. When both fail, what they share is the 3-D curve, so that is named as
    // running the wrong way.
    if (surface_swapped && vertex_swapped) print_info_msg("*    3D edge defined in WRONG direction\n");
    else if (surface_swapped) print_info_msg("*    Edgedirn flag is WRONG\n");
    else if (vertex_swapped) print_info_msg("*    Vertices associated with WRONG ends of 3D edge\n");

    // Null for conics and strings, which skips the knot comparison here and the kink and spike
    // checks below. The curve still belongs to its entry and must not be freed.
    pcurve* edge_pc = type_of(items, ed->curvid) == GCO_PCURVE ? (pcurve*)items[ed->curvid].data : nullptr;
    if (edge_pc && seg_ok) {
        std::vector<double> knots = distinct_knots(edge_pc);
        // Reversing the knots lists the points in the direction of the use, in the same order as
        // the surface points they are matched with.
        if (dir == -1) std::reverse(knots.begin(), knots.end());
        std::vector<double> kp(3 * knots.size() + 3);
        if (knots.empty() || eval_pcurve(edge_pc, (int)knots.size(), knots.data(), 0, kp.data()) != 0) {
            print_info_msg("*    UNABLE to evaluate seg end points for this 3D edge\n");
        } else {
            print_info_msg("     Points from 3D edge seg end points :-\n");
            print_info_msg("     Number of points = %d\n", (int)knots.size());
            bool matched_any = false;
            const int kept = (int)seg_surface.size() / 3;
            for (size_t i = 0; i < knots.size(); i++) {
                print_info_msg("     %f %f %f ", kp[3 * i], kp[3 * i + 1], kp[3 * i + 2]);
                int match = -1;
                // After the first match the search leaves out surface point 1. On a closed edge
                // with 5 points, where the first and last coincide, the last edge point would
                // otherwise match (1) again; this way it finds (5).
                for (int j = matched_any ? 1 : 0; j < kept && match < 0; j++)
                    if (dist3(&kp[3 * i], &seg_surface[3 * (size_t)j]) < 1e-5) match = j;
                if (match >= 0) {
                    print_continue_msg(" matches (%d)\n", match + 1);
                    matched_any = true;
                } else {
                    print_continue_msg(" No match\n");
                }
            }
        }
    }
    double maxdev = 0, ep[3], uvp = 0, edp = 0, sdist = 0, suv[2], spt[3];
    const int g = measure_edge_deviation_from_surface_curve(items, st.face_id, k, st.tol, &maxdev, ep, &uvp, &edp, &sdist,
                                                            suv, spt);
    // The result -2 stands for a missing uv curve and gets a plain line; any other nonzero result
    // is a failed measurement and gets an asterisk.
    if (g == -2) {
        print_info_msg("     2D edge NULL, no 3D edge deviation calculated\n");
    } else if (g != 0) {
        print_info_msg("*    UNABLE to obtain max deviation of 3D edge from surface curve\n");
    } else {
        print_info_msg(maxdev > st.tol ? "*    Max deviation from surface curve = %.13f\n"
                                       : "     Max deviation from surface curve = %.13f\n",
                       maxdev);
        print_info_msg("       Point on 3D edge = (%f,%f,%f)\n", ep[0], ep[1], ep[2]);
        print_info_msg("       3D edge param val = %f\n", edp);
        print_info_msg("       Equivalent 2D edge param val = %f\n", uvp);
        print_info_msg(sdist > st.tol ? "*      Dist of 3D edge point from surface = %f\n"
                                      : "       Dist of 3D edge point from surface = %f\n",
                       sdist);
        print_info_msg("       Point on surface = (%f,%f,%f)\n", spt[0], spt[1], spt[2]);
        print_info_msg("       Surface params at this point = [%f, %f]\n", suv[0], suv[1]);
    }
    // Reuses ep, edp, maxdev, suv and spt, so the results of the first measurement have to be
    // printed before this call.
    const int u = measure_edge_deviation_from_surface(items, st.face_id, k, st.tol, ep, &edp, &maxdev, suv, spt);
    if (u != 0) {
        print_info_msg("*    UNABLE to obtain max deviation of 3D edge from surface\n");
    } else {
        print_info_msg(maxdev > st.tol ? "*    Max deviation from surface = %.13f\n" : "     Max deviation from surface = %.13f\n",
                       maxdev);
        print_info_msg("       Point on 3D edge = (%f,%f,%f)\n", ep[0], ep[1], ep[2]);
        print_info_msg("       3D edge param val = %f\n", edp);
        print_info_msg("       Point on surface = (%f,%f,%f)\n", spt[0], spt[1], spt[2]);
        print_info_msg("       Surface params at this point = [%f, %f]\n", suv[0], suv[1]);
        // Estimates how far the 3-D curve itself passes the surface edge, not just its uv curve.
        // surface_pts must be filled as well, since beyond_point is only set together with it.
        if (beyond && !surface_pts.empty()) {
            double edge_pt[3];
            if (eval_gco_surface_points(items, sid, 1, beyond_edge_uv, edge_pt) != 0) {
                print_info_msg("*    UNABLE TO CHECK IF 3D CURVE IS BEYOND EDGE OF SURFACE\n");
            } else {
                // Holds a pcurve converted from a conic or string and is freed at the end of this
                // block. pc only points to it or to the edge's own pcurve, so pc itself is never
                // freed.
                pcurve* temp = nullptr;
                pcurve* pc = edge_pc;
                const int ct = type_of(items, ed->curvid);
                if (ct == GCO_CONIC && convert_conic_to_pcurve((const conic*)items[ed->curvid].data, &temp) == 0) pc = temp;
                if (ct == GCO_STRING && convert_string_to_pcurve((const string*)items[ed->curvid].data, &temp) == 0)
                    pc = temp;
                double foot[3], param = 0, dd = 0;
                // The extreme surface point is dropped onto the 3-D curve; foot is the nearest
                // curve point and stands for the curve in the comparison with edge_pt.
                if (pc && project_point_to_pcurve(pc, beyond_point, st.tol, foot, &param, &dd) == 0) {
                    const double gd = dist3(foot, edge_pt);
                    double a[3], b[3];
                    for (int q = 0; q < 3; q++) {
                        a[q] = foot[q] - edge_pt[q];
                        b[q] = beyond_point[q] - edge_pt[q];
                    }
                    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
                    const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
                    // Cosine of the angle between the way to the curve and the way outwards, both
                    // from the surface edge. It is 0 when either vector has no length, which
                    // avoids a division by zero and suppresses the message.
                    const double c = la > 0 && lb > 0 ? (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb) : 0;
                    if (c > 0) {
                        // gd * c is the part of the distance that points outwards. With edge_pt at
                        // the origin, beyond_point (0,0,3) and foot (1,0,2), gd is 2.236 and c is
                        // .894, so the curve is beyond by 2. A negative or zero c means that it
                        // does not reach past the edge.
                        print_info_msg("*    3D curve is BEYOND edge of surface by %f\n", gd * c);
                        print_info_msg("       Point on 3D curve is (%f,%f,%f)\n", foot[0], foot[1], foot[2]);
                        print_info_msg("       Point on surf edge is (%f,%f,%f)\n", edge_pt[0], edge_pt[1], edge_pt[2]);
                        print_info_msg("       Point on surf from 2D edge is (%f,%f,%f)\n", beyond_point[0],
                                       beyond_point[1], beyond_point[2]);
                    }
                }
                if (temp) free_pcurve(&temp);
            }
        }
    }
    if (edge_pc) {
        if (pcurve_has_kink(edge_pc, st.tol) == 1)
            print_info_msg("*    Curve has at least one NON-PARALLEL breakpoint tangency\n");
        check_pcurve_spikes(items, ed->curvid, edge_pc);
    }
    double params[SAMPLES], pts[3 * SAMPLES];
    for (int i = 0; i < SAMPLES; i++) params[i] = i * .05263157894736842;
    if (eval_gco_curve(items, ed->curvid, SAMPLES, params, 1, pts) == 0) {
        // Exchanges whole points from the two ends inwards, 0 with 19 up to 9 with 10, so that
        // sample i lies at the same fraction of the use as sample i of the uv curve.
        if (dir == -1)
            for (int i = 0; i < SAMPLES / 2; i++)
                for (int q = 0; q < 3; q++) std::swap(pts[3 * i + q], pts[3 * (SAMPLES - 1 - i) + q]);
        if (st.mode == 2) {
            print_info_msg("     20 points on 3D edge %d :-\n", e);
            for (int i = 0; i < SAMPLES; i++) print_info_msg("INS POI: X%f Y%f Z%f\n", pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]);
        }
        // Compares points at equal parameter fractions, so it can fail for curves that coincide in
        // shape. If the middle sample lies at 5 on one curve and at 4 on the other along the same
        // line, the distance is 1.
        if (!surface_pts.empty()) {
            double worst = -1;
            int at = 0;
            for (int i = 0; i < SAMPLES; i++) {
                const double d = dist3(&pts[3 * i], &surface_pts[3 * (size_t)i]);
                if (d > worst) {
                    worst = d;
                    at = i;
                }
            }
            print_info_msg(worst > st.tol ? "*    2D and 3D edges are NOT SYNCHRONIZED\n" : "     2D and 3D edges are synchronized\n");
            print_info_msg("       Max synchronization distance between 2D and 3D edge points = %f\n", worst);
            print_info_msg("       This is at point index [%d]\n", at);
        } else {
            print_info_msg("     2D edge NULL, no edge synchronization calculated\n");
        }
    }
}

}  // namespace

// face_id must be a valid index into items; an entry that is not a face with data gives a short
// NULL report. tol is a 3-D distance in model units, and mode 2 adds the lists of sampled points
// to the report.
void print_face_analysis(gco_data* items, int face_id, int mode, double tol)
{
    const gco_data& fe = items[face_id];
    if (!fe.data || !fe.header || fe.header->type != GCO_FACE) {
        print_info_msg("----------- GCO FACE OBJECT STRUCTURE -----------\n");
        print_info_msg(" NULL \n");
        print_info_msg("%s", END_LINE);
        flush_report();
        return;
    }
    report_state st{items, face_id, (const face*)fe.data, mode, tol};
    const face* f = st.f;
    print_header(st);
    print_psurface_checks(st);
    int cu = 0, cv = 0;
    // Fills st.box, which the bounds tests of every edge use read, so this has to come before the
    // walk over the domains.
    get_surface_closed_condition(items, f->surfid, &cu, &cv, st.box);
    if (cu == 1) print_info_msg("Surface is CLOSED in u direction\n");
    if (cv == 1) print_info_msg("Surface is CLOSED in v direction\n");
    print_info_msg("UV extents of Surface & Face\n");
    print_info_msg("  Surf min u,v  = (%f,%f)\n", st.box[0], st.box[1]);
    print_info_msg("  Surf max u,v  = (%f,%f)\n", st.box[2], st.box[3]);
    double fbox[4] = {0, 0, 0, 0};
    // Passed on together with fbox, because the zeros in fbox would otherwise be taken for a real
    // box by the check data test.
    const bool have_face_box = get_face_uv_extents(f, fbox) == 0;
    if (have_face_box) {
        print_info_msg("  Face min u,v  = (%f,%f)\n", fbox[0], fbox[1]);
        print_info_msg("  Face max u,v  = (%f,%f)\n", fbox[2], fbox[3]);
    } else if (f->ndom == 0) {
        print_info_msg("* Face has NO domains\n");
    } else {
        print_info_msg("* Unable to calculate Face extents\n");
    }
    print_info_msg("face->dirn   %d\n", f->dirn);
    print_info_msg("face->ndom   %d\n", f->ndom);
    print_check_data(st, have_face_box, fbox);
    check_loop_order(st);

    // Signed area of domain 0, kept for the size comparison with the loops that follow it.
    double outer_area = 0;
    for (int d = 0; d < f->ndom; d++) {
        const int first = face_loop_first_use(f, d), n = f->nedges[d];
        print_info_msg(st.cylinder ? "* Domain %d of Face based on CYLINDER\n" : "Domain %d\n", d);
        double area = 0;
        // Tells a loop in which no curve could be integrated from one whose integrals really
        // cancel to zero.
        bool integrated = false;
        for (int k = first; k < first + n; k++) {
            double a = 0;
            // Null curves and failed integrals add nothing to the sum. The sign gives the sense of
            // the loop: integrating v du round the unit square anticlockwise yields -1, so a
            // positive sum means clockwise.
            if (f->curvelist[k] && integrate_pcurve_area_dx(f->curvelist[k], &a) == 0) {
                area += a;
                integrated = true;
            }
        }
        const double size = std::fabs(area);
        if (d == 0) {
            outer_area = area;
            if (area > 0) print_info_msg("*  Outer loop is CLOCKWISE\n");
            // A single edge round a cylinder is a line in uv and encloses nothing; at v = 0 its
            // integral is zero. One-edge loops are therefore excused there, here for domain 0 and
            // below for domain 1.
            if (size < 1e-8 && !integrated) print_info_msg("*  NO outer 2D loop\n");
            else if (size < 1e-8 && !(st.cylinder && n == 1)) print_info_msg("*  Outer 2D loop has ZERO area\n");
            else if (size >= 1e-8 && size < .001) print_info_msg("*  Outer 2D loop has VERY small area\n");
        } else {
            if (area < 0) print_info_msg("*  Inner loop is ANTI-CLOCKWISE\n");
            if (size < 1e-8 && !(st.cylinder && n == 1 && d == 1)) print_info_msg("*  Inner 2D loop has ZERO area\n");
            else if (size >= 1e-8 && size < .001) print_info_msg("*  Inner 2D loop has VERY small area\n");
            // Absolute values are compared, since outer and inner loops are expected to have
            // opposite signs.
            if (size > std::fabs(outer_area)) print_info_msg("*  Inner 2D loop has GREATER area than outer loop\n");
        }
        print_info_msg("   face->nedges[%d] = %d\n", d, n);
        flush_report();
        print_info_msg("   Index range of edges in this domain: %d to %d\n", first, first + n - 1);
        // An empty domain has no last curve to read, so it stops before the index first + n - 1 is
        // used.
        if (n < 1) continue;
        // Where the domain's boundary ends: its last uv curve and its last real use.
        const pcurve* last = f->curvelist[first + n - 1];
        double le[6];
        if (!last) print_info_msg("   but face->curvelist[%d] = NULL\n", first + n - 1);
        else if (get_pcurve_end_points(last, le) == 0) {
            st.prev2[0] = le[3];
            st.prev2[1] = le[4];
        }
        // Searches backwards for the last use that has a 3-D position, stepping over edges without
        // geometry. A vertex loop supplies its vertex; an edge supplies its end in the loop
        // direction, which for direction -1 is the start of its curve.
        for (int k = first + n - 1; k >= first; k--) {
            const int id = f->edgeptr[k];
            if (id == 0) continue;
            if (id < 0) {
                if (type_of(items, -id) == GCO_VERTEX)
                    for (int q = 0; q < 3; q++) st.prev3[q] = ((const vertex*)items[-id].data)->org[q];
            } else if (type_of(items, id) == GCO_EDGE && items[id].data) {
                double s[3], e[3];
                if (edge_curve_ends(items, ((const edge*)items[id].data)->curvid, false, s, e))
                    for (int q = 0; q < 3; q++) st.prev3[q] = f->direction[k] == -1 ? s[q] : e[q];
            }
            // The first nonzero id ends the search even if it gave no point; prev3 then keeps its
            // earlier value.
            break;
        }
        // The uses must be visited in loop order, because each call reads the previous end points
        // from st and replaces them with its own.
        for (int k = first; k < first + n; k++) {
            report_use(st, k, k - first);
            flush_report();
        }
    }
    print_info_msg("%s", END_LINE);
    flush_report();
}
