// Bodies of the drawing-side entities: drawing (14), view (15, versions 1 to 3), espace
// (16) and 3D view (46, versions 3 and 4). Visibility masks travel as 16-bit words, byte
// 2i of the mask in the high byte of word i, (bits + 15) / 16 words.
#include "gcofile/gco_bodies.h"

#include "gcofile/gco_body_helpers.h"
#include "gcofile/gco_file.h"
#include "model/drawing_records.h"
#include "model/message_printers.h"

#include <cstdlib>
#include <vector>

namespace {

// Each writer puts its constant first in the body. The view and 3D view readers branch on that
// number to accept shorter bodies, while the drawing and espace readers take it in and go on with
// a single layout. A change to the fields a writer emits therefore needs a higher constant here
// and a matching branch in its reader, or existing files will be read out of step.
const int DRAWING_BODY_VERSION = 1;
const int VIEW_BODY_VERSION = 3;
const int ESPACE_BODY_VERSION = 3;
const int VIEW_3D_BODY_VERSION = 4;

// Works on bytes rather than on the uint16_t values, so the words in the file do not depend on the
// byte order of the machine. The mask must hold at least two bytes for each word written: a count
// of 20 gives 2 words and reads bytes 0 to 3.
void put_mask(gco_file_stream* stream, int32_t count, const uint16_t* mask, int* status)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(mask);
    int words = mask_word_count(count);
    for (int i = 0; i < words && *status == 0; ++i) {
        // Bytes 0x12 and 0x34 become the word 0x1234. A null mask still yields its full number of
        // zero words, because the count already written tells the reader to expect them.
        uint16_t value = bytes ? static_cast<uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]) : 0;
        if (put_gco_ushort(stream, value)) *status = -1;
    }
}

// Reads the words of a mask of `count` bits into `mask` (sized by the caller). 0 or -1.
int get_mask(gco_file_stream* stream, int32_t count, std::vector<uint16_t>& mask)
{
    int words = mask_word_count(count);
    // The count comes from the stream, so it is checked before the vector is sized from it.
    if (!gco_count_fits(stream, words, 1, 4)) return -1;
    mask.assign(static_cast<size_t>(words), 0);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(mask.data());
    for (int i = 0; i < words; ++i) {
        uint16_t value = 0;
        if (get_gco_ushort(stream, &value)) return -1;
        // Undoes the packing of put_mask: 0x1234 puts 0x12 in the even byte and 0x34 in the odd
        // one, which restores the same memory image on any byte order.
        bytes[2 * i] = static_cast<unsigned char>(value >> 8);
        bytes[2 * i + 1] = static_cast<unsigned char>(value & 0xff);
    }
    return 0;
}

void trace(const char* text)
{
    // The text goes through "%s", so a percent sign in it is not taken as a format.
    if (gco_write_debug_level != 0) print_debug_msg("%s", text);
}

}  // namespace

// The order of the writes is the format, and get_drawing must read in the same order. Once a write
// fails, the later calls leave the first failure in the status. The traces do not test the status,
// so they keep printing after a failure and do not prove that a field was written.
void put_drawing(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    drawing* d = static_cast<drawing*>(record);
    trace("DEBUG in put_drawing\n");
    body_put_int(stream, DRAWING_BODY_VERSION, status);
    trace("DEBUG version\n");
    if (gco_write_debug_level != 0) print_debug_msg("DEBUG name is %s\n", d->name ? d->name : "");
    body_put_string(stream, d->name, status);
    trace("DEBUG name\n");
    body_put_int(stream, d->number, status);
    trace("DEBUG number\n");
    body_put_double(stream, d->units, status);
    trace("DEBUG units\n");
    put_gco_four_doubles(stream, d->extents, status);
    trace("DEBUG extents\n");
    body_put_double(stream, d->scale, status);
    trace("DEBUG scale\n");
    // With no id array the count goes out as 0, so the reader does not look for ids that were
    // never written.
    int32_t view_count = d->view_ids ? d->view_count : 0;
    body_put_int(stream, view_count, status);
    trace("DEBUG view_count\n");
    for (int i = 0; i < view_count; ++i) body_put_int(stream, d->view_ids[i], status);
    trace("DEBUG view_ids\n");
    body_put_int(stream, d->layer_mask_count, status);
    trace("DEBUG layer_mask_count\n");
    // Unlike the view count, the mask count is written as it stands even when the mask is null,
    // and put_mask then fills in zero words. The "> 0" test must stay the same as the one in
    // get_drawing, since it decides whether words follow the count.
    if (d->layer_mask_count > 0) put_mask(stream, d->layer_mask_count, d->layer_mask, status);
    trace("DEBUG layer_mask\n");
    body_put_int(stream, d->entity_mask_count, status);
    trace("DEBUG entity_mask_count\n");
    if (d->entity_mask_count > 0) put_mask(stream, d->entity_mask_count, d->entity_mask, status);
    trace("DEBUG entity_mask\n");
    body_put_int(stream, d->creation_date, status);
    trace("DEBUG creation_date\n");
    body_put_int(stream, d->last_modification_date, status);
    trace("DEBUG last_modification_date\n");
}

