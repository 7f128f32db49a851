// Assembly structure: occurrence walk, relative transforms, details and dittos, nested part reads.
#include "reader/assembly_structure.h"

#include "model/attributes.h"
#include "reader/read_sequence.h"

occurrence_list::~occurrence_list() {
    for (occurrence_record& record : records)
        if (record.properties) free_attributes(&record.properties);
}

int RD_assy_structure_INVENTOR(inventor_access*, const char*, gco_block*) { return 0; }

int set_mtime_attribute(gco_data* items, int gco_id, const char* time_text) {
    int position;
    if (find_attribute(items, gco_id, 20010904, &position) == 0) return -2;
    return add_text_attribute(items, gco_id, 20010904, "MTIME", time_text) == 0 ? 0 : -1;
}
