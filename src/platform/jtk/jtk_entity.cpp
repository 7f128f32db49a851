// Reference counting, the registry of live objects and the toolkit error log.
#include "platform/jtk/jtk_entity.h"

#include <cstdarg>
#include <cstdio>

// Links each reference-counted object into one global list from its constructor and takes it out
// in its destructor, so that shut-down can free whatever is left. Normal release goes through
// unref, which deletes at zero. While jtk_delete_all_entities empties the list, the tearing_down
// flag turns jtk_drop into a no-op, so destructors do not release objects that may already be
// gone.
struct JtkRegistry {
  static JtkRefCounted* head;
  static int count;
  static bool tearing_down;
  static void link(JtkRefCounted* o) {
    o->reg_next_ = head;
    if (head) head->reg_prev_ = o;
    head = o;
    ++count;
  }
  static void unlink(JtkRefCounted* o) {
    if (o->reg_prev_) o->reg_prev_->reg_next_ = o->reg_next_;
    else if (head == o) head = o->reg_next_;
    if (o->reg_next_) o->reg_next_->reg_prev_ = o->reg_prev_;
    o->reg_prev_ = o->reg_next_ = nullptr;
    --count;
  }
};
JtkRefCounted* JtkRegistry::head = nullptr;
int JtkRegistry::count = 0;
bool JtkRegistry::tearing_down = false;

JtkRefCounted::JtkRefCounted() { JtkRegistry::link(this); }
JtkRefCounted::~JtkRefCounted() { JtkRegistry::unlink(this); }

void JtkRefCounted::ref() { ++ref_count_; }

int JtkRefCounted::unref() {
  // A new object has count 0, so unref on one that was never referenced deletes it at once.
  if (ref_count_ > 0) --ref_count_;
  if (ref_count_ == 0) {
    delete this;
    return 0;
  }
  return ref_count_;
}

int JtkRefCounted::unrefNoDelete() {
  if (ref_count_ > 0) --ref_count_;
  return ref_count_;
}

bool JtkEntity::isOfType(int type_id) const { return type_id == typeID() || type_id == JtkENTITY; }

void jtk_drop(JtkRefCounted* o) {
  // During shut-down every object is deleted by the registry walk; owners must not touch theirs.
  if (o && !JtkRegistry::tearing_down) o->unref();
}

static std::vector<std::string>& error_log() {
  static std::vector<std::string> log;
  return log;
}

void jtk_report_error(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // Text over 1023 characters is cut; the last byte holds the terminator.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  error_log().push_back(text);
}

const std::vector<std::string>& jtk_error_log() { return error_log(); }
void jtk_clear_error_log() { error_log().clear(); }

int jtk_live_entity_count() { return JtkRegistry::count; }

void jtk_delete_all_entities() {
  // Must be set before the first delete. Each destructor unlinks its object, which moves head on
  // and ends the loop.
  JtkRegistry::tearing_down = true;
  while (JtkRegistry::head) delete JtkRegistry::head;
  JtkRegistry::tearing_down = false;
}
