/*
 * Builds small boundary-representation solids in a RepairModel for the repair tests, and checks or
 * prints the result. The builders share one order: vertices, then edges that read the vertex
 * coordinates, then surfaces, then faces given as loops of (id, sense), and the solid last. In a
 * loop a positive id is an edge, a negative one is a negated vertex id where a side of the uv
 * rectangle shrinks to a point, and 0 is such a side with no entity. The revolved solids and the
 * cone also store uv curves, one for each loop use and in the same order. The shell check, the
 * Euler count and the block dump read the same records back, so a test can compare a model before
 * and after a repair.
 */
#include "brep/repair/repair_solid_fixture.h"

#include "geom/eval/geom_test_support.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "brep/validate/face_curvelist.h"
#include "geom/eval/ranges/curve_extents.h"

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

// The factor is a global, so it is put back on destruction, also when a failed ASSERT leaves the
// test early. Nested scopes unwind to the outer value because each saves what it found.
UnitsScope::UnitsScope(double factor) : saved_(units_factor) { units_factor = factor; }
UnitsScope::~UnitsScope() { units_factor = saved_; }

// Entry 0 is filled with an empty record so that no entity gets id 0. Loops need this: the sign of
// an id tells an edge from a vertex, and 0 stands for neither.
RepairModel::RepairModel() { add(0, nullptr); }

// The curve is a two-point string from v0 to v1, so its start lies on the edge's first vertex, as
// the shell check demands. Both vertices must already be in the model.
int RepairModel::add_line_edge(int v0, int v1)
{
    const double* a = record<vertex>(v0)->org;
    const double* b = record<vertex>(v1)->org;
    return add_edge(GCO_STRING, make_string({a[0], a[1], a[2], b[0], b[1], b[2]}), v0, v1);
}

