// The occurrence and bill-of-materials listing: every ditto reached from the standalone
// dittos is one occurrence with its path of dittos from the top; occurrences are counted per
// detail and each count becomes a BOM_PROPERTY text attribute of the block's first entry.
#include "model/entity_listing.h"

#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/message_printers.h"

#include <cstdlib>
#include <string>
#include <vector>

// Key of the BOM_PROPERTY attributes.
static const int BOM_PROPERTY_KEY = 20200114;
// Name shown for a detail or design without a TAG name or name.
static const char* const UNNAMED = "BLANK";

static const ditto* ditto_record(gco_block* block, int gco_id)
{
    if (gco_id < 0 || gco_id >= block->count) return nullptr;
    const gco_data& e = block->items[gco_id];
    if (e.he_id < 0 || !e.header || e.header->type != GCO_DITTO) return nullptr;
    return static_cast<const ditto*>(e.data);
}

static const detail* detail_record(gco_block* block, int gco_id)
{
    if (gco_id < 0 || gco_id >= block->count) return nullptr;
    const gco_data& e = block->items[gco_id];
    if (e.he_id < 0 || !e.header || (e.header->type != GCO_DETAIL && e.header->type != GCO_GROUP)) return nullptr;
    return static_cast<const detail*>(e.data);
}

// The dittos among the members of a ditto's detail; none once the walk is deeper than the
// block has entries (a detail that holds itself through dittos).
static std::vector<int> member_dittos(gco_block* block, int ditto_id, int depth)
{
    std::vector<int> found;
    const ditto* d = ditto_record(block, ditto_id);
    const detail* part = d ? detail_record(block, d->detail_id) : nullptr;
    if (!part || depth > block->count) return found;
    for (int k = 0; part->items && k < part->num_ents; k++)
        if (ditto_record(block, part->items[k])) found.push_back(part->items[k]);
    return found;
}

static int count_nested(gco_block* block, int ditto_id, int depth)
{
    int total = 0;
    for (int member : member_dittos(block, ditto_id, depth)) total += 1 + count_nested(block, member, depth + 1);
    return total;
}

int count_nested_dittos(gco_block* block, int ditto_id)
{
    return block ? count_nested(block, ditto_id, 0) : 0;
}

int detail_has_dittos(gco_block* block, int detail_id)
{
    const detail* part = block ? detail_record(block, detail_id) : nullptr;
    for (int k = 0; part && part->items && k < part->num_ents; k++)
        if (ditto_record(block, part->items[k])) return 1;
    return 0;
}

// Appends the occurrences below `path`'s last ditto and then its own.
static void collect_ditto_occurrences(gco_block* block, std::vector<int>& path, std::vector<std::vector<int>>& records)
{
    for (int member : member_dittos(block, path.back(), (int)path.size())) {
        path.push_back(member);
        collect_ditto_occurrences(block, path, records);
        path.pop_back();
    }
    records.push_back(path);
}

static std::string tag_name(gco_block* block, int gco_id)
{
    char* name = gco_id >= 0 && gco_id < block->count ? dup_tag_attribute(block->items, gco_id) : nullptr;
    std::string text = name ? name : UNNAMED;
    std::free(name);
    return text;
}

static int add_bom_line(gco_block* block, const std::string& line)
{
    int result = add_text_attribute_k_u(block->items, 0, BOM_PROPERTY_KEY, "BOM_PROPERTY", line.c_str(), ATTR_KNOWN);
    print_debug_msg("%s\n", line.c_str());
    return result;
}

int list_occurrences_and_bom(gco_block* block)
{
    if (!block || !block->items || block->count <= 0) return -1;
    std::vector<int> top_dittos;
    int total = 0;
    for (int id = 0; id < block->count; id++) {
        if (!ditto_record(block, id) || block->items[id].header->state != 'n') continue;
        top_dittos.push_back(id);
        total += 1 + count_nested_dittos(block, id);
    }
    print_debug_msg("DITTO : Top Level Total : %d\n", total);

    std::vector<std::vector<int>> records;
    if (total > 0) {
        for (int top : top_dittos) {
            std::vector<int> path(1, top);
            collect_ditto_occurrences(block, path, records);
        }
        for (const std::vector<int>& path : records) {
            print_debug_msg("OCCURRENCE Ditto List :");
            for (int ditto_id : path) {
                int detail_id = ditto_record(block, ditto_id)->detail_id;
                print_debug_msg(": %s(%d) %d HEID %d ", tag_name(block, detail_id).c_str(), detail_id, ditto_id,
                                block->items[ditto_id].he_id);
            }
            print_debug_msg("\n");
        }
    }

    // Occurrences per detail of their last ditto, in order of first appearance.
    std::vector<std::pair<int, int>> quantities;
    for (const std::vector<int>& path : records) {
        int detail_id = ditto_record(block, path.back())->detail_id;
        size_t k = 0;
        while (k < quantities.size() && quantities[k].first != detail_id) k++;
        if (k == quantities.size()) quantities.push_back({detail_id, 0});
        quantities[k].second++;
    }
    for (const std::pair<int, int>& q : quantities) {
        const char* kind = detail_has_dittos(block, q.first) ? "Assy" : "Part";
        add_bom_line(block, "BOM: " + std::string(kind) + ": " + tag_name(block, q.first) +
                                ": Quantity " + std::to_string(q.second));
    }

    const gco_data& first = block->items[0];
    const char* design_name = UNNAMED;
    if (first.he_id >= 0 && first.header && first.header->type == GCO_DESIGN && first.data &&
        static_cast<const design*>(first.data)->name)
        design_name = static_cast<const design*>(first.data)->name;
    return add_bom_line(block, "BOM: Input: " + std::string(design_name) + ": Quantity 1");
}
