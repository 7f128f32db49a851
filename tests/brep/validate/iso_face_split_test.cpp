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
        EXPECT_TRUE(faces_form_closed_shell(m, iso_faces_of(m, ids.solid, {other}), 1e-9));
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
    EXPECT_TRUE(faces_form_closed_shell(m, iso_faces_of(m, ids.solid, std::vector<int>(faces.begin() + 1, faces.end())), 1e-9));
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

namespace {

// A flat square face (z = 0, x and y 0..4 as u and v 0..1 of a bilinear psurface) with a square
// hole from hole_lo to hole_hi in u and 0.4 to 0.6 in v, as a one-face solid.
struct holed_face {
    int solid, face;
};

holed_face build_holed_face(RepairModel& m, double hole_lo, double hole_hi)
{
    const std::vector<double> poles = {0, 0, 0, 1, 4, 0, 0, 1, 0, 4, 0, 1, 4, 4, 0, 1};
    const int s = m.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2, poles, {0, 1}, {0, 1}, 0));
    const double outer[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const double inner[4][2] = {{hole_lo, 0.4}, {hole_lo, 0.6}, {hole_hi, 0.6}, {hole_hi, 0.4}};   // clockwise
    std::vector<std::vector<loop_use>> loops(2);
    std::vector<std::vector<std::pair<double, double>>> uvs(2);
    for (int l = 0; l < 2; ++l) {
        const double(*c)[2] = l == 0 ? outer : inner;
        int v[4];
        for (int k = 0; k < 4; ++k) v[k] = m.add_vertex(4 * c[k][0], 4 * c[k][1], 0);
        for (int k = 0; k < 4; ++k) {
            loops[l].push_back({m.add_line_edge(v[k], v[(k + 1) % 4]), 1});
            uvs[l].push_back({c[k][0], c[k][1]});
        }
    }
    holed_face h;
    h.face = m.add_face(s, loops);
    face* f = m.face_of(h.face);
    int at = 0;
    for (int l = 0; l < 2; ++l)
        for (int k = 0; k < 4; ++k) {
            pcurve* c = nullptr;
            const auto a = uvs[l][k], b = uvs[l][(k + 1) % 4];
            f->curvelist[at++] = create_uv_line_pcurve(a.first, a.second, b.first, b.second, &c);
        }
    h.solid = m.add_solid({h.face});
    return h;
}

}  // namespace

TEST(SplitFaceAtIso, HolesGoToTheirSideOrAreCutWithTheFace)
{
    struct hole_case {
        const char* name;
        double hole_lo, hole_hi, value;
        int domains_low, domains_high;   // domains of the low and high pieces
    };
    const hole_case cases[] = {
        {"hole beyond the line", 0.5, 0.7, 0.3, 1, 2},
        {"hole before the line", 0.2, 0.4, 0.6, 2, 1},
        {"line through the hole", 0.4, 0.7, 0.55, 1, 1},
    };
    for (const hole_case& c : cases) {
        SCOPED_TRACE(c.name);
        RepairModel m;
        const holed_face h = build_holed_face(m, c.hole_lo, c.hole_hi);
        const double area = iso_uv_area(m, h.face);
        ASSERT_GT(area, 0.0);
        int n_new = 0;
        int* new_faces = nullptr;
        ASSERT_EQ(split_face_at_iso(&m.block, h.face, 1, c.value, &n_new, &new_faces), 0);
        ASSERT_EQ(n_new, 1);
        const int other = new_faces[0];
        std::free(new_faces);
        EXPECT_EQ(m.face_of(h.face)->ndom, c.domains_low);
        EXPECT_EQ(m.face_of(other)->ndom, c.domains_high);
        EXPECT_NEAR(iso_uv_area(m, h.face) + iso_uv_area(m, other), area, 1e-9 * area);
        EXPECT_TRUE(curvelist_is_valid(m.entries(), h.face, 1e-9));
        EXPECT_TRUE(curvelist_is_valid(m.entries(), other, 1e-9));
    }
}

namespace {

// A flat face x 0..2, y 0..3 on a linear psurface of four rows (v 0..3, row r at y = r) whose
// u = 0 column collapses over v span `span` only (rows span and span + 1 at one point).
int build_face_collapsed_over_span(RepairModel& m, int span, int* solid)
{
    std::vector<double> poles;
    for (int r = 0; r < 4; ++r) {
        const double left_y = r == span + 1 ? span : r;
        poles.insert(poles.end(), {0, left_y, 0, 1, 2, (double)r, 0, 1});
    }
    const int s = m.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 4, poles, {0, 1}, {0, 1, 2, 3}, 0));
    const int a = m.add_vertex(0, 0, 0), b = m.add_vertex(2, 0, 0), c = m.add_vertex(2, 3, 0);
    const int d = m.add_vertex(0, span == 2 ? 2 : 3, 0);   // the top of the u = 0 column
    const int f = m.add_face(s, {{{m.add_line_edge(a, b), 1}, {m.add_line_edge(b, c), 1}, {m.add_line_edge(c, d), 1},
                                  {m.add_line_edge(d, a), 1}}});
    face* fr = m.face_of(f);
    const double uv[5][2] = {{0, 0}, {1, 0}, {1, 3}, {0, 3}, {0, 0}};
    for (int k = 0; k < 4; ++k) {
        pcurve* cv = nullptr;
        fr->curvelist[k] = create_uv_line_pcurve(uv[k][0], uv[k][1], uv[k + 1][0], uv[k + 1][1], &cv);
    }
    *solid = m.add_solid({f});
    m.block.items[*solid].header->type = GCO_BREP_OPEN;
    return f;
}

}  // namespace

TEST(SplitDegenerateSurfaceFaces, CollapseOverTheFirstMiddleOrLastSpan)
{
    // Pieces: the collapsed stretch on its own face, whatever span it covers.
    const int expected_faces[3] = {2, 3, 2};
    for (int span = 0; span < 3; ++span) {
        SCOPED_TRACE(span);
        RepairModel m;
        int solid = -1;
        build_face_collapsed_over_span(m, span, &solid);
        ASSERT_EQ(split_degenerate_surface_faces(&m.block, m.record<brep>(solid)->faceid[0], 1e-5), 0);
        const brep* b = m.record<brep>(solid);
        ASSERT_EQ(b->nfaces[0], expected_faces[span]);
        for (int i = 0; i < b->nfaces[0]; ++i) {
            const face* f = m.face_of(b->faceid[i]);
            EXPECT_EQ(f->solid, solid);
            const psurface* s = m.record<psurface>(f->surfid);
            // The u = 0 column of each piece collapses over all of its rows or none.
            int together = 0;
            for (int r = 1; r < s->nrows; ++r)
                together += iso_distance(s->rows[0][r * s->ncols], s->rows[0][(r - 1) * s->ncols]) < 1e-12;
            EXPECT_TRUE(together == 0 || together == s->nrows - 1) << i << " " << together;
            EXPECT_TRUE(curvelist_is_valid(m.entries(), b->faceid[i], 1e-9));
        }
    }
}
