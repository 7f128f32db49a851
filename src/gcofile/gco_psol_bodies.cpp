// Bodies of the primitive and CSG solids. A sub-record is read into a zeroed temporary of
// its kind, field by field in table order, then made through the kind's create routine
// (which copies everything and scales the sweep directions to unit length); the temporary
// is released whatever the outcome, so a failed read leaves nothing behind.
#include "gcofile/gco_psol_bodies.h"

#include "gcofile/gco_body_helpers.h"
#include "gcofile/gco_real_format.h"
#include "model/assembly_records.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/psol_records.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A body with a lower version lacks some of the table's fields; get_field fills those from fields
// already read and takes nothing from the stream for them.
const int PSOL_CURRENT_LAYOUT_VERSION = 8;   // first version with every field of the tables
// A csol body of version 3 or lower ends after the operands, and get_csol then makes the record
// with an empty list.
const int CSOL_LIST_VERSION = 4;             // first csol version with the list

// The message a kind's reader prints when its sub-record cannot be made (null: none).
const char* kind_message(int prim_type)
{
    // A kind without a case here, such as PSOL_THICKEN, yields null, which get_psol_sub_record
    // hands on to body_read_failed as it is.
    switch (prim_type) {
        case PSOL_SPHERE:
        case PSOL_CYLINDER:
        case PSOL_CONE:
        case PSOL_TORUS: return "Error in creation of primitive rotation object\n";
        case PSOL_PPIPED: return "Error in creation of primitive parallelepiped object\n";
        case PSOL_VASE: return "Error in creation of primitive rotational sweep object\n";
        case PSOL_PIPE: return "Error in creation of primitive pipe object\n";
        case PSOL_PRISM:
        case PSOL_SWEEP: return "Error in creation of primitive linear sweep object\n";
        case PSOL_PYRAMID: return "Error in creation of primitive pyramid object\n";
        case PSOL_CLOSE: return "Error in creation of primitive close surface\n";
        case PSOL_OFFSET: return "Error in creation of primitive offset object\n";
        case PSOL_PROJECT: return "Error in creation of primitive project object\n";
        case PSOL_HOLE: return "Error in creation of primitive hole feature object\n";
        case PSOL_SLOT: return "Error in creation of primitive slot feature object\n";
        case PSOL_GROOVE: return "Error in creation of primitive groove feature object\n";
        case PSOL_POCKET: return "Error in creation of primitive pocket feature object\n";
        case PSOL_BOSS: return "Error in creation of primitive boss feature object\n";
        case PSOL_PAD: return "Error in creation of primitive pad feature object\n";
        case PSOL_USER: return "Error in creation of primitive user defined feature object\n";
        case PSOL_FILLET:
        case PSOL_VFILLET: return "Error in creation of primitive fillet feature object\n";
        case PSOL_DRAFT: return "Error in creation of primitive draft feature object\n";
        case PSOL_CHAMFER: return "Error in creation of primitive chamfer feature object\n";
        case PSOL_SHELL: return "Error in creation of primitive shell feature object\n";
        case PSOL_INSTANCE: return "Error in creation of primitive instance object\n";
        case PSOL_TRANSFORM: return "Error in creation of primitive transform object\n";
        default: return nullptr;
    }
}

// Sets -1 only while the status is still 0, so the first failure of a write is the one that the
// caller sees. Being void, it can be returned directly from the void writers.
void fail(int* status)
{
    if (*status == 0) *status = -1;
}

}  // namespace

// ---- nested records ----

void put_feature_info(gco_file_stream* stream, const feature_info* f, int* status)
{
    // A missing record is a failure and not an empty one: the format has no mark for "absent", so
    // nothing could be written that get_feature_info would read back as null.
    if (!f) return fail(status);
    body_put_int(stream, f->feature_code, status);
    body_put_int_list(stream, f->nlist1, f->list1, status);
    // list2 and list3 share one count in the file. If either is missing, 0 is written for both:
    // with nlist2 = 5 and list3 null, the five values of list2 are left out too.
    const int32_t n2 = f->list2 && f->list3 && f->nlist2 > 0 ? f->nlist2 : 0;
    body_put_int(stream, n2, status);
    body_put_ints(stream, n2, f->list2, status);
    body_put_ints(stream, n2, f->list3, status);
    put_gco_point(stream, f->point1, status);
    put_gco_point(stream, f->point2, status);
    put_gco_point(stream, f->point3, status);
    body_put_int_list(stream, f->nlist4, f->list4, status);
    body_put_int_list(stream, f->nlist5, f->list5, status);
}

