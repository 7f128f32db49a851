// Facets of standalone surfaces over their whole range, and of every face of a B-rep solid
// into one record.
#include "facets/face_facets.h"

#include "brep/validate/face_curvelist.h"
#include "brep/validate/face_extraction.h"
#include "facets/face_grid_setup.h"
#include "facets/face_preparation.h"
#include "facets/facet_helpers.h"
#include "facets/facet_work_records.h"
#include "facets/setup_attributes.h"
#include "facets/solid_seam_closure.h"
#include "facets/surface_block_facets.h"
#include "facets/surface_segments.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/gco_alloc.h"
#include "model/gco_block.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/run_state.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const long SURFACE_FACET_BUDGET = 30000;

// Corners of two faces of a solid closer than this fraction of the chord tolerance are one
// corner; a boundary point of one face within this multiple of the chord tolerance of the
// other face's boundary facet edge lies on their common edge (each side's chord may keep
// the tolerance from the edge curve).
const double SEAM_WELD_FRACTION = 0.5;
const double SEAM_GAP_FACTOR = 2.0;

// Keeps the values at indices 0, d + 1, 2 (d + 1), ... below n - 1, then the last.
int thin_values(double* values, int n, int d)
{
    int kept = 0;
    for (int i = 0; i < n - 1; i += d + 1) values[kept++] = values[i];
    values[kept++] = values[n - 1];
    return kept;
}

void release_surface_record(ogl_fsurf* r, int allocated_facets)
{
    if (r->facets)
        for (int f = 0; f < allocated_facets; ++f) {
            std::free(r->facets[f].loops);
            std::free(r->facets[f].vertex_normals);
        }
    std::free(r->facets);
    std::free(r->points);
    std::free(r->uv);
    init_ogl_fsurf(r);
}

int grid_standalone_surface(gco_data* entries, int surface_id, ogl_surface_block* b)
{
    std::memset(b, 0, sizeof *b);
    b->surface_id = surface_id;
    b->surface_type = entries[surface_id].header ? entries[surface_id].header->type : 0;
    b->dirn = 1;
    switch (b->surface_type) {
    case GCO_PSURFACE: return calc_psurface_segments(entries, 0, b, facet_tol);
    case GCO_TCYLINDER: return calc_tcylinder_segments(entries, 0, b, facet_tol);
    case GCO_SREVOLUTION: return calc_srevolution_segments(entries, 0, b, facet_tol);
    case GCO_RSURFACE: return calc_rsurface_segments(entries, 0, b, facet_tol);
    default: return -1;
    }
}

// The edge uses of a face, all loops together.
int face_edge_uses(const face* f)
{
    int uses = 0;
    for (int d = 0; d < f->ndom; ++d) uses += f->nedges[d];
    return uses;
}

// The vertex of an edge of face f (entity index in entries) nearest to point p, within the
// chord; -1 when none is.
int32_t model_vertex_at(gco_data* entries, int f, const double* p)
{
    const face* source = static_cast<const face*>(entries[f].data);
    int32_t nearest = -1;
    double best = facet_tol * facet_tol;
    for (int i = 0; i < face_edge_uses(source); ++i) {
        const int32_t id = source->edgeptr[i];
        if (id <= 0 || !entries[id].data || !facet_entry_is(entries, id, GCO_EDGE)) continue;
        for (int32_t v : static_cast<const edge*>(entries[id].data)->vertid) {
            if (v <= 0 || !entries[v].data || !facet_entry_is(entries, v, GCO_VERTEX)) continue;
            const double d2 = sq_dist3(static_cast<const vertex*>(entries[v].data)->org, p);
            if (d2 < best) {
                best = d2;
                nearest = v;
            }
        }
    }
    return nearest;
}

