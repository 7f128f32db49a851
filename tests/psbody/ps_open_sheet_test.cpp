// Open solids as one sheet built on their topology: open boxes and cylinders give one sheet body
// of the faces' closed-form area whose faces and edges carry the gco he_ids, directly and through
// the open-solid road with `create_osol_topol`; a geometry the kernel refuses removes the attempt
// and the road falls back to single faces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_session.h"
#include "psbody/ps_attributes.h"
#include "psbody/ps_open_body.h"
#include "psbody/ps_open_sheet.h"
#include "open_body_fixture.h"
#include "psbody_fixture.h"

namespace {

const double kSheetPi = 3.14159265358979323846;

PrimitiveCase primitive_named(const std::string& name)
{
    for (const PrimitiveCase& c : primitive_cases())
        if (c.name == name) return c;
    return primitive_cases()[0];
}

struct OpenSheetCase {
    std::string name;
    std::string solid;
    int dropped;  // the box drops its first face; the cylinders this many of their planar faces
    double area;               // closed-form area of the remaining faces, mm^2
    int faces;
};

std::vector<OpenSheetCase> open_sheet_cases()
{
    const double cyl_side = 2 * kSheetPi * 4 * 10, cap = kSheetPi * 16;
    return {
        // The box's first face is its 10 x 20 base.
        {"box_without_base", "box", 1, 2200 - 200, 5},
        // The side of a cylinder is two half cylinders.
        {"cylinder_without_a_cap", "cylinder", 1, cyl_side + cap, 3},
        {"cylinder_tube", "cylinder", 2, cyl_side, 2},
        // Its half cylinders of radius 2 lie against their surfaces of revolution.
        {"hollow_cylinder_without_an_end", "hollow cylinder", 1,
         primitive_named("hollow cylinder").area - kSheetPi * (4 - 0.5625), 5},
    };
}

// The he_ids of the solid's faces and of their edges.
void gco_ids_of(const BrepSolid& solid, std::set<int>* faces, std::set<int>* edges)
{
    const brep* b = static_cast<brep*>(solid.items[0].data);
    int n = 0;
    for (int s = 0; s < b->nshells; ++s) n += b->nfaces[s];
    for (int k = 0; k < n; ++k) {
        const face* f = static_cast<face*>(solid.items[b->faceid[k]].data);
        faces->insert(solid.items[b->faceid[k]].he_id);
        int uses = 0;
        for (int d = 0; d < f->ndom; ++d) uses += f->nedges[d];
        for (int u = 0; u < uses; ++u)
            if (f->edgeptr[u] > 0) edges->insert(solid.items[f->edgeptr[u]].he_id);
    }
}

void kernel_ids_of(int body, std::set<int>* faces, std::set<int>* edges)
{
    int n = 0, *tags = nullptr;
    ASSERT_EQ(PK_BODY_ask_faces(body, &n, &tags), 0);
    for (int i = 0; i < n; ++i) faces->insert(kernel_int_attribute(tags[i], ps_entity_id_attdef));
    PK_MEMORY_free(tags);
    ASSERT_EQ(PK_BODY_ask_edges(body, &n, &tags), 0);
    for (int i = 0; i < n; ++i) edges->insert(kernel_int_attribute(tags[i], ps_entity_id_attdef));
    PK_MEMORY_free(tags);
}

int build_open_solid(const OpenSheetCase& c, BrepSolid* solid)
{
    if (build_primitive_brep(primitive_named(c.solid), solid) != 0) return -1;
    if (c.solid == "box") {
        open_solid_by_dropping_face(solid, 0);
        return 0;
    }
    for (int n = 0; n < c.dropped; ++n) {
        const brep* b = static_cast<brep*>(solid->items[0].data);
        int k = 0;
        while (k < b->nfaces[0] &&
               solid->items[static_cast<face*>(solid->items[b->faceid[k]].data)->surfid].header->type != GCO_PLANE)
            ++k;
        if (k == b->nfaces[0]) return -1;
        open_solid_by_dropping_face(solid, k);
    }
    return 0;
}

class OpenSolidSheet : public ::testing::TestWithParam<OpenSheetCase> {
protected:
    void SetUp() override { reset_body_builder_state(); }
};

TEST_P(OpenSolidSheet, OneSheetOfTheFacesAreaWithTheirIds)
{
    const OpenSheetCase& c = GetParam();
    BrepSolid solid;
    ASSERT_EQ(build_open_solid(c, &solid), 0);
    const int lists_before = psk_live_list_count();
    int body = -1;
    ASSERT_EQ(create_open_solid_sheet_ps(solid.items, 0, &body), 0);
    ASSERT_GT(body, 0);
    EXPECT_EQ(kernel_body_type(body), 5602);
    EXPECT_EQ(kernel_face_count(body), c.faces);
    EXPECT_EQ(kernel_check_faults(body), 0);
    double area = 0, volume = 0;
    kernel_mass(body, &area, &volume);
    EXPECT_NEAR(area * 1e6, c.area, 1e-6 * c.area);
    std::set<int> gco_faces, gco_edges, kernel_faces, kernel_edges;
    gco_ids_of(solid, &gco_faces, &gco_edges);
    kernel_ids_of(body, &kernel_faces, &kernel_edges);
    EXPECT_EQ(kernel_faces, gco_faces);
    EXPECT_EQ(kernel_edges, gco_edges);
    EXPECT_EQ(psk_live_list_count(), lists_before) << "kernel lists left undeleted";
    EXPECT_EQ(psk_live_pk_array_count(), 0);
}

TEST_P(OpenSolidSheet, OpenSolidRoadWithTopologyGivesOneSheet)
{
    const OpenSheetCase& c = GetParam();
    BrepSolid solid;
    ASSERT_EQ(build_open_solid(c, &solid), 0);
    create_osol_topol = 1;
    std::vector<int> tags(64, 0);
    int count = -1, made = 0, failed = 0;
    ASSERT_EQ(create_open_solid_bodies_ps(solid.items, 0, tags.data(), &count, &made, &failed), 0);
    create_osol_topol = 0;
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(made, c.faces);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(kernel_body_type(tags[0]), 5602);
    double area = 0, volume = 0;
    kernel_mass(tags[0], &area, &volume);
    EXPECT_NEAR(area * 1e6, c.area, 1e-6 * c.area);
    std::set<int> gco_faces, gco_edges, kernel_faces, kernel_edges;
    gco_ids_of(solid, &gco_faces, &gco_edges);
    kernel_ids_of(tags[0], &kernel_faces, &kernel_edges);
    EXPECT_EQ(kernel_faces, gco_faces);
    EXPECT_EQ(kernel_edges, gco_edges);
}

// With `heal` the sheet is built from a healed copy of the open solid: the same faces, area
// and ids, and the caller's solid untouched.
TEST_P(OpenSolidSheet, HealedCopyGivesTheSameSheet)
{
    const OpenSheetCase& c = GetParam();
    BrepSolid solid;
    ASSERT_EQ(build_open_solid(c, &solid), 0);
    heal = 1;
    heal_tol = -1;
    struct run {
        BrepSolid* solid;
        int result, body;
    } r{&solid, 0, -1};
    const std::string text = capture_progress(
        [](void* p) {
            run* q = static_cast<run*>(p);
            q->result = create_open_solid_sheet_ps(q->solid->items, 0, &q->body);
        },
        &r);
    heal = 0;
    ASSERT_EQ(r.result, 0) << text;
    EXPECT_EQ(text.find("Unsuccessful result for healing process"), std::string::npos) << text;
    EXPECT_EQ(kernel_face_count(r.body), c.faces);
    double area = 0, volume = 0;
    kernel_mass(r.body, &area, &volume);
    EXPECT_NEAR(area * 1e6, c.area, 1e-6 * c.area);
    std::set<int> gco_faces, gco_edges, kernel_faces, kernel_edges;
    gco_ids_of(solid, &gco_faces, &gco_edges);
    kernel_ids_of(r.body, &kernel_faces, &kernel_edges);
    EXPECT_EQ(kernel_faces, gco_faces);
    EXPECT_EQ(kernel_edges, gco_edges);
}

INSTANTIATE_TEST_SUITE_P(OpenSolids, OpenSolidSheet, ::testing::ValuesIn(open_sheet_cases()),
                         [](const ::testing::TestParamInfo<OpenSheetCase>& info) { return info.param.name; });

struct RefusalCase {
    std::string name;
    std::string rule;
    std::string line;  // a line the refusal writes
    int status;        // the attach status it leaves, or 0 when no attachment ran
};

class OpenSolidSheetRefused : public ::testing::TestWithParam<RefusalCase> {
protected:
    void SetUp() override { reset_body_builder_state(); }
};

// The attempt leaves no body behind, and the open-solid road makes the faces one by one.
TEST_P(OpenSolidSheetRefused, AttemptRemovedAndFacesMadeAlone)
{
    const RefusalCase& c = GetParam();
    ps_open_sheet_attach_status = 0;
    BrepSolid solid;
    ASSERT_EQ(build_open_solid(open_sheet_cases()[0], &solid), 0);
    const int bodies_before = psk_live_body_count(), lists_before = psk_live_list_count();
    ASSERT_EQ(psk_fault_parse(c.rule.c_str()), 0);
    struct run {
        BrepSolid* solid;
        int result, body;
    } r{&solid, 0, -1};
    const std::string text = capture_progress(
        [](void* p) {
            run* q = static_cast<run*>(p);
            q->result = create_open_solid_sheet_ps(q->solid->items, 0, &q->body);
        },
        &r);
    psk_fault_clear();
    EXPECT_EQ(r.result, -1);
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    EXPECT_EQ(ps_open_sheet_attach_status, c.status);
    EXPECT_EQ(psk_live_body_count(), bodies_before);
    EXPECT_EQ(psk_live_list_count(), lists_before);

    // Through the road (a fresh session, so that the rule's call count starts again): the same
    // refusal, then five one-face sheets sewn into one.
    reset_body_builder_state();
    ASSERT_EQ(psk_fault_parse(c.rule.c_str()), 0);
    create_osol_topol = 1;
    std::vector<int> tags(64, 0);
    int count = -1, made = 0, failed = 0;
    struct road {
        BrepSolid* solid;
        int* tags;
        int *count, *made, *failed;
        int result;
    } q{&solid, tags.data(), &count, &made, &failed, 0};
    const std::string road_text = capture_progress(
        [](void* p) {
            road* x = static_cast<road*>(p);
            x->result = create_open_solid_bodies_ps(x->solid->items, 0, x->tags, x->count, x->made, x->failed);
        },
        &q);
    create_osol_topol = 0;
    psk_fault_clear();
    EXPECT_EQ(q.result, 0);
    EXPECT_NE(road_text.find("Error creating (separated face) opensolid with topology - trying tol modeling"),
              std::string::npos)
        << road_text;
    EXPECT_EQ(failed, 0);
    ASSERT_EQ(count, 1);
    double area = 0, volume = 0;
    kernel_mass(tags[0], &area, &volume);
    EXPECT_NEAR(area * 1e6, 2000, 2000e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, OpenSolidSheetRefused,
    ::testing::Values(
        // The first face's surface fails the kernel's checks, also after its repair (the five
        // trial sheets of the road attach nothing).
        RefusalCase{"surface_fails_checks", "ATTGEO@1=999; ATTGEO@2=999",
                    "INFO : ... The body will be created by sewing", 999},
        // The kernel refuses the topology: nothing is made.
        RefusalCase{"topology_refused", "CRTOBY@1=0/15113:9", "INFO : ... invalid loop 9", 0},
        // The extra face cannot be pierced: the body goes again.
        RefusalCase{"pierce_fails", "PIERCE@1=1", "Error 1 in piercing face", 0}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

struct OpenSheetCheckCase {
    std::string name;
    bool mend;          // QN_PS_MEND set
    std::string rules;  // faults the checks find, the mend's answer
    bool kept;
    std::string line;   // a line the check writes
};

class OpenSolidSheetChecked : public ::testing::TestWithParam<OpenSheetCheckCase> {
protected:
    void SetUp() override { reset_body_builder_state(); }
    void TearDown() override
    {
        ps_check = 0;
        unsetenv("QN_PS_MEND");
        psk_fault_clear();
    }
};

// With `check`: faults the report accepts keep the sheet; a mend that cures the faults keeps it;
// a mend that fails, or after which faults remain, removes the sheet.
TEST_P(OpenSolidSheetChecked, SheetKeptOrRemovedByTheCheck)
{
    const OpenSheetCheckCase& c = GetParam();
    BrepSolid solid;
    ASSERT_EQ(build_open_solid(open_sheet_cases()[0], &solid), 0);
    ps_check = 1;
    if (c.mend) setenv("QN_PS_MEND", "1", 1);
    ASSERT_EQ(psk_fault_parse(c.rules.c_str()), 0);
    struct run {
        BrepSolid* solid;
        int result, body;
    } r{&solid, 0, -1};
    const std::string text = capture_progress(
        [](void* p) {
            run* q = static_cast<run*>(p);
            q->result = create_open_solid_sheet_ps(q->solid->items, 0, &q->body);
        },
        &r);
    EXPECT_EQ(r.result, c.kept ? 0 : -1) << text;
    EXPECT_EQ(psk_live_body_count(), c.kept ? 1 : 0) << text;
    if (c.kept) {
        EXPECT_EQ(kernel_body_type(r.body), 5602);
    }
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Checks, OpenSolidSheetChecked,
    ::testing::Values(
        OpenSheetCheckCase{"face_faults_accepted", false, "CHCKEN@1=faults:13816@face1", true,
                  "Error - face - face inconsistency\n"},
        OpenSheetCheckCase{"mended", true, "CHCKEN@1=faults:13823@edge1; MENDEN@1=0/15501", true,
                  "Solid mend successful  - CHCKEN OK\n"},
        OpenSheetCheckCase{"mend_refused", true, "CHCKEN@1=faults:13823@edge1; MENDEN@1=0/15502", false,
                  "CHCKEN gives 1 errors - MENDEN returns 0, retcod = 15502\n"},
        OpenSheetCheckCase{"faults_after_the_mend", true,
                  "CHCKEN@1=faults:13823@edge1; MENDEN@1=0/15501; CHCKEN@2=faults:13823@edge1", false,
                  " - but CHCKEN gives 1 faults, ifail = 0\n"}),
    [](const ::testing::TestParamInfo<OpenSheetCheckCase>& info) { return info.param.name; });

}  // namespace
