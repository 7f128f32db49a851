// Attribute definitions and attributes: find by name, define, attach. Definitions are session
// wide and outside the roll-back journal; attributes follow their owner.
#include <algorithm>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_records.h"

// Looks up, creates and attaches attributes, reporting each outcome as an ifail. Each routine
// calls psk_begin, does its work only if no injected fault takes its place, then passes the code
// through psk_finish before logging. A definition made by CRATDF is found again by ENDFNM, and its
// tag goes to CREATT, which checks the owner against the definition's stored rules before it links
// the new attribute to the owner.
static int find_attdef(const std::string& name) { return psk_find_attdef(name); }

// A name that is not defined is no failure: ifail stays 0 and the caller must test the tag for 0.
void ENDFNM(const int* name_length, const char* name, int* attdef, int* ifail) {
  *attdef = 0;
  const PskFaultRule* rule = psk_begin("ENDFNM");
  int code = 0;
  std::string text(name, static_cast<size_t>(std::max(*name_length, 0)));
  if (psk_injected(rule))
    code = rule->ifail;
  else
    *attdef = find_attdef(text);
  *ifail = psk_finish(rule, code);
  PSK_LOG("ENDFNM", "\"" + text + "\"", *ifail, std::to_string(*attdef));
}

void CRATDF(const int* name_length, const char* name, const int* n_keys, const int* keys,
            const int* key_lists, int* attdef, int* ifail) {
  *attdef = 0;
  const PskFaultRule* rule = psk_begin("CRATDF");
  int code = 0;
  std::string text(name, static_cast<size_t>(std::max(*name_length, 0)));
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (text.empty()) {
    code = PSK_BAD_PARAMETER;
  } else if (find_attdef(text)) {
    code = PSK_DUPLICATE_ITEM;
  } else {
    int att_class = PSK_ATTCLASS_MULTI;
    std::vector<int> owners, fields;
    // Keys and lists run in pairs, and a repeated key overwrites the earlier value. With no keys
    // the definition is multi-valued, has no owner restriction and no fields.
    for (int k = 0; k < *n_keys && code == 0; ++k) {
      PskRecord* list = psk_live(key_lists[k]);
      if (!list || list->cls != PSK_CLASS_LIST) {
        code = PSK_DEAD_TAG;
      } else if (keys[k] == PSK_ATTKEY_CLASS && !list->more().ints.empty()) {
        att_class = list->more().ints[0];
      } else if (keys[k] == PSK_ATTKEY_OWNERS) {
        owners = list->more().ints;
      } else if (keys[k] == PSK_ATTKEY_FIELDS) {
        fields = list->more().ints;
      } else {
        code = PSK_BAD_PARAMETER;
      }
    }
    if (code == 0) {
      PskRecord& r = psk_create(PSK_CLASS_ATTDEF);
      psk_set_attdef(r, text, att_class, owners, fields);
      *attdef = r.tag;
    }
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("CRATDF", "\"" + text + "\"", *ifail, std::to_string(*attdef));
}

void CREATT(const int* entity, const int* attdef, const int* n_ints, const int* ints,
            const int* n_reals, const double* reals, const int* n_strings,
            const int* string_lengths, const char* text, int* ifail) {
  const PskFaultRule* rule = psk_begin("CREATT");
  int code = 0;
  PskRecord* owner = psk_live(*entity);
  PskRecord* def = psk_live(*attdef);
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!owner || !def || def->cls != PSK_CLASS_ATTDEF) {
    code = PSK_DEAD_TAG;
  } else if (*n_ints < 0 || *n_reals < 0 || *n_strings < 0) {
    // An empty owner list lets an entity of any class carry the attribute.
    code = PSK_BAD_PARAMETER;
  } else if (!psk_attdef_fields(*def).owner_classes.empty() &&
             std::find(psk_attdef_fields(*def).owner_classes.begin(), psk_attdef_fields(*def).owner_classes.end(),
                       owner->cls) == psk_attdef_fields(*def).owner_classes.end()) {
    code = PSK_BAD_ATTRIBUTE;
  } else {
    bool single = psk_attdef_fields(*def).att_class == PSK_ATTCLASS_SINGLE;
    // Only a single-valued definition is refused a second time on the same owner; tags that are no
    // longer live do not count.
    for (int a : owner->more().attribs)
      if (PskRecord* x = psk_live(a); x && single && x->attdef == *attdef) code = PSK_BAD_ATTRIBUTE;
    if (code == 0) {
      PskRecord& r = psk_create(PSK_CLASS_ATTRIBUTE);
      r.attdef = *attdef;
      r.edit_more().owner_entity = *entity;
      r.edit_more().ints.assign(ints, ints + *n_ints);
      r.edit_more().reals.assign(reals, reals + *n_reals);
      // The strings lie end to end in text with no separators. Lengths 3, 0, 2 give characters 0
      // to 2, an empty string, then characters 3 and 4.
      size_t at = 0;
      for (int i = 0; i < *n_strings; ++i) {
        size_t len = static_cast<size_t>(std::max(string_lengths[i], 0));
        r.edit_more().strings.emplace_back(text + at, len);
        at += len;
      }
      int tag = r.tag;
      psk_modify(*entity, false).edit_more().attribs.push_back(tag);
    }
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("CREATT",
          std::to_string(*entity) + " " + std::to_string(*attdef) + " " + psk_fmt_ints(ints, std::max(*n_ints, 0)) +
              " " + psk_fmt_reals(reals, std::max(*n_reals, 0)),
          *ifail);
}
