// The object check shared by the library's create, copy and free routines: is the
// structure code one the check knows, and is the structure there at all.
#include "model/gco_block.h"

int check_gco_object(int code, void* address)
{
    const bool known = (code >= 1 && code <= 10) || (code >= 12 && code <= 21) || code == 46 || code == 48;
    if (!known || !address) return -1;
    return *static_cast<void**>(address) ? 0 : -1;
}
