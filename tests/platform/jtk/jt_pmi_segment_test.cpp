// PMI segments: every PMI kind the toolkit holds, written by the exporter and read back by the
// project's reader with the values given (polylines projected into the entity's 2-D frame by
// hand), files with PMI keeping their meshes, model views on an assembly in its Meta Data
// node's segment, and damaged segments refused with a message.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/jtk/jt_pmi_segment.h"
#include "platform/jtk/jtk_exporter.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/reader/jt_pmi_reader.h"
#include "platform/jtk/reader/jt_reader.h"
#include "jt_export_fixture.h"

namespace fs = std::filesystem;

namespace {

// A part of one triangle, so that the file has a mesh to keep.
JtkPart* pmi_test_part(const char* name) {
  // The caller takes and later drops its own reference on the returned part; this helper takes
  // none. Under an assembly the part is handed over with addChild instead.
  JtkPart* part = JtkEntityFactory::createPart(name, 0, 1);
  JtkTriStripSet* strip = JtkEntityFactory::createTriStripSet(0, 0, 0);
  // Nine floats are three xyz corners, so the one primitive is a single triangle and the tests
  // expect numTriangles() to be 1 after the round trip.
  const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  strip->addPrimitive(corners, 3);
  part->addPolyShape(strip, 0);
  return part;
}

// Adds the round trip to the export fixture: build a tree in memory, export it with the shared
// exporter_ into dir_, and look at what the reader makes of the file.
class JtPmiSegment : public JtExport {
 protected:
  // Exports the tree into one file and reads it back.
  JtReadFile export_and_read(JtkHierarchy* root) {
    // One file is read back afterwards, under the root's name with ".jt" added, so two trees whose
    // roots have the same name use the same path. The result is checked with EXPECT because
    // gtest's ASSERT macros need a function that returns void.
    exporter_->setOption(JtkMONOLITHIC);
    EXPECT_EQ(1, exporter_->exportAssembly(root));
    return read(fs::path(dir_) / (root->getName().str() + ".jt"));
  }
  // Returns a pointer into f.elements, so the JtReadFile must outlive it and its elements must not
  // be changed meanwhile. With several elements of one kind the first in file order wins; with
  // none the result is null.
  const JtReadElement* first_of_kind(const JtReadFile& f, const char* kind) {
    for (const JtReadElement& e : f.elements)
      if (e.kind == kind) return &e;
    return nullptr;
  }
};

// The string of an id of the read table ("<none>" for -1, "<bad>" outside).
std::string text_of(const JtPMIData& pmi, int32_t id) {
  // The -1 test comes first because that id means "no string" and is legal, while any other id
  // without a table entry is an error. Returning a marker for both lets a comparison fail with
  // readable text instead of dereferencing null.
  if (id == -1) return "<none>";
  const std::string* s = pmi.string_at(id);
  return s ? *s : "<bad>";
}

// The stroked graphics shared by the 2-D cases: a frame whose x axis is the model's +y and y
// axis the model's -x (origin 10, 20, 0), two line polylines and one text polyline (style 8),
// and a visual text placed at the origin.
const double kFrameOrigin[3] = {10, 20, 0}, kFrameX[3] = {10, 21, 0}, kFrameY[3] = {9, 20, 0};
// Goes with expect_2d_graphics: the numbers here and there have to be changed together. It returns
// void so that ASSERT can be used, and a failed ASSERT leaves this helper but not the caller's
// fill function.
void fill_2d_graphics(JtkPMIEntity* entity) {
  auto* v = dynamic_cast<JtkPMIVisualEntity*>(entity);
  ASSERT_NE(nullptr, v);
  // The id is read back as the user label and also becomes the prefix of the property key, "7:K".
  v->setId(7);
  v->setVisualFrame(kFrameOrigin, kFrameX, kFrameY);
  v->setVisualTextHeight(2.5);
  const int index[4] = {0, 2, 4, 6};
  const int styles[4] = {2, 0, 3, 8};  // entries up to 2: lines; up to 3: text
  // In the frame, u is y - 20 and v is 10 - x. The lines become (0,0)-(2,0) and (0,2)-(3,2), and
  // the text polyline (11,20)-(11,21) becomes (0,-1)-(1,-1).
  const double points[18] = {10, 20, 0, 10, 22, 0, 8, 20, 0, 8, 23, 0, 11, 20, 0, 11, 21, 0};
  v->setVisualPolylines(3, 4, 4, index, styles, points);
  // The first three numbers are the frame's origin, which is why the text's box must start at 0,
  // 0.
  const double placement[6] = {10, 20, 0, 0, 1, 0};
  v->addVisualTextData(JtkString("T1"), placement, 0);
  v->addAttrProperty(JtkString("K"), JtkString("V"), 0);
}

// What the reader must give for fill_2d_graphics, the entity's own texts first. The points
// in the frame: u = (p - o) . (0, 1, 0), v = (p - o) . (-1, 0, 0).
void expect_2d_graphics(const JtPMIData& pmi, const JtPMI2D& d, const std::vector<std::string>& own_texts,
                        bool typed = true) {
  EXPECT_EQ(7, d.base.user_label);
  ASSERT_TRUE(d.base.has_frame);
  // The frame is stored as three points, not as an origin and two directions: the second and third
  // triples are the points on the axes as given to setVisualFrame.
  const float frame[9] = {10, 20, 0, 10, 21, 0, 9, 20, 0};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(frame[k], d.base.frame[k]) << k;
  EXPECT_EQ(2.5f, d.base.text_height);
  // The extra one is the visual text "T1", which comes after the entity's own texts. This has to
  // be an ASSERT, as the lines below index the list and call back() on it.
  ASSERT_EQ(own_texts.size() + 1, d.texts.size());
  for (size_t i = 0; i < own_texts.size(); ++i) EXPECT_EQ(own_texts[i], text_of(pmi, d.texts[i].string_id));
  EXPECT_EQ("T1", text_of(pmi, d.texts.back().string_id));
  EXPECT_EQ(0.f, d.texts.back().box[0]);
  EXPECT_EQ(0.f, d.texts.back().box[1]);
  // The text polyline belongs to the first text, whichever that is: the entity's own one if it has
  // any, otherwise "T1".
  EXPECT_EQ((std::vector<int16_t>{0, 2}), d.texts[0].segments);
  EXPECT_EQ((std::vector<float>{0, -1, 1, -1}), d.texts[0].coords);
  // Segments are bounds counted in points, one more than there are polylines: 0, 2, 4 means points
  // 0-1 and 2-3. Coordinates are u, v pairs, so point 2 starts at coords[4]. The text polyline
  // must not show up here.
  EXPECT_EQ((std::vector<int16_t>{0, 2, 4}), d.polylines.segments);
  EXPECT_EQ((std::vector<int16_t>{0, 0}), d.polylines.types);
  EXPECT_EQ((std::vector<float>{0, 0, 2, 0, 0, 2, 3, 2}), d.polylines.coords);
  // A typed entity's properties become the owner's user attributes, keyed with its label (a
  // generic entity keeps them as its own).
  if (!typed) return;
  // The list is searched rather than indexed, so the check does not depend on where the attribute
  // stands among the others.
  bool found = false;
  for (const JtPMIUserAttribute& u : pmi.user_attributes)
    found |= text_of(pmi, u.key_id) == "7:K" && text_of(pmi, u.value_id) == "V";
  EXPECT_TRUE(found);
}

// One row of the table: fill sets up a freshly created entity of pmi_type before the export, and
// check gets the PMI data the reader found on the part's node.
struct PmiKindCase {
  const char* name;
  int pmi_type;
  std::function<void(JtkPMIEntity*)> fill;
  std::function<void(const JtPMIData&)> check;
};

// Lists that must stay empty: every case fills exactly one entity list.
size_t lists_filled(const JtPMIData& p) {
  // Adds up records, not lists, so two records in one list count as 2 and fail the test as well.
  // Associations and user attributes are left out, because they go along with an entity and may be
  // present in a valid case.
  size_t n = 0;
  for (size_t size : {p.dimensions.size(), p.notes.size(), p.datum_feature_symbols.size(), p.datum_targets.size(),
                      p.feature_control_frames.size(), p.line_welds.size(), p.spot_welds.size(),
                      p.surface_finishes.size(), p.measurement_points.size(), p.locators.size(),
                      p.reference_geometry.size(), p.design_groups.size(), p.coordinate_systems.size(),
                      p.model_views.size(), p.generics.size()})
    n += size;
  return n;
}

// A new kind needs a row here whose fill and check agree. Where an entity has no typed list of its
// own, as with the section or the view set, its row looks in generics.
std::vector<PmiKindCase> pmi_kind_cases() {
  // Makes the row for kinds that carry nothing beyond the shared graphics. The pointer to member
  // picks the list to look in and is captured by value, since the returned row outlives this call.
  auto plain_2d = [](const char* name, int type, std::vector<JtPMI2D> JtPMIData::*list) {
    return PmiKindCase{name, type, fill_2d_graphics, [list](const JtPMIData& p) {
                         ASSERT_EQ(1u, (p.*list).size());
                         expect_2d_graphics(p, (p.*list)[0], {});
                       }};
  };
  return {
      {"dimension", JtkPMI_DIMENSION,
       [](JtkPMIEntity* e) {
         fill_2d_graphics(e);
         auto* d = static_cast<JtkPMIDimension*>(e);
         d->setValue(12.5);
         // This is the entity's own text, so it must be read back ahead of "T1" and takes over the
         // text polyline.
         d->addDimensionTextText(d->addDimensionText())->addItem(JtkString("12.5"));
       },
       [](const JtPMIData& p) {
         ASSERT_EQ(1u, p.dimensions.size());
         expect_2d_graphics(p, p.dimensions[0], {"12.5"});
       }},
      {"note", JtkPMI_NOTE,
       [](JtkPMIEntity* e) {
         fill_2d_graphics(e);
         // Two items in one text are read back joined into the single string "ABC", not as two
         // texts.
         JtkPMIText* text = static_cast<JtkPMINote*>(e)->addText();
         text->addItem(JtkString("AB"));
         text->addItem(JtkString("C"));
       },
       [](const JtPMIData& p) {
         ASSERT_EQ(1u, p.notes.size());
         EXPECT_EQ(0u, p.notes[0].url_flag);
         expect_2d_graphics(p, p.notes[0].data, {"ABC"});
       }},
      plain_2d("datum feature symbol", JtkPMI_DATUM_FEATURE_SYMBOL, &JtPMIData::datum_feature_symbols),
      plain_2d("datum target", JtkPMI_DATUM_TARGET, &JtPMIData::datum_targets),
      plain_2d("feature control frame", JtkPMI_FEATURE_CONTROL_FRAME, &JtPMIData::feature_control_frames),
      plain_2d("line weld", JtkPMI_LINE_WELD, &JtPMIData::line_welds),
      {"line weld with a filled arrow (polygon data)", JtkPMI_LINE_WELD,
       [](JtkPMIEntity* e) {
         // The shared lines take the first two places in the polyline list; the polygon is
         // expected after them, as the third.
         fill_2d_graphics(e);
         // One triangle at the frame's origin, on its x and y axis points.
         const int counts[2] = {2, 0}, offsets[2] = {0, 3}, indices[3] = {0, 1, 2};
         // The corners project to (0,0), (1,0) and (0,1) in the shared frame.
         const double coords[9] = {10, 20, 0, 10, 21, 0, 9, 20, 0};
         static_cast<JtkPMILineWeld*>(e)->setVisualPolygonData(3, 2, 2, 3, counts, offsets, indices, false, false,
                                                               false, coords);
       },
       [](const JtPMIData& p) {
         ASSERT_EQ(1u, p.line_welds.size());
         const JtPMIPolylines& lines = p.line_welds[0].polylines;
         // The last bound is 8, not 7: the triangle's three corners are followed by the first one
         // again to close it, which makes points 4 to 7.
         EXPECT_EQ((std::vector<int16_t>{0, 2, 4, 8}), lines.segments);
         EXPECT_EQ((std::vector<int16_t>{0, 0, 2}), lines.types);  // the polygon as a closed polyline
         EXPECT_EQ((std::vector<float>{0, 0, 2, 0, 0, 2, 3, 2, 0, 0, 1, 0, 0, 1, 0, 0}), lines.coords);
       }},
      plain_2d("surface finish", JtkPMI_SURFACE_FINISH, &JtPMIData::surface_finishes),
      {"spot weld", JtkPMI_SPOT_WELD,
       [](JtkPMIEntity* e) {
         auto* w = static_cast<JtkPMISpotWeld*>(e);
         w->setId(8);
         w->setName(JtkString("W1"));
         const double position[3] = {1, 2, 3}, approach[3] = {0, 0, 1}, clamping[3] = {1, 0, 0},
                      normal[3] = {0, 1, 0};
         w->setPosition(position);
         w->setApproachDirection(approach);
         w->setClampingDirection(clamping);
         w->setNormalDirection(normal);
         const int index[2] = {0, 2};
         const double points[6] = {1, 2, 3, 4, 5, 6};
         // No frame is set and the null stands for zero style entries. Unlike the 2-D kinds, the
         // points must come back unprojected, with dimensionality 3.
         w->setVisualPolylines(3, 2, 0, index, nullptr, points);
       },
       [](const JtPMIData& p) {
         ASSERT_EQ(1u, p.spot_welds.size());
         const JtPMIPointFrame& w = p.spot_welds[0];
         EXPECT_EQ(8, w.data.base.user_label);
         EXPECT_EQ("W1", text_of(p, w.data.string_id));
         EXPECT_EQ(3, w.data.dimensionality);
         EXPECT_EQ((std::vector<int16_t>{0, 2}), w.data.segments);
         EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6}), w.data.coords);
         // Four triples in a fixed order: position, approach, clamping, normal. The inputs are all
         // different, so two directions swapped by the writer or the reader would show.
         const float frame[12] = {1, 2, 3, 0, 0, 1, 1, 0, 0, 0, 1, 0};
         for (int k = 0; k < 12; ++k) EXPECT_EQ(frame[k], w.frame[k]) << k;
       }},
      {"reference point", JtkPMI_REFERENCE_POINT,
       [](JtkPMIEntity* e) {
         e->setId(9);
         e->setName(JtkString("RP"));
         static_cast<JtkPMIReferencePoint*>(e)->setPoint(4, 5, 6);
       },
       [](const JtPMIData& p) {
         // A reference point is stored in the measurement point list; there is no list of its own
         // for it.
         ASSERT_EQ(1u, p.measurement_points.size());
         const JtPMIPointFrame& m = p.measurement_points[0];
         EXPECT_EQ(9, m.data.base.user_label);
         EXPECT_EQ("RP", text_of(p, m.data.string_id));
         // Just the position is known for a point, so the three direction triples are written as
         // zeros.
         const float frame[12] = {4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
         for (int k = 0; k < 12; ++k) EXPECT_EQ(frame[k], m.frame[k]) << k;
       }},
      {"design group", JtkPMI_DESIGN_GROUP,
       [](JtkPMIEntity* e) {
         e->setId(10);
         e->setName(JtkString("G"));
         e->addAttrProperty(JtkString("colour"), JtkString("red"));
         // The member is named by id, type and owner path. It need not exist in the exported tree,
         // as nothing but the reference is stored.
         static_cast<JtkPMIDesignGroup*>(e)->addEntity(5, 49, JtkString("asm/part"), 1);
       },
       [](const JtPMIData& p) {
         ASSERT_EQ(1u, p.design_groups.size());
         const JtPMIDesignGroup& g = p.design_groups[0];
         EXPECT_EQ("G", text_of(p, g.name_id));
         ASSERT_EQ(1u, g.attributes.size());
         // For an attribute of type 3 the integer field holds a string id, which is why it is
         // looked up in the string table below.
         EXPECT_EQ(3, g.attributes[0].type);
         EXPECT_EQ("red", text_of(p, g.attributes[0].integer));
         EXPECT_EQ("colour", text_of(p, g.attributes[0].label_id));
         // Membership is not stored in the group record but as an association that runs from the
         // group to the member.
         ASSERT_EQ(1u, p.associations.size());
         const JtPMIAssociation& a = p.associations[0];
         // The source is the group itself, id 10 with 12 as its type in the file. Its flag is
         // false and its owner id is -1, while the member, given with a path, has the flag set and
         // an owner string.
         EXPECT_EQ((JtPMIAssociationEnd{10, 12, false}), a.source);
         EXPECT_EQ((JtPMIAssociationEnd{5, 49, true}), a.destination);
         EXPECT_EQ(1, a.reason);
         EXPECT_EQ("<none>", text_of(p, a.source_owner_id));
         EXPECT_EQ("asm/part", text_of(p, a.destination_owner_id));
       }},
      {"coordinate system", JtkPMI_COORDINATE_SYSTEM,
       [](JtkPMIEntity* e) {
         e->setId(11);
         e->setName(JtkString("CS"));
         // The setter takes directions, but the file holds points: origin (1,1,1) plus x row
         // (1,0,0) is read back as (2,1,1), and plus y row (0,1,0) as (1,2,1).
         const float origin[3] = {1, 1, 1}, x_row[3] = {1, 0, 0}, y_row[3] = {0, 1, 0};
         static_cast<JtkPMICoordinateSystem*>(e)->setCoordinateFrame(origin, x_row, y_row);
       },
       [](const JtPMIData& p) {
         ASSERT_EQ(1u, p.coordinate_systems.size());
         EXPECT_EQ("CS", text_of(p, p.coordinate_systems[0].name_id));
         const float frame[9] = {1, 1, 1, 2, 1, 1, 1, 2, 1};  // origin, then points on the axes
         for (int k = 0; k < 9; ++k) EXPECT_EQ(frame[k], p.coordinate_systems[0].frame[k]) << k;
       }},
      {"model view", JtkPMI_MODEL_VIEW,
       [](JtkPMIEntity* e) {
         auto* v = static_cast<JtkPMIModelView*>(e);
         v->setId(12);
         v->setName(JtkString("Top"));
         // The fourth number is the angle, which the reader gives apart from the direction.
         const double direction[4] = {0, 0, -1, 90}, eye[3] = {0, 0, 100}, target[3] = {0, 0, 0};
         v->setEyeDirection(direction);
         v->setEyePosition(eye);
         v->setTargetPoint(target);
         v->setBActive(1);
         // The empty path makes the member a local reference, so its association end has the flag
         // false; the -1 comes back as the reason.
         v->addMember(7, JtkPMI_NOTE, JtkString(""), -1);
       },
       [](const JtPMIData& p) {
         ASSERT_EQ(1u, p.model_views.size());
         const JtPMIModelViewRecord& v = p.model_views[0];
         EXPECT_EQ("Top", text_of(p, v.name_id));
         EXPECT_EQ(12, v.view_id);
         EXPECT_EQ(1, v.active);
         EXPECT_EQ(-1.f, v.eye_direction[2]);
         EXPECT_EQ(90.f, v.angle);
         EXPECT_EQ(100.f, v.eye_position[2]);
         ASSERT_EQ(1u, p.associations.size());
         // The view's own end has its id and the file's type number 14, and the member's
         // JtkPMI_NOTE is turned into the file's number too.
         EXPECT_EQ((JtPMIAssociationEnd{12, 14, false}), p.associations[0].source);
         EXPECT_EQ((JtPMIAssociationEnd{7, 2, false}), p.associations[0].destination);  // a note
         EXPECT_EQ(-1, p.associations[0].reason);
       }},
      {"section", JtkPMI_SECTION,
       [](JtkPMIEntity* e) {
         e->setId(13);
         e->setName(JtkString("S"));
         const double position[3] = {1, 2, 3}, normal[3] = {0, 0, 1};
         static_cast<JtkPMISection*>(e)->setPosition(position);
         static_cast<JtkPMISection*>(e)->setNormal(normal);
       },
       [](const JtPMIData& p) {
         ASSERT_EQ(1u, p.generics.size());
         const JtPMIGeneric& g = p.generics[0];
         EXPECT_EQ("Section", text_of(p, g.type_name_id));
         EXPECT_EQ(JtkPMI_SECTION, g.entity_type);
         EXPECT_EQ(13, g.data.base.user_label);
         // The order matters, as the vectors are compared whole: the kind's own values as text
         // first, then the name. The id is not among them, since it is kept as the user label.
         EXPECT_EQ((std::vector<JtPMIGenericProperty>{{"SECTION_POSITION", "1 2 3", 0, 0},
                                                      {"SECTION_NORMAL", "0 0 1", 0, 0},
                                                      {"NAME", "S", 0, 0}}),
                   g.properties);
       }},
      {"view set", JtkPMI_VIEW_SET,
       [](JtkPMIEntity* e) {
         e->setName(JtkString("SavedViews"));
         static_cast<JtkPMIViewSet*>(e)->addModelView(12, 98, -1);
         // The third argument must survive as the last field of the property, 2 here and 0 for
         // properties given without it.
         e->addAttrProperty(JtkString("hidden key"), JtkString("x"), 2);
       },
       [](const JtPMIData& p) {
         ASSERT_EQ(1u, p.generics.size());
         EXPECT_EQ("ViewSet", text_of(p, p.generics[0].type_name_id));
         EXPECT_EQ((std::vector<JtPMIGenericProperty>{{"MODEL_VIEW", "12 98 -1", 0, 0},
                                                      {"NAME", "SavedViews", 0, 0},
                                                      {"hidden key", "x", 0, 2}}),
                   p.generics[0].properties);
       }},
      {"polygon glyph", JtkPMI_GLYPH,
       [](JtkPMIEntity* e) {
         e->setId(14);
         // All corners have z = 5, which is lost in the projection: (1,2,5) becomes (1,2). The
         // first corner is repeated at the end, so three corners give four points.
         const float triangle[9] = {1, 2, 5, 3, 2, 5, 1, 4, 5};
         static_cast<JtkPMIPolygonGlyph*>(e)->addPrimitive(1, 3, triangle);
       },
       [](const JtPMIData& p) {
         ASSERT_EQ(1u, p.generics.size());
         const JtPMIGeneric& g = p.generics[0];
         EXPECT_EQ("Glyph", text_of(p, g.type_name_id));
         EXPECT_EQ(14, g.data.base.user_label);
         // A closed polyline in the model's XY plane (no frame of its own), of the primitive's kind.
         EXPECT_EQ((std::vector<int16_t>{0, 4}), g.data.polylines.segments);
         EXPECT_EQ((std::vector<int16_t>{1}), g.data.polylines.types);
         EXPECT_EQ((std::vector<float>{1, 2, 3, 2, 1, 4, 1, 2}), g.data.polylines.coords);
       }},
      {"ordinate (generic with graphics)", JtkPMI_ORDINATE, fill_2d_graphics,
       [](const JtPMIData& p) {
         ASSERT_EQ(1u, p.generics.size());
         EXPECT_EQ("Ordinate", text_of(p, p.generics[0].type_name_id));
         // Passing false skips the search for "7:K": a generic entity keeps its property under the
         // plain key "K", and the two lines below check that it is there and has not been written
         // as a user attribute as well.
         expect_2d_graphics(p, p.generics[0].data, {}, false);
         EXPECT_EQ((std::vector<JtPMIGenericProperty>{{"K", "V", 0, 0}}), p.generics[0].properties);
         EXPECT_TRUE(p.user_attributes.empty());
       }},
  };
}

