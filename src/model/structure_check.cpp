// The structure checks shared by the library's create, copy and free routines: is the
// structure code one the check knows and the structure there at all, and does the
// structure hold content (an empty one is copied as a new empty one).
#include "model/gco_block.h"

#include "model/curve_records.h"
#include "model/surface_records.h"

int check_gco_object(int code, void* address)
{
    const bool known = (code >= 1 && code <= 10) || (code >= 12 && code <= 21) || code == 46 || code == 48;
    if (!known || !address) return -1;
    return *static_cast<void**>(address) ? 0 : -1;
}

// The records with a name (design, drawing, view, espace, view_3d, material) all begin
// with their type code followed by the owned name text.
struct named_record_prefix {
    int32_t type;
    char* name;
};

int check_null_structure(int code, void* address)
{
    void* record = address ? *static_cast<void**>(address) : nullptr;
    if (code == GCO_TEXT) return record ? -1 : 0;
    bool known = true;
    bool content = false;
    if (record) {
        switch (code) {
        case GCO_POINT:
            content = true;
            break;
        case GCO_CONIC:
            content = static_cast<conic*>(record)->form != 0;
            break;
        case GCO_STRING:
            content = static_cast<string*>(record)->nsections != 0;
            break;
        case GCO_PCURVE:
            content = static_cast<pcurve*>(record)->points != nullptr;
            break;
        case GCO_PSURFACE:
            content = static_cast<psurface*>(record)->rows != nullptr;
            break;
        case GCO_TCYLINDER: {
            const tcylinder* t = static_cast<tcylinder*>(record);
            content = t->directrix && t->generator;
            break;
        }
        case GCO_SREVOLUTION: {
            const srevolution* r = static_cast<srevolution*>(record);
            content = r->generator && r->axis;
            break;
        }
        case GCO_RSURFACE: {
            const rsurface* r = static_cast<rsurface*>(record);
            content = r->curves && r->curves[0] && r->curves[1];
            break;
        }
        case GCO_DESIGN:
        case GCO_DRAWING:
        case GCO_VIEW:
        case GCO_ESPACE:
        case GCO_VIEW_3D:
        case GCO_MATERIAL:
            content = static_cast<named_record_prefix*>(record)->name != nullptr;
            break;
        case GCO_HEADER_CODE:
            content = static_cast<entity_header*>(record)->type != 0;
            break;
        case GCO_RELATIONS_CODE: {
            const relations* r = static_cast<relations*>(record);
            content = r->count != 0 && r->items;
            break;
        }
        case GCO_ATTRIBUTES_CODE: {
            const attributes* a = static_cast<attributes*>(record);
            content = a->count != 0 && a->items;
            break;
        }
        case GCO_GENERATOR_CODE: {
            const generator* g = static_cast<generator*>(record);
            content = g->curve_type != 0 && g->curve;
            break;
        }
        default:
            known = false;
            break;
        }
    } else {
        known = false;
    }
    if (!known) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "check_null_structure");
        return 0;
    }
    return content ? -1 : 0;
}
