// Create, copy and free routines of the curve records (point, conic, string, pcurve)
// and of the generator that owns a private copy of one curve.
#include "model/curve_records.h"

#include "model/gco_alloc.h"
#include "model/gco_block.h"
#include "model/record_arrays.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"
#include "model/record_lifecycle.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

// Orient entries at or below this magnitude are noise and are taken as exact zeros.
static const double ORIENT_ENTRY_EPS = 1e-15;
// Tolerance of the unit cross products that rebuild a conic frame.
static const double CONIC_FRAME_TOL = 1e-9;
static const double FULL_TURN = 6.283185307179586;

// ---------------------------------------------------------------- point

point* create_point(int mode, ...)
{
    // Modes 0 and -1 set no coordinate themselves, so they rely on new_record handing back a
    // cleared record, which reads as the origin.
    point* p = new_record<point>("create_point", GCO_POINT);
    if (!p) return nullptr;
    va_list ap;
    va_start(ap, mode);
    // The mode is narrowed to 16 bits before it is compared, so 65636 (65536 + 100) selects
    // POINT_XYZ just as 100 does.
    switch (static_cast<int16_t>(mode)) {
    case 0:
    case -1:
        break;
    case POINT_XYZ:
        // The coordinates must arrive as doubles: an integer literal such as 0 in the call would
        // be read with the wrong type, which is undefined behaviour for va_arg.
        p->x = va_arg(ap, double);
        p->y = va_arg(ap, double);
        p->z = va_arg(ap, double);
        break;
    case POINT_ARRAY: {
        const double* xyz = va_arg(ap, const double*);
        // A null array is reported, but the caller still gets a point at the origin; create_conic
        // in the same situation frees its record and returns null.
        if (!xyz) {
            print_gco_error(GCO_ERR_NULL_POINTER, "create_point");
            break;
        }
        p->x = xyz[0];
        p->y = xyz[1];
        p->z = xyz[2];
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_point");
        break;
    }
    va_end(ap);
    return p;
}

void free_point(point** address)
{
    free_checked_record(GCO_POINT, address, "free_point");
}

point* qn_copy_point(point** address)
{
    if (require_gco_object(GCO_POINT, address, "qn_copy_point") != 0) return nullptr;
    const point* src = *address;
    // Going through create_point gives the copy its own allocation, so freeing either record
    // leaves the other intact.
    point* copy = create_point(POINT_XYZ, src->x, src->y, src->z);
    if (check_gco_object(GCO_POINT, &copy) != 0) print_gco_error(GCO_ERR_BAD_OBJECT, "qn_copy_point");
    return copy;
}

// ---------------------------------------------------------------- conic

int orthonormalise_conic_frame(double orient[3][3])
{
    // Columns 0 and 2 are the inputs; column 1 is not read, because y is derived from the other
    // two and a bad y in the argument does no harm.
    double x[3] = {orient[0][0], orient[1][0], orient[2][0]};
    double z[3] = {orient[0][2], orient[1][2], orient[2][2]};
    double y[3], x2[3], z2[3];
    // The normal leads and x gives way: with x = (1,0,1) and z = (0,0,1), y becomes (0,1,0), x2 =
    // y cross z becomes (1,0,0) and z2 returns to (0,0,1). Swapping the operands of a product
    // would flip an axis and break the right-handed frame.
    if (unit_cross_product(z, x, y, CONIC_FRAME_TOL) != 0) return -1;
    if (unit_cross_product(y, z, x2, CONIC_FRAME_TOL) != 0) return -1;
    if (unit_cross_product(x2, y, z2, CONIC_FRAME_TOL) != 0) return -1;
    // Nothing is written until all three products have succeeded, which is what leaves the
    // caller's frame untouched on failure.
    for (int i = 0; i < 3; i++) {
        orient[i][0] = x2[i];
        orient[i][1] = y[i];
        orient[i][2] = z2[i];
    }
    return 0;
}

// Orthonormalises a conic's frame so that doing it again changes nothing: a frame already
// orthonormal to within FRAME_SETTLED_TOL stays as given, and a rebuilt one has its noise
// entries dropped (a conic written and read back keeps its frame to the bit).
static const double FRAME_SETTLED_TOL = 1e-13;
static int settle_conic_frame(double orient[3][3])
{
    // The rebuild runs on a scratch copy, because even a good frame can come back with its last
    // bits changed and the given values must survive for the comparison.
    double rebuilt[3][3];
    std::memcpy(rebuilt, orient, sizeof rebuilt);
    if (orthonormalise_conic_frame(rebuilt) != 0) return -1;
    // One entry that is off by more than the tolerance makes the whole frame count as unsettled: a
    // largest difference of 5e-14 keeps the given frame, one of 2e-13 replaces all nine entries.
    // The negated comparison below also treats NaN as unsettled.
    bool settled = true;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            if (!(std::fabs(rebuilt[i][j] - orient[i][j]) <= FRAME_SETTLED_TOL)) settled = false;
    if (settled) return 0;
    // Entries are replaced together, so the frame is not a mix of given and rebuilt values. A
    // rebuilt entry such as 3e-16 is stored as exact 0.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) orient[i][j] = std::fabs(rebuilt[i][j]) > ORIENT_ENTRY_EPS ? rebuilt[i][j] : 0.0;
    return 0;
}

// Takes the orient argument of a numbered conic mode, dropping noise entries.
static void take_orient(double orient[3][3], const double* values)
{
    // The nine values are read row by row, so row 1, column 2 comes from values[5]. The columns,
    // not the rows, are the axes.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            double v = values[3 * i + j];
            // An entry of exactly 1e-15 still becomes 0, as does NaN, since the comparison is then
            // false.
            orient[i][j] = std::fabs(v) > ORIENT_ENTRY_EPS ? v : 0.0;
        }
}

