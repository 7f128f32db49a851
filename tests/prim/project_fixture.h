// The caller's block of a project primitive for tests: a source face on a plane whose loops
// are strings or pcurves given in a placement's local coordinates, and the project record.
// Shared by the project builder's tests and the kernel body tests.
#pragma once

#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/psol_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "prim_fixture.h"

#include <cmath>
#include <vector>

// The caller's block: a source face of edges (strings or pcurves, given in local coordinates
// in loop order) and a project record.
struct ProjModel : PrimBlock {
    Place fr;
    std::vector<int32_t> ids, senses, sizes;
    std::vector<pcurve*> uv;
    std::vector<int> vertices;
    int loop_start = 0;
    int surface = 0;
    pproj rec{};

    explicit ProjModel(const Place& f) : PrimBlock(PSOL_PROJECT, &rec, 17), fr(f) {}
    ~ProjModel()
    {
        for (pcurve*& c : uv)
            if (c) free_pcurve(&c);
    }
    int vertex_at(const double* local)
    {
        double g[3];
        fr.point(local, g);
        for (int v : vertices) {
            const double* o = static_cast<vertex*>(block[v].data)->org;
            if (std::fabs(o[0] - g[0]) + std::fabs(o[1] - g[1]) + std::fabs(o[2] - g[2]) < 1e-12) return v;
        }
        const int32_t none = 0;
        vertices.push_back(add(GCO_VERTEX, create_vertex(VERTEX_EDGES, g, 0, 0, &none)));
        return vertices.back();
    }
    // Records an edge use whose curve runs along (sense 1) or against (-1) the loop; the uv
    // curve is the walk-order poles' (x, y), or `uvpts` when given.
    void use(int curve, const double* first, const double* last, int sense, int degree, const std::vector<double>& uvpts,
             const std::vector<double>& w, const std::vector<double>& knots)
    {
        const int a = vertex_at(first), b = vertex_at(last);
        const int32_t faces[2] = {0, 0};
        const int32_t verts[2] = {sense > 0 ? a : b, sense > 0 ? b : a};
        ids.push_back(add(GCO_EDGE, create_edge(EDGE_IDS, curve, 2, faces, verts)));
        senses.push_back(sense);
        const int n = (int)w.size();
        std::vector<double> p4;
        for (int i = 0; i < n; ++i) p4.insert(p4.end(), {uvpts[2 * i], uvpts[2 * i + 1], 0.0, w[i]});
        const double origin[3] = {0, 0, 0}, ext[2] = {knots.front(), knots.back()};
        int rational = 0;
        for (double x : w) rational |= x != 1.0;
        uv.push_back(
            create_pcurve(PCURVE_NURBS, degree, n, p4.data(), knots.data(), origin, 0, ext, 0, rational, 0, 0, 1));
    }
    // A string through local points (x, y, z triples) in loop order.
    void string_use(const std::vector<double>& pts, int sense = 1, std::vector<double> uvpts = {})
    {
        const int n = (int)pts.size() / 3;
        std::vector<double> g, w, knots;
        for (int i = 0; i < n; ++i) {
            const int j = sense > 0 ? i : n - 1 - i;
            double q[3];
            fr.point(&pts[3 * j], q);
            g.insert(g.end(), q, q + 3);
            w.push_back(1.0);
            knots.push_back(i);
            if (uvpts.size() < 2 * (size_t)n) uvpts.resize(2 * (size_t)n);
        }
        std::vector<double> walk_uv = uvpts;
        if (uvpts == std::vector<double>(2 * (size_t)n, 0.0))
            for (int i = 0; i < n; ++i) walk_uv[2 * i] = fr.f * pts[3 * i], walk_uv[2 * i + 1] = fr.f * pts[3 * i + 1];
        const int c = add(GCO_STRING, create_string(STRING_OP_ARRAY, n, g.data(), STRING_OP_END));
        use(c, &pts[0], &pts[3 * (n - 1)], sense, 1, walk_uv, w, knots);
    }
    // A pcurve of local poles (x, y, z, w) and stored knots, both in loop order.
    void pcurve_use(int degree, const std::vector<double>& pw, const std::vector<double>& knots, int sense = 1)
    {
        const int n = (int)pw.size() / 4;
        std::vector<double> stored, w, uvpts, sk(knots.size());
        const double ks = knots.front() + knots.back();
        for (size_t j = 0; j < knots.size(); ++j) sk[j] = sense > 0 ? knots[j] : ks - knots[knots.size() - 1 - j];
        for (int i = 0; i < n; ++i) {
            const int j = sense > 0 ? i : n - 1 - i;
            double q[3];
            fr.point(&pw[4 * j], q);
            stored.insert(stored.end(), {q[0], q[1], q[2], pw[4 * j + 3]});
            w.push_back(pw[4 * i + 3]);
            uvpts.insert(uvpts.end(), {fr.f * pw[4 * i], fr.f * pw[4 * i + 1]});
        }
        const double origin[3] = {0, 0, 0}, ext[2] = {sk.front(), sk.back()};
        const int c = add(GCO_PCURVE, create_pcurve(PCURVE_NURBS, degree, n, stored.data(), sk.data(), origin, 0, ext,
                                                    0, 1, 0, 0, 0));
        use(c, &pw[0], &pw[4 * (n - 1)], sense, degree, uvpts, w, knots);
    }
    void close_loop()
    {
        sizes.push_back((int32_t)ids.size() - loop_start);
        loop_start = (int)ids.size();
    }
    // The plane z = 0 of the frame as the face's surface, then the face.
    int plane_face()
    {
        const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
        double go[3], gu[3], gv[3], gn[3];
        fr.point(o, go);
        fr.vec(x, gu);
        fr.vec(y, gv);
        fr.vec(z, gn);
        surface = add(GCO_PLANE, create_plane(PLANE_FRAME, gn[0], gn[1], gn[2], -(gn[0] * go[0] + gn[1] * go[1] + gn[2] * go[2]), go, gu, gv));
        return make_face();
    }
    int make_face()
    {
        int total = 0;
        for (int s : sizes) total += s;
        face* f = create_face(FACE_ARRAYS, 0, surface, (int)sizes.size(), total, 1);
        for (size_t d = 0; d < sizes.size(); ++d) f->nedges[d] = sizes[d];
        for (int i = 0; i < total; ++i) {
            f->edgeptr[i] = ids[i];
            f->direction[i] = senses[i];
            f->curvelist[i] = uv[i];
            uv[i] = nullptr;
        }
        return add(GCO_FACE, f);
    }
    // Vector and target plane in local coordinates; the plane through lo with axes lu, lv.
    void target(int entity, const double* lp, const double* lo, const double* lu, const double* lv)
    {
        rec.option1 = entity;
        fr.vec(lp, rec.vector);
        fr.point(lo, rec.matrix);
        fr.vec(lu, rec.matrix + 3);
        fr.vec(lv, rec.matrix + 6);
    }
    int build(ArrayHolder& out) { return build_psol(&out.items, &out.count); }
    // Every stored coordinate of the block's curves, surfaces and vertices, and the record.
    std::vector<double> snapshot() const
    {
        std::vector<double> s(rec.vector, rec.vector + 3);
        s.insert(s.end(), rec.matrix, rec.matrix + 9);
        for (const gco_data& e : block) {
            if (!e.header || !e.data) continue;
            if (e.header->type == GCO_STRING) {
                const string* st = static_cast<const string*>(e.data);
                for (int k = 0; k < st->nsections; ++k)
                    for (int i = 0; i < st->sections[k].npoints; ++i)
                        s.insert(s.end(), st->sections[k].points[i], st->sections[k].points[i] + 3);
            } else if (e.header->type == GCO_PCURVE) {
                const pcurve* c = static_cast<const pcurve*>(e.data);
                for (int i = 0; i < c->npoints; ++i) s.insert(s.end(), c->points[i], c->points[i] + 4);
                s.insert(s.end(), c->knots, c->knots + c->npoints + c->degree - 1);
            } else if (e.header->type == GCO_PSURFACE) {
                const psurface* p = static_cast<const psurface*>(e.data);
                for (int r = 0; r < p->nrows; ++r)
                    for (int i = 0; i < p->ncols; ++i) s.insert(s.end(), p->rows[r][i], p->rows[r][i] + 4);
            } else if (e.header->type == GCO_VERTEX) {
                s.insert(s.end(), static_cast<const vertex*>(e.data)->org, static_cast<const vertex*>(e.data)->org + 3);
            } else if (e.header->type == GCO_FACE) {
                const face* f = static_cast<const face*>(e.data);
                s.push_back(f->ndom);
                s.push_back(f->dirn);
            }
        }
        return s;
    }
};

