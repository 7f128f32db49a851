/*
 * Exercises creating, copying and freeing the surface records: parametric patches, swept, revolved
 * and ruled surfaces, planes and analytic primitives. A create function takes a mode first; the
 * tests read the fields back, then copy the record and compare pointers to prove that nested
 * arrays and curves are duplicated. Frees take the address of the record pointer and are expected
 * to leave it null. Error paths run inside captured_output, whose text is compared with
 * gco_error_line for an error number and a function name. Records are released by hand, so one
 * added to a test needs its own free call.
 */
#include "model/surface_records.h"
#include "model/gco_alloc.h"
#include "model/gco_block.h"
#include "record_test_support.h"

#include <gtest/gtest.h>
#include <cmath>
#include <string>

// Compares with a tolerance because normalised directions carry rounding error. The pointer may be
// an array field or the first of three adjacent scalars, as with &p->a in the plane test, which
// relies on the normal's components lying next to each other. A failure is reported at a line in
// here, not at the caller.
static void expect_vector(const double* v, double x, double y, double z, double tol = 1e-15)
{
    EXPECT_NEAR(v[0], x, tol);
    EXPECT_NEAR(v[1], y, tol);
    EXPECT_NEAR(v[2], z, tol);
}

// Gives a missing array argument the type const double*, the same as the array it stands in for; a
// bare nullptr would have its own type.
static const double* const NO_VALUES = nullptr;

static double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// ---------------------------------------------------------------- psurface

static const double PATCH[2][3][4] = {{{0, 0, 0, 1}, {1, 0, 1, 1}, {2, 0, 0, 1}},
                                      {{0, 1, 0, 1}, {1, 1, 1, 2}, {2, 1, 0, 1}}};

TEST(PsurfaceRecord, RowsPointIntoOneBlock)
{
    // The patch goes in as a flat run of 2 x 3 x 4 = 24 doubles. The numbers 2, 1, 3, 2 mean
    // degree 2 in u, degree 1 in v, 3 columns and 2 rows.
    psurface* s = create_psurface(PSURFACE_UNIFORM, 2, 1, 3, 2, &PATCH[0][0][0], 7.5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, GCO_PSURFACE);
    EXPECT_EQ(s->form, 's');
    EXPECT_EQ(s->degree_u, 2);
    EXPECT_EQ(s->degree_v, 1);
    EXPECT_EQ(s->ncols, 3);
    EXPECT_EQ(s->nrows, 2);
    EXPECT_EQ(s->spare_value, 7.5);
    // The row pointers address one contiguous run of points, so row 1 starts ncols = 3 entries
    // after row 0.
    EXPECT_EQ(s->rows[1], s->rows[0] + 3);
    // The only 2 in the fourth place of PATCH sits at row 1, column 1. The next check reads the
    // raised z at row 0, column 1, which would be 0 if rows and columns were exchanged.
    EXPECT_EQ(s->rows[1][1][3], 2.0);
    EXPECT_EQ(s->rows[0][1][2], 1.0);
    // The uniform form carries no knots, so code that reads them has to check the form or the
    // pointers first.
    EXPECT_EQ(s->uknots, nullptr);
    EXPECT_EQ(s->vknots, nullptr);
    EXPECT_EQ(s->work_flags[0], 0);
    free_psurface(&s);
    EXPECT_EQ(s, nullptr);
}

