// Removing faces and domains from B-rep solids: a face taken out of its solid with the edges,
// vertices and surface that only it used, a domain taken out of a face, and the uv box of a
// face's uv curve.
#pragma once

#include "model/gco_block.h"
#include "model/topology_records.h"

// Removes the face from its solid: edges shared with another face keep that face only, edges
// of this face alone go with their curves and with the vertices left without edges, vertex
// loops lose their vertex, the solid becomes open (type 27, complet 1) and the face goes. The
// surface goes too unless another live face of the solid refers to it. 0; -1 when the entry is
// not a face; -2 when its solid is missing, not a solid, has no faces or does not list the
// face (nothing changed).
int delete_solid_face(gco_data* entries, int face_id);

// Takes domain d out of the face: its uv curves are freed, the later uses and per-domain counts
// move down, ndom drops by one. 0, or -3 for a domain that does not exist.
int remove_face_domain(int d, face* f);

// (umin, vmin, umax, vmax) of the control points of a uv curve plus its origin.
void get_pcurve_uv_box(const pcurve* c, double* box);
