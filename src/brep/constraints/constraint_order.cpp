// Constraint ordering: precedence, the numbered rules, deletion, placement and the pass.
#include "brep/constraints/constraint_order.h"

#include "brep/constraints/fillet_blocks.h"
#include "brep/constraints/vertex_constraints.h"
#include "brep/fitting/fix_tables.h"
#include "brep/fitting/repair_trace.h"
#include "brep/fitting/surface_match.h"
#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"

#include <cmath>
#include <vector>

namespace {

// The beforelist of a set holds faces that come earlier than it in the solution order and the
// afterlist those that come later. Both helpers see direct entries alone; relations through other
// faces need precedes.
bool in_before(const face_constraint_set& s, int face) { return int_list_contains(s.beforelist, s.nbefore, face) != 0; }
bool in_after(const face_constraint_set& s, int face) { return int_list_contains(s.afterlist, s.nafter, face) != 0; }

// True when a is reached from b through any chain of before lists, and also when a equals b. Most
// guards below call it as precedes(sets, face, x), asking whether x already follows the face,
// since recording x before the face would then close a cycle.
bool precedes(face_constraint_set* sets, int a, int b) { return constraint_precedes(sets, a, b) != 0; }
bool record_after(face_constraint_set* sets, int earlier, int later) { return record_constraint_after(sets, earlier, later) != 0; }

void trace_after(const char* format, int later, int earlier)
{
    if (fix_solid_trace) print_info_msg(format, later, earlier);
}

// Resolves a gco_id to its data record and type. A negative id, a null table or a block without
// header or data gives null with type 0, so callers that compare the type with a GCO_ kind fall
// through without a separate null check. There is no upper bound on id; it must lie within the
// table.
void* entity_record(gco_data* gco, int id, int* type)
{
    *type = 0;
    if (!gco || id < 0 || !gco[id].header || !gco[id].data) return nullptr;
    *type = gco[id].header->type;
    return gco[id].data;
}

// The first face constraint of set g that names face f, or null.
const surface_constraint* first_constraint_naming(const face_constraint_set& g, int f)
{
    // Scans in storage order, so when two faces share several edges the earliest constraint stands
    // for the pair. Callers use it for the view from the neighbour's side and must handle null, as
    // the neighbour may hold no matching entry.
    for (int i = 0; i < g.fconstraint; i++)
        if (g.constraints[i].type != CONSTRAINT_VERTEX && g.constraints[i].face_id == f) return &g.constraints[i];
    return nullptr;
}

// Requires both the curve kind and a non-null curve record, which is what allows callers to cast
// generator->curve straight after it.
bool generator_is(const generator* g, int kind) { return g && g->curve_type == kind && g->curve; }

} // namespace

int constraint_precedes(face_constraint_set* sets, int a, int b)
{
    int flag = 0;
    is_constraint_predecessor(sets, a, b, &flag);
    return flag;
}

// Stores one relation twice: earlier goes into the before list of later, and later into the after
// list of earlier. Returns 1 on success and 0 when either append fails. It does not test for
// cycles, so callers test precedes first or go through add_constraint_after.
int record_constraint_after(face_constraint_set* sets, int earlier, int later)
{
    if (append_before_entry(&sets[later], earlier) != 0) return 0;
    if (append_after_entry(&sets[earlier], later) != 0) {
        // Takes back the before entry just added, since the completeness test counts both lists
        // and a one-sided relation would make later look further ordered than it is.
        sets[later].nbefore--;
        return 0;
    }
    return 1;
}

// Surface type behind a face's set, found through surf_gco_id; 0 when the record can't be
// resolved.
int constraint_surface_type(gco_data* gco, const face_constraint_set* sets, int face)
{
    int type = 0;
    entity_record(gco, sets[face].surf_gco_id, &type);
    return type;
}

