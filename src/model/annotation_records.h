// Records of the annotation entities: text (type 4), cross hatch (38), cst (39), sketch
// constraint (40) with its geometry entries, sketch (41) and expression (42), with their
// create, copy and free routines.
#pragma once

#include "model/dimension2_records.h"
#include "model/gco_block.h"

#include <cstdint>

enum {
    TEXT_CREATE = 500,
    CONSTRAINT_CREATE = 3500,
    SKETCH_CREATE = 3400,
    EXPRESSION_CREATE = 3600,
    TEXT_FONT_NAME_LEN = 20,    // 19 characters and the terminating NUL
    XHATCH_EMPTY_TYPE = -1,
    XHATCH_DEFAULT_TYPE = 1
};

// One line of a text: nchars character codes.
struct gco_char_line {
    int32_t nchars;
    int32_t* gco_chars;   // owned
};

struct text_params {
    char justification;    // 'l' by default
    char vjustification;   // 'b' by default
    char proportional;
    char mirror;           // 'n' by default
    double height;
    double thickness;
    double slant;
    double width;
    double base_angle;
    double line_spacing;
    double inter_char_spacing;
};

// Text entity, type 4; also the text blocks of a drawing dimension.
struct text {
    int32_t type;             // 4
    int32_t nlines;
    gco_char_line* string;    // owned array of nlines lines
    double origin[3];
    text_params params;
    double orient[3][3];
    int32_t font_id;
    char font_name[TEXT_FONT_NAME_LEN];
};
typedef text Gco_char_block;

struct xhatch_line {
    double start[2];
    double end[2];
};

struct xhatch {
    int32_t type;              // 38
    int32_t hatch_type;        // -1 empty, 1 default
    int32_t nbnds;
    int32_t* nbnd_graphics;    // owned, graphics entries per boundary
    int32_t ngraphics;
    dimension2_graphic** graphics;
    int32_t nents;
    int32_t* ent_list;         // owned gco_ids
    double angle;
    double offset;
    double tolerance;
    int32_t nlines;
    xhatch_line** lines;
};

// One item of a cst record. The number of extra points and the presence of the extra value
// follow from the code (cst_extra_point_count, cst_has_extra_value).
struct cst_item {
    int16_t code;
    int16_t minor_code;
    double point[3];
    double* extra_points;   // owned, 3 x m doubles, or null
    double* extra_value;    // owned single double, or null
};

struct cst {
    int32_t type;     // 39
    int16_t nitems;
    int16_t flags;
    cst_item* items;  // owned array of nitems
};

struct constraint_geometry {
    int32_t code1;
    int32_t code2;
    int32_t code3;
    int32_t code4;
    double point[3];
    double value;
};

struct gco_constraint {
    int32_t type;   // 40
    int32_t constraint_type;
    int32_t ngeometry;
    constraint_geometry** geometry;
};

struct sketch {
    int32_t type;   // 41
    double origin[3];
    double x_axis[3];
    double y_axis[3];
    int32_t nlist1;
    int32_t* list1;
    int32_t nlist2;
    int32_t* list2;
    int32_t nlist3;
    int32_t* list3a;
    int32_t* list3b;
    int32_t nlist4;
    int32_t* list4;
};

struct expression {
    int32_t type;   // 42
    int32_t expression_type;
    char* text;     // owned or null
    double value1;
    double value2;
    double value3;
};

// create_text(mode, nlines, x, y, z, justification, vjustification, proportional, mirror,
// height, thickness, slant, width, base_angle, line_spacing, inter_char_spacing, font_id,
// font_name): -1 default instance, 0 all zero, 500 from the arguments with the identity
// orient and no lines attached (the font name cut to 19 characters). Another mode: error 2
// and a record with only its type code. Null with error 6 on an allocation failure.
text* create_text(int mode, int nlines, double x, double y, double z, char justification, char vjustification,
                  char proportional, char mirror, double height, double thickness, double slant, double width,
                  double base_angle, double line_spacing, double inter_char_spacing, int font_id,
                  const char* font_name);
// Deep copy; error 1 and null when the source is missing or an allocation fails.
text* copy_text(text** address);
void free_text(text** address);

// create_xhatch(mode): -1 hatch_type 1, 0 hatch_type -1, both empty. Another mode: error 2,
// a record with only its type code.
xhatch* create_xhatch(int mode);
// Deep copy; null for a null source, error 1 and null when the copy cannot be made.
xhatch* copy_xhatch(xhatch** address);
void free_xhatch(xhatch** address);

// Extra points of a cst item with this code: (1 when code >= 100) + (1 when n > 9), n being
// code - 100 for code >= 100, else code.
int cst_extra_point_count(int code);
// 1 when an item with this code carries an extra value: n' > 0 with n' = n - 10 for n > 9.
int cst_has_extra_value(int code);
// Deep copy; error 6 and null when the record cannot be allocated, null after a later failure.
cst* copy_cst(cst** address);
void free_cst(cst** address);

// create_gco_constraint(mode, constraint_type, ngeometry, geometry): 0 and -1 empty; 3500
// deep-copies the geometry entries (a null array with ngeometry >= 1 gives error 7 and null).
gco_constraint* create_gco_constraint(int mode, int constraint_type, int ngeometry,
                                      constraint_geometry* const* geometry);
// create_constraint_geometry(mode, code1..code4, point, value): 0 and -1 all zero; 3500
// from the arguments (a null point gives error 7 and null).
constraint_geometry* create_constraint_geometry(int mode, int code1, int code2, int code3, int code4,
                                                const double* point, double value);
// Copy of a record of type 40; error 1 and null otherwise.
gco_constraint* copy_constraint(gco_constraint** address);
void free_gco_constraint(gco_constraint** address);

// create_sketch(mode, points[9], nlist1, list1, nlist2, list2, nlist3, list3a, list3b,
// nlist4, list4): 0 and -1 the defaults; 3400 from the arguments (a null points array, or a
// null array of a list of positive length, gives error 7 and null).
sketch* create_sketch(int mode, const double* points, int nlist1, const int32_t* list1, int nlist2,
                      const int32_t* list2, int nlist3, const int32_t* list3a, const int32_t* list3b, int nlist4,
                      const int32_t* list4);
sketch* copy_sketch(sketch** address);
void free_sketch(sketch** address);

// create_expression(mode, expression_type, text, value1, value2, value3): 0 and -1 empty;
// 3600 from the arguments, the text duplicated (a null text gives error 7 and null).
expression* create_expression(int mode, int expression_type, const char* text, double value1, double value2,
                              double value3);
expression* copy_expression(expression** address);
// Frees an expression: its text and the record.
void free_expression(expression** address);
