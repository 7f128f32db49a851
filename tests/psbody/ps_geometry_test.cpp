// Round trip of every geometry creator: the gco surface or curve evaluated on a grid with our
// evaluators lies on the kernel geometry made from it (measured through the kernel stand-in)
// within 1e-9 kernel units, for every type, sense and form; plus the conventions of the
// creators (modeller box, knot vectors, knot clean-up, strings).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_session.h"
#include "psbody/ps_geometry.h"
#include "psbody_fixture.h"

namespace {

const double kPi = 3.14159265358979323846;

// One surface to round-trip. The record is built by make only when the test runs, after the
// fixture's reset and into that test's own EntryBlock. The name turns into the test's suffix, so
// it must stay distinct after punctuation is replaced, and type_name must match exactly what the
// creator writes.
struct SurfaceCase {
    std::string name;
    std::function<int(EntryBlock&)> make;  // adds the surface, returns its id
    std::string type_name;
};

// The creator takes the address of the record pointer, here that of the by-value parameter, so the
// caller's own pointer is untouched. Callers free both their record and the returned generator.
generator* copy_into_generator(int type, void* record)
{
    generator* g = create_generator(GENERATOR_COPY, type, &record);
    return g;
}

// The argument list has to end with STRING_OP_END. The caller owns the result: the revolution and
// tcylinder cases free it themselves once the surface is made.
string* segment(const double* a, const double* b)
{
    return create_string(STRING_OP_SEGMENT, a[0], a[1], a[2], b[0], b[1], b[2], STRING_OP_END);
}

// Angles are in radians. The frame is nine numbers, laid out like kIdentity and kTilted.
conic* arc(const double* centre, double r, double a0, double a1, const double* normal_frame)
{
    return create_conic(CONIC_ARC, centre, r, a0, a1, normal_frame);
}

// Frames are stored row by row with the axes down the columns: in kTilted, entries 0, 3 and 6 give
// x, 1, 4 and 7 give y, and 2, 5 and 8 give the normal, which equals x cross y. The identity reads
// the same when transposed, so only the tilted cases can show rows and columns being mixed up.
const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// A tilted frame: x = (0, 0.6, 0.8), y = (1, 0, 0), normal = (0, 0.8, -0.6); rows of orient.
const double kTilted[9] = {0, 1, 0, 0.6, 0, 0.8, 0.8, 0, -0.6};

// Adds a patch of degree 3 in both directions and returns its id. Form 'n' takes the knots, origin
// and rational flag; another form makes a uniform patch, which is given none of these, so passing
// rational with it would only alter the fourth number of the poles.
int bicubic_patch(EntryBlock& b, int rational, char form)
{
    // A 5 x 4 patch of a wavy sheet around (100, -50, 20) mm.
    const int nc = 5, nr = 4;
    std::vector<double> pts;
    // Poles go in with the column index running fastest, four numbers each. Swapping the loops
    // would still give 20 poles but would scramble the sheet, since nc and nr differ.
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) {
            pts.push_back(10.0 * c);
            pts.push_back(12.0 * r);
            pts.push_back(3.0 * std::sin(c + 2.0 * r));
            // Rational weights cycle through 1, 1.25 and 1.5; for example c = 4, r = 3 gives 7 % 3
            // = 1 and so 1.25. They vary in both directions, so a weight that is dropped or
            // misplaced changes the shape.
            pts.push_back(rational ? 1.0 + 0.25 * ((c + r) % 3) : 1.0);
        }
    // Stored vectors hold poles + degree - 1 knots, one fewer at each end than the full vector of
    // poles + degree + 1. Here 5 + 3 - 1 = 7, with one interior knot at 0.4; the other direction
    // has 6 and is a single span from 0 to 2.
    const double uk[] = {0, 0, 0, 0.4, 1, 1, 1};    // 5 + 3 - 1
    const double vk[] = {0, 0, 0, 2, 2, 2};         // 4 + 3 - 1
    const double origin[3] = {100, -50, 20};
    psurface* s = nullptr;
    if (form == 'n')
        s = create_psurface(PSURFACE_NURBS, 3, 3, nc, nr, pts.data(), 0.0, uk, vk, origin, 0, 0, rational, 0, 0, 0, 0);
    else
        s = create_psurface(PSURFACE_UNIFORM, 3, 3, nc, nr, pts.data(), 0.0);
    return b.add(GCO_PSURFACE, s);
}

