// List routines of the stand-in: int (10001), real (10002) and tag (10003) lists with 1-based
// positions. Lists are kernel entities like any other: journaled, deleted with DELENT.
#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_records.h"

// Creates, fills, reads, joins and counts typed lists held as kernel records. Each routine opens
// with psk_begin, lets an injected fault outrank its own checks, and reports the code psk_finish
// returns. Integer and tag lists share the ints vector while real lists use reals, so the list
// type decides which vector is measured and accessed. Callers pass 1-based positions, which the
// two templates shift to 0-based indexes.
static PskRecord* live_list(int tag) {
  PskRecord* r = psk_live(tag);
  return r && r->cls == PSK_CLASS_LIST ? r : nullptr;
}

// An unknown type or an injected fault leaves *list at 0, because it is cleared before any check.
void CRLIST(const int* type, int* list, int* ifail) {
  *list = 0;
  const PskFaultRule* rule = psk_begin("CRLIST");
  int code = 0;
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (*type != PSK_LIST_INT && *type != PSK_LIST_REAL && *type != PSK_LIST_TAG) {
    code = PSK_BAD_PARAMETER;
  } else {
    *list = psk_new_list(*type, {});
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("CRLIST", std::to_string(*type), *ifail, std::to_string(*list));
}

// Shared body of the PT*LI routines: writes n values from `start`, growing the list.
template <class T>
static int put_values(const char* name, int type, const int* list, const int* start, const int* n,
                      const T* values, std::string shown) {
  const PskFaultRule* rule = psk_begin(name);
  int code = 0;
  PskRecord* r = live_list(*list);
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!r) {
    code = PSK_DEAD_TAG;
  } else if (r->list_type != type || *n < 0 || *start < 1) {
    code = PSK_BAD_PARAMETER;
  } else {
    // The record is opened for change through psk_modify, and only after the tag, type, count and
    // lower bound of start have passed.
    PskRecordMore& w = psk_modify(*list).edit_more();
    size_t length = type == PSK_LIST_REAL ? w.reals.size() : w.ints.size();
    // Writing may begin inside the list or directly after its end, but may not leave a gap: with 3
    // values, start 4 appends and start 5 is refused.
    if (static_cast<size_t>(*start) > length + 1) {
      code = PSK_BAD_PARAMETER;
    } else {
      // Grown once to the last value written, then filled.
      const size_t first = static_cast<size_t>(*start - 1), last = first + static_cast<size_t>(*n);
      std::vector<T>* to = nullptr;
      // The branch must be chosen at compile time, since a pointer to the other vector would not
      // convert to std::vector<T>*.
      if constexpr (std::is_same<T, double>::value)
        to = &w.reals;
      else
        to = &w.ints;
      // The list never shrinks here. With 3 values, start 3 and n 4 give first 2 and last 6, so it
      // grows to 6 and positions 3 to 6 are written; a write ending earlier keeps the tail.
      if (last > to->size()) to->resize(last);
      std::copy(values, values + *n, to->begin() + static_cast<std::ptrdiff_t>(first));
    }
  }
  code = psk_finish(rule, code);
  PSK_LOG(name, std::to_string(*list) + " " + std::to_string(*start) + " " + std::to_string(*n) + " " + shown, code);
  return code;
}

// The values are formatted for the log before put_values checks n, so a negative count is passed
// on as 0.
void PTINLI(const int* list, const int* start, const int* n, const int* values, int* ifail) {
  *ifail = put_values("PTINLI", PSK_LIST_INT, list, start, n, values, psk_fmt_ints(values, *n > 0 ? *n : 0));
}

void PTTGLI(const int* list, const int* start, const int* n, const int* values, int* ifail) {
  *ifail = put_values("PTTGLI", PSK_LIST_TAG, list, start, n, values, psk_fmt_ints(values, *n > 0 ? *n : 0));
}

void PTRLLI(const int* list, const int* start, const int* n, const double* values, int* ifail) {
  *ifail = put_values("PTRLLI", PSK_LIST_REAL, list, start, n, values, psk_fmt_reals(values, *n > 0 ? *n : 0));
}

