// Create, copy and free of the drawing, view, espace and 3D view records, and the test of
// an entity's visibility in a view. Masks are always held whole: (bits + 15) / 16 words,
// so every bit a writer puts out is one the record holds.
#include "model/drawing_records.h"

#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/record_lifecycle.h"

#include <cstdarg>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Builds, copies and releases drawing, view, espace and 3D view records, reads an entity's
// visibility bit, and appends a capture view to a block. The create routines read a variable
// argument list laid out by the mode, and the copy routines pass the source's fields back through
// them, so both argument orders must change together. Owned strings, id lists and masks are
// duplicated on creation and released by the matching free routine. The capture view path builds
// its record with create_view_3d and then attaches a bit mask in the layout that
// is_ent_erased_in_view reads.
const double DRAWING_DEFAULT_EXTENTS[4] = {0, 0, 118.9, 84.1};
const double VIEW_DEFAULT_EXTENTS[4] = {0, 0, 84.1, 118.9};
const double VIEW_DEFAULT_DEPTH = 10000;
const double IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const double VIEW_3D_DEFAULT_DEPTH = 1000;
const double VIEW_3D_DEFAULT_BOUND = -1000;

// A mask of `words` words copied from `source` (all bits set when source is null and
// `fill` is true). Null for 0 words; *failed set on an allocation failure.
uint16_t* make_mask(int words, const uint16_t* source, bool fill, bool* failed)
{
    // No words means no mask, which is not a failure, so callers must look at the flag and not at
    // a null result. A source must hold at least `words` whole words, because the copy takes them
    // all, including the unused bits of the last one.
    if (words <= 0) return nullptr;
    uint16_t* mask = static_cast<uint16_t*>(gco_calloc(static_cast<size_t>(words), sizeof(uint16_t)));
    if (!mask) {
        *failed = true;
        return nullptr;
    }
    if (source) std::memcpy(mask, source, sizeof(uint16_t) * static_cast<size_t>(words));
    else if (fill) std::memset(mask, 0xff, sizeof(uint16_t) * static_cast<size_t>(words));
    return mask;
}

// Sets the integers to -1 and the reals to 0. copy_view uses the same values for a source that has
// no display record.
void set_default_display(view_display* d)
{
    for (int32_t& v : d->values_a) v = -1;
    for (int32_t& v : d->values_b) v = -1;
    for (int32_t& v : d->values_c) v = -1;
    d->real_a = 0;
    d->real_b = 0;
}

void set_default_display_flags(view* v)
{
    v->display_flags[0] = 0;
    v->display_flags[1] = -1;
    v->display_flags[2] = -1;
}

}  // namespace

int mask_word_count(int32_t count)
{
    // INT32_MIN is treated like 0 because its magnitude does not fit in 32 bits. Any other
    // negative count is measured by its absolute value.
    if (count == 0 || count == INT32_MIN) return 0;
    // The 64-bit type keeps the added 15 from overflowing near INT32_MAX. 16 bits give 31 / 16 = 1
    // word, 17 give 32 / 16 = 2, and -20 gives 35 / 16 = 2.
    int64_t bits = count < 0 ? -static_cast<int64_t>(count) : count;
    return static_cast<int>((bits + 15) / 16);
}

// ---- Drawing ----

