// put_gco_file: the file header, one entity frame per entry, the optional facet section
// and the closing report. The file is always closed once opened; a write that produced
// nothing usable leaves no file behind.
#include "gcofile/gco_file.h"
#include "gcofile/gco_layout.h"

#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/run_results.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Codes 1, 2 and 3 make put_gco_file set units_factor to 1.0, 25.4 or 1000.0; with any other code
// the factor keeps the value it already has.
int gco_units_code = 0;
// Nonzero makes put_gco_file append the facet section after the last entity frame.
int gco_facet_output = 0;
int gco_write_debug_level = 0;

namespace {

// PUTGCODEBUG has to exceed this base, and the excess becomes the level: 20003 gives 3, while
// 20000 or less gives 0.
const int PUTGCODEBUG_BASE = 20000;
const int FACET_SECTION_VERSION = 1;
const int FACET_BLOCK_VERSION = 1;
const double FACET_TOL_MIN = 1e-8;       // below this (per unit) the default is taken
const double FACET_TOL_DEFAULT = 0.1;    // millimetres
const int FACET_MODE_COARSE = 1;
const int FACET_INDEX_LIMIT = 32767;     // largest point index a facet loop can carry

// Both pointers must be set through set_gco_facet_generator before a facet section can hold
// blocks; with either one null, make_facet_blocks fails.
gco_count_fsurfs_fn facet_count_fn = nullptr;
gco_fill_fsurfs_fn facet_fill_fn = nullptr;

// Stands in for an entry that has no header, since write_entity_frame reads the header's type
// without testing the pointer. Returns null when the allocation fails.
entity_header* new_placeholder_header()
{
    entity_header* header = static_cast<entity_header*>(gco_calloc(1, sizeof(entity_header)));
    if (!header) return nullptr;
    header->type = 0;
    header->layer = 0;
    header->space_flag = 'm';
    header->header_extra = 0;
    header->flag_a = 'y';
    header->visible = 'y';
    header->state = 'g';
    return header;
}

// The result is either a literal or the caller's buffer, so it must not be used after the buffer
// has gone.
const char* unsupported_type_text(int type, char* buffer, size_t size)
{
    if (type == GCO_DESIGN_INSTANCE) return "Design Instance";
    if (type == GCO_COMPLEX) return "Complex";
    std::snprintf(buffer, size, "type %d", type);
    return buffer;
}

void read_debug_level()
{
    // Reset on each write, so that a level from an earlier call does not linger when the variable
    // is now unset, too small or not a number (atoi then gives 0).
    gco_write_debug_level = 0;
    const char* value = std::getenv("PUTGCODEBUG");
    if (!value) return;
    int v = std::atoi(value);
    if (v > PUTGCODEBUG_BASE) {
        print_screen_msg("DEBUG put gco debug level %d\n", v);
        print_debug_msg("DEBUG put gco debug level %d\n", v);
        gco_write_debug_level = v - PUTGCODEBUG_BASE;
    }
}

// Raises the run's write-failure count; the exporter-failure markers -999 and -998 (and
// any other negative marker) keep their value, since they select their own confirm codes.
void raise_error_count()
{
    if (error_count >= 0) ++error_count;
}

// Writes one entry in the fixed order of marker, id, mark, header, relations, attributes and body.
// The header must not be null. A failure at any step ends up in status, which stops the entry loop
// in put_gco_file.
void write_entity_frame(gco_file_stream* stream, gco_data* items, int i, int* status)
{
    gco_data* entry = &items[i];
    if (put_gco_marker(stream, i) || put_gco_int(stream, entry->he_id) || put_gco_int(stream, entry->mark)) {
        *status = -1;
        return;
    }
    put_gco_header_block(stream, entry->header, status);
    put_gco_relations_block(stream, entry->relations, status);
    put_gco_attributes_block(stream, entry->attributes, status);
    if (stream->text_mode && *status == 0 && end_gco_line(stream)) *status = -1;
    if (*status == 0) {
        // The header's type alone picks the body writer. This is why put_gco_file can drop a body
        // by showing a header of type 0; a type with no writer gets a frame without a body.
        gco_body_writer writer = find_gco_body_writer(entry->header->type);
        if (writer) writer(stream, entry->data, status);
    }
    if (stream->text_mode && *status == 0 && end_gco_line(stream)) *status = -1;
}

void write_facet_section(gco_file_stream* stream, gco_data* items, int count, int* status)
{
    // The limits are in millimetres and facet_tol is in model units, hence the division. With a
    // factor of 25.4, a tolerance below about 3.9e-10 is replaced by 0.1 / 25.4, about 0.0039. The
    // global itself is changed, so the new value stays after this write.
    if (facet_tol < FACET_TOL_MIN / units_factor)
        facet_tol = units_factor > 0 ? FACET_TOL_DEFAULT / units_factor : FACET_TOL_DEFAULT;
    ogl_fsurf** blocks = nullptr;
    int number = 0;
    // When no blocks can be made, the section is still written with a block count of 0, and status
    // records the failure without replacing an earlier error value.
    if (make_facet_blocks(items, count, &blocks, &number) != 0) {
        if (*status == 0) *status = -1;
        number = 0;
    }
    if (stream->text_mode && end_gco_line(stream)) *status = -1;
    char magic[] = "QNL OGL ";
    if (put_gco_string(stream, magic) || put_gco_int(stream, FACET_SECTION_VERSION) || put_gco_int(stream, number))
        *status = -1;
    if (number > 0) {
        print_write_msg("Writing %d facetted surfaces data to file\n", number);
        for (int b = 0; b < number; ++b) put_facet_block(stream, blocks[b], status);
    }
    free_facet_blocks(blocks, number);
}

}  // namespace

