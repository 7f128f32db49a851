// Facetting of one surface block on its uv grid.
#include "facets/surface_block_facets.h"

#include "brep/validate/loop_walk.h"
#include "facets/block_boundary.h"
#include "facets/block_triangulation.h"
#include "facets/facet_points.h"
#include "facets/facet_tracing.h"
#include "facets/facet_work_records.h"
#include "facets/grid_crossings.h"
#include "facets/surface_segments.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "model/gco_alloc.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Working storage of one block facetting, released on every path.
struct block_work {
    ogl_boundary boundary;
    ogl_crossing_list crossings;
    std::vector<double> grid;       // node table then cell table
    std::vector<int32_t> corners;
    std::vector<int32_t> catids;    // catid and reference per boundary point, then the flag
    ogl_point_store store;
    bool own_grid = false;
    double* own_u = nullptr;   // the grid made by this call, released at its end
    double* own_v = nullptr;

    block_work()
    {
        init_ogl_boundary(&boundary);
        init_ogl_crossing_list(&crossings, nullptr, 0);
        std::memset(&store, 0, sizeof store);
    }
    ~block_work()
    {
        free_ogl_boundary(&boundary);
        free_ogl_crossing_list(&crossings);
        free_ogl_point_store(&store);
    }
};

// Largest 3-D move of a boundary point snapped onto a grid line, as a fraction of the chord
// tolerance: small enough that the edge fit at the end of the block brings every snapped
// point back onto its edge curve.
const double SNAP_CHORD_FRACTION = 0.5;

// An edge curve lies on the face's surface where its foot is within this fraction of the
// chord tolerance of the surface.
const double EDGE_ON_SURFACE_FRACTION = 1e-3;

// Newton's steps that take a crossing from its interpolated curve parameter to its foot.
const int CURVE_FOOT_STEPS = 2;

// Triangle sides shorter than this fraction of the chord tolerance join two copies of one
// point (a surface pole: a cone's apex, a sphere's pole, evaluated from several (u, v)).
const double COLLAPSED_SIDE_FRACTION = 1e-6;

// Facet points of one loop closer than this fraction of the chord tolerance are one point.
const double COINCIDENT_POINT_FRACTION = 0.01;

// Shrinks the snap tolerances tu and tv (parameter units) so that a snap moves a point in
// space by at most SNAP_CHORD_FRACTION x T: the steepest rate of the surface along u and
// along v is read from the chords of the cells' sides (cell table of eval_ogl_grid). A
// snap over the grid spacing alone could move a point several chord tolerances off its
// edge on a surface that is steep in that parameter.
void limit_snap_to_chord(const double* cells, int nuvals, int nvvals, double T, double* tu, double* tv)
{
    double rate_u = 0, rate_v = 0;
    const int ncells = (nuvals - 1) * (nvvals - 1);
    for (int c = 0; c < ncells; ++c) {
        const double* cell = cells + OGL_CELL_DOUBLES * static_cast<size_t>(c);
        const double du = cell[1], dv = cell[3];
        // P10 - P00 and P11 - P01 run along u, P11 - P10 and P01 - P00 along v.
        if (du > 0) rate_u = std::fmax(rate_u, std::sqrt(std::fmax(dot3(cell + 7, cell + 7), dot3(cell + 16, cell + 16))) / du);
        if (dv > 0) rate_v = std::fmax(rate_v, std::sqrt(std::fmax(dot3(cell + 10, cell + 10), dot3(cell + 19, cell + 19))) / dv);
    }
    if (rate_u > 0) *tu = std::fmin(*tu, SNAP_CHORD_FRACTION * T / rate_u);
    if (rate_v > 0) *tv = std::fmin(*tv, SNAP_CHORD_FRACTION * T / rate_v);
}

// A crossing of the boundary with a grid line: its facet point, the boundary point that
// starts its segment and its place along the segment (0 to 1).
struct segment_crossing {
    int32_t catid;
    int32_t seg;
    double along;
};

