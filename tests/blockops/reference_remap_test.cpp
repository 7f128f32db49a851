// The rewrite rules of the block copy for primitive solids, PMI annotations, sketch
// constraints and sketches, the PMI references held in attributes of annotations and of 2-D
// and 3-D views, and the deferred datum pass. Each fixture holds an entity, what it refers
// to and one deleted entry (never carried) at gco_id 0; the target already holds three
// entries, so a carried entity i lands at i + 2.
#include "blockops/block_copy.h"
#include "blockops/block_pair.h"
#include "model/annotation_records.h"
#include "model/attributes.h"
#include "model/brep_fixture.h"
#include "model/dimension2_records.h"
#include "model/drawing_records.h"
#include "model/feature_records.h"
#include "model/gco_alloc.h"
#include "model/model_test_support.h"
#include "model/psol_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const int dead_id = 0;          // deleted before the copy: references to it become -1
const int outside_id = 9000;    // beyond the source block
const int target_entries = 3;   // entries the target holds before the copy

// Valid for carried ids, that is from 1 on. Entry 1 lands at 1 + 3 - 1 = 3, the first slot after
// the target's own entries, because the deleted entry 0 takes no slot. For dead_id the result
// would be 2, one of the target's old entries, so expectations for it are written as -1.
int now(int old_id) { return old_id + target_entries - 1; }

// A block pair whose target already holds `target_entries` entries.
struct Filled_Target_Pair : Block_Pair {
    Filled_Target_Pair()
    {
        // The spare room beyond count matters to the allocation failure test, which looks at the
        // slots from count up to capacity after each failed copy.
        increase_gco_block_size(&target, 40);
        target.count = target_entries;
    }
};

// The caller owns the malloc'd array and passes it on to a record. An empty list still asks for
// one element, since malloc of zero bytes may return null.
int32_t* int_list(std::vector<int> ids)
{
    int32_t* list = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (ids.empty() ? 1 : ids.size())));
    for (size_t k = 0; k < ids.size(); ++k) list[k] = ids[k];
    return list;
}

// A null list gives an empty vector whatever n says, so a lost list shows up as a failed
// comparison and not as a crash.
std::vector<int> as_vector(const int32_t* list, int n) { return list ? std::vector<int>(list, list + n) : std::vector<int>{}; }

// Source entries 0 .. n - 1: entry 0 deleted, the others made by `fill` (which must set
// every entry from 1 on).
void start_source(gco_block* block, int n)
{
    increase_gco_block_size(block, n);
    // The count covers all n entries before they are made, so the builders put each one at its
    // fixed enum id and do not append.
    block->count = n;
    block->items[dead_id].he_id = GCO_DEAD_DELETED;
    block->items[dead_id].mark = GCO_DEAD_DELETED;
}

void put_curve(gco_block* block, int id)
{
    // The 'n' is the state that check_psol_copy expects to find again on curves that no contour or
    // sweep builds on.
    put_fixture_entry(block, id, GCO_STRING, create_string(302, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 304), 'n');
}

// Gathers the values of every attribute with this key into one list, in the order found. The
// search resumes from position, hence the start at -1. The 3-D view's three one-value attributes
// read back as {7, -1, -1}.
std::vector<int> int_attribute_values(gco_block& block, int id, int key)
{
    std::vector<int> out;
    int position = -1;
    while (find_next_attribute(block.items, id, key, &position) == 0) {
        const attribute& a = block.items[id].attributes->items[position];
        for (int v = 0; v < a.nvalues; ++v) out.push_back(a.values[v].i);
    }
    return out;
}

// ---- primitive solids ----

// Source of the primitive solid cases: A, B (curves), C (point), the solid, D (a curve after
// the solid). Every id list names A, D and the deleted entry.
enum { psol_a = 1, psol_b = 2, psol_c = 3, psol_solid = 4, psol_d = 5, psol_entries = 6 };

// list2 and list3 share the count nlist2, and the arrays here hold one element each, so nlist2
// must not exceed 1. list3 carries the plain number 7, which the copy has to leave alone.
feature_info* make_feature_info(int nlist2)
{
    // The lists name entries before the solid (A, B, C), after it (D) and the deleted one, so
    // backward, forward and dead references are all covered.
    const int32_t l1[2] = {psol_a, dead_id}, l2[1] = {psol_b}, l3[1] = {7}, l4[1] = {psol_d}, l5[1] = {psol_c};
    const double p[3] = {1, 2, 3};
    return create_feature_info(FEATURE_CREATE, 5, 2, l1, nlist2, l2, l3, p, p, p, 1, l4, 1, l5);
}

