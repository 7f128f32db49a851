// Facetted-solid massage: the entry, the topology check with short-edge merging and facet
// deletion, and one massage pass.
#include "psbody/ps_fsol_massage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "model/message_printers.h"
#include "model/settings.h"
#include "psbody/ps_fsol_records.h"

namespace {

using point_pair = std::pair<int, int>;

// Loop entries of a facet as a vector (counts included).
std::vector<int> facet_loop_vector(const fsol_facet& f)
{
    // The loops lie end to end in one array, each as its point count followed by that many point
    // indices, so {3,0,1,2} is one triangle and takes four entries.
    const int n = facet_loop_length(f.loops, f.nloops);
    return std::vector<int>(f.loops, f.loops + n);
}

// Replaces the first occurrence of point `from` in the facet's loops by `to`.
void replace_first_loop_point(fsol_facet& f, int from, int to)
{
    // `pos` stands on the count entry of the current loop. With {4,0,1,2,3,3,5,6,7} it is 0, then
    // 0 + 4 + 1 = 5.
    int pos = 0;
    for (int l = 0; l < f.nloops; ++l) {
        const int n = f.loops[pos];
        for (int i = 1; i <= n; ++i)
            if (f.loops[pos + i] == from) {
                f.loops[pos + i] = to;
                // Stops after one replacement because merge_fsol_short_edges lists a facet once
                // per use of a point. A facet that uses the point twice is passed in twice, and
                // each call rewrites one use.
                return;
            }
        pos += n + 1;
    }
}

// Every loop index within the solid and every loop count positive: 0, else -1.
int fsol_loops_valid(const fsol* s)
{
    // Runs before the topology check indexes any array by a loop entry. Later code relies on it
    // for `verts`, `used` and `uses`, which have no range test of their own.
    for (int f = 0; f < s->nfacets; ++f) {
        const fsol_facet& fc = s->facets[f];
        if (fc.nloops > 0 && !fc.loops) return -1;
        int pos = 0;
        for (int l = 0; l < fc.nloops; ++l) {
            const int n = fc.loops[pos];
            if (n < 1) return -1;
            for (int i = 1; i <= n; ++i) {
                const int p = fc.loops[pos + i];
                if (p < 0 || p >= s->nverts) {
                    print_error_msg("ERROR : facet %d refers to point %d outside the solid\n", f, p);
                    return -1;
                }
            }
            pos += n + 1;
        }
    }
    return 0;
}

void print_pair_line(const point_pair& a, const point_pair& b)
{
    print_error_msg("%d %d - %d %d\n", a.first, a.second, b.first, b.second);
}

}  // namespace

double fsol_point_distance(const fsol* s, int a, int b)
{
    const double* p = s->verts[a];
    const double* q = s->verts[b];
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

// Being stable, the sort leaves pairs with equal first values in their input order. Both arrays
// are overwritten with the sorted pairs.
void sort_point_pairs(int count, int* first, int* second)
{
    std::vector<point_pair> pairs;
    for (int i = 0; i < count; ++i) pairs.emplace_back(first[i], second[i]);
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const point_pair& a, const point_pair& b) { return a.first < b.first; });
    for (int i = 0; i < count; ++i) {
        first[i] = pairs[i].first;
        second[i] = pairs[i].second;
    }
}

// The list is used as scratch space: entries dealt with early are set to -1, and entries out of
// range are skipped. Each facet may be listed only once, since a second entry would hit the facet
// that has been moved into the freed slot.
int delete_fsol_facets(fsol* s, int count, int* list)
{
    print_info_msg("Delete facets %d to delete\n", count);
    for (int i = 0; i < count; ++i) {
        const int f = list[i];
        if (f < 0 || f >= s->nfacets) continue;
        // Drops facets at the end of the array that are themselves still to be deleted, so that
        // none of them is moved into slot f, where its list entry would no longer find it. With 6
        // facets and the list {1,5,4}, facets 5 and 4 are freed first, then facet 3 moves into
        // slot 1 and three facets remain.
        for (;;) {
            const int last = s->nfacets - 1;
            if (last == f) break;
            int later = -1;
            for (int j = i + 1; j < count; ++j)
                if (list[j] == last) later = j;
            if (later < 0) break;
            std::free(s->facets[last].loops);
            s->facets[last].loops = nullptr;
            s->nfacets--;
            list[later] = -1;
        }
        const int last = s->nfacets - 1;
        std::free(s->facets[f].loops);
        s->facets[f].loops = nullptr;
        // The struct copy hands the loop array over to slot f. Clearing the pointer in the old
        // slot leaves the array with a single owner, so it is not freed twice.
        if (last != f) {
            s->facets[f] = s->facets[last];
            s->facets[last].loops = nullptr;
            s->facets[last].nloops = 0;
        }
        s->nfacets--;
    }
    return 0;
}