TEST(PsurfaceRecord, NurbsModeAndCopies)
{
    const double uknots[4] = {0, 0, 1, 1};
    const double vknots[2] = {0, 1};
    const double origin[3] = {5, 6, 7};
    // The flags after the origin alternate between 1 and 0, so a field filled from a neighbouring
    // argument would not read back as 1.
    psurface* s = create_psurface(PSURFACE_NURBS, 2, 1, 3, 2, &PATCH[0][0][0], 0.0, uknots, vknots, origin, 1, 0, 1, 0,
                                  1, 128, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->form, 'n');
    EXPECT_EQ(s->uknots[2], 1.0);
    EXPECT_EQ(s->vknots[1], 1.0);
    EXPECT_EQ(s->origin[2], 7.0);
    EXPECT_EQ(s->uniform_u, 1);
    EXPECT_EQ(s->rational, 1);
    EXPECT_EQ(s->vclosed, 1);
    EXPECT_EQ(s->iges_type, 128);
    // The working flags are not create arguments. They are set by hand, one of them negative, so
    // that the copy has something other than zero to carry over.
    s->work_flags[0] = 9;
    s->work_flags[2] = -3;

    psurface* c = copy_psurface(&s);
    ASSERT_NE(c, nullptr);
    // Different pointers with equal values show that the copy owns its points and knots. That is
    // what allows c to be freed first while s stays valid.
    EXPECT_NE(c->rows[0], s->rows[0]);
    EXPECT_EQ(c->rows[1][1][3], 2.0);
    EXPECT_NE(c->uknots, s->uknots);
    EXPECT_EQ(c->uknots[3], 1.0);
    EXPECT_EQ(c->origin[0], 5.0);
    EXPECT_EQ(c->iges_type, 128);
    EXPECT_EQ(c->work_flags[0], 9);
    EXPECT_EQ(c->work_flags[2], -3);
    free_psurface(&c);
    free_psurface(&s);

    psurface* u = create_psurface(PSURFACE_UNIFORM, 2, 1, 3, 2, &PATCH[0][0][0], 1.25);
    psurface* uc = copy_psurface(&u);
    ASSERT_NE(uc, nullptr);
    EXPECT_EQ(uc->form, 's');
    EXPECT_EQ(uc->uknots, nullptr);
    EXPECT_EQ(uc->spare_value, 1.25);
    free_psurface(&uc);
    // The copy depends on the form letter: one it does not recognise gives error 4 and a null
    // result. The source is left alone and is still freed in the normal way.
    u->form = 'k';
    EXPECT_EQ(captured_output([&] { EXPECT_EQ(copy_psurface(&u), nullptr); }), gco_error_line(4, "copy_psurface"));
    free_psurface(&u);
}

// A copy of a uniform or Bezier surface lies where the surface lies: its weights flag and
// origin are kept, and it still has no knots.
TEST(PsurfaceRecord, CopyOfUniformAndBezierFormsKeepsWeightsFlagAndOrigin)
{
    struct Case {
        int mode;
        int rational;
        double origin[3];
    };
    // The last case clears the flag but keeps a non-zero origin, so a copy that always set the
    // flag, or tied the origin to it, would fail.
    const Case cases[] = {
        {PSURFACE_UNIFORM, 1, {2500.0, -1.5, 3.0}},
        {PSURFACE_BEZIER, 1, {0.5, -7000.0, 12.0}},
        {PSURFACE_BEZIER, 0, {0.0, 1.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        psurface* s = create_psurface(c.mode, 2, 1, 3, 2, &PATCH[0][0][0], 0.0);
        ASSERT_NE(s, nullptr);
        // The create call above passes neither the flag nor the origin, so both are written
        // straight into the record before copying.
        s->rational = static_cast<int16_t>(c.rational);
        for (int k = 0; k < 3; k++) s->origin[k] = c.origin[k];
        psurface* q = copy_psurface(&s);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->form, s->form);
        EXPECT_EQ(q->rational, c.rational);
        for (int k = 0; k < 3; k++) EXPECT_EQ(q->origin[k], c.origin[k]);
        EXPECT_EQ(q->uknots, nullptr);
        free_psurface(&q);
        free_psurface(&s);
    }
}

TEST(PsurfaceRecord, DefaultEmptyUnknownAndMissingArguments)
{
    // Mode -1 builds a ready-made patch, cubic in u and linear in v. The counts are the smallest
    // for those degrees: 3 + 1 = 4 columns and 1 + 1 = 2 rows.
    psurface* d = create_psurface(-1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->form, 'z');
    EXPECT_EQ(d->degree_u, 3);
    EXPECT_EQ(d->degree_v, 1);
    EXPECT_EQ(d->ncols, 4);
    EXPECT_EQ(d->nrows, 2);
    EXPECT_EQ(d->rows[1][3][1], -1.0);
    EXPECT_EQ(d->rows[1][3][2], 1.0);
    EXPECT_EQ(d->rows[0][3][2], 0.0);
    free_psurface(&d);

    // Mode 0 gives a record without points. Copying it has to succeed and keep rows null rather
    // than treat the missing array as an error.
    psurface* e = create_psurface(0);
    psurface* ec = copy_psurface(&e);
    ASSERT_NE(ec, nullptr);
    EXPECT_EQ(ec->rows, nullptr);
    free_psurface(&e);
    free_psurface(&ec);

    psurface* u = nullptr;
    // An unknown mode reports error 2 but still returns a record, with form 0, so the caller has
    // to free it even after an error.
    EXPECT_EQ(captured_output([&] { u = create_psurface(803); }), gco_error_line(2, "create_psurface"));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->form, 0);
    free_psurface(&u);

    // A missing point array is handled differently from an unknown mode: error 7 is reported and
    // the result is null, which leaves nothing to free.
    EXPECT_EQ(captured_output([&] { u = create_psurface(PSURFACE_BEZIER, 1, 1, 2, 2, NO_VALUES, 0.0); }),
              gco_error_line(7, "create_psurface"));
    EXPECT_EQ(u, nullptr);
}

