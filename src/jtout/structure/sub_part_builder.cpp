// The sub-part builder and the placement of each entity by the collapse mode.
#include "jtout/structure/sub_part_builder.h"

#include "jtout/geometry/jt_brep_writer.h"
#include "jtout/structure/geometry_writers.h"
#include "jtout/structure/invalid_solids.h"
#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/jt_properties.h"
#include "jtout/structure/part_script.h"
#include "jtout/structure/property_text.h"
#include "jtout/structure/reuse_parts.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/colours.h"
#include "model/curve_records.h"
#include "model/drawing_records.h"
#include "model/entity_header.h"
#include "model/file_utils.h"
#include "model/gco_alloc.h"
#include "model/generic_containers.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_shape.h"
#include "platform/jtk/jtk_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Turns the entities of a block or a detail into JT parts, either inside one main part or as
// separate sub-parts. A put method resets the builder, then walks the entries, and for each one
// writeEntity returns a category that placeEntity acts on at once. The two steps share results
// through members such as shared_region, wire_part and point_set, so the calls must stay paired
// and in that order. collapse_hierarchy chooses where geometry goes and brep_mode chooses XT
// bodies or JT regions. Call init before a put method, because it supplies the main part and the
// names of the sub-parts.
int sub_part_written = 0;
// Set to 1 by putLeafGeometry when the reuse check answers 1. From then on a leaf without geometry
// in mode -1 or 1 still enters its main part in the table, even when assembly_only is on.
int reuse_flag = 0;

// The TAG text of the entity last asked for; grows to hold any TAG.
static std::vector<char> tag_text;

enum { KEY_REFASSYNAME = 21002 };

// Modes 0 and 4 put geometry into sub-parts of its own. They differ only for open solids and free
// surfaces: mode 0 makes parts for each entity, mode 4 gathers all of a kind into one part. The
// other modes write into the main part, and mode 3 does so through one shared region.
static bool separate_mode()
{
    return collapse_hierarchy == 0 || collapse_hierarchy == 4;
}

// Tests two inclusive ranges of type codes, so it depends on the order of the GCO_ constants. A
// new code placed between the ends of a range would count as a free surface. It is also handed to
// groupedEntities as the type filter.
static bool is_free_surface(int type)
{
    return (type >= GCO_PSURFACE && type <= GCO_RSURFACE) || (type >= GCO_CYLINDER && type <= GCO_TORUS);
}

// Filter 1 passes entries marked 'y', filter 2 those marked 'n', and any other value passes
// everything. putLeafGeometry uses 0 and so writes visible and hidden members alike.
static bool passes_visibility(const entity_header* header, int visibility)
{
    if (visibility == 1) return header->visible == 'y';
    if (visibility == 2) return header->visible == 'n';
    return true;
}

// The six names have to start null because init calls release before it sets anything, and release
// hands each of them to free.
SubPartBuilder::SubPartBuilder()
    : parent_ref(nullptr), wire_part(nullptr), point_part(nullptr), main_part(nullptr), solid_part(nullptr),
      face_part(nullptr), surface_part(nullptr), shared_region(nullptr), solid_region(nullptr), face_region(nullptr),
      surface_region(nullptr), main_brep(nullptr), solid_brep(nullptr), face_brep(nullptr), surface_brep(nullptr),
      point_set(nullptr), cylinder_set(nullptr), main_part_id(0), face_part_done(0), surface_part_done(0),
      curves_done(0), points_done(0), main_written(0), drawing_saved(0), shared_region_used(0), single_part(0),
      builder_mode(0), detail_id(-1), member_count(0), solid_count(0), face_count(0), surface_count(0),
      skin_count(0), part_table(nullptr), part_names(nullptr), block_ref(nullptr), block_entries(nullptr),
      wire_name(nullptr), point_name(nullptr), solid_name(nullptr), face_name(nullptr), skin_name(nullptr),
      surface_name(nullptr), missing_writer(0)
{
}

// Gives back only the six names. The parts, breps and regions are not touched here.
SubPartBuilder::~SubPartBuilder()
{
    release();
}

// The order matters: the old names are released first, and makeNames reads main_part, so the part
// has to be stored before it runs. A null part is accepted and gives the id 0 and names made of
// the suffix alone. single_part is cleared here but not in reset, so a value set after init holds
// through the put calls that follow.
void SubPartBuilder::init(JtkHierarchy** parent, JtkPart* part, JtkBrep* brep)
{
    release();
    parent_ref = parent;
    main_part = part;
    main_brep = brep;
    wire_part = point_part = solid_part = face_part = surface_part = nullptr;
    shared_region = solid_region = face_region = surface_region = nullptr;
    solid_brep = face_brep = surface_brep = nullptr;
    point_set = nullptr;
    cylinder_set = nullptr;
    single_part = 0;
    builder_mode = 0;
    reset();
    makeNames();
    main_part_id = part ? part->getId() : 0;
}

// Each name is set to null after it is freed, so init and the destructor can both call this
// without freeing a name twice.
void SubPartBuilder::release()
{
    char** names[] = {&wire_name, &point_name, &solid_name, &face_name, &skin_name, &surface_name};
    for (char** name : names) {
        std::free(*name);
        *name = nullptr;
    }
}

// Prepares for one block or detail. Every put method calls it first and only then sets
// builder_mode, block_ref, detail_id and the table, since a later call would wipe most of these.
// It also clears the global sub_part_written, which therefore tells only about the current block
// or detail. Parts, regions and names stay as they are.
void SubPartBuilder::reset()
{
    face_part_done = surface_part_done = curves_done = points_done = main_written = drawing_saved =
        shared_region_used = 0;
    detail_id = -1;
    member_count = 0;
    solid_count = face_count = surface_count = skin_count = 0;
    part_table = nullptr;
    part_names = nullptr;
    block_ref = nullptr;
    block_entries = nullptr;
    missing_writer = 0;
    sub_part_written = 0;
}

