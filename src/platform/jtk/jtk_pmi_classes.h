// The typed PMI classes of the JT toolkit stand-in. Every setter records its call on the entity
// (see JtkPMIEntity::record) with the visibility flag last; getters read the last recorded value.
// Sub-objects handed out (texts, outlines) belong to the entity that made them.
#pragma once

#include "platform/jtk/jtk_pmi.h"

// Setter shapes shared by the classes below.
#define JTK_PMI_I(name) int name(int value, int vis = 1) { return record(#name, {(double)value}, vis); }
#define JTK_PMI_D(name) int name(double value, int vis = 1) { return record(#name, {value}, vis); }
#define JTK_PMI_S(name) int name(const JtkString& text, int vis = 1) { return record(#name, {}, vis, {text.str()}); }
#define JTK_PMI_V3(name) int name(const double* xyz, int vis = 1) { return recordArray(#name, xyz, xyz ? 3 : 0, vis); }
#define JTK_PMI_RGB(name) \
  int name(const float* rgb, int vis = 1) { \
    return rgb ? record(#name, {rgb[0], rgb[1], rgb[2]}, vis) : recordArray(#name, nullptr, 1, vis); }
#define JTK_PMI_NI(name) int name(int index, int value, int vis = 1) { return record(#name, {(double)index, (double)value}, vis); }
#define JTK_PMI_ND(name) int name(int index, double value, int vis = 1) { return record(#name, {(double)index, value}, vis); }
#define JTK_PMI_NS(name) int name(int index, const JtkString& text, int vis = 1) { return record(#name, {(double)index}, vis, {text.str()}); }
#define JTK_PMI_NV3(name) \
  int name(int index, const double* xyz, int vis = 1) { \
    return xyz ? record(#name, {(double)index, xyz[0], xyz[1], xyz[2]}, vis) : recordArray(#name, nullptr, 1, vis); }
#define JTK_PMI_NRGB(name) \
  int name(int index, const float* rgb, int vis = 1) { \
    return rgb ? record(#name, {(double)index, rgb[0], rgb[1], rgb[2]}, vis) : recordArray(#name, nullptr, 1, vis); }

// An outline drawn around a PMI text.
class JtkPMIOutline : public JtkPMIEntity {
 public:
  JTK_PMI_I(setType)
  JTK_PMI_I(setStyle)
  JTK_PMI_D(setThickness)
  JTK_PMI_S(setColour)  // colour as the caller's text form ("0x..."), kept as given
  JTK_PMI_I(setVisible)
  int setWidth(int kind, double width, int vis = 1) { return record("setWidth", {(double)kind, width}, vis); }

 private:
  friend class JtkPMIText;
  JtkPMIOutline() : JtkPMIEntity(0) {}
};

// A text block of items (runs of characters with their own format).
class JtkPMIText : public JtkPMIEntity {
 public:
  // Appends an item; returns its index.
  int addItem(const JtkString& text, int vis = 1);
  int numItems() const { return (int)items_.size(); }
  // The item's text (empty outside the range).
  JtkString getItemString(int index) const;
  JTK_PMI_NI(setItemFormat)
  JTK_PMI_ND(setItemTextHeight)
  JTK_PMI_NS(setItemFont)
  JTK_PMI_NI(setItemBold)
  JTK_PMI_ND(setItemSpaceFactor)
  JTK_PMI_ND(setItemLineFactor)
  JTK_PMI_NI(setItemItalic)
  JTK_PMI_ND(setItemItalicAngle)
  JTK_PMI_NS(setItemTextColour)
  JTK_PMI_ND(setItemTextAspect)
  JTK_PMI_NI(setItemSymbol)
  JTK_PMI_NS(setItemLanguage)
  JTK_PMI_ND(setItemTextThickness)
  JTK_PMI_NI(setItemUnderline)
  int setTextHeight(double height, int vis = 1) { text_height_ = height; return record("setTextHeight", {height}, vis); }
  double getTextHeight() const { return text_height_; }
  // A new outline owned by this text.
  JtkPMIOutline* addOutline();
  int numOutlines() const { return (int)outlines_.size(); }
  JtkPMIOutline* getOutline(int i) const { return i >= 0 && i < numOutlines() ? outlines_[i] : nullptr; }

 private:
  friend class JtkPMIAnnotationBase;
  JtkPMIText() : JtkPMIEntity(0) {}
  std::vector<std::string> items_;
  std::vector<JtkPMIOutline*> outlines_;
  double text_height_ = 0;
};

class JtkPMIGenericEntity : public JtkPMIEntity {
 public:
  JTK_PMI_I(setVisualValidity)

 protected:
  using JtkPMIEntity::JtkPMIEntity;
};

class JtkPMIVisualEntity : public JtkPMIGenericEntity {
 public:
  // Frame from three points: origin, a point on the x axis, a point on the y axis.
  int setVisualFrame(const double* origin, const double* x_point, const double* y_point, int vis = 1);
  int setVisualTextHeight(double height, int vis = 1) { text_height_ = height; return record("setVisualTextHeight", {height}, vis); }
  double getVisualTextHeight() const { return text_height_; }
  int setShowFlatToScreenOnly(int flag, int vis = 1) { flat_ = flag; return record("setShowFlatToScreenOnly", {(double)flag}, vis); }
  int getShowFlatToScreenOnly() const { return flat_; }
  // Polylines: `n_index` cumulative end positions (point counts) in `indices`, `n_styles` style
  // values, points of `dimension` doubles (indices[n_index - 1] points). The trailing arguments
  // are reserved and may be null. 1 on success.
  int setVisualPolylines(int dimension, int n_index, int n_styles, const int* indices, const int* styles,
                         const double* points, const void* reserved1 = nullptr, const void* reserved2 = nullptr,
                         int reserved3 = 3, const void* reserved4 = nullptr, const void* reserved5 = nullptr,
                         int vis = 1);
  // Polygons: `n_offsets` polygon offsets into `indices`, `n_vertices` points of `dimension`
  // doubles in `coords`. Flags and trailing arrays are reserved. 1 on success.
  int setVisualPolygonData(int dimension, int n_offsets, int kind, int n_vertices, const int* counts,
                           const int* offsets, const int* indices, bool flag1, bool flag2, bool flag3,
                           const double* coords, const void* reserved1 = nullptr, const void* reserved2 = nullptr,
                           const void* reserved3 = nullptr, const void* reserved4 = nullptr, int vis = 1);
  // A text placed with six doubles (origin and direction), in a glyph set.
  int addVisualTextData(const JtkString& text, const double* placement, int set_index, double reserved = 0.0,
                        int vis = 0);
  // One text drawn in strokes: its string, font, insertion point and glyph polylines in model
  // space (`n_ends` cumulative end counts starting with 0, then ends[n_ends - 1] points of three
  // doubles). 1 on success, 0 (reported) for null or decreasing arguments.
  int addVisualTextStrokes(const JtkString& text, int font, const double* origin, int n_ends, const int* ends,
                           const double* points, int vis = 1);

 protected:
  using JtkPMIGenericEntity::JtkPMIGenericEntity;
  double text_height_ = 0;
  int flat_ = 0;
};

// Annotation base shared by dimensions, notes, frames, datums, finishes and welds.
class JtkPMIAnnotationBase : public JtkPMIVisualEntity {
 public:
  int numLeaders() const { return n_leaders_; }
  // Appends a leader; returns its index.
  int addLeader(int vis = 1) { record("addLeader", {}, vis); return n_leaders_++; }
  int setLeaderReference(int leader, JtkPMIReference* target, int vis = 1);
  JTK_PMI_NRGB(setLeaderColour)
  JTK_PMI_NS(setLeaderColour)  // colour as the PMI colour text ("0x00BBGGRR")
  JTK_PMI_NV3(setLeaderTerminator)  // the point the leader ends at
  JTK_PMI_ND(setLeaderLineThickness)
  JTK_PMI_NI(setLeaderLineType)
  JTK_PMI_ND(setLeaderStubLength)
  JTK_PMI_NI(setLeaderStubDirection)  // 0 the stub points left of the text, 1 right
  JTK_PMI_ND(setLeaderRadiusToCentre)
  JTK_PMI_ND(setLeaderDotDiameter)
  JTK_PMI_ND(setLeaderLineTextGap)
  JTK_PMI_ND(setLeaderArrowAngle)
  JTK_PMI_ND(setLeaderArrowLength)
  JTK_PMI_NI(setLeaderArrowPlacement)
  JTK_PMI_ND(setLeaderArrowLineThickness)
  JTK_PMI_NI(setLeaderArrowLineType)
  JTK_PMI_NRGB(setLeaderArrowColour)
  JTK_PMI_NS(setLeaderArrowColour)
  JTK_PMI_NI(setLeaderArrowType)
  JTK_PMI_NRGB(setLeaderExtensionLineColour)
  JTK_PMI_NS(setLeaderExtensionLineColour)
  JTK_PMI_ND(setLeaderExtensionLineExtension)
  JTK_PMI_NI(setLeaderExtensionLineType)
  JTK_PMI_ND(setLeaderExtensionLineGap)
  JTK_PMI_ND(setLeaderExtensionLineThickness)
  JTK_PMI_I(setAttachmentType)
  JTK_PMI_D(setTextAspect)
  JTK_PMI_D(setTextHeight)
  JTK_PMI_D(setLineFactor)
  JTK_PMI_D(setSpaceFactor)
  JTK_PMI_RGB(setTextColour)
  JTK_PMI_S(setTextColour)
  JTK_PMI_D(setTextThickness)
  JTK_PMI_I(setJustification)
  JTK_PMI_V3(setTextOrigin)
  JTK_PMI_V3(setTextDirection)
  JTK_PMI_I(setAccountabilityId)
  JTK_PMI_I(setCommaAsDecimal)
  JTK_PMI_I(setUnits)  // 0 m, 1 mm, 2 in
  JTK_PMI_I(setBlanked)
  JTK_PMI_I(setBold)
  JTK_PMI_I(setItalic)
  JTK_PMI_S(setFont)
  JTK_PMI_I(setStandard)

 protected:
  using JtkPMIVisualEntity::JtkPMIVisualEntity;
  // A new text owned by this entity, recorded under `op` with its slot number.
  JtkPMIText* newText(const char* op, int slot, int vis);
  int n_leaders_ = 0;
};

class JtkPMIAnnotation : public JtkPMIAnnotationBase {
 protected:
  using JtkPMIAnnotationBase::JtkPMIAnnotationBase;
};

class JtkPMINote : public JtkPMIAnnotation {
 public:
  JtkPMIText* addText(int vis = 1) { return newText("addText", n_texts_++, vis); }
  JTK_PMI_S(setIdentifier)
  JTK_PMI_S(setRevision)

 private:
  friend class JtkEntityFactory;
  using JtkPMIAnnotation::JtkPMIAnnotation;
  int n_texts_ = 0;
};

class JtkPMIDatumFeatureSymbol : public JtkPMIAnnotation {
 public:
  JTK_PMI_S(setLabel)
  JTK_PMI_I(setIndividuallyApplied)

 private:
  friend class JtkEntityFactory;
  using JtkPMIAnnotation::JtkPMIAnnotation;
};

class JtkPMIDatumTarget : public JtkPMIAnnotation {
 public:
  JTK_PMI_S(setLabel)
  JTK_PMI_I(setIndex)
  JTK_PMI_D(setInnerDiameter)
  JTK_PMI_I(setType)  // 3 circular, 4 other
  JTK_PMI_D(setDiameter)
  JTK_PMI_D(setLength)
  JTK_PMI_D(setWidth)
  JTK_PMI_I(setMovable)

 private:
  friend class JtkEntityFactory;
  using JtkPMIAnnotation::JtkPMIAnnotation;
};

class JtkPMIFeatureControlFrame : public JtkPMIAnnotation {
 public:
  JTK_PMI_I(setCharacteristic)
  JTK_PMI_I(setAllAround)
  JTK_PMI_I(setMaxBonus)
  JTK_PMI_I(setProfileType)
  JTK_PMI_D(setProfileValue)
  // Appends a tolerance compartment; returns its index.
  int addToleranceCompartment(int vis = 1) { record("addToleranceCompartment", {}, vis); return n_compartments_++; }
  JTK_PMI_NS(setToleranceCompartmentValue)
  JTK_PMI_NI(setToleranceCompartmentPrecision)
  JTK_PMI_NI(setToleranceCompartmentZoneShape)
  JTK_PMI_NI(setToleranceCompartmentModifier)
  JTK_PMI_NI(setToleranceCompartmentProjected)
  JTK_PMI_NS(setToleranceCompartmentProjectedValue)
  JTK_PMI_NI(setToleranceCompartmentTangentPlane)
  JTK_PMI_NI(setToleranceCompartmentUnequal)
  JTK_PMI_NI(setToleranceCompartmentUnequalDisplay)
  JTK_PMI_NS(setToleranceCompartmentUnequalValue)
  int addToleranceCompartmentStatistical(int c, int vis = 1) { return record("addToleranceCompartmentStatistical", {(double)c}, vis); }
  int addToleranceCompartmentFreeState(int c, int vis = 1) { return record("addToleranceCompartmentFreeState", {(double)c}, vis); }
  // Appends a datum group to compartment c; returns the group's index.
  int addToleranceCompartmentDatum(int c, int vis = 1);
  int setToleranceCompartmentDatumLabel(int c, int g, int k, const JtkString& label, int vis = 1) {
    return record("setToleranceCompartmentDatumLabel", {(double)c, (double)g, (double)k}, vis, {label.str()});
  }
  int setToleranceCompartmentDatumModifier(int c, int g, int k, int modifier, int vis = 1) {
    return record("setToleranceCompartmentDatumModifier", {(double)c, (double)g, (double)k, (double)modifier}, vis);
  }
  int addToleranceCompartmentDatumFreeState(int c, int g, int k, int vis = 1) {
    return record("addToleranceCompartmentDatumFreeState", {(double)c, (double)g, (double)k}, vis);
  }
  // Free texts: a text block (index), its texts, and its position (0, 1 or 2).
  int addFCFText(int vis = 1) { record("addFCFText", {}, vis); return n_fcf_texts_++; }
  JtkPMIText* addFCFTextText(int fcf_text, int vis = 1) { return newText("addFCFTextText", fcf_text, vis); }
  JTK_PMI_NI(setFCFTextPosition)

 private:
  friend class JtkEntityFactory;
  using JtkPMIAnnotation::JtkPMIAnnotation;
  int n_compartments_ = 0, n_fcf_texts_ = 0;
  std::vector<int> datum_groups_;
};

class JtkPMIDimension : public JtkPMIAnnotation {
 public:
  JTK_PMI_I(setBasic)
  JTK_PMI_I(setProjected)
  JTK_PMI_I(setDocumentation)
  JTK_PMI_I(setIsReference)
  JTK_PMI_I(setType)
  JTK_PMI_I(setAngleFormat)
  JTK_PMI_I(setDimensionTrailingZero)
  JTK_PMI_I(setPrecision)
  JTK_PMI_I(setTolerancePrecision)
  JTK_PMI_I(setToleranceLeadingZero)
  JTK_PMI_I(setDimensionLeadingZero)
  JTK_PMI_D(setLowerDelta)
  JTK_PMI_D(setUpperDelta)
  JTK_PMI_D(setValue)
  JTK_PMI_I(setToleranceDisplay)
  JTK_PMI_I(setZeroToleranceDisplay)
  JTK_PMI_I(setDualPlacement)
  JTK_PMI_I(setDualType)
  JTK_PMI_I(setDualPrecision)
  JTK_PMI_I(setDualTolerancePrecision)
  JTK_PMI_S(setDualUnit)  // "inches" or "mm"
  // Text blocks (at most 4 primary and 4 dual): the index of the new block, -1 when full.
  int addDimensionText(int vis = 1);
  int addDualDimensionText(int vis = 1);
  JtkPMIText* addDimensionTextText(int block, int vis = 1);
  JtkPMIText* addDualDimensionTextText(int block, int vis = 1);

 private:
  friend class JtkEntityFactory;
  using JtkPMIAnnotation::JtkPMIAnnotation;
  int n_texts_ = 0, n_dual_texts_ = 0;
};

class JtkPMISurfaceFinish : public JtkPMIAnnotation {
 public:
  JTK_PMI_I(setPrecision)
  JTK_PMI_I(setZeroToleranceDisplay)
  JTK_PMI_I(setToleranceTrailingZero)
  JTK_PMI_I(setToleranceLeadingZero)
  JTK_PMI_D(setLowerDelta)
  JTK_PMI_D(setUpperDelta)
  JTK_PMI_I(setBottomExtensionLine)
  JTK_PMI_I(setInvertText)
  JTK_PMI_I(setType)
  JTK_PMI_I(setModifier)
  JTK_PMI_I(setAllAround)
  JTK_PMI_S(setMaxRoughness)
  JTK_PMI_S(setMinRoughness)
  JTK_PMI_S(setMachiningAllowance)
  JTK_PMI_S(setWavinessHeight)
  JTK_PMI_S(setRoughnessCutoff)
  JTK_PMI_S(setRoughnessSpacing)
  JTK_PMI_I(setLay)  // 0-6

 private:
  friend class JtkEntityFactory;
  using JtkPMIAnnotation::JtkPMIAnnotation;
};

class JtkPMIWeld : public JtkPMIAnnotation {
 public:
  JtkPMIText* addProcessText(int vis = 1) {
    JtkPMIText* t = newText("addProcessText", (int)process_texts_.size(), vis);
    if (t) process_texts_.push_back(t);
    return t;
  }
  JtkPMIText* getProcessText(int i) const {
    return (i >= 0 && i < (int)process_texts_.size()) ? process_texts_[i] : nullptr;
  }
  JTK_PMI_I(setType)
  JTK_PMI_V3(setPosition)
  JTK_PMI_V3(setNormalDirection)
  JTK_PMI_V3(setApproachDirection)
  JTK_PMI_V3(setClampingDirection)
  JTK_PMI_D(setDiameter)

 protected:
  using JtkPMIAnnotation::JtkPMIAnnotation;
  std::vector<JtkPMIText*> process_texts_;
};

class JtkPMISpotWeld : public JtkPMIWeld {
 private:
  friend class JtkEntityFactory;
  using JtkPMIWeld::JtkPMIWeld;
};

class JtkPMILineWeld : public JtkPMIWeld {
 private:
  friend class JtkEntityFactory;
  using JtkPMIWeld::JtkPMIWeld;
};

class JtkPMIModelView : public JtkPMIGenericEntity {
 public:
  // Direction (3 values) and twist in degrees.
  int setEyeDirection(const double* direction_twist, int vis = 1) {
    return recordArray("setEyeDirection", direction_twist, direction_twist ? 4 : 0, vis);
  }
  int setEyePosition(const double* xyz, int vis = 1);
  int setTargetPoint(const double* xyz, int vis = 1);
  // Copies the last set point into out[3]; 1 when one was set.
  int getEyePosition(double* out) const;
  int getTargetPoint(double* out) const;
  JTK_PMI_I(setBClip)
  JTK_PMI_D(setClipThickness)
  JTK_PMI_I(setBActive)
  // A member: entity id, CAD type, path text, flag (-1 or 10). 1 on success.
  int addMember(int id, int cad_type, const JtkString& path, int flag) {
    ++n_members_;
    return record("addMember", {(double)id, (double)cad_type, (double)flag}, 1, {path.str()});
  }
  int numMembers() const { return n_members_; }

 private:
  friend class JtkEntityFactory;
  using JtkPMIGenericEntity::JtkPMIGenericEntity;
  int n_members_ = 0;
};

class JtkPMIViewSet : public JtkPMIGenericEntity {
 public:
  int addModelView(int view_id, int cad_type, int flag) {
    ++n_views_;
    return record("addModelView", {(double)view_id, (double)cad_type, (double)flag});
  }
  int numModelViews() const { return n_views_; }

 private:
  friend class JtkEntityFactory;
  using JtkPMIGenericEntity::JtkPMIGenericEntity;
  int n_views_ = 0;
};

class JtkPMIDesignGroup : public JtkPMIGenericEntity {
 public:
  // An entity: id, type (48, 49, 52, ...), path text, flag. 1 on success.
  int addEntity(int id, int type, const JtkString& path, int flag) {
    ++n_entities_;
    return record("addEntity", {(double)id, (double)type, (double)flag}, 1, {path.str()});
  }
  int numEntities() const { return n_entities_; }

 private:
  friend class JtkEntityFactory;
  using JtkPMIGenericEntity::JtkPMIGenericEntity;
  int n_entities_ = 0;
};

class JtkPMISection : public JtkPMIGenericEntity {
 public:
  JTK_PMI_V3(setPosition)
  JTK_PMI_V3(setNormal)

 private:
  friend class JtkEntityFactory;
  using JtkPMIGenericEntity::JtkPMIGenericEntity;
};

class JtkPMICoordinateSystem : public JtkPMIVisualEntity {
 public:
  int setCoordinateFrame(const float* origin, const float* x_row, const float* y_row, int vis = 1) {
    if (!origin || !x_row || !y_row) return recordArray("setCoordinateFrame", nullptr, 1, vis);
    return record("setCoordinateFrame", {origin[0], origin[1], origin[2], x_row[0], x_row[1], x_row[2], y_row[0],
                                         y_row[1], y_row[2]}, vis);
  }

 private:
  friend class JtkEntityFactory;
  using JtkPMIVisualEntity::JtkPMIVisualEntity;
};

class JtkPMIReferencePoint : public JtkPMIVisualEntity {
 public:
  int setPoint(double x, double y, double z, int vis = 1) { return record("setPoint", {x, y, z}, vis); }

 private:
  friend class JtkEntityFactory;
  using JtkPMIVisualEntity::JtkPMIVisualEntity;
};

// Annotation kinds without their own setters (ordinate, restricted area).
class JtkPMIOtherAnnotation : public JtkPMIAnnotation {
 private:
  friend class JtkEntityFactory;
  using JtkPMIAnnotation::JtkPMIAnnotation;
};

class JtkPMIPolygonGlyph : public JtkPMIEntity {
 public:
  int getDimension() const { return dimension_; }
  // A primitive of `n_vertices` points (`dimension` floats each). 1 on success.
  int addPrimitive(int kind, int n_vertices, const float* vertices);
  // Debug read-back: number of primitives and of vertices over all primitives.
  void getInternals(int& n_primitives, int& n_vertices) const { n_primitives = n_primitives_; n_vertices = n_vertices_; }

 private:
  friend class JtkEntityFactory;
  JtkPMIPolygonGlyph(int pmi_type, int dimension) : JtkPMIEntity(pmi_type), dimension_(dimension) {}
  int dimension_, n_primitives_ = 0, n_vertices_ = 0;
};

// Named glyph sets: glyphs for character codes.
class JtkPMIGlyphSetTable : public JtkEntity {
 public:
  int typeID() const override { return JtkPMIGLYPHSETTABLE; }
  ~JtkPMIGlyphSetTable() override;
  // Adds a set of `count` glyphs for the codes; *set_index gets the set's index. 1 on success.
  int addGlyphSet(const JtkString& identifier, int count, const char* const* codes, JtkPMIPolygonGlyph* const* glyphs,
                  int* set_index, int flag = 0);
  int numGlyphSets() const { return (int)sets_.size(); }
  // The glyph of `code` in set `set_index`; null when the set or the code is not there.
  const JtkPMIPolygonGlyph* findGlyph(int set_index, const std::string& code) const;

 private:
  friend class JtkEntityFactory;
  JtkPMIGlyphSetTable() = default;
  struct GlyphSet {
    std::string identifier;
    std::vector<std::string> codes;
    std::vector<JtkPMIPolygonGlyph*> glyphs;
  };
  std::vector<GlyphSet> sets_;
};