// Runs each row through a tree and file of its own, so that one kind cannot hide a fault in
// another. The trace names the row, as the failing check itself may sit in a shared helper.
TEST_F(JtPmiSegment, EveryKindReadsBackWithTheValuesWrittenAndTheMeshStays) {
  for (const PmiKindCase& c : pmi_kind_cases()) {
    SCOPED_TRACE(c.name);
    JtkPart* part = pmi_test_part("pmi_part");
    // The test holds this reference through the export and gives it back at the end of the loop
    // body.
    part->ref();
    JtkPMIEntity* e = JtkEntityFactory::createPMI(c.pmi_type, part);
    ASSERT_NE(nullptr, e);
    c.fill(e);
    JtReadFile f = export_and_read(part);
    const JtReadElement* node = first_of_kind(f, "Part");
    ASSERT_NE(nullptr, node);
    ASSERT_TRUE(node->has_pmi);
    // Checked before the row's own check, so an entity that landed in a second list, or was
    // written twice, is caught even if the expected list looks right.
    EXPECT_EQ(1u, lists_filled(node->pmi));
    c.check(node->pmi);
    const JtReadElement* shape = first_of_kind(f, "TriStripSet");
    ASSERT_NE(nullptr, shape);
    EXPECT_EQ(1, shape->mesh.numTriangles());
    // Without this an empty log would let the loop below pass without having looked at anything.
    EXPECT_FALSE(exporter_->exportLog().empty());
    for (const std::string& line : exporter_->exportLog()) EXPECT_EQ(std::string::npos, line.find("not written")) << line;
    part->unref();
  }
}

