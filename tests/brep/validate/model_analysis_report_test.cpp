// The model analysis report on the triangular sheet solid of brep_fixture.h with analysis
// attributes set by the test: the units line, small edges in their bands, small angles in
// degrees, hooked pcurve ends, and a report that leaves the model as it was.
#include "brep/validate/model_analysis_report.h"

#include "brep/validate/edge_samples.h"
#include "brep/validate/face_edge_angles.h"
#include "geom/eval/base/geom_constants.h"

#include "model/brep_fixture.h"
#include "model/progress_fixture.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class AnalysisReport : public ProgressFixture {
protected:
    void SetUp() override
    {
        ProgressFixture::SetUp();
        units_factor = 1.0;
        ids = build_brep_fixture(&block, 0);
        // The fixture's middle edge runs against the loop; run it along so the loop is sound.
        static_cast<face*>(block.items[ids.face].data)->direction[1] = 1;
    }
    void TearDown() override
    {
        free_gco_block(&block);
        units_factor = 1.0;
        ProgressFixture::TearDown();
    }
    std::string report(double tol)
    {
        testing::internal::CaptureStdout();
        report_model_analysis_attributes(&block, tol, -1, nullptr);
        testing::internal::GetCapturedStdout();
        return written();
    }
    void set_edge_length(int k, double length)
    {
        add_double_attribute_k_u(block.items, ids.edge0 + k, 5010, "EDGE_CURVE_LENGTH", length, ATTR_KNOWN);
    }

    gco_block block{nullptr, 0, 0, 0};
    brep_fixture_ids ids = {};
};

}  // namespace

TEST_F(AnalysisReport, UnitsLine)
{
    struct Case { double factor; const char* line; };
    const Case cases[] = {{25.4, "#AMSG99 Part units are in inches\n"},
                          {1.0, "#AMSG99 Part units are in mms\n"},
                          {10.0, "#AMSG99 Part unit factor is 10.000000\n"}};
    for (const Case& c : cases) {
        units_factor = c.factor;
        long before = (long)written().size();
        report(1.0);
        EXPECT_EQ(written().substr(before).rfind(c.line, 0), 0u) << c.factor;
    }
}

TEST_F(AnalysisReport, CleanSolidPrintsTheTwoNoExceptionLines)
{
    std::string text = report(1e-3);
    EXPECT_NE(text.find("#AMSG10 Solid id 12 : No entity size exceptions\n"
                        "#AMSG12 Solid id 12 : No body tolerance (gap) size exceptions\n"),
              std::string::npos)
        << text;
}

TEST_F(AnalysisReport, SolidWithTopologyErrorsIsCountedNotMeasured)
{
    static_cast<face*>(block.items[ids.face].data)->direction[1] = -1;
    set_edge_length(0, .0005);
    std::string text = report(1.0);
    EXPECT_EQ(text.find("#AMSG08"), std::string::npos) << text;
    EXPECT_NE(text.find("#AMSG10 Solid id 12 : No entity size exceptions\n"
                        "#AMSG12 Solid id 12 : No body tolerance (gap) size exceptions\n"
                        "#AMSG24\n"
                        "#AMSG24 *******************************************************************\n"
                        "#AMSG24\n"
                        "#AMSG24     1 Body had topology errors\n"
                        "#AMSG24       The body may be reconstructable from its faces\n"
                        "#AMSG24\n"
                        "#AMSG24 *******************************************************************\n"),
              std::string::npos)
        << text;
}

