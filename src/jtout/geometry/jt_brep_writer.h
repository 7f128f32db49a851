// Exact JT B-rep from gco B-rep solids and free surfaces (the JT B-rep modes 0 and 1): regions
// and shells of a solid, faces with their NURBS surfaces, loops, coedges and uv curves, edges
// with their XYZ curves, all within the JT degree limit. Every writer takes the gco block's
// entry array and may change the block in place (surfaces become psurfaces, edge curves become
// pcurves, face curvelists are built); the JT objects made are handed to their owners (the
// caller owns the region, face, edge or curve returned until it adds it somewhere).
#pragma once

#include "model/gco_block.h"

class JtkCylinderSet;
class JtkEntity;
class JtkEdge;
class JtkFace;
class JtkMaterial;
class JtkNURBSSurface;
class JtkRegion;
class JtkUVCurve;
class JtkXYZCurve;
struct face;
struct pcurve;
struct psurface;

// Highest curve and surface degree a JT file holds; higher ones are reduced first.
const int JT_MAX_DEGREE = 15;
// Tolerance (model units) of those degree reductions.
const double JT_DEGREE_REDUCTION_TOL = .01;
// Entity kinds of written JT entities in the selection sets.
const int JT_SET_MEMBER_EDGE = 48;
const int JT_SET_MEMBER_FACE = 49;
const int JT_SET_MEMBER_SOLID = 50;

// ---- export state ----------------------------------------------------------------------------

// Notes the gco block of a JT export and its entry count (new face CAD ids start at that count
// plus 1000001) and the run's JT units code (given to every part the geometry writer makes),
// and restarts the face CAD id counter and the debug brep range count. The structure writer
// calls it at the start of each export.
void begin_jt_geometry_export(gco_data* entries, int entry_count, int units_code);
// The run's JT units code (millimetres, 2, until an export sets it).
extern int jt_units_code;
// Warnings counted during the export (a solid split that failed, names too long to expand,
// bad update-check input).
extern int jt_warning_count;
// Notes the temporary block a writer is writing from (null: none), so that the solid writer
// knows how many of its entries are in use.
void set_jt_temporary_entries(gco_data* entries, int count);
// Entries in use of the export's block or of the temporary block; -1 for another array.
int jt_entry_count(const gco_data* entries);

// Current surface for face ids (-1 none): while set, each face written gets a new CAD id that
// is recorded on this surface.
extern int current_face_id_surface;
// Solids counted so far for the debug brep range (`start_brep_range`, `end_brep_range`).
extern int brep_range_count;

// ---- part geometry dispatch ------------------------------------------------------------------

// Continuation line with the entity type's name (" Brepsol ", ...; " Unknown GCO Type %d ").
void print_gco_type_name(const gco_data* entry);

// Writes a closed or open solid as a JtkRegion (the shells go into `region` when one is given,
// which is then returned). Null when the solid lies outside the debug brep range. With the
// option split_face the solid is first prepared (faces split at corner knots and seams) and
// the prepared copy is written. *status is 0.
JtkRegion* WR_Brep_to_JT(gco_data* entries, int gco_id, int* status, JtkRegion* region, int part_index);
// The region building proper: one JtkShell per shell, one JtkFace per face written.
JtkRegion* WR_Brep_shells_to_JT(gco_data* entries, int gco_id, JtkRegion* region, int part_index);
// Writes a free surface as the region of a one-face solid; the surface entity becomes a
// psurface in place. Null (after "in converting to NURBS - GCO Surface %d\n") when it cannot
// be converted.
JtkRegion* WR_Surface_to_JT(gco_data* entries, int gco_id, int* status, JtkRegion* region, int part_index);
// Writes a primitive solid as the region of the B-rep solid its builder makes, with the
// primitive's attributes; null (the builder's code in *status) when it cannot be built or the
// built solid fails its geometry check.
JtkRegion* WR_Primsol_to_JT(gco_data* entries, int gco_id, int* status, JtkRegion* region, int part_index);
// A region of one shell holding the listed faces; null when no face was written.
JtkRegion* create_region_from_faces(gco_data* entries, int colour_system, int colour_value, const int* face_ids,
                                    int count, int part_index);

