// Face sewing on exploded solids: every shared edge of a cube, a capped cylinder, a torus and a
// sphere is given a copy of its own (with its own vertices per face, moved by a gap when asked)
// and the faces are sewn back; closed results are checked as closed shells with the solids'
// closed-form volumes and areas. Also the reversal of a face, T-junctions, circles either way
// round, and the result codes for bad input and failed allocations.
#include "brep/repair/sew_solid_faces.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/repair/sew_common.h"
#include "brep/repair/sew_edge_merge.h"
#include "brep/validate/iso_face_split.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"
#include "model/model_test_support.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <algorithm>
#include <set>

namespace {

std::vector<int> body_faces(RepairModel& m, int body)
{
    const brep* b = m.solid_of(body);
    int total = 0;
    for (int s = 0; s < b->nshells; ++s) total += b->nfaces[s];
    return std::vector<int>(b->faceid, b->faceid + total);
}

// Gives every face of the body its own vertices and its own copy of each edge it shares with
// another face (seam edges of one face stay); a plane face moves out along its normal by `gap`
// with its plane and vertices (so that the copies of one vertex lie sqrt 2 gap apart and at
// least gap off the other faces' edges), and the ends of string curves follow its vertices.
// With one_body_per_face each face becomes a sheet body of its own. The ids of the bodies.
std::vector<int> explode(RepairModel& m, int body, double gap, bool one_body_per_face)
{
    const std::vector<int> faces = body_faces(m, body);
    std::map<int, int> owner;                 // vertex -> the face that keeps it
    std::map<std::pair<int, int>, int> copy;  // (face, vertex) -> the face's vertex
    // Each plane face moves out along its normal by the gap, its plane and vertices with it.
    std::map<int, std::vector<double>> shift;
    for (int f : faces) {
        shift[f] = {0, 0, 0};
        const face* fr = m.face_of(f);
        if (gap == 0 || m.type_of(fr->surfid) != GCO_PLANE) continue;
        plane* pl = m.record<plane>(fr->surfid);
        const double len = std::sqrt(pl->a * pl->a + pl->b * pl->b + pl->c * pl->c);
        shift[f] = {gap * fr->dirn * pl->a / len, gap * fr->dirn * pl->b / len, gap * fr->dirn * pl->c / len};
        for (int k = 0; k < 3; ++k) pl->org[k] += shift[f][k];
        pl->d += pl->a * shift[f][0] + pl->b * shift[f][1] + pl->c * shift[f][2];
    }
    std::map<int, std::vector<double>> original;
    auto vertex_for = [&](int f, int v) {
        if (!original.count(v)) original[v] = {m.vertex_of(v)->org[0], m.vertex_of(v)->org[1], m.vertex_of(v)->org[2]};
        const std::vector<double>& p = original[v];
        if (!owner.count(v)) {
            owner[v] = f;
            for (int k = 0; k < 3; ++k) m.vertex_of(v)->org[k] = p[k] + shift[f][k];
        }
        if (owner[v] == f) return v;
        auto key = std::make_pair(f, v);
        if (!copy.count(key))
            copy[key] = m.add_vertex(p[0] + shift[f][0], p[1] + shift[f][1], p[2] + shift[f][2]);
        return copy[key];
    };
    // Edge ends before any face remaps them.
    std::map<int, std::pair<int, int>> ends;
    for (int f : faces) {
        const face* fr = m.face_of(f);
        int total = 0;
        for (int d = 0; d < fr->ndom; ++d) total += fr->nedges[d];
        for (int k = 0; k < total; ++k)
            if (fr->edgeptr[k] > 0) ends[fr->edgeptr[k]] = {m.edge_of(fr->edgeptr[k])->vertid[0], m.edge_of(fr->edgeptr[k])->vertid[1]};
    }
    std::set<int> all_edges;
    for (int f : faces) {
        face* fr = m.face_of(f);
        int total = 0;
        for (int d = 0; d < fr->ndom; ++d) total += fr->nedges[d];
        std::map<int, int> copied;   // this face's copy of each shared edge
        for (int k = 0; k < total; ++k) {
            int e = fr->edgeptr[k];
            if (e < 0) {
                fr->edgeptr[k] = -vertex_for(f, -e);
                continue;
            }
            if (e == 0) continue;
            edge* er = m.edge_of(e);
            const bool seam = er->nface == 2 && er->faceid[0] == er->faceid[1];
            if (!seam && er->faceid[0] != f) {
                if (!copied.count(e)) {
                    const int ctype = m.type_of(er->curvid);
                    void* c = copy_curve(&m.block.items[er->curvid].data, ctype);
                    copied[e] = m.add_edge(ctype, c, ends[e].first, ends[e].second);
                }
                fr->edgeptr[k] = copied[e];
            }
            all_edges.insert(fr->edgeptr[k]);
        }
        for (auto& ce : copied) {
            edge* n = m.edge_of(ce.second);
            n->nface = 1;
            n->faceid[0] = f;
            n->faceid[1] = -1;
        }
        for (int k = 0; k < total; ++k) {
            const int e = fr->edgeptr[k];
            if (e <= 0 || copied.count(e)) continue;
            edge* er = m.edge_of(e);
            const bool seam = er->nface == 2 && er->faceid[0] == er->faceid[1];
            if (!seam && er->nface == 2) {
                er->nface = 1;
                er->faceid[1] = -1;
            }
        }
        for (int e : std::set<int>(fr->edgeptr, fr->edgeptr + total)) {
            if (e <= 0) continue;
            edge* er = m.edge_of(e);
            bool mine = false;
            for (auto& ce : copied) mine = mine || ce.second == e;
            if (!mine && er->faceid[0] != f) continue;
            const bool is_copy = mine;
            const int from = is_copy ? er->vertid[0] : ends[e].first, to = is_copy ? er->vertid[1] : ends[e].second;
            er->vertid[0] = vertex_for(f, from);
            er->vertid[1] = vertex_for(f, to);
            if (m.type_of(er->curvid) == GCO_STRING) {
                string* s = m.record<string>(er->curvid);
                const int last = s->sections[0].npoints - 1;
                for (int i = 0; i < 3; ++i) {
                    s->sections[0].points[0][i] = m.vertex_of(er->vertid[0])->org[i];
                    s->sections[0].points[last][i] = m.vertex_of(er->vertid[1])->org[i];
                }
            }
        }
    }
    // Vertex edge lists from the edges (a closed edge twice).
    std::set<int> vertices;
    for (int e : all_edges)
        for (int end = 0; end < 2; ++end) vertices.insert(m.edge_of(e)->vertid[end]);
    for (auto& o : owner) vertices.insert(o.first);
    for (int v : vertices) m.vertex_of(v)->ncurves = 0;
    for (int e : all_edges)
        for (int end = 0; end < 2; ++end) {
            vertex* v = m.vertex_of(m.edge_of(e)->vertid[end]);
            v->edgelist = (int32_t*)realloc(v->edgelist, sizeof(int32_t) * (v->ncurves + 1));
            v->edgelist[v->ncurves++] = e;
        }
    m.block.items[body].header->type = GCO_BREP_OPEN;
    m.solid_of(body)->complet = 1;
    if (!one_body_per_face) return {body};
    std::vector<int> bodies;
    for (int f : faces) {
        const int32_t one = 1;
        const int32_t id = f;
        const int b = m.add(GCO_BREP_OPEN, create_bsolid(BREP_SHELLS, 1, 1, &one, &id));
        m.face_of(f)->solid = b;
        bodies.push_back(b);
    }
    delete_entity(m.entries(), body);
    return bodies;
}

// Volume (flux of the position / 3 through the faces, each by its direction) and area: plane
// faces by the vector area of their sampled loops, faces of revolution over the box of their
// uv curves' ends.
void volume_and_area(RepairModel& m, const std::vector<int>& faces, double* volume, double* area)
{
    static const double xg[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290,
                                 -0.1834346424956498, 0.1834346424956498,  0.5255324099163290,
                                 0.7966664774136267,  0.9602898564975363};
    static const double wg[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873, 0.3626837833783620,
                                 0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
    *volume = *area = 0;
    for (int fid : faces) {
        const face* f = m.face_of(fid);
        int total = 0;
        for (int d = 0; d < f->ndom; ++d) total += f->nedges[d];
        if (m.type_of(f->surfid) == GCO_PLANE) {
            const plane* pl = m.record<plane>(f->surfid);
            double n[3] = {pl->a, pl->b, pl->c};
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            double s[3] = {0, 0, 0}, p0[3] = {0, 0, 0};
            const int samples = 2000;
            for (int k = 0; k < total; ++k) {
                if (f->edgeptr[k] <= 0) continue;
                const int curve = m.edge_of(f->edgeptr[k])->curvid;
                for (int i = 0; i < samples; ++i) {
                    double t[2] = {double(i) / samples, double(i + 1) / samples}, p[6];
                    if (f->direction[k] < 0) t[0] = 1 - t[0], t[1] = 1 - t[1];
                    eval_gco_curve(m.entries(), curve, 2, t, 1, p);
                    s[0] += .5 * (p[1] * p[5] - p[2] * p[4]);
                    s[1] += .5 * (p[2] * p[3] - p[0] * p[5]);
                    s[2] += .5 * (p[0] * p[4] - p[1] * p[3]);
                    p0[0] = p[0], p0[1] = p[1], p0[2] = p[2];
                }
            }
            const double a = std::fabs(s[0] * n[0] + s[1] * n[1] + s[2] * n[2]) / len;
            *volume += f->dirn * (n[0] * p0[0] + n[1] * p0[1] + n[2] * p0[2]) / len * a / 3;
            *area += a;
            continue;
        }
        double umin = 1e300, umax = -1e300, vmin = 1e300, vmax = -1e300;
        for (int k = 0; k < total; ++k)
            for (double t : {0.0, 1.0}) {
                double s0 = 0, s1 = 0, uv[3];
                get_pcurve_extents(f->curvelist[k], &s0, &s1);
                const double p = s0 + t * (s1 - s0);
                eval_pcurve(f->curvelist[k], 1, &p, 0, uv);
                umin = std::min(umin, uv[0]), umax = std::max(umax, uv[0]);
                vmin = std::min(vmin, uv[1]), vmax = std::max(vmax, uv[1]);
            }
        const int pieces = 24;
        const double hu = (umax - umin) / pieces, hv = (vmax - vmin) / pieces;
        for (int pu = 0; pu < pieces; ++pu)
            for (int gu = 0; gu < 8; ++gu)
                for (int pv = 0; pv < pieces; ++pv)
                    for (int gv = 0; gv < 8; ++gv) {
                        const double uv[2] = {umin + hu * (pu + .5 + .5 * xg[gu]), vmin + hv * (pv + .5 + .5 * xg[gv])};
                        double d[9];
                        eval_surface_point_derivs(m.entries(), f->surfid, 1, uv, d);
                        const double n[3] = {d[4] * d[8] - d[5] * d[7], d[5] * d[6] - d[3] * d[8], d[3] * d[7] - d[4] * d[6]};
                        const double w = .25 * wg[gu] * wg[gv] * hu * hv;
                        *volume += f->dirn * w * (d[0] * n[0] + d[1] * n[1] + d[2] * n[2]) / 3;
                        *area += w * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                    }
    }
}

// Reverses the face's only loop: uses in the opposite order and sense, uv curves turned round.
void reverse_face_loop(RepairModel& m, int face_id)
{
    face* f = m.face_of(face_id);
    const int n = f->nedges[0];
    std::reverse(f->edgeptr, f->edgeptr + n);
    std::reverse(f->direction, f->direction + n);
    std::reverse(f->curvelist, f->curvelist + n);
    for (int k = 0; k < n; ++k) {
        f->direction[k] = -f->direction[k];
        if (f->curvelist[k]) reverse_pcurve(&f->curvelist[k]);
    }
}

// Sews the bodies; the result code, with ids resized to the new bodies.
int sew(RepairModel& m, std::vector<int>& ids, double tol)
{
    int n = (int)ids.size();
    const int rc = sew_solid_faces(&m.block, ids.data(), &n, tol);
    if (rc == 0) ids.resize(n);
    return rc;
}

// The single closed solid of the result: its type, closed flag and closed shell, senses taken
// with the faces' directions.
testing::AssertionResult one_closed_solid(RepairModel& m, const std::vector<int>& ids, double tol)
{
    if (ids.size() != 1) return testing::AssertionFailure() << ids.size() << " bodies";
    if (m.type_of(ids[0]) != GCO_BREP_CLOSED) return testing::AssertionFailure() << "type " << m.type_of(ids[0]);
    if (m.solid_of(ids[0])->complet != 0) return testing::AssertionFailure() << "not complete";
    return faces_form_closed_shell(m, body_faces(m, ids[0]), tol, true);
}

}  // namespace

TEST(SewSolidFaces, VolumeIntegrationOfTheFixturesIsExact)
{
    // The integration itself, on the fixtures before they are exploded.
    RepairModel m;
    const cube_ids c = build_cube(m, 10, CUBE_PLANES);
    double v = 0, a = 0;
    volume_and_area(m, body_faces(m, c.solid), &v, &a);
    EXPECT_NEAR(v, 1000, 1e-6);
    EXPECT_NEAR(a, 600, 1e-6);
}

TEST(SewSolidFaces, ExplodedCubeComesBackClosedBelowTheTolerance)
{
    const double size = 10, tol = .01;
    struct cube_case {
        const char* name;
        double gap;
        bool per_face;
        int reversed_face;   // -1 none
    };
    const cube_case cases[] = {
        {"touching faces, one body", 0, false, -1},
        {"gaps of .3 tol, one body", .3 * tol, false, -1},
        {"gaps of .3 tol, a body per face", .3 * tol, true, -1},
        {"gaps of .3 tol, face 3 turned against its neighbours", .3 * tol, true, 3},
    };
    for (const cube_case& c : cases) {
        SCOPED_TRACE(c.name);
        RepairModel m;
        const cube_ids cube = build_cube(m, size, CUBE_PLANES);
        std::vector<int> ids = explode(m, cube.solid, c.gap, c.per_face);
        if (c.reversed_face >= 0) m.face_of(cube.faces[c.reversed_face])->dirn *= -1;
        ASSERT_EQ(sew(m, ids, tol), 0);
        ASSERT_TRUE(one_closed_solid(m, ids, tol));
        const std::vector<int> faces = body_faces(m, ids[0]);
        EXPECT_EQ(faces.size(), 6u);
        for (int f : faces) EXPECT_EQ(m.face_of(f)->dirn, 1) << f;
        double v = 0, a = 0;
        volume_and_area(m, faces, &v, &a);
        // Corners moved by at most the gap: volume and area within a band of that width.
        EXPECT_NEAR(v, size * size * size, 6 * size * size * c.gap + 1e-9);
        EXPECT_NEAR(a, 6 * size * size, 24 * size * c.gap + 1e-9);
        // The freed entries are vacant and no live entity names one.
        for (int f : faces) {
            const face* fr = m.face_of(f);
            for (int k = 0; k < fr->nedges[0]; ++k) {
                const edge* e = m.edge_of(fr->edgeptr[k]);
                ASSERT_NE(e, nullptr);
                EXPECT_TRUE(m.live(e->curvid));
                for (int end = 0; end < 2; ++end) EXPECT_TRUE(m.live(e->vertid[end]));
            }
        }
    }
}

TEST(SewSolidFaces, GapsAboveTheToleranceStayOpen)
{
    RepairModel m;
    const double tol = .01;
    const cube_ids cube = build_cube(m, 10, CUBE_PLANES);
    std::vector<int> ids = explode(m, cube.solid, 3 * tol, true);
    ASSERT_EQ(sew(m, ids, tol), 0);
    ASSERT_EQ(ids.size(), 6u);
    for (int b : ids) {
        EXPECT_EQ(m.type_of(b), GCO_BREP_OPEN);
        EXPECT_EQ(m.solid_of(b)->complet, 1);
        EXPECT_EQ(m.solid_of(b)->nfaces[0], 1);
    }
}

TEST(SewSolidFaces, TJunctionIsSplitAndMerged)
{
    // Square A below two squares B1 and B2 that share A's top side half and half; all edges free.
    RepairModel m;
    const double tol = .01;
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    const int plane = m.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, org, u, v));
    auto square = [&](double x0, double y0, double x1, double y1) {
        std::vector<int> corners = {m.add_vertex(x0, y0, 0), m.add_vertex(x1, y0, 0), m.add_vertex(x1, y1, 0),
                                    m.add_vertex(x0, y1, 0)};
        std::vector<loop_use> loop;
        for (int k = 0; k < 4; ++k) loop.push_back({m.add_line_edge(corners[k], corners[(k + 1) % 4]), 1});
        return m.add_face(plane, {loop});
    };
    const int a = square(0, 0, 10, 10), b1 = square(0, 10, 5, 20), b2 = square(5, 10, 10, 20);
    std::vector<int> ids = {m.add_solid({a, b1, b2})};
    m.block.items[ids[0]].header->type = GCO_BREP_OPEN;
    ASSERT_EQ(sew(m, ids, tol), 0);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(m.type_of(ids[0]), GCO_BREP_OPEN);
    EXPECT_EQ(m.face_of(a)->nedges[0], 5);
    std::set<int> shared;
    for (int f : {a, b1, b2}) {
        const face* fr = m.face_of(f);
        for (int k = 0; k < fr->nedges[0]; ++k)
            if (m.edge_of(fr->edgeptr[k])->nface == 2) shared.insert(fr->edgeptr[k]);
    }
    EXPECT_EQ(shared.size(), 3u);
}