// Each mode first reads its arguments in list order; the vertex and orient pointers are only noted
// at that stage. After va_end the numbered modes check and copy through them, and then every mode
// passes the same frame check before the record is returned.
conic* create_conic(int mode, ...)
{
    conic* c = new_record<conic>("create_conic", GCO_CONIC);
    if (!c) return nullptr;
    const int16_t m = static_cast<int16_t>(mode);
    va_list ap;
    va_start(ap, mode);
    const double* vertex = nullptr;
    const double* orient = nullptr;
    // True while the chosen mode takes vertex and orient pointers; the cases that take none clear
    // it, so that the null test below does not reject them.
    bool numbered = true;
    switch (m) {
    case 0:
        // An identity frame is needed even for an empty conic, because the frame check at the end
        // would refuse an all-zero one.
        set_identity_orient(c->orient);
        numbered = false;
        break;
    case -1:
        c->form = 'a';
        c->hmajor = 1.0;
        c->end_angle = FULL_TURN;
        set_identity_orient(c->orient);
        numbered = false;
        break;
    case CONIC_ARC:
        c->form = 'a';
        // Each va_arg takes the next argument in the call, so the order of these statements is the
        // calling convention. Reordering them means changing the callers too, copy_conic among
        // them.
        vertex = va_arg(ap, const double*);
        c->hmajor = va_arg(ap, double);
        c->start_angle = va_arg(ap, double);
        c->end_angle = va_arg(ap, double);
        orient = va_arg(ap, const double*);
        break;
    case CONIC_ELLIPSE:
    case CONIC_HYPERBOLA:
        // Ellipse and hyperbola share one argument list and differ in the form letter alone.
        c->form = m == CONIC_ELLIPSE ? 'e' : 'h';
        vertex = va_arg(ap, const double*);
        c->theta = va_arg(ap, double);
        c->hmajor = va_arg(ap, double);
        c->hminor = va_arg(ap, double);
        c->start_angle = va_arg(ap, double);
        c->end_angle = va_arg(ap, double);
        orient = va_arg(ap, const double*);
        break;
    case CONIC_PARABOLA:
        // A parabola passes no hminor, so its list is one double shorter than that of the ellipse,
        // and the field keeps its cleared value.
        c->form = 'p';
        vertex = va_arg(ap, const double*);
        c->theta = va_arg(ap, double);
        c->hmajor = va_arg(ap, double);
        c->start_angle = va_arg(ap, double);
        c->end_angle = va_arg(ap, double);
        orient = va_arg(ap, const double*);
        break;
    default:
        // The frame stays all zero, so the rebuild below refuses the record.
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_conic");
        // With the flag cleared, an unknown mode reports the bad argument without adding a null
        // pointer error.
        numbered = false;
        break;
    }
    va_end(ap);
    if (numbered) {
        if (!vertex || !orient) {
            print_gco_error(GCO_ERR_NULL_POINTER, "create_conic");
            // A plain free is enough on the failure paths here, because a conic holds all its data
            // inside the record and owns no other memory.
            std::free(c);
            return nullptr;
        }
        c->vertex.x = vertex[0];
        c->vertex.y = vertex[1];
        c->vertex.z = vertex[2];
        take_orient(c->orient, orient);
    }
    // The identity frames of modes 0 and -1 come through unchanged, as rebuilding them reproduces
    // the same entries.
    if (settle_conic_frame(c->orient) != 0) {
        std::free(c);
        return nullptr;
    }
    return c;
}

