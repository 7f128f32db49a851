/*
 * Checks that the facetting set-up of a solid survives being stored as attributes on its entities.
 * A hand-made set of work records for a one-face fixture is written to the solid, the face and the
 * edges, then inspected by value counts, written again, or rebuilt into new records and compared
 * field by field. The rebuilt records belong to the caller and are released here, while the
 * hand-made ones borrow their arrays from the fixture object. The last test takes attributes away
 * and expects the rebuild to fail.
 */
#include "facets/facet_work_records.h"
#include "facets/setup_attributes.h"

#include "model/attributes.h"
#include "model/brep_fixture.h"
#include "model/gco_entries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Counts the attributes of one key on an entity. The search resumes from position, which starts at
// -1 for the beginning and is carried from call to call; the first non-zero result ends the count.
int count_key(gco_data* entries, int id, int key)
{
    int n = 0, position = -1;
    while (find_next_attribute(entries, id, key, &position) == 0) ++n;
    return n;
}

// Number of values held by the entity's attribute of this key, or -1 when it has none, so that a
// missing attribute differs from an empty one.
int value_count(gco_data* entries, int id, int key)
{
    int position = -1, k = 0, count = -1;
    char type = 0;
    if (find_attribute(entries, id, key, &position) != 0) return -1;
    get_entity_attribute_entry(entries, id, position, &k, &type, &count);
    return count;
}

// Work records of the fixture's triangle: one block (loop of three edges, then a vertex
// loop), edges of 5, 9 and 2 points.
struct triangle_setup {
    gco_block block{nullptr, 0, 0, 119};
    brep_fixture_ids id{};
    ogl_surface_block surface{};
    ogl_edge_record edges[3]{};
    int edge_ids[3];
    int face_ids[1];
    std::vector<std::vector<double>> params, uv;
    std::vector<std::vector<int>> ipts;
    int nedges[2] = {3, 0};
    int edge_list[6];

    // The records are given raw pointers into this object's vectors and arrays, so they are valid
    // only while it lives and must not go to free_ogl_surface_blocks, which frees what it is
    // handed.
    triangle_setup()
    {
        id = build_brep_fixture(&block, 0);
        face_ids[0] = id.face;
        const int npoints[3] = {5, 9, 2};
        // The outer vectors get their full size before any pointer is taken, so the inner ones
        // stay where they are.
        params.resize(3);
        uv.resize(3);
        ipts.resize(3);
        for (int e = 0; e < 3; ++e) {
            edge_ids[e] = id.edge0 + e;
            edge_list[e] = id.edge0 + e;
            // The list has two values per edge: the three entity ids first, then 0, 1, 2. That is
            // why three edges give a count of 6 below.
            edge_list[3 + e] = e;
            ogl_edge_record& r = edges[e];
            int m = npoints[e];
            r.curve_id = id.curve0 + e;
            r.npoints = m;
            // Differs from npoints on the second and third edges (10 against 9, 4 against 2), so
            // mixing up the two fields on reading would show.
            r.target_npoints = m + e;
            r.face_pos[0] = e;
            r.face_pos[1] = 0;
            r.face_id[0] = id.face;
            r.face_id[1] = -1;
            r.block[0] = 0;
            r.block[1] = -1;
            for (int k = 0; k < 4; ++k) r.end_params[k] = 0.5 * k + e;
            for (int k = 0; k < 6; ++k) r.end_points[k] = 0.25 * k - e;
            for (int k = 0; k < m; ++k) {
                params[e].push_back(double(k) / (m - 1));
                ipts[e].push_back(10 * e + k);
            }
            // Four values per point, of which the second half stays zero, as these edges have no
            // second face. With 5 points, entries 0 to 9 follow the pattern and 10 to 19 are zero.
            for (int k = 0; k < 4 * m; ++k) uv[e].push_back(k < 2 * m ? 0.125 * k + e : 0.0);
            // Taken only after the loops above have filled the vectors, since push_back may move
            // their storage.
            r.params = params[e].data();
            r.uv = uv[e].data();
            r.point_ids = ipts[e].data();
        }
        surface.surface_id = id.plane;
        surface.surface_type = 22;
        surface.dirn = 1;
        surface.nbounds = 2;
        surface.nedges = nedges;
        surface.edge_list = edge_list;
    }
    ~triangle_setup() { free_gco_block(&block); }

