/*
 * Stores captures in a singly linked list in which a capture's index is its position in the order
 * of adding. add_capture returns that index, and the setters and getters use it to walk from the
 * head to the record. The records and names belong to the list, so pointers handed out by the
 * getters are valid until free_capture_list. Setters report an index out of range, whereas most
 * getters just return null or 0.
 */
#include "jtout/pmi/pmi_captures.h"

#include "model/message_printers.h"

#include <cstdlib>
#include <cstring>

namespace {

// The walk stops with null when the list ends early. The negative test also serves the getters,
// several of which check the upper bound alone.
capture_record* capture_at(const capture_list* list, int index)
{
    if (!list || index < 0) return nullptr;
    capture_record* c = list->first;
    for (int i = 0; c && i < index; ++i) c = c->next;
    return c;
}

// An index beyond the count is reported; one equal to it finds nothing without a message.
bool capture_index_valid(const capture_list* list, int index)
{
    if (!list || index < 0 || index > list->count) {
        print_screen_msg("Capture %d not found ...\n", index);
        return false;
    }
    return true;
}

// Gives the address inside the record, so the same mapping serves writing and reading. n is the
// number of doubles to copy: 4 for the eye direction, otherwise 3.
double* capture_field(capture_record* c, int kind, int* n)
{
    *n = 3;
    switch (kind) {
    case CAPTURE_VIEW_DIRECTION: return c->view_direction;
    case CAPTURE_EYE_DIRECTION: *n = 4; return c->eye_direction;
    case CAPTURE_TARGET: return c->target;
    case CAPTURE_EYE_POSITION: return c->eye_position;
    case CAPTURE_SECTION_ORIGIN: return c->section_origin;
    case CAPTURE_SECTION_NORMAL: return c->section_normal;
    default: return nullptr;
    }
}

} // namespace

capture_list* create_capture_list()
{
    return static_cast<capture_list*>(std::calloc(1, sizeof(capture_list)));
}

void free_capture_list(capture_list* list)
{
    if (!list) return;
    capture_record* c = list->first;
    while (c) {
        // Read before the record is freed, since the link is part of it.
        capture_record* next = c->next;
        std::free(c->name);
        std::free(c);
        c = next;
    }
    std::free(list);
}

int add_capture(capture_list* list, const char* name)
{
    if (!list) return -1;
    auto* c = static_cast<capture_record*>(std::calloc(1, sizeof(capture_record)));
    // Both allocations are made before the list is touched, so a failure leaves it as it was.
    char* copy = c ? strdup(name ? name : "") : nullptr;
    if (!c || !copy) {
        std::free(c);
        print_error_msg("Capture %s not recorded - out of memory\n", name ? name : "");
        return -1;
    }
    c->name = copy;
    // Both ids start at -1, not at the 0 that calloc leaves, so an id not yet set can be told from
    // 0.
    c->model_view_id = -1;
    c->view_gco_id = -1;
    if (list->last) list->last->next = c;
    else list->first = c;
    list->last = c;
    // The old count is the new index: the fourth capture gets 3 and the count becomes 4.
    return list->count++;
}

int set_capture_vector(capture_list* list, int index, int kind, const double* values)
{
    if (!capture_index_valid(list, index)) return -1;
    capture_record* c = capture_at(list, index);
    int n = 0;
    double* field = c ? capture_field(c, kind, &n) : nullptr;
    // A null values pointer or an unknown kind leaves the record unchanged and still gives 0; -1
    // is for a bad index.
    if (!field || !values) return 0;
    std::memcpy(field, values, sizeof(double) * (size_t)n);
    // A section normal alone does not mark the capture as having a section.
    if (kind == CAPTURE_SECTION_ORIGIN) c->has_section = 1;
    return 0;
}

int set_capture_view_direction(capture_list* l, int i, const double* v) { return set_capture_vector(l, i, CAPTURE_VIEW_DIRECTION, v); }
int set_capture_eye_direction(capture_list* l, int i, const double* v) { return set_capture_vector(l, i, CAPTURE_EYE_DIRECTION, v); }
int set_capture_target(capture_list* l, int i, const double* v) { return set_capture_vector(l, i, CAPTURE_TARGET, v); }
int set_capture_eye_position(capture_list* l, int i, const double* v) { return set_capture_vector(l, i, CAPTURE_EYE_POSITION, v); }
int set_capture_section_origin(capture_list* l, int i, const double* v) { return set_capture_vector(l, i, CAPTURE_SECTION_ORIGIN, v); }
int set_capture_section_normal(capture_list* l, int i, const double* v) { return set_capture_vector(l, i, CAPTURE_SECTION_NORMAL, v); }

const double* get_capture_vector(const capture_list* list, int index, int kind)
{
    // Stricter than the setters: an index equal to the count is refused here, and no message is
    // printed.
    if (!list || index >= list->count) return nullptr;
    capture_record* c = capture_at(list, index);
    int n = 0;
    return c ? capture_field(c, kind, &n) : nullptr;
}

const char* get_capture_name(const capture_list* list, int index)
{
    if (!list || index >= list->count) return nullptr;
    const capture_record* c = capture_at(list, index);
    return c ? c->name : nullptr;
}

int capture_has_section(const capture_list* list, int index)
{
    if (!list || index >= list->count) return 0;
    const capture_record* c = capture_at(list, index);
    return c && c->has_section ? 1 : 0;
}

int set_capture_view_gco_id(capture_list* list, int index, int value)
{
    if (!capture_index_valid(list, index)) return -1;
    if (capture_record* c = capture_at(list, index)) c->view_gco_id = value;
    return 0;
}

int set_capture_model_view_id(capture_list* list, int index, int value)
{
    if (!capture_index_valid(list, index)) return -1;
    if (capture_record* c = capture_at(list, index)) c->model_view_id = value;
    return 0;
}

int get_capture_view_gco_id(const capture_list* list, int index)
{
    if (!capture_index_valid(list, index)) return -1;
    const capture_record* c = capture_at(list, index);
    // An index equal to the count gives 0, while a view id that was not set gives -1, the same as
    // an invalid index.
    return c ? c->view_gco_id : 0;
}

int get_capture_count(const capture_list* list)
{
    return list ? list->count : 0;
}