// Adds the plane of a polygon given as x, y, z triples, with the origin at its first corner and u
// along its first side. The corners must run counter-clockwise seen from outside, since their
// order alone decides which way the normal points. The first two corners must differ and the
// corners must not all lie on one line, or a length divided by below is zero.
int add_polygon_plane(RepairModel& m, const std::vector<double>& polygon)
{
    const int n = (int)polygon.size() / 3;
    // Newell's normal of the corner polygon.
    double normal[3] = {0, 0, 0};
    // The sum is the area vector doubled, so it needs no particular corner to be convex, and a
    // corner in the middle of a straight side does no harm. For the square (0,0,1), (1,0,1),
    // (1,1,1), (0,1,1) the z terms are 0, 0, 2 and 0, which gives the normal +z.
    for (int k = 0; k < n; k++) {
        const double* a = &polygon[3 * k];
        const double* b = &polygon[3 * ((k + 1) % n)];
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    const double ln = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    const double* o = &polygon[0];
    const double* q = &polygon[3];
    double u[3] = {q[0] - o[0], q[1] - o[1], q[2] - o[2]};
    const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (int k = 0; k < 3; k++) {
        normal[k] /= ln;
        u[k] /= lu;
    }
    // v is normal x u, so u, v and the normal form a right-handed unit frame.
    const double v[3] = {normal[1] * u[2] - normal[2] * u[1], normal[2] * u[0] - normal[0] * u[2],
                         normal[0] * u[1] - normal[1] * u[0]};
    // Chosen so that a x + b y + c z + d is 0 at the first corner; the square at z = 1 gets d =
    // -1.
    const double d = -(normal[0] * o[0] + normal[1] * o[1] + normal[2] * o[2]);
    return m.add(GCO_PLANE, create_plane(PLANE_FRAME, normal[0], normal[1], normal[2], d, o, u, v));
}

// Builds a solid of flat faces from points and corner lists. Neighbouring faces share an edge
// because both look it up under the same pair of point indices. For a closed shell each pair must
// occur in two faces, once in each direction, so all the corner lists have to run
// counter-clockwise seen from outside. Two different edges between the same two points cannot be
// made this way.
int build_polyhedron(RepairModel& m, const std::vector<double>& points, const std::vector<std::vector<int>>& faces,
                     std::vector<int>* face_ids)
{
    std::vector<int> vertices;
    // Point i becomes vertices[i], also when no face names it.
    for (size_t i = 0; i + 2 < points.size(); i += 3) vertices.push_back(m.add_vertex(points[i], points[i + 1], points[i + 2]));
    std::map<std::pair<int, int>, int> edges;   // (lower, higher point index) -> edge from lower to higher
    std::vector<int> ids;
    for (const std::vector<int>& corners : faces) {
        const int n = (int)corners.size();
        std::vector<double> polygon;
        for (int c : corners) polygon.insert(polygon.end(), &points[3 * c], &points[3 * c] + 3);
        const int surface = add_polygon_plane(m, polygon);
        std::vector<loop_use> loop;
        for (int k = 0; k < n; k++) {
            const int a = corners[k], b = corners[(k + 1) % n];
            // The key is ordered, so corners 3 -> 1 and 1 -> 3 find the same edge. It runs from 1
            // to 3, so the first use gets sense -1 and the second 1.
            const std::pair<int, int> key(std::min(a, b), std::max(a, b));
            auto found = edges.find(key);
            if (found == edges.end())
                found = edges.emplace(key, m.add_line_edge(vertices[key.first], vertices[key.second])).first;
            loop.push_back({found->second, a < b ? 1 : -1});
        }
        ids.push_back(m.add_face(surface, {loop}));
    }
    // The ids are in the order of the corner lists, which lets callers pick a face by its
    // position.
    if (face_ids) *face_ids = ids;
    return m.add_solid(ids);
}

// Extrudes a polygon from z = 0 to z = 1. The polygon must be counter-clockwise seen from above
// for the normals to point outward. The faces come out as top, bottom, then one wall for each
// side, wall i standing on the side from corner i to the next.
int build_prism(RepairModel& m, const std::vector<double>& xy, std::vector<int>* faces)
{
    const int n = (int)xy.size() / 2;
    std::vector<double> points;
    for (int z = 0; z < 2; z++)
        for (int i = 0; i < n; i++) points.insert(points.end(), {xy[2 * i], xy[2 * i + 1], (double)z});
    std::vector<std::vector<int>> corners(2);
    // Point i is at the bottom and n + i above it. The bottom face takes the corners backwards so
    // that its normal points down.
    for (int i = 0; i < n; i++) {
        corners[0].push_back(n + i);
        corners[1].push_back(n - 1 - i);
    }
    // With n = 4, wall 0 is 0, 1, 5, 4 and wall 3 wraps round to 3, 0, 4, 7.
    for (int i = 0; i < n; i++) corners.push_back({i, (i + 1) % n, n + (i + 1) % n, n + i});
    return build_polyhedron(m, points, corners, faces);
}

namespace {

// The bits of the index are the coordinates: bit 0 is x, bit 1 is y, bit 2 is z. Point 5 (binary
// 101) is therefore (1, 0, 1). The corner lists of the cubes below rely on this numbering.
std::vector<double> unit_cube_points()
{
    std::vector<double> p;
    for (int k = 0; k < 8; k++) p.insert(p.end(), {double(k & 1), double((k >> 1) & 1), double((k >> 2) & 1)});
    return p;
}

} // namespace

// Point 8 splits the edge from 0 to 1 into pieces of length 1 - d and d. Both faces along that
// edge, z = 0 and y = 0, must list point 8, otherwise one would use the whole edge and the other
// its pieces, and the shell would not close. d has to lie between 0 and 1.
int cube_with_short_edge(RepairModel& m, double d, std::vector<int>* faces)
{
    std::vector<double> p = unit_cube_points();
    p.insert(p.end(), {1 - d, 0, 0});
    return build_polyhedron(m, p, {{0, 2, 3, 1, 8}, {4, 5, 7, 6}, {0, 8, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}},
                            faces);
}

// Cuts off the edge x = 1, z = 1 by a flat strip at distance a along both neighbouring faces, so
// the strip is a times the square root of 2 wide. The strip is the last face. Corners 5 and 7, the
// ends of the edge cut away, appear in no face.
int chamfered_cube(RepairModel& m, double a, std::vector<int>* faces)
{
    std::vector<double> p = unit_cube_points();
    p.insert(p.end(), {1, 0, 1 - a, 1, 1, 1 - a, 1 - a, 0, 1, 1 - a, 1, 1});
    return build_polyhedron(m, p,
                            {{0, 2, 3, 1}, {4, 10, 11, 6}, {0, 1, 8, 10, 4}, {2, 6, 11, 9, 3}, {0, 4, 6, 2}, {1, 3, 9, 8},
                             {8, 9, 11, 10}},
                            faces);
}

// A unit cube whose top front edge is doubled: the top face uses the straight edge 4-5, the front
// face a string that dips by h in the middle, and a thin triangle between them closes the gap.
// Both edges join the same two vertices, which build_polyhedron would merge into one, so edges and
// loops are written out here.
int lens_cube(RepairModel& m, double h, std::vector<int>* faces)
{
    std::vector<double> p;
    for (int k = 0; k < 8; k++) p.insert(p.end(), {double(k & 1), double((k >> 1) & 1), double((k >> 2) & 1)});
    const double mid[3] = {.5, 0, 1 - h};
    int v[8];
    for (int k = 0; k < 8; k++) v[k] = m.add_vertex(p[3 * k], p[3 * k + 1], p[3 * k + 2]);
    auto line = [&](int a, int b) { return m.add_line_edge(v[a], v[b]); };
    const int e01 = line(0, 1), e23 = line(2, 3), e67 = line(6, 7), e45 = line(4, 5);
    const int e02 = line(0, 2), e13 = line(1, 3), e46 = line(4, 6), e57 = line(5, 7);
    const int e04 = line(0, 4), e15 = line(1, 5), e26 = line(2, 6), e37 = line(3, 7);
    const int bent = m.add_edge(GCO_STRING, make_string({0, 0, 1, mid[0], mid[1], mid[2], 1, 0, 1}), v[4], v[5]);
    auto plane = [&](std::vector<int> corners, bool with_mid) {
        std::vector<double> polygon;
        for (int c : corners) polygon.insert(polygon.end(), &p[3 * c], &p[3 * c] + 3);
        // The middle point goes in before the last corner, so the front polygon reads 0, 1, 5,
        // middle, 4 and stays in order round the face.
        if (with_mid) polygon.insert(polygon.end() - 3, mid, mid + 3);
        return add_polygon_plane(m, polygon);
    };
    std::vector<int> ids;
    ids.push_back(m.add_face(plane({0, 2, 3, 1}, false), {{{e02, 1}, {e23, 1}, {e13, -1}, {e01, -1}}}));
    ids.push_back(m.add_face(plane({4, 5, 7, 6}, false), {{{e45, 1}, {e57, 1}, {e67, -1}, {e46, -1}}}));
    ids.push_back(m.add_face(plane({2, 6, 7, 3}, false), {{{e26, 1}, {e67, 1}, {e37, -1}, {e23, -1}}}));
    ids.push_back(m.add_face(plane({0, 4, 6, 2}, false), {{{e04, 1}, {e46, 1}, {e26, -1}, {e02, -1}}}));
    ids.push_back(m.add_face(plane({1, 3, 7, 5}, false), {{{e13, 1}, {e37, 1}, {e57, -1}, {e15, -1}}}));
    // Front: 0 -> 1 -> 5, back along the string to 4, down to 0; the string's middle point is
    // the fourth corner of its plane's polygon.
    ids.push_back(m.add_face(plane({0, 1, 5, 4}, true), {{{e01, 1}, {e15, 1}, {bent, -1}, {e04, -1}}}));
    // Following the string from 4 to 5 and returning along the straight edge gives a normal along
    // -y, the same as the front face. The triangle has area h / 2.
    std::vector<double> lens_polygon = {0, 0, 1, mid[0], mid[1], mid[2], 1, 0, 1};
    ids.push_back(m.add_face(add_polygon_plane(m, lens_polygon), {{{bent, 1}, {e45, -1}}}));
    if (faces) *faces = ids;
    return m.add_solid(ids);
}

// Gives the corner indices of cube edge k, from 0 to 11. Example: k = 6 has axis 1 and rest 2, so
// o1 is 4 and o2 is 1; only o2 is taken, which gives a = 1 and b = 3, the edge along y at x = 1, z
// = 0.
void cube_edge_pair(int k, int* a, int* b)
{
    // Four edges along each axis: the axis bit clear at a, set at b.
    const int axis = k / 4, rest = k % 4;
    const int bit = 1 << axis;
    const int o1 = 1 << ((axis + 1) % 3), o2 = 1 << ((axis + 2) % 3);
    *a = ((rest & 1) ? o1 : 0) | ((rest & 2) ? o2 : 0);
    *b = *a | bit;
}

// Finds the edge in either direction, so the caller must work out the sense for itself. Corners
// that differ in more than one coordinate, such as 0 and 3, share no edge and give -1.
int cube_edge_between(const cube_ids& ids, int a, int b)
{
    for (int k = 0; k < 12; k++) {
        int p, q;
        cube_edge_pair(k, &p, &q);
        if ((p == a && q == b) || (p == b && q == a)) return ids.edges[k];
    }
    return -1;
}

// Builds an axis-parallel cube with one corner at the origin, on planes or on bilinear patches.
// Face f lies across axis f / 2, at 0 for even f and at size for odd f. With open set, face 5 (z =
// size) is left out, and the four edges round it are used by one face only.
cube_ids build_cube(RepairModel& m, double size, cube_surface_kind kind, bool open)
{
    cube_ids ids;
    for (int k = 0; k < 8; k++)
        ids.vertices[k] = m.add_vertex(size * (k & 1), size * ((k >> 1) & 1), size * ((k >> 2) & 1));
    for (int k = 0; k < 12; k++) {
        int a, b;
        cube_edge_pair(k, &a, &b);
        ids.edges[k] = m.add_line_edge(ids.vertices[a], ids.vertices[b]);
    }
    std::vector<int> face_list;
    for (int f = 0; f < 6; f++) {
        // Set before the skip below, so the face left out of an open cube reads as -1.
        ids.faces[f] = ids.surfaces[f] = -1;
        const int axis = f / 2, side = f % 2;
        if (open && f == 5) continue;
        // Axis, b and c follow each other cyclically, so b x c points along +axis. That is outward
        // on the far side; on the near side u and v are swapped to turn the normal round.
        const int b = (axis + 1) % 3, c = (axis + 2) % 3;
        double org[3] = {0, 0, 0}, ub[3] = {0, 0, 0}, uc[3] = {0, 0, 0}, normal[3] = {0, 0, 0};
        org[axis] = side * size;
        ub[b] = 1;
        uc[c] = 1;
        normal[axis] = side ? 1 : -1;
        // u, v directions whose cross product is the outward normal.
        const double* udir = side ? ub : uc;
        const double* vdir = side ? uc : ub;
        if (kind == CUBE_PLANES) {
            const double d = -(normal[0] * org[0] + normal[1] * org[1] + normal[2] * org[2]);
            ids.surfaces[f] = m.add(GCO_PLANE, create_plane(PLANE_FRAME, normal[0], normal[1], normal[2], d, org,
                                                            udir, vdir));
        } else {
            // Poles at the four corners, u running fastest, all with weight 1. The patch covers
            // the same square as the plane, but its u and v run from 0 to 1 and not from 0 to
            // size.
            std::vector<double> poles;
            for (int j = 0; j < 2; j++)
                for (int i = 0; i < 2; i++) {
                    for (int k = 0; k < 3; k++) poles.push_back(org[k] + size * (i * udir[k] + j * vdir[k]));
                    poles.push_back(1);
                }
            ids.surfaces[f] = m.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2, poles, {0, 1}, {0, 1}, 0));
        }
        // Corners counter-clockwise about the outward normal: (0,0), (1,0), (1,1), (0,1) in
        // (b, c) for the far side, reversed for the near side.
        int corners[4];
        const int cb = 1 << b, cc = 1 << c, ca = side ? (1 << axis) : 0;
        const int ring[4] = {0, cb, cb | cc, cc};
        // The near side starts at the same corner and runs the other way. For face 0 the ring is
        // 0, 2, 6, 4 and the corners become 0, 4, 6, 2.
        for (int k = 0; k < 4; k++) corners[k] = ca | ring[side ? k : (4 - k) % 4];
        std::vector<loop_use> loop;
        for (int k = 0; k < 4; k++) {
            const int p = corners[k], q = corners[(k + 1) % 4];
            // One of the twelve edges matches each pair of neighbouring corners, so the loop gets
            // four uses. The sense is 1 when the edge starts at the corner being left.
            for (int e = 0; e < 12; e++) {
                int a, bb;
                cube_edge_pair(e, &a, &bb);
                if ((a == p && bb == q) || (a == q && bb == p)) loop.push_back({ids.edges[e], a == p ? 1 : -1});
            }
        }
        ids.faces[f] = m.add_face(ids.surfaces[f], {loop});
        face_list.push_back(ids.faces[f]);
    }
    ids.solid = m.add_solid(face_list);
    // The record type has to agree with the missing face, so the header and the completeness flag
    // are changed after add_solid.
    if (open) {
        m.block.items[ids.solid].header->type = GCO_BREP_OPEN;
        m.record<brep>(ids.solid)->complet = 1;
    }
    return ids;
}

