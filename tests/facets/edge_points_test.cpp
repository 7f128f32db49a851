/*
 * Checks the points that make_ogl_edge_points places on the edges of a face. The test makes a face
 * and fills by hand the edge and vertex records the call needs. This takes three passes: segment
 * counts come first, since the largest one sizes the buffers, then the links from vertices to
 * edges, then the buffers themselves. Afterwards each point must lie on its curve, and its uv
 * values, evaluated on the surface, must lead back close to it.
 */
#include "facets/edge_points.h"
#include "facets/facet_settings.h"
#include "facets/facet_work_records.h"

#include "brep/validate/brep_face_fixture.h"
#include "brep/validate/face_curvelist.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/nurbs/base/curve_measures.h"
#include "model/ogl_fsurf.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<double> xyz(std::initializer_list<double> v) { return std::vector<double>(v); }

int cylinder_patch(FaceModel& m)
{
    const double o[3] = {0, 0, 0}, c3[3] = {0, 0, 3};
    const double v0 = 0.3, v1 = 2.0;
    // The arcs span the angles 0.3 to 2.0 at heights 0 and 3. The left string is built downwards
    // so that the loop can use it forwards, while the top arc is built in the same sense as the
    // bottom one and is therefore used with -1.
    m.add_surface(GCO_CYLINDER, create_cylinder(3002, 2.0, o));
    const int bottom = m.add_edge(GCO_CONIC, make_arc(o, 2, v0, v1));
    const int right = m.add_edge(GCO_STRING, make_string(xyz({2 * std::cos(v1), 2 * std::sin(v1), 0,
                                                              2 * std::cos(v1), 2 * std::sin(v1), 3})));
    const int top = m.add_edge(GCO_CONIC, make_arc(c3, 2, v0, v1));
    const int left = m.add_edge(GCO_STRING, make_string(xyz({2 * std::cos(v0), 2 * std::sin(v0), 3,
                                                             2 * std::cos(v0), 2 * std::sin(v0), 0})));
    return m.add_face({{{bottom, 1}, {right, 1}, {top, -1}, {left, 1}}});
}

int sphere_corner(FaceModel& m)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_SPHERE, create_sphere(3202, 3.0, o));
    const int down = m.add_edge(GCO_CONIC, sphere_meridian(3, 0, 0, PI / 2));
    const int equator = m.add_edge(GCO_CONIC, sphere_parallel(3, 0, 0, 1));
    const int up = m.add_edge(GCO_CONIC, sphere_meridian(3, 1, 0, PI / 2));
    // The last use has edge 0: there is no curve where the two meridians meet. The test passes
    // over it and makes three records.
    return m.add_face({{{down, -1}, {equator, 1}, {up, 1}, {0, 1}}});
}

int plane_with_pcurve(FaceModel& m)
{
    m.add_surface(GCO_PLANE, create_plane(-1));
    const double v[3] = {0, 0, 0};
    // The half ellipse runs from (2, 0) over (0, 1) to (-2, 0), and the pcurve returns below it to
    // (2, 0). Six knots serve four control points of degree 3 because one repeated knot is left
    // out at each end.
    const int e = m.add_edge(GCO_CONIC, make_conic('e', v, 0, 2, 1, 0, PI));
    const int p = m.add_edge(GCO_PCURVE, make_nurbs(3, {-2, 0, 0, 1, -1, -1, 0, 1, 1, -1, 0, 1, 2, 0, 0, 1},
                                                    {0, 0, 0, 1, 1, 1}, 0));
    return m.add_face({{{e, 1}, {p, 1}}});
}

struct edge_case {
    std::string name;
    std::function<int(FaceModel&)> make;
    double tol;
};

}  // namespace

