// Create, copy and free of the annotation records: text, cross hatch, cst, sketch
// constraint, sketch and expression. Copies are deep; a failed copy releases what it made.
#include "model/annotation_records.h"

#include "model/entity_header.h"
#include "model/gco_alloc.h"
#include "model/record_arrays.h"
#include "model/record_lifecycle.h"
#include "model/vector_helpers.h"

#include <cstdlib>
#include <cstring>

namespace {

// Manages heap records that own their arrays, with a create, copy and free step for most kinds.
// Text, constraint and sketch copies, and those of expressions with text, go back through the
// create function in its create mode; hatch and cst copies fill a fresh record themselves. Modes
// -1 and 0 give a record without caller data. The free functions take the address of the caller's
// pointer and null it, so a second call does nothing. Pointer arrays are allocated zeroed and the
// failure paths depend on that: a half-filled copy goes through the ordinary free function.
const double DEFAULT_TEXT_HEIGHT = 4.0;
const double DEFAULT_TEXT_THICKNESS = 1.0;
const double DEFAULT_TEXT_WIDTH = 2.5;
const double DEFAULT_LINE_SPACING = 1.5;
// The three constants split a cst code: 100 is taken off a code that reaches it, and a remainder
// above 9 loses a further 10 before the test for an extra value.
const int CST_POINT_CODE_BASE = 100;
const int CST_EXTRA_POINT_LIMIT = 9;
const int CST_EXTRA_VALUE_OFFSET = 10;

}  // namespace

// ---- text ----

text* create_text(int mode, int nlines, double x, double y, double z, char justification, char vjustification,
                  char proportional, char mirror, double height, double thickness, double slant, double width,
                  double base_angle, double line_spacing, double inter_char_spacing, int font_id,
                  const char* font_name)
{
    text* record = new_record<text>("create_text", GCO_TEXT);
    if (!record) return nullptr;
    // Only the low 16 bits of the mode count, so 65535 selects the -1 defaults.
    switch (static_cast<int16_t>(mode)) {
        case -1:
            record->params.justification = 'l';
            record->params.vjustification = 'b';
            record->params.mirror = 'n';
            record->params.height = DEFAULT_TEXT_HEIGHT;
            record->params.thickness = DEFAULT_TEXT_THICKNESS;
            record->params.width = DEFAULT_TEXT_WIDTH;
            record->params.line_spacing = DEFAULT_LINE_SPACING;
            set_identity_orient(record->orient);
            break;
        // Mode 0 hands the record back as new_record left it, without even the identity
        // orientation that the two filled modes set.
        case 0:
            break;
        case TEXT_CREATE:
            // Only the line count is taken here. The string array is left for the caller to
            // allocate and must then hold this many entries, because free_text walks nlines of
            // them.
            record->nlines = nlines;
            record->origin[0] = x;
            record->origin[1] = y;
            record->origin[2] = z;
            record->params = text_params{justification, vjustification, proportional, mirror, height,
                                         thickness,     slant,          width,        base_angle, line_spacing,
                                         inter_char_spacing};
            set_identity_orient(record->orient);
            record->font_id = font_id;
            store_fixed_text(record->font_name, TEXT_FONT_NAME_LEN, font_name);
            break;
        default:
            // An unknown mode is reported but still yields a record, which the caller has to free.
            print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_text");
            break;
    }
    return record;
}

void free_text(text** address)
{
    if (!address || !*address) return;
    text* record = *address;
    // A record may have a line count and no string array, as one fresh from create_text does; the
    // loop must then be skipped.
    if (record->string) {
        for (int i = 0; i < record->nlines; ++i) std::free(record->string[i].gco_chars);
        std::free(record->string);
    }
    std::free(record);
    *address = nullptr;
}

