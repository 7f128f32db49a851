// Open-solid bodies: solids cut into one-face sheets and sewn back: an open box gives one sheet
// body of its faces' area, a closed solid one solid of the exact volume; the sewing in chunks,
// the body filter, and a face whose checks never pass counted as failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_session.h"
#include "psbody/ps_open_body.h"
#include "psbody/ps_sewing.h"
#include "open_body_fixture.h"
#include "psbody_fixture.h"

namespace {

const double kMm2 = 1e6, kMm3 = 1e9;

PrimitiveCase case_named(const std::string& name)
{
    for (const PrimitiveCase& c : primitive_cases())
        if (c.name == name) return c;
    return primitive_cases()[0];
}

struct OpenCase {
    std::string name;
    std::string solid;
    int dropped;        // face dropped from the solid's list, -1 none (closed)
    double area;        // area of the remaining faces
    double volume;      // closed solid: its volume, else 0
    int bodies;
    int body_type;
};

std::vector<OpenCase> open_cases()
{
    const double pi = 3.14159265358979323846;
    return {
        {"closed_box", "box", -1, 2200, 6000, 1, 5601},
        // The box's faces: the first is the base of 10 x 20.
        {"box_without_base", "box", 0, 2200 - 200, 0, 1, 5602},
        {"closed_cylinder", "cylinder", -1, 2 * pi * 16 + 2 * pi * 4 * 10, pi * 16 * 10, 1, 5601},
        {"closed_frustum", "frustum", -1, case_named("frustum").area, case_named("frustum").volume, 1, 5601},
        {"closed_sphere", "sphere", -1, case_named("sphere").area, case_named("sphere").volume, 1, 5601},
        {"closed_torus", "torus", -1, case_named("torus").area, case_named("torus").volume, 1, 5601},
        {"closed_hollow_cylinder", "hollow cylinder", -1, case_named("hollow cylinder").area,
         case_named("hollow cylinder").volume, 1, 5601},
        // The hollow cylinder without its first face (an end ring of radii 2 and 0.75): an open
        // solid of planes and half cylinders.
        {"hollow_cylinder_without_a_face", "hollow cylinder", 0, case_named("hollow cylinder").area - pi * (4 - 0.5625), 0,
         1, 5602},
    };
}

class OpenSolidRoad : public ::testing::TestWithParam<OpenCase> {
protected:
    void SetUp() override { reset_body_builder_state(); }
};

TEST_P(OpenSolidRoad, SheetsSewnIntoTheExpectedBody)
{
    const OpenCase& c = GetParam();
    BrepSolid solid;
    ASSERT_EQ(build_primitive_brep(case_named(c.solid), &solid), 0);
    if (c.dropped >= 0) open_solid_by_dropping_face(&solid, c.dropped);
    int lists_before = psk_live_list_count();
    std::vector<int> tags(64, 0);
    int count = -1, made = 0, failed = 0;
    ASSERT_EQ(create_open_solid_bodies_ps(solid.items, 0, tags.data(), &count, &made, &failed), 0);
    EXPECT_EQ(failed, 0);
    ASSERT_EQ(count, c.bodies);
    EXPECT_EQ(kernel_body_type(tags[0]), c.body_type);
    double area = 0, volume = 0;
    kernel_mass(tags[0], &area, &volume);
    EXPECT_NEAR(area * kMm2, c.area, 1e-6 * c.area);
    if (c.volume > 0) {
        EXPECT_NEAR(std::fabs(volume) * kMm3, c.volume, 1e-6 * c.volume);
    }
    EXPECT_EQ(psk_live_list_count(), lists_before) << "kernel lists left undeleted";
}

INSTANTIATE_TEST_SUITE_P(Solids, OpenSolidRoad, ::testing::ValuesIn(open_cases()),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

TEST(OpenSolidRoadFaults, FaceWhoseChecksNeverPassIsCountedAsFailed)
{
    reset_body_builder_state();
    BrepSolid solid;
    ASSERT_EQ(build_primitive_brep(case_named("box"), &solid), 0);
    open_solid_by_dropping_face(&solid, 0);
    ps_check = 1;
    fix_degen = 0;  // no second build after the edges are rebuilt
    // Every check of the first face's sheet finds a fault: five roll-backs, then the face fails.
    ASSERT_EQ(psk_fault_parse("CHCKEN@1=faults:13823@edge1; CHCKEN@2=faults:13823@edge1; CHCKEN@3=faults:13823@edge1; "
                              "CHCKEN@4=faults:13823@edge1; CHCKEN@5=faults:13823@edge1; CHCKEN@6=faults:13823@edge1"),
              0);
    std::vector<int> tags(64, 0);
    int count = -1, made = 0, failed = 0;
    error_count = 0;
    EXPECT_EQ(create_open_solid_bodies_ps(solid.items, 0, tags.data(), &count, &made, &failed), 0);
    psk_fault_clear();
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(made, 4);
    EXPECT_EQ(error_count, 1);
    ps_check = 0;
    fix_degen = 1;
}

TEST(SewingFilter, TinyAndSuperfluousBodiesAreDropped)
{
    reset_body_builder_state();
    auto square = [](double side) { return kernel_square_sheet(0, 0, side); };
    // Sides 0.01 mm (tiny), sqrt(0.5) (area 0.5) and sqrt(1000) (area 1000): only the last stays.
    int big = square(std::sqrt(1000.0));
    int tags[3] = {square(0.01), square(std::sqrt(0.5)), big};
    int count = 3;
    filter_sewn_bodies_ps(tags, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(tags[0], big);
    // Area 1 beside the largest of 1000 is kept.
    body_statistics* stats = nullptr;
    int again[3] = {square(0.01), square(1.0), square(std::sqrt(1000.0))};
    ASSERT_EQ(eval_body_statistics_ps(3, again, &stats), 0);
    EXPECT_EQ(stats[0].tiny, 1);
    EXPECT_EQ(stats[0].keep, 0);
    EXPECT_NEAR(stats[1].area, 1.0, 1e-9);
    EXPECT_EQ(stats[1].keep, 1);
    EXPECT_NEAR(stats[2].area, 1000.0, 1e-6);
    EXPECT_EQ(stats[2].keep, 1);
    std::free(stats);
}

// A face carried over as surface and wires: an assembly holding its surface's sheet (none for a
// plane) and one wire body per edge, each edge's wire between the edge's end points.
TEST(WireFallback, FaceBecomesAnAssemblyOfItsSurfaceAndEdgeWires)
{
    for (const char* name : {"box", "cylinder"}) {
        reset_body_builder_state();
        BrepSolid solid;
        ASSERT_EQ(build_primitive_brep(case_named(name), &solid), 0);
        const brep* b = static_cast<brep*>(solid.items[0].data);
        int face_id = b->faceid[0];
        const face* f = static_cast<face*>(solid.items[face_id].data);
        int edges = 0;
        for (int u = 0; u < f->nedges[0]; ++u) edges += f->edgeptr[u] > 0;
        const bool plane = solid.items[f->surfid].header->type == GCO_PLANE;
        int assembly = -1;
        ASSERT_EQ(create_face_wire_bodies_ps(solid.items, face_id, &assembly), 0) << name;
        int n = 0, *instances = nullptr;
        ASSERT_EQ(PK_ASSEMBLY_ask_instances(assembly, &n, &instances), 0);
        EXPECT_EQ(n, edges + (plane ? 0 : 1)) << name;
        int wires = 0, sheets = 0;
        for (int i = 0; i < n; ++i) {
            PK_INSTANCE_sf_t d{};
            ASSERT_EQ(PK_INSTANCE_ask(instances[i], &d), 0);
            int type = kernel_body_type(d.part);
            wires += type == 5603;
            sheets += type == 5602;
        }
        PK_MEMORY_free(instances);
        EXPECT_EQ(wires, edges) << name;
        EXPECT_EQ(sheets, plane ? 0 : 1) << name;
    }
}

struct ChunkCase {
    int sheets;
    std::vector<int> sizes;  // bodies given to each of them
    bool single_batch_line;
};

class SewingChunks : public ::testing::TestWithParam<ChunkCase> {};

struct SewRun {
    std::vector<int> tags;
    int count;
};

TEST_P(SewingChunks, FailedBatchIsSewnAgainInChunks)
{
    const ChunkCase& c = GetParam();
    reset_body_builder_state();
    SewRun run;
    // A row of unit squares: sewn together they make one sheet.
    for (int i = 0; i < c.sheets; ++i) run.tags.push_back(kernel_square_sheet(i, 0, 1));
    run.count = c.sheets;
    ASSERT_EQ(psk_fault_parse("PK_BODY_sew_bodies@1=1041"), 0);
    psk_call_log_clear();
    setenv("QNL_DEBUG", "1", 1);
    std::string text = capture_progress(
        [](void* data) {
            SewRun* r = static_cast<SewRun*>(data);
            sew_sheets_with_retries_ps(0, 0, r->tags.data(), &r->count);
        },
        &run);
    unsetenv("QNL_DEBUG");
    psk_fault_clear();
    std::vector<int> sizes;
    for (const std::string& line : psk_call_log()) {
        if (line.compare(0, 19, "PK_BODY_sew_bodies ") != 0) continue;
        std::string list = line.substr(19, line.find(')') - 19);
        sizes.push_back(static_cast<int>(std::count(list.begin(), list.end(), ',')) + 1);
    }
    ASSERT_GE(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], c.sheets);
    EXPECT_EQ(std::vector<int>(sizes.begin() + 1, sizes.end()), c.sizes);
    EXPECT_EQ(text.find("INFO : Re-try sew of " + std::to_string(c.sheets) + " bodies in a single batch\n") !=
                  std::string::npos,
              c.single_batch_line)
        << text;
    ASSERT_EQ(run.count, 1);
    EXPECT_EQ(kernel_body_type(run.tags[0]), 5602);
    double area = 0, volume = 0;
    kernel_mass(run.tags[0], &area, &volume);
    EXPECT_NEAR(area * kMm2, c.sheets, 1e-6 * c.sheets);
}

INSTANTIATE_TEST_SUITE_P(Batches, SewingChunks,
                         ::testing::Values(ChunkCase{240, {240}, true},
                                           // Five chunks of 50, the one left over passed through, and the
                                           // last batch over the five results and that sheet.
                                           ChunkCase{251, {50, 50, 50, 50, 50, 6}, false}),
                         [](const ::testing::TestParamInfo<ChunkCase>& info) { return std::to_string(info.param.sheets); });

}  // namespace
