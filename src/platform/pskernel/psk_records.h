// Records of the solid-kernel stand-in's session, its roll-back journal, the realisation cache
// and the helpers every routine file shares. Internal to src/platform/pskernel: it includes
// OpenCASCADE headers and must not be included from outside the stand-in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <initializer_list>
#include <vector>

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <NCollection_DataMap.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Trsf.hxx>

#include "platform/pskernel/ki_codes.h"
#include "platform/pskernel/psk_session.h"

// A transform record's placement, shared between a record and its journal copies: 16 bytes in
// every record instead of a whole gp_Trsf, which only transforms use. Set, never changed in place.
class PskTrsf {
 public:
  operator const gp_Trsf&() const { return value ? *value : identity(); }
  PskTrsf& operator=(const gp_Trsf& t) {
    value = std::make_shared<const gp_Trsf>(t);
    return *this;
  }
  double Value(int row, int col) const { return static_cast<const gp_Trsf&>(*this).Value(row, col); }
  void SetRotation(const gp_Ax1& axis, double angle) {
    gp_Trsf t;
    t.SetRotation(axis, angle);
    *this = t;
  }
  void SetTranslation(const gp_Vec& v) {
    gp_Trsf t;
    t.SetTranslation(v);
    *this = t;
  }

 private:
  static const gp_Trsf& identity() {
    static const gp_Trsf unit;
    return unit;
  }
  std::shared_ptr<const gp_Trsf> value;
};

// What an attribute definition holds; shared, never changed once set, so the records of other
// classes carry only a null pointer for it.
struct PskAttdefFields {
  std::string name;
  int att_class = 0;
  std::vector<int> owner_classes;
  std::vector<int> field_types;
};

