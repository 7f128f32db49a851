// STEP files as documents of the document-server stand-in: the XDE assembly tree becomes
// part and assembly documents with occurrences, colours become render styles and each part's
// B-rep becomes surface bodies. Lengths are converted to centimetres, the server's unit.
#include "platform/apprentice/step_document.h"

#include "platform/apprentice/step_occt.h"

#include <BRepBuilderAPI_Transform.hxx>
#include <BRepClass3d.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Quantity_ColorRGBA.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <set>

namespace {

constexpr double kCentimetresPerMetre = 100.0;
// The XDE reader works in millimetres unless told otherwise; used when the document does not
// say which unit it holds.
constexpr double kCentimetresPerMillimetre = 0.1;
// XDE names the components it makes itself (the pieces of one product's shape, not next
// assembly usages of the file) "=>[<entry>]".
const char kPieceComponentPrefix[] = "=>[";

struct step_context {
  Handle(XCAFDoc_ShapeTool) shapes;
  Handle(XCAFDoc_ColorTool) colours;
  double cm_per_unit = kCentimetresPerMillimetre;
  std::string file;                                   // absolute path of the STEP file
  std::map<std::string, size_t> document_of_entry;    // label entry -> index in documents
  std::vector<std::unique_ptr<apprentice_document>>* documents = nullptr;
};

// One piece of a part's shape: a shape label and where the part places it.
struct shape_piece {
  TDF_Label label;
  TopLoc_Location location;
};

std::string label_entry(const TDF_Label& label) {
  TCollection_AsciiString entry;
  TDF_Tool::Entry(label, entry);
  return entry.ToCString();
}

std::string label_name(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  if (!label.FindAttribute(TDataStd_Name::GetID(), name)) return std::string();
  const TCollection_AsciiString text(name->Get());   // UTF-8, the stand-in's text
  return text.ToCString();
}

bool is_part_label(const step_context& ctx, const TDF_Label& label);

// A component XDE made for a piece of one product's shape: named by XDE itself and referring
// to a part (a plain shape, or pieces again).
bool is_piece_component(const step_context& ctx, const TDF_Label& component) {
  TDF_Label referred;
  if (!ctx.shapes->GetReferredShape(component, referred)) return false;
  return label_name(component).compare(0, sizeof kPieceComponentPrefix - 1, kPieceComponentPrefix) == 0 &&
         is_part_label(ctx, referred);
}

// A label is a part when it is a plain shape or an XDE assembly made only of the pieces of one
// product's shape (a solid beside a wireframe set, for one).
bool is_part_label(const step_context& ctx, const TDF_Label& label) {
  if (!ctx.shapes->IsAssembly(label)) return true;
  TDF_LabelSequence components;
  ctx.shapes->GetComponents(label, components);
  for (TDF_LabelSequence::Iterator it(components); it.More(); it.Next())
    if (!is_piece_component(ctx, it.Value())) return false;
  return true;
}

// The plain shapes of a part label with their placements in the part.
void collect_pieces(const step_context& ctx, const TDF_Label& label, const TopLoc_Location& location,
                    std::vector<shape_piece>* pieces) {
  if (!ctx.shapes->IsAssembly(label)) {
    pieces->push_back(shape_piece{label, location});
    return;
  }
  TDF_LabelSequence components;
  ctx.shapes->GetComponents(label, components);
  for (TDF_LabelSequence::Iterator it(components); it.More(); it.Next()) {
    TDF_Label referred;
    if (ctx.shapes->GetReferredShape(it.Value(), referred))
      collect_pieces(ctx, referred, location * ctx.shapes->GetLocation(it.Value()), pieces);
  }
}

// A product without any shape: what XDE keeps of an external reference whose file could not
// be read.
bool is_unresolved_product(const step_context& ctx, const TDF_Label& label) {
  if (ctx.shapes->IsAssembly(label)) return false;
  const TopoDS_Shape shape = ctx.shapes->GetShape(label);
  return shape.IsNull() || !TopoDS_Iterator(shape).More();
}

// The last part of an entry path: the product name without separators or control characters.
std::string file_name_text(const std::string& name) {
  std::string text;
  for (char c : name) text += (c == '/' || c == '\\' || (unsigned char)c < 0x20) ? '_' : c;
  return text.empty() ? std::string("unnamed") : text;
}

// Sibling occurrences with the same name get ":1", ":2", ... in order, as the server's
// occurrence names are unique below one parent.
void make_sibling_names_unique(std::vector<apprentice_occurrence>* occurrences) {
  std::map<std::string, int> uses;
  for (const apprentice_occurrence& occ : *occurrences) ++uses[occ.name];
  std::set<std::string> taken;
  for (const apprentice_occurrence& occ : *occurrences)
    if (uses[occ.name] == 1) taken.insert(occ.name);
  std::map<std::string, int> next;
  for (apprentice_occurrence& occ : *occurrences) {
    if (uses[occ.name] == 1) continue;
    std::string unique;
    do unique = occ.name + ":" + std::to_string(++next[occ.name]);
    while (taken.count(unique));
    taken.insert(unique);
    occ.name = unique;
  }
}

bool label_colour(const step_context& ctx, const TDF_Label& label, Quantity_ColorRGBA* colour) {
  return ctx.colours->GetColor(label, XCAFDoc_ColorSurf, *colour) ||
         ctx.colours->GetColor(label, XCAFDoc_ColorGen, *colour);
}

bool sub_shape_colour(const step_context& ctx, const TDF_Label& piece, const TopoDS_Shape& sub,
                      Quantity_ColorRGBA* colour) {
  TDF_Label sub_label;
  return ctx.shapes->FindSubShape(piece, sub, sub_label) && label_colour(ctx, sub_label, colour);
}

unsigned char colour_byte(double value) {
  const double scaled = std::round(value * 255.0);
  return (unsigned char)(scaled < 0.0 ? 0.0 : scaled > 255.0 ? 255.0 : scaled);
}

// The name of the document's render style for `colour`, added on first use. STEP carries one
// surface colour and its transparency: it becomes the diffuse and the ambient colour and the
// opacity; specular and emissive stay black and the shininess 0.
std::string render_style_for(apprentice_document* doc, const Quantity_ColorRGBA& colour) {
  Standard_Real red, green, blue;
  colour.GetRGB().Values(red, green, blue, Quantity_TOC_sRGB);
  apprentice_render_style style;
  style.diffuse[0] = colour_byte(red);
  style.diffuse[1] = colour_byte(green);
  style.diffuse[2] = colour_byte(blue);
  for (int i = 0; i < 3; ++i) style.ambient[i] = style.diffuse[i];
  style.opacity = colour.Alpha();
  char name[48];
  if (style.opacity < 1.0)
    std::snprintf(name, sizeof name, "#%02X%02X%02X %.3g", style.diffuse[0], style.diffuse[1], style.diffuse[2],
                  style.opacity);
  else
    std::snprintf(name, sizeof name, "#%02X%02X%02X", style.diffuse[0], style.diffuse[1], style.diffuse[2]);
  style.name = name;
  for (const apprentice_render_style& known : doc->render_styles)
    if (known.name == style.name) return style.name;
  doc->render_styles.push_back(style);
  return style.name;
}

// Builds one surface body from shells of a piece. Topology is walked on the piece's own shape
// (so that colours are found on its sub-shape labels); geometry is taken from `placed`, the
// same shape moved by the part's placement of the piece and scaled to centimetres.
struct body_builder {
  const step_context* ctx;
  apprentice_document* doc;
  const shape_piece* piece;
  const BRepBuilderAPI_Transform* placed;
  std::string inherited_style;   // of the enclosing solid, shell or piece; empty: none
  apprentice_surface_body body;
  TopTools_IndexedMapOfShape vertex_map, edge_map;

