// JtkEntityFactory creates, toolkit start and end, environment, version and XT units.
#include "platform/jtk/jtk_factory.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/jtk/jtk_exporter.h"
#include "platform/jtk/jtk_kernel_seam.h"

// Creates the toolkit's objects and keeps its process-wide state: the init count, the shared
// managers and glyph table, the XT unit and the environment options. Create functions that check
// their arguments answer bad ones with a logged error and null. A newly made object holds no
// reference, so whoever keeps it must take one; createPMI goes further and attaches the entity to
// its node itself. The shared objects are made on first request and live until fini, which deletes
// every toolkit object still alive, so pointers obtained earlier must not be used after it.
static int g_init_count = 0;
static JtkLayerManager* g_layer_manager = nullptr;
static JtkReferenceSetManager* g_refset_manager = nullptr;
static JtkPMIGlyphSetTable* g_glyph_sets = nullptr;
static int g_xt_units = JtkMETERS;
// The map is a function-local static, so it is built on first use. Keys -1 and -2 hold the two
// arguments of init; fini does not clear the map.
static std::map<int, int>& environment() {
  static std::map<int, int> options;
  return options;
}

int JtkEntityFactory::init(int parasolid_option, int environment_option, const char*) {
  ++g_init_count;
  const JtkKernelHooks& hooks = jtk_kernel_hooks();
  if (parasolid_option != 0 && hooks.start_session) hooks.start_session(hooks.context);
  environment()[-1] = parasolid_option;
  environment()[-2] = environment_option;
  return 1;
}

int JtkEntityFactory::fini() {
  const JtkKernelHooks& hooks = jtk_kernel_hooks();
  if (g_init_count > 0 && hooks.end_session) hooks.end_session(hooks.context);
  // These pointers are cleared because the objects they name are deleted below; the next getter
  // call then builds fresh ones instead of returning a dead pointer.
  g_layer_manager = nullptr;
  g_refset_manager = nullptr;
  g_glyph_sets = nullptr;
  jtk_delete_all_entities();
  g_init_count = 0;
  return 1;
}

bool JtkEntityFactory::isInitialised() { return g_init_count > 0; }

JtkConfig* JtkEntityFactory::createConfig() { return new JtkConfig(); }
JtkCADExporter* JtkEntityFactory::createCADExporter() { return new JtkCADExporter(); }
JtkCADImporter* JtkEntityFactory::createCADImporter() { return new JtkCADImporter(); }
JtkMotionExporter* JtkEntityFactory::createMotionExporter() { return new JtkMotionExporter(); }
JtkPartTable* JtkEntityFactory::createPartTable() { return new JtkPartTable(); }
JtkEntityTable* JtkEntityFactory::createEntityTable() { return new JtkEntityTable(); }
JtkEntityList* JtkEntityFactory::createEntityList(int capacity) { return new JtkEntityList(capacity); }

JtkAssembly* JtkEntityFactory::createAssembly(const JtkString& name, int) { return new JtkAssembly(name, 0); }
JtkPart* JtkEntityFactory::createPart(const JtkString& name, int) { return new JtkPart(name, 0); }
JtkPart* JtkEntityFactory::createPart(const JtkString& name, int, int id) { return new JtkPart(name, id); }

JtkInstance* JtkEntityFactory::createInstance(JtkHierarchy* original) {
  // The null test has to come first, as the type test calls through the pointer. To place an
  // instanced part a second time, pass its original, not the first instance.
  if (!original || original->isOfType(JtkINSTANCE)) {
    jtk_report_error("createInstance: %s", original ? "an instance cannot be instanced" : "null node");
    return nullptr;
  }
  return new JtkInstance(original);
}

JtkTransform* JtkEntityFactory::createTransform(const float* elements) {
  if (!elements) {
    jtk_report_error("createTransform: null elements");
    return nullptr;
  }
  JtkTransform* t = new JtkTransform();
  // setTElements can refuse the values; the new object has no references yet, so it is deleted
  // directly and the caller gets null.
  if (!t->setTElements(elements)) {
    delete t;
    return nullptr;
  }
  return t;
}