    int write()
    {
        return write_ogl_setup_attributes(block.items, id.solid, face_ids, &surface, 1, edge_ids, edges, 3);
    }
};

}  // namespace

TEST(SetupAttributes, WrittenCountsAndValues)
{
    triangle_setup t;
    ASSERT_EQ(t.write(), 0);
    gco_data* e = t.block.items;
    EXPECT_EQ(value_count(e, t.id.solid, BREP_SOL_OGL_DATA_HEADER), 2);
    EXPECT_EQ(value_count(e, t.id.solid, BREP_SOL_OGL_EDGE_LIST), 3);
    EXPECT_EQ(value_count(e, t.id.face, BREP_FACE_OGL_NEDGES_LIST), 2);
    EXPECT_EQ(value_count(e, t.id.face, BREP_FACE_OGL_EDGE_LIST), 6);
    const int npoints[3] = {5, 9, 2};
    for (int k = 0; k < 3; ++k) {
        int edge = t.id.edge0 + k;
        EXPECT_EQ(value_count(e, edge, BREP_EDGE_OGL_DATA), 6);
        EXPECT_EQ(value_count(e, edge, BREP_FACE_OGL_EDGE_CURVE_T), npoints[k]);
        EXPECT_EQ(value_count(e, edge, BREP_FACE_OGL_EDGE_UV), 4 * npoints[k]);
        // Ten values whatever the number of points: the four end_params and the six end_points
        // coordinates.
        EXPECT_EQ(value_count(e, edge, BREP_FACE_OGL_EDGE_TPT), 10);
        EXPECT_EQ(value_count(e, edge, BREP_FACE_OGL_EDGE_IPTS), npoints[k]);
    }
    int header[2] = {0, 0}, n = 2, position = -1;
    ASSERT_EQ(find_attribute(e, t.id.solid, BREP_SOL_OGL_DATA_HEADER, &position), 0);
    ASSERT_EQ(get_int_attribute_values(e, t.id.solid, position, &n, header), 0);
    // The header holds the number of surface blocks, then the number of edges.
    EXPECT_EQ(header[0], 1);
    EXPECT_EQ(header[1], 3);
}

TEST(SetupAttributes, WritingTwiceKeepsOneOfEachKey)
{
    triangle_setup t;
    ASSERT_EQ(t.write(), 0);
    // The arrays still hold nine points; the writer goes by npoints and stores the leading four.
    t.edges[1].npoints = 4;   // a second set-up with fewer points on one edge
    ASSERT_EQ(t.write(), 0);
    gco_data* e = t.block.items;
    const int solid_keys[] = {BREP_SOL_OGL_DATA_HEADER, BREP_SOL_OGL_EDGE_LIST};
    const int face_keys[] = {BREP_FACE_OGL_NEDGES_LIST, BREP_FACE_OGL_EDGE_LIST};
    const int edge_keys[] = {BREP_EDGE_OGL_DATA, BREP_FACE_OGL_EDGE_CURVE_T, BREP_FACE_OGL_EDGE_UV,
                             BREP_FACE_OGL_EDGE_TPT, BREP_FACE_OGL_EDGE_IPTS};
    for (int k : solid_keys) EXPECT_EQ(count_key(e, t.id.solid, k), 1) << k;
    for (int k : face_keys) EXPECT_EQ(count_key(e, t.id.face, k), 1) << k;
    for (int i = 0; i < 3; ++i)
        for (int k : edge_keys) EXPECT_EQ(count_key(e, t.id.edge0 + i, k), 1) << k;
    // A count of 4 rather than 9 shows that the second write replaced the old values, not merely
    // that it added no duplicate.
    EXPECT_EQ(value_count(e, t.id.edge0 + 1, BREP_FACE_OGL_EDGE_CURVE_T), 4);
}