cont_def* make_contour()
{
    const int32_t curves[3] = {psol_a, psol_d, dead_id};
    const double values[3] = {0, 0, 0};
    char zero[] = "0.0";
    char* texts[3] = {zero, zero, zero};
    cont_dom* loop = create_cont_dom(FEATURE_CREATE, 3, curves, values, texts);
    cont_sol* region = create_cont_sol(FEATURE_CREATE, 1, &loop, 1);
    const double frame[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    cont_def* contour = create_cont_def(FEATURE_CREATE, 1, &region, frame);
    // The loop and the region are freed while the contour lives on, so each level must hold its
    // own copy of what it was built from.
    free_cont_dom(&loop);
    free_cont_sol(&region);
    return contour;
}

// A sub-record of the kind with every field set: lists and contours as above, every integer
// option C, every text "1".
void* make_sub_record(int kind)
{
    int n = 0;
    // The record is filled from the field table of its kind: each descriptor gives a field's type
    // and its byte offset, and offset2 where a second member belongs to it.
    const psol_field* fields = psol_sub_record_fields(kind, &n);
    // Zeroed memory, so the members that the switch passes over stay zero or null.
    char* base = static_cast<char*>(std::calloc(1, psol_sub_record_size(kind)));
    for (int i = 0; i < n; ++i) {
        const psol_field& f = fields[i];
        switch (f.kind) {
            case PSOL_FIELD_FEATURE_INFO:
                *reinterpret_cast<feature_info**>(base + f.offset) = make_feature_info(1);
                break;
            case PSOL_FIELD_CONTOUR: *reinterpret_cast<cont_def**>(base + f.offset) = make_contour(); break;
            // Every integer option gets C's id, 3, whether or not the kind treats it as an id.
            // After the copy a close, offset or project must show 5, while a prism, hole, user or
            // variable fillet kind must still show 3.
            case PSOL_FIELD_INT: *reinterpret_cast<int32_t*>(base + f.offset) = psol_c; break;
            case PSOL_FIELD_DOUBLE: break;
            case PSOL_FIELD_TEXT: *reinterpret_cast<char**>(base + f.offset) = strdup("1"); break;
            // Sets the last of the f.count reals and leaves those before it at zero.
            case PSOL_FIELD_REALS: reinterpret_cast<double*>(base + f.offset)[f.count - 1] = 1.0; break;
            case PSOL_FIELD_TEXTS:
                for (int k = 0; k < f.count; ++k) reinterpret_cast<char**>(base + f.offset)[k] = strdup("1");
                break;
            // The count sits at offset and the list pointer at offset2; the count must match the
            // three ids given to int_list.
            case PSOL_FIELD_INT_LIST:
                *reinterpret_cast<int32_t*>(base + f.offset) = 3;
                *reinterpret_cast<int32_t**>(base + f.offset2) = int_list({psol_a, psol_d, dead_id});
                break;
            // A one-element array whose entry is built by this same function from the PSOL_THICKEN
            // table. That gives the entry the feature info which the shell case checks. The
            // recursion ends because a thicken entry holds no thicken list itself.
            case PSOL_FIELD_THICKEN: {
                *reinterpret_cast<int32_t*>(base + f.offset) = 1;
                pthck** entries = static_cast<pthck**>(std::calloc(1, sizeof(pthck*)));
                entries[0] = static_cast<pthck*>(make_sub_record(PSOL_THICKEN));
                *reinterpret_cast<pthck***>(base + f.offset2) = entries;
                break;
            }
            case PSOL_FIELD_EDGES: break;
            case PSOL_FIELD_THICKEN_VALUES: {
                double* values = static_cast<double*>(std::calloc(1, sizeof(double)));
                char** texts = static_cast<char**>(std::calloc(1, sizeof(char*)));
                texts[0] = strdup("0.5");
                *reinterpret_cast<double**>(base + f.offset) = values;
                *reinterpret_cast<char***>(base + f.offset2) = texts;
                break;
            }
        }
    }
    if (kind == PSOL_SWEEP) static_cast<pswgd*>(static_cast<void*>(base))->option2 = 0;   // names no entity
    return base;
}

psol* make_psol(int kind)
{
    psol* p = create_psol(PSOL_CREATE, kind);
    // Volume and isol kinds name their entity in the psol itself and get no sub-record, and a
    // plane gets a plain plane record. The other kinds are filled from the field table.
    if (kind == PSOL_VOLUME || kind == PSOL_ISOL) p->gco_id = psol_c;
    else if (kind == PSOL_PLANE) p->sub = create_plane(-1);
    else p->sub = make_sub_record(kind);
    return p;
}

// D is put after the solid on purpose: its new id must be right in the solid's lists although the
// solid comes first in the block.
void build_psol_source(gco_block* block, int kind)
{
    start_source(block, psol_entries);
    put_curve(block, psol_a);
    put_curve(block, psol_b);
    put_fixture_entry(block, psol_c, GCO_POINT, create_point(-1), 'n');
    put_fixture_entry(block, psol_solid, GCO_PSOL, make_psol(kind), 'n');
    put_curve(block, psol_d);
}

void expect_feature_info_mapped(const feature_info* info)
{
    ASSERT_NE(info, nullptr);
    // A deleted reference keeps its place as -1 and is not dropped, so {1, 0} becomes {3, -1} and
    // the count stays 2.
    EXPECT_EQ(as_vector(info->list1, info->nlist1), (std::vector<int>{now(psol_a), -1}));
    EXPECT_EQ(as_vector(info->list2, info->nlist2), (std::vector<int>{now(psol_b)}));
    // Treated as an id, 7 could not survive: it lies past the six source entries and a shift would
    // make it 9.
    EXPECT_EQ(as_vector(info->list3, info->nlist2), (std::vector<int>{7}));   // no ids
    EXPECT_EQ(as_vector(info->list4, info->nlist4), (std::vector<int>{now(psol_d)}));
    EXPECT_EQ(as_vector(info->list5, info->nlist5), (std::vector<int>{now(psol_c)}));
}

// In numbers {3, 7, -1}, the expected form of every {A, D, deleted} list.
const std::vector<int> mapped_a_d_dead{now(psol_a), now(psol_d), -1};

// One row per kind. The check function looks at what is special to the kind, while check_psol_copy
// tests the count, the feature info and the entry states for all of them.
struct PsolCase {
    int kind;
    bool builds_on_curves;   // contour or sweep list: A and D become subordinate
    std::function<void(psol*)> check;
};

// Both the copy and move test and the allocation failure test walk this table, so a kind added
// here is covered by both.
const std::vector<PsolCase>& psol_cases()
{
    static const std::vector<PsolCase> cases = {
        {PSOL_SPHERE, false, [](psol* p) { expect_feature_info_mapped(static_cast<prot*>(p->sub)->feature_info); }},
        {PSOL_VASE, true,
         [](psol* p) {
             // make_contour builds one region with one loop, so index 0 at both levels reaches all
             // the curves.
             cont_dom* loop = static_cast<prswp*>(p->sub)->contour->solids[0]->domains[0];
             EXPECT_EQ(as_vector(loop->curves, loop->ncurves), mapped_a_d_dead);
         }},
        {PSOL_PIPE, false,
         [](psol* p) {
             ppipe* pipe = static_cast<ppipe*>(p->sub);
             EXPECT_EQ(as_vector(pipe->curves, pipe->ncurves), mapped_a_d_dead);
         }},
        {PSOL_PRISM, true,
         [](psol* p) {
             cont_dom* loop = static_cast<plswp*>(p->sub)->contour->solids[0]->domains[0];
             EXPECT_EQ(as_vector(loop->curves, loop->ncurves), mapped_a_d_dead);
             EXPECT_EQ(static_cast<plswp*>(p->sub)->option1, psol_c);   // an option, not an id
         }},
        {PSOL_PYRAMID, false,
         [](psol* p) {
             prmd* pyramid = static_cast<prmd*>(p->sub);
             EXPECT_EQ(as_vector(pyramid->curves, pyramid->ncurves), mapped_a_d_dead);
         }},
        {PSOL_PLANE, false, [](psol* p) { EXPECT_NE(p->sub, nullptr); }},
        {PSOL_CLOSE, false, [](psol* p) { EXPECT_EQ(static_cast<pclos*>(p->sub)->option1, now(psol_c)); }},
        {PSOL_OFFSET, false, [](psol* p) { EXPECT_EQ(static_cast<pofst*>(p->sub)->option1, now(psol_c)); }},
        {PSOL_PROJECT, false, [](psol* p) { EXPECT_EQ(static_cast<pproj*>(p->sub)->option1, now(psol_c)); }},
        {PSOL_VOLUME, false, [](psol* p) { EXPECT_EQ(p->gco_id, now(psol_c)); }},
        {PSOL_ISOL, false, [](psol* p) { EXPECT_EQ(p->gco_id, now(psol_c)); }},
        {PSOL_HOLE, false, [](psol* p) { EXPECT_EQ(static_cast<phole*>(p->sub)->option1, psol_c); }},
        {PSOL_USER, false, [](psol* p) { EXPECT_EQ(static_cast<puser*>(p->sub)->option1, psol_c); }},
        {PSOL_SHELL, false,
         [](psol* p) { expect_feature_info_mapped(static_cast<pshll*>(p->sub)->thicken[0]->feature_info); }},
        {PSOL_SWEEP, true,
         [](psol* p) {
             pswgd* sweep = static_cast<pswgd*>(p->sub);
             cont_dom* loop = sweep->contour->solids[0]->domains[0];
             EXPECT_EQ(as_vector(loop->curves, loop->ncurves), mapped_a_d_dead);
             EXPECT_EQ(as_vector(sweep->list, sweep->nlist), mapped_a_d_dead);
             EXPECT_EQ(sweep->option1, now(psol_c));
             // Zero means no entity here and must stay zero, although 0 is also the id of the
             // deleted entry, which elsewhere becomes -1.
             EXPECT_EQ(sweep->option2, 0);
         }},
        {PSOL_VFILLET, false, [](psol* p) { EXPECT_EQ(static_cast<pvfll*>(p->sub)->option1, psol_c); }},
    };
    return cases;
}

// These three kinds have no feature info: a plane's sub-record is a plane, and the other two are
// built without a sub-record to read from.
bool has_feature_info(int kind) { return kind != PSOL_PLANE && kind != PSOL_VOLUME && kind != PSOL_ISOL; }

void check_psol_copy(gco_block& target, const PsolCase& c)
{
    // Five of the six source entries are carried, so the count is 3 + 5 = 8. The assertions up to
    // the kind come first because the checks below cast p->sub according to it.
    ASSERT_EQ(target.count, now(psol_d) + 1);
    psol* p = record<psol>(target, now(psol_solid));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->prim_type, c.kind);
    // Reads the first pointer of the sub-record whatever its type, so feature_info has to stay the
    // first member of every kind that has one.
    if (has_feature_info(c.kind)) expect_feature_info_mapped(*static_cast<feature_info**>(p->sub));
    c.check(p);
    char building_state = c.builds_on_curves ? 'g' : 'n';
    // Being listed in the feature info or in the curve list of a pipe or pyramid leaves the state
    // at 'n'. Contours and the sweep list turn A and D to 'g'.
    EXPECT_EQ(target.items[now(psol_a)].header->state, building_state);
    EXPECT_EQ(target.items[now(psol_d)].header->state, building_state);
    EXPECT_EQ(target.items[now(psol_b)].header->state, 'n');
    // The sweep also builds on the entity of its option1. Close, offset and project name C in the
    // same way, yet leave its state alone.
    EXPECT_EQ(target.items[now(psol_c)].header->state, c.kind == PSOL_SWEEP ? 'g' : 'n');
}

