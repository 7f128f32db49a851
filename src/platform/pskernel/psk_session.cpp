// The stand-in's session: tag-indexed records, the undo journal behind roll-back marks, fault
// rules and the call log. Tags come from one counter and are never reused, also not after a
// roll-back, so a stale tag is always dead (ifail 22) rather than naming a different entity.
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <charconv>
#include <system_error>
#include <chrono>
#include <new>
#include <stdexcept>
#include <set>
#include <string_view>

#include "platform/pskernel/psk_records.h"

static PskSession* g_session = nullptr;

static void add_standard_attdefs(PskSession& s) {
  struct Def {
    const char* name;
    int n_reals;
  };
  // Colour and translucency exist from the start: the builders only look them up.
  for (Def d : {Def{"SDL/TYSA_COLOUR", 3}, Def{"SDL/TYSA_TRANSLUCENCY", 1}}) {
    PskRecord r;
    r.tag = s.next_tag++;
    r.cls = PSK_CLASS_ATTDEF;
    r.identifier = r.tag;
    psk_set_attdef(r, d.name, PSK_ATTCLASS_SINGLE, {PSK_CLASS_FACE, PSK_CLASS_EDGE, PSK_CLASS_VERTEX, PSK_CLASS_BODY},
                   std::vector<int>(static_cast<size_t>(d.n_reals), PSK_FIELD_REAL));
    s.records.emplace(r.tag) = std::move(r);
  }
}

static void set_default_parameters(PskSession& s) {
  s.parameters[6] = {1, 1.0};
  s.parameters[8] = {1, 1.0};
  s.parameters[10] = {1, 1.0};
  s.parameters[12] = {0, 0.0};
}

PskSession& psk_session() {
  if (!g_session) psk_session_reset(1);
  return *g_session;
}

// The session goes at exit, so its OCCT shapes release their arrays (OCCT keeps offset pointers
// to them, which a leak checker cannot follow while the shapes are alive). A program may leave
// it to the process's end instead (psk_session_keep_at_exit), except in a build with the leak
// checker.
static bool g_session_kept_at_exit = false;

static void release_session() {
  if (g_session_kept_at_exit) return;
  delete g_session;
  g_session = nullptr;
}

#if defined(__SANITIZE_ADDRESS__)
#define PSK_LEAK_CHECKED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PSK_LEAK_CHECKED_BUILD 1
#endif
#endif

void psk_session_keep_at_exit() {
#ifndef PSK_LEAK_CHECKED_BUILD
  g_session_kept_at_exit = true;
#endif
}

void psk_session_reset(int first_tag) {
  static bool release_registered = false;
  if (!release_registered) {
    std::atexit(release_session);
    release_registered = true;
  }
  // PK arrays outlive a session: callers free them with PK_MEMORY_free either way.
  int live_arrays = g_session ? g_session->live_pk_arrays : 0;
  delete g_session;
  g_session = new PskSession();
  g_session->live_pk_arrays = live_arrays;
  g_session->next_tag = first_tag > 0 ? first_tag : 1;
  g_session->first_tag = g_session->next_tag;
  g_session->records.start_at(g_session->first_tag);
  set_default_parameters(*g_session);
  add_standard_attdefs(*g_session);
  const char* env = std::getenv("PSK_FAULTS");
  if (env && *env) psk_fault_parse(env);
}

PskRecord* psk_live(int tag) {
  if (tag <= 0) return nullptr;
  return psk_session().records.find(tag);
}

PskRecordTable::~PskRecordTable() {
  for (size_t at = 0; at < slots_.room(); ++at)
    if (PskRecord* r = slots_.get(at)) r->~PskRecord();
}

