// The occurrence manager.
#include "jtout/structure/occurrence_manager.h"

#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/file_utils.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/string_containers.h"
#include "model/topology_records.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// KEY_AT_TYPE holds a PMI's association text, KEY_VIEW_VISIBLE_PMI a PMI entry listed by a view,
// and KEY_ORIG_DITTO_ID the entry a cloned ditto was copied from.
enum { KEY_TAG = 1001, KEY_AT_TYPE = 8884, KEY_VIEW_VISIBLE_PMI = 30301, KEY_ORIG_DITTO_ID = 40011 };

// Owns the manager but not the block it works on. The manager holds the block as a plain pointer,
// so dropping the manager frees no entries.
std::unique_ptr<Generic_GCO_Manager> the_manager;

const detail* detail_record(gco_block* block, int id)
{
    // Gives null for a missing block, an id out of range, an entry without a header or an entry of
    // another type, so callers may pass an unchecked id. The record still belongs to the block and
    // is looked up again after entries have been appended.
    if (!block || id < 0 || id >= block->count || !block->items[id].header || block->items[id].header->type != GCO_DETAIL)
        return nullptr;
    return static_cast<const detail*>(block->items[id].data);
}

std::string tag_of(gco_block* block, int id)
{
    // The tag arrives as a heap copy and is freed here once the string holds it. A missing tag and
    // an id out of range both give an empty string. The block is not tested, so it must be set
    // whenever the id is not negative.
    char* tag = id >= 0 && id < block->count ? dup_tag_attribute(block->items, id) : nullptr;
    std::string text = tag ? tag : "";
    std::free(tag);
    return text;
}

// Answers -1 for an entry that is not a ditto with a record. The stored detail id is passed on
// unchecked, so callers test it through typeOf, detail_record or a range check before they index
// with it.
int ditto_detail(gco_block* block, int id)
{
    if (!block || id < 0 || id >= block->count || !block->items[id].header || block->items[id].header->type != GCO_DITTO ||
        !block->items[id].data)
        return -1;
    return static_cast<const ditto*>(block->items[id].data)->detail_id;
}

}  // namespace

Generic_GCO_Manager* Generic_GCO_Manager::getInstance()
{
    if (!the_manager) the_manager.reset(new Generic_GCO_Manager());
    return the_manager.get();
}

// Pointers obtained from getInstance are invalid after this. The next getInstance builds a new
// manager, which has no block until setBlock is called again.
void Generic_GCO_Manager::release()
{
    the_manager.reset();
}

// Stricter than typeOf: an entry with a negative he_id still has a type but is not live. The
// searches for placements use this test, so they pass over such entries.
bool Generic_GCO_Manager::isLive(int id) const
{
    return block_ && id >= 0 && id < block_->count && block_->items[id].header && block_->items[id].he_id >= 0;
}

// The -1 for a missing block, a bad id or an absent header lets callers check an id and its type
// in one comparison. It ignores the he_id, so it also answers for entries that are not live.
int Generic_GCO_Manager::typeOf(int id) const
{
    return block_ && id >= 0 && id < block_->count && block_->items[id].header ? block_->items[id].header->type : -1;
}

void Generic_GCO_Manager::setBlock(gco_block* block)
{
    block_ = block;
    block_size_ = block ? block->count : 0;
    print_info_msg("Generic GCO MGR :GCO Block Size - %d\n", block_size_);
}

// Makes sure one more entry fits, and must run before each append. Up to 5000 entries it asks for
// 1000 more, beyond that for a fifth of the count, so 6000 entries ask for 1200. Growth can move
// the entries, so pointers into the block are fetched after this call and not kept across it.
bool Generic_GCO_Manager::ensureRoom()
{
    if (block_->count < block_->capacity) return true;
    int request = block_->count <= 5000 ? 1000 : block_->count / 5;
    return increase_gco_block_size(block_, request) == 0;
}

