// Consistency cleanup of solids after the removal of features.
#include "blockops/feature_cleanup.h"

#include "blockops/id_map.h"

#include "model/message_printers.h"
#include "model/topology_records.h"

#include <algorithm>
#include <vector>

// Checks the faces of each live B-rep solid against the edges that their loops name, and takes a
// face out of use when one of those edges does not fit the solid. remove_features copies the
// solid's face list and walks the uses of each face, while edge_use_sound and face_in_solid judge
// one use against that list. Nothing is deleted or moved: a bad face only gets a negative he_id,
// and an edge may lose its second face.
static int entry_type(const gco_data& e)
{
    return e.header ? static_cast<int>(e.header->type) : 0;
}

// Whether face `face_id` of an edge belongs to the solid; reports why not.
static bool face_in_solid(gco_block* block, int solid_id, const std::vector<int>& faces, int edge_id, int face_id)
{
    if (face_id < 0) {
        print_info_msg("remove_features: Solid %d Face Id issue %d (neg) \n", solid_id, face_id);
        return false;
    }
    if (face_id >= block->count) {
        print_info_msg("remove_features: Solid %d Face Id issue %d (exceed block size) \n", solid_id, face_id);
        return false;
    }
    if (std::find(faces.begin(), faces.end(), face_id) == faces.end()) {
        print_info_msg("remove_features: Solid %d Edge %d points to Face %d not in solid\n", solid_id, edge_id, face_id);
        return false;
    }
    return true;
}

// Whether the edge use is sound; a second face outside the solid is dropped from the edge.
static bool edge_use_sound(gco_block* block, int solid_id, int face_id, const std::vector<int>& faces, int edge_id)
{
    // Only the upper end is tested here, because the caller passes on ids above zero only.
    if (edge_id >= block->count) {
        print_info_msg("remove_features: Solid %d Face %d Invalid Edge id %d (Id Range) \n", solid_id, face_id, edge_id);
        return false;
    }
    gco_data& e = block->items[edge_id];
    if (entry_type(e) != GCO_EDGE || !e.data) {
        print_info_msg("remove_features: Solid %d Face %d EdgeList Invalid Edge id %d (not EDGE)\n", solid_id, face_id,
                       edge_id);
        return false;
    }
    edge* ed = static_cast<edge*>(e.data);
    // An edge that names no face has nothing to contradict the solid, so it counts as sound.
    if (ed->nface < 1) return true;
    if (!face_in_solid(block, solid_id, faces, edge_id, ed->faceid[0])) return false;
    if (ed->nface >= 2 && !face_in_solid(block, solid_id, faces, edge_id, ed->faceid[1])) {
        // The use still counts as bad, so the face being checked is marked. A later use of the
        // edge in this solid sees nface 1 and passes on its first face alone.
        ed->nface = 1;
        return false;
    }
    return true;
}

int remove_features(gco_block* block)
{
    if (!block || !block->items) return 1;
    for (int k = 0; k < block->count; ++k) {
        gco_data& s = block->items[k];
        int type = entry_type(s);
        if ((type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) || s.he_id < 0 || !s.data) continue;
        const brep* solid = static_cast<const brep*>(s.data);
        int total = brep_face_total(solid);
        // A null list gives an empty range and so no faces, whatever the shell counts say.
        std::vector<int> faces(solid->faceid, solid->faceid ? solid->faceid + total : solid->faceid);
        for (int face_id : faces) {
            if (face_id < 0 || face_id >= block->count) {
                print_info_msg("remove_features: Solid %d Face List Has Invalid Face id %d\n", k, face_id);
                continue;
            }
            gco_data& fe = block->items[face_id];
            if (entry_type(fe) != GCO_FACE || !fe.data) continue;
            const face* f = static_cast<const face*>(fe.data);
            int uses = 0;
            // The uses of all domains lie one after another in edgeptr, so the sum of nedges is
            // its length.
            for (int d = 0; f->nedges && d < f->ndom; ++d) uses += f->nedges[d];
            bool marked = false;
            for (int u = 0; f->edgeptr && u < uses && !marked; ++u) {
                int edge_id = f->edgeptr[u];
                if (edge_id <= 0) continue;   // vertex loops and degenerate uses
                marked = !edge_use_sound(block, k, face_id, faces, edge_id);
            }
            if (marked) {
                print_info_msg("remove_features: Solid %d Face marked as invalid %d\n", k, face_id);
                // The record and the solid's face list stay as they are; only he_id tells that the
                // face is out of use.
                fe.he_id = -1;
            }
        }
    }
    return 1;
}