// A cache as the evaluators build it for n distinct knots: n samples (the knots) or
// 2n - 1 samples (the knots with the span midpoints between them).
static psurface_aux* make_cache(int n, bool interleaved)
{
    // Everything in the cache comes from gco_calloc, because ownership passes to the surface once
    // it is stored in aux and free_psurface releases it. Zeroed memory also matters: the curve
    // slots skipped below must read as null.
    psurface_aux* aux = static_cast<psurface_aux*>(gco_calloc(1, sizeof(psurface_aux)));
    const int samples = interleaved ? 2 * n - 1 : n;
    aux->nu = aux->nv = n;
    // The sample count can exceed the knot count. For n = 4 interleaved there are 7 samples, so a
    // release loop that ran to nu would stop after 4 of the 7 curve slots.
    aux->nusamples = aux->nvsamples = samples;
    aux->uvalues = static_cast<double*>(gco_calloc(n, sizeof(double)));
    aux->vvalues = static_cast<double*>(gco_calloc(n, sizeof(double)));
    aux->umults = static_cast<int32_t*>(gco_calloc(n, sizeof(int32_t)));
    aux->vmults = static_cast<int32_t*>(gco_calloc(n, sizeof(int32_t)));
    aux->usamples = static_cast<double*>(gco_calloc(samples, sizeof(double)));
    aux->vsamples = static_cast<double*>(gco_calloc(samples, sizeof(double)));
    aux->ucurves = static_cast<pcurve**>(gco_calloc(samples, sizeof(pcurve*)));
    aux->vcurves = static_cast<pcurve**>(gco_calloc(samples, sizeof(pcurve*)));
    for (int i = 0; i < n; i++) aux->uvalues[i] = aux->vvalues[i] = i;
    for (int i = 0; i < samples; i++) {
        // For n = 4 the interleaved samples are 0, 0.5, 1 and so on up to 3, so the even entries
        // fall on the knots 0 to 3. Otherwise the sample is the knot itself.
        aux->usamples[i] = aux->vsamples[i] = interleaved ? 0.5 * i : i;
        // Leaves slot 1 empty among 4 samples, and slots 1 and 4 among 7. Release must step over a
        // null entry instead of taking it for the end of the list.
        if (i % 3 != 1) aux->ucurves[i] = create_pcurve(-1);   // some entries left empty
        aux->vcurves[i] = create_pcurve(-1);
    }
    return aux;
}

TEST(PsurfaceRecord, FreeReleasesEveryCachedIsoCurve)
{
    // LeakSanitizer fails the run if the stored iso-curve count misses any curve.
    for (bool interleaved : {false, true}) {
        psurface* s = create_psurface(-1);
        s->aux = make_cache(4, interleaved);
        free_psurface(&s);
        EXPECT_EQ(s, nullptr);
    }
    // A null cache is accepted. Nothing is compared here; getting past the call is the check.
    psurface_aux* none = nullptr;
    free_psurface_aux(&none);
}

// ---------------------------------------------------------------- swept and ruled surfaces

