// The corpus runner's instance matching on tiny synthetic instances: pairs found by placement
// and name (whatever the order of ours), an instance missing or placed elsewhere, a name that
// differs, a volume or area outside the chord bound, a part without a volume compared by area
// alone, and the verdict text of each.
#include "step_corpus_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A cube of 10 mm: volume 1000 mm^3, area 600 mm^2, meshed at 0.1 % of its box diagonal, so
// that its bound is chord x area / volume = 0.01 sqrt(3) x 0.6 = 1.04 %.
const double cube_volume = 1000.0, cube_area = 600.0;
const double cube_chord = 0.01 * std::sqrt(3.0);
const double cube_bound = cube_chord * cube_area / cube_volume;

corpus_instance reference_cube(const char* name, double x_mm)
{
    corpus_instance i;
    i.name = name;
    i.offset_mm[0] = x_mm;
    i.measured = true;
    i.has_volume = true;
    i.volume = cube_volume;
    i.area = cube_area;
    i.chord = cube_chord;
    return i;
}

// Ours: the cube's mesh with its volume and area scaled by the given factors.
corpus_instance our_cube(const char* name, double x_mm, double volume_factor = 1.0, double area_factor = 1.0)
{
    corpus_instance i;
    i.name = name;
    i.offset_mm[0] = x_mm;
    i.measured = true;
    i.volume = cube_volume * volume_factor;
    i.area = cube_area * area_factor;
    return i;
}

corpus_match_limits test_limits()
{
    corpus_match_limits limits;
    limits.offset_mm = 1e-3;
    limits.rotation = 1e-6;
    limits.area_only_bound = 0.05;
    return limits;
}

struct match_case {
    const char* what;
    std::vector<corpus_instance> reference, ours;
    int placed, named, outside;
    const char* verdict;
};

void PrintTo(const match_case& c, std::ostream* out) { *out << c.what; }

