// Primitive solid records and the nested feature, contour and fillet records: defaults,
// deep copies of every kind, the empty-source rule, argument errors and allocation failures.
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/psol_records.h"
#include "model_test_support.h"
#include "record_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const double P0[3] = {0, 0, 0};

// nlist2 is the length of both list2 and list3 and may be 0 to 3, the size of the arrays here. The
// arrays are local, so the record must hold copies of them. The copy test later looks for code 77
// and for 11, the last entry of list5.
feature_info* make_info(int nlist2)
{
    int32_t l1[2] = {1, 2}, l2[3] = {3, 4, 5}, l3[3] = {6, 7, 8}, l4[1] = {9}, l5[2] = {10, 11};
    double a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, c[3] = {7, 8, 9};
    return create_feature_info(FEATURE_CREATE, 77, 2, l1, nlist2, l2, l3, a, b, c, 1, l4, 2, l5);
}

// Builds one solid for each number in the list, with that many domains: {2, 1} gives two solids,
// the first with two domains. Each create call copies the templates it is given, which is why
// domains and solids are freed here as soon as the level above them exists.
cont_def* make_contour(std::initializer_list<int> domains_per_solid)
{
    int32_t curves[3] = {21, 22, 23};
    double values[3] = {0.5, 1.5, 2.5};
    char t0[] = "0.5", t1[] = "1.5", t2[] = "2.5";
    char* texts[3] = {t0, t1, t2};
    std::vector<cont_sol*> solids;
    for (int nd : domains_per_solid) {
        std::vector<cont_dom*> doms;
        for (int d = 0; d < nd; ++d) doms.push_back(create_cont_dom(FEATURE_CREATE, 3, curves, values, texts));
        solids.push_back(create_cont_sol(FEATURE_CREATE, nd, doms.data(), 1));
        for (cont_dom* d : doms) free_cont_dom(&d);
    }
    // Entries 3 and 7 are the only ones set, the same two that a default pproj matrix has at 1.
    double m[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    cont_def* c = create_cont_def(FEATURE_CREATE, static_cast<int>(solids.size()), solids.data(), m);
    for (cont_sol* s : solids) free_cont_sol(&s);
    return c;
}

// Fills every field of a sub-record of the given kind with non-default content.
void* make_full_sub_record(int kind)
{
    int n = 0;
    // The field table gives the kind and offset of each member, so a new member of a known field
    // kind is filled without a change here. A new field kind needs its own case, or the member
    // stays zero from calloc. Everything stored is allocated separately, because the record's free
    // function releases it.
    const psol_field* fields = psol_sub_record_fields(kind, &n);
    void* r = calloc(1, psol_sub_record_size(kind));
    char* base = static_cast<char*>(r);
    // Makes doubles differ between kinds and between fields: kind 3, field 4 gives 3 + 4 * 0.25 =
    // 4.0.
    double seed = kind;
    for (int i = 0; i < n; ++i) {
        const psol_field& f = fields[i];
        switch (f.kind) {
            // A thicken record gets a list2 of two entries to match the two values and two texts
            // stored for it below.
            case PSOL_FIELD_FEATURE_INFO:
                *reinterpret_cast<feature_info**>(base + f.offset) = make_info(kind == PSOL_THICKEN ? 2 : 3);
                break;
            case PSOL_FIELD_CONTOUR: *reinterpret_cast<cont_def**>(base + f.offset) = make_contour({2, 1}); break;
            case PSOL_FIELD_INT: *reinterpret_cast<int32_t*>(base + f.offset) = 100 + i; break;
            case PSOL_FIELD_DOUBLE: *reinterpret_cast<double*>(base + f.offset) = seed + i * 0.25; break;
            case PSOL_FIELD_TEXT:
                *reinterpret_cast<char**>(base + f.offset) = strdup(("t" + std::to_string(i)).c_str());
                break;
            // Only the third number is set. A field used as a direction thus has length 2, which
            // is neither zero nor already unit length.
            case PSOL_FIELD_REALS:
                for (int k = 0; k < f.count; ++k) reinterpret_cast<double*>(base + f.offset)[k] = k == 2 ? 2.0 : 0.0;
                break;
            case PSOL_FIELD_TEXTS:
                for (int k = 0; k < f.count; ++k) reinterpret_cast<char**>(base + f.offset)[k] = strdup("L");
                break;
            // For lists, offset locates the count and offset2 the pointer; the two must agree,
            // since the count tells how many entries are there.
            case PSOL_FIELD_INT_LIST: {
                *reinterpret_cast<int32_t*>(base + f.offset) = 2;
                int32_t* l = static_cast<int32_t*>(malloc(2 * sizeof(int32_t)));
                l[0] = 31;
                l[1] = 32;
                *reinterpret_cast<int32_t**>(base + f.offset2) = l;
                break;
            }
            // Calls itself for the entries. This ends because a thicken record holds no thicken
            // list of its own. The two entries are built separately so that each can be freed
            // once.
            case PSOL_FIELD_THICKEN: {
                *reinterpret_cast<int32_t*>(base + f.offset) = 2;
                pthck** a = static_cast<pthck**>(calloc(2, sizeof(pthck*)));
                a[0] = static_cast<pthck*>(make_full_sub_record(PSOL_THICKEN));
                a[1] = static_cast<pthck*>(make_full_sub_record(PSOL_THICKEN));
                *reinterpret_cast<pthck***>(base + f.offset2) = a;
                break;
            }
            // The edge keeps its own copy of the point, so the template is freed at once, while
            // the edge itself passes to the record.
            case PSOL_FIELD_EDGES: {
                *reinterpret_cast<int32_t*>(base + f.offset) = 1;
                fillet_point* p = create_fillet_point(FEATURE_CREATE, 1, "1", 2, 3, 4);
                fillet_edge* e = create_fillet_edge(FEATURE_CREATE, 1, 2, 3, 4, "4", 5, "5", 1, &p);
                free_fillet_point(&p);
                fillet_edge** a = static_cast<fillet_edge**>(calloc(1, sizeof(fillet_edge*)));
                a[0] = e;
                *reinterpret_cast<fillet_edge***>(base + f.offset2) = a;
                break;
            }
            // No count is stored with this field: offset locates the values and offset2 the texts,
            // and their number follows from the feature info.
            case PSOL_FIELD_THICKEN_VALUES: {
                double* v = static_cast<double*>(malloc(2 * sizeof(double)));
                v[0] = 0.1;
                v[1] = 0.2;
                char** t = static_cast<char**>(calloc(2, sizeof(char*)));
                t[0] = strdup("0.1");
                t[1] = strdup("0.2");
                *reinterpret_cast<double**>(base + f.offset) = v;
                *reinterpret_cast<char***>(base + f.offset2) = t;
                break;
            }
        }
    }
    return r;
}

}  // namespace

