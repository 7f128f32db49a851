// Sample records for the body tests of the annotation, dimension, primitive and material
// entities.
#include "gcofile/entity_fixtures.h"

#include "model/annotation_records.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/dimension2_records.h"
#include "model/dimension_records.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/materials.h"
#include "model/psol_records.h"
#include "model/relations.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Builds a feature_info out of fixed arrays and hands it to the caller. The five lists run from 1
// to 11 without a repeat, so a number that ends up in the wrong list shows. nlist2 says how many
// numbers of l2 are passed on and must stay within 0 to 3, the size of that array;
// sample_sub_record uses 3, 2 and 0.
feature_info* sample_info(int code, int nlist2)
{
    int32_t l1[2] = {1, 2}, l2[3] = {3, 4, 5}, l3[3] = {6, 7, 8}, l4[1] = {9}, l5[2] = {10, 11};
    double a[3] = {1.5, 2, 3}, b[3] = {4, -5, 6}, c[3] = {7, 8, 9.25};
    return create_feature_info(FEATURE_CREATE, code, 2, l1, nlist2, l2, l3, a, b, c, 1, l4, 2, l5);
}

// Builds a contour from the bottom up: domains first, then solids over the domains, then the
// definition over the solids. Both solids take the same doms array, the first with a count of 2
// and the second with 1, so the first domain appears in both.
cont_def* sample_contour()
{
    int32_t curves[3] = {21, 22, 23};
    double values[3] = {0.5, 1.5, 2.5};
    char t0[] = "0.5", t1[] = "d1+1", t2[] = "2.5";
    char* texts[3] = {t0, t1, t2};
    // The second domain has a count of 0 and null arrays, so an empty domain goes through the same
    // code as a filled one.
    cont_dom* doms[2] = {create_cont_dom(FEATURE_CREATE, 3, curves, values, texts),
                         create_cont_dom(FEATURE_CREATE, 0, nullptr, nullptr, nullptr)};
    cont_sol* solids[2] = {create_cont_sol(FEATURE_CREATE, 2, doms, 1), create_cont_sol(FEATURE_CREATE, 1, doms, 3)};
    double m[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
    cont_def* c = create_cont_def(FEATURE_CREATE, 2, solids, m);
    // The parts are released only after the last create call. The returned contour outlives them
    // and the texts on the stack, so this code relies on each create call having taken its own
    // copy.
    for (cont_sol*& s : solids) free_cont_sol(&s);
    for (cont_dom*& d : doms) free_cont_dom(&d);
    return c;
}

// Fills a sub-record without knowing its struct: psol_sub_record_fields gives a table of field
// kinds and byte offsets, and each value is written at base + offset. A new field is filled as
// soon as it stands in that table, provided its kind has a case below. The caller owns the block
// and everything hung into it.
void* sample_sub_record(int kind)
{
    int n = 0;
    const psol_field* fields = psol_sub_record_fields(kind, &n);
    // Zeroed memory matters here: whatever the table does not describe, or the switch has no case
    // for, stays zero or null.
    void* r = std::calloc(1, psol_sub_record_size(kind));
    char* base = static_cast<char*>(r);
    for (int i = 0; i < n; ++i) {
        const psol_field& f = fields[i];
        switch (f.kind) {
            // The kind serves as the code of the feature_info. PSOL_THICKEN gets two numbers in
            // the second list, the other kinds three.
            case PSOL_FIELD_FEATURE_INFO:
                *reinterpret_cast<feature_info**>(base + f.offset) = sample_info(kind, kind == PSOL_THICKEN ? 2 : 3);
                break;
            case PSOL_FIELD_CONTOUR: *reinterpret_cast<cont_def**>(base + f.offset) = sample_contour(); break;
            // Numbers are made from the kind and the position in the table, so that mixed-up
            // fields show: field 2 of kind 3 gets 302 as an integer, or 3.25 as a double.
            case PSOL_FIELD_INT: *reinterpret_cast<int32_t*>(base + f.offset) = 100 * kind + i; break;
            case PSOL_FIELD_DOUBLE: *reinterpret_cast<double*>(base + f.offset) = kind + 0.125 * i; break;
            // The text also carries the position, "p4*2" for field 4. It is duplicated on the heap
            // because the std::string it is made from is gone at the end of the statement.
            case PSOL_FIELD_TEXT:
                *reinterpret_cast<char**>(base + f.offset) = strdup(("p" + std::to_string(i) + "*2").c_str());
                break;
            case PSOL_FIELD_REALS:
                // A unit field becomes 0, 1, 0 and so has length one if it has at least two
                // numbers. Other fields count up by halves from their position: field 4 with three
                // numbers gets 4, 4.5, 5.
                for (int k = 0; k < f.count; ++k)
                    reinterpret_cast<double*>(base + f.offset)[k] = f.unit ? (k == 1 ? 1.0 : 0.0) : i + 0.5 * k;
                break;
            case PSOL_FIELD_TEXTS:
                // The pointers lie in the record itself, one after another from the offset, and
                // each gets a heap string of its own.
                for (int k = 0; k < f.count; ++k)
                    reinterpret_cast<char**>(base + f.offset)[k] = strdup(("L" + std::to_string(k)).c_str());
                break;
            // List fields use two offsets: the count goes to offset, the pointer to the separately
            // allocated array to offset2. Both must be written together, with the count matching
            // the array.
            case PSOL_FIELD_INT_LIST: {
                *reinterpret_cast<int32_t*>(base + f.offset) = 2;
                int32_t* l = static_cast<int32_t*>(std::malloc(2 * sizeof(int32_t)));
                l[0] = 31;
                l[1] = -32;
                *reinterpret_cast<int32_t**>(base + f.offset2) = l;
                break;
            }
            case PSOL_FIELD_THICKEN: {
                *reinterpret_cast<int32_t*>(base + f.offset) = 2;
                pthck** a = static_cast<pthck**>(std::calloc(2, sizeof(pthck*)));
                // This call comes back into the same function for the nested record. It ends as
                // long as the field table of PSOL_THICKEN holds no PSOL_FIELD_THICKEN itself.
                a[0] = static_cast<pthck*>(sample_sub_record(PSOL_THICKEN));
                // The second element is a bare record with just a feature_info, whose second list
                // is empty, next to the fully filled first one.
                a[1] = create_pthck(0);
                a[1]->feature_info = sample_info(5, 0);
                *reinterpret_cast<pthck***>(base + f.offset2) = a;
                break;
            }
            case PSOL_FIELD_EDGES: {
                *reinterpret_cast<int32_t*>(base + f.offset) = 2;
                fillet_point* pts[2] = {create_fillet_point(FEATURE_CREATE, 1, "1", 2, 3, 4),
                                        create_fillet_point(FEATURE_CREATE, 5, "r5", 6, 7, 8)};
                fillet_edge** a = static_cast<fillet_edge**>(std::calloc(2, sizeof(fillet_edge*)));
                // The first edge gets both points, the second none, so edges with and without a
                // point list are present.
                a[0] = create_fillet_edge(FEATURE_CREATE, 1, 2, 3, 4, "4", 5, "5", 2, pts);
                a[1] = create_fillet_edge(FEATURE_CREATE, 6, 7, 8, 9, "9", 10, "10", 0, nullptr);
                // The points are temporary, while the edges live on in the record, so the edges
                // must hold copies by now.
                for (fillet_point*& p : pts) free_fillet_point(&p);
                *reinterpret_cast<fillet_edge***>(base + f.offset2) = a;
                break;
            }
            // Two parallel arrays, numbers at offset and their texts at offset2. Unlike the list
            // fields no count is stored, so both must have exactly the two elements that belong to
            // this kind of field.
            case PSOL_FIELD_THICKEN_VALUES: {
                double* v = static_cast<double*>(std::malloc(2 * sizeof(double)));
                v[0] = 0.1;
                v[1] = -0.2;
                char** t = static_cast<char**>(std::calloc(2, sizeof(char*)));
                t[0] = strdup("0.1");
                // The text is an expression of its own and need not spell the number: "th" stands
                // beside -0.2.
                t[1] = strdup("th");
                *reinterpret_cast<double**>(base + f.offset) = v;
                *reinterpret_cast<char***>(base + f.offset2) = t;
                break;
            }
        }
    }
    return r;
}

// Creates a text and then hangs a string of two lines into it by hand. The second line stays
// zeroed, with no characters and a null array, so an empty line is covered too. Each call gives a
// separate text, which lets several slots of a dimension own one each.
text* sample_text()
{
    text* t = create_text(TEXT_CREATE, 2, 1, 2, 3, 'c', 'm', 'y', 'n', 5, 1, 0.1, 3, 0.2, 1.5, 0.3, 7, "Helvetica");
    t->string = static_cast<gco_char_line*>(std::calloc(2, sizeof(gco_char_line)));
    t->string[0].nchars = 3;
    t->string[0].gco_chars = static_cast<int32_t*>(std::malloc(3 * sizeof(int32_t)));
    t->string[0].gco_chars[0] = 'A';
    // A character code above 255 shows whether codes keep their full width.
    t->string[0].gco_chars[1] = 300;
    t->string[0].gco_chars[2] = 'z';
    // The matrix is filled with 0 to 8 row by row, so row 1, column 2 holds 5. It is no rotation,
    // but swapped rows and columns become visible.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t->orient[r][c] = r * 3 + c;
    return t;
}

// Makes a frame with a list of n graphic numbers, 0 to n - 1. With n at 0 the zero count and null
// pointer of the initializer stay, which gives a frame without a list.
dimension2_frame* sample_frame(int n)
{
    dimension2_frame* f = static_cast<dimension2_frame*>(std::calloc(1, sizeof(dimension2_frame)));
    *f = dimension2_frame{3, 1.5, 2.5, 0.5, 4, 5, 2, 1, 0.35, 0, nullptr};
    if (n > 0) {
        f->ngraphics = n;
        f->graphics = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * n));
        for (int i = 0; i < n; ++i) f->graphics[i] = i;
    }
    return f;
}

