// The surface check summary on a small solid of two faces, one on a surface of revolution and
// one on a plane, each carrying surface-check points: the labels, the per-body table at the
// summary level and the closest pair of points at the full level.
#include "model/surface_check.h"

#include "model/listing_fixture.h"
#include "model/ogl_fsurf.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

namespace {

// Expected when main_status is 0; both levels of the summary begin with this box.
const std::string READ_BOX =
    "<CHCK>+----------------------------------------------------------------+\n"
    "<CHCK>|                      READ leg Summary                          |\n"
    "<CHCK>|                      ================                          |\n"
    "<CHCK>|                                                                |\n"
    "<CHCK>|   NO READ errors have been reported                            |\n"
    "<CHCK>|                                                                |\n"
    "<CHCK>+----------------------------------------------------------------+\n"
    "\n\n";
// The tolerance shown is the facet_tol of .01 that SetUp sets, so the two have to be changed
// together.
const std::string TOLERANCE_BOX =
    "<CHCK>|-------------------------------------------------------+\n"
    "<CHCK>|                Surface Checking Summary               |\n"
    "<CHCK>|                ========================               |\n"
    "<CHCK>|                                                       |\n"
    "<CHCK>| Facetting Tolerance used to generate points           |\n"
    "<CHCK>|   facet_tol = 0.010000 (this is the default value)    |\n"
    "<CHCK>|  Use option 'facet_tol  <tol value>' to change this   |\n"
    "<CHCK>|    ***********************************************    |\n"
    "<CHCK>|    *  smaller tol = denser spread of points      *    |\n"
    "<CHCK>|    *              = increased translation times! *    |\n"
    "<CHCK>|    ***********************************************    |\n";
const std::string BLANK = "<CHCK>|                                                       |\n";
const std::string DASHED = "<CHCK>|------------+---------+------------+-------------------+\n";
// Built from DASHED, which must stay defined above it, because these constants are initialised in
// the order they are written.
const std::string HEAD = DASHED + "<CHCK>| Body Id    | Face Id |  SurfType  |  No. of points    |\n" + DASHED;
// The ids follow from the order of the add() calls in SetUp: 100 is the solid, 101 and 102 the
// surfaces, 103 and 104 the faces. Adding an item before the faces would change these rows.
const std::string ROWS = "<CHCK>|  100       | 103     | SREV       |       3           |\n"
                         "<CHCK>|  100       | 104     | PLANE      |       2           |\n";

// Builds the solid with its two faces and check points, and returns the summary text for them. The
// tests differ only in surf_check_diags, which has to be set before summary() because sampling
// depends on it too.
class SurfaceCheck : public ListingFixture {
protected:
    void SetUp() override
    {
        ListingFixture::SetUp();
        // A factor of 1 keeps the printed coordinates and distances equal to the numbers entered
        // below.
        units_factor = 1.0;
        facet_tol = .01;
        main_status = 0;
        surf_check = 1;
        solid_id = add(GCO_BREP_OPEN, 'n');
        int srev_id = add(GCO_SREVOLUTION, 'g');
        int plane_id = add(GCO_PLANE, 'g');
        // Both faces name the same solid, which is what brings them together under one body in the
        // table.
        faces[0].solid = faces[1].solid = solid_id;
        faces[0].surfid = srev_id;
        faces[1].surfid = plane_id;
        face_ids[0] = add(GCO_FACE, 'g', &faces[0]);
        face_ids[1] = add(GCO_FACE, 'g', &faces[1]);
        // Closest pair of the first face: (0,0,0) and (3,4,0), 5 apart; the second face's two
        // points coincide.
        const double first[3][3] = {{0, 0, 0}, {3, 4, 0}, {10, 0, 0}};
        // Each point is an attribute of its own on the face, so three of them give the 3 in the
        // points column.
        for (const auto& p : first) add_double_arr_attribute_k_u(items.data(), face_ids[0], 241103, "PT", 3, p, ATTR_UNKNOWN);
        const double second[3] = {1, 1, 1};
        // Twice the same point gives this face a closest distance of 0, so the 5 reported for the
        // body can only come from the first face.
        for (int k = 0; k < 2; k++)
            add_double_arr_attribute_k_u(items.data(), face_ids[1], 241103, "PT", 3, second, ATTR_UNKNOWN);
    }
    void TearDown() override
    {
        // Both switches are globals and would otherwise stay on for later tests.
        surf_check = surf_check_diags = 0;
        ListingFixture::TearDown();
    }

