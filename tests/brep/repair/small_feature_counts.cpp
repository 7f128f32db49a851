/*
 * Reruns the tolerance analysis on a solid, then reads the attributes it left on faces and edges
 * back into a flat list of features. Attribute reads go through one helper that turns a missing
 * attribute into an empty vector, so callers test for emptiness before indexing. The list can then
 * be tallied by kind; the Euler count works from face loops alone and needs no analysis.
 */
#include "brep/repair/small_feature_counts.h"

#include "brep/repair/sew_exploded_fixture.h"
#include "brep/repair/solid_analysis.h"
#include "brep/validate/loop_walk.h"
#include "model/attributes.h"
#include "model/topology_records.h"

#include <set>

// Indexed by small_feature_kind, so the order must follow the enum.
const char* const small_feature_names[SMALL_FEATURE_KINDS] = {"short edge", "sliver", "edge-edge width", "crossing",
                                                               "minimum width"};

std::vector<double> double_attribute_values(RepairModel& m, int id, int key)
{
    int at = -1, k = 0, count = 0;
    char type = 0;
    if (find_attribute(m.entries(), id, key, &at) != 0 ||
        get_entity_attribute_entry(m.entries(), id, at, &k, &type, &count) != 0 || count < 1)
        return {};
    std::vector<double> v((size_t)count);
    int n = count;
    if (get_double_attribute_values(m.entries(), id, at, &n, v.data()) != 0) return {};
    v.resize((size_t)n);
    return v;
}

int find_small_features(RepairModel& m, int solid, double tol, std::vector<small_feature>* found)
{
    // Cleared before the analysis, so a failure returns -1 with an empty list.
    found->clear();
    if (check_viewer_tols(&m.block, solid, tol, tol, tol) != 0) return -1;
    for (int f : body_faces(m, solid)) {
        const std::vector<double> sliver = double_attribute_values(m, f, FACE_SLIVER_WIDTH_ATTR);
        if (!sliver.empty() && sliver[0] >= 0 && sliver[0] < tol) found->push_back({SLIVER_FEATURE, f});
        // Negative widths are skipped; a face with two widths in range is listed twice.
        for (double w : double_attribute_values(m, f, FACE_EDGE_EDGE_WIDTH_ATTR))
            if (w >= 0 && w < tol) found->push_back({EDGE_EDGE_WIDTH_FEATURE, f});
        if (!double_attribute_values(m, f, FACE_SELF_INTERSECT_ATTR).empty()) found->push_back({CROSSING_FEATURE, f});
        const std::vector<double> width = double_attribute_values(m, f, FACE_MIN_WIDTH_ATTR);
        if (width.size() > 2 && width[2] < tol) found->push_back({MIN_WIDTH_FEATURE, f});
        const face* fr = m.face_of(f);
        for (int k = 0; k < face_use_count(fr); k++) {
            const int e = fr->edgeptr[k];
            // Non-positive entries name no edge. The first-face test keeps an edge shared by two
            // faces from being listed under both.
            if (e <= 0 || m.edge_of(e)->faceid[0] != f) continue;
            const std::vector<double> length = double_attribute_values(m, e, EDGE_CURVE_LENGTH_ATTR);
            if (!length.empty() && length[0] < tol) found->push_back({SHORT_EDGE_FEATURE, f});
        }
    }
    return 0;
}

std::vector<long> count_small_features(const std::vector<small_feature>& found)
{
    std::vector<long> counts(SMALL_FEATURE_KINDS, 0);
    for (const small_feature& f : found) counts[(size_t)f.kind]++;
    return counts;
}

int euler_characteristic(RepairModel& m, const std::vector<int>& faces)
{
    // Sets merge repeated uses: a cube's 24 edge uses give 12 edges and 8 vertices, so 8 - 12 + 6
    // = 2.
    std::set<int> vertices, edges;
    for (int f : faces) {
        const face* fr = m.face_of(f);
        for (int k = 0; k < face_use_count(fr); k++) {
            const int e = fr->edgeptr[k];
            if (e <= 0) continue;
            edges.insert(e);
            vertices.insert(m.edge_of(e)->vertid[0]);
            vertices.insert(m.edge_of(e)->vertid[1]);
        }
    }
    return (int)vertices.size() - (int)edges.size() + (int)faces.size();
}