// An owned object out of line that copies with its owner (a deep copy), so that a record and
// its journal copy never share it.
template <class T>
class PskDeepPtr {
 public:
  PskDeepPtr() = default;
  PskDeepPtr(const PskDeepPtr& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
  PskDeepPtr(PskDeepPtr&&) noexcept = default;
  PskDeepPtr& operator=(const PskDeepPtr& other) {
    if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
    return *this;
  }
  PskDeepPtr& operator=(PskDeepPtr&&) noexcept = default;
  T* get() const { return p_.get(); }
  // Takes `p` as the owned object (the old one goes).
  void adopt(std::unique_ptr<T> p) { p_ = std::move(p); }
  // Hands the owned object over, leaving null.
  std::unique_ptr<T> take() { return std::move(p_); }

 private:
  std::unique_ptr<T> p_;
};

// A record's list of tags (children, fins) as a vector of ints reads it, in 16 bytes where a
// std::vector takes 24, with up to two tags held in place: an edge's vertices and fins, a face's
// one loop and a body's one shell need no heap block.
class PskTagList {
 public:
  PskTagList() = default;
  PskTagList(std::initializer_list<int> tags) { assign(tags.begin(), tags.end()); }
  PskTagList(const std::vector<int>& tags) { assign(tags.data(), tags.data() + tags.size()); }
  PskTagList(const PskTagList& other) { assign(other.begin(), other.end()); }
  PskTagList(PskTagList&& other) noexcept { take_from(other); }
  PskTagList& operator=(const PskTagList& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  PskTagList& operator=(PskTagList&& other) noexcept {
    if (this != &other) {
      release();
      take_from(other);
    }
    return *this;
  }
  ~PskTagList() { release(); }
  operator std::vector<int>() const { return std::vector<int>(begin(), end()); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  int* data() { return on_heap() ? at_.heap : at_.in_place; }
  const int* data() const { return on_heap() ? at_.heap : at_.in_place; }
  int* begin() { return data(); }
  int* end() { return data() + size_; }
  const int* begin() const { return data(); }
  const int* end() const { return data() + size_; }
  int& operator[](size_t i) { return data()[i]; }
  const int& operator[](size_t i) const { return data()[i]; }
  const int& front() const { return data()[0]; }
  const int& back() const { return data()[size_ - 1]; }
  void push_back(int tag) {
    if (size_ == capacity_) grow(2 * static_cast<size_t>(capacity_));
    data()[size_++] = tag;
  }
  void reserve(size_t n) {
    if (n > capacity_) grow(n);
  }
  void clear() { size_ = 0; }
  // Removes [first, last) (pointers into this list); answers where the rest now starts.
  int* erase(const int* first, const int* last) {
    int* to = begin() + (first - begin());
    const int* tail_end = end();
    int* kept_end = std::copy(last, tail_end, to);
    size_ = static_cast<uint32_t>(kept_end - begin());
    return to;
  }

 private:
  static constexpr uint32_t kInPlace = 2;
  bool on_heap() const { return capacity_ > kInPlace; }
  void assign(const int* first, const int* last) {
    const size_t n = static_cast<size_t>(last - first);
    if (n > capacity_) {
      release();
      at_.heap = new int[n];
      capacity_ = static_cast<uint32_t>(n);
    }
    std::copy(first, last, data());
    size_ = static_cast<uint32_t>(n);
  }
  void grow(size_t n) {
    int* heap = new int[n];
    std::copy(begin(), end(), heap);
    const uint32_t kept = size_;
    release();
    at_.heap = heap;
    capacity_ = static_cast<uint32_t>(n);
    size_ = kept;
  }
  void release() {
    if (on_heap()) delete[] at_.heap;
    capacity_ = kInPlace;
    size_ = 0;
  }
  void take_from(PskTagList& other) {
    at_ = other.at_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.capacity_ = kInPlace;
    other.size_ = 0;
  }
  union {
    int in_place[kInPlace];
    int* heap;
  } at_ = {};
  uint32_t size_ = 0;
  uint32_t capacity_ = kInPlace;
};

// What a record carries by its class, one thing at a time in the room of the largest: an
// imported topology record its OCCT shape, a curve or a surface its geometry, a point its
// position. Asked for a kind it does not hold, it answers that kind's empty value (a null shape
// or handle, the origin), as a record answered for the fields of other classes.
class PskPayload {
 public:
  PskPayload() = default;
  PskPayload(const PskPayload& other) { copy_from(other); }
  PskPayload& operator=(const PskPayload& other) {
    if (this != &other) {
      reset();
      copy_from(other);
    }
    return *this;
  }
  ~PskPayload() { reset(); }

  const TopoDS_Shape& shape() const {
    static const TopoDS_Shape none;
    return kind_ == SHAPE ? *held<TopoDS_Shape>() : none;
  }
  const Handle(Geom_Curve)& curve() const {
    static const Handle(Geom_Curve) none;
    return kind_ == CURVE ? *held<Handle(Geom_Curve)>() : none;
  }
  const Handle(Geom_Surface)& surface() const {
    static const Handle(Geom_Surface) none;
    return kind_ == SURFACE ? *held<Handle(Geom_Surface)>() : none;
  }
  const double* xyz() const {
    static const double origin[3] = {0, 0, 0};
    return kind_ == POINT ? held<double>() : origin;
  }
  // Each setter replaces what was held.
  void set_shape(const TopoDS_Shape& shape) { hold<TopoDS_Shape>(SHAPE, shape); }
  void set_curve(const Handle(Geom_Curve)& curve) { hold<Handle(Geom_Curve)>(CURVE, curve); }
  void set_surface(const Handle(Geom_Surface)& surface) { hold<Handle(Geom_Surface)>(SURFACE, surface); }
  // The position for writing (the origin when the payload held something else).
  double* edit_xyz() {
    if (kind_ != POINT) {
      reset();
      double* p = new (room_) double[3];
      p[0] = p[1] = p[2] = 0.0;
      kind_ = POINT;
    }
    return held<double>();
  }

 private:
  enum Kind : uint8_t { NONE, SHAPE, CURVE, SURFACE, POINT };
  template <class T>
  const T* held() const {
    return std::launder(reinterpret_cast<const T*>(room_));
  }
  template <class T>
  T* held() {
    return std::launder(reinterpret_cast<T*>(room_));
  }
  template <class T>
  void hold(Kind kind, const T& value) {
    if (kind_ == kind) {
      *held<T>() = value;
      return;
    }
    T copy(value);  // `value` may live in this payload
    reset();
    new (room_) T(std::move(copy));
    kind_ = kind;
  }
  void copy_from(const PskPayload& other) {
    switch (other.kind_) {
      case SHAPE: new (room_) TopoDS_Shape(*other.held<TopoDS_Shape>()); break;
      case CURVE: new (room_) Handle(Geom_Curve)(*other.held<Handle(Geom_Curve)>()); break;
      case SURFACE: new (room_) Handle(Geom_Surface)(*other.held<Handle(Geom_Surface)>()); break;
      case POINT: std::copy(other.held<double>(), other.held<double>() + 3, new (room_) double[3]); break;
      case NONE: break;
    }
    kind_ = other.kind_;
  }
  void reset() {
    switch (kind_) {
      case SHAPE: held<TopoDS_Shape>()->~TopoDS_Shape(); break;
      case CURVE: held<Handle(Geom_Curve)>()->~handle(); break;
      case SURFACE: held<Handle(Geom_Surface)>()->~handle(); break;
      case POINT:
      case NONE: break;
    }
    kind_ = NONE;
  }
  static constexpr size_t kRoom = std::max({sizeof(TopoDS_Shape), sizeof(Handle(Geom_Curve)), 3 * sizeof(double)});
  alignas(8) unsigned char room_[kRoom];
  Kind kind_ = NONE;
};

// What only a few records hold, kept out of line so that every other record stays small: the
// attributes of an entity, a trimmed curve's range and basis, an SP curve's uv curve and surface,
// the values of a list or an attribute and its owner, an attribute definition, a transform's
// placement, an instance's links, the vertex of a vertex loop or a minimum body.
struct PskRecordMore {
  std::vector<int> attribs;  // attributes owned (by any entity that has some)
  double t0 = 0.0, t1 = 0.0;  // trimmed curve parameters
  std::vector<int> ints;
  std::vector<double> reals;
  std::vector<std::string> strings;
  std::shared_ptr<const PskAttdefFields> attdef_fields;  // attribute definition: set once
  PskTrsf trsf;
  Handle(Geom2d_Curve) curve2d;  // SP curve
  int basis = 0;                 // trimmed curve: basis curve; SP curve: surface
  int vertex = 0;                // vertex loop: its vertex; minimum body: its vertex
  int owner_entity = 0;          // attribute: its owner
  int part = 0;                  // instance
  int assembly = 0;
  int instance_transform = 0;    // an instance's transform record, 0 for none
};

// A default PskRecordMore, from the session's spares where one is kept (PskRecordTable::erase).
std::unique_ptr<PskRecordMore> psk_fresh_more();

// One kernel entity. A single record kind keeps the journal trivial (a copy is a value); each
// class uses its own fields. Geometry handles are immutable once stored, so copies share them.
struct PskRecord {
  // A record per entity: small fields first and together, codes in 16 bits (class, type and
  // list codes are below 32768), padding counts.
  int tag = 0;
  int identifier = 0;
  int body = 0;               // owning body (the body itself for a body)
  int owner = 0;              // shell -> body, face -> shell, loop -> face, fin -> loop
  int geom = 0;               // face surface, edge curve, vertex point
  int edge = 0;               // fin: its edge
  int attdef = 0;             // attributes
  int16_t cls = 0;
  int16_t type = 0;           // geometry: curve or surface type code
  int16_t body_type = 0;
  int16_t list_type = 0;      // lists
  int8_t sense = 1;           // face: 1 same as surface, 0 opposite; fin: +1 / -1
  bool artefact = false;      // seam or degenerate edge imported from OCCT, hidden from queries
  bool imported = false;      // body: its faces carry OCCT shapes from an import
  bool bounded = false;       // geometry
  double tolerance = 0.0;     // edge, vertex: 0 means the session precision
  PskTagList children;        // body: shells; shell: faces; face: loops; loop: fins; edge: vertices
  PskTagList fins;            // edge: its fins in creation order

  // Imported shell, face, edge or vertex: its shape (orientation FORWARD); curve, surface: its
  // geometry; point: its position. Null (the origin) for any other record.
  const TopoDS_Shape& shape() const { return payload_.shape(); }
  const Handle(Geom_Curve)& curve() const { return payload_.curve(); }
  const Handle(Geom_Surface)& surface() const { return payload_.surface(); }
  const double* xyz() const { return payload_.xyz(); }
  void set_shape(const TopoDS_Shape& shape) { payload_.set_shape(shape); }
  void set_curve(const Handle(Geom_Curve)& curve) { payload_.set_curve(curve); }
  void set_surface(const Handle(Geom_Surface)& surface) { payload_.set_surface(surface); }
  double* edit_xyz() { return payload_.edit_xyz(); }

  // The rare fields (PskRecordMore): read as empty (0) from a record without them; made on the
  // first change.
  const PskRecordMore& more() const { return more_.get() ? *more_.get() : no_more(); }
  PskRecordMore& edit_more() {
    if (!more_.get()) more_.adopt(psk_fresh_more());
    return *more_.get();
  }
  // Hands the out-of-line part over (null when the record has none), leaving the record without.
  std::unique_ptr<PskRecordMore> take_more() { return more_.take(); }

 private:
  PskPayload payload_;
  static const PskRecordMore& no_more() {
    static const PskRecordMore none;
    return none;
  }
  PskDeepPtr<PskRecordMore> more_;
};

// A table indexed by a dense number (tag - first tag) that grows a page at a time: entries never
// move, and growing copies nothing, where a doubling vector copies the whole table into new
// memory and holds up to twice the room it needs. Entries read as T() until set.
template <class T>
class PskPagedTable {
 public:
  static constexpr size_t kPageBits = 12;
  static constexpr size_t kPageEntries = size_t(1) << kPageBits;
  // The entries the pages made so far hold.
  size_t room() const { return pages_.size() * kPageEntries; }
  // The entry at `at`; T() beyond the room.
  T get(size_t at) const {
    const size_t page = at >> kPageBits;
    return page < pages_.size() ? pages_[page][at & (kPageEntries - 1)] : T();
  }
  // The entry at `at` for writing, pages added up to it.
  T& at(size_t at) {
    const size_t page = at >> kPageBits;
    while (page >= pages_.size()) pages_.emplace_back(new T[kPageEntries]());
    return pages_[page][at & (kPageEntries - 1)];
  }

 private:
  std::vector<std::unique_ptr<T[]>> pages_;
};

// The session's records by tag. Tags are dense and never reused, so a tag indexes a table of
// slots directly; the records themselves live in blocks of a pool (no heap block per record,
// addresses stable while the record lives) and an erased record's place is taken by the next
// one made. Walks go in tag order.
class PskRecordTable {
 public:
  PskRecordTable() = default;
  PskRecordTable(const PskRecordTable&) = delete;
  PskRecordTable& operator=(const PskRecordTable&) = delete;
  ~PskRecordTable();

  // Tags start at `first` (positive): the table holds no slot for the tags below it. Only for an
  // empty table.
  void start_at(int first) { first_ = first; }
  // The live record under `tag`, or null.
  PskRecord* find(int tag) const {
    return tag >= first_ ? slots_.get(static_cast<size_t>(tag) - static_cast<size_t>(first_)) : nullptr;
  }
  bool contains(int tag) const { return find(tag) != nullptr; }
  // The record under `tag`: the live one, or a new default record.
  PskRecord& emplace(int tag);
  // Destroys the record under `tag` (none: nothing). Its out-of-line part is kept as a spare
  // for the next record that needs one: lists are made and deleted by the dozen per body built,
  // and each would otherwise allocate and free that part and its value buffer.
  void erase(int tag);
  // A spare out-of-line part in its default state (value buffers keep their room), or null.
  std::unique_ptr<PskRecordMore> take_spare_more();

  class iterator {
   public:
    iterator(const PskPagedTable<PskRecord*>* slots, size_t at) : slots_(slots), at_(at) { skip(); }
    PskRecord& operator*() const { return *slots_->get(at_); }
    iterator& operator++() {
      ++at_;
      skip();
      return *this;
    }
    bool operator!=(const iterator& other) const { return at_ != other.at_; }

   private:
    void skip() {
      while (at_ < slots_->room() && !slots_->get(at_)) ++at_;
    }
    const PskPagedTable<PskRecord*>* slots_;
    size_t at_;
  };
  iterator begin() const { return iterator(&slots_, 0); }
  iterator end() const { return iterator(&slots_, slots_.room()); }

 private:
  static constexpr size_t kBlockRecords = 256;
  int first_ = 1;
  PskPagedTable<PskRecord*> slots_;            // by tag - first_; null for a tag never used or dead
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  size_t used_in_last_block_ = kBlockRecords;  // places of the newest block handed out
  std::vector<PskRecord*> free_;               // places of erased records
  // Spare out-of-line parts of erased records, at most kSpareMore, value buffers of at most
  // kSpareValues entries.
  static constexpr size_t kSpareMore = 256;
  static constexpr size_t kSpareValues = 1024;
  std::vector<std::unique_ptr<PskRecordMore>> spare_more_;
};

// The sub-shapes of a realised body by record tag, as a map answers them: entries in a vector
// (32 bytes each, where a tree node took 80), sorted on the first lookup after a change. Binding
// a tag again replaces its shape.
class PskShapesByTag {
 public:
  using value_type = std::pair<int, TopoDS_Shape>;
  using const_iterator = std::vector<value_type>::const_iterator;
  // The shape bound to `tag`, to be set at once (the reference lasts until the next binding).
  TopoDS_Shape& operator[](int tag) {
    sorted_ = false;
    entries_.emplace_back(tag, TopoDS_Shape());
    return entries_.back().second;
  }
  const_iterator find(int tag) const {
    sort();
    auto it = std::lower_bound(entries_.begin(), entries_.end(), tag,
                               [](const value_type& e, int t) { return e.first < t; });
    return it != entries_.end() && it->first == tag ? it : entries_.end();
  }
  const_iterator begin() const {
    sort();
    return entries_.begin();
  }
  const_iterator end() const {
    sort();
    return entries_.end();
  }

 private:
  // Tag order; of the entries of one tag the last bound stays.
  void sort() const {
    if (sorted_) return;
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const value_type& a, const value_type& b) { return a.first < b.first; });
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (i + 1 < entries_.size() && entries_[i + 1].first == entries_[i].first) continue;
      if (kept != i) entries_[kept] = std::move(entries_[i]);
      ++kept;
    }
    entries_.resize(kept);
    sorted_ = true;
  }
  mutable std::vector<value_type> entries_;
  mutable bool sorted_ = true;
};

