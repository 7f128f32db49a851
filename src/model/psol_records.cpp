// The primitive solid record and its sub-records, driven by one field table per kind:
// default values, deep copy (create mode 2600 from a template record), emptiness and
// release all walk the table.
#include "model/psol_records.h"

#include "model/entity_header.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/record_arrays.h"
#include "model/record_lifecycle.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Default values that the field tables below point at. set_defaults reads as many doubles from
// them as the field's row counts, so an array named in a row must hold at least that many.
const double ORIGIN[3] = {0, 0, 0};
const double Z_AXIS[3] = {0, 0, 1};
const double X_AXIS[3] = {1, 0, 0};
const double Y_AXIS[3] = {0, 1, 0};
const double UNIT_LENGTHS[3] = {1, 1, 1};
// An array of one rather than a plain double, because a row holds a pointer to its defaults.
const double ONE[1] = {1.0};
// Three triples in a row, with the same values as ORIGIN, X_AXIS and Y_AXIS.
const double PROJECT_FRAME[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const double MIN_DIRECTION_LENGTH = 1e-300;   // below it a direction is left as given

// Each macro builds one table row: the kind, the offset of the field, a second offset, an element
// count, the default reals, the default integer, the unit flag and a version rule. The routines in
// this file act on everything but the version rule, which travels with the table to callers of
// psol_sub_record_fields.
#define F_INFO(T) {PSOL_FIELD_FEATURE_INFO, offsetof(T, feature_info), 0, 0, nullptr, 0, false, PSOL_SINCE_ALWAYS}
#define F_CONTOUR(T) {PSOL_FIELD_CONTOUR, offsetof(T, contour), 0, 0, nullptr, 0, false, PSOL_SINCE_ALWAYS}
#define F_INT(T, f) {PSOL_FIELD_INT, offsetof(T, f), 0, 0, nullptr, 0, false, PSOL_SINCE_ALWAYS}
#define F_INT_D(T, f, d) {PSOL_FIELD_INT, offsetof(T, f), 0, 0, nullptr, d, false, PSOL_SINCE_ALWAYS}
// Without a default the pointer stays null and set_defaults passes the field over, so it keeps
// what the allocation put there; the record must therefore come zeroed from gco_calloc.
#define F_DOUBLE(T, f) {PSOL_FIELD_DOUBLE, offsetof(T, f), 0, 0, nullptr, 0, false, PSOL_SINCE_ALWAYS}
#define F_DOUBLE_D(T, f, d) {PSOL_FIELD_DOUBLE, offsetof(T, f), 0, 0, d, 0, false, PSOL_SINCE_ALWAYS}
#define F_TEXT(T, f) {PSOL_FIELD_TEXT, offsetof(T, f), 0, 0, nullptr, 0, false, PSOL_SINCE_ALWAYS}
#define F_TEXT_V8(T, f) {PSOL_FIELD_TEXT, offsetof(T, f), 0, 0, nullptr, 0, false, PSOL_TEXT_FROM_VALUE_BEFORE_8}
// Makes two rows, the number and its text: F_PARAM(prot, 1) covers `param1` and `param1_text`. Row
// counts are thus higher than the number of macros in a table.
#define F_PARAM(T, n) F_DOUBLE(T, param##n), F_TEXT(T, param##n##_text)
#define F_PARAM_D(T, n, d) F_DOUBLE_D(T, param##n, d), F_TEXT(T, param##n##_text)
#define F_REALS(T, f, n, d) {PSOL_FIELD_REALS, offsetof(T, f), 0, n, d, 0, false, PSOL_SINCE_ALWAYS}
// The unit flag makes copy_owned_fields scale the three values to length 1. It has no default, so
// a record made without a template gets no direction here.
#define F_UNIT(T, f) {PSOL_FIELD_REALS, offsetof(T, f), 0, 3, nullptr, 0, true, PSOL_SINCE_ALWAYS}
#define F_TEXTS(T, f, n) {PSOL_FIELD_TEXTS, offsetof(T, f), 0, n, nullptr, 0, false, PSOL_SINCE_ALWAYS}
// The first offset is that of the count, the second that of the pointer. Clearing and releasing
// use the second one.
#define F_LIST(T, c, l) {PSOL_FIELD_INT_LIST, offsetof(T, c), offsetof(T, l), 0, nullptr, 0, false, PSOL_SINCE_ALWAYS}

// Each table starts with the feature_info row, and that order matters: copying goes from top to
// bottom, and the values of a pthck are counted through the feature_info already copied. F_PARAM_D
// gives only the number a default, so the texts of a default record stay unset.
const psol_field PROT_FIELDS[] = {F_INFO(prot), F_REALS(prot, origin, 3, ORIGIN), F_REALS(prot, axis, 3, Z_AXIS),
                                  F_PARAM_D(prot, 1, ONE), F_PARAM_D(prot, 2, ONE), F_PARAM_D(prot, 3, ONE)};
const psol_field PPIPD_FIELDS[] = {F_INFO(ppipd),
                                   F_REALS(ppipd, origin, 3, ORIGIN),
                                   F_REALS(ppipd, axis1, 3, X_AXIS),
                                   F_REALS(ppipd, axis2, 3, Y_AXIS),
                                   F_REALS(ppipd, axis3, 3, Z_AXIS),
                                   F_REALS(ppipd, length, 3, UNIT_LENGTHS),
                                   F_TEXTS(ppipd, length_text, 3),
                                   F_PARAM(ppipd, 1)};
const psol_field PRSWP_FIELDS[] = {F_INFO(prswp),     F_CONTOUR(prswp),  F_REALS(prswp, point1, 3, ORIGIN),
                                   F_UNIT(prswp, point2), F_PARAM(prswp, 1), F_PARAM(prswp, 2),
                                   F_PARAM(prswp, 3), F_PARAM(prswp, 4)};
const psol_field PPIPE_FIELDS[] = {F_INFO(ppipe), F_LIST(ppipe, ncurves, curves), F_PARAM(ppipe, 1),
                                   F_PARAM(ppipe, 2), F_DOUBLE(ppipe, param3)};
// Only `option1` starts at a value other than zero; the matrices name no default and are left as
// allocated.
const psol_field PLSWP_FIELDS[] = {F_INFO(plswp),
                                   F_CONTOUR(plswp),
                                   F_UNIT(plswp, vector),
                                   F_INT_D(plswp, option1, 1),
                                   F_PARAM(plswp, 1),
                                   F_PARAM(plswp, 2),
                                   F_REALS(plswp, matrix1, 9, nullptr),
                                   F_REALS(plswp, matrix2, 9, nullptr),
                                   F_PARAM(plswp, 3),
                                   F_PARAM(plswp, 4),
                                   F_PARAM(plswp, 5),
                                   F_INT(plswp, option2)};
const psol_field PRMD_FIELDS[] = {F_INFO(prmd), F_LIST(prmd, ncurves, curves), F_REALS(prmd, matrix, 9, nullptr),
                                  F_REALS(prmd, apex, 3, nullptr)};
const psol_field PCLOS_FIELDS[] = {F_INFO(pclos), F_INT(pclos, option1)};
// Uses the text rows with a version rule, which is why each number and its text are listed
// separately instead of through F_PARAM.
const psol_field POFST_FIELDS[] = {F_INFO(pofst),           F_INT(pofst, option1),   F_DOUBLE(pofst, param1),
                                   F_TEXT_V8(pofst, param1_text), F_DOUBLE(pofst, param2),
                                   F_TEXT_V8(pofst, param2_text)};
const psol_field PPROJ_FIELDS[] = {F_INFO(pproj), F_INT(pproj, option1), F_REALS(pproj, vector, 3, Z_AXIS),
                                   F_REALS(pproj, matrix, 9, PROJECT_FRAME)};
// The `param5` pair is written out by hand because no macro carries its version rule.
const psol_field PHOLE_FIELDS[] = {
    F_INFO(phole),
    F_INT(phole, option1),
    F_PARAM(phole, 1),
    F_PARAM(phole, 2),
    F_PARAM(phole, 3),
    F_INT(phole, option2),
    F_PARAM(phole, 4),
    {PSOL_FIELD_DOUBLE, offsetof(phole, param5), 0, 0, nullptr, 0, false, PSOL_COPY_PREVIOUS_PAIR_BEFORE_8},
    {PSOL_FIELD_TEXT, offsetof(phole, param5_text), 0, 0, nullptr, 0, false, PSOL_COPY_PREVIOUS_PAIR_BEFORE_8},
    F_PARAM(phole, 6),
    F_PARAM(phole, 7)};
// Describes the same struct as PHOLE_FIELDS, in the same order; only the version rule of the
// `param5` pair differs. A field added to phole needs a row in both tables.
const psol_field PSLOT_FIELDS[] = {F_INFO(phole),     F_INT(phole, option1), F_PARAM(phole, 1), F_PARAM(phole, 2),
                                   F_PARAM(phole, 3), F_INT(phole, option2), F_PARAM(phole, 4), F_PARAM(phole, 5),
                                   F_PARAM(phole, 6), F_PARAM(phole, 7)};
const psol_field PGRVE_FIELDS[] = {F_INFO(pgrve), F_INT(pgrve, option1), F_PARAM(pgrve, 1), F_PARAM(pgrve, 2),
                                   F_PARAM(pgrve, 3)};
const psol_field PPOCK_FIELDS[] = {F_INFO(ppock),     F_INT(ppock, option1), F_PARAM(ppock, 1), F_PARAM(ppock, 2),
                                   F_PARAM(ppock, 3), F_PARAM(ppock, 4),     F_PARAM(ppock, 5), F_PARAM(ppock, 6),
                                   F_PARAM(ppock, 7)};
const psol_field PBOSS_FIELDS[] = {F_INFO(pboss), F_PARAM(pboss, 1), F_PARAM(pboss, 2), F_PARAM(pboss, 3)};
const psol_field PPAD_FIELDS[] = {F_INFO(ppad),     F_INT(ppad, option1), F_PARAM(ppad, 1), F_PARAM(ppad, 2),
                                  F_PARAM(ppad, 3), F_PARAM(ppad, 4),     F_PARAM(ppad, 5)};
const psol_field PFILL_FIELDS[] = {F_INFO(pfill), F_PARAM(pfill, 1)};
// The last row is an owned array of pointers to pthck records, with `nthicken` as its count. Copy
// and release hand each element to the pthck routines, which come back to this file's table code.
const psol_field PSHLL_FIELDS[] = {
    F_INFO(pshll), F_PARAM(pshll, 1), F_PARAM(pshll, 2),
    {PSOL_FIELD_THICKEN, offsetof(pshll, nthicken), offsetof(pshll, thicken), 0, nullptr, 0, false, PSOL_SINCE_ALWAYS}};
const psol_field PSWGD_FIELDS[] = {F_INFO(pswgd),
                                   F_CONTOUR(pswgd),
                                   F_PARAM(pswgd, 1),
                                   F_PARAM(pswgd, 2),
                                   F_PARAM(pswgd, 3),
                                   F_LIST(pswgd, nlist, list),
                                   F_INT(pswgd, option1),
                                   F_INT(pswgd, option2)};
const psol_field PINST_FIELDS[] = {F_INFO(pinst),      F_INT(pinst, option1),      F_INT(pinst, count1),
                                   F_TEXT(pinst, count1_text), F_INT(pinst, count2), F_TEXT(pinst, count2_text),
                                   F_INT(pinst, count3), F_TEXT(pinst, count3_text), F_PARAM(pinst, 1),
                                   F_PARAM(pinst, 2),  F_PARAM(pinst, 3),          F_PARAM(pinst, 4)};
const psol_field PTRANSF_FIELDS[] = {F_INFO(ptransf),        F_INT(ptransf, option1),
                                     F_INT(ptransf, count1),  F_TEXT(ptransf, count1_text),
                                     F_PARAM(ptransf, 1),     F_REALS(ptransf, transform, 12, nullptr)};
const psol_field PVFLL_FIELDS[] = {
    F_INFO(pvfll),          F_INT(pvfll, option1), F_INT(pvfll, option2), F_INT(pvfll, option3),
    F_INT(pvfll, option4),  F_INT(pvfll, option5), F_DOUBLE(pvfll, param1),
    {PSOL_FIELD_EDGES, offsetof(pvfll, nedges), offsetof(pvfll, edges), 0, nullptr, 0, false, PSOL_SINCE_ALWAYS}};
// One row stands for two parallel arrays, numbers and texts. Neither has a count of its own here:
// psol_thicken_count takes it from the feature_info.
const psol_field PTHCK_FIELDS[] = {
    F_INFO(pthck),
    {PSOL_FIELD_THICKEN_VALUES, offsetof(pthck, values), offsetof(pthck, value_texts), 0, nullptr, 0, false,
     PSOL_SINCE_ALWAYS}};

// The table must be passed as the array itself, since sizeof on a pointer would give a wrong row
// count. T must be the struct whose offsets the table holds, because its size is what gets
// allocated.
#define KIND(table, T, name, copy_name) {table, sizeof(table) / sizeof(table[0]), sizeof(T), name, copy_name}

// What the generic routines need to know of one kind. The copy name is kept as a string of its own
// because it does not always follow from the name: "prmd" goes with "copy_pprmd".
struct kind_entry {
    const psol_field* fields;
    int nfields;
    size_t size;
    const char* name;
    const char* copy_name;
};

// Indexed directly by the primitive type, so the order of the rows is fixed and a gap needs a
// placeholder. Several kinds share a table: rows 1, 3, 4 and 5 are all prot, and "pchmf" uses the
// pgrve table. The plane row has a name but no fields, as planes are copied and freed by routines
// of their own.
const kind_entry KINDS[PSOL_MAX_KIND + 1] = {
    {nullptr, 0, 0, "", ""},
    KIND(PROT_FIELDS, prot, "prot", "copy_prot"),
    KIND(PPIPD_FIELDS, ppipd, "ppipd", "copy_ppipd"),
    KIND(PROT_FIELDS, prot, "prot", "copy_prot"),
    KIND(PROT_FIELDS, prot, "prot", "copy_prot"),
    KIND(PROT_FIELDS, prot, "prot", "copy_prot"),
    KIND(PRSWP_FIELDS, prswp, "prswp", "copy_prswp"),
    KIND(PPIPE_FIELDS, ppipe, "ppipe", "copy_ppipe"),
    KIND(PLSWP_FIELDS, plswp, "plswp", "copy_plswp"),
    KIND(PRMD_FIELDS, prmd, "prmd", "copy_pprmd"),
    {nullptr, 0, 0, "plane", "copy_plane"},
    KIND(PCLOS_FIELDS, pclos, "pclos", "copy_pclos"),
    KIND(POFST_FIELDS, pofst, "pofst", "copy_pofst"),
    KIND(PPROJ_FIELDS, pproj, "pproj", "copy_pproj"),
    {nullptr, 0, 0, "", ""},
    {nullptr, 0, 0, "", ""},
    KIND(PHOLE_FIELDS, phole, "phole", "copy_phole"),
    KIND(PSLOT_FIELDS, phole, "pslot", "copy_pslot"),
    KIND(PGRVE_FIELDS, pgrve, "pgrve", "copy_pgrve"),
    KIND(PPOCK_FIELDS, ppock, "ppock", "copy_ppock"),
    KIND(PBOSS_FIELDS, pboss, "pboss", "copy_pboss"),
    KIND(PPAD_FIELDS, ppad, "ppad", "copy_ppad"),
    KIND(PCLOS_FIELDS, pclos, "puser", "copy_puser"),
    KIND(PFILL_FIELDS, pfill, "pfill", "copy_pfill"),
    KIND(PFILL_FIELDS, pfill, "pdrft", "copy_pdrft"),
    KIND(PGRVE_FIELDS, pgrve, "pchmf", "copy_pchmf"),
    KIND(PSHLL_FIELDS, pshll, "pshll", "copy_pshll"),
    KIND(PSWGD_FIELDS, pswgd, "pswgd", "copy_pswgd"),
    KIND(PINST_FIELDS, pinst, "pinst", "copy_pinst"),
    KIND(PTRANSF_FIELDS, ptransf, "ptransf", "copy_ptransf"),
    KIND(PVFLL_FIELDS, pvfll, "pvfll", "copy_pvfll"),
    KIND(PTHCK_FIELDS, pthck, "pthck", "copy_pthck"),
};

// Null for a type out of range and for a row without a table, which includes the plane. Callers
// rely on a non-null result having fields and a size.
const kind_entry* kind_of(int prim_type)
{
    if (prim_type < 1 || prim_type > PSOL_MAX_KIND || !KINDS[prim_type].fields) return nullptr;
    return &KINDS[prim_type];
}

// Expects a freshly zeroed record and writes only where a row has something to give. Owned
// pointers are not touched and stay null.
void set_defaults(const kind_entry* k, void* record)
{
    for (int i = 0; i < k->nfields; ++i) {
        const psol_field& f = k->fields[i];
        // Integers are set without a test, as their default sits in the row itself and is 0 when
        // none was named.
        if (f.kind == PSOL_FIELD_INT) psol_field_at<int32_t>(record, f.offset) = f.int_default;
        if (!f.defaults) continue;
        if (f.kind == PSOL_FIELD_DOUBLE) psol_field_at<double>(record, f.offset) = f.defaults[0];
        if (f.kind == PSOL_FIELD_REALS)
            std::memcpy(&psol_field_at<double>(record, f.offset), f.defaults, sizeof(double) * static_cast<size_t>(f.count));
    }
}

// Frees what the record owns, but not the record itself. It must also cope with a half-built copy,
// so it depends on copy_owned_fields having nulled each owned pointer before filling any.
void release_fields(const kind_entry* k, void* record)
{
    for (int i = 0; i < k->nfields; ++i) {
        const psol_field& f = k->fields[i];
        switch (f.kind) {
            case PSOL_FIELD_CONTOUR: free_cont_def(&psol_field_at<cont_def*>(record, f.offset)); break;
            case PSOL_FIELD_TEXT: free_and_null(reinterpret_cast<void**>(&psol_field_at<char*>(record, f.offset))); break;
            case PSOL_FIELD_TEXTS:
                // These pointers are freed but not nulled, so the record must not be released a
                // second time; both callers free it straight afterwards.
                for (int t = 0; t < f.count; ++t) std::free((&psol_field_at<char*>(record, f.offset))[t]);
                break;
            case PSOL_FIELD_INT_LIST: free_and_null(reinterpret_cast<void**>(&psol_field_at<int32_t*>(record, f.offset2))); break;
            case PSOL_FIELD_THICKEN: {
                free_pointer_array(&psol_field_at<pthck**>(record, f.offset2), psol_field_at<int32_t>(record, f.offset),
                                   free_pthck);
                break;
            }
            case PSOL_FIELD_EDGES: {
                free_pointer_array(&psol_field_at<fillet_edge**>(record, f.offset2),
                                   psol_field_at<int32_t>(record, f.offset), free_fillet_edge);
                break;
            }
            case PSOL_FIELD_THICKEN_VALUES: {
                // The texts are counted by the feature_info, which goes last.
                free_pointer_array(&psol_field_at<char**>(record, f.offset2), psol_thicken_count(record),
                                   free_flat_record);
                free_and_null(reinterpret_cast<void**>(&psol_field_at<double*>(record, f.offset)));
                break;
            }
            default: break;
        }
    }
    // Left until after the loop because psol_thicken_count reads it there. The offset in prot is
    // used for every kind, so `feature_info` must lie at the same place in all the records.
    free_feature_info(&psol_field_at<feature_info*>(record, offsetof(prot, feature_info)));
}

// Copies every owned member of `src` into `dst` (whose plain fields already equal src's).
// 0, or the library error code of the failure.
int copy_owned_fields(const kind_entry* k, void* dst, const void* src)
{
    // Clear the borrowed pointers first, so that a failure releases only what was made here.
    for (int i = 0; i < k->nfields; ++i) {
        // After the raw copy these pointers still belong to the source. Were one left in place, a
        // failure further down would make release_fields free the template's memory.
        const psol_field& f = k->fields[i];
        switch (f.kind) {
            case PSOL_FIELD_FEATURE_INFO:
            case PSOL_FIELD_CONTOUR:
            case PSOL_FIELD_TEXT: psol_field_at<void*>(dst, f.offset) = nullptr; break;
            case PSOL_FIELD_TEXTS:
                for (int t = 0; t < f.count; ++t) (&psol_field_at<char*>(dst, f.offset))[t] = nullptr;
                break;
            case PSOL_FIELD_INT_LIST:
            case PSOL_FIELD_THICKEN:
            case PSOL_FIELD_EDGES: psol_field_at<void*>(dst, f.offset2) = nullptr; break;
            case PSOL_FIELD_THICKEN_VALUES:
                psol_field_at<void*>(dst, f.offset) = nullptr;
                psol_field_at<void*>(dst, f.offset2) = nullptr;
                break;
            default: break;
        }
    }
    for (int i = 0; i < k->nfields; ++i) {
        const psol_field& f = k->fields[i];
        switch (f.kind) {
            case PSOL_FIELD_FEATURE_INFO: {
                const feature_info* s = psol_field_at<feature_info*>(src, f.offset);
                // A missing feature_info or contour is allowed and stays null in the copy, unlike
                // a missing text, which is an error.
                if (s && !(psol_field_at<feature_info*>(dst, f.offset) = copy_feature_info(s))) return GCO_ERR_NO_MEMORY;
                break;
            }
            case PSOL_FIELD_CONTOUR: {
                const cont_def* s = psol_field_at<cont_def*>(src, f.offset);
                if (s && !(psol_field_at<cont_def*>(dst, f.offset) = copy_cont_def(s))) return GCO_ERR_NO_MEMORY;
                break;
            }
            case PSOL_FIELD_TEXT: {
                const char* s = psol_field_at<char*>(src, f.offset);
                // A template must supply all its texts; an empty string is fine, a null is not.
                // Records with default values have null texts, which is why copy_psol_sub_record
                // sorts out empty ones before coming here.
                if (!s) return GCO_ERR_NULL_POINTER;
                if (!(psol_field_at<char*>(dst, f.offset) = gco_strdup(s))) return GCO_ERR_NO_MEMORY;
                break;
            }
            case PSOL_FIELD_TEXTS:
                for (int t = 0; t < f.count; ++t) {
                    const char* s = (&psol_field_at<char*>(src, f.offset))[t];
                    if (!s) return GCO_ERR_NULL_POINTER;
                    if (!((&psol_field_at<char*>(dst, f.offset))[t] = gco_strdup(s))) return GCO_ERR_NO_MEMORY;
                }
                break;
            case PSOL_FIELD_REALS:
                // Plain reals came over with the raw copy, so only directions need work. The copy
                // is scaled, not the source: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
                if (f.unit) {
                    double* v = &psol_field_at<double>(dst, f.offset);
                    double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                    // A zero direction stays zero instead of turning into NaN through a division
                    // by zero.
                    if (length > MIN_DIRECTION_LENGTH)
                        for (int t = 0; t < 3; ++t) v[t] /= length;
                }
                break;
            case PSOL_FIELD_INT_LIST: {
                int n = psol_field_at<int32_t>(src, f.offset);
                const int32_t* s = psol_field_at<int32_t*>(src, f.offset2);
                // With nothing to copy the pointer stays null, while the count keeps the source's
                // value from the raw copy.
                if (n <= 0) break;
                if (!s) return GCO_ERR_NULL_POINTER;
                int32_t* list = static_cast<int32_t*>(gco_malloc(sizeof(int32_t) * static_cast<size_t>(n)));
                if (!list) return GCO_ERR_NO_MEMORY;
                std::memcpy(list, s, sizeof(int32_t) * static_cast<size_t>(n));
                psol_field_at<int32_t*>(dst, f.offset2) = list;
                break;
            }
            case PSOL_FIELD_THICKEN:
            case PSOL_FIELD_EDGES: {
                int n = psol_field_at<int32_t>(src, f.offset);
                void* const* s = psol_field_at<void**>(src, f.offset2);
                if (n <= 0) break;
                if (!s) return GCO_ERR_NULL_POINTER;
                void** array = static_cast<void**>(gco_calloc(static_cast<size_t>(n), sizeof(void*)));
                if (!array) {
                    // The raw copy has already set the count; zeroing it keeps release_fields from
                    // passing a count of n along with an array that was never made.
                    psol_field_at<int32_t>(dst, f.offset) = 0;
                    return GCO_ERR_NO_MEMORY;
                }
                // Attached before it is filled, so that a failure at element t leaves elements 0
                // to t - 1 where release_fields finds them. The entries after that must be null,
                // which is why the array is allocated with gco_calloc.
                psol_field_at<void**>(dst, f.offset2) = array;
                for (int t = 0; t < n; ++t) {
                    if (!s[t]) return GCO_ERR_NULL_POINTER;
                    // create_pthck runs through this function again for the nested record. The
                    // recursion stops there, because the pthck table has no row of this kind.
                    if (f.kind == PSOL_FIELD_THICKEN)
                        array[t] = create_pthck(PSOL_CREATE, static_cast<const pthck*>(s[t]));
                    else
                        array[t] = copy_fillet_edge(static_cast<const fillet_edge*>(s[t]));
                    // Any failure of a nested copy is returned as lack of memory; for a pthck,
                    // create_pthck has by then printed the actual cause.
                    if (!array[t]) return GCO_ERR_NO_MEMORY;
                }
                break;
            }
            case PSOL_FIELD_THICKEN_VALUES: {
                // Counted on the copy, whose feature_info was made by the first row. If that row
                // came later, the count would be 0 and the values would be left out without an
                // error.
                int n = psol_thicken_count(dst);
                if (n <= 0) break;
                const double* values = psol_field_at<double*>(src, f.offset);
                char* const* texts = psol_field_at<char**>(src, f.offset2);
                if (!values || !texts) return GCO_ERR_NULL_POINTER;
                double* v = static_cast<double*>(gco_malloc(sizeof(double) * static_cast<size_t>(n)));
                // Both arrays are stored in the copy before either is tested, so if only one
                // allocation succeeds release_fields still frees it.
                psol_field_at<double*>(dst, f.offset) = v;
                char** t = static_cast<char**>(gco_calloc(static_cast<size_t>(n), sizeof(char*)));
                psol_field_at<char**>(dst, f.offset2) = t;
                if (!v || !t) return GCO_ERR_NO_MEMORY;
                std::memcpy(v, values, sizeof(double) * static_cast<size_t>(n));
                for (int j = 0; j < n; ++j) {
                    if (!texts[j]) return GCO_ERR_NULL_POINTER;
                    if (!(t[j] = gco_strdup(texts[j]))) return GCO_ERR_NO_MEMORY;
                }
                break;
            }
            default: break;
        }
    }
    return 0;
}

std::string routine_name(const char* prefix, const kind_entry* k)
{
    return std::string(prefix) + k->name;
}

// Tells whether a record has been filled in yet, by one telltale member per kind: the contour, the
// curve count, the values, or otherwise the feature_info. The default branch reads that through
// prot's offset, valid for the other kinds because they share its position.
bool is_empty(int prim_type, const void* record)
{
    switch (prim_type) {
        case PSOL_VASE: return psol_field_at<cont_def*>(record, offsetof(prswp, contour)) == nullptr;
        case PSOL_PRISM: return psol_field_at<cont_def*>(record, offsetof(plswp, contour)) == nullptr;
        case PSOL_PIPE: return static_cast<const ppipe*>(record)->ncurves == 0;
        case PSOL_PYRAMID: return static_cast<const prmd*>(record)->ncurves == 0;
        case PSOL_THICKEN: return static_cast<const pthck*>(record)->values == nullptr;
        default: return psol_field_at<feature_info*>(record, offsetof(prot, feature_info)) == nullptr;
    }
}

}  // namespace