// Takes everything but the lines and the orientation through create_text, then adds those two
// itself. The result shares no line text with the source.
text* copy_text(text** address)
{
    if (require_gco_object(GCO_TEXT, address, "copy_text") != 0) return nullptr;
    const text* src = *address;
    const text_params& p = src->params;
    text* copy = create_text(TEXT_CREATE, src->nlines, src->origin[0], src->origin[1], src->origin[2],
                             p.justification, p.vjustification, p.proportional, p.mirror, p.height, p.thickness,
                             p.slant, p.width, p.base_angle, p.line_spacing, p.inter_char_spacing, src->font_id,
                             src->font_name);
    bool failed = copy == nullptr;
    if (copy && src->string && src->nlines > 0) {
        // The array must start zeroed because free_text walks all nlines entries after a failure.
        // If the third of five lines cannot be copied, the last two still hold null, which free
        // ignores.
        copy->string = static_cast<gco_char_line*>(gco_calloc(static_cast<size_t>(src->nlines), sizeof(gco_char_line)));
        if (!copy->string) failed = true;
        for (int i = 0; !failed && i < src->nlines; ++i) {
            copy->string[i].nchars = src->string[i].nchars;
            copy->string[i].gco_chars = copy_optional_ints(src->string[i].gco_chars, src->string[i].nchars, &failed);
        }
    } else if (copy) {
        // create_text has already taken over the source's count, so a source with 3 lines but no
        // array must be set back to 0 here. Otherwise the copy would announce lines it does not
        // have.
        copy->nlines = src->string ? src->nlines : 0;
    }
    if (failed) {
        // This also covers a failed create_text: the pointer is then null and free_text returns at
        // once.
        free_text(&copy);
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_text");
        return nullptr;
    }
    // create_text has set the identity orientation, so the source's own can only be put in
    // afterwards.
    std::memcpy(copy->orient, src->orient, sizeof copy->orient);
    return copy;
}

// ---- cross hatch ----

xhatch* create_xhatch(int mode)
{
    xhatch* record = new_record<xhatch>("create_xhatch", GCO_XHATCH);
    if (!record) return nullptr;
    // Both valid modes differ only in the hatch type they set. Any other mode is reported, and the
    // record is still returned.
    switch (static_cast<int16_t>(mode)) {
        case -1: record->hatch_type = XHATCH_DEFAULT_TYPE; break;
        case 0: record->hatch_type = XHATCH_EMPTY_TYPE; break;
        default: print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_xhatch"); break;
    }
    return record;
}

void free_xhatch(xhatch** address)
{
    if (!address || !*address) return;
    xhatch* record = *address;
    std::free(record->nbnd_graphics);
    if (record->graphics) {
        for (int i = 0; i < record->ngraphics; ++i) free_dimension2_graphic(&record->graphics[i]);
        std::free(record->graphics);
    }
    std::free(record->ent_list);
    if (record->lines) {
        // Slots may be null, since copy_xhatch keeps empty source slots and may stop part way
        // through the array.
        for (int i = 0; i < record->nlines; ++i) std::free(record->lines[i]);
        std::free(record->lines);
    }
    std::free(record);
    *address = nullptr;
}

// Fills an empty record field by field and gathers failures in one flag, so that everything made
// so far is released in a single place at the end. Null input gives null without an error report.
xhatch* copy_xhatch(xhatch** address)
{
    if (!address || !*address) return nullptr;
    const xhatch* src = *address;
    xhatch* copy = create_xhatch(0);
    if (!copy) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_xhatch");
        return nullptr;
    }
    copy->type = src->type;
    copy->hatch_type = src->hatch_type;
    copy->angle = src->angle;
    copy->offset = src->offset;
    copy->tolerance = src->tolerance;
    bool failed = false;
    copy->nbnds = src->nbnds;
    // Both list copies share the flag and it is tested only after the second, which relies on
    // copy_optional_ints raising it and never clearing it.
    copy->nbnd_graphics = copy_optional_ints(src->nbnd_graphics, src->nbnds, &failed);
    copy->nents = src->nents;
    copy->ent_list = copy_optional_ints(src->ent_list, src->nents, &failed);
    if (!failed && src->graphics && src->ngraphics > 0) {
        copy->graphics = static_cast<dimension2_graphic**>(
            gco_calloc(static_cast<size_t>(src->ngraphics), sizeof(dimension2_graphic*)));
        if (copy->graphics) {
            // The count is taken over only together with a real array, so a source with a count
            // but no array does not pass that count on. It is set before the loop so that
            // free_xhatch reaches the graphics already copied.
            copy->ngraphics = src->ngraphics;
            for (int i = 0; !failed && i < src->ngraphics; ++i) {
                dimension2_graphic* g = src->graphics[i];
                // An empty source slot stays empty and is no failure; only a null result for an
                // existing graphic is. The address passed is that of the local pointer, not of the
                // source's slot.
                if (g && !(copy->graphics[i] = copy_dimension2_graphic(&g))) failed = true;
            }
        } else {
            failed = true;
        }
    }
    if (!failed && src->lines && src->nlines > 0) {
        copy->lines = static_cast<xhatch_line**>(gco_calloc(static_cast<size_t>(src->nlines), sizeof(xhatch_line*)));
        if (copy->lines) {
            copy->nlines = src->nlines;
            for (int i = 0; !failed && i < src->nlines; ++i) {
                if (!src->lines[i]) continue;
                copy->lines[i] = static_cast<xhatch_line*>(gco_malloc(sizeof(xhatch_line)));
                // A hatch line is copied by plain assignment, matching the single free per line in
                // free_xhatch.
                if (copy->lines[i]) *copy->lines[i] = *src->lines[i];
                else failed = true;
            }
        } else {
            failed = true;
        }
    }
    if (failed) {
        free_xhatch(&copy);
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_xhatch");
        return nullptr;
    }
    return copy;
}

