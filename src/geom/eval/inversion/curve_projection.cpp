// Point projection onto curve entities: a thin layer over the per-type inversions that fixes
// which inversion serves which entity type and conic form.
#include "geom/eval/inversion/curve_projection.h"

#include "geom/eval/inversion/curve_inversion.h"
#include "model/curve_records.h"
#include "model/gco_block.h"

int invert_point_on_conic_tol(const conic* c, const double* p, double tol, double* foot,
                              double* param, double* dist)
{
    return invert_point_on_curve_tol(const_cast<conic*>(c), GCO_CONIC, p, tol, foot, param, dist);
}

int project_point_to_gco_curve(gco_data* entries, int curve_id, const double* p, double tol,
                               double* foot, double* param, double* dist)
{
    const gco_data& e = entries[curve_id];
    if (!e.header || !e.data)
        return -1;
    const int type = e.header->type;
    if (type != GCO_CONIC && type != GCO_STRING && type != GCO_PCURVE)
        return -1;
    return invert_point_on_curve_tol(e.data, type, p, tol, foot, param, dist);
}