// Reads everything into locals and makes the record only when the whole body was read, so a short
// or damaged body leaves *data null and no half-filled drawing behind.
int get_drawing(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0, number = 0, view_count = 0, layer_count = 0, entity_count = 0, created = 0, modified = 0;
    double units = 0, extents[4] = {}, scale = 0;
    char* name = nullptr;
    std::vector<int32_t> view_ids;
    std::vector<uint16_t> layer_mask, entity_mask;
    // The || chain runs left to right and stops at the first failure, so its order is the order of
    // the fields in the file. Every later step tests the flag first and reads nothing more after a
    // failure.
    int failed = get_gco_int(stream, &version) || get_gco_string(stream, &name) || get_gco_int(stream, &number) ||
                 get_gco_double(stream, &units) || get_gco_four_doubles(stream, extents) ||
                 get_gco_double(stream, &scale) || get_gco_int(stream, &view_count);
    if (!failed && view_count > 0) {
        failed = !gco_count_fits(stream, view_count, 1, 4);
        if (!failed) {
            view_ids.resize(static_cast<size_t>(view_count));
            failed = get_gco_ints(stream, view_count, view_ids.data());
        }
    }
    failed = failed || get_gco_int(stream, &layer_count);
    if (!failed && layer_count > 0) failed = get_mask(stream, layer_count, layer_mask);
    failed = failed || get_gco_int(stream, &entity_count);
    if (!failed && entity_count > 0) failed = get_mask(stream, entity_count, entity_mask);
    failed = failed || get_gco_int(stream, &created) || get_gco_int(stream, &modified);
    drawing* d = nullptr;
    if (!failed) {
        // An empty vector is passed as null together with its count, so a drawing without views or
        // masks gets null pointers.
        d = create_drawing(DRAWING_CREATE, name, number, units, extents[0], extents[1], extents[2], extents[3], scale,
                           view_count, view_ids.empty() ? nullptr : view_ids.data(), layer_count,
                           layer_mask.empty() ? nullptr : layer_mask.data(), entity_count,
                           entity_mask.empty() ? nullptr : entity_mask.data(), created, modified);
    }
    // Runs on success and on failure alike. The name is still null if the read never reached it,
    // and free accepts that.
    std::free(name);
    // A failed read and a failed creation both end here with the same message.
    if (!d) return body_read_failed("Error in creation of drawing object\n");
    *data = d;
    return 0;
}