// Reads the fields into locals in exactly the order put_feature_info writes them, then makes the
// record in one call. Nothing has to be released here, because the vectors clean up after
// themselves on each path.
int get_feature_info(gco_file_stream* stream, feature_info** out)
{
    *out = nullptr;
    int32_t code = 0, n1 = 0, n2 = 0, n4 = 0, n5 = 0;
    double p1[3] = {}, p2[3] = {}, p3[3] = {};
    std::vector<int32_t> l1, l2, l3, l4, l5;
    // The getters return 0 on success, hence the negations. The chain stops at the first failure,
    // so a count is used only after it was read, and n2 sizes both l2 and l3.
    bool ok = !get_gco_int(stream, &code) && !get_gco_int(stream, &n1) && !body_get_ints(stream, n1, l1) &&
              !get_gco_int(stream, &n2) && !body_get_ints(stream, n2, l2) && !body_get_ints(stream, n2, l3) &&
              !get_gco_point(stream, p1) && !get_gco_point(stream, p2) && !get_gco_point(stream, p3) &&
              !get_gco_int(stream, &n4) && !body_get_ints(stream, n4, l4) && !get_gco_int(stream, &n5) &&
              !body_get_ints(stream, n5, l5);
    if (ok)
        *out = create_feature_info(FEATURE_CREATE, code, n1, l1.data(), n2, l2.data(), l3.data(), p1, p2, p3, n4,
                                   l4.data(), n5, l5.data());
    // A failed read and a failed creation both end here, since *out is still null in either case.
    if (!*out) return body_read_failed("Error in creation of feature info structure\n");
    return 0;
}

// Writes a contour domain by columns: the count, then all curves, then all values, then all texts.
// get_cont_dom depends on this grouping; writing curve, value and text entry by entry would break
// it.
void put_gco_int_double_text_lists(gco_file_stream* stream, const cont_dom* d, int* status)
{
    if (!d) return fail(status);
    // The three arrays are parallel, so one missing array empties the domain: ncurves = 4 without
    // value_texts is written as a count of 0 and nothing more.
    const int32_t n = d->curves && d->values && d->value_texts && d->ncurves > 0 ? d->ncurves : 0;
    body_put_int(stream, n, status);
    body_put_ints(stream, n, d->curves, status);
    put_gco_doubles(stream, n, d->values, status);
    for (int32_t i = 0; i < n; ++i) body_put_string(stream, d->value_texts[i], status);
}

int get_cont_dom(gco_file_stream* stream, cont_dom** out)
{
    *out = nullptr;
    int32_t n = 0;
    std::vector<int32_t> curves;
    std::vector<double> values;
    std::vector<char*> texts;
    bool ok = !get_gco_int(stream, &n) && !body_get_ints(stream, n, curves) && !body_get_doubles(stream, n, values);
    // The strings come last and are read one at a time. The loop ends at the first failure and
    // does not run at all for a count of 0 or below.
    for (int32_t i = 0; ok && i < n; ++i) {
        char* t = nullptr;
        ok = !get_gco_string(stream, &t);
        // Only strings that were really read enter the vector, so the release below covers exactly
        // those, even when the third of five fails.
        if (ok) texts.push_back(t);
    }
    if (ok) *out = create_cont_dom(FEATURE_CREATE, n, curves.data(), values.data(), texts.data());
    // The strings belong to this function on success as well, because the create routine made its
    // own copies.
    for (char* t : texts) std::free(t);
    if (!*out) return body_read_failed("Error in creation of contour domain structure\n");
    return 0;
}

// Writes the number of domains, each domain in full, and option1 last. Since the domains vary in
// length, option1 can be found only by reading through all of them.
void put_cont_sol(gco_file_stream* stream, const cont_sol* s, int* status)
{
    if (!s) return fail(status);
    const int32_t n = s->domains && s->ndomains > 0 ? s->ndomains : 0;
    body_put_int(stream, n, status);
    for (int32_t i = 0; i < n; ++i) put_gco_int_double_text_lists(stream, s->domains[i], status);
    body_put_int(stream, s->option1, status);
}

