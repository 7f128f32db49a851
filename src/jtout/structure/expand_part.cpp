// The expand-part option step of the JT export.
#include "jtout/structure/expand_part.h"

#include "jtout/structure/jt_node_naming.h"
#include "model/message_printers.h"
#include "model/settings.h"

namespace {

// 1 when the block holds a ditto entry that is alive.
int has_live_instance(gco_block* block)
{
    // A null block ends the loop at once and counts as having no instance. Entries with a negative
    // he_id are passed over.
    for (int i = 0; block && i < block->count; ++i) {
        const gco_data& entry = block->items[i];
        if (entry.header && entry.header->type == GCO_DITTO && entry.he_id >= 0) return 1;
    }
    return 0;
}

}  // namespace

int apply_expand_part_option(gco_block* block, const char* output_name, JtkConfig* config, JtkCADExporter* exporter)
{
    (void)output_name;
    (void)config;
    (void)exporter;
    if (!expand_part) return 0;
    if (has_live_instance(block)) {
        print_info_msg("Ignore 'expand_part' option, this is an assembly !\n");
        // Switching the option off makes a later call return at the first test, without a second
        // message.
        expand_part = 0;
        return 0;
    }
    print_info_msg("Accept 'expand_part' option, this is a part\n");
    // Reached only without live instances. The return value is 0 on every path, so callers can
    // read the outcome from the settings alone.
    collapse_hierarchy = COLLAPSE_HIERARCHY_EXPAND_PART;
    compute_output_units_code(block);
    return 0;
}
