// Extents of annotation entities in their drawing plane: text origins, dimension texts, lines
// and arcs, cross-hatch boundaries and hatch lines, and constraint-set points.
#include "geom/eval/entity_extents.h"

#include "model/annotation_records.h"
#include "model/dimension2_records.h"
#include "model/dimension_records.h"

#include <cmath>

namespace {

// Arcs of dimensions and cross-hatches are sampled at this many intervals.
const int ARC_INTERVALS = 20;

// Extends the box by 21 points on the arc, both ends included. An extreme between two samples is
// missed by a small amount: a full circle has steps of 18 degrees, so the shortfall is at most
// radius * (1 - cos 9 degrees), about 1.2 percent of the radius.
void add_arc_samples(const double* origin, double radius, double start, double end, double* box)
{
    for (int j = 0; j <= ARC_INTERVALS; j++) {
        double a = start + j * (end - start) / ARC_INTERVALS;
        extend_extent_by_xyz(origin[0] + radius * std::cos(a), origin[1] + radius * std::sin(a), 0.0, box);
    }
}

// The two ends are enough, since a straight line never leaves the box of its end points.
void add_line(const double* start, const double* end, double* box)
{
    extend_extent_by_xyz(start[0], start[1], 0.0, box);
    extend_extent_by_xyz(end[0], end[1], 0.0, box);
}

} // namespace

// Only the origin counts; the width and height of the text do not enlarge the box.
void add_text_extent(const text* t, double* box)
{
    extend_extent_by_point(t->origin, box);
}

// Texts count whatever their visibility, while lines and arcs count only when marked 'y'.
void add_dimension_extent(const dimension* d, double* box)
{
    // Six parallel arrays indexed by dimension value; a whole array or a single entry may be null.
    Gco_char_block** const blocks[6] = {d->value_text, d->upper_tol_text, d->lower_tol_text,
                                        d->prefix, d->suffix, d->text};
    for (int i = 0; i < d->nvals; i++)
        for (Gco_char_block** b : blocks)
            if (b && b[i])
                extend_extent_by_point(b[i]->origin, box);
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

void add_xhatch_extent(const xhatch* x, double* box)
{
    for (int i = 0; i < x->ngraphics; i++) {
        const dimension2_graphic* g = x->graphics[i];
        if (!g || g->visible != 'y')
            continue;
        // The sub type tells which geometry to read, 0 for a line and 1 for an arc; other values
        // add nothing.
        if (g->sub_type == 0) {
            add_line(g->dim_graphics.dim_line.start, g->dim_graphics.dim_line.end, box);
        } else if (g->sub_type == 1) {
            const dimension2_arc_geometry& a = g->dim_graphics.dim_arc;
            add_arc_samples(a.origin, a.radius, a.start_angle, a.end_angle, box);
        }
    }
    // Hatch lines are added without a visibility test, unlike the graphics above.
    for (int i = 0; i < x->nlines; i++)
        if (x->lines[i])
            add_line(x->lines[i]->start, x->lines[i]->end, box);
}

void add_cst_extent(const cst* c, double* box)
{
    for (int i = 0; i < c->nitems; i++)
        extend_extent_by_point(c->items[i].point, box);
}
