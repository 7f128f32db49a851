/*
 * Checks how PMI entities are associated with faces, edges, vertices and dittos, and how each gco
 * entry is dispatched to the code that writes its entity. Fake structure services answer with
 * readable path texts and a tiny replacement table, so expected association records can be written
 * out in full. An entity is matched to its gco entry through pmi_id_counter, so the tests line up
 * entity ids with that counter before they ask for associations. The fixture sets the shared
 * counters and services before each of its tests and puts them back afterwards.
 */
#include "jtout/pmi/pmi_associations.h"
#include "jtout/pmi/pmi_dispatch.h"

#include "jtout/pmi/pmi_fixtures.h"
#include "jtout/pmi/pmi_ids.h"
#include "jtout/pmi/pmi_stroked.h"
#include "model/curve_records.h"
#include "model/drawing_records.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/string_containers.h"
#include "model/topology_records.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <gtest/gtest.h>

#include <climits>

#include <cstring>

namespace {

// Fake structure services: paths are texts naming the ditto ids; the unique table knows faces
// 17 (no replacements) and 20 (three replacements).
int fake_build_path(gco_data*, int count, const int* ids, JtkHierarchy*, JtkReference* reference)
{
    // Id 3 gives "ASM/3", so the path in a record shows which ditto ids were passed in.
    std::string path = "ASM";
    for (int i = 0; i < count; ++i) path += "/" + std::to_string(ids[i]);
    reference->setPath(path);
    return 1;
}

// The services are plain function pointers and cannot reach the fixture, so the part they link to
// is handed over through this global.
JtkHierarchy* g_link_node = nullptr;

int fake_set_reference_to_part(int node_id, JtkReference* reference)
{
    // The link leads to the fixture's part whatever the node id is; only the path text, such as
    // "PART/321", tells which node was asked for.
    reference->addLink()->setNode(g_link_node);
    reference->setPath("PART/" + std::to_string(node_id));
    return 1;
}

// The text comes from strdup, so its receiver has to release it with free.
int fake_path_string(int node_id, char** text)
{
    *text = strdup(("NG/" + std::to_string(node_id)).c_str());
    return 1;
}

// Being known and having replacements are separate answers: face 17 returns true and leaves the
// list alone, face 20 returns true with three ids, and other ids or kinds return false.
bool fake_unique(int kind, int he_id, std::vector<int>* list)
{
    if (kind == 25 && he_id == 17) return true;
    if (kind == 25 && he_id == 20) {
        *list = {101, 102, 103};
        return true;
    }
    return false;
}

// A copy of the association record with value comparison, so that a test can compare the whole
// list, order included, in one check.
struct assoc {
    int kind, source_id, source_type, target_id, target_type;
    std::string target_path;
    bool operator==(const assoc& o) const
    {
        return kind == o.kind && source_id == o.source_id && source_type == o.source_type &&
               target_id == o.target_id && target_type == o.target_type && target_path == o.target_path;
    }
};

// Found by gtest through the argument's namespace; without it a failed comparison would print raw
// bytes.
std::ostream& operator<<(std::ostream& os, const assoc& a)
{
    return os << "{" << a.kind << "," << a.source_id << "," << a.source_type << "," << a.target_id << ","
              << a.target_type << "," << a.target_path << "}";
}

// Each test starts with an empty part of id 500, the counter at 40 and the fake services
// installed.
class Associations : public ::testing::Test {
protected:
    void SetUp() override
    {
        JtkEntityFactory::init();
        part = JtkEntityFactory::createPart("p");
        part->ref();
        part->setId(500);
        g_link_node = part;
        saved_counter = pmi_id_counter;
        saved_inst = pmi_assoc_inst;
        saved_error = error_count;
        // The tests give their note id 40, so put_pmi_associations finds it through the counter.
        // Entities made by the dispatch are numbered on from here, starting at 41.
        pmi_id_counter = 40;
        pmi_structure_services services{};
        services.build_pmi_reference_path = fake_build_path;
        services.set_reference_to_part = fake_set_reference_to_part;
        services.get_jt_node_path_string = fake_path_string;
        services.find_unique_he_ids = fake_unique;
        set_pmi_structure_services(&services);
        // The split list is global, so it is emptied on both sides of a test to keep its entries
        // from reaching the next one.
        free_split_pmi_list();
    }
    void TearDown() override
    {
        set_pmi_structure_services(nullptr);
        pmi_id_counter = saved_counter;
        pmi_assoc_inst = saved_inst;
        error_count = saved_error;
        free_split_pmi_list();
        g_link_node = nullptr;
        part->unref();
        JtkEntityFactory::fini();
        // These lists belong to the fixture and are freed from the inside out. The texts are
        // buffers of the tests and are not freed here.
        for (auto& a : owned) {
            delete[] a->items[0].values;
            delete[] a->items;
            delete a;
        }
    }
    // A note of this PMI id with `leaders` leaders.
    JtkPMINote* note(int id, int leaders)
    {
        auto* n = static_cast<JtkPMINote*>(JtkEntityFactory::createPMI(JtkPMI_NOTE, part));
        n->setId(id);
        for (int l = 0; l < leaders; ++l) n->addLeader();
        return n;
    }
    // Builds a list holding one text attribute. The text pointer is stored as given, so the buffer
    // must stay alive until the associations have been made.
    attributes* text_attribute(int key, char* text)
    {
        auto* list = new attributes{1, new attribute[1]()};
        list->items[0].key = key;
        list->items[0].value_type = 't';
        list->items[0].nvalues = 1;
        list->items[0].values = new attribute_value[1]();
        list->items[0].values[0].t = text;
        owned.push_back(list);
        return list;
    }
    std::vector<assoc> associations()
    {
        std::vector<assoc> out;
        for (int i = 0; i < part->numAssociations(); ++i) {
            const JtkAssociationRecord& r = part->getAssociation(i);
            out.push_back({r.kind, r.source_id, r.source_type, r.target_id, r.target_type, r.target_path});
        }
        return out;
    }
    JtkPart* part = nullptr;
    int saved_counter = 0, saved_inst = 0, saved_error = 0;
    std::vector<attributes*> owned;
};

TEST_F(Associations, GroupPathWithOneLeader)
{
    JtkPMINote* n = note(40, 1);
    pmi_test_block b(1);
    char text[] = "GROUP,3,FACE,17";
    b.items[0].attributes = text_attribute(8884, text);
    EXPECT_EQ(put_pmi_associations(part, &b.block, 0), 0);
    // Group 3 supplies the path and face 17 the target. The face gives a record of kind 10, and
    // the note's one leader a second of kind 11 with the same target.
    EXPECT_EQ(associations(), (std::vector<assoc>{{10, 40, 136, 17, 49, "ASM/3"}, {11, 40, 136, 17, 49, "ASM/3"}}));
    ASSERT_NE(n->findCall("setLeaderReference"), nullptr);
    EXPECT_EQ(n->findCall("setLeaderReference")->numbers, (std::vector<double>{0, 17, 49}));
}

// Ids beyond the int range (or not numbers) name no entity: INT_MIN, not an overflowed
// conversion.
TEST_F(Associations, IdsOutOfRangeNameNoEntity)
{
    note(40, 1);
    // In the second case only the group is out of range: the face is still associated and INT_MIN
    // shows up in its path. In the third, 2147483648 is one more than INT_MAX, so the face names
    // nothing and no record is made.
    const struct {
        const char* text;
        std::vector<assoc> made;
    } cases[] = {
        {"GROUP,3,FACE,1e39", {}},
        {"GROUP,-1e39,FACE,17", {{10, 40, 136, 17, 49, "ASM/-2147483648"}, {11, 40, 136, 17, 49, "ASM/-2147483648"}}},
        {"GROUP,nan,FACE,2147483648", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Records pile up on the one part from case to case, so the earlier ones are counted here
        // and cut off below.
        const size_t before = associations().size();
        pmi_test_block b(1);
        // The copy gives a writable buffer that outlives the call. The attribute list stays in
        // owned until teardown, which frees it without reading the text.
        std::string text = c.text;
        b.items[0].attributes = text_attribute(8884, text.data());
        put_pmi_associations(part, &b.block, 0);
        std::vector<assoc> made = associations();
        made.erase(made.begin(), made.begin() + (long)before);
        EXPECT_EQ(made, c.made);
    }
}

TEST_F(Associations, TwoFacesOneLeaderAndReplacements)
{
    // Face 17 is placed on node 321, which yields the path "PART/321". Face 20 gets no such entry
    // and its records have an empty path.
    he_id_part_map.addTo(17, 321);
    note(40, 1);
    pmi_test_block b(1);
    char text[] = "FACE,17,FACE,20";
    b.items[0].attributes = text_attribute(8884, text);
    put_pmi_associations(part, &b.block, 0);
    // Only the first face has a record of kind 11, as the single leader is used up by it. Face 20
    // gives its own record and one for each of its replacements 101, 102 and 103.
    EXPECT_EQ(associations(), (std::vector<assoc>{{10, 40, 136, 17, 49, "PART/321"},
                                                  {11, 40, 136, 17, 49, "PART/321"},
                                                  {10, 40, 136, 20, 49, ""},
                                                  {10, 40, 136, 101, 49, ""},
                                                  {10, 40, 136, 102, 49, ""},
                                                  {10, 40, 136, 103, 49, ""}}));
}

TEST_F(Associations, EdgeFoundAsWireAndVerticesNeedTheTable)
{
    note(40, 0);
    pmi_test_block b(2);
    // The text finds this edge by its entry's he_id 33, but the record must carry the edge's own
    // number, 7, as its target.
    edge e{24, 7, 0, {-1, -1}, {0, 0}, {0, 0, 0, 0}};
    b.set(1, GCO_EDGE, &e);
    b.items[1].he_id = 33;
    // SOMETHING is no known keyword, so its pair must be passed over without a record.
    char text[] = "EDGE,33,VERTEX,9,EDGE,34,SOMETHING,1";
    b.items[0].attributes = text_attribute(8884, text);
    put_pmi_associations(part, &b.block, 0);
    // The vertex counts as found because a unique table exists; edge 34 is nowhere.
    EXPECT_EQ(associations(), (std::vector<assoc>{{10, 40, 136, 7, 52, ""}, {10, 40, 136, 9, 50, ""}}));
    // The second run uses a new part without services. Its note has id 40 again because making
    // associations does not move the counter.
    set_pmi_structure_services(nullptr);
    JtkPart* other = JtkEntityFactory::createPart("q");
    other->ref();
    auto* n2 = static_cast<JtkPMINote*>(JtkEntityFactory::createPMI(JtkPMI_NOTE, other));
    n2->setId(40);
    put_pmi_associations(other, &b.block, 0);
    EXPECT_EQ(other->numAssociations(), 1);   // only the wire: without the table the vertex is dropped
    // The edge is a local variable, so the entry lets go of it before the block goes out of scope.
    b.items[1].data = nullptr;
    b.headers[1].type = 0;
    other->unref();
}

TEST_F(Associations, InstancePathOfTheDitto)
{
    note(40, 0);
    // With this switch on, the ditto becomes a target of its own: id 12, type 55, with the path
    // made by fake_set_reference_to_part.
    pmi_assoc_inst = 1;
    pmi_test_block b(1);
    char text[] = "DITTO,12,VERTEX,7";
    b.items[0].attributes = text_attribute(8884, text);
    put_pmi_associations(part, &b.block, 0);
    const std::vector<assoc> made = associations();
    // Only the first and last records are pinned down; the test leaves open what stands between
    // them.
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made[0], (assoc{10, 40, 136, 12, 55, "PART/12"}));
    // Then the pair path: the vertex with the ditto path.
    EXPECT_EQ(made.back(), (assoc{10, 40, 136, 7, 50, "ASM/12"}));
}

TEST_F(Associations, DatumListAndMissingEntity)
{
    JtkPMINote* n = note(40, 1);
    (void)n;
    pmi_test_block b(3);
    dimension2* d = create_dimension2(-2);
    // Without a text attribute the targets come from the datum list, whose entries name positions
    // in the gco block and not ids.
    d->ndatum = 2;
    d->datum = static_cast<dimension2_datum**>(std::calloc(2, sizeof(dimension2_datum*)));
    d->datum[0] = static_cast<dimension2_datum*>(std::calloc(1, sizeof(dimension2_datum)));
    d->datum[1] = static_cast<dimension2_datum*>(std::calloc(1, sizeof(dimension2_datum)));
    *d->datum[0] = {1, 0, 10, 0};   // path entry: the he_id of entry 1
    *d->datum[1] = {2, 0, 9, 0};    // face: the he_id of entry 2
    b.set(0, 37, d);
    b.items[1].he_id = 5;
    b.items[2].he_id = 20;
    put_pmi_associations(part, &b.block, 0);
    // Position 1 has he_id 5 and gives the path "ASM/5"; position 2 has he_id 20 and gives the
    // face with its three replacements. All four records are of kind 11, for the leader, and none
    // is of kind 10.
    EXPECT_EQ(associations(), (std::vector<assoc>{{11, 40, 136, 20, 49, "ASM/5"},
                                                  {11, 40, 136, 101, 49, "ASM/5"},
                                                  {11, 40, 136, 102, 49, "ASM/5"},
                                                  {11, 40, 136, 103, 49, "ASM/5"}}));
    pmi_id_counter = 41;   // no entity with that id on the node
    EXPECT_EQ(put_pmi_associations(part, &b.block, 0), -1);
    // The lookup returns a position among the part's entities, so 0 is a valid hit and only -1
    // means absent.
    EXPECT_EQ(find_pmi_entity_index(part, 40), 0);
    EXPECT_EQ(find_pmi_entity_index(part, 99), -1);
}

// The dispatch: which entity is written, what the gco entry records, and associations only
// for the entity the call made.
TEST_F(Associations, DispatchMarksEntriesAndAssociatesOnlyItsOwnEntity)
{
    // The entries are dispatched in order and share one counter, so the expected ids build on each
    // other: 41 for entry 0, none for entry 1, then 42, 43 and 44.
    pmi_test_block b(6);
    // 0: a stroked dimension (kind 24) without partner.
    dimension2* dim = create_dimension2(-2);
    dim->dim_type = 24;
    add_text_block(dim, {make_code_stxt({'1'})});
    b.set(0, 37, dim);
    b.items[0].he_id = 70;
    // 1: a note without text, associated to face 17.
    dimension2* empty = create_dimension2(-2);
    empty->dim_type = 9;
    b.set(1, 37, empty);
    b.items[1].he_id = 71;
    // Entry 1 starts with a he_id and mark that a written entity would overwrite, so the checks
    // below can show that it was left alone.
    b.items[1].mark = -1;
    char text[] = "FACE,17";
    b.items[1].attributes = text_attribute(8884, text);
    // 2: a stroked note (23) with a partner: unhandled kind.
    dimension2* rendered = create_dimension2(-2);
    rendered->dim_type = 23;
    add_text_block(rendered, {make_code_stxt({'x'})});
    b.set(2, 37, rendered);
    // The integer attribute with key 30311 is what gives the entry its partner.
    attribute link{};
    link.key = 30311;
    link.value_type = 'i';
    link.nvalues = 1;
    attribute_value link_value{};
    link_value.i = 0;
    link.values = &link_value;
    attributes link_list{1, &link};
    b.items[2].attributes = &link_list;
    // 3: an espace; 4: a point; 5: a conic (not handled).
    const double orient[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    espace* frame = create_espace(1800, "CSYS", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, orient);
    b.set(3, GCO_ESPACE, frame);
    point pt{1, 4, 5, 6};
    b.set(4, GCO_POINT, &pt);
    b.items[4].he_id = 88;
    b.set(5, GCO_CONIC, nullptr);

    error_count = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(put_pmi_entity(part, &b.block, 0), 0);
    // A written entry trades its own he_id for the part's id and stores the new entity's id as its
    // mark.
    EXPECT_EQ(b.items[0].he_id, 500);
    EXPECT_EQ(b.items[0].mark, 41);
    EXPECT_EQ(part->getPMI(0)->getPMIType(), 124);

    // No entity made: the entry keeps its ids and entity 41 gets no association.
    EXPECT_EQ(put_pmi_entity(part, &b.block, 1), 0);
    EXPECT_EQ(b.items[1].he_id, 71);
    EXPECT_EQ(b.items[1].mark, -1);
    // The counter still names entity 41, so running the associations regardless would attach face
    // 17 to the dimension of entry 0.
    EXPECT_EQ(part->numAssociations(), 0);
    EXPECT_EQ(pmi_id_counter, 41);

    // The call reports failure and counts one error only after the stroked entity has been made,
    // so -1 does not mean that the part is unchanged.
    EXPECT_EQ(put_pmi_entity(part, &b.block, 2), -1);
    EXPECT_EQ(error_count, 1);
    EXPECT_EQ(b.items[2].mark, 42);   // the stroked entity stands

    EXPECT_EQ(put_pmi_entity(part, &b.block, 3), 0);
    EXPECT_EQ(b.items[3].mark, 43);
    EXPECT_EQ(b.items[3].he_id, 500);

    // The map is global and may hold pairs from other tests, so the growth is checked and not the
    // total.
    const int pairs = he_id_part_map.pair_count();
    EXPECT_EQ(put_pmi_entity(part, &b.block, 4), 0);
    EXPECT_EQ(he_id_part_map.pair_count(), pairs + 1);
    int node_id = 0;
    // A point keeps its he_id 88, and the map leads from there to part id 500; the other written
    // entries have their he_id replaced instead.
    EXPECT_TRUE(he_id_part_map.find(88, &node_id));
    EXPECT_EQ(node_id, 500);
    EXPECT_EQ(b.items[4].he_id, 88);
    // Index 3 is the fourth entity: entries 0, 2 and 3 made one each and the empty note made none.
    // The name carries the point's id, 44.
    EXPECT_EQ(part->getPMI(3)->getName().str(), "Ref_Point_44");

    error_count = 0;
    EXPECT_EQ(put_pmi_entity(part, &b.block, 5), -1);
    EXPECT_EQ(error_count, 1);
    testing::internal::GetCapturedStdout();
    // The attributes of entry 2 and the point of entry 4 are locals, and the frame of entry 3 is
    // freed by hand below, so the block must forget them before it goes out of scope.
    b.items[2].attributes = nullptr;
    b.headers[4].type = 0;
    b.headers[5].type = 0;
    b.headers[3].type = 0;
    free_espace(&frame);
}

TEST_F(Associations, DispatchHandsEachKindToItsFiller)
{
    // A stroked frame (kind 10, sub-type 99) whose partner 1 holds the rows; a dimension, a
    // surface finish and a spot weld with their own data (partner 0).
    pmi_test_block b(6);
    dimension2* frame = create_dimension2(-2);
    frame->dim_type = 10;
    frame->sub_type = 99;
    add_text_block(frame, {make_code_stxt({160})});
    b.set(0, 37, frame);
    dimension2* rows = create_dimension2(-2);
    rows->dim_type = 10;
    // The strings are the cells of one row: the symbol code, the tolerance "0.1", which is
    // expected as the compartment value below, and the letter A.
    add_text_block(rows, {make_code_stxt({160}), make_code_stxt({'0', '.', '1'}), make_code_stxt({'A'})});
    b.set(1, 37, rows);
    attribute link{};
    link.key = 30311;
    link.value_type = 'i';
    link.nvalues = 1;
    attribute_value partner{};
    // The value is a position in the block, so entry 0 takes its rows from entry 1.
    partner.i = 1;
    link.values = &partner;
    attributes frame_list{1, &link};
    b.items[0].attributes = &frame_list;
    dimension2* dim = create_dimension2(-2);
    dim->dim_type = 1;
    dim->sub_type = 99;
    set_first_values(dim, 10, 0.1, 0.1);
    add_text_block(dim, {make_code_stxt({131, '1', '0'})});
    b.set(2, 37, dim);
    dimension2* finish = create_dimension2(-2);
    finish->dim_type = 14;
    finish->sub_type = 99;
    add_text_block(finish, {make_code_stxt({'3', '.', '2'})});
    b.set(3, 37, finish);
    dimension2* weld = create_dimension2(-2);
    weld->dim_type = 15;
    weld->sub_type = 99;
    set_first_values(weld, 1, 0, 0);
    add_text_block(weld, {make_code_stxt({'W'})});
    b.set(4, 37, weld);
    // One list with partner 0 serves entries 2, 3 and 4, which are then filled from their own
    // data.
    attribute none{};
    none.key = 30311;
    none.value_type = 'i';
    none.nvalues = 1;
    attribute_value zero{};
    zero.i = 0;
    none.values = &zero;
    attributes own{1, &none};
    for (int id : {2, 3, 4}) b.items[id].attributes = &own;
    // Entry 1 is not dispatched: it only supplies the rows for entry 0.
    for (int id : {0, 2, 3, 4}) EXPECT_EQ(put_pmi_entity(part, &b.block, id), 0) << id;
    const JtkPMIEntity* filled_frame = nullptr;
    const JtkPMIEntity* filled_dim = nullptr;
    const JtkPMIEntity* filled_finish = nullptr;
    int welds = 0;
    // Entities are picked by type and not by position, and a later one of the same type replaces
    // an earlier one.
    for (int i = 0; i < part->numPMI(JtkPMI_GENERIC); ++i) {
        const JtkPMIEntity* e = part->getPMI(i, JtkPMI_GENERIC);
        if (e->getPMIType() == JtkPMI_FEATURE_CONTROL_FRAME) filled_frame = e;
        if (e->getPMIType() == JtkPMI_DIMENSION) filled_dim = e;
        if (e->getPMIType() == JtkPMI_SURFACE_FINISH) filled_finish = e;
        welds += e->getPMIType() == JtkPMI_SPOT_WELD;
    }
    ASSERT_NE(filled_frame, nullptr);
    EXPECT_EQ(filled_frame->findCall("setToleranceCompartmentValue")->texts[0], "0.1");
    ASSERT_NE(filled_dim, nullptr);
    EXPECT_EQ(filled_dim->findCall("setType")->numbers[0], 3);   // radius / diameter
    ASSERT_NE(filled_finish, nullptr);
    EXPECT_EQ(filled_finish->findCall("setMaxRoughness")->texts[0], "3.2");
    // The weld writer makes a spot weld of its own after the stroked one (also a spot weld);
    // the entry's mark is the writer's.
    EXPECT_EQ(welds, 2);
    // The weld is dispatched last, so the counter still holds the id of the writer's entity.
    EXPECT_EQ(b.items[4].mark, pmi_id_counter);
}

TEST(FindLinkedSemanticPmi, StrokedAndPlainEntries)
{
    pmi_test_block b(3);
    dimension2* plain = create_dimension2(-2);
    plain->dim_type = 9;
    b.set(0, 37, plain);
    dimension2* stroked = create_dimension2(-2);
    stroked->dim_type = 9;
    stroked->sub_type = 99;
    b.set(1, 37, stroked);
    EXPECT_EQ(find_linked_semantic_pmi(b.items.data(), 0), 0);
    // Entry 1 has sub-type 99 but was given no partner attribute, which is reported as -1. The
    // plain entry 0 and the unfilled entry 2 both give 0, so 0 does not prove that an entry holds
    // data.
    EXPECT_EQ(find_linked_semantic_pmi(b.items.data(), 1), -1);
    EXPECT_EQ(find_linked_semantic_pmi(b.items.data(), 2), 0);
}

} // namespace

namespace {

TEST(PointSetReferencePoints, EachPrimitiveNamesItsPoint)
{
    JtkEntityFactory::init();
    JtkPart* part = JtkEntityFactory::createPart("p");
    part->ref();
    pmi_test_block b(4);
    point p1{1, 1, 2, 3}, p2{1, 4, 5, 6};
    b.set(2, GCO_POINT, &p1);
    b.set(3, GCO_POINT, &p2);
    b.items[2].he_id = 9602;
    b.items[3].he_id = 9603;
    JtkPointSet* set = JtkEntityFactory::createPointSet(0, 0);
    set->ref();
    // The primitives hold 2s and 3s, in step with block entries 2 and 3. The second entity must
    // report {4, 5, 6}, the point of entry 3, and not the primitive's own coordinates.
    const float first[3] = {2, 2, 2}, second[3] = {3, 3, 3};
    set->addPrimitive(first, 1);
    set->addPrimitive(second, 1);
    const int saved = pmi_id_counter;
    // Starting from 5, the two new entities take ids 6 and 7, which show in their names.
    pmi_id_counter = 5;
    EXPECT_EQ(put_point_set_ref_points_pmi(part, set, &b.block), 2);
    std::vector<std::string> names;
    for (int i = 0; i < part->numPMI(JtkPMI_GENERIC); ++i) names.push_back(part->getPMI(i, JtkPMI_GENERIC)->getName().str());
    EXPECT_EQ(names, (std::vector<std::string>{"Ref_Point_6", "Ref_Point_7"}));
    EXPECT_EQ(part->getPMI(1, JtkPMI_GENERIC)->findCall("setPoint")->numbers, (std::vector<double>{4, 5, 6}));
    int node = 0;
    EXPECT_TRUE(he_id_part_map.find(9603, &node));
    EXPECT_EQ(node, part->getId());
    EXPECT_EQ(b.items[3].he_id, 9603);   // the entry keeps its ids
    // This test has no fixture, so it puts the shared counter back itself.
    pmi_id_counter = saved;
    set->unref();
    part->unref();
    JtkEntityFactory::fini();
}

} // namespace
