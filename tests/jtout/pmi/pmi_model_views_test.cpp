// Captures, model views, view sets, sections, PMI members and view geometry membership, checked
// in the toolkit's model against closed forms.
#include "jtout/pmi/pmi_model_views.h"

#include "jtout/pmi/pmi_associations.h"
#include "jtout/pmi/pmi_captures.h"
#include "jtout/pmi/pmi_fixtures.h"
#include "jtout/pmi/pmi_ids.h"
#include "jtout/pmi/pmi_model_view_geometry.h"
#include "model/assembly_records.h"
#include "model/drawing_records.h"
#include "model/settings.h"
#include "model/string_containers.h"
#include "model/topology_records.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>

namespace {

// Shared by the tests to turn angles in degrees into radians and back.
const double k_pi = 3.14159265358979323846;

// Attribute lists the tests build; values point into storage the fixture keeps.
struct attribute_store {
    // Deques are used because push_back leaves references to existing elements valid. The
    // attributes hold raw pointers into these elements, so a vector that reallocated would leave
    // them dangling.
    std::deque<std::vector<attribute_value>> values;
    std::deque<std::vector<attribute>> items;
    std::deque<attributes> lists;
    std::deque<std::vector<unsigned char>> bits;
    std::deque<std::string> texts;

    // The value vector is moved into the store before its data pointer is taken, so the attribute
    // points at storage that lives as long as the fixture. The struct starts zeroed and strncpy
    // copies at most one character less than the array holds, so the name stays terminated.
    attribute make(int key, char type, const char* name, std::vector<attribute_value> v)
    {
        attribute a{};
        a.key = key;
        a.value_type = type;
        std::strncpy(a.name, name, sizeof a.name - 1);
        values.push_back(std::move(v));
        a.nvalues = (int16_t)values.back().size();
        a.values = values.back().data();
        return a;
    }
    // The attribute points at the characters of the stored string, not at the caller's literal.
    // Short strings may keep their characters inside the string object itself, which is why the
    // object must not move.
    attribute text(int key, const char* name, const char* t)
    {
        texts.emplace_back(t);
        attribute_value v{};
        v.t = &texts.back()[0];
        return make(key, 't', name, {v});
    }
    attribute integer(int key, const char* name, int i)
    {
        attribute_value v{};
        v.i = i;
        return make(key, 'i', name, {v});
    }
    // Each number takes its own attribute_value, so nvalues equals the size of d; {1, 2, 3} gives
    // three values.
    attribute doubles(int key, const char* name, std::vector<double> d)
    {
        std::vector<attribute_value> v(d.size());
        for (size_t k = 0; k < d.size(); ++k) v[k].d = d[k];
        return make(key, 'd', name, v);
    }
    // Visibility of ids 0 .. n - 1: the listed ids erased.
    attribute visibility(int n, std::vector<int> erased)
    {
        // The bits start as all ones, meaning visible, and the size leaves room beyond the last
        // id; n = 10 gives 3 bytes.
        bits.emplace_back((size_t)(n / 8 + 2), (unsigned char)0xFF);
        // Bits run from the highest of each byte down: id 3 lies in byte 0 under mask 0x80 >> 3 =
        // 0x10, so erasing it turns 0xFF into 0xEF.
        for (int id : erased) bits.back()[id / 8] &= (unsigned char)~(0x80 >> (id % 8));
        // The first value carries the number of ids and the second the pointer to the bits.
        std::vector<attribute_value> v(2);
        v[0].i = n;
        v[1].bits = bits.back().data();
        return make(1, 'b', "", v);
    }
    // The items are stored first because the attributes record points at their data. The returned
    // pointer is owned by the store, so callers must not free it.
    attributes* list(std::vector<attribute> a)
    {
        items.push_back(std::move(a));
        lists.push_back(attributes{(int16_t)items.back().size(), items.back().data()});
        return &lists.back();
    }
};

// The service callbacks take no context argument, so what they report has to sit at file level.
// SetUp gives the count anew for each test.
int g_entity_count = 0;
double g_view_box[6] = {0, 0, 0, 10, 10, 10};
int recorded_count() { return g_entity_count; }
// Writes the same box to both outputs: three minimum coordinates, then three maximum ones. The
// camera test relies on its centre (5, 5, 5) and its diagonal of 10 * sqrt(3).
void extents(double* model, double* view)
{
    for (int k = 0; k < 6; ++k) model[k] = view[k] = g_view_box[k];
}

// Gives each test a fresh part, a table of 20 entries and an empty capture list. A test fills
// table entries, records views with put_view_3d_model_view, turns them into PMI with
// put_captures_as_model_views, and then inspects the part or the list.
class ModelViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        JtkEntityFactory::init();
        part = JtkEntityFactory::createPart("p");
        part->ref();
        // The capture list is global and outlives a single test; releasing it here makes the first
        // recorded view get index 0 whatever ran before.
        release_pmi_capture_list();
        pmi_structure_services s{};
        s.recorded_entity_count = recorded_count;
        s.get_extents = extents;
        set_pmi_structure_services(&s);
        g_entity_count = 20;
        // The settings are globals that the tests overwrite, so their values are taken here and
        // put back in TearDown. A test that changes another global setting has to extend this
        // record and the restore.
        saved = {view_axis_tol, capture_zoom, view_calcs, modelviews, view_name_fix};
    }
    // The settings come back first, then the global list and services are dropped. The part is
    // released while the toolkit is still up, since fini has to come after the last use of its
    // entities.
    void TearDown() override
    {
        view_axis_tol = saved.tol;
        capture_zoom = saved.zoom;
        view_calcs = saved.calcs;
        modelviews = saved.views;
        view_name_fix = saved.fix;
        release_pmi_capture_list();
        set_pmi_structure_services(nullptr);
        part->unref();
        JtkEntityFactory::fini();
    }
    // A live view_3d entry.
    view_3d* add_view(int id, const char* name, std::vector<double> x, std::vector<double> y, attributes* list = nullptr)
    {
        views.emplace_back(new view_3d{});
        view_3d* v = views.back().get();
        names.emplace_back(name);
        v->type = 46;
        v->name = &names.back()[0];
        for (int k = 0; k < 3; ++k) {
            v->xvec[k] = x[k];
            v->yvec[k] = y[k];
        }
        block.set(id, GCO_VIEW_3D, v);
        block.items[id].attributes = list;
        block.headers[id].state = 'n';
        return v;
    }
    // Walks the part's generic PMI list and keeps the entities of one type in the part's order, so
    // sets[0] or views[1] in the tests depend on the order of creation. The pointers are borrowed
    // and end with the part.
    std::vector<JtkPMIEntity*> pmi_of_type(int type) const
    {
        std::vector<JtkPMIEntity*> out;
        for (int i = 0; i < part->numPMI(JtkPMI_GENERIC); ++i)
            if (part->getPMI(i, JtkPMI_GENERIC)->getPMIType() == type) out.push_back(part->getPMI(i, JtkPMI_GENERIC));
        return out;
    }
    // Returns copies of the matching records, in the part's order.
    std::vector<JtkAssociationRecord> associations(int kind) const
    {
        std::vector<JtkAssociationRecord> out;
        for (int i = 0; i < part->numAssociations(); ++i)
            if (part->getAssociation(i).kind == kind) out.push_back(part->getAssociation(i));
        return out;
    }
    // The index is the one put_view_3d_model_view returned. The pointer leads into the global list
    // and is null for an index or kind out of range, so it must not be used after the list is
    // released.
    const double* capture(int index, int kind) const { return get_capture_vector(get_pmi_capture_list(), index, kind); }

    pmi_test_block block{20};
    JtkPart* part = nullptr;
    attribute_store store;
    // The table entries hold raw pointers to these views and names, so both containers have to
    // keep their elements in place until the test ends.
    std::deque<std::unique_ptr<view_3d>> views;
    std::deque<std::string> names;
    struct {
        double tol;
        int zoom, calcs, views, fix;
    } saved{};
};