// A count of 0 leaves the list null even when a pointer is given, but a count of 2 with a null
// list3 is refused with code 7 and no record.
TEST(FeatureRecords, FeatureInfoListsAndNullPointers)
{
    int32_t l2[2] = {1, 2};
    double p[3] = {0, 0, 0};
    feature_info* f = create_feature_info(FEATURE_CREATE, 1, 0, nullptr, 0, l2, nullptr, p, p, p, 0, nullptr, 0, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->list2, nullptr);
    EXPECT_EQ(f->list3, nullptr);
    free_feature_info(&f);
    std::string out = captured_output([&] {
        EXPECT_EQ(create_feature_info(FEATURE_CREATE, 1, 0, nullptr, 2, l2, nullptr, p, p, p, 0, nullptr, 0, nullptr), nullptr);
    });
    EXPECT_EQ(out, gco_error_line(7, "create_feature_info"));
    // Mode 12 is unknown and draws code 2. Only the message is checked; whatever came back goes to
    // the free function.
    out = captured_output([&] { f = create_feature_info(12, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr); });
    EXPECT_EQ(out, gco_error_line(2, "create_feature_info"));
    free_feature_info(&f);
    // Maker and release function are passed as a pair, so that any record that does get built can
    // be freed.
    exercise_allocation_failures([] { return make_info(3); }, [](feature_info* x) { free_feature_info(&x); });
}

