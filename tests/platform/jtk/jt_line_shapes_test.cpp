// Polyline Set and Point Set shapes: line sets encoded and read back with every coordinate bit,
// a part's line strips, points and B-rep wires written beside its mesh and read back from the
// file, and damaged counts in the element refused with a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/jtk/jt_codec.h"
#include "platform/jtk/jt_line_shapes.h"
#include "platform/jtk/jtk_exporter.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/reader/jt_line_reader.h"
#include "platform/jtk/reader/jt_reader.h"

namespace fs = std::filesystem;

namespace {

// Size of the element header: length, class, base type, object id.
const size_t kLineElementHeader = 4 + 16 + 1 + 4;

JtLineSet line_set(bool points, const std::vector<std::vector<float>>& primitives) {
  JtLineSet set;
  set.points = points;
  for (const auto& p : primitives) {
    set.xyz.insert(set.xyz.end(), p.begin(), p.end());
    set.starts.push_back(set.numVertices());
  }
  return set;
}

// Reads an encoded element's data back; returns the reader's result.
int read_back(const JtEncodedLines& encoded, std::vector<float>& xyz, std::vector<int32_t>& starts, std::string* error) {
  const std::vector<uint8_t>& bytes = encoded.element.data();
  size_t pos = kLineElementHeader;
  int rc = jt_read_line_lod(bytes.data(), bytes.size(), &pos, encoded.points, xyz, starts, error);
  if (rc == 0) {
    EXPECT_EQ(bytes.size(), pos) << "element not consumed exactly";
  }
  return rc;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

TEST(JtLineShapes, LineSetsReadBackBitForBit) {
  struct Case {
    const char* name;
    bool points;
    std::vector<std::vector<float>> primitives;
  };
  const Case cases[] = {
      {"one segment", false, {{0, 0, 0, 1, 2, 3}}},
      {"strips of several lengths with inexact values", false,
       {{0.1f, 0.2f, 0.3f, -1e-7f, 3.5e6f, 7.25f, 1, 1, 1}, {5, 5, 5, 6, 6, 6}, {-0.0f, 0, 0, 1e-30f, 2, 3, 4, 5, 6, 7, 8, 9}}},
      {"a long strip", false, {std::vector<float>(3 * 1000, 1.0f / 3.0f)}},
      {"one point", true, {{1.5f, -2.5f, 1e10f}}},
      {"points in groups", true, {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0.3f, 0.6f, 0.9f}}},
      {"no primitives", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JtLineSet set = line_set(c.points, c.primitives);
    JtEncodedLines encoded;
    jt_encode_line_set(set, encoded);
    EXPECT_EQ(set.numVertices(), encoded.n_vertices);
    EXPECT_EQ(set.numPrimitives(), encoded.n_primitives);
    std::vector<float> xyz;
    std::vector<int32_t> starts;
    std::string error;
    ASSERT_EQ(0, read_back(encoded, xyz, starts, &error)) << error;
    EXPECT_TRUE(same_bits(set.xyz, xyz));
    EXPECT_EQ(set.starts, starts);
  }
}

// Byte offset of the I32 vertex record count in an encoded element (after the three index
// packets, their hash, the bindings and the quantisation bytes).
size_t record_count_offset(const JtEncodedLines& e) {
  const std::vector<uint8_t>& b = e.element.data();
  size_t pos = kLineElementHeader + 20 + (e.points ? 8 : 12);
  std::vector<int32_t> skipped;
  for (int k = 0; k < (e.points ? 2 : 3); ++k) EXPECT_EQ(0, jt_read_int32_cdp(b.data(), b.size(), &pos, skipped));
  return pos + 4 + 8 + 4;
}

void put_i32_at(JtEncodedLines& e, size_t at, int32_t v) { memcpy(&e.element.data()[at], &v, 4); }

TEST(JtLineShapes, DamagedCountsAreRefused) {
  const size_t counts = kLineElementHeader + 20;  // face groups, primitives, vertex list (polylines)
  struct Case {
    const char* name;
    int32_t value;
    int field;  // 0 face groups, 1 primitives, 2 vertex list, 3 vertex records
    const char* message;
  };
  const Case cases[] = {
      {"face group count above its packet", 3, 0, "face group list does not hold its declared 3 entries"},
      {"primitive count above its packet", 1 << 30, 1, "primitive list does not hold its declared 1073741824 entries"},
      {"negative vertex list count", -5, 2, "vertex list does not hold its declared -5 entries"},
      {"vertex records beyond the data", 0x7fffffff, 3, "vertex record count 2147483647 beyond the data"},
      {"fewer vertex records than the list indexes", 2, 3, "unexpected unique coordinate data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JtEncodedLines encoded;
    jt_encode_line_set(line_set(false, {{0, 0, 0, 1, 1, 1, 2, 2, 2}}), encoded);
    put_i32_at(encoded, c.field == 3 ? record_count_offset(encoded) : counts + 4 * c.field, c.value);
    std::vector<float> xyz;
    std::vector<int32_t> starts;
    std::string error;
    EXPECT_EQ(-1, read_back(encoded, xyz, starts, &error));
    EXPECT_EQ(std::string("polyline set LOD: ") + c.message, error);
  }
  // A truncated element ends the read where the data ends.
  JtEncodedLines encoded;
  jt_encode_line_set(line_set(true, {{0, 0, 0}}), encoded);
  encoded.element.data().resize(encoded.element.size() - 3);
  std::vector<float> xyz;
  std::vector<int32_t> starts;
  std::string error;
  EXPECT_EQ(-1, read_back(encoded, xyz, starts, &error));
  EXPECT_EQ(0u, error.find("point set LOD: "));
}

class JtLineExport : public ::testing::Test {
 protected:
  void SetUp() override {
    JtkEntityFactory::init(1, 0, nullptr);
    char tmpl[] = "/tmp/qn_jtk_lines_XXXXXX";
    dir_ = mkdtemp(tmpl);
    exporter_ = JtkEntityFactory::createCADExporter();
    exporter_->ref();
    exporter_->setOutputDirectory(dir_.c_str());
    exporter_->setOption(JtkMONOLITHIC);
  }
  void TearDown() override {
    JtkEntityFactory::fini();
    fs::remove_all(dir_);
  }
  std::string dir_;
  JtkCADExporter* exporter_ = nullptr;
};

// A quarter circle of radius 2 about (1, 1, 0) in the z = 0 plane: a rational quadratic.
JtkXYZCurve* quarter_circle() {
  JtkXYZCurve* c = JtkEntityFactory::createXYZCurve(2, 3);
  const double knots[6] = {0, 0, 0, 1, 1, 1};
  const double w = std::sqrt(0.5);
  const double poles[12] = {3, 1, 0, 1, 3 * w, 3 * w, 0, w, 1, 3, 0, 1};
  c->setKnots(knots, 6);
  c->setControlPoints(poles, 3, 4);
  return c;
}

TEST_F(JtLineExport, StripsPointsAndWiresAreWrittenBesideTheMesh) {
  JtkPart* part = JtkEntityFactory::createPart("wires", 0, 1);
  JtkPolygonSet* square = JtkEntityFactory::createPolygonSet(0, 0, 0);
  const float quad[12] = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0};
  square->addPrimitive(quad, 4);
  part->addPolyShape(square, 0);
  // Two strips, the second red: two polyline shapes.
  JtkLineStripSet* strips = JtkEntityFactory::createLineStripSet(0, JtkShape::PER_PRIMITIVE, 0);
  const float strip_a[6] = {0, 0, 1, 4, 0, 1}, strip_b[9] = {0, 0, 2, 0, 4, 2, 4, 4, 2.5f};
  const float white[3] = {1, 1, 1}, red[3] = {1, 0, 0};
  strips->addPrimitive(strip_a, 2, nullptr, 0, white, 1);
  strips->addPrimitive(strip_b, 3, nullptr, 0, red, 1);
  part->addPolyShape(strips, 0);
  JtkPointSet* points = JtkEntityFactory::createPointSet(0, 0);
  const float p0[3] = {7, 8, 9}, p1[3] = {-1, -2, -3};
  points->addPrimitive(p0, 1);
  points->addPrimitive(p1, 1);
  part->addPolyShape(points, 0);
  JtkBrep* brep = JtkEntityFactory::createBrep(-1);
  JtkWire* wire = JtkEntityFactory::createWire(5);
  wire->addCurve(quarter_circle());
  brep->addWire(wire);
  part->setBrep(brep);
  JtkEntityList* faults = nullptr;
  ASSERT_EQ(1, exporter_->exportAssembly(part, &faults));
  EXPECT_EQ(0, faults ? faults->count() : 0);
  if (faults) faults->unref();
  for (const std::string& line : exporter_->exportLog()) EXPECT_EQ(std::string::npos, line.find("not written")) << line;

  JtReadFile f;
  std::string error;
  ASSERT_EQ(0, jt_read_file((fs::path(dir_) / "wires.jt").string(), f, &error)) << error;
  std::vector<const JtReadElement*> meshes, lines, point_sets;
  for (const JtReadElement& e : f.elements) {
    if (e.kind == "TriStripSet") meshes.push_back(&e);
    if (e.kind == "PolylineSet") lines.push_back(&e);
    if (e.kind == "PointSet") point_sets.push_back(&e);
  }
  ASSERT_EQ(1u, meshes.size());
  EXPECT_EQ(2, meshes[0]->mesh.numTriangles());  // the mesh is kept
  ASSERT_EQ(1u, point_sets.size());
  ASSERT_TRUE(point_sets[0]->has_lines);
  EXPECT_EQ((std::vector<float>{7, 8, 9, -1, -2, -3}), point_sets[0]->line_xyz);
  EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), point_sets[0]->line_starts);
  // White strip, red strip, and the wire's polyline, each with its material colour.
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ((std::vector<float>(strip_a, strip_a + 6)), lines[0]->line_xyz);
  EXPECT_EQ((std::vector<float>(strip_b, strip_b + 9)), lines[1]->line_xyz);
  const JtReadElement* red_material = f.attribute(*lines[1], "Material");
  ASSERT_NE(nullptr, red_material);
  EXPECT_EQ(1.0f, red_material->colours[1][0]);
  EXPECT_EQ(0.0f, red_material->colours[1][1]);
  // The wire: one polyline whose samples lie on the circle, from (3, 1) to (1, 3).
  const JtReadElement* arc = lines[2];
  ASSERT_EQ(2u, arc->line_starts.size());
  const size_t n = arc->line_xyz.size() / 3;
  EXPECT_EQ((size_t)kJtWireSamplesPerSpan + 1, n);
  for (size_t i = 0; i < n; ++i) {
    const float* q = &arc->line_xyz[3 * i];
    EXPECT_NEAR(2.0, std::hypot(q[0] - 1.0, q[1] - 1.0), 1e-5) << i;
    EXPECT_EQ(0.0f, q[2]);
  }
  EXPECT_NEAR(3.0, arc->line_xyz[0], 1e-6);
  EXPECT_NEAR(3.0, arc->line_xyz[3 * n - 2], 1e-6);
  // The node hints: vertex and primitive counts of the shape.
  EXPECT_EQ(3, lines[1]->n_vertices);
  EXPECT_EQ(1, lines[1]->n_polygons);
}

