/*
 * Cleans up geometry for a projection in place, on poles that stay where the surface and curve
 * records hold them. Boundary rows and columns of a surface and the edge curves of a face are
 * gathered as chains of pointers, so a write through a chain changes the record itself. One group
 * of functions moves an end pole that doubles back across the projection direction; the other
 * pulls nearly straight or nearly flat chains exactly onto their line or plane. Rows and columns
 * share corner poles, so each chain starts from what the earlier ones wrote.
 */
#include "prim/project_cleanup.h"

#include "brep/validate/collinear_points.h"
#include "geom/eval/base/shared_geometry.h"
#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <vector>

namespace {

// A chain of poles addressed through pointers to their x, y, z (rows, columns, curves).
using pole_chain = std::vector<double*>;

// One end of a chain: p0 the end pole, p1 the next, p2 the one after.
void fix_reentrant_end(double* p0, double* p1, const double* p2, const double* p, double tol, const char* warning)
{
    const double e[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    double pe[3], n[3];
    cross_product(p, e, pe);
    // (p x e) x p is the part of e perpendicular to p, so movement along the projection vector
    // does not count. When e is parallel to p nothing is left to normalise and the end is skipped.
    cross_product(pe, p, n);
    if (normalise_vector(n) != 0) return;
    const double a = dot3(e, n);
    const double h = diff_dot3(p1, p0, n);
    if (h >= 0.0) return;
    const double hh = -h;
    // Mirrors p1 across p0 along n. With p = (0,0,1), p0 at the origin, p1.x = -0.002, p2.x = 1
    // and tol 0.01, p1.x becomes 0.002. The test hh < a keeps the mirrored pole short of p2; a
    // larger step back is only reported.
    if (hh < tol && hh < a) {
        for (int k = 0; k < 3; ++k) p1[k] += 2.0 * hh * n[k];
    } else if (hh > tol) {
        print_warn_msg("%s", warning);
        print_warn_msg("    %f %f %f\n", p1[0], p1[1], p1[2]);
    }
}

void fix_reentrant_chain(const pole_chain& c, const double* p, double tol, const char* warning)
{
    const size_t n = c.size();
    if (n <= 2) return;
    fix_reentrant_end(c[0], c[1], c[2], p, tol, warning);
    // The far end is read backwards. With three poles the middle one is p1 for both ends, so this
    // call sees it as the first call left it.
    fix_reentrant_end(c[n - 1], c[n - 2], c[n - 3], p, tol, warning);
}

pole_chain psurface_row(psurface* s, int r)
{
    pole_chain c;
    for (int j = 0; j < s->ncols; ++j) c.push_back(s->rows[r][j]);
    return c;
}

pole_chain psurface_column(psurface* s, int col)
{
    pole_chain c;
    for (int i = 0; i < s->nrows; ++i) c.push_back(s->rows[i][col]);
    return c;
}

// Puts a chain of poles onto its line or plane when it lies within tol of one; with
// `collapse`, a chain whose ends lie within tol of each other becomes its first pole.
void straighten_chain(const pole_chain& c, double tol, double snap, bool collapse)
{
    const int n = (int)c.size();
    if (n < 2) return;
    std::vector<double> pts(3 * (size_t)n), t((size_t)n), s((size_t)n);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) pts[3 * i + k] = c[i][k];
    double o[3], d[3];
    int far = 0;
    const int line = check_points_collinear(pts.data(), n, tol, o, d, t.data(), &far);
    // A negative result has no usable direction. Without collapse the chain keeps its shape, as
    // edge curves need.
    if (line < 0) {
        if (!collapse) return;
        for (int i = 1; i < n; ++i)
            for (int k = 0; k < 3; ++k) c[i][k] = o[k];
        return;
    }
    if (line == 1) {
        // Snapping d before the rebuild makes a nearly axis-parallel line exactly parallel, while
        // t keeps each pole's position along it.
        tidy_unit_vector(d, snap);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) c[i][k] = o[k] + t[i] * d[k];
        return;
    }
    double b[3];
    if (points_coplanar_with_line(pts.data(), n, tol, o, d, t.data(), far, b, s.data()) != 1) return;
    tidy_unit_vector(d, snap);
    tidy_unit_vector(b, snap);
    // The in-plane coordinates of the end points are 0 by definition; the inner points keep theirs.
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) c[i][k] = o[k] + t[i] * d[k] + s[i] * b[k];
}

}  // namespace

