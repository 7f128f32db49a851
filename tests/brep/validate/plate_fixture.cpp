/*
 * Builds box-shaped plates, plain or with a polygonal hole, blind hole or boss, as solids of
 * planar faces and straight edges, and computes reference values for them. Vertices are added
 * first; each face is then made from loops of vertex ids, which are turned to suit its outward
 * direction, and neighbouring faces get their common edge through a map keyed by vertex pair. The
 * solid and the face curve lists come last, once all the faces exist. The volume function reads
 * the finished records back and relies on the loop directions set here.
 */
#include "brep/validate/plate_fixture.h"

#include "brep/validate/face_curvelist.h"
#include "model/curve_records.h"
#include "model/surface_records.h"

#include <algorithm>
#include <cmath>

// An empty entry takes id 0, so real entities have positive ids; the volume walk below treats an
// edge id of 0 or less as no edge.
PlateModel::PlateModel() { add(0, nullptr); }

// Returns the model to its freshly built state. The edge map must go with the block: its vertex
// ids will be handed out again, and an old pair would then return the id of an edge that no longer
// exists.
void PlateModel::clear()
{
    free_gco_block(&block);
    block = gco_block{nullptr, 0, 0, 32};
    edges_.clear();
    add(0, nullptr);
}

// Returns the one edge between two vertices, making it on first request. The key is ordered, so
// both faces beside an edge find the same one whichever way they run along it, and the edge always
// goes from the lower vertex id to the higher.
int PlateModel::edge_between(int a, int b)
{
    const std::pair<int, int> key(std::min(a, b), std::max(a, b));
    auto found = edges_.find(key);
    if (found != edges_.end()) return found->second;
    const double* p = vertex_of(key.first)->org;
    const double* q = vertex_of(key.second)->org;
    const double xyz[6] = {p[0], p[1], p[2], q[0], q[1], q[2]};
    string* s = create_string(STRING_OP_ARRAY, 2, xyz, 304);
    const int id = add_edge(GCO_STRING, s, key.first, key.second);
    edges_[key] = id;
    return id;
}

// Newell's sum over the loop's sides, which also holds for concave loops. The result is not a unit
// vector: its length is twice the loop's area, so the unit square run anticlockwise in z = 0 gives
// (0, 0, 2).
static void loop_normal(SolidBlock& m, const std::vector<int>& loop, double* n)
{
    n[0] = n[1] = n[2] = 0.0;
    for (size_t k = 0; k < loop.size(); k++) {
        const double* p = m.vertex_of(loop[k])->org;
        const double* q = m.vertex_of(loop[(k + 1) % loop.size()])->org;
        n[0] += (p[1] - q[1]) * (p[2] + q[2]);
        n[1] += (p[2] - q[2]) * (p[0] + q[0]);
        n[2] += (p[0] - q[0]) * (p[1] + q[1]);
    }
}

