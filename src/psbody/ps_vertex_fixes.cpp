// Vertex and short-edge fixes before the kernel.
#include "psbody/ps_vertex_fixes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "brep/validate/short_edges.h"
#include "brep/validate/vertex_position_fix.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/nurbs/base/pole_repairs.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "psbody/ps_tolerances.h"

namespace {

template <class T> T* live_record(gco_data* items, int id, int type)
{
    if (id < 0) return nullptr;
    gco_data& e = items[id];
    if (!e.header || e.header->type != type || !e.data || e.he_id < 0) return nullptr;
    return static_cast<T*>(e.data);
}

void mend_pcurve(gco_data* items, int curve_id, int edge_id, bool own)
{
    if (curve_id < 0 || !items[curve_id].header || items[curve_id].header->type != GCO_PCURVE) return;
    if (items[curve_id].mark == -2) return;
    items[curve_id].mark = -2;
    pcurve* pc = static_cast<pcurve*>(items[curve_id].data);
    if (pc && fix_degen_pcurve(pc, 1e-5 / units_factor) == 1) {
        if (own)
            print_debug_msg("INFO : degen pcurve %d (edge %d) fixed\n", curve_id, edge_id);
        else
            print_debug_msg("INFO : degen pcurve %d fixed\n", curve_id);
    }
}

}  // namespace

int fix_vertices_from_edges_ps(gco_block* block, int solid_id)
{
    gco_data* items = block->items;
    brep* solid = static_cast<brep*>(items[solid_id].data);
    if (!solid) return 0;
    const double t2 = 1e-4 / units_factor;
    int nfaces = 0;
    for (int s = 0; s < solid->nshells; ++s) nfaces += solid->nfaces[s];
    for (int k = 0; k < nfaces; ++k) {
        int face_id = solid->faceid[k];
        face* f = live_record<face>(items, face_id, GCO_FACE);
        if (!f) continue;
        int uses = 0;
        for (int d = 0; d < f->ndom; ++d) uses += f->nedges[d];
        for (int u = 0; u < uses; ++u) {
            int e = f->edgeptr[u];
            edge* ed = e > 0 ? live_record<edge>(items, e, GCO_EDGE) : nullptr;
            if (!ed) continue;
            if (!(f->direction[u] * f->dirn > 0 || ed->nface == 1)) continue;
            if (fix_degen) {
                mend_pcurve(items, ed->curvid, e, true);
                for (int j = 0; j < 2; ++j) {
                    vertex* v = live_record<vertex>(items, ed->vertid[j], GCO_VERTEX);
                    for (int c = 0; v && c < v->ncurves; ++c) {
                        edge* other = v->edgelist[c] > 0 ? live_record<edge>(items, v->edgelist[c], GCO_EDGE) : nullptr;
                        if (other) mend_pcurve(items, other->curvid, v->edgelist[c], false);
                    }
                }
            }
            for (int j = 0; j < 2; ++j) {
                vertex* v = live_record<vertex>(items, ed->vertid[j], GCO_VERTEX);
                if (v && v->ncurves > 0 && v->edgelist[0] == e) fix_vertex_position_from_edges(items, ed->vertid[j], t2);
            }
        }
    }
    return 0;
}