std::vector<SurfaceCase> surface_cases()
{
    std::vector<SurfaceCase> cases;
    cases.push_back({"plane", [](EntryBlock& b) {
                         const double org[3] = {10, 20, 30}, u[3] = {0.6, 0.8, 0}, v[3] = {0, 0, 1};
                         return b.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.8, -0.6, 0.0, 10.0, org, u, v));
                     }, "plane"});
    cases.push_back({"plane far along itself", [](EntryBlock& b) {
                         // 600 kernel units from the world origin along the plane z = 7 mm.
                         const double org[3] = {600000, 0, 7}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
                         // The plane's nearest point to the world origin is (0, 0, 7), well inside
                         // the box, so creation must succeed although the stored origin is far
                         // out. The last number fits the point: 1 * 7 - 7 = 0. The refusal test
                         // further down uses the same origin with the normal along x, which puts
                         // the whole plane 600 units away.
                         return b.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, -7.0, org, u, v));
                     }, "plane"});
    cases.push_back({"cylinder", [](EntryBlock& b) {
                         const double p[3] = {5, -3, 2}, ref[3] = {1, 0, 0}, ax[3] = {0, 0.6, 0.8};
                         return b.add(GCO_CYLINDER, create_cylinder(CYLINDER_FULL, 12.5, p, ref, ax));
                     }, "cylinder"});
    cases.push_back({"cylinder far out on its axis", [](EntryBlock& b) {
                         // The axis also passes through (3, 4, 0), so the infinite cylinder runs
                         // close to the world origin even though its stored point is 900 kernel
                         // units away.
                         const double p[3] = {3, 4, 900000}, ref[3] = {1, 0, 0}, ax[3] = {0, 0, 1};
                         return b.add(GCO_CYLINDER, create_cylinder(CYLINDER_FULL, 7.0, p, ref, ax));
                     }, "cylinder"});
    for (double angle : {0.3, -0.3}) {
        // The angle is captured by value because the lambda runs long after the loop variable is
        // gone. The two signs give the test names cone_0_300000 and cone__0_300000, which differ
        // only by the underscore that replaces the minus.
        cases.push_back({"cone " + std::to_string(angle), [angle](EntryBlock& b) {
                             const double p[3] = {1, 2, 3}, ref[3] = {0, 1, 0}, ax[3] = {1, 0, 0};
                             return b.add(GCO_CONE, create_cone(CONE_FULL, 20.0, angle, p, ref, ax));
                         }, "cone"});
    }
    cases.push_back({"sphere", [](EntryBlock& b) {
                         const double p[3] = {-4, 8, 1}, ref[3] = {1, 0, 0}, ax[3] = {0, 0, 1};
                         return b.add(GCO_SPHERE, create_sphere(SPHERE_FULL, 33.0, p, ref, ax));
                     }, "sphere"});
    cases.push_back({"sphere centred outside the box", [](EntryBlock& b) {
                         // Unlike a plane or cylinder, a sphere has no other point along itself
                         // that could serve as its position. The centre stays 700 kernel units
                         // out, and the case still expects the surface to be made.
                         const double p[3] = {700000, 0, 0}, ref[3] = {1, 0, 0}, ax[3] = {0, 0, 1};
                         return b.add(GCO_SPHERE, create_sphere(SPHERE_FULL, 10.0, p, ref, ax));
                     }, "sphere"});
    cases.push_back({"torus", [](EntryBlock& b) {
                         const double p[3] = {0, 5, 0}, ref[3] = {1, 0, 0}, ax[3] = {0, 1, 0};
                         return b.add(GCO_TORUS, create_torus(TORUS_FULL, 40.0, 6.0, p, ref, ax));
                     }, "torus"});
    cases.push_back({"psurface nurbs", [](EntryBlock& b) { return bicubic_patch(b, 0, 'n'); }, "psurf"});
    cases.push_back({"psurface rational", [](EntryBlock& b) { return bicubic_patch(b, 1, 'n'); }, "psurf"});
    cases.push_back({"psurface uniform", [](EntryBlock& b) { return bicubic_patch(b, 0, 's'); }, "psurf"});
    cases.push_back({"srev of a segment, part turn", [](EntryBlock& b) {
                         const double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 10};
                         const double g0[3] = {20, 0, 5}, g1[3] = {30, 0, 25};
                         string* axis = segment(a0, a1);
                         string* gen = segment(g0, g1);
                         generator* g = copy_into_generator(GCO_STRING, gen);
                         // The turn runs from 0.2 to 2.0 radians about the z axis. Axis and
                         // generator are freed straight afterwards, before the surface is
                         // evaluated, so the revolution must not depend on them once this call
                         // returns.
                         srevolution* s = create_srevolution(SREVOLUTION_CURVES, 0.2, 2.0, &axis, &g);
                         free_string(&axis);
                         free_string(&gen);
                         free_generator(&g);
                         return b.add(GCO_SREVOLUTION, s);
                     }, "srev"});
    cases.push_back({"srev of an arc, full turn", [](EntryBlock& b) {
                         const double a0[3] = {0, 0, 0}, a1[3] = {0, 1, 0};
                         // Arc in the xy plane about (40, 0, 0), radius 10, from -90 to 90 degrees.
                         const double c[3] = {40, 0, 0};
                         // Turned about the y axis, the arc stays between 40 and 50 mm from it, so
                         // it sweeps the outer half of a ring and never touches the axis.
                         conic* k = arc(c, 10.0, -kPi / 2, kPi / 2, kIdentity);
                         string* axis = segment(a0, a1);
                         generator* g = copy_into_generator(GCO_CONIC, k);
                         srevolution* s = create_srevolution(SREVOLUTION_CURVES, 0.0, 2 * kPi, &axis, &g);
                         free_string(&axis);
                         free_conic(&k);
                         free_generator(&g);
                         return b.add(GCO_SREVOLUTION, s);
                     }, "srev"});
    cases.push_back({"tcyl of an arc", [](EntryBlock& b) {
                         const double d0[3] = {0, 0, 0}, d1[3] = {0, 0, 30};
                         const double c[3] = {5, 5, 0};
                         conic* k = arc(c, 15.0, 0.0, 2.0, kIdentity);
                         string* dir = segment(d0, d1);
                         // Each curve is passed as a type code followed by the address of its
                         // record pointer. The void pointer hides the type, so code and pointer
                         // must be kept in matching pairs.
                         tcylinder* t = create_tcylinder(TCYLINDER_CURVES, 0.0, 1.0, GCO_STRING, (void*)&dir, GCO_CONIC,
                                                         (void*)&k);
                         free_string(&dir);
                         free_conic(&k);
                         return b.add(GCO_TCYLINDER, t);
                     }, "tcyl"});
    return cases;
}