void free_conic(conic** address)
{
    free_checked_record(GCO_CONIC, address, "free_conic");
}

conic* copy_conic(conic** address)
{
    if (require_gco_object(GCO_CONIC, address, "copy_conic") != 0) return nullptr;
    const conic* s = *address;
    // The vertex is a struct of three members, while create_conic reads it through a pointer to
    // three consecutive doubles, hence the local array.
    const double vertex[3] = {s->vertex.x, s->vertex.y, s->vertex.z};
    const double* orient = &s->orient[0][0];
    conic* copy = nullptr;
    // The copy is made by creating the same form again from the stored fields. A frame that
    // create_conic has settled once is settled again without change, so the copy's frame matches
    // its source exactly.
    switch (s->form) {
    // For the empty form no field of the source is read; the copy is a fresh empty conic.
    case 0:
        copy = create_conic(0);
        break;
    case 'a':
        // Arcs take neither theta nor hminor, so both are left cleared in the copy.
        copy = create_conic(CONIC_ARC, vertex, s->hmajor, s->start_angle, s->end_angle, orient);
        break;
    case 'e':
    case 'h':
        copy = create_conic(s->form == 'e' ? CONIC_ELLIPSE : CONIC_HYPERBOLA, vertex, s->theta, s->hmajor,
                            s->hminor, s->start_angle, s->end_angle, orient);
        break;
    case 'p':
        copy = create_conic(CONIC_PARABOLA, vertex, s->theta, s->hmajor, s->start_angle, s->end_angle, orient);
        break;
    default:
        print_gco_error(GCO_ERR_BAD_COPY_ARG, "copy_conic");
        return nullptr;
    }
    if (check_gco_object(GCO_CONIC, &copy) != 0) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_conic");
    return copy;
}

// ---------------------------------------------------------------- string

static void free_string_sections(string* s)
{
    // The points of each section are separate allocations and must go before the array that holds
    // their pointers. Resetting both fields afterwards leaves a valid empty string, which
    // create_string relies on when it clears a string and then appends to it.
    if (s->sections) {
        for (int i = 0; i < s->nsections; i++) std::free(s->sections[i].points);
        std::free(s->sections);
    }
    s->sections = nullptr;
    s->nsections = 0;
}