TEST_F(JtLineExport, AWireCurveWithoutDataIsListedNotSampled) {
  JtkPart* part = JtkEntityFactory::createPart("bare", 0, 1);
  JtkBrep* brep = JtkEntityFactory::createBrep(-1);
  JtkWire* wire = JtkEntityFactory::createWire(7);
  wire->addCurve(JtkEntityFactory::createXYZCurve(3, 4));  // no knots, no poles
  wire->addCurve(quarter_circle());
  brep->addWire(wire);
  part->setBrep(brep);
  JtkEntityList* faults = nullptr;
  ASSERT_EQ(1, exporter_->exportAssembly(part, &faults));
  ASSERT_NE(nullptr, faults);
  ASSERT_EQ(1, faults->count());
  auto* fault = static_cast<JtkFault*>(faults->at(0));
  EXPECT_EQ(0, fault->getSeverity());
  EXPECT_STREQ("B-rep wire curve 0 of wire 7 unsound, not written", fault->getMessage().getString());
  faults->unref();
  JtReadFile f;
  std::string error;
  ASSERT_EQ(0, jt_read_file((fs::path(dir_) / "bare.jt").string(), f, &error)) << error;
  int polylines = 0;
  for (const JtReadElement& e : f.elements) polylines += e.kind == "PolylineSet" ? (int)e.line_starts.size() - 1 : 0;
  EXPECT_EQ(1, polylines);  // the circle's
}

