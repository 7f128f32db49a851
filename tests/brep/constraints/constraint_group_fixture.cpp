/*
 * Supplies records only: plane_face stores its plane in the group at once, while arc_srev returns
 * one for the caller to pass on.
 */
#include "constraint_group_fixture.h"

#include "model/curve_records.h"
#include "model/surface_records.h"

#include <cmath>

int plane_face(Group& g, double z)
{
    const double o[3] = {0, 0, z};
    return g.add_face(22, fixture_plane(o, X, Y));
}

srevolution* arc_srev(double radius, double z)
{
    const double a1[3] = {0, 0, 10};
    const double c[3] = {5, 0, z};
    return fixture_srev(O, a1, 2, make_arc(c, radius, -M_PI / 2, 0, X, Y));
}
