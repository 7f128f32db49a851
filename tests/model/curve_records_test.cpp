/*
 * Checks the life of the curve records (point, conic, string, pcurve and generator) from creation
 * by mode code through copying and modifying to release. Records are handled through the address
 * of their pointer, and freeing sets that pointer to null, which later calls then refuse. Error
 * text is captured and compared whole, so an expected empty string means that a refusal is silent.
 * The last test repeats creation and copying while allocations are made to fail.
 */
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/surface_records.h"
#include "record_test_support.h"

#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

static const double PI = 3.141592653589793;
// A null that already has the type of an array argument; in a variable argument list a plain 0
// would be passed as an int.
static const double* const NO_VALUES = nullptr;

// ---------------------------------------------------------------- point

TEST(PointRecord, CreateModes)
{
    const double xyz[3] = {4, 5, 6};
    struct Case { point* p; double x, y, z; };
    // For a point, modes 0 and -1 give the same record. Conics and strings differ there: 0 gives
    // an empty record and -1 a usable default.
    Case cases[] = {
        {create_point(0), 0, 0, 0},
        {create_point(-1), 0, 0, 0},
        {create_point(POINT_XYZ, 1.0, 2.0, 3.0), 1, 2, 3},
        {create_point(POINT_ARRAY, xyz), 4, 5, 6},
    };
    // Taken by reference so that free_point clears the pointer kept in the table and not that of a
    // copy.
    for (Case& c : cases) {
        ASSERT_NE(c.p, nullptr);
        EXPECT_EQ(c.p->type, GCO_POINT);
        EXPECT_EQ(c.p->x, c.x);
        EXPECT_EQ(c.p->y, c.y);
        EXPECT_EQ(c.p->z, c.z);
        free_point(&c.p);
        EXPECT_EQ(c.p, nullptr);
    }
}

TEST(PointRecord, UnknownModeGivesTheOriginWithError2)
{
    point* p = nullptr;
    // An unknown mode is reported, yet a valid record comes back that the caller has to free. The
    // values after the mode are ignored, so x stays 0 and does not become 1. create_conic answers
    // the same mistake with null.
    std::string out = captured_output([&] { p = create_point(123, 1.0, 2.0, 3.0); });
    EXPECT_EQ(out, gco_error_line(2, "create_point"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, GCO_POINT);
    EXPECT_EQ(p->x, 0.0);
    free_point(&p);
}

TEST(PointRecord, CopyAndRejectedPointers)
{
    point* p = create_point(POINT_XYZ, 1.5, -2.5, 3.5);
    point* q = qn_copy_point(&p);
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_EQ(q->y, -2.5);
    free_point(&p);
    free_point(&q);

    point* none = nullptr;
    EXPECT_EQ(captured_output([&] { EXPECT_EQ(qn_copy_point(&none), nullptr); }), gco_error_line(1, "qn_copy_point"));
    // Freeing nothing is an error with a message, both for a pointer that is already null and for
    // a null address. A second free of the same variable therefore ends up here and does not touch
    // released memory.
    EXPECT_EQ(captured_output([&] { free_point(&none); }), gco_error_line(1, "free_point"));
    EXPECT_EQ(captured_output([&] { free_point(nullptr); }), gco_error_line(1, "free_point"));
}

// ---------------------------------------------------------------- conic

// Columns of an orient matrix must be unit, mutually normal and right-handed.
static void expect_orthonormal_right_handed(const double o[3][3])
{
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) {
            double dot = 0;
            for (int i = 0; i < 3; i++) dot += o[i][a] * o[i][b];
            EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-12) << "columns " << a << " " << b;
        }
    // The dot products are the same for a mirrored frame; only the sign of the determinant tells
    // right-handed (+1) from left-handed (-1).
    double det = o[0][0] * (o[1][1] * o[2][2] - o[2][1] * o[1][2]) - o[0][1] * (o[1][0] * o[2][2] - o[2][0] * o[1][2]) +
                 o[0][2] * (o[1][0] * o[2][1] - o[2][0] * o[1][1]);
    EXPECT_NEAR(det, 1.0, 1e-12);
}

TEST(ConicRecord, DefaultIsTheUnitFullCircle)
{
    // The default is complete: radius 1, angles from 0 to two pi and the coordinate axes as frame.
    conic* c = create_conic(-1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, GCO_CONIC);
    EXPECT_EQ(c->form, 'a');
    EXPECT_EQ(c->hmajor, 1.0);
    EXPECT_EQ(c->start_angle, 0.0);
    EXPECT_EQ(c->end_angle, 6.283185307179586);
    EXPECT_EQ(c->orient[0][0], 1.0);
    EXPECT_EQ(c->orient[1][1], 1.0);
    EXPECT_EQ(c->orient[2][2], 1.0);
    free_conic(&c);

    // Mode 0 leaves the form at 0 but still sets the identity frame, so the frame is usable even
    // in an empty conic.
    conic* empty = create_conic(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->form, 0);
    EXPECT_EQ(empty->orient[2][2], 1.0);
    free_conic(&empty);
}

