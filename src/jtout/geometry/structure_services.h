// What the JT geometry writer asks of the JT structure writer, which sits above it: the
// structure writer installs these services at start-up. A service left null is treated as
// giving nothing (no material, no standard properties, no selection sets, images left as they are).
#pragma once

#include "model/gco_block.h"

class JtkMaterial;
class JtkPart;
struct face;

struct jt_structure_services {
    // The JtkMaterial of an entity (a face passes its record), or null when it has none.
    JtkMaterial* (*entity_material)(gco_data* entries, int gco_id, face* record);
    // Gives a part that the geometry writer made the translator's standard properties.
    void (*standard_part_properties)(JtkPart* part);
    // Position of the selection set with that key, -1 when absent or when there are no sets.
    int (*find_selection_set_index)(int key);
    // Adds a member to the selection set at a position; 0, or -1.
    int (*add_selection_set_member)(int position, int entity_id, int entity_type, int path_id);
    // Rewrites a PNG texture image in place (option `pdn24_images`).
    void (*normalise_png_image)(const char* path);
};

// Installs the services (copied; null clears them all).
void set_jt_structure_services(const jt_structure_services* services);
// The installed services (all null when none are installed).
const jt_structure_services& jt_structure();
