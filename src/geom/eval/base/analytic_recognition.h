// Recognition of swept surfaces whose defining curves are simple: a surface of revolution
// with a circular-arc profile is a sphere or a torus, one with a straight profile a cylinder
// or a cone, and a tabulated cylinder swept straight along a straight line is a plane. Only
// the new record is made; replacing the entity and reversing its faces is the caller's work.
#pragma once

struct srevolution;
struct tcylinder;

// Recognises `srev` within the distance tolerance `tol` (model units). On success returns 0
// with a new record in *record (owned by the caller: a cylinder, cone, sphere or torus),
// its entity type code (31, 32, 33 or 34) in *type and in *sense +1, or -1 when the faces on
// the surface must be reversed to keep their side. Returns -1 with nothing made when the
// surface is not one of these (or a record cannot be created); the outputs are then left
// as they were.
int srev_to_analytic_surface(const srevolution* srev, double tol, void** record, int* type,
                             int* sense);

// Recognises a tabulated cylinder whose swept curve and sweep direction are both straight
// lines. Returns 0 with a new plane record in *record (owned by the caller) through the
// swept line's first point, spanned by the two directions; -1 with nothing made otherwise.
int tcyl_to_plane(const tcylinder* tcyl, void** record);
