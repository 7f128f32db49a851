// Preparation of the gco block before the JT export.
#include "jtout/structure/block_preparation.h"

#include "blockops/block_copy.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/face_deletion.h"
#include "brep/validate/fsol_to_brep.h"
#include "brep/validate/face_extraction.h"
#include "brep/validate/solid_face_validation.h"
#include "jtout/structure/invalid_solids.h"
#include "jtout/structure/jt_export_state.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/colours.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The B-rep validation routines.
static brep_validation_services validation_routines()
{
    // The empty braces zero the table, so a routine that is not assigned here stays null and the
    // null tests before its use can catch it.
    brep_validation_services services{};
    services.validate_solid_faces_block = validate_solid_faces_block;
    services.make_face_curvelist = make_face_curvelist;
    services.make_face_curvelist_tol = make_face_curvelist_tol;
    services.delete_solid_face = delete_solid_face;
    services.extract_solid_faces = extract_solid_faces;
    services.convert_fsol_to_brep = convert_fsol_to_brep;
    return services;
}

// Shared by the whole file: the fixup and the FSOL conversion call their validation routines
// through this table, so replacing an entry changes both.
static brep_validation_services validation = validation_routines();

// Copies the table, so the caller's struct need not outlive the call. With null, the table is
// emptied: fixup_block_solids then leaves the solids as they are and convert_block_fsols converts
// nothing.
void set_brep_validation_services(const brep_validation_services* services)
{
    validation = services ? *services : brep_validation_services{};
}

void use_default_brep_validation_services()
{
    validation = validation_routines();
}

namespace {

enum { KEY_TAG = 1001, KEY_MPARTNAME = 21001 };

// Entries are removed here by setting he_id to -1, never by moving others up, so ids stay valid as
// indexes. A removed entry therefore still lies within count and has to be filtered out by this
// test.
bool is_live(gco_block* block, int id)
{
    return block && id >= 0 && id < block->count && block->items[id].he_id >= 0 && block->items[id].header;
}

// Gives -1 for a null block, an id out of range or a removed entry, so callers can compare types
// without checking the id first.
int type_of(gco_block* block, int id)
{
    return is_live(block, id) ? block->items[id].header->type : -1;
}

// Goes by the header type and also requires data, so that callers may cast data to brep straight
// away. Solids switched by toggle_breps_as_fsols do not count while their header says GCO_FSOL.
bool is_brep(gco_block* block, int id)
{
    int type = type_of(block, id);
    return (type == GCO_BREP_CLOSED || type == GCO_BREP_OPEN) && block->items[id].data;
}

// Resetting the struct after the release makes a second call harmless, and a block that never got
// any items is only reset.
void free_work_block(gco_block* work)
{
    if (work->items) free_gco_block(work);
    *work = gco_block{nullptr, 0, 0, 0};
}

// Text after "solid [%d]" with or without the name.
void warn_solid(const char* with_name, const char* without_name, int id, const char* name)
{
    if (name) print_warn_msg(with_name, id, name);
    else print_warn_msg(without_name, id);
}

// The replacement solids of a rebuilt solid replace it in the first live detail listing it.
void replace_in_detail(gco_block* block, int old_id, const std::vector<int>& new_ids)
{
    // The lookup compares ids only and does not ask whether old_id is live, which matters because
    // rebuild_solid has already set its he_id to -1. A standalone solid has no holder, and nothing
    // is changed for it.
    int holder = detail_of_entity(block, old_id);
    if (holder < 0) return;
    detail* record = static_cast<detail*>(block->items[holder].data);
    std::vector<int32_t> items;
    // The other members keep their order and the new solids go to the end: members 4, 7, 9 with 7
    // replaced by 20 and 21 become 4, 9, 20, 21.
    for (int m = 0; record->items && m < record->num_ents; ++m)
        if (record->items[m] != old_id) items.push_back(record->items[m]);
    for (int id : new_ids) {
        items.push_back(id);
        block->items[id].header->state = 'g';
    }
    // At least one element is requested, since malloc(0) may return null and an empty list would
    // then look like a failed allocation.
    int32_t* grown = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (items.empty() ? 1 : items.size())));
    if (!grown) return;
    for (size_t k = 0; k < items.size(); ++k) grown[k] = items[k];
    std::free(record->items);
    record->items = grown;
    record->num_ents = (int)items.size();
}

