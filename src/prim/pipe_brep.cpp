/*
 * Checks a pipe primitive and builds the array of its solid, faces, edges and vertices from the
 * centre line. The centre line is classified first, which may turn strings in the caller's block
 * into pcurves; one outcome hands over to the toroidal road, the other cuts the pcurves into
 * Bezier segments. Those segments stay owned here while a callback makes one wall per radius for
 * the shared assembly step. Classifying has to come before splitting, because splitting accepts
 * pcurves only.
 */
#include "prim/pipe_brep.h"

#include "geom/eval/base/conic_to_pcurve.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/record_lifecycle.h"
#include "model/surface_records.h"
#include "prim/contour_pieces.h"
#include "prim/prim_entity_array.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Gives 0 for an id that is not positive or an entry with a negative he_id, no header or no data,
// so callers can test for a missing curve without touching its record.
int pipe_curve_type(gco_data* entries, int id)
{
    if (id <= 0 || entries[id].he_id < 0 || !entries[id].header || !entries[id].data) return 0;
    return entries[id].header->type;
}

// Replaces the string of entry id by a pcurve through its first section (header type 6).
void string_entry_to_pcurve(gco_data* entries, int id)
{
    pcurve* pc = nullptr;
    // On a failed conversion the string and its type stay as they were, and split_pipe_centre_line
    // later rejects the entry by that type.
    if (convert_string_to_pcurve(static_cast<const string*>(entries[id].data), &pc) != 0 || !pc) return;
    free_string(reinterpret_cast<string**>(&entries[id].data));
    entries[id].data = pc;
    entries[id].header->type = GCO_PCURVE;
}

// Owns the array and its pcurves, so each return after the split frees both.
struct segment_list {
    pcurve** items = nullptr;
    int n = 0;
    ~segment_list()
    {
        for (int i = 0; i < n; ++i)
            if (items[i]) free_pcurve(&items[i]);
        free(items);
    }
};

}  // namespace

int classify_pipe_centre_line(int count, const int32_t* ids, gco_data* entries)
{
    if (count == 1) {
        const int type = pipe_curve_type(entries, ids[0]);
        if (type == GCO_CONIC) return 1;
        if (type != GCO_STRING) return 0;
        // A string of more than two points is no straight tube: it follows the segment road.
        const string* s = static_cast<const string*>(entries[ids[0]].data);
        if (s->nsections >= 1 && s->sections[0].npoints == 2) return 1;
        string_entry_to_pcurve(entries, ids[0]);
        return 0;
    }
    int conics = 1;
    for (int i = 0; i < count; ++i) {
        // The type is read before the conversion, so a string still clears the flag, and the loop
        // runs to the end so that later strings are converted too.
        const int type = pipe_curve_type(entries, ids[i]);
        if (type == GCO_STRING) string_entry_to_pcurve(entries, ids[i]);
        if (type != GCO_CONIC) conics = 0;
    }
    return conics;
}

int split_pipe_centre_line(int count, const int32_t* ids, gco_data* entries, int* nseg, pcurve*** segments)
{
    *nseg = 0;
    *segments = nullptr;
    // The types are checked before the first trim, so an unsupported curve is reported before a
    // pcurve changes.
    for (int i = 0; i < count; ++i) {
        const int type = pipe_curve_type(entries, ids[i]);
        if (type != GCO_PCURVE) {
            print_error_msg("Error - unsupported curve for split contour");
            print_error_msg(" - type %d\n", type);
            return -1;
        }
    }
    std::vector<pcurve*> out;
    auto fail = [&out]() {
        for (pcurve*& c : out)
            if (c) free_pcurve(&c);
        return -1;
    };
    for (int i = 0; i < count; ++i)
        if (append_pcurve_bezier_pieces(reinterpret_cast<pcurve**>(&entries[ids[i]].data), &out) != 0) return fail();
    if (out.empty()) {
        print_error_msg("Error in conversion\n");
        return -1;
    }
    pcurve** arr = static_cast<pcurve**>(calloc(out.size(), sizeof(pcurve*)));
    if (!arr) {
        print_error_msg("Error in memory allocation\n");
        return fail();
    }
    for (size_t i = 0; i < out.size(); ++i) arr[i] = out[i];
    *nseg = (int)out.size();
    *segments = arr;
    return 0;
}

int create_ppipe_brep(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count)
{
    *out_count = 0;
    *out_items = nullptr;
    const psol* ps = static_cast<const psol*>(psol_entry.data);
    const ppipe* rec = ps ? static_cast<const ppipe*>(ps->sub) : nullptr;
    if (!rec || rec->ncurves < 1 || !rec->curves) {
        print_error_msg("Pipe primitive without centre-line curves\n");
        return -1;
    }
    // The inner radius param2 needs only to be finite, as pipe_wall_count takes an unusable one as
    // a single wall.
    if (!std::isfinite(rec->param1) || !(rec->param1 > 0.0) || !std::isfinite(rec->param2)) {
        print_error_msg("Pipe primitive radius %f is not positive\n", rec->param1);
        return -1;
    }
    for (int i = 0; i < rec->ncurves; ++i)
        if (pipe_curve_type(entries, rec->curves[i]) == 0) {
            print_error_msg("Pipe centre line curve %d is missing\n", rec->curves[i]);
            return -1;
        }
    // The tolerance test comes after this branch, so a toroidal pipe is not refused here for its
    // param3.
    if (classify_pipe_centre_line(rec->ncurves, rec->curves, entries) == 1)
        return create_toroidal_pipe_brep(psol_entry, entries, out_items, out_count);
    if (!std::isfinite(rec->param3) || !(rec->param3 > 0.0)) {
        print_error_msg("Pipe primitive tolerance %f is not positive\n", rec->param3);
        return -1;
    }
    segment_list segs;
    if (split_pipe_centre_line(rec->ncurves, rec->curves, entries, &segs.n, &segs.items) != 0) return -1;
    const int n = segs.n;
    gco_data* items = nullptr;
    int count = 0;
    auto wall = [&](double r, pipe_wall* w) { return make_pipe_wall_surfaces(rec, r, n, segs.items, w); };
    if (assemble_pipe_array(&psol_entry, n, wall, &items, &count) != 0) return -1;
    *out_count = count;
    *out_items = items;
    return 0;
}