// Sets *flag to 1 when a comes before b, directly or through other faces. With 4 in the before
// list of 7 and 2 in that of 4, asking for a = 2 and b = 7 pops 7, pushes 4, then meets 2 and
// stops. The return value is 0 in either case; the answer is in *flag.
int is_constraint_predecessor(face_constraint_set* sets, int a, int b, int* flag)
{
    *flag = 0;
    // A face counts as its own predecessor, so add_constraint_after refuses to order a face after
    // itself.
    if (a == b) {
        *flag = 1;
        return 0;
    }
    // Depth-first walk over the before lists from b, each set once.
    std::vector<int> stack{b}, seen{b};
    while (!stack.empty()) {
        const int s = stack.back();
        stack.pop_back();
        const face_constraint_set& set = sets[s];
        for (int i = 0; i < set.nbefore; i++) {
            const int p = set.beforelist[i];
            if (p == a) {
                *flag = 1;
                return 0;
            }
            bool known = false;
            for (int v : seen)
                if (v == p) known = true;
            // Pushing a face once keeps the walk finite even if the before lists contain a loop,
            // and avoids repeating shared branches.
            if (!known) {
                seen.push_back(p);
                stack.push_back(p);
            }
        }
    }
    return 0;
}

// Guarded form of record_constraint_after: puts b after a. Returns -1, with nothing recorded, if b
// already comes before a (a cycle) or a is already listed before b (a duplicate that would inflate
// nbefore); also -1 if the lists could not be extended.
int add_constraint_after(face_constraint_set* sets, int a, int b)
{
    if (precedes(sets, b, a) || in_before(sets[b], a)) return -1;
    return record_after(sets, a, b) ? 0 : -1;
}

// Orders one psurface against its neighbours. Neighbours of another surface type go first without
// further tests; between two psurfaces the existing order decides, then the iso types seen from
// each side.
int order_psurf_constraints(gco_data* gco, face_constraint_set* sets, int face)
{
    face_constraint_set& s = sets[face];
    for (int i = 0; i < s.fconstraint; i++) {
        const surface_constraint& c = s.constraints[i];
        if (c.type == CONSTRAINT_VERTEX) continue;
        const int g = c.face_id;
        if (constraint_surface_type(gco, sets, g) != GCO_PSURFACE) {
            if (record_after(sets, g, face) && fix_solid_trace) print_debug_msg("constraint ps %d is after %d\n", face, g);
            continue;
        }
        // The pair may have been settled already while the other psurface was processed; recording
        // it again would count it twice.
        if (in_after(s, g) || in_before(s, g)) continue;
        bool g_after = precedes(sets, face, g);
        // With no iso type from 1 to 4 on this side but one on the neighbour's side, the neighbour
        // becomes the follower. For example iso_type 0 here and 2 in the neighbour's constraint
        // puts g after the face. In the remaining cases the face follows g.
        if (!g_after && (c.iso_type == 0 || c.iso_type > 4)) {
            const surface_constraint* back = first_constraint_naming(sets[g], face);
            if (back && back->iso_type >= 1 && back->iso_type <= 4) g_after = true;
        }
        if (g_after) {
            if (record_after(sets, face, g) && fix_solid_trace) print_debug_msg("constraint ps %d is after %d\n", g, face);
        } else {
            if (record_after(sets, g, face) && fix_solid_trace) print_debug_msg("constraint ps %d is after %d\n", face, g);
        }
    }
    return 0;
}

// Classifies two open constraints of a tcylinder: code 1 for two u-iso constraints, code 2 for two
// parallel-axis constraints set far enough apart on a conic generator, otherwise 0.
// apply_constraint_order_rules picks its rule from this code.
int test_tcyl_constraint_pair(gco_data* gco, face_constraint_set* sets, int face, int first, int second, int* code)
{
    *code = 0;
    const surface_constraint& a = sets[face].constraints[first];
    const surface_constraint& b = sets[face].constraints[second];
    if (a.type == CONSTRAINT_U_ISO && b.type == CONSTRAINT_U_ISO) {
        *code = 1;
        return 0;
    }
    if (a.type != CONSTRAINT_PARALLEL_AXIS || b.type != CONSTRAINT_PARALLEL_AXIS) return 0;
    int type = 0;
    const tcylinder* t = (const tcylinder*)entity_record(gco, sets[face].surf_gco_id, &type);
    if (type != GCO_TCYLINDER || !t || !generator_is(t->generator, GCO_CONIC)) return 0;
    const conic* g = (const conic*)t->generator->curve;
    // The separation is measured against a tenth of the conic's angular range. With angles from 0
    // to 2.0 the limit is 0.2: value1 of 0.5 and 0.8 differ by 0.3 and give code 2, while 0.5 and
    // 0.6 leave code 0.
    if (std::fabs(a.value1 - b.value1) > 0.1 * std::fabs(g->end_angle - g->start_angle)) *code = 2;
    return 0;
}