// Two nodes with PMI in one file: the model view must stay with the assembly and the association
// with the part. Neither may move to the other node or to a common segment.
TEST_F(JtPmiSegment, NodeAssociationsAndAssemblyModelViewsGoToTheirNodesSegment) {
  JtkAssembly* top = JtkEntityFactory::createAssembly("top");
  top->ref();
  JtkPart* part = pmi_test_part("bolt");
  top->addChild(part);
  JtkPMIReference* source = JtkEntityFactory::createPMIReference();
  JtkPMIReference* target = JtkEntityFactory::createPMIReference();
  source->setEntityId(3);
  source->setEntityType(55);
  // The source gets a path and the target does not. This is what makes the flag true for one end
  // and false for the other below.
  source->setPath(JtkString("top/bolt"));
  target->setEntityId(12);
  target->setEntityType(98);
  ASSERT_EQ(1, part->addAssociation(100, source, target));
  // Given back before the export, which still has to write the values of both references.
  source->unref();
  target->unref();
  auto* view = static_cast<JtkPMIModelView*>(JtkEntityFactory::createPMI(JtkPMI_MODEL_VIEW, top));
  ASSERT_NE(nullptr, view);
  view->setId(12);
  view->setName(JtkString("Front"));
  JtReadFile f = export_and_read(top);
  // An assembly's PMI is found on an element of kind "MetaData", a part's on its "Part" element.
  const JtReadElement* assembly = first_of_kind(f, "MetaData");
  const JtReadElement* bolt = first_of_kind(f, "Part");
  ASSERT_TRUE(assembly && bolt);
  ASSERT_TRUE(assembly->has_pmi);
  ASSERT_EQ(1u, assembly->pmi.model_views.size());
  EXPECT_EQ("Front", text_of(assembly->pmi, assembly->pmi.model_views[0].name_id));
  ASSERT_TRUE(bolt->has_pmi);
  // The part has no PMI entity at all; an association alone is enough for it to get a segment.
  EXPECT_EQ(0u, lists_filled(bolt->pmi));
  ASSERT_EQ(1u, bolt->pmi.associations.size());
  const JtPMIAssociation& a = bolt->pmi.associations[0];
  // The type numbers 55 and 98 come back as they were set, in contrast to the JtkPMI_NOTE member
  // of the model view case, which is read back as 2.
  EXPECT_EQ((JtPMIAssociationEnd{3, 55, true}), a.source);
  EXPECT_EQ((JtPMIAssociationEnd{12, 98, false}), a.destination);
  EXPECT_EQ(100, a.reason);
  EXPECT_EQ("top/bolt", text_of(bolt->pmi, a.source_owner_id));
  EXPECT_EQ(1, first_of_kind(f, "TriStripSet")->mesh.numTriangles());
  top->unref();
}

