// Facetted solids as JT shapes: chunks of max_shape_size facets, polygons triangulated, one facet
// colour taken as the solid colour, the solid colour on every fsol2 facet, fans as strips, one
// tessellation group per face, texture attributes, and a cube read back from a JT file with its
// closed-form area.
#include "jtout/geometry/jt_fsol_shapes.h"

#include "geom/eval/geom_test_support.h"
#include "model/attributes.h"
#include "model/colours.h"
#include "model/fsol_records.h"
#include "jtout/geometry/jt_writer_fixture.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_shape.h"
#include "platform/psk_jt/jt_export_fixture.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A loop is stored with its length first and the indices after it: 0, 1, 2 becomes 3, 0, 1, 2,
// which is why one extra integer is allocated. The array is handed to a facet of a solid, and the
// tests do not free it on its own.
int32_t* loop_of(const std::vector<int>& indices)
{
    int32_t* loops = (int32_t*)malloc((indices.size() + 1) * sizeof(int32_t));
    loops[0] = (int32_t)indices.size();
    for (size_t i = 0; i < indices.size(); ++i) loops[i + 1] = indices[i];
    return loops;
}

// A plain fsol of the given points and polygon facets (one loop each), all of one colour.
fsol* make_fsol(const std::vector<double>& xyz, const std::vector<std::vector<int>>& facets, int colour)
{
    // The vertex count is the number of triples in xyz, whatever they stand for. The textured and
    // CGR solids below append normals or uvs as further triples, so nverts is then larger than the
    // number of positions: 8 for four positions and four normals.
    fsol* s = create_fsol(FSOL_ARRAYS, (int)xyz.size() / 3, (int)facets.size());
    for (int v = 0; v < s->nverts; ++v)
        for (int k = 0; k < 3; ++k) s->verts[v][k] = xyz[3 * v + k];
    for (int f = 0; f < s->nfacets; ++f) {
        s->facets[f].nloops = 1;
        s->facets[f].loops = loop_of(facets[f]);
        s->facets[f].colour = colour;
        s->facets[f].normal[2] = 1;
    }
    return s;
}

// A fan of n triangles about the origin in the plane z = 0.
fsol* fan_of_triangles(int n, int colour)
{
    // Vertex 0 is the centre, followed by n + 1 rim points 0.1 radians apart. Facet i takes rim
    // points i + 1 and i + 2, so n facets need that extra point: for n 10 there are 12 vertices
    // and the last facet is 0, 10, 11.
    std::vector<double> xyz = {0, 0, 0};
    std::vector<std::vector<int>> facets;
    for (int i = 0; i <= n; ++i) xyz.insert(xyz.end(), {std::cos(0.1 * i), std::sin(0.1 * i), 0});
    for (int i = 0; i < n; ++i) facets.push_back({0, i + 1, i + 2});
    return make_fsol(xyz, facets, colour);
}

// Every test gets a fresh block for its records and a fresh toolkit part to collect the shapes,
// which the tests then read back from the part.
class JtFsolTest : public JtWriterTest {
protected:
    // The base fixture is set up before the part is created, and TearDown goes the other way
    // round, so the part is released while the base fixture is still in place.
    void SetUp() override
    {
        JtWriterTest::SetUp();
        part = JtkEntityFactory::createPart("facets");
        part->ref();
    }
    void TearDown() override
    {
        part->unref();
        JtWriterTest::TearDown();
    }
    int add_fsol(fsol* s) { return block.add(GCO_FSOL, s); }   // the block frees it
    TestBlock block;
    JtkPart* part = nullptr;
};

TEST_F(JtFsolTest, TwoAndAHalfChunksOfFacetsMakeThreeShapes)
{
    // Ten facets at four per shape make shapes of 4, 4 and 2. The last one covers facets 8 to 9,
    // counted from 0, which is the range expected in the log.
    max_shape_size = 4;
    const int id = add_fsol(fan_of_triangles(10, FACET_NO_COLOUR));
    int status = -1;
    WR_Fsol_to_JT(block.entries(), id, &status, part);
    EXPECT_EQ(0, status);
    ASSERT_EQ(3, part->numPolyShapes(0));
    EXPECT_EQ(4, part->getPolyShape(0, 0)->numPrimitives());
    EXPECT_EQ(4, part->getPolyShape(0, 1)->numPrimitives());
    EXPECT_EQ(2, part->getPolyShape(0, 2)->numPrimitives());
    EXPECT_FALSE(part->getPolyShape(0, 0)->hasColourBinding());
    EXPECT_NE(std::string::npos, written().find("Triangles 8 to 9 as PolygonSet Shape"));
    EXPECT_NE(std::string::npos, written().find("Completed Fsol GCO Id " + std::to_string(id) + " Calls 10"));
}