drawing* create_drawing(int mode, ...)
{
    // The failure text doubles as the error state: the first failed allocation sets it, later ones
    // are skipped, and the common exit prints it and frees the partial record.
    drawing* d = new_record<drawing>("create_drawing", GCO_DRAWING);
    if (!d) return nullptr;
    bool failed = false;
    const char* failure = nullptr;
    va_list ap;
    va_start(ap, mode);
    switch (static_cast<int16_t>(mode)) {
    case 0:
        break;
    case -1: {
        d->name = gco_strdup("GCODRAWING");
        if (!d->name) failure = "DEBUG Error in malloc rd->name\n";
        d->units = 1.0;
        std::memcpy(d->extents, DRAWING_DEFAULT_EXTENTS, sizeof d->extents);
        d->scale = 1.0;
        d->layer_mask_count = DEFAULT_MASK_BITS;
        d->entity_mask_count = DEFAULT_MASK_BITS;
        if (!failure) {
            // With no source and fill set, every bit of the mask starts as 1, and the same goes
            // for the entity mask below.
            d->layer_mask = make_mask(mask_word_count(DEFAULT_MASK_BITS), nullptr, true, &failed);
            if (failed) failure = "DEBUG Error in malloc rd->layer_mask\n";
        }
        if (!failure) {
            d->entity_mask = make_mask(mask_word_count(DEFAULT_MASK_BITS), nullptr, true, &failed);
            if (failed) failure = "DEBUG Error in malloc rd->entity_mask\n";
        }
        d->creation_date = static_cast<int32_t>(std::time(nullptr));
        // Copied from the first date instead of asking the clock again, so a new drawing has two
        // equal dates.
        d->last_modification_date = d->creation_date;
        break;
    }
    case DRAWING_CREATE: {
        // All arguments are taken before anything is allocated. The pointers among them still
        // belong to the caller, and their contents are copied further down.
        const char* name = va_arg(ap, const char*);
        d->number = va_arg(ap, int);
        d->units = va_arg(ap, double);
        for (double& e : d->extents) e = va_arg(ap, double);
        d->scale = va_arg(ap, double);
        d->view_count = va_arg(ap, int);
        const int32_t* view_ids = va_arg(ap, const int32_t*);
        d->layer_mask_count = va_arg(ap, int);
        const uint16_t* layer_mask = va_arg(ap, const uint16_t*);
        d->entity_mask_count = va_arg(ap, int);
        const uint16_t* entity_mask = va_arg(ap, const uint16_t*);
        d->creation_date = va_arg(ap, int);
        d->last_modification_date = va_arg(ap, int);
        d->name = gco_strdup(name ? name : "");
        if (!d->name) {
            failure = "DEBUG Error in malloc rd->name\n";
            break;
        }
        // A positive count without an id list still gets its array, with the ids left at zero, so
        // view_count and the array length agree.
        if (d->view_count > 0) {
            d->view_ids = static_cast<int32_t*>(gco_calloc(static_cast<size_t>(d->view_count), sizeof(int32_t)));
            if (!d->view_ids) {
                failure = "Error in malloc rd->view_ids\n";
                break;
            }
            if (view_ids) std::memcpy(d->view_ids, view_ids, sizeof(int32_t) * static_cast<size_t>(d->view_count));
        }
        // Negative counts become 0 first, because mask_word_count would otherwise size a mask from
        // their absolute value.
        if (d->layer_mask_count <= 0) d->layer_mask_count = 0;
        d->layer_mask = make_mask(mask_word_count(d->layer_mask_count), layer_mask, false, &failed);
        if (failed) {
            failure = "DEBUG Error in malloc rd->layer_mask\n";
            break;
        }
        if (d->entity_mask_count <= 0) d->entity_mask_count = 0;
        d->entity_mask = make_mask(mask_word_count(d->entity_mask_count), entity_mask, false, &failed);
        if (failed) failure = "DEBUG Error in malloc rd->entity_mask\n";
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_drawing");
        break;
    }
    va_end(ap);
    // Each path leaves the switch by break, so va_end has run before this point. free_drawing
    // copes with the parts that were not reached, as they are still null.
    if (failure) {
        print_error_msg("%s", failure);
        print_gco_error(GCO_ERR_NO_MEMORY, "create_drawing");
        free_drawing(&d);
        return nullptr;
    }
    return d;
}

drawing* copy_drawing(drawing** address)
{
    if (!address || !*address) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_drawing");
        return nullptr;
    }
    const drawing* s = *address;
    drawing* copy = nullptr;
    // A source without a name is copied as a fresh mode 0 record; DRAWING_CREATE would turn its
    // null name into an empty string.
    if (!s->name) {
        copy = create_drawing(0);
    } else {
        // The masks and view ids go in as borrowed pointers and create_drawing duplicates them, so
        // the copy shares no storage with the source.
        copy = create_drawing(DRAWING_CREATE, s->name, s->number, s->units, s->extents[0], s->extents[1],
                              s->extents[2], s->extents[3], s->scale, s->view_count, s->view_ids,
                              s->layer_mask_count, s->layer_mask, s->entity_mask_count, s->entity_mask,
                              s->creation_date, s->last_modification_date);
    }
    if (!copy) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_drawing");
    return copy;
}