TEST(SewSolidFaces, ExplodedSolidsOfRevolutionSewBackClosed)
{
    const double tol = 1e-3, r = 2, h = 5, R = 6, rt = 1.5;
    struct revolved_case {
        const char* name;
        int kind;          // 0 cylinder, 1 cylinder with the bottom cap's circle reversed, 2 torus, 3 sphere
        double volume, area;
    };
    const revolved_case cases[] = {
        {"capped cylinder", 0, M_PI * r * r * h, 2 * M_PI * r * (r + h)},
        {"capped cylinder, cap circle running the other way", 1, M_PI * r * r * h, 2 * M_PI * r * (r + h)},
        {"torus cut in two halves", 2, 2 * M_PI * M_PI * R * rt * rt, 4 * M_PI * M_PI * R * rt},
        {"sphere cut in two halves", 3, 4.0 / 3.0 * M_PI * r * r * r, 4 * M_PI * r * r},
    };
    for (const revolved_case& c : cases) {
        SCOPED_TRACE(c.name);
        RepairModel m;
        int body = -1, bottom = -1;
        if (c.kind <= 1) {
            const capped_cylinder_ids cyl = build_capped_revolved_cylinder(m, r, h);
            body = cyl.solid, bottom = cyl.bottom;
            // The sewing reads a loop in the sense of its surface's parameters, the direction
            // flag turning the face: the side's loop turns to run counter-clockwise in (u, v).
            reverse_face_loop(m, cyl.side);
        } else {
            int face_id = -1;
            if (c.kind == 2) {
                const revolved_torus_ids t = build_revolved_torus(m, R, rt);
                body = t.solid, face_id = t.face;
            } else {
                const revolved_sphere_ids s = build_revolved_sphere(m, r);
                body = s.solid, face_id = s.face;
            }
            int n_new = 0;
            int* new_faces = nullptr;
            ASSERT_EQ(split_face_at_param(&m.block, face_id, c.kind == 2 ? 1 : 2, M_PI, &n_new, &new_faces), 0);
            ASSERT_EQ(n_new, 1);
            std::vector<int32_t> faces = {face_id, new_faces[0]};
            std::free(new_faces);
            if (body_faces(m, body).size() == 1) {
                // The split leaves the new face out of the body: the body takes both.
                brep* old = m.solid_of(body);
                free_brep(&old);
                const int32_t two = 2;
                m.block.items[body].data = create_bsolid(BREP_SHELLS, 0, 1, &two, faces.data());
                m.face_of(faces[1])->solid = body;
            }
        }
        double v0 = 0, a0 = 0;
        volume_and_area(m, body_faces(m, body), &v0, &a0);
        // The torus of the fixture faces inwards: its volume counts negative before and after.
        ASSERT_NEAR(std::fabs(v0), c.volume, 1e-6 * c.volume);
        std::vector<int> ids = explode(m, body, 0, false);
        if (c.kind == 1) {
            // The bottom cap's own circle turned round, and its use with it.
            face* f = m.face_of(bottom);
            edge* e = m.edge_of(f->edgeptr[0]);
            reverse_gco_curve(&m.block.items[e->curvid]);
            f->direction[0] = -f->direction[0];
        }
        ASSERT_EQ(sew(m, ids, tol), 0);
        ASSERT_TRUE(one_closed_solid(m, ids, tol));
        double v = 0, a = 0;
        volume_and_area(m, body_faces(m, ids[0]), &v, &a);
        EXPECT_NEAR(v, v0, 1e-6 * c.volume);
        EXPECT_NEAR(a, c.area, 1e-6 * c.area);
    }
}

