// Dual vertex/face mesh coder: one traversal engine driven either by the symbol streams (decoder)
// or by a source mesh prepared as a closed oriented 2-manifold (encoder), so that both sides
// make the same choices by construction.
#include "platform/jtk/jt_mesh_coder.h"

#include <algorithm>
#include <cstring>

#include "platform/jtk/jt_codec.h"

namespace {

// Attribute masks of faces up to this degree fit the 30 low bits of the main mask streams, so the
// high-bit and large-mask streams stay empty; vertices with more polygons are split.
const int kMaxFaceDegree = 30;
// The decoder picks the next face to complete among this many most recently activated faces.
const int kActiveSearch = 16;

int degree_context(int valence, int n_known, int sum_degree) {
  if (valence == 3) return sum_degree < 6 * n_known ? 0 : sum_degree == 6 * n_known ? 1 : 2;
  if (valence == 4) return sum_degree < 4 * n_known ? 3 : sum_degree == 4 * n_known ? 4 : 5;
  return valence == 5 ? 6 : 7;
}

int mask_context(int degree) { return std::min(7, std::max(0, degree - 2)); }

// Polygons of the largest valence a reader can hold (valences are kept as 16-bit numbers).
const int kMaxPolygonValence = 65535;

int inc_mod(int i, int n) { return i + 1 == n ? 0 : i + 1; }
int dec_mod(int i, int n) { return i == 0 ? n - 1 : i - 1; }

// The dual mesh as rebuilt so far. A polygon slot links to the face of that corner; a face ring
// slot holds a polygon. Links may be known before the polygon sits in the face's ring (a
// neighbour across an edge implies them); the degree contexts count links. The incidences (the
// face of each polygon slot, the polygon of each ring slot, the per-face link lists) and the
// faces' first attribute numbers are kept here only when `decoding` is set: the encoder's source
// mesh holds the same incidences and answers for them (with a flag per slot for what is placed),
// so that its tables are not held twice.
struct DualMesh {
  // Valences fit 16 bits (they are at most kMaxPolygonValence); of a group only its sign is kept
  // (a negative group is a hidden hole polygon).
  std::vector<int> p_start;
  std::vector<uint16_t> p_valence;
  // Links known and the sum of their faces' degrees, counted for polygons of at most 4 slots
  // only (the degree contexts of larger ones do not depend on them): at most 4 and 4 x 30.
  std::vector<uint8_t> p_known, p_sum_degree;
  std::vector<int8_t> p_group;
  std::vector<int> slot_face;
  // Face degrees, empty ring slots and link counts are at most kMaxFaceDegree.
  std::vector<int> f_start, f_attr0, f_active_at;
  std::vector<uint8_t> f_degree, f_empty, f_links;
  std::vector<uint32_t> f_mask;
  std::vector<char> f_retired;
  std::vector<int> ring;
  // Per face, the polygons linked to it and the slot of each (at most one per polygon, at most
  // the face's degree of them), in the ring's storage.
  std::vector<int> link_poly;
  std::vector<uint16_t> link_slot;
  // Faces in activation order. A retired face is only marked and stays listed until it is popped
  // off the back or met in the search window; split offsets count every listed face.
  std::vector<int> active;
  int n_attributes = 0;
  bool decoding = true;

  // Room for a mesh of known size (the encoder knows it), so that nothing is moved while growing.
  void reserve(size_t n_polygons, size_t n_slots, size_t n_faces) {
    p_sum_degree.reserve(n_polygons);
    p_valence.reserve(n_polygons);
    p_known.reserve(n_polygons);
    p_group.reserve(n_polygons);
    f_active_at.reserve(n_faces);
    for (auto* v : {&f_degree, &f_empty, &f_links}) v->reserve(n_faces);
    f_mask.reserve(n_faces);
    f_retired.reserve(n_faces);
    active.reserve(n_faces);
    if (decoding) {
      p_start.reserve(n_polygons);
      for (auto* v : {&f_start, &f_attr0}) v->reserve(n_faces);
      for (auto* v : {&slot_face, &ring, &link_poly}) v->reserve(n_slots);
      link_slot.reserve(n_slots);
    }
  }
  int face_of(int v, int s) const { return slot_face[p_start[v] + s]; }
  int polygon_at(int f, int p) const { return ring[f_start[f] + p]; }
  // First ring slot of face f holding polygon v (-1 for an empty slot), or -1.
  int ring_slot_of(int f, int v) const {
    for (int p = 0; p < f_degree[f]; ++p)
      if (ring[f_start[f] + p] == v) return p;
    return -1;
  }
  // The slot of polygon v linked to face f, or -1 (from the link lists, when kept).
  int slot_of(int v, int f) const {
    for (int k = f_start[f]; k < f_start[f] + f_links[f]; ++k)
      if (link_poly[k] == v) return link_slot[k];
    return -1;
  }

