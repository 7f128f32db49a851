// The edge measures of solid repair gathered for one edge of a fixture, for the repair tests
// (the fixture itself also serves programs that do not link the fitting and repair libraries).
#pragma once

#include "brep/repair/repair_solid_fixture.h"

// The edge measures of solid repair on one edge: its parameter interval and what
// compute_edge_tolerance gives over it against the surfaces of its faces.
struct edge_measures {
    double interval[2] = {0, -1};
    int surf1 = -1, surf2 = -1;   // the surfaces of the edge's first and second face (-1: none)
    int edge_class = -1, form1 = -1, form2 = -1;
    double iso1 = 0, iso2 = 0, surf_gap = -1, gap1 = -1, gap2 = -1;
    double length = -1;           // of the edge's curve (measure_edge_curve_length)
};

// 0, or the non-zero result of get_edge_curve_interval, compute_edge_tolerance or the length.
int measure_edge_on_its_faces(RepairModel& m, int edge_id, edge_measures* out);

// The measures' interval (to 1e-9), length (to 1e-6 relative) and angle class are the ones given.
testing::AssertionResult edge_interval_length_class(const edge_measures& g, double t0, double t1, double length,
                                                    int edge_class);