TEST(SewSolidFaces, ResultCodesForBadInput)
{
    RepairModel m;
    const cube_ids cube = build_cube(m, 10, CUBE_PLANES);
    std::vector<int> ids = explode(m, cube.solid, 0, true);
    struct code_case {
        const char* name;
        std::vector<int> ids;
        int code;
    };
    const code_case cases[] = {
        {"id past the block", {ids[0], m.block.count}, 1001},
        {"negative id", {-1}, 1001},
        {"a face id", {cube.faces[0]}, 1001},
        {"placeholder without header", {0}, 1001},
        {"no body", {}, 1002},
        {"one face", {ids[0]}, 1002},
    };
    for (const code_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = block_state(m);
        std::vector<int> list = c.ids;
        int n = (int)list.size();
        EXPECT_EQ(sew_solid_faces(&m.block, list.data(), &n, .01), c.code);
        EXPECT_EQ(block_state(m), before);
    }
}

TEST(SewSolidFaces, TwoFaceSetsInOneBodyAreRefused)
{
    // Two cubes a long way apart, exploded, in one body: two connected sets for one body.
    RepairModel m;
    const cube_ids a = build_cube(m, 10, CUBE_PLANES);
    const cube_ids b = build_cube(m, 10, CUBE_PLANES);
    for (int k = 0; k < 8; ++k) m.vertex_of(b.vertices[k])->org[0] += 100;
    for (int k = 0; k < 12; ++k) {
        string* s = m.record<string>(m.edge_of(b.edges[k])->curvid);
        s->sections[0].points[0][0] += 100;
        s->sections[0].points[1][0] += 100;
    }
    for (int k = 0; k < 6; ++k) m.record<plane>(b.surfaces[k])->org[0] += 100;
    explode(m, a.solid, 0, false);
    explode(m, b.solid, 0, false);
    brep* one = m.solid_of(a.solid);
    const int32_t total = 12;
    std::vector<int32_t> faces(one->faceid, one->faceid + 6);
    for (int k = 0; k < 6; ++k) faces.push_back(b.faces[k]);
    free_brep(&one);
    m.block.items[a.solid].data = create_bsolid(BREP_SHELLS, 1, 1, &total, faces.data());
    delete_entity(m.entries(), b.solid);
    std::vector<int> ids = {a.solid};
    EXPECT_EQ(sew(m, ids, .01), 1009);
}

