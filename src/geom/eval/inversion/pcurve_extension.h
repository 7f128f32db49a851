// Extension of a pcurve entity beyond its start or end until a given point projects onto
// it: the curve is lengthened by half a knot span, then by growing steps, at most three
// times, and the entity takes the extended copy.
#pragma once

struct gco_data;

// P lies beyond the end (or before the start) of the pcurve entity gco_id, by at most three
// last (first) knot spans along the end tangent: the entity's pcurve is replaced by a copy
// extended until P's foot lies on it, *param receives that foot's native parameter and *dist
// its distance. 0, or -1 with the entity unchanged (not a pcurve, P beside the curve or too
// far out, a failed evaluation, copy or extension, or no foot on three extensions).
int extend_pcurve_to_point(gco_data* entries, int gco_id, const double* p, double* param,
                           double* dist);