// Uses a list of its own rather than the global one, so no fixture is needed and the list is freed
// at the end.
TEST(CaptureList, NewListSettersAndIndexChecks)
{
    capture_list* list = create_capture_list();
    EXPECT_EQ(get_capture_count(list), 0);
    EXPECT_EQ(get_capture_name(list, 0), nullptr);
    EXPECT_EQ(add_capture(list, "A"), 0);
    EXPECT_EQ(add_capture(list, "B"), 1);
    EXPECT_STREQ(get_capture_name(list, 1), "B");
    // Four values, because the eye direction carries the twist angle as a fourth component after
    // x, y and z.
    const double v[4] = {1, 2, 3, 4};
    EXPECT_EQ(set_capture_section_normal(list, 0, v), 0);
    EXPECT_EQ(capture_has_section(list, 0), 0);   // a normal alone is no section
    EXPECT_EQ(set_capture_section_origin(list, 0, v), 0);
    EXPECT_EQ(capture_has_section(list, 0), 1);
    EXPECT_EQ(set_capture_eye_direction(list, 1, v), 0);
    EXPECT_EQ(get_capture_vector(list, 1, CAPTURE_EYE_DIRECTION)[3], 4);
    // An unknown kind, and an index equal to the count, both give null from the vector getter.
    EXPECT_EQ(get_capture_vector(list, 1, 6), nullptr);
    EXPECT_EQ(get_capture_vector(list, 2, 0), nullptr);
    // Index count: nothing, 0; count + 1: message and -1.
    EXPECT_EQ(set_capture_vector(list, 2, CAPTURE_TARGET, v), 0);
    EXPECT_EQ(set_capture_vector(list, 3, CAPTURE_TARGET, v), -1);
    EXPECT_EQ(set_capture_view_gco_id(list, 3, 7), -1);
    EXPECT_EQ(get_capture_view_gco_id(list, 3), -1);
    // The id getter follows the same split as the setters: an index equal to the count yields 0,
    // one beyond it -1. Since -1 is also the initial value, the result alone does not tell an
    // unset id from a bad index.
    EXPECT_EQ(get_capture_view_gco_id(list, 2), 0);
    EXPECT_EQ(get_capture_view_gco_id(list, 0), -1);   // initial value
    EXPECT_EQ(set_capture_model_view_id(list, 0, 9), 0);
    EXPECT_EQ(add_capture(nullptr, "C"), -1);
    free_capture_list(list);
}

