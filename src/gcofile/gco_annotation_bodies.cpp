// Bodies of the annotation and material entities. Readers collect the values first and
// make the record from them at the end, so a failed read leaves nothing behind; every
// count read from the file is checked against what the rest of the file can hold.
#include "gcofile/gco_annotation_bodies.h"

#include "gcofile/gco_body_helpers.h"
#include "gcofile/gco_dimension_bodies.h"
#include "model/annotation_records.h"
#include "model/gco_alloc.h"
#include "model/materials.h"
#include "model/message_printers.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Each writer puts its version number first in the body. The readers read that number to get past
// it and do not compare it with these constants.
const int TEXT_BODY_VERSION = 1;
const int XHATCH_BODY_VERSION = 1;
const int CST_BODY_VERSION = 1;
const int CONSTRAINT_BODY_VERSION = 8;
const int SKETCH_BODY_VERSION = 8;
const int EXPRESSION_BODY_VERSION = 8;
const int MATERIAL_BODY_VERSION = 4;
// Written as an int in place of a whole material parameter, or where the length of a material's
// name would stand.
const int32_t ABSENT_RECORD = -1;
const unsigned char ABSENT_BYTE = 0xff;   // each byte of a binary -1

// Turns the 0-for-success result into a bool, so that point reads can join the `ok && ...` chains
// below.
bool read_point(gco_file_stream* stream, double p[3]) { return get_gco_point(stream, p) == 0; }

}  // namespace

// ---- text ----

void put_text_params(gco_file_stream* stream, const text* t, int* status)
{
    // get_char_block reads these back purely by position, four chars and then seven doubles, into
    // chars[] and values[]. A field added or moved here has to be changed there as well.
    const text_params& p = t->params;
    body_put_char(stream, p.justification, status);
    body_put_char(stream, p.vjustification, status);
    body_put_char(stream, p.proportional, status);
    body_put_char(stream, p.mirror, status);
    body_put_double(stream, p.height, status);
    body_put_double(stream, p.thickness, status);
    body_put_double(stream, p.slant, status);
    body_put_double(stream, p.width, status);
    body_put_double(stream, p.base_angle, status);
    body_put_double(stream, p.line_spacing, status);
    body_put_double(stream, p.inter_char_spacing, status);
}

// Writes the text without a version number of its own; put_text puts that in front.
void put_char_block(gco_file_stream* stream, const text* t, int* status)
{
    if (!begin_body(t, status)) return;
    // Without a line array the count is 0 whatever nlines says, and a negative count is also
    // written as 0, so the count in the file agrees with the lines that follow.
    const int32_t nlines = t->string ? t->nlines : 0;
    body_put_int(stream, nlines < 0 ? 0 : nlines, status);
    for (int32_t i = 0; i < nlines && *status == 0; ++i) body_put_int_list(stream, t->string[i].nchars, t->string[i].gco_chars, status);
    put_gco_point(stream, t->origin, status);
    put_text_params(stream, t, status);
    put_gco_matrix(stream, &t->orient[0][0], status);
    body_put_int(stream, t->font_id, status);
    body_put_string(stream, t->font_name, status);
}