void set_gco_facet_generator(gco_count_fsurfs_fn count_fn, gco_fill_fsurfs_fn fill_fn)
{
    facet_count_fn = count_fn;
    facet_fill_fn = fill_fn;
}

// Frees what each block holds, then the block, then the array. Null entries are skipped, and
// number may be less than the array's length when only the first blocks were made.
void free_facet_blocks(ogl_fsurf** blocks, int number)
{
    if (!blocks) return;
    for (int b = 0; b < number; ++b) {
        if (!blocks[b]) continue;
        free_ogl_fsurf(blocks[b]);
        std::free(blocks[b]);
    }
    std::free(blocks);
}

// On success the caller owns the array and releases it with free_facet_blocks. When the generator
// counts no surfaces the result is 0 with a null array; on failure it is -1, also with a null
// array and a number of 0.
int make_facet_blocks(gco_data* items, int count, ogl_fsurf*** blocks, int* number)
{
    *blocks = nullptr;
    *number = 0;
    // The entity frames are already written when put_gco_file gets here, so the file carries the
    // marks the caller had set, not these.
    for (int i = 0; i < count; ++i) items[i].mark = -1;
    if (!facet_count_fn || !facet_fill_fn) {
        print_error_msg("Error - no facet generator for the facet section\n");
        return -1;
    }
    int k = facet_count_fn(items, count);
    if (k <= 0) return 0;
    // Two blocks are made for each one counted, so a count of 3 gives 6 blocks, and that doubled
    // number is what the section header states.
    int n = 2 * k;
    ogl_fsurf** made = static_cast<ogl_fsurf**>(gco_calloc(static_cast<size_t>(n), sizeof(ogl_fsurf*)));
    if (!made) {
        print_error_msg("Error - cannot allocate ogl_fsurfs array\n");
        return -1;
    }
    for (int b = 0; b < n; ++b) {
        made[b] = static_cast<ogl_fsurf*>(gco_malloc(sizeof(ogl_fsurf)));
        if (!made[b]) {
            print_error_msg("Error - cannot allocate ogl_fsurfs block\n");
            // Only blocks 0 to b - 1 exist at this point, so b is the number to free.
            free_facet_blocks(made, b);
            return -1;
        }
        // Initialised before the generator sees it, because a failed fill hands every block to
        // free_ogl_fsurf, whether it was filled or not.
        init_ogl_fsurf(made[b]);
    }
    if (facet_fill_fn(items, count, FACET_MODE_COARSE, made, n) != 0) {
        free_facet_blocks(made, n);
        return -1;
    }
    *blocks = made;
    *number = n;
    return 0;
}

