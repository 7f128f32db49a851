// Bodies of the assembly entities: detail and group (one body), ditto, design, and the
// composite curve. An absent detail or ditto record is written as an empty one.
#include "gcofile/gco_bodies.h"

#include "gcofile/gco_body_helpers.h"
#include "model/assembly_records.h"
#include "model/message_printers.h"

#include <cstdlib>
#include <vector>

namespace {

// Each writer puts its version first, then any count or id that tells its reader how much follows.
// Each reader takes the same fields in the same order into locals and sets *data only once the
// create call has returned a record, so a failed read leaves *data null. The readers consume the
// version without branching on it, so a changed layout needs a branch there as well as a new
// number.
const int DETAIL_BODY_VERSION = 3;
const int DITTO_BODY_VERSION = 3;
const int DESIGN_BODY_VERSION = 1;
const int COMP_CRV_BODY_VERSION = 9;
const int TRANSFORM_VALUES = 12;

int read_ints(gco_file_stream* stream, int32_t n, std::vector<int32_t>& values)
{
    // The count comes from the file, so it is checked against the stream before it sizes an
    // allocation. The vector gets one element more than n, which keeps data() usable for n = 0.
    // Callers must pass on n, not size(): n = 3 gives four elements, the last a 0 that was not
    // read.
    if (n < 0 || !gco_count_fits(stream, n, 1, 4)) return -1;
    values.assign(static_cast<size_t>(n) + 1, 0);
    return get_gco_ints(stream, n, values.data());
}

}  // namespace

void put_detail(gco_file_stream* stream, void* record, int* status)
{
    if (*status != 0) return;
    const detail* d = static_cast<const detail*>(record);
    // A null record, null items or a count below 1 gives n = 0, which also keeps the loop from
    // touching d. Items {5, 9} are written as 3, 2, 5, 9.
    int32_t n = d && d->items && d->num_ents > 0 ? d->num_ents : 0;
    body_put_int(stream, DETAIL_BODY_VERSION, status);
    body_put_int(stream, n, status);
    for (int i = 0; i < n; ++i) body_put_int(stream, d->items[i], status);
}

int get_detail(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0, n = 0;
    std::vector<int32_t> members;
    if (get_gco_int(stream, &version) || get_gco_int(stream, &n)) return -1;
    // A negative member count has no members after it; it reads as an empty detail, so that
    // the live entry still holds a record.
    if (n < 0) n = 0;
    if (read_ints(stream, n, members)) return -1;
    detail* d = create_detail(DETAIL_MEMBERS, n, members.data());
    if (!d) return body_read_failed("Error in creation of detail object\n");
    *data = d;
    return 0;
}

void put_ditto(gco_file_stream* stream, void* record, int* status)
{
    if (*status != 0) return;
    const ditto* d = static_cast<const ditto*>(record);
    int32_t detail_id = d && d->detail_id >= 0 ? d->detail_id : -1;
    body_put_int(stream, DITTO_BODY_VERSION, status);
    body_put_int(stream, detail_id, status);
    // detail_id is also -1 for a null record, so this return guards the uses of d below. The
    // reader skips scale and transform on the same negative id.
    if (detail_id < 0) return;
    body_put_double(stream, d->scale, status);
    put_gco_doubles(stream, TRANSFORM_VALUES, d->transform, status);
}

int get_ditto(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0, detail_id = 0;
    double scale = 0, transform[TRANSFORM_VALUES] = {};
    if (get_gco_int(stream, &version) || get_gco_int(stream, &detail_id)) return -1;
    // A ditto without a detail keeps a record (detail_id -1), so its live entry has data.
    if (detail_id >= 0 && (get_gco_double(stream, &scale) || get_gco_doubles(stream, TRANSFORM_VALUES, transform)))
        return -1;
    ditto* d = create_ditto(DITTO_TRANSFORM, detail_id < 0 ? -1 : detail_id, scale, transform);
    if (!d) return body_read_failed("Error in creation of ditto object\n");
    *data = d;
    return 0;
}

void put_design(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    design* d = static_cast<design*>(record);
    body_put_int(stream, DESIGN_BODY_VERSION, status);
    // The string and char writers return their failure instead of taking status, so it is folded
    // in by hand, and the guard stops a field from following a failed one.
    if (*status == 0 && put_gco_string(stream, d->name)) *status = -1;
    if (*status == 0 && put_gco_char(stream, static_cast<char>(d->code))) *status = -1;
    body_put_int(stream, d->creation_date, status);
    body_put_int(stream, d->last_modification_date, status);
    body_put_double(stream, d->units, status);
}

int get_design(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0, created = 0, modified = 0;
    char* name = nullptr;
    char code = 0;
    double units = 0;
    design* d = nullptr;
    // The chain reads in file order and stops at the first failure with d still null, so a failed
    // read and a failed create share one exit. The name is freed on both paths, after
    // create_design has used it; freeing a null name does nothing.
    if (!get_gco_int(stream, &version) && !get_gco_string(stream, &name) && !get_gco_char(stream, &code) &&
        !get_gco_int(stream, &created) && !get_gco_int(stream, &modified) && !get_gco_double(stream, &units))
        d = create_design(DESIGN_FIELDS, name, static_cast<int>(code), created, modified, units);
    std::free(name);
    if (!d) return -1;
    *data = d;
    return 0;
}

void put_comp_crv(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    const comp_crv* c = static_cast<const comp_crv*>(record);
    int n = c->curves && c->senses && c->curve_data ? c->ncurves : 0;
    body_put_int(stream, COMP_CRV_BODY_VERSION, status);
    body_put_int(stream, n, status);
    // The arrays go out whole, one after another, not member by member: two curves give 9, 2, both
    // curves, both senses, both curve_data values, then the flag and the value.
    for (int i = 0; i < n; ++i) body_put_int(stream, c->curves[i], status);
    for (int i = 0; i < n; ++i) body_put_int(stream, c->senses[i], status);
    for (int i = 0; i < n; ++i) body_put_int(stream, c->curve_data[i], status);
    body_put_int(stream, c->comp_flag, status);
    body_put_double(stream, c->comp_value, status);
}

int get_comp_crv(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0, n = 0, flag = 0;
    double value = 0;
    std::vector<int32_t> curves, senses, curve_data;
    if (get_gco_int(stream, &version) || get_gco_int(stream, &n) || n <= 0 || read_ints(stream, n, curves) ||
        read_ints(stream, n, senses) || read_ints(stream, n, curve_data) || get_gco_int(stream, &flag) ||
        get_gco_double(stream, &value))
        return -1;
    comp_crv* c = create_comp_crv(COMP_CRV_MEMBERS, n, curves.data(), senses.data(), curve_data.data(), flag, value);
    if (!c) return body_read_failed("Error in creation of comp_crv object\n");
    *data = c;
    return 0;
}