// Writes the block as text, one line for each entry, so that two states can be compared as
// strings. Vertices, edges, faces and solids show their contents. Other entries show only index,
// he_id, type and whether they have data, so a change inside a curve, a surface or a face's uv
// curves does not appear. Coordinates are printed with the stream's default six significant
// digits, which hides smaller moves.
std::string block_state(RepairModel& m)
{
    std::ostringstream out;
    for (int i = 0; i < m.block.count; i++) {
        const gco_data& e = m.block.items[i];
        const int type = e.header ? e.header->type : -1;
        out << i << ":" << e.he_id << "," << type << "," << (e.data != nullptr);
        if (!e.data) {
            out << "\n";
            continue;
        }
        if (type == GCO_VERTEX) {
            const vertex* v = (const vertex*)e.data;
            out << " v " << v->org[0] << " " << v->org[1] << " " << v->org[2] << " " << v->solid;
            for (int k = 0; k < v->ncurves; k++) out << " " << v->edgelist[k];
        } else if (type == GCO_EDGE) {
            const edge* d = (const edge*)e.data;
            out << " e " << d->curvid << " " << d->nface << " " << d->faceid[0] << " " << d->faceid[1] << " "
                << d->vertid[0] << " " << d->vertid[1];
        } else if (type == GCO_FACE) {
            const face* f = (const face*)e.data;
            out << " f " << f->solid << " " << f->surfid << " " << f->ndom;
            // edgeptr and direction hold the uses of all loops one after another, so their length
            // is the sum of nedges.
            int total = 0;
            for (int d = 0; d < f->ndom; d++) {
                out << " [" << f->nedges[d] << "]";
                total += f->nedges[d];
            }
            for (int k = 0; k < total; k++) out << " " << f->edgeptr[k] << "/" << f->direction[k];
        } else if (type == GCO_BREP_CLOSED || type == GCO_BREP_OPEN) {
            const brep* b = (const brep*)e.data;
            // Only the faces of the first shell are listed.
            out << " b " << b->nshells;
            for (int k = 0; k < b->nfaces[0]; k++) out << " " << b->faceid[k];
        }
        out << "\n";
    }
    return out.str();
}


