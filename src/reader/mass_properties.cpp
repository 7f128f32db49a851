// Mass properties of solids and details.
#include "reader/mass_properties.h"

int set_all_mprops(gco_block*) { return 0; }
int set_detail_mprops(gco_block*) { return 0; }
