// STEP files as server documents: assembly structure, placements in centimetres, names,
// colours and bodies, on assemblies the tests write themselves and, when the shared data
// folder is present, on public models.
#include "platform/apprentice/apprentice_members.h"
#include "platform/apprentice/apprentice_server.h"
#include "platform/apprentice/step_assembly_writer.h"
#include "platform/apprentice/step_document.h"
#include "platform/apprentice/step_fault_guard.h"
#include "platform/apprentice/step_file_check.h"
#include "platform/apprentice/step_occt.h"
#include "platform/apprentice/step_test_folder.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepLib.hxx>
#include <BRepTools.hxx>
#include <Geom2d_Line.hxx>
#include <GeomConvert.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Ax3.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef std::vector<std::unique_ptr<apprentice_document>> document_list;

// Lengths read back from a STEP file carry its text precision (cm).
constexpr double kLengthTolerance = 1e-7;
const double kPi = std::acos(-1.0);

// The test assembly: a box part used twice under different placements and a cylinder part.
// Millimetres: box 10 x 20 x 30, cylinder radius 5 and height 40.
const step_part_spec kParts[] = {
    {"BOX", STEP_PART_BOX, {10.0, 20.0, 30.0}, 1, {51, 102, 153}},
    {"CYL", STEP_PART_CYLINDER, {5.0, 40.0, 0.0}, 1, {200, 40, 30}},
};
const step_occurrence_spec kOccurrences[] = {
    {"BOX:1", -1, 0, {100.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
    {"BOX:2", -1, 0, {0.0, 50.0, 25.0}, {0.0, 0.0, 1.0}, {0.0, 1.0, 0.0}},
    {"CYL:1", -1, 1, {0.0, 0.0, -40.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}},
};

// The occurrence matrix of a placement: columns x, y = z cross x, z, translation in cm.
void expected_matrix(const double origin_cm[3], const double z[3], const double x[3], double m[16]) {
  const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
  for (int r = 0; r < 3; ++r) {
    m[4 * r + 0] = x[r];
    m[4 * r + 1] = y[r];
    m[4 * r + 2] = z[r];
    m[4 * r + 3] = origin_cm[r];
  }
  m[12] = m[13] = m[14] = 0.0;
  m[15] = 1.0;
}

void expect_matrix_near(const double actual[16], const double expected[16], const std::string& what) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], kLengthTolerance) << what << " value " << i;
}

const apprentice_document* find_document(const document_list& documents, const std::string& path) {
  for (const auto& doc : documents)
    if (doc->path == path) return doc.get();
  return nullptr;
}

const apprentice_render_style* find_style(const apprentice_document& doc, const std::string& name) {
  for (const apprentice_render_style& style : doc.render_styles)
    if (style.name == name) return &style;
  return nullptr;
}

// Extents of a document's vertices: min x, y, z, max x, y, z.
std::vector<double> vertex_extents(const apprentice_document& doc) {
  std::vector<double> box = {HUGE_VAL, HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (const apprentice_surface_body& body : doc.bodies)
    for (const apprentice_vertex& v : body.vertices)
      for (int k = 0; k < 3; ++k) {
        box[k] = std::min(box[k], v.point[k]);
        box[3 + k] = std::max(box[3 + k], v.point[k]);
      }
  return box;
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The transformation matrices the server reports for every occurrence below `items`, depth
// first (parents before their sub-occurrences).
void collect_server_matrices(IEnumUnknown* items, std::vector<std::vector<double>>* matrices) {
  IUnknown* item = nullptr;
  uint32_t fetched = 0;
  while (items->Next(1, &item, &fetched) == S_OK && fetched == 1) {
    IComponentOccurrence* occurrence = nullptr;
    const HRESULT found = item->QueryInterface(IID_ComponentOccurrenceDispatch, reinterpret_cast<void**>(&occurrence));
    item->Release();
    ASSERT_TRUE(SUCCEEDED(found) && occurrence);
    IMatrix* matrix = nullptr;
    ASSERT_TRUE(SUCCEEDED(occurrence->get_Transformation(&matrix)) && matrix);
    std::vector<double> values(16);
    matrix->GetMatrixData(values.data());
    matrix->Release();
    matrices->push_back(values);
    IEnumUnknown* children = nullptr;
    ASSERT_TRUE(SUCCEEDED(occurrence->get_SubOccurrences(&children)) && children);
    collect_server_matrices(children, matrices);
    children->Release();
    occurrence->Release();
  }
}

// Opens `path` through the server (with the STEP loader) and collects its occurrence matrices.
void server_matrices(const std::string& path, std::vector<std::vector<double>>* matrices) {
  apprentice_clear_documents();
  apprentice_set_step_loader(step_document_loader);
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  IApprenticeServer* server = nullptr;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ApprenticeServer, nullptr, CLSCTX_INPROC_SERVER, IID_ApprenticeServer,
                                         reinterpret_cast<void**>(&server))));
  BSTR full_path = SysAllocString(path.c_str());
  IApprenticeDocument* document = nullptr;
  const HRESULT opened = server->Open(full_path, &document);
  SysFreeString(full_path);
  IEnumUnknown* definitions = nullptr;
  IUnknown* first = nullptr;
  IComponentDefinition* definition = nullptr;
  IEnumUnknown* occurrences = nullptr;
  uint32_t fetched = 0;
  if (SUCCEEDED(opened) && document && SUCCEEDED(document->get_ComponentDefinitions(&definitions)) &&
      definitions->Next(1, &first, &fetched) == S_OK &&
      SUCCEEDED(first->QueryInterface(IID_ComponentDefinition, reinterpret_cast<void**>(&definition))) &&
      SUCCEEDED(definition->get_Occurrences(&occurrences)))
    collect_server_matrices(occurrences, matrices);
  else
    ADD_FAILURE() << "cannot open " << path << " through the server";
  for (IUnknown* held : {static_cast<IUnknown*>(occurrences), static_cast<IUnknown*>(definition), first,
                         static_cast<IUnknown*>(definitions), static_cast<IUnknown*>(document),
                         static_cast<IUnknown*>(server)})
    if (held) held->Release();
  CoUninitialize();
  apprentice_clear_documents();
  apprentice_set_step_loader(nullptr);
}

std::string shared_step_folder() { return std::string(QN_SHARED_DATA_DIR) + "/step"; }

::testing::AssertionResult load(const std::string& path, document_list* documents) {
  std::string error;
  if (step_load_documents(path.c_str(), documents, &error) != 0)
    return ::testing::AssertionFailure() << "cannot load " << path << ": " << error;
  return ::testing::AssertionSuccess();
}

// Writes an assembly of the description to `path` and reads it back.
::testing::AssertionResult write_and_load(const std::string& path, const char* unit, const step_part_spec* parts,
                                          int n_parts, const step_occurrence_spec* occurrences, int n_occurrences,
                                          document_list* documents) {
  if (step_write_assembly(path.c_str(), "TOP", unit, parts, n_parts, occurrences, n_occurrences) != 0)
    return ::testing::AssertionFailure() << "cannot write " << path;
  return load(path, documents);
}

// Writes the one-box assembly in millimetres as sound.stp in `folder`, reads it back and gives
// its text in *text, the sound copy the damage tests change.
::testing::AssertionResult sound_box_text(const step_test_folder& folder, document_list* documents, std::string* text) {
  const std::string sound = folder.file("sound.stp");
  ::testing::AssertionResult written = write_and_load(sound, "MM", kParts, 1, kOccurrences, 1, documents);
  if (!written) return written;
  std::ifstream in(sound);
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return ::testing::AssertionSuccess();
}

}  // namespace

// The same assembly written in each file unit reads back with the same placements in cm.
TEST(StepDocument, AssemblyPlacementsAreCentimetresInEveryFileUnit) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  for (const char* unit : {"MM", "CM", "M", "INCH"}) {
    SCOPED_TRACE(unit);
    const std::string path = folder.file(std::string("assembly_") + unit + ".stp");
    document_list documents;
    ASSERT_TRUE(write_and_load(path, unit, kParts, 2, kOccurrences, 3, &documents));
    ASSERT_EQ(documents.size(), 3u);   // the assembly, the box, the cylinder: each once
    const apprentice_document& top = *documents[0];
    EXPECT_EQ(top.path, path);
    EXPECT_EQ(top.document_type, APPRENTICE_DOCUMENT_ASSEMBLY);
    ASSERT_EQ(top.occurrences.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      const apprentice_occurrence& occ = top.occurrences[i];
      const step_occurrence_spec& spec = kOccurrences[i];
      EXPECT_EQ(occ.name, spec.name);
      EXPECT_EQ(occ.object_type, APPRENTICE_OCCURRENCE_OBJECT);
      EXPECT_TRUE(occ.children.empty());
      const double origin_cm[3] = {spec.origin_mm[0] / 10.0, spec.origin_mm[1] / 10.0, spec.origin_mm[2] / 10.0};
      double expected[16];
      expected_matrix(origin_cm, spec.z_axis, spec.x_axis, expected);
      expect_matrix_near(occ.transform, expected, occ.name);
    }
    EXPECT_EQ(top.occurrences[0].document_path, top.occurrences[1].document_path);
    EXPECT_NE(top.occurrences[0].document_path, top.occurrences[2].document_path);
  }
}