TEST(EdgePoints, PointsLieOnTheCurveAndTheirUvMapsBack)
{
    const std::vector<edge_case> cases = {
        {"cylinder patch", cylinder_patch, 0.001},
        {"cylinder patch coarse", cylinder_patch, 0.05},
        {"sphere corner", sphere_corner, 0.002},
        {"plane with a pcurve edge", plane_with_pcurve, 0.001},
    };
    for (const edge_case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceModel m;
        int f = c.make(m);
        ASSERT_EQ(make_face_curvelist(m.entries(), f), 0);
        facet_tol_restore keep;
        facet_tol = c.tol;
        const face* fc = m.face_record(f);
        int total = 0;
        for (int l = 0; l < fc->ndom; ++l) total += fc->nedges[l];
        // One record per positive use, with its own two vertex records.
        std::vector<ogl_edge_record> edges;
        std::vector<ogl_vertex_record> vertices;
        std::vector<std::vector<int>> recs;
        int s = 1;
        for (int pos = 0; pos < total; ++pos) {
            int e = fc->edgeptr[pos];
            if (e <= 0) continue;
            const edge* ed = static_cast<const edge*>(m.entries()[e].data);
            ogl_edge_record r{};
            r.curve_id = ed->curvid;
            r.face_id[0] = f;
            r.face_id[1] = -1;
            r.face_pos[0] = pos;
            r.block[0] = 0;
            r.block[1] = -1;
            // The two vertex records are appended further down, so the present size is the index
            // of the first one; record 2 gets vertices 4 and 5.
            r.vertex[0] = (int)vertices.size();
            r.vertex[1] = (int)vertices.size() + 1;
            int type = m.entries()[ed->curvid].header->type;
            // The pcurve count is worked out from the record and not from the curve data alone, so
            // the curve and face fields are filled in before this call.
            int n = type == GCO_PCURVE ? calc_pcurve_edge_nsegs(m.entries(), &r, c.tol)
                                       : calc_curve_nsegs(m.entries()[ed->curvid].data, type, c.tol);
            ASSERT_GT(n, 0);
            r.npoints = r.target_npoints = n + 1;
            // s ends as the largest segment count of the face, and each record's buffers later get
            // room for s + 1 points.
            if (n > s) s = n;
            for (int k = 0; k < 2; ++k) {
                ogl_vertex_record v{};
                const vertex* vx = static_cast<const vertex*>(m.entries()[ed->vertid[k]].data);
                for (int j = 0; j < 3; ++j) v.position[j] = vx->org[j];
                // Corners are not shared here: two edges that meet have separate vertex records at
                // the same position, so each vertex has one edge.
                v.nedges = 1;
                vertices.push_back(v);
            }
            edges.push_back(r);
        }
        recs.resize(vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i) {
            // Vertex i belongs to record i / 2 at end i % 2, so vertex 5 is end 1 of record 2.
            recs[i] = {int(i / 2), int(i % 2)};
            vertices[i].edge_recs = &recs[i][0];
            vertices[i].edge_ends = &recs[i][1];
        }
        std::vector<std::vector<double>> params(edges.size()), uv(edges.size());
        std::vector<std::vector<int>> ids(edges.size());
        for (size_t i = 0; i < edges.size(); ++i) {
            params[i].assign(s + 1, 0.0);
            // Four values per point leave room for the uv pairs of both sides, although these
            // edges have only the first.
            uv[i].assign(4 * (s + 1), 0.0);
            // An id of -1 marks a point that was not written; the check below for ids of at least
            // 0 catches it.
            ids[i].assign(s + 1, -1);
            edges[i].params = params[i].data();
            edges[i].uv = uv[i].data();
            edges[i].point_ids = ids[i].data();
        }
        ogl_point_store store{};
        // A short store (one point): the edge points must grow it, never overrun it.
        ASSERT_EQ(alloc_ogl_point_store(&store, 1, 1, 2), 0);
        ASSERT_EQ(make_ogl_edge_points(m.entries(), s, (int)edges.size(), edges.data(), (int)vertices.size(),
                                       vertices.data(), &store), 0);
        for (size_t i = 0; i < edges.size(); ++i) {
            const ogl_edge_record& r = edges[i];
            SCOPED_TRACE(i);
            void* curve = m.entries()[r.curve_id].data;
            int type = m.entries()[r.curve_id].header->type;
            EXPECT_EQ(r.params[0], 0.0);
            EXPECT_NEAR(r.params[r.npoints - 1], 1.0, 1e-12);
            std::vector<double> surface(3 * r.npoints);
            ASSERT_EQ(eval_gco_surface_points(m.entries(), m.surface, r.npoints, r.uv, surface.data()), 0);
            for (int j = 0; j < r.npoints; ++j) {
                ASSERT_GE(r.point_ids[j], 0);
                ASSERT_LT(r.point_ids[j], store.npoints);
                // The array is looked up through the store after the call, because growing the
                // store may move it.
                const double* p = store.points + 3 * r.point_ids[j];
                double foot[3], t, d;
                ASSERT_GE(invert_point_on_curve_by_type(curve, type, p, foot, &t, &d), 0);
                // This limit does not depend on the facet tolerance: the points belong on the
                // curve itself, and the tolerance concerns the chords between them.
                EXPECT_LT(d, 1e-7) << "point " << j << " off its curve";
                double gap = std::sqrt((p[0] - surface[3 * j]) * (p[0] - surface[3 * j]) +
                                       (p[1] - surface[3 * j + 1]) * (p[1] - surface[3 * j + 1]) +
                                       (p[2] - surface[3 * j + 2]) * (p[2] - surface[3 * j + 2]));
                // The uv-curve parameters are corrected until the surface point is no farther
                // than twice the tolerance from the curve point.
                EXPECT_LT(gap, 2 * c.tol) << "point " << j << " uv " << r.uv[2 * j] << " " << r.uv[2 * j + 1];
            }
        }
        free_ogl_point_store(&store);
    }
}