TEST(ConicRecord, FrameIsOrthonormalisedKeepingTheNormal)
{
    // x column tilted out of the plane normal to z; y column arbitrary.
    const double orient[9] = {2, 5, 0,
                              0, 5, 0,
                              1, 5, 3};
    const double vertex[3] = {1, 2, 3};
    // The nine values are read row by row, so the columns are x = (2, 0, 1), y = (5, 5, 5) and z =
    // (0, 0, 3). Scaling z gives (0, 0, 1); taking the part along z out of x leaves (2, 0, 0),
    // which scales to (1, 0, 0). The third axis follows from these two, and the result is the
    // identity whatever y was.
    conic* c = create_conic(CONIC_ARC, vertex, 2.0, 0.0, PI, orient);
    ASSERT_NE(c, nullptr);
    expect_orthonormal_right_handed(c->orient);
    // Normal keeps its direction (0, 0, 1); x is the part of (2, 0, 1) normal to it.
    EXPECT_NEAR(c->orient[2][2], 1.0, 1e-15);
    EXPECT_NEAR(c->orient[0][0], 1.0, 1e-15);
    EXPECT_NEAR(c->orient[1][1], 1.0, 1e-15);
    EXPECT_EQ(c->vertex.x, 1.0);
    EXPECT_EQ(c->vertex.z, 3.0);
    EXPECT_EQ(c->hmajor, 2.0);
    EXPECT_EQ(c->end_angle, PI);
    // An arc is given no theta and no second radius; both stay at 0.
    EXPECT_EQ(c->theta, 0.0);
    EXPECT_EQ(c->hminor, 0.0);
    free_conic(&c);
}

TEST(ConicRecord, SkewFrameBecomesAnOrthonormalFrameAboutTheGivenNormal)
{
    const double n[3] = {1, 1, 1};
    // The y column is all zero, so a valid frame can only come from the normal and x. The
    // remaining axis is n cross x = (0, 1, -1) / sqrt(2), which the helper confirms through its
    // dot products and determinant.
    const double orient[9] = {1, 0, n[0],
                              0, 0, n[1],
                              0, 0, n[2]};
    const double vertex[3] = {0, 0, 0};
    conic* c = create_conic(CONIC_ELLIPSE, vertex, 0.3, 3.0, 1.0, 0.0, 2 * PI, orient);
    ASSERT_NE(c, nullptr);
    expect_orthonormal_right_handed(c->orient);
    const double s = 1 / std::sqrt(3.0);
    EXPECT_NEAR(c->orient[0][2], s, 1e-15);
    EXPECT_NEAR(c->orient[1][2], s, 1e-15);
    EXPECT_NEAR(c->orient[2][2], s, 1e-15);
    // x = unit((1,0,0) - ((1,0,0).n) n) = (2, -1, -1) / sqrt(6)
    EXPECT_NEAR(c->orient[0][0], 2 / std::sqrt(6.0), 1e-15);
    EXPECT_NEAR(c->orient[1][0], -1 / std::sqrt(6.0), 1e-15);
    EXPECT_EQ(c->form, 'e');
    EXPECT_EQ(c->theta, 0.3);
    EXPECT_EQ(c->hminor, 1.0);
    free_conic(&c);
}

TEST(ConicRecord, TinyOrientEntriesAreTakenAsZero)
{
    // Without the cut the z column's 1e-16 x component would survive the rebuild.
    const double orient[9] = {1, 0, 1e-16,
                              1e-15, 1, 0,
                              0, 0, 1};
    const double vertex[3] = {0, 0, 0};
    conic* c = create_conic(CONIC_HYPERBOLA, vertex, 0.0, 1.0, 1.0, -0.5, 0.5, orient);
    ASSERT_NE(c, nullptr);
    // Exact zero is required on purpose: a check with a tolerance would also pass if the tiny
    // entries had been kept.
    EXPECT_EQ(c->orient[0][2], 0.0);
    EXPECT_EQ(c->orient[1][0], 0.0);
    EXPECT_EQ(c->form, 'h');
    free_conic(&c);
}

TEST(ConicRecord, ARebuiltFrameIsKeptToTheBitWhenMadeAgain)
{
    // Frames off by much more than rounding are rebuilt once; the rebuilt frame, given again
    // (as a conic written and read back is), comes back unchanged to the bit.
    const double frames[][9] = {
        {-0.046, 0.9989, 0.0277, -0.0272, -0.0076, 0.9995, 0.9986, 0.0458, 0.0263},
        {2, 5, 0, 0, 5, 0, 1, 5, 3},
        {1, 0, 1, 0, 0, 1, 0, 0, 1},
    };
    const double vertex[3] = {0, 0, 0};
    for (const auto& frame : frames) {
        conic* first = create_conic(CONIC_ARC, vertex, 1.0, 0.0, PI, frame);
        ASSERT_NE(first, nullptr);
        expect_orthonormal_right_handed(first->orient);
        // The stored frame has the same row order as the input, so the address of its first
        // element can be passed straight back. Normalising it once more could move the last bits,
        // and a conic would then drift with every write and read.
        conic* again = create_conic(CONIC_ARC, vertex, 1.0, 0.0, PI, &first->orient[0][0]);
        ASSERT_NE(again, nullptr);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) EXPECT_EQ(first->orient[i][j], again->orient[i][j]) << frame[0] << " " << i << j;
        free_conic(&again);
        free_conic(&first);
    }
}

