// Create, copy and free routines of the assembly records (detail and group, ditto,
// design) and of the csol and comp_crv records.
#include "model/assembly_records.h"

#include "model/gco_alloc.h"
#include "model/record_arrays.h"
#include "model/gco_block.h"
#include "model/record_lifecycle.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Builds, duplicates and releases five kinds of record. Each create routine takes a mode that
// decides which further arguments it reads from the variable list, starting from a record made by
// new_record. The copy routines pass the source's fields back through the matching create routine
// in its full-argument mode, so arrays and names are duplicated in one place only. The free
// routines release the owned members, then the record, and set the caller's pointer to null.
static const char* const DEFAULT_DESIGN_NAME = "GCODESIGN";

// ---------------------------------------------------------------- detail and group

detail* create_detail(int mode, ...)
{
    // new_record gives the record its type code; the modes below change only what differs from
    // that start.
    detail* d = new_record<detail>("create_detail", GCO_DETAIL);
    if (!d) return nullptr;
    int failure = 0;
    va_list ap;
    va_start(ap, mode);
    // The mode is cut to 16 bits before the cases are compared. The arguments after it are
    // untyped, so a caller must pass exactly the types and order that the chosen case reads.
    const int16_t m = static_cast<int16_t>(mode);
    switch (m) {
    case 0:
    case -1:
        break;
    case 2:
    case -2:
        d->type = GCO_GROUP;
        break;
    case DETAIL_MEMBERS:
    case GROUP_MEMBERS: {
        if (m == GROUP_MEMBERS) d->type = GCO_GROUP;
        d->num_ents = va_arg(ap, int);
        const int32_t* members = va_arg(ap, const int32_t*);
        // An empty list needs no array: items stays null and members is not looked at, so it may
        // be null here.
        if (d->num_ents <= 0) break;
        if (!members) {
            // Failures leave the switch by break, not return, so that va_end still runs before
            // finish_create gets the code.
            failure = GCO_ERR_NULL_POINTER;
            break;
        }
        d->items = copy_int_array(members, d->num_ents);
        if (!d->items) failure = GCO_ERR_NO_MEMORY;
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_detail");
        break;
    }
    va_end(ap);
    // No routine for freeing members is passed: whenever failure is set, items is still null and
    // the record owns nothing else.
    return finish_create(d, failure, "create_detail");
}

detail* copy_detail(detail** address)
{
    return copy_through_create(address, "copy_detail", [](const detail* s) {
        return create_detail(DETAIL_MEMBERS, static_cast<int>(s->num_ents), s->items);
    });
}

// Accepts a null address or a null record. Because the caller's pointer is cleared, a second call
// with the same address does nothing.
void free_detail(detail** address)
{
    if (!address) return;
    if (*address) {
        std::free((*address)->items);
        std::free(*address);
    }
    *address = nullptr;
}

// ---------------------------------------------------------------- ditto

ditto* create_ditto(int mode, ...)
{
    ditto* d = new_record<ditto>("create_ditto", GCO_DITTO);
    if (!d) return nullptr;
    va_list ap;
    va_start(ap, mode);
    switch (static_cast<int16_t>(mode)) {
    case 0:
    case -1:
        // Rotation rows the identity; the scale stays 0.0, as every ditto the system
        // builds is given its scale.
        d->transform[0] = d->transform[4] = d->transform[8] = 1.0;
        break;
    case DITTO_TRANSFORM: {
        d->detail_id = va_arg(ap, int);
        // Read as a double, so the caller must pass 1.0 and not 1: an int is not converted in a
        // variable argument list.
        d->scale = va_arg(ap, double);
        const double* transform = va_arg(ap, const double*);
        if (!transform) {
            print_gco_error(GCO_ERR_NULL_POINTER, "create_ditto");
            // A ditto owns no further memory, so freeing the record is the whole cleanup. Clearing
            // d lets the common exit run va_end and return null.
            std::free(d);
            d = nullptr;
            break;
        }
        // Copies the full size of the member, so the caller's array must hold at least as many
        // doubles as transform.
        std::memcpy(d->transform, transform, sizeof d->transform);
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_ditto");
        break;
    }
    va_end(ap);
    return d;
}

ditto* copy_ditto(ditto** address)
{
    return copy_through_create(address, "copy_ditto", [](const ditto* s) {
        return create_ditto(DITTO_TRANSFORM, static_cast<int>(s->detail_id), s->scale, s->transform);
    });
}

void free_ditto(ditto** address)
{
    if (!address) return;
    std::free(*address);
    *address = nullptr;
}

// ---------------------------------------------------------------- design

design* create_design(int mode, ...)
{
    design* d = new_record<design>("create_design", GCO_DESIGN);
    if (!d) return nullptr;
    bool out_of_memory = false;
    va_list ap;
    va_start(ap, mode);
    switch (static_cast<int16_t>(mode)) {
    case 0:
        break;
    case -1: {
        // Mode -1 gives a named design with both dates set to the same moment, while mode 0 leaves
        // the record as new_record made it.
        d->name = gco_strdup(DEFAULT_DESIGN_NAME);
        out_of_memory = !d->name;
        const int32_t now = static_cast<int32_t>(std::time(nullptr));
        d->creation_date = now;
        d->last_modification_date = now;
        d->units = 1.0;
        break;
    }
    case DESIGN_FIELDS: {
        const char* name = va_arg(ap, const char*);
        // Integers narrower than int are widened when passed through a variable argument list, so
        // code is read as an int and narrowed here.
        d->code = static_cast<int8_t>(va_arg(ap, int));
        d->creation_date = va_arg(ap, int);
        d->last_modification_date = va_arg(ap, int);
        d->units = va_arg(ap, double);
        // A null name is allowed and leaves the design without one; only a failed duplication
        // counts as an error.
        if (name) {
            d->name = gco_strdup(name);
            out_of_memory = !d->name;
        }
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_design");
        break;
    }
    va_end(ap);
    // The name is the only owned member and is null whenever out_of_memory is set, so
    // finish_create needs no member routine.
    return finish_create(d, out_of_memory ? GCO_ERR_NO_MEMORY : 0, "create_design");
}

design* copy_design(design** address)
{
    if (require_gco_object(GCO_DESIGN, address, "copy_design") != 0) return nullptr;
    const design* s = *address;
    design* copy = nullptr;
    // A source that check_null_structure reports with 0 is copied by mode 0, not -1, so the copy
    // does not pick up the default name or the current time. Other sources keep their own dates.
    if (check_null_structure(GCO_DESIGN, address) == 0)
        copy = create_design(0);
    else
        copy = create_design(DESIGN_FIELDS, s->name, static_cast<int>(s->code), static_cast<int>(s->creation_date),
                             static_cast<int>(s->last_modification_date), s->units);
    if (check_gco_object(GCO_DESIGN, &copy) != 0) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_design");
    return copy;
}

void free_design(design** address)
{
    // Stricter than the other free routines: when the object check fails, nothing is freed and the
    // caller's pointer keeps its value.
    if (require_gco_object(GCO_DESIGN, address, "free_design") != 0) return;
    std::free((*address)->name);
    std::free(*address);
    *address = nullptr;
}

// ---------------------------------------------------------------- csol

static void free_csol_members(csol* c)
{
    // free ignores null, so this also works on a record where only some arrays were allocated. The
    // pointers are cleared so that no stale address remains; the counts are left alone.
    std::free(c->operations);
    std::free(c->operands);
    std::free(c->list);
    c->operations = nullptr;
    c->operands = nullptr;
    c->list = nullptr;
}

csol* create_csol(int mode, ...)
{
    csol* c = new_record<csol>("create_csol", GCO_CSOL);
    if (!c) return nullptr;
    int failure = 0;
    va_list ap;
    va_start(ap, mode);
    switch (static_cast<int16_t>(mode)) {
    case 0:
    case -1:
        break;
    case CSOL_TABLES: {
        c->noperations = va_arg(ap, int);
        const int32_t* operations = va_arg(ap, const int32_t*);
        const int32_t* operands = va_arg(ap, const int32_t*);
        c->nlist = va_arg(ap, int);
        const int32_t* list = va_arg(ap, const int32_t*);
        // Arrays are required only for positive counts, and both groups are checked before
        // anything is allocated.
        if ((c->noperations > 0 && (!operations || !operands)) || (c->nlist > 0 && !list)) {
            failure = GCO_ERR_NULL_POINTER;
            break;
        }
        if (c->noperations > 0) {
            // Each operation is three integers stored one after another, with one operand beside
            // it: 4 operations copy 12 integers here and 4 operands below. The cast only views the
            // flat block as rows of three.
            c->operations = reinterpret_cast<int32_t (*)[3]>(copy_int_array(operations, 3 * c->noperations));
            c->operands = copy_int_array(operands, c->noperations);
            if (!c->operations || !c->operands) failure = GCO_ERR_NO_MEMORY;
        }
        // Skipped after an earlier failure, so that no further array is allocated for a record
        // that has already failed.
        if (!failure && c->nlist > 0) {
            c->list = copy_int_array(list, c->nlist);
            if (!c->list) failure = GCO_ERR_NO_MEMORY;
        }
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_csol");
        break;
    }
    va_end(ap);
    // One array may exist when another could not be allocated, so finish_create is also given the
    // routine that frees the members.
    return finish_create(c, failure, "create_csol", free_csol_members);
}

csol* copy_csol(csol** address)
{
    return copy_through_create(address, "copy_csol", [](const csol* s) {
        if (s->noperations == 0) return create_csol(0);
        // create_csol expects the operations as a flat array, hence the address of the first
        // integer. The test avoids indexing a null table.
        return create_csol(CSOL_TABLES, static_cast<int>(s->noperations), s->operations ? &s->operations[0][0] : nullptr,
                           s->operands, static_cast<int>(s->nlist), s->list);
    });
}

void free_csol(csol** address)
{
    if (!address) return;
    if (*address) {
        free_csol_members(*address);
        std::free(*address);
    }
    *address = nullptr;
}

// ---------------------------------------------------------------- comp_crv

static void free_comp_crv_members(comp_crv* c)
{
    // Like its csol counterpart, it copes with a partly filled record, since the three arrays are
    // allocated before any is checked.
    std::free(c->curves);
    std::free(c->senses);
    std::free(c->curve_data);
    c->curves = nullptr;
    c->senses = nullptr;
    c->curve_data = nullptr;
}

comp_crv* create_comp_crv(int mode, ...)
{
    comp_crv* c = new_record<comp_crv>("create_comp_crv", GCO_COMP_CRV);
    if (!c) return nullptr;
    int failure = 0;
    va_list ap;
    va_start(ap, mode);
    switch (static_cast<int16_t>(mode)) {
    case 0:
    case -1:
        // These modes allocate no arrays; the value -1.0 is all they set.
        c->comp_value = -1.0;
        break;
    case COMP_CRV_MEMBERS: {
        const int n = va_arg(ap, int);
        const int32_t* curves = va_arg(ap, const int32_t*);
        const int32_t* senses = va_arg(ap, const int32_t*);
        const int32_t* curve_data = va_arg(ap, const int32_t*);
        c->comp_flag = va_arg(ap, int);
        c->comp_value = va_arg(ap, double);
        // A negative count is stored as 0, so ncurves can bound a loop directly.
        c->ncurves = n > 0 ? n : 0;
        if (n > 0 && (!curves || !senses || !curve_data)) {
            failure = GCO_ERR_NULL_POINTER;
            break;
        }
        // The arrays always exist: one zeroed element when there is no member.
        const int room = n > 0 ? n : 1;
        c->curves = static_cast<int32_t*>(gco_calloc(room, sizeof(int32_t)));
        c->senses = static_cast<int32_t*>(gco_calloc(room, sizeof(int32_t)));
        c->curve_data = static_cast<int32_t*>(gco_calloc(room, sizeof(int32_t)));
        if (!c->curves || !c->senses || !c->curve_data) {
            failure = GCO_ERR_NO_MEMORY;
            break;
        }
        if (n > 0) {
            std::memcpy(c->curves, curves, sizeof(int32_t) * n);
            std::memcpy(c->senses, senses, sizeof(int32_t) * n);
            std::memcpy(c->curve_data, curve_data, sizeof(int32_t) * n);
        }
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_comp_crv");
        break;
    }
    va_end(ap);
    return finish_create(c, failure, "create_comp_crv", free_comp_crv_members);
}

comp_crv* copy_comp_crv(comp_crv** address)
{
    // The source is checked here because its fields are read directly below. An empty source with
    // null arrays is accepted, since create_comp_crv requires them only for a positive count; its
    // copy then has the one-element arrays.
    if (!address || !*address) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_comp_crv");
        return nullptr;
    }
    const comp_crv* s = *address;
    return create_comp_crv(COMP_CRV_MEMBERS, static_cast<int>(s->ncurves), s->curves, s->senses, s->curve_data,
                           static_cast<int>(s->comp_flag), s->comp_value);
}

void free_comp_crv(comp_crv** address)
{
    // The members go first, because their addresses are held in the record itself.
    if (!address) return;
    if (*address) {
        free_comp_crv_members(*address);
        std::free(*address);
    }
    *address = nullptr;
}
