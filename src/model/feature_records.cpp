// Create, copy and free of the feature information, contour and fillet records. Every
// create in mode 2600 copies all it is given, so building from a record's own fields is
// its deep copy; a failure anywhere releases the partial record and gives null.
#include "model/feature_records.h"

#include "model/gco_alloc.h"
#include "model/record_arrays.h"
#include "model/record_lifecycle.h"

#include <cstdlib>
#include <cstring>

namespace {

// Outcome of a build: 0 fine, else the library error code to report.
struct build_state {
    int error = 0;
    void fail(int code)
    {
        // The first failure wins, so a later one caused by it cannot hide the code that gets
        // printed. If a null pointer is recorded and an allocation then fails, the null pointer
        // error is reported.
        if (error == 0) error = code;
    }
};

// A copy of n listed ids; a list that is announced but not given is an error.
int32_t* copy_list(int n, const int32_t* source, build_state* state)
{
    // A count of zero or less passes this test even with a null source, so empty lists need no
    // array.
    if (n > 0 && !source) {
        state->fail(GCO_ERR_NULL_POINTER);
        return nullptr;
    }
    // The separate flag decides whether memory ran out; a null result by itself is not treated as
    // a failure here.
    bool failed = false;
    int32_t* out = copy_optional_ints(source, n, &failed);
    if (failed) state->fail(GCO_ERR_NO_MEMORY);
    return out;
}

// Unlike a list, a text is mandatory: null is an error, while an empty string is copied like any
// other.
char* copy_text(const char* source, build_state* state)
{
    if (!source) {
        state->fail(GCO_ERR_NULL_POINTER);
        return nullptr;
    }
    char* out = gco_strdup(source);
    if (!out) state->fail(GCO_ERR_NO_MEMORY);
    return out;
}

// The create-mode convention: 0 / -1 empty, 2600 build, else error 2. Returns true to build.
bool check_mode(int mode, const char* routine)
{
    // Only the low 16 bits of the mode count. For example 65536 acts as 0, and 68136 (65536 +
    // 2600) acts as 2600 and builds.
    const int16_t m = static_cast<int16_t>(mode);
    if (m == FEATURE_CREATE) return true;
    // An unknown mode is reported, but the callers still hand back the unfilled record, just as
    // for 0 and -1. A non-null result therefore does not prove that the mode was accepted.
    if (m != 0 && m != -1) print_gco_error(GCO_ERR_BAD_CREATE_ARG, routine);
    return false;
}

// Array of n owned entries, each built from its template by `make`; the count is set as soon
// as the array exists so that a partial result frees cleanly.
template <class T, class Make>
T** build_entries(int n, T* const* templates, int32_t* count, build_state* state, Make make)
{
    // This early return leaves the count untouched, which is why callers store a non-positive
    // count themselves. An error already in the state also ends the build here, before anything is
    // allocated.
    if (n <= 0 || state->error) return nullptr;
    if (!templates) {
        state->fail(GCO_ERR_NULL_POINTER);
        return nullptr;
    }
    // Zeroed slots matter because the owners' free routines walk the full count. If entry 1 of 3
    // fails, slot 0 holds a record and slots 1 and 2 are null, which the entry free routines
    // ignore.
    T** out = static_cast<T**>(gco_calloc(static_cast<size_t>(n), sizeof(T*)));
    if (!out) {
        state->fail(GCO_ERR_NO_MEMORY);
        return nullptr;
    }
    *count = n;
    for (int i = 0; i < n && !state->error; ++i) {
        if (!templates[i]) {
            state->fail(GCO_ERR_NULL_POINTER);
            break;
        }
        out[i] = make(templates[i]);
        // The nested create returns only a pointer, so its own error code does not reach this
        // state; a null counts as out of memory at this level.
        if (!out[i]) state->fail(GCO_ERR_NO_MEMORY);
    }
    return out;
}

}  // namespace

// ---- feature_info ----

feature_info* create_feature_info(int mode, int feature_code, int nlist1, const int32_t* list1, int nlist2,
                                  const int32_t* list2, const int32_t* list3, const double* point1,
                                  const double* point2, const double* point3, int nlist4, const int32_t* list4,
                                  int nlist5, const int32_t* list5)
{
    feature_info* f = new_record<feature_info>("create_feature_info");
    // Two outcomes share this return: null when the record could not be allocated, and an unfilled
    // record when the mode does not ask for a build.
    if (!f || !check_mode(mode, "create_feature_info")) return f;
    build_state state;
    // All three points are required, and each must supply as many doubles as the record's own
    // array, since the copies below take their size from the field.
    if (!point1 || !point2 || !point3) state.fail(GCO_ERR_NULL_POINTER);
    if (!state.error) {
        f->feature_code = feature_code;
        std::memcpy(f->point1, point1, sizeof f->point1);
        std::memcpy(f->point2, point2, sizeof f->point2);
        std::memcpy(f->point3, point3, sizeof f->point3);
        f->list1 = copy_list(nlist1, list1, &state);
        f->list2 = copy_list(nlist2, list2, &state);
        // This list has no count of its own and shares nlist2. With nlist2 = 4, both list2 and
        // list3 must hold four ids, and a null for either one fails the build.
        f->list3 = copy_list(nlist2, list3, &state);
        f->list4 = copy_list(nlist4, list4, &state);
        f->list5 = copy_list(nlist5, list5, &state);
        // The counts can wait until after the copies because freeing these flat lists does not use
        // them.
        f->nlist1 = nlist1;
        f->nlist2 = nlist2;
        f->nlist4 = nlist4;
        f->nlist5 = nlist5;
    }
    if (state.error) {
        free_feature_info(&f);
        print_gco_error(state.error, "create_feature_info");
        return nullptr;
    }
    return f;
}

