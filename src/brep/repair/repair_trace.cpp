/*
 * Defines the global integer fix_solid_trace with the initial value 0.
 */
#include "brep/repair/repair_trace.h"

int fix_solid_trace = 0;