// ---- cst ----

namespace {

// Takes the 100 offset off a code that has it: 112 becomes 12, while 7 stays 7.
int cst_reduced_code(int code) { return code >= CST_POINT_CODE_BASE ? code - CST_POINT_CODE_BASE : code; }

// Items that were never filled hold null pointers, which free ignores; copy_cst depends on this
// when it fails part way.
void release_cst_items(cst_item* items, int n)
{
    if (!items) return;
    for (int i = 0; i < n; ++i) {
        std::free(items[i].extra_points);
        std::free(items[i].extra_value);
    }
    std::free(items);
}

}  // namespace

// Number of extra points an item carries, from 0 to 2: one for a code of 100 or more and one for a
// remainder above 9. So 5 gives 0, 12 and 105 give 1, and 112 gives 2. The limit itself is
// excluded: 9 gives 0 and 10 gives 1.
int cst_extra_point_count(int code)
{
    int n = cst_reduced_code(code);
    return (code >= CST_POINT_CODE_BASE ? 1 : 0) + (n > CST_EXTRA_POINT_LIMIT ? 1 : 0);
}

// Tells whether an item carries an extra value: something positive must remain once both offsets
// are gone. Codes 0, 10, 100 and 110 have none, while 3, 13, 103 and 113 each have one.
int cst_has_extra_value(int code)
{
    int n = cst_reduced_code(code);
    int n2 = n > CST_EXTRA_POINT_LIMIT ? n - CST_EXTRA_VALUE_OFFSET : n;
    return n2 > 0 ? 1 : 0;
}

void free_cst(cst** address)
{
    if (!address || !*address) return;
    release_cst_items((*address)->items, (*address)->nitems);
    std::free(*address);
    *address = nullptr;
}

cst* copy_cst(cst** address)
{
    if (!address || !*address) return nullptr;
    const cst* src = *address;
    cst* copy = new_record<cst>("copy_cst", GCO_CST);
    if (!copy) return nullptr;
    copy->flags = src->flags;
    if (src->items && src->nitems > 0) {
        copy->items = static_cast<cst_item*>(gco_calloc(static_cast<size_t>(src->nitems), sizeof(cst_item)));
        if (!copy->items) {
            // A plain free is enough here because the copy does not own any items yet.
            std::free(copy);
            return nullptr;
        }
        // The count must be in place before the loop, since free_cst uses it to find the items
        // already copied when a later one fails.
        copy->nitems = src->nitems;
        for (int i = 0; i < src->nitems; ++i) {
            const cst_item& s = src->items[i];
            cst_item& d = copy->items[i];
            d.code = s.code;
            d.minor_code = s.minor_code;
            std::memcpy(d.point, s.point, sizeof d.point);
            // The code decides which extras are copied: an array on an item whose code calls for
            // none is left behind. An expected array that is missing in the source stays null in
            // the copy and is no failure.
            int m = cst_extra_point_count(s.code);
            bool failed = false;
            if (m > 0 && s.extra_points) {
                // Each point takes three doubles, so code 112 with its two points needs six.
                d.extra_points = static_cast<double*>(gco_malloc(sizeof(double) * 3 * static_cast<size_t>(m)));
                if (d.extra_points) std::memcpy(d.extra_points, s.extra_points, sizeof(double) * 3 * m);
                else failed = true;
            }
            if (!failed && cst_has_extra_value(s.code) && s.extra_value) {
                d.extra_value = static_cast<double*>(gco_malloc(sizeof(double)));
                if (d.extra_value) *d.extra_value = *s.extra_value;
                else failed = true;
            }
            if (failed) {
                free_cst(&copy);
                return nullptr;
            }
        }
    }
    return copy;
}

// ---- sketch constraint ----