// The foot on the curve of point P, which lies between the curve points at native
// parameters t0 and t1, `along` of the way: Newton's steps from the parameter in between.
// 0 with the foot within tol of P, else -1.
int foot_between_curve_points(gco_data* entries, int curve, const double* P, double t0, double t1, double along,
                              double tol, double* foot)
{
    double t = t0 + along * (t1 - t0), cd[6];
    for (int step = 0; step < CURVE_FOOT_STEPS; ++step) {
        if (eval_gco_curve_derivs(entries, curve, 1, &t, 0, cd) != 0) return -1;
        const double d[3] = {P[0] - cd[0], P[1] - cd[1], P[2] - cd[2]};
        const double speed2 = dot3(cd + 3, cd + 3);
        if (!(speed2 > 0)) return -1;
        t += dot3(d, cd + 3) / speed2;
        t = std::fmin(std::fmax(t, std::fmin(t0, t1)), std::fmax(t0, t1));
    }
    if (eval_gco_curve(entries, curve, 1, &t, 0, foot) != 0) return -1;
    const double d[3] = {P[0] - foot[0], P[1] - foot[1], P[2] - foot[2]};
    return dot3(d, d) < tol * tol ? 0 : -1;
}

void release_own_grid(ogl_surface_block& b, block_work& w)
{
    if (!w.own_grid) return;
    std::free(w.own_u);
    std::free(w.own_v);
    w.own_u = w.own_v = nullptr;
    b.uvals = b.vvals = nullptr;
    b.nuvals = b.nvvals = 0;
    w.own_grid = false;
}

void widen_grid(double* values, int n, double lo, double hi, int flags, double pmin, double pmax)
{
    double margin = n - 1 > 20 ? 0.002 * (hi - lo) : 0.04 * (hi - lo) / (n - 1);
    if ((flags == 1 || flags == 3) && lo < pmin + 3 * margin && lo > pmin + 1e-6) margin = (lo - pmin) / 3;
    if ((flags == 2 || flags == 3) && hi > pmax - 3 * margin && pmax > hi + 1e-6) margin = (pmax - hi) / 3;
    if (values[0] > lo - margin) values[0] = lo - margin;
    if (flags == 1 || (flags == 3 && pmin > values[0])) values[0] = pmin;
    if (values[n - 1] < hi + margin) values[n - 1] = hi + margin;
    if (flags == 2 || (flags == 3 && pmax < values[n - 1])) values[n - 1] = pmax;
}

// Whether the facet points a and b of the block record, whose provisional positions lie
// within min_gap of each other, are one surface point. A crossing's provisional position is
// interpolated along its grid triangle's side; in a triangle with two corners on a pole (a
// cone's apex) the diagonal and the side from the pole run along one 3-D segment, so that
// crossings of the two at the same u share a position while their surface points lie apart.
// Their surface points decide; where the surface cannot be evaluated the positions do. Only
// a pole collapses a grid side: elsewhere points together in the store are together on the
// surface, and the store's positions alone decide.
bool same_surface_point(gco_data* entries, int surface_id, const ogl_fsurf* fs, int32_t a, int32_t b, double min_gap)
{
    const double uv[4] = {fs->uv[2 * a], fs->uv[2 * a + 1], fs->uv[2 * b], fs->uv[2 * b + 1]};
    double points[6];
    if (eval_gco_surface_points(entries, surface_id, 2, uv, points) != 0) return true;
    return sq_dist3(points, points + 3) < min_gap * min_gap;
}

