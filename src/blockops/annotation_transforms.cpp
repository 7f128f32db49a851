// Annotation transforms: dimension, dimension2 (with the entities it draws with and its
// linked semantic dimension2) and cross hatch.
#include "blockops/annotation_transforms.h"

#include "blockops/entity_transforms.h"

#include "geom/eval/base/curve_transforms.h"
#include "model/annotation_records.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/dimension2_records.h"
#include "model/dimension_records.h"
#include "model/fsol_records.h"
#include "model/message_printers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Text base angles are held in radians, while dimension, symbol and hatch angles are in degrees,
// hence the two separate wrapping helpers below.
static const double two_pi = 6.283185307179586;
static const double degrees_per_radian = 57.29577951308232;
// A dimension2 in model space under a transform this close to rigid keeps its graphics.
static const double rigid_scale_tolerance = 1e-5;
// Attribute whose integer value names the dimension2 holding the same annotation's semantics.
static const int semantic_pmi_key = 30311;

// Scale factor of the transform, taken from one column only, so it stands for the whole matrix
// just when m is a rotation times a uniform scale. A column of (0, -2, 0) gives 2.
static double first_column_length(const double* m)
{
    return std::sqrt(m[0] * m[0] + m[3] * m[3] + m[6] * m[6]);
}

// Points are row vectors multiplied from the left: m[0..8] holds the 3x3 part row by row and
// m[9..11] the translation. Here z counts as 0 and the resulting z is dropped.
void transform_point_2d(const double* m, double* xy)
{
    double x = xy[0], y = xy[1];
    xy[0] = x * m[0] + y * m[3] + m[9];
    xy[1] = x * m[1] + y * m[4] + m[10];
}

// Degrees: above 360 minus 360; then above 180 minus 180; then above 179 becomes 0.
static double normalise_angle(double a)
{
    // The steps run in this order and feed each other: 400 becomes 40, 270 becomes 90, and 360
    // becomes 180 and then 0. Negative angles pass through unchanged.
    if (a > 360.0) a -= 360.0;
    if (a > 180.0) a -= 180.0;
    if (a > 179.0) a = 0.0;
    return a;
}

// Radians: above 2 pi minus 2 pi.
static double wrap_base_angle(double a)
{
    // Takes off one turn at most; exactly two pi and negative values stay as they are.
    return a > two_pi ? a - two_pi : a;
}

// Turns an angle in degrees by moving both ends of a unit vector and measuring the result, so the
// translation cancels in the subtraction. With a quarter turn (m[1] = 1, m[3] = -1), 30 degrees
// gives the direction (-0.5, 0.866) and so 120.
void transform_direction_angle(const double* m, double* angle)
{
    double a = *angle / degrees_per_radian;
    double origin[3] = {0, 0, 0};
    double tip[3] = {std::cos(a), std::sin(a), 0};
    for (double* p : {origin, tip}) {
        double q[3];
        for (int j = 0; j < 3; ++j) q[j] = p[0] * m[j] + p[1] * m[3 + j] + p[2] * m[6 + j] + m[9 + j];
        // All three new coordinates need the old ones, so they are collected in q before p is
        // overwritten.
        std::memcpy(p, q, sizeof q);
    }
    double dir[3] = {tip[0] - origin[0], tip[1] - origin[1], tip[2] - origin[2]};
    double length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    double result;
    // A transform that collapses the vector leaves no direction; answering 0 also avoids dividing
    // by a length near zero.
    if (length < 1e-6) {
        result = 0.0;
    } else {
        double c = dir[0] / length;
        // The near-axis cases return exact values, and catching both ends here keeps a cosine
        // rounded just past 1 or -1 away from acos.
        if (c > 0.9999999999999999) result = 0.0;
        else if (c < -0.9999999999999999) result = 180.0;
        else if (std::fabs(c) < 1e-16) result = 90.0;
        else result = std::acos(c) * degrees_per_radian;
        // acos covers only 0 to 180, so directions pointing down are mirrored: a cosine of 0 with
        // negative y turns 90 into 270.
        if (dir[1] < 0) result = 360.0 - result;
    }
    *angle = result;
}

static void transform_text_block_2d(const double* m, text* block)
{
    if (!block) return;
    transform_point_2d(m, block->origin);
    block->params.base_angle = wrap_base_angle(block->params.base_angle);
}