    std::string summary()
    {
        std::vector<body_sample> bodies;
        // Every face is sampled into the same vector before printing, so the summary sees the
        // whole body at once.
        for (int id : face_ids) sample_face_points(items.data(), id, &bodies);
        // Remembers how much had been written so far, so that only the text of this call is
        // returned.
        long before = (long)written().size();
        print_surface_check_summary(&bodies);
        return written().substr(before);
    }

    face faces[2] = {};
    int face_ids[2] = {-1, -1};
    int solid_id = -1;
};

}  // namespace

TEST(SurfaceCheckLabels, EachSurfaceTypeHasItsLabel)
{
    struct Case { int type; const char* label; };
    // Surface labels are padded to six characters to keep the table column aligned. A face gives
    // an empty label, and GCO_DETAIL gives seven spaces.
    const Case cases[] = {{GCO_PSURFACE, "PSURF "}, {GCO_TCYLINDER, "TCYL  "}, {GCO_SREVOLUTION, "SREV  "},
                          {GCO_RSURFACE, "RSURF "}, {GCO_PLANE, "PLANE "},    {GCO_CYLINDER, "CYL   "},
                          {GCO_CONE, "CONE  "},     {GCO_SPHERE, "SPHERE"},   {GCO_TORUS, "TORUS "},
                          {GCO_FACE, ""},           {GCO_DETAIL, "       "}};
    for (const Case& c : cases) EXPECT_STREQ(surface_check_label(c.type), c.label) << c.type;
}

TEST_F(SurfaceCheck, SummaryLevelListsTheFacesOfEachBodyWithoutDistances)
{
    surf_check_diags = 1;
    // Level 1 ends right after the rows; the closest pair is left out although the points are
    // there.
    EXPECT_EQ(summary(), READ_BOX + TOLERANCE_BOX + BLANK + HEAD + ROWS + DASHED + "\n");
}

TEST_F(SurfaceCheck, FullLevelAddsTheClosestPairOfTheBody)
{
    surf_check_diags = 3;
    // In the first face the distances are 5, 10 and about 8.06, so its closest pair is 5 apart.
    // The second face gives 0, and the body reports the larger of the two, with the id and
    // coordinates of the face it came from.
    EXPECT_EQ(summary(), READ_BOX + TOLERANCE_BOX + BLANK + HEAD + ROWS + BLANK +
                             "<CHCK>|  Max dist between adjacent points = 5.000000          |\n"
                             "<CHCK>|   Face id = 103                                       |\n"
                             "<CHCK>|   Coords (0.000000 0.000000 0.000000)               |\n"
                             "<CHCK>|          (3.000000 4.000000 0.000000)               |\n" +
                             BLANK + DASHED + "\n");
}

TEST_F(SurfaceCheck, NothingWithoutTheDiagnosticsOption)
{
    surf_check_diags = 0;
    std::vector<body_sample> bodies;
    // surf_check is still 1 from SetUp, so the diagnostics level alone makes both calls return -1.
    // Sampling must also leave the vector empty.
    EXPECT_EQ(sample_face_points(items.data(), face_ids[0], &bodies), -1);
    EXPECT_TRUE(bodies.empty());
    EXPECT_EQ(print_surface_check_summary(&bodies), -1);
}

TEST(ClosestFacetPoints, PairsAndSinglePoints)
{
    // Four points as a flat run of x, y, z. The second and third, (5,5,5) and (5,5,6), differ by 1
    // in z and are the closest, so the pair holds z values 5 and 6.
    const double points[] = {0, 0, 0, 5, 5, 5, 5, 5, 6, 9, 9, 9};
    double distance = 0, pair[2][3];
    find_closest_facet_points(4, points, &distance, pair);
    EXPECT_DOUBLE_EQ(distance, 1.0);
    EXPECT_DOUBLE_EQ(pair[0][2], 5.0);
    EXPECT_DOUBLE_EQ(pair[1][2], 6.0);
    // One point has no partner, so the distance comes back as 1000000 and not as 0, which would
    // mean two coinciding points. The pair is not checked, as there is none to report.
    find_closest_facet_points(1, points, &distance, pair);
    EXPECT_DOUBLE_EQ(distance, 1000000.0);
}
