// Vertex constraints at vertices of more than three surfaces.
#include "brep/constraints/vertex_constraints.h"

#include "brep/constraints/constraint_order.h"
#include "brep/fitting/edge_tolerance.h"
#include "brep/fitting/fix_tables.h"
#include "brep/fitting/repair_trace.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Null stands for a negative id, an empty header or a record of another type, so callers test one
// pointer instead of the type. There is no upper bound test: id must lie within the gco table.
const vertex* vertex_record(gco_data* gco, int id)
{
    if (!gco || id < 0 || !gco[id].header || gco[id].header->type != GCO_VERTEX) return nullptr;
    return (const vertex*)gco[id].data;
}

const edge* edge_record(gco_data* gco, int id)
{
    if (!gco || id < 0 || !gco[id].header || gco[id].header->type != GCO_EDGE) return nullptr;
    return (const edge*)gco[id].data;
}

// The distinct edge-table indices of the vertex's edges.
std::vector<int> vertex_edges(gco_data* gco, const vertex_data& v)
{
    // Duplicates matter because the caller counts edges by class: an edge listed twice at one
    // vertex would turn one smooth edge into two and select another evaluator. Entries {4, -1, 4,
    // 7} give {4, 7}.
    std::vector<int> out;
    const vertex* vr = vertex_record(gco, v.vertex_id);
    const int n = vr ? vr->ncurves : 0;
    for (int k = 0; k < n && v.edges; k++) {
        const int e = v.edges[k];
        if (e < 0) continue;
        bool seen = false;
        for (int x : out)
            if (x == e) seen = true;
        if (!seen) out.push_back(e);
    }
    return out;
}

// The first group member whose surface is surf, or -1.
int face_of_surface(face_constraint_set* sets, const int* group, int count, int surf)
{
    // Where several group members share the surface, the earliest in group order stands for all of
    // them. A surface whose face lies outside the group gives -1 too, so callers must test the
    // result before indexing sets.
    for (int i = 0; i < count; i++)
        if (sets[group[i]].surf_gco_id == surf) return group[i];
    return -1;
}

bool vc_precedes(face_constraint_set* sets, int a, int b) { return constraint_precedes(sets, a, b) != 0; }

bool vc_in_list(const int32_t* list, int n, int v) { return int_list_contains(list, n, v) != 0; }

// The face that must come first is passed first, whereas the trace messages print the later face
// first.
bool vc_record_after(face_constraint_set* sets, int earlier, int later)
{
    return record_constraint_after(sets, earlier, later) != 0;
}

// The face's first constraint naming vertex-table index v (types 8 and 9), or null.
surface_constraint* constraint_naming_vertex(face_constraint_set& s, int v)
{
    for (int i = 0; i < s.nconstraint; i++) {
        surface_constraint& c = s.constraints[i];
        if ((c.type == CONSTRAINT_VERTEX || c.type == CONSTRAINT_POINT) && c.face_id == v) return &c;
    }
    return nullptr;
}

// Unit normal of a surface at the foot of p (inversion and unit cross product with tol).
int normal_at_point(gco_data* gco, int surf, const double* p, double tol, double* n)
{
    // eval receives the point followed by the two first derivatives, at offsets 3 and 6, whose
    // cross product gives the normal. The same tol serves the inversion and the cross product, and
    // a failure of either gives -1.
    double eval[9], uv[2] = {0, 0};
    if (invert_point_on_gco_surface(p, gco, surf, tol, 0, 1, eval, uv) != 0) return -1;
    return unit_cross_product(eval + 3, eval + 6, n, tol) == 0 ? 0 : -1;
}

// True when the face carries a constraint other than types 8 and 9, that is, one that does more
// than tie it to a vertex. Such faces are preferred as crossing faces.
bool has_solver_constraint(const face_constraint_set& s)
{
    for (int i = 0; i < s.nconstraint; i++)
        if (s.constraints[i].type != CONSTRAINT_POINT && s.constraints[i].type != CONSTRAINT_VERTEX) return true;
    return false;
}

// Result of choose_defining_faces. The face fields index sets, while curve is the gco id of the
// edge's curve. A guide stays -1 when its surface has no face in the group. Use a fresh object for
// each edge, since others only grows.
struct level_choice {
    int guide[2] = {-1, -1};
    int crossing = -1;
    int curve = -1;
    std::vector<int> others;
};

