// Reshaping of the gco assembly structure before the JT node tree is written.
#include "jtout/structure/assembly_prep.h"
#include "blockops/detail_explosion.h"

#include "geom/eval/ranges/entity_extents.h"
#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/ref_sets.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/generic_containers.h"
#include "model/materials.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// Attribute that marks a solid whose faces were gathered from single-face open solids.
static const int attr_key_grouped_faces = 21117;
// Attribute key whose presence keeps a face's own colour when open solids are grouped.
static const int attr_key_face_material = 60010;
// View mode in which the view extents are computed from the geometry.
static const int view_mode_geometry = 2;
// In this mode view_calc_on uses the stored model extents, except for data of source system 60,
// where it switches to view_mode_geometry.
static const int view_mode_auto = 1;
// Source-system code of data whose views are always computed from the geometry.
static const int geometry_views_source_system = 60;

// An entry without a header reads as GCO_NONE, so a caller can compare types without testing the
// header first. The index itself is not checked.
static int type_of(gco_block* block, int gco_id)
{
    return block->items[gco_id].header ? (int)block->items[gco_id].header->type : (int)GCO_NONE;
}

// Groups and details both keep their members in a detail record, so this serves either type. The
// cast is unchecked: the caller must have tested the type, and must test the result where data may
// be null.
static detail* detail_of(gco_block* block, int gco_id)
{
    return static_cast<detail*>(block->items[gco_id].data);
}

// Depth-first walk of the details through their dittos: 1 marks a detail on the current path.
static int omit_dittos_below(gco_block* block, int detail_id, std::vector<char>* visit)
{
    (*visit)[detail_id] = 1;
    int omitted = 0;
    detail* members = detail_of(block, detail_id);
    for (int m = 0; m < members->num_ents; ++m) {
        int member = members->items[m];
        // Only dittos with a record can place a detail; other members, and dittos whose detail is
        // dead or has no record, end the walk on this branch.
        if (!is_live_entry(block, member) || type_of(block, member) != GCO_DITTO || !block->items[member].data) continue;
        int placed = static_cast<ditto*>(block->items[member].data)->detail_id;
        if (!is_live_entry(block, placed) || type_of(block, placed) != GCO_DETAIL || !block->items[placed].data) continue;
        // A mark of 1 means the placed detail is an ancestor on this path. If detail A places B
        // and B places A, the walk from A marks both 1, and the ditto in B is the one that closes
        // the loop.
        if ((*visit)[placed] == 1) {
            print_error_msg("ERROR : ditto %d places detail %d inside itself - omitted\n", member, placed);
            ++error_count;
            // Taking out only this ditto breaks the cycle; the detail it placed stays and can
            // still be placed from elsewhere.
            block->items[member].he_id = -1;
            ++omitted;
        } else if ((*visit)[placed] == 0) {
            omitted += omit_dittos_below(block, placed, visit);
        }
    }
    (*visit)[detail_id] = 2;
    // The mark 2, set on the line before, means finished rather than on the path, so a detail
    // placed by several parents keeps all those dittos and is walked only once.
    return omitted;
}

// Starts a walk at each live detail no earlier walk has reached, so cycles that hang under no
// top-level ditto are found too. Returns the number of dittos omitted.
int omit_self_placing_dittos(gco_block* block)
{
    // One mark per entry, all 0 for unvisited. The walks index it by gco id, so it must be as long
    // as the block.
    std::vector<char> visit(block->count > 0 ? block->count : 0, 0);
    int omitted = 0;
    for (int k = 0; k < block->count; ++k)
        if (visit[k] == 0 && is_live_entry(block, k) && type_of(block, k) == GCO_DETAIL && block->items[k].data)
            omitted += omit_dittos_below(block, k, &visit);
    return omitted;
}

