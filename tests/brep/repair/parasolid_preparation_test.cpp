#include "brep/repair/parasolid_preparation.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/validate/brep_face_fixture.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/face_uv_area.h"
#include "brep/validate/iso_face_split.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

const double PREP_MAJOR = 3.0, PREP_MINOR = 1.0;

std::vector<int> prep_solid_faces(RepairModel& m, int solid)
{
    const brep* b = m.record<brep>(solid);
    int total = 0;
    for (int s = 0; s < b->nshells; ++s) total += b->nfaces[s];
    return std::vector<int>(b->faceid, b->faceid + total);
}

double prep_uv_area(RepairModel& m, int face_id)
{
    double a = 0;
    EXPECT_EQ(calc_face_uv_area(m.entries(), face_id, &a), 0);
    return std::fabs(a);
}

struct torus_split_case {
    const char* name;
    int direction;
    double value;
};

}  // namespace

TEST(SplitFaceAtParam, FullTorusSplitsAcrossBothSeamUses)
{
    const torus_split_case cases[] = {
        {"generator at pi", 1, PI},
        {"generator at 2", 1, 2.0},
        {"rotation at pi", 2, PI},
    };
    for (const torus_split_case& c : cases) {
        SCOPED_TRACE(c.name);
        RepairModel m;
        const revolved_torus_ids t = build_revolved_torus(m, PREP_MAJOR, PREP_MINOR);
        ASSERT_TRUE(curvelist_is_valid(m.entries(), t.face, 1e-9));
        const double area = prep_uv_area(m, t.face);
        int n_new = 0;
        int* new_faces = nullptr;
        ASSERT_EQ(split_face_at_param(&m.block, t.face, c.direction, c.value, &n_new, &new_faces), 0);
        ASSERT_EQ(n_new, 1);
        const int other = new_faces[0];
        std::free(new_faces);
        EXPECT_NEAR(prep_uv_area(m, t.face) + prep_uv_area(m, other), area, 1e-9 * area);
        EXPECT_NEAR(prep_uv_area(m, t.face), area * c.value / (2 * PI), 1e-9 * area);
        EXPECT_TRUE(faces_form_closed_shell(m, {t.face, other}, 1e-9));
        EXPECT_TRUE(curvelist_is_valid(m.entries(), t.face, 1e-9));
        EXPECT_TRUE(curvelist_is_valid(m.entries(), other, 1e-9));
        // The new vertex lies on the torus where the line meets the cut seam edge.
        int new_vertex = -1;
        for (int id = 0; id < m.block.count; ++id)
            if (m.live(id) && m.type_of(id) == GCO_VERTEX && id != t.vertex) new_vertex = id;
        ASSERT_GT(new_vertex, 0);
        const double* p = m.vertex_of(new_vertex)->org;
        const double ring = std::hypot(p[0], p[1]) - PREP_MAJOR;
        EXPECT_NEAR(ring * ring + p[2] * p[2], PREP_MINOR * PREP_MINOR, 1e-12);
        if (c.direction == 1) {
            EXPECT_NEAR(p[0], PREP_MAJOR + PREP_MINOR * std::cos(c.value), 1e-12);
            EXPECT_NEAR(p[2], PREP_MINOR * std::sin(c.value), 1e-12);
        } else {
            EXPECT_NEAR(std::atan2(p[1], p[0]), c.value, 1e-12);
        }
    }
}

TEST(PrepareGcoBlockPs, TorusFacesOfRevolutionAreSplitAtTheHalfTurn)
{
    RepairModel m;
    const revolved_torus_ids t = build_revolved_torus(m, PREP_MAJOR, PREP_MINOR);
    const double area = prep_uv_area(m, t.face);
    ASSERT_EQ(prepare_gco_block_ps(&m.block), 0);
    const std::vector<int> faces = prep_solid_faces(m, t.solid);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0], t.face);
    double total = 0;
    for (int f : faces) {
        const int s = m.face_of(f)->surfid;
        ASSERT_EQ(m.type_of(s), GCO_SREVOLUTION);
        const srevolution* sr = m.record<srevolution>(s);
        ASSERT_EQ(sr->generator->curve_type, GCO_CONIC);
        const conic* arc = (const conic*)sr->generator->curve;
        EXPECT_LE(arc->end_angle - arc->start_angle, PI + 1e-12);
        EXPECT_EQ(m.face_of(f)->solid, t.solid);
        EXPECT_TRUE(curvelist_is_valid(m.entries(), f, 1e-9));
        total += prep_uv_area(m, f);
    }
    EXPECT_NEAR(total, area, 1e-9 * area);
    EXPECT_TRUE(faces_form_closed_shell(m, faces, 1e-9));
    // A second run finds nothing more to split.
    ASSERT_EQ(prepare_gco_block_ps(&m.block), 0);
    EXPECT_EQ(prep_solid_faces(m, t.solid).size(), 2u);
}

