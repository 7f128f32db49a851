// Fillet blocks and annulus groups.
#include "brep/constraints/fillet_blocks.h"

#include "brep/constraints/constraint_order.h"
#include "brep/fitting/repair_trace.h"
#include "brep/fitting/surface_match.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Kinds of the faces the block rules read.
struct fb_kind {
    int type = 0;           // entity type of the surface
    int gen = 0;            // curve type of its generator (2 conic, 3 string)
    bool arc = false;       // conic generator of form 'a'
    double radius = 0.0;    // the arc's radius
    // Points at the live surface record rather than a copy, so a generator changed through it
    // shows up in the next face_kind call, while the radius above keeps the value read when the
    // kind was built.
    void* record = nullptr;
};

// A null table, a negative index or an entry without header or data gives the default kind, with
// type 0 and a null record. A generator without a curve leaves gen at 0. Callers must test the
// type before they cast record, as the code below does.
fb_kind face_kind(gco_data* gco, face_constraint_set* sets, int face)
{
    fb_kind k;
    const int id = sets[face].surf_gco_id;
    if (!gco || id < 0 || !gco[id].header || !gco[id].data) return k;
    k.type = gco[id].header->type;
    k.record = gco[id].data;
    const generator* g = nullptr;
    if (k.type == GCO_SREVOLUTION) g = ((srevolution*)k.record)->generator;
    if (k.type == GCO_TCYLINDER) g = ((tcylinder*)k.record)->generator;
    if (g && g->curve) {
        k.gen = g->curve_type;
        // Conics of another form keep arc false and radius 0. They still pass conic_srev or
        // conic_tcyl, but not arc_srev or arc_tcyl, so the block radius is not compared with
        // theirs.
        if (k.gen == GCO_CONIC && ((conic*)g->curve)->form == 'a') {
            k.arc = true;
            k.radius = ((conic*)g->curve)->hmajor;
        }
    }
    return k;
}

bool is_srev(const fb_kind& k) { return k.type == GCO_SREVOLUTION; }
bool is_tcyl(const fb_kind& k) { return k.type == GCO_TCYLINDER; }
bool conic_srev(const fb_kind& k) { return is_srev(k) && k.gen == GCO_CONIC; }
bool line_srev(const fb_kind& k) { return is_srev(k) && k.gen == GCO_STRING; }
bool arc_srev(const fb_kind& k) { return is_srev(k) && k.arc; }
bool conic_tcyl(const fb_kind& k) { return is_tcyl(k) && k.gen == GCO_CONIC; }
bool line_tcyl(const fb_kind& k) { return is_tcyl(k) && k.gen == GCO_STRING; }
bool arc_tcyl(const fb_kind& k) { return is_tcyl(k) && k.arc; }
bool is_plane_kind(const fb_kind& k) { return k.type == GCO_PLANE; }

bool fb_contains(const std::vector<int>& list, int v) { return std::find(list.begin(), list.end(), v) != list.end(); }

// Also true when a equals b, because a set counts as its own predecessor.
bool fb_precedes(face_constraint_set* sets, int a, int b) { return constraint_precedes(sets, a, b) != 0; }

// later after earlier through add_constraint_after, traced (later, earlier) when recorded.
bool fb_after(face_constraint_set* sets, int later, int earlier, const char* trace)
{
    // The arguments swap here: add_constraint_after takes the earlier face first. A false result
    // means that the entry would close a cycle, is already in the beforelist or found no room.
    // Several rules use it to try the opposite order, or to skip carrying the order further.
    if (add_constraint_after(sets, earlier, later) != 0) return false;
    if (fix_solid_trace) print_debug_msg(trace, later, earlier);
    return true;
}

int fillet_count(const face_constraint_set& s)
{
    // Face constraints fill the first fconstraint entries of a set; entries from there up to
    // nconstraint are not counted.
    int n = 0;
    for (int i = 0; i < s.fconstraint; i++)
        if (s.constraints[i].type == CONSTRAINT_FILLET || s.constraints[i].type == CONSTRAINT_BEND) n++;
    return n;
}

// Writes into the surface's own generator, so the ordering pass changes geometry here. The
// relative test of 1e-5 only decides whether the change is traced; the radius is assigned in
// either case.
void set_conic_radius(conic* c, double radius, const char* trace)
{
    if (fix_solid_trace && std::fabs(c->hmajor - radius) > 1e-5 * radius) print_debug_msg(trace, c->hmajor, radius);
    c->hmajor = radius;
}

