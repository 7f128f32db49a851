// Transmit files of the stand-in: a text header (part, bodies, attribute definitions,
// identifiers, attributes keyed by sub-shape index) followed by the shape section (OCCT's BRep text
// form, read by our own checked parser: psk_shape_section.h) in both the text and the binary form
// of the file. Sub-shape indices follow TopExp::MapShapes of the written compound, an order that reading
// the shape back reproduces, so identifiers and attributes return to the same entities.
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/stat.h>

#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_records.h"
#include "platform/pskernel/psk_shape_section.h"

static const char* const TRANSMIT_MAGIC = "PSK-TRANSMIT";
static constexpr int TRANSMIT_MAJOR = 1;
static constexpr int TRANSMIT_MINOR = 0;

namespace {

// Strings travel as <length>:<bytes>, so any byte is allowed in them.
void put_string(std::ostream& os, const std::string& s) { os << s.size() << ':' << s; }

bool get_string(std::istream& is, std::string* s) {
  long long n = 0;
  char colon = 0;
  if (!(is >> n) || !is.get(colon) || colon != ':') return false;
  // The length must fit what is left of the line: it sizes an allocation.
  if (n < 0 || n > static_cast<long long>(is.rdbuf()->in_avail())) return false;
  s->assign(static_cast<size_t>(n), '\0');
  return n == 0 || static_cast<bool>(is.read(&(*s)[0], static_cast<std::streamsize>(n)));
}

struct Written {
  std::vector<int> bodies;
  std::vector<int> types;
  std::vector<int> transforms;  // per body of an assembly: its instance's transform, or 0
  bool assembly = false;
};

bool collect_part(int part, Written* w) {
  PskRecord* r = psk_live(part);
  if (!r) return false;
  if (r->cls == PSK_CLASS_BODY) {
    w->bodies.push_back(part);
    w->types.push_back(r->body_type);
    return true;
  }
  if (r->cls != PSK_CLASS_ASSEMBLY) return false;
  w->assembly = true;
  for (const PskRecord& rec : psk_session().records)
    if (rec.cls == PSK_CLASS_INSTANCE && rec.more().assembly == part) {
      PskRecord* b = psk_live(rec.more().part);
      if (!b || b->cls != PSK_CLASS_BODY) return false;
      w->bodies.push_back(b->tag);
      w->types.push_back(b->body_type);
      PskRecord* t = psk_live(rec.more().instance_transform);
      w->transforms.push_back(t && t->cls == PSK_CLASS_TRANSFORM ? t->tag : 0);
    }
  return true;
}

int write_file(int part, const char* path, bool binary) {
  Written w;
  if (!collect_part(part, &w)) return -1;
  TopoDS_Compound all;
  BRep_Builder builder;
  builder.MakeCompound(all);
  for (int b : w.bodies) {
    const PskBodyCache* c = psk_realise(b);
    if (!c) return -1;
    builder.Add(all, c->shape);
  }
  TopTools_IndexedMapOfShape index;
  TopExp::MapShapes(all, index);
  std::ostringstream head;
  head << TRANSMIT_MAGIC << ' ' << TRANSMIT_MAJOR << ' ' << TRANSMIT_MINOR << (binary ? " BINARY" : " TEXT") << '\n';
  if (w.assembly)
    head << "PART ASSEMBLY " << w.bodies.size() << '\n';
  else
    head << "PART BODY " << w.types[0] << '\n';
  for (size_t i = 0; i < w.bodies.size(); ++i) head << "BODY " << i + 1 << ' ' << w.types[i] << '\n';
  // The placement of each instance that has one: its 3 x 4 matrix, row by row.
  for (size_t i = 0; i < w.transforms.size(); ++i) {
    PskRecord* t = psk_live(w.transforms[i]);
    if (!t) continue;
    head << "INSTANCE " << i + 1;
    head.precision(17);
    for (int row = 1; row <= 3; ++row)
      for (int col = 1; col <= 4; ++col) head << ' ' << t->more().trsf.Value(row, col);
    head << '\n';
  }
  std::set<int> defs;
  std::ostringstream tail;
  for (int b : w.bodies) {
    const PskBodyCache* c = psk_realise(b);
    for (const auto& ts : c->shape_of) {
      PskRecord* r = psk_live(ts.first);
      int k = index.FindIndex(ts.second);
      if (!r || k == 0 || r->cls == PSK_CLASS_SHELL) continue;
      tail << "IDENT " << k << ' ' << r->identifier << '\n';
      for (int a : r->more().attribs) {
        PskRecord* at = psk_live(a);
        PskRecord* def = at ? psk_live(at->attdef) : nullptr;
        if (!def) continue;
        defs.insert(def->tag);
        tail << "ATTRIB " << k << ' ';
        put_string(tail, psk_attdef_fields(*def).name);
        tail << ' ' << at->more().ints.size();
        for (int v : at->more().ints) tail << ' ' << v;
        tail << ' ' << at->more().reals.size();
        tail.precision(17);
        for (double v : at->more().reals) tail << ' ' << v;
        tail << ' ' << at->more().strings.size();
        for (const std::string& s : at->more().strings) {
          tail << ' ';
          put_string(tail, s);
        }
        tail << '\n';
      }
    }
  }
  for (int d : defs) {
    PskRecord* def = psk_live(d);
    head << "ATTDEF ";
    const PskAttdefFields& fields = psk_attdef_fields(*def);
    put_string(head, fields.name);
    head << ' ' << fields.att_class << ' ' << fields.owner_classes.size();
    for (int v : fields.owner_classes) head << ' ' << v;
    head << ' ' << fields.field_types.size();
    for (int v : fields.field_types) head << ' ' << v;
    head << '\n';
  }
  std::ofstream out(path, std::ios::binary);
  if (!out) return -1;
  // Both forms carry the shape section in the one form our checked reader reads.
  out << head.str() << tail.str() << "SHAPES\n";
  return psk_write_shape_section(all, out) && out.good() ? 0 : -1;
}

// A count read from `line` that sizes an allocation: each value takes at least two characters.
bool count_fits(long long n, const std::string& line) {
  return n >= 0 && n <= static_cast<long long>(line.size() / 2 + 1);
}

struct PendingAttrib {
  int index;
  std::string def;
  std::vector<int> ints;
  std::vector<double> reals;
  std::vector<std::string> strings;
};

int find_or_define(const std::string& name, int att_class, const std::vector<int>& owners,
                   const std::vector<int>& fields) {
  if (int found = psk_find_attdef(name)) return found;
  PskRecord& d = psk_create(PSK_CLASS_ATTDEF);
  psk_set_attdef(d, name, att_class, owners, fields);
  return d.tag;
}

// Reads and imports a transmit file: 0 with the part, or 970 / 936 / 922 (*why says what was
// damaged in the shape section).
int read_file(std::istream& in, int* part, std::string* why) {
  std::string line;
  if (!std::getline(in, line)) return PSK_FILE_SCHEMA;
  std::istringstream first(line);
  std::string magic, form;
  int major = 0, minor = 0;
  if (!(first >> magic >> major >> minor >> form) || magic != TRANSMIT_MAGIC) return PSK_FILE_SCHEMA;
  bool strict = psk_session().parameters[8].first != 0;
  if (major != TRANSMIT_MAJOR) return PSK_FILE_SCHEMA;
  if (minor > TRANSMIT_MINOR && strict) return PSK_FILE_NEWER;
  bool assembly = false;
  std::vector<int> types;
  std::map<int, int> identifiers;
  std::vector<PendingAttrib> attribs;
  std::map<int, gp_Trsf> placements;  // body index -> its instance's placement
  while (std::getline(in, line)) {
    if (line == "SHAPES") break;
    std::istringstream ls(line);
    std::string key;
    ls >> key;
    if (key == "PART") {
      std::string what;
      ls >> what;
      assembly = what == "ASSEMBLY";
    } else if (key == "BODY") {
      int i = 0, type = 0;
      if (!(ls >> i >> type)) return PSK_FILE_CORRUPT;
      types.push_back(type);
    } else if (key == "ATTDEF") {
      std::string name;
      int cls = 0, n = 0;
      std::vector<int> owners, fields;
      // Each value takes at least two characters of the line: the counts size allocations.
      if (!get_string(ls, &name) || !(ls >> cls >> n) || !count_fits(n, line)) return PSK_FILE_CORRUPT;
      owners.resize(static_cast<size_t>(n));
      for (int& v : owners) ls >> v;
      if (!(ls >> n) || !count_fits(n, line)) return PSK_FILE_CORRUPT;
      fields.resize(static_cast<size_t>(n));
      for (int& v : fields) ls >> v;
      if (!ls) return PSK_FILE_CORRUPT;
      find_or_define(name, cls, owners, fields);
    } else if (key == "INSTANCE") {
      int i = 0;
      std::vector<double> m(12);
      if (!(ls >> i)) return PSK_FILE_CORRUPT;
      for (double& v : m) ls >> v;
      if (!ls) return PSK_FILE_CORRUPT;
      // A matrix that is no rigid motion (uniform scale aside) makes the file corrupt.
      if (!psk_rigid_matrix(m.data())) return PSK_FILE_CORRUPT;
      gp_Trsf trsf;
      if (psk_guard(1, [&] {
            trsf.SetValues(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
            return 0;
          }) != 0)
        return PSK_FILE_CORRUPT;
      placements[i] = trsf;
    } else if (key == "IDENT") {
      int k = 0, id = 0;
      if (!(ls >> k >> id)) return PSK_FILE_CORRUPT;
      identifiers[k] = id;
    } else if (key == "ATTRIB") {
      PendingAttrib a;
      long long n = 0;
      if (!(ls >> a.index) || !get_string(ls, &a.def) || !(ls >> n) || !count_fits(n, line))
        return PSK_FILE_CORRUPT;
      a.ints.resize(static_cast<size_t>(n));
      for (int& v : a.ints) ls >> v;
      if (!(ls >> n) || !count_fits(n, line)) return PSK_FILE_CORRUPT;
      a.reals.resize(static_cast<size_t>(n));
      for (double& v : a.reals) ls >> v;
      if (!(ls >> n) || !count_fits(n, line)) return PSK_FILE_CORRUPT;
      for (long long i = 0; i < n && ls; ++i) {
        std::string s;
        if (!get_string(ls, &s)) return PSK_FILE_CORRUPT;
        a.strings.push_back(s);
      }
      if (!ls) return PSK_FILE_CORRUPT;
      attribs.push_back(a);
    } else if (strict) {
      return PSK_FILE_CORRUPT;  // an unknown section is only skipped in relaxed reading
    }
  }
  if (line != "SHAPES" || types.empty()) return PSK_FILE_CORRUPT;
  TopoDS_Shape all;
  const std::string section((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!psk_read_shape_section(section, &all, why)) return PSK_FILE_CORRUPT;
  std::vector<TopoDS_Shape> shapes;
  for (TopoDS_Iterator it(all); it.More(); it.Next()) shapes.push_back(it.Value());
  if (shapes.size() != types.size()) return PSK_FILE_CORRUPT;
  TopTools_IndexedMapOfShape index;
  TopExp::MapShapes(all, index);
  std::vector<int> bodies;
  for (size_t i = 0; i < shapes.size(); ++i) bodies.push_back(psk_import_shape(shapes[i], types[i]));
  auto tag_at = [&](int k) -> int {
    if (k < 1 || k > index.Extent()) return 0;
    for (int b : bodies)
      if (const PskBodyCache* c = psk_realise(b))
        if (const int* t = c->tag_of.Seek(index(k))) return *t;
    return 0;
  };
  for (auto& id : identifiers)
    if (int t = tag_at(id.first)) psk_modify(t, false).identifier = id.second;
  for (const PendingAttrib& a : attribs) {
    int t = tag_at(a.index);
    int def = find_or_define(a.def, PSK_ATTCLASS_MULTI, {}, {});
    if (!t) continue;
    PskRecord& r = psk_create(PSK_CLASS_ATTRIBUTE);
    r.attdef = def;
    r.edit_more().owner_entity = t;
    r.edit_more().ints = a.ints;
    r.edit_more().reals = a.reals;
    r.edit_more().strings = a.strings;
    int at = r.tag;
    psk_modify(t, false).edit_more().attribs.push_back(at);
  }
  if (!assembly) {
    *part = bodies[0];
    return 0;
  }
  PskRecord& asmb = psk_create(PSK_CLASS_ASSEMBLY);
  int assembly_tag = asmb.tag;
  for (size_t i = 0; i < bodies.size(); ++i) {
    int transform = 0;
    auto placed = placements.find(static_cast<int>(i + 1));
    if (placed != placements.end()) {
      PskRecord& t = psk_create(PSK_CLASS_TRANSFORM);
      t.edit_more().trsf = placed->second;
      transform = t.tag;
    }
    PskRecord& inst = psk_create(PSK_CLASS_INSTANCE);
    inst.edit_more().assembly = assembly_tag;
    inst.edit_more().part = bodies[i];
    inst.edit_more().instance_transform = transform;
  }
  *part = assembly_tag;
  return 0;
}

}  // namespace

int psk_add_instance(int assembly, int part, int transform) {
  PskRecord* a = psk_live(assembly);
  PskRecord* p = psk_live(part);
  PskRecord* t = transform > 0 ? psk_live(transform) : nullptr;
  if (!a || a->cls != PSK_CLASS_ASSEMBLY || !p || p->cls != PSK_CLASS_BODY) return -1;
  if (transform > 0 && (!t || t->cls != PSK_CLASS_TRANSFORM)) return -1;
  PskRecord& inst = psk_create(PSK_CLASS_INSTANCE);
  inst.edit_more().assembly = assembly;
  inst.edit_more().part = part;
  inst.edit_more().instance_transform = transform > 0 ? transform : 0;
  return inst.tag;
}

int psk_write_transmit(int part, const char* path, bool binary) {
  return psk_guard(-1, [&] { return write_file(part, path, binary); });
}

void GETMOD(const int* path_length, const char* path, int* part, int* ifail) {
  *part = 0;
  const PskFaultRule* rule = psk_begin("GETMOD");
  std::string name(path, static_cast<size_t>(std::max(*path_length, 0)));
  name += psk_session().parameters[6].first == 2 ? ".x_b" : ".x_t";
  int code = 0;
  std::string why;
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else {
    // Only a regular file is read: a pipe or a device could feed the reader without end.
    struct stat info;
    std::ifstream in;
    if (stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode)) in.open(name, std::ios::binary);
    if (!in.is_open()) {
      code = PSK_FILE_NOT_FOUND;
    } else {
      // A failed read leaves no half-made bodies behind.
      int mark = psk_push_mark();
      code = psk_guard(PSK_FILE_CORRUPT, [&] { return read_file(in, part, &why); });
      if (code != 0) {
        psk_goto_mark(mark);
        *part = 0;
      }
      PskSession& s = psk_session();
      if (!s.marks.empty() && s.marks.back().tag == mark) {
        // Drop the private mark but keep its journal entries for any older mark.
        s.marks.pop_back();
        if (s.marks.empty()) {
          s.journal.clear();
          s.saved_since_mark.clear();
        }
      }
    }
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("GETMOD", "\"" + name + "\"", *ifail, std::to_string(*part) + (why.empty() ? "" : " (" + why + ")"));
}
