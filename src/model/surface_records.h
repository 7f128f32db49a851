// Typed records of the surface entities: psurface (type 7), the swept surfaces tcylinder
// (8), srevolution (9) and rsurface (10), which hold their curves through generators, the
// plane (22) and the analytic primitives cylinder (31), cone (32), sphere (33) and torus
// (34). Create routines follow the library's create-mode convention; free routines take
// the address of the owner's pointer and clear it; copies are deep.
#pragma once

#include <cstdint>

#include "model/curve_records.h"
#include "model/record_lifecycle.h"   // free_flat_record, which frees a plane

struct psurface_aux;
struct tcylinder_aux;
struct srevolution_aux;

// Psurface, type 7. Control points are relative to `origin`; all rows lie in one owned
// block, row i starting i * ncols points after row 0.
struct psurface {
    int32_t type;          // 7
    char form;             // 'n' NURBS, 's' uniform B-spline, 'z' Bezier; NUL when empty
    int16_t degree_u;
    int16_t degree_v;
    int16_t ncols;         // control points per row (u direction)
    int16_t nrows;         // rows (v direction)
    double spare_value;    // carried unchanged
    double (**rows)[4];    // owned row pointers into one owned block of x, y, z, w points
    double* uknots;        // form 'n': ncols + degree_u - 1 stored u knots
    double* vknots;        // form 'n': nrows + degree_v - 1 stored v knots
    double origin[3];
    int16_t uniform_u;
    int16_t uniform_v;
    int16_t rational;      // > 0 when the weights are in use
    int16_t uclosed;
    int16_t vclosed;
    int16_t iges_type;     // carried unchanged
    int16_t planar;
    int16_t work_flags[3]; // working values of other subsystems; never stored
    psurface_aux* aux;     // owned evaluation cache, may be null; never copied
};

// Evaluation cache of a psurface (built by the evaluators, released by
// free_psurface_aux). A direction holds n iso-curve samples, or 2n - 1 when they interleave
// the knot-span midpoints; the count is stored, since it cannot be told from the values
// (an interior knot may lie next to the last one).
struct psurface_aux {
    int32_t nu;            // number of distinct u knot values
    double* uvalues;       // the distinct u knot values
    int32_t* umults;       // multiplicity of each u value
    int32_t nv;
    double* vvalues;
    int32_t* vmults;
    double* usamples;      // u parameters of the u iso curves
    pcurve** ucurves;      // iso curve (constant u) per u sample, null where not extracted
    double* vsamples;
    pcurve** vcurves;
    int32_t nusamples;     // entries of usamples and ucurves
    int32_t nvsamples;     // entries of vsamples and vcurves
    // Start grid of point inversion (built on first use, 0 / null until then): grid_nu u
    // values, grid_nv v values, the x, y and z of the grid points (each grid_nu x grid_nv
    // values, u running fastest), then the bounding box (low x, y, z, high x, y, z) of each
    // block of 4 x 4 nodes, blocks u fastest, the grid's reach (the largest distance
    // between a node and a neighbour, diagonals included), the box of the poles acting on
    // each knot span between distinct knots (nu - 1 x nv - 1 of them, u fastest), and last
    // each span's largest curvature of the grid's node rows.
    int32_t grid_nu;
    int32_t grid_nv;
    double* grid;
    // Bezier patches of the knot spans for the nearest-foot search of point inversion (built
    // on first use, 0 / null until then): per patch its parameter box, the box of its poles
    // and its homogeneous poles (bezier_hull_search.cpp).
    int32_t hull_npatches;
    double* hull;
};

// Tabulated cylinder, type 8: the generator curve at u plus the directrix's first point
// moved towards its second by (v - low_bound) / (high_bound - low_bound).
struct tcylinder {
    int32_t type;                  // 8
    double low_bound;              // v at the directrix's first point
    double high_bound;             // v at the directrix's second point
    struct generator* directrix;   // owned; a string of one two-point section
    struct generator* generator;   // owned; the swept curve
    tcylinder_aux* aux;            // owned evaluation cache, may be null
};