// Moves the ends of a line srev's generator to distance c from the axis (type-10 blends).
void unify_line_srev_radius(srevolution* s, const surface_constraint& con, double c)
{
    string* g = (string*)s->generator->curve;
    // Only a string of one section with exactly two points is handled; another shape is left as it
    // is.
    if (!g || g->nsections != 1 || g->sections[0].npoints != 2) return;
    double* p[2] = {g->sections[0].points[0], g->sections[0].points[1]};
    double f[2][3], t[2], d[2];
    // Both ends are projected on the axis before either is moved, so a failed inversion leaves the
    // generator untouched. f receives the foot point on the axis and d the distance from it.
    for (int e = 0; e < 2; e++) {
        double copy[3] = {p[e][0], p[e][1], p[e][2]};
        if (invert_point_on_string(s->axis, copy, f[e], &t[e], &d[e]) != 0) return;
    }
    // An end closer to the axis than one hundredth of c has no dependable radial direction, and
    // the scaling below divides by d. Written as a negated test, it also rejects a distance that
    // is not a number.
    if (!(d[0] > 0.01 * c && d[1] > 0.01 * c)) return;
    // value1 selects the end that meets the blend: below 0.1 the first point moves, above 0.9 the
    // second. A value in between moves neither.
    if (con.value1 < 0.1) {
        if (fix_solid_trace && std::fabs(d[0] - c) > 1e-5 * c)
            print_debug_msg("Fillet blend linear srev radius %.9f to %.9f\n", d[0], c);
        // Scales the offset from the foot point, so the end keeps its position along the axis and
        // its radial direction. With c = 2 and d = 2.5 the offset is multiplied by 0.8 and the end
        // lands at distance 2.
        for (int k = 0; k < 3; k++) p[0][k] = f[0][k] + (p[0][k] - f[0][k]) * c / d[0];
    }
    if (con.value1 > 0.9) {
        if (fix_solid_trace && std::fabs(d[1] - c) > 1e-5 * c)
            print_debug_msg("Fillet blend linear srev radius %.9f to %.9f\n", d[1], c);
        for (int k = 0; k < 3; k++) p[1][k] = f[1][k] + (p[1][k] - f[1][k]) * c / d[1];
    }
}

// Unit normal of a cap face: a plane's, or a line tcyl's generator line crossed with its
// direction. 0 or -1.
int cap_normal(gco_data* gco, face_constraint_set* sets, int face, double* n)
{
    // The sign of the normal depends on the parametrisation, so callers may compare normals only
    // through the absolute dot product. Other surface kinds, and vectors that have no usable cross
    // product, give -1.
    const fb_kind k = face_kind(gco, sets, face);
    if (is_plane_kind(k)) {
        const plane* pl = (const plane*)k.record;
        return unit_cross_product(pl->uvec, pl->vvec, n, 1e-5) == 0 ? 0 : -1;
    }
    if (line_tcyl(k)) {
        const tcylinder* t = (const tcylinder*)k.record;
        double pts[6], gd[3], dd[3], s0, s1;
        if (get_string_line((const string*)t->generator->curve, pts, gd) != 0) return -1;
        if (get_tcylinder_direction(t, dd, &s0, &s1) != 0) return -1;
        return unit_cross_product(gd, dd, n, 1e-5) == 0 ? 0 : -1;
    }
    return -1;
}

// For a blend y, gathers the planes that lie two steps away: from y over a constraint of type via
// to a conic srev, and from there over a V_ISO constraint to a plane. When y itself names p and q
// is among those planes, q is put after p. Pairs that already have an order are left alone.
int order_perpendicular_annulus_faces(gco_data* gco, face_constraint_set* sets, const std::vector<int>& combined,
                                      const std::vector<std::pair<int, int>>& pairs)
{
    for (int y : combined) {
        const fb_kind ky = face_kind(gco, sets, y);
        int via = 0;
        // The type of constraint that leads from the blend to its conic srevs depends on the
        // blend's kind: V_ISO for a conic tcyl, PARALLEL_AXIS for a line srev.
        if (conic_tcyl(ky)) via = CONSTRAINT_V_ISO;
        else if (line_srev(ky)) via = CONSTRAINT_PARALLEL_AXIS;
        else continue;
        std::vector<int> caps;
        const face_constraint_set& ys = sets[y];
        for (int i = 0; i < ys.fconstraint; i++) {
            if ((int)ys.constraints[i].type != via) continue;
            const int s = ys.constraints[i].face_id;
            if (!conic_srev(face_kind(gco, sets, s))) continue;
            for (int j = 0; j < sets[s].fconstraint; j++) {
                const surface_constraint& c = sets[s].constraints[j];
                if (c.type == CONSTRAINT_V_ISO && is_plane_kind(face_kind(gco, sets, c.face_id)) && !fb_contains(caps, c.face_id))
                    caps.push_back(c.face_id);
            }
        }
        if (caps.empty()) continue;
        for (const auto& pq : pairs) {
            const int p = pq.first, q = pq.second;
            bool names_p = false;
            for (int i = 0; i < sets[y].fconstraint; i++)
                if (sets[y].constraints[i].face_id == p) names_p = true;
            if (!names_p || !fb_contains(caps, q)) continue;
            if (fb_precedes(sets, p, q) || fb_precedes(sets, q, p)) continue;
            int pos = 0;
            // The two caps usually meet only through the blend, so a constraint is inserted
            // between them when p has none to q; the order entry then has a constraint behind it.
            if (find_constraint_to_face(sets, p, q, &pos) != 0) insert_constraint_pair(sets, p, q, CONSTRAINT_PERPENDICULAR_CAP);
            fb_after(sets, q, p, "constraint10y - %d is after %d\n");
        }
    }
    return 0;
}

