#include "brep/validate/iso_face_split.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/validate/brep_face_fixture.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/face_uv_area.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "model/gco_alloc.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const double ISO_CUBE = 2.0;

// The faces of a solid plus the extra faces given.
std::vector<int> iso_faces_of(RepairModel& m, int solid, const std::vector<int>& extra = {})
{
    const brep* b = m.record<brep>(solid);
    std::vector<int> faces;
    int total = 0;
    for (int s = 0; s < b->nshells; ++s) total += b->nfaces[s];
    for (int i = 0; i < total; ++i) faces.push_back(b->faceid[i]);
    faces.insert(faces.end(), extra.begin(), extra.end());
    return faces;
}

double iso_distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The closed-solid checks over the faces: every edge used twice with opposite senses by the
// faces it names, its curve ending at its vertices, each vertex listing it, and nothing
// referring to a dead entry.
testing::AssertionResult iso_solid_is_closed(RepairModel& m, const std::vector<int>& faces, double tol)
{
    std::map<int, std::vector<std::pair<int, int>>> uses;   // edge -> (face, sense)
    for (int f : faces) {
        if (!m.live(f) || m.type_of(f) != GCO_FACE) return testing::AssertionFailure() << "face " << f << " dead";
        const face* fr = m.face_of(f);
        if (!m.live(fr->surfid)) return testing::AssertionFailure() << "face " << f << " on a dead surface";
        int total = 0;
        for (int d = 0; d < fr->ndom; ++d) total += fr->nedges[d];
        for (int i = 0; i < total; ++i)
            if (fr->edgeptr[i] > 0) uses[fr->edgeptr[i]].push_back({f, fr->direction[i]});
    }
    for (const auto& eu : uses) {
        const int e = eu.first;
        if (!m.live(e) || m.type_of(e) != GCO_EDGE) return testing::AssertionFailure() << "edge " << e << " dead";
        if (eu.second.size() != 2 || eu.second[0].second + eu.second[1].second != 0)
            return testing::AssertionFailure() << "edge " << e << " used " << eu.second.size() << " times";
        const edge* ed = m.edge_of(e);
        std::multiset<int> named{ed->faceid[0], ed->faceid[1]}, using_faces{eu.second[0].first, eu.second[1].first};
        if (ed->nface != 2 || named != using_faces) return testing::AssertionFailure() << "edge " << e << " names other faces";
        double t0, t1;
        if (!m.live(ed->curvid) || get_gco_curve_extents(m.entries(), ed->curvid, &t0, &t1) != 0)
            return testing::AssertionFailure() << "edge " << e << " without a curve";
        double ends[6];
        const double ts[2] = {t0, t1};
        if (eval_gco_curve(m.entries(), ed->curvid, 2, ts, 0, ends) != 0)
            return testing::AssertionFailure() << "edge " << e << " curve not evaluated";
        for (int k = 0; k < 2; ++k) {
            const int v = ed->vertid[k];
            if (!m.live(v) || m.type_of(v) != GCO_VERTEX) return testing::AssertionFailure() << "edge " << e << " dead vertex";
            const vertex* vr = m.vertex_of(v);
            bool listed = false;
            for (int j = 0; j < vr->ncurves; ++j) listed = listed || vr->edgelist[j] == e;
            if (!listed) return testing::AssertionFailure() << "vertex " << v << " does not list edge " << e;
            if (iso_distance(vr->org, ends + 3 * k) > tol)
                return testing::AssertionFailure() << "edge " << e << " curve end " << k << " off its vertex";
        }
    }
    return testing::AssertionSuccess();
}

double iso_uv_area(RepairModel& m, int face_id)
{
    double area = 0;
    EXPECT_EQ(calc_face_uv_area(m.entries(), face_id, &area), 0);
    return std::fabs(area);
}

struct cube_split_case {
    const char* name;
    int face_index;    // of the cube's faces
    int direction;
    double value;
};

}  // namespace

