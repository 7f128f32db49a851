// PMI Manager element reader (PMI version 8 as the stand-in writes it; versions 5..8 read their
// optional fields as the version says).
#include "platform/jtk/reader/jt_pmi_reader.h"

#include <cstring>

namespace {

// Decodes a PMI segment into JtPMIData in file order, through a cursor that keeps its first
// problem and yields zeros from then on, so the record readers need not test each read. Lists are
// sized from a checked count and filled by one reader function per record kind, while the version
// decides which optional fields are consumed. The cursor is first limited to the element, then
// widened for the trailer that follows it. String ids are checked last, against the finished
// string table. A failure leaves the output empty.
const uint8_t kPmiGuidTail[8] = {0xa5, 0x06, 0x00, 0x60, 0x97, 0xbd, 0xc6, 0xe1};
// The base type byte that must follow the class id in the element header.
const uint8_t kPmiBaseType = 9;
// Smallest encoding of one record of each kind, for the count checks.
const size_t kMinBase = 4 + 1 + 4 + 1, kMinText = 4 * 4 + 6 * 4 + 4, kMin2D = kMinBase + 4 + 4 + 4 + 4,
             kMin3D = kMinBase + 4 + 2 + 4 + 4, kMinGroup = 8, kCoordSys = 40, kAssociation = 20,
             kUserAttribute = 8, kMinString = 4, kModelView = 76, kMinProperty = 16,
             kMinGeneric = kMin2D + 4 + 4 + 4 + 6;

// Shared by the readers below, which communicate failure only through problem: an empty text means
// that reading may go on. The cursor does not own data, and version takes effect for optional
// fields once the main function has read it.
struct PmiCursor {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  int16_t version = kJtPMIVersion;
  std::string problem;