TEST(ConicRecord, RefusedFramesAndModes)
{
    const double vertex[3] = {0, 0, 0};
    const double parallel[9] = {1, 0, 1,
                                0, 1, 0,
                                0, 0, 0};
    // Starts as a non-null marker, so the null checks below prove that the call assigned its
    // result.
    conic* c = reinterpret_cast<conic*>(1);
    // The x and z columns are both (1, 0, 0). Nothing remains of x once its part along the normal
    // is removed, so no frame exists; the result is null without a message, and callers have to
    // test for it.
    EXPECT_EQ(captured_output([&] { c = create_conic(CONIC_ARC, vertex, 1.0, 0.0, 1.0, parallel); }), "");
    EXPECT_EQ(c, nullptr);

    // The unknown mode is reported with code 2 before the unusable frame matters, and unlike
    // create_point no record is returned.
    EXPECT_EQ(captured_output([&] { c = create_conic(203, vertex, 1.0, 0.0, 1.0, parallel); }),
              gco_error_line(2, "create_conic"));
    EXPECT_EQ(c, nullptr);

    // A null array is error 7, which keeps it apart from a wrong mode.
    EXPECT_EQ(captured_output([&] { c = create_conic(CONIC_PARABOLA, NO_VALUES, 0.0, 1.0, 0.0, 1.0, parallel); }),
              gco_error_line(7, "create_conic"));
    EXPECT_EQ(c, nullptr);
}

TEST(ConicRecord, CopyFollowsTheForm)
{
    const double vertex[3] = {1, -1, 0};
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // One source for each form, since the arguments differ: the arc passes three numbers, the
    // ellipse and hyperbola five and the parabola four. Fields that a form does not use must still
    // agree between source and copy.
    conic* sources[] = {
        create_conic(0),
        create_conic(CONIC_ARC, vertex, 2.0, 0.1, 0.2, identity),
        create_conic(CONIC_ELLIPSE, vertex, 0.5, 3.0, 2.0, 0.1, 0.2, identity),
        create_conic(CONIC_HYPERBOLA, vertex, 0.5, 3.0, 2.0, -0.3, 0.2, identity),
        create_conic(CONIC_PARABOLA, vertex, 0.5, 3.0, -1.0, 1.0, identity),
    };
    for (conic*& s : sources) {
        ASSERT_NE(s, nullptr);
        conic* c = copy_conic(&s);
        ASSERT_NE(c, nullptr);
        EXPECT_NE(c, s);
        EXPECT_EQ(c->form, s->form);
        EXPECT_EQ(c->vertex.x, s->vertex.x);
        EXPECT_EQ(c->theta, s->theta);
        EXPECT_EQ(c->hmajor, s->hmajor);
        EXPECT_EQ(c->hminor, s->hminor);
        EXPECT_EQ(c->start_angle, s->start_angle);
        EXPECT_EQ(c->end_angle, s->end_angle);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) EXPECT_EQ(c->orient[i][j], s->orient[i][j]);
        free_conic(&c);
        free_conic(&s);
    }

    conic* odd = create_conic(-1);
    // The copy is chosen by the form, so a letter that names no form cannot be copied and gives
    // error 4.
    odd->form = 'q';
    EXPECT_EQ(captured_output([&] { EXPECT_EQ(copy_conic(&odd), nullptr); }), gco_error_line(4, "copy_conic"));
    free_conic(&odd);
    // free_conic has set odd to null, so the same call now fails with code 1 for the missing
    // record.
    EXPECT_EQ(captured_output([&] { EXPECT_EQ(copy_conic(&odd), nullptr); }), gco_error_line(1, "copy_conic"));
}

// ---------------------------------------------------------------- string

