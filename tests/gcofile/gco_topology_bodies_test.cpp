// Bodies of the topology, facetted and assembly entities, and the reader's polygon pass:
// write, read, write again must give the same bytes in both forms; the fields the reader
// changes by design (edge work values, closed breps flagged open, groups) are checked apart.
#include "gcofile/gco_file.h"
#include "gcofile/gco_test_support.h"

#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/polygon_triangulation.h"
#include "model/fsol_records.h"
#include "model/gco_entries.h"
#include "model/relations.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds entries in memory, writes them with put_gco_file, reads them back with read_gco_file, and
// compares files, fields and printed messages. Entries refer to each other by position, so the
// order of the add_entry calls fixes what each id means. Entries built here are released by
// free_items and blocks from the reader by free_gco_block, since the two sets are separate. The
// last test uses no file: it calls triangulate_polygon on a single solid.
void free_items(gco_data* items, int count)
{
    for (int i = 0; i < count; ++i) {
        gco_data& e = items[i];
        free_entity_data(items, i);
        if (e.header) free_entity_header(&e.header);
        if (e.attributes) free_attributes(&e.attributes);
        if (e.relations) free_relations(&e.relations);
    }
}

// The id is the position the entry is about to take, so ids run from 0 without gaps. The record
// passes to the list and is freed with it by free_items.
void add_entry(std::vector<gco_data>& items, int type, void* record)
{
    gco_data e{};
    e.he_id = static_cast<int32_t>(items.size());
    e.mark = 0;
    e.header = create_entity_header(600, type, 0, 'm', 'y', 'y', 'g');
    e.data = record;
    items.push_back(e);
}

fsol* make_fsol(int nverts, const double (*verts)[3], const std::vector<std::vector<int>>& facets)
{
    fsol* s = create_fsol(FSOL_ARRAYS, nverts, static_cast<int>(facets.size()));
    for (int v = 0; v < nverts; ++v)
        for (int c = 0; c < 3; ++c) s->verts[v][c] = verts[v][c];
    for (size_t f = 0; f < facets.size(); ++f) {
        // facets[f] = {nloops, count, indices..., count, indices...}
        s->facets[f].nloops = facets[f][0];
        // The size counts the leading nloops element too, so there is one int more than is filled.
        // The facet {-2} has no loop data and still gets an array.
        s->facets[f].loops = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * facets[f].size()));
        // Shifted by one because nloops is not part of loops. For {2, 3, 0, 1, 2, 4, ...} the
        // array starts 3, 0, 1, 2, 4, so loops[4] is the point count of the second loop.
        for (size_t k = 1; k < facets[f].size(); ++k) s->facets[f].loops[k - 1] = facets[f][k];
        // The points passed in by these tests all have z = 0, so the facets face along z.
        s->facets[f].normal[2] = 1;
        // A different colour for each facet, so a mix-up of facets shows: facet 1 gets 0x00FF01.
        s->facets[f].colour = 0x00FF00 + static_cast<int>(f);
    }
    return s;
}