corpus_instance turned(corpus_instance i)
{
    // A quarter turn about z.
    const double quarter[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (int k = 0; k < 9; k++) i.rotation[k] = quarter[k];
    return i;
}

corpus_instance without_volume(corpus_instance i)
{
    i.has_volume = false;
    i.volume = 0;
    return i;
}

// The cube with a chord of 1 mm: the chord bound becomes 1 x 600 / 1000 = 60 %, as for a thin
// plate.
corpus_instance thin(corpus_instance i)
{
    i.chord = 1.0;
    return i;
}

corpus_instance unmeasured(corpus_instance i)
{
    i.measured = false;
    return i;
}

corpus_instance aliased(corpus_instance i, const char* alias)
{
    i.alias = alias;
    return i;
}

class CorpusMatch : public testing::TestWithParam<match_case> {};

TEST_P(CorpusMatch, PairsCountsAndVerdict)
{
    const match_case& c = GetParam();
    corpus_comparison comparison;
    ASSERT_EQ(corpus_compare_instances(c.reference, c.ours, test_limits(), &comparison), 0);
    EXPECT_EQ(comparison.n_reference, (int)c.reference.size());
    EXPECT_EQ(comparison.n_ours, (int)c.ours.size());
    EXPECT_EQ(comparison.n_placed, c.placed);
    EXPECT_EQ(comparison.n_named, c.named);
    EXPECT_EQ(comparison.n_outside, c.outside);
    EXPECT_EQ(corpus_verdict("", c.reference, c.ours, comparison), c.verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CorpusMatch,
    testing::Values(
        // Both at one placement: the names decide, whatever the order of ours.
        match_case{"SamePlacementPairedByName",
                   {reference_cube("A", 0), reference_cube("B", 0), reference_cube("A", 50)},
                   {our_cube("A", 50), our_cube("B", 0, 1.005), our_cube("A", 0, 0.999, 0.998)},
                   3, 3, 0, "whole"},
        match_case{"InstanceNameAsAlias",
                   {aliased(reference_cube("PRODUCT", 0), "PRODUCT:1")}, {our_cube("PRODUCT:1", 0)}, 1, 1, 0, "whole"},
        match_case{"MoreOfOurs", {reference_cube("A", 0)}, {our_cube("A", 0), our_cube("A", 20)}, 1, 1, 0,
                   "whole (1 more of ours)"},
        match_case{"MissingInstance", {reference_cube("A", 0), reference_cube("B", 20)}, {our_cube("A", 0)}, 1, 1, 0,
                   "not whole: 1 of 2 instances not placed (B)"},
        // Just beyond the offset limit, and turned where the reference is not.
        match_case{"PlacedElsewhere", {reference_cube("A", 0), reference_cube("B", 20)},
                   {our_cube("A", 0.002), turned(our_cube("B", 20))}, 0, 0, 0,
                   "not whole: 2 of 2 instances not placed (A)"},
        match_case{"TurnedAlike", {turned(reference_cube("A", 5))}, {turned(our_cube("A", 5))}, 1, 1, 0, "whole"},
        match_case{"NamedOtherwise", {reference_cube("A", 0)}, {our_cube("Z", 0)}, 1, 0, 0,
                   "not whole: 1 named otherwise (A as Z)"},
        // 2 % of the volume lost where the bound is 1.04 %.
        match_case{"VolumeOutsideBound", {reference_cube("A", 0), reference_cube("B", 20)},
                   {our_cube("A", 0), our_cube("B", 20, 0.98)}, 2, 2, 1, "not whole: 1 outside the bound (B: volume)"},
        match_case{"AreaOutsideBound", {reference_cube("A", 0)}, {our_cube("A", 0, 1.0, 1.02)}, 1, 1, 1,
                   "not whole: 1 outside the bound (A: area)"},
        match_case{"BothOutsideBound", {reference_cube("A", 0)}, {our_cube("A", 0, 0.9, 0.9)}, 1, 1, 1,
                   "not whole: 1 outside the bound (A: volume, area)"},
        // A thin part: the chord bound grows with area over volume (60 % here) and lets a fifth
        // more volume pass, but the area keeps to the mesh-angle bound (5 % here).
        match_case{"ThinPartAreaKeepsToAngleBound", {thin(reference_cube("PLATE", 0))},
                   {our_cube("PLATE", 0, 1.2, 0.97)}, 1, 1, 0, "whole"},
        match_case{"ThinPartAreaOutside", {thin(reference_cube("PLATE", 0))}, {our_cube("PLATE", 0, 1.2, 0.9)}, 1, 1, 1,
                   "not whole: 1 outside the bound (PLATE: area)"},
        match_case{"NoMeshOfOurs", {reference_cube("A", 0)}, {unmeasured(our_cube("A", 0))}, 1, 1, 1,
                   "not whole: 1 outside the bound (A: no mesh)"},
        match_case{"NothingOnEitherSide", {}, {}, 0, 0, 0, "nothing to compare (no instance with faces)"},
        // Without a volume only the area counts, against the area-only bound (5 % here).
        match_case{"AreaOnlyWithin", {without_volume(reference_cube("SHEET", 0))}, {our_cube("SHEET", 0, 0.5, 0.97)},
                   1, 1, 0, "whole"},
        match_case{"AreaOnlyOutside", {without_volume(reference_cube("SHEET", 0))}, {our_cube("SHEET", 0, 1.0, 0.9)},
                   1, 1, 1, "not whole: 1 outside the bound (SHEET: area)"}),
    [](const testing::TestParamInfo<match_case>& info) { return std::string(info.param.what); });

TEST(CorpusMatchWorst, WorstPairCarriesItsErrorsAndBound)
{
    const std::vector<corpus_instance> reference = {reference_cube("A", 0), reference_cube("B", 20)};
    const std::vector<corpus_instance> ours = {our_cube("A", 0, 1.001), our_cube("B", 20, 0.995, 0.999)};
    corpus_comparison comparison;
    corpus_compare_instances(reference, ours, test_limits(), &comparison);
    ASSERT_EQ(comparison.worst, 1);
    EXPECT_NEAR(comparison.pairs[1].volume_error, -0.005, 1e-12);
    EXPECT_NEAR(comparison.pairs[1].area_error, -0.001, 1e-12);
    EXPECT_NEAR(comparison.pairs[1].bound, cube_bound, 1e-12);
    EXPECT_NEAR(comparison.pairs[1].area_bound, cube_bound, 1e-12);
    EXPECT_TRUE(comparison.pairs[1].within);
}

TEST(CorpusMatchVerdict, RunFailureComesFirst)
{
    const std::vector<corpus_instance> reference = {reference_cube("A", 0)};
    corpus_comparison comparison;
    corpus_compare_instances(reference, {}, test_limits(), &comparison);
    EXPECT_EQ(corpus_verdict("timeout", reference, {}, comparison), "not whole: timeout; 1 of 1 instances not placed (A)");
}

}  // namespace