// Reads in the order put_char_block writes. The character arrays belong to `lines` until a
// finished text takes them over, so there is one place at the end that frees whatever was not
// handed on. A negative line count is treated as 0.
int get_char_block(gco_file_stream* stream, text** block)
{
    *block = nullptr;
    int32_t nlines = 0;
    std::vector<gco_char_line> lines;
    bool ok = get_gco_int(stream, &nlines) == 0;
    if (ok && nlines > 0) {
        // Each line has at least its own character count, one number or 4 bytes. A line count too
        // large for the rest of the file is refused here, before reserve allocates memory for it.
        ok = gco_count_fits(stream, nlines, 1, 4);
        if (ok) lines.reserve(static_cast<size_t>(nlines));
        for (int32_t i = 0; ok && i < nlines; ++i) {
            gco_char_line line = {0, nullptr};
            ok = get_gco_int(stream, &line.nchars) == 0 && body_get_int_array(stream, line.nchars, &line.gco_chars) == 0;
            if (ok) lines.push_back(line);
        }
    }
    double origin[3] = {}, orient[9] = {}, values[7] = {};
    char chars[4] = {};
    int32_t font_id = 0;
    char* font_name = nullptr;
    ok = ok && read_point(stream, origin);
    for (int i = 0; ok && i < 4; ++i) ok = get_gco_char(stream, &chars[i]) == 0;
    ok = ok && get_gco_doubles(stream, 7, values) == 0 && get_gco_matrix(stream, orient) == 0 &&
         get_gco_int(stream, &font_id) == 0 && get_gco_string(stream, &font_name) == 0;
    text* t = nullptr;
    if (ok) {
        // A font name over the limit draws a warning and the reading goes on.
        warn_if_text_cut(font_name, TEXT_FONT_NAME_LEN, "text font name");
        t = create_text(TEXT_CREATE, nlines > 0 ? nlines : 0, origin[0], origin[1], origin[2], chars[0], chars[1],
                        chars[2], chars[3], values[0], values[1], values[2], values[3], values[4], values[5], values[6],
                        font_id, font_name);
    }
    if (t && !lines.empty()) {
        t->string = static_cast<gco_char_line*>(gco_calloc(lines.size(), sizeof(gco_char_line)));
        if (t->string) {
            // The copied structs carry their gco_chars pointers along, so the arrays now belong to
            // the text. Clearing `lines` keeps the loop below from freeing them a second time. If
            // the allocation failed, `lines` is still full and that loop releases them.
            std::memcpy(t->string, lines.data(), lines.size() * sizeof(gco_char_line));
            lines.clear();
        } else {
            // The code below relies on t being null after this call: that is what turns the lack
            // of memory into a reported failure.
            free_text(&t);
        }
    }
    // create_text is given no orientation, so the nine values are set on the finished record.
    if (t) std::memcpy(t->orient, orient, sizeof t->orient);
    for (gco_char_line& line : lines) std::free(line.gco_chars);
    std::free(font_name);
    if (!t) return body_read_failed("Error in creation of text object\n");
    *block = t;
    return 0;
}

void put_text(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    body_put_int(stream, TEXT_BODY_VERSION, status);
    put_char_block(stream, static_cast<const text*>(record), status);
}

int get_text(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0;
    // A failure here returns -1 without a message, while get_char_block reports its own failures.
    if (get_gco_int(stream, &version) != 0) return -1;
    text* t = nullptr;
    if (get_char_block(stream, &t) != 0) return -1;
    *data = t;
    return 0;
}

// ---- cross hatch ----

void put_xhatch(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    const xhatch* x = static_cast<const xhatch*>(record);
    body_put_int(stream, XHATCH_BODY_VERSION, status);
    // The fixed type code goes into the file, not the record's own type field. get_xhatch stores
    // whatever number it finds in this place.
    body_put_int(stream, GCO_XHATCH, status);
    body_put_int(stream, x->hatch_type, status);
    body_put_int_list(stream, x->nbnds, x->nbnd_graphics, status);
    // A missing array is written as a count of 0, so that the reader does not expect elements that
    // were not written. The lines below follow the same rule.
    const int32_t ngraphics = x->graphics && x->ngraphics > 0 ? x->ngraphics : 0;
    body_put_int(stream, ngraphics, status);
    for (int32_t i = 0; i < ngraphics; ++i) put_dimension2_graphic(stream, x->graphics[i], status);
    body_put_int_list(stream, x->nents, x->ent_list, status);
    body_put_double(stream, x->angle, status);
    body_put_double(stream, x->offset, status);
    body_put_double(stream, x->tolerance, status);
    const int32_t nlines = x->lines && x->nlines > 0 ? x->nlines : 0;
    body_put_int(stream, nlines, status);
    for (int32_t i = 0; i < nlines; ++i) {
        // An empty slot is written as four zeros. Leaving it out would make the file hold fewer
        // lines than the count just written, and the reader would take later data for lines.
        static const xhatch_line none = {{0, 0}, {0, 0}};
        const xhatch_line* l = x->lines[i] ? x->lines[i] : &none;
        // The line's second pair of doubles follows start directly, so four doubles from start[0]
        // cover both ends. get_xhatch relies on the same layout.
        put_gco_four_doubles(stream, &l->start[0], status);
    }
}

