// Writes a box-and-cylinder assembly as STEP AP214 through an XDE document: one product per
// part and sub-assembly, one next-assembly-usage per occurrence, names and surface colours.
#include "platform/apprentice/step_assembly_writer.h"

#include "platform/apprentice/step_occt.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Controller.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <Standard_Failure.hxx>
#include <TCollection_AsciiString.hxx>
#include <TCollection_ExtendedString.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

// The XDE document holds millimetres.
constexpr double kMetresPerMillimetre = 0.001;
// Axes must be unit vectors and normal to each other within this (dimensionless).
constexpr double kAxisTolerance = 1e-9;

// Accepted spellings of the output unit, matched case-sensitively and passed unchanged to the
// toolkit setting. They do not affect the input sizes, which stay in millimetres.
const char* const kFileUnits[] = {"MM", "CM", "M", "INCH"};

// Creates an empty XDE document; returns 0, or -1 when the toolkit refuses.
int new_writer_document(Handle(TDocStd_Document) * doc) {
  try {
    Handle(XCAFApp_Application) app;
    {
      step_untracked_allocations untracked;  // the application is a process-wide singleton
      app = XCAFApp_Application::GetApplication();
    }
    app->NewDocument("MDTV-XCAF", *doc);
  } catch (const Standard_Failure&) {
    // Leaves the handle null so the test below reports the failure as -1.
    doc->Nullify();
  }
  return doc->IsNull() ? -1 : 0;
}

void close_writer_document(Handle(TDocStd_Document) & doc) {
  if (doc.IsNull()) return;
  // The application keeps its own record of open documents, so the document has to be closed
  // there; dropping the handle alone would not release it.
  Handle(XCAFApp_Application) app = XCAFApp_Application::GetApplication();
  app->Close(doc);
  doc.Nullify();
}

// Registers the toolkit's STEP translators with the XDE writer's once per process (untracked:
// the toolkit builds process-wide tables it never frees).
void init_writer_toolkit() {
  step_untracked_allocations untracked;
  STEPCAFControl_Controller::Init();
}

bool is_known_unit(const char* unit) {
  // A null unit matches nothing and gives false, so callers need no separate null check.
  for (const char* known : kFileUnits)
    if (unit && std::strcmp(unit, known) == 0) return true;
  return false;
}

double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A sub-assembly places only parts listed before it, so no assembly contains itself.
bool valid_occurrence(const step_occurrence_spec& occ, const step_part_spec* parts, int n_parts, bool has_top) {
  // Parent -1 means the named top assembly and is refused when there is none. The range test comes
  // before parts[occ.parent] is read. With a box at 0, a cylinder at 1 and an assembly at 2,
  // parent 2 may place parts 0 and 1 but not itself.
  const bool valid_parent = (occ.parent == -1 && has_top) || (occ.parent >= 0 && occ.parent < n_parts &&
                                                 parts[occ.parent].shape == STEP_PART_ASSEMBLY &&
                                                 occ.part < occ.parent);
  // The part index is checked again here because the top-level case above does not look at it. The
  // axis tests compare squared lengths with 1, which avoids a square root.
  return occ.name && valid_parent && occ.part >= 0 && occ.part < n_parts &&
         std::fabs(dot3(occ.z_axis, occ.z_axis) - 1.0) < kAxisTolerance &&
         std::fabs(dot3(occ.x_axis, occ.x_axis) - 1.0) < kAxisTolerance &&
         std::fabs(dot3(occ.z_axis, occ.x_axis)) < kAxisTolerance;
}

bool valid_part(const step_part_spec& part) {
  if (!part.name) return false;
  // A box needs three positive sizes, a cylinder only the first two. An assembly has no surface of
  // its own, so one with a colour is rejected.
  if (part.shape == STEP_PART_BOX) return part.size_mm[0] > 0 && part.size_mm[1] > 0 && part.size_mm[2] > 0;
  if (part.shape == STEP_PART_CYLINDER) return part.size_mm[0] > 0 && part.size_mm[1] > 0;
  return part.shape == STEP_PART_ASSEMBLY && !part.has_colour;
}