// A solid with nothing in it still gives the part one shape, with no primitives, instead of
// leaving it without any.
TEST_F(JtFsolTest, SolidWithoutFacetsIsOneEmptyShape)
{
    const int id = add_fsol(make_fsol({}, {}, FACET_NO_COLOUR));
    WR_Fsol_to_JT(block.entries(), id, nullptr, part);
    ASSERT_EQ(1, part->numPolyShapes(0));
    EXPECT_EQ(0, part->getPolyShape(0, 0)->numPrimitives());
}

TEST_F(JtFsolTest, OneFacetColourWithoutMaterialIsTheSolidColourOnEveryFacet)
{
    // Red is the high byte and blue the low one, so 0x00FF00 becomes the floats 0, 1, 0. The
    // colour sits on the facets alone; the solid has no colour attribute.
    const int id = add_fsol(fan_of_triangles(3, 0x00FF00));
    WR_Fsol_to_JT(block.entries(), id, nullptr, part);
    ASSERT_EQ(1, part->numPolyShapes(0));
    const JtkShape* shape = part->getPolyShape(0, 0);
    ASSERT_TRUE(shape->hasColourBinding());
    ASSERT_EQ(3, shape->numPrimitives());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((std::vector<float>{0, 1, 0}), std::vector<float>(shape->primColour(i, 0), shape->primColour(i, 0) + 3));
}

TEST_F(JtFsolTest, QuadFacetsAreTriangulatedAndKeepTheirArea)
{
    max_shape_size = 1;   // more facets than a shape holds: still triangulated
    const int id = add_fsol(make_fsol({0, 0, 0, 2, 0, 0, 2, 3, 0, 0, 3, 0}, {{0, 1, 2, 3}}, FACET_NO_COLOUR));
    WR_Fsol_to_JT(block.entries(), id, nullptr, part);
    double area = 0;
    int triangles = 0;
    // The triangles are added up over every shape, so the test does not depend on how the two are
    // shared out between shapes.
    for (int s = 0; s < part->numPolyShapes(0); ++s) {
        const JtkShape* shape = part->getPolyShape(0, s);
        for (int p = 0; p < shape->numPrimitives(); ++p, ++triangles) {
            const float* a = shape->vertex(shape->primStart(p));
            const float* b = shape->vertex(shape->primStart(p) + 1);
            const float* c = shape->vertex(shape->primStart(p) + 2);
            // Half the cross product of two sides, in x and y since the quad lies in z = 0. A quad
            // of 2 by 3 splits into two triangles of area 3 each; the coordinates are small whole
            // numbers that a float holds exactly, so the sum can be compared with 6.
            area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
        }
    }
    EXPECT_EQ(2, triangles);
    EXPECT_DOUBLE_EQ(6.0, area);
}

