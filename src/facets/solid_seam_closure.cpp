// The seam closure of a facetted solid: coincident corners welded, facets collapsed by the
// weld removed, and the boundary points of each face inserted into the open facet edges of
// its neighbours, so that a closed solid's facets share every edge.
#include "facets/solid_seam_closure.h"

#include "facets/face_facets.h"
#include "geom/eval/base/surface_eval.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Smallest |cos| between an open facet edge and a boundary edge at a point inserted into it:
// the two sides of one model edge run along it, within the turn of a chord.
const double SEAM_MIN_ALIGNMENT = 0.5;

// Points closer than this fraction of the weld tolerance are one point wherever they lie.
const double SEAM_COINCIDENCE_FRACTION = 1e-3;

// Rounds of welding and insertion on the edges still open.
const int SEAM_ROUNDS = 4;

// Points of one model edge, or of an edge and its end, are welded within this fraction of
// the edge's extent at most: an edge shorter than the weld tolerance (a face narrower than
// it) keeps its ends and its points apart.
const double SEAM_EDGE_WELD_FRACTION = 0.1;

// An edge shorter than this fraction of the weld tolerance is a sliver no facet shows: its
// points are welded as any others.
const double SEAM_SLIVER_EDGE_FRACTION = 0.1;

// Longest loop of open edges filled as a crack.
const int SEAM_FILL_MAX_EDGES = 64;

// Most facets of one face in a pillow of seam facets.
const int SEAM_PILLOW_MAX_FACETS = 32;

struct seam_cell {
    int64_t x, y, z;
    bool operator==(const seam_cell& o) const { return x == o.x && y == o.y && z == o.z; }
};

// The points of a solid filed by cell of a cubic grid: an open-addressed table of the cells
// in use (a power of two of slots, at most half full), each holding its points as a list in
// the order they were added. A solid's seams give some hundred thousand points and every
// lookup tries 27 cells, most of them empty: a miss must cost a probe, not an allocation.
struct seam_grid {
    std::vector<seam_cell> cells;
    std::vector<int> first, last;   // per slot: the cell's first and last point, -1 when free
    std::vector<int> next;          // per point: the next point of its cell, -1 at the end
    size_t mask = 0;
};

// An empty grid for up to max_points points with indices below npoints.
void init_seam_grid(seam_grid& g, int npoints, int max_points)
{
    size_t slots = 16;
    while (slots < 2 * static_cast<size_t>(std::max(max_points, 0))) slots *= 2;
    g.cells.assign(slots, seam_cell{0, 0, 0});
    g.first.assign(slots, -1);
    g.last.assign(slots, -1);
    g.next.assign(static_cast<size_t>(std::max(npoints, 0)), -1);
    g.mask = slots - 1;
}

