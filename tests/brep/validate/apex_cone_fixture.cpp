/*
 * Adds a cone, its base circle, apex vertex and seam to the block; the seam comes last because it
 * joins the circle's first vertex to the apex.
 */
#include "brep/validate/apex_cone_fixture.h"

#include "geom/eval/base/geom_constants.h"
#include "geom/eval/geom_test_support.h"
#include "model/surface_records.h"

ApexCone add_apex_cone(SolidBlock& m)
{
    const double o[3] = {0, 0, 0};
    ApexCone c{};
    c.surface = m.add(GCO_CONE, create_cone(3102, 1.0, PI / 4, o));
    c.base = m.add_edge(GCO_CONIC, make_arc(o, 1, 0, TWO_PI));
    c.apex = m.add_vertex(0, 0, 1);
    c.seam = m.add_edge(GCO_STRING, make_string({1, 0, 0, 0, 0, 1}), m.edge_of(c.base)->vertid[0], c.apex);
    return c;
}