TEST(SetupAttributes, ReadBackGivesTheSameRecords)
{
    triangle_setup t;
    ASSERT_EQ(t.write(), 0);
    ogl_surface_block* blocks = nullptr;
    ogl_edge_record* edges = nullptr;
    int nb = 0, ne = 0;
    ASSERT_EQ(reinit_ogl_surface_blocks(t.block.items, t.id.solid, &blocks, &edges, &nb, &ne), 0);
    ASSERT_EQ(nb, 1);
    ASSERT_EQ(ne, 3);
    EXPECT_EQ(blocks[0].surface_id, t.id.plane);
    EXPECT_EQ(blocks[0].surface_type, 22);
    EXPECT_EQ(blocks[0].nbounds, 2);
    // No parameter grid comes back, and with a zero count free_ogl_surface_blocks leaves the grid
    // pointers alone.
    EXPECT_EQ(blocks[0].nuvals, 0);
    EXPECT_EQ(blocks[0].nedges[0], 3);
    EXPECT_EQ(blocks[0].nedges[1], 0);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(blocks[0].edge_list[k], t.edge_list[k]);
    const edge* fixture_edges[3];
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        fixture_edges[i] = static_cast<const edge*>(t.block.items[t.id.edge0 + i].data);
        const ogl_edge_record& a = edges[i];
        const ogl_edge_record& b = t.edges[i];
        EXPECT_EQ(a.curve_id, b.curve_id);
        EXPECT_EQ(a.npoints, b.npoints);
        EXPECT_EQ(a.target_npoints, b.target_npoints);
        // The set-up never fills vertex, so the comparison is with the edge entity's own vertex
        // ids instead of the record that was written.
        EXPECT_EQ(a.vertex[0], fixture_edges[i]->vertid[0]);   // entity ids in the facetting
        EXPECT_EQ(a.vertex[1], fixture_edges[i]->vertid[1]);
        EXPECT_EQ(a.face_id[0], t.id.face);
        EXPECT_EQ(a.face_id[1], -1);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(a.face_pos[k], b.face_pos[k]);
            EXPECT_EQ(a.block[k], b.block[k]);
        }
        for (int k = 0; k < 4; ++k) EXPECT_EQ(a.end_params[k], b.end_params[k]);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(a.end_points[k], b.end_points[k]);
        for (int k = 0; k < a.npoints; ++k) {
            EXPECT_EQ(a.params[k], b.params[k]);
            EXPECT_EQ(a.point_ids[k], b.point_ids[k]);
        }
        // Covers the zero half for the absent second face too.
        for (int k = 0; k < 4 * a.npoints; ++k) EXPECT_EQ(a.uv[k], b.uv[k]);
    }
    free_ogl_surface_blocks(blocks, edges, nb, ne);
}

TEST(SetupAttributes, ReadBackFailsOnMissingAttributes)
{
    triangle_setup t;
    ogl_surface_block* blocks = nullptr;
    ogl_edge_record* edges = nullptr;
    // Values no successful read would give, so that a failed call which touched the counts would
    // show.
    int nb = -5, ne = -5;
    EXPECT_EQ(reinit_ogl_surface_blocks(t.block.items, t.id.solid, &blocks, &edges, &nb, &ne), -1);
    ASSERT_EQ(t.write(), 0);
    int position = -1;
    // Removes a single attribute from the last edge while all the others stay: one gap is enough
    // to fail the whole read, which must then hand back null pointers and leave the count as it
    // was.
    ASSERT_EQ(find_attribute(t.block.items, t.id.edge0 + 2, BREP_FACE_OGL_EDGE_UV, &position), 0);
    ASSERT_EQ(delete_attribute(t.block.items, t.id.edge0 + 2, position), 0);
    EXPECT_EQ(reinit_ogl_surface_blocks(t.block.items, t.id.solid, &blocks, &edges, &nb, &ne), -1);
    EXPECT_EQ(blocks, nullptr);
    EXPECT_EQ(edges, nullptr);
    EXPECT_EQ(nb, -5);
}