// The OCCT shape of one body revision and the map between record tags and its sub-shapes.
struct PskBodyCache {
  unsigned long revision = 0;
  TopoDS_Shape shape;
  PskShapesByTag shape_of;
  NCollection_DataMap<TopoDS_Shape, int, TopTools_ShapeMapHasher> tag_of;
  std::vector<int> realise_faults;  // 13819 edges found while realising
  bool corrupt = false;
  bool outward = false;  // a solid oriented outward when it was made (no need to classify again)
  // The faces of each edge of `shape`, mapped when first asked for (psk_cached_edge_faces).
  mutable TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  mutable bool edge_faces_mapped = false;
  // The tight box of `shape` {xmin, ymin, zmin, xmax, ymax, zmax}, measured when first asked for
  // (psk_box): the body builder and the mesher both ask for it, and it costs a search per face.
  mutable double box[6] = {0, 0, 0, 0, 0, 0};
  mutable bool box_measured = false;
};

// The faces of each edge of the cached body shape (mapped once per realisation).
const TopTools_IndexedDataMapOfShapeListOfShape& psk_cached_edge_faces(const PskBodyCache& cache);

// One record as it was before its first change since the latest mark; null for a record made
// since then (most entries: they stay small).
struct PskJournalEntry {
  int tag = 0;
  std::unique_ptr<PskRecord> saved;
};

