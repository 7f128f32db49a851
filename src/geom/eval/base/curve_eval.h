// Curve evaluation dispatch: points, and points with first derivatives, of any curve entity
// of a gco block (conic, string, pcurve, composite curve), and the point and extents
// operations of a generator record (the owned curve of a swept or ruled surface).
// Convention: (entries, gco_id or record, count, params, flag, out); flag 1 normalised
// 0..1 parameters, otherwise native; 3 doubles per point, 6 with the first derivative by
// the native parameter of the curve (or of the member, for a composite curve).
#pragma once

struct gco_data;
struct generator;

// Points of curve entity gco_id. 0, or -1 for an unsupported type or a failed evaluation.
int eval_gco_curve(gco_data* entries, int gco_id, int count, const double* params, int flag,
                   double* out);
// Points and first derivatives of curve entity gco_id (pcurves of every form through their
// stored knots and weights). 0 or -1.
int eval_gco_curve_derivs(gco_data* entries, int gco_id, int count, const double* params,
                          int flag, double* out);

// Composite curves: native parameter = member index + the member's normalised parameter,
// 0 .. ncurves; flag 1 scales by ncurves. A parameter at or beyond ncurves gives the end of
// the last member; a parameter below 0 extrapolates the first member at that local
// parameter (the member index is clamped at 0, never negative).
// 0, or -1 for no members or a failing member (earlier slots written).
int eval_comp_crv_points(gco_data* entries, int gco_id, int count, const double* params,
                         int flag, double* out);
int eval_comp_crv_points_derivs(gco_data* entries, int gco_id, int count, const double* params,
                                int flag, double* out);

// Points of a generator's curve by its type (conic, string, pcurve): 0 for conics and
// strings, the pcurve evaluator's result for pcurves, -1 for another curve type.
int eval_generator_curve(const generator* g, int count, const double* params, int flag,
                         double* out);
// Points and derivatives of a generator's curve (6 doubles per parameter); -1 for another
// curve type.
int eval_generator_curve_derivs(generator* g, int count, const double* params, int flag,
                                double* out);
// Native parameter range of a generator's curve: conic angles, string 0 and 1, pcurve its
// trim extents or knot range. Another type reports "Error in definition of generator
// extents" and "- unsupported generator curve type %d\n" and gives -1.
int get_generator_extents(const generator* g, double* start, double* end);
