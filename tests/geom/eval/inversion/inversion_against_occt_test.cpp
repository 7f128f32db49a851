// Point inversion on wavy rational B-spline surfaces and on bands winding many turns, and
// projection on wavy rational B-spline curves, compared with OpenCASCADE's projectors on the
// same geometry: our foot is never farther from the point than the nearest foot they find
// (nor, on a curve, than the nearer curve end).
#include "geom/eval/base/surface_eval.h"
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
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const double OCCT_CMP_TOL = 1e-7;   // inversion tolerance and the allowance over their distance

// Distinct knots i + 0.3 (i odd) for a clamped vector of n poles and degree p.
void occt_cmp_knots(int n, int p, std::vector<double>& distinct, std::vector<int>& mults)
{
    const int spans = n - p;
    for (int i = 0; i <= spans; i++) {
        distinct.push_back(i + 0.3 * (i % 2) * (i > 0 && i < spans));
        mults.push_back(i == 0 || i == spans ? p + 1 : 1);
    }
}

double occt_cmp_dist(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// A wavy rational net: heights amplitude sin(fu c) cos(fv r), weights cycling from 1 by wstep;
// points up to offset off the surface.
struct WavySurfaceCase {
    const char* name;
    int degree, nu, nv;
    double amplitude, fu, fv, wstep, offset;
};

// A wavy rational curve: y = amplitude sin(f i), z = 0.3 cos(0.5 i), weights cycling by wstep.
struct WavyCurveCase {
    const char* name;
    int degree, n;
    double amplitude, f, wstep;
};

} // namespace

TEST(InversionAgainstOcct, WavyRationalSurfacesGiveTheNearestFoot)
{
    const WavySurfaceCase cases[] = {
        {"bicubic 12 x 10", 3, 12, 10, 3.0, 0.7, 0.4, 0.3, 1.5},
        {"bicubic 14 x 12, steep", 3, 14, 12, 4.0, 1.3, 1.1, 0.5, 1.0},
        {"biquadratic 12 x 10", 2, 12, 10, 3.0, 0.9, 0.6, 0.4, 1.5},
        {"biquadratic 14 x 12, steep", 2, 14, 12, 4.0, 1.3, 1.1, 0.5, 1.0},
        {"biquintic 14 x 12", 5, 14, 12, 3.0, 0.7, 0.4, 0.3, 1.5},
        {"biquintic 16 x 14, steep", 5, 16, 14, 4.0, 1.3, 1.1, 0.5, 1.0},
        {"bicubic 12 x 10, far points", 3, 12, 10, 3.0, 0.7, 0.4, 0.3, 3.0},
        {"bicubic 14 x 12, steep, far points", 3, 14, 12, 4.0, 1.3, 1.1, 0.5, 2.5},
    };
    for (const WavySurfaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> poles4;
        TColgp_Array2OfPnt poles(1, c.nu, 1, c.nv);
        TColStd_Array2OfReal weights(1, c.nu, 1, c.nv);
        for (int r = 0; r < c.nv; r++)
            for (int col = 0; col < c.nu; col++) {
                const double z = c.amplitude * std::sin(c.fu * col) * std::cos(c.fv * r);
                const double w = 1.0 + c.wstep * ((r + col) % 3);
                poles4.insert(poles4.end(), {col * 1.0, r * 1.5, z, w});
                poles(col + 1, r + 1) = gp_Pnt(col * 1.0, r * 1.5, z);
                weights(col + 1, r + 1) = w;
            }
        std::vector<double> uk, vk;
        std::vector<int> um, vm;
        occt_cmp_knots(c.nu, c.degree, uk, um);
        occt_cmp_knots(c.nv, c.degree, vk, vm);
        const std::vector<double> suk = occt_stored_knots(uk, um), svk = occt_stored_knots(vk, vm);
        const double origin[3] = {0, 0, 0};
        psurface* ours = create_psurface(PSURFACE_NURBS, c.degree, c.degree, c.nu, c.nv, poles4.data(), 0.0,
                                         suk.data(), svk.data(), origin, 0, 0, 1, 0, 0, 0, 0);
        ASSERT_NE(ours, nullptr);
        TestBlock block;   // frees the record
        const int id = block.add(GCO_PSURFACE, ours);
        Handle(Geom_BSplineSurface) theirs = new Geom_BSplineSurface(
            poles, weights, occt_real_array(uk), occt_real_array(vk), occt_int_array(um), occt_int_array(vm), c.degree,
            c.degree);
        GeomAPI_ProjectPointOnSurf projector;
        projector.Init(theirs, uk.front(), uk.back(), vk.front(), vk.back());
        // Points off the surface along its normals, up to `offset` either side: beyond the
        // radius of curvature of the waves the foot of the normal is no longer the nearest.
        const double box[4] = {uk.front(), vk.front(), uk.back(), vk.back()};
        int compared = 0;
        for (int j = 0; j < 14; j++)
            for (int i = 0; i < 12; i++) {
                const double uv0[2] = {box[0] + (box[2] - box[0]) * (0.02 + 0.96 * i / 11.0),
                                       box[1] + (box[3] - box[1]) * (0.02 + 0.96 * j / 13.0)};
                double e[9];
                ASSERT_EQ(eval_surface_point_derivs(block.entries(), id, 1, uv0, e), 0);
                double n[3] = {e[4] * e[8] - e[5] * e[7], e[5] * e[6] - e[3] * e[8], e[3] * e[7] - e[4] * e[6]};
                const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                const double h = c.offset * std::sin(1.7 * i + 2.3 * j);
                const double p[3] = {e[0] + h * n[0] / l, e[1] + h * n[1] / l, e[2] + h * n[2] / l};
                projector.Perform(gp_Pnt(p[0], p[1], p[2]));
                if (projector.NbPoints() == 0)
                    continue;
                const double their_dist = projector.LowerDistance();
                double res[9], uv[2] = {0, 0};
                const int rc = invert_point_on_gco_surface(p, block.entries(), id, OCCT_CMP_TOL, 0, 1, res, uv);
                EXPECT_EQ(rc, 0) << "point " << i << " " << j;
                if (rc == 0) {
                    double tu = 0, tv = 0;
                    projector.LowerDistanceParameters(tu, tv);
                    EXPECT_LE(occt_cmp_dist(res, p), their_dist + OCCT_CMP_TOL)
                        << "point " << i << " " << j << " ours at " << uv[0] << " " << uv[1] << ", theirs at " << tu
                        << " " << tv << " dist " << occt_cmp_dist(res, p) << " vs " << their_dist;
                }
                compared++;
            }
        EXPECT_GT(compared, 150);
    }
}

