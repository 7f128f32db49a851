// 3-D edge curves made from uv curves: a uv curve (a pcurve with u in x and v in y, plus
// its origin) lying in the parameter space of a surface is turned into the curve it traces
// on the surface: exactly onto a plane, as the surface's own iso curve when the uv curve is
// an iso line, otherwise by sampling and cubic fitting. Also the straight uv line pcurve
// that face builders use for vertex loops and degenerate edges. Every curve made here is a
// new record owned by the caller.
#pragma once

struct gco_data;
struct pcurve;
struct plane;

// The straight uv line from (u_start, v_start) to (u_end, v_end): form 'n', degree 1, two
// poles of weight 1, knots 0 and 1, origin 0, untrimmed, iges_type 1. Stored in *out and
// returned; null when the record cannot be made.
pcurve* create_uv_line_pcurve(double u_start, double v_start, double u_end, double v_end,
                              pcurve** out);

// The exact image of a uv pcurve on a plane (the plane map is affine): a copy whose points
// are mapped, relative to the image of its first point, which becomes its origin. *out is
// null when the copy cannot be made.
void map_uv_pcurve_onto_plane(const pcurve* uv_curve, const plane* p, pcurve** out);

// When the uv curve is an iso line of surface gco_id (constant u or constant v within
// 1e-5), the surface's iso curve cut to the uv curve's run and reversed when the run goes
// backwards: 0 with *curve and *curve_type (2, 3 or 6). 1 when the iso line lies on a
// degenerate side of the surface (nothing made); -1 when the uv curve is no iso line or the
// iso curve cannot be made or cut.
int iso_uv_curve_on_surface(gco_data* entries, int gco_id, const pcurve* uv_curve, void** curve,
                            int* curve_type);

// The 3-D edge curve of a uv curve on the surface entry `surface` (its gco_data entry, used
// as a one-entry array): the plane image on a plane; the surface's iso curve as a pcurve when
// the uv curve is an iso line; otherwise a cubic pcurve through every fourth of the samples
// (four per knot interval of the uv curve, more for degrees above 3) with the surface
// tangents, refined up to twice where the fit strays from an inner sample by more than tol.
// The fitted curve is parameterised like the uv curve, shifted to start at 0.
// 0 with the pcurve in *out; 1 when every sample lies within tol of the first in each
// coordinate (the image is a single point; nothing made); -1 on failure, after "Error in
// calculation of edge curve u,v data\n" or "... point data\n" when an evaluation fails.
int make_edge_curve_from_uv_curve(pcurve* uv_curve, gco_data* surface, double tol, pcurve** out);

// The 3-D curve of a uv curve on the surface entry `surface` (used as a one-entry array): the
// exact plane image on a plane; on a psurface its own iso curve when the uv curve is an iso
// line (iso_uv_pcurve_to_3d), on other surfaces the iso curve converted to a pcurve; otherwise
// the cubic fit within tol (fit_3d_curve_from_uv_pcurve). 0 with the new pcurve in *out; else
// the fit's result: 1 when the image is a single point, -1 on failure.
int make_3d_curve_from_uv_pcurve(pcurve* uv_curve, gco_data* surface, double tol, pcurve** out);