// The ids used below and the indexes in the test rest on this order: vertices 0 and 1, edge 2,
// faces 3 and 4, breps 5 and 6, facetted solids 7 and 8, detail 9, group 10, dittos 11 and 12,
// design 13, composite curve 14. An entry put in anywhere but at the end shifts them.
std::vector<gco_data> make_topology_entries()
{
    std::vector<gco_data> items;
    const double org[3] = {1, 2, 3};
    // Every reference names an entry of the kind its field holds: the reader checks them.
    const int32_t edges[2] = {2, 2};
    add_entry(items, GCO_VERTEX, create_vertex(VERTEX_EDGES, org, 9, 2, edges));
    int32_t none = 0;
    vertex* lonely = create_vertex(VERTEX_EDGES, org, 9, 1, &none);
    // The vertex is made with one edge and then told it has none. Its id 0 names a vertex, which
    // the reference check would refuse if it were still counted.
    lonely->ncurves = 0;
    add_entry(items, GCO_VERTEX, lonely);
    // Faces 3 and 4 are added later: ids may point ahead, since the check sees the whole block.
    const int32_t faces[2] = {3, 4}, verts[2] = {0, 1};
    add_entry(items, GCO_EDGE, create_edge(EDGE_IDS, 3, 2, faces, verts));
    // A face of two domains (4 and 3 uses), every use with its curve: the edge both ways,
    // an empty use, and a vertex loop.
    face* f = create_face(FACE_ARRAYS, 12, 4, 2, 7, -1);
    // The counts must add up to the seven uses allocated: uses 0 to 3 form the first domain, 4 to
    // 6 the second.
    f->nedges[0] = 4;
    f->nedges[1] = 3;
    for (int u = 0; u < 7; ++u) {
        // Gives 2, -2, 2, -2, 2, 0, -1. The sign is the sense in which edge 2 is used, 0 is an
        // empty use and -1 names vertex 1. Vertex 0 could not be named this way, as its id reads
        // as an empty use.
        f->edgeptr[u] = u == 6 ? -1 : u == 5 ? 0 : u % 2 ? -2 : 2;
        f->direction[u] = u % 2 ? -1 : 1;
        f->curvelist[u] = create_pcurve(-1);
    }
    add_entry(items, GCO_FACE, f);
    face* empty_face = create_face(FACE_ARRAYS, 12, 4, 1, 1, 1);
    // Made with room for one domain, then emptied, to cover a face without loops.
    empty_face->ndom = 0;
    empty_face->nedges[0] = 0;
    add_entry(items, GCO_FACE, empty_face);
    // The first shell takes faces 3 and 4, the second takes face 3 again.
    const int32_t per_shell[2] = {2, 1}, face_ids[3] = {3, 4, 3};
    add_entry(items, GCO_BREP_CLOSED, create_bsolid(BREP_SHELLS, 0, 2, per_shell, face_ids));
    // With one shell only the first count, 2, and the faces 3 and 4 are used. The flag is 1 here
    // and 0 for the closed brep, because the reader turns a closed brep with the flag set into an
    // open one and the second file would differ.
    add_entry(items, GCO_BREP_OPEN, create_bsolid(BREP_SHELLS, 1, 1, per_shell, face_ids));
    const double square[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 0}};
    add_entry(items, GCO_FSOL, make_fsol(5, square, {{2, 3, 0, 1, 2, 4, 0, 1, 2, 3}, {1, 3, 1, 2, 4}, {-2}}));
    fsol2* s2 = create_fsol2(FSOL2_ARRAYS, 3, 1);
    for (int v = 0; v < 3; ++v) {
        s2->verts[v][0] = v;
        s2->normals[v][2] = 1;
    }
    s2->facets[0].kind = 3;
    s2->facets[0].nloops = 1;
    s2->facets[0].extra[0] = 17;
    // One loop of three points: its count followed by three indices.
    s2->facets[0].loops = static_cast<int32_t*>(std::malloc(4 * sizeof(int32_t)));
    s2->facets[0].loops[0] = 3;
    for (int k = 0; k < 3; ++k) s2->facets[0].loops[k + 1] = k;
    // Two faces, 40 and 41: the first keeps no facets, the second lists facet 0, so both an empty
    // and a filled list are written.
    s2->nfaces = 2;
    s2->Face_facets = static_cast<Face_faces_struct**>(std::calloc(2, sizeof(Face_faces_struct*)));
    for (int i = 0; i < 2; ++i) {
        s2->Face_facets[i] = static_cast<Face_faces_struct*>(std::calloc(1, sizeof(Face_faces_struct)));
        s2->Face_facets[i]->face = 40 + i;
    }
    s2->Face_facets[1]->nfacets = 1;
    s2->Face_facets[1]->ifacet = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
    s2->Face_facets[1]->ifacet[0] = 0;
    add_entry(items, GCO_FSOL2, s2);
    const int32_t members[3] = {0, 5, 6};
    add_entry(items, GCO_DETAIL, create_detail(DETAIL_MEMBERS, 3, members));
    // Takes only the first two members, 0 and 5.
    add_entry(items, GCO_GROUP, create_detail(GROUP_MEMBERS, 2, members));
    // The index is that of the entry just added, so this has to stay directly after the group.
    set_num_alloc_attribute(items.data(), static_cast<int>(items.size()) - 1, 2);
    const double transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30};
    add_entry(items, GCO_DITTO, create_ditto(DITTO_TRANSFORM, 9, 1.0, transform));
    add_entry(items, GCO_DITTO, create_ditto(DITTO_TRANSFORM, -1, 0.0, transform));
    // The quotes inside the name test that the text form can carry its own delimiter.
    add_entry(items, GCO_DESIGN, create_design(DESIGN_FIELDS, "assembly \"one\"", 32, 1000, 2000, 25.4));
    add_text_attribute_k_u(items.data(), static_cast<int>(items.size()) - 1, 30317, "CAD_SOURCE", "inventor", 'k');
    const int32_t curves[2] = {1, 2}, senses[2] = {1, -1}, data[2] = {7, 8};
    add_entry(items, GCO_COMP_CRV, create_comp_crv(COMP_CRV_MEMBERS, 2, curves, senses, data, 3, 0.5));
    return items;
}

