// The constraint phase of the solid fix: each face is described to the surface constraint
// solver by its constraint set (relations of its surface to its neighbours' surfaces); faces
// linked by constraints form groups, and each group that lies out of the fit tolerance is
// ordered (every surface after the surfaces that constrain it) and solved in that order.
// Outcomes are traced as "Yippee", "Whoops", "Rats" and "Automatic Yippee - no fix needed"
// while the solid fix trace flag is set.
#pragma once

struct gco_block;
struct edge_data;
struct face_constraint_set;
struct face_data;
struct vertex_data;

// The whole phase over the faces of face_data. 0; -1 when its work arrays cannot be allocated
// (nothing changed then).
int solve_face_constraint_groups(gco_block* block, double heal_tol, double fit_tol, edge_data* edges,
                                 vertex_data* vertices, face_data* faces, int nfaces);

// Classifies face face_id (set index = its face_data index) by its surface type with the
// tolerance floored at 1e-4 / units_factor. A set classified before is rebuilt: its arrays
// are released first. The classifier's result.
int classify_face_constraints(gco_block* block, int face_id, double tol, face_constraint_set* set, edge_data* edges,
                              vertex_data* vertices, face_data* faces, int nfaces, face_data face, int* group,
                              int* count);

// 1 when some constrained edge or vertex of the group lies farther than fit_tol from its
// surfaces, else 0.
int check_group_constraints(face_constraint_set* sets, face_data* faces, edge_data* edges, vertex_data* vertices,
                            int count, const int* group, double fit_tol);

// Runs the solver of each set in the solution order (sets without predecessors on surfaces
// other than psurfaces are skipped). The sum of the solver results.
int solve_constraint_group(gco_block* block, face_constraint_set* sets, face_data* faces, edge_data* edges,
                           vertex_data* vertices, int count, const int* order, double fit_tol, double heal_tol);
