// Transforms of single gco entries in place by a transform matrix (transform_matrix.h):
// the per-entity dispatch by type with the rule of each type (points moved, directions
// turned, lengths scaled, evaluation caches dropped, frames kept right-handed and faces
// oriented under a mirror), the record-level operations other subsystems call with their own
// matrices, and the group transform with its "t" marks.
//
// Common arguments: m the whole transform, n its rotation-only part, f its scale and d its
// determinant (derive_transform_parts). Results: 0, or -1 per failure; operations over
// several entities return the sum of their parts.
#pragma once

#include "model/gco_block.h"

struct conic;
struct string;
struct pcurve;
struct psurface;
struct plane;
struct ditto;
struct espace;
struct fsol;
struct fsol2;
struct point;

// Transforms entry gco_id by its type. -1 when the entry has no header, no record, or its
// type has no transform (details, groups, drawings, views, materials, ...).
int transform_gco_entity(gco_data* items, int gco_id, const double* m, const double* n, double f, double d);

// Every member of the group not yet marked "t" is transformed once (nested groups through
// their own members) and marked "t". Sum of the results; -1 when the entry is not a group.
int transform_group_members(gco_data* items, int group_id, const double* m);
// Turns the "t" marks of the group's members back to "g", descending into marked groups.
// 0; -1 when the entry is not a group.
int clear_group_transform_marks(gco_data* items, int group_id);

// Record operations (the address of the record pointer; a null record gives -1).
int transform_point_entity(const double* m, point** address);
int transform_string_entity(const double* m, string** address);
int transform_pcurve_entity(const double* m, pcurve** address);
// orient := R^T orient, then vertex := vertex + orient^T t with the new orient. Scales the
// frame with R: callers with a scaling matrix pass its rotation-only part.
int transform_entity_frame(const double* m, conic** address);
int transform_conic_entity(const double* m, const double* n, double f, double d, conic** address);
int transform_psurface_entity(const double* m, psurface** address);
int transform_plane_entity(const double* m, const double* n, double f, double d, plane** address);
int transform_ditto_entity(const double* m, const double* n, double f, ditto** address);
int transform_espace_entity(const double* m, const double* n, double f, double d, espace** address);
// layout: 0 points only, 1 points then normals, 2 points, normals, texture coordinates.
int transform_fsol_entity(const double* m, double f, double d, int layout, fsol** address);
int transform_fsol2_entity(const double* m, double f, double d, fsol2** address);
int transform_face_entity(gco_data* items, int face_id, double f, double d);
int transform_brep_entity(gco_data* items, int solid_id, const double* m, const double* n, double f, double d);

// Builds the curvelist of a face at the tolerance tol (model units); 0 or non-zero. The B-rep
// validation library that has the builder stands above the block operations, so the program
// that mirrors solids installs it.
typedef int (*face_curvelist_builder)(gco_data* items, int face_id, double tol);
// Installs the builder with which a mirrored B-rep solid rebuilds the curvelists of its faces on
// cylinders, cones, spheres and tori (null: none is installed, their reversed uv curves stay).
void set_mirror_curvelist_builder(face_curvelist_builder builder);
int transform_view_3d_entity(gco_data* items, int view_id, const double* m, const double* n, double f);

// Mass values (volume, area, centre x, y, z): volume f^3, area f^2, centre p R + t.
void transform_mass_properties(const double* m, double f, double* values);