// Generator sample cache of a tabulated cylinder.
struct tcylinder_aux {
    int32_t count;        // number of samples
    double* parameters;   // count generator parameters
    double* points;       // 3 * count doubles: generator points
    int32_t ndense;       // dense generator samples for the nearest-foot check (0: none yet)
    double* dense;        // 7 * ndense doubles: parameter, point, derivative
};

// Surface of revolution, type 9.
struct srevolution {
    int32_t type;                  // 9
    struct string* axis;           // owned straight two-point string
    double start_angle;            // radians
    double end_angle;
    struct generator* generator;   // owned profile curve
    srevolution_aux* aux;          // owned evaluation cache, may be null
};

// Generator sample cache of a surface of revolution: the circle swept by the generator
// point at each sample parameter.
struct srevolution_aux {
    int32_t count;
    double* parameters;   // count generator parameters
    conic** circles;      // count owned circles, each may be null
    int32_t ndense;       // dense generator samples for the nearest-foot check (0: none yet)
    double* dense;        // 7 * ndense doubles: parameter, point, derivative
};

// Ruled surface, type 10.
struct rsurface {
    int32_t type;                  // 10
    int32_t jdir;                  // 0 start 1 to start 2; 1 start 1 to end 2
    int32_t pform;                 // 0 equal relative parameter; 1 equal relative distance
    double vstart;
    double vend;
    struct string* corner_string;  // owned, carried with the surface
    struct generator** curves;     // owned array of two owned generators
};

// Plane, type 22: a x + b y + c z + d = 0.
struct plane {
    int32_t type;   // 22
    double a;       // normal
    double b;
    double c;
    double d;       // -(normal . org)
    double org[3];  // origin of the plane's parameters
    double uvec[3]; // unit u direction
    double vvec[3]; // unit v direction
};

// Analytic primitives: `point` a point of the axis (the centre of a sphere or torus),
// `ref_axis` the unit direction where the angle parameter starts, `axis` the unit axis.
struct cylinder {
    int32_t type;   // 31
    double radius;
    double point[3];
    double ref_axis[3];
    double axis[3];
};

struct cone {
    int32_t type;   // 32
    double radius;
    double cone_angle;   // radians
    double point[3];
    double ref_axis[3];
    double axis[3];
};

struct sphere {
    int32_t type;   // 33
    double radius;
    double point[3];
    double ref_axis[3];
    double axis[3];
};

struct torus {
    int32_t type;   // 34
    double major_radius;
    double minor_radius;
    double point[3];
    double ref_axis[3];
    double axis[3];
};

// Create modes.
enum {
    PSURFACE_UNIFORM = 800,   // form 's'
    PSURFACE_BEZIER = 801,    // form 'z'
    PSURFACE_NURBS = 802,     // form 'n'
    TCYLINDER_CURVES = 1100,
    SREVOLUTION_CURVES = 1300,
    RSURFACE_CURVES = 1400,
    PLANE_FRAME = 2500,
    CYLINDER_FULL = 3000,
    CYLINDER_SHORT = 3002,
    CONE_FULL = 3100,
    CONE_SHORT = 3102,
    SPHERE_FULL = 3200,
    SPHERE_SHORT = 3202,
    TORUS_FULL = 3300,
    TORUS_SHORT = 3302
};