TEST_F(ModelViews, EyeDirectionAndTwistAgainstClosedForms)
{
    struct Case {
        double theta;   // twist of the view about -Z, degrees
    };
    // For x = (cos t, sin t, 0) and y = (-sin t, cos t, 0), y x x has z = -sin² t - cos² t = -1.
    // The view thus looks along -Z at every angle and only the twist changes. Angles on both sides
    // of zero and beyond 90 degrees check the sign and the quadrant.
    for (double theta : {0.0, 30.0, -30.0, 120.0, -150.0}) {
        const double t = theta * k_pi / 180;
        add_view(1, "V", {std::cos(t), std::sin(t), 0}, {-std::sin(t), std::cos(t), 0});
        const int c = put_view_3d_model_view(part, block.items.data(), 1);
        const double* e = capture(c, CAPTURE_EYE_DIRECTION);
        EXPECT_NEAR(e[0], 0, 1e-12);
        EXPECT_NEAR(e[1], 0, 1e-12);
        EXPECT_NEAR(e[2], -1, 1e-12);
        EXPECT_NEAR(e[3], theta, 1e-9) << theta;
    }
    // An isometric view: direction y x x, twist the signed angle from the projected Y axis to y.
    const double x[3] = {1 / std::sqrt(2.0), -1 / std::sqrt(2.0), 0};
    const double y[3] = {-1 / std::sqrt(6.0), -1 / std::sqrt(6.0), 2 / std::sqrt(6.0)};
    add_view(1, "ISO", {x[0], x[1], x[2]}, {y[0], y[1], y[2]});
    const int c = put_view_3d_model_view(part, block.items.data(), 1);
    const double d[3] = {y[1] * x[2] - y[2] * x[1], y[2] * x[0] - y[0] * x[2], y[0] * x[1] - y[1] * x[0]};
    // Starts from the Y axis and removes its part along d. As r is a unit axis, its dot product
    // with d is simply d[1]. Here d[1] = 0.57735 leaves (-1/3, 2/3, -1/3), which then has to be
    // normalised.
    double r[3] = {0, 1, 0};
    const double dr = d[1];
    for (int k = 0; k < 3; ++k) r[k] -= dr * d[k];
    const double rl = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    for (double& v : r) v /= rl;
    // The cross product y x r, taken along d, gives the sine with its sign, and y . r gives the
    // cosine. Here they are -0.866 and -0.5, so atan2 yields a twist of -120 degrees.
    const double w[3] = {y[1] * r[2] - y[2] * r[1], y[2] * r[0] - y[0] * r[2], y[0] * r[1] - y[1] * r[0]};
    const double expected = std::atan2(w[0] * d[0] + w[1] * d[1] + w[2] * d[2], y[0] * r[0] + y[1] * r[1] + y[2] * r[2]) * 180 / k_pi;
    const double* e = capture(c, CAPTURE_EYE_DIRECTION);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(e[k], d[k], 1e-12);
    EXPECT_NEAR(d[0], 1 / std::sqrt(3.0), 1e-12);   // looking along (1, 1, 1)
    EXPECT_NEAR(e[3], expected, 1e-9);
}