// Leaves state 'n' only on the contents of the detail tagged export_part. Returns 1 when such a
// detail is placed by a ditto, else 0, in which case each entry that was 'n' has already become
// 'g'.
int mark_export_part(gco_block* block)
{
    gco_data* items = block->items;
    // The reset has to come before the search, since the loop below uses 'n' to mark the part's
    // own members.
    for (int k = 0; k < block->count; ++k)
        if (items[k].header && items[k].header->state == 'n') items[k].header->state = 'g';

    for (int k = 0; k < block->count; ++k) {
        if (!items[k].header || items[k].header->type != GCO_DITTO || !items[k].data) continue;
        int detail_id = static_cast<ditto*>(items[k].data)->detail_id;
        if (!is_live_entry(block, detail_id) || type_of(block, detail_id) != GCO_DETAIL || !items[detail_id].data) continue;
        // The tag is a heap copy that may be null, so it is compared first and then freed before
        // either way out of this step.
        char* tag = dup_tag_attribute(items, detail_id);
        bool match = tag && std::strcmp(tag, export_part) == 0;
        std::free(tag);
        if (!match) continue;
        detail* members = detail_of(block, detail_id);
        for (int m = 0; m < members->num_ents; ++m) {
            int member = members->items[m];
            if (member < 0 || member >= block->count || !items[member].header) continue;
            switch (type_of(block, member)) {
            case GCO_BREP_CLOSED: case GCO_BREP_OPEN: case GCO_FSOL: case GCO_FSOL2: case GCO_DIMENSION2:
            case GCO_VIEW_3D:
                items[member].header->state = 'n';
                break;
            case GCO_DITTO:
                items[member].header->state = 'n';
                print_info_msg("XXX Part with sub structure !!\n");
                break;
            // The group's own state is left as it is; its items are marked instead. The list is
            // tested in the loop condition because a group may have no record.
            case GCO_GROUP: {
                detail* group = detail_of(block, member);
                for (int g = 0; group && g < group->num_ents; ++g) {
                    int item = group->items[g];
                    if (item < 0 || item >= block->count || !items[item].header) continue;
                    int type = type_of(block, item);
                    if (type == GCO_BREP_CLOSED || type == GCO_BREP_OPEN || type == GCO_FSOL || type == GCO_FSOL2 ||
                        type == GCO_DIMENSION || type == GCO_VIEW_3D)
                        items[item].header->state = 'n';
                }
                break;
            }
            default:
                break;
            }
        }
        // The search ends at the first matching ditto. Further placements of the same detail would
        // only mark the same members again.
        return 1;
    }
    return 0;
}

// An open B-rep solid whose first shell holds exactly one face.
static bool is_single_face_open_solid(gco_block* block, int gco_id)
{
    // Ids come straight from member lists, so the range is tested before the entry is touched.
    if (gco_id < 0 || gco_id >= block->count || !block->items[gco_id].header) return false;
    if (block->items[gco_id].he_id == -1 || type_of(block, gco_id) != GCO_BREP_OPEN) return false;
    const brep* solid = static_cast<const brep*>(block->items[gco_id].data);
    // Just the first shell is counted: a solid with nfaces {1, 4} passes too, which is why
    // update_grouped_solid has to carry the faces of later shells along.
    return solid && solid->nshells > 0 && solid->nfaces && solid->nfaces[0] == 1 && solid->faceid;
}

// Gathering of single-face open solids into the first of them.
struct open_solid_group {
    // Face ids in the order their solids were added, so the target's own face comes first.
    Generic_UInt_List faces;
    int n_solids = 0;
    // Stays -1 until a solid has been added; the first one added becomes the target and survives
    // the grouping.
    int target = -1;
};

// Expects a solid that passed is_single_face_open_solid, because faceid[0] is read without a test.
// The first solid is kept as the target; each later one gives up its face and is taken out of the
// block.
static void add_open_solid(gco_block* block, int solid_id, open_solid_group* group)
{
    gco_data* items = block->items;
    brep* solid = static_cast<brep*>(items[solid_id].data);
    int face_id = solid->faceid[0];
    int position = -1;
    // A gathered face leaves its solid, so it takes over the solid's colour and material first,
    // unless it already has a colour or the attribute that protects its own.
    if (face_id >= 0 && face_id < block->count && find_attribute(items, face_id, ATTR_KEY_COLOUR, &position) != 0 &&
        find_attribute(items, face_id, attr_key_face_material, &position) != 0)
        copy_colour_material_attributes(items, solid_id, items, face_id);
    group->faces.addTo((unsigned int)face_id);
    ++group->n_solids;
    if (group->target < 0) {
        group->target = solid_id;
        return;
    }
    // With he_id -1 the solid no longer passes is_single_face_open_solid, so a solid listed in two
    // details is not gathered a second time.
    items[solid_id].he_id = -1;
    solid->nfaces[0] = 0;
    std::free(solid->faceid);
    solid->faceid = nullptr;
}