TEST(SewSolidFaces, FailedAllocationsGiveNoMemoryOrFinish)
{
    // The k-th allocation of a sewing fails, for each k over the allocations a sewing of the
    // exploded cube makes: each run ends with 0 (a failure the sewing can go round) or 1003,
    // and the block is released cleanly (the sanitizers check leaks and double frees).
    int no_memory = 0, finished = 0;
    for (long k = 0; k < 600; ++k) {
        RepairModel m;
        const cube_ids cube = build_cube(m, 10, CUBE_PLANES);
        std::vector<int> ids = explode(m, cube.solid, .003, true);
        int n = (int)ids.size();
        gco_fail_alloc_after(k);
        const int rc = sew_solid_faces(&m.block, ids.data(), &n, .01);
        gco_fail_alloc_after(-1);
        ASSERT_TRUE(rc == 0 || rc == 1003) << "allocation " << k << ": " << rc;
        (rc == 0 ? finished : no_memory)++;
    }
    EXPECT_GT(no_memory, 0);
    EXPECT_GT(finished, 0);
}

TEST(SewSolidFaces, TracesOnlyUnderTheDebugVariable)
{
    for (bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "QN_DEBUG_SEW_SOLID set" : "not set");
        if (traced)
            setenv("QN_DEBUG_SEW_SOLID", "1", 1);
        else
            unsetenv("QN_DEBUG_SEW_SOLID");
        RepairModel m;
        const cube_ids cube = build_cube(m, 10, CUBE_PLANES);
        std::vector<int> ids = explode(m, cube.solid, .003, false);
        ProgressCapture capture;
        ASSERT_EQ(sew(m, ids, .01), 0);
        unsetenv("QN_DEBUG_SEW_SOLID");
        const std::string text = capture.text();
        const std::string solid_line = "sewn solid body " + std::to_string(ids[0]) + " - 6 faces\n";
        EXPECT_EQ(text.find(solid_line) != std::string::npos, traced) << text.substr(0, 2000);
        EXPECT_EQ(text.find("initial face data\n") != std::string::npos, traced);
        EXPECT_EQ(text.find("----------- GCO FACE OBJECT STRUCTURE -----------\n") != std::string::npos, traced);
    }
}