// Writes the full version 3 layout in every case, also for a view without a display record, so the
// body never shrinks to an earlier version.
void put_view(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    view* v = static_cast<view*>(record);
    body_put_int(stream, VIEW_BODY_VERSION, status);
    body_put_string(stream, v->name, status);
    body_put_int(stream, v->number, status);
    body_put_int(stream, v->kind, status);
    // These four calls write 4 + 2 + 2 + 2 doubles, which get_view takes back as one run of ten.
    put_gco_four_doubles(stream, v->extents, status);
    put_gco_doubles(stream, 2, v->depth_limits, status);
    put_gco_doubles(stream, 2, v->scales, status);
    put_gco_doubles(stream, 2, v->offset, status);
    put_gco_matrix(stream, v->orient, status);
    body_put_int(stream, v->layer_mask_count, status);
    // The layer mask is tested with "!= 0" and the entity mask with "> 0". get_view uses the same
    // pair of tests, and each must change on both sides together.
    if (v->layer_mask_count != 0) put_mask(stream, v->layer_mask_count, v->layer_mask, status);
    body_put_int(stream, v->entity_mask_count, status);
    if (v->entity_mask_count > 0) put_mask(stream, v->entity_mask_count, v->entity_mask, status);
    body_put_int(stream, v->ext_flag, status);
    put_gco_point(stream, v->ext_values, status);
    // The display block has a fixed size in the file. The integers start at -1 and the reals at 0,
    // and these go out when the view has no display record; otherwise the record replaces them
    // all.
    view_display d;
    for (int32_t& x : d.values_a) x = -1;
    for (int32_t& x : d.values_b) x = -1;
    for (int32_t& x : d.values_c) x = -1;
    d.real_a = d.real_b = 0;
    if (v->display) d = *v->display;
    for (int32_t x : d.values_a) body_put_int(stream, x, status);
    body_put_double(stream, d.real_a, status);
    for (int32_t x : d.values_b) body_put_int(stream, x, status);
    body_put_double(stream, d.real_b, status);
    for (int32_t x : d.values_c) body_put_int(stream, x, status);
    // The flags belong to the view itself, so they are written as stored even when the display
    // record is absent.
    for (int32_t x : v->display_flags) body_put_int(stream, x, status);
}

// Reads the part common to all versions first, then the additions of versions 2 and 3, and finally
// picks the creation call that takes just the values the body held.
int get_view(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0, number = 0, kind = 0, layer_count = 0, entity_count = 0, ext_flag = 0;
    // The ten values are the extents at 0 to 3, the depth limits at 4 and 5, the scales at 6 and 7
    // and the offset at 8 and 9.
    double values[10] = {}, orient[9] = {}, ext_values[3] = {};
    char* name = nullptr;
    std::vector<uint16_t> layer_mask, entity_mask;
    view_display d = {};
    int32_t flags[3] = {};
    int failed = get_gco_int(stream, &version) || get_gco_string(stream, &name) || get_gco_int(stream, &number) ||
                 get_gco_int(stream, &kind) || get_gco_doubles(stream, 10, values) || get_gco_matrix(stream, orient) ||
                 get_gco_int(stream, &layer_count);
    if (!failed && layer_count != 0) failed = get_mask(stream, layer_count, layer_mask);
    failed = failed || get_gco_int(stream, &entity_count);
    if (!failed && entity_count > 0) failed = get_mask(stream, entity_count, entity_mask);
    // The additions are cumulative: a version 1 body ends after the entity mask, version 2 adds
    // one integer and a point, and version 3 adds 14 integers and 2 doubles after those. Reading
    // past the end of an older body would consume data that is not part of it.
    if (!failed && version >= 2) failed = get_gco_int(stream, &ext_flag) || get_gco_point(stream, ext_values);
    if (!failed && version >= 3) {
        failed = get_gco_ints(stream, 4, d.values_a) || get_gco_double(stream, &d.real_a) ||
                 get_gco_ints(stream, 4, d.values_b) || get_gco_double(stream, &d.real_b) ||
                 get_gco_ints(stream, 3, d.values_c) || get_gco_ints(stream, 3, flags);
    }
    view* v = nullptr;
    if (!failed) {
        const uint16_t* lm = layer_mask.empty() ? nullptr : layer_mask.data();
        const uint16_t* em = entity_mask.empty() ? nullptr : entity_mask.data();
        // The creation code and the argument list go together, so a value added to one call needs
        // the code that expects it. Versions above 3 take the last branch and are read with the
        // version 3 layout.
        if (version < 2) {
            v = create_view(VIEW_CREATE, name, number, kind, values[0], values[1], values[2], values[3], values[4],
                            values[5], values[6], values[7], values[8], values[9], orient, layer_count, lm,
                            entity_count, em);
        } else if (version == 2) {
            v = create_view(VIEW_CREATE_EXT, name, number, kind, values[0], values[1], values[2], values[3],
                            values[4], values[5], values[6], values[7], values[8], values[9], orient, layer_count, lm,
                            entity_count, em, ext_flag, ext_values[0], ext_values[1], ext_values[2]);
        } else {
            v = create_view(VIEW_CREATE_DISPLAY, name, number, kind, values[0], values[1], values[2], values[3],
                            values[4], values[5], values[6], values[7], values[8], values[9], orient, layer_count, lm,
                            entity_count, em, ext_flag, ext_values[0], ext_values[1], ext_values[2], d.values_a[0],
                            d.values_a[1], d.values_a[2], d.values_a[3], d.real_a, d.values_b[0], d.values_b[1],
                            d.values_b[2], d.values_b[3], d.real_b, d.values_c[0], d.values_c[1], d.values_c[2],
                            flags[0], flags[1], flags[2]);
        }
    }
    std::free(name);
    if (!v) return body_read_failed("Error in creation of view object\n");
    *data = v;
    return 0;
}