// The target's first shell takes the gathered faces (its other shells follow unchanged).
static void update_grouped_solid(gco_block* block, open_solid_group* group)
{
    // The new face list is the gathered faces followed by those of shells 1 and up. With nfaces
    // {1, 4} and 3 gathered faces, n_rest is 4, 7 ids are allocated, the 4 are copied from old
    // position 1 to new position 3, and nfaces becomes {3, 4}.
    brep* solid = static_cast<brep*>(block->items[group->target].data);
    int n_gathered = group->faces.getCount();
    int n_rest = 0;
    for (int s = 1; s < solid->nshells; ++s) n_rest += solid->nfaces[s];
    // The new list is allocated before the target is changed, so on failure the target keeps its
    // old faces and count.
    int32_t* faces = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (n_gathered + n_rest)));
    if (!faces) {
        print_error_msg("ERROR : no room to group the faces of solid %d\n", group->target);
        ++error_count;
        return;
    }
    for (int k = 0; k < n_gathered; ++k) faces[k] = (int32_t)group->faces.getItem(k);
    // The source offset is the old size of the first shell, so this copy must come before
    // nfaces[0] is overwritten and before the old list is freed.
    if (n_rest > 0) std::memcpy(faces + n_gathered, solid->faceid + solid->nfaces[0], sizeof(int32_t) * n_rest);
    std::free(solid->faceid);
    solid->faceid = faces;
    solid->nfaces[0] = n_gathered;
    // The grouped-faces mark is set only when sewing is off; with group_and_sew the solid stays
    // unmarked.
    if (group_and_sew) print_info_msg("Allow sewing on grouped solid %d\n", group->target);
    else add_int_attribute_k_u(block->items, group->target, attr_key_grouped_faces, "GROUPED_FACES", 1, ATTR_KNOWN);
}

// Merges across the whole block, but takes only solids in state 'n'. All of them go into one
// group, wherever they lie.
void group_standalone_open_solids(gco_block* block)
{
    if (block->count <= 0) return;
    open_solid_group group;
    for (int k = 0; k < block->count; ++k)
        if (block->items[k].header && block->items[k].header->state == 'n' && is_single_face_open_solid(block, k))
            add_open_solid(block, k, &group);
    print_debug_msg("open solids %d -> 1, with faces %d\n", group.n_solids, group.faces.getCount());
    // A lone solid is its own target and has nothing to take in, so it is left unchanged.
    if (group.faces.getCount() > 0 && group.n_solids > 1) {
        print_debug_msg("Updating solid %d\n", group.target);
        update_grouped_solid(block, &group);
    }
}

// Each group or detail gets a fresh open_solid_group, so faces are never merged across two member
// lists. The state of the solids does not matter here.
void group_open_solids_in_details(gco_block* block)
{
    for (int k = 0; k < block->count; ++k) {
        if (!block->items[k].header || !block->items[k].data) continue;
        int type = type_of(block, k);
        if (type != GCO_GROUP && type != GCO_DETAIL) continue;
        if (type == GCO_GROUP) print_info_msg("Group solids in Group Ent %d\n", k);
        detail* members = detail_of(block, k);
        open_solid_group group;
        for (int m = 0; m < members->num_ents; ++m)
            if (is_single_face_open_solid(block, members->items[m])) add_open_solid(block, members->items[m], &group);
        print_debug_msg("Detail %d open solids %d -> 1, with faces %d\n", k, group.n_solids, group.faces.getCount());
        if (group.target >= 0 && group.faces.getCount() > 1 && group.n_solids > 1) {
            print_info_msg("Single Solid Faces Grouped faces - %d\n", group.faces.getCount());
            update_grouped_solid(block, &group);
        }
    }
}

// The standalone pass runs first. Solids it absorbed have he_id -1 and its target then has more
// than one face, so the pass over details skips both.
void group_open_solids(gco_block* block)
{
    print_debug_msg("Open Solids Group Start ...\n");
    group_standalone_open_solids(block);
    group_open_solids_in_details(block);
    print_debug_msg("Open Solids Group End\n");
}

