// Splitting an edge curve in two at a parameter: the entry keeps the first part, a free entry
// of the block that the caller supplies receives a copy of the entry (header, relations,
// attributes, he_id) holding the second part.
#pragma once

struct gco_data;

// A line string of one section split at fraction t: for two points both parts meet at
// (1 - t) P0 + t P1; a polyline of more points is cut at t of its parameter, which runs evenly
// over its segments. 0, or -1 (nothing changed) for another curve or a free entry in use.
int split_line_at_fraction(gco_data* entries, int index, int free_index, double t);

// A pcurve split at native parameter u: both parts are cut to their ranges and start at
// parameter 0 (trim_pcurve_to_range). 0, or -1 when a cut fails (the source then unchanged
// and the free entry left empty), for another curve or a free entry in use.
int split_pcurve_at_param(gco_data* entries, int index, int free_index, double u);

// A conic split at angle: the source ends there, the copy starts there. 0, or -1 as above.
int split_conic_at_angle(gco_data* entries, int index, int free_index, double angle);
