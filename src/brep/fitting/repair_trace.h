// The trace flag of the solid fix: set by every solid fix from the environment ("DEBUG_FIX_SOLID"
// or QN_DEBUG_FIX_SOLID), read by the repair, fitting and constraint routines, which print
// their trace lines only while it is set.
#pragma once

extern int fix_solid_trace;