TEST(FeatureRecords, ContoursAreRebuiltFromTemplates)
{
    cont_dom* empty = create_cont_dom(FEATURE_CREATE, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(empty->curves, nullptr);
    EXPECT_EQ(empty->values, nullptr);
    EXPECT_EQ(empty->value_texts, nullptr);
    free_cont_dom(&empty);

    // The solids have different numbers of domains, so a copy that took one solid's count for the
    // other would show.
    cont_def* c = make_contour({3, 1});
    ASSERT_NE(c, nullptr);
    cont_def* copy = copy_cont_def(c);
    ASSERT_EQ(copy->nsolids, 2);
    EXPECT_EQ(copy->solids[0]->ndomains, 3);
    EXPECT_EQ(copy->solids[1]->ndomains, 1);
    // Different addresses at solid, domain and text level show that nothing is shared, and the
    // text comparison shows that the content came along.
    EXPECT_NE(copy->solids[0], c->solids[0]);
    EXPECT_NE(copy->solids[0]->domains[2], c->solids[0]->domains[2]);
    EXPECT_NE(copy->solids[0]->domains[2]->value_texts[1], c->solids[0]->domains[2]->value_texts[1]);
    EXPECT_STREQ(copy->solids[0]->domains[2]->value_texts[1], "1.5");
    EXPECT_EQ(copy->matrix[3], 1);
    free_cont_def(&copy);
    // Reads the same source again and again, so a copy that fails must leave c whole; c is freed
    // only afterwards.
    exercise_allocation_failures([&] { return copy_cont_def(c); }, [](cont_def* x) { free_cont_def(&x); }, 120);
    free_cont_def(&c);

    // Even with a count of 0 solids, null pointers draw code 7 and give no contour.
    std::string out = captured_output([] { EXPECT_EQ(create_cont_def(FEATURE_CREATE, 0, nullptr, nullptr), nullptr); });
    EXPECT_EQ(out, gco_error_line(7, "create_cont_def"));
}

// An edge without points is valid and keeps a null array, whereas a point without its text is
// refused.
TEST(FeatureRecords, FilletEdges)
{
    fillet_edge* e = create_fillet_edge(FEATURE_CREATE, 1, 2, 3, 0.5, "a", 0.7, "b", 0, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->points, nullptr);
    free_fillet_edge(&e);
    std::string out = captured_output([] { EXPECT_EQ(create_fillet_point(FEATURE_CREATE, 1, nullptr, 2, 3, 4), nullptr); });
    EXPECT_EQ(out, gco_error_line(7, "create_fillet_point"));
}

// Modes 0 and -1 need no source fields and give default records. The defaults are not all zero:
// directions and lengths have entries of 1, while the transform of ptransf is zero throughout.
TEST(PsolRecords, DefaultSubRecords)
{
    prot* p = create_prot(-1);
    EXPECT_EQ(p->feature_info, nullptr);
    EXPECT_EQ(p->axis[2], 1.0);
    EXPECT_EQ(p->origin[0], 0.0);
    EXPECT_EQ(p->param1, 1.0);
    EXPECT_EQ(p->param2, 1.0);
    EXPECT_EQ(p->param3, 1.0);
    free_prot(&p);
    // The free functions take the address of the pointer and set it to null.
    EXPECT_EQ(p, nullptr);
    plswp* l = create_plswp(0);
    EXPECT_EQ(l->option1, 1);
    free_plswp(&l);
    ptransf* t = create_ptransf(0);
    for (double v : t->transform) EXPECT_EQ(v, 0.0);
    free_ptransf(&t);
    ppipd* b = create_ppipd(-1);
    EXPECT_EQ(b->axis2[1], 1.0);
    EXPECT_EQ(b->length[2], 1.0);
    free_ppipd(&b);
    pproj* j = create_pproj(0);
    EXPECT_EQ(j->vector[2], 1.0);
    EXPECT_EQ(j->matrix[3], 1.0);
    EXPECT_EQ(j->matrix[7], 1.0);
    free_pproj(&j);
    pofst* bad = nullptr;
    std::string out = captured_output([&] { bad = create_pofst(5); });
    EXPECT_EQ(out, gco_error_line(2, "create_pofst"));
    free_pofst(&bad);
}

// The vector (0, 3, 4) has length 5, so it is stored as (0, 0.6, 0.8).
TEST(PsolRecords, BuildModeScalesDirectionsToUnitLength)
{
    plswp fields = {};
    fields.vector[1] = 3;
    fields.vector[2] = 4;
    char t[] = "0.0";
    // All five texts can share one local buffer because the record gets copies of its own. Each
    // has to be present: clearing param3_text alone makes the second call fail with code 7.
    fields.param1_text = fields.param2_text = fields.param3_text = fields.param4_text = fields.param5_text = t;
    plswp* l = create_plswp(PSOL_CREATE, &fields);
    ASSERT_NE(l, nullptr);
    EXPECT_DOUBLE_EQ(l->vector[1], 0.6);
    EXPECT_DOUBLE_EQ(l->vector[2], 0.8);
    free_plswp(&l);
    fields.param3_text = nullptr;
    std::string out = captured_output([&] { EXPECT_EQ(create_plswp(PSOL_CREATE, &fields), nullptr); });
    EXPECT_EQ(out, gco_error_line(7, "create_plswp"));
}

// The number of values is taken from the list2 count of the feature info: 0 gives null arrays, 2
// gives two values with their texts.
TEST(PsolRecords, ThickenValuesFollowFeatureInfo)
{
    pthck fields = {};
    fields.feature_info = make_info(0);
    pthck* none = create_pthck(PSOL_CREATE, &fields);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->values, nullptr);
    EXPECT_EQ(none->value_texts, nullptr);
    free_pthck(&none);
    // The record had its own copy, so the template still has to be freed here.
    free_feature_info(&fields.feature_info);

    pthck* full = static_cast<pthck*>(make_full_sub_record(PSOL_THICKEN));
    pthck* copy = copy_pthck(&full);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->values[1], 0.2);
    EXPECT_STREQ(copy->value_texts[1], "0.2");
    EXPECT_NE(copy->value_texts[1], full->value_texts[1]);
    free_pthck(&copy);
    free_pthck(&full);
}