TEST(SplitFaceAtIso, BilinearCubeFaceSplitsIntoTwoClosedPieces)
{
    const cube_split_case cases[] = {
        {"bottom at u 0.5", 4, 1, 0.5},
        {"bottom at v 0.3", 4, 2, 0.3},
        {"side at u 0.75", 0, 1, 0.75},
        {"top at v 0.5", 5, 2, 0.5},
    };
    for (const cube_split_case& c : cases) {
        SCOPED_TRACE(c.name);
        RepairModel m;
        const cube_ids ids = build_cube(m, ISO_CUBE, CUBE_BILINEAR);
        for (int f : ids.faces) ASSERT_EQ(make_face_curvelist(m.entries(), f), 0);
        const int face_id = ids.faces[c.face_index];
        const double area_before = iso_uv_area(m, face_id);
        const int count_before = m.block.count;
        int n_new = -1;
        int* new_faces = nullptr;
        ASSERT_EQ(split_face_at_param(&m.block, face_id, c.direction, c.value, &n_new, &new_faces), 0);
        ASSERT_EQ(n_new, 1);
        ASSERT_NE(new_faces, nullptr);
        const int other = new_faces[0];
        std::free(new_faces);
        EXPECT_GE(other, count_before);
        EXPECT_LT(other, m.block.count);
        // The pieces' areas (uv measure of a flat bilinear square, scaled alike) add up.
        const double a0 = iso_uv_area(m, face_id), a1 = iso_uv_area(m, other);
        EXPECT_NEAR(a0 + a1, area_before, 1e-9 * area_before);
        EXPECT_NEAR(a0, c.value * area_before, 1e-9 * area_before);
        // Both pieces belong to the solid and sit on surfaces of their own; the old one is dead.
        EXPECT_EQ(m.face_of(face_id)->solid, ids.solid);
        EXPECT_EQ(m.face_of(other)->solid, ids.solid);
        EXPECT_NE(m.face_of(face_id)->surfid, m.face_of(other)->surfid);
        EXPECT_FALSE(m.live(ids.surfaces[c.face_index]));
        EXPECT_TRUE(iso_solid_is_closed(m, iso_faces_of(m, ids.solid, {other}), 1e-9));
        EXPECT_TRUE(curvelist_is_valid(m.entries(), face_id, 1e-9));
        EXPECT_TRUE(curvelist_is_valid(m.entries(), other, 1e-9));
        // The edge the two pieces share lies on the iso line: on the original bilinear net the
        // line is the straight segment at the value's fraction of the side.
        const face* f0 = m.face_of(face_id);
        const face* f1 = m.face_of(other);
        int shared = -1;
        for (int i = 0; i < f0->nedges[0]; ++i)
            for (int j = 0; j < f1->nedges[0]; ++j)
                if (f0->edgeptr[i] > 0 && f0->edgeptr[i] == f1->edgeptr[j]) shared = f0->edgeptr[i];
        ASSERT_GT(shared, 0);
        const edge* se = m.edge_of(shared);
        for (int k = 0; k < 2; ++k) {
            const double* p = m.vertex_of(se->vertid[k])->org;
            // Every vertex of the cube face lies on one of the face's corner coordinates or on
            // the line: the new ones have one coordinate at value x size.
            int at_value = 0;
            for (int j = 0; j < 3; ++j) at_value += std::fabs(p[j] - c.value * ISO_CUBE) < 1e-12;
            EXPECT_GE(at_value, 1) << p[0] << " " << p[1] << " " << p[2];
        }
    }
}

TEST(SplitFaceAtIso, ValueOutsideTheFaceChangesNothing)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, ISO_CUBE, CUBE_BILINEAR);
    for (int f : ids.faces) ASSERT_EQ(make_face_curvelist(m.entries(), f), 0);
    const std::string before = block_state(m);
    for (double value : {-0.5, 1.5}) {
        int n_new = -1;
        int* new_faces = nullptr;
        EXPECT_EQ(split_face_at_iso(&m.block, ids.faces[4], 1, value, &n_new, &new_faces), 0);
        EXPECT_EQ(n_new, 0);
        EXPECT_EQ(new_faces, nullptr);
    }
    EXPECT_EQ(block_state(m), before);
    int n_new = 0;
    int* new_faces = nullptr;
    EXPECT_EQ(split_face_at_iso(&m.block, ids.faces[4], 3, 0.5, &n_new, &new_faces), -1);
    EXPECT_EQ(split_face_at_iso(&m.block, ids.edges[0], 1, 0.5, &n_new, &new_faces), -1);
}