// Cylinder (sub-type 3) and cone (4) primitive solids as a cylinder set of one cylinder
// (bindings 1, 0), coloured by the primitive's COLOUR; null for other entities.
JtkCylinderSet* create_cylinder_set(gco_data* entries, int gco_id);

// ---- faces -----------------------------------------------------------------------------------

// One face of a solid as a JtkFace, or null when it must be left out (reported).
JtkFace* WR_Face_to_JT(gco_data* entries, int face_id, int colour_system, int colour_value, int part_index, int spare);
// 1 when the face has (or now has) a uv curve for every edge use, 0 when none could be made.
int ensure_face_curvelist(gco_data* entries, int face_id);
// 0 when every loop of the face closes within `tolerance` (model units), -1 otherwise.
int check_face_closure(gco_data* entries, int face_id, double tolerance);
// Turns the face's surface into a clamped psurface with knots in [0, 1] and rebuilds the face's
// curvelist when the surface changed. 0 (or the curvelist builder's code), -1 when the face
// must be left out.
int prepare_face_surface(gco_data* entries, int face_id);
// Cylinder, cone, sphere or torus surface of the face rebuilt as a surface of revolution over
// the face's uv box (the whole surface without one). 0 (also for other types) or -1.
int convert_face_analytic_surface(gco_data* entries, int face_id);
// In-place conversions of a surface entity: analytic surfaces to surfaces of revolution, and
// tabulated cylinders, surfaces of revolution and ruled surfaces to psurfaces. 0 (also when
// the type needs none) or -1 after "in Conversion of Analytic Surface GCO %d\n".
int convert_analytic_surface_to_srev(gco_data* entries, int gco_id);
int convert_surface_to_psurface(gco_data* entries, int gco_id);
// Form 'n' knot vectors whose first or last `degree` knots lie within 1e-7 of the knot range of
// the end value are set to it. 0, or -1 for another form.
int clamp_psurface_end_knots(psurface* s);
// Form 'n' knot vectors moved to start at 0 and scaled to end at 1. 1 when a vector changed.
int normalise_psurface_knots(psurface* s);
// The JtkNURBSSurface of psurface entity `surface_id`, reduced to the degree limit first (in
// place); null when the entity is no psurface or the toolkit refuses the data.
JtkNURBSSurface* create_nurbs_surface_jt(gco_data* entries, int surface_id);
// The JtkUVCurve of a uv pcurve: poles (u + ou, v + ov, w), dimension 3.
JtkUVCurve* create_uv_curve_jt(const pcurve* uv);
// Advances the face CAD id counter and records the new id on the surface (attribute 30304).
int new_face_cad_id(int surface_id);

// ---- edges and curves ------------------------------------------------------------------------

// The JtkEdge of an edge with its XYZ curve (the edge's curve becomes a pcurve in the block
// first); null after a reported failure. `direction` is not read.
JtkEdge* WR_Edge_to_JT(gco_data* entries, int edge_id, int direction, int part_index);
// A zero-length edge at the vertex: a degree 1 curve of two equal poles, form code 8.
JtkEdge* create_degenerate_edge_jt(gco_data* entries, int vertex_id, int spare);
// The XYZ curve of a pcurve, which is trimmed to its extents and reduced to the degree limit
// in place first; null when the toolkit refuses the data.
JtkXYZCurve* WR_Curve_to_JT(pcurve** curve);
// A conic or string edge curve replaced by a pcurve in the block. 0, or the conversion's code.
int convert_edge_curve_to_pcurve(gco_data* entries, int curve_id);

// ---- shared helpers --------------------------------------------------------------------------

// Deletes a JT object that was made but never handed to an owner (null is left alone).
void abandon_jt_entity(JtkEntity* entity);

// ---- shared NURBS data -----------------------------------------------------------------------

// The JT knot vector of a B-spline direction: the stored (n_poles + degree - 1) knots with the
// first and the last repeated once more; for forms 's' and 'z' (no stored knots) the clamped
// uniform vector. `out` holds n_poles + degree + 1 values.
void make_jt_knot_vector(char form, int degree, int n_poles, const double* stored, double* out);