// Runs through the kinds by number, so a kind added to the field table is covered without a new
// test. Kinds without a table, such as those with no sub-record, are skipped.
TEST(PsolRecords, EveryKindCopiesDeepAndSurvivesAllocationFailures)
{
    for (int kind = 1; kind <= PSOL_MAX_KIND; ++kind) {
        if (!psol_sub_record_fields(kind, nullptr)) continue;
        SCOPED_TRACE(kind);
        psol* src = create_psol(PSOL_CREATE, kind);
        // From here the psol owns the sub-record, and free_psol releases both.
        src->sub = make_full_sub_record(kind);
        psol* copy = copy_psol(&src);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->prim_type, kind);
        ASSERT_NE(copy->sub, nullptr);
        EXPECT_NE(copy->sub, src->sub);
        // Reads the start of the sub-record as a feature_info pointer, so that pointer must be the
        // first member in each kind that has a field table.
        const feature_info* a = *static_cast<feature_info**>(src->sub);
        const feature_info* b = *static_cast<feature_info**>(copy->sub);
        ASSERT_NE(b, nullptr);
        EXPECT_NE(a, b);
        EXPECT_EQ(b->feature_code, 77);
        EXPECT_EQ(b->list5[1], 11);
        // Each text of the copy is its own, with the source's content.
        int n = 0;
        const psol_field* fields = psol_sub_record_fields(kind, &n);
        for (int i = 0; i < n; ++i) {
            if (fields[i].kind != PSOL_FIELD_TEXT) continue;
            const char* s = *reinterpret_cast<char* const*>(static_cast<char*>(src->sub) + fields[i].offset);
            const char* c = *reinterpret_cast<char* const*>(static_cast<char*>(copy->sub) + fields[i].offset);
            EXPECT_NE(s, c);
            EXPECT_STREQ(s, c);
        }
        free_psol(&copy);
        // The source is used for many copies, so a failed one must not change it or take over any
        // part of it.
        exercise_allocation_failures([&] { return copy_psol(&src); }, [](psol* p) { free_psol(&p); }, 200);
        free_psol(&src);
    }
}