TEST_F(JtFsolTest, TextureOfAnUnexpectedMapTypeOrMissingFileIsSkipped)
{
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // directory.
    const std::string dir = std::string(testing::TempDir()) + "jt_fsol_tex_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string image = dir + "/wood.png";
    FILE* f = fopen(image.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // The contents are not a real image: the test needs a file that exists, in contrast to
    // missing.png.
    fputs("png", f);
    fclose(f);
    // A textured strip: positions, normals and uvs of three vertices.
    fsol* s = make_fsol({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}, {{0, 1, 2}},
                        FACET_NO_COLOUR);
    const int id = add_fsol(s);
    add_text_attribute(block.entries(), id, 46239, "TEXTURE_UV", "yes");
    add_text_attribute(block.entries(), id, 46240, "TEXTURE", image.c_str());
    add_text_attribute(block.entries(), id, 46240, "TEXTURE", (dir + "/missing.png").c_str());
    const char* bump[2] = {image.c_str(), "bump"};
    add_text_attribute(block.entries(), id, 46240, "TEXTURE", image.c_str());
    // The third texture is added with a single value like the others and then given two, the path
    // and the map type. Its index is the last one, so it must be taken right after the add and
    // before another attribute follows.
    const int last = block.entries()[id].attributes->count - 1;   // the attribute just added
    ASSERT_EQ(0, set_text_attribute_values(block.entries(), id, last, 2, bump));
    WR_Fsol_to_JT(block.entries(), id, nullptr, part);
    ASSERT_EQ(1, part->numPolyShapes(0));
    const JtkShape* shape = part->getPolyShape(0, 0);
    EXPECT_EQ(1, shape->numPrimitives());
    // Of the three textures one is left: the missing file is dropped without its name appearing in
    // the log, and the bump map is dropped with a message.
    ASSERT_EQ(1, shape->numTexImages());
    EXPECT_EQ(2, shape->getTexImage(0)->getCode());
    EXPECT_EQ(0, shape->getTexImage(0)->getImageNumber());
    const std::string out = written();
    EXPECT_NE(std::string::npos, out.find("Text Map of unexpected type - bump"));
    EXPECT_EQ(std::string::npos, out.find("missing.png"));
    std::filesystem::remove_all(dir);
}

// An fsol2 of two faces: a fan facet (kind 3) of four vertices and a triangle strip facet.
fsol2* two_face_fsol2(int colour)
{
    fsol2* s = create_fsol2(FSOL2_ARRAYS, 6, 2);
    // Two unit squares side by side that share vertices 1 and 2. The first is the fan 0, 1, 2, 3
    // around its corner 0; the second is the strip 1, 4, 2, 5, which zigzags between the shared
    // side and x = 2.
    const double xyz[6][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    for (int v = 0; v < 6; ++v)
        for (int k = 0; k < 3; ++k) {
            s->verts[v][k] = xyz[v][k];
            s->normals[v][k] = k == 2 ? 1 : 0;
        }
    s->facets[0].kind = 3;
    s->facets[0].nloops = 1;
    s->facets[0].loops = loop_of({0, 1, 2, 3});
    s->facets[0].colour = colour;
    s->facets[1].nloops = 1;
    s->facets[1].loops = loop_of({1, 4, 2, 5});
    s->facets[1].colour = colour;
    s->nfaces = 2;
    // There must be nfaces entries, each with its own list of facet indices. Face f holds just
    // facet f here. All of it is allocated with the C functions and released with the solid by
    // free_fsol2.
    s->Face_facets = (Face_faces_struct**)calloc(2, sizeof(Face_faces_struct*));
    for (int f = 0; f < 2; ++f) {
        s->Face_facets[f] = (Face_faces_struct*)calloc(1, sizeof(Face_faces_struct));
        s->Face_facets[f]->face = f;
        s->Face_facets[f]->nfacets = 1;
        s->Face_facets[f]->ifacet = (int32_t*)malloc(sizeof(int32_t));
        s->Face_facets[f]->ifacet[0] = f;
    }
    return s;
}

TEST_F(JtFsolTest, Fsol2WithASolidColourColoursEveryFacetAndGroupsFaces)
{
    fsol2* s = two_face_fsol2(FACET_NO_COLOUR);
    const int id = block.add(GCO_FSOL2, s);
    // The facets have no colour of their own, so the blue on the solid itself must reach both of
    // them.
    add_colour_attribute(block.entries(), id, 100, 0x0000FF);
    WR_Fsol2_to_JT(block.entries(), id, nullptr, part);
    ASSERT_EQ(1, part->numPolyShapes(0));
    const JtkShape* shape = part->getPolyShape(0, 0);
    ASSERT_EQ(2, shape->numPrimitives());
    for (int p = 0; p < 2; ++p) {
        ASSERT_NE(nullptr, shape->primColour(p, 0));
        EXPECT_EQ((std::vector<float>{0, 0, 1}), std::vector<float>(shape->primColour(p, 0), shape->primColour(p, 0) + 3));
    }
    // The fan 0 1 2 3 as the strip 0 1 0 2 0 3.
    ASSERT_EQ(6, shape->primEnd(0) - shape->primStart(0));
    // A strip can stand for a fan by coming back to the centre after each rim vertex. Of its four
    // triangles, 0 1 0 and 0 2 0 are flat, and the other two are the fan's triangles 0 1 2 and 0 2
    // 3.
    const float expected_x[6] = {0, 1, 0, 1, 0, 0};
    const float expected_y[6] = {0, 0, 0, 1, 0, 1};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(expected_x[k], shape->vertex(shape->primStart(0) + k)[0]);
        EXPECT_EQ(expected_y[k], shape->vertex(shape->primStart(0) + k)[1]);
    }
    EXPECT_NE(std::string::npos, written().find("Processing Fsol2 GCO Id " + std::to_string(id) + " as 2 Faces and 2 Facets"));
    // The test frees this solid itself, so the block's entry, which has its own copy of the
    // pointer, is cleared to keep the block from touching freed memory.
    free_fsol2(&s);
    block.entries()[id].data = nullptr;
}

TEST_F(JtFsolTest, Fsol2WithoutAnyColourIsWrittenWithoutColours)
{
    fsol2* s = two_face_fsol2(FACET_NO_COLOUR);
    const int id = block.add(GCO_FSOL2, s);
    WR_Fsol2_to_JT(block.entries(), id, nullptr, part);
    ASSERT_EQ(1, part->numPolyShapes(0));
    EXPECT_FALSE(part->getPolyShape(0, 0)->hasColourBinding());
    EXPECT_EQ(2, part->getPolyShape(0, 0)->numPrimitives());
    free_fsol2(&s);
    block.entries()[id].data = nullptr;
}

// A cube of edge 10 with outward quad facets.
fsol* cube(double a)
{
    std::vector<double> xyz;
    // The bits of the index choose the corner: bit 0 is x, bit 1 is y, bit 2 is z, so vertex 5 is
    // (a, 0, a). The facets rely on this numbering to turn outwards: the bottom 0, 2, 3, 1 runs
    // clockwise seen from above and so faces down.
    for (int i = 0; i < 8; ++i) xyz.insert(xyz.end(), {i & 1 ? a : 0, i & 2 ? a : 0, i & 4 ? a : 0});
    return make_fsol(xyz, {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}, FACET_NO_COLOUR);
}

class JtFsolFiles : public JtExportTest {};

TEST_F(JtFsolFiles, CubeReadBackWithItsArea)
{
    TestBlock block;
    fsol* s = cube(10);
    const int id = block.add(GCO_FSOL, s);
    JtkPart* part = JtkEntityFactory::createPart("cube");
    part->ref();
    WR_Fsol_to_JT(block.entries(), id, nullptr, part);
    EXPECT_EQ(0, export_part(part));
    ASSERT_TRUE(exported_);
    JtShapesRead read;
    read_back("cube.jt", &read);
    // Six quads become 12 triangles, and six sides of 10 by 10 have an area of 600.
    EXPECT_EQ(12, read.triangles);
    EXPECT_NEAR(600.0, read.area, 1e-4);
    part->unref();
}

}  // namespace