// A polyline whose points pass the 16-bit segment indices is left out and named in the log;
// the polylines before it stay.
TEST_F(JtPmiSegment, PolylinesBeyondSixteenBitIndicesAreLoggedNotWrapped) {
  JtkPart* part = pmi_test_part("long_lines");
  part->ref();
  auto* note = static_cast<JtkPMINote*>(JtkEntityFactory::createPMI(JtkPMI_NOTE, part));
  note->setId(3);
  // The second polyline ends at point 40002, above the 16-bit limit of 32767; cut to 16 bits it
  // would turn into -25534. The first ends at 2 and fits.
  const int n_long = 40000;
  const int index[3] = {0, 2, 2 + n_long};
  std::vector<double> points(3 * (size_t)(2 + n_long), 0.0);
  // Only x is set, the rest stays zero. With no frame the points are taken in the model's XY
  // plane, so the short line is (0,0)-(1,0).
  for (size_t i = 0; i < points.size() / 3; ++i) points[3 * i] = (double)i;
  note->setVisualPolylines(3, 3, 0, index, nullptr, points.data());
  JtReadFile f = export_and_read(part);
  // at() throws on an empty list, which fails the test instead of reading past the end.
  const JtPMI2D& d = first_of_kind(f, "Part")->pmi.notes.at(0).data;
  EXPECT_EQ((std::vector<int16_t>{0, 2}), d.polylines.segments);
  EXPECT_EQ((std::vector<float>{0, 0, 1, 0}), d.polylines.coords);
  // The whole log line is compared: the node, the entity's id and the number of polylines lost are
  // part of what is promised to the user.
  bool logged = false;
  for (const std::string& line : exporter_->exportLog())
    logged |= line == "node [long_lines]: PMI entity 3: 1 polyline(s) beyond 32767 points not written";
  EXPECT_TRUE(logged);
  part->unref();
}

