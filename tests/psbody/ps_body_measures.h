// Volume and area of a kernel body for the body tests, from the kernel's mass properties.
#pragma once

#include "platform/pskernel/pk_functions.h"

// Solid: volume and surface area; sheet: area and 0. False when the kernel cannot measure it.
inline bool kernel_body_measures(int body, double* volume, double* area)
{
    double amount = 0, mass = 0, centre[3], inertia[9], periphery = 0;
    PK_TOPOL_eval_mass_props_o_t options{};
    if (PK_TOPOL_eval_mass_props(1, &body, 0.99, &options, &amount, &mass, centre, inertia, &periphery) != 0)
        return false;
    *volume = amount;
    *area = periphery;
    return true;
}

inline double kernel_body_volume(int body)
{
    double volume = -1, area = 0;
    return kernel_body_measures(body, &volume, &area) ? volume : -1;
}