// Fills a fresh record in place instead of collecting the values first. Each count is stored only
// after its array exists, so the counts and arrays agree whenever a failure sends the half-read
// record to free_xhatch. The local n is reused for all four counts.
int get_xhatch(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    xhatch* x = create_xhatch(0);
    if (!x) return -1;
    int32_t version = 0, type = 0, n = 0;
    bool ok = get_gco_int(stream, &version) == 0 && get_gco_int(stream, &type) == 0 &&
              get_gco_int(stream, &x->hatch_type) == 0 && get_gco_int(stream, &n) == 0 &&
              body_get_int_array(stream, n, &x->nbnd_graphics) == 0;
    if (ok) {
        x->type = type;
        x->nbnds = n;
        ok = get_gco_int(stream, &n) == 0;
    }
    if (ok && n > 0) {
        ok = gco_count_fits(stream, n, 1, 4);
        // The slots start out null. If the third of five graphics fails, ngraphics is already 5
        // and the last two slots are still null when the record is freed.
        if (ok) x->graphics = static_cast<dimension2_graphic**>(gco_calloc(static_cast<size_t>(n), sizeof(dimension2_graphic*)));
        ok = ok && x->graphics;
        if (ok) x->ngraphics = n;
        for (int32_t i = 0; ok && i < n; ++i) ok = get_dimension2_graphic(stream, &x->graphics[i]) == 0;
    }
    ok = ok && get_gco_int(stream, &n) == 0 && body_get_int_array(stream, n, &x->ent_list) == 0;
    if (ok) {
        x->nents = n;
        ok = get_gco_double(stream, &x->angle) == 0 && get_gco_double(stream, &x->offset) == 0 &&
             get_gco_double(stream, &x->tolerance) == 0 && get_gco_int(stream, &n) == 0;
    }
    if (ok && n > 0) {
        // A line takes four numbers, 4 * 8 = 32 bytes in binary.
        ok = gco_count_fits(stream, n, 4, 32);
        if (ok) x->lines = static_cast<xhatch_line**>(gco_calloc(static_cast<size_t>(n), sizeof(xhatch_line*)));
        ok = ok && x->lines;
        if (ok) x->nlines = n;
        for (int32_t i = 0; ok && i < n; ++i) {
            x->lines[i] = static_cast<xhatch_line*>(gco_malloc(sizeof(xhatch_line)));
            ok = x->lines[i] && get_gco_four_doubles(stream, &x->lines[i]->start[0]) == 0;
        }
    }
    if (!ok) {
        free_xhatch(&x);
        return -1;
    }
    *data = x;
    return 0;
}

// ---- cst ----

void put_cst(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    const cst* c = static_cast<const cst*>(record);
    // With no item array the count is written as 0 and no items follow.
    const int16_t nitems = c->items && c->nitems > 0 ? c->nitems : 0;
    body_put_int(stream, CST_BODY_VERSION, status);
    body_put_short(stream, nitems, status);
    body_put_short(stream, c->flags, status);
    for (int i = 0; i < nitems && *status == 0; ++i) {
        const cst_item& item = c->items[i];
        put_gco_point(stream, item.point, status);
        body_put_short(stream, item.minor_code, status);
        body_put_short(stream, item.code, status);
        // The file does not say how many extra points an item has: writer and reader both derive
        // it from the item's code. Missing points must therefore be written as zeros, since
        // skipping them would shift everything after them. The same holds for the extra value
        // below.
        const int m = cst_extra_point_count(item.code);
        for (int k = 0; k < m; ++k) {
            static const double zero[3] = {0, 0, 0};
            put_gco_point(stream, item.extra_points ? item.extra_points + 3 * k : zero, status);
        }
        if (cst_has_extra_value(item.code)) body_put_double(stream, item.extra_value ? *item.extra_value : 0.0, status);
    }
}