// Gives a face one more loop consisting of a single use. The arrays have a fixed size, so a larger
// record is made and replaces the old one in the same entry; the face keeps its id. Pointers to
// the old record are dead afterwards and must be fetched again. The uv curves are not carried
// over, and an edge named by id does not have its own face list updated.
void add_one_use_domain(RepairModel& m, int face_id, int id, int direction)
{
    face* old = m.record<face>(face_id);
    int total = 0;
    for (int d = 0; d < old->ndom; d++) total += old->nedges[d];
    face* f = create_face(FACE_ARRAYS, old->solid, old->surfid, old->ndom + 1, total + 1, old->dirn);
    for (int d = 0; d < old->ndom; d++) f->nedges[d] = old->nedges[d];
    f->nedges[old->ndom] = 1;
    for (int k = 0; k < total; k++) {
        f->edgeptr[k] = old->edgeptr[k];
        f->direction[k] = old->direction[k];
    }
    f->edgeptr[total] = id;
    f->direction[total] = direction;
    free_face(&old);
    m.block.items[face_id].data = f;
}

static double shell_point_distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The shell checks of faces_form_closed_shell; with boundary given, edges used once are allowed
// (naming only the face that uses them) and collected there.
static testing::AssertionResult faces_form_shell(RepairModel& m, const std::vector<int>& faces, double tol,
                                                 bool senses_by_face_direction, std::vector<int>* boundary)
{
    // Collected over all faces first, because an edge can be judged only once its uses are all
    // known.
    std::map<int, std::vector<std::pair<int, int>>> uses;   // edge -> (face, sense)
    for (int f : faces) {
        if (!m.live(f) || m.type_of(f) != GCO_FACE) return testing::AssertionFailure() << "face " << f << " dead";
        const face* fr = m.face_of(f);
        if (!m.live(fr->surfid)) return testing::AssertionFailure() << "face " << f << " on a dead surface";
        int total = 0;
        for (int d = 0; d < fr->ndom; ++d) total += fr->nedges[d];
        // Uses with an id of 0 or below are skipped: they name no edge, so there is no neighbour
        // to match.
        for (int i = 0; i < total; ++i)
            if (fr->edgeptr[i] > 0)
                uses[fr->edgeptr[i]].push_back({f, fr->direction[i] * (senses_by_face_direction ? fr->dirn : 1)});
    }
    for (const auto& eu : uses) {
        const int e = eu.first;
        if (!m.live(e) || m.type_of(e) != GCO_EDGE) return testing::AssertionFailure() << "edge " << e << " dead";
        const edge* ed = m.edge_of(e);
        // Without boundary a single use falls through to the test for two uses and fails there.
        // That is the whole difference between the closed and the open check.
        if (boundary && eu.second.size() == 1) {
            if (ed->nface != 1 || ed->faceid[0] != eu.second[0].first)
                return testing::AssertionFailure() << "boundary edge " << e << " names other faces";
            boundary->push_back(e);
        } else {
            // Two uses must have senses that cancel, 1 and -1. Two uses in the same direction fail
            // as well as three uses, although the message gives only the number.
            if (eu.second.size() != 2 || eu.second[0].second + eu.second[1].second != 0)
                return testing::AssertionFailure() << "edge " << e << " used " << eu.second.size() << " times";
            // Compared without regard to order, since either face may be named first. A seam, used
            // twice by one face, must name that face twice.
            std::multiset<int> named{ed->faceid[0], ed->faceid[1]}, using_faces{eu.second[0].first, eu.second[1].first};
            if (ed->nface != 2 || named != using_faces)
                return testing::AssertionFailure() << "edge " << e << " names other faces";
        }
        // The curve's ends at its normalised ends (a string's extents run 0 .. 1 whatever its
        // number of points).
        double ends[6];
        const double ts[2] = {0, 1};
        if (!m.live(ed->curvid) || eval_gco_curve(m.entries(), ed->curvid, 2, ts, 1, ends) != 0)
            return testing::AssertionFailure() << "edge " << e << " curve not evaluated";
        // End k is compared with vertex k, so a curve running from the second vertex to the first
        // fails even though it touches both. A closed edge has its one vertex tested at both ends.
        for (int k = 0; k < 2; ++k) {
            const int v = ed->vertid[k];
            if (!m.live(v) || m.type_of(v) != GCO_VERTEX) return testing::AssertionFailure() << "edge " << e << " dead vertex";
            const vertex* vr = m.vertex_of(v);
            bool listed = false;
            for (int j = 0; j < vr->ncurves; ++j) listed = listed || vr->edgelist[j] == e;
            if (!listed) return testing::AssertionFailure() << "vertex " << v << " does not list edge " << e;
            if (shell_point_distance(vr->org, ends + 3 * k) > tol)
                return testing::AssertionFailure() << "edge " << e << " curve end " << k << " off its vertex";
        }
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult faces_form_closed_shell(RepairModel& m, const std::vector<int>& faces, double tol,
                                                 bool senses_by_face_direction)
{
    return faces_form_shell(m, faces, tol, senses_by_face_direction, nullptr);
}

// Accepts edges used once and reports them in ascending order of id. A closed shell passes too,
// with an empty list, so a test that needs an opening must look at the boundary. After a failure
// the list holds only the edges found before it.
testing::AssertionResult faces_form_open_shell(RepairModel& m, const std::vector<int>& faces, double tol,
                                               bool senses_by_face_direction, std::vector<int>* boundary)
{
    std::vector<int> found;
    // found is passed even when the caller wants no list, because a null pointer would turn this
    // into the closed check.
    testing::AssertionResult r = faces_form_shell(m, faces, tol, senses_by_face_direction, &found);
    if (boundary) *boundary = found;
    return r;
}


// A torus round the z axis made of one face, one vertex and two closed edges, each used once in
// each direction; the Euler count is 1 - 2 + 1 = 0. R must be greater than r for the tube to stay
// clear of the axis.
revolved_torus_ids build_revolved_torus(RepairModel& m, double R, double r)
{
    revolved_torus_ids ids;
    const double two_pi = 2 * PI;
    const double centre[3] = {R, 0, 0}, x_axis[3] = {1, 0, 0}, normal[3] = {0, -1, 0};
    // With x axis +x and normal -y the circle starts at (R + r, 0, 0), where the vertex is, and
    // turns towards +z. It is used again as the curve of the meridian edge after the generator is
    // freed, so this relies on the generator holding its own copy.
    conic* circle = make_arc(centre, r, 0, two_pi, x_axis, normal);
    generator* g = make_generator(GCO_CONIC, circle);
    string* axis = make_string({0, 0, 0, 0, 0, 1});
    ids.surface = m.add(GCO_SREVOLUTION, create_srevolution(1300, 0.0, two_pi, &axis, &g));
    free_string(&axis);
    free_generator(&g);
    ids.vertex = m.add_vertex(R + r, 0, 0);
    ids.meridian = m.add_edge(GCO_CONIC, circle, ids.vertex, ids.vertex);
    const double origin[3] = {0, 0, 0};
    ids.parallel = m.add_edge(GCO_CONIC, make_arc(origin, R + r, 0, two_pi), ids.vertex, ids.vertex);
    ids.face = m.add_face(ids.surface, {{{ids.meridian, 1}, {ids.parallel, 1}, {ids.meridian, -1}, {ids.parallel, -1}}});
    face* f = m.face_of(ids.face);
    f->dirn = -1;   // the surface's normal (u along the generator, v round z) points inward
    // Corners of the uv square in the order of the loop, the first repeated to close it. Each line
    // runs the way the loop goes and not the way the edge does: the second use of the meridian
    // goes from u = 2 pi back to 0, at v = 2 pi.
    const double uv[5][2] = {{0, 0}, {two_pi, 0}, {two_pi, two_pi}, {0, two_pi}, {0, 0}};
    for (int k = 0; k < 4; ++k) {
        pcurve* c = nullptr;
        f->curvelist[k] = create_uv_line_pcurve(uv[k][0], uv[k][1], uv[k + 1][0], uv[k + 1][1], &c);
    }
    ids.solid = m.add_solid({ids.face});
    return ids;
}

// A cylinder from z = 0 to z = h whose side is one revolved face closed by a seam, with two flat
// caps. It has 2 vertices, 3 edges and 3 faces, so the Euler count is 2.
capped_cylinder_ids build_capped_revolved_cylinder(RepairModel& m, double r, double h)
{
    capped_cylinder_ids ids;
    const double two_pi = 2 * PI;
    string* line = make_string({r, 0, 0, r, 0, h});
    generator* g = make_generator(GCO_STRING, line);
    free_string(&line);
    string* axis = make_string({0, 0, 0, 0, 0, 1});
    ids.side_surface = m.add(GCO_SREVOLUTION, create_srevolution(1300, 0.0, two_pi, &axis, &g));
    free_string(&axis);
    free_generator(&g);
    ids.bottom_vertex = m.add_vertex(r, 0, 0);
    ids.top_vertex = m.add_vertex(r, 0, h);
    const double low[3] = {0, 0, 0}, high[3] = {0, 0, h};
    ids.bottom_circle = m.add_edge(GCO_CONIC, make_arc(low, r, 0, two_pi), ids.bottom_vertex, ids.bottom_vertex);
    ids.top_circle = m.add_edge(GCO_CONIC, make_arc(high, r, 0, two_pi), ids.top_vertex, ids.top_vertex);
    ids.seam = m.add_line_edge(ids.bottom_vertex, ids.top_vertex);
    ids.side = m.add_face(ids.side_surface, {{{ids.bottom_circle, 1}, {ids.seam, 1}, {ids.top_circle, -1}, {ids.seam, -1}}});
    face* f = m.face_of(ids.side);
    // The surface's normal (u up the generator, v round z) points inward: the side runs
    // against it, its loop clockwise in (u, v).
    f->dirn = -1;
    // u runs from 0 to 1 up the generator and v round the axis. The seam lies on both v = 2 pi,
    // where it goes up, and v = 0, where it comes down, so its two uses have different uv lines.
    const double uv[5][2] = {{0, 0}, {0, two_pi}, {1, two_pi}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k) {
        pcurve* c = nullptr;
        f->curvelist[k] = create_uv_line_pcurve(uv[k][0], uv[k][1], uv[k + 1][0], uv[k + 1][1], &c);
    }
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, minus_y[3] = {0, -1, 0};
    // The bottom's v direction is -y so that u x v gives the downward normal. Its circle is used
    // with sense -1, which is counter-clockwise about that normal and opposite to its use on the
    // side.
    const int bottom_plane = m.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, -1.0, 0.0, low, x, minus_y));
    const int top_plane = m.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, -h, high, x, y));
    ids.bottom = m.add_face(bottom_plane, {{{ids.bottom_circle, -1}}});
    ids.top = m.add_face(top_plane, {{{ids.top_circle, 1}}});
    ids.solid = m.add_solid({ids.side, ids.bottom, ids.top});
    make_face_curvelist(m.entries(), ids.bottom);
    make_face_curvelist(m.entries(), ids.top);
    return ids;
}

