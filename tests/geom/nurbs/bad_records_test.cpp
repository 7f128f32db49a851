// Unsound pcurve and psurface records given to every toolkit operation that reads a control
// net: each refuses (or reports nothing found) without writing into the record or outside it.
#include "geom/nurbs/base/curve_diagnostics.h"
#include "geom/nurbs/base/curve_recognition.h"
#include "geom/nurbs/base/curve_segments.h"
#include "geom/nurbs/base/jt_face_surfaces.h"
#include "geom/nurbs/base/pcurve_degree_reduction.h"
#include "geom/nurbs/base/pole_repairs.h"
#include "geom/nurbs/base/psurface_plane_fit.h"
#include "geom/nurbs/base/surface_diagnostics.h"
#include "geom/nurbs/conversions/psurface_degree_reduction.h"
#include "geom/nurbs/conversions/psurface_simple_forms.h"
#include "geom/nurbs/conversions/psurface_to_srev.h"
#include "geom/nurbs/curve_fixtures.h"
#include "geom/nurbs/surface_fixtures.h"
#include "model/curve_records.h"
#include "model/model_test_support.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const double NAN_VALUE = std::nan("");

// A way of breaking a sound curve: spoil edits the record in place, and name goes into the failure
// message beside the operation's name.
struct curve_spoiler {
    const char* name;
    std::function<void(pcurve*)> spoil;
};

// The indexes suit the curve the test builds: 6 poles of x, y, z, weight, degree 3 and 8 stored
// knots, so knots[7] is the last one. Writing .2 and .1 to knots 4 and 5 gives 0 0 0 .3 .2 .1 1 1,
// which falls after .3. The curve is made non-rational, so the weight cases also set rational;
// otherwise the fourth coordinate would not count as a weight.
const curve_spoiler CURVE_SPOILERS[] = {
    {"decreasing knots", [](pcurve* c) { c->knots[4] = 0.2, c->knots[5] = 0.1; }},
    {"degree equal to the pole count", [](pcurve* c) { c->degree = c->npoints; }},
    {"degree far above the pole count", [](pcurve* c) { c->degree = 200; }},
    {"zero weight", [](pcurve* c) { c->rational = 1, c->points[2][3] = 0.0; }},
    {"negative weight", [](pcurve* c) { c->rational = 1, c->points[2][3] = -3.0; }},
    {"non-finite coordinate", [](pcurve* c) { c->points[1][1] = NAN_VALUE; }},
    {"infinite knot", [](pcurve* c) { c->knots[7] = INFINITY; }},
    {"negative pole count", [](pcurve* c) { c->npoints = -4; }},
};

// A cubic of 6 poles (stored knots 0 0 0 .3 .6 1 1 1) and its bytes.
std::string curve_bytes(const pcurve* c)
{
    // The sizes are constants, 6 poles of 4 doubles and 6 + 3 - 1 = 8 knots, because npoints and
    // degree may hold spoiled values such as -4 or 200 by the time this runs. Reading from
    // points[0][0] needs the poles to lie in one contiguous block.
    std::string out((const char*)&c->points[0][0], sizeof(double) * 24);
    out.append((const char*)c->knots, sizeof(double) * 8);
    return out;
}

// Runs each operation on each kind of damage, 8 by 8, with a fresh curve for each pair so that no
// damage carries over. The operation must return -1 and leave the bytes of poles and knots as they
// were.
TEST(BadRecords, PcurveOperationsRefuseWithoutWriting)
{
    // The wrappers bring different ways of refusing to one value, -1, so the loop needs a single
    // check. An operation whose harmless answer is 0, such as pcurve_has_kink finding no kink, has
    // that 0 mapped to -1; 99 marks a wrong outcome.
    const std::vector<std::pair<const char*, std::function<int(pcurve*)>>> operations = {
        {"reduce_pcurve_degree", [](pcurve* c) { return reduce_pcurve_degree(c, 0.01); }},
        {"remove_pcurve_multiple_knots", [](pcurve* c) { return remove_pcurve_multiple_knots(c, 0.01); }},
        {"fix_degen_pcurve", [](pcurve* c) { return fix_degen_pcurve(c, 0.01); }},
        {"convert_pcurve_to_line", [](pcurve* c) {
             // An entity handed back counts as a failure even when the return code is -1, so the
             // output pointer is looked at before rc.
             string* s = nullptr;
             int rc = convert_pcurve_to_line(c, 0.01, &s);
             return s ? 99 : rc;
         }},
        {"convert_pcurve_to_arc", [](pcurve* c) {
             conic* a = nullptr;
             int rc = convert_pcurve_to_arc(c, 0.01, &a);
             return a ? 99 : rc;
         }},
        {"pcurve_has_kink", [](pcurve* c) { return pcurve_has_kink(c, 0.01) == 0 ? -1 : 99; }},
        {"calc_pcurve_nsegs", [](pcurve* c) { return calc_pcurve_nsegs(c, 0.01); }},
        {"eval_pcurve_nseg_points", [](pcurve* c) {
             // Four segments have five end points, hence 3 * 5 coordinates and 5 parameters.
             double pts[3 * 5], params[5];
             return eval_pcurve_nseg_points(c, 4, pts, params);
         }},
    };
    const std::vector<double> poles = {0, 0, 0, 1, 1, 2, 0, 1, 2, 2, 1, 1, 3, 0, 1, 1, 4, 1, 0, 1, 5, 0, 0, 1};
    for (const curve_spoiler& sp : CURVE_SPOILERS)
        for (const auto& [name, op] : operations) {
            pcurve* c = curve_fixtures::make_pcurve(3, poles, {0, 0, 0, 0.3, 0.6, 1, 1, 1}, false);
            // Kept because some spoilers overwrite these two fields; they are put back before
            // free_pcurve, which then gets the record with the counts it was made with.
            const int16_t n = c->npoints, p = c->degree;
            sp.spoil(c);
            // Taken after the damage, so the comparison shows only what the operation wrote.
            // Comparing bytes rather than doubles also lets a NaN coordinate match itself.
            const std::string before = curve_bytes(c);
            ProgressCapture capture;
            EXPECT_EQ(op(c), -1) << name << ": " << sp.name;
            EXPECT_EQ(curve_bytes(c), before) << name << ": " << sp.name;
            check_pcurve_spikes(nullptr, -1, c);   // reports, never reads beyond the record
            c->npoints = n;
            c->degree = p;
            free_pcurve(&c);
        }
}