// Entries on the current path of a walk down groups, details and dittos. A GCO file may
// hold a cycle (a group among its own descendants); the walks stop there instead of
// recursing without end.
struct walk_path {
    // Ids from the root of the walk down to the current entry. Each push needs a matching pop on
    // the way back, or siblings would be taken for ancestors.
    std::vector<int> ids;
    bool holds(int id) const { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
};

static void hide_child_groups_below(gco_block* block, int group_id, walk_path* path)
{
    if (!is_live_entry(block, group_id) || !block->items[group_id].data) return;
    // Pushed before the members are read, so that a group listing itself is caught as well.
    path->ids.push_back(group_id);
    detail* members = detail_of(block, group_id);
    for (int m = 0; m < members->num_ents; ++m) {
        int member = members->items[m];
        // Only ancestors stop the walk. A group that sits under two different parents is visited
        // under each of them.
        if (path->holds(member) || !is_live_entry(block, member) || type_of(block, member) != GCO_GROUP) continue;
        print_info_msg("Hide Child Group %d parent %d\n", member, group_id);
        block->items[member].header->visible = 'n';
        hide_child_groups_below(block, member, path);
    }
    // Without this pop a group finished here would still count as an ancestor for its siblings.
    path->ids.pop_back();
}

// Only the groups below group_id are hidden; its own visible flag is not touched.
void hide_child_groups(gco_block* block, int group_id)
{
    walk_path path;
    hide_child_groups_below(block, group_id, &path);
}

// Adds the number of group levels below group_id to *depth, so the caller must set it to 0 first.
// Only the first live child group is followed at each level: if A holds B and C, and C holds D,
// the walk goes to B and the result is 1.
void group_depth(gco_block* block, int group_id, int* depth)
{
    walk_path path;
    for (int group = group_id; is_live_entry(block, group) && block->items[group].data && !path.holds(group);) {
        path.ids.push_back(group);
        detail* members = detail_of(block, group);
        int next = -1;
        for (int m = 0; m < members->num_ents && next < 0; ++m) {
            int member = members->items[m];
            if (member != group && is_live_entry(block, member) && type_of(block, member) == GCO_GROUP) next = member;
        }
        // Ends at a group without child groups or at one already on the path, in both cases
        // without counting another level.
        if (next < 0 || path.holds(next)) return;
        *depth += 1;
        group = next;
    }
}

// Moves the members of an entity into a new sub-group appended to the block (named with
// `tag` when given); the entity's member list becomes that group. The new group's id, or -1
// when the block cannot grow (reported).
static int add_dummy_group(gco_block* block, int entity_id, const char* tag)
{
    // Growing may move block->items, so pointers into it are taken only after this point.
    if (block->count >= block->capacity && increase_gco_block_size(block, 1) != 0) {
        print_error_msg("Increase block size failed\n");
        ++error_count;
        return -1;
    }
    detail* members = detail_of(block, entity_id);
    int id = block->count;
    gco_data& entry = block->items[id];
    detail* group = members->num_ents > 0 ? create_detail(GROUP_MEMBERS, members->num_ents, members->items)
                                          : create_detail(2);
    entity_header* header = create_entity_header(HEADER_CREATE_FIELDS, GCO_GROUP, 0, 'm', 'y', 'y', 'g');
    int32_t* single = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
    // All three allocations are checked before the entity or the count is changed, so a failure
    // leaves the structure as it was.
    if (!group || !header || !single) {
        free_detail(&group);
        free_entity_header(&header);
        std::free(single);
        print_error_msg("Increase block size failed\n");
        ++error_count;
        return -1;
    }
    entry.header = header;
    entry.data = group;
    // The entry becomes live under its own index, and the count goes up only once its header and
    // data are in place.
    entry.he_id = id;
    entry.mark = -1;
    block->count++;
    if (tag) add_tag_attribute(block->items, id, tag);
    single[0] = id;
    // The block may have moved: take the entity's record again.
    members = detail_of(block, entity_id);
    std::free(members->items);
    members->items = single;
    members->num_ents = 1;
    return id;
}

// Tells whether an entry can hold further structure: a live group, detail or ditto with a record.
// Other types, including solids, are no sub-structure to reference sets.
static bool is_live_compound(gco_block* block, int gco_id)
{
    if (!is_live_entry(block, gco_id) || !block->items[gco_id].data) return false;
    int type = type_of(block, gco_id);
    return type == GCO_GROUP || type == GCO_DETAIL || type == GCO_DITTO;
}

// Handles each listed group or detail in one of two ways. Without any compound member, all its
// members go into one new sub-group with the same tag. With compound members, its flat child
// groups get an extra level when a sibling is more than one level deep.
void add_reference_set_dummy_nodes(gco_block* block)
{
    if (!ref_set_hide_parts) {
        print_info_msg("RefSet Add-Dummy-Sub-Node - disabled \n");
        return;
    }
    RefSetManager* manager = RefSetManager::instance();
    // The count is fixed before the loop because new groups are appended with the tag of their
    // parent. If they were visited too, they would be listed as well and be wrapped again and
    // again.
    int n_entries = block->count;
    for (int k = 0; k < n_entries; ++k) {
        if (!is_live_entry(block, k) || !block->items[k].data) continue;
        int type = type_of(block, k);
        if (type != GCO_GROUP && type != GCO_DETAIL) continue;
        char* tag = dup_tag_attribute(block->items, k);
        if (!tag || !manager->isListed(tag)) {
            std::free(tag);
            continue;
        }
        detail* members = detail_of(block, k);
        // One live group, detail or ditto among the members is enough; the rest may be plain
        // geometry.
        bool holds_structure = false;
        for (int m = 0; m < members->num_ents; ++m)
            if (is_live_compound(block, members->items[m])) holds_structure = true;
        if (!holds_structure) {
            print_info_msg("RefSet Add-Dummy-Sub-Node to %s for ref sets to work \n", tag);
            add_dummy_group(block, k, tag);
            std::free(tag);
            continue;
        }
        std::free(tag);
        // Ids rather than pointers are kept, as add_dummy_group may move the entries while the
        // list is being worked through.
        std::vector<int> shallow;
        bool any_deep = false;
        for (int m = 0; m < members->num_ents; ++m) {
            int member = members->items[m];
            if (!is_live_entry(block, member) || type_of(block, member) != GCO_GROUP) continue;
            int depth = 0;
            group_depth(block, member, &depth);
            print_debug_msg("Node %d has depth %d\n", member, depth);
            // Depth 0 is a group with no child group, depth 2 one with a chain of two below it.
            // For members A (0) and B (2), A is wrapped and then has depth 1.
            if (depth == 0) shallow.push_back(member);
            if (depth > 1) any_deep = true;
        }
        // Both kinds must be present; if all groups are shallow, or none is, the structure is left
        // alone.
        if (shallow.empty() || !any_deep) continue;
        for (int member : shallow) {
            char* member_tag = dup_tag_attribute(block->items, member);
            print_info_msg("RefSet Add-Dummy-Sub-Node to %s for ref sets to work \n",
                           member_tag ? member_tag : "dummy_node_no_name");
            // An empty group has nothing to move down, so it gets no sub-group.
            if (detail_of(block, member)->num_ents > 0) add_dummy_group(block, member, member_tag);
            std::free(member_tag);
        }
    }
}

// Carries the hidden state from a ditto to the dittos inside the detail it places, and on down.
// The caller must pass a ditto that has a record, as it is read untested.
static void mark_visibility_below(gco_block* block, int ditto_id, int hidden, walk_path* path)
{
    gco_data* items = block->items;
    int detail_id = static_cast<ditto*>(items[ditto_id].data)->detail_id;
    if (!is_live_entry(block, detail_id) || type_of(block, detail_id) != GCO_DETAIL || !items[detail_id].data) return;
    // The path holds detail ids, not ditto ids, since a cycle shows as the same detail placed
    // again below itself.
    if (path->holds(detail_id)) return;
    path->ids.push_back(detail_id);
    detail* members = detail_of(block, detail_id);
    for (int m = 0; m < members->num_ents; ++m) {
        int member = members->items[m];
        if (member < 0 || !is_live_entry(block, member) || type_of(block, member) != GCO_DITTO || !items[member].data)
            continue;
        char* tag = dup_tag_attribute(items, member);
        // Hidden is inherited: a member ditto with visible 'y' still becomes 'n' below a hidden
        // one, while a visible parent leaves the member's own flag to decide.
        bool member_hidden = hidden || items[member].header->visible != 'y';
        if (member_hidden) {
            items[member].header->visible = 'n';
            if (tag) print_debug_msg("\tRefSet HIDDEN %s\n", tag);
            else print_debug_msg("\tRefSet HIDDEN %d (no name)\n", member);
        } else {
            if (tag) print_debug_msg("\tRefSet VISIBLE %s\n", tag);
            else print_debug_msg("\tRefSet VISIBLE %d (no name)\n", member);
        }
        std::free(tag);
        mark_visibility_below(block, member, member_hidden ? 1 : 0, path);
    }
    path->ids.pop_back();
}

// With a ditto id, only that ditto's contents are marked, using the `hidden` given. With -1, each
// ditto in state 'n' is a start and its own visible flag is used in place of `hidden`. The
// starting ditto's flag is not changed.
void mark_reference_set_visibility(gco_block* block, int ditto_id, int hidden)
{
    if (!ref_set_hidden) return;
    gco_data* items = block->items;
    walk_path path;
    if (ditto_id != -1) {
        if (is_live_entry(block, ditto_id) && type_of(block, ditto_id) == GCO_DITTO && items[ditto_id].data)
            mark_visibility_below(block, ditto_id, hidden, &path);
        return;
    }
    for (int k = 0; k < block->count; ++k)
        if (is_live_entry(block, k) && type_of(block, k) == GCO_DITTO && items[k].header->state == 'n' && items[k].data)
            mark_visibility_below(block, k, items[k].header->visible != 'y', &path);
}

// Changes just the type in the header; the brep record and its faces stay as they are.
void open_solids_to_closed(gco_block* block)
{
    print_info_msg("OPENSOL 2 BREP - allows better diagnostics - dev option only\n");
    for (int k = 0; k < block->count; ++k) {
        if (!block->items[k].header || block->items[k].header->type != GCO_BREP_OPEN) continue;
        block->items[k].header->type = GCO_BREP_CLOSED;
        print_info_msg("\tOPENSOL 2 BREP - %d converted\n", k);
    }
}

// View extents computed once per run from the geometry.
static double cached_view_extents[6];
// Belongs to the process, not to a block: once set, view_calc_on returns the same box for any
// block until reset_view_extents_cache is called.
static int view_extents_cached = 0;

void reset_view_extents_cache()
{
    view_extents_cached = 0;
}

// Fills six doubles, the minimum x, y, z and then the maximum x, y, z. The result is either the
// stored model_extents or, in geometry mode, a box computed once and then served from the cache.
void view_calc_on(gco_block* block, double* extents)
{
    if (block->source_system == geometry_views_source_system && view_calcs == view_mode_auto) {
        print_info_msg("view_calc_on - auto enabled for Catia6 data\n");
        // This changes the global setting, so the switch also holds for later calls with other
        // data.
        view_calcs = view_mode_geometry;
    }
    if (view_calcs != view_mode_geometry) {
        std::memcpy(extents, model_extents, sizeof(double) * 6);
        return;
    }
    print_info_msg("view_calc_on - calculate geom only extents\n");
    if (view_extents_cached) {
        std::memcpy(extents, cached_view_extents, sizeof(double) * 6);
        return;
    }
    // The box starts empty, so that a model anywhere in space gets its own extents.
    init_extents_empty(extents);
    // A rotation of nothing and a shift of nothing in twelve numbers; dittos at block level start
    // from it.
    static const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    gco_data* items = block->items;
    for (int k = 0; k < block->count; ++k) {
        if (!is_live_entry(block, k) || !items[k].data) continue;
        const entity_header* header = items[k].header;
        // Entries in state 'g' and those outside space 'm' do not count. Details have no case
        // below, so their geometry enters the box only where a ditto places them.
        if (header->state == 'g' || header->space_flag != 'm') continue;
        switch (header->type) {
        case GCO_POINT: add_point_extent(static_cast<const point*>(items[k].data), extents); break;
        case GCO_CONIC: add_conic_extent(static_cast<const conic*>(items[k].data), extents); break;
        case GCO_STRING: add_string_extent(static_cast<const string*>(items[k].data), extents); break;
        case GCO_PCURVE: add_pcurve_extent(static_cast<const pcurve*>(items[k].data), extents); break;
        case GCO_PSURFACE: add_psurface_extent(static_cast<const psurface*>(items[k].data), extents); break;
        case GCO_FACE: add_face_extent(items, k, extents); break;
        case GCO_BREP_CLOSED: case GCO_BREP_OPEN: add_brep_extent(items, k, extents); break;
        case GCO_FSOL: add_fsol_extent(items, k, extents); break;
        case GCO_FSOL2: add_fsol2_extent(items, k, extents); break;
        case GCO_DITTO: add_ditto_extent(items, k, identity, extents); break;
        default: break;
        }
    }
    // A minimum above the maximum means nothing was added to the empty box. A cube from -1 to 1 is
    // used then, so the caller gets a valid box.
    if (extents[0] > extents[3]) {
        for (int a = 0; a < 3; ++a) {
            extents[a] = -1.0;
            extents[3 + a] = 1.0;
        }
    }
    if (!view_extents_cached) {
        std::memcpy(cached_view_extents, extents, sizeof(double) * 6);
        view_extents_cached = 1;
    }
}

// Attribute naming the SET of an entry, and the SET of entries without one.
static const int attr_key_set = 11001;
// An entry without a SET attribute is collected only when a set of exactly this name is built.
static const char default_set_name[] = "detailSet";
// Entries the block grows by before SET pairs are added, and the pairs added per growth.
static const int set_block_growth = 2000;
// Each pair is a detail and a ditto, so 1000 pairs use up the 2000 entries of one growth.
static const int set_pairs_per_growth = 1000;
// Runs from 0 to 999 and wraps. It is shared by all blocks, so a new block may start in the middle
// of a cycle, which the check for two free entries covers.
static int set_pair_calls = 0;

// Returns the first non-null text value under key 11001, or null. The pointer leads into the
// entry's attribute list: the caller must not free it, nor use it after that list changes.
const char* get_set_attribute_value(gco_data* items, int gco_id)
{
    attributes* list = items[gco_id].attributes;
    if (!list || !list->items) return nullptr;
    for (int k = 0; k < list->count; ++k) {
        const attribute& attr = list->items[k];
        if (attr.key == attr_key_set && attr.value_type == 't' && attr.nvalues > 0 && attr.values && attr.values[0].t)
            return attr.values[0].t;
    }
    return nullptr;
}

// Grows the block once before every 1000 pairs; the pair itself needs two free entries, which
// are made sure of whatever the growth before did.
static int reserve_set_block_entries(gco_block* block)
{
    // A failed bulk growth is reported but does not end the call, because the two entries needed
    // now may still be free.
    if (set_pair_calls == 0 && increase_gco_block_size(block, set_block_growth) != 0) {
        print_error_msg("Increase block size failed\n");
        ++error_count;
    }
    set_pair_calls = (set_pair_calls + 1) % set_pairs_per_growth;
    if (block->capacity - block->count >= 2) return 0;
    if (increase_gco_block_size(block, 2) == 0) return 0;
    print_error_msg("Increase block size failed\n");
    ++error_count;
    return -1;
}

static entity_header* make_set_entry_header(int type, char state)
{
    return create_entity_header(HEADER_CREATE_FIELDS, type, 0, 'm', 'y', 'y', state);
}

// The SET attribute alone, then MPARTNAME and TAG, all naming the SET.
static void add_set_attributes(gco_data* items, int gco_id, const char* set_name)
{
    attributes* set = create_attributes(ATTR_CREATE_VARARGS, 1, attr_key_set, ATTR_UNKNOWN, "SET", 't', 1, set_name);
    if (set) {
        modify_attributes(&items[gco_id].attributes, '=', &set);
        free_attributes(&set);
    }
    add_text_attribute(items, gco_id, ATTR_KEY_MPARTNAME, "MPARTNAME", set_name);
    add_tag_attribute(items, gco_id, set_name);
}

// Appends a detail at index count and a ditto placing it at count + 1, then moves the set's
// entries into the detail. Returns -1 with the count unchanged when room or memory is short, else
// 0, even for a set without members.
int add_set_detail_and_ditto(gco_block* block, SetListManager* manager, const char* set_name)
{
    if (reserve_set_block_entries(block) != 0) return -1;
    static const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // The ditto is created with this id before the entry is filled, which works because nothing is
    // appended in between.
    int detail_id = block->count;
    detail* record = create_detail(0);
    ditto* instance = create_ditto(DITTO_TRANSFORM, detail_id, 1.0, identity);
    entity_header* detail_header = make_set_entry_header(GCO_DETAIL, 'g');
    entity_header* ditto_header = make_set_entry_header(GCO_DITTO, 'n');
    if (!record || !instance || !detail_header || !ditto_header) {
        free_detail(&record);
        free_ditto(&instance);
        free_entity_header(&detail_header);
        free_entity_header(&ditto_header);
        print_error_msg("Increase block size failed\n");
        ++error_count;
        return -1;
    }
    // Read after the reserve step, which may have moved the entries.
    gco_data* items = block->items;
    items[detail_id] = {1, -1, detail_header, nullptr, nullptr, record};
    items[detail_id + 1] = {1, -1, ditto_header, nullptr, nullptr, instance};
    block->count += 2;
    add_set_attributes(items, detail_id, set_name);
    add_set_attributes(items, detail_id + 1, set_name);
    // The scan stops at count_before_pairs, so the new pair can't collect itself or an earlier
    // pair.
    manager->collectSetMembers(block, detail_id, set_name);
    items[detail_id].header->state = 'n';
    // explodeSetDittos picks its dittos by state 'n', so the pair has to end in that state.
    items[detail_id + 1].header->state = 'n';
    return 0;
}

// Takes names only from entries that carry a SET attribute. The old list is cleared first, so that
// a manager used again does not build sets of an earlier block.
void SetListManager::collectSetNames(gco_block* block)
{
    if (set_names.getCount() > 0) set_names.clear();
    count_at_collection = block->count;
    for (int k = 0; k < block->count; ++k) {
        if (!block->items[k].header || block->items[k].he_id <= 0) continue;
        const char* name = get_set_attribute_value(block->items, k);
        if (name) set_names.addTo(name);
    }
}

// Gathers the entries of one set into the detail at detail_id. It relies on count_before_pairs,
// which buildSetDittos sets before the first pair.
void SetListManager::collectSetMembers(gco_block* block, int detail_id, const char* set_name)
{
    std::vector<int32_t> members;
    for (int k = 0; k < count_before_pairs && k < block->count; ++k) {
        gco_data& entry = block->items[k];
        // Collected entries turn to 'g' below, so this test also keeps an entry from landing in
        // two sets.
        if (!entry.header || entry.he_id < 0 || entry.header->state != 'n') continue;
        const char* name = get_set_attribute_value(block->items, k);
        bool belongs = name ? std::strcmp(name, set_name) == 0 : std::strcmp(set_name, default_set_name) == 0;
        if (!belongs) continue;
        members.push_back(k);
        entry.header->state = 'g';
        if (entry.header->type == GCO_DITTO && entry.data) {
            // The detail a collected ditto places is set to 'g' along with it, so that it does not
            // remain as a standalone entry.
            int sub_detail = static_cast<ditto*>(entry.data)->detail_id;
            if (sub_detail >= 0 && sub_detail < block->count && block->items[sub_detail].header)
                block->items[sub_detail].header->state = 'g';
        }
    }
    // The detail keeps the empty record it was created with.
    if (members.empty()) return;
    detail* record = detail_of(block, detail_id);
    detail* filled = create_detail(DETAIL_MEMBERS, (int)members.size(), members.data());
    if (!filled) {
        print_error_msg("ERROR : no room for the members of SET [%s]\n", set_name);
        ++error_count;
        // The members go back to 'n', since the detail does not hold them and they would otherwise
        // belong nowhere.
        for (int32_t member : members) block->items[member].header->state = 'n';
        return;
    }
    // The old record is freed only once the filled one exists, so the entry never points to freed
    // memory after a failed allocation.
    free_detail(&record);
    block->items[detail_id].data = filled;
}

// Returns -1 when any explosion failed, 1 when at least one ditto was processed, and 0 when there
// was none.
int SetListManager::explodeSetDittos(gco_block* block)
{
    // Each SET ditto's detail gets the members of its nested dittos placed in it, so that a
    // SET becomes one flat part.
    int processed = 0;
    bool failed = false;
    // Starts at the first appended pair, so dittos that were in the block before are not exploded
    // here.
    for (int k = count_before_pairs; k < block->count; ++k) {
        if (!is_live_entry(block, k) || type_of(block, k) != GCO_DITTO || block->items[k].header->state != 'n') continue;
        if (!block->items[k].data) continue;
        int detail_id = static_cast<ditto*>(block->items[k].data)->detail_id;
        ++processed;
        if (explode_nested_dittos(block, detail_id) != 0) {
            print_error_msg("in explosion of detail id %d\n", detail_id);
            // The loop goes on after a failure, so the other sets are still flattened and the
            // error is returned at the end.
            failed = true;
        }
    }
    if (failed) return -1;
    return processed > 0 ? 1 : 0;
}

int SetListManager::buildSetDittos(gco_block* block)
{
    collectSetNames(block);
    // Must be set before the first pair is added: collectSetMembers scans below this index and
    // explodeSetDittos from it upwards.
    count_before_pairs = block->count;
    for (int k = 0; k < set_names.getCount(); ++k) {
        const char* name = set_names.getItem(k);
        print_debug_msg("Adding GCO DITTO for SET [%s]\n", name);
        add_set_detail_and_ditto(block, this, name);
    }
    // Explosion waits until all pairs exist, because collecting needs the original dittos still in
    // place.
    return explodeSetDittos(block);
}

// Mode 2 builds one flat part per SET and returns the result of that, -1, 0 or 1. Modes 3 and 5
// explode the details of the block, and any mode but 2 returns 0.
int collapse_hierarchy_sets(gco_block* block)
{
    if (collapse_hierarchy == 2) {
        SetListManager manager;
        int result = manager.buildSetDittos(block);
        // Clearing the mode keeps a later call from collecting the sets again; it would then do
        // nothing and return 0.
        collapse_hierarchy = -1;
        return result;
    }
    if (collapse_hierarchy == 3 || collapse_hierarchy == 5) explode_gco_block_details(block);
    return 0;
}
