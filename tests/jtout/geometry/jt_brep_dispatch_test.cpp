// Solids as JT regions: shells and faces in order, the debug brep range, solids whose faces
// all fail, regions regrouped from listed faces, runs of degenerate uses as one zero-length
// edge, selection-set members of written solids, faces and edges, and the type names.
#include "jtout/geometry/jt_brep_writer.h"

#include "brep/validate/brep_face_fixture.h"
#include "jtout/geometry/jt_brep_checks.h"
#include "jtout/geometry/selection_set_members.h"
#include "jtout/geometry/structure_services.h"
#include "model/attributes.h"
#include "model/colours.h"
#include "model/psol_records.h"
#include "prim/prim_fixture.h"
#include "prim/psol_dispatch.h"
#include "platform/jtk/jtk_shape.h"
#include "jtout/geometry/jt_writer_fixture.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_factory.h"

#include <string>

namespace {

// The bicubic sheet with knots 0 .. 1 and its boundary edges: edges[1 .. 4] are the bottom,
// right, top and left edges.
struct SheetModel : FaceModel {
    int edges[5] = {0, 0, 0, 0, 0};
    // The array is passed from its second slot, so edges[0] stays 0 and every index from 1 to 4
    // names a real boundary edge.
    SheetModel() { add_bicubic_sheet(*this, 'n', edges + 1); }
    // Every boundary edge runs in +x or +y, so the top and left are used backwards to close the
    // loop: (0,0) to (3,0) to (3,3) to (0,3) and back. Each call adds another face over the same
    // surface and edges.
    int sheet_face() { return add_face({{{edges[1], 1}, {edges[2], 1}, {edges[3], -1}, {edges[4], -1}}}); }
    // A closed solid of the faces, shell after shell (shell_sizes faces in each).
    int solid(const std::vector<int>& faces, const std::vector<int>& shell_sizes)
    {
        // The faces form one flat list that the shell sizes cut up in order, so {a, b, c} with {2,
        // 1} gives shells {a, b} and {c}. The length of the face list is not passed on, so the
        // sizes must add up to no more than faces.size().
        return block.add(GCO_BREP_CLOSED, create_bsolid(BREP_SHELLS, 0, (int)shell_sizes.size(), shell_sizes.data(),
                                                        faces.data()));
    }
};

// The run's selection sets as the structure writer would keep them: keys and members in order.
struct member {
    // Here set is a position in set_keys, not the key itself.
    int set, id, type, path;
};
// The service hooks are plain function pointers that carry no state, so both lists live at file
// scope and are emptied after each test.
std::vector<int> set_keys;
std::vector<member> members;
int find_set(int key)
{
    // Gives the position of the key, which add_member then expects: with keys {7, 9}, key 9 gives
    // 1. An absent key gives -1.
    for (size_t i = 0; i < set_keys.size(); ++i)
        if (set_keys[i] == key) return (int)i;
    return -1;
}
int add_member(int position, int id, int type, int path)
{
    // A position of -1 from a failed lookup is refused here too, so nothing is recorded for an
    // unknown set.
    if (position < 0 || position >= (int)set_keys.size()) return -1;
    members.push_back({position, id, type, path});
    return 0;
}

void install_sets()
{
    // Value initialisation leaves every hook other than the two set below null.
    jt_structure_services services = {};
    services.find_selection_set_index = find_set;
    services.add_selection_set_member = add_member;
    set_jt_structure_services(&services);
}

class JtBrepTest : public JtWriterTest {
protected:
    void TearDown() override
    {
        // Without this, the keys and members of one test would still be there for the next.
        set_keys.clear();
        members.clear();
        JtWriterTest::TearDown();
    }
};

TEST_F(JtBrepTest, ShellsAndFacesKeepTheirOrder)
{
    SheetModel m;
    const int a = m.sheet_face(), b = m.sheet_face(), c = m.sheet_face();
    // Distinct ids let the checks below tell faces apart that share the same geometry.
    m.entries()[a].he_id = 101;
    m.entries()[b].he_id = 102;
    m.entries()[c].he_id = 103;
    const int solid = m.solid({a, b, c}, {2, 1});
    // A starting value other than 0 shows that the writer itself sets the status on success.
    int status = -5;
    JtkRegion* region = WR_Brep_to_JT(m.entries(), solid, &status, nullptr, 0);
    ASSERT_NE(nullptr, region);
    // This reference keeps the region alive through both writes, until the matching unref at the
    // end of the test.
    region->ref();
    EXPECT_EQ(0, status);
    ASSERT_EQ(2, region->numShells());
    ASSERT_EQ(2, region->getShell(0)->numFaces());
    ASSERT_EQ(1, region->getShell(1)->numFaces());
    EXPECT_EQ(101, region->getShell(0)->getFace(0)->getId());
    EXPECT_EQ(102, region->getShell(0)->getFace(1)->getId());
    EXPECT_EQ(103, region->getShell(1)->getFace(0)->getId());
    // A region handed in receives the next solid's shells.
    EXPECT_EQ(region, WR_Brep_to_JT(m.entries(), solid, &status, region, 0));
    // The two shells of the second write are added after the first two, not put in their place.
    EXPECT_EQ(4, region->numShells());
    region->unref();
}

TEST_F(JtBrepTest, DebugRangeNeedsBothEndsAndCountsEverySolid)
{
    SheetModel m;
    const int solid = m.solid({m.sheet_face()}, {1});
    begin_jt_geometry_export(m.entries(), 0, 2);
    int status = 0;
    // With only the start set the range is not applied, so this solid is written although it is
    // the first.
    start_brep_range = 2;
    JtkRegion* only_start = WR_Brep_to_JT(m.entries(), solid, &status, nullptr, 0);
    EXPECT_NE(nullptr, only_start);
    only_start->ref();
    only_start->unref();
    end_brep_range = 2;
    bool made[3];
    // The earlier write, made before the range was complete, did not count. These three solids are
    // therefore numbers 1, 2 and 3, and only number 2 lies in the range 2 to 2. An omitted solid
    // still advances the count, or the second would not be reached.
    for (int i = 0; i < 3; ++i) {
        JtkRegion* r = WR_Brep_to_JT(m.entries(), solid, &status, nullptr, 0);
        made[i] = r != nullptr;
        if (r) r->ref(), r->unref();
    }
    EXPECT_FALSE(made[0]);
    EXPECT_TRUE(made[1]);
    EXPECT_FALSE(made[2]);
    debug_on = 1;
    // Starting the export again restarts the count, so the next solid is number 1, falls outside
    // the range and is reported with [1].
    begin_jt_geometry_export(m.entries(), 0, 2);
    EXPECT_EQ(nullptr, WR_Brep_to_JT(m.entries(), solid, &status, nullptr, 0));
    EXPECT_NE(std::string::npos,
              written().find("DEBUG OPTION OMIT BREP RANGE 2 - 2 [1]  GCO ID " + std::to_string(solid)));
}

TEST_F(JtBrepTest, SolidWhoseFacesAllFailIsARegionOfEmptyShells)
{
    SheetModel m;
    // A face without any uses has no boundary to write, which makes it a dependable failing face.
    const int empty = m.add_face({{}});
    const int solid = m.solid({empty}, {1});
    int status = 0;
    JtkRegion* region = WR_Brep_to_JT(m.entries(), solid, &status, nullptr, 0);
    ASSERT_NE(nullptr, region);
    region->ref();
    // The shell is kept although its only face failed, so a region that is not null does not prove
    // that a face was written.
    ASSERT_EQ(1, region->numShells());
    EXPECT_EQ(0, region->getShell(0)->numFaces());
    region->unref();
}

TEST_F(JtBrepTest, RegionFromFacesIsNullWhenNoFaceIsWritten)
{
    SheetModel m;
    const int good = m.sheet_face(), empty = m.add_face({{}});
    const int none[1] = {empty};
    EXPECT_EQ(nullptr, create_region_from_faces(m.entries(), -1, 0, none, 1, 0));
    // The failing face comes first, to show that the faces after it are still written.
    const int both[2] = {empty, good};
    JtkRegion* region = create_region_from_faces(m.entries(), -1, 0, both, 2, 0);
    ASSERT_NE(nullptr, region);
    region->ref();
    ASSERT_EQ(1, region->numShells());
    EXPECT_EQ(1, region->getShell(0)->numFaces());
    region->unref();
}

TEST_F(JtBrepTest, TwoDegenerateUsesInALoopBecomeOneEdgeAtTheEndOfTheUseBefore)
{
    SheetModel m;
    // Edge id 0 marks a degenerate use. The two in a row sit between the right edge and the top
    // edge, at the corner where both meet.
    const int face_id = m.add_face({{{m.edges[1], 1}, {m.edges[2], 1}, {0, 1}, {0, 1}, {m.edges[3], -1}, {m.edges[4], -1}}});
    face* f = m.face_record(face_id);
    // The poles are (u, v, 0, w). The six curves go round the unit square from (0,0) to (1,0) to
    // (1,1), stay at (1,1) for the two degenerate uses, then pass (0,1) back to (0,0).
    f->curvelist[0] = make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1}, {0, 1}, 0);
    f->curvelist[1] = make_nurbs(1, {1, 0, 0, 1, 1, 1, 0, 1}, {0, 1}, 0);
    f->curvelist[2] = make_nurbs(1, {1, 1, 0, 1, 1, 1, 0, 1}, {0, 1}, 0);
    f->curvelist[3] = make_nurbs(1, {1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1}, {0, 0.5, 1}, 0);   // three poles
    f->curvelist[4] = make_nurbs(1, {1, 1, 0, 1, 0, 1, 0, 1}, {0, 1}, 0);
    f->curvelist[5] = make_nurbs(1, {0, 1, 0, 1, 0, 0, 0, 1}, {0, 1}, 0);
    fixup_face = 0;   // keep the curvelist as given
    JtkFace* jt = WR_Face_to_JT(m.entries(), face_id, -1, 0, 0, 0);
    ASSERT_NE(nullptr, jt) << written();
    jt->ref();
    const JtkLoop* loop = jt->getLoop(0);
    // Six uses give five coedges, because the two degenerate ones are merged into the coedge at
    // index 2.
    ASSERT_EQ(5, loop->numCoedges());
    const JtkCoedge* degenerate = loop->getCoedge(2);
    EXPECT_EQ(8, degenerate->getEdge()->getCurve()->getForm());
    // Both poles are the same point, so the edge has no length. It is the end of the right edge at
    // x = y = 3, where z = 3 * 3 / 4 = 2.25.
    EXPECT_EQ((std::vector<double>{3, 3, 2.25, 3, 3, 2.25}), degenerate->getEdge()->getCurve()->data().poles);
    EXPECT_EQ(3, degenerate->getUVCurve()->numControlPoints());   // the run's last uv curve
    // The top edge follows directly after the merged run and keeps its own backward direction, so
    // the merge does not shift senses against edges.
    EXPECT_EQ(-1, loop->getCoedge(3)->getSense());
    EXPECT_TRUE(jt_face_is_consistent(m.entries(), face_id, jt, 1e-9));
    jt->unref();
}