// Builds the base names of the sub-parts from the main part's name. For a main part "bolt_geom"
// the base is "bolt", so solids start with "bolt_SOL" and surfaces with "bolt_SUR". The strings
// are owned copies that release frees.
void SubPartBuilder::makeNames()
{
    std::string base;
    if (main_part) {
        JtkString name = main_part->getName();
        if (!name.isUTF8Encoded()) print_info_msg("Name of Part is NOT UTF8 encoded \n");
        base = name.str();
    }
    // Everything from the first "_geom" onwards is dropped, not just a suffix: "arm_geom_2"
    // becomes "arm". Without this the sub-parts would carry the main part's ending in the middle
    // of their names.
    size_t cut = base.find("_geom");
    if (cut != std::string::npos) base.resize(cut);
    wire_name = gco_strdup((base + "_wirefame").c_str());
    point_name = gco_strdup((base + "_point").c_str());
    solid_name = gco_strdup((base + "_SOL").c_str());
    face_name = gco_strdup((base + "_FAC").c_str());
    skin_name = gco_strdup((base + "_SKI").c_str());
    surface_name = gco_strdup((base + "_SUR").c_str());
}

// Returns the text of the first attribute named TAG, or null when there is none. The pointer leads
// into one static buffer that the next successful call overwrites, so use or copy the text before
// asking for another. The id is checked against zero but not against the block's count, so the
// caller has to pass a valid one.
const char* SubPartBuilder::getTagText(gco_data* entries, int gco_id)
{
    if (!entries || gco_id < 0 || !entries[gco_id].attributes) return nullptr;
    const attributes* list = entries[gco_id].attributes;
    for (int k = 0; k < list->count; ++k) {
        if (std::strcmp(list->items[k].name, "TAG") != 0) continue;
        // Room for the whole text whatever its length.
        tag_text.assign((size_t)attribute_text_length(entries, gco_id, k) + 10, '\0');
        format_attribute_value(entries, gco_id, k, tag_text.data());
        return tag_text.data();
    }
    return nullptr;
}

// Must run before the entries are walked, because in mode 3 writeEntity hands this region to each
// region writer as the target. In the other modes shared_region is filled entity by entity
// instead.
void SubPartBuilder::createSharedRegion()
{
    if (collapse_hierarchy == 3) shared_region = JtkEntityFactory::createRegion(-1);
}

// Common maker of all the sub-parts. The name is chosen in this order: the tag itself for ACIS
// input when tag_name allows it, then base plus "_geom" for a grouped part, then a numbered name.
// The new brep is returned through `brep`, or null when none is wanted. Null is returned, and
// error_count raised, when no part can be made.
JtkPart* SubPartBuilder::createSubPart(const char* base, int mtime, int geometry, const char* tag, int* counter,
                                       bool tag_name, bool with_brep, JtkBrep** brep)
{
    std::string name;
    if (acis_input && tag && tag_name) {
        name = tag;
    } else if (geometry) {
        name = std::string(base ? base : "") + "_geom";
    } else {
        // The counter keeps names apart when tags are missing or equal: with base "bolt_SOL" and
        // tag "A7" the first part is "bolt_SOL0[A7]", and a second one without a tag is
        // "bolt_SOL1[]". It advances only for this form of name and starts again at 0 after reset.
        name = std::string(base ? base : "") + std::to_string(*counter) + "[" + (tag ? tag : "") + "]";
        ++*counter;
    }
    *brep = with_brep ? JtkEntityFactory::createBrep(-1) : nullptr;
    JtkPart* part = JtkEntityFactory::createPart(JtkString(name), mtime);
    if (!part) {
        print_error_msg("ERROR : no JT part made for [%s]\n", name.c_str());
        ++error_count;
        return nullptr;
    }
    part->ref();
    part->setUnits(output_units_code);
    if (*brep) part->setBrep(*brep);
    // The XT unit is set on the factory, not on the part, so it is put in place here, before the
    // caller lets an XT writer add bodies to the new part.
    if (brep_mode == 2) JtkXTEntityFactory::setUnits(JtkMETERS);
    putSubPartProperties(part);
    return part;
}

// With brep_mode 2 the bodies go straight into the part as XT, so no JT brep is asked for and
// solid_brep becomes null. Callers therefore test solid_brep before adding a region.
JtkPart* SubPartBuilder::createSolidPart(const char* base, int mtime, int geometry, const char* tag)
{
    solid_part = createSubPart(base, mtime, geometry, tag, &solid_count, true, brep_mode != 2, &solid_brep);
    return solid_part;
}

// Replaces face_part and face_brep, which createSkinPart uses too. Finish and attach the previous
// face or skin part before calling either of them.
JtkPart* SubPartBuilder::createFacePart(const char* base, int mtime, int geometry, const char* tag)
{
    face_part = createSubPart(base, mtime, geometry, tag, &face_count, true, true, &face_brep);
    return face_part;
}

// Differs from createFacePart only in its counter, so faces and skins are numbered apart, each
// from 0.
JtkPart* SubPartBuilder::createSkinPart(const char* base, int mtime, int geometry, const char* tag)
{
    face_part = createSubPart(base, mtime, geometry, tag, &skin_count, true, true, &face_brep);
    return face_part;
}

// Passes false for tag_name, so a surface part gets a built name even with ACIS input, where a
// solid or face part would take the tag as its whole name.
JtkPart* SubPartBuilder::createSurfacePart(const char* base, int mtime, int geometry, const char* tag)
{
    surface_part = createSubPart(base, mtime, geometry, tag, &surface_count, false, true, &surface_brep);
    return surface_part;
}

// A sub-part of a detail takes over the detail's attributes, and nothing is put when the detail
// has none. In block mode detail_id is -1, so the properties writer is called without an entity.
// detail_id and block_ref have to be set before any sub-part is made.
void SubPartBuilder::putSubPartProperties(JtkPart* part)
{
    if (detail_id >= 0 && block_ref) {
        if (block_ref->items[detail_id].attributes) put_entity_properties_zir(block_ref, detail_id, part);
    } else {
        put_entity_properties_zir(nullptr, 0, part);
    }
}

// Delivers a finished sub-part. A leaf with a table gets it as a table node, and otherwise it
// becomes a child of the parent node. Setting sub_part_written matters later: in modes 0 and 4
// putLeafGeometry leaves out an empty main part when a sub-part exists. The message is printed
// only on the table path.
void SubPartBuilder::attachSubPart(JtkPart* part, const char* message)
{
    if (!part) return;
    sub_part_written = 1;
    if (builder_mode == BUILDER_LEAF && part_table) {
        // The node and its name are added together so that the table and the name list stay in
        // step, position by position.
        part_table->addNode(part);
        JtkString name = part->getName();
        if (!name.isUTF8Encoded()) print_info_msg("%s", message);
        if (part_names) part_names->addTo(name.getString());
    } else if (parent_ref && *parent_ref) {
        (*parent_ref)->addChild(part);
    }
}

