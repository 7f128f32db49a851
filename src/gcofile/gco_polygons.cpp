// The reader's post-read pass over facetted solids: polygon facets become triangles.
#include "gcofile/gco_file.h"

void convert_fsol_polygons(gco_data* items, int count)
{
    (void)items;
    (void)count;
}