// Shared body of the GT*LI routines. Reading is looser than writing: integer and tag lists can
// each be read as the other, while put_values demands the exact type. On failure, values is left
// untouched.
template <class T>
static int get_values(const char* name, int type, const int* list, const int* start, const int* n, T* values) {
  const PskFaultRule* rule = psk_begin(name);
  int code = 0;
  PskRecord* r = live_list(*list);
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!r) {
    code = PSK_DEAD_TAG;
  } else if (r->list_type != type && !(type == PSK_LIST_INT && r->list_type == PSK_LIST_TAG) &&
             !(type == PSK_LIST_TAG && r->list_type == PSK_LIST_INT)) {
    code = PSK_BAD_PARAMETER;
  } else {
    size_t length = type == PSK_LIST_REAL ? r->more().reals.size() : r->more().ints.size();
    // The sign tests come first so that the cast never sees a negative number. With 5 values,
    // start 4 and n 2 end at 5 and pass, while n 3 ends at 6 and is refused.
    if (*start < 1 || *n < 0 || static_cast<size_t>(*start - 1 + *n) > length) {
      code = PSK_BAD_PARAMETER;
    } else {
      for (int i = 0; i < *n; ++i) {
        if constexpr (std::is_same<T, double>::value)
          values[i] = r->more().reals[*start - 1 + i];
        else
          values[i] = r->more().ints[*start - 1 + i];
      }
    }
  }
  code = psk_finish(rule, code);
  PSK_LOG(name, std::to_string(*list) + " " + std::to_string(*start) + " " + std::to_string(*n), code);
  return code;
}

void GTINLI(const int* list, const int* start, const int* n, int* values, int* ifail) {
  *ifail = get_values("GTINLI", PSK_LIST_INT, list, start, n, values);
}

void GTTGLI(const int* list, const int* start, const int* n, int* values, int* ifail) {
  *ifail = get_values("GTTGLI", PSK_LIST_TAG, list, start, n, values);
}

void GTRLLI(const int* list, const int* start, const int* n, double* values, int* ifail) {
  *ifail = get_values("GTRLLI", PSK_LIST_REAL, list, start, n, values);
}

// Appends the second list's values to the first and leaves the second as it was; both must have
// exactly the same type.
void CCLIST(const int* list, const int* list_to_append, int* ifail) {
  const PskFaultRule* rule = psk_begin("CCLIST");
  int code = 0;
  PskRecord* a = live_list(*list);
  PskRecord* b = live_list(*list_to_append);
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!a || !b) {
    code = PSK_DEAD_TAG;
  } else if (a->list_type != b->list_type) {
    code = PSK_BAD_PARAMETER;
  } else {
    // Copies are taken before the edit because both tags may name one list, and inserting a
    // vector's own range into itself is undefined. Joining a list of 7, 8 to itself gives 7, 8, 7,
    // 8.
    std::vector<int> ints = b->more().ints;
    std::vector<double> reals = b->more().reals;
    PskRecordMore& w = psk_modify(*list).edit_more();
    w.ints.insert(w.ints.end(), ints.begin(), ints.end());
    w.reals.insert(w.reals.end(), reals.begin(), reals.end());
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("CCLIST", std::to_string(*list) + " " + std::to_string(*list_to_append), *ifail);
}

// The count stays 0 on failure, so only ifail tells an empty list from a dead tag.
void COLIST(const int* list, int* count, int* ifail) {
  *count = 0;
  const PskFaultRule* rule = psk_begin("COLIST");
  int code = 0;
  PskRecord* r = live_list(*list);
  if (psk_injected(rule))
    code = rule->ifail;
  else if (!r)
    code = PSK_DEAD_TAG;
  else
    *count = static_cast<int>(r->list_type == PSK_LIST_REAL ? r->more().reals.size() : r->more().ints.size());
  *ifail = psk_finish(rule, code);
  PSK_LOG("COLIST", std::to_string(*list), *ifail, std::to_string(*count));
}