// A prswp without its contour counts as empty: the copy is a default record, and the feature info
// and texts that the source still holds are not carried over.
TEST(PsolRecords, EmptySourcesCopyAsDefaults)
{
    prswp* v = static_cast<prswp*>(make_full_sub_record(PSOL_VASE));
    free_cont_def(&v->contour);
    prswp* c = copy_prswp(&v);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->feature_info, nullptr);
    EXPECT_EQ(c->param1_text, nullptr);
    free_prswp(&c);
    free_prswp(&v);

    // The address is valid but the record is null, which is code 1 and not an empty source.
    prot* p = nullptr;
    std::string out = captured_output([&] { EXPECT_EQ(copy_prot(&p), nullptr); });
    EXPECT_EQ(out, gco_error_line(1, "copy_prot"));
    prmd* m = nullptr;
    out = captured_output([&] { EXPECT_EQ(copy_prmd(&m), nullptr); });
    // The comparison is exact, so this must be the name that copy_prmd reports, double p included.
    EXPECT_EQ(out, gco_error_line(1, "copy_pprmd"));
}

// A volume is copied with its gco_id and no sub-record, and a plane gets a separate plane record.
// A psol of type 0 still yields a copy, with type 0 and a null sub, although an error is printed.
TEST(PsolRecords, VolumePlaneAndUnsetKinds)
{
    psol* v = create_psol(PSOL_CREATE, PSOL_VOLUME);
    v->gco_id = 42;
    psol* copy = copy_psol(&v);
    EXPECT_EQ(copy->gco_id, 42);
    free_psol(&copy);
    free_psol(&v);

    psol* pl = create_psol(PSOL_CREATE, PSOL_PLANE);
    pl->sub = create_plane(-1);
    psol* pc = copy_psol(&pl);
    ASSERT_NE(pc->sub, nullptr);
    EXPECT_NE(pc->sub, pl->sub);
    free_psol(&pc);
    free_psol(&pl);

    ProgressCapture progress;
    psol* unset = create_psol(0);
    psol* uc = nullptr;
    testing::internal::CaptureStdout();
    uc = copy_psol(&unset);
    std::string screen = testing::internal::GetCapturedStdout();
    ASSERT_NE(uc, nullptr);
    EXPECT_EQ(uc->prim_type, 0);
    EXPECT_EQ(uc->sub, nullptr);
    // Searched for rather than compared whole, so other console text may surround it.
    EXPECT_NE(screen.find("ERROR: Primitive not set\n") , std::string::npos);
    free_psol(&uc);
    free_psol(&unset);
}

// Copies through the general entry function, which is told the kind by the GCO_PSOL type in the
// header. The target starts zeroed and receives a header and data of its own, so both sides are
// freed in full.
TEST(PsolRecords, EntryDispatch)
{
    gco_data src[1] = {};
    gco_data dst[1] = {};
    src[0].header = create_entity_header(HEADER_CREATE_TYPE, GCO_PSOL, 0, 0, 0, 0, 0);
    psol* p = create_psol(PSOL_CREATE, PSOL_SHELL);
    p->sub = make_full_sub_record(PSOL_SHELL);
    src[0].data = p;
    ASSERT_EQ(copy_gco_data_entity(src, 0, dst, 0), 0);
    // Data goes first, while the headers that carry the entry type are still there.
    free_entity_data(src, 0);
    free_entity_data(dst, 0);
    free_entity_header(&src[0].header);
    free_entity_header(&dst[0].header);
    (void)P0;
}