int get_cont_sol(gco_file_stream* stream, cont_sol** out)
{
    *out = nullptr;
    int32_t n = 0, option1 = 0;
    std::vector<cont_dom*> domains;
    // Each domain is made by get_cont_dom, which already reports its own failure; the message for
    // the contour solid then follows it.
    bool ok = !get_gco_int(stream, &n) && body_get_records(stream, n, 2, 4, get_cont_dom, domains);
    ok = ok && !get_gco_int(stream, &option1);
    if (ok) *out = create_cont_sol(FEATURE_CREATE, n, domains.data(), option1);
    // Whatever domains the vector holds are released on success and failure alike; the finished
    // contour solid has its own copies.
    for (cont_dom* d : domains) free_cont_dom(&d);
    if (!*out) return body_read_failed("Error in creation of contour solid structure\n");
    return 0;
}

// Top level of the contour nesting: a definition holds solids, a solid holds domains, and each
// level writes its count before its members. The matrix follows the last solid.
void put_cont_def(gco_file_stream* stream, const cont_def* c, int* status)
{
    if (!c) return fail(status);
    const int32_t n = c->solids && c->nsolids > 0 ? c->nsolids : 0;
    body_put_int(stream, n, status);
    for (int32_t i = 0; i < n; ++i) put_cont_sol(stream, c->solids[i], status);
    put_gco_matrix(stream, c->matrix, status);
}

int get_cont_def(gco_file_stream* stream, cont_def** out)
{
    *out = nullptr;
    int32_t n = 0;
    double matrix[9] = {};
    std::vector<cont_sol*> solids;
    // A failure in any nested solid or domain makes this false, so the matrix is then not read and
    // no partial definition is made.
    bool ok = !get_gco_int(stream, &n) && body_get_records(stream, n, 4, 8, get_cont_sol, solids);
    ok = ok && !get_gco_matrix(stream, matrix);
    if (ok) *out = create_cont_def(FEATURE_CREATE, n, solids.data(), matrix);
    // Same ownership as in get_cont_sol: the solids read are temporaries and go whether or not the
    // definition was made.
    for (cont_sol* s : solids) free_cont_sol(&s);
    if (!*out) return body_read_failed("Error in creation of contour definition structure\n");
    return 0;
}

void put_fillet_point(gco_file_stream* stream, const fillet_point* p, int* status)
{
    if (!p) return fail(status);
    // The text of param1 stands directly after its value, before param2; get_fillet_point reads in
    // this same mixed order of doubles, text and int.
    body_put_double(stream, p->param1, status);
    body_put_string(stream, p->param1_text, status);
    body_put_double(stream, p->param2, status);
    body_put_int(stream, p->option1, status);
    body_put_double(stream, p->param3, status);
}

int get_fillet_point(gco_file_stream* stream, fillet_point** out)
{
    *out = nullptr;
    double p1 = 0, p2 = 0, p3 = 0;
    int32_t option1 = 0;
    char* text = nullptr;
    bool ok = !get_gco_double(stream, &p1) && !get_gco_string(stream, &text) && !get_gco_double(stream, &p2) &&
              !get_gco_int(stream, &option1) && !get_gco_double(stream, &p3);
    if (ok) *out = create_fillet_point(FEATURE_CREATE, p1, text, p2, option1, p3);
    // The text is still null when the read of param1 failed; free accepts that, so one release
    // serves every path.
    std::free(text);
    if (!*out) return body_read_failed("Error in creation of fillet point structure\n");
    return 0;
}

// Writes three options, two values each followed by its text, then the counted fillet points. A
// change of order here needs the same change in get_fillet_edge.
void put_fillet_edge(gco_file_stream* stream, const fillet_edge* e, int* status)
{
    if (!e) return fail(status);
    body_put_int(stream, e->option1, status);
    body_put_int(stream, e->option2, status);
    body_put_int(stream, e->option3, status);
    body_put_double(stream, e->param1, status);
    body_put_string(stream, e->param1_text, status);
    body_put_double(stream, e->param2, status);
    body_put_string(stream, e->param2_text, status);
    // A null points array is written as a count of 0 even if npoints says otherwise, so the count
    // in the file matches the points that follow.
    const int32_t n = e->points && e->npoints > 0 ? e->npoints : 0;
    body_put_int(stream, n, status);
    for (int32_t i = 0; i < n; ++i) put_fillet_point(stream, e->points[i], status);
}

