// Instance matching of the STEP corpus runner: the leaf product instances OpenCASCADE reads from
// a STEP file set against the part placements a translation wrote, paired by composed placement
// and by name, each pair's mesh volume and area checked against the chord bound of OpenCASCADE's
// exact values, and the verdict of a run ("whole" or why not). Plain records, no library: the
// runner fills them from both sides and the unit test from tiny synthetic inputs.
#pragma once

#include <string>
#include <vector>

// One placed use of a part, on either side. Its placement maps a point x of the part to
// rotation x + offset_mm (rotation row by row, with any scale the placement has; offset in
// millimetres).
struct corpus_instance {
    std::string name;       // the part's (product's) name
    std::string alias;      // another name it may go by (OpenCASCADE: the instance's own); may be empty
    double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double offset_mm[3] = {0, 0, 0};
    bool measured = false;  // volume, area and triangles are known (ours: the part's meshes were found)
    bool has_volume = false;  // OpenCASCADE: every piece of the part is a closed solid
    double volume = 0;      // mm^3, signed: exact on OpenCASCADE's side, enclosed by the mesh on ours
    double area = 0;        // mm^2
    double chord = 0;       // OpenCASCADE: the translator's chord for the part (mm)
    long faces = 0;         // OpenCASCADE: faces of the part
    long triangles = 0;     // triangles of the part's mesh (OpenCASCADE's at the same chord on its side)
};

// How near a placement of ours must come to OpenCASCADE's to pair them, and the share of area
// an instance compared by area alone may differ by.
struct corpus_match_limits {
    double offset_mm = 0;      // distance of the offsets
    double rotation = 0;       // largest difference of a rotation entry
    double area_only_bound = 0;  // relative
};

// One reference instance's pairing: the index of ours (-1: none within the placement limits),
// whether the names agree, its relative volume and area errors, their bounds and whether each
// lies within its bound.
struct corpus_pair {
    int ours = -1;
    bool named = false;
    bool by_area_only = false;
    double volume_error = 0, area_error = 0;
    double bound = 0;       // of the volume; of the area for a pair compared by area alone
    double area_bound = 0;
    bool volume_within = false, area_within = false;
    bool within = false;    // both
};

struct corpus_comparison {
    int n_reference = 0, n_ours = 0;
    int n_placed = 0;   // reference instances paired with one of ours
    int n_named = 0;    // pairs whose names agree
    int n_outside = 0;  // pairs whose volume or area lies outside their bound
    int worst = -1;     // the pair with the largest error over its bound (reference index), -1: none
    std::vector<corpus_pair> pairs;  // by reference instance
};

// Pairs every instance of `reference` (OpenCASCADE's) with one of `ours` whose placement lies
// within `limits`: first the pairs whose names also agree (ours' name equals the reference's
// name or alias), then the rest by placement alone; each of ours serves one reference instance.
// A pair's volume and area errors are relative to the reference values. The volume's bound is
// the chord times the area over the volume (a mesh whose points lie within the chord of the
// surface moves the volume by at most the chord times the area); the area's is the lesser of
// that and limits.area_only_bound (the share of a curved area a mesh that keeps to the mesh
// angle can lose; it alone holds for a reference instance without a volume, which is compared by
// area alone). A pair whose side of ours was not measured lies outside. Fills *out; returns 0.
int corpus_compare_instances(const std::vector<corpus_instance>& reference, const std::vector<corpus_instance>& ours,
                             const corpus_match_limits& limits, corpus_comparison* out);

// The verdict of one translation: "whole" when `run_failure` is empty (the run ended with code
// 0 and no failure marker) and every reference instance is paired, named alike and within its
// bounds; "nothing to compare" when there is no reference instance either; otherwise "not
// whole: " and the reasons, the run failure first, then the instances not placed, misnamed and
// outside their bounds, each with its first instance's name (and what lies outside).
std::string corpus_verdict(const std::string& run_failure, const std::vector<corpus_instance>& reference,
                           const std::vector<corpus_instance>& ours, const corpus_comparison& comparison);