TEST(InversionAgainstOcct, WavyRationalCurvesGiveTheNearestFoot)
{
    const WavyCurveCase cases[] = {
        {"cubic, 12 poles", 3, 12, 1.0, 0.8, 0.25},
        {"cubic, 16 poles, steep", 3, 16, 2.0, 1.9, 0.6},
        {"quadratic, 14 poles", 2, 14, 1.5, 1.3, 0.9},
        {"quintic, 15 poles", 5, 15, 2.5, 2.2, 0.5},
    };
    for (const WavyCurveCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> distinct, poles4;
        std::vector<int> mults;
        occt_cmp_knots(c.n, c.degree, distinct, mults);
        TColgp_Array1OfPnt poles(1, c.n);
        TColStd_Array1OfReal weights(1, c.n);
        for (int i = 0; i < c.n; i++) {
            const double w = 1.0 + c.wstep * (i % 3);
            poles4.insert(poles4.end(), {(double)i, c.amplitude * std::sin(c.f * i), 0.3 * std::cos(0.5 * i), w});
            poles(i + 1) = gp_Pnt(poles4[4 * i], poles4[4 * i + 1], poles4[4 * i + 2]);
            weights(i + 1) = w;
        }
        const std::vector<double> stored = occt_stored_knots(distinct, mults);
        const double origin[3] = {0, 0, 0}, ext[2] = {distinct.front(), distinct.back()};
        pcurve* ours = create_pcurve(PCURVE_NURBS, c.degree, c.n, poles4.data(), stored.data(), origin, 0, ext, 0, 1,
                                     0, 0, 0);
        ASSERT_NE(ours, nullptr);
        TestBlock block;   // frees the record
        const int id = block.add(GCO_PCURVE, ours);
        Handle(Geom_BSplineCurve) theirs = new Geom_BSplineCurve(poles, weights, occt_real_array(distinct),
                                                                 occt_int_array(mults), c.degree);
        const gp_Pnt start = theirs->Value(distinct.front()), end = theirs->Value(distinct.back());
        GeomAPI_ProjectPointOnCurve projector;
        projector.Init(theirs, distinct.front(), distinct.back());
        int compared = 0;
        for (int i = 0; i < 400; i++) {
            const double t = (c.n + 1.0) * i / 399.0 - 1.0;
            const double p[3] = {t, c.amplitude * (std::sin(c.f * t) + 0.9 * std::cos(3.1 * t)),
                                 0.8 * std::sin(1.7 * t)};
            const gp_Pnt q(p[0], p[1], p[2]);
            const double end_dist = std::min(q.Distance(start), q.Distance(end));
            projector.Perform(q);
            const double their_dist = projector.NbPoints() > 0 ? projector.LowerDistance() : end_dist;
            double foot[3], param = 0.0, dist = 0.0;
            EXPECT_EQ(project_point_to_gco_curve(block.entries(), id, p, OCCT_CMP_TOL, foot, &param, &dist), 0) << i;
            EXPECT_NEAR(dist, occt_cmp_dist(foot, p), 1e-9) << i;
            EXPECT_LE(dist, std::min(their_dist, end_dist) + OCCT_CMP_TOL) << "point " << i << " t " << t << " param " << param << " foot " << foot[0] << " " << foot[1] << " " << foot[2];
            compared++;
        }
        EXPECT_EQ(compared, 400);
    }
}