TEST(TcylinderRecord, ModesCopyAndFree)
{
    tcylinder* d = create_tcylinder(-1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, GCO_TCYLINDER);
    EXPECT_EQ(d->low_bound, 0.0);
    EXPECT_EQ(d->high_bound, 1.0);
    ASSERT_NE(d->directrix, nullptr);
    // The curve is held as a type tag and an untyped pointer, so the tag decides which cast is
    // valid. ASSERT stops the test before a wrong cast could read unrelated memory.
    ASSERT_EQ(d->directrix->curve_type, GCO_STRING);
    const string* sweep = static_cast<const string*>(d->directrix->curve);
    EXPECT_EQ(sweep->sections[0].points[1][2], 1.0);
    ASSERT_EQ(d->generator->curve_type, GCO_CONIC);
    EXPECT_EQ(static_cast<const conic*>(d->generator->curve)->form, 'a');

    tcylinder* c = copy_tcylinder(&d);
    ASSERT_NE(c, nullptr);
    // Comparing the inner curve pointers shows a deep copy; a copy that shared the curve would
    // have it freed twice at the end of the test.
    EXPECT_NE(c->generator->curve, d->generator->curve);
    EXPECT_EQ(c->generator->curve_type, GCO_CONIC);
    EXPECT_EQ(static_cast<const string*>(c->directrix->curve)->sections[0].points[1][2], 1.0);

    // Bounds and curves from arguments.
    pcurve* profile = create_pcurve(-1);
    string* line = create_string(STRING_OP_SEGMENT, 0.0, 0.0, 0.0, 0.0, 0.0, 5.0, STRING_OP_END);
    // Each curve is passed as a type tag and the address of its pointer as void*. The last pair
    // becomes the generator and is duplicated, so line and profile still belong to the test and
    // are freed at its end.
    tcylinder* t = create_tcylinder(TCYLINDER_CURVES, -1.0, 4.0, GCO_STRING, static_cast<void*>(&line), GCO_PCURVE, static_cast<void*>(&profile));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->low_bound, -1.0);
    EXPECT_EQ(t->high_bound, 4.0);
    EXPECT_EQ(t->generator->curve_type, GCO_PCURVE);
    EXPECT_NE(t->generator->curve, profile);
    // Attaches a cache by hand so that the free has nested arrays to release: for a count of 2,
    // there are 2 parameters and 6 doubles of points, three for each.
    t->aux = static_cast<tcylinder_aux*>(gco_calloc(1, sizeof(tcylinder_aux)));
    t->aux->count = 2;
    t->aux->parameters = static_cast<double*>(gco_calloc(2, sizeof(double)));
    t->aux->points = static_cast<double*>(gco_calloc(6, sizeof(double)));
    free_tcylinder(&t);
    EXPECT_EQ(t, nullptr);

    // A curve type outside the generator types is refused; the partly filled record returns.
    EXPECT_EQ(captured_output([&] { t = create_tcylinder(TCYLINDER_CURVES, 2.0, 3.0, GCO_TEXT, static_cast<void*>(&line), GCO_PCURVE, static_cast<void*>(&profile)); }),
              gco_error_line(2, "create_tcylinder"));
    // The bounds were stored before the curve type was refused: low_bound already holds 2 while
    // generator is still null. The caller owns this partial record and must free it.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->low_bound, 2.0);
    EXPECT_EQ(t->generator, nullptr);
    free_tcylinder(&t);

    tcylinder* empty = create_tcylinder(0);
    tcylinder* empty_copy = copy_tcylinder(&empty);
    ASSERT_NE(empty_copy, nullptr);
    EXPECT_EQ(empty_copy->directrix, nullptr);
    EXPECT_EQ(empty_copy->high_bound, 1.0);
    EXPECT_EQ(captured_output([&] { free_tcylinder(&empty); }), "");
    free_tcylinder(&empty_copy);
    // The free above left the pointer null, so this second call is given no record and reports
    // error 1.
    EXPECT_EQ(captured_output([&] { free_tcylinder(&empty); }), gco_error_line(1, "free_tcylinder"));

    free_tcylinder(&d);
    free_tcylinder(&c);
    free_pcurve(&profile);
    free_string(&line);
}

