// The JT geometry and PMI writers the structure writer hands entities to: the geometry and
// PMI writers' own routines unless others were registered.
#include "jtout/structure/geometry_writers.h"

#include <vector>

#include "jtout/geometry/jt_brep_writer.h"
#include "jtout/geometry/jt_fsol_shapes.h"
#include "jtout/geometry/jt_wireframe.h"
#include "jtout/geometry/jt_xt_bodies.h"
#include "jtout/geometry/jt_xt_external.h"
#include "jtout/geometry/structure_services.h"
#include "jtout/pmi/pmi_associations.h"
#include "jtout/pmi/pmi_dispatch.h"
#include "jtout/pmi/pmi_model_views.h"
#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/node_paths.h"
#include "jtout/structure/property_text.h"
#include "model/string_containers.h"
#include "jtout/structure/entity_materials.h"
#include "jtout/structure/export_services.h"
#include "jtout/structure/jt_properties.h"
#include "jtout/structure/selection_sets.h"
#include "jtout/structure/texture_images.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "psbody/ps_attributes.h"

namespace {

// The geometry writer's calls take no verbosity and order colour system before colour value.
JtkRegion* brep_to_jt(gco_data* entries, int solid_id, int* failure, int, JtkRegion* region, int part_id)
{
    // The fourth argument is the table's verbosity, which has no counterpart in this call, so it
    // is dropped here. The five remaining values pass through in the same order.
    return WR_Brep_to_JT(entries, solid_id, failure, region, part_id);
}

JtkRegion* primsol_to_jt(gco_data* entries, int solid_id, int* failure, int, JtkRegion* region, int part_id)
{
    return WR_Primsol_to_JT(entries, solid_id, failure, region, part_id);
}

// The table passes the colour first and the colour system second, while WR_Face_to_JT takes them
// the other way round. Both are plain ints, so the compiler would accept a direct call with the
// two swapped. Keep the crossing here when either signature changes.
JtkFace* face_to_jt(gco_data* entries, int face_id, int colour, int colour_system, int part_id, int flag)
{
    return WR_Face_to_JT(entries, face_id, colour_system, colour, part_id, flag);
}

// Crosses colour and colour system in the same way as face_to_jt. The regrouping of invalid solids
// reaches this routine through the table and passes the colour before the colour system.
JtkRegion* region_from_faces(gco_data* entries, int colour, int colour_system, const int* face_ids, int count,
                             int part_id)
{
    return create_region_from_faces(entries, colour_system, colour, face_ids, count, part_id);
}

// The model-view writer's two phases: the camera of each 3-D view, then the views once per run.
void view_3d_model_view(JtkHierarchy* node, gco_data* entries, int gco_id)
{
    put_view_3d_model_view(node, entries, gco_id);
}

void captures_as_model_views(JtkHierarchy* node, gco_data* entries)
{
    put_captures_as_model_views(node, entries);
}

void point_set_ref_points(JtkPart* part, JtkPointSet* points, gco_block* block)
{
    put_point_set_ref_points_pmi(part, points, block);
}

// Value initialisation sets each member to null first, so a member added to the struct but not
// assigned here counts as missing instead of holding a stray pointer. Callers test a member before
// use, as regroup_invalid_solid_faces does with create_region_from_faces.
jt_geometry_writers geometry_writer_routines()
{
    jt_geometry_writers w{};
    w.brep_to_jt = brep_to_jt;
    w.brep_to_xt = WR_Brep_to_XT;
    w.opensol_to_xt = WR_Opensol_to_XT;
    w.map_solid_he_ids_to_part = map_solid_he_ids_to_part;
    w.face_to_jt = face_to_jt;
    w.surface_to_jt = WR_Surface_to_JT;
    w.surface_to_xt = WR_Surface_to_XT;
    w.primsol_to_xt = WR_Primsol_to_XT;
    w.import_parasolid_part_bodies = import_parasolid_part_bodies;
    w.primsol_to_jt = primsol_to_jt;
    w.create_region_from_faces = region_from_faces;
    w.fsol_to_jt = WR_Fsol_to_JT;
    w.fsol2_to_jt = WR_Fsol2_to_JT;
    w.create_cylinder_set = create_cylinder_set;
    w.add_curves_as_wires = add_curves_as_wires;
    w.add_curves_as_line_strips = add_curves_as_line_strips;
    w.create_part_for_curve = create_part_for_curve;
    w.create_part_for_wireframe = create_part_for_wireframe;
    w.create_part_for_points = create_part_for_points;
    w.create_point_set_of_block = create_point_set_of_block;
    w.create_point_set_of_entity = create_point_set_of_entity;
    w.put_pmi_entity = put_pmi_entity;
    w.put_view_3d_model_view = view_3d_model_view;
    w.put_captures_as_model_views = captures_as_model_views;
    w.put_point_set_ref_points_pmi = point_set_ref_points;
    return w;
}

// Filled during static initialisation, so the default writers are in place before main runs.
// Static initialisers in other source files must not count on them, because the order between
// files is not fixed.
jt_geometry_writers registered_writers = geometry_writer_routines();

// What the geometry writer asks of the structure writer.
JtkMaterial* entity_material(gco_data* entries, int gco_id, face*)
{
    // The material comes back through the out-argument, so the call's return value is ignored and
    // null stands for no material. The index is asked for only because the call takes a place for
    // it. The face pointer in the signature plays no part.
    JtkMaterial* material = nullptr;
    int index = -1;
    create_entity_material_zir(entries, gco_id, &material, 0, &index);
    return material;
}

void standard_part_properties(JtkPart* part)
{
    // No entity stands behind this call: the entry array is null and the id is 0, so only the part
    // is given to receive properties.
    put_entity_properties_zir(nullptr, 0, part);
}

void normalise_png(const char* path)
{
    normalise_png_image(path);
}

// What the PMI writer asks of the structure writer.
// The unique-he_id table for the PMI associations: the further he_ids given out for a face (25)
// or edge (24) of any solid, found by its former he_id. False without a table or entry.
bool solid_table_replacements(int kind, int he_id, std::vector<int>* replacements)
{
    // The table ends at the first row whose he_id is not above 0, and a null table skips the loop
    // altogether.
    const solid_record* row = get_solid_table();
    for (; row && row->he_id > 0; ++row) {
        // Any kind other than 25 is searched among the edges, so the caller must pass only 25 or
        // 24.
        const solid_element* list = kind == 25 ? row->faces : row->edges;
        int n = kind == 25 ? row->face_count : row->edge_count;
        for (int i = 0; i < n; ++i) {
            if (list[i].he_id != he_id) continue;
            // The first match ends the search and replaces whatever the vector held. For an
            // element with former he_id 40 and further ids 91 and 92, the vector becomes 91, 92.
            // An element with a count of 0 still gives true with an empty vector, which differs
            // from not being found.
            replacements->assign(list[i].further_he_ids, list[i].further_he_ids + list[i].count);
            return true;
        }
    }
    return false;
}

JtkHierarchy* node_of_id(int node_id)
{
    JtkHierarchy* node = nullptr;
    // Without an export root there is nothing to search, and the node is passed on only when the
    // search reports success.
    return export_root_node && find_jt_node_by_id(export_root_node, node_id, &node) ? node : nullptr;
}

void export_extents(double* model_box, double* view_box)
{
    // Each box is six doubles, so both arrays given by the caller must have room for six.
    for (int k = 0; k < 6; ++k) {
        model_box[k] = model_extents[k];
        view_box[k] = view_extents[k];
    }
}

int export_entity_count() { return gco_block_count_at_export; }

bool excluded_property(const char* name)
{
    // The position is compared with 0 inclusively because the first name in the list has index 0.
    // Without a list no property is excluded.
    return property_exclusion_list && property_exclusion_list->index(name) >= 0;
}

}  // namespace