namespace {

// A CGR-layout fsol (positions, then as many normals) of two strips with two facet colours.
fsol* cgr_strips()
{
    // Four positions and then four normals, all along z. The first facet is meant as a strip: 0,
    // 1, 2, 3 gives the triangles 0 1 2 and 1 3 2, whereas read as a polygon the same order would
    // cross itself.
    const double xyz[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    std::vector<double> v;
    for (const auto& p : xyz) v.insert(v.end(), p, p + 3);
    fsol* s = make_fsol(v, {{0, 1, 2, 3}, {1, 3, 2}}, 0xFF0000);
    s->facets[1].colour = 0x0000FF;
    return s;
}

TEST_F(JtFsolTest, CgrLayoutStripsTakeTheirNormalsFromTheSecondBlockAndTheirOwnColours)
{
    const int id = add_fsol(cgr_strips());
    // This attribute tells the writer that the facets are strips and the second half of the
    // vertices are normals, so it has to be in place before the solid is written.
    add_text_attribute(block.entries(), id, 46238, "CGR_FLAG", "CGR");
    WR_Fsol_to_JT(block.entries(), id, nullptr, part);
    ASSERT_EQ(1, part->numPolyShapes(0));
    const JtkShape* shape = part->getPolyShape(0, 0);
    EXPECT_TRUE(shape->isOfType(JtkTRISTRIPSET));
    ASSERT_EQ(2, shape->numPrimitives());
    EXPECT_EQ(4, shape->primEnd(0) - shape->primStart(0));   // the strip as given, not triangulated
    EXPECT_EQ((std::vector<float>{0, 0, 1}), std::vector<float>(shape->primNormal(0, 0), shape->primNormal(0, 0) + 3));
    EXPECT_EQ((std::vector<float>{1, 0, 0}), std::vector<float>(shape->primColour(0, 0), shape->primColour(0, 0) + 3));
    EXPECT_EQ((std::vector<float>{0, 0, 1}), std::vector<float>(shape->primColour(1, 0), shape->primColour(1, 0) + 3));
    EXPECT_EQ(std::string::npos, written().find("ERROR : Adding primitive"));
}

TEST_F(JtFsolTest, Fsol2OnAVertexPoolAndWithFaceGroups)
{
    vertex_pool = 1;
    fsol2* s = two_face_fsol2(0x00FF00);
    const int id = block.add(GCO_FSOL2, s);
    WR_Fsol2_to_JT(block.entries(), id, nullptr, part);
    ASSERT_EQ(1, part->numPolyShapes(0));
    const JtkShape* shape = part->getPolyShape(0, 0);
    ASSERT_EQ(2, shape->numPrimitives());
    EXPECT_EQ((std::vector<float>{0, 1, 0}), std::vector<float>(shape->primColour(1, 0), shape->primColour(1, 0) + 3));
    // Both faces lie in one shape, and their groups reach the part as a single association.
    EXPECT_EQ(1, part->numTessAssociations());
    EXPECT_EQ(std::string::npos, written().find("ERROR : Applying associations"));
    free_fsol2(&s);
    block.entries()[id].data = nullptr;
}

}  // namespace