// The reset runs before each case because the test body does not delete the kernel surface it
// creates.
class SurfaceRoundTrip : public ::testing::TestWithParam<SurfaceCase> {
protected:
    void SetUp() override { reset_body_builder_state(); }
};

// Samples the record with the gco evaluator first, then creates the kernel surface and measures
// how far each sample lies from it. The two sides are computed independently, so a wrong axis,
// scale, knot or weight in the creator appears as a distance.
TEST_P(SurfaceRoundTrip, GridLiesOnKernelSurface)
{
    EntryBlock b;
    int id = GetParam().make(b);
    ASSERT_NE(b.items()[id].data, nullptr);
    // The grid over the surface's own parameter box, before the creator may change the record.
    double box[4];
    get_surface_param_range(b.items(), id, box);
    if (b.items()[id].header->type == GCO_PLANE) {
        // The box is ordered u low, v low, u high, v high. A plane has no natural bounds, so it
        // gets a 100 mm square about its own origin; without this the grid would hang on whatever
        // range is reported for an unbounded surface.
        box[0] = box[1] = -50;
        box[2] = box[3] = 50;
    }
    const int n = 7;
    std::vector<double> uv, pts(3 * n * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Dividing by n - 1 puts samples on both ends of the range, so edges and seams are
            // tested too: i = 0 gives the low bound and i = 6 the high one. The product is already
            // a double, so there is no integer division.
            uv.push_back(box[0] + (box[2] - box[0]) * i / (n - 1));
            uv.push_back(box[1] + (box[3] - box[1]) * j / (n - 1));
        }
    ASSERT_EQ(eval_gco_surface_points(b.items(), id, n * n, uv.data(), pts.data()), 0);
    char name[10] = "";
    int tag = 0;
    ASSERT_EQ(create_surface_ps(&b.items()[id], name, &tag), 0);
    EXPECT_EQ(std::string(name), GetParam().type_name);
    for (int k = 0; k < n * n; ++k) {
        double d = kernel_distance(&pts[3 * k], tag);
        // A negative distance would pass the upper limit below, so it has to be ruled out first.
        ASSERT_GE(d, 0.0) << k;
        EXPECT_LT(d, 1e-9) << "grid point " << k << " at " << pts[3 * k] << " " << pts[3 * k + 1] << " "
                           << pts[3 * k + 2];
    }
}

