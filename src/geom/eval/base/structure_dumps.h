// Structure dumps: diagnostic printouts of single curve, surface and topology records through
// the INFO printer (print_plane_data and print_radial_surface_frame write straight into the
// progress file). Each dump writes a fixed heading, the fields and a closing line.
#pragma once

struct gco_data;
struct conic;
struct string;
struct pcurve;
struct generator;
struct psurface;
struct tcylinder;
struct srevolution;
struct rsurface;
struct plane;
struct cylinder;
struct cone;
struct sphere;
struct torus;

struct face;
struct edge;
struct vertex;
struct brep;
// Topology dumps; the edge, vertex and brep dumps print nothing for a null record.
void print_gco_face(const face* f);
void print_gco_edge(const edge* e);
void print_gco_vertex(const vertex* v);
void print_brep_structure(const brep* b);

void print_gco_conic(const conic* c);
void print_gco_string(const string* s);
void print_gco_pcurve(const pcurve* c);
// Dispatches on the entry's type (7, 8, 9, 10, 22, 31 to 34; others print nothing), then
// flushes the progress file.
void print_gco_surface(gco_data* entries, int gco_id);
void print_gco_psurface(const psurface* s);
void print_gco_tcylinder(const tcylinder* s);
void print_gco_srevolution(const srevolution* s);
void print_gco_rsurface(const rsurface* s);
// Nothing for a null plane.
void print_gco_plane(const plane* s);
void print_gco_cylinder(const cylinder* s);
void print_gco_cone(const cone* s);
void print_gco_sphere(const sphere* s);
void print_gco_torus(const torus* s);
// The curve a generator holds (conic, string or pcurve; other types print nothing), then a
// flush of the progress file.
void print_gco_generator(const generator* g);
// Into the progress file: the plane's coefficients and frame; the sphere's radius and frame.
void print_plane_data(const plane* s);
void print_radial_surface_frame(const sphere* s);