dimension2_score* sample_score()
{
    dimension2_score* s = static_cast<dimension2_score*>(std::calloc(1, sizeof(dimension2_score)));
    *s = dimension2_score{1, 6, 0.75, 3, 2, 0.18, 1};
    return s;
}

// Makes a graphic whose contents follow sub_type: coordinates for a line or an arc, an entry
// number for the other kinds up to DIM2_GRAPHIC_FSOL. Anything above that keeps the zeroed
// contents, which is how an unknown kind is made.
dimension2_graphic* sample_graphic(int sub_type)
{
    dimension2_graphic* g = static_cast<dimension2_graphic*>(std::calloc(1, sizeof(dimension2_graphic)));
    // The type is kept one above the sub_type, so the two fields cannot be exchanged unnoticed:
    // sub_type 7 goes with type 8.
    g->type = sub_type + 1;
    g->sub_type = sub_type;
    if (sub_type == DIM2_GRAPHIC_LINE) g->dim_graphics.dim_line = {{1, 2}, {3, 4}};
    else if (sub_type == DIM2_GRAPHIC_ARC) g->dim_graphics.dim_arc = {{5, 6}, 7, 0.5, 2.5};
    else if (sub_type <= DIM2_GRAPHIC_FSOL) g->dim_graphics.gco_id = sub_type;   // an entry of every sample block
    g->visible = sub_type == 1 ? 'n' : 'y';
    g->colour = 9;
    g->line_font = 2;
    g->line_density = 3;
    g->line_width = 0.25;
    // Lines alone get terminator symbols; for other kinds the count stays 0 and the pointer null
    // from the calloc.
    if (sub_type == DIM2_GRAPHIC_LINE) {
        g->nsymbols = 2;
        g->term_symbols = static_cast<int32_t*>(std::malloc(2 * sizeof(int32_t)));
        g->term_symbols[0] = 0;
        g->term_symbols[1] = 1;
    }
    return g;
}