// Writes the version and both counts, then all points (three doubles each), all uv pairs and
// finally the facets. Nothing is written once status is nonzero.
void put_facet_block(gco_file_stream* stream, const ogl_fsurf* block, int* status)
{
    if (!block || *status != 0) return;
    if (block->npoints > FACET_INDEX_LIMIT) {
        // Point indices travel as 16-bit values: a larger block would be written with cut
        // indices, so it is reported and written empty.
        print_error_msg("Error - facet block of %d points exceeds the facet section's limit of %d points - written empty\n",
                        block->npoints, FACET_INDEX_LIMIT);
        if (put_gco_int(stream, FACET_BLOCK_VERSION) || put_gco_int(stream, 0) || put_gco_int(stream, 0)) *status = -1;
        return;
    }
    if (put_gco_int(stream, FACET_BLOCK_VERSION) || put_gco_int(stream, block->npoints) ||
        put_gco_int(stream, block->nfacets)) {
        *status = -1;
        return;
    }
    for (int p = 0; p < block->npoints && *status == 0; ++p) {
        if (stream->text_mode && end_gco_line(stream)) *status = -1;
        put_gco_point(stream, block->points + 3 * p, status);
    }
    for (int p = 0; p < block->npoints && *status == 0; ++p) {
        if (stream->text_mode && end_gco_line(stream)) *status = -1;
        put_gco_doubles(stream, 2, block->uv + 2 * p, status);
    }
    for (int f = 0; f < block->nfacets && *status == 0; ++f) {
        const ogl_facet& facet = block->facets[f];
        if (stream->text_mode && end_gco_line(stream)) *status = -1;
        put_gco_point(stream, facet.normal, status);
        if (*status == 0 && put_gco_int(stream, facet.nloops)) *status = -1;
        // The loops array is flat: each loop is its length followed by that many point indices.
        // For {4,0,1,2,3,3,5,6,7}, pos goes 0, 5, 9 and loop_points ends at 7.
        int pos = 0, loop_points = 0;
        for (int l = 0; l < facet.nloops && *status == 0; ++l) {
            int k = facet.loops[pos];
            if (put_gco_int(stream, k)) *status = -1;
            // Point indices travel as 16-bit values (cut to their low 16 bits).
            for (int j = 1; j <= k && *status == 0; ++j)
                if (put_gco_short(stream, static_cast<int16_t>(facet.loops[pos + j] & 0xffff))) *status = -1;
            pos += k + 1;
            loop_points += k > 0 ? k : 0;
        }
        if (*status == 0 && put_gco_int(stream, facet.face_id)) *status = -1;
        // Vertex normals go by loop position, not by block point: a point used in two loops has
        // two normals. With 7 loop points, 21 doubles are written.
        if (facet.vertex_normals && loop_points > 0)
            put_gco_doubles(stream, 3 * loop_points, facet.vertex_normals, status);
    }
}

// Returns 1 when the entry can be written as it stands. A missing header gives 0 without a
// message, and type 0 passes only with one of the two dead redundant ids; only a nonzero type
// without a body writer is reported.
int check_gco_entity_supported(gco_data* items, int index)
{
    entity_header* header = items[index].header;
    if (!header) return 0;
    int type = header->type;
    if (type == 0) return (items[index].he_id == GCO_DEAD_REDUNDANT_VERTEX || items[index].he_id == GCO_DEAD_REDUNDANT_EDGE) ? 1 : 0;
    if (find_gco_body_writer(type)) return 1;
    char buffer[32];
    print_error_msg("Unsupported entity id %d - %s\n", index, unsupported_type_text(type, buffer, sizeof buffer));
    return 0;
}

