// JT 9.5 reader for the files the stand-in writes.
#include "platform/jtk/reader/jt_reader.h"

#include "platform/jtk/reader/jt_pmi_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/jtk/jt_line_shapes.h"
#include "platform/jtk/reader/jt_line_reader.h"

namespace {

// Largest inflated segment accepted (guards against a stream that inflates without end).
const size_t kMaxInflatedBytes = (size_t)1 << 31;
// Largest expansion of a segment's zlib stream accepted. Deflate can expand up to 1032 times,
// but only for runs of one byte: the segments writers make (packed integers, floats, texts)
// inflate a few times (3 in our own files). Refusing past 100 times keeps the time and memory
// of a hostile stream in proportion to the file.
const size_t kMaxDeflateRatio = 100;

// Last eight bytes shared by four class ids below, which differ in their first field: 0xce357244
// (part), 0xce357245 (meta data), 0xce357246 (date atom) and 0xce357247 (property proxy).
const uint8_t kMetaTail[8] = {0xa5, 0x06, 0x00, 0x60, 0x97, 0xbd, 0xc6, 0xe1};
const uint8_t kLateTail[8] = {0xa3, 0xa7, 0x00, 0xaa, 0x00, 0xd1, 0x09, 0x54};
const uint8_t kPointTail[8] = {0x19, 0x98, 0x00, 0x08, 0x09, 0x83, 0x5d, 0x5a};

// Cursor over bytes it does not own, so the buffer must outlive it. A failed read clears `ok` for
// good; from then on get() returns zeros and leaves `pos` alone. Callers can therefore read a run
// of fields and test `ok` once, before relying on any of them.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  bool ok = true;
  template <class T>
  T get() {
    T v{};
    // With size 10 and pos 8, a 4-byte read needs 12 bytes: `ok` is cleared, pos stays 8 and the
    // value returned is zero.
    if (!ok || pos + sizeof(T) > size) {
      ok = false;
      return v;
    }
    // Copied rather than cast because fields in the file are not aligned. The bytes are taken in
    // the host's order, which suits the little-endian files jt_read_bytes() lets through.
    memcpy(&v, data + pos, sizeof(T));
    pos += sizeof(T);
    return v;
  }
  // 16 bytes in the file (4 + 2 + 2 + 8), read field by field so that the layout of the struct in
  // memory does not matter.
  JtGuid guid() {
    JtGuid g;
    g.a = get<uint32_t>();
    g.b = get<uint16_t>();
    g.c = get<uint16_t>();
    for (int i = 0; i < 8; ++i) g.d[i] = get<uint8_t>();
    return g;
  }
  std::string mbstring() {
    int32_t n = get<int32_t>();
    // The count is in UTF-16 units, not bytes: a count of 3 takes 4 + 6 = 10 bytes. Testing it
    // before the loop keeps a huge count from growing the string. Failure and a stored empty text
    // both return an empty string, so only `ok` tells them apart.
    if (n < 0 || pos + 2 * (size_t)n > size) {
      ok = false;
      return std::string();
    }
    std::u16string s;
    for (int32_t i = 0; i < n; ++i) s.push_back((char16_t)get<uint16_t>());
    return jt_utf16_to_utf8(s);
  }
  std::vector<int> ids() {
    int32_t n = get<int32_t>();
    std::vector<int> v;
    // Same guard as in mbstring(), at 4 bytes an id.
    if (n < 0 || pos + 4 * (size_t)n > size) {
      ok = false;
      return v;
    }
    for (int32_t i = 0; i < n; ++i) v.push_back(get<int32_t>());
    return v;
  }
  JtBox box() {
    JtBox b;
    for (int k = 0; k < 3; ++k) b.lo[k] = get<float>();
    for (int k = 0; k < 3; ++k) b.hi[k] = get<float>();
    b.empty = false;
    return b;
  }
};

// The result is false in every case, so a check can report and leave in one statement. Functions
// that return int follow the call with the comma operator and -1.
bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Offset of the scene graph's segment GUID in the file header: after the 80-byte version text,
// the byte order, the empty field and the TOC offset.
constexpr int kJtHeaderLsgGuidOffset = 89;

// Puts the place of a failure (a segment and its file offset) before its message.
bool fail_within(std::string* error, const std::string& place) {
  if (error && !place.empty()) *error = place + ": " + *error;
  return false;
}

