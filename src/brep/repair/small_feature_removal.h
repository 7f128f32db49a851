// The small-feature removal loop of one B-rep solid: small edges, sliver faces, edge spikes
// and pinches marked by the solid analysis are removed pass by pass, the analysis is run again
// after each pass that tried something, and the sequence repeats while it changed the solid
// (at most three cycles). Its progress lines start with "#AMSG00".
#pragma once

struct gco_block;
struct gco_data;

// 0, or -1 when a rerun of the analysis failed. A solid whose last face goes keeps its slot as
// an empty open B-rep.
int fix_solid_small_features(gco_block* block, double tol, int solid_id);

// Deletes a face without edge uses, with its surface, and its solid when that was the last
// face of its only shell. 0, or -1 when the face still has a loop.
int delete_empty_solid_face(gco_data* entries, int face_id);
