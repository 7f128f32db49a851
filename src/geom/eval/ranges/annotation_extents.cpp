// Extents of annotation entities in their drawing plane: text origins, dimension texts, lines
// and arcs, cross-hatch boundaries and hatch lines, constraint-set points, and the text boxes,
// symbols and graphics of PMI annotations (dimension2).
#include "geom/eval/ranges/entity_extents.h"

#include "geom/eval/ranges/extent_boxes.h"

#include "model/annotation_records.h"
#include "model/dimension2_records.h"
#include "model/dimension_records.h"

#include <cmath>

namespace {

// Arcs of dimensions and cross-hatches are sampled at this many intervals.
const int ARC_INTERVALS = 20;

// Samples run from start to end inclusive, so 21 points reach the box, placed at z 0 whatever the
// third coordinate of origin. From 0 to pi the step is pi/20 and j = 10 falls on pi/2, so the top
// of a half circle is among the samples. An end angle below the start gives a negative step and
// works the same way.
void add_arc_samples(const double* origin, double radius, double start, double end, double* box)
{
    for (int j = 0; j <= ARC_INTERVALS; j++) {
        double a = start + j * (end - start) / ARC_INTERVALS;
        extend_extent_by_xyz(origin[0] + radius * std::cos(a), origin[1] + radius * std::sin(a), 0.0, box);
    }
}

// The two ends are enough, since a straight segment stays inside any axis-parallel box that holds
// both. Only x and y are read; z is put at 0.
void add_line(const double* start, const double* end, double* box)
{
    extend_extent_by_xyz(start[0], start[1], 0.0, box);
    extend_extent_by_xyz(end[0], end[1], 0.0, box);
}

// Two opposite corners of the rectangle of one string of a dimension2 text block: n
// characters of the string's width along the block's base angle, one character height
// across, placed on the string's origin by the block's horizontal ('l', 'c', 'r') and
// vertical ('b', 'm', 't') justification letters. Another letter gives the origin twice.
void dimension2_string_corners(const Gco_char_block2* block, const dimension2_stxt* s,
                               double* c1, double* c2)
{
    const double x0 = s->origin[0], y0 = s->origin[1];
    // A string record without text counts as zero characters: the rectangle then has no length,
    // but its height still separates the two corners.
    const int n = s->string ? s->string->nchars : 0;
    const double length = n * s->params.width, height = s->params.height;
    // Index 0 of both arrays goes into c1 and index 1 into c2, which is what makes the two results
    // diagonally opposite.
    double along[2] = {0, 0}, across[2] = {0, 0};   // rectangle sides from the origin, in the text's own axes
    bool known = true;
    switch (block->params.justification) {
    case 'l': along[0] = 0.0; along[1] = length; break;
    // Centred text reaches equally far both ways: 10 characters of width 2 give a length of 20 and
    // the offsets -10 and 10.
    case 'c': along[0] = -length / 2; along[1] = length / 2; break;
    case 'r': along[0] = 0.0; along[1] = -length; break;
    default: known = false; break;
    }
    switch (block->params.vjustification) {
    case 'b': across[0] = 0.0; across[1] = height; break;
    case 'm': across[0] = -height / 2; across[1] = height / 2; break;
    case 't': across[0] = 0.0; across[1] = -height; break;
    default: known = false; break;
    }
    // Both corners are set to the origin before the letters are judged, so the early return below
    // still leaves defined results.
    c1[0] = c2[0] = x0;
    c1[1] = c2[1] = y0;
    if (!known)
        return;
    // Turns the offsets by the base angle and adds the origin. With 'l', 'b', length 20, height 3
    // and an angle of pi/2, c1 is the origin itself and c2 is (x0 - 3, y0 + 20).
    const double ca = std::cos(block->params.base_angle), sa = std::sin(block->params.base_angle);
    c1[0] = x0 + along[0] * ca - across[0] * sa;
    c1[1] = y0 + along[0] * sa + across[0] * ca;
    c2[0] = x0 + along[1] * ca - across[1] * sa;
    c2[1] = y0 + along[1] * sa + across[1] * ca;
}

// A point of the drawing plane at height z0, taken through the rows of orient.
void extend_by_plane_point(const double (*orient)[3], double x, double y, double z0, double* box)
{
    // The height is turned along with x and y, so z0 counts along the plane's own third axis and
    // not the model's z. Nothing is added after the rotation; with the identity matrix the point
    // comes out as (x, y, z0).
    const double p[3] = {x, y, z0};
    double q[3];
    for (int r = 0; r < 3; r++)
        q[r] = orient[r][0] * p[0] + orient[r][1] * p[1] + orient[r][2] * p[2];
    extend_extent_by_point(q, box);
}

} // namespace