// Classifies the cap faces pairwise by their normals. Parallel pairs that share a blend are
// ordered here, and perpendicular pairs are passed on. Fewer than two caps need no order and
// return 0.
int order_parallel_annulus_faces(gco_data* gco, face_constraint_set* sets, const std::vector<int>& annulus,
                                 const std::vector<int>& combined)
{
    if (annulus.size() < 2) return 0;
    std::vector<double> normals(annulus.size() * 3);
    // One cap without a normal ends the whole step with -1, before any order or constraint has
    // been recorded.
    for (size_t i = 0; i < annulus.size(); i++)
        if (cap_normal(gco, sets, annulus[i], &normals[3 * i]) != 0) return -1;
    std::vector<std::pair<int, int>> parallel, perpendicular;
    for (size_t i = 1; i < annulus.size(); i++)
        for (size_t j = 0; j < i; j++) {
            const double d = dot3(&normals[3 * i], &normals[3 * j]);
            // The absolute value makes opposite normals parallel too: (0,0,1) and (0,0,-1) give d
            // = -1 and pass. Pairs at other angles go into neither list.
            if (std::fabs(std::fabs(d) - 1.0) < 1e-5) parallel.emplace_back(annulus[i], annulus[j]);
            else if (std::fabs(d) < 1e-5) perpendicular.emplace_back(annulus[i], annulus[j]);
        }
    if (parallel.empty() && perpendicular.empty()) return 0;
    for (int y : combined) {
        const fb_kind ky = face_kind(gco, sets, y);
        if (!line_srev(ky) && !conic_tcyl(ky)) continue;
        for (const auto& pq : parallel) {
            const int p = pq.first, q = pq.second;
            int naming = 0;
            for (int i = 0; i < sets[y].fconstraint; i++)
                if (sets[y].constraints[i].face_id == p || sets[y].constraints[i].face_id == q) naming++;
            // naming counts constraint entries, not faces, so exactly two entries of y must name
            // the pair. Pairs already ordered in either direction, also through other faces, are
            // skipped.
            if (naming != 2 || fb_precedes(sets, p, q) || fb_precedes(sets, q, p)) continue;
            int e, l;
            // The cap that already has predecessors goes first when the other has none. Otherwise
            // the one with more face constraints leads, and p wins a tie: with no predecessors on
            // either side and 4 constraints on p against 6 on q, e is q and p follows it.
            if (sets[p].nbefore > 0 && sets[q].nbefore == 0) e = p;
            else if (sets[q].nbefore > 0 && sets[p].nbefore == 0) e = q;
            else e = sets[p].fconstraint >= sets[q].fconstraint ? p : q;
            l = e == p ? q : p;
            int pos = 0;
            if (find_constraint_to_face(sets, e, l, &pos) != 0) insert_constraint_pair(sets, e, l, CONSTRAINT_PARALLEL_CAP);
            fb_after(sets, l, e, "constraint10m - %d is after %d\n");
        }
    }
    return order_perpendicular_annulus_faces(gco, sets, combined, perpendicular);
}

} // namespace

// Gives the first match in list order, whatever its type, even when several constraints join the
// two faces. On -1 position is not written.
int find_constraint_to_face(face_constraint_set* sets, int face, int other, int* position)
{
    const face_constraint_set& s = sets[face];
    for (int i = 0; i < s.fconstraint; i++)
        if (s.constraints[i].type != CONSTRAINT_VERTEX && s.constraints[i].face_id == other) {
            *position = i;
            return 0;
        }
    return -1;
}

// Adds mirrored constraints, a naming b and b naming a, with their remaining fields zero. Either
// both sets gain an entry or, on -1, neither does. It does not look for an existing constraint, so
// callers search with find_constraint_to_face first.
int insert_constraint_pair(face_constraint_set* sets, int a, int b, int type)
{
    surface_constraint ca{}, cb{};
    ca.type = cb.type = (uint32_t)type;
    ca.face_id = b;
    ca.surf_gco_id = sets[b].surf_gco_id;
    cb.face_id = a;
    cb.surf_gco_id = sets[a].surf_gco_id;
    if (insert_face_constraint(&sets[a], &ca) < 0) return -1;
    if (insert_face_constraint(&sets[b], &cb) < 0) {
        // Take the first half back so that the pair stays whole.
        face_constraint_set& s = sets[a];
        // The undo relies on the new entry being the last face constraint, with the vertex
        // constraints behind it. With fconstraint 4 and nconstraint 6, entry 3 is dropped, entries
        // 4 and 5 move down one place, and the counts become 3 and 5.
        const int at = s.fconstraint - 1;
        for (int k = at; k + 1 < s.nconstraint; k++) s.constraints[k] = s.constraints[k + 1];
        s.nconstraint--;
        s.fconstraint--;
        return -1;
    }
    return 0;
}

