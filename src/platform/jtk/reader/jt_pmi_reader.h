// Reads a PMI segment's data (inflated): the PMI Manager Meta Data element into the records of
// jt_pmi_segment.h, then the end-of-elements mark and the empty property table. Every count is
// checked against the bytes left and every string id against the string table, so a damaged or
// hostile segment is refused with a message, never read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/jtk/jt_pmi_segment.h"

// Returns 0 with `out` filled, or -1 with *error naming the first problem.
int jt_read_pmi_segment_data(const uint8_t* data, size_t size, JtPMIData& out, std::string* error);
