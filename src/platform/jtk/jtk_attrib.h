// Attributes of the JT toolkit stand-in: transforms, materials, properties and texture images.
// Attributes are attached to nodes and shapes; a material with state 2 stays shared, so one
// material object may sit on many nodes.
#pragma once

#include "platform/jtk/jtk_entity.h"
#include "platform/jtk/jtk_string.h"

class JtkAttrib : public JtkEntity {
 public:
  static const int classTypeID = JtkATTRIB;
  bool isOfType(int t) const override { return t == JtkATTRIB || JtkEntity::isOfType(t); }
  // Field-inheritance state (2: shared, attached unchanged wherever it is used).
  void setState(int state) { state_ = state; }
  int getState() const { return state_; }

 protected:
  int state_ = 0;
};

// A 4x4 placement in the row-vector convention: translation in elements 12, 13, 14.
class JtkTransform : public JtkAttrib {
 public:
  static const int classTypeID = JtkTRANSFORM;
  int typeID() const override { return JtkTRANSFORM; }
  bool isOfType(int t) const override { return t == JtkTRANSFORM || JtkAttrib::isOfType(t); }
  // Copies the 16 values out (row-major).
  void getTElements(float out[16]) const;
  const double* elements() const { return m_; }
  // Replaces the 16 values; returns 0 (and changes nothing) on null or non-finite input.
  int setTElements(const float in[16]);
  bool isIdentity() const;

 private:
  friend class JtkEntityFactory;
  JtkTransform();
  double m_[16];
};

struct JtkColour {
  float rgba[4] = {0, 0, 0, 1};
  bool set = false;
};

class JtkMaterial : public JtkAttrib {
 public:
  static const int classTypeID = JtkMATERIAL;
  int typeID() const override { return JtkMATERIAL; }
  bool isOfType(int t) const override { return t == JtkMATERIAL || JtkAttrib::isOfType(t); }
  ~JtkMaterial() override;

  void setName(const JtkString& name) { name_ = name; }
  JtkString getName() const { return name_; }
  // Colours are r, g, b, a in 0..1. The trailing ints are the caller's colour-source codes
  // ((0,0) base colour, (3,3) diffuse colour); they are kept, not interpreted.
  int setDiffuseColour(const float rgba[4], int source = 0, int source2 = 0);
  int setAmbientColour(const float rgba[4], int source = 0);
  int setSpecularColour(const float rgba[4], int source = 0);
  int setEmissionColour(const float rgba[4], int source = 0);
  // Shininess 0..128; a negative value means "not given" and leaves the default (15).
  int setShininess(float shininess);
  const JtkColour& diffuse() const { return diffuse_; }
  const JtkColour& ambient() const { return ambient_; }
  const JtkColour& specular() const { return specular_; }
  const JtkColour& emission() const { return emission_; }
  float shininess() const { return shininess_; }
  int diffuseSource(int k) const { return k == 0 ? diffuse_source_[0] : diffuse_source_[1]; }

  // Binds the material as an override to the occurrence that `path` names (a list of nodes from
  // the root down; the last one takes the material). 1 on success, 0 for a null or empty path or
  // one that does not end in a node.
  int bindOverride(class JtkEntityList* path);

  // Properties of the material itself (such as its GUMID); the material takes a reference.
  int addAttrib(class JtkProperty* property);
  int numProperties() const { return (int)properties_.size(); }
  JtkProperty* getProperty(int i) const;

 private:
  friend class JtkEntityFactory;
  JtkMaterial() = default;
  JtkString name_;
  JtkColour diffuse_, ambient_, specular_, emission_;
  int diffuse_source_[2] = {0, 0};
  float shininess_ = 15.0f;
  std::vector<JtkProperty*> properties_;
};

struct JtkDate {
  short year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// A key/value pair attached to a node. Values are text, integer, float or date.
class JtkProperty : public JtkAttrib {
 public:
  enum ValueType { STRING = 1, INTEGER = 2, FLOAT = 3, DATE = 4 };
  static const int classTypeID = JtkPROPERTY;
  int typeID() const override { return JtkPROPERTY; }
  bool isOfType(int t) const override { return t == JtkPROPERTY || JtkAttrib::isOfType(t); }

  JtkString getKey() const { return key_; }
  ValueType getValueType() const { return type_; }
  JtkString getStringValue() const { return text_; }
  int getIntValue() const { return int_value_; }
  float getFloatValue() const { return float_value_; }
  JtkDate getDateValue() const { return date_; }
  // The two flags given at creation (inheritance to instances, visibility).
  int getInherit() const { return inherit_; }
  int getVisible() const { return visible_; }
  // Option setting: 1 instance property, 2 hidden, 3 measurement units.
  void setOption(int option) { option_ = option; }
  int getOption() const { return option_; }
  // The value as text (integers and floats in C notation, dates as Y-M-D h:m:s).
  std::string valueText() const;

 private:
  friend class JtkEntityFactory;
  JtkProperty() = default;
  JtkString key_, text_;
  ValueType type_ = STRING;
  int int_value_ = 0;
  float float_value_ = 0;
  JtkDate date_;
  int inherit_ = 0, visible_ = 1, option_ = 0;
};

class JtkTexImageDescription : public JtkEntity {
 public:
  int typeID() const override { return JtkTEXIMAGEDESCRIPTION; }
  JtkString getPath() const { return path_; }
  bool isDefault() const { return path_.isEmpty(); }

 private:
  friend class JtkEntityFactory;
  JtkTexImageDescription() = default;
  JtkString path_;
};

class JtkTexImage : public JtkAttrib {
 public:
  int typeID() const override { return JtkTEXIMAGE; }
  bool isOfType(int t) const override { return t == JtkTEXIMAGE || JtkAttrib::isOfType(t); }
  ~JtkTexImage() override;
  int getTextureType() const { return texture_type_; }
  void setImageNumber(int n) { image_number_ = n; }
  int getImageNumber() const { return image_number_; }
  // Takes a reference on the description (a null clears it).
  void setDescription(JtkTexImageDescription* description);
  JtkTexImageDescription* getDescription() const { return description_; }
  void setCode(int code) { code_ = code; }
  int getCode() const { return code_; }

 private:
  friend class JtkEntityFactory;
  JtkTexImage() = default;
  int texture_type_ = 0, image_number_ = 0, code_ = 0;
  JtkTexImageDescription* description_ = nullptr;
};