// The table is static and must not be freed. An unknown type gives null with a count of 0, so a
// loop over the result does nothing; `nfields` itself may be null.
const psol_field* psol_sub_record_fields(int prim_type, int* nfields)
{
    const kind_entry* k = kind_of(prim_type);
    if (nfields) *nfields = k ? k->nfields : 0;
    return k ? k->fields : nullptr;
}

size_t psol_sub_record_size(int prim_type)
{
    const kind_entry* k = kind_of(prim_type);
    return k ? k->size : 0;
}

const char* psol_sub_record_name(int prim_type)
{
    // Checks only the range rather than asking kind_of, so that the plane, which has no table,
    // still yields its name.
    if (prim_type < 1 || prim_type > PSOL_MAX_KIND) return "";
    return KINDS[prim_type].name;
}

int psol_thicken_count(const void* record)
{
    const feature_info* info = psol_field_at<feature_info*>(record, offsetof(pthck, feature_info));
    // A missing feature_info or a negative count reads as 0, so callers can use the result
    // directly as a loop bound.
    return info && info->nlist2 > 0 ? info->nlist2 : 0;
}

// Builds a record either from a template, as a deep copy, or from the table's defaults. The caller
// owns the result and frees it with free_psol_sub_record under the same type; null means an
// unknown type, a missing template or a failed copy.
void* create_psol_sub_record(int prim_type, int mode, const void* fields)
{
    const kind_entry* k = kind_of(prim_type);
    if (!k) return nullptr;
    const std::string name = routine_name("create_", k);
    // Only the low 16 bits of the mode count, so 65536 acts as 0.
    const int16_t m = static_cast<int16_t>(mode);
    if (m == PSOL_CREATE && !fields) {
        print_gco_error(GCO_ERR_NULL_POINTER, name.c_str());
        return nullptr;
    }
    void* record = gco_calloc(1, k->size);
    if (!record) {
        print_gco_error(GCO_ERR_NO_MEMORY, name.c_str());
        return nullptr;
    }
    if (m != PSOL_CREATE) {
        // An unknown mode is reported but not fatal: the caller still gets a default record, so a
        // non-null result does not prove that the mode was accepted.
        if (m != 0 && m != -1) print_gco_error(GCO_ERR_BAD_CREATE_ARG, name.c_str());
        set_defaults(k, record);
        return record;
    }
    // Brings over all plain fields at once, but also the template's pointers, which
    // copy_owned_fields must replace before anything can be released. `fields` must therefore
    // point to a whole struct of this kind.
    std::memcpy(record, fields, k->size);
    int error = copy_owned_fields(k, record, fields);
    if (error) {
        // By now each pointer is either null or owned by the new record, so the template is left
        // intact.
        release_fields(k, record);
        std::free(record);
        print_gco_error(error, name.c_str());
        return nullptr;
    }
    return record;
}