struct PskMark {
  int tag = 0;
  size_t position = 0;
};

// Room for the counters of every routine's name (a power of two).
constexpr size_t PSK_COUNT_CACHE_SIZE = 512;
struct PskCallCounter {
  const char* name = nullptr;
  int* count = nullptr;
};

struct PskSession {
  PskRecordTable records;
  int first_tag = 1;
  int next_tag = 1;
  // Entries hold saved records by pointer: growing never copies them.
  std::deque<PskJournalEntry> journal;
  std::set<int> saved_since_mark;
  std::vector<PskMark> marks;
  std::unordered_map<int, unsigned long> body_revision;
  std::unordered_map<int, PskBodyCache> caches;
  // Bodies whose realisation failed, with the revision it failed at: asked again unchanged, they
  // fail at once rather than being realised again.
  std::unordered_map<int, unsigned long> unrealisable;
  unsigned long revision_counter = 0;
  std::map<int, std::pair<int, double>> parameters;
  std::vector<PskFaultRule> rules;
  // Looked up by the routine's name without making a string of it (std::less<>).
  std::map<std::string, int, std::less<>> call_counts;
  // The counters above by the address of the name a routine passes (psk_begin).
  PskCallCounter count_cache[PSK_COUNT_CACHE_SIZE] = {};
  size_t count_cache_used = 0;
  std::vector<std::string> log;
  int live_pk_arrays = 0;
  int behaviour = 0;
  int callbacks[2] = {0, 0};
  std::map<std::string, int> attdef_by_name;  // definitions are never deleted nor rolled back
  // The topology records that were given each geometry (psk_set_geom, roll-back): one in the
  // geometry's slot (by tag - first_tag), any others in the map. A record that died or took
  // other geometry since stays listed until the next lookup drops it.
  PskPagedTable<int> geometry_first_user;
  std::map<int, std::vector<int>> geometry_more_users;
};