// The range test comes first because member ids are used as indexes. A negative he_id or a missing
// header marks an entry that must not be read further. Needs block_ref to be set.
bool SubPartBuilder::isLiveMember(int gco_id) const
{
    return gco_id >= 0 && gco_id < block_ref->count && block_ref->items[gco_id].he_id >= 0 &&
           block_ref->items[gco_id].header;
}

// ---- writeEntity ------------------------------------------------------------------------

int SubPartBuilder::writeEntity(gco_block* block, int id)
{
    // An id outside the block, and just below an entry that is not live, give PLACE_WRITTEN.
    // placeEntity has no case for that category, so such entries are passed over silently.
    if (!block || id < 0 || id >= block->count) return PLACE_WRITTEN;
    gco_data* entries = block->items;
    if (entries[id].he_id < 0 || !entries[id].header) return PLACE_WRITTEN;
    int type = entries[id].header->type;
    if (type < 1 || type > 47) return PLACE_UNSUPPORTED;
    const jt_geometry_writers& w = jt_writers();
    // In the separate modes solids, surfaces and facetted solids are only classified here, and
    // placeEntity writes them into their sub-parts. In the other modes they are written here and
    // placeEntity just records or attaches the result. Curves, points and cylinder sets are built
    // here in either case.
    bool separate = separate_mode();
    bool collapse_to_part = collapse_hierarchy == 3;
    int failure = 0;
    // In collapse mode 3 every region writer adds to the one shared region; in the other
    // main-part modes each entity makes a new region, kept in shared_region for placeEntity.
    JtkRegion* target = collapse_to_part ? shared_region : nullptr;
    // A null result is stored as well. If it were skipped, shared_region would still hold the
    // previous entity's region and placeEntity would add that one to the main brep a second time.
    auto keep_region = [&](JtkRegion* region) {
        if (!collapse_to_part) shared_region = region;
    };

    switch (type) {
    case GCO_BREP_CLOSED:
        if (!separate) {
            // XT writers put the body straight into the part and return no region, so
            // shared_region is left alone. addSharedRegion likewise does nothing in brep_mode 2.
            if (brep_mode == 2) {
                if (w.brep_to_xt) w.brep_to_xt(entries, id, &failure, main_part, main_part_id);
                else noteMissing();
            } else {
                if (w.brep_to_jt) keep_region(w.brep_to_jt(entries, id, &failure, verbose, target, main_part_id));
                else { keep_region(nullptr); noteMissing(); }
            }
        }
        return PLACE_SOLID;
    case GCO_BREP_OPEN:
        if (!separate) {
            if (brep_mode == 2) {
                if (w.opensol_to_xt) w.opensol_to_xt(entries, id, &failure, main_part);
                else noteMissing();
                if (w.map_solid_he_ids_to_part) w.map_solid_he_ids_to_part(entries, id, main_part_id);
            } else {
                if (w.brep_to_jt) keep_region(w.brep_to_jt(entries, id, &failure, verbose, target, main_part_id));
                else { keep_region(nullptr); noteMissing(); }
            }
        }
        return PLACE_OPEN_SOLID;
    case GCO_PSOL: {
        const psol* record = static_cast<const psol*>(entries[id].data);
        // Primitives of these two kinds become a cylinder set when the option is on. The set is
        // made before the separate test because both destinations use it: placeEntity adds it to a
        // sub-part or to the main part. A primitive without a record goes the ordinary way.
        if (primitives && record && (record->prim_type == 3 || record->prim_type == 4)) {
            cylinder_set = w.create_cylinder_set ? w.create_cylinder_set(entries, id) : nullptr;
            if (!w.create_cylinder_set) noteMissing();
            return PLACE_CYLINDER_SET;
        }
        if (!separate) {
            if (brep_mode == 2) {
                if (w.primsol_to_xt) w.primsol_to_xt(entries, id, &failure, main_part);
                else noteMissing();
            } else {
                if (w.primsol_to_jt) keep_region(w.primsol_to_jt(entries, id, &failure, verbose, target, main_part_id));
                else { keep_region(nullptr); noteMissing(); }
            }
        }
        return PLACE_PRIMITIVE;
    }
    case GCO_FSOL:
    case GCO_FSOL2:
        // Facetted solids are written into the part itself, with no region and no difference
        // between the brep modes.
        if (!separate) {
            auto writer = type == GCO_FSOL ? w.fsol_to_jt : w.fsol2_to_jt;
            if (writer) writer(entries, id, &failure, main_part);
            else noteMissing();
        }
        return type == GCO_FSOL ? PLACE_FSOL : PLACE_FSOL2;
    case GCO_CONIC:
    case GCO_STRING:
    case GCO_PCURVE: {
        // The first curve met triggers one write for the whole detail or block, as the writers
        // receive the detail or the entry count and not this id. Later curves return
        // PLACE_HANDLED, which placeEntity ignores. Without the flag the same curves would be
        // written once for each curve entity.
        if (curves_done) return PLACE_HANDLED;
        curves_done = 1;
        // The detail index -1 tells the curve writers to take the block's entries instead of one
        // detail's members.
        int detail = builder_mode == BUILDER_BLOCK ? -1 : detail_id;
        if (separate) {
            if (builder_mode == BUILDER_BLOCK) {
                wire_part = w.create_part_for_wireframe ? w.create_part_for_wireframe(entries, block->count, wire_name, &failure) : nullptr;
                if (!w.create_part_for_wireframe) noteMissing();
            } else {
                wire_part = w.create_part_for_curve ? w.create_part_for_curve(entries, detail_id, wire_name, &failure) : nullptr;
                if (!w.create_part_for_curve) noteMissing();
            }
        } else if (brep_wire) {
            if (w.add_curves_as_wires) w.add_curves_as_wires(entries, detail, block->count, &failure, main_brep);
            else noteMissing();
        } else {
            if (w.add_curves_as_line_strips) w.add_curves_as_line_strips(entries, detail, block->count, &failure, main_part);
            else noteMissing();
        }
        return PLACE_CURVES;
    }
    case GCO_POINT:
        // Works like the curves: the first point handles the whole detail or block and the rest
        // are skipped.
        if (points_done) return PLACE_HANDLED;
        points_done = 1;
        if (separate && builder_mode != BUILDER_BLOCK) {
            point_part = w.create_part_for_points ? w.create_part_for_points(entries, detail_id, point_name, &failure) : nullptr;
            if (!w.create_part_for_points) noteMissing();
        } else if (separate) {
            point_set = w.create_point_set_of_block ? w.create_point_set_of_block(entries, block->count, &failure) : nullptr;
            if (!point_set) {
                // Without a point set there is nothing to put into a point part.
                if (!w.create_point_set_of_block) noteMissing();
                return PLACE_POINTS;
            }
            // The block writer returns only a point set, so the part around it is made by hand
            // here. It needs the same reference, units and properties that createSubPart gives to
            // the other sub-parts.
            point_part = JtkEntityFactory::createPart(JtkString(point_name), 0);
            if (point_part) {
                point_part->ref();
                point_part->setUnits(output_units_code);
                // Points go out either as reference points in PMI or as a shape, not as both. In
                // the main-part modes placeEntity makes the same choice.
                if (create_point_as_ref_point) {
                    if (w.put_point_set_ref_points_pmi) w.put_point_set_ref_points_pmi(point_part, point_set, block);
                    else noteMissing();
                } else {
                    point_part->addPolyShape(point_set);
                }
                if (brep_mode == 2) JtkXTEntityFactory::setUnits(JtkMETERS);
                putSubPartProperties(point_part);
            }
        } else {
            if (builder_mode == BUILDER_BLOCK) {
                point_set = w.create_point_set_of_block ? w.create_point_set_of_block(entries, block->count, &failure) : nullptr;
                if (!w.create_point_set_of_block) noteMissing();
                // The spheres are appended to this block, and the block walk reads the count again
                // for each entry, so the running pass reaches them too. The call can enlarge the
                // block, so don't use `entries` after it.
                if (create_point_sphere) create_point_spheres(block, block->count, 0);
            } else {
                point_set = w.create_point_set_of_entity ? w.create_point_set_of_entity(entries, detail_id) : nullptr;
                if (!w.create_point_set_of_entity) noteMissing();
            }
        }
        return PLACE_POINTS;
    case GCO_DRAWING: {
        const drawing* record = static_cast<const drawing*>(entries[id].data);
        // No geometry is written for a drawing. When a file with the recorded name exists it is
        // reported, and drawing_saved makes putBlockGeometry return 2 instead of 1.
        if (record && record->name && record->name[0] && file_exists(record->name)) {
            std::printf("  Drawing File saved: %s\n", record->name);
            drawing_saved = 1;
        }
        return PLACE_WRITTEN;
    }
    case GCO_ESPACE:
    case GCO_DIMENSION2:
    case GCO_VIEW_3D: {
        // PMI goes to the parent node when there is one, except for a leaf or a single part, where
        // the main part takes it.
        JtkHierarchy* node = (builder_mode != BUILDER_LEAF && !single_part && parent_ref) ? *parent_ref : main_part;
        if (type == GCO_VIEW_3D) {
            if (w.put_view_3d_model_view) w.put_view_3d_model_view(node, entries, id);
            else noteMissing();
        } else if (w.put_pmi_entity) {
            // In a single part the PMI sits on the main part, so a successful write has to mark
            // that part as written. Otherwise a part that holds PMI but no geometry would not be
            // added to its parent.
            if (w.put_pmi_entity(node, block, id) == 0 && single_part) main_written = 1;
        } else {
            noteMissing();
        }
        return PLACE_WRITTEN;
    }
    // A ditto is only classified. placeEntity has no case for it, so no geometry comes from it
    // here.
    case GCO_DITTO:
        return PLACE_DITTO;
    default:
        if (is_free_surface(type)) {
            if (!separate) {
                if (brep_mode == 2) {
                    if (w.surface_to_xt) w.surface_to_xt(entries, id, &failure, main_part);
                    else noteMissing();
                } else {
                    if (w.surface_to_jt) keep_region(w.surface_to_jt(entries, id, &failure, target, main_part_id));
                    else { keep_region(nullptr); noteMissing(); }
                }
            }
            return PLACE_SURFACE;
        }
        return PLACE_UNSUPPORTED;
    }
}

