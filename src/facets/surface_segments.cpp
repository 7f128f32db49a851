/*
 * Chooses the u and v grid values of a surface block. calc_face_surface_segments finds the block's
 * face, lets the set-up steps change the surface where needed, and only then grids it by surface
 * type, because the grid functions read the changed data. Swept surfaces take u from the chord
 * points of their generator. Psurfaces and rsurfaces merge the cumulative segment counts of
 * several curves into one table and resample it at whole counts. The results are malloc'd arrays
 * held by the block, and a positive nuvals tells the next run that there are old arrays to free.
 */
#include "facets/surface_segments.h"
#include "brep/validate/closed_face_trims.h"
#include "facets/facet_helpers.h"

#include "facets/facet_work_records.h"
#include "geom/eval/base/facet_spans.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/ranges/iso_curves.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/surface_trim.h"
#include "geom/nurbs/base/curve_measures.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/ogl_fsurf.h"
#include "model/run_state.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// The places that fill the tables write the sample spacing as 0.05, so this count and that literal
// must change together: 20 * 0.05 covers the whole range.
const int TABLE_LAST = 20;              // samples 0 .. 20 of a merged direction
// Lies just under pi / 6, so a full turn at this cap rounds up to 13 intervals, not 12.
const double MAX_ANGLE_STEP = 0.5235983333333333;  // largest sweep step of a revolution
const int NEDGES_LIST_KEY = 11011;      // marks a face that went through the set-up



// Turns the merged table into the d + 1 grid values of one direction (one spare entry).
int table_to_values(const double* s, double* acc, int* count, double** values)
{
    double total = acc[TABLE_LAST];
    // The last entry is the largest total count and usually a fraction. Rounding it up gives d
    // intervals, and scaling the table by d / total puts its end exactly on d, so that the last
    // grid value is the end of the range. With a total of 3.2, d is 4 and each entry is multiplied
    // by 1.25.
    int d = static_cast<int>(std::ceil(total));
    if (d < 1) d = 1;
    if (total > 0 && total != d)
        for (int i = 0; i <= TABLE_LAST; ++i) acc[i] *= d / total;
    if (total <= 0) {
        // A direction without any count keeps its two ends.
        for (int i = 0; i <= TABLE_LAST; ++i) acc[i] = static_cast<double>(i) / TABLE_LAST;
    }
    double* out = static_cast<double*>(std::malloc(sizeof(double) * (d + 2)));
    if (!out) return -1;
    // Reads s as a function of the count: the results are the places where the count reaches 0, 1,
    // .. d. Where acc climbs steeply the grid values therefore lie close together.
    resample_linear_at_integers(TABLE_LAST, acc, s, d, out);
    *values = out;
    *count = d + 1;
    return 0;
}


// u values of a swept surface from its generator: the generator's chord points spread over
// its native range. The generator points go to *points (3 per value).
int generator_values(gco_data* entries, int i, ogl_surface_block* blocks, const generator* g,
                     double tol, std::vector<double>* points)
{
    ogl_surface_block& b = blocks[i];
    int he_id = entries[b.surface_id].he_id;
    // A missing generator or curve becomes a count of 0 and so fails in the same way as a curve
    // that could not be measured.
    int n = g && g->curve ? calc_curve_nsegs(g->curve, g->curve_type, tol) : 0;
    if (n <= 0) {
        if (b.surface_type == GCO_TCYLINDER)
            print_error_msg("Failure to evaluate nsegs for generator curve of tcyl %s %d\n", system_label, he_id);
        else
            print_error_msg("Failure to evaluate nsegs for generator curve of srev %s %d\n", system_label, he_id);
        return -1;
    }
    points->assign(3 * (n + 1), 0.0);
    std::vector<double> p(n + 1);
    if (eval_curve_nseg_points(g->curve, g->curve_type, n, points->data(), p.data()) != 0) {
        if (b.surface_type == GCO_TCYLINDER)
            print_error_msg("Failure to evaluate points for generator curve of tcyl %s %d\n", system_label, he_id);
        else
            print_error_msg("Failure to evaluate points for generator curve of srev %s %d\n", system_label, he_id);
        return -1;
    }
    double t0, t1;
    get_generator_param_range(g->curve, g->curve_type, &t0, &t1);
    double* u = static_cast<double*>(std::malloc(sizeof(double) * (n + 1)));
    if (!u) return -1;
    // p[k] is used as a fraction of the native range: on a conic from 0.5 to 2.5, a p of 0.25
    // gives u = 1.0.
    for (int k = 0; k <= n; ++k) u[k] = t0 + p[k] * (t1 - t0);
    // The old u values go only once the new array is filled, so every failure above leaves the
    // block's u grid as it was. The old v values stay until set_v_values replaces them.
    if (b.nuvals > 0) std::free(b.uvals);
    b.uvals = u;
    b.nuvals = n + 1;
    return 0;
}

