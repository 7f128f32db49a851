// The undo journal of one iso split: entries that existed before the split are saved (deep
// copies) before their first change, new entries are appended behind the count with the block
// grown on demand; a failed split puts every saved entry back and empties the new ones.
#pragma once

#include "model/gco_block.h"

#include <utility>
#include <vector>

struct iso_split_journal {
    gco_block* block = nullptr;
    int start_count = 0;
    std::vector<std::pair<int, gco_data>> saved;
    bool failed_save = false;
};

// Starts a journal on the block (nothing saved yet).
void iso_journal_begin(iso_split_journal* j, gco_block* block);
// Saves entry id before its first change (entries made by the split need no saving). 0, or -1
// when the copy cannot be made (the journal is then marked failed).
int iso_journal_save(iso_split_journal* j, int id);
// Makes sure at least n free entries follow the count. 0, or -1 when the block cannot grow.
int iso_journal_reserve(iso_split_journal* j, int n);
// Puts the block back as it was at iso_journal_begin.
void iso_journal_rollback(iso_split_journal* j);
// Keeps the changes and frees the saved copies.
void iso_journal_commit(iso_split_journal* j);

// The journal of the split in progress (null outside a split): the routines of both phases
// save what they change through it.
extern iso_split_journal* active_iso_journal;
