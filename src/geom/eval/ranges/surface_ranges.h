// Surface parameter boxes and closure flags by type, the B-spline closure tests (cached in the
// psurface's uclosed and vclosed) and the interior knots of full multiplicity (where a B-spline
// surface may have a tangent break). A uv_box is four doubles: umin, vmin, umax, vmax.
#pragma once

struct gco_data;
struct generator;
struct psurface;
struct tcylinder;
struct srevolution;
struct rsurface;
struct cone;
struct torus;

// Interior knots of full multiplicity of a surface's u and v directions.
struct surface_knot_breaks {
    int uclosed, vclosed;   // closure flags (0 when the closure query fails)
    double box[4];          // uv_box
    int nu, nv;             // pieces between the breaks; 0 when a direction has no break
    double* ubreaks;        // nu + 1 values: first knot, the breaks, last knot (owned, freed by
    double* vbreaks;        // the caller); null when the count is 0
    double utol, vtol;      // 2e-7 of the knot range of a direction with breaks, else 0
};

// The parameter box by type; every other type gets 0..1 x 0..1 (a plane too).
void get_surface_param_range(gco_data* entries, int gco_id, double* box);
void get_psurface_param_range(const psurface* s, double* box);
void get_tcylinder_param_range(const tcylinder* s, double* box);
void get_srevolution_param_range(const srevolution* s, double* box);
void get_cone_param_range(const cone* s, double* box);
void get_torus_param_range(const torus* s, double* box);

// Closure flags and box by type (a plane: open, -10000..10000 both ways). 0, or -1 after
// "Error in checking of surface for closed condition\n" for a type that is no surface.
int get_surface_closed_condition(gco_data* entries, int gco_id, int* uclosed, int* vclosed,
                                 double* box);
// B-spline closure at .001 (or the caller's tolerance); stored flags that add up to more than
// 0 are returned without testing, results are stored.
void get_psurface_closed_condition(psurface* s, int* uclosed, int* vclosed, double* box);
void get_psurface_closure_cached(psurface* s, double tolerance, int* uclosed, int* vclosed,
                                 double* box);
void get_tcylinder_closed_condition(const tcylinder* s, int* uclosed, double* box);
void get_srevolution_closed_condition(const srevolution* s, int* uclosed, int* vclosed,
                                      double* box);
void get_rsurface_closed_condition(const rsurface* s, int* uclosed, int* vclosed, double* box);
void get_torus_closed_condition(const torus* s, int* uclosed, int* vclosed, double* box);

// 1 when a generator's curve is closed at tolerance t (a full arc or ellipse; an untrimmed
// pcurve whose end poles meet), else 0.
int is_generator_closed(const generator* g, double t);

// Fills breaks (see surface_knot_breaks). Always 0.
int get_surface_c0_knots(gco_data* entries, int gco_id, surface_knot_breaks* breaks);