// Covers the directions where projecting the Y axis breaks down: looking along Y, its projection
// has zero length and could not be normalised, so another reference is needed.
TEST_F(ModelViews, ViewsAlongEachAxisAndItsOpposite)
{
    struct Case {
        std::vector<double> x, y, d;
        double twist;
    };
    // Looking along -Y and +Y take Z as the reference axis (no "View issues" line).
    const std::vector<Case> cases = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 0},   {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0},
        {{0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, 90},  {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}, -90},
        {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}, 180}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 180},
    };
    for (const Case& c : cases) {
        add_view(1, "V", c.x, c.y);
        const int index = put_view_3d_model_view(part, block.items.data(), 1);
        const double* e = capture(index, CAPTURE_EYE_DIRECTION);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(e[k], c.d[k], 1e-12);
        // Compares magnitudes because +180 and -180 are the same turn and rounding may pick
        // either. The sign of the twist is checked in the test with the closed forms.
        EXPECT_NEAR(std::fabs(e[3]), std::fabs(c.twist), 1e-9) << c.d[0] << c.d[1] << c.d[2];
    }
}

TEST_F(ModelViews, CameraRecomputedFromTheViewExtents)
{
    attributes* list = store.list({store.doubles(444445, "CAMERA_TARGET", {1, 2, 3})});
    view_3d* v = add_view(1, "V", {1, 0, 0}, {0, 1, 0}, list);
    // An origin and target that differ from the box centre show whether they were kept: after the
    // recomputation, 7 must be gone from the eye and 1 from the target.
    v->origin[0] = 7;
    const int c = put_view_3d_model_view(part, block.items.data(), 1);
    // No VIEW_TYPE: recomputed around the view box (0..10)^3, angle 15 degrees.
    const double e = (10 * std::sqrt(3.0) / 2) / std::tan(15 * k_pi / 180);
    EXPECT_NEAR(capture(c, CAPTURE_EYE_POSITION)[2], 5 + e, 1e-9);
    EXPECT_NEAR(capture(c, CAPTURE_EYE_POSITION)[0], 5, 1e-12);
    EXPECT_EQ(capture(c, CAPTURE_TARGET)[0], 5);
    // A capture with a conic camera keeps its eye and target; CAPTURE_ANGLE sets the angle.
    attributes* kept = store.list({store.doubles(444445, "CAMERA_TARGET", {1, 2, 3}), store.text(30312, "VIEW_TYPE", "Capture"),
                                   store.text(30305, "CAPTURE_VIEW_TYPE", "3DConicCamera")});
    add_view(2, "C", {1, 0, 0}, {0, 1, 0}, kept)->origin[0] = 7;
    const int k = put_view_3d_model_view(part, block.items.data(), 2);
    EXPECT_EQ(capture(k, CAPTURE_EYE_POSITION)[0], 7);
    EXPECT_EQ(capture(k, CAPTURE_TARGET)[2], 3);
    // The tangent of 45 degrees is 1, so the distance equals half the diagonal and the eye ends at
    // z = 5 + 8.66 = 13.66.
    attributes* angled = store.list({store.text(30312, "VIEW_TYPE", "View"), store.doubles(30307, "CAPTURE_ANGLE", {45})});
    add_view(3, "A", {1, 0, 0}, {0, 1, 0}, angled);
    const int a = put_view_3d_model_view(part, block.items.data(), 3);
    EXPECT_NEAR(capture(a, CAPTURE_EYE_POSITION)[2], 5 + 10 * std::sqrt(3.0) / 2, 1e-9);
}

TEST_F(ModelViews, AxisSnapping)
{
    view_axis_tol = 0.01;
    // With a tolerance of 0.01, components near 0 become exactly 0 and the one near -1 becomes
    // exactly -1, keeping its sign. The exact comparisons below therefore hold.
    double v[3] = {0.005, -0.9999, 0.001};
    snap_axis_to_coordinate_axis(v);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], -1);
    EXPECT_EQ(v[2], 0);
    // No component is within the tolerance of 0 or of a unit length, so the skewed axis has to
    // stay as it was.
    double w[3] = {0.5, 0.5, 0.7};
    snap_axis_to_coordinate_axis(w);
    EXPECT_EQ(w[0], 0.5);
    // A negative tolerance switches the snapping off; even 0.005 is left alone.
    view_axis_tol = -1;
    double u[3] = {0.005, 0.9999, 0};
    snap_axis_to_coordinate_axis(u);
    EXPECT_EQ(u[0], 0.005);
}