int get_cst(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    // Zeroed memory leaves items null and nitems 0 until the list is read, so the failure path can
    // pass the record to free_cst at any stage.
    cst* c = static_cast<cst*>(gco_calloc(1, sizeof(cst)));
    if (!c) {
        print_gco_error(GCO_ERR_NO_MEMORY, "get_cst");
        body_read_failed("Error in creation of cst object\n");
        return -1;
    }
    c->type = GCO_CST;
    int32_t version = 0;
    int16_t nitems = 0;
    bool ok = get_gco_int(stream, &version) == 0 && get_gco_short(stream, &nitems) == 0 &&
              get_gco_short(stream, &c->flags) == 0;
    if (ok && nitems > 0) {
        // An item has at least three doubles and two shorts, which is five numbers or 3 * 8 + 2 *
        // 2 = 28 bytes. Extra points and the extra value come on top, so this is a lower bound.
        ok = gco_count_fits(stream, nitems, 5, 28);
        if (ok) c->items = static_cast<cst_item*>(gco_calloc(static_cast<size_t>(nitems), sizeof(cst_item)));
        ok = ok && c->items;
        // Set once the zeroed array exists and before its items are filled, so that a failure in
        // the middle of the list still leaves the count and the array in agreement.
        if (ok) c->nitems = nitems;
        for (int i = 0; ok && i < nitems; ++i) {
            cst_item& item = c->items[i];
            ok = read_point(stream, item.point) && get_gco_short(stream, &item.minor_code) == 0 &&
                 get_gco_short(stream, &item.code) == 0;
            // The code decides what follows in the file, so it is consulted only after it has been
            // read. It has to precede the extra data for the same reason.
            const int m = ok ? cst_extra_point_count(item.code) : 0;
            if (ok && m > 0) {
                item.extra_points = static_cast<double*>(gco_malloc(sizeof(double) * 3 * static_cast<size_t>(m)));
                ok = item.extra_points && get_gco_doubles(stream, 3 * m, item.extra_points) == 0;
            }
            if (ok && cst_has_extra_value(item.code)) {
                item.extra_value = static_cast<double*>(gco_malloc(sizeof(double)));
                ok = item.extra_value && get_gco_double(stream, item.extra_value) == 0;
            }
        }
    }
    if (!ok) {
        free_cst(&c);
        body_read_failed("Error in creation of cst object\n");
        return -1;
    }
    *data = c;
    return 0;
}

// ---- sketch constraint ----

void put_constraint_geometry(gco_file_stream* stream, const constraint_geometry* g, int* status)
{
    // A missing geometry is written at full size with zeros, as this layout has no mark for
    // absence. It comes back as an ordinary geometry whose values are all zero.
    static const constraint_geometry none = {0, 0, 0, 0, {0, 0, 0}, 0};
    if (!g) g = &none;
    body_put_int(stream, g->code1, status);
    body_put_int(stream, g->code2, status);
    body_put_int(stream, g->code3, status);
    body_put_int(stream, g->code4, status);
    put_gco_point(stream, g->point, status);
    body_put_double(stream, g->value, status);
}

int get_constraint_geometry(gco_file_stream* stream, constraint_geometry** g)
{
    *g = nullptr;
    int32_t codes[4] = {};
    double point[3] = {}, value = 0;
    bool ok = get_gco_ints(stream, 4, codes) == 0 && read_point(stream, point) && get_gco_double(stream, &value) == 0;
    if (ok) *g = create_constraint_geometry(CONSTRAINT_CREATE, codes[0], codes[1], codes[2], codes[3], point, value);
    // *g is still null after a failed read as well as after a failed creation, so one test reports
    // both.
    if (!*g) return body_read_failed("Error in creation of constraint geometry object\n");
    return 0;
}

void put_constraint(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    const gco_constraint* c = static_cast<const gco_constraint*>(record);
    // A missing array gives a count of 0. A null slot within the array is still counted, because
    // put_constraint_geometry writes zeros for it.
    const int32_t n = c->geometry && c->ngeometry > 0 ? c->ngeometry : 0;
    body_put_int(stream, CONSTRAINT_BODY_VERSION, status);
    body_put_int(stream, c->constraint_type, status);
    body_put_int(stream, n, status);
    for (int32_t i = 0; i < n; ++i) put_constraint_geometry(stream, c->geometry[i], status);
}

int get_constraint(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0, type = 0, n = 0;
    bool ok = get_gco_int(stream, &version) == 0 && get_gco_int(stream, &type) == 0 && get_gco_int(stream, &n) == 0;
    std::vector<constraint_geometry*> geometry;
    // A geometry in binary is four ints and four doubles: 4 * 4 + 4 * 8 = 48 bytes.
    ok = ok && body_get_records(stream, n, 6, 48, get_constraint_geometry, geometry);
    gco_constraint* c = nullptr;
    if (ok) c = create_gco_constraint(CONSTRAINT_CREATE, type, n > 0 ? n : 0, geometry.data());
    // The collected geometries are released whether or not the constraint was made, unlike the
    // parameters in get_material, which the new record adopts. A geometry is made of plain
    // numbers, so a simple free is enough.
    for (constraint_geometry* g : geometry) std::free(g);
    if (!c) return body_read_failed("Error in creation of constraint object\n");
    *data = c;
    return 0;
}

