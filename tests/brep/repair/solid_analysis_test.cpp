// The solid analysis attributes on the unit cube: keys, counts and closed-form values for
// each setting of the tolerances, a second run that changes nothing, and their removal.
#include "brep/repair/solid_analysis.h"

#include "brep/repair/repair_solid_fixture.h"
#include "geom/eval/base/geom_constants.h"
#include "model/attributes.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

// Key -> number of attributes with it on the entity.
std::map<int, int> key_counts(RepairModel& m, int id)
{
    // Counts rather than a set of keys, so an attribute added twice shows up as 2.
    std::map<int, int> out;
    const attributes* a = m.entries()[id].attributes;
    if (a == nullptr) return out;
    for (int i = 0; i < a->count; ++i) out[a->items[i].key]++;
    return out;
}

// Reads at most 64 values: n goes in as the capacity and comes back as the count. A missing
// attribute gives an empty vector, on which the callers' .at(0) throws and so fails the test.
std::vector<double> values_of(RepairModel& m, int id, int key)
{
    int position = -1;
    if (find_attribute(m.entries(), id, key, &position) != 0) return {};
    std::vector<double> v(64);
    int n = 64;
    get_double_attribute_values(m.entries(), id, position, &n, v.data());
    v.resize((size_t)n);
    return v;
}

} // namespace

TEST(SolidAnalysis, CubeAttributesForEachToleranceSetting)
{
    struct Case {
        const char* name;
        double tol;
    };
    // Both settings must give the same keys and values; a tolerance of 0 does not drop the
    // measurements checked here.
    const Case cases[] = {{"all measurements", .01}, {"tolerances off", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RepairModel m;
        const double size = 2.0;
        const cube_ids c = build_cube(m, size, CUBE_PLANES);
        // The second run meets the attributes of the first. Every count must still be 1, so a
        // rerun may not pile up duplicates.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            ASSERT_EQ(check_viewer_tols(&m.block, c.solid, k.tol, k.tol, k.tol), 0);
            for (int e : c.edges) {
                // The whole map is compared, so an unexpected extra key fails as well as a missing
                // one.
                const std::map<int, int> want = {{EDGE_TOL_ATTR, 1}, {FACE_EDGE_TOL_ATTR, 1}, {EDGE_CURVE_LENGTH_ATTR, 1},
                                                 {EDGE_TYPE_AND_FORM_ATTR, 1}};
                EXPECT_EQ(key_counts(m, e), want);
                EXPECT_NEAR(values_of(m, e, EDGE_CURVE_LENGTH_ATTR).at(0), size, 1e-12);
                EXPECT_NEAR(values_of(m, e, EDGE_TOL_ATTR).at(0), 0, 1e-12);
                int position = -1, code = -1, n = 1;
                ASSERT_EQ(find_attribute(m.entries(), e, EDGE_TYPE_AND_FORM_ATTR, &position), 0);
                get_int_attribute_values(m.entries(), e, position, &n, &code);
                EXPECT_EQ(code, 1);   // planes crossing at right angles
            }
            for (int v : c.vertices) {
                const std::map<int, int> want = {{VERTEX_TOL_ATTR, 1}, {VERTEX_CURVE_TOL_ATTR, 1}};
                EXPECT_EQ(key_counts(m, v), want);
                EXPECT_NEAR(values_of(m, v, VERTEX_TOL_ATTR).at(0), 0, 1e-12);
            }
            for (int f : c.faces) {
                // Angles are the only attribute expected on a face: a square of side 2 gets no
                // sliver, width or crossing mark at either tolerance.
                const std::map<int, int> want = {{FACE_EDGE_ANGLES_ATTR, 1}};
                EXPECT_EQ(key_counts(m, f), want);
                const std::vector<double> angles = values_of(m, f, FACE_EDGE_ANGLES_ATTR);
                // One angle for each of the square's four edge uses.
                ASSERT_EQ(angles.size(), 4u);
                for (double a : angles) EXPECT_NEAR(a, PI / 2, 1e-9);
            }
        }
        // Removal runs once after two analyses and must leave edges, vertices and faces with no
        // attributes at all.
        ASSERT_EQ(remove_solid_tolerance_attributes(&m.block, c.solid), 0);
        for (int id : c.edges) EXPECT_TRUE(key_counts(m, id).empty());
        for (int id : c.vertices) EXPECT_TRUE(key_counts(m, id).empty());
        for (int id : c.faces) EXPECT_TRUE(key_counts(m, id).empty());
    }
}

// A loop made of a single vertex has no edges to measure an angle between, yet it still takes a
// slot in the face's angle list.
TEST(SolidAnalysis, VertexLoopGetsThePlaceholderAngleAndItsVertexTolerances)
{
    RepairModel m;
    const cube_ids c = build_cube(m, 1.0, CUBE_PLANES);
    const int inner = m.add_vertex(.5, .5, 0);
    // The vertex goes in as a negative id, which tells it apart from an edge in the loop's use
    // list.
    add_one_use_domain(m, c.faces[4], -inner, 1);   // the face z = 0
    ASSERT_EQ(check_viewer_tols(&m.block, c.solid, .01, .01, .01), 0);
    const std::vector<double> angles = values_of(m, c.faces[4], FACE_EDGE_ANGLES_ATTR);
    // Four corners of the square plus one slot for the vertex loop, which comes last at index 4.
    ASSERT_EQ(angles.size(), 5u);
    EXPECT_EQ(angles[4], TWO_PI);
    ASSERT_EQ(check_viewer_tols(&m.block, c.solid, .01, .01, .01), 0);
    // Still 5 after the rerun, so the list is not extended by the earlier values.
    EXPECT_EQ(values_of(m, c.faces[4], FACE_EDGE_ANGLES_ATTR).size(), 5u);
    ASSERT_EQ(remove_solid_tolerance_attributes(&m.block, c.solid), 0);
    // The inner vertex lies on no edge, so removal has to cover vertices named only by a loop.
    EXPECT_TRUE(key_counts(m, inner).empty());
    // A face id in place of a solid's is refused with -1.
    EXPECT_EQ(check_viewer_tols(&m.block, c.faces[0], .01, .01, .01), -1);
}