// Appends one id to a detail's item list. A detail id of -1 means there is no target and is
// ignored silently, while another id that is not a detail is reported. The item is neither checked
// nor compared with those already listed.
void Generic_GCO_Manager::addItemToDetail(int detail_id, int item)
{
    if (detail_id == -1) return;
    if (typeOf(detail_id) != GCO_DETAIL) {
        print_error_msg("Generic_GCO_Manager::addItemToDetail - Expected Detail Id %d\n", detail_id);
        return;
    }
    detail* record = static_cast<detail*>(block_->items[detail_id].data);
    // A null list counts as empty whatever num_ents says.
    int n = record->items ? record->num_ents : 0;
    int32_t* grown = static_cast<int32_t*>(std::realloc(record->items, sizeof(int32_t) * (size_t)(n + 1)));
    // When realloc fails, the old list is still valid and still owned by the record, so leaving
    // here keeps the detail as it was.
    if (!grown) return;
    grown[n] = item;
    record->items = grown;
    record->num_ents = n + 1;
    block_->items[detail_id].header->state = 'g';
}

// Adds a detail at the end of the block and gives it the tag of the detail it stands in for. The
// caller fills its item list. Returns the new id, or -1 with the entry count unchanged.
int Generic_GCO_Manager::appendDetail(int replaced)
{
    if (!ensureRoom()) return -1;
    detail* record = create_detail(-1);
    entity_header* header = create_entity_header(HEADER_CREATE_FIELDS, GCO_DETAIL, 0, 'm', 'y', 'y', 'g');
    if (!record || !header) {
        // Either of the two may have been created before the other failed, so both are released.
        free_detail(&record);
        free_entity_header(&header);
        return -1;
    }
    int id = block_->count;
    block_->items[id] = gco_data{1, -1, header, nullptr, nullptr, record};
    // The count is raised before the tag is added, because the tag calls work on the entry by its
    // id and tag_of rejects ids at or beyond the count.
    block_->count = id + 1;
    std::string tag = tag_of(block_, replaced);
    if (!tag.empty()) add_tag_attribute(block_->items, id, tag.c_str());
    print_debug_msg("Generic GCO MGR :\t\tNew detail created for %s\n", tag.c_str());
    return id;
}

// Copies a PMI entry into the first free slot. The count goes up only after the copy has
// succeeded, so a failed copy leaves the slot outside the block.
int Generic_GCO_Manager::appendPmiCopy(int pmi_id)
{
    if (!ensureRoom()) return -1;
    int id = block_->count;
    if (copy_gco_data_entity(block_->items, pmi_id, block_->items, id) != 0) return -1;
    block_->count = id + 1;
    return id;
}

// Makes a second placement with the same scale and transform. A detail_id of -1 keeps the source's
// detail, another value redirects the copy. The new ditto is not listed in a detail until the
// caller adds it with addItemToDetail.
int Generic_GCO_Manager::cloneDitto(int ditto_id, int detail_id)
{
    if (typeOf(ditto_id) != GCO_DITTO || !ensureRoom()) return -1;
    const ditto* source = static_cast<const ditto*>(block_->items[ditto_id].data);
    int target_detail = detail_id == -1 ? source->detail_id : detail_id;
    ditto* record = create_ditto(DITTO_TRANSFORM, target_detail, source->scale, source->transform);
    entity_header* header = create_entity_header(HEADER_CREATE_FIELDS, GCO_DITTO, 0, 'm', 'y', 'y', 'g');
    if (!record || !header) {
        free_ditto(&record);
        free_entity_header(&header);
        return -1;
    }
    int id = block_->count;
    block_->items[id] = gco_data{id, -1, header, nullptr, nullptr, record};
    block_->count = id + 1;
    std::string tag = tag_of(block_, ditto_id);
    if (!tag.empty()) add_tag_attribute(block_->items, id, tag.c_str());
    // Adding the tag may already have given the copy an attribute list. In that case the source's
    // attributes are merged into it instead of being added as a first list.
    if (block_->items[ditto_id].attributes) {
        if (!block_->items[id].attributes)
            add_attributes_to_entity(block_->items, id, block_->items[ditto_id].attributes);
        else
            merge_attributes(&block_->items[id].attributes, &block_->items[ditto_id].attributes);
    }
    // Records the entry that was copied: a clone of ditto 12 carries the value 12.
    add_int_attribute_k_u(block_->items, id, KEY_ORIG_DITTO_ID, "ORIG_DITTO_ID", ditto_id, 'k');
    return id;
}

