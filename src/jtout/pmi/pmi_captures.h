// The capture list: the camera of every 3-D view, recorded while the parts are written and
// turned into JT model views once per run.
#pragma once

enum {
    CAPTURE_VIEW_DIRECTION = 0,
    CAPTURE_EYE_DIRECTION = 1,   // four values: direction and twist in degrees
    CAPTURE_TARGET = 2,
    CAPTURE_EYE_POSITION = 3,
    CAPTURE_SECTION_ORIGIN = 4,
    CAPTURE_SECTION_NORMAL = 5
};

struct capture_record {
    char* name;                 // owned
    int model_view_id;
    int view_gco_id;
    double view_direction[3];
    double eye_direction[4];
    double eye_position[3];
    double target[3];
    int has_section;
    double section_origin[3];
    double section_normal[3];
    capture_record* next;
};

struct capture_list {
    int done;
    int count;
    capture_record* first;
    capture_record* last;
};

// An empty list (null without memory); free releases every capture and the list.
capture_list* create_capture_list();
void free_capture_list(capture_list* list);
// Appends a capture with a copy of the name: its index, or -1 without memory (nothing added).
int add_capture(capture_list* list, const char* name);
// Stores 3 values (4 for the eye direction); the section origin also sets has_section. -1 with
// "Capture %d not found ..." for an index beyond the count; an index equal to the count finds
// nothing and gives 0.
int set_capture_vector(capture_list* list, int index, int kind, const double* values);
int set_capture_view_direction(capture_list* list, int index, const double* values);
int set_capture_eye_direction(capture_list* list, int index, const double* values);
int set_capture_target(capture_list* list, int index, const double* values);
int set_capture_eye_position(capture_list* list, int index, const double* values);
int set_capture_section_origin(capture_list* list, int index, const double* values);
int set_capture_section_normal(capture_list* list, int index, const double* values);
// The stored values of a kind; null for an index at or beyond the count or a kind outside 0 .. 5.
const double* get_capture_vector(const capture_list* list, int index, int kind);
const char* get_capture_name(const capture_list* list, int index);
int capture_has_section(const capture_list* list, int index);
int set_capture_view_gco_id(capture_list* list, int index, int value);
int set_capture_model_view_id(capture_list* list, int index, int value);
int get_capture_view_gco_id(const capture_list* list, int index);
int get_capture_count(const capture_list* list);
