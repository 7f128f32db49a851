// Body readers and writers of every entity type (see gco_layout.h for their contract).
#pragma once

#include "gcofile/gco_file_stream.h"

// Drawing side.
void put_drawing(gco_file_stream* stream, void* record, int* status);
int get_drawing(gco_file_stream* stream, void** data);
void put_view(gco_file_stream* stream, void* record, int* status);
int get_view(gco_file_stream* stream, void** data);
void put_espace(gco_file_stream* stream, void* record, int* status);
int get_espace(gco_file_stream* stream, void** data);
void put_view_3d(gco_file_stream* stream, void* record, int* status);
int get_view_3d(gco_file_stream* stream, void** data);