// For each view that lists a copied PMI, adds the id of the copy. With the pair 40 and 95, a view
// with an attribute naming 40 also gets one naming 95. Only entries below `existing` are visited,
// which leaves out what the cloning appended.
void Generic_GCO_Manager::updateModelViews(int existing, const int* old_ids, const int* new_ids, int pairs, bool leaf)
{
    for (int v = 0; v < existing; ++v) {
        if (typeOf(v) != GCO_VIEW_3D || block_->items[v].header->state != 'n' || !block_->items[v].attributes) continue;
        // The count is fixed before the loop, so attributes added inside it do not lengthen the
        // scan.
        int count = block_->items[v].attributes->count;
        for (int k = 0; k < count; ++k) {
            const attribute& attr = block_->items[v].attributes->items[k];
            if (attr.key != KEY_VIEW_VISIBLE_PMI || attr.nvalues < 1 || !attr.values || attr.value_type != 'i') continue;
            // The value is copied out because adding an attribute below can move the list that
            // `attr` refers to.
            int listed = attr.values[0].i;
            for (int p = 0; p < pairs; ++p) {
                if (listed != old_ids[p]) continue;
                print_info_msg(leaf ? "Update View [%d] Assoicated to New PMI [%d] - Leaf Node\n"
                                    : "Update View [%d] Assoicated to New PMI [%d] - Sub Assy Node\n",
                               v, new_ids[p]);
                add_int_attribute_k_u(block_->items, v, KEY_VIEW_VISIBLE_PMI, "view_visible_pmi", new_ids[p], 'k');
            }
        }
    }
}

// Builds a detail for one more placement of a part. PMI items are replaced by private copies while
// the other items are shared with the source. With 50 entries in the block and items 10, 11, 12,
// where 11 is a PMI, the new detail becomes 50, the PMI copy 51 and the new list 10, 51, 12. The
// caller links the ditto to the returned detail.
int Generic_GCO_Manager::cloneLeafDetail(int detail_id, int ditto_id)
{
    // Taken before anything is appended, so that updateModelViews looks only at entries that were
    // there before this clone.
    int existing = block_->count;
    int made = appendDetail(detail_id);
    if (made < 0) return -1;
    const detail* source = detail_record(block_, detail_id);
    // Works on a copy of the list, since appending PMI can grow the block while the list is being
    // read.
    std::vector<int32_t> items(source && source->items ? source->items : nullptr,
                               source && source->items ? source->items + source->num_ents : nullptr);
    std::vector<int> old_ids, new_ids;
    for (size_t k = 0; k < items.size(); ++k) {
        if (typeOf(items[k]) != GCO_DIMENSION2) continue;
        int copy = appendPmiCopy(items[k]);
        // If a PMI cannot be copied, its original id stays in the list and no pair is recorded for
        // the views.
        if (copy < 0) continue;
        print_info_msg("New Detail [%d] has unique PMI [%d]\n", made, copy);
        old_ids.push_back(items[k]);
        new_ids.push_back(copy);
        items[k] = copy;
    }
    detail* record = static_cast<detail*>(block_->items[made].data);
    // At least one element is requested, because malloc may return null for a size of zero and
    // that would look like a failure.
    int32_t* list = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (items.empty() ? 1 : items.size())));
    if (list) {
        for (size_t k = 0; k < items.size(); ++k) list[k] = items[k];
        std::free(record->items);
        record->items = list;
        record->num_ents = (int)items.size();
    }
    if (rewrite_pmi_ && !old_ids.empty())
        updateModelViews(existing, old_ids.data(), new_ids.data(), (int)old_ids.size(), true);
    // The new detail is passed explicitly, since the ditto still points to the old one until
    // flushDetail relinks it.
    updatePMIGeomAttrToInstance(ditto_id, made);
    // At the second placement the first one becomes ambiguous as well, so the PMI of the original
    // detail is tied to the first ditto. From the third placement on flushDetail has cleared
    // first_occurrence_, and this is not repeated.
    if (first_occurrence_ != -1) updatePMIGeomAttrToInstance(first_occurrence_, -1);
    return made;
}