// Guide faces, crossing face and other faces of vertex v along smooth edge e. 0; 1 when no
// crossing face qualifies; -1 on a failed evaluation or a surface without a face (strict).
int choose_defining_faces(gco_data* gco, edge_data* edges, vertex_data* vertices, int v, int e, face_constraint_set* sets,
                          const int* group, int count, double threshold, bool strict, level_choice* out)
{
    const vertex_data& vd = vertices[v];
    const edge* er = edge_record(gco, edges[e].edge_id);
    const vertex* vr = vertex_record(gco, vd.vertex_id);
    if (!er || !vr) return -1;
    out->curve = er->curvid;
    // The vertex is first projected onto the edge's curve, and the tangent and all normals are
    // taken at that foot, so both sides of the later dot product refer to one point.
    double foot[3], t = 0, dist = 0, d[6];
    if (invert_point_on_gco_curve(gco, er->curvid, vr->org, foot, &t, &dist) != 0) return -1;
    if (eval_gco_curve_derivs(gco, er->curvid, 1, &t, 0, d) != 0) return -1;
    // d holds the curve point in its first three entries and the first derivative in the last
    // three.
    double tangent[3] = {d[3], d[4], d[5]};
    if (normalise_vector(tangent) != 0) return -1;
    // Two candidates are kept side by side: index 0 for faces with a constraint besides types 8
    // and 9, index 1 for the rest.
    int best[2] = {-1, -1};
    double best_b[2] = {0, 0};
    for (int k = 0; k < vd.nsurf; k++) {
        const int s = vd.surf_ids[k];
        const int f = face_of_surface(sets, group, count, s);
        if (f < 0) {
            if (strict) return -1;
            continue;
        }
        // The surfaces on the two sides of the edge contain its curve, so they can guide the
        // vertex along it but cannot fix where on the curve it lies. They are therefore never
        // candidates for the crossing face.
        if (s == edges[e].surf_id[0]) {
            out->guide[0] = f;
            continue;
        }
        if (s == edges[e].surf_id[1]) {
            out->guide[1] = f;
            continue;
        }
        double n[3];
        if (normal_at_point(gco, s, foot, 1e-9, n) != 0) return -1;
        // b is the sine of the angle between curve and surface: 1 when the curve pierces it
        // squarely, 0 when it runs along it. A threshold of 0.05 asks for about 2.9 degrees, 0.1
        // for about 5.7.
        const double b = std::fabs(dot3(tangent, n));
        // Written as a negated comparison so that a NaN is rejected as well.
        if (!(b > threshold)) continue;
        const int kind = has_solver_constraint(sets[f]) ? 0 : 1;
        if (best[kind] < 0) {
            best[kind] = f;
            best_b[kind] = b;
        } else if (vc_precedes(sets, f, best[kind])) {
            best[kind] = f;
            best_b[kind] = b;
        } else if (!vc_precedes(sets, best[kind], f) && b > best_b[kind]) {
            best[kind] = f;
            best_b[kind] = b;
        }
    }
    // The first kind wins regardless of angle: a constrained face with b 0.2 is taken over an
    // unconstrained one with b 0.95.
    out->crossing = best[0] >= 0 ? best[0] : best[1];
    if (out->crossing < 0) return 1;
    // What remains at the vertex must follow the defining faces. The repeat test keeps a face
    // reached through several surface entries from being listed twice.
    for (int k = 0; k < vd.nsurf; k++) {
        const int f = face_of_surface(sets, group, count, vd.surf_ids[k]);
        if (f < 0 || f == out->guide[0] || f == out->guide[1] || f == out->crossing) continue;
        bool seen = false;
        for (int o : out->others)
            if (o == f) seen = true;
        if (!seen) out->others.push_back(f);
    }
    return 0;
}