// Expects each point at most once in `removed`, and removed[i] < kept[i]. Both the chain
// resolution and the renumbering below depend on this. The two arrays are sorted and changed in
// place.
int merge_fsol_short_edges(fsol* s, int n, int* removed, int* kept)
{
    if (n == 0) return 0;
    print_info_msg("Delete points %d to delete\n", n);
    sort_point_pairs(n, removed, kept);
    // Follows chains of merges, so that a point never goes into one that is itself removed. For 2
    // into 5 and 5 into 9, kept[0] becomes 9 and both end in 9. One ascending sweep is enough, as
    // each next link has a larger removed index.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (removed[j] == kept[i]) kept[i] = kept[j];

    // Lists the facets that use each point, with one entry per use, so that a renumbering touches
    // just these facets and not the whole solid.
    std::vector<std::vector<int>> uses(s->nverts);
    for (int f = 0; f < s->nfacets; ++f) {
        const fsol_facet& fc = s->facets[f];
        int pos = 0;
        for (int l = 0; l < fc.nloops; ++l) {
            const int m = fc.loops[pos];
            for (int i = 1; i <= m; ++i) uses[fc.loops[pos + i]].push_back(f);
            pos += m + 1;
        }
    }
    // Goes from the highest removed index down. The last point, which fills the gap at r, can then
    // never be one that still waits for removal, and the smaller indices in `removed` stay valid.
    for (int i = n - 1; i >= 0; --i) {
        const int r = removed[i];
        const int k = kept[i];
        const int last = s->nverts - 1;
        if (r < 0 || k < 0 || r > last || k > last) continue;
        for (int c = 0; c < 3; ++c) s->verts[r][c] = s->verts[last][c];
        // The uses of r pass to k before the last point takes over index r. In the other order the
        // old and new uses of index r could not be told apart.
        std::vector<int> moved = std::move(uses[r]);
        uses[r].clear();
        for (int f : moved) {
            replace_first_loop_point(s->facets[f], r, k);
            uses[k].push_back(f);
        }
        s->nverts--;
        if (last != r) {
            for (int f : uses[last]) replace_first_loop_point(s->facets[f], last, r);
            uses[r] = std::move(uses[last]);
            uses[last].clear();
        }
        // A kept point that was the last one now lives at index r, so the pairs still to come must
        // name it there.
        for (int j = 0; j < n; ++j)
            if (kept[j] == last) kept[j] = r;
    }

    // A merged edge leaves the same index twice in a row in the loops that used it. This step
    // removes such repeats and collects the facets with no area left.
    std::vector<int> collapsed;
    for (int f = 0; f < s->nfacets; ++f) {
        fsol_facet& fc = s->facets[f];
        std::vector<int> loops = facet_loop_vector(fc);
        std::vector<int> out;
        bool listed = false;
        size_t pos = 0;
        for (int l = 0; l < fc.nloops; ++l) {
            const int m = loops[pos];
            std::vector<int> pts(loops.begin() + pos + 1, loops.begin() + pos + 1 + m);
            size_t i = 0;
            // Compares each point with its cyclic predecessor and stays at the same index after an
            // erase, so runs of repeats go too. {7,7,4,9} becomes {7,4,9}, while {3,3,8} shrinks
            // to two points and its facet is listed for deletion.
            while (pts.size() > 2 && i < pts.size()) {
                const int before = pts[i == 0 ? pts.size() - 1 : i - 1];
                if (pts[i] == before) {
                    pts.erase(pts.begin() + i);
                    if (pts.size() == 2) {
                        if (fc.nloops > 1) {
                            print_error_msg("Error - Degenerate edge deletion causes non-manifold solid\n");
                            return -1;
                        }
                        listed = true;
                    }
                } else {
                    ++i;
                }
            }
            out.push_back(static_cast<int>(pts.size()));
            out.insert(out.end(), pts.begin(), pts.end());
            pos += m + 1;
        }
        // The cleaned loops are never longer than the old ones, so they fit into the existing
        // array.
        std::copy(out.begin(), out.end(), fc.loops);
        if (listed) collapsed.push_back(f);
    }
    if (collapsed.empty()) return 0;
    // The two uses left in a collapsed triangle run along one edge in opposite directions. Without
    // the triangle, its two neighbours meet directly at that edge.
    return delete_fsol_facets(s, static_cast<int>(collapsed.size()), collapsed.data());
}

