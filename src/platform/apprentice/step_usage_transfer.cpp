// Next assembly usages transferred in linear time: one pass over the file's context dependent
// shape representations, the product of each representation found once, each placed product
// transferred once before the usages placing it are bound, and each usage's placement computed
// without scanning the items of the assembly's representation.
#include "platform/apprentice/step_usage_transfer.h"

#include <Interface_EntityIterator.hxx>
#include <Interface_Graph.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_ActorRead.hxx>
#include <Standard_Failure.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepData_StepModel.hxx>
#include <StepGeom_Axis2Placement3d.hxx>
#include <StepRepr_HArray1OfRepresentationItem.hxx>
#include <StepRepr_ItemDefinedTransformation.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <StepRepr_ProductDefinitionShape.hxx>
#include <StepRepr_Representation.hxx>
#include <StepRepr_RepresentationRelationship.hxx>
#include <StepRepr_ShapeRepresentationRelationship.hxx>
#include <StepRepr_ShapeRepresentationRelationshipWithTransformation.hxx>
#include <StepRepr_Transformation.hxx>
#include <StepShape_ContextDependentShapeRepresentation.hxx>
#include <StepShape_ShapeDefinitionRepresentation.hxx>
#include <TopLoc_Location.hxx>
#include <TransferBRep.hxx>
#include <TransferBRep_ShapeBinder.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>

#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

struct usage_entry {
  Handle(StepRepr_NextAssemblyUsageOccurrence) usage;
  Handle(StepShape_ContextDependentShapeRepresentation) placement;
  Handle(StepBasic_ProductDefinition) child;   // the product the usage places
  bool reversed = false;                         // the relationship names the assembly first
};

enum product_state { PRODUCT_NEW = 0, PRODUCT_BUSY = 1, PRODUCT_DONE = 2 };

struct usage_binder {
  const Interface_Graph* graph = nullptr;
  Handle(Transfer_TransientProcess) process;
  Handle(STEPControl_ActorRead) actor;
  // Per representation: the product of its first shape definition representation of that exact
  // type (the toolkit's test of a reversed relationship), and of the first of any kind whose
  // product definition shape is a product's (the product the toolkit places).
  std::map<const Standard_Transient*, Handle(StepBasic_ProductDefinition)> defining_product, placed_product;
  std::map<const Standard_Transient*, std::vector<usage_entry>> usages_of;   // by assembly product
  std::map<const Standard_Transient*, product_state> state;
  // The items of each representation a placement names, gathered when first asked for.
  std::map<const Standard_Transient*, std::unique_ptr<std::unordered_set<const Standard_Transient*>>> items_of;
};

Handle(StepBasic_ProductDefinition) product_of_definition(const Handle(StepShape_ShapeDefinitionRepresentation) & sdr) {
  const Handle(StepRepr_PropertyDefinition) property = sdr->Definition().PropertyDefinition();
  if (property.IsNull()) return Handle(StepBasic_ProductDefinition)();
  return property->Definition().ProductDefinition();
}

// The product whose exact shape definition representation uses `rep` first, as the toolkit's
// check of a relationship's direction finds it.
Handle(StepBasic_ProductDefinition) defining_product(usage_binder& b, const Handle(StepRepr_Representation) & rep) {
  const auto known = b.defining_product.find(rep.get());
  if (known != b.defining_product.end()) return known->second;
  Handle(StepBasic_ProductDefinition) found;
  for (Interface_EntityIterator users = b.graph->Sharings(rep); users.More() && found.IsNull(); users.Next()) {
    if (users.Value()->DynamicType() != STANDARD_TYPE(StepShape_ShapeDefinitionRepresentation)) continue;
    const Handle(StepShape_ShapeDefinitionRepresentation) sdr =
        Handle(StepShape_ShapeDefinitionRepresentation)::DownCast(users.Value());
    if (sdr->UsedRepresentation() == rep) found = product_of_definition(sdr);
  }
  b.defining_product[rep.get()] = found;
  return found;
}

// The product the toolkit transfers for a usage placing `rep`: the first product definition
// referred to by the product definition shape of a shape definition representation using it.
Handle(StepBasic_ProductDefinition) placed_product(usage_binder& b, const Handle(StepRepr_Representation) & rep) {
  const auto known = b.placed_product.find(rep.get());
  if (known != b.placed_product.end()) return known->second;
  Handle(StepBasic_ProductDefinition) found;
  for (Interface_EntityIterator users = b.graph->Sharings(rep); users.More() && found.IsNull(); users.Next()) {
    const Handle(StepShape_ShapeDefinitionRepresentation) sdr =
        Handle(StepShape_ShapeDefinitionRepresentation)::DownCast(users.Value());
    if (sdr.IsNull()) continue;
    const Handle(StepRepr_ProductDefinitionShape) shape =
        Handle(StepRepr_ProductDefinitionShape)::DownCast(sdr->Definition().PropertyDefinition());
    if (shape.IsNull()) continue;
    for (Interface_EntityIterator referred = b.graph->Shareds(shape); referred.More() && found.IsNull(); referred.Next())
      found = Handle(StepBasic_ProductDefinition)::DownCast(referred.Value());
  }
  b.placed_product[rep.get()] = found;
  return found;
}