// Needs a choice with a valid crossing face, as choose_defining_faces returns with 0. The nonzero
// iso_type also tells eval_vertex_constraints that the vertex has been handled, so it is not
// evaluated again from these faces.
void mark_level_constraints(face_constraint_set* sets, int v, const level_choice& c)
{
    const int defining[3] = {c.guide[0], c.guide[1], c.crossing};
    for (int r : defining) {
        if (r < 0) continue;
        surface_constraint* rc = constraint_naming_vertex(sets[r], v);
        if (rc) rc->iso_type = 1;
    }
    for (int o : c.others) {
        surface_constraint* oc = constraint_naming_vertex(sets[o], v);
        if (!oc) continue;
        // The other faces are bound to the point where the edge's curve meets the crossing
        // surface, and both gco ids are stored as doubles. Curve 57 with crossing surface 12 gives
        // value1 57.0 and value2 12.0.
        oc->type = CONSTRAINT_POINT;
        oc->iso_type = 1;
        oc->value1 = (double)c.curve;
        oc->value2 = (double)sets[c.crossing].surf_gco_id;
    }
}

} // namespace

// Handles a vertex with a single smooth edge: the vertex is defined as the crossing of that edge's
// curve with one more face, and the remaining faces are ordered after the defining ones. Each -1
// return comes before any order or mark is written.
int eval_level1_vertex_constraint(gco_data* gco, face_data* faces, edge_data* edges, vertex_data* vertices, int vertex,
                                  face_constraint_set* sets, const int* group, int count)
{
    (void)faces;
    const vertex_data& vd = vertices[vertex];
    if (vd.nsurf <= 0) return -1;
    int smooth = -1;
    for (int e : vertex_edges(gco, vd))
        if (edges[e].edge_class != EDGE_CLASS_CROSSING) {
            smooth = e;
            break;
        }
    if (smooth < 0) return -1;
    level_choice c;
    const int r = choose_defining_faces(gco, edges, vertices, vertex, smooth, sets, group, count, 0.05, false, &c);
    if (r < 0) return -1;
    if (r == 1) {
        print_info_msg("multi surface vertex with no intersection found\n");
        return -1;
    }
    const int defining[3] = {c.guide[0], c.guide[1], c.crossing};
    for (int rf : defining) {
        if (rf < 0) continue;
        for (int o : c.others) {
            // A pair already recorded is skipped, and so is one in which the other face already
            // precedes the defining face, because the new order would contradict it.
            if (vc_in_list(sets[o].beforelist, sets[o].nbefore, rf) || vc_precedes(sets, o, rf)) continue;
            if (vc_record_after(sets, rf, o) && fix_solid_trace)
                print_debug_msg("constraint 9 - vertex %d - %d is after %d\n", vd.vertex_id, o, rf);
        }
    }
    mark_level_constraints(sets, vertex, c);
    return 0;
}

// Handles several smooth edges with at least one crossing edge. Each smooth edge is tried on its
// own with a stricter angle than the single-edge case, and one usable edge is enough for 0. A
// later edge may overwrite the values an earlier one stored in the same constraint.
int eval_levelm_vertex_constraint(gco_data* gco, face_data* faces, edge_data* edges, vertex_data* vertices, int vertex,
                                  face_constraint_set* sets, const int* group, int count, int nsharp)
{
    (void)faces;
    (void)nsharp;
    const vertex_data& vd = vertices[vertex];
    if (vd.nsurf <= 0) return -1;
    bool any = false;
    for (int e : vertex_edges(gco, vd)) {
        if (edges[e].edge_class == EDGE_CLASS_CROSSING) continue;
        level_choice c;
        // Both a missing crossing face and a failed evaluation merely pass to the next edge. In
        // strict mode that includes any surface at the vertex without a face in the group.
        if (choose_defining_faces(gco, edges, vertices, vertex, e, sets, group, count, 0.1, true, &c) != 0) continue;
        const int defining[3] = {c.guide[0], c.guide[1], c.crossing};
        // Every pair is tested before the first is recorded, so an edge whose order would conflict
        // with an existing one leaves no partial order behind.
        bool blocked = false;
        for (int o : c.others)
            for (int rf : defining)
                if (rf >= 0 && vc_precedes(sets, o, rf)) blocked = true;
        if (blocked) continue;
        for (int rf : defining) {
            if (rf < 0) continue;
            for (int o : c.others) {
                if (vc_in_list(sets[o].beforelist, sets[o].nbefore, rf) || vc_in_list(sets[o].afterlist, sets[o].nafter, rf))
                    continue;
                if (vc_record_after(sets, rf, o) && fix_solid_trace) print_debug_msg("constraint 9a - %d is after %d\n", o, rf);
            }
        }
        mark_level_constraints(sets, vertex, c);
        any = true;
    }
    return any ? 0 : -1;
}