// Stores v values; the u values must already be set (the block owns both once nuvals > 0).
int set_v_values(ogl_surface_block& b, double* v, int count)
{
    // Tests nvvals and not nuvals: generator_values has already stored the new u count by now, so
    // nuvals no longer tells whether there is an old v array.
    if (b.nvvals > 0 && b.vvals && b.vvals != v) std::free(b.vvals);
    b.vvals = v;
    b.nvvals = count;
    return 0;
}

// Looks only at the block's first edge and takes the one of its (at most two) faces that lies on
// the block's surface. On -1 the caller skips the set-up and grids the surface as it stands.
int face_of_block(gco_data* entries, const ogl_surface_block& b)
{
    // A block none of whose edges was kept (a face of vertex loops and dropped edges) has an
    // edge list with nothing in it to read.
    int uses = 0;
    // A negative loop count adds nothing instead of cancelling the edges of another loop: counts
    // of -1 and 1 still give one use.
    for (int l = 0; b.nedges && l < b.nbounds; ++l) uses += b.nedges[l] > 0 ? b.nedges[l] : 0;
    if (!b.edge_list || uses == 0) return -1;
    int e = b.edge_list[0];
    if (e <= 0 || !entries[e].header || entries[e].header->type != GCO_EDGE) return -1;
    const edge* ed = static_cast<const edge*>(entries[e].data);
    for (int k = 0; k < ed->nface && k < 2; ++k) {
        int f = ed->faceid[k];
        if (f < 0 || !entries[f].header || entries[f].header->type != GCO_FACE) continue;
        if (static_cast<const face*>(entries[f].data)->surfid == b.surface_id) return f;
    }
    return -1;
}

// A closed psurface whose face crosses its seam gets one more period on that side.
int extend_psurface_across_seam(gco_data* entries, int f)
{
    const face* fc = static_cast<const face*>(entries[f].data);
    int sid = fc->surfid;
    if (!entries[sid].header || entries[sid].header->type != GCO_PSURFACE) return 0;
    psurface* s = static_cast<psurface*>(entries[sid].data);
    int uclosed = 0, vclosed = 0;
    double box[4];
    get_psurface_closed_condition(s, &uclosed, &vclosed, box);
    if (!uclosed && !vclosed) return 0;
    double fb[4];
    if (get_face_uv_extents(fc, fb) != 0) return 0;
    for (int dir = 1; dir <= 2; ++dir) {
        int closed = dir == 1 ? uclosed : vclosed;
        if (!closed) continue;
        // Both boxes are ordered u min, v min, u max, v max. Extending u replaces only columns and
        // u knots, so the v entries read before the loop still hold in its second pass.
        double smin = dir == 1 ? box[0] : box[1], smax = dir == 1 ? box[2] : box[3];
        double fmin = dir == 1 ? fb[0] : fb[1], fmax = dir == 1 ? fb[2] : fb[3];
        // Only a face clearly narrower than the period counts as crossing the seam. On a surface
        // from 0 to 1, a face from 0.8 to 1.3 is 0.5 wide, below 0.9, and the surface grows upward
        // to 2. A face from 0.02 to 1.01 is 0.99 wide and changes nothing, since it goes round
        // almost the whole period.
        double r = 0.9 * (smax - smin);
        int sense = 0;
        if (fmax > smax && fmax - fmin < r)
            sense = 1;
        else if (smin > fmin && fmax - fmin < r)
            sense = -1;
        if (sense != 0 && extend_closed_psurface_period(s, dir, sense) != 0) return -1;
    }
    return 0;
}

}  // namespace