// A sphere of one face, bounded by a single half circle from the south to the north pole that is
// used up and down as a seam. The Euler count is 2 - 1 + 1 = 2.
revolved_sphere_ids build_revolved_sphere(RepairModel& m, double r)
{
    revolved_sphere_ids ids;
    const double two_pi = 2 * PI, half = PI / 2;
    const double origin[3] = {0, 0, 0}, x_axis[3] = {1, 0, 0}, normal[3] = {0, -1, 0};
    conic* arc = make_arc(origin, r, -half, half, x_axis, normal);
    generator* g = make_generator(GCO_CONIC, arc);
    string* axis = make_string({0, 0, 0, 0, 0, 1});
    ids.surface = m.add(GCO_SREVOLUTION, create_srevolution(1300, 0.0, two_pi, &axis, &g));
    free_string(&axis);
    free_generator(&g);
    ids.south = m.add_vertex(0, 0, -r);
    ids.north = m.add_vertex(0, 0, r);
    ids.meridian = m.add_edge(GCO_CONIC, arc, ids.south, ids.north);
    // At the poles a whole side of the uv rectangle is one point, so the loop holds the negated
    // vertex id instead of an edge. Without these two uses the uv curves would not join up between
    // v = 0 and v = 2 pi.
    ids.face = m.add_face(ids.surface, {{{ids.meridian, 1}, {-ids.north, 1}, {ids.meridian, -1}, {-ids.south, 1}}});
    face* f = m.face_of(ids.face);
    f->dirn = -1;
    const double uv[5][2] = {{-half, 0}, {half, 0}, {half, two_pi}, {-half, two_pi}, {-half, 0}};
    for (int k = 0; k < 4; ++k) {
        pcurve* c = nullptr;
        f->curvelist[k] = create_uv_line_pcurve(uv[k][0], uv[k][1], uv[k + 1][0], uv[k + 1][1], &c);
    }
    ids.solid = m.add_solid({ids.face});
    return ids;
}

