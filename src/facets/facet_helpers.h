// Small shared pieces of the facet generator: entry type checks, loop entry counts of a face
// and the cumulative segment distribution of a pcurve.
#pragma once

#include <vector>

struct gco_data;
struct face;
struct pcurve;

// True when the entry exists, holds a record and has the header type.
bool facet_entry_is(gco_data* entries, int id, int type);

// All loop entries of the face (every use counted).
int face_entry_count(const face* f);

// Cumulative chord counts of a pcurve at `facet_tol`: parameters t and counts n, c + 1 of
// each, with the span flags.
struct pcurve_distribution {
    std::vector<double> t, n;
    std::vector<int> flags;
    int c = 0;
};

// 0, or -1 when the curve has no distribution.
int make_pcurve_distribution(const pcurve* p, pcurve_distribution* d);

// True when the entry's curve or surface record is sound enough to be evaluated: B-spline
// records (psurfaces, pcurves, and the pcurve generators of tabulated cylinders, surfaces
// of revolution and ruled surfaces) pass the spline record checks; circles and ellipses (also
// as generators) run over at most one full turn. Other types pass.
bool facet_geometry_is_sound(gco_data* entries, int id);

// The same for a face: its surface, the curves of its edges and its uv curves.
bool facet_face_is_sound(gco_data* entries, int face_id);