int get_fillet_edge(gco_file_stream* stream, fillet_edge** out)
{
    *out = nullptr;
    int32_t o1 = 0, o2 = 0, o3 = 0, n = 0;
    double p1 = 0, p2 = 0;
    char* t1 = nullptr;
    char* t2 = nullptr;
    std::vector<fillet_point*> points;
    // The points are read last, so both texts may already be allocated when a point fails; they
    // are therefore released below, outside the success branch.
    bool ok = !get_gco_int(stream, &o1) && !get_gco_int(stream, &o2) && !get_gco_int(stream, &o3) &&
              !get_gco_double(stream, &p1) && !get_gco_string(stream, &t1) && !get_gco_double(stream, &p2) &&
              !get_gco_string(stream, &t2) && !get_gco_int(stream, &n) &&
              body_get_records(stream, n, 8, 32, get_fillet_point, points);
    if (ok) *out = create_fillet_edge(FEATURE_CREATE, o1, o2, o3, p1, t1, p2, t2, n, points.data());
    for (fillet_point* p : points) free_fillet_point(&p);
    std::free(t1);
    std::free(t2);
    if (!*out) return body_read_failed("Error in creation of fillet edge structure\n");
    return 0;
}

// ---- sub-records ----

void put_psol_sub_record(gco_file_stream* stream, int prim_type, const void* sub, int* status)
{
    // The field table of the kind drives the writing, and get_psol_sub_record walks the same
    // table. The order of its entries is thus the order in the file, and a change to the table
    // changes the format for both directions.
    int nfields = 0;
    const psol_field* fields = psol_sub_record_fields(prim_type, &nfields);
    // A kind without a table and a missing sub-record are both failures; nothing is written for
    // them.
    if (!fields || !sub) return fail(status);
    for (int i = 0; i < nfields && *status == 0; ++i) {
        const psol_field& f = fields[i];
        switch (f.kind) {
            case PSOL_FIELD_FEATURE_INFO: put_feature_info(stream, psol_field_at<feature_info*>(sub, f.offset), status); break;
            case PSOL_FIELD_CONTOUR: put_cont_def(stream, psol_field_at<cont_def*>(sub, f.offset), status); break;
            case PSOL_FIELD_INT: body_put_int(stream, psol_field_at<int32_t>(sub, f.offset), status); break;
            case PSOL_FIELD_DOUBLE: body_put_double(stream, psol_field_at<double>(sub, f.offset), status); break;
            case PSOL_FIELD_TEXT: body_put_string(stream, psol_field_at<char*>(sub, f.offset), status); break;
            // The doubles lie inside the record itself, f.count of them from f.offset on, so the
            // address of the first is passed. No count goes to the file, as the table fixes it.
            case PSOL_FIELD_REALS: put_gco_doubles(stream, f.count, &psol_field_at<double>(sub, f.offset), status); break;
            case PSOL_FIELD_TEXTS:
                for (int t = 0; t < f.count; ++t) body_put_string(stream, (&psol_field_at<char*>(sub, f.offset))[t], status);
                break;
            case PSOL_FIELD_INT_LIST:
                // For a list, offset locates the count and offset2 the pointer to the values.
                body_put_int_list(stream, psol_field_at<int32_t>(sub, f.offset), psol_field_at<int32_t*>(sub, f.offset2), status);
                break;
            case PSOL_FIELD_THICKEN:
            case PSOL_FIELD_EDGES: {
                // Thickens and fillet edges share one shape: a count at offset and an array of
                // pointers at offset2. Only the writer called for each entry differs.
                void* const* array = psol_field_at<void**>(sub, f.offset2);
                const int32_t n = array && psol_field_at<int32_t>(sub, f.offset) > 0 ? psol_field_at<int32_t>(sub, f.offset) : 0;
                body_put_int(stream, n, status);
                for (int32_t t = 0; t < n && *status == 0; ++t) {
                    // A thicken entry is itself a sub-record with its own field table, so the
                    // function calls itself for it.
                    if (f.kind == PSOL_FIELD_THICKEN) put_psol_sub_record(stream, PSOL_THICKEN, array[t], status);
                    else put_fillet_edge(stream, static_cast<const fillet_edge*>(array[t]), status);
                }
                break;
            }
            case PSOL_FIELD_THICKEN_VALUES: {
                // No count is written for these values. It is derived from the record, and
                // get_field derives it the same way, so the fields it depends on must come earlier
                // in the table.
                const int n = psol_thicken_count(sub);
                const double* values = psol_field_at<double*>(sub, f.offset);
                char* const* texts = psol_field_at<char**>(sub, f.offset2);
                // With no count in the file that could be lowered to 0, a missing array has to
                // fail the write; leaving the values out would shift everything after them for the
                // reader.
                if (n > 0 && (!values || !texts)) return fail(status);
                put_gco_doubles(stream, n, values, status);
                for (int t = 0; t < n; ++t) body_put_string(stream, texts[t], status);
                break;
            }
        }
    }
}