TEST_F(JtBrepTest, WrittenSolidFacesAndEdgesJoinTheirSelectionSets)
{
    install_sets();
    // Key 7 is at position 0 and key 9 at position 1, and these positions are what the recorded
    // members hold.
    set_keys = {7, 9};
    SheetModel m;
    const int face_id = m.sheet_face();
    const int solid = m.solid({face_id}, {1});
    m.entries()[solid].he_id = 500;
    m.entries()[face_id].he_id = 501;
    m.entries()[m.edges[1]].he_id = 502;
    add_int_attribute(m.entries(), solid, 44446, "SELECTION_SET", 7);
    add_int_attribute(m.entries(), solid, 44446, "SELECTION_SET", 9);
    add_int_attribute(m.entries(), face_id, 44446, "SELECTION_SET", 9);
    add_int_attribute(m.entries(), m.edges[1], 44446, "SELECTION_SET", 9);
    add_int_attribute(m.entries(), m.edges[2], 44446, "SELECTION_SET", 12);   // no such set
    add_int_attribute(m.entries(), m.edges[3], 44446, "OTHER_SET", 9);        // another name
    int status = 0;
    JtkRegion* region = WR_Brep_to_JT(m.entries(), solid, &status, nullptr, 6);
    ASSERT_NE(nullptr, region);
    region->ref();
    // The members are plain numbers, so they can be checked after the region is released.
    region->unref();
    // Edge, face, then the solid in both of its sets: in the order they were written.
    ASSERT_EQ(4u, members.size());
    // Each row holds set position, he_id, type and path. The types are 48 for an edge, 49 for a
    // face and 50 for a solid, and the path is the 6 passed to the writer. The edges with key 12
    // and with the other attribute name add no row.
    const int expected[4][4] = {{1, 502, 48, 6}, {1, 501, 49, 6}, {0, 500, 50, 6}, {1, 500, 50, 6}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i][0], members[i].set);
        EXPECT_EQ(expected[i][1], members[i].id);
        EXPECT_EQ(expected[i][2], members[i].type);
        EXPECT_EQ(expected[i][3], members[i].path);
    }
}

