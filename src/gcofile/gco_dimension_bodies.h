// Bodies of the dimension entities: the drawing dimension (type 11) and the PMI annotation
// (type 37) with its nested appearance, value formats, text blocks, strings, frames, score
// lines, graphics (shared with the cross hatch) and terminating symbols.
#pragma once

#include "gcofile/gco_file_stream.h"

struct dimension_line;
struct dimension_arc;
struct dimension_datum;
struct dimension2_appearance;
struct dimension2_value_format;
struct Gco_char_block2;
struct dimension2_stxt;
struct dimension2_frame;
struct dimension2_score;
struct dimension2_graphic;
struct dimension2_symbol;

// Entity bodies: writers write while *status is 0 and leave the first failure in it (an
// absent record sets -1); readers make the record in *data (null on failure) and return 0
// or -1. Version 7 and older dimension2 bodies carry no value factor (it reads as 0).
void put_dimension(gco_file_stream* stream, void* record, int* status);
int get_dimension(gco_file_stream* stream, void** data);
void put_dimension2(gco_file_stream* stream, void* record, int* status);
int get_dimension2(gco_file_stream* stream, void** data);

void put_dim_line(gco_file_stream* stream, const dimension_line* line, int* status);
void put_dim_arc(gco_file_stream* stream, const dimension_arc* arc, int* status);
void put_dim_datum(gco_file_stream* stream, const dimension_datum* datum, int* status);

// Nested writers and readers of the dimension2 body; the readers make the nested record in
// *out (null on failure) and return 0 or -1.
void put_dimension2_appearance(gco_file_stream* stream, const dimension2_appearance* a, int* status);
int get_dimension2_appearance(gco_file_stream* stream, dimension2_appearance** out);
void put_dimension2_value_format(gco_file_stream* stream, const dimension2_value_format* f, int* status);
int get_dimension2_value_format(gco_file_stream* stream, dimension2_value_format** out);
void put_dimension2_text(gco_file_stream* stream, const Gco_char_block2* t, int* status);
int get_dimension2_text(gco_file_stream* stream, Gco_char_block2** out);
void put_dimension2_stxt(gco_file_stream* stream, const dimension2_stxt* s, int* status);
int get_dimension2_stxt(gco_file_stream* stream, dimension2_stxt** out);
void put_dimension2_frame(gco_file_stream* stream, const dimension2_frame* f, int* status);
int get_dimension2_frame(gco_file_stream* stream, dimension2_frame** out);
void put_dimension2_score(gco_file_stream* stream, const dimension2_score* s, int* status);
int get_dimension2_score(gco_file_stream* stream, dimension2_score** out);
// A line graphic carries its end point y first, then x.
void put_dimension2_graphic(gco_file_stream* stream, const dimension2_graphic* g, int* status);
int get_dimension2_graphic(gco_file_stream* stream, dimension2_graphic** out);
void put_dimension2_symbol(gco_file_stream* stream, const dimension2_symbol* s, int* status);
int get_dimension2_symbol(gco_file_stream* stream, dimension2_symbol** out);