  bool ok() const { return problem.empty(); }
  bool refuse(const std::string& what) {
    // Later problems are mostly consequences of the first, so only that one is kept. The result is
    // false in either case.
    if (problem.empty()) problem = what;
    return false;
  }
  template <class T>
  T get() {
    // The zero value is what callers get after a failure, which makes the counts read later zero
    // too.
    T v{};
    if (!ok()) return v;
    if (size - pos < sizeof(T)) {
      refuse("PMI segment: truncated at byte " + std::to_string(pos));
      return v;
    }
    // Copied bytewise because fields need not be aligned in the segment; the bytes are taken in
    // the machine's own order.
    memcpy(&v, data + pos, sizeof(T));
    pos += sizeof(T);
    return v;
  }
  // A list count: refused when negative or when `count` records of at least `min_bytes`
  // each cannot fit in what is left.
  int32_t count(size_t min_bytes, const char* what) {
    const int32_t n = get<int32_t>();
    if (!ok()) return 0;
    // Divides what is left instead of multiplying the count, so the test cannot overflow. With 100
    // bytes left and records of at least 44, two pass and three are refused. This happens before
    // the caller sizes its vector.
    if (n < 0 || (size_t)n > (size - pos) / (min_bytes ? min_bytes : 1)) {
      refuse(std::string("PMI segment: ") + what + " count " + std::to_string(n) + " exceeds the segment");
      return 0;
    }
    return n;
  }
  std::vector<int16_t> i16s(const char* what) {
    std::vector<int16_t> v((size_t)count(2, what));
    for (int16_t& x : v) x = get<int16_t>();
    return v;
  }
  std::vector<float> f32s(const char* what) {
    std::vector<float> v((size_t)count(4, what));
    for (float& x : v) x = get<float>();
    return v;
  }
  void floats(float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = get<float>();
  }
  std::string mbstring() {
    // The length counts UTF-16 units, not bytes, hence the minimum of two bytes for each.
    const int32_t n = count(2, "text length");
    std::u16string s((size_t)n, u'\0');
    for (char16_t& c : s) c = (char16_t)get<uint16_t>();
    return jt_utf16_to_utf8(s);
  }
};

void read_base(PmiCursor& c, JtPMIBase& b) {
  b.user_label = c.get<int32_t>();
  b.has_frame = c.get<uint8_t>() != 0;
  // The nine floats exist only when the flag is set, so kMinBase leaves them out: 4 + 1 + 4 + 1 =
  // 10 bytes.
  if (b.has_frame) c.floats(b.frame, 9);
  b.text_height = c.get<float>();
  if (c.version > 4) c.get<uint8_t>();  // valid flag
}

void read_2d(PmiCursor& c, JtPMI2D& d) {
  read_base(c, d.base);
  d.texts.resize((size_t)c.count(kMinText, "text"));
  for (JtPMIText2D& t : d.texts) {
    t.string_id = c.get<int32_t>();
    t.font = c.get<int32_t>();
    // This field and the next are not kept, but must be consumed to reach the box.
    c.get<int32_t>();
    c.get<float>();
    c.floats(t.box, 6);
    t.segments = c.i16s("text polyline index");
    // The coordinate count itself is absent when there are no indices, which is why kMinText
    // includes a single count. Reading it regardless would swallow the start of the next field.
    if (!t.segments.empty()) t.coords = c.f32s("text polyline coordinate");
  }
  d.polylines.segments = c.i16s("polyline index");
  if (c.version > 4) d.polylines.types = c.i16s("polyline type");
  d.polylines.coords = c.f32s("polyline coordinate");
}

void read_3d(PmiCursor& c, JtPMI3D& d) {
  read_base(c, d.base);
  d.string_id = c.get<int32_t>();
  d.dimensionality = c.get<int16_t>();
  d.segments = c.i16s("3-D polyline index");
  d.coords = c.f32s("3-D polyline coordinate");
}

void read_point_frame(PmiCursor& c, JtPMIPointFrame& p) {
  read_3d(c, p.data);
  if (c.version >= 4) c.floats(p.frame, 12);
}

template <class T, class F>
void read_list(PmiCursor& c, std::vector<T>& list, size_t min_bytes, const char* what, F read_one) {
  // Sized in one step, so after a failure the remaining items keep their default values; the main
  // function then discards the whole output.
  list.resize((size_t)c.count(min_bytes, what));
  for (T& item : list) {
    if (!c.ok()) break;
    read_one(c, item);
  }
}

bool string_ok(const JtPMIData& pmi, int32_t id) { return id == -1 || pmi.string_at(id) != nullptr; }

// Every string id must name a string of the table (-1 for none).
bool check_string_ids(const JtPMIData& pmi, std::string* error) {
  // Ids are gathered from the different record kinds first, so one loop can check them. A new
  // record kind with string ids must be added here too.
  std::vector<int32_t> ids;
  auto texts_of = [&](const JtPMI2D& d) {
    for (const JtPMIText2D& t : d.texts) ids.push_back(t.string_id);
  };
  for (const auto* list : {&pmi.dimensions, &pmi.datum_feature_symbols, &pmi.datum_targets,
                           &pmi.feature_control_frames, &pmi.line_welds, &pmi.surface_finishes, &pmi.locators})
    for (const JtPMI2D& d : *list) texts_of(d);
  for (const JtPMINoteRecord& n : pmi.notes) texts_of(n.data);
  for (const JtPMIPointFrame& p : pmi.spot_welds) ids.push_back(p.data.string_id);
  for (const JtPMIPointFrame& p : pmi.measurement_points) ids.push_back(p.data.string_id);
  for (const JtPMI3D& d : pmi.reference_geometry) ids.push_back(d.string_id);
  for (const JtPMIDesignGroup& g : pmi.design_groups) {
    ids.push_back(g.name_id);
    for (const JtPMIGroupAttribute& a : g.attributes) {
      ids.push_back(a.label_id);
      ids.push_back(a.description_id);
      // The value of a type 3 attribute is itself a string id; that of type 1 is a plain integer
      // and is not checked.
      if (a.type == 3) ids.push_back(a.integer);
    }
  }
  for (const JtPMICoordinateSystem& s : pmi.coordinate_systems) ids.push_back(s.name_id);
  for (const JtPMIAssociation& a : pmi.associations) {
    ids.push_back(a.source_owner_id);
    ids.push_back(a.destination_owner_id);
  }
  for (const JtPMIUserAttribute& u : pmi.user_attributes) {
    ids.push_back(u.key_id);
    ids.push_back(u.value_id);
  }
  for (const JtPMIModelViewRecord& v : pmi.model_views) ids.push_back(v.name_id);
  for (const JtPMIGeneric& g : pmi.generics) {
    texts_of(g.data);
    ids.push_back(g.type_name_id);
    ids.push_back(g.parent_type_name_id);
  }
  for (int32_t id : ids)
    if (!string_ok(pmi, id)) {
      if (error) *error = "PMI segment: string id " + std::to_string(id) + " outside the string table";
      return false;
    }
  return true;
}

}  // namespace

