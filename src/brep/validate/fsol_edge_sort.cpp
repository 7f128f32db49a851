/*
 * Gathers the sides of facet loops into two lists by traversal direction and sorts each list by
 * its point pair. sort_fsol_facet_edges walks the loops, checks both ends of a side and counts
 * pairs per smaller point; bucket_sort_pairs needs exactly those counts to lay out its buckets.
 * Sorting starts only after the whole walk has succeeded, so on failure the pair and key arrays
 * stay untouched and both counts are zero.
 */
#include "brep/validate/fsol_edge_sort.h"

#include "model/fsol_records.h"
#include "model/message_printers.h"

#include <algorithm>
#include <vector>

namespace {

// Distributes the pairs into per-point buckets by their smaller index, then orders each bucket
// by the larger index: the whole list ends sorted by (smaller, larger).
void bucket_sort_pairs(std::vector<int>& pairs, const std::vector<int>& counters, int* out_pairs, int* out_keys)
{
    const int n = (int)pairs.size() / 2;
    std::vector<int> start(counters.size() + 1, 0);
    // Prefix sums give each point its slice: counters {2, 0, 1} make start {0, 2, 2, 3}, so point
    // 1 has an empty slice and the extra entry closes the last one.
    for (size_t p = 0; p < counters.size(); p++) start[p + 1] = start[p] + counters[p];
    std::vector<int> next(start.begin(), start.end() - 1);
    std::vector<int> larger(n);
    for (int i = 0; i < n; i++) larger[next[pairs[2 * i]]++] = pairs[2 * i + 1];
    for (size_t p = 0; p < counters.size(); p++) {
        std::sort(larger.begin() + start[p], larger.begin() + start[p + 1]);
        for (int k = start[p]; k < start[p + 1]; k++) {
            out_pairs[2 * k] = (int)p;
            out_pairs[2 * k + 1] = larger[k];
            out_keys[k] = (int)p;
        }
    }
}

}  // namespace

int sort_fsol_facet_edges(const fsol* s, int npoints, int nfacets, int* forward_pairs, int* forward_keys,
                          int* backward_pairs, int* backward_keys, int* nforward, int* nbackward)
{
    *nforward = *nbackward = 0;
    std::vector<int> fwd_count(npoints > 0 ? npoints : 0, 0), bwd_count(fwd_count.size(), 0);
    std::vector<int> fwd, bwd;
    for (int j = 0; j < nfacets; j++) {
        const fsol_facet& f = s->facets[j];
        const int32_t* lp = f.loops;
        for (int l = 0; lp && l < f.nloops; l++) {
            const int n = *lp++;
            for (int i = 0; i < n; i++) {
                // Adding n keeps the index non-negative at i = 0: with n = 4 the predecessor is (0
                // + 3) % 4 = 3, the loop's last point.
                const int a = lp[(i + n - 1) % n], b = lp[i];
                // This must precede the counting below, which indexes the counters with these
                // points.
                for (int q : {a, b})
                    if (q < 0 || q >= npoints) {
                        print_error_msg("Sorting error - facet %d uses point %d outside the solid\n", j, q);
                        return -1;
                    }
                if (a == b) {
                    print_error_msg("Sorting error - facet %d uses point %d twice\n", j, a);
                    return -1;
                }
                if (a < b) {
                    fwd.insert(fwd.end(), {a, b});
                    fwd_count[a]++;
                } else {
                    bwd.insert(bwd.end(), {b, a});
                    bwd_count[b]++;
                }
            }
            lp += n;
        }
    }
    bucket_sort_pairs(fwd, fwd_count, forward_pairs, forward_keys);
    bucket_sort_pairs(bwd, bwd_count, backward_pairs, backward_keys);
    *nforward = (int)fwd.size() / 2;
    *nbackward = (int)bwd.size() / 2;
    return 0;
}