// Makes a planar face from an outer loop, which must come first, and any hole loops. Callers may
// list a loop in either direction, since the copies taken here are reversed as needed. The outward
// vector must be perpendicular to the loops and not zero, but need not have unit length.
int PlateModel::polygon_face(std::vector<std::vector<int>> loops, const double* outward)
{
    for (size_t l = 0; l < loops.size(); l++) {
        double n[3];
        loop_normal(*this, loops[l], n);
        const double along = n[0] * outward[0] + n[1] * outward[1] + n[2] * outward[2];
        // Seen from outside, the outer loop must run anticlockwise and holes clockwise. The two
        // faces at an edge then run along it in opposite directions, and holes subtract in the
        // volume sum.
        if ((l == 0) != (along > 0.0)) std::reverse(loops[l].begin(), loops[l].end());
    }
    const double length = std::sqrt(outward[0] * outward[0] + outward[1] * outward[1] + outward[2] * outward[2]);
    const double n[3] = {outward[0] / length, outward[1] / length, outward[2] / length};
    // The plane's frame starts at the first vertex, with u along the first side and v = n x u. The
    // first two vertices must therefore be at different places, or the division by the length
    // fails. The loops are already turned, so this is the side as the face runs it.
    const double* p0 = vertex_of(loops[0][0])->org;
    const double* p1 = vertex_of(loops[0][1])->org;
    double u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& c : u) c /= ul;
    const double v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
    const double org[3] = {p0[0], p0[1], p0[2]};
    // Chosen so that n . x + d = 0 on the plane: a top face at height h with normal (0, 0, 1) gets
    // d = -h.
    const double d = -(n[0] * org[0] + n[1] * org[1] + n[2] * org[2]);
    const int surface = add(GCO_PLANE, create_plane(PLANE_FRAME, n[0], n[1], n[2], d, org, u, v));
    std::vector<std::vector<loop_use>> uses;
    for (const std::vector<int>& loop : loops) {
        std::vector<loop_use> domain;
        for (size_t k = 0; k < loop.size(); k++) {
            const int a = loop[k], b = loop[(k + 1) % loop.size()];
            const int e = edge_between(a, b);
            // Edges are stored from the lower vertex id to the higher, so a side from vertex 5 to
            // vertex 3 uses its edge with direction -1.
            domain.push_back({e, edge_of(e)->vertid[0] == a ? 1 : -1});
        }
        uses.push_back(domain);
    }
    return add_face(surface, uses);
}

// Adds the corners and rings, then the faces, then the solid. With a feature, sides must be at
// least 3 for the ring to enclose an area. A blind hole with 4 sides gives 6 + 4 + 1 = 11 faces.
plate_ids PlateModel::build_plate(plate_feature feature, int sides)
{
    plate_ids ids;
    // Indexed by x, y and z side, taken from the bits of k: k = 5 is the corner at full width,
    // zero depth and full height.
    int corner[2][2][2];
    for (int k = 0; k < 8; k++)
        corner[k & 1][(k >> 1) & 1][(k >> 2) & 1] =
            add_vertex(PLATE_WIDTH * (k & 1), PLATE_DEPTH * ((k >> 1) & 1), PLATE_HEIGHT * ((k >> 2) & 1));
    std::vector<int> low_ring;
    const double cx = PLATE_WIDTH / 2, cy = PLATE_DEPTH / 2;
    // The far end of the feature: below the top for a blind hole, on the bottom face for a through
    // hole, above the top for a boss.
    double ring_z = PLATE_HEIGHT - PLATE_FEATURE_DEPTH;
    if (feature == PLATE_THROUGH_HOLE) ring_z = 0.0;
    if (feature == PLATE_BOSS) ring_z = PLATE_HEIGHT + PLATE_FEATURE_DEPTH;
    for (int i = 0; feature != PLATE_PLAIN && i < sides; i++) {
        const double a = 2.0 * M_PI * i / sides + 0.1;
        const double x = cx + PLATE_FEATURE_RADIUS * std::cos(a), y = cy + PLATE_FEATURE_RADIUS * std::sin(a);
        ids.top_ring.push_back(add_vertex(x, y, PLATE_HEIGHT));
        low_ring.push_back(add_vertex(x, y, ring_z));
    }
    const double down[3] = {0, 0, -1}, up[3] = {0, 0, 1};
    // This order is anticlockwise from above, so polygon_face reverses it for the downward normal.
    std::vector<std::vector<int>> bottom_loops = {
        {corner[0][0][0], corner[1][0][0], corner[1][1][0], corner[0][1][0]}};
    if (feature == PLATE_THROUGH_HOLE) bottom_loops.push_back(low_ring);
    std::vector<std::vector<int>> top_loops = {{corner[0][0][1], corner[1][0][1], corner[1][1][1], corner[0][1][1]}};
    if (feature != PLATE_PLAIN) top_loops.push_back(ids.top_ring);
    std::vector<int> faces;
    ids.bottom = polygon_face(bottom_loops, down);
    ids.top = polygon_face(top_loops, up);
    faces = {ids.bottom, ids.top};
    for (int axis = 0; axis < 2; axis++)
        for (int side = 0; side < 2; side++) {
            double outward[3] = {0, 0, 0};
            outward[axis] = side ? 1 : -1;
            std::vector<int> loop;
            for (int k = 0; k < 4; k++) {
                // The four steps give (0,0), (1,0), (1,1), (0,1) in the side's own axes, a closed
                // walk round the rectangle with no crossing.
                const int o = (k == 1 || k == 2) ? 1 : 0, z = k >= 2 ? 1 : 0;
                loop.push_back(axis == 0 ? corner[side][o][z] : corner[o][side][z]);
            }
            faces.push_back(polygon_face({loop}, outward));
        }
    for (int i = 0; feature != PLATE_PLAIN && i < sides; i++) {
        const int j = (i + 1) % sides;
        const double* p = vertex_of(ids.top_ring[i])->org;
        const double* q = vertex_of(ids.top_ring[j])->org;
        // Hole walls face the axis (the void); the boss's face away from it.
        const double sense = feature == PLATE_BOSS ? 1.0 : -1.0;
        // The vector from the axis to the middle of the ring side is perpendicular to that side in
        // a regular polygon, so it serves as the wall's normal direction.
        const double outward[3] = {sense * (0.5 * (p[0] + q[0]) - cx), sense * (0.5 * (p[1] + q[1]) - cy), 0.0};
        ids.walls.push_back(polygon_face({{ids.top_ring[i], ids.top_ring[j], low_ring[j], low_ring[i]}}, outward));
        faces.push_back(ids.walls.back());
    }
    // The floor closes the far ring, as the bottom of a blind hole or the lid of a boss; both face
    // up. A through hole needs none, as its far ring is a loop of the bottom face.
    if (feature == PLATE_BLIND_HOLE || feature == PLATE_BOSS) {
        ids.floor = polygon_face({low_ring}, up);
        faces.push_back(ids.floor);
    }
    ids.solid = add_solid(faces);
    for (int f : faces) make_face_curvelist(entries(), f);
    return ids;
}

