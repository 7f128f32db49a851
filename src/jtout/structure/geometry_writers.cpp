// The registered JT geometry and PMI writers.
#include "jtout/structure/geometry_writers.h"

static jt_geometry_writers registered_writers = {};

void set_jt_geometry_writers(const jt_geometry_writers* writers)
{
    registered_writers = writers ? *writers : jt_geometry_writers{};
}

const jt_geometry_writers& jt_writers()
{
    return registered_writers;
}