// The first use of a name keeps it and repeats get a suffix. The number runs on across different
// names: in A, B, A, B the second A takes _1 and the second B takes _2, not _1.
TEST_F(ModelViews, UniqueNames)
{
    EXPECT_EQ(make_unique_view_names({"N", "N", "N"}), (std::vector<std::string>{"N", "N_1", "N_2"}));
    EXPECT_EQ(make_unique_view_names({"A", "B", "A", "B"}), (std::vector<std::string>{"A", "B", "A_1", "B_2"}));
}

// The three views share one name but differ in attributes: Capture goes to SavedViews, View to
// AnnotationPlanes, and a view without VIEW_TYPE to General. One run thus covers filing, renaming,
// zoom, sections and id numbering.
TEST_F(ModelViews, ViewsFiledInTheirSetsWithNamesZoomAndSections)
{
    capture_zoom = 1;
    modelviews = 0;
    attributes* saved_view = store.list({store.text(30312, "VIEW_TYPE", "Capture"), store.doubles(444445, "CAMERA_TARGET", {0, 0, 0}),
                                         store.doubles(30306, "CAPTURE_ZOOM", {2})});
    attributes* plane = store.list({store.text(30312, "VIEW_TYPE", "View"), store.doubles(444445, "CLIP_PLANE_ORG", {1, 2, 3}),
                                    store.doubles(444445, "CLIP_PLANE_NORM", {0, 0, 1})});
    // Only half of a clip plane: the origin without a normal must not produce a section.
    attributes* origin_only = store.list({store.doubles(444445, "CLIP_PLANE_ORG", {1, 2, 3})});
    add_view(1, "N", {1, 0, 0}, {0, 1, 0}, saved_view)->origin[2] = 10;
    add_view(2, "N", {1, 0, 0}, {0, 1, 0}, plane);
    add_view(3, "N", {1, 0, 0}, {0, 1, 0}, origin_only);
    for (int id : {1, 2, 3}) put_view_3d_model_view(part, block.items.data(), id);
    // Ids continue from the counter: three for the sets, then 44 to 46 for the views and 47 for
    // the section. The call returns the last id used, 47.
    pmi_id_counter = 40;
    EXPECT_EQ(put_captures_as_model_views(part, block.items.data()), 40 + 3 + 3 + 1);
    const auto sets = pmi_of_type(JtkPMI_VIEW_SET);
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0]->getName().str(), "SavedViews");
    EXPECT_EQ(sets[1]->getName().str(), "AnnotationPlanes");
    EXPECT_EQ(sets[2]->getName().str(), "General");
    EXPECT_EQ(dynamic_cast<JtkPMIViewSet*>(sets[0])->numModelViews(), 1);
    EXPECT_EQ(sets[0]->findCall("addModelView")->numbers, (std::vector<double>{44, 98, -1}));
    EXPECT_EQ(sets[1]->findCall("addModelView")->numbers[0], 45);
    EXPECT_EQ(sets[2]->findCall("addModelView")->numbers[0], 46);
    const auto views = pmi_of_type(JtkPMI_MODEL_VIEW);
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0]->getName().str(), "N");
    EXPECT_EQ(views[1]->getName().str(), "N_1");
    EXPECT_EQ(views[2]->getName().str(), "N_2");
    EXPECT_EQ(views[0]->getId(), 44);
    // The table entry of the source view receives the id of its model view, which ties the second
    // view to 45.
    EXPECT_EQ(block.items[2].mark, 45);
    // A zoom of 2 moves the eye half-way to the target.
    double eye[3];
    // The eye was recorded at z = 10 and the target at 0; dividing the distance by the zoom of 2
    // leaves the eye at z = 5.
    dynamic_cast<JtkPMIModelView*>(views[0])->getEyePosition(eye);
    EXPECT_EQ(eye[2], 5);
    // One section, for the view with both clip attributes.
    const auto sections = pmi_of_type(JtkPMI_SECTION);
    ASSERT_EQ(sections.size(), 1u);
    // The section belongs to the view renamed N_1, yet its name is built from the name as
    // recorded, N.
    EXPECT_EQ(sections[0]->getName().str(), "N-Section");
    EXPECT_EQ(sections[0]->getId(), 47);
    EXPECT_EQ(sections[0]->findCall("setNormal")->numbers, (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(views[1]->findCall("addMember")->numbers, (std::vector<double>{47, JtkPMI_SECTION, 10}));
    // Done: a second call makes nothing; the next view starts a new list.
    EXPECT_EQ(put_captures_as_model_views(part, block.items.data()), -1);
    EXPECT_EQ(put_view_3d_model_view(part, block.items.data(), 3), 0);
    EXPECT_EQ(get_capture_count(get_pmi_capture_list()), 1);
}

// Takes the camera data of the zoomed view above and adds the conic camera type. The eye has to
// stay at z = 10 instead of moving to 5.
TEST_F(ModelViews, ConicCameraIgnoresTheZoom)
{
    capture_zoom = 1;
    modelviews = 0;
    attributes* list = store.list({store.text(30312, "VIEW_TYPE", "Capture"), store.doubles(444445, "CAMERA_TARGET", {0, 0, 0}),
                                   store.doubles(30306, "CAPTURE_ZOOM", {2}), store.text(30305, "CAPTURE_VIEW_TYPE", "3DConicCamera")});
    add_view(1, "C", {1, 0, 0}, {0, 1, 0}, list)->origin[2] = 10;
    put_view_3d_model_view(part, block.items.data(), 1);
    put_captures_as_model_views(part, block.items.data());
    double eye[3];
    dynamic_cast<JtkPMIModelView*>(pmi_of_type(JtkPMI_MODEL_VIEW)[0])->getEyePosition(eye);
    EXPECT_EQ(eye[2], 10);
}

TEST_F(ModelViews, PmiMembersFromTheVisiblePmiList)
{
    modelviews = 0;
    JtkPMIEntity* note = JtkEntityFactory::createPMI(JtkPMI_NOTE, part);
    note->setId(500);
    block.set(5, GCO_DIMENSION2, nullptr);
    // The mark links the table entry to the note: it holds the id the note was given, 500, and the
    // view's member is looked up through it.
    block.items[5].mark = 500;
    block.items[5].he_id = 0;
    block.items[6].mark = -1;   // never written
    // The visible PMI come as repeated attributes of the same name, one entry id in each. Entry 5
    // leads to the note, while entry 6 is skipped because its mark is -1.
    attributes* list = store.list({store.integer(30301, "view_visible_pmi", 5), store.integer(30301, "view_visible_pmi", 6)});
    add_view(1, "V", {1, 0, 0}, {0, 1, 0}, list);
    add_view(2, "W", {1, 0, 0}, {0, 1, 0});
    put_view_3d_model_view(part, block.items.data(), 1);
    put_view_3d_model_view(part, block.items.data(), 2);
    put_captures_as_model_views(part, block.items.data());
    const auto views = pmi_of_type(JtkPMI_MODEL_VIEW);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(dynamic_cast<JtkPMIModelView*>(views[0])->numMembers(), 1);
    EXPECT_EQ(views[0]->findCall("addMember")->numbers, (std::vector<double>{500, JtkPMI_NOTE, -1}));
    EXPECT_EQ(dynamic_cast<JtkPMIModelView*>(views[1])->numMembers(), 0);
    // A missing attribute list is reported as -1, whereas a view without visible PMI is simply
    // left with no members.
    EXPECT_EQ(put_view_pmi_members(part, dynamic_cast<JtkPMIModelView*>(views[1]), block.items.data(), nullptr), -1);
}

// No id is erased, so the view is linked to the part itself by one association of kind 100. The
// design group is still made but stays empty, and no kind 10 association joins it to the view.
TEST_F(ModelViews, ViewHidingNothingShowsTheWholePart)
{
    attributes* list = store.list({store.visibility(8, {})});
    add_view(1, "V", {1, 0, 0}, {0, 1, 0}, list);
    block.set(2, GCO_FACE, nullptr);
    block.headers[2].state = 'n';
    put_view_3d_model_view(part, block.items.data(), 1);
    put_captures_as_model_views(part, block.items.data());
    const auto whole = associations(100);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].source_type, 55);
    EXPECT_EQ(whole[0].target_type, 98);
    EXPECT_EQ(whole[0].source_id, part->getId());
    EXPECT_EQ(dynamic_cast<JtkPMIDesignGroup*>(pmi_of_type(JtkPMI_DESIGN_GROUP)[0])->numEntities(), 0);
    EXPECT_TRUE(associations(10).empty());
}

