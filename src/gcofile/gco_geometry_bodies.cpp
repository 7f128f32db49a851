// Bodies of the curve and surface entities: point, conic, string (any number of
// sections), pcurve, psurface, the nested generator, tcylinder, srevolution, rsurface,
// plane and the analytic primitives. Readers build their records with the create routines
// of the records, which copy what they are given; the readers free their temporaries.
#include "gcofile/gco_bodies.h"

#include "gcofile/gco_body_helpers.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Each body starts with this number. The readers consume it to stay aligned with the stream but do
// not compare it, so changing it alone does not alter how a body is read.
const int BODY_VERSION = 1;
// Form letters travel as plain integers, so an arc is stored as 97, the code of 'a'. The same
// letters are compared with the form read back in get_conic.
const int FORM_ARC = 'a', FORM_ELLIPSE = 'e', FORM_HYPERBOLA = 'h', FORM_PARABOLA = 'p';
// These three serve both pcurve and psurface. Only the 'n' form has a tail of knots, origin and
// flags after its points; the other two end with the points.
const int FORM_NURBS = 'n', FORM_UNIFORM = 's', FORM_BEZIER = 'z';

// Releases whichever record a type number says the untyped pointer holds. A null pointer is
// skipped, which lets callers run it after a failed read, and a type outside the five cases is
// left alone. The type must match the record, since it alone picks the cast.
void free_curve(int type, void** curve)
{
    if (!*curve) return;
    switch (type) {
    case GCO_POINT: free_point(reinterpret_cast<point**>(curve)); break;
    case GCO_CONIC: free_conic(reinterpret_cast<conic**>(curve)); break;
    case GCO_STRING: free_string(reinterpret_cast<string**>(curve)); break;
    case GCO_PCURVE: free_pcurve(reinterpret_cast<pcurve**>(curve)); break;
    case GCO_PSURFACE: free_psurface(reinterpret_cast<psurface**>(curve)); break;
    default: break;
    }
}

}  // namespace

// ---- Point ----

void put_point(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    const point* p = static_cast<const point*>(record);
    body_put_int(stream, BODY_VERSION, status);
    // The coordinates go out one by one, but get_point takes them back with a single
    // get_gco_point, so x, y, z must stay adjacent and in this order.
    body_put_double(stream, p->x, status);
    body_put_double(stream, p->y, status);
    body_put_double(stream, p->z, status);
}

int get_point(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0;
    double xyz[3];
    // The short circuit stops at the first failed read, so xyz is used only after it has been
    // filled.
    if (get_gco_int(stream, &version) || get_gco_point(stream, xyz)) return body_read_failed("Error in creation of point object\n");
    *data = create_point(POINT_ARRAY, xyz);
    return *data ? 0 : body_read_failed("Error in creation of point object\n");
}

// ---- Conic ----

