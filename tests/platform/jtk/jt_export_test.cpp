// Exporter round trips: models written as JT 9.5 files and read back with the project's reader
// (structure, names, transforms, colours, properties, triangle coordinates bit for bit), the
// file structures (one file, per part, full shatter, custom names), and failures reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/jtk/jtk_exporter.h"
#include "platform/jtk/jtk_kernel_seam.h"
#include "platform/jtk/reader/jt_placements.h"
#include "platform/jtk/reader/jt_reader.h"
#include "jt_cases.h"
#include "jt_export_fixture.h"

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// A unit-free box of integer corners as 6 quads in a polygon set (per-facet normals), so that
// coordinates compare exactly.
JtkPart* box_part(const char* name, float size, const float* rgb = nullptr) {
  // The box runs from the origin to (size, size, size). The corners of each quad are listed so
  // that the right-hand rule gives the normal in the same row: the first quad goes from (0,0,0) by
  // (0,s,0) to (s,s,0), which faces -z. A changed quad must keep this agreement, or its winding
  // and its normal point opposite ways.
  JtkPart* part = JtkEntityFactory::createPart(name, 0, 1);
  JtkPolygonSet* faces = JtkEntityFactory::createPolygonSet(JtkShape::PER_FACET, 0, 0);
  const float s = size;
  const float quads[6][12] = {
      {0, 0, 0, 0, s, 0, s, s, 0, s, 0, 0}, {0, 0, s, s, 0, s, s, s, s, 0, s, s},
      {0, 0, 0, s, 0, 0, s, 0, s, 0, 0, s}, {0, s, 0, 0, s, s, s, s, s, s, s, 0},
      {0, 0, 0, 0, 0, s, 0, s, s, 0, s, 0}, {s, 0, 0, s, s, 0, s, s, s, s, 0, s}};
  const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
  for (int f = 0; f < 6; ++f) faces->addPrimitive(quads[f], 4, normals[f], 1);
  // Without a colour the faces get no material set at all, rather than a default one.
  if (rgb) {
    JtkMaterial* m = JtkEntityFactory::createMaterial(1);
    float rgba[4] = {rgb[0], rgb[1], rgb[2], 1};
    m->setDiffuseColour(rgba, 3, 3);
    faces->setMaterial(m);
  }
  part->addPolyShape(faces, 0);
  part->setUnits(JtkMILLIMETERS);
  return part;
}

JtkTransform* translation(float x, float y, float z) {
  // Row-vector layout: the translation sits in elements 12 to 14, which is where the tests look
  // for it in the matrices they read back.
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
  return JtkEntityFactory::createTransform(m);
}

TEST_F(JtExport, SinglePartKeepsNamesUnitsColourAndEveryCoordinate) {
  const float red[3] = {1, 0, 0};
  JtkPart* part = box_part("bolt", 10, red);
  // Replaces the millimetres box_part has set, so reading back inches shows that the last unit set
  // is the one written.
  part->setUnits(JtkINCHES);
  part->ref();
  exporter_->setOption(JtkMONOLITHIC);
  // The export points this at a list of faults, and the test releases the list with unref once it
  // has read it.
  JtkEntityList* faults = nullptr;
  ASSERT_EQ(1, exporter_->exportAssembly(part, &faults));
  EXPECT_EQ(0, faults->count());
  faults->unref();
  JtReadFile f = read(fs::path(dir_) / "bolt.jt");
  EXPECT_EQ(9, f.major);
  EXPECT_EQ(5, f.minor);
  EXPECT_EQ(0, f.version_text.compare(0, 15, "Version 9.5 JT "));
  // only_child gives null, after recording a failure, when the node does not have exactly one
  // child; hence the null check before p is used.
  const JtReadElement* p = only_child(f, f.root(), "Part");
  ASSERT_NE(nullptr, p);
  EXPECT_EQ("bolt", p->name());
  EXPECT_EQ("Inches", p->property("JT_PROP_MEASUREMENT_UNITS")->text);
  auto shapes = shapes_of(f, *p);
  ASSERT_EQ(1u, shapes.size());
  const JtReadElement* s = shapes[0];
  ASSERT_TRUE(s->has_mesh);
  // Six quads of two triangles each.
  ASSERT_EQ(12, s->mesh.numTriangles());
  // The first quad (0,0,0)(0,10,0)(10,10,0)(10,0,0) fans into two triangles from its first corner;
  // the reader gives triangles in decoding order, each starting at any corner (winding kept).
  const float expected[2][9] = {{0, 0, 0, 0, 10, 0, 10, 10, 0}, {0, 0, 0, 10, 10, 0, 10, 0, 0}};
  for (const auto& tri : expected) {
    // A match is sought at each of the three rotations: with r = 1 the expected corners 0, 1, 2
    // are compared with the mesh's corners 1, 2, 0. The cyclic order is kept, so a triangle wound
    // the other way does not match, and asking for exactly one match also catches a triangle
    // written twice.
    int found = 0;
    for (int t = 0; t < s->mesh.numTriangles(); ++t)
      for (int r = 0; r < 3; ++r) {
        bool same = true;
        for (int c = 0; c < 3; ++c) same = same && memcmp(&tri[3 * c], &s->mesh.xyz[9 * t + 3 * ((c + r) % 3)], 12) == 0;
        if (!same) continue;
        ++found;
        // The matched triangle must have the bottom face's normal, z = -1, at all three corners.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(-1.0f, s->mesh.normals[9 * t + 3 * c + 2]);
      }
    EXPECT_EQ(1, found);
  }
  const JtReadElement* m = f.attribute(*s, "Material");
  ASSERT_NE(nullptr, m);
  // Index 1 of colours is where the diffuse colour set in box_part comes back.
  EXPECT_EQ(1.0f, m->colours[1][0]);
  EXPECT_EQ(0.0f, m->colours[1][1]);
  EXPECT_EQ(12, s->n_polygons);
  // Vertex counts are the records written: the box's 8 corners, each shared by its faces.
  EXPECT_EQ(8, s->n_vertices);
  EXPECT_EQ(8, f.root().n_vertices);
  // The root's bounds cover the box: its top is at z = 10, the size passed in.
  EXPECT_EQ(10.0f, f.root().box.hi[2]);
}