// The end mark is a class id of sixteen 0xff bytes. It closes both the graph elements and the
// property atoms.
bool is_eoe(const JtGuid& g) {
  static const uint8_t ff[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  return g.a == 0xffffffffu && g.b == 0xffff && g.c == 0xffff && memcmp(g.d, ff, 8) == 0;
}

// Inflates a segment body that starts with the zlib header; plain bodies are copied.
bool segment_data(const uint8_t* body, size_t n, std::vector<uint8_t>& out, std::string* error) {
  Reader r{body, n};
  // The header is 9 bytes: two 4-byte integers and the algorithm byte. They are dropped from the
  // output whether or not the rest is compressed.
  int32_t flag = r.get<int32_t>(), length = r.get<int32_t>();
  uint8_t algorithm = r.get<uint8_t>();
  if (!r.ok) return fail(error, "truncated zlib header");
  if (flag != 2 || algorithm != 2) {
    out.assign(body + r.pos, body + n);
    return true;
  }
  // The stored length counts the algorithm byte too: a stream of 100 bytes has length 101. The
  // 64-bit arithmetic keeps the subtraction from overflowing on an extreme length.
  if ((int64_t)length - 1 != (int64_t)(n - r.pos)) return fail(error, "zlib length does not match the segment");
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return fail(error, "inflateInit failed");
  z.next_in = const_cast<uint8_t*>(body + r.pos);
  z.avail_in = (uInt)(n - r.pos);
  out.clear();
  // The added 64 KiB leaves room for tiny streams that expand well. A stream of 1,000 bytes may
  // give 100 * 1,000 + 65,536 = 165,536 bytes; large streams meet the fixed cap instead.
  const size_t limit = std::min(kMaxInflatedBytes, kMaxDeflateRatio * (n - r.pos) + 65536);
  uint8_t chunk[65536];
  int rc;
  do {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      return fail(error, "corrupt zlib stream");
    }
    const size_t produced = sizeof chunk - z.avail_out;
    // Tested before the chunk is appended, so `out` never holds more than the limit. Each early
    // return from this loop has to call inflateEnd() first, or zlib's state leaks.
    if (out.size() + produced > limit) {
      inflateEnd(&z);
      return fail(error, "segment inflates beyond the size limit");
    }
    // Growth stays within the limit (doubling past it would ask for twice the cap).
    if (out.capacity() < out.size() + produced)
      out.reserve(std::min(limit, std::max(2 * out.capacity(), out.size() + produced)));
    out.insert(out.end(), chunk, chunk + produced);
    // Input used up while the chunk still has room means that zlib has nothing more to give and
    // the end was not reached. With a full chunk, output may still be pending, so the loop goes
    // round again.
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      inflateEnd(&z);
      return fail(error, "truncated zlib stream");
    }
  } while (rc != Z_STREAM_END);
  inflateEnd(&z);
  return true;
}

// Reads one value whose layout depends on its type. Four types are stored inline; any other,
// kLateLoaded included, returns false. Used for metadata, where the type byte comes from the file,
// and for property atoms, where the class id selects the type.
bool read_value(Reader& r, uint8_t type, JtValue& v) {
  v.type = (JtValue::Type)type;
  switch (type) {
    case JtValue::kString: v.text = r.mbstring(); break;
    case JtValue::kInteger: v.integer = r.get<int32_t>(); break;
    case JtValue::kFloat: v.real = r.get<float>(); break;
    // Six 16-bit integers, 12 bytes in all.
    case JtValue::kDate: for (int k = 0; k < 6; ++k) v.date[k] = r.get<int16_t>(); break;
    default: return false;
  }
  return r.ok;
}