// ---- annotation ----

// Source of the annotation cases. The sketch comes before the dimensions it lists, and lists
// the first one twice; the partner dimension is listed by no sketch.
enum {
    ann_curve = 1,
    ann_point = 2,
    ann_sketch = 3,
    ann_view3d = 4,
    ann_dim = 5,
    // The dimension and the constraint refer to each other, the dimension through its last datum
    // and the constraint through its third geometry, so no order of entries could avoid a forward
    // reference.
    ann_constraint = 6,
    ann_partner = 7,
    ann_view2d = 8,
    ann_xhatch = 9,
    ann_entries = 10
};

// Attribute values under these two keys are entity ids, and the copy maps them like the ids inside
// the records.
const int semantic_pmi_key = 30311;
const int view_visible_pmi_key = 30301;

// sub_type decides what dim_graphics holds: a line stores its coordinates and ignores gco_id, the
// other types store the id of an entity.
dimension2_graphic* make_graphic(int sub_type, int gco_id)
{
    dimension2_graphic* g = static_cast<dimension2_graphic*>(std::calloc(1, sizeof(dimension2_graphic)));
    g->sub_type = sub_type;
    if (sub_type == DIM2_GRAPHIC_LINE) {
        g->dim_graphics.dim_line = dimension2_line_geometry{{1.5, 2.5}, {3.5, 4.5}};
    } else {
        g->dim_graphics.gco_id = gco_id;
    }
    return g;
}

