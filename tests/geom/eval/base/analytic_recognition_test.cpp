// Recognition of analytic surfaces from surfaces of revolution and tabulated cylinders,
// checked against the closed forms of the profiles: arcs about the z axis in the xz plane,
// straight profiles, and straight sweeps of straight lines.
#include "geom/eval/base/analytic_recognition.h"

#include "geom/eval/base/geom_constants.h"
#include "geom/eval/geom_test_support.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

namespace {

const double TOL = 1e-6;

// A surface of revolution about the z axis through the origin with the given profile.
srevolution* make_srev(int curve_type, void* profile)
{
    string* axis = make_string({0, 0, 0, 0, 0, 1});
    generator* gen = make_generator(curve_type, profile);
    srevolution* srev = create_srevolution(1300, 0.0, TWO_PI, &axis, &gen);
    free_string(&axis);
    free_generator(&gen);
    return srev;
}

// An arc in the xz plane: x axis (1,0,0), y axis (0,0,1), normal (0,-1,0).
srevolution* make_arc_srev(double centre_x, double radius, double start, double end)
{
    const double centre[3] = {centre_x, 0, 0}, x_axis[3] = {1, 0, 0}, normal[3] = {0, -1, 0};
    conic* arc = make_arc(centre, radius, start, end, x_axis, normal);
    srevolution* srev = make_srev(GCO_CONIC, arc);
    free_conic(&arc);
    return srev;
}

srevolution* make_line_srev(const std::vector<double>& two_points)
{
    string* line = make_string(two_points);
    srevolution* srev = make_srev(GCO_STRING, line);
    free_string(&line);
    return srev;
}

struct Recognised {
    int result = -1;
    void* record = nullptr;
    int type = 0;
    int sense = 0;
};

Recognised recognise(srevolution* srev)
{
    Recognised out;
    out.result = srev_to_analytic_surface(srev, TOL, &out.record, &out.type, &out.sense);
    free_srevolution(&srev);
    return out;
}

void release(Recognised& r)
{
    if (r.record) free_record(r.type, r.record);
    r.record = nullptr;
}

}  // namespace

TEST(SrevToAnalyticSurface, ArcWithCentreOnTheAxisIsASphereWithTheArcsTravelAsSense)
{
    struct Case { double start, end; int sense; };
    const Case cases[] = {
        {0.0, PI / 2, 1},        // middle travels up the axis
        {PI / 2, PI, -1},        // middle travels down the axis
    };
    for (const Case& c : cases) {
        Recognised r = recognise(make_arc_srev(0.0, 5.0, c.start, c.end));
        ASSERT_EQ(r.result, 0);
        ASSERT_EQ(r.type, GCO_SPHERE);
        const sphere* s = static_cast<const sphere*>(r.record);
        EXPECT_TRUE(near_rel(s->radius, 5.0));
        EXPECT_VEC3_NEAR(s->point, 0, 0, 0);
        EXPECT_VEC3_NEAR(s->axis, 0, 0, 1);
        EXPECT_EQ(r.sense, c.sense) << c.start;
        release(r);
    }
}

TEST(SrevToAnalyticSurface, ArcAwayFromTheAxisIsATorusCentredOnTheAxis)
{
    struct Case { double centre_x, start, end, major; int sense; };
    const Case cases[] = {
        {20.0, 0.0, PI / 2, 20.0, 1},
        {-20.0, 0.0, PI / 2, 20.0, -1},
        // Profiles crossing the axis: the side of the arc's middle point decides.
        {3.0, 0.0, PI / 2, 3.0, 1},          // middle at x = 3 + 5 cos 45 deg, the centre's side
        {3.0, PI / 2, 3 * PI / 2, -3.0, -1}, // middle at x = -2, across the axis
    };
    for (const Case& c : cases) {
        Recognised r = recognise(make_arc_srev(c.centre_x, 5.0, c.start, c.end));
        ASSERT_EQ(r.result, 0) << c.centre_x;
        ASSERT_EQ(r.type, GCO_TORUS);
        const torus* t = static_cast<const torus*>(r.record);
        EXPECT_TRUE(near_rel(t->major_radius, c.major)) << t->major_radius << " vs " << c.major;
        EXPECT_TRUE(near_rel(t->minor_radius, 5.0));
        EXPECT_NEAR(t->point[0], 0.0, 1e-12);
        EXPECT_NEAR(t->point[1], 0.0, 1e-12);
        EXPECT_NEAR(t->point[2], 0.0, 1e-12);
        EXPECT_VEC3_NEAR(t->axis, 0, 0, 1);
        EXPECT_EQ(r.sense, c.sense) << c.centre_x << " " << c.start;
        release(r);
    }
}

TEST(SrevToAnalyticSurface, ArcOutOfThePlaneOfTheAxisOrNotAnArcIsRefused)
{
    const double centre[3] = {10, 0, 0};
    conic* flat_arc = make_arc(centre, 5.0, 0.0, PI / 2);   // in the xy plane, normal along the axis
    Recognised r = recognise(make_srev(GCO_CONIC, flat_arc));
    free_conic(&flat_arc);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.record, nullptr);

    const double vertex[3] = {10, 0, 0};
    conic* ellipse = make_conic('e', vertex, 0.0, 5.0, 2.0, 0.0, PI / 2);
    r = recognise(make_srev(GCO_CONIC, ellipse));
    free_conic(&ellipse);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.record, nullptr);
}

