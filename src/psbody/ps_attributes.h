// Kernel attributes of the bodies the builder makes: face colour and translucency, the gco
// he_id of every face, edge and vertex, the moniker attributes of faces and bodies, and the
// unique face and edge he_ids within one solid.
#pragma once

#include "model/gco_block.h"

// Definition tags kept for the run (0: not known / not in use).
extern int ps_colour_attdef;
extern int ps_translucency_attdef;
extern int ps_entity_id_attdef;
extern int ps_jt_entity_prop_attdef;
extern int ps_body_id_attdef;
extern int ps_guid_table_attdef;
extern int ps_moniker_data_attdef;

// The unique-he_id table of the run (built by the JT export driver). The builder reaches it
// through these hooks; with none installed there is no table.
struct ps_he_id_table_hooks {
    // The row of the solid with this he_id, -1 when there is none.
    int (*find_row)(int solid_he_id);
    // The face (type 25) or edge (type 24) entry of the row with this he_id: the first time it
    // is asked for it is marked used and the he_id comes back; every later time the run's he_id
    // counter rises by one, the new value is appended to the entry's further he_ids and returned.
    // An unknown he_id comes back unchanged.
    int (*make_unique)(int type, int row, int he_id);
    // Calls visit for the he_id of every face entry of the row and each further he_id given out
    // for it, then the same for the edge entries.
    void (*visit_row)(int row, void (*visit)(int he_id, void* data), void* data);
};
// The installed hooks (members null when there is no table).
const ps_he_id_table_hooks& ps_he_id_table();
void set_ps_he_id_table_hooks(const ps_he_id_table_hooks* hooks);

// Finds or creates the attribute definitions; always 0.
int init_attribute_definitions_ps();
// Attaches the attributes of gco entity `gco_id` to kernel entity `tag`; `row` is the solid's
// row of the unique-he_id table or -1. 0, or the ifail of the attachment that failed last.
int attach_entity_attributes_ps(gco_data* entries, int gco_id, int tag, int row);
// The table row of the solid he_id, -1 without table or row.
int find_solid_he_id_row_ps(int solid_he_id);
// The he_id to store for a face (25) or edge (24) of the row's solid.
int make_unique_he_id_ps(int type, int row, int he_id);
// A new random (version 4) UUID as 36 lower-case characters (caller frees), or null after
// "ERROR : %d generating UUID for monikers\n" when the system's random source fails.
char* create_moniker_uuid();