void get_generator_param_range(const void* curve, int type, double* t0, double* t1)
{
    *t0 = 0.0;
    *t1 = 1.0;
    // A null curve, like a string or any other type not handled below, keeps the range 0 .. 1 set
    // above.
    if (!curve) return;
    if (type == GCO_CONIC) {
        const conic* c = static_cast<const conic*>(curve);
        *t0 = c->start_angle;
        *t1 = c->end_angle;
    } else if (type == GCO_PCURVE) {
        const pcurve* p = static_cast<const pcurve*>(curve);
        // Without form 'n' the knots are not consulted and the range is 0 .. npoints - degree, one
        // unit for each span: 0 .. 4 for 7 points of degree 3.
        if (p->form == 'n') {
            // A trimmed curve runs between its extents, an untrimmed one over its whole knot
            // vector. That has npoints + degree - 1 entries, so for 7 points of degree 3 the last
            // is at index 8.
            if (p->trim == 1) {
                *t0 = p->extents[0];
                *t1 = p->extents[1];
            } else {
                *t0 = p->knots[0];
                *t1 = p->knots[p->npoints + p->degree - 2];
            }
        } else {
            *t1 = p->npoints - p->degree;
        }
    }
}

// Places each sample on the curve by its fraction of the table's range, so the two ranges may
// differ, and interpolates the curve's count there. As the larger count wins at each sample,
// several curves can be merged one after another in any order, provided acc starts at zero. s is
// only read.
void merge_segment_distribution(double* s, double* acc, int c, const double* t, const double* n,
                                int direction)
{
    double span = s[TABLE_LAST] - s[0];
    for (int i = 0; i < TABLE_LAST; ++i) {
        double f = span != 0 ? (s[i] - s[0]) / span : 0.0;
        // Take t = 0, 0.5, 1 and n = 0, 3, 4. The sample a quarter of the way along gets 1.5 when
        // run forwards. Run backwards it falls on t = 0.75, where the count is 3.5, and gets 4 -
        // 3.5 = 0.5, because the curve's end has fewer segments.
        double ti = direction >= 0 ? t[0] + f * (t[c] - t[0]) : t[c] - f * (t[c] - t[0]);
        for (int j = 1; j <= c; ++j) {
            if (ti <= t[j]) {
                // Equal neighbouring parameters would divide by zero, so the count at the upper
                // one is taken.
                double w = t[j] != t[j - 1] ? (ti - t[j - 1]) / (t[j] - t[j - 1]) : 1.0;
                double count = n[j - 1] + w * (n[j] - n[j - 1]);
                // Run backwards, the count from the table's start is what the curve still
                // needs from its end: the table stays ascending.
                if (direction < 0) count = n[c] - count;
                if (count > acc[i]) acc[i] = count;
                break;
            }
        }
    }
    // The end takes the full count directly. A search there could find no span at all if rounding
    // put ti just beyond t[c]. table_to_values reads this entry as the total.
    if (n[c] > acc[TABLE_LAST]) acc[TABLE_LAST] = n[c];
}

// Takes u from the generator and v from the sweep. The generator's chord point farthest from the
// axis sets the sweep step, since a given angle makes its largest chord error there.
int calc_srevolution_segments(gco_data* entries, int i, ogl_surface_block* blocks, double tol)
{
    ogl_surface_block& b = blocks[i];
    const srevolution* s = static_cast<const srevolution*>(entries[b.surface_id].data);
    std::vector<double> pts;
    if (generator_values(entries, i, blocks, s->generator, tol, &pts) != 0) return -1;
    double line[6], dir[3];
    double r2 = 0.0;
    // When the axis yields no line, r2 stays 0 and, for a positive tol, the step is simply the
    // angle cap.
    if (get_string_line(s->axis, line, dir) == 0) {
        for (size_t k = 0; k + 2 < pts.size(); k += 3) {
            double foot[3], t, dist;
            project_point_to_line(line, line + 3, &pts[k], 3, foot, &t, &dist);
            if (dist * dist > r2) r2 = dist * dist;
        }
    }
    double a = MAX_ANGLE_STEP;
    // A chord over angle a at radius r leaves the arc by r * (1 - cos(a / 2)), and setting that
    // equal to tol gives the step. With r = 100 and tol = 0.1 the step is about 0.0894, a full
    // turn needs 70.2 of them, and so 71 intervals or 72 values. A radius below tol skips the
    // formula, since acos has no value once tol exceeds 2 * r.
    if (!(tol * tol > r2)) {
        double step = 2 * std::acos(1 - tol / std::sqrt(r2));
        if (step < a) a = step;
    }
    double sweep = s->end_angle - s->start_angle;
    // fabs allows for a sweep that runs backwards: the count stays positive while the values below
    // still step down from start_angle. A zero sweep gives 1 here and is raised to 2, so that the
    // grid keeps two lines.
    int nv = static_cast<int>(std::ceil(std::fabs(sweep / a))) + 1;
    if (nv < 2) nv = 2;
    double* v = static_cast<double*>(std::malloc(sizeof(double) * nv));
    if (!v) return -1;
    for (int j = 0; j < nv; ++j) v[j] = s->start_angle + j * sweep / (nv - 1);
    return set_v_values(b, v, nv);
}

