// Relation lists: create, free and copy.
#include "model/relations.h"

#include "model/gco_alloc.h"
#include "model/record_lifecycle.h"

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

// A list of count relations with an uninitialised array (none for count 0); null on failure.
static relations* allocate_relations(int count)
{
    relations* list = static_cast<relations*>(gco_calloc(1, sizeof(relations)));
    if (!list) return nullptr;
    if (count > 0) {
        list->items = static_cast<relation*>(gco_calloc(count, sizeof(relation)));
        if (!list->items) {
            std::free(list);
            return nullptr;
        }
        // The count is stored in 16 bits, so callers must keep it within SHRT_MAX before calling.
        list->count = static_cast<int16_t>(count);
    }
    return list;
}

// The mode decides which variadic arguments are read, so their order and types must match its case
// exactly. Refused counts set bad_count and break, which lets the shared exit below run va_end
// before the error is printed.
relations* create_relations(int mode, ...)
{
    va_list args;
    va_start(args, mode);
    relations* list = nullptr;
    bool bad_count = false;
    switch (mode) {
        case 0:
        case -1:
            list = allocate_relations(0);
            break;
        case RELATIONS_CREATE_VARARGS: {
            int count = va_arg(args, int);
            // Checked before allocating because the count is later narrowed to int16_t: 40000
            // would be stored as -25536.
            if (count < 0 || count > SHRT_MAX) { bad_count = true; break; }
            list = allocate_relations(count);
            for (int i = 0; i < count; ++i) {
                // Arguments are read even when the allocation failed, to keep them in step.
                int id_a = va_arg(args, int);
                // A char passed through an ellipsis arrives promoted to int, so it must be read as
                // int and narrowed.
                char kind = static_cast<char>(va_arg(args, int));
                int id_b = va_arg(args, int);
                if (list) list->items[i] = relation{kind, id_a, id_b};
            }
            break;
        }
        case RELATIONS_CREATE_COPY: {
            int count = va_arg(args, int);
            const relation* src = va_arg(args, const relation*);
            if (count < 0 || count > SHRT_MAX || (count > 0 && !src)) { bad_count = true; break; }
            list = allocate_relations(count);
            if (list && count > 0) std::memcpy(list->items, src, count * sizeof(relation));
            break;
        }
        case RELATIONS_CREATE_FAN: {
            int count = static_cast<int16_t>(va_arg(args, int));
            int id_a = va_arg(args, int);
            char kind = static_cast<char>(va_arg(args, int));
            const int* ids_b = va_arg(args, const int*);
            if (count < 0 || (count > 0 && !ids_b)) { bad_count = true; break; }
            list = allocate_relations(count);
            // One id_a and kind are paired with each entry of ids_b: ids {7, 9} give two relations
            // that differ only in id_b. The loop can stop on a failed allocation, since no
            // variadic arguments remain to be read.
            for (int i = 0; list && i < count; ++i) list->items[i] = relation{kind, id_a, ids_b[i]};
            break;
        }
        default:
            // This case returns directly and bypasses the shared exit, so it needs its own va_end.
            va_end(args);
            print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_relations");
            return nullptr;
    }
    va_end(args);
    if (bad_count) {
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_relations");
        return nullptr;
    }
    // Bad arguments have already returned, so a null list here means that an allocation failed.
    if (!list) print_gco_error(GCO_ERR_NO_MEMORY, "create_relations");
    return list;
}

void free_relations(relations** address)
{
    if (require_gco_object(GCO_RELATIONS_CODE, address, "free_relations") != 0) return;
    // The items go first, while the list that points to them still exists; an empty list has null
    // items, which free ignores.
    std::free((*address)->items);
    std::free(*address);
    *address = nullptr;
}

relations* copy_relations(relations** address)
{
    if (require_gco_object(GCO_RELATIONS_CODE, address, "copy_relations") != 0) return nullptr;
    const relations* src = *address;
    // An empty source takes mode 0 and yields a list without an array. Otherwise the count is
    // widened to int, the type that the copy mode reads.
    relations* copy = (src->count <= 0 || !src->items)
                          ? create_relations(0)
                          : create_relations(RELATIONS_CREATE_COPY, static_cast<int>(src->count), src->items);
    if (require_gco_object(GCO_RELATIONS_CODE, &copy, "copy_relations") != 0) return nullptr;
    return copy;
}
