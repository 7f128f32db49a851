// Constraint groups of the solid fix: classification, the fix-needed test, ordering and the
// per-type solvers.
#include "brep/repair/constraint_groups.h"

#include "brep/constraints/constraint_classification.h"
#include "brep/constraints/constraint_order.h"
#include "brep/constraints/plane_solver.h"
#include "brep/constraints/psurf_solver.h"
#include "brep/constraints/srev_solver.h"
#include "brep/constraints/tcyl_solver.h"
#include "brep/fitting/constraint_records.h"
#include "brep/fitting/fix_tables.h"
#include "brep/validate/repair_entities.h"
#include "brep/fitting/repair_trace.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <cstdlib>

namespace {

// Releases the arrays of a set classified before and clears it, keeping its surface.
void cg_reset_set(face_constraint_set* set)
{
    // The surface id must outlive the wipe, because solve_face_constraint_groups fills it in once
    // for all sets and the check and the solvers find their surface through it.
    const int surf = set->surf_gco_id;
    std::free(set->constraints);
    std::free(set->beforelist);
    std::free(set->afterlist);
    *set = face_constraint_set();
    set->surf_gco_id = surf;
}

int cg_face_surface(gco_block* block, int face_id)
{
    const face* f = (const face*)repair_record(block, face_id, GCO_FACE);
    return f ? f->surfid : -1;
}

}  // namespace

// The surface type picks the classifier, which gets group and count so that it can append the
// faces it links to this one. A surface of another type gives 0 and adds nothing.
int classify_face_constraints(gco_block* block, int face_id, double tol, face_constraint_set* set, edge_data* edges,
                              vertex_data* vertices, face_data* faces, int nfaces, face_data face, int* group,
                              int* count)
{
    // The floor is divided by units_factor: with 1000 it is 1e-7, so a tolerance of 1e-9 is raised
    // to 1e-7 while 1e-3 stays. A zero or negative factor cannot be divided by, and the plain 1e-4
    // serves instead.
    if (units_factor > 0) {
        if (tol < 1e-4 / units_factor) tol = 1e-4 / units_factor;
    } else if (tol < 1e-4) {
        tol = 1e-4;
    }
    // Any filled field means an earlier classification. Its arrays must be freed before the
    // classifier fills the set again, or they would leak. A set fresh from calloc skips this.
    if (set->constraints || set->beforelist || set->afterlist || set->nconstraint) cg_reset_set(set);
    const int surf = cg_face_surface(block, face_id);
    switch (repair_entity_type(block, surf)) {
    case GCO_PSURFACE:
        return classify_psurf_constraints(block->items, face_id, tol, set, edges, vertices, faces, nfaces, face, group, count);
    case GCO_TCYLINDER:
        return classify_tcyl_constraints(block->items, face_id, tol, set, edges, vertices, faces, nfaces, face, group, count);
    case GCO_SREVOLUTION:
        return classify_srev_constraints(block->items, face_id, tol, set, edges, vertices, faces, nfaces, face, group, count);
    case GCO_PLANE:
        return classify_plane_constraints(block->items, face_id, tol, set, edges, vertices, faces, nfaces, face, group, count);
    default:
        return 0;
    }
}

// The entries of group are positions that index both sets and faces. The first gap over fit_tol
// ends the check with 1, so a group that passes has been walked to its end.
int check_group_constraints(face_constraint_set* sets, face_data* faces, edge_data* edges, vertex_data* vertices,
                            int count, const int* group, double fit_tol)
{
    for (int g = 0; g < count; g++) {
        const int member = group[g];
        const face_constraint_set& set = sets[member];
        const int own = set.surf_gco_id;
        for (int c = 0; c < set.nconstraint; c++) {
            const surface_constraint& k = set.constraints[c];
            // For these two types the face_id field holds an index into vertices, not a face. The
            // gaps of that vertex to all its surfaces count.
            if (k.type == CONSTRAINT_POINT || k.type == CONSTRAINT_VERTEX) {
                const vertex_data& v = vertices[k.face_id];
                for (int s = 0; s < v.nsurf; s++)
                    if (v.surf_gaps[s] > fit_tol) return 1;
                continue;
            }
            const face_data& f = faces[member];
            // For the other types the constraint is located through the member's own edges: the
            // edge wanted has the member's surface on one side and the constraining surface on the
            // other.
            for (int u = 0; u < f.nedges; u++) {
                const int ei = f.edge_index ? f.edge_index[u] : -1;
                if (ei < 0) continue;
                const edge_data& e = edges[ei];
                // Takes the side that is not the member's surface. With own 7 and sides {7, 9} or
                // {9, 7} the result is 9 both times.
                const int other = e.surf_id[0] == own ? e.surf_id[1] : e.surf_id[0];
                if (other != k.surf_gco_id) continue;
                if (e.curve_gap[0] > fit_tol || e.curve_gap[1] > fit_tol || e.surf_gap > fit_tol) return 1;
                for (int end = 0; end < 2; end++) {
                    if (e.vert_index[end] < 0) continue;
                    const vertex_data& v = vertices[e.vert_index[end]];
                    // A vertex may also touch further surfaces. Their gaps are passed over, since
                    // this constraint relates just the two surfaces tested here.
                    for (int s = 0; s < v.nsurf; s++)
                        if ((v.surf_ids[s] == own || v.surf_ids[s] == k.surf_gco_id) && v.surf_gaps[s] > fit_tol)
                            return 1;
                }
                // The first edge shared with the constraining surface decides; later edges with
                // the same neighbour are not measured for this constraint.
                break;
            }
        }
    }
    return 0;
}

