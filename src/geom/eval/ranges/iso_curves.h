// Iso curves: the curve a surface traces with one parameter held fixed, as a new conic, string
// or pcurve record owned by the caller (freed by its type's free routine). Direction 1 is the
// curve at fixed u (it runs in v), direction 2 the curve at fixed v. With flag 1 the parameter
// is a fraction of the surface's range in that direction, where the type allows.
#pragma once

struct gco_data;
struct psurface;
struct pcurve;
struct tcylinder;
struct srevolution;
struct rsurface;
struct cylinder;
struct cone;
struct sphere;
struct torus;

// 0 with *curve_type (2, 3 or 6) and *curve set, or -1 with no curve (planes and other types
// have no iso curves here).
int get_surface_iso_curve(gco_data* entries, int gco_id, int direction, double parameter,
                          int flag, int* curve_type, void** curve);

int get_psurface_iso_curve(const psurface* s, int direction, double parameter, int flag,
                           pcurve** curve);
int get_tcylinder_iso_curve(const tcylinder* s, int direction, double parameter, int flag,
                            int* curve_type, void** curve);
int get_srevolution_iso_curve(const srevolution* s, int direction, double parameter, int flag,
                              int* curve_type, void** curve);
// Fixed u: the ruling, a two-point string. Fixed v: the pcurve between the two generators at
// that fraction of the way from curve 1 to curve 2 (from the exact psurface of the surface);
// -1 when the surface cannot be converted.
int get_rsurface_iso_curve(const rsurface* s, int direction, double parameter, int flag,
                           int* curve_type, void** curve);
int get_cylinder_iso_curve(const cylinder* s, int direction, double parameter, int flag,
                           int* curve_type, void** curve);
int get_cone_iso_curve(const cone* s, int direction, double parameter, int flag,
                       int* curve_type, void** curve);
int get_sphere_iso_curve(const sphere* s, int direction, double parameter, int flag,
                         int* curve_type, void** curve);
int get_torus_iso_curve(const torus* s, int direction, double parameter, int flag,
                        int* curve_type, void** curve);