// Turns the plane of cube face f by the angle a about the line through the face's centre along u,
// leaving vertices and edges where they are. The two sides parallel to u then lie size / 2 *
// sin(a) off the plane, one on each side of it: about .05 for size 10 and a = .01. The cube must
// have been built with CUBE_PLANES and the same size.
void tilt_face_plane(RepairModel& m, const cube_ids& ids, int f, double size, double a)
{
    plane* p = m.record<plane>(ids.surfaces[f]);
    const double n[3] = {p->a, p->b, p->c};
    for (int k = 0; k < 3; k++) p->org[k] += size / 2 * (p->uvec[k] + p->vvec[k]);
    // Both vectors are worked out from the old normal and the old v before either is stored; the
    // frame stays perpendicular and of unit length.
    double nn[3], vv[3];
    for (int k = 0; k < 3; k++) {
        nn[k] = std::cos(a) * n[k] + std::sin(a) * p->vvec[k];
        vv[k] = std::cos(a) * p->vvec[k] - std::sin(a) * n[k];
    }
    p->a = nn[0];
    p->b = nn[1];
    p->c = nn[2];
    for (int k = 0; k < 3; k++) p->vvec[k] = vv[k];
    // Taken while the origin is still at the face's centre, the point that the turn leaves fixed.
    // Moving the origin back afterwards follows the tilted directions, so it stays on the plane
    // and d remains right.
    p->d = -(nn[0] * p->org[0] + nn[1] * p->org[1] + nn[2] * p->org[2]);
    for (int k = 0; k < 3; k++) p->org[k] -= size / 2 * (p->uvec[k] + p->vvec[k]);
}

