// B-spline surface fixtures of the inversion tests: rational bi-quadratic patches that
// represent a cylinder and a sphere exactly (so that the foot of a perpendicular is a closed
// form), a free-form bicubic surface and a planar bicubic patch with a non-uniform net.
#pragma once

#include "geom/eval/geom_test_support.h"

#include <cmath>
#include <vector>

namespace psurface_fixtures {

const double W45 = std::sqrt(0.5);   // weight of the middle pole of a quarter circle

// Poles (x, y, weight) of `quarters` quarter circles of radius 1 from angle 0, and the stored
// knots 0, 0, 1, 1, .., q, q of the degree 2 curve with double inner knots.
inline void circle_net(int quarters, std::vector<double>& xyw, std::vector<double>& knots)
{
    xyw.clear();
    knots.clear();
    const double corner[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (int q = 0; q < quarters; q++) {
        const double a = q * PI / 2;
        xyw.insert(xyw.end(), {std::cos(a), std::sin(a), 1.0});
        xyw.insert(xyw.end(), {corner[q][0], corner[q][1], W45});
    }
    const double a = quarters * PI / 2;
    xyw.insert(xyw.end(), {std::cos(a), std::sin(a), 1.0});
    for (int q = 0; q <= quarters; q++)
        knots.insert(knots.end(), {double(q), double(q)});
}

// Cylinder of radius r about the z axis over `quarters` quarter turns: u along the circle
// (knots 0 .. quarters), v the height 0 .. h (degree 1, knots 0 and 1).
inline psurface* make_cylinder_patch(int quarters, double r, double h)
{
    std::vector<double> xyw, uk;
    circle_net(quarters, xyw, uk);
    const int n = int(xyw.size() / 3);
    std::vector<double> poles;
    for (int row = 0; row < 2; row++)
        for (int i = 0; i < n; i++)
            poles.insert(poles.end(), {r * xyw[3 * i], r * xyw[3 * i + 1], row * h, xyw[3 * i + 2]});
    return make_psurface('n', 2, 1, n, 2, poles, uk, {0.0, 1.0}, 1);
}

// Sphere of radius r about the origin: u the longitude over four quarter circles (closed),
// v the latitude from the south pole (v = 0) to the north pole (v = 2); both v sides collapse.
inline psurface* make_sphere(double r)
{
    std::vector<double> xyw, uk;
    circle_net(4, xyw, uk);
    const int n = int(xyw.size() / 3);
    // Meridian half circle in (radius, z): south pole to north pole.
    const double mer[5][3] = {{0, -1, 1}, {1, -1, W45}, {1, 0, 1}, {1, 1, W45}, {0, 1, 1}};
    std::vector<double> poles;
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < n; i++)
            poles.insert(poles.end(), {r * mer[j][0] * xyw[3 * i], r * mer[j][0] * xyw[3 * i + 1],
                                       r * mer[j][1], mer[j][2] * xyw[3 * i + 2]});
    return make_psurface('n', 2, 2, n, 5, poles, uk, {0, 0, 1, 1, 2, 2}, 1);
}

// A free-form non-rational bicubic surface, 6 x 5 poles, non-uniform knots.
inline psurface* make_freeform()
{
    std::vector<double> poles;
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 6; i++)
            poles.insert(poles.end(), {1.0 * i + 0.1 * j, 1.0 * j - 0.05 * i,
                                       0.4 * std::sin(0.9 * i) * std::cos(0.7 * j), 1.0});
    return make_psurface('n', 3, 3, 6, 5, poles, {0, 0, 0, 0.7, 1.5, 3, 3, 3},
                         {0, 0, 0, 1, 2, 2, 2}, 0);
}

// A point of the plane z = 0.3 x + 0.2 y + 1 and its unit normal.
const double PLANE_NORMAL_RAW[3] = {-0.3, -0.2, 1.0};

inline void plane_point(double x, double y, double* p)
{
    p[0] = x;
    p[1] = y;
    p[2] = 0.3 * x + 0.2 * y + 1.0;
}

// A planar bicubic patch (5 x 4 poles on the plane above, the net distorted within the
// plane so that the parameterisation is far from linear).
inline psurface* make_planar_patch()
{
    std::vector<double> poles;
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 5; i++) {
            double p[3];
            plane_point(i + 0.3 * (j % 2) + 0.1 * i * i, j + 0.2 * std::sin(double(i)), p);
            poles.insert(poles.end(), {p[0], p[1], p[2], 1.0});
        }
    return make_psurface('n', 3, 3, 5, 4, poles, {0, 0, 0, 1, 4, 4, 4}, {0, 0, 0, 2, 2, 2}, 0);
}

}   // namespace psurface_fixtures