// The slot of cell c: the one holding it, or the free slot where it would go.
size_t seam_grid_slot(const seam_grid& g, const seam_cell& c)
{
    uint64_t h = static_cast<uint64_t>(c.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(c.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(c.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    h ^= h >> 29;
    size_t s = static_cast<size_t>(h) & g.mask;
    while (g.first[s] >= 0 && !(g.cells[s] == c)) s = (s + 1) & g.mask;
    return s;
}

void add_to_seam_grid(seam_grid& g, const seam_cell& c, int p)
{
    const size_t s = seam_grid_slot(g, c);
    if (g.first[s] < 0) {
        g.cells[s] = c;
        g.first[s] = p;
    } else {
        g.next[g.last[s]] = p;
    }
    g.last[s] = p;
}

seam_cell seam_cell_of(const double* p, double size)
{
    return {static_cast<int64_t>(std::floor(p[0] / size)), static_cast<int64_t>(std::floor(p[1] / size)),
            static_cast<int64_t>(std::floor(p[2] / size))};
}

// Calls visit(q) for every point q stored in cell c, in the order they were added.
template <typename Visit>
void visit_seam_cell(const seam_grid& g, const seam_cell& c, Visit visit)
{
    for (int q = g.first[seam_grid_slot(g, c)]; q >= 0; q = g.next[q]) visit(q);
}

// Calls visit(q) for every point q stored in the 27 cells around p's cell.
template <typename Visit>
void visit_seam_neighbours(const seam_grid& grid, const double* p, double size, Visit visit)
{
    const seam_cell c = seam_cell_of(p, size);
    for (int64_t dx = -1; dx <= 1; ++dx)
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dz = -1; dz <= 1; ++dz) visit_seam_cell(grid, {c.x + dx, c.y + dy, c.z + dz}, visit);
}

double seam_distance(const double* a, const double* b)
{
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Where in the model the points lie: per point its edge code and vertex (as
// close_ogl_solid_seams takes them), and the pairs of a vertex and an edge that ends there.
// A point at a vertex carries only the edge whose use starts there; the other edges of the
// vertex are learnt from the faces' boundaries, where the vertex point lies next to their
// points.
struct seam_point_tags {
    std::vector<int32_t> edge, vertex;
    std::unordered_set<int64_t> vertex_edges;
    std::unordered_map<int32_t, double> edge_extent;   // model edge -> diagonal of its points' box
};

int64_t seam_vertex_edge_key(int32_t vertex, int32_t edge)
{
    return (static_cast<int64_t>(vertex) << 32) | static_cast<uint32_t>(edge);
}

// The model edge a point lies on (at a vertex, the edge whose use starts there), -1 when
// none is known.
int32_t seam_edge_of(const std::vector<int32_t>& point_edge, int p)
{
    const int32_t code = point_edge[p];
    return code <= -2 ? -2 - code : code;
}

// The extent of each model edge: the diagonal of the box of the points tagged with it.
void measure_seam_edges(const ogl_fsurf* r, seam_point_tags& tags)
{
    std::unordered_map<int32_t, std::array<double, 6>> boxes;
    for (int p = 0; p < r->npoints; ++p) {
        const int32_t e = seam_edge_of(tags.edge, p);
        if (e < 0) continue;
        const double* P = r->points + 3 * p;
        auto found = boxes.find(e);
        if (found == boxes.end()) {
            boxes[e] = {P[0], P[1], P[2], P[0], P[1], P[2]};
            continue;
        }
        std::array<double, 6>& b = found->second;
        for (int k = 0; k < 3; ++k) {
            b[k] = std::min(b[k], P[k]);
            b[3 + k] = std::max(b[3 + k], P[k]);
        }
    }
    for (const auto& box : boxes) {
        const std::array<double, 6>& b = box.second;
        const double low[3] = {b[0], b[1], b[2]};
        tags.edge_extent[box.first] = seam_distance(low, b.data() + 3);
    }
}

// The weld tolerance of a point's own model edge: weld_tol, at most the fraction of the
// edge's extent.
double seam_edge_weld_tol(const seam_point_tags& tags, int32_t e, double weld_tol)
{
    if (e < 0) return weld_tol;
    const auto found = tags.edge_extent.find(e);
    if (found == tags.edge_extent.end() || found->second < SEAM_SLIVER_EDGE_FRACTION * weld_tol) return weld_tol;
    return std::min(weld_tol, SEAM_EDGE_WELD_FRACTION * found->second);
}

// Whether point p lies at a vertex and edge e (known) does not end there: then no point of e
// away from the vertex belongs to p. Where two edges leave a vertex at a small angle (a
// thread running out into a plane), the points of the one lie within the tolerances of the
// other's vertex.
bool seam_vertex_off_edge(const seam_point_tags& tags, int p, int32_t e)
{
    const int32_t v = tags.vertex[p];
    return v >= 0 && e >= 0 && seam_edge_of(tags.edge, p) != e && tags.vertex_edges.count(seam_vertex_edge_key(v, e)) == 0;
}

// Whether two boundary points may be made one: two points at vertices of the model only at
// one vertex; a point at a vertex and one on an edge only when the edge ends at the vertex;
// otherwise not two points known to lie on two different edges of the model (a point not
// known may join any). Two edges run within the weld tolerance of each other along a face
// narrower than it; their points are not one.
bool seam_points_may_weld(const seam_point_tags& tags, int p, int q)
{
    if (tags.vertex[p] >= 0 && tags.vertex[q] >= 0) return tags.vertex[p] == tags.vertex[q];
    const int32_t a = tags.edge[p], b = tags.edge[q];
    if (seam_vertex_off_edge(tags, p, b) || seam_vertex_off_edge(tags, q, a)) return false;
    return a < 0 || b < 0 || a == b;
}

// Welds points into representatives: each point, in order, joins the nearest representative
// within weld_tol (and takes its position) or becomes one. Only the points marked in `take`
// (all from first_point when it is empty) are welded; `rep` gives every point its
// representative (itself when it is one or was not taken) and is updated in place. Joining a
// representative, never a chain, keeps every move within weld_tol.
void weld_seam_points(ogl_fsurf* r, int first_point, double weld_tol, const std::vector<char>& take, std::vector<int>& rep,
                      const seam_point_tags* tags = nullptr)
{
    auto taken = [&](int p) { return rep[p] == p && (take.empty() || take[p]); };
    // The vertex each representative stands for (that of a point joined to it), -1 for none:
    // a representative that took the point at one vertex takes no point of another vertex,
    // nor one inside an edge that does not end there. Two short edges of one face end within
    // the weld tolerance of each other; joining each end to a point between them would make
    // their vertices one.
    std::vector<int32_t> group_vertex;
    if (tags) {
        group_vertex.assign(static_cast<size_t>(r->npoints), -1);
        for (int p = 0; p < r->npoints; ++p)
            if (tags->vertex[p] >= 0) group_vertex[rep[p]] = tags->vertex[p];
    }
    auto groups_may_weld = [&](int p, int q) {
        const int32_t vp = group_vertex[p], vq = group_vertex[q];
        if (vp >= 0 && vq >= 0) return vp == vq;
        auto off = [&](int32_t v, int point) {
            const int32_t e = tags->edge[point];
            return v >= 0 && e >= 0 && tags->vertex_edges.count(seam_vertex_edge_key(v, e)) == 0;
        };
        return !off(vq, p) && !off(vp, q);
    };
    int count = 0;
    for (int p = first_point; p < r->npoints; ++p) count += taken(p);
    seam_grid grid;
    init_seam_grid(grid, r->npoints, count);
    for (int p = first_point; p < r->npoints; ++p) {
        if (!taken(p)) continue;
        double* P = r->points + 3 * p;
        int nearest = -1;
        double best = weld_tol;
        visit_seam_neighbours(grid, P, weld_tol, [&](int q) {
            const double d = seam_distance(P, r->points + 3 * q);
            if (d > best) return;
            if (tags && (d > seam_edge_weld_tol(*tags, seam_edge_of(tags->edge, p), weld_tol) ||
                         d > seam_edge_weld_tol(*tags, seam_edge_of(tags->edge, q), weld_tol)))
                return;
            if (!tags || (seam_points_may_weld(*tags, p, q) && groups_may_weld(p, q))) {
                best = d;
                nearest = q;
            }
        });
        if (nearest < 0) {
            add_to_seam_grid(grid, seam_cell_of(P, weld_tol), p);
        } else {
            rep[p] = nearest;
            if (tags && group_vertex[nearest] < 0) group_vertex[nearest] = group_vertex[p];
        }
    }
    for (int p = first_point; p < r->npoints; ++p) {
        while (rep[rep[p]] != rep[p]) rep[p] = rep[rep[p]];
        if (rep[p] != p) std::memcpy(r->points + 3 * p, r->points + 3 * rep[p], 3 * sizeof(double));
    }
}

// Removes the facets (from first_facet on) for which drop(facet) holds, releasing their loops
// and normals, and closes up the record.
template <typename Drop>
void drop_seam_facets(ogl_fsurf* r, int first_facet, Drop drop)
{
    int kept = first_facet;
    for (int f = first_facet; f < r->nfacets; ++f) {
        ogl_facet& facet = r->facets[f];
        if (drop(f)) {
            std::free(facet.loops);
            std::free(facet.vertex_normals);
            continue;
        }
        r->facets[kept++] = facet;
    }
    for (int f = kept; f < r->nfacets; ++f) {
        r->facets[f].loops = nullptr;
        r->facets[f].vertex_normals = nullptr;
    }
    r->nfacets = kept;
}

// Removes the facets with two corners of one representative (they enclose nothing).
void drop_collapsed_facets(ogl_fsurf* r, int first_facet, const std::vector<int>& rep)
{
    drop_seam_facets(r, first_facet, [&](int f) {
        const int32_t* l = r->facets[f].loops;
        return l && l[0] == 3 && (rep[l[1]] == rep[l[2]] || rep[l[2]] == rep[l[3]] || rep[l[3]] == rep[l[1]]);
    });
}

// Removes pairs of facets on the same three representatives turned against each other. Where
// both faces of a seam have a facet whose corners all lie on the seam, and the points on it
// are the same after insertion, the two facets are one triangle seen from both sides: they
// enclose nothing, and each of their edges would otherwise be used by four facets.
void drop_back_to_back_facets(ogl_fsurf* r, int first_facet, const std::vector<int>& rep)
{
    // Key: the representatives in order from the smallest, as (first, second, third); the
    // opposite turn of a triangle is its reversed loop.
    auto turned_key = [&](int a, int b, int c) {
        while (a > b || a > c) {
            const int t = a;
            a = b;
            b = c;
            c = t;
        }
        return std::array<int, 3>{a, b, c};
    };
    struct key_hash {
        size_t operator()(const std::array<int, 3>& k) const
        {
            return static_cast<size_t>((static_cast<uint64_t>(k[0]) * 0x9E3779B97F4A7C15ull) ^
                                       (static_cast<uint64_t>(k[1]) * 0xC2B2AE3D27D4EB4Full) ^ static_cast<uint64_t>(k[2]));
        }
    };
    std::unordered_map<std::array<int, 3>, std::vector<int>, key_hash> unmatched;
    std::vector<char> drop(static_cast<size_t>(r->nfacets), 0);
    for (int f = first_facet; f < r->nfacets; ++f) {
        const int32_t* l = r->facets[f].loops;
        if (!l || l[0] != 3) continue;
        const int a = rep[l[1]], b = rep[l[2]], c = rep[l[3]];
        auto opposite = unmatched.find(turned_key(a, c, b));
        if (opposite != unmatched.end() && !opposite->second.empty()) {
            drop[f] = 1;
            drop[opposite->second.back()] = 1;
            opposite->second.pop_back();
            continue;
        }
        unmatched[turned_key(a, b, c)].push_back(f);
    }
    drop_seam_facets(r, first_facet, [&](int f) { return drop[f] != 0; });
}

// A facet edge used by one facet only: from corner `side` to the next, in loop order.
struct open_seam_edge {
    int facet;
    int side;
    int a, b;   // representatives
};

// A boundary point to be put into a facet edge at parameter t.
struct seam_insertion {
    int facet;
    int side;
    double t;
    int point;   // representative
};

int64_t seam_edge_key(int a, int b)
{
    return (static_cast<int64_t>(std::min(a, b)) << 32) | static_cast<uint32_t>(std::max(a, b));
}

// Removes the pillows the two faces of a seam leave over a stretch of it. A face's facet
// whose corners all lie on a seam (an ear between its chain of points and a chord of it)
// takes the other face's points into its side along the seam, and so does the other face's
// ear over the same stretch: each is fanned over the same points, from a corner of its own.
// Where the two fans share a chord, it is used by four facets. The ears of either face on
// that stretch then form a closed surface of their own, flat along the seam: it encloses next
// to nothing and is removed, and the chord is the seam there. A pillow is grown from each
// facet on such a chord over the facets of its face on the seam that meet it, not across the
// chord, up to SEAM_PILLOW_MAX_FACETS a face; it is removed only when every edge of it is
// used twice by it and then by two other facets or by none.
void drop_seam_pillows(ogl_fsurf* r, int first_facet, const std::vector<int>& rep, const std::vector<int>& point_face,
                       const seam_point_tags& tags)
{
    auto on_seam = [&](int p) { return tags.edge[p] != -1 || tags.vertex[p] >= 0; };
    auto edge_of = [&](int f, int k) {
        const int32_t* l = r->facets[f].loops;
        return seam_edge_key(rep[l[1 + k]], rep[l[1 + (k + 1) % 3]]);
    };
    // The uses of the edges between two points on the seam, filed by edge, and the facets
    // on the seam alone (every corner on a model edge or vertex).
    std::vector<std::pair<int64_t, int>> uses;
    std::vector<char> seam_only(static_cast<size_t>(r->nfacets), 0);
    for (int f = first_facet; f < r->nfacets; ++f) {
        const int32_t* l = r->facets[f].loops;
        if (!l || l[0] != 3) continue;
        seam_only[f] = on_seam(l[1]) && on_seam(l[2]) && on_seam(l[3]);
        for (int k = 0; k < 3; ++k)
            if (on_seam(l[1 + k]) && on_seam(l[1 + (k + 1) % 3])) uses.push_back({edge_of(f, k), f});
    }
    std::sort(uses.begin(), uses.end());
    auto facets_on = [&](int64_t key) {
        const auto low = std::lower_bound(uses.begin(), uses.end(), std::make_pair(key, -1));
        const auto high = std::lower_bound(low, uses.end(), std::make_pair(key + 1, -1));
        return std::make_pair(low, high);
    };
    auto face_of = [&](int f) { return point_face[r->facets[f].loops[1]]; };
    std::vector<char> drop(static_cast<size_t>(r->nfacets), 0);
    // The facets of f's face on the seam reached from f without crossing the chord; empty
    // when there are more than SEAM_PILLOW_MAX_FACETS.
    auto grow = [&](int f, int64_t chord) {
        std::vector<int> part = {f};
        for (size_t i = 0; i < part.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                const int64_t key = edge_of(part[i], k);
                if (key == chord) continue;
                const auto range = facets_on(key);
                for (auto u = range.first; u != range.second; ++u)
                    if (seam_only[u->second] && face_of(u->second) == face_of(f) && !drop[u->second] &&
                        std::find(part.begin(), part.end(), u->second) == part.end()) {
                        if (static_cast<int>(part.size()) == SEAM_PILLOW_MAX_FACETS) return std::vector<int>();
                        part.push_back(u->second);
                    }
            }
        return part;
    };
    for (size_t first = 0; first < uses.size();) {
        size_t end = first + 1;
        while (end < uses.size() && uses[end].first == uses[first].first) ++end;
        const int64_t chord = uses[first].first;
        std::vector<int> on_chord;
        for (size_t k = first; k < end; ++k)
            if (!drop[uses[k].second]) on_chord.push_back(uses[k].second);
        first = end;
        if (on_chord.size() != 4) continue;
        for (int f : on_chord)
            if (!seam_only[f]) on_chord.clear();
        // A facet of each face, on either side of the chord.
        for (size_t i = 0; i < on_chord.size(); ++i)
            for (size_t j = i + 1; j < on_chord.size(); ++j) {
                if (face_of(on_chord[i]) == face_of(on_chord[j]) || drop[on_chord[i]] || drop[on_chord[j]]) continue;
                std::vector<int> pillow = grow(on_chord[i], chord);
                const std::vector<int> other = grow(on_chord[j], chord);
                if (pillow.empty() || other.empty()) continue;
                pillow.insert(pillow.end(), other.begin(), other.end());
                std::vector<int64_t> edges;
                for (int f : pillow)
                    for (int k = 0; k < 3; ++k) edges.push_back(edge_of(f, k));
                std::sort(edges.begin(), edges.end());
                // Closed, and leaving every edge of it used by two other facets or none.
                bool closed = edges.size() % 2 == 0;
                for (size_t k = 0; closed && k < edges.size(); k += 2) {
                    const auto range = facets_on(edges[k]);
                    long others = -2;
                    for (auto u = range.first; u != range.second; ++u) others += !drop[u->second];
                    closed = edges[k] == edges[k + 1] && (k + 2 == edges.size() || edges[k + 2] != edges[k]) &&
                             (others == 0 || others == 2);
                }
                if (!closed) continue;
                for (int f : pillow) drop[f] = 1;
            }
    }
    drop_seam_facets(r, first_facet, [&](int f) { return drop[f] != 0; });
}

// The facet edges (from first_facet on) that no other face closes: an edge on the boundary
// of its own face's facets (used once by them) that is used by no other facet, or only by
// the inner facets of one other face. The latter is the chord of a facet of that face whose
// corners all lie on the seam: it hides the seam's points on that side, which must still be
// put into this face's edge. point_face gives every point its face. With `seam_points`, only
// the edges with an end marked in it (or added after it was made) are looked at: the facets
// from first_facet on are then those along the seams, whose edges between two inner points
// are shared with facets left out. The uses are sorted by edge and face rather than hashed:
// a solid's facets give some million uses.
std::vector<open_seam_edge> open_seam_edges(const ogl_fsurf* r, int first_facet, const std::vector<int>& rep,
                                            const std::vector<int>& point_face,
                                            const std::vector<char>* seam_points = nullptr)
{
    auto looked_at = [&](int p, int q) {
        if (!seam_points) return true;
        const size_t n = seam_points->size();
        return static_cast<size_t>(p) >= n || static_cast<size_t>(q) >= n || (*seam_points)[p] || (*seam_points)[q];
    };
    struct edge_use {
        int64_t key;
        int face;
        int facet;
        int side;
    };
    // The uses filed by the edge's first end (the high half of the key, below npoints): the
    // facets are read twice, to count each end's uses and to put them in place, then each
    // end's few uses are sorted. Linear in the uses, with one array of them, where a sort of
    // them all is not.
    auto each_use = [&](auto visit) {
        for (int f = first_facet; f < r->nfacets; ++f) {
            const int32_t* l = r->facets[f].loops;
            if (!l || l[0] != 3) continue;
            const int face = point_face[l[1]];
            for (int k = 0; k < 3; ++k)
                if (looked_at(l[1 + k], l[1 + (k + 1) % 3]))
                    visit(edge_use{seam_edge_key(rep[l[1 + k]], rep[l[1 + (k + 1) % 3]]), face, f, k});
        }
    };
    std::vector<int> at(static_cast<size_t>(r->npoints) + 1, 0);
    each_use([&](const edge_use& u) { ++at[static_cast<size_t>(u.key >> 32) + 1]; });
    for (int p = 0; p < r->npoints; ++p) at[p + 1] += at[p];
    const size_t nuses = static_cast<size_t>(at[r->npoints]);
    std::unique_ptr<edge_use[]> uses(new edge_use[nuses]);
    each_use([&](const edge_use& u) { uses[at[static_cast<size_t>(u.key >> 32)]++] = u; });
    for (int p = 0, begin = 0; p < r->npoints; begin = at[p++])
        if (at[p] - begin > 1)
            std::sort(uses.get() + begin, uses.get() + at[p], [](const edge_use& x, const edge_use& y) {
                return x.key != y.key ? x.key < y.key : x.face < y.face;
            });
    std::vector<open_seam_edge> open;
    for (size_t first = 0; first < nuses;) {
        size_t end = first + 1;
        while (end < nuses && uses[end].key == uses[first].key) ++end;
        // One use; or two faces, one use of this face and the others inside the other face.
        size_t split = first + 1;
        while (split < end && uses[split].face == uses[first].face) ++split;
        const bool two_faces = split < end && uses[end - 1].face == uses[split].face;
        const size_t first_count = split - first, second_count = end - split;
        size_t lone = end;
        if (end - first == 1) lone = first;
        else if (two_faces && first_count == 1 && second_count >= 2) lone = first;
        else if (two_faces && second_count == 1 && first_count >= 2) lone = split;
        auto add = [&](const edge_use& u) {
            const int32_t* l = r->facets[u.facet].loops;
            open.push_back({u.facet, u.side, rep[l[1 + u.side]], rep[l[1 + (u.side + 1) % 3]]});
        };
        // More uses in one direction than in the other: facets on one side of the edge (a
        // facet of one side brought onto the other's edge by a weld) that no facet of the
        // other side closes. The uses in the direction of the most are open.
        auto forward = [&](const edge_use& u) {
            const int32_t* l = r->facets[u.facet].loops;
            return rep[l[1 + u.side]] < rep[l[1 + (u.side + 1) % 3]];
        };
        if (lone < end) {
            add(uses[lone]);
        } else {
            size_t forward_count = 0;
            for (size_t k = first; k < end; ++k) forward_count += forward(uses[k]);
            const size_t backward_count = end - first - forward_count;
            if (forward_count != backward_count)
                for (size_t k = first; k < end; ++k)
                    if (forward(uses[k]) == (forward_count > backward_count)) add(uses[k]);
        }
        first = end;
    }
    // In facet order, as the facets lie in the record.
    std::sort(open.begin(), open.end(), [](const open_seam_edge& x, const open_seam_edge& y) {
        return x.facet != y.facet ? x.facet < y.facet : x.side < y.side;
    });
    return open;
}

// The boundary points lying on the inside of each open edge, running along it. The offset
// allowed at parameter t is that of a circular arc whose sagitta is gap_tol, 4 t (1 - t)
// gap_tol, plus the weld tolerance.
std::vector<seam_insertion> find_seam_insertions(const ogl_fsurf* r, const std::vector<open_seam_edge>& open,
                                                 const seam_point_tags& tags, const std::vector<int>& point_face,
                                                 double weld_tol, double gap_tol)
{
    std::vector<seam_insertion> found;
    if (open.empty()) return found;
    // The open edges at each end point, as one table: those of point p from at_first[p].
    std::vector<int> at_first(static_cast<size_t>(r->npoints) + 1, 0), edges_at(2 * open.size());
    std::vector<double> lengths;
    for (const open_seam_edge& e : open) {
        ++at_first[e.a + 1];
        ++at_first[e.b + 1];
        lengths.push_back(seam_distance(r->points + 3 * e.a, r->points + 3 * e.b));
    }
    for (int p = 0; p < r->npoints; ++p) at_first[p + 1] += at_first[p];
    {
        std::vector<int> next(at_first.begin(), at_first.end() - 1);
        for (size_t e = 0; e < open.size(); ++e) {
            edges_at[next[open[e].a]++] = static_cast<int>(e);
            edges_at[next[open[e].b]++] = static_cast<int>(e);
        }
    }
    std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
    const double cell = std::max(2 * gap_tol, lengths[lengths.size() / 2]);
    seam_grid grid;
    init_seam_grid(grid, r->npoints, static_cast<int>(2 * open.size()));
    for (int p = 0; p < r->npoints; ++p)
        if (at_first[p + 1] > at_first[p]) add_to_seam_grid(grid, seam_cell_of(r->points + 3 * p, cell), p);
    const double reach = gap_tol + weld_tol;   // the largest offset a point may have
    std::vector<int> seen;
    for (const open_seam_edge& e : open) {
        const double* A = r->points + 3 * e.a;
        const double* B = r->points + 3 * e.b;
        const double d[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
        const double len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        const double len = std::sqrt(len2);
        // The model edge the open edge runs along. A boundary segment runs along the use of
        // an end inside it (tagged with an edge, or -1 on a line the face was cut at to be
        // facetted in pieces); an end where a use starts carries the edge of that use, which
        // need not be the one that leads to the other end. Between two such ends, either.
        const int32_t* corners = r->facets[e.facet].loops + 1;
        const std::vector<int32_t>& point_edge = tags.edge;
        const int corner_a = corners[e.side], corner_b = corners[(e.side + 1) % 3];
        // A corner on no known edge welded to a point inside an edge lies on that edge.
        const int32_t code_a = point_edge[corner_a] == -1 && point_edge[e.a] >= 0 ? point_edge[e.a] : point_edge[corner_a];
        const int32_t code_b = point_edge[corner_b] == -1 && point_edge[e.b] >= 0 ? point_edge[e.b] : point_edge[corner_b];
        int32_t edge_a = code_a <= -2 ? -2 - code_a : code_a;
        int32_t edge_b = code_b <= -2 ? -2 - code_b : code_b;
        if (code_a > -2 && code_b <= -2) edge_b = edge_a;
        if (code_b > -2 && code_a <= -2) edge_a = edge_b;
        // Between a point inside an edge and one inside a cut, the open edge runs along the
        // cut (a weld made the edge's point one with the cut's end).
        if ((code_a == -1 && code_b >= 0) || (code_b == -1 && code_a >= 0)) edge_a = edge_b = -1;
        const bool known = edge_a >= 0 || edge_b >= 0;
        // Within the weld tolerance of its ends a point is welded, not inserted; along a
        // short model edge that tolerance is the edge's own.
        const double end_tol =
            std::min(seam_edge_weld_tol(tags, edge_a, weld_tol), seam_edge_weld_tol(tags, edge_b, weld_tol));
        if (len <= 2 * end_tol) continue;
        auto consider = [&](int v) {
            if (v == e.a || v == e.b) return;
            // A point on another model edge is not this edge's, however near: where a face
            // narrower than the tolerances lies between two faces, the points of its other
            // edge lie as close. An open edge on no known model edge runs along a cut of its
            // face (or a model whose points were not tagged): the points of model edges and
            // vertices meet it only at its ends. The cut's own points lie inside the face,
            // off its model edges.
            const int32_t edge_v = seam_edge_of(point_edge, v);
            if (known ? edge_v >= 0 && edge_v != edge_a && edge_v != edge_b : point_edge[v] != -1) return;
            if (known && point_edge[v] == -1 && point_face[v] == point_face[corner_a]) return;
            const double* V = r->points + 3 * v;
            const double t = ((V[0] - A[0]) * d[0] + (V[1] - A[1]) * d[1] + (V[2] - A[2]) * d[2]) / len2;
            if (t * len <= end_tol || (1 - t) * len <= end_tol) return;
            const double foot[3] = {A[0] + t * d[0], A[1] + t * d[1], A[2] + t * d[2]};
            if (seam_distance(V, foot) > 4 * t * (1 - t) * gap_tol + end_tol) return;
            bool along = false;
            for (int j = at_first[v]; j < at_first[v + 1]; ++j) {
                const open_seam_edge& o = open[edges_at[j]];
                if (o.facet == e.facet) continue;
                const double* W = r->points + 3 * (o.a == v ? o.b : o.a);
                const double w[3] = {W[0] - V[0], W[1] - V[1], W[2] - V[2]};
                const double wl = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
                if (wl > 0 && std::fabs(w[0] * d[0] + w[1] * d[1] + w[2] * d[2]) >= SEAM_MIN_ALIGNMENT * wl * len) along = true;
            }
            if (along) found.push_back({e.facet, e.side, t, v});
        };
        // The cells of the edge's box grown by the reach, each point met once; a long edge
        // across the cells' diagonal is followed in steps instead.
        seam_cell low, high;
        {
            double lo[3], hi[3];
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(A[k], B[k]) - reach;
                hi[k] = std::max(A[k], B[k]) + reach;
            }
            low = seam_cell_of(lo, cell);
            high = seam_cell_of(hi, cell);
        }
        const int samples = static_cast<int>(std::ceil(len / cell));
        const double box_cells = static_cast<double>(high.x - low.x + 1) * static_cast<double>(high.y - low.y + 1) *
                                 static_cast<double>(high.z - low.z + 1);
        if (box_cells <= 27.0 * (samples + 1)) {
            for (int64_t x = low.x; x <= high.x; ++x)
                for (int64_t y = low.y; y <= high.y; ++y)
                    for (int64_t z = low.z; z <= high.z; ++z) visit_seam_cell(grid, {x, y, z}, consider);
            continue;
        }
        seen.clear();
        for (int i = 0; i <= samples; ++i) {
            const double s = static_cast<double>(i) / samples;
            const double S[3] = {A[0] + s * d[0], A[1] + s * d[1], A[2] + s * d[2]};
            visit_seam_neighbours(grid, S, cell, [&](int v) {
                if (std::find(seen.begin(), seen.end(), v) != seen.end()) return;
                seen.push_back(v);
                consider(v);
            });
        }
    }
    return found;
}

struct seam_split {
    int facet;
    std::vector<int> polygon;         // corners and inserted points, new point indices
    bool centred;                     // fanned from an added centre point (last of polygon)
};

// Room for new_points more points and new_facets more facets, with a loop of three and
// three vertex normals allocated for each new facet (handed back in loops and normals). 0, or
// -1 when storage runs out (reported; the record's content unchanged, nothing left allocated).
int reserve_seam_facets(ogl_fsurf* r, int new_points, int new_facets, std::vector<int32_t*>& loops,
                        std::vector<double*>& normals)
{
    const int extra_points = r->npoints + new_points - r->max_points;
    const int extra_facets = r->nfacets + new_facets - r->max_facets;
    bool ok = (extra_points <= 0 && extra_facets <= 0) ||
              grow_ogl_fsurf(r, std::max(extra_points, 0), std::max(extra_facets, 0)) == 0;
    loops.assign(static_cast<size_t>(new_facets), nullptr);
    normals.assign(static_cast<size_t>(new_facets), nullptr);
    for (int k = 0; ok && k < new_facets; ++k) {
        loops[k] = static_cast<int32_t*>(gco_malloc(4 * sizeof(int32_t)));
        normals[k] = static_cast<double*>(gco_malloc(9 * sizeof(double)));
        ok = loops[k] && normals[k];
    }
    if (ok) return 0;
    for (int k = 0; k < new_facets; ++k) {
        std::free(loops[k]);
        std::free(normals[k]);
    }
    print_error_msg("Error in closing the facet seams of a solid\n");
    return -1;
}

// Splits the facets at the planned insertions (each edge's points in order of t), appending
// the new points (their faces added to point_face, their representatives to rep) and facets. 0, or -1 when storage runs
// out (reported; the record unchanged).
int insert_seam_points(ogl_fsurf* r, std::vector<seam_insertion>& insertions, const ogl_seam_surface* surfaces,
                       std::vector<int>& point_face, std::vector<int>& rep, seam_point_tags& tags)
{
    std::sort(insertions.begin(), insertions.end(), [](const seam_insertion& x, const seam_insertion& y) {
        if (x.facet != y.facet) return x.facet < y.facet;
        if (x.side != y.side) return x.side < y.side;
        return x.t < y.t;
    });

    // Plan every split before the record changes: new points (one per face and inserted
    // point, one per centre) and the polygon of each split facet.
    struct new_point {
        int source;   // representative whose position it takes, or -1 for a centre
        int facet, side;
        double t;
    };
    const int base_points = r->npoints;
    std::vector<new_point> added;
    std::vector<int> added_face;
    std::unordered_map<int64_t, int> added_for;   // (face, representative) -> new point
    std::vector<seam_split> splits;
    int new_facets = 0;
    for (size_t i = 0; i < insertions.size();) {
        const int f = insertions[i].facet;
        const int32_t* l = r->facets[f].loops;
        const int face = point_face[l[1]];
        seam_split split{f, {}, false};
        int sides_used = 0, used_side = 0;
        for (int k = 0; k < 3; ++k) {
            split.polygon.push_back(l[1 + k]);
            bool any = false;
            for (; i < insertions.size() && insertions[i].facet == f && insertions[i].side == k; ++i) {
                const seam_insertion& s = insertions[i];
                const int64_t key = (static_cast<int64_t>(face) << 32) | static_cast<uint32_t>(s.point);
                auto it = added_for.find(key);
                int p;
                if (it != added_for.end()) p = it->second;
                else {
                    p = base_points + static_cast<int>(added.size());
                    added.push_back({s.point, f, k, s.t});
                    added_face.push_back(face);
                    added_for[key] = p;
                }
                if (std::find(split.polygon.begin(), split.polygon.end(), p) == split.polygon.end()) split.polygon.push_back(p);
                any = true;
            }
            if (any) {
                ++sides_used;
                used_side = k;
            }
        }
        if (sides_used == 1) {
            // Fan from the corner opposite the split edge: rotate so that it comes first.
            const int opposite = (used_side + 2) % 3;
            const auto at = std::find(split.polygon.begin(), split.polygon.end(), l[1 + opposite]);
            std::rotate(split.polygon.begin(), at, split.polygon.end());
        } else {
            split.centred = true;
            split.polygon.push_back(base_points + static_cast<int>(added.size()));
            added.push_back({-1, f, 0, 0});
            added_face.push_back(face);
        }
        const int n = static_cast<int>(split.polygon.size());
        new_facets += (split.centred ? n - 1 : n - 2) - 1;
        splits.push_back(std::move(split));
    }

    // Storage first, so that a failure leaves the record as it was.
    std::vector<int32_t*> loops;
    std::vector<double*> normals;
    if (reserve_seam_facets(r, static_cast<int>(added.size()), new_facets, loops, normals) != 0) return -1;

    // The new points: an inserted point takes the position of the boundary point and the uv
    // of its facet edge at t; a centre the mean uv of its facet's corners and the surface
    // point there (the mean of the corners, on the flat facet, lies off a curved surface).
    std::vector<double> added_normals(3 * added.size(), 0.0);
    for (size_t k = 0; k < added.size(); ++k) {
        const new_point& np = added[k];
        const ogl_facet& facet = r->facets[np.facet];
        const int32_t* l = facet.loops;
        const int p = base_points + static_cast<int>(k);
        double* P = r->points + 3 * p;
        double* UV = r->uv + 2 * p;
        double* N = &added_normals[3 * k];
        double weight[3] = {0, 0, 0};
        if (np.source >= 0) {
            weight[np.side] = 1 - np.t;
            weight[(np.side + 1) % 3] = np.t;
            std::memcpy(P, r->points + 3 * np.source, 3 * sizeof(double));
        } else {
            weight[0] = weight[1] = weight[2] = 1.0 / 3;
            for (int c = 0; c < 3; ++c)
                P[c] = weight[0] * r->points[3 * l[1] + c] + weight[1] * r->points[3 * l[2] + c] + weight[2] * r->points[3 * l[3] + c];
        }
        for (int c = 0; c < 2; ++c) UV[c] = weight[0] * r->uv[2 * l[1] + c] + weight[1] * r->uv[2 * l[2] + c] + weight[2] * r->uv[2 * l[3] + c];
        if (np.source < 0 && surfaces) {
            const ogl_seam_surface& s = surfaces[added_face[k]];
            double on_surface[3];
            if (s.entries && s.surface_id >= 0 && eval_gco_surface_points(s.entries, s.surface_id, 1, UV, on_surface) == 0)
                std::memcpy(P, on_surface, sizeof on_surface);
        }
        if (facet.vertex_normals) {
            for (int c = 0; c < 3; ++c)
                N[c] = weight[0] * facet.vertex_normals[c] + weight[1] * facet.vertex_normals[3 + c] + weight[2] * facet.vertex_normals[6 + c];
            const double len = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
            if (len > 0)
                for (int c = 0; c < 3; ++c) N[c] /= len;
        }
    }
    r->npoints = base_points + static_cast<int>(added.size());
    for (const new_point& np : added) {
        rep.push_back(np.source >= 0 ? np.source : static_cast<int>(rep.size()));
        tags.edge.push_back(np.source >= 0 ? tags.edge[np.source] : -1);
        tags.vertex.push_back(np.source >= 0 ? tags.vertex[np.source] : -1);
    }
    point_face.insert(point_face.end(), added_face.begin(), added_face.end());

    // The fans: the first triangle replaces the split facet, the others follow the record.
    int next = 0;
    for (const seam_split& s : splits) {
        ogl_facet& facet = r->facets[s.facet];
        double corner_normals[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
        const bool with_normals = facet.vertex_normals != nullptr;
        int32_t corners[3] = {facet.loops[1], facet.loops[2], facet.loops[3]};
        if (with_normals) std::memcpy(corner_normals, facet.vertex_normals, sizeof corner_normals);
        auto normal_of = [&](int p, double* out) {
            if (p >= base_points) {
                std::memcpy(out, &added_normals[3 * (p - base_points)], 3 * sizeof(double));
                return;
            }
            for (int c = 0; c < 3; ++c)
                if (corners[c] == p) {
                    std::memcpy(out, corner_normals + 3 * c, 3 * sizeof(double));
                    return;
                }
        };
        const int n = static_cast<int>(s.polygon.size());
        const int hub = s.centred ? s.polygon[n - 1] : s.polygon[0];
        const int ring = s.centred ? n - 1 : n;
        const int first = s.centred ? 0 : 1;
        const int last = s.centred ? ring : ring - 1;
        bool replaced = false;
        for (int k = first; k < last; ++k) {
            const int p = s.polygon[k], q = s.polygon[(k + 1) % ring];
            const int target = replaced ? r->nfacets : s.facet;
            ogl_facet& out = r->facets[target];
            if (replaced) {
                out = facet;
                out.loops = loops[next];
                out.vertex_normals = with_normals ? normals[next] : nullptr;
                if (!with_normals) std::free(normals[next]);
                ++next;
                ++r->nfacets;
            }
            out.nloops = 1;
            out.loops[0] = 3;
            out.loops[1] = hub;
            out.loops[2] = p;
            out.loops[3] = q;
            if (out.vertex_normals) {
                normal_of(hub, out.vertex_normals);
                normal_of(p, out.vertex_normals + 3);
                normal_of(q, out.vertex_normals + 6);
            }
            set_ogl_facet_normal(r, target);
            replaced = true;
        }
    }
    return 0;
}

// The facets of one face, among those of the open edges along the loop (in its turn), whose
// edges are the loop's and no other: the edges of those facets that one of them does not
// take back the other way are the loop's, each once. Empty when there are none.
std::vector<int> seam_loop_patch(const ogl_fsurf* r, const std::vector<int>& rep, const std::vector<open_seam_edge>& open,
                                 const std::unordered_map<int, std::vector<int>>& leaving,
                                 const std::vector<int>& point_face, const std::vector<int>& loop)
{
    std::vector<int> candidates;
    for (size_t k = 0; k < loop.size(); ++k) {
        const auto it = leaving.find(loop[k]);
        if (it == leaving.end()) continue;
        for (int e : it->second)
            if (open[e].b == loop[(k + 1) % loop.size()]) candidates.push_back(open[e].facet);
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    std::vector<std::pair<int, int>> loop_edges;
    for (size_t k = 0; k < loop.size(); ++k) loop_edges.push_back({loop[k], loop[(k + 1) % loop.size()]});
    std::sort(loop_edges.begin(), loop_edges.end());
    auto face_of = [&](int f) { return point_face[r->facets[f].loops[1]]; };
    for (int seed : candidates) {
        std::vector<int> patch;
        for (int f : candidates)
            if (face_of(f) == face_of(seed)) patch.push_back(f);
        if (patch.front() != seed) continue;   // each face once
        std::vector<std::pair<int, int>> edges;
        for (int f : patch) {
            const int32_t* l = r->facets[f].loops;
            for (int k = 0; k < 3; ++k) edges.push_back({rep[l[1 + k]], rep[l[1 + (k + 1) % 3]]});
        }
        std::vector<std::pair<int, int>> boundary;
        for (const std::pair<int, int>& e : edges) {
            const auto back = std::find(edges.begin(), edges.end(), std::make_pair(e.second, e.first));
            if (back == edges.end()) boundary.push_back(e);
        }
        std::sort(boundary.begin(), boundary.end());
        if (boundary == loop_edges) return patch;
    }
    return {};
}

// Fills the thin loops of open edges left between two faces whose boundary points lie
// apart: a loop of at most SEAM_FILL_MAX_EDGES edges whose mean width (twice its area over
// its length) is within gap_tol gets a fan of facets from its first point, turned against the
// loop's facets so that every loop edge is then used twice. Loops that touch at a point where
// the two chains cross are told apart there. Larger loops (a face left out) stay open. A
// thin loop that is the outline of some facets of one face is removed with them. 0, or -1
// when storage runs out (reported; the record unchanged).
int fill_seam_cracks(ogl_fsurf* r, int first_facet, double gap_tol, const std::vector<int>& rep,
                     const std::vector<int>& point_face, const std::vector<char>& seam_points)
{
    const std::vector<open_seam_edge> open = open_seam_edges(r, first_facet, rep, point_face, &seam_points);
    std::unordered_map<int, std::vector<int>> leaving;   // representative -> open edges leaving it
    for (size_t e = 0; e < open.size(); ++e) leaving[open[e].a].push_back(static_cast<int>(e));
    auto face_of = [&](int e) { return point_face[r->facets[open[e].facet].loops[1]]; };
    // The open edge that goes on from edge e. Where two cracks touch at a point (the two
    // faces' chains cross there), several open edges leave it: a crack runs along one face's
    // chain and back along the other's, so the walk takes the one edge of another face than
    // e's. -1 when there is none or no single one.
    auto next_edge = [&](int e) {
        auto it = leaving.find(open[e].b);
        if (it == leaving.end()) return -1;
        if (it->second.size() == 1) return it->second[0];
        int found = -1;
        for (int o : it->second) {
            if (face_of(o) == face_of(e)) continue;
            if (found >= 0) return -1;
            found = o;
        }
        return found;
    };
    std::vector<char> visited(open.size(), 0);
    std::vector<std::vector<int>> loops;
    std::vector<int> loop_facet;
    std::vector<int> walked;
    std::vector<int> flaps;
    for (size_t start = 0; start < open.size(); ++start) {
        if (visited[start]) continue;
        std::vector<int> loop;
        walked.clear();
        int e = static_cast<int>(start);
        bool closed = false;
        while (e >= 0 && !visited[e] && static_cast<int>(loop.size()) <= SEAM_FILL_MAX_EDGES &&
               std::find(walked.begin(), walked.end(), e) == walked.end()) {
            walked.push_back(e);
            loop.push_back(open[e].a);
            if (open[e].b == open[start].a) {
                closed = true;
                break;
            }
            e = next_edge(e);
        }
        // The edges of a walk that did not close may belong to another crack's walk.
        if (!closed) continue;
        for (int w : walked) visited[w] = 1;
        if (loop.size() < 3) continue;
        double area[3] = {0, 0, 0}, length = 0;
        const double* O = r->points + 3 * loop[0];
        for (size_t k = 0; k < loop.size(); ++k) {
            const double* P = r->points + 3 * loop[k];
            const double* Q = r->points + 3 * loop[(k + 1) % loop.size()];
            const double p[3] = {P[0] - O[0], P[1] - O[1], P[2] - O[2]}, q[3] = {Q[0] - O[0], Q[1] - O[1], Q[2] - O[2]};
            area[0] += 0.5 * (p[1] * q[2] - p[2] * q[1]);
            area[1] += 0.5 * (p[2] * q[0] - p[0] * q[2]);
            area[2] += 0.5 * (p[0] * q[1] - p[1] * q[0]);
            length += seam_distance(P, Q);
        }
        const double width = 2 * std::sqrt(area[0] * area[0] + area[1] * area[1] + area[2] * area[2]) / length;
        if (width > gap_tol) continue;
        // A loop that is the whole outline of some facets of one face along it, in their
        // turn, is those facets left open on the seam (a flap the welds left there): its fill
        // would be their back, enclosing nothing and using the loop's edges twice more. The
        // facets go instead.
        const std::vector<int> patch = seam_loop_patch(r, rep, open, leaving, point_face, loop);
        if (!patch.empty()) {
            flaps.insert(flaps.end(), patch.begin(), patch.end());
            continue;
        }
        loops.push_back(loop);
        loop_facet.push_back(open[start].facet);
    }
    int new_facets = 0;
    for (const std::vector<int>& loop : loops) new_facets += static_cast<int>(loop.size()) - 2;
    std::vector<int32_t*> new_loops;
    std::vector<double*> new_normals;
    if (new_facets > 0 && reserve_seam_facets(r, 0, new_facets, new_loops, new_normals) != 0) return -1;
    // The flaps go first; the facets a fill takes its face from move down past those before them.
    std::sort(flaps.begin(), flaps.end());
    flaps.erase(std::unique(flaps.begin(), flaps.end()), flaps.end());
    drop_seam_facets(r, first_facet, [&](int f) { return std::binary_search(flaps.begin(), flaps.end(), f); });
    for (int& f : loop_facet) f -= static_cast<int>(std::lower_bound(flaps.begin(), flaps.end(), f) - flaps.begin());
    int next = 0;
    for (size_t i = 0; i < loops.size(); ++i) {
        const std::vector<int>& loop = loops[i];
        for (size_t k = 1; k + 1 < loop.size(); ++k) {
            const int f = r->nfacets++;
            ogl_facet& out = r->facets[f];
            out = ogl_facet{};
            out.face_id = r->facets[loop_facet[i]].face_id;
            out.nloops = 1;
            out.loops = new_loops[next];
            out.vertex_normals = new_normals[next];
            ++next;
            out.loops[0] = 3;
            out.loops[1] = loop[0];
            out.loops[2] = loop[k + 1];
            out.loops[3] = loop[k];
            set_ogl_facet_normal(r, f);
            for (int c = 0; c < 3; ++c) std::memcpy(out.vertex_normals + 3 * c, out.normal, 3 * sizeof(double));
        }
    }
    return 0;
}

}  // namespace

int close_ogl_solid_seams(ogl_fsurf* r, int first_facet, const int32_t* face_first_point, int nfaces,
                          const ogl_seam_surface* surfaces, const int32_t* point_edges, const int32_t* point_vertices,
                          double weld_tol, double gap_tol)
{
    if (nfaces <= 0 || !(weld_tol > 0) || !(gap_tol > 0) || r->npoints <= face_first_point[0] || r->nfacets <= first_facet)
        return 0;
    std::vector<int> rep(static_cast<size_t>(r->npoints));
    for (int p = 0; p < r->npoints; ++p) rep[p] = p;
    std::vector<int> point_face(static_cast<size_t>(r->npoints), -1);
    seam_point_tags tags;
    tags.edge.assign(static_cast<size_t>(r->npoints), -1);
    if (point_edges) tags.edge.assign(point_edges, point_edges + r->npoints);
    tags.vertex.assign(static_cast<size_t>(r->npoints), -1);
    if (point_vertices) tags.vertex.assign(point_vertices, point_vertices + r->npoints);
    measure_seam_edges(r, tags);
    for (int k = 0; k < nfaces; ++k)
        for (int p = face_first_point[k]; p < (k + 1 < nfaces ? face_first_point[k + 1] : r->npoints); ++p) point_face[p] = k;
    // Only the facets with a corner on an open edge take part: the others lie inside their
    // face, none of their points is welded and none of their edges opened, and leaving them
    // out keeps the work in proportion to the seams. They are moved ahead of the seam facets.
    std::vector<char> seam_points(static_cast<size_t>(r->npoints), 0);
    for (const open_seam_edge& e : open_seam_edges(r, first_facet, rep, point_face)) {
        seam_points[e.a] = seam_points[e.b] = 1;
        // Before any weld the open edges are the faces' own boundaries: a vertex point next
        // to a point of an edge is an end of that edge. Between two vertex points the
        // boundary runs along the edge whose use starts at one of them.
        for (int k = 0; k < 2; ++k) {
            const int p = k == 0 ? e.a : e.b, q = k == 0 ? e.b : e.a;
            if (tags.vertex[p] < 0) continue;
            tags.vertex_edges.insert(seam_vertex_edge_key(tags.vertex[p], seam_edge_of(tags.edge, p)));
            if (seam_edge_of(tags.edge, q) >= 0) tags.vertex_edges.insert(seam_vertex_edge_key(tags.vertex[p], seam_edge_of(tags.edge, q)));
        }
    }
    auto on_seam = [&](const ogl_facet& facet) {
        const int32_t* l = facet.loops;
        return l && l[0] == 3 && (seam_points[l[1]] || seam_points[l[2]] || seam_points[l[3]]);
    };
    const int seam_first = static_cast<int>(
        std::stable_partition(r->facets + first_facet, r->facets + r->nfacets, [&](const ogl_facet& f) { return !on_seam(f); }) -
        r->facets);
    // Coincident points first, then only ends of open edges are welded (points inside a face
    // are never moved).
    weld_seam_points(r, face_first_point[0], weld_tol * SEAM_COINCIDENCE_FRACTION, seam_points, rep);
    drop_collapsed_facets(r, seam_first, rep);
    // The open edges are now the faces' own boundaries, with the copies of a point (a
    // surface pole) made one. A point on no known edge next to a point inside edge e ends
    // e: the boundary segment between them belongs to the use of the point inside e, and
    // the next use, along a line the face was cut at, starts there. It is tagged with e
    // (-2 here marks two such edges: left untagged).
    std::vector<int32_t> ends_edge(static_cast<size_t>(r->npoints), -1);
    for (const open_seam_edge& e : open_seam_edges(r, seam_first, rep, point_face, &seam_points))
        for (int k = 0; k < 2; ++k) {
            const int p = k == 0 ? e.a : e.b, q = k == 0 ? e.b : e.a;
            if (tags.edge[p] != -1 || tags.vertex[p] >= 0 || tags.edge[q] < 0) continue;
            ends_edge[p] = ends_edge[p] == -1 || ends_edge[p] == tags.edge[q] ? tags.edge[q] : -2;
        }
    for (int p = 0; p < r->npoints; ++p)
        if (tags.edge[p] == -1 && tags.vertex[p] < 0 && ends_edge[rep[p]] >= 0) tags.edge[p] = ends_edge[rep[p]];
    // Each round welds the ends of the edges still open and inserts boundary points into
    // them; an insertion into a long edge may leave a neighbour's point near a shorter piece
    // of it, or bring two ends within the weld tolerance, for the next round.
    for (int round = 0; round < SEAM_ROUNDS; ++round) {
        std::vector<char> boundary(static_cast<size_t>(r->npoints), 0);
        for (const open_seam_edge& e : open_seam_edges(r, seam_first, rep, point_face, &seam_points))
            boundary[e.a] = boundary[e.b] = 1;
        const std::vector<int> before = rep;
        weld_seam_points(r, face_first_point[0], weld_tol, boundary, rep, &tags);
        drop_collapsed_facets(r, seam_first, rep);
        std::vector<seam_insertion> insertions =
            find_seam_insertions(r, open_seam_edges(r, seam_first, rep, point_face, &seam_points), tags, point_face,
                                 weld_tol, gap_tol);
        if (insertions.empty() && rep == before) break;
        if (!insertions.empty() && insert_seam_points(r, insertions, surfaces, point_face, rep, tags) != 0) return -1;
    }
    // Both faces' facets on the seam, made one triangle seen from both sides, go before the
    // cracks are traced.
    drop_back_to_back_facets(r, seam_first, rep);
    drop_seam_pillows(r, seam_first, rep, point_face, tags);
    return fill_seam_cracks(r, seam_first, gap_tol, rep, point_face, seam_points);
}