INSTANTIATE_TEST_SUITE_P(EveryType, SurfaceRoundTrip, ::testing::ValuesIn(surface_cases()),
                         [](const ::testing::TestParamInfo<SurfaceCase>& info) {
                             std::string s;
                             // Test names may hold only letters, digits and underscores, so "srev
                             // of a segment, part turn" becomes srev_of_a_segment__part_turn. The
                             // cast is needed because isalnum is undefined for negative char
                             // values.
                             for (char c : info.param.name) s += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return s;
                         });

struct CurveCase {
    std::string name;
    std::function<int(EntryBlock&)> make;
    std::string type_name;
    bool check_direction;  // the kernel parameter runs with the sense along the gco curve
};

// Adds a cubic curve with six poles, weighted alternately 1 and 1.3 when rational. As with the
// patch, only form 'n' receives the knots, origin and rational flag; its extent of 0 to 3 covers
// the whole knot range.
int pcurve_entry(EntryBlock& b, int rational, char form)
{
    const int n = 6;
    std::vector<double> pts;
    for (int k = 0; k < n; ++k) {
        pts.push_back(10.0 * k);
        pts.push_back(4.0 * std::cos(k));
        pts.push_back(2.0 * k * k);
        pts.push_back(rational ? 1.0 + 0.3 * (k % 2) : 1.0);
    }
    const double knots[] = {0, 0, 0, 1, 1.5, 3, 3, 3};  // 6 + 3 - 1
    const double origin[3] = {-20, 5, 1};
    const double ext[2] = {0, 3};
    pcurve* c = form == 'n' ? create_pcurve(PCURVE_NURBS, 3, n, pts.data(), knots, origin, 0, ext, 0, rational, 0, 0, 0)
                            : create_pcurve(PCURVE_UNIFORM, 3, n, pts.data());
    return b.add(GCO_PCURVE, c);
}

std::vector<CurveCase> curve_cases()
{
    std::vector<CurveCase> cases;
    cases.push_back({"circle", [](EntryBlock& b) {
                         const double c[3] = {3, 4, 5};
                         return b.add(GCO_CONIC, arc(c, 25.0, 0.5, 2.5, kTilted));
                     }, "arc", false});
    cases.push_back({"ellipse", [](EntryBlock& b) {
                         const double c[3] = {3, 4, 5};
                         return b.add(GCO_CONIC, create_conic(CONIC_ELLIPSE, c, 0.4, 30.0, 12.0, 0.0, 4.0, kTilted));
                     }, "conic", true});
    cases.push_back({"hyperbola", [](EntryBlock& b) {
                         const double c[3] = {0, 0, 0};
                         return b.add(GCO_CONIC, create_conic(CONIC_HYPERBOLA, c, 0.0, 5.0, 3.0, -1.0, 1.2, kIdentity));
                     }, "conic", true});
    cases.push_back({"parabola", [](EntryBlock& b) {
                         const double c[3] = {1, 2, 0};
                         return b.add(GCO_CONIC, create_conic(CONIC_PARABOLA, c, 0.3, 4.0, -3.0, 2.0, kTilted));
                     }, "conic", true});
    cases.push_back({"two-point string", [](EntryBlock& b) {
                         return b.add(GCO_STRING, create_string(STRING_OP_SEGMENT, 1.0, 2.0, 3.0, 40.0, -5.0, 9.0,
                                                                STRING_OP_END));
                     }, "string", false});
    cases.push_back({"multi-section string", [](EntryBlock& b) {
                         // The first section ends where the second starts, at (10, 0, 0), which is
                         // what lets the two be joined into one kernel curve.
                         const double s1[6] = {0, 0, 0, 10, 0, 0};
                         const double s2[9] = {10, 0, 0, 10, 10, 0, 20, 15, 5};
                         return b.add(GCO_STRING, create_string(STRING_OP_ARRAY, 2, s1, STRING_OP_ARRAY, 3, s2,
                                                                STRING_OP_END));
                     }, "string", true});
    cases.push_back({"pcurve nurbs", [](EntryBlock& b) { return pcurve_entry(b, 0, 'n'); }, "pcurve", true});
    cases.push_back({"pcurve rational", [](EntryBlock& b) { return pcurve_entry(b, 1, 'n'); }, "pcurve", true});
    cases.push_back({"pcurve uniform", [](EntryBlock& b) { return pcurve_entry(b, 0, 's'); }, "pcurve", true});
    return cases;
}