TopoDS_Shape make_part_shape(const step_part_spec& part) {
  if (part.shape == STEP_PART_BOX)
    return BRepPrimAPI_MakeBox(part.size_mm[0], part.size_mm[1], part.size_mm[2]).Shape();
  // Whatever is not a box is built as a cylinder, with size_mm[0] as radius and size_mm[1] as
  // height; build_assembly keeps assemblies away from here.
  return BRepPrimAPI_MakeCylinder(part.size_mm[0], part.size_mm[1]).Shape();
}

TopLoc_Location make_location(const step_occurrence_spec& occ) {
  // The frame takes z as its main direction and derives y as z cross x, so the axes are
  // right-handed and a mirrored placement cannot arise.
  const gp_Ax2 frame(gp_Pnt(occ.origin_mm[0], occ.origin_mm[1], occ.origin_mm[2]),
                     gp_Dir(occ.z_axis[0], occ.z_axis[1], occ.z_axis[2]),
                     gp_Dir(occ.x_axis[0], occ.x_axis[1], occ.x_axis[2]));
  const gp_Dir& x = frame.XDirection();
  const gp_Dir& y = frame.YDirection();
  const gp_Dir& z = frame.Direction();
  // Columns are the part's axes in the assembly: a part point p lands at origin + R p.
  gp_Trsf trsf;
  // With z = (0,0,1), x = (0,1,0) and origin (10,0,0), y is (-1,0,0) and the part point (5,0,0)
  // lands at (10,5,0).
  trsf.SetValues(x.X(), y.X(), z.X(), occ.origin_mm[0],
                 x.Y(), y.Y(), z.Y(), occ.origin_mm[1],
                 x.Z(), y.Z(), z.Z(), occ.origin_mm[2]);
  return TopLoc_Location(trsf);
}

// Fills the document; returns 0 or -1.
int build_assembly(const Handle(TDocStd_Document) & doc, const char* assembly_name,
                   const step_part_spec* parts, int n_parts,
                   const step_occurrence_spec* occurrences, int n_occurrences) {
  // Declares the document's length unit so that sizes and origins can be stored in millimetres
  // without scaling.
  XCAFDoc_DocumentTool::SetLengthUnit(doc, kMetresPerMillimetre);
  Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
  Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(doc->Main());
  TDF_Label top;
  // Without a name, top stays null and the parts stand on their own; valid_occurrence has then
  // already refused any occurrence with parent -1.
  if (assembly_name) {
    top = shapes->NewShape();
    TDataStd_Name::Set(top, TCollection_ExtendedString(assembly_name, Standard_True));
  }
  std::vector<TDF_Label> part_labels;
  for (int i = 0; i < n_parts; ++i) {
    // A sub-assembly starts as an empty label that the occurrence loop fills. Standard_False
    // stores a solid as a single shape instead of as an assembly.
    const TDF_Label label = parts[i].shape == STEP_PART_ASSEMBLY
                                ? shapes->NewShape()
                                : shapes->AddShape(make_part_shape(parts[i]), Standard_False);
    TDataStd_Name::Set(label, TCollection_ExtendedString(parts[i].name, Standard_True));
    if (parts[i].has_colour) {
      // Scales each channel so that 255 becomes 1.0, and marks the values as sRGB because the
      // toolkit keeps colours in linear form.
      const Quantity_Color colour(parts[i].rgb[0] / 255.0, parts[i].rgb[1] / 255.0,
                                  parts[i].rgb[2] / 255.0, Quantity_TOC_sRGB);
      colours->SetColor(label, colour, XCAFDoc_ColorSurf);
    }
    // Labels are kept in the order of parts, so the part and parent numbers of an occurrence index
    // this list directly.
    part_labels.push_back(label);
  }
  for (int i = 0; i < n_occurrences; ++i) {
    const TDF_Label parent = occurrences[i].parent < 0 ? top : part_labels[occurrences[i].parent];
    const TDF_Label component =
        shapes->AddComponent(parent, part_labels[occurrences[i].part], make_location(occurrences[i]));
    // Leaves the document partly filled; the caller then skips the transfer and closes it.
    if (component.IsNull()) return -1;
    // Names this placement only; the part keeps its own name on its own label.
    TDataStd_Name::Set(component, TCollection_ExtendedString(occurrences[i].name, Standard_True));
  }
  // Rebuilds the assembly shapes from their components, which has to wait until the last one is
  // added and come before the transfer.
  shapes->UpdateAssemblies();
  return 0;
}

}  // namespace