// Appends a section of n points taken from `xyz` (3n doubles). 0, or -1 when out of
// memory (the string is then unchanged).
static int append_string_section(string* s, int n, const double* xyz)
{
    // A negative count is treated as 0, so the call appends a section without points instead of
    // failing.
    if (n < 0) n = 0;
    double (*points)[3] = static_cast<double (*)[3]>(gco_malloc(sizeof(double[3]) * n));
    if (!points) return -1;
    // The guard lets callers pass a null xyz together with a count of 0.
    if (n > 0) std::memcpy(points, xyz, sizeof(double[3]) * n);
    // The points are allocated before the array is enlarged, so a failure here leaves just that
    // one block to give back.
    string_section* grown = static_cast<string_section*>(
        gco_realloc(s->sections, sizeof(string_section) * (s->nsections + 1)));
    if (!grown) {
        std::free(points);
        return -1;
    }
    // The enlarged array may have moved, so the owner's pointer is replaced before anything else
    // uses it.
    s->sections = grown;
    s->sections[s->nsections].npoints = static_cast<int16_t>(n);
    s->sections[s->nsections].points = points;
    s->nsections++;
    return 0;
}

string* create_string(int op, ...)
{
    string* s = new_record<string>("create_string", GCO_STRING);
    if (!s) return nullptr;
    va_list ap;
    va_start(ap, op);
    int failure = 0;   // 0, or the error code that ends the list
    // The list alternates operation codes and arguments. For 302, six doubles, 304, the first pass
    // reads the doubles and appends one section, then the loop step reads 304 and the loop ends
    // with nsections = 1.
    for (int code = op;; code = va_arg(ap, int)) {
        if (code == STRING_OP_END) break;
        // This code also throws away the sections that earlier codes in the same list have
        // appended.
        if (code == 0) {
            free_string_sections(s);
            break;
        }
        if (code == -1) {
            free_string_sections(s);
            const double unit_segment[6] = {0, 0, 0, 1, 1, 1};
            if (append_string_section(s, 2, unit_segment) != 0) failure = GCO_ERR_NO_MEMORY;
            break;
        }
        int n = 0;
        // Both buffer and owned live outside the switch because xyz may point into them until the
        // append below has copied the points.
        double buffer[6];
        const double* xyz = nullptr;
        double* owned = nullptr;
        switch (code) {
        case STRING_OP_POINTS:
            n = va_arg(ap, int);
            // With a count of 0 or less no doubles are taken from the list, and an empty section
            // is appended from a null pointer.
            if (n > 0) {
                owned = static_cast<double*>(gco_malloc(sizeof(double) * 3 * n));
                if (!owned) {
                    // The unread doubles do no harm here: the break leaves the switch, the append
                    // is skipped, and the failure test ends the loop before another code is read.
                    failure = GCO_ERR_NO_MEMORY;
                    break;
                }
                // The doubles must still be consumed from the list to keep it in step.
                for (int i = 0; i < 3 * n; i++) owned[i] = va_arg(ap, double);
            }
            xyz = owned;
            break;
        case STRING_OP_ARRAY:
            n = va_arg(ap, int);
            xyz = va_arg(ap, const double*);
            if (!xyz && n > 0) failure = GCO_ERR_NULL_POINTER;
            break;
        case STRING_OP_SEGMENT:
            for (double& v : buffer) v = va_arg(ap, double);
            n = 2;
            xyz = buffer;
            break;
        case STRING_OP_SEGMENT_ARRAY:
            n = 2;
            xyz = va_arg(ap, const double*);
            if (!xyz) failure = GCO_ERR_NULL_POINTER;
            break;
        default:
            print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_string");
            // Continue belongs to the for loop, not the switch, so nothing is appended and the
            // loop step reads the next int as a code.
            continue;
        }
        if (!failure && append_string_section(s, n, xyz) != 0) failure = GCO_ERR_NO_MEMORY;
        // The append has made its own copy, so the temporary can go; for the operations that did
        // not allocate one it is null and free does nothing.
        std::free(owned);
        if (failure) break;
    }
    va_end(ap);
    return finish_create(s, failure, "create_string", free_string_sections);
}

