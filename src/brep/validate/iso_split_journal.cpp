// Undo journal of an iso split: saved copies of changed entries, growth of the block behind
// the count, and the rollback that leaves the block as it was.
#include "brep/validate/iso_split_journal.h"

#include "model/block_growth.h"
#include "model/gco_entries.h"

iso_split_journal* active_iso_journal = nullptr;

void iso_journal_begin(iso_split_journal* j, gco_block* block)
{
    j->block = block;
    j->start_count = block->count;
    j->saved.clear();
    j->failed_save = false;
}

int iso_journal_save(iso_split_journal* j, int id)
{
    if (!j || id < 0 || id >= j->start_count) return 0;
    for (const auto& s : j->saved)
        if (s.first == id) return 0;
    gco_data copy{};
    gco_data& e = j->block->items[id];
    if (!e.header) {
        // A never-filled entry: its ids are all there is to restore.
        copy.he_id = e.he_id;
        copy.mark = e.mark;
    } else if (copy_gco_data_entity(j->block->items, id, &copy, 0) != 0) {
        j->failed_save = true;
        return -1;
    }
    j->saved.push_back({id, copy});
    return 0;
}

int iso_journal_reserve(iso_split_journal* j, int n)
{
    gco_block* b = j->block;
    if (b->capacity >= b->count + n) return 0;
    return increase_gco_block_size(b, n < 16 ? 16 : n);
}

void iso_journal_rollback(iso_split_journal* j)
{
    gco_block* b = j->block;
    for (int id = j->start_count; id < b->capacity; ++id) {
        if (b->items[id].header || b->items[id].data || b->items[id].attributes || b->items[id].relations)
            release_entry_contents(b->items, id);
        b->items[id].he_id = -1;
        b->items[id].mark = -1;
    }
    b->count = j->start_count;
    for (auto it = j->saved.rbegin(); it != j->saved.rend(); ++it) {
        release_entry_contents(b->items, it->first);
        b->items[it->first] = it->second;
    }
    j->saved.clear();
}

void iso_journal_commit(iso_split_journal* j)
{
    for (auto& s : j->saved) release_entry_contents(&s.second, 0);
    j->saved.clear();
}