// In viewer mode the outcome goes out as text lines; otherwise it becomes a footer code. A
// processed count above 1 separates a partly written part from one that failed at its first entry.
void report_gco_write_result(const char* path, int status, int processed, int omitted)
{
    const char* errors_line = " \n  Write errors found - see progress file\n \n";
    if (viewer_mode) {
        const char* rule = "  *******************************************\n";
        if (status != 0) {
            std::fputs(errors_line, stderr);
            const char* line = processed > 1 ? "  RZF write failure during part output\n"
                                             : "  Failure to write entities to RZF file\n";
            std::fputs(line, stderr);
            print_error_msg("%s", line);
            if (processed > 1) {
                std::fputs("  Not all of part has been output\n", stderr);
                print_error_msg("  Not all of part has been output\n");
            }
            return;
        }
        std::fputs(rule, stderr);
        print_footer_msg("%s", rule);
        if (omitted > 0) {
            std::fputs(errors_line, stderr);
            std::fputs("  *       Model processed  with omissions   *\n", stderr);
            print_footer_msg("  *       Model processed with omissions    *\n");
        } else {
            std::fputs("  *   Model successfully processed          *\n", stderr);
            print_footer_msg("  *   Model successfully processed          *\n");
        }
        std::fputs(rule, stderr);
        print_footer_msg("%s", rule);
        return;
    }
    int code = FOOTER_CREATED;
    if (status != 0) {
        std::fputs(errors_line, stderr);
        code = processed > 1 ? FOOTER_INCOMPLETE : FOOTER_NO_DATA;
    } else if (omitted > 0) {
        // Omitted entities give the incomplete footer although status is 0 and put_gco_file still
        // returns success.
        std::fputs(errors_line, stderr);
        code = FOOTER_INCOMPLETE;
    }
    // Quiet suppresses only the footer; the error line above has already gone to stderr.
    if (!quiet) print_result_footer("RZF", "", path ? path : "", 1, code);
}

int put_gco_file(const char* path, int mode, gco_data* items, int count)
{
    // The factor has to be settled first: it is written into the file header and later scales the
    // facet tolerance.
    if (gco_units_code == 1) units_factor = 1.0;
    else if (gco_units_code == 2) units_factor = 25.4;
    else if (gco_units_code == 3) units_factor = 1000.0;
    read_debug_level();

    int status = 0, processed = 0, omitted = 0;
    if (!items || count <= 0) {
        // Nothing to write: no file is made at all.
        status = -1;
        raise_error_count();
        report_gco_write_result(path, status, 0, 0);
        return status;
    }
    gco_file_stream stream;
    if (open_gco_file_write(path, mode, &stream) != 0) {
        status = -1;
        raise_error_count();
        report_gco_write_result(path, status, 0, 0);
        return status;
    }
    if (put_gco_int(&stream, GCO_FILE_VERSION) || put_gco_int(&stream, count) || put_gco_double(&stream, units_factor))
        status = -1;
    if (stream.text_mode && status == 0 && end_gco_line(&stream)) status = -1;

    for (int i = 0; i < count && status == 0; ++i) {
        // Counted before the entry is written, so a failure in the first entry reports 1, which
        // the report treats as no data, and a failure in the third reports 3, an incomplete part.
        processed = i + 1;
        prefetch_gco_entry(items, count, i);
        gco_data* entry = &items[i];
        if (!entry->header) {
            // The new header stays in the caller's entry after the write.
            entry->header = new_placeholder_header();
            if (!entry->header) {
                status = -1;
                break;
            }
        } else if (!check_gco_entity_supported(items, i) && entry->header->type != 0) {
            // Written as type 0 without a body. The caller's header changes only when the
            // entry holds no record, so that its record can still be freed by its type.
            ++omitted;
            if (!entry->data) {
                entry->header->type = 0;
            } else {
                // This copy lives only inside this block, so the caller's header must be put back
                // before the loop moves on; otherwise the entry would point to a dead local.
                entity_header placeholder = *entry->header;
                placeholder.type = 0;
                entity_header* own = entry->header;
                entry->header = &placeholder;
                write_entity_frame(&stream, items, i, &status);
                entry->header = own;
                continue;
            }
        }
        write_entity_frame(&stream, items, i, &status);
    }
    // Runs even when the entity loop stopped early; put_facet_block then skips its data because
    // status is already set.
    if (gco_facet_output) write_facet_section(&stream, items, count, &status);
    // A failed close counts as a failed write, so it comes before the error count and the report.
    // The count goes up at most once per file, however many steps failed.
    if (close_gco_file_write(&stream) != 0) status = -1;
    if (status != 0) raise_error_count();
    report_gco_write_result(path, status, processed, omitted);
    return status == 0 ? 0 : -1;
}