string* modify_string(string** address, int op, ...)
{
    if (!address) return nullptr;
    va_list ap;
    va_start(ap, op);
    switch (op) {
    case STRING_MODIFY_APPEND: {
        int n = va_arg(ap, int);
        const double* xyz = va_arg(ap, const double*);
        if (!*address) break;
        if (!xyz && n > 0) {
            print_gco_error(GCO_ERR_NULL_POINTER, "modify_string");
            break;
        }
        // The new points are copied before the section array grows, and growing it does not move
        // the points of existing sections, so xyz may point into this very string.
        if (append_string_section(*address, n, xyz) != 0) print_gco_error(GCO_ERR_NO_MEMORY, "modify_string");
        break;
    }
    case STRING_MODIFY_REPLACE: {
        string** source = va_arg(ap, string**);
        if (check_gco_object(GCO_STRING, source) != 0) {
            print_gco_error(GCO_ERR_BAD_OBJECT, "modify_string");
            break;
        }
        // Copy before freeing, so that a failed copy loses nothing and a string may be
        // replaced by itself.
        string* copy = copy_string(source);
        if (check_gco_object(GCO_STRING, &copy) != 0) {
            print_gco_error(GCO_ERR_BAD_OBJECT, "modify_string");
            break;
        }
        // A missing string is accepted as the target: there is nothing to free, and the copy
        // simply fills the empty pointer.
        if (*address) free_string(address);
        *address = copy;
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_MODIFY_ARG, "modify_string");
        break;
    }
    va_end(ap);
    return *address;
}

static const double* section_values(const string_section& section)
{
    // Gives the rows of three as one flat run of doubles, the shape the create and append
    // operations take, and passes a null array on as null instead of indexing into it.
    return section.points ? &section.points[0][0] : nullptr;
}

string* copy_string(string** address)
{
    if (require_gco_object(GCO_STRING, address, "copy_string") != 0) return nullptr;
    const string* s = *address;
    if (s->nsections == 0) return create_string(0);
    if (s->nsections < 0 || !s->sections) return nullptr;
    const string_section& first = s->sections[0];
    // The first section is made with the record itself and the others are appended one by one. A
    // source of three sections starts with a copy of one, and the loop adds those at index 1 and
    // 2.
    string* copy = create_string(STRING_OP_ARRAY, static_cast<int>(first.npoints), section_values(first),
                                 STRING_OP_END);
    if (require_gco_object(GCO_STRING, &copy, "copy_string") != 0) return nullptr;
    for (int i = 1; i < s->nsections; i++) {
        const string_section& section = s->sections[i];
        // modify_string returns the string whether or not the append worked, so a failure shows
        // only in the count, which must have risen by exactly one.
        int before = copy->nsections;
        modify_string(&copy, STRING_MODIFY_APPEND, static_cast<int>(section.npoints), section_values(section));
        if (copy->nsections != before + 1) {
            print_gco_error(GCO_ERR_BAD_OBJECT, "copy_string");
            // A partial copy is released, so the caller gets either all sections or null.
            free_string(&copy);
            return nullptr;
        }
    }
    return copy;
}

void free_string(string** address)
{
    free_checked_record(GCO_STRING, address, "free_string", free_string_sections);
}

// ---------------------------------------------------------------- pcurve

static int stored_knot_count(int npoints, int degree)
{
    // The full vector has npoints + degree + 1 knots and its two end knots are not stored: 4
    // points of degree 2 give 7 full and 5 stored knots. The clamp to 0 covers an empty curve,
    // where the sum would be -1.
    int n = npoints + degree - 1;
    return n > 0 ? n : 0;
}

// Copies n control points of 4 doubles into a new array; null when out of memory.
static double (*copy_control_points(const double* values, int n))[4]
{
    if (n < 0) n = 0;
    double (*points)[4] = static_cast<double (*)[4]>(gco_malloc(sizeof(double[4]) * n));
    if (points && n > 0) std::memcpy(points, values, sizeof(double[4]) * n);
    return points;
}

