// The product structure of STEP files with the toolkit's plain STEP translator: roots and the
// files they reference become numbered shapes, NEXT_ASSEMBLY_USAGE_OCCURRENCEs components,
// styled items colours on shapes, components and sub-shapes, products and usages names.
#include "platform/apprentice/step_product_tree.h"

#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/step_file_check.h"
#include "platform/apprentice/step_usage_transfer.h"

#include <BRep_Builder.hxx>
#include <Interface_EntityIterator.hxx>
#include <Interface_Graph.hxx>
#include <Interface_HGraph.hxx>
#include <NCollection_DataMap.hxx>
#include <OSD_Path.hxx>
#include <Quantity_Color.hxx>
#include <STEPConstruct_ExternRefs.hxx>
#include <STEPConstruct_Styles.hxx>
#include <StepBasic_Product.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepBasic_ProductDefinitionFormation.hxx>
#include <StepBasic_ProductDefinitionWithAssociatedDocuments.hxx>
#include <StepData_StepModel.hxx>
#include <StepRepr_AssemblyComponentUsage.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <StepRepr_ProductDefinitionShape.hxx>
#include <StepRepr_SpecifiedHigherUsageOccurrence.hxx>
#include <StepShape_ShapeDefinitionRepresentation.hxx>
#include <StepShape_ShapeRepresentation.hxx>
#include <StepVisual_Colour.hxx>
#include <StepVisual_PresentationStyleByContext.hxx>
#include <StepVisual_StyledItem.hxx>
#include <TCollection_AsciiString.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <TopAbs.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TransferBRep.hxx>
#include <Transfer_Binder.hxx>
#include <Transfer_TransientProcess.hxx>
#include <UnitsMethods.hxx>
#include <XSAlgo.hxx>
#include <XSAlgo_AlgoContainer.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>

#include <map>
#include <memory>
#include <sstream>