// Texts drawn in strokes and texts placed from a glyph set carry their outlines as text
// polylines in the frame (3-D points projected, 2-D glyphs as frame x, y), the box from the
// insertion point and around the outlines; such texts replace the entity's unstroked blocks.
TEST_F(JtPmiSegment, DrawnTextsCarryTheirPolylinesAndBoxes) {
  JtkPart* part = pmi_test_part("drawn");
  part->ref();
  auto* note = static_cast<JtkPMINote*>(JtkEntityFactory::createPMI(JtkPMI_NOTE, part));
  note->setVisualFrame(kFrameOrigin, kFrameX, kFrameY);
  // This block has no outlines. It must be gone after the round trip, since drawn texts are added
  // below.
  note->addText()->addItem(JtkString("unstroked"));
  // Strokes: a polyline of 2 points, an empty one, one of 3; model points at frame (0, 1), (2, 1),
  // then (1, 0), (1, 3), (3, 3); the insertion point at frame (1, 1).
  const int ends[4] = {0, 2, 2, 5};
  const double strokes[15] = {9, 20, 0, 9, 22, 0, 10, 21, 0, 7, 21, 0, 7, 23, 0};
  const double insertion[3] = {9, 21, 0};
  EXPECT_EQ(1, note->addVisualTextStrokes(JtkString("AB"), 2, insertion, 4, ends, strokes));
  // Glyphs: "a" a 3-D triangle at frame (0, 0), (2, 0), (0, 2); "b" a 2-D triangle.
  JtkPMIPolygonGlyph* glyphs[2] = {JtkEntityFactory::createGlyph(JtkPMI_GLYPH, 3),
                                   JtkEntityFactory::createGlyph(JtkPMI_GLYPH, 2)};
  for (JtkPMIPolygonGlyph* g : glyphs) g->ref();
  // The 3-D glyph is in model coordinates and goes through the frame, so (10,22,0) becomes (2,0).
  // The 2-D glyph is already in frame coordinates and must come out unchanged.
  const float triangle_3d[9] = {10, 20, 0, 10, 22, 0, 8, 20, 0}, triangle_2d[6] = {1, 1, 3, 1, 3, 2};
  glyphs[0]->addPrimitive(1, 3, triangle_3d);
  glyphs[1]->addPrimitive(1, 3, triangle_2d);
  const char* codes[2] = {"a", "b"};
  int set = -1;
  // Codes and glyphs are matched by position. The id handed back in set is what links the visual
  // texts below to these glyphs.
  ASSERT_EQ(1, JtkEntityFactory::getGlyphSetTable()->addGlyphSet(JtkString("set"), 2, codes, glyphs, &set, 0));
  for (JtkPMIPolygonGlyph* g : glyphs) g->unref();
  const double placement[6] = {10, 20, 0, 0, 0, 1};
  note->addVisualTextData(JtkString("a"), placement, set);
  note->addVisualTextData(JtkString("b"), placement, set);
  note->addVisualTextData(JtkString("z"), placement, set);  // no glyph of that code

  JtReadFile f = export_and_read(part);
  const JtPMIData& pmi = first_of_kind(f, "Part")->pmi;
  const JtPMI2D& d = pmi.notes.at(0).data;
  // One stroked text and three placed ones. Had "unstroked" been kept there would be a fifth.
  ASSERT_EQ(4u, d.texts.size());
  // The box holds the insertion point, then the outlines' largest u, smallest v, smallest u and
  // largest v. For "b", with outlines from (1,1) to (3,2) and the insertion point at (0,0), that
  // is 0, 0, 3, 1, 1, 2. The text without a glyph has no outlines and a box of zeros.
  struct drawn {
    const char* text;
    int32_t font;
    std::vector<int16_t> segments;
    std::vector<float> coords;
    std::vector<float> box;
  };
  const drawn expected[4] = {
      {"AB", 2, {0, 2, 5}, {0, 1, 2, 1, 1, 0, 1, 3, 3, 3}, {1, 1, 3, 0, 0, 3}},
      {"a", 0, {0, 4}, {0, 0, 2, 0, 0, 2, 0, 0}, {0, 0, 2, 0, 0, 2}},
      {"b", 0, {0, 4}, {1, 1, 3, 1, 3, 2, 1, 1}, {0, 0, 3, 1, 1, 2}},
      {"z", 0, {}, {}, {0, 0, 0, 0, 0, 0}},
  };
  for (size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(expected[k].text);
    const JtPMIText2D& t = d.texts[k];
    EXPECT_EQ(expected[k].text, text_of(pmi, t.string_id));
    EXPECT_EQ(expected[k].font, t.font);
    EXPECT_EQ(expected[k].segments, t.segments);
    EXPECT_EQ(expected[k].coords, t.coords);
    EXPECT_EQ(expected[k].box, std::vector<float>(t.box, t.box + 6));
  }
  part->unref();
}