// Gives code 1 only if the surface of revolution has a string generator and both constraints are
// v-iso with iso_type 2 and pass the neighbour test below. One failing constraint leaves the code
// at 0.
int test_srev_constraint_pair(gco_data* gco, face_constraint_set* sets, int face, int first, int second, int* code)
{
    *code = 0;
    const int pos[2] = {first, second};
    int type = 0;
    const srevolution* s = (const srevolution*)entity_record(gco, sets[face].surf_gco_id, &type);
    if (type != GCO_SREVOLUTION || !s || !generator_is(s->generator, GCO_STRING)) return 0;
    for (int k = 0; k < 2; k++) {
        const surface_constraint& c = sets[face].constraints[pos[k]];
        if (c.type != CONSTRAINT_V_ISO || c.iso_type != 2) return 0;
        int ntype = 0;
        void* rec = entity_record(gco, c.surf_gco_id, &ntype);
        // The neighbour's own constraint back to this face tells which of its iso lines the shared
        // edge follows. A plane needs no such check; a surface of revolution needs a string
        // generator and iso_type 2 on its side; a tcylinder needs either a string generator or
        // iso_type 1.
        const surface_constraint* back = first_constraint_naming(sets[c.face_id], face);
        bool ok = false;
        if (ntype == GCO_PLANE) {
            ok = true;
        } else if (ntype == GCO_SREVOLUTION && rec) {
            ok = generator_is(((srevolution*)rec)->generator, GCO_STRING) && back && back->iso_type == 2;
        } else if (ntype == GCO_TCYLINDER && rec) {
            ok = generator_is(((tcylinder*)rec)->generator, GCO_STRING) || (back && back->iso_type == 1);
        }
        if (!ok) return 0;
    }
    *code = 1;
    return 0;
}

// Tells whether the surfaces of the two neighbours match each other within tol. Unresolved
// records, different types and types other than tcylinder, srevolution and plane give flag 0.
// Rules 7 and 8 depend on a match, rules 3 and 4 on its absence.
int match_constraint_partner_surfaces(gco_data* gco, face_constraint_set* sets, int face, int first, int second,
                                      double tol, int* flag)
{
    *flag = 0;
    int ta = 0, tb = 0;
    void* a = entity_record(gco, sets[face].constraints[first].surf_gco_id, &ta);
    void* b = entity_record(gco, sets[face].constraints[second].surf_gco_id, &tb);
    if (!a || !b || ta != tb) return 0;
    if (ta == GCO_TCYLINDER) {
        *flag = match_tcyl_pair((tcylinder*)a, (tcylinder*)b, tol) != 0;
    } else if (ta == GCO_SREVOLUTION) {
        // The match function needs these two outputs, but only its return code is used here.
        double p = 0, q = 0;
        const int m = match_srev_pair((srevolution*)a, (srevolution*)b, tol, &p, &q);
        *flag = (m >= 1 && m <= 3) || m == 14;
    } else if (ta == GCO_PLANE) {
        const int m = match_plane_pair((plane*)a, (plane*)b, tol);
        *flag = m == 1 || m == 2;
    }
    return 0;
}