// Looks up segments by GUID in the raw file. It only borrows the bytes and the table, and find()
// hands out pointers into those bytes, so neither may be changed or freed while a segment is being
// read.
struct Segments {
  const std::vector<uint8_t>* bytes;
  const std::vector<JtTocEntry>* toc;
  // The body (after the 24-byte header) of the segment with this GUID, checked against the TOC.
  bool find(const JtGuid& g, int type, const uint8_t** body, size_t* n, std::string* error) const {
    for (const JtTocEntry& e : *toc) {
      if (e.guid != g) continue;
      // The first entry with the GUID decides: a wrong type fails here instead of searching on for
      // another entry.
      if (e.type() != type) return fail(error, "of the wrong type: " + jt_guid_text(g));
      // jt_read_bytes() has already checked that each entry lies inside the file and is at least
      // 24 bytes long. That makes this pointer valid and keeps the subtraction of 24 below from
      // wrapping. The header is the GUID (16), the type (4) and the length (4).
      Reader r{bytes->data() + e.offset, (size_t)e.length};
      JtGuid sg = r.guid();
      int32_t st = r.get<int32_t>(), sl = r.get<int32_t>();
      if (!r.ok || sg != g || st != type || sl != e.length) return fail(error, "header disagrees with the TOC");
      *body = bytes->data() + e.offset + 24;
      *n = (size_t)e.length - 24;
      return true;
    }
    return fail(error, "late-loaded segment not in the TOC: " + jt_guid_text(g));
  }
  // Where the segment with this GUID lies, for messages ("segment at offset N"); empty when
  // the TOC does not list it.
  std::string where(const JtGuid& g) const {
    for (const JtTocEntry& e : *toc)
      if (e.guid == g) return "segment at offset " + std::to_string(e.offset);
    return "";
  }
};

// Fills the node `e` from its shape segment. The element's class id picks the decoder: polylines
// and points go to jt_read_line_lod(), tri-strips to jt_decode_topo_mesh(). The class must also
// agree with the kind the scene graph gave the node, so a mesh cannot end up on a polyline node.
bool read_shape_segment(const Segments& segs, const JtGuid& g, JtReadElement& e, std::string* error) {
  const uint8_t* body;
  size_t n;
  if (!segs.find(g, kJtSegShape, &body, &n, error)) return false;
  Reader r{body, n};
  size_t start = r.pos;
  int32_t length = r.get<int32_t>();
  JtGuid cls = r.guid();
  uint8_t base = r.get<uint8_t>();
  r.get<int32_t>();
  const bool lines = cls == jt_polyline_lod_guid(), points = cls == jt_point_lod_guid();
  if (r.ok && base == 4 && (lines || points)) {
    if (e.kind != (points ? "PointSet" : "PolylineSet")) return fail(error, "shape LOD element of another shape kind");
    // The decoder takes the position by pointer and moves it to the end of what it read; the
    // length check below relies on that.
    size_t pos = r.pos;
    if (jt_read_line_lod(body, n, &pos, points, e.line_xyz, e.line_starts, error) != 0) return false;
    // The length does not count its own four bytes: an element that ends at position 104 must
    // state 100.
    if ((int32_t)(pos - start - 4) != length) return fail(error, "shape LOD element length mismatch");
    e.has_lines = true;
    return true;
  }
  if (!r.ok || cls != jt_class_guid(0x10dd10ab) || base != 4 || e.kind != "TriStripSet")
    return fail(error, "not a tri-strip shape LOD element");
  int16_t v1 = r.get<int16_t>(), v2 = r.get<int16_t>();
  uint64_t bindings = r.get<uint64_t>();
  int16_t v3 = r.get<int16_t>();
  r.get<int32_t>();
  int16_t v4 = r.get<int16_t>();
  // These fields must match exactly before the mesh decoder runs, because any other version or
  // binding set is refused here rather than decoded on a guess.
  if (!r.ok || v1 != 1 || v2 != 1 || bindings != kJtVertexBindings || v3 != 2 || v4 != 2)
    return fail(error, "unexpected shape LOD versions or bindings");
  size_t pos = r.pos;
  std::string why;
  if (jt_decode_topo_mesh(body, n, &pos, e.mesh, &why) != 0) return fail(error, "mesh: " + why);
  // The decoder worked on a copy of the position. It is handed back so that the version after the
  // mesh is read from the right place and counted in the length.
  r.pos = pos;
  if (r.get<int16_t>() != 1 || !r.ok) return fail(error, "missing tri-strip set LOD version");
  if ((int32_t)(r.pos - start - 4) != length) return fail(error, "shape LOD element length mismatch");
  e.has_mesh = true;
  return true;
}

// The data of a late-loaded segment of the type, inflated when it is compressed.
bool inflated_segment(const Segments& segs, const JtGuid& g, int type, std::vector<uint8_t>& data,
                      std::string* error) {
  const uint8_t* body;
  size_t n;
  return segs.find(g, type, &body, &n, error) && segment_data(body, n, data, error);
}

