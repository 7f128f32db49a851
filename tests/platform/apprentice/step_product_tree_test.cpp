// The product tree read with the plain STEP translator against OpenCASCADE's XDE document of the
// same file: the same shapes under the same entries, assemblies, components and placements,
// names, surface colours of shapes and sub-shapes, roots and length unit, and the components
// that are instances of products (those XDE finds for the file's next assembly usages).
#include "platform/apprentice/step_assembly_writer.h"
#include "platform/apprentice/step_occt.h"
#include "platform/apprentice/step_product_tree.h"
#include "platform/apprentice/step_test_folder.h"

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <STEPCAFControl_ExternFile.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <STEPConstruct_Tool.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <TopExp_Explorer.hxx>
#include <STEPControl_Reader.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_ChildIterator.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Trsf.hxx>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

std::string xde_name(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  if (!label.FindAttribute(TDataStd_Name::GetID(), name)) return "<none>";
  return TCollection_AsciiString(name->Get()).ToCString();
}

std::string tree_name(bool has_name, const TCollection_ExtendedString& name) {
  return has_name ? std::string(TCollection_AsciiString(name).ToCString()) : std::string("<none>");
}

std::string xde_entry(const TDF_Label& label) {
  TCollection_AsciiString entry;
  TDF_Tool::Entry(label, entry);
  return entry.ToCString();
}

// The surface colour of an XDE label as text; "<none>" without one.
std::string xde_colour(const Handle(XCAFDoc_ColorTool) & colours, const TDF_Label& label) {
  Quantity_ColorRGBA colour;
  if (!colours->GetColor(label, XCAFDoc_ColorSurf, colour)) return "<none>";
  return std::to_string(colour.GetRGB().Red()) + " " + std::to_string(colour.GetRGB().Green()) + " " +
         std::to_string(colour.GetRGB().Blue()) + " " + std::to_string(colour.Alpha());
}

std::string tree_colour(const step_product_tree& tree, int index) {
  if (index < 0) return "<none>";
  const Quantity_ColorRGBA& colour = tree.colours[(size_t)index];
  return std::to_string(colour.GetRGB().Red()) + " " + std::to_string(colour.GetRGB().Green()) + " " +
         std::to_string(colour.GetRGB().Blue()) + " " + std::to_string(colour.Alpha());
}

bool same_location(const TopLoc_Location& a, const TopLoc_Location& b) {
  const gp_Trsf ta = a.Transformation(), tb = b.Transformation();
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c)
      if (ta.Value(r, c) != tb.Value(r, c)) return false;
  return true;
}

// The entries of the XDE components that place a product by a next assembly usage of the
// session's file.
void add_usage_instances(const STEPCAFControl_Reader& reader, const Handle(XSControl_WorkSession) & session,
                         const Handle(XCAFDoc_ShapeTool) & shapes, std::set<std::string>* entries) {
  const STEPConstruct_Tool tool(session);
  const Handle(Interface_InterfaceModel) model = session->Model();
  for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
    const Handle(StepRepr_NextAssemblyUsageOccurrence) usage =
        Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(model->Value(i));
    if (usage.IsNull()) continue;
    const TDF_Label instance = STEPCAFControl_Reader::FindInstance(usage, shapes, tool, reader.GetShapeLabelMap());
    if (!instance.IsNull()) entries->insert(xde_entry(instance));
  }
}