namespace {

// Working copy of one face at the vertex, so that the counts can be changed during selection
// without touching its constraint set. The sign of the normal carries no meaning, as it is only
// compared through absolute values.
struct mpoint_surface {
    int face;
    bool is_plane;
    double normal[3];
    int points;    // its type-8 constraints (made negative when passed over as parallel)
    int vertices;  // its type-9 constraints
};

// Needs unit normals, and opposite ones count as parallel. A bound of 0.01 accepts an absolute dot
// product above 0.99, about 8 degrees; 0.1 accepts above 0.9, about 26 degrees.
bool mp_parallel(const double* a, const double* b, double bound) { return std::fabs(std::fabs(dot3(a, b)) - 1.0) < bound; }

} // namespace

// Handles a vertex with crossing edges only: three faces are picked to define the point and the
// other planes are made to pass through it. The picks go into the vertex's ctype and fix_ref
// fields. Every failure returns before the vertex or the sets are changed.
int eval_mpoint_vertex_constraint(gco_data* gco, face_data* faces, vertex_data* vertices, int vertex,
                                  face_constraint_set* sets, const int* group, int count)
{
    (void)faces;
    vertex_data& vd = vertices[vertex];
    const struct vertex* vr = vertex_record(gco, vd.vertex_id);
    if (!vr) return -1;
    // fixed collects the faces that define the point, up to three of them; free_planes holds
    // planes with enough freedom left either to join them or to be laid through the finished
    // point.
    std::vector<mpoint_surface> fixed, free_planes;
    for (int k = 0; k < vd.nsurf; k++) {
        const int s = vd.surf_ids[k];
        const int f = face_of_surface(sets, group, count, s);
        if (f < 0) continue;
        mpoint_surface m{f, gco[s].header && gco[s].header->type == GCO_PLANE, {0, 0, 0}, 0, 0};
        if (normal_at_point(gco, s, vr->org, 1e-5, m.normal) != 0) {
            print_error_msg("Error in surface normal evaluation for m point vertex %d\n", vd.vertex_id);
            return -1;
        }
        const face_constraint_set& fs = sets[f];
        int below8 = 0;
        bool point_on_v = false;
        for (int i = 0; i < fs.nconstraint; i++) {
            const surface_constraint& c = fs.constraints[i];
            if (c.type == CONSTRAINT_POINT) {
                m.points++;
                if (c.face_id == vertex) point_on_v = true;
            } else if (c.type == CONSTRAINT_VERTEX) {
                m.vertices++;
            } else if (c.type < 8) {
                below8++;
            }
        }
        // A plane stays free while it has no constraint of a type below 8 and at most one point
        // constraint. One with two point constraints, or with a single type 6, goes to fixed.
        if (m.is_plane) {
            if (fs.nconstraint == 0 || (below8 == 0 && m.points <= 1))
                free_planes.push_back(m);
            else
                fixed.push_back(m);
        } else if (!point_on_v) {
            fixed.push_back(m);
        }
    }
    auto fail_count = [&]() {
        if (fix_solid_trace) print_debug_msg("Multi point constraint %d in %d required\n", (int)fixed.size(), vd.nsurf);
        return -1;
    };
    // More than three faces that cannot give way would overdetermine the point.
    if (fixed.size() > 3) return fail_count();
    // A plane that precedes another comes first.
    const long limit = (long)count * count;
    long exchanges = 0;
    for (bool swapped = true; swapped && exchanges < limit;) {
        swapped = false;
        for (size_t i = 0; i + 1 < free_planes.size() && exchanges < limit; i++)
            if (vc_precedes(sets, free_planes[i + 1].face, free_planes[i].face) &&
                !vc_precedes(sets, free_planes[i].face, free_planes[i + 1].face)) {
                std::swap(free_planes[i], free_planes[i + 1]);
                swapped = true;
                exchanges++;
            }
    }
    auto parallel_to_fixed = [&](const mpoint_surface& p, double bound, bool skip_non_planes) {
        for (const mpoint_surface& f : fixed)
            if ((!skip_non_planes || f.is_plane) && mp_parallel(p.normal, f.normal, bound)) return true;
        return false;
    };
    // Planes without point or vertex constraints are taken first, under the wide parallel bound so
    // that they meet the fixed faces at a clear angle. After an erase the next plane moves into
    // slot i, so i advances only when nothing was taken.
    for (size_t i = 0; i < free_planes.size() && fixed.size() < 3;) {
        const mpoint_surface& p = free_planes[i];
        if (p.points == 0 && p.vertices == 0 && !parallel_to_fixed(p, 0.1, false)) {
            fixed.push_back(p);
            free_planes.erase(free_planes.begin() + (long)i);
        } else {
            i++;
        }
    }
    // Pick the free plane with most point constraints (ties: vertex constraints).
    auto pick = [&](bool skip_non_planes) {
        int chosen = -1;
        for (size_t i = 0; i < free_planes.size(); i++) {
            mpoint_surface& p = free_planes[i];
            // A third face nearly parallel to a fixed one would leave the intersection point
            // poorly defined. The negated counts rank such a plane below unmarked ones in a later
            // pick; the trace output restores them with abs.
            if (parallel_to_fixed(p, 0.01, skip_non_planes)) {
                p.points = -std::abs(p.points);
                p.vertices = -std::abs(p.vertices);
                continue;
            }
            // The sort has moved preceding planes forward, so only earlier entries are checked. A
            // plane waits while one that must be solved before it is still in the list.
            bool preceded = false;
            for (size_t j = 0; j < i; j++)
                if (vc_precedes(sets, free_planes[j].face, p.face)) preceded = true;
            if (preceded) continue;
            if (chosen < 0 || p.points > free_planes[chosen].points ||
                (p.points == free_planes[chosen].points && p.vertices > free_planes[chosen].vertices))
                chosen = (int)i;
        }
        return chosen;
    };
    const size_t missing = fixed.size() < 3 ? 3 - fixed.size() : 0;
    // Each pick depends on the previous one, since a newly fixed plane rules out those parallel to
    // it.
    for (size_t m = 0; m < missing && fixed.size() < 3; m++) {
        const int c = pick(false);
        if (c < 0) break;
        fixed.push_back(free_planes[c]);
        free_planes.erase(free_planes.begin() + c);
    }
    // -4 means three independent defining faces. -5 means only two were found at a vertex of four
    // surfaces, and a third plane is accepted after a weaker parallel test.
    int ctype = 0;
    if (fixed.size() == 3) {
        ctype = -4;
    } else if (fixed.size() == 2 && vd.nsurf == 4) {
        // This pick compares against fixed planes only, so a plane nearly parallel to the normal
        // of a curved fixed face at this vertex becomes eligible.
        const int c = pick(true);
        if (c < 0) return fail_count();
        fixed.push_back(free_planes[c]);
        free_planes.erase(free_planes.begin() + c);
        ctype = -5;
    } else {
        return fail_count();
    }
    vd.ctype = ctype;
    vd.fix_ref1 = fixed[0].face;
    vd.fix_ref2 = fixed[1].face;
    vd.fix_ref3 = fixed[2].face;
    if (fix_solid_trace)
        print_debug_msg(ctype == -4 ? "3pt vertex %d to use faces %d %d %d\n" : "3pt type -5 vertex %d to use faces %d %d %d\n",
                        vd.vertex_id, sets[fixed[0].face].surf_gco_id, sets[fixed[1].face].surf_gco_id,
                        sets[fixed[2].face].surf_gco_id);
    // Turns each vertex constraint of the face at this vertex into a point constraint. iso_type 3
    // marks the three-face case, against 1 for the curve and surface case.
    auto make_point = [&](int face) {
        face_constraint_set& s = sets[face];
        for (int i = 0; i < s.nconstraint; i++) {
            surface_constraint& c = s.constraints[i];
            if ((c.type == CONSTRAINT_VERTEX || c.type == CONSTRAINT_POINT) && c.face_id == vertex) {
                c.type = CONSTRAINT_POINT;
                c.iso_type = 3;
            }
        }
    };
    for (const mpoint_surface& p : free_planes) {
        make_point(p.face);
        if (fix_solid_trace)
            print_debug_msg("face %d constrained to vertex %d, existing n8 %d\n", sets[p.face].surf_gco_id, vd.vertex_id,
                            std::abs(p.points));
    }
    // The third face of type -5 is named as a reference but is also bound to the point, like the
    // free planes.
    if (ctype == -5) {
        make_point(fixed[2].face);
        if (fix_solid_trace)
            print_debug_msg("face %d constrained to type -5 vertex %d, existing n8 %d\n", sets[fixed[2].face].surf_gco_id,
                            vd.vertex_id, std::abs(fixed[2].points));
    }
    // The defining faces keep their constraint type and only get the mark, which stops
    // eval_vertex_constraints from taking the vertex up again through them.
    for (int k = 0; k < 3; k++) {
        if (ctype == -5 && k == 2) continue;
        face_constraint_set& s = sets[fixed[k].face];
        for (int i = 0; i < s.nconstraint; i++)
            if ((s.constraints[i].type == CONSTRAINT_VERTEX || s.constraints[i].type == CONSTRAINT_POINT) &&
                s.constraints[i].face_id == vertex)
                s.constraints[i].iso_type = 3;
    }
    // The third plane of type -5 must be solved after the two real definers. An existing opposite
    // order is kept and only traced.
    if (ctype == -5) {
        const int t = fixed[2].face;
        for (int k = 0; k < 2; k++) {
            const int r = fixed[k].face;
            if (vc_precedes(sets, t, r)) {
                if (fix_solid_trace) print_debug_msg("constraint -5 prevention for %d to be after %d\n", t, r);
            } else if (vc_record_after(sets, r, t) && fix_solid_trace) {
                print_debug_msg("constraint -5 %d is after %d\n", t, r);
            }
        }
    }
    // The planes left over pass through the point, so they have to come after all three faces that
    // define it.
    for (int k = 0; k < 3; k++) {
        const int r = fixed[k].face;
        for (const mpoint_surface& o : free_planes) {
            if (vc_precedes(sets, o.face, r)) {
                if (fix_solid_trace) print_debug_msg("constraint -4 prevention for %d to be after %d\n", o.face, r);
            } else if (vc_record_after(sets, r, o.face) && fix_solid_trace) {
                print_debug_msg("constraint -4 %d is after %d\n", o.face, r);
            }
        }
    }
    return 0;
}