// ---- placeEntity ------------------------------------------------------------------------

void SubPartBuilder::addSharedRegion()
{
    // Adds the region last kept by writeEntity, or in mode 3 the common one. A writer that
    // returned null leaves nothing to add.
    if (brep_mode != 2 && shared_region && main_brep) main_brep->addRegion(shared_region);
}

// Acts on the category that writeEntity returned for the same entity. Call it straight after
// writeEntity, because the region, part or set it uses is whatever that call left in the members.
// The result is 0 in all cases, and failures of the sub-part writers are not passed on.
int SubPartBuilder::placeEntity(int category, gco_block* block, int id, int mtime)
{
    if (!block) return 0;
    gco_data* entries = block->items;
    int mode = collapse_hierarchy;
    bool separate = separate_mode();
    bool to_part = mode == 3;
    switch (category) {
    case PLACE_UNSUPPORTED: {
        // The id is checked again because it is used here just to find a type for the message.
        // GCO_DESIGN entries are skipped without a message.
        int type = (id >= 0 && id < block->count && entries[id].header) ? entries[id].header->type : 0;
        if (type != GCO_DESIGN) {
            print_debug_msg("GCO Entity %d type ", id);
            if (debug_on) print_gco_type_name(id >= 0 && id < block->count ? &entries[id] : nullptr);
            print_continue_msg(" currently not supported\n");
        }
        break;
    }
    case PLACE_SOLID:
    case PLACE_PRIMITIVE:
        if (separate) {
            if (category == PLACE_SOLID) putSolidSubPart(entries, id, mtime);
            else putPrimitiveSubPart(entries, id, mtime);
        } else if (to_part) {
            // Only noted here. The put method adds the shared region once after the walk, since
            // adding it for each entity would put the same region into the brep many times.
            shared_region_used = 1;
        } else {
            main_written = 1;
            addSharedRegion();
        }
        break;
    case PLACE_CYLINDER_SET:
        if (separate) {
            putCylinderSetSubPart(entries, id, mtime);
        } else {
            if (cylinder_set && main_part) main_part->addPolyShape(cylinder_set);
            main_written = 1;
        }
        break;
    case PLACE_SURFACE:
    case PLACE_OPEN_SOLID:
        if (mode == 0) {
            if (category == PLACE_SURFACE) putSurfaceSubPart(entries, id, mtime);
            else putOpenSolidSubParts(entries, id, mtime);
        } else if (mode == 4) {
            // The first surface or open solid that arrives writes all of its kind into one part.
            // The later ones return at once through the done flags.
            if (category == PLACE_SURFACE) putGroupedSurfacePart(entries, mtime);
            else putGroupedFacePart(entries, mtime);
        } else if (to_part) {
            shared_region_used = 1;
        } else {
            main_written = 1;
            addSharedRegion();
        }
        break;
    case PLACE_FSOL:
    case PLACE_FSOL2:
        if (separate) putFacettedSubPart(entries, id, mtime);
        else main_written = 1;
        break;
    case PLACE_CURVES:
        if (separate) {
            // wire_part can be null when no curve writer is present or no part was made, and then
            // nothing is attached.
            if (wire_part) attachSubPart(wire_part, "Name of WF Part is NOT UTF8 encoded \n");
        } else {
            main_written = 1;
        }
        break;
    case PLACE_POINTS:
        if (separate) {
            if (point_part) attachSubPart(point_part, "Name of Point Part is NOT UTF8 encoded \n");
        } else {
            main_written = 1;
            if (create_point_as_ref_point) {
                const jt_geometry_writers& w = jt_writers();
                if (w.put_point_set_ref_points_pmi) w.put_point_set_ref_points_pmi(main_part, point_set, block);
                else noteMissing();
            } else if (point_set && main_part) {
                main_part->addPolyShape(point_set);
            }
        }
        break;
    default:
        break;
    }
    return 0;
}

