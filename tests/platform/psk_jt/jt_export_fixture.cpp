// Test support: the toolkit with kernel hooks, an exporter into a temporary folder, read-back.
#include "platform/psk_jt/jt_export_fixture.h"

#include <stdlib.h>

#include <cmath>
#include <filesystem>

#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"

namespace fs = std::filesystem;

// SetUp has already started the toolkit with the defaults when a test calls this with its own
// settings, so the running session and its folder are removed first. The hooks go in before init,
// and TearDown undoes the two in reverse order.
void JtExportTest::start(const PskJtMeshSettings* settings) {
  if (started_) TearDown();
  psk_jt_install_hooks(settings);
  JtkEntityFactory::init(1, 0, nullptr);  // starts a fresh kernel session
  // mkdtemp writes the folder's real name over the X's, so this must be a writable array.
  char tmpl[] = "/tmp/qn_psk_jt_XXXXXX";
  dir_ = mkdtemp(tmpl);
  exporter_ = JtkEntityFactory::createCADExporter();
  exporter_->ref();
  exporter_->setOutputDirectory(dir_.c_str());
  exporter_->setOption(JtkMONOLITHIC);
  started_ = true;
}

void JtExportTest::TearDown() {
  if (!started_) return;
  JtkEntityFactory::fini();
  psk_jt_remove_hooks();
  fs::remove_all(dir_);
  started_ = false;
}

// Codes and messages are copied into faults_ before the list is released, so they stay readable
// afterwards. A null list counts as no faults.
int JtExportTest::export_part(JtkPart* part) {
  JtkEntityList* faults = nullptr;
  exported_ = exporter_->exportAssembly(part, &faults) == 1;
  faults_.clear();
  int n = faults ? faults->count() : 0;
  for (int i = 0; i < n; ++i) {
    const JtkFault* f = static_cast<const JtkFault*>(faults->at(i));
    faults_.push_back({f->getCode(), f->getSeverity(), f->getMessage().str()});
  }
  if (faults) faults->unref();
  return n;
}

bool JtExportTest::logged(const std::string& text) const {
  for (const std::string& line : exporter_->exportLog())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

double shape_area(const JtReadElement& shape) {
  double area = 0;
  for (int t = 0; t < shape.mesh.numTriangles(); ++t) {
    // Corners are not shared between triangles: each takes nine floats, x, y and z of three
    // corners.
    const float* p = &shape.mesh.xyz[9 * (size_t)t];
    double u[3], v[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = p[3 + k] - p[k];
      v[k] = p[6 + k] - p[k];
    }
    // Half the length of the cross product of two sides: legs of 3 and 4 at a right angle give 12
    // / 2 = 6.
    area += std::hypot(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]) / 2;
  }
  return area;
}

const float* shape_diffuse(const JtReadFile& file, const JtReadElement& shape) {
  const JtReadElement* material = file.attribute(shape, "Material");
  return material ? material->colours[1] : nullptr;
}

// The totals are added to, so `out` should start fresh. Its shapes point into its own file's
// elements and hold only while those stay in place. A failed read ends this function but not the
// calling test.
void JtExportTest::read_back(const char* name, JtShapesRead* out) {
  std::string error;
  ASSERT_EQ(0, jt_read_file((fs::path(dir_) / name).string(), out->file, &error)) << error;
  for (const JtReadElement& e : out->file.elements) {
    if (!e.has_mesh) continue;
    out->shapes.push_back(&e);
    out->area += shape_area(e);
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
      ++out->triangles;
      if (!e.mesh.normals.empty()) {
        const float* m = &e.mesh.normals[9 * t];
        // Only the sign matters, so the sum of the three corner normals serves as their average.
        // Shapes without normals never count as inward.
        if (n[0] * (m[0] + m[3] + m[6]) + n[1] * (m[1] + m[4] + m[7]) + n[2] * (m[2] + m[5] + m[8]) < 0) ++out->inward;
      }
    }
  }
}