// Makes a parameter of two values whose element type is chosen by the format letter. The array
// must match the letter, as the values are passed on as a bare pointer. A letter other than c, s,
// i, f or d gets the array of texts, so 't' arrives there.
material_parameter* sample_parameter(char format)
{
    const char c[2] = {'x', 'y'};
    // The values need the full range of their type: 300 does not fit in a byte and 70000 does not
    // fit in 16 bits, and each list has a negative number.
    const int16_t s[2] = {-3, 300};
    const int32_t i[2] = {70000, -1};
    const float f[2] = {0.1f, 2.5f};
    const double d[2] = {1e-3, 42};
    // The comma inside the second text is also the character that separates values in the text
    // form of a file.
    const char* t[2] = {"red", "shiny, bright"};
    // The casts give all branches the same type, which the chained conditional needs.
    const void* values = format == 'c' ? static_cast<const void*>(c)
                         : format == 's' ? static_cast<const void*>(s)
                         : format == 'i' ? static_cast<const void*>(i)
                         : format == 'f' ? static_cast<const void*>(f)
                         : format == 'd' ? static_cast<const void*>(d)
                                         : static_cast<const void*>(t);
    return create_material_parameter(MATERIAL_PARAMETER_CREATE, 'k', 12, "colour", format, 2, values);
}

}  // namespace