TEST(PrepareGcoBlockPs, ManyToriInABlockWithoutSpareEntries)
{
    // Forty tori in a block whose array is exactly full: every split grows the block.
    RepairModel m;
    std::vector<revolved_torus_ids> tori;
    for (int k = 0; k < 40; ++k) tori.push_back(build_revolved_torus(m, PREP_MAJOR + k, PREP_MINOR));
    gco_data* exact = (gco_data*)realloc(m.block.items, sizeof(gco_data) * m.block.count);
    ASSERT_NE(exact, nullptr);
    m.block.items = exact;
    m.block.capacity = m.block.count;
    ASSERT_EQ(prepare_gco_block_ps(&m.block), 0);
    EXPECT_LE(m.block.count, m.block.capacity);
    for (const revolved_torus_ids& t : tori) {
        const std::vector<int> faces = prep_solid_faces(m, t.solid);
        ASSERT_EQ(faces.size(), 2u);
        for (int f : faces) EXPECT_LT(f, m.block.count);
        EXPECT_TRUE(faces_form_closed_shell(m, faces, 1e-9));
    }
}

TEST(PrepareGcoBlockPs, EdgeCurvesGetExplicitKnotsOrBecomeStrings)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 2.0, CUBE_PLANES);
    // Edge 0 runs from (0,0,0) to (2,0,0): a straight uniform quadratic becomes a string; edge
    // 4 runs from (0,0,0) to (0,2,0): a bowed uniform quadratic gets explicit knots and keeps
    // its shape.
    const int straight = ((edge*)m.entries()[ids.edges[0]].data)->curvid;
    const int bowed = ((edge*)m.entries()[ids.edges[4]].data)->curvid;
    const double line_poles[3][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}};
    const double bow_poles[4][4] = {{0, 0, 0, 1}, {0.5, 0.6, 0, 1}, {-0.5, 1.4, 0, 1}, {0, 2, 0, 1}};
    for (int id : {straight, bowed}) free_record(GCO_STRING, m.entries()[id].data);
    m.entries()[straight].data = create_pcurve(PCURVE_UNIFORM, 2, 3, &line_poles[0][0]);
    m.entries()[bowed].data = create_pcurve(PCURVE_UNIFORM, 2, 4, &bow_poles[0][0]);
    m.entries()[straight].header->type = GCO_PCURVE;
    m.entries()[bowed].header->type = GCO_PCURVE;
    pcurve* before_copy = (pcurve*)m.entries()[bowed].data;
    pcurve* original = copy_pcurve(&before_copy);
    ASSERT_EQ(prepare_block_curves_ps(&m.block), 0);
    EXPECT_EQ(m.type_of(straight), GCO_STRING);
    ASSERT_EQ(m.type_of(bowed), GCO_PCURVE);
    const pcurve* c = (const pcurve*)m.entries()[bowed].data;
    ASSERT_EQ(c->form, 'n');
    const std::vector<double> knots(c->knots, c->knots + c->npoints + c->degree - 1);
    EXPECT_EQ(knots, (std::vector<double>{0, 0, 1, 2, 2}));
    EXPECT_DOUBLE_EQ(c->extents[1], 2.0);
    for (int i = 0; i <= 8; ++i) {
        const double t = i / 8.0;
        double a[3], b[3];
        ASSERT_EQ(eval_pcurve(original, 1, &t, 1, a), 0);
        ASSERT_EQ(eval_pcurve(c, 1, &t, 1, b), 0);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-12);
    }
    free_pcurve(&original);
}

TEST(PrepareGcoBlockPs, OpenSolidGetsTheCurvePassOnly)
{
    // Bilinear faces of a closed cube become planes; those of the open cube stay psurfaces.
    for (bool open : {false, true}) {
        RepairModel m;
        const cube_ids ids = build_cube(m, 2.0, CUBE_BILINEAR, open);
        ASSERT_EQ(prepare_gco_block_ps(&m.block), 0);
        EXPECT_EQ(m.type_of(ids.surfaces[0]), open ? GCO_PSURFACE : GCO_PLANE) << open;
        if (open) continue;
        // Each plane holds the corners of its face.
        for (int k = 0; k < 6; ++k) {
            const plane* p = m.record<plane>(ids.surfaces[k]);
            const face* f = m.face_of(ids.faces[k]);
            for (int u = 0; u < f->nedges[0]; ++u) {
                const edge* e = m.edge_of(f->edgeptr[u]);
                for (int j = 0; j < 2; ++j) {
                    const double* q = m.vertex_of(e->vertid[j])->org;
                    EXPECT_NEAR(p->a * q[0] + p->b * q[1] + p->c * q[2] + p->d, 0.0, 1e-12) << k;
                }
            }
        }
    }
}