// The record arrives untyped, so `prim_type` must be its real kind; the wrong one would read it
// through another struct's offsets.
void* copy_psol_sub_record(int prim_type, void** address)
{
    const kind_entry* k = kind_of(prim_type);
    if (!k) return nullptr;
    if (!address || !*address) {
        print_gco_error(GCO_ERR_BAD_OBJECT, k->copy_name);
        return nullptr;
    }
    // An empty record goes through the default path, because its null texts would make the
    // template path fail. The result then holds the kind's defaults, not numbers that were set in
    // the source.
    void* copy = is_empty(prim_type, *address) ? create_psol_sub_record(prim_type, 0, nullptr)
                                                : create_psol_sub_record(prim_type, PSOL_CREATE, *address);
    // Follows the message already printed by the create routine, so one failure shows up twice,
    // under the create name and under the copy name.
    if (!copy) print_gco_error(GCO_ERR_BAD_OBJECT, k->copy_name);
    return copy;
}

// Frees the record and nulls the caller's pointer, so a second call does nothing. For a type
// without a table only the block itself is freed, not what it may point to.
void free_psol_sub_record(int prim_type, void** address)
{
    const kind_entry* k = kind_of(prim_type);
    if (!address || !*address) return;
    if (k) release_fields(k, *address);
    std::free(*address);
    *address = nullptr;
}

