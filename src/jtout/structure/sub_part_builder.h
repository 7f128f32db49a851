// The per-part builder that fills one JT part with the geometry of a detail (or of the whole
// block): it walks the entities, places each one by the collapse mode into the part itself,
// one shared region of it, or geometry sub-parts of its own kind ("_SOL", "_FAC", "_SKI",
// "_SUR", "_wirefame", "_point"), and decides which parts are hung under the parent node or
// handed back through the caller's part table.
#pragma once

#include "model/gco_block.h"

#include <vector>

class Generic_Char_List;
class JtkBrep;
class JtkCylinderSet;
class JtkHierarchy;
class JtkPart;
class JtkPartTable;
class JtkPointSet;
class JtkRegion;

// Placement categories of SubPartBuilder::writeEntity.
enum {
    PLACE_UNSUPPORTED = 0,
    PLACE_SOLID = 1,
    PLACE_CYLINDER_SET = 2,
    PLACE_PRIMITIVE = 3,
    PLACE_SURFACE = 4,
    PLACE_OPEN_SOLID = 5,
    PLACE_FSOL = 6,
    PLACE_FSOL2 = 7,
    PLACE_CURVES = 8,
    PLACE_POINTS = 9,
    PLACE_DITTO = 10,
    PLACE_HANDLED = 11,
    PLACE_WRITTEN = 12
};

// Builder modes: the whole block, a sub-assembly's own geometry, a leaf detail.
enum { BUILDER_BLOCK = 0, BUILDER_DETAIL = 1, BUILDER_LEAF = 2 };

// Set to 0 by every start or reset of a builder, to 1 whenever a sub-part (or the grouped
// wire or point part) is attached or tabled.
extern int sub_part_written;
// Starts with the structure-only setting of the run and is set for good by the first part
// whose JT file is reused.
extern int reuse_flag;

class SubPartBuilder {
public:
    SubPartBuilder();
    ~SubPartBuilder();
    SubPartBuilder(const SubPartBuilder&) = delete;
    SubPartBuilder& operator=(const SubPartBuilder&) = delete;

    void init(JtkHierarchy** parent, JtkPart* part, JtkBrep* brep);
    void release();
    void reset();
    void setSinglePart() { single_part = 1; }
    void clearSinglePart() { single_part = 0; }

    // Mode 0: 2 when a drawing file was found saved, else 1; 0 for a null block.
    int putBlockGeometry(gco_block* block, int mtime, int force, int visibility);
    // Mode 1: 1 when the main part received content and was added to the parent, else 0.
    int putDetailGeometry(gco_block* block, int detail, int mtime, int visibility);
    // Mode 2: 1 (0 for a null block).
    int putLeafGeometry(gco_block* block, int detail, int mtime, const char* node_name, JtkPartTable* table,
                        Generic_Char_List* names);

    int writeEntity(gco_block* block, int gco_id);
    int placeEntity(int category, gco_block* block, int gco_id, int mtime);

    JtkPart* createSolidPart(const char* base, int mtime, int geometry, const char* tag);
    JtkPart* createFacePart(const char* base, int mtime, int geometry, const char* tag);
    JtkPart* createSkinPart(const char* base, int mtime, int geometry, const char* tag);
    JtkPart* createSurfacePart(const char* base, int mtime, int geometry, const char* tag);
    void putSubPartProperties(JtkPart* part);
    void attachSubPart(JtkPart* part, const char* message);
    const char* getTagText(gco_data* entries, int gco_id);
    void createSharedRegion();

    // Read by the callers and tests.
    int mainWritten() const { return main_written; }
    const char* solidName() const { return solid_name; }
    const char* surfaceName() const { return surface_name; }
    // 1 when an entity of this pass needed a geometry writer that is not registered.
    int missingWriter() const { return missing_writer; }

private:
    int putSolidSubPart(gco_data* entries, int id, int mtime);
    int putCylinderSetSubPart(gco_data* entries, int id, int mtime);
    int putPrimitiveSubPart(gco_data* entries, int id, int mtime);
    int putFacettedSubPart(gco_data* entries, int id, int mtime);
    int putSurfaceSubPart(gco_data* entries, int id, int mtime);
    int putOpenSolidSubParts(gco_data* entries, int id, int mtime);
    int putGroupedFacePart(gco_data* entries, int mtime);
    int putGroupedSurfacePart(gco_data* entries, int mtime);
    JtkPart* createSubPart(const char* base, int mtime, int geometry, const char* tag, int* counter, bool tag_name,
                           bool with_brep, JtkBrep** brep);
    void makeNames();
    void placeEntries(int visibility, bool block_walk, int mtime);
    void addSharedRegion();
    bool isLiveMember(int gco_id) const;
    std::vector<int> groupedEntities(bool (*wanted)(int type)) const;
    void noteMissing() { missing_writer = 1; }

    JtkHierarchy** parent_ref;
    JtkPart* wire_part;
    JtkPart* point_part;
    JtkPart* main_part;
    JtkPart* solid_part;
    JtkPart* face_part;
    JtkPart* surface_part;
    JtkRegion* shared_region;
    JtkRegion* solid_region;
    JtkRegion* face_region;
    JtkRegion* surface_region;
    JtkBrep* main_brep;
    JtkBrep* solid_brep;
    JtkBrep* face_brep;
    JtkBrep* surface_brep;
    JtkPointSet* point_set;
    JtkCylinderSet* cylinder_set;
    int main_part_id;
    int face_part_done, surface_part_done, curves_done, points_done, main_written, drawing_saved,
        shared_region_used, single_part;
    int builder_mode;
    int detail_id;
    int member_count;
    int solid_count, face_count, surface_count, skin_count;
    JtkPartTable* part_table;
    Generic_Char_List* part_names;
    gco_block* block_ref;
    gco_data* block_entries;
    char* wire_name;
    char* point_name;
    char* solid_name;
    char* face_name;
    char* skin_name;
    char* surface_name;
    int missing_writer;
};

// Adds one sphere entity per point (see the placement rules): with detail_flag 0 for the
// block's standalone points below `index`, with 1 for the live points of detail `index`
// (appended to its members). The block is grown first, so it never writes past its room.
// 0, or -1 when the block cannot be grown (nothing is added then).
int create_point_spheres(gco_block* block, int index, int detail_flag);
