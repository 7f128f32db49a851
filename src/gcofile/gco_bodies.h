// Body readers and writers of every entity type (see gco_layout.h for their contract).
#pragma once

#include "gcofile/gco_file_stream.h"

// Drawing side.
void put_drawing(gco_file_stream* stream, void* record, int* status);
// Records pass as void* so that one pointer type fits every reader. The entity type in the header
// is what tells the caller which struct to cast *data to.
int get_drawing(gco_file_stream* stream, void** data);
void put_view(gco_file_stream* stream, void* record, int* status);
int get_view(gco_file_stream* stream, void** data);
void put_espace(gco_file_stream* stream, void* record, int* status);
int get_espace(gco_file_stream* stream, void** data);
void put_view_3d(gco_file_stream* stream, void* record, int* status);
int get_view_3d(gco_file_stream* stream, void** data);

// Geometry.
void put_point(gco_file_stream* stream, void* record, int* status);
int get_point(gco_file_stream* stream, void** data);
void put_conic(gco_file_stream* stream, void* record, int* status);
int get_conic(gco_file_stream* stream, void** data);
void put_string(gco_file_stream* stream, void* record, int* status);
int get_string(gco_file_stream* stream, void** data);
void put_pcurve(gco_file_stream* stream, void* record, int* status);
int get_pcurve(gco_file_stream* stream, void** data);
void put_psurface(gco_file_stream* stream, void* record, int* status);
int get_psurface(gco_file_stream* stream, void** data);
void put_tcylinder(gco_file_stream* stream, void* record, int* status);
int get_tcylinder(gco_file_stream* stream, void** data);
void put_srevolution(gco_file_stream* stream, void* record, int* status);
int get_srevolution(gco_file_stream* stream, void** data);
void put_rsurface(gco_file_stream* stream, void* record, int* status);
int get_rsurface(gco_file_stream* stream, void** data);
void put_plane(gco_file_stream* stream, void* record, int* status);
int get_plane(gco_file_stream* stream, void** data);
void put_cylinder(gco_file_stream* stream, void* record, int* status);   // cylinder and sphere
int get_cylinder(gco_file_stream* stream, void** data);
// A sphere has its own reader but is written by put_cylinder, so a change to that layout has to be
// matched in both get_cylinder and get_sphere.
int get_sphere(gco_file_stream* stream, void** data);
void put_cone(gco_file_stream* stream, void* record, int* status);       // cone and torus
int get_cone(gco_file_stream* stream, void** data);
// Pairs with put_cone: a field added to that writer has to be read here as well as in get_cone.
int get_torus(gco_file_stream* stream, void** data);

// Topology and facetted solids.
void put_vertex(gco_file_stream* stream, void* record, int* status);
int get_vertex(gco_file_stream* stream, void** data);
void put_edge(gco_file_stream* stream, void* record, int* status);
int get_edge(gco_file_stream* stream, void** data);
void put_face(gco_file_stream* stream, void* record, int* status);
int get_face(gco_file_stream* stream, void** data);
void put_brep(gco_file_stream* stream, void* record, int* status);
// Serves both the closed and the open brep type. It is not told which one the header names, so
// after_gco_body_read later changes a closed header to open when the record's complet is nonzero.
int get_brep(gco_file_stream* stream, void** data);
void put_fsol(gco_file_stream* stream, void* record, int* status);
int get_fsol(gco_file_stream* stream, void** data);
void put_fsol2(gco_file_stream* stream, void* record, int* status);
int get_fsol2(gco_file_stream* stream, void** data);

// Assembly and composite curve.
void put_detail(gco_file_stream* stream, void* record, int* status);   // detail and group
// Runs the same way for a detail and a group, since it does not see the entity type. The group
// type is set on the record afterwards, by after_gco_body_read.
int get_detail(gco_file_stream* stream, void** data);
void put_ditto(gco_file_stream* stream, void* record, int* status);
// Succeeds even when the body names no detail: the record is then created with detail_id -1 and
// zeros for scale and transform, so test the id before using them.
int get_ditto(gco_file_stream* stream, void** data);
void put_design(gco_file_stream* stream, void* record, int* status);
int get_design(gco_file_stream* stream, void** data);
void put_comp_crv(gco_file_stream* stream, void* record, int* status);
// Fails on a member count of 0 or less, where get_detail accepts one as an empty record.
int get_comp_crv(gco_file_stream* stream, void** data);
