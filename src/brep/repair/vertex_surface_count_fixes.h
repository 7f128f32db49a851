// The vertex fix phase of the solid fix: each vertex of the solid is moved onto its surfaces by
// a fixer chosen from the number of distinct surfaces around it and the kinds of edges that
// meet there (crossing, mixed); vertices already within the fit tolerance are only refined
// where that makes their gaps smaller. Fixers take a copy of the vertex's table record and
// write the gco vertex's position. Trace lines only while the solid fix trace flag is set.
#pragma once

struct gco_block;
struct edge_data;
struct vertex_data;

// The whole phase. 0.
int fix_vertices_by_surface_count(gco_block* block, double t, int nverts, vertex_data* vertices, edge_data* edges);

// Three crossing surfaces: their common point. 0.
int fix_vertex_org3(gco_block* block, vertex_data vertex, double t);
// Three surfaces, two crossing edges and a mixed one: the common point, else the revert rule. 0.
int fix_vertex_org2a(gco_block* block, vertex_data vertex, const edge_data* edges, double t);
// fix_vertex_org2 kept only when neither the sum nor the largest of the surface gaps grows.
// 0, or -1 when a surface inversion failed.
int check_fix_vertex_org2(gco_block* block, vertex_data vertex, const edge_data* edges, double t);
// Surfaces that meet without crossing edges: no move. 0.
int fix_vertex_org0(gco_block* block, vertex_data vertex, const edge_data* edges);
// Four surfaces, three crossing edges: the common point of the three surfaces the crossing
// edges name. 0 fixed, -1 not.
int fix_vertex_org3a(gco_block* block, vertex_data vertex, const edge_data* edges, double t);
// Many surfaces: the mean of the three-surface solutions of crossing edge pairs, then up to
// five averaging passes over the feet, kept when they bring the vertex nearer. 0.
int fix_vertex_org5(gco_block* block, vertex_data vertex, const edge_data* edges, double t);
// Four or more surfaces: three chosen (main surfaces before side psurfaces, corners unused)
// and the vertex moved to their common point when that reduces its gaps. 0, or -1 when no
// three surfaces could be chosen.
int fix_vertex_to_chosen_surfaces(gco_block* block, vertex_data vertex, const edge_data* edges, double t);
// Three crossing surfaces within tolerance: the common point when it reduces the gaps. 0.
int refine_vertex_on_three_surfaces(gco_block* block, vertex_data vertex, double t);
