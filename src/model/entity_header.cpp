// Entity headers: the per-entity type, layer, visibility and ownership state.
#include "model/entity_header.h"

#include "model/gco_alloc.h"
#include "model/record_lifecycle.h"

#include <cstdlib>

entity_header* create_entity_header(int mode, int type, int layer, char space_flag, char flag_a, char visible,
                                    char state)
{
    entity_header* header = new_record<entity_header>("create_entity_header");
    if (!header) return nullptr;
    // Only the low 16 bits select the mode, so 66136 (65536 + 600) acts as 600 and 65535 acts as
    // -1.
    switch (static_cast<int16_t>(mode)) {
        case HEADER_CREATE_FIELDS:
            *header = entity_header{static_cast<int8_t>(type), layer, space_flag, 0, flag_a, visible, state};
            break;
        case HEADER_CREATE_TYPE:
        case -1:
            *header = entity_header{static_cast<int8_t>(static_cast<int16_t>(mode) == -1 ? GCO_POINT : type), 0, 'm', 0,
                                    'y', 'y', 'n'};
            break;
        case 0:
            break;
        // An unknown mode still returns a record, so a caller can't detect it by testing for null.
        default:
            print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_entity_header");
            header->type = GCO_HEADER_CODE;
            break;
    }
    return header;
}

void free_entity_header(entity_header** address)
{
    free_checked_record(GCO_HEADER_CODE, address, "free_entity_header");
}

// A source of type GCO_NONE goes through mode 0, so its layer and flags are not carried over. Any
// other source is rebuilt field by field in a new record that the caller must free.
entity_header* copy_entity_header(entity_header** address)
{
    if (require_gco_object(GCO_HEADER_CODE, address, "copy_entity_header") != 0) return nullptr;
    const entity_header* src = *address;
    entity_header* copy = src->type == GCO_NONE
                              ? create_entity_header(0, 0, 0, 0, 0, 0, 0)
                              : create_entity_header(HEADER_CREATE_FIELDS, src->type, src->layer, src->space_flag,
                                                     src->flag_a, src->visible, src->state);
    if (!copy) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_entity_header");
        return nullptr;
    }
    // The create routine has no argument for header_extra and leaves it 0, so it is copied
    // separately, for a type-0 source too.
    copy->header_extra = src->header_extra;
    return copy;
}

// Both the address and the pointer it holds may be null. Clearing the pointer makes a second call
// harmless, since freeing null does nothing.
void free_and_null(void** address)
{
    if (!address) return;
    std::free(*address);
    *address = nullptr;
}
