// The simplification pass over the B-rep solids of a block: free-form geometry replaced in
// place by simpler exact geometry recognised within a tolerance. Parametric surfaces become
// surfaces of revolution (and, by the face mode, analytic surfaces or tabulated cylinders and
// planes), surfaces of revolution become analytic surfaces, and the pcurves of edges become
// lines or circular arcs. Entries keep their index; only their record and type change. Faces
// on a replaced surface whose normal runs the other way are reversed whole (sense, edge-use
// directions, loop order and uv curves), so they keep their side and their loops' senses.
//
// Settings read: `simplify_faces` (face mode 1 psurface -> srev -> analytic, 2 psurface -> srev
// and tcyl / plane, 3 or 0 psurface -> srev), `simplify_edges` (the edge pass) and
// `simplify_diags` (the "SIMP : " lines through the INFO printer).
#pragma once

#include "model/gco_block.h"

// Runs the face pass, and the edge pass when it is switched on, over entries 0 .. count - 1.
// The face tolerance is the recognition tolerance of surfaces, the edge tolerance that of
// pcurves (its tenth is the tolerance of the edge analysis and improvement before them).
// Returns the number of entities replaced (never negative).
int simplify_gco_solids(gco_data* items, int count, double face_tol, double edge_tol);