PskRecord& PskRecordTable::emplace(int tag) {
  if (PskRecord* live = find(tag)) return *live;
  if (tag < first_) throw std::out_of_range("psk_records: tag below the session's first");
  PskRecord*& slot = slots_.at(static_cast<size_t>(tag) - static_cast<size_t>(first_));
  void* place = nullptr;
  if (!free_.empty()) {
    place = free_.back();
    free_.pop_back();
  } else {
    if (used_in_last_block_ == kBlockRecords) {
      blocks_.emplace_back(new unsigned char[kBlockRecords * sizeof(PskRecord)]);
      used_in_last_block_ = 0;
    }
    place = blocks_.back().get() + used_in_last_block_++ * sizeof(PskRecord);
  }
  slot = new (place) PskRecord();
  return *slot;
}

void PskRecordTable::erase(int tag) {
  PskRecord* r = find(tag);
  if (!r) return;
  std::unique_ptr<PskRecordMore> more = r->take_more();
  if (more && spare_more_.size() < kSpareMore && more->ints.capacity() <= kSpareValues &&
      more->reals.capacity() <= kSpareValues) {
    // Back to the default state with the value buffers' room kept.
    std::vector<int> ints = std::move(more->ints);
    std::vector<double> reals = std::move(more->reals);
    ints.clear();
    reals.clear();
    *more = PskRecordMore();
    more->ints = std::move(ints);
    more->reals = std::move(reals);
    spare_more_.push_back(std::move(more));
  }
  r->~PskRecord();
  free_.push_back(r);
  slots_.at(static_cast<size_t>(tag) - static_cast<size_t>(first_)) = nullptr;
}

std::unique_ptr<PskRecordMore> PskRecordTable::take_spare_more() {
  if (spare_more_.empty()) return nullptr;
  std::unique_ptr<PskRecordMore> more = std::move(spare_more_.back());
  spare_more_.pop_back();
  return more;
}

std::unique_ptr<PskRecordMore> psk_fresh_more() {
  std::unique_ptr<PskRecordMore> more = g_session ? g_session->records.take_spare_more() : nullptr;
  return more ? std::move(more) : std::make_unique<PskRecordMore>();
}

bool psk_is_topology(int cls) {
  return (cls >= PSK_CLASS_VERTEX && cls <= PSK_CLASS_BODY) || cls == PSK_CLASS_FIN;
}

static void invalidate_for(PskSession& s, const PskRecord& r) {
  if (psk_is_topology(r.cls) && r.body > 0) {
    s.body_revision[r.body] = ++s.revision_counter;
    s.caches.erase(r.body);
    s.unrealisable.erase(r.body);
  } else if (r.cls == PSK_CLASS_POINT || r.cls == PSK_CLASS_CURVE || r.cls == PSK_CLASS_SURFACE) {
    // Geometry may be shared by several bodies; it changes rarely (APPTRA), so drop every cache.
    s.caches.clear();
    s.unrealisable.clear();
    ++s.revision_counter;
  }
}

static void journal_save_entry(PskSession& s, int tag, bool existed) {
  if (!s.saved_since_mark.insert(tag).second) return;
  PskJournalEntry e;
  e.tag = tag;
  if (existed) e.saved = std::make_unique<PskRecord>(*s.records.find(tag));
  s.journal.push_back(std::move(e));
}

// Journals the record under `tag` once per mark; nothing without a mark (the test stays at the
// call: every record made or changed passes here).
static inline void journal_save(PskSession& s, int tag, bool existed) {
  if (!s.marks.empty()) journal_save_entry(s, tag, existed);
}

PskRecord& psk_create(int cls) {
  PskSession& s = psk_session();
  int tag = s.next_tag++;
  // Attribute definitions live for the whole run: they are outside the journal.
  if (cls != PSK_CLASS_ATTDEF) journal_save(s, tag, false);
  PskRecord& r = s.records.emplace(tag);
  r.tag = tag;
  r.cls = cls;
  r.identifier = tag;
  return r;
}

PskRecord& psk_create_with_tag(int cls, int tag) {
  PskSession& s = psk_session();
  journal_save(s, tag, s.records.contains(tag));
  PskRecord& r = s.records.emplace(tag);
  r = PskRecord();
  r.tag = tag;
  r.cls = cls;
  r.identifier = tag;
  return r;
}

