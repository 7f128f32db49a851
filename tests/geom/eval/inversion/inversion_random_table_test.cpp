// A seeded random table of B-spline curves and surfaces of degree 2 to 5, polynomial and
// rational, with points near them, far from them and near the focal distance of the point
// they were moved from: every foot we find is no farther from its point than the nearest foot
// of OpenCASCADE's projectors on the same geometry that is a local minimum of the distance
// (nor, on a curve, than the nearer end). A
// point whose nearest curve point is an end before the start may have no foot.
#include "geom/eval/inversion/curve_projection.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/occt_test_arrays.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/surface_records.h"

#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomLProp_CLProps.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

namespace {

const double RND_TOL = 1e-7;        // inversion tolerance
const double RND_ALLOW = 1e-6;      // a foot farther than theirs by more fails
const int RND_SURFACES = 80;        // surfaces in the table
const int RND_SURFACE_POINTS = 8;   // points per surface
const int RND_CURVES = 200;         // curves in the table
const int RND_CURVE_POINTS = 10;    // points per curve

// A small seeded generator whose values are the same with every standard library.
struct rnd_source {
    uint64_t state;
    explicit rnd_source(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double unit()   // [0, 1)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (double)(state >> 11) / 9007199254740992.0;
    }
    double in(double a, double b) { return a + (b - a) * unit(); }
    int below(int n) { return std::min(n - 1, (int)(unit() * n)); }
    double sign() { return unit() < 0.5 ? -1.0 : 1.0; }
};

// A clamped knot vector of n poles and degree p: distinct knots at uneven steps.
void rnd_knots(rnd_source& g, int n, int p, std::vector<double>& distinct, std::vector<int>& mults)
{
    const int spans = n - p;
    double at = 0.0;
    for (int i = 0; i <= spans; i++) {
        distinct.push_back(at);
        mults.push_back(i == 0 || i == spans ? p + 1 : 1);
        at += g.in(0.4, 1.6);
    }
}

// Where a point is put: near the geometry, about the radius of curvature away along the
// normal (within half of it either side), far from it, or anywhere in a box around it.
enum rnd_place { RND_NEAR, RND_FOCAL, RND_FAR, RND_BOX, RND_PLACES };

// The offset along the normal for a place, the radius of curvature being radius.
double rnd_offset(rnd_source& g, int place, double radius)
{
    switch (place) {
    case RND_NEAR:
        return g.sign() * g.in(0.0, 0.05);
    case RND_FOCAL:
        return g.sign() * std::min(radius, 50.0) * g.in(0.5, 1.5);
    default:
        return g.sign() * g.in(1.0, 8.0);
    }
}

// Whether the surface point at (u, v) is a foot of q where the distance has a local minimum:
// q - S normal to the surface, and no surface point a small step away in eight directions
// (inside the box) nearer. A point of the projector's on the boundary of the box, where the
// foot lies beyond it, and a saddle or maximum of the distance are not.
bool rnd_is_nearest_foot(const Handle(Geom_BSplineSurface)& s, const double* box, const gp_Pnt& q, double u,
                         double v)
{
    gp_Pnt at;
    gp_Vec su, sv;
    s->D1(u, v, at, su, sv);
    const gp_Vec r(at, q);
    const double allow = 1e-6 * (1.0 + r.Magnitude());
    if (std::fabs(r.Dot(su)) > allow * su.Magnitude() || std::fabs(r.Dot(sv)) > allow * sv.Magnitude())
        return false;
    const double d = r.Magnitude(), hu = 1e-3 * (box[1] - box[0]), hv = 1e-3 * (box[3] - box[2]);
    for (int k = 0; k < 8; k++) {
        const double a = 0.7853981633974483 * k;
        const double x = u + hu * std::cos(a), y = v + hv * std::sin(a);
        if (x >= box[0] && x <= box[1] && y >= box[2] && y <= box[3] && s->Value(x, y).Distance(q) < d - 1e-12)
            return false;
    }
    return true;
}

// Compares the feet on the surfaces of the table drawn from seed: all of the first `surfaces`,
// or only surface `only` of them (the others drawn all the same, so that its surface and points
// are those of the whole table).
void check_random_surfaces(uint64_t seed, int surfaces, int only, int* compared, int* farther, int* failed,
                           std::ostream& worst)
{
    rnd_source g(seed);
    for (int s = 0; s < surfaces; s++) {
        const int du = 2 + g.below(4), dv = 2 + g.below(4);
        const int nu = du + 1 + g.below(5), nv = dv + 1 + g.below(5);
        const int rational = g.below(2);
        const double amplitude = g.in(0.3, 3.0);
        std::vector<double> uk, vk;
        std::vector<int> um, vm;
        rnd_knots(g, nu, du, uk, um);
        rnd_knots(g, nv, dv, vk, vm);
        std::vector<double> poles4;
        TColgp_Array2OfPnt poles(1, nu, 1, nv);
        TColStd_Array2OfReal weights(1, nu, 1, nv);
        double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (int r = 0; r < nv; r++)
            for (int c = 0; c < nu; c++) {
                const double xyz[3] = {c + g.in(-0.3, 0.3), r + g.in(-0.3, 0.3), amplitude * g.in(-1, 1)};
                const double w = rational ? g.in(0.4, 2.5) : 1.0;
                poles4.insert(poles4.end(), {xyz[0], xyz[1], xyz[2], w});
                poles(c + 1, r + 1) = gp_Pnt(xyz[0], xyz[1], xyz[2]);
                weights(c + 1, r + 1) = w;
                for (int k = 0; k < 3; k++) {
                    lo[k] = std::min(lo[k], xyz[k]);
                    hi[k] = std::max(hi[k], xyz[k]);
                }
            }
        const std::vector<double> suk = occt_stored_knots(uk, um), svk = occt_stored_knots(vk, vm);
        const double origin[3] = {0, 0, 0};
        psurface* ours = create_psurface(PSURFACE_NURBS, du, dv, nu, nv, poles4.data(), 0.0, suk.data(),
                                         svk.data(), origin, 0, 0, rational, 0, 0, 0, 0);
        ASSERT_NE(ours, nullptr);
        TestBlock block;   // frees the record
        const int id = block.add(GCO_PSURFACE, ours);
        Handle(Geom_BSplineSurface) theirs =
            new Geom_BSplineSurface(poles, weights, occt_real_array(uk), occt_real_array(vk), occt_int_array(um), occt_int_array(vm), du, dv);
        GeomAPI_ProjectPointOnSurf projector;
        const double box[4] = {uk.front(), uk.back(), vk.front(), vk.back()};
        if (only < 0 || s == only)   // the projector's set-up is the costly part of drawing a surface
            projector.Init(theirs, box[0], box[1], box[2], box[3]);
        for (int i = 0; i < RND_SURFACE_POINTS; i++) {
            const int place = i % RND_PLACES;
            gp_Pnt q;
            if (place == RND_BOX) {
                q = gp_Pnt(g.in(lo[0] - 2, hi[0] + 2), g.in(lo[1] - 2, hi[1] + 2), g.in(lo[2] - 3, hi[2] + 3));
            } else {
                const double u = g.in(uk.front(), uk.back()), v = g.in(vk.front(), vk.back());
                GeomLProp_SLProps props(theirs, u, v, 2, 1e-9);
                if (!props.IsNormalDefined() || !props.IsCurvatureDefined())
                    continue;
                const double k = std::max(std::fabs(props.MaxCurvature()), std::fabs(props.MinCurvature()));
                const double h = rnd_offset(g, place, k > 1e-9 ? 1.0 / k : 1e9);
                q = props.Value().Translated(h * gp_Vec(props.Normal()));
            }
            if (only >= 0 && s != only)
                continue;
            projector.Perform(q);
            double their_dist = HUGE_VAL, tu = 0, tv = 0;
            for (int k = 1; k <= projector.NbPoints(); k++) {
                double u = 0, v = 0;
                projector.Parameters(k, u, v);
                if (rnd_is_nearest_foot(theirs, box, q, u, v) && projector.Distance(k) < their_dist) {
                    their_dist = projector.Distance(k);
                    tu = u;
                    tv = v;
                }
            }
            if (their_dist == HUGE_VAL)
                continue;
            const double p[3] = {q.X(), q.Y(), q.Z()};
            double res[9], uv[2] = {0, 0};
            (*compared)++;
            if (invert_point_on_gco_surface(p, block.entries(), id, RND_TOL, 0, 1, res, uv) != 0) {
                (*failed)++;
                worst << "seed " << seed << " surface " << s << " point " << i << " place " << place << ": no foot (theirs " << their_dist << ")\n";
                continue;
            }
            const double ours_dist = gp_Pnt(res[0], res[1], res[2]).Distance(q);
            if (ours_dist > their_dist + RND_ALLOW) {
                (*farther)++;
                worst << "seed " << seed << " surface " << s << " (degree " << du << " x " << dv << (rational ? ", rational" : "")
                      << ") point " << i << " place " << place << ": " << ours_dist << " at " << uv[0] << " "
                      << uv[1] << ", theirs " << their_dist << " at " << tu << " " << tv << "\n";
            }
        }
    }
}

} // namespace