// Starts the copy of a sub-assembly. The new detail gets PMI copies when rewriting is on and is
// otherwise returned empty. splitOccurrence adds the child dittos afterwards, because each of them
// has to be cloned too.
int Generic_GCO_Manager::cloneSubAssemblyDetail(int detail_id)
{
    int existing = block_->count;
    int made = appendDetail(detail_id);
    if (made < 0 || !rewrite_pmi_) return made;
    const detail* source = detail_record(block_, detail_id);
    std::vector<int> old_ids, new_ids;
    for (int m = 0; source && source->items && m < source->num_ents; ++m) {
        int item = source->items[m];
        if (typeOf(item) != GCO_DIMENSION2) continue;
        int copy = appendPmiCopy(item);
        if (copy < 0) continue;
        addItemToDetail(made, copy);
        print_info_msg("New Detail [%d] has unique PMI [%d]\n", made, copy);
        old_ids.push_back(item);
        new_ids.push_back(copy);
        source = detail_record(block_, detail_id);   // the block may have grown
    }
    if (!old_ids.empty()) updateModelViews(existing, old_ids.data(), new_ids.data(), (int)old_ids.size(), false);
    return made;
}

// Accepts a ditto, which is followed to its detail, or a detail id. Only the detail's direct items
// are examined, and a result of 0 is what makes a detail a leaf for the cloning.
int Generic_GCO_Manager::hasSubDittos(int entry)
{
    int detail_id = typeOf(entry) == GCO_DITTO ? ditto_detail(block_, entry) : entry;
    const detail* record = detail_record(block_, detail_id);
    for (int m = 0; record && record->items && m < record->num_ents; ++m)
        if (isLive(record->items[m]) && typeOf(record->items[m]) == GCO_DITTO) return 1;
    return 0;
}

// Copies a branch by two alternating steps. With top 1 it gives `parent` a new detail and visits
// the dittos of the original one. With top 0 it clones one such ditto into the parent's new detail
// and, if that ditto places a sub-assembly, descends with top 1 and the clone as parent. Only the
// top step returns a detail id. The other step returns -1 even when it succeeds.
int Generic_GCO_Manager::splitOccurrence(int ditto_id, int parent, int top)
{
    if (parent == -1) return -1;
    // Read before the parent is relinked. flushDetail passes the same ditto as both arguments, so
    // afterwards the original detail could no longer be reached through it.
    int detail_id = ditto_detail(block_, ditto_id);
    if (top == 1) {
        int made = cloneSubAssemblyDetail(detail_id);
        if (made < 0) return -1;
        print_info_msg("Generic GCO MGR :NEW: Ditto -> Detail - %d\n", parent);
        // Must come before the children are visited: they find the detail they are added to
        // through this link.
        if (typeOf(parent) == GCO_DITTO) static_cast<ditto*>(block_->items[parent].data)->detail_id = made;
        // The ids are collected first because each recursive call appends entries to the block.
        std::vector<int32_t> items;
        const detail* source = detail_record(block_, detail_id);
        for (int m = 0; source && source->items && m < source->num_ents; ++m) items.push_back(source->items[m]);
        for (int32_t item : items)
            if (typeOf(item) == GCO_DITTO) splitOccurrence(item, parent, 0);
        return made;
    }
    int parent_detail = ditto_detail(block_, parent);
    int copy = cloneDitto(ditto_id, -1);
    if (copy < 0) return -1;
    if (hasSubDittos(detail_id)) {
        print_info_msg("Generic GCO MGR :NEW:  Ditto %d -> %d\n", parent_detail, copy);
        addItemToDetail(parent_detail, copy);
        // The original ditto still leads to the original children, while the copy receives the new
        // detail.
        splitOccurrence(ditto_id, copy, 1);
    } else {
        // The cloned ditto keeps pointing to the shared leaf detail. Separating that leaf is left
        // to the flushDetail call for the leaf itself.
        print_info_msg("Generic GCO MGR :NEW: Leaf Ditto %d -> OLD Detail %d    (parent %d)\n", copy, detail_id, parent);
        print_info_msg("Generic GCO MGR :NEW:  Ditto %d -> %d\n", parent_detail, copy);
        addItemToDetail(parent_detail, copy);
    }
    return -1;
}