void put_conic(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    const conic* c = static_cast<const conic*>(record);
    body_put_int(stream, BODY_VERSION, status);
    // Going through unsigned char keeps a form code above 127 from turning into a negative integer
    // where plain char is signed.
    body_put_int(stream, static_cast<unsigned char>(c->form), status);
    // The record keeps the vertex as named members while put_gco_point wants an array, hence the
    // local copy.
    const double vertex[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    put_gco_point(stream, vertex, status);
    // All five scalars are written whatever the form, even those an arc or parabola does not use,
    // so that get_conic can read one fixed sequence before it looks at the form.
    body_put_double(stream, c->theta, status);
    body_put_double(stream, c->hmajor, status);
    body_put_double(stream, c->hminor, status);
    body_put_double(stream, c->start_angle, status);
    body_put_double(stream, c->end_angle, status);
    // The address of the first element passes the orientation matrix as one flat run, which the
    // reader takes back into an array of nine doubles.
    put_gco_matrix(stream, &c->orient[0][0], status);
}

int get_conic(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0, form = 0;
    double vertex[3], theta, hmajor, hminor, start, end, orient[9];
    if (get_gco_int(stream, &version) || get_gco_int(stream, &form) || get_gco_point(stream, vertex) ||
        get_gco_double(stream, &theta) || get_gco_double(stream, &hmajor) || get_gco_double(stream, &hminor) ||
        get_gco_double(stream, &start) || get_gco_double(stream, &end) || get_gco_matrix(stream, orient))
        return -1;
    conic* c = nullptr;
    // Each option takes only the values its form needs. An arc drops theta and hminor, a parabola
    // drops hminor, and the ellipse and hyperbola take everything. The dropped values have still
    // been read, because the layout is the same for all forms.
    switch (form) {
    case FORM_ARC: c = create_conic(CONIC_ARC, vertex, hmajor, start, end, orient); break;
    case FORM_ELLIPSE: c = create_conic(CONIC_ELLIPSE, vertex, theta, hmajor, hminor, start, end, orient); break;
    case FORM_HYPERBOLA: c = create_conic(CONIC_HYPERBOLA, vertex, theta, hmajor, hminor, start, end, orient); break;
    case FORM_PARABOLA: c = create_conic(CONIC_PARABOLA, vertex, theta, hmajor, start, end, orient); break;
    // An unknown form leaves c null and so ends in the same failure as a conic that could not be
    // created.
    default: break;
    }
    if (!c) return body_read_failed("Error in creation of conic object\n");
    *data = c;
    return 0;
}

// ---- String ----

void put_string(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    const string* s = static_cast<const string*>(record);
    // A string without a section array is written with count 0, so the count never promises
    // sections that do not follow.
    int16_t nsections = s->sections ? s->nsections : 0;
    body_put_int(stream, BODY_VERSION, status);
    body_put_short(stream, nsections, status);
    // The loop stops as soon as a write has set the status, rather than running on through the
    // remaining sections.
    for (int k = 0; k < nsections && *status == 0; ++k) {
        const string_section& section = s->sections[k];
        int16_t npoints = section.points ? section.npoints : 0;
        body_put_short(stream, npoints, status);
        // Points are stored as consecutive triples, so points[0] addresses the whole run: 5 points
        // go out as 15 doubles in one call.
        if (npoints > 0) put_gco_doubles(stream, 3 * npoints, section.points[0], status);
    }
}

// Every section the writer wrote is read: the string is made from the first section and
// each further one appended.
int get_string(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0;
    int16_t nsections = 0;
    if (get_gco_int(stream, &version) || get_gco_short(stream, &nsections))
        return body_read_failed("Error in creation of string object\n");
    // Without this test a negative count would skip the loop below and return success with a null
    // string.
    if (nsections < 0) return body_read_failed("Error in creation of string object\n");
    // Zero sections is a valid string, not an error: put_string writes exactly this for a record
    // without sections, and an empty record is created for it.
    if (nsections == 0) {
        *data = create_string(0);
        return *data ? 0 : body_read_failed("Error in creation of string object\n");
    }
    string* s = nullptr;
    for (int k = 0; k < nsections; ++k) {
        int32_t npoints = 0;
        double* points = nullptr;
        // A section must have 1 to 32767 points, the positive range of the 16-bit count that
        // put_string writes.
        if (get_gco_point_list(stream, &npoints, &points) || npoints <= 0 || npoints > INT16_MAX) {
            // The list may have been allocated even when its count is refused, so it is released
            // here too; freeing null does nothing. The sections gathered so far go with it.
            std::free(points);
            if (s) free_string(&s);
            return body_read_failed("Error in creation of string object\n");
        }
        if (!s) {
            // The first section creates the record, with STRING_OP_END closing the argument list.
            // Later sections need an existing record to be appended to.
            s = create_string(STRING_OP_ARRAY, npoints, points, STRING_OP_END);
        } else {
            modify_string(&s, STRING_MODIFY_APPEND, npoints, static_cast<const double*>(points));
        }
        std::free(points);
        // The result of the append is judged by the section count: after the third section, with k
        // at 2, the record must hold 3. Any other count means a section was lost, and the partial
        // string is dropped.
        if (!s || s->nsections != k + 1) {
            if (s) free_string(&s);
            return body_read_failed("Error in creation of string object\n");
        }
    }
    *data = s;
    return 0;
}

// ---- Pcurve ----

void put_pcurve(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    const pcurve* c = static_cast<const pcurve*>(record);
    // With no point array the count is written as 0, so count and data agree.
    int16_t npoints = c->points ? c->npoints : 0;
    body_put_int(stream, BODY_VERSION, status);
    body_put_int(stream, static_cast<unsigned char>(c->form), status);
    body_put_short(stream, c->degree, status);
    body_put_short(stream, npoints, status);
    // Each control point is four doubles, so 6 points are written as 24 values.
    if (npoints > 0) put_gco_doubles(stream, 4 * npoints, c->points[0], status);
    // Uniform and Bezier bodies end here. get_pcurve goes by the same form test and reads nothing
    // more for them, so anything added below belongs to the NURBS form only.
    if (c->form != FORM_NURBS) return;
    if (c->knots) put_gco_doubles(stream, npoints + c->degree - 1, c->knots, status);
    put_gco_point(stream, c->origin, status);
    body_put_short(stream, c->trim, status);
    put_gco_doubles(stream, 2, c->extents, status);
    // The order of this list is the file order, and get_pcurve passes flags[0] to flags[4] to
    // create_pcurve by position. Reordering one side would silently swap flags.
    for (int16_t flag : {c->uniform, c->rational, c->closed, c->iges_type, c->planar}) body_put_short(stream, flag, status);
}

int get_pcurve(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    const char* message = "Error in creation of pcurve object\n";
    int32_t version = 0, form = 0;
    int16_t degree = 0, npoints = 0;
    if (get_gco_int(stream, &version) || get_gco_int(stream, &form) || get_gco_short(stream, &degree) ||
        get_gco_short(stream, &npoints))
        return body_read_failed(message);
    // Everything that sizes a buffer or picks a branch is checked before use: at least one point,
    // no negative degree, a known form, and a point count that gco_count_fits accepts for this
    // stream.
    if (npoints <= 0 || degree < 0 || (form != FORM_NURBS && form != FORM_UNIFORM && form != FORM_BEZIER) ||
        !gco_count_fits(stream, npoints, 4, 32))
        return body_read_failed(message);
    // The vectors outlive the call, so their storage can serve later reads, and being thread-local
    // they are not shared between threads. The guards hand out working room from them, and the
    // pointers obtained are meant for this call only.
    static thread_local std::vector<double> kept_points, kept_knots;
    kept_body_list<double> points_guard(kept_points), knots_guard(kept_knots);
    double* points = points_guard.room(4 * static_cast<size_t>(npoints));
    if (get_gco_doubles(stream, 4 * npoints, points)) return body_read_failed(message);
    pcurve* c = nullptr;
    if (form == FORM_NURBS) {
        // The file holds no knot count; it is derived here by the writer's formula. Degree 3 with
        // 4 points gives 6 knots. Writer and reader must change together, or every value after the
        // knots is read from the wrong place.
        int nknots = npoints + degree - 1;
        if (nknots < 0 || !gco_count_fits(stream, nknots, 1, 8)) return body_read_failed(message);
        double* knots = knots_guard.room(static_cast<size_t>(nknots) + 1);   // never empty
        // The extra slot lies past the knots that are read and gets a defined value. With 1 point
        // of degree 0 there are no knots at all, and this slot is the only element.
        knots[nknots] = 0.0;
        double origin[3], extents[2];
        int16_t trim = 0, flags[5] = {};
        if (get_gco_doubles(stream, nknots, knots) || get_gco_point(stream, origin) ||
            get_gco_short(stream, &trim) || get_gco_doubles(stream, 2, extents))
            return body_read_failed(message);
        // The flags arrive as uniform, rational, closed, iges_type and planar, and are passed on
        // below in that order.
        for (int16_t& flag : flags)
            if (get_gco_short(stream, &flag)) return body_read_failed(message);
        c = create_pcurve(PCURVE_NURBS, static_cast<int>(degree), static_cast<int>(npoints), points,
                          knots, origin, static_cast<int>(trim), extents, static_cast<int>(flags[0]),
                          static_cast<int>(flags[1]), static_cast<int>(flags[2]), static_cast<int>(flags[3]),
                          static_cast<int>(flags[4]));
    } else {
        // These two forms need only the degree and the points, so the creation call ends there.
        c = create_pcurve(form == FORM_UNIFORM ? PCURVE_UNIFORM : PCURVE_BEZIER, static_cast<int>(degree),
                          static_cast<int>(npoints), points);
    }
    if (!c) return body_read_failed(message);
    *data = c;
    return 0;
}

// ---- Psurface ----

void put_psurface(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    const psurface* s = static_cast<const psurface*>(record);
    body_put_int(stream, BODY_VERSION, status);
    body_put_int(stream, static_cast<unsigned char>(s->form), status);
    body_put_short(stream, s->degree_u, status);
    body_put_short(stream, s->degree_v, status);
    body_put_short(stream, s->ncols, status);
    body_put_short(stream, s->nrows, status);
    // This value is written for every form and sits ahead of the points, so the reader fetches it
    // together with the sizes.
    body_put_double(stream, s->spare_value, status);
    // Each row is a separate run in memory but the runs follow one another in the file. With 3
    // rows of 4 columns, three writes of 16 doubles become the single block of 48 that
    // get_psurface reads.
    if (s->rows && s->nrows > 0 && s->ncols > 0)
        for (int r = 0; r < s->nrows; ++r) put_gco_doubles(stream, 4 * s->ncols, s->rows[r][0], status);
    if (s->form != FORM_NURBS) return;
    // The u direction runs along the columns and v along the rows, so the u knots are counted from
    // ncols and the v knots from nrows.
    if (s->uknots) put_gco_doubles(stream, s->ncols + s->degree_u - 1, s->uknots, status);
    if (s->vknots) put_gco_doubles(stream, s->nrows + s->degree_v - 1, s->vknots, status);
    put_gco_point(stream, s->origin, status);
    // Seven flags in file order; get_psurface hands them to create_psurface by position, so the
    // order here is fixed by that call.
    for (int16_t flag : {s->uniform_u, s->uniform_v, s->rational, s->uclosed, s->vclosed, s->iges_type, s->planar})
        body_put_short(stream, flag, status);
}

int get_psurface(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    const char* message = "Error in creation of psurface object\n";
    int32_t version = 0, form = 0;
    int16_t degree_u = 0, degree_v = 0, ncols = 0, nrows = 0;
    double spare = 0;
    if (get_gco_int(stream, &version) || get_gco_int(stream, &form) || get_gco_short(stream, &degree_u) ||
        get_gco_short(stream, &degree_v) || get_gco_short(stream, &ncols) || get_gco_short(stream, &nrows) ||
        get_gco_double(stream, &spare))
        return body_read_failed(message);
    // Each size is at most 32767, which makes the product at most 1073676289. It is held in 64
    // bits because it is multiplied by four further on.
    int64_t count = static_cast<int64_t>(nrows) * ncols;
    // The sizes are tested one by one, not just through their product: -2 rows by -3 columns would
    // give a plausible count of 6.
    if (nrows <= 0 || ncols <= 0 || degree_u < 0 || degree_v < 0 ||
        (form != FORM_NURBS && form != FORM_UNIFORM && form != FORM_BEZIER) || !gco_count_fits(stream, count, 4, 32))
        return body_read_failed(message);
    static thread_local std::vector<double> kept_points, kept_uknots, kept_vknots;
    kept_body_list<double> points_guard(kept_points), uknots_guard(kept_uknots), vknots_guard(kept_vknots);
    double* points = points_guard.room(4 * static_cast<size_t>(count));
    if (get_gco_doubles(stream, static_cast<int32_t>(4 * count), points)) return body_read_failed(message);
    psurface* s = nullptr;
    if (form == FORM_NURBS) {
        // As with pcurves, the knot counts are derived rather than stored. For 4 columns, 5 rows
        // and degree 3 both ways, nu is 6 and nv is 7.
        int nu = ncols + degree_u - 1, nv = nrows + degree_v - 1;
        // The two knot lists follow each other in the stream, so their combined length is what has
        // to fit.
        if (nu < 0 || nv < 0 || !gco_count_fits(stream, static_cast<int64_t>(nu) + nv, 1, 8)) return body_read_failed(message);
        double* uknots = uknots_guard.room(static_cast<size_t>(nu) + 1);   // never empty
        double* vknots = vknots_guard.room(static_cast<size_t>(nv) + 1);
        // Sets the spare last slot of both lists, which the reads below do not fill.
        uknots[nu] = vknots[nv] = 0.0;
        double origin[3];
        int16_t flags[7] = {};
        if (get_gco_doubles(stream, nu, uknots) || get_gco_doubles(stream, nv, vknots) ||
            get_gco_point(stream, origin))
            return body_read_failed(message);
        for (int16_t& flag : flags)
            if (get_gco_short(stream, &flag)) return body_read_failed(message);
        // The points are passed as one flat block, row after row with ncols points in each, just
        // as put_psurface laid them out.
        s = create_psurface(PSURFACE_NURBS, static_cast<int>(degree_u), static_cast<int>(degree_v),
                            static_cast<int>(ncols), static_cast<int>(nrows), points, spare, uknots,
                            vknots, origin, static_cast<int>(flags[0]), static_cast<int>(flags[1]),
                            static_cast<int>(flags[2]), static_cast<int>(flags[3]), static_cast<int>(flags[4]),
                            static_cast<int>(flags[5]), static_cast<int>(flags[6]));
    } else {
        // Without knots the call stops at the spare value, which these forms carry as well.
        s = create_psurface(form == FORM_UNIFORM ? PSURFACE_UNIFORM : PSURFACE_BEZIER, static_cast<int>(degree_u),
                            static_cast<int>(degree_v), static_cast<int>(ncols), static_cast<int>(nrows),
                            points, spare);
    }
    if (!s) return body_read_failed(message);
    *data = s;
    return 0;
}

// ---- Generator ----

void put_generator(gco_file_stream* stream, generator* g, int* status)
{
    if (!begin_body(g, status)) return;
    body_put_int(stream, BODY_VERSION, status);
    // The type number precedes the curve because the reader needs it to choose the right body
    // reader. The nested curve then writes a complete body of its own, including its own version
    // number.
    body_put_int(stream, g->curve_type, status);
    switch (g->curve_type) {
    case GCO_POINT: put_point(stream, g->curve, status); break;
    case GCO_CONIC: put_conic(stream, g->curve, status); break;
    case GCO_STRING: put_string(stream, g->curve, status); break;
    case GCO_PCURVE: put_pcurve(stream, g->curve, status); break;
    case GCO_PSURFACE: put_psurface(stream, g->curve, status); break;
    default:
        // A curve type with no body writer is reported as status 10, but a failure already
        // recorded is kept.
        if (*status == 0) *status = 10;
        break;
    }
}

int get_generator(gco_file_stream* stream, generator** result)
{
    *result = nullptr;
    const char* message = "Error in creation of generator object\n";
    int32_t version = 0, curve_type = 0;
    if (get_gco_int(stream, &version) || get_gco_int(stream, &curve_type)) return body_read_failed(message);
    void* curve = nullptr;
    int failed = 0;
    // Each of these readers sets its result to null first and returns a record only on success, so
    // after a failure there is no curve to release.
    switch (curve_type) {
    case GCO_POINT: failed = get_point(stream, &curve); break;
    case GCO_CONIC: failed = get_conic(stream, &curve); break;
    case GCO_STRING: failed = get_string(stream, &curve); break;
    case GCO_PCURVE: failed = get_pcurve(stream, &curve); break;
    case GCO_PSURFACE: failed = get_psurface(stream, &curve); break;
    // Without a known type the length of the curve body is unknown, so reading cannot go on past
    // it.
    default: failed = 1; break;
    }
    // The generator is created with its own copy of the curve, so the local one is released next
    // whether or not this succeeded.
    if (!failed) *result = create_generator(GENERATOR_COPY, curve_type, &curve);
    free_curve(curve_type, &curve);
    // The result pointer alone decides success, which covers both an unreadable curve and a
    // generator that could not be created.
    return *result ? 0 : body_read_failed(message);
}

// ---- Swept and ruled surfaces ----

void put_tcylinder(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    tcylinder* t = static_cast<tcylinder*>(record);
    body_put_int(stream, BODY_VERSION, status);
    // The bounds come first and the two nested generators last, directrix before generator;
    // get_tcylinder reads in the same order.
    body_put_double(stream, t->low_bound, status);
    body_put_double(stream, t->high_bound, status);
    put_generator(stream, t->directrix, status);
    put_generator(stream, t->generator, status);
}

int get_tcylinder(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0;
    double low = 0, high = 0;
    generator* directrix = nullptr;
    generator* swept = nullptr;
    tcylinder* t = nullptr;
    // The chain stops at the first failed read and falls through to the shared cleanup. Both
    // generator pointers start as null, so the cleanup can tell which of them were read.
    if (!get_gco_int(stream, &version) && !get_gco_double(stream, &low) && !get_gco_double(stream, &high) &&
        !get_generator(stream, &directrix) && !get_generator(stream, &swept)) {
        // Only the curve and its type are passed from each generator, not the generator itself.
        // Both pointers are non-null here, since get_generator reports success only with a result.
        t = create_tcylinder(TCYLINDER_CURVES, low, high, directrix->curve_type, &directrix->curve,
                             swept->curve_type, &swept->curve);
    }
    // The temporaries are released on success and failure alike, before the outcome is tested.
    if (directrix) free_generator(&directrix);
    if (swept) free_generator(&swept);
    if (!t) return body_read_failed("Error in creation of tcylinder object\n");
    *data = t;
    return 0;
}

void put_srevolution(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    srevolution* r = static_cast<srevolution*>(record);
    body_put_int(stream, BODY_VERSION, status);
    // The axis is a complete string body with its own version number, placed ahead of the angles,
    // so it must be read before them.
    put_string(stream, r->axis, status);
    body_put_double(stream, r->start_angle, status);
    body_put_double(stream, r->end_angle, status);
    put_generator(stream, r->generator, status);
}

int get_srevolution(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0;
    void* axis = nullptr;
    double start = 0, end = 0;
    generator* profile = nullptr;
    srevolution* r = nullptr;
    if (!get_gco_int(stream, &version) && !get_string(stream, &axis) && !get_gco_double(stream, &start) &&
        !get_gco_double(stream, &end) && !get_generator(stream, &profile)) {
        // The creation call wants a typed string pointer while get_string fills an untyped one.
        // This is a second pointer to the same axis, which is released through the first one
        // below.
        string* axis_string = static_cast<string*>(axis);
        r = create_srevolution(SREVOLUTION_CURVES, start, end, &axis_string, &profile);
    }
    // Does nothing if the axis was never read, because the pointer is then still null.
    free_curve(GCO_STRING, &axis);
    if (profile) free_generator(&profile);
    if (!r) return body_read_failed("Error in creation of srevolution object\n");
    *data = r;
    return 0;
}

void put_rsurface(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    rsurface* r = static_cast<rsurface*>(record);
    body_put_int(stream, BODY_VERSION, status);
    body_put_int(stream, r->jdir, status);
    body_put_int(stream, r->pform, status);
    body_put_double(stream, r->vstart, status);
    body_put_double(stream, r->vend, status);
    put_string(stream, r->corner_string, status);
    // The array is tested before it is indexed; without it a null generator is passed on, and the
    // begin_body check in put_generator decides what follows.
    put_generator(stream, r->curves ? r->curves[0] : nullptr, status);
    put_generator(stream, r->curves ? r->curves[1] : nullptr, status);
}

int get_rsurface(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0, jdir = 0, pform = 0;
    double vstart = 0, vend = 0;
    void* corner = nullptr;
    generator* first = nullptr;
    generator* second = nullptr;
    rsurface* r = nullptr;
    // The order mirrors put_rsurface: three integers, two doubles, the corner string, then the two
    // generators. As with the other swept surfaces, a failure midway leaves the later pointers
    // null for the cleanup.
    if (!get_gco_int(stream, &version) && !get_gco_int(stream, &jdir) && !get_gco_int(stream, &pform) &&
        !get_gco_double(stream, &vstart) && !get_gco_double(stream, &vend) && !get_string(stream, &corner) &&
        !get_generator(stream, &first) && !get_generator(stream, &second)) {
        string* corner_string = static_cast<string*>(corner);
        r = create_rsurface(RSURFACE_CURVES, jdir, pform, vstart, vend, &corner_string, &first, &second);
    }
    free_curve(GCO_STRING, &corner);
    if (first) free_generator(&first);
    if (second) free_generator(&second);
    if (!r) return body_read_failed("Error in creation of rsurface object\n");
    *data = r;
    return 0;
}

// ---- Plane and analytic primitives ----

void put_plane(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    const plane* p = static_cast<const plane*>(record);
    body_put_int(stream, BODY_VERSION, status);
    // The coefficients are separate members of the record but travel as one group of four, so they
    // are gathered in the order a, b, c, d.
    const double abcd[4] = {p->a, p->b, p->c, p->d};
    put_gco_four_doubles(stream, abcd, status);
    // The frame follows the coefficients as origin, u vector and v vector, and get_plane passes
    // all of them to the creation call without recomputing any.
    put_gco_point(stream, p->org, status);
    put_gco_point(stream, p->uvec, status);
    put_gco_point(stream, p->vvec, status);
}

int get_plane(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0;
    double abcd[4], org[3], uvec[3], vvec[3];
    if (get_gco_int(stream, &version) || get_gco_four_doubles(stream, abcd) || get_gco_point(stream, org) ||
        get_gco_point(stream, uvec) || get_gco_point(stream, vvec))
        return -1;
    plane* p = create_plane(PLANE_FRAME, abcd[0], abcd[1], abcd[2], abcd[3], org, uvec, vvec);
    if (!p) return body_read_failed("Error in creation of plane object\n");
    *data = p;
    return 0;
}

// Cylinder and sphere share one body layout.
void put_cylinder(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    // The sphere record has the cylinder's layout.
    const cylinder* c = static_cast<const cylinder*>(record);
    body_put_int(stream, BODY_VERSION, status);
    body_put_double(stream, c->radius, status);
    // Point, reference axis, axis: read_analytic relies on this order for all four primitives, so
    // it cannot be changed for one alone.
    put_gco_point(stream, c->point, status);
    put_gco_point(stream, c->ref_axis, status);
    put_gco_point(stream, c->axis, status);
}

// Cone and torus share one body layout.
void put_cone(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    const cone* c = static_cast<const cone*>(record);
    body_put_int(stream, BODY_VERSION, status);
    // The two scalars are adjacent in the file, which lets read_analytic fetch them as one run of
    // two doubles.
    body_put_double(stream, c->radius, status);
    body_put_double(stream, c->cone_angle, status);
    put_gco_point(stream, c->point, status);
    put_gco_point(stream, c->ref_axis, status);
    put_gco_point(stream, c->axis, status);
}

// Reads the body common to the four primitives, which differ only in how many scalars precede the
// point and axes: one for cylinder and sphere, two for cone and torus. The scalars array must have
// room for nscalars values. Nothing is reported here; the callers turn -1 into their own message.
static int read_analytic(gco_file_stream* stream, int nscalars, double* scalars, double point[3], double ref[3],
                         double axis[3])
{
    int32_t version = 0;
    if (get_gco_int(stream, &version) || get_gco_doubles(stream, nscalars, scalars) || get_gco_point(stream, point) ||
        get_gco_point(stream, ref) || get_gco_point(stream, axis))
        return -1;
    return 0;
}

int get_cylinder(gco_file_stream* stream, void** data)
{
    // The arrays are passed to the creation call only if the whole body was read. A failed read
    // and a failed creation both end as a null result and share one message.
    double s[1], p[3], r[3], a[3];
    *data = read_analytic(stream, 1, s, p, r, a) ? nullptr : create_cylinder(CYLINDER_FULL, s[0], p, r, a);
    return *data ? 0 : body_read_failed("Error in creation of cylinder object\n");
}

int get_sphere(gco_file_stream* stream, void** data)
{
    // The layout is the cylinder's, so only the creation call tells the two apart; the entity type
    // must be known before a reader is chosen.
    double s[1], p[3], r[3], a[3];
    *data = read_analytic(stream, 1, s, p, r, a) ? nullptr : create_sphere(SPHERE_FULL, s[0], p, r, a);
    return *data ? 0 : body_read_failed("Error in creation of sphere object\n");
}

int get_cone(gco_file_stream* stream, void** data)
{
    // s[0] is the radius and s[1] the cone angle, in the order put_cone writes them.
    double s[2], p[3], r[3], a[3];
    *data = read_analytic(stream, 2, s, p, r, a) ? nullptr : create_cone(CONE_FULL, s[0], s[1], p, r, a);
    return *data ? 0 : body_read_failed("Error in creation of cone object\n");
}

int get_torus(gco_file_stream* stream, void** data)
{
    // Two scalars are read as for a cone and passed to create_torus in file order.
    double s[2], p[3], r[3], a[3];
    *data = read_analytic(stream, 2, s, p, r, a) ? nullptr : create_torus(TORUS_FULL, s[0], s[1], p, r, a);
    return *data ? 0 : body_read_failed("Error in creation of torus object\n");
}