  int vertex_index(const TopoDS_Vertex& vertex) {
    if (vertex.IsNull()) return -1;
    const int known = vertex_map.FindIndex(vertex);
    if (known > 0) return known - 1;
    vertex_map.Add(vertex);
    const gp_Pnt point = BRep_Tool::Pnt(TopoDS::Vertex(placed->ModifiedShape(vertex)));
    apprentice_vertex v;
    v.point[0] = point.X();
    v.point[1] = point.Y();
    v.point[2] = point.Z();
    body.vertices.push_back(v);
    return (int)body.vertices.size() - 1;
  }

  int edge_index(const TopoDS_Edge& edge) {
    const TopoDS_Edge forward = TopoDS::Edge(edge.Oriented(TopAbs_FORWARD));
    const int known = edge_map.FindIndex(forward);
    if (known > 0) return known - 1;
    edge_map.Add(forward);
    TopoDS_Vertex first, last;
    TopExp::Vertices(forward, first, last);
    apprentice_edge e;
    e.start_vertex = vertex_index(first);
    e.stop_vertex = vertex_index(last);
    body.edges.push_back(e);
    return (int)body.edges.size() - 1;
  }

  std::string face_style(const TopoDS_Face& face) {
    Quantity_ColorRGBA colour;
    if (sub_shape_colour(*ctx, piece->label, face, &colour)) return render_style_for(doc, colour);
    return inherited_style;
  }