// ---- sub-part writers -------------------------------------------------------------------

int SubPartBuilder::putSolidSubPart(gco_data* entries, int id, int mtime)
{
    // The steps are the pattern for the solid sub-parts: make the part, write the body or region,
    // attach. The part is attached even when the writer reports a failure, and that failure is
    // returned. The writer is given the main part's id, not the id of the new sub-part.
    const jt_geometry_writers& w = jt_writers();
    if (!createSolidPart(solid_name, mtime, 0, getTagText(entries, id))) return 1;
    int failure = 0;
    if (brep_mode == 2) {
        if (w.brep_to_xt) w.brep_to_xt(entries, id, &failure, solid_part, main_part_id);
        else noteMissing();
    } else {
        solid_region = w.brep_to_jt ? w.brep_to_jt(entries, id, &failure, verbose, nullptr, main_part_id) : nullptr;
        if (!w.brep_to_jt) noteMissing();
        if (solid_region && solid_brep) solid_brep->addRegion(solid_region);
    }
    attachSubPart(solid_part, "Name of Brep Solid Part is NOT UTF8 encoded \n");
    return failure;
}

int SubPartBuilder::putCylinderSetSubPart(gco_data* entries, int id, int mtime)
{
    if (!createSolidPart(solid_name, mtime, 0, getTagText(entries, id))) return 1;
    // The set was made by writeEntity just before. If it is null the part is still attached,
    // without a shape.
    if (cylinder_set) solid_part->addPolyShape(cylinder_set);
    attachSubPart(solid_part, "Name of Primitive Solid Part is NOT UTF8 encoded \n");
    return 0;
}

int SubPartBuilder::putPrimitiveSubPart(gco_data* entries, int id, int mtime)
{
    const jt_geometry_writers& w = jt_writers();
    if (!createSolidPart(solid_name, mtime, 0, getTagText(entries, id))) return 1;
    int failure = 0;
    if (brep_mode == 2) {
        if (w.primsol_to_xt) w.primsol_to_xt(entries, id, &failure, solid_part);
        else { noteMissing(); failure = 1; }
    } else {
        solid_region = w.primsol_to_jt ? w.primsol_to_jt(entries, id, &failure, verbose, nullptr, main_part_id) : nullptr;
        if (!w.primsol_to_jt) { noteMissing(); failure = 1; }
        if (solid_region && solid_brep) solid_brep->addRegion(solid_region);
    }
    attachSubPart(solid_part, "Name of Brep Solid Part is NOT UTF8 encoded \n");
    return failure;
}

int SubPartBuilder::putFacettedSubPart(gco_data* entries, int id, int mtime)
{
    const jt_geometry_writers& w = jt_writers();
    if (!createSolidPart(solid_name, mtime, 0, getTagText(entries, id))) return 1;
    int failure = 0;
    // The facets go into solid_part directly, so the brep made along with the part receives no
    // region here.
    auto writer = entries[id].header->type == GCO_FSOL ? w.fsol_to_jt : w.fsol2_to_jt;
    if (writer) writer(entries, id, &failure, solid_part);
    else noteMissing();
    attachSubPart(solid_part, "Name of Facetted Solid Part is NOT UTF8 encoded \n");
    return failure;
}

int SubPartBuilder::putSurfaceSubPart(gco_data* entries, int id, int mtime)
{
    const jt_geometry_writers& w = jt_writers();
    if (!createSurfacePart(surface_name, mtime, 0, getTagText(entries, id))) return 1;
    int failure = 0;
    if (brep_mode == 2) {
        if (w.surface_to_xt) {
            w.surface_to_xt(entries, id, &failure, surface_part);
            if (!failure) sub_part_written = 1;
        } else {
            noteMissing();
        }
    } else {
        surface_region = w.surface_to_jt ? w.surface_to_jt(entries, id, &failure, nullptr, main_part_id) : nullptr;
        if (!w.surface_to_jt) noteMissing();
        if (surface_region && surface_brep) surface_brep->addRegion(surface_region);
        sub_part_written = 1;
    }
    if (sub_part_written) {
        attachSubPart(surface_part, "Name of Face or Skin Part is NOT UTF8 encoded \n");
        surface_brep = nullptr;
    }
    return failure;
}

