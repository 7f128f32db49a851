// Vertex matching of the sewing against a plain linear reference on clustered and planar clouds,
// the tolerance boundary, a partner across a grid cell face, and the merge of matched vertices.
#include "brep/repair/sew_vertex_match.h"

#include "brep/repair/repair_solid_fixture.h"
#include "geom/eval/geom_test_support.h"
#include "model/gco_alloc.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Holds vertex matching to a brute-force reference and then checks the merge that consumes its
// tables. Random clouds go through run_match and reference_match, and expect_same compares the two
// results field by field. Everything is expressed in list positions rather than entity ids:
// rep_pos lists the representatives, match gives a vertex's representative or -1 if it is one
// itself, and match_count counts duplicates without the representative. For A, B, A' with A' near
// A the result is nrep 2, rep_pos {0, 1}, match {-1, -1, 0}, match_count {1, 0}. The merge must
// receive the same list the tables were made from.
struct match_result {
    int nrep = 0;
    std::vector<int> rep_pos, match, match_count;
};

match_result run_match(RepairModel& m, const std::vector<int>& list, double tol)
{
    match_result r;
    const size_t n = list.size();
    // Sized for the worst case, where no two vertices match and all n become representatives. The
    // fill -7 is neither a list position nor the -1 of an unmatched vertex, so an entry the
    // matcher fails to write shows up in the comparison.
    r.rep_pos.assign(n, -7);
    r.match.assign(n, -7);
    r.match_count.assign(n, -7);
    sew_match_tables t{0, r.rep_pos.data(), r.match.data(), r.match_count.data()};
    match_sew_vertices(m.entries(), list.data(), (int)n, tol, &t);
    r.nrep = t.nrep;
    // The per-representative tables are cut to nrep, otherwise their unused -7 tail would make
    // them differ from the reference vectors. match keeps its n entries, one per vertex.
    r.rep_pos.resize(t.nrep);
    r.match_count.resize(t.nrep);
    return r;
}

// The matching as a plain search: each vertex against the representatives in creation order.
match_result reference_match(RepairModel& m, const std::vector<int>& list, double tol)
{
    match_result r;
    for (size_t i = 0; i < list.size(); ++i) {
        const double* p = m.vertex_of(list[i])->org;
        int found = -1;
        // Stops at the first representative in reach, so the earliest created one wins even if a
        // later one is nearer.
        for (int k = 0; k < r.nrep && found < 0; ++k) {
            const double* q = m.vertex_of(list[r.rep_pos[k]])->org;
            // The comparison is inclusive: a distance equal to tol is a match.
            if (std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) <= tol) found = k;
        }
        if (found >= 0) {
            r.match.push_back(r.rep_pos[found]);
            r.match_count[found]++;
        } else {
            // A vertex without a partner becomes a representative at once, so later vertices in
            // the list can match it. Results therefore depend on list order.
            r.match.push_back(-1);
            r.rep_pos.push_back((int)i);
            r.match_count.push_back(0);
            r.nrep++;
        }
    }
    return r;
}

void expect_same(const match_result& a, const match_result& b)
{
    EXPECT_EQ(a.nrep, b.nrep);
    EXPECT_EQ(a.rep_pos, b.rep_pos);
    EXPECT_EQ(a.match, b.match);
    EXPECT_EQ(a.match_count, b.match_count);
}

