// Triangulation of the traced facets of a surface block and the exact points and normals.
#include "facets/block_triangulation.h"

#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/polygon_triangulation.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Facets after the one that reaches the limit are not tried, and they are lost when the triangles
// replace the old list.
const int ERROR_POINTS_LIMIT = 50;
// Largest difference between a facet's (u, v) area and its triangles' area, as a fraction
// of the square of the facet's extent: rounding only, far below any misplaced triangle.
const double AREA_MATCH_FRACTION = 1e-9;

// True when an interior distinct knot has a multiplicity equal to the degree.
bool knots_have_full_interior(const double* knots, int count, int degree, int ndistinct_cached, const double* cached,
                              const int* mults_cached)
{
    (void)cached;
    // Multiplicities cached with the surface save the count below. The first and last distinct
    // knots are left out in both branches, since only interior ones can make a crease: for degree
    // 3, multiplicities 3, 3, 3 are full at k = 1, while 3, 2, 3 are not.
    if (ndistinct_cached > 0 && mults_cached) {
        for (int k = 1; k + 1 < ndistinct_cached; ++k)
            if (mults_cached[k] >= degree) return true;
        return false;
    }
    // Without knots there is nothing to break smoothness, so the answer is no.
    if (!knots || count <= 0) return false;
    int n = 0;
    double* values = nullptr;
    int* mults = nullptr;
    get_knot_multiplicities(knots, count, &n, &values, &mults);
    bool full = false;
    for (int k = 1; k + 1 < n; ++k)
        if (mults && mults[k] >= degree) full = true;
    // The two arrays come from get_knot_multiplicities and are released here; they may still be
    // null, which free accepts.
    std::free(values);
    std::free(mults);
    return full;
}

bool pcurve_smooth(const pcurve* c)
{
    // Only form 'n' has its knots examined. The knot count is npoints + degree - 1, so a cubic
    // with 7 points has 9 knots.
    if (!c || c->form != 'n') return true;
    return !knots_have_full_interior(c->knots, c->npoints + c->degree - 1, c->degree, 0, nullptr, nullptr);
}

bool generator_smooth(const generator* g)
{
    if (!g) return true;
    // Generators of other curve types are taken as smooth without a look at their data.
    if (g->curve_type == GCO_PCURVE) return pcurve_smooth(static_cast<const pcurve*>(g->curve));
    return true;
}

// Signed (u, v) area of the loops, the outer loop counter-clockwise and the holes clockwise.
double loops_signed_area(const polygon_loops& loops)
{
    // Sums the cross products of successive points, with the modulo closing each loop. The unit
    // square gives 0 + 1 + 1 + 0 = 2, so area 1; a clockwise hole adds a negative part and so
    // takes its area away.
    double twice = 0;
    for (size_t l = 0; l < loops.loop_count.size(); ++l) {
        const int start = loops.loop_start[l], count = loops.loop_count[l];
        for (int k = 0; k < count; ++k) {
            const double* a = &loops.points[2 * static_cast<size_t>(start + k)];
            const double* b = &loops.points[2 * static_cast<size_t>(start + (k + 1) % count)];
            twice += a[0] * b[1] - b[0] * a[1];
        }
    }
    return twice / 2;
}

double triangles_signed_area(const double* uv, const std::vector<triangle_indices>& triangles)
{
    // The sum keeps its sign, so a triangle turned the wrong way takes area away and shows up as a
    // mismatch with loops_signed_area, while an overlap adds too much.
    double twice = 0;
    for (const triangle_indices& t : triangles) {
        const double *a = uv + 2 * t[0], *b = uv + 2 * t[1], *c = uv + 2 * t[2];
        twice += (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    }
    return twice / 2;
}

// The larger side of the (u, v) box of the loops' points.
double loops_extent(const polygon_loops& loops)
{
    // Reads the first point without a test, so the loops must hold at least one; the caller has
    // already turned away facets with fewer than 3.
    const std::vector<double>& p = loops.points;
    double lo[2] = {p[0], p[1]}, hi[2] = {p[0], p[1]};
    for (size_t k = 2; k + 1 < p.size(); k += 2)
        for (int c = 0; c < 2; ++c) {
            lo[c] = std::fmin(lo[c], p[k + c]);
            hi[c] = std::fmax(hi[c], p[k + c]);
        }
    return std::fmax(hi[0] - lo[0], hi[1] - lo[1]);
}

}  // namespace

// normal is written only on success, so a caller's earlier vector survives a triangle too thin for
// the tolerance.
int triangle_unit_normal(const double* p0, const double* p1, const double* p2, double tol, double* normal)
{
    const double a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    double out[3];
    int r = unit_cross_product(a, b, out, tol);
    if (r == 0) {
        normal[0] = out[0];
        normal[1] = out[1];
        normal[2] = out[2];
    }
    return r;
}