// The dimension takes over the graphic pointers without copying them, so each needs a graphic of
// its own from make_graphic.
dimension2* make_dimension2(std::vector<dimension2_graphic*> graphics, std::vector<int> datum_ids)
{
    dimension2* d = create_dimension2(DIM2_CREATE_DEFAULT_APPEARANCE);
    d->ngraphics = static_cast<int>(graphics.size());
    // One element more than needed keeps the allocation above zero bytes for the partner
    // dimension, which has no graphics.
    d->graphics = static_cast<dimension2_graphic**>(std::calloc(graphics.size() + 1, sizeof(dimension2_graphic*)));
    for (size_t k = 0; k < graphics.size(); ++k) d->graphics[k] = graphics[k];
    d->ndatum = static_cast<int>(datum_ids.size());
    d->datum = static_cast<dimension2_datum**>(std::calloc(datum_ids.size() + 1, sizeof(dimension2_datum*)));
    for (size_t k = 0; k < datum_ids.size(); ++k) {
        d->datum[k] = static_cast<dimension2_datum*>(std::calloc(1, sizeof(dimension2_datum)));
        d->datum[k]->he_id = datum_ids[k];
        d->datum[k]->type = 2;
    }
    return d;
}

// The values are passed from a vector that dies on return, so the attribute has to keep its own
// copy. The entry must already have been put at id.
void add_ints(gco_block* block, int id, int key, const char* name, std::vector<int> values)
{
    add_int_arr_attribute_k_u(block->items, id, key, name, static_cast<int>(values.size()), values.data(), 'u');
}

