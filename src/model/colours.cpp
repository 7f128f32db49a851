// Colour conversion and the COLOUR attribute of entities.
#include "model/colours.h"

#include "model/attributes.h"
#include "model/topology_records.h"
#include "model/message_printers.h"

// Turns colour references of three systems (two palettes and packed bytes) into red, green and
// blue fractions with a named code, and stores such references as a system and value pair in an
// integer attribute of an entity. Palette lookups and byte unpacking meet in one conversion that
// uses no entity data. The attribute routines search by key and pass over entries that do not hold
// two integers; setting overwrites the first usable entry and falls back to adding. Colouring a
// solid walks from shells through faces to edges and applies that setter to each entity it
// reaches.
struct palette_entry {
    double red, green, blue;
    int code;
};

// Indexed palette, entries 1 to 65 (entry 0 stands for "no colour").
static const palette_entry indexed_palette[66] = {
    {0, 0, 0, 0},
    {1, 1, 1, COLOUR_WHITE}, {0, 0, 1, COLOUR_BLUE}, {1, 1, 1, COLOUR_WHITE}, {0.7451, 0.7451, 0.7451, 0},
    {1, 0, 0, COLOUR_RED}, {0, 0, 1, COLOUR_BLUE}, {0, 1, 0, COLOUR_GREEN}, {1, 0, 1, 0}, {1, 1, 0, COLOUR_YELLOW},
    {0, 1, 1, 0}, {0.784, 0, 0, 0}, {0.569, 0, 0, 0}, {0, 0, 0.784, 0}, {0, 0, 0.569, 0},
    {1, 0, 0.784, 0}, {1, 0, 0.569, 0}, {0.784, 0, 1, 0}, {0.784, 0, 0.784, 0}, {0.784, 0, 0.569, 0},
    {0.569, 0, 1, 0}, {0.569, 0, 0.784, 0}, {0.569, 0, 0.569, 0}, {0.784, 1, 0, 0}, {0.569, 1, 0, 0},
    {0, 1, 0.784, 0}, {0, 1, 0.569, 0}, {1, 0.96, 0.7, 0}, {1, 1, 0.569, 0}, {0.784, 1, 1, 0},
    {0.784, 1, 0.784, 0}, {0.784, 1, 0.569, 0}, {0.569, 1, 1, 0}, {0.569, 1, 0.784, 0}, {0.569, 1, 0.569, 0},
    {1, 0.784, 1, 0}, {1, 0.784, 0.784, 0}, {1, 0.784, 0.569, 0}, {1, 0.784, 0, 0}, {0.784, 0.784, 1, 0},
    {0.784, 0.784, 0.784, 0}, {0.784, 0.784, 0.569, 0}, {0.784, 0.784, 0, 0}, {0.569, 0.784, 1, 0},
    {0.569, 0.784, 0.784, 0}, {0.569, 0.784, 0.569, 0}, {0.569, 0.784, 0, 0}, {0, 0.784, 1, 0},
    {0, 0.784, 0.784, 0}, {0, 0.784, 0.569, 0}, {0, 0.784, 0, 0}, {1, 0.569, 1, 0}, {1, 0.569, 0.784, 0},
    {1, 0.569, 0.569, 0}, {1, 0.569, 0, 0}, {0.784, 0.569, 1, 0}, {0.784, 0.569, 0.784, 0},
    {0.784, 0.569, 0.569, 0}, {0.784, 0.569, 0, 0}, {0.569, 0.569, 1, 0}, {0.569, 0.569, 0.784, 0},
    {0.569, 0.569, 0, 0}, {0, 0.569, 1, 0}, {0, 0.569, 0.784, 0}, {0, 0.569, 0.569, 0}, {0, 0.569, 0, 0},
};

// Highest valid index, not the row count: the table has 66 rows because row 0 is a placeholder.
// The range check in colour_to_rgb relies on this value, so it must change together with the
// table.
static const int indexed_palette_size = 65;
static const int graded_palette_size = 125;