// ---- the psol record ----

psol* create_psol(int mode, int prim_type)
{
    // Only the outer record is made here; the caller attaches a sub-record that matches the type.
    psol* record = new_record<psol>("create_psol", GCO_PSOL);
    if (!record) return nullptr;
    const int16_t m = static_cast<int16_t>(mode);
    // The type is stored only in create mode. In the other modes the argument is ignored, and an
    // unknown mode is reported but still yields a record.
    if (m == PSOL_CREATE) record->prim_type = prim_type;
    else if (m != 0 && m != -1) print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_psol");
    return record;
}

void free_psol(psol** address)
{
    if (!address || !*address) return;
    psol* record = *address;
    // The type alone decides how `sub` is released, so it must not be changed while a sub-record
    // of another kind is attached.
    const int kind = record->prim_type;
    if (kind == PSOL_PLANE) {
        // A plane is a single block without a field table, so it skips the table-driven release.
        // For the volume and isol kinds `sub` is not touched at all.
        free_flat_record(&record->sub);
    } else if (kind != PSOL_VOLUME && kind != PSOL_ISOL) {
        free_psol_sub_record(kind, &record->sub);
    }
    std::free(record);
    *address = nullptr;
}

psol* copy_psol(psol** address)
{
    if (!address || !*address) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_psol");
        return nullptr;
    }
    const psol* src = *address;
    const int kind = src->prim_type;
    // A record with no type yet is copied through mode 0, as create mode would claim that a type
    // had been chosen.
    psol* copy = kind == 0 ? create_psol(0) : create_psol(PSOL_CREATE, kind);
    if (!copy) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_psol");
        return nullptr;
    }
    // These two kinds are copied by their `gco_id` alone, with no sub-record. Testing them before
    // the range check means their codes need not lie between 1 and PSOL_MAX_KIND.
    if (kind == PSOL_VOLUME || kind == PSOL_ISOL) {
        copy->gco_id = src->gco_id;
        return copy;
    }
    if (kind < 1 || kind > PSOL_MAX_KIND) {
        // Reported but not treated as a failure: the caller gets a bare copy without a sub-record.
        // Type 0 ends up here too.
        print_screen_msg("ERROR: Primitive not set\n");
        return copy;
    }
    if (!src->sub) return copy;   // a kind without its sub-record yet copies as such
    // The copy routines take the address of a pointer; a local one keeps them away from the source
    // record's own `sub`.
    void* source = src->sub;
    if (kind == PSOL_PLANE) {
        plane* p = static_cast<plane*>(source);
        copy->sub = copy_plane(&p);
    } else {
        copy->sub = copy_psol_sub_record(kind, &source);
    }
    if (!copy->sub) {
        // At this point `sub` is null, so only the outer record is freed; no half-filled copy
        // reaches the caller.
        free_psol(&copy);
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_psol");
        return nullptr;
    }
    return copy;
}

