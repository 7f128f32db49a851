// Typed PMI classes: the setters that take arrays, hand out sub-objects or keep state.
#include "platform/jtk/jtk_pmi_classes.h"

#include <cmath>

// Implements the PMI setters that check arrays, make sub-objects or keep counters beside the
// recorded call. The visual setters check their arguments before storing anything, then flatten
// the arrays into the numbers of one call, sizes first. Leaders, compartments and text blocks must
// be added before the calls that name them by index, because those calls are checked against the
// counters. Texts and outlines are owned through adopt, while the glyph set table holds its own
// references on its glyphs.
int JtkPMIText::addItem(const JtkString& text, int vis) {
  items_.push_back(text.str());
  record("addItem", {}, vis, {text.str()});
  return (int)items_.size() - 1;
}

JtkString JtkPMIText::getItemString(int index) const {
  if (index < 0 || index >= numItems()) return JtkString("");
  return JtkString(items_[index]);
}

JtkPMIOutline* JtkPMIText::addOutline() {
  JtkPMIOutline* outline = new JtkPMIOutline();
  adopt(outline);
  // This second list holds plain pointers for getOutline; the reference taken by adopt keeps them
  // alive, so they must not be dropped here as well.
  outlines_.push_back(outline);
  record("addOutline", {});
  return outline;
}

int JtkPMIVisualEntity::setVisualFrame(const double* origin, const double* x_point, const double* y_point, int vis) {
  if (!origin || !x_point || !y_point) {
    jtk_report_error("setVisualFrame: null point");
    return 0;
  }
  return record("setVisualFrame", {origin[0], origin[1], origin[2], x_point[0], x_point[1], x_point[2], y_point[0],
                                   y_point[1], y_point[2]}, vis);
}

int JtkPMIVisualEntity::setVisualPolylines(int dimension, int n_index, int n_styles, const int* indices,
                                           const int* styles, const double* points, const void*, const void*, int,
                                           const void*, const void*, int vis) {
  if (dimension < 2 || dimension > 3 || n_index < 0 || n_styles < 0 || (n_index > 0 && (!indices || !points)) ||
      (n_styles > 0 && !styles)) {
    jtk_report_error("setVisualPolylines: bad arguments (dimension %d, %d indices, %d styles)", dimension, n_index,
                     n_styles);
    return 0;
  }
  int n_points = 0;
  for (int i = 0; i < n_index; ++i) {
    // n_points still holds the previous end, starting at 0, so this refuses a negative first end
    // as well as a falling one. Equal neighbours pass as an empty polyline. Ends {2, 5} leave
    // n_points at 5.
    if (indices[i] < n_points) {
      jtk_report_error("setVisualPolylines: end positions decrease at %d", i);
      return 0;
    }
    n_points = indices[i];
  }
  JtkPMICall call;
  call.op = "setVisualPolylines";
  call.numbers.push_back(dimension);
  call.numbers.push_back(n_index);
  call.numbers.push_back(n_styles);
  // The order is fixed: the three sizes, the ends, the styles, then the coordinates. With
  // dimension 2, ends {2, 5} and one style that makes 3 + 2 + 1 + 10 = 16 numbers.
  call.numbers.insert(call.numbers.end(), indices, indices + n_index);
  if (n_styles > 0) call.numbers.insert(call.numbers.end(), styles, styles + n_styles);
  if (n_points > 0) call.numbers.insert(call.numbers.end(), points, points + (size_t)n_points * dimension);
  call.vis = vis;
  calls_.push_back(std::move(call));
  return 1;
}

int JtkPMIVisualEntity::setVisualPolygonData(int dimension, int n_offsets, int kind, int n_vertices, const int* counts,
                                             const int* offsets, const int* indices, bool, bool, bool,
                                             const double* coords, const void*, const void*, const void*, const void*,
                                             int vis) {
  if (dimension < 2 || dimension > 3 || n_offsets < 0 || n_vertices < 0 || (n_vertices > 0 && !coords) ||
      (n_offsets > 0 && !offsets)) {
    jtk_report_error("setVisualPolygonData: bad arguments (dimension %d, %d offsets, %d vertices)", dimension,
                     n_offsets, n_vertices);
    return 0;
  }
  JtkPMICall call;
  call.op = "setVisualPolygonData";
  call.numbers = {(double)dimension, (double)n_offsets, (double)kind, (double)n_vertices};
  // When given, counts is read as exactly two ints. The offsets then start at numbers[6],
  // otherwise at numbers[4].
  if (counts) call.numbers.insert(call.numbers.end(), counts, counts + 2);
  call.numbers.insert(call.numbers.end(), offsets, offsets + n_offsets);
  // The index list is as long as the last offset says (offsets are cumulative).
  int n_indices = n_offsets > 0 ? offsets[n_offsets - 1] : 0;
  if (indices && n_indices > 0) call.numbers.insert(call.numbers.end(), indices, indices + n_indices);
  // The cast makes the product a size_t, so a large vertex count does not overflow int.
  if (n_vertices > 0) call.numbers.insert(call.numbers.end(), coords, coords + (size_t)n_vertices * dimension);
  call.vis = vis;
  calls_.push_back(std::move(call));
  return 1;
}