// Graded palette: the five primaries, then ramps of fifteen (seven or eight at the end) steps.
static palette_entry graded_colour(int i)
{
    switch (i) {
        case 1: return {1, 1, 1, COLOUR_WHITE};
        case 2: return {1, 0, 0, COLOUR_RED};
        case 3: return {0, 1, 0, COLOUR_GREEN};
        case 4: return {0, 0, 1, COLOUR_BLUE};
        case 5: return {1, 1, 0, COLOUR_YELLOW};
        default: break;
    }
    // Each ramp starts one step above black and ends at full strength: 6 gives (1/30, 1/30, 1/15)
    // and 20 gives (0.5, 0.5, 1).
    if (i >= 6 && i <= 20) return {(i - 5) / 30.0, (i - 5) / 30.0, (i - 5) / 15.0, 0};
    if (i >= 21 && i <= 35) return {(i - 20) / 15.0, 0, 0, 0};
    if (i >= 36 && i <= 50) return {0, (i - 35) / 15.0, 0, 0};
    if (i >= 51 && i <= 65) return {0, 0, (i - 50) / 15.0, 0};
    if (i >= 66 && i <= 80) return {(i - 65) / 15.0, (i - 65) / 15.0, 0, 0};
    if (i >= 81 && i <= 95) return {(i - 80) / 15.0, 0, (i - 80) / 15.0, 0};
    if (i >= 96 && i <= 110) return {0, (i - 95) / 30.0, (i - 95) / 15.0, 0};
    if (i >= 111 && i <= 117) return {0, (i - 110) / 8.0, (i - 110) / 20.0, 0};
    // Eight steps, from 118 at (1/24, 1/24, 1/8) to 125 at (1/3, 1/3, 1).
    if (i >= 118 && i <= graded_palette_size) return {(i - 117) / 24.0, (i - 117) / 24.0, (i - 117) / 8.0, 0};
    return {0, 0, 0, 0};
}

// Named code of a colour given by its three bytes.
static int named_rgb_code(int r, int g, int b)
{
    // Only exact byte values get a name: 255,0,0 is COLOUR_RED, while 254,0,0 falls through to
    // COLOUR_NONE.
    if (r == 255 && g == 255 && b == 255) return COLOUR_WHITE;
    if (r == 255 && g == 255 && b == 0) return COLOUR_YELLOW;
    if (r == 255 && g == 0 && b == 0) return COLOUR_RED;
    if (r == 255 && g == 0 && b == 255) return COLOUR_MAGENTA;
    if (r == 0 && g == 255 && b == 0) return COLOUR_GREEN;
    if (r == 0 && g == 255 && b == 255) return COLOUR_CYAN;
    if (r == 0 && g == 0 && b == 255) return COLOUR_BLUE;
    if (r == 0 && g == 0 && b == 0) return COLOUR_BLACK;
    return COLOUR_NONE;
}

void unpack_rgb_colour(int packed, int* red, int* green, int* blue)
{
    *red = (packed >> 16) & 0xFF;
    *green = (packed >> 8) & 0xFF;
    *blue = packed & 0xFF;
}

int colour_to_rgb(int colour_system, int colour_value, double* red, double* green, double* blue)
{
    palette_entry colour = {0, 0, 0, 0};
    int result;
    switch (colour_system) {
        case COLOUR_SYSTEM_INDEXED:
        case COLOUR_SYSTEM_GRADED: {
            int size = colour_system == COLOUR_SYSTEM_INDEXED ? indexed_palette_size : graded_palette_size;
            if (colour_value == 0) {
                // The components are still written on this path, as black; only the result tells
                // "no colour" apart.
                result = -1;
            } else {
                // An index outside the palette, such as 70 in the indexed one or a negative value,
                // keeps the initial black and gives code 0, not -1.
                if (colour_value > 0 && colour_value <= size)
                    colour = colour_system == COLOUR_SYSTEM_INDEXED ? indexed_palette[colour_value] : graded_colour(colour_value);
                result = colour.code;
            }
            break;
        }
        case COLOUR_SYSTEM_RGB: {
            int r, g, b;
            // Bits above the low 24 are ignored. 0xFF8000 unpacks to 255, 128, 0 and becomes 1.0,
            // about 0.502 and 0.
            unpack_rgb_colour(colour_value, &r, &g, &b);
            colour = {r / 255.0, g / 255.0, b / 255.0, named_rgb_code(r, g, b)};
            result = colour.code;
            break;
        }
        default:
            print_warn_msg("Warning - colour system currently unsupported\n");
            print_warn_msg("          colour will be ignored\n");
            return -1;
    }
    *red = colour.red;
    *green = colour.green;
    *blue = colour.blue;
    return result;
}