TEST(SrevolutionRecord, ModesCopyAndFree)
{
    srevolution* d = create_srevolution(-1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, GCO_SREVOLUTION);
    EXPECT_EQ(d->start_angle, 0.0);
    // This is 2 pi, so the default surface makes a full turn. The comparison is exact because the
    // value is stored, not computed from others.
    EXPECT_EQ(d->end_angle, 6.283185307179586);
    EXPECT_EQ(d->axis->sections[0].points[1][1], 1.0);
    ASSERT_EQ(d->generator->curve_type, GCO_STRING);
    EXPECT_EQ(static_cast<const string*>(d->generator->curve)->sections[0].points[1][0], 1.0);

    srevolution* c = copy_srevolution(&d);
    ASSERT_NE(c, nullptr);
    // The axis is a string record of its own, so the copy has two nested objects to duplicate: the
    // axis and the curve inside the generator.
    EXPECT_NE(c->axis, d->axis);
    EXPECT_NE(c->generator->curve, d->generator->curve);
    EXPECT_EQ(c->end_angle, d->end_angle);

    // Free releases the circle cache.
    c->aux = static_cast<srevolution_aux*>(gco_calloc(1, sizeof(srevolution_aux)));
    c->aux->count = 3;
    c->aux->parameters = static_cast<double*>(gco_calloc(3, sizeof(double)));
    c->aux->circles = static_cast<conic**>(gco_calloc(3, sizeof(conic*)));
    // Slot 1 of the three stays null, so the release has to visit all count entries and pass over
    // the gap to reach slot 2.
    c->aux->circles[0] = create_conic(-1);
    c->aux->circles[2] = create_conic(-1);
    free_srevolution(&c);
    EXPECT_EQ(c, nullptr);

    srevolution* e = nullptr;
    EXPECT_EQ(captured_output([&] { e = create_srevolution(1301); }), gco_error_line(2, "create_srevolution"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->axis, nullptr);
    // The record left by an unknown mode has neither axis nor generator, and copying it must cope
    // with both being null.
    srevolution* ec = copy_srevolution(&e);
    ASSERT_NE(ec, nullptr);
    EXPECT_EQ(ec->generator, nullptr);
    free_srevolution(&e);
    free_srevolution(&ec);

    // A missing axis is refused.
    string* no_axis = nullptr;
    // Two messages are expected in this order: copy_string rejects the null axis, then
    // create_srevolution reports its own failure. Here the result is null, unlike the record
    // returned for an unknown mode.
    EXPECT_EQ(captured_output([&] { e = create_srevolution(SREVOLUTION_CURVES, 0.0, 1.0, &no_axis, &d->generator); }),
              gco_error_line(1, "copy_string") + gco_error_line(1, "create_srevolution"));
    EXPECT_EQ(e, nullptr);
    free_srevolution(&d);
}

TEST(RsurfaceRecord, ModesCopyAndFree)
{
    rsurface* d = create_rsurface(-1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, GCO_RSURFACE);
    EXPECT_EQ(d->jdir, 0);
    EXPECT_EQ(d->vend, 0.0);
    // The four corners do not run along curve 1 first: index 1 is where curve 2 starts and index 2
    // is where curve 1 ends. Code that builds a corner string has to keep this order.
    ASSERT_EQ(d->corner_string->nsections, 1);
    ASSERT_EQ(d->corner_string->sections[0].npoints, 4);
    EXPECT_EQ(d->corner_string->sections[0].points[1][1], 1.0);   // start of curve 2
    EXPECT_EQ(d->corner_string->sections[0].points[2][0], 1.0);   // end of curve 1
    const string* second = static_cast<const string*>(d->curves[1]->curve);
    EXPECT_EQ(second->sections[0].points[0][1], 1.0);

    // The default surface's curves are passed in swapped order. The old second curve starts at y =
    // 1, so finding that value in r->curves[0] shows that the order of the arguments is kept.
    rsurface* r = create_rsurface(RSURFACE_CURVES, 1, 1, 0.5, 2.5, &d->corner_string, &d->curves[1], &d->curves[0]);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->jdir, 1);
    EXPECT_EQ(r->pform, 1);
    EXPECT_EQ(r->vstart, 0.5);
    EXPECT_EQ(r->vend, 2.5);
    EXPECT_EQ(static_cast<const string*>(r->curves[0]->curve)->sections[0].points[0][1], 1.0);

    rsurface* c = copy_rsurface(&r);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->curves[0], r->curves[0]);
    EXPECT_EQ(c->vend, 2.5);
    EXPECT_EQ(c->jdir, 1);

    rsurface* z = nullptr;
    EXPECT_EQ(captured_output([&] { z = create_rsurface(99); }), gco_error_line(2, "create_rsurface"));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->curves, nullptr);
    // With curves null there is nothing nested to duplicate, yet the copy must still return a
    // record.
    rsurface* zc = copy_rsurface(&z);
    ASSERT_NE(zc, nullptr);
    free_rsurface(&z);
    free_rsurface(&zc);

    free_rsurface(&d);
    free_rsurface(&r);
    free_rsurface(&c);
    EXPECT_EQ(c, nullptr);
}

// ---------------------------------------------------------------- plane

TEST(PlaneRecord, DefaultPlane)
{
    // For planes, mode 0 is not an empty record: it gives the same z = 0 plane as mode -1, with x
    // and y as its in-plane directions.
    for (int mode : {0, -1}) {
        plane* p = create_plane(mode);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->type, GCO_PLANE);
        expect_vector(&p->a, 0, 0, 1);
        EXPECT_EQ(p->d, 0.0);
        expect_vector(p->uvec, 1, 0, 0);
        expect_vector(p->vvec, 0, 1, 0);
        // The plane keeps its vectors inside the record and has no nested arrays, so the generic
        // flat free is enough.
        free_flat_record(&p);
        EXPECT_EQ(p, nullptr);
    }
    plane* p = nullptr;
    EXPECT_EQ(captured_output([&] { p = create_plane(2501); }), gco_error_line(2, "create_plane"));
    ASSERT_NE(p, nullptr);
    // Even after an unknown mode the plane has its default normal, so the record returned is
    // usable and not just zeroed.
    EXPECT_EQ(p->c, 1.0);
    free_flat_record(&p);
}