int triangulate_ogl_fsurf_facets(ogl_fsurf* fs)
{
    struct tri {
        double normal[3];
        int a, b, c;
    };
    // Triangles are gathered here while the old facets are still being read. The swap comes at the
    // end, so if the new array cannot be allocated the block keeps its old facets.
    std::vector<tri> made;
    int errors = 0, incomplete = 0;
    int f = 0;
    for (; f < fs->nfacets && errors < ERROR_POINTS_LIMIT; ++f) {
        const ogl_facet& facet = fs->facets[f];
        polygon_loops loops;
        int pos = 0, total = 0;
        bool bad = false;
        for (int l = 0; l < facet.nloops; ++l) {
            // Loops lie one after another, each a count followed by its indices. For 4 a b c d 3 e
            // f g, pos goes 0, 5, 9 and the loops start at points 0 and 4.
            int n = facet.loops[pos];
            loops.loop_start.push_back(total);
            loops.loop_count.push_back(n);
            for (int k = 1; k <= n; ++k) {
                int idx = facet.loops[pos + k];
                if (idx < 0 || idx >= fs->npoints) bad = true;
                loops.indices.push_back(idx);
                // A bad index gets a zero pair, which keeps points and indices in step; the facet
                // is rejected below before the pair is used.
                loops.points.push_back(idx >= 0 && idx < fs->npoints ? fs->uv[2 * idx] : 0.0);
                loops.points.push_back(idx >= 0 && idx < fs->npoints ? fs->uv[2 * idx + 1] : 0.0);
            }
            total += n;
            pos += n + 1;
        }
        if (bad || total < 3 || loops.loop_count.empty() || loops.loop_count[0] < 3) {
            errors += 5;
            ++incomplete;
            continue;
        }
        // Measured before the holes are joined, because the area must come from the loops as
        // traced. After the join only loop 0 is cut, so its count n is read afterwards.
        const double polygon_area = loops_signed_area(loops), extent = loops_extent(loops);
        if (loops.loop_count.size() > 1) join_polygon_holes(loops, true);
        std::vector<triangle_indices> triangles;
        int n = loops.loop_count[0];
        int r = triangulate_loop(n, loops.points, loops.indices, triangles);
        if (r != 0) {
            errors += triangles.empty() ? 5 : 1;
            // The allowance grows with the square of the size: a facet 2 wide in (u, v) may differ
            // by 4e-9.
            ++incomplete;
        } else if (std::fabs(triangles_signed_area(fs->uv, triangles) - polygon_area) > AREA_MATCH_FRACTION * extent * extent) {
            // Triangles that overlap or leave a gap cover the facet wrongly: counted like a
            // cut that failed half-way.
            print_error_msg("Triangles of facet %d cover %g of its area %g\n", f, triangles_signed_area(fs->uv, triangles),
                            polygon_area);
            errors += 1;
            ++incomplete;
        }
        // Triangles of a facet that failed part-way are kept too, so a result of 1 still leaves
        // something to show for it.
        for (const triangle_indices& t : triangles)
            made.push_back({{facet.normal[0], facet.normal[1], facet.normal[2]}, t[0], t[1], t[2]});
    }
    // One slot is requested even when no triangle was made, so a null pointer can only mean failed
    // memory.
    ogl_facet* facets = static_cast<ogl_facet*>(gco_calloc(made.empty() ? 1 : made.size(), sizeof(ogl_facet)));
    if (!facets) return -1;
    size_t k = 0;
    for (; k < made.size(); ++k) {
        // Each triangle has a loop array of its own, because facets are later freed one by one.
        int32_t* loop = static_cast<int32_t*>(gco_malloc(4 * sizeof(int32_t)));
        if (!loop) break;
        loop[0] = 3;
        loop[1] = made[k].a;
        loop[2] = made[k].b;
        loop[3] = made[k].c;
        facets[k].loops = loop;
        facets[k].nloops = 1;
        for (int c = 0; c < 3; ++c) facets[k].normal[c] = made[k].normal[c];
        facets[k].face_id = 0;
        facets[k].vertex_normals = nullptr;
    }
    // When a loop could not be allocated, only the first k triangles are complete. nfacets becomes
    // k, so the empty slots behind them are not counted.
    bool short_memory = k < made.size();
    for (int i = 0; i < fs->nfacets; ++i) {
        std::free(fs->facets[i].loops);
        std::free(fs->facets[i].vertex_normals);
    }
    std::free(fs->facets);
    fs->facets = facets;
    fs->nfacets = static_cast<int>(k);
    fs->max_facets = static_cast<int>(made.empty() ? 1 : made.size());
    if (errors >= ERROR_POINTS_LIMIT || short_memory) return -1;
    return incomplete > 0 ? 1 : 0;
}

