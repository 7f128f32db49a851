// Helpers of the NURBS toolkit tests: relative comparison of points and a tilted orthonormal
// frame so that no result depends on the world axes.
#pragma once

#include <cmath>

const double EXACT = 1e-12;

inline bool near_point(const double* a, const double* b, double scale, double rel = EXACT)
{
    for (int k = 0; k < 3; k++)
        if (std::fabs(a[k] - b[k]) > rel * (1.0 + scale))
            return false;
    return true;
}

// A right-handed orthonormal frame rotated away from the world axes: ref, y, axis.
inline void tilted_frame(double* ref, double* y, double* axis)
{
    const double a = 0.3, b = -0.7, c = 1.1;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    const double cc = std::cos(c), sc = std::sin(c);
    // Rows of Rz(c) Ry(b) Rx(a); its columns are the frame.
    const double m[3][3] = {{cc * cb, cc * sb * sa - sc * ca, cc * sb * ca + sc * sa},
                            {sc * cb, sc * sb * sa + cc * ca, sc * sb * ca - cc * sa},
                            {-sb, cb * sa, cb * ca}};
    for (int k = 0; k < 3; k++) {
        ref[k] = m[k][0];
        y[k] = m[k][1];
        axis[k] = m[k][2];
    }
}
