// Typed records of the curve entities: point (type 1), conic (2), string (3, a polyline of
// sections), pcurve (6, Bezier, uniform B-spline or NURBS) and the generator (structure
// code 20), which owns a private copy of one curve for the swept and ruled surfaces.
// Create routines follow the library's create-mode convention; free routines take the
// address of the owner's pointer and clear it; copies are deep.
#pragma once

#include <cstdint>

struct pcurve_aux;

// Point, type 1.
struct point {
    int32_t type;   // 1
    double x;
    double y;
    double z;
};

// Conic, type 2. Defined in its local frame and carried to model space by
// P = orient x L (no translation: `vertex` is a local point). The columns of `orient`
// are the local x axis, the local y axis and the normal.
struct conic_vertex {
    double x;
    double y;
    double z;
};

struct conic {
    int32_t type;        // 2
    char form;           // 'a' arc, 'e' ellipse, 'h' hyperbola, 'p' parabola; NUL when empty
    conic_vertex vertex; // centre (or the parabola's vertex) in the local frame
    double theta;        // angle of the major axis in the local xy plane; 0 for arcs
    double hmajor;       // radius, semi-major axis, or the parabola's focal parameter
    double hminor;       // semi-minor axis; 0 for arcs and parabolas
    double start_angle;  // start parameter
    double end_angle;    // end parameter
    double orient[3][3]; // row by row
};

// String, type 3: a polyline of sections.
struct string_section {
    int16_t npoints;
    double (*points)[3];   // owned, npoints points
};

struct string {
    int32_t type;             // 3
    int16_t nsections;
    string_section* sections; // owned; null in an empty string
};

// Pcurve, type 6. Control points are relative to `origin`; the stored knot vector is the
// full vector of npoints + degree + 1 knots less its first and its last knot.
struct pcurve {
    int32_t type;        // 6
    char form;           // 'n' NURBS, 's' uniform B-spline, 'z' Bezier; NUL when empty
    int16_t degree;
    int16_t npoints;
    double (*points)[4]; // owned; x, y, z relative to origin and the weight w
    double* knots;       // owned; npoints + degree - 1 values
    double origin[3];
    int16_t trim;        // 1 when extents holds a range given by the creator
    double extents[2];   // start and end parameter
    int16_t uniform;
    int16_t rational;    // > 0 when the weights are in use
    int16_t closed;
    int16_t iges_type;   // carried unchanged
    int16_t planar;
    int16_t proj_surf;   // gco_id of the surface the curve was made on by projection
    int16_t proj_mark;   // 1012 when proj_surf is valid, else 0
    pcurve_aux* aux;     // owned evaluation cache, may be null; never copied or stored
};

// Sample cache of a pcurve, built by the evaluators for point projection and released
// only by free_pcurve_aux. `params` may be the very same array as `values`.
struct pcurve_aux {
    int32_t nvalues;    // number of distinct knot values
    double* values;     // the distinct knot values
    int32_t* mults;     // multiplicity of each value in the stored knots
    int32_t nsamples;   // number of samples
    double* params;     // increasing curve parameters of the samples
    double* samples;    // 6 doubles per sample: point (origin included) and first derivative
    int32_t ndense;     // number of dense samples of the nearest-foot check, 0 until built
    double* dense_params;   // their increasing curve parameters
    double* dense_samples;  // 6 doubles per dense sample, as `samples`
};

// Generator, structure code 20: owns a private copy of one curve.
struct generator {
    int32_t type;       // 20
    int32_t curve_type; // 1 point, 2 conic, 3 string, 6 pcurve, 7 psurface; 0 when empty
    void* curve;        // owned record of that type
};

// Create modes.
enum {
    POINT_XYZ = 100,          // three doubles x, y, z
    POINT_ARRAY = 101,        // pointer to three doubles
    CONIC_ARC = 200,          // vertex*, radius, start, end, orient*
    CONIC_ELLIPSE = 204,      // vertex*, theta, hmajor, hminor, start, end, orient*
    CONIC_HYPERBOLA = 206,    // as the ellipse
    CONIC_PARABOLA = 208,     // vertex*, theta, hmajor, start, end, orient*
    STRING_OP_POINTS = 300,   // count n, then 3n doubles
    STRING_OP_ARRAY = 301,    // count n, pointer to 3n doubles
    STRING_OP_SEGMENT = 302,  // six doubles
    STRING_OP_SEGMENT_ARRAY = 303, // pointer to six doubles
    STRING_OP_END = 304,
    STRING_MODIFY_APPEND = 1,
    STRING_MODIFY_REPLACE = 61,
    PCURVE_UNIFORM = 700,     // form 's'
    PCURVE_BEZIER = 701,      // form 'z'
    PCURVE_NURBS = 702,       // form 'n'
    GENERATOR_COPY = 1200
};