// Appends the segment's key and value pairs to `e.metadata`. The list has no count: each entry is
// a key, a type byte and a value, and an empty key ends it.
bool read_metadata_segment(const Segments& segs, const JtGuid& g, JtReadElement& e, std::string* error) {
  std::vector<uint8_t> data;
  if (!inflated_segment(segs, g, kJtSegMetaData, data, error)) return false;
  Reader r{data.data(), data.size()};
  size_t start = r.pos;
  int32_t length = r.get<int32_t>();
  JtGuid cls = r.guid();
  uint8_t base = r.get<uint8_t>();
  r.get<int32_t>();
  // The version comes last in the chain, so it is read only when the checks before it hold. A
  // truncated version reads as 0 and fails the comparison as well.
  if (!r.ok || cls != jt_guid(0xce357247, 0x38fb, 0x11d1, kMetaTail) || base != 9 || r.get<uint16_t>() != 1)
    return fail(error, "not a property proxy element");
  for (;;) {
    std::string key = r.mbstring();
    // Must come before the test for an empty key: a failed read also returns an empty string, and
    // a cut-off segment would pass for a normal end of the list.
    if (!r.ok) return fail(error, "truncated metadata");
    if (key.empty()) break;
    JtValue v;
    if (!read_value(r, r.get<uint8_t>(), v)) return fail(error, "bad metadata value for " + key);
    // Repeated keys are all kept in file order; meta() returns the first.
    e.metadata.emplace_back(key, v);
  }
  if ((int32_t)(r.pos - start - 4) != length) return fail(error, "metadata element length mismatch");
  return true;
}

bool read_pmi_segment(const Segments& segs, const JtGuid& g, JtReadElement& e, std::string* error) {
  std::vector<uint8_t> data;
  if (!inflated_segment(segs, g, kJtSegPMI, data, error)) return false;
  if (jt_read_pmi_segment_data(data.data(), data.size(), e.pmi, error) != 0) return false;
  // Set only after the whole segment was read, so a true flag means `pmi` is complete.
  e.has_pmi = true;
  return true;
}

