// Test support for the JT B-rep writer: the data handed to the toolkit turned back into our own
// records and evaluated with our evaluator, and the consistency checks every written face must
// pass (knot vectors, degrees, loop kinds, coedge senses, uv curves on their edge curves).
#pragma once

#include "model/gco_block.h"

#include <gtest/gtest.h>
#include <vector>

class JtkFace;
class JtkCurve;
class JtkNURBSSurface;
struct pcurve;
struct psurface;

// Our pcurve of a JT curve's data (stored knots without the padded ends; homogeneous poles of
// dimension 4 divided out; uv poles (u, v, w) read as (u, v, 0, w)). The caller frees it.
pcurve* pcurve_of_jt_curve(const JtkCurve* c);
// Our psurface of a JT surface's data. The caller frees it.
psurface* psurface_of_jt_surface(const JtkNURBSSurface* s);

// A JT knot vector is clamped (degree + 1 equal values at each end) and runs from 0 to 1.
testing::AssertionResult knots_clamped_0_1(const std::vector<double>& knots, int degree);

// The checks of one written face against the gco face it came from (`face_id`, read after the
// writer ran): its surface's knots clamped in [0, 1] and degrees within 15; one loop per domain,
// the first of kind 1 and the others 2; each coedge's sense the use's direction; the surface
// points of each coedge's uv curve (21 samples) within tol of its edge's XYZ curve, the uv
// curve starting where the use starts; the face reversed exactly when its dirn is negative.
testing::AssertionResult jt_face_is_consistent(gco_data* entries, int face_id, const JtkFace* jt_face, double tol);

// The surface points of every coedge's uv curve (21 samples) lie within tol of its edge's XYZ
// curve (the checks of jt_face_is_consistent that need no gco face).
testing::AssertionResult jt_coedges_on_edges(const JtkFace* jt_face, double tol);

class FaceModel;
// The bicubic sheet z = x y / 4 over [0, 3]^2 (form 'n' with knots 0 .. 1, or a uniform form)
// as m's surface, and its four boundary curves as pcurve edges: edges[0..3] receive the
// bottom, right, top and left edges, each running in +x or +y.
void add_bicubic_sheet(FaceModel& m, char form, int* edges);
