// Test fixtures for the solid-kernel stand-in: lists, and bodies built through the KI routines
// the way the body builder does (explicit topology, then geometry).
#pragma once

#include <vector>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_session.h"

int int_list(const std::vector<int>& values);
int tag_list(const std::vector<int>& values);
std::vector<int> read_tags(int list);
std::vector<int> read_ints(int list);
// The tags IDCOEN answers for `entity` and class `cls` (the list is deleted).
std::vector<int> entities_of(int entity, int cls);
double first_real(int list);
void delete_entity(int tag);

// The tags CRTOBY answers for a solid given by explicit topology: the class of each id (ids
// 1, 2, ... in that order) and each id's signed children. Empty when CRTOBY fails (reported).
std::vector<int> make_solid_topology(const std::vector<int>& types, const std::vector<std::vector<int>>& children);
// The same for a body of the given kind (PSK_TOPOL_SOLID, PSK_TOPOL_SHEET, ...).
std::vector<int> make_topology(int kind, const std::vector<int>& types, const std::vector<std::vector<int>>& children);

// A cube of side `side` with one corner at `origin`, built through CRTOBY (34 entities: body 1,
// shell 2, faces 3-8, loops 9-14, edges 15-26, vertices 27-34) and ATTGEO. Faces listed in
// `reversed_faces` (0-5) get an inward plane and sense 0. `vertex_offset` moves vertex 0's point
// off its edges; `face_offset` moves face 0's plane along its normal.
struct CubeBody {
  int body = 0;
  std::vector<int> tags;  // in id order
  int face(int k) const { return tags[2 + k]; }
  int edge(int k) const { return tags[14 + k]; }
  int vertex(int k) const { return tags[26 + k]; }
};
CubeBody make_cube(double side, const double origin[3] = nullptr, const std::vector<int>& reversed_faces = {},
                   double vertex_offset = 0.0, double face_offset = 0.0);
// The same cube as six separate one-face sheet bodies (each built through CRTOBY as a sheet),
// moved by `shift` along x; one corner of the last sheet is `gap` off. With `spline_faces` each
// face lies on a bilinear B-spline patch through its four corners instead of a plane.
std::vector<int> make_cube_sheets(double side, double gap = 0.0, double shift = 0.0, bool spline_faces = false);
// Area and volume through MASSPR.
void mass_of(int body, double* area, double* volume);
// Faults of CHCKEN as {code, entity} pairs (positions deleted).
std::vector<std::pair<int, int>> check_faults(int body);
// Meshes of a body's faces at `chord` and half a radian through psk_tessellate_body; false
// when it fails. `failed` gets the faces it could not mesh.
bool mesh_faces(int body, double chord, std::vector<PskFaceMesh>* faces, std::vector<int>* failed);
// Total area of face meshes; `wrongly_wound` counts triangles whose winding normal points
// against the average of their nodes' normals.
double mesh_area(const std::vector<PskFaceMesh>& faces, int* wrongly_wound);