  int add_face(const TopoDS_Face& face) {
    apprentice_face f;
    Standard_Real umin, umax, vmin, vmax;
    BRepTools::UVBounds(TopoDS::Face(placed->ModifiedShape(face)), umin, umax, vmin, vmax);
    f.parameter_box[0] = umin;
    f.parameter_box[1] = vmin;
    f.parameter_box[2] = umax;
    f.parameter_box[3] = vmax;
    f.parameter_reversed = face.Orientation() == TopAbs_REVERSED;
    for (TopoDS_Iterator wires(face); wires.More(); wires.Next()) {
      if (wires.Value().ShapeType() != TopAbs_WIRE) continue;
      apprentice_loop loop;
      for (BRepTools_WireExplorer it(TopoDS::Wire(wires.Value()), face); it.More(); it.Next()) {
        // A degenerated edge (the pole of a sphere) has no curve: the server reports none.
        if (BRep_Tool::Degenerated(it.Current())) continue;
        apprentice_edge_use use;
        use.edge = edge_index(it.Current());
        use.opposed_to_edge = it.Orientation() == TopAbs_REVERSED;
        loop.edge_uses.push_back(use);
      }
      f.loops.push_back(std::move(loop));
    }
    f.render_style = face_style(face);
    body.faces.push_back(std::move(f));
    return (int)body.faces.size() - 1;
  }

