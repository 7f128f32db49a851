// B-rep solids of a tessellated-output run written as facets: triangles of every face of the
// primitive solids with the closed-form area (read back from a JT file), face colours over the
// solid colour, the entry's type set back to the B-rep type, and a face that cannot be facetted
// ending the solid with the faces before it kept.
#include "jtout/geometry/jt_fsol_shapes.h"

#include "jtout/geometry/jt_writer_fixture.h"
#include "model/attributes.h"
#include "model/colours.h"
#include "model/ogl_fsurf.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_shape.h"
#include "platform/psk_jt/jt_export_fixture.h"
#include "prim/prim_fixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// The B-rep of a rotational primitive, its solid (entry 0) typed as a facetted solid the way
// a tessellated-output run hands it to the facetted-solid writer.
struct TessSolid {
    ArrayHolder array;
    TessSolid(int kind, const double* p1, const double* p2, double v1, double v2)
    {
        RotPrimitive prim(kind, p1, p2, v1, v2);
        create_psol_brep(&prim.entry, 0, &array.items, &array.count);
        if (array.count > 0) array.items[0].header->type = GCO_FSOL;
    }
    // The B-rep type back, so that the array is released as what it holds.
    ~TessSolid()
    {
        if (array.count > 0) array.items[0].header->type = GCO_BREP_CLOSED;
        for (int i = 0; i < array.count; ++i)
            if (array.items[i].attributes) free_attributes(&array.items[i].attributes);
    }
    gco_data* entries() { return array.items; }
    int face(int k) const { return static_cast<const brep*>(array.items[0].data)->faceid[k]; }
};

double triangle_area(const float* p)
{
    double a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = p[3 + k] - p[k];
        b[k] = p[6 + k] - p[k];
    }
    const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

class JtBrepFacets : public JtExportTest {
protected:
    void TearDown() override
    {
        tess_output = 0;
        JtExportTest::TearDown();
    }
};

const double pi = M_PI;

TEST_F(JtBrepFacets, PrimitiveSolidsReadBackWithTheirArea)
{
    struct area_case {
        const char* name;
        int kind;
        double p1[3], p2[3], v1, v2, area, radius;
    };
    const std::vector<area_case> cases = {
        {"sphere", 1, {0, 0, 0}, {0, 0, 0}, 0, 2.0, 4 * pi * 4, 2.0},
        {"cylinder", 3, {0, 0, 0}, {0, 0, 3}, 0, 1.5, 2 * pi * 1.5 * 3 + 2 * pi * 2.25, 1.5},
        {"torus", 5, {0, 0, 0}, {0, 0, 1}, 3.0, 1.0, 4 * pi * pi * 3.0, 1.0},
    };
    tess_output = 1;
    for (const area_case& c : cases) {
        SCOPED_TRACE(c.name);
        TessSolid solid(c.kind, c.p1, c.p2, c.v1, c.v2);
        ASSERT_GT(solid.array.count, 0);
        const double tol = 0.01;
        Facet_Tol_Scope scope(tol);
        JtkPart* part = JtkEntityFactory::createPart(c.name);
        part->ref();
        int status = -1;
        WR_Fsol_to_JT(solid.entries(), 0, &status, part);
        EXPECT_EQ(0, status);
        EXPECT_EQ(GCO_BREP_CLOSED, solid.entries()[0].header->type);
        EXPECT_EQ(0, export_part(part));
        ASSERT_TRUE(exported_);
        JtShapesRead read;
        read_back((std::string(c.name) + ".jt").c_str(), &read);
        EXPECT_GT(read.triangles, 0);
        EXPECT_EQ(0, read.inward);
        // Triangles whose corners lie on the surface and whose middles stay within the
        // tolerance of it: the area falls short by at most about 2 tol / r of the whole.
        EXPECT_NEAR(c.area, read.area, c.area * 2 * tol / c.radius);
        part->unref();
    }
}

TEST_F(JtBrepFacets, FaceColoursOverTheSolidColour)
{
    const double o[3] = {0, 0, 0}, axis[3] = {0, 0, 3};
    TessSolid solid(3, o, axis, 0, 1.5);
    ASSERT_GT(solid.array.count, 0);
    const int red_face = solid.face(0);
    set_colour_attribute(solid.entries(), red_face, 100, 0xFF0000);
    Facet_Tol_Scope scope(0.05);
    JtkPolygonSet* set = write_brep_as_facets(solid.entries(), 0, 0x0000FF);
    ASSERT_NE(set, nullptr);
    int red = 0, blue = 0, other = 0;
    for (int i = 0; i < set->numPrimitives(); ++i) {
        EXPECT_EQ(3, set->primEnd(i) - set->primStart(i));
        const float* c = set->primColour(i, 0);
        ASSERT_NE(c, nullptr);
        if (c[0] == 1 && c[1] == 0 && c[2] == 0) ++red;
        else if (c[0] == 0 && c[1] == 0 && c[2] == 1) ++blue;
        else ++other;
    }
    EXPECT_GT(red, 0);
    EXPECT_GT(blue, 0);
    EXPECT_EQ(0, other);
    abandon_jt_entity(set);
}

TEST_F(JtBrepFacets, FaceThatCannotBeFacettedEndsTheSolid)
{
    const double o[3] = {0, 0, 0}, axis[3] = {0, 0, 3};
    TessSolid solid(3, o, axis, 0, 1.5);
    ASSERT_GT(solid.array.count, 0);
    brep* record = static_cast<brep*>(solid.entries()[0].data);
    ASSERT_GE(record->nfaces[0], 3);
    // The second face names an edge: it cannot be facetted.
    const int second = record->faceid[1];
    int edge = 0;
    while (edge < solid.array.count && solid.entries()[edge].header->type != GCO_EDGE) ++edge;
    ASSERT_LT(edge, solid.array.count);
    record->faceid[1] = edge;

    Facet_Tol_Scope scope(0.05);
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    progress_stream = log;
    JtkPolygonSet* set = write_brep_as_facets(solid.entries(), 0, -1);
    progress_stream = nullptr;
    record->faceid[1] = second;
    ASSERT_NE(set, nullptr);
    EXPECT_GT(set->numPrimitives(), 0);   // the first face
    double area = 0;
    for (int i = 0; i < set->numPrimitives(); ++i) area += triangle_area(set->vertex(set->primStart(i)));
    // Only the first face's triangles: a cap (pi r^2) or the side (2 pi r h), never both.
    EXPECT_LT(area, 2 * pi * 1.5 * 3 + 0.5);
    std::rewind(log);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, log)) text += buf;
    std::fclose(log);
    const std::string expected = "Error in processing face " + std::to_string(edge) + " of solid 0";
    EXPECT_NE(std::string::npos, text.find(expected)) << text;
    abandon_jt_entity(set);
}

TEST_F(JtBrepFacets, WithoutTessellatedOutputNothingIsWritten)
{
    const double o[3] = {0, 0, 0}, axis[3] = {0, 0, 0};
    TessSolid solid(1, o, axis, 0, 2.0);
    ASSERT_GT(solid.array.count, 0);
    JtkPart* part = JtkEntityFactory::createPart("none");
    part->ref();
    tess_output = 0;
    WR_Fsol_to_JT(solid.entries(), 0, nullptr, part);
    EXPECT_EQ(0, part->numPolyShapes(0));
    part->unref();
}

}  // namespace
