// The solid fix: heals one gco B-rep solid before it becomes a kernel body, so that its
// surfaces, edge curves and vertices agree with each other. Surfaces are first redefined in
// simpler forms, then the solid's tables are built, the surface constraints ordered and
// solved, psurfaces rotated through vertices where many surfaces meet, and up to five passes
// of vertex fixes, edge fixes, checks and zero-length edge removal run until a pass finds
// every edge and vertex within the fit tolerance. Every call sets the fix trace flag from the
// environment ("DEBUG_FIX_SOLID" or QN_DEBUG_FIX_SOLID).
#pragma once

struct gco_block;

// Heals solid solid_id (type 26 or 27) of the block in place; curves and surfaces may be
// added and edges and vertices deleted. heal_tol orders the constraints (the surface
// redefinition works at the smaller of it and .001 / units_factor); fit_tol is the tolerance
// of the fixes and checks. -1 for an entity that is not a B-rep solid (nothing touched) or
// when the work tables cannot be allocated (nothing changed); else 0 when every table build
// and fix phase succeeded, or the first non-zero result of one of them.
int fix_solid(gco_block* block, int solid_id, double heal_tol, double fit_tol);

// Sets the fix trace flag from the environment: 1 when "DEBUG_FIX_SOLID" or
// QN_DEBUG_FIX_SOLID exists, else 0.
void set_fix_solid_trace_from_environment();