// create_point (mode, ...): 0 or -1 the origin; 100 x, y, z (doubles); 101 a pointer to
// three doubles. Another mode: error 2, the origin. Null (error 6) when out of memory.
point* create_point(int mode, ...);
// Frees the point and clears *address; error 1 when there is none.
void free_point(point** address);
// A new point with the same coordinates; error 1 and null when there is no source.
point* qn_copy_point(point** address);

// create_conic (mode, ...): 0 the empty conic (identity frame); -1 the unit full circle;
// 200 arc, 204 ellipse, 206 hyperbola, 208 parabola with the arguments listed at the modes
// (pointers to 3 and to 9 doubles, the rest doubles). Orient entries of magnitude 1e-15 or
// less are taken as 0, then the frame is made orthonormal; a frame that cannot be
// (including the all-zero frame of an unknown mode, reported as error 2) gives null
// without a further message. Null with error 6 when out of memory, error 7 for a null
// vertex or orient pointer.
conic* create_conic(int mode, ...);
void free_conic(conic** address);
// Deep copy by form; error 1 and null without a source, error 4 for an unknown form.
conic* copy_conic(conic** address);

// Rebuilds the conic's frame from its x axis (column 0) and normal (column 2) into a
// right-handed orthonormal frame keeping the normal's direction. 0, or -1 with the frame
// unchanged when the columns are too short or parallel.
int orthonormalise_conic_frame(double orient[3][3]);

// create_string (op, ...): reads 32-bit operation codes and their arguments until 304
// (end), 0 (empty string, returned at once) or -1 (the segment (0,0,0)-(1,1,1), returned
// at once): 300 count n and 3n doubles, 301 count n and a pointer to 3n doubles, 302 six
// doubles, 303 a pointer to six doubles; each appends one section. An unknown code gives
// error 2 and the next argument is read as the next code, so every list must end with
// 304, 0 or -1. Null with error 6 when out of memory, error 7 for a null point pointer.
string* create_string(int op, ...);
// modify_string (address, op, ...): op 1 appends a section (count n, pointer to 3n
// doubles); op 61 replaces the string by a copy of another (address of its pointer).
// Returns the string that *address then holds (null when there is none; op 1 on a missing
// string does nothing). Failures leave the string as it was (error 7 null points, error 6
// out of memory, error 1 bad source for op 61, error 3 unknown op).
string* modify_string(string** address, int op, ...);
// Deep copy; an empty string is copied as an empty one; null for a negative section count.
string* copy_string(string** address);
void free_string(string** address);

// create_pcurve (mode, ...): arguments after the mode in this order, each mode reading
// only the ones it uses: degree, npoints (int), points (npoints x 4 doubles), knots
// (npoints + degree - 1 doubles), origin (3 doubles), trim (int), extents (2 doubles),
// uniform, rational, closed, iges_type, planar (ints).
//   0 the cleared record; 702 form 'n' from every argument (extents from the knots unless
//   trim is 1); 700 form 's' and 701 form 'z' from degree, npoints and points with the
//   uniform knot vector and extents [0, npoints - degree]; -1 a small quadratic Bezier.
// Another mode: error 2 and the cleared record. Null with error 7 for a missing array
// argument, error 6 when out of memory.
pcurve* create_pcurve(int mode, ...);
// Deep copy by form (the aux cache is never copied); error 1 or 4 and null on failure.
pcurve* copy_pcurve(pcurve** address);
// Frees the points, knots, aux cache and the record and clears *address.
void free_pcurve(pcurve** address);
// Frees a pcurve's sample cache and clears *address; nothing for a null cache.
void free_pcurve_aux(pcurve_aux** address);

// create_generator (mode, curve_type, curve_address): 0 empty; -1 holds a point at the
// origin; 1200 holds a deep copy of *curve_address (a record of curve_type 1, 2, 3, 6 or
// 7). Error 2 and null for another type or mode; error 1 and null when the copy of the
// curve fails; error 6 and null when out of memory.
generator* create_generator(int mode, int curve_type, void* curve_address);
// Whether a generator may hold a record of this structure code (1, 2, 3, 6 or 7).
bool is_generator_curve_type(int curve_type);
// Deep copy; error 1 and null without a source or for an unknown curve type.
generator* copy_generator(generator** address);
// Frees the held curve by its type, then the record, and clears *address.
void free_generator(generator** address);
