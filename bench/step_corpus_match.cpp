// Instance matching of the STEP corpus runner: pairing by placement and name, the chord bound
// of each pair's volume and area, and the verdict text.
#include "step_corpus_match.h"

#include <cmath>

namespace {

// Rotation entries are compared one by one, the offsets by straight-line distance. A difference
// equal to its limit still agrees, so zero limits ask for equal placements.
bool placements_agree(const corpus_instance& a, const corpus_instance& b, const corpus_match_limits& limits)
{
    for (int k = 0; k < 9; k++)
        if (std::fabs(a.rotation[k] - b.rotation[k]) > limits.rotation) return false;
    double d2 = 0;
    for (int k = 0; k < 3; k++) d2 += (a.offset_mm[k] - b.offset_mm[k]) * (a.offset_mm[k] - b.offset_mm[k]);
    return std::sqrt(d2) <= limits.offset_mm;
}

// The test is one-sided, since only the reference's alias is consulted. An empty alias is skipped,
// or a nameless instance of ours would agree with every reference that has no alias.
bool names_agree(const corpus_instance& reference, const corpus_instance& ours)
{
    return ours.name == reference.name || (!reference.alias.empty() && ours.name == reference.alias);
}

// The sign is kept: 98 against 100 gives -0.02, and a volume of opposite sign gives less than -1.
// Against a zero reference a nonzero value counts as an error of 1.
double relative_error(double ours, double reference)
{
    return reference != 0 ? ours / reference - 1 : (ours != 0 ? 1.0 : 0.0);
}

// An error over its bound (at most 1 when within, larger is worse).
double over_bound(double error, double bound)
{
    return bound > 0 ? std::fabs(error) / bound : (error != 0 ? HUGE_VAL : 0.0);
}

// Errors and bounds of a pair; the larger error over its bound.
double check_pair(const corpus_instance& reference, const corpus_instance& ours, const corpus_match_limits& limits,
                  corpus_pair* pair)
{
    // A zero volume is treated like a missing one because the chord bound divides by it.
    pair->by_area_only = !reference.has_volume || reference.volume == 0;
    // For a 10 mm cube and a chord of 0.1 this is 0.1 * 600 / 1000 = 0.06. HUGE_VAL makes the fmin
    // below fall back to area_only_bound.
    const double chord_bound =
        pair->by_area_only ? HUGE_VAL : reference.chord * reference.area / std::fabs(reference.volume);
    pair->bound = pair->by_area_only ? limits.area_only_bound : chord_bound;
    pair->area_bound = std::fmin(chord_bound, limits.area_only_bound);
    // The bounds are already filled in here while the errors stay 0. HUGE_VAL ranks the pair above
    // those with a finite ratio.
    if (!ours.measured) {
        pair->volume_within = pair->area_within = pair->within = false;
        return HUGE_VAL;
    }
    pair->area_error = relative_error(ours.area, reference.area);
    pair->volume_error = pair->by_area_only ? 0.0 : relative_error(ours.volume, reference.volume);
    pair->volume_within = pair->by_area_only || std::fabs(pair->volume_error) <= pair->bound;
    pair->area_within = std::fabs(pair->area_error) <= pair->area_bound;
    pair->within = pair->volume_within && pair->area_within;
    // With errors of 0.03 in both, a volume bound of 0.06 and an area bound of 0.02, the ratios
    // are 0.5 and 1.5, and 1.5 is returned.
    return std::fmax(pair->by_area_only ? 0.0 : over_bound(pair->volume_error, pair->bound),
                     over_bound(pair->area_error, pair->area_bound));
}

// What of a pair lies outside its bounds, for the verdict.
std::string outside_what(const corpus_pair& pair, const corpus_instance& ours)
{
    // This must come first: an unmeasured pair has both flags false and would otherwise read
    // "volume, area".
    if (!ours.measured) return "no mesh";
    if (!pair.volume_within && !pair.area_within) return "volume, area";
    return pair.volume_within ? "area" : "volume";
}

}  // namespace