namespace {

// A place in the tree: (shape, child); child -1 is the shape itself, shape -1 is none.
using tree_place = std::pair<int, int>;
const tree_place kNoPlace{-1, -1};

template <typename T>
using shape_keyed = NCollection_DataMap<TopoDS_Shape, T, TopTools_ShapeMapHasher>;

// A referenced file, read once however often it is referenced.
struct referenced_file {
  Handle(XSControl_WorkSession) session;
  tree_place place = kNoPlace;   // its first root; none when it could not be read
};

struct tree_builder {
  step_product_tree* tree = nullptr;
  shape_keyed<tree_place> place_of_result;   // transfer results (roots, products, usages)
  shape_keyed<tree_place> place_of_shape;    // every placed shape added, first place kept
  shape_keyed<int> owner_of_sub_shape;       // sub-shape -> the last simple shape holding it
  shape_keyed<int> holder_of_shape;          // shape -> the first tree shape holding it
  std::map<std::string, std::unique_ptr<referenced_file>> files;
};

int transfer_reader(tree_builder& b, STEPControl_Reader& reader, std::vector<tree_place>* roots);

step_tree_shape& shape_at(tree_builder& b, int index) { return b.tree->shapes[(size_t)index]; }

// The shape or child a place names.
step_tree_label& label_at(tree_builder& b, const tree_place& place) {
  step_tree_shape& shape = shape_at(b, place.first);
  if (place.second < 0) return shape;
  return shape.children[(size_t)place.second];
}

void set_place_name(tree_builder& b, const tree_place& place, const TCollection_ExtendedString& name) {
  label_at(b, place).name = name;
  label_at(b, place).has_name = true;
}

// Sets a surface colour; colours within the colour tolerance of one already used share it.
void set_place_colour(tree_builder& b, const tree_place& place, const Quantity_ColorRGBA& colour) {
  int index = -1;
  for (size_t i = 0; i < b.tree->colours.size() && index < 0; ++i)
    if (b.tree->colours[i].IsEqual(colour)) index = (int)i;
  if (index < 0) {
    index = (int)b.tree->colours.size();
    b.tree->colours.push_back(colour);
  }
  label_at(b, place).colour = index;
}

TopoDS_Shape place_shape(tree_builder& b, const tree_place& place) {
  return place.first < 0 ? TopoDS_Shape() : step_tree_shape_of(*b.tree, place.first, place.second);
}

int new_tree_shape(tree_builder& b) {
  b.tree->shapes.emplace_back();
  return (int)b.tree->shapes.size() - 1;
}

// Makes `place` refer to shape `referred` at `location` and names it after the entry of what it
// refers to (a usage's name, read later, replaces that).
void make_reference(tree_builder& b, const tree_place& place, int referred, const TopLoc_Location& location) {
  label_at(b, place).referred = referred;
  label_at(b, place).location = location;
  shape_at(b, referred).users.push_back(place);
  set_place_name(b, place, TCollection_ExtendedString(("=>[" + step_tree_entry(referred) + "]").c_str()));
}

void add_below(const TopoDS_Shape& shape, TopTools_IndexedMapOfShape* map) {
  map->Add(shape);
  for (TopoDS_Iterator it(shape); it.More(); it.Next()) add_below(it.Value(), map);
}

// A shape as a tree shape: the one already holding it, else a new simple shape named after its
// type; a located shape becomes a placed shape referring to the shape without its location.
int add_tree_shape(tree_builder& b, const TopoDS_Shape& shape) {
  if (shape.IsNull()) return -1;
  if (const int* held = b.holder_of_shape.Seek(shape)) return *held;
  const int index = new_tree_shape(b);
  if (!shape.Location().IsIdentity()) {
    const int referred = add_tree_shape(b, shape.Located(TopLoc_Location()));
    make_reference(b, {index, -1}, referred, shape.Location());
    return index;
  }
  step_tree_shape& added = shape_at(b, index);
  added.shape = shape;
  b.holder_of_shape.Bind(shape, index);
  added.name = TCollection_ExtendedString(TopAbs::ShapeTypeToString(shape.ShapeType()));
  added.has_name = true;
  for (TopoDS_Iterator it(shape); it.More(); it.Next()) add_below(it.Value(), &added.sub_shapes);
  for (int i = 1; i <= added.sub_shapes.Extent(); ++i) {
    const TopoDS_Shape& sub = added.sub_shapes.FindKey(i);
    b.owner_of_sub_shape.Bind(sub, index);
    if (!sub.Location().IsIdentity()) b.owner_of_sub_shape.Bind(sub.Located(TopLoc_Location()), index);
  }
  return index;
}

// add_tree_shape, remembering the shape's place when it has none yet.
int add_shape(tree_builder& b, const TopoDS_Shape& shape) {
  const int index = add_tree_shape(b, shape);
  if (index >= 0 && !b.place_of_shape.IsBound(shape)) b.place_of_shape.Bind(shape, {index, -1});
  return index;
}

// A new, empty shape that components make an assembly.
int new_assembly_shape(tree_builder& b) {
  const int index = new_tree_shape(b);
  TopoDS_Compound empty;
  BRep_Builder().MakeCompound(empty);
  shape_at(b, index).shape = empty;
  b.holder_of_shape.Bind(empty, index);
  return index;
}

tree_place add_component(tree_builder& b, int assembly, int referred, const TopLoc_Location& location) {
  step_tree_shape& target = shape_at(b, assembly);
  if (!target.assembly) {
    if (target.shape.IsNull() || target.referred >= 0) return kNoPlace;
    target.assembly = true;
  }
  target.children.emplace_back();
  const tree_place place{assembly, (int)target.children.size() - 1};
  make_reference(b, place, referred, location);
  const TopoDS_Shape placed = place_shape(b, place);
  if (!placed.IsNull() && !b.place_of_shape.IsBound(placed)) b.place_of_shape.Bind(placed, place);
  return place;
}

// The child of simple shape `owner` for sub-shape `sub`, added when missing; none when `sub`
// is not below it.
tree_place sub_shape_place(tree_builder& b, int owner, const TopoDS_Shape& sub) {
  step_tree_shape& main = shape_at(b, owner);
  if (main.assembly || main.referred >= 0 || main.shape.IsNull()) return kNoPlace;
  TopoDS_Shape found = sub;
  if (!main.sub_shapes.Contains(sub)) {
    // A sub-shape given without its location: the child of the main shape it is.
    bool defined = false;
    if (sub.Location().IsIdentity())
      for (TopoDS_Iterator it(main.shape); it.More() && !defined; it.Next())
        if (sub.IsSame(it.Value().Located(TopLoc_Location()))) {
          defined = true;
          found = it.Value();
        }
    if (!defined) return kNoPlace;
  }
  const int known = step_tree_find_sub_shape(*b.tree, owner, found);
  if (known >= 0) return {owner, known};
  main.children.emplace_back();
  main.children.back().shape = found;
  return {owner, (int)main.children.size() - 1};
}

// The place of a shape a styled item names: where it was added, a component placing it, or a
// sub-shape of the simple shape holding it.
tree_place find_styled_place(tree_builder& b, const TopoDS_Shape& shape) {
  if (const tree_place* known = b.place_of_shape.Seek(shape)) return *known;
  const TopoDS_Shape unplaced = shape.Located(TopLoc_Location());
  const tree_place* known = b.place_of_shape.Seek(unplaced);
  if (known && known->second < 0) {
    for (const tree_place& user : shape_at(b, known->first).users)
      if (place_shape(b, user).IsSame(shape)) return user;
  }
  const int* owner = b.owner_of_sub_shape.Seek(shape);
  if (!owner) return kNoPlace;
  return sub_shape_place(b, *owner, shape);
}

// The tree shape holding `shape` as it is (location included).
int holder_of(tree_builder& b, const TopoDS_Shape& shape) {
  const int* held = b.holder_of_shape.Seek(shape);
  return held ? *held : -1;
}

// The place of a transfer result not recorded as one: a placed shape at the top, a component of
// an assembly placing it so, else the shape without its location.
tree_place search_place(tree_builder& b, const TopoDS_Shape& shape) {
  if (!shape.Location().IsIdentity()) {
    const int top = holder_of(b, shape);
    if (top >= 0) return {top, -1};
    for (int i = 0; i < (int)b.tree->shapes.size(); ++i) {
      const step_tree_shape& candidate = shape_at(b, i);
      if (!candidate.assembly) continue;
      for (int c = 0; c < (int)candidate.children.size(); ++c)
        if (candidate.children[(size_t)c].referred >= 0 && place_shape(b, {i, c}).IsSame(shape)) return {i, c};
    }
  }
  const int top = holder_of(b, shape.Located(TopLoc_Location()));
  return top >= 0 ? tree_place{top, -1} : kNoPlace;
}

tree_place result_place(tree_builder& b, const Handle(Transfer_TransientProcess) & process,
                        const Handle(Standard_Transient) & entity) {
  const Handle(Transfer_Binder) binder = process->Find(entity);
  if (binder.IsNull() || !binder->HasResult()) return kNoPlace;
  const TopoDS_Shape shape = TransferBRep::ShapeResult(process, binder);
  if (shape.IsNull()) return kNoPlace;
  if (const tree_place* known = b.place_of_result.Seek(shape)) return *known;
  return search_place(b, shape);
}

using product_files = std::map<const Standard_Transient*, referenced_file*>;

// A transfer result as a tree shape: compounds holding product or representation shapes become
// assemblies of components, a product read from a referenced file is that file's root.
tree_place add_result(tree_builder& b, const TopoDS_Shape& shape, const TopTools_MapOfShape& structure_shapes,
                      const shape_keyed<Handle(StepBasic_ProductDefinition)>& product_of_shape,
                      const product_files& file_of_product) {
  if (const tree_place* known = b.place_of_result.Seek(shape)) return *known;
  // The result as a shape of its own (a simple or a placed shape).
  auto add_as_shape = [&]() {
    const tree_place place{add_shape(b, shape), -1};
    b.place_of_result.Bind(shape, place);
    return place;
  };
  if (!shape.Location().IsIdentity()) {
    add_result(b, shape.Located(TopLoc_Location()), structure_shapes, product_of_shape, file_of_product);
    return add_as_shape();
  }
  if (shape.ShapeType() != TopAbs_COMPOUND) return add_as_shape();
  bool is_assembly = false, has_components = false;
  for (TopoDS_Iterator it(shape); it.More() && !is_assembly; it.Next()) {
    has_components = true;
    if (structure_shapes.Contains(it.Value().Located(TopLoc_Location()))) is_assembly = true;
  }
  // A product whose file was read: that file's root, unless the product has shapes of its own.
  if (const Handle(StepBasic_ProductDefinition)* product = product_of_shape.Seek(shape)) {
    const auto file = file_of_product.find(product->get());
    if (file != file_of_product.end() && file->second && file->second->place.first >= 0 && !has_components) {
      b.place_of_result.Bind(shape, file->second->place);
      return file->second->place;
    }
  }
  if (!is_assembly) return add_as_shape();
  const int assembly = new_assembly_shape(b);
  for (TopoDS_Iterator it(shape); it.More(); it.Next()) {
    const tree_place sub =
        add_result(b, it.Value().Located(TopLoc_Location()), structure_shapes, product_of_shape, file_of_product);
    if (sub.first < 0) continue;
    // A component placing a component: refers to the shape that component places.
    const int referred = sub.second < 0 ? sub.first : label_at(b, sub).referred;
    const tree_place component = add_component(b, assembly, referred, it.Value().Location());
    if (!b.place_of_result.IsBound(it.Value())) b.place_of_result.Bind(it.Value(), component);
  }
  const tree_place place{assembly, -1};
  b.place_of_result.Bind(shape, place);
  return place;
}

// Reads a referenced file into the tree, once per file name.
referenced_file* read_referenced_file(tree_builder& b, const std::string& name, const std::string& full_path) {
  const auto known = b.files.find(name);
  if (known != b.files.end()) return known->second.get();
  auto file = std::make_unique<referenced_file>();
  // A device or FIFO in its place would be read for ever: such a file is missing, as is one
  // beyond the size a document may have.
  if (apprentice_check_document_file(full_path.c_str(), kApprenticeMaxStepFileBytes, nullptr) != 0) {
    referenced_file* missing = file.get();
    b.files[name] = std::move(file);
    return missing;
  }
  file->session = new XSControl_WorkSession;
  file->session->SelectNorm("STEP");
  STEPControl_Reader reader(file->session, Standard_False);
  // Raw 8-bit bytes in its names are read as Latin-1, as in the file that references it.
  std::string text;
  IFSelect_ReturnStatus status;
  if (step_read_text_file(full_path, &text) == 0 && step_latin1_bytes_to_utf8(&text)) {
    std::istringstream changed(text);
    status = reader.ReadStream(full_path.c_str(), changed);
  } else {
    status = reader.ReadFile(full_path.c_str());
  }
  if (status == IFSelect_RetDone) {
    std::vector<tree_place> roots;
    transfer_reader(b, reader, &roots);
    if (!roots.empty()) file->place = roots.front();
  }
  referenced_file* result = file.get();
  b.files[name] = std::move(file);
  return result;
}

// The shape representation a component's styled item is given in.
Handle(StepShape_ShapeRepresentation) styled_representation(const Handle(StepVisual_StyledItem) & style) {
  for (Standard_Integer j = 1; j <= style->NbStyles(); ++j) {
    const Handle(StepVisual_PresentationStyleByContext) by_context =
        Handle(StepVisual_PresentationStyleByContext)::DownCast(style->StylesValue(j));
    if (by_context.IsNull()) continue;
    const Handle(StepShape_ShapeRepresentation) representation =
        Handle(StepShape_ShapeRepresentation)::DownCast(by_context->StyleContext().Representation());
    if (!representation.IsNull()) return representation;
  }
  return Handle(StepShape_ShapeRepresentation)();
}

// Surface colours of styled items: on the shape, component or sub-shape the item's shape is, else
// on each shape directly in it. Assemblies, made by the tree, are never such a shape: a colour
// reaches a part only through the part itself.
void read_colours(tree_builder& b, const Handle(XSControl_WorkSession) & session) {
  STEPConstruct_Styles styles(session);
  if (!styles.LoadStyles()) return;
  Handle(TColStd_HSequenceOfTransient) invisible = new TColStd_HSequenceOfTransient;
  styles.LoadInvisStyles(invisible);
  const Handle(Transfer_TransientProcess)& process = session->TransferReader()->TransientProcess();
  for (Standard_Integer i = 1; i <= styles.NbStyles(); ++i) {
    const Handle(StepVisual_StyledItem) style = styles.Style(i);
    if (style.IsNull()) continue;
    bool visible = true;
    for (Standard_Integer k = 1; k <= invisible->Length() && visible; ++k)
      if (style == invisible->Value(k)) visible = false;
    Handle(StepVisual_Colour) surface, boundary, curve, render;
    Standard_Real transparency = 0.0;
    Standard_Boolean of_component = Standard_False;
    if (!styles.GetColors(style, surface, boundary, curve, render, transparency, of_component) && visible) continue;
    if (style->ItemAP242().IsNull()) continue;
    TopoDS_Shape shape;
    const Standard_Integer index = process->MapIndex(style->ItemAP242().Value());
    if (index > 0) shape = TransferBRep::ShapeResult(process->MapItem(index));
    if (of_component) {
      // A colour given to a component: the component's placed shape, found through its usage.
      const Handle(StepShape_ShapeRepresentation) representation = styled_representation(style);
      bool of_higher_usage = false;
      if (!representation.IsNull()) {
        for (Interface_EntityIterator users = session->HGraph()->Graph().Sharings(representation); users.More();
             users.Next()) {
          const Handle(StepShape_ShapeDefinitionRepresentation) definition =
              Handle(StepShape_ShapeDefinitionRepresentation)::DownCast(users.Value());
          if (definition.IsNull()) continue;
          const Handle(StepRepr_ProductDefinitionShape) product_shape =
              Handle(StepRepr_ProductDefinitionShape)::DownCast(definition->Definition().PropertyDefinition());
          if (product_shape.IsNull()) continue;
          const Handle(StepRepr_AssemblyComponentUsage) usage = Handle(StepRepr_AssemblyComponentUsage)::DownCast(
              product_shape->Definition().ProductDefinitionRelationship());
          if (usage.IsNull()) continue;
          if (usage->IsKind(STANDARD_TYPE(StepRepr_SpecifiedHigherUsageOccurrence))) {
            of_higher_usage = true;
            break;
          }
          const Handle(StepRepr_NextAssemblyUsageOccurrence) next_usage =
              Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(usage);
          if (next_usage.IsNull()) continue;
          const TopoDS_Shape placed = place_shape(b, result_place(b, process, next_usage));
          if (!placed.IsNull()) {
            shape = placed;
            break;
          }
        }
      }
      if (of_higher_usage) continue;
    }
    if (shape.IsNull()) continue;
    // Only surface colours are kept: a colour rendered with its transparency, or the plain one.
    if (surface.IsNull() && render.IsNull()) continue;
    Quantity_ColorRGBA colour;
    Quantity_Color plain;
    if (!surface.IsNull()) {
      STEPConstruct_Styles::DecodeColor(surface, plain);
      colour = Quantity_ColorRGBA(plain);
    }
    if (!render.IsNull()) {
      STEPConstruct_Styles::DecodeColor(render, plain);
      colour = Quantity_ColorRGBA(plain, static_cast<float>(1.0f - transparency));
    }
    const tree_place place = find_styled_place(b, shape);
    if (place.first >= 0) {
      set_place_colour(b, place, colour);
      continue;
    }
    for (TopoDS_Iterator it(shape); it.More(); it.Next()) {
      const tree_place sub = find_styled_place(b, it.Value());
      if (sub.first >= 0) set_place_colour(b, sub, colour);
    }
  }
}

TCollection_ExtendedString entity_name(const Handle(StepData_StepModel) & model,
                                       const Handle(TCollection_HAsciiString) & name) {
  return TCollection_ExtendedString(name->String(), model->SourceCodePage() != Resource_FormatType_NoConversion);
}

// Products name the shapes of their product definitions, usages their components: a usage by
// its description, else its name, else its id; a product by its name, else its id. The
// components usages place are marked as product instances.
void read_names_and_usages(tree_builder& b, const Handle(XSControl_WorkSession) & session,
                           const product_files& file_of_product) {
  const Handle(StepData_StepModel) model = Handle(StepData_StepModel)::DownCast(session->Model());
  const Handle(Transfer_TransientProcess)& process = session->TransferReader()->TransientProcess();
  // A usage that no product definition shape describes keeps the name met before it.
  Handle(TCollection_HAsciiString) name;
  for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
    const Handle(Standard_Transient) entity = model->Value(i);
    if (entity->DynamicType() == STANDARD_TYPE(StepRepr_NextAssemblyUsageOccurrence)) {
      for (Interface_EntityIterator users = session->Graph().Sharings(entity); users.More(); users.Next()) {
        const Handle(StepRepr_ProductDefinitionShape) product_shape =
            Handle(StepRepr_ProductDefinitionShape)::DownCast(users.Value());
        if (product_shape.IsNull()) continue;
        const Handle(StepBasic_ProductDefinitionRelationship) usage =
            product_shape->Definition().ProductDefinitionRelationship();
        if (usage.IsNull()) continue;
        if (usage->HasDescription() && usage->Description()->UsefullLength() > 0) name = usage->Description();
        else if (!usage->Name().IsNull() && usage->Name()->UsefullLength() > 0) name = usage->Name();
        else if (!usage->Id().IsNull()) name = usage->Id();
        else name = new TCollection_HAsciiString;
      }
      const tree_place place = result_place(b, process, entity);
      if (place.first < 0) continue;
      if (place.second >= 0) shape_at(b, place.first).children[(size_t)place.second].product_usage = true;
      if (name.IsNull()) continue;
      set_place_name(b, place, entity_name(model, name));
    }
    if (entity->DynamicType() == STANDARD_TYPE(StepBasic_ProductDefinition) ||
        entity->DynamicType() == STANDARD_TYPE(StepBasic_ProductDefinitionWithAssociatedDocuments)) {
      const Handle(StepBasic_ProductDefinition) definition = Handle(StepBasic_ProductDefinition)::DownCast(entity);
      const Handle(StepBasic_Product) product =
          definition->Formation().IsNull() ? Handle(StepBasic_Product)() : definition->Formation()->OfProduct();
      if (product.IsNull()) name = new TCollection_HAsciiString;
      else if (!product->Name().IsNull() && product->Name()->UsefullLength() > 0) name = product->Name();
      else if (!product->Id().IsNull()) name = product->Id();
      else name = new TCollection_HAsciiString;
      tree_place place = kNoPlace;
      const auto file = file_of_product.find(definition.get());
      if (file != file_of_product.end() && file->second) place = file->second->place;
      if (place.first < 0) place = result_place(b, process, definition);
      if (place.first < 0) continue;
      set_place_name(b, place, entity_name(model, name));
    }
  }
}

