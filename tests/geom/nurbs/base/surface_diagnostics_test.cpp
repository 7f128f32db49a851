/*
 * Checks whether a psurface is judged smooth across its inner joints, and compares the printed
 * derivative report with expected text. Nets hold their poles as one flat list, row after row,
 * four doubles to a pole (x, y, z, weight), so a test bends a surface by writing to a single index
 * before building the record. The report is read through a ProgressCapture, which has to exist
 * before the printing call. One test pins the entire report of a simple patch; the others search
 * for the lines that a kink or a bad knot list brings about.
 */
#include "geom/nurbs/base/surface_diagnostics.h"

#include "geom/nurbs/surface_fixtures.h"
#include "model/model_test_support.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace surface_fixtures;

namespace {

// Two bicubic-by-linear patches joined at a triple u knot; the joint at column 3. Row r is
// offset by r in y; the second segment's poles are stretched by `stretch` along the leg.
net joined(double stretch)
{
    net n;
    n.du = 3;
    n.dv = 1;
    n.ncols = 7;
    n.nrows = 2;
    // Seven columns of degree 3 take 7 + 3 - 1 = 9 knots, with each end value repeated three
    // times. The triple knot at 1 makes the surface pass through column 3, so columns 0 to 3 and 3
    // to 6 are two Bezier segments sharing that column.
    n.uknots = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    n.vknots = {0, 1};
    // With stretch 2 the x values are 0, 1, 2, 3, 5, 7, 9: the leg into the joint is (1, 0, 0) and
    // the leg out is (2, 0, 0), equal in direction but not in length.
    const double x[7] = {0, 1, 2, 3, 3 + stretch, 3 + 2 * stretch, 3 + 3 * stretch};
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 7; c++)
            n.poles.insert(n.poles.end(), {x[c], 5.0 * r + (c == 1 ? 0.5 : 0.0), 0.0, 1.0});
    return n;
}

TEST(PsurfaceIsTangentContinuous, JointLegsScaledAlikeAreSmooth)
{
    // Index 4 * (7 + 4) is row 1, column 4, the first pole past the joint. The second case tips
    // its leg from (2, 0, 0) to (2, -0.01, 0), a slope of 0.005; the third lengthens it to (2.5,
    // 0, 0) and leaves its direction alone.
    struct smooth_case {
        const char* name;
        std::function<void(net&)> change;
        int smooth;
    } cases[] = {
        {"legs on one line", [](net&) {}, 1},
        {"second row bent forward past .001 of the leg", [](net& n) { n.poles[4 * (7 + 4) + 1] -= 0.01; }, 0},
        {"second row bent the other way: a negative value of any size", [](net& n) { n.poles[4 * (7 + 4) + 0] += 0.5; }, 1},
    };
    for (const smooth_case& sc : cases) {
        net n = joined(2.0);
        sc.change(n);
        psurface* s = make_psurface(n);
        // Neither possible answer, so a call that never writes its result fails the comparison.
        int smooth = -1;
        EXPECT_EQ(psurface_is_tangent_continuous(s, &smooth), 0);
        EXPECT_EQ(smooth, sc.smooth) << sc.name;
        free_psurface(&s);
    }
    // Sixteen coincident poles of weight 1 form a single bicubic Bezier patch. It has no inner
    // joint to compare, so the answer must be smooth.
    const std::vector<double> poles(4 * 16, 1.0);
    psurface* z = create_psurface(PSURFACE_BEZIER, 3, 3, 4, 4, poles.data(), 0.0);
    int smooth = -1;
    psurface_is_tangent_continuous(z, &smooth);
    EXPECT_EQ(smooth, 1);
    free_psurface(&z);
}

