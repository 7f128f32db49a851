// The face analysis report on small fixtures: an entry that is no face, a unit square on a
// plane (its header lines as golden text and no suspected defect), and the same square with
// one edge curve running against its use and its vertices (the wrong-direction verdict).
#include "brep/validate/face_analysis_report.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/solid_block_fixture.h"
#include "geom/eval/geom_test_support.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/progress_fixture.h"
#include "model/settings.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a one-face open solid in a SolidBlock, runs the face analysis report on it and compares
// the text returned by written() with expected lines. Square carries the ids of the solid, the
// face and its four edges, so a test can put them into golden text or reach one edge's curve to
// spoil it. The tests on the square first let make_face_curvelist fill the face's 2D curves, then
// print the report. Both set the global units_factor to 1 for the run and put the old value back
// after printing.
struct Square {
    int solid, face, edges[4];
};

// The unit square in z = 0, counter-clockwise seen from +z, as a one-face open solid.
Square unit_square(SolidBlock& m)
{
    Square s{};
    // Takes up an entry ahead of the plane, whose id the golden header expects to be 1.
    m.add(GCO_POINT, nullptr);
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    const int p = m.add(GCO_PLANE, create_plane(2500, 0.0, 0.0, 1.0, 0.0, org, u, v));
    const double c[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    int vx[4];
    for (int i = 0; i < 4; i++) vx[i] = m.add_vertex(c[i][0], c[i][1], c[i][2]);
    for (int i = 0; i < 4; i++) {
        const double* a = c[i];
        const double* b = c[(i + 1) % 4];
        // The modulo closes the loop: for i = 3 the string runs from (0, 1, 0) to (0, 0, 0) and
        // joins vx[3] to vx[0]. String and vertices run the same way, which lets the face use each
        // edge with sense 1.
        s.edges[i] = m.add_edge(GCO_STRING, make_string({a[0], a[1], a[2], b[0], b[1], b[2]}), vx[i], vx[(i + 1) % 4]);
    }
    s.face = m.add_face(p, {{{s.edges[0], 1}, {s.edges[1], 1}, {s.edges[2], 1}, {s.edges[3], 1}}});
    s.solid = m.add_solid({s.face});
    // The header type makes the report say "Belongs to OPENSOL".
    m.entries()[s.solid].header->type = GCO_BREP_OPEN;
    m.solid_of(s.solid)->complet = 1;
    add_tag_attribute(m.entries(), s.face, "lid");
    return s;
}

}  // namespace

class FaceAnalysisReport : public ProgressFixture {};

TEST_F(FaceAnalysisReport, EntryThatIsNoFace)
{
    SolidBlock m;
    const int id = m.add_vertex(1, 2, 3);
    // The id passed is a vertex's, so the report prints NULL between its opening and closing lines
    // and stops there.
    print_face_analysis(m.entries(), id, 0, .001);
    EXPECT_EQ(written(), "----------- GCO FACE OBJECT STRUCTURE -----------\n"
                         " NULL \n"
                         "---------------------- END ---------------------------\n");
}

TEST_F(FaceAnalysisReport, SquareOnAPlaneHasNoSuspectedDefect)
{
    const double units = units_factor;
    // The golden header names mm as the model units, which goes with a factor of 1.
    units_factor = 1;
    SolidBlock m;
    const Square s = unit_square(m);
    ASSERT_EQ(make_face_curvelist(m.entries(), s.face), 0);
    print_face_analysis(m.entries(), s.face, 0, .001);
    units_factor = units;
    const std::string out = written();
    const std::string head = "----------- GCO FACE OBJECT STRUCTURE -----------\n"
                             "3D tolerance being used = 0.001000\n"
                             "Model units are mm\n"
                             "Gco id of Face   = " + std::to_string(s.face) + ",   Name : lid\n"
                             "Belongs to OPENSOL = " + std::to_string(s.solid) + ",   Name : \n"
                             "Has base Surface = 1,   Name : \n"
                             "  Surface type PLANE\n"
                             "UV extents of Surface & Face\n";
    // Only the prefix is compared, so the extents printed after the last header line are not
    // pinned.
    EXPECT_EQ(out.substr(0, head.size()), head) << out;
    // Each line need only occur somewhere in the report; neither order nor the number of
    // occurrences is checked.
    for (const char* line : {"face->dirn   1\n", "face->ndom   1\n", "Domain 0\n", "   face->nedges[0] = 4\n",
                             "   Index range of edges in this domain: 0 to 3\n", "   2D edge   0\n",
                             "     Curve type : LINE\n", "       NOT shared by any other Face\n",
                             "     Curve is within parametric bounds of surface\n",
                             "     Start vertex EQUAL to start point of 3D edge\n",
                             "     2D and 3D edges are synchronized\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    // No suspected defect: no line begins with "*".
    EXPECT_EQ(out.find("\n*"), std::string::npos) << out;
    // The closing line has 55 characters: 22 dashes, " END " with its spaces, 27 dashes and the
    // newline.
    EXPECT_EQ(out.substr(out.size() - 55), "---------------------- END ---------------------------\n");
}

TEST_F(FaceAnalysisReport, EdgeCurveRunningAgainstItsUseAndVertices)
{
    const double units = units_factor;
    units_factor = 1;
    SolidBlock m;
    const Square s = unit_square(m);
    // The 2D curves must be made before the string is changed, so that they still follow the
    // original direction from (0, 0) to (1, 0).
    ASSERT_EQ(make_face_curvelist(m.entries(), s.face), 0);
    // The first edge's string now runs from (1, 0, 0) back to the origin.
    string* str = (string*)m.entries()[m.edge_of(s.edges[0])->curvid].data;
    // Swapping the x values is enough to reverse the string, because y and z are 0 at both ends.
    str->sections[0].points[0][0] = 1;
    str->sections[0].points[1][0] = 0;
    print_face_analysis(m.entries(), s.face, 0, .001);
    units_factor = units;
    const std::string out = written();
    // The edge's use and its vertices still agree with each other and with the 2D curve, so the
    // report blames the 3D curve alone. The start vertex at the origin no longer meets the curve's
    // start at (1, 0, 0), hence the mismatch line expected last.
    EXPECT_NE(out.find("*    3D edge defined in WRONG direction\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("*    Edgedirn flag is WRONG\n"), std::string::npos);
    EXPECT_EQ(out.find("*    Vertices associated with WRONG ends of 3D edge\n"), std::string::npos);
    EXPECT_NE(out.find("     Start vertex DOES NOT match start point of 3D edge\n"), std::string::npos);
}