// Walks the inflated scene graph in its stored order: graph elements, property atoms, then the
// table that ties atoms to nodes. Late-loaded segments are decoded while the table is read, since
// only there is the owning node known. On failure `out` keeps what was read so far.
bool read_lsg(const std::vector<uint8_t>& data, const Segments& segs, JtReadFile& out, std::string* error) {
  Reader r{data.data(), data.size()};
  const JtGuid kPartition = jt_class_guid(0x10dd103e), kInstance = jt_class_guid(0x10dd102a),
               kGroup = jt_class_guid(0x10dd101b), kRangeLod = jt_class_guid(0x10dd104c),
               kTriStrip = jt_class_guid(0x10dd1077), kPolylineSet = jt_class_guid(0x10dd1046),
               kPointSet = jt_guid(0x98134716, 0x0010, 0x0818, kPointTail), kMaterial = jt_class_guid(0x10dd1030),
               kTransform = jt_class_guid(0x10dd1083), kPart = jt_guid(0xce357244, 0x38fb, 0x11d1, kMetaTail),
               kMetaData = jt_guid(0xce357245, 0x38fb, 0x11d1, kMetaTail);
  // Graph elements up to the first end-of-elements mark.
  for (;;) {
    int32_t length = r.get<int32_t>();
    // Taken after the length field, so here the length runs from the class id on and needs no
    // correction by 4, unlike the elements in late-loaded segments.
    size_t start = r.pos;
    JtGuid cls = r.guid();
    if (!r.ok) return fail(error, "truncated scene graph");
    // The mark is only a length and a class id. Reading on for a base byte and an id would eat
    // into the next section.
    if (is_eoe(cls)) break;
    uint8_t base = r.get<uint8_t>();
    JtReadElement e;
    e.id = r.get<int32_t>();
    // Sets entries 0, 5, 10 and 15 to 1, the identity. A Transform element then overwrites only
    // the entries it stores.
    for (int i = 0; i < 16; ++i) e.matrix[i] = (i % 5 == 0) ? 1.0 : 0.0;
    // Common start of the node kinds; group_node() extends it with the child list. A version other
    // than 1 clears `r.ok`, so it is reported by the shared check after the branches, as a
    // truncated element.
    auto base_node = [&]() {
      if (r.get<int16_t>() != 1) r.ok = false;
      r.get<uint32_t>();
      // Kept as plain ids: the elements they name may come later in the file, so they are resolved
      // only once everything is read.
      e.attrs = r.ids();
    };
    auto group_node = [&]() {
      base_node();
      if (r.get<int16_t>() != 1) r.ok = false;
      e.children = r.ids();
    };
    if (cls == kPartition && base == 1) {
      e.kind = "Partition";
      group_node();
      int32_t flags = r.get<int32_t>();
      e.file_name = r.mbstring();
      e.box = r.box();
      r.get<float>();
      e.n_vertices = r.get<int32_t>();
      r.get<int32_t>();
      r.get<int32_t>();
      r.get<int32_t>();
      e.n_polygons = r.get<int32_t>();
      r.get<int32_t>();
      // Bit 0 of the flags announces one more box, 24 bytes, at the end of the element. It must be
      // consumed, or the length check fails.
      if (flags & 1) r.box();
    } else if (cls == kMetaData && base == 1) {
      e.kind = "MetaData";
      group_node();
      r.get<int16_t>();
    } else if (cls == kPart && base == 1) {
      e.kind = "Part";
      group_node();
      r.get<int16_t>();
      r.get<int16_t>();
      r.get<int32_t>();
    } else if (cls == kInstance && base == 0) {
      e.kind = "Instance";
      base_node();
      r.get<int16_t>();
      e.target = r.get<int32_t>();
    } else if (cls == kGroup && base == 1) {
      e.kind = "Group";
      group_node();
    } else if (cls == kRangeLod && base == 1) {
      e.kind = "RangeLOD";
      group_node();
      r.get<int16_t>();
      r.ids();
      r.get<int32_t>();
      r.get<int16_t>();
      r.ids();
      for (int k = 0; k < 3; ++k) r.get<float>();
    } else if ((cls == kTriStrip || cls == kPolylineSet || cls == kPointSet) && base == 2) {
      e.kind = cls == kTriStrip ? "TriStripSet" : cls == kPolylineSet ? "PolylineSet" : "PointSet";
      base_node();
      r.get<int16_t>();
      // The first of the two boxes is kept; the second is only read past.
      e.box = r.box();
      r.box();
      r.get<float>();
      e.n_vertices = r.get<int32_t>();
      r.get<int32_t>();
      r.get<int32_t>();
      r.get<int32_t>();
      e.n_polygons = r.get<int32_t>();
      r.get<int32_t>();
      r.get<int32_t>();
      r.get<float>();
      int16_t version = r.get<int16_t>();
      r.get<uint64_t>();
      r.get<uint32_t>();
      // Versions other than 1 carry 8 more bytes here.
      if (version != 1) r.get<uint64_t>();
      if (cls != kTriStrip) {
        // Polyline and point set node data: version, area factor, bindings after version 1.
        int16_t set_version = r.get<int16_t>();
        r.get<float>();
        if (set_version != 1) r.get<uint64_t>();
      }
    } else if (cls == kMaterial && base == 3) {
      e.kind = "Material";
      r.get<int16_t>();
      r.get<uint8_t>();
      r.get<uint32_t>();
      int16_t version = r.get<int16_t>();
      uint16_t flags = r.get<uint16_t>();
      // Bit 0 selects a colour layout other than the 16 floats read below, so it is refused before
      // those floats are misread.
      if (flags & 1) return fail(error, "compact material colours are not read");
      for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k) e.colours[c][k] = r.get<float>();
      e.shininess = r.get<float>();
      if (version == 2) r.get<float>();
    } else if (cls == kTransform && base == 3) {
      e.kind = "Transform";
      r.get<int16_t>();
      r.get<uint8_t>();
      r.get<uint32_t>();
      r.get<int16_t>();
      uint16_t mask = r.get<uint16_t>();
      for (int i = 0; i < 16; ++i)
        if (mask & (0x8000u >> i)) e.matrix[i] = r.get<double>();
    } else {
      // Unknown class: skipped by its length, as every JT reader does; a length that leaves
      // the scene graph (or goes back into the element) is damage.
      e.kind = "Unknown";
      // A known class with an unexpected base value also lands here. At least the 21 bytes already
      // read (class id 16, base 1, object id 4) must be covered. That test also rejects negative
      // lengths, so the cast after it is sound.
      if (length < (int32_t)(r.pos - start) || (size_t)length > r.size - start)
        return fail(error, "Unknown element length outside the scene graph");
      // The skipped element is still stored, with kind "Unknown", so references to its id resolve.
      r.pos = start + (size_t)length;
    }
    if (!r.ok) return fail(error, "truncated " + e.kind + " element");
    // Holds each branch to the exact bytes it should consume: one field too many or too few is
    // caught here, not as nonsense in the next element.
    if (r.pos - start != (size_t)length) return fail(error, e.kind + " element length mismatch");
    if (out.index_of.count(e.id)) return fail(error, "duplicate object id " + std::to_string(e.id));
    // Recorded before the element is appended, so the current size is the index it is about to
    // get.
    out.index_of[e.id] = (int)out.elements.size();
    out.elements.push_back(std::move(e));
  }
  // root() returns elements[0] without a check; this test is what makes that valid after a
  // successful read.
  if (out.elements.empty() || out.elements[0].kind != "Partition") return fail(error, "the root is not a Partition");
  // Property atoms.
  std::map<int, JtValue> atoms;
  std::set<std::string> segments_read;  // each late-loaded segment is decoded once
  const JtGuid kString = jt_class_guid(0x10dd106e), kInteger = jt_class_guid(0x10dd102b),
               kFloat = jt_class_guid(0x10dd1019), kDate = jt_guid(0xce357246, 0x38fb, 0x11d1, kMetaTail),
               kLate = jt_guid(0xe0b05be5, 0xfbbd, 0x11d1, kLateTail);
  for (;;) {
    int32_t length = r.get<int32_t>();
    size_t start = r.pos;
    JtGuid cls = r.guid();
    if (!r.ok) return fail(error, "truncated property atoms");
    if (is_eoe(cls)) break;
    uint8_t base = r.get<uint8_t>();
    int32_t id = r.get<int32_t>();
    r.get<int16_t>();
    r.get<uint32_t>();
    r.get<int16_t>();
    JtValue v;
    // The result of read_value() can be ignored: with these four types it fails only when `r.ok`
    // is cleared, and that is tested below.
    if (cls == kString && base == 5) read_value(r, JtValue::kString, v);
    else if (cls == kInteger && base == 5) read_value(r, JtValue::kInteger, v);
    else if (cls == kFloat && base == 5) read_value(r, JtValue::kFloat, v);
    else if (cls == kDate && base == 5) read_value(r, JtValue::kDate, v);
    else if (cls == kLate && base == 8) {
      // Only the reference is noted here. The segment itself is read when the property table
      // attaches this atom to a node.
      v.type = JtValue::kLateLoaded;
      v.segment = r.guid();
      v.segment_type = r.get<int32_t>();
      r.get<int32_t>();
      r.get<int32_t>();
    } else {
      return fail(error, "unknown property atom class " + jt_guid_text(cls));
    }
    if (!r.ok || r.pos - start != (size_t)length) return fail(error, "property atom length mismatch");
    atoms[id] = v;
  }
  // Property table.
  if (r.get<int16_t>() != 1) return fail(error, "bad property table version");
  int32_t n_entries = r.get<int32_t>();
  for (int32_t i = 0; i < n_entries && r.ok; ++i) {
    int32_t node = r.get<int32_t>();
    auto it = out.index_of.find(node);
    if (it == out.index_of.end()) return fail(error, "property table names unknown node " + std::to_string(node));
    JtReadElement& e = out.elements[it->second];
    for (;;) {
      // A node's entry is a run of key and value atom ids, ended by a key of 0. A failed read
      // leaves this loop too, and the outer loop then stops on `r.ok`.
      int32_t key = r.get<int32_t>();
      if (!r.ok || key == 0) break;
      int32_t value = r.get<int32_t>();
      // Both ids are looked up before atoms[] is used, since indexing a map with a missing id
      // would insert an empty atom. The key must be a string because its text becomes the
      // property's name.
      if (!atoms.count(key) || !atoms.count(value) || atoms[key].type != JtValue::kString)
        return fail(error, "property table refers to a missing atom");
      const JtValue& v = atoms[value];
      if (v.type == JtValue::kLateLoaded) {
        // A table naming one segment many times would decode it again each time.
        if (!segments_read.insert(jt_guid_text(v.segment)).second)
          return fail(error, "late-loaded segment referenced twice: " + jt_guid_text(v.segment));
        bool ok = v.segment_type == kJtSegShape ? read_shape_segment(segs, v.segment, e, error)
                  : v.segment_type == kJtSegMetaData ? read_metadata_segment(segs, v.segment, e, error)
                  : v.segment_type == kJtSegPMI      ? read_pmi_segment(segs, v.segment, e, error)
                                                     : fail(error, "late-loaded segment of unknown type");
        // The places nest: jt_read_bytes() puts the scene graph in front, giving for example
        // "scene graph segment at offset 105: segment at offset 4000: mesh: ...".
        if (!ok) return fail_within(error, segs.where(v.segment));
      }
      // A late-loaded reference is kept as a property as well, next to the data just decoded into
      // the node.
      e.properties.emplace_back(atoms[key].text, v);
    }
  }
  if (!r.ok) return fail(error, "truncated property table");
  if (r.pos != data.size()) return fail(error, "bytes after the property table");
  // Every reference must resolve.
  for (const JtReadElement& e : out.elements) {
    // Runs after all elements are known, so forward references are allowed. An id that resolves
    // may still name an element of any kind, "Unknown" included.
    for (int id : e.children)
      if (!out.index_of.count(id)) return fail(error, "child id " + std::to_string(id) + " not found");
    for (int id : e.attrs)
      if (!out.index_of.count(id)) return fail(error, "attribute id " + std::to_string(id) + " not found");
    if (e.kind == "Instance" && !out.index_of.count(e.target)) return fail(error, "instance target not found");
  }
  return true;
}

}  // namespace

