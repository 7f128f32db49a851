// A plate of 10 x 10 x 4 (corner at the origin) on planes with straight string edges, in a
// solid block whose entry 0 is a placeholder, and what the shrink-wrap and orientation tests
// measure of it. Its top face (z = 4) may hold a regular n-gon inner loop of radius 2 about
// (5, 5) that opens a blind hole 2 deep, a hole through to the bottom face, or a boss 2 high.
// Loops run counter-clockwise about the outward normal, inner loops clockwise.
#pragma once

#include "brep/validate/solid_block_fixture.h"

#include <map>
#include <utility>
#include <vector>

enum plate_feature { PLATE_PLAIN, PLATE_BLIND_HOLE, PLATE_THROUGH_HOLE, PLATE_BOSS };

const double PLATE_WIDTH = 10.0, PLATE_DEPTH = 10.0, PLATE_HEIGHT = 4.0;
const double PLATE_FEATURE_RADIUS = 2.0, PLATE_FEATURE_DEPTH = 2.0;

struct plate_ids {
    int solid = -1;
    int bottom = -1, top = -1;
    std::vector<int> walls;        // the feature's side faces
    int floor = -1;                // the blind hole's floor or the boss's cap
    std::vector<int> top_ring;     // the vertices of the top face's inner loop
};

class PlateModel : public SolidBlock {
public:
    PlateModel();
    // Frees everything and starts again with the placeholder entry.
    void clear();
    // The straight edge between two vertices, made once (from the lower id to the higher).
    int edge_between(int a, int b);
    // A face on its own plane through the loops of vertices: the first loop turned to run
    // counter-clockwise about `outward`, the others clockwise.
    int polygon_face(std::vector<std::vector<int>> loops, const double* outward);
    // The plate with its feature of n sides; curvelists built on every face.
    plate_ids build_plate(plate_feature feature, int sides);

private:
    std::map<std::pair<int, int>, int> edges_;
};

// The area of the regular n-gon of the feature.
double plate_feature_area(int sides);

// Signed volume of a solid whose faces are planar polygons on straight edges, from its loops
// (divergence theorem); positive when the loops run counter-clockwise about the outside.
double polygon_solid_volume(gco_data* items, int solid_id);
