// Relation lists of the gco entries: pairs of ids with a kind character, kept, copied,
// freed and written but never built from CAD data.
#pragma once

#include "model/gco_block.h"

enum {
    RELATIONS_CREATE_VARARGS = 1700,  // count, then per relation: id_a, kind, id_b
    RELATIONS_CREATE_COPY = 1701,     // count, array of relations
    RELATIONS_CREATE_FAN = 1703       // count (16-bit), id_a, kind, array of count id_b
};

// New relation list (mode 0 or -1: empty; 1700, 1701, 1703 as above). Null with error 2 for an
// unknown mode, error 6 on an allocation failure.
relations* create_relations(int mode, ...);

// Frees the list at *address and sets *address to null; error 1 when the check fails.
void free_relations(relations** address);

// Copy of the list at *address: an empty list for an empty source; null with error 1 when the
// source (or the copy) fails the check.
relations* copy_relations(relations** address);