// Linear search in table order, so the first of several equal keys wins. The pointer leads into
// this element's own list and lasts only as long as that list is unchanged.
const JtValue* JtReadElement::property(const std::string& key) const {
  for (const auto& kv : properties)
    if (kv.first == key) return &kv.second;
  return nullptr;
}

const JtValue* JtReadElement::meta(const std::string& key) const {
  for (const auto& kv : metadata)
    if (kv.first == key) return &kv.second;
  return nullptr;
}

std::string JtReadElement::name() const {
  const JtValue* v = property("JT_PROP_NAME");
  if (!v) return std::string();
  // The writer names parts "<name>.part;0;0:" and assemblies "<name>.asm;0;0:".
  std::string name = v->text.substr(0, v->text.find(';'));
  // "Bolt.part;0;0:" gives "Bolt". The suffix goes only when a ';' was present, so a plain
  // "Bolt.part" stays whole, and a name that is nothing but the suffix is kept too.
  for (const char* suffix : {".part", ".asm"}) {
    size_t n = strlen(suffix);
    if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0 && v->text.find(';') != std::string::npos)
      return name.substr(0, name.size() - n);
  }
  return name;
}

// Null for an unknown id. The pointer leads into `elements` and is invalid once that vector
// changes.
const JtReadElement* JtReadFile::byId(int id) const {
  auto it = index_of.find(id);
  return it == index_of.end() ? nullptr : &elements[it->second];
}

