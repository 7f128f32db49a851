// The JT geometry and PMI writers the structure writer hands entities to. They live in the
// geometry and PMI subsystems, which register them here at start-up; a run without them
// writes the JT structure with parts that carry no geometry (each such part is named once in
// the export log). Every writer with a failure out-argument sets it to 0 on success.
#pragma once

#include "model/gco_block.h"

class JtkBrep;
class JtkCylinderSet;
class JtkFace;
class JtkHierarchy;
class JtkPart;
class JtkPointSet;
class JtkRegion;

struct jt_geometry_writers {
    // B-rep geometry.
    JtkRegion* (*brep_to_jt)(gco_data* entries, int solid_id, int* failure, int verbose, JtkRegion* region, int part_id);
    void (*brep_to_xt)(gco_data* entries, int solid_id, int* failure, JtkPart* part, int part_id);
    void (*opensol_to_xt)(gco_data* entries, int solid_id, int* failure, JtkPart* part);
    JtkFace* (*face_to_jt)(gco_data* entries, int face_id, int colour, int colour_system, int part_id, int flag);
    JtkRegion* (*surface_to_jt)(gco_data* entries, int surface_id, int* failure, JtkRegion* region, int part_id);
    void (*surface_to_xt)(gco_data* entries, int surface_id, int* failure, JtkPart* part);
    JtkRegion* (*primsol_to_jt)(gco_data* entries, int solid_id, int* failure, int verbose, JtkRegion* region,
                                int part_id);
    void (*primsol_to_xt)(gco_data* entries, int solid_id, int* failure, JtkPart* part);
    JtkRegion* (*create_region_from_faces)(gco_data* entries, int colour, int colour_system, const int* face_ids,
                                           int count, int part_id);
    void (*map_solid_he_ids_to_part)(gco_data* entries, int solid_id, int part_id);
    // Negative when the detail references no Parasolid part file (or it cannot be read).
    int (*import_parasolid_part_bodies)(gco_block* block, int detail_id, JtkPart* part);
    // Other geometry.
    void (*fsol_to_jt)(gco_data* entries, int solid_id, int* failure, JtkPart* part);
    void (*fsol2_to_jt)(gco_data* entries, int solid_id, int* failure, JtkPart* part);
    JtkCylinderSet* (*create_cylinder_set)(gco_data* entries, int primitive_id);
    void (*add_curves_as_wires)(gco_data* entries, int detail_id, int count, int* failure, JtkBrep* brep);
    void (*add_curves_as_line_strips)(gco_data* entries, int detail_id, int count, int* failure, JtkPart* part);
    JtkPart* (*create_part_for_curve)(gco_data* entries, int detail_id, const char* name, int* failure);
    JtkPart* (*create_part_for_wireframe)(gco_data* entries, int count, const char* name, int* failure);
    JtkPart* (*create_part_for_points)(gco_data* entries, int detail_id, const char* name, int* failure);
    JtkPointSet* (*create_point_set_of_block)(gco_data* entries, int count, int* failure);
    JtkPointSet* (*create_point_set_of_entity)(gco_data* entries, int detail_id);
    // PMI.
    int (*put_pmi_entity)(JtkHierarchy* node, gco_block* block, int gco_id);
    void (*put_view_3d_model_view)(JtkHierarchy* node, gco_data* entries, int gco_id);
    void (*put_captures_as_model_views)(JtkHierarchy* node, gco_data* entries);
    void (*put_point_set_ref_points_pmi)(JtkPart* part, JtkPointSet* points, gco_block* block);
};

// Registers the writers (copied; null clears them all). Members left null count as missing.
void set_jt_geometry_writers(const jt_geometry_writers* writers);
// The registered writers (all members null when none are registered).
const jt_geometry_writers& jt_writers();
