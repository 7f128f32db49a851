// Closed solids as XT bodies of one JT part (B-rep mode 2): one body per solid, first or further,
// the B-solid records and error count, the part map of face and edge he_ids, and the meshes of
// the written JT file enclosing the solids' exact volumes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "jtout/geometry/jt_xt_bodies.h"
#include "jtout/geometry/solid_results.h"
#include "model/psol_records.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/string_containers.h"
#include "model/topology_records.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_session.h"
#include "platform/psk_jt/jt_export_fixture.h"
#include "prim/prim_entity_array.h"
#include "prim/psol_dispatch.h"
#include "psbody/ps_attributes.h"

namespace {

// Builds solids with the primitive builders, writes them to a JT part as XT bodies and checks
// counters, solid records, the part map and measured volumes or areas. make_xt_solid fills an
// XtSolid, whose entry 0 is the solid itself. A FakeTable tells the part map which he_ids belong
// to a solid; the hook functions reach it through the fake_table pointer, so a test sets that
// pointer and installs the hooks before it writes. Other tests inject kernel faults to drive the
// writer onto its fallback road or into failure.
const double xt_test_pi = 3.14159265358979323846;

// Owns the entity array and releases it on destruction. A copy would release the same array twice,
// so solids are passed by reference or pointer.
struct XtSolid {
    gco_data* items = nullptr;
    int count = 0;
    ~XtSolid() { release_prim_entity_array(items, count); }
};

// A box (kind 0) or rotational primitive made by the primitive builders, ids from `first_id`.
void make_xt_solid(int kind, const double* p1, const double* p2, double v1, double v2, int first_id, XtSolid& out)
{
    entity_header header{};
    header.type = GCO_PSOL;
    prot rot{};
    ppipd box{};
    psol record{};
    record.type = GCO_PSOL;
    if (kind == 0) {
        const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
        std::memcpy(box.origin, p1, sizeof box.origin);
        std::memcpy(box.axis1, x, sizeof x);
        std::memcpy(box.axis2, y, sizeof y);
        std::memcpy(box.axis3, z, sizeof z);
        // For a box p2 holds the three edge lengths, and v1 and v2 are not used.
        std::memcpy(box.length, p2, sizeof box.length);
        record.prim_type = PSOL_PPIPED;
        record.sub = &box;
    } else {
        std::memcpy(rot.origin, p1, sizeof rot.origin);
        // For a cylinder this is the far end point and not a direction: (50, 0, 0) to (50, 0, 25)
        // makes it 25 high.
        std::memcpy(rot.axis, p2, sizeof rot.axis);
        rot.param1 = v1;
        rot.param2 = v2;
        rot.param3 = 1.0;
        record.prim_type = kind;
        record.sub = &rot;
    }
    gco_data block[3] = {};
    // The solid is entry 2 of a small local block, and that index is the id passed to the builder;
    // the result arrives in a separate array.
    block[2].header = &header;
    block[2].data = &record;
    ASSERT_EQ(create_psol_brep(block, 2, &out.items, &out.count), 0);
    // The solid at entry 0 gets first_id itself. Tests that use several solids space first_id by
    // 1000, which keeps the ids apart while a solid has fewer than 1000 entries.
    for (int i = 0; i < out.count; ++i) out.items[i].he_id = first_id + i;
}

// A unique-he_id table of one row per solid listing every face and edge he_id of the solid.
struct FakeTable {
    std::map<int, std::vector<int>> rows;  // solid he_id -> face and edge he_ids
    std::vector<int> row_ids;
};
// Points at a local of the running test, so it is valid just as long as that test body runs.
FakeTable* fake_table = nullptr;

// Returns the row index of a solid's he_id, or -1 when it has no row; face and edge ids are not
// looked up here.
int fake_find_row(int he_id)
{
    for (size_t i = 0; i < fake_table->row_ids.size(); ++i)
        if (fake_table->row_ids[i] == he_id) return static_cast<int>(i);
    return -1;
}
// The ids are already distinct across the test solids, so the id is returned as it is and the
// other arguments are ignored.
int fake_make_unique(int, int, int he_id) { return he_id; }
void fake_visit(int row, void (*visit)(int, void*), void* data)
{
    // The row index leads to the solid's he_id, and that is the key of the list to visit.
    for (int id : fake_table->rows[fake_table->row_ids[static_cast<size_t>(row)]]) visit(id, data);
}

class XtBodies : public JtExportTest {
protected:
    void SetUp() override
    {
        reset_option_settings();
        JtExportTest::SetUp();
        // Set to 0 so that no test starts with attribute definition tags left by an earlier one.
        ps_colour_attdef = ps_translucency_attdef = ps_entity_id_attdef = ps_jt_entity_prop_attdef = 0;
        ps_body_id_attdef = ps_guid_table_attdef = ps_moniker_data_attdef = 0;
        clear_solid_results();
        error_count = 0;
    }
    void TearDown() override
    {
        // The table behind the hooks was a local of the test body and is gone by now, so the hooks
        // are removed before anything else.
        set_ps_he_id_table_hooks(nullptr);
        clear_solid_results();
        // Clears faults even when a failed ASSERT ended the test before its own cleanup.
        psk_fault_clear();
        JtExportTest::TearDown();
    }
};

TEST_F(XtBodies, SolidsOfOnePartBecomeItsBodiesAndMeshesEncloseTheirVolumes)
{
    XtSolid box, cylinder, sphere;
    const double o[3] = {0, 0, 0}, len[3] = {30, 20, 10};
    const double c0[3] = {50, 0, 0}, c1[3] = {50, 0, 25}, s0[3] = {0, 60, 0};
    make_xt_solid(0, o, len, 0, 0, 1000, box);
    make_xt_solid(3, c0, c1, 0.0, 8.0, 2000, cylinder);
    make_xt_solid(1, s0, o, 0.0, 12.0, 3000, sphere);
    FakeTable table;
    fake_table = &table;
    for (XtSolid* s : {&box, &cylinder, &sphere}) {
        table.row_ids.push_back(s->items[0].he_id);
        for (int i = 0; i < s->count; ++i) {
            int t = s->items[i].header ? s->items[i].header->type : 0;
            // Entries without a header count as type 0 and are passed over like the other types
            // that are neither face nor edge.
            if (t == GCO_FACE || t == GCO_EDGE) table.rows[s->items[0].he_id].push_back(s->items[i].he_id);
        }
    }
    ps_he_id_table_hooks hooks{fake_find_row, fake_make_unique, fake_visit};
    set_ps_he_id_table_hooks(&hooks);
    brep_mode = 2;
    JtkPart* part = JtkEntityFactory::createPart("bodies");
    part->ref();
    part->setUnits(JtkMILLIMETERS);
    // Differs from the -1 that each lookup below starts with, so finding 7 proves the writer
    // stored it.
    int part_index = 7;
    for (XtSolid* s : {&box, &cylinder, &sphere}) {
        int status = -1;
        WR_Brep_to_XT(s->items, 0, &status, part, part_index);
        EXPECT_EQ(status, 0);
    }
    EXPECT_EQ(part->numXTBodies(), 3);
    EXPECT_EQ(error_count, 0);
    int records = 0;
    for (b_solid_record* r = b_solid_records; r; r = r->next, ++records) EXPECT_EQ(r->success, 1);
    EXPECT_EQ(records, 3);
    for (auto& kv : table.rows)
        for (int id : kv.second) {
            int value = -1;
            EXPECT_EQ(he_id_part_map.find(id, &value), 1) << id;
            EXPECT_EQ(value, part_index);
        }
    EXPECT_EQ(0, export_part(part));
    ASSERT_TRUE(exported_);
    JtShapesRead read;
    read_back("bodies.jt", &read);
    // The meshes of the three bodies: volume by the divergence theorem.
    double volume = 0;
    for (const JtReadElement* shape : read.shapes) {
        const std::vector<float>& xyz = shape->mesh.xyz;
        // Nine floats make one triangle, three corners of x, y, z with no index list; the bound
        // leaves out an incomplete tail.
        for (size_t t = 0; t + 9 <= xyz.size(); t += 9) {
            const float* p = &xyz[t];
            // Signed volume of the tetrahedron between the origin and the triangle: corners (1, 0,
            // 0), (0, 1, 0), (0, 0, 1) give 1/6. Over a closed mesh the parts outside the body
            // cancel, so its position does not matter, but the triangles must be wound
            // consistently outward.
            volume += (p[0] * (p[4] * p[8] - p[5] * p[7]) - p[1] * (p[3] * p[8] - p[5] * p[6]) +
                       p[2] * (p[3] * p[7] - p[4] * p[6])) / 6.0;
        }
    }
    // 6000 for the box, about 5026.5 for the cylinder and 7238.2 for the sphere, about 18264.8
    // together.
    const double exact = 30 * 20 * 10 + xt_test_pi * 64 * 25 + 4.0 / 3.0 * xt_test_pi * 12 * 12 * 12;
    // Inscribed meshes enclose no more than the solids and, with the default chord of a
    // thousandth of each body's box, lose well under a percent.
    EXPECT_LE(volume, exact * (1 + 1e-6));
    EXPECT_GE(volume, exact * 0.99);
    part->unref();
}

TEST_F(XtBodies, SolidWithoutBodyIsAFailure)
{
    XtSolid box;
    const double o[3] = {0, 0, 0}, len[3] = {30, 20, 10};
    make_xt_solid(0, o, len, 0, 0, 1000, box);
    brep_mode = 2;
    // Neither the solid road (topology refused) nor a single face sheet (no valid face) gives a body.
    ASSERT_EQ(psk_fault_parse("CRTOBY@*=0/15113:27; CRTSFA@*=1061/16405"), 0);
    JtkPart* part = JtkEntityFactory::createPart("nothing");
    part->ref();
    // Starts at 0, the success value, so the 1 expected below has to come from the writer.
    int status = 0;
    WR_Brep_to_XT(box.items, 0, &status, part, 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(part->numXTBodies(), 0);
    // A failed solid still leaves a record, with success 0, and raises the error count once.
    ASSERT_NE(b_solid_records, nullptr);
    EXPECT_EQ(b_solid_records->success, 0);
    EXPECT_EQ(error_count, 1);
    part->unref();
}

// Area of the triangles of every shape read back.
double mesh_area(const JtShapesRead& read)
{
    double area = 0;
    for (const JtReadElement* shape : read.shapes) {
        const std::vector<float>& xyz = shape->mesh.xyz;
        for (size_t t = 0; t + 9 <= xyz.size(); t += 9) {
            const float* p = &xyz[t];
            double u[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]}, v[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
            double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            // Half the length of the cross product of two sides: perpendicular sides of 30 and 20
            // give 300.
            area += 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        }
    }
    return area;
}

// Drops the first face of the solid's list: the solid becomes an open solid.
void drop_first_face(XtSolid& s)
{
    brep* b = static_cast<brep*>(s.items[0].data);
    int total = 0;
    // faceid is one list running through all shells, so the shift below needs the total over the
    // shells, not the count of the first one.
    for (int i = 0; i < b->nshells; ++i) total += b->nfaces[i];
    int dropped = b->faceid[0];
    // Closes the gap at the front. The last slot keeps its old value but lies past the end once
    // nfaces[0] has been lowered.
    for (int i = 0; i + 1 < total; ++i) b->faceid[i] = b->faceid[i + 1];
    --b->nfaces[0];
    b->complet = 1;
    s.items[0].header->type = GCO_BREP_OPEN;
    face* f = static_cast<face*>(s.items[dropped].data);
    int uses = 0;
    for (int d = 0; d < f->ndom; ++d) uses += f->nedges[d];
    for (int u = 0; u < uses; ++u) {
        if (f->edgeptr[u] <= 0) continue;
        edge* e = static_cast<edge*>(s.items[f->edgeptr[u]].data);
        // The surviving face must end up in slot 0. With face 7 dropped, both {7, 9} and {9, 7}
        // become {9, -1}, an edge with one face.
        if (e->faceid[0] == dropped) e->faceid[0] = e->faceid[1];
        e->faceid[1] = -1;
        e->nface = 1;
    }
}

TEST_F(XtBodies, OpenSolidBecomesOneSewnSheetWhoseMeshHasItsArea)
{
    XtSolid box;
    const double o[3] = {0, 0, 0}, len[3] = {30, 20, 10};
    make_xt_solid(0, o, len, 0, 0, 5000, box);
    drop_first_face(box);  // the base of 30 x 20
    FakeTable table;
    fake_table = &table;
    table.row_ids.push_back(box.items[0].he_id);
    brep* b = static_cast<brep*>(box.items[0].data);
    std::vector<int> ids;
    // Collected after the drop, so the removed face is missing while its edges still appear
    // through their other faces. An edge shared by two remaining faces is listed twice, which the
    // lookups below tolerate.
    for (int k = 0; k < b->nfaces[0]; ++k) {
        const face* f = static_cast<face*>(box.items[b->faceid[k]].data);
        ids.push_back(box.items[b->faceid[k]].he_id);
        int uses = 0;
        for (int d = 0; d < f->ndom; ++d) uses += f->nedges[d];
        for (int u = 0; u < uses; ++u)
            if (f->edgeptr[u] > 0) ids.push_back(box.items[f->edgeptr[u]].he_id);
    }
    table.rows[box.items[0].he_id] = ids;
    ps_he_id_table_hooks hooks{fake_find_row, fake_make_unique, fake_visit};
    set_ps_he_id_table_hooks(&hooks);
    brep_mode = 2;
    JtkPart* part = JtkEntityFactory::createPart("open");
    part->ref();
    part->setUnits(JtkMILLIMETERS);
    int status = -1;
    WR_Opensol_to_XT(box.items, 0, &status, part);
    // The open solid writer is given no part index, so the map is filled by this separate call,
    // with index 3.
    map_solid_he_ids_to_part(box.items, 0, 3);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(part->numXTBodies(), 1);
    EXPECT_EQ(open_solids_processed, 1);
    EXPECT_EQ(open_solid_faces_written, 5);
    EXPECT_EQ(open_solid_faces_failed, 0);
    for (int id : ids) {
        int value = -1;
        EXPECT_EQ(he_id_part_map.find(id, &value), 1) << id;
        EXPECT_EQ(value, 3);
    }
    EXPECT_EQ(0, export_part(part));
    ASSERT_TRUE(exported_);
    JtShapesRead read;
    read_back("open.jt", &read);
    // 2 * (600 + 300 + 200) less the dropped 600 is 1600. Flat faces lose no area when meshed, so
    // a tight tolerance works here, unlike for the curved solids above.
    const double exact = 2 * (30 * 20 + 30 * 10 + 20 * 10) - 30 * 20;
    EXPECT_NEAR(mesh_area(read), exact, 1e-4 * exact);
    part->unref();
}

TEST_F(XtBodies, RefusedSolidComesBackFromSewingAsOneExactSolid)
{
    XtSolid cylinder;
    const double c0[3] = {2, 3, -1}, c1[3] = {2, 3, 9};
    make_xt_solid(3, c0, c1, 0.0, 4.0, 6000, cylinder);
    brep_mode = 2;
    // Every attach of the solid road is refused: the solid is made face by face and sewn.
    ASSERT_EQ(psk_fault_parse("ATTGEO@*=999"), 0);
    JtkPart* part = JtkEntityFactory::createPart("sewn");
    part->ref();
    int status = -1;
    WR_Brep_to_XT(cylinder.items, 0, &status, part, 0);
    // Cleared before the body is queried, so that the checks run on an undisturbed kernel.
    psk_fault_clear();
    EXPECT_EQ(status, 0);
    ASSERT_EQ(part->numXTBodies(), 1);
    int body = part->getXTBody(0);
    int type = 0;
    ASSERT_EQ(PK_BODY_ask_type(body, &type), 0);
    EXPECT_EQ(type, 5601);
    PK_TOPOL_eval_mass_props_o_t options{};
    double amount = 0, mass = 0, centre[3], inertia[9], periphery = 0;
    ASSERT_EQ(PK_TOPOL_eval_mass_props(1, &body, 0.99, &options, &amount, &mass, centre, inertia, &periphery), 0);
    const double volume = xt_test_pi * 16 * 10;
    // The kernel measures in metres, so cubic metres times 1e9 give cubic millimetres; the
    // expected volume is about 502.65. This measures the body itself and not a mesh, hence the
    // tolerance of 1e-6.
    EXPECT_NEAR(std::fabs(amount) * 1e9, volume, 1e-6 * volume);
    ASSERT_NE(b_solid_records, nullptr);
    EXPECT_EQ(b_solid_records->success, 1);
    EXPECT_EQ(b_solid_records->faces_written, 4);
    EXPECT_EQ(error_count, 0);
    part->unref();
}

TEST(XtBodyHelpers, TagBufferSizesAndCheckStateNames)
{
    // The room per tag shrinks as the number grows: 1500 gives ten times, 20000 five times and
    // 60000 twice the number. The size therefore does not rise steadily, since 999 gets more than
    // 1500.
    EXPECT_EQ(xt_tag_buffer_size(999), 20000);
    EXPECT_EQ(xt_tag_buffer_size(1500), 15000);
    EXPECT_EQ(xt_tag_buffer_size(20000), 100000);
    EXPECT_EQ(xt_tag_buffer_size(60000), 120000);
    EXPECT_STREQ(xt_check_state_name(13801), "BODY_state_inside_out");
    EXPECT_STREQ(xt_check_state_name(16406), "EDGE_state_bad_order");
    // A code without a name gives null, so a caller has to test the result before printing it.
    EXPECT_EQ(xt_check_state_name(13807), nullptr);
}

}  // namespace
