// Entity headers of the gco entries: create, copy and free.
#pragma once

#include "model/gco_block.h"

enum {
    HEADER_CREATE_FIELDS = 600,   // every field from the arguments
    HEADER_CREATE_TYPE = 601      // the type from the argument, the rest default
};

// New header. The mode is read as a 16-bit value: 600 every field from the arguments
// (header_extra 0); 601 the type, the rest default (layer 0, 'm', 'y', 'y', 'n'); -1 a
// default point header; 0 every field zero. Another mode gives error 2 and a header of
// type 17 with its other fields zero. Null with error 6 on an allocation failure.
entity_header* create_entity_header(int mode, int type, int layer, char space_flag, char flag_a, char visible,
                                    char state);

// Frees the header at *address and clears the pointer; error 1 when the check fails.
void free_entity_header(entity_header** address);

// New header equal to *address (header_extra included); an all-zero one for a type-0 header.
// Null with error 1 when the source is missing or the copy fails.
entity_header* copy_entity_header(entity_header** address);

// Frees the block *address points to, if any, and sets the pointer to null.
void free_and_null(void** address);
