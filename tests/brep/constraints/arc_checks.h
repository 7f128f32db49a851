// Closed-form checks of the arc cylinders the tabulated-cylinder solver places: the arc's
// centre and radius, and the contact lines of the radius-.5 fillet between x = 0 and y = 0.
#pragma once

#include "brep/constraints/solver_records.h"
#include "model/curve_records.h"

#include <gtest/gtest.h>

// The arc's centre at (cx, cy) (1e-12) and its radius r (within rtol).
inline void expect_arc_at(const conic* arc, double cx, double cy, double r, double rtol)
{
    double centre[3], x[3], y[3], n[3];
    conic_model_frame(arc, centre, x, y, n);
    EXPECT_NEAR(centre[0], cx, 1e-12);
    EXPECT_NEAR(centre[1], cy, 1e-12);
    EXPECT_NEAR(arc->hmajor, r, rtol);
}

// The radius-.5 fillet between the planes x = 0 and y = 0: centre (.5, .5), radius .5 to the
// last digit, edge ends 0 and 1 on the contact line x = 0, y = .5 and ends 2 and 3 on x = .5,
// y = 0 (pos(k) gives end k).
template <class Fixture> void expect_right_angle_fillet(Fixture& f)
{
    expect_arc_at(f.arc(), 0.5, 0.5, 0.5, 1e-15);
    for (int k = 0; k < 2; k++) {
        EXPECT_NEAR(f.pos(k)[0], 0, 1e-12);
        EXPECT_NEAR(f.pos(k)[1], 0.5, 1e-12);
        EXPECT_NEAR(f.pos(2 + k)[0], 0.5, 1e-12);
        EXPECT_NEAR(f.pos(2 + k)[1], 0, 1e-12);
    }
}
