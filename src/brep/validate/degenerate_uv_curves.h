// uv curves of the parts of a face boundary that have no length in 3-D: a vertex loop (a loop
// that is one vertex at a pole of the surface; its uv curve is the whole collapsed side) and a
// degenerate edge (a use with edge id 0 between two uses meeting at the pole; its uv line
// closes the gap between its neighbours' uv curves along the collapsed side). The lines run
// counter-clockwise around the parameter box.
#pragma once

struct gco_data;
struct pcurve;

// 0 with the uv line of the vertex loop in *out; -1 with an ERROR line when the surface has no
// collapsed side, collapsed sides in both directions, cannot be evaluated, or the vertex lies
// at no pole (each of x, y, z within .001).
int make_vertex_loop_uv_curve(gco_data* entries, int surface_id, int vertex_id, pcurve** out);

// The degenerate use at global index `index` (position `position` of loop `loop`) of face
// face_id: its slot gets the uv line between its neighbours' curves, or, when the neighbours
// meet, the use is removed from the loop (later uses move down one place). 0, or -1 (nothing
// printed, slot unchanged).
int make_degenerate_edge_uv_curve(gco_data* entries, int face_id, int loop, int position, int index);

// Whether loop `loop` of the face runs once around the surface: 1 or -1 in increasing or
// decreasing u, 2 or -2 in v, 0 when not (or when the answer cannot be had). The face itself is
// not changed: the question is answered on a copy of its loops; a question asked while another
// is being answered gets 0.
int get_face_loop_direction(gco_data* entries, int face_id, int loop);
