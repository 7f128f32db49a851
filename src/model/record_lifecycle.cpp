// The object check shared by the copy and free routines of the entity records, and the
// release of a record that owns nothing further.
#include "model/record_lifecycle.h"

int require_gco_object(int code, void* address, const char* routine)
{
    if (check_gco_object(code, address) == 0) return 0;
    print_gco_error(GCO_ERR_BAD_OBJECT, routine);
    return -1;
}

void free_flat_record(void* address)
{
    if (!address) return;
    void** record = static_cast<void**>(address);
    std::free(*record);
    *record = nullptr;
}