TEST_F(AnalysisReport, SmallEdgesInBandsAndTheModelUnchanged)
{
    // t = 1: lengths .0005 and .0002 fall in band 1 (below .001), .5 in band 4.
    set_edge_length(0, .0005);
    set_edge_length(1, .0002);
    set_edge_length(2, .5);
    std::string text = report(1.0);
    EXPECT_NE(text.find("#AMSG08 Small edge 8 curve 2 - length 0.000500\n"
                        "#AMSG08         0.0000, 0.0000, 0.0000\n"
                        "#AMSG08         1.0000, 0.0000, 0.0000\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("#AMSG1  Entity size exceptions for solid id 12 ...\n"
                        "#AMSG1\n"
                        "#AMSG1      3 Small edges  (length < tolerance 1.000000)\n"
                        "#AMSG1            2 edges  (length < 0.001000)\n"
                        "#AMSG1            1 edges  (0.100000 < length < 1.000000)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("#AMSG2     3 Small edges  (length < 1.000000)\n"), std::string::npos) << text;
    // The report reads the model: every entry is as it was.
    for (int id = 0; id < block.count; id++) EXPECT_EQ(block.items[id].he_id, 100 + id);
}

TEST_F(AnalysisReport, AllSmallEdgesInOneBandPrintTheBandWithoutCount)
{
    for (int k = 0; k < 3; k++) set_edge_length(k, .0001);
    std::string text = report(1.0);
    EXPECT_NE(text.find("#AMSG1      3 Small edges  (length < tolerance 1.000000)\n"
                        "#AMSG1                     (length < 0.001000)\n"
                        "#AMSG1\n"),
              std::string::npos)
        << text;
}

TEST_F(AnalysisReport, SmallAnglesInDegreesWithPi)
{
    // One angle per edge use of the face (three edges and the vertex loop).
    const double angles[4] = {0.08, 0.001, 6.283185307179586, 6.283185307179586};
    add_double_arr_attribute_k_u(block.items, ids.face, 5020, "FACE_EDGE_ANGLES", 4, angles, ATTR_KNOWN);
    std::string text = report(1.0);
    // 0.08 rad = 4.583662 degrees (band 4); 0.001 rad = 0.057296 degrees (band 3).
    EXPECT_NE(text.find("#AMSG03 Face 11 edge 8 has angle value 4.583662 degrees\n"
                        "#AMSG03     at vertex position 0.0000, 0.0000, 0.0000\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("#AMSG03 Face 11 edge 9 has angle value 0.057296 degrees\n"), std::string::npos) << text;
    EXPECT_NE(text.find("#AMSG1      2 Small angles ( angle < 5.000000 degrees)\n"
                        "#AMSG1            1 angles (0.050000 < angle < 0.500000 degrees)\n"
                        "#AMSG1            1 angles (0.500000 < angle < 5.000000 degrees)\n"),
              std::string::npos)
        << text;
}

TEST_F(AnalysisReport, HookedPcurveEndsAreReportedAtTheirTurningPole)
{
    // Degree 3, five poles: the second leg turns back on the first at pole 2.
    const double hooked[5][4] = {{0, 0, 0, 1}, {2, 0, 0, 1}, {1, 0, 0, 1}, {1, 2, 0, 1}, {1, 3, 0, 1}};
    const double knots[7] = {0, 0, 0, 1, 2, 2, 2};
    const double origin[3] = {10, 0, 0}, extents[2] = {0, 2};
    int id = block.count;
    increase_gco_block_size(&block, 2);
    put_fixture_entry(&block, id, GCO_PCURVE,
                      create_pcurve(702, 3, 5, &hooked[0][0], knots, origin, 0, extents, 0, 0, 0, 0, 0), 'n');
    const double four[4][4] = {{0, 0, 0, 1}, {2, 0, 0, 1}, {1, 0, 0, 1}, {1, 2, 0, 1}};
    put_fixture_entry(&block, id + 1, GCO_PCURVE,
                      create_pcurve(702, 3, 4, &four[0][0], knots, origin, 0, extents, 0, 0, 0, 0, 0), 'n');
    block.count += 2;
    std::string text = report(1.0);
    EXPECT_NE(text.find("#AMSG09 Pcurve 16 has hooked end \n#AMSG09 location around 12.0000 0.0000 0.0000\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("#AMSG09 Pcurve 17"), std::string::npos) << text;
}

TEST_F(AnalysisReport, SpikesAndSliversPrintPointsAlongTheirEdges)
{
    // A spike on the first use (edge 8 from (0,0,0) to (1,0,0), length unknown): five points
    // asked for at 0, .2 .. .8 of the edge, a polyline of .8, shorter than four tolerances of
    // .5: two points .5 apart instead.
    const double widths[4] = {.3, 5.0, 5.0, 5.0};
    add_double_arr_attribute_k_u(block.items, ids.face, 5026, "FACE_EDGE_EDGE_WIDTH", 4, widths, ATTR_KNOWN);
    std::string text = report(.5);
    EXPECT_NE(text.find("#AMSG07 Face 11 edge 8 spike width 0.300000\n"
                        "#AMSG07         0.0000, 0.0000, 0.0000\n"
                        "#AMSG07         0.5000, 0.0000, 0.0000\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("#AMSG1      1 Face spikes (max gap between adjacent face edges < 0.500000)\n"), std::string::npos)
        << text;
}

TEST_F(AnalysisReport, AnglesStoredForAnotherLayoutAreMeasuredAgainWithoutChangingTheAttribute)
{
    // Pull the third corner to (0, .01, 0): the angle at the second corner becomes atan .01
    // (0.572939 degrees), the others stay near 90 degrees.
    const double corner[3] = {0, .01, 0};
    static_cast<vertex*>(block.items[ids.vertex0 + 2].data)->org[1] = corner[1];
    static_cast<string*>(block.items[ids.curve0 + 1].data)->sections[0].points[1][1] = corner[1];
    static_cast<string*>(block.items[ids.curve0 + 2].data)->sections[0].points[0][1] = corner[1];
    const double stale[1] = {1.0};
    add_double_arr_attribute_k_u(block.items, ids.face, 5020, "FACE_EDGE_ANGLES", 1, stale, ATTR_KNOWN);
    std::string text = report(1.0);
    EXPECT_NE(text.find("#AMSG03 Face 11 edge 9 has angle value 0.572939 degrees\n"
                        "#AMSG03     at vertex position 1.0000, 0.0000, 0.0000\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(block.items[ids.face].attributes->items[0].nvalues, 1);
}

TEST_F(AnalysisReport, FaceEdgeAnglesOfTheRightTriangle)
{
    double angles[4];
    get_face_edge_angles(block.items, ids.face, 1e-3, angles);
    EXPECT_NEAR(angles[0], PI / 2, 1e-9);
    EXPECT_NEAR(angles[1], PI / 4, 1e-9);
    EXPECT_NEAR(angles[2], PI / 4, 1e-9);
    EXPECT_DOUBLE_EQ(angles[3], TWO_PI);   // the vertex loop holds no edge
}

TEST_F(AnalysisReport, LoopConnectivityErrorsWithRepairHints)
{
    face* f = static_cast<face*>(block.items[ids.face].data);
    f->direction[1] = -1;   // the middle edge now runs against the loop
    int count = -1;
    EXPECT_EQ(check_face_vertex_connectivity(&block, ids.face, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(written(), "#AMSG4  Face 11 edge 8 to 9 vertex connectivity error\n"
                         "#AMSG4     Reverse edge 9 to achieve vertex connectivity\n"
                         "#AMSG4  Face 11 edge 9 to 10 vertex connectivity error\n"
                         "#AMSG4     Reverse edge 9 to achieve vertex connectivity\n");
    EXPECT_EQ(check_face_vertex_connectivity(&block, ids.solid, &count), -1);
}

TEST_F(AnalysisReport, AnEdgeUsedTwiceInARow)
{
    face* f = static_cast<face*>(block.items[ids.face].data);
    f->edgeptr[1] = ids.edge0;
    int count = -1;
    EXPECT_EQ(check_face_edge_adjacency(&block, ids.face, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(written(), "#AMSG4  Face 11 edge 8 used twice in adjacent positions\n");
    EXPECT_EQ(check_face_edge_adjacency(&block, ids.point, &count), -1);
}

TEST_F(AnalysisReport, ShellCheckRefusesOpenSolidsAndMissingShells)
{
    int vote = 5;
    EXPECT_EQ(check_shell_orientation_at_extremes(block.items, ids.solid, 0, &vote), -1);   // open solid
    EXPECT_EQ(vote, 0);
    block.items[ids.solid].header->type = GCO_BREP_CLOSED;
    static_cast<brep*>(block.items[ids.solid].data)->complet = 0;
    EXPECT_EQ(check_shell_orientation_at_extremes(block.items, ids.solid, 1, &vote), -1);   // no second shell
    // The one shell of the flat sheet: at the vertex of largest z (the origin, first of three
    // at 0) the face's normal +z with sense 1 votes outward; at the vertices of largest x and
    // y the normal has no component along those axes and counts inward: inward overall.
    EXPECT_EQ(check_shell_orientation_at_extremes(block.items, ids.solid, 0, &vote), 0);
    EXPECT_EQ(vote, -1);
}

TEST_F(AnalysisReport, ASolidWithoutFacesStaysInTheModel)
{
    brep* solid = static_cast<brep*>(block.items[ids.solid].data);
    solid->nfaces[0] = 0;
    std::string text = report(1.0);
    EXPECT_NE(text.find("#AMSG10 Solid id 12 : No entity size exceptions\n"), std::string::npos) << text;
    EXPECT_EQ(block.items[ids.solid].he_id, 112);
    ASSERT_NE(block.items[ids.solid].data, nullptr);
    solid->nfaces[0] = 1;
}

TEST_F(AnalysisReport, EdgeCurvePointsAreCappedAndThinnedBySpacing)
{
    // The first edge's curve runs from (0,0,0) to (1,0,0) over the parameters 0 to 1.
    const double range[2] = {0.0, 1.0};
    struct Case { int wanted; double spacing; int printed; };
    const Case cases[] = {{50, 1e-6, 20}, {4, 2.0, 1}, {0, 1e-6, 1}, {4, 1e-6, 4}};
    for (const Case& c : cases) {
        long before = (long)written().size();
        print_edge_curve_points(block.items, ids.curve0, range, c.wanted, c.spacing, "P ");
        std::string text = written().substr(before);
        int lines = 0;
        for (char ch : text) lines += ch == '\n';
        EXPECT_EQ(lines, c.printed) << c.wanted << " " << c.spacing;
        EXPECT_EQ(text.rfind("P 0.0000, 0.0000, 0.0000\n", 0), 0u) << text;
    }
}