// A node without PMI gets no segment.
TEST_F(JtPmiSegment, NodesWithoutPmiHaveNoSegment) {
  JtkPart* part = pmi_test_part("plain");
  part->ref();
  JtReadFile f = export_and_read(part);
  EXPECT_FALSE(first_of_kind(f, "Part")->has_pmi);
  // Looks at the file's table of contents too, so that a segment written but not tied to the node
  // would also be noticed.
  for (const JtTocEntry& t : f.toc) EXPECT_NE(kJtSegPMI, t.type());
  part->unref();
}

// Segment data as the writer lays it out: the PMI Manager element holding `pmi`, the
// end-of-elements mark and the empty property table.
std::vector<uint8_t> pmi_segment_bytes(const JtPMIData& pmi) {
  // The element's data is written to a buffer of its own first, because the length in front of it
  // must be known before it.
  JtByteWriter data;
  jt_pmi_write_element_data(pmi, data);
  const uint8_t tail[8] = {0xa5, 0x06, 0x00, 0x60, 0x97, 0xbd, 0xc6, 0xe1};
  JtByteWriter out;
  // The length counts what follows it: 16 bytes of GUID, 1 byte, a 4-byte integer and the data. It
  // leaves out its own 4 bytes, so the data starts at byte 25.
  out.i32((int32_t)(16 + 1 + 4 + data.size()));
  out.guid(jt_guid(0xce357249, 0x38fb, 0x11d1, tail));
  out.u8(9);
  out.i32(0);
  out.append(data);
  // The end mark is an element of length 16 whose GUID is all 0xff bytes. The six bytes after it
  // are the property table.
  out.i32(16);
  for (int i = 0; i < 16; ++i) out.u8(0xff);
  out.i16(1);
  out.i32(0);
  return out.data();
}

