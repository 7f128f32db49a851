// Corner points and boundary rows of psurface nets.
#include "brep/fitting/psurface_rows.h"

#include "geom/eval/base/psurface_net.h"
#include "model/message_printers.h"
#include "model/surface_records.h"

#include <cstdlib>
#include <vector>

// Reads the corners of a psurface net and overwrites one of its boundary rows or columns with
// given points. Poles are stored relative to the surface's origin, so it is added when corners are
// read and subtracted when points are written. fix_psurf_to_points first lets refine_psurf_net
// insert any extra knots across the whole net, which makes the boundary long enough for the new
// points, and only then replaces the poles. Its checks come before the first pole is written.
int get_psurface_corner_points(const psurface* s, double* corners)
{
    const int last_row = s->nrows - 1, last_col = s->ncols - 1;
    const double* pts[4] = {s->rows[0][0], s->rows[0][last_col], s->rows[last_row][0], s->rows[last_row][last_col]};
    for (int c = 0; c < 4; c++)
        for (int k = 0; k < 3; k++) corners[3 * c + k] = pts[c][k] + s->origin[k];
    return 0;
}

// out may be the same array as point or vector, because each component is read before it is
// written.
void offset_point(const double* point, const double* vector, double* out)
{
    for (int k = 0; k < 3; k++) out[k] = point[k] + vector[k];
}

void copy_point(const double* source, double* destination)
{
    for (int k = 0; k < 3; k++) destination[k] = source[k];
}

namespace {

// Inserts the knots into the whole net along the side's direction and installs the refined
// net and knot vector. 0, or -1 with the surface untouched.
int refine_psurf_net(psurface* s, bool along_u, const double* knots, int nknots)
{
    int nu = s->ncols, nv = s->nrows;
    // The buffers are sized for the refined net at once, since the splits grow the net in place.
    const int room_u = nu + (along_u ? nknots : 0), room_v = nv + (along_u ? 0 : nknots);
    std::vector<double> xyz((size_t)room_u * room_v * 3), w((size_t)room_u * room_v, 1.0);
    for (int r = 0; r < nv; r++)
        for (int c = 0; c < nu; c++) {
            for (int k = 0; k < 3; k++) xyz[3 * ((size_t)r * nu + c) + k] = s->rows[r][c][k];
            w[(size_t)r * nu + c] = s->rows[r][c][3];
        }
    const int degree = along_u ? s->degree_u : s->degree_v;
    const int nk = (along_u ? nu : nv) + degree - 1;
    const double* old_knots = along_u ? s->uknots : s->vknots;
    if (!old_knots) return -1;
    std::vector<double> kv(old_knots, old_knots + nk);
    kv.resize((size_t)nk + nknots);
    for (int i = 0; i < nknots; i++) {
        // Each new knot must lie strictly inside the range. The index of the last knot follows nu
        // or nv, which grow with every split: 4 points of degree 3 put it at 5, and after one
        // insertion at 6.
        if (knots[i] <= kv[0] || knots[i] >= kv[(size_t)(along_u ? nu : nv) + degree - 2]) return -1;
        const int res = along_u ? split_psurface_net_at_u(xyz.data(), &nu, &nv, degree, kv.data(), s->rational > 0,
                                                          w.data(), knots[i], 1)
                                : split_psurface_net_at_v(xyz.data(), &nu, &nv, degree, kv.data(), s->rational > 0,
                                                          w.data(), knots[i], 1);
        if (res != 0) return -1;
    }
    // All poles sit in one block with a separate array of row pointers, the same layout that the
    // release of the old net below relies on.
    double(*block)[4] = (double(*)[4])std::malloc(sizeof(double[4]) * (size_t)nu * nv);
    double(**rows)[4] = (double(**)[4])std::malloc(sizeof(double(*)[4]) * (size_t)nv);
    double* new_knots = (double*)std::malloc(sizeof(double) * ((size_t)(along_u ? nu : nv) + degree - 1));
    if (!block || !rows || !new_knots) {
        std::free(block);
        std::free(rows);
        std::free(new_knots);
        return -1;
    }
    for (int r = 0; r < nv; r++) {
        rows[r] = block + (size_t)r * nu;
        for (int c = 0; c < nu; c++) {
            for (int k = 0; k < 3; k++) rows[r][c][k] = xyz[3 * ((size_t)r * nu + c) + k];
            rows[r][c][3] = s->rational > 0 ? w[(size_t)r * nu + c] : 1.0;
        }
    }
    for (int i = 0; i < (along_u ? nu : nv) + degree - 1; i++) new_knots[i] = kv[i];
    // The old net is given up only after every insertion and allocation has succeeded. rows[0] is
    // the start of its block, so these two calls release all of it.
    std::free(s->rows[0]);
    std::free(s->rows);
    s->rows = rows;
    if (along_u) {
        std::free(s->uknots);
        s->uknots = new_knots;
    } else {
        std::free(s->vknots);
        s->vknots = new_knots;
    }
    s->ncols = (int16_t)nu;
    s->nrows = (int16_t)nv;
    return 0;
}

} // namespace

int fix_psurf_to_points(psurface* s, int side, const double* points, const double* weights, int count,
                        const double* knots, int nknots)
{
    if (!s || side < 1 || side > 4 || !points || !weights) return -1;
    const bool row = side == 3 || side == 4;
    print_info_msg("Using fix_psurf_to_points\n");
    if (nknots > 0) {
        // count is the length after refinement: a row of 6 poles with 2 new knots needs 8 points.
        if (count != (row ? s->ncols : s->nrows) + nknots) return -1;
        if (refine_psurf_net(s, row, knots, nknots) != 0) return -1;
    }
    if (count != (row ? s->ncols : s->nrows)) {
        print_info_msg(row ? "Error adding u points for psurf edge\n" : "Error adding v points for psurf edge\n");
        return -1;
    }
    for (int i = 0; i < count; i++) {
        // Sides 1 and 2 are the first and last column, 3 and 4 the first and last row. The end
        // poles are corners shared with the neighbouring sides, so those boundaries change there
        // too.
        const int r = row ? (side == 3 ? 0 : s->nrows - 1) : i;
        const int c = row ? i : (side == 1 ? 0 : s->ncols - 1);
        // The points arrive in absolute coordinates: with an origin of 10, a point at 12 is stored
        // as 2.
        for (int k = 0; k < 3; k++) s->rows[r][c][k] = points[3 * i + k] - s->origin[k];
        s->rows[r][c][3] = weights[i];
    }
    free_psurface_aux(&s->aux);
    return 0;
}