// Moves a dimension in place, in 2-D. Arrays and their individual slots may be null and are
// skipped, and an entry without data is left alone and still returns 0.
int transform_dimension_entity(const double* m, gco_data* entry)
{
    if (!entry || !entry->data) return 0;
    dimension* d = static_cast<dimension*>(entry->data);
    double f = first_column_length(m);
    int slots = d->nvals * DIMENSION_TEXT_SLOTS_PER_VALUE;
    // These five arrays share one length, the value count times the slots per value, whereas the
    // free text below has a fixed number of slots.
    for (Gco_char_block** blocks : {d->value_text, d->upper_tol_text, d->lower_tol_text, d->prefix, d->suffix})
        for (int k = 0; blocks && k < slots; ++k) transform_text_block_2d(m, blocks[k]);
    for (int k = 0; d->text && k < DIMENSION_FREE_TEXT_SLOTS; ++k) transform_text_block_2d(m, d->text[k]);
    d->dim_angle = normalise_angle(d->dim_angle);
    d->proj_angle = normalise_angle(d->proj_angle);
    for (int k = 0; d->dimline && k < d->ndimline; ++k)
        if (d->dimline[k]) transform_point_2d(m, d->dimline[k]->start), transform_point_2d(m, d->dimline[k]->end);
    for (int k = 0; d->extline && k < d->nextline; ++k)
        if (d->extline[k]) transform_point_2d(m, d->extline[k]->start), transform_point_2d(m, d->extline[k]->end);
    for (int k = 0; d->dimarc && k < d->ndimarc; ++k) {
        if (!d->dimarc[k]) continue;
        transform_point_2d(m, d->dimarc[k]->origin);
        // Line lengths follow from their moved end points, but a radius is a stored length and
        // must be scaled explicitly.
        d->dimarc[k]->radius *= f;
    }
    return 0;
}

// The plane of a dimension2's first text block: a 2-D point (x, y) stands at T (x, y, z0).
struct annotation_plane {
    // The columns are the plane's axes in space, copied so that later changes to the text block do
    // not affect the plane.
    double t[3][3];
    double z0;
    double t_new[3][3];   // R^T T / f
};

// Must run before the first text block is transformed, since that overwrites the orientation and
// origin read here. Dividing by f takes the scale out of the turned axes, so they stay unit length
// when the original ones were.
static void make_plane(const double* m, double f, const Gco_char_block2* first, annotation_plane* plane)
{
    std::memcpy(plane->t, first->orient, sizeof plane->t);
    plane->z0 = first->origin[2];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            plane->t_new[i][j] = (m[i] * first->orient[0][j] + m[3 + i] * first->orient[1][j] + m[6 + i] * first->orient[2][j]) / f;
}

// A point of the annotation plane moved by m and expressed in the moved plane.
static void transform_plane_point(const double* m, const annotation_plane& plane, double* xy)
{
    // The point is lifted into space, moved by m, then projected on the turned axes; the transpose
    // serves as inverse because those axes are orthonormal. With identity axes, a scale of 2 and a
    // shift of 5 in x, (1, 0) becomes (7, 0): the scale ends up in the coordinates, not in the
    // axes.
    const double local[3] = {xy[0], xy[1], plane.z0};
    double p[3], q[3];
    for (int i = 0; i < 3; ++i) p[i] = plane.t[i][0] * local[0] + plane.t[i][1] * local[1] + plane.t[i][2] * local[2];
    for (int j = 0; j < 3; ++j) q[j] = p[0] * m[j] + p[1] * m[3 + j] + p[2] * m[6 + j] + m[9 + j];
    for (int j = 0; j < 2; ++j) xy[j] = plane.t_new[0][j] * q[0] + plane.t_new[1][j] * q[1] + plane.t_new[2][j] * q[2];
}

