// The reader's reference check: a block whose ids name entries outside it, entries of the
// wrong kind, or that contain themselves through details, groups and dittos fails the read
// with a message naming the entity and the id, and every entry read stays in the block.
#include "gcofile/gco_file.h"
#include "gcofile/gco_test_support.h"

#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/relations.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

// Builds small blocks in memory, sound and unsound, and runs each through the reference check
// twice: directly on the entries, then after a write and a read in text and binary form. Both
// tests share the case table: a row's builder fills an entry_list, and its message fixes the
// expected outcome, an empty one meaning success. Ids are positions in the list, so the order of
// calls in a builder decides what each id names.
const double PLACE[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};

// A record handed to add belongs to the list from then on, and the destructor releases it. A
// copied list would hold the same pointers and release them again, so builders take the list by
// reference.
struct entry_list {
    std::vector<gco_data> items;

    void add(int type, void* record)
    {
        gco_data e{};
        e.he_id = static_cast<int32_t>(items.size());
        e.header = create_entity_header(600, type, 0, 'm', 'y', 'y', 'n');
        e.data = record;
        items.push_back(e);
    }
    void detail_of(int type, std::vector<int32_t> members)
    {
        add(type, create_detail(type == GCO_GROUP ? GROUP_MEMBERS : DETAIL_MEMBERS, static_cast<int>(members.size()),
                                members.data()));
    }
    void ditto_of(int detail_id) { add(GCO_DITTO, create_ditto(DITTO_TRANSFORM, detail_id, 1.0, PLACE)); }
    void conic() { add(GCO_CONIC, create_conic(-1)); }
    void brep_of(std::vector<int32_t> faces)
    {
        const int32_t per_shell[1] = {static_cast<int32_t>(faces.size())};
        add(GCO_BREP_CLOSED, create_bsolid(BREP_SHELLS, 0, 1, per_shell, faces.data()));
    }
    void face_of(std::vector<int32_t> uses)
    {
        // Its surface entry is itself: the check asks only that the id names an entry.
        face* f = create_face(FACE_ARRAYS, -1, static_cast<int>(items.size()), 1, static_cast<int>(uses.size()), 1);
        // The face has one loop, which takes every use. A use is a signed id: -7 refers to entry
        // 7.
        f->nedges[0] = static_cast<int32_t>(uses.size());
        for (size_t u = 0; u < uses.size(); ++u) f->edgeptr[u] = uses[u];
        add(GCO_FACE, f);
    }
    void edge_of(int32_t curve, int32_t face_id, int32_t start, int32_t end)
    {
        // The second face slot stays -1, which the check accepts as no face.
        const int32_t faces[2] = {face_id, -1}, verts[2] = {start, end};
        add(GCO_EDGE, create_edge(EDGE_IDS, curve, 1, faces, verts));
    }
    void vertex_of(std::vector<int32_t> edges)
    {
        const double at[3] = {0, 0, 0};
        add(GCO_VERTEX, create_vertex(VERTEX_EDGES, at, -1, static_cast<int>(edges.size()), edges.data()));
    }
    ~entry_list()
    {
        for (size_t i = 0; i < items.size(); ++i) release_entry_contents(items.data(), static_cast<int>(i));
    }
};

struct reference_case {
    const char* name;
    std::function<void(entry_list&)> build;
    const char* message;   // the check's report; empty for a sound block
};