TEST(InversionRandomTable, SurfaceFeetAreNoFartherThanOpenCascades)
{
    int compared = 0, farther = 0, failed = 0;
    std::ostringstream worst;
    check_random_surfaces(70, RND_SURFACES, -1, &compared, &farther, &failed, worst);
    EXPECT_GT(compared, RND_SURFACES * RND_SURFACE_POINTS * 8 / 10);
    // Surfaces of tables drawn from other seeds (seed, surface): points whose nearest foot
    // lies in another basin than a foot well inside its focal distance, on a span that folds
    // around the point; points whose nearest surface point is on the boundary, with the
    // nearest foot among those the passes from the other basins reach; far points whose
    // passes run out of the box onto the surface's extension (no foot inside, or one there
    // farther than a foot inside); a pass from a piece of the hull search that jumps to
    // another basin than the piece's own; a second minimum close to a foot near its focal
    // distance; and focal points whose second foot lies across a bend the span's sampled
    // curvature underrates or that lies in the next span; feet a hair from a knot across
    // which the surface bends several times more toward the point, with the nearer minimum
    // just beyond the knot; and a far point whose nearer foot lies among many pieces of the
    // hull search that a loose bound kept.
    const struct {
        uint64_t seed;
        int surface;
    } more[] = {{102, 67}, {106, 36}, {117, 60}, {122, 62}, {156, 69}, {0, 3},
                {265, 66}, {247, 42}, {282, 55}, {42, 56}, {104, 56}, {59, 32},
                {146, 70}, {158, 50}, {185, 68}, {16, 38}, {40, 7},  {131, 9},
                {450, 22}, {468, 9},  {542, 26}};
    for (const auto& m : more)
        check_random_surfaces(m.seed, m.surface + 1, m.surface, &compared, &farther, &failed, worst);
    EXPECT_EQ(failed + farther, 0) << farther << " farther and " << failed << " failed of " << compared << ":\n"
                                   << worst.str();
}