// Tries the numbered rules on one face that is not yet fully ordered. It collects the constraints
// still open, lets governing neighbours settle or extend that list, then acts on how many remain:
// one gives rule 2, two give rules 3, 4, 7 or 8 by surface type. Relations are written straight
// into the sets, so a face handled later in the same pass already sees them. The return value is 0
// in all cases and doesn't tell whether anything was recorded.
int apply_constraint_order_rules(gco_data* gco, face_constraint_set* sets, int face, int surf_type, double tol,
                                 int mode)
{
    face_constraint_set& s = sets[face];
    std::vector<int> open;
    for (int i = 0; i < s.fconstraint; i++) {
        const surface_constraint& c = s.constraints[i];
        // Vertex constraints have type 9, so the test against 4 alone would let them in; they name
        // no single neighbour to order against. A neighbour already after the face needs no
        // decision either.
        if (c.type >= 4 && c.type != CONSTRAINT_VERTEX && !in_after(s, c.face_id)) open.push_back(i);
    }
    auto in_open = [&open](int i) {
        for (int v : open)
            if (v == i) return true;
        return false;
    };
    for (int i = 0; i < s.fconstraint; i++) {
        const surface_constraint& c = s.constraints[i];
        // A governing constraint ties the face to a neighbour g whose own constraints may cover
        // the face's other neighbours. A cylinder pair that is already in the open list is left
        // out so that it isn't added twice.
        const bool governing = c.type == CONSTRAINT_SAME_SURFACE || c.type == CONSTRAINT_SAME_AXIS ||
                               c.type == CONSTRAINT_COMMON_AXIS || c.type == CONSTRAINT_SWEPT_SAME ||
                               (c.type == CONSTRAINT_CYLINDER_PAIR && !in_open(i));
        if (!governing) continue;
        const int g = c.face_id;
        if (in_before(s, g)) return 0;   // the scan stops: nothing recorded in this application
        if (in_after(s, g)) continue;
        const face_constraint_set& gs = sets[g];
        int count = 0;
        // Counts how many of the face's constraints are reached through g. Neighbour h counts if
        // it is g, if g has a face constraint with it, or if a neighbour k of g other than this
        // face is tied to it by a type below 4 or a swept-same constraint. Failing that, h counts
        // if it is already after the face.
        for (int j = 0; j < s.fconstraint; j++) {
            const int h = s.constraints[j].face_id;
            bool counts = h == g;
            for (int m = 0; m < gs.fconstraint && !counts; m++) {
                const surface_constraint& gc = gs.constraints[m];
                if (gc.type == CONSTRAINT_VERTEX) continue;
                if (gc.face_id == h) counts = true;
                const int k = gc.face_id;
                // Going through the face itself would reach each of its neighbours and make the
                // count meaningless.
                if (counts || k == face) continue;
                const face_constraint_set& ks = sets[k];
                for (int n = 0; n < ks.fconstraint && !counts; n++) {
                    const surface_constraint& kc = ks.constraints[n];
                    if (kc.type != CONSTRAINT_VERTEX && (kc.type < 4 || kc.type == CONSTRAINT_SWEPT_SAME) && kc.face_id == h)
                        counts = true;
                }
            }
            if (counts) {
                count++;
            } else {
                for (int m = 0; m < s.nafter; m++)
                    if (s.afterlist[m] == h) count++;
            }
        }
        // Suppose the face has neighbours 20, 30 and 40 and g is 20. 20 counts as itself, 30
        // because 20 has a constraint with it, and 40 because 20 borders 50, which has a type 2
        // constraint with 40. The count of 3 equals fconstraint and rule 5 applies.
        if (count == s.fconstraint) {
            // Rule 5: every other neighbour is governed through g.
            for (int j = 0; j < s.fconstraint; j++) {
                const surface_constraint& hc = s.constraints[j];
                const int h = hc.face_id;
                // Skips neighbours already ordered directly, and those that follow the face
                // through others, where recording them before it would form a cycle. g itself is
                // not excluded, so it is placed before the face here as well.
                if (hc.type == CONSTRAINT_VERTEX || in_before(s, h) || in_after(s, h) || precedes(sets, face, h)) continue;
                if (record_after(sets, h, face)) trace_after("constraint 5 - %d is after %d\n", face, h);
            }
            // Rule 5 has dealt with the neighbours, so the constraints gathered so far must not
            // trigger rules 2 to 8. A later governing constraint can still add itself.
            open.clear();
            continue;
        }
        open.push_back(i);
    }
    bool recorded = false;
    // With a single open constraint the face simply follows that neighbour, unless the order is
    // already known or runs the other way.
    if (open.size() == 1) {
        const int h = s.constraints[open[0]].face_id;
        if (!in_before(s, h) && !precedes(sets, face, h) && record_after(sets, h, face)) {
            trace_after("constraint 2 - %d is after %d\n", face, h);
            recorded = true;
        }
        return 0;
    }
    if (open.size() == 2) {
        int first = open[0], second = open[1];
        // Puts the lower constraint type first. This fixes which neighbour is called a below, and
        // so which is tried first.
        if (s.constraints[second].type < s.constraints[first].type) std::swap(first, second);
        int code = 0;
        if (surf_type == GCO_TCYLINDER)
            test_tcyl_constraint_pair(gco, sets, face, first, second, &code);
        else if (surf_type == GCO_SREVOLUTION)
            test_srev_constraint_pair(gco, sets, face, first, second, &code);
        int a = s.constraints[first].face_id, b = s.constraints[second].face_id;
        // A neighbour is blocked if it is already directly before the face or already follows it.
        // In both cases it must not be recorded before the face.
        auto blocked = [&](int x) { return in_before(s, x) || precedes(sets, face, x); };
        if (code == 1) {
            int match = 0;
            match_constraint_partner_surfaces(gco, sets, face, first, second, tol, &match);
            // Both states are taken before anything is recorded, so the choice of branch isn't
            // affected by the relations the branch adds.
            const bool ba = blocked(a), bb = blocked(b);
            if (match == 1) {
                if (!ba && !bb) {
                    // When the neighbours match, the face goes between them: after a and before b.
                    // If b is known to come before a the roles are exchanged, since a, face, b
                    // would contradict that order.
                    if (precedes(sets, b, a)) std::swap(a, b);
                    if (record_after(sets, a, face)) trace_after("constraint 8 - %d is after %d\n", face, a);
                    if (record_after(sets, face, b)) trace_after("constraint 8 - %d is after %d\n", b, face);
                    recorded = true;
                } else if (!ba && bb) {
                    // b already has its place relative to the face, so the other matching
                    // neighbour is put after the face. The next branch does the same with the
                    // roles reversed.
                    if (record_after(sets, face, a)) trace_after("constraint 7 - %d is after %d\n", a, face);
                    recorded = true;
                } else if (ba && !bb) {
                    if (record_after(sets, face, b)) trace_after("constraint 8 - %d is after %d\n", b, face);
                    recorded = true;
                }
            } else {
                // Neighbours that don't match must both come before the face. Each is tested on
                // its own, and the second test already sees what the first recorded, so one
                // blocked neighbour does not hold back the other.
                if (!blocked(a) && record_after(sets, a, face)) {
                    trace_after("constraint 3 - %d is after %d\n", face, a);
                    recorded = true;
                }
                if (!blocked(b) && record_after(sets, b, face)) {
                    trace_after("constraint 4 - %d is after %d\n", face, b);
                    recorded = true;
                }
            }
        } else if (code == 2) {
            // Here both neighbours must be free to come first. If either already follows the face,
            // neither is recorded.
            if (!precedes(sets, face, a) && !precedes(sets, face, b)) {
                if (add_constraint_after(sets, a, face) == 0) {
                    trace_after("constraint 4a - %d is after %d\n", face, a);
                    recorded = true;
                }
                if (add_constraint_after(sets, b, face) == 0) {
                    trace_after("constraint 4b - %d is after %d\n", face, b);
                    recorded = true;
                }
            }
        }
    }
    // A stalled group: the face follows the neighbour of its first open constraint.
    if (mode == ORDER_MODE_STALLED && !recorded && open.size() >= 2) {
        const int h = s.constraints[open[0]].face_id;
        if (!in_before(s, h) && !in_after(s, h) && add_constraint_after(sets, h, face) == 0)
            trace_after("constraint 2 - %d is after %d\n", face, h);
    }
    return 0;
}

