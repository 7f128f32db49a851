// SIMPEN over one-face sheets on flat bilinear B-spline patches: every face takes a plane, the
// area (side squared) and the outward side stay (the sheets sew into the cube, not inside out), and
// a body of planes has nothing to simplify. Rational B-spline patches of a cylinder, cone, sphere
// and torus (either way round) take the analytic surface with the same area and side; a wavy
// patch stays a B-spline.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <gp_Ax3.hxx>

#include "platform/pskernel/psk_fixtures.h"
#include "platform/pskernel/psk_records.h"
#include "platform/pskernel/pk_functions.h"

namespace {

// A B-spline curve or surface's poles as CRBSPC / CRBSPS take them: (x, y, z, w), w unscaled.
void push_pole(std::vector<double>* poles, const gp_Pnt& p, double w) {
  poles->insert(poles->end(), {p.X(), p.Y(), p.Z(), w});
}

std::vector<double> flat_knots(const TColStd_Array1OfReal& knots) {
  return std::vector<double>(knots.begin(), knots.end());
}

int kernel_curve_of(const Handle(Geom_BSplineCurve)& c) {
  std::vector<double> poles;
  for (int i = 1; i <= c->NbPoles(); ++i) push_pole(&poles, c->Pole(i), c->Weight(i));
  std::vector<double> knots = flat_knots(c->KnotSequence());
  int dim = 4, order = c->Degree() + 1, n = c->NbPoles(), none = 0, curve = 0, ifail = 0;
  CRBSPC(&dim, &order, &n, poles.data(), knots.data(), &none, nullptr, &curve, &ifail);
  EXPECT_EQ(ifail, 0);
  return curve;
}

// A one-face sheet on `spline`, bounded by its four boundary iso curves, loop counter-clockwise
// about the spline's normal.
int patch_sheet(const Handle(Geom_BSplineSurface)& spline) {
  std::vector<int> tags = make_quad_sheet_topology();
  double u0, u1, v0, v1;
  spline->Bounds(u0, u1, v0, v1);
  const gp_Pnt corners[4] = {spline->Value(u0, v0), spline->Value(u1, v0), spline->Value(u1, v1),
                             spline->Value(u0, v1)};
  Handle(Geom_BSplineCurve) sides[4] = {
      Handle(Geom_BSplineCurve)::DownCast(spline->VIso(v0)), Handle(Geom_BSplineCurve)::DownCast(spline->UIso(u1)),
      Handle(Geom_BSplineCurve)::DownCast(spline->VIso(v1)->Reversed()),
      Handle(Geom_BSplineCurve)::DownCast(spline->UIso(u0)->Reversed())};
  int ifail = 0;
  for (int k = 0; k < 4; ++k) {
    double xyz[3] = {corners[k].X(), corners[k].Y(), corners[k].Z()};
    int point = 0, vertex = tags[8 + k], edge = tags[4 + k];
    CRCAPO(xyz, &point, &ifail);
    ATTGEO(&vertex, &point, nullptr, &ifail);
    int curve = kernel_curve_of(sides[k]);
    ATTGEO(&edge, &curve, nullptr, &ifail);
  }
  std::vector<double> poles;
  for (int j = 1; j <= spline->NbVPoles(); ++j)
    for (int i = 1; i <= spline->NbUPoles(); ++i) push_pole(&poles, spline->Pole(i, j), spline->Weight(i, j));
  std::vector<double> knots_u = flat_knots(spline->UKnotSequence()), knots_v = flat_knots(spline->VKnotSequence());
  int dim = 4, order_u = spline->UDegree() + 1, order_v = spline->VDegree() + 1, cols = spline->NbUPoles(),
      rows = spline->NbVPoles(), none = 0, surface = 0, face = tags[2], sense = 1;
  CRBSPS(&dim, &order_u, &order_v, &cols, &rows, poles.data(), knots_u.data(), knots_v.data(), &none, nullptr,
         &surface, &ifail);
  EXPECT_EQ(ifail, 0);
  ATTGEO(&face, &surface, &sense, &ifail);
  return tags[0];
}

// The sum of a face mesh's node normals: the side the face faces.
gp_Vec mesh_side(int body) {
  std::vector<PskFaceMesh> faces;
  std::vector<int> failed;
  EXPECT_TRUE(mesh_faces(body, 1e-4, &faces, &failed));
  gp_Vec side(0, 0, 0);
  for (const PskFaceMesh& m : faces)
    for (size_t i = 0; i + 2 < m.normals.size(); i += 3) side += gp_Vec(m.normals[i], m.normals[i + 1], m.normals[i + 2]);
  return side;
}

}  // namespace