TEST_F(JtExport, AssemblyInstancesShareOnePartAndKeepTheirTransforms) {
  JtkAssembly* root = JtkEntityFactory::createAssembly("Root");
  root->ref();
  JtkPart* part = box_part("Box", 1);
  for (int i = 0; i < 2; ++i) {
    JtkInstance* inst = JtkEntityFactory::createInstance(part);
    inst->setName(i == 0 ? "Box_1" : "Box_2");
    // These offsets are exact in a float, so the doubles read back can be compared for equality.
    inst->setTransform(translation(200.0f * i, -25.0f, 15.5f));
    root->addChild(inst);
  }
  exporter_->setOption(JtkMONOLITHIC);
  ASSERT_EQ(1, exporter_->exportAssembly(root));
  ASSERT_EQ(1u, exporter_->writtenFiles().size());
  JtReadFile f = read(fs::path(dir_) / "Root.jt");
  const JtReadElement* asm_node = only_child(f, f.root(), "MetaData");
  ASSERT_NE(nullptr, asm_node);
  EXPECT_EQ("Root", asm_node->name());
  // The stored name property has a suffix that name() leaves off: "Root.asm;0;0:" against "Root".
  EXPECT_EQ("Root.asm;0;0:", asm_node->property("JT_PROP_NAME")->text);
  auto instances = f.children(*asm_node);
  ASSERT_EQ(2u, instances.size());
  EXPECT_EQ(instances[0]->target, instances[1]->target);  // one shared part
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ("Instance", instances[i]->kind);
    EXPECT_EQ(i == 0 ? "Box_1" : "Box_2", instances[i]->name());
    const JtReadElement* t = f.attribute(*instances[i], "Transform");
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(200.0 * i, t->matrix[12]);
    EXPECT_EQ(-25.0, t->matrix[13]);
    EXPECT_EQ(15.5, t->matrix[14]);
    EXPECT_EQ(1.0, t->matrix[15]);
  }
  EXPECT_EQ("Box", f.byId(instances[0]->target)->name());
}

TEST_F(JtExport, PropertiesOfEveryTypeReachTheGraphAndThePartMetadata) {
  JtkAssembly* root = JtkEntityFactory::createAssembly("Root");
  root->ref();
  // The last letter takes two bytes in UTF-8, to show that text outside ASCII comes back byte for
  // byte.
  root->addAttrib(JtkEntityFactory::createProperty("OWNER", "caf\xC3\xA9"));
  root->addAttrib(JtkEntityFactory::createProperty("COUNT", 7));
  root->addAttrib(JtkEntityFactory::createProperty("RATIO", 0.25f));
  JtkDate d;
  d.year = 2026;
  d.month = 12;
  d.day = 16;
  d.hour = 3;
  root->addAttrib(JtkEntityFactory::createProperty("STAMP", d));
  JtkPart* part = box_part("Box", 1);
  part->addAttrib(JtkEntityFactory::createProperty("MATERIAL", "Steel"));
  part->addAttrib(JtkEntityFactory::createProperty("DENSITY", 7.85f));
  // The mass is set by a call of its own and not as a property, yet it must come back beside the
  // part's properties, under the key MASS.
  part->setMass(2.5);
  root->addChild(part);
  exporter_->setOption(JtkMONOLITHIC);
  ASSERT_EQ(1, exporter_->exportAssembly(root));
  JtReadFile f = read(fs::path(dir_) / "Root.jt");
  const JtReadElement* a = only_child(f, f.root(), "MetaData");
  EXPECT_EQ("caf\xC3\xA9", a->property("OWNER")->text);
  EXPECT_EQ(7, a->property("COUNT")->integer);
  EXPECT_EQ(0.25f, a->property("RATIO")->real);
  ASSERT_EQ(JtValue::kDate, a->property("STAMP")->type);
  // Index 0 of the date is the year and index 3 the hour.
  EXPECT_EQ(2026, a->property("STAMP")->date[0]);
  EXPECT_EQ(3, a->property("STAMP")->date[3]);
  const JtReadElement* p = only_child(f, *a, "Part");
  EXPECT_EQ("Steel", p->meta("MATERIAL")->text);
  EXPECT_EQ(7.85f, p->meta("DENSITY")->real);
  EXPECT_EQ(2.5f, p->meta("MASS")->real);
  EXPECT_EQ(nullptr, p->property("MATERIAL"));  // part properties live in its metadata
}

TEST_F(JtExport, LayersAndLayerFiltersAreInTheMetadataWhereReadersLook) {
  JtkAssembly* root = JtkEntityFactory::createAssembly("Root");
  root->ref();
  JtkPart* part = box_part("Box", 1);
  part->addAttrib(JtkEntityFactory::createProperty("MATERIAL", "Steel"));
  root->addChild(part);
  JtkPart* plain = box_part("Plain", 2);  // on no layer
  root->addChild(plain);
  JtkLayerManager* lm = JtkEntityFactory::getLayerManager();
  // Layers are asked for by number, and layer 5 again further down for the filters. The part ends
  // up on two layers, which its metadata gives as one text, "3,5".
  ASSERT_EQ(1, lm->putOnLayer(part, lm->createLayer(3)));
  ASSERT_EQ(1, lm->putOnLayer(part, lm->createLayer(5)));
  // The expected keys number the filters in the order of these calls: "Visible" is LAYERFILTER001
  // and "All" is LAYERFILTER002. Swapping the two would break the checks below.
  JtkLayerFilter* visible = lm->getLayerFilter(root, "Visible");
  ASSERT_EQ(1, lm->addLayerToFilter(visible, lm->createLayer(1)));
  ASSERT_EQ(1, lm->addLayerToFilter(visible, lm->createLayer(5)));
  JtkLayerFilter* all = lm->getLayerFilter(root, "All");
  for (int n : {1, 3, 5}) ASSERT_EQ(1, lm->addLayerToFilter(all, lm->createLayer(n)));
  ASSERT_EQ(1, lm->setDefaultFilter(visible));
  // The same model goes out twice, first as one file and then with the parts in files of their
  // own; the assembly's layer data must be in Root.jt both times.
  for (int structure : {JtkMONOLITHIC, JtkPER_PART}) {
    exporter_->setOption(structure);
    ASSERT_EQ(1, exporter_->exportAssembly(root)) << structure;
    JtReadFile f = read(fs::path(dir_) / "Root.jt");
    const JtReadElement* a = only_child(f, f.root(), "MetaData");
    ASSERT_NE(nullptr, a);
    struct Key {
      const char* key;
      const char* value;
    };
    const Key root_keys[] = {{"LAYERFILTER001::", "Visible=1,5"}, {"LAYERFILTER002::", "All=1,3,5"},
                             {"ACTIVELAYERFILTER::", "Visible"}};
    for (const Key& k : root_keys) {
      ASSERT_NE(nullptr, a->meta(k.key)) << k.key << " " << structure;
      EXPECT_EQ(JtValue::kString, a->meta(k.key)->type) << k.key;
      EXPECT_EQ(k.value, a->meta(k.key)->text) << k.key;
    }
    EXPECT_EQ(nullptr, a->meta("LAYER::"));  // the assembly is on no layer
    // The part, in this file or in its own.
    JtReadFile part_file = structure == JtkMONOLITHIC ? f : read(fs::path(dir_) / "Root" / "Box.jt");
    const JtReadElement* p = nullptr;
    const JtReadElement* q = nullptr;
    // p points into part_file and q into f, so both have to stay alive until the checks below are
    // done.
    for (const JtReadElement& e : part_file.elements)
      if (e.kind == "Part" && e.name() == "Box") p = &e;
    // Plain is looked for in the one-file export alone; in the other structure q stays null and
    // its check is passed over.
    if (structure == JtkMONOLITHIC)
      for (const JtReadElement& e : f.elements)
        if (e.kind == "Part" && e.name() == "Plain") q = &e;
    ASSERT_NE(nullptr, p) << structure;
    ASSERT_NE(nullptr, p->meta("LAYER::"));
    EXPECT_EQ("3,5", p->meta("LAYER::")->text);
    EXPECT_EQ("Steel", p->meta("MATERIAL")->text);  // with its other properties
    EXPECT_EQ("3,5", p->property("LAYER::")->text);  // still a scene-graph property too
    if (q) {
      EXPECT_EQ(nullptr, q->meta("LAYER::"));
    }
  }
}