constexpr size_t PSK_MAX_MARKS = 64;

PskSession& psk_session();

// Record access. psk_live: the record or null for a dead tag or tag <= 0.
PskRecord* psk_live(int tag);
// A new record of `cls` with a fresh tag (journaled as "did not exist").
PskRecord& psk_create(int cls);
// The record for change: journaled once per mark, its body's cache invalidated.
PskRecord& psk_modify(int tag, bool invalidate = true);
// Deletes a record (journaled).
void psk_erase(int tag);
// Marks a body changed without touching a record (drops its cache).
void psk_touch_body(int body);

// Roll-back marks.
int psk_push_mark();
int psk_goto_mark(int mark_tag);

// Attribute definition by name (0 when none).
int psk_find_attdef(const std::string& name);
// Sets what an attribute definition record holds.
void psk_set_attdef(PskRecord& r, const std::string& name, int att_class, const std::vector<int>& owner_classes,
                    const std::vector<int>& field_types);
// What an attribute definition record holds (empty fields for any other record).
const PskAttdefFields& psk_attdef_fields(const PskRecord& r);

// Lists.
int psk_new_list(int type, const std::vector<int>& ints, const std::vector<double>& reals = {});

// Geometry of topology. Every write of a topology record's `geom` goes through psk_set_geom
// (0 detaches), so that psk_geometry_users finds the edges of a curve without a walk of the
// whole session.
void psk_set_geom(PskRecord& topology, int geometry);
// The live records of class `cls` whose geometry is `geometry`, in tag order.
std::vector<int> psk_geometry_users(int geometry, int cls);