void build_annotation_source(gco_block* block)
{
    start_source(block, ann_entries);
    put_curve(block, ann_curve);
    put_fixture_entry(block, ann_point, GCO_POINT, create_point(-1), 'n');

    const double frame[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int32_t list1[2] = {ann_curve, dead_id}, list2[1] = {ann_point};
    // list3a and list3b run in parallel under one count: the dimension is paired with the point
    // and then again with the curve, with a deleted pair between them.
    const int32_t list3a[3] = {ann_dim, dead_id, ann_dim}, list3b[3] = {ann_point, dead_id, ann_curve};
    const int32_t list4[1] = {ann_constraint};
    put_fixture_entry(block, ann_sketch, GCO_SKETCH,
                      create_sketch(SKETCH_CREATE, frame, 2, list1, 1, list2, 3, list3a, list3b, 1, list4), 'n');

    put_fixture_entry(block, ann_view3d, GCO_VIEW_3D, create_view_3d(-1, "front", nullptr, nullptr, nullptr), 'n');
    // Three calls under one key, for a carried, a deleted and an out-of-block id. The last two
    // must both come out as -1.
    add_ints(block, ann_view3d, view_visible_pmi_key, "view_visible_pmi", {ann_dim});
    add_ints(block, ann_view3d, view_visible_pmi_key, "view_visible_pmi", {dead_id});
    add_ints(block, ann_view3d, view_visible_pmi_key, "view_visible_pmi", {outside_id});

    put_fixture_entry(block, ann_dim, GCO_DIMENSION2,
                      make_dimension2({make_graphic(DIM2_GRAPHIC_CONIC, ann_curve), make_graphic(DIM2_GRAPHIC_LINE, 0),
                                       make_graphic(DIM2_GRAPHIC_FSOL, dead_id),
                                       make_graphic(DIM2_GRAPHIC_PCURVE, ann_sketch)},
                                      {ann_point, dead_id, ann_constraint}),
                      'n');
    add_ints(block, ann_dim, view_visible_pmi_key, "view_visible_pmi", {ann_view3d});
    add_ints(block, ann_dim, semantic_pmi_key, "SEMANTIC_PMI", {ann_partner});

    const double at[3] = {1, 2, 3};
    // The third argument is the entity id, checked later as code2. The numbers 7 to 12 are plain
    // codes, and as 7, 8 and 9 are also valid ids in this source, a mapping applied to the wrong
    // member would show.
    constraint_geometry* geometry[3] = {create_constraint_geometry(CONSTRAINT_CREATE, 1, ann_curve, 7, 8, at, 0.5),
                                        create_constraint_geometry(CONSTRAINT_CREATE, 2, dead_id, 9, 10, at, 0.5),
                                        create_constraint_geometry(CONSTRAINT_CREATE, 3, ann_dim, 11, 12, at, 0.5)};
    put_fixture_entry(block, ann_constraint, GCO_CONSTRAINT, create_gco_constraint(CONSTRAINT_CREATE, 4, 3, geometry),
                      'n');
    // The constraint is still used after its geometry records are freed, so it must hold copies of
    // them.
    for (constraint_geometry*& g : geometry) free_and_null(reinterpret_cast<void**>(&g));

    put_fixture_entry(block, ann_partner, GCO_DIMENSION2, make_dimension2({}, {ann_point}), 'n');
    add_ints(block, ann_partner, semantic_pmi_key, "SEMANTIC_PMI", {dead_id});

    put_fixture_entry(block, ann_view2d, GCO_VIEW, create_view(-1), 'n');
    // Here one attribute holds two ids, where the 3-D view spreads its ids over several calls.
    add_ints(block, ann_view2d, view_visible_pmi_key, "view_visible_pmi", {ann_partner, ann_dim});

    xhatch* hatch = create_xhatch(-1);
    hatch->nents = 3;
    // The hatch takes over the list from int_list, and nents must equal its length.
    hatch->ent_list = int_list({ann_curve, dead_id, ann_dim});
    hatch->ngraphics = 2;
    hatch->graphics = static_cast<dimension2_graphic**>(std::calloc(2, sizeof(dimension2_graphic*)));
    hatch->graphics[0] = make_graphic(DIM2_GRAPHIC_CONIC, ann_curve);
    hatch->graphics[1] = make_graphic(DIM2_GRAPHIC_LINE, 0);
    put_fixture_entry(block, ann_xhatch, GCO_XHATCH, hatch, 'n');
}

// Shared by the first copy, the second copy, the move and the copy after a failed one, so all four
// must give the same result. A failed ASSERT leaves this function but not the test that called it.
void check_annotation_copy(gco_block& t)
{
    ASSERT_EQ(t.count, now(ann_xhatch) + 1);
    sketch* s = record<sketch>(t, now(ann_sketch));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(as_vector(s->list1, s->nlist1), (std::vector<int>{now(ann_curve), -1}));
    EXPECT_EQ(as_vector(s->list2, s->nlist2), (std::vector<int>{now(ann_point)}));
    EXPECT_EQ(as_vector(s->list3a, s->nlist3), (std::vector<int>{now(ann_dim), -1, now(ann_dim)}));
    EXPECT_EQ(as_vector(s->list3b, s->nlist3), (std::vector<int>{now(ann_point), -1, now(ann_curve)}));
    EXPECT_EQ(as_vector(s->list4, s->nlist4), (std::vector<int>{now(ann_constraint)}));

    dimension2* d = record<dimension2>(t, now(ann_dim));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->ngraphics, 4);
    EXPECT_EQ(d->graphics[0]->dim_graphics.gco_id, now(ann_curve));
    EXPECT_EQ(d->graphics[1]->dim_graphics.dim_line.start[0], 1.5);   // a line keeps its geometry
    EXPECT_EQ(d->graphics[1]->dim_graphics.dim_line.end[1], 4.5);
    EXPECT_EQ(d->graphics[2]->dim_graphics.gco_id, -1);
    EXPECT_EQ(d->graphics[3]->dim_graphics.gco_id, now(ann_sketch));
    // Listed twice by the sketch, rewritten once; the datum after the dimension resolves too.
    ASSERT_EQ(d->ndatum, 3);
    // Mapped once, the point's id 2 becomes 4. Were the datum mapped again for the sketch's second
    // mention of the dimension, 4 would turn into 6.
    EXPECT_EQ(d->datum[0]->he_id, now(ann_point));
    EXPECT_EQ(d->datum[1]->he_id, -1);
    EXPECT_EQ(d->datum[2]->he_id, now(ann_constraint));
    // Datum ids are mapped through the sketches that list a dimension. The partner has none, so
    // its datum keeps the source id 2 and does not become 4.
    EXPECT_EQ(record<dimension2>(t, now(ann_partner))->datum[0]->he_id, ann_point);   // listed by no sketch

    gco_constraint* c = record<gco_constraint>(t, now(ann_constraint));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->ngeometry, 3);
    const int entity[3] = {now(ann_curve), -1, now(ann_dim)};
    for (int k = 0; k < 3; ++k) {
        // The codes follow the values given when building: for k = 2 they are 3, 11 and 12, with
        // code2 alone mapped.
        EXPECT_EQ(c->geometry[k]->code1, k + 1);
        EXPECT_EQ(c->geometry[k]->code2, entity[k]);
        EXPECT_EQ(c->geometry[k]->code3, 7 + 2 * k);
        EXPECT_EQ(c->geometry[k]->code4, 8 + 2 * k);
    }

    xhatch* hatch = record<xhatch>(t, now(ann_xhatch));
    ASSERT_NE(hatch, nullptr);
    EXPECT_EQ(as_vector(hatch->ent_list, hatch->nents), (std::vector<int>{now(ann_curve), -1, now(ann_dim)}));
    EXPECT_EQ(hatch->graphics[0]->dim_graphics.gco_id, now(ann_curve));
    EXPECT_EQ(hatch->graphics[1]->dim_graphics.dim_line.start[1], 2.5);

    struct AttributeCase {
        int entity, key;
        std::vector<int> values;
    };
    const AttributeCase attribute_cases[] = {
        {ann_view3d, view_visible_pmi_key, {now(ann_dim), -1, -1}},
        {ann_view2d, view_visible_pmi_key, {now(ann_partner), now(ann_dim)}},
        {ann_dim, view_visible_pmi_key, {now(ann_view3d)}},
        {ann_dim, semantic_pmi_key, {now(ann_partner)}},
        {ann_partner, semantic_pmi_key, {-1}},
    };
    for (const AttributeCase& a : attribute_cases) {
        SCOPED_TRACE(a.entity);
        EXPECT_EQ(int_attribute_values(t, now(a.entity), a.key), a.values);
    }
}