TEST(PrintPsurfaceDerivatives, ReportOfABilinearPatch)
{
    // P(u, v) = (2 u, 3 v, 0) + origin (1, 1, 1): du = (2, 0, 0), dv = (0, 3, 0), no curvature.
    net n;
    n.du = n.dv = 1;
    n.ncols = n.nrows = 2;
    n.uknots = {0, 1};
    n.vknots = {0, 1};
    n.poles = {0, 0, 0, 1, 2, 0, 0, 1, 0, 3, 0, 1, 2, 3, 0, 1};
    n.origin[0] = n.origin[1] = n.origin[2] = 1.0;
    psurface* s = make_psurface(n);
    ProgressCapture capture;
    ASSERT_EQ(print_psurface_derivatives(s, 0.01), 0);
    std::string expect =
        "----------- GCO PSURFACE DERIVATIVES -----------\n"
        "Checking Uknotslist:\n"
        "  Uknotslist OK\n"
        "Checking Vknotslist:\n"
        "  Vknotslist OK\n"
        "Derivative equality tolerance being used = 0.010000\n"
        "Degree in u-direction:  1\n"
        "Degree in v-direction:  1\n"
        "# of rows in control polygon:  2\n"
        "# of cols in control polygon:  2\n"
        "# of patches in u-direction:  1\n"
        "# of patches in v-direction:  1\n"
        "\n"
        "Patch corners numbered as follows:\n"
        "     +--------+\n"
        "  ^  |2      3|\n"
        "  |  |        |\n"
        "  v  |        |\n"
        "     |0      1|\n"
        "     +--------+\n"
        "         u->\n"
        "\n"
        "Patch (0,0):\n";
    const char* points[4] = {"X1.000000 Y1.000000 Z1.000000", "X3.000000 Y1.000000 Z1.000000",
                             "X1.000000 Y4.000000 Z1.000000", "X3.000000 Y4.000000 Z1.000000"};
    // The derivatives of this patch are constant, so the four corner blocks differ only in their
    // number and point. Corners 0 and 1 lie on the first row, 2 and 3 on the second, each shifted
    // by the origin: pole (2, 3, 0) prints as (3, 4, 1).
    for (int c = 0; c < 4; c++) {
        expect += "  Corner " + std::to_string(c) + ":\n";
        expect += std::string("    Pnt  =  ") + points[c] + "\n";
        expect += "    du   =  2.000000 0.000000 0.000000\n"
                  "            Magnitude = 2.000000, Unit dirn = 1.000000 0.000000 0.000000\n"
                  "    d2u  =  0.000000 0.000000 0.000000  (Cur = 0.000000, Rad = Infinite)\n"
                  "    dv   =  0.000000 3.000000 0.000000\n"
                  "            Magnitude = 3.000000, Unit dirn = 0.000000 1.000000 0.000000\n"
                  "    d2v  =  0.000000 0.000000 0.000000  (Cur = 0.000000, Rad = Infinite)\n"
                  "    dudv =  0.000000 0.000000 0.000000\n"
                  "            Magnitude = 0.000000, Unit dirn = 0.000000 0.000000 0.000000\n";
    }
    expect += "      Chordal width corners  0 -> 1 =  2.000000\n"
              "      Chordal width corners  2 -> 3 =  2.000000\n"
              "      Chordal height corners 0 -> 2 =  3.000000\n"
              "      Chordal height corners 1 -> 3 =  3.000000\n"
              "\n"
              "U knots  0.000000 1.000000 \n"
              " \nV knots  0.000000 1.000000 \n"
              " \n";
    EXPECT_EQ(capture.text(), expect);
    free_psurface(&s);
}

TEST(PrintPsurfaceDerivatives, KinkAcrossTheJointIsCompared)
{
    net n = joined(2.0);
    n.poles[4 * 4 + 1] += 1.0;   // row 0 leaves the joint upwards: du differs across it
    psurface* s = make_psurface(n);
    ProgressCapture capture;
    print_psurface_derivatives(s, 0.01);
    const std::string text = capture.text();
    EXPECT_NE(text.find("Comparing derivatives across adjacent patches in u-direction\n"), std::string::npos);
    // Each end derivative is degree times leg over a knot span of 1. Before the joint that is 3 *
    // (1, 0, 0) = (3, 0, 0); after it, with the raised pole, 3 * (2, 1, 0) = (6, 3, 0).
    EXPECT_NE(text.find("Differences between patches (0,0) & (0,1):\n"
                        "    du for (0,0) corner 1  =  3.000000 0.000000 0.000000\n"
                        "       Magnitude = 3.000000\n"
                        "       Unit dirn = 1.000000 0.000000 0.000000\n"
                        "    du for (0,1) corner 0  =  6.000000 3.000000 0.000000\n"),
              std::string::npos);
    EXPECT_NE(text.find("   Max first derivative difference found    = "), std::string::npos);
    // The line break in the search text matters: the heading lines that give degree and patch
    // count have a colon after "v-direction" and so do not match.
    EXPECT_EQ(text.find("v-direction\n"), std::string::npos);   // one patch in v
    free_psurface(&s);
}

TEST(PrintPsurfaceDerivatives, KnotAboveTheDegreeEndsTheReport)
{
    net n = joined(2.0);
    // Knot 1 now occurs four times, one more than the degree. Ten knots need 10 - 3 + 1 = 8
    // columns, so the seven-column poles are thrown away and rebuilt.
    n.uknots = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2};
    n.ncols = 8;
    n.poles.clear();
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 8; c++)
            n.poles.insert(n.poles.end(), {double(c), 5.0 * r, 0.0, 1.0});
    psurface* s = make_psurface(n);
    ProgressCapture capture;
    print_psurface_derivatives(s, 0.01);
    const std::string text = capture.text();
    EXPECT_NE(text.find("  Possible invalid Uknotslist:\n"
                        "    Breakpoint [1] has multiplicity 4 but degu = 3\n"
                        "    Tolerance checked to = 0.000000000020000\n"
                        "    Multiple knot value = 1.000000000000000\n"),
              std::string::npos);
    EXPECT_NE(text.find("Unable to continue due to knotlist error\n"), std::string::npos);
    // The knot check comes before any patch is evaluated, so no patch heading may appear once it
    // has failed.
    EXPECT_EQ(text.find("Patch (0,0)"), std::string::npos);
    free_psurface(&s);
}

} // namespace
