// Exact JT B-rep in JT files: a part whose B-rep holds a closed box and a cylinder (faces on
// clamped B-spline surfaces trimmed by loops of uv curves, as the B-rep face writer builds them)
// is written with the faces' meshes, and the project's JT reader reads back the closed-form area
// (converging as the chord shrinks) with every triangle wound outward, and meshes that close
// along the edges the faces share, holding the closed-form volume.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/reader/jt_mesh_measures.h"
#include "platform/psk_jt/jt_export_fixture.h"

namespace {

struct P3 {
  double x, y, z;
};
P3 operator+(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

const double kS = std::sqrt(0.5);  // weight of the corner poles of a quarter circle
// Knots of a full circle as four rational quadratic quarters.
const std::vector<double> kCircleKnots = {0, 0, 0, .25, .25, .5, .5, .75, .75, 1, 1, 1};
// Unit circle poles (x, y) and weights.
const double kCircle[9][3] = {{1, 0, 1},   {1, 1, kS},   {0, 1, 1},  {-1, 1, kS}, {-1, 0, 1},
                              {-1, -1, kS}, {0, -1, 1}, {1, -1, kS}, {1, 0, 1}};

JtkNURBSSurface* surface(int du, int dv, int nu, int nv, const std::vector<double>& ku, const std::vector<double>& kv,
                         const std::vector<double>& poles, int dim) {
  JtkNURBSSurface* s = JtkEntityFactory::createNURBSSurface(du, dv, nu, nv);
  EXPECT_EQ(1, s->setKnots(ku.data(), (int)ku.size(), kv.data(), (int)kv.size()));
  EXPECT_EQ(1, s->setControlPoints(poles.data(), nu * nv, dim));
  return s;
}

template <class C>
C* curve(C* c, const std::vector<double>& knots, const std::vector<double>& poles, int dim) {
  EXPECT_EQ(1, c->setKnots(knots.data(), (int)knots.size()));
  EXPECT_EQ(1, c->setControlPoints(poles.data(), (int)poles.size() / dim, dim));
  return c;
}

JtkUVCurve* uv_line(double u0, double v0, double u1, double v1) {
  return curve(JtkEntityFactory::createUVCurve(1, 2), {0, 0, 1, 1}, {u0, v0, 1, u1, v1, 1}, 3);
}
JtkXYZCurve* xyz_line(P3 a, P3 b) {
  return curve(JtkEntityFactory::createXYZCurve(1, 2), {0, 0, 1, 1}, {a.x, a.y, a.z, b.x, b.y, b.z}, 3);
}
// Circle in the uv square of a patch: centre (cu, cv), radius r, anticlockwise in uv.
JtkUVCurve* uv_circle(double cu, double cv, double r) {
  std::vector<double> p;
  for (const auto& q : kCircle) p.insert(p.end(), {cu + r * q[0], cv + r * q[1], q[2]});
  return curve(JtkEntityFactory::createUVCurve(2, 9), kCircleKnots, p, 3);
}
// Circle about the z axis through `centre`, homogeneous poles.
JtkXYZCurve* xyz_circle(P3 centre, double r) {
  std::vector<double> p;
  for (const auto& q : kCircle)
    p.insert(p.end(), {(centre.x + r * q[0]) * q[2], (centre.y + r * q[1]) * q[2], centre.z * q[2], q[2]});
  return curve(JtkEntityFactory::createXYZCurve(2, 9), kCircleKnots, p, 4);
}

JtkCoedge* coedge(JtkUVCurve* uv, JtkXYZCurve* xyz) {
  JtkCoedge* c = JtkEntityFactory::createCoedge();
  JtkEdge* e = JtkEntityFactory::createEdge();
  e->setCurve(xyz);
  c->setEdge(e);
  c->setUVCurve(uv);
  c->setSense(1);
  return c;
}

JtkLoop* loop(const std::vector<JtkCoedge*>& uses, int kind) {
  JtkLoop* l = JtkEntityFactory::createLoop();
  l->setLoopType(kind);
  for (JtkCoedge* c : uses) l->addCoedge(c);
  return l;
}

JtkFace* face(JtkNURBSSurface* s, const std::vector<JtkLoop*>& loops, bool reversed) {
  JtkFace* f = JtkEntityFactory::createFace();
  f->setSurface(s);
  if (reversed) f->reverse();
  for (JtkLoop* l : loops) f->addLoop(l);
  return f;
}

// Bilinear patch p0 + u U + v V over the unit square (normal U x V).
JtkNURBSSurface* patch(P3 p0, P3 U, P3 V) {
  P3 c[4] = {p0, p0 + U, p0 + V, p0 + U + V};
  std::vector<double> poles;
  for (const P3& q : c) poles.insert(poles.end(), {q.x, q.y, q.z});
  return surface(1, 1, 2, 2, {0, 0, 1, 1}, {0, 0, 1, 1}, poles, 3);
}

// The patch's boundary as one loop, its third uv curve given the wrong way round.
JtkLoop* square_loop(P3 p0, P3 U, P3 V) {
  P3 c[4] = {p0, p0 + U, p0 + U + V, p0 + V};
  return loop({coedge(uv_line(0, 0, 1, 0), xyz_line(c[0], c[1])), coedge(uv_line(1, 0, 1, 1), xyz_line(c[1], c[2])),
               coedge(uv_line(0, 1, 1, 1), xyz_line(c[3], c[2])), coedge(uv_line(0, 1, 0, 0), xyz_line(c[3], c[0]))},
              1);
}

// A face of the box: the patch and its boundary; `reversed` when U x V points inside.
JtkFace* box_face(P3 p0, P3 U, P3 V, bool reversed) { return face(patch(p0, U, V), {square_loop(p0, U, V)}, reversed); }

const double kA = 20, kB = 30, kC = 40;                  // box edges (mm)
const double kR = 10, kH = 50;                           // cylinder radius and height (mm)
const P3 kBase = {100, 0, 0};                            // cylinder base centre
const double kBoxArea = 2 * (kA * kB + kB * kC + kC * kA);
const double kCylinderArea = 2 * M_PI * kR * kH + 2 * M_PI * kR * kR;

JtkRegion* box_region() {
  JtkRegion* region = JtkEntityFactory::createRegion();
  JtkShell* shell = JtkEntityFactory::createShell();
  region->addShell(shell);
  P3 o = {0, 0, 0}, x = {kA, 0, 0}, y = {0, kB, 0}, z = {0, 0, kC};
  shell->addFace(box_face(o, z, y, false));  // x = 0, normal -x
  shell->addFace(box_face(x, y, z, false));  // x = a, normal +x
  shell->addFace(box_face(o, x, z, false));  // y = 0, normal -y
  shell->addFace(box_face(y, z, x, false));  // y = b, normal +y
  shell->addFace(box_face(o, x, y, true));   // z = 0, surface normal +z, face reversed
  shell->addFace(box_face(z, x, y, false));  // z = c, normal +z
  return region;
}

// Cap of the cylinder at height z: a square patch round the circle trimmed by it.
JtkFace* cap(double z, bool reversed) {
  P3 corner = {kBase.x - kR, kBase.y - kR, z}, U = {2 * kR, 0, 0}, V = {0, 2 * kR, 0};
  JtkLoop* rim = loop({coedge(uv_circle(0.5, 0.5, 0.5), xyz_circle({kBase.x, kBase.y, z}, kR))}, 1);
  return face(patch(corner, U, V), {rim}, reversed);
}

JtkRegion* cylinder_region(JtkMaterial* side_material) {
  // Side: u round the axis (rational quadratic), v along it; normal outward.
  std::vector<double> poles;
  for (double z : {0.0, kH})
    for (const auto& q : kCircle)
      poles.insert(poles.end(), {(kBase.x + kR * q[0]) * q[2], (kBase.y + kR * q[1]) * q[2], z * q[2], q[2]});
  JtkNURBSSurface* side_surface = surface(2, 1, 9, 2, kCircleKnots, {0, 0, 1, 1}, poles, 4);
  P3 seam0 = {kBase.x + kR, kBase.y, 0}, seam1 = {kBase.x + kR, kBase.y, kH};
  JtkLoop* boundary = loop({coedge(uv_line(0, 0, 1, 0), xyz_circle({kBase.x, kBase.y, 0}, kR)),
                            coedge(uv_line(1, 0, 1, 1), xyz_line(seam0, seam1)),
                            coedge(uv_line(1, 1, 0, 1), xyz_circle({kBase.x, kBase.y, kH}, kR)),
                            coedge(uv_line(0, 1, 0, 0), xyz_line(seam1, seam0))},
                           1);
  JtkFace* side = face(side_surface, {boundary}, false);
  if (side_material) side->setMaterial(side_material);
  JtkRegion* region = JtkEntityFactory::createRegion();
  JtkShell* shell = JtkEntityFactory::createShell();
  region->addShell(shell);
  shell->addFace(side);
  shell->addFace(cap(0, true));  // surface normal +z, outside -z
  shell->addFace(cap(kH, false));
  return region;
}

JtkPart* part_with(const char* name, const std::vector<JtkRegion*>& regions) {
  JtkPart* part = JtkEntityFactory::createPart(name);
  part->ref();
  part->setUnits(JtkMILLIMETERS);
  JtkBrep* brep = JtkEntityFactory::createBrep();
  for (JtkRegion* r : regions) brep->addRegion(r);
  part->setBrep(brep);
  return part;
}

// Triangles whose winding points into their solid: the box and the cylinder are convex, so a
// triangle is wound outward when its normal points away from its solid's centre.
int wound_inward(const JtShapesRead& read) {
  const P3 box_centre = {kA / 2, kB / 2, kC / 2}, cylinder_centre = {kBase.x, kBase.y, kH / 2};
  int inward = 0;
  for (const JtReadElement* e : read.shapes)
    for (int t = 0; t < e->mesh.numTriangles(); ++t) {
      const float* p = &e->mesh.xyz[9 * (size_t)t];
      double u[3], v[3], c[3];
      for (int k = 0; k < 3; ++k) {
        u[k] = p[3 + k] - p[k];
        v[k] = p[6 + k] - p[k];
        c[k] = (p[k] + p[3 + k] + p[6 + k]) / 3;
      }
      double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      P3 m = c[0] < 60 ? box_centre : cylinder_centre;
      if (n[0] * (c[0] - m.x) + n[1] * (c[1] - m.y) + n[2] * (c[2] - m.z) <= 0) ++inward;
    }
  return inward;
}

// Triangle sides of the shapes that no other triangle runs back along, once corners at equal
// points are merged: none where the meshes of a closed solid's faces meet node for node.
int open_sides(const JtShapesRead& read) {
  std::map<std::array<float, 3>, int> corner;
  std::map<std::pair<int, int>, int> sides;
  for (const JtReadElement* e : read.shapes)
    for (size_t t = 0; t + 9 <= e->mesh.xyz.size(); t += 9) {
      int id[3];
      for (int k = 0; k < 3; ++k) {
        const float* p = &e->mesh.xyz[t + 3 * k];
        id[k] = corner.emplace(std::array<float, 3>{p[0], p[1], p[2]}, (int)corner.size()).first->second;
      }
      for (int k = 0; k < 3; ++k) ++sides[{id[k], id[(k + 1) % 3]}];
    }
  int open = 0;
  for (const auto& [side, n] : sides) {
    auto back = sides.find({side.second, side.first});
    if (back == sides.end() || back->second != n) ++open;
  }
  return open;
}

class JtBrepInJt : public JtExportTest {};

TEST_F(JtBrepInJt, BoxAndCylinderAreaConvergesAsTheChordShrinks) {
  const double exact = kBoxArea + kCylinderArea;
  double previous_error = HUGE_VAL;
  for (double chord_m : {1e-4, 1e-5, 1e-6}) {
    SCOPED_TRACE(chord_m);
    PskJtMeshSettings settings;
    settings.chord_m = chord_m;
    settings.angle = 1.5;  // the chord, not the angle, decides
    start(&settings);
    JtkPart* part = part_with("blocks", {box_region(), cylinder_region(nullptr)});
    EXPECT_EQ(0, export_part(part));
    ASSERT_TRUE(exported_);
    JtShapesRead read;
    read_back("blocks.jt", &read);
    ASSERT_FALSE(read.shapes.empty());
    // The mesh is inscribed: the cylinder loses about 4/3 chord / r of its area, the box nothing.
    double chord_mm = chord_m * 1000;
    double error = exact - read.area;
    EXPECT_GT(error, -1e-6 * exact);
    EXPECT_LT(error, 2 * chord_mm / kR * kCylinderArea + 1e-6 * exact);
    EXPECT_LT(error, previous_error);
    previous_error = error;
    EXPECT_EQ(0, wound_inward(read));
    EXPECT_EQ(0, read.inward);  // surface normals agree with the winding
    part->unref();
  }
}

TEST_F(JtBrepInJt, FaceMaterialColoursItsTrianglesAndTheOtherFacesAreGrey) {
  JtkMaterial* red = JtkEntityFactory::createMaterial();
  const float rgba[4] = {1, 0, 0, 1};
  red->setDiffuseColour(rgba);
  JtkPart* part = part_with("tinted", {cylinder_region(red)});
  EXPECT_EQ(0, export_part(part));
  ASSERT_TRUE(exported_);
  JtShapesRead read;
  read_back("tinted.jt", &read);
  ASSERT_EQ(2u, read.shapes.size());
  int seen = 0;
  for (const JtReadElement* shape : read.shapes) {
    const float* diffuse = shape_diffuse(read.file, *shape);
    ASSERT_NE(nullptr, diffuse);
    if (diffuse[0] == 1.0f && diffuse[1] == 0.0f) {
      // The side alone, within the default chord.
      EXPECT_NEAR(shape_area(*shape), 2 * M_PI * kR * kH, 0.01 * 2 * M_PI * kR * kH);
      seen |= 1;
    } else {
      EXPECT_NEAR(0.7f, diffuse[0], 1e-6);
      EXPECT_NEAR(shape_area(*shape), 2 * M_PI * kR * kR, 0.01 * 2 * M_PI * kR * kR);
      seen |= 2;
    }
  }
  EXPECT_EQ(3, seen);
  part->unref();
}

TEST_F(JtBrepInJt, FaceThatCannotBeBuiltIsReportedAndTheRestOfThePartKept) {
  JtkRegion* region = box_region();
  // Move one uv curve of the first face (x = 0) 0.2 of the square off its neighbours.
  JtkFace* broken = region->getShell(0)->getFace(0);
  broken->setId(4711);
  broken->getLoop(0)->getCoedge(1)->setUVCurve(uv_line(1.0, 0.2, 1.0, 1.0));
  JtkPart* part = part_with("broken", {region});
  export_part(part);
  EXPECT_TRUE(exported_);
  // The loss leads the faults as a tessellation failure naming the face and why.
  ASSERT_FALSE(faults_.empty());
  EXPECT_EQ(JtkFAULT_NO_GEOMETRY, faults_[0].code);
  EXPECT_EQ(1, faults_[0].severity);
  EXPECT_EQ("face 4711: gap between trimming curves", faults_[0].message);
  EXPECT_TRUE(logged("part [broken]: face 4711: gap between trimming curves"));
  // The other five faces are written: the box's area less the x = 0 face.
  JtShapesRead read;
  read_back("broken.jt", &read);
  EXPECT_NEAR(kBoxArea - kB * kC, read.area, 1e-6 * kBoxArea);
  EXPECT_EQ(0, read.inward);
  part->unref();
}

TEST_F(JtBrepInJt, ClosedBrepGivesAClosedMeshHoldingItsVolume) {
  // The cylinder's rims are shared by its side and its caps, which the mesher would otherwise
  // divide apart; the volume is taken about the origin, 100 mm from the cylinder, where a slit
  // along a rim would show tenfold.
  const double chord_mm = 0.01;
  PskJtMeshSettings settings;
  settings.chord_m = chord_mm / 1000;
  start(&settings);
  JtkPart* part = part_with("solids", {box_region(), cylinder_region(nullptr)});
  EXPECT_EQ(0, export_part(part));
  ASSERT_TRUE(exported_);
  JtShapesRead read;
  read_back("solids.jt", &read);
  ASSERT_FALSE(read.shapes.empty());
  EXPECT_EQ(0, open_sides(read));
  JtMeshMeasures measures;
  for (const JtReadElement* e : read.shapes) jt_add_mesh_measures(e->mesh, &measures);
  // The box is held exactly; the inscribed cylinder loses less than 2 chord / r of its volume.
  const double box = kA * kB * kC, cylinder = M_PI * kR * kR * kH;
  EXPECT_LT(measures.volume, box + cylinder + 1e-6 * (box + cylinder));
  EXPECT_GT(measures.volume, box + cylinder - 2 * chord_mm / kR * cylinder);
  part->unref();
}

}  // namespace