TEST(StepDocument, PartsAreNamedDocumentsWithBodiesAndColours) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  const std::string path = folder.file("assembly.stp");
  document_list documents;
  ASSERT_TRUE(write_and_load(path, "MM", kParts, 2, kOccurrences, 3, &documents));
  ASSERT_EQ(documents[0]->occurrences.size(), 3u);

  struct part_case {
    size_t occurrence;
    const char* file_name;
    int faces, edges, vertices;
    unsigned char rgb[3];
    double volume_cm3, area_cm2;
    std::vector<double> extents_cm;   // of the vertices, in the part's own space; empty: unchecked
  };
  const part_case cases[] = {
      {0, "/BOX.ipt", 6, 12, 8, {51, 102, 153}, 6.0, 22.0, {0, 0, 0, 1, 2, 3}},
      // Two circles and the seam; the seam's vertex is on each circle.
      {2, "/CYL.ipt", 3, 3, 2, {200, 40, 30}, kPi * 0.25 * 4.0, 2 * kPi * 0.25 + 2 * kPi * 0.5 * 4.0, {}},
  };
  for (const part_case& c : cases) {
    SCOPED_TRACE(c.file_name);
    const std::string& part_path = documents[0]->occurrences[c.occurrence].document_path;
    EXPECT_EQ(part_path.rfind(std::filesystem::absolute(path).string() + "#", 0), 0u) << part_path;
    EXPECT_TRUE(ends_with(part_path, c.file_name)) << part_path;
    std::string file, entry;
    ASSERT_EQ(step_split_entry_path(part_path, &file, &entry), 0);
    EXPECT_EQ(file, std::filesystem::absolute(path).string());

    const apprentice_document* part = find_document(documents, part_path);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->document_type, APPRENTICE_DOCUMENT_PART);
    EXPECT_TRUE(part->occurrences.empty());
    ASSERT_EQ(part->bodies.size(), 1u);
    const apprentice_surface_body& body = part->bodies[0];
    ASSERT_EQ(body.shells.size(), 1u);
    EXPECT_FALSE(body.shells[0].is_void);
    EXPECT_EQ((int)body.shells[0].faces.size(), c.faces);
    EXPECT_EQ((int)body.faces.size(), c.faces);
    EXPECT_EQ((int)body.edges.size(), c.edges);
    EXPECT_EQ((int)body.vertices.size(), c.vertices);
    // A closed shell of genus 0: V - E + F = 2.
    EXPECT_EQ(c.vertices - c.edges + c.faces, 2);

    const std::vector<double> extents = vertex_extents(*part);
    if (!c.extents_cm.empty()) {
      for (int k = 0; k < 6; ++k) EXPECT_NEAR(extents[k], c.extents_cm[k], kLengthTolerance) << k;
    }
    const apprentice_mass_properties& mass = apprentice_document_mass(*part);
    EXPECT_TRUE(mass.present);
    EXPECT_NEAR(mass.volume, c.volume_cm3, 1e-6);
    EXPECT_NEAR(mass.area, c.area_cm2, 1e-6);

    ASSERT_FALSE(part->active_render_style.empty());
    const apprentice_render_style* style = find_style(*part, part->active_render_style);
    ASSERT_NE(style, nullptr);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(style->diffuse[k], c.rgb[k]) << k;
      EXPECT_EQ(style->ambient[k], c.rgb[k]) << k;
      EXPECT_EQ(style->specular[k], 0) << k;
      EXPECT_EQ(style->emissive[k], 0) << k;
    }
    EXPECT_DOUBLE_EQ(style->opacity, 1.0);
    for (const apprentice_face& face : body.faces) EXPECT_EQ(face.render_style, part->active_render_style);
  }
}