int remove_short_edges_ps(gco_block* block, int solid_id, int pstolmodel_value)
{
    gco_data* items = block->items;
    const double f = pstolmodel_value >= 2 ? pstolmodel_value : 1.5;
    const double m = pstolmin * scale_factor, small = 5e-9 * scale_factor;
    auto tolerance = [&](int vertex_id) {
        double t = first_double_attribute(items, vertex_id, 5002) * f;
        if (t > small && t < m) t = m;
        return t;
    };
    bool changed = true;
    while (changed) {
        changed = false;
        brep* solid = static_cast<brep*>(items[solid_id].data);
        if (!solid) return -1;
        int nfaces = 0;
        for (int s = 0; s < solid->nshells; ++s) nfaces += solid->nfaces[s];
        for (int k = 0; k < nfaces && !changed; ++k) {
            face* fc = live_record<face>(items, solid->faceid[k], GCO_FACE);
            if (!fc) continue;
            int uses = 0;
            for (int d = 0; d < fc->ndom; ++d) uses += fc->nedges[d];
            for (int u = 0; u < uses && !changed; ++u) {
                int e = fc->edgeptr[u];
                edge* ed = e > 0 ? live_record<edge>(items, e, GCO_EDGE) : nullptr;
                if (!ed || fc->direction[u] * fc->dirn <= 0 || ed->vertid[0] == ed->vertid[1]) continue;
                vertex* v0 = live_record<vertex>(items, ed->vertid[0], GCO_VERTEX);
                vertex* v1 = live_record<vertex>(items, ed->vertid[1], GCO_VERTEX);
                if (!v0 || !v1) continue;
                double L = std::sqrt((v0->org[0] - v1->org[0]) * (v0->org[0] - v1->org[0]) +
                                     (v0->org[1] - v1->org[1]) * (v0->org[1] - v1->org[1]) +
                                     (v0->org[2] - v1->org[2]) * (v0->org[2] - v1->org[2]));
                double T1 = tolerance(ed->vertid[0]), T2 = tolerance(ed->vertid[1]), G = T1 + T2;
                if (!(L < G)) continue;
                // A straight short edge: the curve's middle lies no farther from the start than L.
                double mid[3], half = 0.5;
                if (eval_gco_curve(items, ed->curvid, 1, &half, 1, mid) != 0) continue;
                double K = std::sqrt((mid[0] - v0->org[0]) * (mid[0] - v0->org[0]) +
                                     (mid[1] - v0->org[1]) * (mid[1] - v0->org[1]) +
                                     (mid[2] - v0->org[2]) * (mid[2] - v0->org[2]));
                if (!(K < L + 1e-10)) continue;
                int drop = v0->ncurves == 2   ? ed->vertid[0]
                           : v1->ncurves == 2 ? ed->vertid[1]
                           : T2 > T1          ? ed->vertid[0]
                                              : ed->vertid[1];
                int keep = drop == ed->vertid[0] ? ed->vertid[1] : ed->vertid[0];
                if (delete_short_edge(block, e, drop) != 0) {
                    print_error_msg("Error in deletion of short edge %d\n", e);
                    continue;
                }
                if (!items[solid_id].data) return -1;
                fix_vertex_position_from_edges(items, keep, G * .01);
                changed = true;
            }
        }
    }
    return 0;
}

int merge_coincident_solid_vertices_ps(gco_data* items, int solid_id)
{
    brep* solid = static_cast<brep*>(items[solid_id].data);
    if (!solid) return 0;
    const double tol = 1e-5 / units_factor;
    std::vector<int> ids;
    int nfaces = 0;
    for (int s = 0; s < solid->nshells; ++s) nfaces += solid->nfaces[s];
    for (int k = 0; k < nfaces; ++k) {
        face* f = live_record<face>(items, solid->faceid[k], GCO_FACE);
        if (!f) continue;
        int uses = 0;
        for (int d = 0; d < f->ndom; ++d) uses += f->nedges[d];
        for (int u = 0; u < uses; ++u) {
            int e = f->edgeptr[u];
            edge* ed = e > 0 ? live_record<edge>(items, e, GCO_EDGE) : nullptr;
            if (ed)
                for (int j = 0; j < 2; ++j) ids.push_back(ed->vertid[j]);
            else if (e < 0)
                ids.push_back(-e);
        }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<int> live;
    for (int v : ids)
        if (live_record<vertex>(items, v, GCO_VERTEX)) live.push_back(v);
    // Sorted along x, each vertex is compared with the following ones within the tolerance
    // (positions read once: a merged vertex loses its record).
    struct place {
        int id;
        double p[3];
    };
    std::vector<place> pts;
    for (int v : live) {
        const vertex* r = static_cast<vertex*>(items[v].data);
        pts.push_back({v, {r->org[0], r->org[1], r->org[2]}});
    }
    std::sort(pts.begin(), pts.end(), [](const place& a, const place& b) { return a.p[0] < b.p[0] || (a.p[0] == b.p[0] && a.id < b.id); });
    int merged = 0;
    std::vector<char> gone(pts.size(), 0);
    for (size_t i = 0; i < pts.size(); ++i) {
        if (gone[i]) continue;
        for (size_t j = i + 1; j < pts.size() && pts[j].p[0] - pts[i].p[0] <= tol; ++j) {
            if (gone[j]) continue;
            double d = std::sqrt((pts[i].p[0] - pts[j].p[0]) * (pts[i].p[0] - pts[j].p[0]) +
                                 (pts[i].p[1] - pts[j].p[1]) * (pts[i].p[1] - pts[j].p[1]) +
                                 (pts[i].p[2] - pts[j].p[2]) * (pts[i].p[2] - pts[j].p[2]));
            if (d <= tol && merge_coincident_vertices(items, pts[i].id, pts[j].id, tol) == 0) {
                gone[j] = 1;
                ++merged;
            }
        }
    }
    return merged;
}