// Only the origin counts; the length and height of the written string do not widen the box.
void add_text_extent(const text* t, double* box)
{
    extend_extent_by_point(t->origin, box);
}

void add_dimension_extent(const dimension* d, double* box)
{
    // Six parallel arrays of nvals slots each. A whole array or a single slot may be null and is
    // then passed over. Each block adds its origin with its own z, while the lines and arcs below
    // are added at z 0.
    Gco_char_block** const blocks[6] = {d->value_text, d->upper_tol_text, d->lower_tol_text,
                                        d->prefix, d->suffix, d->text};
    for (int i = 0; i < d->nvals; i++)
        for (Gco_char_block** b : blocks)
            if (b && b[i])
                extend_extent_by_point(b[i]->origin, box);
    // Lines, extension lines and arcs count only when their visible letter is 'y'; the texts above
    // have no such test.
    for (int i = 0; i < d->ndimline; i++)
        if (d->dimline[i] && d->dimline[i]->visible == 'y')
            add_line(d->dimline[i]->start, d->dimline[i]->end, box);
    for (int i = 0; i < d->nextline; i++)
        if (d->extline[i] && d->extline[i]->visible == 'y')
            add_line(d->extline[i]->start, d->extline[i]->end, box);
    for (int i = 0; i < d->ndimarc; i++) {
        const dimension_arc* a = d->dimarc[i];
        if (a && a->visible == 'y')
            add_arc_samples(a->origin, a->radius, a->start_angle, a->end_angle, box);
    }
}

// The sub_type of a boundary graphic decides which member of dim_graphics is read: 0 the line, 1
// the arc, and other values add nothing. The arrays themselves are not tested for null, so a count
// above zero needs its array to be present.
void add_xhatch_extent(const xhatch* x, double* box)
{
    for (int i = 0; i < x->ngraphics; i++) {
        const dimension2_graphic* g = x->graphics[i];
        if (!g || g->visible != 'y')
            continue;
        if (g->sub_type == 0) {
            add_line(g->dim_graphics.dim_line.start, g->dim_graphics.dim_line.end, box);
        } else if (g->sub_type == 1) {
            const dimension2_arc_geometry& a = g->dim_graphics.dim_arc;
            add_arc_samples(a.origin, a.radius, a.start_angle, a.end_angle, box);
        }
    }
    // Hatch lines are taken without a visibility test, unlike the boundary graphics.
    for (int i = 0; i < x->nlines; i++)
        if (x->lines[i])
            add_line(x->lines[i]->start, x->lines[i]->end, box);
}

// Each item adds its point with all three coordinates, without projection onto the drawing plane.
void add_cst_extent(const cst* c, double* box)
{
    for (int i = 0; i < c->nitems; i++)
        extend_extent_by_point(c->items[i].point, box);
}

