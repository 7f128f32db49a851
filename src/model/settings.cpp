// Defaults of the process-wide settings.
#include "model/settings.h"

double units_factor = 1.0;
double scale_factor = 1000.0;
