// Face parameter box from the control polygons of the face's uv curves.
#include "geom/eval/ranges/face_uv_box.h"

#include "model/curve_records.h"
#include "model/topology_records.h"

// The curvelist is read as one flat array with a slot per edge use, so it must hold as many slots
// as the nedges counts add up to.
int get_face_uv_extents(const face* f, double* box)
{
    if (!f || !f->curvelist || !f->nedges)
        return -1;
    int uses = 0;
    for (int d = 0; d < f->ndom; d++)
        uses += f->nedges[d];
    bool started = false;
    double umin = 0, vmin = 0, umax = 0, vmax = 0;
    for (int i = 0; i < uses; i++) {
        const pcurve* c = f->curvelist[i];
        // An edge use without a uv curve is skipped.
        if (!c)
            continue;
        for (int k = 0; k < c->npoints; k++) {
            double u = c->points[k][0] + c->origin[0], v = c->points[k][1] + c->origin[1];
            // The first point seeds all four limits, which is what allows the else-if tests below:
            // a later point can't be beyond both limits of an axis.
            if (!started) {
                umin = umax = u;
                vmin = vmax = v;
                started = true;
            }
            if (u > umax)
                umax = u;
            else if (u < umin)
                umin = u;
            if (v > vmax)
                vmax = v;
            else if (v < vmin)
                vmin = v;
        }
    }
    if (!started)
        return -1;
    box[0] = umin;
    box[1] = vmin;
    box[2] = umax;
    box[3] = vmax;
    return 0;
}
