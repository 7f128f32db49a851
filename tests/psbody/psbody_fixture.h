// Test support of the body builder: a gco block of owned entries, the kernel session reset per
// test, and kernel measures of bodies.
#pragma once

#include <string>
#include <vector>

#include "model/gco_block.h"

// A growing gco block whose entries (headers and records) are freed at the end of the test.
class EntryBlock {
public:
    EntryBlock();
    ~EntryBlock();
    EntryBlock(const EntryBlock&) = delete;
    EntryBlock& operator=(const EntryBlock&) = delete;
    // Adds an entry of the type holding `record` (taken over); its id.
    int add(int type, void* record, int he_id = -1);
    gco_data* items() { return block.items; }
    gco_block block{};
};

// Distance (kernel units) from a model point to a kernel curve or surface, -1 on failure.
double kernel_distance(const double* model_point, int tag);

// Resets the kernel session and the settings the builder reads (scale 1000, units 1).
void reset_body_builder_state();
