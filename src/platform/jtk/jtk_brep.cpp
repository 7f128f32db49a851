// B-rep topology and NURBS geometry setters with their consistency checks.
#include "platform/jtk/jtk_brep.h"

#include <cmath>

// Checks and stores NURBS data, and keeps the references that link topology entities to their
// geometry and materials. Degrees and pole counts are fixed when a curve or surface is
// constructed, and the knot and control-point setters measure their input against them, so knots
// and points may be set in either order. Input is copied only after its check has passed; a failed
// check is reported under the caller's name and leaves the stored data as it was. The brep
// container counts its entities by walking down from regions to coedges.
static int check_knots(const double* knots, int n_knots, int expected, const char* who) {
  if (!knots || n_knots != expected) {
    jtk_report_error("%s: %d knots given, %d expected", who, knots ? n_knots : 0, expected);
    return 0;
  }
  for (int i = 0; i < n_knots; ++i) {
    // Equal neighbours pass, since repeated knots are normal in a B-spline; only a decrease is
    // refused.
    if (!std::isfinite(knots[i]) || (i > 0 && knots[i] < knots[i - 1])) {
      jtk_report_error("%s: knot %d is not finite or decreases", who, i);
      return 0;
    }
  }
  return 1;
}

static int check_points(const double* points, int n_points, int expected, int dimension, const char* who) {
  if (!points || n_points != expected || dimension < 2 || dimension > 4) {
    jtk_report_error("%s: %d points of dimension %d given, %d expected", who, points ? n_points : 0, dimension,
                     expected);
    return 0;
  }
  // Runs over single values, not points: 4 points of dimension 3 give 12 values to check.
  for (long i = 0; i < (long)n_points * dimension; ++i)
    if (!std::isfinite(points[i])) {
      jtk_report_error("%s: a control point value is not finite", who);
      return 0;
    }
  return 1;
}

int JtkCurve::setKnots(const double* knots, int n_knots) {
  // A cubic curve with 4 poles needs 4 + 3 + 1 = 8 knots.
  if (!check_knots(knots, n_knots, data_.n_poles[0] + data_.degree[0] + 1, "JtkCurve::setKnots")) return 0;
  data_.knots[0].assign(knots, knots + n_knots);
  return 1;
}

int JtkCurve::setControlPoints(const double* points, int n_points, int dimension) {
  if (!check_points(points, n_points, data_.n_poles[0], dimension, "JtkCurve::setControlPoints")) return 0;
  data_.poles.assign(points, points + (long)n_points * dimension);
  data_.dimension = dimension;
  return 1;
}

JtkNURBSSurface::JtkNURBSSurface(int u_degree, int v_degree, int n_u_poles, int n_v_poles) {
  data_.degree[0] = u_degree;
  data_.degree[1] = v_degree;
  data_.n_poles[0] = n_u_poles;
  data_.n_poles[1] = n_v_poles;
}

int JtkNURBSSurface::setKnots(const double* u_knots, int n_u_knots, const double* v_knots, int n_v_knots) {
  // Both directions are checked before either is stored, so a bad v vector cannot leave new u
  // knots beside old v knots.
  if (!check_knots(u_knots, n_u_knots, data_.n_poles[0] + data_.degree[0] + 1, "JtkNURBSSurface::setKnots (u)") ||
      !check_knots(v_knots, n_v_knots, data_.n_poles[1] + data_.degree[1] + 1, "JtkNURBSSurface::setKnots (v)"))
    return 0;
  data_.knots[0].assign(u_knots, u_knots + n_u_knots);
  data_.knots[1].assign(v_knots, v_knots + n_v_knots);
  return 1;
}

int JtkNURBSSurface::setControlPoints(const double* points, int n_points, int dimension) {
  // The poles form a full grid: 4 in u and 3 in v require exactly 12 points.
  if (!check_points(points, n_points, data_.n_poles[0] * data_.n_poles[1], dimension,
                    "JtkNURBSSurface::setControlPoints"))
    return 0;
  data_.poles.assign(points, points + (long)n_points * dimension);
  data_.dimension = dimension;
  return 1;
}

template <class T>
static void replace_ref(T*& slot, T* value) {
  // Take first, then drop: if the slot already holds the last reference to this same object, the
  // reverse order would destroy it before it is stored again.
  jtk_take(value);
  jtk_drop(slot);
  slot = value;
}

JtkEdge::~JtkEdge() { jtk_drop(curve_); }
void JtkEdge::setCurve(JtkXYZCurve* curve) { replace_ref(curve_, curve); }

JtkCoedge::~JtkCoedge() {
  jtk_drop(edge_);
  jtk_drop(uv_curve_);
}
void JtkCoedge::setEdge(JtkEdge* edge) { replace_ref(edge_, edge); }
void JtkCoedge::setUVCurve(JtkUVCurve* curve) { replace_ref(uv_curve_, curve); }

// The loops need no line here, because the destructor of loops_ drops them after this body has
// run.
JtkFace::~JtkFace() {
  jtk_drop(surface_);
  jtk_drop(material_);
}
void JtkFace::setSurface(JtkNURBSSurface* surface) { replace_ref(surface_, surface); }
void JtkFace::setMaterial(JtkMaterial* material) { replace_ref(material_, material); }

JtkWire::~JtkWire() { jtk_drop(material_); }
void JtkWire::setMaterial(JtkMaterial* material) { replace_ref(material_, material); }

// Wires and regions are read straight from their lists; the other types are counted by walking the
// tree. Curves are counted for wires only, not those held by edges. The walk needs no null checks,
// because JtkOwnedList refuses null items and the indices stay in range.
int JtkBrep::numEntities(int type_id) const {
  int n = 0;
  if (type_id == JtkWIRE) return numWires();
  if (type_id == JtkREGION) return numRegions();
  for (int w = 0; w < numWires(); ++w)
    if (type_id == JtkXYZCURVE) n += getWire(w)->numCurves();
  for (int r = 0; r < numRegions(); ++r) {
    JtkRegion* region = getRegion(r);
    for (int s = 0; s < region->numShells(); ++s) {
      JtkShell* shell = region->getShell(s);
      // Once the wanted level is reached, the walk goes no deeper.
      if (type_id == JtkSHELL) { ++n; continue; }
      for (int f = 0; f < shell->numFaces(); ++f) {
        JtkFace* face = shell->getFace(f);
        if (type_id == JtkFACE) { ++n; continue; }
        for (int l = 0; l < face->numLoops(); ++l) {
          JtkLoop* loop = face->getLoop(l);
          if (type_id == JtkLOOP) { ++n; continue; }
          if (type_id == JtkCOEDGE || type_id == JtkEDGE) n += loop->numCoedges();
          // Edges start from the coedge count, less the coedges that have no edge: 4 coedges with
          // one lacking an edge add 3.
          if (type_id == JtkEDGE)
            for (int c = 0; c < loop->numCoedges(); ++c)
              if (!loop->getCoedge(c)->getEdge()) --n;
        }
      }
    }
  }
  return (type_id == JtkCOEDGE || type_id == JtkEDGE || type_id == JtkSHELL || type_id == JtkFACE ||
          type_id == JtkLOOP || type_id == JtkXYZCURVE)
             ? n
             : 0;
}
