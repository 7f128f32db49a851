// The object check shared by the copy and free routines of the entity records.
#include "model/record_lifecycle.h"

int require_gco_object(int code, void* address, const char* routine)
{
    if (check_gco_object(code, address) == 0) return 0;
    print_gco_error(GCO_ERR_BAD_OBJECT, routine);
    return -1;
}