void free_drawing(drawing** address)
{
    if (!address || !*address) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_drawing");
        return;
    }
    drawing* d = *address;
    // A record with another type is left untouched and the caller's pointer is not cleared, so a
    // null pointer afterwards means the drawing was released.
    if (d->type != GCO_DRAWING) return;
    std::free(d->name);
    std::free(d->view_ids);
    std::free(d->layer_mask);
    std::free(d->entity_mask);
    std::free(d);
    *address = nullptr;
}

// ---- View ----

view* create_view(int mode, ...)
{
    view* v = new_record<view>("create_view", GCO_VIEW);
    if (!v) return nullptr;
    // Set before the mode is looked at, so a record has a usable orientation even in mode 0 or
    // when the caller passes a null matrix.
    std::memcpy(v->orient, IDENTITY, sizeof v->orient);
    bool failed = false;
    va_list ap;
    va_start(ap, mode);
    const int16_t m = static_cast<int16_t>(mode);
    switch (m) {
    case 0:
        break;
    case -1:
        v->name = gco_strdup("GCOVIEW");
        failed = !v->name;
        std::memcpy(v->extents, VIEW_DEFAULT_EXTENTS, sizeof v->extents);
        v->depth_limits[0] = -VIEW_DEFAULT_DEPTH;
        v->depth_limits[1] = VIEW_DEFAULT_DEPTH;
        v->scales[0] = v->scales[1] = 1;
        v->layer_mask_count = DEFAULT_MASK_BITS;
        v->entity_mask_count = DEFAULT_MASK_BITS;
        // Each step runs only while nothing has failed, because make_mask sets the flag but does
        // not clear it.
        if (!failed) v->layer_mask = make_mask(mask_word_count(DEFAULT_MASK_BITS), nullptr, true, &failed);
        if (!failed) v->entity_mask = make_mask(mask_word_count(DEFAULT_MASK_BITS), nullptr, true, &failed);
        set_default_display_flags(v);
        break;
    // The three modes share one argument list that grows at the end: the basic fields, then the
    // ext fields, then the display values and flags.
    case VIEW_CREATE:
    case VIEW_CREATE_EXT:
    case VIEW_CREATE_DISPLAY: {
        const char* name = va_arg(ap, const char*);
        v->number = va_arg(ap, int);
        v->kind = va_arg(ap, int);
        for (double& e : v->extents) e = va_arg(ap, double);
        for (double& e : v->depth_limits) e = va_arg(ap, double);
        for (double& e : v->scales) e = va_arg(ap, double);
        for (double& e : v->offset) e = va_arg(ap, double);
        const double* orient = va_arg(ap, const double*);
        if (orient) std::memcpy(v->orient, orient, sizeof v->orient);
        v->layer_mask_count = va_arg(ap, int);
        const uint16_t* layer_mask = va_arg(ap, const uint16_t*);
        v->entity_mask_count = va_arg(ap, int);
        const uint16_t* entity_mask = va_arg(ap, const uint16_t*);
        // These defaults hold for the two shorter modes; VIEW_CREATE_DISPLAY overwrites them below
        // with the caller's flags.
        set_default_display_flags(v);
        // This comparison needs VIEW_CREATE to be below VIEW_CREATE_EXT and VIEW_CREATE_DISPLAY
        // above it. A new mode number placed between them would change which arguments are read.
        if (m >= VIEW_CREATE_EXT) {
            v->ext_flag = va_arg(ap, int);
            for (double& e : v->ext_values) e = va_arg(ap, double);
        }
        // All three modes get a display record, unlike modes 0 and -1. The defaults stay in place
        // unless the caller supplies display values.
        v->display = static_cast<view_display*>(gco_calloc(1, sizeof(view_display)));
        failed = !v->display;
        if (v->display) set_default_display(v->display);
        if (m == VIEW_CREATE_DISPLAY) {
            // The values are read into a local first, so the argument list is consumed in step
            // even when the display record could not be allocated.
            view_display given;
            for (int32_t& x : given.values_a) x = va_arg(ap, int);
            given.real_a = va_arg(ap, double);
            for (int32_t& x : given.values_b) x = va_arg(ap, int);
            given.real_b = va_arg(ap, double);
            for (int32_t& x : given.values_c) x = va_arg(ap, int);
            for (int32_t& x : v->display_flags) x = va_arg(ap, int);
            if (v->display) *v->display = given;
        }
        v->name = gco_strdup(name ? name : "");
        // The flag is only raised here, not assigned, so a failed display allocation above is not
        // forgotten.
        if (!v->name) failed = true;
        // The layer count keeps its sign and the mask is sized by its magnitude, so -20 gives two
        // words. The entity mask differs: it is made only for a count above zero.
        if (!failed) v->layer_mask = make_mask(mask_word_count(v->layer_mask_count), layer_mask, false, &failed);
        if (!failed && v->entity_mask_count > 0)
            v->entity_mask = make_mask(mask_word_count(v->entity_mask_count), entity_mask, false, &failed);
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_view");
        break;
    }
    va_end(ap);
    if (failed) {
        print_gco_error(GCO_ERR_NO_MEMORY, "create_view");
        free_view(&v);
        return nullptr;
    }
    return v;
}

view* copy_view(view** address)
{
    if (!address || !*address) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_view");
        return nullptr;
    }
    const view* s = *address;
    view* copy = nullptr;
    // As with drawings, a nameless source gives a mode 0 record.
    if (!s->name) {
        copy = create_view(0);
    } else {
        view_display d;
        // Defaults go in first so that a source without a display record, such as one from mode
        // -1, still has values to pass. Its copy then owns a display record holding those
        // defaults.
        set_default_display(&d);
        if (s->display) d = *s->display;
        // The order must follow the reads in create_view one for one: 4 integers, a real, 4
        // integers, a real, 3 integers, then the 3 flags. A wrong type or a missing argument would
        // shift everything after it.
        copy = create_view(VIEW_CREATE_DISPLAY, s->name, s->number, s->kind, s->extents[0], s->extents[1],
                           s->extents[2], s->extents[3], s->depth_limits[0], s->depth_limits[1], s->scales[0],
                           s->scales[1], s->offset[0], s->offset[1], s->orient, s->layer_mask_count, s->layer_mask,
                           s->entity_mask_count, s->entity_mask, s->ext_flag, s->ext_values[0], s->ext_values[1],
                           s->ext_values[2], d.values_a[0], d.values_a[1], d.values_a[2], d.values_a[3], d.real_a,
                           d.values_b[0], d.values_b[1], d.values_b[2], d.values_b[3], d.real_b, d.values_c[0],
                           d.values_c[1], d.values_c[2], s->display_flags[0], s->display_flags[1],
                           s->display_flags[2]);
    }
    if (!copy) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_view");
    return copy;
}