// The surface is straight along v, so its two bounds are enough there. Only the generator
// direction depends on tol.
int calc_tcylinder_segments(gco_data* entries, int i, ogl_surface_block* blocks, double tol)
{
    ogl_surface_block& b = blocks[i];
    const tcylinder* s = static_cast<const tcylinder*>(entries[b.surface_id].data);
    std::vector<double> pts;
    if (generator_values(entries, i, blocks, s->generator, tol, &pts) != 0) return -1;
    double* v = static_cast<double*>(std::malloc(sizeof(double) * 2));
    if (!v) return -1;
    v[0] = s->low_bound;
    v[1] = s->high_bound;
    return set_v_values(b, v, 2);
}

// Measures each direction on three curves spread across the surface and keeps the largest count at
// each sample. Nothing reaches the block until both directions are done, so a failure leaves its
// old grid in place.
int calc_psurface_segments(gco_data* entries, int i, ogl_surface_block* blocks, double)
{
    ogl_surface_block& b = blocks[i];
    const psurface* s = static_cast<const psurface*>(entries[b.surface_id].data);
    const double iso_at[3] = {0.05, 0.5, 0.95};
    double* values[2] = {nullptr, nullptr};
    int counts[2] = {0, 0};
    // Direction 1 (curves of constant u) gives the v values, direction 2 the u values.
    for (int dir = 1; dir <= 2; ++dir) {
        double s_tab[TABLE_LAST + 1], acc[TABLE_LAST + 1];
        for (int k = 0; k <= TABLE_LAST; ++k) {
            s_tab[k] = 0.05 * k;
            acc[k] = 0.0;
        }
        for (int q = 0; q < 3; ++q) {
            pcurve* iso = nullptr;
            if (get_psurface_iso_curve(s, dir, iso_at[q], 1, &iso) != 0 || !iso) {
                // values[0] is still null during the first direction, so this free matters only in
                // the second, when the v values already exist.
                std::free(values[0]);
                return -1;
            }
            pcurve_distribution d;
            int rc = make_pcurve_distribution(iso, &d);
            free_pcurve(&iso);
            if (rc != 0) {
                std::free(values[0]);
                return -1;
            }
            // The first curve sets the parameter range of the table. The other two are fitted to
            // it by fraction inside merge_segment_distribution.
            if (q == 0)
                for (int k = 0; k <= TABLE_LAST; ++k) s_tab[k] = d.t[0] + 0.05 * k * (d.t[d.c] - d.t[0]);
            merge_segment_distribution(s_tab, acc, d.c, d.t.data(), d.n.data(), 1);
        }
        if (table_to_values(s_tab, acc, &counts[dir - 1], &values[dir - 1]) != 0) {
            std::free(values[0]);
            return -1;
        }
    }
    if (b.nuvals > 0) {
        std::free(b.uvals);
        std::free(b.vvals);
    }
    b.vvals = values[0];
    b.nvvals = counts[0];
    b.uvals = values[1];
    b.nuvals = counts[1];
    return 0;
}

namespace {

// Distribution of one rail: a straight count for conics and strings, the curvature
// distribution for pcurves. A rail of another type contributes nothing (result 1).
int rail_distribution(const generator* g, pcurve_distribution* d)
{
    if (!g || !g->curve) return 1;
    if (g->curve_type == GCO_CONIC || g->curve_type == GCO_STRING) {
        int n = calc_curve_nsegs(g->curve, g->curve_type, facet_tol);
        if (n <= 0) return -1;
        // Two entries describe an even spread: with a count of 6, the middle of the rail stands at
        // 3.
        d->t = {0.0, 1.0};
        d->n = {0.0, static_cast<double>(n)};
        d->c = 1;
        return 0;
    }
    if (g->curve_type == GCO_PCURVE) return make_pcurve_distribution(static_cast<const pcurve*>(g->curve), d);
    return 1;
}

}  // namespace