// Square [0, a] x [0, a] of four strings, counter-clockwise.
inline void square_loop(ProjModel& m, double a, double z = 0.0)
{
    m.string_use({0, 0, z, a, 0, z});
    m.string_use({a, 0, z, a, a, z});
    m.string_use({a, a, z, 0, a, z});
    m.string_use({0, a, z, 0, 0, z});
    m.close_loop();
}

// Half disc of radius r about the origin: the diameter as a string, the arc as a rational
// quadratic pcurve of two spans (counter-clockwise from (r, 0) to (-r, 0)).
inline void half_disc_loop(ProjModel& m, double r, int arc_sense, int line_sense)
{
    const double w = 1.0 / std::sqrt(2.0);
    m.pcurve_use(2, {r, 0, 0, 1, r, r, 0, w, 0, r, 0, 1, -r, r, 0, w, -r, 0, 0, 1}, {0, 0, 1, 1, 2, 2}, arc_sense);
    m.string_use({-r, 0, 0, 0, 0, 0, r, 0, 0}, line_sense);
    m.close_loop();
}


// Square [0, a] x [0, a] with the square hole [a / 4, 3 a / 4] x [a / 4, 3 a / 4] running the
// other way round.
inline void square_with_hole_loops(ProjModel& m, double a)
{
    square_loop(m, a);
    const double l = a / 4, h = 3 * a / 4;
    m.string_use({l, l, 0, l, h, 0});
    m.string_use({l, h, 0, h, h, 0});
    m.string_use({h, h, 0, h, l, 0});
    m.string_use({h, l, 0, l, l, 0});
    m.close_loop();
}