// Clusters of up to four vertices within .4 tol of centres at least 4 tol apart (so that every
// vertex has one possible representative), shuffled; flat keeps every z at 0.
std::vector<int> clustered_cloud(RepairModel& m, unsigned seed, int nclusters, double tol, bool flat)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::vector<std::vector<double>> centres;
    while ((int)centres.size() < nclusters) {
        std::vector<double> c = {500 * unit(rng), 300 * unit(rng), flat ? 0 : 200 * unit(rng)};
        bool apart = true;
        // With offsets of at most .4 tol, members of one cluster are at most .8 tol apart, while
        // members of different clusters stay more than 4 - .8 = 3.2 tol apart. Whichever member
        // comes first after the shuffle can represent its whole cluster.
        for (const auto& o : centres) apart = apart && std::hypot(c[0] - o[0], c[1] - o[1], c[2] - o[2]) > 4 * tol;
        if (apart) centres.push_back(c);
    }
    std::vector<int> list;
    for (const auto& c : centres) {
        const int copies = 1 + (int)(rng() % 4);
        for (int k = 0; k < copies; ++k) {
            double d[3] = {unit(rng), unit(rng), flat ? 0 : unit(rng)};
            const double len = std::hypot(d[0], d[1], d[2]);
            // The random direction is normalised and scaled to a length of 0 to .4 tol; a zero
            // direction gives no offset instead of a division by zero.
            const double s = len > 0 ? .4 * tol * std::fabs(unit(rng)) / len : 0;
            list.push_back(m.add_vertex(c[0] + s * d[0], c[1] + s * d[1], c[2] + s * d[2]));
        }
    }
    std::shuffle(list.begin(), list.end(), rng);
    return list;
}

}  // namespace

TEST(MatchSewVertices, GridAndLinearSearchGiveTheReferenceMatches)
{
    struct cloud_case {
        const char* name;
        unsigned seed;
        int clusters;
        double tol;
        bool flat;
    };
    const cloud_case cases[] = {
        {"space, fine tolerance", 11, 1500, .05, false},
        {"space, coarse tolerance", 12, 800, 2.0, false},
        {"plane z = 0 (flat grid)", 13, 2000, .05, true},
        {"few vertices in a small box", 14, 5, 30.0, false},
    };
    for (const cloud_case& c : cases) {
        SCOPED_TRACE(c.name);
        RepairModel m;
        const std::vector<int> list = clustered_cloud(m, c.seed, c.clusters, c.tol, c.flat);
        const match_result reference = reference_match(m, list, c.tol);
        // Checks the cloud itself: one representative per cluster means the clusters neither split
        // nor ran together, so the comparisons below have a single right answer.
        EXPECT_EQ(reference.nrep, c.clusters);
        expect_same(run_match(m, list, c.tol), reference);
        // The first grid allocation fails: the linear search runs instead.
        gco_fail_alloc_after(0);
        const match_result linear = run_match(m, list, c.tol);
        // Ends the forced failure before the next case allocates its model.
        gco_fail_alloc_after(-1);
        expect_same(linear, reference);
    }
}

TEST(MatchSewVertices, DistanceOfExactlyTheToleranceMatches)
{
    const double tol = .5;
    // .5 is exact in binary, so the first gap equals the tolerance to the last bit and the test
    // gap == tol below is reliable; the second lies just beyond it.
    for (double gap : {.5, .5 + 1e-9}) {
        RepairModel m;
        const std::vector<int> list = {m.add_vertex(0, 0, 0), m.add_vertex(100, 40, 30), m.add_vertex(gap, 0, 0)};
        const match_result r = run_match(m, list, tol);
        // The third vertex matches list position 0 or becomes the third representative. The
        // distant second vertex is a representative either way, hence 2 or 3 in all.
        EXPECT_EQ(r.match[2], gap == tol ? 0 : -1) << gap;
        EXPECT_EQ(r.nrep, gap == tol ? 2 : 3) << gap;
    }
}

TEST(MatchSewVertices, PartnerAcrossACellFaceIsFound)
{
    // Box 0 .. 100 on each axis: 100 cells of 1.0002, a cell face at x = 50; the two vertices lie
    // .05 on either side of it, in either order.
    const double tol = .1;
    for (bool below_first : {true, false}) {
        RepairModel m;
        // The two corners fix the extent of the box, and with it the cell size, and take
        // representative positions 0 and 1.
        const int lo = m.add_vertex(0, 0, 0), hi = m.add_vertex(100, 100, 100);
        const int below = m.add_vertex(49.95, 20.5, 20.5), above = m.add_vertex(50.05, 20.5, 20.5);
        const std::vector<int> list = below_first ? std::vector<int>{lo, hi, below, above}
                                                  : std::vector<int>{lo, hi, above, below};
        const match_result r = run_match(m, list, tol);
        EXPECT_EQ(r.nrep, 3);
        // Whichever of the pair comes first becomes the representative at position 2, and the
        // other must find it from the neighbouring cell. Swapping them makes the search cross the
        // face in both directions.
        EXPECT_EQ(r.match[3], 2);
    }
}