TEST(StringRecord, OperationCodesAppendSections)
{
    const double three[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    const double segment[6] = {5, 5, 5, 6, 6, 6};
    // The arguments are a list of operation codes, each followed by its own values, and each of
    // the four adds one section: a count with coordinates, six coordinates, a count with an array,
    // and an array of six. The list carries no types, so coordinates have to be written as doubles
    // (1.0, not 1) and the list has to finish with an ending code.
    string* s = create_string(STRING_OP_POINTS, 2, 0.0, 0.0, 0.0, 1.0, 2.0, 3.0, STRING_OP_SEGMENT, 1.0, 1.0, 1.0, 2.0,
                              2.0, 2.0, STRING_OP_ARRAY, 3, three, STRING_OP_SEGMENT_ARRAY, segment, STRING_OP_END);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, GCO_STRING);
    ASSERT_EQ(s->nsections, 4);
    EXPECT_EQ(s->sections[0].npoints, 2);
    EXPECT_EQ(s->sections[0].points[1][2], 3.0);
    EXPECT_EQ(s->sections[1].npoints, 2);
    EXPECT_EQ(s->sections[1].points[0][0], 1.0);
    EXPECT_EQ(s->sections[2].npoints, 3);
    EXPECT_EQ(s->sections[2].points[2][1], 1.0);
    EXPECT_EQ(s->sections[3].points[1][0], 6.0);
    free_string(&s);
    EXPECT_EQ(s, nullptr);
}

TEST(StringRecord, EndingCodes)
{
    // Ending code 0 with nothing before it gives a record without sections, and its section array
    // is null.
    string* empty = create_string(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->nsections, 0);
    EXPECT_EQ(empty->sections, nullptr);
    free_string(&empty);

    // -1 needs no further values and gives one section of two points that ends at (1, 1, 1).
    string* unit = create_string(-1);
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->nsections, 1);
    EXPECT_EQ(unit->sections[0].npoints, 2);
    EXPECT_EQ(unit->sections[0].points[1][0], 1.0);
    EXPECT_EQ(unit->sections[0].points[1][2], 1.0);
    free_string(&unit);

    // 0 after sections empties the string.
    string* emptied = create_string(STRING_OP_SEGMENT, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0);
    ASSERT_NE(emptied, nullptr);
    EXPECT_EQ(emptied->nsections, 0);
    free_string(&emptied);
}