// Reads `path` both ways and sets every shape of the tree against the XDE label of its entry.
void expect_tree_as_xde(const std::string& path) {
  SCOPED_TRACE(path);
  step_quiet_messages quiet;
  step_product_tree tree;
  {
    step_untracked_allocations untracked;   // the toolkit's process-wide tables
    step_init_toolkit();
    STEPControl_Reader reader;
    ASSERT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone);
    ASSERT_EQ(step_transfer_product_tree(reader, &tree), 0);
  }
  Handle(TDocStd_Document) doc;
  std::set<std::string> usage_instances;
  {
    step_untracked_allocations untracked;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
    STEPCAFControl_Reader reader;
    reader.SetColorMode(Standard_True);
    reader.SetNameMode(Standard_True);
    reader.SetLayerMode(Standard_False);
    reader.SetPropsMode(Standard_False);
    reader.SetGDTMode(Standard_False);
    reader.SetMatMode(Standard_False);
    reader.SetViewMode(Standard_False);
    ASSERT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone);
    ASSERT_TRUE(reader.Transfer(doc));
    const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    add_usage_instances(reader, reader.Reader().WS(), shapes, &usage_instances);
    for (const auto& file : reader.ExternFiles())
      if (!file->GetWS().IsNull()) add_usage_instances(reader, file->GetWS(), shapes, &usage_instances);
  }
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
  const Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(doc->Main());
  Standard_Real metres = 0.0;
  ASSERT_TRUE(XCAFDoc_DocumentTool::GetLengthUnit(doc, metres));
  EXPECT_EQ(tree.metres_per_unit, metres);

  std::vector<TDF_Label> labels;
  for (TDF_ChildIterator it(shapes->Label()); it.More(); it.Next()) labels.push_back(it.Value());
  ASSERT_EQ(tree.shapes.size(), labels.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    const TDF_Label& label = labels[i];
    const step_tree_shape& shape = tree.shapes[i];
    SCOPED_TRACE(xde_entry(label));
    ASSERT_EQ(step_tree_entry((int)i), xde_entry(label));
    EXPECT_EQ(shape.assembly, (bool)shapes->IsAssembly(label));
    EXPECT_EQ(tree_name(shape.has_name, shape.name), xde_name(label));
    EXPECT_EQ(tree_colour(tree, shape.colour), xde_colour(colours, label));
    TDF_Label referred;
    if (shapes->GetReferredShape(label, referred)) {
      ASSERT_GE(shape.referred, 0);
      EXPECT_EQ(step_tree_entry(shape.referred), xde_entry(referred));
      EXPECT_TRUE(same_location(shape.location, shapes->GetLocation(label)));
    } else {
      EXPECT_LT(shape.referred, 0);
      // A simple shape's own shape, of the same kind (an assembly's compound XDE rebuilds).
      if (!shape.assembly) {
        EXPECT_EQ(step_tree_shape_of(tree, (int)i).ShapeType(), shapes->GetShape(label).ShapeType());
      }
    }
    // Components in order, and every coloured sub-shape.
    std::vector<const step_tree_child*> components;
    for (const step_tree_child& child : shape.children)
      if (child.referred >= 0) components.push_back(&child);
    TDF_LabelSequence xde_components;
    shapes->GetComponents(label, xde_components);
    ASSERT_EQ(components.size(), (size_t)xde_components.Length());
    for (size_t c = 0; c < components.size(); ++c) {
      const TDF_Label& component = xde_components.Value((int)c + 1);
      ASSERT_TRUE(shapes->GetReferredShape(component, referred));
      EXPECT_EQ(step_tree_entry(components[c]->referred), xde_entry(referred));
      EXPECT_TRUE(same_location(components[c]->location, shapes->GetLocation(component)));
      EXPECT_EQ(tree_name(components[c]->has_name, components[c]->name), xde_name(component));
      EXPECT_EQ(tree_colour(tree, components[c]->colour), xde_colour(colours, component));
      EXPECT_EQ(components[c]->product_usage, usage_instances.count(xde_entry(component)) > 0);
    }
    if (shape.assembly || shape.referred >= 0) continue;
    // The two reads make shapes of their own: sub-shapes meet by their index below the shape.
    TopTools_IndexedMapOfShape xde_subs, tree_subs;
    TopExp::MapShapes(shapes->GetShape(label), xde_subs);
    TopExp::MapShapes(step_tree_shape_of(tree, (int)i), tree_subs);
    ASSERT_EQ(xde_subs.Extent(), tree_subs.Extent());
    for (int k = 1; k <= xde_subs.Extent(); ++k) {
      TDF_Label sub_label;
      const std::string expected =
          shapes->FindSubShape(label, xde_subs(k), sub_label) ? xde_colour(colours, sub_label) : "<none>";
      const int child = step_tree_find_sub_shape(tree, (int)i, tree_subs(k));
      EXPECT_EQ(tree_colour(tree, child < 0 ? -1 : shape.children[(size_t)child].colour), expected) << "sub-shape " << k;
    }
  }
  TDF_LabelSequence xde_free;
  shapes->GetFreeShapes(xde_free);
  std::vector<std::string> free_entries, xde_free_entries;
  for (int free_shape : step_tree_free_shapes(tree)) free_entries.push_back(step_tree_entry(free_shape));
  for (TDF_LabelSequence::Iterator it(xde_free); it.More(); it.Next()) xde_free_entries.push_back(xde_entry(it.Value()));
  EXPECT_EQ(free_entries, xde_free_entries);
  XCAFApp_Application::GetApplication()->Close(doc);
}