TEST(PlaneRecord, FrameRepair)
{
    struct Case {
        const char* name;
        double n[3], u[3], v[3];
        double want_u[3], want_v[3];
    };
    const double r = 1 / std::sqrt(2.0);
    // A direction counts as bad when it is zero or tiny, such as the one of length 1e-6. In the
    // third case n x u = (0, 0, 2) x (1, 1, 0) = (-2, 2, 0), which normalises to (-r, r, 0). The
    // first case has v parallel to the normal and keeps it: two good directions are not checked
    // against the normal.
    const Case cases[] = {
        {"both good are only normalised", {0, 0, 1}, {3, 0, 0}, {0, 0, 2}, {1, 0, 0}, {0, 0, 1}},
        {"bad u from v x n", {0, 0, 1}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
        {"bad v from n x u", {0, 0, 2}, {1, 1, 0}, {1e-6, 0, 0}, {r, r, 0}, {-r, r, 0}},
        {"both bad, x axis works", {0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"both bad, y axis after x fails", {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    const double org[3] = {1, 2, 3};
    for (const Case& c : cases) {
        plane* p = create_plane(PLANE_FRAME, c.n[0], c.n[1], c.n[2], -7.0, org, c.u, c.v);
        ASSERT_NE(p, nullptr) << c.name;
        expect_vector(p->uvec, c.want_u[0], c.want_u[1], c.want_u[2]);
        expect_vector(p->vvec, c.want_v[0], c.want_v[1], c.want_v[2]);
        // The normal and constant stay as passed.
        EXPECT_EQ(p->a, c.n[0]) << c.name;
        // The third case has a normal of length 2, so this would read 1 if the repair also
        // normalised the normal.
        EXPECT_EQ(p->c, c.n[2]) << c.name;
        EXPECT_EQ(p->d, -7.0);
        EXPECT_EQ(p->org[2], 3.0);
        plane* q = copy_plane(&p);
        ASSERT_NE(q, nullptr);
        expect_vector(q->vvec, c.want_v[0], c.want_v[1], c.want_v[2]);
        free_flat_record(&p);
        free_flat_record(&q);
    }
}

TEST(PlaneRecord, UnrepairableFramesAreRefused)
{
    const double zero[3] = {0, 0, 0};
    const double x[3] = {1, 0, 0};
    // Starts non-null, so the null checks can pass only through the assignment inside the lambda.
    // The pointer is never dereferenced.
    plane* p = reinterpret_cast<plane*>(1);
    // No normal to repair from.
    EXPECT_EQ(captured_output([&] { p = create_plane(PLANE_FRAME, 0.0, 0.0, 0.0, 0.0, zero, x, zero); }),
              gco_error_line(2, "create_plane"));
    EXPECT_EQ(p, nullptr);
    // The good direction is parallel to the normal.
    EXPECT_EQ(captured_output([&] { p = create_plane(PLANE_FRAME, 1.0, 0.0, 0.0, 0.0, zero, x, zero); }),
              gco_error_line(2, "create_plane"));
    // The missing v would come from n x u, but (1, 0, 0) x (1, 0, 0) is zero and leaves no
    // direction to normalise.
    EXPECT_EQ(p, nullptr);
    // A missing origin gives error 7, which keeps an absent argument apart from error 2, a frame
    // that cannot be repaired.
    EXPECT_EQ(captured_output([&] { p = create_plane(PLANE_FRAME, 1.0, 0.0, 0.0, 0.0, NO_VALUES, x, zero); }),
              gco_error_line(7, "create_plane"));
    EXPECT_EQ(p, nullptr);
}

// ---------------------------------------------------------------- analytic primitives

TEST(PrimitiveRecords, CylinderAndConeKeepTheAxis)
{
    const double point[3] = {1, 2, 3};
    const double axis[3] = {0, 0, 2};
    const double ref[3] = {1, 0, 5};   // not normal to the axis
    // The arguments run point, reference, axis, but here the axis leads: it is only normalised,
    // and the reference loses its part along it. (1, 0, 5) minus 5 times (0, 0, 1) leaves (1, 0,
    // 0).
    cylinder* c = create_cylinder(CYLINDER_FULL, 2.5, point, ref, axis);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, GCO_CYLINDER);
    EXPECT_EQ(c->radius, 2.5);
    expect_vector(c->axis, 0, 0, 1);
    expect_vector(c->ref_axis, 1, 0, 0);
    expect_vector(c->point, 1, 2, 3);

    // Neither vector lies along a coordinate axis, so the projection is really tested. The part of
    // (1, 0, 1) along the unit axis has length r, and r times (r, r, 0) is (1/2, 1/2, 0), which is
    // taken away.
    const double tilted_axis[3] = {1, 1, 0};
    const double tilted_ref[3] = {1, 0, 1};
    cone* k = create_cone(CONE_FULL, 1.0, 0.3, point, tilted_ref, tilted_axis);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->cone_angle, 0.3);
    const double r = 1 / std::sqrt(2.0);
    expect_vector(k->axis, r, r, 0);
    // The part of (1, 0, 1) normal to the axis, made unit: (1/2, -1/2, 1) / sqrt(3/2).
    const double s = 1 / std::sqrt(1.5);
    expect_vector(k->ref_axis, 0.5 * s, -0.5 * s, s);
    EXPECT_NEAR(dot(k->ref_axis, k->axis), 0.0, 1e-15);

    cylinder* cc = copy_cylinder(&c);
    ASSERT_NE(cc, nullptr);
    expect_vector(cc->ref_axis, 1, 0, 0);
    cone* kc = copy_cone(&k);
    ASSERT_NE(kc, nullptr);
    EXPECT_EQ(kc->cone_angle, 0.3);
    free_cylinder(&c);
    free_cylinder(&cc);
    free_cone(&k);
    free_cone(&kc);
    EXPECT_EQ(kc, nullptr);

    // Opposite to the axis still counts as parallel: nothing remains once the part along the axis
    // is removed. The result is null, and no error line is expected.
    const double parallel[3] = {0, 0, -3};
    cylinder* refused = reinterpret_cast<cylinder*>(1);
    EXPECT_EQ(captured_output([&] { refused = create_cylinder(CYLINDER_FULL, 1.0, point, parallel, axis); }), "");
    EXPECT_EQ(refused, nullptr);
}

TEST(PrimitiveRecords, SphereAndTorusKeepTheReferenceAxis)
{
    const double centre[3] = {0, 0, 0};
    const double ref[3] = {0, 3, 0};
    const double axis[3] = {0, 1, 1};   // not normal to the reference axis
    // The roles are reversed for the torus and the sphere: the reference axis is only normalised
    // and the axis gives way. (0, 1, 1) minus its part (0, 1, 0) along the reference leaves (0, 0,
    // 1).
    torus* t = create_torus(TORUS_FULL, 5.0, 1.0, centre, ref, axis);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->major_radius, 5.0);
    EXPECT_EQ(t->minor_radius, 1.0);
    expect_vector(t->ref_axis, 0, 1, 0);
    expect_vector(t->axis, 0, 0, 1);   // tilted normal to the reference axis

    sphere* s = create_sphere(SPHERE_FULL, 2.0, centre, ref, axis);
    ASSERT_NE(s, nullptr);
    expect_vector(s->axis, 0, 0, 1);
    sphere* sc = copy_sphere(&s);
    torus* tc = copy_torus(&t);
    ASSERT_NE(sc, nullptr);
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(sc->radius, 2.0);
    EXPECT_EQ(tc->minor_radius, 1.0);
    free_sphere(&s);
    free_sphere(&sc);
    free_torus(&t);
    free_torus(&tc);
}

TEST(PrimitiveRecords, ShortDefaultAndUnknownModes)
{
    const double point[3] = {4, 5, 6};
    // The short modes take no directions, so the record falls back to z as the axis and x as the
    // reference.
    cylinder* c = create_cylinder(CYLINDER_SHORT, 3.0, point);
    cone* k = create_cone(CONE_SHORT, 3.0, 0.5, point);
    sphere* s = create_sphere(SPHERE_SHORT, 3.0, point);
    torus* t = create_torus(TORUS_SHORT, 3.0, 0.5, point);
    ASSERT_TRUE(c && k && s && t);
    expect_vector(c->axis, 0, 0, 1);
    expect_vector(k->ref_axis, 1, 0, 0);
    expect_vector(s->point, 4, 5, 6);
    EXPECT_EQ(k->cone_angle, 0.5);
    EXPECT_EQ(t->minor_radius, 0.5);
    free_cylinder(&c);
    free_cone(&k);
    free_sphere(&s);
    free_torus(&t);

    c = create_cylinder(-1);
    k = create_cone(-1);
    s = create_sphere(-1);
    t = create_torus(-1);
    ASSERT_TRUE(c && k && s && t);
    EXPECT_EQ(c->radius, 1.0);
    // This is pi / 4, a cone angle of 45 degrees held in radians.
    EXPECT_EQ(k->cone_angle, 0.7853981633974483);
    EXPECT_EQ(s->radius, 1.0);
    EXPECT_EQ(t->minor_radius, 0.1);
    expect_vector(t->axis, 0, 0, 1);
    free_cylinder(&c);
    free_cone(&k);
    free_sphere(&s);
    free_torus(&t);

    // Mode 0 is unknown to create_sphere. The record has its type set but a zero radius and axis,
    // so unlike the plane it has no usable default geometry.
    EXPECT_EQ(captured_output([&] { s = create_sphere(0); }), gco_error_line(2, "create_sphere"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, GCO_SPHERE);
    EXPECT_EQ(s->radius, 0.0);
    EXPECT_EQ(s->axis[2], 0.0);
    free_sphere(&s);
    EXPECT_EQ(captured_output([&] { free_sphere(&s); }), gco_error_line(1, "free_sphere"));
    // t has been null since its free above, so this checks the copy of a null pointer.
    EXPECT_EQ(captured_output([&] { EXPECT_EQ(copy_torus(&t), nullptr); }), gco_error_line(1, "copy_torus"));
}

// ---------------------------------------------------------------- allocation failures

TEST(SurfaceRecordAllocation, EveryCreateAndCopyPathSurvivesAFailedAllocation)
{
    const double uknots[4] = {0, 0, 1, 1};
    const double vknots[2] = {0, 1};
    const double origin[3] = {0, 0, 0};
    const double x[3] = {1, 0, 0}, z[3] = {0, 0, 1};
    // The free functions take the address of a pointer and clear it, while the helper hands over
    // the pointer itself. These lambdas bridge the two, and only their own parameter is cleared.
    auto release_psurface = [](psurface* s) { free_psurface(&s); };
    auto release_tcylinder = [](tcylinder* t) { free_tcylinder(&t); };
    auto release_srevolution = [](srevolution* r) { free_srevolution(&r); };
    auto release_rsurface = [](rsurface* r) { free_rsurface(&r); };
    auto release_plane = [](plane* p) { free_flat_record(&p); };

    exercise_allocation_failures([&] { return create_psurface(-1); }, release_psurface);
    // Sources for copying are built outside the lambda, so only the allocations of the copy are
    // exercised. The NURBS form is used because its knots give the copy more to allocate.
    psurface* n = create_psurface(PSURFACE_NURBS, 2, 1, 3, 2, &PATCH[0][0][0], 0.0, uknots, vknots, origin, 0, 0, 0, 0,
                                  0, 0, 0);
    exercise_allocation_failures([&] { return copy_psurface(&n); }, release_psurface);
    exercise_allocation_failures([&] { return create_tcylinder(-1); }, release_tcylinder);
    tcylinder* t = create_tcylinder(-1);
    exercise_allocation_failures([&] { return copy_tcylinder(&t); }, release_tcylinder);
    exercise_allocation_failures([&] { return create_srevolution(-1); }, release_srevolution);
    srevolution* r = create_srevolution(-1);
    exercise_allocation_failures([&] { return copy_srevolution(&r); }, release_srevolution);
    exercise_allocation_failures([&] { return create_rsurface(-1); }, release_rsurface);
    rsurface* rs = create_rsurface(-1);
    exercise_allocation_failures([&] { return copy_rsurface(&rs); }, release_rsurface);
    exercise_allocation_failures([&] { return create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, origin, x, z); },
                                 release_plane);
    exercise_allocation_failures([&] { return create_torus(-1); }, [](torus* p) { free_torus(&p); });
    cylinder* c = create_cylinder(-1);
    exercise_allocation_failures([&] { return copy_cylinder(&c); }, [](cylinder* p) { free_cylinder(&p); });
    // The copy lambdas hold these sources by reference, so they can be freed only after the last
    // run.
    free_psurface(&n);
    free_tcylinder(&t);
    free_srevolution(&r);
    free_rsurface(&rs);
    free_cylinder(&c);
}
