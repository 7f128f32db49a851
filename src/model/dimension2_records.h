// The PMI annotation record (type 37, dimension2) with its sub-records: appearance and
// value formats, text blocks with their strings, frames and score lines, graphics entries,
// terminating symbols and datum references; their create, copy and free routines and the
// two structure dumps. The graphics entry is shared with the cross-hatch record.
#pragma once

#include "model/gco_block.h"

#include <cstdint>

enum {
    DIM2_CREATE_EMPTY = 0,
    DIM2_CREATE_WITH_APPEARANCE = 1,   // empty appearance with an empty first value format
    DIM2_CREATE_DEFAULT = -1,          // dim_type 0
    DIM2_CREATE_DEFAULT_APPEARANCE = -2,
    DIM2_UNITS_LEN = 8,                // 7 characters and the terminating NUL
    DIM2_FONT_NAME_LEN = 16,           // 15 characters and the terminating NUL
    DIM2_RENDERED_SUB_TYPE = 99,
    DIM2_UTF8_FONT_ID = -2,            // the string's code array holds NUL-terminated UTF-8
    DIM2_DUMP_GRAPHICS_LIMIT = 100     // graphics dumped unless QN_DIM2_ALL_GRAPHICS is set
};

// Graphic kinds of a graphics entry (its sub_type).
enum {
    DIM2_GRAPHIC_LINE = 0,
    DIM2_GRAPHIC_ARC = 1,
    DIM2_GRAPHIC_CONIC = 2,
    DIM2_GRAPHIC_PCURVE = 3,
    DIM2_GRAPHIC_FSOL = 4
};

struct dimension2_value_format {
    int32_t value_show;
    int32_t linear_precision;
    int32_t toler_precision;
    int32_t fraction_denominator;
    char angular_precision;        // 'd', 'l', 'm' or 's'
    char decimal_separator;
    char suppress_trailing_zeros;  // 'n' keeps them
    char tolerance_show;           // 'n' hides tolerances
    int32_t tolerance_type;
    int32_t tolerance_site;
    char units[DIM2_UNITS_LEN];
};

struct dimension2_appearance {
    int32_t standard;
    int32_t dual_mode_display;
    int32_t dual_mode_position;
    dimension2_value_format* first_value;   // owned or null
    dimension2_value_format* dual_value;    // owned or null; switches the dual tolerances on
    int32_t presentation_type;
    int32_t folded;
    int32_t text_pos;
    double break_pos;
};

struct dimension2_frame {
    int32_t type;
    double length;
    double height;
    double end_size;
    int32_t colour;
    int32_t int_colour;
    int32_t line_font;
    int32_t line_density;
    double line_width;
    int32_t ngraphics;
    int32_t* graphics;   // owned; indexes into the record's graphics
};

struct dimension2_score {
    int32_t type;
    int32_t colour;
    double dist;
    int32_t line_font;
    int32_t line_density;
    double line_width;
    int32_t graphics;    // index of its graphics entry
};

struct dimension2_string {
    int32_t nchars;
    int32_t* chars;      // owned; character codes, or UTF-8 bytes when the font id is -2
};

struct dimension2_stxt_params {
    double height;
    double slant;
    double width;
    double line_spacing;
    double inter_char_spacing;
    int32_t colour;
    int32_t font_id;
    char font_name[DIM2_FONT_NAME_LEN];
    int32_t text_density;
    double text_width;
};

// One string of a text block.
struct dimension2_stxt {
    int32_t nline;
    dimension2_string* string;   // owned
    int32_t origin_in_use;
    double origin[2];
    double radius;
    dimension2_stxt_params params;
    dimension2_frame* frame;     // owned or null
    dimension2_score* score;     // owned or null
};

struct dimension2_text_params {
    char justification;
    char vjustification;
    char horiz_just;
    char proportional;
    char mirror;
    char direction;
    double base_angle;
};

// One text block of a dimension2 (Gco_char_block2).
struct Gco_char_block2 {
    int32_t text_type;
    int32_t nlines;
    int32_t nstxt;
    dimension2_stxt** stxt;      // owned array of owned entries
    double origin[3];
    dimension2_text_params params;
    double orient[3][3];
    int32_t orientation_relative_to;
    int32_t text_orientation;
    double text_to_dim_line_dist;
    dimension2_frame* frame;     // owned or null
    dimension2_score* score;     // owned or null
};

struct dimension2_line_geometry {
    double start[2];
    double end[2];
};

struct dimension2_arc_geometry {
    double origin[2];
    double radius;
    double start_angle;
    double end_angle;
};