int jt_read_pmi_segment_data(const uint8_t* data, size_t size, JtPMIData& out, std::string* error) {
  out = JtPMIData();
  PmiCursor c{data, size, 0, kJtPMIVersion, std::string()};
  const int32_t length = c.get<int32_t>();
  // The declared length counts from behind the length field, so start is 4: in a segment of 100
  // bytes it may be at most 96.
  const size_t start = c.pos;
  JtGuid cls;
  cls.a = c.get<uint32_t>();
  cls.b = c.get<uint16_t>();
  cls.c = c.get<uint16_t>();
  for (uint8_t& b : cls.d) b = c.get<uint8_t>();
  const uint8_t base = c.get<uint8_t>();
  c.get<int32_t>();  // object id
  // A header cut short is reported with the same message as a wrong class id or base type.
  if (!c.ok() || cls != jt_guid(0xce357249, 0x38fb, 0x11d1, kPmiGuidTail) || base != kPmiBaseType) {
    if (error) *error = "PMI segment: not a PMI Manager Meta Data element";
    return -1;
  }
  if (length < 0 || (size_t)length > size - start) {
    if (error) *error = "PMI segment: element length " + std::to_string(length) + " outside the segment";
    return -1;
  }
  // The element is read within its own length.
  c.size = start + (size_t)length;
  c.get<int16_t>();  // element version
  c.version = c.get<int16_t>();
  c.get<int16_t>();  // reserved
  // After a refusal the calls below still run, but their counts read as zero, so they add nothing
  // and the first problem is reported once at the end.
  if (c.ok() && (c.version < 5 || c.version > kJtPMIVersion)) c.refuse("PMI segment: PMI version " + std::to_string(c.version) + " not read");
  // The order of these calls is the file layout. The lists carry no tags, so a moved or omitted
  // call would read one kind of record as another.
  read_list(c, out.dimensions, kMin2D, "dimension", read_2d);
  read_list(c, out.notes, kMin2D, "note", [](PmiCursor& k, JtPMINoteRecord& n) {
    read_2d(k, n.data);
    // Version 5 notes end without this flag; reading it there would shift everything after by four
    // bytes.
    if (k.version > 5) n.url_flag = k.get<uint32_t>();
  });
  read_list(c, out.datum_feature_symbols, kMin2D, "datum feature symbol", read_2d);
  read_list(c, out.datum_targets, kMin2D, "datum target", read_2d);
  read_list(c, out.feature_control_frames, kMin2D, "feature control frame", read_2d);
  read_list(c, out.line_welds, kMin2D, "line weld", read_2d);
  read_list(c, out.spot_welds, kMin3D, "spot weld", read_point_frame);
  read_list(c, out.surface_finishes, kMin2D, "surface finish", read_2d);
  read_list(c, out.measurement_points, kMin3D, "measurement point", read_point_frame);
  read_list(c, out.locators, kMin2D, "locator", read_2d);
  read_list(c, out.reference_geometry, kMin3D, "reference geometry", read_3d);
  read_list(c, out.design_groups, kMinGroup, "design group", [](PmiCursor& k, JtPMIDesignGroup& g) {
    g.name_id = k.get<int32_t>();
    // Type, label id and description id take 12 bytes; the value comes on top, so this is a lower
    // bound.
    g.attributes.resize((size_t)k.count(12, "design group attribute"));
    for (JtPMIGroupAttribute& a : g.attributes) {
      a.type = k.get<int32_t>();
      // The type fixes the width of the value: eight bytes for type 2, four for types 1 and 3. An
      // unknown type has no known width to skip, so it is refused.
      if (a.type == 2) a.real = k.get<double>();
      else if (a.type == 1 || a.type == 3) a.integer = k.get<int32_t>();
      else k.refuse("PMI segment: design group attribute of type " + std::to_string(a.type));
      a.label_id = k.get<int32_t>();
      a.description_id = k.get<int32_t>();
    }
  });
  read_list(c, out.coordinate_systems, kCoordSys, "coordinate system", [](PmiCursor& k, JtPMICoordinateSystem& s) {
    s.name_id = k.get<int32_t>();
    k.floats(s.frame, 9);
  });
  read_list(c, out.associations, kAssociation, "association", [](PmiCursor& k, JtPMIAssociation& a) {
    a.source = jt_pmi_unpack_end(k.get<uint32_t>());
    a.destination = jt_pmi_unpack_end(k.get<uint32_t>());
    a.reason = k.get<int32_t>();
    a.source_owner_id = k.get<int32_t>();
    a.destination_owner_id = k.get<int32_t>();
  });
  read_list(c, out.user_attributes, kUserAttribute, "user attribute", [](PmiCursor& k, JtPMIUserAttribute& u) {
    u.key_id = k.get<int32_t>();
    u.value_id = k.get<int32_t>();
  });
  read_list(c, out.strings, kMinString, "string", [](PmiCursor& k, std::string& s) {
    // The length is in bytes and no terminator is expected.
    const int32_t n = k.count(1, "string length");
    if (!k.ok()) return;
    s.assign((const char*)k.data + k.pos, (size_t)n);
    // The text was copied directly and not through get(), so the position must be moved by hand.
    k.pos += (size_t)n;
  });
  // Version 5 has neither of the next two lists, and both stay empty for it.
  if (c.version > 5) {
    read_list(c, out.model_views, kModelView, "model view", [](PmiCursor& k, JtPMIModelViewRecord& v) {
      k.floats(v.eye_direction, 3);
      v.angle = k.get<float>();
      k.floats(v.eye_position, 3);
      k.floats(v.target, 3);
      k.floats(v.view_angle, 3);
      v.viewport_diameter = k.get<float>();
      // This value and the next are dropped, yet they count among the 19 four-byte fields that
      // make up the 76 bytes of kModelView.
      k.get<float>();
      k.get<int32_t>();
      v.active = k.get<int32_t>();
      v.view_id = k.get<int32_t>();
      v.name_id = k.get<int32_t>();
    });
    read_list(c, out.generics, kMinGeneric, "generic entity", [](PmiCursor& k, JtPMIGeneric& g) {
      read_2d(k, g.data);
      g.properties.resize((size_t)k.count(kMinProperty, "generic entity property"));
      for (JtPMIGenericProperty& p : g.properties) {
        p.key = k.mbstring();
        // The two hidden flags exist from version 7 on, each directly after its own text.
        if (k.version > 6) p.key_hidden = k.get<uint32_t>();
        p.value = k.mbstring();
        if (k.version > 6) p.value_hidden = k.get<uint32_t>();
      }
      g.type_name_id = k.get<int32_t>();
      g.parent_type_name_id = k.get<int32_t>();
      g.entity_type = k.get<uint16_t>();
      g.parent_type = k.get<uint16_t>();
      if (k.version > 6) g.user_flags = k.get<uint16_t>();
    });
  }
  // Only version 8 carries this word. Zero means that nothing follows; otherwise the data behind
  // it would have to be parsed to find the element's end.
  if (c.version > 7 && c.get<uint32_t>() != 0 && c.ok()) c.refuse("PMI segment: CAD tag data is not read");
  // Bytes left over mean that the fields were not laid out as read, even though no single read
  // failed.
  if (c.ok() && c.pos != c.size) c.refuse("PMI segment: element length mismatch");
  if (!c.ok()) {
    if (error) *error = c.problem;
    out = JtPMIData();
    return -1;
  }
  // After the element: end-of-elements mark and the empty property table.
  c.size = size;
  // The trailer must fill the rest of the segment exactly: a length of 4 bytes, 16 bytes of 0xff,
  // a version of 2 and an entry count of 4, together 26.
  const int32_t eoe_length = c.get<int32_t>();
  bool eoe = c.ok() && eoe_length == 16 && size - c.pos >= 16;
  // Stops at the first differing byte. The two reads after it are then misplaced, but eoe is
  // already false and the test below refuses.
  for (int i = 0; eoe && i < 16; ++i) eoe = c.get<uint8_t>() == 0xff;
  const int16_t table_version = c.get<int16_t>();
  const int32_t table_entries = c.get<int32_t>();
  if (!eoe || !c.ok() || table_version != 1 || table_entries != 0 || c.pos != size) {
    if (error) *error = "PMI segment: no end-of-elements mark and empty property table after the element";
    out = JtPMIData();
    return -1;
  }
  // Has to wait until here because most ids are read before the strings they refer to.
  if (!check_string_ids(out, error)) {
    out = JtPMIData();
    return -1;
  }
  return 0;
}
