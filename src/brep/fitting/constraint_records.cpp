// Storage of the constraint sets: allocation, bound-checked appends that grow the arrays, and
// release.
#include "brep/fitting/constraint_records.h"

#include <cstdlib>
#include <cstring>

int alloc_constraint_set_arrays(face_constraint_set* set, int capacity)
{
    if (!set || capacity < 0) return -1;
    // At least one entry is requested, so a null from calloc can only mean failure; a zero-size
    // request may return null as well.
    const size_t room = capacity > 0 ? (size_t)capacity : 1;
    surface_constraint* c = (surface_constraint*)std::calloc(room, sizeof(surface_constraint));
    int32_t* before = (int32_t*)std::calloc(room, sizeof(int32_t));
    int32_t* after = (int32_t*)std::calloc(room, sizeof(int32_t));
    if (!c || !before || !after) {
        std::free(c);
        std::free(before);
        std::free(after);
        return -1;
    }
    // The old arrays go only after all three new ones exist, which keeps the set intact on
    // failure. Since they are freed here, their pointers must be null or heap blocks on entry.
    std::free(set->constraints);
    std::free(set->beforelist);
    std::free(set->afterlist);
    set->constraints = c;
    set->beforelist = before;
    set->afterlist = after;
    set->capacity = (int32_t)room;
    set->nconstraint = set->fconstraint = set->pconstraint = 0;
    set->nbefore = set->nafter = 0;
    return 0;
}

int reserve_constraint_set(face_constraint_set* set, int need)
{
    if (!set || need < 0) return -1;
    // Room alone is not enough: a set that lacks one of its arrays goes on to the reallocation
    // even when capacity would do.
    if (need <= set->capacity && set->constraints && set->beforelist && set->afterlist) return 0;
    // Doubling keeps repeated appends cheap: capacity 4 with need 9 goes to 8, then 16. An empty
    // set starts at 1.
    int room = set->capacity > 0 ? set->capacity : 1;
    while (room < need) room *= 2;
    surface_constraint* c = (surface_constraint*)std::calloc((size_t)room, sizeof(surface_constraint));
    int32_t* before = (int32_t*)std::calloc((size_t)room, sizeof(int32_t));
    int32_t* after = (int32_t*)std::calloc((size_t)room, sizeof(int32_t));
    if (!c || !before || !after) {
        std::free(c);
        std::free(before);
        std::free(after);
        return -1;
    }
    // Just the entries in use are copied; the rest stays zero from calloc. Pointers into the old
    // arrays are invalid once those are freed below.
    if (set->constraints && set->nconstraint > 0)
        std::memcpy(c, set->constraints, (size_t)set->nconstraint * sizeof(surface_constraint));
    if (set->beforelist && set->nbefore > 0) std::memcpy(before, set->beforelist, (size_t)set->nbefore * sizeof(int32_t));
    if (set->afterlist && set->nafter > 0) std::memcpy(after, set->afterlist, (size_t)set->nafter * sizeof(int32_t));
    std::free(set->constraints);
    std::free(set->beforelist);
    std::free(set->afterlist);
    set->constraints = c;
    set->beforelist = before;
    set->afterlist = after;
    set->capacity = room;
    return 0;
}

int append_surface_constraint(face_constraint_set* set, const surface_constraint* c)
{
    // c must not point into the set's own array, because growing frees that array before the copy
    // is made.
    if (!set || !c || reserve_constraint_set(set, set->nconstraint + 1) != 0) return -1;
    set->constraints[set->nconstraint] = *c;
    return set->nconstraint++;
}

int insert_face_constraint(face_constraint_set* set, const surface_constraint* c)
{
    if (!set || !c || reserve_constraint_set(set, set->nconstraint + 1) != 0) return -1;
    const int at = set->fconstraint;
    // With 2 face constraints among 5 entries, entries 2 to 4 move to 3 to 5 and the new one lands
    // at index 2. The ranges overlap, hence memmove; indices of point constraints taken earlier
    // are off by one afterwards.
    std::memmove(set->constraints + at + 1, set->constraints + at,
                 (size_t)(set->nconstraint - at) * sizeof(surface_constraint));
    set->constraints[at] = *c;
    set->nconstraint++;
    set->fconstraint++;
    return at;
}

int append_before_entry(face_constraint_set* set, int face)
{
    // One capacity serves all three arrays, so a longer before list also enlarges the other two.
    if (!set || reserve_constraint_set(set, set->nbefore + 1) != 0) return -1;
    set->beforelist[set->nbefore++] = face;
    return 0;
}

int append_after_entry(face_constraint_set* set, int face)
{
    if (!set || reserve_constraint_set(set, set->nafter + 1) != 0) return -1;
    set->afterlist[set->nafter++] = face;
    return 0;
}

void free_face_constraint_sets(face_constraint_set** sets, int nsets)
{
    if (!sets || !*sets) return;
    for (int i = 0; i < nsets; i++) {
        // free accepts null, so a set whose arrays were not allocated passes, provided its
        // pointers were zeroed.
        std::free((*sets)[i].afterlist);
        std::free((*sets)[i].beforelist);
        std::free((*sets)[i].constraints);
    }
    std::free(*sets);
    *sets = nullptr;
}

void free_surface_definitions(surface_definition** defs, int ndefs)
{
    if (!defs || !*defs) return;
    for (int i = 0; i < ndefs; i++) {
        std::free((*defs)[i].planes);
        std::free((*defs)[i].lines);
        std::free((*defs)[i].reserved);
        std::free((*defs)[i].directions);
    }
    std::free(*defs);
    *defs = nullptr;
}

int int_list_contains(const int32_t* list, int count, int value)
{
    for (int i = 0; i < count; i++)
        if (list[i] == value) return 1;
    return 0;
}