void free_view(view** address)
{
    if (!address || !*address) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_view");
        return;
    }
    view* v = *address;
    if (v->type != GCO_VIEW) return;
    std::free(v->name);
    std::free(v->layer_mask);
    std::free(v->entity_mask);
    std::free(v->display);
    std::free(v);
    *address = nullptr;
}

// ---- Espace ----

espace* create_espace(int mode, ...)
{
    espace* e = new_record<espace>("create_espace", GCO_ESPACE);
    if (!e) return nullptr;
    // The identity orientation applies to every mode; ESPACE_CREATE replaces it only when a matrix
    // is passed.
    std::memcpy(e->orient, IDENTITY, sizeof e->orient);
    bool failed = false;
    va_list ap;
    va_start(ap, mode);
    switch (static_cast<int16_t>(mode)) {
    case 0:
        break;
    case -1:
        e->name = gco_strdup("GCOESPACE");
        failed = !e->name;
        e->scales[0] = e->scales[1] = e->scales[2] = 1;
        break;
    case ESPACE_CREATE: {
        const char* name = va_arg(ap, const char*);
        for (double& x : e->origin) x = va_arg(ap, double);
        for (double& x : e->scales) x = va_arg(ap, double);
        const double* orient = va_arg(ap, const double*);
        if (orient) std::memcpy(e->orient, orient, sizeof e->orient);
        e->name = gco_strdup(name ? name : "");
        failed = !e->name;
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_espace");
        break;
    }
    va_end(ap);
    if (failed) {
        print_gco_error(GCO_ERR_NO_MEMORY, "create_espace");
        free_espace(&e);
        return nullptr;
    }
    return e;
}

espace* copy_espace(espace** address)
{
    // The lambda holds only the espace-specific part, choosing mode 0 for a nameless source and
    // otherwise listing the fields in the order ESPACE_CREATE reads them.
    return copy_through_create(address, "copy_espace", [](const espace* s) {
        if (!s->name) return create_espace(0);
        return create_espace(ESPACE_CREATE, s->name, s->origin[0], s->origin[1], s->origin[2], s->scales[0],
                             s->scales[1], s->scales[2], s->orient);
    });
}

void free_espace(espace** address)
{
    if (!address || !*address) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_espace");
        return;
    }
    std::free((*address)->name);
    std::free(*address);
    *address = nullptr;
}