TEST(SplitFaceAtIso, FailureAnywhereLeavesTheBlockAsItWas)
{
    // Every allocation of the split made to fail in turn: the split either succeeds or leaves
    // every entry as it was, with the count unchanged (deep compare).
    bool failed_once = false, succeeded = false;
    for (long k = 0; k < 2000 && !succeeded; ++k) {
        RepairModel m;
        const cube_ids ids = build_cube(m, ISO_CUBE, CUBE_BILINEAR);
        for (int f : ids.faces) ASSERT_EQ(make_face_curvelist(m.entries(), f), 0);
        const std::string before = block_state(m);
        const int count = m.block.count;
        int n_new = 0;
        int* new_faces = nullptr;
        gco_fail_alloc_after(k);
        const int r = split_face_at_iso(&m.block, ids.faces[4], 1, 0.5, &n_new, &new_faces);
        gco_fail_alloc_after(-1);
        std::free(new_faces);
        if (r == 0 && n_new == 1) {
            succeeded = true;
            break;
        }
        failed_once = true;
        EXPECT_EQ(r, -1) << k;
        EXPECT_EQ(m.block.count, count) << k;
        EXPECT_EQ(block_state(m), before) << k;
    }
    EXPECT_TRUE(failed_once);
    EXPECT_TRUE(succeeded);
}

TEST(SplitFaceAtIso, GrowsABlockWithoutSpareEntries)
{
    // A block whose array is exactly full: every split appends behind the count, growing it.
    RepairModel m;
    const cube_ids ids = build_cube(m, ISO_CUBE, CUBE_BILINEAR);
    for (int f : ids.faces) ASSERT_EQ(make_face_curvelist(m.entries(), f), 0);
    gco_block& b = m.block;
    gco_data* exact = (gco_data*)realloc(b.items, sizeof(gco_data) * b.count);
    ASSERT_NE(exact, nullptr);
    b.items = exact;
    b.capacity = b.count;
    std::vector<int> faces = {ids.faces[4]};
    // Cut the bottom into ten strips: the piece beyond the line, on its own surface whose u
    // starts at 0, is split again 0.1 further on.
    int current = ids.faces[4];
    for (int s = 1; s < 10; ++s) {
        int n_new = 0;
        int* new_faces = nullptr;
        ASSERT_EQ(split_face_at_iso(&b, current, 1, 0.1, &n_new, &new_faces), 0) << s;
        ASSERT_EQ(n_new, 1) << s;
        current = new_faces[0];
        faces.push_back(current);
        std::free(new_faces);
        EXPECT_LE(b.count, b.capacity);
    }
    EXPECT_TRUE(iso_solid_is_closed(m, iso_faces_of(m, ids.solid, std::vector<int>(faces.begin() + 1, faces.end())), 1e-9));
}

namespace {

// A flat face in z = 0 on a bilinear-by-linear psurface (u 0..1 across x 0..2, v 0..2 across
// y) whose u = 0 side collapses to the origin over the first v span only: a triangle (0,0),
// (2,0), (2,1) below v = 1 and a square above. Its loop: A (0,0) B (2,0) C (2,2) D (0,2).
struct partly_degenerate_face {
    int solid, face, surface;
    int vertex_a, vertex_b, vertex_c, vertex_d;
};

partly_degenerate_face build_partly_degenerate_face(RepairModel& m)
{
    partly_degenerate_face p;
    const std::vector<double> poles = {0, 0, 0, 1, 2, 0, 0, 1, 0, 0, 0, 1, 2, 1, 0, 1, 0, 2, 0, 1, 2, 2, 0, 1};
    p.surface = m.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 3, poles, {0, 1}, {0, 1, 2}, 0));
    p.vertex_a = m.add_vertex(0, 0, 0);
    p.vertex_b = m.add_vertex(2, 0, 0);
    p.vertex_c = m.add_vertex(2, 2, 0);
    p.vertex_d = m.add_vertex(0, 2, 0);
    const int ab = m.add_line_edge(p.vertex_a, p.vertex_b), bc = m.add_line_edge(p.vertex_b, p.vertex_c);
    const int cd = m.add_line_edge(p.vertex_c, p.vertex_d), da = m.add_line_edge(p.vertex_d, p.vertex_a);
    p.face = m.add_face(p.surface, {{{ab, 1}, {bc, 1}, {cd, 1}, {da, 1}}});
    face* f = m.face_of(p.face);
    const double uv[5][2] = {{0, 0}, {1, 0}, {1, 2}, {0, 2}, {0, 0}};
    for (int k = 0; k < 4; ++k) {
        pcurve* c = nullptr;
        f->curvelist[k] = create_uv_line_pcurve(uv[k][0], uv[k][1], uv[k + 1][0], uv[k + 1][1], &c);
    }
    p.solid = m.add_solid({p.face});
    m.block.items[p.solid].header->type = GCO_BREP_OPEN;
    return p;
}

}  // namespace