// Transfers the file `reader` has read: the files it references first, then its roots, their
// colours and names. 0, or -1 when it has no root or no shape; *roots gets the roots' places.
int transfer_reader(tree_builder& b, STEPControl_Reader& reader, std::vector<tree_place>* roots) {
  reader.ClearShapes();
  const Handle(StepData_StepModel) model = Handle(StepData_StepModel)::DownCast(reader.Model());
  // Every file of the tree is read in the unit of the first.
  Standard_Real millimetres_per_unit = 1.0;
  if (b.tree->metres_per_unit <= 0.0) {
    XSAlgo::AlgoContainer()->PrepareForTransfer();
    millimetres_per_unit = UnitsMethods::GetCasCadeLengthUnit();
    b.tree->metres_per_unit = millimetres_per_unit * UnitsMethods::GetLengthUnitScale(
                                  UnitsMethods_LengthUnit_Millimeter, UnitsMethods_LengthUnit_Meter);
  } else {
    millimetres_per_unit = b.tree->metres_per_unit * UnitsMethods::GetLengthUnitScale(
                               UnitsMethods_LengthUnit_Meter, UnitsMethods_LengthUnit_Millimeter);
  }
  model->SetLocalLengthUnit(millimetres_per_unit);
  const Standard_Integer n_roots = reader.NbRootsForTransfer();
  if (n_roots <= 0) return -1;
  step_bind_assembly_usages(reader);
  for (Standard_Integer i = 1; i <= n_roots; ++i) reader.TransferOneRoot(i);
  const Standard_Integer n_shapes = reader.NbShapes();
  if (n_shapes <= 0) return -1;

  // The roots and the compounds in them: only these are taken further.
  TopTools_MapOfShape root_shapes, structure_shapes;
  for (Standard_Integer i = 1; i <= n_shapes; ++i) {
    std::vector<TopoDS_Shape> pending{reader.Shape(i)};
    while (!pending.empty()) {
      const TopoDS_Shape shape = pending.back();
      pending.pop_back();
      // A shape met before (a sub-assembly placed again) has had its compounds looked into.
      if (!root_shapes.Add(shape.Located(TopLoc_Location()))) continue;
      if (shape.ShapeType() != TopAbs_COMPOUND) continue;
      for (TopoDS_Iterator it(shape); it.More(); it.Next()) pending.push_back(it.Value());
    }
  }
  // Shapes of product definitions and shape representations tell assemblies from compounds of
  // other kinds.
  shape_keyed<Handle(StepBasic_ProductDefinition)> product_of_shape;
  product_files file_of_product;
  const Handle(Transfer_TransientProcess)& process = reader.WS()->TransferReader()->TransientProcess();
  for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
    const Handle(Standard_Transient) entity = model->Value(i);
    const bool is_product = entity->IsKind(STANDARD_TYPE(StepBasic_ProductDefinition));
    if (!is_product && !entity->IsKind(STANDARD_TYPE(StepShape_ShapeRepresentation))) continue;
    const Standard_Integer index = process->MapIndex(entity);
    if (index <= 0) continue;
    const TopoDS_Shape shape = TransferBRep::ShapeResult(process->MapItem(index));
    if (shape.IsNull() || !root_shapes.Contains(shape)) continue;
    structure_shapes.Add(shape);
    if (!is_product) continue;
    product_of_shape.Bind(shape, Handle(StepBasic_ProductDefinition)::DownCast(entity));
    file_of_product[entity.get()] = nullptr;
  }

  // The files its products reference, found beside it.
  OSD_Path main_path(reader.WS()->LoadedFile());
  const TCollection_AsciiString main_name = main_path.Name() + main_path.Extension();
  main_path.SetName("");
  main_path.SetExtension("");
  TCollection_AsciiString folder;
  main_path.SystemName(folder);
  STEPConstruct_ExternRefs references(reader.WS());
  references.LoadExternRefs();
  const Handle(TCollection_HAsciiString) ap203 = new TCollection_HAsciiString("STEP AP203");
  const Handle(TCollection_HAsciiString) ap214 = new TCollection_HAsciiString("STEP AP214");
  for (Standard_Integer i = 1; i <= references.NbExternRefs(); ++i) {
    const Handle(TCollection_HAsciiString) format = references.Format(i);
    if (!format.IsNull() && !format->IsSameString(ap203, Standard_False) &&
        !format->IsSameString(ap214, Standard_False))
      continue;
    const Standard_CString file_name = references.FileName(i);
    if (!file_name || !file_name[0]) continue;
    TCollection_AsciiString full_path = OSD_Path::AbsolutePath(folder, file_name);
    if (full_path.Length() <= 0) full_path = file_name;
    // A file referencing itself is read once.
    if (TCollection_AsciiString::IsSameString(OSD_Path::AbsolutePath(folder, main_name), full_path, Standard_False))
      continue;
    const Handle(StepBasic_ProductDefinition) product = references.ProdDef(i);
    if (product.IsNull()) continue;
    const auto concerned = file_of_product.find(product.get());
    if (concerned == file_of_product.end()) continue;
    concerned->second = read_referenced_file(b, file_name, full_path.ToCString());
  }

  for (Standard_Integer i = 1; i <= n_shapes; ++i)
    roots->push_back(add_result(b, reader.Shape(i), structure_shapes, product_of_shape, file_of_product));
  read_colours(b, reader.WS());
  read_names_and_usages(b, reader.WS(), file_of_product);
  return 0;
}

}  // namespace

