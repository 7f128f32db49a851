// The B-solid result list and the open-solid counters of the XT solid writer.
#include "jtout/geometry/solid_results.h"

#include "model/gco_alloc.h"

#include <cstdlib>

b_solid_record* b_solid_records = nullptr;
int open_solids_processed = 0;
int open_solid_faces_written = 0;
int open_solid_faces_failed = 0;

// Last record, so that appending does not walk the list.
static b_solid_record* last_b_solid_record = nullptr;

b_solid_record* append_b_solid_record(int he_id, int gco_id)
{
    b_solid_record* record = static_cast<b_solid_record*>(gco_calloc(1, sizeof(b_solid_record)));
    if (!record) return nullptr;
    record->he_id = he_id;
    record->gco_id = gco_id;
    if (last_b_solid_record) last_b_solid_record->next = record;
    else b_solid_records = record;
    last_b_solid_record = record;
    return record;
}

void clear_solid_results()
{
    b_solid_record* record = b_solid_records;
    while (record) {
        b_solid_record* next = record->next;
        std::free(record);
        record = next;
    }
    b_solid_records = nullptr;
    last_b_solid_record = nullptr;
    open_solids_processed = 0;
    open_solid_faces_written = 0;
    open_solid_faces_failed = 0;
}
