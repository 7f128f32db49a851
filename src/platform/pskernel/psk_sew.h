// Sewing shared by PK_BODY_sew_bodies and CRSOFA (internal to the stand-in).
#pragma once

#include <utility>
#include <vector>

#include <TopoDS_Shape.hxx>

struct PskBodyCache;

constexpr int PSK_SEW_PROBLEM_OVERLAP = 18060;
constexpr int PSK_SEW_PROBLEM_MULTIPLE_EDGES = 18061;
constexpr int PSK_SEW_PROBLEM_TWISTED = 18062;
constexpr int PSK_SEW_PROBLEM_OTHER = 18063;

struct PskSewResult {
  std::vector<int> sewn;
  std::vector<int> unsewn;
  std::vector<std::pair<int, std::vector<int>>> problems;  // {type, edges}
};

// Sews the bodies. 0 with the result; 1041 (nothing changed) when they cannot be sewn.
int psk_sew(const std::vector<int>& bodies, double tolerance, PskSewResult* out);
// A new solid body from faces of existing bodies (which stay); 1041 unless one closed shell.
int psk_solid_from_faces(const std::vector<int>& faces, double tolerance, int* body);
// The face of a realised body oriented as used in its shell.
TopoDS_Shape psk_oriented_face(const PskBodyCache& cache, int face);
