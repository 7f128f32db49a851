// The run's table of invalid solids and the regions rebuilt from their faces.
#include "jtout/structure/invalid_solids.h"

#include "jtout/structure/entity_materials.h"
#include "jtout/structure/export_services.h"
#include "jtout/structure/geometry_writers.h"
#include "model/assembly_records.h"
#include "model/colours.h"
#include "model/message_printers.h"
#include "model/topology_records.h"
#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_hierarchy.h"

#include <new>
#include <vector>

// Records laid end to end: invalid solid id, n, then the n replacement ids.
static std::vector<int> invalid_table;
// Ids of invalid solids to be handled with their detail. put_invalid_solid_regions takes marked
// solids only when given a detail and unmarked ones only when given none, so the two kinds of call
// never claim the same record.
static std::vector<int> marked_invalid;

// Storing solid 12 with replacements 40, 41 and 42 appends 12, 3, 40, 41, 42, and the next record
// starts five places on. An empty list is refused, so a stored count is at least 1.
int store_invalid_solid(int invalid_id, int count, const int* solid_ids)
{
    if (!solid_ids || count <= 0) return 0;
    try {
        std::vector<int> record;
        record.reserve((size_t)count + 2);
        record.push_back(invalid_id);
        record.push_back(count);
        record.insert(record.end(), solid_ids, solid_ids + count);
        // The record is built aside and appended in one insert, which leaves the table unchanged
        // if memory runs out. A half-written record would throw off the walk, which steps by the
        // stored counts.
        invalid_table.insert(invalid_table.end(), record.begin(), record.end());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    print_info_msg("Store data about solid %d number of faces %d\n", invalid_id, count);
    return 1;
}

int mark_invalid_solid(int invalid_id)
{
    try {
        marked_invalid.push_back(invalid_id);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int is_marked_invalid_solid(int gco_id)
{
    for (int id : marked_invalid)
        if (id == gco_id) return 1;
    return 0;
}

// Swapping with empty vectors gives the memory back, which clear alone need not do. Both tables
// must go together, since their ids refer to the entries of one run.
void clear_invalid_solids()
{
    std::vector<int>().swap(invalid_table);
    std::vector<int>().swap(marked_invalid);
}

// The data pointer is part of the test because callers go on to read the B-rep record through it.
static bool is_brep_solid(const gco_data& entry)
{
    return entry.header && (entry.header->type == GCO_BREP_CLOSED || entry.header->type == GCO_BREP_OPEN) && entry.data;
}

// The position must be the start of a record, not any index into the table. The replacement
// solids' faces are gathered into one region coloured like the original invalid solid, and 0 means
// that nothing was changed.
int regroup_invalid_solid_faces(gco_data* entries, int position, JtkBrep* brep, int part_id)
{
    if (position < 0 || position + 1 >= (int)invalid_table.size()) return 0;
    int invalid_id = invalid_table[position];
    int n = invalid_table[position + 1];
    int colour_system = 0, colour = -1;
    get_colour_attribute(entries, invalid_id, &colour_system, &colour);
    std::vector<int> solids, faces;
    for (int k = 0; k < n && position + 2 + k < (int)invalid_table.size(); ++k) {
        int solid = invalid_table[position + 2 + k];
        // A negative he_id marks a solid as no longer live. Solids regrouped earlier carry -1, so
        // a second pass over the same record finds no faces and returns 0.
        if (solid < 0 || !is_brep_solid(entries[solid]) || entries[solid].he_id < 0) continue;
        const ::brep* record = static_cast<const ::brep*>(entries[solid].data);
        // Only a solid with one shell of exactly one face qualifies, which makes faceid[0] its
        // whole geometry. With more faces, the rest would be lost once the solid is retired below.
        if (record->nshells != 1 || !record->nfaces || record->nfaces[0] != 1) continue;
        solids.push_back(solid);
        faces.push_back(record->faceid[0]);
    }
    if (faces.empty()) return 0;
    const jt_geometry_writers& writers = jt_writers();
    JtkRegion* region = writers.create_region_from_faces
                            ? writers.create_region_from_faces(entries, colour, colour_system, faces.data(),
                                                               (int)faces.size(), part_id)
                            : nullptr;
    // The one-face solids stay as they are unless their faces now live in the region.
    if (!region) return 0;
    // From here the faces belong to the region, so the one-face solids are retired to keep them
    // from being taken again.
    for (int solid : solids) entries[solid].he_id = -1;
    print_info_msg("Regrouped faces for original (invalid solid) %d (number of faces %d)\n", invalid_id,
                   (int)faces.size());
    if (brep) brep->addRegion(region);
    return 1;
}

// The detail lists the solid as a live B-rep member.
static bool detail_has_solid_member(gco_data* entries, int detail_id, int solid)
{
    const detail* record = static_cast<const detail*>(entries[detail_id].data);
    if (!record || !record->items) return false;
    for (int m = 0; m < record->num_ents; ++m)
        if (record->items[m] == solid && is_brep_solid(entries[solid])) return true;
    return false;
}

int put_invalid_solid_regions(gco_data* entries, int count, int detail_id, JtkBrep* brep, int part_id)
{
    if (invalid_table.empty()) return 0;
    int added = 0;
    // Each step skips the id, the count and the n replacements. With 12, 3, 40, 41, 42, 15, 1, 50
    // the walk visits positions 0 and 5 and ends at 8.
    for (size_t at = 0; at + 1 < invalid_table.size(); at += (size_t)invalid_table[at + 1] + 2) {
        int invalid_id = invalid_table[at];
        if (invalid_id < 0) continue;
        const gco_data& entry = entries[invalid_id];
        bool dead_brep = entry.he_id == -1 && entry.header &&
                         (entry.header->type == GCO_BREP_CLOSED || entry.header->type == GCO_BREP_OPEN);
        bool take;
        // A negative detail id selects the pass over the whole model, which leaves marked solids
        // to the pass of their detail.
        if (detail_id < 0) {
            take = !is_marked_invalid_solid(invalid_id) && invalid_id < count && dead_brep;
        } else {
            // Only the first replacement is looked up in the detail and stands for the whole
            // group, so the replacements of one solid are expected to share a detail.
            int first = invalid_table[at + 1] > 0 ? invalid_table[at + 2] : -1;
            take = is_marked_invalid_solid(invalid_id) && dead_brep && first >= 0 &&
                   detail_has_solid_member(entries, detail_id, first);
        }
        if (take && regroup_invalid_solid_faces(entries, (int)at, brep, part_id)) added = 1;
    }
    return added;
}

// Gives the faces of the part's XT bodies their materials. Each face's he_id is traced through the
// solid table back to its face and solid entities, whose materials are then set on the face.
void addBodyMaterial(gco_block* block, JtkPart* part)
{
    if (!block || !part) return;
    bool has_material = false;
    // One material entity anywhere in the block is enough to go on; without any, the bodies are
    // not opened for editing.
    for (int k = 0; k < block->count && !has_material; ++k)
        has_material = block->items[k].header && block->items[k].header->type == GCO_MATERIAL;
    if (!has_material) {
        print_info_msg("No Materials, so skip addBodyMaterial\n");
        return;
    }
    if (!part->isOfType(JtkPART) || part->numXTBodies() == 0) return;
    if (part->prepareXTBodiesForEdit() != 1) {
        print_info_msg("Failed to generate XT Bodies For Editing \n");
        return;
    }
    for (int j = 0; j < part->numXTBodies(); ++j) {
        int error = 0;
        JtkBrep* body = part->getXTBodyTopology(j, &error);
        if (!body) {
            print_info_msg("Failed to retrieve added body %d error %d\n", j, error);
            continue;
        }
        // The solid's material is fetched once per body, from the first face that leads to one,
        // and reused for the remaining faces. Declaring these inside the loop keeps one body's
        // material from reaching the next.
        JtkMaterial* body_material = nullptr;
        int body_index = -1, body_plain = 0;
        for (int r = 0; r < body->numRegions(); ++r) {
            JtkRegion* region = body->getRegion(r);
            for (int s = 0; region && s < region->numShells(); ++s) {
                JtkShell* shell = region->getShell(s);
                for (int f = 0; shell && f < shell->numFaces(); ++f) {
                    JtkFace* face = shell->getFace(f);
                    if (!face) continue;
                    int he_id = face->getId();
                    JtkMaterial* face_material = nullptr;
                    int face_index = -1, face_id = -1, solid_id = -1;
                    if (he_id >= 0 && find_face_in_solid_table(block, he_id, &face_id, &solid_id)) {
                        int face_plain = create_entity_material_zir(block->items, face_id, &face_material, 0, &face_index);
                        if (!body_material)
                            body_plain = create_entity_material_zir(block->items, solid_id, &body_material, 0, &body_index);
                        // When the call returned 1 for the face and 0 for the solid, the solid's
                        // material takes precedence. The face's is dropped so that the second
                        // branch below applies. The solid's material must therefore be fetched
                        // before this test.
                        if (face_plain == 1 && body_plain == 0 && body_material) face_material = nullptr;
                    }
                    // The face's own material comes first, then the body's. A face not found in
                    // the table can still get the body material if an earlier face supplied it;
                    // with neither, the face is left as it is.
                    if (face_material) {
                        print_debug_msg("Adding Face Material id %d to Face %d : he_id %d region %d shell %d dacade %d \n",
                                        face_index, face_id, he_id, r, s, f);
                        face->setMaterial(face_material);
                    } else if (body_material) {
                        print_debug_msg("Adding Body Material id %d to Face %d : he_id %d region %d shell %d dacade %d\n",
                                        body_index, face_id, he_id, r, s, f);
                        face->setMaterial(body_material);
                    }
                }
            }
        }
    }
}