// Walks the vertex constraints of the group and picks an evaluator from the numbers of smooth and
// crossing edges at each vertex. One failure makes the result -1 but does not stop the walk.
int eval_vertex_constraints(gco_data* gco, face_data* faces, edge_data* edges, vertex_data* vertices,
                            face_constraint_set* sets, const int* group, int count)
{
    int result = 0;
    for (int gi = 0; gi < count; gi++) {
        face_constraint_set& s = sets[group[gi]];
        for (int i = 0; i < s.nconstraint; i++) {
            // The evaluators set iso_type on the constraints they settle, even on faces later in
            // the group, so a vertex shared by several faces is normally evaluated once. After a
            // failure it stays 0 and the next face naming the vertex tries again.
            if (s.constraints[i].type != CONSTRAINT_VERTEX || s.constraints[i].iso_type != 0) continue;
            const int v = s.constraints[i].face_id;
            int smooth = 0, sharp = 0;
            for (int e : vertex_edges(gco, vertices[v])) {
                if (edges[e].edge_class == EDGE_CLASS_CROSSING)
                    sharp++;
                else
                    smooth++;
            }
            int r = 0;
            // One smooth edge takes the level 1 path whatever the number of crossing edges. Two
            // smooth and one crossing take level m, two smooth alone are only reported, and
            // crossing edges alone take the three-face path.
            if (smooth == 1) {
                r = eval_level1_vertex_constraint(gco, faces, edges, vertices, v, sets, group, count);
                if (r != 0 && fix_solid_trace) print_debug_msg("Error in evaluation of level 1 vertex constraint\n");
            } else if (smooth >= 2 && sharp >= 1) {
                r = eval_levelm_vertex_constraint(gco, faces, edges, vertices, v, sets, group, count, sharp);
                if (r != 0 && fix_solid_trace) print_debug_msg("Error in evaluation of level m vertex constraint\n");
            } else if (smooth >= 2) {
                if (fix_solid_trace)
                    print_debug_msg("Info only - multiple parallel vertex constraints at %d\n", vertices[v].vertex_id);
            } else if (sharp >= 1) {
                r = eval_mpoint_vertex_constraint(gco, faces, vertices, v, sets, group, count);
                if (r != 0 && fix_solid_trace) print_debug_msg("Error in evaluation of level m vertex constraint\n");
            }
            if (r != 0) result = -1;
            if (progress_stream) std::fflush(progress_stream);
        }
    }
    return result;
}