// Types 1 to 3 qualify whatever the surfaces are; a SWEPT_SAME constraint needs an srev on both
// sides. The position must be a valid entry of the face, as it is not checked.
int is_equivalent_constraint(gco_data* gco, face_constraint_set* sets, int face, int position)
{
    const surface_constraint& c = sets[face].constraints[position];
    if (c.type >= 1 && c.type <= 3) return 1;
    if (c.type == CONSTRAINT_SWEPT_SAME && is_srev(face_kind(gco, sets, face)) && is_srev(face_kind(gco, sets, c.face_id)))
        return 1;
    return 0;
}

// Tells whether the constraint leads on to the next face of an annulus chain. The answer depends
// on the kinds of both faces and on iso_type, so the two halves of one pair can answer
// differently.
int is_annulus_link(gco_data* gco, face_constraint_set* sets, int face, int position)
{
    surface_constraint& c = sets[face].constraints[position];
    const fb_kind t = face_kind(gco, sets, face), g = face_kind(gco, sets, c.face_id);
    switch (c.type) {
    case CONSTRAINT_PARALLEL_AXIS:
        if (is_srev(t)) {
            // This query also writes: the constraint of an srev is marked with iso_type 1, and
            // later readers of the list see that value.
            c.iso_type = 1;
            return 1;
        }
        return 0;
    case CONSTRAINT_V_ISO: return is_tcyl(t) && is_srev(g) && c.iso_type == 2;
    case CONSTRAINT_U_ISO: return is_srev(t) && conic_tcyl(g) && c.iso_type == 1;
    case CONSTRAINT_FILLET:
        if (is_srev(g)) return c.iso_type == 1;
        if (conic_tcyl(g)) return (is_srev(t) && c.iso_type == 1) || (is_tcyl(t) && c.iso_type == 2);
        return 0;
    default: return 0;
    }
}

namespace {

// a holds the chain faces in the order found, with links parallel to it; e holds the equivalent
// faces, with owners parallel to it naming the chain face each belongs to. A face is appended to a
// or e only when it stands in neither, which keeps the lists disjoint and ends the recursion.
struct annulus_state {
    std::vector<int> a, links, e, owners;
};

// Follows equivalence transitively and books the whole family under one owner, not under the face
// through which a member was found. added returns the new members, so that the caller can search
// them for links as well.
void collect_equivalents(gco_data* gco, face_constraint_set* sets, int face, int owner, annulus_state& st,
                         std::vector<int>& added)
{
    const face_constraint_set& s = sets[face];
    for (int i = 0; i < s.fconstraint; i++) {
        const int g = s.constraints[i].face_id;
        if (s.constraints[i].type == CONSTRAINT_VERTEX || fb_contains(st.a, g) || fb_contains(st.e, g)) continue;
        if (!is_equivalent_constraint(gco, sets, face, i)) continue;
        st.e.push_back(g);
        st.owners.push_back(owner);
        added.push_back(g);
        collect_equivalents(gco, sets, g, owner, st, added);
    }
}

// Depth-first walk of the chain. index is the place in a of the chain face that gets credit for
// the links found, also when face is one of its equivalents.
void collect_annulus(gco_data* gco, face_constraint_set* sets, int face, int index, annulus_state& st)
{
    std::vector<int> added;
    // Equivalents are gathered before links are followed, so a neighbour reachable both ways
    // becomes an equivalent. For an equivalent face this is skipped, since its family was already
    // collected in full.
    if (face == st.a[index]) collect_equivalents(gco, sets, face, face, st, added);
    face_constraint_set& s = sets[face];
    for (int i = 0; i < s.fconstraint; i++) {
        const int g = s.constraints[i].face_id;
        if (s.constraints[i].type == CONSTRAINT_VERTEX || fb_contains(st.a, g) || fb_contains(st.e, g)) continue;
        if (!is_annulus_link(gco, sets, face, i)) continue;
        st.links[index]++;
        st.a.push_back(g);
        // The new face starts at 1 for the link back to the face it was reached from; only the
        // start face begins at 0.
        st.links.push_back(1);
        collect_annulus(gco, sets, g, (int)st.a.size() - 1, st);
    }
    for (int q : added) collect_annulus(gco, sets, q, index, st);
}

int owner_of(const annulus_state& st, int face)
{
    for (size_t i = 0; i < st.e.size(); i++)
        if (st.e[i] == face) return st.owners[i];
    return -1;
}

bool owns_equivalents(const annulus_state& st, int face) { return fb_contains(st.owners, face); }

bool equivalent_owned_by(const annulus_state& st, int face, int owner)
{
    for (size_t i = 0; i < st.e.size(); i++)
        if (st.e[i] == face && st.owners[i] == owner) return true;
    return false;
}

// Carries a recorded order, x before y, over to their equivalents. If x belongs to a family, its
// other equivalents go before those members of y's family that they touch. If only y has a family,
// x goes before the other members it touches. For example, if 4 precedes 9 and 7 is an equivalent
// of 4 with a constraint to 9, then 9 is also put after 7.
void propagate_annulus_order(face_constraint_set* sets, int x, int y, const annulus_state& st)
{
    // The family is named by its owner, whether the face is that owner or one of its equivalents;
    // -1 means it has no family.
    const int xp = owns_equivalents(st, x) ? x : owner_of(st, x);
    const int yp = owns_equivalents(st, y) ? y : owner_of(st, y);
    auto targets_y = [&](int h) { return h == y || (yp >= 0 && (h == yp || equivalent_owned_by(st, h, yp))); };
    if (xp >= 0) {
        for (size_t i = 0; i < st.e.size(); i++) {
            const int z = st.e[i];
            if (st.owners[i] != xp || z == x) continue;
            for (int k = 0; k < sets[z].fconstraint; k++) {
                const int h = sets[z].constraints[k].face_id;
                if (sets[z].constraints[k].type != CONSTRAINT_VERTEX && targets_y(h))
                    fb_after(sets, h, z, "constraint 21a - %d is after %d\n");
            }
        }
    } else if (yp >= 0) {
        for (int k = 0; k < sets[x].fconstraint; k++) {
            const int h = sets[x].constraints[k].face_id;
            if (sets[x].constraints[k].type == CONSTRAINT_VERTEX || h == y) continue;
            if (h == yp || equivalent_owned_by(st, h, yp)) fb_after(sets, h, x, "constraint 21b - %d is after %d\n");
        }
    }
}

// Neighbours outside both the chain and its equivalents. There is one entry per constraint, so a
// face named by two constraints appears twice.
std::vector<int> open_neighbours(face_constraint_set* sets, int face, const annulus_state& st)
{
    std::vector<int> w;
    for (int i = 0; i < sets[face].fconstraint; i++) {
        const int g = sets[face].constraints[i].face_id;
        if (sets[face].constraints[i].type == CONSTRAINT_VERTEX) continue;
        if (!fb_contains(st.a, g) && !fb_contains(st.e, g)) w.push_back(g);
    }
    return w;
}

} // namespace