// Leaves the first placement of a detail on the original and gives later ones their own. If dittos
// 4, 9 and 15 place it, 4 keeps it while 9 and 15 are relinked to new details. Leaves are cloned
// only when clone_leaves_ is set.
int Generic_GCO_Manager::flushDetail(int detail_id)
{
    first_occurrence_ = -1;
    int placements = 0;
    // Dittos appended by a split lie beyond this limit and are not handled in the same pass.
    int existing = block_->count;
    bool leaf = !hasSubDittos(detail_id);
    for (int x = 0; x < existing; ++x) {
        if (!isLive(x) || typeOf(x) != GCO_DITTO || ditto_detail(block_, x) != detail_id) continue;
        ++placements;
        if (placements == 1) {
            first_occurrence_ = x;
            continue;
        }
        // first_occurrence_ is wanted only while the second placement is cloned, so it is cleared
        // from the third on.
        if (placements >= 3) first_occurrence_ = -1;
        if (leaf) {
            print_debug_msg("Generic GCO MGR :---- Multi occurrence skip leaf node %d\n", detail_id);
            if (!clone_leaves_) continue;
            int made = cloneLeafDetail(detail_id, x);
            if (made < 0) continue;
            // The ditto is looked up through the block again, since cloning may have moved the
            // entries.
            static_cast<ditto*>(block_->items[x].data)->detail_id = made;
            print_debug_msg("Generic GCO MGR :Leaf Ditto %d -> Detail %d clone\n", x, made);
        } else {
            print_debug_msg("Generic GCO MGR :---- Multi occurrence %d of det %d at ditto %d\n", placements, detail_id, x);
            int made = splitOccurrence(x, x, 1);
            if (made >= 0 && typeOf(made) == GCO_DETAIL) {
                print_debug_msg("Generic GCO MGR :LINK: old ditto %d -> new branch (detail) %d\n", x, made);
                static_cast<ditto*>(block_->items[x].data)->detail_id = made;
            } else {
                print_error_msg("Expected new branch DETAIL !!! %d\n", made);
            }
        }
    }
    return 0;
}

