// Text listing of a toolkit node tree.
#include "platform/jtk/jtk_dump.h"

#include <cstdarg>
#include <cstdio>
#include <map>

#include "platform/jtk/jtk_pmi.h"

namespace {

// Builds an indented text listing of a node tree by walking it depth first and appending to one
// string. Each node prints a head line, then its attributes, its shapes or other content, and
// finally its original or children one level deeper. The listed map gives each node a number at
// its first visit, and later visits print only a reference to that number. The map and the text
// last for one walk, so a fresh object is needed for each listing.
struct Dumper {
  std::string out;
  std::map<const JtkHierarchy*, int> listed;

  // Indents by two spaces per depth. The formatted text is limited to 2047 characters, the indent
  // not included. The attribute counts arguments from the hidden this pointer, so the format is
  // number 3.
  void line(int depth, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    out.append(2 * (size_t)depth, ' ');
    out += text;
    out += '\n';
  }
  static std::string floats(const float* v, int n) {
    std::string s;
    char t[32];
    for (int i = 0; i < n; ++i) {
      snprintf(t, sizeof t, "%s%.9g", i ? " " : "", (double)v[i]);
      s += t;
    }
    return s;
  }
  // A null material prints nothing, so callers pass optional materials without a test.
  void material(int depth, const char* what, const JtkMaterial* m) {
    if (!m) return;
    line(depth, "%s \"%s\" ambient (%s) diffuse (%s) specular (%s) emission (%s) shininess %.9g", what,
         m->getName().getString(), floats(m->ambient().rgba, 4).c_str(), floats(m->diffuse().rgba, 4).c_str(),
         floats(m->specular().rgba, 4).c_str(), floats(m->emission().rgba, 4).c_str(), (double)m->shininess());
    for (int i = 0; i < m->numProperties(); ++i) property(depth + 1, m->getProperty(i));
  }
  void property(int depth, const JtkProperty* p) {
    // Indexed by ValueType, which starts at 1; the empty first entry fills index 0.
    static const char* types[] = {"", "string", "integer", "float", "date"};
    line(depth, "property \"%s\" %s \"%s\" inherit %d visible %d option %d", p->getKey().getString(),
         types[p->getValueType()], p->valueText().c_str(), p->getInherit(), p->getVisible(), p->getOption());
  }
  void shape(int depth, int lod, const JtkShape* s) {
    static const std::map<int, const char*> kinds = {{JtkTRISTRIPSET, "tri-strip set"}, {JtkPOLYGONSET, "polygon set"},
                                                     {JtkLINESTRIPSET, "line-strip set"}, {JtkPOINTSET, "point set"},
                                                     {JtkCYLINDERSET, "cylinder set"}};
    auto k = kinds.find(s->typeID());
    // Cylinder sets take their count from numCylinders, the other kinds from numPrimitives.
    int count = s->isOfType(JtkCYLINDERSET) ? static_cast<const JtkCylinderSet*>(s)->numCylinders() : s->numPrimitives();
    line(depth, "shape %s lod %d bindings %d %d %d %d primitives %d vertices %d textures %d",
         k == kinds.end() ? "?" : k->second, lod, s->normalBinding(), s->colourBinding(), s->textureBinding(),
         s->flagBinding(), count, s->numVertices(), s->numTexImages());
    material(depth + 1, "material", s->getMaterial());
  }
  void pmi(int depth, const JtkPMIEntity* e) {
    line(depth, "pmi %d id %d name \"%s\" properties %d", e->getPMIType(), e->getId(), e->getName().getString(),
         e->numProperties());
    // Each recorded call becomes one line: the numbers come first and the texts after them,
    // whatever order the call itself took them in.
    for (const JtkPMICall& c : e->calls()) {
      std::string args;
      char t[32];
      for (double v : c.numbers) {
        snprintf(t, sizeof t, " %.9g", v);
        args += t;
      }
      for (const std::string& s : c.texts) args += " \"" + s + "\"";
      line(depth + 1, "%s%s vis %d", c.op.c_str(), args.c_str(), c.vis);
    }
  }
  void node(int depth, const JtkHierarchy* n) {
    auto seen = listed.find(n);
    // The instance test comes first, and what is neither instance nor part is called an assembly.
    const char* kind = n->isOfType(JtkINSTANCE) ? "instance" : n->isOfType(JtkPART) ? "part" : "assembly";
    if (seen != listed.end()) {
      line(depth, "%s \"%s\" see #%d", kind, n->getName().getString(), seen->second);
      return;
    }
    // The number is taken and recorded before going deeper, so a node met again below itself
    // prints a reference instead of recursing without end. Numbers follow the order of the walk,
    // not the pointer order of the map, so they do not depend on memory addresses.
    int number = (int)listed.size() + 1;
    listed[n] = number;
    std::string head = std::string(kind) + " #" + std::to_string(number) + " \"" + n->getName().str() + "\" id " +
                       std::to_string(n->getId());
    if (n->isOfType(JtkUNITHIERARCHY))
      head += " units " + std::to_string(static_cast<const JtkUnitHierarchy*>(n)->getUnits());
    if (!n->getJtFileName().isEmpty()) head += " file \"" + n->getJtFileName().str() + "\"";
    if (n->getHierarchyFlag()) head += " flag " + std::to_string(n->getHierarchyFlag());
    // The head goes through "%s" because names may contain percent signs, which would be read as
    // format codes if it were the format itself.
    line(depth, "%s", head.c_str());
    if (n->getTransform()) {
      float m[16];
      // The elements are held as doubles but listed as floats, the precision in which setTElements
      // receives them.
      n->getTransform()->getTElements(m);
      line(depth + 1, "transform %s", floats(m, 16).c_str());
    }
    material(depth + 1, "material", n->getMaterial());
    material(depth + 1, "override material", n->getOverrideMaterial());
    for (int i = 0; i < n->numProperties(); ++i) property(depth + 1, n->getProperty(i));
    if (!n->layers().empty()) {
      std::string layers;
      for (int l : n->layers()) layers += " " + std::to_string(l);
      line(depth + 1, "layers%s", layers.c_str());
    }
    for (int i = 0; i < n->numAssociations(); ++i) {
      const JtkAssociationRecord& a = n->getAssociation(i);
      line(depth + 1, "association %d %d/%d \"%s\" -> %d/%d \"%s\"", a.kind, a.source_id, a.source_type,
           a.source_path.c_str(), a.target_id, a.target_type, a.target_path.c_str());
    }
    if (n->isOfType(JtkPART)) {
      const JtkPart* p = static_cast<const JtkPart*>(n);
      // Shapes are listed level by level, and each line carries its lod number.
      for (int lod = 0; lod < p->numLODs(); ++lod)
        for (int i = 0; i < p->numPolyShapes(lod); ++i) shape(depth + 1, lod, p->getPolyShape(lod, i));
      if (const JtkBrep* b = p->getBrep())
        line(depth + 1, "brep regions %d shells %d faces %d loops %d coedges %d wires %d", b->numEntities(JtkREGION),
             b->numEntities(JtkSHELL), b->numEntities(JtkFACE), b->numEntities(JtkLOOP), b->numEntities(JtkCOEDGE),
             b->numEntities(JtkWIRE));
      if (p->numXTBodies() > 0) {
        std::string tags;
        for (int t : p->xtBodies()) tags += " " + std::to_string(t);
        line(depth + 1, "xt bodies%s", tags.c_str());
      }
    }
    if (n->isOfType(JtkUNITHIERARCHY)) {
      const auto* u = static_cast<const JtkUnitHierarchy*>(n);
      for (int i = 0; i < u->numPMI(); ++i) pmi(depth + 1, u->getPMI(i));
    }
    // An instance shows its original beneath it. With two instances of one part under a root, the
    // root is #1, the first instance #2, the part #3 and the second instance #4, whose part line
    // then reads "see #3".
    if (n->isOfType(JtkINSTANCE)) {
      const JtkHierarchy* o = static_cast<const JtkInstance*>(n)->original();
      if (o) node(depth + 1, o);
    }
    for (int i = 0; i < n->numChildren(); ++i) node(depth + 1, n->getChild(i));
  }
};

}  // namespace

// A null root gives an empty string. Each call uses its own Dumper, so numbering starts again at
// 1.
std::string jtk_dump_tree(const JtkHierarchy* root) {
  if (!root) return std::string();
  Dumper d;
  d.node(0, root);
  return d.out;
}