entity_header* make_sample_header(int type)
{
    return create_entity_header(HEADER_CREATE_FIELDS, type, 3, 'm', 'y', 'y', 'n');
}

// Chooses the contents by kind: an entry number for volumes and isols, a plane record for planes,
// and a table-driven sub-record for kinds that have a field table. A kind with no table keeps sub
// as create_psol left it.
psol* make_sample_psol(int prim_type)
{
    psol* p = create_psol(PSOL_CREATE, prim_type);
    if (prim_type == PSOL_VOLUME || prim_type == PSOL_ISOL) {
        p->gco_id = 77;
    } else if (prim_type == PSOL_PLANE) {
        const double org[3] = {1, 2, 3}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
        // The numbers agree with each other: the point 1, 2, 3 satisfies 0*1 + 0*2 + 1*3 - 3 = 0,
        // and u cross v is the normal 0, 0, 1.
        p->sub = create_plane(2500, 0.0, 0.0, 1.0, -3.0, org, u, v);
    } else if (psol_sub_record_fields(prim_type, nullptr)) {
        p->sub = sample_sub_record(prim_type);
    }
    return p;
}

// Starts from a dimension that already has an appearance, since the lines below write through its
// first_value, and then hangs in the lists by hand. Every count set here must match the array
// allocated beside it, because writing and freeing go by the counts.
dimension2* make_sample_dimension2(bool dual)
{
    dimension2* d = create_dimension2(DIM2_CREATE_DEFAULT_APPEARANCE);
    d->dim_type = 15;
    d->sub_type = 2;
    d->picture_number = 3;
    d->value_factor = 25.4;
    d->dim_angle = 0.5;
    d->proj_angle = -0.25;
    d->associative = 'y';
    d->appearance->standard = 2;
    d->appearance->presentation_type = 1;
    store_fixed_text(d->appearance->first_value->units, DIM2_UNITS_LEN, "MM");
    if (dual) {
        dimension2_value_format* first = d->appearance->first_value;
        // The dual format is a copy of the first with other units. Being separate, it takes "IN"
        // while the first keeps "MM".
        d->appearance->dual_value = copy_dimension2_value_format(&first);
        store_fixed_text(d->appearance->dual_value->units, DIM2_UNITS_LEN, "IN");
    }
    d->nvals = 2;
    double** arrays[5] = {&d->value, &d->lower_tol_value, &d->upper_tol_value, &d->dual_lower_tol_value,
                          &d->dual_upper_tol_value};
    // The last two arrays are the dual tolerances and are allocated just for a dual dimension.
    // Each array has nvals elements; the third one, k = 2, holds 2.5 and -2.25.
    for (int k = 0; k < (dual ? 5 : 3); ++k) {
        *arrays[k] = static_cast<double*>(std::malloc(2 * sizeof(double)));
        (*arrays[k])[0] = k + 0.5;
        (*arrays[k])[1] = -k - 0.25;
    }
    d->ntext = 1;
    d->text = static_cast<Gco_char_block2**>(std::calloc(1, sizeof(Gco_char_block2*)));
    Gco_char_block2* t = create_dimension2_text(0);
    d->text[0] = t;
    t->text_type = 1;
    t->nlines = 1;
    t->origin[2] = 4;
    t->params.justification = 'c';
    t->params.direction = 'r';
    t->params.base_angle = 0.1;
    t->orient[0][0] = t->orient[1][1] = t->orient[2][2] = 1;
    t->orientation_relative_to = 3;
    t->text_orientation = 2;
    t->text_to_dim_line_dist = 1.25;
    t->frame = sample_frame(2);
    t->nstxt = 2;
    t->stxt = static_cast<dimension2_stxt**>(std::calloc(2, sizeof(dimension2_stxt*)));
    for (int i = 0; i < 2; ++i) {
        dimension2_stxt* s = create_dimension2_stxt(0);
        t->stxt[i] = s;
        s->nline = i;
        s->origin_in_use = 1;
        s->origin[0] = 2.5;
        s->params.height = 3.5;
        // The font number decides how the character array below is to be read: one code per
        // element for the first string, packed UTF-8 bytes for the second.
        s->params.font_id = i == 0 ? 1 : DIM2_UTF8_FONT_ID;
        store_fixed_text(s->params.font_name, DIM2_FONT_NAME_LEN, "Arial");
        s->params.text_width = 0.13;
        // For the second string this counts bytes, not characters: two for the first letter and
        // one for the digit.
        s->string->nchars = 3;
        s->string->chars = static_cast<int32_t*>(std::calloc(3, sizeof(int32_t)));
        if (i == 0) {
            s->string->chars[0] = '1';
            s->string->chars[1] = '2';
            s->string->chars[2] = 200;
        } else {
            // The four bytes are the three of the text and the closing zero, and fit in the first
            // element of the zeroed array. The literal is split because a hex escape would
            // otherwise take the digit 5 as part of itself.
            std::memcpy(s->string->chars, "\xc3\x98" "5", 4);   // "Ø5" as UTF-8 in the code array
        }
    }
    t->stxt[1]->score = sample_score();
    t->stxt[1]->frame = sample_frame(0);
    const int kinds[5] = {DIM2_GRAPHIC_LINE, DIM2_GRAPHIC_ARC, DIM2_GRAPHIC_CONIC, DIM2_GRAPHIC_FSOL, 7};
    d->ngraphics = 5;
    d->graphics = static_cast<dimension2_graphic**>(std::calloc(5, sizeof(dimension2_graphic*)));
    for (int i = 0; i < 5; ++i) d->graphics[i] = sample_graphic(kinds[i]);
    d->nsymbols = 1;
    d->term_symbols = static_cast<dimension2_symbol**>(std::calloc(1, sizeof(dimension2_symbol*)));
    dimension2_symbol* sym = static_cast<dimension2_symbol*>(std::calloc(1, sizeof(dimension2_symbol)));
    *sym = dimension2_symbol{5, 1, 0, 2, 'y', 3, 1.5, 0.78, 1, 4, 5, 1, 2, 0.5, {8, 9}, 0, nullptr};
    sym->ngraphics = 1;
    sym->graphics = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
    sym->graphics[0] = 0;
    d->term_symbols[0] = sym;
    d->ndatum = 2;
    d->datum = static_cast<dimension2_datum**>(std::calloc(2, sizeof(dimension2_datum*)));
    for (int i = 0; i < 2; ++i) {
        d->datum[i] = static_cast<dimension2_datum*>(std::calloc(1, sizeof(dimension2_datum)));
        *d->datum[i] = dimension2_datum{10 + i, 3, i == 0 ? 1 : 8, 50 * i};
    }
    return d;
}

