// The PMI segment of a JT 9.5 file: the records of the PMI Manager Meta Data element (entity
// lists, associations, user attributes, string table, model views, generic entities), their
// serialisation as element data of PMI version 8, and the mapping of the toolkit's PMI model
// (the entities and associations a node holds) onto them. The reader parses the same records
// (reader/jt_pmi_reader.h), so a file's PMI is compared record by record.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/jtk/jt_bytes.h"

class JtkUnitHierarchy;

// Segment type of PMI segments (TOC, segment header and late-loaded atom).
const int kJtSegPMI = 3;
// PMI version written: the one whose optional fields are all present.
const int16_t kJtPMIVersion = 8;

// PMI Base Data: label, the 2-D frame (origin, a point on its x axis, a point on its y axis)
// and the text height.
struct JtPMIBase {
  int32_t user_label = 0;
  bool has_frame = false;
  float frame[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  float text_height = 0;
  bool operator==(const JtPMIBase& o) const;
};

// Non-text polylines of a 2-D entity: boundary positions (in points) of each polyline in the
// coordinate list, one type per polyline, coordinates as x, y pairs in the entity's 2-D frame.
struct JtPMIPolylines {
  std::vector<int16_t> segments;
  std::vector<int16_t> types;
  std::vector<float> coords;
  bool operator==(const JtPMIPolylines& o) const {
    return segments == o.segments && types == o.types && coords == o.coords;
  }
};

// One 2-D text: its string (index into the string table), font, text box (origin x, origin y,
// right, bottom, left, top) and its stroked glyphs as polylines (x, y pairs).
struct JtPMIText2D {
  int32_t string_id = -1;
  int32_t font = 0;
  float box[6] = {0, 0, 0, 0, 0, 0};
  std::vector<int16_t> segments;
  std::vector<float> coords;
  bool operator==(const JtPMIText2D& o) const;
};

// PMI 2-D data: dimensions, notes, datums, frames, line welds, finishes, locators, generics.
struct JtPMI2D {
  JtPMIBase base;
  std::vector<JtPMIText2D> texts;
  JtPMIPolylines polylines;
  bool operator==(const JtPMI2D& o) const { return base == o.base && texts == o.texts && polylines == o.polylines; }
};

// PMI 3-D data: spot welds, measurement points, reference geometry. Polylines in model space.
struct JtPMI3D {
  JtPMIBase base;
  int32_t string_id = -1;
  int16_t dimensionality = 3;
  std::vector<int16_t> segments;
  std::vector<float> coords;
  bool operator==(const JtPMI3D& o) const {
    return base == o.base && string_id == o.string_id && dimensionality == o.dimensionality &&
           segments == o.segments && coords == o.coords;
  }
};

// 3-D data with a point and three directions: a spot weld (weld point, approach, clamping,
// normal) or a measurement point (location, measurement, coordinate, normal direction).
struct JtPMIPointFrame {
  JtPMI3D data;
  float frame[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  bool operator==(const JtPMIPointFrame& o) const;
};

struct JtPMINoteRecord {
  JtPMI2D data;
  uint32_t url_flag = 0;
  bool operator==(const JtPMINoteRecord& o) const { return data == o.data && url_flag == o.url_flag; }
};

// A design-group attribute: type 1 integer, 2 double, 3 string (value is then a string id).
struct JtPMIGroupAttribute {
  int32_t type = 3;
  int32_t integer = 0;  // integer value, or the string id of a string value
  double real = 0;
  int32_t label_id = -1, description_id = -1;
  bool operator==(const JtPMIGroupAttribute& o) const {
    return type == o.type && integer == o.integer && real == o.real && label_id == o.label_id &&
           description_id == o.description_id;
  }
};

struct JtPMIDesignGroup {
  int32_t name_id = -1;
  std::vector<JtPMIGroupAttribute> attributes;
  bool operator==(const JtPMIDesignGroup& o) const { return name_id == o.name_id && attributes == o.attributes; }
};

// A coordinate system: name, origin, a point on its x axis, a point on its y axis.
struct JtPMICoordinateSystem {
  int32_t name_id = -1;
  float frame[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  bool operator==(const JtPMICoordinateSystem& o) const;
};

// One end of an association: entity id (24 bits), entity type (7 bits), indirect flag.
struct JtPMIAssociationEnd {
  int32_t id = 0;
  int32_t type = 0;
  bool indirect = false;
  bool operator==(const JtPMIAssociationEnd& o) const {
    return id == o.id && type == o.type && indirect == o.indirect;
  }
};
uint32_t jt_pmi_pack_end(const JtPMIAssociationEnd& end);
JtPMIAssociationEnd jt_pmi_unpack_end(uint32_t word);

struct JtPMIAssociation {
  JtPMIAssociationEnd source, destination;
  int32_t reason = 0;
  int32_t source_owner_id = -1, destination_owner_id = -1;  // string ids of the node paths
  bool operator==(const JtPMIAssociation& o) const {
    return source == o.source && destination == o.destination && reason == o.reason &&
           source_owner_id == o.source_owner_id && destination_owner_id == o.destination_owner_id;
  }
};

struct JtPMIUserAttribute {
  int32_t key_id = -1, value_id = -1;
  bool operator==(const JtPMIUserAttribute& o) const { return key_id == o.key_id && value_id == o.value_id; }
};

// A model view (76 bytes in the file).
struct JtPMIModelViewRecord {
  float eye_direction[3] = {0, 0, 0};
  float angle = 0;  // twist in degrees
  float eye_position[3] = {0, 0, 0};
  float target[3] = {0, 0, 0};
  float view_angle[3] = {0, 0, 0};
  float viewport_diameter = 0;
  int32_t active = 0;
  int32_t view_id = 0;
  int32_t name_id = -1;
  bool operator==(const JtPMIModelViewRecord& o) const;
};

// A generic entity property: key and value with their hidden flags.
struct JtPMIGenericProperty {
  std::string key, value;
  uint32_t key_hidden = 0, value_hidden = 0;
  bool operator==(const JtPMIGenericProperty& o) const {
    return key == o.key && value == o.value && key_hidden == o.key_hidden && value_hidden == o.value_hidden;
  }
};

struct JtPMIGeneric {
  JtPMI2D data;
  std::vector<JtPMIGenericProperty> properties;
  int32_t type_name_id = -1, parent_type_name_id = -1;
  uint16_t entity_type = 0, parent_type = 0, user_flags = 0;
  bool operator==(const JtPMIGeneric& o) const {
    return data == o.data && properties == o.properties && type_name_id == o.type_name_id &&
           parent_type_name_id == o.parent_type_name_id && entity_type == o.entity_type &&
           parent_type == o.parent_type && user_flags == o.user_flags;
  }
};

// The whole PMI Manager element, lists in file order.
struct JtPMIData {
  std::vector<JtPMI2D> dimensions;
  std::vector<JtPMINoteRecord> notes;
  std::vector<JtPMI2D> datum_feature_symbols, datum_targets, feature_control_frames, line_welds;
  std::vector<JtPMIPointFrame> spot_welds;
  std::vector<JtPMI2D> surface_finishes;
  std::vector<JtPMIPointFrame> measurement_points;
  std::vector<JtPMI2D> locators;
  std::vector<JtPMI3D> reference_geometry;
  std::vector<JtPMIDesignGroup> design_groups;
  std::vector<JtPMICoordinateSystem> coordinate_systems;
  std::vector<JtPMIAssociation> associations;
  std::vector<JtPMIUserAttribute> user_attributes;
  std::vector<std::string> strings;
  std::vector<JtPMIModelViewRecord> model_views;
  std::vector<JtPMIGeneric> generics;

  // Index of a string in the table (added when new). Strings are shared by text.
  int32_t string_id(const std::string& text);
  // The string of an id, or null for an id outside the table.
  const std::string* string_at(int32_t id) const;
  // Number of entities over the 13 entity lists, model views and generic entities.
  size_t entity_count() const;

 private:
  std::map<std::string, int32_t> index_;
};

// Appends the element data (after the element header) of a PMI Manager element of PMI
// version 8 holding `pmi`.
void jt_pmi_write_element_data(const JtPMIData& pmi, JtByteWriter& out);

// Fills `out` from the PMI entities and associations of a node (part or assembly). Entity
// kinds without a list of their own become generic entities. What the layout cannot hold
// (polylines beyond its 16-bit point indices, ids beyond 24 bits) is left out and described,
// one line each, in *notes. Returns the number of PMI entities and associations written.
int jt_pmi_from_node(const JtkUnitHierarchy* node, JtPMIData& out, std::vector<std::string>* notes);