TEST(GcoTopologyBodies, EveryTypeSurvivesWriteReadWriteInBothForms)
{
    scratch_dir dir;
    progress_capture capture;
    for (int mode : {TEXT, BINARY}) {
        std::vector<gco_data> items = make_topology_entries();
        const int n = static_cast<int>(items.size());
        for (const gco_data& e : items) ASSERT_NE(nullptr, e.data) << int(e.header->type);
        std::string first = dir.file("first.gco"), second = dir.file("second.gco");
        ASSERT_EQ(0, put_gco_file(first.c_str(), mode, items.data(), n));
        gco_block block{};
        ASSERT_EQ(n, read_gco_file(first.c_str(), &block)) << capture.text();
        ASSERT_EQ(0, put_gco_file(second.c_str(), mode, block.items, block.count));
        // Equal bytes show that nothing changes between the two writes, but a field the writer
        // leaves out would be missing from both files. The checks on single fields below cover
        // that.
        EXPECT_EQ(read_whole_file(first), read_whole_file(second)) << mode;
        if (std::getenv("QN_UPDATE_GOLDEN"))   // also the fuzzer's seeds of these types
            write_whole_file(std::string(QN_SOURCE_DIR) + "/fuzz/corpus/gco_read/topology_" +
                                 (mode == TEXT ? "text" : "binary") + ".rzf",
                             read_whole_file(first));

        const vertex* lonely = static_cast<const vertex*>(block.items[1].data);
        EXPECT_EQ(0, lonely->ncurves);
        const face* f = static_cast<const face*>(block.items[3].data);
        ASSERT_EQ(2, f->ndom);
        EXPECT_EQ(3, f->nedges[1]);
        EXPECT_EQ(-1, f->edgeptr[6]);
        EXPECT_NE(nullptr, f->curvelist[6]);
        EXPECT_EQ(-1, f->dirn);
        EXPECT_EQ(0, static_cast<const face*>(block.items[4].data)->ndom);
        const fsol* s = static_cast<const fsol*>(block.items[7].data);
        EXPECT_EQ(4, s->facets[0].loops[4]);
        EXPECT_EQ(-2, s->facets[2].nloops);
        EXPECT_EQ(0x00FF01, s->facets[1].colour);
        const fsol2* s2 = static_cast<const fsol2*>(block.items[8].data);
        ASSERT_EQ(2, s2->nfaces);
        EXPECT_EQ(41, s2->Face_facets[1]->face);
        EXPECT_EQ(17, s2->facets[0].extra[0]);
        EXPECT_EQ(GCO_GROUP, static_cast<const detail*>(block.items[10].data)->type);
        EXPECT_EQ(-1, static_cast<const ditto*>(block.items[12].data)->detail_id);
        EXPECT_EQ(30.0, static_cast<const ditto*>(block.items[11].data)->transform[11]);
        EXPECT_STREQ("assembly \"one\"", static_cast<const design*>(block.items[13].data)->name);
        EXPECT_EQ(0.5, static_cast<const comp_crv*>(block.items[14].data)->comp_value);
        free_gco_block(&block);
        free_items(items.data(), n);
    }
}

TEST(GcoTopologyBodies, ReaderDropsEdgeWorkAndOpensFlaggedSolids)
{
    scratch_dir dir;
    progress_capture capture;
    std::vector<gco_data> items;
    const int32_t faces[2] = {2, -1}, verts[2] = {-1, -1};
    edge* e = create_edge(EDGE_IDS, 1, 2, faces, verts);
    // Values that are not zero, so that the zeros found after the read can only come from a change
    // on the way.
    for (int k = 0; k < 4; ++k) e->work[k] = 5 + k;
    add_entry(items, GCO_EDGE, e);
    const int32_t per_shell[1] = {1}, face_ids[1] = {2};
    // The type says closed while the flag is 1; the entry must come back as GCO_BREP_OPEN.
    add_entry(items, GCO_BREP_CLOSED, create_bsolid(BREP_SHELLS, 1, 1, per_shell, face_ids));
    face* f = create_face(FACE_ARRAYS, 1, 2, 0, 0, 1);   // its surface id names an entry (itself)
    f->ndom = 0;
    f->nedges[0] = 0;
    add_entry(items, GCO_FACE, f);
    std::string path = dir.file("work.gco");
    ASSERT_EQ(0, put_gco_file(path.c_str(), TEXT, items.data(), 3));
    // Shows that the work values did reach the file, so it is the reader that drops them.
    EXPECT_NE(std::string::npos, read_whole_file(path).find(",5,6,7,8\n"));
    gco_block block{};
    ASSERT_EQ(3, read_gco_file(path.c_str(), &block)) << capture.text();
    const edge* read_edge = static_cast<const edge*>(block.items[0].data);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(0, read_edge->work[k]);
    EXPECT_EQ(GCO_BREP_OPEN, block.items[1].header->type);
    free_gco_block(&block);
    free_items(items.data(), 3);
}