// Checks the whole description before touching the toolkit, so bad input changes neither the
// settings nor the output file. It then creates the document, applies the settings, fills the
// document, transfers it to the STEP model and writes that to path. Returns 0 only when the write
// reports completion, otherwise -1 with a message on stderr.
int step_write_assembly(const char* path, const char* assembly_name, const char* unit,
                        const step_part_spec* parts, int n_parts,
                        const step_occurrence_spec* occurrences, int n_occurrences) {
  // A named assembly needs at least one occurrence. Without a name occurrences are still allowed,
  // but only inside sub-assemblies.
  if (!path || !is_known_unit(unit) || !parts || n_parts < 1 || n_occurrences < 0 ||
      (n_occurrences > 0 && !occurrences) || (assembly_name && n_occurrences < 1)) {
    std::fprintf(stderr, "Error: invalid STEP assembly description\n");
    return -1;
  }
  for (int i = 0; i < n_parts; ++i)
    if (!valid_part(parts[i])) {
      std::fprintf(stderr, "Error: invalid part %d in STEP assembly description\n", i);
      return -1;
    }
  for (int i = 0; i < n_occurrences; ++i)
    if (!valid_occurrence(occurrences[i], parts, n_parts, assembly_name != nullptr)) {
      std::fprintf(stderr, "Error: invalid occurrence %d in STEP assembly description\n", i);
      return -1;
    }

  step_quiet_messages quiet;
  Handle(TDocStd_Document) doc;
  if (new_writer_document(&doc) != 0) {
    std::fprintf(stderr, "Error: cannot create an XDE document\n");
    return -1;
  }
  // The schema and unit settings are process-wide: they are registered first, then set for
  // this write and restored after it.
  init_writer_toolkit();
  // Copies the text, because CVal returns a pointer into the toolkit's own storage, which the
  // SetCVal calls below change.
  const TCollection_AsciiString saved_schema = Interface_Static::CVal("write.step.schema");
  const TCollection_AsciiString saved_unit = Interface_Static::CVal("write.step.unit");
  // Starts as failure, so a refused build, transfer or write needs no branch of its own.
  int result = -1;
  try {
    Interface_Static::SetCVal("write.step.schema", "AP214IS");
    Interface_Static::SetCVal("write.step.unit", unit);
    STEPCAFControl_Writer writer;
    writer.SetColorMode(Standard_True);
    writer.SetNameMode(Standard_True);
    if (build_assembly(doc, assembly_name, parts, n_parts, occurrences, n_occurrences) == 0) {
      bool transferred;
      {
        step_untracked_allocations untracked;
        transferred = writer.Transfer(doc, STEPControl_AsIs);
      }
      if (transferred && writer.Write(path) == IFSelect_RetDone) result = 0;
    }
  } catch (const Standard_Failure& failure) {
    std::fprintf(stderr, "Error: STEP writer failed: %s\n", failure.GetMessageString());
    result = -1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "Error: STEP writer failed: %s\n", failure.what());
    result = -1;
  }
  // Reached after success, refusal and the exceptions caught above alike, so later writes in the
  // process find the earlier schema and unit.
  Interface_Static::SetCVal("write.step.schema", saved_schema.ToCString());
  Interface_Static::SetCVal("write.step.unit", saved_unit.ToCString());
  close_writer_document(doc);
  if (result != 0) std::fprintf(stderr, "Error: cannot write STEP file %s\n", path);
  return result;
}
