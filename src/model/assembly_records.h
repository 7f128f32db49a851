// Records of the assembly structure and two compound entities: the detail (a list of
// member entities) and the group (the same record under type 45), the ditto (one placed
// instance of a detail), the design (the model header, one per block), the csol (a
// constructive solid held as integer tables) and the comp_crv (a composite curve).
#pragma once

#include <cstdint>

// Detail (type 35) and group (type 45).
struct detail {
    int32_t type;       // 35 detail, 45 group
    int32_t num_ents;   // number of members
    int32_t* items;     // owned member gco_ids; absent when num_ents is 0 or less
};

// Ditto, type 36: one instance of a detail.
struct ditto {
    int32_t type;          // 36
    int32_t detail_id;     // gco_id of the instanced detail; negative for none
    double scale;          // 1.0 for an unscaled instance
    double transform[12];  // three rotation-and-scale rows, then the translation row
};

// Design, type 13: the model header.
struct design {
    int32_t type;                    // 13
    char* name;                      // owned; "GCODESIGN" by default
    int8_t code;                     // CAD system number in the block's source_system numbering
    int32_t creation_date;           // seconds since 1 January 1970 (UTC)
    int32_t last_modification_date;  // seconds since 1 January 1970
    double units;                    // millimetres per model unit
};

// Csol, type 30: a constructive solid over other entities.
struct csol {
    int32_t type;              // 30
    int32_t noperations;
    int32_t (*operations)[3];  // owned; per operation its value and two operand gco_ids (below 1: none)
    int32_t* operands;         // owned; one further integer per operation, kept unchanged
    int32_t nlist;
    int32_t* list;             // owned gco_ids of further entities; absent when nlist is 0 or less
};

// Composite curve, type 44. Arrays made from arguments always exist (one element when
// there is no member).
struct comp_crv {
    int32_t type;        // 44
    int32_t ncurves;
    int32_t* curves;     // owned member gco_ids (conic, string or pcurve) in order
    int32_t* senses;     // owned; -1 where a member is traversed reversed
    int32_t* curve_data; // owned; one integer per member, kept unchanged
    int32_t comp_flag;   // kept unchanged; 0 when empty
    double comp_value;   // kept unchanged; -1.0 when empty
};

// Create modes.
enum {
    DESIGN_FIELDS = 900,
    DETAIL_MEMBERS = 2700,
    GROUP_MEMBERS = 2701,
    DITTO_TRANSFORM = 2710,
    CSOL_TABLES = 2800,
    COMP_CRV_MEMBERS = 3700
};

// create_detail (mode, ...): 0 and -1 an empty detail, 2 and -2 an empty group; 2700
// (detail) and 2701 (group) take a count and a pointer to that many gco_ids, copied.
// Another mode: error 2 and the detail with only its type set. Error 6 and null when
// out of memory, error 7 and null for a missing list.
detail* create_detail(int mode, ...);
// Copy of a detail (mode 2700); error 1 and null without a source or on failure.
detail* copy_detail(detail** address);
// Frees the member list and the record (details and groups); a null record only clears.
void free_detail(detail** address);

// create_ditto (mode, ...): 0 and -1 detail_id 0, scale 0.0, identity rotation, no
// translation; 2710 takes detail_id (int), scale (double) and a pointer to the 12 values
// of the transform. Another mode: error 2 and the ditto with only its type set.
ditto* create_ditto(int mode, ...);
ditto* copy_ditto(ditto** address);
void free_ditto(ditto** address);

// create_design (mode, ...): -1 the default design ("GCODESIGN", code 0, both dates the
// current time, units 1.0); 0 the empty design (no name); 900 takes name (text, copied;
// null for none), code, creation_date, last_modification_date (ints) and units (double).
// Another mode: error 2 and the design with only its type set. Error 6 and null when out
// of memory.
design* create_design(int mode, ...);
// Copy of a design; an unnamed one is copied as an empty design. Error 1 and null
// without a source or on failure.
design* copy_design(design** address);
// Frees the name and the record; error 1 and nothing freed when there is no design.
void free_design(design** address);

// create_csol (mode, ...): 0 and -1 the empty csol; 2800 takes noperations, a pointer to
// noperations rows of three ints, a pointer to noperations operand ints, nlist and a
// pointer to nlist ints, all copied. Another mode: error 2 and the csol with only its
// type set. Error 6 and null when out of memory, error 7 and null for a missing array.
csol* create_csol(int mode, ...);
// Copy of a csol; one without operations is copied as the empty csol.
csol* copy_csol(csol** address);
void free_csol(csol** address);

// create_comp_crv (mode, ...): 0 and -1 the empty comp_crv (comp_value -1.0); 3700 takes
// ncurves, pointers to the curves, senses and curve_data arrays, comp_flag (int) and
// comp_value (double); a count of 0 or less is stored as 0 with one-element arrays.
// Another mode: error 2 and the record with only its type set. Error 6 and null when out
// of memory, error 7 and null for a missing array.
comp_crv* create_comp_crv(int mode, ...);
// Copy of a comp_crv (mode 3700 from all its fields); error 1 and null without a source.
comp_crv* copy_comp_crv(comp_crv** address);
void free_comp_crv(comp_crv** address);