// Checks and removes the invalid faces of solid `k`. true when the solid is corrupt.
bool remove_invalid_faces(gco_block* block, int k, const char* name)
{
    bool corrupt = false;
    // Index into faceid, which runs through all shells without a break: with shells of 6 and 2
    // faces, position 6 is the first face of the second shell.
    int position = 0;
    // Each round either moves position forward or shortens the list by a deletion, so the loop
    // ends. Record and total are read again every time because a deletion changes them.
    for (;;) {
        const brep* record = static_cast<const brep*>(block->items[k].data);
        int total = 0;
        for (int s = 0; s < record->nshells; ++s) total += record->nfaces[s];
        if (position >= total) break;
        int face = record->faceid[position];
        if (face <= 0) {
            ++position;
            continue;
        }
        bool invalid;
        // Such an id has no usable entry to build a curve list from, so the face is condemned
        // without calling the check.
        if (face >= block->count || block->items[face].he_id < 0) {
            print_error_msg("Skipping Corrupt Face [%d]\n", face);
            ++error_count;
            invalid = true;
        } else {
            invalid = validation.make_face_curvelist(block->items, face) != 0;
        }
        if (!invalid) {
            ++position;
            continue;
        }
        ++error_count;
        if (validation.delete_solid_face(block->items, face) == 0) {
            if (name) print_warn_msg("Invalid Face omitted - GCO ID [%d] [%s] \n", face, name);
            else print_warn_msg("Invalid Face omitted - GCO ID [%d]\n", face);
            // The list is shorter now: the same position holds the next face.
        } else {
            if (name) print_warn_msg("Unable to Omit invalid Face - GCO ID [%d] [%s] \n", face, name);
            else print_warn_msg("Unable to Omit invalid Face - GCO ID [%d]\n", face);
            // The face is still in the list, so position must move on or the same face would come
            // up for ever. The caller takes the whole solid out because of this flag.
            corrupt = true;
            ++position;
        }
    }
    return corrupt;
}

// Rebuilds solid `k` from its faces and puts the new solids in its place. The solid is
// removed only when the replacement was appended. true when it was replaced.
bool rebuild_solid(gco_block* block, int k, gco_block* work, const char* name, int* failures)
{
    // Looks for the first solid in the work copy that can be split: one with several shells, or
    // one shell with several faces. A lone face gains nothing from extraction.
    int chosen = -1;
    bool single_faces = false;
    for (int w = 0; w < work->count; ++w) {
        if (!is_brep(work, w)) continue;
        const brep* record = static_cast<const brep*>(work->items[w].data);
        if (record->nshells > 1 || (record->nshells == 1 && record->nfaces[0] > 1)) {
            chosen = w;
            break;
        }
        single_faces = true;
    }
    // The block has not been touched up to here, so on this and the next two failures the original
    // solid stays live.
    if (chosen < 0) {
        if (single_faces) print_warn_msg("Face processing failure - single face omitted\n");
        else print_warn_msg("Failed to extract faces of solid [%d] \n", k);
        ++error_count;
        ++*failures;
        return false;
    }
    if (validation.extract_solid_faces(work, chosen) != 0) {
        warn_solid("Failed to extract solid [%d] [%s]\n", "Failed to extract solid [%d]\n", k, name);
        ++error_count;
        ++*failures;
        return false;
    }
    // Only the extracted solids should remain live in the work block; otherwise the loop below
    // would handle the unsplit one as well.
    work->items[chosen].he_id = -1;
    for (int w = 0; w < work->count; ++w) {
        if (!is_brep(work, w)) continue;
        const brep* record = static_cast<const brep*>(work->items[w].data);
        // This routine is optional, unlike those fixup_block_solids insists on, hence the null
        // test. The tolerance follows the model units: .001 with units_factor 1, .000001 with
        // units_factor 1000.
        if (record->nshells > 0 && record->nfaces[0] > 0 && validation.make_face_curvelist_tol)
            validation.make_face_curvelist_tol(work->items, record->faceid[0], .001 / units_factor, 0);
    }
    // The copy is appended at the end, so the ids from this value up to the new count are the
    // replacement entries.
    int first_new = block->count;
    if (copy_gco_block(work, block) != 0) {
        if (name) print_error_msg("Failed to copy fixed solid [%d] [%s] \n", k, name);
        else print_error_msg("Failed to copy fixed solid [%d] \n", k);
        ++error_count;
        ++*failures;
        return false;
    }
    // The replacement is in place: now the solid goes.
    block->items[k].he_id = -1;
    // Counted on success too: the total covers solids that needed a rebuild, not only those that
    // were lost.
    ++*failures;
    std::vector<int> new_ids;
    // The copy also brings entries that are not solids, such as faces; only the solids may be
    // listed in the detail.
    for (int id = first_new; id < block->count; ++id)
        if (is_brep(block, id)) new_ids.push_back(id);
    if (collapse_hierarchy == 0 && !new_ids.empty()) store_invalid_solid(k, (int)new_ids.size(), new_ids.data());
    if (block->count > first_new) {
        print_info_msg("...valid faces of solid will be created as separate tsurfs\n");
        replace_in_detail(block, k, new_ids);
        if (collapse_hierarchy == 0) mark_invalid_solid(k);
    }
    return true;
}

}  // namespace