// The entries of order index sets and faces, as those of group do. The order matters, because a
// surface is fitted to predecessors that must have their final shape by then.
int solve_constraint_group(gco_block* block, face_constraint_set* sets, face_data* faces, edge_data* edges,
                           vertex_data* vertices, int count, const int* order, double fit_tol, double heal_tol)
{
    int sum = 0;
    for (int i = 0; i < count; i++) {
        const int row = order[i];
        const int surf = sets[row].surf_gco_id;
        const int type = repair_entity_type(block, surf);
        // A set without predecessors has nothing to be fitted to, so its surface stays as it is
        // and serves the later ones as a reference. Psurfaces go to their solver even then.
        if (sets[row].nbefore <= 0 && type != GCO_PSURFACE) continue;
        if (fix_solid_trace) print_debug_msg("Constrain surface %d\n", surf);
        switch (type) {
        case GCO_TCYLINDER:
            sum += solve_tcyl_constraints(block->items, row, sets, faces, edges, vertices, fit_tol, heal_tol);
            break;
        case GCO_SREVOLUTION:
            sum += solve_srev_constraints(block->items, row, sets, faces, edges, vertices, fit_tol, heal_tol);
            break;
        case GCO_PLANE:
            sum += solve_plane_constraints(block->items, row, sets, faces, edges, vertices);
            break;
        case GCO_PSURFACE:
            sum += solve_psurf_constraints(block->items, row, sets, faces, edges, vertices, fit_tol);
            break;
        default:
            break;
        }
    }
    return sum;
}

int solve_face_constraint_groups(gco_block* block, double heal_tol, double fit_tol, edge_data* edges,
                                 vertex_data* vertices, face_data* faces, int nfaces)
{
    if (nfaces <= 0) return 0;
    // The zeroed memory is relied upon: done starts as "not yet grouped", and the empty sets tell
    // classify_face_constraints that there is nothing to release.
    face_constraint_set* sets = (face_constraint_set*)gco_calloc(nfaces, sizeof(face_constraint_set));
    int* group = (int*)gco_calloc(nfaces, sizeof(int));
    int* done = (int*)gco_calloc(nfaces, sizeof(int));
    int* order = (int*)gco_calloc(nfaces, sizeof(int));
    if (!sets || !group || !done || !order) {
        // Some of the four may have been allocated. Freeing a null pointer does nothing, so all
        // can be released alike.
        std::free(sets);
        std::free(group);
        std::free(done);
        std::free(order);
        return -1;
    }
    // The surface ids are needed in place before the first classification, since cg_reset_set
    // carries them over but nothing sets them later in this phase.
    for (int i = 0; i < nfaces; i++) sets[i].surf_gco_id = cg_face_surface(block, faces[i].face_id);
    // Each face not yet in a group seeds a new one, and the group array then serves as a work
    // list.
    for (int i = 0; i < nfaces; i++) {
        if (done[i]) continue;
        int count = 1;
        group[0] = i;
        classify_face_constraints(block, faces[i].face_id, heal_tol, &sets[i], edges, vertices, faces, nfaces, faces[i],
                                  group, &count);
        // The classifiers raise count while this loop runs, so appended faces are classified in
        // turn until no new one turns up. If face 0 links to 3 and 3 links to 5, the group grows
        // from 0 to 0, 3, 5. The array has room for nfaces entries, so a face must not be appended
        // repeatedly.
        for (int p = 1; p < count; p++) {
            const int m = group[p];
            classify_face_constraints(block, faces[m].face_id, heal_tol, &sets[m], edges, vertices, faces, nfaces,
                                      faces[m], group, &count);
            // Keeps a later pass of the outer loop from seeding a second group with this face.
            done[m] = 1;
        }
        done[i] = 1;
        // A lone face has no linked neighbour to be fitted to, so it is neither checked nor
        // solved.
        if (count <= 1) continue;
        if (check_group_constraints(sets, faces, edges, vertices, count, group, fit_tol) == 1) {
            // The solvers run only when an order was found. Their result goes no further than the
            // trace, and the phase returns 0 whatever the groups gave.
            if (order_constraint_group(block->items, faces, edges, vertices, sets, group, count, heal_tol, order) == 0) {
                const int r = solve_constraint_group(block, sets, faces, edges, vertices, count, order, fit_tol, heal_tol);
                if (fix_solid_trace) print_debug_msg(r == 0 ? "Yippee\n" : "Whoops\n");
            } else if (fix_solid_trace) {
                print_debug_msg("Rats\n");
            }
        } else if (fix_solid_trace) {
            print_debug_msg("Automatic Yippee - no fix needed\n");
        }
    }
    // The sets own arrays of their own, which a plain free of the outer array would leave behind.
    free_face_constraint_sets(&sets, nfaces);
    std::free(group);
    std::free(done);
    std::free(order);
    return 0;
}