const std::vector<reference_case>& reference_cases()
{
    static const std::vector<reference_case> cases = {
        {"group lists itself", [](entry_list& b) { b.detail_of(GCO_GROUP, {0}); },
         "Error for gco id 0 - group entity: contains itself through gco id 0\n"},
        {"ditto and detail name each other",
         [](entry_list& b) {
             b.ditto_of(1);
             b.detail_of(GCO_DETAIL, {0});
         },
         "Error for gco id 0 - ditto entity: contains itself through gco id 1\n"},
        {"cycle through two groups below a sound detail",
         [](entry_list& b) {
             // Entry 0 leads to the cycle 1, 2, 1 but is not part of it, so the report falls on
             // entry 1 and the member 2 it goes through. Entry 2 contains itself too, but the
             // cycle is reported once.
             b.detail_of(GCO_DETAIL, {1});
             b.detail_of(GCO_GROUP, {2});
             b.detail_of(GCO_GROUP, {3, 1});
             b.conic();
         },
         "Error for gco id 1 - group entity: contains itself through gco id 2\n"},
        {"member id far beyond the block", [](entry_list& b) { b.detail_of(GCO_DETAIL, {INT32_MAX}); },
         "Error for gco id 0 - detail entity: reference to gco id 2147483647 outside the file's 1 entities\n"},
        {"negative member id",
         [](entry_list& b) {
             b.conic();
             b.detail_of(GCO_GROUP, {0, -1});
         },
         "Error for gco id 1 - group entity: reference to gco id -1 outside the file's 2 entities\n"},
        {"solid's face id names a curve",
         [](entry_list& b) {
             b.conic();
             b.brep_of({0});
         },
         "Error for gco id 1 - brep entity: gco id 0 is a conic entity, not a face\n"},
        {"face's loop use names a solid",
         [](entry_list& b) {
             b.face_of({1});
             b.brep_of({0});
         },
         "Error for gco id 0 - face entity: gco id 1 is a brep entity, not an edge or vertex\n"},
        {"reversed loop use beyond the block", [](entry_list& b) { b.face_of({-7}); },
         "Error for gco id 0 - face entity: reference to gco id 7 outside the file's 1 entities\n"},
        {"edge's vertex names a face",
         [](entry_list& b) {
             b.face_of({1});
             // Curve id 0 names a face and raises no report: for a curve, as for a surface, only
             // the presence of the entry counts. The fault is the start vertex.
             b.edge_of(0, 0, 0, -1);
         },
         "Error for gco id 1 - edge entity: gco id 0 is a face entity, not a vertex\n"},
        {"edge without a curve",
         [](entry_list& b) {
             b.vertex_of({1});
             b.edge_of(-1, -1, 0, 0);
         },
         "Error for gco id 1 - edge entity: reference to gco id -1 outside the file's 2 entities\n"},
        {"vertex's edge names a vertex", [](entry_list& b) { b.vertex_of({0}); },
         "Error for gco id 0 - vertex entity: gco id 0 is a vertex entity, not an edge\n"},
        {"ditto of a curve",
         [](entry_list& b) {
             b.conic();
             b.ditto_of(0);
         },
         "Error for gco id 1 - ditto entity: gco id 0 is a conic entity, not a detail or group\n"},
        {"every faulty entry reports its first fault",
         [](entry_list& b) {
             b.vertex_of({0});
             // Face 5 is outside the block of two as well, but the curve is looked at first and
             // one report ends the check of this entry.
             b.edge_of(-1, 5, 0, 0);
         },
         "Error for gco id 0 - vertex entity: gco id 0 is a vertex entity, not an edge\n"
         "Error for gco id 1 - edge entity: reference to gco id -1 outside the file's 2 entities\n"},
        {"a loop use of the lowest int fails its face unreported",
         [](entry_list& b) {
             // INT32_MIN has no positive counterpart in an int, so there is no id to print. The
             // next use, 7, lies outside the three entries and goes unreported too. The ditto's
             // message shows that the check moves on to later entries.
             b.face_of({INT32_MIN, 7});
             b.conic();
             b.ditto_of(1);
         },
         "Error for gco id 2 - ditto entity: gco id 1 is a conic entity, not a detail or group\n"},
        {"shared detail, nested dittos and a vertex loop are sound",
         [](entry_list& b) {
             b.conic();                          // 0
             b.detail_of(GCO_DETAIL, {0});       // 1
             b.ditto_of(1);                      // 2
             // Detail 1 is now reached twice from detail 4, once through each ditto. That is
             // sharing, not a cycle, so merely meeting an entry again must not count as a fault.
             b.ditto_of(1);                      // 3
             b.detail_of(GCO_DETAIL, {2, 3});    // 4
             b.ditto_of(4);                      // 5
             b.ditto_of(-1);                     // 6: a ditto without detail
             // Vertex 7 and edge 8 name each other, as do edge 8 and face 9. Only containment
             // through details, groups and dittos must be free of cycles.
             b.vertex_of({8});                   // 7
             b.edge_of(0, 9, 7, 7);              // 8
             // Edge 8 forwards and reversed, an empty use, and vertex 7 as a loop. The 0 is not
             // looked up as an id, or it would fail by naming the conic.
             b.face_of({8, -8, 0, -7});          // 9
             b.brep_of({9});                     // 10
         },
         ""},
    };
    return cases;
}

TEST(GcoReferences, CheckReportsTheFirstFaultOfEachCase)
{
    for (const reference_case& c : reference_cases()) {
        entry_list block;
        c.build(block);
        // Starts after the block is built, so the text holds the check's output alone. The
        // comparison is exact, so a stray line fails the case.
        progress_capture capture;
        const int result = check_gco_block_references(block.items.data(), static_cast<int>(block.items.size()));
        EXPECT_EQ(c.message[0] ? -1 : 0, result) << c.name;
        EXPECT_EQ(c.message, capture.text()) << c.name;
    }
}

TEST(GcoReferences, UnsoundFilesFailTheReadInBothFormsWithEveryEntryKept)
{
    scratch_dir dir;
    for (const reference_case& c : reference_cases()) {
        for (int mode : {TEXT, BINARY}) {
            entry_list written;
            c.build(written);
            const int n = static_cast<int>(written.items.size());
            const std::string path = dir.file("refs.rzf");
            // The writer does not refuse unsound blocks, which leaves the fault for the reader to
            // find.
            ASSERT_EQ(0, put_gco_file(path.c_str(), mode, written.items.data(), n)) << c.name;
            gco_block block{};
            progress_capture capture;
            const int result = read_gco_file(path.c_str(), &block);
            const std::string text = capture.text();
            if (c.message[0]) {
                EXPECT_EQ(-1, result) << c.name;
                // The reader prints more than the check's report, so the text is searched, not
                // compared whole.
                EXPECT_NE(std::string::npos, text.find(c.message)) << c.name << "\n" << text;
                EXPECT_NE(std::string::npos,
                          text.find("Error - gco file " + path + " holds invalid entity references\n"))
                    << c.name;
            } else {
                EXPECT_EQ(n, result) << c.name << "\n" << text;
            }
            // Nothing read is dropped: every entry is live with its record.
            ASSERT_EQ(n, block.count) << c.name;
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(i, block.items[i].he_id) << c.name;
                EXPECT_NE(nullptr, block.items[i].data) << c.name << " " << i;
            }
            // A failed read leaves a filled block as well, so it is freed on both paths.
            free_gco_block(&block);
        }
    }
}

}  // namespace
