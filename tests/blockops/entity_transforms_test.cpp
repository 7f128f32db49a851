/*
 * Applies transforms to single entities of many types and checks the changed records against
 * independently computed values. Curves and surfaces are sampled through the evaluators before and
 * after, and the earlier samples are mapped by the matrix in closed form. The other tests look at
 * stored fields where a mirror or a scale needs special handling: normals, loop order, uv curves,
 * mass values, texts and attributes. Most go through one helper that derives the transform's parts
 * from the matrix. Entities are changed in place, so whatever a comparison needs from the old
 * state has to be taken first.
 */
#include "blockops/entity_transforms.h"
#include "geom/eval/base/vector_ops.h"
#include "blockops/transform_matrix.h"
#include "blockops_test_support.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "model/annotation_records.h"
#include "model/assembly_records.h"
#include "model/curve_records.h"
#include "model/drawing_records.h"
#include "model/fsol_records.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

const double axis_a[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
const double axis_z[3] = {0, 0, 1};
// The move is not zero, so a direction or normal that is wrongly treated as a point shows up as
// displaced.
const double shift[3] = {3, -2, 5};

struct MatrixCase {
    std::string name;
    std::vector<double> m;
};

// The mirror is optional because some surfaces keep their shape under it but not the parameters of
// their points, so samples at equal parameters could not be compared.
std::vector<MatrixCase> matrix_cases(bool with_mirror)
{
    std::vector<MatrixCase> cases{{"rigid", rotation_matrix(axis_a, 37, 1.0, shift)},
                                  {"scaled", rotation_matrix(axis_z, 120, 2.5, shift)}};
    if (with_mirror) {
        std::vector<double> m = rotation_matrix(axis_a, 37, 1.5, shift);
        // Negating one row flips the sign of the determinant, from 1.5 cubed to minus that, and
        // keeps the rows orthogonal and of length 1.5.
        for (int j = 0; j < 3; ++j) m[j] = -m[j];   // reflect the image of the x axis
        cases.push_back({"mirror", m});
    }
    return cases;
}

// The parts are derived from the same matrix that is passed along, so the two cannot disagree. The
// result is that of transform_gco_entity, which some tests check for a failure or a count.
int transform(TestBlock& b, int id, const std::vector<double>& m)
{
    transform_parts parts;
    derive_transform_parts(m.data(), &parts);
    return transform_gco_entity(b.items(), id, m.data(), parts.n, parts.f, parts.d);
}

void expect_point(const double* got, const double* want, const std::string& what)
{
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << what << " coordinate " << k;
}

// A tilted, orthonormal conic frame (columns are the local axes).
const double tilted_frame[9] = {0.6, 0, -0.8, 0, 1, 0, 0.8, 0, 0.6};

// One kind of entity to sample. The make function adds it to a block and returns its id; surface
// selects the surface evaluator with uv pairs instead of the curve evaluator with single
// parameters; pointwise_under_mirror tells whether the mirror matrix is tried as well.
struct EntityCase {
    std::string name;
    std::function<int(TestBlock&)> make;
    bool surface;
    bool pointwise_under_mirror;
    bool length_u;   // u is a length (cylinder, cone): the image of (u, v) is at (f u, v)
};

std::vector<EntityCase> entity_cases()
{
    // These arrays are static because the lambdas use them without a capture and run after this
    // function has returned.
    static const double centre[3] = {1, 2, 3}, ref[3] = {1, 0, 0}, axis[3] = {0, 0, 1};
    return {
        {"cylinder", [](TestBlock& b) { return b.add(GCO_CYLINDER, create_cylinder(CYLINDER_FULL, 2.0, centre, ref, axis), 'n'); }, true, false, true},
        {"cone", [](TestBlock& b) { return b.add(GCO_CONE, create_cone(CONE_FULL, 2.0, 0.3, centre, ref, axis), 'n'); }, true, false, true},
        {"sphere", [](TestBlock& b) { return b.add(GCO_SPHERE, create_sphere(SPHERE_FULL, 2.0, centre, ref, axis), 'n'); }, true, false, false},
        {"torus", [](TestBlock& b) { return b.add(GCO_TORUS, create_torus(TORUS_FULL, 5.0, 1.5, centre, ref, axis), 'n'); }, true, false, false},
        {"psurface", [](TestBlock& b) { return b.add(GCO_PSURFACE, create_psurface(-1), 'n'); }, true, true, false},
        {"tcylinder", [](TestBlock& b) { return b.add(GCO_TCYLINDER, create_tcylinder(-1), 'n'); }, true, false, false},
        {"srevolution", [](TestBlock& b) { return b.add(GCO_SREVOLUTION, create_srevolution(-1), 'n'); }, true, false, false},
        {"arc", [](TestBlock& b) {
             // The arc runs from 0.2 to 2.5 in a tilted frame, so a wrongly turned frame or a
             // shifted start angle would move the sampled points; a full circle in a plain frame
             // could hide some of that.
             const double v[3] = {1, 2, 0.5};
             return b.add(GCO_CONIC, create_conic(CONIC_ARC, v, 3.0, 0.2, 2.5, tilted_frame), 'n');
         }, false, true, false},
        {"ellipse", [](TestBlock& b) {
             const double v[3] = {-1, 0.5, 2};
             return b.add(GCO_CONIC, create_conic(CONIC_ELLIPSE, v, 0.4, 4.0, 1.5, 0.0, 5.0, tilted_frame), 'n');
         }, false, true, false},
        {"pcurve", [](TestBlock& b) { return b.add(GCO_PCURVE, create_pcurve(-1), 'n'); }, false, true, false},
        {"string", [](TestBlock& b) { return b.add(GCO_STRING, create_string(-1), 'n'); }, false, true, false},
    };
}

}  // namespace