// Returns 1 only when the fixup option is off, else 0, even if solids were dropped; problems show
// in *failures and error_count. Each solid loses its invalid faces first, is then copied, and is
// rebuilt from that copy if validation rejects it.
int fixup_block_solids(gco_block* block, int* failures)
{
    if (!fixup) {
        print_info_msg("User has selected to omit the fixup phase\n");
        return 1;
    }
    print_info_msg("Start of Fix\n");
    if (!validation.validate_solid_faces_block || !validation.make_face_curvelist || !validation.delete_solid_face ||
        !validation.extract_solid_faces) {
        print_info_msg("No B-rep validation available - solids are exported as they are\n");
        print_info_msg("End of Fix\n");
        return 0;
    }
    // Stands in for a null argument, so the counting below and in rebuild_solid needs no null
    // test.
    int dummy = 0;
    if (!failures) failures = &dummy;
    // The count is read anew each round, so solids appended by a rebuild are checked as well. One
    // with a single face that fails again cannot be split further and adds no more entries.
    for (int k = 0; block && k < block->count; ++k) {
        if (!is_brep(block, k)) continue;
        // An allocated copy or null; every way out of this round has to free it.
        char* name = solid_detail_name(block, k);
        bool corrupt = remove_invalid_faces(block, k, name);
        if (corrupt) {
            ++*failures;
            block->items[k].he_id = -1;
            warn_solid("solid [%d] [%s] has corrupt Face\n", "solid [%d] has corrupt Face\n", k, name);
            std::free(name);
            continue;
        }
        gco_block work{nullptr, 0, 0, 0};
        // Taken after the face removal, so the copy lacks the omitted faces, and before
        // validation, so a rebuild starts from the state validation was given.
        if (copy_brep_block(block->items, k, &work) != 0) {
            if (name) print_error_msg("Failed to copy solid [%d] [%s] \n", k, name);
            else print_error_msg("Failed to copy solid [%d] \n", k);
            ++error_count;
            ++*failures;
            free_work_block(&work);
            std::free(name);
            continue;
        }
        if (validation.validate_solid_faces_block(block, k) != 0) {
            warn_solid("solid [%d] [%s] is not acceptably defined\n", "solid [%d] is not acceptably defined\n", k, name);
            rebuild_solid(block, k, &work, name, failures);
        }
        free_work_block(&work);
        std::free(name);
    }
    print_info_msg("End of Fix\n");
    return 0;
}

// Returns a malloc copy that the caller frees, or null when no detail listing the solid has a
// name. Details are scanned to the end, so if several list the solid, the last named one decides.
char* solid_detail_name(gco_block* block, int solid_id)
{
    if (!block || solid_id < 0) return nullptr;
    std::string name;
    bool found = false;
    for (int d = 0; d < block->count; ++d) {
        if (type_of(block, d) != GCO_DETAIL || !block->items[d].attributes) continue;
        if (detail_lists_entity(block, d, solid_id) != 0) continue;
        const attributes* list = block->items[d].attributes;
        for (int k = 0; k < list->count; ++k) {
            const attribute& attr = list->items[k];
            if (attr.value_type != 't' || attr.nvalues < 1 || !attr.values || !attr.values[0].t) continue;
            // TAG is the fallback and KEY_MPARTNAME wins in either order: it overwrites an earlier
            // TAG, and its break keeps a later TAG from being read.
            if (attr.key == KEY_TAG) {
                name = attr.values[0].t;
                found = true;
            } else if (attr.key == KEY_MPARTNAME) {
                name = attr.values[0].t;
                found = true;
                break;
            }
        }
    }
    if (!found) return nullptr;
    char* copy = static_cast<char*>(std::malloc(name.size() + 1));
    if (copy) std::memcpy(copy, name.c_str(), name.size() + 1);
    return copy;
}