// The entries' he_ids and record pointers, to see that a failed copy changed nothing.
std::vector<const void*> entry_digest(const gco_block& b)
{
    // Holds four values per entry, with he_id widened to pointer size so that it fits the same
    // vector. Records are compared by address, not by content, and a changed count shows as a
    // different length.
    std::vector<const void*> out;
    for (int i = 0; i < b.count; ++i) {
        out.push_back(reinterpret_cast<const void*>(static_cast<intptr_t>(b.items[i].he_id)));
        out.push_back(b.items[i].header);
        out.push_back(b.items[i].attributes);
        out.push_back(b.items[i].data);
    }
    return out;
}

}  // namespace

TEST(BlockCopyRules, PrimitiveSolidReferencesByKind)
{
    for (const PsolCase& c : psol_cases()) {
        SCOPED_TRACE(c.kind);
        // Every case needs fresh blocks, because the expected ids assume exactly three entries in
        // the target.
        Filled_Target_Pair copied;
        build_psol_source(&copied.source, c.kind);
        ASSERT_EQ(copy_gco_block(&copied.source, &copied.target), 0);
        check_psol_copy(copied.target, c);
        // A move rewrites the record it hands over by the same rules.
        Filled_Target_Pair moved;
        build_psol_source(&moved.source, c.kind);
        // Remembered before the move, since the move takes the record out of the source. The same
        // address in the target shows that it was handed over and not duplicated.
        void* solid = moved.source.items[psol_solid].data;
        ASSERT_EQ(copy_move_block_gco_block(&moved.source, &moved.target), 0);
        EXPECT_EQ(moved.target.items[now(psol_solid)].data, solid);
        check_psol_copy(moved.target, c);
    }
}

