// The toolkit's PMI model onto the PMI segment's records: each entity kind into its list (kinds
// without one become generic entities), its stroked graphics into text and non-text polylines,
// its texts into the string table, references and memberships into associations, and the
// attribute properties of typed entities into user attributes.
#include "platform/jtk/jt_pmi_segment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

namespace {

// Polylines of this style group are the stroked glyphs of the entity's text; the others are
// its graphics (lines, arrows, frames).
const int kTextPolylineStyle = 8;
// Largest point index the 16-bit segment indices hold.
const int kMaxPolylinePoint = 32767;
// Largest entity id an association word holds (24 bits) and largest type code (7 bits).
const int kMaxAssociationId = 0xffffff, kMaxAssociationType = 0x7f;

// Association type codes of PMI entities. Which code stands for which list is not established
// for the format; we use the list's position in the element (1 dimensions .. 13 coordinate
// systems), 14 for model views and 15 for generic entities. CAD entity types (faces 49, edges
// 48, part instances 55, ...) keep their own numbers, which lie above 15.
enum PmiListCode {
  kCodeDimension = 1, kCodeNote, kCodeDatumFeatureSymbol, kCodeDatumTarget, kCodeFeatureControlFrame,
  kCodeLineWeld, kCodeSpotWeld, kCodeSurfaceFinish, kCodeMeasurementPoint, kCodeLocator, kCodeReferenceGeometry,
  kCodeDesignGroup, kCodeCoordinateSystem, kCodeModelView, kCodeGeneric,
};

int list_code_of(int pmi_type) {
  switch (pmi_type) {
    case JtkPMI_DIMENSION: return kCodeDimension;
    case JtkPMI_NOTE: return kCodeNote;
    case JtkPMI_DATUM_FEATURE_SYMBOL: return kCodeDatumFeatureSymbol;
    case JtkPMI_DATUM_TARGET: return kCodeDatumTarget;
    case JtkPMI_FEATURE_CONTROL_FRAME: return kCodeFeatureControlFrame;
    case JtkPMI_LINE_WELD: return kCodeLineWeld;
    case JtkPMI_SPOT_WELD: return kCodeSpotWeld;
    case JtkPMI_SURFACE_FINISH: return kCodeSurfaceFinish;
    case JtkPMI_REFERENCE_POINT: return kCodeMeasurementPoint;
    case JtkPMI_DESIGN_GROUP: return kCodeDesignGroup;
    case JtkPMI_COORDINATE_SYSTEM: return kCodeCoordinateSystem;
    case JtkPMI_MODEL_VIEW: return kCodeModelView;
    default: return kCodeGeneric;
  }
}

bool is_pmi_type(int type) {
  return type == JtkPMI_GENERIC || (type >= JtkPMI_GLYPH && type <= JtkPMI_SECTION);
}

// Generic entity type names, by PMI type.
const char* generic_type_name(int pmi_type) {
  switch (pmi_type) {
    case JtkPMI_VIEW_SET: return "ViewSet";
    case JtkPMI_SECTION: return "Section";
    case JtkPMI_ORDINATE: return "Ordinate";
    case JtkPMI_RESTRICTED_AREA: return "RestrictedArea";
    case JtkPMI_GLYPH: return "Glyph";
    default: return "Generic";
  }
}

struct PmiMapping {
  const JtkUnitHierarchy* node;
  JtPMIData& out;
  std::vector<std::string>* notes;
  int written = 0;

  void note(const std::string& text) {
    if (notes) notes->push_back(text);
  }
  int32_t text_id(const std::string& text) { return out.string_id(text); }
  int32_t path_id(const std::string& path) { return path.empty() ? -1 : out.string_id(path); }

  bool association_end(int id, int type, const std::string& path, JtPMIAssociationEnd& end) {
    const int code = is_pmi_type(type) ? list_code_of(type) : type;
    if (id < 0 || id > kMaxAssociationId || code < 0 || code > kMaxAssociationType) {
      note("association end (id " + std::to_string(id) + ", type " + std::to_string(type) +
           ") does not fit the association word, not written");
      return false;
    }
    end.id = id;
    end.type = code;
    // An end reached through a node path is indirect.
    end.indirect = !path.empty();
    return true;
  }
  void association(int source_id, int source_type, const std::string& source_path, int target_id, int target_type,
                   const std::string& target_path, int reason) {
    JtPMIAssociation a;
    if (!association_end(source_id, source_type, source_path, a.source) ||
        !association_end(target_id, target_type, target_path, a.destination))
      return;
    a.reason = reason;
    a.source_owner_id = path_id(source_path);
    a.destination_owner_id = path_id(target_path);
    out.associations.push_back(a);
  }