constraint_geometry* create_constraint_geometry(int mode, int code1, int code2, int code3, int code4,
                                                const double* point, double value)
{
    const int16_t m = static_cast<int16_t>(mode);
    // Checked before anything is allocated, so the early return has nothing to release.
    if (m == CONSTRAINT_CREATE && !point) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_constraint_geometry");
        return nullptr;
    }
    constraint_geometry* g = new_record<constraint_geometry>("create_constraint_geometry");
    if (!g) return nullptr;
    if (m == CONSTRAINT_CREATE) {
        *g = constraint_geometry{code1, code2, code3, code4, {point[0], point[1], point[2]}, value};
    } else if (m != 0 && m != -1) {
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_constraint_geometry");
    }
    return g;
}

void free_gco_constraint(gco_constraint** address)
{
    if (!address || !*address) return;
    gco_constraint* record = *address;
    if (record->geometry) {
        // Geometry entries own nothing further, so one free for each slot is enough.
        for (int i = 0; i < record->ngeometry; ++i) free_and_null(reinterpret_cast<void**>(&record->geometry[i]));
        std::free(record->geometry);
    }
    std::free(record);
    *address = nullptr;
}

// Copies each geometry entry into the record, so the caller keeps its own array and entries. A
// null entry is kept as a null slot at the same index.
gco_constraint* create_gco_constraint(int mode, int constraint_type, int ngeometry,
                                      constraint_geometry* const* geometry)
{
    const int16_t m = static_cast<int16_t>(mode);
    if (m == CONSTRAINT_CREATE && ngeometry >= 1 && !geometry) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_gco_constraint");
        return nullptr;
    }
    gco_constraint* record = new_record<gco_constraint>("create_gco_constraint", GCO_CONSTRAINT);
    if (!record) return nullptr;
    if (m == 0 || m == -1) return record;
    if (m != CONSTRAINT_CREATE) {
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_gco_constraint");
        return record;
    }
    record->constraint_type = constraint_type;
    if (ngeometry >= 1) {
        record->geometry =
            static_cast<constraint_geometry**>(gco_calloc(static_cast<size_t>(ngeometry), sizeof(constraint_geometry*)));
        bool failed = record->geometry == nullptr;
        // Set before the entries are copied so that free_gco_constraint can release those already
        // made; the zeroed slots after them are null.
        if (!failed) record->ngeometry = ngeometry;
        for (int i = 0; !failed && i < ngeometry; ++i) {
            const constraint_geometry* s = geometry[i];
            if (!s) continue;
            record->geometry[i] =
                create_constraint_geometry(CONSTRAINT_CREATE, s->code1, s->code2, s->code3, s->code4, s->point, s->value);
            failed = record->geometry[i] == nullptr;
        }
        if (failed) {
            free_gco_constraint(&record);
            print_gco_error(GCO_ERR_NO_MEMORY, "create_gco_constraint");
            return nullptr;
        }
    } else {
        // A count of zero or below is stored as given, with no array behind it.
        record->ngeometry = ngeometry;
    }
    return record;
}

gco_constraint* copy_constraint(gco_constraint** address)
{
    if (!address || !*address || (*address)->type != GCO_CONSTRAINT) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_constraint");
        return nullptr;
    }
    const gco_constraint* src = *address;
    // A missing array is passed with a count of 0, because create_gco_constraint refuses a null
    // array when the count is 1 or more.
    return create_gco_constraint(CONSTRAINT_CREATE, src->constraint_type, src->geometry ? src->ngeometry : 0,
                                 src->geometry);
}

// ---- sketch ----

void free_sketch(sketch** address)
{
    if (!address || !*address) return;
    sketch* record = *address;
    std::free(record->list1);
    std::free(record->list2);
    std::free(record->list3a);
    std::free(record->list3b);
    std::free(record->list4);
    std::free(record);
    *address = nullptr;
}

