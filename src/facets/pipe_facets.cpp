// Facets of pipe primitives: the pipe turned into a temporary B-rep by the primitive
// builder (installed from above, since the builder lies in a higher library) and facetted
// face by face into one record.
#include "facets/face_facets.h"

#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/run_state.h"

#include <cstdlib>

namespace {

const int PIPE_PRIMITIVE_TYPE = 7;
ogl_pipe_brep_fn pipe_brep_builder = nullptr;

void mark_run_failed()
{
    if (error_count == 0) error_count = 1;
}

}  // namespace

void set_ogl_pipe_brep_builder(ogl_pipe_brep_fn builder)
{
    pipe_brep_builder = builder;
}

int create_pipe_ogl_fsurf(gco_block* block, int p, ogl_fsurf* record)
{
    if (p < 0 || p >= block->count) return 0;
    gco_data& e = block->items[p];
    if (e.he_id < 0 || !e.header || e.header->type != GCO_PSOL || !e.data ||
        static_cast<const psol*>(e.data)->prim_type != PIPE_PRIMITIVE_TYPE)
        return 0;
    gco_data* temp = nullptr;
    int count = 0;
    if (!pipe_brep_builder || pipe_brep_builder(e, block->items, &temp, &count) != 0 || !temp || count < 1) {
        mark_run_failed();
        print_error_msg("Error in conversion of pipe primitive gco id %d\n", p);
        if (temp) {
            for (int k = 0; k < count; ++k) {
                free_entity_data(temp, k);
                free_entity_header(&temp[k].header);
            }
            std::free(temp);
        }
        return 0;
    }
    temp[0].he_id = e.he_id;
    if (create_solid_ogl_fsurf(temp, 0, record) != 0) {
        mark_run_failed();
        print_error_msg("Error in conversion of pipe primitive to facetted form gco id %d\n", p);
    }
    for (int k = 0; k < count; ++k) {
        free_entity_data(temp, k);
        free_entity_header(&temp[k].header);
    }
    std::free(temp);
    return 0;
}