  int add_polygon(int valence, int group) {
    int v = (int)p_valence.size();
    p_valence.push_back((uint16_t)valence);
    p_group.push_back(group < 0 ? -1 : 0);
    p_known.push_back(0);
    p_sum_degree.push_back(0);
    if (decoding) {
      p_start.push_back((int)slot_face.size());
      slot_face.resize(slot_face.size() + valence, -1);
    }
    return v;
  }
  int add_face(int degree, uint32_t mask) {
    int f = (int)f_degree.size();
    f_degree.push_back((uint8_t)degree);
    f_empty.push_back((uint8_t)degree);
    f_mask.push_back(mask);
    f_retired.push_back(0);
    if (decoding) f_attr0.push_back(n_attributes);
    n_attributes += __builtin_popcount(mask);
    if (decoding) {
      f_start.push_back((int)ring.size());
      ring.resize(ring.size() + degree, -1);
      link_poly.resize(ring.size(), -1);
      link_slot.resize(ring.size(), 0);
    }
    f_links.push_back(0);
    f_active_at.push_back((int)active.size());
    active.push_back(f);
    return f;
  }
  void unlist(int i) {
    f_active_at[active[i]] = -1;
    active.erase(active.begin() + i);
    for (int k = i; k < (int)active.size(); ++k) f_active_at[active[k]] = k;
  }
  // The next face to complete: retired faces are popped off the back; then the last 16 listed
  // faces are searched from the back, retired ones met on the way are dropped (and do not count
  // toward the 16), and the first with the fewest empty ring slots is taken. -1 when none is left.
  int next_active() {
    while (!active.empty() && f_retired[active.back()]) {
      f_active_at[active.back()] = -1;
      active.pop_back();
    }
    int best = -1, fewest = INT32_MAX;
    for (int i = (int)active.size() - 1; i >= std::max(0, (int)active.size() - kActiveSearch); --i) {
      int f = active[i];
      if (f_retired[f]) {
        unlist(i);
        continue;
      }
      if (f_empty[f] < fewest) {
        fewest = f_empty[f];
        best = f;
      }
    }
    return best;
  }
  // Position of a listed face counted from the end of the list (1 = last), or -1.
  int offset_of(int f) const { return f_active_at[f] < 0 ? -1 : (int)active.size() - f_active_at[f]; }
  // Degree context of polygon v from the faces its slots link to.
  int context(int v) const { return degree_context(p_valence[v], p_known[v], p_sum_degree[v]); }
};

// The traversal. `Io` supplies the symbols (decoder) or computes them (encoder):
//   int seed(int* valence, int* group)                      1 new component, 0 done, -1 error
//   int polygon_at(int f, int j, int* valence, int* group)  the polygon at empty ring slot j of f
//   int face(int v, int s, int ctx, int* degree, uint32_t* mask, int* offset, int* pos)
//                                                           0, -1 run out, -2 mask wider than the face
//   int check_link(int v, int s, int f)                     slot s of polygon v gets face f
//   int check_ring(int f, int p, int v)                     ring slot p of face f gets polygon v
// and answers for the incidences (the dual mesh's own, or the encoder's from its source):
//   int face_of(m, v, s), set_face(m, v, s, f)              the face at slot s of polygon v (-1: none)
//   int ring_polygon(m, f, p), set_ring_polygon(m, f, p, v) the polygon at ring slot p of face f (-1: empty)
//   int ring_slot_of(m, f, v)                               first ring slot of f holding v (-1 for empty), or -1
//   int slot_of(m, v, f)                                    the slot of polygon v linked to face f, or -1
// Where a reader would overwrite a link or a ring slot, or search for something missing, the
// traversal stops with an error instead; so does a polygon linked to one face twice (no mesh the
// encoder makes has one), which keeps every search a look-up within one face.
template <class Io>
struct Traversal {
  DualMesh m;
  Io& io;
  std::string error;
  int64_t max_valence, max_degree;

  Traversal(Io& io_, int64_t max_valence_, int64_t max_degree_)
      : io(io_), max_valence(std::min<int64_t>(max_valence_, kMaxPolygonValence)), max_degree(max_degree_) {}

  bool fail(const char* why) {
    if (error.empty()) error = why;
    return false;
  }

  bool link(int v, int s, int f) {
    if (f < 0) return true;
    const int slot = io.face_of(m, v, s);
    if (slot == f) return true;
    if (slot >= 0) return fail("mesh connectivity: polygon corner on two faces");
    if (io.slot_of(m, v, f) >= 0) return fail("mesh connectivity: polygon on one face twice");
    if (m.f_links[f] == m.f_degree[f]) return fail("mesh connectivity: more polygons than a face has slots");
    if (io.check_link(v, s, f) != 0) return fail("mesh connectivity: placement differs from the source");
    io.set_face(m, v, s, f);
    if (m.decoding) {
      const int k = m.f_start[f] + m.f_links[f];
      m.link_poly[k] = v;
      m.link_slot[k] = (uint16_t)s;
    }
    m.f_links[f]++;
    if (m.p_valence[v] <= 4) {
      m.p_known[v]++;
      m.p_sum_degree[v] += m.f_degree[f];
    }
    return true;
  }
  bool set_ring(int f, int p, int v) {
    const int slot = io.ring_polygon(m, f, p);
    if (slot == v) return true;
    if (slot >= 0) return fail("mesh connectivity: ring slot taken twice");
    if (io.ring_slot_of(m, f, v) >= 0) return fail("mesh connectivity: polygon in one ring twice");
    if (io.check_ring(f, p, v) != 0) return fail("mesh connectivity: placement differs from the source");
    io.set_ring_polygon(m, f, p, v);
    m.f_empty[f]--;
    return true;
  }

  // Puts slot s of polygon v at ring slot p of face f, and links v's corners on both sides to
  // the faces across the edges it shares with its ring neighbours.
  bool add_to_face(int v, int s, int f, int p) {
    const int d = m.f_degree[f], n = m.p_valence[v];
    if (!set_ring(f, p, v)) return false;
    int before = io.ring_polygon(m, f, dec_mod(p, d));
    if (before >= 0) {
      int k = io.slot_of(m, before, f);
      if (k < 0) return fail("mesh connectivity: ring neighbour not linked");
      int next = inc_mod(s, n);
      if (io.face_of(m, v, next) < 0 && !link(v, next, io.face_of(m, before, dec_mod(k, m.p_valence[before]))))
        return false;
    }
    int after = io.ring_polygon(m, f, inc_mod(p, d));
    if (after >= 0) {
      int k = io.slot_of(m, after, f);
      if (k < 0) return fail("mesh connectivity: ring neighbour not linked");
      int prev = dec_mod(s, n);
      if (io.face_of(m, v, prev) < 0 && !link(v, prev, io.face_of(m, after, inc_mod(k, m.p_valence[after]))))
        return false;
    }
    return true;
  }

  // Reads (or emits) the face at slot s of polygon v: a new face, or a split into a listed one.
  bool activate_face(int v, int s) {
    int ctx = m.context(v);
    int degree = 0, offset = 0, pos = 0;
    uint32_t mask = 0;
    int got = io.face(v, s, ctx, &degree, &mask, &offset, &pos);
    if (got == -2) return fail("mesh connectivity: attribute mask wider than its face");
    if (got != 0) return fail("mesh connectivity: face symbols run out");
    if (degree < 0 || degree > max_degree) return fail("mesh connectivity: face degree out of range");
    if (degree > 0) {
      int f = m.add_face(degree, mask);
      return link(v, s, f) && set_ring(f, 0, v);
    }
    if (offset < 1 || offset > (int)m.active.size()) return fail("mesh connectivity: split offset out of range");
    int f = m.active[m.active.size() - offset];
    if (m.f_retired[f]) return fail("mesh connectivity: split into a completed face");
    if (pos < 0 || pos >= m.f_degree[f]) return fail("mesh connectivity: split position out of range");
    return link(v, s, f) && add_to_face(v, s, f, pos);
  }

  bool new_polygon(int valence, int group, int* v) {
    if (valence < 2 || valence > max_valence) return fail("mesh connectivity: polygon valence out of range");
    *v = m.add_polygon(valence, group);
    return true;
  }

