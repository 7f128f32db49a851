// Records of the drawing side of the model and of named 3D views: drawing (type 14), view
// (15), espace (16) and view_3d (46), with their create, copy and free routines, and the
// visibility test of an entity in a view. Visibility masks are arrays of 16-bit words
// holding one bit per layer or entity; byte 2i of a mask is the first byte of word i.
#pragma once

#include "model/gco_block.h"

#include <cstdint>

enum {
    DRAWING_CREATE = 1000,
    VIEW_CREATE = 1600,          // values up to the entity mask
    VIEW_CREATE_EXT = 1601,      // ... and ext_flag, ext_values
    VIEW_CREATE_DISPLAY = 1602,  // ... and the display values and flags
    ESPACE_CREATE = 1800,
    VIEW_3D_CREATE = 3401,       // name and vectors
    VIEW_3D_CREATE_FLAGGED = 3402,
    VIEW_3D_CREATE_COPY = 3403,
    DEFAULT_MASK_BITS = 256
};

struct drawing {
    int32_t type;                 // 14
    char* name;                   // owned; default "GCODRAWING"
    int32_t number;
    double units;                 // default 1.0
    double extents[4];            // x min, y min, x max, y max
    double scale;
    int32_t view_count;
    int32_t* view_ids;            // owned, view_count ids; null when the count is 0 or less
    int32_t layer_mask_count;     // bits of layer_mask
    uint16_t* layer_mask;         // owned, (count + 15) / 16 words; null when the count is 0 or less
    int32_t entity_mask_count;
    uint16_t* entity_mask;        // owned, (count + 15) / 16 words; null when the count is 0 or less
    int32_t creation_date;        // seconds since 1970
    int32_t last_modification_date;
};

// Display settings of a view: 13 values carried unchanged; values_a[1] and values_b[1]
// are colour codes.
struct view_display {
    int32_t values_a[4];
    double real_a;
    int32_t values_b[4];
    double real_b;
    int32_t values_c[3];
};

struct view {
    int32_t type;                 // 15
    char* name;                   // owned; default "GCOVIEW"
    int32_t number;
    int32_t kind;
    double extents[4];
    double depth_limits[2];
    double scales[2];
    double offset[2];
    double orient[9];             // row by row
    int32_t layer_mask_count;     // may be negative: its absolute value counts the bits
    uint16_t* layer_mask;         // owned, (|count| + 15) / 16 words; null when the count is 0
    int32_t entity_mask_count;
    uint16_t* entity_mask;        // owned, (count + 15) / 16 words; null when 0 or less
    int32_t ext_flag;
    double ext_values[3];
    view_display* display;        // owned, may be null
    int32_t display_flags[3];
};

struct espace {
    int32_t type;                 // 16
    char* name;                   // owned; default "GCOESPACE"
    double origin[3];
    double scales[3];
    double orient[9];
};

struct view_3d {
    int32_t type;                 // 46
    char* name;                   // owned
    double origin[3];
    double xvec[3];
    double yvec[3];
    int32_t proj_mode;            // 0: the view has a proj_value
    double proj_value;
    int32_t range_flag;           // 1 when range is given
    double range[2];
    int32_t depth_flag;           // 1 when depth is given
    double depth;
    double bounds[4];
};

// Words of a mask of `count` bits ((|count| + 15) / 16); 0 for a count of 0.
int mask_word_count(int32_t count);

// Drawing. Mode 1000 takes, in record order: name, number, units, four extents, scale,
// view_count, const int32_t* view_ids, layer_mask_count, const uint16_t* layer_mask,
// entity_mask_count, const uint16_t* entity_mask, creation_date, last_modification_date;
// every mask is copied whole. Mode -1 the default drawing (both masks 256 bits, all set,
// dates now), 0 an empty one. Unknown mode: error 2, record with only its type. Null on
// an allocation failure (reported, error 6).
drawing* create_drawing(int mode, ...);
drawing* copy_drawing(drawing** address);
void free_drawing(drawing** address);

// View. Modes 1600 to 1602 take: name, number, kind, ten doubles (extents, depth_limits,
// scales, offset), const double* orient, layer_mask_count, const uint16_t* layer_mask,
// entity_mask_count, const uint16_t* entity_mask; 1601 and 1602 then ext_flag and three
// doubles; 1602 then the 13 display values (4 ints, double, 4 ints, double, 3 ints) and
// three display flags. Mode -1 the default view, 0 an empty one.
view* create_view(int mode, ...);
view* copy_view(view** address);
void free_view(view** address);

// Espace. Mode 1800: name, three origin doubles, three scales, const double* orient.
espace* create_espace(int mode, ...);
espace* copy_espace(espace** address);
void free_espace(espace** address);

// 3D view: mode, name, const double* origin, xvec, yvec, then by mode: 3401 nothing more;
// 3402 proj_mode, proj_value (only when proj_mode is 0), range_flag, two range doubles
// (only when range_flag is 1), depth_flag, depth (only when depth_flag is 1), four bounds;
// 3403 every value in record order. Modes 0 and -1: the defaults with an empty name.
view_3d* create_view_3d(int mode, const char* name, const double* origin, const double* xvec, const double* yvec,
                        ...);
view_3d* copy_view_3d(view_3d** address);
// Frees the name and the record and clears the pointer; a null pointer is left alone.
void free_view_3d(view_3d** address);

// 1 when the entity with `index` is hidden in the view owning `list` (the last key-1 bit
// string decides, its bit taken at min(index, bit count), first entity in the top bit of
// the first byte); 0 otherwise and for a null list.
int is_ent_erased_in_view(const attributes* list, int index);

// Adds the capture view (a view_3d named by create_named_visibility_state_view, else
// "Active View") as a new entry when a visibility-state view is requested, growing the
// block by one entry when it is full. Nothing when not requested or when such a view
// (state 'n') exists already.
void add_capture_view_entry(gco_block* block);

// Builds the capture view as entry *count of `items` (which must have room for it), with
// its attributes and the visibility mask of the entries before it, and raises *count.
void create_capture_view(gco_data* items, int32_t* count);