JtkBrep* JtkEntityFactory::createBrep(int id) { return new JtkBrep(id); }
JtkRegion* JtkEntityFactory::createRegion(int id) { return new JtkRegion(id); }
JtkShell* JtkEntityFactory::createShell(int id) { return new JtkShell(id); }
JtkFace* JtkEntityFactory::createFace(int id) { return new JtkFace(id); }
JtkLoop* JtkEntityFactory::createLoop(int id) { return new JtkLoop(id); }
JtkCoedge* JtkEntityFactory::createCoedge(int id) { return new JtkCoedge(id); }
JtkEdge* JtkEntityFactory::createEdge(int id) { return new JtkEdge(id); }
JtkWire* JtkEntityFactory::createWire(int id) { return new JtkWire(id); }

// A curve needs at least one pole more than its degree: degree 3 with 4 poles passes, degree 3
// with 3 is refused.
static bool curve_sizes_ok(int degree, int n_poles, const char* who) {
  if (degree < 1 || n_poles <= degree) {
    jtk_report_error("%s: degree %d with %d poles", who, degree, n_poles);
    return false;
  }
  return true;
}

JtkXYZCurve* JtkEntityFactory::createXYZCurve(int degree, int n_poles) {
  return curve_sizes_ok(degree, n_poles, "createXYZCurve") ? new JtkXYZCurve(degree, n_poles) : nullptr;
}
JtkUVCurve* JtkEntityFactory::createUVCurve(int degree, int n_poles) {
  return curve_sizes_ok(degree, n_poles, "createUVCurve") ? new JtkUVCurve(degree, n_poles) : nullptr;
}
JtkNURBSSurface* JtkEntityFactory::createNURBSSurface(int u_degree, int v_degree, int n_u_poles, int n_v_poles) {
  if (!curve_sizes_ok(u_degree, n_u_poles, "createNURBSSurface (u)") ||
      !curve_sizes_ok(v_degree, n_v_poles, "createNURBSSurface (v)"))
    return nullptr;
  return new JtkNURBSSurface(u_degree, v_degree, n_u_poles, n_v_poles);
}

// Stops at the first binding outside 0..3 and logs that one, so a call with several bad values
// gives a single error line. Callers test before new, so a refused set is not built.
static bool bindings_ok(std::initializer_list<int> bindings, const char* who) {
  for (int b : bindings)
    if (b < JtkShape::NONE || b > JtkShape::PER_PRIMITIVE) {
      jtk_report_error("%s: binding %d outside 0..3", who, b);
      return false;
    }
  return true;
}

JtkTriStripSet* JtkEntityFactory::createTriStripSet(int n, int c, int t, int f) {
  return bindings_ok({n, c, t, f}, "createTriStripSet") ? new JtkTriStripSet(n, c, t, f) : nullptr;
}

JtkTriStripSet* JtkEntityFactory::createTriStripSet(JtkVertexPool* pool) {
  if (!pool) {
    jtk_report_error("createTriStripSet: null vertex pool");
    return nullptr;
  }
  // The bindings here are constants, so bindings_ok is not needed. The pool pointer is stored
  // directly, so the reference is taken by hand; without it the pool could be deleted while the
  // set still points to it.
  JtkTriStripSet* s = new JtkTriStripSet(JtkShape::PER_VERTEX, JtkShape::PER_VERTEX, 0, 0);
  pool->ref();
  s->pool_ = pool;
  return s;
}

JtkPolygonSet* JtkEntityFactory::createPolygonSet(int n, int c, int t) {
  return bindings_ok({n, c, t}, "createPolygonSet") ? new JtkPolygonSet(n, c, t, 0) : nullptr;
}
JtkLineStripSet* JtkEntityFactory::createLineStripSet(int n, int c, int t) {
  return bindings_ok({n, c, t}, "createLineStripSet") ? new JtkLineStripSet(n, c, t, 0) : nullptr;
}
JtkPointSet* JtkEntityFactory::createPointSet(int n, int c) {
  return bindings_ok({n, c}, "createPointSet") ? new JtkPointSet(n, c, 0, 0) : nullptr;
}
JtkCylinderSet* JtkEntityFactory::createCylinderSet(int n, int c) {
  return bindings_ok({n, c}, "createCylinderSet") ? new JtkCylinderSet(n, c, 0, 0) : nullptr;
}
JtkVertexPool* JtkEntityFactory::createVertexPool(int n, int c, const int*) {
  return bindings_ok({n, c}, "createVertexPool") ? new JtkVertexPool() : nullptr;
}
JtkTessAssociation* JtkEntityFactory::createTessAssociation() { return new JtkTessAssociation(); }
JtkTessGroup* JtkEntityFactory::createTessGroup() { return new JtkTessGroup(); }