  // Walks around polygon v from its slot 0 (which sits at ring slot p0 of its face) one slot at a
  // time in direction `step` (+1 or -1), starting at slot *i, while the slot already links to a
  // face: v goes into that face's ring beside the polygon it shares an edge with. Stops at a slot
  // without a face, at a neighbour not yet placed, or when *i passes `stop` (then *done is set).
  bool walk(int v, int p0, int step, int stop, int* i, bool* done) {
    int vp = io.face_of(m, v, 0), jp = p0;
    // Going forward around a polygon goes backward around the faces' rings, and the other way.
    auto ring_step = [step](int k, int d) { return step > 0 ? dec_mod(k, d) : inc_mod(k, d); };
    for (int vn; (vn = io.face_of(m, v, *i)) >= 0;) {
      jp = ring_step(jp, m.f_degree[vp]);
      int w = io.ring_polygon(m, vp, jp);
      if (w < 0) break;
      int jn = io.ring_slot_of(m, vn, w);
      if (jn < 0) return fail("mesh connectivity: neighbour missing from a face");
      jn = ring_step(jn, m.f_degree[vn]);
      if (!add_to_face(v, *i, vn, jn)) return false;
      vp = vn;
      jp = jn;
      *i += step;
      if (step > 0 ? *i > stop : *i < stop) {
        *done = true;
        break;
      }
    }
    return true;
  }

  // Completes polygon v, which sits at ring slot p0 of the face at its slot 0: walks forward and
  // then backward from slot 0 linking the faces the topology already gives, then reads the faces
  // of the remaining span of slots in order.
  bool complete_polygon(int v, int p0) {
    const int n = m.p_valence[v];
    bool done = false;
    int first = 1, last = n - 1;
    if (!walk(v, p0, +1, n - 1, &first, &done)) return false;
    if (done) return true;
    if (!walk(v, p0, -1, first, &last, &done)) return false;
    if (done) return true;
    for (int s = first; s <= last; ++s)
      if (!activate_face(v, s)) return false;
    return true;
  }

  // Fills every empty ring slot of face f with a new polygon, lowest slot first.
  bool complete_face(int f) {
    for (int j; (j = io.ring_slot_of(m, f, -1)) >= 0;) {
      int valence = 0, group = 0, v = 0;
      if (io.polygon_at(f, j, &valence, &group) != 0) return fail("mesh connectivity: polygon symbols run out");
      if (!new_polygon(valence, group, &v) || !link(v, 0, f) || !add_to_face(v, 0, f, j) || !complete_polygon(v, j))
        return false;
    }
    return true;
  }

  bool run() {
    for (;;) {
      int valence = 0, group = 0, v = 0;
      int more = io.seed(&valence, &group);
      if (more < 0) return fail("mesh connectivity: polygon symbols run out");
      if (more == 0) return true;
      if (!new_polygon(valence, group, &v)) return false;
      for (int s = 0; s < valence; ++s)
        if (!activate_face(v, s)) return false;
      for (int f; (f = m.next_active()) >= 0;) {
        if (!complete_face(f)) return false;
        m.f_retired[f] = 1;
      }
    }
  }
};

// ---------------------------------------------------------------------------------------------
// Decoder side: symbols come from the streams.

struct StreamIo {
  const JtMeshSymbols& sym;
  size_t valence_at = 0, group_at = 0, degree_at[kJtMeshContexts] = {}, mask_at[kJtMeshContexts] = {};
  size_t split_at = 0;

  int next_polygon(int* valence, int* group) {
    if (valence_at >= sym.valences.size() || group_at >= sym.groups.size()) return -1;
    *valence = sym.valences[valence_at++];
    *group = sym.groups[group_at++];
    return 0;
  }
  int seed(int* valence, int* group) {
    if (valence_at == sym.valences.size()) return 0;
    return next_polygon(valence, group) == 0 ? 1 : -1;
  }
  int polygon_at(int, int, int* valence, int* group) { return next_polygon(valence, group); }
  int face(int, int, int ctx, int* degree, uint32_t* mask, int* offset, int* pos) {
    if (degree_at[ctx] >= sym.degrees[ctx].size()) return -1;
    *degree = sym.degrees[ctx][degree_at[ctx]++];
    if (*degree > 0) {
      const int mctx = mask_context(*degree);
      const size_t at = mask_at[mctx]++;
      if (at >= sym.masks[mctx].size()) return -1;
      // Readers widen the mask to 64 bits and, in context 7, add both high-bit entries at the
      // same position shifted by 30; they index those streams without a bounds check.
      uint64_t wide = (uint64_t)(int64_t)sym.masks[mctx][at];
      if (mctx == kJtMeshContexts - 1) {
        if (at >= sym.high_masks_30.size() || at >= sym.high_masks_4.size()) return -1;
        wide |= ((uint64_t)(int64_t)sym.high_masks_4[at] << 30) + ((uint64_t)(int64_t)sym.high_masks_30[at] << 30);
      }
      if (*degree >= 64 || (wide >> *degree) != 0) return -2;
      *mask = (uint32_t)wide;
    } else if (*degree == 0) {
      if (split_at >= sym.split_offsets.size() || split_at >= sym.split_positions.size()) return -1;
      *offset = sym.split_offsets[split_at];
      *pos = sym.split_positions[split_at++];
    }
    return 0;
  }
  int check_link(int, int, int) { return 0; }
  int check_ring(int, int, int) { return 0; }
  int face_of(const DualMesh& m, int v, int s) const { return m.face_of(v, s); }
  void set_face(DualMesh& m, int v, int s, int f) const { m.slot_face[m.p_start[v] + s] = f; }
  int ring_polygon(const DualMesh& m, int f, int p) const { return m.polygon_at(f, p); }
  void set_ring_polygon(DualMesh& m, int f, int p, int v) const { m.ring[m.f_start[f] + p] = v; }
  int ring_slot_of(const DualMesh& m, int f, int v) const { return m.ring_slot_of(f, v); }
  int slot_of(const DualMesh& m, int v, int f) const { return m.slot_of(v, f); }
  bool all_used() const {
    bool used = valence_at == sym.valences.size() && group_at == sym.groups.size() &&
                split_at == sym.split_offsets.size() && split_at == sym.split_positions.size() &&
                sym.high_masks_30.size() == mask_at[kJtMeshContexts - 1] &&
                sym.high_masks_4.size() == mask_at[kJtMeshContexts - 1];
    for (int c = 0; c < kJtMeshContexts; ++c)
      used = used && degree_at[c] == sym.degrees[c].size() && mask_at[c] == sym.masks[c].size();
    return used;
  }
};

int64_t positive_sum(const std::vector<int32_t>& v) {
  int64_t s = 0;
  for (int32_t x : v) s += x > 0 ? x : 0;
  return s;
}

}  // namespace

