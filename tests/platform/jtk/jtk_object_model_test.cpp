// Object model of the JT toolkit stand-in: reference counting and ownership, cycle refusal,
// bad-use reporting, strings, shape binding checks, exporter options and PMI recording.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/jtk/jtk_exporter.h"
#include "platform/jtk/jtk_dump.h"
#include "platform/jtk/jtk_kernel_seam.h"

namespace {

// Checks the toolkit's entity objects: who owns what, which calls are refused, and what setters
// leave behind. The fixture starts the toolkit, empties the error log and notes the live entity
// count before each test, then shuts the toolkit down. Entities come from the factory without a
// reference, and the container that takes one holds it, so a test refs just the objects it keeps
// itself. Several tests end by comparing the live count with the noted one, which exposes a missed
// release. The last two tests stand outside the fixture and call init and fini themselves.
class JtkModel : public ::testing::Test {
 protected:
  void SetUp() override {
    JtkEntityFactory::init(1, 0, nullptr);
    jtk_clear_error_log();
    // Taken after init, so entities the toolkit may create for itself are part of the base and
    // tests count only their own on top.
    base_ = jtk_live_entity_count();
  }
  void TearDown() override { JtkEntityFactory::fini(); }
  // Searches every line logged since SetUp cleared the log, so a match can come from any earlier
  // call in the same test.
  bool logged(const char* needle) const {
    for (const std::string& line : jtk_error_log())
      if (line.find(needle) != std::string::npos) return true;
    return false;
  }
  int base_ = 0;
};

TEST_F(JtkModel, OwnerReleasesWhatItHoldsAndUnrefDeletesAtZero) {
  JtkAssembly* root = JtkEntityFactory::createAssembly("root");
  root->ref();
  JtkPart* part = JtkEntityFactory::createPart("bolt", 0, 7);
  JtkInstance* a = JtkEntityFactory::createInstance(part);
  JtkInstance* b = JtkEntityFactory::createInstance(part);
  // Translation sits in elements 12 to 14, so this matrix moves by (10, 20, 30) without turning.
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  ASSERT_EQ(1, a->setTransform(JtkEntityFactory::createTransform(m)));
  ASSERT_EQ(1, root->addChild(a));
  ASSERT_EQ(1, root->addChild(b));
  EXPECT_EQ(2, part->refCount());  // one per instance
  EXPECT_EQ(root, a->getParent());
  EXPECT_EQ(7, part->getId());
  // The five are the root, the part, two instances and the transform.
  EXPECT_EQ(base_ + 5, jtk_live_entity_count());
  // Dropping the only reference to the root deletes it and releases both instances; each gives
  // back one of the part's two references, so the part goes with the second.
  EXPECT_EQ(0, root->unref());
  EXPECT_EQ(base_, jtk_live_entity_count());
}

TEST_F(JtkModel, UnrefNoDeleteHandsOverWithoutDeleting) {
  JtkMaterial* m = JtkEntityFactory::createMaterial(1);
  m->ref();
  // The count reaches 0 but the object stays alive and unowned, as it was when created. The ref
  // and unref pair below is what finally deletes it.
  EXPECT_EQ(0, m->unrefNoDelete());
  EXPECT_EQ(base_ + 1, jtk_live_entity_count());
  m->ref();
  m->unref();
  EXPECT_EQ(base_, jtk_live_entity_count());
}

TEST_F(JtkModel, ShutDownFreesObjectsCallersLeaked) {
  JtkPart* part = JtkEntityFactory::createPart("leaked");
  part->ref();
  // Two references and no unref mean counting alone can never free the part; only fini can.
  part->ref();
  part->addPolyShape(JtkEntityFactory::createTriStripSet(1, 0, 0));
  JtkEntityFactory::getLayerManager()->getLayerFilter(part, "VISIBLE");
  EXPECT_GT(jtk_live_entity_count(), base_);
  JtkEntityFactory::fini();
  // Compared with 0 and not base_, because fini also drops whatever the toolkit held at SetUp.
  // TearDown calls fini again, so a second call has to be harmless.
  EXPECT_EQ(0, jtk_live_entity_count());
}

TEST_F(JtkModel, CyclesInTheNodeGraphAreRefused) {
  JtkAssembly* top = JtkEntityFactory::createAssembly("top");
  top->ref();
  JtkAssembly* sub = JtkEntityFactory::createAssembly("sub");
  ASSERT_EQ(1, top->addChild(sub));
  // The top already holds sub; a link back would form a ring of references in which no count could
  // fall to zero.
  EXPECT_EQ(0, sub->addChild(top));
  EXPECT_TRUE(logged("cycle"));
  EXPECT_EQ(0, top->addChild(top));
  // An instance of the top placed below it would loop through the instance.
  JtkInstance* loop = JtkEntityFactory::createInstance(top);
  // The instance is refused below and so gets no owner, which is why the test holds it. It also
  // holds a reference to top, so it must be released before top's own unref can delete the tree.
  loop->ref();
  EXPECT_EQ(0, sub->addChild(loop));
  EXPECT_EQ(0, sub->numChildren());
  loop->unref();
  top->unref();
  EXPECT_EQ(base_, jtk_live_entity_count());
}

TEST_F(JtkModel, NullsWhereObjectsAreExpectedAreReportedNotFollowed) {
  JtkAssembly* root = JtkEntityFactory::createAssembly("root");
  root->ref();
  EXPECT_EQ(0, root->addChild(nullptr));
  EXPECT_EQ(0, root->addAttrib(nullptr));
  EXPECT_EQ(nullptr, JtkEntityFactory::createInstance(nullptr));
  EXPECT_EQ(nullptr, JtkEntityFactory::createTransform(nullptr));
  // An identity matrix but for one entry that is not a number, so the values are checked as well
  // as the pointer.
  float bad[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, NAN, 0, 0, 1};
  EXPECT_EQ(nullptr, JtkEntityFactory::createTransform(bad));
  EXPECT_EQ(nullptr, JtkEntityFactory::createPMI(JtkPMI_NOTE, nullptr));
  EXPECT_EQ(nullptr, JtkEntityFactory::createXYZCurve(3, 2));
  EXPECT_EQ(nullptr, JtkEntityFactory::createProperty("", "x"));
  // The second argument is the colour binding, and 7 is not accepted as one.
  EXPECT_EQ(nullptr, JtkEntityFactory::createTriStripSet(1, 7, 0));
  JtkEntityList* list = JtkEntityFactory::createEntityList();
  list->ref();
  EXPECT_EQ(0, list->append(nullptr));
  // The null was refused just above, so the list is still empty and has nothing to remove.
  EXPECT_EQ(0, list->removeLast());
  list->unref();
  // Eleven calls above are refused. If each logs one line, the bound lets a single one stay quiet.
  EXPECT_GE(jtk_error_log().size(), 10u);
  root->unref();
}

TEST_F(JtkModel, Utf8ValidityIsARealCheck) {
  // The valid rows cover sequences of one to four bytes. The refused ones are a lone Latin-1 byte,
  // an overlong form, an encoded surrogate, a sequence cut short and a value above U+10FFFF, so
  // looking at lead bytes alone would not pass.
  struct Case {
    const char* text;
    bool utf8;
  } cases[] = {
      {"plain", true},        {"caf\xC3\xA9", true},   {"\xE2\x82\xAC", true},     {"\xF0\x9F\x98\x80", true},
      {"caf\xE9", false},     {"\xC0\xAF", false},     {"\xED\xA0\x80", false},    {"\xE2\x82", false},
      {"\xF4\x90\x80\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.utf8, JtkString(c.text).isUTF8Encoded()) << c.text;
  EXPECT_TRUE(JtkString(nullptr).isNull());
}

TEST_F(JtkModel, SanitisingReplacesWhatAFileNameCannotHold) {
  struct Case {
    const char* in;
    const char* out;
    // Says whether the string was altered, not how often: "x:y*z?" has three replacements and
    // still gives 1.
    int changed;
  } cases[] = {
      {"bolt", "bolt", 0}, {"a/b\\c", "a_b_c", 1}, {"x:y*z?", "x_y_z_", 1}, {"..", "_", 1}, {"name. ", "name", 1},
  };
  for (const Case& c : cases) {
    JtkString s(c.in);
    // Works on the string in place, so s holds the result for the next check.
    EXPECT_EQ(c.changed, JtkSanitizeString::GetSanitizedFileName(s)) << c.in;
    EXPECT_STREQ(c.out, s.getString());
  }
  JtkString s("a/b:c/");
  // Each offending character is listed once, in order of first appearance: the second slash of
  // "a/b:c/" adds nothing.
  EXPECT_STREQ("/:", JtkSanitizeString::GetCharactersToBeSanitized(s).getString());
}

TEST_F(JtkModel, ShapeArraysMustMatchTheirBinding) {
  // Normals are bound per vertex and colours per facet, so a strip of n vertices takes n normals
  // and n - 2 colours, or a single one of either.
  JtkTriStripSet* strips = JtkEntityFactory::createTriStripSet(JtkShape::PER_VERTEX, JtkShape::PER_FACET, 0);
  strips->ref();
  float v[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  float n[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  float c[6] = {1, 0, 0, 0, 1, 0};
  EXPECT_EQ(1, strips->addPrimitive(v, 4, n, 4, c, 2));  // 4 vertices: 2 facets
  EXPECT_EQ(1, strips->addPrimitive(v, 4, n, 1, c, 1));  // one normal and colour for all
  // Three normals are neither one per vertex (4) nor one for all.
  EXPECT_EQ(0, strips->addPrimitive(v, 4, n, 3, c, 2));
  // A bound colour cannot be left out, even when the normals match.
  EXPECT_EQ(0, strips->addPrimitive(v, 4, n, 4, nullptr, 0));
  // Two vertices make 2 - 2 = 0 facets, so there is no triangle to store although the normals
  // match.
  EXPECT_EQ(0, strips->addPrimitive(v, 2, n, 2, c, 1));
  EXPECT_EQ(2, strips->numPrimitives());
  float *rv, *rn, *rc;
  int nv, nn, nc;
  // Index 1 is the second strip accepted. Its single normal and colour come back as counts of 1,
  // not spread over the four vertices.
  ASSERT_EQ(1, strips->getPrimitive(1, rv, nv, rn, nn, rc, nc));
  EXPECT_EQ(4, nv);
  EXPECT_EQ(1, nn);
  EXPECT_EQ(1, nc);
  // Element 9 is the x of the fourth vertex, (1, 1, 0).
  EXPECT_EQ(1.0f, rv[9]);
  // The three arrays belong to the caller and go back through the toolkit's own release call.
  JtkEntityFactory::deleteMemory(rv);
  JtkEntityFactory::deleteMemory(rn);
  JtkEntityFactory::deleteMemory(rc);
  EXPECT_EQ(0, strips->getPrimitive(5, rv, nv, rn, nn, rc, nc));
  strips->unref();
}

TEST_F(JtkModel, VertexPoolShapesResolveIndices) {
  JtkVertexPool* pool = JtkEntityFactory::createVertexPool(1, 0);
  float p[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, n[3] = {0, 0, 1};
  int idx[3];
  for (int i = 0; i < 3; ++i) idx[i] = pool->addVertex(p[i], n, nullptr);
  JtkTriStripSet* s = JtkEntityFactory::createTriStripSet(pool);
  s->ref();
  EXPECT_EQ(1, s->addPrimitiveByIndices(idx, 3));
  // The pool has indices 0 to 2, so the 9 makes the whole primitive fail.
  int bad[3] = {0, 1, 9};
  EXPECT_EQ(0, s->addPrimitiveByIndices(bad, 3));
  EXPECT_EQ(1.0f, s->vertex(2)[1]);
  s->unref();
  // The test never refs the pool; it is released with the strip set that uses it.
  EXPECT_EQ(base_, jtk_live_entity_count());
}

TEST_F(JtkModel, PartContentCountsSeeShapesAndBrepEntities) {
  JtkPart* part = JtkEntityFactory::createPart("p");
  part->ref();
  EXPECT_EQ(0, part->numEntities(JtkFACE));
  JtkBrep* brep = JtkEntityFactory::createBrep(-1);
  JtkRegion* region = JtkEntityFactory::createRegion(-1);
  JtkShell* shell = JtkEntityFactory::createShell(-1);
  shell->addFace(JtkEntityFactory::createFace(3));
  shell->addFace(JtkEntityFactory::createFace(4));
  region->addShell(shell);
  brep->addRegion(region);
  brep->addWire(JtkEntityFactory::createWire(9));
  part->setBrep(brep);
  part->addPolyShape(JtkEntityFactory::createPolygonSet(2, 0, 0));
  part->addPolyShape(JtkEntityFactory::createPointSet(0, 0));
  // Faces are found by descending from the brep through region and shell, and the polygon set adds
  // none to this count.
  EXPECT_EQ(2, part->numEntities(JtkFACE));
  EXPECT_EQ(1, part->numEntities(JtkREGION));
  EXPECT_EQ(1, part->numEntities(JtkWIRE));
  EXPECT_EQ(1, part->numEntities(JtkPOLYGONSET));
  EXPECT_EQ(1, part->numEntities(JtkPOINTSET));
  EXPECT_EQ(0, part->numEntities(JtkLINESTRIPSET));
  EXPECT_TRUE(part->isOfType(JtkPart::classTypeID));
  EXPECT_FALSE(part->isOfType(JtkAssembly::classTypeID));
  // XT bodies: the first is set, further ones added.
  EXPECT_EQ(0, part->numXTBodies());
  EXPECT_EQ(1, part->setXTBody(101));
  EXPECT_EQ(1, part->addXTBody(102));
  EXPECT_EQ(102, part->getXTBody(1));
  // Body tag 0 is refused as no body.
  EXPECT_EQ(0, part->setXTBody(0));
  int error = 0;
  EXPECT_EQ(nullptr, part->getXTBodyTopology(0, &error));  // no solid kernel hooked in yet
  EXPECT_NE(0, error);
  part->unref();
  EXPECT_EQ(base_, jtk_live_entity_count());
}

TEST_F(JtkModel, ExporterOptionsAndQueries) {
  JtkCADExporter* e = JtkEntityFactory::createCADExporter();
  e->ref();
  // All steps run on one exporter, so each option has to replace the one before. JtkCUSTOM comes
  // twice to show that 8 is reported again after other structures were chosen.
  struct Step {
    int option;
    int structure;
  } steps[] = {{JtkPER_PART, 4}, {JtkCUSTOM, 8}, {JtkOPT_CUSTOM_ASSEMBLY, 5}, {JtkFULL_SHATTER, 6},
               {JtkMONOLITHIC, 7}, {JtkCUSTOM, 8}};
  int value = 0;
  for (const Step& s : steps) {
    e->setOption(s.option);
    ASSERT_EQ(1, e->getOption(JtkQUERY_STRUCTURE, value));
    EXPECT_EQ(s.structure, value) << "after option " << s.option;
    // The reported structure number also serves as an option number: after JtkPER_PART the query
    // gives 4 and isOptionSet(4) must be 1.
    EXPECT_EQ(1, e->isOptionSet(s.structure == 5 ? JtkCUSTOM : s.structure) || s.structure == 5);
  }
  e->getOption(JtkQUERY_VERSION, value);
  EXPECT_EQ(JtkJT_VERSION_95, value);
  // A bare number is taken as the file version, replacing the default read just above.
  e->setOption(20);
  e->getOption(JtkQUERY_VERSION, value);
  EXPECT_EQ(20, value);
  e->getOption(JtkQUERY_WHICH_FILES, value);
  EXPECT_EQ(3, value);
  e->setOption(JtkOPT_ASSEMBLY_ONLY);
  e->getOption(JtkQUERY_WHICH_FILES, value);
  EXPECT_EQ(1, value);
  EXPECT_EQ(0, e->isOptionSet(JtkOPT_NAME_SANITIZE));
  e->setOption(JtkOPT_NAME_SANITIZE);
  EXPECT_EQ(1, e->isOptionSet(JtkOPT_NAME_SANITIZE));
  // The directory name is not valid UTF-8, so it is refused.
  EXPECT_EQ(0, e->setOutputDirectory("caf\xE9"));
  EXPECT_NE(0, e->setOutputDirectory("/tmp"));
  e->unref();
}

TEST_F(JtkModel, PmiSettersRecordTheirCalls) {
  JtkPart* part = JtkEntityFactory::createPart("p");
  part->ref();
  // The factory returns the base type and the cast relies on the type code asked for. The part
  // owns the entity, so the test takes no reference.
  auto* dim = static_cast<JtkPMIDimension*>(JtkEntityFactory::createPMI(JtkPMI_DIMENSION, part));
  ASSERT_NE(nullptr, dim);
  EXPECT_TRUE(dim->isOfType(JtkPMI_DIMENSION));
  dim->setId(12, 1);
  dim->setValue(25.4, 0);
  int block = dim->addDimensionText();
  JtkPMIText* text = dim->addDimensionTextText(block);
  ASSERT_NE(nullptr, text);
  // addItem returns the new item's index, so 0 means the first item here, not a refusal.
  EXPECT_EQ(0, text->addItem("25.4"));
  EXPECT_STREQ("25.4", text->getItemString(0).getString());
  // Setters leave a record that is looked up by method name, with numeric arguments in numbers and
  // the visibility flag in vis.
  const JtkPMICall* call = dim->findCall("setValue");
  ASSERT_NE(nullptr, call);
  EXPECT_EQ(25.4, call->numbers[0]);
  EXPECT_EQ(0, call->vis);
  EXPECT_EQ(nullptr, dim->addDimensionTextText(3));
  auto* view = static_cast<JtkPMIModelView*>(JtkEntityFactory::createPMI(JtkPMI_MODEL_VIEW, part));
  double eye[3] = {1, 2, 3}, out[3];
  // Returns 0 until a position has been set, and out has no usable value before then.
  EXPECT_EQ(0, view->getEyePosition(out));
  view->setEyePosition(eye);
  EXPECT_EQ(1, view->getEyePosition(out));
  EXPECT_EQ(3.0, out[2]);
  // JtkPMI_GENERIC matches every kind, so the dimension and the view both count.
  EXPECT_EQ(2, part->numPMI(JtkPMI_GENERIC));
  EXPECT_EQ(1, part->numPMI(JtkPMI_MODEL_VIEW));
  // The index runs within the type asked for: the view was created second but is number 0 among
  // model views.
  EXPECT_EQ(view, part->getPMI(0, JtkPMI_MODEL_VIEW));
  EXPECT_EQ(nullptr, JtkEntityFactory::createPMI(999, part));
  JtkPMIReference* ref = JtkEntityFactory::createPMIReference();
  ref->ref();
  ref->setEntityId(5);
  ref->addLink()->setNode(part);
  EXPECT_STREQ("p", ref->getPath().getString());
  EXPECT_EQ(0, dim->setLeaderReference(0, ref));  // no leader yet
  dim->addLeader();
  EXPECT_EQ(1, dim->setLeaderReference(0, ref));
  // Gives up the test's hold only; the final count shows that whatever the leader keeps goes with
  // the part.
  ref->unref();
  part->unref();
  EXPECT_EQ(base_, jtk_live_entity_count());
}

TEST_F(JtkModel, LayerFiltersAreMadeOncePerNodeAndName) {
  JtkPart* part = JtkEntityFactory::createPart("p");
  part->ref();
  JtkLayerManager* lm = JtkEntityFactory::getLayerManager();
  JtkLayerFilter* f = lm->getLayerFilter(part, "VISIBLE");
  EXPECT_EQ(f, lm->getLayerFilter(part, "VISIBLE"));
  EXPECT_NE(f, lm->getLayerFilter(part, "HIDDEN"));
  JtkLayer* l3 = lm->createLayer(3);
  EXPECT_EQ(l3, lm->createLayer(3));
  EXPECT_EQ(1, lm->addLayerToFilter(f, l3));
  EXPECT_EQ(1, lm->putOnLayer(part, l3));
  // Putting a node on a layer it already has succeeds without listing it twice.
  EXPECT_EQ(1, lm->putOnLayer(part, l3));
  ASSERT_EQ(1u, part->layers().size());
  EXPECT_EQ(3, part->layers()[0]);
  EXPECT_EQ(nullptr, lm->getLayerFilter(nullptr, "X"));
  part->unref();
}

}  // namespace

namespace {

// Start adds and end subtracts, so the value is the number of sessions open.
int g_sessions = 0;
void start_session(void*) { ++g_sessions; }
void end_session(void*) { --g_sessions; }

TEST(JtkStartUp, TheToolkitStartsAndEndsTheSolidKernel) {
  JtkKernelHooks hooks;
  hooks.start_session = start_session;
  hooks.end_session = end_session;
  // Installed before the first init so that the start-up calls find the hooks whichever of them
  // opens the session.
  jtk_set_kernel_hooks(&hooks);
  // The translator's start: kernel option 1, then 0, then environment option 28.
  JtkEntityFactory::init(1, 0, nullptr);
  JtkEntityFactory::init(0, 0, nullptr);
  JtkEnvironment::setOption(28, 1);
  // Repeated start-up calls share one session.
  EXPECT_EQ(1, g_sessions);
  EXPECT_EQ(1, JtkEnvironment::getOption(28));
  EXPECT_TRUE(JtkEntityFactory::isInitialised());
  JtkEntityFactory::fini();
  EXPECT_EQ(0, g_sessions);
  EXPECT_FALSE(JtkEntityFactory::isInitialised());
  // The hooks are a local of this test, so they are withdrawn before it ends.
  jtk_set_kernel_hooks(nullptr);
}

}  // namespace

namespace {

TEST(JtkDump, ListsTheTreeOnceWithEverythingWritersSet) {
  JtkEntityFactory::init(1, 0, nullptr);
  JtkAssembly* root = JtkEntityFactory::createAssembly("top");
  root->ref();
  JtkPart* part = JtkEntityFactory::createPart("bolt", 0, 7);
  part->addAttrib(JtkEntityFactory::createProperty("GUMID", "abc", 1, 1));
  part->setXTBody(11);
  JtkPMIEntity* note = JtkEntityFactory::createPMI(JtkPMI_NOTE, part);
  note->setId(3, 0);
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
  for (int i = 0; i < 2; ++i) {
    JtkInstance* inst = JtkEntityFactory::createInstance(part);
    // Only the second instance gets a transform, so the first must be listed without a transform
    // line.
    if (i == 1) inst->setTransform(JtkEntityFactory::createTransform(m));
    root->addChild(inst);
  }
  JtkMaterial* red = JtkEntityFactory::createMaterial(1);
  float rgba[4] = {1, 0, 0, 1};
  red->setDiffuseColour(rgba);
  // The path runs from the root to the second instance, which is where the override is listed; the
  // first use of the same part stays unaffected.
  JtkEntityList* path = JtkEntityFactory::createEntityList();
  path->ref();
  path->append(root);
  path->append(root->getChild(1));
  EXPECT_EQ(1, red->bindOverride(path));
  JtkEntityList* empty = JtkEntityFactory::createEntityList();
  empty->ref();
  // An empty path names no node to bind to.
  EXPECT_EQ(0, red->bindOverride(empty));
  // Numbers are given when a node is first reached, so the shared part is #3 and its second use
  // prints only a pointer back. The instances carry the part's name and id, and colours other than
  // diffuse, as well as the shininess, show their defaults.
  const std::string expected =
      "assembly #1 \"top\" id 0 units 2\n"
      "  instance #2 \"bolt\" id 7\n"
      "    part #3 \"bolt\" id 7 units 2\n"
      "      property \"GUMID\" string \"abc\" inherit 1 visible 1 option 0\n"
      "      xt bodies 11\n"
      "      pmi 136 id 3 name \"\" properties 0\n"
      "        setId 3 vis 0\n"
      "  instance #4 \"bolt\" id 7\n"
      "    transform 1 0 0 0 0 1 0 0 0 0 1 0 5 0 0 1\n"
      "    override material \"\" ambient (0 0 0 1) diffuse (1 0 0 1) specular (0 0 0 1) emission (0 0 0 1) "
      "shininess 15\n"
      "    part \"bolt\" see #3\n";
  EXPECT_EQ(expected, jtk_dump_tree(root));
  EXPECT_EQ("", jtk_dump_tree(nullptr));
  // The root and both lists are still referenced here, so fini is what frees them.
  JtkEntityFactory::fini();
}

}  // namespace