TEST_F(ModelViews, ViewHidingAFaceListsTheOtherVisibleGeometry)
{
    // Faces 2, 3, 4 (he_ids 9102 .. 9104 in this part), an edge 5 and a curve 6; face 3 hidden.
    for (int id : {2, 3, 4}) {
        block.set(id, GCO_FACE, nullptr);
        block.items[id].he_id = 9100 + id;
        // Maps each face to the part that owns it; the node path of an added face is built from
        // this map. The fixture does not clear the map, so the tests use separate ranges: 91xx,
        // 92xx and 93xx.
        he_id_part_map.addTo(9100 + id, part->getId());
    }
    block.set(5, GCO_EDGE, nullptr);
    block.set(6, 2, nullptr);
    block.set(7, 5, nullptr);   // a type no view holds
    for (int id = 2; id <= 7; ++id) block.headers[id].state = 'n';
    // Starts from the services in force, so the entity count and extents callbacks stay set and
    // only the path callback is replaced.
    pmi_structure_services s = pmi_structure();
    s.get_jt_node_path_string = [](int node_id, char** text) {
        *text = strdup(("NG/" + std::to_string(node_id)).c_str());
        return 1;
    };
    set_pmi_structure_services(&s);
    attributes* list = store.list({store.visibility(10, {3})});
    add_view(1, "V", {1, 0, 0}, {0, 1, 0}, list);
    put_view_3d_model_view(part, block.items.data(), 1);
    put_captures_as_model_views(part, block.items.data());
    auto* group = dynamic_cast<JtkPMIDesignGroup*>(pmi_of_type(JtkPMI_DESIGN_GROUP)[0]);
    // Of entries 2 to 7, face 3 is hidden and entry 7 has a type no view holds, which leaves 2, 4,
    // 5 and 6.
    ASSERT_EQ(group->numEntities(), 4);
    std::vector<std::vector<double>> added;
    std::vector<std::string> paths;
    for (const auto& c : group->calls())
        if (c.op == "addEntity") {
            added.push_back(c.numbers);
            paths.push_back(c.texts[0]);
        }
    // Faces are named by their he_id, such as 9100 + 2 = 9102, while the edge and the curve appear
    // under their table ids 5 and 6. The second number differs by kind of geometry, and the order
    // follows the table.
    EXPECT_EQ(added, (std::vector<std::vector<double>>{{9102, 49, 14}, {9104, 49, 14}, {5, 48, 14}, {6, 52, 14}}));
    EXPECT_EQ(paths[0], "NG/" + std::to_string(part->getId()));
    EXPECT_TRUE(associations(100).empty());
    const auto grouped = associations(10);
    ASSERT_EQ(grouped.size(), 1u);
    EXPECT_EQ(grouped[0].source_type, 31);
    EXPECT_EQ(grouped[0].target_type, 98);
}