// Returns 0 when the entity is listed and -1 when not, so the result must not be used as a truth
// value. The entry's type is not checked before the cast; callers make sure it is a detail.
int detail_lists_entity(gco_block* block, int detail_id, int gco_id)
{
    if (!block || detail_id < 0 || detail_id >= block->count || !block->items[detail_id].data) return -1;
    const detail* record = static_cast<const detail*>(block->items[detail_id].data);
    for (int m = 0; record->items && m < record->num_ents; ++m)
        if (record->items[m] == gco_id) return 0;
    return -1;
}

int detail_of_entity(gco_block* block, int gco_id)
{
    if (!block || gco_id < 0) return -1;
    for (int d = 0; d < block->count; ++d)
        if (type_of(block, d) == GCO_DETAIL && detail_lists_entity(block, d, gco_id) == 0) return d;
    return -1;
}

// Returns 1 when rgb was filled and 0 when there is no usable colour. rgb must have room for three
// values.
int get_entity_rgb(gco_block* block, int gco_id, double* rgb)
{
    int system = 0, value = 0;
    if (!block || gco_id < 0 || get_colour_attribute(block->items, gco_id, &system, &value) != 0) return 0;
    return colour_to_rgb(system, value, &rgb[0], &rgb[1], &rgb[2]) >= 0 ? 1 : 0;
}

void add_rgb_colour(gco_block* block, int gco_id, const double* rgb)
{
    int c[3];
    // One component above 1 makes the whole triple count as 0 to 255; otherwise it is scaled. So
    // 1, 0.5, 0 gives 255, 127, 0, packed as 16744192, and 1, 1, 1 is white.
    bool bytes = rgb[0] > 1 || rgb[1] > 1 || rgb[2] > 1;
    for (int k = 0; k < 3; ++k) c[k] = bytes ? (int)rgb[k] : (int)(rgb[k] * 255);
    int packed = (c[0] * 256 + c[1]) * 256 + c[2];
    if (add_colour_attribute(block->items, gco_id, 100, packed) != 0) {
        print_warn_msg("Failed to add colour to gco id [%d]\n", gco_id);
        ++jt_warning_count;
    }
}

// Handles the ids after start_after and below limit: 9 and 20 cover 10 to 19, and -1 starts at
// entry 0. A solid whose conversion fails stays in the block unchanged.
void convert_block_fsols(gco_block* block, int limit, int start_after)
{
    if (!block) return;
    if (start_after == -1) print_debug_msg("Converting FSOL -> BREP ...\n");
    if (!validation.convert_fsol_to_brep) return;
    for (int i = start_after + 1; i < limit && i < block->count; ++i) {
        if (type_of(block, i) != GCO_FSOL) continue;
        // The colour is read from the original here and put on the resulting solids at the end.
        double rgb[3] = {0, 0, 0};
        bool coloured = get_entity_rgb(block, i, rgb) == 1;
        // The converter gets a block of its own with just this entry, so the original is not
        // exposed to it.
        gco_block one{nullptr, 0, 0, block->source_system};
        if (increase_gco_block_size(&one, 1) != 0) continue;
        if (copy_gco_data_entity(block->items, i, one.items, 0) != 0) {
            free_work_block(&one);
            continue;
        }
        // copy_gco_data_entity is given only the item arrays, so the count has to be set by hand.
        one.count = 1;
        gco_data* made = nullptr;
        int made_count = 0;
        int failed = validation.convert_fsol_to_brep(&one.items[0], &made, &made_count);
        free_work_block(&one);
        if (failed || !made) continue;
        // Wraps the returned array so that it can be appended like any block and then released,
        // whether or not the append worked.
        gco_block result{made, made_count, made_count, block->source_system};
        int first_new = block->count;
        bool appended = copy_gco_block(&result, block) == 0;
        free_work_block(&result);
        if (!appended) continue;   // the facetted solid stays when its B-rep did not arrive
        int holder = detail_of_entity(block, i);
        for (int id = first_new; id < block->count; ++id) {
            if (type_of(block, id) != GCO_BREP_CLOSED) continue;
            if (holder >= 0) {
                detail* record = static_cast<detail*>(block->items[holder].data);
                // The old list is replaced only once realloc has succeeded, and the solid is
                // marked as a member only if it was really listed.
                int32_t* grown = static_cast<int32_t*>(std::realloc(record->items, sizeof(int32_t) * (record->num_ents + 1)));
                if (grown) {
                    grown[record->num_ents++] = id;
                    record->items = grown;
                    block->items[id].header->state = 'g';
                }
            }
            if (coloured) add_rgb_colour(block, id, rgb);
        }
        block->items[i].he_id = -1;
        print_debug_msg("FSOL [%d] REMOVED he-id = -1\n", i);
    }
}

