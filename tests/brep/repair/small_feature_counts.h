// What a fresh analysis finds below the tolerance in a solid, listed by the kinds of small
// feature the removal loop handles, for the small-feature tests and benchmark: short edges
// (each from its first face), sliver faces, edge-edge widths (spikes), crossings and minimum
// widths (pinches).
#pragma once

#include "brep/repair/repair_solid_fixture.h"

#include <vector>

// The values of the entity's first double attribute with the key (empty when it has none).
std::vector<double> double_attribute_values(RepairModel& m, int id, int key);

enum small_feature_kind {
    SHORT_EDGE_FEATURE,
    SLIVER_FEATURE,
    EDGE_EDGE_WIDTH_FEATURE,
    CROSSING_FEATURE,
    MIN_WIDTH_FEATURE,
    SMALL_FEATURE_KINDS
};

// "short edge", "sliver", "edge-edge width", "crossing", "minimum width".
extern const char* const small_feature_names[SMALL_FEATURE_KINDS];

struct small_feature {
    int kind;
    int face;
};

// Runs check_viewer_tols on the solid with all three tolerances tol and lists per face what it
// marked below tol: a sliver width, each edge-edge width, one entry for any crossings, a minimum
// width, then each short edge whose first face it is. 0, or -1 when the analysis failed.
int find_small_features(RepairModel& m, int solid, double tol, std::vector<small_feature>* found);

// The number of features of each kind in the list.
std::vector<long> count_small_features(const std::vector<small_feature>& found);

// V - E + F over the faces, counting the vertices at the ends of their edges.
int euler_characteristic(RepairModel& m, const std::vector<int>& faces);
