// Surface definitions of a solid's faces (the planes and the direction their surfaces imply)
// and the prefix steps that make each surface agree exactly with its reconciled definition:
// a surface of revolution's axis and generator plane, a tabulated cylinder's direction and
// generator plane, a plane's coefficients and frame. tol is a tenth of the repair tolerance.
#pragma once

#include "brep/fitting/constraint_records.h"

struct gco_data;
struct pcurve;
struct string;
struct conic;

// 2 straight (unit direction in out[0..2]); 1 planar (unit normal in out[0..2], offset in
// out[3]); 0 neither; -1 degenerate. Poles relative to the first; weights ignored.
int classify_pcurve_shape(const pcurve* c, double tol, double* out);

int srev_surface_definition(gco_data* gco, int surf, double tol, surface_definition* def, int* pcurve_shape);
int tcyl_surface_definition(gco_data* gco, int surf, double tol, surface_definition* def, int* pcurve_shape);
int plane_surface_definition(gco_data* gco, int surf, double tol, surface_definition* def);

int apply_srev_axis_prefix(gco_data* gco, int surf, double tol, const surface_definition* def, int pcurve_shape);
int apply_tcyl_vector_prefix(gco_data* gco, int surf, double tol, const surface_definition* def, int pcurve_shape);
// Nothing unless the definition holds exactly one plane. The new frame is formed first; when
// it cannot be, the plane is left unchanged and the result is -1.
int apply_plane_prefix(gco_data* gco, int surf, const surface_definition* def);

// INFO traces of a line string or conic before (saved) and after a change; written when
// something moved by more than 1e-9.
struct line_trace {
    double points[6];
};
struct conic_trace {
    double vertex[3];
    double orient[9];
    double hmajor;
};
void save_line_trace(const string* s, line_trace* saved);
void trace_line_change(const char* word, const line_trace* saved, const string* s);
void save_conic_trace(const conic* c, conic_trace* saved);
void trace_conic_change(const char* word, const conic_trace* saved, const conic* c);
