// Measures of bodies shared by MASSPR and the PK functions (internal to the stand-in).
#pragma once

struct PskMass {
  double area = 0.0;
  double volume = 0.0;  // signed; 0 for a sheet
  double centre[3] = {0.0, 0.0, 0.0};
};

// 0, 22 dead body, 546 when the body cannot be realised or measured.
int psk_mass_properties(int body, PskMass* out);
// Tight box {xmin, ymin, zmin, xmax, ymax, zmax}; 0 or an ifail as above.
int psk_box(int body, double* box);