// Searches depth first for a placement of the detail and leaves its depth in the counter. Each
// level adds one on entry and takes it back only when nothing was found. Starting from -1, a
// detail placed by a starting ditto ends at 0, one placed inside that detail at 1, and an unplaced
// one at -1. The depth is that of the first path found.
int Generic_GCO_Manager::findDetailDepth(int detail_id, int start, int* counter)
{
    ++*counter;
    std::vector<int> dittos;
    if (start == -1) {
        // A start of -1 means the top of the structure: live dittos in state 'n'.
        for (int k = 0; k < block_->count; ++k)
            if (isLive(k) && typeOf(k) == GCO_DITTO && block_->items[k].header->state == 'n') dittos.push_back(k);
    } else {
        const detail* record = detail_record(block_, start);
        for (int m = 0; record && record->items && m < record->num_ents; ++m)
            if (isLive(record->items[m]) && typeOf(record->items[m]) == GCO_DITTO) dittos.push_back(record->items[m]);
    }
    // A detail met again on its own path ends that descent (a cyclic structure).
    static thread_local std::vector<int> path;
    for (int x : dittos) {
        int placed = ditto_detail(block_, x);
        if (placed == detail_id) return 1;
        bool on_path = false;
        for (int p : path) on_path = on_path || p == placed;
        // A negative detail id must not be passed on, because -1 would restart the search from the
        // top.
        if (on_path || placed < 0) continue;
        path.push_back(placed);
        int found = findDetailDepth(detail_id, placed, counter);
        // Popped before the result is tested, so the path is balanced on success as well and is
        // empty for the next search.
        path.pop_back();
        if (found) return 1;
    }
    --*counter;
    return 0;
}

// Runs the whole separation. It first records the depth of each live detail, then flushes the
// details from the shallowest level down, and finally rewrites PMI associations if asked. Suppose
// dittos 5 and 9 place a sub-assembly that contains ditto 20 of a leaf. Flushing the sub-assembly
// gives 9 a new detail holding a clone of 20. The leaf now has another ditto pointing to it, and
// it is flushed at a later level. setBlock has to come first.
void Generic_GCO_Manager::flushDetails(int clone_leaves, int rewrite_pmi)
{
    if (!block_) return;
    clone_leaves_ = clone_leaves;
    rewrite_pmi_ = rewrite_pmi;
    block_size_ = block_->count;
    std::vector<int> details, depths;
    int deepest = 0;
    for (int k = 0; k < block_->count; ++k) {
        if (!isLive(k) || typeOf(k) != GCO_DETAIL) continue;
        int counter = -1;
        findDetailDepth(k, -1, &counter);
        details.push_back(k);
        depths.push_back(counter);
        if (counter > deepest) deepest = counter;
    }
    // Levels start at 0, so details without a placement, which have depth -1, are left alone.
    // Going downwards puts dittos made by a split inside the range scanned for deeper details.
    for (int level = 0; level <= deepest; ++level)
        for (size_t k = 0; k < details.size(); ++k) {
            if (depths[k] != level) continue;
            print_info_msg("Generic GCO MGR :************************* Flush Detail - %s (%d) depth %d\n",
                           tag_of(block_, details[k]).c_str(), details[k], level);
            flushDetail(details[k]);
        }
    if (!rewrite_pmi) return;
    // Numbers all dittos before the first association is rewritten, because the ditto found for a
    // PMI may come later in the block than the one being processed.
    for (int x = 0; x < block_->count; ++x)
        if (block_->items[x].header && block_->items[x].header->type == GCO_DITTO) block_->items[x].he_id = x;
    for (int x = 0; x < block_->count; ++x) {
        if (!block_->items[x].header || block_->items[x].header->type != GCO_DITTO) continue;
        std::vector<int32_t> items;
        const detail* record = detail_record(block_, ditto_detail(block_, x));
        for (int m = 0; record && record->items && m < record->num_ents; ++m) items.push_back(record->items[m]);
        for (int32_t item : items) {
            if (typeOf(item) != GCO_DIMENSION2 || !block_->items[item].attributes) continue;
            int count = block_->items[item].attributes->count;
            for (int a = 0; a < count; ++a) {
                const attribute& attr = block_->items[item].attributes->items[a];
                if (attr.key != KEY_AT_TYPE || attr.value_type != 't' || attr.nvalues < 1 || !attr.values[0].t) continue;
                Generic_Str_List fields;
                split_text_by_char(attr.values[0].t, &fields, ',');
                // Stops one field early since a kind needs the number after it. For "EDGE,17"
                // found through a ditto numbered 9, the new text is "DITTO,9,EDGE,17". An existing
                // "DITTO,5," in front is stepped over, as neither field names a kind.
                for (int f = 0; f + 1 < fields.count(); ++f) {
                    const char* field = fields.get(f);
                    const char* kind = std::strstr(field, "EDGE") ? "e" : std::strstr(field, "FACE") ? "f" : nullptr;
                    if (!kind) continue;
                    int he_id = std::atoi(fields.get(f + 1));
                    int found = findGeomParentDitto(x, he_id, kind);
                    if (found < 0) continue;
                    std::string text = std::string("DITTO,") + std::to_string(block_->items[found].he_id) +
                                       (kind[0] == 'e' ? ",EDGE," : ",FACE,") + std::to_string(he_id);
                    add_text_attribute_k_u(block_->items, item, KEY_AT_TYPE, "AT_TYPE", text.c_str(), 'k');
                }
            }
        }
    }
}