// Three sources feed the box: string rectangles, symbols and graphics. Graphics are turned through
// orient, whereas strings and symbols keep their x and y as stored and take only a height from a
// text block.
void add_dimension2_extent(const dimension2* d, double* box)
{
    // The first text block gives the plane of symbols and graphics; an annotation without
    // one is taken in the model's xy plane.
    static const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // A null first slot counts as no text at all, even if later slots are filled; orient and z0
    // then fall back to the identity and 0.
    const Gco_char_block2* first = (d->ntext > 0 && d->text) ? d->text[0] : nullptr;
    const double (*orient)[3] = first ? first->orient : identity;
    const double z0 = first ? first->origin[2] : 0.0;
    // For the rendered sub type neither strings nor symbols contribute; the graphics after this
    // block are read for every sub type.
    if (d->sub_type != DIM2_RENDERED_SUB_TYPE) {
        for (int i = 0; i < d->ntext && d->text; i++) {
            const Gco_char_block2* block = d->text[i];
            if (!block)
                continue;
            // Testing the array inside the loop condition ends the loop before a null array could
            // be indexed, even when the count is above zero.
            for (int j = 0; j < block->nstxt && block->stxt; j++) {
                const dimension2_stxt* s = block->stxt[j];
                // The corners are built on the string's own origin, so a string whose flag is not
                // exactly 1 has no usable position and is left out.
                if (!s || s->origin_in_use != 1)
                    continue;
                double c1[2], c2[2];
                dimension2_string_corners(block, s, c1, c2);
                // Each string uses the height of its own block, not z0 of the first one, so blocks
                // at different heights all widen the box in z.
                extend_extent_by_xyz(c1[0], c1[1], block->origin[2], box);
                extend_extent_by_xyz(c2[0], c2[1], block->origin[2], box);
            }
        }
        for (int i = 0; i < d->nsymbols && d->term_symbols; i++) {
            const dimension2_symbol* sym = d->term_symbols[i];
            if (sym && sym->visible == 'y')
                extend_extent_by_xyz(sym->position[0], sym->position[1], z0, box);
        }
    }
    for (int i = 0; i < d->ngraphics && d->graphics; i++) {
        const dimension2_graphic* g = d->graphics[i];
        if (!g || g->visible != 'y')
            continue;
        if (g->sub_type == DIM2_GRAPHIC_LINE) {
            const dimension2_line_geometry& line = g->dim_graphics.dim_line;
            extend_by_plane_point(orient, line.start[0], line.start[1], z0, box);
            extend_by_plane_point(orient, line.end[0], line.end[1], z0, box);
        } else if (g->sub_type == DIM2_GRAPHIC_ARC) {
            const dimension2_arc_geometry& arc = g->dim_graphics.dim_arc;
            // The same sampling as add_arc_samples, repeated here because each sample must be
            // turned through orient at height z0, while that helper writes z 0 directly.
            for (int j = 0; j <= ARC_INTERVALS; j++) {
                double a = arc.start_angle + j * (arc.end_angle - arc.start_angle) / ARC_INTERVALS;
                extend_by_plane_point(orient, arc.origin[0] + arc.radius * std::cos(a),
                                      arc.origin[1] + arc.radius * std::sin(a), z0, box);
            }
        }
    }
}

// The flat counterpart of add_dimension2_extent: no orientation is applied, the sub type of the
// annotation is not consulted, and strings, symbols and graphics all go in at z 0. A null
// annotation leaves the box as it was.
void add_dimension2_graphics_extent(const dimension2* d, double* box)
{
    if (!d) return;
    for (int i = 0; i < d->ntext && d->text; i++) {
        const Gco_char_block2* block = d->text[i];
        if (!block) continue;
        // The block's origin is added even when none of its strings has an origin in use, and it
        // keeps its own z, so the box need not stay at z 0.
        extend_extent_by_point(block->origin, box);
        for (int j = 0; j < block->nstxt && block->stxt; j++) {
            const dimension2_stxt* s = block->stxt[j];
            if (!s || s->origin_in_use != 1) continue;
            double c1[2], c2[2];
            dimension2_string_corners(block, s, c1, c2);
            extend_extent_by_xyz(c1[0], c1[1], 0.0, box);
            extend_extent_by_xyz(c2[0], c2[1], 0.0, box);
        }
    }
    for (int i = 0; i < d->ngraphics && d->graphics; i++) {
        const dimension2_graphic* g = d->graphics[i];
        if (!g || g->visible != 'y') continue;
        if (g->sub_type == DIM2_GRAPHIC_LINE) {
            add_line(g->dim_graphics.dim_line.start, g->dim_graphics.dim_line.end, box);
        } else if (g->sub_type == DIM2_GRAPHIC_ARC) {
            const dimension2_arc_geometry& a = g->dim_graphics.dim_arc;
            add_arc_samples(a.origin, a.radius, a.start_angle, a.end_angle, box);
        }
    }
    for (int i = 0; i < d->nsymbols && d->term_symbols; i++) {
        const dimension2_symbol* sym = d->term_symbols[i];
        if (sym && sym->visible == 'y') extend_extent_by_xyz(sym->position[0], sym->position[1], 0.0, box);
    }
}