TEST(StringRecord, UnknownCodeIsReportedAndSkipped)
{
    string* s = nullptr;
    // Only the code itself is skipped and the next argument is read as a code again. 299 therefore
    // has no values behind it here; any such values would be taken for codes.
    std::string out = captured_output(
        [&] { s = create_string(299, STRING_OP_SEGMENT, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, STRING_OP_END); });
    EXPECT_EQ(out, gco_error_line(2, "create_string"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nsections, 1);
    free_string(&s);

    // A null array is treated harder than an unknown code: no string is returned at all, not even
    // one with the sections that could be built.
    EXPECT_EQ(captured_output([&] { s = create_string(STRING_OP_ARRAY, 2, NO_VALUES, STRING_OP_END); }),
              gco_error_line(7, "create_string"));
    EXPECT_EQ(s, nullptr);
}

TEST(StringRecord, ModifyAppendsAndReplaces)
{
    string* s = create_string(-1);
    const double xyz[6] = {1, 2, 3, 4, 5, 6};
    // Modifying works in place and hands back the caller's own pointer, so the result does not
    // need a second free.
    EXPECT_EQ(modify_string(&s, STRING_MODIFY_APPEND, 2, xyz), s);
    ASSERT_EQ(s->nsections, 2);
    EXPECT_EQ(s->sections[1].points[1][2], 6.0);

    EXPECT_EQ(captured_output([&] { modify_string(&s, STRING_MODIFY_APPEND, 2, NO_VALUES); }),
              gco_error_line(7, "modify_string"));
    // The refused append has changed nothing; the two sections from before are still there.
    EXPECT_EQ(s->nsections, 2);
    // An unknown mode is code 3 here, while the create functions use 2.
    EXPECT_EQ(captured_output([&] { modify_string(&s, 5); }), gco_error_line(3, "modify_string"));

    string* missing = nullptr;
    // Appending to a missing string returns null without a message; replacing a missing string,
    // further down, creates one.
    EXPECT_EQ(captured_output([&] { EXPECT_EQ(modify_string(&missing, STRING_MODIFY_APPEND, 2, xyz), nullptr); }), "");

    string* other = create_string(STRING_OP_ARRAY, 2, xyz, STRING_OP_END);
    // The contents are copied, so s and other remain separate records and both are freed at the
    // end.
    EXPECT_EQ(modify_string(&s, STRING_MODIFY_REPLACE, &other), s);
    ASSERT_EQ(s->nsections, 1);
    EXPECT_EQ(s->sections[0].points[0][0], 1.0);
    EXPECT_NE(s, other);

    // A string replaced by itself stays intact.
    modify_string(&s, STRING_MODIFY_REPLACE, &s);
    // This holds only if the copy is taken before the old sections are released, because source
    // and target are the same record. The value 5 is the fifth of xyz, from the section taken over
    // before.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sections[0].points[1][1], 5.0);

    // A missing source is refused and the string kept.
    EXPECT_EQ(captured_output([&] { modify_string(&s, STRING_MODIFY_REPLACE, &missing); }),
              gco_error_line(1, "modify_string"));
    EXPECT_NE(s, nullptr);

    // Replacing a missing string gives it a copy.
    EXPECT_NE(modify_string(&missing, STRING_MODIFY_REPLACE, &other), nullptr);
    free_string(&missing);
    free_string(&other);
    free_string(&s);
}

TEST(StringRecord, CopyIsDeepAndKeepsEmptyStrings)
{
    const double xyz[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    string* s = create_string(STRING_OP_ARRAY, 3, xyz, STRING_OP_ARRAY, 2, xyz, STRING_OP_END);
    string* c = copy_string(&s);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->nsections, 2);
    EXPECT_NE(c->sections[0].points, s->sections[0].points);
    EXPECT_EQ(c->sections[0].npoints, 3);
    EXPECT_EQ(c->sections[0].points[2][2], 9.0);
    EXPECT_EQ(c->sections[1].npoints, 2);
    // The source goes first, so the read that follows proves that the copy has point arrays of its
    // own. The second section took the first six values of xyz, which makes its second point start
    // with 4.
    free_string(&s);
    EXPECT_EQ(c->sections[1].points[1][0], 4.0);
    free_string(&c);

    string* empty = create_string(0);
    string* empty_copy = copy_string(&empty);
    ASSERT_NE(empty_copy, nullptr);
    EXPECT_EQ(empty_copy->nsections, 0);
    free_string(&empty);
    free_string(&empty_copy);

    string* broken = create_string(-1);
    // A negative section count marks a damaged record, and the copy is refused with null.
    broken->nsections = -1;
    EXPECT_EQ(copy_string(&broken), nullptr);
    // The true count is put back so that free_string releases the section that is still attached.
    broken->nsections = 1;
    free_string(&broken);
}

// ---------------------------------------------------------------- pcurve

static const double CUBIC_POINTS[5][4] = {{0, 0, 0, 1}, {1, 2, 0, 1}, {2, 2, 0, 1}, {3, 0, 0, 1}, {4, 1, 0, 1}};

TEST(PcurveRecord, UniformModesBuildTheClampedKnots)
{
    struct Case { int mode; int degree; int npoints; char form; std::vector<double> knots; double end; };
    // A curve has npoints + degree - 1 knots: 5 + 3 - 1 = 7 in the first case. The first and last
    // values are repeated degree times and the inner ones rise by 1, so the range ends at npoints
    // - degree, here 5 - 3 = 2. With degree 1 nothing repeats, and five points give 0 to 4.
    const Case cases[] = {
        {PCURVE_UNIFORM, 3, 5, 's', {0, 0, 0, 1, 2, 2, 2}, 2.0},
        {PCURVE_BEZIER, 3, 4, 'z', {0, 0, 0, 1, 1, 1}, 1.0},
        {PCURVE_UNIFORM, 1, 5, 's', {0, 1, 2, 3, 4}, 4.0},
    };
    for (const Case& c : cases) {
        pcurve* p = create_pcurve(c.mode, c.degree, c.npoints, &CUBIC_POINTS[0][0]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->type, GCO_PCURVE);
        EXPECT_EQ(p->form, c.form);
        EXPECT_EQ(p->degree, c.degree);
        EXPECT_EQ(p->npoints, c.npoints);
        // The record does not hand over a knot count here, so the length of the expected list
        // decides how many are read.
        std::vector<double> knots(p->knots, p->knots + c.knots.size());
        EXPECT_EQ(knots, c.knots);
        EXPECT_EQ(p->extents[0], 0.0);
        EXPECT_EQ(p->extents[1], c.end);
        EXPECT_EQ(p->trim, 0);
        EXPECT_EQ(p->origin[0], 0.0);
        EXPECT_EQ(p->points[c.npoints - 1][0], CUBIC_POINTS[c.npoints - 1][0]);
        free_pcurve(&p);
        EXPECT_EQ(p, nullptr);
    }
}

TEST(PcurveRecord, NurbsModeTakesEveryField)
{
    const double knots[7] = {0, 0, 0, 0.5, 1, 1, 1};
    const double origin[3] = {10, 20, 30};
    const double extents[2] = {0.25, 0.75};
    // The given extents count only with trim set. Without it 0.25 and 0.75 are ignored and the
    // range is that of the knots, 0 to 1.
    for (int trim : {0, 1}) {
        pcurve* p = create_pcurve(PCURVE_NURBS, 3, 5, &CUBIC_POINTS[0][0], knots, origin, trim, extents, 0, 1, 0, 126, 1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->form, 'n');
        EXPECT_EQ(p->knots[3], 0.5);
        EXPECT_EQ(p->origin[2], 30.0);
        EXPECT_EQ(p->trim, trim);
        EXPECT_EQ(p->extents[0], trim ? 0.25 : 0.0);
        EXPECT_EQ(p->extents[1], trim ? 0.75 : 1.0);
        EXPECT_EQ(p->uniform, 0);
        EXPECT_EQ(p->rational, 1);
        EXPECT_EQ(p->closed, 0);
        EXPECT_EQ(p->iges_type, 126);
        EXPECT_EQ(p->planar, 1);
        EXPECT_EQ(p->aux, nullptr);
        free_pcurve(&p);
    }
    pcurve* p = nullptr;
    // This mode takes its knots from the caller and does not build them, so a null knot array is
    // error 7 and no record is returned.
    EXPECT_EQ(captured_output([&] {
                  p = create_pcurve(PCURVE_NURBS, 3, 5, &CUBIC_POINTS[0][0], NO_VALUES, origin, 0, extents, 0, 0, 0, 0, 0);
              }),
              gco_error_line(7, "create_pcurve"));
    EXPECT_EQ(p, nullptr);
}

TEST(PcurveRecord, DefaultEmptyAndUnknownModes)
{
    pcurve* d = create_pcurve(-1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->form, 'z');
    EXPECT_EQ(d->degree, 2);
    EXPECT_EQ(d->npoints, 4);
    EXPECT_EQ(d->points[3][1], -1.0);
    EXPECT_EQ(d->points[2][3], 1.0);
    // The default has the Bezier form and points but no knot array, so code that reads knots
    // cannot conclude from the form that they exist.
    EXPECT_EQ(d->knots, nullptr);
    free_pcurve(&d);

    pcurve* u = nullptr;
    // As with points, an unknown mode is reported but still yields a record, an empty one that has
    // to be freed.
    EXPECT_EQ(captured_output([&] { u = create_pcurve(703); }), gco_error_line(2, "create_pcurve"));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->type, GCO_PCURVE);
    EXPECT_EQ(u->form, 0);
    EXPECT_EQ(u->points, nullptr);
    free_pcurve(&u);
}