TEST_F(JtBrepTest, SelectionSetMembershipResults)
{
    SheetModel m;
    const int face_id = m.sheet_face();
    // An entity without attributes belongs to no set, which gives the same -1 as a set that cannot
    // be found.
    EXPECT_EQ(-1, add_entity_to_selection_sets(nullptr, 1, 49, 0));
    add_int_attribute(m.entries(), face_id, 44446, "SELECTION_SET", 3);
    EXPECT_EQ(-1, add_entity_to_selection_sets(m.entries()[face_id].attributes, 1, 49, 0));   // no sets
    install_sets();
    set_keys = {4};
    EXPECT_EQ(-1, add_entity_to_selection_sets(m.entries()[face_id].attributes, 1, 49, 0));   // no set 3
    set_keys = {4, 3};
    EXPECT_EQ(0, add_entity_to_selection_sets(m.entries()[face_id].attributes, 1, 49, 0));
    add_int_attribute(m.entries(), face_id, 44446, "SELECTION_SET", -3);
    add_int_attribute(m.entries(), face_id, 44446, "SELECTION_SET", 4);
    // Drops the member recorded by the successful call above, so that only the next call is
    // counted.
    members.clear();
    EXPECT_EQ(0, add_entity_to_selection_sets(m.entries()[face_id].attributes, 1, 49, 0));
    ASSERT_EQ(2u, members.size());   // sets 3 and 4; the negative key is skipped
    // Members follow the order of the attributes, not of the sets: key 3 comes first and is at
    // position 1, then key 4 at position 0.
    EXPECT_EQ(1, members[0].set);
    EXPECT_EQ(0, members[1].set);
}