int corpus_compare_instances(const std::vector<corpus_instance>& reference, const std::vector<corpus_instance>& ours,
                             const corpus_match_limits& limits, corpus_comparison* out)
{
    *out = corpus_comparison();
    out->n_reference = (int)reference.size();
    out->n_ours = (int)ours.size();
    out->pairs.assign(reference.size(), corpus_pair());
    std::vector<bool> taken(ours.size(), false);
    // Names go first over all references, so that a match by placement alone cannot take an
    // instance that a later reference matches by name. With A and B at one placement and ours
    // listed as B, A, a single pass would pair both crosswise.
    for (int pass = 0; pass < 2; pass++)
        for (size_t i = 0; i < reference.size(); i++) {
            if (out->pairs[i].ours >= 0) continue;
            for (size_t j = 0; j < ours.size(); j++) {
                // The first free instance within the limits is taken, not the nearest, so the
                // order of ours decides between several candidates.
                if (taken[j] || !placements_agree(reference[i], ours[j], limits)) continue;
                const bool named = names_agree(reference[i], ours[j]);
                if (pass == 0 && !named) continue;
                taken[j] = true;
                out->pairs[i].ours = (int)j;
                out->pairs[i].named = named;
                break;
            }
        }
    // Starting below zero lets a pair with no error become the worst; on equal ratios the earlier
    // reference stays.
    double worst_ratio = -1;
    for (size_t i = 0; i < reference.size(); i++) {
        corpus_pair& pair = out->pairs[i];
        if (pair.ours < 0) continue;
        out->n_placed++;
        if (pair.named) out->n_named++;
        const double ratio = check_pair(reference[i], ours[pair.ours], limits, &pair);
        if (!pair.within) out->n_outside++;
        if (ratio > worst_ratio) {
            worst_ratio = ratio;
            out->worst = (int)i;
        }
    }
    return 0;
}

// The pairs hold indices, so both vectors must be the ones the comparison was made from, in the
// same order.
std::string corpus_verdict(const std::string& run_failure, const std::vector<corpus_instance>& reference,
                           const std::vector<corpus_instance>& ours, const corpus_comparison& comparison)
{
    std::string reasons = run_failure;
    auto add = [&reasons](const std::string& reason) { reasons += (reasons.empty() ? "" : "; ") + reason; };
    int first_missing = -1, first_misnamed = -1, first_outside = -1, n_missing = 0;
    for (size_t i = 0; i < comparison.pairs.size(); i++) {
        const corpus_pair& pair = comparison.pairs[i];
        if (pair.ours < 0) {
            n_missing++;
            if (first_missing < 0) first_missing = (int)i;
        } else {
            // A pair can be both misnamed and outside its bounds, and then counts in both reasons.
            if (!pair.named && first_misnamed < 0) first_misnamed = (int)i;
            if (!pair.within && first_outside < 0) first_outside = (int)i;
        }
    }
    if (first_missing >= 0)
        add(std::to_string(n_missing) + " of " + std::to_string(comparison.n_reference) + " instances not placed (" +
            reference[first_missing].name + ")");
    if (first_misnamed >= 0)
        add(std::to_string(comparison.n_placed - comparison.n_named) + " named otherwise (" +
            reference[first_misnamed].name + " as " + ours[comparison.pairs[first_misnamed].ours].name + ")");
    if (first_outside >= 0) {
        const corpus_pair& pair = comparison.pairs[first_outside];
        add(std::to_string(comparison.n_outside) + " outside the bound (" + reference[first_outside].name + ": " +
            outside_what(pair, ours[pair.ours]) + ")");
    }
    // A run failure takes precedence, since it has already filled the reasons.
    if (reasons.empty() && comparison.n_reference == 0)
        return "nothing to compare (no instance with faces" +
               (comparison.n_ours > 0 ? ", " + std::to_string(comparison.n_ours) + " of ours)" : std::string(")"));
    if (reasons.empty()) {
        // Every reference is paired by now, so the surplus is what none of them took: 7 of ours
        // against 5 gives "whole (2 more of ours)".
        const int extra = comparison.n_ours - comparison.n_placed;
        return extra > 0 ? "whole (" + std::to_string(extra) + " more of ours)" : "whole";
    }
    return "not whole: " + reasons;
}