// Zeroes components below tol and rescales only a vector already within tol of unit length, so
// (0.00001, 0, 1) with tol 0.0001 becomes (0, 0, 1) while a vector of length 5 keeps its scale.
// Returns -1 with v untouched when all three components are small.
int tidy_unit_vector(double* v, double tol)
{
    int small = 0;
    for (int k = 0; k < 3; ++k) small += std::fabs(v[k]) < tol;
    if (small == 3) return -1;
    for (int k = 0; k < 3; ++k)
        if (std::fabs(v[k]) < tol) v[k] = 0.0;
    const double len = std::sqrt(dot3(v, v));
    if (std::fabs(len - 1.0) < tol)
        for (int k = 0; k < 3; ++k) v[k] *= 1.0 / len;
    return 0;
}

// The first three matrix entries are left alone. A vector with only small components also stays as
// it is, since the result is not checked.
void tidy_projection_axes(pproj* rec, double tol)
{
    tidy_unit_vector(rec->vector, tol);
    tidy_unit_vector(rec->matrix + 3, tol);
    tidy_unit_vector(rec->matrix + 6, tol);
}

void fix_reentrant_psurface_boundary(psurface* s, const double* p, double tol)
{
    const char* warning = "Warning for project surface edge - reentrant at\n";
    // A row holds ncols poles, so the column count decides whether rows have an inner pole to fix.
    if (s->ncols > 2) {
        fix_reentrant_chain(psurface_row(s, 0), p, tol, warning);
        fix_reentrant_chain(psurface_row(s, s->nrows - 1), p, tol, warning);
    }
    if (s->nrows > 2) {
        fix_reentrant_chain(psurface_column(s, 0), p, tol, warning);
        fix_reentrant_chain(psurface_column(s, s->ncols - 1), p, tol, warning);
    }
}

void fix_reentrant_edge_curves(gco_data* entries, const face* f, const double* p, double tol)
{
    // edgeptr lists the edges of all loops one after another, so the sum of nedges covers them in
    // one pass.
    int total = 0;
    for (int d = 0; d < f->ndom; ++d) total += f->nedges[d];
    for (int i = 0; i < total; ++i) {
        const int e = f->edgeptr[i];
        if (e <= 0) continue;
        const int cid = static_cast<const edge*>(entries[e].data)->curvid;
        if (cid <= 0 || entries[cid].header->type != GCO_PCURVE) continue;
        pcurve* c = static_cast<pcurve*>(entries[cid].data);
        if (c->npoints <= 2) continue;
        pole_chain chain;
        for (int j = 0; j < c->npoints; ++j) chain.push_back(c->points[j]);
        fix_reentrant_chain(chain, p, tol, "Warning for project primitive edge curve - reentrant at\n");
    }
}

int straighten_psurface_boundary(psurface* s, double tol)
{
    const double snap = .01 * tol;
    straighten_chain(psurface_row(s, 0), tol, snap, true);
    straighten_chain(psurface_row(s, s->nrows - 1), tol, snap, true);
    straighten_chain(psurface_column(s, 0), tol, snap, true);
    straighten_chain(psurface_column(s, s->ncols - 1), tol, snap, true);
    return 0;
}

int straighten_face_boundary(gco_data* entries, int face_id)
{
    // snap is a hundredth of f_tol, the same ratio the surface boundary uses; with units_factor 1
    // they are 0.0001 and 0.01.
    const double f_tol = .01 / units_factor, snap = .0001 / units_factor;
    const face* f = static_cast<const face*>(entries[face_id].data);
    if (entries[f->surfid].header->type == GCO_PSURFACE)
        straighten_psurface_boundary(static_cast<psurface*>(entries[f->surfid].data), f_tol);
    int total = 0;
    for (int d = 0; d < f->ndom; ++d) total += f->nedges[d];
    for (int i = 0; i < total; ++i) {
        const int e = f->edgeptr[i];
        if (e <= 0) continue;
        const int cid = static_cast<const edge*>(entries[e].data)->curvid;
        if (cid <= 0 || entries[cid].header->type != GCO_PCURVE) continue;
        pcurve* c = static_cast<pcurve*>(entries[cid].data);
        pole_chain chain;
        for (int j = 0; j < c->npoints; ++j) chain.push_back(c->points[j]);
        // No collapse here: a curve whose ends meet must not shrink to a point.
        straighten_chain(chain, f_tol, snap, false);
    }
    return 0;
}