  void base_of(const JtkPMIEntity* e, JtPMIBase& base, double origin[3], double ex[3], double ey[3]);
  void data_2d(const JtkPMIEntity* e, JtPMI2D& d);
  void data_3d(const JtkPMIEntity* e, JtPMI3D& d);
  void properties_as_user_attributes(const JtkPMIEntity* e);
  void add(const JtkPMIEntity* e);
};

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Unit vector from a to b; `fallback` when they coincide.
void unit_between(const double* a, const double* b, const double* fallback, double* out) {
  double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double n = std::sqrt(dot3(d, d));
  for (int k = 0; k < 3; ++k) out[k] = n > 0 ? d[k] / n : fallback[k];
}

// The entity's 2-D frame (origin, x point, y point) in the base data, and its origin and unit
// axes for projecting model points into it. An entity without one gets the model's XY plane,
// written out: readers are not told what an absent frame stands for.
void PmiMapping::base_of(const JtkPMIEntity* e, JtPMIBase& base, double origin[3], double ex[3], double ey[3]) {
  static const double kXAxis[3] = {1, 0, 0}, kYAxis[3] = {0, 1, 0};
  double frame[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  if (const JtkPMICall* c = e->findCall("setVisualFrame"))
    if (c->numbers.size() == 9)
      for (int k = 0; k < 9; ++k) frame[k] = c->numbers[k];
  base.user_label = e->getId();
  base.has_frame = true;
  for (int k = 0; k < 9; ++k) base.frame[k] = (float)frame[k];
  for (int k = 0; k < 3; ++k) origin[k] = frame[k];
  unit_between(frame, frame + 3, kXAxis, ex);
  unit_between(frame, frame + 6, kYAxis, ey);
  double height = 0;
  if (auto* v = dynamic_cast<const JtkPMIVisualEntity*>(e)) height = v->getVisualTextHeight();
  if (height == 0)
    if (const JtkPMICall* c = e->findCall("setTextHeight"))
      if (!c->numbers.empty()) height = c->numbers[0];
  base.text_height = (float)height;
}

// A recorded count or position as an index; negative or non-finite values (which a caller may
// have passed unchecked) become SIZE_MAX, which every bound check refuses.
size_t index_of_value(double v) { return v >= 0 && v < 1e15 ? (size_t)v : SIZE_MAX; }

// One polyline of the model: its points and style.
struct PmiPolyline {
  std::vector<double> points;  // `dimension` values per point
  int style = 0;
};

// The polylines of a setVisualPolylines call: boundary positions (in points), then style pairs
// (last boundary entry of a group, style of the group), then the points.
std::vector<PmiPolyline> polylines_of(const JtkPMICall* c, int* dimension) {
  std::vector<PmiPolyline> lines;
  if (!c || c->numbers.size() < 3) return lines;
  const std::vector<double>& v = c->numbers;
  *dimension = (int)v[0];
  if (*dimension < 2 || *dimension > 3 || v[1] < 0 || v[2] < 0) return lines;
  const size_t n_index = (size_t)v[1], n_styles = (size_t)v[2];
  if (v.size() < 3 + n_index + n_styles) return lines;
  const double* index = v.data() + 3;
  const double* styles = index + n_index;
  const double* points = styles + n_styles;
  const size_t n_points = (v.size() - 3 - n_index - n_styles) / (size_t)*dimension;
  for (size_t k = 0; k + 1 < n_index; ++k) {
    const size_t from = index_of_value(index[k]), to = index_of_value(index[k + 1]);
    if (to > n_points || from > to) break;
    PmiPolyline line;
    line.points.assign(points + from * (size_t)*dimension, points + to * (size_t)*dimension);
    // A polyline belongs to the first group whose last boundary entry is at or after its end.
    for (size_t s = 0; n_styles % 2 == 0 && s + 1 < n_styles; s += 2)
      if (styles[s] >= (double)(k + 1)) {
        line.style = (int)styles[s + 1];
        break;
      }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The polygons of a setVisualPolygonData call as closed polylines of style `kind`. The call
// holds: dimension, offset count, kind, vertex count, [2 counts], offsets, [indices], coordinates;
// the optional parts are told apart by the lengths they imply.
void polygons_of(const JtkPMICall* c, std::vector<PmiPolyline>& lines, int* dimension) {
  if (!c || c->numbers.size() < 4) return;
  const std::vector<double>& v = c->numbers;
  const int dim = (int)v[0];
  if (dim < 2 || dim > 3 || v[1] < 0 || v[3] < 0) return;
  const size_t n_offsets = (size_t)v[1], n_vertices = (size_t)v[3];
  for (size_t counts : {(size_t)2, (size_t)0}) {
    const size_t at_offsets = 4 + counts;
    if (n_offsets == 0 || v.size() < at_offsets + n_offsets) continue;
    const double* offsets = v.data() + at_offsets;
    const size_t n_indices = index_of_value(offsets[n_offsets - 1]);
    if (n_indices > v.size() || v.size() != at_offsets + n_offsets + n_indices + n_vertices * (size_t)dim) continue;
    const double* indices = offsets + n_offsets;
    const double* coords = indices + n_indices;
    *dimension = dim;
    for (size_t p = 0; p + 1 < n_offsets; ++p) {
      PmiPolyline line;
      line.style = (int)v[2];
      const size_t from = index_of_value(offsets[p]), to = index_of_value(offsets[p + 1]);
      for (size_t i = from; i < to && i < n_indices; ++i) {
        const size_t vertex = index_of_value(indices[i]);
        if (vertex >= n_vertices) break;
        line.points.insert(line.points.end(), coords + vertex * (size_t)dim, coords + (vertex + 1) * (size_t)dim);
      }
      if (line.points.empty()) continue;
      line.points.insert(line.points.end(), line.points.begin(), line.points.begin() + dim);  // closed
      lines.push_back(std::move(line));
    }
    return;
  }
}

// Appends a polyline as x, y in the frame; false when its end would pass the 16-bit indices.
bool append_2d(const PmiPolyline& line, int dimension, const double* origin, const double* ex, const double* ey,
               std::vector<int16_t>& segments, std::vector<float>& coords) {
  const size_t n = line.points.size() / (size_t)dimension;
  const size_t end = coords.size() / 2 + n;
  if (end > (size_t)kMaxPolylinePoint) return false;
  if (segments.empty()) segments.push_back(0);
  for (size_t i = 0; i < n; ++i) {
    double p[3] = {0, 0, 0};
    for (int k = 0; k < dimension; ++k) p[k] = line.points[i * (size_t)dimension + (size_t)k];
    const double d[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
    coords.push_back((float)dot3(d, ex));
    coords.push_back((float)dot3(d, ey));
  }
  segments.push_back((int16_t)end);
  return true;
}

// A text's box: the insertion point (x0, y0), then the right, bottom, left and top edges around
// its text polylines (the insertion point when it has none).
void set_text_box(float x0, float y0, JtPMIText2D& t) {
  float box[6] = {x0, y0, x0, y0, x0, y0};
  if (t.coords.size() >= 2) {
    box[2] = box[4] = t.coords[0];
    box[3] = box[5] = t.coords[1];
  }
  for (size_t i = 0; i + 1 < t.coords.size(); i += 2) {
    const float x = t.coords[i], y = t.coords[i + 1];
    box[2] = std::max(box[2], x);
    box[3] = std::min(box[3], y);
    box[4] = std::min(box[4], x);
    box[5] = std::max(box[5], y);
  }
  std::copy(box, box + 6, t.box);
}

// The text record of an addVisualTextStrokes call: its string and font, its glyph polylines in
// the frame, and the text box: the insertion point, then the right, bottom, left and top edges of
// the box around the strokes (all in the frame's x, y; the edges are the insertion point when
// nothing is drawn). False for a call that does not hold what it says.
bool stroked_text_of(const JtkPMICall& c, const double* origin, const double* ex, const double* ey, JtPMIText2D& t,
                     size_t* dropped) {
  const std::vector<double>& v = c.numbers;
  if (v.size() < 5 || c.texts.empty()) return false;
  const size_t n_ends = index_of_value(v[4]);
  if (n_ends > v.size() - 5) return false;
  const double* ends = v.data() + 5;
  const size_t n_points = n_ends > 0 ? index_of_value(ends[n_ends - 1]) : 0;
  if (n_points > (v.size() - 5 - n_ends) / 3) return false;
  const double* points = ends + n_ends;
  t.font = (int32_t)v[0];
  const double d[3] = {v[1] - origin[0], v[2] - origin[1], v[3] - origin[2]};
  const float x0 = (float)dot3(d, ex), y0 = (float)dot3(d, ey);
  for (size_t k = 0; k + 1 < n_ends; ++k) {
    const size_t from = index_of_value(ends[k]), to = index_of_value(ends[k + 1]);
    if (to > n_points || from > to) return false;
    if (from == to) continue;
    PmiPolyline line;
    line.points.assign(points + 3 * from, points + 3 * to);
    if (!append_2d(line, 3, origin, ex, ey, t.segments, t.coords)) ++*dropped;
  }
  set_text_box(x0, y0, t);
  return true;
}

// The closed polygons of a polygon glyph (its addPrimitive calls), `dimension` values a point.
std::vector<PmiPolyline> glyph_polygons(const JtkPMIPolygonGlyph* glyph, int* dimension) {
  std::vector<PmiPolyline> lines;
  *dimension = glyph->getDimension();
  for (const JtkPMICall& c : glyph->calls()) {
    if (c.op != "addPrimitive" || c.numbers.size() < 1 + (size_t)*dimension) continue;
    PmiPolyline line;
    line.style = (int)c.numbers[0];
    line.points.assign(c.numbers.begin() + 1, c.numbers.end());
    line.points.insert(line.points.end(), c.numbers.begin() + 1, c.numbers.begin() + 1 + *dimension);
    lines.push_back(std::move(line));
  }
  return lines;
}

// The outlines of the glyph a placed visual text names in the glyph-set table as its text
// polylines: 3-D glyphs are projected on the frame; 2-D glyphs hold frame x, y already.
void glyph_text_polylines(const JtkPMICall& c, const double* origin, const double* ex, const double* ey,
                          JtPMIText2D& t, size_t* dropped) {
  static const double kNoOrigin[3] = {0, 0, 0}, kXAxis[3] = {1, 0, 0}, kYAxis[3] = {0, 1, 0};
  const JtkPMIGlyphSetTable* table = JtkEntityFactory::getGlyphSetTable();
  if (!table || c.numbers.size() < 7 || c.numbers[6] < 0 || c.numbers[6] > INT32_MAX) return;
  const JtkPMIPolygonGlyph* glyph = table->findGlyph((int)c.numbers[6], c.texts[0]);
  if (!glyph) return;
  int dimension = 3;
  for (const PmiPolyline& line : glyph_polygons(glyph, &dimension)) {
    const bool kept = dimension == 3 ? append_2d(line, 3, origin, ex, ey, t.segments, t.coords)
                                     : append_2d(line, dimension, kNoOrigin, kXAxis, kYAxis, t.segments, t.coords);
    if (!kept) ++*dropped;
  }
}

std::string three_numbers(const std::vector<double>& v) {
  char text[96] = "";
  if (v.size() >= 3) snprintf(text, sizeof text, "%.9g %.9g %.9g", v[0], v[1], v[2]);
  return text;
}

void PmiMapping::data_2d(const JtkPMIEntity* e, JtPMI2D& d) {
  double origin[3], ex[3], ey[3];
  base_of(e, d.base, origin, ex, ey);
  size_t dropped = 0;
  // Texts: the texts drawn in strokes, which carry what is drawn; without them each text block
  // (its items in order). Then each placed visual text.
  for (const JtkPMICall& c : e->calls()) {
    if (c.op != "addVisualTextStrokes") continue;
    JtPMIText2D t;
    if (!stroked_text_of(c, origin, ex, ey, t, &dropped)) continue;
    t.string_id = text_id(c.texts[0]);
    d.texts.push_back(std::move(t));
  }
  const bool stroked = !d.texts.empty();
  for (int i = 0; i < e->numOwned() && !stroked; ++i) {
    auto* text = dynamic_cast<const JtkPMIText*>(e->getOwned(i));
    if (!text) continue;
    std::string joined;
    for (int k = 0; k < text->numItems(); ++k) joined += text->getItemString(k).str();
    JtPMIText2D t;
    t.string_id = text_id(joined);
    d.texts.push_back(t);
  }
  for (const JtkPMICall& c : e->calls()) {
    if (c.op != "addVisualTextData" || c.numbers.size() < 3 || c.texts.empty()) continue;
    JtPMIText2D t;
    t.string_id = text_id(c.texts[0]);
    const double d3[3] = {c.numbers[0] - origin[0], c.numbers[1] - origin[1], c.numbers[2] - origin[2]};
    glyph_text_polylines(c, origin, ex, ey, t, &dropped);
    if (t.segments.empty()) {
      t.box[0] = (float)dot3(d3, ex);
      t.box[1] = (float)dot3(d3, ey);
    } else {
      set_text_box((float)dot3(d3, ex), (float)dot3(d3, ey), t);
    }
    d.texts.push_back(t);
  }
  int dimension = 3;
  std::vector<PmiPolyline> lines = polylines_of(e->findCall("setVisualPolylines"), &dimension);
  int polygon_dimension = 3;
  std::vector<PmiPolyline> polygons;
  polygons_of(e->findCall("setVisualPolygonData"), polygons, &polygon_dimension);
  bool has_text_lines = false;
  for (const PmiPolyline& line : lines) has_text_lines |= line.style == kTextPolylineStyle;
  if (has_text_lines && d.texts.empty()) {
    JtPMIText2D t;
    t.string_id = text_id(e->getName().str());
    d.texts.push_back(t);
  }
  for (const PmiPolyline& line : lines) {
    bool kept;
    if (line.style == kTextPolylineStyle) {
      kept = append_2d(line, dimension, origin, ex, ey, d.texts[0].segments, d.texts[0].coords);
    } else {
      kept = append_2d(line, dimension, origin, ex, ey, d.polylines.segments, d.polylines.coords);
      if (kept) d.polylines.types.push_back((int16_t)line.style);
    }
    dropped += kept ? 0 : 1;
  }
  for (const PmiPolyline& line : polygons) {
    const bool kept = append_2d(line, polygon_dimension, origin, ex, ey, d.polylines.segments, d.polylines.coords);
    if (kept) d.polylines.types.push_back((int16_t)line.style);
    dropped += kept ? 0 : 1;
  }
  if (dropped > 0)
    note("PMI entity " + std::to_string(e->getId()) + ": " + std::to_string(dropped) + " polyline(s) beyond " +
         std::to_string(kMaxPolylinePoint) + " points not written");
}

// 3-D data: the entity's polylines in model space as given (text strokes included).
void PmiMapping::data_3d(const JtkPMIEntity* e, JtPMI3D& d) {
  double origin[3], ex[3], ey[3];
  base_of(e, d.base, origin, ex, ey);
  d.string_id = text_id(e->getName().str());
  d.dimensionality = 3;
  int dimension = 3;
  size_t dropped = 0;
  for (const PmiPolyline& line : polylines_of(e->findCall("setVisualPolylines"), &dimension)) {
    const size_t n = line.points.size() / (size_t)dimension;
    const size_t end = d.coords.size() / 3 + n;
    if (end > (size_t)kMaxPolylinePoint) {
      ++dropped;
      continue;
    }
    if (d.segments.empty()) d.segments.push_back(0);
    for (size_t i = 0; i < n; ++i)
      for (int k = 0; k < 3; ++k)
        d.coords.push_back(k < dimension ? (float)line.points[i * (size_t)dimension + (size_t)k] : 0.f);
    d.segments.push_back((int16_t)end);
  }
  if (dropped > 0)
    note("PMI entity " + std::to_string(e->getId()) + ": " + std::to_string(dropped) + " polyline(s) beyond " +
         std::to_string(kMaxPolylinePoint) + " points not written");
}

// User attributes belong to the whole owner in the file; the entity's label before the key
// ("<label>:<key>") keeps them with their entity.
void PmiMapping::properties_as_user_attributes(const JtkPMIEntity* e) {
  for (int i = 0; i < e->numProperties(); ++i) {
    JtkString key, value;
    int flag = 0;
    e->getAttrProperty(i, key, value, flag);
    JtPMIUserAttribute u;
    u.key_id = text_id(std::to_string(e->getId()) + ":" + key.str());
    u.value_id = text_id(value.str());
    out.user_attributes.push_back(u);
  }
}

void copy_floats(const JtkPMICall* c, size_t first, size_t n, float* out) {
  if (!c || c->numbers.size() < first + n) return;
  for (size_t k = 0; k < n; ++k) out[k] = (float)c->numbers[first + k];
}

void PmiMapping::add(const JtkPMIEntity* e) {
  const int type = e->getPMIType();
  const int label = e->getId();
  ++written;
  switch (type) {
    case JtkPMI_DIMENSION: case JtkPMI_DATUM_FEATURE_SYMBOL: case JtkPMI_DATUM_TARGET:
    case JtkPMI_FEATURE_CONTROL_FRAME: case JtkPMI_LINE_WELD: case JtkPMI_SURFACE_FINISH: {
      std::vector<JtPMI2D>& list = type == JtkPMI_DIMENSION ? out.dimensions
                                   : type == JtkPMI_DATUM_FEATURE_SYMBOL ? out.datum_feature_symbols
                                   : type == JtkPMI_DATUM_TARGET ? out.datum_targets
                                   : type == JtkPMI_FEATURE_CONTROL_FRAME ? out.feature_control_frames
                                   : type == JtkPMI_LINE_WELD ? out.line_welds
                                                              : out.surface_finishes;
      list.emplace_back();
      data_2d(e, list.back());
      properties_as_user_attributes(e);
      return;
    }
    case JtkPMI_NOTE:
      out.notes.emplace_back();
      data_2d(e, out.notes.back().data);
      properties_as_user_attributes(e);
      return;
    case JtkPMI_SPOT_WELD: case JtkPMI_REFERENCE_POINT: {
      std::vector<JtPMIPointFrame>& list = type == JtkPMI_SPOT_WELD ? out.spot_welds : out.measurement_points;
      list.emplace_back();
      JtPMIPointFrame& p = list.back();
      data_3d(e, p.data);
      if (type == JtkPMI_SPOT_WELD) {
        // Weld point (the frame origin when no position was set), approach, clamping, normal.
        for (int k = 0; k < 3; ++k) p.frame[k] = p.data.base.frame[k];
        copy_floats(e->findCall("setPosition"), 0, 3, p.frame);
        copy_floats(e->findCall("setApproachDirection"), 0, 3, p.frame + 3);
        copy_floats(e->findCall("setClampingDirection"), 0, 3, p.frame + 6);
        copy_floats(e->findCall("setNormalDirection"), 0, 3, p.frame + 9);
      } else {
        copy_floats(e->findCall("setPoint"), 0, 3, p.frame);  // the location; no directions
      }
      properties_as_user_attributes(e);
      return;
    }
    case JtkPMI_DESIGN_GROUP: {
      JtPMIDesignGroup g;
      g.name_id = text_id(e->getName().str());
      for (int i = 0; i < e->numProperties(); ++i) {
        JtkString key, value;
        int flag = 0;
        e->getAttrProperty(i, key, value, flag);
        JtPMIGroupAttribute a;
        a.type = 3;
        a.integer = text_id(value.str());
        a.label_id = text_id(key.str());
        g.attributes.push_back(a);
      }
      out.design_groups.push_back(g);
      // Members: group -> entity, the member flag as reason.
      for (const JtkPMICall& c : e->calls())
        if (c.op == "addEntity" && c.numbers.size() == 3)
          association(label, type, "", (int)c.numbers[0], (int)c.numbers[1], c.texts.empty() ? "" : c.texts[0],
                      (int)c.numbers[2]);
      return;
    }
    case JtkPMI_COORDINATE_SYSTEM: {
      JtPMICoordinateSystem s;
      s.name_id = text_id(e->getName().str());
      // The frame call gives the origin and the axis directions; the file holds points on the axes.
      if (const JtkPMICall* c = e->findCall("setCoordinateFrame"))
        if (c->numbers.size() == 9)
          for (int k = 0; k < 3; ++k) {
            s.frame[k] = (float)c->numbers[k];
            s.frame[3 + k] = (float)(c->numbers[k] + c->numbers[3 + k]);
            s.frame[6 + k] = (float)(c->numbers[k] + c->numbers[6 + k]);
          }
      out.coordinate_systems.push_back(s);
      properties_as_user_attributes(e);
      return;
    }
    case JtkPMI_MODEL_VIEW: {
      JtPMIModelViewRecord v;
      copy_floats(e->findCall("setEyeDirection"), 0, 3, v.eye_direction);
      copy_floats(e->findCall("setEyeDirection"), 3, 1, &v.angle);
      copy_floats(e->findCall("setEyePosition"), 0, 3, v.eye_position);
      copy_floats(e->findCall("setTargetPoint"), 0, 3, v.target);
      if (const JtkPMICall* c = e->findCall("setBActive"))
        if (!c->numbers.empty()) v.active = (int32_t)c->numbers[0];
      v.view_id = label;
      v.name_id = text_id(e->getName().str());
      out.model_views.push_back(v);
      // Members: view -> entity (PMI, section or geometry), the member flag as reason.
      for (const JtkPMICall& c : e->calls())
        if (c.op == "addMember" && c.numbers.size() == 3)
          association(label, type, "", (int)c.numbers[0], (int)c.numbers[1], c.texts.empty() ? "" : c.texts[0],
                      (int)c.numbers[2]);
      properties_as_user_attributes(e);
      return;
    }
    default: break;
  }
  // Every other kind: a generic entity with its 2-D data and its properties, typed by name.
  JtPMIGeneric g;
  if (auto* glyph = dynamic_cast<const JtkPMIPolygonGlyph*>(e)) {
    double origin[3], ex[3], ey[3];
    base_of(e, g.data.base, origin, ex, ey);
    int dimension = 3;
    for (const PmiPolyline& line : glyph_polygons(glyph, &dimension)) {
      if (append_2d(line, dimension, origin, ex, ey, g.data.polylines.segments, g.data.polylines.coords))
        g.data.polylines.types.push_back((int16_t)line.style);
    }
  } else {
    data_2d(e, g.data);
  }
  for (const JtkPMICall& c : e->calls()) {
    if (c.op == "addModelView" && c.numbers.size() == 3) {
      char text[64];
      snprintf(text, sizeof text, "%d %d %d", (int)c.numbers[0], (int)c.numbers[1], (int)c.numbers[2]);
      g.properties.push_back({"MODEL_VIEW", text, 0, 0});
    }
  }
  if (type == JtkPMI_SECTION) {
    if (const JtkPMICall* c = e->findCall("setPosition")) g.properties.push_back({"SECTION_POSITION", three_numbers(c->numbers), 0, 0});
    if (const JtkPMICall* c = e->findCall("setNormal")) g.properties.push_back({"SECTION_NORMAL", three_numbers(c->numbers), 0, 0});
  }
  if (!e->getName().isEmpty()) g.properties.push_back({"NAME", e->getName().str(), 0, 0});
  for (int i = 0; i < e->numProperties(); ++i) {
    JtkString key, value;
    int flag = 0;
    e->getAttrProperty(i, key, value, flag);
    g.properties.push_back({key.str(), value.str(), 0, (uint32_t)flag});
  }
  g.type_name_id = text_id(generic_type_name(type));
  g.entity_type = (uint16_t)type;
  out.generics.push_back(std::move(g));
}

}  // namespace

int jt_pmi_from_node(const JtkUnitHierarchy* node, JtPMIData& out, std::vector<std::string>* notes) {
  out = JtPMIData();
  if (!node) return 0;
  PmiMapping m{node, out, notes};
  for (int i = 0; i < node->numPMI(); ++i)
    if (const JtkPMIEntity* e = node->getPMI(i)) m.add(e);
  for (int i = 0; i < node->numAssociations(); ++i) {
    const JtkAssociationRecord& a = node->getAssociation(i);
    m.association(a.source_id, a.source_type, a.source_path, a.target_id, a.target_type, a.target_path, a.kind);
    ++m.written;
  }
  return m.written;
}