// Standalone solids are gathered per_group at a time, each batch getting a detail and a standalone
// ditto: 5 solids with per_group 2 make _geom1 and _geom2 with two each and _geom3 with one.
// Returns 0 on bad arguments or when a batch fails; batches finished before that remain.
int split_master_geom_into_parts(gco_block* block, const char* root_name, int per_group)
{
    if (!block || per_group < 1 || !root_name) {
        print_error_msg("split_master_geom, PRE CONDITION (1) failire\n");
        return 0;
    }
    // Fixed before anything is appended, so the new details and dittos are not scanned.
    int last = block->count;
    std::vector<int32_t> group;
    int number = 0;
    auto flush = [&]() -> bool {
        ++number;
        // Room for both the detail and its ditto is secured before either is added.
        if (block->capacity - block->count < 2 && increase_gco_block_size(block, 2) != 0) return false;
        int detail_id = block->count;
        detail* record = create_detail(DETAIL_MEMBERS, (int)group.size(), group.data());
        // State 'g' makes the detail subordinate, while its ditto below gets 'n' and so is what
        // stands in the model.
        entity_header* header = create_entity_header(HEADER_CREATE_FIELDS, GCO_DETAIL, 0, 'm', 'n', 'y', 'g');
        if (!record || !header) {
            free_detail(&record);
            free_entity_header(&header);
            return false;
        }
        block->items[detail_id] = gco_data{detail_id, -1, header, nullptr, nullptr, record};
        block->count = detail_id + 1;
        std::string name = std::string(root_name) + "_geom" + std::to_string(number);
        if (add_tag_attribute(block->items, detail_id, name.c_str()) != 0) return false;
        // The generated placement is unscaled: the model scale is no placement scale.
        static const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        ditto* placement = create_ditto(DITTO_TRANSFORM, detail_id, 1.0, identity);
        entity_header* ditto_header = create_entity_header(HEADER_CREATE_FIELDS, GCO_DITTO, 0, 'm', 'n', 'y', 'n');
        if (!placement || !ditto_header) {
            free_ditto(&placement);
            free_entity_header(&ditto_header);
            return false;
        }
        int ditto_id = block->count;
        block->items[ditto_id] = gco_data{ditto_id, -1, ditto_header, nullptr, nullptr, placement};
        block->count = ditto_id + 1;
        group.clear();
        return true;
    };
    for (int k = 0; k < last; ++k) {
        int type = type_of(block, k);
        // The range test relies on the solid types having consecutive values from GCO_BREP_CLOSED
        // to GCO_PSOL.
        if ((type >= GCO_BREP_CLOSED && type <= GCO_PSOL) && block->items[k].header->state == 'n') {
            group.push_back(k);
            block->items[k].header->state = 'g';
        }
        // The second condition writes out an incomplete last batch, even when the last entry
        // itself is not a solid.
        if ((int)group.size() == per_group || (k == last - 1 && !group.empty())) {
            if (!flush()) return 0;
        }
    }
    return 1;
}

// Direction 0 changes only the header type and leaves the brep record alone; any other direction
// restores the type from that record. In between, is_brep rejects these solids and
// convert_block_fsols would take them for facetted ones.
int toggle_breps_as_fsols(gco_block* block, int direction)
{
    for (int k = 0; block && k < block->count; ++k) {
        int type = type_of(block, k);
        if (direction == 0) {
            if (type == GCO_BREP_CLOSED || type == GCO_BREP_OPEN) block->items[k].header->type = GCO_FSOL;
        } else if (type == GCO_FSOL && block->items[k].data) {
            const brep* record = static_cast<const brep*>(block->items[k].data);
            if (record->type != GCO_BREP_CLOSED) continue;   // a real facetted solid
            // The header no longer tells closed from open, so complet decides: 0 is closed, 1 is
            // open, and with another value the entry stays GCO_FSOL.
            if (record->complet == 0) block->items[k].header->type = GCO_BREP_CLOSED;
            else if (record->complet == 1) block->items[k].header->type = GCO_BREP_OPEN;
        }
    }
    return 0;
}