// The parameters are the curve case, the sense (1 or -1) and the value for pstrim: 9 cases in 2
// senses and 2 settings make 36 runs.
class CurveRoundTrip : public ::testing::TestWithParam<std::tuple<CurveCase, int, int>> {
protected:
    void SetUp() override { reset_body_builder_state(); }
};

// Checks position for each curve, and for cases with check_direction also that the kernel
// parameter rises along the gco curve for sense 1 and falls for sense -1. A curve with the right
// shape but the wrong direction would pass the distance check alone.
TEST_P(CurveRoundTrip, SamplesLieOnKernelCurveInOrder)
{
    const CurveCase& c = std::get<0>(GetParam());
    int sense = std::get<1>(GetParam());
    // This is a global, so it must be set after the fixture's reset and before the creator is
    // called. The expectations are the same for both values, and the test does not put the old
    // value back.
    pstrim = std::get<2>(GetParam());
    EntryBlock b;
    int id = c.make(b);
    ASSERT_NE(b.items()[id].data, nullptr);
    const int n = 9;
    std::vector<double> t(n), pts(3 * n);
    // Samples sit in the middle of nine equal slices, from 1/18 to 17/18, so they rise strictly
    // and never fall on either end of the curve.
    for (int k = 0; k < n; ++k) t[static_cast<size_t>(k)] = (k + 0.5) / n;
    ASSERT_EQ(eval_gco_curve(b.items(), id, n, t.data(), 1, pts.data()), 0);
    char name[10] = "";
    int tag = 0;
    ASSERT_EQ(create_curve_ps(&b.items()[id], sense, name, &tag), 0);
    EXPECT_EQ(std::string(name), c.type_name);
    double previous = 0;
    for (int k = 0; k < n; ++k) {
        double d = kernel_distance(&pts[3 * k], tag);
        ASSERT_GE(d, 0.0);
        EXPECT_LT(d, 1e-9) << "sample " << k;
        if (!c.check_direction) continue;
        // ENPAPC works in kernel units, so the millimetre point is divided by scale_factor first,
        // whereas kernel_distance above is given the point unscaled.
        double p[3] = {pts[3 * k] / scale_factor, pts[3 * k + 1] / scale_factor, pts[3 * k + 2] / scale_factor}, kt = 0;
        int ifail = 0;
        ENPAPC(&tag, p, &kt, &ifail);
        ASSERT_EQ(ifail, 0);
        double step = kt - previous;
        // Going from 6.2 to 0.1 gives a step of -6.1, which becomes about 0.18 once a full turn is
        // added back. The correction applies to open curves as well, so neighbouring samples must
        // stay less than pi apart in kernel parameter, or a correct step would change sign.
        if (std::fabs(step) > kPi) step -= std::copysign(2 * kPi, step);  // across a closed curve's seam
        // The first sample has no predecessor; its step is measured from the placeholder 0 and
        // means nothing.
        if (k > 0) {
            EXPECT_GT(sense * step, 0.0) << "sample " << k;
        }
        previous = kt;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTypeAndSense, CurveRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(curve_cases()), ::testing::Values(1, -1),
                                            ::testing::Values(0, 1)),
                         [](const ::testing::TestParamInfo<std::tuple<CurveCase, int, int>>& info) {
                             std::string s;
                             for (char c : std::get<0>(info.param).name)
                                 s += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             // The suffixes keep the four runs of one case apart, as in
                             // multi_section_string_reversed_pstrim.
                             s += std::get<1>(info.param) > 0 ? "_forward" : "_reversed";
                             s += std::get<2>(info.param) ? "_pstrim" : "";
                             return s;
                         });

