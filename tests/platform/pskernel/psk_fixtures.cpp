// Fixtures for the kernel stand-in tests: list helpers and cubes built from explicit topology.
#include "platform/pskernel/psk_fixtures.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

// Wraps the kernel's pointer-argument routines for tests and builds small bodies with them. Values
// go in through int_list and tag_list and come back through read_ints and read_tags; a list is
// itself a kernel entity, so whoever holds its tag has to delete it. The builders first hand
// class, id and child lists to CRTOBY, then attach points, curves and surfaces to the answered
// tags with ATTGEO. Areas, faults and meshes are then read from the finished body. EXPECT records
// a failure and lets the code run on, so a builder can return fewer tags than asked for.
int int_list(const std::vector<int>& values) {
  int type = PSK_LIST_INT, list = 0, ifail = 0, one = 1, n = static_cast<int>(values.size());
  CRLIST(&type, &list, &ifail);
  EXPECT_EQ(ifail, 0);
  if (n) PTINLI(&list, &one, &n, values.data(), &ifail);
  EXPECT_EQ(ifail, 0);
  return list;
}

// Used below for the list of child lists that CRTOBY takes, where a 0 entry stands for an id
// without children.
int tag_list(const std::vector<int>& values) {
  int type = PSK_LIST_TAG, list = 0, ifail = 0, one = 1, n = static_cast<int>(values.size());
  CRLIST(&type, &list, &ifail);
  EXPECT_EQ(ifail, 0);
  if (n) PTTGLI(&list, &one, &n, values.data(), &ifail);
  EXPECT_EQ(ifail, 0);
  return list;
}

// COLIST gives the length first, so the buffer has its full size before GTTGLI writes into it from
// list position 1. The list stays alive; deleting it is left to the caller.
std::vector<int> read_tags(int list) {
  int n = 0, ifail = 0, one = 1;
  COLIST(&list, &n, &ifail);
  std::vector<int> out(static_cast<size_t>(n));
  if (n) GTTGLI(&list, &one, &n, out.data(), &ifail);
  EXPECT_EQ(ifail, 0);
  return out;
}

std::vector<int> read_ints(int list) {
  int n = 0, ifail = 0, one = 1;
  COLIST(&list, &n, &ifail);
  std::vector<int> out(static_cast<size_t>(n));
  if (n) GTINLI(&list, &one, &n, out.data(), &ifail);
  EXPECT_EQ(ifail, 0);
  return out;
}

std::vector<int> entities_of(int entity, int cls) {
  int list = 0, count = 0, ifail = 0;
  IDCOEN(&entity, &cls, &list, &count, &ifail);
  EXPECT_EQ(ifail, 0);
  std::vector<int> tags = read_tags(list);
  delete_entity(list);
  return tags;
}

double first_real(int list) {
  int ifail = 0, one = 1;
  double v = 0.0;
  GTRLLI(&list, &one, &one, &v, &ifail);
  EXPECT_EQ(ifail, 0);
  return v;
}

// The result code is dropped, so a delete that fails does not fail the test.
void delete_entity(int tag) {
  int ifail = 0;
  DELENT(&tag, &ifail);
}

namespace {

// Vertex index i + 2j + 4k is the corner (i, j, k) x side.
const int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// Face loops counter-clockwise seen from outside, and outward normals.
const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
const double kNormals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};

// Edge numbers start at 1 so that the sign can carry the direction; 0 means no edge joins a and b.
// Face 0's loop 0, 2, 3, 1 gives +5, +2, -6, -1.
int signed_edge(int a, int b) {
  for (int e = 0; e < 12; ++e) {
    if (kEdges[e][0] == a && kEdges[e][1] == b) return e + 1;
    if (kEdges[e][0] == b && kEdges[e][1] == a) return -(e + 1);
  }
  return 0;
}

// The bits of v choose the axes: v = 6 is binary 110, so it gives (0, side, side) from the origin.
std::array<double, 3> corner(int v, double side, const double* origin) {
  return {origin[0] + (v & 1) * side, origin[1] + ((v >> 1) & 1) * side, origin[2] + ((v >> 2) & 1) * side};
}

}  // namespace