// Drops the face constraints whose neighbour is in neither list, so that a stuck group can reach
// completion with the relations it has. Vertex constraints are kept. The sets are changed for
// good: the dropped constraints are no longer there for later users of the sets.
int delete_unordered_constraints(face_constraint_set* sets, const int* group, int count)
{
    int faces_traced = 0;
    for (int gi = 0; gi < count; gi++) {
        face_constraint_set& s = sets[group[gi]];
        const int total = s.fconstraint;
        bool traced = false;
        // The index advances only past a kept constraint. After a deletion the next one has moved
        // into slot i and must be examined there.
        for (int i = 0; i < s.fconstraint;) {
            const surface_constraint& c = s.constraints[i];
            if (c.type == CONSTRAINT_VERTEX || in_before(s, c.face_id) || in_after(s, c.face_id)) {
                i++;
                continue;
            }
            // c refers into the array, so the message has to be printed before the shift below
            // overwrites that slot.
            if (fix_solid_trace) {
                if (!traced)
                    print_info_msg("Face %d constraints not fully ordered - total %d, nbefore %d nafter %d\n", group[gi],
                                   total, s.nbefore, s.nafter);
                if ((int)c.type > 0)
                    print_info_msg("   deleted type %d with face %d between surface %d and %d, isotype %d\n", (int)c.type,
                                   c.face_id, s.surf_gco_id, c.surf_gco_id, (int)c.iso_type);
                else
                    print_info_msg("   deleted type 0 with face %d between surface %d and %d\n", c.face_id, s.surf_gco_id,
                                   c.surf_gco_id);
            }
            if (!traced) faces_traced++;
            traced = true;
            // The shift runs to nconstraint, not fconstraint, so entries behind the face
            // constraints move down too. With fconstraint 3 and nconstraint 5, deleting index 1
            // moves entries 2 to 4 into 1 to 3 and leaves the counts at 2 and 4.
            for (int k = i; k + 1 < s.nconstraint; k++) s.constraints[k] = s.constraints[k + 1];
            s.fconstraint--;
            s.nconstraint--;
        }
    }
    if (faces_traced > 0 && fix_solid_trace) print_info_msg("Constraints deleted for %d faces\n", faces_traced);
    return 0;
}