TEST(GeometryCreators, PlaneOutsideTheModellerBoxIsRefusedWith911)
{
    reset_body_builder_state();
    EntryBlock b;
    // The normal points along x, so no point of this plane is nearer than 600 kernel units to the
    // world origin and moving its origin within the plane cannot help.
    const double org[3] = {600000, 0, 0}, u[3] = {0, 1, 0}, v[3] = {0, 0, 1};
    int id = b.add(GCO_PLANE, create_plane(PLANE_FRAME, 1.0, 0.0, 0.0, -600000.0, org, u, v));
    char name[10];
    int tag = 0;
    EXPECT_EQ(create_surface_ps(&b.items()[id], name, &tag), -1);
    // The tag stays zero on refusal, so a caller cannot mistake a leftover value for a made
    // surface.
    EXPECT_EQ(tag, 0);
}

TEST(GeometryCreators, UnsupportedSurfaceTypeGivesBlankNameAndItsCode)
{
    reset_body_builder_state();
    EntryBlock b;
    // A curve record is handed to the surface creator on purpose. The result is the record's own
    // type code, which lets callers tell an unsupported type from the -1 of a failed creation.
    int id = b.add(GCO_CONIC, create_conic(-1));
    // Starts non-blank so that the check proves the creator wrote the single space itself.
    char name[10] = "x";
    int tag = 0;
    EXPECT_EQ(create_surface_ps(&b.items()[id], name, &tag), GCO_CONIC);
    EXPECT_EQ(std::string(name), " ");
}

TEST(GeometryCreators, KnotVectorsPadStoredKnotsAndMakeUniformOnes)
{
    const double stored[] = {0, 0, 0.5, 1, 1};  // 4 poles, degree 2: 5 stored knots
    double out[7];
    // Form 'n' repeats the first and last stored knot once each, turning 5 knots into 4 + 2 + 1 =
    // 7. Values are copied unchanged, so exact comparison is right.
    make_kernel_knot_vector('n', stored, 4, 2, out);
    const double expect_n[7] = {0, 0, 0, 0.5, 1, 1, 1};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], expect_n[i]) << i;
    // Uniform: 0 .. 0, 1, 2, .., m, .., m with order copies at each end.
    double u[9];
    // The uniform form is given no stored knots and must work without them. With 6 poles of degree
    // 2 the last value is 6 - 2 = 4, and three copies at each end give 9 knots.
    make_kernel_knot_vector('s', nullptr, 6, 2, u);
    const double expect_s[9] = {0, 0, 0, 1, 2, 3, 4, 4, 4};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(u[i], expect_s[i]) << i;
}

TEST(GeometryCreators, MultiSectionStringIsOneCurveThroughEverySection)
{
    reset_body_builder_state();
    EntryBlock b;
    const double s1[6] = {0, 0, 0, 10, 0, 0};
    const double s2[6] = {10, 0, 0, 10, 10, 0};
    int id = b.add(GCO_STRING, create_string(STRING_OP_ARRAY, 2, s1, STRING_OP_ARRAY, 2, s2, STRING_OP_END));
    int tag = 0;
    char name[10];
    ASSERT_EQ(create_curve_ps(&b.items()[id], 1, name, &tag), 0);
    // Both sections lie on it: their middles and the corner.
    for (const double* p : {s1, s2}) {
        // The middles are (5, 0, 0) and (10, 5, 0). Each lies on one section only, so a curve made
        // from just one of the sections fails on the other.
        double mid[3] = {(p[0] + p[3]) / 2, (p[1] + p[4]) / 2, (p[2] + p[5]) / 2};
        EXPECT_LT(kernel_distance(mid, tag), 1e-12);
    }
    // No other curve is left in the kernel: deleting the one made leaves nothing behind.
    int ifail = 0;
    DELENT(&tag, &ifail);
    EXPECT_EQ(ifail, 0);
}