// In create mode, points holds nine doubles: the origin, then the x axis, then the y axis. The
// lists are copied, so the caller keeps its own.
sketch* create_sketch(int mode, const double* points, int nlist1, const int32_t* list1, int nlist2,
                      const int32_t* list2, int nlist3, const int32_t* list3a, const int32_t* list3b, int nlist4,
                      const int32_t* list4)
{
    const int16_t m = static_cast<int16_t>(mode);
    // A list may be null only when its count is not positive. list3a and list3b run in parallel
    // under the one count nlist3, so both are needed.
    if (m == SKETCH_CREATE && (!points || (nlist1 > 0 && !list1) || (nlist2 > 0 && !list2) ||
                               (nlist3 > 0 && (!list3a || !list3b)) || (nlist4 > 0 && !list4))) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_sketch");
        return nullptr;
    }
    sketch* record = new_record<sketch>("create_sketch", GCO_SKETCH);
    if (!record) return nullptr;
    // Set ahead of the mode checks, so that a record returned without caller data still has unit
    // axes; create mode overwrites them below.
    record->x_axis[0] = 1.0;
    record->y_axis[1] = 1.0;
    if (m == 0 || m == -1) return record;
    if (m != SKETCH_CREATE) {
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_sketch");
        return record;
    }
    std::memcpy(record->origin, points, sizeof record->origin);
    std::memcpy(record->x_axis, points + 3, sizeof record->x_axis);
    std::memcpy(record->y_axis, points + 6, sizeof record->y_axis);
    bool failed = false;
    record->list1 = copy_optional_ints(list1, nlist1, &failed);
    record->list2 = copy_optional_ints(list2, nlist2, &failed);
    record->list3a = copy_optional_ints(list3a, nlist3, &failed);
    record->list3b = copy_optional_ints(list3b, nlist3, &failed);
    record->list4 = copy_optional_ints(list4, nlist4, &failed);
    // One test after all five copies is enough: free_sketch frees the lists without using their
    // counts, which are stored only after this point.
    if (failed) {
        free_sketch(&record);
        print_gco_error(GCO_ERR_NO_MEMORY, "create_sketch");
        return nullptr;
    }
    record->nlist1 = nlist1;
    record->nlist2 = nlist2;
    record->nlist3 = nlist3;
    record->nlist4 = nlist4;
    return record;
}

sketch* copy_sketch(sketch** address)
{
    if (!address || !*address || (*address)->type != GCO_SKETCH) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_sketch");
        return nullptr;
    }
    const sketch* s = *address;
    // Packs the three vectors in the order create_sketch unpacks them: origin at 0, x axis at 3, y
    // axis at 6.
    double points[9];
    std::memcpy(points, s->origin, sizeof s->origin);
    std::memcpy(points + 3, s->x_axis, sizeof s->x_axis);
    std::memcpy(points + 6, s->y_axis, sizeof s->y_axis);
    // A list whose array is missing is copied as empty rather than refused.
    return create_sketch(SKETCH_CREATE, points, s->list1 ? s->nlist1 : 0, s->list1, s->list2 ? s->nlist2 : 0,
                         s->list2, (s->list3a && s->list3b) ? s->nlist3 : 0, s->list3a, s->list3b,
                         s->list4 ? s->nlist4 : 0, s->list4);
}

// ---- expression ----

expression* create_expression(int mode, int expression_type, const char* text, double value1, double value2,
                              double value3)
{
    const int16_t m = static_cast<int16_t>(mode);
    if (m == EXPRESSION_CREATE && !text) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_expression");
        return nullptr;
    }
    expression* record = new_record<expression>("create_expression", GCO_EXPRESSION);
    if (!record) return nullptr;
    if (m == 0 || m == -1) return record;
    if (m != EXPRESSION_CREATE) {
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_expression");
        return record;
    }
    // The record owns a duplicate of the text, so the caller's string may go away afterwards.
    record->text = gco_strdup(text);
    if (!record->text) {
        // Without its text the record owns nothing else, so a plain free releases it completely.
        std::free(record);
        print_gco_error(GCO_ERR_NO_MEMORY, "create_expression");
        return nullptr;
    }
    record->expression_type = expression_type;
    record->value1 = value1;
    record->value2 = value2;
    record->value3 = value3;
    return record;
}

expression* copy_expression(expression** address)
{
    if (!address || !*address || (*address)->type != GCO_EXPRESSION) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_expression");
        return nullptr;
    }
    const expression* s = *address;
    // Create mode refuses a null text, so this case starts from a mode 0 record and sets the
    // numbers by hand.
    if (!s->text) {
        // An expression without text copies as one without text, its numbers kept.
        expression* copy = create_expression(0, 0, nullptr, 0, 0, 0);
        if (copy) {
            copy->expression_type = s->expression_type;
            copy->value1 = s->value1;
            copy->value2 = s->value2;
            copy->value3 = s->value3;
        }
        return copy;
    }
    return create_expression(EXPRESSION_CREATE, s->expression_type, s->text, s->value1, s->value2, s->value3);
}

void free_expression(expression** address)
{
    if (!address || !*address) return;
    // The text may be null, as in a record made with mode 0, and free accepts that.
    std::free((*address)->text);
    std::free(*address);
    *address = nullptr;
}
