// Recognition of free-form surfaces that are, within a tolerance, a cylinder, cone, sphere or
// torus: the kernel's simplification replaces such a face's B-spline by the analytic surface.
#pragma once

#include <Geom_Surface.hxx>

// The cylinder, cone, sphere or torus through every point of a grid over the bounded surface
// `spline` within `tol` (its distance to the analytic surface, checked point by point), or null
// when it is none of these. The analytic surface's parametrisation and normal side are its own:
// the caller compares sides. Planes are not looked for.
Handle(Geom_Surface) psk_analytic_surface_of(const Handle(Geom_Surface)& spline, double tol);
