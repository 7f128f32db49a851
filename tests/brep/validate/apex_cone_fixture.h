// A cone closing at its apex, built in a SolidBlock for the tests of seam removal and vertex
// merging around a cone's apex.
#pragma once

#include "brep/validate/solid_block_fixture.h"

// A cone about z closing at (0, 0, 1) over its base circle of radius 1 at z = 0: the cone
// surface, the circle's edge (one vertex) and the seam edge from that vertex up to the apex
// vertex. No face yet: the tests give the loops.
struct ApexCone {
    int surface, base, seam, apex;
};
ApexCone add_apex_cone(SolidBlock& m);