// Every geometric entity evaluates, after the transform, to the transformed points of the
// original, sampled through the evaluators.
TEST(TransformGcoEntity, SampledPointsFollowTheTransform)
{
    const std::vector<double> params{0.1, 0.35, 0.6, 0.9};
    const std::vector<double> uv{0.1, 0.2, 0.5, 0.7, 0.9, 0.3, 0.25, 0.95};
    for (const EntityCase& c : entity_cases()) {
        for (const MatrixCase& mc : matrix_cases(c.pointwise_under_mirror)) {
            SCOPED_TRACE(c.name + " " + mc.name);
            // The transform overwrites the entity, so every pairing of entity and matrix gets a
            // newly built one.
            TestBlock b;
            int id = c.make(b);
            ASSERT_NE(b.items()[id].data, nullptr);
            // The uv list holds pairs, so its eight numbers give four surface samples, as many as
            // there are curve parameters.
            size_t n = c.surface ? uv.size() / 2 : params.size();
            std::vector<double> before(3 * n), after(3 * n);
            if (c.surface)
                ASSERT_EQ(eval_gco_surface_points(b.items(), id, static_cast<int>(n), uv.data(), before.data()), 0);
            else
                ASSERT_EQ(eval_gco_curve(b.items(), id, static_cast<int>(n), params.data(), 1, before.data()), 0);
            ASSERT_EQ(transform(b, id, mc.m), 0);
            // The scale is read off the first column. For a rotation times a scale, mirrored or
            // not, the columns are as long as the rows, so this gives 2.5 for the scaled case.
            double f = std::sqrt(mc.m[0] * mc.m[0] + mc.m[3] * mc.m[3] + mc.m[6] * mc.m[6]);
            std::vector<double> uv_after = uv;
            // Where u is a length, the image of a point lies further along: at scale 2.5, u = 0.5
            // is found again at 1.25. Angles in v stay as they are.
            if (c.length_u)
                for (size_t k = 0; k < n; ++k) uv_after[2 * k] *= f;
            if (c.surface)
                ASSERT_EQ(eval_gco_surface_points(b.items(), id, static_cast<int>(n), uv_after.data(), after.data()), 0);
            else
                ASSERT_EQ(eval_gco_curve(b.items(), id, static_cast<int>(n), params.data(), 1, after.data()), 0);
            for (size_t k = 0; k < n; ++k) {
                double want[3];
                map_point(mc.m, &before[3 * k], want);
                expect_point(&after[3 * k], want, "sample " + std::to_string(k));
            }
        }
    }
}

