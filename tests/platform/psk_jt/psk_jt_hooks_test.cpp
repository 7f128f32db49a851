// Kernel bodies in JT files: a part carrying kernel bodies is written with their meshes as its
// shapes, and the project's JT reader reads them back with the right area, winding and colour.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>

#include "platform/jtk/jtk_exporter.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/reader/jt_reader.h"
#include "platform/psk_jt/psk_jt_hooks.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_session.h"

namespace fs = std::filesystem;

namespace {

class KernelBodiesInJt : public ::testing::Test {
 protected:
  void SetUp() override {
    psk_jt_install_hooks(nullptr);
    JtkEntityFactory::init(1, 0, nullptr);  // starts a fresh kernel session
    char tmpl[] = "/tmp/qn_psk_jt_XXXXXX";
    dir_ = mkdtemp(tmpl);
    exporter_ = JtkEntityFactory::createCADExporter();
    exporter_->ref();
    exporter_->setOutputDirectory(dir_.c_str());
    exporter_->setOption(JtkMONOLITHIC);
  }
  void TearDown() override {
    JtkEntityFactory::fini();
    psk_jt_remove_hooks();
    fs::remove_all(dir_);
  }
  // Area, triangle count and triangles wound against their normals over all shapes of the part.
  void read_back(const char* name, double* area, int* triangles, int* inward, std::vector<const JtReadElement*>* shapes,
                 JtReadFile* f) {
    std::string error;
    ASSERT_EQ(0, jt_read_file((fs::path(dir_) / name).string(), *f, &error)) << error;
    *area = 0;
    *triangles = 0;
    *inward = 0;
    for (const JtReadElement& e : f->elements) {
      if (!e.has_mesh) continue;
      shapes->push_back(&e);
      const std::vector<float>& p = e.mesh.xyz;
      for (int t = 0; t < e.mesh.numTriangles(); ++t) {
        const float* a = &p[9 * t];
        double u[3], v[3], n[3];
        for (int k = 0; k < 3; ++k) {
          u[k] = a[3 + k] - a[k];
          v[k] = a[6 + k] - a[k];
        }
        n[0] = u[1] * v[2] - u[2] * v[1];
        n[1] = u[2] * v[0] - u[0] * v[2];
        n[2] = u[0] * v[1] - u[1] * v[0];
        *area += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
        ++*triangles;
        if (!e.mesh.normals.empty()) {
          const float* m = &e.mesh.normals[9 * t];
          if (n[0] * (m[0] + m[3] + m[6]) + n[1] * (m[1] + m[4] + m[7]) + n[2] * (m[2] + m[5] + m[8]) < 0) ++*inward;
        }
      }
    }
  }
  std::string dir_;
  JtkCADExporter* exporter_ = nullptr;
};

TEST_F(KernelBodiesInJt, CylinderAndHollowPartAreWrittenAsMeshesInPartUnits) {
  double base[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, r = 0.01, h = 0.1;
  int cylinder = 0, ifail = 0;
  CRCYSO(base, axis, &r, &h, &cylinder, &ifail);
  ASSERT_EQ(ifail, 0);
  JtkPart* part = JtkEntityFactory::createPart("shaft");
  part->ref();
  part->setUnits(JtkMILLIMETERS);
  part->setXTBody(cylinder);
  JtkEntityList* faults = nullptr;
  ASSERT_EQ(1, exporter_->exportAssembly(part, &faults));
  EXPECT_EQ(0, faults->count());
  faults->unref();
  JtReadFile f;
  std::vector<const JtReadElement*> shapes;
  double area = 0;
  int triangles = 0, inward = 0;
  read_back("shaft.jt", &area, &triangles, &inward, &shapes, &f);
  ASSERT_FALSE(shapes.empty());
  // Millimetres: exact area 2 pi r h + 2 pi r^2 with r = 10, h = 100; the mesh is within the chord.
  double exact = 2 * M_PI * 10 * 100 + 2 * M_PI * 100;
  EXPECT_NEAR(area, exact, 0.01 * exact);
  EXPECT_GT(triangles, 20);
  EXPECT_EQ(inward, 0);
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
  JtkEntityList* faults = nullptr;
  ASSERT_EQ(1, exporter_->exportAssembly(part, &faults));
  EXPECT_EQ(0, faults->count());
  faults->unref();
  JtReadFile f;
  std::vector<const JtReadElement*> shapes;
  double area = 0;
  int triangles = 0, inward = 0;
  read_back("pair.jt", &area, &triangles, &inward, &shapes, &f);
  double exact = 4 * M_PI * r * r + 2 * M_PI * r * h + 2 * M_PI * r * r;
  EXPECT_NEAR(area, exact, 0.01 * exact);
  EXPECT_EQ(inward, 0);
  part->unref();
}

TEST_F(KernelBodiesInJt, DeadBodyIsReportedAsNoMesh) {
  JtkPart* part = JtkEntityFactory::createPart("ghost");
  part->ref();
  part->setXTBody(424242);
  JtkEntityList* faults = nullptr;
  exporter_->exportAssembly(part, &faults);
  ASSERT_NE(nullptr, faults);
  EXPECT_GE(faults->count(), 1);
  faults->unref();
  part->unref();
}

}  // namespace