TEST(Simplify, FlatSplineFacesBecomePlanes)
{
    struct SimplifyCase {
        const char* name;
        bool spline_faces;
        int simplified;
    };
    const SimplifyCase cases[] = {{"flat spline patches", true, 1}, {"planes already", false, 0}};
    for (const SimplifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        psk_session_reset();
        const double side = 0.01;
        std::vector<int> sheets = make_cube_sheets(side, 0.0, 0.0, c.spline_faces);
        ASSERT_EQ(sheets.size(), 6u);
        for (int sheet : sheets) {
            double area_before = 0, area_after = 0, volume = 0;
            mass_of(sheet, &area_before, &volume);
            int option = 13681, count = -1, ifail = 0;
            SIMPEN(&sheet, &option, &count, &ifail);
            EXPECT_EQ(ifail, 0);
            EXPECT_EQ(count, c.simplified);
            mass_of(sheet, &area_after, &volume);
            EXPECT_NEAR(area_after, side * side, 1e-12);
            EXPECT_NEAR(area_after, area_before, 1e-12);
            // Simplified once, nothing is left to simplify.
            SIMPEN(&sheet, &option, &count, &ifail);
            EXPECT_EQ(count, 0);
        }
        // The planes keep the side that was outward: the sheets sew into the cube, not inside out.
        int n_sewn = 0, n_unsewn = 0, n_problems = 0, *sewn = nullptr, *unsewn = nullptr;
        PK_BODY_problem_group_t* problems = nullptr;
        ASSERT_EQ(PK_BODY_sew_bodies(6, sheets.data(), 1e-6, nullptr, &n_sewn, &sewn, &n_unsewn, &unsewn, &n_problems,
                                     &problems),
                  0);
        ASSERT_EQ(n_sewn, 1);
        double area = 0, volume = 0;
        mass_of(sewn[0], &area, &volume);
        EXPECT_NEAR(volume, side * side * side, 1e-12);
        for (void* array : {static_cast<void*>(sewn), static_cast<void*>(unsewn), static_cast<void*>(problems)})
            PK_MEMORY_free(array);
    }
}

TEST(Simplify, SplinePatchesOfAnalyticSurfacesTakeThem)
{
    const gp_Ax3 frame(gp_Pnt(0.01, -0.02, 0.005), gp_Dir(1, 1, 1));
    struct AnalyticCase {
        const char* name;
        Handle(Geom_Surface) analytic;
        double u0, u1, v0, v1;
        int type;  // 0: stays a B-spline
    };
    const double quarter = M_PI / 2;
    // A wavy patch: the cylinder's poles with one pushed off, so no analytic surface fits it.
    const AnalyticCase cases[] = {
        {"cylinder", new Geom_CylindricalSurface(frame, 0.01), 0, quarter, 0, 0.02, PSK_SURF_CYLINDER},
        {"cone", new Geom_ConicalSurface(frame, M_PI / 6, 0.01), 0, quarter, 0, 0.02, PSK_SURF_CONE},
        {"sphere", new Geom_SphericalSurface(frame, 0.01), 0, quarter, -M_PI / 4, M_PI / 4, PSK_SURF_SPHERE},
        {"torus", new Geom_ToroidalSurface(frame, 0.02, 0.005), 0, quarter, 0, quarter, PSK_SURF_TORUS},
        {"wavy", new Geom_CylindricalSurface(frame, 0.01), 0, quarter, 0, 0.02, 0},
    };
    for (const AnalyticCase& c : cases)
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reversed ? " reversed" : ""));
            psk_session_reset();
            Handle(Geom_BSplineSurface) spline = GeomConvert::SurfaceToBSplineSurface(
                new Geom_RectangularTrimmedSurface(c.analytic, c.u0, c.u1, c.v0, c.v1));
            if (!c.type) spline->SetPole(2, 2, spline->Pole(2, 2).Translated(gp_Vec(0.001, 0, 0)));
            if (reversed) spline->UReverse();
            const int sheet = patch_sheet(spline);
            double area_before = 0, area_after = 0, volume = 0;
            mass_of(sheet, &area_before, &volume);
            const gp_Vec side_before = mesh_side(sheet);

            int option = 13681, count = -1, ifail = 0;
            SIMPEN(&sheet, &option, &count, &ifail);
            EXPECT_EQ(ifail, 0);
            EXPECT_EQ(count, c.type ? 1 : 0);
            const int face = entities_of(sheet, PSK_CLASS_FACE).at(0);
            EXPECT_EQ(psk_live(psk_live(face)->geom)->type, c.type ? c.type : PSK_SURF_BSPLINE);

            mass_of(sheet, &area_after, &volume);
            // The same area within the session precision (1e-7) along a boundary of about 0.05: the
            // boundary's uv curves on the new surface are fitted to that precision.
            EXPECT_NEAR(area_after, area_before, 0.05 * 1e-7);
            // The face still faces the way it did: the mesh normals of before and after agree.
            const gp_Vec side_after = mesh_side(sheet);
            EXPECT_GT(side_before.Dot(side_after), 0.99 * side_before.Magnitude() * side_after.Magnitude());
        }
}
