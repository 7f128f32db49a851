// Polyline Set and Point Set Shape LOD element data.
#include "platform/jtk/reader/jt_line_reader.h"

#include <cstring>

#include "platform/jtk/jt_bytes.h"
#include "platform/jtk/jt_codec.h"
#include "platform/jtk/jt_mesh_encoder.h"

namespace {

// Reads one polyline or point set element front to back and turns its indexed vertices into a flat
// coordinate list. The cursor and the packet decoders advance the caller's position together, so
// the order of the reads is the file layout. The index packets come first and are checked against
// each other before the coordinate records are decoded and copied out. Reads are made in groups,
// with the cursor's ok flag tested after each group. A failure returns -1 and can leave the
// position advanced and the outputs partly filled.
int jt_line_fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return -1;
}

// One index packet whose length must be the count declared before it.
bool jt_line_packet(JtByteCursor& c, int32_t declared, std::vector<int32_t>& values) {
  if (!c.ok || jt_read_int32_cdp(c.data, c.size, c.pos, values) != 0) return false;
  return declared >= 0 && values.size() == (size_t)declared;
}

}  // namespace

int jt_read_line_lod(const uint8_t* data, size_t size, size_t* pos, bool points, std::vector<float>& xyz,
                     std::vector<int32_t>& starts, std::string* error) {
  const char* what = points ? "point set LOD" : "polyline set LOD";
  auto fail = [&](const std::string& text) { return jt_line_fail(error, std::string(what) + ": " + text); };
  JtByteCursor c{data, size, pos};
  int16_t base = c.get<int16_t>(), vertex_shape = c.get<int16_t>();
  uint64_t bindings = c.get<uint64_t>();
  int16_t topo = c.get<int16_t>();
  c.get<int32_t>();  // vertex records object id
  int16_t compressed = c.get<int16_t>();
  if (!c.ok) return fail("truncated");
  if (base != 1 || vertex_shape != 1 || topo != 1 || compressed != 1 || bindings != kJtCoordinateBindings)
    return fail("unexpected versions or vertex bindings");
  // A point set stores no group count, so nothing is read for it; reading one would shift the
  // fields after it.
  int32_t n_groups = points ? 0 : c.get<int32_t>();
  int32_t n_prims = c.get<int32_t>(), n_list = c.get<int32_t>();
  if (!c.ok) return fail("truncated");
  std::vector<int32_t> groups, list;
  if (!points && !jt_line_packet(c, n_groups, groups))
    return fail("face group list does not hold its declared " + std::to_string(n_groups) + " entries");
  if (!jt_line_packet(c, n_prims, starts))
    return fail("primitive list does not hold its declared " + std::to_string(n_prims) + " entries");
  if (!jt_line_packet(c, n_list, list))
    return fail("vertex list does not hold its declared " + std::to_string(n_list) + " entries");
  c.get<uint32_t>();  // hash
  uint64_t record_bindings = c.get<uint64_t>();
  for (int k = 0; k < 4; ++k)
    if (c.get<uint8_t>() != 0) c.ok = false;  // quantised records are not read
  int32_t n_records = c.get<int32_t>();
  if (!c.ok || record_bindings != kJtCoordinateBindings) return fail("bad vertex record header");
  // Bounds the count by the byte size before it reaches the coordinate decoder, so a corrupt value
  // cannot request an arbitrary amount.
  if (n_records < 0 || (size_t)n_records > size) return fail("vertex record count " + std::to_string(n_records) + " beyond the data");
  // The primitive list runs from 0 up to the vertex list's end, never backwards.
  if (starts.empty() || starts.front() != 0 || starts.back() != n_list) return fail("primitive list does not span the vertex list");
  // With the ends fixed above, this keeps each start within the vertex list. Starts {0, 3, 5} with
  // 5 list entries give primitives of 3 and 2 vertices; equal neighbours pass as an empty
  // primitive.
  for (size_t i = 1; i < starts.size(); ++i)
    if (starts[i] < starts[i - 1]) return fail("primitive list runs backwards");
  // Only a single group over the whole list is accepted: starts {0, 3, 5} need groups {0, 2}.
  if (!points && (groups.size() != 2 || groups[0] != 0 || groups[1] != (int32_t)starts.size() - 1))
    return fail("face group list does not cover the primitives");
  std::vector<float> records;
  // Without records this block is absent, and any vertex list entry then fails the range check
  // below.
  if (n_records > 0) {
    int32_t unique = c.get<int32_t>();
    std::vector<int32_t> lengths;
    if (!c.ok || unique != n_records || jt_read_int32_cdp(data, size, pos, lengths) != 0 || !lengths.empty())
      return fail("unexpected unique coordinate data");
    c.get<uint32_t>();  // hash
    if (!c.ok || jt_read_coordinate_array(data, size, pos, (size_t)n_records, records) != 0)
      return fail("malformed coordinate array");
  }
  // One output vertex per list entry, so shared records are repeated and starts index xyz
  // directly. A list {2, 0} copies floats 6 to 8 first, then 0 to 2.
  xyz.resize(3 * list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] < 0 || list[i] >= n_records) return fail("vertex list index " + std::to_string(list[i]) + " out of range");
    memcpy(&xyz[3 * i], &records[3 * (size_t)list[i]], 3 * sizeof(float));
  }
  if (c.get<int16_t>() != 1 || !c.ok) return fail("missing closing version");
  return 0;
}
