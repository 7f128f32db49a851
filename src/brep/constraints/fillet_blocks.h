// Fillet blocks (faces carrying circular arcs of one radius with the faces that blend into
// them) and annulus groups (chains of coaxial ring faces): their arc radii are made equal,
// their faces ordered, and type-12 / type-13 constraint pairs inserted between the flat faces
// that cap them. Runs once per group before the rule passes of the ordering.
#pragma once

#include "brep/fitting/constraint_records.h"

struct gco_data;

// order_fillet_block for every face on a surface of revolution with a type-10 or 11
// constraint and no predecessors yet. 0, or -1 when a block reported failure.
int order_fillet_block_constraints(gco_data* gco, face_constraint_set* sets, const int* group, int count, double tol);

// Builds the block around face start, unifies its radii and records its relations. -1 when
// the start face is not on a surface of revolution, else 0.
int order_fillet_block(gco_data* gco, face_constraint_set* sets, int start, int count, double tol);

// Builds the annulus group of face start and records its relations. -1 when the start face
// is not on a surface of revolution, else 0.
int order_annulus_constraints(gco_data* gco, face_constraint_set* sets, int start, int count);

// 1 for types 1, 2, 3, and 14 between two surfaces of revolution; else 0.
int is_equivalent_constraint(gco_data* gco, face_constraint_set* sets, int face, int position);
// 1 when the constraint links two ring faces (may set its iso_type to 1); else 0.
int is_annulus_link(gco_data* gco, face_constraint_set* sets, int face, int position);
// Position of the face's first face constraint naming other and 0; -1 when there is none.
int find_constraint_to_face(face_constraint_set* sets, int face, int other, int* position);
// Inserts a pair of face constraints of the given type (12 or 13) naming each other. 0 or -1.
int insert_constraint_pair(face_constraint_set* sets, int a, int b, int type);