namespace {

// Compares the feet on the curves of the table drawn from seed: all of the first `curves`, or
// only curve `only` of them (the others drawn all the same, so that its curve and points are
// those of the whole table).
void check_random_curves(uint64_t seed, int curves, int only, int* compared, int* farther, int* failed,
                         std::ostream& worst)
{
    rnd_source g(seed);
    for (int c = 0; c < curves; c++) {
        const int degree = 2 + g.below(4);
        const int n = degree + 1 + g.below(9);
        const int rational = g.below(2);
        const double amplitude = g.in(0.3, 3.0);
        std::vector<double> distinct, poles4;
        std::vector<int> mults;
        rnd_knots(g, n, degree, distinct, mults);
        TColgp_Array1OfPnt poles(1, n);
        TColStd_Array1OfReal weights(1, n);
        double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (int i = 0; i < n; i++) {
            const double xyz[3] = {i + g.in(-0.4, 0.4), amplitude * g.in(-1, 1), 0.5 * amplitude * g.in(-1, 1)};
            const double w = rational ? g.in(0.4, 2.5) : 1.0;
            poles4.insert(poles4.end(), {xyz[0], xyz[1], xyz[2], w});
            poles(i + 1) = gp_Pnt(xyz[0], xyz[1], xyz[2]);
            weights(i + 1) = w;
            for (int k = 0; k < 3; k++) {
                lo[k] = std::min(lo[k], xyz[k]);
                hi[k] = std::max(hi[k], xyz[k]);
            }
        }
        const std::vector<double> stored = occt_stored_knots(distinct, mults);
        const double origin[3] = {0, 0, 0}, ext[2] = {distinct.front(), distinct.back()};
        pcurve* ours = create_pcurve(PCURVE_NURBS, degree, n, poles4.data(), stored.data(), origin, 0, ext, 0,
                                     rational, 0, 0, 0);
        ASSERT_NE(ours, nullptr);
        TestBlock block;   // frees the record
        const int id = block.add(GCO_PCURVE, ours);
        Handle(Geom_BSplineCurve) theirs =
            new Geom_BSplineCurve(poles, weights, occt_real_array(distinct), occt_int_array(mults), degree);
        const gp_Pnt start = theirs->Value(distinct.front()), end = theirs->Value(distinct.back());
        GeomAPI_ProjectPointOnCurve projector;
        projector.Init(theirs, distinct.front(), distinct.back());
        for (int i = 0; i < RND_CURVE_POINTS; i++) {
            const int place = i % RND_PLACES;
            gp_Pnt q;
            if (place == RND_BOX) {
                q = gp_Pnt(g.in(lo[0] - 2, hi[0] + 2), g.in(lo[1] - 3, hi[1] + 3), g.in(lo[2] - 3, hi[2] + 3));
            } else {
                const double t = g.in(distinct.front(), distinct.back());
                GeomLProp_CLProps props(theirs, t, 2, 1e-9);
                if (!props.IsTangentDefined())
                    continue;
                const double k = props.Curvature();
                gp_Dir normal;
                if (k > 1e-9)
                    props.Normal(normal);
                else
                    normal = gp_Dir(gp_Vec(props.D1()).Crossed(gp_Vec(0.3, 0.5, 0.8)));
                // Off the osculating plane too, by a share of the offset.
                gp_Dir tangent;
                props.Tangent(tangent);
                const gp_Vec binormal = gp_Vec(tangent).Crossed(gp_Vec(normal));
                const double h = rnd_offset(g, place, k > 1e-9 ? 1.0 / k : 1e9);
                q = props.Value().Translated(h * gp_Vec(normal) + g.in(-0.3, 0.3) * h * binormal);
            }
            if (only >= 0 && c != only)
                continue;
            const double end_dist = std::min(q.Distance(start), q.Distance(end));
            projector.Perform(q);
            const double their_dist =
                projector.NbPoints() > 0 ? std::min(projector.LowerDistance(), end_dist) : end_dist;
            const double p[3] = {q.X(), q.Y(), q.Z()};
            double foot[3], param = 0.0, dist = 0.0;
            (*compared)++;
            if (project_point_to_gco_curve(block.entries(), id, p, RND_TOL, foot, &param, &dist) != 0) {
                if (end_dist <= their_dist + RND_ALLOW)
                    continue;   // beyond an end, which is the nearest
                (*failed)++;
                worst << "seed " << seed << " curve " << c << " point " << i << " place " << place << ": no foot (theirs " << their_dist << ", ends " << q.Distance(start) << " " << q.Distance(end) << ")\n";
                continue;
            }
            EXPECT_NEAR(dist, gp_Pnt(foot[0], foot[1], foot[2]).Distance(q), 1e-9);
            if (dist > their_dist + RND_ALLOW) {
                (*farther)++;
                worst << "seed " << seed << " curve " << c << " (degree " << degree << ", " << n << " poles"
                      << (rational ? ", rational" : "") << ") point " << i << " place " << place << ": " << dist
                      << " at " << param << ", theirs " << their_dist << "\n";
            }
        }
    }
}

} // namespace

TEST(InversionRandomTable, CurveFeetAreNoFartherThanOpenCascadesOrTheEnds)
{
    int compared = 0, farther = 0, failed = 0;
    std::ostringstream worst;
    check_random_curves(71, RND_CURVES, -1, &compared, &farther, &failed, worst);
    EXPECT_GT(compared, RND_CURVES * RND_CURVE_POINTS * 9 / 10);
    // Curves of tables drawn from other seeds (seed, curve): far and focal points whose
    // nearest foot lies in another basin than a wide, flat one nearly as near, which the
    // interval bound of the gradient could not tell apart from it; and points whose
    // projection starts on an interval without a foot, then brackets the foot the wrong way
    // round.
    const struct {
        uint64_t seed;
        int curve;
    } more[] = {{1100, 34}, {1102, 130}, {1106, 18}, {1116, 95}, {1122, 61}, {1101, 98}, {1142, 116}, {1152, 33}};
    for (const auto& m : more)
        check_random_curves(m.seed, m.curve + 1, m.curve, &compared, &farther, &failed, worst);
    EXPECT_EQ(failed + farther, 0) << farther << " farther and " << failed << " failed of " << compared << ":\n"
                                   << worst.str();
}