TEST(PcurveRecord, CopyRebuildsUniformKnotsAndDropsTheCache)
{
    pcurve* s = create_pcurve(PCURVE_UNIFORM, 3, 5, &CUBIC_POINTS[0][0]);
    // The uniform knots for degree 3 and five points have 1 at this place. Finding 1.0 in the copy
    // shows that knots are built again from degree and point count, so edits to them do not
    // survive copying.
    s->knots[3] = 1.7;   // changed after creation
    // Allocated with gco_calloc because free_pcurve releases the attached cache together with the
    // curve.
    s->aux = static_cast<pcurve_aux*>(gco_calloc(1, sizeof(pcurve_aux)));
    pcurve* c = copy_pcurve(&s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->knots[3], 1.0);
    EXPECT_EQ(c->aux, nullptr);
    EXPECT_EQ(c->points[1][1], 2.0);
    free_pcurve(&c);
    free_pcurve(&s);

    const double knots[7] = {0, 0, 0, 0.5, 1, 1, 1};
    const double origin[3] = {1, 2, 3};
    const double extents[2] = {0.1, 0.9};
    pcurve* n = create_pcurve(PCURVE_NURBS, 3, 5, &CUBIC_POINTS[0][0], knots, origin, 1, extents, 1, 1, 1, 2, 1);
    pcurve* nc = copy_pcurve(&n);
    ASSERT_NE(nc, nullptr);
    // These knots cannot be derived from the degree and point count, so they are copied by value
    // into an array of the copy's own.
    EXPECT_NE(nc->knots, n->knots);
    EXPECT_EQ(nc->knots[3], 0.5);
    EXPECT_EQ(nc->extents[1], 0.9);
    EXPECT_EQ(nc->origin[1], 2.0);
    EXPECT_EQ(nc->closed, 1);
    EXPECT_EQ(nc->iges_type, 2);
    free_pcurve(&nc);

    // A form letter that is not known stops the copy with error 4, as for conics, but the record
    // can still be freed.
    n->form = 'x';
    EXPECT_EQ(captured_output([&] { EXPECT_EQ(copy_pcurve(&n), nullptr); }), gco_error_line(4, "copy_pcurve"));
    free_pcurve(&n);

    pcurve* empty = create_pcurve(0);
    // An empty curve is copied as an empty curve; the missing point array is no error.
    pcurve* empty_copy = copy_pcurve(&empty);
    ASSERT_NE(empty_copy, nullptr);
    EXPECT_EQ(empty_copy->points, nullptr);
    free_pcurve(&empty);
    free_pcurve(&empty_copy);
}