// A sub-assembly turned and moved in the top: its document keeps the placement of its part
// relative to itself, and the top reports the part's occurrence composed into its own space.
TEST(StepDocument, SubAssemblyOccurrencesAreComposedIntoTheTopSpace) {
  const step_part_spec parts[] = {
      {"BOX", STEP_PART_BOX, {10.0, 20.0, 30.0}, 0, {0, 0, 0}},
      {"SUB", STEP_PART_ASSEMBLY, {0.0, 0.0, 0.0}, 0, {0, 0, 0}},
  };
  const step_occurrence_spec occurrences[] = {
      // In SUB: the box at (0, 5, 0) cm with its z along y.
      {"BOX:1", 1, 0, {0.0, 50.0, 0.0}, {0.0, 1.0, 0.0}, {1.0, 0.0, 0.0}},
      // In the top: SUB turned 90 degrees about z and moved to (10, 0, 0) cm.
      {"SUB:1", -1, 1, {100.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {0.0, 1.0, 0.0}},
  };
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  document_list documents;
  ASSERT_TRUE(write_and_load(folder.file("nested.stp"), "MM", parts, 2, occurrences, 2, &documents));
  ASSERT_EQ(documents.size(), 3u);
  ASSERT_EQ(documents[0]->occurrences.size(), 1u);
  const apprentice_occurrence& sub = documents[0]->occurrences[0];
  EXPECT_EQ(sub.name, "SUB:1");
  EXPECT_TRUE(ends_with(sub.document_path, "/SUB.iam")) << sub.document_path;
  const double sub_origin[3] = {10.0, 0.0, 0.0}, z_up[3] = {0, 0, 1}, x_along_y[3] = {0, 1, 0};
  double expected[16];
  expected_matrix(sub_origin, z_up, x_along_y, expected);
  expect_matrix_near(sub.transform, expected, "SUB:1");

  // The server takes SUB's occurrences from its document.
  EXPECT_TRUE(sub.children.empty());
  const apprentice_document* sub_doc = find_document(documents, sub.document_path);
  ASSERT_NE(sub_doc, nullptr);
  EXPECT_EQ(sub_doc->document_type, APPRENTICE_DOCUMENT_ASSEMBLY);
  ASSERT_EQ(sub_doc->occurrences.size(), 1u);
  const double box_in_sub[3] = {0.0, 5.0, 0.0}, z_along_y[3] = {0, 1, 0}, x_along[3] = {1, 0, 0};
  expected_matrix(box_in_sub, z_along_y, x_along, expected);
  expect_matrix_near(sub_doc->occurrences[0].transform, expected, "BOX:1 in SUB");
  ASSERT_EQ(sub_doc->occurrences[0].document_path, find_document(documents, sub_doc->occurrences[0].document_path)->path);
  EXPECT_TRUE(ends_with(sub_doc->occurrences[0].document_path, "/BOX.ipt"));

  // Through the server: SUB:1 as placed, then the box in the top's frame:
  // R = R_sub R_box, t = R_sub t_box + t_sub = (-5, 0, 0) + (10, 0, 0).
  std::vector<std::vector<double>> matrices;
  server_matrices(folder.file("nested.stp"), &matrices);
  ASSERT_EQ(matrices.size(), 2u);
  expected_matrix(sub_origin, z_up, x_along_y, expected);
  expect_matrix_near(matrices[0].data(), expected, "SUB:1 from the server");
  const double box_in_top[3] = {5.0, 0.0, 0.0}, z_back[3] = {-1, 0, 0};
  expected_matrix(box_in_top, z_back, x_along_y, expected);
  expect_matrix_near(matrices[1].data(), expected, "BOX:1 in the top from the server");
}

// Sibling occurrences of one name are told apart as the server does: name:1, name:2.
TEST(StepDocument, EqualSiblingNamesAreNumbered) {
  const step_occurrence_spec occurrences[] = {
      {"PLATE", -1, 0, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
      {"PLATE", -1, 0, {0.0, 0.0, 30.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
      {"PLATE:1", -1, 0, {0.0, 0.0, 60.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
      {"PIN", -1, 1, {0.0, 0.0, 90.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
  };
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  document_list documents;
  ASSERT_TRUE(write_and_load(folder.file("names.stp"), "MM", kParts, 2, occurrences, 4, &documents));
  ASSERT_EQ(documents[0]->occurrences.size(), 4u);
  // "PLATE:1" is taken by the third occurrence: the first two become :2 and :3.
  const char* const names[] = {"PLATE:2", "PLATE:3", "PLATE:1", "PIN"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(documents[0]->occurrences[i].name, names[i]);
}

// One part placed several times is one part document with an occurrence at each placement,
// however the usages are named: a writer may name them "=>[<entry>]", as the reader names the
// components it makes of the pieces of one product's shape; such a name gives way to the part's.
TEST(StepDocument, APartPlacedSeveralTimesIsOneDocumentWithAnOccurrenceEach) {
  struct usage_case {
    const char* usage_name;
    const char* occurrence_names[3];
  };
  const usage_case cases[] = {
      {"=>[0:1:1:2]", {"BOX:1", "BOX:2", "BOX:3"}},
      {"=>[0:1:1:9]", {"BOX:1", "BOX:2", "BOX:3"}},
      {"cube", {"cube:1", "cube:2", "cube:3"}},
  };
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  for (const usage_case& c : cases) {
    SCOPED_TRACE(c.usage_name);
    const step_occurrence_spec occurrences[] = {
        {c.usage_name, -1, 0, {10.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
        {c.usage_name, -1, 0, {20.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
        {c.usage_name, -1, 0, {30.0, 5.0, -2.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}},
    };
    document_list documents;
    ASSERT_TRUE(write_and_load(folder.file("instances.stp"), "MM", kParts, 1, occurrences, 3, &documents));
    ASSERT_EQ(documents.size(), 2u);   // the assembly and the box, once
    const apprentice_document& top = *documents[0];
    EXPECT_EQ(top.document_type, APPRENTICE_DOCUMENT_ASSEMBLY);
    EXPECT_TRUE(top.bodies.empty());
    ASSERT_EQ(top.occurrences.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      const apprentice_occurrence& occ = top.occurrences[i];
      EXPECT_EQ(occ.name, c.occurrence_names[i]);
      EXPECT_EQ(occ.document_path, documents[1]->path);
      const double origin_cm[3] = {occurrences[i].origin_mm[0] / 10.0, occurrences[i].origin_mm[1] / 10.0,
                                   occurrences[i].origin_mm[2] / 10.0};
      double expected[16];
      expected_matrix(origin_cm, occurrences[i].z_axis, occurrences[i].x_axis, expected);
      expect_matrix_near(occ.transform, expected, occ.name);
    }
    EXPECT_EQ(documents[1]->document_type, APPRENTICE_DOCUMENT_PART);
    EXPECT_TRUE(ends_with(documents[1]->path, "/BOX.ipt")) << documents[1]->path;
    EXPECT_EQ(documents[1]->bodies.size(), 1u);
  }
}

// A file of several root products: its document is an assembly placing each as it is.
TEST(StepDocument, SeveralRootProductsMakeAnAssemblyOfThem) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  const std::string path = folder.file("roots.stp");
  ASSERT_EQ(step_write_assembly(path.c_str(), nullptr, "MM", kParts, 2, nullptr, 0), 0);
  document_list documents;
  ASSERT_TRUE(load(path, &documents));
  ASSERT_EQ(documents.size(), 3u);
  EXPECT_EQ(documents[0]->document_type, APPRENTICE_DOCUMENT_ASSEMBLY);
  ASSERT_EQ(documents[0]->occurrences.size(), 2u);
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const char* const names[] = {"BOX", "CYL"};
  for (size_t i = 0; i < 2; ++i) {
    const apprentice_occurrence& occ = documents[0]->occurrences[i];
    EXPECT_EQ(occ.name, names[i]);
    expect_matrix_near(occ.transform, identity, occ.name);
    const apprentice_document* part = find_document(documents, occ.document_path);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->document_type, APPRENTICE_DOCUMENT_PART);
    EXPECT_EQ(part->bodies.size(), 1u);
  }
}

// Names keep their characters (UTF-8); in a document path a product name's separators become
// "_" so that the name stays the path's last part.
TEST(StepDocument, NamesKeepTheirTextAndPathsLoseSeparators) {
  const step_part_spec parts[] = {{"B\xC3\xBCgel/\xC3\x98" "5\\x", STEP_PART_BOX, {1.0, 1.0, 1.0}, 0, {0, 0, 0}}};
  const step_occurrence_spec occurrences[] = {
      {"B\xC3\xBCgel:1", -1, 0, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}}};
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  document_list documents;
  ASSERT_TRUE(write_and_load(folder.file("names.stp"), "MM", parts, 1, occurrences, 1, &documents));
  ASSERT_EQ(documents[0]->occurrences.size(), 1u);
  EXPECT_EQ(documents[0]->occurrences[0].name, "B\xC3\xBCgel:1");
  const std::string& part_path = documents[0]->occurrences[0].document_path;
  EXPECT_TRUE(ends_with(part_path, "/B\xC3\xBCgel_\xC3\x98" "5_x.ipt")) << part_path;
  EXPECT_EQ(step_split_entry_path(part_path, nullptr, nullptr), 0);
}

// Every edge use names an edge whose ends are vertices of the body, and every loop closes:
// each use starts where the one before it stops.
TEST(StepDocument, LoopsAreClosedChainsOfSharedEdges) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  document_list documents;
  ASSERT_TRUE(write_and_load(folder.file("assembly.stp"), "MM", kParts, 2, kOccurrences, 3, &documents));
  const apprentice_document* box = find_document(documents, documents[0]->occurrences[0].document_path);
  ASSERT_NE(box, nullptr);
  const apprentice_surface_body& body = box->bodies[0];
  std::vector<int> uses_of_edge(body.edges.size(), 0);
  for (const apprentice_face& face : body.faces) {
    ASSERT_EQ(face.loops.size(), 1u);
    const std::vector<apprentice_edge_use>& uses = face.loops[0].edge_uses;
    ASSERT_EQ(uses.size(), 4u);
    for (size_t i = 0; i < uses.size(); ++i) {
      ASSERT_GE(uses[i].edge, 0);
      ASSERT_LT(uses[i].edge, (int)body.edges.size());
      ++uses_of_edge[uses[i].edge];
      const apprentice_edge& edge = body.edges[uses[i].edge];
      const apprentice_edge& next_edge = body.edges[uses[(i + 1) % uses.size()].edge];
      const int stop = uses[i].opposed_to_edge ? edge.start_vertex : edge.stop_vertex;
      const int next_start = uses[(i + 1) % uses.size()].opposed_to_edge ? next_edge.stop_vertex
                                                                         : next_edge.start_vertex;
      EXPECT_EQ(stop, next_start);
    }
  }
  // A closed box: every edge is shared by exactly two faces.
  for (int count : uses_of_edge) EXPECT_EQ(count, 2);
}

// The point of a cone as the server reports it (kind 3: base, axis, reference radius, half
// angle, whether it widens along the axis, x direction) at angle u and distance v along its
// generating line from the reference circle.
void reported_cone_point(const std::vector<double>& d, double u, double v, double p[3]) {
  const double* a = &d[3];
  const double* x = &d[9];
  const double y[3] = {a[1] * x[2] - a[2] * x[1], a[2] * x[0] - a[0] * x[2], a[0] * x[1] - a[1] * x[0]};
  const double angle = d[8] != 0.0 ? d[7] : -d[7];
  const double rho = d[6] + v * std::sin(angle);
  for (int k = 0; k < 3; ++k)
    p[k] = d[k] + rho * (std::cos(u) * x[k] + std::sin(u) * y[k]) + v * std::cos(angle) * a[k];
}

// Writes the face `make` builds (in millimetres) as a STEP file at `path` and loads it; the
// last face read goes to *read. The face is made inside the writer's untracked scope.
::testing::AssertionResult write_and_load_face(const std::string& path, const std::function<TopoDS_Face()>& make,
                                               document_list* documents, const apprentice_face** read) {
  {
    step_untracked_allocations untracked;  // the writer's process-wide tables
    const TopoDS_Face face = make();
    if (face.IsNull()) return ::testing::AssertionFailure() << "no face made";
    STEPControl_Writer writer;
    Interface_Static::SetCVal("write.step.unit", "MM");
    if (writer.Transfer(face, STEPControl_AsIs) != IFSelect_RetDone || writer.Write(path.c_str()) != IFSelect_RetDone)
      return ::testing::AssertionFailure() << "cannot write " << path;
  }
  std::string error;
  if (step_load_documents(path.c_str(), documents, &error) != 0) return ::testing::AssertionFailure() << error;
  *read = nullptr;
  for (const auto& doc : *documents)
    for (const apprentice_surface_body& body : doc->bodies)
      for (const apprentice_face& face : body.faces) *read = &face;
  if (!*read) return ::testing::AssertionFailure() << "no face read";
  return ::testing::AssertionSuccess();
}

// A cone face written on the nappe beyond its cone's apex (radius R + v sin a < 0 all over it,
// as systems write cones that run on through the apex) is reported on the nappe of positive
// radius, the one the model's cones have: the radius is not negative anywhere in the face's
// parameter box, and the corners of the box are the face's corners.
TEST(StepDocument, ConeFaceBeyondTheApexIsReportedOnItsOwnNappe) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  // Radius 10 mm and half-angle 30 degrees about +z; the face runs half a turn from v = -40 to
  // v = -30 mm (the apex is at v = -20).
  Handle(Geom_ConicalSurface) cone = new Geom_ConicalSurface(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), kPi / 6, 10.0);
  const double u_range[2] = {0.0, kPi}, v_range[2] = {-40.0, -30.0};
  document_list documents;
  const apprentice_face* cone_face = nullptr;
  ASSERT_TRUE(write_and_load_face(
      folder.file("cone.stp"),
      [&] { return BRepBuilderAPI_MakeFace(cone, u_range[0], u_range[1], v_range[0], v_range[1], 1e-7).Face(); },
      &documents, &cone_face));
  ASSERT_EQ(cone_face->surface.kind, 3);
  const std::vector<double>& d = cone_face->surface.data;
  ASSERT_GE(d.size(), 12u);
  EXPECT_GT(d[6], 0.0) << "reference radius";
  const double* box = cone_face->parameter_box;
  const double sine = std::sin(d[8] != 0.0 ? d[7] : -d[7]);
  for (double v : {box[1], box[3]}) EXPECT_GE(d[6] + v * sine, -kLengthTolerance) << "radius at v = " << v;
  // Each corner of the reported box is a corner of the face (cm).
  for (double u : {box[0], box[2]})
    for (double v : {box[1], box[3]}) {
      double p[3];
      reported_cone_point(d, u, v, p);
      double nearest = HUGE_VAL;
      for (double fu : u_range)
        for (double fv : v_range) {
          const gp_Pnt q = cone->Value(fu, fv);
          nearest = std::min(nearest, std::hypot(p[0] - 0.1 * q.X(), std::hypot(p[1] - 0.1 * q.Y(), p[2] - 0.1 * q.Z())));
        }
      EXPECT_LT(nearest, kLengthTolerance) << "box corner (" << u << ", " << v << ")";
    }
}

// A face on an offset surface whose uv curves pass the end of the surface's v range by a
// rounding error (as exporters write them) is read with the rest of its file, on a surface that
// spans the face.
TEST(StepDocument, FaceBoxPassingItsSurfaceByARoundingErrorIsRead) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  // A flat B-spline patch 10 x 10 mm, offset by 1 mm; the face's bottom edge lies 1e-7 below v = 0.
  Handle(Geom_Surface) offset = new Geom_OffsetSurface(
      GeomConvert::SurfaceToBSplineSurface(new Geom_RectangularTrimmedSurface(new Geom_Plane(gp::XOY()), 0.0, 10.0, 0.0, 10.0)),
      1.0);
  const double low = -1e-7;
  const gp_Pnt2d corners[4] = {gp_Pnt2d(0, low), gp_Pnt2d(10, low), gp_Pnt2d(10, 10), gp_Pnt2d(0, 10)};
  document_list documents;
  const apprentice_face* read = nullptr;
  ASSERT_TRUE(write_and_load_face(
      folder.file("offset.stp"),
      [&] {
        BRepBuilderAPI_MakeWire wire;
        for (int k = 0; k < 4; ++k) {
          const gp_Pnt2d& a = corners[k];
          const gp_Pnt2d& b = corners[(k + 1) % 4];
          Handle(Geom2d_Line) line = new Geom2d_Line(a, gp_Dir2d(b.XY() - a.XY()));
          wire.Add(BRepBuilderAPI_MakeEdge(line, offset, 0.0, a.Distance(b)).Edge());
        }
        TopoDS_Face face = BRepBuilderAPI_MakeFace(offset, wire.Wire()).Face();
        BRepLib::BuildCurves3d(face);
        double u0, u1, v0, v1;
        BRepTools::UVBounds(face, u0, u1, v0, v1);
        EXPECT_LT(v0, -1e-8) << "the fixture's face passes its surface";
        return face;
      },
      &documents, &read));
  EXPECT_EQ(read->surface.kind, 6);
}

TEST(StepDocument, UnreadableFilesAreRefusedWithAMessage) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  const std::string not_step = folder.file("not_step.stp");
  std::ofstream(not_step) << "this is not a STEP file\n";
  const std::string no_shape = folder.file("no_shape.stp");
  std::ofstream(no_shape) << "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
                             "FILE_NAME('x','',(''),(''),'','','');\n"
                             "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\n"
                             "DATA;\nENDSEC;\nEND-ISO-10303-21;\n";
  struct refusal_case {
    std::string path;
    const char* message_part;
  };
  const refusal_case cases[] = {
      {folder.file("missing.stp"), "cannot open STEP file"},
      {folder.file(""), "cannot open STEP file"},   // a folder
      {not_step, "STEP file"},
      {no_shape, "STEP file"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.path);
    document_list documents;
    documents.push_back(std::make_unique<apprentice_document>());
    std::string error;
    EXPECT_EQ(step_load_documents(c.path.c_str(), &documents, &error), -1);
    EXPECT_TRUE(documents.empty());
    EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
  }
  document_list documents;
  EXPECT_EQ(step_load_documents(nullptr, &documents, nullptr), -1);
}

// Through the registry: opening the file registers its parts under their entry paths, so the
// occurrence's document path opens the part; the loader given an entry path answers that part.
TEST(StepDocument, RegistryOpensTheFileAndItsParts) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  const std::string path = folder.file("assembly.step");
  ASSERT_EQ(step_write_assembly(path.c_str(), "TOP", "MM", kParts, 2, kOccurrences, 3), 0);
  apprentice_clear_documents();
  apprentice_set_step_loader(step_document_loader);
  std::string error;
  const apprentice_document* top = apprentice_find_document(path.c_str(), &error);
  ASSERT_NE(top, nullptr) << error;
  EXPECT_EQ(top->document_type, APPRENTICE_DOCUMENT_ASSEMBLY);
  ASSERT_EQ(top->occurrences.size(), 3u);
  for (const apprentice_occurrence& occ : top->occurrences) {
    const apprentice_document* part = apprentice_find_document(occ.document_path.c_str(), &error);
    ASSERT_NE(part, nullptr) << occ.document_path << ": " << error;
    EXPECT_EQ(part->path, occ.document_path);
    EXPECT_EQ(part->document_type, APPRENTICE_DOCUMENT_PART);
    EXPECT_EQ(part->bodies.size(), 1u);
  }
  const std::string cylinder_path = top->occurrences[2].document_path;
  const apprentice_document* registered_cylinder = apprentice_find_document(cylinder_path.c_str(), nullptr);
  // Opening the file again under another spelling keeps the parts already handed out.
  const std::string other_spelling = folder.file("./assembly.step");
  ASSERT_NE(apprentice_find_document(other_spelling.c_str(), &error), nullptr) << error;
  EXPECT_EQ(apprentice_find_document(cylinder_path.c_str(), nullptr), registered_cylinder);

  // An entry path is the STEP loader's to resolve, also when nothing is registered yet.
  apprentice_clear_documents();
  const apprentice_document* reopened = apprentice_find_document(cylinder_path.c_str(), &error);
  ASSERT_NE(reopened, nullptr) << error;
  EXPECT_EQ(reopened->path, cylinder_path);
  EXPECT_EQ(reopened->document_type, APPRENTICE_DOCUMENT_PART);

  apprentice_clear_documents();
  apprentice_document cylinder;
  ASSERT_EQ(step_document_loader(cylinder_path.c_str(), &cylinder, &error), 0) << error;
  EXPECT_EQ(cylinder.path, cylinder_path);
  EXPECT_EQ(cylinder.document_type, APPRENTICE_DOCUMENT_PART);
  ASSERT_EQ(cylinder.bodies.size(), 1u);
  EXPECT_EQ(cylinder.bodies[0].faces.size(), 3u);
  const std::string no_product = std::filesystem::absolute(path).string() + "#0:1:1:99/NONE.ipt";
  EXPECT_EQ(step_document_loader(no_product.c_str(), &cylinder, &error), -1);
  EXPECT_NE(error.find("has no product"), std::string::npos) << error;
  apprentice_clear_documents();
  apprentice_set_step_loader(nullptr);
}

TEST(StepDocument, EntryPathsSplitIntoFileAndEntry) {
  struct split_case {
    const char* path;
    int result;
    const char* file;
    const char* entry;
  };
  const split_case cases[] = {
      {"/data/a.stp#0:1:1:2/BOX.ipt", 0, "/data/a.stp", "0:1:1:2"},
      {"/data/x#y.step#0:1:1:12/SUB.iam", 0, "/data/x#y.step", "0:1:1:12"},
      {"/data/a.stp", -1, "", ""},
      {"/data/a.stp#/BOX.ipt", -1, "", ""},
      {"/data/a.stp#0:1:x/BOX.ipt", -1, "", ""},
      {"/data/a.stp#:1/BOX.ipt", -1, "", ""},
      {"#0:1/BOX.ipt", -1, "", ""},
      {"", -1, "", ""},
  };
  for (const split_case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string file, entry;
    EXPECT_EQ(step_split_entry_path(c.path, &file, &entry), c.result);
    EXPECT_EQ(file, c.file);
    EXPECT_EQ(entry, c.entry);
  }
}

// The public model split into one file per part and sub-assembly: the external references are
// followed, each product is one document, the sub-assembly used twice keeps one document, and
// the server places every occurrence in the top assembly's space.
TEST(StepDocumentSharedData, MultiFileAssemblyFollowsExternalReferences) {
  const std::string path = shared_step_folder() + "/s1_pe_214/s1_pe_214.stp";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "shared STEP data not present: " << path;
  document_list documents;
  ASSERT_TRUE(load(path, &documents));
  // The top, four sub-assemblies and eight parts: one document per file of the model.
  EXPECT_EQ(documents.size(), 13u);
  const apprentice_document& top = *documents[0];
  EXPECT_EQ(top.document_type, APPRENTICE_DOCUMENT_ASSEMBLY);
  ASSERT_EQ(top.occurrences.size(), 5u);
  const char* const names[] = {"MAINBODY", "HEAD", "TAIL", "FOOT:1", "FOOT:2"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(top.occurrences[i].name, names[i]);
  EXPECT_TRUE(ends_with(top.occurrences[1].document_path, "/HEAD_ASM.iam"));
  EXPECT_EQ(top.occurrences[3].document_path, top.occurrences[4].document_path);

  // Placements as the top file writes them (cm): HEAD moved along x; the feet turned about x.
  const double head_origin[3] = {-1.972363520850E1, -1.224645799147E-14, 0.0};
  const double foot1_origin[3] = {-3.0, -4.117808219178, 7.264031626450};
  const double foot2_origin[3] = {-3.0, 4.117808219178, 7.264031626450};
  const double z_up[3] = {0, 0, 1}, x_along[3] = {1, 0, 0}, x_back[3] = {-1, 0, 0};
  const double foot1_z[3] = {0.0, -8.699439073593E-1, -4.931506849315E-1};
  const double foot2_z[3] = {0.0, -8.699439073593E-1, 4.931506849315E-1};
  double expected[16];
  expected_matrix(head_origin, z_up, x_along, expected);
  expect_matrix_near(top.occurrences[1].transform, expected, "HEAD");
  expected_matrix(foot1_origin, foot1_z, x_back, expected);
  expect_matrix_near(top.occurrences[3].transform, expected, "FOOT:1");
  expected_matrix(foot2_origin, foot2_z, x_back, expected);
  expect_matrix_near(top.occurrences[4].transform, expected, "FOOT:2");

  // Instances of parts: two in the main body, two in the head, three in the tail (the turbine
  // twice) and two in each foot; every part a document with a body.
  int part_instances = 0;
  std::vector<const apprentice_document*> pending = {&top};
  while (!pending.empty()) {
    const apprentice_document* doc = pending.back();
    pending.pop_back();
    for (const apprentice_occurrence& occ : doc->occurrences) {
      EXPECT_TRUE(occ.children.empty()) << occ.name;
      const apprentice_document* component = find_document(documents, occ.document_path);
      ASSERT_NE(component, nullptr) << occ.document_path;
      if (component->document_type == APPRENTICE_DOCUMENT_ASSEMBLY) {
        EXPECT_TRUE(ends_with(occ.document_path, ".iam")) << occ.document_path;
        pending.push_back(component);
        continue;
      }
      ++part_instances;
      EXPECT_TRUE(ends_with(occ.document_path, ".ipt")) << occ.document_path;
      EXPECT_FALSE(component->bodies.empty()) << occ.document_path;
    }
  }
  EXPECT_EQ(part_instances, 11);

  // The head's front part is red with two faces overridden by the file's colour #6
  // (0.667, 0.463, 0.220 in sRGB).
  const apprentice_document* head_front = nullptr;
  for (const auto& doc : documents)
    if (ends_with(doc->path, "/HEAD_FRONT.ipt")) head_front = doc.get();
  ASSERT_NE(head_front, nullptr);
  ASSERT_EQ(head_front->bodies.size(), 1u);
  const apprentice_render_style* part_style = find_style(*head_front, head_front->active_render_style);
  ASSERT_NE(part_style, nullptr);
  EXPECT_EQ(std::vector<int>(part_style->diffuse, part_style->diffuse + 3), (std::vector<int>{255, 0, 0}));
  std::map<std::vector<int>, int> faces_by_colour;
  for (const apprentice_face& face : head_front->bodies[0].faces) {
    const apprentice_render_style* style = find_style(*head_front, face.render_style);
    ASSERT_NE(style, nullptr) << face.render_style;
    ++faces_by_colour[std::vector<int>(style->diffuse, style->diffuse + 3)];
  }
  EXPECT_EQ(faces_by_colour, (std::map<std::vector<int>, int>{{{255, 0, 0}, 3}, {{170, 118, 56}, 2}}));

  // Through the server, depth first: MAINBODY (2 parts), HEAD (2), TAIL (3), FOOT:1 (2),
  // FOOT:2 (2). A turbine is placed in the tail, the tail in the top; the parts of a foot sit
  // at the foot assembly's origin, so they are placed as the foot.
  std::vector<std::vector<double>> matrices;
  server_matrices(path, &matrices);
  ASSERT_EQ(matrices.size(), 16u);
  const double turbine_origin[3] = {1.15E1 + 4.413265221299, -1.224646799147E-14 - 7.5, 0.0};
  const double turbine_z[3] = {0, 1, 0};
  expected_matrix(turbine_origin, turbine_z, x_along, expected);
  expect_matrix_near(matrices[8].data(), expected, "TAIL_TURBINE:1 in the top");
  expected_matrix(foot1_origin, foot1_z, x_back, expected);
  for (size_t i : {10u, 11u, 12u}) expect_matrix_near(matrices[i].data(), expected, "FOOT:1 and its parts");
}

// The top file of that model alone: its components' files are missing, so each occurrence
// is reported without a definition and no document is made for it.
TEST(StepDocumentSharedData, MissingExternalFilesLeaveOccurrencesWithoutDefinition) {
  const std::string source = shared_step_folder() + "/s1_pe_214/s1_pe_214.stp";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "shared STEP data not present: " << source;
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  const std::string path = folder.file("s1_pe_214.stp");
  std::filesystem::copy_file(source, path);
  document_list documents;
  ASSERT_TRUE(load(path, &documents));
  ASSERT_EQ(documents.size(), 1u);
  ASSERT_EQ(documents[0]->occurrences.size(), 5u);
  for (const apprentice_occurrence& occ : documents[0]->occurrences) {
    EXPECT_TRUE(occ.suppressed) << occ.name;
    EXPECT_TRUE(occ.document_path.empty()) << occ.name;
    EXPECT_TRUE(occ.children.empty()) << occ.name;
  }
  EXPECT_EQ(documents[0]->occurrences[1].name, "HEAD");
}

// The public instancing model: the product ASSEMBLY places the one product SOLID (a 10 mm cube)
// five times, moved 10, 20, 30, 40 and 50 mm along x, by usages named "=>[0:1:1:2]".
TEST(StepDocumentSharedData, FiveInstancesOfOneCubeStayInstances) {
  const std::string path = shared_step_folder() + "/is1-oc-214.stp";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "shared STEP data not present: " << path;
  document_list documents;
  ASSERT_TRUE(load(path, &documents));
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_EQ(documents[0]->document_type, APPRENTICE_DOCUMENT_ASSEMBLY);
  ASSERT_EQ(documents[0]->occurrences.size(), 5u);
  const apprentice_document* cube = find_document(documents, documents[0]->occurrences[0].document_path);
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->document_type, APPRENTICE_DOCUMENT_PART);
  EXPECT_TRUE(ends_with(cube->path, "/SOLID.ipt")) << cube->path;
  ASSERT_EQ(cube->bodies.size(), 1u);
  EXPECT_NEAR(apprentice_document_mass(*cube).volume, 1.0, 1e-9);
  for (size_t i = 0; i < 5; ++i) {
    const apprentice_occurrence& occ = documents[0]->occurrences[i];
    EXPECT_EQ(occ.name, "SOLID:" + std::to_string(i + 1));
    EXPECT_EQ(occ.document_path, cube->path);
    const double origin_cm[3] = {1.0 + (double)i, 0.0, 0.0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    double expected[16];
    expected_matrix(origin_cm, z, x, expected);
    expect_matrix_near(occ.transform, expected, occ.name);
  }
}

// One cube of 1 m written in millimetres, inches and metres reads back as the same 100 cm cube.
TEST(StepDocumentSharedData, CubeInEveryUnitIsTheSameInCentimetres) {
  for (const char* name : {"cube-mm.step", "cube-in.step", "cube-m.step"}) {
    SCOPED_TRACE(name);
    const std::string path = shared_step_folder() + "/" + name;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "shared STEP data not present: " << path;
    document_list documents;
    ASSERT_TRUE(load(path, &documents));
    ASSERT_EQ(documents[0]->occurrences.size(), 1u);
    const apprentice_document* cube = find_document(documents, documents[0]->occurrences[0].document_path);
    ASSERT_NE(cube, nullptr);
    const std::vector<double> extents = vertex_extents(*cube);
    const double expected[6] = {0, 0, 0, 100, 100, 100};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(extents[k], expected[k], 1e-5) << k;
    EXPECT_NEAR(apprentice_document_mass(*cube).volume, 1.0e6, 1e-3);
    ASSERT_EQ(cube->bodies.size(), 1u);
    EXPECT_EQ(cube->bodies[0].faces.size(), 6u);
  }
}

// Damaged copies of a sound file are refused with a message naming the file and the entity:
// references the text check finds, and entities the toolkit's reader could not fill among the
// shape entities and what they use. None reaches the translation.
TEST(StepDocument, DamagedFilesAreRefusedNamingTheEntity) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  document_list documents;
  std::string text;
  ASSERT_TRUE(sound_box_text(folder, &documents, &text));
  // The first line and its two references: "#<l> = LINE('',#<p>,#<v>);".
  const size_t at = text.find("= LINE('',#");
  ASSERT_NE(at, std::string::npos);
  const size_t start = text.rfind('#', at);
  const size_t end = text.find(')', at);
  ASSERT_TRUE(start != std::string::npos && end != std::string::npos);
  const std::string sound_line = text.substr(start, end + 1 - start);
  const std::string id = sound_line.substr(1, sound_line.find_first_not_of("0123456789", 1) - 1);
  const size_t comma = sound_line.rfind(',');
  const std::string vector = sound_line.substr(comma + 2, sound_line.size() - comma - 3);
  auto with_line = [&](const std::string& first, const std::string& second) {
    std::string damaged = text;
    damaged.replace(damaged.find(sound_line), sound_line.size(),
                    "#" + id + " = LINE(''," + first + "," + second + ")");
    return damaged;
  };
  // The line's vector with another magnitude: "#<v> = VECTOR('',#<d>,<magnitude>)".
  auto with_magnitude = [&](const std::string& magnitude) {
    std::string damaged = text;
    const size_t record = damaged.find("#" + vector + " = VECTOR(");
    const size_t close = damaged.find(')', record);
    const size_t last_comma = damaged.rfind(',', close);
    damaged.replace(last_comma + 1, close - last_comma - 1, magnitude);
    return damaged;
  };
  // The first parameter-space representation's item replaced by the first vertex.
  auto pcurve_item_replaced = [&]() {
    std::string damaged = text;
    const size_t items = damaged.find("= DEFINITIONAL_REPRESENTATION('',(#");
    const size_t vertex = damaged.find("= VERTEX_POINT(");
    if (items == std::string::npos || vertex == std::string::npos) return damaged;
    const size_t item = damaged.find('#', items);
    const size_t item_end = damaged.find_first_not_of("0123456789", item + 1);
    const size_t vertex_id = damaged.rfind('#', vertex);
    const std::string vertex_ref = damaged.substr(vertex_id, damaged.find_first_not_of("0123456789", vertex_id + 1) - vertex_id);
    damaged.replace(item, item_end - item, vertex_ref);
    return damaged;
  };
  // The first surface curve made its own 3D curve: a reference of the right type, which the
  // toolkit's reader fills and its translation would follow for good.
  const size_t surface_curve = text.find("= SURFACE_CURVE('',#");
  ASSERT_NE(surface_curve, std::string::npos);
  const size_t curve_id_start = text.rfind('#', surface_curve);
  const std::string curve_id = text.substr(curve_id_start, text.find(' ', curve_id_start) - curve_id_start);
  std::string own_basis = text;
  const size_t basis = surface_curve + std::strlen("= SURFACE_CURVE('',");
  own_basis.replace(basis, text.find(',', basis) - basis, curve_id);
  auto replaced = [](std::string damaged, const std::string& from, const std::string& to) {
    damaged.replace(damaged.find(from), from.size(), to);
    return damaged;
  };
  // A style on the line whose fill area lists itself: the colour transfer recurses through it.
  auto with_style_cycle = [&]() {
    std::string damaged = text;
    damaged.insert(damaged.rfind("ENDSEC;"), "#99940 = STYLED_ITEM('',(#99941),#" + id + ");\n"
                                             "#99941 = PRESENTATION_STYLE_ASSIGNMENT((#99942));\n"
                                             "#99942 = SURFACE_STYLE_USAGE(.BOTH.,#99943);\n"
                                             "#99943 = SURFACE_SIDE_STYLE('',(#99944));\n"
                                             "#99944 = SURFACE_STYLE_FILL_AREA(#99945);\n"
                                             "#99945 = FILL_AREA_STYLE('',(#99945));\n");
    return damaged;
  };
  struct damage_case {
    const char* what;
    std::string text;
    std::string message_part;
  };
  const damage_case cases[] = {
      {"undefined", with_line("#99999", "#" + vector), "#" + id + " refers to #99999, which the file does not define"},
      {"itself", with_line("#" + id, "#" + vector), "#" + id + " refers to itself"},
      {"its own basis", own_basis, curve_id + " refers to itself"},
      {"a style listing itself", with_style_cycle(), "#99945 refers to itself"},
      {"out of range", with_line("#2147483648", "#" + vector), "entity number #2147483648 is out of range"},
      {"wrong type", with_line("#" + vector, "#" + vector), "#" + id + ": Parameter"},
      // A magnitude whose square overflows: the toolkit's trimming would loop on it for good.
      {"vector magnitude 1e308", with_magnitude("1.E+308"), "#" + vector + " holds the number 1.E+308, out of range"},
      // A parameter-space curve whose representation holds a vertex in place of a curve.
      {"pcurve without a curve", pcurve_item_replaced(), ": Parameter (reference_to_curve) holds no curve"},
      // An unknown type where a curve's parameter space is defined: the entity that uses it.
      {"unknown type below a curve", replaced(text, "PARAMETRIC_REPRESENTATION_CONTEXT", "PARAMETRIC_CONTEXT"),
       "(context_of_items) : Entity has illegal type"},
  };
  for (const damage_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.file(std::string("damaged.stp"));
    std::ofstream(path, std::ios::trunc) << c.text;
    std::string error;
    EXPECT_EQ(step_load_documents(path.c_str(), &documents, &error), -1);
    EXPECT_TRUE(documents.empty());
    EXPECT_EQ(error.rfind("STEP file " + path, 0), 0u) << error;
    EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
  }
}

// Sound files with faults where the translation does not look, or that the toolkit's reader
// takes for faults, read as the sound file does: a material property's representation listing
// itself that no shape uses, a text or a callout among a shape representation's items and a
// style in a draughting model related to it (in a text font, a callout and a style the
// toolkit's reader does not know), a transformation whose name is unset, and units as some
// exporters write them (a solid angle unit with its records out of order, an angle unit in
// degrees with its dimensions derived).
TEST(StepDocument, FaultsTheTranslationDoesNotFollowArePassedBy) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  document_list sound;
  std::string text;
  ASSERT_TRUE(sound_box_text(folder, &sound, &text));
  const apprentice_document* sound_part = find_document(sound, sound[0]->occurrences.at(0).document_path);
  ASSERT_NE(sound_part, nullptr);
  // The part's shape representation "#<r> = ADVANCED_BREP_SHAPE_REPRESENTATION('',(".
  const size_t representation = text.find("= ADVANCED_BREP_SHAPE_REPRESENTATION('',(");
  ASSERT_NE(representation, std::string::npos);
  const size_t id_start = text.rfind('#', representation);
  const std::string part_representation = text.substr(id_start, text.find(' ', id_start) - id_start);
  const size_t items = text.find("(", representation + 40) + 1;
  const size_t data_end = text.rfind("ENDSEC;");
  auto with_records = [&](const std::string& records, const std::string& first_item) {
    std::string changed = text;
    changed.insert(data_end, records);
    if (!first_item.empty()) changed.insert(items, first_item + ",");
    return changed;
  };
  const std::string text_literal = "#99901 = TEXT_LITERAL('','note',#99902,'baseline left',.RIGHT.,#99904);\n"
                                   "#99902 = AXIS2_PLACEMENT_3D('',#99903,$,$);\n"
                                   "#99903 = CARTESIAN_POINT('',(0.,0.,0.));\n"
                                   "#99904 = DRAUGHTING_PRE_DEFINED_TEXT_FONT('ISO 3098-1 font A');\n";
  std::string unnamed_transformation = text;
  const std::string transformation = "ITEM_DEFINED_TRANSFORMATION(''";
  ASSERT_NE(unnamed_transformation.find(transformation), std::string::npos);
  unnamed_transformation.replace(unnamed_transformation.find(transformation), transformation.size(),
                                 "ITEM_DEFINED_TRANSFORMATION($");
  // The text with the unit record holding `keyword` given another value, and records added.
  auto with_unit = [&](const std::string& keyword, const std::string& value, const std::string& records) {
    std::string changed = with_records(records, "");
    const size_t at = changed.find(keyword);
    const size_t start = changed.rfind('=', at) + 1, end = changed.find(';', at);
    changed.replace(start, end - start, value);
    return changed;
  };
  ASSERT_NE(text.find("SOLID_ANGLE_UNIT"), std::string::npos);
  ASSERT_NE(text.find(".RADIAN."), std::string::npos);
  struct passed_case {
    const char* what;
    std::string text;
  };
  const passed_case cases[] = {
      {"a representation listing itself",
       with_records("#99910 = REPRESENTATION('density',(#99910),#99911);\n"
                    "#99911 = REPRESENTATION_CONTEXT('','');\n",
                    "")},
      {"a text among the shape's items", with_records(text_literal, "#99901")},
      {"a callout of a type the toolkit does not know among the shape's items",
       with_records(text_literal + "#99930 = LEADER_DIRECTED_CALLOUT('',(#99901));\n", "#99930")},
      {"a style in a draughting model related to the shape",
       with_records(text_literal + "#99920 = DRAUGHTING_MODEL('',(#99921),#99911);\n"
                                   "#99911 = REPRESENTATION_CONTEXT('','');\n"
                                   "#99921 = STYLED_ITEM('',(#99922),#99901);\n"
                                   "#99922 = PRESENTATION_STYLE_ASSIGNMENT((#99923));\n"
                                   "#99923 = TEXT_STYLE_FOR_DEFINED_FONT(#99924);\n"
                                   "#99924 = COLOUR_RGB('',0.,1.,0.);\n"
                                   "#99925 = REPRESENTATION_RELATIONSHIP('','',#99920," + part_representation + ");\n",
                    "")},
      {"a transformation without a name", unnamed_transformation},
      {"a solid angle unit with its records out of order",
       with_unit("SOLID_ANGLE_UNIT", "(NAMED_UNIT(#99940)SOLID_ANGLE_UNIT()SI_UNIT($,.STERADIAN.))",
                 "#99940 = DIMENSIONAL_EXPONENTS(0.,0.,0.,0.,0.,0.,0.);\n")},
      {"an angle unit in degrees with derived dimensions",
       with_unit(".RADIAN.", "(CONVERSION_BASED_UNIT('DEGREE',#99941)NAMED_UNIT(*)PLANE_ANGLE_UNIT())",
                 "#99941 = PLANE_ANGLE_MEASURE_WITH_UNIT(PLANE_ANGLE_MEASURE(0.0174532925199433),#99942);\n"
                 "#99942 = (NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));\n")},
  };
  for (const passed_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.file("passed.stp");
    std::ofstream(path, std::ios::trunc) << c.text;
    document_list documents;
    ASSERT_TRUE(load(path, &documents));
    ASSERT_EQ(documents[0]->occurrences.size(), 1u);
    expect_matrix_near(documents[0]->occurrences[0].transform, sound[0]->occurrences[0].transform, c.what);
    const apprentice_document* part = find_document(documents, documents[0]->occurrences[0].document_path);
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(part->bodies.size(), sound_part->bodies.size());
    EXPECT_EQ(part->bodies[0].faces.size(), sound_part->bodies[0].faces.size());
    EXPECT_EQ(vertex_extents(*part), vertex_extents(*sound_part));
  }
}

// Product names in raw 8-bit bytes (Latin-1, or bytes of another code page) become UTF-8 as
// Latin-1, beside names in UTF-8 and in the file's own encodings; names that differ in such
// bytes stay different.
TEST(StepDocument, EightBitNamesStayDistinctAndReadable) {
  const step_part_spec parts[] = {
      {"P_ONE", STEP_PART_BOX, {1.0, 1.0, 1.0}, 0, {0, 0, 0}},
      {"P_TWO", STEP_PART_BOX, {2.0, 2.0, 2.0}, 0, {0, 0, 0}},
  };
  const step_occurrence_spec occurrences[] = {
      {"ONE:1", -1, 0, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
      {"TWO:1", -1, 1, {5.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
  };
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  const std::string written = folder.file("written.stp");
  ASSERT_EQ(step_write_assembly(written.c_str(), "TOP", "MM", parts, 2, occurrences, 2), 0);
  std::ifstream in(written);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct name_case {
    const char* what;
    const char* first;    // the names as the file holds them
    const char* second;
    const char* first_utf8;   // and as read
    const char* second_utf8;
  };
  const name_case cases[] = {
      {"Latin-1", "Teil\xE4", "Teil\xF6", "Teil\xC3\xA4", "Teil\xC3\xB6"},
      {"bytes of another code page", "\xC8\xE0\xF1", "\xC8\xE0\xF2", "\xC3\x88\xC3\xA0\xC3\xB1",
       "\xC3\x88\xC3\xA0\xC3\xB2"},
      {"the file's encodings", "Teil\\X\\E4", "Teil\\X2\\00F6\\X0\\", "Teil\xC3\xA4", "Teil\xC3\xB6"},
      {"a shifted byte and UTF-8", "Teil\\S\\d", "Teil\xC3\xB6", "Teil\xC3\xA4", "Teil\xC3\xB6"},
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string changed = text;
    for (const auto& name : {std::make_pair(std::string("'P_ONE'"), c.first), std::make_pair(std::string("'P_TWO'"), c.second)})
      for (size_t at = changed.find(name.first); at != std::string::npos; at = changed.find(name.first, at + 1))
        changed.replace(at, name.first.size(), "'" + std::string(name.second) + "'");
    const std::string path = folder.file("names.stp");
    std::ofstream(path, std::ios::trunc | std::ios::binary) << changed;
    document_list documents;
    ASSERT_TRUE(load(path, &documents));
    ASSERT_EQ(documents[0]->occurrences.size(), 2u);
    const std::string& first_path = documents[0]->occurrences[0].document_path;
    const std::string& second_path = documents[0]->occurrences[1].document_path;
    EXPECT_TRUE(ends_with(first_path, "/" + std::string(c.first_utf8) + ".ipt")) << first_path;
    EXPECT_TRUE(ends_with(second_path, "/" + std::string(c.second_utf8) + ".ipt")) << second_path;
  }
}

// A file the toolkit's parser gives up on is refused with the parser's own account: the line
// and what it met there.
TEST(StepDocument, SyntaxErrorsAreRefusedWithTheParsersLine) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  document_list documents;
  std::string text;
  ASSERT_TRUE(sound_box_text(folder, &documents, &text));
  // The data section loses its end.
  const size_t data_end = text.rfind("ENDSEC;");
  ASSERT_NE(data_end, std::string::npos);
  text.erase(data_end, 7);
  const std::string path = folder.file("no-end.stp");
  std::ofstream(path, std::ios::trunc) << text;
  std::string error;
  EXPECT_EQ(step_load_documents(path.c_str(), &documents, &error), -1);
  EXPECT_TRUE(documents.empty());
  EXPECT_EQ(error.rfind("cannot read STEP file " + path + ": ", 0), 0u) << error;
  EXPECT_NE(error.find("Line "), std::string::npos) << error;
  EXPECT_NE(error.find("ENDSEC"), std::string::npos) << error;
}

// A fault inside the guarded work ends the call with the signal's name; the handlers in place
// before are back afterwards, and work that returns is not disturbed.
TEST(StepDocument, FaultsInGuardedWorkBecomeFailures) {
  struct sigaction before = {};
  sigaction(SIGSEGV, nullptr, &before);
  for (int signal_number : {SIGSEGV, SIGFPE, SIGBUS}) {
    SCOPED_TRACE(signal_number);
    std::string what;
    EXPECT_EQ(step_run_fault_guarded([&]() { raise(signal_number); }, &what), -1);
    EXPECT_EQ(what, strsignal(signal_number));
  }
  int ran = 0;
  EXPECT_EQ(step_run_fault_guarded([&]() { ran = 1; }, nullptr), 0);
  EXPECT_EQ(ran, 1);
  struct sigaction after = {};
  sigaction(SIGSEGV, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// Guarded calls on several threads at once: a fault on one thread returns from that thread's
// call only, the others' work goes on, and a fault after a nested call has returned still
// returns from the outer one. The handlers in place before are back at the end.
TEST(StepDocument, GuardedCallsOnThreadsAndNestedKeepTheirOwnFaults) {
  struct sigaction before = {};
  sigaction(SIGSEGV, nullptr, &before);
  const int kThreads = 4;
  std::vector<int> results(kThreads, 1), finished(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &results, &finished]() {
      results[static_cast<size_t>(t)] = step_run_fault_guarded(
          [t, &finished]() {
            // Every thread stays in its call a while, so that the calls overlap.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (t % 2 == 0) raise(SIGSEGV);
            finished[static_cast<size_t>(t)] = 1;
          },
          nullptr);
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(results[static_cast<size_t>(t)], t % 2 == 0 ? -1 : 0);
    EXPECT_EQ(finished[static_cast<size_t>(t)], t % 2 == 0 ? 0 : 1);
  }
  std::string inner_what, outer_what;
  int inner = 1, after_inner = 0;
  const int outer = step_run_fault_guarded(
      [&]() {
        inner = step_run_fault_guarded([]() {}, &inner_what);
        after_inner = 1;
        raise(SIGFPE);
      },
      &outer_what);
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(after_inner, 1);
  EXPECT_EQ(outer, -1);
  EXPECT_EQ(outer_what, strsignal(SIGFPE));
  struct sigaction after = {};
  sigaction(SIGSEGV, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// The top product listed as its own component keeps its structure, and the usage becomes an
// occurrence of the file's own document, which the reader skips as a recursive assembly; a
// sub-assembly listed as its own component is refused naming the usage.
TEST(StepDocument, AProductListedAsItsOwnComponent) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  const std::string sound = folder.file("sound.stp");
  document_list documents;
  ASSERT_TRUE(write_and_load(sound, "MM", kParts, 2, kOccurrences, 3, &documents));
  std::ifstream in(sound);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The top product's definition: the relating one of the first usage.
  const size_t usage = text.find("NEXT_ASSEMBLY_USAGE_OCCURRENCE(");
  ASSERT_NE(usage, std::string::npos);
  size_t at = usage;
  for (int comma = 0; comma < 3; ++comma) at = text.find(',', at) + 1;
  const std::string top = text.substr(at, text.find(',', at) - at);
  const size_t data_end = text.rfind("ENDSEC;");
  std::string damaged = text;
  damaged.insert(data_end, "#99990 = NEXT_ASSEMBLY_USAGE_OCCURRENCE('99','TOP:1','',"  + top + "," + top + ",$);\n");
  const std::string path = folder.file("self.stp");
  std::ofstream(path) << damaged;
  ASSERT_TRUE(load(path, &documents));
  ASSERT_EQ(documents[0]->document_type, APPRENTICE_DOCUMENT_ASSEMBLY);
  std::vector<std::string> names;
  for (const apprentice_occurrence& occ : documents[0]->occurrences) names.push_back(occ.name);
  EXPECT_EQ(names, (std::vector<std::string>{"BOX:1", "BOX:2", "CYL:1", "TOP:1"}));
  EXPECT_EQ(documents[0]->occurrences.back().document_path, path);

  // The same usage of the box part in itself: below the top.
  const size_t box_usage = text.find("NEXT_ASSEMBLY_USAGE_OCCURRENCE(");
  at = box_usage;
  for (int comma = 0; comma < 4; ++comma) at = text.find(',', at) + 1;
  const std::string box = text.substr(at, text.find(',', at) - at);
  damaged = text;
  damaged.insert(data_end, "#99990 = NEXT_ASSEMBLY_USAGE_OCCURRENCE('99','BOX:9','',"  + box + "," + box + ",$);\n");
  std::ofstream(path, std::ios::trunc) << damaged;
  std::string error;
  EXPECT_EQ(step_load_documents(path.c_str(), &documents, &error), -1);
  EXPECT_EQ(error, "STEP file " + path + ", #99990: a product below the top product is listed as its own component");
}

// Usages in a cycle below the top (a sub-assembly and its part in each other, a part listing the
// top assembly as its component) are refused before the transfer, naming the usages and the
// products in the order they use each other.
TEST(StepDocument, AssemblyUsagesInACycleAreRefused) {
  const step_part_spec parts[] = {
      {"BOX", STEP_PART_BOX, {10.0, 20.0, 30.0}, 0, {0, 0, 0}},
      {"SUB", STEP_PART_ASSEMBLY, {0.0, 0.0, 0.0}, 0, {0, 0, 0}},
  };
  const step_occurrence_spec occurrences[] = {
      {"BOX:1", 1, 0, {0.0, 50.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
      {"SUB:1", -1, 1, {100.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
  };
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  const std::string sound = folder.file("sound.stp");
  document_list documents;
  ASSERT_TRUE(write_and_load(sound, "MM", parts, 2, occurrences, 2, &documents));
  std::ifstream in(sound);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each usage's number and its assembly's and component's definitions, by usage name.
  std::map<std::string, std::vector<std::string>> usages;
  for (size_t at = text.find("NEXT_ASSEMBLY_USAGE_OCCURRENCE("); at != std::string::npos;
       at = text.find("NEXT_ASSEMBLY_USAGE_OCCURRENCE(", at + 1)) {
    const size_t hash = text.rfind('#', at);
    std::vector<std::string> fields = {text.substr(hash + 1, text.find_first_of(" =", hash) - hash - 1)};
    size_t field = text.find('(', at) + 1;
    for (int k = 0; k < 5; ++k) {
      const size_t comma = text.find(',', field);
      fields.push_back(text.substr(field, comma - field));
      field = comma + 1;
    }
    usages[fields[2].substr(1, fields[2].size() - 2)] = {fields[0], fields[4], fields[5]};
  }
  ASSERT_EQ(usages.size(), 2u);
  const std::vector<std::string> box = usages["BOX:1"], sub = usages["SUB:1"];
  ASSERT_EQ(box.size(), 3u);
  ASSERT_EQ(sub.size(), 3u);
  ASSERT_LT(std::stoul(sub[0]), std::stoul(box[0]));   // the top's usage is written first
  const struct {
    const char* what;
    std::string component;   // the definition the added usage places in the box
    std::string cycle;
  } cases[] = {
      {"the box uses its sub-assembly", box[1],
       "#" + box[0] + ", #99990: assembly usages in a cycle: 'SUB' uses 'BOX', 'BOX' uses 'SUB'"},
      {"the box uses the top", sub[1],
       "#" + sub[0] + ", #" + box[0] + ", #99990: assembly usages in a cycle: 'TOP' uses 'SUB', 'SUB' uses 'BOX', 'BOX' uses 'TOP'"},
  };
  const size_t data_end = text.rfind("ENDSEC;");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = text;
    damaged.insert(data_end, "#99990 = NEXT_ASSEMBLY_USAGE_OCCURRENCE('99','LOOP:1',''," + box[2] + "," + c.component + ",$);\n");
    const std::string path = folder.file("cycle.stp");
    std::ofstream(path, std::ios::trunc) << damaged;
    std::string error;
    EXPECT_EQ(step_load_documents(path.c_str(), &documents, &error), -1);
    EXPECT_EQ(error, "STEP file " + path + ", " + c.cycle);
  }
}

// A length unit that is no length (radians, seconds) or converted by a factor that is no
// positive length, and a mapped item scaled by a size that is not positive, are refused naming
// the entity, rather than read as millimetres or as a point; a sound inch and scale read.
TEST(StepDocument, UnsoundLengthUnitsAndScalesAreRefused) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  document_list documents;
  std::string text;
  ASSERT_TRUE(sound_box_text(folder, &documents, &text));
  const std::string millimetre = "( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) )";
  const size_t unit = text.find(millimetre);
  ASSERT_NE(unit, std::string::npos);
  const size_t unit_hash = text.rfind('#', unit);
  const std::string unit_id = text.substr(unit_hash, text.find(' ', unit_hash) - unit_hash);
  // The part's B-rep representation "#r = ADVANCED_BREP_SHAPE_REPRESENTATION('',(#axis,...),#context);",
  // given to its product through a mapped item of a shape representation of its own.
  const size_t brep = text.find("= ADVANCED_BREP_SHAPE_REPRESENTATION('',(#");
  ASSERT_NE(brep, std::string::npos);
  const size_t brep_hash = text.rfind('#', brep);
  const std::string brep_id = text.substr(brep_hash, text.find(' ', brep_hash) - brep_hash);
  const size_t axis = text.find("(#", brep) + 1;
  const std::string axis_id = text.substr(axis, text.find(',', axis) - axis);
  const size_t context = text.find("),#", brep) + 2;
  const std::string context_id = text.substr(context, text.find(')', context) - context);
  const std::string definition = "SHAPE_DEFINITION_REPRESENTATION(";
  const size_t part_definition = text.find("," + brep_id + ");");
  ASSERT_NE(part_definition, std::string::npos);
  ASSERT_EQ(text.rfind(definition, part_definition), text.rfind(definition, part_definition));
  const auto mapped = [&](const std::string& scale) {
    std::string changed = text;
    changed.replace(part_definition, brep_id.size() + 3, ",#99990);");
    changed.insert(changed.rfind("ENDSEC;"),
                   "#99990 = SHAPE_REPRESENTATION('',(#99991)," + context_id + ");\n"
                   "#99991 = MAPPED_ITEM('',#99992,#99993);\n"
                   "#99992 = REPRESENTATION_MAP(" + axis_id + "," + brep_id + ");\n"
                   "#99993 = CARTESIAN_TRANSFORMATION_OPERATOR_3D('','','',$,$,#99994," + scale + ",$);\n"
                   "#99994 = CARTESIAN_POINT('',(0.,0.,0.));\n");
    return changed;
  };
  const auto unit_as = [&](const std::string& replacement) {
    std::string changed = text;
    changed.replace(unit, millimetre.size(), replacement);
    changed.insert(changed.rfind("ENDSEC;"), "#99991 = LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.),#99992);\n"
                                             "#99992 = " + millimetre + ";\n#99993 = DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);\n");
    return changed;
  };
  const auto inch = [&](const std::string& factor) {
    std::string changed = unit_as("( CONVERSION_BASED_UNIT('INCH',#99991) LENGTH_UNIT() NAMED_UNIT(#99993) )");
    changed.replace(changed.find("LENGTH_MEASURE(1.)"), 18, "LENGTH_MEASURE(" + factor + ")");
    return changed;
  };
  const struct {
    const char* what;
    std::string text;
    std::string problem;   // empty: read
  } cases[] = {
      {"radians", unit_as("( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT($,.RADIAN.) )"), unit_id + ": length unit .RADIAN. is not a length"},
      {"seconds", unit_as("( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT($,.SECOND.) )"), unit_id + ": length unit .SECOND. is not a length"},
      {"a factor of 0", inch("0."), unit_id + ": length unit 'INCH' has a conversion factor of 0, not a positive length"},
      {"a factor of -25.4", inch("-25.4"), unit_id + ": length unit 'INCH' has a conversion factor of -25.4, not a positive length"},
      {"an inch", inch("25.4"), ""},
      {"a scale of 0", mapped("0."), "#99993: transformation scale 0 is not a positive size"},
      {"a scale of -1", mapped("-1."), "#99993: transformation scale -1 is not a positive size"},
      {"a scale of 1E-320", mapped("1.E-320"), "#99993: transformation scale 9.99989e-321 is not a positive size"},
      {"a scale of 2", mapped("2."), ""},
  };
  const std::string path = folder.file("unit.stp");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::trunc) << c.text;
    std::string error;
    EXPECT_EQ(step_load_documents(path.c_str(), &documents, &error), c.problem.empty() ? 0 : -1) << error;
    if (!c.problem.empty()) {
      EXPECT_EQ(error, "STEP file " + path + ", " + c.problem);
    }
  }
}

// A colour with a component that is not a number once read (the toolkit then converts the
// whole colour to not-a-number) becomes black, not an undefined conversion.
TEST(StepDocument, DamagedColourComponentsAreClamped) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  document_list documents;
  std::string text;
  ASSERT_TRUE(sound_box_text(folder, &documents, &text));
  const size_t colour = text.find("COLOUR_RGB('',");
  ASSERT_NE(colour, std::string::npos);
  const size_t end = text.find(')', colour);
  // An exponent beyond any double: the toolkit reads a component that is not a number.
  const struct {
    const char* components;
    unsigned char red, green, blue;
  } cases[] = {
      {"0.78E4313732475,0.4,0.6", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.components);
    std::string damaged = text;
    damaged.replace(colour, end - colour, std::string("COLOUR_RGB('',") + c.components);
    const std::string path = folder.file("colour.stp");
    std::ofstream(path, std::ios::trunc) << damaged;
    ASSERT_TRUE(load(path, &documents));
    const apprentice_document* part = find_document(documents, documents[0]->occurrences.at(0).document_path);
    ASSERT_TRUE(part && !part->render_styles.empty());
    EXPECT_EQ(part->render_styles[0].diffuse[0], c.red);
    EXPECT_EQ(part->render_styles[0].diffuse[1], c.green);
    EXPECT_EQ(part->render_styles[0].diffuse[2], c.blue);
  }
}

// The longest product name the STEP parser takes reads; one character more is refused naming
// the line and the entity, not with the parser's buffer message.
TEST(StepDocument, ANameLongerThanTheParserTakesIsRefusedWithItsLine) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  document_list documents;
  std::string text;
  ASSERT_TRUE(sound_box_text(folder, &documents, &text));
  const size_t product = text.find("PRODUCT('BOX','BOX'");
  ASSERT_NE(product, std::string::npos);
  const size_t line = 1 + (size_t)std::count(text.begin(), text.begin() + (long)product, '\n');
  const size_t hash = text.rfind('#', product);
  const std::string entity = text.substr(hash, text.find_first_of(" =", hash) - hash);
  const std::string path = folder.file("long.stp");
  for (size_t length : {kStepMaxTextBytes - 2, kStepMaxTextBytes - 1}) {
    SCOPED_TRACE(length);
    std::string damaged = text;
    damaged.replace(product, 19, "PRODUCT('BOX','" + std::string(length, 'n') + "'");
    std::ofstream(path, std::ios::trunc) << damaged;
    std::string error;
    const int result = step_load_documents(path.c_str(), &documents, &error);
    if (length + 2 <= kStepMaxTextBytes) {
      EXPECT_EQ(result, 0) << error;
      continue;
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, "STEP file " + path + ", line " + std::to_string(line) + ": " + entity + " holds a text of " +
                         std::to_string(length + 2) + " bytes, more than the " + std::to_string(kStepMaxTextBytes) +
                         " the STEP parser can take");
  }
}