void jt_write_mesh_symbols(JtByteWriter& out, const JtMeshSymbols& sym) {
  const std::vector<int32_t> none;
  for (const auto& d : sym.degrees) jt_write_int32_cdp(out, d);
  jt_write_int32_cdp(out, sym.valences);
  jt_write_int32_cdp(out, sym.groups);
  jt_write_int32_cdp(out, jt_lag1_residuals(sym.flags));
  for (const auto& m : sym.masks) jt_write_int32_cdp(out, m);
  jt_write_int32_cdp(out, sym.high_masks_30);  // 20
  jt_write_int32_cdp(out, sym.high_masks_4);   // 21
  jt_write_int32_cdp(out, none);               // 22: large masks (no face above degree 64)
  jt_write_int32_cdp(out, jt_lag1_residuals(sym.split_offsets));
  jt_write_int32_cdp(out, sym.split_positions);
  out.u32(0);  // hash
}

int jt_read_mesh_symbols(const uint8_t* data, size_t size, size_t* pos, JtMeshSymbols& sym) {
  std::vector<int32_t> large;
  int bad = 0;
  for (auto& d : sym.degrees) bad |= jt_read_int32_cdp(data, size, pos, d);
  bad |= jt_read_int32_cdp(data, size, pos, sym.valences);
  bad |= jt_read_int32_cdp(data, size, pos, sym.groups);
  bad |= jt_read_int32_cdp(data, size, pos, sym.flags);
  for (auto& m : sym.masks) bad |= jt_read_int32_cdp(data, size, pos, m);
  bad |= jt_read_int32_cdp(data, size, pos, sym.high_masks_30);
  bad |= jt_read_int32_cdp(data, size, pos, sym.high_masks_4);
  bad |= jt_read_int32_cdp(data, size, pos, large);
  bad |= jt_read_int32_cdp(data, size, pos, sym.split_offsets);
  bad |= jt_read_int32_cdp(data, size, pos, sym.split_positions);
  if (bad || *pos + 4 > size) return -1;
  *pos += 4;  // hash
  jt_undo_lag1(sym.flags);
  jt_undo_lag1(sym.split_offsets);
  return large.empty() ? 0 : -1;
}