PskRecord& psk_modify(int tag, bool invalidate) {
  PskSession& s = psk_session();
  PskRecord* live = s.records.find(tag);
  if (!live) throw std::out_of_range("psk_modify: no record under the tag");
  PskRecord& r = *live;
  if (r.cls != PSK_CLASS_ATTDEF) journal_save(s, tag, true);
  if (invalidate) invalidate_for(s, r);
  return r;
}

void psk_erase(int tag) {
  PskSession& s = psk_session();
  PskRecord* r = s.records.find(tag);
  if (!r) return;
  if (r->cls != PSK_CLASS_ATTDEF) journal_save(s, tag, true);
  invalidate_for(s, *r);
  if (r->cls == PSK_CLASS_BODY) {
    s.caches.erase(tag);
    s.unrealisable.erase(tag);
    s.body_revision.erase(tag);
  }
  s.records.erase(tag);
}

void psk_touch_body(int body) {
  PskSession& s = psk_session();
  s.body_revision[body] = ++s.revision_counter;
  s.caches.erase(body);
  s.unrealisable.erase(body);
}

int psk_push_mark() {
  PskSession& s = psk_session();
  if (s.marks.size() >= PSK_MAX_MARKS) {
    // Forget the oldest mark and the part of the journal only it could undo.
    size_t cut = s.marks[1].position;
    s.journal.erase(s.journal.begin(), s.journal.begin() + cut);
    s.marks.erase(s.marks.begin());
    for (PskMark& m : s.marks) m.position -= cut;
    psk_log("MARK_FORGOTTEN", "", 0);
  }
  PskMark m;
  m.tag = s.next_tag++;
  m.position = s.journal.size();
  s.marks.push_back(m);
  s.saved_since_mark.clear();
  return m.tag;
}

// Lists `user` as a topology record given `geometry`: in the geometry's own slot while that is
// free or names a record that no longer uses it (most geometry has one user), else with the others.
static void add_geometry_user(PskSession& s, int geometry, int user) {
  if (geometry < s.first_tag) return;
  const size_t at = static_cast<size_t>(geometry) - static_cast<size_t>(s.first_tag);
  int& first = s.geometry_first_user.at(at);
  if (first == user) return;
  if (first) {
    const PskRecord* r = psk_live(first);
    if (r && r->geom == geometry) {
      s.geometry_more_users[geometry].push_back(user);
      return;
    }
  }
  first = user;
}

int psk_goto_mark(int mark_tag) {
  PskSession& s = psk_session();
  size_t k = s.marks.size();
  while (k > 0 && s.marks[k - 1].tag != mark_tag) --k;
  if (k == 0) return PSK_BAD_MARK;
  size_t position = s.marks[k - 1].position;
  // The bodies whose topology the roll-back restores or removes; geometry that existed at the
  // mark and is restored may be shared by any body. (Geometry made since the mark is used only
  // by topology made or changed since then, which names its body here.)
  std::set<int> changed_bodies;
  bool geometry_restored = false;
  const auto note_record = [&](const PskRecord& r) {
    if (psk_is_topology(r.cls) && r.body > 0) changed_bodies.insert(r.body);
  };
  while (s.journal.size() > position) {
    PskJournalEntry& e = s.journal.back();
    if (const PskRecord* now = s.records.find(e.tag)) note_record(*now);
    if (e.saved) {
      PskRecord& r = s.records.emplace(e.tag) = std::move(*e.saved);
      note_record(r);
      geometry_restored = geometry_restored || r.cls == PSK_CLASS_POINT || r.cls == PSK_CLASS_CURVE ||
                          r.cls == PSK_CLASS_SURFACE;
      if (psk_is_topology(r.cls) && r.geom > 0) add_geometry_user(s, r.geom, r.tag);
    } else
      s.records.erase(e.tag);
    s.journal.pop_back();
  }
  s.marks.resize(k);
  s.saved_since_mark.clear();
  // Changed bodies are realised again from the restored records on demand; the others keep
  // their realisations, which the same records would only make again.
  if (geometry_restored) {
    s.caches.clear();
    s.unrealisable.clear();
    for (auto& br : s.body_revision) br.second = ++s.revision_counter;
    return 0;
  }
  for (int body : changed_bodies) {
    s.caches.erase(body);
    s.unrealisable.erase(body);
    if (s.records.contains(body))
      s.body_revision[body] = ++s.revision_counter;
    else
      s.body_revision.erase(body);
  }
  return 0;
}