// Topology helpers.
bool psk_is_topology(int cls);
std::vector<int> psk_body_entities(int body, int cls);  // non-artefact entities of a body
// The non-artefact entities of a body of each class in `classes`, class after class in the order
// given, each class in tag order: one walk of the body for callers that want several classes.
std::vector<int> psk_body_entities(int body, std::initializer_list<int> classes);
// Every topology record of a body but the body itself, in tag order.
std::vector<int> psk_body_members(int body, bool with_artefacts);
void psk_delete_body(int body);
double psk_tolerance_of(const PskRecord& r);

// Fault injection and logging. psk_begin counts the call; it answers the rule that fires or null.
// `routine` is a string literal (or text that lives as long as the process): its address
// finds the counter.
const PskFaultRule* psk_begin(const char* routine);
void psk_log(const char* routine, const std::string& arguments, int ifail, const std::string& results = "");
// Whether calls are written to the log (psk_call_log_enable).
bool psk_call_log_on();
// The end of a routine's call with the log off: the kernel clock stops.
void psk_log_off();
// A routine's log line (psk_log) whose argument texts are made only while the log is on: with
// the log off they are not evaluated at all, and only the kernel clock stops.
#define PSK_LOG(...) (psk_call_log_on() ? psk_log(__VA_ARGS__) : psk_log_off())
std::string psk_fmt_reals(const double* v, int n);
std::string psk_fmt_ints(const int* v, int n);