// Collects the chain from start, then gives its conic srevs up to two ordered neighbours and
// finally orders the equivalents behind their owners. Returns -1 when start is not an srev, and 0
// with nothing recorded when it has neither links nor equivalents.
int order_annulus_constraints(gco_data* gco, face_constraint_set* sets, int start, int count)
{
    (void)count;
    if (!is_srev(face_kind(gco, sets, start))) return -1;
    annulus_state st;
    st.a.push_back(start);
    st.links.push_back(0);
    collect_annulus(gco, sets, start, 0, st);
    if (st.a.size() + st.e.size() <= 1) return 0;
    if (fix_solid_trace) {
        print_debug_msg("Annulus constraints %d  starting with constraint %d surface %d\n", (int)st.a.size(), start,
                        sets[start].surf_gco_id);
        for (int f : st.a) print_debug_msg("%d ", sets[f].surf_gco_id);
        print_debug_msg(" \n");
        print_debug_msg("Equivalent constraints %d \n", (int)st.e.size());
        for (int f : st.e) print_debug_msg("%d ", sets[f].surf_gco_id);
        print_debug_msg(" \n\n");
    }
    for (size_t ai = 0; ai < st.a.size(); ai++) {
        const int r = st.a[ai];
        if (fix_solid_trace) {
            print_debug_msg("   face %d  surface %d n-annulus %d\n", r, sets[r].surf_gco_id, st.links[ai]);
            print_debug_msg("      equivs");
            bool any = false;
            for (size_t i = 0; i < st.e.size(); i++)
                if (st.owners[i] == r) {
                    print_debug_msg("  %d", sets[st.e[i]].surf_gco_id);
                    any = true;
                }
            print_debug_msg(any ? " \n" : " none\n");
        }
        const std::vector<int> w = open_neighbours(sets, r, st);
        // Other chain faces get no rule of their own here; they are ordered as neighbours of a
        // conic srev.
        if (!conic_srev(face_kind(gco, sets, r))) continue;
        int links = 0;
        // A single neighbour outside the chain marks an end of it. If that is a plane or a line
        // tcyl joined by V_ISO, the srev is solved after it, and this uses up one of the two
        // links.
        if (w.size() == 1) {
            const int p = w[0];
            int pos = 0;
            if (find_constraint_to_face(sets, r, p, &pos) == 0 && sets[r].constraints[pos].type == CONSTRAINT_V_ISO) {
                const fb_kind kp = face_kind(gco, sets, p);
                if (is_plane_kind(kp) || line_tcyl(kp)) {
                    const bool p_open = !open_neighbours(sets, p, st).empty();
                    if (fb_after(sets, r, p, p_open ? "constraint 20a - %d is after %d\n" : "constraint 20b - %d is after %d\n")) {
                        if (p_open) propagate_annulus_order(sets, p, r, st);
                        else propagate_annulus_order(sets, r, p, st);
                    }
                    links++;
                }
            }
        }
        for (size_t qi = 0; qi < st.a.size() && links < 2; qi++) {
            const int q = st.a[qi];
            if (q == r) continue;
            int pos = 0;
            if (find_constraint_to_face(sets, r, q, &pos) != 0) continue;
            const fb_kind kq = face_kind(gco, sets, q);
            if (!arc_srev(kq) && !line_srev(kq) && !arc_tcyl(kq)) continue;
            // An order that already runs from r to q, perhaps through other faces, is kept and
            // made direct, since the opposite entry would be refused as a cycle. Otherwise q goes
            // first. The link is counted even when the entry is refused.
            if (fb_precedes(sets, r, q)) {
                if (fb_after(sets, q, r, "constraint 20d - %d is after %d\n")) propagate_annulus_order(sets, r, q, st);
            } else {
                if (fb_after(sets, r, q, "constraint 20c - %d is after %d\n")) propagate_annulus_order(sets, q, r, st);
            }
            links++;
        }
    }
    // Rule 20e: each equivalent follows a settled face before it in its owner's list.
    for (int r : st.a) {
        // The owner heads the list as settled. If 5 and 8 are equivalents of 2, 5 names 2 and 8
        // names only 5, then 5 is put after 2 and 8 after 5.
        std::vector<int> list{r};
        std::vector<bool> settled{true};
        for (size_t i = 0; i < st.e.size(); i++)
            if (st.owners[i] == r) {
                list.push_back(st.e[i]);
                settled.push_back(false);
            }
        for (size_t qi = 1; qi < list.size(); qi++) {
            const int q = list[qi];
            for (int k = 0; k < sets[q].fconstraint && !settled[qi]; k++) {
                const int s = sets[q].constraints[k].face_id;
                for (size_t si = 0; si < qi; si++)
                    if (list[si] == s && settled[si]) {
                        fb_after(sets, q, s, "constraint 20e - %d is after %d\n");
                        // Counts as settled even when the entry was refused, for instance because
                        // the opposite order already stands.
                        settled[qi] = true;
                        break;
                    }
            }
            if (!settled[qi] && fix_solid_trace) print_debug_msg("Error in 20e set for face %d surface %d\n", q, sets[q].surf_gco_id);
        }
    }
    return 0;
}