void psk_set_geom(PskRecord& topology, int geometry) {
  topology.geom = geometry;
  if (geometry > 0) add_geometry_user(psk_session(), geometry, topology.tag);
}

std::vector<int> psk_geometry_users(int geometry, int cls) {
  PskSession& s = psk_session();
  std::vector<int> out;
  const size_t at = static_cast<size_t>(geometry) - static_cast<size_t>(s.first_tag);
  if (geometry < s.first_tag || at >= s.geometry_first_user.room()) return out;
  // Entries that no longer hold go; a record restored by a roll-back is listed again there.
  const auto holds = [&](int tag) {
    const PskRecord* r = psk_live(tag);
    return r && r->geom == geometry;
  };
  std::vector<int> users;
  int& first = s.geometry_first_user.at(at);
  if (first && holds(first)) users.push_back(first);
  auto more = s.geometry_more_users.find(geometry);
  if (more != s.geometry_more_users.end()) {
    std::vector<int>& rest = more->second;
    rest.erase(std::remove_if(rest.begin(), rest.end(), [&](int tag) { return !holds(tag); }), rest.end());
    users.insert(users.end(), rest.begin(), rest.end());
    if (rest.empty()) s.geometry_more_users.erase(more);
  }
  if (first && !holds(first)) first = 0;
  std::sort(users.begin(), users.end());
  users.erase(std::unique(users.begin(), users.end()), users.end());
  for (int tag : users)
    if (psk_live(tag)->cls == cls) out.push_back(tag);
  return out;
}

int psk_find_attdef(const std::string& name) {
  PskSession& s = psk_session();
  auto it = s.attdef_by_name.find(name);
  if (it != s.attdef_by_name.end() && psk_live(it->second)) return it->second;
  for (const PskRecord& r : s.records)
    if (r.cls == PSK_CLASS_ATTDEF && psk_attdef_fields(r).name == name) {
      s.attdef_by_name[name] = r.tag;
      return r.tag;
    }
  return 0;
}

int psk_new_list(int type, const std::vector<int>& ints, const std::vector<double>& reals) {
  PskRecord& r = psk_create(PSK_CLASS_LIST);
  r.list_type = type;
  if (!ints.empty() || !reals.empty()) {
    PskRecordMore& values = r.edit_more();
    values.ints = ints;
    values.reals = reals;
  }
  return r.tag;
}

double psk_tolerance_of(const PskRecord& r) {
  return r.tolerance > 0.0 ? r.tolerance : PSK_SESSION_PRECISION;
}