TEST(BlockCopyRules, AnnotationReferencesInCopyAndMove)
{
    // The two copies have to run before the move, which empties the source entries.
    Filled_Target_Pair b;
    build_annotation_source(&b.source);
    ASSERT_EQ(copy_gco_block(&b.source, &b.target), 0);
    {
        SCOPED_TRACE("first copy");
        check_annotation_copy(b.target);
    }
    // The source keeps its records, its PMI included: a second copy is the same.
    EXPECT_NE(b.source.items[ann_dim].data, nullptr);
    // Still the source's own id 2: the mapping touched the copied record. Otherwise the second
    // copy would start from ids that were already mapped.
    EXPECT_EQ(record<dimension2>(b.source, ann_dim)->datum[0]->he_id, ann_point);
    Filled_Target_Pair again;
    ASSERT_EQ(copy_gco_block(&b.source, &again.target), 0);
    {
        SCOPED_TRACE("second copy");
        check_annotation_copy(again.target);
    }
    Filled_Target_Pair moved;
    ASSERT_EQ(copy_move_block_gco_block(&b.source, &moved.target), 0);
    {
        SCOPED_TRACE("move");
        check_annotation_copy(moved.target);
    }
    EXPECT_EQ(b.source.items[ann_dim].data, nullptr);
    EXPECT_EQ(b.source.items[ann_dim].header, nullptr);
}