// In a closed solid each edge is used once in each direction. Uses with a rising index go to
// `forward`, the others with their ends swapped to `backward`, so the two sorted lists must be
// equal entry by entry. The loop {4,2,7} gives (2,7) forward and (4,7), (2,4) backward.
int check_fsol_topology(fsol* s, double tolerance)
{
    if (fsol_loops_valid(s) != 0) return -1;
    int refs = 0;
    for (int f = 0; f < s->nfacets; ++f) refs += facet_loop_length(s->facets[f].loops, s->facets[f].nloops);
    std::vector<point_pair> forward, backward;
    forward.reserve(refs);
    backward.reserve(refs);
    std::vector<int> used(s->nverts, 0);
    for (int f = 0; f < s->nfacets; ++f) {
        const fsol_facet& fc = s->facets[f];
        int pos = 0;
        for (int l = 0; l < fc.nloops; ++l) {
            const int m = fc.loops[pos];
            for (int i = 0; i < m; ++i) {
                const int prev = fc.loops[pos + 1 + (i == 0 ? m - 1 : i - 1)];
                const int cur = fc.loops[pos + 1 + i];
                used[prev]++;
                // Also catches a loop of a single point, whose predecessor is the point itself.
                if (prev == cur) {
                    print_error_msg("Sorting error - facet %d uses point %d twice\n", f, cur);
                    return -1;
                }
                if (prev < cur)
                    forward.emplace_back(prev, cur);
                else
                    backward.emplace_back(cur, prev);
            }
            pos += m + 1;
        }
    }
    int flag = 0;
    if (forward.size() != backward.size()) {
        print_error_msg("Error - topology edges mismatch %d,%d\n", 2 * static_cast<int>(forward.size()),
                        2 * static_cast<int>(backward.size()));
        flag = -1;
    }
    std::sort(forward.begin(), forward.end());
    std::sort(backward.begin(), backward.end());
    std::vector<int> removed, kept;
    const size_t common = std::min(forward.size(), backward.size());
    // One missing use shifts all later entries against each other. Five mismatches in a row end
    // the comparison, and with it the search for short edges in the rest of the list.
    int in_a_row = 0;
    for (size_t i = 0; i < common; ++i) {
        bool stop = false;
        if (forward[i] != backward[i]) {
            print_error_msg("Warning - Error in solid topology \n");
            print_pair_line(forward[i], backward[i]);
            print_error_msg("Previous and next pairs\n");
            if (i > 0) print_pair_line(forward[i - 1], backward[i - 1]);
            if (i + 1 < common) print_pair_line(forward[i + 1], backward[i + 1]);
            const double* c = s->verts[forward[i].first];
            print_error_msg("  Coords %f, %f, %f\n", c[0], c[1], c[2]);
            flag = -1;
            stop = ++in_a_row >= 5;
        } else {
            in_a_row = 0;
        }
        const int a = forward[i].first;
        const int b = forward[i].second;
        // The first point of a forward pair has the lower index, which gives the removed < kept
        // order that the merge needs. The search in `removed` keeps a point with several short
        // edges from being merged twice.
        if (fsol_point_distance(s, a, b) < tolerance && std::find(removed.begin(), removed.end(), a) == removed.end()) {
            removed.push_back(a);
            kept.push_back(b);
        }
        if (stop) break;
    }
    for (int p = 0; p < s->nverts; ++p)
        if (used[p] == 0) print_info_msg("Point reference check - %d not used\n", p);
    // The merge runs even when the comparison found errors, so the sum can be 0, -1 or -2.
    return merge_fsol_short_edges(s, static_cast<int>(removed.size()), removed.data(), kept.data()) + flag;
}

int massage_fsol_ps(fsol* s)
{
    if (!s) return -1;
    int r = check_fsol_topology(s, 5e-8 * scale_factor);
    // The loop below starts only on a positive value, so a clean first check is turned into 1. A
    // failed one is negative and skips the passes.
    if (r == 0) r = 1;
    for (int pass = 0; pass < 4 && r > 0; ++pass) {
        r = massage_fsol_pass(s);
        // The check also merges edges that the pass has made short, so it follows a pass that
        // returned 0 as well.
        if (r >= 0 && check_fsol_topology(s, 1e-8 * scale_factor) != 0) r = -1;
    }
    return r;
}

