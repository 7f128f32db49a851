// Colours of the model: the COLOUR attribute (key 1002: colour system, then colour value),
// the indexed (65 entries) and graded (125 entries) palettes, packed red-green-blue values,
// and the operations that read, add, set and copy colours on entities.
#pragma once

#include "model/gco_block.h"

enum {
    COLOUR_SYSTEM_INDEXED = 0,   // index 1 to 65
    COLOUR_SYSTEM_GRADED = 1,    // index 1 to 125
    COLOUR_SYSTEM_RGB = 100      // 0xRRGGBB
};

// Named codes of the eight primaries, returned beside the components.
enum {
    COLOUR_NONE = 0,
    COLOUR_WHITE = 10,
    COLOUR_RED = 11,
    COLOUR_GREEN = 12,
    COLOUR_BLUE = 13,
    COLOUR_YELLOW = 14,
    COLOUR_MAGENTA = 15,
    COLOUR_CYAN = 16,
    COLOUR_BLACK = 17
};

// Red, green and blue (0 to 1) of a colour. Result: the named code (10 to 17), 0 for other
// colours, -1 for palette index 0 (no colour). Any other colour system prints a warning
// and gives -1 with the components untouched.
int colour_to_rgb(int colour_system, int colour_value, double* red, double* green, double* blue);

// Splits 0xRRGGBB into its three bytes.
void unpack_rgb_colour(int packed, int* red, int* green, int* blue);

// The first integer COLOUR attribute of the entity. 0, or -1 when there is none.
int get_colour_attribute(gco_data* items, int gco_id, int* colour_system, int* colour_value);

// Adds a COLOUR attribute. 0; -2 when the entity has any key-1002 attribute; -1 on failure.
int add_colour_attribute(gco_data* items, int gco_id, int colour_system, int colour_value);

// Overwrites the first integer COLOUR attribute with two values (0), else adds one.
int set_colour_attribute(gco_data* items, int gco_id, int colour_system, int colour_value);

// Gives a B-rep solid (type 26 or 27) the colour on every face of every shell, the face's
// surface, every edge its loops use forward (ids above 0) and that edge's curve. Entities
// of other types are left alone. Returns 0.
int set_brep_colour(gco_data* items, int gco_id, int colour_system, int colour_value);