// Merges both rails over a common u range of 0 .. 1, so that each u value serves both. Evenly
// spread rails of 3 segments and 1 segment give u = 0, 1/3, 2/3, 1. The surface is straight
// between its rails, so v needs only its two bounds. If neither rail contributes, the table stays
// at zero and u gets just 0 and 1.
int calc_rsurface_segments(gco_data* entries, int i, ogl_surface_block* blocks, double)
{
    ogl_surface_block& b = blocks[i];
    const rsurface* s = static_cast<const rsurface*>(entries[b.surface_id].data);
    pcurve_distribution rails[2];
    int rc[2];
    for (int k = 0; k < 2; ++k) rc[k] = s->curves ? rail_distribution(s->curves[k], &rails[k]) : 1;
    if (rc[0] < 0 || rc[1] < 0) {
        print_error_msg("Failure to calculate segment distribution for rsurf %s %d\n", system_label,
                        entries[b.surface_id].he_id);
        return -1;
    }
    double s_tab[TABLE_LAST + 1], acc[TABLE_LAST + 1];
    for (int k = 0; k <= TABLE_LAST; ++k) {
        s_tab[k] = 0.05 * k;
        acc[k] = 0.0;
    }
    for (int k = 0; k < 2; ++k) {
        // A result of 1 is no error: that rail is passed over and the other one alone fills the
        // table.
        if (rc[k] != 0) continue;
        // With jdir set, the start of the first rail is paired with the end of the second, so the
        // second rail's counts are taken from its end.
        int direction = (k == 1 && s->jdir != 0) ? -1 : 1;
        merge_segment_distribution(s_tab, acc, rails[k].c, rails[k].t.data(), rails[k].n.data(), direction);
    }
    double* u = nullptr;
    int nu = 0;
    if (table_to_values(s_tab, acc, &nu, &u) != 0) return -1;
    double* v = static_cast<double*>(std::malloc(sizeof(double) * 2));
    if (!v) {
        std::free(u);
        return -1;
    }
    v[0] = s->vstart;
    v[1] = s->vend;
    if (b.nuvals > 0) {
        std::free(b.uvals);
        std::free(b.vvals);
    }
    b.uvals = u;
    b.nuvals = nu;
    b.vvals = v;
    b.nvvals = 2;
    return 0;
}

// The set-up has to come before the switch: extending a closed psurface replaces its poles and
// knots, and calc_psurface_segments must measure the new ones. If a set-up step fails, -1 is
// returned before the block's grid is touched.
int calc_face_surface_segments(gco_data* entries, int i, ogl_surface_block* blocks, double tol)
{
    ogl_surface_block& b = blocks[i];
    int f = face_of_block(entries, b);
    int position = -1;
    if (f >= 0 && find_attribute(entries, f, NEDGES_LIST_KEY, &position) != 0) {
        if (extend_psurface_across_seam(entries, f) != 0) return -1;
        if (trim_closed_face_surface(entries, f) != 0) return -1;
        if (extend_surface_to_face_uv_range(entries, f) != 0) return -1;
    }
    switch (b.surface_type) {
    case GCO_PSURFACE: return calc_psurface_segments(entries, i, blocks, tol);
    case GCO_TCYLINDER: return calc_tcylinder_segments(entries, i, blocks, tol);
    case GCO_SREVOLUTION: return calc_srevolution_segments(entries, i, blocks, tol);
    case GCO_RSURFACE: return calc_rsurface_segments(entries, i, blocks, tol);
    default: return 0;
    }
}

