// Transforms, materials, properties and texture images.
#include "platform/jtk/jtk_attrib.h"

#include <cmath>
#include <cstdio>

#include "platform/jtk/jtk_tables.h"

// Stores and checks the values of attributes, and manages the references between them. Setters
// that reject their input report it through jtk_report_error and return 0, and an accepted value
// gives 1. Properties and image descriptions are shared by reference count: the holder takes a
// reference when it stores one and drops it on replacement or destruction. A new transform is the
// identity, with ones at indices 0, 5, 10 and 15.
JtkTransform::JtkTransform() {
  for (int i = 0; i < 16; ++i) m_[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void JtkTransform::getTElements(float out[16]) const {
  if (!out) {
    jtk_report_error("JtkTransform::getTElements: null output array");
    return;
  }
  for (int i = 0; i < 16; ++i) out[i] = (float)m_[i];
}

int JtkTransform::setTElements(const float in[16]) {
  if (!in) {
    jtk_report_error("JtkTransform::setTElements: null array");
    return 0;
  }
  // The whole array is checked before the first value is stored, so a rejected matrix leaves the
  // old one intact.
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(in[i])) {
      jtk_report_error("JtkTransform::setTElements: element %d is not finite", i);
      return 0;
    }
  for (int i = 0; i < 16; ++i) m_[i] = in[i];
  return 1;
}

// Compares exactly, with no tolerance: a matrix with rounding noise in a single element is not an
// identity.
bool JtkTransform::isIdentity() const {
  for (int i = 0; i < 16; ++i)
    if (m_[i] != ((i % 5 == 0) ? 1.0 : 0.0)) return false;
  return true;
}

static int set_colour(JtkColour& colour, const float rgba[4], const char* what) {
  if (!rgba) {
    jtk_report_error("JtkMaterial::%s: null colour", what);
    return 0;
  }
  for (int k = 0; k < 4; ++k) colour.rgba[k] = rgba[k];
  colour.set = true;
  return 1;
}

JtkMaterial::~JtkMaterial() {
  for (JtkProperty* p : properties_) jtk_drop(p);
}

int JtkMaterial::setDiffuseColour(const float rgba[4], int source, int source2) {
  diffuse_source_[0] = source;
  diffuse_source_[1] = source2;
  return set_colour(diffuse_, rgba, "setDiffuseColour");
}
int JtkMaterial::setAmbientColour(const float rgba[4], int) { return set_colour(ambient_, rgba, "setAmbientColour"); }
int JtkMaterial::setSpecularColour(const float rgba[4], int) { return set_colour(specular_, rgba, "setSpecularColour"); }
int JtkMaterial::setEmissionColour(const float rgba[4], int) { return set_colour(emission_, rgba, "setEmissionColour"); }

int JtkMaterial::setShininess(float shininess) {
  // The negated test also catches NaN, for which the comparison is false; a plain "shininess < 0"
  // would let it through.
  if (!(shininess >= 0)) return 1;  // "not given": keep the default
  shininess_ = shininess > 128 ? 128 : shininess;
  return 1;
}

int JtkMaterial::addAttrib(JtkProperty* property) {
  if (!property) {
    jtk_report_error("JtkMaterial::addAttrib: null property");
    return 0;
  }
  // One reference is taken per entry in the list, matching the one drop per entry in the
  // destructor.
  property->ref();
  properties_.push_back(property);
  return 1;
}

JtkProperty* JtkMaterial::getProperty(int i) const {
  return (i >= 0 && i < (int)properties_.size()) ? properties_[i] : nullptr;
}

std::string JtkProperty::valueText() const {
  char text[64];
  switch (type_) {
    case STRING: return text_.str();
    case INTEGER: snprintf(text, sizeof text, "%d", int_value_); return text;
    // Nine significant digits are enough to read the same float back from the text.
    case FLOAT: snprintf(text, sizeof text, "%.9g", (double)float_value_); return text;
    case DATE:
      snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date_.year, date_.month, date_.day,
               date_.hour, date_.minute, date_.second);
      return text;
  }
  return std::string();
}

JtkTexImage::~JtkTexImage() { jtk_drop(description_); }

void JtkTexImage::setDescription(JtkTexImageDescription* description) {
  // The new reference is taken before the old one is dropped, so setting the description already
  // held cannot destroy it in between.
  if (description) description->ref();
  jtk_drop(description_);
  description_ = description;
}

int JtkMaterial::bindOverride(JtkEntityList* path) {
  JtkEntity* last = path && path->count() > 0 ? path->at(path->count() - 1) : nullptr;
  // Only the last entry is examined; its type check is what makes the static_cast below valid.
  if (!last || !last->isOfType(JtkHIERARCHY)) {
    jtk_report_error("JtkMaterial::bindOverride: %s", last ? "the path does not end in a node" : "empty path");
    return 0;
  }
  static_cast<JtkHierarchy*>(last)->setOverrideMaterial(this);
  return 1;
}
