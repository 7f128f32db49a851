// Create, copy and free routines of the surface records: psurface, tabulated cylinder,
// surface of revolution, ruled surface, plane and the analytic primitives, with the frame
// repairs that keep a plane's directions and a primitive's axes orthonormal.
#include "model/surface_records.h"

#include "model/gco_alloc.h"
#include "model/record_arrays.h"
#include "model/gco_block.h"
#include "model/vector_helpers.h"
#include "model/record_lifecycle.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

// Tolerance of the unit cross products that repair a plane's directions.
static const double PLANE_FRAME_TOL = 1e-6;
// Tolerance of the unit cross products that rebuild an analytic primitive's frame.
static const double PRIMITIVE_FRAME_TOL = 1e-7;
static const double FULL_TURN = 6.283185307179586;
static const double QUARTER_PI = 0.7853981633974483;

// ---------------------------------------------------------------- psurface

static int knot_count(int npoles, int degree)
{
    // This is two fewer than the textbook npoles + degree + 1, so 4 poles of degree 3 have 6
    // knots. Arrays handed to create_psurface must follow the same count, because that many values
    // are copied from them.
    int n = npoles + degree - 1;
    return n > 0 ? n : 0;
}

// The points live in one block that starts at rows[0], and the other rows point into it, so only
// that pointer and the row table are freed. It can also run on a half-built record, since
// std::free accepts null. The pointers are cleared so that no stale address stays behind.
static void free_psurface_members(psurface* s)
{
    if (s->rows) {
        if (s->nrows > 0) std::free(s->rows[0]);
        std::free(s->rows);
    }
    std::free(s->uknots);
    std::free(s->vknots);
    s->rows = nullptr;
    s->uknots = nullptr;
    s->vknots = nullptr;
    free_psurface_aux(&s->aux);
}

// Allocates the row pointers and the point block and copies nrows x ncols points.
static int fill_psurface_rows(psurface* s, const double* points)
{
    const int nrows = s->nrows > 0 ? s->nrows : 0;
    const int ncols = s->ncols > 0 ? s->ncols : 0;
    // At least one pointer is requested even when there are no rows, so that a filled surface has
    // a non-null `rows`; copy_psurface takes a null `rows` to mean an empty surface.
    s->rows = static_cast<double (**)[4]>(gco_calloc(nrows > 0 ? nrows : 1, sizeof(double (*)[4])));
    if (!s->rows) return -1;
    double (*block)[4] = static_cast<double (*)[4]>(gco_malloc(sizeof(double[4]) * nrows * ncols));
    if (!block) {
        std::free(s->rows);
        s->rows = nullptr;
        return -1;
    }
    // The product fits in an int because create_psurface narrows both counts to 16 bits, which
    // keeps it at or below 32767 x 32767 = 1073676289.
    if (nrows * ncols > 0) std::memcpy(block, points, sizeof(double[4]) * nrows * ncols);
    if (nrows == 0) {
        std::free(block);   // no row to hang it on
        return 0;
    }
    // Row i starts ncols points after the row before it: with 4 columns rows[1] is block + 4,
    // which is 16 doubles in. rows[0] is the block itself, and free_psurface_members relies on
    // that.
    for (int i = 0; i < nrows; i++) s->rows[i] = block + i * ncols;
    return 0;
}