// ---- 3D view ----

view_3d* create_view_3d(int mode, const char* name, const double* origin, const double* xvec, const double* yvec,
                        ...)
{
    view_3d* v = new_record<view_3d>("create_view_3d", GCO_VIEW_3D);
    if (!v) return nullptr;
    const int16_t m = static_cast<int16_t>(mode);
    // The flagged and copy modes are left out, so a field they do not read from their arguments
    // gets none of these defaults.
    bool defaults = m == 0 || m == -1 || m == VIEW_3D_CREATE;
    if (defaults) {
        v->xvec[0] = 1;
        v->yvec[1] = 1;
        v->proj_mode = 1;
        v->proj_value = 1.0;
        v->depth = VIEW_3D_DEFAULT_DEPTH;
        for (double& b : v->bounds) b = VIEW_3D_DEFAULT_BOUND;
    }
    // An unknown mode returns here, before a name is allocated and before the argument list is
    // started.
    if (m != 0 && m != -1 && m != VIEW_3D_CREATE && m != VIEW_3D_CREATE_FLAGGED && m != VIEW_3D_CREATE_COPY) {
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_view_3d");
        return v;
    }
    // Modes 0 and -1 ignore the name and vector arguments and store an empty, allocated name.
    if (m == 0 || m == -1) {
        v->name = gco_strdup("");
    } else {
        v->name = gco_strdup(name ? name : "");
        if (origin) std::memcpy(v->origin, origin, sizeof v->origin);
        if (xvec) std::memcpy(v->xvec, xvec, sizeof v->xvec);
        if (yvec) std::memcpy(v->yvec, yvec, sizeof v->yvec);
    }
    va_list ap;
    va_start(ap, yvec);
    // The length of this list depends on its own flags: a projection value follows only mode 0,
    // and range and depth values only a flag of 1. With 1, 0, 0 the caller passes just the four
    // bounds after them. Passing a value whose flag is off would misalign the rest.
    if (m == VIEW_3D_CREATE_FLAGGED) {
        v->proj_mode = va_arg(ap, int);
        if (v->proj_mode == 0) v->proj_value = va_arg(ap, double);
        v->range_flag = va_arg(ap, int);
        if (v->range_flag == 1) {
            v->range[0] = va_arg(ap, double);
            v->range[1] = va_arg(ap, double);
        }
        v->depth_flag = va_arg(ap, int);
        if (v->depth_flag == 1) v->depth = va_arg(ap, double);
        for (double& b : v->bounds) b = va_arg(ap, double);
    } else if (m == VIEW_3D_CREATE_COPY) {
        v->proj_mode = va_arg(ap, int);
        v->proj_value = va_arg(ap, double);
        v->range_flag = va_arg(ap, int);
        v->range[0] = va_arg(ap, double);
        v->range[1] = va_arg(ap, double);
        v->depth_flag = va_arg(ap, int);
        v->depth = va_arg(ap, double);
        for (double& b : v->bounds) b = va_arg(ap, double);
    }
    va_end(ap);
    // The name is the only owned part of this record, so freeing the struct alone releases
    // everything.
    if (!v->name) {
        print_gco_error(GCO_ERR_NO_MEMORY, "create_view_3d");
        std::free(v);
        return nullptr;
    }
    return v;
}

view_3d* copy_view_3d(view_3d** address)
{
    return copy_through_create(address, "copy_view_3d", [](const view_3d* s) {
        // A null name can come from a create call with an unknown mode; the copy then becomes a
        // default 3D view with an empty name.
        if (!s->name) return create_view_3d(0, nullptr, nullptr, nullptr, nullptr);
        return create_view_3d(VIEW_3D_CREATE_COPY, s->name, s->origin, s->xvec, s->yvec, s->proj_mode,
                              s->proj_value, s->range_flag, s->range[0], s->range[1], s->depth_flag, s->depth,
                              s->bounds[0], s->bounds[1], s->bounds[2], s->bounds[3]);
    });
}