// A copy of a uniform or Bezier curve lies where the curve lies: its weights flag and origin
// are kept while its knots and extents are rebuilt.
TEST(PcurveRecord, CopyOfUniformAndBezierFormsKeepsWeightsFlagAndOrigin)
{
    struct Case {
        int mode;
        int rational;
        double origin[3];
    };
    // The flag and the origin vary independently: the last case has the flag at 0 with an origin
    // that is not zero, so neither can be kept merely as a consequence of the other.
    const Case cases[] = {
        {PCURVE_UNIFORM, 1, {1500.0, -2.5, 7.0}},
        {PCURVE_BEZIER, 1, {-3.0, 4000.0, 0.25}},
        {PCURVE_UNIFORM, 0, {0.0, 0.0, -9.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        pcurve* p = create_pcurve(c.mode, 3, 4, &CUBIC_POINTS[0][0]);
        ASSERT_NE(p, nullptr);
        // The uniform and Bezier modes are called without a weights flag or origin, so both are
        // set on the finished record.
        p->rational = static_cast<int16_t>(c.rational);
        for (int k = 0; k < 3; k++) p->origin[k] = c.origin[k];
        p->knots[1] = 9.0;   // changed after creation: the copy rebuilds it
        pcurve* q = copy_pcurve(&p);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->form, p->form);
        EXPECT_EQ(q->rational, c.rational);
        for (int k = 0; k < 3; k++) EXPECT_EQ(q->origin[k], c.origin[k]);
        // Degree 3 repeats the first knot three times, so index 1 has to be 0 again.
        EXPECT_EQ(q->knots[1], 0.0);
        free_pcurve(&q);
        free_pcurve(&p);
    }
}

TEST(PcurveRecord, FreeReleasesTheSampleCacheWithASharedParameterArray)
{
    pcurve* p = create_pcurve(PCURVE_UNIFORM, 3, 5, &CUBIC_POINTS[0][0]);
    pcurve_aux* aux = static_cast<pcurve_aux*>(gco_calloc(1, sizeof(pcurve_aux)));
    aux->nvalues = 3;
    aux->values = static_cast<double*>(gco_calloc(3, sizeof(double)));
    aux->mults = static_cast<int32_t*>(gco_calloc(3, sizeof(int32_t)));
    aux->nsamples = 3;
    aux->params = aux->values;   // the same array named twice is freed once
    aux->samples = static_cast<double*>(gco_calloc(18, sizeof(double)));
    p->aux = aux;
    // Success here is the absence of a crash: releasing the shared array through values and again
    // through params would be a double free.
    free_pcurve(&p);
    EXPECT_EQ(p, nullptr);

    pcurve_aux* none = nullptr;
    // A curve without a cache is normal, so both kinds of null are accepted here.
    free_pcurve_aux(&none);
    free_pcurve_aux(nullptr);
}

// ---------------------------------------------------------------- generator

TEST(GeneratorRecord, HoldsAPrivateCopyOfEachCurveType)
{
    point* pt = create_point(POINT_XYZ, 1.0, 2.0, 3.0);
    conic* cn = create_conic(-1);
    string* st = create_string(-1);
    pcurve* pc = create_pcurve(-1);
    psurface* ps = create_psurface(-1);
    struct Case { int type; void* address; };
    // The curve types have unrelated pointer types, so each row stores the address of a pointer as
    // void*, which is also what create_generator takes.
    Case cases[] = {{GCO_POINT, &pt}, {GCO_CONIC, &cn}, {GCO_STRING, &st}, {GCO_PCURVE, &pc}, {GCO_PSURFACE, &ps}};
    for (const Case& c : cases) {
        generator* g = create_generator(GENERATOR_COPY, c.type, c.address);
        ASSERT_NE(g, nullptr) << c.type;
        EXPECT_EQ(g->type, GCO_GENERATOR_CODE);
        EXPECT_EQ(g->curve_type, c.type);
        EXPECT_NE(g->curve, nullptr);
        // Reads the curve pointer back through its stored address; the generator must hold another
        // object than the source.
        EXPECT_NE(g->curve, *static_cast<void**>(c.address));
        generator* copy = copy_generator(&g);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->curve_type, c.type);
        EXPECT_NE(copy->curve, g->curve);
        // The generator is freed before its copy. If the two shared a curve, the second call would
        // release it again.
        free_generator(&g);
        free_generator(&copy);
        EXPECT_EQ(g, nullptr);
    }
    // The generators took copies, so the sources still belong to the test.
    free_point(&pt);
    free_conic(&cn);
    free_string(&st);
    free_pcurve(&pc);
    free_psurface(&ps);
}