// On -1 the flag is left as it was, so callers need a default of their own.
int is_surface_smooth(gco_data* entries, int surface_id, int* smooth)
{
    if (!entries[surface_id].header) return -1;
    const int type = entries[surface_id].header->type;
    void* data = entries[surface_id].data;
    switch (type) {
    case GCO_PSURFACE: {
        const psurface* s = static_cast<const psurface*>(data);
        bool full = false;
        // A full interior knot in either direction is enough to make the surface not smooth; other
        // forms than 'n' pass as smooth.
        if (s && s->form == 'n') {
            const psurface_aux* aux = s->aux;
            full = knots_have_full_interior(s->uknots, s->ncols + s->degree_u - 1, s->degree_u, aux ? aux->nu : 0,
                                            aux ? aux->uvalues : nullptr, aux ? aux->umults : nullptr) ||
                   knots_have_full_interior(s->vknots, s->nrows + s->degree_v - 1, s->degree_v, aux ? aux->nv : 0,
                                            aux ? aux->vvalues : nullptr, aux ? aux->vmults : nullptr);
        }
        *smooth = full ? 0 : 1;
        return 0;
    }
    case GCO_TCYLINDER:
        *smooth = data && !generator_smooth(static_cast<const tcylinder*>(data)->generator) ? 0 : 1;
        return 0;
    case GCO_SREVOLUTION:
        *smooth = data && !generator_smooth(static_cast<const srevolution*>(data)->generator) ? 0 : 1;
        return 0;
    case GCO_RSURFACE: {
        // Both curves of the surface have to be smooth. Missing data or a missing curve array
        // counts as smooth.
        const rsurface* r = static_cast<const rsurface*>(data);
        *smooth = r && r->curves && (!generator_smooth(r->curves[0]) || !generator_smooth(r->curves[1])) ? 0 : 1;
        return 0;
    }
    case GCO_PLANE:
    case GCO_CYLINDER:
    case GCO_CONE:
    case GCO_SPHERE:
    case GCO_TORUS:
        *smooth = 1;
        return 0;
    default:
        return -1;
    }
}

