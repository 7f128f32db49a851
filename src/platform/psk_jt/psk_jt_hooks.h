// Connects the solid-kernel stand-in to the JT toolkit stand-in: the toolkit's start-up opens a
// fresh kernel session, and the exporter gets the triangle meshes of a part's kernel bodies
// (per face, wound outward, surface normals, face colours) as the part's finest level of detail.
#pragma once

// Meshing parameters: the chord is `relative_chord` x the body's box diagonal (at least 1e-6 m),
// or `chord_m` metres when that is positive; `angle` in radians. They come from the translator's
// tessellation settings.
struct PskJtMeshSettings {
  double relative_chord = 0.001;
  double chord_m = 0.0;
  double angle = 0.5;
};

// Installs the hooks (the settings are copied; null gives the defaults). Replaces any hooks.
void psk_jt_install_hooks(const PskJtMeshSettings* settings);
// Removes them.
void psk_jt_remove_hooks();

// Kernel lengths (metres) per part unit for a JT units code (millimetres 2, centimetres 3, metres
// 5, inches 7, feet 8; anything else is read as millimetres).
double psk_jt_metres_per_unit(int units);