// A source whose count is positive but whose list is null is not copied: copy_list raises the null
// pointer error and the result is null.
feature_info* copy_feature_info(const feature_info* s)
{
    if (!s) return nullptr;
    return create_feature_info(FEATURE_CREATE, s->feature_code, s->nlist1, s->list1, s->nlist2, s->list2, s->list3,
                               s->point1, s->point2, s->point3, s->nlist4, s->list4, s->nlist5, s->list5);
}

// Clearing the caller's pointer makes a second call do nothing. The lists are released with
// std::free, so any array stored in the record must come from a compatible allocator.
void free_feature_info(feature_info** address)
{
    if (!address || !*address) return;
    feature_info* f = *address;
    std::free(f->list1);
    std::free(f->list2);
    std::free(f->list3);
    std::free(f->list4);
    std::free(f->list5);
    std::free(f);
    *address = nullptr;
}

// ---- contours ----

cont_dom* create_cont_dom(int mode, int ncurves, const int32_t* curves, const double* values,
                          char* const* value_texts)
{
    cont_dom* d = new_record<cont_dom>("create_cont_dom");
    if (!d || !check_mode(mode, "create_cont_dom")) return d;
    build_state state;
    if (ncurves > 0) {
        if (!curves || !values || !value_texts) state.fail(GCO_ERR_NULL_POINTER);
        if (!state.error) {
            // The count has to be in place before the allocations, because free_cont_dom uses it
            // to release the texts when a later step fails.
            d->ncurves = ncurves;
            d->curves = copy_list(ncurves, curves, &state);
            d->values = static_cast<double*>(gco_malloc(sizeof(double) * static_cast<size_t>(ncurves)));
            // Zeroing leaves the texts not yet copied as null, so a failure halfway through the
            // loop below does not leave stray pointers to free.
            d->value_texts = static_cast<char**>(gco_calloc(static_cast<size_t>(ncurves), sizeof(char*)));
            if (!d->values || !d->value_texts) state.fail(GCO_ERR_NO_MEMORY);
        }
        if (!state.error) {
            std::memcpy(d->values, values, sizeof(double) * static_cast<size_t>(ncurves));
            for (int i = 0; i < ncurves && !state.error; ++i) d->value_texts[i] = copy_text(value_texts[i], &state);
        }
    } else {
        // A zero or negative count is kept as given, and the three array arguments are ignored.
        d->ncurves = ncurves;
    }
    if (state.error) {
        free_cont_dom(&d);
        print_gco_error(state.error, "create_cont_dom");
        return nullptr;
    }
    return d;
}

void free_cont_dom(cont_dom** address)
{
    if (!address || !*address) return;
    cont_dom* d = *address;
    std::free(d->curves);
    std::free(d->values);
    // The texts are owned one by one, so ncurves must still match the length of the array here.
    free_pointer_array(&d->value_texts, d->ncurves, free_flat_record);
    std::free(d);
    *address = nullptr;
}

cont_sol* create_cont_sol(int mode, int ndomains, cont_dom* const* domains, int option1)
{
    cont_sol* s = new_record<cont_sol>("create_cont_sol");
    if (!s || !check_mode(mode, "create_cont_sol")) return s;
    build_state state;
    s->option1 = option1;
    // build_entries writes the count only once it has an array. Passing -1 therefore gives a
    // record with ndomains -1, no domains and no error.
    if (ndomains <= 0) s->ndomains = ndomains;
    // Each domain is rebuilt in create mode from the template's fields, so the new record shares
    // no curves, values or texts with the caller's.
    s->domains = build_entries(ndomains, domains, &s->ndomains, &state, [](const cont_dom* t) {
        return create_cont_dom(FEATURE_CREATE, t->ncurves, t->curves, t->values, t->value_texts);
    });
    if (state.error) {
        free_cont_sol(&s);
        print_gco_error(state.error, "create_cont_sol");
        return nullptr;
    }
    return s;
}

void free_cont_sol(cont_sol** address)
{
    if (!address || !*address) return;
    cont_sol* s = *address;
    if (s->domains) {
        for (int i = 0; i < s->ndomains; ++i) free_cont_dom(&s->domains[i]);
        std::free(s->domains);
    }
    std::free(s);
    *address = nullptr;
}

