// Exploded solids and their integrated volumes for the sewing tests and benchmark.
#include "brep/repair/sew_exploded_fixture.h"

#include "brep/repair/sew_edge_merge.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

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

