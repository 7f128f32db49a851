// Free surfaces as JT regions: the block's surface becomes a psurface, a one-face solid of a
// copy is written (its coedges on their edges, its surface on the closed form), and with model
// views on each face gets a new CAD id recorded on the surface.
#include "jtout/geometry/jt_brep_writer.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"
#include "jtout/geometry/jt_brep_checks.h"
#include "model/attributes.h"
#include "jtout/geometry/jt_writer_fixture.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_factory.h"

#include <cmath>
#include <string>

namespace {

class JtFreeSurfaceTest : public JtWriterTest {
protected:
    TestBlock block;
};

// The largest distance of the surface's points (a 9 x 9 grid over its knot box) from the
// sphere or cylinder of radius r about the z axis through the origin.
double radial_deviation(const JtkNURBSSurface* s, double r, bool sphere)
{
    PsurfacePtr p(psurface_of_jt_surface(s));
    double worst = 0;
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            const double uv[2] = {i / 8.0, j / 8.0};
            double q[3];
            eval_psurface_points(p.get(), 1, uv, q);
            const double d = sphere ? std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]) : std::hypot(q[0], q[1]);
            worst = std::fmax(worst, std::fabs(d - r));
        }
    return worst;
}

TEST_F(JtFreeSurfaceTest, CylinderAndSphereBecomeOneFaceRegionsOnTheirSurfaces)
{
    const double o[3] = {0, 0, 0};
    struct surface_case {
        const char* name;
        int type;
        void* record;
        double radius;
        bool sphere;
    } cases[] = {
        {"cylinder", GCO_CYLINDER, create_cylinder(3002, 2.0, o), 2.0, false},
        {"sphere", GCO_SPHERE, create_sphere(3202, 3.0, o), 3.0, true},
    };
    modelviews = 0;
    for (const surface_case& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = block.add(c.type, c.record);
        int status = -1;
        JtkRegion* region = WR_Surface_to_JT(block.entries(), id, &status, nullptr, 0);
        ASSERT_NE(nullptr, region) << written();
        region->ref();
        EXPECT_EQ(0, status);
        EXPECT_EQ(GCO_PSURFACE, block.entries()[id].header->type);
        ASSERT_EQ(1, region->numShells());
        ASSERT_EQ(1, region->getShell(0)->numFaces());
        const JtkFace* face = region->getShell(0)->getFace(0);
        EXPECT_LT(radial_deviation(face->getSurface(), c.radius, c.sphere), 1e-9);
        EXPECT_TRUE(jt_coedges_on_edges(face, 1e-4));
        EXPECT_EQ(0, error_count);
        region->unref();
    }
}

TEST_F(JtFreeSurfaceTest, WithModelViewsEachFaceGetsANewCadIdRecordedOnTheSurface)
{
    std::vector<double> poles;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) poles.insert(poles.end(), {(double)c, (double)r, 0.0, 1.0});
    const int first = block.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2, poles, {0, 1}, {0, 1}, 0));
    const int second = block.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2, poles, {0, 1}, {0, 1}, 0));
    begin_jt_geometry_export(block.entries(), 40, 2);   // ids start at 40 + 1000001
    int status = 0;
    for (int id : {first, second, first}) {
        JtkRegion* region = WR_Surface_to_JT(block.entries(), id, &status, nullptr, 0);
        ASSERT_NE(nullptr, region);
        region->ref();
        region->unref();
    }
    // Ids 1000041, 1000042 and 1000043 in writing order.
    char* text = get_text_attribute_copy(block.entries(), first, 30304);
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("1000041,1000043", text);
    free(text);
    text = get_text_attribute_copy(block.entries(), second, 30304);
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("1000042", text);
    free(text);
    EXPECT_NE(std::string::npos, written().find("record cad id [1000041] (face) on original surface [" +
                                                std::to_string(first) + "]"));
}

TEST_F(JtFreeSurfaceTest, SurfaceThatCannotBeConvertedIsReported)
{
    const double o[3] = {0, 0, 0};
    sphere* s = create_sphere(3202, 3.0, o);
    s->ref_axis[0] = 0;
    s->ref_axis[2] = 1;   // parallel to the axis: no frame
    const int id = block.add(GCO_SPHERE, s);
    int status = 0;
    EXPECT_EQ(nullptr, WR_Surface_to_JT(block.entries(), id, &status, nullptr, 0));
    EXPECT_NE(std::string::npos, written().find("in converting to NURBS - GCO Surface " + std::to_string(id)));
}

}  // namespace