// Lays a second copy of the poles beside the first with the seam column or row shared, so n
// becomes 2n - 1. A closed surface repeats itself, so the poles come out the same for both senses
// and only the knots tell up from down; without knots, sense has no effect. All memory is obtained
// before the surface is changed.
int extend_closed_psurface_period(psurface* s, int direction, int sense)
{
    if (direction != 1 && direction != 2) return 0;
    int uclosed = 0, vclosed = 0;
    double box[4];
    get_psurface_closed_condition(s, &uclosed, &vclosed, box);
    if ((direction == 1 && !uclosed) || (direction == 2 && !vclosed)) return -1;
    int n = direction == 1 ? s->ncols : s->nrows;
    int degree = direction == 1 ? s->degree_u : s->degree_v;
    // The new count must fit the int16_t fields it is stored in, so n may be 16384 at most, which
    // gives 32767.
    if (n < 2 || 2 * n - 1 > SHRT_MAX) return -1;
    int ncols = direction == 1 ? 2 * n - 1 : s->ncols;
    int nrows = direction == 2 ? 2 * n - 1 : s->nrows;
    double* old_knots = direction == 1 ? s->uknots : s->vknots;
    int nknots = n + degree - 1;
    double(**rows)[4] = static_cast<double(**)[4]>(std::malloc(sizeof(double(*)[4]) * nrows));
    double(*block)[4] = static_cast<double(*)[4]>(std::malloc(sizeof(double[4]) * nrows * ncols));
    double* knots = old_knots ? static_cast<double*>(std::malloc(sizeof(double) * (nknots + n - 1))) : nullptr;
    if (!rows || !block || (old_knots && !knots)) {
        std::free(rows);
        std::free(block);
        std::free(knots);
        return -1;
    }
    for (int r = 0; r < nrows; ++r) {
        rows[r] = block + r * ncols;
        for (int c = 0; c < ncols; ++c) {
            // Index n goes on with pole 1 and not 0, because pole n - 1 already stands on the
            // seam. For n = 4 the order is 0 1 2 3 1 2 3.
            int orow = direction == 2 ? (r < n ? r : r - n + 1) : r;
            int ocol = direction == 1 ? (c < n ? c : c - n + 1) : c;
            for (int k = 0; k < 4; ++k) rows[r][c][k] = s->rows[orow][ocol][k];
        }
    }
    if (old_knots) {
        // Take n = 4, degree 2 and knots 0 0 1 2 2: the period is 2. Upward gives 0 0 1 2 2 3 4 4
        // and downward -2 -2 -1 0 0 1 2 2. Both have nknots + n - 1 = 8 entries, which is what 7
        // poles of degree 2 need.
        double period = old_knots[n - 1] - old_knots[degree - 1];
        if (sense > 0) {
            for (int k = 0; k < nknots; ++k) knots[k] = old_knots[k];
            for (int k = 0; k < n - 1; ++k) knots[nknots + k] = old_knots[degree + k] + period;
        } else {
            for (int k = 0; k < n - 1; ++k) knots[k] = old_knots[k] - period;
            for (int k = 0; k < nknots; ++k) knots[n - 1 + k] = old_knots[k];
        }
    }
    // The poles are freed through row 0, so this must come before the array of row pointers is
    // freed and before nrows is changed.
    if (s->nrows > 0 && s->rows) std::free(s->rows[0]);
    std::free(s->rows);
    s->rows = rows;
    if (direction == 1) {
        if (old_knots) {
            std::free(s->uknots);
            s->uknots = knots;
        }
        s->ncols = static_cast<int16_t>(ncols);
    } else {
        if (old_knots) {
            std::free(s->vknots);
            s->vknots = knots;
        }
        s->nrows = static_cast<int16_t>(nrows);
    }
    free_psurface_aux(&s->aux);
    return 0;
}

// Extends both lines to their crossing point and writes that point over one end of the generator.
// The axis itself is only read.
int snap_srev_generator_to_axis(srevolution* s)
{
    if (!s->generator || s->generator->curve_type != GCO_STRING || !s->generator->curve) return -1;
    string* g = static_cast<string*>(s->generator->curve);
    double axis[6], adir[3], gen[6], gdir[3];
    if (get_string_line(s->axis, axis, adir) != 0) return -1;
    if (get_string_line(g, gen, gdir) != 0) return -1;
    double t1, t2, x[3];
    if (intersect_3d_lines_point_dir(axis, adir, gen, gdir, &t1, &t2, x) != 1) return -1;
    double d0 = 0, d1 = 0;
    for (int k = 0; k < 3; ++k) {
        d0 += (gen[k] - x[k]) * (gen[k] - x[k]);
        d1 += (gen[3 + k] - x[k]) * (gen[3 + k] - x[k]);
    }
    // Nearness is measured to the crossing point, by squared distances. At equal distances the
    // second end moves.
    double* target = d0 < d1 ? g->sections[0].points[0] : g->sections[0].points[1];
    for (int k = 0; k < 3; ++k) target[k] = x[k];
    return 0;
}
