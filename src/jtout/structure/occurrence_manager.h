// The occurrence manager: gives every detail that is placed more than once its own copy for
// the second and later placements (with private copies of its PMI), extends the PMI
// associations with the ditto through which the geometry is reached, tells model views about
// copied PMI and prints the resulting occurrence tree.
#pragma once

#include "model/gco_block.h"

class Generic_GCO_Manager {
public:
    static Generic_GCO_Manager* getInstance();
    // Drops the run's manager (tests; the program keeps it to the end).
    static void release();

    void setBlock(gco_block* block);
    void flushDetails(int clone_leaves, int rewrite_pmi);
    void printOccurrenceTree(const char* title);
    void addItemToDetail(int detail_id, int item);
    int flushDetail(int detail_id);
    int splitOccurrence(int ditto_id, int parent_ditto, int top);
    int cloneLeafDetail(int detail_id, int ditto_id);
    int cloneSubAssemblyDetail(int detail_id);
    int cloneDitto(int ditto_id, int detail_id);
    int findDetailDepth(int detail_id, int start, int* counter);
    int hasSubDittos(int entry);

    gco_block* block() const { return block_; }

private:
    Generic_GCO_Manager() = default;
    bool ensureRoom();
    int appendDetail(int replaced_detail);
    int appendPmiCopy(int pmi_id);
    void updateModelViews(int existing, const int* old_ids, const int* new_ids, int pairs, bool leaf);
    void printSubTree(int ditto_id, int level);
    bool isLive(int id) const;
    int typeOf(int id) const;

    gco_block* block_ = nullptr;
    int block_size_ = 0;
    int first_occurrence_ = -1;
    int clone_leaves_ = 0;
    int rewrite_pmi_ = 0;
};

// Prefixes the association values of the detail's PMI with "DITTO,<he_id of the ditto>,".
// 1 when done, 0 when the entry is not a ditto.
int updatePMIGeomAttrToInstance(int ditto_id, int detail_id);
// The innermost ditto below `ditto_id` through which the edge ("e") or face ("f") with the
// he_id is reached, or -1.
int findGeomParentDitto(int ditto_id, int he_id, const char* kind);
