// Exploded solids for the sewing tests and benchmark: every face of a body gets its own
// vertices and its own copy of each edge it shares (plane faces moved out by a gap), and the
// volume and area of a set of faces integrated from their surfaces.
#pragma once

#include "brep/repair/repair_solid_fixture.h"

#include <vector>

// The faces of a body over all its shells.
std::vector<int> body_faces(RepairModel& m, int body);

// Gives every face of the body its own vertices and its own copy of each edge it shares with
// another face (seam edges of one face stay); a plane face moves out along its normal by `gap`
// with its plane and vertices (so that the copies of one vertex lie sqrt 2 gap apart and at
// least gap off the other faces' edges), and the ends of string curves follow its vertices.
// With one_body_per_face each face becomes a sheet body of its own. The ids of the bodies.
std::vector<int> explode(RepairModel& m, int body, double gap, bool one_body_per_face);

// Volume (flux of the position / 3 through the faces, each by its direction) and area: plane
// faces by the vector area of their sampled loops, faces of revolution over the box of their
// uv curves' ends.
void volume_and_area(RepairModel& m, const std::vector<int>& faces, double* volume, double* area);

// Reverses the face's only loop: uses in the opposite order and sense, uv curves turned round.
void reverse_face_loop(RepairModel& m, int face_id);