// Puts full records next to empty ones of the same type, so both extremes pass through the reader
// and writer. The returned entries own their records, headers and attributes, which
// free_sample_entries releases.
std::vector<gco_data> make_sample_annotation_entries(bool absent_material)
{
    std::vector<gco_data> items;
    auto add = [&items](int type, void* data) {
        gco_data e = {};
        // The size is taken before the entry is appended, so the entry at index 0 gets 500 and the
        // one at index i gets 500 + i.
        e.he_id = 500 + static_cast<int32_t>(items.size());
        e.mark = -1;
        e.header = make_sample_header(type);
        e.data = data;
        items.push_back(e);
    };
    add(GCO_TEXT, sample_text());
    text* empty_text = create_text(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    add(GCO_TEXT, empty_text);

    xhatch* x = create_xhatch(-1);
    x->nbnds = 2;
    x->nbnd_graphics = static_cast<int32_t*>(std::malloc(2 * sizeof(int32_t)));
    x->nbnd_graphics[0] = 1;
    x->nbnd_graphics[1] = 2;
    x->ngraphics = 3;
    x->graphics = static_cast<dimension2_graphic**>(std::calloc(3, sizeof(dimension2_graphic*)));
    x->graphics[0] = sample_graphic(DIM2_GRAPHIC_LINE);
    x->graphics[1] = sample_graphic(DIM2_GRAPHIC_ARC);
    x->graphics[2] = sample_graphic(DIM2_GRAPHIC_PCURVE);
    x->nents = 1;
    x->ent_list = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
    x->ent_list[0] = 12;
    x->angle = 0.785;
    x->offset = 2;
    x->tolerance = 0.01;
    x->nlines = 2;
    x->lines = static_cast<xhatch_line**>(std::calloc(2, sizeof(xhatch_line*)));
    for (int i = 0; i < 2; ++i) {
        x->lines[i] = static_cast<xhatch_line*>(std::malloc(sizeof(xhatch_line)));
        *x->lines[i] = xhatch_line{{double(i), 1}, {2, 3.5}};
    }
    add(GCO_XHATCH, x);
    add(GCO_XHATCH, create_xhatch(0));

    const int16_t codes[6] = {3, 12, 10, 105, 115, 0};
    cst* c = static_cast<cst*>(std::calloc(1, sizeof(cst)));
    c->type = GCO_CST;
    c->nitems = 6;
    c->flags = -2;
    c->items = static_cast<cst_item*>(std::calloc(6, sizeof(cst_item)));
    for (int i = 0; i < 6; ++i) {
        cst_item& it = c->items[i];
        it.code = codes[i];
        it.minor_code = static_cast<int16_t>(i + 1);
        // The middle coordinate stays 0 from the calloc: item 2 has the point 2, 0, -2.
        it.point[0] = i;
        it.point[2] = -i;
        // The code of an item decides whether it has extra points and an extra value. Both
        // pointers stay null where the code has none, so the allocation must follow these two
        // functions.
        int m = cst_extra_point_count(it.code);
        if (m) {
            it.extra_points = static_cast<double*>(std::malloc(sizeof(double) * 3 * m));
            // k counts numbers, not points: two extra points on item 1 take six numbers, from 1.0
            // up to 3.5.
            for (int k = 0; k < 3 * m; ++k) it.extra_points[k] = 0.5 * k + i;
        }
        if (cst_has_extra_value(it.code)) {
            it.extra_value = static_cast<double*>(std::malloc(sizeof(double)));
            *it.extra_value = 9.5 + i;
        }
    }
    add(GCO_CST, c);

    const double gp[3] = {1, 2, 3};
    constraint_geometry* geoms[2] = {create_constraint_geometry(CONSTRAINT_CREATE, 1, 2, 3, 4, gp, 0.5),
                                     create_constraint_geometry(CONSTRAINT_CREATE, -1, 0, 7, 8, gp, -2)};
    add(GCO_CONSTRAINT, create_gco_constraint(CONSTRAINT_CREATE, 6, 2, geoms));
    // The constraint stays in the list while its geometries are freed here, so it must hold copies
    // of them.
    for (constraint_geometry*& g : geoms) std::free(g);
    add(GCO_CONSTRAINT, create_gco_constraint(0, 0, 0, nullptr));

    const double frame[9] = {1, 2, 3, 0, 0, 1, 1, 0, 0};
    const int32_t l1[2] = {5, 6}, l3a[1] = {7}, l3b[1] = {8}, l4[3] = {9, 10, 11};
    add(GCO_SKETCH, create_sketch(SKETCH_CREATE, frame, 2, l1, 0, nullptr, 1, l3a, l3b, 3, l4));
    add(GCO_EXPRESSION, create_expression(EXPRESSION_CREATE, 2, "d0 = 2 * d1, \"mm\"", 1.5, -2, 1e10));

    // The null element covers a parameter list with a gap in it.
    material_parameter* analysis[2] = {sample_parameter('d'), nullptr};
    material_parameter* render[5] = {sample_parameter('c'), sample_parameter('s'), sample_parameter('i'),
                                     sample_parameter('f'), sample_parameter('t')};
    // With MATERIAL_CREATE_ADOPT the material takes over the parameters themselves, so they are
    // not freed here, unlike the constraint geometries above.
    add(GCO_MATERIAL, create_material(MATERIAL_CREATE_ADOPT, "Steel, mild", "Metal", 3, 2, analysis, 5, render));
    if (absent_material) add(GCO_MATERIAL, nullptr);

    dimension* dim = create_dimension(DIMENSION_CREATE, 2.0, 2, 1, 2, 1, 1, 4, 5, 2, 'y', 'n', 'y', 'n', 2, 4, 'd',
                                      ',', 'y', "+-", 'n', "MM", "INCH", 3, 'n', 1.0, 4.0, 7, 0.5, 0.25, 'y');
    dim->value[0] = 12.5;
    dim->upper_tol_value[1] = 0.1;
    dim->lower_tol_value[1] = -0.1;
    // Each slot gets its own sample_text, since one text shared by several slots would be freed
    // more than once.
    dim->value_text[0] = sample_text();
    dim->suffix[5] = sample_text();
    dim->text[9] = sample_text();
    dim->dimline[0]->end[1] = 9;
    dim->extline[1]->start[0] = -3;
    dim->dimarc[0]->radius = 4;
    dim->datum[0]->dim_point = 2;
    add(GCO_DIMENSION, dim);
    add(GCO_DIMENSION, create_dimension(-1, 0));

    add(GCO_DIMENSION2, make_sample_dimension2(true));
    add(GCO_DIMENSION2, make_sample_dimension2(false));
    add(GCO_DIMENSION2, create_dimension2(DIM2_CREATE_EMPTY));

    // The upper bound is included, so a kind added by raising PSOL_MAX_KIND gets its entry without
    // a change here.
    for (int kind = 1; kind <= PSOL_MAX_KIND; ++kind) add(GCO_PSOL, make_sample_psol(kind));

    const int32_t ops[6] = {1, 2, 3, 4, 5, 6}, operands[2] = {7, 8}, list[1] = {9};
    add(GCO_CSOL, create_csol(2800, 2, ops, operands, 1, list));
    add(GCO_CSOL, create_csol(0));

    // Attributes and relations travel in the frame; one entry carries both.
    int32_t ints[2] = {-7, 65536};
    // Index 0 is the filled text added first. The entry is reached through the vector because add
    // stored a copy of its local one.
    items[0].attributes = create_attributes(ATTR_CREATE_ARRAYS, 1, 1001, 'k', "TAG", 'i', 2, ints);
    return items;
}

// Releases what each entry owns. The record goes first, while the header, where the entry keeps
// its type, is still there. The vector keeps its size, so its entries must not be used afterwards.
void free_sample_entries(std::vector<gco_data>& items)
{
    for (size_t i = 0; i < items.size(); ++i) {
        free_entity_data(items.data(), static_cast<int>(i));
        if (items[i].header) free_entity_header(&items[i].header);
        if (items[i].attributes) free_attributes(&items[i].attributes);
        if (items[i].relations) free_relations(&items[i].relations);
    }
}
