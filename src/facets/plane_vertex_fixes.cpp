/*
 * Moves vertices and edge points that lie off the planes of their faces back onto them. For a
 * vertex, the distinct planes around it are gathered through its edge records and its signed
 * distances to them measured; if one is too large, a 3 x 3 system gives the shift that cancels
 * them. Near-parallel planes are merged first, as they would make that system singular. Interior
 * edge points are instead projected onto one given plane. Results are written in place, to the
 * vertex records or the point store.
 */
#include "facets/plane_vertex_fixes.h"

#include "facets/facet_work_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <utility>

namespace {

const int MAX_VERTEX_PLANES = 20;
const double PLANE_VERTEX_TOL_MM = 0.000125;
const double PARALLEL_SPREAD_TOL_MM = 0.0005;
// Compared directly with stored coordinates, whereas the two tolerances above are divided by
// units_factor where they are used.
const double PLANE_POINT_TOL = 4.5e-6;

double dot3(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

// Gaussian elimination on rows a, b, c with right side r. The pivot limit is absolute, which suits
// rows that are unit vectors. On -1, x is not written.
int solve_3x3_system(const double* a, const double* b, const double* c, const double* r,
                     double* x)
{
    double m[3][4] = {{a[0], a[1], a[2], r[0]}, {b[0], b[1], b[2], r[1]}, {c[0], c[1], c[2], r[2]}};
    int first = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(m[i][0]) > std::fabs(m[first][0])) first = i;
    if (first != 0) std::swap(m[0], m[first]);
    for (int col = 0; col < 3; ++col) {
        if (std::fabs(m[col][col]) < 1e-6) {
            if (col == 1 && std::fabs(m[2][1]) > 1e-6)
                std::swap(m[1], m[2]);
            else
                return -1;
        }
        // Scaling the pivot row to 1 lets the back substitution below work without dividing.
        double pivot = m[col][col];
        for (int k = col; k < 4; ++k) m[col][k] /= pivot;
        for (int row = col + 1; row < 3; ++row) {
            double f = m[row][col];
            for (int k = col; k < 4; ++k) m[row][k] -= f * m[col][k];
        }
    }
    for (int row = 2; row >= 0; --row) {
        double s = m[row][3];
        for (int k = row + 1; k < 3; ++k) s -= m[row][k] * x[k];
        x[row] = s;
    }
    return 0;
}

// v is shifted by x, where each kept normal satisfies n . x = d. The arrays n and d are
// overwritten with the merged planes, and only the first three of these take part. If the system
// cannot be solved, v stays where it is.
void fix_vertex_on_planes(double* v, int count, double* n, double* d)
{
    int kept = 0;
    bool removed[MAX_VERTEX_PLANES] = {};
    if (count > MAX_VERTEX_PLANES) count = MAX_VERTEX_PLANES;
    for (int i = 0; i < count; ++i) {
        if (removed[i]) continue;
        double dmin = d[i], dmax = d[i];
        bool merged = false;
        for (int j = i + 1; j < count; ++j) {
            if (removed[j]) continue;
            // Normals within about 8 degrees of parallel, in either direction, count as one plane.
            if (std::fabs(std::fabs(dot3(n + 3 * i, n + 3 * j)) - 1.0) < 0.01) {
                removed[j] = true;
                merged = true;
                // A plane facing the other way measures its distance with the opposite sign.
                double dj = dot3(n + 3 * i, n + 3 * j) < 0 ? -d[j] : d[j];
                if (dj < dmin) dmin = dj;
                if (dj > dmax) dmax = dj;
            }
        }
        if (merged) {
            // Settles for the middle of the spread: distances 0.001 and, from an opposite normal,
            // -0.003 become 0.001 and 0.003, giving 0.002.
            d[i] = (dmin + dmax) / 2;
            if (dmax - dmin > PARALLEL_SPREAD_TOL_MM / units_factor) {
                print_warn_msg("Warning - vertex at %f %f %f  incorrect for > 1 plane\n", v[0], v[1], v[2]);
                print_warn_msg("        dists %f %f\n", dmin, dmax);
            }
        }
        // kept never exceeds i, so compacting overwrites no plane still to be read.
        for (int k = 0; k < 3; ++k) n[3 * kept + k] = n[3 * i + k];
        d[kept] = d[i];
        ++kept;
    }
    if (kept == 0) return;
    if (kept == 1) {
        for (int k = 0; k < 3; ++k) v[k] -= d[0] * n[k];
        return;
    }
    double third[3];
    double rhs[3] = {d[0], d[1], 0.0};
    if (kept == 2) {
        // The third row is the direction of the line where the two planes meet. Its right side of
        // 0 forbids sliding along that line, so the vertex takes the shortest way to it.
        if (unit_cross_product(n, n + 3, third, .001) != 0) return;
    } else {
        for (int k = 0; k < 3; ++k) third[k] = n[6 + k];
        rhs[2] = d[2];
    }
    double x[3];
    if (solve_3x3_system(n, n + 3, third, rhs, x) != 0) return;
    for (int k = 0; k < 3; ++k) v[k] -= x[k];
}

int plane_unit_normal(const plane* p, double* normal)
{
    return unit_cross_product(p->uvec, p->vvec, normal, .001);
}

// Returns -1 on a negative edge record index or a plane without a usable normal; vertices handled
// before that keep their new positions.
int fix_plane_vertices(gco_data* entries, int nvertices, ogl_vertex_record* vertices,
                       const ogl_edge_record* edges)
{
    for (int iv = 0; iv < nvertices; ++iv) {
        ogl_vertex_record& vr = vertices[iv];
        int planes[MAX_VERTEX_PLANES];
        int count = 0;
        for (int e = 0; e < vr.nedges; ++e) {
            int rec = vr.edge_recs[e];
            if (rec < 0) return -1;
            for (int side = 0; side < 2; ++side) {
                int f = edges[rec].face_id[side];
                if (f < 0 || !entries[f].data || !entries[f].header || entries[f].header->type != GCO_FACE)
                    continue;
                int s = static_cast<face*>(entries[f].data)->surfid;
                if (s < 0 || !entries[s].header || entries[s].header->type != GCO_PLANE) continue;
                bool seen = false;
                // Faces sharing one surface contribute its plane once. Planes beyond
                // MAX_VERTEX_PLANES are ignored, which keeps the fixed arrays in bounds.
                for (int k = 0; k < count; ++k) seen = seen || planes[k] == s;
                if (!seen && count < MAX_VERTEX_PLANES) planes[count++] = s;
            }
        }
        double normals[3 * MAX_VERTEX_PLANES];
        double dists[MAX_VERTEX_PLANES];
        bool off = false;
        for (int k = 0; k < count; ++k) {
            const plane* p = static_cast<const plane*>(entries[planes[k]].data);
            if (plane_unit_normal(p, normals + 3 * k) != 0) {
                print_error_msg("Failure to evaluate plane data for vertex %f %f %f\n", vr.position[0],
                                vr.position[1], vr.position[2]);
                print_error_msg(" in plane %s %d\n", system_label, entries[planes[k]].he_id);
                return -1;
            }
            double rel[3] = {vr.position[0] - p->org[0], vr.position[1] - p->org[1], vr.position[2] - p->org[2]};
            dists[k] = dot3(rel, normals + 3 * k);
            // One distance over the limit is enough to move the vertex, and then all gathered
            // planes take part, including those already within tolerance.
            if (std::fabs(dists[k]) > PLANE_VERTEX_TOL_MM / units_factor) off = true;
        }
        if (off) fix_vertex_on_planes(vr.position, count, normals, dists);
    }
    return 0;
}

int fix_edge_points_to_plane(const plane* p, int plane_he_id, const ogl_edge_record* edge,
                             ogl_point_store* store)
{
    if (edge->npoints <= 2) return 0;
    double n[3];
    if (plane_unit_normal(p, n) != 0) {
        print_error_msg("  Invalid plane vectors - plane %s %d\n", system_label, plane_he_id);
        return -1;
    }
    // The first and last points are skipped because they belong to the edge's vertices, which
    // other edges may share.
    for (int j = 1; j < edge->npoints - 1; ++j) {
        int id = edge->point_ids[j];
        if (id < 0 || id >= store->npoints) continue;
        double* q = store->points + 3 * id;
        double rel[3] = {q[0] - p->org[0], q[1] - p->org[1], q[2] - p->org[2]};
        double dist = dot3(rel, n);
        if (std::fabs(dist) > PLANE_POINT_TOL)
            for (int k = 0; k < 3; ++k) q[k] -= dist * n[k];
    }
    return 0;
}