// The geometry of a graphics entry, read by its sub_type.
union dimension2_geometry {
    dimension2_line_geometry dim_line;
    dimension2_arc_geometry dim_arc;
    int32_t gco_id;   // conic, pcurve and fsol: the entity that draws the graphic
    double values[5];
};

struct dimension2_graphic {
    int32_t type;
    int32_t sub_type;
    dimension2_geometry dim_graphics;
    char visible;           // 'n' invisible
    int32_t colour;
    int32_t line_font;
    int32_t line_density;
    double line_width;
    int32_t nsymbols;
    int32_t* term_symbols;  // owned; indexes into the record's term_symbols
};

struct dimension2_symbol {
    int32_t type;
    int32_t sub_type;
    int32_t assoc_graphics;
    int32_t location;
    char visible;
    double length;
    double diam;
    double angle;
    int32_t symbol_in;
    int32_t colour;
    int32_t int_colour;
    int32_t line_font;
    int32_t line_density;
    double line_width;
    double position[2];
    int32_t ngraphics;
    int32_t* graphics;      // owned
};

struct dimension2_datum {
    int32_t he_id;
    int32_t picture;
    int32_t type;
    int32_t dim_point;
};

struct dimension2 {
    int32_t type;                     // 37
    int32_t dim_type;
    int32_t sub_type;
    dimension2_appearance* appearance;   // owned or null
    int32_t picture_number;
    int32_t nvals;
    double value_factor;
    double* value;                    // owned, nvals each
    double* lower_tol_value;
    double* upper_tol_value;
    double* dual_lower_tol_value;     // only with an appearance that has a dual_value
    double* dual_upper_tol_value;
    int32_t ntext;
    Gco_char_block2** text;
    double dim_angle;
    double proj_angle;
    char associative;
    int32_t ngraphics;
    dimension2_graphic** graphics;
    int32_t nsymbols;
    dimension2_symbol** term_symbols;
    int32_t ndatum;
    dimension2_datum** datum;
};

// create_dimension2(mode): 0 empty (dim_type and sub_type -1, no appearance, associative
// 'n'); 1 as 0 with an all-zero appearance holding a blank first value format; -1 as 0
// with dim_type 0; -2 as -1 with the default appearance (break_pos 0.5, first value:
// decimal, 'l', '.', 'y', 'n', units "MM"). Another mode: error 2 and a record with only
// its type. Null with error 6 when an allocation fails.
dimension2* create_dimension2(int mode);
// Empty text block (mode 0): proportional 'y', mirror 'n', the rest zero. Errors as above
// under the name "create_dimension2"; another mode gives a block with nothing set.
Gco_char_block2* create_dimension2_text(int mode);
// Empty string entry (mode 0) with an empty string record.
dimension2_stxt* create_dimension2_stxt(int mode);

// Free routines: take the address of the owner's pointer, release everything owned and
// clear the pointer; a null record only returns.
void free_dimension2(dimension2** address);
void free_dimension2_text(Gco_char_block2** address);
void free_dimension2_stxt(dimension2_stxt** address);
void free_dimension2_graphic(dimension2_graphic** address);
void free_dimension2_symbol(dimension2_symbol** address);
void free_dimension2_frame(dimension2_frame** address);

// Deep copies; null for a null source. copy_dimension2 reports error 1 and gives null when
// any allocation of the copy fails; the dual tolerance arrays are copied only when the
// copied appearance has a dual value. The sub-record copies give null on a failure.
dimension2* copy_dimension2(dimension2** address);
dimension2_appearance* copy_dimension2_appearance(dimension2_appearance** address);
dimension2_value_format* copy_dimension2_value_format(dimension2_value_format** address);
Gco_char_block2* copy_dimension2_text(Gco_char_block2** address);
dimension2_stxt* copy_dimension2_stxt(dimension2_stxt** address);
dimension2_frame* copy_dimension2_frame(dimension2_frame** address);
dimension2_score* copy_dimension2_score(dimension2_score** address);
dimension2_graphic* copy_dimension2_graphic(dimension2_graphic** address);
dimension2_symbol* copy_dimension2_symbol(dimension2_symbol** address);

// Stores `text` in a fixed-width field of `width` bytes, cutting it to width - 1
// characters; returns 1 when it was cut, else 0. A null text stores "".
int store_fixed_text(char* field, int width, const char* text);

// Structure dumps through print_info_msg, one line per field with the label words of the
// coded fields.
void print_gco_dimension2(const dimension2* rd);
void print_gco_dimension2_text(const Gco_char_block2* rd);
