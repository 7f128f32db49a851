// Releasing a uv curve slot that may be empty.
#pragma once

#include "model/curve_records.h"

// Frees the pcurve and clears the pointer; an empty slot is left alone.
inline void release_pcurve(pcurve** slot)
{
    if (slot && *slot) free_pcurve(slot);
}