int get_colour_attribute(gco_data* items, int gco_id, int* colour_system, int* colour_value)
{
    // There is no upper bound check here, so the caller must pass an id inside the entry array.
    if (!items || gco_id < 0 || !items[gco_id].attributes) return -1;
    int position = -1;
    while (find_next_attribute(items, gco_id, ATTR_KEY_COLOUR, &position) == 0) {
        const attribute* attr = &items[gco_id].attributes->items[position];
        // An attribute with the same key but another value type or fewer than two values does not
        // end the search; a later one may still fit.
        if (attr->value_type != 'i' || attr->nvalues < 2 || !attr->values) continue;
        *colour_system = attr->values[0].i;
        *colour_value = attr->values[1].i;
        return 0;
    }
    return -1;
}

int add_colour_attribute(gco_data* items, int gco_id, int colour_system, int colour_value)
{
    int position;
    // Any attribute with this key blocks the addition, even one that get_colour_attribute would
    // skip as unusable.
    if (find_attribute(items, gco_id, ATTR_KEY_COLOUR, &position) == 0) return -2;
    const int values[2] = {colour_system, colour_value};
    return add_int_arr_attribute_k_u(items, gco_id, ATTR_KEY_COLOUR, "COLOUR", 2, values, ATTR_UNKNOWN);
}

int set_colour_attribute(gco_data* items, int gco_id, int colour_system, int colour_value)
{
    int position = -1;
    while (find_next_attribute(items, gco_id, ATTR_KEY_COLOUR, &position) == 0) {
        attribute* attr = &items[gco_id].attributes->items[position];
        if (attr->value_type != 'i' || attr->nvalues < 2 || !attr->values) continue;
        attr->values[0].i = colour_system;
        attr->values[1].i = colour_value;
        return 0;
    }
    // Reached when no usable attribute was found. If the entity holds only unusable ones with this
    // key, the addition refuses and -2 comes back with nothing changed.
    return add_colour_attribute(items, gco_id, colour_system, colour_value);
}

// The record of an entry when its header has the type, else null.
static void* record_of_type(gco_data* items, int gco_id, int type)
{
    if (gco_id < 0 || !items[gco_id].header || items[gco_id].header->type != type) return nullptr;
    return items[gco_id].data;
}

int set_brep_colour(gco_data* items, int gco_id, int colour_system, int colour_value)
{
    if (!items || gco_id < 0 || !items[gco_id].header) return 0;
    int type = items[gco_id].header->type;
    if (type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) return 0;
    const brep* solid = static_cast<const brep*>(items[gco_id].data);
    if (!solid || !solid->nfaces || !solid->faceid) return 0;
    int nfaces = 0;
    // faceid is one flat list over all shells, so the per-shell counts are summed: shells of 6 and
    // 4 faces use faceid[0] to faceid[9].
    for (int s = 0; s < solid->nshells; ++s) nfaces += solid->nfaces[s];
    for (int f = 0; f < nfaces; ++f) {
        int face_id = solid->faceid[f];
        const face* fc = static_cast<const face*>(record_of_type(items, face_id, GCO_FACE));
        if (!fc) continue;
        // Results of the setter are ignored here and below, so one entity that cannot be coloured
        // does not stop the rest.
        set_colour_attribute(items, face_id, colour_system, colour_value);
        if (fc->surfid >= 0) set_colour_attribute(items, fc->surfid, colour_system, colour_value);
        int nuses = 0;
        // The edge uses of all loops of the face also lie in one flat list, edgeptr, with nedges
        // giving the count per loop.
        for (int d = 0; fc->nedges && d < fc->ndom; ++d) nuses += fc->nedges[d];
        for (int u = 0; fc->edgeptr && u < nuses; ++u) {
            int edge_id = fc->edgeptr[u];
            if (edge_id <= 0) continue;   // vertex loops and degenerate uses
            set_colour_attribute(items, edge_id, colour_system, colour_value);
            // The edge record is needed only to reach its curve; an id whose entry is of another
            // type has still been coloured by the line before.
            const edge* ed = static_cast<const edge*>(record_of_type(items, edge_id, GCO_EDGE));
            if (ed && ed->curvid >= 0) set_colour_attribute(items, ed->curvid, colour_system, colour_value);
        }
    }
    return 0;
}
