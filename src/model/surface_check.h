// The surface check summary: the surface-check points that faces carry (attributes with key
// 241103) counted per face and solid while the listing walks the block, the closest pair of
// points per face at the full diagnostics level, and the <CHCK> summary boxes printed after
// the listing table.
#pragma once

#include "model/gco_block.h"

#include <vector>

// One sampled face.
struct face_sample {
    int face_id;
    int he_id;
    char label[8];         // surface label of the face's surface type
    int npoints;
    double pair[2][3];     // closest pair of points
    double distance;       // their distance, 1000000 until measured
};

// The sampled faces of one solid.
struct body_sample {
    int solid_id;
    int he_id;
    double extreme;        // largest closest-pair distance among its faces (0 when none)
    int extreme_face;      // index in `faces` of the face holding it, -1 when none
    std::vector<face_sample> faces;
};

// The label of a surface type: "PSURF ", "TCYL  ", "SREV  ", "RSURF ", "PLANE ", "CYL   ",
// "CONE  ", "SPHERE", "TORUS "; the empty text for another type up to 34, seven blanks above.
const char* surface_check_label(int surface_type);

// Adds face `face_id` to its solid's record in `bodies` (made at the solid's first face).
// Returns -1 with nothing changed when `surf_check` is off or the diagnostics level is 0,
// else the result of the point collection (0, or -1 for a face without points).
int sample_face_points(gco_data* items, int face_id, std::vector<body_sample>* bodies);

// The surface-check points of a face (three doubles each) in *points. 0, or -1 with the
// list empty when the face has none.
int get_face_facet_points(gco_data* items, int face_id, std::vector<double>* points);

// The closest pair among n points (pairs i < j); *distance stays 1000000 with fewer than two
// points. Returns 0.
int find_closest_facet_points(int n, const double* points, double* distance, double pair[2][3]);

// The <CHCK> boxes of the read-leg result and the sampled faces per body. Returns -1 when
// `surf_check` is off or the diagnostics level is 0, else 0.
int print_surface_check_summary(std::vector<body_sample>* bodies);

// "  " and the current local time in the C library's asctime form through the INFO printer.
void print_time_stamp();
