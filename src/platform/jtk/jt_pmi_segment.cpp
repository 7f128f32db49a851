// Serialisation of the PMI Manager Meta Data element (PMI version 8): the entity lists, then
// associations, user attributes, the string table, model views, generic entities and the
// CAD-tag flag. Every list is an I32 count and its records; little-endian, no padding.
#include "platform/jtk/jt_pmi_segment.h"

#include <cstring>

namespace {

// Element version of the JT 9.x PMI Manager element and the reserved word after the PMI
// version, as the reference writer sets them.
const int16_t kPmiElementVersion = 2;
const int16_t kPmiReserved = -1;
// Bit layout of an association end word.
const uint32_t kEndIdMask = 0x00ffffffu, kEndTypeMask = 0x7fu;
// The id fills bits 0 to 23, the type bits 24 to 30 and the flag bit 31, so the fields never
// overlap.
const int kEndTypeShift = 24;
const uint32_t kEndIndirect = 0x80000000u;

// Compares bit patterns, not values: 0.0 and -0.0 differ, while a NaN equals a NaN with the same
// bits. Plain == on single floats and float vectors does the opposite.
bool same_floats(const float* a, const float* b, int n) { return memcmp(a, b, sizeof(float) * (size_t)n) == 0; }

// The count is in elements, not bytes. An empty vector still writes its zero count.
void write_i16s(JtByteWriter& out, const std::vector<int16_t>& v) {
  out.i32((int32_t)v.size());
  for (int16_t x : v) out.i16(x);
}

void write_f32s(JtByteWriter& out, const std::vector<float>& v) {
  out.i32((int32_t)v.size());
  for (float x : v) out.f32(x);
}

// The flag byte tells a reader whether 36 bytes of frame follow or the text height comes at once:
// a base takes 46 bytes with a frame and 10 without.
void write_base(JtByteWriter& out, const JtPMIBase& b) {
  out.i32(b.user_label);
  out.u8(b.has_frame ? 1 : 0);
  if (b.has_frame)
    for (float x : b.frame) out.f32(x);
  out.f32(b.text_height);
  out.u8(1);  // valid flag
}

void write_2d(JtByteWriter& out, const JtPMI2D& d) {
  write_base(out, d.base);
  out.i32((int32_t)d.texts.size());
  for (const JtPMIText2D& t : d.texts) {
    out.i32(t.string_id);
    out.i32(t.font);
    out.i32(0);    // reserved
    out.f32(0.f);  // reserved
    for (float x : t.box) out.f32(x);
    write_i16s(out, t.segments);
    // The coordinates are left out when there are no segment indices: readers take the
    // next word as the next record then.
    if (!t.segments.empty()) write_f32s(out, t.coords);
  }
  // Unlike the coordinates of a text, all three counts are written even when there are no
  // segments, so an entity without polylines ends in three zero counts.
  write_i16s(out, d.polylines.segments);
  write_i16s(out, d.polylines.types);
  write_f32s(out, d.polylines.coords);
}

void write_3d(JtByteWriter& out, const JtPMI3D& d) {
  write_base(out, d.base);
  out.i32(d.string_id);
  out.i16(d.dimensionality);
  write_i16s(out, d.segments);
  write_f32s(out, d.coords);
}

void write_point_frame(JtByteWriter& out, const JtPMIPointFrame& p) {
  write_3d(out, p.data);
  for (float x : p.frame) out.f32(x);
}

template <class T, class F>
void write_list(JtByteWriter& out, const std::vector<T>& list, F write_one) {
  out.i32((int32_t)list.size());
  for (const T& item : list) write_one(out, item);
}

}  // namespace

// Frame contents matter only when both records have one: an absent frame is never written, so
// leftover values must not make two records differ.
bool JtPMIBase::operator==(const JtPMIBase& o) const {
  return user_label == o.user_label && has_frame == o.has_frame && (!has_frame || same_floats(frame, o.frame, 9)) &&
         text_height == o.text_height;
}

bool JtPMIText2D::operator==(const JtPMIText2D& o) const {
  return string_id == o.string_id && font == o.font && same_floats(box, o.box, 6) && segments == o.segments &&
         coords == o.coords;
}

bool JtPMIPointFrame::operator==(const JtPMIPointFrame& o) const {
  return data == o.data && same_floats(frame, o.frame, 12);
}

bool JtPMICoordinateSystem::operator==(const JtPMICoordinateSystem& o) const {
  return name_id == o.name_id && same_floats(frame, o.frame, 9);
}

bool JtPMIModelViewRecord::operator==(const JtPMIModelViewRecord& o) const {
  return same_floats(eye_direction, o.eye_direction, 3) && angle == o.angle &&
         same_floats(eye_position, o.eye_position, 3) && same_floats(target, o.target, 3) &&
         same_floats(view_angle, o.view_angle, 3) && viewport_diameter == o.viewport_diameter &&
         active == o.active && view_id == o.view_id && name_id == o.name_id;
}

// Masking keeps an oversized id out of the type bits but cuts it: 0x01000005 would be packed as 5,
// so ids have to fit 24 bits beforehand. Id 5, type 3, indirect gives 0x83000005.
uint32_t jt_pmi_pack_end(const JtPMIAssociationEnd& end) {
  return ((uint32_t)end.id & kEndIdMask) | (((uint32_t)end.type & kEndTypeMask) << kEndTypeShift) |
         (end.indirect ? kEndIndirect : 0u);
}