TEST(SplitDegenerateSurfaceFaces, PartlyCollapsedSideIsCutWhereTheCollapseEnds)
{
    RepairModel m;
    const partly_degenerate_face p = build_partly_degenerate_face(m);
    ASSERT_EQ(split_degenerate_surface_faces(&m.block, p.face, 1e-5), 0);
    EXPECT_EQ(degenerate_split_mode, 0);
    const brep* b = m.record<brep>(p.solid);
    ASSERT_EQ(b->nfaces[0], 2);
    EXPECT_EQ(b->faceid[0], p.face);
    const int other = b->faceid[1];
    EXPECT_EQ(m.face_of(other)->solid, p.solid);
    // Every side of each piece collapses over its whole length or not at all: the lower piece
    // has its u start side collapsed, the upper none.
    for (int f : {p.face, other}) {
        psurface* s = m.record<psurface>(m.face_of(f)->surfid);
        ASSERT_EQ(m.type_of(m.face_of(f)->surfid), GCO_PSURFACE);
        const double* first_col_start = s->rows[0][0];
        const double* first_col_end = s->rows[0][(s->nrows - 1) * s->ncols];
        const bool collapsed = iso_distance(first_col_start, first_col_end) < 1e-12;
        bool partly = false;
        for (int r = 1; r < s->nrows; ++r)
            partly = partly || (iso_distance(s->rows[0][r * s->ncols], first_col_start) < 1e-12) != collapsed;
        EXPECT_FALSE(partly) << f;
    }
    // The new vertex lies where the line v = 1 meets the side x = 2; the new edge along the
    // line runs from the apex to it; nothing new sits at the apex.
    int new_vertex = -1;
    for (int id = 0; id < m.block.count; ++id)
        if (m.live(id) && m.type_of(id) == GCO_VERTEX && id != p.vertex_a && id != p.vertex_b && id != p.vertex_c &&
            id != p.vertex_d)
            new_vertex = id;
    ASSERT_GT(new_vertex, 0);
    const double expected[3] = {2, 1, 0};
    EXPECT_LT(iso_distance(m.vertex_of(new_vertex)->org, expected), 1e-12);
    const face* lower = m.face_of(p.face);
    const face* upper = m.face_of(other);
    int shared = -1;
    for (int i = 0; i < lower->nedges[0]; ++i)
        for (int j = 0; j < upper->nedges[0]; ++j)
            if (lower->edgeptr[i] > 0 && lower->edgeptr[i] == upper->edgeptr[j]) shared = lower->edgeptr[i];
    ASSERT_GT(shared, 0);
    const edge* se = m.edge_of(shared);
    EXPECT_EQ(std::set<int>({se->vertid[0], se->vertid[1]}), std::set<int>({p.vertex_a, new_vertex}));
    EXPECT_EQ(se->nface, 2);
}

TEST(SplitDegenerateSurfaceFaces, OtherSurfacesAndWholeSidesAreNotSplit)
{
    // A face on a plane: -1. A bilinear cube face (no collapse): 0 and no split.
    RepairModel m;
    const cube_ids planes = build_cube(m, ISO_CUBE, CUBE_PLANES);
    EXPECT_EQ(split_degenerate_surface_faces(&m.block, planes.faces[0], 1e-5), -1);
    RepairModel n;
    const cube_ids bilinear = build_cube(n, ISO_CUBE, CUBE_BILINEAR);
    for (int f : bilinear.faces) ASSERT_EQ(make_face_curvelist(n.entries(), f), 0);
    const std::string before = block_state(n);
    EXPECT_EQ(split_degenerate_surface_faces(&n.block, bilinear.faces[0], 1e-5), 0);
    EXPECT_EQ(block_state(n), before);
}
