// Psurface preparations of the smooth-edge fixes: a boundary row copied onto a neighbour whose
// boundary coincides with it, linear directions raised to a higher degree, and a parameter
// snapped onto a nearby knot.
#pragma once

struct gco_data;
struct psurface;

// Makes the neighbour's boundary row of side nb_side identical to this psurface's row of side
// side (1, 2 a column along v; 3, 4 a row along u) when their end corners coincide (squared
// distance below 1e-4, in the same or the opposite sense) and they have the same control-point
// count and degree: the neighbour's knots along the side become this one's mapped onto its own
// range (mirrored for the opposite sense) and its interior row points (positions and weights)
// become this row's. 0, or -1 with nothing changed.
int copy_psurf_boundary_to_neighbour(gco_data* gco, int psurf_id, int side, int nb_id, int nb_side);

// A new record (*out, owned by the caller) with every direction of degree 1 raised to degree
// by dividing each span into degree parts. 0, or -1 when neither direction has degree 1 or
// the record cannot be made (a linear direction without stored knots included).
int raise_linear_psurface_degree(const psurface* s, int degree, psurface** out);

// Puts *value on a distinct knot of direction 1 (u) or 2 (v) lying within fraction of a
// neighbouring span of it. 1 when moved, else 0.
int snap_to_psurface_knot(const psurface* s, double* value, int direction, double fraction);

// Cuts the u (direction 1) or v (2) range of surface surf to [start, end], the side 1 cut
// keeping the end, side 2 the start. On a psurface the cut value is first offered to the knot
// snap (fraction .001); a knot it snaps to inside the kept range is cut at first, keeping the
// poles (its failure returned). The result of the last cut.
int trim_surface_range_to_iso(gco_data* gco, int surf, int direction, int side, double start, double end);
