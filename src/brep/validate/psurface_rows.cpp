/*
 * Collapses flagged boundary lines of a control net by moving their points onto a common mean, so
 * that the line becomes exactly one point. A mean has to be taken before the matching setter runs,
 * because the setter overwrites the points it is computed from. Only the three coordinates take
 * part; the weights are neither read nor changed.
 */
#include "brep/validate/psurface_rows.h"

#include "model/surface_records.h"

namespace {

// Mean of the control points of one column (u index i) or row (v index j) of the net.
void column_mean(const psurface* s, int i, double* mean)
{
    mean[0] = mean[1] = mean[2] = 0;
    for (int j = 0; j < s->nrows; j++)
        for (int k = 0; k < 3; k++) mean[k] += s->rows[j][i][k] / s->nrows;
}

void row_mean(const psurface* s, int j, double* mean)
{
    mean[0] = mean[1] = mean[2] = 0;
    for (int i = 0; i < s->ncols; i++)
        for (int k = 0; k < 3; k++) mean[k] += s->rows[j][i][k] / s->ncols;
}

void set_column(psurface* s, int i, const double* p)
{
    for (int j = 0; j < s->nrows; j++)
        for (int k = 0; k < 3; k++) s->rows[j][i][k] = p[k];
}

void set_row(psurface* s, int j, const double* p)
{
    for (int i = 0; i < s->ncols; i++)
        for (int k = 0; k < 3; k++) s->rows[j][i][k] = p[k];
}

}  // namespace

void collapse_psurface_degenerate_rows(psurface* s, int du, int dv)
{
    if (!s || !s->rows || s->ncols < 1 || s->nrows < 1) return;
    // A bilinear patch collapsed at both ends of a direction is a segment: nothing to do.
    if ((du == 3 && s->degree_u == 1 && s->ncols == 2) || (dv == 3 && s->degree_v == 1 && s->nrows == 2)) return;
    double mean[3];
    // Only one direction is flagged, so each line can be set to its own mean without disturbing a
    // crossing one.
    if (du == 0 || dv == 0) {
        if (du == 1 || du == 3) { column_mean(s, 0, mean); set_column(s, 0, mean); }
        if (du == 2 || du == 3) { column_mean(s, s->ncols - 1, mean); set_column(s, s->ncols - 1, mean); }
        if (dv == 1 || dv == 3) { row_mean(s, 0, mean); set_row(s, 0, mean); }
        if (dv == 2 || dv == 3) { row_mean(s, s->nrows - 1, mean); set_row(s, s->nrows - 1, mean); }
        return;
    }
    if (du == 3 || dv == 3) return;
    const int i = du == 1 ? 0 : s->ncols - 1, j = dv == 1 ? 0 : s->nrows - 1;
    double cm[3], rm[3];
    // Both means are taken before any write, since the column and the row share the corner point.
    column_mean(s, i, cm);
    row_mean(s, j, rm);
    const double total = s->nrows + s->ncols;
    // Each mean counts by its number of points: 2 rows and 4 columns weigh the column mean 2/6 and
    // the row mean 4/6. One common point is needed, as separate ones would let set_row pull the
    // shared corner out of the collapsed column.
    for (int k = 0; k < 3; k++) mean[k] = (cm[k] * s->nrows + rm[k] * s->ncols) / total;
    set_column(s, i, mean);
    set_row(s, j, mean);
}