TEST(MergeMatchedVertices, DuplicatesHandTheirEdgesToTheRepresentative)
{
    // Representative P and three duplicates D1..D3 near the origin, each with a line edge to its
    // own far vertex; D2 also carries a closed circular edge.
    RepairModel m;
    const double tol = .01;
    const int p = m.add_vertex(0, 0, 0);
    const int d[3] = {m.add_vertex(.002, 0, 0), m.add_vertex(0, .003, 0), m.add_vertex(0, 0, .004)};
    const int far[4] = {m.add_vertex(10, 0, 0), m.add_vertex(0, 10, 0), m.add_vertex(0, 0, 10),
                        m.add_vertex(-10, 0, 0)};
    std::vector<int> edges = {m.add_line_edge(p, far[0])};
    for (int k = 0; k < 3; ++k) edges.push_back(m.add_line_edge(d[k], far[k + 1]));
    const double centre[3] = {0, -5, 0};
    // The arc starts and ends at angle pi/2, the point (0, -5 + 5, 0), so both ends fall at the
    // origin within tolerance of d[1].
    const int circle = m.add_edge(GCO_CONIC, make_arc(centre, 5, M_PI / 2, M_PI / 2 + 2 * M_PI), d[1], d[1]);
    for (int e : edges) {
        vertex* v = m.vertex_of(m.edge_of(e)->vertid[0]);
        v->edgelist = (int32_t*)realloc(v->edgelist, sizeof(int32_t) * (v->ncurves + 1));
        v->edgelist[v->ncurves++] = e;
    }
    vertex* v1 = m.vertex_of(d[1]);
    v1->edgelist = (int32_t*)realloc(v1->edgelist, sizeof(int32_t) * (v1->ncurves + 2));
    // A closed edge is entered twice in its vertex's list, once for each of its ends.
    v1->edgelist[v1->ncurves++] = circle;
    v1->edgelist[v1->ncurves++] = circle;
    // Duplicates are interleaved with far vertices so that the merge has to close gaps. The
    // matcher gives rep_pos {0, 1, 4} and match {-1, -1, 0, 0, -1, 0}.
    std::vector<int> list = {p, far[0], d[0], d[1], far[1], d[2]};
    std::vector<int> rep_pos(list.size()), match(list.size()), count(list.size());
    sew_match_tables t{0, rep_pos.data(), match.data(), count.data()};
    match_sew_vertices(m.entries(), list.data(), (int)list.size(), tol, &t);
    ASSERT_EQ(t.nrep, 3);
    EXPECT_EQ(count[0], 3);
    // Goes in as the list length and comes back as the number of vertices kept.
    int n = (int)list.size();
    ASSERT_EQ(merge_matched_vertices(m.entries(), &n, list.data(), 1, &t), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(std::vector<int>(list.begin(), list.begin() + n), (std::vector<int>{p, far[0], far[1]}));
    // The representative's own edge stays first, then come the lists of the duplicates in list
    // order, with the double entry of the circle preserved.
    const vertex* rep = m.vertex_of(p);
    EXPECT_EQ(std::vector<int>(rep->edgelist, rep->edgelist + rep->ncurves),
              (std::vector<int>{edges[0], edges[1], edges[2], circle, circle, edges[3]}));
    for (int k = 0; k < 3; ++k) {
        // A merged duplicate gives up its slot entirely: the id is -999 and the header is gone.
        EXPECT_EQ(m.block.items[d[k]].he_id, -999);
        EXPECT_EQ(m.block.items[d[k]].header, nullptr);
    }
    for (int e : edges) EXPECT_EQ(m.edge_of(e)->vertid[0], p);
    EXPECT_EQ(m.edge_of(circle)->vertid[0], p);
    EXPECT_EQ(m.edge_of(circle)->vertid[1], p);
}