// A PMI element that holds one string "A" and nothing else. Offsets: element length 0, PMI
// version 27, first list count 31, string table count 91, the string's length 95, CAD-tag flag
// 108.
std::vector<uint8_t> one_string_segment() {
  // The damage cases patch fixed offsets in these bytes, so a change to the element's layout or to
  // this string means working out the offsets again.
  JtPMIData pmi;
  pmi.string_id("A");
  return pmi_segment_bytes(pmi);
}

// Copies bytes instead of storing through an int pointer, because offsets such as 31 and 91 are
// not aligned for one. The caller must see to it that four bytes exist at the offset.
void patch_word(std::vector<uint8_t>& bytes, size_t at, int32_t value) { memcpy(&bytes[at], &value, 4); }

TEST(JtPmiSegmentLimits, DamagedSegmentsAreRefusedWithAMessage) {
  {
    // The undamaged bytes have to be read first; otherwise the refusals below could come from a
    // faulty sample and not from the damage.
    std::vector<uint8_t> bytes = one_string_segment();
    JtPMIData pmi;
    std::string error;
    ASSERT_EQ(0, jt_read_pmi_segment_data(bytes.data(), bytes.size(), pmi, &error)) << error;
    ASSERT_EQ(1u, pmi.strings.size());
    EXPECT_EQ("A", pmi.strings[0]);
  }
  struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
    const char* message;
  };
  // Each row breaks one thing. A length of 100 ends the element at byte 104, ahead of the CAD-tag
  // flag at 108, so reading runs out inside it. Cutting 8 bytes takes the 6-byte property table
  // and the last 2 bytes of the end mark.
  const Damage cases[] = {
      {"huge dimension count", [](std::vector<uint8_t>& b) { patch_word(b, 31, 0x7fffffff); },
       "dimension count 2147483647 exceeds the segment"},
      {"negative dimension count", [](std::vector<uint8_t>& b) { patch_word(b, 31, -1); },
       "dimension count -1 exceeds the segment"},
      {"huge string count", [](std::vector<uint8_t>& b) { patch_word(b, 91, 1 << 30); },
       "string count 1073741824 exceeds the segment"},
      {"string longer than the element", [](std::vector<uint8_t>& b) { patch_word(b, 95, 1000); },
       "string length count 1000 exceeds the segment"},
      {"negative string length", [](std::vector<uint8_t>& b) { patch_word(b, 95, -5); },
       "string length count -5 exceeds the segment"},
      {"element length beyond the segment", [](std::vector<uint8_t>& b) { patch_word(b, 0, 1 << 30); },
       "element length 1073741824 outside the segment"},
      {"element shorter than its data", [](std::vector<uint8_t>& b) { patch_word(b, 0, 100); },
       "PMI segment: truncated at byte"},
      {"unsupported PMI version", [](std::vector<uint8_t>& b) { b[27] = 2; }, "PMI version 2 not read"},
      {"CAD tags", [](std::vector<uint8_t>& b) { patch_word(b, 108, 1); }, "CAD tag data is not read"},
      {"no end-of-elements mark", [](std::vector<uint8_t>& b) { b.resize(b.size() - 8); },
       "no end-of-elements mark"},
      {"another element class", [](std::vector<uint8_t>& b) { b[4] ^= 1; }, "not a PMI Manager Meta Data element"},
      {"empty segment", [](std::vector<uint8_t>& b) { b.clear(); }, "not a PMI Manager Meta Data element"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each row, so that damage does not add up.
    std::vector<uint8_t> bytes = one_string_segment();
    c.apply(bytes);
    JtPMIData pmi;
    std::string error;
    EXPECT_EQ(-1, jt_read_pmi_segment_data(bytes.data(), bytes.size(), pmi, &error));
    // Looked for as a part of the error, since the reader may put text around it; the truncation
    // message, for one, goes on with a byte position.
    EXPECT_NE(std::string::npos, error.find(c.message)) << error;
    // A refused segment must leave nothing behind, even when the fault comes late: the CAD-tag
    // flag lies after the string table, so "A" has been passed by then.
    EXPECT_TRUE(pmi.strings.empty());
  }
}