std::vector<const JtReadElement*> JtReadFile::children(const JtReadElement& e) const {
  std::vector<const JtReadElement*> out;
  // One entry per child id, in stored order. After a successful read none is null, because
  // read_lsg() has checked that every child id resolves.
  for (int id : e.children) out.push_back(byId(id));
  return out;
}

const JtReadElement* JtReadFile::attribute(const JtReadElement& e, const std::string& kind) const {
  // With several attributes of the kind, the first in the node's list is returned.
  for (int id : e.attrs) {
    const JtReadElement* a = byId(id);
    if (a && a->kind == kind) return a;
  }
  return nullptr;
}

// Goes from the header to the table of contents and from there to the scene graph, each step
// checked before the next relies on it. `out` is reset first, but a failure can leave it partly
// filled, so its contents count only when 0 is returned.
int jt_read_bytes(const std::vector<uint8_t>& bytes, JtReadFile& out, std::string* error) {
  out = JtReadFile();
  Reader r{bytes.data(), bytes.size()};
  // 105 is the size of the header read below: version text 80, byte order 1, empty field 4, TOC
  // offset 4 and scene graph GUID 16.
  if (bytes.size() < 105) return fail(error, "shorter than a JT header"), -1;
  out.version_text.assign((const char*)bytes.data(), 80);
  std::istringstream words(out.version_text);
  std::string w1, w2;
  words >> w1 >> w2;
  // "9.5" gives major 9 and minor 5. Only the major number is tested afterwards.
  if (w1 != "Version" || sscanf(w2.c_str(), "%d.%d", &out.major, &out.minor) != 2)
    return fail(error, "not a JT version text"), -1;
  if (out.major != 9) return fail(error, "only JT 9.x is read"), -1;
  r.pos = 80;
  if (r.get<uint8_t>() != 0) return fail(error, "big-endian files are not read"), -1;
  r.get<int32_t>();
  int32_t toc_offset = r.get<int32_t>();
  JtGuid lsg_guid = r.guid();
  // The table may not overlap the header. This first test also rejects negative offsets before the
  // cast to size_t.
  if (toc_offset < 105 || (size_t)toc_offset + 4 > bytes.size())
    return fail(error, "bad TOC offset " + std::to_string(toc_offset)), -1;
  r.pos = (size_t)toc_offset;
  int32_t n = r.get<int32_t>();
  // An entry takes 28 bytes (16 + 4 + 4 + 4), so a file of 2,800 bytes can hold no more than 100.
  // This bounds the loop and the table's memory before anything is read.
  if (n < 1 || (size_t)n > bytes.size() / 28)
    return fail(error, "bad TOC entry count " + std::to_string(n) + " at offset " + std::to_string(toc_offset)), -1;
  for (int32_t i = 0; i < n; ++i) {
    JtTocEntry e;
    e.guid = r.guid();
    e.offset = r.get<int32_t>();
    e.length = r.get<int32_t>();
    e.attributes = r.get<uint32_t>();
    // Segments::find() relies on these bounds and does not repeat them. The sum is formed in
    // size_t, where two large 32-bit values do not overflow.
    if (!r.ok || e.offset < 0 || e.length < 24 || (size_t)e.offset + (size_t)e.length > bytes.size())
      return fail(error, "TOC entry " + std::to_string(i) + " (offset " + std::to_string(e.offset) + ", length " +
                             std::to_string(e.length) + ") outside the file"), -1;
    out.toc.push_back(e);
  }
  // Built only once the table is complete, as it keeps a pointer to it.
  Segments segs{&bytes, &out.toc};
  const uint8_t* body;
  size_t size;
  // Failures in the scene graph name its segment; those of the segments it loads add theirs.
  const std::string lsg_at = segs.where(lsg_guid);
  const std::string lsg_place =
      "scene graph " + (lsg_at.empty() ? "segment named at offset " + std::to_string(kJtHeaderLsgGuidOffset) : lsg_at);
  if (!segs.find(lsg_guid, kJtSegLSG, &body, &size, error)) return fail_within(error, lsg_place), -1;
  std::vector<uint8_t> lsg;
  if (!segment_data(body, size, lsg, error)) return fail_within(error, lsg_place), -1;
  return read_lsg(lsg, segs, out, error) ? 0 : (fail_within(error, lsg_place), -1);
}