TEST_F(JtExport, FacetColoursBecomeOneShapePerColour) {
  JtkPart* part = JtkEntityFactory::createPart("strips");
  part->ref();
  JtkTriStripSet* strips = JtkEntityFactory::createTriStripSet(JtkShape::PER_VERTEX, JtkShape::PER_FACET, 0);
  // A strip of four vertices: triangles (0,1,2) and (2,1,3), both facing +z.
  float v[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  float n[3] = {0, 0, 1};
  // Two colours for two facets: red for the first triangle, blue for the second. As they differ,
  // the one strip set must come out as two shapes, in the order of the facets.
  float c[6] = {1, 0, 0, 0, 0, 1};
  ASSERT_EQ(1, strips->addPrimitive(v, 4, n, 1, c, 2));
  part->addPolyShape(strips);
  exporter_->setOption(JtkMONOLITHIC);
  ASSERT_EQ(1, exporter_->exportAssembly(part));
  JtReadFile f = read(fs::path(dir_) / "strips.jt");
  auto shapes = shapes_of(f, *only_child(f, f.root(), "Part"));
  ASSERT_EQ(2u, shapes.size());
  EXPECT_EQ(1.0f, f.attribute(*shapes[0], "Material")->colours[1][0]);
  EXPECT_EQ(1.0f, f.attribute(*shapes[1], "Material")->colours[1][2]);
  // Vertices 1, 2, 3 in plain order would face -z, so the expected order is 2, 1, 3: (0,1,0),
  // (1,0,0), (1,1,0).
  const float second[9] = {0, 1, 0, 1, 0, 0, 1, 1, 0};  // odd triangle swapped to keep facing +z
  EXPECT_EQ(0, memcmp(second, shapes[1]->mesh.xyz.data(), sizeof second));
}

TEST_F(JtExport, CylinderSetsAreTessellatedOnTheirRadius) {
  JtkPart* part = JtkEntityFactory::createPart("pin");
  part->ref();
  JtkCylinderSet* cyl = JtkEntityFactory::createCylinderSet(0, 0);
  // The base centre is (1,2,3). The five numbers after it are the axis vector (0,0,10), which
  // makes the height 10, and two radii of 2.
  float base[3] = {1, 2, 3}, axis_radii[5] = {0, 0, 10, 2, 2};
  ASSERT_EQ(1, cyl->addCylinder(base, 3, axis_radii, 5, nullptr, 0));
  part->addPolyShape(cyl);
  exporter_->setOption(JtkMONOLITHIC);
  ASSERT_EQ(1, exporter_->exportAssembly(part));
  JtReadFile f = read(fs::path(dir_) / "pin.jt");
  auto shapes = shapes_of(f, *only_child(f, f.root(), "Part"));
  ASSERT_EQ(1u, shapes.size());
  const JtTriangleMesh& m = shapes[0]->mesh;
  EXPECT_EQ(4 * 24, m.numTriangles());  // two side triangles and two cap triangles per segment
  double area = 0;
  for (int t = 0; t < m.numTriangles(); ++t) {
    const float* p = &m.xyz[9 * t];
    for (int c = 0; c < 3; ++c) {
      // The distance from the axis, which passes through x = 1, y = 2. A vertex is either the
      // centre of a cap or on the rim; a distance in between would mean a wrong radius.
      double r = std::hypot(p[3 * c] - 1.0, p[3 * c + 1] - 2.0);
      bool on_axis = r < 1e-6, on_rim = std::fabs(r - 2.0) < 1e-5;
      EXPECT_TRUE(on_axis || on_rim) << r;
    }
    double u[3], w[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = p[3 + k] - p[k];
      w[k] = p[6 + k] - p[k];
    }
    // Half the length of the cross product of two edges is the triangle's area.
    area += 0.5 * std::sqrt(std::pow(u[1] * w[2] - u[2] * w[1], 2) + std::pow(u[2] * w[0] - u[0] * w[2], 2) +
                            std::pow(u[0] * w[1] - u[1] * w[0], 2));
  }
  // The inscribed 24-gon: side 2 n r sin(pi/n) h, caps n r^2 sin(2 pi/n).
  const double n = 24, pi = 3.14159265358979;
  // With radius 2 and height 10 the sides give about 125.31 and the caps 24.85, together 150.15. A
  // true cylinder has about 150.80, so a tolerance of 0.001 also tells another number of segments
  // apart.
  double expected = 2 * n * 2 * std::sin(pi / n) * 10 + n * 4 * std::sin(2 * pi / n);
  EXPECT_NEAR(expected, area, 1e-3);
}

TEST_F(JtExport, ObjectsTheFileCannotCarryAreListedNotDropped) {
  JtkPart* part = box_part("body", 1);
  part->ref();
  part->setXTBody(42);
  // The second body is added to the first and does not replace it: the log and the count below
  // both speak of two.
  part->addXTBody(43);
  JtkEntityFactory::createPMI(JtkPMI_NOTE, part);
  exporter_->setOption(JtkMONOLITHIC);
  JtkEntityList* faults = nullptr;
  // A fault of severity 0 does not fail the export: it still returns 1, and the polygon faces are
  // written as usual.
  ASSERT_EQ(1, exporter_->exportAssembly(part, &faults));
  EXPECT_TRUE(logged("2 XT body(ies) kept in the model"));
  EXPECT_FALSE(logged("PMI"));  // written into the part's PMI segment
  ASSERT_EQ(1, faults->count());
  for (int i = 0; i < faults->count(); ++i) {
    auto* fault = static_cast<JtkFault*>(faults->at(i));
    EXPECT_EQ(0, fault->getSeverity());
    EXPECT_STREQ("body", fault->getContextString().getString());
  }
  faults->unref();
  EXPECT_EQ(2, part->numXTBodies());  // still in the model
  JtReadFile f = read(fs::path(dir_) / "body.jt");
  EXPECT_EQ(12, shapes_of(f, *only_child(f, f.root(), "Part"))[0]->mesh.numTriangles());
}

TEST_F(JtExport, RequestedVersionIsLoggedOnceAndTheFileStaysNinePointFive) {
  JtkPart* part = box_part("v", 1);
  part->ref();
  exporter_->setOption(20);
  // Setting the structure afterwards does not cancel the version request: its line is still
  // expected in the log, once.
  exporter_->setOption(JtkMONOLITHIC);
  ASSERT_EQ(1, exporter_->exportAssembly(part));
  int lines = 0;
  // The comparison adds 0 or 1, which counts the matching lines.
  for (const std::string& l : exporter_->exportLog()) lines += l.find("10.1 requested") != std::string::npos;
  EXPECT_EQ(1, lines);
  EXPECT_EQ(5, read(fs::path(dir_) / "v.jt").minor);
}

// An assembly with a sub-assembly; the part sits twice under the sub-assembly.
JtkAssembly* two_level(JtkPart** part_out) {
  // The bolt is one part with two instances, at x = 0 and x = 5 in the sub-assembly, which itself
  // sits at z = 100. The caller takes the reference on the returned root. part_out may be null
  // when the part is not needed.
  JtkAssembly* root = JtkEntityFactory::createAssembly("top");
  JtkAssembly* sub = JtkEntityFactory::createAssembly("sub");
  JtkPart* part = box_part("bolt", 2);
  for (int i = 0; i < 2; ++i) {
    JtkInstance* inst = JtkEntityFactory::createInstance(part);
    inst->setTransform(translation(5.0f * i, 0, 0));
    sub->addChild(inst);
  }
  JtkInstance* sub_inst = JtkEntityFactory::createInstance(sub);
  sub_inst->setTransform(translation(0, 0, 100));
  root->addChild(sub_inst);
  if (part_out) *part_out = part;
  return root;
}

// The order of files matters, since the list is compared as it stands with what the exporter says
// it wrote. An empty reference means that no reference is looked for.
struct StructureCase {
  int option;
  std::vector<std::string> files;      // relative to the output folder, root first
  std::string reference;               // file name the root file uses for the part (or "")
};

// Joins the exporter fixture with a test parameter, so that SetUp gives each structure a new
// folder and a new exporter.
class JtStructure : public JtExport, public ::testing::WithParamInterface<StructureCase> {};

TEST_P(JtStructure, FilesLandWhereTheStructureSays) {
  const StructureCase& c = GetParam();
  JtkAssembly* root = two_level(nullptr);
  root->ref();
  exporter_->setOption(c.option);
  ASSERT_EQ(1, exporter_->exportAssembly(root));
  std::vector<std::string> written;
  for (const std::string& w : exporter_->writtenFiles()) written.push_back(fs::path(w).lexically_relative(dir_).string());
  EXPECT_EQ(c.files, written);
  // Every file reads back; the bolt's mesh lives in exactly one of them.
  int meshes = 0;
  std::vector<std::string> references;
  for (const std::string& w : exporter_->writtenFiles()) {
    JtReadFile f = read(w);
    for (const JtReadElement& e : f.elements) {
      // The flag adds 0 or 1. The bolt is used twice, but its mesh may be written once, in
      // whichever file holds the part.
      meshes += e.has_mesh;
      // Element 0 is left out; the other partitions stand for other files. References from all
      // written files are pooled, so finding the expected one in any of them is enough.
      if (e.kind == "Partition" && e.id != 0) references.push_back(e.file_name);
    }
  }
  EXPECT_EQ(1, meshes);
  if (!c.reference.empty()) {
    EXPECT_NE(references.end(), std::find(references.begin(), references.end(), c.reference));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Structures, JtStructure,
    ::testing::Values(StructureCase{JtkMONOLITHIC, {"top.jt"}, ""},
                      StructureCase{JtkPER_PART, {"top.jt", "top/bolt.jt"}, "./top/bolt.jt"},
                      StructureCase{JtkFULL_SHATTER, {"top.jt", "sub.jt", "bolt.jt"}, "./sub.jt"}));

// The model translated beside its own input, named after it: the per-part folder's name is the
// input file's. The file stays untouched and the parts go into a folder of another name that the
// assembly file references.
TEST_F(JtExport, PerPartFolderNamedLikeAnExistingFileTakesAnotherName) {
  // The root is called "top", so a regular file of that name stands just where the folder for the
  // parts would go.
  const fs::path input = fs::path(dir_) / "top";
  { std::ofstream(input) << "the input model"; }
  JtkAssembly* root = two_level(nullptr);
  root->ref();
  exporter_->setOption(JtkPER_PART);
  ASSERT_EQ(1, exporter_->exportAssembly(root));
  // Read again after the export, to show that the exporter neither replaced nor emptied it.
  std::ifstream kept(input);
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ("the input model", text);
  ASSERT_TRUE(fs::is_regular_file(fs::path(dir_) / "top_parts" / "bolt.jt"));
  JtReadFile f = read(fs::path(dir_) / "top.jt");
  bool referenced = false;
  for (const JtReadElement& e : f.elements) referenced |= e.kind == "Partition" && e.file_name == "./top_parts/bolt.jt";
  EXPECT_TRUE(referenced);
}

TEST_F(JtExport, PerPartReferencesKeepPlacementsInTheAssemblyFile) {
  JtkAssembly* root = two_level(nullptr);
  root->ref();
  exporter_->setOption(JtkPER_PART);
  ASSERT_EQ(1, exporter_->exportAssembly(root));
  JtReadFile f = read(fs::path(dir_) / "top.jt");
  const JtReadElement* top = only_child(f, f.root(), "MetaData");
  const JtReadElement* sub_inst = only_child(f, *top, "Instance");
  // The sub-assembly's instance carries the z = 100 from two_level, and the bolts under it keep
  // their own offsets, so a full placement is found by going down the tree.
  EXPECT_EQ(100.0, f.attribute(*sub_inst, "Transform")->matrix[14]);
  const JtReadElement* sub = f.byId(sub_inst->target);
  auto bolts = f.children(*sub);
  ASSERT_EQ(2u, bolts.size());
  EXPECT_EQ(bolts[0]->target, bolts[1]->target);
  // Both bolt instances point at one partition that stands for the part's file. It has no children
  // here but carries the part's name and its bounds (the box has size 2), so both can be known
  // without opening that file.
  const JtReadElement* ref = f.byId(bolts[0]->target);
  EXPECT_EQ("Partition", ref->kind);
  EXPECT_EQ("./top/bolt.jt", ref->file_name);
  EXPECT_TRUE(ref->children.empty());
  EXPECT_EQ("bolt", ref->name());
  EXPECT_EQ(2.0f, ref->box.hi[0]);
  EXPECT_EQ(5.0, f.attribute(*bolts[1], "Transform")->matrix[12]);
  JtReadFile part_file = read(fs::path(dir_) / "top" / "bolt.jt");
  EXPECT_EQ("bolt", only_child(part_file, part_file.root(), "Part")->name());
}

// Placements as callers make them: a node's first use is the node itself with its transform,
// further uses are instances with theirs. Every use must land where its caller placed it once a
// JT reader composes the file (instance transform, then the placed node's own, down the tree).
JtkTransform* placement(double quarter_turns_about_z, float x, float y, float z) {
  // The cosine of pi / 2 comes out as about 6e-17 and not as 0. The next line sets whatever is
  // smaller than 0.5 to 0, so that matrices can be compared exactly; this suits whole quarter
  // turns, the values the tests pass.
  const float c = (float)std::cos(quarter_turns_about_z * M_PI / 2), s = (float)std::sin(quarter_turns_about_z * M_PI / 2);
  const float rc = std::fabs(c) < 0.5f ? 0 : c, rs = std::fabs(s) < 0.5f ? 0 : s;  // exact quarter turns
  float m[16] = {rc, rs, 0, 0, -rs, rc, 0, 0, 0, 0, 1, 0, x, y, z, 1};
  return JtkEntityFactory::createTransform(m);
}

// Uses the node first directly under `parent`, then through instances; one transform a use.
void place_uses(JtkHierarchy* parent, JtkHierarchy* node, const std::vector<JtkTransform*>& uses) {
  // uses must hold at least one transform, since the first is read without a check. It goes on the
  // node itself and the others on instances, so a node used more than once carries a placement of
  // its own while it is also shared. That mix is what the placement tests are about.
  node->setTransform(uses[0]);
  parent->addChild(node);
  for (size_t i = 1; i < uses.size(); ++i) {
    JtkInstance* inst = JtkEntityFactory::createInstance(node);
    inst->setTransform(uses[i]);
    parent->addChild(inst);
  }
}

// World placement expected for a use: quarter turns about z, then a translation.
struct ExpectedUse {
  const char* part;
  int quarter_turns;
  double x, y, z;
};

// assembly is handed to placement_assembly, and uses must list the world placements of the model
// built there; a change to one needs the same change to the other. what appears in failure
// messages.
struct PlacementCase {
  const char* what;
  int assembly;  // 0 part used once, 1 part used three times, 2 sub-assembly twice with a part twice
  std::vector<ExpectedUse> uses;
};

// Builds the model for a PlacementCase by its number; a number other than 0, 1 or 2 gives a root
// without children. The root comes back with no reference taken here, so the caller takes it.
JtkAssembly* placement_assembly(int kind) {
  JtkAssembly* root = JtkEntityFactory::createAssembly("top");
  JtkPart* bolt = box_part("bolt", 1);
  if (kind == 0) place_uses(root, bolt, {placement(0, 10, 0, 0)});
  if (kind == 1) place_uses(root, bolt, {placement(0, 10, 0, 0), placement(0, 0, 20, 0), placement(1, 0, 0, 30)});
  if (kind == 2) {
    // Two bolts in a sub-assembly that is itself used twice make four bolts in the world, two of
    // them turned along with the sub-assembly.
    JtkAssembly* sub = JtkEntityFactory::createAssembly("sub");
    place_uses(sub, bolt, {placement(0, 10, 0, 0), placement(0, 0, 20, 0)});
    place_uses(root, sub, {placement(0, 100, 0, 0), placement(1, 0, 100, 0)});
  }
  return root;
}

// Rows of a rotation by quarter turns about z, then the translation: row-vector convention.
std::array<double, 16> expected_matrix(const ExpectedUse& u) {
  // Brings the turns into 0 to 3, negative ones too: -1 % 4 is -1 in C++, and (-1 + 4) % 4 = 3.
  // The tables then give exact zeros and ones, free of the rounding of cos and sin.
  const int q = ((u.quarter_turns % 4) + 4) % 4;
  const double c[4] = {1, 0, -1, 0}, s[4] = {0, 1, 0, -1};
  return {c[q], s[q], 0, 0, -s[q], c[q], 0, 0, 0, 0, 1, 0, u.x, u.y, u.z, 1};
}

// The parameter is the structure option: however the model is split into files, the expected
// placements are the same.
class JtPlacements : public JtExport, public ::testing::WithParamInterface<int> {};

TEST_P(JtPlacements, EveryUseLandsWhereItsCallerPlacedIt) {
  // Sub-assembly uses: (100,0,0) unturned and a quarter turn then (0,100,0); bolt uses in it:
  // (10,0,0) and (0,20,0). A quarter turn maps (10,0,0) to (0,10,0) and (0,20,0) to (-20,0,0).
  const PlacementCase cases[] = {
      {"part used once", 0, {{"bolt", 0, 10, 0, 0}}},
      {"part used three times", 1, {{"bolt", 0, 10, 0, 0}, {"bolt", 0, 0, 20, 0}, {"bolt", 1, 0, 0, 30}}},
      {"sub-assembly used twice holding a part used twice",
       2,
       {{"bolt", 0, 110, 0, 0}, {"bolt", 0, 100, 20, 0}, {"bolt", 1, 0, 110, 0}, {"bolt", 1, -20, 100, 0}}},
  };
  // The last use of the third case, worked through: the quarter turn takes the bolt's (0,20,0) to
  // (-20,0,0), and adding the sub-assembly's (0,100,0) gives (-20,100,0). The matrix also keeps
  // the quarter turn, which comes from the sub-assembly, as the bolt itself is not turned.
  for (const PlacementCase& c : cases) {
    JtkAssembly* root = placement_assembly(c.assembly);
    root->ref();
    exporter_->setOption(GetParam());
    ASSERT_EQ(1, exporter_->exportAssembly(root)) << c.what;
    JtPlacementWalk walk;
    std::string error;
    ASSERT_EQ(0, jt_walk_part_placements((fs::path(dir_) / "top.jt").string(), true, walk, &error)) << error;
    std::vector<std::array<double, 16>> got, want;
    for (const JtPartPlacement& p : walk.placements) {
      EXPECT_EQ("bolt", p.name) << c.what;
      std::array<double, 16> m;
      std::copy(p.matrix, p.matrix + 16, m.begin());
      got.push_back(m);
    }
    for (const ExpectedUse& u : c.uses) want.push_back(expected_matrix(u));
    // The order in which the walk meets the parts does not matter, so both lists are sorted.
    // expected_matrix makes -0.0 where it negates a zero sine; doubles compare by value, so that
    // equals 0 both in the sort and in the check.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, got) << c.what << ", structure " << GetParam();
    EXPECT_EQ((long)c.uses.size(), walk.n_placements);
    // A second walk with the flag off: the count must not depend on the flag, and no file may be
    // listed as unreadable.
    JtPlacementWalk counted;
    ASSERT_EQ(0, jt_walk_part_placements((fs::path(dir_) / "top.jt").string(), false, counted, &error));
    EXPECT_EQ((long)c.uses.size(), counted.n_placements) << c.what;
    EXPECT_TRUE(counted.unreadable.empty());
    // The root belongs to this case and is released here. The folder is emptied because the next
    // case writes top.jt again, and its files must not be mixed with these.
    root->unref();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
}

INSTANTIATE_TEST_SUITE_P(Structures, JtPlacements, ::testing::Values(JtkMONOLITHIC, JtkPER_PART, JtkFULL_SHATTER));

TEST_F(JtExport, UnsharedNodesKeepTheirTransformAndNoInstance) {
  // A part used once stays a Part (or its file's reference) carrying its own transform.
  for (int structure : {JtkMONOLITHIC, JtkPER_PART}) {
    // Kind 0 has one bolt, placed directly at x = 10.
    JtkAssembly* root = placement_assembly(0);
    root->ref();
    exporter_->setOption(structure);
    ASSERT_EQ(1, exporter_->exportAssembly(root));
    JtReadFile f = read(fs::path(dir_) / "top.jt");
    const JtReadElement* top = only_child(f, f.root(), "MetaData");
    // With nothing shared no instance is needed: the transform is on the part itself, or on the
    // partition that stands for the part's file.
    const JtReadElement* use = only_child(f, *top, structure == JtkMONOLITHIC ? "Part" : "Partition");
    ASSERT_NE(nullptr, use);
    EXPECT_EQ(10.0, f.attribute(*use, "Transform")->matrix[12]);
    root->unref();
  }
}

TEST_F(JtExport, ASharedNodeCarriesNoPlacementAndItsDirectUseIsAnInstance) {
  for (int structure : {JtkMONOLITHIC, JtkPER_PART}) {
    // Kind 1 gives the bolt a transform as a direct child and adds two instances of it. Left on
    // the shared node, that (10,0,0) would apply to the instances as well, and the second use
    // would land at (10,20,0) in place of (0,20,0).
    JtkAssembly* root = placement_assembly(1);
    root->ref();
    exporter_->setOption(structure);
    ASSERT_EQ(1, exporter_->exportAssembly(root));
    JtReadFile f = read(fs::path(dir_) / "top.jt");
    auto uses = f.children(*only_child(f, f.root(), "MetaData"));
    ASSERT_EQ(3u, uses.size());
    const double x[3] = {10, 0, 0}, y[3] = {0, 20, 0};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ("Instance", uses[i]->kind);
      EXPECT_EQ(uses[0]->target, uses[i]->target);
      const JtReadElement* t = f.attribute(*uses[i], "Transform");
      ASSERT_NE(nullptr, t) << i;
      EXPECT_EQ(x[i], t->matrix[12]);
      EXPECT_EQ(y[i], t->matrix[13]);
    }
    // The use that was a direct child in the model has become an instance, and takes the part's
    // name.
    EXPECT_EQ("bolt", uses[0]->name());
    const JtReadElement* shared = f.byId(uses[0]->target);
    EXPECT_EQ(structure == JtkMONOLITHIC ? "Part" : "Partition", shared->kind);
    // The shared node must have no transform of its own, since a reader would add it to all three
    // uses.
    EXPECT_EQ(nullptr, f.attribute(*shared, "Transform"));
    root->unref();
  }
}

TEST_F(JtExport, RootFileFollowsTheRootsNameUnlessTheStructureIsCustom) {
  // A JT file name on the root names the file in the custom structure only; every file ends
  // in ".jt", a ".JT" ending included.
  struct Case {
    // Set on the exporter in this order; JtkCUSTOM comes on top of a file structure and does not
    // replace it.
    std::vector<int> options;
    const char* root_name;
    const char* root_file_name;  // set on the root, or null
    std::vector<std::string> files;
  } cases[] = {
      {{JtkPER_PART}, "asm1", "asm", {"asm1.jt", "asm1/bolt.jt"}},
      {{JtkFULL_SHATTER}, "asm1", "asm.jt", {"asm1.jt", "bolt.jt"}},
      {{JtkMONOLITHIC}, "asm1", "asm", {"asm1.jt"}},
      {{JtkPER_PART, JtkCUSTOM}, "asm1", "asm", {"asm.jt", "asm/bolt.jt"}},
      {{JtkMONOLITHIC, JtkCUSTOM}, "asm1", "out\\asm.JT", {"out/asm.jt"}},
      {{JtkPER_PART}, "model.JT", nullptr, {"model.jt", "model/bolt.jt"}},
      {{JtkMONOLITHIC}, "asm.step", nullptr, {"asm.step.jt"}},
  };
  // Some names worked through: "model.JT" has its ending changed to ".jt", and the parts' folder
  // becomes "model"; "asm.step" has another ending, so ".jt" is put behind it; the backslash in
  // the custom name splits off a folder "out".
  for (const Case& c : cases) {
    // A new exporter for each case, so that an option such as JtkCUSTOM cannot carry over from the
    // case before.
    JtkCADExporter* exporter = JtkEntityFactory::createCADExporter();
    exporter->ref();
    exporter->setOutputDirectory(dir_.c_str());
    for (int option : c.options) exporter->setOption(option);
    JtkAssembly* root = JtkEntityFactory::createAssembly(c.root_name);
    root->ref();
    if (c.root_file_name) root->setJtFileName(c.root_file_name);
    root->addChild(box_part("bolt", 1));
    ASSERT_EQ(1, exporter->exportAssembly(root)) << c.root_name;
    std::vector<std::string> written;
    for (const std::string& w : exporter->writtenFiles()) written.push_back(fs::path(w).lexically_relative(dir_).string());
    EXPECT_EQ(c.files, written) << c.root_name << " " << (c.root_file_name ? c.root_file_name : "");
    for (const std::string& w : c.files) EXPECT_TRUE(fs::exists(fs::path(dir_) / w)) << w;
    root->unref();
    exporter->unref();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
}

TEST_F(JtExport, CustomNamesAreHonouredAndClashesMadeUnique) {
  JtkAssembly* root = JtkEntityFactory::createAssembly("top");
  root->ref();
  // Two different parts, of sizes 1 and 2, share both their name and their file name, so writing
  // one file for both would lose a shape.
  JtkPart* a = box_part("same", 1);
  JtkPart* b = box_part("same", 2);
  a->setJtFileName("parts\\same.jt");
  b->setJtFileName("parts\\same.jt");
  root->addChild(a);
  root->addChild(b);
  // The one-file structure does not pull these parts in: with JtkCUSTOM a part that has a file
  // name goes into that file, and the assembly file refers to it.
  exporter_->setOption(JtkMONOLITHIC);
  exporter_->setOption(JtkCUSTOM);
  ASSERT_EQ(1, exporter_->exportAssembly(root));
  EXPECT_TRUE(fs::exists(fs::path(dir_) / "parts" / "same.jt"));
  EXPECT_TRUE(fs::exists(fs::path(dir_) / "parts" / "same_2.jt"));
  EXPECT_TRUE(logged("file name taken"));
  JtReadFile f = read(fs::path(dir_) / "top.jt");
  auto refs = f.children(*only_child(f, f.root(), "MetaData"));
  ASSERT_EQ(2u, refs.size());
  // References are relative and use forward slashes, though the names were given with backslashes.
  // The second one must follow the changed name, or both uses would show the first part.
  EXPECT_EQ("./parts/same.jt", refs[0]->file_name);
  EXPECT_EQ("./parts/same_2.jt", refs[1]->file_name);
}

// Returning 1 tells the exporter to leave the part out.
int skip_all(JtkCADExporter*, JtkPart*, int, int) { return 1; }

TEST_F(JtExport, PartsSkippedByTheCallbackAreNotWrittenButStayReferenced) {
  JtkAssembly* root = two_level(nullptr);
  root->ref();
  exporter_->setOption(JtkPER_PART);
  exporter_->setPartExportPreCallback(skip_all);
  ASSERT_EQ(1, exporter_->exportAssembly(root));
  // The one file left is the assembly's.
  EXPECT_EQ(1u, exporter_->writtenFiles().size());
  EXPECT_TRUE(logged("skipped by the pre-export callback"));
  EXPECT_FALSE(fs::exists(fs::path(dir_) / "top" / "bolt.jt"));
}

TEST_F(JtExport, FailuresAreReportedNotCrashed) {
  // Unwritable output folder: a regular file stands where the folder should be.
  fs::path blocker = fs::path(dir_) / "blocked";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // export tries to use a folder below it.
  std::ofstream(blocker.string()) << "x";
  exporter_->setOutputDirectory((blocker / "out").string().c_str());
  JtkPart* part = box_part("p", 1);
  part->ref();
  JtkEntityList* faults = nullptr;
  EXPECT_EQ(0, exporter_->exportAssembly(part, &faults));
  ASSERT_EQ(1, faults->count());
  // Severity 2 goes with an export that fails; the other tests get 0 or 1 from exports that
  // succeed.
  EXPECT_EQ(2, static_cast<JtkFault*>(faults->at(0))->getSeverity());
  faults->unref();
  EXPECT_TRUE(exporter_->writtenFiles().empty());
  // A null root.
  EXPECT_EQ(0, exporter_->exportAssembly(nullptr));
}

TEST_F(JtExport, ReaderRejectsDamagedFiles) {
  JtkPart* part = box_part("d", 1);
  part->ref();
  exporter_->setOption(JtkMONOLITHIC);
  ASSERT_EQ(1, exporter_->exportAssembly(part));
  std::ifstream in(fs::path(dir_) / "d.jt", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  JtReadFile f;
  std::string error;
  // The undamaged bytes must read first; otherwise the refusals below could have a cause other
  // than the damage.
  ASSERT_EQ(0, jt_read_bytes(bytes, f, &error)) << error;
  int32_t lsg_offset;
  // Takes a four-byte offset from position 105 + 4 + 16 = 125 of the file, to aim two of the
  // changes at the data it points to. memcpy is used because that position is not aligned for an
  // int32_t.
  memcpy(&lsg_offset, bytes.data() + 105 + 4 + 16, 4);
  struct Damage {
    size_t at;
    uint8_t value;
  } damages[] = {{0, 'X'}, {85, 0xff}, {(size_t)lsg_offset + 24 + 30, 0x55}, {(size_t)lsg_offset, 0x01}};
  for (const Damage& d : damages) {
    std::vector<uint8_t> bad = bytes;
    // XOR with a value other than 0 changes the byte whatever it held, which a plain assignment
    // would not ensure.
    bad[d.at] ^= d.value;
    EXPECT_EQ(-1, jt_read_bytes(bad, f, &error)) << "byte " << d.at;
  }
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
  EXPECT_EQ(-1, jt_read_bytes(cut, f, &error));
}

}  // namespace

namespace {

TEST_F(JtExport, ImporterReadsBackAPerPartTree) {
  JtkAssembly* root = two_level(nullptr);
  root->ref();
  exporter_->setOption(JtkPER_PART);
  ASSERT_EQ(1, exporter_->exportAssembly(root));
  JtkCADImporter* importer = JtkEntityFactory::createCADImporter();
  importer->ref();
  importer->setShapeLoadOption(2);
  importer->setBrepLoadOption(0, 0);
  importer->setAssemblyOption(0);
  JtkHierarchy* back = importer->importJt((fs::path(dir_) / "top.jt").string().c_str());
  ASSERT_NE(nullptr, back);
  back->ref();
  EXPECT_STREQ("top", back->getName().getString());
  ASSERT_EQ(1, back->numChildren());
  auto* sub_inst = static_cast<JtkInstance*>(back->getChild(0));
  // The static_cast above checks nothing at run time, so the type is asserted before calls that
  // belong to an instance are made.
  ASSERT_TRUE(sub_inst->isOfType(JtkINSTANCE));
  float m[16];
  sub_inst->getTransform()->getTElements(m);
  EXPECT_EQ(100.0f, m[14]);
  JtkHierarchy* sub = sub_inst->original();
  ASSERT_EQ(2, sub->numChildren());
  auto* bolt_a = static_cast<JtkInstance*>(sub->getChild(0));
  auto* bolt_b = static_cast<JtkInstance*>(sub->getChild(1));
  EXPECT_EQ(bolt_a->original(), bolt_b->original());  // the part file is read once and shared
  auto* bolt = static_cast<JtkPart*>(bolt_a->original());
  ASSERT_TRUE(bolt->isOfType(JtkPART));
  EXPECT_STREQ("bolt", bolt->getName().getString());
  ASSERT_EQ(1, bolt->numPolyShapes(0));
  // The box went in as 6 quads and comes back as 12 triangles, since the file holds the faces
  // already split.
  EXPECT_EQ(12, bolt->getPolyShape(0, 0)->numPrimitives());
  EXPECT_EQ(nullptr, importer->importJt((fs::path(dir_) / "missing.jt").string().c_str()));
  back->unref();
  importer->unref();
}

TEST_F(JtExport, ExportOfOneNodeToAPathWritesOneFile) {
  JtkAssembly* root = two_level(nullptr);
  root->ref();
  exporter_->setOption(JtkPER_PART);
  // The folder "one" does not exist yet; the exporter has to make it.
  fs::path target = fs::path(dir_) / "one" / "sub_only.jt";
  ASSERT_NE(0, exporter_->setOutputPath(target.string().c_str()));
  // Goes through the instance to the sub-assembly it places, so the node exported is the
  // sub-assembly itself and not its use in the root.
  JtkHierarchy* sub = static_cast<JtkInstance*>(root->getChild(0))->original();
  ASSERT_EQ(1, exporter_->exportToJT(sub));
  ASSERT_EQ(1u, exporter_->writtenFiles().size());
  JtReadFile f = read(target);
  int meshes = 0;
  // Although the per-part structure is set, the single file holds the bolt's mesh itself, and
  // holds it once for the two uses.
  for (const JtReadElement& e : f.elements) meshes += e.has_mesh;
  EXPECT_EQ(1, meshes);
}

TEST_F(JtExport, AssemblyOnlyWritesTheAssemblyFileWithItsReferences) {
  JtkAssembly* root = two_level(nullptr);
  root->ref();
  exporter_->setOption(JtkPER_PART);
  // Comes on top of the per-part structure: the part's file is not written, but the assembly still
  // refers to it by the name it would have there.
  exporter_->setOption(JtkOPT_ASSEMBLY_ONLY);
  ASSERT_EQ(1, exporter_->exportAssembly(root));
  ASSERT_EQ(1u, exporter_->writtenFiles().size());
  JtReadFile f = read(fs::path(dir_) / "top.jt");
  bool referenced = false;
  for (const JtReadElement& e : f.elements) referenced |= e.file_name == "./top/bolt.jt";
  EXPECT_TRUE(referenced);
}

}  // namespace

namespace {

// A stand-in solid kernel: body tag 7 gives one triangle, any other body nothing.
int mesh_bodies(const JtkPart* part, JtkMesh* mesh, void*) {
  // Returns 0 with the mesh filled, or -1 when there is none to give. Only the coordinates are
  // set; the normals are left to the exporter.
  if (part->getXTBody(0) != 7) return -1;
  mesh->xyz = {0, 0, 0, 4, 0, 0, 0, 3, 0};
  return 0;
}

TEST_F(JtExport, KernelBodiesAreMeshedThroughTheSeamWhenAKernelIsThere) {
  JtkKernelHooks hooks;
  hooks.tessellate_xt_bodies = mesh_bodies;
  // The hooks are set by a free function and not on this exporter, so they would stay in force for
  // later exports. The call with null after the export takes them out, while the struct they were
  // given in is still alive.
  jtk_set_kernel_hooks(&hooks);
  JtkAssembly* root = JtkEntityFactory::createAssembly("r");
  root->ref();
  JtkPart* good = JtkEntityFactory::createPart("good");
  good->setXTBody(7);
  JtkPart* bad = JtkEntityFactory::createPart("bad");
  bad->setXTBody(8);
  root->addChild(good);
  root->addChild(bad);
  exporter_->setOption(JtkMONOLITHIC);
  JtkEntityList* faults = nullptr;
  // The export succeeds though one body cannot be meshed: the failure is reported in faults, and
  // "bad" stays in the file as a part without shapes.
  ASSERT_EQ(1, exporter_->exportAssembly(root, &faults));
  jtk_set_kernel_hooks(nullptr);
  // The body that gave no mesh is a tessellation failure, and is still listed.
  ASSERT_EQ(2, faults->count());
  EXPECT_EQ(1, static_cast<JtkFault*>(faults->at(0))->getSeverity());
  EXPECT_STREQ("bad", static_cast<JtkFault*>(faults->at(0))->getContextString().getString());
  faults->unref();
  JtReadFile f = read(fs::path(dir_) / "r.jt");
  auto parts = f.children(*only_child(f, f.root(), "MetaData"));
  ASSERT_EQ(2u, parts.size());
  auto shapes = shapes_of(f, *parts[0]);
  ASSERT_EQ(1u, shapes.size());
  EXPECT_EQ(1, shapes[0]->mesh.numTriangles());
  // The triangle's edges (4,0,0) and (0,3,0) have the cross product (0,0,12), so the normal is +z.
  EXPECT_EQ(1.0f, shapes[0]->mesh.normals[2]);  // facet normal made for the kernel's triangle
  EXPECT_TRUE(shapes_of(f, *parts[1]).empty());
}

}  // namespace

namespace {

TEST_F(JtExport, OverrideMaterialsAndAssemblyMassReachTheFile) {
  JtkAssembly* root = JtkEntityFactory::createAssembly("r");
  root->ref();
  root->setMassUnits(4);
  root->setMass(12.5);
  JtkPart* part = box_part("b", 1);
  JtkInstance* inst = JtkEntityFactory::createInstance(part);
  root->addChild(inst);
  JtkMaterial* blue = JtkEntityFactory::createMaterial(1);
  float rgba[4] = {0, 0, 1, 0.5f};
  blue->setDiffuseColour(rgba);
  // The path leads from the root down to the instance, so the colour is bound to that use of the
  // part. That is why it is looked for on the instance below and not on the part.
  JtkEntityList* path = JtkEntityFactory::createEntityList();
  path->ref();
  path->append(root);
  path->append(inst);
  ASSERT_EQ(1, blue->bindOverride(path));
  exporter_->setOption(JtkMONOLITHIC);
  ASSERT_EQ(1, exporter_->exportAssembly(root));
  JtReadFile f = read(fs::path(dir_) / "r.jt");
  const JtReadElement* a = only_child(f, f.root(), "MetaData");
  // An assembly's mass is read as a property of its node, while a part's mass is read from its
  // metadata with meta().
  EXPECT_EQ(12.5f, a->property("MASS")->real);
  EXPECT_EQ(4, a->property("MASS_UNITS")->integer);
  const JtReadElement* m = f.attribute(*only_child(f, *a, "Instance"), "Material");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(1.0f, m->colours[1][2]);
  EXPECT_EQ(0.5f, m->colours[1][3]);
}

}  // namespace

namespace {

TEST_F(JtExport, ReaderSurvivesRandomDamage) {
  JtkAssembly* root = two_level(nullptr);
  root->ref();
  root->addAttrib(JtkEntityFactory::createProperty("NOTE", "x"));
  exporter_->setOption(JtkMONOLITHIC);
  ASSERT_EQ(1, exporter_->exportAssembly(root));
  std::ifstream in(fs::path(dir_) / "top.jt", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Deterministic pseudo-random byte changes; every read must end with a result, never a crash.
  uint32_t state = 12345;
  // A linear congruential generator: the unsigned arithmetic wraps at 2^32, so each run makes the
  // same changes and a failing round can be repeated.
  auto next = [&state]() { return state = state * 1664525u + 1013904223u; };
  int refused = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bad = bytes;
    int changes = 1 + (int)(next() % 4);
    // Since C++17 the right side of an assignment is evaluated first, so the new byte is drawn
    // before its position. Splitting this line in the other order would change which damage the
    // rounds do.
    for (int k = 0; k < changes; ++k) bad[next() % bad.size()] = (uint8_t)(next() >> 24);
    JtReadFile f;
    std::string error;
    refused += jt_read_bytes(bad, f, &error) != 0;
  }
  // A change may put back the byte that was already there, so a round may still read well; the
  // test asks for at least one refusal and not for 300.
  EXPECT_GT(refused, 0);
}

}  // namespace

namespace {

// Every structure the exporter writes reads back, and (with QN_UPDATE_GOLDEN set) the files
// become the seeds of the JT reader's fuzz target.
TEST_F(JtExport, EveryStructureReadsBackAsAFuzzSeed) {
  for (int option : {JtkMONOLITHIC, JtkPER_PART, JtkFULL_SHATTER}) {
    JtkAssembly* root = two_level(nullptr);
    root->ref();
    root->addAttrib(JtkEntityFactory::createProperty("NOTE", "x"));
    exporter_->setOption(option);
    ASSERT_EQ(1, exporter_->exportAssembly(root));
    for (const std::string& w : exporter_->writtenFiles()) {
      JtReadFile f;
      std::string error;
      ASSERT_EQ(0, jt_read_file(w, f, &error)) << w << ": " << error;
      // Copies into the source tree and not into the test's folder, so the files outlast TearDown.
      // The option number in the name keeps the three top.jt files apart, and seeds already there
      // are replaced.
      if (std::getenv("QN_UPDATE_GOLDEN")) {
        const std::string name = "structure" + std::to_string(option) + "_" + fs::path(w).filename().string();
        fs::copy_file(w, fs::path(QN_SOURCE_DIR) / "fuzz/corpus/jt_read" / name, fs::copy_options::overwrite_existing);
      }
    }
    root->unref();
  }
}

// The committed corpus of the JT fuzz target replays clean.
TEST(JtFuzzCorpus, EveryInputRunsClean) {
  // Counted so that an empty folder fails the test instead of passing without having run an input.
  int inputs = 0;
  for (const auto& file : fs::directory_iterator(fs::path(QN_SOURCE_DIR) / "fuzz/corpus/jt_read")) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(0, fuzz_jt_read_case(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << file.path();
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
