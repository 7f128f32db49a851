/*
 * Checks the evaluation and length of composite curves, the extents of solids and of details
 * placed by dittos, and the text dumps of faces and breps. Records go into a TestBlock from the
 * bottom up, because a later record stores the ids that earlier add calls returned, and the
 * functions under test reach them through block.entries(). Extents are six numbers, the three
 * minima before the three maxima. The dump test builds its records without a block and frees them
 * itself.
 */
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/curve_length.h"
#include "geom/eval/base/structure_dumps.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/entity_extents.h"
#include "model/assembly_records.h"
#include "model/fsol_records.h"
#include "model/model_test_support.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

// The count comes from members alone, so senses must hold as many entries; a sense of 1 runs a
// member forwards and -1 backwards. Two empty lists give a curve without members.
int add_comp_crv(TestBlock& block, std::vector<int> members, std::vector<int> senses)
{
    std::vector<int> data(members.size(), 0);
    return block.add(GCO_COMP_CRV, create_comp_crv(COMP_CRV_MEMBERS, (int)members.size(), members.data(),
                                                   senses.data(), data.data(), 0, 0.0));
}

void expect_box(const double* box, double x0, double y0, double z0, double x1, double y1, double z1)
{
    const double e[6] = {x0, y0, z0, x1, y1, z1};
    for (int k = 0; k < 6; k++)
        EXPECT_NEAR(box[k], e[k], 1e-12) << k;
}

} // namespace

// The fifth argument of the evaluators selects the parameter: with 1 the range 0 to 1 covers the
// whole curve, with 0 each member takes one unit. On two members 0.5 is therefore the joint at (1,
// 0, 0).
TEST(CompCrv, MembersByParameter)
{
    TestBlock block;
    int a = block.add(GCO_STRING, make_string({0, 0, 0, 1, 0, 0}));
    int b = block.add(GCO_STRING, make_string({1, 0, 0, 1, 2, 0}));
    int c = block.add(GCO_STRING, make_string({1, 2, 0, 4, 2, 0}));
    int two = add_comp_crv(block, {a, b}, {1, 1});
    int reversed = add_comp_crv(block, {a, b}, {-1, 1});
    int three = add_comp_crv(block, {a, b, c}, {1, 1, 1});
    const double t[3] = {0.0, 0.5, 1.0};
    double p[9];
    ASSERT_EQ(eval_gco_curve(block.entries(), two, 3, t, 1, p), 0);
    EXPECT_VEC3_NEAR(p, 0, 0, 0);
    EXPECT_VEC3_NEAR(p + 3, 1, 0, 0);
    EXPECT_VEC3_NEAR(p + 6, 1, 2, 0);
    // The reversed first member starts at its stored end, (1, 0, 0).
    ASSERT_EQ(eval_gco_curve(block.entries(), reversed, 1, t, 1, p), 0);
    EXPECT_VEC3_NEAR(p, 1, 0, 0);
    // 0.75 of three members is 2.25, a quarter of the way along the third: x = 1 + 0.25 * 3 =
    // 1.75.
    const double q = 0.75;
    ASSERT_EQ(eval_gco_curve(block.entries(), three, 1, &q, 1, p), 0);
    EXPECT_VEC3_NEAR(p, 1.75, 2, 0);
    // Beyond the end: the end of the last member, never extrapolated.
    const double far[2] = {7.0, 1.5};
    ASSERT_EQ(eval_gco_curve(block.entries(), three, 2, far, 0, p), 0);
    EXPECT_VEC3_NEAR(p, 4, 2, 0);
    // Below the start: the first member extrapolated, also at -1 and below (the member index is
    // never negative).
    const double before[3] = {-0.5, -1.0, -2.5};
    // Six numbers per parameter, the point and then the first derivative, so the three points are
    // at 0, 6 and 12.
    double pd[18];
    ASSERT_EQ(eval_gco_curve_derivs(block.entries(), two, 3, before, 0, pd), 0);
    EXPECT_VEC3_NEAR(pd, -0.5, 0, 0);
    EXPECT_VEC3_NEAR(pd + 6, -1, 0, 0);
    EXPECT_VEC3_NEAR(pd + 12, -2.5, 0, 0);
    // A reversed member's derivative keeps the member's own direction.
    ASSERT_EQ(eval_gco_curve_derivs(block.entries(), reversed, 1, t, 1, pd), 0);
    EXPECT_VEC3_NEAR(pd + 3, 1, 0, 0);

    double ends[6], length;
    // The ends are taken from the outer members with their senses applied. The members need not
    // join: the reversed first one ends at (0, 0, 0) while the second starts at (1, 0, 0).
    ASSERT_EQ(get_gco_curve_end_points(block.entries(), reversed, ends), 0);
    EXPECT_VEC3_NEAR(ends, 1, 0, 0);
    EXPECT_VEC3_NEAR(ends + 3, 1, 2, 0);
    // The straight members measure 1, 2 and 3.
    ASSERT_EQ(calc_gco_curve_length(block.entries(), three, &length), 0);
    EXPECT_EQ(length, 6.0);
    // Without members there is nothing to evaluate or measure, and both calls report -1.
    int empty = add_comp_crv(block, {}, {});
    EXPECT_EQ(eval_gco_curve(block.entries(), empty, 1, t, 1, p), -1);
    EXPECT_EQ(get_comp_crv_length(block.entries(), empty, &length), -1);
}