// ---- sketch ----

void put_sketch(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    const sketch* s = static_cast<const sketch*>(record);
    body_put_int(stream, SKETCH_BODY_VERSION, status);
    // These three points are nine doubles in a row, and get_sketch reads them in one go as a
    // matrix: elements 0 to 2 are the origin, 3 to 5 the x axis and 6 to 8 the y axis.
    put_gco_point(stream, s->origin, status);
    put_gco_point(stream, s->x_axis, status);
    put_gco_point(stream, s->y_axis, status);
    body_put_int_list(stream, s->nlist1, s->list1, status);
    body_put_int_list(stream, s->nlist2, s->list2, status);
    // list3a and list3b share one count. If either is missing, the count is 0 and neither is
    // written, since a single list would be read back as the start of the other.
    const int32_t n3 = s->list3a && s->list3b && s->nlist3 > 0 ? s->nlist3 : 0;
    body_put_int(stream, n3, status);
    body_put_ints(stream, n3, s->list3a, status);
    body_put_ints(stream, n3, s->list3b, status);
    body_put_int_list(stream, s->nlist4, s->list4, status);
}

int get_sketch(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0, n1 = 0, n2 = 0, n3 = 0, n4 = 0;
    double points[9] = {};
    std::vector<int32_t> l1, l2, l3a, l3b, l4;
    // The chain stops at the first failure, so no list is read with a length that was not itself
    // read. n3 is read once and sizes two lists, in the order put_sketch wrote them.
    bool ok = get_gco_int(stream, &version) == 0 && get_gco_matrix(stream, points) == 0 &&
              get_gco_int(stream, &n1) == 0 && body_get_ints(stream, n1, l1) == 0 && get_gco_int(stream, &n2) == 0 &&
              body_get_ints(stream, n2, l2) == 0 && get_gco_int(stream, &n3) == 0 &&
              body_get_ints(stream, n3, l3a) == 0 && body_get_ints(stream, n3, l3b) == 0 &&
              get_gco_int(stream, &n4) == 0 && body_get_ints(stream, n4, l4) == 0;
    sketch* s = nullptr;
    if (ok)
        s = create_sketch(SKETCH_CREATE, points, n1, l1.data(), n2, l2.data(), n3, l3a.data(), l3b.data(), n4, l4.data());
    // Catches failed reads and failed creation alike. The lists are vectors and release themselves
    // on both paths.
    if (!s) return body_read_failed("Error in creation of sketch object\n");
    *data = s;
    return 0;
}

// ---- expression ----

void put_expression(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    const expression* e = static_cast<const expression*>(record);
    body_put_int(stream, EXPRESSION_BODY_VERSION, status);
    body_put_int(stream, e->expression_type, status);
    body_put_string(stream, e->text, status);
    // get_expression reads these three doubles with a single call, so they must stay together and
    // in this order.
    body_put_double(stream, e->value1, status);
    body_put_double(stream, e->value2, status);
    body_put_double(stream, e->value3, status);
}

int get_expression(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0, type = 0;
    char* text_value = nullptr;
    double values[3] = {};
    bool ok = get_gco_int(stream, &version) == 0 && get_gco_int(stream, &type) == 0 &&
              get_gco_string(stream, &text_value) == 0 && get_gco_doubles(stream, 3, values) == 0;
    // After a failed read no record is attempted and e is null, which shares the message below
    // with a failed creation.
    expression* e = ok ? create_expression(EXPRESSION_CREATE, type, text_value, values[0], values[1], values[2]) : nullptr;
    // Null until the string has been read, so this is correct on each path, including a failure
    // before the string.
    std::free(text_value);
    if (!e) return body_read_failed("Error in creation of expression object\n");
    *data = e;
    return 0;
}

// ---- material ----