JtkTexImage* JtkEntityFactory::createTexImage(int texture_type) {
  JtkTexImage* t = new JtkTexImage();
  t->texture_type_ = texture_type;
  return t;
}

JtkTexImageDescription* JtkEntityFactory::createTexImageDescription(const JtkString& path) {
  // Opens the image just to prove it can be read now; the content is not loaded and the
  // description keeps the path. An empty path counts as a failure without calling fopen.
  FILE* f = path.isEmpty() ? nullptr : fopen(path.getString(), "rb");
  if (!f) {
    jtk_report_error("createTexImageDescription: cannot open image [%s]", path.getString());
    return nullptr;
  }
  fclose(f);
  JtkTexImageDescription* d = new JtkTexImageDescription();
  d->path_ = path;
  return d;
}

JtkTexImageDescription* JtkEntityFactory::createTexImageDescription() { return new JtkTexImageDescription(); }

JtkMaterial* JtkEntityFactory::createMaterial(int inheritance_type) {
  JtkMaterial* m = new JtkMaterial();
  m->setState(inheritance_type);
  return m;
}

// The other createProperty overloads end up here, so this is the one place where an empty key is
// refused. It makes a string property; the integer, float and date overloads then change type_ and
// fill their own value field, leaving the text empty.
JtkProperty* JtkEntityFactory::createProperty(const JtkString& key, const JtkString& value, int inherit, int visible) {
  if (key.isEmpty()) {
    jtk_report_error("createProperty: empty key");
    return nullptr;
  }
  JtkProperty* p = new JtkProperty();
  p->key_ = key;
  p->text_ = value;
  p->type_ = JtkProperty::STRING;
  p->inherit_ = inherit;
  p->visible_ = visible;
  return p;
}

JtkProperty* JtkEntityFactory::createProperty(const JtkString& key, const char* value, int inherit, int visible) {
  return createProperty(key, JtkString(value ? value : ""), inherit, visible);
}

JtkProperty* JtkEntityFactory::createProperty(const JtkString& key, int value, int inherit, int visible) {
  JtkProperty* p = createProperty(key, JtkString(""), inherit, visible);
  if (p) {
    p->type_ = JtkProperty::INTEGER;
    p->int_value_ = value;
  }
  return p;
}

JtkProperty* JtkEntityFactory::createProperty(const JtkString& key, float value, int inherit, int visible) {
  JtkProperty* p = createProperty(key, JtkString(""), inherit, visible);
  if (p) {
    p->type_ = JtkProperty::FLOAT;
    p->float_value_ = value;
  }
  return p;
}

JtkProperty* JtkEntityFactory::createProperty(const JtkString& key, double value, int inherit, int visible) {
  // The value is narrowed to float, so digits beyond about seven are lost: 16777217.0 is stored as
  // 16777216.
  return createProperty(key, (float)value, inherit, visible);
}

JtkProperty* JtkEntityFactory::createProperty(const JtkString& key, const JtkDate& value, int inherit, int visible) {
  JtkProperty* p = createProperty(key, JtkString(""), inherit, visible);
  if (p) {
    p->type_ = JtkProperty::DATE;
    p->date_ = value;
  }
  return p;
}