psurface_cone_ids build_psurface_cone(RepairModel& m, double r, double h, cone_apex_kind apex, double short_length)
{
    psurface_cone_ids ids;
    ids.apex = m.add_vertex(0, 0, h);
    ids.base_vertex[0] = m.add_vertex(r, 0, 0);
    ids.base_vertex[1] = m.add_vertex(-r, 0, 0);
    const double origin[3] = {0, 0, 0};
    for (int k = 0; k < 2; k++)
        ids.arc[k] = m.add_edge(GCO_CONIC, make_arc(origin, r, k * PI, (k + 1) * PI), ids.base_vertex[k],
                                ids.base_vertex[1 - k]);
    ids.line[0] = m.add_line_edge(ids.base_vertex[0], ids.apex);
    // The share of the slant line below the cut vertex (v of the cut on the halves).
    double cut_v = 1;
    if (apex == CONE_APEX_SHORT_EDGE) {
        // v is proportional to the distance along the slant, so the cut has the same v on both
        // halves. With r = 10, h = 20 and a short edge of .01 the slant is about 22.36, cut_v
        // about .99955 and the cut vertex about (-.0045, 0, 19.991).
        cut_v = 1 - short_length / std::sqrt(r * r + h * h);
        ids.cut_vertex = m.add_vertex(-r * (1 - cut_v), 0, h * cut_v);
        ids.line[1] = m.add_line_edge(ids.base_vertex[1], ids.cut_vertex);
        ids.apex_edge = m.add_line_edge(ids.cut_vertex, ids.apex);
    } else {
        ids.line[1] = m.add_line_edge(ids.base_vertex[1], ids.apex);
        if (apex == CONE_APEX_ZERO_EDGE)
            ids.apex_edge = m.add_edge(GCO_STRING, make_string({0, 0, h, 0, 0, h}), ids.apex, ids.apex);
    }
    // Two quarter circles from angle 0 (poles x, y, weight; stored knots 0 0 1 1 2 2).
    const double w = std::sqrt(.5);
    // The corner poles at weight sqrt(.5) make each quadratic piece an exact quarter circle. The
    // coordinates are stored as they are, not multiplied by the weight.
    const double quarter[5][3] = {{1, 0, 1}, {1, 1, w}, {0, 1, 1}, {-1, 1, w}, {-1, 0, 1}};
    for (int k = 0; k < 2; k++) {
        const double turn = k ? -1 : 1;   // half 1 starts at angle pi
        std::vector<double> poles;
        for (int i = 0; i < 5; i++)
            poles.insert(poles.end(), {turn * r * quarter[i][0], turn * r * quarter[i][1], 0.0, quarter[i][2]});
        // The upper row repeats the apex with the weights of the lower row. The side v = 1 thus
        // shrinks to a point, and with equal weights the lines of constant u are straight and
        // evenly spaced in v.
        for (int i = 0; i < 5; i++) poles.insert(poles.end(), {0.0, 0.0, h, quarter[i][2]});
        ids.half_surface[k] = m.add(GCO_PSURFACE, make_psurface('n', 2, 1, 5, 2, poles, {0, 0, 1, 1, 2, 2}, {0, 1}, 1));
        // The loop with the uv corners each use starts at.
        std::vector<loop_use> loop = {{ids.arc[k], 1}};
        // starts must grow in step with loop, since entry j becomes the start of uv curve j and
        // the end of the one before it.
        std::vector<std::array<double, 2>> starts = {{0, 0}};
        // Up the u = 2 side along slant line 1 - k, the short edge above the cut on half 0.
        if (apex == CONE_APEX_SHORT_EDGE && k == 0) {
            loop.push_back({ids.line[1], 1});
            starts.push_back({2, 0});
            loop.push_back({ids.apex_edge, 1});
            starts.push_back({2, cut_v});
        } else {
            loop.push_back({ids.line[1 - k], 1});
            starts.push_back({2, 0});
        }
        // The side v = 1 needs a use of its own to lead from u = 2 back to u = 0. The zero-length
        // edge takes opposite senses on the two halves so that its uses cancel like those of other
        // edges; otherwise id 0 marks a side without an edge.
        if (apex == CONE_APEX_ZERO_EDGE) loop.push_back({ids.apex_edge, k ? -1 : 1});
        else loop.push_back({0, 1});
        starts.push_back({2, 1});
        // Down the u = 0 side along slant line k, the short edge first on half 1.
        if (apex == CONE_APEX_SHORT_EDGE && k == 1) {
            loop.push_back({ids.apex_edge, -1});
            starts.push_back({0, 1});
            loop.push_back({ids.line[1], -1});
            starts.push_back({0, cut_v});
        } else {
            loop.push_back({ids.line[k], -1});
            starts.push_back({0, 1});
        }
        ids.half[k] = m.add_face(ids.half_surface[k], {loop});
        face* f = m.face_of(ids.half[k]);
        for (size_t j = 0; j < starts.size(); j++) {
            const std::array<double, 2>& a = starts[j];
            // The last curve wraps round to (0, 0), which closes the loop in uv.
            const std::array<double, 2>& b = starts[(j + 1) % starts.size()];
            pcurve* c = nullptr;
            f->curvelist[j] = create_uv_line_pcurve(a[0], a[1], b[0], b[1], &c);
        }
    }
    const double x[3] = {1, 0, 0}, minus_y[3] = {0, -1, 0};
    ids.base_plane = m.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, -1.0, 0.0, origin, x, minus_y));
    ids.base = m.add_face(ids.base_plane, {{{ids.arc[0], -1}, {ids.arc[1], -1}}});
    ids.solid = m.add_solid({ids.half[0], ids.half[1], ids.base});
    make_face_curvelist(m.entries(), ids.base);
    return ids;
}