int JtkPMIVisualEntity::addVisualTextData(const JtkString& text, const double* placement, int set_index,
                                          double reserved, int vis) {
  if (!placement) {
    jtk_report_error("addVisualTextData: null placement");
    return 0;
  }
  return record("addVisualTextData", {placement[0], placement[1], placement[2], placement[3], placement[4],
                                      placement[5], (double)set_index, reserved}, vis, {text.str()});
}

int JtkPMIVisualEntity::addVisualTextStrokes(const JtkString& text, int font, const double* origin, int n_ends,
                                             const int* ends, const double* points, int vis) {
  // A first end of 0 together with the rising order checked below means that no end is negative.
  // With n_ends 0 the ends may be null.
  bool ordered = origin && n_ends >= 0 && (n_ends == 0 || (ends && ends[0] == 0));
  for (int i = 1; ordered && i < n_ends; ++i) ordered = ends[i] >= ends[i - 1];
  // The last end is the total point count: ends {0, 4, 9} describe two polylines, points 0 to 3
  // and 4 to 8, and 27 doubles are read from points.
  const int n_points = n_ends > 0 && ends ? ends[n_ends - 1] : 0;
  if (!ordered || (n_points > 0 && !points)) {
    jtk_report_error("addVisualTextStrokes: bad arguments (%d ends)", n_ends);
    return 0;
  }
  JtkPMICall call;
  call.op = "addVisualTextStrokes";
  call.numbers = {(double)font, origin[0], origin[1], origin[2], (double)n_ends};
  call.numbers.insert(call.numbers.end(), ends, ends + n_ends);
  call.numbers.insert(call.numbers.end(), points, points + (size_t)n_points * 3);
  call.texts.push_back(text.str());
  call.vis = vis;
  calls_.push_back(std::move(call));
  return 1;
}

int JtkPMIAnnotationBase::setLeaderReference(int leader, JtkPMIReference* target, int vis) {
  if (leader < 0 || leader >= n_leaders_ || !target) {
    jtk_report_error("setLeaderReference: %s", target ? "leader index outside the leaders" : "null reference");
    return 0;
  }
  // Copies the target's id, type and path as they are now and keeps no pointer to it. Changes made
  // to the target afterwards do not reach this call, so fill it in first.
  return record("setLeaderReference", {(double)leader, (double)target->getEntityId(), (double)target->getEntityType()},
                vis, {target->getPath().str()});
}

// The parent's call holds only the slot number. Items and formats set on the returned text are
// recorded in that text's own calls, and the parent keeps it alive through adopt.
JtkPMIText* JtkPMIAnnotationBase::newText(const char* op, int slot, int vis) {
  JtkPMIText* text = new JtkPMIText();
  adopt(text);
  record(op, {(double)slot}, vis);
  return text;
}

int JtkPMIFeatureControlFrame::addToleranceCompartmentDatum(int c, int vis) {
  if (c < 0 || c >= n_compartments_) {
    jtk_report_error("addToleranceCompartmentDatum: compartment %d outside 0..%d", c, n_compartments_ - 1);
    return -1;
  }
  // addToleranceCompartment only raises n_compartments_, so the group counters catch up here.
  // resize keeps the existing counts and starts the new ones at 0.
  if ((int)datum_groups_.size() < n_compartments_) datum_groups_.resize(n_compartments_, 0);
  record("addToleranceCompartmentDatum", {(double)c}, vis);
  // Group indices run separately in each compartment: two calls for compartment 0 return 0 and 1,
  // and the first call for compartment 1 returns 0 again.
  return datum_groups_[c]++;
}

static const int kMaxDimensionTexts = 4;

int JtkPMIDimension::addDimensionText(int vis) {
  // The limit is tested before recording, so four calls return 0 to 3 and a fifth returns -1 and
  // leaves no call behind.
  if (n_texts_ >= kMaxDimensionTexts) {
    jtk_report_error("addDimensionText: at most %d text blocks", kMaxDimensionTexts);
    return -1;
  }
  record("addDimensionText", {}, vis);
  return n_texts_++;
}

int JtkPMIDimension::addDualDimensionText(int vis) {
  if (n_dual_texts_ >= kMaxDimensionTexts) {
    jtk_report_error("addDualDimensionText: at most %d text blocks", kMaxDimensionTexts);
    return -1;
  }
  record("addDualDimensionText", {}, vis);
  return n_dual_texts_++;
}

