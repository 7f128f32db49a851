/*
 * Defines the shared trace flag, off until a solid fix sets it.
 */
#include "brep/fitting/repair_trace.h"

int fix_solid_trace = 0;
