// The plane section of a circular cone or cylinder in closed form: an ellipse, or a circle when
// its two half axes agree, for a plane that is not parallel to a generator line.
#pragma once

struct srevolution;
struct plane;
struct conic;

// The section of a cone or cylinder (axis point a, unit axis d, radius r0 at a, half angle
// half, 0 for a cylinder) by the plane through o with unit normal n. n and d are taken as
// oriented by the caller; fallback is the direction crossed with d when the axis runs along
// the normal (vvec when that fails too); p_ref, when not null, orients the in-plane direction
// p towards it. tol bounds the unit cross products. Writes the centre, the unit u (major) and
// v directions and the half axes j (along u) and k. 0; 1 when the section is parabolic or
// degenerate (|H| < 1e-6); -1 when H < 0 or a direction cannot be formed.
int plane_cone_section(const double* a, const double* d, double r0, double half, const double* n,
                       const double* o, const double* fallback, const double* vvec, const double* p_ref,
                       double tol, double* centre, double* u, double* v, double* j, double* k);

// When the surface of revolution has a straight generator and is a cone or cylinder within
// 5e-5, creates in *out the full closed conic (start 0, end 2 pi; an arc when the half axes
// agree within 1e-5, else an ellipse) in which the plane cuts it, owned by the caller. 0, or -1
// with nothing created (also for a plane parallel to a generator line).
int intersect_srev_cone_with_plane(const srevolution* srev, const plane* pl, conic** out);