// Grows a block of corners, blends and caps from an arc srev, sets its radii to that of the start
// face, then records the order: caps before blends, blends before corners. Returns -1 when start
// is not an srev, and 0 without work when its generator is not an arc.
int order_fillet_block(gco_data* gco, face_constraint_set* sets, int start, int count, double tol)
{
    const fb_kind ks = face_kind(gco, sets, start);
    if (!is_srev(ks)) return -1;
    if (!ks.arc) return 0;
    const double c = ks.radius;
    // Radii match within one per cent of the start radius: for c = 5 a radius of 4.96 joins and
    // 5.06 does not.
    auto near = [c](double r) { return std::fabs(c - r) < 0.01 * c; };
    std::vector<int> block{start}, markers, other, annulus;
    int blends = 0;
    auto join = [&](std::vector<int>& list, int g) {
        if (!fb_contains(list, g)) list.push_back(g);
    };
    // The block is its own work list: faces appended below are visited later in this loop. It must
    // be walked by index, because push_back can move the storage.
    for (size_t bi = 0; bi < block.size(); bi++) {
        const int x = block[bi];
        const fb_kind kx = face_kind(gco, sets, x);
        // Type of the first fillet or bend constraint of a conic srev, 0 for other faces and for
        // srevs without one. It decides below whether a tcyl reached over type 6 is a blend.
        int marker = 0;
        if (conic_srev(kx))
            for (int i = 0; i < sets[x].fconstraint && !marker; i++)
                if (sets[x].constraints[i].type == CONSTRAINT_FILLET || sets[x].constraints[i].type == CONSTRAINT_BEND)
                    marker = (int)sets[x].constraints[i].type;
        markers.push_back(marker);
        for (int i = 0; i < sets[x].fconstraint; i++) {
            const surface_constraint& con = sets[x].constraints[i];
            const int g = con.face_id;
            if (con.type == CONSTRAINT_VERTEX || fb_contains(block, g)) continue;
            const fb_kind kg = face_kind(gco, sets, g);
            const int t = (int)con.type;
            if (t >= 1 && t <= 3 && is_srev(kx) && arc_srev(kg) && near(kg.radius)) {
                // An arc srev of matching radius joined by types 1 to 3 is a further piece of the
                // corner and does not count as a blend.
                block.push_back(g);
            } else if (((t >= 1 && t <= 3) || t == 14) && is_srev(kx) && is_srev(kg) && con.iso_type != 1 &&
                       compare_srev_generators((srevolution*)kx.record, (srevolution*)kg.record, tol) == 0) {
                block.push_back(g);
            } else if (t == 5 && (line_srev(kx) || (conic_srev(kx) && con.iso_type == 1)) && (is_plane_kind(kg) || line_tcyl(kg))) {
                block.push_back(g);
                // Caps join the block, so their own neighbours are visited too, and are also
                // listed in annulus for the cap ordering at the end.
                join(annulus, g);
            } else if (t == 6 && is_tcyl(kx) && is_plane_kind(kg)) {
                block.push_back(g);
                join(annulus, g);
            } else if (t == 6 && conic_tcyl(kx) && line_tcyl(kg)) {
                block.push_back(g);
                join(annulus, g);
            } else if (t == 6 && line_tcyl(kx) && arc_tcyl(kg) && near(kg.radius)) {
                block.push_back(g);
            } else if (t == 6 && is_srev(kx) && arc_tcyl(kg)) {
                if (marker == 10 && near(kg.radius)) {
                    block.push_back(g);
                    blends++;
                } else {
                    // Faces in other take part in the ordering rules but are not visited for
                    // neighbours and keep their own radius.
                    join(other, g);
                }
            } else if ((t == 10 || t == 11) && conic_srev(kx) && arc_tcyl(kg) && near(kg.radius)) {
                block.push_back(g);
                blends++;
            } else if ((t == 10 || t == 11) && conic_srev(kx) && line_srev(kg)) {
                double rho = 0.0;
                // An srev for which no cylinder radius can be had joins neither list.
                if (get_srev_cylinder_radius((srevolution*)kg.record, 0.01 * c, &rho) == 0) {
                    if (near(rho)) {
                        block.push_back(g);
                        blends++;
                    } else {
                        join(other, g);
                    }
                }
            } else if ((t == 10 || t == 11) && (line_srev(kx) || is_tcyl(kx)) && arc_srev(kg) && near(kg.radius)) {
                // Steps from a blend to the corner at its far end, which is how the block runs on
                // from corner to blend to corner.
                block.push_back(g);
                blends++;
            }
        }
    }
    // Without a blend the start face is tried as part of an annulus chain. This comes before the
    // rule 10 entries, so where the two disagree the rule 10 entry is refused as a cycle.
    if (blends == 0) order_annulus_constraints(gco, sets, start, count);
    if (block.size() == 1) return 0;
    // Brings the members to exactly the start radius, so a corner of 4.97 in a block with c = 5
    // becomes 5. Only the block is treated, not the faces in other.
    for (int x : block) {
        const fb_kind kx = face_kind(gco, sets, x);
        if (conic_srev(kx)) {
            set_conic_radius((conic*)((srevolution*)kx.record)->generator->curve, c, "Fillet corner srev radius %.9f to %.9f\n");
        } else if (line_srev(kx)) {
            for (int i = 0; i < sets[x].fconstraint; i++)
                if (sets[x].constraints[i].type == CONSTRAINT_FILLET && sets[x].constraints[i].iso_type == 1)
                    unify_line_srev_radius((srevolution*)kx.record, sets[x].constraints[i], c);
        } else if (conic_tcyl(kx)) {
            set_conic_radius((conic*)((tcylinder*)kx.record)->generator->curve, c, "Fillet blend tcyl radius %.9f to %.9f\n");
        }
    }
    std::vector<int> combined = block;
    for (int g : other)
        if (!fb_contains(combined, g)) combined.push_back(g);
    for (int x : combined) {
        const fb_kind kx = face_kind(gco, sets, x);
        for (int i = 0; i < sets[x].fconstraint; i++) {
            const surface_constraint con = sets[x].constraints[i];
            const int g = con.face_id;
            const int t = (int)con.type;
            if (con.type == CONSTRAINT_VERTEX) continue;
            const fb_kind kg = face_kind(gco, sets, g);
            if (conic_tcyl(kx)) {
                // A blend tcyl waits for the planes and line tcyls beside it, and the srevs it
                // blends into wait for the blend. The two branches below do the same for line
                // srevs and for corners, so a pair is often met from both sides; the repeat is
                // refused without harm.
                if (t == 6 && (is_plane_kind(kg) || line_tcyl(kg))) fb_after(sets, x, g, "constraint 10a - %d is after %d\n");
                else if ((t == 10 || t == 11) && is_srev(kg)) fb_after(sets, g, x, "constraint 10b - %d is after %d\n");
            } else if (line_srev(kx)) {
                if (t == 5 && (is_plane_kind(kg) || line_tcyl(kg))) {
                    fb_after(sets, x, g, "constraint 10c - %d is after %d\n");
                } else if ((t == 10 || t == 11) && conic_srev(kg)) {
                    fb_after(sets, g, x, "constraint 10d - %d is after %d\n");
                } else if (t == 14 && is_srev(kg) &&
                           compare_srev_generators((srevolution*)kx.record, (srevolution*)kg.record, tol) == 0) {
                    // Of two line srevs with matching generators the one with more face
                    // constraints goes first. On a tie the one visited first leads. The opposite
                    // order is tried when the entry is refused; if the entry was merely a repeat,
                    // that attempt is refused too, as a cycle.
                    if (sets[x].fconstraint < sets[g].fconstraint) {
                        if (!fb_after(sets, x, g, "constraint 10j - %d is after %d\n")) fb_after(sets, g, x, "constraint 10j - %d is after %d\n");
                    } else {
                        if (!fb_after(sets, g, x, "constraint 10k - %d is after %d\n")) fb_after(sets, x, g, "constraint 10k - %d is after %d\n");
                    }
                }
            } else if (conic_srev(kx)) {
                // A corner is solved after its neighbours in the combined list, whether they are
                // caps, tcyls or blends.
                if (t == 5 && fb_contains(combined, g)) {
                    fb_after(sets, x, g, "constraint 10i - %d is after %d\n");
                } else if (t == 6) {
                    if (fb_contains(combined, g)) fb_after(sets, x, g, "constraint 10h - %d is after %d\n");
                    else if (fb_contains(other, g)) fb_after(sets, x, g, "constraint 10g - %d is after %d\n");
                } else if (t == 10 || t == 11) {
                    if (fb_contains(combined, g)) fb_after(sets, x, g, "constraint 10p - %d is after %d\n");
                    else if (fb_contains(other, g)) fb_after(sets, x, g, "constraint 10n - %d is after %d\n");
                }
            }
        }
    }
    // Orders srevs against their equivalents in a second pass, so that the entries of the first
    // pass take precedence. The neighbour need not belong to the block.
    for (int x : combined) {
        const fb_kind kx = face_kind(gco, sets, x);
        if (!is_srev(kx)) continue;
        for (int i = 0; i < sets[x].fconstraint; i++) {
            const surface_constraint con = sets[x].constraints[i];
            const int g = con.face_id;
            if (con.type == CONSTRAINT_VERTEX) continue;
            const int nx = fillet_count(sets[x]), ng = fillet_count(sets[g]);
            if (con.type >= 1 && con.type <= 3) {
                // The face with more fillet and bend constraints goes first: with 1 on x and 3 on
                // g, x follows g. Equal counts let x lead. There is no second attempt here, so a
                // refusal leaves the existing order as it is.
                if (nx < ng) fb_after(sets, x, g, "constraint 10e - %d is after %d\n");
                else fb_after(sets, g, x, "constraint 10f - %d is after %d\n");
            } else if (con.type == CONSTRAINT_SWEPT_SAME && is_srev(face_kind(gco, sets, g)) &&
                       compare_srev_generators((srevolution*)kx.record, (srevolution*)face_kind(gco, sets, g).record, tol) == 0) {
                if (nx < ng) {
                    // Unlike the rule for types 1 to 3, this one falls back to the opposite order
                    // when the preferred one is refused.
                    if (!fb_after(sets, x, g, "constraint 10l - %d is after %d\n")) fb_after(sets, g, x, "constraint 10l - %d is after %d\n");
                } else {
                    if (!fb_after(sets, g, x, "constraint 10m - %d is after %d\n")) fb_after(sets, x, g, "constraint 10m - %d is after %d\n");
                }
            }
        }
    }
    // Caps are ordered last because the choice between two parallel caps looks at the predecessors
    // they have by now. A cap without a normal does not fail the block.
    if (!annulus.empty()) order_parallel_annulus_faces(gco, sets, annulus, combined);
    return 0;
}

// Starts a block from the srevs in the group that have a fillet or bend constraint. A failing
// block does not stop the others; the result is -1 if one of them failed.
int order_fillet_block_constraints(gco_data* gco, face_constraint_set* sets, const int* group, int count, double tol)
{
    int result = 0;
    for (int gi = 0; gi < count; gi++) {
        const int f = group[gi];
        for (int i = 0; i < sets[f].nconstraint; i++) {
            const uint32_t t = sets[f].constraints[i].type;
            // nbefore is read again for each constraint. A face that an earlier block, or its own,
            // has already put after something starts no further block. One still without
            // predecessors may run again, and then its repeated entries are refused.
            if ((t != CONSTRAINT_FILLET && t != CONSTRAINT_BEND) || sets[f].nbefore != 0) continue;
            if (!is_srev(face_kind(gco, sets, f))) continue;
            if (order_fillet_block(gco, sets, f, count, tol) != 0) {
                if (fix_solid_trace) {
                    print_error_msg("Error in fillet block constraint processing");
                    print_error_msg(" for surface %d\n", sets[f].surf_gco_id);
                }
                result = -1;
            }
        }
    }
    return result;
}