// Copies the store's facet records into the block record, dropping repeated and
// near-coincident points and degenerate loops; on a surface with a pole (degenerate),
// points near-coincident in the store are dropped only when they are one surface point too
// (same_surface_point).
int assemble_block_facets(gco_data* entries, int surface_id, const ogl_point_store& store, ogl_fsurf* fs, double tol,
                          bool degenerate)
{
    fs->facets = static_cast<ogl_facet*>(gco_calloc(static_cast<size_t>(store.nfacets), sizeof(ogl_facet)));
    if (!fs->facets) return -1;
    fs->max_facets = store.nfacets;
    const double min_gap = COINCIDENT_POINT_FRACTION * tol;
    int kept = 0;
    for (int r = 0; r < store.nfacets; ++r) {
        const ogl_store_facet& rec = store.facets[r];
        std::vector<int32_t> out;
        int nloops = 0;
        bool drop_facet = false;
        for (int l = 0, pos = 0; l < rec.nloops; ++l) {
            const int n = rec.loops[pos];
            std::vector<int32_t> loop;
            bool dropped_any = false;
            for (int k = 0; k < n; ++k) {
                const int32_t id = rec.loops[pos + 1 + k];
                if (!loop.empty()) {
                    double d = 0;
                    distance_between_points(store.points + 3 * id, store.points + 3 * loop.back(), &d);
                    const bool near = d < min_gap && (!degenerate || same_surface_point(entries, surface_id, fs, id,
                                                                                            loop.back(), min_gap));
                    if (id == loop.back() || near) {
                        dropped_any = true;
                        continue;
                    }
                }
                loop.push_back(id);
            }
            if (loop.size() > 1 && loop.back() == loop.front()) {
                loop.pop_back();
                dropped_any = true;
            }
            pos += n + 1;
            if (loop.size() < 3) {
                if (l > 0) {
                    print_error_msg(degenerate ? "OGL facetting - invalid domain data for degenerate surface\n"
                                               : "OGL facetting - invalid domain data for surface\n");
                    continue;
                }
                if (!(rec.nloops == 1 && dropped_any)) print_error_msg("OGL facetting - invalid outer domain data for surface\n");
                drop_facet = true;
                break;
            }
            out.push_back(static_cast<int32_t>(loop.size()));
            out.insert(out.end(), loop.begin(), loop.end());
            ++nloops;
        }
        if (drop_facet || nloops == 0) continue;
        int32_t* loops = static_cast<int32_t*>(gco_malloc(sizeof(int32_t) * out.size()));
        if (!loops) {
            fs->nfacets = kept;
            return -1;
        }
        std::memcpy(loops, out.data(), sizeof(int32_t) * out.size());
        ogl_facet& f = fs->facets[kept++];
        for (int c = 0; c < 3; ++c) f.normal[c] = rec.normal[c];
        f.nloops = nloops;
        f.loops = loops;
        f.face_id = 0;
        f.vertex_normals = nullptr;
    }
    fs->nfacets = kept;
    return 0;
}


