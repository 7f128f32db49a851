// The solid fix as the body builder calls it.
#include "psbody/ps_heal.h"

#include "brep/repair/solid_fix.h"
#include "model/message_printers.h"
#include "model/settings.h"

// Heals one solid with tolerances taken from the run's settings; without heal_tol, a units_factor
// of 1000 gives 1e-6, and one not above 0 gives .001 undivided.
int heal_work_solid_ps(gco_block* work, int solid_id)
{
    const double unit = units_factor > 0 ? .001 / units_factor : .001;
    const double heal_value = heal_tol > 0 ? heal_tol : unit;
    const int result = fix_solid(work, solid_id, heal_value, 2.5e-10 * scale_factor);
    if (result != 0) print_error_msg("Unsuccessful result for healing process\n");
    return result;
}