void free_view_3d(view_3d** address)
{
    if (!address || !*address) return;
    std::free((*address)->name);
    std::free(*address);
    *address = nullptr;
}

// ---- Visibility ----

int is_ent_erased_in_view(const attributes* list, int index)
{
    // Without a visibility attribute the entity counts as not erased. If several entries qualify,
    // the last one decides, because the loop does not stop at a match.
    if (!list || !list->items) return 0;
    int erased = 0;
    for (int a = 0; a < list->count; ++a) {
        const attribute& attr = list->items[a];
        // A visibility entry has key 1 and two values: the number of bits, then the pointer to the
        // bits.
        if (attr.key != 1 || attr.nvalues < 2 || !attr.values || !attr.values[1].bits) continue;
        int nbits = attr.values[0].i;
        if (nbits < 0) continue;
        // A negative index reads bit 0 and one past the end reads bit nbits, so the array needs
        // nbits / 8 + 1 bytes. With nbits 16 an index of 40 reads the first bit of byte 2.
        int position = index < 0 ? 0 : (index < nbits ? index : nbits);
        unsigned char byte = attr.values[1].bits[position / 8];
        // A set bit means visible, with the first entity in the highest bit. Index 10 tests byte 1
        // with 0x80 >> 2 = 0x20.
        erased = (byte & (0x80 >> (position % 8))) ? 0 : 1;
    }
    return erased;
}

// ---- Capture view ----