// Distance of the surface point at (u, v) from the line through a and b (plane == false) or
// from the plane of the triangle a, b, c; -1 when the surface cannot be evaluated there.
double bulge_from_chord(gco_data* entries, int surface_id, double u, double v, const double* a, const double* b,
                        const double* c)
{
    double uv[2] = {u, v}, s[3];
    if (eval_gco_surface_points(entries, surface_id, 1, uv, s) != 0) return -1;
    const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double w[3] = {s[0] - a[0], s[1] - a[1], s[2] - a[2]};
    if (!c) {
        const double l2 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
        const double t = l2 > 0 ? (w[0] * e1[0] + w[1] * e1[1] + w[2] * e1[2]) / l2 : 0;
        const double d[3] = {w[0] - t * e1[0], w[1] - t * e1[1], w[2] - t * e1[2]};
        return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (ln <= 0) return 0;
    return std::fabs(w[0] * n[0] + w[1] * n[1] + w[2] * n[2]) / ln;
}

// The grid lines are spaced so that chords along each grid direction keep within the
// tolerance; a cell curved in both directions can still bulge further across its diagonal.
// A cell where the surface stands more than the tolerance off the cell's diagonal (at the
// cell's middle) or off a triangle's plane (at its centroid) has its column or its row of
// cells halved, or both, a few passes at most. Which one follows from the sags of the cell's
// sides: the bulge across the diagonal is about the sum of the sag along u and the sag
// along v, and halving a direction leaves a quarter of its sag. The direction of the larger
// sag alone is halved when that brings the estimated bulge within the tolerance; a cell
// whose sides are straight (a twisted ruled cell) or that needs more is halved both ways.
// A pass is made while the grid may still grow four times within the node limit: max_nodes,
// or for a grid that comes larger (a large sphere at a fine chord) four times its own nodes,
// so that every grid has its cells halved both ways once at least.
// The grid becomes this call's own (new arrays); 0, or -1 when storage runs out.
int refine_grid_to_tolerance(gco_data* entries, const ogl_surface_block& b, double T, size_t max_nodes,
                             std::vector<double>& us, std::vector<double>& vs)
{
    us.assign(b.uvals, b.uvals + b.nuvals);
    vs.assign(b.vvals, b.vvals + b.nvvals);
    if (b.surface_type == GCO_PLANE || T <= 0) return 0;
    const int MAX_PASSES = 6;
    // A pass that halves every cell both ways makes about four times the nodes.
    const size_t PASS_GROWTH = 4;
    const size_t node_limit = std::max(max_nodes, PASS_GROWTH * us.size() * vs.size());
    for (int pass = 0; pass < MAX_PASSES; ++pass) {
        const int nu = static_cast<int>(us.size()), nv = static_cast<int>(vs.size());
        if (static_cast<size_t>(nu) * static_cast<size_t>(nv) > node_limit / PASS_GROWTH) break;
        std::vector<double> uv(2 * static_cast<size_t>(nu) * static_cast<size_t>(nv)), pts(3 * static_cast<size_t>(nu) * static_cast<size_t>(nv));
        for (int i = 0; i < nu; ++i)
            for (int j = 0; j < nv; ++j) {
                uv[2 * (i * nv + j)] = us[i];
                uv[2 * (i * nv + j) + 1] = vs[j];
            }
        if (eval_gco_surface_points(entries, b.surface_id, nu * nv, uv.data(), pts.data()) != 0) return 0;
        std::vector<char> split_u(nu, 0), split_v(nv, 0);
        bool any = false;
        for (int i = 0; i + 1 < nu; ++i)
            for (int j = 0; j + 1 < nv; ++j) {
                if (split_u[i] && split_v[j]) continue;
                const double* P00 = &pts[3 * (i * nv + j)];
                const double* P10 = &pts[3 * ((i + 1) * nv + j)];
                const double* P11 = &pts[3 * ((i + 1) * nv + j + 1)];
                const double* P01 = &pts[3 * (i * nv + j + 1)];
                const double du = us[i + 1] - us[i], dv = vs[j + 1] - vs[j];
                double worst = bulge_from_chord(entries, b.surface_id, us[i] + du / 2, vs[j] + dv / 2, P00, P11, nullptr);
                worst = std::fmax(worst, bulge_from_chord(entries, b.surface_id, us[i] + 2 * du / 3, vs[j] + dv / 3, P00, P10, P11));
                worst = std::fmax(worst, bulge_from_chord(entries, b.surface_id, us[i] + du / 3, vs[j] + 2 * dv / 3, P00, P11, P01));
                if (!(worst > T)) continue;
                any = true;
                const double sag_u = std::fmax(bulge_from_chord(entries, b.surface_id, us[i] + du / 2, vs[j], P00, P10, nullptr),
                                               bulge_from_chord(entries, b.surface_id, us[i] + du / 2, vs[j + 1], P01, P11, nullptr));
                const double sag_v = std::fmax(bulge_from_chord(entries, b.surface_id, us[i], vs[j] + dv / 2, P00, P01, nullptr),
                                               bulge_from_chord(entries, b.surface_id, us[i + 1], vs[j] + dv / 2, P10, P11, nullptr));
                const double sum = sag_u + sag_v;
                const bool along_u = sag_u >= sag_v;
                const double kept = along_u ? sag_u / 4 + sag_v : sag_u + sag_v / 4;
                if (sum > 0 && worst * kept / sum <= T) {
                    if (along_u)
                        split_u[i] = 1;
                    else
                        split_v[j] = 1;
                } else {
                    split_u[i] = split_v[j] = 1;
                }
            }
        if (!any) break;
        std::vector<double> nus, nvs;
        for (int i = 0; i < nu; ++i) {
            nus.push_back(us[i]);
            if (i + 1 < nu && split_u[i]) nus.push_back(0.5 * (us[i] + us[i + 1]));
        }
        for (int j = 0; j < nv; ++j) {
            nvs.push_back(vs[j]);
            if (j + 1 < nv && split_v[j]) nvs.push_back(0.5 * (vs[j] + vs[j + 1]));
        }
        us.swap(nus);
        vs.swap(nvs);
    }
    return 0;
}

}  // namespace

int refine_ogl_block_grid(gco_data* entries, const ogl_surface_block& block, double tolerance, size_t max_nodes,
                          std::vector<double>& uvals, std::vector<double>& vvals)
{
    return refine_grid_to_tolerance(entries, block, tolerance, max_nodes, uvals, vvals);
}

int init_ogl_fsurf_points(ogl_fsurf* fs, int count)
{
    fs->max_points = count;
    fs->npoints = 0;
    fs->nfacets = 0;
    fs->points = static_cast<double*>(gco_malloc(sizeof(double) * 3 * static_cast<size_t>(count > 0 ? count : 1)));
    fs->uv = static_cast<double*>(gco_malloc(sizeof(double) * 2 * static_cast<size_t>(count > 0 ? count : 1)));
    fs->facets = nullptr;
    if (!fs->points || !fs->uv) {
        std::free(fs->points);
        std::free(fs->uv);
        fs->points = nullptr;
        fs->uv = nullptr;
        fs->max_points = 0;
        print_error_msg("Memory allocation error - cannot allocate initial memory");
        print_error_msg(" for ogl facetted surface points creation\n");
        return -1;
    }
    return 0;
}