namespace {

// A band between two helices (radius 0.3 at v = 0, 0.25 raised by rise at v = 1) of `turns`
// turns, `per_turn` poles a turn, of degree `degree` along them: its turns lie a pitch apart, so a start taken from a few
// iso curves easily lands on a neighbouring turn. With `fallback` set the iso-curve fallback
// is checked on its own as well (a local search: only where its start lies in the nearest
// foot's basin, the band's turns far enough apart for the points' offset).
struct HelicalBandCase {
    const char* name;
    int degree, per_turn, turns;
    double pitch, rise, offset;
    bool fallback;
};

} // namespace

TEST(InversionAgainstOcct, ManyTurnHelicalBandsGiveTheNearestFoot)
{
    const HelicalBandCase cases[] = {
        {"cubic, 16 turns, points on the band", 3, 8, 16, 0.07, 0.03, 0.0, true},
        {"cubic, 16 turns, points off the band", 3, 8, 16, 0.07, 0.03, 0.02, true},
        {"cubic, 24 turns, steep flank, points on the band", 3, 8, 24, 0.05, 0.04, 0.0, true},
        {"cubic, 24 turns, steep flank, points off the band", 3, 8, 24, 0.05, 0.04, 0.015, false},
        {"degree 13, 8 turns, steep flank, points on the band", 13, 16, 8, 0.05, 0.04, 0.0, false},
    };
    for (const HelicalBandCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int per_turn = c.per_turn, degree = c.degree, n = c.turns * per_turn + 1;
        std::vector<double> poles4;
        TColgp_Array2OfPnt poles(1, n, 1, 2);
        for (int row = 0; row < 2; row++)
            for (int i = 0; i < n; i++) {
                const double a = 2 * M_PI * i / per_turn, r = row ? 0.25 : 0.3;
                const double x = r * std::cos(a), y = r * std::sin(a), z = c.pitch * i / per_turn + c.rise * row;
                poles4.insert(poles4.end(), {x, y, z, 1.0});
                poles(i + 1, row + 1) = gp_Pnt(x, y, z);
            }
        std::vector<double> uk, vk = {0.0, 1.0};
        std::vector<int> um, vm = {2, 2};
        for (int k = 0; k <= n - degree; k++) {
            uk.push_back(k);
            um.push_back(k == 0 || k == n - degree ? degree + 1 : 1);
        }
        const std::vector<double> suk = occt_stored_knots(uk, um);
        psurface* ours = make_psurface('n', degree, 1, n, 2, poles4, suk, {0.0, 1.0}, 0);
        ASSERT_NE(ours, nullptr);
        TestBlock block;   // frees the record
        const int id = block.add(GCO_PSURFACE, ours);
        Handle(Geom_BSplineSurface) theirs = new Geom_BSplineSurface(
            poles, occt_real_array(uk), occt_real_array(vk), occt_int_array(um), occt_int_array(vm), degree, 1);
        GeomAPI_ProjectPointOnSurf projector;
        projector.Init(theirs, uk.front(), uk.back(), 0.0, 1.0);
        // Points spread over every turn, on the band or off it along its normal by up to
        // `offset` (less than half the gap between turns).
        for (int i = 0; i < 40; i++) {
            const double uv0[2] = {uk.back() * (0.013 + 0.974 * i / 39.0), 0.1 + 0.8 * std::fabs(std::sin(1.3 * i))};
            double e[9];
            ASSERT_EQ(eval_surface_point_derivs(block.entries(), id, 1, uv0, e), 0);
            double nv[3] = {e[4] * e[8] - e[5] * e[7], e[5] * e[6] - e[3] * e[8], e[3] * e[7] - e[4] * e[6]};
            const double l = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
            const double h = c.offset * std::sin(2.1 * i + 0.4);
            const double p[3] = {e[0] + h * nv[0] / l, e[1] + h * nv[1] / l, e[2] + h * nv[2] / l};
            projector.Perform(gp_Pnt(p[0], p[1], p[2]));
            ASSERT_GT(projector.NbPoints(), 0) << "point " << i;
            const double their_dist = projector.LowerDistance();
            double res[9], uv[2] = {0, 0};
            ASSERT_EQ(invert_point_on_gco_surface(p, block.entries(), id, OCCT_CMP_TOL, 0, 1, res, uv), 0)
                << "point " << i;
            double tu = 0, tv = 0;
            projector.LowerDistanceParameters(tu, tv);
            EXPECT_LE(occt_cmp_dist(res, p), their_dist + OCCT_CMP_TOL)
                << "point " << i << " ours at " << uv[0] << " " << uv[1] << ", theirs at " << tu << " " << tv
                << " dist " << occt_cmp_dist(res, p) << " vs " << their_dist;
            if (!c.fallback)
                continue;
            // The iso-curve fallback on its own, from the band's own start search.
            double fres[9], fuv[2] = {0, 0};
            ASSERT_EQ(invert_point_on_surface_by_iso_curves(p, block.entries(), id, OCCT_CMP_TOL, 0, fres, fuv), 0)
                << "point " << i;
            EXPECT_LE(occt_cmp_dist(fres, p), their_dist + 1e-4)
                << "fallback, point " << i << " ours at " << fuv[0] << " " << fuv[1] << ", theirs at " << tu << " " << tv
                << " dist " << occt_cmp_dist(fres, p) << " vs " << their_dist;
        }
    }
}