// A coloured box and cylinder under a sub-assembly and the top, and the two as roots alone.
TEST(StepProductTree, WrittenAssembliesMatchTheXdeDocument) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  const step_part_spec parts[] = {
      {"BOX", STEP_PART_BOX, {10.0, 20.0, 30.0}, 1, {200, 30, 40}},
      {"CYL", STEP_PART_CYLINDER, {5.0, 40.0, 0.0}, 1, {20, 180, 90}},
      {"SUB", STEP_PART_ASSEMBLY, {0.0, 0.0, 0.0}, 0, {0, 0, 0}},
  };
  const step_occurrence_spec occurrences[] = {
      {"box in sub", 2, 0, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
      {"cylinder in sub", 2, 1, {50.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {1.0, 0.0, 0.0}},
      {"sub", -1, 2, {0.0, 0.0, 100.0}, {0.0, 0.0, 1.0}, {0.0, 1.0, 0.0}},
      {"sub", -1, 2, {0.0, 0.0, -100.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
      {"box", -1, 0, {7.0, 8.0, 9.0}, {1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}},
  };
  const std::string nested = folder.file("nested.stp");
  ASSERT_EQ(step_write_assembly(nested.c_str(), "TOP", "INCH", parts, 3, occurrences, 5), 0);
  expect_tree_as_xde(nested);
  const std::string roots = folder.file("roots.stp");
  ASSERT_EQ(step_write_assembly(roots.c_str(), nullptr, "MM", parts, 2, nullptr, 0), 0);
  expect_tree_as_xde(roots);
  // One part placed three times by usages named as the tree names the components it makes.
  const step_occurrence_spec linked[] = {
      {"=>[0:1:1:2]", -1, 0, {10.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
      {"=>[0:1:1:2]", -1, 0, {20.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
      {"=>[0:1:1:2]", -1, 0, {30.0, 5.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}},
  };
  const std::string instances = folder.file("instances.stp");
  ASSERT_EQ(step_write_assembly(instances.c_str(), "ASSEMBLY", "MM", parts, 1, linked, 3), 0);
  expect_tree_as_xde(instances);
}

// Writes through an XDE document of its own: an uncoloured box and a cylinder with one face
// coloured in a sub-assembly, placed twice in the top, one of the placements coloured.
bool write_coloured_assembly(const std::string& path) {
  step_untracked_allocations untracked;   // the writer's process-wide tables
  Handle(TDocStd_Document) doc;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
  const Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(doc->Main());
  const TDF_Label box = shapes->AddShape(BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape(), Standard_False);
  TDataStd_Name::Set(box, "BOX");
  const TopoDS_Shape cylinder_shape = BRepPrimAPI_MakeCylinder(5.0, 40.0).Shape();
  const TDF_Label cylinder = shapes->AddShape(cylinder_shape, Standard_False);
  TDataStd_Name::Set(cylinder, "CYL");
  const TDF_Label face = shapes->AddSubShape(cylinder, TopExp_Explorer(cylinder_shape, TopAbs_FACE).Current());
  colours->SetColor(face, Quantity_Color(0.1, 0.8, 0.2, Quantity_TOC_RGB), XCAFDoc_ColorSurf);
  const TDF_Label sub = shapes->NewShape();
  TDataStd_Name::Set(sub, "SUB");
  gp_Trsf moved;
  moved.SetTranslation(gp_Vec(50.0, 0.0, 0.0));
  TDataStd_Name::Set(shapes->AddComponent(sub, box, TopLoc_Location()), "box in sub");
  TDataStd_Name::Set(shapes->AddComponent(sub, cylinder, TopLoc_Location(moved)), "cylinder in sub");
  const TDF_Label top = shapes->NewShape();
  TDataStd_Name::Set(top, "TOP");
  moved.SetTranslation(gp_Vec(0.0, 0.0, 100.0));
  const TDF_Label first = shapes->AddComponent(top, sub, TopLoc_Location(moved));
  TDataStd_Name::Set(first, "first");
  colours->SetColor(first, Quantity_Color(0.1, 0.1, 0.9, Quantity_TOC_RGB), XCAFDoc_ColorSurf);
  moved.SetTranslation(gp_Vec(0.0, 0.0, -100.0));
  TDataStd_Name::Set(shapes->AddComponent(top, sub, TopLoc_Location(moved)), "second");
  shapes->UpdateAssemblies();
  STEPCAFControl_Writer writer;
  writer.SetColorMode(Standard_True);
  writer.SetNameMode(Standard_True);
  const bool written = writer.Transfer(doc, STEPControl_AsIs) && writer.Write(path.c_str()) == IFSelect_RetDone;
  XCAFApp_Application::GetApplication()->Close(doc);
  return written;
}

// A face's colour stays with the face, a placement's with the placement.
TEST(StepProductTree, FaceAndPlacementColoursMatchTheXdeDocument) {
  step_test_folder folder;
  ASSERT_TRUE(folder.ok());
  const std::string path = folder.file("coloured.stp");
  step_quiet_messages quiet;
  ASSERT_TRUE(write_coloured_assembly(path));
  expect_tree_as_xde(path);
}

// Public models: face colours (the test models), external references followed and missing (the
// split assembly, whole and its top file alone), a one-cube assembly, one cube placed five
// times by usages named as the tree names its own components.
TEST(StepProductTreeSharedData, PublicModelsMatchTheXdeDocument) {
  const std::string folder = std::string(QN_SHARED_DATA_DIR) + "/step";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no shared data folder " << folder;
  for (const char* name :
       {"cube-in.step", "nist_ctc_01_asme1_ap242-e1.stp", "s1_pe_214/s1_pe_214.stp", "is1-oc-214.stp"})
    expect_tree_as_xde(folder + "/" + name);
  step_test_folder alone;
  ASSERT_TRUE(alone.ok());
  std::filesystem::copy_file(folder + "/s1_pe_214/s1_pe_214.stp", alone.file("s1_pe_214.stp"));
  expect_tree_as_xde(alone.file("s1_pe_214.stp"));
}

}  // namespace
