// Test support: a fresh toolkit with the kernel hooks installed and an exporter writing into a
// temporary folder, and the read-back of a written part's shapes by the project's JT reader.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/jtk/jtk_exporter.h"
#include "platform/jtk/reader/jt_reader.h"
#include "platform/psk_jt/psk_jt_hooks.h"

// What the shapes of a file hold: total triangle area, triangles, triangles wound against their
// corner normals, and the shapes themselves.
struct JtShapesRead {
  JtReadFile file;
  std::vector<const JtReadElement*> shapes;
  double area = 0;
  int triangles = 0;
  int inward = 0;
};

// Area of one shape's triangles.
double shape_area(const JtReadElement& shape);
// Diffuse colour of a shape's material, or null without one.
const float* shape_diffuse(const JtReadFile& file, const JtReadElement& shape);

class JtExportTest : public ::testing::Test {
 protected:
  // Installs the hooks with `settings` (null: the defaults) and starts the toolkit.
  void start(const PskJtMeshSettings* settings);
  void SetUp() override { start(nullptr); }
  void TearDown() override;
  // Exports `part` (`exported_`: whether the exporter succeeded, `faults_`: the faults it
  // listed, in order, as code, severity and message) and answers the number of faults.
  int export_part(class JtkPart* part);
  // Whether a line of the exporter's log holds `text`.
  bool logged(const std::string& text) const;
  // Reads `<name>` back from the output folder.
  void read_back(const char* name, JtShapesRead* out);

  std::string dir_;
  JtkCADExporter* exporter_ = nullptr;
  bool started_ = false;
  bool exported_ = false;
  struct Fault {
    int code, severity;
    std::string message;
  };
  std::vector<Fault> faults_;
};
