// The id map of the block copies (old gco_id -> new gco_id, -1 for an entity not carried)
// and the rewrites of reference fields through it that several copies share: id lists,
// face loops and the faces of a B-rep solid. Internal to the block operations.
#pragma once

#include "model/topology_records.h"

#include <cstdint>
#include <vector>

// Old ids low .. low + new_ids.size() - 1 map to new_ids; every other id maps to -1.
struct id_map {
    int low = 0;
    std::vector<int> new_ids;

    bool in_range(int id) const { return id >= low && id - low < static_cast<int>(new_ids.size()); }
    int operator()(int id) const { return in_range(id) ? new_ids[id - low] : -1; }
};

// Rewrites the n ids of `ids` (null or n <= 0: nothing) through the map.
void remap_id_list(int32_t* ids, int n, const id_map& map);

// A loop use: forward edge e -> map(e), reversed edge or vertex -e -> -map(e), 0 stays 0.
// A use whose entity is not carried becomes 0 rather than a signed id of another entity.
int remap_loop_use(int use, const id_map& map);

// Rewrites every loop use of the face (nedges[0] + ... + nedges[ndom - 1] uses).
void remap_face_loops(face* f, const id_map& map);

// Number of face ids a B-rep solid holds over all its shells.
int brep_face_total(const brep* solid);