void put_material_parameter(gco_file_stream* stream, const material_parameter* p, int* status)
{
    // put_material passes the empty slots of its lists here. Writing a mark for them keeps the
    // list's count right and the later parameters at their index.
    if (!p) {
        body_put_int(stream, ABSENT_RECORD, status);
        return;
    }
    // A format without values carries its count only (the reader makes no slots for it).
    const bool valued = std::strchr("csifdt", p->format) != nullptr && p->format != '\0';
    // The values are written only if there is an array, a positive count and a format that carries
    // values.
    const int16_t n = p->item && p->numitems > 0 && valued ? p->numitems : 0;
    body_put_char(stream, p->unknown, status);
    body_put_int(stream, p->type, status);
    body_put_string(stream, p->ctype, status);
    body_put_char(stream, p->format, status);
    // For a format with values the count matches what follows: format 'd' with 5 items but no
    // array writes 0. For a format without values the record's own count is kept: 5 items of
    // format 'x' write 5 and nothing after it, and get_material_parameter restores numitems = 5
    // with no slots.
    body_put_short(stream, p->numitems > 0 && valued ? n : p->numitems, status);
    for (int i = 0; i < n && *status == 0; ++i) {
        const attribute_value& v = p->item[i];
        switch (p->format) {
            case 'c': body_put_char(stream, v.c, status); break;
            case 's': body_put_short(stream, v.s, status); break;
            case 'i': body_put_int(stream, v.i, status); break;
            // A float goes into the file as a double, and the reader narrows it back.
            case 'f': body_put_double(stream, static_cast<double>(v.f), status); break;
            case 'd': body_put_double(stream, v.d, status); break;
            case 't': body_put_string(stream, v.t, status); break;
            default: break;
        }
    }
}

int get_material_parameter(gco_file_stream* stream, material_parameter** out)
{
    *out = nullptr;
    char unknown = 0;
    if (get_gco_char(stream, &unknown) != 0) return -1;
    if (static_cast<unsigned char>(unknown) == ABSENT_BYTE) {
        // The writer's form of an absent parameter is the int -1: one number in a text file,
        // four 0xff bytes in a binary one.
        if (!stream->text_mode) {
            // One of the four bytes has been consumed already, so three remain. If one of them is
            // not 0xff, the read fails.
            for (int i = 0; i < 3; ++i) {
                char more = 0;
                if (get_gco_char(stream, &more) != 0 || static_cast<unsigned char>(more) != ABSENT_BYTE) return -1;
            }
        }
        // *out stays null while the result is 0, so an absent parameter counts as a successful
        // read and get_parameter_list gets a null entry.
        return 0;
    }
    material_parameter* p = create_material_parameter(0);
    if (!p) return body_read_failed("Error in creation of material_parameter object\n");
    p->unknown = unknown;
    // Drops the ctype the new parameter came with before the string read below overwrites the
    // pointer. Setting it to null matters when the read of type fails first: the clean-up would
    // otherwise free the same memory again.
    std::free(p->ctype);
    p->ctype = nullptr;
    int16_t n = 0;
    bool ok = get_gco_int(stream, &p->type) == 0 && get_gco_string(stream, &p->ctype) == 0 &&
              get_gco_char(stream, &p->format) == 0 && get_gco_short(stream, &n) == 0;
    // Items of a format the file carries no values for keep their count but get no slots:
    // the count alone would size an allocation that nothing in the file bounds.
    if (ok && n > 0 && (std::strchr("csifdt", p->format) == nullptr || p->format == '\0')) {
        p->numitems = n;
        // With n at 0 the block below is skipped. It would otherwise take whatever comes next in
        // the file for values.
        n = 0;
    }
    if (ok && n > 0) {
        // The smallest value is a char, one byte in binary, so this bound fits each of the
        // formats.
        ok = gco_count_fits(stream, n, 1, 1);
        // Zeroed slots matter for format 't': if a string in the middle fails, the ones after it
        // are still null when the parameter is freed.
        if (ok) p->item = static_cast<attribute_value*>(gco_calloc(static_cast<size_t>(n), sizeof(attribute_value)));
        ok = ok && p->item;
        if (ok) p->numitems = n;
        for (int i = 0; ok && i < n; ++i) {
            attribute_value& v = p->item[i];
            switch (p->format) {
                case 'c': ok = get_gco_char(stream, &v.c) == 0; break;
                case 's': ok = get_gco_short(stream, &v.s) == 0; break;
                case 'i': ok = get_gco_int(stream, &v.i) == 0; break;
                case 'f': {
                    // Read at the width the file holds and narrowed afterwards; reading straight
                    // into v.f would not match the eight bytes written.
                    double d = 0;
                    ok = get_gco_double(stream, &d) == 0;
                    v.f = static_cast<float>(d);
                    break;
                }
                case 'd': ok = get_gco_double(stream, &v.d) == 0; break;
                case 't': ok = get_gco_string(stream, &v.t) == 0; break;
                default: break;
            }
        }
    }
    if (!ok) {
        free_material_parameter(&p);
        return -1;
    }
    *out = p;
    return 0;
}

