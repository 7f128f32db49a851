// Read-back of kernel geometry into gco entities: every curve of the edges of kernel solids
// (lines, circles), B-spline curves, SP curves (with surface tags beyond 16 bits), vertices met
// twice, the trim to end points and the polyline fit, each against the kernel's own evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "geom/eval/base/curve_eval.h"
#include "model/curve_records.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_session.h"
#include "psbody/ps_readback.h"
#include "psbody/ps_solid_body.h"
#include "open_body_fixture.h"
#include "psbody_fixture.h"

namespace {

// Scratch entries that free what the readers appended.
struct Scratch {
    // The readers get a raw pointer to these entries and append at end, so the array has its full
    // size of 64 from the start and must not be resized while a pointer into it is in use. The
    // destructor frees from 0 up to end, which is why tests pass &s.end to the readers rather than
    // a separate counter.
    std::vector<gco_data> entries = std::vector<gco_data>(64);
    int end = 0;
    ~Scratch() { free_readback_entries(entries.data(), 0, end); }
};

double gap(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The kernel curve at t in model units.
void kernel_point(int curve, double t, double* out)
{
    int ifail = 0;
    ENPOPC(&curve, &t, out, &ifail);
    // A failed ASSERT leaves only this helper, not the calling test. The caller then goes on with
    // unscaled or unset coordinates in out, so further mismatches after this failure are only
    // consequences of it.
    ASSERT_EQ(ifail, 0);
    // The kernel works in metres and the gco entities in model units, so every coordinate is
    // scaled before it is compared.
    for (int k = 0; k < 3; ++k) out[k] *= scale_factor;
}

class ReadBack : public ::testing::Test {
protected:
    void SetUp() override { reset_body_builder_state(); }
};

// Every edge curve of kernel solids read back equals the kernel curve over the edge's range.
TEST_F(ReadBack, EdgeCurvesOfSolidsEqualTheKernelCurves)
{
    for (const char* name : {"box", "cylinder"}) {
        PrimitiveCase c{};
        // The case is looked up by name. If no primitive matches, c stays zero-initialised and the
        // build step below is what has to fail.
        for (const PrimitiveCase& p : primitive_cases())
            if (p.name == name) c = p;
        BrepSolid solid;
        ASSERT_EQ(build_primitive_brep(c, &solid), 0);
        int body = -1;
        ASSERT_EQ(create_solid_body_ps(solid.items, 0, &body), 0);
        int n = 0, *edges = nullptr;
        ASSERT_EQ(PK_BODY_ask_edges(body, &n, &edges), 0);
        std::set<int> types;
        for (int i = 0; i < n; ++i) {
            int list = 0, count = 0, ifail = 0, cls = 2002, one = 1, curve = 0;
            // The kernel hands the edge's curve back inside a list. With count checked to be 1,
            // item 1 to item 1 is read out, then the list is deleted; the curve itself stays alive
            // and is used below.
            IDCOEN(&edges[i], &cls, &list, &count, &ifail);
            ASSERT_EQ(count, 1);
            GTTGLI(&list, &one, &one, &curve, &ifail);
            DELENT(&list, &ifail);
            Scratch s;
            ASSERT_EQ(rd_curve(curve, s.entries.data(), &s.end), 0) << name << " edge " << i;
            ASSERT_EQ(s.end, 1);
            types.insert(s.entries[0].header->type);
            int identifier = 0;
            OUIDEN(&curve, &identifier, &ifail);
            // he_id carries the kernel's identifier of the curve, not its tag, so OUIDEN has to be
            // asked first.
            EXPECT_EQ(s.entries[0].he_id, identifier);
            EXPECT_EQ(s.entries[0].header->state, 'n');
            double t0 = 0, t1 = 0;
            ENCUPA(&curve, &t0, &t1, &ifail);
            // The kernel takes its own parameter, while eval_gco_curve with a 1 before the output
            // takes a fraction of the curve's range. So f = 0.3 is compared with t0 + 0.3 * (t1 -
            // t0), which also checks that both run in the same direction.
            for (double f : {0.0, 0.3, 0.7, 1.0}) {
                double k[3], g[3], param = f;
                kernel_point(curve, t0 + f * (t1 - t0), k);
                ASSERT_EQ(eval_gco_curve(s.entries.data(), 0, 1, &param, 1, g), 0);
                EXPECT_LT(gap(k, g), 1e-9 * scale_factor) << name << " edge " << i << " at " << f;
            }
        }
        PK_MEMORY_free(edges);
        // This guards against the loop passing on the wrong kind of entity: a box has to yield at
        // least one string and a cylinder at least one conic. Other types may occur as well.
        EXPECT_TRUE(types.count(c.name == "box" ? GCO_STRING : GCO_CONIC)) << name;
    }
}

TEST_F(ReadBack, CircleFrameAndAnglesAreTheKernels)
{
    // Input is in metres, so the radius 0.005 has to come back as 5.0 in model units.
    const double centre[3] = {0.001, 0.002, 0.003}, axis[3] = {0, 0, 1}, radius = 0.005;
    int circle = 0, trimmed = 0, ifail = 0;
    CRCICU(centre, axis, &radius, &circle, &ifail);
    Scratch s;
    ASSERT_EQ(rd_curve(circle, s.entries.data(), &s.end), 0);
    const conic* c = static_cast<conic*>(s.entries[0].data);
    EXPECT_EQ(c->form, 'a');
    EXPECT_NEAR(c->hmajor, 5.0, 1e-12);
    double x0[3];
    // Centre to parameter-0 point, divided by the radius 5, is a unit vector. It is compared with
    // column 0 of orient, whose first index is the coordinate.
    kernel_point(circle, 0.0, x0);
    // The local x axis points at the kernel's parameter-0 point.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c->orient[k][0], (x0[k] - centre[k] * 1000) / 5.0, 1e-12);
    EXPECT_NEAR(c->start_angle, 0.0, 1e-12);
    EXPECT_NEAR(c->end_angle, 2 * 3.14159265358979323846, 1e-12);
    (void)trimmed;
}

TEST_F(ReadBack, BsplineCurveWithoutTrimWhenTheRangesAgree)
{
    const double poles[15] = {0, 0, 0, 0.001, 0.002, 0, 0.002, 0.002, 0.001, 0.003, 0, 0.001, 0.004, 0.001, 0};
    // The knot count is poles plus order, 5 + 4 = 9, with end knots repeated four times so that
    // the curve starts and ends on its outer poles.
    const double knots[9] = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
    int dim = 3, order = 4, n = 5, curve = 0, ifail = 0, nopt = 0;
    CRBSPC(&dim, &order, &n, poles, knots, &nopt, nullptr, &curve, &ifail);
    ASSERT_EQ(ifail, 0);
    Scratch s;
    ASSERT_EQ(rd_curve(curve, s.entries.data(), &s.end), 0);
    ASSERT_EQ(s.entries[0].header->type, GCO_PCURVE);
    const pcurve* p = static_cast<pcurve*>(s.entries[0].data);
    EXPECT_EQ(p->degree, 3);
    EXPECT_EQ(p->npoints, 5);
    // The knots run from 0 to 1 and so does the kernel curve's range, so no trim is needed.
    EXPECT_EQ(p->trim, 0);
    // Poles relative to the first, which is the origin.
    EXPECT_NEAR(p->points[4][0] + p->origin[0], 4.0, 1e-12);
    // The 0 before the output makes eval_gco_curve take the curve's own parameter, so the same t
    // goes to both sides.
    for (double t : {0.0, 0.25, 0.5, 0.9, 1.0}) {
        double k[3], g[3];
        kernel_point(curve, t, k);
        ASSERT_EQ(eval_gco_curve(s.entries.data(), 0, 1, &t, 0, g), 0);
        EXPECT_LT(gap(k, g), 1e-9);
    }
    // A trimmed kernel curve keeps its own range as the pcurve's trim.
    double t0 = 0.2, t1 = 0.8;
    int part = 0;
    CRTRCU(&curve, &t0, &t1, &part, &ifail);
    Scratch s2;
    ASSERT_EQ(rd_curve(part, s2.entries.data(), &s2.end), 0);
    double a[3], b[3], zero = 0, one = 1;
    kernel_point(curve, 0.2, a);
    kernel_point(curve, 0.8, b);
    double g0[3], g1[3];
    // Fractions 0 and 1 of the trimmed curve must land on parameters 0.2 and 0.8 of the full one;
    // without the trim they would give the ends of the untrimmed curve.
    ASSERT_EQ(eval_gco_curve(s2.entries.data(), 0, 1, &zero, 1, g0), 0);
    ASSERT_EQ(eval_gco_curve(s2.entries.data(), 0, 1, &one, 1, g1), 0);
    EXPECT_LT(gap(a, g0), 1e-9);
    EXPECT_LT(gap(b, g1), 1e-9);
}

// A periodic kernel B-spline of order 4 and 7 poles becomes a pcurve of 10 poles over one period.
TEST_F(ReadBack, PeriodicBsplineBecomesOnePeriodOfTenPoles)
{
    std::vector<double> poles;
    for (int i = 0; i < 7; ++i) {
        double a = 2 * 3.14159265358979323846 * i / 7;
        poles.insert(poles.end(), {0.01 * std::cos(a), 0.01 * std::sin(a), 0.001 * (i % 2)});
    }
    // Eight knots bound the seven spans of one period. Written without periodicity, a cubic over
    // seven spans needs 7 + 3 = 10 poles, the number expected below.
    const double knots[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    int dim = 3, order = 4, n = 7, curve = 0, ifail = 0, nopt = 1, periodic = 13701;
    CRBSPC(&dim, &order, &n, poles.data(), knots, &nopt, &periodic, &curve, &ifail);
    ASSERT_EQ(ifail, 0);
    Scratch s;
    // The lambda captures nothing, so its inputs and result travel through the void pointer. rc
    // starts at -1 so that a callback that never ran cannot pass as success, and the captured text
    // is shown if the read fails.
    struct Run {
        Scratch* s;
        int curve;
        int rc;
    } run{&s, curve, -1};
    std::string text = capture_progress(
        [](void* d) {
            Run* r = static_cast<Run*>(d);
            r->rc = rd_curve(r->curve, r->s->entries.data(), &r->s->end);
        },
        &run);
    ASSERT_EQ(run.rc, 0) << text;
    EXPECT_EQ(s.entries[0].header->type, GCO_PCURVE);
    const pcurve* p = static_cast<pcurve*>(s.entries[0].data);
    EXPECT_EQ(p->npoints, 10);
    EXPECT_EQ(p->degree, 3);
    double t0 = 0, t1 = 0;
    ENCUPA(&curve, &t0, &t1, &ifail);
    // Fifteen samples over seven equal spans hit each knot and each span's middle, so both the
    // joins and the closing point are covered.
    for (int i = 0; i <= 14; ++i) {
        double t = t0 + (t1 - t0) * i / 14, k[3], g[3], f = static_cast<double>(i) / 14;
        kernel_point(curve, t, k);
        ASSERT_EQ(eval_gco_curve(s.entries.data(), 0, 1, &f, 1, g), 0);
        EXPECT_LT(gap(k, g), 1e-9) << "at " << t;
    }
}

// The surface of an SP curve read back is kept whole, also beyond 16 bits.
TEST_F(ReadBack, SpCurveKeepsTheWholeSurfaceTag)
{
    // Resetting the session with 70000 makes new tags start high, and the assertion below confirms
    // it. Cut to 16 bits, a tag of 70000 would become 4464.
    psk_session_reset(70000);
    const double o[3] = {0, 0, 0}, nz[3] = {0, 0, 1};
    int surface = 0, ifail = 0;
    CRPLSU(o, nz, &surface, &ifail);
    ASSERT_GT(surface, 65535);
    const double uv[6] = {0.001, 0.002, 0.003, 0.004, 0.005, 0.002};
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    int dim = 2, order = 3, n = 3, zero = 0, one = 1, count = 0, list = 0;
    CRSPCU(&surface, &dim, &order, &n, uv, knots, &zero, &one, &count, &list, &ifail);
    ASSERT_EQ(ifail, 0);
    int sp = 0;
    GTTGLI(&list, &one, &one, &sp, &ifail);
    DELENT(&list, &ifail);
    Scratch s;
    ASSERT_EQ(rd_curve(sp, s.entries.data(), &s.end), 0);
    // The surface tag travels in the mark of the curve's entry.
    EXPECT_EQ(s.entries[0].mark, surface);
    // Parameters are not lengths to be scaled: 0.001 stays 0.001 here, whereas a 3D pole would
    // become 1.0. The last pole is 0.005 - 0.001 = 0.004 in u and 0.002 - 0.002 = 0 in v.
    const pcurve* p = static_cast<pcurve*>(s.entries[0].data);
    // uv values as they come, relative to the first pole.
    EXPECT_NEAR(p->origin[0], 0.001, 1e-15);
    EXPECT_NEAR(p->origin[1], 0.002, 1e-15);
    EXPECT_NEAR(p->points[2][0], 0.004, 1e-15);
    EXPECT_NEAR(p->points[2][1], 0.0, 1e-15);
}

TEST_F(ReadBack, VertexMetTwiceIsReusedWithTheNewEdge)
{
    const double xyz[3] = {0.001, 0.002, 0.003};
    int body = 0, v = 0, ifail = 0;
    CRMINO(xyz, &body, &v, &ifail);
    ASSERT_EQ(ifail, 0);
    Scratch s;
    double p[3] = {0, 0, 0};
    int first = -1, second = -1;
    ASSERT_EQ(rd_vert_ps(v, 5, s.entries.data(), &s.end, 0, p, &first), 0);
    EXPECT_NEAR(p[0], 1.0, 1e-12);
    EXPECT_NEAR(p[2], 3.0, 1e-12);
    // The nines make sure that the second call writes the coordinates too, even though it adds no
    // entry.
    double q[3] = {9, 9, 9};
    // Same vertex, different edge: the index found first is returned, end stays 1, and edge 8 is
    // appended behind edge 5.
    ASSERT_EQ(rd_vert_ps(v, 8, s.entries.data(), &s.end, 0, q, &second), 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(s.end, 1);
    const vertex* vx = static_cast<vertex*>(s.entries[static_cast<size_t>(first)].data);
    ASSERT_EQ(vx->ncurves, 2);
    EXPECT_EQ(vx->edgelist[0], 5);
    EXPECT_EQ(vx->edgelist[1], 8);
    EXPECT_NEAR(q[1], 2.0, 1e-12);
    EXPECT_EQ(s.entries[static_cast<size_t>(first)].header->state, 'g');
}

struct FitCase {
    const char* name;
    std::vector<double> points;
    double tolerance;
    int result;
};

TEST(ReadBackFit, PolylineFitPassesThroughItsKeptPoints)
{
    std::vector<double> arc;
    for (int i = 0; i <= 20; ++i) {
        double a = 1.5 * i / 20;
        arc.insert(arc.end(), {10 * std::cos(a), 10 * std::sin(a), 0.5 * i});
    }
    std::vector<double> clustered;
    // The ten points span only 0.0009 in all, well below the tolerance of 0.01, so no curve can be
    // fitted and -1 is expected. The two-point case gets -1 although its points lie far apart.
    for (int i = 0; i < 10; ++i) clustered.insert(clustered.end(), {1e-4 * i, 0, 0});
    const FitCase cases[] = {
        {"helical arc", arc, 1e-3, 0},
        {"all within the tolerance", clustered, 0.01, -1},
        {"two points", {0, 0, 0, 1, 1, 1}, 1e-3, -1},
    };
    for (const FitCase& c : cases) {
        pcurve* fitted = nullptr;
        int n = static_cast<int>(c.points.size() / 3);
        EXPECT_EQ(fit_pcurve_to_point_list(c.points.data(), n, c.tolerance, &fitted), c.result) << c.name;
        if (c.result != 0) continue;
        ASSERT_NE(fitted, nullptr);
        EXPECT_EQ(fitted->degree, 3);
        // Ends are the first and last points, the extents 0 .. chord length.
        gco_data entry{};
        entity_header header{};
        header.type = GCO_PCURVE;
        entry.header = &header;
        entry.data = fitted;
        double ends[6], params[2] = {0, 1};
        ASSERT_EQ(eval_gco_curve(&entry, 0, 2, params, 1, ends), 0);
        EXPECT_LT(gap(ends, c.points.data()), 1e-9);
        EXPECT_LT(gap(ends + 3, c.points.data() + 3 * (n - 1)), 1e-9);
        // Every point of the polyline lies near the fitted curve (a chord of the arc is short).
        for (int i = 0; i < n; ++i) {
            double best = 1e9;
            // The distance is taken to the nearest of 401 samples, not to the curve itself, so the
            // limit of 0.02 has to cover the sampling step as well as the fit tolerance of 0.001.
            for (int k = 0; k <= 400; ++k) {
                double t = k / 400.0, q[3];
                eval_gco_curve(&entry, 0, 1, &t, 1, q);
                best = std::min(best, gap(q, &c.points[static_cast<size_t>(3 * i)]));
            }
            EXPECT_LT(best, 0.02) << c.name << " point " << i;
        }
        free_pcurve(&fitted);
    }
}

}  // namespace
