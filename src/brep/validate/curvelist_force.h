// The force-mode flag of the face curvelist builders: 0, except while a builder retries an
// edge use under the make_face_force option or the edge projection fits under relaxed rules.
// Whoever sets it to 1 restores the value it found. While it and make_face_force are both 1
// the uv span fits accept every sample.
#pragma once

extern int curvelist_force_flag;

// Both flags at 1 (the force state).
bool curvelist_force_state();

// Saves both flags and sets them to 1 for one fit; restore puts the saved values back.
struct curvelist_force_saved {
    int force_flag;
    int make_face_force;
};
curvelist_force_saved enter_curvelist_force_state();
void restore_curvelist_force_state(const curvelist_force_saved& saved);