TEST_F(ModelViews, VisibleDittoOfAWhollyVisibleDetailIsAnInstance)
{
    // Ditto 2 of detail 3 holding faces 4 and 5; in a second view face 5 is hidden.
    int members[2] = {4, 5};
    detail d{35, 2, members};
    ditto instance{};
    instance.type = 36;
    instance.detail_id = 3;
    block.set(2, GCO_DITTO, &instance);
    block.set(3, GCO_DETAIL, &d);
    block.set(4, GCO_FACE, nullptr);
    block.set(5, GCO_FACE, nullptr);
    block.headers[2].state = 'n';
    block.headers[3].state = 'n';
    // The members carry state 'g' while the ditto and the detail carry 'n', so the faces are
    // reached through what holds them rather than as entries standing on their own.
    block.headers[4].state = 'g';
    block.headers[5].state = 'g';
    block.items[4].he_id = 9204;
    block.items[5].he_id = 9205;
    he_id_part_map.addTo(9204, part->getId());
    std::vector<view_visible_entity> visible;
    attributes* all = store.list({store.visibility(10, {})});
    attributes* hidden = store.list({store.visibility(10, {5})});
    add_view(1, "V", {1, 0, 0}, {0, 1, 0}, all);
    // A result of 1 means the view shows everything, and the vector stays empty because there is
    // nothing to list one by one.
    EXPECT_EQ(collect_view_visible_entities(block.items.data(), 1, &visible), 1);
    EXPECT_TRUE(visible.empty());
    // The detail itself is standalone and visible, so with a hidden member the view lists the
    // visible member through the ditto.
    block.items[1].attributes = hidden;
    EXPECT_EQ(collect_view_visible_entities(block.items.data(), 1, &visible), 0);
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0].gco_id, 4);
    // The path names the ditto the face is reached through, so the same face used by several
    // dittos could be told apart.
    EXPECT_EQ(visible[0].path, std::vector<int>{2});
    // A view that hides another entity (6) while the detail shows everything: the ditto itself.
    block.set(6, GCO_EDGE, nullptr);
    block.headers[6].state = 'n';
    attributes* other = store.list({store.visibility(10, {6})});
    block.items[1].attributes = other;
    // The vector still holds one entity from the previous call; a size of 1 shows that it is
    // refilled and not appended to.
    EXPECT_EQ(collect_view_visible_entities(block.items.data(), 1, &visible), 0);
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0].gco_id, 2);
    put_view_3d_model_view(part, block.items.data(), 1);
    put_captures_as_model_views(part, block.items.data());
    // The ditto is written as one association of kind 99 with its table id as the source, in place
    // of separate entries for faces 4 and 5.
    const auto instances = associations(99);
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0].source_id, 2);
    EXPECT_EQ(instances[0].source_type, 55);
    EXPECT_TRUE(associations(100).empty());
}

