// The axis frame of the rotational primitives and the face makers on surfaces of
// revolution: sphere and torus faces turned from a circular generator, cone and cylinder
// faces from a straight one, and the planar disc and annulus caps.
#pragma once

#include <cstdint>

struct srevolution;
struct plane;
struct face;

// Unit x, y, z with z along b - a and x cross y = z. -1 with "rotation axis calculation
// failure\n" and the two points when a and b lie within sqrt(1e-7) of each other.
int calc_rotation_axis_frame(const double* a, const double* b, double* x, double* y, double* z);

// Each face maker returns 0 and hands a new surface and face record to the caller, or -1
// with nothing handed over when a create operation fails.
int create_sphere_srev_face(const double* c, double r, const double* x, const double* y, const double* z,
                            double vs, double ve, int solid, int surfid, const int32_t* edges,
                            srevolution** surface, face** out_face);
int create_torus_srev_face(const double* c, double big_r, double r, const double* x, const double* y,
                           const double* z, double vs, double ve, double us, double ue, int solid, int surfid,
                           const int32_t* edges, srevolution** surface, face** out_face);
int create_disc_cap_face(const double* e, const double* x, const double* y, const double* z, double rho,
                         int solid, int surfid, const int32_t* edges, plane** surface, face** out_face);
int create_annulus_cap_face(const double* e, const double* x, const double* y, const double* z, double ri,
                            double ro, int solid, int surfid, const int32_t* edges, plane** surface,
                            face** out_face);
int create_cone_srev_face(const double* b, const double* t, const double* x, const double* y, double ra,
                          double rb, double vs, double ve, int solid, int surfid, const int32_t* edges,
                          srevolution** surface, face** out_face);
int create_cylinder_srev_face(const double* b, const double* t, const double* x, const double* y, double rho,
                              double vs, double ve, int solid, int surfid, const int32_t* edges,
                              srevolution** surface, face** out_face);
