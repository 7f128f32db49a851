// Scribing onto minimum bodies: closed chains of lines and a whole circle become two faces of
// one shell; the face that takes a plane is the sheet the sweeps and the check see; crossing
// chains answer the kernel's crossing codes; an open chain is a wire that spins into a sheet.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "platform/pskernel/psk_fixtures.h"

namespace {

int line_through(const double* a, const double* b)
{
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    int curve = 0, ifail = 0;
    CRLICU(a, d, &curve, &ifail);
    EXPECT_EQ(ifail, 0);
    return curve;
}

// Scribes the polyline through pts (closed when the last point repeats the first) onto a new
// minimum body at pts[0]; the ifail of the first failing SCRIBE, else 0.
int scribe_polyline(const std::vector<std::array<double, 3>>& pts, int* body)
{
    int vertex = 0, ifail = 0;
    CRMINO(pts[0].data(), body, &vertex, &ifail);
    EXPECT_EQ(ifail, 0);
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const int curve = line_through(pts[i].data(), pts[i + 1].data());
        SCRIBE(body, &curve, pts[i].data(), pts[i + 1].data(), &ifail);
        if (ifail != 0) return ifail;
    }
    return 0;
}


int body_type(int body)
{
    int type = 0, ifail = 0;
    ENBYTY(&body, &type, &ifail);
    return type;
}

int attach_plane(int face, const double* origin, const double* normal)
{
    int plane = 0, ifail = 0, same = 1;
    CRPLSU(origin, normal, &plane, &ifail);
    EXPECT_EQ(ifail, 0);
    ATTGEO(&face, &plane, &same, &ifail);
    return ifail;
}