// Area of the regular polygon with its corners on the feature radius, made of triangles about the
// centre: 4 sides give 2 r^2. Times the feature depth, it is the volume a blind hole removes or a
// boss adds.
double plate_feature_area(int sides)
{
    return 0.5 * sides * PLATE_FEATURE_RADIUS * PLATE_FEATURE_RADIUS * std::sin(2.0 * M_PI / sides);
}

// Sums signed tetrahedra from the origin over every face loop, positive when the faces point
// outward. Only edge end points are read, so the result is exact for straight edges and planar
// faces.
double polygon_solid_volume(gco_data* items, int solid_id)
{
    const brep* solid = static_cast<const brep*>(items[solid_id].data);
    int total = 0;
    // The face ids of all shells lie one after another in faceid, so one running total covers
    // them.
    for (int s = 0; s < solid->nshells; s++) total += solid->nfaces[s];
    double six_volume = 0.0;
    for (int k = 0; k < total; k++) {
        const face* f = static_cast<const face*>(items[solid->faceid[k]].data);
        int first = 0;
        for (int d = 0; d < f->ndom; d++) {
            std::vector<const double*> points;
            for (int u = first; u < first + f->nedges[d]; u++) {
                if (f->edgeptr[u] <= 0) continue;
                const edge* e = static_cast<const edge*>(items[f->edgeptr[u]].data);
                // Each use gives the vertex it starts from, so the points follow the loop and keep
                // the direction that sets the sign.
                const int v = f->direction[u] > 0 ? e->vertid[0] : e->vertid[1];
                points.push_back(static_cast<const vertex*>(items[v].data)->org);
            }
            // Fans the loop into triangles from its first point. Signed terms keep this right for
            // concave loops, and a loop of fewer than three points adds nothing.
            for (size_t i = 1; i + 1 < points.size(); i++) {
                const double *a = points[0], *b = points[i], *c = points[i + 1];
                six_volume += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                              a[2] * (b[0] * c[1] - b[1] * c[0]);
            }
            first += f->nedges[d];
        }
    }
    return six_volume / 6.0;
}