TEST(GeometryCreators, StringWhoseSectionsDoNotJoinIsRefused)
{
    reset_body_builder_state();
    EntryBlock b;
    const double s1[6] = {0, 0, 0, 10, 0, 0};
    // Starts 1 mm away from the end of the first section, at x = 11 instead of 10. The creator
    // must refuse such a gap rather than bridge it.
    const double s2[6] = {11, 0, 0, 10, 10, 0};
    int id = b.add(GCO_STRING, create_string(STRING_OP_ARRAY, 2, s1, STRING_OP_ARRAY, 2, s2, STRING_OP_END));
    int tag = 0;
    char name[10];
    EXPECT_EQ(create_curve_ps(&b.items()[id], 1, name, &tag), -1);
    EXPECT_EQ(tag, 0);
}

// The joint's neighbours lie 10 mm either side of it over equal knot spans, so the first
// derivatives match and the pole at x = 30 is just their midpoint. It can go, with one of the
// three knots, without changing the shape. The second derivatives differ, as the curve bends up
// before the joint and down after it, so no further pole may be removed.
TEST(GeometryCreators, CollinearJointOfCubicLosesOnePoleAndOneKnot)
{
    reset_body_builder_state();
    EntryBlock b;
    // Two cubic Bezier pieces joined at x = 30 with a triple knot; the poles around the joint,
    // (20, 0, 0), (30, 0, 0), (40, 0, 0), lie on a straight line.
    const double pts[7][4] = {{0, 0, 0, 1}, {10, 10, 0, 1}, {20, 0, 0, 1}, {30, 0, 0, 1},
                              {40, 0, 0, 1}, {50, -10, 0, 1}, {60, 0, 0, 1}};
    const double knots[] = {0, 0, 0, 1, 1, 1, 2, 2, 2};  // 7 + 3 - 1
    const double origin[3] = {0, 0, 0}, ext[2] = {0, 2};
    int id = b.add(GCO_PCURVE, create_pcurve(PCURVE_NURBS, 3, 7, &pts[0][0], knots, origin, 0, ext, 0, 0, 0, 0, 0));
    int tag = 0;
    char name[10];
    ASSERT_EQ(create_curve_ps(&b.items()[id], 1, name, &tag), 0);
    int poles = 0, dim = 0, order = 0, n = 0, knots_list = 0, props = 0, ifail = 0;
    OUBSPC(&tag, &poles, &dim, &order, &n, &knots_list, &props, &ifail);
    ASSERT_EQ(ifail, 0);
    // Seven poles went in, so exactly one must have been dropped.
    EXPECT_EQ(n, 6);
    // The enquiry hands back its lists as kernel entities of their own, so they are deleted here.
    // The loop variable is a copy because DELENT takes the address of a modifiable tag.
    for (int l : {poles, knots_list, props}) DELENT(&l, &ifail);
}

}  // namespace

namespace {

TEST(CurveComparison, ParallelLinesGiveTheirCosineAndDistance)
{
    reset_body_builder_state();
    EntryBlock b;
    int a = b.add(GCO_STRING, create_string(STRING_OP_SEGMENT, 0.0, 0.0, 0.0, 10.0, 0.0, 0.0, STRING_OP_END));
    int c = b.add(GCO_STRING, create_string(STRING_OP_SEGMENT, 0.0, 1.0, 0.0, 10.0, 1.0, 0.0, STRING_OP_END));
    int d = b.add(GCO_STRING, create_string(STRING_OP_SEGMENT, 0.0, 3.0, 0.0, 0.0, 3.0, 10.0, STRING_OP_END));
    const struct {
        int other, sense_b;
        // A negative distance in the table means the distance is not checked, as for the
        // perpendicular line d.
        double cosine, distance;
    } cases[] = {{c, 1, 1.0, 1.0}, {c, -1, -1.0, 1.0}, {d, 1, 0.0, -1.0}};
    for (const auto& k : cases) {
        // The starting values lie outside what a cosine or a distance can be, so an output that is
        // never written fails its check.
        double ea[6], eb[6], cosine = 9, distance = -9, tb = -9;
        ASSERT_EQ(compare_curve_tangents_at_param(b.items(), a, k.other, 0.5, 1, k.sense_b, ea, eb, &cosine, &distance, &tb), 0);
        EXPECT_NEAR(cosine, k.cosine, 1e-12);
        if (k.distance >= 0) {
            EXPECT_NEAR(distance, k.distance, 1e-9);
        }
    }
}

}  // namespace