// Vertices minus edges plus faces, counting shared entities once and including vertices named only
// by a negated id. A closed shell like a sphere gives 2 when each face has one loop; each further
// loop in a face raises the result by 1. The cone with CONE_APEX_ZERO_EDGE gives 3 - 5 + 3 = 1,
// because its extra edge brings no extra vertex.
int faces_euler_characteristic(RepairModel& m, const std::vector<int>& faces)
{
    std::set<int> vertices, edges;
    for (int f : faces) {
        const face* fr = m.face_of(f);
        int total = 0;
        for (int d = 0; d < fr->ndom; ++d) total += fr->nedges[d];
        for (int i = 0; i < total; ++i) {
            const int id = fr->edgeptr[i];
            if (id < 0) vertices.insert(-id);
            if (id <= 0) continue;
            edges.insert(id);
            vertices.insert(m.edge_of(id)->vertid[0]);
            vertices.insert(m.edge_of(id)->vertid[1]);
        }
    }
    return (int)vertices.size() - (int)edges.size() + (int)faces.size();
}

// Returns -1 both when the attribute is absent and when its value cannot be read, so a stored -1
// cannot be told from a missing one.
double first_double_attribute(RepairModel& m, int id, int key)
{
    int at = -1, n = 1;
    double v = -1;
    if (find_attribute(m.entries(), id, key, &at) != 0 || get_double_attribute_values(m.entries(), id, at, &n, &v) != 0)
        return -1;
    return v;
}