// A smooth surface is evaluated once per point, and its facets share that normal. Otherwise each
// facet evaluates its corners just inside its own parameter box, so facets on two sides of a
// crease get different normals at a shared point. A return of -1 part-way leaves the earlier
// facets already changed.
int calc_ogl_fsurf_points_normals(ogl_fsurf* fs, gco_data* entries, int surface_id)
{
    double box[4];
    get_surface_param_range(entries, surface_id, box);
    const bool plane = entries[surface_id].header && entries[surface_id].header->type == GCO_PLANE;
    // One millionth of the parameter range: a u range of 0 to 10 gives an inset of 1e-5.
    const double inset_u = plane ? 0 : (box[2] - box[0]) * 1e-6, inset_v = plane ? 0 : (box[3] - box[1]) * 1e-6;
    int smooth = 1;
    // A type that is_surface_smooth does not know takes the smooth path.
    if (is_surface_smooth(entries, surface_id, &smooth) != 0) smooth = 1;
    std::vector<int> visits(static_cast<size_t>(fs->npoints), 0);
    std::vector<double> normals(3 * static_cast<size_t>(fs->npoints), 0.0);
    std::vector<char> marked(static_cast<size_t>(fs->npoints), 0);
    for (int f = 0; f < fs->nfacets; ++f) {
        ogl_facet& facet = fs->facets[f];
        if (facet.nloops != 1) return -1;
        const int n = facet.loops[0];
        const int32_t* idx = facet.loops + 1;
        for (int k = 0; k < n; ++k)
            if (idx[k] < 0 || idx[k] >= fs->npoints) return -1;
        facet.face_id = surface_id;
        if (n >= 3) {
            double normal[3];
            // Uses the points as they stand now, some perhaps already moved by earlier facets. If
            // the triangle is too thin, the normal from the triangulation stays and serves as the
            // fallback below.
            if (triangle_unit_normal(fs->points + 3 * idx[0], fs->points + 3 * idx[1], fs->points + 3 * idx[2], 1e-6, normal) == 0)
                for (int c = 0; c < 3; ++c) facet.normal[c] = normal[c];
        }
        // Normals from an earlier call are released first, so the function can be run again on the
        // same block.
        std::free(facet.vertex_normals);
        facet.vertex_normals = static_cast<double*>(gco_malloc(sizeof(double) * 3 * static_cast<size_t>(n > 0 ? n : 1)));
        if (!facet.vertex_normals) return -1;
        if (smooth) {
            for (int k = 0; k < n; ++k) {
                const int p = idx[k];
                if (!visits[p]) {
                    double der[9];
                    if (eval_surface_point_derivs(entries, surface_id, 1, fs->uv + 2 * p, der) != 0) return -1;
                    for (int c = 0; c < 3; ++c) fs->points[3 * p + c] = der[c];
                    double nn[3];
                    // der holds the position, then the u derivative, then the v derivative. Where
                    // the two derivatives give no direction, as at a pole, the point is marked and
                    // each facet uses its own normal there.
                    if (unit_cross_product(der + 3, der + 6, nn, 1e-6) == 0)
                        for (int c = 0; c < 3; ++c) normals[3 * p + c] = nn[c];
                    else
                        marked[p] = 1;
                    visits[p] = 1;
                }
                for (int c = 0; c < 3; ++c) facet.vertex_normals[3 * k + c] = marked[p] ? facet.normal[c] : normals[3 * p + c];
            }
        } else {
            double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
            for (int k = 0; k < n; ++k)
                for (int c = 0; c < 2; ++c) {
                    lo[c] = std::fmin(lo[c], fs->uv[2 * idx[k] + c]);
                    hi[c] = std::fmax(hi[c], fs->uv[2 * idx[k] + c]);
                }
            // Pulls the box in on all sides, so that evaluation falls on the facet's own side of a
            // knot line along its border.
            lo[0] += inset_u;
            hi[0] -= inset_u;
            lo[1] += inset_v;
            hi[1] -= inset_v;
            // A box narrower than two insets would turn inside out, so it shrinks to its middle.
            // With both bounds at 2 and an inset of 1e-5, they become 2.00001 and 1.99999 and
            // return to 2.
            for (int c = 0; c < 2; ++c)
                if (lo[c] > hi[c]) lo[c] = hi[c] = 0.5 * (lo[c] + hi[c]);
            for (int k = 0; k < n; ++k) {
                const int p = idx[k];
                const double* uv = fs->uv + 2 * p;
                double at[2] = {std::min(std::max(uv[0], lo[0]), hi[0]), std::min(std::max(uv[1], lo[1]), hi[1])};
                double der[9];
                if (eval_surface_point_derivs(entries, surface_id, 1, at, der) != 0) return -1;
                // The step back to the true corner is made along the derivatives, so the inset
                // does not pull the point inward. A corner at u = 1 evaluated at 0.99999 moves by
                // 1e-5 times the u derivative.
                const double du = uv[0] - at[0], dv = uv[1] - at[1];
                for (int c = 0; c < 3; ++c) {
                    double pos = der[c] + du * der[3 + c] + dv * der[6 + c];
                    // Running mean over the facets that share the point. The first visit replaces
                    // the old position, the second gives (old + pos) / 2, the third (2 * mean +
                    // pos) / 3; the count must therefore grow only after this.
                    fs->points[3 * p + c] = (visits[p] * fs->points[3 * p + c] + pos) / (visits[p] + 1);
                }
                ++visits[p];
                double nn[3];
                bool ok = unit_cross_product(der + 3, der + 6, nn, 1e-6) == 0;
                for (int c = 0; c < 3; ++c) facet.vertex_normals[3 * k + c] = ok ? nn[c] : facet.normal[c];
            }
        }
    }
    return 0;
}

// Distances are taken between the points in space, so those must be in place before the call. A
// side of exactly min_side is kept, and facets that are not single triangles are not tested.
int drop_collapsed_ogl_facets(ogl_fsurf* fs, double min_side)
{
    const double min_squared = min_side * min_side;
    int kept = 0;
    for (int f = 0; f < fs->nfacets; ++f) {
        ogl_facet& facet = fs->facets[f];
        bool collapsed = false;
        if (facet.nloops == 1 && facet.loops[0] == 3) {
            const int32_t* idx = facet.loops + 1;
            for (int k = 0; k < 3 && !collapsed; ++k)
                collapsed = sq_dist3(fs->points + 3 * idx[k], fs->points + 3 * idx[(k + 1) % 3]) < min_squared;
        }
        if (collapsed) {
            std::free(facet.loops);
            std::free(facet.vertex_normals);
            continue;
        }
        // Moves the facet down together with its pointers. Of 5 facets with the second and fourth
        // collapsed, the third goes to slot 1 and the fifth to slot 2. Slots from the new nfacets
        // on hold stale copies and must not be freed.
        fs->facets[kept++] = facet;
    }
    const int dropped = fs->nfacets - kept;
    fs->nfacets = kept;
    return dropped;
}