std::vector<int> psk_body_members(int body, bool with_artefacts) {
  // Walk the body's tree rather than the whole table: sessions hold many bodies.
  std::vector<int> out;
  PskRecord* b = psk_live(body);
  if (!b || b->cls != PSK_CLASS_BODY) return out;
  std::set<int> seen;
  auto take = [&](int t) {
    PskRecord* r = psk_live(t);
    if (!r || r->body != body || (r->artefact && !with_artefacts)) return (PskRecord*)nullptr;
    if (seen.insert(t).second) out.push_back(t);
    return r;
  };
  if (b->more().vertex) take(b->more().vertex);
  for (int shell : b->children) {
    if (!take(shell)) continue;
    for (int face : psk_live(shell)->children) {
      if (!take(face)) continue;
      for (int loop : psk_live(face)->children) {
        PskRecord* l = take(loop);
        if (!l) continue;
        if (l->more().vertex) take(l->more().vertex);
        for (int fin : std::vector<int>(l->children)) {
          PskRecord* f = take(fin);
          if (!f) continue;
          PskRecord* e = take(f->edge);
          if (!e) continue;
          for (int v : e->children) take(v);
        }
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<int> psk_body_entities(int body, int cls) { return psk_body_entities(body, {cls}); }

std::vector<int> psk_body_entities(int body, std::initializer_list<int> classes) {
  std::vector<std::pair<int, int>> members;  // class, tag
  for (int t : psk_body_members(body, false)) members.emplace_back(psk_live(t)->cls, t);
  std::vector<int> out;
  for (int cls : classes)
    for (const std::pair<int, int>& m : members)
      if (m.first == cls) out.push_back(m.second);
  return out;
}

void psk_delete_body_keeping(int body, const std::set<int>& kept_tags) {
  std::vector<int> doomed = psk_body_members(body, true);
  if (psk_live(body)) doomed.push_back(body);
  for (int t : doomed) {
    PskRecord* r = psk_live(t);
    if (!r || kept_tags.count(t)) continue;
    for (int a : std::vector<int>(r->more().attribs)) psk_erase(a);
  }
  for (int t : doomed) psk_erase(t);
}

void psk_delete_body(int body) { psk_delete_body_keeping(body, {}); }

void psk_delete_body_members(int body, const std::vector<int>& members) {
  std::vector<int> doomed;
  for (int t : members)
    if (const PskRecord* r = psk_live(t); r && r->body == body && t != body) doomed.push_back(t);
  if (psk_live(body)) doomed.push_back(body);
  for (int t : doomed)
    for (int a : std::vector<int>(psk_live(t)->more().attribs)) psk_erase(a);
  for (int t : doomed) psk_erase(t);
}

// ---- fault rules and the call log ----------------------------------------------------------

namespace {
// Time spent inside the routines: from a routine's start to its log line.
// The clock runs once a program has asked for it (psk_kernel_seconds_reset): reading it twice
// a call costs more than many a routine.
bool kernel_clock_on = false;
bool kernel_clock_running = false;
std::chrono::steady_clock::time_point kernel_clock_start;
double kernel_seconds_total = 0.0;
}  // namespace

double psk_kernel_seconds() { return kernel_seconds_total; }
void psk_kernel_seconds_reset() {
  kernel_seconds_total = 0.0;
  kernel_clock_on = true;
}

// The call counter of `routine`. Routines name themselves by a literal, so the counter is found
// by the name's address first (a few compares) and by its text only the first time an address
// is met; the texts keep one counter per name whatever the address.
static int& call_count(PskSession& s, const char* routine) {
  const size_t mask = PSK_COUNT_CACHE_SIZE - 1;
  size_t at = (reinterpret_cast<uintptr_t>(routine) >> 3) & mask;
  for (size_t probe = 0; probe < PSK_COUNT_CACHE_SIZE; ++probe, at = (at + 1) & mask) {
    PskCallCounter& slot = s.count_cache[at];
    if (slot.name == routine) return *slot.count;
    if (!slot.name) {
      auto found = s.call_counts.find(std::string_view(routine));
      if (found == s.call_counts.end()) found = s.call_counts.emplace(routine, 0).first;
      // Filled up to three quarters at most, so that a missing name ends its probe soon.
      if (++s.count_cache_used * 4 <= PSK_COUNT_CACHE_SIZE * 3) {
        slot.name = routine;
        slot.count = &found->second;
      }
      return found->second;
    }
  }
  auto found = s.call_counts.find(std::string_view(routine));
  if (found == s.call_counts.end()) found = s.call_counts.emplace(routine, 0).first;
  return found->second;
}

const PskFaultRule* psk_begin(const char* routine) {
  if (kernel_clock_on && !kernel_clock_running) {
    kernel_clock_running = true;
    kernel_clock_start = std::chrono::steady_clock::now();
  }
  PskSession& s = psk_session();
  int n = ++call_count(s, routine);
  if (s.rules.empty()) return nullptr;
  for (const PskFaultRule& rule : s.rules)
    if (rule.routine == routine && (rule.call == 0 || rule.call == n)) return &rule;
  return nullptr;
}

void psk_fault(const PskFaultRule& rule) { psk_session().rules.push_back(rule); }

void psk_fault_clear() { psk_session().rules.clear(); }

static bool parse_check_fault(const std::string& item, PskCheckFault* f) {
  size_t at = item.find('@');
  if (at == std::string::npos) return false;
  f->code = std::atoi(item.substr(0, at).c_str());
  std::string where = item.substr(at + 1);
  static const char* kinds[] = {"body", "face", "edge", "vertex"};
  for (const char* k : kinds) {
    size_t len = std::strlen(k);
    if (where.compare(0, len, k) == 0) {
      f->kind = k[0];
      f->k = where.size() > len ? std::atoi(where.c_str() + len) : 1;
      return f->code > 0 && f->k > 0;
    }
  }
  return false;
}

static std::string trim(const std::string& t) {
  size_t a = t.find_first_not_of(" \t\n");
  size_t b = t.find_last_not_of(" \t\n");
  return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
}

int psk_fault_parse(const char* text) {
  std::vector<PskFaultRule> parsed;
  std::string all = text ? text : "";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(';', start);
    std::string item = trim(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end == std::string::npos ? all.size() + 1 : end + 1;
    if (item.empty()) continue;
    size_t at = item.find('@'), eq = item.find('=');
    if (at == std::string::npos || eq == std::string::npos || eq < at) return -1;
    PskFaultRule rule;
    rule.routine = item.substr(0, at);
    std::string call = item.substr(at + 1, eq - at - 1);
    rule.call = call == "*" ? 0 : std::atoi(call.c_str());
    if (call != "*" && rule.call <= 0) return -1;
    std::string value = item.substr(eq + 1);
    if (value.compare(0, 3, "ok:") == 0) {
      rule.override_code = true;
      rule.ifail = std::atoi(value.c_str() + 3);
    } else if (value.compare(0, 7, "faults:") == 0 || value.compare(0, 8, "faults=:") == 0) {
      std::string list = value.substr(value.find(':') + 1);
      size_t p = 0;
      while (p <= list.size()) {
        size_t c = list.find(',', p);
        PskCheckFault f;
        if (!parse_check_fault(list.substr(p, c == std::string::npos ? std::string::npos : c - p), &f))
          return -1;
        rule.faults.push_back(f);
        p = c == std::string::npos ? list.size() + 1 : c + 1;
      }
    } else {
      if (value.size() >= 5 && value.compare(value.size() - 5, 5, "+body") == 0) {
        rule.make_body = true;
        value.resize(value.size() - 5);
      }
      char* rest = nullptr;
      rule.ifail = static_cast<int>(std::strtol(value.c_str(), &rest, 10));
      if (rest == value.c_str()) return -1;
      if (*rest == '/') {
        rule.state = static_cast<int>(std::strtol(rest + 1, &rest, 10));
        if (*rest == ':') rule.extra = static_cast<int>(std::strtol(rest + 1, &rest, 10));
      }
      if (*rest != '\0') return -1;
    }
    parsed.push_back(rule);
  }
  for (const PskFaultRule& r : parsed) psk_fault(r);
  return 0;
}

void psk_set_attdef(PskRecord& r, const std::string& name, int att_class, const std::vector<int>& owner_classes,
                    const std::vector<int>& field_types) {
  r.edit_more().attdef_fields = std::make_shared<const PskAttdefFields>(PskAttdefFields{name, att_class, owner_classes, field_types});
}

const PskAttdefFields& psk_attdef_fields(const PskRecord& r) {
  static const PskAttdefFields none;
  return r.more().attdef_fields ? *r.more().attdef_fields : none;
}

// Whether calls are written to the log (psk_call_log_enable).
static bool g_call_log_on = true;

void psk_call_log_enable(bool on) { g_call_log_on = on; }
bool psk_call_log_on() { return g_call_log_on; }

static void stop_kernel_clock() {
  if (kernel_clock_running) {
    kernel_seconds_total += std::chrono::duration<double>(std::chrono::steady_clock::now() - kernel_clock_start).count();
    kernel_clock_running = false;
  }
}

void psk_log_off() { stop_kernel_clock(); }

void psk_log(const char* routine, const std::string& arguments, int ifail, const std::string& results) {
  if (g_call_log_on) {
    char code[16];
    char* code_end = std::to_chars(code, code + sizeof code, ifail).ptr;
    std::string line;
    line.reserve(std::strlen(routine) + arguments.size() + results.size() + 8 + (code_end - code));
    line += routine;
    if (!arguments.empty()) line.append(1, ' ').append(arguments);
    line += " -> ";
    line.append(code, static_cast<size_t>(code_end - code));
    if (!results.empty()) line.append(1, ' ').append(results);
    // Bounded: when full, the older half goes, so a long run keeps its latest calls only.
    std::vector<std::string>& log = psk_session().log;
    if (log.size() >= PSK_CALL_LOG_CAPACITY) log.erase(log.begin(), log.begin() + PSK_CALL_LOG_CAPACITY / 2);
    log.push_back(std::move(line));
  }
  stop_kernel_clock();
}

// Room for the longest text of a double ("-2.2250738585072014e-308") and its terminator.
constexpr size_t PSK_REAL_TEXT_SIZE = 40;

// Writes into `buf` (PSK_REAL_TEXT_SIZE chars) the text of x as "%.15g", "%.16g" or "%.17g" prints it, the first
// that reads back to the same double; answers its length. to_chars with a precision is printf's
// %g by definition, and from_chars reads exactly as strtod does, both without the locale and
// stream work of the C library's calls (the log formats every pole of every curve made); strtod
// stays for what from_chars refuses (values below the normal range).
static size_t psk_fmt_real(double x, char* buf) {
  char* end = buf;
  for (int digits = 15; digits <= 17; ++digits) {
    end = std::to_chars(buf, buf + PSK_REAL_TEXT_SIZE - 1, x, std::chars_format::general, digits).ptr;
    *end = '\0';
    double back = 0.0;
    if (std::from_chars(buf, end, back).ec != std::errc()) back = std::strtod(buf, nullptr);
    if (back == x) break;
  }
  return static_cast<size_t>(end - buf);
}

// Argument texts are for the log only: with the log off they are not made.
std::string psk_fmt_reals(const double* v, int n) {
  if (!g_call_log_on) return std::string();
  std::string out = "(";
  char buf[PSK_REAL_TEXT_SIZE];
  for (int i = 0; i < n; ++i) {
    if (i) out += ',';
    out.append(buf, psk_fmt_real(v ? v[i] : 0.0, buf));
  }
  out += ')';
  return out;
}

std::string psk_fmt_ints(const int* v, int n) {
  if (!g_call_log_on) return std::string();
  std::string out = "(";
  char buf[16];
  for (int i = 0; i < n; ++i) {
    if (i) out += ',';
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v ? v[i] : 0).ptr);
  }
  out += ')';
  return out;
}

const std::vector<std::string>& psk_call_log() { return psk_session().log; }
void psk_call_log_clear() { psk_session().log.clear(); }

int psk_live_list_count() {
  int n = 0;
  for (const PskRecord& r : psk_session().records) n += r.cls == PSK_CLASS_LIST;
  return n;
}

int psk_live_pk_array_count() { return psk_session().live_pk_arrays; }

int psk_live_body_count() {
  int n = 0;
  for (const PskRecord& r : psk_session().records) n += r.cls == PSK_CLASS_BODY;
  return n;
}
