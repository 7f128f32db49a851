// Open-solid bodies: solids cut into one-face sheets and sewn back: an open box gives one sheet
// body of its faces' area, a closed solid one solid of the exact volume; the sewing in chunks,
// the body filter, and a face whose checks never pass counted as failed.
#include <gtest/gtest.h>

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
    auto square = [](double side) {
        double o[3] = {0, 0, 0}, n[3] = {0, 0, 1};
        int surface = 0, ifail = 0, body = 0;
        CRPLSU(o, n, &surface, &ifail);
        double s = side / 1000.0;
        double p[4][3] = {{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0}};
        std::vector<int> curves;
        for (int i = 0; i < 4; ++i) {
            double d[3] = {p[(i + 1) % 4][0] - p[i][0], p[(i + 1) % 4][1] - p[i][1], 0};
            int line = 0, trimmed = 0;
            CRLICU(p[i], d, &line, &ifail);
            double t0 = 0, t1 = s;
            CRTRCU(&line, &t0, &t1, &trimmed, &ifail);
            curves.push_back(trimmed);
        }
        int loop = 0, loops = 0, type = 10003, one = 1, four = 4;
        CRLIST(&type, &loop, &ifail);
        PTTGLI(&loop, &one, &four, curves.data(), &ifail);
        CRLIST(&type, &loops, &ifail);
        PTTGLI(&loops, &one, &one, &loop, &ifail);
        double etol = 1e-7;
        int flag = 0, option = 1, token = 16303, face = 0, state = 0;
        CRTSFA(&surface, &flag, &loops, &etol, &etol, &option, &token, &body, &face, &state, &ifail);
        DELENT(&loop, &ifail);
        DELENT(&loops, &ifail);
        return body;
    };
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

}  // namespace