TEST_F(JtLineExport, DamagedPolylineCountInAFileIsRefused) {
  JtkPart* part = JtkEntityFactory::createPart("lines", 0, 1);
  JtkLineStripSet* strips = JtkEntityFactory::createLineStripSet(0, 0, 0);
  const float strip[6] = {0, 0, 0, 1, 1, 1};
  strips->addPrimitive(strip, 2);
  part->addPolyShape(strips, 0);
  ASSERT_EQ(1, exporter_->exportAssembly(part, nullptr));
  const fs::path path = fs::path(dir_) / "lines.jt";
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The element's class GUID, then base type and object id, then 20 bytes of versions and
  // bindings, then the face group count and the primitive count.
  JtByteWriter guid;
  guid.guid(jt_polyline_lod_guid());
  auto at = std::search(bytes.begin(), bytes.end(), guid.data().begin(), guid.data().end());
  ASSERT_NE(bytes.end(), at);
  const int32_t hostile = 100000000;
  memcpy(&*(at + 16 + 1 + 4 + 20 + 4), &hostile, 4);
  JtReadFile f;
  std::string error;
  EXPECT_EQ(-1, jt_read_bytes(bytes, f, &error));
  // The message names the scene graph's segment and the shape segment with their file offsets.
  const std::string reason = ": polyline set LOD: primitive list does not hold its declared 100000000 entries";
  EXPECT_EQ(0u, error.rfind("scene graph segment at offset ", 0)) << error;
  EXPECT_NE(std::string::npos, error.find(": segment at offset ")) << error;
  ASSERT_GE(error.size(), reason.size());
  EXPECT_EQ(reason, error.substr(error.size() - reason.size()));
}

}  // namespace