int jt_read_file(const std::string& path, JtReadFile& out, std::string* error) {
  out = JtReadFile();
  // Only a regular file is read: a folder or a device would fail late or never end.
  std::error_code code;
  // The overloads that take an error code report through it instead of throwing, which matters
  // because these calls stand outside the try block.
  if (!std::filesystem::is_regular_file(path, code)) return fail(error, "not a regular file: " + path), -1;
  const uintmax_t size = std::filesystem::file_size(path, code);
  // Offsets and lengths in the table of contents are 32-bit signed, so nothing beyond that size
  // could be addressed.
  if (code || size > (uintmax_t)INT32_MAX) return fail(error, "cannot size " + path), -1;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(error, "cannot open " + path), -1;
    std::vector<uint8_t> bytes((size_t)size);
    // An empty file skips the read and is then refused by jt_read_bytes() as shorter than a
    // header.
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), (std::streamsize)size))
      return fail(error, "cannot read " + path), -1;
    // Called inside the try block so that an exception while decoding, such as running out of
    // memory, also becomes -1 with a message.
    return jt_read_bytes(bytes, out, error);
  } catch (const std::exception& e) {
    // Drops whatever was read before the exception, so the caller does not see half a file.
    out = JtReadFile();
    return fail(error, std::string("cannot read ") + path + ": " + e.what()), -1;
  }
}