TEST(SrevToAnalyticSurface, LineParallelToTheAxisIsACylinderWithItsRunAsSense)
{
    struct Case { std::vector<double> points; int sense; };
    const Case cases[] = {
        {{5, 0, 0, 5, 0, 10}, 1},
        {{5, 0, 10, 5, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        Recognised r = recognise(make_line_srev(c.points));
        ASSERT_EQ(r.result, 0);
        ASSERT_EQ(r.type, GCO_CYLINDER);
        const cylinder* cyl = static_cast<const cylinder*>(r.record);
        EXPECT_TRUE(near_rel(cyl->radius, 5.0));
        EXPECT_VEC3_NEAR(cyl->point, 0, 0, 0);
        EXPECT_VEC3_NEAR(cyl->ref_axis, 1, 0, 0);
        EXPECT_VEC3_NEAR(cyl->axis, 0, 0, 1);
        EXPECT_EQ(r.sense, c.sense);
        release(r);
    }
}

TEST(SrevToAnalyticSurface, LineAt45DegreesIsAConeOfHalfAngleQuarterPi)
{
    struct Case { std::vector<double> points; double radius, angle, foot_z, axis_z; int sense; };
    const Case cases[] = {
        // Widening along the axis: radius at the start point, positive angle.
        {{5, 0, 0, 10, 0, 5}, 5.0, PI / 4, 0.0, 1.0, 1},
        // The same line reversed: it runs against the axis, which is turned round; its start
        // lies further from the axis, so the angle is negative.
        {{10, 0, 5, 5, 0, 0}, 10.0, -PI / 4, 5.0, -1.0, -1},
    };
    for (const Case& c : cases) {
        Recognised r = recognise(make_line_srev(c.points));
        ASSERT_EQ(r.result, 0);
        ASSERT_EQ(r.type, GCO_CONE);
        const cone* k = static_cast<const cone*>(r.record);
        EXPECT_TRUE(near_rel(k->radius, c.radius));
        EXPECT_TRUE(near_rel(k->cone_angle, c.angle)) << k->cone_angle;
        EXPECT_NEAR(k->point[0], 0.0, 1e-12);
        EXPECT_NEAR(k->point[1], 0.0, 1e-12);
        EXPECT_TRUE(near_rel(k->point[2], c.foot_z));
        EXPECT_VEC3_NEAR(k->axis, 0, 0, c.axis_z);
        EXPECT_EQ(r.sense, c.sense);
        release(r);
    }
}

TEST(SrevToAnalyticSurface, PerpendicularSkewAxialAndCurvedProfilesAreRefused)
{
    const std::vector<double> refused[] = {
        {5, 0, 0, 10, 0, 0},   // perpendicular to the axis: a flat disc
        {5, 0, 0, 5, 3, 10},   // skew to the axis
        {0, 0, 0, 0, 0, 10},   // on the axis
        {5, 0, 0, 5, 0, 5, 5, 0, 10},   // three points: not a line
    };
    for (const std::vector<double>& points : refused) {
        Recognised r = recognise(make_line_srev(points));
        EXPECT_EQ(r.result, -1) << points[3] << " " << points[4];
        EXPECT_EQ(r.record, nullptr);
    }
}

TEST(TcylToPlane, StraightSweepOfAStraightLineIsThePlaneThroughItsFirstPoint)
{
    string* swept = make_string({0, 0, 1, 4, 0, 1});
    string* sweep = make_string({0, 0, 1, 0, 3, 1});
    tcylinder* tcyl = create_tcylinder(1100, 0.0, 3.0, (int)GCO_STRING, (void*)&sweep, (int)GCO_STRING, (void*)&swept);
    ASSERT_NE(tcyl, nullptr);
    void* record = nullptr;
    ASSERT_EQ(tcyl_to_plane(tcyl, &record), 0);
    const plane* p = static_cast<const plane*>(record);
    EXPECT_TRUE(near_rel(p->a, 0.0) && near_rel(p->b, 0.0) && near_rel(p->c, 1.0));
    EXPECT_TRUE(near_rel(p->d, -1.0));
    EXPECT_VEC3_NEAR(p->org, 0, 0, 1);
    EXPECT_VEC3_NEAR(p->uvec, 1, 0, 0);
    EXPECT_VEC3_NEAR(p->vvec, 0, 1, 0);
    free_record(GCO_PLANE, record);
    free_tcylinder(&tcyl);

    // A sweep parallel to the line spans no plane; a curved swept curve is no plane.
    string* parallel = make_string({0, 0, 1, 2, 0, 1});
    tcyl = create_tcylinder(1100, 0.0, 3.0, (int)GCO_STRING, (void*)&parallel, (int)GCO_STRING, (void*)&swept);
    record = nullptr;
    EXPECT_EQ(tcyl_to_plane(tcyl, &record), -1);
    EXPECT_EQ(record, nullptr);
    free_tcylinder(&tcyl);
    const double centre[3] = {0, 0, 0};
    conic* arc = make_arc(centre, 2.0, 0.0, PI / 2);
    tcyl = create_tcylinder(1100, 0.0, 3.0, (int)GCO_STRING, (void*)&sweep, (int)GCO_CONIC, (void*)&arc);
    EXPECT_EQ(tcyl_to_plane(tcyl, &record), -1);
    EXPECT_EQ(record, nullptr);
    free_tcylinder(&tcyl);
    free_conic(&arc);
    free_string(&parallel);
    free_string(&swept);
    free_string(&sweep);
}