TEST(Scribe, ClosedChainsBecomeSheetsOfTheirPlanarRegion)
{
    const double a = 0.02, h = 0.03, normal[3] = {0, 0, 1}, origin[3] = {0, 0, 0};
    struct Case {
        const char* name;
        std::vector<std::array<double, 3>> pts;
        double area;
        int edges;
    };
    const Case cases[] = {
        {"square", {{{0, 0, 0}}, {{a, 0, 0}}, {{a, a, 0}}, {{0, a, 0}}, {{0, 0, 0}}}, a * a, 4},
        {"L shape", {{{0, 0, 0}}, {{2 * a, 0, 0}}, {{2 * a, a, 0}}, {{a, a, 0}}, {{a, 2 * a, 0}}, {{0, 2 * a, 0}}, {{0, 0, 0}}},
         3 * a * a, 6},
        {"triangle", {{{0, 0, 0}}, {{a, 0, 0}}, {{0, a, 0}}, {{0, 0, 0}}}, a * a / 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psk_session_reset();
        int body = 0;
        ASSERT_EQ(scribe_polyline(c.pts, &body), 0);
        EXPECT_EQ(body_type(body), PSK_BODY_GENERAL);
        ASSERT_EQ(entities_of(body, PSK_CLASS_SHELL).size(), 1u);
        const std::vector<int> faces = entities_of(body, PSK_CLASS_FACE);
        ASSERT_EQ(faces.size(), 2u);
        EXPECT_EQ(entities_of(body, PSK_CLASS_EDGE).size(), static_cast<size_t>(c.edges));
        EXPECT_EQ(entities_of(body, PSK_CLASS_VERTEX).size(), static_cast<size_t>(c.edges));
        // The first face runs counter-clockwise about +z: with the plane it is the region.
        ASSERT_EQ(attach_plane(faces[0], origin, normal), 0);
        EXPECT_TRUE(check_faults(body).empty());
        double area = 0, volume = 0;
        mass_of(body, &area, &volume);
        EXPECT_NEAR(area, c.area, 1e-9 * c.area);
        // Swept along its normal it is the prism of that region.
        const double v[3] = {0, 0, h};
        int swept = 0, ifail = 0;
        SWEENT(&body, v, &swept, &ifail);
        ASSERT_EQ(ifail, 0);
        delete_entity(swept);
        EXPECT_EQ(body_type(body), PSK_BODY_SOLID);
        mass_of(body, &area, &volume);
        EXPECT_NEAR(std::fabs(volume), c.area * h, 1e-9 * c.area * h);
        delete_entity(body);
        EXPECT_EQ(psk_live_body_count(), 0);
    }
}

TEST(Scribe, WholeCircleMakesADiscThatSpinsIntoATorusSection)
{
    psk_session_reset();
    // The profile circle of a pipe: centre (R, 0, 0), normal along the y axis (the arc's tangent).
    const double R = 0.05, r = 0.01, centre[3] = {R, 0, 0}, tangent[3] = {0, 1, 0};
    int circle = 0, ifail = 0, body = 0, vertex = 0;
    CRCICU(centre, tangent, &r, &circle, &ifail);
    ASSERT_EQ(ifail, 0);
    const double start[3] = {R + r, 0, 0};
    CRMINO(start, &body, &vertex, &ifail);
    SCRIBE(&body, &circle, start, start, &ifail);
    ASSERT_EQ(ifail, 0);
    const std::vector<int> faces = entities_of(body, PSK_CLASS_FACE);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(entities_of(body, PSK_CLASS_EDGE).size(), 1u);
    // The second face runs clockwise about the tangent: with the plane it is no disc; the
    // first face runs counter-clockwise: with the plane it is the disc.
    ASSERT_EQ(attach_plane(faces[1], centre, tangent), 0);
    EXPECT_FALSE(check_faults(body).empty());
    DETGEO(&faces[1], &ifail);
    ASSERT_EQ(ifail, 0);
    ASSERT_EQ(attach_plane(faces[0], centre, tangent), 0);
    EXPECT_TRUE(check_faults(body).empty());
    double area = 0, volume = 0;
    mass_of(body, &area, &volume);
    EXPECT_NEAR(area, M_PI * r * r, 1e-9 * area);
    // A quarter turn about the z axis: the torus section of volume pi r^2 x R pi / 2.
    const double axis_point[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, angle = M_PI / 2;
    int swept = 0;
    SWIENT(&body, axis_point, axis, &angle, &swept, &ifail);
    ASSERT_EQ(ifail, 0);
    delete_entity(swept);
    mass_of(body, &area, &volume);
    const double vol = M_PI * r * r * R * M_PI / 2, ar = 2 * M_PI * r * R * M_PI / 2 + 2 * M_PI * r * r;
    EXPECT_NEAR(std::fabs(volume), vol, 1e-8 * vol);
    EXPECT_NEAR(area, ar, 1e-8 * ar);
}

TEST(Scribe, CrossingChainsAndOtherScribesAreRefused)
{
    const double a = 0.02;
    struct Case {
        const char* name;
        std::vector<std::array<double, 3>> pts;
        int ifail;
    };
    const Case cases[] = {
        // The third edge crosses the first.
        {"bow tie", {{{0, 0, 0}}, {{a, 0, 0}}, {{a, a, 0}}, {{a / 2, -a, 0}}}, 942},
        // The third edge runs back over the second and through the chain's second vertex.
        {"through a vertex", {{{0, 0, 0}}, {{a, 0, 0}}, {{a, a, 0}}, {{a, -a, 0}}}, 943},
        // Not from the end of the chain.
        {"elsewhere", {{{0, 0, 0}}, {{a, 0, 0}}, {{a, a, 0}}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psk_session_reset();
        int body = 0;
        EXPECT_EQ(scribe_polyline(c.pts, &body), c.ifail);
        if (c.ifail == 0) {
            const double p[3] = {0, a, 0}, q[3] = {0, 0, 0};
            const int curve = line_through(p, q);
            int ifail = 0;
            SCRIBE(&body, &curve, p, q, &ifail);
            EXPECT_EQ(ifail, 157);
            // A point off its curve.
            const double r[3] = {a, a, 0}, s[3] = {2 * a, a, 0}, off[3] = {2 * a, a + 1e-3, 0};
            const int other = line_through(r, s);
            SCRIBE(&body, &other, r, off, &ifail);
            EXPECT_EQ(ifail, PSK_BAD_PARAMETER);
            EXPECT_EQ(body_type(body), PSK_BODY_WIRE);
        }
    }
}

TEST(Scribe, OpenProfileSpunAFullTurnIsSewnIntoASolid)
{
    psk_session_reset();
    // Three sides of the rectangle [0, b] x [0, h] in the xz plane whose open side lies on the
    // z axis: a wire; a full turn about z gives the cylinder's closed sheet, CRSOFA its solid.
    const double b = 0.04, h = 0.03;
    int body = 0;
    ASSERT_EQ(scribe_polyline({{{0, 0, 0}}, {{b, 0, 0}}, {{b, 0, h}}, {{0, 0, h}}}, &body), 0);
    EXPECT_EQ(body_type(body), PSK_BODY_WIRE);
    const double axis_point[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, angle = 2 * M_PI;
    int faces = 0, ifail = 0;
    SWIENT(&body, axis_point, axis, &angle, &faces, &ifail);
    ASSERT_EQ(ifail, 0);
    EXPECT_EQ(body_type(body), PSK_BODY_SHEET);
    int option = 13301, bodies = 0, other = 0, state = 0;
    CRSOFA(&faces, &option, &bodies, &other, &state, &ifail);
    ASSERT_EQ(ifail, 0);
    EXPECT_EQ(state, 13401);
    const std::vector<int> made = read_tags(bodies);
    ASSERT_EQ(made.size(), 1u);
    double area = 0, volume = 0;
    mass_of(made[0], &area, &volume);
    EXPECT_NEAR(std::fabs(volume), M_PI * b * b * h, 1e-8 * M_PI * b * b * h);
    EXPECT_NEAR(area, 2 * M_PI * b * b + 2 * M_PI * b * h, 1e-8 * area);
}

}  // namespace