TEST_F(JtBrepTest, TypeNamesFollowTheLastPrintedLine)
{
    SheetModel m;
    // The type names carry no line of their own, so a line is begun here for them to continue.
    print_info_msg("GCO Entity 1 type ");
    print_gco_type_name(&m.entries()[m.surface]);
    // The header is copied before its type is changed, so the sheet's real surface keeps its type.
    // The second entry is a shallow copy that differs only in pointing to this header.
    entity_header odd = *m.entries()[m.surface].header;
    odd.type = 99;
    gco_data unknown = m.entries()[m.surface];
    unknown.header = &odd;
    print_gco_type_name(&unknown);
    EXPECT_NE(std::string::npos, written().find(" Psurface  Unknown GCO Type 99 "));
}

// A primitive solid is written as the region of the B-rep solid its builder makes: a sphere
// gives one shell holding every face of the built sphere; a kind without a builder writes
// nothing and names its sub-type.
TEST_F(JtBrepTest, PrimitiveSolidsAreWrittenAsTheirBrep)
{
    const double origin[3] = {1, 2, 3}, unused[3] = {0, 0, 0};
    RotPrimitive sphere(1, origin, unused, 0, 2.5);
    ArrayHolder built;
    // The sphere is also built directly, so the expected face count comes from the builder and not
    // from a fixed number.
    ASSERT_EQ(create_psol_brep(&sphere.entry, 0, &built.items, &built.count), 0);
    const brep* solid = static_cast<const brep*>(built.items[0].data);
    int status = -7;
    JtkRegion* region = WR_Primsol_to_JT(&sphere.entry, 0, &status, nullptr, 3);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(region->numShells(), 1);
    EXPECT_EQ(region->getShell(0)->numFaces(), solid->nfaces[0]);
    region->ref();
    region->unref();

    RotPrimitive unknown(30, origin, unused, 1, 1);
    debug_on = 1;
    EXPECT_EQ(WR_Primsol_to_JT(&unknown.entry, 0, &status, nullptr, 3), nullptr);
    EXPECT_NE(status, 0);
    EXPECT_NE(written().find("PRIM SOLID : gco sub type [30] not supported\n"), std::string::npos) << written();
}

// With split_face the solid is prepared first: a sheet that needs nothing is written as it
// stands; an array the export does not know cannot be prepared and is written unsplit after a
// warning.
TEST_F(JtBrepTest, SplitFacePreparesTheSolidFirst)
{
    SheetModel m;
    const int solid = m.solid({m.sheet_face()}, {1});
    split_face = 1;
    begin_jt_geometry_export(m.entries(), solid + 1, 2);
    int status = 0;
    // The counter is shared by the whole run, so the checks compare it with its value at this
    // point.
    const int warnings = jt_warning_count;
    JtkRegion* region = WR_Brep_to_JT(m.entries(), solid, &status, nullptr, 0);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->getShell(0)->numFaces(), 1);
    region->ref();
    region->unref();
    EXPECT_EQ(jt_warning_count, warnings);
    // The export now knows no array, while the write below still passes the model's own entries.
    // That mismatch makes the preparation fail.
    begin_jt_geometry_export(nullptr, 0, 2);
    region = WR_Brep_to_JT(m.entries(), solid, &status, nullptr, 0);
    ASSERT_NE(region, nullptr);
    region->ref();
    region->unref();
    EXPECT_EQ(jt_warning_count, warnings + 1);
    EXPECT_NE(written().find("Brep split failed for solid [" + std::to_string(solid) + "]\n"), std::string::npos);
    split_face = 0;
}

}  // namespace