// The surface counterpart of curve_spoiler, used in the same way.
struct surface_spoiler {
    const char* name;
    std::function<void(psurface*)> spoil;
};

// The same scheme for surfaces: a new net for each pair, one edit, one operation, then a check for
// -1 and for unchanged pole bytes.
TEST(BadRecords, PsurfaceOperationsRefuseWithoutWriting)
{
    // Poles are addressed as rows[row][column][coordinate], with u running along the columns, so
    // degree_u is set against ncols and degree_v against the rows. The missing row case clears
    // only the pointer in rows[3]; the poles it pointed to stay in the block that begins at
    // rows[0].
    const surface_spoiler spoilers[] = {
        {"decreasing u knots", [](psurface* s) { s->uknots[3] = 0.9, s->uknots[4] = 0.1; }},
        {"u degree equal to the column count", [](psurface* s) { s->degree_u = s->ncols; }},
        {"v degree far above the row count", [](psurface* s) { s->degree_v = 300; }},
        {"zero weight", [](psurface* s) { s->rational = 1, s->rows[1][2][3] = 0.0; }},
        {"non-finite coordinate", [](psurface* s) { s->rows[2][1][2] = NAN_VALUE; }},
        {"missing row", [](psurface* s) { s->rows[3] = nullptr; }},
        {"negative row count", [](psurface* s) { s->nrows = -2; }},
    };
    // As with the curves, each wrapper turns a refusal into -1 and a produced entity into 99. For
    // print_psurface_derivatives the accepted answer is 0.
    const std::vector<std::pair<const char*, std::function<int(psurface*)>>> operations = {
        {"reduce_psurface_degree", [](psurface* s) { return reduce_psurface_degree(s, 0.01); }},
        {"fix_degenerate_psurface_segments", [](psurface* s) { return fix_degenerate_psurface_segments(s, 0.01); }},
        {"convert_psurface_to_srev", [](psurface* s) {
             srevolution* r = nullptr;
             int rc = convert_psurface_to_srev(s, &r, 0.01);
             return r ? 99 : rc;
         }},
        {"convert_psurface_to_tcylinder", [](psurface* s) {
             tcylinder* t = nullptr;
             int rc = convert_psurface_to_tcylinder(s, &t, 0.01);
             return t ? 99 : rc;
         }},
        {"convert_bilinear_psurface_to_plane", [](psurface* s) {
             plane* p = nullptr;
             int rc = convert_bilinear_psurface_to_plane(s, &p, 0.01);
             return p ? 99 : rc;
         }},
        {"convert_psurface_to_plane", [](psurface* s) {
             plane* p = nullptr;
             int rc = convert_psurface_to_plane(s, &p, 0.01);
             return p ? 99 : rc;
         }},
        {"psurface_is_tangent_continuous", [](psurface* s) {
             // The answer comes through the output argument, so the return code is ignored.
             // Starting from 0 means the function has to set 1, no break in tangency, for the case
             // to pass.
             int smooth = 0;
             psurface_is_tangent_continuous(s, &smooth);
             return smooth == 1 ? -1 : 99;
         }},
        {"print_psurface_derivatives", [](psurface* s) { return print_psurface_derivatives(s, 0.01) == 0 ? -1 : 99; }},
    };
    for (const surface_spoiler& sp : spoilers)
        for (const auto& [name, op] : operations) {
            surface_fixtures::net n = surface_fixtures::elevated(surface_fixtures::bicubic_bump(), 1, 0);
            psurface* s = surface_fixtures::make_psurface(n);
            // Saved so that the row pointer cleared by the missing row case can be restored before
            // the surface is freed.
            double (*row3)[4] = s->rows[3];
            const int16_t du = s->degree_u, dv = s->degree_v, nr = s->nrows;
            const std::string before((const char*)&s->rows[0][0][0], sizeof(double) * 4 * n.ncols * n.nrows);
            sp.spoil(s);
            // The length comes from the net n, not from the record, whose nrows may now be -2.
            // Going through rows[0] alone keeps the read valid when rows[3] is null, provided the
            // rows share one block.
            const std::string spoiled((const char*)&s->rows[0][0][0], sizeof(double) * 4 * n.ncols * n.nrows);
            ProgressCapture capture;
            EXPECT_EQ(op(s), -1) << name << ": " << sp.name;
            EXPECT_EQ(std::string((const char*)&s->rows[0][0][0], sizeof(double) * 4 * n.ncols * n.nrows), spoiled)
                << name << ": " << sp.name;
            // Undoes the edits to the row pointer, degrees and row count, so that free_psurface
            // sees the original layout. The altered knots, weights and coordinates are only values
            // and need no repair.
            s->rows[3] = row3;
            s->degree_u = du;
            s->degree_v = dv;
            s->nrows = nr;
            (void)before;
            free_psurface(&s);
        }
}

} // namespace