// The distance from p to curve entity curve_id within its extents; -1 when the inversion
// fails. The inversion of an arc answers for points anywhere on its circle: a foot beyond
// the arc's angles counts by the nearer end of the arc, so that of the arcs one circle is
// cut into (the edges of a face on a cylinder's rim) only the one holding p lies on it.
double bounded_curve_distance(gco_data* entries, int curve_id, const double* p)
{
    double foot[3], param = 0, dist = 0, start = 0, end = 0, ends[6];
    if (invert_point_on_gco_curve(entries, curve_id, p, foot, &param, &dist) != 0) return -1;
    if (!facet_entry_is(entries, curve_id, GCO_CONIC) || get_gco_curve_extents(entries, curve_id, &start, &end) != 0 ||
        (param >= start && param <= end) || get_gco_curve_end_points(entries, curve_id, ends) != 0)
        return dist;
    return std::sqrt(std::min(sq_dist3(p, ends), sq_dist3(p, ends + 3)));
}

// The edge of face f whose curve passes nearest to point p, within the chord; -2 when none
// does (so that the caller asks once).
int32_t model_edge_through(gco_data* entries, int f, const double* p)
{
    const face* source = static_cast<const face*>(entries[f].data);
    int32_t nearest = -2;
    double best = facet_tol;
    for (int i = 0; i < face_edge_uses(source); ++i) {
        const int32_t id = source->edgeptr[i];
        if (id <= 0 || !entries[id].data || !facet_entry_is(entries, id, GCO_EDGE)) continue;
        const double dist = bounded_curve_distance(entries, static_cast<const edge*>(entries[id].data)->curvid, p);
        if (dist >= 0 && dist < best) {
            best = dist;
            nearest = id;
        }
    }
    return nearest;
}

// The model edge and vertex of each point of a solid's record, as close_ogl_solid_seams
// takes them: the edge a point lies on (-2 - edge at the vertex where a use of it starts,
// -1 inside a face) and the vertex it lies at (-1 elsewhere).
struct solid_point_tags {
    std::vector<int32_t> edge, vertex;
};

// The work block's edges (entity index in the work block) in the solid's numbering: the
// extracted face (work_face) keeps the order of face f's edge uses. Edges the preparation
// adds later are left -1.
std::vector<int32_t> model_edges_of_work(gco_data* entries, int f, const gco_block& work, int work_face)
{
    std::vector<int32_t> model_edge_of(static_cast<size_t>(std::max(work.count, 0)), -1);
    const face* source = static_cast<const face*>(entries[f].data);
    const face* copy = static_cast<const face*>(work.items[work_face].data);
    for (int i = 0; i < face_edge_uses(source); ++i)
        if (source->edgeptr[i] > 0 && copy->edgeptr[i] > 0 && copy->edgeptr[i] < work.count)
            model_edge_of[copy->edgeptr[i]] = source->edgeptr[i];
    return model_edge_of;
}

// Tags the points of the record from `first` on, facetted on face f's work block, from the
// work edges of the points (local_edges, as facet_ogl_surface_block_on_edges gives them;
// null leaves them untagged). An edge the preparation made (a piece of one cut at a seam)
// is found by the curve its points lie on, asked at a point inside it where it has one.
void tag_solid_points(gco_data* entries, int f, const gco_block& work, const int32_t* local_edges, const ogl_fsurf* r,
                      int first, std::vector<int32_t>& model_edge_of, solid_point_tags* tags)
{
    tags->edge.resize(static_cast<size_t>(r->npoints), -1);
    tags->vertex.resize(static_cast<size_t>(r->npoints), -1);
    if (!local_edges) return;
    model_edge_of.resize(static_cast<size_t>(std::max(work.count, 0)), -1);
    for (int pass = 0; pass < 2; ++pass)
        for (int p = first; p < r->npoints; ++p) {
            const int32_t code = local_edges[p - first];
            const int32_t e = code <= -2 ? -2 - code : code;
            if (e < 0 || e >= static_cast<int32_t>(model_edge_of.size())) continue;
            if (model_edge_of[e] == -1 && (pass == 1 || code >= 0))
                model_edge_of[e] = model_edge_through(entries, f, r->points + 3 * static_cast<size_t>(p));
            const int32_t model_edge = model_edge_of[e];
            tags->edge[p] = model_edge < 0 ? -1 : code <= -2 ? -2 - model_edge : model_edge;
        }
    for (int p = first; p < r->npoints; ++p)
        if (local_edges[p - first] <= -2) tags->vertex[p] = model_vertex_at(entries, f, r->points + 3 * static_cast<size_t>(p));
}

}  // namespace

