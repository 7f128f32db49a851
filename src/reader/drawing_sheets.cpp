// Drawing sheets: export, DRG code maps and drawing entities.
#include "reader/drawing_sheets.h"

int RD_drawing_INVENTOR(inventor_access*, const char*, drawing_sheet_list*) { return 0; }
int add_drawing_sheet_entities(gco_block*, const drawing_sheet_list*) { return 0; }