namespace {

// Reads one field into the temporary sub-record. False on a failed read.
bool get_field(gco_file_stream* stream, const psol_field* fields, int i, int version, void* sub)
{
    // The whole table and the index are passed, not just the one field, because older layouts fill
    // a field from the entry one or two places before it.
    const psol_field& f = fields[i];
    const bool old_layout = version < PSOL_CURRENT_LAYOUT_VERSION;
    switch (f.kind) {
        // The result goes straight into the temporary, which owns it from then on;
        // get_psol_sub_record releases it together with the temporary.
        case PSOL_FIELD_FEATURE_INFO: return !get_feature_info(stream, &psol_field_at<feature_info*>(sub, f.offset));
        case PSOL_FIELD_CONTOUR: return !get_cont_def(stream, &psol_field_at<cont_def*>(sub, f.offset));
        case PSOL_FIELD_INT: return !get_gco_int(stream, &psol_field_at<int32_t>(sub, f.offset));
        case PSOL_FIELD_DOUBLE:
            if (old_layout && f.since == PSOL_COPY_PREVIOUS_PAIR_BEFORE_8) {
                // Values and texts alternate in such pairs, so two places back is the same half of
                // the previous pair: field 6 takes the double of field 4, and field 7 the text of
                // field 5.
                psol_field_at<double>(sub, f.offset) = psol_field_at<double>(sub, fields[i - 2].offset);
                return true;
            }
            return !get_gco_double(stream, &psol_field_at<double>(sub, f.offset));
        case PSOL_FIELD_TEXT: {
            char*& text = psol_field_at<char*>(sub, f.offset);
            if (old_layout && f.since == PSOL_TEXT_FROM_VALUE_BEFORE_8) {
                // format_gco_real returns the length of the text, and the terminator is stored at
                // that index; the extra byte makes room for it at full length.
                char buffer[GCO_REAL_TEXT_LEN + 1];
                buffer[format_gco_real(psol_field_at<double>(sub, fields[i - 1].offset), buffer)] = '\0';
                // The text is built from the double one place before, which must already be in the
                // temporary. Nothing is taken from the stream.
                text = gco_strdup(buffer);
                return text != nullptr;
            }
            if (old_layout && f.since == PSOL_COPY_PREVIOUS_PAIR_BEFORE_8) {
                // A duplicate is needed, not the same pointer: each text field is released on its
                // own, and a shared string would be freed twice.
                text = gco_strdup(psol_field_at<char*>(sub, fields[i - 2].offset));
                return text != nullptr;
            }
            return !get_gco_string(stream, &text);
        }
        case PSOL_FIELD_REALS: return !get_gco_doubles(stream, f.count, &psol_field_at<double>(sub, f.offset));
        case PSOL_FIELD_TEXTS:
            for (int t = 0; t < f.count; ++t)
                if (get_gco_string(stream, &(&psol_field_at<char*>(sub, f.offset))[t])) return false;
            return true;
        case PSOL_FIELD_INT_LIST: {
            int32_t n = 0;
            if (get_gco_int(stream, &n)) return false;
            // The count is stored as read, before the values; a failure of the array read still
            // fails the whole sub-record.
            psol_field_at<int32_t>(sub, f.offset) = n;
            return !body_get_int_array(stream, n, &psol_field_at<int32_t*>(sub, f.offset2));
        }
        case PSOL_FIELD_THICKEN:
        case PSOL_FIELD_EDGES: {
            int32_t n = 0;
            if (get_gco_int(stream, &n)) return false;
            // An empty list keeps the null array of the zeroed temporary, and a negative count is
            // stored unchanged rather than rejected here.
            if (n <= 0) {
                psol_field_at<int32_t>(sub, f.offset) = n;
                return true;
            }
            // Every entry holds at least a feature info (thicken) or eight values (edge).
            if (!gco_count_fits(stream, n, 16, 40)) return false;
            // Zeroed, so that entries not yet read are null if a later one fails: with n = 3 and a
            // failure at the second, the first is a record and the third is null.
            void** array = static_cast<void**>(gco_calloc(static_cast<size_t>(n), sizeof(void*)));
            if (!array) return false;
            // Array and count are attached before any entry is read, so entries made before a
            // failure are reached when the temporary is released.
            psol_field_at<void**>(sub, f.offset2) = array;
            psol_field_at<int32_t>(sub, f.offset) = n;
            for (int32_t t = 0; t < n; ++t) {
                // The version is passed down, so a nested thicken follows the same old or current
                // layout as the record around it. Fillet edges take no version.
                int failed = f.kind == PSOL_FIELD_THICKEN
                                 ? get_psol_sub_record(stream, PSOL_THICKEN, version, &array[t])
                                 : get_fillet_edge(stream, reinterpret_cast<fillet_edge**>(&array[t]));
                if (failed) return false;
            }
            return true;
        }
        case PSOL_FIELD_THICKEN_VALUES: {
            // The count comes from fields of the temporary read earlier, not from the stream; at 0
            // or below both arrays stay null.
            const int n = psol_thicken_count(sub);
            if (n <= 0) return true;
            if (body_get_double_array(stream, n, &psol_field_at<double*>(sub, f.offset))) return false;
            char** texts = static_cast<char**>(gco_calloc(static_cast<size_t>(n), sizeof(char*)));
            if (!texts) return false;
            // Attached before the strings are read, for the same reason as the array of thickens:
            // a failure halfway must not lose the strings already there.
            psol_field_at<char**>(sub, f.offset2) = texts;
            for (int t = 0; t < n; ++t)
                if (get_gco_string(stream, &texts[t])) return false;
            return true;
        }
    }
    // Reached for a field kind without a case above, which fails the read.
    return false;
}

}  // namespace