  void add_shell(const TopoDS_Shape& shell_or_faces, bool is_void) {
    const std::string enclosing = inherited_style;
    Quantity_ColorRGBA colour;
    if (shell_or_faces.ShapeType() == TopAbs_SHELL && sub_shape_colour(*ctx, piece->label, shell_or_faces, &colour))
      inherited_style = render_style_for(doc, colour);
    apprentice_shell shell;
    shell.is_void = is_void;
    for (TopExp_Explorer faces(shell_or_faces, TopAbs_FACE); faces.More(); faces.Next())
      shell.faces.push_back(add_face(TopoDS::Face(faces.Current())));
    body.shells.push_back(std::move(shell));
    inherited_style = enclosing;
  }
};

// Adds the bodies of one piece to the part's document and its solids' volume and its faces'
// area (cm) to the part's sums.
void add_piece_bodies(const step_context& ctx, apprentice_document* doc, const shape_piece& piece,
                      const std::string& piece_style, GProp_GProps* volume, GProp_GProps* area) {
  const TopoDS_Shape shape = ctx.shapes->GetShape(piece.label);
  if (shape.IsNull()) return;
  gp_Trsf to_cm;
  to_cm.SetScale(gp_Pnt(0.0, 0.0, 0.0), ctx.cm_per_unit);
  const BRepBuilderAPI_Transform placed(shape, to_cm * piece.location.Transformation(), Standard_True);
  const TopoDS_Shape placed_shape = placed.ModifiedShape(shape);
  for (TopExp_Explorer solids(placed_shape, TopAbs_SOLID); solids.More(); solids.Next())
    BRepGProp::VolumeProperties(solids.Current(), *volume);
  BRepGProp::SurfaceProperties(placed_shape, *area);
  auto new_builder = [&](const std::string& style) {
    body_builder builder{&ctx, doc, &piece, &placed, style, {}, {}, {}};
    builder.body.name = "Solid" + std::to_string(doc->bodies.size() + 1);
    return builder;
  };

  for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next()) {
    const TopoDS_Solid solid = TopoDS::Solid(solids.Current());
    Quantity_ColorRGBA colour;
    body_builder builder = new_builder(sub_shape_colour(ctx, piece.label, solid, &colour)
                                           ? render_style_for(doc, colour) : piece_style);
    const TopoDS_Shell outer = BRepClass3d::OuterShell(solid);
    if (!outer.IsNull()) builder.add_shell(outer, false);
    for (TopExp_Explorer shells(solid, TopAbs_SHELL); shells.More(); shells.Next())
      if (!shells.Current().IsSame(outer)) builder.add_shell(shells.Current(), true);
    doc->bodies.push_back(std::move(builder.body));
  }
  // Shells outside solids (surface models): a body each. Faces outside shells: one body.
  for (TopExp_Explorer shells(shape, TopAbs_SHELL, TopAbs_SOLID); shells.More(); shells.Next()) {
    body_builder builder = new_builder(piece_style);
    builder.add_shell(shells.Current(), false);
    doc->bodies.push_back(std::move(builder.body));
  }
  TopoDS_Compound loose_faces;
  BRep_Builder compound_builder;
  compound_builder.MakeCompound(loose_faces);
  bool any_loose = false;
  for (TopExp_Explorer faces(shape, TopAbs_FACE, TopAbs_SHELL); faces.More(); faces.Next()) {
    compound_builder.Add(loose_faces, faces.Current());
    any_loose = true;
  }
  if (any_loose) {
    body_builder builder = new_builder(piece_style);
    builder.add_shell(loose_faces, false);
    doc->bodies.push_back(std::move(builder.body));
  }
}

// What occurrences of the part report: the volume and centre of its solids, the area of its
// faces (cm).
void set_part_mass(const GProp_GProps& volume, const GProp_GProps& area, apprentice_document* doc) {
  if (volume.Mass() <= 0.0) return;
  const gp_Pnt centre = volume.CentreOfMass();
  doc->mass.present = true;
  doc->mass.volume = volume.Mass();
  doc->mass.area = area.Mass();
  doc->mass.center_of_mass[0] = centre.X();
  doc->mass.center_of_mass[1] = centre.Y();
  doc->mass.center_of_mass[2] = centre.Z();
}

void fill_part(const step_context& ctx, const TDF_Label& label, apprentice_document* doc) {
  doc->document_type = APPRENTICE_DOCUMENT_PART;
  std::vector<shape_piece> pieces;
  collect_pieces(ctx, label, TopLoc_Location(), &pieces);
  Quantity_ColorRGBA colour;
  std::string part_style;
  if (label_colour(ctx, label, &colour)) part_style = render_style_for(doc, colour);
  GProp_GProps volume, area;
  for (const shape_piece& piece : pieces) {
    std::string piece_style = part_style;
    if (piece.label != label && label_colour(ctx, piece.label, &colour)) piece_style = render_style_for(doc, colour);
    add_piece_bodies(ctx, doc, piece, piece_style, &volume, &area);
  }
  // The document's own style: the part's colour, else the first colour met in it.
  doc->active_render_style = part_style.empty() && !doc->render_styles.empty() ? doc->render_styles[0].name : part_style;
  set_part_mass(volume, area, doc);
}

size_t document_for_label(step_context& ctx, const TDF_Label& label, const std::string& path);

