// The structure writer's services installed for the JT geometry writer.
#include "jtout/geometry/structure_services.h"

static jt_structure_services installed = {};

void set_jt_structure_services(const jt_structure_services* services)
{
    installed = services ? *services : jt_structure_services{};
}

const jt_structure_services& jt_structure()
{
    return installed;
}