// Reads a sub-record of any kind that has a field table. The caller gets either a complete record
// or null with a non-zero result, never a half-filled one.
int get_psol_sub_record(gco_file_stream* stream, int prim_type, int version, void** sub)
{
    *sub = nullptr;
    int nfields = 0;
    const psol_field* fields = psol_sub_record_fields(prim_type, &nfields);
    if (!fields) return -1;
    // The zero fill matters: fields not reached after a failure must be null when the temporary is
    // released.
    void* temp = gco_calloc(1, psol_sub_record_size(prim_type));
    bool ok = temp != nullptr;
    // Strict table order is required, since old layouts copy from earlier fields and the thicken
    // values take their count from them.
    for (int i = 0; ok && i < nfields; ++i) ok = get_field(stream, fields, i, version, temp);
    if (ok) *sub = create_psol_sub_record(prim_type, PSOL_CREATE, temp);
    free_psol_sub_record(prim_type, &temp);
    if (!*sub) return body_read_failed(kind_message(prim_type));
    return 0;
}

// Planes have no field table here: the four coefficients, the origin and the two vectors are
// written directly. get_psol_plane takes the coefficients back with a single call for four
// doubles.
void put_psol_plane(gco_file_stream* stream, const void* record, int* status)
{
    const plane* p = static_cast<const plane*>(record);
    if (!p) return fail(status);
    body_put_double(stream, p->a, status);
    body_put_double(stream, p->b, status);
    body_put_double(stream, p->c, status);
    body_put_double(stream, p->d, status);
    put_gco_point(stream, p->org, status);
    put_gco_point(stream, p->uvec, status);
    put_gco_point(stream, p->vvec, status);
}

int get_psol_plane(gco_file_stream* stream, void** out)
{
    *out = nullptr;
    double abcd[4] = {}, org[3] = {}, uvec[3] = {}, vvec[3] = {};
    // A value that cannot be read fails the body without a message of its own.
    if (get_gco_four_doubles(stream, abcd) || get_gco_point(stream, org) || get_gco_point(stream, uvec) ||
        get_gco_point(stream, vvec))
        return -1;
    *out = create_plane(2500, abcd[0], abcd[1], abcd[2], abcd[3], org, uvec, vvec);
    // Reached only when all values were read but the plane could not be made.
    if (!*out) return body_read_failed("Error in creation of plane object\n");
    return 0;
}

