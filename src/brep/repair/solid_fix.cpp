// The solid fix driver: phases and passes over the solid's work tables.
#include "brep/repair/solid_fix.h"

#include "brep/fitting/fix_tables.h"
#include "brep/validate/repair_entities.h"
#include "brep/fitting/repair_trace.h"
#include "brep/repair/constraint_groups.h"
#include "brep/repair/short_edge_removal.h"
#include "brep/repair/solid_edge_fixes.h"
#include "brep/repair/surface_redefinition.h"
#include "brep/repair/surface_rotation.h"
#include "brep/repair/vertex_surface_count_fixes.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/settings.h"

#include <algorithm>
#include <cstdlib>

namespace {

const int SOLID_FIX_PASSES = 5;

// The work tables of one call, released on every exit.
struct solid_fix_tables {
    int nfaces = 0, nedges = 0, nverts = 0;
    int32_t* edge_list = nullptr;
    int32_t* vertex_list = nullptr;
    face_data* faces = nullptr;
    edge_data* edges = nullptr;
    vertex_data* vertices = nullptr;
    int vertex_records = 0;   // records of the vertex table whose arrays may be held

    ~solid_fix_tables()
    {
        if (vertices) release_vertex_data(vertices, vertex_records);
        std::free(vertices);
        std::free(edges);
        free_face_data_list(&faces, nfaces);
        std::free(edge_list);
        std::free(vertex_list);
    }
};

// Rebuilds the vertex table and its links (each step only after the previous succeeded);
// the first non-zero result.
int sfx_build_vertices(gco_block* block, solid_fix_tables& t)
{
    int r = build_vertex_data(block, t.nverts, t.vertex_list, t.vertices);
    if (r == 0) r = link_vertex_edge_data(block, t.nverts, t.nedges, t.vertices, t.edges);
    return r;
}

}  // namespace

void set_fix_solid_trace_from_environment()
{
    fix_solid_trace = (std::getenv("DEBUG_FIX_SOLID") || std::getenv("QN_DEBUG_FIX_SOLID")) ? 1 : 0;
}

int fix_solid(gco_block* block, int solid_id, double heal_tol, double fit_tol)
{
    const int type = repair_entity_type(block, solid_id);
    if (type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) return -1;
    set_fix_solid_trace_from_environment();

    // The lists and both tables first, so that a failed allocation leaves the solid as it was
    // (the surface redefinition changes no topology, so the lists stay valid after it).
    solid_fix_tables t;
    if (build_solid_entity_lists(block, solid_id, &t.nfaces, &t.nedges, &t.nverts, &t.edge_list, &t.vertex_list,
                                 &t.faces) != 0)
        return -1;
    t.edges = (edge_data*)gco_calloc(std::max(t.nedges, 1), sizeof(edge_data));
    t.vertices = (vertex_data*)gco_calloc(std::max(t.nverts, 1), sizeof(vertex_data));
    if (!t.edges || !t.vertices) return -1;
    t.vertex_records = t.nverts;

    const double unit_tol = units_factor > 0 ? .001 / units_factor : .001;
    if (redefine_solid_surfaces(block, solid_id, std::min(unit_tol, heal_tol)) != 0)
        print_error_msg("Error in fix processing for solid surfaces\n");

    // First build and the constraint phase.
    int result = build_edge_data(block, t.nedges, t.edge_list, t.edges);
    if (result != 0) t.nverts = 0;
    if (result == 0) result = sfx_build_vertices(block, t);
    if (result == 0)
        result = solve_face_constraint_groups(block, heal_tol, fit_tol, t.edges, t.vertices, t.faces, t.nfaces);

    // Surface rotation on a fresh vertex table.
    release_vertex_data(t.vertices, t.vertex_records);
    if (result != 0) {
        t.nverts = 0;
    } else {
        result = sfx_build_vertices(block, t);
        if (result == 0)
            result = rotate_surfaces_through_vertices(block, fit_tol, t.nverts, t.nfaces, t.vertices, t.edges, t.faces);
    }

    int pass = 0;
    for (int k = 0; k < SOLID_FIX_PASSES; k++) {
        release_vertex_data(t.vertices, t.vertex_records);
        if (result != 0) {
            t.nverts = 0;
        } else {
            result = build_edge_data(block, t.nedges, t.edge_list, t.edges);
            if (result != 0) t.nverts = 0;
            if (result == 0) result = sfx_build_vertices(block, t);
            if (result == 0) result = fix_vertices_by_surface_count(block, fit_tol, t.nverts, t.vertices, t.edges);
            if (result == 0) result = fix_solid_edges(block, fit_tol, t.nedges, t.vertices, t.edges);
        }
        pass++;
        if (fix_solid_trace) print_debug_msg("Vertex and edge check - pass %d\n", pass);
        const int edge_check = result == 0 ? check_edge_data(block, t.nedges, fit_tol, t.edge_list, t.edges) : 0;
        const int vertex_check = check_vertex_data(block, fit_tol, t.nverts, t.vertices, t.edges);
        const bool clean = vertex_check == 0 && edge_check != 1;
        if (result == 0) {
            delete_zero_length_edges(block, fit_tol, &t.nedges, &t.nverts, t.nfaces, t.vertices, t.edges, t.faces,
                                     t.edge_list, t.vertex_list);
            // The compaction leaves moved copies behind the new count: clear them so that
            // their arrays are released once.
            for (int v = t.nverts; v < t.vertex_records; v++) t.vertices[v] = vertex_data();
            t.vertex_records = t.nverts;
        }
        if (clean) break;
    }
    return result;
}