// The arguments after `mode` are read in a fixed order that the calls in copy_psurface must match:
// degrees, column and row counts, points, spare value, and for the NURBS mode the knots, the
// origin and seven flags. The compiler cannot check them, so counts must be passed as int and the
// spare value as double.
psurface* create_psurface(int mode, ...)
{
    psurface* s = new_record<psurface>("create_psurface", GCO_PSURFACE);
    if (!s) return nullptr;
    const int16_t m = static_cast<int16_t>(mode);
    int failure = 0;
    va_list ap;
    va_start(ap, mode);
    switch (m) {
    case 0:
        break;
    // The sample patch is cubic in u with four columns and linear in v with two rows. The same
    // four xy positions are used at z = 0 and z = 1, so the patch is a curve in the xy plane drawn
    // up by 1. Each point has 1 as its fourth value.
    case -1: {
        static const double patch[2][4][4] = {
            {{0, 0, 0, 1}, {1, 1, 0, 1}, {1, 0, 0, 1}, {1, -1, 0, 1}},
            {{0, 0, 1, 1}, {1, 1, 1, 1}, {1, 0, 1, 1}, {1, -1, 1, 1}}};
        s->form = 'z';
        s->degree_u = 3;
        s->degree_v = 1;
        s->ncols = 4;
        s->nrows = 2;
        if (fill_psurface_rows(s, &patch[0][0][0]) != 0) failure = GCO_ERR_NO_MEMORY;
        break;
    }
    case PSURFACE_UNIFORM:
    case PSURFACE_BEZIER:
    case PSURFACE_NURBS: {
        s->form = m == PSURFACE_UNIFORM ? 's' : m == PSURFACE_BEZIER ? 'z' : 'n';
        // Arguments narrower than int arrive promoted, so each is read as int and narrowed
        // afterwards; reading them as int16_t would be undefined behaviour.
        s->degree_u = static_cast<int16_t>(va_arg(ap, int));
        s->degree_v = static_cast<int16_t>(va_arg(ap, int));
        s->ncols = static_cast<int16_t>(va_arg(ap, int));
        s->nrows = static_cast<int16_t>(va_arg(ap, int));
        const double* points = va_arg(ap, const double*);
        s->spare_value = va_arg(ap, double);
        // An early break leaves the remaining arguments unread but still reaches va_end, and the
        // failure code goes to finish_create together with the routine that frees the members.
        if (!points) {
            failure = GCO_ERR_NULL_POINTER;
            break;
        }
        if (fill_psurface_rows(s, points) != 0) {
            failure = GCO_ERR_NO_MEMORY;
            break;
        }
        if (m != PSURFACE_NURBS) break;
        const double* uknots = va_arg(ap, const double*);
        const double* vknots = va_arg(ap, const double*);
        const double* origin = va_arg(ap, const double*);
        s->uniform_u = static_cast<int16_t>(va_arg(ap, int));
        s->uniform_v = static_cast<int16_t>(va_arg(ap, int));
        s->rational = static_cast<int16_t>(va_arg(ap, int));
        s->uclosed = static_cast<int16_t>(va_arg(ap, int));
        s->vclosed = static_cast<int16_t>(va_arg(ap, int));
        s->iges_type = static_cast<int16_t>(va_arg(ap, int));
        s->planar = static_cast<int16_t>(va_arg(ap, int));
        if (!uknots || !vknots || !origin) {
            failure = GCO_ERR_NULL_POINTER;
            break;
        }
        // Columns run along u and rows along v, so the u knots are counted from ncols and the v
        // knots from nrows. The record holds copies, and the caller keeps its own arrays.
        s->uknots = copy_double_array(uknots, knot_count(s->ncols, s->degree_u));
        s->vknots = copy_double_array(vknots, knot_count(s->nrows, s->degree_v));
        if (!s->uknots || !s->vknots) {
            failure = GCO_ERR_NO_MEMORY;
            break;
        }
        std::memcpy(s->origin, origin, sizeof s->origin);
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_psurface");
        break;
    }
    va_end(ap);
    return finish_create(s, failure, "create_psurface", free_psurface_members);
}

psurface* copy_psurface(psurface** address)
{
    if (require_gco_object(GCO_PSURFACE, address, "copy_psurface") != 0) return nullptr;
    const psurface* s = *address;
    if (!s->rows) {
        psurface* copy = create_psurface(0);
        if (check_gco_object(GCO_PSURFACE, &copy) != 0) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_psurface");
        return copy;
    }
    // The form letter selects the create mode for the copy. Any other letter has no mode to go
    // through and is refused before anything is allocated.
    if (s->form != 'n' && s->form != 's' && s->form != 'z') {
        print_gco_error(GCO_ERR_BAD_COPY_ARG, "copy_psurface");
        return nullptr;
    }
    // The rows are gathered one by one: a pass may have re-pointed a row elsewhere.
    const int nrows = s->nrows > 0 ? s->nrows : 0;
    const int ncols = s->ncols > 0 ? s->ncols : 0;
    double (*points)[4] = static_cast<double (*)[4]>(gco_malloc(sizeof(double[4]) * nrows * ncols));
    if (!points) {
        print_gco_error(GCO_ERR_NO_MEMORY, "copy_psurface");
        return nullptr;
    }
    for (int i = 0; i < nrows && ncols > 0; i++) std::memcpy(points + i * ncols, s->rows[i], sizeof(double[4]) * ncols);
    const double* values = &points[0][0];
    psurface* copy = nullptr;
    if (s->form == 'n') {
        // create_psurface copies the points, knots and origin, so the two surfaces share none of
        // these arrays. The work flags are not among its arguments and are copied afterwards. The
        // sampled data in `aux` is not carried over.
        copy = create_psurface(PSURFACE_NURBS, static_cast<int>(s->degree_u), static_cast<int>(s->degree_v),
                               static_cast<int>(s->ncols), static_cast<int>(s->nrows), values, s->spare_value,
                               s->uknots, s->vknots, s->origin, static_cast<int>(s->uniform_u),
                               static_cast<int>(s->uniform_v), static_cast<int>(s->rational),
                               static_cast<int>(s->uclosed), static_cast<int>(s->vclosed),
                               static_cast<int>(s->iges_type), static_cast<int>(s->planar));
        if (copy) std::memcpy(copy->work_flags, s->work_flags, sizeof copy->work_flags);
    } else {
        copy = create_psurface(s->form == 's' ? PSURFACE_UNIFORM : PSURFACE_BEZIER, static_cast<int>(s->degree_u),
                               static_cast<int>(s->degree_v), static_cast<int>(s->ncols),
                               static_cast<int>(s->nrows), values, s->spare_value);
        // The weights flag and the origin are the surface's own and are kept.
        if (copy) {
            copy->rational = s->rational;
            std::memcpy(copy->origin, s->origin, sizeof copy->origin);
        }
    }
    std::free(points);
    if (check_gco_object(GCO_PSURFACE, &copy) != 0) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_psurface");
    return copy;
}

void free_psurface(psurface** address)
{
    free_checked_record(GCO_PSURFACE, address, "free_psurface", free_psurface_members);
}

static void free_iso_curves(pcurve** curves, int count)
{
    if (!curves) return;
    for (int i = 0; i < count; i++)
        if (curves[i]) free_pcurve(&curves[i]);
    std::free(curves);
}

// nusamples gives the number of entries in ucurves and nvsamples that in vcurves, so both must
// still match their arrays here. The caller's pointer is cleared at the end, which makes a second
// call do nothing.
void free_psurface_aux(psurface_aux** address)
{
    if (!address || !*address) return;
    psurface_aux* aux = *address;
    free_iso_curves(aux->ucurves, aux->nusamples);
    free_iso_curves(aux->vcurves, aux->nvsamples);
    std::free(aux->uvalues);
    std::free(aux->umults);
    std::free(aux->vvalues);
    std::free(aux->vmults);
    std::free(aux->usamples);
    std::free(aux->vsamples);
    std::free(aux->grid);
    std::free(aux->hull);
    std::free(aux);
    *address = nullptr;
}

// ---------------------------------------------------------------- swept and ruled surfaces

// A new generator holding the straight string from ends[0..2] to ends[3..5]; null when
// out of memory.
static generator* segment_generator(const double ends[6])
{
    generator* g = create_generator(0, 0, nullptr);
    if (!g) return nullptr;
    g->curve_type = GCO_STRING;
    g->curve = create_string(STRING_OP_SEGMENT_ARRAY, ends, STRING_OP_END);
    // When the string could not be made, the return below depends on free_generator setting `g` to
    // null. The same holds in unit_circle_generator.
    if (!g->curve) free_generator(&g);
    return g;
}

// A new generator holding the unit full circle; null when out of memory.
static generator* unit_circle_generator()
{
    generator* g = create_generator(0, 0, nullptr);
    if (!g) return nullptr;
    g->curve_type = GCO_CONIC;
    g->curve = create_conic(-1);
    if (!g->curve) free_generator(&g);
    return g;
}

// create_string is variadic and performs no conversion to double, so integer literals passed
// straight to it would be misread. The double parameters here convert those that
// create_srevolution passes.
static string* make_segment(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return create_string(STRING_OP_SEGMENT, x0, y0, z0, x1, y1, z1, STRING_OP_END);
}

static void free_generator_if_any(generator** g)
{
    if (*g) free_generator(g);
}

void free_tcylinder_aux(tcylinder_aux** address)
{
    if (!address || !*address) return;
    std::free((*address)->parameters);
    std::free((*address)->points);
    std::free((*address)->dense);
    std::free(*address);
    *address = nullptr;
}

static void free_tcylinder_members(tcylinder* t)
{
    free_generator_if_any(&t->directrix);
    free_generator_if_any(&t->generator);
    free_tcylinder_aux(&t->aux);
}

tcylinder* create_tcylinder(int mode, ...)
{
    tcylinder* t = new_record<tcylinder>("create_tcylinder", GCO_TCYLINDER);
    if (!t) return nullptr;
    // The bounds are set before the mode is looked at, so modes 0 and -1 keep the range 0 to 1 and
    // only the curve mode replaces it.
    t->low_bound = 0.0;
    t->high_bound = 1.0;
    bool failed = false;
    va_list ap;
    va_start(ap, mode);
    switch (static_cast<int16_t>(mode)) {
    case 0:
        break;
    case -1: {
        // The sample is a circular cylinder of radius 1 and height 1: the directrix runs from the
        // origin to (0, 0, 1) and the generator is the unit circle.
        const double sweep[6] = {0, 0, 0, 0, 0, 1};
        t->directrix = segment_generator(sweep);
        t->generator = unit_circle_generator();
        failed = !t->directrix || !t->generator;
        break;
    }
    case TCYLINDER_CURVES: {
        t->low_bound = va_arg(ap, double);
        t->high_bound = va_arg(ap, double);
        int directrix_type = va_arg(ap, int);
        void* directrix_curve = va_arg(ap, void*);
        int generator_type = va_arg(ap, int);
        void* generator_curve = va_arg(ap, void*);
        // A curve pointer has meaning only together with its type code, so both codes are checked
        // before either curve is copied.
        if (!is_generator_curve_type(directrix_type) || !is_generator_curve_type(generator_type)) {
            print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_tcylinder");
            break;
        }
        t->directrix = create_generator(GENERATOR_COPY, directrix_type, directrix_curve);
        t->generator = create_generator(GENERATOR_COPY, generator_type, generator_curve);
        // Both curves are judged together. If only one was copied, free_tcylinder_members can
        // release that one and skip the other.
        failed = check_gco_object(GCO_GENERATOR_CODE, &t->directrix) != 0 ||
                 check_gco_object(GCO_GENERATOR_CODE, &t->generator) != 0;
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_tcylinder");
        break;
    }
    va_end(ap);
    return finish_create(t, failed ? GCO_ERR_BAD_OBJECT : 0, "create_tcylinder", free_tcylinder_members);
}

tcylinder* copy_tcylinder(tcylinder** address)
{
    if (require_gco_object(GCO_TCYLINDER, address, "copy_tcylinder") != 0) return nullptr;
    const tcylinder* s = *address;
    tcylinder* copy = nullptr;
    // The curve mode needs both curves, so a source lacking either gives the empty record of mode
    // 0.
    if (!s->directrix || !s->generator) {
        copy = create_tcylinder(0);
    } else {
        copy = create_tcylinder(TCYLINDER_CURVES, s->low_bound, s->high_bound, static_cast<int>(s->directrix->curve_type),
                                static_cast<void*>(&s->directrix->curve), static_cast<int>(s->generator->curve_type),
                                static_cast<void*>(&s->generator->curve));
    }
    if (check_gco_object(GCO_TCYLINDER, &copy) != 0) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_tcylinder");
    return copy;
}

void free_tcylinder(tcylinder** address)
{
    free_checked_record(GCO_TCYLINDER, address, "free_tcylinder", free_tcylinder_members);
}

void free_srevolution_aux(srevolution_aux** address)
{
    if (!address || !*address) return;
    srevolution_aux* aux = *address;
    if (aux->circles) {
        for (int i = 0; i < aux->count; i++)
            if (aux->circles[i]) free_conic(&aux->circles[i]);
        std::free(aux->circles);
    }
    std::free(aux->parameters);
    std::free(aux->dense);
    std::free(aux);
    *address = nullptr;
}

static void free_srevolution_members(srevolution* r)
{
    if (r->axis) free_string(&r->axis);
    free_generator_if_any(&r->generator);
    free_srevolution_aux(&r->aux);
}

srevolution* create_srevolution(int mode, ...)
{
    srevolution* r = new_record<srevolution>("create_srevolution", GCO_SREVOLUTION);
    if (!r) return nullptr;
    bool failed = false;
    va_list ap;
    va_start(ap, mode);
    switch (static_cast<int16_t>(mode)) {
    case 0:
        break;
    case -1: {
        // Turning the line from the origin to (1, 1, 1) fully about the y axis gives a cone: at
        // height y the profile is y times the square root of 2 away from the axis, about 1.414 at
        // the top.
        r->end_angle = FULL_TURN;
        r->axis = make_segment(0, 0, 0, 0, 1, 0);
        const double profile[6] = {0, 0, 0, 1, 1, 1};
        r->generator = segment_generator(profile);
        failed = !r->axis || !r->generator;
        break;
    }
    case SREVOLUTION_CURVES: {
        r->start_angle = va_arg(ap, double);
        r->end_angle = va_arg(ap, double);
        string** axis = va_arg(ap, string**);
        generator** source = va_arg(ap, generator**);
        r->axis = copy_string(axis);
        // The source is checked before its type and curve are read through it. If it fails, no
        // generator is made and the combined check below turns that into a failed create.
        if (check_gco_object(GCO_GENERATOR_CODE, source) == 0)
            r->generator = create_generator(GENERATOR_COPY, (*source)->curve_type, &(*source)->curve);
        failed = check_gco_object(GCO_STRING, &r->axis) != 0 || check_gco_object(GCO_GENERATOR_CODE, &r->generator) != 0;
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_srevolution");
        break;
    }
    va_end(ap);
    return finish_create(r, failed ? GCO_ERR_BAD_OBJECT : 0, "create_srevolution", free_srevolution_members);
}

srevolution* copy_srevolution(srevolution** address)
{
    if (require_gco_object(GCO_SREVOLUTION, address, "copy_srevolution") != 0) return nullptr;
    srevolution* s = *address;
    srevolution* copy = nullptr;
    if (!s->axis || !s->generator) {
        copy = create_srevolution(0);
    } else {
        // Axis and profile are copied into temporaries, and create_srevolution copies them again,
        // so the temporaries are freed whatever the outcome. If either could not be made, the
        // create call is skipped and `copy` stays null for the check at the end.
        string* axis = copy_string(&s->axis);
        generator* profile = copy_generator(&s->generator);
        if (axis && profile) copy = create_srevolution(SREVOLUTION_CURVES, s->start_angle, s->end_angle, &axis, &profile);
        if (axis) free_string(&axis);
        if (profile) free_generator(&profile);
    }
    if (check_gco_object(GCO_SREVOLUTION, &copy) != 0) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_srevolution");
    return copy;
}

void free_srevolution(srevolution** address)
{
    free_checked_record(GCO_SREVOLUTION, address, "free_srevolution", free_srevolution_members);
}

static void free_rsurface_members(rsurface* r)
{
    if (r->corner_string) free_string(&r->corner_string);
    // The two generators hang on a separately allocated table, so they are freed before it. Either
    // entry can be null after a create that stopped half way.
    if (r->curves) {
        free_generator_if_any(&r->curves[0]);
        free_generator_if_any(&r->curves[1]);
        std::free(r->curves);
        r->curves = nullptr;
    }
}

rsurface* create_rsurface(int mode, ...)
{
    rsurface* r = new_record<rsurface>("create_rsurface", GCO_RSURFACE);
    if (!r) return nullptr;
    const int16_t m = static_cast<int16_t>(mode);
    // The modes that store curves get their two-entry table before the switch. It is zeroed, so an
    // entry not yet made reads as null when the members are freed. The record owns nothing else at
    // this point, so a plain free is enough when the allocation fails.
    if (m == -1 || m == RSURFACE_CURVES) {
        r->curves = static_cast<generator**>(gco_calloc(2, sizeof(generator*)));
        if (!r->curves) {
            print_gco_error(GCO_ERR_NO_MEMORY, "create_rsurface");
            std::free(r);
            return nullptr;
        }
    }
    bool failed = false;
    va_list ap;
    va_start(ap, mode);
    switch (m) {
    case 0:
        break;
    case -1: {
        // The sample is the unit square in the plane z = 0. Its curves run along x at y = 0 and y
        // = 1, and the corners are listed as start of the first, start of the second, end of the
        // first, end of the second.
        const double corners[12] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
        r->corner_string = create_string(STRING_OP_ARRAY, 4, corners, STRING_OP_END);
        const double first[6] = {0, 0, 0, 1, 0, 0};
        const double second[6] = {0, 1, 0, 1, 1, 0};
        r->curves[0] = segment_generator(first);
        r->curves[1] = segment_generator(second);
        failed = !r->corner_string || !r->curves[0] || !r->curves[1];
        break;
    }
    case RSURFACE_CURVES: {
        r->jdir = va_arg(ap, int);
        r->pform = va_arg(ap, int);
        r->vstart = va_arg(ap, double);
        r->vend = va_arg(ap, double);
        string** corner_string = va_arg(ap, string**);
        generator** first = va_arg(ap, generator**);
        generator** second = va_arg(ap, generator**);
        r->corner_string = copy_string(corner_string);
        generator** sources[2] = {first, second};
        // Each source is checked before its type is read. One that fails leaves its table entry
        // null, and the combined test below then fails the whole record.
        for (int i = 0; i < 2; i++)
            if (check_gco_object(GCO_GENERATOR_CODE, sources[i]) == 0)
                r->curves[i] = create_generator(GENERATOR_COPY, (*sources[i])->curve_type, &(*sources[i])->curve);
        failed = check_gco_object(GCO_STRING, &r->corner_string) != 0 ||
                 check_gco_object(GCO_GENERATOR_CODE, &r->curves[0]) != 0 ||
                 check_gco_object(GCO_GENERATOR_CODE, &r->curves[1]) != 0;
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_rsurface");
        break;
    }
    va_end(ap);
    return finish_create(r, failed ? GCO_ERR_BAD_OBJECT : 0, "create_rsurface", free_rsurface_members);
}

rsurface* copy_rsurface(rsurface** address)
{
    if (require_gco_object(GCO_RSURFACE, address, "copy_rsurface") != 0) return nullptr;
    rsurface* s = *address;
    rsurface* copy = nullptr;
    if (!s->corner_string || !s->curves) {
        copy = create_rsurface(0);
    } else {
        copy = create_rsurface(RSURFACE_CURVES, static_cast<int>(s->jdir), static_cast<int>(s->pform), s->vstart,
                               s->vend, &s->corner_string, &s->curves[0], &s->curves[1]);
    }
    if (check_gco_object(GCO_RSURFACE, &copy) != 0) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_rsurface");
    return copy;
}

void free_rsurface(rsurface** address)
{
    free_checked_record(GCO_RSURFACE, address, "free_rsurface", free_rsurface_members);
}

// ---------------------------------------------------------------- plane

static void set_default_plane(plane* p)
{
    // The default is the plane z = 0 with u along x and v along y, so u cross v is the normal (0,
    // 0, 1). The frame repair keeps the same handedness.
    p->a = 0.0;
    p->b = 0.0;
    p->c = 1.0;
    p->d = 0.0;
    p->org[0] = p->org[1] = p->org[2] = 0.0;
    p->uvec[0] = 1.0;
    p->uvec[1] = p->uvec[2] = 0.0;
    p->vvec[1] = 1.0;
    p->vvec[0] = p->vvec[2] = 0.0;
}

// Makes the plane's directions unit and, where one is unusable, rebuilds it from the
// normal and the other. 0, or -1 when no frame can be made.
static int repair_plane_frame(plane* p)
{
    const bool u_good = normalise_vector(p->uvec) == 0;
    const bool v_good = normalise_vector(p->vvec) == 0;
    if (u_good && v_good) return 0;
    // The normal is scaled in a local copy. The record's a, b and c stay as given because d
    // belongs to their present length.
    double n[3] = {p->a, p->b, p->c};
    if (normalise_vector(n) != 0) return -1;
    // The operand order keeps u, v and the normal right-handed. With n = (0, 0, 1), u = (1, 0, 0)
    // gives v = (0, 1, 0), and that v gives the same u back; swapping the operands would reverse
    // the result.
    if (u_good) return unit_cross_product(n, p->uvec, p->vvec, PLANE_FRAME_TOL);
    if (v_good) return unit_cross_product(p->vvec, n, p->uvec, PLANE_FRAME_TOL);
    // Neither direction is usable: try the x axis as u direction, then the y axis.
    p->uvec[0] = 1.0;
    // The x axis fails when the normal is parallel to it, and then the y axis cannot be parallel
    // too. For n = (1, 0, 0) the second try gives v = (0, 0, 1).
    if (unit_cross_product(n, p->uvec, p->vvec, PLANE_FRAME_TOL) != 0) {
        p->uvec[0] = 0.0;
        p->uvec[1] = 1.0;
        if (unit_cross_product(n, p->uvec, p->vvec, PLANE_FRAME_TOL) != 0) return -1;
    }
    // The trial axis need not lie in the plane, so u is rebuilt from v and the normal. For n =
    // (0.6, 0, 0.8) the x axis gives v = (0, 1, 0) and then u = (0.8, 0, -0.6).
    return unit_cross_product(p->vvec, n, p->uvec, PLANE_FRAME_TOL);
}

plane* create_plane(int mode, ...)
{
    plane* p = new_record<plane>("create_plane", GCO_PLANE);
    if (!p) return nullptr;
    // Setting the defaults before the mode is read means that modes 0 and -1 need no work of their
    // own, and that an unknown mode, once reported, still leaves a complete plane in the record.
    set_default_plane(p);
    va_list ap;
    va_start(ap, mode);
    int failure = 0;
    switch (static_cast<int16_t>(mode)) {
    case 0:
    case -1:
        break;
    case PLANE_FRAME: {
        p->a = va_arg(ap, double);
        p->b = va_arg(ap, double);
        p->c = va_arg(ap, double);
        p->d = va_arg(ap, double);
        const double* org = va_arg(ap, const double*);
        const double* uvec = va_arg(ap, const double*);
        const double* vvec = va_arg(ap, const double*);
        if (!org || !uvec || !vvec) {
            failure = GCO_ERR_NULL_POINTER;
            break;
        }
        std::memcpy(p->org, org, sizeof p->org);
        std::memcpy(p->uvec, uvec, sizeof p->uvec);
        std::memcpy(p->vvec, vvec, sizeof p->vvec);
        if (repair_plane_frame(p) != 0) failure = GCO_ERR_BAD_CREATE_ARG;
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_plane");
        break;
    }
    va_end(ap);
    return finish_create(p, failure, "create_plane");
}

plane* copy_plane(plane** address)
{
    if (!address || !*address) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_plane");
        return nullptr;
    }
    const plane* s = *address;
    // The copy passes through the frame repair again, so a source with no usable direction and no
    // usable normal makes create_plane fail instead of being duplicated.
    return create_plane(PLANE_FRAME, s->a, s->b, s->c, s->d, s->org, s->uvec, s->vvec);
}

// ---------------------------------------------------------------- analytic primitives

// Cylinder and cone keep their axis: the reference axis becomes its part normal to it.
static int orthonormalise_keeping_axis(double ref_axis[3], double axis[3])
{
    double t[3];
    if (normalise_vector(axis) != 0) return -1;
    // ref_axis need not be unit or normal to the axis, but it must not be parallel to it, where
    // this product fails. For axis (0, 0, 1) and ref_axis (1, 0, 1), t is (0, 1, 0) and ref_axis
    // becomes (1, 0, 0).
    if (unit_cross_product(axis, ref_axis, t, PRIMITIVE_FRAME_TOL) != 0) return -1;
    return unit_cross_product(t, axis, ref_axis, PRIMITIVE_FRAME_TOL);
}

// Sphere and torus keep their reference axis: the axis is tilted normal to it.
static int orthonormalise_keeping_ref_axis(double ref_axis[3], double axis[3])
{
    double t[3];
    if (normalise_vector(ref_axis) != 0) return -1;
    // For axis (0, 0, 1) and ref_axis (1, 0, 1), the reference axis is only scaled, to about
    // (0.707, 0, 0.707), and the axis turns to about (-0.707, 0, 0.707).
    if (unit_cross_product(axis, ref_axis, t, PRIMITIVE_FRAME_TOL) != 0) return -1;
    return unit_cross_product(ref_axis, t, axis, PRIMITIVE_FRAME_TOL);
}

static void set_default_frame(double point[3], double ref_axis[3], double axis[3])
{
    point[0] = point[1] = point[2] = 0.0;
    ref_axis[0] = 1.0;
    ref_axis[1] = ref_axis[2] = 0.0;
    axis[0] = axis[1] = 0.0;
    axis[2] = 1.0;
}

// Reads the point, ref_axis and axis pointers of a full mode. 0, or -1 for a null one.
static int take_full_frame(va_list* ap, double point[3], double ref_axis[3], double axis[3])
{
    // The list comes by pointer so that reading here moves the caller's own list on, past the
    // scalars already taken. The three pointers are all read before the test, and nothing is
    // copied when one of them is null.
    const double* p = va_arg(*ap, const double*);
    const double* r = va_arg(*ap, const double*);
    const double* a = va_arg(*ap, const double*);
    if (!p || !r || !a) return -1;
    std::memcpy(point, p, 3 * sizeof(double));
    std::memcpy(ref_axis, r, 3 * sizeof(double));
    std::memcpy(axis, a, 3 * sizeof(double));
    return 0;
}

// Reads the point pointer of a short mode and sets the standard axes. 0, or -1 for null.
static int take_short_frame(va_list* ap, double point[3], double ref_axis[3], double axis[3])
{
    const double* p = va_arg(*ap, const double*);
    if (!p) return -1;
    // The default frame also sets the point to the origin, so it has to come before the copy; in
    // the other order the caller's point would be lost.
    set_default_frame(point, ref_axis, axis);
    std::memcpy(point, p, 3 * sizeof(double));
    return 0;
}

// Outcome of reading a primitive's mode.
enum primitive_outcome { PRIMITIVE_OK, PRIMITIVE_REFUSED, PRIMITIVE_NULL_ARGUMENT };

// The shared body of the four primitive constructors. `read_scalars` takes the record's
// scalar fields from the list; `keep_axis` selects the frame rule of the full mode.
template <class Record, class ReadScalars, class SetDefaults>
static Record* create_primitive(const char* routine, int type, int full_mode, int short_mode, bool keep_axis,
                                int mode, va_list* ap, ReadScalars read_scalars, SetDefaults set_defaults)
{
    Record* r = new_record<Record>(routine, type);
    if (!r) return nullptr;
    const int16_t m = static_cast<int16_t>(mode);
    primitive_outcome outcome = PRIMITIVE_OK;
    if (m == full_mode) {
        // The scalars stand before the pointers in the argument list, so they must be read before
        // the frame.
        read_scalars(r, ap);
        if (take_full_frame(ap, r->point, r->ref_axis, r->axis) != 0)
            outcome = PRIMITIVE_NULL_ARGUMENT;
        else if ((keep_axis ? orthonormalise_keeping_axis(r->ref_axis, r->axis)
                            : orthonormalise_keeping_ref_axis(r->ref_axis, r->axis)) != 0)
            outcome = PRIMITIVE_REFUSED;
    } else if (m == short_mode) {
        read_scalars(r, ap);
        if (take_short_frame(ap, r->point, r->ref_axis, r->axis) != 0) outcome = PRIMITIVE_NULL_ARGUMENT;
    } else if (m == -1) {
        set_defaults(r);
        set_default_frame(r->point, r->ref_axis, r->axis);
    } else {
        // The outcome stays PRIMITIVE_OK here, so after the report the record is returned as
        // new_record made it.
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, routine);
    }
    if (outcome != PRIMITIVE_OK) {
        // Only a null argument is reported at this point; a refused frame returns null without a
        // message from this routine. The record owns no further memory, so a plain free is enough.
        if (outcome == PRIMITIVE_NULL_ARGUMENT) print_gco_error(GCO_ERR_NULL_POINTER, routine);
        std::free(r);
        return nullptr;
    }
    return r;
}

cylinder* create_cylinder(int mode, ...)
{
    va_list ap;
    // va_start has to be called in the variadic function itself, so each constructor opens its own
    // list and passes its address to the shared body, which reads from it before va_end runs here.
    va_start(ap, mode);
    cylinder* r = create_primitive<cylinder>(
        "create_cylinder", GCO_CYLINDER, CYLINDER_FULL, CYLINDER_SHORT, true, mode, &ap,
        [](cylinder* c, va_list* list) { c->radius = va_arg(*list, double); },
        [](cylinder* c) { c->radius = 1.0; });
    va_end(ap);
    return r;
}

cone* create_cone(int mode, ...)
{
    va_list ap;
    va_start(ap, mode);
    cone* r = create_primitive<cone>(
        "create_cone", GCO_CONE, CONE_FULL, CONE_SHORT, true, mode, &ap,
        [](cone* c, va_list* list) {
            // The radius comes before the angle in the argument list, and copy_cone passes them in
            // this order.
            c->radius = va_arg(*list, double);
            c->cone_angle = va_arg(*list, double);
        },
        [](cone* c) {
            c->radius = 1.0;
            c->cone_angle = QUARTER_PI;
        });
    va_end(ap);
    return r;
}

sphere* create_sphere(int mode, ...)
{
    va_list ap;
    va_start(ap, mode);
    // The `false` selects the rule that keeps the reference axis and tilts the axis; the torus
    // uses it too, while cylinder and cone pass `true`.
    sphere* r = create_primitive<sphere>(
        "create_sphere", GCO_SPHERE, SPHERE_FULL, SPHERE_SHORT, false, mode, &ap,
        [](sphere* s, va_list* list) { s->radius = va_arg(*list, double); },
        [](sphere* s) { s->radius = 1.0; });
    va_end(ap);
    return r;
}

torus* create_torus(int mode, ...)
{
    va_list ap;
    va_start(ap, mode);
    torus* r = create_primitive<torus>(
        "create_torus", GCO_TORUS, TORUS_FULL, TORUS_SHORT, false, mode, &ap,
        [](torus* t, va_list* list) {
            t->major_radius = va_arg(*list, double);
            t->minor_radius = va_arg(*list, double);
        },
        [](torus* t) {
            // The tube radius is a tenth of the ring radius, so the sample torus has an open hole
            // and does not cut through itself.
            t->major_radius = 1.0;
            t->minor_radius = 0.1;
        });
    va_end(ap);
    return r;
}

cylinder* copy_cylinder(cylinder** address)
{
    return copy_through_create(address, "copy_cylinder", [](const cylinder* s) {
        // Copying through the full mode puts the frame through the orthonormalising again. A frame
        // that is already orthonormal comes out the same up to rounding, while one with parallel
        // axes gives null. The other three primitive copies work in the same way.
        return create_cylinder(CYLINDER_FULL, s->radius, s->point, s->ref_axis, s->axis);
    });
}

cone* copy_cone(cone** address)
{
    return copy_through_create(address, "copy_cone", [](const cone* s) {
        return create_cone(CONE_FULL, s->radius, s->cone_angle, s->point, s->ref_axis, s->axis);
    });
}

sphere* copy_sphere(sphere** address)
{
    return copy_through_create(address, "copy_sphere", [](const sphere* s) {
        return create_sphere(SPHERE_FULL, s->radius, s->point, s->ref_axis, s->axis);
    });
}

torus* copy_torus(torus** address)
{
    return copy_through_create(address, "copy_torus", [](const torus* s) {
        return create_torus(TORUS_FULL, s->major_radius, s->minor_radius, s->point, s->ref_axis, s->axis);
    });
}

// The four primitives hold no separately allocated members, so no member routine is passed here,
// unlike the frees of the surfaces built on curves.
void free_cylinder(cylinder** address) { free_present_record(address, "free_cylinder"); }
void free_cone(cone** address) { free_present_record(address, "free_cone"); }
void free_sphere(sphere** address) { free_present_record(address, "free_sphere"); }
void free_torus(torus** address) { free_present_record(address, "free_torus"); }