// ---- entity bodies ----

void put_psol(gco_file_stream* stream, void* record, int* status)
{
    if (*status != 0) return;
    const psol* p = static_cast<const psol*>(record);
    if (!p) return fail(status);
    body_put_int(stream, PSOL_BODY_VERSION, status);
    body_put_int(stream, p->prim_type, status);
    // Three forms of body follow the kind: a single entity id for volumes and isols, the plane's
    // values, or a table-driven sub-record. The special kinds are tested first so that the general
    // range does not catch them.
    const int kind = p->prim_type;
    if (kind == PSOL_VOLUME || kind == PSOL_ISOL) body_put_int(stream, p->gco_id, status);
    else if (kind == PSOL_PLANE) put_psol_plane(stream, p->sub, status);
    else if (kind >= 1 && kind <= PSOL_MAX_KIND) put_psol_sub_record(stream, kind, p->sub, status);
}

int get_psol(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0, kind = 0;
    if (get_gco_int(stream, &version) || get_gco_int(stream, &kind)) return -1;
    // The record is made before its content is read, so the readers below can store directly into
    // p->gco_id or p->sub.
    psol* p = create_psol(PSOL_CREATE, kind);
    if (!p) return -1;
    int failed = 0;
    if (kind == PSOL_VOLUME || kind == PSOL_ISOL) {
        failed = get_gco_int(stream, &p->gco_id);
    } else if (kind == PSOL_PLANE) {
        failed = get_psol_plane(stream, &p->sub);
    } else if (kind >= 1 && kind <= PSOL_MAX_KIND) {
        // The version read at the start of the body decides how the fields of the sub-record are
        // filled; the other two forms do not depend on it.
        failed = get_psol_sub_record(stream, kind, version, &p->sub);
    } else {
        print_error_msg("Error unrecognised primitive type %d\n", kind);
        failed = -1;
    }
    if (failed) {
        // Every failure after the creation passes through here, so *data stays null and the begun
        // record is released.
        free_psol(&p);
        return -1;
    }
    *data = p;
    return 0;
}

void put_csol(gco_file_stream* stream, void* record, int* status)
{
    if (*status != 0) return;
    const csol* c = static_cast<const csol*>(record);
    if (!c) return fail(status);
    // Operations and operands are parallel, so one missing array makes the count 0 for both.
    const int32_t n = c->operations && c->operands && c->noperations > 0 ? c->noperations : 0;
    body_put_int(stream, CSOL_BODY_VERSION, status);
    body_put_int(stream, n, status);
    // Each operation is a row of three ints and the rows are written as one run: n = 2 gives 6
    // ints. With n = 0 the array may be null, so its first element must not be addressed.
    body_put_ints(stream, 3 * n, n > 0 ? &c->operations[0][0] : nullptr, status);
    body_put_ints(stream, n, c->operands, status);
    body_put_int_list(stream, c->nlist, c->list, status);
}

int get_csol(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0, n = 0, nlist = 0;
    std::vector<int32_t> operations, operands, list;
    // The count is checked against the stream before 3 * n is formed. Each entry takes four ints,
    // three for the operation and one for the operand; the product is taken in 64 bits because n *
    // 4 could overflow 32.
    bool ok = !get_gco_int(stream, &version) && !get_gco_int(stream, &n) &&
              (n <= 0 || gco_count_fits(stream, static_cast<int64_t>(n) * 4, 1, 4)) &&
              !body_get_ints(stream, n > 0 ? 3 * n : 0, operations) && !body_get_ints(stream, n, operands);
    // For older versions nlist keeps its 0 and no further value is read, so the stream stays at
    // the end of the body.
    if (ok && version >= CSOL_LIST_VERSION) ok = !get_gco_int(stream, &nlist) && !body_get_ints(stream, nlist, list);
    csol* c = nullptr;
    // Negative counts read from the file are passed on as 0, giving a csol with empty lists rather
    // than a failure.
    if (ok)
        c = create_csol(2800, n > 0 ? n : 0, operations.data(), operands.data(), nlist > 0 ? nlist : 0, list.data());
    if (!c) return body_read_failed("Error in creation of csol object\n");
    *data = c;
    return 0;
}
