// Records of the surface constraint solver, shared by the constraint ordering and solvers and
// by the edge and surface fitting below them: one face_constraint_set per face of the solid
// under repair (in face-table order: a set's position is its face index), its constraints to
// neighbouring surfaces and vertices, and the surface definition of each face. The sets live
// for one solid fix; the solid repair creates and frees the array, classification allocates
// each set's three arrays. Appends check the room and grow the arrays (never write past them).
#pragma once

#include <cstdint>

// Constraint types (how a face's surface relates to a neighbour; see the classifiers).
enum {
    CONSTRAINT_NONE = 0,
    CONSTRAINT_SAME_SURFACE = 1,
    CONSTRAINT_SAME_AXIS = 2,
    CONSTRAINT_COMMON_AXIS = 3,
    CONSTRAINT_PARALLEL_AXIS = 4,
    CONSTRAINT_V_ISO = 5,
    CONSTRAINT_U_ISO = 6,
    CONSTRAINT_CYLINDER_PAIR = 7,
    CONSTRAINT_POINT = 8,
    CONSTRAINT_VERTEX = 9,
    CONSTRAINT_FILLET = 10,
    CONSTRAINT_BEND = 11,
    CONSTRAINT_PARALLEL_CAP = 12,
    CONSTRAINT_PERPENDICULAR_CAP = 13,
    CONSTRAINT_SWEPT_SAME = 14
};

struct surface_constraint {
    uint32_t type;        // constraint type
    int32_t surf_gco_id;  // neighbouring surface; for types 8 and 9 the vertex's gco_id
    int32_t face_id;      // neighbour's face index; for types 8 and 9 the vertex-table index
    uint32_t iso_type;    // side code of the shared edge on this face's surface
    double value1;
    double value2;
    double value3;        // the neighbour's side code between two psurfaces
    double org[3];
    double vec[3];
};

struct face_constraint_set {
    int32_t surf_gco_id;
    int32_t nconstraint;   // face constraints then point constraints
    int32_t fconstraint;   // face constraints (they come first)
    int32_t pconstraint;   // point constraints (type 9)
    surface_constraint* constraints;  // owned (malloc)
    int32_t nbefore;
    int32_t nafter;
    int32_t* beforelist;   // owned (malloc): sets solved before this one
    int32_t* afterlist;    // owned (malloc): sets solved after this one
    int32_t capacity;      // room of constraints, beforelist and afterlist (same for all three)
};

struct surface_definition {
    int32_t nplanes;       // 0 to 3 items of seven doubles: unit normal, d, a point
    int32_t nlines;        // items of six doubles; unused
    int32_t ndirections;   // 0 or 1 item of three doubles
    double* planes;        // owned
    double* lines;         // owned
    double* reserved;      // owned, always empty
    double* directions;    // owned
};

// Gives the set room for capacity entries in each of its three arrays (zeroed constraints).
// 0, or -1 when the allocation fails (the set is then unchanged).
int alloc_constraint_set_arrays(face_constraint_set* set, int capacity);

// Grows the set's three arrays to at least need entries (doubling). 0 or -1 (set unchanged).
int reserve_constraint_set(face_constraint_set* set, int need);

// Appends a copy of c behind the constraints (nconstraint grows; fconstraint and pconstraint
// are the caller's). Returns the new constraint's index, or -1 when no room could be had.
int append_surface_constraint(face_constraint_set* set, const surface_constraint* c);

// Inserts c as the last face constraint (at fconstraint), moving the point constraints up one
// place; nconstraint and fconstraint grow by one. Its index, or -1 when no room could be had.
int insert_face_constraint(face_constraint_set* set, const surface_constraint* c);

// Appends face to the before or after list. 0, or -1 when no room could be had.
int append_before_entry(face_constraint_set* set, int face);
int append_after_entry(face_constraint_set* set, int face);

// Frees the three arrays of each set, then the array itself (pointer cleared).
void free_face_constraint_sets(face_constraint_set** sets, int nsets);

// Frees the lists of each definition, then the array itself (pointer cleared).
void free_surface_definitions(surface_definition** defs, int ndefs);

// 1 when value stands among the first count entries of list, else 0.
int int_list_contains(const int32_t* list, int count, int value);