std::string step_tree_entry(int shape) { return "0:1:1:" + std::to_string(shape + 1); }

TopoDS_Shape step_tree_shape_of(const step_product_tree& tree, int shape, int child) {
  const step_tree_shape& at = tree.shapes[(size_t)shape];
  const step_tree_label& label = child >= 0 ? static_cast<const step_tree_label&>(at.children[(size_t)child]) : at;
  if (label.referred < 0) return child >= 0 ? at.children[(size_t)child].shape : at.shape;
  TopoDS_Shape placed = step_tree_shape_of(tree, label.referred);
  if (!placed.IsNull()) placed.Move(label.location, Standard_False);
  return placed;
}

std::vector<int> step_tree_free_shapes(const step_product_tree& tree) {
  std::vector<int> free_shapes;
  for (int i = 0; i < (int)tree.shapes.size(); ++i)
    if (tree.shapes[(size_t)i].users.empty() && !step_tree_shape_of(tree, i).IsNull()) free_shapes.push_back(i);
  return free_shapes;
}

int step_tree_find_sub_shape(const step_product_tree& tree, int shape, const TopoDS_Shape& sub) {
  if (sub.IsNull()) return -1;
  const std::vector<step_tree_child>& children = tree.shapes[(size_t)shape].children;
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i].referred < 0 && !children[i].shape.IsNull() && children[i].shape.IsSame(sub)) return (int)i;
  return -1;
}

int step_transfer_product_tree(STEPControl_Reader& reader, step_product_tree* tree) {
  tree_builder builder;
  builder.tree = tree;
  std::vector<tree_place> roots;
  return transfer_reader(builder, reader, &roots);
}
