// The solid analysis attributes on the curved fixtures (the cube on bilinear psurfaces, the
// capped cylinder with its seam, the torus of two seams, the sphere with pole vertex loops and
// the psurface cone with its collapsed apex side), for each setting of the three tolerances:
// edge curve lengths against closed forms, the keys each entity carries, a second run on the
// unchanged solid that changes nothing, and their removal, which gives back the block as it
// was (entries and every attribute).
#include "brep/repair/solid_analysis.h"

#include "brep/repair/repair_solid_fixture.h"
#include "geom/eval/base/geom_constants.h"
#include "model/attributes.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every live entry's attributes: key, name, value type and values (doubles to the last bit).
std::string aaf_attribute_dump(RepairModel& m)
{
    std::ostringstream out;
    char buffer[64];
    for (int i = 0; i < m.block.count; ++i) {
        const attributes* a = m.entries()[i].attributes;
        // The removal may leave an empty attribute list: it holds nothing.
        if (a == nullptr || a->count == 0) continue;
        out << i << ":";
        for (int k = 0; k < a->count; ++k) {
            const attribute& t = a->items[k];
            out << " {" << t.key << " " << t.name << " " << t.value_type;
            for (int j = 0; j < t.nvalues; ++j) {
                if (t.value_type == 'd') {
                    std::snprintf(buffer, sizeof buffer, " %.17g", t.values[j].d);
                    out << buffer;
                } else if (t.value_type == 'i') {
                    out << " " << t.values[j].i;
                }
            }
            out << "}";
        }
        out << "\n";
    }
    return out.str();
}

std::set<int> aaf_keys(RepairModel& m, int id)
{
    std::set<int> out;
    const attributes* a = m.entries()[id].attributes;
    if (a == nullptr) return out;
    for (int i = 0; i < a->count; ++i) out.insert(a->items[i].key);
    return out;
}

// A built fixture: its solid, faces, edges with their closed-form lengths, and vertices.
struct aaf_solid {
    int solid = -1;
    std::vector<int> faces, vertices;
    std::map<int, double> edge_lengths;
};

struct aaf_case {
    const char* name;
    std::function<aaf_solid(RepairModel&)> build;
};

const double AAF_CUBE = 2.0, AAF_R = 1.0, AAF_H = 3.0, AAF_MAJOR = 4.0;

std::vector<aaf_case> aaf_cases()
{
    return {
        {"bilinear cube",
         [](RepairModel& m) {
             const cube_ids c = build_cube(m, AAF_CUBE, CUBE_BILINEAR);
             aaf_solid s;
             s.solid = c.solid;
             s.faces.assign(c.faces, c.faces + 6);
             s.vertices.assign(c.vertices, c.vertices + 8);
             for (int e : c.edges) s.edge_lengths[e] = AAF_CUBE;
             return s;
         }},
        {"capped cylinder",
         [](RepairModel& m) {
             const capped_cylinder_ids c = build_capped_revolved_cylinder(m, AAF_R, AAF_H);
             aaf_solid s;
             s.solid = c.solid;
             s.faces = {c.side, c.bottom, c.top};
             s.vertices = {c.bottom_vertex, c.top_vertex};
             s.edge_lengths = {{c.bottom_circle, TWO_PI * AAF_R}, {c.top_circle, TWO_PI * AAF_R}, {c.seam, AAF_H}};
             return s;
         }},
        {"torus",
         [](RepairModel& m) {
             const revolved_torus_ids t = build_revolved_torus(m, AAF_MAJOR, AAF_R);
             aaf_solid s;
             s.solid = t.solid;
             s.faces = {t.face};
             s.vertices = {t.vertex};
             s.edge_lengths = {{t.meridian, TWO_PI * AAF_R}, {t.parallel, TWO_PI * (AAF_MAJOR + AAF_R)}};
             return s;
         }},
        {"sphere",
         [](RepairModel& m) {
             const revolved_sphere_ids t = build_revolved_sphere(m, AAF_R);
             aaf_solid s;
             s.solid = t.solid;
             s.faces = {t.face};
             s.vertices = {t.south, t.north};
             s.edge_lengths = {{t.meridian, PI * AAF_R}};
             return s;
         }},
        {"psurface cone",
         [](RepairModel& m) {
             const psurface_cone_ids c = build_psurface_cone(m, AAF_R, AAF_H);
             aaf_solid s;
             s.solid = c.solid;
             s.faces = {c.half[0], c.half[1], c.base};
             s.vertices = {c.apex, c.base_vertex[0], c.base_vertex[1]};
             const double slant = std::sqrt(AAF_R * AAF_R + AAF_H * AAF_H);
             s.edge_lengths = {{c.arc[0], PI * AAF_R}, {c.arc[1], PI * AAF_R}, {c.line[0], slant}, {c.line[1], slant}};
             return s;
         }},
    };
}