TEST(RefineNegativeWeightPcurve, MiddleKnotGoesInDegreeTimesAndTheShapeStays)
{
    // A rational quadratic Bezier span with a negative middle weight: the middle knot is
    // inserted twice; the curve keeps its points.
    const double poles[3][4] = {{0, 0, 0, 1}, {1, 2, 0, -0.5}, {2, 0, 0, 1}};
    const double knots[4] = {0, 0, 1, 1}, origin[3] = {0, 0, 0}, extents[2] = {0, 1};
    pcurve* c = create_pcurve(PCURVE_NURBS, 2, 3, &poles[0][0], knots, origin, 0, extents, 0, 1, 0, 0, 0);
    pcurve* original = copy_pcurve(&c);
    ASSERT_EQ(refine_negative_weight_pcurve(c), 0);
    EXPECT_EQ(c->npoints, 5);
    for (int i = 0; i <= 10; ++i) {
        const double t = 0.07 + 0.086 * i;
        double a[3], b[3];
        ASSERT_EQ(eval_pcurve(original, 1, &t, 0, a), 0);
        ASSERT_EQ(eval_pcurve(c, 1, &t, 0, b), 0);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-12 * (1 + std::fabs(a[k])));
    }
    // A curve without negative weights is left alone.
    const int before = original->npoints;
    original->points[1][3] = 0.5;
    ASSERT_EQ(refine_negative_weight_pcurve(original), 0);
    EXPECT_EQ(original->npoints, before);
    free_pcurve(&c);
    free_pcurve(&original);
}

TEST(SplitFaceAtParam, CappedCylinderOfRevolutionInEveryUnit)
{
    // The side of a capped cylinder of radius 5 mm and height 8 mm split at the half turn: the
    // circles are cut in the side and in their caps, the shell stays closed, the new vertices
    // lie at (-5, 0, 0) and (-5, 0, 8) mm in the model's units.
    for (double units : {1.0, 25.4, 1000.0}) {
        SCOPED_TRACE(units);
        UnitsScope scope(units);
        RepairModel m;
        const double r = 5.0 / units, h = 8.0 / units;
        const capped_cylinder_ids c = build_capped_revolved_cylinder(m, r, h);
        for (int f : {c.side, c.bottom, c.top}) ASSERT_TRUE(curvelist_is_valid(m.entries(), f, 1e-9 * h)) << f;
        ASSERT_TRUE(faces_form_closed_shell(m, {c.side, c.bottom, c.top}, 1e-12 * h));
        const double area = prep_uv_area(m, c.side);
        int n_new = 0;
        int* new_faces = nullptr;
        ASSERT_EQ(split_face_at_param(&m.block, c.side, 2, PI, &n_new, &new_faces), 0);
        ASSERT_EQ(n_new, 1);
        const int other = new_faces[0];
        std::free(new_faces);
        EXPECT_NEAR(prep_uv_area(m, c.side) + prep_uv_area(m, other), area, 1e-9 * area);
        EXPECT_TRUE(faces_form_closed_shell(m, {c.side, other, c.bottom, c.top}, 1e-9 * h));
        for (int f : {c.side, other, c.bottom, c.top}) EXPECT_TRUE(curvelist_is_valid(m.entries(), f, 1e-9 * h)) << f;
        EXPECT_EQ(m.face_of(c.bottom)->nedges[0], 2);
        EXPECT_EQ(m.face_of(c.top)->nedges[0], 2);
        int found = 0;
        for (int id = 0; id < m.block.count; ++id) {
            if (!m.live(id) || m.type_of(id) != GCO_VERTEX || id == c.bottom_vertex || id == c.top_vertex) continue;
            const double* p = m.vertex_of(id)->org;
            EXPECT_NEAR(p[0], -r, 1e-12 * r);
            EXPECT_NEAR(p[1], 0.0, 1e-12 * r);
            EXPECT_TRUE(std::fabs(p[2]) < 1e-12 * h || std::fabs(p[2] - h) < 1e-12 * h) << p[2];
            ++found;
        }
        EXPECT_EQ(found, 2);
    }
}

