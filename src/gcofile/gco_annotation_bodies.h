// Bodies of the annotation and material entities: text (4), cross hatch (38), cst (39),
// sketch constraint (40), sketch (41), expression (42) and material (48), with the nested
// text content that the drawing dimension body embeds.
#pragma once

#include "gcofile/gco_file_stream.h"

struct text;
struct constraint_geometry;
struct material_parameter;

// Entity bodies: writers write while *status is 0 and leave the first failure in it (an
// absent record sets -1, except a material: version and -1); readers make the record in
// *data (null on failure, reported) and return 0 or -1.
void put_text(gco_file_stream* stream, void* record, int* status);
int get_text(gco_file_stream* stream, void** data);
void put_xhatch(gco_file_stream* stream, void* record, int* status);
int get_xhatch(gco_file_stream* stream, void** data);
void put_cst(gco_file_stream* stream, void* record, int* status);
int get_cst(gco_file_stream* stream, void** data);
void put_constraint(gco_file_stream* stream, void* record, int* status);
int get_constraint(gco_file_stream* stream, void** data);
void put_sketch(gco_file_stream* stream, void* record, int* status);
int get_sketch(gco_file_stream* stream, void** data);
void put_expression(gco_file_stream* stream, void* record, int* status);
int get_expression(gco_file_stream* stream, void** data);
// An absent material is written as the version and -1 and read back as an empty material.
void put_material(gco_file_stream* stream, void* record, int* status);
int get_material(gco_file_stream* stream, void** data);

// Text content without a version: lines, origin, parameters, orient, font.
void put_char_block(gco_file_stream* stream, const text* block, int* status);
void put_text_params(gco_file_stream* stream, const text* block, int* status);
// Reads text content into a new text record (*block). 0, or -1 with "Error in creation of
// text object\n". A font name longer than 19 characters is cut with a warning.
int get_char_block(gco_file_stream* stream, text** block);

void put_constraint_geometry(gco_file_stream* stream, const constraint_geometry* g, int* status);
int get_constraint_geometry(gco_file_stream* stream, constraint_geometry** g);
// An absent parameter is written as the single int -1 and read back as a null entry.
void put_material_parameter(gco_file_stream* stream, const material_parameter* p, int* status);
int get_material_parameter(gco_file_stream* stream, material_parameter** p);