// Ids that name no string of the table, and design-group attribute types readers do not know.
TEST(JtPmiSegmentLimits, DanglingStringIdsAndUnknownAttributeTypesAreRefused) {
  struct Bad {
    const char* name;
    std::function<void(JtPMIData&)> apply;
    const char* message;
  };
  // The table holds one string, so 0 is the one id that names something and -1 means none. The
  // user attribute has a valid key, 0, and a bad value, -7, which shows that the value is checked
  // as well.
  const Bad cases[] = {
      {"model view name", [](JtPMIData& p) { p.model_views.emplace_back(); p.model_views[0].name_id = 5; },
       "string id 5 outside the string table"},
      {"user attribute value", [](JtPMIData& p) { p.user_attributes.push_back({0, -7}); },
       "string id -7 outside the string table"},
      {"design group attribute type", [](JtPMIData& p) {
         p.design_groups.emplace_back();
         p.design_groups[0].attributes.emplace_back();
         // The other fields keep their defaults, so the type is what the reader must object to.
         p.design_groups[0].attributes[0].type = 9;
       }, "design group attribute of type 9"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    JtPMIData pmi;
    pmi.string_id("A");
    c.apply(pmi);
    // The bad records go through the normal writer, which lets them pass; the bytes are well
    // formed and the refusal has to come from the reader's check of the contents.
    const std::vector<uint8_t> bytes = pmi_segment_bytes(pmi);
    JtPMIData read;
    std::string error;
    EXPECT_EQ(-1, jt_read_pmi_segment_data(bytes.data(), bytes.size(), read, &error));
    EXPECT_NE(std::string::npos, error.find(c.message)) << error;
  }
}

}  // namespace