void thin_ogl_surface_grid(double* u, int* nu, double* v, int* nv)
{
    if (static_cast<long>(2 * *nu - 2) * (*nv - 1) <= SURFACE_FACET_BUDGET) return;
    const int d = static_cast<int>(static_cast<long>(*nu - 1) * (*nv - 1) / 15000);
    *nu = thin_values(u, *nu, d);
    *nv = thin_values(v, *nv, d);
}

void set_ogl_facet_normal(ogl_fsurf* r, int f)
{
    ogl_facet& facet = r->facets[f];
    facet.normal[0] = facet.normal[1] = 0;
    facet.normal[2] = 1;
    const int32_t* l = facet.loops;
    if (!l || l[0] < 3) return;
    for (int k = 1; k <= 3; ++k)
        if (l[k] < 0 || l[k] >= r->npoints) return;
    const double* P1 = r->points + 3 * l[1];
    const double* P2 = r->points + 3 * l[2];
    const double* P3 = r->points + 3 * l[3];
    const double a[3] = {P3[0] - P2[0], P3[1] - P2[1], P3[2] - P2[2]};
    const double b[3] = {P1[0] - P2[0], P1[1] - P2[1], P1[2] - P2[2]};
    double out[3];
    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    if (la < 1e-13 || lb < 1e-13) return;
    unit_cross_product(a, b, out, 1e-13);
    std::memcpy(facet.normal, out, sizeof out);
}