TEST_F(ModelViews, SurfacesAddTheirRelatedFaces)
{
    block.set(2, 31, nullptr);   // a cylinder surface
    block.headers[2].state = 'n';
    // The face ids come as one comma-separated text. The parser returns all three, although 9399
    // is given no owning part in the map.
    block.items[2].attributes = store.list({store.text(30304, "", "9301,9302,9399")});
    he_id_part_map.addTo(9301, part->getId());
    he_id_part_map.addTo(9302, part->getId());
    EXPECT_EQ(get_surface_face_ids(block.items.data(), 2), (std::vector<int>{9301, 9302, 9399}));
    block.set(3, 33, nullptr);   // a sphere without face ids
    block.headers[3].state = 'n';
    // The edge exists to be hidden: without a hidden entity the view would show the whole part and
    // its group would stay empty.
    block.set(4, GCO_EDGE, nullptr);
    block.headers[4].state = 'n';
    add_view(1, "V", {1, 0, 0}, {0, 1, 0}, store.list({store.visibility(10, {4})}));
    put_view_3d_model_view(part, block.items.data(), 1);
    put_captures_as_model_views(part, block.items.data());
    auto* group = dynamic_cast<JtkPMIDesignGroup*>(pmi_of_type(JtkPMI_DESIGN_GROUP)[0]);
    // The two entities match faces 9301 and 9302, which have an owning part. Face 9399 has none,
    // and the sphere brings no face ids.
    EXPECT_EQ(group->numEntities(), 2);
}

TEST_F(ModelViews, NotAViewOrDeadEntryRecordsNothing)
{
    EXPECT_EQ(put_view_3d_model_view(part, block.items.data(), 4), -1);
    add_view(1, "V", {1, 0, 0}, {0, 1, 0});
    // An he_id of -1 marks the entry as dead, so its view is refused although the entry is
    // otherwise complete. With no capture recorded, the final conversion reports -1 as well.
    block.items[1].he_id = -1;
    EXPECT_EQ(put_view_3d_model_view(part, block.items.data(), 1), -1);
    EXPECT_EQ(put_captures_as_model_views(part, block.items.data()), -1);
}

TEST_F(ModelViews, NamedDoubleAttributeTakesTheLastOfThree)
{
    // The two-value entry has the right name but is passed over, so the count is 2 and the last
    // full triple, 7, 8, 9, wins. OTHER comes last to show that the name is compared; otherwise
    // its zeros would overwrite the result.
    attributes* list = store.list({store.doubles(444445, "CAMERA_TARGET", {1, 2, 3}), store.doubles(444445, "CAMERA_TARGET", {4, 5}),
                                   store.doubles(444445, "CAMERA_TARGET", {7, 8, 9}), store.doubles(444445, "OTHER", {0, 0, 0})});
    double out[3] = {0, 0, 0};
    EXPECT_EQ(get_named_double_attribute(list, "CAMERA_TARGET", out), 2);
    EXPECT_EQ(out[2], 9);
    EXPECT_EQ(get_named_double_attribute(list, "MISSING", out), 0);
}

} // namespace