TEST(SolidExtents, FacesBrepsFacetsAndInstances)
{
    TestBlock block;
    int curve = block.add(GCO_STRING, make_string({0, 0, 0, 1, 2, 0}));
    const int faces[2] = {-1, -1}, verts[2] = {0, 0};
    int e1 = block.add(GCO_EDGE, create_edge(EDGE_IDS, curve, 0, faces, verts));
    face* f = create_face(FACE_ARRAYS, 0, 0, 1, 2, 1);
    f->nedges[0] = 2;
    f->edgeptr[0] = e1;
    f->edgeptr[1] = 0;   // a degenerate use adds nothing
    int fid = block.add(GCO_FACE, f);
    const int nfaces[1] = {1}, faceids[1] = {fid};
    int solid = block.add(GCO_BREP_CLOSED, create_bsolid(BREP_SHELLS, 0, 1, nfaces, faceids));
    // The face, edge and curve are marked 'g' and the solid is not, so the box has to come through
    // the solid, down to the curve from (0, 0, 0) to (1, 2, 0).
    block.entries()[fid].header->state = 'g';
    block.entries()[e1].header->state = 'g';
    block.entries()[curve].header->state = 'g';
    double box[6];
    get_block_extents(block.entries(), 4, 'm', 0, box);
    expect_box(box, 0, 0, 0, 1, 2, 0);
    (void)solid;

    // A detail placed by a ditto at (10, 0, 0); under a parent turned 90 degrees about z the
    // translation turns with it.
    TestBlock asm_block;
    int pt = asm_block.add(GCO_POINT, create_point(POINT_XYZ, 1.0, 2.0, 0.0));
    int origin = asm_block.add(GCO_POINT, create_point(POINT_XYZ, 0.0, 0.0, 0.0));
    int members[2] = {pt, origin};
    int det = asm_block.add(GCO_DETAIL, create_detail(DETAIL_MEMBERS, 2, members));
    // The first nine numbers are the three rotation rows, the last three the translation, here 10
    // along x.
    const double move[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0};
    int dt = asm_block.add(GCO_DITTO, create_ditto(DITTO_TRANSFORM, det, 1.0, move));
    // The points and the detail are marked in the same way. If the points also counted where they
    // are stored, the box would start at x = 0 instead of 10.
    asm_block.entries()[pt].header->state = 'g';
    asm_block.entries()[origin].header->state = 'g';
    asm_block.entries()[det].header->state = 'g';
    get_block_extents(asm_block.entries(), 4, 'm', 0, box);
    expect_box(box, 10, 0, 0, 11, 2, 0);
    // Points are multiplied as rows, x * row 0 + y * row 1 + z * row 2, so the x axis turns into
    // the y axis and y into -x.
    const double turn[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0};
    // The box still holds the previous result, so it is emptied before new extents are gathered in
    // it.
    clear_extents(box);
    add_ditto_extent(asm_block.entries(), dt, turn, box);
    // Corners (10, 0, 0) and (11, 2, 0) through the rows: (0, 10, 0) and (-2, 11, 0).
    expect_box(box, -2, 10, 0, 0, 11, 0);
    clear_extents(box);
    // The detail is placed by turn alone, without the ditto's move: (1, 2, 0) goes to (-2, 1, 0)
    // and the origin stays.
    add_detail_extent_via_dittos(asm_block.entries(), det, turn, 0, box);
    expect_box(box, -2, 0, 0, 0, 1, 0);
}

TEST(TopologyDumps, FaceAndBrepLines)
{
    // The capture has to exist before the first print, as the dumps are read back from it.
    ProgressCapture capture;
    face* f = create_face(FACE_ARRAYS, 3, 7, 1, 1, 1);
    f->nedges[0] = 1;
    // An edge use without an edge: the dump still lists it with its direction, followed by the
    // null geometry line.
    f->edgeptr[0] = 0;
    print_gco_face(f);
    const int nf[1] = {1}, ids[1] = {5};
    brep* b = create_bsolid(BREP_SHELLS, 0, 1, nf, ids);
    print_brep_structure(b);
    print_gco_edge(nullptr);
    std::string text = capture.text();
    EXPECT_NE(text.find("face->surfid 7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   edge   0\n     edgeptr 0, direction 1\n   null geometry edge\n"), std::string::npos);
    EXPECT_NE(text.find("<int>   brep->faceid[  0]  = 5\n"), std::string::npos);
    // Neither the empty edge use nor the null argument may print an edge heading.
    EXPECT_EQ(text.find("EDGE OBJECT"), std::string::npos);
    free_face(&f);
    free_brep(&b);
}

// A member's box turned 45 degrees about z is bounded by all four of its xy corners, not by
// two opposite ones.
TEST(DetailExtentViaDittos, EveryCornerOfATurnedBoxCounts)
{
    TestBlock block;
    int segment = block.add(GCO_STRING, create_string(302, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 304));
    int members[1] = {segment};
    int det = block.add(GCO_DETAIL, create_detail(DETAIL_MEMBERS, 1, members));
    block.entries()[segment].header->state = 'g';
    const double h = std::sqrt(0.5);
    // With h = sqrt(0.5) the corners (1, 0), (0, 1) and (1, 1) go to (h, h), (-h, h) and (0, 2h),
    // so x runs from -h to h and y from 0 to 2h. The corners (0, 0) and (1, 1) alone would give x
    // no width.
    const double turn[12] = {h, h, 0, -h, h, 0, 0, 0, 1, 0, 0, 0};
    double box[6];
    clear_extents(box);
    add_detail_extent_via_dittos(block.entries(), det, turn, 0, box);
    EXPECT_NEAR(box[0], -h, 1e-12);
    EXPECT_NEAR(box[3], h, 1e-12);
    EXPECT_NEAR(box[1], 0.0, 1e-12);
    EXPECT_NEAR(box[4], 2 * h, 1e-12);
}