namespace {

const char* const DEFAULT_CAPTURE_NAME = "Active View";
const int ATTR_KEY_CAPTURE_VIEW_TYPE = 30305;
const int ATTR_KEY_CAPTURE_ZOOM = 30306;
const int ATTR_KEY_CAPTURE_ANGLE = 30307;
const int ATTR_KEY_VIEW_TYPE = 30312;
const int ATTR_KEY_VISIBLE_PMI = 30301;
const int ATTR_KEY_CAMERA_TARGET = 444445;
const int ATTR_KEY_VIEW_NAME = 20150213;
const int ATTR_KEY_VIEW_HEID = 20150216;

// A null or empty setting falls back to the default, so the result can be passed to strcmp
// directly.
const char* capture_view_name()
{
    return visibility_state_view_name && *visibility_state_view_name ? visibility_state_view_name
                                                                     : DEFAULT_CAPTURE_NAME;
}

// Sets bit i (first entity in the top bit of the first byte) of every visible entry below
// n, and links each visible dimension2 with the view both ways.
void fill_visibility_mask(gco_data* items, int n, int view_index, unsigned char* mask)
{
    for (int i = 0; i < n; ++i) {
        if (!items[i].header || items[i].header->visible != 'y') continue;
        // The bit order must match is_ent_erased_in_view, or entities would show with the state of
        // a neighbour.
        mask[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
        if (items[i].header->type == GCO_DIMENSION2) {
            add_int_attribute_k_u(items, view_index, ATTR_KEY_VISIBLE_PMI, "view_visible_pmi", i, ATTR_KNOWN);
            add_int_attribute_k_u(items, i, ATTR_KEY_VISIBLE_PMI, "view_visible_pmi", view_index, ATTR_KNOWN);
        }
    }
}

}  // namespace

// Appends the view at items[*count], so the caller must provide room for one more entry. The count
// is raised only at the very end; an early return leaves it unchanged.
void create_capture_view(gco_data* items, int32_t* count)
{
    const int n = *count;
    const char* name = capture_view_name();
    // A 3D view with this name and state 'n' makes the call a no-op, so repeated calls do not add
    // a second one.
    for (int i = 0; i < n; ++i) {
        const gco_data& e = items[i];
        if (e.header && e.header->type == GCO_VIEW_3D && e.header->state == 'n' && e.data &&
            static_cast<const view_3d*>(e.data)->name && std::strcmp(static_cast<const view_3d*>(e.data)->name, name) == 0)
            return;
    }
    const double origin[3] = {0, 0, 0}, xvec[3] = {1, 1, 0}, yvec[3] = {1, -1, 0};
    view_3d* v = create_view_3d(VIEW_3D_CREATE_FLAGGED, name, origin, xvec, yvec, 1, 0, 0, 0.0, 0.0, 0.0, 0.0);
    if (!v) return;
    // With projection mode 1 and both flags 0 the call above passes no projection, range or depth
    // value, so they are set explicitly here.
    v->proj_value = 0;
    v->range[0] = v->range[1] = 0;
    v->depth = 0;
    entity_header* header = create_entity_header(600, GCO_VIEW_3D, 0, 'm', 'y', 'y', 'n');
    if (!header) {
        // The view is not yet stored in the block, so it has to be released here.
        free_view_3d(&v);
        return;
    }
    // The list pointers must be cleared before the attribute calls below, which reach this entry
    // through its index. From here on the entry holds the header and the view.
    gco_data& entry = items[n];
    entry.he_id = n;
    entry.mark = 0;
    entry.header = header;
    entry.relations = nullptr;
    entry.attributes = nullptr;
    entry.data = v;
    add_text_attribute_k_u(items, n, ATTR_KEY_CAPTURE_VIEW_TYPE, "CAPTURE_VIEW_TYPE", "3DUnknownCamera", ATTR_KNOWN);
    add_text_attribute_k_u(items, n, ATTR_KEY_VIEW_TYPE, "VIEW_TYPE", "Capture", ATTR_KNOWN);
    add_double_attribute_k_u(items, n, ATTR_KEY_CAPTURE_ZOOM, "CAPTURE_ZOOM", 1.0, ATTR_KNOWN);
    add_double_attribute_k_u(items, n, ATTR_KEY_CAPTURE_ANGLE, "CAPTURE_ANGLE", 0.0, ATTR_KNOWN);
    const double target[3] = {0, 0, 0};
    add_double_arr_attribute_k_u(items, n, ATTR_KEY_CAMERA_TARGET, "CAMERA_TARGET", 3, target, ATTR_KNOWN);
    // When the first entity is a design, it also records the name and index of this view as its
    // default.
    if (n > 0 && items[0].header && items[0].header->type == GCO_DESIGN) {
        add_text_attribute_k_u(items, 0, ATTR_KEY_VIEW_NAME, "DEF_VIEW_NAME", name, ATTR_KNOWN);
        add_int_attribute_k_u(items, 0, ATTR_KEY_VIEW_HEID, "DEF_VIEW_HEID", n, ATTR_KNOWN);
    }
    add_text_attribute_k_u(items, n, ATTR_KEY_VIEW_NAME, "CURRENT CAPTURE", name, ATTR_KNOWN);
    add_int_attribute_k_u(items, n, ATTR_KEY_VIEW_HEID, "CURRENT CAPTURE HEID", n, ATTR_KNOWN);

    // The mask covers the n entities that were there before; the view itself has no bit. If this
    // allocation fails, the view is still added, only without the mask.
    unsigned char* mask = static_cast<unsigned char*>(gco_calloc(static_cast<size_t>(attribute_bit_bytes(n)), 1));
    if (mask) {
        fill_visibility_mask(items, n, n, mask);
        // Two integers are created, the bit count n and a placeholder 0 whose slot receives the
        // mask pointer below.
        attributes* bits = create_attributes(ATTR_CREATE_VARARGS, 1, 1, ATTR_KNOWN, "VIEW ENT VIS BITMASK", 'i', 2, n, 0);
        if (bits) {
            modify_attributes(&entry.attributes, entry.attributes ? 'c' : '=', &bits);
            attributes* list = entry.attributes;
            // The pointer goes into the entry's own list and not into `bits`, which is freed next.
            // Clearing the local pointer hands the mask over; if the new attribute is not last in
            // the list, the mask is released below instead.
            if (list && list->count > 0 && list->items[list->count - 1].key == 1) {
                list->items[list->count - 1].values[1].bits = mask;
                mask = nullptr;
            }
            free_attributes(&bits);
        }
        std::free(mask);
    }
    *count = n + 1;
}

void add_capture_view_entry(gco_block* block)
{
    // Does nothing unless the setting asks for the view.
    if (!block || !create_visibility_state_view) return;
    // Growth may fail, so the capacity is tested again before the view is created. block->items is
    // read only after growing, since the array may have moved.
    if (block->count >= block->capacity) increase_gco_block_size(block, 1);
    if (block->count < block->capacity) create_capture_view(block->items, &block->count);
}
