// Cylinder and cone primitive solids as JT cylinder sets (option `primitives`): one cylinder of
// the primitive's two end centres and radii, in the primitive's colour when it has one.
#include "jtout/geometry/jt_brep_writer.h"

#include "model/colours.h"
#include "model/psol_records.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_shape.h"

// The cylinder set of a cylinder (both radii its second value) or cone (its first and second
// values as the radii at the base and at the end) primitive; null for another entity.
static JtkCylinderSet* make_cylinder_set(gco_data* entries, int gco_id)
{
    const psol* p = (const psol*)entries[gco_id].data;
    if (!p || !p->sub || (p->prim_type != PSOL_CYLINDER && p->prim_type != PSOL_CONE)) return nullptr;
    const prot* r = (const prot*)p->sub;
    int colour_system = 0, colour_value = 0;
    float colour[3];
    bool coloured = false;
    if (get_colour_attribute(entries, gco_id, &colour_system, &colour_value) == 0) {
        double red = 0, green = 0, blue = 0;
        if (colour_to_rgb(colour_system, colour_value, &red, &green, &blue) >= 0) {
            colour[0] = (float)red;
            colour[1] = (float)green;
            colour[2] = (float)blue;
            coloured = true;
        }
    }
    const float base[3] = {(float)r->origin[0], (float)r->origin[1], (float)r->origin[2]};
    const double base_radius = p->prim_type == PSOL_CYLINDER ? r->param2 : r->param1;
    const float axis_radii[5] = {(float)(r->axis[0] - r->origin[0]), (float)(r->axis[1] - r->origin[1]),
                                 (float)(r->axis[2] - r->origin[2]), (float)base_radius, (float)r->param2};
    JtkCylinderSet* set = JtkEntityFactory::createCylinderSet(1, 0);
    if (!set) return nullptr;
    set->addCylinder(base, 3, axis_radii, 5, coloured ? colour : nullptr, coloured ? 3 : 0);
    return set;
}

JtkCylinderSet* create_cylinder_set(gco_data* entries, int gco_id)
{
    return make_cylinder_set(entries, gco_id);
}
