/*
 * Looks for spline surfaces whose pole net pinches to a single point at an interior knot, and cuts
 * them back so that the pinch lies on the surface's edge. The solid's faces are walked in one flat
 * list; each face's spline surface is tested in u, then v, and the knot value found is compared
 * with the face's own parameter box. Trimming happens only when the face lies wholly on one side
 * of that value. The surface record itself is handed to the trim, while the face record is only
 * read.
 */
#include "brep/repair/bow_tie_surfaces.h"

#include "brep/validate/repair_entities.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/ranges/surface_trim.h"
#include "model/progress_file.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Pinch tolerance (mm) of the bow-tie pass.
static const double BOW_TIE_TOL_MM = 1e-5;

// Distinct knot values and multiplicities of one direction (explicit or implicit knots).
static bool knot_runs(const double* knots, char form, int degree, int count, std::vector<double>& values,
                      std::vector<int>& mults)
{
    // The explicit knot array holds count + degree - 1 entries, so a clamped end has multiplicity
    // equal to the degree.
    int n = 0;
    double* v = nullptr;
    int* m = nullptr;
    if (form == 'n' && knots) get_knot_multiplicities(knots, count + degree - 1, &n, &v, &m);
    else make_knot_values_and_mults(degree, count, &n, &v, &m);
    // If no arrays come back the vectors keep their old contents, so callers must pass them empty.
    if (v && m) {
        values.assign(v, v + n);
        mults.assign(m, m + n);
    }
    std::free(v);
    std::free(m);
    // Three distinct values are the two ends plus at least one interior knot; with fewer there is
    // nowhere to pinch.
    return values.size() >= 3;
}

static bool points_match(const double* a, const double* b, double tol)
{
    return std::fabs(a[0] - b[0]) <= tol && std::fabs(a[1] - b[1]) <= tol && std::fabs(a[2] - b[2]) <= tol;
}

// Every pole is compared with the one in row 0, not with its neighbour, so small steps cannot add
// up to a drift beyond tol.
static bool column_collapses(const psurface* s, int i, double tol)
{
    for (int j = 1; j < s->nrows; j++)
        if (!points_match(s->rows[j][i], s->rows[0][i], tol)) return false;
    return true;
}

static bool row_collapses(const psurface* s, int j, double tol)
{
    for (int i = 1; i < s->ncols; i++)
        if (!points_match(s->rows[j][i], s->rows[j][0], tol)) return false;
    return true;
}

// At most one flag is set, u taking precedence, and param is written only together with a flag.
void find_psurface_bow_tie(psurface* s, double tol, int* bow_tie_u, int* bow_tie_v, double* param)
{
    *bow_tie_u = *bow_tie_v = 0;
    if (!s || !s->rows) return;
    std::vector<double> values;
    std::vector<int> mults;
    if (knot_runs(s->uknots, s->form, s->degree_u, s->ncols, values, mults)) {
        const int n = (int)values.size();
        std::vector<int> column(n, 0);
        // The first pole index of a knot is the sum of the multiplicities before it: degree 3 with
        // multiplicities 3, 3, 3 gives columns 0, 3, 6 of 7.
        for (int i = 1; i < n; i++) column[i] = column[i - 1] + mults[i - 1];
        for (int i = 1; i <= n - 2; i++) {
            if (column[i] >= s->ncols || !column_collapses(s, column[i], tol)) continue;
            for (int k = i + 1; k <= n - 2; k++)
                if (column[k] < s->ncols && !column_collapses(s, column[k], tol)) {
                    *bow_tie_u = 1;
                    *param = values[i];
                    return;
                }
        }
    }
    // Without clearing, u values left here would pass the size test if the v knots gave no arrays.
    values.clear();
    mults.clear();
    if (knot_runs(s->vknots, s->form, s->degree_v, s->nrows, values, mults)) {
        const int n = (int)values.size();
        std::vector<int> row(n, 0);
        for (int i = 1; i < n; i++) row[i] = row[i - 1] + mults[i - 1];
        for (int i = 1; i <= n - 2; i++) {
            if (row[i] >= s->nrows || !row_collapses(s, row[i], tol)) continue;
            bool later_all = true;
            for (int k = i + 1; k <= n - 2; k++)
                later_all = later_all && row[k] < s->nrows && row_collapses(s, row[k], tol);
            if (later_all) {
                *bow_tie_v = 1;
                *param = values[i];
                return;
            }
        }
    }
}

// The result is 0 in every case; a failed trim is only reported to the progress stream and the
// loop goes on.
int trim_bow_tie_degenerate_surfaces(gco_block* block, int solid_id)
{
    const int type = repair_entity_type(block, solid_id);
    if (type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) return 0;
    const brep* b = (const brep*)block->items[solid_id].data;
    // The tolerance is converted to model units: a factor of 1000 turns 1e-5 into 1e-8.
    const double tol = units_factor > 0 ? BOW_TIE_TOL_MM / units_factor : BOW_TIE_TOL_MM;
    int total = 0;
    // The face ids of all shells lie end to end in faceid, so the shell counts are summed.
    for (int s = 0; s < b->nshells; s++) total += b->nfaces ? b->nfaces[s] : 0;
    for (int k = 0; k < total && b->faceid; k++) {
        const int face_id = b->faceid[k];
        const face* f = (const face*)repair_record(block, face_id, GCO_FACE);
        psurface* s = f ? (psurface*)repair_record(block, f->surfid, GCO_PSURFACE) : nullptr;
        if (!s) continue;
        int bu = 0, bv = 0;
        double p = 0, box[4];
        find_psurface_bow_tie(s, tol, &bu, &bv, &p);
        if ((!bu && !bv) || get_face_uv_extents(f, box) != 0) continue;
        // The box is ordered u low, v low, u high, v high, so lo picks entries 0 and 2 for u or 1
        // and 3 for v.
        const int lo = bu ? 0 : 1;
        const double umin = box[lo], umax = box[lo + 2];
        int r = 0;
        // The kept range runs from the pinch to the far side of the face: a pinch at 1 and a face
        // over 1.2 to 2 keep 1 to 2. A pinch strictly inside the face's range leaves the surface
        // alone.
        if (p <= umin) r = bu ? trim_psurface_u(s, p, umax) : trim_psurface_v(s, p, umax);
        else if (p >= umax) r = bu ? trim_psurface_u(s, umin, p) : trim_psurface_v(s, umin, p);
        if (r != 0 && progress_stream)
            std::fprintf(progress_stream, "Error in trim for bow tie degenerate surface %d face %d\n", f->surfid,
                         face_id);
    }
    return 0;
}
