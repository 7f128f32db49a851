// The drawing dimension record (type 11): appearance, measured values and tolerances, text
// blocks (text records) and the graphics as dimension lines, extension lines, arcs and datum
// references; its create and free routines. Its leading type slot holds 0.
#pragma once

#include "model/annotation_records.h"
#include "model/gco_block.h"

#include <cstdint>

enum {
    DIMENSION_CREATE = 2700,
    DIMENSION_MODE_TEXT_LEN = 8,       // 7 characters and the terminating NUL
    DIMENSION_TEXT_SLOTS_PER_VALUE = 4,
    DIMENSION_FREE_TEXT_SLOTS = 10
};

struct dimension_appearance {
    int32_t standard;
    char value_show;
    char prefix_show;
    char suffix_show;
    char text_show;
    int32_t linear_precision;
    int32_t toler_precision;
    char angular_precision;
    char decimal_separator;
    char tolerance_show;
    char tolerance_type[DIMENSION_MODE_TEXT_LEN];
    char dual_mode;
    char first_mode[DIMENSION_MODE_TEXT_LEN];
    char second_mode[DIMENSION_MODE_TEXT_LEN];
    int32_t arrow_type;
    char arrows_in;
    double arrow_diam;
    double arrow_length;
};

struct dimension_line {
    char visible;
    char start_arrow;
    char end_arrow;
    double start[2];
    double end[2];
};

struct dimension_arc {
    char visible;
    char start_arrow;
    char end_arrow;
    double origin[2];
    double radius;
    double start_angle;
    double end_angle;
};

struct dimension_datum {
    int32_t he_id;
    int32_t picture;
    int32_t type;
    int32_t dim_point;
};

struct dimension {
    int32_t type;                  // always 0
    int32_t dim_type;
    int32_t sub_type;
    dimension_appearance* appearance;   // owned, always present
    int32_t picture_number;
    int32_t nvals;
    double value_factor;
    double* value;                 // owned, nvals each
    double* lower_tol_value;
    double* upper_tol_value;
    // Text-block slots, 4 x nvals each (10 for text); a slot is null or an owned text
    // record, filled from the first slot on.
    Gco_char_block** value_text;
    Gco_char_block** upper_tol_text;
    Gco_char_block** lower_tol_text;
    Gco_char_block** prefix;
    Gco_char_block** suffix;
    Gco_char_block** text;
    double dim_angle;
    double proj_angle;
    char associative;
    int32_t ndimline;
    dimension_line** dimline;
    int32_t nextline;
    dimension_line** extline;
    int32_t ndimarc;
    dimension_arc** dimarc;
    int32_t ndatum;
    dimension_datum** datum;
};

// create_dimension(mode, ...), the mode read as 16 bits:
//  -1 (nvals): the default dimension with zero values and empty text slots;
//   0: the empty dimension (an all-zero appearance);
//   2700 (value_factor, nvals, ndimline, nextline, ndimarc, ndatum, dim_type, sub_type,
//        standard, value_show, prefix_show, suffix_show, text_show, linear_precision,
//        toler_precision, angular_precision, decimal_separator, tolerance_show,
//        tolerance_type, dual_mode, first_mode, second_mode, arrow_type, arrows_in,
//        arrow_diam, arrow_length, picture_number, dim_angle, proj_angle, associative):
//        counts and codes as int, flags as char, reals as double, the three texts as
//        const char* (cut to 7 characters); new lines, arcs and datums with their start values.
// Another mode: error 2 and an empty record. Null with error 6 on an allocation failure.
dimension* create_dimension(int mode, ...);

// Releases the record with its appearance, value arrays, text blocks, lines, arcs and datums.
void free_dimension(dimension** address);