int massage_fsol_pass(fsol* s)
{
    if (check_fsol_facet_planarity(s, 2e-10 * scale_factor) == 0) {
        print_write_msg("Facetted solid massage - no points to adjust\n");
        return 0;
    }
    massage_records points, facets;
    build_massage_records(s, points, facets);
    // This is 20 times finer than the planarity test above: once any point fails that test, points
    // with much smaller deviations are adjusted too.
    const double t = 1e-11 * scale_factor;
    if (process_parallel_facets(points, facets, s, t) != 0) print_warn_msg("Warning for processing of parallel facets\n");

    // Both counts are taken after the parallel facet step, which is given the solid to change.
    const int nf = s->nfacets;
    const int np = s->nverts;
    bool any = false;
    for (int p = 0; p < np; ++p) {
        massage_record& pr = points[p];
        // Drops the constraint kinds left by the parallel facet step. From here kind 1 means that
        // the point is off at least one of its planes, and `second` holds one flag per entry of
        // `list`.
        pr.kind = 0;
        pr.second.assign(pr.list.size(), 0);
        for (size_t k = 0; k < pr.list.size(); ++k) {
            const massage_record& fr = facets[pr.list[k]];
            double d = 0;
            for (int c = 0; c < 3; ++c) d += (pr.position[c] - fr.position[c]) * fr.direction[c];
            if (std::fabs(d) > t) {
                pr.second[k] = 1;
                pr.kind = 1;
                any = true;
            }
        }
    }
    if (!any) {
        print_write_msg("Facetted solid massage - no points to adjust\n");
        free_massage_records(points, facets);
        return 0;
    }

    // The number of facets at a point picks the method: two or three planes are solved directly,
    // any other number tries fix_point_facets first and the costlier choices after it.
    int adjusted = 0, type5 = 0;
    for (int p = 0; p < np; ++p) {
        massage_record& pr = points[p];
        if (pr.kind != 1) continue;
        const size_t count = pr.list.size();
        if (count == 2) {
            if (fix_point_on_two_planes(facets, pr.list[0], pr.list[1], pr) != 0)
                print_warn_msg("Warning - n2 in fix facet points\n");
            else
                ++adjusted;
        } else if (count == 3) {
            if (fix_point_on_three_planes(facets, points, p) != 0)
                print_warn_msg("Warning - n3 in fix facet points\n");
            else
                ++adjusted;
        } else if (fix_point_facets(facets, points, p) == 0) {
            ++adjusted;
        } else {
            // Counts the distinct facets with more than four points. With facets of 3, 4, 5, 6 and
            // 8 points there are three, few enough for one point to be put on the main planes.
            // Triangles can give way, since they are redefined from their points below.
            std::vector<int> large;
            for (int f : points[p].list)
                if (facets[f].list.size() > 4 && std::find(large.begin(), large.end(), f) == large.end())
                    large.push_back(f);
            if (large.size() < 4) {
                if (fix_point_on_main_planes(facets, points, p) != 0)
                    print_warn_msg("Warning - nn in fix facet points\n");
                else
                    ++adjusted;
            } else if (classify_point_planes(facets, points, s, p) != 0) {
                print_warn_msg("Warning - n5 in fix facet points\n");
            } else if (points[p].kind == 5) {
                ++type5;
            }
        }
    }

    bool snapped = false;
    for (int p = 0; p < s->nverts; ++p) {
        massage_record& pr = points[p];
        double d = 0;
        for (int c = 0; c < 3; ++c) d += (s->verts[p][c] - pr.position[c]) * (s->verts[p][c] - pr.position[c]);
        // Comes before the copy, so the solid still holds the old coordinates during the call, and
        // the copy takes whatever position the record has afterwards. `d` is the squared length of
        // the move.
        if (snap_moved_point(s, points, p, d) != 0) snapped = true;
        for (int c = 0; c < 3; ++c) s->verts[p][c] = pr.position[c];
    }

    int quads = 0;
    for (int f = 0; f < nf; ++f) {
        massage_record& fr = facets[f];
        if (fr.list.size() == 3) {
            // Triangles take their plane from the final point positions, so this must follow the
            // write-back loop. After a snap the warning is left out, as the pass then returns 1 to
            // ask for another.
            fr.kind = 3;
            if (define_triangle_facet(points, fr) != 0 && !snapped)
                print_warn_msg("Warning for redefinition of 3 point facet\n");
        }
        // Facets of kind 4 get no normal here. They are defined in the next loop, once all
        // triangles and plain facets are done.
        if (fr.kind == 4)
            ++quads;
        else
            for (int c = 0; c < 3; ++c) s->facets[f].normal[c] = fr.direction[c];
    }
    if (quads > 0) {
        for (int f = 0; f < nf; ++f) {
            if (facets[f].kind != 4) continue;
            if (define_quad_facet(s, facets, points, f, t) != 0 && !snapped) {
                print_warn_msg("Warning - n4 in fix facet points\n");
                --adjusted;
            }
        }
    }
    if (type5 > 0) {
        for (int p = 0; p < np; ++p) {
            if (points[p].kind != 5) continue;
            if (split_type5_point(facets, points, s, p) != 0) {
                print_warn_msg("Warning - n5 in fix facet points\n");
                --adjusted;
            }
        }
    }
    free_massage_records(points, facets);
    if (adjusted > 0) print_write_msg("Facetted solid massage - %d points adjusted\n", adjusted);
    return snapped ? 1 : 0;
}