int SubPartBuilder::putOpenSolidSubParts(gco_data* entries, int id, int mtime)
{
    const jt_geometry_writers& w = jt_writers();
    const ::brep* record = static_cast<const ::brep*>(entries[id].data);
    if (!record) return 1;
    const char* message = "Name of Face or Skin Part is NOT UTF8 encoded \n";
    int total = 0;
    // Counts the faces of all shells, for the XT case where the whole solid becomes one part. Two
    // shells of one face each give 2 and so a skin part, while the JT case below makes two face
    // parts from the same solid.
    for (int s = 0; s < record->nshells; ++s) total += record->nfaces[s];
    int failure = 0;
    if (brep_mode == 2) {
        const char* tag = getTagText(entries, id);
        JtkPart* part = total == 1 ? createFacePart(face_name, mtime, 0, tag) : createSkinPart(skin_name, mtime, 0, tag);
        if (!part) return 1;
        if (w.opensol_to_xt) w.opensol_to_xt(entries, id, &failure, part);
        else { noteMissing(); failure = 1; }
        if (w.map_solid_he_ids_to_part) w.map_solid_he_ids_to_part(entries, id, main_part_id);
        // In the XT case the part is attached only after a write without failure, unlike the solid
        // sub-parts.
        if (!failure) attachSubPart(part, message);
        return failure;
    }
    int colour_system = 0, colour = -1;
    // Without a colour attribute the face writer gets system 0 and colour -1, whatever the failed
    // lookup left in the variables.
    if (get_colour_attribute(entries, id, &colour_system, &colour) != 0) {
        colour_system = 0;
        colour = -1;
    }
    // faceid lists the faces of all shells one after another, and `at` is where the current shell
    // starts. With nfaces {3, 2} shell 0 reads faceid[0] to [2] and shell 1 reads [3] and [4].
    int at = 0;
    for (int s = 0; s < record->nshells; ++s) {
        int n = record->nfaces[s];
        face_region = JtkEntityFactory::createRegion(-1);
        JtkShell* shell = JtkEntityFactory::createShell(-1);
        if (face_region && shell) face_region->addShell(shell);
        const char* tag = getTagText(entries, id);
        // Each shell gets a part of its own, named as a face when it has one face and as a skin
        // otherwise. This call also replaces face_brep, so the shell's region can be added to the
        // brep only after it.
        JtkPart* part = n == 1 ? createFacePart(face_name, mtime, 0, tag) : createSkinPart(skin_name, mtime, 0, tag);
        for (int f = 0; f < n; ++f) {
            int face_id = record->faceid[at + f];
            JtkFace* face = w.face_to_jt ? w.face_to_jt(entries, face_id, colour, colour_system, main_part_id, 0) : nullptr;
            if (!w.face_to_jt) noteMissing();
            if (face && shell) shell->addFace(face);
        }
        at += n;
        if (face_region && face_brep) face_brep->addRegion(face_region);
        if (part) attachSubPart(part, message);
    }
    return 0;
}

// Returns ids in block order or in the order of the detail's member list. The result is a separate
// vector, so callers can loop over it while writers change the block or the list. Only block mode
// asks for state 'n', as members of a detail are found through its list.
std::vector<int> SubPartBuilder::groupedEntities(bool (*wanted)(int type)) const
{
    // All live members of the detail (whatever the visibility filter), or the block's live
    // standalone entries in block mode.
    std::vector<int> ids;
    if (builder_mode == BUILDER_BLOCK) {
        for (int k = 0; k < block_ref->count; ++k)
            if (isLiveMember(k) && block_ref->items[k].header->state == 'n' && wanted(block_ref->items[k].header->type))
                ids.push_back(k);
        return ids;
    }
    const detail* record = static_cast<const detail*>(block_ref->items[detail_id].data);
    for (int m = 0; record && record->items && m < member_count; ++m) {
        int member = record->items[m];
        if (isLiveMember(member) && wanted(block_ref->items[member].header->type)) ids.push_back(member);
    }
    return ids;
}

// Writes all open solids into one part and one brep, with a region for each solid. As the
// visibility filter isn't applied, a single visible open solid brings the hidden ones along. The
// part name is the face name plus "_geom", for example "bolt_FAC_geom".
int SubPartBuilder::putGroupedFacePart(gco_data* entries, int mtime)
{
    if (face_part_done) return 0;
    // Set before the part is made, so a failed creation is not tried again for the next open
    // solid.
    face_part_done = 1;
    const jt_geometry_writers& w = jt_writers();
    if (!createFacePart(face_name, mtime, 1, nullptr)) return 1;
    bool written = false;
    auto write_one = [&](int solid) {
        int failure = 0;
        if (brep_mode == 2) {
            if (w.opensol_to_xt) w.opensol_to_xt(entries, solid, &failure, face_part);
            else noteMissing();
            if (w.map_solid_he_ids_to_part) w.map_solid_he_ids_to_part(entries, solid, main_part_id);
        } else {
            face_region = w.brep_to_jt ? w.brep_to_jt(entries, solid, &failure, verbose, nullptr, main_part_id) : nullptr;
            if (!w.brep_to_jt) noteMissing();
            if (face_region && face_brep) face_brep->addRegion(face_region);
        }
        written = true;
    };
    for (int solid : groupedEntities([](int type) { return type == GCO_BREP_OPEN; })) write_one(solid);
    if (written) attachSubPart(face_part, "Name of Face or Skin Part is NOT UTF8 encoded \n");
    return 0;
}

// Gathers the free surfaces in the way putGroupedFacePart gathers open solids, with one
// difference: in brep_mode 2 only a surface written without failure counts, and with none of those
// the part is not attached.
int SubPartBuilder::putGroupedSurfacePart(gco_data* entries, int mtime)
{
    if (surface_part_done) return 0;
    surface_part_done = 1;
    const jt_geometry_writers& w = jt_writers();
    if (!createSurfacePart(surface_name, mtime, 1, nullptr)) return 1;
    bool written = false;
    auto write_one = [&](int surface) {
        int failure = 0;
        if (brep_mode == 2) {
            if (w.surface_to_xt) {
                w.surface_to_xt(entries, surface, &failure, surface_part);
                if (!failure) written = true;
            } else {
                noteMissing();
            }
        } else {
            surface_region = w.surface_to_jt ? w.surface_to_jt(entries, surface, &failure, nullptr, main_part_id) : nullptr;
            if (!w.surface_to_jt) noteMissing();
            if (surface_region && surface_brep) surface_brep->addRegion(surface_region);
            written = true;
        }
    };
    for (int surface : groupedEntities(is_free_surface)) write_one(surface);
    if (written) attachSubPart(surface_part, "Name of Face or Skin Part is NOT UTF8 encoded \n");
    return 0;
}