int create_surface_ogl_fsurf(gco_data* entries, int surface_id, ogl_fsurf* r)
{
    ogl_surface_block b;
    std::memset(&b, 0, sizeof b);
    if (!facet_geometry_is_sound(entries, surface_id)) return 0;
    if (grid_standalone_surface(entries, surface_id, &b) != 0 || b.nuvals < 1 || b.nvvals < 1) {
        if (b.nuvals > 0) {
            std::free(b.uvals);
            std::free(b.vvals);
        }
        return 0;
    }
    struct grid_owner {
        ogl_surface_block* b;
        ~grid_owner()
        {
            std::free(b->uvals);
            std::free(b->vvals);
        }
    } owner{&b};
    int nu = b.nuvals, nv = b.nvvals;
    thin_ogl_surface_grid(b.uvals, &nu, b.vvals, &nv);
    const int max_points = nu * nv;
    const int max_facets = (2 * nu - 2) * (nv - 1);
    init_ogl_fsurf(r);
    r->points = static_cast<double*>(gco_malloc(sizeof(double) * 3 * static_cast<size_t>(max_points)));
    r->uv = static_cast<double*>(gco_malloc(sizeof(double) * 2 * static_cast<size_t>(max_points)));
    r->facets = static_cast<ogl_facet*>(gco_calloc(static_cast<size_t>(max_facets > 0 ? max_facets : 1), sizeof(ogl_facet)));
    bool ok = r->points && r->uv && r->facets;
    for (int f = 0; ok && f < max_facets; ++f) {
        r->facets[f].loops = static_cast<int32_t*>(gco_malloc(4 * sizeof(int32_t)));
        r->facets[f].vertex_normals = static_cast<double*>(gco_malloc(9 * sizeof(double)));
        if (!r->facets[f].loops || !r->facets[f].vertex_normals) ok = false;
    }
    if (!ok) {
        release_surface_record(r, max_facets);
        return -1;
    }
    r->max_points = max_points;
    r->max_facets = max_facets;
    std::vector<double> uv(2 * static_cast<size_t>(nu)), prev(9 * static_cast<size_t>(nu)), cur(9 * static_cast<size_t>(nu));
    auto eval_row = [&](int i, std::vector<double>& out) {
        for (int j = 0; j < nu; ++j) {
            uv[2 * j] = b.uvals[j];
            uv[2 * j + 1] = b.vvals[i];
        }
        return eval_surface_point_derivs(entries, surface_id, nu, uv.data(), out.data());
    };
    auto store_row = [&](int i, const std::vector<double>& row) {
        for (int j = 0; j < nu; ++j) {
            const int p = r->npoints++;
            std::memcpy(r->points + 3 * p, &row[9 * j], 3 * sizeof(double));
            r->uv[2 * p] = b.uvals[j];
            r->uv[2 * p + 1] = b.vvals[i];
        }
    };
    auto vertex_normal = [](const std::vector<double>& row, int j, const double* fallback, double* out) {
        double n[3];
        if (unit_cross_product(&row[9 * j + 3], &row[9 * j + 6], n, 1e-13) == 0) std::memcpy(out, n, sizeof n);
        else std::memcpy(out, fallback, 3 * sizeof(double));
    };
    if (eval_row(0, prev) != 0) return 0;
    store_row(0, prev);
    for (int i = 1; i < nv; ++i) {
        // A row that cannot be evaluated ends the surface at the last good row, so every
        // facet index stays within the points stored.
        if (eval_row(i, cur) != 0) break;
        const int prev_start = r->npoints - nu;
        store_row(i, cur);
        const int cur_start = r->npoints - nu;
        for (int j = 0; nu > 1 && j + 1 < nu; ++j) {
            const int fa = r->nfacets, fb = r->nfacets + 1;
            int32_t* la = r->facets[fa].loops;
            la[0] = 3;
            la[1] = prev_start + j;
            la[2] = cur_start + j;
            la[3] = prev_start + j + 1;
            int32_t* lb = r->facets[fb].loops;
            lb[0] = 3;
            lb[1] = prev_start + j + 1;
            lb[2] = cur_start + j;
            lb[3] = cur_start + j + 1;
            r->facets[fa].nloops = r->facets[fb].nloops = 1;
            r->nfacets += 2;
            set_ogl_facet_normal(r, fa);
            set_ogl_facet_normal(r, fb);
            double* va = r->facets[fa].vertex_normals;
            double* vb = r->facets[fb].vertex_normals;
            vertex_normal(prev, j, r->facets[fa].normal, va);
            vertex_normal(cur, j, r->facets[fa].normal, va + 3);
            vertex_normal(prev, j + 1, r->facets[fa].normal, va + 6);
            std::memcpy(vb, va + 6, 3 * sizeof(double));
            std::memcpy(vb + 3, va + 3, 3 * sizeof(double));
            vertex_normal(cur, j + 1, r->facets[fb].normal, vb + 6);
        }
        std::swap(prev, cur);
    }
    // Facet slots left unused (rows that were not evaluated) are released now, so that the
    // record's arrays and counts agree.
    for (int f = r->nfacets; f < max_facets; ++f) {
        std::free(r->facets[f].loops);
        std::free(r->facets[f].vertex_normals);
        r->facets[f].loops = nullptr;
        r->facets[f].vertex_normals = nullptr;
    }
    return 0;
}