// ---- named routines ----

#define PSOL_NAMED_ROUTINES(X, KIND)                                                              \
    X* create_##X(int mode, const X* fields) { return static_cast<X*>(create_psol_sub_record(KIND, mode, fields)); } \
    X* copy_##X(X** address)                                                                      \
    {                                                                                             \
        return static_cast<X*>(copy_psol_sub_record(KIND, reinterpret_cast<void**>(address)));     \
    }                                                                                             \
    void free_##X(X** address) { free_psol_sub_record(KIND, reinterpret_cast<void**>(address)); }

// Each line defines typed create, copy and free functions that only add casts around the generic
// ones. The struct named must have the layout given for that kind in KINDS, since the size and
// offsets come from there and the cast checks nothing. One set of prot functions, bound to the
// sphere type, serves all four prot kinds because their rows are identical.
PSOL_NAMED_ROUTINES(prot, PSOL_SPHERE)
PSOL_NAMED_ROUTINES(ppipd, PSOL_PPIPED)
PSOL_NAMED_ROUTINES(prswp, PSOL_VASE)
PSOL_NAMED_ROUTINES(ppipe, PSOL_PIPE)
PSOL_NAMED_ROUTINES(plswp, PSOL_PRISM)
PSOL_NAMED_ROUTINES(prmd, PSOL_PYRAMID)
PSOL_NAMED_ROUTINES(pclos, PSOL_CLOSE)
PSOL_NAMED_ROUTINES(pofst, PSOL_OFFSET)
PSOL_NAMED_ROUTINES(pproj, PSOL_PROJECT)
PSOL_NAMED_ROUTINES(phole, PSOL_HOLE)
PSOL_NAMED_ROUTINES(pgrve, PSOL_GROOVE)
PSOL_NAMED_ROUTINES(ppock, PSOL_POCKET)
PSOL_NAMED_ROUTINES(pboss, PSOL_BOSS)
PSOL_NAMED_ROUTINES(ppad, PSOL_PAD)
PSOL_NAMED_ROUTINES(pfill, PSOL_FILLET)
PSOL_NAMED_ROUTINES(pshll, PSOL_SHELL)
PSOL_NAMED_ROUTINES(pswgd, PSOL_SWEEP)
PSOL_NAMED_ROUTINES(pinst, PSOL_INSTANCE)
PSOL_NAMED_ROUTINES(ptransf, PSOL_TRANSFORM)
PSOL_NAMED_ROUTINES(pvfll, PSOL_VFILLET)
PSOL_NAMED_ROUTINES(pthck, PSOL_THICKEN)
PSOL_NAMED_ROUTINES(puser, PSOL_USER)
PSOL_NAMED_ROUTINES(pslot, PSOL_SLOT)
PSOL_NAMED_ROUTINES(pchmf, PSOL_CHAMFER)
PSOL_NAMED_ROUTINES(pdrft, PSOL_DRAFT)
