// Nested records shared by the primitive solid sub-records: the feature information at the
// head of every sub-record, the contour definition (contour solids and their domains) of
// the sweep kinds, and the fillet edges with their points of the variable fillet kind.
// Mode 2600 of each create routine builds from arguments and copies every list, text and
// template record, so it doubles as the deep copy.
#pragma once

#include "model/gco_block.h"

#include <cstdint>

enum { FEATURE_CREATE = 2600 };

struct feature_info {
    int32_t feature_code;
    int32_t nlist1;
    int32_t* list1;     // gco_ids
    int32_t nlist2;
    int32_t* list2;     // gco_ids the feature acts on
    int32_t* list3;     // nlist2 integers carried unchanged
    double point1[3];
    double point2[3];
    double point3[3];
    int32_t nlist4;
    int32_t* list4;
    int32_t nlist5;
    int32_t* list5;
};

// One loop of a contour: curves with one value (and its text) per curve.
struct cont_dom {
    int32_t ncurves;
    int32_t* curves;
    double* values;
    char** value_texts;
};

struct cont_sol {
    int32_t ndomains;
    cont_dom** domains;
    int32_t option1;
};

struct cont_def {
    int32_t nsolids;
    cont_sol** solids;
    double matrix[9];   // point of the profile plane, then two direction vectors
};

struct fillet_point {
    double param1;
    char* param1_text;
    double param2;
    int32_t option1;
    double param3;
};

struct fillet_edge {
    int32_t option1;
    int32_t option2;
    int32_t option3;
    double param1;
    char* param1_text;
    double param2;
    char* param2_text;
    int32_t npoints;
    fillet_point** points;
};

// Modes 0 and -1 give the empty record; 2600 builds from the arguments in field order; another
// mode gives error 2 and the empty record. Null with error 6 on an allocation failure and with
// error 7 when a required pointer (a list, point, matrix, template array or text) is null.
feature_info* create_feature_info(int mode, int feature_code, int nlist1, const int32_t* list1, int nlist2,
                                  const int32_t* list2, const int32_t* list3, const double* point1,
                                  const double* point2, const double* point3, int nlist4, const int32_t* list4,
                                  int nlist5, const int32_t* list5);
cont_def* create_cont_def(int mode, int nsolids, cont_sol* const* solids, const double* matrix);
cont_sol* create_cont_sol(int mode, int ndomains, cont_dom* const* domains, int option1);
cont_dom* create_cont_dom(int mode, int ncurves, const int32_t* curves, const double* values,
                          char* const* value_texts);
fillet_edge* create_fillet_edge(int mode, int option1, int option2, int option3, double param1,
                                const char* param1_text, double param2, const char* param2_text, int npoints,
                                fillet_point* const* points);
fillet_point* create_fillet_point(int mode, double param1, const char* param1_text, double param2, int option1,
                                  double param3);

// Deep copies through mode 2600 (null for a null source or a failed create).
feature_info* copy_feature_info(const feature_info* source);
cont_def* copy_cont_def(const cont_def* source);
fillet_edge* copy_fillet_edge(const fillet_edge* source);

// Free routines: release everything owned, clear the pointer; a null record only clears it.
void free_feature_info(feature_info** address);
void free_cont_def(cont_def** address);
void free_cont_sol(cont_sol** address);
void free_cont_dom(cont_dom** address);
void free_fillet_edge(fillet_edge** address);
void free_fillet_point(fillet_point** address);
