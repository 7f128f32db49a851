// Process-wide settings: the variables that the option words and the GCO file header
// set, with their defaults. Read by every subsystem; set by the option parser.
#pragma once

extern double units_factor;   // millimetres per model unit: 1, 25.4 or 1000
extern double scale_factor;   // model-to-kernel scale, default 1000
