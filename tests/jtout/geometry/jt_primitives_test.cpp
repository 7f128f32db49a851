// Primitive solids written through their builders as JT regions.
#include "jtout/geometry/jt_brep_writer.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"
#include "jtout/geometry/jt_brep_checks.h"
#include "jtout/geometry/jt_writer_fixture.h"
#include "model/psol_records.h"
#include "model/settings.h"
#include "platform/jtk/jtk_brep.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Puts primitive solid records into a test block, writes them with WR_Primsol_to_JT and checks
// that the surfaces of the returned region lie on the exact solid, or that a kind it does not
// support gives no region. Records enter through add_psol, which keeps their ids, because the
// destructor has to free them itself before the block member is destroyed. add_primitive builds
// the record first and then takes the same path.
class JtPrimitiveTest : public JtWriterTest {
protected:
    TestBlock block;
    std::vector<int> primitives;
    // The test block frees geometry records only: the primitives go here.
    ~JtPrimitiveTest() override
    {
        for (int id : primitives) {
            psol* p = static_cast<psol*>(block.entries()[id].data);
            free_psol(&p);
            // Cleared so that the block, destroyed after this body has run, does not meet a
            // pointer to freed memory.
            block.entries()[id].data = nullptr;
        }
    }
    int add_psol(psol* s)
    {
        primitives.push_back(block.add(GCO_PSOL, s));
        return primitives.back();
    }
    // The meaning of v1 and v2 depends on the kind: the sphere has its radius in v2, the torus its
    // centre circle radius in v1 and its tube radius in v2.
    int add_primitive(int kind, const double* origin, const double* axis, double v1, double v2)
    {
        prot* p = create_prot(0);
        for (int k = 0; k < 3; ++k) p->origin[k] = origin[k], p->axis[k] = axis[k];
        p->param1 = v1, p->param2 = v2, p->param3 = 1.0;
        psol* s = create_psol(PSOL_CREATE, kind);
        s->sub = p;
        return add_psol(s);
    }
};

TEST_F(JtPrimitiveTest, SphereAndTorusBecomeRegionsOnTheirSurfaces)
{
    const double o[3] = {0, 0, 0}, z[3] = {0, 0, 1};
    struct Case {
        int kind;
        double v1, v2;
    };
    for (const Case& c : {Case{PSOL_SPHERE, 0.0, 2.5}, Case{PSOL_TORUS, 3.0, 1.0}}) {
        SCOPED_TRACE(c.kind);
        const int id = add_primitive(c.kind, o, z, c.v1, c.v2);
        int status = -1;
        JtkRegion* region = WR_Primsol_to_JT(block.entries(), id, &status, nullptr, 0);
        ASSERT_NE(nullptr, region) << written();
        region->ref();
        EXPECT_EQ(0, status);
        ASSERT_EQ(1, region->numShells());
        ASSERT_GT(region->getShell(0)->numFaces(), 0);
        for (int f = 0; f < region->getShell(0)->numFaces(); ++f) {
            const JtkFace* face = region->getShell(0)->getFace(f);
            PsurfacePtr p(psurface_of_jt_surface(face->getSurface()));
            for (int i = 0; i <= 4; ++i)
                for (int j = 0; j <= 4; ++j) {
                    const double uv[2] = {i / 4.0, j / 4.0};
                    double q[3];
                    eval_psurface_points(p.get(), 1, uv, q);
                    // Distance from the origin for the sphere, from the centre circle of radius 3
                    // for the torus: the point (4, 0, 0) gives hypot(4 - 3, 0) = 1, the tube
                    // radius.
                    const double d = c.kind == PSOL_SPHERE ? std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2])
                                                           : std::hypot(std::hypot(q[0], q[1]) - 3.0, q[2]);
                    EXPECT_NEAR(d, c.kind == PSOL_SPHERE ? 2.5 : 1.0, 1e-6);
                }
            EXPECT_TRUE(jt_coedges_on_edges(face, 1e-4));
        }
        region->unref();
    }
    EXPECT_EQ(0, error_count);
}

TEST_F(JtPrimitiveTest, PrimitiveWithoutBuilderWritesNothing)
{
    psol* s = create_psol(PSOL_CREATE, PSOL_VOLUME);
    const int id = add_psol(s);
    // Starts at 0 so that the -1 expected below has to come from the writer.
    int status = 0;
    EXPECT_EQ(nullptr, WR_Primsol_to_JT(block.entries(), id, &status, nullptr, 0));
    EXPECT_EQ(-1, status);
    EXPECT_NE(std::string::npos, written().find("Unsupported prim type 14\n")) << written();
}

}  // namespace