TEST(GcoPolygonPass, CgrSolidsAreTriangulatedWithTheirHoles)
{
    scratch_dir dir;
    progress_capture capture;
    // A pentagon, a triangle, a square, and a facet of two points.
    const double verts[13][3] = {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 3, 0}, {-1, 1, 0}, {5, 5, 0}, {6, 5, 0},
                                 {5, 6, 0}, {10, 0, 0}, {14, 0, 0}, {14, 4, 0}, {10, 4, 0}, {11, 1, 0}};
    std::vector<gco_data> items;
    // Point 12 belongs to no facet. The last facet has only two points and can give no triangle.
    fsol* s = make_fsol(13, verts, {{1, 5, 0, 1, 2, 3, 4}, {1, 3, 5, 6, 7}, {1, 4, 8, 9, 10, 11}, {1, 2, 0, 1}});
    add_entry(items, GCO_FSOL, s);
    add_entry(items, GCO_FSOL, make_fsol(13, verts, {{1, 5, 0, 1, 2, 3, 4}}));
    // Both solids get the same state and CGR flag, so the POLYGONS attribute is the only thing
    // that sets them apart and the second solid serves as the control.
    for (int i = 0; i < 2; ++i) {
        items[i].header->state = 'n';
        add_text_attribute_k_u(items.data(), i, 46238, "CGR_FLAG", "CGR", 'k');
    }
    add_int_attribute_k_u(items.data(), 0, 46241, "POLYGONS", 1, 'k');   // only the first asks
    std::string path = dir.file("poly.gco");
    ASSERT_EQ(0, put_gco_file(path.c_str(), BINARY, items.data(), 2));
    gco_block block{};
    // Both entries are still counted: a facet that cannot be triangulated does not fail the read.
    ASSERT_EQ(2, read_gco_file(path.c_str(), &block));
    const fsol* read = static_cast<const fsol*>(block.items[0].data);
    // Pentagon 3 + triangle 1 + square 2; the two-point facet is reported and left out.
    ASSERT_EQ(6, read->nfacets);
    for (int f = 0; f < read->nfacets; ++f) {
        EXPECT_EQ(1, read->facets[f].nloops);
        EXPECT_EQ(3, read->facets[f].loops[0]);
        const double* a = read->verts[read->facets[f].loops[1]];
        const double* b = read->verts[read->facets[f].loops[2]];
        const double* c = read->verts[read->facets[f].loops[3]];
        // Twice the signed area seen from +z, which must be positive: the triangle keeps the turn
        // of its polygon. For the points (0,0), (2,0), (3,1) it is 2 * 1 - 0 * 3 = 2.
        EXPECT_GT((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 0);
    }
    // The first triangle comes from facet 0, the pentagon, and carries its colour.
    EXPECT_EQ(0x00FF00, read->facets[0].colour);
    int position = -1;
    // The request is gone after the conversion, so the solid no longer asks for it.
    EXPECT_EQ(-1, find_attribute(block.items, 0, 46241, &position));
    EXPECT_NE(std::string::npos, capture.text().find("Polygons found during read. Converting to tris\n"));
    EXPECT_NE(std::string::npos, capture.text().find("facets with fewer than 3 usable points"));
    EXPECT_EQ(1, static_cast<const fsol*>(block.items[1].data)->nfacets);   // not asked: unchanged
    free_gco_block(&block);
    free_items(items.data(), 2);
}

TEST(GcoPolygonPass, HoleInAFacetGivesOuterPlusHoleTriangles)
{
    const double verts[8][3] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}};
    // The outer square runs anticlockwise and the hole clockwise, from (1,1) to (1,3), (3,3) and
    // (3,1).
    fsol* s = make_fsol(8, verts, {{2, 4, 0, 1, 2, 3, 4, 4, 5, 6, 7}});
    ASSERT_EQ(0, triangulate_polygon(s));
    // Joining the hole to the outline gives 8 points + 2 for the bridge - 2 = 8 triangles.
    EXPECT_EQ(8, s->nfacets);
    double area = 0;
    for (int f = 0; f < s->nfacets; ++f) {
        const double* a = s->verts[s->facets[f].loops[1]];
        const double* b = s->verts[s->facets[f].loops[2]];
        const double* c = s->verts[s->facets[f].loops[3]];
        // The area is signed, so a triangle turned the wrong way lowers the sum. The outer 4 x 4
        // less the hole's 2 x 2 leaves 12.
        area += 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
    }
    EXPECT_NEAR(12.0, area, 1e-12);
    free_fsol(&s);
}

}  // namespace