struct aaf_setting {
    const char* name;
    double sliver, width, intersect;
};

} // namespace

TEST(AnalysisAttributesOnFixtures, KeysLengthsRepeatRunAndRemovalForEachToleranceSetting)
{
    const double tol = .01;
    const aaf_setting settings[] = {{"all on", tol, tol, tol},
                                    {"all off", 0, 0, 0},
                                    {"sliver off", 0, tol, tol},
                                    {"width off", tol, 0, tol},
                                    {"intersect off", tol, tol, 0}};
    for (const aaf_case& c : aaf_cases()) {
        for (const aaf_setting& t : settings) {
            SCOPED_TRACE(std::string(c.name) + ", " + t.name);
            RepairModel m;
            const aaf_solid s = c.build(m);
            const std::string entries_before = block_state(m), attributes_before = aaf_attribute_dump(m);
            ASSERT_EQ(check_viewer_tols(&m.block, s.solid, t.sliver, t.width, t.intersect), 0);
            const std::string entries_after = block_state(m), attributes_after = aaf_attribute_dump(m);
            // The analysis only adds attributes.
            EXPECT_EQ(entries_after, entries_before);
            for (const auto& [edge_id, length] : s.edge_lengths) {
                SCOPED_TRACE(edge_id);
                const std::set<int> keys = aaf_keys(m, edge_id);
                for (int key : {EDGE_TOL_ATTR, FACE_EDGE_TOL_ATTR, EDGE_CURVE_LENGTH_ATTR, EDGE_TYPE_AND_FORM_ATTR})
                    EXPECT_EQ(keys.count(key), 1u) << key;
                EXPECT_NEAR(first_double_attribute(m, edge_id, EDGE_CURVE_LENGTH_ATTR), length, 1e-9 * length);
            }
            for (int v : s.vertices) {
                const std::set<int> keys = aaf_keys(m, v);
                EXPECT_EQ(keys.count(VERTEX_TOL_ATTR), 1u) << v;
                EXPECT_EQ(keys.count(VERTEX_CURVE_TOL_ATTR), 1u) << v;
            }
            for (int f : s.faces) EXPECT_EQ(aaf_keys(m, f).count(FACE_EDGE_ANGLES_ATTR), 1u) << f;
            // A tolerance of 0 switches its measures off on every face.
            for (int f : s.faces) {
                const std::set<int> keys = aaf_keys(m, f);
                if (t.sliver <= 0) {
                    EXPECT_EQ(keys.count(FACE_SLIVER_WIDTH_ATTR), 0u) << f;
                }
                if (t.width <= 0) {
                    EXPECT_EQ(keys.count(FACE_EDGE_EDGE_WIDTH_ATTR), 0u) << f;
                    EXPECT_EQ(keys.count(FACE_MIN_WIDTH_ATTR), 0u) << f;
                }
                if (t.width <= 0 || t.intersect <= 0) {
                    EXPECT_EQ(keys.count(FACE_SELF_INTERSECT_ATTR), 0u) << f;
                }
            }
            // A second run on the unchanged solid changes nothing.
            ASSERT_EQ(check_viewer_tols(&m.block, s.solid, t.sliver, t.width, t.intersect), 0);
            EXPECT_EQ(block_state(m), entries_after);
            EXPECT_EQ(aaf_attribute_dump(m), attributes_after);
            // The removal takes every analysis attribute away again.
            ASSERT_EQ(remove_solid_tolerance_attributes(&m.block, s.solid), 0);
            EXPECT_EQ(block_state(m), entries_before);
            EXPECT_EQ(aaf_attribute_dump(m), attributes_before);
        }
    }
}