TEST(GeneratorRecord, ModesAndErrors)
{
    generator* empty = create_generator(0, 0, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->curve_type, 0);
    EXPECT_EQ(empty->curve, nullptr);
    free_generator(&empty);

    // The default is a generator around a point at the origin; the type 0 passed beside the mode
    // plays no part.
    generator* d = create_generator(-1, 0, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->curve_type, GCO_POINT);
    EXPECT_EQ(static_cast<point*>(d->curve)->x, 0.0);
    free_generator(&d);

    point* pt = create_point(0);
    generator* g = reinterpret_cast<generator*>(1);
    // Code 2 covers both a record type that cannot be a generator curve and, below, an unknown
    // mode. Both return null, unlike the point and pcurve creators.
    EXPECT_EQ(captured_output([&] { g = create_generator(GENERATOR_COPY, GCO_TEXT, &pt); }),
              gco_error_line(2, "create_generator"));
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(captured_output([&] { g = create_generator(1201, GCO_POINT, &pt); }), gco_error_line(2, "create_generator"));
    EXPECT_EQ(g, nullptr);
    free_point(&pt);

    point* missing = nullptr;
    // The curve copy fails first and reports under its own name, then create_generator adds its
    // line. The order of the two expected lines is the order of the calls.
    EXPECT_EQ(captured_output([&] { g = create_generator(GENERATOR_COPY, GCO_POINT, &missing); }),
              gco_error_line(1, "qn_copy_point") + gco_error_line(1, "create_generator"));
    EXPECT_EQ(g, nullptr);

    generator* none = nullptr;
    EXPECT_EQ(captured_output([&] { EXPECT_EQ(copy_generator(&none), nullptr); }), gco_error_line(1, "copy_generator"));
    EXPECT_EQ(captured_output([&] { free_generator(&none); }), gco_error_line(1, "free_generator"));

    generator* odd = create_generator(0, 0, nullptr);
    // With type 4 and no curve the copy is refused with the code used for a missing record,
    // whereas freeing the generator still works.
    odd->curve_type = 4;
    EXPECT_EQ(captured_output([&] { EXPECT_EQ(copy_generator(&odd), nullptr); }), gco_error_line(1, "copy_generator"));
    free_generator(&odd);
}

// ---------------------------------------------------------------- allocation failures

TEST(CurveRecordAllocation, EveryCreateAndCopyPathSurvivesAFailedAllocation)
{
    const double xyz[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double knots[7] = {0, 0, 0, 0.5, 1, 1, 1};
    const double origin[3] = {0, 0, 0};
    const double extents[2] = {0, 1};
    // The free functions want the address of a pointer, while each release function receives the
    // record by value; these wrappers bridge the two.
    auto release_point = [](point* p) { free_point(&p); };
    auto release_conic = [](conic* c) { free_conic(&c); };
    auto release_string = [](string* s) { free_string(&s); };
    auto release_pcurve = [](pcurve* p) { free_pcurve(&p); };
    auto release_generator = [](generator* g) { free_generator(&g); };

    exercise_allocation_failures([&] { return create_point(POINT_ARRAY, xyz); }, release_point);
    point* pt = create_point(0);
    exercise_allocation_failures([&] { return qn_copy_point(&pt); }, release_point);
    exercise_allocation_failures([&] { return create_conic(CONIC_ARC, xyz, 1.0, 0.0, 1.0, identity); }, release_conic);
    conic* cn = create_conic(-1);
    exercise_allocation_failures([&] { return copy_conic(&cn); }, release_conic);
    exercise_allocation_failures(
        [&] {
            // Three sections are built so that a failure can also strike when earlier sections
            // already exist and have to be released. The segment operation reads only the first
            // six of the nine values.
            return create_string(STRING_OP_POINTS, 2, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, STRING_OP_ARRAY, 3, xyz,
                                 STRING_OP_SEGMENT_ARRAY, xyz, STRING_OP_END);
        },
        release_string);
    exercise_allocation_failures([&] { return create_string(-1); }, release_string);
    string* st = create_string(STRING_OP_ARRAY, 3, xyz, STRING_OP_ARRAY, 2, xyz, STRING_OP_ARRAY, 1, xyz, STRING_OP_END);
    exercise_allocation_failures([&] { return copy_string(&st); }, release_string);
    exercise_allocation_failures([&] { return create_pcurve(PCURVE_UNIFORM, 3, 5, &CUBIC_POINTS[0][0]); }, release_pcurve);
    exercise_allocation_failures([&] { return create_pcurve(-1); }, release_pcurve);
    pcurve* pc = create_pcurve(PCURVE_NURBS, 3, 5, &CUBIC_POINTS[0][0], knots, origin, 0, extents, 0, 0, 0, 0, 0);
    exercise_allocation_failures([&] { return copy_pcurve(&pc); }, release_pcurve);
    exercise_allocation_failures([&] { return create_generator(-1, 0, nullptr); }, release_generator);
    // A generator needs memory for itself and for the curve inside it, so a failure can come
    // between the two.
    exercise_allocation_failures([&] { return create_generator(GENERATOR_COPY, GCO_STRING, &st); }, release_generator);
    generator* g = create_generator(GENERATOR_COPY, GCO_PCURVE, &pc);
    exercise_allocation_failures([&] { return copy_generator(&g); }, release_generator);

    // A failed append leaves the string as it was.
    gco_fail_alloc_after(0);
    // With 0 the very next allocation fails, which is the one the append asks for first.
    std::string out = captured_output([&] { modify_string(&st, STRING_MODIFY_APPEND, 3, xyz); });
    // Switched off before anything else runs, since the comparisons below allocate too and must
    // not be caught by the forced failure.
    gco_fail_alloc_after(-1);
    EXPECT_EQ(out, gco_error_line(6, "modify_string"));
    EXPECT_EQ(st->nsections, 3);

    free_generator(&g);
    free_point(&pt);
    free_conic(&cn);
    free_string(&st);
    free_pcurve(&pc);
}