// The whole struct is replaced, not merged: a member left null here removes a writer registered
// earlier. Passing null does not bring the defaults back; use_default_jt_geometry_writers does
// that.
void set_jt_geometry_writers(const jt_geometry_writers* writers)
{
    registered_writers = writers ? *writers : jt_geometry_writers{};
}

void use_default_jt_geometry_writers()
{
    registered_writers = geometry_writer_routines();
}

// The reference is to the one live table, so a later registration changes what a holder of the
// reference sees.
const jt_geometry_writers& jt_writers()
{
    return registered_writers;
}

// Call this after the tree preparation has built the solid table. Whether the PMI writer gets
// find_unique_he_ids is decided once, at the moment of this call, and a table built later is not
// noticed until the services are installed again. The three service structs are locals that end
// with this function, so the setters cannot keep the pointers they are given.
void install_jt_structure_services()
{
    jt_structure_services services{};
    services.entity_material = entity_material;
    services.standard_part_properties = standard_part_properties;
    services.find_selection_set_index = find_selection_set_index;
    services.add_selection_set_member = add_selection_set_item;
    services.normalise_png_image = normalise_png;
    set_jt_structure_services(&services);
    // The body builder reaches the run's unique-he_id table of solids through these.
    ps_he_id_table_hooks table{};
    table.find_row = solid_table_find_row;
    table.make_unique = solid_table_make_unique;
    table.visit_row = solid_table_visit_row;
    set_ps_he_id_table_hooks(&table);

    pmi_structure_services pmi{};
    pmi.build_pmi_reference_path = build_pmi_reference_path;
    pmi.set_reference_to_part = set_reference_to_part;
    pmi.get_jt_node_path_string = get_jt_node_path_string;
    pmi.find_node = node_of_id;
    pmi.get_part_path_string = get_part_path_string;
    pmi.get_jt_entity_path = get_jt_entity_path;
    pmi.find_node_in_sub_assembly = find_node_in_sub_assembly;
    pmi.build_pmi_reference_path_from_list = build_pmi_reference_path_from_list;
    pmi.put_model_view_properties = put_model_view_properties_zir;
    pmi.get_extents = export_extents;
    pmi.recorded_entity_count = export_entity_count;
    pmi.attribute_text_length = attribute_text_length;
    pmi.format_attribute_value = format_attribute_value;
    pmi.map_cad_property = map_cad_property;
    pmi.is_excluded_property = excluded_property;
    pmi.put_pmi_associated_geometry = put_pmi_associated_geometry;
    // Only while the run has a unique-he_id table (built with the tree preparation).
    pmi.find_unique_he_ids = get_solid_table() ? solid_table_replacements : nullptr;
    set_pmi_structure_services(&pmi);
}