namespace {

// A cylinder or cone primitive from base to end with its two values.
psol* rotational_primitive(int kind, const double* base, const double* end, double value1, double value2)
{
    psol* p = create_psol(PSOL_CREATE, kind);
    prot* r = (prot*)create_psol_sub_record(kind, -1, nullptr);
    for (int k = 0; k < 3; ++k) {
        r->origin[k] = base[k];
        // The axis field receives the end point, not a direction.
        r->axis[k] = end[k];
    }
    r->param1 = value1;
    r->param2 = value2;
    p->sub = r;
    return p;
}

TEST_F(JtBrepTest, ConeAndCylinderPrimitivesBecomeOneCylinderEach)
{
    TestBlock block;
    const double base[3] = {1, 2, 3}, end[3] = {1, 2, 13};
    // The two values of the cone are its radii at base and end, and both reach the JT cylinder in
    // that order.
    const int cone = block.add(GCO_PSOL, rotational_primitive(PSOL_CONE, base, end, 3, 1));
    add_colour_attribute(block.entries(), cone, 100, 0xFF0000);
    // For a cylinder only the second value counts: 2 becomes the radius at both ends, and the 7
    // does not appear in the result.
    const int cylinder = block.add(GCO_PSOL, rotational_primitive(PSOL_CYLINDER, base, end, 7, 2));
    const int sphere = block.add(GCO_PSOL, rotational_primitive(PSOL_SPHERE, base, end, 7, 2));
    struct expected_cylinder {
        int id;
        float radii[2];
        bool coloured;
    };
    const expected_cylinder cases[] = {{cone, {3, 1}, true}, {cylinder, {2, 2}, false}};
    for (const expected_cylinder& c : cases) {
        JtkCylinderSet* set = create_cylinder_set(block.entries(), c.id);
        ASSERT_NE(nullptr, set);
        set->ref();
        ASSERT_EQ(1, set->numCylinders());
        const JtkCylinderSet::Cylinder& got = set->cylinder(0);
        EXPECT_EQ((std::vector<float>{1, 2, 3}), std::vector<float>(got.base, got.base + 3));
        // The JT axis is the vector from base to end: (1, 2, 13) - (1, 2, 3) = (0, 0, 10).
        EXPECT_EQ((std::vector<float>{0, 0, 10}), std::vector<float>(got.axis, got.axis + 3));
        EXPECT_EQ(c.radii[0], got.radius[0]);
        EXPECT_EQ(c.radii[1], got.radius[1]);
        EXPECT_EQ(c.coloured, got.coloured);
        if (c.coloured) {
            // The attribute 0xFF0000 is read as red, green, blue and scaled to the range 0 to 1.
            EXPECT_EQ((std::vector<float>{1, 0, 0}), std::vector<float>(got.colour, got.colour + 3));
        }
        set->unref();
    }
    // A sphere has no cylinder form, so the result is null rather than an empty set.
    EXPECT_EQ(nullptr, create_cylinder_set(block.entries(), sphere));
    for (int id : {cone, cylinder, sphere}) {
        psol* p = (psol*)block.entries()[id].data;
        free_psol(&p);
        // The record has just been freed, so the block must not keep a pointer to it.
        block.entries()[id].data = nullptr;
    }
}

}  // namespace

namespace {

TEST_F(JtBrepTest, EntitiesOfTheWrongTypeAreRefusedWithAnError)
{
    SheetModel m;
    const int face_id = m.sheet_face();
    int status = 0;
    // A face is offered as a solid and as an edge, and an edge as a face. Each refusal returns
    // null, and the messages name the id together with the type that was wanted.
    EXPECT_EQ(nullptr, WR_Brep_to_JT(m.entries(), face_id, &status, nullptr, 0));
    EXPECT_EQ(nullptr, WR_Face_to_JT(m.entries(), m.edges[1], -1, 0, 0, 0));
    EXPECT_EQ(nullptr, WR_Edge_to_JT(m.entries(), face_id, 1, 0));
    EXPECT_EQ(nullptr, create_degenerate_edge_jt(m.entries(), face_id, 0));
    const std::string out = written();
    EXPECT_NE(std::string::npos, out.find("GCO Entity " + std::to_string(face_id) + " is not a B-rep solid"));
    EXPECT_NE(std::string::npos, out.find("GCO Entity " + std::to_string(m.edges[1]) + " is not a face"));
    EXPECT_NE(std::string::npos, out.find("GCO Entity " + std::to_string(face_id) + " is not an edge"));
}

}  // namespace