int create_solid_ogl_fsurf(gco_data* entries, int s, ogl_fsurf* r)
{
    print_info_msg("Solid OGL conversion initialisation - brep solid %s %d gco id %d\n", system_label, entries[s].he_id, s);
    const brep* solid = static_cast<const brep*>(entries[s].data);
    if (!solid) return -1;
    int nfaces = 0;
    for (int k = 0; k < solid->nshells; ++k) nfaces += solid->nfaces[k];
    const int first_facet = r->nfacets;
    std::vector<int32_t> face_first_point;
    // The model edge and vertex of every point: the seam closure joins only the points of
    // one edge (or one vertex) of the model.
    solid_point_tags tags;
    tags.edge.assign(static_cast<size_t>(r->npoints), -1);
    tags.vertex.assign(static_cast<size_t>(r->npoints), -1);
    // Each face's work block lives until the seams are closed: the points the closure adds
    // inside a face are placed on the surface the face was facetted on.
    std::vector<gco_block> works(static_cast<size_t>(nfaces), gco_block{nullptr, 0, 0, 6});
    std::vector<ogl_seam_surface> surfaces(static_cast<size_t>(nfaces), ogl_seam_surface{nullptr, -1});
    std::vector<int32_t> surface_of(static_cast<size_t>(nfaces), -1);
    auto release_works = [&] {
        for (gco_block& work : works) free_gco_block(&work);
    };
    for (int c = 0; c < nfaces; ++c) {
        const int f = solid->faceid[c];
        face_first_point.push_back(r->npoints);
        print_info_msg("solid %d face [%d] gco_id %d miptr %d\n", s, c, f, entries[f].he_id);
        gco_block& work = works[c];
        int wsolid = 0;
        if (!facet_face_is_sound(entries, f) || extract_face_to_block(entries, f, 0, &work, &wsolid) != 0) {
            print_error_msg("Error in face extract for ogl processing\n");
            release_works();
            return -1;
        }
        std::vector<int32_t> model_edge_of = model_edges_of_work(entries, f, work, wsolid + 1);
        const double tol = std::max(1e-5, facet_tol * .001);
        if (make_face_curvelist_tol(work.items, wsolid + 1, tol, 0) != 0)
            print_error_msg("Error in face curvelist creation for ogl\n");
        if (prepare_ogl_face_solid(&work, wsolid) == 0) {
            ogl_surface_block* blocks = nullptr;
            ogl_edge_record* edges = nullptr;
            int nblocks = 0, nedges = 0;
            if (build_ogl_face_grid(work.items, wsolid) != 0 ||
                reinit_ogl_surface_blocks(work.items, wsolid, &blocks, &edges, &nblocks, &nedges) != 0) {
                release_works();
                return -1;
            }
            if (nblocks > 0) surface_of[c] = blocks[0].surface_id;
            for (int b = 0; b < nblocks; ++b) {
                ogl_fsurf local;
                init_ogl_fsurf(&local);
                int32_t* local_edges = nullptr;
                const int status = facet_ogl_surface_block_on_edges(work.items, blocks[b], b, edges, &local, &local_edges);
                const int local_facets = local.nfacets;
                if (status == 0 || (status == -2 && local_facets > 0)) {
                    const int before = r->npoints;
                    if (append_ogl_fsurf(&local, r) != 0) print_error_msg("Error in addition of brep face facets to brep block\n");
                    tag_solid_points(entries, f, work, local_edges, r, before, model_edge_of, &tags);
                    if (status == -2) {
                        print_error_msg("Errors in creation of OGL facetted definition of face %d surface block %d\n", b,
                                        blocks[b].surface_id);
                        print_error_msg("   ...continuing with partial facetting performed\n");
                    }
                } else {
                    // Only the failed block's facets are left out; the faces before it stay.
                    print_info_msg("Failure to create OGL facetted definition of face %d surface block %d\n", b,
                                   blocks[b].surface_id);
                }
                std::free(local_edges);
                free_ogl_fsurf(&local);
            }
            print_info_msg("face %d number of facets %d\n", c, r->nfacets);
            free_ogl_surface_blocks(blocks, edges, nblocks, nedges);
        }
    }
    // The faces were facetted apart, each with boundary points of its own: their seams are
    // closed so that the facets of the solid meet edge to edge.
    for (int c = 0; c < nfaces; ++c) surfaces[c] = ogl_seam_surface{works[c].items, surface_of[c]};
    tags.edge.resize(static_cast<size_t>(r->npoints), -1);
    tags.vertex.resize(static_cast<size_t>(r->npoints), -1);
    if (close_ogl_solid_seams(r, first_facet, face_first_point.data(), nfaces, surfaces.data(), tags.edge.data(),
                              tags.vertex.data(), facet_tol * SEAM_WELD_FRACTION, facet_tol * SEAM_GAP_FACTOR) != 0)
        print_error_msg("   ...continuing with the faces of brep %d not joined\n", s);
    release_works();
    print_info_msg("brep %d fsol points total %d  facets total %d\n", s, r->npoints, r->nfacets);
    return 0;
}
