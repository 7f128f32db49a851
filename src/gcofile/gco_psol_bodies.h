// Bodies of the primitive solid (type 29) and of the CSG solid (type 30). A primitive's
// sub-record is written and read field by field from its field table (psol_records.h), so
// that every kind shares one writer and one reader; the nested feature, contour and fillet
// records have bodies of their own, written in place without version or marker.
#pragma once

#include "gcofile/gco_file_stream.h"

struct feature_info;
struct cont_def;
struct cont_sol;
struct cont_dom;
struct fillet_edge;
struct fillet_point;

enum {
    PSOL_BODY_VERSION = 8,
    CSOL_BODY_VERSION = 4
};

// Entity bodies: writers write while *status is 0 and leave the first failure in it (an
// absent record sets -1); readers make the record in *data (null on failure, reported) and
// return 0 or -1. Psol versions below 8 are read into the current record: an offset's texts
// are made from its values, a hole's fifth parameter is copied from its fourth. Csol bodies
// below version 4 carry no list.
void put_psol(gco_file_stream* stream, void* record, int* status);
int get_psol(gco_file_stream* stream, void** data);
void put_csol(gco_file_stream* stream, void* record, int* status);
int get_csol(gco_file_stream* stream, void** data);

// The sub-record of a kind (the field table's order); -1 in *status for an absent record,
// feature info, contour or nested record. The reader makes the sub-record through the
// kind's create routine (mode 2600) from what it read, reporting the kind's message when
// it cannot; `version` is the psol body version.
void put_psol_sub_record(gco_file_stream* stream, int prim_type, const void* sub, int* status);
int get_psol_sub_record(gco_file_stream* stream, int prim_type, int version, void** sub);
// The plane of kind 10: a, b, c, d, org, uvec, vvec.
void put_psol_plane(gco_file_stream* stream, const void* plane_record, int* status);
int get_psol_plane(gco_file_stream* stream, void** plane_record);

// Nested bodies.
void put_feature_info(gco_file_stream* stream, const feature_info* f, int* status);
int get_feature_info(gco_file_stream* stream, feature_info** f);
void put_cont_def(gco_file_stream* stream, const cont_def* c, int* status);
int get_cont_def(gco_file_stream* stream, cont_def** c);
void put_cont_sol(gco_file_stream* stream, const cont_sol* s, int* status);
int get_cont_sol(gco_file_stream* stream, cont_sol** s);
// The cont_dom body: count, curves, values, texts.
void put_gco_int_double_text_lists(gco_file_stream* stream, const cont_dom* d, int* status);
int get_cont_dom(gco_file_stream* stream, cont_dom** d);
void put_fillet_edge(gco_file_stream* stream, const fillet_edge* e, int* status);
int get_fillet_edge(gco_file_stream* stream, fillet_edge** e);
void put_fillet_point(gco_file_stream* stream, const fillet_point* p, int* status);
int get_fillet_point(gco_file_stream* stream, fillet_point** p);