// Returns 0 when each face in the before list is among the first placed entries of order, else -1.
// With nothing placed yet, only a face with an empty before list passes.
int check_constraint_predecessors(face_constraint_set* sets, int face, const int* order, int placed)
{
    const face_constraint_set& s = sets[face];
    if (placed <= 0) return s.nbefore > 0 ? -1 : 0;
    for (int i = 0; i < s.nbefore; i++)
        if (!int_list_contains(order, placed, s.beforelist[i])) return -1;
    return 0;
}

// Called right after a face is placed, to put neighbours bound to it by constraint types 1 to 3
// next in the order, provided their own predecessors are placed. It goes one step only: neighbours
// of the faces added here are not followed. Applies to tcylinder, srevolution and plane faces.
int place_direct_constraint_surfaces(gco_data* gco, face_constraint_set* sets, int face, const int* group,
                                     int* placed_flags, int count, int* order, int* placed)
{
    const int type = constraint_surface_type(gco, sets, face);
    if (type != GCO_TCYLINDER && type != GCO_SREVOLUTION && type != GCO_PLANE) return 0;
    const face_constraint_set& s = sets[face];
    for (int i = 0; i < s.nconstraint; i++) {
        const surface_constraint& c = s.constraints[i];
        if (c.type < 1 || c.type > 3) continue;
        for (int g = 0; g < count; g++) {
            // Neighbours outside the group have no slot here and are passed over. placed_flags
            // runs parallel to group, not to the face indexes.
            if (group[g] != c.face_id || placed_flags[g]) continue;
            if (check_constraint_predecessors(sets, c.face_id, order, *placed) != 0) continue;
            order[(*placed)++] = c.face_id;
            placed_flags[g] = 1;
        }
    }
    return 0;
}

void print_face_constraints(face_constraint_set* sets, const int* group, int count)
{
    for (int i = 0; i < count; i++) {
        const int f = group[i];
        const face_constraint_set& s = sets[f];
        print_info_msg("constraint %d face %d\n\n", i, f);
        print_info_msg("surf gco_id %5d     nconstraint %2d   fconstraint %2d    pconstraint %2d\n", s.surf_gco_id,
                       s.nconstraint, s.fconstraint, s.pconstraint);
        print_info_msg("nbefore %2d    nafter %2d\n", s.nbefore, s.nafter);
        if (s.nbefore > 0) {
            print_info_msg("beforelist ");
            for (int k = 0; k < s.nbefore; k++) print_info_msg(" %3d", s.beforelist[k]);
            print_info_msg(" \n ");
        }
        if (s.nafter > 0) {
            print_info_msg("afterlist  ");
            for (int k = 0; k < s.nafter; k++) print_info_msg(" %3d", s.afterlist[k]);
            print_info_msg(" \n ");
        }
        print_info_msg(" \n\n");
        for (int j = 0; j < s.nconstraint; j++) {
            const surface_constraint& c = s.constraints[j];
            print_info_msg("constraint[%d].constraints[%d] data\n\n", f, j);
            print_info_msg("type %d  surf gco_id %d  face_id %d   iso_type  %d\n", (int)c.type, c.surf_gco_id, c.face_id,
                           (int)c.iso_type);
            print_info_msg("value1 %f  value2 %f\n", c.value1, c.value2);
            print_info_msg("org   %f  %f %f\n", c.org[0], c.org[1], c.org[2]);
            print_info_msg("vec   %f  %f %f\n", c.vec[0], c.vec[1], c.vec[2]);
            print_info_msg(" \n");
        }
        print_info_msg("End of constraint[%d] --------\n\n\n", f);
    }
}