TEST(ComposeTransforms, OutputMayReplaceTheFirstTransform)
{
    std::vector<double> a = rotation_matrix(axis_a, 30, 2.0, shift);
    const double t2[3] = {-1, 4, 0.5};
    std::vector<double> m = rotation_matrix(axis_z, 75, 0.5, t2);
    const double p[3] = {0.3, -1.2, 2.0};
    double via_a[3], want[3], got[3];
    // This has to be computed before the call below, which overwrites a. The composed matrix must
    // do what a followed by m does.
    map_point(a, p, via_a);
    map_point(m, via_a, want);
    ASSERT_EQ(compose_transforms(m.data(), a.data(), a.data()), 0);
    map_point(a, p, got);
    expect_point(got, want, "composed");
}

// The mirror turns u into (-1, 0, 0) and leaves v at (0, 1, 0). Their cross product is (0, 0, -1),
// so c must change sign although the reflection itself does not touch the z axis.
TEST(TransformGcoEntity, MirrorOfPlaneKeepsNormalAsUCrossV)
{
    TestBlock b;
    int id = b.add(GCO_PLANE, create_plane(-1));
    std::vector<double> m{-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    ASSERT_EQ(transform(b, id, m), 0);
    plane* p = b.rec<plane>(id);
    EXPECT_DOUBLE_EQ(p->c, -1.0);
    EXPECT_DOUBLE_EQ(p->uvec[0], -1.0);
    EXPECT_DOUBLE_EQ(p->vvec[1], 1.0);
    // For a finite a the product is zero and the sum is just d. An infinite or NaN a would make
    // the sum NaN and fail the check.
    EXPECT_DOUBLE_EQ(p->a * 0 + p->d, 0.0);
}

TEST(TransformGcoEntity, IdentityRecomputesAPlaneOffset)
{
    TestBlock b;
    int id = b.add(GCO_PLANE, create_plane(-1));
    plane* p = b.rec<plane>(id);
    p->org[2] = 4.0;
    // Even the identity must go through the full calculation: with the normal along z and the
    // origin at height 4, d becomes -4 and the 17 is lost.
    p->d = 17.0;   // inconsistent with org
    std::vector<double> m{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    ASSERT_EQ(transform(b, id, m), 0);
    EXPECT_DOUBLE_EQ(p->d, -4.0);
}

// A point at angle t, (2 cos t, 2 sin t), goes to (-2 cos t, 2 sin t). The reflected x axis alone
// accounts for that, so both angles stay, and the third axis turns over to keep the frame
// right-handed with determinant 1.
TEST(TransformGcoEntity, MirroredCircleKeepsItsPointsAndTurnsItsNormal)
{
    TestBlock b;
    const double v[3] = {0, 0, 0}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    int id = b.add(GCO_CONIC, create_conic(CONIC_ARC, v, 2.0, 0.0, 6.283185307179586, identity));
    std::vector<double> m{-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    ASSERT_EQ(transform(b, id, m), 0);
    conic* c = b.rec<conic>(id);
    EXPECT_DOUBLE_EQ(c->orient[2][2], -1.0);
    EXPECT_DOUBLE_EQ(c->start_angle, 0.0);
    EXPECT_DOUBLE_EQ(c->end_angle, 6.283185307179586);
    double det;
    calc_matrix3_determinant(&c->orient[0][0], &det);
    EXPECT_NEAR(det, 1.0, 1e-12);
}

// A face on a plane under a mirror has its sense negated; one on a cylinder keeps it and has
// its loop walked the other way round.
TEST(TransformGcoEntity, MirroredFacesKeepTheirSide)
{
    struct Case {
        const char* name;
        int surface_type;
        // A plain function pointer takes lambdas without captures, and the casts to void* give
        // them the same return type although the records differ.
        void* (*make)();
        int dirn_after;
    } cases[] = {
        {"plane", GCO_PLANE, [] { return static_cast<void*>(create_plane(-1)); }, -1},
        {"cylinder", GCO_CYLINDER, [] {
             const double c[3] = {0, 0, 0}, r[3] = {1, 0, 0}, a[3] = {0, 0, 1};
             return static_cast<void*>(create_cylinder(CYLINDER_FULL, 1.0, c, r, a));
         }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestBlock b;
        int surface = b.add(c.surface_type, c.make(), 'g');
        face* f = create_face(FACE_ARRAYS, -1, surface, 1, 3, 1);
        f->nedges[0] = 3;
        // The numbers are labels to follow through the reversal; no entity of this block has these
        // ids.
        f->edgeptr[0] = 11, f->edgeptr[1] = 12, f->edgeptr[2] = 13;
        int id = b.add(GCO_FACE, f, 'g');
        std::vector<double> m{-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        ASSERT_EQ(transform(b, id, m), 0);
        f = b.rec<face>(id);
        EXPECT_EQ(f->dirn, c.dirn_after);
        if (c.surface_type == GCO_CYLINDER) {
            // The order 11, 12, 13 becomes 13, 12, 11, and the edge now in front is also run
            // through backwards, so its direction changes from 1 to -1.
            EXPECT_EQ(f->edgeptr[0], 13);
            EXPECT_EQ(f->edgeptr[2], 11);
            EXPECT_EQ(f->direction[0], -1);
        } else {
            EXPECT_EQ(f->edgeptr[0], 11);
        }
    }
}

// Under a mirror a solid's faces on analytic surfaces get new uv curves from the installed
// curvelist builder, at 1e-4 mm in model units; other faces, and solids moved without a mirror,
// are left to their transformed curves. The builder's results count in the solid's result.
std::vector<std::pair<int, double>> rebuilt_faces;
// Notes the face and the tolerance of the call. The return value 5 can be told apart from the 0 of
// a plain success when it comes back through the solid's result.
int counting_builder(gco_data*, int face_id, double tol)
{
    rebuilt_faces.emplace_back(face_id, tol);
    return 5;
}

TEST(TransformGcoEntity, MirroredSolidRebuildsTheCurvelistsOfAnalyticFaces)
{
    const double saved_units = units_factor;
    // Two unit settings show that the tolerance follows the model units: 1e-4 with a factor of 1,
    // about 3.94e-6 with 25.4.
    for (double units : {1.0, 25.4}) {
        units_factor = units;
        TestBlock b;
        const double c[3] = {0, 0, 0}, r[3] = {1, 0, 0}, a[3] = {0, 0, 1};
        int plane_id = b.add(GCO_PLANE, create_plane(-1), 'g');
        int cylinder_id = b.add(GCO_CYLINDER, create_cylinder(CYLINDER_FULL, 1.0, c, r, a), 'g');
        int flat = b.add(GCO_FACE, create_face(FACE_ARRAYS, -1, plane_id, 0, 0, 1), 'g');
        int round = b.add(GCO_FACE, create_face(FACE_ARRAYS, -1, cylinder_id, 0, 0, 1), 'g');
        // One shell holds both faces, so the builder has the chance to be called for the flat one
        // too and must not be.
        const int32_t faces[2] = {flat, round}, count = 2;
        int solid = b.add(GCO_BREP_CLOSED, create_bsolid(BREP_SHELLS, 0, 1, &count, faces), 'n');
        set_mirror_curvelist_builder(counting_builder);
        // The list is global and outlives a round, so it is emptied before each transform that is
        // judged by it.
        rebuilt_faces.clear();
        std::vector<double> mirror{-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        // A result of 5 matches a single call, the one for the face on the cylinder.
        EXPECT_EQ(transform(b, solid, mirror), 5);
        ASSERT_EQ(rebuilt_faces.size(), 1u);
        EXPECT_EQ(rebuilt_faces[0].first, round);
        EXPECT_DOUBLE_EQ(rebuilt_faces[0].second, 1e-4 / units);
        rebuilt_faces.clear();
        std::vector<double> move{1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0};
        EXPECT_EQ(transform(b, solid, move), 0);
        EXPECT_TRUE(rebuilt_faces.empty());
        // The builder is global as well; left installed, it would also be called by mirrored
        // solids in later tests.
        set_mirror_curvelist_builder(nullptr);
    }
    units_factor = saved_units;
}

// At scale 3 the first mass value grows by 27 and the second by 9, so 8 and 24 both become 216.
// The third value and the units of the design follow the scale itself.
TEST(TransformGcoEntity, UniformScaleScalesLengthsAreasAndVolumes)
{
    TestBlock b;
    const double x = 3.0;
    std::vector<double> m{x, 0, 0, 0, x, 0, 0, 0, x, 0, 0, 0};
    int design_id = b.add(GCO_DESIGN, create_design(-1));
    int solid = b.add(GCO_BREP_CLOSED, create_bsolid(0));
    const double mprops[5] = {8, 24, 1, 1, 1};
    ASSERT_EQ(set_mprops_attribute(b.items(), solid, mprops, 5), 0);
    EXPECT_EQ(transform(b, design_id, m), 0);
    EXPECT_DOUBLE_EQ(b.rec<design>(design_id)->units, 3.0);
    // An empty solid has nothing to move (-1) but its mass values are still rewritten.
    transform(b, solid, m);
    double v[5];
    ASSERT_EQ(get_mprops_attribute(b.items(), solid, v), 0);
    EXPECT_DOUBLE_EQ(v[0], 8 * 27);
    EXPECT_DOUBLE_EQ(v[1], 24 * 9);
    EXPECT_DOUBLE_EQ(v[2], 3);
}

// A text under a scale and a translation lands exactly at the transformed point.
TEST(TransformGcoEntity, TextMovesByTheTranslationWhenScaled)
{
    TestBlock b;
    int id = b.add(GCO_TEXT, create_text(500, 0, 1, 2, 0, 'l', 'b', 'y', 'n', 1, 0, 0, 1, 0, 1, 0, 1, "f"));
    std::vector<double> m = rotation_matrix(axis_z, 90, 2.0, shift);
    ASSERT_EQ(transform(b, id, m), 0);
    text* t = b.rec<text>(id);
    double model[3];
    // The origin is stored in the text's own frame, so it has to be multiplied by the orientation
    // before it can be compared with a model point. Here (1, 2, 0) turns to (-2, 1, 0), doubles to
    // (-4, 2, 0) and moves to (-1, 0, 5).
    for (int i = 0; i < 3; ++i) model[i] = t->orient[i][0] * t->origin[0] + t->orient[i][1] * t->origin[1] + t->orient[i][2] * t->origin[2];
    const double p[3] = {1, 2, 0};
    double want[3];
    map_point(m, p, want);
    expect_point(model, want, "text origin");
}

TEST(TransformGcoEntity, TexturedFacetsScaleRotateAndMoveTheirParts)
{
    TestBlock b;
    fsol* s = create_fsol(FSOL_ARRAYS, 9, 0);
    for (int k = 0; k < 9; ++k) s->verts[k][0] = 1, s->verts[k][1] = 0, s->verts[k][2] = 0;
    int id = b.add(GCO_FSOL, s);
    // With this attribute the nine entries are read as three equal parts: points, then normals,
    // then texture coordinates. It must be attached before the transform.
    ASSERT_EQ(add_text_attribute(b.items(), id, ATTR_KEY_TEXTURE_UV, "TEXTURE_UV", "uv"), 0);
    std::vector<double> m = rotation_matrix(axis_z, 90, 2.0, shift);
    transform(b, id, m);
    s = b.rec<fsol>(id);
    // The same start value (1, 0, 0) has three outcomes: a point is turned, doubled and moved to
    // (3, 0, 5), a normal is just turned to (0, 1, 0), and a texture coordinate stays.
    for (int k = 0; k < 3; ++k) expect_point(s->verts[k], std::vector<double>{3, 0, 5}.data(), "point");
    for (int k = 3; k < 6; ++k) expect_point(s->verts[k], std::vector<double>{0, 1, 0}.data(), "normal");
    for (int k = 6; k < 9; ++k) expect_point(s->verts[k], std::vector<double>{1, 0, 0}.data(), "texture");
}

TEST(TransformGcoEntity, ViewClipNormalNeedsThreeDoubles)
{
    TestBlock b;
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    int id = b.add(GCO_VIEW_3D, create_view_3d(3401, "v", o, x, y));
    const double two[2] = {1, 0}, three[3] = {1, 0, 0};
    // Both attributes have the same key and name and are kept side by side, in the order of
    // adding. The one with two values is too short for a normal and must stay unchanged, while the
    // other is turned to (0, 1, 0) without the move.
    add_double_arr_attribute_k_u(b.items(), id, ATTR_KEY_EIGHT_REALS, "CLIP_PLANE_NORM", 2, two, 'u');
    add_double_arr_attribute_k_u(b.items(), id, ATTR_KEY_EIGHT_REALS, "CLIP_PLANE_NORM", 3, three, 'u');
    std::vector<double> m = rotation_matrix(axis_z, 90, 1.0, shift);
    ASSERT_EQ(transform(b, id, m), 0);
    attributes* a = b.items()[id].attributes;
    EXPECT_DOUBLE_EQ(a->items[0].values[0].d, 1.0);
    EXPECT_NEAR(a->items[1].values[0].d, 0.0, 1e-12);
    EXPECT_NEAR(a->items[1].values[1].d, 1.0, 1e-12);
}

TEST(TransformGroupMembers, AMemberListedTwiceMovesOnce)
{
    TestBlock b;
    int p = b.add(GCO_POINT, create_point(POINT_XYZ, 1.0, 0.0, 0.0), 'g');
    int q = b.add(GCO_POINT, create_point(POINT_XYZ, 0.0, 1.0, 0.0), 'g');
    const int32_t inner_members[2] = {q, p};
    int inner = b.add(GCO_GROUP, create_detail(GROUP_MEMBERS, 2, inner_members), 'g');
    // The point p can be reached three times, twice directly and once through the inner group.
    // Moved each time, its x would end at 31 instead of 11.
    const int32_t members[3] = {p, inner, p};
    int group = b.add(GCO_GROUP, create_detail(GROUP_MEMBERS, 3, members), 'n');
    std::vector<double> m{1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0};
    EXPECT_EQ(transform_group_members(b.items(), group, m.data()), 0);
    // Clearing the marks is a separate step after the transform. Once it is done, the members must
    // show their state 'g' again.
    EXPECT_EQ(clear_group_transform_marks(b.items(), group), 0);
    EXPECT_DOUBLE_EQ(b.rec<point>(p)->x, 11.0);
    EXPECT_DOUBLE_EQ(b.rec<point>(q)->x, 10.0);
    for (int id : {p, q, inner}) EXPECT_EQ(b.items()[id].header->state, 'g');
    EXPECT_EQ(transform_group_members(b.items(), p, m.data()), -1);
}

// Even with the identity a detail is refused with -1, while an edge is accepted with 0 and so does
// not count as a failure.
TEST(TransformGcoEntity, TypesWithoutATransformFail)
{
    TestBlock b;
    int detail_id = b.add(GCO_DETAIL, create_detail(0));
    int edge_id = b.add(GCO_EDGE, create_edge(0));
    std::vector<double> m{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(transform(b, detail_id, m), -1);
    EXPECT_EQ(transform(b, edge_id, m), 0);
}

TEST(TransformGcoEntity, DittoComposesInstanceThenTransform)
{
    TestBlock b;
    std::vector<double> inst = rotation_matrix(axis_a, 40, 1.0, shift);
    int id = b.add(GCO_DITTO, create_ditto(DITTO_TRANSFORM, 0, 2.0, inst.data()));
    const double t2[3] = {1, 1, 1};
    std::vector<double> m = rotation_matrix(axis_z, 70, 3.0, t2);
    ASSERT_EQ(transform(b, id, m), 0);
    double placed[12];
    ditto_instance_matrix(b.rec<ditto>(id), placed);
    const double p[3] = {0.5, -1, 2};
    std::vector<double> scaled_inst = inst;
    // The ditto's own scale of 2 belongs to its placement and acts before the transform, but not
    // on its move. Together with the factor 3 of m, the combined instance enlarges by 6.
    for (int k = 0; k < 9; ++k) scaled_inst[k] *= 2.0;
    double mid[3], want[3], got[3];
    map_point(scaled_inst, p, mid);
    map_point(m, mid, want);
    map_point(std::vector<double>(placed, placed + 12), p, got);
    expect_point(got, want, "instance");
}

// uv curves of a face on a plane scale in u and v, on a cylinder in u only, and not at all
// for a scale within 1e-6 of 1.
TEST(TransformFaceEntity, UvCurvesFollowTheScale)
{
    // The uv curve starts at (1, 2). At factor 2 a plane gives (2, 4), while a cylinder gives (2,
    // 2) because v is an angle there. The factor 1.0000005 is 5e-7 away from 1 and changes
    // nothing.
    struct Case {
        const char* name;
        int surface_type;
        double f;
        double want_u, want_v;
    } cases[] = {{"plane", GCO_PLANE, 2.0, 2.0, 4.0}, {"cylinder", GCO_CYLINDER, 2.0, 2.0, 2.0},
                 {"near one", GCO_PLANE, 1.0000005, 1.0, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestBlock b;
        const double centre[3] = {0, 0, 0}, ref[3] = {1, 0, 0}, axis[3] = {0, 0, 1};
        void* surface = c.surface_type == GCO_PLANE ? static_cast<void*>(create_plane(-1))
                                                     : static_cast<void*>(create_cylinder(CYLINDER_FULL, 1.0, centre, ref, axis));
        int s = b.add(c.surface_type, surface, 'g');
        face* f = create_face(FACE_ARRAYS, -1, s, 1, 1, 1);
        f->nedges[0] = 1;
        f->curvelist[0] = create_pcurve(-1);
        f->curvelist[0]->origin[0] = 1;
        f->curvelist[0]->origin[1] = 2;
        int id = b.add(GCO_FACE, f, 'g');
        // The face function is called directly, without a matrix: for a uv curve the scale is
        // enough, and the last argument stays the same in the three cases.
        EXPECT_EQ(transform_face_entity(b.items(), id, c.f, 1.0), 0);
        EXPECT_DOUBLE_EQ(f->curvelist[0]->origin[0], c.want_u);
        EXPECT_DOUBLE_EQ(f->curvelist[0]->origin[1], c.want_v);
    }
}

TEST(TransformStringEntity, EmptyStringAndMissingRecord)
{
    // A string without points is valid and succeeds with nothing to move; a record that is gone is
    // an error. Both calls take the address of the pointer, so the second one sees what
    // free_string left in it.
    string* s = create_string(0);
    std::vector<double> m{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
    EXPECT_EQ(transform_string_entity(m.data(), &s), 0);
    free_string(&s);
    EXPECT_EQ(transform_string_entity(m.data(), &s), -1);
}

// Under a mirror a points-only facetted solid walks its loops the other way round; one with
// vertex normals keeps them.
TEST(TransformGcoEntity, MirroredFacetLoopsTurnUnlessNormalsCarryTheSide)
{
    for (bool with_normals : {false, true}) {
        SCOPED_TRACE(with_normals);
        TestBlock b;
        fsol* s = create_fsol(FSOL_ARRAYS, 4, 1);
        s->facets[0].nloops = 1;
        s->facets[0].loops = static_cast<int32_t*>(std::malloc(4 * sizeof(int32_t)));
        // A loop is stored as its number of vertices followed by their indices. Reversing it must
        // leave the leading 3 in place: 3, 0, 1, 2 becomes 3, 2, 1, 0.
        const int32_t loop[4] = {3, 0, 1, 2};
        std::memcpy(s->facets[0].loops, loop, sizeof loop);
        int id = b.add(GCO_FSOL, s);
        // The attribute is what tells the transform that normals are present; the vertex and facet
        // arrays are built the same way in both rounds.
        if (with_normals) add_text_attribute(b.items(), id, ATTR_KEY_CGR_FLAG, "CGR_FLAG", "CGR");
        std::vector<double> m{-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        transform(b, id, m);
        const int32_t* got = b.rec<fsol>(id)->facets[0].loops;
        const std::vector<int32_t> want = with_normals ? std::vector<int32_t>{3, 0, 1, 2} : std::vector<int32_t>{3, 2, 1, 0};
        EXPECT_EQ(std::vector<int32_t>(got, got + 4), want);
    }
}