// ---- drivers ----------------------------------------------------------------------------

void SubPartBuilder::placeEntries(int visibility, bool block_walk, int mtime)
{
    if (block_walk) {
        // The count is read again before each entry: entries appended in the pass are walked.
        for (int k = 0; k < block_ref->count; ++k) {
            const gco_data& entry = block_ref->items[k];
            if (entry.he_id < 0 || !entry.header) continue;
            // Only standalone entries in space 'm' with state 'n' are taken. Members of details
            // are left to the walk below, which finds them through the member list.
            if (entry.header->space_flag != 'm' || entry.header->state != 'n') continue;
            if (!passes_visibility(entry.header, visibility)) continue;
            // writeEntity runs to its end before placeEntity starts, as its result is the
            // argument. Both get the block and not an entry, so each reads block->items afresh if
            // an earlier write moved the entries.
            placeEntity(writeEntity(block_ref, k), block_ref, k, mtime);
        }
        return;
    }
    // member_count was fixed before the walk, so members added to the list meanwhile are not
    // visited. It is 0 when the detail has no record or list, which is what keeps the reads below
    // from using a null pointer.
    for (int m = 0; m < member_count; ++m) {
        // The member list may be reallocated by a writer: read it again for each member.
        const detail* record = static_cast<const detail*>(block_ref->items[detail_id].data);
        int member = record->items[m];
        if (!isLiveMember(member)) continue;
        if (!passes_visibility(block_ref->items[member].header, visibility)) continue;
        placeEntity(writeEntity(block_ref, member), block_ref, member, mtime);
    }
}

// Called once at the end of each put method, so many entities without a writer give one warning.
// The name is the node's, else the part's, else "NULL".
static void report_missing_writer(const SubPartBuilder& builder, JtkPart* part, const char* node_name)
{
    if (!builder.missingWriter()) return;
    std::string name = node_name ? node_name : (part ? part->getName().str() : std::string("NULL"));
    print_warn_msg("WARN - JT part [%s] written without geometry : no part geometry writer\n", name.c_str());
}

// Captures are optional: a missing writer is passed over without a warning, and so is a null node.
static void put_captures(JtkHierarchy* node, gco_data* entries)
{
    const jt_geometry_writers& w = jt_writers();
    if (w.put_captures_as_model_views && node) w.put_captures_as_model_views(node, entries);
}

// Writes the standalone entries of the block. Returns 0 for a null block, 2 when a drawing file
// was found and 1 otherwise, so the result doesn't tell whether geometry was written. `force`
// attaches the main part even when it is empty, to carry its attributes.
int SubPartBuilder::putBlockGeometry(gco_block* block, int mtime, int force, int visibility)
{
    if (!block) return 0;
    reset();
    builder_mode = BUILDER_BLOCK;
    block_ref = block;
    block_entries = block->items;
    createSharedRegion();
    // This step fills main_brep and has no place in brep_mode 2, where bodies go in as XT. The -1
    // stands for the whole block where the other put methods pass a detail.
    if (brep_mode != 2 && put_invalid_solid_regions(block->items, block->count, -1, main_brep, main_part_id))
        main_written = 1;
    placeEntries(visibility, true, mtime);
    // A single part carries the body colour and the captures itself. Otherwise the captures go to
    // the parent node.
    if (single_part) {
        if (body_colour) addBodyMaterial(block, main_part);
        put_captures(main_part, block->items);
    } else {
        put_captures(parent_ref ? *parent_ref : nullptr, block->items);
    }
    // In mode 3 this is the one point where the common region enters the main brep, after all
    // entities have added to it.
    if (shared_region_used) {
        main_written = 1;
        addSharedRegion();
    }
    if (force || main_written) {
        if (!main_written) print_info_msg("Forced JT write for attributes only \n");
        if (parent_ref && *parent_ref && main_part) (*parent_ref)->addChild(main_part);
    }
    report_missing_writer(*this, main_part, nullptr);
    return drawing_saved ? 2 : 1;
}

// Writes the members of one detail and adds the main part to the parent only if something went
// into it. A result of 0 doesn't mean that nothing was written, since in modes 0 and 4 sub-parts
// may already hang under the parent. `detail` has to be a valid index, as it is used unchecked.
int SubPartBuilder::putDetailGeometry(gco_block* block, int detail, int mtime, int visibility)
{
    if (!block) return 0;
    reset();
    builder_mode = BUILDER_DETAIL;
    block_ref = block;
    block_entries = block->items;
    createSharedRegion();
    detail_id = detail;
    const ::detail* record = static_cast<const ::detail*>(block->items[detail].data);
    member_count = record && record->items ? record->num_ents : 0;
    if (brep_mode != 2 && put_invalid_solid_regions(block->items, block->count, detail, main_brep, main_part_id))
        main_written = 1;
    placeEntries(visibility, false, mtime);
    put_captures(single_part ? main_part : (parent_ref ? *parent_ref : nullptr), block->items);
    if (shared_region_used) {
        main_written = 1;
        addSharedRegion();
    }
    report_missing_writer(*this, main_part, nullptr);
    if (!main_written) return 0;
    if (parent_ref && *parent_ref && main_part) (*parent_ref)->addChild(main_part);
    return 1;
}