void put_material(gco_file_stream* stream, void* record, int* status)
{
    // Checks only the status and does not turn away a null record, because a null material has a
    // written form here: the version followed by -1.
    if (*status != 0) return;
    const material* m = static_cast<const material*>(record);
    body_put_int(stream, MATERIAL_BODY_VERSION, status);
    if (!m) {
        body_put_int(stream, ABSENT_RECORD, status);
        return;
    }
    body_put_string(stream, m->name, status);
    body_put_string(stream, m->family, status);
    body_put_short(stream, m->type, status);
    // Empty slots count too, since put_material_parameter writes a mark for them. The render list
    // below works the same way.
    const int32_t na = m->analysis && m->num_analysis_parameters > 0 ? m->num_analysis_parameters : 0;
    body_put_int(stream, na, status);
    for (int32_t i = 0; i < na; ++i) put_material_parameter(stream, m->analysis[i], status);
    const int32_t nr = m->render && m->num_render_parameters > 0 ? m->num_render_parameters : 0;
    body_put_int(stream, nr, status);
    for (int32_t i = 0; i < nr; ++i) put_material_parameter(stream, m->render[i], status);
}

namespace {

// Reads a count and that many parameters (absent ones as null entries) into `list`.
bool get_parameter_list(gco_file_stream* stream, std::vector<material_parameter*>& list)
{
    int32_t n = 0;
    if (get_gco_int(stream, &n) != 0) return false;
    // Whatever `list` holds after a failure is left to the caller, which frees both of its lists
    // at the end.
    return body_get_records(stream, n, 2, 4, get_material_parameter, list);
}

}  // namespace

int get_material(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0, name_length = 0;
    // The length of the name is read apart from its characters because this number may be the mark
    // of an absent material. get_gco_string_chars is then given the length already read.
    if (get_gco_int(stream, &version) != 0 || get_gco_int(stream, &name_length) != 0) return -1;
    // The writer's form of an absent material: the version, then -1 where the name's length
    // goes. It reads as an empty material, so that the live entry still holds a record.
    if (name_length == ABSENT_RECORD) {
        material* empty = create_material(0, nullptr, nullptr, 0, 0, nullptr, 0, nullptr);
        if (!empty) return body_read_failed("Error in creation of material object\n");
        *data = empty;
        return 0;
    }
    char* name = nullptr;
    char* family = nullptr;
    int16_t type = 0;
    std::vector<material_parameter*> analysis, render;
    bool ok = get_gco_string_chars(stream, name_length, &name) == 0 && get_gco_string(stream, &family) == 0 &&
              get_gco_short(stream, &type) == 0 && get_parameter_list(stream, analysis) &&
              get_parameter_list(stream, render);
    material* m = nullptr;
    if (ok) {
        // In this mode the new material takes over the parameters themselves. Clearing both lists
        // keeps the loops below from freeing what it now owns; if creation fails, the lists are
        // still full and the loops release them.
        m = create_material(MATERIAL_CREATE_ADOPT, name, family, type, static_cast<int>(analysis.size()),
                            analysis.data(), static_cast<int>(render.size()), render.data());
        if (m) {
            analysis.clear();
            render.clear();
        } else {
            // Reports only a failed creation. A failed read comes here with m null too, but skips
            // this block and returns -1 after the clean-up.
            body_read_failed("Error in creation of material object\n");
        }
    }
    for (material_parameter* p : analysis) free_material_parameter(&p);
    for (material_parameter* p : render) free_material_parameter(&p);
    // The two strings are not adopted with the parameters: they are released here on success and
    // failure alike, and are null if they were not reached.
    std::free(name);
    std::free(family);
    if (!m) return -1;
    *data = m;
    return 0;
}
