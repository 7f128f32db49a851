// The solid body builder: one closed gco B-rep solid becomes one kernel solid body, through a
// work copy that is mended, its topology in one call, every surface, curve and point attached,
// tolerant modelling, repairs, the body check and the attributes.
#pragma once

#include <cstdio>

#include "model/gco_block.h"

// Timing file of the run (one row per solid, whole seconds); null when not asked for. The JT
// export driver opens it and writes the header line.
extern FILE* ps_timing_file;

// Milliseconds spent in each column of the timing file, summed over the solids built since the
// last reset, and their number (for benchmarks).
enum ps_phase {
    PS_PHASE_COPY,
    PS_PHASE_PREPARE,
    PS_PHASE_TOLERANT_1,
    PS_PHASE_TOPOLOGY,
    PS_PHASE_FACES,
    PS_PHASE_EDGES,
    PS_PHASE_VERTICES,
    PS_PHASE_TOLERANT_2,
    PS_PHASE_REPAIR,
    PS_PHASE_SIMPLIFY,
    PS_PHASE_OVERALL,
    PS_PHASE_COUNT
};
struct ps_phase_totals {
    double ms[PS_PHASE_COUNT];
    int solids;
};
extern ps_phase_totals ps_phase_time;

// 0 with *body set (or nothing to build: *body stays -1), -1 when the caller should sew the
// faces instead, or the failure code of the body's attribute attachment. The caller presets
// *body to -1.
int create_solid_body_ps(gco_data* entries, int solid_id, int* body);

// Reports one gco entity and its kernel tag (GCO_TAG_MAP lines, write-error or INFO line).
void log_gco_tag_map_ps(int gco_id, int he_id, int tag, int error, const char* type_name);

// The identity's id label printed before he_ids ("" once it proves 20 characters or longer).
const char* ps_id_label();

// Every solid repair option of the solid road is built now, so no option is noted as
// unavailable; kept for the tests that reset the builder's run memory.
void reset_unavailable_option_notes();