void clamp_ogl_boundary_to_poles(int uflags, int vflags, const double* box, double* points, int n)
{
    for (int k = 0; k < n; ++k) {
        double& u = points[2 * k];
        double& v = points[2 * k + 1];
        if ((uflags == 1 || uflags == 3) && u < box[0]) u = box[0];
        if ((uflags == 2 || uflags == 3) && u > box[2]) u = box[2];
        if ((vflags == 1 || vflags == 3) && v < box[1]) v = box[1];
        if ((vflags == 2 || vflags == 3) && v > box[3]) v = box[3];
    }
}

int create_ogl_block_grid(gco_data* entries, int b, ogl_surface_block* blocks, double tolerance)
{
    ogl_surface_block& block = blocks[b];
    if (block.surface_type != GCO_PLANE) return calc_face_surface_segments(entries, b, blocks, tolerance);
    int nuses = 0;
    for (int l = 0; l < block.nbounds; ++l) nuses += block.nedges[l];
    if (nuses <= 0 || !block.edge_list) return -1;
    const int e = block.edge_list[0];
    if (e <= 0 || !entries[e].data) return -1;
    const edge* ed = static_cast<const edge*>(entries[e].data);
    const face* found = nullptr;
    for (int k = 0; k < ed->nface && k < 2 && !found; ++k) {
        int f = ed->faceid[k];
        if (f <= 0 || !entries[f].data || !entries[f].header || entries[f].header->type != GCO_FACE) continue;
        const face* fc = static_cast<const face*>(entries[f].data);
        if (fc->surfid == block.surface_id) found = fc;
    }
    if (!found) return -1;
    double box[4];
    if (get_face_uv_extents(found, box) != 0) return -1;
    double* u = static_cast<double*>(gco_malloc(2 * sizeof(double)));
    double* v = static_cast<double*>(gco_malloc(2 * sizeof(double)));
    if (!u || !v) {
        std::free(u);
        std::free(v);
        return -1;
    }
    const double du = box[2] - box[0], dv = box[3] - box[1];
    u[0] = box[0] - 0.01 * du;
    u[1] = box[2] + 0.01 * du;
    v[0] = box[1] - 0.01 * dv;
    v[1] = box[3] + 0.01 * dv;
    block.uvals = u;
    block.vvals = v;
    block.nuvals = block.nvvals = 2;
    return 0;
}

int facet_ogl_surface_block(gco_data* entries, ogl_surface_block block, int block_index, ogl_edge_record* edges,
                            ogl_fsurf* fsurf)
{
    return facet_ogl_surface_block_on_edges(entries, block, block_index, edges, fsurf, nullptr);
}