CubeBody make_cube(double side, const double origin_in[3], const std::vector<int>& reversed_faces, double vertex_offset,
                   double face_offset) {
  static const double zero[3] = {0, 0, 0};
  const double* origin = origin_in ? origin_in : zero;
  // ids: body 1, shell 2, faces 3-8, loops 9-14, edges 15-26, vertices 27-34.
  std::vector<int> types, ids, childs;
  // An id is the count of types so far, so the order of the add calls fixes the ids, and children
  // may name ids that are added later. An id without children gets 0 instead of a list.
  auto add = [&](int type, const std::vector<int>& children) {
    types.push_back(type);
    ids.push_back(static_cast<int>(types.size()));
    childs.push_back(children.empty() ? 0 : int_list(children));
  };
  add(PSK_CLASS_BODY, {2});
  add(PSK_CLASS_SHELL, {3, 4, 5, 6, 7, 8});
  for (int f = 0; f < 6; ++f) add(PSK_CLASS_FACE, {9 + f});
  for (int f = 0; f < 6; ++f) {
    std::vector<int> loop;
    for (int k = 0; k < 4; ++k) {
      int s = signed_edge(kFaces[f][k], kFaces[f][(k + 1) % 4]);
      // Edge index e has id 15 + e and signed_edge answers e + 1, hence the 14, applied away from
      // zero to keep the sign: -6 becomes -20, edge 5 run backwards.
      loop.push_back(s > 0 ? s + 14 : s - 14);
    }
    add(PSK_CLASS_LOOP, loop);
  }
  for (int e = 0; e < 12; ++e) add(PSK_CLASS_EDGE, {27 + kEdges[e][0], 27 + kEdges[e][1]});
  for (int v = 0; v < 8; ++v) add(PSK_CLASS_VERTEX, {});
  int kind = PSK_TOPOL_SOLID, lt = int_list(types), li = int_list(ids), lc = tag_list(childs);
  int result = 0, state = 0, failing = 0, ifail = 0;
  CRTOBY(&kind, &lt, &li, &lc, &result, &state, &failing, &ifail);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(state, PSK_CRTOBY_OK);
  CubeBody cube;
  cube.tags = read_tags(result);
  cube.body = cube.tags.empty() ? 0 : cube.tags[0];
  for (int l : {lt, li, lc, result}) delete_entity(l);
  for (int c : childs)
    if (c) delete_entity(c);
  // face(), edge() and vertex() index tags without a check, so geometry is attached only when all
  // 34 entities are there.
  if (cube.tags.size() != 34) return cube;

  for (int v = 0; v < 8; ++v) {
    auto p = corner(v, side, origin);
    // Only the point moves: the curves below start from the unmoved corner. It ends up
    // vertex_offset away from the x and y edges and sqrt(2) times that from the z edge.
    if (v == 0) p[0] += vertex_offset, p[1] += vertex_offset;
    int point = 0;
    CRCAPO(p.data(), &point, &ifail);
    int vertex = cube.vertex(v);
    ATTGEO(&vertex, &point, nullptr, &ifail);
    EXPECT_EQ(ifail, 0);
  }
  for (int e = 0; e < 12; ++e) {
    auto a = corner(kEdges[e][0], side, origin), b = corner(kEdges[e][1], side, origin);
    double dir[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    int curve = 0, edge = cube.edge(e);
    CRLICU(a.data(), dir, &curve, &ifail);
    ATTGEO(&edge, &curve, nullptr, &ifail);
    EXPECT_EQ(ifail, 0);
  }
  for (int f = 0; f < 6; ++f) {
    auto p = corner(kFaces[f][0], side, origin);
    // Plane normal and sense flip together, so the face still points out of the cube.
    bool reversed = std::find(reversed_faces.begin(), reversed_faces.end(), f) != reversed_faces.end();
    double n[3];
    for (int i = 0; i < 3; ++i) n[i] = reversed ? -kNormals[f][i] : kNormals[f][i];
    // Uses the outward normal even for a reversed face: a positive offset lowers the bottom plane
    // to z = -face_offset for a cube at the origin.
    if (f == 0)
      for (int i = 0; i < 3; ++i) p[i] += face_offset * kNormals[f][i];
    int surface = 0, face = cube.face(f), sense = reversed ? 0 : 1;
    CRPLSU(p.data(), n, &surface, &ifail);
    ATTGEO(&face, &surface, &sense, &ifail);
    EXPECT_EQ(ifail, 0);
  }
  return cube;
}

std::vector<int> make_cube_sheets(double side, double gap, double shift, bool spline_faces) {
  std::vector<int> bodies;
  for (int f = 0; f < 6; ++f) {
    // body 1, shell 2, face 3, loop 4, edges 5-8, vertices 9-12
    std::vector<int> types = {PSK_CLASS_BODY, PSK_CLASS_SHELL, PSK_CLASS_FACE, PSK_CLASS_LOOP};
    std::vector<std::vector<int>> childs = {{2}, {3}, {4}, {5, 6, 7, 8}};
    for (int k = 0; k < 4; ++k) {
      types.push_back(PSK_CLASS_EDGE);
      // Edges follow the loop's own order, so all four are used forwards; the modulo closes it,
      // with the last edge running from vertex 12 to 9. Nothing is shared between sheets.
      childs.push_back({9 + k, 9 + (k + 1) % 4});
    }
    for (int k = 0; k < 4; ++k) {
      types.push_back(PSK_CLASS_VERTEX);
      childs.push_back({});
    }
    std::vector<int> tags = make_topology(PSK_TOPOL_SHEET, types, childs);
    int ifail = 0;
    const double origin[3] = {shift, 0, 0};
    // One corner of the last sheet is moved by `gap`, so sewing has a small gap to close.
    std::array<std::array<double, 3>, 4> pts;
    for (int k = 0; k < 4; ++k) {
      pts[k] = corner(kFaces[f][k], side, origin);
      // Corner 7 moves along x, which is face 5's normal. The edges follow it, since they are
      // drawn from pts; the plane stays put, while a spline patch passes through the moved corner.
      if (f == 5 && kFaces[f][k] == 7) pts[k][0] += gap;
    }
    for (int k = 0; k < 4; ++k) {
      int point = 0, vertex = tags[8 + k];
      CRCAPO(pts[k].data(), &point, &ifail);
      ATTGEO(&vertex, &point, nullptr, &ifail);
      auto& a = pts[k];
      auto& b = pts[(k + 1) % 4];
      double dir[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      int curve = 0, edge = tags[4 + k];
      CRLICU(a.data(), dir, &curve, &ifail);
      ATTGEO(&edge, &curve, nullptr, &ifail);
    }
    int surface = 0, face = tags[2], sense = 1;
    auto p = corner(kFaces[f][0], side, origin);
    if (spline_faces) {
      // u along the loop's first side, v along its last: u x v is the loop's normal, outward.
      double poles[12];
      // Poles run along u first, so the second row is corners 3, 2. Plain loop order would cross
      // the patch over itself.
      const int order[4] = {0, 1, 3, 2};
      for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c) poles[3 * k + c] = pts[order[k]][c];
      const int dim = 3, two = 2, none = 0;
      const double knots[4] = {0, 0, 1, 1};
      CRBSPS(&dim, &two, &two, &two, &two, poles, knots, knots, &none, nullptr, &surface, &ifail);
    } else {
      CRPLSU(p.data(), kNormals[f], &surface, &ifail);
    }
    ATTGEO(&face, &surface, &sense, &ifail);
    bodies.push_back(tags[0]);
  }
  return bodies;
}

// ASSERT_EQ returns from the function on failure, which needs a void return type; area and volume
// then keep the caller's values.
void mass_of(int body, double* area, double* volume) {
  int option = PSK_MASS_AREA_VOLUME, la = 0, lv = 0, lc = 0, ifail = 0;
  double accuracy = 0.95;
  MASSPR(&body, &option, &accuracy, &la, &lv, &lc, &ifail);
  ASSERT_EQ(ifail, 0);
  *area = first_real(la);
  *volume = first_real(lv);
  delete_entity(la);
  delete_entity(lv);
}

std::vector<int> make_solid_topology(const std::vector<int>& types, const std::vector<std::vector<int>>& children) {
  return make_topology(PSK_TOPOL_SOLID, types, children);
}

// Needs one children entry per type, empty where there are none. The entity with id i is at index
// i - 1 of the result.
std::vector<int> make_topology(int kind, const std::vector<int>& types, const std::vector<std::vector<int>>& children) {
  std::vector<int> ids, childs;
  for (size_t i = 0; i < types.size(); ++i) {
    ids.push_back(static_cast<int>(i) + 1);
    childs.push_back(children[i].empty() ? 0 : int_list(children[i]));
  }
  int lt = int_list(types), li = int_list(ids), lc = tag_list(childs);
  int result = 0, state = 0, failing = 0, ifail = 0;
  CRTOBY(&kind, &lt, &li, &lc, &result, &state, &failing, &ifail);
  EXPECT_EQ(ifail, 0);
  EXPECT_EQ(state, PSK_CRTOBY_OK);
  std::vector<int> tags = read_tags(result);
  for (int l : {lt, li, lc, result}) delete_entity(l);
  for (int c : childs)
    if (c) delete_entity(c);
  return tags;
}

bool mesh_faces(int body, double chord, std::vector<PskFaceMesh>* faces, std::vector<int>* failed) {
  PskMeshParameters p;
  p.chord = chord;
  p.angle = 0.5;
  return psk_tessellate_body(body, p, faces, failed) == 0;
}

std::vector<std::pair<int, int>> check_faults(int body) {
  int codes = 0, entities = 0, positions = 0, count = 0, ifail = 0, n_opts = 0, token = 16303;
  CHCKEN(&body, &n_opts, nullptr, &token, &codes, &entities, &positions, &count, &ifail);
  EXPECT_EQ(ifail, 0);
  std::vector<std::pair<int, int>> out;
  // With no faults the three lists are not read at all.
  if (count == 0) return out;
  std::vector<int> c = read_ints(codes), e = read_tags(entities), p = read_tags(positions);
  for (size_t i = 0; i < c.size(); ++i) out.emplace_back(c[i], e[i]);
  // The positions are point entities of their own, so they are deleted one by one besides the list
  // that names them.
  for (int point : p) delete_entity(point);
  for (int l : {codes, entities, positions}) delete_entity(l);
  return out;
}

double mesh_area(const std::vector<PskFaceMesh>& faces, int* wrongly_wound) {
  double area = 0.0;
  *wrongly_wound = 0;
  for (const PskFaceMesh& f : faces)
    for (size_t t = 0; t + 2 < f.triangles.size(); t += 3) {
      const double* p[3];
      double avg[3] = {0, 0, 0};
      for (int k = 0; k < 3; ++k) {
        // Triangle entries are node numbers, and each node has three consecutive doubles in
        // positions and normals.
        p[k] = &f.positions[3 * f.triangles[t + k]];
        for (int c = 0; c < 3; ++c) avg[c] += f.normals[3 * f.triangles[t + k] + c];
      }
      double u[3], v[3];
      for (int c = 0; c < 3; ++c) {
        u[c] = p[1][c] - p[0][c];
        v[c] = p[2][c] - p[0][c];
      }
      double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      area += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
      // The sum of the normals is not divided by three, as only the sign counts. Triangle (0,0,0),
      // (1,0,0), (0,1,0) has n = (0,0,1) and area 0.5; with node normals (0,0,-1) the product is
      // -3 and it is counted. A triangle of no area gives 0 and is not.
      if (n[0] * avg[0] + n[1] * avg[1] + n[2] * avg[2] < 0) ++*wrongly_wound;
    }
  return area;
}