TEST(BlockCopyRules, AllocationFailuresLeaveNoTraceInEitherBlock)
{
    struct FixtureCase {
        std::string name;
        std::function<void(gco_block*)> build;
    };
    std::vector<FixtureCase> fixtures{{"annotation", build_annotation_source}};
    for (const PsolCase& c : psol_cases())
        fixtures.push_back({"primitive kind " + std::to_string(c.kind),
                            [kind = c.kind](gco_block* b) { build_psol_source(b, kind); }});
    for (const FixtureCase& f : fixtures) {
        SCOPED_TRACE(f.name);
        // One pair serves the whole sweep, so anything a failed attempt left behind would also
        // disturb the attempts after it.
        Filled_Target_Pair b;
        f.build(&b.source);
        std::vector<const void*> source_before = entry_digest(b.source);
        std::vector<const void*> target_before = entry_digest(b.target);
        testing::internal::CaptureStdout();
        // The callback returns true once a copy succeeds. After a failed copy it checks both
        // blocks and returns false.
        int failures = sweep_allocation_failures([&] {
            if (copy_gco_block(&b.source, &b.target) == 0) return true;
            EXPECT_EQ(entry_digest(b.source), source_before);
            EXPECT_EQ(entry_digest(b.target), target_before);
            // Slots past the count must be empty again, so that no half-made entry is left where
            // the next copy will write.
            for (int i = b.target.count; i < b.target.capacity; ++i) {
                const gco_data& e = b.target.items[i];
                EXPECT_EQ(e.he_id, -1);
                EXPECT_TRUE(!e.header && !e.relations && !e.attributes && !e.data);
            }
            return false;
        });
        testing::internal::GetCapturedStdout();
        // Shows that the sweep really made allocations fail; a copy that passed at the first try
        // would have tested nothing.
        EXPECT_GT(failures, 4);
        // Just one attempt may have added entries: 3 + 10 - 1 = 12 for the annotation source and 3
        // + 6 - 1 = 8 for a primitive.
        EXPECT_EQ(b.target.count, target_entries + b.source.count - 1);
    }
    {
        SCOPED_TRACE("checked after the sweep");
        Filled_Target_Pair b;
        build_annotation_source(&b.source);
        // Set after the source is built, so that the failure falls inside the copy. The number
        // must stay below the allocations the copy makes, or the expected -1 would not come.
        gco_fail_alloc_after(25);
        testing::internal::CaptureStdout();
        EXPECT_EQ(copy_gco_block(&b.source, &b.target), -1);
        testing::internal::GetCapturedStdout();
        // Switches the forced failure off before the retry, which has to succeed on the same two
        // blocks and give the full, correct result. The sweep above tests the count alone.
        gco_fail_alloc_after(-1);
        ASSERT_EQ(copy_gco_block(&b.source, &b.target), 0);
        check_annotation_copy(b.target);
    }
}