// Undoes the packing for ids 0 to 0xffffff and types 0 to 127. The id is not sign-extended, so a
// packed -1 comes back as 16777215.
JtPMIAssociationEnd jt_pmi_unpack_end(uint32_t word) {
  JtPMIAssociationEnd end;
  end.id = (int32_t)(word & kEndIdMask);
  end.type = (int32_t)((word >> kEndTypeShift) & kEndTypeMask);
  end.indirect = (word & kEndIndirect) != 0;
  return end;
}

// An id is the text's position in strings, so entries must not be removed or reordered once ids
// are handed out. index_ knows only texts added here; one pushed straight into strings would get a
// second entry. "A", "B", "A" on an empty table return 0, 1, 0.
int32_t JtPMIData::string_id(const std::string& text) {
  auto it = index_.find(text);
  if (it != index_.end()) return it->second;
  const int32_t id = (int32_t)strings.size();
  strings.push_back(text);
  index_.emplace(text, id);
  return id;
}

// The default id of -1 gives null. The pointer is into the vector, so a later string_id call that
// adds a text can invalidate it.
const std::string* JtPMIData::string_at(int32_t id) const {
  return id >= 0 && (size_t)id < strings.size() ? &strings[(size_t)id] : nullptr;
}

size_t JtPMIData::entity_count() const {
  return dimensions.size() + notes.size() + datum_feature_symbols.size() + datum_targets.size() +
         feature_control_frames.size() + line_welds.size() + spot_welds.size() + surface_finishes.size() +
         measurement_points.size() + locators.size() + reference_geometry.size() + design_groups.size() +
         coordinate_systems.size() + model_views.size() + generics.size();
}

// Nothing in the stream names a list, so a reader finds each by position alone: empty lists must
// still write a zero count, and the order is part of the format. The string table is written as it
// stands, so string_id calls for these records must be finished first.
void jt_pmi_write_element_data(const JtPMIData& pmi, JtByteWriter& out) {
  out.i16(kPmiElementVersion);
  out.i16(kJtPMIVersion);
  out.i16(kPmiReserved);
  write_list(out, pmi.dimensions, write_2d);
  write_list(out, pmi.notes, [](JtByteWriter& o, const JtPMINoteRecord& n) {
    write_2d(o, n.data);
    o.u32(n.url_flag);
  });
  write_list(out, pmi.datum_feature_symbols, write_2d);
  write_list(out, pmi.datum_targets, write_2d);
  write_list(out, pmi.feature_control_frames, write_2d);
  write_list(out, pmi.line_welds, write_2d);
  write_list(out, pmi.spot_welds, write_point_frame);
  write_list(out, pmi.surface_finishes, write_2d);
  write_list(out, pmi.measurement_points, write_point_frame);
  write_list(out, pmi.locators, write_2d);
  write_list(out, pmi.reference_geometry, write_3d);
  write_list(out, pmi.design_groups, [](JtByteWriter& o, const JtPMIDesignGroup& g) {
    o.i32(g.name_id);
    o.i32((int32_t)g.attributes.size());
    for (const JtPMIGroupAttribute& a : g.attributes) {
      o.i32(a.type);
      // The type decides the width, so it goes out first: a double takes 8 bytes, other values 4.
      // A string value (type 3) goes through integer as its table id.
      if (a.type == 2) o.f64(a.real);
      else o.i32(a.integer);
      o.i32(a.label_id);
      o.i32(a.description_id);
    }
  });
  write_list(out, pmi.coordinate_systems, [](JtByteWriter& o, const JtPMICoordinateSystem& c) {
    o.i32(c.name_id);
    for (float x : c.frame) o.f32(x);
  });
  write_list(out, pmi.associations, [](JtByteWriter& o, const JtPMIAssociation& a) {
    o.u32(jt_pmi_pack_end(a.source));
    o.u32(jt_pmi_pack_end(a.destination));
    o.i32(a.reason);
    o.i32(a.source_owner_id);
    o.i32(a.destination_owner_id);
  });
  write_list(out, pmi.user_attributes, [](JtByteWriter& o, const JtPMIUserAttribute& u) {
    o.i32(u.key_id);
    o.i32(u.value_id);
  });
  // String table: SbStrings (I32 byte count, 8-bit characters, no terminator).
  write_list(out, pmi.strings, [](JtByteWriter& o, const std::string& s) {
    o.i32((int32_t)s.size());
    o.bytes(s.data(), s.size());
  });
  // Nineteen 4-byte values make the 76 bytes: 14 floats, two reserved words, then three integers.
  write_list(out, pmi.model_views, [](JtByteWriter& o, const JtPMIModelViewRecord& v) {
    for (float x : v.eye_direction) o.f32(x);
    o.f32(v.angle);
    for (float x : v.eye_position) o.f32(x);
    for (float x : v.target) o.f32(x);
    for (float x : v.view_angle) o.f32(x);
    o.f32(v.viewport_diameter);
    o.f32(0.f);  // reserved
    o.i32(0);    // reserved
    o.i32(v.active);
    o.i32(v.view_id);
    o.i32(v.name_id);
  });
  write_list(out, pmi.generics, [](JtByteWriter& o, const JtPMIGeneric& g) {
    write_2d(o, g.data);
    o.i32((int32_t)g.properties.size());
    for (const JtPMIGenericProperty& p : g.properties) {
      // Keys and values are written in place as text, not as string table ids like the type names
      // below.
      o.mbstring(p.key);
      o.u32(p.key_hidden);
      o.mbstring(p.value);
      o.u32(p.value_hidden);
    }
    o.i32(g.type_name_id);
    o.i32(g.parent_type_name_id);
    o.u16(g.entity_type);
    o.u16(g.parent_type);
    o.u16(g.user_flags);
  });
  out.u32(0);  // no CAD tags
}