// A usage's entry, or false when the toolkit is left to transfer it: the same direction test and
// product search as the toolkit's, with each representation's users walked once.
bool make_entry(usage_binder& b, const Handle(StepShape_ContextDependentShapeRepresentation) & placement,
                usage_entry* entry) {
  const Handle(StepRepr_RepresentationRelationship) relation = placement->RepresentationRelation();
  const Handle(StepRepr_ProductDefinitionShape) shape = placement->RepresentedProductRelation();
  if (relation.IsNull() || shape.IsNull()) return false;
  entry->usage = Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(shape->Definition().ProductDefinitionRelationship());
  if (entry->usage.IsNull() || relation->Rep1().IsNull() || relation->Rep2().IsNull()) return false;
  const Handle(StepBasic_ProductDefinition) first = defining_product(b, relation->Rep1());
  const Handle(StepBasic_ProductDefinition) second = defining_product(b, relation->Rep2());
  const Handle(StepBasic_ProductDefinition) related = entry->usage->RelatedProductDefinition();
  const Handle(StepBasic_ProductDefinition) relating = entry->usage->RelatingProductDefinition();
  if (first == related && second == relating) entry->reversed = false;
  else if (second == related && first == relating) entry->reversed = true;
  else entry->reversed = second == related || first == relating;
  entry->placement = placement;
  entry->child = placed_product(b, entry->reversed ? relation->Rep2() : relation->Rep1());
  return !entry->child.IsNull() && !relating.IsNull();
}

// Whether `item` is one of the items of `rep`.
bool lists_item(usage_binder& b, const Handle(StepRepr_Representation) & rep, const Handle(Standard_Transient) & item) {
  std::unique_ptr<std::unordered_set<const Standard_Transient*>>& items = b.items_of[rep.get()];
  if (!items) {
    items.reset(new std::unordered_set<const Standard_Transient*>());
    for (Standard_Integer i = 1; i <= rep->NbItems(); ++i) items->insert(rep->ItemsValue(i).get());
  }
  return items->count(item.get()) > 0;
}

// A stand-in for `rep` in the toolkit's placement computation: its name and context, and of its
// items only those of `axes` it lists. The toolkit checks that each of a relationship's two axis
// placements is an item of its representation (swapping them when each is the other's) by a scan
// of the items; an assembly lists one placement per usage, so scanning it for every usage would
// be quadratic. The checks, swap and warnings on the stand-in are those on the representation.
Handle(StepRepr_Representation) axes_stand_in(usage_binder& b, const Handle(StepRepr_Representation) & rep,
                                              const Handle(StepGeom_Axis2Placement3d) axes[2]) {
  std::vector<Handle(StepRepr_RepresentationItem)> listed;
  for (int k = 0; k < 2; ++k)
    if ((k == 0 || axes[1] != axes[0]) && lists_item(b, rep, axes[k])) listed.push_back(axes[k]);
  Handle(StepRepr_HArray1OfRepresentationItem) items;
  if (!listed.empty()) {
    items = new StepRepr_HArray1OfRepresentationItem(1, (Standard_Integer)listed.size());
    for (size_t k = 0; k < listed.size(); ++k) items->SetValue((Standard_Integer)k + 1, listed[k]);
  }
  Handle(StepRepr_Representation) stand_in = new StepRepr_Representation();
  stand_in->Init(rep->Name(), items, rep->ContextOfItems());
  return stand_in;
}

// The placement of a relationship, as the toolkit's ComputeSRRWT computes it: a transformation
// operator read directly, two axis placements through the toolkit's computation on stand-ins of
// the two representations (the same stand-in where they are one). False for no placement or the
// identity, as the toolkit's.
bool relationship_placement(usage_binder& b, const Handle(StepRepr_RepresentationRelationship) & relation,
                            gp_Trsf* placement) {
  *placement = gp_Trsf();
  const Handle(StepRepr_ShapeRepresentationRelationshipWithTransformation) with_transformation =
      Handle(StepRepr_ShapeRepresentationRelationshipWithTransformation)::DownCast(relation);
  if (with_transformation.IsNull()) return false;
  const Handle(StepRepr_ItemDefinedTransformation) item_defined =
      with_transformation->TransformationOperator().ItemDefinedTransformation();
  if (item_defined.IsNull()) return b.actor->ComputeSRRWT(relation, b.process, *placement);
  const Handle(StepGeom_Axis2Placement3d) axes[2] = {
      Handle(StepGeom_Axis2Placement3d)::DownCast(item_defined->TransformItem1()),
      Handle(StepGeom_Axis2Placement3d)::DownCast(item_defined->TransformItem2())};
  if (axes[0].IsNull() || axes[1].IsNull()) return false;
  const Handle(StepRepr_Representation) origin = axes_stand_in(b, relation->Rep1(), axes);
  const Handle(StepRepr_Representation) target =
      relation->Rep2() == relation->Rep1() ? origin : axes_stand_in(b, relation->Rep2(), axes);
  return b.actor->ComputeTransformation(axes[0], axes[1], origin, target, b.process, *placement);
}