// Writes one detail as a leaf. Its parts go into the given table, with their names beside them,
// instead of under the parent node. For a block that is not null the result is 1, whether or not
// geometry was written.
int SubPartBuilder::putLeafGeometry(gco_block* block, int detail, int mtime, const char* node_name,
                                    JtkPartTable* table, Generic_Char_List* names)
{
    if (!block) return 0;
    if (main_part && !main_part->getName().isUTF8Encoded()) print_info_msg("Name of Part is NOT UTF8 encoded \n");
    PutPartScript* script = PutPartScript::instance(0);
    if (script && script->isInitialised()) script->addNodeToScript(block->items, detail, node_name);
    reset();
    builder_mode = BUILDER_LEAF;
    block_ref = block;
    block_entries = block->items;
    ::detail* record = static_cast<::detail*>(block->items[detail].data);

    if (reuse_parts || (!create_part_lib && library_file)) {
        char* input = get_text_attribute_copy(block->items, detail, KEY_REFASSYNAME);
        // Answer 1 means the part is reused. The member count is then zeroed in the detail's own
        // record, so this has to happen before member_count is taken from it below: a detail of 5
        // members is walked as one of 0.
        if (ReusePartManager::instance()->check_part(input, node_name) == 1) {
            // Nothing of the detail is written, now or later in the run.
            if (record) record->num_ents = 0;
            reuse_flag = 1;
        }
        std::free(input);
    }
    createSharedRegion();
    detail_id = detail;
    member_count = record && record->items ? record->num_ents : 0;
    part_table = table;
    part_names = names;
    if (brep_mode != 2 && put_invalid_solid_regions(block->items, block->count, detail, main_brep, main_part_id))
        main_written = 1;

    const jt_geometry_writers& w = jt_writers();
    // A negative result means that nothing was imported, also when there is no such writer, and
    // the members are then written one by one. Any other result replaces that walk, so the bodies
    // don't go in twice.
    int imported = w.import_parasolid_part_bodies ? w.import_parasolid_part_bodies(block, detail, main_part) : -1;
    if (imported < 0) placeEntries(0, false, mtime);
    put_captures(main_part, block->items);
    if (shared_region_used) {
        main_written = 1;
        addSharedRegion();
    }

    // Decides whether the main part enters the table. With geometry it does. Without geometry it
    // does in modes -1 and 1 if assembly_only or reuse_flag is set. Failing that, and with
    // assembly_only off, it enters as an empty node unless mode 0 or 4 has already delivered a
    // sub-part. So mode 0 with one solid sub-part leaves it out, and mode 0 with nothing written
    // adds it.
    bool structure_only = assembly_only != 0;
    bool table_main = false;
    if (main_written) {
        table_main = true;
    } else if ((structure_only || reuse_flag) && main_part &&
               (collapse_hierarchy == -1 || collapse_hierarchy == 1)) {
        table_main = true;
    } else if (!structure_only) {
        table_main = !((collapse_hierarchy == 0 || collapse_hierarchy == 4) && sub_part_written == 1);
        if (table_main)
            print_info_msg("Adding Empty Geometry Node [%s], detail id = [%d]\n", node_name ? node_name : "NULL",
                           detail);
    }
    if (table_main && main_part && part_table) {
        part_table->addNode(main_part);
        if (part_names) part_names->addTo(main_part->getName().getString());
    }
    report_missing_writer(*this, main_part, node_name);
    return 1;
}

// ---- point spheres ----------------------------------------------------------------------

// Appends one sphere entity for the point `point_id` at the block's count. 0, or -1.
static int append_point_sphere(gco_block* block, int point_id, char state)
{
    // Needs a free entry at the block's count, which create_point_spheres provides beforehand.
    // There is no check of the capacity here.
    const point* p = static_cast<const point*>(block->items[point_id].data);
    if (!p) return -1;
    double centre[3] = {p->x, p->y, p->z};
    int he_id = block->items[point_id].he_id;
    int colour_system = 0, colour = 0;
    bool coloured = get_colour_attribute(block->items, point_id, &colour_system, &colour) == 0;
    sphere* record = create_sphere(3202, point_sphere_radius, centre);
    entity_header* header = create_entity_header(HEADER_CREATE_FIELDS, GCO_SPHERE, 33, 'm', 'y', 'y', state);
    // Both pieces are needed for an entry, so if one is missing the other is freed and the count
    // stays as it was.
    if (!record || !header) {
        free_sphere(&record);
        free_entity_header(&header);
        return -1;
    }
    int id = block->count;
    gco_data& entry = block->items[id];
    // The sphere takes over the he_id of its point, so the two entries share one.
    entry.he_id = he_id;
    entry.mark = -1;
    entry.header = header;
    entry.relations = nullptr;
    entry.attributes = nullptr;
    entry.data = record;
    // The count goes up once the entry is filled, and the colour follows because
    // add_colour_attribute works on a finished entry by its index.
    block->count = id + 1;
    if (coloured) add_colour_attribute(block->items, id, colour_system, colour);
    return 0;
}

// `index` has two meanings. With detail_flag 0 it is the number of entries to search, and
// otherwise it is the entry of the detail whose points are taken. The point ids are collected
// before anything is appended, so the new spheres don't disturb the search. Returns 0, also when
// there are no points, or -1. Spheres appended before a failure stay in the block.
int create_point_spheres(gco_block* block, int index, int detail_flag)
{
    if (!block) return -1;
    std::vector<int> points;
    if (detail_flag == 0) {
        for (int k = 0; k < index && k < block->count; ++k) {
            const gco_data& e = block->items[k];
            if (e.header && e.header->state == 'n' && e.he_id > 0 && e.header->type == GCO_POINT) points.push_back(k);
        }
    } else {
        if (index < 0 || index >= block->count || !block->items[index].data) return -1;
        const detail* record = static_cast<const detail*>(block->items[index].data);
        for (int m = 0; record->items && m < record->num_ents; ++m) {
            int member = record->items[m];
            if (member < 0 || member >= block->count) continue;
            const gco_data& e = block->items[member];
            if (e.header && e.he_id > 0 && e.header->type == GCO_POINT) points.push_back(member);
        }
    }
    if (points.empty()) return 0;
    // Room for every sphere first, so that no entry beyond the block's room is written.
    int free_entries = block->capacity - block->count;
    // Only the shortfall is requested: with capacity 100, count 98 and 5 points there are 2 free
    // entries, so the block grows by 3.
    if (free_entries < (int)points.size() &&
        increase_gco_block_size(block, (int)points.size() - free_entries) != 0)
        return -1;
    for (int point_id : points) {
        // Spheres for a detail get state 'g', and standalone ones get 'n', the state the block
        // walk looks for.
        if (append_point_sphere(block, point_id, detail_flag ? 'g' : 'n') != 0) return -1;
        if (detail_flag) {
            detail* record = static_cast<detail*>(block->items[index].data);
            // The list grows by one for each sphere. If realloc fails the old list is still valid
            // and still owned by the record, so record->items is replaced only after the null
            // test.
            int32_t* grown = static_cast<int32_t*>(std::realloc(record->items, sizeof(int32_t) * (record->num_ents + 1)));
            if (!grown) return -1;
            // The sphere was appended last, so its index is count - 1. With 3 members before, it
            // is stored at position 3 and num_ents becomes 4.
            grown[record->num_ents++] = block->count - 1;
            record->items = grown;
        }
    }
    return 0;
}