// Builds the class that matches the type code and adds it to the node, so the caller need not add
// it. A null node is refused before anything is allocated, and an unknown type returns before
// addPMI, so neither leaves an object behind.
JtkPMIEntity* JtkEntityFactory::createPMI(int pmi_type, JtkUnitHierarchy* node) {
  if (!node) {
    jtk_report_error("createPMI: null node for PMI type %d", pmi_type);
    return nullptr;
  }
  JtkPMIEntity* e = nullptr;
  switch (pmi_type) {
    case JtkPMI_DIMENSION: e = new JtkPMIDimension(pmi_type); break;
    case JtkPMI_SURFACE_FINISH: e = new JtkPMISurfaceFinish(pmi_type); break;
    case JtkPMI_FEATURE_CONTROL_FRAME: e = new JtkPMIFeatureControlFrame(pmi_type); break;
    case JtkPMI_DATUM_FEATURE_SYMBOL: e = new JtkPMIDatumFeatureSymbol(pmi_type); break;
    case JtkPMI_DATUM_TARGET: e = new JtkPMIDatumTarget(pmi_type); break;
    case JtkPMI_SPOT_WELD: e = new JtkPMISpotWeld(pmi_type); break;
    case JtkPMI_LINE_WELD: e = new JtkPMILineWeld(pmi_type); break;
    case JtkPMI_NOTE: e = new JtkPMINote(pmi_type); break;
    case JtkPMI_ORDINATE: case JtkPMI_RESTRICTED_AREA: e = new JtkPMIOtherAnnotation(pmi_type); break;
    case JtkPMI_MODEL_VIEW: e = new JtkPMIModelView(pmi_type); break;
    case JtkPMI_DESIGN_GROUP: e = new JtkPMIDesignGroup(pmi_type); break;
    case JtkPMI_VIEW_SET: e = new JtkPMIViewSet(pmi_type); break;
    case JtkPMI_REFERENCE_POINT: e = new JtkPMIReferencePoint(pmi_type); break;
    case JtkPMI_COORDINATE_SYSTEM: e = new JtkPMICoordinateSystem(pmi_type); break;
    case JtkPMI_SECTION: e = new JtkPMISection(pmi_type); break;
    // A glyph made here has dimension 3; createGlyph also accepts 2, but leaves the glyph
    // unattached.
    case JtkPMI_GLYPH: e = new JtkPMIPolygonGlyph(pmi_type, 3); break;
    default:
      jtk_report_error("createPMI: unknown PMI type %d", pmi_type);
      return nullptr;
  }
  node->addPMI(e);
  return e;
}

JtkPMIPolygonGlyph* JtkEntityFactory::createGlyph(int pmi_type, int dimension) {
  if (pmi_type != JtkPMI_GLYPH || (dimension != 2 && dimension != 3)) {
    jtk_report_error("createGlyph: type %d dimension %d (expects 123 and 2 or 3)", pmi_type, dimension);
    return nullptr;
  }
  return new JtkPMIPolygonGlyph(pmi_type, dimension);
}

JtkPMIReference* JtkEntityFactory::createPMIReference() { return new JtkPMIReference(); }

JtkPMIGlyphSetTable* JtkEntityFactory::getGlyphSetTable() {
  // The factory keeps one reference of its own, so a caller's balanced ref and unref cannot delete
  // the table.
  if (!g_glyph_sets) {
    g_glyph_sets = new JtkPMIGlyphSetTable();
    g_glyph_sets->ref();
  }
  return g_glyph_sets;
}

// Uses free, so the block must come from malloc or its relatives, not from new; null is harmless.
void JtkEntityFactory::deleteMemory(void* memory) { free(memory); }

JtkLayerManager* JtkEntityFactory::getLayerManager() {
  if (!g_layer_manager) {
    g_layer_manager = new JtkLayerManager();
    g_layer_manager->ref();
  }
  return g_layer_manager;
}

JtkReferenceSetManager* JtkEntityFactory::getReferenceSetManager() {
  // After fini this test is true again, so a new manager is built.
  if (!g_refset_manager) {
    g_refset_manager = new JtkReferenceSetManager();
    g_refset_manager->ref();
  }
  return g_refset_manager;
}

int JtkXTEntityFactory::setUnits(int units, int* status) {
  bool known = units == JtkMILLIMETERS || units == JtkCENTIMETERS || units == JtkMETERS || units == JtkINCHES ||
               units == JtkFEET || units == JtkYARDS;
  // The two results run opposite ways: a known unit gives status 0 and return value 1, an unknown
  // one gives status 1 and return value 0 and leaves the previous unit in force. The status
  // pointer may be null.
  if (status) *status = known ? 0 : 1;
  if (!known) {
    jtk_report_error("JtkXTEntityFactory::setUnits: unknown unit code %d", units);
    return 0;
  }
  g_xt_units = units;
  return 1;
}

int JtkXTEntityFactory::getUnits() { return g_xt_units; }

int JtkEnvironment::setOption(int option, int value) {
  // No code is refused, and a repeated one overwrites. Codes -1 and -2 are the entries written by
  // init, so setting them replaces its values.
  environment()[option] = value;
  return 1;
}

int JtkEnvironment::getOption(int option) {
  // A lookup with find does not insert, so a query leaves the map unchanged. An option that was
  // not set reads as 0, the same as one set to 0.
  auto it = environment().find(option);
  return it == environment().end() ? 0 : it->second;
}

const char* JtkVersion::version() { return "1.0"; }
const char* JtkVersion::build() { return "qn-jtk 1.0 (JT 9.5 writer)"; }
