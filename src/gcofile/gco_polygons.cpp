// The reader's post-read pass over facetted solids: the polygon facets of solids whose
// data layout asks for it (attribute 46241 on a CGR or texture layout) are cut into
// triangles, holes included; facets that cannot be cut are reported.
#include "gcofile/gco_file.h"
#include "gcofile/gco_layout.h"

#include "model/attributes.h"
#include "model/fsol_records.h"
#include "model/message_printers.h"
#include "model/polygon_triangulation.h"
#include "model/settings.h"

namespace {

const int ATTR_KEY_POLYGONS_TO_TRIANGLES = 46241;
const int CATIA_V4_SYSTEM_CODE = 1;

bool layout_zero_searched = false;   // run-wide: the first layout-0 solid was looked at
bool polygon_message_given = false;  // run-wide: the first conversion was announced

bool has_polygons(const fsol* solid)
{
    for (int f = 0; solid->facets && f < solid->nfacets; ++f) {
        const fsol_facet& facet = solid->facets[f];
        if (facet.nloops >= 1 && facet.loops && facet.loops[0] > 3) return true;
    }
    return false;
}

// Whether the solid's facets are to be triangulated (the marker attribute is used up).
bool fsol_needs_triangles(gco_data* items, int i)
{
    int layout = get_fsol_data_layout(&items[i]);
    if (layout == 1 || layout == 2) {
        int position = -1;
        if (find_attribute(items, i, ATTR_KEY_POLYGONS_TO_TRIANGLES, &position) != 0) return false;
        delete_attribute(items, i, position);
        return true;
    }
    if (debug_on || !layout_zero_searched) {
        layout_zero_searched = true;
        const fsol* solid = static_cast<const fsol*>(items[i].data);
        if (solid && has_polygons(solid)) {
            const char* text = "%s: Fsol gco_id %d is type 0 and contained polygons. Did not attempt to tesselate\n";
            if (debug_on) print_warn_msg(text, "Warning", i);
            else print_info_msg(text, "Info", i);
        }
    }
    return false;
}

void triangulate_fsol(gco_data* items, int i)
{
    if (!polygon_message_given) {
        polygon_message_given = true;
        if (debug_on) print_info_msg("Polygons found during read. Converting to tris\n");
        else print_warn_msg("Polygons found during read. Converting to tris\n");
        print_screen_msg("Polygons found during read. Converting to tris\n");
    }
    if (debug_on) print_debug_msg("Converting gco_id %d from polygon to tris\n", i);
    int dropped = 0;
    if (triangulate_polygon(static_cast<fsol*>(items[i].data), &dropped) != 0) {
        print_error_msg("Error - polygons of fsol gco_id %d could not be converted to triangles\n", i);
        return;
    }
    if (dropped > 0)
        print_warn_msg("Warning: Fsol gco_id %d: %d facets with fewer than 3 usable points left out\n", i, dropped);
}

}  // namespace

// The pass itself: `code` the design's CAD system code when `have_code`; `types` the entries'
// types, or null to take each from its header.
static void convert_polygons_of_block(gco_data* items, int count, bool have_code, int code, const int8_t* types)
{
    if (have_code && code == CATIA_V4_SYSTEM_CODE) {
        if (debug_on) print_warn_msg("Warning: Read leg code: CatiaV4. Will not convert polygons to tris");
        else print_info_msg("Info: Read leg code: CatiaV4. Will not convert polygons to tris");
        return;
    }
    print_debug_msg("Converting polygons to tris. Starting search for polygons\n");
    for (int i = 0; i < count; ++i) {
        if (types && types[i] != GCO_FSOL) continue;
        if (!types) prefetch_gco_entry(items, count, i);
        gco_data& e = items[i];
        if (e.he_id < 0 || !e.header || e.header->type != GCO_FSOL || !e.data) continue;
        if (fsol_needs_triangles(items, i)) triangulate_fsol(items, i);
    }
    print_debug_msg("Converting polygons to tris. Completed search for polygons\n");
}

void convert_fsol_polygons(gco_data* items, int count)
{
    if (!polys_to_tris || !items) return;
    int code = 0;
    const bool have_code = get_design_system_code(items, count, &code) == 0;
    convert_polygons_of_block(items, count, have_code, code, nullptr);
}

void convert_read_fsol_polygons(gco_data* items, int count, int32_t design_id, const int8_t* types)
{
    if (!polys_to_tris || !items) return;
    int code = 0;
    // The search for the design begins at the first one read: it takes that one's code.
    const bool have_code = design_id >= 0 && design_id < count &&
                           get_design_system_code(items + design_id, count - design_id, &code) == 0;
    convert_polygons_of_block(items, count, have_code, code, types);
}