// The origin is stored in the block's own axes, so it is taken to space with the old orientation
// and brought back with the turned one. A pure quarter turn about z leaves an origin of (1, 0, 0)
// unchanged, because the orientation absorbs the rotation.
static void transform_text_block_3d(const double* m, double f, Gco_char_block2* block)
{
    double p[3], q[3];
    for (int i = 0; i < 3; ++i)
        p[i] = block->orient[i][0] * block->origin[0] + block->orient[i][1] * block->origin[1] + block->orient[i][2] * block->origin[2];
    for (int j = 0; j < 3; ++j) q[j] = p[0] * m[j] + p[1] * m[3 + j] + p[2] * m[6 + j] + m[9 + j];
    double turned[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            turned[i][j] = (m[i] * block->orient[0][j] + m[3 + i] * block->orient[1][j] + m[6 + i] * block->orient[2][j]) / f;
    // The old orientation may be replaced only now: the space point and every turned element were
    // computed from it.
    std::memcpy(block->orient, turned, sizeof turned);
    for (int j = 0; j < 3; ++j) block->origin[j] = turned[0][j] * q[0] + turned[1][j] * q[1] + turned[2][j] * q[2];
}

// Gives 0 for a negative id or an entry without header. There is no upper bound check, so ids must
// lie inside the items array.
static int entry_type(gco_data* items, int id)
{
    return id >= 0 && items[id].header ? static_cast<int>(items[id].header->type) : 0;
}

// A null plane means the dimension has no first text block to define one: lines and fsol vertices
// then stay put, while an arc still gets its radius scaled. Conic, pcurve and fsol graphics hold
// only an id, so the referenced entry itself is changed.
static void transform_graphic(const double* m, double f, gco_data* items, const annotation_plane* plane,
                              dimension2_graphic* g)
{
    switch (g->sub_type) {
        case DIM2_GRAPHIC_LINE:
            if (plane) {
                transform_plane_point(m, *plane, g->dim_graphics.dim_line.start);
                transform_plane_point(m, *plane, g->dim_graphics.dim_line.end);
            }
            break;
        case DIM2_GRAPHIC_ARC:
            if (plane) transform_plane_point(m, *plane, g->dim_graphics.dim_arc.origin);
            g->dim_graphics.dim_arc.radius *= f;
            break;
        case DIM2_GRAPHIC_CONIC: {
            int id = g->dim_graphics.gco_id;
            if (entry_type(items, id) == GCO_CONIC && items[id].data) {
                conic* c = static_cast<conic*>(items[id].data);
                mult_matrix_3x3(&c->orient[0][0], m, &c->orient[0][0]);
            }
            break;
        }
        case DIM2_GRAPHIC_PCURVE: {
            int id = g->dim_graphics.gco_id;
            if (entry_type(items, id) == GCO_PCURVE && items[id].data)
                transform_pcurve_entity(m, reinterpret_cast<pcurve**>(&items[id].data));
            break;
        }
        case DIM2_GRAPHIC_FSOL: {
            int id = g->dim_graphics.gco_id;
            if (entry_type(items, id) != GCO_FSOL || !items[id].data || !plane) break;
            fsol* s = static_cast<fsol*>(items[id].data);
            for (int k = 0; s->verts && k < s->nverts; ++k) {
                double* v = s->verts[k];
                if (k < 3) print_debug_msg("Fsol pt[%d] = (%f %f %f [%f])\n", k, v[0], v[1], v[2], plane->z0);
                transform_plane_point(m, *plane, v);
                // Vertices are coordinates within the plane, whose depth is kept in z0, so z is
                // cleared.
                v[2] = 0.0;
                if (k < 3) print_debug_msg("Fsol pt[%d] (transformed = (%f %f %f [%f])\n", k, v[0], v[1], v[2], plane->z0);
            }
            break;
        }
        default:
            break;
    }
}

// The dimension2 transform; `active` holds the ids being transformed by this call, so a
// semantic link back to one of them is not followed.
static void transform_dimension2(const double* m, gco_data* items, int gco_id, std::vector<int>* active)
{
    gco_data& e = items[gco_id];
    if (entry_type(items, gco_id) != GCO_DIMENSION2 || !e.data) return;
    active->push_back(gco_id);
    dimension2* d = static_cast<dimension2*>(e.data);
    double f = first_column_length(m);
    // Such a dimension skips its graphics, symbols, angles and semantic link; only its first text
    // block and the eight-real attribute are still moved. With 'm' set, a scale of 1.000005
    // qualifies and 1.001 does not.
    bool plain = e.header->space_flag == 'm' && std::fabs(f - 1.0) <= rigid_scale_tolerance;
    annotation_plane plane;
    bool has_plane = d->ntext > 0 && d->text && d->text[0];
    // Taken before the text loop below rewrites this block, as the graphics need the untransformed
    // plane.
    if (has_plane) make_plane(m, f, d->text[0], &plane);
    if (!plain) {
        for (int k = 0; d->graphics && k < d->ngraphics; ++k)
            if (d->graphics[k]) transform_graphic(m, f, items, has_plane ? &plane : nullptr, d->graphics[k]);
        for (int k = 0; d->term_symbols && k < d->nsymbols; ++k) {
            dimension2_symbol* s = d->term_symbols[k];
            if (!s) continue;
            transform_point_2d(m, s->position);
            transform_direction_angle(m, &s->angle);
            print_debug_msg("Transformed Dim angle = %f\n", s->angle);
            s->length *= f;
            s->diam *= f;
        }
    }
    int blocks = plain ? std::min(d->ntext, 1) : d->ntext;
    for (int k = 0; d->text && k < blocks; ++k) {
        Gco_char_block2* block = d->text[k];
        if (!block) continue;
        // Remembered because sub-texts with an origin of their own are shifted by the block's
        // displacement, not transformed themselves. If the block goes from (10, 5) to (12, 4), a
        // sub-text at (11, 5) goes to (13, 4).
        double old_x = block->origin[0], old_y = block->origin[1];
        if (d->dim_type == 9 && d->sub_type == 0) {
            transform_point_2d(m, block->origin);
            block->params.base_angle = wrap_base_angle(block->params.base_angle);
        } else {
            transform_text_block_3d(m, f, block);
        }
        block->orientation_relative_to = 2;   // screen
        double dx = block->origin[0] - old_x, dy = block->origin[1] - old_y;
        for (int s = 0; block->stxt && s < block->nstxt; ++s) {
            dimension2_stxt* st = block->stxt[s];
            if (!st) continue;
            st->params.height *= f;
            st->params.width *= f;
            if (st->origin_in_use == 1) {
                st->origin[0] += dx;
                st->origin[1] += dy;
            }
        }
    }
    if (!plain) {
        d->dim_angle = normalise_angle(d->dim_angle);
        d->proj_angle = normalise_angle(d->proj_angle);
        int position = -1;
        // A return of 0 means the attribute was found and position indexes this entry's attribute
        // list.
        if (find_attribute(items, gco_id, semantic_pmi_key, &position) == 0) {
            const attribute& a = e.attributes->items[position];
            if (a.value_type == 'i' && a.nvalues == 1 && a.values) {
                int linked = a.values[0].i;
                print_debug_msg("DIM2 [%d] - has linked semantic data id =%d\n", gco_id, linked);
                // Ids are never removed from the list, so one outer call transforms each
                // dimension2 once at most, and links from A to B and back to A end there.
                if (std::find(active->begin(), active->end(), linked) == active->end())
                    transform_dimension2(m, items, linked, active);
            }
        }
    }
    // Runs for the rigid case as well. The eight reals are four x, y pairs, pair 1 being values 2
    // and 3, and only the first matching attribute is moved.
    for (int k = 0; e.attributes && e.attributes->items && k < e.attributes->count; ++k) {
        attribute& a = e.attributes->items[k];
        if (a.key != ATTR_KEY_EIGHT_REALS || a.value_type != 'd' || a.nvalues != 8 || !a.values) continue;
        for (int p = 0; p < 4; ++p) {
            double xy[2] = {a.values[2 * p].d, a.values[2 * p + 1].d};
            transform_point_2d(m, xy);
            a.values[2 * p].d = xy[0];
            a.values[2 * p + 1].d = xy[1];
        }
        break;
    }
}

// Each outer call starts with an empty list, so calling this twice for the same id moves it twice.
int transform_dimension2_entity(const double* m, gco_data* items, int gco_id)
{
    if (!items || gco_id < 0) return 0;
    std::vector<int> active;
    transform_dimension2(m, items, gco_id, &active);
    return 0;
}

int transform_xhatch_entity(const double* m, gco_data* entry)
{
    if (!entry || !entry->data) return 0;
    xhatch* x = static_cast<xhatch*>(entry->data);
    double f = first_column_length(m);
    // Without a usable scale the direction falls back to (1, 0), which makes theta 0 and leaves
    // the hatch angle unturned.
    double row[2] = {f > 0 ? m[0] / f : 1.0, f > 0 ? m[1] / f : 0.0};
    double theta = row[1] > 0 ? (row[0] >= 0 ? std::asin(-row[1]) : std::asin(row[1])) : std::acos(std::max(-1.0, std::min(1.0, row[0])));
    // The hatch angle is kept in degrees, like the dimension angles it is normalised with.
    x->angle = normalise_angle(x->angle + theta * degrees_per_radian);
    // Only lines and arcs are handled here; graphics of other kinds keep their data.
    for (int k = 0; x->graphics && k < x->ngraphics; ++k) {
        dimension2_graphic* g = x->graphics[k];
        if (!g) continue;
        if (g->sub_type == DIM2_GRAPHIC_LINE) {
            transform_point_2d(m, g->dim_graphics.dim_line.start);
            transform_point_2d(m, g->dim_graphics.dim_line.end);
        } else if (g->sub_type == DIM2_GRAPHIC_ARC) {
            transform_point_2d(m, g->dim_graphics.dim_arc.origin);
            g->dim_graphics.dim_arc.radius *= f;
        }
    }
    // These lines are stored apart from the graphics above and need their own pass.
    for (int k = 0; x->lines && k < x->nlines; ++k)
        if (x->lines[k]) transform_point_2d(m, x->lines[k]->start), transform_point_2d(m, x->lines[k]->end);
    return 0;
}