// The transferred shape of a placed product, transferred now (without the root placement a
// root product gets) when it is not yet.
TopoDS_Shape product_shape(usage_binder& b, const Handle(StepBasic_ProductDefinition) & product) {
  if (!b.process->IsBound(product)) {
    const TCollection_AsciiString root_placement = Interface_Static::CVal("read.step.root.transformation");
    Interface_Static::SetCVal("read.step.root.transformation", "OFF");
    b.process->Transfer(product);
    Interface_Static::SetCVal("read.step.root.transformation", root_placement.ToCString());
  }
  const Handle(Transfer_Binder) binder = b.process->Find(product);
  return binder.IsNull() ? TopoDS_Shape() : TransferBRep::ShapeResult(binder);
}

// Binds the usages of assembly `product`, the products they place bound and transferred first.
// A product met again while its own usages are being bound closes a cycle: that usage is left.
void bind_usages_of(usage_binder& b, const Standard_Transient* product) {
  // Explicit stack: an assembly nesting thousands deep must not exhaust the call stack.
  struct frame {
    const Standard_Transient* product;
    size_t next;
  };
  std::vector<frame> stack{{product, 0}};
  b.state[product] = PRODUCT_BUSY;
  while (!stack.empty()) {
    frame& top = stack.back();
    std::vector<usage_entry>& usages = b.usages_of[top.product];
    if (top.next >= usages.size()) {
      b.state[top.product] = PRODUCT_DONE;
      stack.pop_back();
      continue;
    }
    const usage_entry& entry = usages[top.next];
    product_state& child_state = b.state[entry.child.get()];
    if (child_state == PRODUCT_NEW && b.usages_of.count(entry.child.get())) {
      child_state = PRODUCT_BUSY;
      stack.push_back({entry.child.get(), 0});
      continue;
    }
    ++top.next;
    if (child_state == PRODUCT_BUSY || b.process->IsBound(entry.usage)) continue;
    TopoDS_Shape shape = product_shape(b, entry.child);
    if (shape.IsNull()) continue;
    gp_Trsf placement;
    if (relationship_placement(b, entry.placement->RepresentationRelation(), &placement)) {
      if (entry.reversed) placement.Invert();
      if (placement.Form() != gp_Identity) shape.Move(TopLoc_Location(placement));
    }
    b.process->Bind(entry.usage, new TransferBRep_ShapeBinder(shape));
  }
}

}  // namespace

void step_bind_assembly_usages(STEPControl_Reader& reader) {
  const Handle(XSControl_WorkSession) session = reader.WS();
  const Handle(XSControl_TransferReader) transfer = session->TransferReader();
  const Handle(StepData_StepModel) model = Handle(StepData_StepModel)::DownCast(reader.Model());
  if (transfer.IsNull() || model.IsNull() || !transfer->BeginTransfer()) return;
  usage_binder b;
  b.process = transfer->TransientProcess();
  b.actor = Handle(STEPControl_ActorRead)::DownCast(transfer->Actor());
  if (b.process.IsNull() || b.actor.IsNull() || session->HGraph().IsNull()) return;
  b.process->SetGraph(session->HGraph());
  b.graph = &session->Graph();
  try {
    // Usages with one placing relationship; those with several are the toolkit's.
    std::map<const Standard_Transient*, int> placements_of_usage;
    std::vector<usage_entry> entries;
    for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
      const Handle(StepShape_ContextDependentShapeRepresentation) placement =
          Handle(StepShape_ContextDependentShapeRepresentation)::DownCast(model->Value(i));
      if (placement.IsNull()) continue;
      usage_entry entry;
      const bool known = make_entry(b, placement, &entry);
      if (!entry.usage.IsNull()) ++placements_of_usage[entry.usage.get()];
      if (known) entries.push_back(entry);
    }
    std::vector<const Standard_Transient*> assemblies;
    for (const usage_entry& entry : entries) {
      if (placements_of_usage[entry.usage.get()] != 1) continue;
      const Standard_Transient* assembly = entry.usage->RelatingProductDefinition().get();
      if (!b.usages_of.count(assembly)) assemblies.push_back(assembly);
      b.usages_of[assembly].push_back(entry);
    }
    for (const Standard_Transient* assembly : assemblies)
      if (b.state[assembly] == PRODUCT_NEW) bind_usages_of(b, assembly);
  } catch (const Standard_Failure&) {
    // What is bound stays; the toolkit transfers the rest as it would have.
  }
}