namespace {

// A face is settled once its two lists together account for its face constraints: with fconstraint
// 4, one face before and three after will do. A face without face constraints is settled at once.
bool set_complete(const face_constraint_set& s) { return s.nbefore + s.nafter == s.fconstraint; }

// Prints the faces that are still unsettled when the pass loop gives up. done is indexed by
// position in group, while sets and faces are indexed by the face index stored there.
void dump_open_faces(gco_data* gco, face_data* faces, face_constraint_set* sets, const int* group, int count,
                     const std::vector<int>& done)
{
    (void)gco;
    print_info_msg("Error - no order definition for constraint processing\n");
    for (int p = 0; p < count; p++) {
        if (done[p]) continue;
        const int f = group[p];
        const face_constraint_set& s = sets[f];
        print_info_msg("\nface %d constraint %d surf gco_id %d face gco id %d\n", p, f, s.surf_gco_id,
                       faces ? faces[f].face_id : -1);
        print_info_msg("nconstraint %d     ", s.nconstraint);
        print_info_msg("fconstraint %d     ", s.fconstraint);
        print_info_msg("pconstraint %d\n", s.pconstraint);
        print_info_msg("nbefore %d\n", s.nbefore);
        if (s.nbefore > 0) {
            print_info_msg("before_list ");
            for (int k = 0; k < s.nbefore; k++) print_info_msg("%d ", s.beforelist[k]);
            print_info_msg("\n");
        }
        print_info_msg("nafter %d\n", s.nafter);
        if (s.nafter > 0) {
            print_info_msg("after_list ");
            for (int k = 0; k < s.nafter; k++) print_info_msg("%d ", s.afterlist[k]);
            print_info_msg("\n");
        }
        for (int k = 0; k < s.fconstraint; k++) {
            const surface_constraint& c = s.constraints[k];
            print_info_msg("    constraint %d id %d\n", k, c.face_id);
            print_info_msg("       type  %d", (int)c.type);
            print_info_msg("       gco id  %d", c.surf_gco_id);
            print_info_msg("       iso type  %d\n", (int)c.iso_type);
        }
    }
}

} // namespace

