// Kernel bodies in JT files: a part carrying kernel bodies is written with their meshes as its
// shapes, and the project's JT reader reads them back with the right area, winding and colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/psk_jt/jt_export_fixture.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/ki_codes.h"
#include "platform/pskernel/psk_session.h"

namespace {

using KernelBodiesInJt = JtExportTest;

TEST_F(KernelBodiesInJt, CylinderAndHollowPartAreWrittenAsMeshesInPartUnits) {
  double base[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, r = 0.01, h = 0.1;
  int cylinder = 0, ifail = 0;
  CRCYSO(base, axis, &r, &h, &cylinder, &ifail);
  ASSERT_EQ(ifail, 0);
  JtkPart* part = JtkEntityFactory::createPart("shaft");
  part->ref();
  part->setUnits(JtkMILLIMETERS);
  part->setXTBody(cylinder);
  ASSERT_EQ(0, export_part(part));
  ASSERT_TRUE(exported_);
  JtShapesRead read;
  read_back("shaft.jt", &read);
  ASSERT_FALSE(read.shapes.empty());
  // Millimetres: exact area 2 pi r h + 2 pi r^2 with r = 10, h = 100; the mesh is within the chord.
  double exact = 2 * M_PI * 10 * 100 + 2 * M_PI * 100;
  EXPECT_NEAR(read.area, exact, 0.01 * exact);
  EXPECT_GT(read.triangles, 20);
  EXPECT_EQ(read.inward, 0);
  part->unref();
}

TEST_F(KernelBodiesInJt, TwoBodiesOfOnePartAndFaceColoursReachTheFile) {
  double base[3] = {0, 0, 0}, r = 0.005;
  int sphere = 0, cube_like = 0, ifail = 0;
  CRSPSO(base, &r, &sphere, &ifail);
  double far[3] = {0.1, 0, 0}, axis[3] = {0, 0, 1}, h = 0.01;
  CRCYSO(far, axis, &r, &h, &cube_like, &ifail);
  int n = 0, *faces = nullptr, colour = 0, len = 15, none = 0, three = 3;
  PK_BODY_ask_faces(sphere, &n, &faces);
  ENDFNM(&len, "SDL/TYSA_COLOUR", &colour, &ifail);
  double red[3] = {1, 0, 0};
  for (int i = 0; i < n; ++i) CREATT(&faces[i], &colour, &none, nullptr, &three, red, &none, nullptr, nullptr, &ifail);
  PK_MEMORY_free(faces);
  JtkPart* part = JtkEntityFactory::createPart("pair");
  part->ref();
  part->setUnits(JtkMETERS);
  part->setXTBody(sphere);
  part->addXTBody(cube_like);
  ASSERT_EQ(0, export_part(part));
  ASSERT_TRUE(exported_);
  JtShapesRead read;
  read_back("pair.jt", &read);
  double exact = 4 * M_PI * r * r + 2 * M_PI * r * h + 2 * M_PI * r * r;
  EXPECT_NEAR(read.area, exact, 0.01 * exact);
  EXPECT_EQ(read.inward, 0);
  // The red sphere is a shape of its own; the cylinder's faces, without a colour, are grey.
  ASSERT_EQ(2u, read.shapes.size());
  for (const JtReadElement* shape : read.shapes) {
    const float* diffuse = shape_diffuse(read.file, *shape);
    ASSERT_NE(nullptr, diffuse);
    double expected = diffuse[1] == 0.0f ? 4 * M_PI * r * r : 2 * M_PI * r * h + 2 * M_PI * r * r;
    EXPECT_NEAR(shape_area(*shape), expected, 0.01 * expected);
    EXPECT_EQ(diffuse[0], diffuse[1] == 0.0f ? 1.0f : 0.7f);
  }
  part->unref();
}

TEST_F(KernelBodiesInJt, DeadBodyIsReportedAsNoMesh) {
  JtkPart* part = JtkEntityFactory::createPart("ghost");
  part->ref();
  part->setXTBody(424242);
  EXPECT_GE(export_part(part), 1);
  part->unref();
}

// Entity ids "XT_ENTITY_ID" 501, 502, ... on the body's faces, in the kernel's face order.
std::vector<int> number_faces(int body) {
  // A single-valued definition for faces with one int field.
  const int values[3] = {PSK_ATTCLASS_SINGLE, PSK_CLASS_FACE, PSK_FIELD_INT};
  int keys[3] = {PSK_ATTKEY_CLASS, PSK_ATTKEY_OWNERS, PSK_ATTKEY_FIELDS}, lists[3], nk = 3;
  int type = PSK_LIST_INT, one = 1, def = 0, len = 12, ifail = 0;
  for (int k = 0; k < 3; ++k) {
    CRLIST(&type, &lists[k], &ifail);
    PTINLI(&lists[k], &one, &one, &values[k], &ifail);
  }
  CRATDF(&len, "XT_ENTITY_ID", &nk, keys, lists, &def, &ifail);
  EXPECT_EQ(ifail, 0);
  int n = 0, *faces = nullptr, none = 0;
  PK_BODY_ask_faces(body, &n, &faces);
  std::vector<int> tags(faces, faces + n);
  PK_MEMORY_free(faces);
  for (int i = 0; i < n; ++i) {
    int id = 501 + i;
    CREATT(&tags[i], &def, &one, &id, &none, nullptr, &none, nullptr, nullptr, &ifail);
    EXPECT_EQ(ifail, 0);
  }
  return tags;
}

TEST_F(KernelBodiesInJt, EditingTopologyCarriesEntityIdsAndItsFaceMaterialsColourTheMesh) {
  double base[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, r = 0.01, h = 0.05;
  int cylinder = 0, ifail = 0;
  CRCYSO(base, axis, &r, &h, &cylinder, &ifail);
  ASSERT_EQ(ifail, 0);
  std::vector<int> tags = number_faces(cylinder);
  ASSERT_EQ(3u, tags.size());
  // Each face's exact area: the side is bounded by two edges, each cap by one.
  std::map<int, double> area_of;  // entity id -> area (m^2)
  for (size_t k = 0; k < tags.size(); ++k) {
    int edge = PSK_CLASS_EDGE, list = 0, count = 0;
    IDCOEN(&tags[k], &edge, &list, &count, &ifail);
    area_of[501 + (int)k] = count == 2 ? 2 * M_PI * r * h : M_PI * r * r;
  }
  JtkPart* part = JtkEntityFactory::createPart("edited");
  part->ref();
  part->setUnits(JtkMETERS);
  part->setXTBody(cylinder);
  ASSERT_EQ(1, part->prepareXTBodiesForEdit());
  int error = -1;
  JtkBrep* topology = part->getXTBodyTopology(0, &error);
  ASSERT_NE(nullptr, topology);
  EXPECT_EQ(0, error);
  ASSERT_EQ(1, topology->numRegions());
  ASSERT_EQ(1, topology->getRegion(0)->numShells());
  JtkShell* shell = topology->getRegion(0)->getShell(0);
  ASSERT_EQ(3, shell->numFaces());
  // Every face carries its id; each gets a material of its own, its id in the red channel.
  std::map<float, int> id_of_red;
  for (int f = 0; f < 3; ++f) {
    int id = shell->getFace(f)->getId();
    ASSERT_TRUE(area_of.count(id)) << id;
    JtkMaterial* m = JtkEntityFactory::createMaterial();
    float rgba[4] = {(id - 500) / 4.0f, 0.5f, 0.5f, 1};
    m->setDiffuseColour(rgba);
    shell->getFace(f)->setMaterial(m);
    id_of_red[rgba[0]] = id;
  }
  ASSERT_EQ(3u, id_of_red.size());
  EXPECT_EQ(0, export_part(part));
  JtShapesRead read;
  read_back("edited.jt", &read);
  ASSERT_EQ(3u, read.shapes.size());
  for (const JtReadElement* shape : read.shapes) {
    const float* diffuse = shape_diffuse(read.file, *shape);
    ASSERT_NE(nullptr, diffuse);
    ASSERT_TRUE(id_of_red.count(diffuse[0]));
    double expected = area_of[id_of_red[diffuse[0]]];
    EXPECT_NEAR(shape_area(*shape), expected, 0.01 * expected);
  }
  part->unref();
}

TEST_F(KernelBodiesInJt, EditingTopologyOfADeadBodyIsAnError) {
  JtkPart* part = JtkEntityFactory::createPart("ghost");
  part->ref();
  part->setXTBody(424242);
  int error = 0;
  EXPECT_EQ(nullptr, part->getXTBodyTopology(0, &error));
  EXPECT_EQ(PSK_DEAD_TAG, error);
  part->unref();
}

}  // namespace
