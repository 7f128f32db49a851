// JtkEntityFactory: the one way to make toolkit objects, plus the toolkit's start and end,
// environment options, version and the XT-side unit setting. Every create returns a new object
// that holds no reference (its owner takes one when it is added or set), or null on bad input
// with the reason in the toolkit error log.
#pragma once

#include "platform/jtk/jtk_pmi_classes.h"
#include "platform/jtk/jtk_tables.h"

class JtkConfig;
class JtkCADExporter;
class JtkCADImporter;
class JtkMotionExporter;

class JtkEntityFactory {
 public:
  // Starts the toolkit (may be called more than once; each call counts). The options are kept.
  static int init(int parasolid_option = 0, int environment_option = 0, const char* path = nullptr);
  // Ends the toolkit: the singletons are released and every object still alive is deleted
  // (objects that callers kept references to are freed here). Returns 1.
  static int fini();
  static bool isInitialised();

  static JtkConfig* createConfig();
  static JtkCADExporter* createCADExporter();
  static JtkCADImporter* createCADImporter();
  static JtkMotionExporter* createMotionExporter();

  static JtkPartTable* createPartTable();
  static JtkEntityTable* createEntityTable();
  static JtkEntityList* createEntityList(int capacity = 10);

  // Nodes. `time` is the source's modification time (kept for the file's metadata).
  static JtkAssembly* createAssembly(const JtkString& name, int time = 0);
  static JtkPart* createPart(const JtkString& name, int time = 0);
  static JtkPart* createPart(const JtkString& name, int time, int id);
  // An instance placing `original` (an assembly or part); null for a null or an instance.
  static JtkInstance* createInstance(JtkHierarchy* original);
  // 16 values row by row, translation in 12-14; null on a null array or non-finite values.
  static JtkTransform* createTransform(const float* elements);

  // B-rep topology (the int is the identifier kept with the entity; -1 none) and geometry.
  static JtkBrep* createBrep(int id = -1);
  static JtkRegion* createRegion(int id = -1);
  static JtkShell* createShell(int id = -1);
  static JtkFace* createFace(int id = -1);
  static JtkLoop* createLoop(int id = -1);
  static JtkCoedge* createCoedge(int id = -1);
  static JtkEdge* createEdge(int id = -1);
  static JtkWire* createWire(int id = -1);
  // Degree >= 1 and pole count > degree; null otherwise.
  static JtkXYZCurve* createXYZCurve(int degree, int n_poles);
  static JtkUVCurve* createUVCurve(int degree, int n_poles);
  static JtkNURBSSurface* createNURBSSurface(int u_degree, int v_degree, int n_u_poles, int n_v_poles);

  // Shapes; bindings are JtkShape::Binding values (normal, colour, texture[, vertex flag]).
  static JtkTriStripSet* createTriStripSet(int normal_binding, int colour_binding, int texture_binding,
                                           int flag_binding = 0);
  static JtkTriStripSet* createTriStripSet(JtkVertexPool* pool);
  static JtkPolygonSet* createPolygonSet(int normal_binding, int colour_binding, int texture_binding);
  static JtkLineStripSet* createLineStripSet(int normal_binding, int colour_binding, int texture_binding);
  static JtkPointSet* createPointSet(int normal_binding, int colour_binding);
  static JtkCylinderSet* createCylinderSet(int normal_binding, int colour_binding);
  static JtkVertexPool* createVertexPool(int normal_binding, int colour_binding, const int* texture_bindings = nullptr);
  static JtkTessAssociation* createTessAssociation();
  static JtkTessGroup* createTessGroup();
  static JtkTexImage* createTexImage(int texture_type);
  // A description of an image file; null when the file cannot be opened.
  static JtkTexImageDescription* createTexImageDescription(const JtkString& path);
  // The default description (no file).
  static JtkTexImageDescription* createTexImageDescription();

  static JtkMaterial* createMaterial(int inheritance_type = 1);
  // Properties: key and a text, integer, float or date value, then the inheritance and
  // visibility flags. Null for an empty key.
  static JtkProperty* createProperty(const JtkString& key, const JtkString& value, int inherit = 0, int visible = 1);
  static JtkProperty* createProperty(const JtkString& key, const char* value, int inherit = 0, int visible = 1);
  static JtkProperty* createProperty(const JtkString& key, int value, int inherit = 0, int visible = 1);
  static JtkProperty* createProperty(const JtkString& key, float value, int inherit = 0, int visible = 1);
  static JtkProperty* createProperty(const JtkString& key, double value, int inherit = 0, int visible = 1);
  static JtkProperty* createProperty(const JtkString& key, const JtkDate& value, int inherit = 0, int visible = 1);

  // A PMI entity of the type, attached to the part or assembly (the node takes the reference).
  // The result is of the class that belongs to the type (JtkPMIDimension for 124, ...). Null for
  // a null node or an unknown type.
  static JtkPMIEntity* createPMI(int pmi_type, JtkUnitHierarchy* node);
  // A polygon glyph (type 123) of dimension 2 or 3, not attached to any part.
  static JtkPMIPolygonGlyph* createGlyph(int pmi_type, int dimension);
  static JtkPMIReference* createPMIReference();
  static JtkPMIGlyphSetTable* getGlyphSetTable();

  // Frees memory the toolkit handed out (arrays of getPrimitive, texts of getters).
  static void deleteMemory(void* memory);

  static JtkLayerManager* getLayerManager();
  static JtkReferenceSetManager* getReferenceSetManager();
};

// Units of the XT (kernel) side; the structure writer sets metres (5) before bodies go on parts.
class JtkXTEntityFactory {
 public:
  // Sets the unit code; *status (when given) gets 0 on success, 1 for an unknown code.
  static int setUnits(int units, int* status = nullptr);
  static int getUnits();
};

// Process-wide toolkit environment options (number -> value).
class JtkEnvironment {
 public:
  static int setOption(int option, int value);
  static int getOption(int option);
};

class JtkVersion {
 public:
  static const char* version();
  static const char* build();
};