cont_def* create_cont_def(int mode, int nsolids, cont_sol* const* solids, const double* matrix)
{
    cont_def* c = new_record<cont_def>("create_cont_def");
    if (!c || !check_mode(mode, "create_cont_def")) return c;
    build_state state;
    // A missing matrix is recorded first, so build_entries returns at once and no solids are built
    // only to be thrown away.
    if (!matrix) state.fail(GCO_ERR_NULL_POINTER);
    else std::memcpy(c->matrix, matrix, sizeof c->matrix);
    if (nsolids <= 0) c->nsolids = nsolids;
    // The copy goes down level by level: two solids with three domains each lead to two
    // create_cont_sol calls and six create_cont_dom calls.
    c->solids = build_entries(nsolids, solids, &c->nsolids, &state, [](const cont_sol* t) {
        return create_cont_sol(FEATURE_CREATE, t->ndomains, t->domains, t->option1);
    });
    if (state.error) {
        free_cont_def(&c);
        print_gco_error(state.error, "create_cont_def");
        return nullptr;
    }
    return c;
}

cont_def* copy_cont_def(const cont_def* s)
{
    if (!s) return nullptr;
    // Passing 0 when there is no array lets such a record copy as an empty one; a positive count
    // with null solids would otherwise fail as a null pointer. The copy then holds 0, whatever
    // count the source had.
    return create_cont_def(FEATURE_CREATE, s->solids ? s->nsolids : 0, s->solids, s->matrix);
}

void free_cont_def(cont_def** address)
{
    if (!address || !*address) return;
    cont_def* c = *address;
    if (c->solids) {
        // Entries go before the array that holds them, and each call releases that solid's domains
        // in turn.
        for (int i = 0; i < c->nsolids; ++i) free_cont_sol(&c->solids[i]);
        std::free(c->solids);
    }
    std::free(c);
    *address = nullptr;
}

// ---- fillets ----

fillet_point* create_fillet_point(int mode, double param1, const char* param1_text, double param2, int option1,
                                  double param3)
{
    fillet_point* p = new_record<fillet_point>("create_fillet_point");
    if (!p || !check_mode(mode, "create_fillet_point")) return p;
    build_state state;
    p->param1 = param1;
    // The text is the only part that can fail here. The numbers are stored regardless, since an
    // error discards the whole record.
    p->param1_text = copy_text(param1_text, &state);
    p->param2 = param2;
    p->option1 = option1;
    p->param3 = param3;
    if (state.error) {
        free_fillet_point(&p);
        print_gco_error(state.error, "create_fillet_point");
        return nullptr;
    }
    return p;
}

void free_fillet_point(fillet_point** address)
{
    if (!address || !*address) return;
    std::free((*address)->param1_text);
    std::free(*address);
    *address = nullptr;
}

fillet_edge* create_fillet_edge(int mode, int option1, int option2, int option3, double param1,
                                const char* param1_text, double param2, const char* param2_text, int npoints,
                                fillet_point* const* points)
{
    fillet_edge* e = new_record<fillet_edge>("create_fillet_edge");
    if (!e || !check_mode(mode, "create_fillet_edge")) return e;
    build_state state;
    e->option1 = option1;
    e->option2 = option2;
    e->option3 = option3;
    e->param1 = param1;
    e->param2 = param2;
    e->param1_text = copy_text(param1_text, &state);
    // The second text is tried only if the first was copied, and build_entries makes the same
    // check, so the first failure stops all further allocation.
    if (!state.error) e->param2_text = copy_text(param2_text, &state);
    if (npoints <= 0) e->npoints = npoints;
    e->points = build_entries(npoints, points, &e->npoints, &state, [](const fillet_point* t) {
        return create_fillet_point(FEATURE_CREATE, t->param1, t->param1_text, t->param2, t->option1, t->param3);
    });
    if (state.error) {
        free_fillet_edge(&e);
        print_gco_error(state.error, "create_fillet_edge");
        return nullptr;
    }
    return e;
}

fillet_edge* copy_fillet_edge(const fillet_edge* s)
{
    if (!s) return nullptr;
    // As in copy_cont_def, a missing point array is passed as a count of 0. Both texts must be
    // present, or the copy fails and gives null.
    return create_fillet_edge(FEATURE_CREATE, s->option1, s->option2, s->option3, s->param1, s->param1_text,
                              s->param2, s->param2_text, s->points ? s->npoints : 0, s->points);
}

void free_fillet_edge(fillet_edge** address)
{
    if (!address || !*address) return;
    fillet_edge* e = *address;
    std::free(e->param1_text);
    std::free(e->param2_text);
    if (e->points) {
        // The loop relies on npoints being the array's real length, which build_entries ensures by
        // setting the two together.
        for (int i = 0; i < e->npoints; ++i) free_fillet_point(&e->points[i]);
        std::free(e->points);
    }
    std::free(e);
    *address = nullptr;
}