apprentice_occurrence make_occurrence(step_context& ctx, const std::string& name, const TDF_Label& referred,
                                      const TopLoc_Location& location) {
  apprentice_occurrence occ;
  occ.name = name;
  step_location_to_matrix(location, ctx.cm_per_unit, occ.transform);
  if (is_unresolved_product(ctx, referred)) {
    // The server cannot give the definition of a component whose file is missing.
    occ.suppressed = true;
    return occ;
  }
  // No children: the server takes the sub-occurrences from the referenced document and places
  // them through this occurrence.
  occ.document_path = (*ctx.documents)[document_for_label(ctx, referred, std::string())]->path;
  return occ;
}

void fill_assembly(step_context& ctx, const TDF_Label& label, size_t index) {
  TDF_LabelSequence components;
  ctx.shapes->GetComponents(label, components);
  std::vector<apprentice_occurrence> occurrences;
  for (TDF_LabelSequence::Iterator it(components); it.More(); it.Next()) {
    TDF_Label referred;
    if (!ctx.shapes->GetReferredShape(it.Value(), referred)) continue;
    std::string name = label_name(it.Value());
    if (name.empty() || name.compare(0, sizeof kPieceComponentPrefix - 1, kPieceComponentPrefix) == 0)
      name = label_name(referred);
    if (name.empty()) name = file_name_text(name);
    occurrences.push_back(make_occurrence(ctx, name, referred, ctx.shapes->GetLocation(it.Value())));
  }
  make_sibling_names_unique(&occurrences);
  apprentice_document* doc = (*ctx.documents)[index].get();
  doc->document_type = APPRENTICE_DOCUMENT_ASSEMBLY;
  doc->occurrences = std::move(occurrences);
}

// The document of a label, made on first use. `path` names the file's top document; empty
// gives the label's entry path.
size_t document_for_label(step_context& ctx, const TDF_Label& label, const std::string& path) {
  const std::string entry = label_entry(label);
  const auto known = ctx.document_of_entry.find(entry);
  if (known != ctx.document_of_entry.end()) return known->second;
  const bool part = is_part_label(ctx, label);
  auto doc = std::make_unique<apprentice_document>();
  doc->path = !path.empty() ? path
                            : ctx.file + "#" + entry + "/" + file_name_text(label_name(label)) + (part ? ".ipt" : ".iam");
  const size_t index = ctx.documents->size();
  ctx.documents->push_back(std::move(doc));
  ctx.document_of_entry[entry] = index;
  if (part)
    fill_part(ctx, label, (*ctx.documents)[index].get());
  else
    fill_assembly(ctx, label, index);
  return index;
}

// Several root products: the file's document is an assembly placing each of them as it is.
void fill_root_assembly(step_context& ctx, const TDF_LabelSequence& roots, const std::string& path) {
  auto doc = std::make_unique<apprentice_document>();
  doc->path = path;
  doc->document_type = APPRENTICE_DOCUMENT_ASSEMBLY;
  ctx.documents->push_back(std::move(doc));
  std::vector<apprentice_occurrence> occurrences;
  for (TDF_LabelSequence::Iterator it(roots); it.More(); it.Next())
    occurrences.push_back(make_occurrence(ctx, label_name(it.Value()), it.Value(), TopLoc_Location()));
  make_sibling_names_unique(&occurrences);
  (*ctx.documents)[0]->occurrences = std::move(occurrences);
}

void set_error(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Reads the file into `doc`; 0 or -1.
int read_step_file(const std::string& absolute, const Handle(TDocStd_Document) & doc, std::string* error) {
  step_init_toolkit();
  STEPCAFControl_Reader reader;
  reader.SetColorMode(Standard_True);
  reader.SetNameMode(Standard_True);
  reader.SetLayerMode(Standard_False);
  reader.SetPropsMode(Standard_False);
  reader.SetGDTMode(Standard_False);
  reader.SetMatMode(Standard_False);
  reader.SetViewMode(Standard_False);
  if (reader.ReadFile(absolute.c_str()) != IFSelect_RetDone) {
    set_error(error, "cannot read STEP file " + absolute);
    return -1;
  }
  Handle(TDocStd_Document) target = doc;
  if (!reader.Transfer(target)) {
    set_error(error, "cannot transfer the shapes of STEP file " + absolute);
    return -1;
  }
  return 0;
}

}  // namespace