int facet_ogl_surface_block_on_edges(gco_data* entries, ogl_surface_block block, int block_index, ogl_edge_record* edges,
                                     ogl_fsurf* fsurf, int32_t** point_edges)
{
    if (point_edges) *point_edges = nullptr;
    const double T = facet_tol;
    block_work w;
    // 1. Grid.
    if (block.nuvals == 0) {
        ogl_surface_block one[1] = {block};
        if (create_ogl_block_grid(entries, 0, one, T) != 0) {
            print_error_msg("Failure to create facet definition for base surface\n");
            return -1;
        }
        block = one[0];
        w.own_grid = true;
        w.own_u = block.uvals;
        w.own_v = block.vvals;
    }
    if (block.nuvals < 2 || block.nvvals < 2) {
        release_own_grid(block, w);
        return -1;
    }
    // 2. Boundary.
    if (assemble_ogl_boundary(&block, block_index, edges, &w.boundary) != 0) {
        release_own_grid(block, w);
        return -1;
    }
    // A face left without a loop covers the whole of its closed surface: its boundary is the
    // surface's parameter box.
    if (block.nbounds == 0 && surface_is_whole_face(entries, block.surface_id)) {
        int du = 0, dv = 0;
        double box[4] = {0, 0, 1, 1};
        get_gco_surface_degeneracy_tol(entries, block.surface_id, 0.01 * T, &du, &dv, box);
        if (assemble_ogl_whole_surface_boundary(box, &w.boundary) != 0) {
            release_own_grid(block, w);
            return -1;
        }
    }
    if (w.boundary.npoints < 3) {
        release_own_grid(block, w);
        return 0;
    }
    // 3, 4. Cut, orient, refine.
    cut_ogl_boundary_loops(&w.boundary, block.nbounds, block.edge_list);
    block.dirn *= orient_ogl_boundary(&w.boundary, block.edge_list);
    refine_ogl_boundary_at_u_lines(entries, &block, edges, T, &w.boundary);
    const int n = w.boundary.npoints;
    const int N = block.nuvals * block.nvvals;
    // 5. Working storage.
    const int max_points = 5 * block.nuvals + N + 5 * block.nvvals + 2 * n;
    w.grid.assign(static_cast<size_t>(OGL_GRID_DOUBLES_PER_NODE) * static_cast<size_t>(N), 0.0);
    w.corners.assign(2 * static_cast<size_t>(N), -1);
    w.catids.assign(2 * static_cast<size_t>(n) + 1, -1);
    const int estimate = n + 4 * n + 10 * block.nbounds * (block.nuvals + block.nvvals);
    ogl_crossing* items = static_cast<ogl_crossing*>(gco_malloc(sizeof(ogl_crossing) * static_cast<size_t>(estimate)));
    init_ogl_crossing_list(&w.crossings, items, estimate);
    if (!items || alloc_ogl_point_store(&w.store, max_points, 2 * N + 4, N) != 0 ||
        init_ogl_fsurf_points(fsurf, max_points) != 0) {
        print_error_msg("Initial error allocation failure\n");
        release_own_grid(block, w);
        return -1;
    }
    // 6. Poles.
    int du = 0, dv = 0;
    double box[4] = {0, 0, 1, 1};
    get_gco_surface_degeneracy_tol(entries, block.surface_id, 0.01 * T, &du, &dv, box);
    double* points = w.boundary.points;
    if (du + dv > 0) clamp_ogl_boundary_to_poles(du, dv, box, points, n);
    // 7. Widen the grid over the boundary.
    double bu0 = points[0], bu1 = points[0], bv0 = points[1], bv1 = points[1];
    for (int k = 1; k < n; ++k) {
        bu0 = std::fmin(bu0, points[2 * k]);
        bu1 = std::fmax(bu1, points[2 * k]);
        bv0 = std::fmin(bv0, points[2 * k + 1]);
        bv1 = std::fmax(bv1, points[2 * k + 1]);
    }
    widen_grid(block.uvals, block.nuvals, bu0, bu1, du, box[0], box[2]);
    widen_grid(block.vvals, block.nvvals, bv0, bv1, dv, box[1], box[3]);
    // 8. Grid tables, on a grid refined where cells bulge beyond the tolerance.
    std::vector<double> refined_u, refined_v;
    refine_grid_to_tolerance(entries, block, T, OGL_REFINED_GRID_NODES, refined_u, refined_v);
    if (static_cast<int>(refined_u.size()) != block.nuvals || static_cast<int>(refined_v.size()) != block.nvvals) {
        block.uvals = refined_u.data();
        block.vvals = refined_v.data();
        block.nuvals = static_cast<int>(refined_u.size());
        block.nvvals = static_cast<int>(refined_v.size());
        const int grown = block.nuvals * block.nvvals;
        w.grid.assign(static_cast<size_t>(OGL_GRID_DOUBLES_PER_NODE) * static_cast<size_t>(grown), 0.0);
        w.corners.assign(2 * static_cast<size_t>(grown), -1);
        w.store.increment = grown;
    }
    const int NG = block.nuvals * block.nvvals;
    double* nodes = w.grid.data();
    double* cells = nodes + OGL_NODE_DOUBLES * static_cast<size_t>(NG);
    if (eval_ogl_grid(entries, &block, nodes, cells) != 0) {
        release_own_grid(block, w);
        return -1;
    }
    // 9, 10. Snap tolerances, crossings, facet points.
    double tu = std::fmin(0.02, 0.01 * (block.uvals[block.nuvals - 1] - block.uvals[0]) / (block.nuvals - 1));
    double tv = std::fmin(0.02, 0.01 * (block.vvals[block.nvvals - 1] - block.vvals[0]) / (block.nvvals - 1));
    limit_snap_to_chord(cells, block.nuvals, block.nvvals, T, &tu, &tv);
    const int32_t* marks = w.boundary.marks;
    if (intersect_ogl_boundary_grid(&block, points, n, marks, tu, tv, &w.crossings) != 0 ||
        classify_ogl_grid_nodes(&block, points, marks, n, &w.crossings, w.corners.data()) != 0 ||
        add_ogl_grid_node_points(&block, &w.crossings, &w.store, fsurf, nodes, w.corners.data()) != 0 ||
        add_ogl_crossing_points(&block, nodes, &w.crossings, &w.store, fsurf) != 0 ||
        add_ogl_boundary_vertex_points(&block, &w.crossings, points, n, cells, w.catids.data(), &w.store, fsurf) != 0) {
        release_own_grid(block, w);
        return -1;
    }
    // 11. Single triangle or tracing.
    int result = 0;
    find_single_triangle_boundary(w.catids.data(), marks, n, block.nvvals);
    if (w.catids[2 * n] == 1) {
        if (make_single_triangle_facet(w.catids.data(), marks, n, &block, cells, &w.store) != 0) {
            release_own_grid(block, w);
            return -1;
        }
    } else if (trace_grid_facets(&block, n, marks, w.catids.data(), &w.crossings, w.corners.data(), cells, &w.store) != 0) {
        result = -2;
    }
    // 12. Release the grid work, keeping the crossings of the boundary with the grid lines
    // (facet points on a boundary segment) with the segment they lie on.
    std::vector<segment_crossing> segment_crossings;
    for (int r = w.crossings.nsnapped; r < w.crossings.count; ++r) {
        const ogl_crossing& x = w.crossings.items[r];
        if (x.catid >= 0 && x.seg >= 0 && x.seg < n) segment_crossings.push_back({x.catid, x.seg, x.seg_param});
    }
    free_ogl_crossing_list(&w.crossings);
    std::vector<double>().swap(w.grid);
    std::vector<int32_t>().swap(w.corners);
    // 13. Facet assembly.
    bool triangulated = false;
    if (w.store.nfacets == 0) {
        result = -1;
    } else {
        if (assemble_block_facets(entries, block.surface_id, w.store, fsurf, T, du + dv > 0) != 0) {
            result = -1;
        } else {
            // 14. Triangles, made in the mirrored plane for a reversed face.
            if (block.dirn < 0)
                for (int p = 0; p < fsurf->npoints; ++p) fsurf->uv[2 * p] = -fsurf->uv[2 * p];
            int t = triangulate_ogl_fsurf_facets(fsurf);
            if (block.dirn < 0)
                for (int p = 0; p < fsurf->npoints; ++p) fsurf->uv[2 * p] = -fsurf->uv[2 * p];
            if (t < 0) {
                release_own_grid(block, w);
                return -1;
            }
            // Facets cut only in part leave the face short or covered twice: a partial block.
            if (t > 0) result = -2;
            triangulated = true;
            // 15. Points and normals.
            if (calc_ogl_fsurf_points_normals(fsurf, entries, block.surface_id) != 0) {
                print_error_msg("Error in generation of fsurf points and normals\n");
                result = -1;
            } else {
                drop_collapsed_ogl_facets(fsurf, COLLAPSED_SIDE_FRACTION * T);
                for (int f = 0; f < fsurf->nfacets && block.dirn < 0; ++f) {
                    ogl_facet& facet = fsurf->facets[f];
                    if (!facet.vertex_normals) continue;
                    for (int k = 0; k < 3 * facet.loops[0]; ++k) facet.vertex_normals[k] = -facet.vertex_normals[k];
                }
            }
        }
    }
    (void)triangulated;
    // 16. Boundary points onto their edge curves: the points of the boundary polygon and the
    // grid crossings on its segments (a segment from point p runs along the edge of p). A
    // crossing lies on this face's surface between two edge points, off the edge curve by up
    // to the chord; the face on the other side of the edge puts its own points on the same
    // curve, so that the points a solid's seam closure moves from one face into the other lie
    // on both surfaces.
    const ogl_boundary& bd = w.boundary;
    std::vector<int32_t> curve_of(static_cast<size_t>(n), -1), use_of(static_cast<size_t>(n), -1);
    for (int j = 0; j < bd.nuses; ++j) {
        const int rec = block.edge_list[bd.nuses + j];
        if (rec < 0) continue;
        const int from = std::abs(bd.starts[j]);
        const int to = j + 1 < bd.nuses ? std::abs(bd.starts[j + 1]) : n;
        for (int p = from; p < to && p < n; ++p) {
            curve_of[p] = edges[rec].curve_id;
            use_of[p] = j;
        }
    }
    if (point_edges && fsurf->npoints > 0) {
        int32_t* on_edge = static_cast<int32_t*>(gco_malloc(sizeof(int32_t) * static_cast<size_t>(fsurf->npoints)));
        if (on_edge) {
            for (int k = 0; k < fsurf->npoints; ++k) on_edge[k] = -1;
            for (int p = 0; p < n; ++p)
                if (w.catids[p] >= 0 && w.catids[p] < fsurf->npoints && use_of[p] >= 0)
                    on_edge[w.catids[p]] = block.edge_list[use_of[p]];
            for (const segment_crossing& x : segment_crossings)
                if (x.catid >= 0 && x.catid < fsurf->npoints && use_of[x.seg] >= 0)
                    on_edge[x.catid] = block.edge_list[use_of[x.seg]];
            for (int j = 0; j < bd.nuses; ++j) {
                const int from = std::abs(bd.starts[j]);
                if (from < n && use_of[from] == j && w.catids[from] >= 0 && w.catids[from] < fsurf->npoints)
                    on_edge[w.catids[from]] = -2 - block.edge_list[j];
            }
        }
        *point_edges = on_edge;
    }
    // The boundary points, each with its foot's curve parameter.
    std::vector<double> param_of(static_cast<size_t>(n), 0.0);
    std::vector<char> fitted(static_cast<size_t>(n), 0);
    for (int p = 0; p < n; ++p) {
        const int c = w.catids[p];
        if (c < 0 || c >= fsurf->npoints || curve_of[p] < 0) continue;
        double foot[3], dist = 0;
        if (invert_point_on_gco_curve(entries, curve_of[p], fsurf->points + 3 * c, foot, &param_of[p], &dist) == 0 && dist < T) {
            std::memcpy(fsurf->points + 3 * c, foot, sizeof foot);
            fitted[p] = 1;
        }
    }
    // A crossing lies on the surface between two boundary points of one curve: its foot is
    // found from their parameters, and it moves there where the curve lies on the surface
    // (a model whose edge curves lie off their surfaces keeps it on the surface).
    std::vector<double> end_param(static_cast<size_t>(n), std::nan(""));
    std::vector<int> use_on_surface(static_cast<size_t>(std::max(bd.nuses, 0)), -1);   // -1 not asked yet
    std::vector<int32_t> loop_first(static_cast<size_t>(n), 0);
    for (int p = 1; p < n; ++p) loop_first[p] = marks[p] == -1 ? p : loop_first[p - 1];
    for (const segment_crossing& x : segment_crossings) {
        const int p = x.seg, q = p + 1 < n && marks[p + 1] != -1 ? p + 1 : loop_first[p];
        const int c = x.catid;
        if (c >= fsurf->npoints || !fitted[p] || !fitted[q]) continue;
        // The segment's end on the next edge is the vertex that ends this one: its parameter
        // on this edge's curve is found once.
        if (curve_of[q] != curve_of[p] && std::isnan(end_param[p])) {
            double end_foot[3], end = 0, dist = 0;
            if (invert_point_on_gco_curve(entries, curve_of[p], fsurf->points + 3 * w.catids[q], end_foot, &end, &dist) != 0 ||
                !(dist < T))
                continue;
            end_param[p] = end;
        }
        const double t1 = curve_of[q] == curve_of[p] ? param_of[q] : end_param[p];
        double foot[3];
        if (std::isnan(t1) ||
            foot_between_curve_points(entries, curve_of[p], fsurf->points + 3 * c, param_of[p], t1, x.along, T, foot) != 0)
            continue;
        // Whether the curve lies on the surface is asked once per edge use, at its first
        // crossing: a model's curve lies off its surface along an edge, not at a point.
        int& on_surface = use_on_surface[use_of[p]];
        if (on_surface < 0) {
            const double on_tol = EDGE_ON_SURFACE_FRACTION * T;
            double surface_point[9], uv[2] = {fsurf->uv[2 * c], fsurf->uv[2 * c + 1]};
            on_surface = 0;
            if (invert_point_on_gco_surface(foot, entries, block.surface_id, EDGE_ON_SURFACE_FRACTION * on_tol, 1, 0,
                                            surface_point, uv) == 0) {
                const double away[3] = {surface_point[0] - foot[0], surface_point[1] - foot[1], surface_point[2] - foot[2]};
                on_surface = dot3(away, away) <= on_tol * on_tol ? 1 : 0;
            }
        }
        if (on_surface) std::memcpy(fsurf->points + 3 * c, foot, sizeof foot);
    }
    release_own_grid(block, w);
    return result;
}
