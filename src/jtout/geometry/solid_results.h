// Run-wide results of the XT solid writer that the solid processing summary reads: one
// record per B-rep solid converted, in a singly linked list, and the three open-solid
// counters. The JT export driver empties both at the start of each export.
#pragma once

struct b_solid_record {
    int success;          // non-zero when a body was made and written
    int he_id;            // entity id of the solid
    int gco_id;           // the solid's index in the gco block
    int faces_written;    // successful faces
    int faces_failed;     // failed faces
    b_solid_record* next;
};

// First record of the list, null when empty.
extern b_solid_record* b_solid_records;

// Open-solid counters.
extern int open_solids_processed;
extern int open_solid_faces_written;
extern int open_solid_faces_failed;

// Appends a new record {0, he_id, gco_id, 0, 0} at the end of the list and returns it for
// the writer to fill; null when no room can be had.
b_solid_record* append_b_solid_record(int he_id, int gco_id);

// Frees every record and sets the open-solid counters to 0.
void clear_solid_results();
