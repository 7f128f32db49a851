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
// The sign of a closed solid's volume by Gauss integration over its faces: +1 outward, -1
// inside out, 0 where the volume is too small against the solid's extent to tell (or cannot be
// measured). A few times cheaper than classifying a point outside the solid.
int psk_volume_sign(const TopoDS_Shape& solid);
// Records that the current realisation of `body` (a solid) faces outward as made, so that the
// body check need not find out; any change to the body makes a new realisation without it.
void psk_mark_outward(int body);
