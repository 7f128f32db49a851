/*
 * Checks how expression texts are rescaled and how solid records are transformed in place,
 * covering both the numbers and the texts kept beside them. The record tests build a zeroed record
 * by hand, call the transform, and then read the fields back through the same pointer. A matrix is
 * twelve doubles: the images of the x, y and z axes, then the translation. Records end up in a
 * TestBlock, which owns and frees them, so the pointers hold only while that block lives.
 */
#include "blockops/solid_transforms.h"
#include "blockops/entity_transforms.h"
#include "blockops/transform_matrix.h"
#include "blockops_test_support.h"

#include "model/assembly_records.h"
#include "model/gco_alloc.h"
#include "model/model_test_support.h"
#include "model/psol_records.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The result is heap text that the caller must release with free, so it is copied into a string
// first; a null result shows up as "<null>" instead of crashing the comparison.
std::string scaled(const char* expression, double value, double factor)
{
    char* text = scale_expression(expression, value, factor);
    std::string out = text ? text : "<null>";
    std::free(text);
    return out;
}

// Record texts must be heap copies, because they are freed with the record and a string literal
// could not be.
char* dup(const char* text)
{
    return text ? gco_strdup(text) : nullptr;
}

}  // namespace

TEST(ScaleExpression, CancelsOrWrapsTheFactor)
{
    // A trailing multiplier is dropped only when it cancels the factor exactly: 0.5 * 2 = 1 leaves
    // d0, but 0.55 * 2 = 1.1 wraps the text. The rows with **0.5, *-1.5 and *-12 catch a match on
    // an exponent or on the mere start of a number. Without an expression the scaled value itself
    // is printed, 2.5 * 4 = 10.
    struct Case {
        const char* expression;
        double value;
        double factor;
        const char* want;
    } cases[] = {
        {"d1=10", 10, 2, "d1*2"},
        {"d1=d0*0.5", 5, 2, "d0"},
        {"a*0.55", 1, 2, "(a*0.55)*2"},
        {"r**0.5", 1, 2, "(r**0.5)*2"},
        {"h*-1", 1, -1, "h"},
        {"h*-1.5", 1, -1, "(h*-1.5)*-1"},
        {"h*-12", 1, -1, "(h*-12)*-1"},
        {nullptr, 2.5, 4, "10"},
        {"", 2.5, 4, "10"},
        {"x", 1, 0.0393700787, "(x)*0.0393701"},
    };
    for (const Case& c : cases) EXPECT_EQ(scaled(c.expression, c.value, c.factor), c.want) << (c.expression ? c.expression : "null");
}

// Expressions of any length are scaled whole.
TEST(ScaleExpression, LongExpressionsAreKeptWhole)
{
    std::string name(300, 'p');
    EXPECT_EQ(scaled((name + "=3").c_str(), 3, 2), name + "*2");
    std::string sum;
    // Gives 890 characters with no assignment, so the wrapped form is tested at length too.
    for (int k = 0; k < 200; ++k) sum += "+a" + std::to_string(k);
    EXPECT_EQ(scaled(sum.c_str(), 1, 3), "(" + sum + ")*3");
}

