// The exporter fixture of the JT toolkit stand-in's tests: the toolkit started, an exporter
// writing into a temporary folder that is removed afterwards, and readers of what it wrote.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/jtk/jtk_exporter.h"
#include "platform/jtk/reader/jt_reader.h"

class JtExport : public ::testing::Test {
 protected:
  void SetUp() override {
    JtkEntityFactory::init(1, 0, nullptr);
    char tmpl[] = "/tmp/qn_jtk_XXXXXX";
    dir_ = mkdtemp(tmpl);
    exporter_ = JtkEntityFactory::createCADExporter();
    exporter_->ref();
    exporter_->setOutputDirectory(dir_.c_str());
  }
  void TearDown() override {
    JtkEntityFactory::fini();
    std::filesystem::remove_all(dir_);
  }
  JtReadFile read(const std::filesystem::path& p) {
    JtReadFile f;
    std::string error;
    EXPECT_EQ(0, jt_read_file(p.string(), f, &error)) << p << ": " << error;
    return f;
  }
  // The single child of a node, by kind.
  const JtReadElement* only_child(const JtReadFile& f, const JtReadElement& e, const char* kind) {
    auto kids = f.children(e);
    EXPECT_EQ(1u, kids.size()) << e.kind;
    if (kids.size() != 1) return nullptr;
    EXPECT_EQ(kind, kids[0]->kind);
    return kids[0];
  }
  // All triangles under a part element, as written order of shapes.
  std::vector<const JtReadElement*> shapes_of(const JtReadFile& f, const JtReadElement& part) {
    std::vector<const JtReadElement*> out;
    for (const JtReadElement* c : f.children(part))
      if (c->kind == "RangeLOD")
        for (const JtReadElement* g : f.children(*f.children(*c)[0])) out.push_back(g);
    return out;
  }
  bool logged(const char* needle) const {
    for (const std::string& l : exporter_->exportLog())
      if (l.find(needle) != std::string::npos) return true;
    return false;
  }
  std::string dir_;
  JtkCADExporter* exporter_ = nullptr;
};