// Whether the faces of `after` that `before` lacks stand for the faces it removed: each valid,
// the same area and the same share of the bounded volume.
bool psk_merge_result_sound(const TopoDS_Shape& before, const TopoDS_Shape& after);

// A copy of the face whose uv curves are projected afresh from its edges' 3-D curves; a null
// face when it has a seam or a degenerate edge, or an edge will not project.
TopoDS_Face psk_face_with_projected_pcurves(const TopoDS_Face& face);

// Realisation of a body's records as an OCCT shape (cached per revision); null on failure.
const PskBodyCache* psk_realise(int body);
// Sub-shapes whose records keep an existing tag (with its identifier and attributes) on import.
typedef NCollection_DataMap<TopoDS_Shape, int, TopTools_ShapeMapHasher> PskKeptTags;
// Imports an OCCT shape as a new body, or into the existing body record `reuse_body` (whose old
// topology goes). Sub-shapes named in `kept` take those tags; every other record is new.
int psk_import_shape(const TopoDS_Shape& shape, int body_type, int reuse_body = 0, const PskKeptTags* kept = nullptr);
// Deletes a body's records; those in `kept_tags` lose the record but keep their attributes.
void psk_delete_body_keeping(int body, const std::set<int>& kept_tags);
// Deletes `body` and those of `members` (its psk_body_members, taken before an import that may
// have made some of them anew in another body) that still belong to it, with their attributes.
void psk_delete_body_members(int body, const std::vector<int>& members);
// A record under an existing (or dead) tag, journaled like any change.
PskRecord& psk_create_with_tag(int cls, int tag);
int psk_surface_type_of(const Handle(Geom_Surface)& s);
int psk_curve_type_of(const Handle(Geom_Curve)& c);
int psk_new_curve(const Handle(Geom_Curve)& c);
int psk_new_surface(const Handle(Geom_Surface)& s);

// `h` down-cast to T, null for a null handle or other geometry. The type test goes first: a
// down-cast that fails costs several times the test.
template <class T, class H>
opencascade::handle<T> psk_as_kind(const H& h) {
  return !h.IsNull() && h->IsKind(STANDARD_TYPE(T)) ? opencascade::handle<T>::DownCast(h) : opencascade::handle<T>();
}

// Exceptions of OCCT stop at every routine boundary: run `body`, answer `failure` on a throw.
template <class F>
int psk_guard(int failure, F body) {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

// An injected ifail stops the routine at once (a rule with check faults or an override does not).
inline bool psk_injected(const PskFaultRule* rule) {
  return rule && !rule->override_code && rule->faults.empty();
}
// The routine's own code, or the rule's replacement when it overrides.
inline int psk_finish(const PskFaultRule* rule, int code) {
  return rule && rule->override_code ? rule->ifail : code;
}

// Parameter t moved into [first, first + period) of a periodic curve.
double psk_normalise_periodic(const Handle(Geom_Curve)& c, double t);
// Parameter range of an edge on its curve, from its vertices (one full period for a closed edge
// on a periodic curve). 0 or an ifail.
int psk_edge_range(const PskRecord& edge, double* t0, double* t1);