int jt_decode_mesh_symbols(const JtMeshSymbols& sym, JtDecodedMesh& out, std::string* error) {
  std::string dummy;
  if (!error) error = &dummy;
  out = JtDecodedMesh();
  // Every polygon slot is a ring slot of some face, so a valence above the sum of all degrees
  // (or a degree above the sum of all valences) cannot be valid; this bounds what is allocated.
  int64_t sum_degree = 0, sum_valence = positive_sum(sym.valences);
  for (const auto& d : sym.degrees) sum_degree += positive_sum(d);
  StreamIo io{sym};
  Traversal<StreamIo> t(io, std::min<int64_t>(sum_degree, INT32_MAX), std::min<int64_t>(sum_valence, kMaxFaceDegree));
  if (!t.run()) {
    *error = t.error;
    return -1;
  }
  if (!io.all_used()) {
    *error = "mesh connectivity: symbols left over";
    return -1;
  }
  const DualMesh& m = t.m;
  out.n_vertices = (int)m.f_degree.size();
  out.n_attributes = m.n_attributes;
  for (size_t v = 0; v < m.p_valence.size(); ++v) {
    if (m.p_group[v] < 0) continue;
    if (m.p_valence[v] != 3) {
      *error = "mesh connectivity: output polygon that is not a triangle";
      return -1;
    }
    for (int s = 0; s < 3; ++s) {
      int f = m.face_of((int)v, s), k = f < 0 ? -1 : m.ring_slot_of(f, (int)v);
      if (k < 0) {
        *error = "mesh connectivity: polygon corner without a face";
        return -1;
      }
      uint32_t mask = m.f_mask[f];
      if (mask == 0) {
        *error = "mesh connectivity: vertex without a normal";
        return -1;
      }
      // The attribute of ring slot k is the last set bit at or before k, cyclically.
      int upto = __builtin_popcount(mask & (uint32_t)((2ull << k) - 1));
      int rank = upto > 0 ? upto - 1 : __builtin_popcount(mask) - 1;
      out.vertex_index.push_back(f);
      out.normal_index.push_back(m.f_attr0[f] + rank);
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Encoder side: the source mesh as a closed oriented 2-manifold of triangles and hole polygons.

namespace {

uint32_t bits_of(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

// Source polygons (triangles first, then holes) with their corners' vertex copies, and for each
// vertex copy its ring of polygon corners in ring order. Corners are numbered over all polygons:
// triangle t has corners 3t .. 3t + 2, the holes' corners follow.
struct SourceMesh {
  int n_triangles = 0;
  std::vector<int> hole_start;                  // n_holes + 1: first corner of each hole
  std::vector<int> corner_copy;                 // per polygon corner
  std::vector<int> copy_start;                  // n_copies + 1
  std::vector<int> ring_corner;                 // per ring slot: the polygon corner there
  std::vector<int> hole_corner_poly;            // per hole corner: its polygon
  std::vector<int> copy_vertex;  // the welded vertex of the copy (its position)
  int n_polygons() const { return n_triangles + (int)hole_start.size() - 1; }
  int n_copies() const { return (int)copy_start.size() - 1; }
  int first_corner(int p) const { return p < n_triangles ? 3 * p : hole_start[p - n_triangles]; }
  int valence(int p) const {
    return p < n_triangles ? 3 : hole_start[p - n_triangles + 1] - hole_start[p - n_triangles];
  }
  int polygon_of(int corner) const {
    const int nc = 3 * n_triangles;
    return corner < nc ? corner / 3 : hole_corner_poly[corner - nc];
  }
  // Position of a corner in its copy's ring (a ring holds at most kMaxFaceDegree slots).
  int ring_position(int corner) const {
    const int x = corner_copy[corner];
    int r = copy_start[x];
    while (ring_corner[r] != corner) ++r;
    return r - copy_start[x];
  }
};

int next3(int c) { return c % 3 == 2 ? c - 2 : c + 1; }
// i mod n for 0 <= i < 2n (a ring position plus an offset within the ring).
int wrap_below(int i, int n) { return i >= n ? i - n : i; }
int prev3(int c) { return c % 3 == 0 ? c + 2 : c - 1; }

// Slot of a triple in an open-addressing table of 2^(64 - shift) slots. The slot comes from the
// top bits of a multiplied mix: coordinates that are whole or short binary fractions have all
// their low bits clear, which would crowd low-bit slots.
size_t triple_slot(const float* p, int shift) {
  uint32_t a = bits_of(p[0]), b = bits_of(p[1]), d = bits_of(p[2]);
  uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full) ^ (d * 0x165667B19E3779F9ull);
  h ^= h >> 31;
  h *= 0xD6E8FEB86659FD93ull;
  return (size_t)(h >> shift);
}

// Numbers the triples of floats (three per corner) by their bits: corners with bit-identical
// triples share a number, numbers go by first corner. `id` gets each corner's number and
// `first` the first corner of each number. The table grows with the distinct triples (it is
// kept at most half full), so that it is sized by them, not by the corners. (Numbers go by
// corner order, whatever the slots.)
void number_triples(const std::vector<float>& triples, std::vector<int>& id, std::vector<int>& first) {
  const int nc = (int)(triples.size() / 3);
  size_t cap = 1024;
  int shift = 54;
  std::vector<int> table(cap, -1);
  id.assign(nc, -1);
  first.clear();
  // Room for half the corners: only what is written is touched, so the room costs no memory
  // until it is used, and a mesh of shared corners never moves the list.
  first.reserve(nc / 2 + 16);
  for (int c = 0; c < nc; ++c) {
    const float* p = &triples[3 * (size_t)c];
    for (size_t i = triple_slot(p, shift);; i = (i + 1) & (cap - 1)) {
      int v = table[i];
      if (v < 0) {
        table[i] = (int)first.size();
        id[c] = (int)first.size();
        first.push_back(c);
        break;
      }
      if (memcmp(&triples[3 * (size_t)first[v]], p, 12) == 0) {
        id[c] = v;
        break;
      }
    }
    if (2 * first.size() > cap) {
      // The numbers are in `first`: the old table goes before the new one is made.
      cap <<= 1;
      --shift;
      table = std::vector<int>();
      table.assign(cap, -1);
      for (size_t v = 0; v < first.size(); ++v) {
        size_t i = triple_slot(&triples[3 * (size_t)first[v]], shift);
        while (table[i] >= 0) i = (i + 1) & (cap - 1);
        table[i] = (int)v;
      }
    }
  }
}

// Welds corners with bit-identical positions into vertices. Triangles whose corners weld together
// (degenerate) keep private vertices so that every polygon has distinct corners. `positions`
// gets three coordinates per vertex.
void weld(const JtTriangleMesh& mesh, std::vector<int>& vert, int* n_vertices, std::vector<float>& positions) {
  const int nc = 3 * mesh.numTriangles();
  std::vector<int> rep;  // corner of each vertex
  number_triples(mesh.xyz, vert, rep);
  int n = (int)rep.size();
  for (int t = 0; t < nc; t += 3)
    if (vert[t] == vert[t + 1] || vert[t] == vert[t + 2] || vert[t + 1] == vert[t + 2])
      for (int k = 0; k < 3; ++k) vert[t + k] = n++;
  *n_vertices = n;
  positions.resize(3 * (size_t)n);
  for (int v = 0; v < (int)rep.size(); ++v) memcpy(&positions[3 * (size_t)v], &mesh.xyz[3 * (size_t)rep[v]], 12);
  for (int c = 0; c < nc; ++c)
    if (vert[c] >= (int)rep.size()) memcpy(&positions[3 * (size_t)vert[c]], &mesh.xyz[3 * (size_t)c], 12);
}

// The corners' normals as numbers into a list of distinct normals (bit-identical normals share
// one), for a mesh whose own normals are released. False (nothing kept) when the numbered form
// would not be smaller than the normals themselves.
bool number_normals(const JtTriangleMesh& mesh, std::vector<int>& normal_id, std::vector<float>& distinct) {
  std::vector<int> first;
  number_triples(mesh.normals, normal_id, first);
  const size_t nc = normal_id.size();
  if (first.size() * 3 * sizeof(float) + nc * sizeof(int) >= nc * 3 * sizeof(float)) {
    normal_id = std::vector<int>();
    return false;
  }
  distinct.resize(3 * first.size());
  for (size_t k = 0; k < first.size(); ++k) memcpy(&distinct[3 * k], &mesh.normals[3 * (size_t)first[k]], 12);
  return true;
}

// Half-edge c runs from corner c's vertex to the next corner's. Two half-edges are paired (their
// triangles share the edge) only when the edge is used exactly once in each direction; any other
// use makes all its half-edges boundaries.
void pair_half_edges(const std::vector<int>& vert, int n_vertices, std::vector<int>& pair) {
  const int nc = (int)vert.size();
  std::vector<int> start(n_vertices + 1, 0), list(nc);
  for (int c = 0; c < nc; ++c) start[vert[c] + 1]++;
  for (int v = 0; v < n_vertices; ++v) start[v + 1] += start[v];
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (int c = 0; c < nc; ++c) list[fill[vert[c]]++] = c;
  pair.assign(nc, -1);
  for (int c = 0; c < nc; ++c) {
    int a = vert[c], b = vert[next3(c)];
    int same = 0, opposite = 0, match = -1;
    for (int i = start[a]; i < start[a + 1]; ++i) same += vert[next3(list[i])] == b;
    for (int i = start[b]; i < start[b + 1]; ++i)
      if (vert[next3(list[i])] == a) opposite++, match = list[i];
    if (same == 1 && opposite == 1) pair[c] = match;
  }
}

// Groups the corners of each vertex into fans (a corner's follower is the triangle across the edge
// from the vertex to its previous corner). Each fan is one vertex copy; open fans get a hole
// polygon at their end. Fans too long for one face are cut (their cut edges become boundaries)
// and the fans are made again.
// `vert` is the welded vertex of each of the nt triangles' corners.
void build_source(int nt, const std::vector<int>& vert, int n_vertices, SourceMesh& src) {
  const int nc = 3 * nt;
  std::vector<int> pair;
  pair_half_edges(vert, n_vertices, pair);
  auto follower = [&](int c) { int h = pair[prev3(c)]; return h; };
  auto predecessor = [&](int c) { int h = pair[c]; return h < 0 ? -1 : next3(h); };
  std::vector<int> copy(nc), fan, fan_start, fan_closed;
  for (int pass = 0; pass < 2; ++pass) {
    std::fill(copy.begin(), copy.end(), -1);
    fan.clear();
    fan_start.clear();
    fan_closed.clear();
    bool cut = false;
    for (int c0 = 0; c0 < nc; ++c0) {
      if (copy[c0] >= 0) continue;
      int first = c0;
      for (int p; (p = predecessor(first)) >= 0 && p != c0;) first = p;
      bool closed = predecessor(first) >= 0;
      int id = (int)fan_start.size(), at = (int)fan.size();
      fan_start.push_back(at);
      fan_closed.push_back(closed);
      for (int c = first;;) {
        copy[c] = id;
        fan.push_back(c);
        c = follower(c);
        if (c < 0 || c == first) break;
      }
      int len = (int)fan.size() - at;
      if (len + (closed ? 0 : 1) > kMaxFaceDegree) {
        // Cut after every (kMaxFaceDegree - 1)-th corner, and at the wrap of a closed fan.
        const int chunk = kMaxFaceDegree - 1;
        for (int i = 0; i < len; ++i) {
          bool last = i == len - 1;
          if ((i + 1) % chunk == 0 || (last && closed)) {
            if (last && !closed) continue;
            int h = prev3(fan[at + i]);
            if (pair[h] >= 0) {
              pair[pair[h]] = -1;
              pair[h] = -1;
            }
          }
        }
        cut = true;
      }
    }
    if (!cut) break;
  }
  const int n_copies = (int)fan_start.size();
  fan_start.push_back((int)fan.size());
  // Holes: follow boundary half-edges; from the hole edge b->a (reversing a->b) the hole goes on
  // along the reversed incoming boundary edge of a's fan.
  std::vector<int> hole_start, hole_copy;
  std::vector<char> in_hole(nc, 0);
  for (int c0 = 0; c0 < nc; ++c0) {
    if (pair[c0] >= 0 || in_hole[c0]) continue;
    hole_start.push_back((int)hole_copy.size());
    for (int h = c0;;) {
      in_hole[h] = 1;
      hole_copy.push_back(copy[next3(h)]);
      int a = copy[h];
      h = prev3(fan[fan_start[a + 1] - 1]);
      if (h == c0) break;
    }
  }
  const int n_holes = (int)hole_start.size();
  hole_start.push_back((int)hole_copy.size());
  // The pairing and the corners' copies are in the fans and holes now: released before the
  // source mesh is filled.
  pair = std::vector<int>();
  copy = std::vector<int>();
  in_hole = std::vector<char>();
  // Polygons and rings.
  src.n_triangles = nt;
  src.hole_start.resize(n_holes + 1);
  for (int k = 0; k <= n_holes; ++k) src.hole_start[k] = nc + hole_start[k];
  const int n_corners = nc + (int)hole_copy.size();
  src.corner_copy.resize(n_corners);
  src.copy_start.resize(n_copies + 1);
  src.copy_vertex.resize(n_copies);
  src.copy_start[0] = 0;
  for (int x = 0; x < n_copies; ++x) {
    int len = fan_start[x + 1] - fan_start[x];
    src.copy_start[x + 1] = src.copy_start[x] + len + (fan_closed[x] ? 0 : 1);
    src.copy_vertex[x] = vert[fan[fan_start[x]]];
  }
  src.ring_corner.assign(src.copy_start[n_copies], -1);
  src.hole_corner_poly.resize(hole_copy.size());
  for (int x = 0; x < n_copies; ++x)
    for (int i = fan_start[x]; i < fan_start[x + 1]; ++i) {
      int c = fan[i], r = i - fan_start[x];
      src.corner_copy[c] = x;
      src.ring_corner[src.copy_start[x] + r] = c;
    }
  for (int k = 0; k < n_holes; ++k)
    for (int i = hole_start[k]; i < hole_start[k + 1]; ++i) {
      int x = hole_copy[i], r = fan_start[x + 1] - fan_start[x];  // the slot after the fan
      src.corner_copy[nc + i] = x;
      src.ring_corner[src.copy_start[x] + r] = nc + i;
      src.hole_corner_poly[i] = nt + k;
    }
}

// The normals around the vertex copies as runs. Going round a copy's ring (hole slots continue
// the run before them), a run starts at a slot whose normal differs in its bits from the one
// before: `start_bits[x]` marks those ring positions of copy x (0 when one normal goes all
// round), and `normals` holds one normal per run (one for a copy without starts) in ring order,
// copy x's from `first[x]`. The runs do not depend on where a walk round the ring starts, so
// they are collected once, before the traversal, and the corners' own normals can go.
struct NormalRuns {
  std::vector<uint32_t> start_bits;
  std::vector<int> first;
  std::vector<float> normals;
  // The normal of the run that ring position q of copy x lies in.
  const float* at(int x, int q) const {
    const uint32_t b = start_bits[x];
    int k = 0;
    if (b != 0) {
      const int upto = __builtin_popcount(b & (uint32_t)((2ull << q) - 1));
      k = upto > 0 ? upto - 1 : __builtin_popcount(b) - 1;
    }
    return &normals[3 * ((size_t)first[x] + k)];
  }
  // The attribute mask of copy x's face (d slots) when its slot 0 sits at ring position
  // `anchor`: one bit per run start, or the first slot for a copy without starts. With `out`,
  // the runs' normals are appended in slot order.
  uint32_t face_mask(int x, int d, int anchor, std::vector<float>* out) const {
    const uint32_t starts = start_bits[x];
    uint32_t bits = 0;
    for (int k = 0, q = anchor; k < d; ++k, q = q + 1 == d ? 0 : q + 1)
      if (starts == 0 ? k == 0 : (starts >> q) & 1) {
        bits |= 1u << k;
        if (out) out->insert(out->end(), at(x, q), at(x, q) + 3);
      }
    return bits;
  }
};

// Collects the runs of every copy of `src`; `corner_normal(c)` is the normal of triangle corner c.
template <class CornerNormal>
void collect_normal_runs(const SourceMesh& src, CornerNormal corner_normal, NormalRuns& runs) {
  const int n_copies = src.n_copies(), nc = 3 * src.n_triangles;
  runs.start_bits.resize(n_copies);
  runs.first.resize(n_copies);
  runs.normals.clear();
  std::vector<const float*> eff;
  for (int x = 0; x < n_copies; ++x) {
    const int r0 = src.copy_start[x], d = src.copy_start[x + 1] - r0;
    eff.assign(d, nullptr);
    const float* last = nullptr;
    for (int k = 0; k < 2 * d; ++k) {
      const int corner = src.ring_corner[r0 + (k < d ? k : k - d)];
      if (corner < nc) last = corner_normal(corner);
      if (k >= d) eff[k - d] = last;
    }
    uint32_t bits = 0;
    for (int k = 0; k < d; ++k)
      if (memcmp(eff[k], eff[k == 0 ? d - 1 : k - 1], 12) != 0) bits |= 1u << k;
    runs.start_bits[x] = bits;
    runs.first[x] = (int)(runs.normals.size() / 3);
    for (int k = 0; k < d; ++k)
      if (bits == 0 ? k == 0 : (bits >> k) & 1) runs.normals.insert(runs.normals.end(), eff[k], eff[k] + 3);
  }
}

// Encoder side of the traversal: answers from the source mesh and records the symbols.
struct SourceIo {
  const NormalRuns& runs;
  const SourceMesh& src;
  JtMeshSymbols& sym;
  const DualMesh* m = nullptr;
  // Per decoder polygon: its source polygon and the corner at its slot 0 (below the polygon's
  // valence, which a successful traversal holds to 16 bits).
  std::vector<int> poly_src;
  std::vector<uint16_t> poly_rot;
  std::vector<int> copy_face, face_copy;
  std::vector<uint8_t> copy_anchor;  // ring position of the face's slot 0 (below kMaxFaceDegree)
  // What the dual mesh does not store: a flag per source polygon corner (its decoder polygon
  // slot is linked to its face) and per source ring slot (holding its polygon), and the decoder
  // polygon of each source polygon (-1 until it is emitted). Flags are bytes, not bits: they
  // are read in the traversal's inner loops, and its tables are not the encoder's peak.
  std::vector<uint8_t> slot_linked, ring_placed;
  std::vector<int> src_to_dec;
  int next_seed = 0;

  SourceIo(const NormalRuns& runs_, const SourceMesh& src_, JtMeshSymbols& sym_) : runs(runs_), src(src_), sym(sym_) {
    copy_face.assign(src.n_copies(), -1);
    copy_anchor.assign(src.n_copies(), 0);
    slot_linked.assign(src.corner_copy.size(), 0);
    ring_placed.assign(src.ring_corner.size(), 0);
    src_to_dec.assign(src.n_polygons(), -1);
  }
  int emit_polygon(int p, int rot, int* valence, int* group) {
    if (src_to_dec[p] >= 0) return -1;
    src_to_dec[p] = (int)poly_src.size();
    poly_src.push_back(p);
    poly_rot.push_back((uint16_t)rot);
    *valence = src.valence(p);
    *group = p < src.n_triangles ? 0 : -1;
    // The valences and groups (from poly_src) and the flags (all 0) are filled in after the
    // traversal, once its tables are released.
    return 0;
  }
  int seed(int* valence, int* group) {
    while (next_seed < src.n_triangles && src_to_dec[next_seed] >= 0) ++next_seed;
    if (next_seed == src.n_triangles) return 0;
    return emit_polygon(next_seed, 0, valence, group) == 0 ? 1 : -1;
  }
  int polygon_at(int f, int j, int* valence, int* group) {
    int corner = src.ring_corner[ring_slot(f, j)];
    int p = src.polygon_of(corner);
    return emit_polygon(p, corner - src.first_corner(p), valence, group);
  }
  int source_corner(int v, int s) const {
    int p = poly_src[v];
    return src.first_corner(p) + wrap_below(s + poly_rot[v], src.valence(p));
  }
  int face(int v, int s, int ctx, int* degree, uint32_t* mask, int* offset, int* pos) {
    int c = source_corner(v, s), x = src.corner_copy[c];
    int d = src.copy_start[x + 1] - src.copy_start[x];
    if (copy_face[x] >= 0) {
      int f = copy_face[x];
      *offset = m->offset_of(f);
      if (*offset < 0 || m->f_retired[f]) return -1;
      *degree = 0;
      *pos = wrap_below(src.ring_position(c) - copy_anchor[x] + d, d);
      sym.degrees[ctx].push_back(0);
      sym.split_offsets.push_back(*offset);
      sym.split_positions.push_back(*pos);
      return 0;
    }
    // A new vertex: its ring starts at this polygon, with one normal per run of equal normals.
    // Its coordinate and normal records are written after the traversal, in face order.
    const int anchor = src.ring_position(c);
    copy_face[x] = (int)face_copy.size();
    face_copy.push_back(x);
    copy_anchor[x] = (uint8_t)anchor;
    const uint32_t bits = runs.face_mask(x, d, anchor, nullptr);
    *degree = d;
    *mask = bits;
    sym.degrees[ctx].push_back(d);
    sym.masks[mask_context(d)].push_back((int32_t)bits);
    if (mask_context(d) == kJtMeshContexts - 1) {
      // Masks of context 7 have entries in both high-bit streams; faces of at most 30 slots
      // have no bits there.
      sym.high_masks_30.push_back(0);
      sym.high_masks_4.push_back(0);
    }
    return 0;
  }
  // The decoder's links and ring slots must be the source's: corner s of polygon v is the vertex
  // copy of face f, and ring slot p of f (counted from its anchor) holds v's source polygon.
  int check_link(int v, int s, int f) const { return src.corner_copy[source_corner(v, s)] == face_copy[f] ? 0 : -1; }
  int check_ring(int f, int p, int v) const {
    return src.polygon_of(src.ring_corner[ring_slot(f, p)]) == poly_src[v] ? 0 : -1;
  }
  // The slot of polygon v linked to face f: the corners of a polygon lie on distinct vertex
  // copies, so only v's corner on f's copy can link to f.
  int slot_of(const DualMesh& dual, int v, int f) const {
    const int x = face_copy[f], p = poly_src[v], first = src.first_corner(p), n = src.valence(p);
    int corner = -1;
    if (p < src.n_triangles) {
      for (int c = first; c < first + 3; ++c)
        if (src.corner_copy[c] == x) corner = c;
    } else {
      for (int r = src.copy_start[x]; r < src.copy_start[x + 1]; ++r) {
        const int c = src.ring_corner[r];
        if (c >= 3 * src.n_triangles && src.polygon_of(c) == p) corner = c;
      }
    }
    if (corner < 0) return -1;
    const int s = wrap_below(corner - first - poly_rot[v] + n, n);
    return face_of(dual, v, s) == f ? s : -1;
  }
  // The incidences, from the source and the placement flags.
  int face_of(const DualMesh&, int v, int s) const {
    const int c = source_corner(v, s);
    return slot_linked[c] ? copy_face[src.corner_copy[c]] : -1;
  }
  void set_face(DualMesh&, int v, int s, int) { slot_linked[source_corner(v, s)] = 1; }
  int ring_slot(int f, int p) const {
    const int x = face_copy[f];
    return src.copy_start[x] + wrap_below(copy_anchor[x] + p, m->f_degree[f]);
  }
  int ring_polygon(const DualMesh&, int f, int p) const {
    const int r = ring_slot(f, p);
    return ring_placed[r] ? src_to_dec[src.polygon_of(src.ring_corner[r])] : -1;
  }
  void set_ring_polygon(DualMesh&, int f, int p, int) { ring_placed[ring_slot(f, p)] = 1; }
  // One walk round the copy's ring from the face's slot 0; a placed slot holds v when its source
  // polygon is v's.
  int ring_slot_of(const DualMesh& dual, int f, int v) const {
    const int x = face_copy[f], r0 = src.copy_start[x], d = dual.f_degree[f], p_v = v < 0 ? -1 : poly_src[v];
    for (int p = 0, q = copy_anchor[x]; p < d; ++p, q = q + 1 == d ? 0 : q + 1) {
      const bool placed = ring_placed[r0 + q];
      if (v < 0 ? !placed : placed && src.polygon_of(src.ring_corner[r0 + q]) == p_v) return p;
    }
    return -1;
  }
};

}  // namespace

namespace {

// The connected encoder. With `owned` (the very mesh, held by the caller for change), the mesh's
// coordinates are released once they are welded, and its normals once they are numbered (when
// that is smaller) or at the latest once their runs around the vertices are collected; when the
// mesh then cannot be encoded they are given back in full.
int encode_connected(const JtTriangleMesh& mesh, JtTriangleMesh* owned, JtByteWriter& out, std::string* why,
                     JtMeshSymbols* symbols) {
  std::string dummy;
  if (!why) why = &dummy;
  if (mesh.normals.size() != mesh.xyz.size() || mesh.xyz.size() % 9 != 0) {
    *why = "coordinates and normals do not match";
    return -1;
  }
  if (mesh.numTriangles() > INT32_MAX / 4) {
    *why = "too many triangles";
    return -1;
  }
  const int nt = mesh.numTriangles();
  JtMeshSymbols sym;
  std::vector<float> xyz, normals;
  std::vector<int> poly_src;
  int n_triangles = 0;
  {
    // The source mesh and the traversal's tables end here, before anything is written.
    std::vector<float> positions;
    SourceMesh src;
    NormalRuns runs;
    {
      std::vector<float> normal_list;
      std::vector<int> normal_id;
      {
        std::vector<int> vert;
        int n_vertices = 0;
        weld(mesh, vert, &n_vertices, positions);
        if (owned) {
          owned->xyz = std::vector<float>();
          if (number_normals(mesh, normal_id, normal_list)) owned->normals = std::vector<float>();
        }
        build_source(nt, vert, n_vertices, src);
      }
      if (normal_id.empty())
        collect_normal_runs(src, [&](int c) { return &mesh.normals[3 * (size_t)c]; }, runs);
      else
        collect_normal_runs(src, [&](int c) { return &normal_list[3 * (size_t)normal_id[c]]; }, runs);
      if (owned) owned->normals = std::vector<float>();
    }
    // Every triangle corner lies in the fan of one vertex copy, at that copy's position, with
    // the normal of its run there.
    auto give_back = [&]() {
      if (!owned) return;
      const size_t nc = 3 * (size_t)nt;
      owned->xyz.resize(3 * nc);
      owned->normals.resize(3 * nc);
      for (size_t c = 0; c < nc; ++c) {
        const int x = src.corner_copy[c];
        memcpy(&owned->xyz[3 * c], &positions[3 * (size_t)src.copy_vertex[x]], 12);
        memcpy(&owned->normals[3 * c], runs.at(x, src.ring_position((int)c)), 12);
      }
    };
    // Vertex copies in face order and where each face's slot 0 sits in its copy's ring.
    std::vector<int> face_copy;
    std::vector<uint8_t> copy_anchor;
    {
      // The traversal's tables end here, before the records are made.
      SourceIo io(runs, src, sym);
      Traversal<SourceIo> t(io, INT32_MAX, kMaxFaceDegree);
      t.m.decoding = false;
      // Every polygon corner is one ring slot of one face; each polygon is emitted once and each
      // vertex copy is one face.
      const size_t n_polygons = (size_t)src.n_polygons(), n_copies = (size_t)src.n_copies();
      t.m.reserve(n_polygons, src.corner_copy.size(), n_copies);
      io.poly_src.reserve(n_polygons);
      io.poly_rot.reserve(n_polygons);
      io.face_copy.reserve(n_copies);
      io.m = &t.m;
      if (!t.run()) {
        *why = t.error;
        give_back();
        return -1;
      }
      for (int v : io.src_to_dec)
        if (v < 0) {
          *why = "mesh connectivity: polygon not reached";
          give_back();
          return -1;
        }
      poly_src = std::move(io.poly_src);
      face_copy = std::move(io.face_copy);
      copy_anchor = std::move(io.copy_anchor);
    }
    src.corner_copy = std::vector<int>();
    src.ring_corner = std::vector<int>();
    // One coordinate per face, and its runs' normals.
    xyz.reserve(3 * face_copy.size());
    normals.reserve(runs.normals.size());
    for (int x : face_copy) {
      const float* p = &positions[3 * (size_t)src.copy_vertex[x]];
      xyz.insert(xyz.end(), p, p + 3);
      runs.face_mask(x, src.copy_start[x + 1] - src.copy_start[x], copy_anchor[x], &normals);
    }
    sym.valences.resize(poly_src.size());
    for (size_t v = 0; v < poly_src.size(); ++v) sym.valences[v] = src.valence(poly_src[v]);
    n_triangles = src.n_triangles;
  }
  sym.groups.resize(poly_src.size());
  for (size_t v = 0; v < poly_src.size(); ++v) sym.groups[v] = poly_src[v] < n_triangles ? 0 : -1;
  poly_src = std::vector<int>();
  sym.flags.assign(sym.groups.size(), 0);
  jt_write_mesh_symbols(out, sym);
  jt_write_vertex_records(out, xyz, normals);
  if (symbols) *symbols = std::move(sym);
  return (int)(xyz.size() / 3);
}

}  // namespace

int jt_encode_connected_mesh(const JtTriangleMesh& mesh, JtByteWriter& out, std::string* why,
                             JtMeshSymbols* symbols) {
  return encode_connected(mesh, nullptr, out, why, symbols);
}

int jt_encode_connected_mesh_releasing(JtTriangleMesh& mesh, JtByteWriter& out, std::string* why) {
  return encode_connected(mesh, &mesh, out, why, nullptr);
}