int step_split_entry_path(const std::string& path, std::string* file, std::string* entry) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return -1;
  const size_t hash = path.rfind('#', slash - 1);
  if (hash == std::string::npos || hash == 0 || hash + 1 == slash) return -1;
  const std::string text = path.substr(hash + 1, slash - hash - 1);
  if (text.find_first_not_of("0123456789:") != std::string::npos || text[0] == ':') return -1;
  if (file) *file = path.substr(0, hash);
  if (entry) *entry = text;
  return 0;
}

int step_load_documents(const char* path, std::vector<std::unique_ptr<apprentice_document>>* documents,
                        std::string* error) {
  documents->clear();
  if (!path || !*path) {
    set_error(error, "no STEP file named");
    return -1;
  }
  std::error_code fs_error;
  const std::string absolute = std::filesystem::absolute(path, fs_error).lexically_normal().string();
  if (fs_error || !std::filesystem::is_regular_file(absolute, fs_error)) {
    set_error(error, std::string("cannot open STEP file ") + path);
    return -1;
  }

  step_quiet_messages quiet;
  Handle(TDocStd_Document) doc;
  if (step_new_xde_document(&doc) != 0) {
    set_error(error, "cannot create an XDE document");
    return -1;
  }
  int result = -1;
  try {
    // External references are found beside the file only when it is named by a full path.
    if (read_step_file(absolute, doc, error) == 0) {
      step_context ctx;
      ctx.shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
      ctx.colours = XCAFDoc_DocumentTool::ColorTool(doc->Main());
      Standard_Real metres_per_unit = 0.0;
      if (XCAFDoc_DocumentTool::GetLengthUnit(doc, metres_per_unit) && metres_per_unit > 0.0)
        ctx.cm_per_unit = metres_per_unit * kCentimetresPerMetre;
      ctx.file = absolute;
      ctx.documents = documents;
      TDF_LabelSequence roots;
      ctx.shapes->GetFreeShapes(roots);
      if (roots.IsEmpty()) {
        set_error(error, "STEP file " + absolute + " holds no shape");
      } else {
        if (roots.Length() == 1)
          document_for_label(ctx, roots.First(), path);
        else
          fill_root_assembly(ctx, roots, path);
        result = 0;
      }
    }
  } catch (const Standard_Failure& failure) {
    set_error(error, "STEP file " + absolute + ": " + failure.GetMessageString());
    result = -1;
  } catch (const std::exception& failure) {   // out of memory, for one: no exception leaves here
    set_error(error, "STEP file " + absolute + ": " + failure.what());
    result = -1;
  }
  step_close_xde_document(doc);
  if (result != 0) documents->clear();
  return result;
}

int step_document_loader(const char* path, apprentice_document* out, std::string* error) {
  if (!path || !out) {
    set_error(error, "no STEP file named");
    return -1;
  }
  std::string file = path, entry;
  const bool entry_path = step_split_entry_path(path, &file, &entry) == 0;
  std::vector<std::unique_ptr<apprentice_document>> documents;
  if (step_load_documents(file.c_str(), &documents, error) != 0) return -1;
  size_t wanted = 0;
  if (entry_path) {
    wanted = documents.size();
    for (size_t i = 1; i < documents.size(); ++i)
      if (documents[i]->path == path) wanted = i;
    if (wanted == documents.size()) {
      set_error(error, std::string("STEP file ") + file + " has no product " + path);
      return -1;
    }
  }
  // A document already registered stays: the server may have handed it out.
  for (size_t i = 0; i < documents.size(); ++i)
    if (i != wanted && !apprentice_registered_document(documents[i]->path.c_str()))
      apprentice_register_document(std::move(documents[i]));
  *out = std::move(*documents[wanted]);
  return 0;
}