TEST(TransformPsolEntity, SphereScalesItsPairsOnlyBeyondTolerance)
{
    // The two factors lie on either side of the tolerance: the origin follows both, while the
    // texts change only for 2.
    for (double f : {1.00005, 2.0}) {
        SCOPED_TRACE(f);
        psol* p = create_psol(PSOL_CREATE, PSOL_SPHERE);
        prot* s = static_cast<prot*>(gco_calloc(1, sizeof(prot)));
        s->origin[0] = 1;
        s->param1 = 5;
        s->param1_text = dup("r=5");
        s->param2 = 3;
        p->sub = s;
        const double m[12] = {f, 0, 0, 0, f, 0, 0, 0, f, 0, 0, 1};
        // The companion matrix has the scale and the translation taken out; the factor is passed
        // separately.
        const double n[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        EXPECT_EQ(transform_psol_entity(m, n, f, &p), 0);
        EXPECT_DOUBLE_EQ(s->origin[0], f);
        EXPECT_DOUBLE_EQ(s->origin[2], 1.0);
        if (f == 2.0) {
            EXPECT_STREQ(s->param1_text, "r*2");
            EXPECT_DOUBLE_EQ(s->param1, 10);
            // This text was null before, so it is written from the value: 3 * 2 = 6.
            EXPECT_STREQ(s->param2_text, "6");
        } else {
            EXPECT_STREQ(s->param1_text, "r=5");
            EXPECT_EQ(s->param2_text, nullptr);
        }
        // Added after the transform, which takes the address of p, so the block receives the
        // pointer as it then stands.
        TestBlock b;
        b.add(GCO_PSOL, p);   // freed with the block
    }
}

TEST(TransformPsolEntity, MirroredVaseExchangesAndNegatesItsAngles)
{
    psol* p = create_psol(PSOL_CREATE, PSOL_VASE);
    prswp* s = static_cast<prswp*>(gco_calloc(1, sizeof(prswp)));
    s->param1 = 0;
    s->param2 = 90;
    p->sub = s;
    const double m[12] = {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(transform_psol_entity(m, m, 1.0, &p), 0);
    // The new first angle is the old second one negated, 90 to -90, and the new second is the old
    // first, 0 to -0.
    EXPECT_DOUBLE_EQ(s->param1, -90);
    EXPECT_DOUBLE_EQ(s->param2, 0);
    // The equality above treats 0 and -0 as equal, so the sign needs its own check.
    EXPECT_TRUE(std::signbit(s->param2));
    EXPECT_STREQ(s->param1_text, "-90");
    EXPECT_STREQ(s->param2_text, "-0");
    TestBlock b;
    b.add(GCO_PSOL, p);
}

// A hole only draws a warning and still returns 0, whereas the other two kinds fail with -1.
TEST(TransformPsolEntity, UnsupportedKindsAreReported)
{
    struct Case {
        int kind;
        int result;
        const char* line;
    } cases[] = {{PSOL_PLANE, -1, "Unsupported primitive type for transformation"},
                 {PSOL_HOLE, 0, "WARNING : Transformation of Feature Primitives not supported"},
                 {PSOL_THICKEN, -1, "Unsupported primitive type for transformation"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        psol* p = create_psol(PSOL_CREATE, c.kind);
        if (c.kind == PSOL_HOLE) p->sub = gco_calloc(1, sizeof(phole));
        const double m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        ProgressCapture capture;
        EXPECT_EQ(transform_psol_entity(m, m, 1.0, &p), c.result);
        std::string out = capture.text();
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_NE(out.find(" type " + std::to_string(c.kind)), std::string::npos) << out;
        TestBlock b;
        b.add(GCO_PSOL, p);
    }
}

// A half-space plane moves with the CSG solid; under a mirror the cut kinds exchange.
TEST(TransformCsolEntity, HalfSpacePlaneMovesAndCutsExchangeUnderMirror)
{
    TestBlock b;
    b.add(GCO_POINT, create_point(-1), 'g');   // gco_id 0 names no operand
    int pl = b.add(GCO_PLANE, create_plane(-1), 'g');
    // A row is an operation code followed by two operand ids, the second unused here.
    const int32_t ops[1][3] = {{4, pl, 0}};
    const int32_t operands[1] = {0};
    int c = b.add(GCO_CSOL, create_csol(CSOL_TABLES, 1, ops, operands, 0, nullptr));
    const double t[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5};
    transform_parts parts;
    derive_transform_parts(t, &parts);
    EXPECT_EQ(transform_gco_entity(b.items(), c, t, parts.n, parts.f, parts.d), 0);
    EXPECT_DOUBLE_EQ(b.rec<plane>(pl)->org[2], 5.0);
    // The offset is minus the dot product of normal and origin, so moving the plane to z = 5 gives
    // -5.
    EXPECT_DOUBLE_EQ(b.rec<plane>(pl)->d, -5.0);
    const double mirror[12] = {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // The parts belong to one matrix and must be derived again before the mirror is applied.
    derive_transform_parts(mirror, &parts);
    EXPECT_EQ(transform_gco_entity(b.items(), c, mirror, parts.n, parts.f, parts.d), 0);
    EXPECT_EQ(b.rec<csol>(c)->operations[0][0], 5);
    EXPECT_EQ(b.rec<csol>(c)->operations[0][1], pl);
}

// Under the mirror x -> -x the prism's end frames exchange (each mirrored), its direction
// turns over and its two extents exchange with their signs changed.
TEST(TransformPsolEntity, MirroredPrismExchangesItsEnds)
{
    psol* p = create_psol(PSOL_CREATE, PSOL_PRISM);
    plswp* s = static_cast<plswp*>(gco_calloc(1, sizeof(plswp)));
    // Nine doubles per end frame: the origin, then two axis directions.
    const double first[9] = {1, 0, 0, 1, 0, 0, 0, 1, 0}, second[9] = {2, 0, 5, 1, 0, 0, 0, 1, 0};
    std::memcpy(s->matrix1, first, sizeof first);
    std::memcpy(s->matrix2, second, sizeof second);
    s->vector[0] = 1;
    s->param1 = 10;
    s->param2 = 4;
    s->param2_text = dup("depth");
    p->sub = s;
    const double m[12] = {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(transform_psol_entity(m, m, 1.0, &p), 0);
    // The second frame's origin (2, 0, 5) is mirrored to (-2, 0, 5) and lands in the first frame.
    EXPECT_DOUBLE_EQ(s->matrix1[0], -2);
    EXPECT_DOUBLE_EQ(s->matrix1[2], 5);
    EXPECT_DOUBLE_EQ(s->matrix2[0], -1);
    EXPECT_DOUBLE_EQ(s->vector[0], 1);   // turned by the mirror, then negated
    EXPECT_DOUBLE_EQ(s->param1, -4);
    EXPECT_DOUBLE_EQ(s->param2, -10);
    // The text travels with its extent: "depth" moves from the second slot to the first and is
    // negated there, while the extent of 10 had no text and gets its number.
    EXPECT_STREQ(s->param1_text, "(depth)*-1");
    EXPECT_STREQ(s->param2_text, "-10");
    TestBlock b;
    b.add(GCO_PSOL, p);
}

// A CSG operand moves and scales its values, but keeps its expression texts.
TEST(TransformCsolOperand, SphereOperandScalesWithoutExpressions)
{
    TestBlock b;
    b.add(GCO_POINT, create_point(-1), 'g');
    psol* p = create_psol(PSOL_CREATE, PSOL_SPHERE);
    prot* s = static_cast<prot*>(gco_calloc(1, sizeof(prot)));
    s->origin[0] = 1;
    s->param1 = 5;
    s->param1_text = dup("r=5");
    p->sub = s;
    // The operand is looked up by id, so it has to be in the block before the call.
    int id = b.add(GCO_PSOL, p, 'g');
    const double m[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 3, 0};
    const double n[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(transform_csol_operand(m, n, 2.0, id, b.items()), 0);
    EXPECT_DOUBLE_EQ(s->origin[0], 2);
    EXPECT_DOUBLE_EQ(s->origin[1], 3);
    EXPECT_DOUBLE_EQ(s->param1, 10);
    EXPECT_STREQ(s->param1_text, "r=5");
}

// The feature information moves with every kind that has it, a feature kind included.
TEST(TransformPsolEntity, FeatureInformationMoves)
{
    for (int kind : {PSOL_CLOSE, PSOL_HOLE}) {
        SCOPED_TRACE(kind);
        psol* p = create_psol(PSOL_CREATE, kind);
        p->sub = gco_calloc(1, kind == PSOL_CLOSE ? sizeof(pclos) : sizeof(phole));
        // The cast below stores this pointer at the very start of the sub-record, which relies on
        // both kinds keeping it as their first member.
        feature_info* info = static_cast<feature_info*>(gco_calloc(1, sizeof(feature_info)));
        info->point1[0] = 1;
        info->point2[0] = 1;
        *static_cast<feature_info**>(p->sub) = info;
        // A quarter turn about z, taking x to y, plus a shift of 4 along z.
        const double m[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 4};
        ProgressCapture capture;
        EXPECT_EQ(transform_psol_entity(m, m, 1.0, &p), 0);
        EXPECT_DOUBLE_EQ(info->point1[1], 1);
        EXPECT_DOUBLE_EQ(info->point1[2], 4);
        EXPECT_DOUBLE_EQ(info->point2[1], 1);
        // Unlike point1, point2 turns without the shift, as a direction would, so its z stays 0.
        EXPECT_DOUBLE_EQ(info->point2[2], 0);
        TestBlock b;
        b.add(GCO_PSOL, p);
    }
}