void put_espace(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    espace* e = static_cast<espace*>(record);
    body_put_int(stream, ESPACE_BODY_VERSION, status);
    body_put_string(stream, e->name, status);
    put_gco_point(stream, e->origin, status);
    put_gco_point(stream, e->scales, status);
    put_gco_matrix(stream, e->orient, status);
}

// The version is read only to move past it, as there is one layout for all bodies. A failed read
// returns without a message; only a failed creation prints one.
int get_espace(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0;
    char* name = nullptr;
    // Left unset because they are used only after every read has succeeded.
    double origin[3], scales[3], orient[9];
    if (get_gco_int(stream, &version) || get_gco_string(stream, &name) || get_gco_point(stream, origin) ||
        get_gco_point(stream, scales) || get_gco_matrix(stream, orient)) {
        // The name may already have been read when a later field fails, so this early exit has to
        // free it too.
        std::free(name);
        return -1;
    }
    espace* e = create_espace(ESPACE_CREATE, name, origin[0], origin[1], origin[2], scales[0], scales[1], scales[2],
                              orient);
    std::free(name);
    if (!e) return body_read_failed("Error in creation of espace object\n");
    *data = e;
    return 0;
}

// The bounds come last because get_view_3d reads them only from version 4 on; a further field
// would have to follow them.
void put_view_3d(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    view_3d* v = static_cast<view_3d*>(record);
    body_put_int(stream, VIEW_3D_BODY_VERSION, status);
    body_put_string(stream, v->name, status);
    put_gco_point(stream, v->origin, status);
    put_gco_point(stream, v->xvec, status);
    put_gco_point(stream, v->yvec, status);
    body_put_int(stream, v->proj_mode, status);
    body_put_double(stream, v->proj_value, status);
    body_put_int(stream, v->range_flag, status);
    put_gco_doubles(stream, 2, v->range, status);
    body_put_int(stream, v->depth_flag, status);
    body_put_double(stream, v->depth, status);
    put_gco_four_doubles(stream, v->bounds, status);
}

int get_view_3d(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0, proj_mode = 0, range_flag = 0, depth_flag = 0;
    char* name = nullptr;
    double origin[3], xvec[3], yvec[3], proj_value = 0, range[2] = {}, depth = 0;
    double bounds[4] = {-1000, 1000, -1000, 1000};   // what bodies before version 4 get
    int failed = get_gco_int(stream, &version) || get_gco_string(stream, &name) || get_gco_point(stream, origin) ||
                 get_gco_point(stream, xvec) || get_gco_point(stream, yvec) || get_gco_int(stream, &proj_mode) ||
                 get_gco_double(stream, &proj_value) || get_gco_int(stream, &range_flag) ||
                 get_gco_doubles(stream, 2, range) || get_gco_int(stream, &depth_flag) ||
                 get_gco_double(stream, &depth);
    // A version 3 body ends after the depth, so the bounds keep their starting values of -1000 and
    // 1000 on both axes.
    if (!failed && version >= 4) failed = get_gco_four_doubles(stream, bounds);
    view_3d* v = nullptr;
    if (!failed) {
        v = create_view_3d(VIEW_3D_CREATE_COPY, name, origin, xvec, yvec, proj_mode, proj_value, range_flag, range[0],
                           range[1], depth_flag, depth, bounds[0], bounds[1], bounds[2], bounds[3]);
        // The message is printed here, inside the branch, so it reports a failed creation only. A
        // failed read reaches the -1 below silently.
        if (!v) body_read_failed("Error in creation of view_3d object\n");
    }
    std::free(name);
    if (!v) return -1;
    *data = v;
    return 0;
}