// create_psurface (mode, ...): arguments after the mode, each mode reading those it uses:
// degree_u, degree_v, ncols, nrows (ints), points (nrows x ncols points of 4 doubles, row
// after row), spare_value (double), uknots, vknots, origin (pointers), then uniform_u,
// uniform_v, rational, uclosed, vclosed, iges_type, planar (ints).
//   0 the cleared record; 800 form 's' and 801 form 'z' from the degrees, counts, points
//   and spare_value; 802 form 'n' from every argument; -1 a cubic-by-linear Bezier patch.
// Another mode: error 2 and the cleared record. Null with error 7 for a missing array
// argument, error 6 when out of memory.
psurface* create_psurface(int mode, ...);
// Deep copy by form (work_flags with form 'n'; the aux cache is never copied).
psurface* copy_psurface(psurface** address);
void free_psurface(psurface** address);
// Frees a psurface's evaluation cache with its iso curves and clears *address.
void free_psurface_aux(psurface_aux** address);

// create_tcylinder (mode, ...): 1100 takes low_bound, high_bound (doubles), the
// directrix's curve type (int) and the address of its curve pointer (as void*), the
// generator's curve type and the address of its curve pointer (as void*); the curves are
// copied into new generators.
// 0 the record with bounds 0 and 1 and no generators; -1 a unit cylinder. A curve type
// other than 1, 2, 3, 6, 7 gives error 2 and the record filled so far; a generator that
// cannot be made gives error 1 and null. Another mode: error 2 and the initial record.
tcylinder* create_tcylinder(int mode, ...);
tcylinder* copy_tcylinder(tcylinder** address);
void free_tcylinder(tcylinder** address);
void free_tcylinder_aux(tcylinder_aux** address);

// create_srevolution (mode, ...): 1300 takes start_angle, end_angle (doubles), the
// address of the axis string pointer and the address of a generator pointer, and copies
// both; 0 an empty record; -1 the segment (0,0,0)-(1,1,1) turned a full turn about the
// y axis. A member that cannot be copied gives error 1 and null; another mode error 2
// and the empty record.
srevolution* create_srevolution(int mode, ...);
srevolution* copy_srevolution(srevolution** address);
void free_srevolution(srevolution** address);
void free_srevolution_aux(srevolution_aux** address);

// create_rsurface (mode, ...): 1400 takes jdir, pform (ints), vstart, vend (doubles), the
// address of the corner string pointer and the addresses of the two generator pointers,
// and copies them; 0 the zero record; -1 the unit square between two segments. A member
// that cannot be copied gives error 1 and null; another mode error 2 and the zero record.
rsurface* create_rsurface(int mode, ...);
rsurface* copy_rsurface(rsurface** address);
void free_rsurface(rsurface** address);

// create_plane (mode, ...): 0 and -1 the plane z = 0 with the x and y axes as directions;
// 2500 takes a, b, c, d (doubles) and pointers to org, uvec and vvec, then repairs the
// directions (a missing or unusable direction is rebuilt from the normal and the other).
// A frame that cannot be repaired gives error 2 and null; another mode error 2 and the
// default plane; error 7 for a null pointer, error 6 when out of memory.
plane* create_plane(int mode, ...);
plane* copy_plane(plane** address);

// Analytic primitives. Full modes (3000, 3100, 3200, 3300) take the scalar fields in
// record order (doubles), then pointers to point, ref_axis and axis, and make the frame
// orthonormal: cylinder and cone keep the axis, sphere and torus keep the reference
// axis; an unusable frame gives null without a message. Short modes (3002, 3102, 3202,
// 3302) take the scalars and a pointer to the point, with axis (0,0,1) and ref_axis
// (1,0,0). Mode -1 gives the default primitive; any other mode (0 included) error 2 and
// the record with only its type set. Error 6 and null when out of memory.
cylinder* create_cylinder(int mode, ...);
cone* create_cone(int mode, ...);
sphere* create_sphere(int mode, ...);
torus* create_torus(int mode, ...);
cylinder* copy_cylinder(cylinder** address);
cone* copy_cone(cone** address);
sphere* copy_sphere(sphere** address);
torus* copy_torus(torus** address);
void free_cylinder(cylinder** address);
void free_cone(cone** address);
void free_sphere(sphere** address);
void free_torus(torus** address);