TEST(SplitFaceAtParam, SphereWithPoleVertexLoopsSplitsRoundTheAxis)
{
    // Split at the half turn: each piece keeps a vertex loop at each pole, the meridian at
    // angle 0 bounds both, the new edge is the meridian at angle pi from pole to pole.
    RepairModel m;
    const revolved_sphere_ids s = build_revolved_sphere(m, 2.0);
    ASSERT_TRUE(curvelist_is_valid(m.entries(), s.face, 1e-9));
    int n_new = 0;
    int* new_faces = nullptr;
    ASSERT_EQ(split_face_at_param(&m.block, s.face, 2, PI, &n_new, &new_faces), 0);
    ASSERT_EQ(n_new, 1);
    const int other = new_faces[0];
    std::free(new_faces);
    // The two halves cover equal parts of the parameter rectangle.
    const double a0 = prep_uv_area(m, s.face), a1 = prep_uv_area(m, other);
    EXPECT_GT(a0, 0.0);
    EXPECT_NEAR(a0, a1, 1e-9 * a0);
    EXPECT_TRUE(faces_form_closed_shell(m, {s.face, other}, 1e-9));
    for (int f : {s.face, other}) {
        EXPECT_TRUE(curvelist_is_valid(m.entries(), f, 1e-9)) << f;
        const face* fr = m.face_of(f);
        std::set<int> loops;
        for (int u = 0; u < fr->nedges[0]; ++u)
            if (fr->edgeptr[u] < 0) loops.insert(-fr->edgeptr[u]);
        EXPECT_EQ(loops, (std::set<int>{s.south, s.north})) << f;
    }
    // No vertex was made: the cut ran through the poles' vertex loops only.
    for (int id = 0; id < m.block.count; ++id) {
        if (m.live(id) && m.type_of(id) == GCO_VERTEX) {
            EXPECT_TRUE(id == s.south || id == s.north) << id;
        }
    }
}

TEST(PrepareGcoBlockPs, HalfTurnGeneratorsAreNotSplit)
{
    // The sphere's generator spans exactly pi, the capped cylinder's is straight: neither
    // face of revolution is split.
    RepairModel m;
    const revolved_sphere_ids s = build_revolved_sphere(m, 2.0);
    const capped_cylinder_ids c = build_capped_revolved_cylinder(m, 1.0, 3.0);
    ASSERT_EQ(prepare_gco_block_ps(&m.block), 0);
    EXPECT_EQ(prep_solid_faces(m, s.solid).size(), 1u);
    EXPECT_EQ(prep_solid_faces(m, c.solid).size(), 3u);
    EXPECT_TRUE(faces_form_closed_shell(m, prep_solid_faces(m, c.solid), 1e-9));
}

TEST(FixSolidPs, BilinearFacesBecomePlanesWithoutUvCurvesOfThePatch)
{
    // The bilinear cube's faces with their uv curves in the patches' parameters: once a face's
    // surface is a plane, every uv curve it keeps starts, on the plane, at the vertex its edge
    // use starts from (a curve of the patch's parameters lands elsewhere on the plane).
    RepairModel m;
    const cube_ids ids = build_cube(m, 2.0, CUBE_BILINEAR);
    for (int f : ids.faces) ASSERT_EQ(make_face_curvelist(m.entries(), f), 0);
    ASSERT_EQ(fix_solid_ps(&m.block), 0);
    for (int f : ids.faces) {
        const face* fc = m.face_of(f);
        ASSERT_EQ(m.type_of(fc->surfid), GCO_PLANE) << "face " << f;
        int uses = 0;
        for (int d = 0; d < fc->ndom; ++d) uses += fc->nedges[d];
        for (int k = 0; k < uses && fc->curvelist; ++k) {
            const pcurve* uv = fc->curvelist[k];
            if (!uv) continue;
            double t0 = 0, t1 = 0, at[3], point[3];
            get_pcurve_extents(uv, &t0, &t1);
            ASSERT_EQ(eval_pcurve(uv, 1, &t0, 0, at), 0);
            const double uv_start[2] = {at[0], at[1]};
            ASSERT_EQ(eval_gco_surface_points(m.entries(), fc->surfid, 1, uv_start, point), 0);
            const edge* e = m.edge_of(fc->edgeptr[k]);
            const double* start = m.vertex_of(e->vertid[fc->direction[k] > 0 ? 0 : 1])->org;
            EXPECT_NEAR(std::hypot(point[0] - start[0], std::hypot(point[1] - start[1], point[2] - start[2])), 0.0, 1e-9)
                << "face " << f << " use " << k;
        }
    }
}
