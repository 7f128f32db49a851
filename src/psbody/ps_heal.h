// The solid fix of the body builder: with the option `heal`, each solid is healed on the
// builder's work copy before it becomes a kernel body (closed solids and sheet bodies alike).
#pragma once

struct gco_block;

// Heals solid solid_id of the work block with the heal tolerance of the option (its value when
// above 0, else .001 / units_factor) and the fit tolerance 2.5e-10 x scale_factor. A non-zero
// result prints "Unsuccessful result for healing process\n"; the body is built from the solid
// as the fix left it either way. Returns the fix's result.
int heal_work_solid_ps(gco_block* work, int solid_id);