void Generic_GCO_Manager::printSubTree(int ditto_id, int level)
{
    int detail_id = ditto_detail(block_, ditto_id);
    if (typeOf(detail_id) != GCO_DETAIL) return;
    // The indentation grows with the level; a detail placed inside itself is not entered.
    std::string indent((size_t)level * 4, ' ');
    const detail* record = detail_record(block_, detail_id);
    std::vector<int32_t> items(record && record->items ? record->items : nullptr,
                               record && record->items ? record->items + record->num_ents : nullptr);
    for (int32_t child : items) {
        if (!isLive(child) || typeOf(child) != GCO_DITTO) continue;
        print_info_msg("Generic GCO MGR :%s--%s (%d ->%d)\n%s|\n", indent.c_str(), tag_of(block_, child).c_str(), child,
                       ditto_detail(block_, child), indent.c_str());
        // Direct self-placement is stopped by comparing the details. Longer cycles end because the
        // level cannot exceed the number of entries.
        if (ditto_detail(block_, child) != detail_id && level < block_->count) printSubTree(child, level + 1);
    }
}

void Generic_GCO_Manager::printOccurrenceTree(const char* title)
{
    print_info_msg("Generic GCO MGR :---- %s ----\n", title ? title : "");
    if (!block_) return;
    for (int x = 0; x < block_->count; ++x) {
        if (!isLive(x) || typeOf(x) != GCO_DITTO || block_->items[x].header->state != 'n') continue;
        int d = ditto_detail(block_, x);
        print_info_msg("Generic GCO MGR :%s GCO ID (%d ->%d) he_id (%d ->%d)\n|\n", tag_of(block_, x).c_str(), x, d,
                       block_->items[x].he_id, d >= 0 && d < block_->count ? block_->items[d].he_id : -1);
        printSubTree(x, 1);
    }
}

