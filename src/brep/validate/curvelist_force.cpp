// The force-mode flag of the face curvelist builders and the save/restore around forced fits.

#include "brep/validate/curvelist_force.h"

#include "model/settings.h"

int curvelist_force_flag = 0;

bool curvelist_force_state() { return curvelist_force_flag == 1 && make_face_force == 1; }

curvelist_force_saved enter_curvelist_force_state()
{
    curvelist_force_saved saved{curvelist_force_flag, make_face_force};
    curvelist_force_flag = 1;
    make_face_force = 1;
    return saved;
}

void restore_curvelist_force_state(const curvelist_force_saved& saved)
{
    curvelist_force_flag = saved.force_flag;
    make_face_force = saved.make_face_force;
}