// Serves both as the release routine of free_pcurve and as the one handed to finish_create, so it
// must cope with a record whose arrays are partly or wholly null.
static void free_pcurve_members(pcurve* c)
{
    std::free(c->points);
    std::free(c->knots);
    c->points = nullptr;
    c->knots = nullptr;
    // The cache goes through its own routine because two of its arrays may be one and the same
    // block.
    free_pcurve_aux(&c->aux);
}

pcurve* create_pcurve(int mode, ...)
{
    pcurve* c = new_record<pcurve>("create_pcurve", GCO_PCURVE);
    if (!c) return nullptr;
    const int16_t m = static_cast<int16_t>(mode);
    int failure = 0;
    va_list ap;
    va_start(ap, mode);
    switch (m) {
    case 0:
        break;
    case -1: {
        static const double bezier[4][4] = {{0, 0, 0, 1}, {1, 1, 0, 1}, {1, 0, 0, 1}, {1, -1, 0, 1}};
        c->form = 'z';
        c->degree = 2;
        c->npoints = 4;
        // The range is [0, 4 - 2] = [0, 2]; extents[0] is left at its cleared value.
        c->extents[1] = c->npoints - c->degree;
        c->points = copy_control_points(&bezier[0][0], 4);
        if (!c->points) failure = GCO_ERR_NO_MEMORY;
        break;
    }
    case PCURVE_UNIFORM:
    case PCURVE_BEZIER: {
        c->form = m == PCURVE_UNIFORM ? 's' : 'z';
        // Variadic arguments of type int16_t are promoted to int, so each one is read as int and
        // then narrowed.
        c->degree = static_cast<int16_t>(va_arg(ap, int));
        c->npoints = static_cast<int16_t>(va_arg(ap, int));
        const double* points = va_arg(ap, const double*);
        if (!points) {
            failure = GCO_ERR_NULL_POINTER;
            break;
        }
        const int nknots = stored_knot_count(c->npoints, c->degree);
        c->points = copy_control_points(points, c->npoints);
        c->knots = static_cast<double*>(gco_calloc(nknots, sizeof(double)));
        // Both results are tested together after they are stored in the record, so if one
        // allocation succeeded its block is still reachable for the release routine.
        if (!c->points || !c->knots) {
            failure = GCO_ERR_NO_MEMORY;
            break;
        }
        // Degrees below 1 and too few points lie outside the uniform vector's rule; such
        // knots stay 0.
        if (c->degree >= 1 && nknots >= c->degree) make_uniform_knot_vector(c->degree, nknots, c->knots);
        c->extents[0] = 0.0;
        // The last stored knot closes the parameter range. With 4 points of degree 2, nknots is 5
        // and knots[4] is 2, that is npoints - degree.
        c->extents[1] = nknots > 0 ? c->knots[nknots - 1] : 0.0;
        break;
    }
    case PCURVE_NURBS: {
        c->form = 'n';
        c->degree = static_cast<int16_t>(va_arg(ap, int));
        c->npoints = static_cast<int16_t>(va_arg(ap, int));
        const double* points = va_arg(ap, const double*);
        const double* knots = va_arg(ap, const double*);
        const double* origin = va_arg(ap, const double*);
        c->trim = static_cast<int16_t>(va_arg(ap, int));
        const double* extents = va_arg(ap, const double*);
        c->uniform = static_cast<int16_t>(va_arg(ap, int));
        c->rational = static_cast<int16_t>(va_arg(ap, int));
        c->closed = static_cast<int16_t>(va_arg(ap, int));
        c->iges_type = static_cast<int16_t>(va_arg(ap, int));
        c->planar = static_cast<int16_t>(va_arg(ap, int));
        // The extents pointer is required even when trim is not 1 and its values go unused.
        if (!points || !knots || !origin || !extents) {
            failure = GCO_ERR_NULL_POINTER;
            break;
        }
        const int nknots = stored_knot_count(c->npoints, c->degree);
        c->points = copy_control_points(points, c->npoints);
        // The caller's knots must already be in the stored form, without the first and last knot
        // of the full vector. A full vector would be copied from its first knot on and end up
        // shifted by one place.
        c->knots = copy_double_array(knots, nknots);
        if (!c->points || !c->knots) {
            failure = GCO_ERR_NO_MEMORY;
            break;
        }
        std::memcpy(c->origin, origin, sizeof c->origin);
        if (c->trim == 1) {
            c->extents[0] = extents[0];
            c->extents[1] = extents[1];
        } else if (nknots > 0) {
            // Any trim value other than 1 takes the range from the knots; without knots the
            // extents stay cleared.
            c->extents[0] = c->knots[0];
            c->extents[1] = c->knots[nknots - 1];
        }
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_pcurve");
        break;
    }
    va_end(ap);
    return finish_create(c, failure, "create_pcurve", free_pcurve_members);
}

pcurve* copy_pcurve(pcurve** address)
{
    if (require_gco_object(GCO_PCURVE, address, "copy_pcurve") != 0) return nullptr;
    const pcurve* s = *address;
    pcurve* copy = nullptr;
    const double* points = s->points ? &s->points[0][0] : nullptr;
    // Without control points there is no shape to copy, so the form and degree are not looked at
    // and the result starts from the cleared record.
    if (!points) {
        copy = create_pcurve(0);
    } else if (s->form == 'n') {
        copy = create_pcurve(PCURVE_NURBS, static_cast<int>(s->degree), static_cast<int>(s->npoints), points,
                             s->knots, s->origin, static_cast<int>(s->trim), s->extents,
                             static_cast<int>(s->uniform), static_cast<int>(s->rational),
                             static_cast<int>(s->closed), static_cast<int>(s->iges_type),
                             static_cast<int>(s->planar));
    } else if (s->form == 's' || s->form == 'z') {
        copy = create_pcurve(s->form == 's' ? PCURVE_UNIFORM : PCURVE_BEZIER, static_cast<int>(s->degree),
                             static_cast<int>(s->npoints), points);
        // The knots and extents are rebuilt; the weights flag and the origin are the curve's own
        // and are kept, or the copy would lie elsewhere.
        if (copy) {
            // These are set afterwards because the uniform and Bezier modes have no arguments for
            // them. The weights themselves are already in the copy, as the fourth double of each
            // point.
            copy->rational = s->rational;
            std::memcpy(copy->origin, s->origin, sizeof copy->origin);
        }
    } else {
        print_gco_error(GCO_ERR_BAD_COPY_ARG, "copy_pcurve");
        return nullptr;
    }
    if (copy) {
        // No create mode takes the projection fields, so they are carried over here for every
        // form. They must travel together, since the mark tells whether the surface id is valid.
        copy->proj_surf = s->proj_surf;
        copy->proj_mark = s->proj_mark;
    }
    if (check_gco_object(GCO_PCURVE, &copy) != 0) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_pcurve");
    return copy;
}

void free_pcurve(pcurve** address)
{
    free_checked_record(GCO_PCURVE, address, "free_pcurve", free_pcurve_members);
}

void free_pcurve_aux(pcurve_aux** address)
{
    if (!address || !*address) return;
    pcurve_aux* aux = *address;
    // When params is the same array as values, the block is left to the next line; freeing it here
    // as well would be a double free.
    if (aux->params != aux->values) std::free(aux->params);
    std::free(aux->values);
    std::free(aux->mults);
    std::free(aux->samples);
    std::free(aux->dense_params);
    std::free(aux->dense_samples);
    std::free(aux);
    *address = nullptr;
}

// ---------------------------------------------------------------- generator

// Deep copy of a curve record of the given structure code; null for an unknown code or
// when the copy fails (the copy routine has reported).
static void* copy_curve_by_type(int curve_type, void* curve_address)
{
    // The address arrives untyped, and each cast trusts the code: curve_address must be the
    // address of a pointer to a record of exactly that type.
    switch (curve_type) {
    case GCO_POINT: return qn_copy_point(static_cast<point**>(curve_address));
    case GCO_CONIC: return copy_conic(static_cast<conic**>(curve_address));
    case GCO_STRING: return copy_string(static_cast<string**>(curve_address));
    case GCO_PCURVE: return copy_pcurve(static_cast<pcurve**>(curve_address));
    case GCO_PSURFACE: return copy_psurface(static_cast<psurface**>(curve_address));
    default: return nullptr;
    }
}

bool is_generator_curve_type(int curve_type)
{
    // This list must match the cases in copy_curve_by_type and free_generator. A type added here
    // alone would pass the check in create_generator and then fail to copy.
    return curve_type == GCO_POINT || curve_type == GCO_CONIC || curve_type == GCO_STRING ||
           curve_type == GCO_PCURVE || curve_type == GCO_PSURFACE;
}

generator* create_generator(int mode, int curve_type, void* curve_address)
{
    generator* g = new_record<generator>("create_generator", GCO_GENERATOR_CODE);
    if (!g) return nullptr;
    switch (static_cast<int16_t>(mode)) {
    // An empty generator returns at once, because the check after the switch demands a curve.
    case 0:
        return g;
    case -1:
        g->curve_type = GCO_POINT;
        g->curve = create_point(0);
        break;
    case GENERATOR_COPY:
        if (!is_generator_curve_type(curve_type)) {
            print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_generator");
            std::free(g);
            return nullptr;
        }
        // The type is stored before the copy is checked, since the check below reads it from the
        // record.
        g->curve_type = curve_type;
        g->curve = copy_curve_by_type(curve_type, curve_address);
        break;
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_generator");
        std::free(g);
        return nullptr;
    }
    if (check_gco_object(g->curve_type, &g->curve) != 0) {
        // A generator without its curve would pass for a valid one; give nothing instead.
        print_gco_error(GCO_ERR_BAD_OBJECT, "create_generator");
        std::free(g);
        return nullptr;
    }
    return g;
}

generator* copy_generator(generator** address)
{
    if (!address || !*address) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_generator");
        return nullptr;
    }
    const generator* s = *address;
    generator* copy = new_record<generator>("copy_generator", GCO_GENERATOR_CODE);
    if (!copy) return nullptr;
    copy->curve_type = s->curve_type;
    // The copy routines want the address of a pointer, and the source is const here, so a local
    // variable holding the same pointer stands in for its field.
    void* source_curve = s->curve;
    if (is_generator_curve_type(s->curve_type)) copy->curve = copy_curve_by_type(s->curve_type, &source_curve);
    // Catches an unsupported type and a failed copy alike. An empty generator, with curve type 0,
    // also ends here, so it cannot be copied.
    if (!copy->curve) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_generator");
        std::free(copy);
        return nullptr;
    }
    return copy;
}

// Releases a held curve through its typed free routine.
template <class T>
static void free_held_curve(void** curve, void (*release)(T**))
{
    // The release routine needs a T** and the generator holds a void*, so the pointer passes
    // through a typed local, and its value after the release is written back.
    T* record = static_cast<T*>(*curve);
    release(&record);
    *curve = record;
}

void free_generator(generator** address)
{
    if (require_gco_object(GCO_GENERATOR_CODE, address, "free_generator") != 0) return;
    generator* g = *address;
    // The curve must go before the record, which holds both the type that selects the free routine
    // and the only pointer the generator has to it. An empty generator skips this step.
    if (g->curve) {
        switch (g->curve_type) {
        case GCO_POINT: free_held_curve(&g->curve, free_point); break;
        case GCO_CONIC: free_held_curve(&g->curve, free_conic); break;
        case GCO_STRING: free_held_curve(&g->curve, free_string); break;
        case GCO_PCURVE: free_held_curve(&g->curve, free_pcurve); break;
        case GCO_PSURFACE: free_held_curve(&g->curve, free_psurface); break;
        default: break;   // no create routine makes a generator of another type
        }
    }
    std::free(g);
    *address = nullptr;
}