// Produces the order in which the group's faces are to be solved. Relations from psurfaces and
// fillet blocks come first, then repeated passes of the rules until each face is settled, then
// vertex constraints, and finally the sort by before lists. order must have room for count
// entries. Returns -1 for an empty group, when faces stay unsettled, or when the sort can't place
// them all. The sets' lists, and possibly their constraints, are modified even on failure.
int order_constraint_group(gco_data* gco, face_data* faces, edge_data* edges, vertex_data* vertices,
                           face_constraint_set* sets, const int* group, int count, double tol, int* order)
{
    if (count <= 0) return -1;
    if (fix_solid_trace)
        for (int i = 0; i < count; i++)
            print_info_msg("face constraint %d is surface %d\n", group[i], sets[group[i]].surf_gco_id);
    for (int i = 0; i < count; i++)
        if (constraint_surface_type(gco, sets, group[i]) == GCO_PSURFACE) order_psurf_constraints(gco, sets, group[i]);
    // The call is made whether or not tracing is on; only the message depends on it. A failure
    // does not stop the ordering, and the rules work with whatever was recorded.
    if (order_fillet_block_constraints(gco, sets, group, count, tol) != 0 && fix_solid_trace)
        print_info_msg("Error return from fillet block check\n");

    std::vector<int> done((size_t)count, 0);
    int ndone = 0, last_progress = 0, stalled = 0, mode = ORDER_MODE_NORMAL;
    // An upper bound on the passes, 18 for a group of 3. Normally the loop ends earlier, through
    // completion or the stall counter.
    const long max_passes = 2L * count * count;
    for (long pass = 0; pass < max_passes && ndone < count; pass++) {
        for (int p = 0; p < count; p++) {
            if (done[p]) continue;
            const int f = group[p];
            face_constraint_set& s = sets[f];
            if (set_complete(s)) {
                done[p] = 1;
                ndone++;
                continue;
            }
            // For example, with four face constraints and three neighbours already after the face,
            // the remaining one has to come before it.
            if (s.fconstraint - s.nafter == 1) {
                // Rule 1: the face follows the one neighbour not yet after it.
                for (int i = 0; i < s.fconstraint; i++) {
                    const int g = s.constraints[i].face_id;
                    if (s.constraints[i].type == CONSTRAINT_VERTEX || in_after(s, g)) continue;
                    if (add_constraint_after(sets, g, f) == 0) {
                        trace_after("constraint 1 - %d is after %d\n", f, g);
                        break;
                    }
                }
            } else {
                apply_constraint_order_rules(gco, sets, f, constraint_surface_type(gco, sets, f), tol, mode);
            }
            if (set_complete(s)) {
                done[p] = 1;
                ndone++;
            } else if (s.nbefore + s.nafter > s.fconstraint) {
                if (fix_solid_trace) print_info_msg("Error in constraints for order evaluation\n");
                done[p] = 1;
                ndone++;
            }
        }
        // Stalled passes are counted in a row and any newly settled face resets the count. The
        // fourth such pass switches to stalled mode, the seventh starts deleting unordered
        // constraints, and the twelfth ends the loop. The mode is not switched back after
        // progress, so the looser fallback rule stays in force.
        if (ndone == last_progress) {
            if (stalled > 2) mode = ORDER_MODE_STALLED;
            if (stalled > 5) delete_unordered_constraints(sets, group, count);
            const bool stop = stalled > 10;
            stalled++;
            if (stop) break;
        } else {
            last_progress = ndone;
            stalled = 0;
        }
    }
    if (ndone < count) {
        if (fix_solid_trace) {
            dump_open_faces(gco, faces, sets, group, count, done);
            if (count == 9999) print_face_constraints(sets, group, count);
        }
        return -1;
    }
    if (eval_vertex_constraints(gco, faces, edges, vertices, sets, group, count) != 0 && fix_solid_trace)
        print_info_msg("Error - point constraints not fulfilled\n");

    std::vector<int> placed_flags((size_t)count, 0);
    int placed = 0;
    // Each scan places the faces whose predecessors are already in order. If the group lists 3, 2,
    // 1 with 2 before 3 and 1 before 2, the first scan places 1, the second 2 and the third 3.
    // Faces in a cycle are never eligible, so the scan limit is what ends the loop for them.
    for (long scan = 0; scan < (long)count * count && placed < count; scan++) {
        for (int p = 0; p < count; p++) {
            if (placed_flags[p]) continue;
            const int f = group[p];
            if (check_constraint_predecessors(sets, f, order, placed) != 0) continue;
            order[placed++] = f;
            placed_flags[p] = 1;
            place_direct_constraint_surfaces(gco, sets, f, group, placed_flags.data(), count, order, &placed);
        }
    }
    if (placed < count) {
        if (fix_solid_trace) print_info_msg("Error in order sort for constraint processing\n");
        return -1;
    }
    // Moves psurfaces behind the other surfaces while keeping the relative order within each of
    // the two groups. P1 A P2 B becomes A P1 B P2 after one sweep and A B P1 P2 after the second;
    // a sweep without swaps ends it.
    for (int sweep = 0; sweep < count; sweep++) {
        bool swapped = false;
        for (int i = 0; i + 1 < count; i++)
            if (constraint_surface_type(gco, sets, order[i]) == GCO_PSURFACE &&
                constraint_surface_type(gco, sets, order[i + 1]) != GCO_PSURFACE) {
                swap_int_values(&order[i], &order[i + 1]);
                swapped = true;
            }
        if (!swapped) break;
    }
    if (fix_solid_trace) {
        print_info_msg("Solution order -\n");
        for (int i = 0; i < count; i++) {
            print_info_msg("%d  ", order[i]);
            if ((i + 1) % 10 == 0) print_info_msg(" \n");
        }
        // The loop has already ended the line when count is a multiple of ten.
        if (count % 10 != 0) print_info_msg("\n");
    }
    return 0;
}