// A detail_id of -1 selects the detail the ditto places now. The text is written into the PMI
// entries themselves, so a PMI shared by two details would show the ditto for both.
int updatePMIGeomAttrToInstance(int ditto_id, int detail_id)
{
    Generic_GCO_Manager* manager = Generic_GCO_Manager::getInstance();
    gco_block* block = manager->block();
    print_info_msg("updatePMIGeomAttrToInstance - >>> ditto %d\n", ditto_id);
    if (!block || ditto_id < 0 || ditto_id >= block->count || !block->items[ditto_id].header ||
        block->items[ditto_id].header->type != GCO_DITTO)
        return 0;
    int target = detail_id == -1 ? ditto_detail(block, ditto_id) : detail_id;
    print_info_msg("updatePMIGeomAttrToInstance - detail %d\n", target);
    std::vector<int32_t> items;
    const detail* record = detail_record(block, target);
    for (int m = 0; record && record->items && m < record->num_ents; ++m) items.push_back(record->items[m]);
    for (int32_t item : items) {
        if (item < 0 || item >= block->count || !block->items[item].header ||
            block->items[item].header->type != GCO_DIMENSION2)
            continue;
        print_info_msg("updatePMIGeomAttrToInstance - PMI %d\n", item);
        attributes* list = block->items[item].attributes;
        for (int a = 0; list && a < list->count; ++a) {
            attribute& attr = list->items[a];
            if (attr.key != KEY_AT_TYPE || attr.value_type != 't' || attr.nvalues < 1 || !attr.values[0].t) continue;
            // Keeps a value from being prefixed twice. "EDGE,17" reached through a ditto with
            // he_id 5 becomes "DITTO,5,EDGE,17", and a second call leaves it alone.
            if (std::strstr(attr.values[0].t, "DITTO")) continue;
            print_info_msg("\torig value AT-ATTR  = %s\n", attr.values[0].t);
            std::string text = "DITTO," + std::to_string(block->items[ditto_id].he_id) + "," + attr.values[0].t;
            const char* value = text.c_str();
            set_text_attribute_values(block->items, item, a, 1, &value);
            print_info_msg("\tnew value  AT-ATTR  = %s\n", list->items[a].values[0].t);
        }
    }
    print_info_msg("updatePMIGeomAttrToInstance - <<< ditto %d\n", ditto_id);
    return 1;
}

// Searches the items of the ditto's detail in list order and descends into nested dittos. Since
// each call returns its own ditto, the answer is the one whose detail directly holds the geometry.
// `kind` matters only inside breps.
static int find_geom_parent(gco_block* block, int ditto_id, int he_id, const char* kind, int depth)
{
    const detail* record = detail_record(block, ditto_detail(block, ditto_id));
    // The depth limit ends the descent when details contain each other.
    if (!record || !record->items || record->num_ents == 0 || depth > block->count) return -1;
    for (int m = 0; m < record->num_ents; ++m) {
        int item = record->items[m];
        if (item < 0 || item >= block->count || !block->items[item].header) continue;
        int type = block->items[item].header->type;
        if ((type == GCO_EDGE || type == GCO_FACE) && block->items[item].he_id == he_id) return ditto_id;
        if (type == GCO_DITTO) {
            int found = find_geom_parent(block, item, he_id, kind, depth + 1);
            if (found >= 0) return found;
        } else if ((type == GCO_BREP_CLOSED || type == GCO_BREP_OPEN) && block->items[item].data) {
            const brep* solid = static_cast<const brep*>(block->items[item].data);
            int total = 0;
            // The face ids of all shells lie in one flat array, so shells with 6 and 4 faces give
            // indices 0 to 9.
            for (int s = 0; s < solid->nshells; ++s) total += solid->nfaces[s];
            for (int f = 0; f < total; ++f) {
                int face_id = solid->faceid[f];
                if (face_id < 0 || face_id >= block->count) continue;
                if (kind[0] == 'f' && block->items[face_id].he_id == he_id) return ditto_id;
                if (kind[0] != 'e' || block->items[face_id].he_id < 0 || !block->items[face_id].data) continue;
                const face* loops = static_cast<const face*>(block->items[face_id].data);
                int uses = 0;
                // Edges are stored the same way, with the uses of each loop following one another
                // in edgeptr.
                for (int d = 0; d < loops->ndom; ++d) uses += loops->nedges[d];
                for (int u = 0; u < uses; ++u) {
                    int edge = loops->edgeptr[u];
                    if (edge > 0 && edge < block->count && block->items[edge].he_id == he_id) return ditto_id;
                }
            }
        }
    }
    return -1;
}

// Only the first letter of `kind` is read. The search uses the manager's current block, so without
// setBlock the answer is -1.
int findGeomParentDitto(int ditto_id, int he_id, const char* kind)
{
    gco_block* block = Generic_GCO_Manager::getInstance()->block();
    print_info_msg("findGeomParentDitto for geom HeId %d\n", he_id);
    if (!block || !kind) return -1;
    return find_geom_parent(block, ditto_id, he_id, kind, 0);
}
