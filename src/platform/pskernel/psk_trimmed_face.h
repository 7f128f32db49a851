// A face trimmed from a surface by loops of curves in its parameter plane: the builder behind
// CRTSFA (loops of SP curves) and the meshing of JT B-rep faces. Internal to
// src/platform/pskernel (OCCT handles).
#pragma once

#include <vector>

#include <Geom2d_Curve.hxx>
#include <Geom_Surface.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pnt2d.hxx>

// One trimming curve: a uv curve over [t0, t1]; `own_extent`, the largest distance between the
// poles of a 3-D curve that comes with it (kernel units), -1 when none does.
struct PskUvSegment {
  Handle(Geom2d_Curve) uv;
  double t0 = 0, t1 = 0;
  double own_extent = -1;
  gp_Pnt2d start() const { return uv->Value(t0); }
  gp_Pnt2d end() const { return uv->Value(t1); }
  void reverse();
};

// The straight segment from a to b in the parameter plane, over [0, |ab|].
PskUvSegment psk_uv_line(const gp_Pnt2d& a, const gp_Pnt2d& b);

// How the loops are read.
enum PskLoopReading {
  // Curves chained by their 3-D ends (SP curves may come either way round and be shifted by
  // whole periods); all loops are turned together so that the largest runs anticlockwise.
  PSK_LOOPS_BY_XYZ,
  // Curves that follow each other in the parameter plane (a B-rep face's loops): chained in uv,
  // curves that stay at one point become degenerate edges, the largest loop bounds the face
  // anticlockwise and every other loop is a hole run clockwise.
  PSK_LOOPS_BY_UV,
};

// Outcome: a CRTSFA state (16401 for a face) and its ifail.
struct PskTrimOutcome {
  int state;
  int ifail;
};

// Builds the face (FORWARD on `surface`) from `loops`, with edge tolerance `etol` (kernel units).
// A gap between consecutive curves above 10 x etol fails (16403); consecutive curves that cross
// each other before their junction are cut back to the crossing where that cuts at most
// 10 x etol (on the surface) off each; read by uv, ends that meet on the surface but stand
// apart in u or v beyond a hundredth of its range and their vertex's reach there are joined by a
// straight uv segment (an edge of its own). A loop that still crosses itself fails (16404), as
// does a face that does not check valid (16405); curves shorter than etol in total give
// 16402. Read by uv, a curve shorter than etol on the surface is a degenerate edge unless its
// own 3-D curve reaches further than a thousandth of etol (a real edge of a few micrometres).
PskTrimOutcome psk_trimmed_face(const Handle(Geom_Surface)& surface, std::vector<std::vector<PskUvSegment>> loops,
                                double etol, PskLoopReading reading, TopoDS_Face* face);
