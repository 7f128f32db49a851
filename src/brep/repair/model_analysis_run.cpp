// The listing's model analysis report over a copy of the block.
#include "brep/repair/model_analysis_run.h"

#include "brep/repair/solid_analysis.h"
#include "brep/validate/listing_services.h"
#include "brep/validate/model_analysis_report.h"
#include "model/block_growth.h"
#include "model/attributes.h"
#include "model/entity_header.h"
#include "model/relations.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"

namespace {

int mar_measure(gco_block* block, int solid_id, double tol)
{
    return check_viewer_tols(block, solid_id, tol, tol, tol);
}

// A copy of every entry under its own id (dead entries stay dead). 0 or -1.
int mar_copy_keeping_ids(gco_block* source, gco_block* copy)
{
    *copy = gco_block{nullptr, 0, 0, source->source_system};
    if (source->count > 0 && increase_gco_block_size(copy, source->count) != 0) return -1;
    for (int id = 0; id < source->count; id++) {
        const gco_data& e = source->items[id];
        if (!e.header || !e.data) {
            // A placeholder keeps its place: ids, and a header of its own when it has one.
            copy->items[id].he_id = e.he_id;
            copy->items[id].mark = e.mark;
            entity_header* header = e.header;
            if (header) copy->items[id].header = copy_entity_header(&header);
            continue;
        }
        // Every record is copied as it is, references included (B-rep solids too).
        gco_data& d = copy->items[id];
        entity_header* header = e.header;
        d.header = copy_entity_header(&header);
        void* record = e.data;
        d.data = copy_entity_record(e.header->type, &record);
        attributes* list = e.attributes;
        if (list) d.attributes = copy_attributes(&list);
        relations* links = e.relations;
        if (links) d.relations = copy_relations(&links);
        d.he_id = e.he_id;
        d.mark = e.mark;
        if (!d.header || !d.data || (e.attributes && !d.attributes) || (e.relations && !d.relations)) {
            copy->count = id + 1;
            free_gco_block(copy);
            return -1;
        }
    }
    copy->count = source->count;
    return 0;
}

}  // namespace

int split_degenerate_edges_all_solids(gco_block* block)
{
    if (!block) return -1;
    int sum = 0;
    bool failed = false;
    for (int id = 0; id < block->count; id++) {
        const gco_data& e = block->items[id];
        if (e.he_id < 0 || !e.header || !e.data || (e.header->type != GCO_BREP_CLOSED && e.header->type != GCO_BREP_OPEN))
            continue;
        const int splits = split_solid_edges_at_degenerate_points(block, id);
        if (splits < 0) failed = true;
        else sum += splits;
    }
    return failed ? -1 : sum;
}

int print_model_analysis_report(gco_block* block, double tol, int gco_id)
{
    if (!block) return 0;
    gco_block copy{nullptr, 0, 0, 0};
    if (!block->items || mar_copy_keeping_ids(block, &copy) != 0)
        return report_model_analysis_attributes(block, tol, gco_id, nullptr);
    // A count of splits is no failure: only a solid that could not be prepared is reported.
    if (split_degenerate_edges_all_solids(&copy) < 0) print_error_msg("Error in preparation of data for analysis\n");
    report_model_analysis_attributes(&copy, tol, gco_id, mar_measure);
    free_gco_block(&copy);
    return 0;
}