JtkPMIText* JtkPMIDimension::addDimensionTextText(int block, int vis) {
  // Only blocks already returned by addDimensionText are accepted. Dual blocks have their own
  // counter, so an index from one kind says nothing about the other.
  if (block < 0 || block >= n_texts_) {
    jtk_report_error("addDimensionTextText: block %d not added", block);
    return nullptr;
  }
  return newText("addDimensionTextText", block, vis);
}

JtkPMIText* JtkPMIDimension::addDualDimensionTextText(int block, int vis) {
  if (block < 0 || block >= n_dual_texts_) {
    jtk_report_error("addDualDimensionTextText: block %d not added", block);
    return nullptr;
  }
  return newText("addDualDimensionTextText", block, vis);
}

// Null is recorded as a call without numbers. As the newest call it hides any earlier point, and
// getEyePosition then returns 0.
int JtkPMIModelView::setEyePosition(const double* xyz, int vis) { return recordArray("setEyePosition", xyz, xyz ? 3 : 0, vis); }
int JtkPMIModelView::setTargetPoint(const double* xyz, int vis) { return recordArray("setTargetPoint", xyz, xyz ? 3 : 0, vis); }

static int copy_point(const JtkPMICall* call, double* out) {
  // Calls with fewer than three numbers are refused before anything is written, so out keeps its
  // old content when 0 is returned.
  if (!out || !call || call->numbers.size() < 3) return 0;
  for (int k = 0; k < 3; ++k) out[k] = call->numbers[k];
  return 1;
}

int JtkPMIModelView::getEyePosition(double* out) const { return copy_point(findCall("setEyePosition"), out); }
int JtkPMIModelView::getTargetPoint(double* out) const { return copy_point(findCall("setTargetPoint"), out); }

int JtkPMIPolygonGlyph::addPrimitive(int kind, int n_vertices, const float* vertices) {
  if (n_vertices <= 0 || !vertices) {
    jtk_report_error("JtkPMIPolygonGlyph::addPrimitive: %s", vertices ? "no vertices" : "null vertices");
    return 0;
  }
  JtkPMICall call;
  call.op = "addPrimitive";
  call.numbers.push_back(kind);
  // The vertex count is not stored, but follows from the length: three vertices of dimension 2
  // give 1 + 6 = 7 numbers, the first being the kind.
  call.numbers.insert(call.numbers.end(), vertices, vertices + (size_t)n_vertices * dimension_);
  calls_.push_back(std::move(call));
  ++n_primitives_;
  n_vertices_ += n_vertices;
  return 1;
}

// Drops one reference for each stored entry, matching the one addGlyphSet took. A glyph listed
// under two codes was referenced twice and is dropped twice.
JtkPMIGlyphSetTable::~JtkPMIGlyphSetTable() {
  for (GlyphSet& s : sets_)
    for (JtkPMIPolygonGlyph* g : s.glyphs) jtk_drop(g);
}

const JtkPMIPolygonGlyph* JtkPMIGlyphSetTable::findGlyph(int set_index, const std::string& code) const {
  if (set_index < 0 || set_index >= numGlyphSets()) return nullptr;
  const GlyphSet& set = sets_[(size_t)set_index];
  // codes and glyphs run in parallel, so the index of a code is that of its glyph. If a code
  // occurs twice in a set, the first entry wins.
  for (size_t i = 0; i < set.codes.size(); ++i)
    if (set.codes[i] == code) return set.glyphs[i];
  return nullptr;
}

int JtkPMIGlyphSetTable::addGlyphSet(const JtkString& identifier, int count, const char* const* codes,
                                     JtkPMIPolygonGlyph* const* glyphs, int* set_index, int) {
  if (count < 0 || (count > 0 && (!codes || !glyphs))) {
    jtk_report_error("addGlyphSet: null codes or glyphs for set [%s]", identifier.getString());
    return 0;
  }
  // The set is built up locally, so a failure halfway leaves sets_ and *set_index untouched.
  GlyphSet set;
  set.identifier = identifier.str();
  for (int i = 0; i < count; ++i) {
    if (!codes[i] || !glyphs[i]) {
      jtk_report_error("addGlyphSet: glyph %d of set [%s] is null", i, identifier.getString());
      // Only the glyphs stored so far hold a reference from this call. If entry 2 is null, entries
      // 0 and 1 are dropped again.
      for (JtkPMIPolygonGlyph* g : set.glyphs) jtk_drop(g);
      return 0;
    }
    set.codes.push_back(codes[i]);
    glyphs[i]->ref();
    set.glyphs.push_back(glyphs[i]);
  }
  // Moving the set hands its glyph references to the table, whose destructor drops them; no
  // further ref is needed.
  sets_.push_back(std::move(set));
  if (set_index) *set_index = (int)sets_.size() - 1;
  return 1;
}
